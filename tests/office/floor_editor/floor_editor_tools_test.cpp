// Adding, duplicating and deleting items and halls on the editor's document, without widgets:
// where new items land, how new tables are numbered, the batch as one step, the hall operations
// and what a deleted hall leaves for the next save.

#include "floor/floor_fixture.h"

#include "floor_editor_state.h"

#include <gtest/gtest.h>

using namespace tovu;
using namespace tovu::test;

namespace {

// Runs the editor's operations directly on a FloorEditorState and reads the result back from its
// tables, objects, halls, selection and undo depth. load() puts in a new document and starts the
// history afresh, which lets the table-driven tests use one state for many cases. New items get
// their place from a search that starts at 20, 20 and treats existing boxes as 10 larger on every
// side; new tables get a number counted over all halls. Most cases then call setCurrentHall(),
// because placing and duplicating work on the hall on show.
const QString Word = QStringLiteral("Table");

MenuTable named(const char *id, const char *name, const char *zone = nullptr)
{
    // At 600, 500 the table is well away from the corner where new ones land, so in these cases
    // the name and the hall are what matters. A null zone means the default hall.
    MenuTable t = floorTable({.id = id, .x = 600, .y = 500, .zone = zone});
    t.name = QString::fromUtf8(name);
    return t;
}

class FloorEditorToolsTest : public ::testing::Test
{
protected:
    // New tables go to the end of the list, so the last is the newest. Call this again after an
    // add instead of keeping the reference, as the list may have moved.
    const ETable &lastTable() const { return state.tables().last(); }
    // A missing coordinate reads as -1, which no expected spot has, so an unplaced table fails the
    // comparison.
    QPointF at(const ETable &t) const { return {t.x.value_or(-1), t.y.value_or(-1)}; }

    FloorEditorState state;
};

} // namespace

TEST_F(FloorEditorToolsTest, TheFirstTableOfAnEmptyPlanIsTableOneInTheCornerAndSelected)
{
    state.load({}, {});
    state.addTable(Word);
    ASSERT_EQ(state.tables().size(), 1);
    const ETable &t = lastTable();
    EXPECT_EQ(t.name, u"Table 1");
    EXPECT_EQ(at(t), QPointF(20, 20));
    EXPECT_EQ(QSizeF(t.width, t.height), QSizeF(100, 80));
    EXPECT_EQ(t.seats, 4);
    EXPECT_FALSE(t.round);
    // A new table has no id yet; deleting its hall therefore leaves nothing of it in
    // deletedTableIds().
    EXPECT_FALSE(t.id);
    EXPECT_EQ(state.selection(), QList<EditorId>{t.key});
    EXPECT_TRUE(state.dirty());
    EXPECT_EQ(state.undoDepth(), 1);

    // The grown box of the first reaches x 130: the row's first clear corner is 140.
    state.addTable(Word, true);
    EXPECT_EQ(lastTable().name, u"Table 2");
    EXPECT_EQ(at(lastTable()), QPointF(140, 20));
    // The second argument asks for a round table, which starts at 90 × 90 instead of 100 × 80.
    EXPECT_EQ(QSizeF(lastTable().width, lastTable().height), QSizeF(90, 90));
    EXPECT_TRUE(lastTable().round);
    EXPECT_EQ(state.undoDepth(), 2);
}

TEST_F(FloorEditorToolsTest, NewTablesTakeTheNumberAfterTheLargestTrailingOneOfEveryHall)
{
    // The number is read from the end of the name with surrounding spaces ignored: \"VIP 12 \"
    // gives 12, so the next is 13. A run of digits too long for the integer is skipped, which
    // leaves 4 and gives 5. At the largest 64-bit value there is no next number, so the same one
    // is used again and does not overflow.
    const struct
    {
        const char *label;
        QList<MenuTable> tables;
        const char *expected;
    } cases[] = {
        {"none", {}, "Table 1"},
        {"Table 3, VIP 12 with a space, Bar",
         {named("a", "Table 3"), named("b", "VIP 12 "), named("c", "Bar")},
         "Table 13"},
        {"another hall counts", {named("a", "Table 2"), named("b", "T 40", "Terrace")}, "Table 41"},
        {"gaps are not filled", {named("a", "Table 1"), named("b", "Table 9")}, "Table 10"},
        {"a 30-digit run is ignored",
         {named("a", "Table 4"), named("b", "Table 123456789012345678901234567890")},
         "Table 5"},
        {"the largest number stays addable",
         {named("a", "Table 9223372036854775807")},
         "Table 9223372036854775807"},
    };
    for (const auto &c : cases) {
        state.load(c.tables, {});
        // The default hall is on show even in the case where T 40 stands in Terrace, so the 41
        // shows that the count crosses halls.
        state.setCurrentHall(QString());
        state.addTable(Word);
        EXPECT_EQ(lastTable().name, QString::fromUtf8(c.expected)) << c.label;
        EXPECT_EQ(state.tables().size(), c.tables.size() + 1) << c.label;
    }
}

TEST_F(FloorEditorToolsTest, NewItemsLandOnTheFirstFreeSpotOfTheHallOnShow)
{
    // Spots lie on steps of 20. The underlay 400 high grows to 410, so the first free row is 420.
    // The table turned by 90 still counts as 200 wide: 20 + 200 + 10 is 230 and the next step is
    // 240. Turned about its centre it would reach just 150, and 160 would have been free.
    const struct
    {
        const char *label;
        QList<MenuTable> tables;
        QList<FloorObject> objects;
        QSizeF size;
        QPointF expected;
    } cases[] = {
        {"an underlay 1000 × 400 pushes items below it",
         {},
         {floorObject({"image", nullptr, nullptr, 0, 0, 1000, 400})},
         {100, 80},
         {20, 420}},
        {"an object 1000 wide finds no row", {}, {}, {1000, 12}, {20, 20}},
        {"a box 970 wide fits at 20", {}, {}, {970, 12}, {20, 20}},
        {"touching a grown box is free",
         {floorTable({.id = "a", .x = 30, .y = 30, .w = 80, .h = 80})},
         {},
         {80, 80},
         {120, 20}},
        {"another hall's items do not count",
         {floorTable({.id = "a", .x = 20, .y = 20, .zone = "B"}), named("b", "Far")},
         {},
         {100, 80},
         {20, 20}},
        {"rotation is ignored",
         {floorTable({.id = "a", .x = 20, .y = 20, .w = 200, .h = 40, .rotation = 90})},
         {},
         {100, 80},
         {240, 20}},
    };
    for (const auto &c : cases) {
        state.load(c.tables, c.objects);
        state.setCurrentHall(QString());
        // Asks for the spot directly, so a box can have any size. 970 wide ends at 990, inside the
        // plan's 1000; 1000 wide fits nowhere from 20 on, and the answer falls back to the corner.
        EXPECT_EQ(state.freeSpot(c.size.width(), c.size.height()), c.expected) << c.label;
    }
}

TEST_F(FloorEditorToolsTest, DecorPresetsGiveTheirKindSizeColourAndLabel)
{
    state.load({}, {});
    // The same text is offered to all four, but the half circle and the label take it while the
    // wall and the plant stay without one. The label in turn has no colour. Unset is expected as
    // nullopt, not as an empty string.
    const struct
    {
        const char *tool;
        const char *kind;
        QSizeF size;
        std::optional<QString> color;
        std::optional<QString> label;
    } cases[] = {
        {"wall", "rect", {300, 12}, QStringLiteral("#55555C"), std::nullopt},
        {"plant", "circle", {44, 44}, QStringLiteral("#2F855A"), std::nullopt},
        {"half", "half", {240, 120}, QStringLiteral("#6D28D9"), QStringLiteral("Scène")},
        {"text", "label", {200, 40}, std::nullopt, QStringLiteral("Scène")},
    };
    for (const auto &c : cases) {
        const std::optional<DecorPreset> p = decorPreset(QString::fromUtf8(c.tool));
        ASSERT_TRUE(p) << c.tool;
        state.addObject(*p, QStringLiteral("Scène"));
        const EObj &o = state.objects().last();
        EXPECT_EQ(o.kind, QString::fromUtf8(c.kind)) << c.tool;
        EXPECT_EQ(QSizeF(o.width, o.height), c.size) << c.tool;
        EXPECT_EQ(o.color, c.color) << c.tool;
        EXPECT_EQ(o.label, c.label) << c.tool;
        EXPECT_EQ(o.rotation, 0) << c.tool;
        EXPECT_FALSE(o.fontSize || o.textRotation || o.image) << c.tool;
        // The objects of earlier cases stay on the plan, so this also shows that a new object
        // replaces the selection and does not join it.
        EXPECT_EQ(state.selection(), QList<EditorId>{o.key}) << c.tool;
    }
    // An unknown tool name gives no preset, which is why the loop asserts the optional before
    // using it.
    EXPECT_FALSE(decorPreset(u"stair"));
    EXPECT_EQ(decorPresets().size(), 9);
}

TEST_F(FloorEditorToolsTest, ABatchIsOneStepOfNumberedTablesThatAvoidEachOther)
{
    state.load({}, {});
    state.addBatch(6, Word);
    ASSERT_EQ(state.tables().size(), 6);
    // Steps of 120: a table 100 wide at 20 grows to 130, and the next step of 20 is 140. Each
    // table must see those placed before it in the same batch.
    const QList<double> xs{20, 140, 260, 380, 500, 620};
    for (qsizetype i = 0; i < 6; ++i) {
        EXPECT_EQ(at(state.tables()[i]), QPointF(xs[i], 20)) << i;
        EXPECT_EQ(state.tables()[i].name, QStringLiteral("Table %1").arg(i + 1)) << i;
    }
    // A single added table ends up selected; a batch leaves nothing selected.
    EXPECT_TRUE(state.selection().isEmpty());
    EXPECT_EQ(state.undoDepth(), 1);
    // One undo must take back all six, since the batch is one step.
    state.undo();
    EXPECT_TRUE(state.tables().isEmpty());

    // On a small free area the tables that find no place stack in the corner.
    state.load({}, {floorObject({"image", nullptr, nullptr, 0, 150, 1000, 550})});
    state.setCurrentHall(QString());
    // The underlay grown by 10 begins at y 140. A table at y 20 ends at 100 and fits; the next row
    // clear of the first would start at 120 and end at 200, so there is room for one row.
    state.addBatch(50, Word);
    ASSERT_EQ(state.tables().size(), 50);
    qsizetype corner = 0;
    for (const ETable &t : state.tables())
        corner += at(t) == QPointF(20, 20) ? 1 : 0;
    // One row of eight fits above the underlay; the first of them is in the corner too.
    EXPECT_EQ(at(state.tables()[7]), QPointF(860, 20));
    EXPECT_EQ(at(state.tables()[8]), QPointF(20, 20));
    // Eight tables found a place, one of them in the corner; the other 42 fell back to it, which
    // makes 43.
    EXPECT_EQ(corner, 43);
    EXPECT_EQ(state.tables().last().name, u"Table 50");
}

TEST_F(FloorEditorToolsTest, HallsAreProposedAddedAndRenamedByTheirTrimmedName)
{
    const QString pattern = QStringLiteral("Hall {n}");
    state.load({floorTable({.id = "a", .x = 20, .y = 20}),
                floorTable({.id = "b", .x = 20, .y = 20, .zone = "Hall 3"})},
               {});
    // The default hall has the empty string as its key and is listed like any other.
    ASSERT_EQ(state.halls(), QStringList({QString(), QStringLiteral("Hall 3")}));
    EXPECT_EQ(state.proposedHallName(pattern), u"Hall 4");

    // The order matters: the first two are refused and leave no step, the last adds Terrace. Names
    // are trimmed before they are compared, so \" Hall 3 \" meets the existing hall.
    const struct
    {
        const char *label;
        const char *name;
        HallEdit result;
    } adds[] = {
        {"spaces only", "   ", HallEdit::Unchanged},
        {"an existing key", " Hall 3 ", HallEdit::Exists},
        {"new", "  Terrace ", HallEdit::Done},
    };
    for (const auto &c : adds)
        EXPECT_EQ(state.addHall(QString::fromUtf8(c.name)), c.result) << c.label;
    EXPECT_EQ(state.halls().last(), u"Terrace");
    EXPECT_EQ(state.currentHall(), u"Terrace");
    EXPECT_EQ(state.undoDepth(), 1);

    // renameHall() works on the hall on show, so Hall 3 has to be chosen first.
    state.setCurrentHall(QStringLiteral("Hall 3"));
    const struct
    {
        const char *label;
        const char *name;
        HallEdit result;
    } renames[] = {
        {"only surrounding spaces differ", " Hall 3  ", HallEdit::Unchanged},
        {"empty", "", HallEdit::Unchanged},
        {"another hall's key", "Terrace", HallEdit::Exists},
        {"new", "Garden", HallEdit::Done},
    };
    for (const auto &c : renames)
        EXPECT_EQ(state.renameHall(QString::fromUtf8(c.name)), c.result) << c.label;
    // The renamed hall keeps its position in the list.
    EXPECT_EQ(state.halls(),
              QStringList({QString(), QStringLiteral("Garden"), QStringLiteral("Terrace")}));
    EXPECT_EQ(state.currentHall(), u"Garden");
    // A hall is the zone its items carry, so renaming has to rewrite the tables in it, and the
    // undo below has to put the old zone back.
    EXPECT_EQ(state.tables()[1].zone, u"Garden");
    EXPECT_EQ(state.undoDepth(), 2);
    state.undo();
    EXPECT_EQ(state.tables()[1].zone, u"Hall 3");
}

TEST_F(FloorEditorToolsTest, DeletingAHallListsOnlyItsSavedTablesForTheNextSave)
{
    state.load({floorTable({.id = "saved", .x = 20, .y = 20, .zone = "B"}),
                floorTable({.id = "other", .x = 20, .y = 20, .zone = "A"})},
               {floorObject({"image", nullptr, nullptr, 0, 0, 500, 500, 0, "B"})});
    state.setCurrentHall(QStringLiteral("B"));
    // This table has no id, so it goes with the hall but must be missing from the list of deleted
    // ids.
    state.addTable(Word);
    ASSERT_EQ(state.tables().size(), 3);
    state.deleteHall();
    EXPECT_EQ(state.deletedTableIds(), QStringList{QStringLiteral("saved")});
    EXPECT_EQ(state.tables().size(), 1);
    EXPECT_TRUE(state.objects().isEmpty());
    EXPECT_EQ(state.halls(), QStringList{QStringLiteral("A")});
    // With its hall gone, the state moves on to a hall that still exists.
    EXPECT_EQ(state.currentHall(), u"A");

    // The only hall goes: the plan is empty with the default hall.
    state.deleteHall();
    // There is no state without a hall: when the last one goes, the default hall takes its place.
    EXPECT_TRUE(state.tables().isEmpty());
    EXPECT_EQ(state.halls(), QStringList{QString()});
    // The list grows over both deletions, in their order, because the two belong to the same next
    // save.
    EXPECT_EQ(state.deletedTableIds(),
              QStringList({QStringLiteral("saved"), QStringLiteral("other")}));
}

TEST_F(FloorEditorToolsTest, DuplicatesSeekASpotAloneShiftTogetherAndStayInside)
{
    // The table touches the right edge, 900 + 100 = 1000, and ends at 690 of 700. Shifted by 20 it
    // would be at 920, 630 and is held to 900, 620, while the wall still moves by the full 20 to
    // 120, 320.
    const MenuTable edge = floorTable({.id = "e", .x = 900, .y = 610, .w = 100, .h = 80});
    const FloorObject wall = floorObject({"rect", "#55555C", nullptr, 100, 300, 300, 12});
    const struct
    {
        const char *label;
        QList<MenuTable> tables;
        QList<FloorObject> objects;
        bool moveUnderlay;
        QList<QPointF> copies; // top-left corners of the copies, tables first as selected
    } cases[] = {
        {"one table seeks a spot",
         {floorTable({.id = "a", .x = 20, .y = 20, .w = 100, .h = 80})},
         {},
         false,
         {{140, 20}}},
        {"a table and a wall shift by 20",
         {floorTable({.id = "a", .x = 300, .y = 100, .w = 100, .h = 80})},
         {wall},
         false,
         {{320, 120}, {120, 320}}},
        {"a copy near the edge stays inside", {edge}, {wall}, false, {{900, 620}, {120, 320}}},
        {"an underlay alone copies nothing",
         {},
         {floorObject({"image", nullptr, nullptr, 0, 0, 1000, 700})},
         true,
         {}},
    };
    for (const auto &c : cases) {
        state.load(c.tables, c.objects);
        state.setCurrentHall(QString());
        // Set before hallItems() is read, as the last case needs the underlay itself in the
        // selection to show that it is not copied.
        state.setMoveUnderlay(c.moveUnderlay);
        for (EditorId id : state.hallItems())
            state.toggle(id);
        // Copies are appended, so whatever lies past these counts after the call is a copy.
        const qsizetype tables = state.tables().size();
        const qsizetype objects = state.objects().size();
        state.duplicateSelection(Word);
        QList<QPointF> got;
        for (qsizetype i = tables; i < state.tables().size(); ++i)
            got << at(state.tables()[i]);
        for (qsizetype i = objects; i < state.objects().size(); ++i)
            got << QPointF(state.objects()[i].x, state.objects()[i].y);
        EXPECT_EQ(got, c.copies) << c.label;
        // The selection passes from the originals to the copies; with nothing copied it ends
        // empty.
        EXPECT_EQ(state.selection().size(), c.copies.size()) << c.label;
        // Holds for the underlay case too: the call counts as a step even when it copies nothing.
        EXPECT_EQ(state.undoDepth(), 1) << c.label;
        EXPECT_TRUE(state.dirty()) << c.label;
        if (state.tables().size() > tables) {
            const ETable &copy = state.tables().last();
            EXPECT_FALSE(copy.id) << c.label;
            // The copy takes a fresh number, not its source's name. It now holds the largest one,
            // so it is one below the next number.
            EXPECT_EQ(copy.name, QStringLiteral("Table %1").arg(state.nextTableNumber() - 1))
                << c.label;
            EXPECT_EQ(copy.seats, state.tables()[0].seats) << c.label;
        }
    }
}
