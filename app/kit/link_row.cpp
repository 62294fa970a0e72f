/*
 * Builds a row that shows a link and copies it, and a pair of buttons that save or print the
 * picture of a QR code. savePng() and print() each wrap their work in a lambda and pass it to
 * run(), which refuses a second start, reports errors and resets the busy state; render() supplies
 * the PNG bytes to both. The widget can be destroyed while a coroutine is suspended, so run() and
 * the two actions hold a QPointer and test it before they use the widget again.
 */
#include "link_row.h"

#include "background_task.h"
#include "flow_layout.h"
#include "i18n/device_links_l10n.h"
#include "kit_widgets.h"
#include "platform_plugins.h"
#include "qr_view.h"
#include "selectable_text.h"
#include "theme.h"
#include "tool_icons.h"
#include "tovu_toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcLinkRow, "tovu.kit.links")

namespace tovu {

namespace icons {

KitIcon qrCode()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 1.8);
        for (const QPointF corner : {QPointF(4, 4), QPointF(14, 4), QPointF(4, 14)})
            p.drawRoundedRect(QRectF(corner, QSizeF(6, 6)), 1, 1);
        // The solid blocks fill the quarter without a finder square. The pen is off so that the
        // outline's stroke does not swell them.
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRect(QRectF(14, 14, 2.5, 2.5));
        p.drawRect(QRectF(17.5, 17.5, 2.5, 2.5));
        p.drawRect(QRectF(14, 18, 2, 2));
        p.drawRect(QRectF(18, 14, 2, 2));
    });
}

KitIcon copy()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 1.8);
        p.drawRoundedRect(QRectF(8, 8, 11, 12), 2, 2);
        // Only the left and top edges of the rear sheet are stroked, as an open line from (5, 15)
        // to (14, 4), so none of it shows through the front sheet.
        p.drawPolyline(QPolygonF({{5, 15}, {5, 5.5}, {5.5, 4}, {14, 4}}));
    });
}

KitIcon download()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 2);
        p.drawLine(QPointF(12, 4), QPointF(12, 15));
        p.drawPolyline(QPolygonF({{7.5, 10.5}, {12, 15}, {16.5, 10.5}}));
        p.drawPolyline(QPolygonF({{5, 16}, {5, 20}, {19, 20}, {19, 16}}));
    });
}

} // namespace icons

namespace {

QString str(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

} // namespace

// ---- link row

LinkRow::LinkRow(KitIcon icon,
                 std::optional<QString> title,
                 std::optional<QString> subtitle,
                 QString link,
                 QWidget *parent)
    : QWidget(parent)
    , m_link(std::move(link))
{
    setObjectName(str("linkRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);
    // The widgets are created without a parent; they become children of this row, which then owns
    // them, when its layouts take them in.
    auto *glyph = new QLabel;
    glyph->setPixmap(icon.pixmap(24, rgba(palette::AccentBlue), devicePixelRatioF()));
    glyph->setFixedSize(28, 28);
    glyph->setAlignment(Qt::AlignCenter);
    row->addWidget(glyph, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    if (title) {
        m_title = new KitText(*title, 15, rgba(palette::OfficeText));
        m_title->setObjectName(str("linkTitle"));
        m_title->setWeight(QFont::DemiBold);
        m_title->setWrap(true);
        texts->addWidget(m_title);
    }
    if (subtitle) {
        m_subtitle = new KitText(*subtitle, 13, rgba(palette::OfficeSecondary));
        m_subtitle->setObjectName(str("linkSubtitle"));
        m_subtitle->setWrap(true);
        texts->addWidget(m_subtitle);
    }
    auto *shown = new SelectableText(m_link, 13, rgba(palette::AccentBlue));
    shown->setObjectName(str("linkText"));
    texts->addWidget(shown);
    row->addLayout(texts, 1);

    QPointer<LinkRow> self(this);
    m_copy = new KitIconButton(icons::copy(), 22, rgba(palette::OfficeSecondary), [self] {
        if (self)
            self->copy();
    });
    m_copy->setObjectName(str("linkCopy"));
    row->addWidget(m_copy, 0, Qt::AlignVCenter);
    watchKitScope(this, [this] { m_copy->setToolTip(deviceLinksL(this).copyLink); });
}

// A title or subtitle that the constructor did not get has no label, and its new text is dropped
// here. One that was given as an empty string does have a label and takes the text.
void LinkRow::setTexts(const QString &title, const QString &subtitle)
{
    if (m_title)
        m_title->setText(title);
    if (m_subtitle)
        m_subtitle->setText(subtitle);
}

void LinkRow::copy()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    clipboard->setText(m_link);
    // The toast follows a copy that took: the clipboard holds the link now.
    if (clipboard->text() == m_link && isVisible())
        showTovuToast(this, deviceLinksL(this).linkCopied);
}

// ---- QR actions

QrActions::QrActions(QString data,
                     QString caption,
                     std::optional<QString> subtitle,
                     QString fileName,
                     QWidget *parent)
    : QWidget(parent)
    , m_data(std::move(data))
    , m_caption(std::move(caption))
    , m_subtitle(std::move(subtitle))
    , m_fileName(std::move(fileName))
{
    setObjectName(str("qrActions"));
    auto *flow = new FlowLayout(8, this);
    flow->setContentsMargins(0, 0, 0, 0);
    m_saveButton = new QPushButton;
    m_saveButton->setObjectName(str("qrSavePng"));
    m_saveButton->setIcon(icons::download().pixmap(18, rgba(palette::AccentBlue), 2));
    m_printButton = new QPushButton;
    m_printButton->setObjectName(str("qrPrint"));
    m_printButton->setIcon(icons::printer().pixmap(18, rgba(palette::AccentBlue), 2));
    for (QPushButton *b : {m_saveButton, m_printButton}) {
        b->setMinimumHeight(40);
        flow->addWidget(b);
    }
    QPointer<QrActions> self(this);
    // A click handler cannot await, so the task is handed to runInBackground() together with the
    // log category and a label.
    connect(m_saveButton, &QPushButton::clicked, this, [self] {
        if (self)
            runInBackground(self->savePng(), lcLinkRow(), "QR save");
    });
    connect(m_printButton, &QPushButton::clicked, this, [self] {
        if (self)
            runInBackground(self->print(), lcLinkRow(), "QR print");
    });
    watchKitScope(this, [this] { retext(); });
    // Called directly as well, so the buttons have their labels from the start, whenever the
    // watcher first fires.
    retext();
}

void QrActions::retext()
{
    const DeviceLinksL &t = deviceLinksL(this);
    m_saveButton->setText(t.savePng);
    m_printButton->setText(t.print);
}

// The flag and the buttons change before the signal goes out, so a listener that reads busy() sees
// the new state.
void QrActions::setBusy(bool busy)
{
    m_busy = busy;
    m_saveButton->setEnabled(!busy);
    m_printButton->setEnabled(!busy);
    emit busyChanged(busy);
}

// Failures are thrown, not returned as empty bytes, so that run() can turn them into the error
// toast. Members are read only before the co_await, as the widget may be gone when the coroutine
// resumes.
QCoro::Task<QByteArray> QrActions::render() const
{
    // A code that cannot be drawn would come out as a picture without the code.
    if (qrMatrix(m_data).isEmpty())
        throw std::runtime_error("the QR data cannot be encoded");
    // A subtitle of nothing but spaces counts as none, so the picture is requested without that
    // line.
    const std::optional<QString> subtitle
        = m_subtitle && !m_subtitle->trimmed().isEmpty() ? m_subtitle : std::nullopt;
    QCoro::Task<QByteArray> drawing = qrPng(m_data, m_caption, subtitle);
    QByteArray png = co_await std::move(drawing);
    if (png.isEmpty())
        throw std::runtime_error("the QR picture was not drawn");
    co_return png;
}

// Returns at once and without a toast while another action is running. Exceptions from the action
// end here, so the two callers do not have to handle them.
QCoro::Task<> QrActions::run(std::function<QCoro::Task<>()> action, QString failure)
{
    if (m_busy)
        co_return;
    QPointer<QrActions> self(this);
    setBusy(true);
    bool failed = false;
    try {
        // A lambda's captures live in the closure object, not in the coroutine it starts. `action`
        // is a by-value parameter and stays in this frame until the awaited task ends, which keeps
        // the captured `self` valid; a reference to a temporary would not.
        QCoro::Task<> running = action();
        co_await std::move(running);
    } catch (const std::exception &e) {
        qCInfo(lcLinkRow) << "QR action failed:" << e.what();
        failed = true;
    } catch (...) {
        failed = true;
    }
    // The rest uses `this`, so a widget destroyed during the action ends the coroutine here.
    if (!self)
        co_return;
    if (failed)
        showTovuToast(this, failure, ToastOptions{.kind = ToastKind::error});
    // Reached after success and failure alike, so the buttons become usable again in both cases.
    setBusy(false);
}

QCoro::Task<> QrActions::savePng()
{
    QPointer<QrActions> self(this);
    // run() receives the failure text as a copy made now, so a language change during the save
    // does not affect it.
    QCoro::Task<> running = run(
        [self]() -> QCoro::Task<> {
            if (!self)
                co_return;
            // Copied while the widget is known to exist. If it goes away during the drawing, the
            // file is still saved under this name and only the toast is skipped.
            const QString name = self->m_fileName;
            QCoro::Task<QByteArray> drawing = self->render();
            QByteArray png = co_await std::move(drawing);
            QCoro::Task<bool> saving = saveQrPng(std::move(png), name);
            // A false result ends quietly, with neither the success toast nor the error one; only
            // an exception brings up the error toast.
            const bool saved = co_await std::move(saving);
            if (saved && self)
                showTovuToast(self, deviceLinksL(self.data()).qrSaved);
        },
        deviceLinksL(this).couldNotSaveFile);
    co_await std::move(running);
}

QCoro::Task<> QrActions::print()
{
    QPointer<QrActions> self(this);
    QCoro::Task<> running = run(
        [self]() -> QCoro::Task<> {
            if (!self)
                co_return;
            // Checked before the picture is drawn, so a system without printing goes straight to
            // the error toast.
            PlatformPlugins *plugins = PlatformPlugins::current();
            if (!plugins || !plugins->printing())
                throw std::runtime_error("no printing on this system");
            const QString name = self->m_fileName;
            QCoro::Task<QByteArray> drawing = self->render();
            QByteArray png = co_await std::move(drawing);
            QCoro::Task<bool> printing = printQrPng(std::move(png), name);
            // The result is not looked at: unlike saving, printing shows no toast unless something
            // throws.
            co_await std::move(printing);
        },
        deviceLinksL(this).couldNotOpenPrinting);
    co_await std::move(running);
}

} // namespace tovu
