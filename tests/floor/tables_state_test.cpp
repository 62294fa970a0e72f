// The tables screen's state over a store that holds a menu and a table summary: the action menu by
// rights and capabilities, the tile states, who gets the quick check, halls and their counts, the
// grouping by waiter and the cells of the all-tables view, the tab prefetch and its fall-backs, the
// send-or-queue rule, and seating guests on a free table.

#include "floor/floor_fixture.h"

#include "api_transport.h"
#include "floor_tables_screen.h"
#include "floor_waiter_views.h"
#include "i18n.h"

#include "i18n/floor_l10n.h"

#include <QApplication>
#include <QMouseEvent>

using namespace tovu;
using namespace tovu::test;

namespace {

// m1 and t1 are open, m2 is free but booked, m3 lacks coordinates and lands off the plan, and t2
// is free with no seats given. Garden is a hall only through its decor object. Several tests rely
// on one of these roles, so change a table here with all of them in mind.
constexpr std::string_view Feed = R"({"currency":"UZS","categories":[],"products":[],
 "capabilities":{"waiterCashEnabled":true,"offlineOps":true},
 "tables":[
  {"id":"m1","name":"1","zone":"Main","x":40,"y":40,"seats":4},
  {"id":"m2","name":"2","zone":"Main","x":180,"y":40},
  {"id":"m3","name":"3","zone":"Main"},
  {"id":"t1","name":"T1","zone":"Terrace","seats":6},
  {"id":"t2","name":"T2","zone":"Terrace"}],
 "floorObjects":[{"kind":"rect","color":"#2F855A","label":"Pond","zone":"Garden","x":10,"y":10}]})";

// Totals are in hundredths: 1500000 is shown as 15 000 UZS. zz is absent from Feed, which lets the
// tests tell apart the counts by hall, where it is missing, and the grouping by waiter, where it
// stays. The booking of m2 starts an hour after the fixture's clock.
constexpr std::string_view Summary = R"({"tables":[
  {"tableId":"m1","waiterId":"u-other","waiterName":"Ann","total":1500000,"guestCount":2},
  {"tableId":"t1","waiterId":"u-me","total":500000},
  {"tableId":"zz","waiterId":"u-other","total":100}],
 "reservations":[{"id":"r1","tableId":"m2","guestName":"Karimov","guests":5,"prepaid":2000000,
                  "startsAt":"2030-03-01T15:00:00"}]})";

// Callers state the permissions themselves, so each right a test depends on can be seen in its
// call. The id is the one that t1 carries as its waiter.
RosterUser userWith(QStringList permissions,
                    QStringList accessTypes = {QStringLiteral("waiter")},
                    QString role = QStringLiteral("staff"))
{
    RosterUser u;
    u.id = QStringLiteral("u-me");
    u.name = QStringLiteral("Bekzod");
    u.role = std::move(role);
    u.permissions = std::move(permissions);
    u.accessTypes = std::move(accessTypes);
    return u;
}

// Turns actions into their keys, so a failed comparison prints words instead of enum values.
QStringList keysOf(const QList<TableAction> &actions)
{
    QStringList out;
    for (TableAction a : actions)
        out << tableActionKey(a);
    return out;
}

// The tab is taken by value: a coroutine keeps its parameters in its own frame, so the answer
// holds even if the fixture's object is changed before the task is awaited.
QCoro::Task<boost::json::object> tabAnswer(boost::json::object tab)
{
    co_return tab;
}

// The co_return is never reached, but it is what makes this function a coroutine. The exception is
// then stored in the task and comes out where the task is awaited, as with a real request, and not
// from the call itself.
QCoro::Task<boost::json::object> tabRefused()
{
    throw ApiRejected(403, QStringLiteral("Нет доступа к столу"));
    co_return boost::json::object();
}

// A timeout means that no answer came, while a refusal is an answer. That difference decides
// whether an offline copy may be used.
QCoro::Task<boost::json::object> tabTimedOut()
{
    throw ApiFailure(QStringLiteral("GET /api/tables/m1/tab timed out"));
    co_return boost::json::object();
}

QCoro::Task<std::optional<boost::json::object>> offlineAnswer(
    std::optional<boost::json::object> tab)
{
    co_return tab;
}

// Drives TablesState without a screen: dialogs go to script, time is the member now, and tab
// requests are answered from members and counted. The hooks read those members at each call, so a
// test may change them after make().
class Tables : public FloorStoreFixture
{
protected:
    void SetUp() override
    {
        FloorStoreFixture::SetUp();
        setApiBase(closedLoopbackBase());
    }
    void TearDown() override
    {
        // The state's hooks capture this fixture and it works over the store, so it is destroyed
        // before the base takes the store down.
        state.reset();
        FloorStoreFixture::TearDown();
    }
    // The hooks are set before start(), so whatever start() sets off already meets the scripted
    // dialogs, the fixed clock and the counted requests. Tests call holdFloor before this. A
    // second call replaces the state, and a reference from the first one is then no longer valid.
    TablesState &make(RosterUser user = userWith({}), bool waiterMode = true)
    {
        state = std::make_unique<TablesState>(TovuApi(Loc), std::move(user), waiterMode);
        state->setContext(scriptedContext(script));
        state->setClock([this] { return now; });
        state->setTabFetch([this](QString tableId) {
            ++fetches;
            fetchedIds << tableId;
            return tabAnswer(tab);
        });
        state->setOfflineTabFetch([this](QString) {
            ++offlineFetches;
            return offlineAnswer(offlineTab);
        });
        state->start();
        return *state;
    }
    // Throws on an unknown id, so a misspelt name fails the test on the spot and does not send an
    // empty table into the state.
    MenuTable table(const char *id) const
    {
        const std::optional<MenuTable> t = state->tableById(QString::fromUtf8(id));
        if (!t)
            throw std::runtime_error("no such table");
        return *t;
    }

    std::shared_ptr<ScriptedTableDialogs> script = std::make_shared<ScriptedTableDialogs>();
    std::unique_ptr<TablesState> state;
    // The clock hook returns this member each time it is asked, so a test moves time by assigning
    // to it.
    QDateTime now{QDate(2030, 3, 1), QTime(14, 0)};
    boost::json::object tab = obj(R"({"orders":[{"id":"o1","items":[]}],"total":1500000})");
    std::optional<boost::json::object> offlineTab;
    // Counts requests made, whether by a prefetch or by an action, so it shows when a prefetched
    // answer was used again.
    int fetches = 0;
    int offlineFetches = 0;
    QStringList fetchedIds;
};

} // namespace

TEST(TablesMenu, OffersTheActionsByRightsAndCapabilities)
{
    const QStringList five{QStringLiteral("addToOrder"),
                           QStringLiteral("nextCourse"),
                           QStringLiteral("precheck"),
                           QStringLiteral("moveItem"),
                           QStringLiteral("mergeTable")};
    // A requested bill lifts an action above the five basic ones, and the other extras follow
    // them.
    const auto with = [&](QStringList before, QStringList after) {
        return before + five + after;
    };
    const QString pay = QStringLiteral("order.pay"),
                  toWaiter = QStringLiteral("order.pay_to_waiter");
    const QString split = QStringLiteral("splitByGuest"), close = QStringLiteral("closeBill"),
                  cash = QStringLiteral("waiterCash");
    struct Case
    {
        const char *name;
        QStringList permissions;
        std::optional<bool> waiterCash; // none: no menu feed
        bool billRequested;
        QStringList expected;
    };
    // Closing the bill moves from the end to the front once the bill is requested, while splitting
    // stays behind the five. Waiter cash needs the right and the capability together: with either
    // one missing, or with no menu feed, it is left out. A requested bill gives nothing to a user
    // without order.pay.
    const QList<Case> cases{
        {"a waiter without payments", {}, false, false, five},
        {"waiter cash on, right missing", {}, true, false, five},
        {"the right, waiter cash off", {toWaiter}, false, false, five},
        {"the right and waiter cash on", {toWaiter}, true, false, with({}, {cash})},
        {"the right without a menu feed", {toWaiter}, std::nullopt, false, five},
        {"payments", {pay}, false, false, with({}, {split, close})},
        {"payments, bill requested", {pay}, false, true, with({close}, {split})},
        {"everything, bill requested", {pay, toWaiter}, true, true, with({close}, {split, cash})},
        {"a requested bill without payments", {}, false, true, five},
    };
    for (const Case &c : cases) {
        boost::json::object row{{"tableId", "m1"}, {"total", 100}};
        if (c.billRequested)
            row["billRequestedAt"] = "2030-03-01T13:00:00Z";
        std::optional<Capabilities> caps;
        // Without a feed caps stays empty, which is not the same input as capabilities with the
        // flag off, though both must keep waiter cash out.
        if (c.waiterCash) {
            caps = Capabilities{};
            caps->waiterCashEnabled = *c.waiterCash;
        }
        EXPECT_EQ(keysOf(tableActionMenu(row, userWith(c.permissions), caps)), c.expected)
            << c.name;
    }
    // A null mark is no request.
    const boost::json::object unmarked{{"tableId", "m1"}, {"billRequestedAt", nullptr}};
    // The key is present here with a JSON null, so testing for the key alone would wrongly put
    // closing the bill first.
    EXPECT_EQ(keysOf(tableActionMenu(unmarked, userWith({pay}), std::nullopt)),
              with({}, {split, close}));
}

TEST(TablesTiles, TheStateIsTestedInOrder)
{
    struct Case
    {
        const char *row; // null: no row
        bool live;
        TileState state;
        QRgb color;
    };
    // Rows that carry two signals fix the order: a requested bill wins over late, and a null
    // request does not count, so late wins there. A row whose prepState is normal, absent or not a
    // string still means an open table, hence cooking. The live flag decides only when there is no
    // row: free if live, offline if not.
    const QList<Case> cases{
        {R"({"billRequestedAt":"x","prepState":"late"})",
         true,
         TileState::billRequested,
         0xFFFFD60A},
        {R"({"billRequestedAt":null,"prepState":"late"})", true, TileState::late, 0xFFFF453A},
        {R"({"prepState":"late"})", false, TileState::late, 0xFFFF453A},
        {R"({"prepState":"warn"})", true, TileState::warn, 0xFFFFD60A},
        {R"({"prepState":"ready"})", true, TileState::ready, 0xFF30D158},
        {R"({"prepState":"normal"})", true, TileState::cooking, 0xFF0A84FF},
        {R"({"prepState":7})", true, TileState::cooking, 0xFF0A84FF},
        {R"({})", false, TileState::cooking, 0xFF0A84FF},
        {nullptr, true, TileState::free, 0xFF8E8E93},
        {nullptr, false, TileState::offline, 0xFF8E8E93},
    };
    for (const Case &c : cases) {
        const std::optional<boost::json::object> row
            = c.row ? std::optional(summaryRow(c.row)) : std::nullopt;
        // No row is passed as a null pointer and not as an empty object, because an empty row
        // already means a table that is cooking.
        const TileState state = tileStateOf(row ? &*row : nullptr, c.live);
        EXPECT_EQ(state, c.state) << (c.row ? c.row : "no row") << " live " << c.live;
        EXPECT_EQ(tileStateColor(state).rgba(), c.color) << (c.row ? c.row : "no row");
    }
    // With no object to take a language from, the text is expected in Russian.
    EXPECT_EQ(tileStateText(nullptr, TileState::offline), floorL(QStringLiteral("ru")).offline);
}

TEST(TablesTiles, MinutesOpenCountWholeMinutesTowardZero)
{
    // In UTC like the Z in the rows, so the result does not depend on the time zone of the
    // machine.
    const QDateTime now(QDate(2030, 3, 1), QTime(14, 0), Qt::UTC);
    struct Case
    {
        const char *row;
        std::optional<qint64> minutes;
    };
    // From 13:00:01 to 14:00 is 59 min 59 s, which counts as 59. An opening 30 seconds ahead of
    // the clock gives 0 and not -1, because the division drops the fraction toward zero. A time
    // that is unreadable, null or absent gives no value, which differs from zero minutes.
    const QList<Case> cases{
        {R"({"openedAt":"2030-03-01T13:00:01Z"})", 59},
        {R"({"openedAt":"2030-03-01T13:00:00Z"})", 60},
        {R"({"openedAt":"2030-03-01T14:00:30Z"})", 0},
        {R"({"openedAt":"soon"})", std::nullopt},
        {R"({"openedAt":null})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const Case &c : cases) {
        const boost::json::object row = summaryRow(c.row);
        EXPECT_EQ(tableMinutesOpen(&row, now), c.minutes) << c.row;
    }
}

TEST(TablesAccess, TheQuickCheckGoesToThoseWhoOpenTheTill)
{
    struct Case
    {
        const char *role;
        QStringList accessTypes;
        bool opens;
    };
    // An empty access list opens the till, and so does the owner's role even with waiter access
    // alone. Anyone else here needs till in the list: a manager with office access only is turned
    // away.
    const QList<Case> cases{
        {"staff", {}, true},
        {"owner", {QStringLiteral("waiter")}, true},
        {"staff", {QStringLiteral("waiter")}, false},
        {"manager", {QStringLiteral("office"), QStringLiteral("till")}, true},
        {"manager", {QStringLiteral("office")}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(opensTill(userWith({}, c.accessTypes, QString::fromUtf8(c.role))), c.opens)
            << c.role << " " << c.accessTypes.join(u',').toStdString();
}

TEST_F(Tables, HallsFallBackAndCountTheirBusyTables)
{
    holdFloor(Feed, Summary);
    TablesState &s = make();
    EXPECT_EQ(s.halls(), strs({"Main", "Terrace", "Garden"}));
    EXPECT_EQ(s.hall(), QStringLiteral("Main"));
    QStringList counts;
    for (const HallCount &c : s.hallCounts())
        counts << QStringLiteral("%1 %2/%3").arg(c.key).arg(c.busy).arg(c.total);
    EXPECT_EQ(counts, strs({"Main 1/3", "Terrace 1/2", "Garden 0/0"}))
        << "the row of a table the feed lacks counts nowhere";

    // m1 and m2 give Main its plan. m3 cannot be placed on it and is handed out separately, so
    // that a view can still offer it.
    TablesHall main = s.hallContent();
    EXPECT_TRUE(main.hasPlan);
    ASSERT_EQ(main.offPlan.size(), 1);
    EXPECT_EQ(main.offPlan[0].id, QStringLiteral("m3"));

    s.chooseHall(QStringLiteral("Terrace"));
    const TablesHall terrace = s.hallContent();
    EXPECT_FALSE(terrace.hasPlan);
    EXPECT_EQ(terrace.tables.size(), 2);
    EXPECT_TRUE(terrace.offPlan.isEmpty());

    s.chooseHall(QStringLiteral("Garden"));
    const TablesHall garden = s.hallContent();
    // A hall with decor alone can still be chosen, and it gives its object but no tables.
    EXPECT_TRUE(garden.tables.isEmpty());
    EXPECT_EQ(garden.objects.size(), 1);

    // Choosing an unknown hall raises no error; hall() answers with the first one, so a stale
    // choice still leads to a hall that exists.
    s.chooseHall(QStringLiteral("Gone"));
    EXPECT_EQ(s.hall(), QStringLiteral("Main")) << "a hall that no longer exists: the first";
}

TEST(TablesWaiters, GroupsTheSummaryByWaiter)
{
    struct Case
    {
        const char *name;
        const char *rows; // a JSON list of rows, in summary order
        // Each waiter as "id:name:table ids:total".
        std::vector<const char *> expected;
    };
    // Ann has a, c and d: d opened at 09:00, a at 10:00 and c has no time, so they come as d, a, c
    // and sum to 10 + 100 + 1 = 111. The user leads although their row is second, under their own
    // name and not the one in the row. Rows a and c of the third case have no waiter and share an
    // entry named Bob after the first. The total "n/a" adds nothing, so the sum stays 5. A waiter
    // without a name shows as a dash.
    const QList<Case> cases{
        {"no open tables: the user alone", "[]", {"u-me:Bekzod::0"}},
        {"the user first, others by their first table, oldest first, no time last",
         R"([{"tableId":"a","waiterId":"u-ann","waiterName":"Ann","openedAt":"2030-03-01T10:00:00Z","total":100},
             {"tableId":"b","waiterId":"u-me","waiterName":"Somebody","total":50},
             {"tableId":"c","waiterId":"u-ann","waiterName":"Ann","total":1},
             {"tableId":"d","waiterId":"u-ann","openedAt":"2030-03-01T09:00:00Z","total":10}])",
         {"u-me:Bekzod:b:50", "u-ann:Ann:d,a,c:111"}},
        {"rows without a waiter under one entry named by the first",
         R"([{"tableId":"a","waiterName":"Bob","total":5},
             {"tableId":"b","waiterId":"u-x","total":7},
             {"tableId":"c","waiterName":"Carl","total":"n/a"}])",
         {"u-me:Bekzod::0", ":Bob:a,c:5", "u-x:-:b:7"}},
        {"no waiter and no name", R"([{"tableId":"a"}])", {"u-me:Bekzod::0", ":-:a:0"}},
    };
    for (const Case &c : cases) {
        QStringList order;
        // A QHash keeps no order, so the sequence of the summary travels separately in order. The
        // grouping needs it to place the other waiters by their first table.
        QHash<QString, boost::json::object> rows;
        const boost::json::value list = json::parse(c.rows);
        for (const auto &v : list.as_array()) {
            const QString id = json::qstr(v.as_object().at("tableId").as_string());
            order << id;
            rows.insert(id, v.as_object());
        }
        QStringList got;
        for (const TablesWaiter &w : tablesWaiters(userWith({}), order, rows)) {
            QStringList ids;
            for (const auto &r : w.rows)
                ids << json::qstr(r.at("tableId").as_string());
            got << QStringLiteral("%1:%2:%3:%4")
                       .arg(w.id, w.name, ids.join(u','), QString::number(w.total));
        }
        EXPECT_EQ(got, strs(c.expected)) << c.name;
    }
}

TEST(TablesWaiters, CellsComeTwelveALineWithOneEmptyAtLeast)
{
    struct Case
    {
        int rows;
        int lines;
    };
    // The number of lines is rows / 12 + 1 in whole numbers. 11 rows leave one cell of the first
    // line empty, 12 fill it and so add a second line, and 24 add a third.
    for (const Case &c : QList<Case>{{0, 1}, {11, 1}, {12, 2}, {23, 2}, {24, 3}}) {
        EXPECT_EQ(waiterCellLines(c.rows), c.lines) << c.rows;
        TablesWaiter w{QStringLiteral("u-me"), QStringLiteral("Me"), {}, 0};
        for (int i = 0; i < c.rows; ++i)
            w.rows.append(boost::json::object{{"tableId", std::to_string(i)}});
        WaiterTablesView view;
        // The view is never shown and gets no size from a layout, so one is set by hand before any
        // cell is measured.
        view.resize(1000, 600);
        view.setInput(WaiterViewsInput{{w}, w.id, w.id, {}, {}});
        EXPECT_EQ(view.cellCount(0), c.lines * 12) << c.rows;
        // Two lines make 2 × 64 + 6 = 134 px and three make 3 × 64 + 2 × 6 = 204 px.
        EXPECT_EQ(view.panelRect(0).height(), c.lines * 64 + (c.lines - 1) * 6) << c.rows;
        // 12 cells fill the width left beside the panel with 6 px between them.
        const QRectF first = view.cellRect(0, 0), last = view.cellRect(0, 11);
        // The line gets 736 of the 1000 px. Eleven gaps of 6 px take 66 of them, leaving 670 px or
        // about 55.8 px a cell, so the edges fall between whole pixels and the check needs a
        // tolerance.
        EXPECT_NEAR(last.right() - first.left(), 1000 - 12 - 230 - 10 - 12, 0.5);
        EXPECT_NEAR(view.cellRect(0, 1).left() - first.right(), 6, 0.01);
    }
}

TEST(TablesWaiters, ACellOfATableTheFeedLacksReadsQuestionMarkAndDoesNothing)
{
    TablesWaiter w{QStringLiteral("u-me"), QStringLiteral("Me"), {}, 0};
    w.rows.append(boost::json::object{{"tableId", "zz"}});
    w.rows.append(boost::json::object{{"tableId", "m1"}});
    MenuTable m1;
    m1.id = QStringLiteral("m1");
    m1.name = QStringLiteral("1");
    WaiterTablesView view;
    view.resize(1000, 600);
    // The last member is the lookup by table id. It holds m1 alone, so zz finds nothing there.
    view.setInput(WaiterViewsInput{{w}, w.id, w.id, {}, {{m1.id, m1}}});
    EXPECT_EQ(view.labelOf(w.rows[0]), QStringLiteral("?"));
    EXPECT_EQ(view.labelOf(w.rows[1]), QStringLiteral("1"));
    QStringList tapped;
    int newOrders = 0;
    view.onTable = [&](const MenuTable &t) {
        tapped << t.id;
    };
    view.onNewOrder = [&] {
        ++newOrders;
    };
    // In this order the cells are zz, m1 and the first empty one after the two rows.
    for (int cell : {0, 1, 2}) {
        const QPoint at = view.cellRect(0, cell).center().toPoint();
        // The events go straight to the widget, which has no window on screen to receive them
        // through.
        QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, {}, {});
        QApplication::sendEvent(&view, &release);
    }
    // Of the three clicks, zz calls neither hook, m1 calls onTable, and the empty cell calls
    // onNewOrder.
    EXPECT_EQ(tapped, QStringList{QStringLiteral("m1")});
    EXPECT_EQ(newOrders, 1) << "the user's own empty cell goes back to the plan";
}

TEST_F(Tables, TheWaiterChoiceFallsBackToTheUser)
{
    holdFloor(Feed, Summary);
    TablesState &s = make();
    const QList<TablesWaiter> waiters = s.waiters();
    ASSERT_EQ(waiters.size(), 2);
    EXPECT_EQ(waiters[0].id, QStringLiteral("u-me"));
    EXPECT_EQ(waiters[1].rows.size(), 2) << "a row of an unknown table still counts for its waiter";
    // Picks the waiter and switches to the view by waiter in one step.
    s.openWaiter(QStringLiteral("u-other"));
    EXPECT_EQ(s.mode(), TablesMode::byWaiter);
    EXPECT_EQ(s.waiterId(s.waiters()), QStringLiteral("u-other"));
    s.chooseWaiter(QStringLiteral("u-gone"));
    // No entry has the id u-gone, so the answer is the user, who has an entry even without open
    // tables.
    EXPECT_EQ(s.waiterId(s.waiters()), QStringLiteral("u-me"));
    s.newOrder();
    EXPECT_EQ(s.mode(), TablesMode::plan);
}

TEST_F(Tables, ABusyTableOffersItsMenuTitledWithItsTotal)
{
    holdFloor(Feed, Summary);
    TablesState &s = make(userWith({QStringLiteral("order.pay")}));
    // No answer has been queued in script, so the menu counts as dismissed and the tap ends there.
    test::await(s.tapTable(table("m1")));
    ASSERT_EQ(script->optionAsks.size(), 1);
    EXPECT_EQ(script->optionAsks[0].first, QStringLiteral("1 · 15 000 UZS"));
    EXPECT_EQ(script->optionLabels(0).size(), 7);
    EXPECT_EQ(script->optionLabels(0).first(), tableActionLabel(&s, TableAction::addToOrder));
    EXPECT_TRUE(s.hasPrefetch(QStringLiteral("m1"))) << "dismissed: the prefetch stays";
    EXPECT_TRUE(script->tills.isEmpty());

    // Queues the answer for the next menu, so the second tap picks this action and reaches the
    // till.
    script->options.push_back(tableActionKey(TableAction::addToOrder));
    test::await(s.tapTable(table("m1")));
    ASSERT_EQ(script->tills.size(), 1);
    EXPECT_EQ(script->tills[0].table->id, QStringLiteral("m1"));
    // The guests of an open table are already seated, so the till gets neither a guest count nor a
    // booking.
    EXPECT_FALSE(script->tills[0].guests.has_value());
    EXPECT_FALSE(script->tills[0].banquetId.has_value());
}

TEST_F(Tables, APrefetchedTabIsReusedUntilItIsThirtySecondsOld)
{
    holdFloor(Feed, Summary);
    TablesState &s = make();
    struct Case
    {
        int ageSeconds;
        int fetches;
    };
    // The limit itself is already too old: at 29 s the prefetched tab serves the action and one
    // request is enough, while at 30 s it is thrown away and a second request is made.
    for (const Case &c : QList<Case>{{0, 1}, {29, 1}, {30, 2}, {45, 2}}) {
        fetches = 0;
        // The round before took its prefetch away, so this call makes a request of its own and
        // starts a new age.
        s.prefetchTab(table("m1"));
        EXPECT_EQ(fetches, 1);
        // The clock moves on from round to round and is not set back, which does no harm because
        // an age is measured from the latest prefetch.
        now = now.addSecs(c.ageSeconds);
        const std::optional<boost::json::object> got = test::await(s.tab(table("m1"), false));
        ASSERT_TRUE(got.has_value()) << c.ageSeconds;
        EXPECT_EQ(fetches, c.fetches) << c.ageSeconds << " s old";
        EXPECT_FALSE(s.hasPrefetch(QStringLiteral("m1"))) << "taken by the action";
    }
    EXPECT_EQ(store().cachedTab(QStringLiteral("m1")), tab) << "kept for the offline fall-back";
}

TEST_F(Tables, ATabThatCannotBeFetchedFallsBackOnlyWhenItMay)
{
    holdFloor(Feed, Summary);
    TablesState &s = make();
    const boost::json::object local = obj(R"({"orders":[],"offline":true})");
    struct Case
    {
        const char *name;
        bool refused;
        bool allowOffline;
        bool haveOffline;
        bool gotTab;
        int offlineFetches;
        const char *toast; // null: none; "offline": the no-connection text
    };
    // A refusal is the server's answer: it is shown in the server's own words, and the local copy
    // is not even asked for, allowed or not. A timeout may turn to the local copy, and if one is
    // found nothing is said. With no copy, or where the caller does not allow one, the user gets
    // the no-connection text.
    const QList<Case> cases{
        {"refused, offline allowed", true, true, true, false, 0, "Нет доступа к столу"},
        {"refused", true, false, true, false, 0, "Нет доступа к столу"},
        {"timed out, offline allowed", false, true, true, true, 1, nullptr},
        {"timed out, no local copy", false, true, false, false, 1, "offline"},
        {"timed out, offline not allowed", false, false, true, false, 0, "offline"},
    };
    for (const Case &c : cases) {
        script->toasts.clear();
        offlineFetches = 0;
        offlineTab = c.haveOffline ? std::optional(local) : std::nullopt;
        // The flag is captured by value because the state keeps this function beyond the
        // expression that made it.
        s.setTabFetch(
            [refused = c.refused](QString) { return refused ? tabRefused() : tabTimedOut(); });
        const auto got = test::await(s.tab(table("m1"), c.allowOffline));
        EXPECT_EQ(got.has_value(), c.gotTab) << c.name;
        EXPECT_EQ(offlineFetches, c.offlineFetches) << c.name;
        if (!c.toast) {
            EXPECT_TRUE(script->toasts.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(script->toasts.size(), 1) << c.name;
        // "offline" in the case table is a marker, since the real text depends on the state's
        // language and is looked up here.
        const QString expected = QString::fromUtf8(c.toast) == QLatin1String("offline")
                                     ? floorL(&s).noConnectionTryAgain
                                     : QString::fromUtf8(c.toast);
        EXPECT_EQ(script->toasts[0].first, expected) << c.name;
        // The second member of a recorded toast says whether it was shown as an error.
        EXPECT_TRUE(script->toasts[0].second) << c.name;
    }
}

namespace {

enum class Send { ok, refused, failed };

// Throws inside the coroutine, so the exception reaches sendOrQueue where it awaits the task. The
// text of the refusal is meant for the user. That of the failure is technical, and the cases below
// expect a different text in its place.
QCoro::Task<> sendAs(Send how)
{
    if (how == Send::refused)
        throw ApiRejected(409, QStringLiteral("Счёт стола изменился"));
    if (how == Send::failed)
        throw ApiFailure(QStringLiteral("POST /api/x 502"));
    co_return;
}

// The counter is held by reference, so it must outlive the task. It does: each round awaits the
// whole operation before its locals go away.
QCoro::Task<> queued(int &count)
{
    ++count;
    co_return;
}

} // namespace

TEST(TablesSendOrQueue, SendsQueuesOrSaysWhy)
{
    struct Case
    {
        const char *name;
        bool offlineTab;
        Send send;
        bool mayQueue;
        SendOutcome outcome;
        int sends;
        int queues;
        const char *toast;
        bool error;
        int refreshes;
    };
    // With an offline tab send is not called at all, so the Send::ok of the first case plays no
    // part. That case is queued even with mayQueue false, because the flag governs only what
    // happens after a failed send. A refresh follows a successful send and nothing else: a queued
    // change has not reached the server yet.
    const QList<Case> cases{
        {"an offline tab queues at once",
         true,
         Send::ok,
         false,
         SendOutcome::queued,
         0,
         1,
         "queued",
         false,
         0},
        {"sent", false, Send::ok, true, SendOutcome::sent, 1, 0, "sent", false, 1},
        {"a refusal is shown and never queued",
         false,
         Send::refused,
         true,
         SendOutcome::refused,
         1,
         0,
         "Счёт стола изменился",
         true,
         0},
        {"a failure is queued under the capability",
         false,
         Send::failed,
         true,
         SendOutcome::queued,
         1,
         1,
         "queued",
         false,
         0},
        {"a failure without it",
         false,
         Send::failed,
         false,
         SendOutcome::failed,
         1,
         0,
         "no connection",
         true,
         0},
    };
    for (const Case &c : cases) {
        auto script = std::make_shared<ScriptedTableDialogs>();
        int sends = 0, queues = 0, refreshes = 0;
        SendOrQueueOp op;
        op.send = [&sends, how = c.send] {
            ++sends;
            return sendAs(how);
        };
        op.queue = [&queues] {
            return queued(queues);
        };
        op.mayQueue = c.mayQueue;
        op.sentText = QStringLiteral("sent");
        op.queuedText = QStringLiteral("queued");
        op.noConnectionText = QStringLiteral("no connection");
        // Awaiting runs the operation to its end, so the counters and toasts read below are final.
        const SendOutcome outcome = test::await(
            sendOrQueue(scriptedContext(script), c.offlineTab, op, [&refreshes] { ++refreshes; }));
        EXPECT_EQ(outcome, c.outcome) << c.name;
        EXPECT_EQ(sends, c.sends) << c.name;
        EXPECT_EQ(queues, c.queues) << c.name;
        EXPECT_EQ(refreshes, c.refreshes) << c.name;
        // Each outcome tells the user one thing, so a failure that ends up queued must not also
        // show an error.
        ASSERT_EQ(script->toasts.size(), 1) << c.name;
        EXPECT_EQ(script->toasts[0].first, QString::fromUtf8(c.toast)) << c.name;
        EXPECT_EQ(script->toasts[0].second, c.error) << c.name;
    }
}

TEST_F(Tables, AFreeTableAsksTheGuestsFromItsSeats)
{
    holdFloor(Feed, Summary);
    TablesState &s = make();
    // Answers are used up in order: the first tap is dismissed, and the second gets 3 guests.
    script->numbers = {std::nullopt, 3};
    test::await(s.tapTable(table("t2")));
    EXPECT_TRUE(script->tills.isEmpty()) << "dismissed: nothing opens";
    test::await(s.tapTable(table("t2")));
    ASSERT_EQ(script->numberAsks.size(), 2);
    const ScriptedTableDialogs::NumberAsk &ask = script->numberAsks[1];
    EXPECT_EQ(ask.title,
              fmt(floorL(&s).howManyGuests, {{QStringLiteral("table"), QStringLiteral("T2")}}));
    // The feed gives t2 no seats, so this is the number the table falls back to.
    EXPECT_EQ(ask.initial, 2) << "the table's seats";
    EXPECT_EQ(ask.min, 1);
    EXPECT_EQ(ask.max, 50);
    ASSERT_EQ(script->tills.size(), 1);
    EXPECT_EQ(script->tills[0].table->id, QStringLiteral("t2"));
    EXPECT_EQ(script->tills[0].guests, 3);
    EXPECT_EQ(script->tills[0].prepaid, 0);
    EXPECT_TRUE(s.hasPrefetch(QStringLiteral("t2")) == false) << "a free table fetches no tab";
}

namespace {

// Counts before it throws, so a refused call still shows up as made.
QCoro::Task<> seatRefused(int &calls)
{
    ++calls;
    throw ApiRejected(400, QStringLiteral("Бронь уже закрыта"));
    co_return;
}

} // namespace

TEST_F(Tables, ABookedTableSeatsItsGuestsOrAWalkIn)
{
    holdFloor(Feed, Summary);
    TablesState &s = make();
    int seatCalls = 0;
    // The server refuses each seating in this test. Guests who have come must still get their
    // table, so the till has to open all the same.
    s.setSeatBooking([&seatCalls](QString) { return seatRefused(seatCalls); });

    script->options = {QStringLiteral("arrived")};
    test::await(s.tapTable(table("m2")));
    ASSERT_EQ(script->optionAsks.size(), 1);
    EXPECT_EQ(script->optionAsks[0].first,
              fmt(floorL(&s).bookingSummary,
                  {{QStringLiteral("guest"), QStringLiteral("Karimov")},
                   {QStringLiteral("guests"), QStringLiteral("5")},
                   {QStringLiteral("time"), QStringLiteral("15:00")}}));
    EXPECT_EQ(script->optionLabels(0),
              (QStringList{floorL(&s).guestArrived, floorL(&s).openWithoutBooking}));
    EXPECT_EQ(seatCalls, 1);
    ASSERT_EQ(script->tills.size(), 1) << "the refused seating does not keep the till closed";
    // The guest count, the name and the prepaid sum are copied from booking r1, and so no question
    // about guests is asked. The booking's id travels as banquetId.
    EXPECT_EQ(script->tills[0].guests, 5);
    EXPECT_EQ(script->tills[0].banquetId, QStringLiteral("r1"));
    EXPECT_EQ(script->tills[0].guestName, QStringLiteral("Karimov"));
    EXPECT_EQ(script->tills[0].prepaid, 2000000);
    EXPECT_TRUE(script->numberAsks.isEmpty());

    // A walk-in takes the table without touching the booking: the guests are asked for, no booking
    // id reaches the till, and the count of seating calls stays at 1.
    script->options = {QStringLiteral("walkIn")};
    script->numbers = {4};
    test::await(s.tapTable(table("m2")));
    ASSERT_EQ(script->numberAsks.size(), 1) << "the guest count is asked first";
    ASSERT_EQ(script->tills.size(), 2);
    EXPECT_EQ(script->tills[1].guests, 4);
    EXPECT_FALSE(script->tills[1].banquetId.has_value());
    EXPECT_EQ(seatCalls, 1);
}

TEST_F(Tables, TheQuickCheckOpensTheTillWithoutATable)
{
    holdFloor(Feed, Summary);
    // An empty access list, so this user is one of those who may open the till.
    TablesState &s = make(userWith({}, {}));
    test::await(s.openQuickCheck());
    ASSERT_EQ(script->tills.size(), 1);
    // Leaving the table out, not passing a blank one, is what marks a check that belongs to no
    // table.
    EXPECT_FALSE(script->tills[0].table.has_value());
    EXPECT_FALSE(script->tills[0].guests.has_value());
}

TEST(TablesTab, RoundsAndNamesReadTheTab)
{
    // An order is named by its id if it has one, and by clientUuid otherwise, so c1 is left out
    // because o1 already stands for that order. An empty id counts as none, which brings in c3.
    // The empty object and the number 7 add nothing and raise no error.
    const boost::json::object tab = json::parse(R"({"orders":[
        {"id":"o1","clientUuid":"c1"},{"clientUuid":"c2"},{"id":"","clientUuid":"c3"},{},7]})")
                                        .as_object();
    const TabRounds rounds = tabRounds(tab);
    EXPECT_EQ(rounds.orderIds, QStringList{QStringLiteral("o1")});
    EXPECT_EQ(rounds.clientUuids, strs({"c2", "c3"}));
    struct Case
    {
        const char *value;
        const char *language;
        const char *text;
    };
    // The language asked for comes first, then Russian, then whatever name there is: en finds no
    // entry and gets Плов, and ru with English alone gets Tea. A plain string is used in each
    // language as it is, a number is written out as text, and null gives an empty name.
    for (const Case &c : QList<Case>{{R"({"uz":"Osh","ru":"Плов"})", "uz", "Osh"},
                                     {R"({"uz":"Osh","ru":"Плов"})", "en", "Плов"},
                                     {R"({"en":"Tea"})", "ru", "Tea"},
                                     {R"("Чай")", "uz", "Чай"},
                                     {"12", "ru", "12"},
                                     {"null", "ru", ""}})
        EXPECT_EQ(tabName(json::parse(c.value), QString::fromUtf8(c.language)),
                  QString::fromUtf8(c.text))
            << c.value;
}
