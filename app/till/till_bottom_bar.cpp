/*
 * Draws the till's command strip and opens the two modals that belong to it. State flows one way:
 * on a change, rebuild() asks TillScreenState for its bar description, turns it into a list of
 * commands, fits that list to the screen and either updates the existing buttons or replaces them.
 * Taps flow back through the commands' actions, which call a state method, emit a navigation
 * signal or open a modal. Both modals return a string id to the coroutine that opened them, and
 * the chosen command or order is acted on after the modal has closed. Commands and callbacks can
 * outlive the widgets they came from, so they hold QPointers and check them before use.
 */
#include "till_bottom_bar.h"

#include "format.h"
#include "i18n.h"
#include "i18n/floor_l10n.h"
#include "i18n/general_l10n.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "tap_sound.h"
#include "text_direction.h"
#include "theme.h"
#include "till_order_panel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tovu {

namespace {

// A double so that tileWidth() and place() keep fractions of a pixel; heightForWidth() casts it
// back to int.
constexpr double GridGap = 8;
constexpr int TileMinHeight = 84;

// Used for the bar's own background and handed to the scrolling row, so both work with the same
// colour.
QColor barFill()
{
    return rgba(palette::TillSurface);
}

// Shared by the pay button and by rebuild(), which measures the amount before a button exists. If
// the two used different fonts, the width reserved for the button would not match the text it
// paints.
QFont amountFont(const QWidget *w)
{
    return kitFont(w, 20, QFont::Black);
}

} // namespace

// Decides how many commands get a button of their own. A wide screen keeps them all and leaves the
// slot sizes at 0, since its row scrolls instead of folding. Example: screen 400, inner width 384,
// scale 1, amount 70 wide, 10 commands. A button takes 68 + 8 = 76 and pay takes 118 + 8 = 126, so
// floor((384 - 76 - 126) / 76) = 2 slots remain: one command and "More".
BarFit fitBottomBar(double screenWidth,
                    double innerWidth,
                    double textScale,
                    bool mayPay,
                    double amountWidth,
                    int buttons)
{
    BarFit fit;
    fit.narrow = screenWidth < 600;
    fit.shown = buttons;
    if (!fit.narrow)
        return fit;
    fit.slot = (screenWidth < 380 ? 60.0 : 68.0) * textScale;
    fit.padding = screenWidth >= 480 ? 16.0 : 8.0;
    const double cap = screenWidth < 380 ? 128.0 : 140.0;
    // The trailing 8 is the gap that rebuild() puts before the pay button. The rest must stay
    // equal to the narrow width set in fitPay there, or the row is fitted to the wrong space.
    fit.payWidth = mayPay ? std::min(amountWidth + 44 + 4, cap) + 8 : 0;
    const double per = fit.slot + fit.padding;
    // One slot is taken off first for the back button, which stands in the bar but is not counted
    // in `buttons`.
    const int n = int(std::floor((innerWidth - per - fit.payWidth) / per));
    if (n >= buttons)
        return fit;
    // "More" needs a slot itself, so one command fewer is shown. On a very narrow bar n can be 0
    // or negative; the clamp then leaves just "More" in the row.
    fit.shown = std::max(n - 1, 0);
    fit.more = true;
    return fit;
}

// ---- More grid

MoreTile::MoreTile(BarCommand command, std::function<void()> tap, QWidget *parent)
    : PressInk(parent)
    , m_command(std::move(command))
{
    setBorderRadius(12);
    setObjectName(m_command.id);
    // A tile without a tap handler counts as disabled, so nothing is installed for an empty
    // function; wrapping it would make the tile look enabled.
    if (tap)
        setOnTap([tap = std::move(tap)] {
            TapSound::instance()->click();
            tap();
        });
}

// Captions with a blank stay at 13 and are wrapped by captionLines(). A single word is scaled by
// the ratio of available to measured width: in a tile 100 wide, 88 is available, so a word
// measuring 110 gets 13 * 88 / 110 = 10.4. The size does not go below 6.
double MoreTile::captionPx() const
{
    const QString caption = m_command.caption.trimmed();
    if (caption.contains(u' '))
        return 13;
    // One word: shrunk onto one line, never broken.
    const double avail = std::max(10, width() - 12);
    const double w = QFontMetricsF(kitFont(this, 13, QFont::DemiBold)).horizontalAdvance(caption);
    return w > avail ? std::max(6.0, 13.0 * avail / w) : 13.0;
}

// Breaks the caption with QTextLayout at the same font and width that paintEvent() uses, so the
// number of lines returned also fixes the height of the painted block.
QStringList MoreTile::captionLines() const
{
    const QString caption = m_command.caption.trimmed();
    const QFont font = kitFont(this, captionPx(), QFont::DemiBold);
    const double avail = std::max(10, width() - 12);
    if (!caption.contains(u' '))
        return {caption};
    QTextLayout layout(caption, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(avail);
        // One line is already stored, so this is the second and last. It takes the whole rest of
        // the caption, not just what the layout put on this line, so that the elision shows when
        // words are left over.
        if (lines.size() == 1) {
            lines << elideText(QFontMetricsF(font),
                               caption.mid(line.textStart()).trimmed(),
                               avail,
                               layoutDirection());
            break;
        }
        lines << caption.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QSize MoreTile::sizeHint() const
{
    return QSize(100, TileMinHeight);
}

void MoreTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_command.active ? rgba(palette::ActionBlue) : QColor(0x2C, 0x2C, 0x2E));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    paintTint(p);
    const QColor c = enabledTile() ? rgba(palette::White) : rgba(palette::TillDisabled);
    const QStringList lines = captionLines();
    const QFont font = kitFont(this, captionPx(), QFont::DemiBold);
    const double lineH = QFontMetricsF(font).height();
    // Icon, gap and text lines are centred as one block: 30 for the icon, 6 for the gap, then the
    // lines. A caption of two lines therefore pushes the icon up.
    const double contentH = 30 + 6 + lines.size() * lineH;
    const double top = (height() - contentH) / 2;
    const QRectF iconR(width() / 2.0 - 15, top, 30, 30);
    m_command.icon.paint(p, iconR, 30, c, isRightToLeft());
    if (m_command.badge && *m_command.badge > 0) {
        const QString text = QString::number(*m_command.badge);
        const QFont bf = kitFont(this, 11, QFont::Bold);
        // The pill is at least as wide as it is high, so one digit gives a circle; longer numbers
        // widen it by their text plus 5 on each side. It is centred on the icon's right edge and
        // starts 6 above the icon.
        const double w = std::max(18.0, QFontMetricsF(bf).horizontalAdvance(text) + 10);
        const QRectF pill(iconR.right() - w / 2, iconR.top() - 6, w, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(rgba(palette::AccentBlue));
        p.drawRoundedRect(pill, 9, 9);
        p.setFont(bf);
        p.setPen(rgba(palette::White));
        p.drawText(pill, Qt::AlignCenter, text);
    }
    p.setFont(font);
    p.setPen(c);
    double y = iconR.bottom() + 6;
    for (const QString &line : lines) {
        p.drawText(QRectF(6, y, width() - 12, lineH), Qt::AlignCenter, line);
        y += lineH;
    }
}

// Builds one tile per command and positions them by hand, without a layout. The column count is
// raised to at least 1 because tileWidth() and heightForWidth() divide by it.
MoreGrid::MoreGrid(int columns,
                   QList<BarCommand> commands,
                   std::function<void(const BarCommand &)> pick,
                   QWidget *parent)
    : QWidget(parent)
    , m_columns(std::max(1, columns))
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    // One shared copy of `pick` serves all tiles, and each tap keeps it alive.
    auto shared = std::make_shared<std::function<void(const BarCommand &)>>(std::move(pick));
    for (BarCommand &c : commands) {
        std::function<void()> tap;
        // A command without an action gets an empty tap, which leaves its tile disabled. The test
        // is on the command, not on `pick`: with a null `pick` the tile still counts as enabled,
        // and openMore() relies on that to tell which tiles get its own handler.
        if (c.action)
            tap = [shared, c] {
                if (*shared)
                    (*shared)(c);
            };
        m_tiles.append(new MoreTile(c, std::move(tap), this));
    }
    place();
}

double MoreGrid::tileWidth() const
{
    return (width() - (m_columns - 1) * GridGap) / m_columns;
}

// The width does not matter, since tiles have a fixed height and the column count does not change.
// The division rounds up: 7 tiles in 3 columns give (7 + 2) / 3 = 3 rows, so 3 * 84 + 2 * 8 = 268.
int MoreGrid::heightForWidth(int) const
{
    const int rows = int((m_tiles.size() + m_columns - 1) / m_columns);
    return rows == 0 ? 0 : rows * TileMinHeight + (rows - 1) * int(GridGap);
}

QSize MoreGrid::sizeHint() const
{
    return QSize(380, heightForWidth(380));
}

void MoreGrid::resizeEvent(QResizeEvent *)
{
    place();
}

// Fills the grid row by row. At width 380 with 3 columns a tile is (380 - 16) / 3 = 121.3 wide, so
// tile 4 is in column 1, row 1, at x 129.3 and y 92. Right-to-left layouts mirror x within the
// full width, which puts the first tile at the right edge. Rounding outwards to whole pixels can
// make a tile slightly larger than computed.
void MoreGrid::place()
{
    const double w = tileWidth();
    const bool rtl = isRightToLeft();
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int col = i % m_columns;
        const int row = i / m_columns;
        const double x = col * (w + GridGap);
        const double left = rtl ? width() - x - w : x;
        m_tiles[i]->setGeometry(
            QRectF(left, row * (TileMinHeight + GridGap), w, TileMinHeight).toAlignedRect());
    }
}

// ---- Held orders

namespace {

// One held order as a painted row: icon, name above item count, and amount at the far side. It is
// created without a parent; the sheet's layout gives it one when the row is added.
class ParkedRow final : public PressInk
{
public:
    ParkedRow(QString name, QString items, QString amount, std::function<void()> tap)
        : m_name(std::move(name))
        , m_items(std::move(items))
        , m_amount(std::move(amount))
    {
        setOnTap(std::move(tap));
        setFixedHeight(60);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintTint(p);
        const bool rtl = isRightToLeft();
        const QFont nameF = kitFont(this, 15, QFont::DemiBold);
        const QFont itemsF = kitFont(this, 12.5);
        const QFont amountF = kitFont(this, 15, QFont::Bold);
        const int amountW = QFontMetrics(amountF).horizontalAdvance(m_amount) + 4;
        QRect icon(16, (height() - 22) / 2, 22, 22);
        // The text gets what is left between the icon column (50) and the amount with its margins.
        // With width 380 and amountW 84 that is 380 - 50 - 16 - 84 - 8 = 222, from x 50 to 272,
        // and the amount starts at 280.
        QRect text(50, 8, width() - 50 - 16 - amountW - 8, height() - 16);
        QRect amount(width() - 16 - amountW, 0, amountW, height());
        // Mirrors the row by moving the rectangles and keeping their sizes, so any change to the
        // left-to-right offsets has to be repeated here.
        if (rtl) {
            icon.moveLeft(width() - 38);
            text.moveLeft(16 + amountW + 8);
            amount.moveLeft(16);
        }
        const Qt::Alignment side = rtl ? Qt::AlignRight : Qt::AlignLeft;
        till_icons::bookmarks().paint(p, icon, 22, rgba(palette::TillSecondary), rtl);
        p.setFont(nameF);
        p.setPen(rgba(palette::White));
        p.drawText(QRect(text.left(), text.top(), text.width(), text.height() / 2 + 2),
                   side | Qt::AlignVCenter,
                   elideText(QFontMetricsF(nameF), m_name, text.width(), layoutDirection()));
        p.setFont(itemsF);
        p.setPen(rgba(palette::TillSecondary));
        p.drawText(QRect(text.left(), text.center().y() + 2, text.width(), text.height() / 2),
                   side | Qt::AlignVCenter,
                   m_items);
        p.setFont(amountF);
        p.setPen(rgba(palette::White));
        p.drawText(amount, (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, m_amount);
    }

private:
    QString m_name;
    QString m_items;
    QString m_amount;
};

} // namespace

// Builds the whole list once from the given orders; it does not follow later changes. The entries
// must not be null, as each is dereferenced while its row is built.
ParkedSheet::ParkedSheet(QList<TillOrderPtr> orders,
                         QString currency,
                         QString language,
                         std::function<void(const TillOrderPtr &)> open,
                         QWidget *parent)
    : QWidget(parent)
    , m_orders(std::move(orders))
    , m_open(std::move(open))
{
    const L &t = generalL(language);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // With no orders the sheet holds just the message. m_empty being set is what showsEmptyText()
    // reports, and m_rows stays empty.
    if (m_orders.isEmpty()) {
        m_empty = new KitText(t.noHeldOrders, 15, rgba(palette::TillSecondary), this);
        m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        m_empty->setFixedHeight(220);
        col->addWidget(m_empty);
        return;
    }
    for (int i = 0; i < m_orders.size(); ++i) {
        const TillOrder &o = *m_orders[i];
        if (i > 0) {
            auto *divider = new QWidget(this);
            auto *h = new QHBoxLayout(divider);
            h->setContentsMargins(16, 0, 16, 0);
            h->addWidget(kitDivider(rgba(palette::TillBorder), divider));
            col->addWidget(divider);
        }
        QString name = o.displayName(t);
        if (o.table)
            name += QStringLiteral(" · ") + o.table->name;
        const QString items
            = fmt(t.itemsCountShort, {{QStringLiteral("n"), QString::number(o.count())}});
        const QString amount = formatMoney(o.total()) + u' ' + currency;
        m_rows << name + QStringLiteral(" | ") + items + QStringLiteral(" | ") + amount;
        // The row remembers its index, not the order. That works because m_orders is not modified
        // after construction, and it lets a tap and a direct openRow() call take the same path.
        col->addWidget(new ParkedRow(name, items, amount, [this, i] { openRow(i); }));
    }
}

QStringList ParkedSheet::rowTexts() const
{
    return m_rows;
}

// An index out of range or a missing callback is ignored.
void ParkedSheet::openRow(int index)
{
    if (index < 0 || index >= m_orders.size() || !m_open)
        return;
    // The callback may close the sheet's modal: keep what it needs first.
    auto open = m_open;
    open(m_orders[index]);
}

// ---- Pay button

PayButton::PayButton(QString caption, QString amount, double padding, QWidget *parent)
    : PressInk(parent)
    , m_caption(std::move(caption))
    , m_amount(std::move(amount))
    , m_padding(padding)
{
    setBorderRadius(10);
    setMinimumHeight(56);
    setObjectName(QStringLiteral("pay"));
}

// The size hint depends on the amount's width, so a new amount needs a new layout pass as well as
// a repaint. An equal amount costs nothing.
void PayButton::setAmount(const QString &amount)
{
    if (m_amount == amount)
        return;
    m_amount = amount;
    updateGeometry();
    update();
}

// The width at which both lines fit unscaled: the wider of caption and amount, plus the padding on
// both sides.
double PayButton::naturalWidth() const
{
    const double captionW
        = QFontMetricsF(kitFont(this, 14, QFont::Bold, 1.2)).horizontalAdvance(m_caption);
    const double amountW = QFontMetricsF(amountFont(this)).horizontalAdvance(m_amount);
    return std::max(captionW, amountW) + 2 * m_padding;
}

QSize PayButton::sizeHint() const
{
    return QSize(int(std::ceil(naturalWidth())), 56);
}

// Draws both lines around the button's centre under one common scale. Whether a tap handler is set
// decides between the full and the faded colours.
void PayButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool enabled = hasOnTap();
    p.setPen(Qt::NoPen);
    p.setBrush(enabled ? rgba(palette::ActionBlue) : withOpacity(rgba(palette::ActionBlue), 0.4));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    paintTint(p);
    const QFont cf = kitFont(this, 14, QFont::Bold, 1.2);
    const QFont af = amountFont(this);
    const double contentW = std::max(QFontMetricsF(cf).horizontalAdvance(m_caption),
                                     QFontMetricsF(af).horizontalAdvance(m_amount));
    const double contentH = QFontMetricsF(cf).height() + QFontMetricsF(af).height();
    const double availW = std::max(1.0, width() - 2 * m_padding);
    const double availH = std::max(1.0, height() - 8.0);
    // Both lines are scaled down together so the amount never wraps or cuts.
    const double k = std::min({1.0, availW / std::max(1.0, contentW), availH / contentH});
    // The origin moves to the centre before scaling, so the text shrinks towards the middle. The
    // rectangles below are in unscaled units relative to that point.
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(k, k);
    const QColor c = enabled ? rgba(palette::White) : withOpacity(rgba(palette::White), 0.6);
    p.setPen(c);
    p.setFont(cf);
    const double ch = QFontMetricsF(cf).height();
    const double ah = QFontMetricsF(af).height();
    p.drawText(
        QRectF(-contentW / 2 - 2, -contentH / 2, contentW + 4, ch), Qt::AlignCenter, m_caption);
    p.setFont(af);
    p.drawText(
        QRectF(-contentW / 2 - 2, -contentH / 2 + ch, contentW + 4, ah), Qt::AlignCenter, m_amount);
}

// ---- The bar

TillBottomBarView::TillBottomBarView(TillScreenState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(&state)
{
    m_layout = new QHBoxLayout(this);
    // The top margin of 1 keeps the buttons off the border line that paintEvent() draws. The 8 on
    // each side is the 16 that rebuild() subtracts from the width.
    m_layout->setContentsMargins(8, 1, 8, 0);
    m_layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&state, &TillScreenState::changed, this, &TillBottomBarView::rebuild);
    // A change of text scale, language or window size rebuilds once the event that told us is
    // over: rebuilding installs the new buttons' event filters on the window, which must not
    // happen while the window's own filters are being called.
    watchKitScope(this, [this] { scheduleRebuild(); });
    rebuild();
}

QSize TillBottomBarView::sizeHint() const
{
    return QSize(800, int(std::ceil(barHeight(this))) + 1);
}

void TillBottomBarView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), barFill());
    p.fillRect(QRect(0, 0, width(), 1), rgba(palette::TillBorder));
}

void TillBottomBarView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    scheduleRebuild();
}

// Folds a burst of resize and scope events into one rebuild on the next turn of the event loop.
// Using `this` as the timer's context drops the call if the bar is destroyed first.
void TillBottomBarView::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        // Reset before rebuilding, so that a resize caused by the rebuild itself can schedule
        // another one.
        m_rebuildPending = false;
        // An empty key cannot match, which forces new widgets instead of an update of the old
        // ones.
        m_key.clear();
        rebuild();
    });
}

// Translates the state's description into commands, in display order. The order also sets
// priority: on a narrow screen the first ones keep a button and the tail goes behind "More". The
// ids link a command to its button, its tile and the modal's result, so they must stay unique.
QList<BarCommand> TillBottomBarView::buildCommands(const TillBottomBar &bar)
{
    const QString lang = m_state->language();
    const L &t = generalL(lang);
    QPointer<TillScreenState> st = m_state;
    QPointer<TillBottomBarView> self = this;
    auto emitter = [self](void (TillBottomBarView::*signal)()) {
        return [self, signal] {
            if (self)
                emit(self->*signal)();
        };
    };
    auto task = [st](QCoro::Task<> (TillScreenState::*method)()) {
        return [st, method] {
            if (st)
                runTillTask(((*st).*method)());
        };
    };
    // Zero becomes "no badge", so a count of 0 is not drawn as a number.
    auto badge = [](qint64 n) -> std::optional<int> {
        return n > 0 ? std::optional<int>(int(n)) : std::nullopt;
    };
    QList<BarCommand> list;
    if (bar.check)
        list.append({QStringLiteral("check"),
                     icons::receipt(),
                     t.check,
                     emitter(&TillBottomBarView::checkRequested),
                     badge(bar.itemCount)});
    list.append({QStringLiteral("orders"),
                 till_icons::list(),
                 t.orders,
                 emitter(&TillBottomBarView::ordersRequested),
                 badge(bar.newOrders)});
    if (bar.tables)
        list.append({QStringLiteral("tables"),
                     till_icons::table(),
                     floorL(lang).tables,
                     emitter(&TillBottomBarView::tablesRequested)});
    list.append({QStringLiteral("held"),
                 till_icons::bookmarks(),
                 t.held,
                 [self] {
                     if (self)
                         runTillTask(self->openHeld());
                 },
                 badge(bar.heldCount)});
    list.append({QStringLiteral("priority"),
                 till_icons::bolt(),
                 t.outOfTurn,
                 [st] {
                     if (st)
                         st->togglePriority();
                 },
                 std::nullopt,
                 bar.priority});
    if (bar.sendToKitchen)
        list.append({QStringLiteral("kitchen"),
                     till_icons::pot(),
                     t.toKitchen,
                     task(&TillScreenState::sendToKitchen)});
    // Two levels of availability: without mayPay the command is left out, while with mayPay but no
    // prepayment possible it keeps its place and is disabled by an empty action. Pre-check below
    // is disabled the same way but is not left out.
    if (bar.mayPay)
        list.append({QStringLiteral("prepayment"),
                     till_icons::savings(),
                     t.prepayment,
                     bar.prepayment ? task(&TillScreenState::prepay) : std::function<void()>()});
    if (bar.delivery)
        list.append({QStringLiteral("delivery"),
                     till_icons::delivery(),
                     t.delivery,
                     task(&TillScreenState::delivery),
                     std::nullopt,
                     bar.hasDelivery});
    list.append({QStringLiteral("banquet"),
                 till_icons::celebration(),
                 t.banquet,
                 task(&TillScreenState::banquet)});
    list.append({QStringLiteral("preCheck"),
                 till_icons::receiptOutline(),
                 t.preCheck,
                 bar.preCheck ? task(&TillScreenState::preCheck) : std::function<void()>()});
    list.append(
        {QStringLiteral("print"), till_icons::printer(), t.print, task(&TillScreenState::reprint)});
    list.append({QStringLiteral("tools"),
                 till_icons::wrench(),
                 t.tools,
                 emitter(&TillBottomBarView::toolsRequested)});
    return list;
}

// Runs on each state change, so it has a short path that keeps the widgets and a long one that
// replaces them. The commands, the fit and the hidden list are refreshed before that choice, so
// openMore() sees current data on either path.
void TillBottomBarView::rebuild()
{
    if (!m_state)
        return;
    const double screenW = kitWindowSize(this).width();
    const bool wide = TillScreenState::wideTill(screenW);
    const std::optional<TillBottomBar> bar = m_state->bottomBar(wide);
    // No description means that there is no bar to show; the widgets and the key are left as they
    // are.
    if (!bar) {
        hide();
        return;
    }
    const QString lang = m_state->language();
    const L &t = generalL(lang);
    const double scale = TextScale::of(this)->factor();
    const QString amount = formatMoney(bar->amountDue) + u' ' + bar->currency;
    const double amountW = QFontMetricsF(amountFont(this)).horizontalAdvance(amount);
    QList<BarCommand> commands = buildCommands(*bar);
    // The 16 is the layout's left and right margins, so the fit works with the space the buttons
    // really get.
    const BarFit fit
        = fitBottomBar(screenW, width() - 16, scale, bar->mayPay, amountW, int(commands.size()));

    // What decides the widgets: the same look keeps them and only their state is updated. The
    // amount is not part of it: a tap changes it, and the pay button takes the new one itself.
    QStringList key{lang,
                    QString::number(screenW),
                    QString::number(width()),
                    QString::number(scale),
                    QString::number(bar->mayPay),
                    QString::number(fit.shown),
                    QString::number(fit.more)};
    // Ids and captions make an added, removed or renamed command change the look. Badges, active
    // flags and actions are left out because the short path below updates them in place. An amount
    // that grows enough to displace a button still counts, through fit.shown.
    for (const BarCommand &c : commands)
        key << c.id + u'|' + c.caption;
    m_commands = commands;
    m_fit = fit;
    m_hidden = commands.mid(fit.shown);
    if (!fit.more)
        m_hidden.clear();
    // "More" stands in for what it hides: its badge is the sum of the hidden badges, for example 2
    // held and 3 new orders give 5, and it looks selected when at least one hidden command is
    // active.
    int hiddenBadges = 0;
    bool hiddenActive = false;
    for (const BarCommand &c : std::as_const(m_hidden)) {
        hiddenBadges += c.badge.value_or(0);
        hiddenActive = hiddenActive || c.active;
    }
    const std::optional<int> moreBadge
        = hiddenBadges >= 1 ? std::optional<int>(hiddenBadges) : std::nullopt;
    QPointer<TillScreenState> payState = m_state;
    const std::function<void()> payAction = bar->pay ? std::function<void()>([payState] {
        if (payState)
            runTillTask(payState->pay());
    })
                                                     : std::function<void()>();
    // A narrow bar uses the width that fitBottomBar() reserved, without the gap, and lets the
    // button scale its text into it. A wide bar gives the button its natural width.
    const auto fitPay = [&] {
        if (fit.narrow)
            m_pay->setFixedWidth(int(std::min(amountW + 44 + 4, screenW < 380 ? 128.0 : 140.0)));
        else
            m_pay->setFixedWidth(int(std::ceil(m_pay->naturalWidth())));
    };
    // Same look: new actions, badges and selection go onto the existing buttons.
    if (key == m_key) {
        for (int i = 0; i < fit.shown && i < commands.size(); ++i) {
            if (BarButton *b = rowButton(commands[i].id)) {
                b->setOnPressed(commands[i].action);
                b->setBadge(commands[i].badge);
                b->setSelected(commands[i].active);
            }
        }
        if (BarButton *more = rowButton(QStringLiteral("more"))) {
            more->setBadge(moreBadge);
            more->setSelected(hiddenActive);
        }
        if (m_pay) {
            m_pay->setOnTap(payAction);
            // Must come before fitPay(), because naturalWidth() measures the stored amount.
            m_pay->setAmount(amount);
            fitPay();
            // setAmount() skips its repaint when the amount is unchanged, but the tap handler may
            // have come or gone, and with it the faded look.
            m_pay->update();
        }
        return;
    }
    m_key = key;

    // takeAt() hands over the layout item but not its widget, so both are disposed of here. Old
    // widgets vanish at once but are deleted later, so a button whose tap led to this rebuild is
    // not destroyed while its handler is still running. Row buttons go with the container they sit
    // in.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // These pointers refer to widgets that are about to be deleted and must not be found by
    // rowButton() any more.
    m_rowButtons.clear();
    m_back = nullptr;
    m_pay = nullptr;

    QPointer<TillBottomBarView> self = this;
    BarButton::Options backOptions;
    backOptions.onPressed = [self] {
        if (self)
            emit self->backRequested();
    };
    // The slot already includes the text scale, so it is divided out for the option, while the
    // fixed width below uses the scaled slot plus padding. With scale 1.25 a slot of 85 gives an
    // option of 68 and, with padding 8, a fixed width of 93.
    if (fit.narrow)
        backOptions.width = fit.slot / scale;
    m_back = new BarButton(icons::chevronLeft(), t.back, backOptions, this);
    m_back->setObjectName(QStringLiteral("back"));
    setBackControl(m_back, backOptions.onPressed);
    if (fit.narrow)
        m_back->setFixedWidth(int(fit.slot + fit.padding));
    m_layout->addWidget(m_back);

    QWidget *narrowBox = fit.narrow ? new QWidget(this) : nullptr;
    // Creates a button and registers it under its id, which is how the short path finds it again.
    // "More" is made here too, so it appears in shownIds().
    auto makeButton = [&](const BarCommand &c) {
        BarButton::Options o;
        o.onPressed = c.action;
        o.badge = c.badge;
        o.selected = c.active;
        if (fit.narrow)
            o.width = fit.slot / scale;
        auto *b = new BarButton(c.icon, c.caption, o, narrowBox ? narrowBox : this);
        b->setObjectName(c.id);
        if (fit.narrow)
            b->setFixedWidth(int(fit.slot + fit.padding));
        m_rowButtons.append({c.id, b});
        return b;
    };

    QList<QWidget *> row;
    for (int i = 0; i < fit.shown && i < commands.size(); ++i)
        row.append(makeButton(commands[i]));
    if (fit.more) {
        BarCommand more{QStringLiteral("more"),
                        till_icons::dots(),
                        t.more,
                        [self] {
                            if (self)
                                runTillTask(self->openMore());
                        },
                        moreBadge,
                        hiddenActive};
        row.append(makeButton(more));
    }
    if (fit.narrow) {
        auto *h = new QHBoxLayout(narrowBox);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        for (QWidget *w : std::as_const(row))
            h->addWidget(w);
        // Takes up the leftover width, so the buttons stay together next to the back button.
        h->addStretch(1);
        m_row = narrowBox;
    } else {
        m_row = new EdgeFadeScroll(row, barFill(), false, this);
    }
    m_layout->addWidget(m_row, 1);

    if (bar->mayPay) {
        m_pay = new PayButton(t.payCaps, amount, fit.narrow ? 12 : 22, this);
        m_pay->setOnTap(payAction);
        fitPay();
        // Leaves 8 of the bar's height free around the button, but does not go below 56: a bar
        // height of 72 gives 64, one of 60 gives 56.
        m_pay->setFixedHeight(std::max(56, int(barHeight(this)) - 8));
        m_layout->addSpacing(8);
        m_layout->addWidget(m_pay, 0, Qt::AlignVCenter);
    }
    setFixedHeight(int(std::ceil(barHeight(this))) + 1);
    // Shown now, not on the next turn of the event loop: no frame without buttons.
    for (int i = 0; i < m_layout->count(); ++i) {
        if (QWidget *w = m_layout->itemAt(i)->widget())
            w->show();
    }
    // The row buttons sit inside m_row, not directly in m_layout, so the loop above does not reach
    // them.
    for (const auto &[id, button] : std::as_const(m_rowButtons))
        button->show();
    show();
}

QStringList TillBottomBarView::shownIds() const
{
    QStringList out;
    for (const auto &[id, button] : m_rowButtons)
        out << id;
    return out;
}

QStringList TillBottomBarView::hiddenIds() const
{
    QStringList out;
    for (const BarCommand &c : m_hidden)
        out << c.id;
    return out;
}

// Returns null for a command that has no button in the row, such as one behind "More", so callers
// must check.
BarButton *TillBottomBarView::rowButton(const QString &id) const
{
    for (const auto &[key, button] : m_rowButtons) {
        if (key == id)
            return button;
    }
    return nullptr;
}

// Shows the hidden commands and runs the chosen one after the modal has returned its id.
QCoro::Task<> TillBottomBarView::openMore()
{
    QPointer<TillBottomBarView> self = this;
    // A copy, because a state change while the modal is open can rebuild the bar and replace
    // m_hidden. The tiles and the lookup after the wait then still use the same list.
    const QList<BarCommand> hidden = m_hidden;
    const QString title = generalL(m_state ? m_state->language() : formattingLanguage()).more;
    ModalBuilder builder = [hidden](QWidget *) -> QWidget * {
        auto *box = new QWidget;
        auto *col = new QVBoxLayout(box);
        col->setContentsMargins(20, 16, 20, 20);
        auto *grid = new MoreGrid(3, hidden, nullptr, box);
        // Closing first: the action may open a modal of its own.
        for (MoreTile *tile : grid->tiles()) {
            // Disabled tiles keep no handler; installing one would make them enabled.
            if (tile->enabledTile())
                tile->setOnTap([tile, id = tile->command().id] {
                    TapSound::instance()->click();
                    closeModalWith(tile, id);
                });
        }
        col->addWidget(grid);
        return box;
    };
    ModalOptions options;
    options.title = title;
    const std::optional<QString> picked
        = co_await showCenteredModal<QString>(this, std::move(builder), 420, options);
    // The bar may have been destroyed during the wait, and closing the modal without a choice
    // gives no id.
    if (!self || !picked)
        co_return;
    for (const BarCommand &c : hidden) {
        if (c.id == *picked && c.action)
            c.action();
    }
}

// Shows the held orders and opens the chosen one by its clientUuid, which the modal returns as its
// result.
QCoro::Task<> TillBottomBarView::openHeld()
{
    QPointer<TillBottomBarView> self = this;
    QPointer<TillScreenState> st = m_state;
    if (!st)
        co_return;
    // The reload is started but not awaited here. The sheet is built from the list as the state
    // has it right after this call, and orders that arrive later do not appear in a sheet already
    // open.
    runTillTask(st->loadHolds());
    const QList<TillOrderPtr> parked = st->parked();
    const Menu *menu = heldMenu();
    // The currency comes from the held menu; without a menu it stays empty and the sheet shows
    // bare amounts.
    const QString currency = menu ? menu->currency : QString();
    const QString lang = st->language();
    ModalBuilder builder = [parked, currency, lang](QWidget *) -> QWidget * {
        auto *box = new QWidget;
        auto *col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 8);
        auto *real = new ParkedSheet(
            parked,
            currency,
            lang,
            [box](const TillOrderPtr &order) { closeModalWith(box, order->clientUuid); },
            box);
        col->addWidget(real);
        return box;
    };
    ModalOptions options;
    options.title = generalL(lang).heldOrders;
    const std::optional<QString> chosen
        = co_await showCenteredModal<QString>(this, std::move(builder), 420, options);
    // Bar and state can each disappear during the wait, so both are checked before the order is
    // opened.
    if (!self || !st || !chosen)
        co_return;
    st->openParked(*chosen);
}

QWidget *makeTillBottomBar(TillScreenState &state, QWidget *parent)
{
    return new TillBottomBarView(state, parent);
}

} // namespace tovu
