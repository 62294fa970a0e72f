// The tile column grid: columns by width, the wide group spanning two columns, squares on narrow
// windows and the page a square opens.

#include "column_grid.h"
#include "kit_bar_button.h"
#include "navigator.h"
#include "theme.h"

#include "printers.h"
#include "test_support.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace tovu;

namespace {

TileGroup group(int i, int tiles = 2, bool wide = false)
{
    // The index goes into the title, the colour and the id, so a test can tell the groups apart.
    // The tiles get actions that do nothing, and a test replaces the ones it wants to watch.
    TileGroup g;
    g.icon = icons::chart();
    g.title = QStringLiteral("Группа %1").arg(i);
    g.color = QColor::fromHsv((i * 40) % 360, 160, 160);
    g.wide = wide;
    g.id = QStringLiteral("g%1").arg(i);
    for (int t = 0; t < tiles; ++t)
        g.tiles << GroupTile{icons::receipt(), QStringLiteral("Плитка %1").arg(t), [] {
                             }};
    return g;
}

QList<TileGroup> groups(int count)
{
    QList<TileGroup> out;
    for (int i = 0; i < count; ++i)
        out << group(i);
    return out;
}

TEST(TileColumnGridPlan, ColumnsFollowTheWidthUpToTheMaximum)
{
    using Mode = TileColumnGrid::Mode;
    struct Case
    {
        int groups;
        std::optional<int> max;
        double width;
        Mode mode;
        int columns;
    };
    // 459 and 460 stand on either side of the switch from squares to columns. Without a maximum,
    // the group count limits the columns: two groups at 1000 get 2, but 4 with a maximum of 9. A
    // lone group without a maximum stays a single card even at 300, where several groups would
    // turn into squares.
    const Case cases[] = {
        {3, 9, 459, Mode::Squares, 1},
        {3, 9, 460, Mode::Columns, 2},
        {9, 9, 1200, Mode::Columns, 5},
        {2, std::nullopt, 1000, Mode::Columns, 2},
        {2, 9, 1000, Mode::Columns, 4},
        {1, 9, 500, Mode::Columns, 2},
        {1, std::nullopt, 500, Mode::SingleCard, 1},
        {1, 1, 2000, Mode::SingleCard, 1},
        {1, std::nullopt, 300, Mode::SingleCard, 1},
        {3, 2, 2000, Mode::Columns, 2},
    };
    for (const Case &c : cases) {
        const auto plan = TileColumnGrid::plan(groups(c.groups), c.max, c.width);
        EXPECT_EQ(plan.mode, c.mode) << c.groups << " groups at " << c.width;
        EXPECT_EQ(plan.columns, c.columns) << c.groups << " groups at " << c.width;
    }
    // Fewer groups than columns: the cards keep one n-th of the width.
    const auto two = TileColumnGrid::plan(groups(2), 9, 1000);
    EXPECT_EQ(two.columnOf, (QList<int>{0, 1}));
    // From 1000 go the two margins of 16 and the three gaps of 10 between four columns, leaving
    // 938 / 4 = 234.5. Columns 2 and 3 stay empty.
    EXPECT_DOUBLE_EQ(two.columnWidth, (1000 - 32 - 30) / 4.0);
}

TEST(TileColumnGridPlan, WideGroupSpansTheLastTwoColumns)
{
    QList<TileGroup> list = groups(9);
    // Group 3 gets -1 instead of a column because it spans two, and dealing skips it, so group 4
    // takes column 3. Group 6 is also marked wide but is dealt like the rest, to column 0.
    list[3].wide = true;
    list[6].wide = true; // only the first wide group spans
    const auto plan = TileColumnGrid::plan(list, 9, 1200);
    ASSERT_EQ(plan.columns, 5);
    EXPECT_EQ(plan.wideIndex, 3);
    // The other eight are dealt to the five columns in turn.
    EXPECT_EQ(plan.columnOf, (QList<int>{0, 1, 2, -1, 3, 4, 0, 1, 2}));
    // Two columns: no spanning.
    EXPECT_EQ(TileColumnGrid::plan(list, 9, 500).wideIndex, -1);
}

struct GridWindow
{
    GridWindow(QList<TileGroup> list,
               int width,
               std::optional<int> max,
               bool light = false,
               Qt::LayoutDirection direction = Qt::LeftToRight)
    {
        // Width and direction are set before the grid goes in, and the events are run at the end,
        // so the geometry a test reads is already laid out.
        navigator.resize(width, 900);
        navigator.setLayoutDirection(direction);
        grid = new TileColumnGrid(std::move(list), light, max);
        navigator.setRoot(grid);
        navigator.show();
        QApplication::processEvents();
    }
    Navigator navigator;
    TileColumnGrid *grid;
};

TEST(TileColumnGrid, WideCardStandsAboveItsTwoColumns)
{
    QList<TileGroup> list = groups(9);
    list[3] = group(3, 3, true);
    GridWindow w(list, 1200, 9);
    ASSERT_EQ(w.grid->mode(), TileColumnGrid::Mode::Columns);
    ASSERT_EQ(w.grid->columnCount(), 5);
    // c is 1128 / 5 = 225.6, so the wide card starts at 16 + 3 * 235.6 = 722.8 and is 461.2 wide.
    // Pixels are whole numbers, hence the tolerance of 1.
    const double c = (1200 - 32 - 40) / 5.0;
    const QRect wide = w.grid->cardGeometry(3);
    EXPECT_NEAR(wide.left(), 16 + 3 * (c + 10), 1);
    EXPECT_NEAR(wide.width(), 2 * c + 10, 1);
    EXPECT_EQ(wide.top(), 16);
    // Group 4 is the fourth of the others: column 3, below the wide card.
    const QRect fourth = w.grid->cardGeometry(4);
    EXPECT_NEAR(fourth.left(), wide.left(), 1);
    // QRect::bottom() is the last row inside the card, so 1 is added to reach its edge before the
    // gap of 10.
    EXPECT_EQ(fourth.top(), wide.bottom() + 1 + 10);
    const QRect fifth = w.grid->cardGeometry(5);
    EXPECT_NEAR(fifth.left(), 16 + 4 * (c + 10), 1);
    EXPECT_EQ(fifth.top(), fourth.top());
    // Column 0 holds groups 0 and 6 (the sixth of the others), one under the other.
    EXPECT_EQ(w.grid->cardGeometry(0).left(), 16);
    // Group 7 is dealt to column 1, below group 1. Groups 0 and 1 hold two tiles each and end at
    // the same height, so the bottom of group 0 serves as the measure here.
    EXPECT_EQ(w.grid->cardGeometry(7).top(), w.grid->cardGeometry(0).bottom() + 1 + 10);
    // A wide group of three tiles: two rows, the second with an empty cell.
    EXPECT_EQ(w.grid->card(3)->tileRowCount(), 2);
    EXPECT_EQ(w.grid->card(3)->findChildren<QWidget *>(QStringLiteral("tovuEmptyTileCell")).size(),
              1);
}

TEST(TileColumnGrid, SearchLeavesCardsOneNthWide)
{
    GridWindow w(groups(2), 1000, 9);
    // The two cards are laid out for four columns, so each is 234.5 wide and the second starts at
    // 16 + 234.5 + 10 = 260.5. The lone card further down fills its window between the margins:
    // 468 of 500.
    const double c = (1000 - 32 - 30) / 4.0;
    EXPECT_NEAR(w.grid->cardGeometry(0).width(), c, 1);
    EXPECT_NEAR(w.grid->cardGeometry(1).left(), 16 + c + 10, 1);
    GridWindow single(groups(1), 500, std::nullopt);
    EXPECT_EQ(single.grid->mode(), TileColumnGrid::Mode::SingleCard);
    EXPECT_EQ(single.grid->cardGeometry(0).width(), 500 - 32);
}

TEST(TileColumnGrid, RightToLeftStartsAtTheRight)
{
    GridWindow w(groups(3), 800, std::nullopt, false, Qt::RightToLeft);
    ASSERT_EQ(w.grid->columnCount(), 3);
    // QRect::right() is the last column inside the card, so with 1 added the first card has to end
    // at 784, one margin from the right edge.
    EXPECT_EQ(w.grid->cardGeometry(0).right() + 1, 800 - 16);
    EXPECT_LT(w.grid->cardGeometry(2).left(), w.grid->cardGeometry(1).left());
}

TEST(TileColumnGrid, TilesRunTheirActions)
{
    QList<TileGroup> list = groups(2);
    int tapped = -1;
    // The action is set before the list goes to GridWindow, which takes it by value; a later
    // change to this list would not reach the grid.
    list[1].tiles[1].onTap = [&tapped] {
        tapped = 11;
    };
    GridWindow w(list, 800, std::nullopt);
    const auto cells = w.grid->card(1)->findChildren<PressInk *>(QStringLiteral("tovuTileCell"));
    ASSERT_EQ(cells.size(), 2);
    QTest::mouseClick(cells.at(1), Qt::LeftButton);
    EXPECT_EQ(tapped, 11);
}

TEST(TileColumnGrid, NarrowWindowShowsSquaresThatOpenTheGroupPage)
{
    QList<TileGroup> list = groups(3);
    // Only group 1 gets a subtitle, so the page opened from group 0 at the end can show the
    // opposite case.
    list[1].subtitle = QStringLiteral("Анна · с 09:00");
    int tapped = 0;
    list[1].tiles[0].onTap = [&tapped] {
        ++tapped;
    };
    GridWindow w(list, 459, 9, true);
    ASSERT_EQ(w.grid->mode(), TileColumnGrid::Mode::Squares);
    QWidget *square = w.grid->square(1);
    ASSERT_NE(square, nullptr);
    // Two squares share a row: (459 - 32 - 10) / 2 = 208.5 wide and, divided by 1.3, about 160
    // high.
    const double cellW = (459 - 32 - 10) / 2.0;
    EXPECT_NEAR(square->width(), cellW, 1);
    EXPECT_NEAR(square->height(), cellW / 1.3, 1);
    EXPECT_GT(square->x(), w.grid->square(0)->x());

    QTest::mouseClick(square, Qt::LeftButton);
    // The grid itself is the first page, so an opened group makes two, and the count returns to 1
    // once the back button is pressed.
    ASSERT_EQ(w.navigator.pageCount(), 2);
    auto *page = qobject_cast<GroupDetailScreen *>(w.navigator.topPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->group().id, QStringLiteral("g1"));
    EXPECT_TRUE(page->showsSubtitle());
    const auto rows = page->findChildren<PressInk *>(QStringLiteral("tovuGroupPageTile"));
    ASSERT_EQ(rows.size(), 2);
    // Lets the newly opened page lay itself out first, since the click is aimed at the middle of
    // the row.
    QApplication::processEvents();
    QTest::mouseClick(rows.at(0), Qt::LeftButton);
    EXPECT_EQ(tapped, 1);
    // The footer's back button closes the page.
    auto *back = page->findChild<BarButton *>(QStringLiteral("tovuFooterBack"));
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(w.navigator.pageCount(), 1);

    QTest::mouseClick(w.grid->square(0), Qt::LeftButton);
    auto *plain = qobject_cast<GroupDetailScreen *>(w.navigator.topPage());
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->showsSubtitle());
}

} // namespace

// A grid taller than its place scrolls with a thin light handle on a clear track over the dark
// page, also where no look's sheet reaches it.
TEST(TileColumnGrid, ScrollBarTrackStaysDark)
{
    for (const bool light : {true, false}) {
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette dark = page.palette();
        dark.setColor(QPalette::Window, rgba(palette::OfficeBar));
        page.setPalette(dark);
        // At a height of 300 the nine groups cannot fit, which forces the scroll bar to appear.
        // The grid is placed by hand, without a navigator around it.
        page.resize(900, 300);
        auto *grid = new TileColumnGrid(groups(9), light, 9, &page);
        grid->setGeometry(page.rect());
        page.show();
        QApplication::processEvents();
        auto *bar = grid->findChild<QScrollArea *>()->verticalScrollBar();
        // Without a visible bar the pixels read below would not show its track or handle, so the
        // test stops here.
        ASSERT_TRUE(bar->isVisible()) << light;
        EXPECT_LE(bar->width(), 8);
        const QImage shot = page.grab().toImage();
        const QRect track(bar->mapTo(&page, QPoint(0, 0)), bar->size());
        // Nothing has been scrolled, so the handle lies at the top of the track: 12 pixels down
        // hits the handle, and 2 pixels above the end hits bare track. Grey values from 0 to 255
        // are compared instead of exact colours, and the handle must be more than 20 lighter than
        // the track.
        const QRgb bottom = shot.pixel(track.center().x(), track.bottom() - 2);
        const QRgb handle = shot.pixel(track.center().x(), track.top() + 12);
        EXPECT_LT(qGray(bottom), 60) << QColor(bottom).name().toStdString();
        EXPECT_GT(qGray(handle), qGray(bottom) + 20) << QColor(handle).name().toStdString();
    }
}
