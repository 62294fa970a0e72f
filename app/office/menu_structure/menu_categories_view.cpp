/*
 * Draws a tree of category groups in one widget and turns mouse input on it into signals. refill
 * copies the state's shown groups into m_blocks, retext builds the strings that depend on the
 * language, and relayout stacks the blocks from top to bottom. Painting and hit testing both ask
 * the same rect functions, so a part reacts where it is drawn. A left press stores the part under
 * the pointer and may start a drag; the release ends the drag or confirms the tap. The view does
 * not reorder its own blocks: it emits reorder, move or addSub, and shows a new order after the
 * next refill.
 */
#include "menu_categories_view.h"

#include "i18n/menu_categories_l10n.h"
#include "kit_icons.h"
#include "locale_scope.h"
#include "menu_categories_screen.h"
#include "text_direction.h"
#include "theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tovu {

namespace {

// Each block is one group row, its child rows and one button row. These heights are used for
// layout, painting and hit testing alike.
constexpr int GroupHeight = 60;
constexpr int ChildHeight = 44;
constexpr int AddSubHeight = 40;
// A press that moves this far on the handle is a drag.
constexpr int DragSlop = 4;

// Six dots in two columns: the drag handle.
void paintHandle(QPainter &p, const QRectF &box, const QColor &c)
{
    // The columns lie 3 pixels left and right of the centre, the rows 6 above, on and 6 below it.
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const QPointF centre = box.center();
    for (int col = 0; col < 2; ++col)
        for (int row = 0; row < 3; ++row)
            p.drawEllipse(QPointF(centre.x() - 3 + col * 6, centre.y() - 6 + row * 6), 1.6, 1.6);
}

// A chevron pointing up (or down).
void paintArrow(QPainter &p, const QRectF &box, bool up, const QColor &c)
{
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF m = box.center();
    // Y grows downwards, so for an up arrow d = -3 puts the two ends 3 below the centre and the
    // tip 3 above it.
    const double d = up ? -3 : 3;
    p.drawPolyline(QPolygonF(
        {QPointF(m.x() - 6, m.y() - d), QPointF(m.x(), m.y() + d), QPointF(m.x() + 6, m.y() - d)}));
}

} // namespace

CategoryTreeView::CategoryTreeView(MenuCategoriesState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("categoryTree"));
    // Without tracking, move events arrive only while a button is held, which is all that a drag
    // needs.
    setMouseTracking(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    refill();
}

// A drag in progress is dropped here, because m_drag.block is an index into the list being
// replaced. With no state the tree ends up empty.
void CategoryTreeView::refill()
{
    m_blocks.clear();
    m_drag = {};
    if (m_state) {
        QList<CategoryBlock> shown = m_state->shownBlocks();
        m_blocks.reserve(shown.size());
        // The loop is over this method's own list, and non-const iteration detaches it from shared
        // data, so moving rows and children out leaves the state's copy alone.
        for (CategoryBlock &block : shown) {
            Block b;
            b.row = std::move(block.row);
            // From here on the row is read through b.row, since block.row has just been moved
            // from.
            b.id = categoryRowId(b.row);
            b.name = categoryRowName(b.row);
            const auto color = b.row.find("color");
            b.stripe = categoryStripeColor(color == b.row.end() ? nullptr : &color->value());
            b.badge = categoryAbsentHere(b.row, m_state->menuScoped());
            b.children = std::move(block.children);
            for (const boost::json::object &child : b.children)
                b.childNames << categoryRowName(child);
            m_blocks << std::move(b);
        }
    }
    retext();
    relayout();
}

// Rebuilds the count strings from the rows already held, without asking the state again. Group and
// child names are data, not translations, so they stay as refill set them.
void CategoryTreeView::retext()
{
    m_language = LocaleScope::codeOf(this);
    const MenuCategoriesL &t = menuCategoriesL(this);
    for (Block &b : m_blocks) {
        // A group with 12 products, 8 minutes and 2 children gets three parts. With no numeric
        // cook time and no children the subline is the product count alone.
        QStringList parts{categoryCountText(
            categoryRowCount(b.row, "productCount"), t.itemsOne, t.itemsFew, t.itemsMany)};
        const auto cook = b.row.find("cookTimeMinutes");
        // An absent or null cook time adds no part. The number is read as a double whatever its
        // JSON kind, and prints as "8" or "7.5".
        if (cook != b.row.end() && cook->value().is_number())
            parts << QString(t.cookingMinutes)
                         .replace(QStringLiteral("{n}"),
                                  QString::number(cook->value().to_number<double>()));
        if (!b.children.isEmpty())
            parts << categoryCountText(
                b.children.size(), t.subgroupsOne, t.subgroupsFew, t.subgroupsMany);
        b.subline = parts.join(QStringLiteral(" · "));
        // This method runs again on the same blocks when the language changes; without the clear
        // the counts would be appended a second time.
        b.childCounts.clear();
        for (const boost::json::object &child : b.children)
            b.childCounts << categoryCountText(
                categoryRowCount(child, "productCount"), t.itemsOne, t.itemsFew, t.itemsMany);
    }
    update();
}

// Stacks the blocks without gaps, so their tops ascend in list order. The binary search in blockAt
// and the early break in paintEvent depend on that.
void CategoryTreeView::relayout()
{
    int y = 0;
    for (Block &b : m_blocks) {
        b.top = y;
        // A group with three children is 60 + 3 * 44 + 40 = 232 pixels high, so the next block
        // starts 232 below it.
        b.height = GroupHeight + int(b.children.size()) * ChildHeight + AddSubHeight;
        y += b.height;
    }
    m_height = y;
    setFixedHeight(std::max(1, m_height));
    updateGeometry();
    update();
}

// An index outside the list counts as zero children, so childRect, upEnabled and downEnabled need
// no block check of their own.
int CategoryTreeView::childCount(int block) const
{
    return block >= 0 && block < m_blocks.size() ? int(m_blocks.at(block).children.size()) : 0;
}

// value() returns a default Block for a bad index, so the result is then an empty string. The
// getters below rely on the same rule: no badge, an invalid colour or an empty text.
QString CategoryTreeView::groupName(int block) const
{
    return m_blocks.value(block).name;
}

QString CategoryTreeView::groupSubline(int block) const
{
    return m_blocks.value(block).subline;
}

bool CategoryTreeView::groupBadge(int block) const
{
    return m_blocks.value(block).badge;
}

QColor CategoryTreeView::groupStripe(int block) const
{
    return m_blocks.value(block).stripe;
}

QString CategoryTreeView::childName(int block, int child) const
{
    return m_blocks.value(block).childNames.value(child);
}

QString CategoryTreeView::childCount(int block, int child) const
{
    return m_blocks.value(block).childCounts.value(child);
}

// With three children, child 0 can only go down, child 1 both ways and child 2 only up. A single
// child can go neither way, and a busy state disables both directions.
bool CategoryTreeView::upEnabled(int block, int child) const
{
    return m_state && !m_state->busy() && child > 0 && child < childCount(block);
}

bool CategoryTreeView::downEnabled(int block, int child) const
{
    return m_state && !m_state->busy() && child >= 0 && child < childCount(block) - 1;
}

// Rects are written for left-to-right and flipped here. QRect::right() is the last pixel inside,
// hence the - 1: in a width of 480, a handle at 4 to 39 moves to 440 to 475, again 4 pixels from
// its edge.
QRect CategoryTreeView::mirrored(QRect r) const
{
    if (layoutDirection() == Qt::RightToLeft)
        r.moveLeft(width() - r.right() - 1);
    return r;
}

// A bad index gives a null rect, which handleRect passes on. The row spans the full width, so it
// needs no mirroring.
QRect CategoryTreeView::groupRect(int block) const
{
    if (block < 0 || block >= m_blocks.size())
        return {};
    return QRect(0, m_blocks.at(block).top, width(), GroupHeight);
}

QRect CategoryTreeView::handleRect(int block) const
{
    const QRect g = groupRect(block);
    return g.isNull() ? QRect() : mirrored(QRect(4, g.top() + 10, 36, GroupHeight - 20));
}

QRect CategoryTreeView::childRect(int block, int child) const
{
    // childCount is 0 for a bad block, so this test also guards the at() below.
    if (child < 0 || child >= childCount(block))
        return {};
    return QRect(
        0, m_blocks.at(block).top + GroupHeight + child * ChildHeight, width(), ChildHeight);
}

// The up arrow takes pixels 12 to 47 and the down arrow 50 to 85, so the two tap areas do not
// overlap.
QRect CategoryTreeView::upRect(int block, int child) const
{
    const QRect c = childRect(block, child);
    return c.isNull() ? QRect() : mirrored(QRect(12, c.top() + 4, 36, ChildHeight - 8));
}

QRect CategoryTreeView::downRect(int block, int child) const
{
    const QRect c = childRect(block, child);
    return c.isNull() ? QRect() : mirrored(QRect(50, c.top() + 4, 36, ChildHeight - 8));
}

// The width follows the translated label, so the tap area changes with the language. The font must
// match the one paintEvent uses for the label, or the text and its rect drift apart.
QRect CategoryTreeView::addSubRect(int block) const
{
    if (block < 0 || block >= m_blocks.size())
        return {};
    const Block &b = m_blocks.at(block);
    const QFontMetrics fm(kitFont(this, 13, QFont::DemiBold));
    const int w = fm.horizontalAdvance(menuCategoriesL(this).subgroup) + 40;
    return mirrored(QRect(52, b.top + b.height - AddSubHeight + 4, w, AddSubHeight - 10));
}

int CategoryTreeView::blockAt(int y) const
{
    // Finds the first block that starts below y; the one before it is the candidate. With tops 0
    // and 232, y = 100 gives block 0 and y = 232 gives block 1. A y above the first block or past
    // the last gives -1.
    const auto it = std::upper_bound(
        m_blocks.begin(), m_blocks.end(), y, [](int v, const Block &b) { return v < b.top; });
    if (it == m_blocks.begin())
        return -1;
    const int index = int(std::distance(m_blocks.begin(), it)) - 1;
    const Block &b = m_blocks.at(index);
    return y < b.top + b.height ? index : -1;
}

// Inner parts are tested before the row that contains them: the handle before the group, the
// arrows before the child. Empty space beside the button gives Part::None with the block still
// set.
CategoryTreeView::Hit CategoryTreeView::hitAt(QPoint at) const
{
    const int block = blockAt(at.y());
    if (block < 0)
        return {};
    if (groupRect(block).contains(at))
        return {handleRect(block).contains(at) ? Part::Handle : Part::Group, block, -1};
    for (int c = 0; c < childCount(block); ++c) {
        if (!childRect(block, c).contains(at))
            continue;
        if (upRect(block, c).contains(at))
            return {Part::Up, block, c};
        if (downRect(block, c).contains(at))
            return {Part::Down, block, c};
        return {Part::Child, block, c};
    }
    if (addSubRect(block).contains(at))
        return {Part::AddSub, block, -1};
    return {Part::None, block, -1};
}

// The final place of the dragged block: the number of other blocks whose middle lies above the
// dragged block's middle.
int CategoryTreeView::targetFor(int y) const
{
    // Needs a drag in progress, as m_drag.block is used as an index unchecked.
    const Block &dragged = m_blocks.at(m_drag.block);
    // Take three childless blocks of 100 at 0, 100 and 200. Dragging the first down by 120 puts
    // its middle at 50 + 120 = 170, which is past 150 but not past 250, so the target is 1.
    const int middle = dragged.top + dragged.height / 2 + (y - m_drag.startY);
    int target = 0;
    for (int i = 0; i < m_blocks.size(); ++i)
        if (i != m_drag.block && m_blocks.at(i).top + m_blocks.at(i).height / 2 < middle)
            ++target;
    return target;
}

void CategoryTreeView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    m_pressed = hitAt(at);
    // Dragging starts at once on the handle.
    if (m_pressed.part == Part::Handle && m_state && !m_state->busy()) {
        m_drag.block = m_pressed.block;
        m_drag.startY = at.y();
        m_drag.y = at.y();
        // The target starts as the block's own place, so no landing line is painted before the
        // first move.
        m_drag.target = m_pressed.block;
        update();
    }
}

void CategoryTreeView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_drag.block < 0)
        return;
    m_drag.y = event->position().toPoint().y();
    m_drag.target = targetFor(m_drag.y);
    update();
}

void CategoryTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    if (m_drag.block >= 0) {
        const int from = m_drag.block;
        // The target is worked out afresh from the release point. A move of 4 pixels still counts
        // as no drag, one of 5 does not.
        const int to = std::abs(at.y() - m_drag.startY) > DragSlop ? targetFor(at.y()) : from;
        // Cleared before the signal, so a slot that refills or repaints the tree finds no drag
        // under way.
        m_drag = {};
        update();
        // A block dropped where it started reports nothing.
        if (to != from)
            emit reorder(from, to);
        // A press that started a drag stops here even if it did not move, so it does not go on to
        // emit tapped.
        return;
    }
    const Hit hit = hitAt(at);
    const Hit pressed = m_pressed;
    m_pressed = {};
    // A tap counts only when press and release hit the same part, block and child. The last test
    // drops a press and release that both fell outside the blocks.
    if (!m_state || m_state->busy() || hit.part != pressed.part || hit.block != pressed.block
        || hit.child != pressed.child || hit.block < 0)
        return;
    const Block &b = m_blocks.at(hit.block);
    switch (hit.part) {
    case Part::Group:
    case Part::Handle:
        emit tapped(b.row);
        break;
    case Part::Child:
        emit tapped(b.children.at(hit.child));
        break;
    case Part::Up:
        // The arrows of the first and last child keep their rects while painted as disabled, so
        // the tap has to be checked again.
        if (upEnabled(hit.block, hit.child))
            emit move(b.id, hit.child, -1);
        break;
    case Part::Down:
        if (downEnabled(hit.block, hit.child))
            emit move(b.id, hit.child, +1);
        break;
    case Part::AddSub:
        emit addSub(b.id);
        break;
    case Part::None:
        break;
    }
}

void CategoryTreeView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Row heights do not depend on the text, so new strings need no relayout. The rects are worked
    // out on demand, so a change of direction needs only a repaint.
    if (event->type() == QEvent::LanguageChange)
        retext();
    if (event->type() == QEvent::LayoutDirectionChange)
        update();
}

void CategoryTreeView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (LocaleScope::codeOf(this) != m_language)
        retext();
}

QSize CategoryTreeView::sizeHint() const
{
    return {480, std::max(1, m_height)};
}

QSize CategoryTreeView::minimumSizeHint() const
{
    return {240, std::max(1, m_height)};
}

void CategoryTreeView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const Qt::Alignment start = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    const Qt::Alignment end = (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
    const bool busy = m_state && m_state->busy();
    const QColor text = rgba(palette::OfficeText);
    const QColor muted = rgba(palette::OfficeSecondary);
    const QColor disabled = withOpacity(muted, 0.35);
    const QColor accent = rgba(palette::AccentBlue);
    const QFont nameFont = kitFont(this, 15, QFont::DemiBold);
    const QFont subFont = kitFont(this, 12);
    const QFont childFont = kitFont(this, 14);
    const QFont badgeFont = kitFont(this, 11, QFont::DemiBold);
    const MenuCategoriesL &t = menuCategoriesL(this);

    const QRect clip = event->rect();
    // blockAt gives -1 when the clip starts outside the blocks; painting then begins at block 0.
    int first = std::max(0, blockAt(clip.top()));
    for (int i = first; i < m_blocks.size(); ++i) {
        const Block &b = m_blocks.at(i);
        if (b.top > clip.bottom())
            break;
        const bool dragged = m_drag.block == i;
        // The group's row.
        const QRect g = groupRect(i);
        if (i > 0) {
            p.setPen(QPen(rgba(palette::OfficeBorder), 1));
            p.drawLine(QPointF(0, g.top() + 0.5), QPointF(width(), g.top() + 0.5));
        }
        if (dragged)
            p.fillRect(QRect(0, b.top + 1, width(), b.height - 1), withOpacity(accent, 0.12));
        paintHandle(p, handleRect(i), dragged ? accent : muted);
        QPainterPath stripe;
        stripe.addRoundedRect(QRectF(mirrored(QRect(44, g.top() + 14, 4, 32))), 2, 2);
        p.fillPath(stripe, b.stripe);

        const int nameX = 58;
        int nameWidth = width() - nameX - 16;
        int badgeWidth = 0;
        QFontMetrics badgeMetrics(badgeFont);
        if (b.badge)
            badgeWidth = badgeMetrics.horizontalAdvance(t.notAtThisLocation) + 16;
        p.setFont(nameFont);
        const QFontMetrics nm(nameFont);
        // At a width of 480 the name has 480 - 58 - 16 = 406 pixels. A badge 80 wide takes 88 of
        // them with its gap, leaving 318.
        const int nameRoom = std::max(20, nameWidth - (badgeWidth ? badgeWidth + 8 : 0));
        const QString name
            = elideText(QFontMetricsF(nameFont), b.name, nameRoom, layoutDirection());
        const int shownName = std::min(nameRoom, nm.horizontalAdvance(name));
        p.setPen(text);
        p.drawText(mirrored(QRect(nameX, g.top() + 8, nameRoom, 24)), start, name);
        if (b.badge) {
            // The pill follows the end of the name as shown, after eliding, not the end of the
            // room kept for it.
            const QRect pill = mirrored(QRect(nameX + shownName + 8, g.top() + 11, badgeWidth, 18));
            QPainterPath path;
            path.addRoundedRect(QRectF(pill), 9, 9);
            p.fillPath(path, withOpacity(rgba(palette::Yellow), 0.2));
            p.setFont(badgeFont);
            p.setPen(rgba(palette::Yellow));
            p.drawText(pill, Qt::AlignCenter, t.notAtThisLocation);
        }
        p.setFont(subFont);
        p.setPen(muted);
        p.drawText(mirrored(QRect(nameX, g.top() + 32, nameWidth, 20)),
                   start,
                   elideText(QFontMetricsF(subFont), b.subline, nameWidth, layoutDirection()));

        // The subgroups.
        for (int c = 0; c < b.children.size(); ++c) {
            const QRect r = childRect(i, c);
            if (r.bottom() < clip.top() || r.top() > clip.bottom())
                continue;
            paintArrow(p, upRect(i, c), true, upEnabled(i, c) ? text : disabled);
            paintArrow(p, downRect(i, c), false, downEnabled(i, c) ? text : disabled);
            // The sub-item marker: a corner.
            p.setPen(QPen(muted, 1.5, Qt::SolidLine, Qt::RoundCap));
            const QRect marker = mirrored(QRect(96, r.top() + 12, 10, 10));
            const double mx = rtl ? marker.right() : marker.left();
            p.drawLine(QPointF(mx, marker.top()), QPointF(mx, marker.bottom()));
            p.drawLine(QPointF(mx, marker.bottom()),
                       QPointF(rtl ? marker.left() : marker.right(), marker.bottom()));
            p.setFont(subFont);
            const QString count = b.childCounts.value(c);
            const int countWidth = QFontMetrics(subFont).horizontalAdvance(count) + 4;
            p.setPen(muted);
            p.drawText(mirrored(QRect(width() - 16 - countWidth, r.top(), countWidth, r.height())),
                       end,
                       count);
            p.setFont(childFont);
            p.setPen(text);
            const int childX = 114;
            // With a count 50 wide at a width of 480, the name gets 480 - 114 - 24 - 50 = 292
            // pixels and ends at 406. The count starts at 414, which leaves a gap of 8.
            const int room = std::max(20, width() - childX - 24 - countWidth);
            p.drawText(
                mirrored(QRect(childX, r.top(), room, r.height())),
                start,
                elideText(
                    QFontMetricsF(childFont), b.childNames.value(c), room, layoutDirection()));
        }

        // The "Subgroup" button.
        const QRect add = addSubRect(i);
        if (add.bottom() >= clip.top()) {
            const QColor c = busy ? disabled : accent;
            p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
            const QRect plusBox
                = rtl ? QRect(add.right() - 18, add.top() + add.height() / 2 - 6, 12, 12)
                      : QRect(add.left() + 6, add.top() + add.height() / 2 - 6, 12, 12);
            p.drawLine(QPointF(plusBox.center().x() + 0.5, plusBox.top()),
                       QPointF(plusBox.center().x() + 0.5, plusBox.bottom()));
            p.drawLine(QPointF(plusBox.left(), plusBox.center().y() + 0.5),
                       QPointF(plusBox.right(), plusBox.center().y() + 0.5));
            p.setFont(kitFont(this, 13, QFont::DemiBold));
            p.setPen(c);
            p.drawText(
                rtl ? add.adjusted(0, 0, -26, 0) : add.adjusted(26, 0, 0, 0), start, t.subgroup);
        }
    }

    // Where a dragged group would land.
    if (m_drag.block >= 0 && m_drag.target != m_drag.block) {
        // The blocks stay where they are during a drag, so the line goes under the last other
        // block that would precede the dragged one. For blocks of 100 with block 0 dragged to
        // target 1, y becomes 200, the bottom of block 1.
        int y = 0;
        int seen = 0;
        for (int i = 0; i < m_blocks.size(); ++i) {
            if (i == m_drag.block)
                continue;
            if (seen == m_drag.target)
                break;
            y = m_blocks.at(i).top + m_blocks.at(i).height;
            ++seen;
        }
        if (m_drag.target == 0)
            y = 0;
        p.fillRect(QRect(0, std::max(0, y - 1), width(), 3), accent);
    }
}

} // namespace tovu
