/*
 * Groups table rows by waiter and paints them in two widgets: all waiters with their tables as
 * coloured cells, and a list of waiters beside the order cards of the selected one. tablesWaiters
 * builds the groups, and the views take such groups through setInput. Nothing inside a view is a
 * child widget: the rect methods work out the geometry, and both painting and hitAt read it, so
 * what is drawn is also what takes the tap. A press is kept in m_pressed, and a release on the
 * same spot goes through tap to the callbacks.
 */
#include "floor_waiter_views.h"

#include "api_json.h"
#include "floor_plan.h"
#include "format.h"
#include "i18n.h"
#include "text_direction.h"
#include "theme.h"

#include "i18n/floor_l10n.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <map>

namespace tovu {

namespace {

const QColor Highlight = QColor::fromRgba(0xFF0071E3);
const QColor PanelGrey = QColor::fromRgba(0xFF2C2C2E);
const QColor EmptyCell = QColor::fromRgba(0xFF2C2C2E);
const QColor EmptyBorder = QColor::fromRgba(0xFF48484A);
// TapIcon is for the empty cells in the user's own block, the ones a tap acts on; DeadIcon is for
// those in other waiters' blocks.
const QColor TapIcon = QColor::fromRgba(0xFFAEAEB2);
const QColor DeadIcon = QColor::fromRgba(0xFF636366);
const QColor Grey = QColor::fromRgba(0xFF8E8E93);

// A missing value and an empty one both come back as the empty text. Where the difference matters,
// as with `waiterName` in tablesWaiters, the caller has to look at the row itself.
QString textOf(const boost::json::object &row, std::string_view key)
{
    return rowText(row, key).value_or(QString());
}

// The sort key of a row: the text form of its `openedAt`, "null" when it has none.
QString openedKey(const boost::json::object &row)
{
    return rowText(row, "openedAt").value_or(QStringLiteral("null"));
}

// Keeps the widget's font family and changes only size and weight. The size is rounded and held at
// 1 or more, since Qt refuses a pixel size of zero; 17.6 becomes 18.
QFont sized(const QWidget *w, double px, int weight)
{
    QFont f = w ? w->font() : QFont();
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Geometry is worked out left to right and flipped here as the last step. In a widget 400 wide, a
// rectangle from 10 to 160 starts at 400 - 160 = 240 right to left. A rectangle that has been
// through here must not go through again, or it lands back on the left-to-right side.
QRectF mirrored(const QWidget *w, const QRectF &r)
{
    if (w->layoutDirection() != Qt::RightToLeft)
        return r;
    return QRectF(w->width() - r.right(), r.top(), r.width(), r.height());
}

// The rectangle without `width` at its trailing side (the left one right to left).
QRectF withoutTrailing(const QRectF &r, double width, bool rtl)
{
    return rtl ? r.adjusted(width, 0, 0, 0) : r.adjusted(0, 0, -width, 0);
}

// The add-circle icon of an empty cell.
void paintAddCircle(QPainter &p, const QPointF &centre, double size, const QColor &color)
{
    p.save();
    QPen pen(color, std::max(1.5, size / 12));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The pen's whole width comes off the radius, so the stroke stays inside `size`. At 22 the pen
    // is 22 / 12, about 1.83, the radius 11 - 1.83 = 9.17, and each arm of the plus is half that
    // long.
    const double r = size / 2 - pen.widthF();
    p.drawEllipse(centre, r, r);
    p.drawLine(QPointF(centre.x() - r / 2, centre.y()), QPointF(centre.x() + r / 2, centre.y()));
    p.drawLine(QPointF(centre.x(), centre.y() - r / 2), QPointF(centre.x(), centre.y() + r / 2));
    p.restore();
}

// The row's table name, or "?" for a table the menu feed does not have.
QString labelIn(const QHash<QString, MenuTable> &tables, const boost::json::object &row)
{
    const auto it = tables.constFind(textOf(row, "tableId"));
    return it == tables.cend() ? QStringLiteral("?") : it->name;
}

// The factor is 1 when no TextScale is found for the widget. Only the orders view uses it; the
// tables view draws at fixed pixel sizes.
double textScaleOf(const QWidget *w)
{
    const TextScale *scale = TextScale::of(w);
    return scale ? scale->factor() : 1.0;
}

} // namespace

// ---- Grouping and colours

QList<TablesWaiter> tablesWaiters(const RosterUser &user,
                                  const QStringList &order,
                                  const QHash<QString, boost::json::object> &rows)
{
    QList<TablesWaiter> waiters;
    QHash<QString, qsizetype> index;
    // The user's own group is made before any row is read, so it comes first and exists even
    // without rows. The tables view then still has a block with an empty cell for starting a new
    // order.
    waiters.append(TablesWaiter{user.id, user.name, {}, 0});
    index.insert(user.id, 0);
    // `order` decides which rows count and how the other waiters follow: a group is added when its
    // first row turns up. Ids without a row are passed over, and a row whose id is not in `order`
    // is left out.
    for (const QString &tableId : order) {
        const auto it = rows.constFind(tableId);
        if (it == rows.cend())
            continue;
        // Rows without a waiter id all get the empty key and so share one group.
        const QString key = textOf(*it, "waiterId");
        qsizetype at = index.value(key, -1);
        if (at < 0) {
            // The name comes from the first row of the group; later rows with the same id do not
            // change it. "-" stands in only when the field is absent or null, while an empty name
            // stays empty.
            QString name = textOf(*it, "waiterName");
            if (!it->contains("waiterName") || it->at("waiterName").is_null())
                name = QStringLiteral("-");
            at = waiters.size();
            waiters.append(TablesWaiter{key, name, {}, 0});
            index.insert(key, at);
        }
        // Taken only after the append above, which may move the list's elements and would leave an
        // earlier reference dangling.
        TablesWaiter &w = waiters[at];
        w.rows.append(*it);
        // A row without a total adds nothing, but it still counts as a row.
        w.total += tableRowTotal(&*it).value_or(0);
    }
    // Keys are compared as text, so a time that starts with a digit comes before "null", and rows
    // without a time go last. The sort is stable: rows with equal keys keep their places from
    // `order`.
    for (TablesWaiter &w : waiters)
        std::stable_sort(w.rows.begin(),
                         w.rows.end(),
                         [](const boost::json::object &a, const boost::json::object &b) {
                             return openedKey(a) < openedKey(b);
                         });
    return waiters;
}

// The checks run from the most pressing down, and the first match wins: a row with a requested
// bill gets the bill colour even when its `prepState` is "late". Any value of `billRequestedAt`
// except null counts as a request. An unknown or missing state falls through to the last colour.
QColor busyColor(const boost::json::object &row)
{
    if (const auto *bill = row.if_contains("billRequestedAt"); bill && !bill->is_null())
        return QColor::fromRgba(0xFFFF453A);
    const QString prep = textOf(row, "prepState");
    if (prep == QLatin1String("late"))
        return QColor::fromRgba(0xFF8A1F1F);
    if (prep == QLatin1String("warn"))
        return QColor::fromRgba(0xFFFFD60A);
    if (prep == QLatin1String("ready"))
        return QColor::fromRgba(0xFF30D158);
    return QColor::fromRgba(0xFF0A84FF);
}

// Only the "warn" yellow gets black text. The comparison is exact, so pass the colour as busyColor
// gave it: a lightened yellow would get white.
QColor onBusyColor(const QColor &fill)
{
    return fill.rgba() == QColor::fromRgba(0xFFFFD60A).rgba() ? QColor(Qt::black)
                                                              : QColor(Qt::white);
}

// The division rounds down and one is added, so there is room for at least one empty cell after
// the rows. One row short of a full line still fits on one line; a full line opens a second one
// that holds only empty cells.
int waiterCellLines(qsizetype rows)
{
    return int(rows / WaiterCellsPerLine) + 1;
}

// The panel narrows in one step: a view 700 wide gets 230, one 699 wide gets 150. Cells and cards
// start after this width, so their rects call it too.
int waiterPanelWidth(int viewWidth)
{
    return viewWidth >= 700 ? 230 : 150;
}

// `rect` has to be mirrored already; here only the inside is turned, by the painter's layout
// direction, which the caller must set. Pen, brush and font are restored at the end.
void paintWaiterPanel(QPainter &p,
                      const QRectF &rect,
                      const TablesWaiter &waiter,
                      const QString &currency,
                      bool highlighted)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(highlighted ? Highlight : PanelGrey);
    p.drawRoundedRect(rect, 10, 10);
    const bool rtl = p.layoutDirection() == Qt::RightToLeft;
    // The count in a narrow box at the start.
    const double boxWidth = 40;
    // Centred within the first 64 pixels at most, so in a tall block the count stays at the top.
    // From a height of 64 on the offset is (64 - 40) / 2 = 12; at 50 it is 5.
    QRectF box(rtl ? rect.right() - 8 - boxWidth : rect.left() + 8,
               rect.top() + (std::min(rect.height(), 64.0) - 40) / 2,
               boxWidth,
               40);
    p.setBrush(QColor(255, 255, 255, 0x26));
    p.drawRoundedRect(box, 8, 8);
    QFont bold = p.font();
    bold.setPixelSize(18);
    bold.setWeight(QFont::Bold);
    p.setFont(bold);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, QString::number(waiter.rows.size()));
    // Name above the total.
    const double textLeft = rtl ? rect.left() + 8 : box.right() + 10;
    const double textRight = rtl ? box.left() - 10 : rect.right() - 8;
    // Reaches 2 pixels above and below the 40 pixel box, with the name at its top and the total at
    // its bottom. The width is held at zero or more when the panel is too narrow for any text.
    const QRectF text(textLeft, box.top() - 2, std::max(0.0, textRight - textLeft), 44);
    QFont nameFont = bold;
    nameFont.setPixelSize(15);
    p.setFont(nameFont);
    const QFontMetricsF nm(nameFont);
    const Qt::Alignment side = Qt::AlignLeading | Qt::AlignTop;
    p.drawText(text, side, elideText(nm, waiter.name, text.width(), p.layoutDirection()));
    QFont sumFont = bold;
    sumFont.setPixelSize(13);
    sumFont.setWeight(QFont::Normal);
    p.setFont(sumFont);
    p.setPen(QColor(255, 255, 255, 0xCC));
    const QFontMetricsF sm(sumFont);
    // Trimming drops the space that would be left at the end when the currency is empty.
    const QString total
        = QString(formatMoney(waiter.total) + QLatin1Char(' ') + currency).trimmed();
    p.drawText(text,
               Qt::AlignLeading | Qt::AlignBottom,
               elideText(sm, total, text.width(), p.layoutDirection()));
    p.restore();
}

// ---- All tables

WaiterTablesView::WaiterTablesView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("waiterTablesView"));
    // Qt's layouts ask for heightForWidth only when this flag is set; it lets the view grow with
    // its blocks.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WaiterTablesView::setInput(const WaiterViewsInput &input)
{
    m_input = input;
    // The tops are added up once here, so painting and hit tests need not sum the blocks before.
    // The new input has to be in place first, because blockHeight reads it. The tops do not depend
    // on the width, so a resize leaves them valid.
    m_tops.clear();
    int top = Margin;
    for (int i = 0; i < m_input.waiters.size(); ++i) {
        m_tops.append(top);
        top += blockHeight(i) + BlockGap;
    }
    // A kept press holds indexes into the old groups. Dropping it means a release after new data
    // does nothing, instead of opening a table that has moved under the finger.
    m_pressed.reset();
    updateGeometry();
    update();
}

// Gaps lie only between lines: two lines take two cell heights and one gap.
int WaiterTablesView::blockHeight(int waiter) const
{
    const int lines = waiterCellLines(m_input.waiters.at(waiter).rows.size());
    return lines * WaiterCellHeight + (lines - 1) * WaiterCellGap;
}

int WaiterTablesView::blockTop(int waiter) const
{
    return m_tops.value(waiter, Margin);
}

// Counts the empty cells too. Indexes below the number of rows are tables, the rest are empty
// cells; hitAt and paintEvent split them the same way.
int WaiterTablesView::cellCount(int waiter) const
{
    return waiterCellLines(m_input.waiters.at(waiter).rows.size()) * WaiterCellsPerLine;
}

QRectF WaiterTablesView::panelRect(int waiter) const
{
    const QRectF r(Margin, blockTop(waiter), waiterPanelWidth(width()), blockHeight(waiter));
    return mirrored(this, r);
}

QRectF WaiterTablesView::cellRect(int waiter, int cell) const
{
    // The cells share the room right of the panel equally, after the gaps between them are taken
    // off. In a view too narrow for that the width stops at zero rather than going negative.
    const double left = Margin + waiterPanelWidth(width()) + 10;
    const double room = std::max(0.0, width() - Margin - left);
    const double w
        = std::max(0.0, (room - (WaiterCellsPerLine - 1) * WaiterCellGap) / WaiterCellsPerLine);
    const int line = cell / WaiterCellsPerLine;
    const int column = cell % WaiterCellsPerLine;
    const QRectF r(left + column * (w + WaiterCellGap),
                   blockTop(waiter) + line * (WaiterCellHeight + WaiterCellGap),
                   w,
                   WaiterCellHeight);
    return mirrored(this, r);
}

QString WaiterTablesView::labelOf(const boost::json::object &row) const
{
    return labelIn(m_input.tables, row);
}

int WaiterTablesView::heightForWidth(int) const
{
    if (m_input.waiters.isEmpty())
        return 2 * Margin;
    // The tops already include the earlier blocks and gaps, so the last block's bottom plus a
    // margin is the whole height.
    const int last = int(m_input.waiters.size()) - 1;
    return blockTop(last) + blockHeight(last) + Margin;
}

QSize WaiterTablesView::sizeHint() const
{
    return QSize(std::max(width(), 400), heightForWidth(width()));
}

WaiterHit WaiterTablesView::hitAt(const QPointF &point) const
{
    // The height test picks the block first, so only one block's cells are tried. A point in a gap
    // between cells ends the search, and one between blocks matches no block; both give a default
    // hit.
    for (int i = 0; i < m_input.waiters.size(); ++i) {
        if (point.y() < blockTop(i) || point.y() > blockTop(i) + blockHeight(i))
            continue;
        if (panelRect(i).contains(point))
            return {WaiterHit::panel, i, -1};
        const int n = int(m_input.waiters[i].rows.size());
        for (int c = 0; c < cellCount(i); ++c)
            if (cellRect(i, c).contains(point))
                return {c < n ? WaiterHit::cell : WaiterHit::emptyCell, i, c};
        return {};
    }
    return {};
}

void WaiterTablesView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setLayoutDirection(layoutDirection());
    const QRect exposed = event->rect();
    const QFont nameFont = sized(this, 15, QFont::Bold);
    const QFontMetricsF fm(nameFont);
    for (int i = 0; i < m_input.waiters.size(); ++i) {
        const int top = blockTop(i);
        if (top > exposed.bottom() || top + blockHeight(i) < exposed.top())
            continue; // only the blocks in view
        const TablesWaiter &w = m_input.waiters[i];
        const bool own = w.id == m_input.userId;
        paintWaiterPanel(p, panelRect(i), w, m_input.currency, own);
        const int n = int(w.rows.size());
        for (int c = 0; c < cellCount(i); ++c) {
            const QRectF r = cellRect(i, c);
            // A pressed panel has index -1, so it lights no cell.
            const bool pressed = m_pressed && m_pressed->waiter == i && m_pressed->index == c;
            if (c < n) {
                const QColor fill = busyColor(w.rows[c]);
                p.setPen(Qt::NoPen);
                p.setBrush(pressed ? fill.lighter(120) : fill);
                p.drawRoundedRect(r, 8, 8);
                // Chosen from the plain fill, not the lightened one, because onBusyColor knows the
                // yellow only by its exact value.
                p.setPen(onBusyColor(fill));
                p.setFont(nameFont);
                const QRectF text = r.adjusted(4, 0, -4, 0);
                p.drawText(text,
                           Qt::AlignCenter,
                           elideText(fm, labelOf(w.rows[c]), text.width(), layoutDirection()));
            } else {
                p.setPen(QPen(EmptyBorder, 1));
                // Only the user's own empty cells react to a press, just as tap acts on no others.
                p.setBrush(pressed && own ? EmptyCell.lighter(130) : EmptyCell);
                // Moved in by half a pixel so that the 1 pixel border falls on whole pixels and
                // stays within the cell.
                p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
                paintAddCircle(
                    p, r.center(), std::min(22.0, r.width() * 0.6), own ? TapIcon : DeadIcon);
            }
        }
    }
}

void WaiterTablesView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = hitAt(event->position());
    update();
}

void WaiterTablesView::mouseReleaseEvent(QMouseEvent *event)
{
    // Emptied before anything else, so the press is over whether or not it becomes a tap, and the
    // callback runs with no press left behind.
    const std::optional<WaiterHit> pressed = std::exchange(m_pressed, std::nullopt);
    update();
    if (!pressed)
        return;
    const WaiterHit now = hitAt(event->position());
    // Sliding off to another cell before letting go cancels the tap.
    if (now.kind != pressed->kind || now.waiter != pressed->waiter || now.index != pressed->index)
        return;
    tap(now);
}

// Only the waiter is checked against the list; `hit.index` has to come from hitAt on the current
// input. A table missing from the menu feed, shown as "?", does nothing when tapped.
void WaiterTablesView::tap(const WaiterHit &hit)
{
    if (hit.waiter < 0 || hit.waiter >= m_input.waiters.size())
        return;
    const TablesWaiter &w = m_input.waiters[hit.waiter];
    switch (hit.kind) {
    case WaiterHit::panel:
        if (onWaiter)
            onWaiter(w.id);
        return;
    case WaiterHit::cell: {
        const auto it = m_input.tables.constFind(textOf(w.rows[hit.index], "tableId"));
        if (it != m_input.tables.cend() && onTable)
            onTable(*it);
        return;
    }
    case WaiterHit::emptyCell:
        if (w.id == m_input.userId && onNewOrder)
            onNewOrder();
        return;
    default:
        return;
    }
}

void WaiterTablesView::changeEvent(QEvent *event)
{
    // A repaint is enough, since the rects are worked out from the layout direction each time they
    // are asked for.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        update();
    QWidget::changeEvent(event);
}

// ---- One waiter's orders

WaiterOrdersView::WaiterOrdersView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("waiterOrdersView"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WaiterOrdersView::setInput(const WaiterViewsInput &input)
{
    m_input = input;
    m_pressed.reset();
    updateGeometry();
    update();
}

// Falls back to the first waiter when the selected id is not in the list, for example after that
// waiter's group has gone. -1 means there are no waiters at all.
int WaiterOrdersView::selectedIndex() const
{
    for (int i = 0; i < m_input.waiters.size(); ++i)
        if (m_input.waiters[i].id == m_input.selectedId)
            return i;
    return m_input.waiters.isEmpty() ? -1 : 0;
}

double WaiterOrdersView::scale() const
{
    return textScaleOf(this);
}

double WaiterOrdersView::cardHeight() const
{
    return CardHeight * scale();
}

QRectF WaiterOrdersView::waiterRect(int waiter) const
{
    const QRectF r(
        Margin, Margin + waiter * (RowHeight + RowGap), waiterPanelWidth(width()), RowHeight);
    return mirrored(this, r);
}

// The fewest columns that keep a card within its maximum width. If the maximum were 200 and the
// gap 10, a room of 610 would give 620 / 210 = 2.95, so 3 columns of (610 - 20) / 3, about 197
// each. The maximum grows with the text scale, so larger text leads to fewer, wider cards.
int WaiterOrdersView::cardColumns() const
{
    const double left = Margin + waiterPanelWidth(width()) + 12;
    const double room = std::max(1.0, width() - Margin - left);
    const double maxWidth = CardMaxWidth * scale();
    return std::max(1, int(std::ceil((room + CardGap) / (maxWidth + CardGap))));
}

QRectF WaiterOrdersView::cardRect(int index) const
{
    const double left = Margin + waiterPanelWidth(width()) + 12;
    const double room = std::max(1.0, width() - Margin - left);
    const int columns = cardColumns();
    const double w = (room - (columns - 1) * CardGap) / columns;
    const int line = index / columns;
    const int column = index % columns;
    const QRectF r(
        left + column * (w + CardGap), Margin + line * (cardHeight() + CardGap), w, cardHeight());
    return mirrored(this, r);
}

// paintEvent leaves early on this, which is what lets it index the selected waiter afterwards
// without a check of its own.
bool WaiterOrdersView::showsEmptyText() const
{
    const int s = selectedIndex();
    return s < 0 || m_input.waiters[s].rows.isEmpty();
}

// Entries that are not objects are skipped. An item without a usable quantity keeps its line, with
// an empty text at the end.
QList<std::pair<QString, QString>> WaiterOrdersView::cardLines(const boost::json::object &row)
{
    QList<std::pair<QString, QString>> lines;
    const auto *items = row.if_contains("items");
    if (!items || !items->is_array())
        return lines;
    for (const auto &v : items->get_array()) {
        if (!v.is_object())
            continue;
        const auto &item = v.get_object();
        const std::optional<double> qty = json::finiteNumber(item.if_contains("quantity"));
        lines.append({textOf(item, "name"), qty ? formatQty(*qty) : QString()});
    }
    return lines;
}

int WaiterOrdersView::heightForWidth(int) const
{
    const int listHeight = Margin * 2 + int(m_input.waiters.size()) * (RowHeight + RowGap);
    int cardsHeight = 0;
    const int s = selectedIndex();
    if (s >= 0 && !m_input.waiters[s].rows.isEmpty()) {
        const int columns = cardColumns();
        // Rounds up so that a part-filled line counts: 5 cards in 2 columns give (5 + 1) / 2 = 3
        // lines.
        const int lines = int((m_input.waiters[s].rows.size() + columns - 1) / columns);
        cardsHeight = Margin * 2 + int(lines * (cardHeight() + CardGap));
    }
    // The list and the cards stand side by side, so the taller one sets the height.
    return std::max(listHeight, cardsHeight);
}

QSize WaiterOrdersView::sizeHint() const
{
    return QSize(std::max(width(), 400), heightForWidth(width()));
}

WaiterHit WaiterOrdersView::hitAt(const QPointF &point) const
{
    for (int i = 0; i < m_input.waiters.size(); ++i)
        if (waiterRect(i).contains(point))
            return {WaiterHit::panel, i, -1};
    // Only the selected waiter's cards are on screen, so a card hit always carries that waiter's
    // index.
    const int s = selectedIndex();
    if (s < 0)
        return {};
    for (int c = 0; c < m_input.waiters[s].rows.size(); ++c)
        if (cardRect(c).contains(point))
            return {WaiterHit::card, s, c};
    return {};
}

void WaiterOrdersView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setLayoutDirection(layoutDirection());
    const QRect exposed = event->rect();
    const int selected = selectedIndex();
    for (int i = 0; i < m_input.waiters.size(); ++i) {
        const QRectF r = waiterRect(i);
        if (r.top() > exposed.bottom() || r.bottom() < exposed.top())
            continue;
        paintWaiterPanel(p, r, m_input.waiters[i], m_input.currency, i == selected);
    }
    if (showsEmptyText()) {
        const double left = Margin + waiterPanelWidth(width()) + 12;
        const QRectF area
            = mirrored(this, QRectF(left, 0, width() - left, std::max(200, height())));
        p.setPen(Grey);
        p.setFont(sized(this, 16 * scale(), QFont::Normal));
        p.drawText(area.adjusted(12, 0, -12, 0),
                   Qt::AlignCenter | Qt::TextWordWrap,
                   floorL(this).employeeNoOpenTables);
        return;
    }
    const TablesWaiter &w = m_input.waiters[selected];
    const double s = scale();
    const QFont header = sized(this, 16 * s, QFont::Bold);
    const QFont line = sized(this, 13 * s, QFont::Normal);
    const QFont total = sized(this, 15 * s, QFont::Bold);
    const QFontMetricsF hm(header), lm(line), tm(total);
    for (int c = 0; c < w.rows.size(); ++c) {
        const QRectF r = cardRect(c);
        if (r.top() > exposed.bottom() || r.bottom() < exposed.top())
            continue;
        const boost::json::object &row = w.rows[c];
        const QColor color = busyColor(row);
        const QColor ink = onBusyColor(color);
        // The waiter need not be compared: a pressed card belongs to the selected waiter, setInput
        // clears the press, and a pressed list row has index -1.
        const bool pressed = m_pressed && m_pressed->index == c;
        QPainterPath card;
        card.addRoundedRect(r.adjusted(1, 1, -1, -1), 10, 10);
        p.setPen(QPen(color, 2));
        p.setBrush(pressed ? QColor::fromRgba(0xFF3A3A3C) : QColor::fromRgba(0xFF2C2C2E));
        p.drawPath(card);
        const double headerHeight = 34 * s;
        const QRectF head(r.left() + 1, r.top() + 1, r.width() - 2, headerHeight);
        p.save();
        // The header band is a plain rectangle; clipping it to the card gives it the card's
        // rounded upper corners.
        p.setClipPath(card);
        p.fillRect(head, color);
        p.restore();
        p.setPen(ink);
        p.setFont(header);
        const QRectF headText = head.adjusted(10, 0, -10, 0);
        QString time;
        if (const std::optional<QDateTime> at = tableOpenedAt(&row))
            time = at->toLocalTime().toString(QStringLiteral("HH:mm"));
        // The time keeps its full width plus 8 pixels of space, and the table name is shortened to
        // what remains. Without a time the name has the whole header.
        const double timeWidth = time.isEmpty() ? 0 : hm.horizontalAdvance(time) + 8;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        p.drawText(withoutTrailing(headText, timeWidth, rtl),
                   Qt::AlignLeading | Qt::AlignVCenter,
                   elideText(hm,
                             labelIn(m_input.tables, row),
                             std::max(0.0, headText.width() - timeWidth),
                             layoutDirection()));
        if (!time.isEmpty())
            p.drawText(headText, Qt::AlignTrailing | Qt::AlignVCenter, time);
        // The lines, cut off where the card ends.
        const double totalHeight = 28 * s;
        // Keeps the strip for the total free. A line that would reach into it is left out together
        // with all after it, so no line is drawn cut in half.
        const double linesBottom = r.bottom() - totalHeight - 4;
        double y = head.bottom() + 6;
        p.setFont(line);
        p.setPen(Qt::white);
        for (const auto &[name, qty] : cardLines(row)) {
            if (y + lm.height() > linesBottom)
                break;
            const QRectF lr(r.left() + 10, y, r.width() - 20, lm.height());
            // The quantity is drawn whole and a long name gives way to it.
            const double qtyWidth = lm.horizontalAdvance(qty) + 8;
            p.drawText(
                withoutTrailing(lr, qtyWidth, rtl),
                Qt::AlignLeading | Qt::AlignVCenter,
                elideText(lm, name, std::max(0.0, lr.width() - qtyWidth), layoutDirection()));
            p.drawText(lr, Qt::AlignTrailing | Qt::AlignVCenter, qty);
            y += lm.height() + 2;
        }
        p.setFont(total);
        p.drawText(QRectF(r.left() + 10, r.bottom() - totalHeight - 2, r.width() - 20, totalHeight),
                   Qt::AlignTrailing | Qt::AlignVCenter,
                   tableAmountText(&row, m_input.currency));
    }
}

void WaiterOrdersView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = hitAt(event->position());
    update();
}

void WaiterOrdersView::mouseReleaseEvent(QMouseEvent *event)
{
    const std::optional<WaiterHit> pressed = std::exchange(m_pressed, std::nullopt);
    update();
    if (!pressed)
        return;
    const WaiterHit now = hitAt(event->position());
    if (now.kind != pressed->kind || now.waiter != pressed->waiter || now.index != pressed->index)
        return;
    tap(now);
}

// A tap on a list row only reports the waiter's id; the selection here changes when setInput
// brings a new `selectedId`. As in the tables view, `hit.index` must come from hitAt on the
// current input.
void WaiterOrdersView::tap(const WaiterHit &hit)
{
    if (hit.waiter < 0 || hit.waiter >= m_input.waiters.size())
        return;
    const TablesWaiter &w = m_input.waiters[hit.waiter];
    if (hit.kind == WaiterHit::panel) {
        if (onWaiter)
            onWaiter(w.id);
    } else if (hit.kind == WaiterHit::card) {
        const auto it = m_input.tables.constFind(textOf(w.rows[hit.index], "tableId"));
        if (it != m_input.tables.cend() && onTable)
            onTable(*it);
    }
}

void WaiterOrdersView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace tovu
