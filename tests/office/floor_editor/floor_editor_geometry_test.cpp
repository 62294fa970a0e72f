// The editor's plan arithmetic without widgets: the canvas's scale, moving a selection inside the
// plan, the snap on release, the band, hit tests over turned items, resizing in an item's own axes
// and the rotate handle's steps.

#include "floor/floor_fixture.h"

#include "floor_editor_geometry.h"
#include "floor_editor_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace tovu;
using namespace tovu::floor_editor;
using namespace tovu::test;

namespace {

// Compares each side within a millionth, since turned boxes come out of sines and cosines and need
// not be exact. The label names the table row that failed, and all four sides are reported.
void expectRect(const QRectF &got, const QRectF &want, const std::string &label)
{
    EXPECT_NEAR(got.x(), want.x(), 1e-6) << label;
    EXPECT_NEAR(got.y(), want.y(), 1e-6) << label;
    EXPECT_NEAR(got.width(), want.width(), 1e-6) << label;
    EXPECT_NEAR(got.height(), want.height(), 1e-6) << label;
}

// A pointer at `degrees` from straight above the centre, clockwise.
QPointF pointerAt(double degrees)
{
    // Plan y grows downwards, hence the minus on the cosine: 0 degrees gives (0, -100), straight
    // above, and 90 gives (100, 0), to the right. The result is an offset from the centre, not a
    // plan point.
    const double t = degrees * std::numbers::pi / 180.0;
    return {100 * std::sin(t), -100 * std::cos(t)};
}

} // namespace

TEST(FloorEditorGeometryTest, TheCanvasFitsThePlanIntoItsInsetSlot)
{
    // The inset is 12 on every side, which leaves 1000 × 500 for a plan of 1000 × 700. Height is
    // the tighter fit, 500 / 700 against 1000 / 1000, so it sets the scale and the width shrinks
    // to about 714.
    const CanvasLayout l = canvasLayout(QSizeF(1024, 524));
    EXPECT_NEAR(l.scale, 500.0 / 700.0, 1e-9);
    EXPECT_NEAR(l.area.width(), 714.2857, 1e-3);
    EXPECT_NEAR(l.area.height(), 500, 1e-9);
    // Centred across, flush under the top inset.
    EXPECT_NEAR(l.area.left(), 12 + (1000 - l.area.width()) / 2, 1e-9);
    EXPECT_NEAR(l.area.top(), 12, 1e-9);
    // The way back takes off the area's corner and divides by the scale. Forgetting either the
    // inset or the centring would shift every pointer position on the plan.
    EXPECT_EQ(l.toPlan(l.area.topLeft() + QPointF(l.scale * 300, l.scale * 200)),
              QPointF(300, 200));
    // Not laid out yet: every point is the plan's corner.
    EXPECT_EQ(canvasLayout(QSizeF(0, 0)).toPlan(QPointF(40, 40)), QPointF(0, 0));
}

// One shift is worked out for the whole selection, so the gaps between items survive: with left
// edges at 5 and 300, a pull of -30 becomes -5 for both. Across and down are limited separately. A
// box from -50 to 40 may shift by 50 to 960, so both -5 and 2 become 50. At 1100 wide no shift
// fits, and that axis gets 0.
TEST(FloorEditorGeometryTest, AMoveStopsTheWholeSelectionAtThePlansEdge)
{
    const struct
    {
        const char *label;
        QList<QRectF> boxes;
        QPointF delta;
        QPointF moved;
    } cases[] = {
        {"right edge at 980", {QRectF(880, 100, 100, 80)}, {50, 0}, {20, 0}},
        {"left edges 5 and 300",
         {QRectF(5, 100, 90, 90), QRectF(300, 100, 90, 90)},
         {-30, 0},
         {-5, 0}},
        {"bottom edge at 690", {QRectF(10, 600, 90, 90)}, {0, 25}, {0, 10}},
        {"free inside", {QRectF(400, 300, 90, 90)}, {-40, 35}, {-40, 35}},
        // Sticking out already: pulled in by at least 50 whichever way the pointer goes.
        {"left at -50, pushed left", {QRectF(-50, 100, 90, 90)}, {-5, 0}, {50, 0}},
        {"left at -50, pushed right", {QRectF(-50, 100, 90, 90)}, {2, 0}, {50, 0}},
        // Wider than the plan: it cannot fit, so it stays still across but still moves down.
        {"1100 wide", {QRectF(-50, 100, 1100, 90)}, {30, 20}, {0, 20}},
        {"1100 wide beside a small one",
         {QRectF(400, 100, 90, 90), QRectF(-50, 300, 1100, 90)},
         {-30, -20},
         {0, -20}},
        {"750 tall", {QRectF(100, -20, 90, 750)}, {10, 10}, {10, 0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(limitMove(c.boxes, c.delta), c.moved) << c.label;
}

TEST(FloorEditorGeometryTest, ReleaseSnapsToTensInsideThePlan)
{
    // The size is settled before the position, because the room left depends on it: 985 rounds to
    // 990, but a table 100 wide has to start at 900 to end at 1000. A side is rounded and then
    // raised to the minimum, so 12 × 34 becomes 40 × 40. For square items the width decides: 47 ×
    // 95 gives 50 × 50.
    const struct
    {
        const char *label;
        QRectF box;
        double minSide;
        bool square;
        QRectF snapped;
    } cases[] = {
        {"table at 123.4, 125",
         QRectF(123.4, 125, 90, 90),
         TableSnapMinSide,
         false,
         QRectF(120, 130, 90, 90)},
        {"100 wide at 985",
         QRectF(985, 100, 100, 80),
         TableSnapMinSide,
         false,
         QRectF(900, 100, 100, 80)},
        {"1100 wide",
         QRectF(300, 100, 1100, 80),
         TableSnapMinSide,
         false,
         QRectF(0, 100, 1100, 80)},
        {"round 47 × 95",
         QRectF(200, 200, 47, 95),
         TableSnapMinSide,
         true,
         QRectF(200, 200, 50, 50)},
        {"small table",
         QRectF(200, 200, 12, 34),
         TableSnapMinSide,
         false,
         QRectF(200, 200, 40, 40)},
        {"circle 4 × 30",
         QRectF(200, 200, 4, 30),
         ObjectSnapMinSide,
         true,
         QRectF(200, 200, 10, 10)},
        {"object 6 × 6",
         QRectF(200, 200, 6, 6),
         ObjectSnapMinSide,
         false,
         QRectF(200, 200, 10, 10)},
        {"halves away from zero",
         QRectF(-5, 695, 90, 5),
         TableSnapMinSide,
         false,
         QRectF(0, 695, 90, 40)},
    };
    for (const auto &c : cases)
        expectRect(snapBox(c.box, c.minSide, c.square), c.snapped, c.label);
}

TEST(FloorEditorGeometryTest, TheBandTakesItemsItOverlapsWithSomeArea)
{
    // The band is dragged here from its bottom-right corner to its top-left, and still has to come
    // out with a positive width and height.
    const QRectF band = bandRect(QPointF(200, 200), QPointF(100, 100));
    EXPECT_EQ(band, QRectF(100, 100, 100, 100));
    // Touching edges share no area and do not count. The bar's centre is (160, 245); upright it
    // spans 185 to 305 down the plan and so crosses the band's lower edge at 200, while flat it
    // starts at 240 and misses it.
    const struct
    {
        const char *label;
        QRectF box;
        qint64 rotation;
        bool taken;
    } cases[] = {
        {"box at 190, 150", QRectF(190, 150, 90, 90), 0, true},
        {"left edge exactly 200", QRectF(200, 150, 90, 90), 0, false},
        {"far away", QRectF(500, 500, 90, 90), 0, false},
        // A thin bar below the band reaches into it once turned upright.
        {"thin bar turned", QRectF(100, 240, 120, 10), 90, true},
        {"thin bar flat", QRectF(100, 240, 120, 10), 0, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bandTakes(band, c.box, c.rotation), c.taken) << c.label;
}

TEST(FloorEditorGeometryTest, APointerReachesTheTopmostItemAlongItsTurn)
{
    FloorEditorState state;
    state.load({floorTable({.id = "t-under-wall", .x = 100, .y = 100, .w = 100, .h = 100}),
                floorTable({.id = "t-bar", .x = 400, .y = 300, .w = 200, .h = 20, .rotation = 90})},
               {floorObject({"rect", nullptr, nullptr, 80, 80, 200, 200}),
                floorObject({"label", nullptr, "Stage", 90, 90, 60, 30})});
    // Tables and objects are found through the same kind of key, so a null from table() means the
    // key belongs to an object. Tables answer with their name, objects with their kind, and empty
    // plan with a dash.
    const auto nameAt = [&](QPointF p) -> QString {
        const std::optional<EditorId> id = state.itemAt(p);
        if (!id)
            return QStringLiteral("-");
        if (const ETable *t = state.table(*id))
            return t->name;
        return state.object(*id)->kind;
    };
    // The bar is centred on (500, 310). A quarter turn makes it cover 490 to 510 across and 210 to
    // 410 down, which takes in (500, 250) and leaves out (420, 310).
    const struct
    {
        QPointF point;
        const char *item;
    } cases[] = {
        {{150, 150}, "T-UNDER-WALL"}, // the table lies over the decor
        {{95, 95}, "label"},          // labels over solids
        {{250, 250}, "rect"},
        {{500, 250}, "T-BAR"}, // inside the bar turned upright
        {{420, 310}, "-"},     // inside it only as it was unturned
        {{900, 650}, "-"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(nameAt(c.point), QString::fromLatin1(c.item))
            << c.point.x() << "," << c.point.y();
}

// The delta is in the item's own axes, so widening a turned table by 20 changes its width. The
// stored box is the unturned one around the centre, so holding the turned corner still means
// moving the centre: here from (150, 140) to (150, 150), which puts the box at (90, 110).
TEST(FloorEditorGeometryTest, ResizingKeepsTheItemsOwnTopLeftCorner)
{
    const struct
    {
        const char *label;
        QRectF box;
        double rotation;
        QPointF delta;
        double minSide;
        bool square;
        QRectF resized;
    } cases[] = {
        {"+37, -100",
         QRectF(100, 100, 100, 80),
         0,
         {37, -100},
         TableMinSide,
         false,
         QRectF(100, 100, 137, 40)},
        {"at 90 degrees widened 20",
         QRectF(100, 100, 100, 80),
         90,
         {20, 0},
         TableMinSide,
         false,
         QRectF(90, 110, 120, 80)},
        {"round +25, -60",
         QRectF(100, 100, 100, 100),
         0,
         {25, -60},
         TableMinSide,
         true,
         QRectF(100, 100, 125, 125)},
        {"object to 6",
         QRectF(100, 100, 30, 30),
         0,
         {-40, -40},
         ObjectMinSide,
         false,
         QRectF(100, 100, 6, 6)},
    };
    for (const auto &c : cases)
        expectRect(resizeBox(c.box, c.rotation, c.delta, c.minSide, c.square), c.resized, c.label);
    // The turned corner stays on the plan point (190, 90).
    const QRectF turned = resizeBox(QRectF(100, 100, 100, 80), 90, {20, 0}, TableMinSide, false);
    // Half of the new 120 × 80 size is (60, 40), so this is the item's own top-left corner, turned
    // about the new centre.
    const QPointF corner = turned.center() + rot(QPointF(-60, -40), 90);
    EXPECT_NEAR(corner.x(), 190, 1e-9);
    EXPECT_NEAR(corner.y(), 90, 1e-9);
    // unrot has to undo rot exactly, or a pointer delta taken into an item's axes would drift from
    // the pointer.
    EXPECT_NEAR(unrot(rot(QPointF(3, 4), 37), 37).x(), 3, 1e-9);
}

TEST(FloorEditorGeometryTest, AResizeIsSnappedOnlyWhenItEnds)
{
    FloorEditorState state;
    state.load({floorTable({.id = "t1", .x = 100, .y = 100, .w = 100, .h = 80}),
                floorTable({.id = "t2", .x = 300, .y = 100, .w = 100, .h = 80})},
               {floorObject({"rect", nullptr, nullptr, 500, 500, 30, 30})});
    const EditorId t1 = state.tables()[0].key;
    // During the drag only the smaller drag minimum holds: the width stays at 137, while 80 - 100
    // stops at 40. Rounding at this stage would make the edge jump under the pointer.
    state.resizeItem(t1, {37, -100});
    expectRect(*state.boxOf(t1), QRectF(100, 100, 137, 40), "during the drag");
    state.snapItem(t1);
    expectRect(*state.boxOf(t1), QRectF(100, 100, 140, 40), "released");
    const EditorId wide = state.tables()[1].key;
    // Widening has no upper limit at the plan's edge. At 1100 the table cannot fit across 1000, so
    // the release puts its left edge at 0.
    state.resizeItem(wide, {1000, 0});
    state.snapItem(wide);
    expectRect(*state.boxOf(wide), QRectF(0, 100, 1100, 80), "made 1100 wide");
    const EditorId decor = state.objects()[0].key;
    state.resizeItem(decor, {-40, -40});
    expectRect(*state.boxOf(decor), QRectF(500, 500, 6, 6), "object during the drag");
    // Objects have two minimums: 6 while dragging and 10 once released, so the release can make
    // the item larger.
    state.snapItem(decor);
    expectRect(*state.boxOf(decor), QRectF(500, 500, 10, 10), "object released");
}

TEST(FloorEditorGeometryTest, DraggingMovesTheSelectionInThePlansAxes)
{
    FloorEditorState state;
    state.load(
        {floorTable({.id = "t-turned", .x = 100, .y = 100, .w = 100, .h = 60, .rotation = 90})},
        {floorObject({"rect", nullptr, nullptr, 400, 400, 50, 50})});
    state.selectAll();
    // If the shift were taken in the table's own axes, its quarter turn would send these 40 units
    // down the plan and part it from the object.
    state.moveSelection({40, 0});
    expectRect(*state.boxOf(state.tables()[0].key), QRectF(140, 100, 100, 60), "turned table");
    expectRect(*state.boxOf(state.objects()[0].key), QRectF(440, 400, 50, 50), "object");
    // Released between tens: both snap.
    state.moveSelection({3.6, 0});
    // 143.6 and 443.6 both round back down, so the two items return to where they were.
    state.snapSelection();
    EXPECT_EQ(state.boxOf(state.tables()[0].key)->x(), 140);
    EXPECT_EQ(state.boxOf(state.objects()[0].key)->x(), 440);
}

TEST(FloorEditorGeometryTest, TheRotateHandleTurnsInStepsAndToRightAngles)
{
    // Steps are 5 degrees, or 45 with Shift. Right angles also pull: 93 would round to 95 by steps
    // alone but lands on 90, while 4 is far enough from 0 to become 5. Negative angles come back
    // as their positive equal, so -46 gives 315.
    const struct
    {
        double pointer;
        bool shift;
        qint64 rotation;
    } cases[] = {
        {2, false, 0},
        {4, false, 5},
        {178, false, 180},
        {93, false, 90},
        {-46, false, 315},
        {-90, false, 270},
        {30, true, 45},
        {22, true, 0},
        {88, true, 90},
        {-130, true, 225},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rotationFromPointer(pointerAt(c.pointer), c.shift), c.rotation)
            << c.pointer << (c.shift ? " with Shift" : "");
    // Saved rotations stay within one turn: -90 gains 360, and 725 loses two full turns.
    EXPECT_EQ(normalisedDegrees(-90), 270);
    EXPECT_EQ(normalisedDegrees(725), 5);
}

TEST(FloorEditorGeometryTest, TheHandlesFollowTheItemsTurn)
{
    const QRectF box(100, 100, 100, 80);
    const HandleSpots flat = handleSpots(box, 0, 1.0);
    EXPECT_EQ(flat.resize, QPointF(200, 180));
    EXPECT_EQ(flat.rotate, QPointF(150, 100 - RotateHandleGap));
    // At scale 2 the box's centre is pixel (300, 280) and its half size is (100, 80). The gap to
    // the rotate handle is added in pixels after scaling, so it stays the same at any zoom.
    const HandleSpots turned = handleSpots(box, 90, 2.0);
    // Turned a quarter clockwise: the bottom-right corner lies bottom-left, the top edge faces
    // right.
    EXPECT_NEAR(turned.resize.x(), 300 - 80, 1e-9);
    EXPECT_NEAR(turned.resize.y(), 280 + 100, 1e-9);
    EXPECT_NEAR(turned.rotate.x(), 300 + 80 + RotateHandleGap, 1e-9);
    EXPECT_NEAR(turned.rotate.y(), 280, 1e-9);
}
