// The floor editor through the program: the owner's PIN, the office home's Floor plan tile, a table
// dragged, resized and rotated with the pointer, a table added without an id, Save, and the
// stand-in's feed holding all of it with an id for the new table; a save while the feed cannot be
// read keeps the working copy; leaving with changes asks, Stay keeps them and Leave goes home.

#include "floor/plan_pointer.h"
#include "floor_editor_flow_support.h"
#include "startup/startup_fixture.h"
#include "widget_taps.h"

#include "cabinet_screen.h"
#include "floor_editor_canvas.h"
#include "floor_editor_screen.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "tovu_toast.h"

#include <QApplication>
#include <QLineEdit>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using tovu::standin::Fault;

namespace {

class FloorEditorFlow : public FloorEditorFlowBase
{
protected:
    const ETable *tableById(FloorEditorState *s, const char *id)
    {
        for (const ETable &t : s->tables())
            if (t.id == str(id))
                return &t;
        return nullptr;
    }
    const boost::json::object *fedTable(const char *id)
    {
        for (const auto &t : server.menu().at("tables").as_array())
            if (t.as_object().at("id") == id)
                return &t.as_object();
        return nullptr;
    }
    void back(FloorEditorScreen *screen)
    {
        screen->findChild<OfficeFooterBar *>()->backButton()->click();
    }
};

} // namespace

TEST_F(FloorEditorFlow, TheOwnerMovesResizesAndTurnsATableAndTheServerGetsThePlan)
{
    FloorEditorScreen *screen = openEditor();
    ASSERT_NE(screen, nullptr);
    FloorEditorState *state = screen->state();
    FloorEditorCanvas *canvas = screen->canvas();
    EXPECT_EQ(state->currentHall(), str("Main hall"));
    EXPECT_TRUE(screen->sidePanelBeside());
    const double s = canvas->layout().scale;
    ASSERT_GT(s, 0);

    // Drag table 1 from (40, 40) by (103, 301): it snaps to (140, 340).
    const EditorId one = tableById(state, "t-main-1")->key;
    const QPointF grip = canvas->pixelOf(QPointF(85, 85));
    pointerDrag(canvas, grip, grip + QPointF(103, 301) * s);
    EXPECT_EQ(*state->boxOf(one), QRectF(140, 340, 90, 90));
    EXPECT_EQ(state->sel(), one);
    EXPECT_TRUE(state->dirty());
    EXPECT_TRUE(screen->unsavedMark()->isVisible());

    // Its resize handle, 37 units wider: 127 while dragging, 130 on release.
    ASSERT_TRUE(canvas->handles());
    const QPointF corner = canvas->handles()->resize;
    pointerDrag(canvas, corner, corner + QPointF(37, 0) * s);
    EXPECT_EQ(*state->boxOf(one), QRectF(140, 340, 130, 90));

    // Its rotate handle, pulled round to the right of its centre: a quarter turn.
    const QPointF knob = canvas->handles()->rotate;
    pointerDrag(canvas, knob, canvas->pixelOf(QPointF(205 + 200, 385)));
    EXPECT_EQ(state->rotationOf(one), 90);
    EXPECT_EQ(state->undoDepth(), 3);

    // A table drawn without an id yet.
    state->change([state](FloorDocument &doc) {
        ETable t;
        t.key = state->newKey();
        t.name = str("Window 9");
        t.zone = str("Main hall");
        t.x = 700;
        t.y = 500;
        doc.tables << t;
    });

    tapWidget(screen->saveButton());
    ASSERT_TRUE(test::waitUntil([&] { return toast(screen) == str("Floor plan saved"); }, 20s));
    EXPECT_FALSE(state->dirty());
    EXPECT_EQ(state->undoDepth(), 0);
    EXPECT_FALSE(screen->unsavedMark()->isVisible());
    const boost::json::object *fed = fedTable("t-main-1");
    ASSERT_NE(fed, nullptr);
    EXPECT_EQ(fed->at("x"), 140);
    EXPECT_EQ(fed->at("y"), 340);
    EXPECT_EQ(fed->at("width"), 130);
    EXPECT_EQ(fed->at("rotation"), 90);
    // The new table came back from the feed with the id the server gave it.
    const ETable *fresh = nullptr;
    for (const ETable &t : state->tables())
        if (t.name == str("Window 9"))
            fresh = &t;
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(fresh->id);
    EXPECT_FALSE(fresh->id->isEmpty());
    EXPECT_NE(fedTable(fresh->id->toUtf8().constData()), nullptr);
    EXPECT_EQ(state->currentHall(), str("Main hall"));
}

TEST_F(FloorEditorFlow, ASaveTheFeedCannotConfirmKeepsTheWorkAndLeavingAsks)
{
    FloorEditorScreen *screen = openEditor();
    ASSERT_NE(screen, nullptr);
    FloorEditorState *state = screen->state();
    FloorEditorCanvas *canvas = screen->canvas();
    const double s = canvas->layout().scale;
    const EditorId two = tableById(state, "t-main-2")->key;
    const QPointF grip = canvas->pixelOf(QPointF(225, 85));
    pointerDrag(canvas, grip, grip + QPointF(0, 400) * s);
    EXPECT_EQ(*state->boxOf(two), QRectF(180, 440, 90, 90));

    // The save lands, but the sync after it cannot read the feed: the editor keeps its copy.
    server.http().setFault(Get, str("/api/pos/:locationId/menu"), Fault{.status = 500});
    server.http().setFault(str("PUT"), str("/api/pos/:locationId/floor"), Fault{.delayMs = 300});
    tapWidget(screen->saveButton());
    // While it runs, Save is disabled and a second press sends nothing.
    EXPECT_TRUE(state->saving());
    EXPECT_FALSE(screen->saveButton()->isButtonEnabled());
    tapWidget(screen->saveButton());
    ASSERT_TRUE(test::waitUntil([&] { return toast(screen) == str("Floor plan saved"); }, 20s));
    EXPECT_EQ(fedTable("t-main-2")->at("y"), 440);
    EXPECT_EQ(server.http().countRequests(str("PUT"), str("/api/pos/:locationId/floor")), 1);
    EXPECT_TRUE(screen->saveButton()->isButtonEnabled());
    EXPECT_TRUE(state->dirty());
    EXPECT_TRUE(screen->unsavedMark()->isVisible());
    EXPECT_EQ(state->undoDepth(), 1);
    EXPECT_EQ(*state->boxOf(two), QRectF(180, 440, 90, 90));
    server.http().clearFaults();

    // Back with unsaved changes asks; Stay keeps the screen and its history.
    back(screen);
    ASSERT_TRUE(test::waitUntil([&] { return inModal<QWidget>(str("tovuConfirmCancel")); }, 5s));
    tapWidget(inModal<QWidget>(str("tovuConfirmCancel")));
    ASSERT_TRUE(test::waitUntil([&] { return topModal() == nullptr; }, 5s));
    EXPECT_TRUE(topIs("FloorEditorScreen"));
    EXPECT_EQ(state->undoDepth(), 1);
    back(screen);
    ASSERT_TRUE(test::waitUntil([&] { return inModal<QWidget>(str("tovuConfirmOk")); }, 5s));
    tapWidget(inModal<QWidget>(str("tovuConfirmOk")));
    ASSERT_TRUE(test::waitUntil([&] { return topIs("cabinetScreen"); }, 5s));
}

TEST_F(FloorEditorFlow, ShortcutsWorkWithControlOrCommandButNotInATextField)
{
    FloorEditorScreen *screen = openEditor();
    ASSERT_NE(screen, nullptr);
    FloorEditorState *state = screen->state();
    FloorEditorCanvas *canvas = screen->canvas();
    const EditorId one = tableById(state, "t-main-1")->key;
    qsizetype all = 0;
    for (EditorId id : state->hallItems())
        all += state->isUnderlay(id) ? 0 : 1;
    state->setSel(one);
    state->moveSelection({100, 0});
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        double x; // table 1's left edge after the key
        qsizetype selected;
    } cases[] = {
        {Qt::Key_A, Qt::ControlModifier, 140, all},
        {Qt::Key_Escape, Qt::NoModifier, 140, 0},
        {Qt::Key_A, Qt::MetaModifier, 140, all},
    };
    for (const auto &c : cases) {
        QTest::keyClick(canvas, c.key, c.mods);
        EXPECT_EQ(state->boxOf(one)->x(), c.x) << int(c.key);
        EXPECT_EQ(state->selection().size(), c.selected) << int(c.key);
    }
    EXPECT_TRUE(topIs("FloorEditorScreen")) << "Escape clears the selection, not the screen";
    EXPECT_EQ(state->undoDepth(), 0);

    // Undo and redo on both modifiers, through a drag's one step.
    state->clearSelection();
    const QPointF grip = canvas->pixelOf(QPointF(185, 85));
    pointerDrag(canvas, grip, grip + QPointF(0, 300) * canvas->layout().scale);
    const QRectF moved = *state->boxOf(one);
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(state->boxOf(one)->y(), 40);
    QTest::keyClick(canvas, Qt::Key_Z, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_EQ(*state->boxOf(one), moved);
    QTest::keyClick(canvas, Qt::Key_Z, Qt::MetaModifier);
    QTest::keyClick(canvas, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(*state->boxOf(one), moved);

    // A focused text field keeps its keys.
    auto *field = new QLineEdit(screen->sidePanel());
    field->show();
    QApplication::setActiveWindow(field->window());
    field->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }, 2s));
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(*state->boxOf(one), moved);
    EXPECT_TRUE(state->selection().isEmpty());
}
