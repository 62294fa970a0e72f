// The canvas's pointer gestures on a shown canvas: a press selects, a plain tap narrows a group to
// one item while a drag moves the whole group, Shift and the multi-select mode add and remove, a
// long press toggles, a background tap clears, a band replaces or adds, underlays and other
// halls stay out of reach, and the grid is painted once per scale.

#include "floor/floor_fixture.h"
#include "floor/plan_pointer.h"
#include "screen_host.h"

#include "floor_editor_canvas.h"
#include "floor_editor_state.h"

#include <gtest/gtest.h>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

class FloorEditorCanvasTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An underlay without a picture: nothing is fetched.
        const FloorObject underlay = floorObject({"image", nullptr, nullptr, 0, 0, 1000, 700});
        state.load({floorTable({.id = "a", .x = 100, .y = 100}),
                    floorTable({.id = "b", .x = 300, .y = 100}),
                    floorTable({.id = "c", .x = 500, .y = 100}),
                    floorTable({.id = "other", .x = 100, .y = 400, .zone = "Terrace"})},
                   {underlay});
        canvas = new FloorEditorCanvas(&state);
        canvas->resize(1024, 724);
        host.show(canvas);
    }
    EditorId key(const char *id) const
    {
        for (const ETable &t : state.tables())
            if (t.id == QString::fromLatin1(id))
                return t.key;
        return 0;
    }
    QPointF at(double x, double y) const { return canvas->pixelOf(QPointF(x, y)); }
    void tap(QPointF pos, Qt::KeyboardModifiers mods = {}) { pointerTap(canvas, pos, mods); }
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers mods = {})
    {
        pointerDrag(canvas, from, to, mods);
    }
    QList<EditorId> keys(std::initializer_list<const char *> ids) const
    {
        QList<EditorId> out;
        for (const char *id : ids)
            out << key(id);
        return out;
    }

    FloorEditorState state;
    ScreenHost host{ScreenHost::Options{.size = QSize(1024, 724)}};
    FloorEditorCanvas *canvas = nullptr;
};

} // namespace

TEST_F(FloorEditorCanvasTest, PressesTapsAndModifiersShapeTheSelection)
{
    const struct
    {
        const char *label;
        std::function<void()> act;
        QList<EditorId> selected;
    } cases[] = {
        {"press on a", [&] { tap(at(140, 140)); }, keys({"a"})},
        {"shift adds b", [&] { tap(at(340, 140), Qt::ShiftModifier); }, keys({"a", "b"})},
        {"control adds c", [&] { tap(at(540, 140), Qt::ControlModifier); }, keys({"a", "b", "c"})},
        {"shift on b removes it", [&] { tap(at(340, 140), Qt::ShiftModifier); }, keys({"a", "c"})},
        {"a plain tap narrows to c", [&] { tap(at(540, 140)); }, keys({"c"})},
        {"the background clears", [&] { tap(at(800, 600)); }, {}},
        {"the multi-select mode adds",
         [&] {
             state.setMultiSelect(true);
             tap(at(140, 140));
             tap(at(340, 140));
             state.setMultiSelect(false);
         },
         keys({"a", "b"})},
        // The underlay covers the whole plan but takes no pointer: a tap on it is a background tap.
        {"a tap on the underlay", [&] { tap(at(800, 600)); }, {}},
    };
    for (const auto &c : cases) {
        c.act();
        EXPECT_EQ(state.selection(), c.selected) << c.label;
    }
    EXPECT_EQ(state.undoDepth(), 0);
    EXPECT_FALSE(state.dirty());
}

TEST_F(FloorEditorCanvasTest, DraggingAMemberOfAGroupMovesTheGroupInOneStep)
{
    state.selectAll();
    drag(at(340, 140), at(380, 200));
    EXPECT_EQ(state.selection().size(), 3);
    for (const char *id : {"a", "b", "c"})
        EXPECT_EQ(state.boxOf(key(id))->y(), 160) << id;
    EXPECT_EQ(state.boxOf(key("a"))->x(), 140);
    EXPECT_EQ(state.undoDepth(), 1);
    state.undo();
    EXPECT_EQ(state.boxOf(key("a"))->topLeft(), QPointF(100, 100));

    // Shift-press on a selected item takes it out; once the press drags, it moves alone.
    state.setSel(key("a"));
    state.toggle(key("b"));
    drag(at(340, 140), at(340, 240), Qt::ShiftModifier);
    EXPECT_EQ(state.selection(), keys({"b"}));
    EXPECT_EQ(state.boxOf(key("b"))->y(), 200);
    EXPECT_EQ(state.boxOf(key("a"))->y(), 100);
}

TEST_F(FloorEditorCanvasTest, ALongPressTogglesTheItem)
{
    state.setSel(key("a"));
    state.toggle(key("b"));
    pointerEvent(canvas, QEvent::MouseButtonPress, at(340, 140));
    ASSERT_TRUE(waitUntil([&] { return !state.isSelected(key("b")); }, 5s));
    pointerEvent(canvas, QEvent::MouseButtonRelease, at(340, 140));
    // The release after a long press is no tap: the rest of the group stays.
    EXPECT_EQ(state.selection(), keys({"a"}));
}

TEST_F(FloorEditorCanvasTest, ABandReplacesOrAddsAndLeavesOtherHallsOut)
{
    state.setSel(key("c"));
    drag(at(80, 80), at(420, 150));
    EXPECT_EQ(state.selection(), keys({"a", "b"}));
    EXPECT_FALSE(canvas->band());
    drag(at(480, 80), at(560, 150), Qt::ShiftModifier);
    EXPECT_EQ(state.selection(), keys({"a", "b", "c"}));
    // The terrace's table is neither drawn here nor reached by a band over its place.
    drag(at(50, 350), at(300, 600));
    EXPECT_TRUE(state.selection().isEmpty());
    EXPECT_FALSE(state.hallItems().contains(key("other")));
    EXPECT_EQ(state.undoDepth(), 0);
}

TEST_F(FloorEditorCanvasTest, TheGridIsPaintedOncePerScale)
{
    canvas->grab();
    canvas->grab();
    state.moveSelection({0, 0});
    canvas->grab();
    EXPECT_EQ(canvas->gridPaints(), 1);
    canvas->resize(700, 500);
    canvas->grab();
    EXPECT_EQ(canvas->gridPaints(), 2);
}
