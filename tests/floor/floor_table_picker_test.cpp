// The table picker over a store that holds a menu and a table summary: the hall it opens on,
// the plan and the buttons of each kind of hall, colours, picks, back, no menu, the store's
// notifications, a language switch, and renders in Russian and Arabic.

#include "floor/floor_fixture.h"

#include "floor_plan_view.h"
#include "floor_shapes.h"
#include "floor_table_picker.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "screen_host.h"

#include <QApplication>
#include <QTest>

#include <algorithm>

using namespace tovu;
using namespace tovu::test;

namespace {

// Drives a real TablePickerScreen inside a ScreenHost with simulated clicks and checks both what
// it shows and what its navigator push returns. A test normally puts the feed and the summary into
// the fixture's store with holdFloor, calls open, taps, and then reads the outcome through picked.
// The screen reads tables, orders and bookings from that store, so the host has to be gone before
// the store is torn down. Colour animations are stepped by setting their time, so no test depends
// on real delays.
constexpr std::string_view Feed = R"({"currency":"UZS","categories":[],"products":[],
 "tables":[
  {"id":"m1","name":"1","zone":"Main","x":40,"y":40,"width":90,"height":90,"seats":4},
  {"id":"m2","name":"2","zone":"Main","x":180,"y":40,"shape":"circle"},
  {"id":"m3","name":"3","zone":"Main","x":60},
  {"id":"t1","name":"T1","zone":"Terrace","x":40,"y":40,"rotation":45},
  {"id":"g1","name":"G1"},
  {"id":"g2","name":"G2"}],
 "floorObjects":[{"kind":"rect","color":"#8B5E3C","label":"Bar","x":300,"y":40,"width":40,"height":200},
                 {"kind":"circle","color":"#2F855A","x":20,"y":200,"width":40,"height":40}]})";

// Gives one table of each kind that matters: m1 is held by another waiter, g1 by the signed-in
// user, and m2 only has a booking.
constexpr std::string_view Summary = R"({"tables":[
  {"tableId":"m1","waiterId":"u-other","total":1500000,"guestCount":2},
  {"tableId":"g1","waiterId":"u-me","total":500000}],
 "reservations":[{"id":"r1","tableId":"m2","startsAt":"2030-03-01T15:00:00Z"}]})";

// Wraps one open picker at a time: each call of open replaces the host, the picker pointer and the
// pending result together. The helpers read the picker through that pointer, so they need an open
// screen, and a test must not use them after resetting the host.
class Picker : public FloorStoreFixture
{
protected:
    void TearDown() override
    {
        // The result and the host go before the base teardown, because the picker still on screen
        // works on the store that the base fixture holds.
        result.reset();
        host.reset();
        FloorStoreFixture::TearDown();
    }
    TablePickerScreen *open(std::optional<MenuTable> current,
                            const char *language = "en",
                            QSize size = QSize(1280, 800))
    {
        ScreenHost::Options options;
        options.language = QString::fromUtf8(language);
        options.size = size;
        options.direction = layoutDirectionFor(options.language);
        host = std::make_unique<ScreenHost>(options);
        // A plain page lies under the picker, so the navigator has something to return to when the
        // picker closes.
        host->show(new QWidget);
        picker = new TablePickerScreen(QStringLiteral("u-me"), std::move(current));
        // With no tap delay a click on the plan counts at once, and the tests need not wait for
        // it.
        picker->planView()->setTapDelay(0);
        // The push hands the picker over to the navigator, and Pending keeps the outcome until
        // picked asks for it.
        result = std::make_unique<Pending<std::optional<TablePick>>>(
            host->navigator()->push<TablePick>(picker));
        // Lets the layout settle before the tests ask for button places and table boxes to click
        // on.
        QApplication::processEvents();
        return picker;
    }
    // Copies the table out of the store's menu, so picks can be compared with the very data the
    // screen was given. The menu must already be held. An unknown id throws, which stops the test
    // at a mistyped id and not at a puzzling comparison later.
    MenuTable tableOf(const char *id) const
    {
        for (const MenuTable &t : store().menu()->tables)
            if (t.id == QLatin1String(id))
                return t;
        throw std::runtime_error("no such table");
    }
    QStringList chipLabels() const
    {
        QStringList out;
        for (int i = 0; i < picker->hallChips().size(); ++i)
            out << picker->hallChipLabel(i);
        return out;
    }
    // Gives the first selected chip's index, or -1 when none is selected, which no expected hall
    // matches.
    int selectedChip() const
    {
        for (int i = 0; i < picker->hallChips().size(); ++i)
            if (picker->hallChipSelected(i))
                return i;
        return -1;
    }
    QStringList buttonIds() const
    {
        QStringList out;
        for (const TableButtonGrid::Button &b : picker->tableButtons()->buttons())
            out << b.table.id;
        return out;
    }
    void tapChip(int index)
    {
        // Unlike a button's tap, a hall's tap leaves the screen open, so events are processed here
        // to let the new hall lay itself out before it is checked.
        QTest::mouseClick(picker->hallChips().at(index), Qt::LeftButton);
        QApplication::processEvents();
    }
    void tapButton(int index)
    {
        TableButtonGrid *grid = picker->tableButtons();
        // The buttons are areas of one grid widget and not widgets themselves, so the click goes
        // to the grid at the middle of the button's rectangle.
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->buttonRect(index).center());
    }
    // Three outcomes must be told apart: a pick with a table, a pick whose table is empty, and no
    // pick at all. The stored value is an optional inside an optional, the outer one for
    // "finished" and the inner one for "picked". Both empty cases return nullopt, so it is the
    // expectation on wait that reports a screen that never closed.
    std::optional<TablePick> picked()
    {
        EXPECT_TRUE(result->wait());
        return result->value ? *result->value : std::nullopt;
    }

    std::unique_ptr<ScreenHost> host;
    // Not owned here; it is valid only as long as the navigator keeps the screen.
    TablePickerScreen *picker = nullptr;
    std::unique_ptr<Pending<std::optional<TablePick>>> result;
};

} // namespace

TEST_F(Picker, OpensOnTheHallOfTheOrdersTable)
{
    holdFloor(Feed, Summary);
    struct Case
    {
        const char *name;
        std::optional<MenuTable> current;
        int hall;
        bool noTableSelected;
    };
    // Its hall, Patio, is not in the feed, so the picker has no chip for it and must fall back to
    // the first hall.
    MenuTable gone = floorTable({"gone", 0, 0, 90, 90, 0, false, 2, "Patio"});
    // The halls are numbered in chip order: Main 0, Terrace 1, and last the default hall, 2, which
    // collects g1 and g2 because they name no zone.
    const Case cases[] = {
        {"no table", std::nullopt, 0, true},
        {"a Terrace table", tableOf("t1"), 1, false},
        {"a table of a hall that is gone", gone, 0, false},
        {"a table without a hall", tableOf("g2"), 2, false},
    };
    for (const Case &c : cases) {
        open(c.current);
        EXPECT_EQ(chipLabels(),
                  (QStringList{
                      QStringLiteral("Main"), QStringLiteral("Terrace"), QStringLiteral("Hall")}))
            << c.name;
        EXPECT_EQ(selectedChip(), c.hall) << c.name;
        EXPECT_EQ(picker->noTableButton()->isSelected(), c.noTableSelected) << c.name;
        // Closes this case's screen, so the next open starts without a picker left over from the
        // last one.
        host.reset();
        result.reset();
    }
}

TEST_F(Picker, EachHallShowsItsPlanItsButtonsOrBoth)
{
    holdFloor(Feed, Summary);
    open(std::nullopt);
    // Main: the plan of its placed tables and the bar, and a button for the unplaced one.
    EXPECT_TRUE(picker->planView()->isVisible());
    // m1 and m2 have both coordinates. m3 has an x but no y, which counts as unplaced, so it
    // becomes a button below.
    EXPECT_EQ(picker->planView()->placedTables().size(), 2);
    EXPECT_EQ(picker->planView()->drawnObjects().size(), 2); // the loose plant shows in Main too
    EXPECT_EQ(buttonIds(), QStringList{QStringLiteral("m3")});
    // The grid's second parent is the area around it, whose height shows how much room the buttons
    // get: here a single row with 4 pixels to spare.
    EXPECT_LE(picker->tableButtons()->parentWidget()->parentWidget()->height(),
              TableButtonGrid::ButtonHeight + 4);
    // Another waiter's table stays undimmed because here it can still be picked for the order.
    EXPECT_FALSE(picker->planView()->tableShape(0).dimmed) << "another waiter's table";
    // The default hall: no plan, its buttons take the whole side.
    tapChip(2);
    EXPECT_EQ(selectedChip(), 2);
    EXPECT_FALSE(picker->planView()->isVisible());
    EXPECT_EQ(buttonIds(), (QStringList{QStringLiteral("g1"), QStringLiteral("g2")}));
    EXPECT_GT(picker->tableButtons()->parentWidget()->parentWidget()->height(), 300);
    // Terrace: only the plan.
    tapChip(1);
    EXPECT_TRUE(picker->planView()->isVisible());
    // Terrace has no unplaced table, so the whole area around the buttons is hidden and not just
    // left empty.
    EXPECT_FALSE(picker->tableButtons()->parentWidget()->parentWidget()->isVisible());
    // The rail is narrow on a narrow window.
    EXPECT_EQ(picker->railWidth(), 190);
}

TEST_F(Picker, BusyAndCurrentColours)
{
    holdFloor(Feed, Summary);
    open(tableOf("g1"));
    ASSERT_EQ(buttonIds(), (QStringList{QStringLiteral("g1"), QStringLiteral("g2")}));
    const QList<TableButtonGrid::Button> &buttons = picker->tableButtons()->buttons();
    // g1 is both busy and current, and the current colour wins. The last check of this test builds
    // the same table as busy but not current and gets the busy colour.
    EXPECT_TRUE(buttons[0].busy);
    EXPECT_EQ(TableButtonGrid::colorOf(buttons[0]), QColor::fromRgba(0xFF0071E3))
        << "current, though busy";
    EXPECT_EQ(TableButtonGrid::colorOf(buttons[1]), QColor::fromRgba(0x57787880));
    EXPECT_EQ(TableButtonGrid::colorOf({tableOf("g1"), true, false}), QColor::fromRgba(0xFF0A84FF));
}

namespace {
// Each channel within `tolerance` of `expected`.
::testing::AssertionResult colorNear(const QColor &actual,
                                     const QColor &expected,
                                     int tolerance = 2)
{
    // The channel that is furthest off decides, alpha included. The tolerance of 2 absorbs
    // rounding in the blend, while a colour from another moment of the animation still fails.
    const int worst = std::max({std::abs(actual.red() - expected.red()),
                                std::abs(actual.green() - expected.green()),
                                std::abs(actual.blue() - expected.blue()),
                                std::abs(actual.alpha() - expected.alpha())});
    if (worst <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actual.name(QColor::HexArgb).toStdString() << " instead of "
           << expected.name(QColor::HexArgb).toStdString();
}
// Each channel is halved as an integer and rounds down: for Plain and Chosen the green is (120 +
// 113) / 2 = 116 and the alpha (87 + 255) / 2 = 171. The half that is lost stays within
// colorNear's tolerance.
QColor halfway(const QColor &a, const QColor &b)
{
    return QColor((a.red() + b.red()) / 2,
                  (a.green() + b.green()) / 2,
                  (a.blue() + b.blue()) / 2,
                  (a.alpha() + b.alpha()) / 2);
}
// These three are shared by the chips and the table buttons: Chosen marks the chosen hall or the
// order's current table, Busy a table with an order, and Plain the rest.
const QColor Chosen = QColor::fromRgba(0xFF0071E3);
const QColor Busy = QColor::fromRgba(0xFF0A84FF);
const QColor Plain = QColor::fromRgba(0x57787880);
} // namespace

// Choosing another hall keeps the chips and moves their colours over 200 ms; stepped through the
// animation's own time, never waited for.
TEST_F(Picker, HallChipsMoveTheirColoursWhenAnotherHallIsChosen)
{
    holdFloor(Feed, Summary);
    open(std::nullopt);
    // Keeps the chips' pointers, so the comparison after the tap shows whether the widgets were
    // kept or rebuilt.
    const QList<QWidget *> chips = picker->hallChips();
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(picker->hallChipFade(0)->current(), Chosen);
    EXPECT_EQ(picker->hallChipFade(1)->current(), Plain);
    tapChip(1);
    EXPECT_EQ(picker->hallChips(), chips) << "the same chips, not new ones";
    EXPECT_EQ(selectedChip(), 1);
    ColorFade *leaving = picker->hallChipFade(0);
    ColorFade *chosen = picker->hallChipFade(1);
    EXPECT_EQ(chosen->animation().state(), QAbstractAnimation::Running);
    EXPECT_EQ(chosen->animation().duration(), 200);
    // The tap processes events, so the animation may already have moved on; it is set back to 0 to
    // check the starting colour.
    chosen->animation().setCurrentTime(0);
    leaving->animation().setCurrentTime(0);
    EXPECT_TRUE(colorNear(chosen->current(), Plain));
    EXPECT_TRUE(colorNear(leaving->current(), Chosen));
    chosen->animation().setCurrentTime(100);
    leaving->animation().setCurrentTime(100);
    EXPECT_TRUE(colorNear(chosen->current(), halfway(Plain, Chosen)));
    EXPECT_TRUE(colorNear(leaving->current(), halfway(Chosen, Plain)));
    chosen->animation().setCurrentTime(200);
    leaving->animation().setCurrentTime(200);
    // At the end the colour must match exactly, with no tolerance, since a small difference would
    // stay on the screen for good.
    EXPECT_EQ(chosen->current(), Chosen);
    EXPECT_EQ(leaving->current(), Plain);
    EXPECT_EQ(picker->hallChipFade(2)->animation().state(), QAbstractAnimation::Stopped)
        << "a chip whose colour stays does not move";
}

// A table button's colour moves over 200 ms when it turns busy and when it is pressed and let go;
// a button that shows for the first time starts at its colour.
TEST(TableButtons, ColourChangesMoveOver200Milliseconds)
{
    TableButtonGrid grid;
    grid.resize(480, 200);
    grid.show();
    MenuTable g1;
    g1.id = QStringLiteral("g1");
    g1.name = QStringLiteral("G1");
    grid.setButtons({{g1, false, false}});
    ASSERT_NE(grid.fadeOf(0), nullptr);
    // The first setButtons shows the colour straight away; a fade starts only when a button
    // already shown changes, as in the next step.
    EXPECT_EQ(grid.fadeOf(0)->animation().state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(grid.shownColorOf(0), Plain);

    grid.setButtons({{g1, true, false}}); // the store now holds an order on it
    QVariantAnimation &move = grid.fadeOf(0)->animation();
    EXPECT_EQ(move.state(), QAbstractAnimation::Running);
    move.setCurrentTime(0);
    EXPECT_TRUE(colorNear(grid.shownColorOf(0), Plain));
    move.setCurrentTime(100);
    EXPECT_TRUE(colorNear(grid.shownColorOf(0), halfway(Plain, Busy)));
    move.setCurrentTime(200);
    EXPECT_EQ(grid.shownColorOf(0), Busy);

    const QPoint centre = grid.buttonRect(0).center();
    QTest::mousePress(&grid, Qt::LeftButton, {}, centre);
    const QColor lightened = pressedOver(Busy);
    // White at 38 of 255 over Busy's red gives 10 + 245 × 38 / 255, about 46.5, which is within 2
    // of 0x30, or 48.
    EXPECT_TRUE(colorNear(lightened, QColor::fromRgb(0x30, 0x97, 0xFF), 2)) << "white at 0x26 over";
    // The target changes at the press itself, while the shown colour reaches it only at the end of
    // the fade.
    EXPECT_EQ(grid.fadeOf(0)->target(), lightened);
    grid.fadeOf(0)->animation().setCurrentTime(200);
    EXPECT_TRUE(colorNear(grid.shownColorOf(0), lightened));
    QTest::mouseRelease(&grid, Qt::LeftButton, {}, centre);
    EXPECT_EQ(grid.fadeOf(0)->target(), Busy);
    // The press had been stepped to its end, so the way back starts at the full lightened colour
    // and its midpoint can be worked out.
    grid.fadeOf(0)->animation().setCurrentTime(100);
    EXPECT_TRUE(colorNear(grid.shownColorOf(0), halfway(lightened, Busy)));

    MenuTable g2 = g1;
    g2.id = QStringLiteral("g2");
    // g2 is new and must start still at its colour, even though it is busy, while g1 is already on
    // show and turns to the current table's colour.
    grid.setButtons({{g1, true, true}, {g2, true, false}});
    EXPECT_EQ(grid.fadeOf(1)->animation().state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(grid.shownColorOf(1), Busy);
    EXPECT_EQ(grid.fadeOf(0)->target(), Chosen);
}

TEST_F(Picker, APlanTapOrAButtonPicksTheTable)
{
    holdFloor(Feed, Summary);
    open(std::nullopt);
    FloorPlanView *plan = picker->planView();
    // Makes sure that index 1 is m2 before its box is clicked; otherwise a changed order in the
    // feed would look like a wrong pick.
    ASSERT_EQ(plan->placedTables().at(1).id, QStringLiteral("m2"));
    // The box is used without the plan's transformation, so this click relies on the plan not
    // having been zoomed or moved.
    QTest::mouseClick(plan, Qt::LeftButton, {}, plan->tableBox(1).center().toPoint());
    std::optional<TablePick> pick = picked();
    ASSERT_TRUE(pick.has_value());
    EXPECT_EQ(pick->table, tableOf("m2"));
    // Only the pointer's value is compared, so this works even if the screen has already been
    // deleted.
    EXPECT_FALSE(host->navigator()->contains(picker));

    open(std::nullopt);
    // Main's only button is m3, the table without a place on the plan.
    tapButton(0);
    pick = picked();
    ASSERT_TRUE(pick.has_value());
    EXPECT_EQ(pick->table, tableOf("m3"));
}

TEST_F(Picker, NoTableGivesAnEmptyPickAndBackGivesNothing)
{
    holdFloor(Feed, Summary);
    open(tableOf("t1"));
    QTest::mouseClick(picker->noTableButton(), Qt::LeftButton);
    std::optional<TablePick> pick = picked();
    // "No table" is an answer in itself: the pick exists and its table is empty, so the caller can
    // clear the order's table. Back, below, gives no pick, and the order can stay as it was.
    ASSERT_TRUE(pick.has_value());
    EXPECT_FALSE(pick->table.has_value());

    open(tableOf("t1"));
    QTest::mouseClick(picker->footer()->backButton(), Qt::LeftButton);
    EXPECT_FALSE(picked().has_value());
}

TEST_F(Picker, WithoutAMenuOnlyNoTableAndBackRemain)
{
    // holdFloor is left out on purpose, so the store has no menu; tableOf can't be used in this
    // test, as it reads that menu.
    open(std::nullopt);
    EXPECT_TRUE(picker->hallChips().isEmpty());
    EXPECT_FALSE(picker->planView()->isVisible());
    EXPECT_TRUE(buttonIds().isEmpty());
    QTest::mouseClick(picker->noTableButton(), Qt::LeftButton);
    const std::optional<TablePick> pick = picked();
    ASSERT_TRUE(pick.has_value());
    EXPECT_FALSE(pick->table.has_value());
}

TEST_F(Picker, FollowsTheStoreAndAsksForAFreshSummary)
{
    holdFloor(Feed, Summary);
    open(std::nullopt);
    // A booking alone doesn't make a table busy; m2 only shows its reservation until an order
    // arrives.
    EXPECT_FALSE(picker->state().busy(tableOf("m2")));
    EXPECT_NE(picker->planView()->tableShape(1).reservation, nullptr);
    // An order queued on table 2 makes it busy on the plan at the store's notification.
    boost::json::object order{{"clientUuid", "cu-1"},
                              {"tableId", "m2"},
                              {"total", 900000},
                              {"lines", boost::json::array()}};
    // Waits for the order to be queued, and the picker must have followed by then, since no events
    // are processed before the checks.
    await(store().enqueueOrder(order));
    EXPECT_TRUE(picker->state().busy(tableOf("m2")));
    // The queued order names no waiter and still counts as the user's own.
    EXPECT_EQ(picker->planView()->tableShape(1).state, TableState::mine);
    // The booking is still in the store, but a busy table no longer shows it.
    EXPECT_EQ(picker->planView()->tableShape(1).reservation, nullptr);
}

TEST_F(Picker, TextsFollowTheLanguage)
{
    holdFloor(Feed, Summary);
    open(std::nullopt, "en");
    // Chooses a hall other than the first, so the last check would notice a language switch that
    // fell back to hall 0. This hall has no zone name, so its chip's text comes from the
    // translations and must change too.
    tapChip(2);
    EXPECT_EQ(picker->appBar()->title()->text(), QStringLiteral("Table"));
    EXPECT_EQ(picker->noTableButton()->label(), QStringLiteral("No table"));
    EXPECT_EQ(picker->footer()->backButton()->label(), QStringLiteral("Back"));
    host->setLanguage(QStringLiteral("ru"));
    QApplication::processEvents();
    EXPECT_EQ(picker->appBar()->title()->text(), QStringLiteral("Стол"));
    EXPECT_EQ(picker->noTableButton()->label(), QStringLiteral("Без стола"));
    EXPECT_EQ(picker->footer()->backButton()->label(), QStringLiteral("Назад"));
    EXPECT_EQ(chipLabels().last(), QStringLiteral("Зал"));
    EXPECT_EQ(selectedChip(), 2) << "the chosen hall stays";
}

// WithParamInterface adds the language to the existing fixture; TestWithParam would bring in a
// second ::testing::Test base beside Picker's own.
class PickerRender : public Picker, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(PickerRender, ThePlanTheRailAndTheButtonsShow)
{
    holdFloor(Feed, Summary);
    open(std::nullopt, GetParam(), QSize(1100, 700));
    QApplication::processEvents();
    // The whole window is grabbed, so each area below is first mapped from its widget to the
    // window's coordinates.
    const QImage image = host->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString path = artifactsDir() + QStringLiteral("/floor_table_picker_")
                         + QString::fromUtf8(GetParam()) + QStringLiteral(".png");
    ASSERT_TRUE(image.save(path));
    EXPECT_GT(distinctColours(image), 30);
    // The chosen hall's chip, the busy table on the plan and the button of the unplaced table.
    const QRect chip(picker->hallChips().at(0)->mapTo(host->window(), QPoint()),
                     picker->hallChips().at(0)->size());
    // More than half the chip must have the chosen colour, which leaves room for the name and for
    // rounded corners.
    EXPECT_GT(colourPixels(image, 0xFF0071E3, chip), chip.width() * chip.height() / 2);
    EXPECT_GT(colourPixels(image, 0xFFFFFFFF, chip, 30), 20) << "the hall's name";
    FloorPlanView *plan = picker->planView();
    // Box 0 is m1, the table another waiter holds; as with the click on the plan, the box is taken
    // without the plan's transformation.
    const QRectF busy = QRectF(plan->tableBox(0)).translated(plan->mapTo(host->window(), QPoint()));
    EXPECT_GT(colourPixels(image, 0xFF0B5CAD, busy), int(busy.width() * busy.height() / 4));
    TableButtonGrid *grid = picker->tableButtons();
    const QRect button = grid->buttonRect(0).translated(grid->mapTo(host->window(), QPoint()));
    EXPECT_GT(colourPixels(image, 0xFFFFFFFF, button, 30), 10) << "the button's name";
    // The footer is searched as a whole, so the check holds whether its buttons lie from the left
    // or, in Arabic, from the right.
    const QRect footer(picker->footer()->mapTo(host->window(), QPoint()), picker->footer()->size());
    EXPECT_GT(colourPixels(image, 0xFFFFFFFF, footer, 60), 30) << "the footer's captions";
}

// Runs the render once left to right and once right to left; the language in the file name keeps
// the second picture from overwriting the first.
INSTANTIATE_TEST_SUITE_P(Languages, PickerRender, ::testing::Values("ru", "ar"));
