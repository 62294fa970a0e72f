/*
 * Builds the frame of an office or till page: the title bar, the footer bar, a width-limited body
 * with search and list, the rounded list card, the lock button and small form parts. The
 * lower-case functions are mostly thin factories that return a widget without a parent, so the
 * caller must place it in a layout or give it an owner. Texts, fonts and sizes depend on the
 * surrounding kit scope, so many parts register a callback with watchKitScope and read them again
 * there. The footer also follows KeyboardPresence and swaps its contents while someone types. The
 * light and dark looks are chosen by a flag at construction, except in the picker field, which
 * looks at its ancestors on each paint.
 */
#include "kit_chrome.h"

#include "keyboard_presence.h"
#include "keyboard_toggle.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "text_direction.h"
#include "theme.h"

#include <QAction>
#include <QBitmap>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

Q_LOGGING_CATEGORY(lcChrome, "tovu.kit.chrome")

namespace tovu {

// Room for a caption of the given number of lines at 12 px times the text scale, with 1.1 line
// spacing, plus 39 px for the rest. At scale 1 two lines give 2 * 12 * 1.1 + 39 = 65.4, while one
// line gives 52.2 and is raised to the 64 px minimum.
double barHeight(const QWidget *context, int lines)
{
    const double s = 12.0 * TextScale::of(context)->factor();
    const double h = lines * s * 1.1 + 39.0;
    // The footer converts the result to int, which is undefined for an infinite or NaN value, so a
    // broken scale falls back to the minimum height.
    if (!std::isfinite(h))
        return 64.0;
    return std::max(64.0, h);
}

namespace {

// The widget itself counts as well as its ancestors. The first one whose property is true ends the
// walk; a property set to false does not stop it, so an inner widget cannot opt out of an outer
// office look. A null widget gives false.
bool hasOfficeLook(const QWidget *w)
{
    for (; w; w = w->parentWidget())
        if (w->property("tovuOfficeLook").toBool())
            return true;
    return false;
}

} // namespace

// --- app bar ------------------------------------------------------------------------------------

OfficeAppBar::OfficeAppBar(const QString &title,
                           const QList<QWidget *> &actions,
                           bool light,
                           QWidget *parent)
    : QWidget(parent)
    , m_light(light)
{
    setObjectName(QStringLiteral("tovuAppBar"));
    setFixedHeight(56);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setSpacing(8);
    // The 1 px at the bottom keeps the title and actions off the border line that paintEvent draws
    // in the last pixel row.
    setLogicalMargins(this, 16, 0, 4, 1);
    m_title
        = new KitText(title, 17, light ? rgba(palette::OfficeText) : rgba(palette::White), this);
    // The title takes all spare width, which pushes the actions to the far end of the bar.
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);
    m_actions = new QWidget(this);
    auto *group = new QHBoxLayout(m_actions);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(0);
    for (QWidget *a : actions)
        group->addWidget(a);
    // Applied once the actions are in the group, so that it is set on their common parent. The
    // title needs none of this, as its colour is picked directly above.
    if (light)
        applyOfficeLook(m_actions);
    row->addWidget(m_actions, 0);
}

void OfficeAppBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_light ? rgba(palette::OfficeBar) : rgba(palette::TillPage));
    p.fillRect(QRect(0, height() - 1, width(), 1),
               m_light ? rgba(palette::OfficeBorder) : rgba(palette::TillBorder));
}

OfficeAppBar *officeAppBar(const QString &title, const QList<QWidget *> &actions, bool light)
{
    return new OfficeAppBar(title, actions, light);
}

// --- footer bar ---------------------------------------------------------------------------------

OfficeFooterBar::OfficeFooterBar(std::function<void()> onBack,
                                 FooterBarOptions options,
                                 QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("tovuFooterBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The same colour paintEvent fills the bar with. The edge fades of both scrollers use it, so
    // they blend into the bar; change the two together.
    const QColor bg = m_options.light ? rgba(palette::OfficeBar) : rgba(palette::TillSurface);
    auto *row = new QHBoxLayout(this);
    // The 1 px at the top leaves the border line drawn by paintEvent uncovered.
    row->setContentsMargins(8, 1, 8, 0);
    row->setSpacing(0);
    if (onBack) {
        BarButton::Options back;
        back.light = m_options.light;
        // Copied, not moved: the same callback is handed to setBackControl below. The caption is
        // left empty here because refresh() fills it in.
        back.onPressed = onBack;
        m_back = new BarButton(icons::chevronLeft(), QString(), back, this);
        m_back->setObjectName(QStringLiteral("tovuFooterBack"));
        // Escape on the page does what this button does.
        setBackControl(m_back, std::move(onBack));
        row->addWidget(m_back, 0);
    }
    if (!m_options.leading.isEmpty()) {
        m_leading = new EdgeFadeScroll(m_options.leading, bg, false, this);
        m_leading->setObjectName(QStringLiteral("tovuFooterLeading"));
        row->addWidget(m_leading, 0);
    }
    // The toggle goes first in the trailing scroller but is never added to m_options.trailing.
    // refresh() and trailingShown() walk only that list, so the toggle stays up when the other
    // views are hidden.
    m_toggle = new KeyboardToggleButton(m_options.light, this);
    QList<QWidget *> trailing{m_toggle};
    trailing += m_options.trailing;
    // Reversed, so the scroller rests at its end and the last buttons are the ones in sight when
    // they do not all fit.
    m_trailing = new EdgeFadeScroll(trailing, bg, true, this);
    m_trailing->setObjectName(QStringLiteral("tovuFooterTrailing"));
    m_trailing->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (m_options.light)
        for (QWidget *w : std::as_const(m_options.trailing))
            applyOfficeLook(w);
    row->addWidget(m_trailing, 1);
    // The connection is kept so the destructor can cut it by hand.
    m_keyboard = connect(
        KeyboardPresence::instance(), &KeyboardPresence::changed, this, &OfficeFooterBar::refresh);
    watchKitScope(this, [this] { refresh(); });
    // Sets the first height, caption and visibility without waiting for a keyboard or scope
    // change. It needs the children above to exist.
    refresh();
}

// Qt would drop the connection only in the QObject destructor. QWidget deletes the children before
// that, at a time when the members refresh() reads are already destroyed.
OfficeFooterBar::~OfficeFooterBar()
{
    // Children go away after this body: a focus change on the way must not reach refresh().
    QObject::disconnect(m_keyboard);
}

// isHidden() reflects the flag refresh() sets, not whether the bar is on screen, so the answer
// also holds before the page is first shown. Without a back callback there is no button and the
// result is false.
bool OfficeFooterBar::backShown() const
{
    return m_back && !m_back->isHidden();
}

bool OfficeFooterBar::leadingShown() const
{
    return m_leading && !m_leading->isHidden();
}

// True as soon as one of the caller's views is not hidden. The keyboard toggle does not count, so
// a bar holding nothing else reports false.
bool OfficeFooterBar::trailingShown() const
{
    for (QWidget *w : m_options.trailing)
        if (!w->isHidden())
            return true;
    return false;
}

// An empty label brings back the default text for the current scope.
void OfficeFooterBar::setBackLabel(const QString &label)
{
    m_options.backLabel = label;
    refresh();
}

void OfficeFooterBar::refresh()
{
    // Always sized for two caption lines, so the bar does not jump when a caption wraps. The extra
    // pixel is the top border: at text scale 1 the height is ceil(65.4) + 1 = 67.
    setFixedHeight(int(std::ceil(barHeight(this, 2))) + 1);
    if (m_back)
        m_back->setLabel(m_options.backLabel.isEmpty() ? kit_texts::back(this)
                                                       : m_options.backLabel);
    // While the on-screen keyboard is up the bar holds only its toggle (and the trailing views
    // where a form asks to keep them).
    const bool typing = KeyboardPresence::instance()->visible();
    if (m_back)
        m_back->setVisible(!typing);
    if (m_leading)
        m_leading->setVisible(!typing);
    const bool showTrailing = !typing || m_options.keepTrailingWhileTyping;
    // The bar decides the visibility of these views: one that its owner hid separately is shown
    // again by the next refresh outside typing. The pointers are used on each refresh, so the
    // views must live as long as the bar.
    for (QWidget *w : std::as_const(m_options.trailing))
        w->setVisible(showTrailing);
}

void OfficeFooterBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Leading buttons may take at most 60 % of the bar, for example 240 px of 400; beyond that
    // they scroll, and the trailing side keeps the remainder.
    if (m_leading)
        m_leading->setMaximumWidth(int(width() * 0.6));
}

void OfficeFooterBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_options.light ? rgba(palette::OfficeBar) : rgba(palette::TillSurface));
    p.fillRect(QRect(0, 0, width(), 1),
               m_options.light ? rgba(palette::OfficeBorder) : rgba(palette::TillBorder));
}

OfficeFooterBar *officeFooterBar(std::function<void()> onBack, FooterBarOptions options)
{
    return new OfficeFooterBar(std::move(onBack), std::move(options));
}

// --- page width ---------------------------------------------------------------------------------

QWidget *officePageWidth(QWidget *child, bool wide)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // This replaces any maximum width the child had, and the next line replaces its horizontal
    // policy; the vertical policy is kept.
    child->setMaximumWidth(wide ? 1200 : 960);
    child->setSizePolicy(QSizePolicy::Expanding, child->sizePolicy().verticalPolicy());
    row->addStretch(1);
    // With stretches of 1, 1000 and 1 the child gets nearly the whole width until it meets its
    // maximum, and then the sides share the rest. A 1400 px window with a 960 px limit leaves 220
    // px on each side; at 800 px the sides get about a pixel each.
    row->addWidget(child, 1000);
    row->addStretch(1);
    return box;
}

// --- list body ----------------------------------------------------------------------------------

namespace {

class TransparentScroll final : public QScrollArea
{
public:
    explicit TransparentScroll(QWidget *parent)
        : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        // The content follows the viewport's width. The horizontal bar is switched off below, so
        // content with a larger minimum width is cut off with no bar to show it.
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        // The type selector keeps these rules off the rows, which would otherwise inherit the
        // transparent background and the missing border.
        setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    }
};

} // namespace

QScrollArea *transparentScrollArea(QWidget *parent)
{
    return new TransparentScroll(parent);
}

// Builds one of two bodies under the optional search and filter row: a scrolling list, or the
// "nothing found" text when noMatches is set. The choice is made once, here. Either way the rows
// become children of this body and are destroyed with it.
OfficeListBody::OfficeListBody(const QList<QWidget *> &rows,
                               ListBodyOptions options,
                               QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("tovuListBody"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const bool hasTop = m_options.onSearch || m_options.filter;
    if (hasTop) {
        m_top = new QWidget(body);
        // Made in its place: a field with a style sheet of its own is polished again whenever it
        // moves to another parent.
        if (m_options.onSearch)
            m_search
                = new OfficeSearchField(m_options.onSearch, m_options.searchHint, false, m_top);
        m_topLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_top);
        m_topLayout->setContentsMargins(16, 16, 16, 4);
        if (m_search)
            m_topLayout->addWidget(m_search, 1);
        if (m_options.filter) {
            m_options.filter->setParent(m_top);
            m_topLayout->addWidget(m_options.filter, 0);
        }
        column->addWidget(m_top);
    }
    if (m_options.noMatches) {
        auto *emptyBox = new QWidget(body);
        auto *emptyColumn = new QVBoxLayout(emptyBox);
        emptyColumn->setContentsMargins(16, 40, 16, 16);
        m_empty = new KitText(
            kit_texts::nothingFound(this), 15, rgba(palette::OfficeSecondary), emptyBox);
        m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        emptyColumn->addWidget(m_empty);
        emptyColumn->addStretch(1);
        column->addWidget(emptyBox, 1);
        // Rows are kept hidden, so pointers their owner holds stay valid.
        for (QWidget *r : rows) {
            r->setParent(emptyBox);
            // The explicit hide is needed: a child that was merely reparented would appear
            // together with its new parent, lying outside the layout.
            r->hide();
        }
    } else {
        m_list = new TransparentScroll(body);
        auto *inner = new QWidget;
        auto *list = new QVBoxLayout(inner);
        // With a search row above, its 4 px bottom margin and these 12 px add up to the same 16 px
        // gap that a list without one has.
        if (hasTop)
            list->setContentsMargins(16, 12, 16, 16);
        else
            list->setContentsMargins(16, 16, 16, 16);
        list->setSpacing(0);
        // Placed before it holds the rows: the scroll area sizes what it is given at once, and
        // the rows (hundreds of them, say) are then measured once, by the layout.
        m_list->setWidget(inner);
        inner->setAutoFillBackground(false); // the scroll area turns it on
        for (QWidget *r : rows)
            list->addWidget(r);
        // Takes up the spare height, so a short list stays at the top instead of spreading its
        // rows out.
        list->addStretch(1);
        column->addWidget(m_list, 1);
    }
    outer->addWidget(officePageWidth(body, m_options.wide));
    // The room for search and filter and the wording of the empty text can both change with the
    // scope, so both are worked out again.
    watchKitScope(this, [this] {
        arrangeTop();
        if (m_empty)
            m_empty->setText(kit_texts::nothingFound(this));
    });
    arrangeTop();
}

// Places search and filter side by side from a window width of 600 px, and stacks them below that:
// 600 gives one row, 599 gives two. With only one of the two present there is nothing to arrange.
void OfficeListBody::arrangeTop()
{
    if (!m_topLayout || !m_search || !m_options.filter)
        return;
    const bool oneRow = kitWindowSize(this).width() >= 600;
    m_oneRow = oneRow;
    m_topLayout->setDirection(oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_topLayout->setSpacing(oneRow ? 12 : 8);
    if (oneRow) {
        m_options.filter->setFixedWidth(240);
    } else {
        // setFixedWidth sets both the minimum and the maximum, so both must be released before the
        // filter can fill the width of the stacked layout.
        m_options.filter->setMinimumWidth(0);
        m_options.filter->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

OfficeListBody *officeListBody(const QList<QWidget *> &rows, ListBodyOptions options)
{
    return new OfficeListBody(rows, std::move(options));
}

// --- list panel ---------------------------------------------------------------------------------

namespace {

constexpr double PanelRadius = 10;

} // namespace

OfficeListPanel::OfficeListPanel(const QList<QWidget *> &rows, QWidget *header, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tovuListPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QList<QWidget *> items;
    if (header)
        items << header;
    items += rows;
    // Dividers go between items only, never before the first or after the last. A header counts as
    // an item, so a header with three rows gets three dividers.
    for (int i = 0; i < items.size(); ++i) {
        if (i > 0) {
            column->addWidget(kitDivider(rgba(palette::OfficeBorder), this));
            ++m_dividers;
        }
        column->addWidget(items.at(i));
    }
    if (items.isEmpty())
        setMinimumHeight(0);
}

void OfficeListPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(palette::OfficeSurface));
    p.drawRoundedRect(QRectF(rect()), PanelRadius, PanelRadius);
}

QRegion officeListPanelMask(const QSize &size)
{
    const auto outline = [](const QSize &s) {
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(0, 0), s), PanelRadius, PanelRadius);
        // A region holds whole pixels, so the curve is rounded to them and the clipped edge of the
        // rows is not smoothed.
        return QRegion(path.toFillPolygon().toPolygon());
    };
    // Filling the outline costs a step per pixel of height, and a card of hundreds of rows is tens
    // of thousands of pixels tall: the corners are filled on a short card of the same width, and
    // the straight part between them is one rectangle.
    const int ends = int(std::ceil(PanelRadius)) + 1;
    // With a radius of 10 the ends are 11 px each, so cards up to 23 px tall are outlined whole.
    // This also keeps the straight part below from having a zero or negative height.
    if (size.height() <= 2 * ends + 1)
        return outline(size);
    const QRegion card = outline(QSize(size.width(), 2 * ends));
    QRegion mask = card.intersected(QRect(0, 0, size.width(), ends));
    mask += QRect(0, ends, size.width(), size.height() - 2 * ends);
    // Moves the lower half of the short card down to the real bottom. For a height of 1000 the top
    // covers rows 0 to 10, the rectangle 11 to 988, and the bottom half moves by 978 to rows 989
    // to 999.
    mask += card.intersected(QRect(0, ends, size.width(), ends))
                .translated(0, size.height() - 2 * ends);
    return mask;
}

void OfficeListPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The rows are clipped to the rounded card.
    setMask(officeListPanelMask(size()));
}

OfficeListPanel *officeListPanel(const QList<QWidget *> &rows, QWidget *header)
{
    return new OfficeListPanel(rows, header);
}

// --- lock action --------------------------------------------------------------------------------

namespace {

// Both arguments are taken by value because the coroutine can outlive the tap that started it. The
// guarded pointer is read only before the wait, so the button may vanish while the lock screen is
// up. A missing hook, navigator or lock screen ends it quietly.
QCoro::Task<> lockDevice(QPointer<QWidget> from, QString locationId)
{
    // Callers drop the returned task, so an exception that left this body would reach nobody; it
    // is logged here instead.
    try {
        if (!from || !kitHooks().makeLockScreen)
            co_return;
        Navigator *navigator = Navigator::rootOf(from);
        if (!navigator)
            co_return;
        QWidget *lockScreen = kitHooks().makeLockScreen(locationId);
        if (!lockScreen)
            co_return;
        // The lock screen decides where the device goes: the signed-in person returns to this
        // page, anyone else lands on a fresh stack of their own.
        co_await navigator->pushRoute(lockScreen);
    } catch (const std::exception &e) {
        qCWarning(lcChrome) << "lock failed:" << e.what();
    } catch (...) {
        qCWarning(lcChrome) << "lock failed";
    }
}

} // namespace

QWidget *officeLockAction(QWidget *context, bool light)
{
    std::optional<QString> locationId;
    // Read once, when the action is built. A location stored or changed later takes effect only in
    // a newly built action.
    if (kitHooks().storedLocationId)
        locationId = kitHooks().storedLocationId();
    if (!locationId) {
        // Without a location there is nothing to lock to, but callers still get a real widget of
        // zero size that they can put in a bar without a null check.
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("tovuLockActionEmpty"));
        empty->setFixedSize(0, 0);
        return empty;
    }
    auto *button
        = new KitIconButton(icons::lockOutlined(),
                            24,
                            light ? rgba(palette::OfficeSecondary) : rgba(palette::TillSecondary),
                            nullptr);
    button->setObjectName(QStringLiteral("tovuLockAction"));
    QPointer<QWidget> self(button);
    const QString id = *locationId;
    button->setOnTap([self, id] { lockDevice(self, id); });
    button->setToolTip(kit_texts::lock(context));
    // Later updates look up the text through the button, not through the context, which may be
    // gone by then. The context serves only for the first tooltip, before the button has a parent.
    watchKitScope(button, [button] { button->setToolTip(kit_texts::lock(button)); });
    return button;
}

// --- search field -------------------------------------------------------------------------------

OfficeSearchField::OfficeSearchField(std::function<void(const QString &)> onChange,
                                     const QString &hint,
                                     bool autofocus,
                                     QWidget *parent)
    : QLineEdit(parent)
    , m_onChange(std::move(onChange))
    , m_hint(hint)
    , m_autofocus(autofocus)
{
    setObjectName(QStringLiteral("tovuSearchField"));
    applyOfficeLook(this);
    // Added to the sheet the field already has after applyOfficeLook, so the order of these two
    // calls matters. The unfocused border is transparent but equally 2 px wide, so the text does
    // not shift when the focus colour appears.
    setStyleSheet(styleSheet()
                  + QStringLiteral(
                      "QLineEdit#tovuSearchField { background-color: #FF2C2C2E; color: #FFF2F2F7; "
                      "border: 2px solid transparent; border-radius: 10px; padding: 6px 6px; "
                      "min-height: 24px; }\n"
                      "QLineEdit#tovuSearchField:focus { border: 2px solid #FF0A84FF; "
                      "padding: 6px 6px; }\n"));
    addAction(QIcon(icons::search().pixmap(20, rgba(palette::OfficeSecondary), 2.0)),
              QLineEdit::LeadingPosition);
    // Clearing needs no separate report: clear() emits textChanged, which passes the empty text to
    // m_onChange and hides the clear icon.
    m_clear = clearFieldSuffix(this, [this] { clear(); });
    // textChanged also fires for setText() and clear(), so the callback hears of changes made by
    // code as well as typed ones.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_onChange)
            m_onChange(text);
    });
    // A hint given by the caller stays as it is; only the default hint is looked up again for the
    // new scope.
    watchKitScope(this, [this] {
        setPlaceholderText(m_hint.isEmpty() ? kit_texts::search(this) : m_hint);
        setFont(kitFont(this, 16));
    });
    setPlaceholderText(m_hint.isEmpty() ? kit_texts::search(this) : m_hint);
}

void OfficeSearchField::showEvent(QShowEvent *event)
{
    QLineEdit::showEvent(event);
    // Focus is taken on the first show only. A page that is hidden and shown again does not pull
    // the focus back to the search.
    if (m_autofocus && !m_focusedOnce) {
        m_focusedOnce = true;
        setFocus(Qt::OtherFocusReason);
    }
}

QString officeSearchFold(const QString &query)
{
    return query.trimmed().toLower();
}

// Invalid and null values are skipped, so the result can be shorter than the input and its
// positions need not match. Unlike the query, the values are not trimmed.
QStringList officeSearchFoldValues(const QVariantList &values)
{
    QStringList out;
    out.reserve(values.size());
    for (const QVariant &v : values)
        if (v.isValid() && !v.isNull())
            out << v.toString().toLower();
    return out;
}

// Both sides must already be folded, since the comparison is case-sensitive. A list can then fold
// the query once and keep the folded values of its rows. An empty query matches everything, even a
// row without values.
bool officeSearchMatchFolded(const QString &foldedQuery, const QStringList &foldedValues)
{
    if (foldedQuery.isEmpty())
        return true;
    for (const QString &v : foldedValues)
        if (v.contains(foldedQuery))
            return true;
    return false;
}

// The query must occur whole within a single value: " Tea " is folded to "tea" and matches "Iced
// Tea", but "iced tea" does not match the separate values "Iced" and "Tea". Values are not folded
// at all for a blank query.
bool officeSearchMatch(const QString &query, const QVariantList &values)
{
    const QString q = officeSearchFold(query);
    return q.isEmpty() || officeSearchMatchFolded(q, officeSearchFoldValues(values));
}

// Adds a trailing icon that shows only while the field has text. The icon does not empty the field
// itself; that is up to onClear. The field owns the action, so both connections end with it.
QAction *clearFieldSuffix(QLineEdit *field, std::function<void()> onClear)
{
    auto *action
        = field->addAction(QIcon(icons::close().pixmap(18, rgba(palette::OfficeSecondary), 2.0)),
                           QLineEdit::TrailingPosition);
    action->setObjectName(QStringLiteral("tovuClearField"));
    // Set by hand for the first time, because textChanged reports only later changes and the field
    // may already hold text.
    action->setVisible(!field->text().isEmpty());
    QObject::connect(field, &QLineEdit::textChanged, action, [action](const QString &text) {
        action->setVisible(!text.isEmpty());
    });
    QObject::connect(action, &QAction::triggered, field, [onClear = std::move(onClear)] {
        if (onClear)
            onClear();
    });
    return action;
}

// --- loading, table header, picker field ---------------------------------------------------------

QWidget *officeLoading()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("tovuLoading"));
    auto *l = new QVBoxLayout(box);
    l->addStretch(1);
    l->addWidget(new KitSpinner(36, 4, rgba(palette::AccentBlue), box), 0, Qt::AlignCenter);
    l->addStretch(1);
    return box;
}

QWidget *officeTableHeader(const QList<TableColumn> &columns)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("tovuTableHeader"));
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(16, 10, 16, 10);
    l->setSpacing(0);
    for (const TableColumn &c : columns) {
        auto *label = new KitText(c.label, 12, rgba(palette::OfficeSecondary), row);
        label->setWeight(QFont::DemiBold);
        label->setMaxLines(1);
        label->setAlignment(c.alignment | Qt::AlignVCenter);
        // Ignoring the text's own width leaves the flex values alone to divide the row. With flex
        // 2 and 1 in a 332 px row, the 300 px between the margins split into 200 and 100. Rows
        // below line up only if they use the same margins and proportions.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // A flex of zero or less counts as 1; with no stretch, a label whose width is ignored
        // would get no room beside the others.
        l->addWidget(label, std::max(1, c.flex));
    }
    return row;
}

OfficePickerField::OfficePickerField(QString value,
                                     KitIcon icon,
                                     std::function<void()> onTap,
                                     QWidget *parent)
    : PressInk(parent)
    , m_value(std::move(value))
    , m_icon(std::move(icon))
{
    setObjectName(QStringLiteral("tovuPickerField"));
    setBorderRadius(10);
    setOnTap(std::move(onTap));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The scaled font affects both the size hint and the drawing, so the layout is asked again and
    // the field repainted.
    watchKitScope(this, [this] {
        updateGeometry();
        update();
    });
}

void OfficePickerField::setValue(const QString &value)
{
    m_value = value;
    // Only a repaint: the height does not depend on the value, and a text too long for the field
    // is elided in paintEvent.
    update();
}

QSize OfficePickerField::sizeHint() const
{
    const QFontMetricsF fm(kitFont(this, 16));
    // The text plus 14 px at each side, and 32 px for the 24 px icon and its 8 px gap. A font 19
    // px high gives 49 and is raised to 52; one 24 px high gives 54.
    return QSize(int(fm.horizontalAdvance(m_value)) + 14 * 2 + 32,
                 std::max(52, int(std::ceil(fm.height() + 30))));
}

QSize OfficePickerField::minimumSizeHint() const
{
    // The field may shrink well below its text, which is then elided, but never below the height
    // the font needs.
    return QSize(80, sizeHint().height());
}

void OfficePickerField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Looked up on each paint, because the ancestors that carry the look may be set after the
    // field is built.
    const bool office = hasOfficeLook(this);
    const Theme look = office ? officeLightTheme(currentTheme()) : currentTheme();
    const InputDecorationStyle &in = look.input;
    // Half a pixel inwards, so a 1 px outline falls on whole pixels and is not cut off at the
    // widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(in.border, in.borderWidth));
    p.setBrush(in.fill);
    p.drawRoundedRect(r, in.radius, in.radius);
    // Painted after the box and before the text and icon, so a press tints the background but not
    // the content.
    paintTint(p);
    const QFont f = kitFont(this, 16);
    const QFontMetricsF fm(f);
    const double iconBox = 24;
    const QRect inner = rect().adjusted(14, 0, -14, 0);
    // The rectangles are worked out left to right and then mirrored for right-to-left layouts. In
    // a field 200 px wide the text spans 14 to 153 and the icon 162 to 185; mirrored, the icon
    // spans 14 to 37.
    const QRect textRect
        = QStyle::visualRect(layoutDirection(), rect(), inner.adjusted(0, 0, -int(iconBox) - 8, 0));
    const QRect iconRect = QStyle::visualRect(layoutDirection(),
                                              rect(),
                                              QRect(inner.right() - int(iconBox) + 1,
                                                    (height() - int(iconBox)) / 2,
                                                    int(iconBox),
                                                    int(iconBox)));
    p.setFont(f);
    p.setPen(office ? rgba(palette::OfficeText) : rgba(palette::White));
    p.drawText(textRect,
               Qt::AlignVCenter | Qt::AlignLeading,
               elideText(QFontMetricsF(fm), m_value, textRect.width(), layoutDirection()));
    m_icon.paint(p, QRectF(iconRect), 24, rgba(palette::OfficeSecondary), isRightToLeft());
}

} // namespace tovu
