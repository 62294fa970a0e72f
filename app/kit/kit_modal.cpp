/*
 * Shows dialogs as a layer laid over the navigator, with a centred card that holds an optional
 * header and the content from a builder. `showCenteredModalAny` builds the layer, parents it to
 * the navigator before the content is made, and then waits on `openModal` for the result.
 * `confirmAction` and the office dialogs supply content, colours and buttons for such a dialog. A
 * widget inside a dialog closes it by walking up its parents to the marked layer: `closeModal`
 * passes a value on, while `requestModalBack` only asks the navigator to close. Sizes flow the
 * other way: the layer asks the card for its height at the chosen width, caps it, and
 * `FitScrollArea` scrolls what no longer fits.
 */
#include "kit_modal.h"

#include "keyboard_presence.h"
#include "kit_icons.h"
#include "kit_texts.h"
#include "kit_widgets.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

Q_LOGGING_CATEGORY(lcModal, "tovu.kit.modal")

namespace tovu {

namespace {

// A scroll area that asks for the full height of its content, so a card is only as tall as needed
// and shrinks (scrolling) when the window is too low.
class FitScrollArea final : public QScrollArea
{
public:
    explicit FitScrollArea(QWidget *parent = nullptr)
        : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        // The content takes the width of the viewport, so wrapped text follows the width of the
        // card.
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
        viewport()->setAutoFillBackground(false);
    }
    bool hasHeightForWidth() const override { return true; }
    // Reports the content's height through the card's layout, which is how `ModalLayer::place`
    // learns how tall the card wants to be at a given width. An area without content asks for
    // nothing.
    int heightForWidth(int w) const override
    {
        QWidget *c = widget();
        if (!c)
            return 0;
        return c->hasHeightForWidth() ? c->heightForWidth(w) : c->sizeHint().height();
    }
    QSize sizeHint() const override
    {
        QWidget *c = widget();
        return c ? c->sizeHint() : QSize();
    }
    // A zero minimum lets the layout squeeze the area below its content's height; with a larger
    // one the card could not shrink in a low window.
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    bool event(QEvent *e) override
    {
        // The policy is settled before the base class handles the event, so its own layout already
        // works with the right scroll bar setting.
        if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Resize
            || e->type() == QEvent::Show)
            fitScrollBar();
        return QScrollArea::event(e);
    }

private:
    // The scroll bar shows only when the content is taller than the area at the area's full
    // width. Left to itself, the area measures its content at the width beside a scroll bar it
    // shows: once shown (while the card still had its first, narrow size) it would stay, and the
    // narrower content wraps a row that fitted, cutting off the last one.
    void fitScrollBar()
    {
        QWidget *c = widget();
        if (!c)
            return;
        // The viewport's size as if no scroll bar were shown, so the answer doesn't depend on
        // whether one is visible now.
        const QSize full = maximumViewportSize();
        const int wanted
            = c->hasHeightForWidth() ? c->heightForWidth(full.width()) : c->sizeHint().height();
        // Content 500 px tall in an area of 400 may show the bar; at 380, or at exactly 400, the
        // bar stays off.
        const Qt::ScrollBarPolicy policy
            = wanted > full.height() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
        // Setting a policy can lay the area out again, so it is done only on a change.
        if (verticalScrollBarPolicy() != policy)
            setVerticalScrollBarPolicy(policy);
    }
};

class ModalCard;

// Covers the navigator: the barrier, and the card centred on it.
class ModalLayer final : public QWidget
{
public:
    ModalLayer(double maxWidth, double heightFactor)
        : m_maxWidth(maxWidth)
        , m_factor(heightFactor)
    {
        setObjectName(QStringLiteral("tovuModalLayer"));
        // The mark that `modalLayerOf` looks for; without it nothing inside the dialog could find
        // its layer and close it.
        setProperty("tovuModalLayer", true);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    // Call it once the card has its content: it measures the card straight away, and from then on
    // the event filter places it again when its layout changes.
    void setCard(QWidget *card)
    {
        m_card = card;
        card->setParent(this);
        card->installEventFilter(this);
        place();
    }
    QWidget *card() const { return m_card; }

    void place()
    {
        if (!m_card)
            return;
        // 24 px from every edge, at most the given width, at most the height factor of the window.
        const double w = std::max(0.0, std::min(m_maxWidth, width() - 48.0));
        // The stricter limit wins: in a window 700 px high a factor of 0.85 allows 595 px and the
        // margins 652, so 595 holds. The outer max keeps a window smaller than 48 px from giving a
        // negative size.
        const double maxH = std::max(0.0, std::min(height() * m_factor, height() - 48.0));
        const int cw = int(std::floor(w));
        QLayout *l = m_card->layout();
        // Wrapped text is taller in a narrow card, so the height is asked for at the final width;
        // the size hint is the fallback for a layout that doesn't depend on width.
        const int wanted = l && l->hasHeightForWidth() ? l->totalHeightForWidth(cw)
                                                       : m_card->sizeHint().height();
        // When the cap is lower than the wish, the content has to give way, for example by
        // scrolling.
        const int ch = int(std::min<double>(wanted, maxH));
        m_card->setGeometry((width() - cw) / 2, (height() - ch) / 2, cw, ch);
    }

protected:
    // Handles input here, before QWidget passes it to the separate handlers, so the barrier
    // consumes it in one place.
    bool event(QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            // A tap on the barrier closes the dialog with no result.
            requestModalBack(this);
            e->accept();
            return true;
        // Accepted, so that these events don't travel on to the navigator as the parent widget.
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            e->accept();
            return true;
        case QEvent::Resize:
            place();
            break;
        default:
            break;
        }
        return QWidget::event(e);
    }

    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // The filter sees the request before the card does, so placing waits for the next turn of
        // the event loop, when the card's layout is up to date. With the layer as context, the
        // call is dropped if the layer is deleted first.
        if (watched == m_card && e->type() == QEvent::LayoutRequest)
            QTimer::singleShot(0, this, [this] { place(); });
        // The card must still get the event to lay itself out.
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), rgba(palette::Barrier));
    }

private:
    double m_maxWidth;
    double m_factor;
    // Turns null if the card is deleted before the layer, and `place` then does nothing.
    QPointer<QWidget> m_card;
};

class ModalCard final : public QWidget
{
public:
    ModalCard(QColor background)
        : m_background(std::move(background))
    {
        setObjectName(QStringLiteral("tovuModalCard"));
        setAttribute(Qt::WA_NoSystemBackground);
        // Clicks inside the card never reach the barrier.
        setAttribute(Qt::WA_NoMousePropagation);
    }
    QColor background() const { return m_background; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_background);
        // The corners outside the rounding are left unpainted, so the barrier shows through them.
        p.drawRoundedRect(QRectF(rect()), 20, 20);
    }
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }

private:
    QColor m_background;
};

Navigator *navigatorFor(QWidget *context)
{
    if (Navigator *n = Navigator::rootOf(context))
        return n;
    return nullptr;
}

} // namespace

// Starts at the widget itself, so a layer finds itself, and stops at the nearest one, so with
// nested layers the inner one is found. Null, or a widget outside a dialog, gives null.
QWidget *modalLayerOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w->property("tovuModalLayer").toBool())
            return const_cast<QWidget *>(w);
    return nullptr;
}

// Returns false when `inside` is in no dialog or no navigator is found; otherwise the answer comes
// from `closeRoute`.
bool closeModal(const QWidget *inside, std::any value)
{
    QWidget *layer = modalLayerOf(inside);
    if (!layer)
        return false;
    Navigator *n = Navigator::of(layer);
    return n && n->closeRoute(layer, std::move(value));
}

namespace {

// Takes guarded pointers by value, since the coroutine keeps its own copies and either widget may
// be gone by the time they are read. It catches every exception because its caller drops the task,
// so nobody else could receive one.
QCoro::Task<> modalBack(QPointer<Navigator> navigator, QPointer<QWidget> layer)
{
    try {
        if (navigator && layer)
            co_await navigator->maybeCloseRoute(layer);
    } catch (const std::exception &e) {
        qCWarning(lcModal) << "closing a dialog failed:" << e.what();
    } catch (...) {
        qCWarning(lcModal) << "closing a dialog failed";
    }
}

} // namespace

void requestModalBack(const QWidget *inside)
{
    QWidget *layer = modalLayerOf(inside);
    if (!layer)
        return;
    // Not awaited: a QCoro task starts at once and runs on after its handle is dropped. A null
    // navigator is caught by the check in `modalBack`.
    modalBack(Navigator::of(layer), layer);
}

// The builder and options are taken by value because they must live on in the coroutine while the
// dialog is open. `context` is read only before the wait, so the widget that asked may be deleted
// meanwhile.
QCoro::Task<std::any> showCenteredModalAny(QWidget *context,
                                           ModalBuilder builder,
                                           double maxWidth,
                                           ModalOptions options)
{
    Navigator *navigator = navigatorFor(context);
    if (!navigator) {
        qCWarning(lcModal) << "no navigator in reach: the dialog is not shown";
        // The caller gets an empty value, not an exception.
        co_return std::any();
    }
    // The dialog takes the focus and the on-screen keyboard away from the page below.
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    KeyboardPresence::instance()->hide();

    const bool hasTitle = options.title.has_value() || bool(options.titleFor);
    // Unless the caller decides, the close button comes with a title. With neither, the header and
    // its divider are left out; with only the button, an empty title still fills the row and keeps
    // the button at its end.
    const bool showClose = options.showClose.value_or(hasTitle);
    const QColor fg = options.foregroundColor;

    auto *layer = new ModalLayer(maxWidth, options.maxHeightFactor);
    // The card and its content inherit this direction from the layer unless they set their own.
    layer->setLayoutDirection(navigator->layoutDirection());
    // In the window (still hidden) before anything is built, so that the content reads the
    // language, text scale and look of the navigator's scopes while it is made.
    layer->setParent(navigator);
    layer->hide();
    auto *card = new ModalCard(options.backgroundColor);
    card->setParent(layer);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (hasTitle || showClose) {
        auto *header = new QWidget(card);
        auto *row = new QHBoxLayout(header);
        setLogicalMargins(header, 20, 14, 8, 14);
        row->setSpacing(8);
        auto *title = new KitText(options.title.value_or(QString()), 17, fg, header);
        title->setObjectName(QStringLiteral("tovuModalTitle"));
        title->setWeight(QFont::DemiBold);
        title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // A long question ("Opening the shift: cash in the till") takes a second line in a
        // narrow dialog rather than losing its end.
        title->setWrap(true);
        title->setMaxLines(2);
        // `titleFor` replaces a fixed title when both are given. The label is its context, and the
        // text is made again on each change of language; the callback holds its own copy because
        // it may outlive the options.
        if (const auto titleFor = options.titleFor) {
            title->setText(titleFor(title));
            kit_texts::onLocaleChange(title,
                                      [title, titleFor] { title->setText(titleFor(title)); });
        }
        row->addWidget(title, 1);
        if (showClose) {
            // Takes the same way out as a tap on the barrier, so the navigator is asked here too
            // and no value is given.
            auto *close = new KitIconButton(
                icons::close(),
                24,
                withOpacity(fg, 0.6),
                [card] { requestModalBack(card); },
                header);
            close->setObjectName(QStringLiteral("tovuModalClose"));
            close->setAccessibleName(QStringLiteral("×"));
            row->addWidget(close, 0, Qt::AlignVCenter);
        }
        column->addWidget(header);
        column->addWidget(kitDivider(withOpacity(fg, 0.12), card));
    }
    // A missing builder, or one that returns null, leaves a dialog with at most its header.
    QWidget *content = builder ? builder(card) : nullptr;
    if (content) {
        content->setParent(card);
        // The stretch gives the content all the height the header leaves.
        column->addWidget(content, 1);
    }
    // Only now, with header and content in place, so the first measurement is of the finished
    // card.
    layer->setCard(card);
    co_return co_await navigator->openModal(layer);
}

// Styles the labels and push buttons below `content` through its style sheet. The button rule
// follows `kPressButtonStyle`, so where both set the same property with equal weight, this one
// wins.
void applySheetLook(QWidget *content, const QColor &foreground)
{
    // The form with alpha keeps a translucent foreground: white at half opacity becomes #80ffffff.
    const QString fg = foreground.name(QColor::HexArgb);
    content->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: transparent; font-size: 15px; }\n").arg(fg)
        + kPressButtonStyle()
        + QStringLiteral("QPushButton { color: %1; background: #1FFFFFFF; border-radius: 12px; "
                         "padding: 10px 16px; font-size: 15px; text-align: center; }\n"
                         "QPushButton:checked { background: #FF0A84FF; color: #FFFFFFFF; }\n")
              .arg(fg));
    // Acts only on a layout that already exists, so call this after the content has been given
    // one.
    if (QLayout *l = content->layout())
        l->setContentsMargins(20, 16, 20, 20);
}

// True only if the confirm button was pressed. Cancel, the close button, a tap on the barrier and
// a missing navigator all give false.
QCoro::Task<bool> confirmAction(
    QWidget *context, QString confirmLabel, QString message, QString title, ConfirmOptions options)
{
    const bool light = options.light;
    const QColor messageFg = light ? rgba(palette::OfficeText) : rgba(palette::White);
    const QString cancelLabel
        = options.cancelLabel.isEmpty() ? kit_texts::cancel(context) : options.cancelLabel;
    ModalOptions modal;
    modal.title = title;
    if (light) {
        modal.backgroundColor = rgba(palette::OfficeSurface);
        modal.foregroundColor = rgba(palette::OfficeText);
    }
    const bool danger = options.danger;
    // Captures by value, so the builder depends on no local of this coroutine.
    auto builder = [=](QWidget *dialog) -> QWidget * {
        auto *body = new QWidget(dialog);
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(20, 16, 20, 20);
        column->setSpacing(20);
        auto *text = new KitText(message, 16, withOpacity(messageFg, 0.85), body);
        text->setObjectName(QStringLiteral("tovuConfirmMessage"));
        text->setWrap(true);
        text->setLineHeight(1.35);
        column->addWidget(text);
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        // The text colour is worked out from the fill, so a changed fill brings its own matching
        // text.
        auto buttonLook = [](QColor fill) {
            KitButton::Look look;
            look.fill = fill;
            look.text = tileTextOn(fill);
            look.radius = 12;
            look.minHeight = 60;
            look.fontPx = 16;
            look.weight = QFont::Bold;
            return look;
        };
        // `body` is the parent of both buttons, so it is still there whenever one of them runs its
        // action.
        auto *cancel = new KitButton(
            cancelLabel,
            buttonLook(light ? rgba(0xFFEDEDF0) : rgba(0x57787880)),
            [body] { closeModalWith(body, false); },
            body);
        cancel->setObjectName(QStringLiteral("tovuConfirmCancel"));
        auto *confirm = new KitButton(
            confirmLabel,
            buttonLook(danger ? rgba(palette::DarkRed) : rgba(palette::ActionBlue)),
            [body] { closeModalWith(body, true); },
            body);
        confirm->setObjectName(QStringLiteral("tovuConfirmOk"));
        // Equal stretch on both buttons shares the row evenly, whatever the labels' lengths.
        row->addWidget(cancel, 1);
        row->addWidget(confirm, 1);
        column->addLayout(row);
        return body;
    };
    const std::optional<bool> answer
        = co_await showCenteredModal<bool>(context, builder, 480, modal);
    // No answer means the dialog was left without a choice, which must count as a refusal.
    co_return answer.value_or(false);
}

namespace {

// The shared colours of office dialogs. The close button is set outright, so it doesn't depend on
// there being a title.
ModalOptions officeModal(double maxHeightFactor)
{
    ModalOptions modal;
    modal.backgroundColor = rgba(palette::OfficeSurface);
    modal.foregroundColor = rgba(palette::OfficeText);
    modal.maxHeightFactor = maxHeightFactor;
    modal.showClose = true;
    return modal;
}

// Wraps a builder so that the office look is applied once its widget tree is built. A missing
// builder or a null result passes through as null.
ModalBuilder officeBuilder(ModalBuilder builder)
{
    return [builder = std::move(builder)](QWidget *dialog) -> QWidget * {
        QWidget *content = builder ? builder(dialog) : nullptr;
        if (content)
            applyOfficeLook(content);
        return content;
    };
}

} // namespace

QCoro::Task<std::any> showOfficeDialogAny(QWidget *context,
                                          ModalBuilder builder,
                                          ModalTitle title,
                                          double maxWidth,
                                          double maxHeightFactor)
{
    ModalOptions modal = officeModal(maxHeightFactor);
    // The empty title keeps the header even when `titleFor` is not set; when it is, its text
    // replaces this one.
    modal.title = QString();
    modal.titleFor = std::move(title);
    const ModalBuilder office = officeBuilder(std::move(builder));
    co_return co_await showCenteredModalAny(context, office, maxWidth, modal);
}

// The form with a fixed title: the text stays as given, while the other form makes it again when
// the language changes.
QCoro::Task<std::any> showOfficeDialogAny(
    QWidget *context, ModalBuilder builder, QString title, double maxWidth, double maxHeightFactor)
{
    ModalOptions modal = officeModal(maxHeightFactor);
    modal.title = title;
    const ModalBuilder office = officeBuilder(std::move(builder));
    co_return co_await showCenteredModalAny(context, office, maxWidth, modal);
}

// --- office dialog buttons ----------------------------------------------------------------------

namespace {

constexpr int ButtonHeight = 52;
constexpr int ButtonGap = 12;

// Two or three dialog buttons placed by hand, since their arrangement depends on the width.
// `cancel` and `main` must be set before the first resize, which uses them unchecked; `del` may
// stay null.
class OfficeDialogButtons final : public QWidget
{
public:
    OfficeDialogButtons(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("tovuOfficeDialogButtons"));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    KitButton *del = nullptr;
    KitButton *cancel = nullptr;
    KitButton *main = nullptr;

    // Two buttons share a row at any width. With a delete button that takes 420 px; below that,
    // delete gets a line of its own above the other two.
    bool oneRow(int w) const { return !del || w >= 420; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        // 52 px for one row; 2 × 52 + 12 = 116 px for two.
        return oneRow(w) ? ButtonHeight : 2 * ButtonHeight + ButtonGap;
    }
    QSize sizeHint() const override
    {
        // With a delete button the preferred width is exactly the limit in `oneRow`, so the
        // preferred height is that of a single row.
        return QSize(del ? 420 : 280, heightForWidth(del ? 420 : 280));
    }
    QSize minimumSizeHint() const override { return QSize(120, heightForWidth(120)); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const int w = width();
        if (oneRow(w)) {
            QList<KitButton *> row;
            if (del)
                row << del;
            row << cancel << main;
            const int n = int(row.size());
            // At 420 px three buttons get (420 − 24) / 3 = 132 px each.
            const double each = (w - ButtonGap * (n - 1)) / double(n);
            for (int i = 0; i < n; ++i) {
                // Both edges are rounded from their exact positions, so errors don't add up and
                // the last button ends at the full width. At 431 px the buttons span 0–136,
                // 148–283 and 295–431.
                const int x = int(std::lround(i * (each + ButtonGap)));
                const int x2 = int(std::lround(i * (each + ButtonGap) + each));
                // Mirrors the place for right-to-left layouts, so the order follows the reading
                // direction.
                row.at(i)->setGeometry(QStyle::visualRect(
                    layoutDirection(), rect(), QRect(x, 0, x2 - x, ButtonHeight)));
            }
        } else {
            // `del` is set here, because `oneRow` holds whenever it is null. At full width it
            // needs no mirroring.
            del->setGeometry(0, 0, w, ButtonHeight);
            const int y = ButtonHeight + ButtonGap;
            const double each = (w - ButtonGap) / 2.0;
            // The main button takes what is left, so an odd width leaves no gap at the edge: at
            // 301 px cancel is 145 wide, the gap 12 and main 144.
            const int x2 = int(std::lround(each + ButtonGap));
            cancel->setGeometry(QStyle::visualRect(
                layoutDirection(), rect(), QRect(0, y, int(std::lround(each)), ButtonHeight)));
            main->setGeometry(
                QStyle::visualRect(layoutDirection(), rect(), QRect(x2, y, w - x2, ButtonHeight)));
        }
    }
};

KitButton::Look officeButtonLook()
{
    KitButton::Look look;
    look.radius = 12;
    // The same constant as in the placement, so a button never asks for more height than it is
    // given here.
    look.minHeight = ButtonHeight;
    look.paddingH = 8;
    look.fontPx = 16;
    look.weight = QFont::DemiBold;
    return look;
}

} // namespace

// Returns a widget without a parent, which the caller has to put into a layout or under a parent.
// The first parameter is not used.
QWidget *officeDialogButtons(QWidget *,
                             QString cancelLabel,
                             std::function<void()> mainAction,
                             QString mainLabel,
                             OfficeDialogButtonsOptions options)
{
    auto *area = new OfficeDialogButtons(nullptr);
    // An empty label means no delete button, and `onDelete` is then ignored.
    if (!options.deleteLabel.isEmpty()) {
        KitButton::Look look = officeButtonLook();
        look.text = rgba(palette::Red);
        look.outline = rgba(palette::Red);
        area->del = new KitButton(options.deleteLabel, look, options.onDelete, area);
        area->del->setObjectName(QStringLiteral("tovuDialogDelete"));
    }
    KitButton::Look cancelLook = officeButtonLook();
    cancelLook.text = rgba(palette::OfficeText);
    cancelLook.outline = rgba(palette::OfficeBorder);
    std::function<void()> onCancel = options.onCancel;
    // Without an action of its own, cancel closes the dialog around it with no value. The layer is
    // looked up at the click, as the buttons are not yet inside a dialog when they are made.
    if (!onCancel)
        onCancel = [area] {
            closeModal(area);
        };
    area->cancel = new KitButton(cancelLabel, cancelLook, onCancel, area);
    area->cancel->setObjectName(QStringLiteral("tovuDialogCancel"));
    KitButton::Look mainLook = officeButtonLook();
    mainLook.fill = rgba(palette::ActionBlue);
    mainLook.text = rgba(palette::White);
    area->main = new KitButton(mainLabel, mainLook, std::move(mainAction), area);
    area->main->setObjectName(QStringLiteral("tovuDialogMain"));
    return area;
}

// --- office dialog body -------------------------------------------------------------------------

OfficeDialogBody::OfficeDialogBody(QWidget *content, QWidget *footer, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_footer(footer)
{
    setObjectName(QStringLiteral("tovuOfficeDialogBody"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Only the content goes into the scroll area; the footer is added beside it, so its buttons
    // stay in view while the content scrolls.
    auto *scroll = new FitScrollArea(this);
    scroll->setObjectName(QStringLiteral("tovuOfficeDialogScroll"));
    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto *innerLayout = new QVBoxLayout(inner);
    // With a footer the 12 px here and the 8 px above the footer add up to the 20 px used without
    // one.
    innerLayout->setContentsMargins(20, 16, 20, footer ? 12 : 20);
    innerLayout->setSpacing(0);
    if (content)
        innerLayout->addWidget(content);
    // Comes after the layout is filled, since a scroll area wants its widget's layout in place
    // first. It also takes ownership of `inner`.
    scroll->setWidget(inner);
    inner->setAutoFillBackground(false); // the scroll area turns it on
    // The scroll area takes the spare height and gives way first, while the footer, at stretch 0,
    // is not stretched.
    column->addWidget(scroll, 1);
    if (footer) {
        auto *footerBox = new QWidget(this);
        auto *footerLayout = new QVBoxLayout(footerBox);
        footerLayout->setContentsMargins(20, 8, 20, 20);
        footerLayout->addWidget(footer);
        column->addWidget(footerBox, 0);
    }
}

} // namespace tovu
