/*
 * Lays out groups of tiles as cards in columns or, when plan picks that mode, as coloured squares
 * two across that open a page for their group. TileColumnGrid builds both the cards and the
 * squares once, in its constructor; relayout then asks plan for the mode and columns, places one
 * set and hides the other. It runs again on resize and from the kit scope callback. Cards are
 * positioned by hand on a canvas inside the scroll area, with heights from
 * GroupColumnCard::heightFor. The light or dark look is fixed at construction.
 */
#include "column_grid.h"

#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace tovu {

namespace {

// colorsFor fills this by position, so the order of the members must match both of its lists.
struct LookColors
{
    QColor card, border, icon, label;
};

LookColors colorsFor(bool light)
{
    if (light)
        return {rgba(palette::OfficeSurface),
                rgba(palette::OfficeBorder),
                rgba(palette::OfficeSecondary),
                rgba(palette::OfficeText)};
    return {rgba(palette::TillSurface),
            rgba(palette::TillBorder),
            rgba(palette::TillLabel),
            rgba(palette::White)};
}

// An icon beside a text, drawn as one centred line.
class IconText final : public QWidget
{
public:
    // Takes `text` over as its child, so callers may create it without a parent. When `centred`,
    // equal stretches at both ends hold icon and text together in the middle; otherwise the text
    // takes all the width left beside the icon.
    IconText(KitIcon icon,
             double iconSize,
             double gap,
             KitText *text,
             QColor iconColor,
             bool centred,
             QWidget *parent)
        : QWidget(parent)
        , m_icon(std::move(icon))
        , m_iconSize(iconSize)
        , m_color(std::move(iconColor))
    {
        // Presses pass through to the widget underneath, so a tap on the icon or label reaches the
        // PressInk cell that holds this line.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(int(gap));
        if (centred)
            row->addStretch(1);
        m_iconBox = new QWidget(this);
        m_iconBox->setFixedSize(int(iconSize), int(iconSize));
        // The box is a plain QWidget that draws nothing itself; eventFilter paints the icon when
        // the box gets its paint event.
        m_iconBox->installEventFilter(this);
        row->addWidget(m_iconBox, 0, Qt::AlignVCenter);
        text->setParent(this);
        row->addWidget(text, centred ? 0 : 1, Qt::AlignVCenter);
        if (centred)
            row->addStretch(1);
        // A long label is cut with an ellipsis rather than pushing the icon out.
        text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_iconBox && event->type() == QEvent::Paint) {
            QPainter p(m_iconBox);
            m_icon.paint(p, QRectF(m_iconBox->rect()), m_iconSize, m_color, isRightToLeft());
            // Returning true ends the event here, so the box's own paint handler does not run
            // after the icon is drawn.
            return true;
        }
        return false;
    }

private:
    KitIcon m_icon;
    double m_iconSize;
    QColor m_color;
    QWidget *m_iconBox = nullptr;
};

PressInk *tileCell(const GroupTile &tile, bool light, QWidget *parent)
{
    const LookColors c = colorsFor(light);
    auto *cell = new PressInk(parent);
    cell->setObjectName(QStringLiteral("tovuTileCell"));
    cell->setAccessibleName(tile.label);
    cell->setFixedHeight(56);
    // With the width hint ignored, two cells of equal stretch in one row get equal halves however
    // long their labels are.
    cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *label = new KitText(tile.label, 14, c.label);
    label->setMaxLines(1);
    auto *content = new QWidget;
    auto *l = new QHBoxLayout(content);
    l->setContentsMargins(8, 0, 8, 0);
    l->addWidget(new IconText(tile.icon, 16, 8, label, c.icon, true, content));
    cell->setContent(content);
    cell->setOnTap(tile.onTap);
    return cell;
}

} // namespace

// --- card ---------------------------------------------------------------------------------------

GroupColumnCard::GroupColumnCard(TileGroup group, bool light, QWidget *parent)
    : QWidget(parent)
    , m_group(std::move(group))
    , m_light(light)
{
    setObjectName(QStringLiteral("tovuGroupCard"));
    const LookColors c = colorsFor(light);
    auto *column = new QVBoxLayout(this);
    // The 1 px margin leaves the frame drawn by paintEvent uncovered by the header and rows.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto *header = new KitBox(m_group.color, 0, this);
    header->setObjectName(QStringLiteral("tovuGroupHeader"));
    auto *headerColumn = new QVBoxLayout(header);
    const bool hasSubtitle = m_group.subtitle.has_value();
    headerColumn->setContentsMargins(12, hasSubtitle ? 10 : 14, 12, hasSubtitle ? 10 : 14);
    headerColumn->setSpacing(6);
    auto *title = new KitText(m_group.title, 13, rgba(palette::White));
    title->setObjectName(QStringLiteral("tovuGroupTitle"));
    title->setWeight(QFont::Bold);
    title->setLetterSpacing(0.6);
    title->setUpperCase(true);
    headerColumn->addWidget(
        new IconText(m_group.icon, 16, 8, title, rgba(palette::White), true, header));
    if (hasSubtitle) {
        auto *subtitle = new KitText(*m_group.subtitle, 12.5, rgba(palette::White), header);
        subtitle->setObjectName(QStringLiteral("tovuGroupSubtitle"));
        subtitle->setWeight(QFont::Medium);
        subtitle->setLineHeight(1.3);
        subtitle->setWrap(true);
        subtitle->setAlignment((m_group.centerSubtitle ? Qt::AlignHCenter : Qt::AlignLeading)
                               | Qt::AlignTop);
        headerColumn->addWidget(subtitle);
    }
    column->addWidget(header);

    // A wide group shows its tiles in pairs: 5 tiles make 3 rows, the last with one tile and an
    // empty cell. This depends on the group's flag alone, so a wide group that plan puts in a
    // single column still has two tiles per row.
    const int perRow = m_group.wide ? 2 : 1;
    for (int i = 0; i < m_group.tiles.size(); i += perRow) {
        // The divider comes before each row, so the first one separates the header from the tiles.
        column->addWidget(kitDivider(c.border, this));
        ++m_rows;
        if (perRow == 1) {
            column->addWidget(tileCell(m_group.tiles.at(i), light, this));
            continue;
        }
        auto *row = new QWidget(this);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(0);
        rowLayout->addWidget(tileCell(m_group.tiles.at(i), light, row), 1);
        rowLayout->addWidget(kitVerticalDivider(c.border, row));
        if (i + 1 < m_group.tiles.size()) {
            rowLayout->addWidget(tileCell(m_group.tiles.at(i + 1), light, row), 1);
        } else {
            // Fills the second half after an odd last tile. It has the same height, size policy
            // and stretch as a real cell; without it the last tile would spread over the whole
            // row.
            auto *empty = new QWidget(row);
            empty->setObjectName(QStringLiteral("tovuEmptyTileCell"));
            empty->setFixedHeight(56);
            empty->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            rowLayout->addWidget(empty, 1);
        }
        column->addWidget(row);
    }
}

// The height the card needs at a given width, asked by relayout before the card has its geometry.
// The subtitle wraps, so a narrower card can be taller; the plain size hint serves only when
// nothing in the layout depends on width.
int GroupColumnCard::heightFor(int width) const
{
    QLayout *l = layout();
    if (l->hasHeightForWidth())
        return l->totalHeightForWidth(width);
    return l->totalSizeHint().height();
}

void GroupColumnCard::paintEvent(QPaintEvent *)
{
    const LookColors c = colorsFor(m_light);
    QPainter p(this);
    // Fills everything with the border colour, then all but the outer pixel with the card colour,
    // which leaves a 1 px frame: a 200 x 100 card gets a 198 x 98 inner area.
    p.fillRect(rect(), c.border);
    p.fillRect(rect().adjusted(1, 1, -1, -1), c.card);
}

// --- group page ---------------------------------------------------------------------------------

namespace {

class GroupBar final : public QWidget
{
public:
    GroupBar(const TileGroup &group, bool light, QWidget *parent)
        : QWidget(parent)
        , m_color(group.color)
    {
        setFixedHeight(56);
        auto *row = new QHBoxLayout(this);
        setLogicalMargins(this, 16, 0, 12, 0);
        row->setSpacing(8);
        auto *title = new KitText(group.title, 17, rgba(palette::White), this);
        title->setObjectName(QStringLiteral("tovuGroupPageTitle"));
        row->addWidget(title, 1);
        QWidget *lock = officeLockAction(this, light);
        // White stands out on the group's colour. The cast gives null for any other kind of
        // widget, which then keeps the colour it came with.
        if (auto *button = qobject_cast<KitIconButton *>(lock))
            button->setColor(rgba(palette::White));
        row->addWidget(lock, 0);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_color); }

private:
    QColor m_color;
};

} // namespace

GroupDetailScreen::GroupDetailScreen(TileGroup group, bool light, QWidget *parent)
    : QWidget(parent)
    , m_group(std::move(group))
    , m_light(light)
{
    setObjectName(QStringLiteral("tovuGroupPage"));
    if (light)
        applyOfficeLook(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new GroupBar(m_group, light, this));
    if (m_group.subtitle) {
        auto *band = new KitBox(withOpacity(m_group.color, 0.12), 0, this);
        band->setObjectName(QStringLiteral("tovuGroupPageSubtitle"));
        auto *l = new QVBoxLayout(band);
        l->setContentsMargins(16, 10, 16, 10);
        auto *text = new KitText(
            *m_group.subtitle, 13, light ? rgba(palette::OfficeText) : rgba(palette::White), band);
        text->setWeight(QFont::DemiBold);
        text->setWrap(true);
        l->addWidget(text);
        column->addWidget(band);
        m_subtitle = band;
    }
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list is stretched to at least the viewport's height. The stretch added after the last
    // tile takes up the spare space, so a short list stays at the top.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const QColor divider = light ? rgba(palette::OfficeBorder) : rgba(palette::TillBorder);
    const QColor iconColor = light ? rgba(palette::OfficeSecondary) : rgba(palette::TillLabel);
    const QColor labelColor = light ? rgba(palette::OfficeText) : rgba(palette::White);
    for (int i = 0; i < m_group.tiles.size(); ++i) {
        if (i > 0)
            rows->addWidget(kitDivider(divider, list));
        const GroupTile &tile = m_group.tiles.at(i);
        auto *cell = new PressInk(list);
        cell->setObjectName(QStringLiteral("tovuGroupPageTile"));
        cell->setAccessibleName(tile.label);
        cell->setFixedHeight(56);
        auto *content = new QWidget;
        auto *l = new QHBoxLayout(content);
        l->setContentsMargins(16, 0, 16, 0);
        auto *label = new KitText(tile.label, 15, labelColor);
        label->setMaxLines(1);
        l->addWidget(new IconText(tile.icon, 18, 12, label, iconColor, false, content));
        cell->setContent(content);
        cell->setOnTap(tile.onTap);
        rows->addWidget(cell);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    list->setAutoFillBackground(false); // the scroll area turns it on
    column->addWidget(scroll, 1);
    // The footer's handler checks this guarded pointer first, so a call after the page is
    // destroyed does nothing. Without a navigator above the page it does nothing either.
    QPointer<GroupDetailScreen> self(this);
    FooterBarOptions footer;
    footer.light = light;
    column->addWidget(officeFooterBar(
        [self] {
            if (!self)
                return;
            if (Navigator *n = Navigator::of(self))
                n->closeRoute(self);
        },
        footer));
}

void GroupDetailScreen::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(),
                            m_light ? rgba(palette::OfficeSurface) : currentTheme().pageBackground);
}

// --- grid ---------------------------------------------------------------------------------------

TileColumnGrid::Plan TileColumnGrid::plan(const QList<TileGroup> &groups,
                                          std::optional<int> maxColumns,
                                          double width)
{
    Plan p;
    const int count = int(groups.size());
    // Without a limit there may be as many columns as groups. The lower bound of 1 covers an empty
    // list and a limit of 0 or less, and keeps the clamp below valid.
    const int max = std::max(1, maxColumns.value_or(count));
    // A lone group becomes a full-width card only when the limit is 1, which is also the default
    // for one group. With a higher limit it goes through the column count below like any other
    // list.
    if (count == 1 && max <= 1) {
        p.mode = Mode::SingleCard;
        p.columns = 1;
        p.columnOf = {0};
        p.columnWidth = width - 32;
        return p;
    }
    // One column per full 230 px: a width of 1000 gives 4, or 3 under a limit of 3. A width below
    // 230, including 0 before the first layout, gives 1.
    int n = int(std::floor(width / 230.0));
    n = std::clamp(n, 1, max);
    p.columns = n;
    // A single column means squares, whether the width or the limit caused it. `columnWidth` and
    // `columnOf` are left unset here, so relayout must not use them in this mode.
    if (n == 1) {
        p.mode = Mode::Squares;
        return p;
    }
    // Takes off the 16 px side margins and the 10 px gaps: 1000 px in 3 columns gives (1000 - 32 -
    // 20) / 3 = 316. The divisor is the planned column count even when there are fewer groups, so
    // some columns may stay empty.
    p.columnWidth = (width - 32 - 10.0 * (n - 1)) / n;
    // Only the first wide group gets the double-width place, and only from 3 columns up, so that
    // at least one ordinary column remains beside it.
    for (int i = 0; i < count; ++i)
        if (n >= 3 && groups.at(i).wide) {
            p.wideIndex = i;
            break;
        }
    p.columnOf.resize(count);
    // The wide group gets -1 and uses up no turn; the others are dealt round the columns in order.
    // With 4 groups, the second one wide, and 3 columns, the result is 0, -1, 1, 2.
    if (p.wideIndex >= 0) {
        int dealt = 0;
        for (int i = 0; i < count; ++i)
            p.columnOf[i] = i == p.wideIndex ? -1 : dealt++ % n;
    } else {
        // `k` is 0 only for an empty list, and then the loop with the modulo does not run.
        const int k = std::min(n, count);
        for (int i = 0; i < count; ++i)
            p.columnOf[i] = i % k;
    }
    return p;
}

// Reads the scroll bar itself, so an offset still waiting in m_pendingOffset is not reported here.
int TileColumnGrid::scrollOffset() const
{
    return m_scroll->verticalScrollBar()->value();
}

// The bar clamps a value to its range, so before the content has its height an offset of 300 would
// end as 0. While the maximum is 0 the offset is therefore kept as well, and relayout applies it
// later; once there is a range, any earlier waiting offset is dropped.
void TileColumnGrid::setScrollOffset(int offset)
{
    m_pendingOffset = m_scroll->verticalScrollBar()->maximum() > 0 ? 0 : offset;
    m_scroll->verticalScrollBar()->setValue(offset);
}

TileColumnGrid::TileColumnGrid(QList<TileGroup> groups,
                               bool light,
                               std::optional<int> maxColumns,
                               QWidget *parent)
    : QWidget(parent)
    , m_groups(std::move(groups))
    , m_light(light)
    , m_max(maxColumns)
{
    setObjectName(QStringLiteral("tovuTileGrid"));
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // relayout sets the canvas size itself; a resizable area would override it with the viewport's
    // size or the canvas's hints.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The grid may stand where no look's sheet reaches (the office home), so it carries the
    // scroll bar rules itself: the platform style would draw a white track on the dark page.
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea { background: transparent; border: none; }\n")
        + kScrollBarStyle());
    m_canvas = new QWidget;
    m_canvas->setAutoFillBackground(false);
    m_scroll->setWidget(m_canvas);
    m_canvas->setAutoFillBackground(false); // the scroll area turns it on
    // Cards and square cells are made in group order, and relayout uses the same index for
    // `m_groups`, `m_cards` and `columnOf`. Adding or skipping a card here would shift the plan
    // onto the wrong cards.
    for (const TileGroup &g : std::as_const(m_groups))
        m_cards << new GroupColumnCard(g, light, m_canvas);
    m_squares = new QWidget(m_canvas);
    m_squares->setObjectName(QStringLiteral("tovuGroupSquares"));
    for (int i = 0; i < m_groups.size(); ++i) {
        const TileGroup &g = m_groups.at(i);
        auto *cell = new PressInk(m_squares);
        cell->setObjectName(QStringLiteral("tovuGroupSquare"));
        cell->setAccessibleName(g.title);
        cell->setFill(g.color);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(8);
        column->addStretch(1);
        auto *iconBox = new KitIconButton(g.icon, 28, rgba(palette::White), nullptr, content);
        iconBox->setBoxSize(28);
        column->addWidget(iconBox, 0, Qt::AlignHCenter);
        auto *title = new KitText(g.title, 14, rgba(palette::White), content);
        title->setWeight(QFont::Bold);
        title->setWrap(true);
        title->setMaxLines(2);
        title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        column->addWidget(title);
        column->addStretch(1);
        cell->setContent(content);
        QPointer<TileColumnGrid> self(this);
        // The handler holds its own copy of the group, as `g` is only a reference into m_groups.
        // Each tap builds a new page from that copy, in the look the grid was made with.
        const TileGroup group = g;
        const bool lightLook = light;
        cell->setOnTap([self, group, lightLook] {
            if (!self)
                return;
            if (Navigator *n = Navigator::of(self))
                n->pushPage(new GroupDetailScreen(group, lightLook));
        });
        m_squareCells << cell;
    }
    // relayout measures the cards and reads the layout direction afresh, so running it here is
    // enough to move everything to new heights or to the mirrored side.
    watchKitScope(this, [this] { relayout(); });
}

GroupColumnCard *TileColumnGrid::card(int index) const
{
    return index >= 0 && index < m_cards.size() ? m_cards.at(index) : nullptr;
}

// The rectangle is in canvas coordinates, so scrolling does not change it. isHidden tests the
// card's own state, not whether the grid is on screen; an index out of range, or a card hidden in
// Squares mode, gives an empty rectangle.
QRect TileColumnGrid::cardGeometry(int index) const
{
    GroupColumnCard *c = card(index);
    return c && !c->isHidden() ? c->geometry() : QRect();
}

// Unlike cardGeometry, this gives the cell in every mode, even while the squares are hidden. An
// index out of range gives null.
QWidget *TileColumnGrid::square(int index) const
{
    return index >= 0 && index < m_squareCells.size() ? m_squareCells.at(index) : nullptr;
}

void TileColumnGrid::resizeEvent(QResizeEvent *)
{
    // The scroll area is sized before relayout, which reads the bar's maximum, and that depends on
    // the viewport's height.
    m_scroll->setGeometry(rect());
    relayout();
}

void TileColumnGrid::relayout()
{
    const double W = width();
    const Plan p = plan(m_groups, m_max, W);
    m_mode = p.mode;
    m_columns = p.columns;
    const bool rtl = isRightToLeft();
    // Callers give `x` as if the layout ran left to right; for a right-to-left one the rectangle
    // is mirrored across the grid's width. At a width of 1000, a 316 px card at 16 moves to 1000 -
    // 16 - 316 = 668.
    auto place = [&](QWidget *w, double x, double y, double cw, double h) {
        QRect r(
            int(std::lround(x)), int(std::lround(y)), int(std::lround(cw)), int(std::lround(h)));
        if (rtl)
            r.moveLeft(int(std::lround(W - x - cw)));
        w->setGeometry(r);
    };
    double bottom = 16;
    if (p.mode == Mode::Squares) {
        for (auto *c : std::as_const(m_cards))
            c->hide();
        m_squares->show();
        m_squares->setGeometry(0, 0, int(W), 0);
        // Two cells share the width left after the margins and the gap, each 1.3 times as wide as
        // it is high: a width of 400 gives cells of 179 by about 137.7.
        const double cellW = (W - 32 - 10) / 2.0;
        const double cellH = cellW / 1.3;
        for (int i = 0; i < m_squareCells.size(); ++i) {
            const int col = i % 2, row = i / 2;
            place(m_squareCells.at(i),
                  16 + col * (cellW + 10),
                  16 + row * (cellH + 10),
                  cellW,
                  cellH);
            bottom = std::max(bottom, 16 + row * (cellH + 10) + cellH);
        }
        m_squares->resize(int(W), int(std::ceil(bottom + 16)));
    } else {
        m_squares->hide();
        const double c = p.columnWidth;
        const int n = p.columns;
        // For each column, the y at which its next card goes; it starts at the 16 px top margin.
        QList<double> columnBottom(n, 16.0);
        double blockX = 0, blockTop = 16;
        // The wide card covers the last two columns. With 3 columns of 316 px it starts at 16 +
        // 326 = 342 and is 642 wide, ending at 984, the right margin of a 1000 px grid. Both
        // columns then continue below it, so it must be placed before the other cards.
        if (p.wideIndex >= 0) {
            blockX = 16 + (n - 2) * (c + 10);
            const double blockW = 2 * c + 10;
            GroupColumnCard *wide = m_cards.at(p.wideIndex);
            const int h = wide->heightFor(int(std::lround(blockW)));
            place(wide, blockX, 16, blockW, h);
            wide->show();
            blockTop = 16 + h + 10;
            columnBottom[n - 2] = blockTop;
            columnBottom[n - 1] = blockTop;
        }
        // Cards stack in group order within their column, each starting where the one before left
        // off, so the order of this loop decides the order on screen.
        for (int i = 0; i < m_cards.size(); ++i) {
            if (i == p.wideIndex)
                continue;
            const int col = p.columnOf.value(i, 0);
            GroupColumnCard *card = m_cards.at(i);
            const double x = p.mode == Mode::SingleCard ? 16 : 16 + col * (c + 10);
            // Measured at the rounded width that `place` will set; another width could wrap the
            // subtitle differently and make the height wrong.
            const int h = card->heightFor(int(std::lround(c)));
            place(card, x, columnBottom[col], c, h);
            card->show();
            columnBottom[col] += h + 10; // every card has 10 px below it
        }
        for (double b : columnBottom)
            bottom = std::max(bottom, b);
        bottom += 6; // 16 px margin below the last card's 10 px
    }
    m_canvas->resize(int(W), int(std::ceil(bottom)));
    // An offset asked for before the columns had their height is taken once they have it.
    if (m_pendingOffset > 0 && m_scroll->verticalScrollBar()->maximum() > 0) {
        // The bar clamps an offset beyond the content to its maximum. Clearing the waiting value
        // makes this happen once, so later layouts do not undo the user's own scrolling.
        m_scroll->verticalScrollBar()->setValue(m_pendingOffset);
        m_pendingOffset = 0;
    }
}

} // namespace tovu
