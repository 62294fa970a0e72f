/*
 * Drives a document page through its states: a subclass answers whether there is an error or a
 * document, and rebuild() swaps the matching body into the layout. The first show relabels, builds
 * and then loads; later changes are expected to come back through rebuild() or the queued
 * scheduleRebuild(). Leaving by the footer or by the navigator ends by default in closeWith(),
 * which hands the result to the route once. The free functions below it build action buttons,
 * table heads and document lines for such pages.
 */
#include "office_detail_page.h"

#include "background_task.h"
#include "kit_bar_button.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "office_report_kit.h"
#include "theme.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace tovu {

OfficeDetailPage::OfficeDetailPage(const QString &title,
                                   const QLoggingCategory &category,
                                   const char *task,
                                   QWidget *parent)
    : QWidget(parent)
    , m_category(category)
    , m_task(task)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *gap = new QWidget;
    gap->setFixedWidth(12);
    OfficeAppBar *bar = officeAppBar(title, {officeLockAction(this, true), gap}, true);
    m_title = bar->title();
    layout->addWidget(bar);
    // An empty placeholder: rebuild() replaces whatever m_body points to, so there must be a
    // widget in the layout before the first build.
    m_body = new QWidget;
    layout->addWidget(m_body, 1);
    // The labels change at once, while the body waits for the next turn of the event loop, where
    // several requests become one build.
    kit_texts::onLocaleChange(this, [this] {
        relabel();
        scheduleRebuild();
    });
}

void OfficeDetailPage::addFooter(const QList<QWidget *> &trailing)
{
    QPointer<OfficeDetailPage> self(this);
    FooterBarOptions footer;
    footer.light = true;
    footer.trailing = trailing;
    layout()->addWidget(officeFooterBar(
        [self] {
            if (self)
                self->back();
        },
        footer));
}

void OfficeDetailPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Registered at every show, ahead of the m_started check. If the page is gone when the
    // question comes, the guard pointer is null and the route may go.
    if (Navigator *nav = Navigator::of(this)) {
        QPointer<OfficeDetailPage> self(this);
        nav->setMayPop(this, [self]() -> QCoro::Task<bool> {
            if (!self)
                co_return true;
            co_return co_await self->mayLeave();
        });
    }
    if (m_started)
        return;
    m_started = true;
    // Made before it joined its scope: the texts are read again in the scope's language.
    relabel();
    rebuild();
    load();
}

QCoro::Task<bool> OfficeDetailPage::mayLeave()
{
    closeWith(changed());
    co_return false;
}

void OfficeDetailPage::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), rgba(palette::OfficeBar));
}

void OfficeDetailPage::run(QCoro::Task<void> task)
{
    runInBackground(std::move(task), m_category, m_task);
}

void OfficeDetailPage::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the build, so that a request made while rebuild() runs queues another
        // build instead of being lost.
        m_rebuildPending = false;
        rebuild();
    });
}

void OfficeDetailPage::rebuild()
{
    aboutToRebuild();
    QWidget *next = nullptr;
    // An error wins over a document already at hand: a reload that fails shows the error view as
    // long as loadError() returns a text.
    if (const std::optional<QString> error = loadError()) {
        QPointer<OfficeDetailPage> self(this);
        next = officeStateBody(*error, [self] {
            if (self)
                self->retry();
        });
    } else if (!hasDocument()) {
        next = officeStateBody(std::nullopt);
    } else {
        next = makeDocument();
    }
    next->setParent(this);
    // The replaced layout item is ours to free.
    delete layout()->replaceWidget(m_body, next);
    // Hidden now but deleted later, because the rebuild can be started from a widget inside the
    // old body, such as its Retry button, whose handler is then still running.
    m_body->hide();
    m_body->deleteLater();
    m_body = next;
    m_body->show();
    rebuilt();
}

void OfficeDetailPage::closeWith(bool result)
{
    if (m_closed)
        return;
    // m_closed is set only once a navigator is found, so a call made while the page has none
    // leaves a later call able to close.
    if (Navigator *nav = Navigator::of(this)) {
        m_closed = true;
        nav->closeRoute(this, std::any(result));
    }
}

void OfficeDetailPage::toast(const QString &text, ToastKind kind)
{
    ToastOptions o;
    o.kind = kind;
    showTovuToast(this, text, o);
}

QStringList OfficeDetailPage::documentTexts() const
{
    QStringList out;
    // Visibility is asked relative to the body, so the texts are found even while the page itself
    // is not on screen.
    for (const KitText *k : m_body->findChildren<KitText *>())
        if (k->isVisibleTo(m_body))
            out << k->text();
    return out;
}

QWidget *officeActionBox(const QList<BarButton *> &buttons, int spacing, const QString &name)
{
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    for (BarButton *b : buttons)
        row->addWidget(b);
    return box;
}

void showOfficeActions(const QList<BarButton *> &buttons, const QList<int> &offered, bool busy)
{
    // The position in `buttons` is the action's number: with three buttons and {0, 2} offered, the
    // first and third show. Busy disables the hidden ones too, so one offered later needs another
    // call to work again.
    for (int i = 0; i < buttons.size(); ++i) {
        buttons.at(i)->setVisible(offered.contains(i));
        buttons.at(i)->setEnabled(!busy);
    }
}

QList<BarButton *> shownOfficeActions(const QList<BarButton *> &buttons, const QWidget *page)
{
    QList<BarButton *> out;
    for (BarButton *b : buttons)
        if (b->isVisibleTo(page))
            out << b;
    return out;
}

QList<TableColumn> officeTableHeads(const QList<OfficeListColumn> &columns)
{
    QList<TableColumn> heads;
    for (const OfficeListColumn &c : columns)
        heads << TableColumn{c.label, c.flex, c.alignment};
    return heads;
}

QWidget *officeDocumentHeader(QWidget *block, const QList<TableColumn> &heads)
{
    auto *header = new QWidget;
    auto *h = new QVBoxLayout(header);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addWidget(block);
    h->addWidget(kitDivider(rgba(palette::OfficeBorder), header));
    h->addWidget(officeTableHeader(heads));
    return header;
}

void addOfficeDocumentLines(QBoxLayout *layout, const QStringList &lines)
{
    for (const QString &line : lines) {
        auto *text = new KitText(line, 13, rgba(palette::OfficeSecondary));
        text->setWrap(true);
        text->setMaxLines(0);
        layout->addWidget(text);
    }
}

// Ownership runs in a chain: the filter is a child of the model, and the model becomes a child of
// the view once that exists. Deleting the view frees all three, so neither returned pointer may be
// used after it.
OfficeDocumentLines officeDocumentLines(const QList<OfficeListColumn> &columns,
                                        const QList<boost::json::object> &lines,
                                        OfficeListView::Options options)
{
    auto *model = new OfficeListModel(columns, {});
    model->setRows(lines);
    auto *filter = new OfficeListFilter(model, model);
    auto *view = new OfficeListView(model, filter, std::move(options));
    model->setParent(view);
    return {model, view};
}

} // namespace tovu
