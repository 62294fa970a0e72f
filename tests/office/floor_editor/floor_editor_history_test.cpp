// The editor's undo and redo on a fake clock: coalesced property edits, the steps that gestures,
// undo and redo open, the 100-step bound, the hall an undo brings back, a deleted saved table
// coming back with its id, and the selection staying outside the history.

#include "floor/floor_fixture.h"

#include "floor_editor_state.h"

#include <gtest/gtest.h>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

class FloorEditorHistoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state.setClock([this] { return now; });
        state.load({floorTable({.id = "t-a", .x = 100, .y = 100}),
                    floorTable({.id = "t-b", .x = 300, .y = 100, .zone = "B"})},
                   {floorObject({"rect", nullptr, nullptr, 500, 400, 60, 60})});
        state.setCurrentHall(QString());
    }
    // A property edit as the panels send it: the first table's seats.
    void seatsEdit(qint64 seats)
    {
        state.change([seats](FloorDocument &doc) { doc.tables[0].seats = seats; }, true);
    }
    void plainEdit()
    {
        state.change([](FloorDocument &doc) { doc.tables[0].width += 10; });
    }

    std::chrono::milliseconds now{1'000'000};
    FloorEditorState state;
};

} // namespace

TEST_F(FloorEditorHistoryTest, PropertyEditsCoalesceWhileEachFollowsWithinTheWindow)
{
    const struct
    {
        const char *label;
        QList<int> at; // ms after the first edit
        qsizetype steps;
    } cases[] = {
        {"0, 500", {0, 500}, 1},
        {"0, 500, 1000", {0, 500, 1000}, 1},
        {"0, 700", {0, 700}, 2},
        {"0, 599, 1300", {0, 599, 1300}, 2},
        {"one edit", {0}, 1},
    };
    for (const auto &c : cases) {
        SetUp();
        const std::chrono::milliseconds start = now;
        for (int at : c.at) {
            now = start + std::chrono::milliseconds(at);
            seatsEdit(at + 1);
        }
        EXPECT_EQ(state.undoDepth(), c.steps) << c.label;
        EXPECT_TRUE(state.dirty()) << c.label;
    }
}

TEST_F(FloorEditorHistoryTest, AGestureUndoOrRedoEndsARunOfEdits)
{
    const struct
    {
        const char *label;
        std::function<void(FloorEditorState &)> between;
        qsizetype depth; // after the property edit that follows at once
    } cases[] = {
        {"nothing: the run goes on", [](FloorEditorState &) {}, 3},
        // A drag's plain checkpoint, then a property edit at once: a step of its own.
        {"drag", [](FloorEditorState &s) { s.checkpoint(); }, 5},
        {"undo", [](FloorEditorState &s) { s.undo(); }, 3},
        {"redo",
         [](FloorEditorState &s) {
             s.undo();
             s.redo();
         },
         4},
    };
    for (const auto &c : cases) {
        SetUp();
        seatsEdit(5);
        plainEdit();
        seatsEdit(6);
        ASSERT_EQ(state.undoDepth(), 3) << c.label;
        c.between(state);
        now += 100ms;
        seatsEdit(7);
        EXPECT_EQ(state.undoDepth(), c.depth) << c.label;
        EXPECT_EQ(state.tables()[0].seats, 7) << c.label;
    }
}

TEST_F(FloorEditorHistoryTest, ANewChangeEndsRedoAndUndoToTheLoadStaysUnsaved)
{
    EXPECT_FALSE(state.dirty());
    plainEdit();
    plainEdit();
    state.undo();
    state.undo();
    EXPECT_EQ(state.tables()[0].width, 90);
    EXPECT_TRUE(state.dirty()); // back at the loaded plan, still unsaved
    EXPECT_EQ(state.redoDepth(), 2);
    state.undo(); // nothing left: nothing happens
    EXPECT_EQ(state.redoDepth(), 2);
    state.redo();
    EXPECT_EQ(state.tables()[0].width, 100);
    plainEdit();
    EXPECT_EQ(state.redoDepth(), 0);
    state.redo();
    EXPECT_EQ(state.tables()[0].width, 110);
}

TEST_F(FloorEditorHistoryTest, UndoBringsBackTheHallTheStepBeganIn)
{
    ASSERT_EQ(state.halls(), (QStringList{QString(), QStringLiteral("B")}));
    state.setCurrentHall(QStringLiteral("B"));
    state.change([](FloorDocument &doc) { doc.tables[1].seats = 9; });
    state.setCurrentHall(QString());
    state.undo();
    EXPECT_EQ(state.currentHall(), QStringLiteral("B"));
    EXPECT_EQ(state.tables()[1].seats, 4);
    EXPECT_TRUE(state.selection().isEmpty());
}

TEST_F(FloorEditorHistoryTest, UndoingADeleteBringsTheSavedTableBackWithItsId)
{
    const EditorId saved = state.tables()[0].key;
    state.change([&](FloorDocument &doc) {
        ETable fresh;
        fresh.key = state.newKey();
        fresh.name = QStringLiteral("New");
        fresh.x = 700;
        fresh.y = 500;
        doc.tables << fresh;
    });
    const EditorId fresh = state.tables().last().key;
    state.setSel(saved);
    state.toggle(fresh);
    state.deleteSelection();
    EXPECT_EQ(state.deletedTableIds(),
              QStringList{QStringLiteral("t-a")}); // the new one sends nothing
    EXPECT_EQ(state.table(saved), nullptr);
    state.undo();
    ASSERT_NE(state.table(saved), nullptr);
    EXPECT_EQ(state.table(saved)->id, QStringLiteral("t-a"));
    EXPECT_NE(state.table(fresh), nullptr);
    EXPECT_TRUE(state.deletedTableIds().isEmpty());
}

TEST_F(FloorEditorHistoryTest, TheHistoryKeepsTheLatestHundredSteps)
{
    for (int i = 0; i < 101; ++i)
        plainEdit();
    EXPECT_EQ(state.undoDepth(), FloorEditorState::MaxUndoSteps);
    int undos = 0;
    while (state.undoDepth() > 0) {
        state.undo();
        ++undos;
    }
    EXPECT_EQ(undos, 100);
    // The first step was dropped: the oldest state left is one edit past the load.
    EXPECT_EQ(state.tables()[0].width, 100);
}

TEST_F(FloorEditorHistoryTest, SelectingNeitherRecordsAStepNorMarksThePlan)
{
    const struct
    {
        const char *label;
        std::function<void(FloorEditorState &)> act;
    } cases[] = {
        {"select all",
         [](FloorEditorState &s) {
             s.selectAll();
         }},
        {"escape",
         [](FloorEditorState &s) {
             s.selectAll();
             s.clearSelection();
         }},
        {"band",
         [](FloorEditorState &s) {
             s.selectBand(QRectF(0, 0, 1000, 700), false);
         }},
        {"another hall",
         [](FloorEditorState &s) {
             s.setCurrentHall(QStringLiteral("B"));
         }},
    };
    for (const auto &c : cases) {
        SetUp();
        c.act(state);
        EXPECT_EQ(state.undoDepth(), 0) << c.label;
        EXPECT_FALSE(state.dirty()) << c.label;
    }
    SetUp();
    state.selectAll();
    EXPECT_EQ(state.selection().size(), 2); // the hall on show only
    state.setCurrentHall(QStringLiteral("B"));
    EXPECT_TRUE(state.selection().isEmpty());
}

TEST_F(FloorEditorHistoryTest, SelectAllLeavesUnderlaysAndOffPlanTablesOut)
{
    FloorObject underlay = floorObject({"image", nullptr, nullptr, 0, 0, 1000, 700});
    underlay.image = QStringLiteral("/uploads/plan.png");
    state.load({floorTable({.id = "t-on", .x = 100, .y = 100}), unplacedTable("t-off")},
               {underlay, floorObject({"rect", nullptr, nullptr, 500, 400, 60, 60})});
    state.selectAll();
    ASSERT_EQ(state.selection().size(), 2);
    EXPECT_TRUE(state.isTable(state.selection()[1]));
    // Only in move-underlay mode does a press reach the underlay.
    EXPECT_EQ(state.itemAt(QPointF(900, 650)), std::nullopt);
    state.setMoveUnderlay(true);
    EXPECT_TRUE(state.isUnderlay(*state.itemAt(QPointF(900, 650))));
}

TEST_F(FloorEditorHistoryTest, AnEditRightAfterAReloadCanBeUndone)
{
    seatsEdit(5);
    // A save's reload comes within the coalescing window of the last edit.
    state.load({floorTable({.id = "t-a", .x = 100, .y = 100})}, {});
    EXPECT_EQ(state.undoDepth(), 0);
    EXPECT_FALSE(state.dirty());
    now += 100ms;
    seatsEdit(6);
    EXPECT_EQ(state.undoDepth(), 1);
    state.undo();
    EXPECT_EQ(state.tables()[0].seats, 4);
}
