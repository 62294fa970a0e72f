// The editor's save: the body of a small plan to the character (key order, the default hall as
// null, rounding, off-plan tables, blank and padded names, the underlay's image, deleted ids),
// loading a feed into halls, and failed saves against the in-process stand-in that keep the
// working copy, the history and the unsaved mark.

#include "api/api_test_fixture.h"
#include "api/office_api_test_support.h"
#include "floor/floor_fixture.h"

#include "api_transport.h"
#include "floor_editor_state.h"
#include "i18n/floor_editor_l10n.h"

#include <gtest/gtest.h>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using tovu::standin::Fault;

namespace {

// Checks what a save sends and what a failed one leaves behind. The first tests load or build a
// plan in a FloorEditorState and read the body, the halls or the next number without a server. The
// failure tests run state.save against the fixture's server, with a fault set on PUT for this
// route, and then compare the document, undo depth, flags and toasts. The last test covers the
// rounded form handed to the painter.
const QString FloorRoute = QStringLiteral("/api/pos/:locationId/floor");

// The texts go in by position: the word for blank names, the success text, the failure text.
FloorSaveTexts englishTexts()
{
    const FloorEditorL &t = floorEditorL(QStringLiteral("en"));
    return {t.tableWord, t.floorPlanSaved, t.noConnectionNotSaved};
}

// Without x the table stays off the plan. It has no saved id, so its entry in the body carries
// none either.
ETable newTable(FloorEditorState &state, const char *name, std::optional<double> x = std::nullopt)
{
    ETable t;
    t.key = state.newKey();
    t.name = QString::fromUtf8(name);
    if (x) {
        t.x = *x;
        t.y = 40;
    }
    return t;
}

// A small plan: Table 7 in the default hall, a padded round table and an underlay on the
// terrace, a rect without a label, and a saved table that is then deleted.
void loadSmallPlan(FloorEditorState &state)
{
    MenuTable seven = floorTable({.id = "t-7", .x = 100, .y = 200, .seats = 4});
    seven.name = QStringLiteral("Table 7");
    MenuTable patio = floorTable({.id = "t-p",
                                  .x = 10,
                                  .y = 20,
                                  .w = 80,
                                  .h = 80,
                                  .rotation = 90,
                                  .round = true,
                                  .seats = 2,
                                  .zone = "Terrace"});
    patio.name = QStringLiteral("  Patio 2 ");
    patio.fontSize = 18;
    MenuTable gone = floorTable({.id = "t-gone", .x = 600, .y = 500});
    FloorObject underlay = floorObject({"image", nullptr, nullptr, 0, 0, 1000, 700, 0, "Terrace"});
    underlay.image = QStringLiteral("/uploads/floor-1.png");
    FloorObject wall = floorObject({"rect", "#334455", nullptr, 0, 0, 1000, 10});
    wall.textRotation = 270;
    // The terrace's underlay is loaded before the default hall's wall, so the body's order shows
    // that objects are grouped by hall.
    state.load({seven, patio, gone}, {underlay, wall});
}

} // namespace

TEST(FloorEditorSaveTest, TheBodyCarriesTheWholePlanInTheServersKeyOrder)
{
    FloorEditorState state;
    loadSmallPlan(state);
    state.setSel(state.tables()[2].key);
    state.deleteSelection();
    // 123.5 goes out as 124 and 300.49 as 300. Both blank names become Table 8, one past Table 7:
    // the two get the same number, whether placed or not.
    state.change([&](FloorDocument &doc) {
        *doc.tables[0].x = 123.5;
        doc.tables << newTable(state, "") << newTable(state, "   ", 300.49);
    });
    const FloorSaveBody body = state.saveBody(QStringLiteral("Table"));
    // Tables come hall by hall, the default hall first since its table was loaded first; that is
    // why the two added last stand before the patio. New tables have no id key at all, and image
    // appears only on the underlay, whereas an absent zone, label or colour is sent as null.
    EXPECT_EQ(
        json::toText(body.withUser(QStringLiteral("u-owner"))),
        QString::fromUtf8(
            R"({"userId":"u-owner","tables":[)"
            R"({"id":"t-7","name":"Table 7","zone":null,"seats":4,"x":124,"y":200,"width":90,"height":90,"shape":"rect","fontSize":null,"rotation":0},)"
            R"({"name":"Table 8","zone":null,"seats":2,"x":null,"y":null,"width":90,"height":90,"shape":"rect","fontSize":null,"rotation":0},)"
            R"({"name":"Table 8","zone":null,"seats":2,"x":300,"y":40,"width":90,"height":90,"shape":"rect","fontSize":null,"rotation":0},)"
            R"({"id":"t-p","name":"Patio 2","zone":"Terrace","seats":2,"x":10,"y":20,"width":80,"height":80,"shape":"circle","fontSize":18,"rotation":90}],)"
            R"("deletedTableIds":["t-gone"],"objects":[)"
            R"({"zone":null,"kind":"rect","label":null,"x":0,"y":0,"width":1000,"height":10,"color":"#334455","fontSize":null,"rotation":0,"textRotation":270},)"
            R"({"zone":"Terrace","kind":"image","label":null,"x":0,"y":0,"width":1000,"height":700,"color":null,"fontSize":null,"rotation":0,"textRotation":null,"image":"/uploads/floor-1.png"}]})"));
    // The names stay as typed until the reload.
    EXPECT_EQ(state.tables()[1].name, QStringLiteral("  Patio 2 "));
    // Deleting again (after an undo and a redo) still names the table once.
    state.undo();
    state.redo();
    EXPECT_EQ(state.saveBody(QStringLiteral("Table")).deletedTableIds,
              QStringList{QStringLiteral("t-gone")});
}

TEST(FloorEditorSaveTest, TheBlankNameTakesTheNumberAfterTheLargest)
{
    const struct
    {
        QStringList names;
        qint64 next;
    } cases[] = {
        {{}, 1},
        {{QStringLiteral("Table 7"), QString()}, 8},
        {{QStringLiteral("VIP"), QStringLiteral("12"), QStringLiteral("Bar 3 ")}, 13},
        {{QStringLiteral("Table 7a")}, 1},
    };
    // Only a number at the end of a name counts, with blanks after it ignored: VIP gives none,
    // "12" and "Bar 3 " give 12 and 3, so 13 is next. "Table 7a" gives none, so counting starts at
    // 1.
    for (const auto &c : cases) {
        FloorEditorState state;
        state.change([&](FloorDocument &doc) {
            for (const QString &name : c.names) {
                ETable t;
                t.key = state.newKey();
                t.name = name;
                doc.tables << t;
            }
        });
        EXPECT_EQ(state.nextTableNumber(), c.next) << c.names.join(u'|').toStdString();
    }
}

TEST(FloorEditorSaveTest, LoadingGathersHallsAndPutsHalllessDecorIntoTheFirst)
{
    MenuTable halfPlaced = floorTable({.id = "t-x", .x = 40, .y = 0, .zone = "T"});
    halfPlaced.y.reset();
    FloorEditorState state;
    state.load({floorTable({.id = "t-1", .x = 10, .y = 10, .zone = "T"}),
                floorTable({.id = "t-2", .x = 10, .y = 10}),
                halfPlaced},
               {floorObject({"rect", nullptr, nullptr, 5, 5, 50, 50})});
    // Halls follow the order in which the tables first name them, so T leads and the default hall,
    // an empty string, comes second.
    EXPECT_EQ(state.halls(), (QStringList{QStringLiteral("T"), QString()}));
    // The default hall on show at the start is one of them, so it stays on show.
    EXPECT_EQ(state.currentHall(), QString());
    EXPECT_EQ(state.tables()[1].zone, QString());
    // Decor without a hall takes the first hall of that list, T here, and not the default one.
    EXPECT_EQ(state.objects()[0].zone, QStringLiteral("T"));
    // One coordinate alone cannot be drawn: the table is off the plan, and is sent so.
    EXPECT_FALSE(state.tables()[2].onPlan());
    EXPECT_FALSE(state.hallItems().contains(state.tables()[2].key));
    const boost::json::array tables = state.saveBody(QStringLiteral("Table")).tables;
    // Index 1 is t-x, not t-2: the body lists both tables of T before the default hall's. Its x of
    // 40 is dropped because y is missing.
    EXPECT_TRUE(tables[1].as_object().at("x").is_null());
    EXPECT_TRUE(tables[1].as_object().at("y").is_null());
    EXPECT_EQ(state.saveBody(QStringLiteral("Table")).objects[0].as_object().at("zone"), "T");

    FloorEditorState empty;
    empty.load({}, {});
    EXPECT_EQ(empty.halls(), QStringList{QString()});
    EXPECT_TRUE(empty.hallItems().isEmpty());
}

// Each test starts with the small plan loaded and one unsaved edit, beside a running server whose
// own feed does not yet hold that edit.
class FloorEditorSaveFailure : public ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        loadSmallPlan(state);
        connect();
        // x goes from 100 to 300: the plan is now dirty and has a step to undo, and 300 is the
        // value looked for on the server once a save gets through.
        state.change([](FloorDocument &doc) { *doc.tables[0].x = 300; });
    }
    void TearDown() override
    {
        // The scale outlives a test, so it is put back here too in case an ASSERT ends one while
        // it is at 0.05.
        setApiTimeoutScale(1);
        ApiFixture::TearDown();
    }
    void connect()
    {
        QObject::connect(&state, &FloorEditorState::toast, [this](const QString &text, bool error) {
            toasts << std::pair{text, error};
        });
    }
    QCoro::Task<void> save()
    {
        return state.save(TovuApi(server.locationId()), QStringLiteral("u-owner"), englishTexts());
    }

    FloorEditorState state;
    QList<std::pair<QString, bool>> toasts;
};

TEST_F(FloorEditorSaveFailure, AFailedSaveSaysWhyAndKeepsEverything)
{
    // A refusal with a text shows that text, one without falls back to the status code, and a 500,
    // a dropped connection and a time-out share the text passed in.
    const struct
    {
        const char *label;
        Fault fault;
        double timeoutScale;
        const char *toast;
    } cases[] = {
        {"refused",
         Fault{.status = 409, .body = QByteArray(R"({"error":"План занят"})")},
         1,
         "План занят"},
        {"refused without a text",
         Fault{.status = 400, .body = QByteArray("{}")},
         1,
         "Ошибка сервера (400)"},
        {"server error", Fault{.status = 500}, 1, "No connection, the plan was not saved"},
        {"dropped", Fault{.drop = true}, 1, "No connection, the plan was not saved"},
        // Last: the server still takes the late request after the editor gave up on it.
        {"time-out", Fault{.delayMs = 1500}, 0.05, "No connection, the plan was not saved"},
    };
    const boost::json::value feedBefore = server.menu().at("tables");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        toasts.clear();
        server.http().clearFaults();
        server.http().setFault(QStringLiteral("PUT"), FloorRoute, c.fault);
        setApiTimeoutScale(c.timeoutScale);
        const FloorDocument before = state.document();
        const qsizetype depth = state.undoDepth();
        test::await(save(), 20s);
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_EQ(toasts[0].first, QString::fromUtf8(c.toast));
        EXPECT_TRUE(toasts[0].second) << "an error toast";
        EXPECT_EQ(state.document(), before);
        EXPECT_EQ(state.undoDepth(), depth);
        EXPECT_TRUE(state.dirty());
        EXPECT_FALSE(state.saving());
        // After a refusal, a 500 or a drop the server's tables must be as before; the time-out
        // case is left out because of its late request.
        if (c.timeoutScale == 1) {
            EXPECT_EQ(server.menu().at("tables"), feedBefore);
        }
    }
    // And the user can save again: the plan reaches the server.
    server.http().clearFaults();
    setApiTimeoutScale(1);
    test::await(save(), 20s);
    EXPECT_EQ(server.menu().at("tables").as_array()[0].as_object().at("x"), 300);
}

TEST_F(FloorEditorSaveFailure, WhileASaveRunsThePlanTakesNoEditsAndASecondSaveWaits)
{
    // The delay of 300 ms keeps the first save open while the edits below are tried, and the 500
    // ends it as a failure.
    server.http().setFault(QStringLiteral("PUT"), FloorRoute, Fault{.status = 500, .delayMs = 300});
    QCoro::Task<void> first = save();
    // Calling save starts it at once, up to its first wait, so the flag is set before anything is
    // awaited.
    ASSERT_TRUE(state.saving());
    EXPECT_FALSE(state.change([](FloorDocument &doc) { doc.tables[0].seats = 12; }));
    state.undo();
    EXPECT_EQ(state.tables()[0].seats, 4);
    // Had the undo gone through, x would be back at 100.
    EXPECT_EQ(*state.tables()[0].x, 300);
    test::await(save(), 5s); // returns at once
    test::await(std::move(first), 20s);
    EXPECT_EQ(server.http().countRequests(QStringLiteral("PUT"), FloorRoute), 1);
    EXPECT_FALSE(state.saving());
    // A failed save opens the plan for edits again: the edit that was turned away above now goes
    // in.
    EXPECT_TRUE(state.change([](FloorDocument &doc) { doc.tables[0].seats = 12; }));
}

TEST(FloorEditorSaveTest, ThePaintersFormRoundsHalvesAwayFromZero)
{
    const struct
    {
        double at;
        qint64 drawn;
    } cases[] = {{123.5, 124}, {123.49, 123}, {-2.5, -3}, {-2.4, -2}, {0, 0}};
    // Halves go outwards on both sides of zero: 123.5 to 124 and -2.5 to -3, where adding 0.5 and
    // taking the floor would give -2.
    for (const auto &c : cases) {
        ETable t;
        t.x = c.at;
        t.y = c.at;
        EXPECT_EQ(t.view().x, c.drawn) << c.at;
        EObj o;
        o.y = c.at;
        EXPECT_EQ(o.view().y, c.drawn) << c.at;
    }
    ETable sized;
    sized.width = 123.5;
    sized.height = 47.49;
    EXPECT_EQ(sized.view().width, 124);
    EXPECT_EQ(sized.view().height, 47);
    // Off the plan and not saved yet: no position and an empty id; the default hall passes as "".
    const MenuTable off = ETable{}.view();
    EXPECT_FALSE(off.x);
    EXPECT_FALSE(off.y);
    // In Qt a null string equals an empty one, so this holds for either.
    EXPECT_EQ(off.id, QString());
    EXPECT_EQ(off.zone, QString());
}
