// The floor editor's tools through the program: the owner's PIN, the Floor plan tile, a new hall
// named Garden in the text dialog, a table, a batch counted on the number pad and a wall from the
// tool bar, a PNG from the picker laid under the hall, then Save, and the stand-in's feed holding
// the new hall's items and its underlay; duplicating on either modifier, and a hall name that
// exists already.

#include "floor_editor_flow_support.h"
#include "widget_taps.h"

#include "cabinet_screen.h"
#include "floor_editor_canvas.h"
#include "floor_editor_screen.h"
#include "floor_editor_tools.h"
#include "form_text_field.h"
#include "kit_bar_button.h"
#include "kit_widgets.h"
#include "office_form.h"
#include "text_editor.h"
#include "till_dialogs.h"
#include "tovu_toast.h"

#include <QImage>
#include <QTemporaryDir>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

class FloorEditorToolsFlow : public FloorEditorFlowBase
{
protected:
    QList<const boost::json::object *> fed(const char *list, const char *zone)
    {
        QList<const boost::json::object *> out;
        for (const auto &v : server.menu().at(list).as_array())
            if (const auto *z = v.as_object().if_contains("zone"); z && *z == zone)
                out << &v.as_object();
        return out;
    }
};

} // namespace

TEST_F(FloorEditorToolsFlow, ANewHallGetsATableABatchAndAWallAndTheServerGetsThem)
{
    FloorEditorScreen *screen = openEditor();
    ASSERT_NE(screen, nullptr);
    FloorEditorState *state = screen->state();
    FloorHallTabs *tabs = screen->hallTabs();
    FloorToolBar *bar = screen->toolBar();
    ASSERT_TRUE(tabs && bar);

    // The add chip proposes the next free "Hall n"; the owner types Terrace.
    tapWidget(tabs->addChip());
    ASSERT_TRUE(test::waitUntil([&] { return inModal<TextEditor>() != nullptr; }, 5s));
    TextEditor *editor = inModal<TextEditor>();
    EXPECT_TRUE(editor->field()->text().startsWith(str("Hall ")));
    editor->field()->setText(str("  Garden "));
    tapWidget(editor->saveButton());
    ASSERT_TRUE(test::waitUntil([&] { return state->currentHall() == str("Garden"); }, 5s));
    ASSERT_TRUE(test::waitUntil([&] { return topModal() == nullptr; }, 5s));
    EXPECT_EQ(tabs->hallChips().last()->label(), str("Garden"));
    EXPECT_TRUE(tabs->hallChips().last()->isSelected());

    const qsizetype before = state->tables().size();
    tapWidget(bar->tool(str("table")));
    ASSERT_EQ(state->selection().size(), 1);
    tapWidget(bar->tool(str("several")));
    ASSERT_TRUE(test::waitUntil([&] { return inModal<NumberPad>() != nullptr; }, 5s));
    NumberPad *pad = inModal<NumberPad>();
    EXPECT_EQ(pad->shownValue(), str("6"));
    tapWidget(pad->keypad()->keyButton(str("3")));
    tapWidget(pad->doneButton());
    ASSERT_TRUE(test::waitUntil([&] { return state->tables().size() == before + 4; }, 5s));
    EXPECT_TRUE(state->selection().isEmpty());
    tapWidget(bar->tool(str("wall")));
    EXPECT_EQ(state->undoDepth(), 4);
    EXPECT_TRUE(bar->undoButton()->hasOnTap());
    EXPECT_FALSE(bar->redoButton()->hasOnTap());

    // The underlay: the picker offers the six kinds and gives a 400 × 200 PNG.
    QTemporaryDir dir;
    const QString plan = dir.filePath(str("Garden plan.png"));
    QImage picture(400, 200, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(plan));
    plugins.filePicker->answers.push_back(plan);
    tapWidget(bar->tool(str("underlay")));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (const EObj &o : state->objects())
                if (o.zone == str("Garden") && o.isUnderlay())
                    return true;
            return false;
        },
        20s));
    ASSERT_EQ(plugins.filePicker->filters.size(), 1);
    EXPECT_EQ(plugins.filePicker->filters[0][0].patterns,
              QStringList({str("*.jpg"),
                           str("*.jpeg"),
                           str("*.png"),
                           str("*.webp"),
                           str("*.heic"),
                           str("*.pdf")}));
    EXPECT_TRUE(bar->tool(str("underlay"))->isButtonEnabled()) << "idle again";

    tapWidget(screen->saveButton());
    ASSERT_TRUE(test::waitUntil([&] { return toast(screen) == str("Floor plan saved"); }, 20s));
    const QList<const boost::json::object *> tables = fed("tables", "Garden");
    ASSERT_EQ(tables.size(), 4);
    for (const auto *t : tables)
        EXPECT_FALSE(t->at("id").as_string().empty());
    // The underlay first, then the wall.
    const QList<const boost::json::object *> objects = fed("floorObjects", "Garden");
    ASSERT_EQ(objects.size(), 2);
    EXPECT_EQ(objects[0]->at("kind"), "image");
    EXPECT_FALSE(objects[0]->at("image").as_string().empty());
    EXPECT_EQ(objects[0]->at("width"), 1000);
    EXPECT_EQ(objects[0]->at("height"), 500);
    EXPECT_EQ(objects[1]->at("color"), "#55555C");
    EXPECT_EQ(objects[1]->at("width"), 300);
    EXPECT_EQ(state->currentHall(), str("Garden"));
}

TEST_F(FloorEditorToolsFlow, DuplicateTakesControlOrCommandAndAnExistingHallNameIsRefused)
{
    FloorEditorScreen *screen = openEditor();
    ASSERT_NE(screen, nullptr);
    FloorEditorState *state = screen->state();
    const qsizetype before = state->tables().size();
    tapWidget(screen->toolBar()->tool(str("round")));
    for (const Qt::KeyboardModifier mod : {Qt::ControlModifier, Qt::MetaModifier})
        QTest::keyClick(screen->canvas(), Qt::Key_D, mod);
    EXPECT_EQ(state->tables().size(), before + 3);
    EXPECT_TRUE(state->tables().last().round);

    // "Select several" switches the mode without a step.
    const qsizetype depth = state->undoDepth();
    screen->toolBar()->selectSeveralChip()->click();
    EXPECT_TRUE(state->multiSelect());
    EXPECT_TRUE(screen->toolBar()->selectSeveralChip()->isSelected());
    screen->toolBar()->selectSeveralChip()->click();
    EXPECT_FALSE(state->multiSelect());
    EXPECT_EQ(state->undoDepth(), depth);

    tapWidget(screen->hallTabs()->addChip());
    ASSERT_TRUE(test::waitUntil([&] { return inModal<TextEditor>() != nullptr; }, 5s));
    // The plan already has a Terrace: its name with spaces round it is the same name.
    inModal<TextEditor>()->field()->setText(str(" Terrace "));
    tapWidget(inModal<TextEditor>()->saveButton());
    ASSERT_TRUE(test::waitUntil(
        [&] { return toast(screen) == str("A hall with this name already exists"); }, 5s));
    EXPECT_EQ(state->halls().count(str("Terrace")), 1);
}
