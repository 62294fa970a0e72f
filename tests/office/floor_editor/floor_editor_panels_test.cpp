// The rules behind the side panel's controls, without widgets: sides that stay equal, names kept
// as typed and blank labels dropped, the angle stepper and the quarter turn, the text direction and
// swatch that show as chosen, aligning and spacing by turned bounds, and the off-plan tables.

#include "floor/floor_fixture.h"

#include "floor_editor_geometry.h"
#include "floor_editor_state.h"
#include "floor_plan.h"

#include <gtest/gtest.h>

using namespace tovu;
using namespace tovu::test;
using tovu::floor_editor::normalisedDegrees;

namespace {

// Runs the rules behind the side panel straight on a FloorEditorState, with no window made. Tests
// that need a plan load a few tables, find them by saved id through keyOf, change them through the
// state's commands, and read boxes, selection and undo depth back. The depth tells a command that
// did something from one that did nothing. Helpers that need no plan, such as labelFromText and
// quarterTurn, are called directly.
class FloorEditorPanelsTest : public ::testing::Test
{
protected:
    // Looks among the tables only, so decor has to be reached through objects(). An id that is not
    // there gives 0.
    EditorId keyOf(const char *id) const
    {
        for (const ETable &t : state.tables())
            if (t.id == QString::fromUtf8(id))
                return t.key;
        return 0;
    }
    QRectF turned(EditorId id) const
    {
        return rotatedBounds(*state.boxOf(id), state.rotationOf(id));
    }
    void selectAll(const QList<EditorId> &ids)
    {
        state.clearSelection();
        for (EditorId id : ids)
            state.toggle(id);
    }

    FloorEditorState state;
};

} // namespace

TEST_F(FloorEditorPanelsTest, RoundTablesAndCirclesKeepTheirSidesEqual)
{
    state.load({floorTable({.id = "r", .x = 20, .y = 20, .w = 80, .h = 80, .round = true}),
                floorTable({.id = "s", .x = 300, .y = 20, .w = 100, .h = 80})},
               {floorObject({"circle", "#2F855A", nullptr, 500, 500, 44, 44})});
    const EditorId round = keyOf("r");
    const EditorId square = keyOf("s");
    const StepperRange width{10, 40, 600};

    ASSERT_TRUE(width.canRaise(80));
    state.editTable(round, [](ETable &t) { setTableWidth(t, t.width + 10); });
    EXPECT_EQ(state.boxOf(round)->size(), QSizeF(90, 90));

    // Turning round squares the box: the height of 80 grows to the width of 100.
    state.editTable(square, [](ETable &t) { setTableRound(t, true); });
    EXPECT_EQ(state.boxOf(square)->size(), QSizeF(100, 100));
    // Going back to a rectangle does not bring the old 80 back, as the height itself was changed.
    state.editTable(square, [](ETable &t) { setTableRound(t, false); });
    EXPECT_EQ(state.boxOf(square)->size(), QSizeF(100, 100));
    EXPECT_FALSE(state.table(square)->round);

    const EditorId plant = state.objects().first().key;
    state.editObject(plant, [](EObj &o) { setObjectWidth(o, 60); });
    EXPECT_EQ(state.boxOf(plant)->size(), QSizeF(60, 60));
}

TEST_F(FloorEditorPanelsTest, NamesAreKeptAsTypedAndBlankLabelsAreNone)
{
    const struct
    {
        const char *text;
        std::optional<QString> label;
    } cases[] = {
        {"   ", std::nullopt},
        {"", std::nullopt},
        {" Stage ", QStringLiteral(" Stage ")},
    };
    // A text of blanks alone gives no label, while " Stage " keeps its blanks at both ends: they
    // are looked at to decide, but not cut off.
    for (const auto &c : cases)
        EXPECT_EQ(labelFromText(QString::fromUtf8(c.text)), c.label) << c.text;

    state.load({floorTable({.id = "a", .x = 20, .y = 20})}, {});
    state.editTable(keyOf("a"), [](ETable &t) { t.name = QStringLiteral("   "); });
    EXPECT_EQ(state.tables().first().name, u"   ");
}

TEST_F(FloorEditorPanelsTest, TheAngleStepperWrapsAndTheQuarterTurnStaysInRange)
{
    const struct
    {
        qint64 from;
        bool raise;
        std::optional<qint64> to; // none: the button is disabled
    } cases[] = {
        {0, false, 345},
        {345, true, 0},
        {350, true, std::nullopt},
        {345, false, 330},
        {-15, false, std::nullopt},
    };
    for (const auto &c : cases) {
        // The limits are asked with the angle before the step. From 345 a raise reaches 360 and is
        // allowed; from 350 it would reach 365 and is not.
        const bool enabled
            = c.raise ? AngleStepper.canRaise(c.from) : AngleStepper.canLower(c.from);
        EXPECT_EQ(enabled, c.to.has_value()) << c.from << (c.raise ? " +" : " -");
        // c.to is checked again because a failed EXPECT does not stop the test, and an empty
        // optional must not be read.
        if (enabled && c.to) {
            EXPECT_EQ(normalisedDegrees(c.from + (c.raise ? 15 : -15)), *c.to) << c.from;
        }
    }
    // 390 wraps to 30, and a full 360 comes out as 0.
    EXPECT_EQ(quarterTurn(300), 30);
    EXPECT_EQ(quarterTurn(270), 0);
}

TEST_F(FloorEditorPanelsTest, TheTextDirectionAndSwatchShowTheStoredValue)
{
    const struct
    {
        std::optional<qint64> stored;
        std::optional<qint64> chosen; // the one choice that shows as chosen
    } cases[] = {
        {std::nullopt, std::nullopt},
        {0, 0},
        {270, TextVertical},
        {90, TextVertical},
    };
    const QList<std::optional<qint64>> choices{std::nullopt, 0, TextVertical};
    // Each stored value meets all three choices, which shows both that the right one is marked and
    // that the others are not. Unset and 0 are separate choices, while 90 and 270 share the
    // vertical one.
    for (const auto &c : cases)
        for (const std::optional<qint64> &choice : choices)
            EXPECT_EQ(textDirectionChosen(c.stored, choice), choice == c.chosen)
                << c.stored.value_or(-1) << " / " << choice.value_or(-1);

    // A colour in other letters matches no swatch: the comparison is of the exact text.
    const QString lower = QStringLiteral("#2f855a");
    EXPECT_FALSE(decorColours().contains(std::optional<QString>(lower)));
    EXPECT_TRUE(decorColours().contains(std::optional<QString>(QStringLiteral("#2F855A"))));
    EXPECT_EQ(decorColours().first(), std::nullopt);
}

TEST_F(FloorEditorPanelsTest, AlignAndDistributeWorkOnTurnedBounds)
{
    // Turned about its centre (600, 320), t covers x 580 to 620 and y 220 to 420.
    state.load({floorTable({.id = "a", .x = 0, .y = 0, .w = 100, .h = 100}),
                floorTable({.id = "b", .x = 300, .y = 200, .w = 100, .h = 100}),
                floorTable({.id = "c", .x = 900, .y = 400, .w = 100, .h = 100}),
                // 200 × 40 turned a quarter: its bounds start 80 left of its box.
                floorTable({.id = "t", .x = 500, .y = 300, .w = 200, .h = 40, .rotation = 90})},
               {});
    const EditorId a = keyOf("a");
    const EditorId b = keyOf("b");
    const EditorId c = keyOf("c");
    const EditorId t = keyOf("t");

    // Position counts, not the order of picking. From 0 to 1000 the three widths leave 700, so two
    // gaps of 350 put b at 100 + 350 = 450 while the outer two stay.
    selectAll({c, b, a});
    state.distribute(true);
    EXPECT_EQ(state.boxOf(b)->left(), 450);
    EXPECT_EQ(state.boxOf(a)->left(), 0);
    EXPECT_EQ(state.boxOf(c)->left(), 900);
    EXPECT_EQ(state.undoDepth(), 1);

    // Two items: distributing does nothing; aligning left moves the turned table by its bounds.
    selectAll({a, t});
    state.distribute(true);
    EXPECT_EQ(state.undoDepth(), 1);
    ASSERT_EQ(turned(t).left(), 580);
    // t moves by -580, so its bounds start at 0 and its box at 500 - 580 = -80.
    state.align(AlignMode::Left);
    EXPECT_NEAR(turned(t).left(), 0, 1e-9);
    EXPECT_NEAR(state.boxOf(t)->left(), -80, 1e-9);
    EXPECT_EQ(state.boxOf(a)->left(), 0);
    EXPECT_EQ(state.undoDepth(), 2);

    const struct
    {
        AlignMode mode;
        double edge; // where both turned bounds end up on the moved axis
        bool horizontal;
        bool far;
    } cases[] = {
        {AlignMode::Right, 100, true, true},
        // The turned table reaches y 420; then the moved square's top is the higher one.
        {AlignMode::Bottom, 420, false, true},
        {AlignMode::Top, 220, false, false},
    };
    // The cases run on each other's results, so their order matters. Right shifts t by 60 to end
    // at 100, Bottom takes a down to y 320 to 420, and Top then lifts a to t's 220.
    for (const auto &k : cases) {
        selectAll({a, t});
        state.align(k.mode);
        for (EditorId id : {a, t}) {
            const QRectF r = turned(id);
            const double got
                = k.horizontal ? (k.far ? r.right() : r.left()) : (k.far ? r.bottom() : r.top());
            EXPECT_NEAR(got, k.edge, 1e-9) << int(k.mode);
        }
    }
}

TEST_F(FloorEditorPanelsTest, TablesLeaveAndRejoinThePlanAndMoveBetweenHalls)
{
    state.load({floorTable({.id = "a", .x = 20, .y = 20, .w = 100, .h = 80}),
                unplacedTable("off"),
                unplacedTable("away", "B")},
               {});
    state.setCurrentHall(QString());
    // The list covers the hall on show only: `away` belongs to B and is left out.
    EXPECT_EQ(state.offPlanTables(), QList<EditorId>{keyOf("off")});

    state.setSel(keyOf("a"));
    state.takeOffPlan(keyOf("a"));
    EXPECT_FALSE(state.table(keyOf("a"))->onPlan());
    EXPECT_TRUE(state.selection().isEmpty());
    EXPECT_EQ(state.offPlanTables(), QList<EditorId>({keyOf("a"), keyOf("off")}));

    state.placeOnPlan(keyOf("off"));
    EXPECT_EQ(state.boxOf(keyOf("off"))->topLeft(), QPointF(20, 20));
    EXPECT_EQ(state.selection(), QList<EditorId>{keyOf("off")});

    state.moveToHall(keyOf("off"), QStringLiteral("B"));
    EXPECT_EQ(state.table(keyOf("off"))->zone, u"B");
    EXPECT_EQ(state.boxOf(keyOf("off"))->topLeft(), QPointF(20, 20));
    EXPECT_TRUE(state.selection().isEmpty());
    // Taking off, placing and moving are one step each; choosing a hall or selecting adds none.
    EXPECT_EQ(state.undoDepth(), 3);
    // An unknown hall is no destination.
    state.moveToHall(keyOf("a"), QStringLiteral("Nowhere"));
    EXPECT_EQ(state.undoDepth(), 3);
}
