/*
 * Drives the offline store against a local HTTP server and checks what a sync fetches, keeps and
 * stores. A test seeds preferences, starts the store for a location, sets the server's next
 * answers and then awaits a store call. The results are read from three places: the store's
 * getters, the stored preference text and the server's request log. Seeding has to come before the
 * start where the cached menu, shift or orders matter, and the request log is cleared afterwards
 * so that counts cover only the step under test. Failures are made by changing the scripted
 * answers, by per-route faults, or by pointing the API at a closed loopback address.
 */
#include "offline/offline_fixture.h"

#include "http_server.h"

#include <QFile>
#include <QSignalSpy>

#include <qcorotimer.h>

using namespace tovu;
using namespace tovu::test;
using standin::Fault;
using standin::HttpRequest;
using standin::HttpResponse;

namespace {

const QString Loc = QStringLiteral("loc-1");
// The smallest feed the tests treat as valid: leaving out products alone makes a sync fail. The
// offlineOps capability lets a shift be opened without a connection, and p9 gives the stop list
// one known entry.
const char *const Feed
    = R"({"currency":"UZS","categories":[],"products":[],"capabilities":{"offlineOps":true},"stopListProductIds":["p9"]})";

// Stands in for a hub that cannot help: it answers false at once and counts how often it was
// asked, so a test can prove that the fallback was tried.
class CountingHub final : public LanHubLink
{
public:
    void pushPending(boost::json::array) override {}
    QCoro::Task<bool> tryLan() override
    {
        ++asked;
        co_return false;
    }
    void stop() override {}
    int asked = 0;
};

// A server whose answers the test writes.
class ScriptedServer
{
public:
    // The handlers capture this and read the fields when a request arrives, so a test changes the
    // next answer by assigning a field, with no need to register the route again. The object must
    // stay where it was built, because a copy's handlers would still read the first one.
    ScriptedServer()
    {
        http.route(QStringLiteral("GET"),
                   QStringLiteral("/api/pos/:loc/menu"),
                   [this](const HttpRequest &r) {
                       // A request without the header is recorded too, as an empty string, so the
                       // list has one entry per handled menu request and shows both when a tag was
                       // sent and when it was not. Clearing the request log does not empty it.
                       sentTags << QString::fromUtf8(r.header("if-none-match"));
                       HttpResponse a = HttpResponse::json(menuBody, menuStatus);
                       // A 304 answer carries no body, so the store has to go on with the menu it
                       // already holds.
                       if (menuStatus == 304)
                           a.body.clear();
                       if (menuEtag)
                           a.headers.append({"ETag", *menuEtag});
                       return a;
                   });
        http.route(QStringLiteral("GET"),
                   QStringLiteral("/api/shifts"),
                   [this](const HttpRequest &) { return HttpResponse::json(shift); });
        http.route(QStringLiteral("GET"),
                   QStringLiteral("/api/orders"),
                   [this](const HttpRequest &) { return HttpResponse::json(orders); });
        http.route(QStringLiteral("GET"),
                   QStringLiteral("/api/tables/summary"),
                   [this](const HttpRequest &) { return HttpResponse::json(tables); });
        http.route(QStringLiteral("GET"),
                   QStringLiteral("/api/tables/:tableId/tab"),
                   [this](const HttpRequest &r) {
                       const QString id = r.param(QStringLiteral("tableId"));
                       // Counts from 1 for each table and puts the number into the body, so a
                       // cached tab tells which fetch it came from: the second answer for t1 holds
                       // "fetch":2.
                       const int n = ++tabFetches[id];
                       return HttpResponse::json(json::toBytes(
                           boost::json::object{{"tableId", json::jstr(id)}, {"fetch", n}}));
                   });
        http.route(QStringLiteral("POST"), QStringLiteral("/api/orders"), [](const HttpRequest &) {
            return HttpResponse::json("{}", 201);
        });
        http.route(
            QStringLiteral("POST"), QStringLiteral("/api/shifts"), [this](const HttpRequest &) {
                return HttpResponse::json(openShiftAnswer, openShiftStatus);
            });
    }
    // Takes either a concrete path such as /api/pos/loc-1/menu or the route pattern with :loc; the
    // tests use both forms.
    int count(const QString &method, const QString &pathOrRoute) const
    {
        return http.countRequests(method, pathOrRoute);
    }

    standin::HttpServer http;
    int menuStatus = 200;
    QByteArray menuBody = Feed;
    // The quotes are part of the tag's value and must come back unchanged in If-None-Match. With
    // no value set, the answer has no ETag header at all.
    std::optional<QByteArray> menuEtag = QByteArray("\"v1\"");
    QStringList sentTags;
    QByteArray shift = R"({"id":"s-1","openedByName":"Ann","openedAt":"2025-03-05T04:00:00.000Z"})";
    QByteArray orders = R"({"orders":[{"id":"o1","status":"new","source":"web"}]})";
    // Two tables with different figures, so that a test can change one and see that the other is
    // left alone.
    QByteArray tables
        = R"({"tables":[{"tableId":"t1","total":100,"orderCount":1},{"tableId":"t2","total":0,"orderCount":0}],"reservations":[]})";
    QHash<QString, int> tabFetches;
    int openShiftStatus = 201;
    QByteArray openShiftAnswer
        = R"({"id":"s-2","openedAt":"2025-03-05T09:00:00.000Z","openedByName":"Ann","status":"open"})";
};

// Joins the store under test to the scripted server and counts how often the sync reaches its
// messages step.
class Sync : public OfflineFixture
{
protected:
    void SetUp() override
    {
        OfflineFixture::SetUp();
        // The server must listen before its base URL is read. A fatal failure here makes
        // GoogleTest skip the test body, so no test runs against a server that did not start.
        ASSERT_NE(server.http.listen(), 0);
        setApiBase(server.http.baseUrl());
        // The counter replaces the real messages step. It shows whether a sync got that far: 1
        // after a full run, 0 when the run stopped at the menu.
        store().setMessagesSync([this]() -> QCoro::Task<> {
            ++messageSteps;
            co_return;
        });
    }
    // Starts without the automatic first sync, then clears the request log.
    void startQuietly()
    {
        await(store().start(Loc));
        server.http.clearRequests();
    }
    QString pref(const char *name) const
    {
        return plugins.preferences->getString(key(Loc, QString::fromLatin1(name)))
            .value_or(QStringLiteral("<none>"));
    }

    ScriptedServer server;
    int messageSteps = 0;
};

TEST_F(Sync, AFullAnswerStoresTheFeedAsReceivedWithItsTag)
{
    // The added blank and newline would be lost if the feed were parsed and written out again, so
    // comparing the stored text proves that the received bytes are kept.
    server.menuBody = QByteArray(" ") + Feed + "\n"; // kept exactly, blanks included
    startQuietly();
    QSignalSpy changed(&store(), &OfflineStore::changed);
    await(store().sync());
    ASSERT_TRUE(store().menu().has_value());
    EXPECT_EQ(store().menu()->currency, QStringLiteral("UZS"));
    EXPECT_EQ(pref("menu"), QString::fromUtf8(server.menuBody));
    EXPECT_EQ(pref("menuEtag"), QStringLiteral("\"v1\""));
    EXPECT_EQ(pref("syncedAt"), clock.toLocalTime().toString(Qt::ISODateWithMs));
    EXPECT_EQ(store().shiftId(), QStringLiteral("s-1"));
    EXPECT_EQ(obj(pref("shift").toStdString()).at("id"), "s-1");
    EXPECT_TRUE(store().online());
    EXPECT_EQ(messageSteps, 1);
    EXPECT_EQ(server.count(QStringLiteral("GET"), QStringLiteral("/api/orders")), 1);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(server.sentTags, QStringList{QString()}); // no menu yet, so no tag

    // A full answer without a tag removes the stored one.
    server.menuEtag.reset();
    await(store().sync());
    EXPECT_EQ(pref("menuEtag"), QStringLiteral("<none>"));
}

TEST_F(Sync, NotModifiedKeepsTheMenuAndGoesOn)
{
    // Menu and tag are seeded as a pair before the start, because a tag is only of use while the
    // menu it belongs to is there.
    prefs().setString(key(Loc, QStringLiteral("menu")), QString::fromLatin1(Feed));
    prefs().setString(key(Loc, QStringLiteral("menuEtag")), QStringLiteral("\"v1\""));
    startQuietly();
    await(store().enqueueOrder(obj(R"({"clientUuid":"q1"})"))); // offline: nothing answers yet
    ASSERT_TRUE(waitUntil([] { return !store().replaying(); }));
    server.http.clearRequests();
    server.menuStatus = 304;
    // The 304 carries no tag, yet the stored one must stay. This differs from a full answer, where
    // a missing tag removes the stored one, since there the menu itself has been replaced.
    server.menuEtag.reset();

    await(store().sync());
    EXPECT_EQ(server.sentTags.last(), QStringLiteral("\"v1\""));
    ASSERT_TRUE(store().menu().has_value());
    EXPECT_EQ(store().menu()->stopListProductIds, QStringList{QStringLiteral("p9")});
    EXPECT_EQ(pref("menu"), QString::fromLatin1(Feed));
    EXPECT_EQ(pref("menuEtag"), QStringLiteral("\"v1\""));
    // A 304 counts as a completed sync, so the time moves on although neither the menu nor its tag
    // was written.
    EXPECT_EQ(pref("syncedAt"), clock.toLocalTime().toString(Qt::ISODateWithMs));
    EXPECT_EQ(messageSteps, 1);
    EXPECT_GE(server.count(QStringLiteral("GET"), QStringLiteral("/api/orders")), 1);
    EXPECT_TRUE(store().outbox().empty()); // the replay ran
    EXPECT_EQ(store().delivered(), QStringList{QStringLiteral("q1")});
}

TEST_F(Sync, AStoredMenuThatDoesNotParseSendsNoTag)
{
    // This text is valid JSON but has no categories or products, so it gives no menu. Sending its
    // tag could bring a 304 and leave the store with nothing to show; without the tag the server
    // sends the whole feed.
    prefs().setString(key(Loc, QStringLiteral("menu")), QStringLiteral(R"({"currency":"UZS"})"));
    prefs().setString(key(Loc, QStringLiteral("menuEtag")), QStringLiteral("\"v0\""));
    startQuietly();
    EXPECT_FALSE(store().menu().has_value());
    await(store().sync());
    EXPECT_EQ(server.sentTags, QStringList{QString()});
    EXPECT_TRUE(store().menu().has_value());
}

// A 410 on the menu ends the run there: no shift request, no orders request and no messages step.
// One changed signal reports the unlinked state.
TEST_F(Sync, TheDeviceUnlinkedAnswerStopsTheSync)
{
    prefs().setString(key(Loc, QStringLiteral("shift")), QStringLiteral(R"({"id":"s-0"})"));
    startQuietly();
    server.menuStatus = 410;
    QSignalSpy changed(&store(), &OfflineStore::changed);
    await(store().sync());
    EXPECT_FALSE(store().online());
    EXPECT_TRUE(store().deviceUnlinked());
    EXPECT_EQ(messageSteps, 0);
    EXPECT_EQ(server.count(QStringLiteral("GET"), QStringLiteral("/api/orders")), 0);
    EXPECT_EQ(server.count(QStringLiteral("GET"), QStringLiteral("/api/shifts")), 0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(store().shiftId(), QStringLiteral("s-0")); // the cache stays
}

// Whether the menu call, the parsing or the later shift call fails, the store goes offline without
// being marked unlinked, and the cached menu and shift s-0 remain readable.
TEST_F(Sync, AFailureOnlyMarksTheStoreOffline)
{
    prefs().setString(key(Loc, QStringLiteral("menu")), QString::fromLatin1(Feed));
    prefs().setString(key(Loc, QStringLiteral("shift")), QStringLiteral(R"({"id":"s-0"})"));
    startQuietly();
    const struct
    {
        const char *name;
        std::function<void()> script;
    } cases[] = {
        {"menu 503",
         [&] {
             server.menuStatus = 503;
         }},
        {"feed not JSON",
         [&] {
             server.menuBody = "<html>";
         }},
        {"feed without products",
         [&] {
             server.menuBody = R"({"currency":"UZS","categories":[]})";
         }},
        {"shift 500",
         [&] {
             // Here the menu answer is good and the failure comes one step later, so a sync that
             // got its menu still ends offline and keeps the old shift.
             server.http.setFault(
                 QStringLiteral("GET"), QStringLiteral("/api/shifts"), Fault{.status = 500});
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The server lives through all the cases, so the previous case's status, body and faults
        // are undone before the next script runs.
        server.menuStatus = 200;
        server.menuBody = Feed;
        server.http.clearFaults();
        c.script();
        await(store().sync());
        EXPECT_FALSE(store().online());
        EXPECT_FALSE(store().deviceUnlinked());
        EXPECT_TRUE(store().menu().has_value());
        EXPECT_EQ(store().shiftId(), QStringLiteral("s-0"));
    }
}

TEST_F(Sync, AnOfflineShiftStaysWhileItsOpeningIsQueued)
{
    startQuietly();
    // With nothing listening, the opening stays in the outbox and the store gives the shift an id
    // of its own, which the later checks compare with.
    setApiBase(closedLoopbackBase());
    const QString id = await(store().openShiftOffline(
        RosterUser{.id = QStringLiteral("u1"), .name = QStringLiteral("Ann")}, 0));
    ASSERT_TRUE(waitUntil([] { return !store().replaying(); }));
    setApiBase(server.http.baseUrl());
    // An empty object is how the server says that no shift is open. Taken at face value it would
    // wipe the shift opened offline, whose opening the server has not received yet.
    server.shift = "{}";
    // The opening waits at the head (the server does not take it yet).
    server.http.setFault(QStringLiteral("POST"),
                         QStringLiteral("/api/shifts"),
                         Fault{.status = 409, .body = R"({"code":"op_in_progress"})"});

    await(store().sync());
    EXPECT_TRUE(store().online());
    EXPECT_EQ(store().shiftId(), id);

    // Once the opening is out of the outbox, the server's answer stands.
    server.http.clearFaults();
    server.openShiftAnswer = R"({"id":"x"})";
    // The flush delivers the opening and empties the outbox. From then on nothing protects the
    // local shift, so the next sync takes the empty object as it is and the shift becomes nullopt.
    await(store().flush());
    ASSERT_TRUE(store().outbox().empty());
    await(store().sync());
    EXPECT_EQ(store().shift(), std::nullopt);
}

TEST_F(Sync, ConcurrentSyncsShareOneRun)
{
    startQuietly();
    // The delay keeps the first run waiting on its menu request while the second sync is called;
    // without it the first could finish early and the two would not overlap.
    server.http.setFault(
        QStringLiteral("GET"), QStringLiteral("/api/pos/loc-1/menu"), Fault{.delayMs = 100});
    // A QCoro task starts running when it is called, not when it is awaited, so both syncs are
    // under way before the first await.
    QCoro::Task<> a = store().sync();
    QCoro::Task<> b = store().sync();
    await(std::move(a));
    await(std::move(b));
    EXPECT_EQ(server.count(QStringLiteral("GET"), QStringLiteral("/api/pos/loc-1/menu")), 1);
    // Once the shared run is over a new call does its own work, which takes the count from 1 to 2.
    await(store().syncNow());
    EXPECT_EQ(server.count(QStringLiteral("GET"), QStringLiteral("/api/pos/loc-1/menu")), 2);
}

TEST_F(Sync, TheTimerSyncsAtItsInterval)
{
    store().setSyncInterval(std::chrono::milliseconds(40));
    startQuietly();
    EXPECT_TRUE(waitUntil([&] {
        return server.count(QStringLiteral("GET"), QStringLiteral("/api/pos/loc-1/menu")) >= 3;
    }));
    // Clearing the store must also end the timer. One more request is allowed afterwards, for a
    // run that had already begun.
    await(store().clear());
    const int after = server.count(QStringLiteral("GET"), QStringLiteral("/api/pos/loc-1/menu"));
    // The condition is never true, so this is a plain wait. In 150 ms a timer of 40 ms would fire
    // three times, which is more than the one extra request allowed below.
    waitUntil([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_LE(server.count(QStringLiteral("GET"), QStringLiteral("/api/pos/loc-1/menu")),
              after + 1);
}

// Queued sales are sent by the timer's runs on their own, whatever the other calls of the sync
// answer; only an unlinked device keeps them.
TEST_F(Sync, TheTimerReplaysTheOutboxWhileTheMenuFails)
{
    const struct
    {
        const char *name;
        Fault menu;
        int sent; // of the three queued sales
    } cases[] = {
        {"menu 503", Fault{.status = 503}, 3},
        {"menu connection dropped", Fault{.drop = true}, 3},
        {"menu not JSON", Fault{.body = QByteArray("<html>")}, 3},
        {"device unlinked", Fault{.status = 410}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new store, so the automatic sync has to be switched off again before
        // the start.
        OfflineStore::resetInstanceForTests();
        store().setAutomaticSync(false);
        server.http.clearFaults();
        // The sales are queued against a closed address, so all three are certain to be in the
        // outbox before the menu fault and the live server come into play.
        setApiBase(closedLoopbackBase());
        startQuietly();
        for (const char *id : {"sale-1", "sale-2", "sale-3"}) {
            const boost::json::object sale{{"clientUuid", id}, {"total", 900}};
            await(store().enqueueOrder(sale));
        }
        ASSERT_TRUE(waitUntil([] { return !store().replaying(); }));
        ASSERT_EQ(store().outbox().size(), 3u);

        server.http.clearRequests();
        server.http.setFault(QStringLiteral("GET"), QStringLiteral("/api/pos/:loc/menu"), c.menu);
        setApiBase(server.http.baseUrl());
        store().setSyncInterval(std::chrono::milliseconds(40));
        // The two outcomes need different waits. Delivery ends with an empty outbox, while for the
        // unlinked device nothing visible happens, so the menu requests are counted to prove that
        // the timer did run.
        if (c.sent > 0) {
            EXPECT_TRUE(waitUntil([] { return store().outbox().empty() && !store().replaying(); }));
        } else {
            // Three timer runs, each of which could have sent them.
            EXPECT_TRUE(waitUntil([&] {
                return server.count(QStringLiteral("GET"), QStringLiteral("/api/pos/:loc/menu"))
                           >= 3
                       && !store().replaying();
            }));
        }
        EXPECT_EQ(server.count(QStringLiteral("POST"), QStringLiteral("/api/orders")), c.sent);
        // The outbox and the server must agree: with 3 sent, 3 - 3 leaves none; with 0 sent, all 3
        // are still queued.
        EXPECT_EQ(store().outbox().size(), size_t(3 - c.sent));
        await(store().clear());
        // The queue is kept in a journal file as well as in preferences. Both are removed, so that
        // the next case does not start with this one's sales or delivered ids.
        QFile::remove(journalPath(Loc));
        for (const char *name : {"outbox", "rejected", "delivered", "generation"})
            prefs().remove(key(Loc, QString::fromLatin1(name)));
    }
}

TEST_F(Sync, StartFetchesMenuOrdersAndTablesAtOnce)
{
    store().setAutomaticSync(true);
    await(store().start(Loc));
    // Menu, orders and tables come from separate requests, so the test waits until all three have
    // arrived and does not rely on their order.
    EXPECT_TRUE(waitUntil([&] {
        return store().ordersLive() && store().tablesLive() && store().menu().has_value();
    }));
    EXPECT_EQ(store().newOrders(), 1);
}

TEST_F(Sync, TheRefreshButtonReplaysThenSyncsAndRefreshesBoth)
{
    startQuietly();
    setApiBase(closedLoopbackBase());
    await(store().enqueueOrder(obj(R"({"clientUuid":"q1"})")));
    ASSERT_TRUE(waitUntil([] { return !store().replaying(); }));
    setApiBase(server.http.baseUrl());
    server.http.clearRequests();
    await(store().refreshAll());
    const auto requests = server.http.requests();
    ASSERT_FALSE(requests.isEmpty());
    // The queued order has to reach the server before anything is fetched, so that the fetched
    // lists can already include it.
    EXPECT_EQ(requests.first().method, QStringLiteral("POST")); // the replay first
    EXPECT_EQ(store().delivered(), QStringList{QStringLiteral("q1")});
    EXPECT_GE(server.count(QStringLiteral("GET"), QStringLiteral("/api/pos/loc-1/menu")), 1);
    EXPECT_GE(server.count(QStringLiteral("GET"), QStringLiteral("/api/tables/summary")), 1);
    EXPECT_TRUE(store().ordersLive());
    EXPECT_TRUE(store().tablesLive());
}

// ---- Orders, tables and named lists ----

TEST_F(Sync, TheFirstOrdersAnswerAfterStartIsStoredEvenWhenUnchanged)
{
    prefs().setString(key(Loc, QStringLiteral("activeOrders")),
                      QStringLiteral(R"([{"id":"o1","status":"new","source":"web"}])"));
    startQuietly();
    // Removing the key after the start leaves the orders in memory only. If the key is there again
    // after the refresh, the store must have written it, although the answer equals what it held.
    prefs().remove(key(Loc, QStringLiteral("activeOrders")));
    QSignalSpy changed(&store(), &OfflineStore::changed);
    await(store().refreshOrders());
    EXPECT_TRUE(store().ordersLive());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(pref("activeOrders"),
              QStringLiteral(R"([{"id":"o1","status":"new","source":"web"}])"));

    // The same trick a second time, with the opposite result: the orders are live now and
    // unchanged, so nothing is written, the key stays missing and no further signal is sent.
    prefs().remove(key(Loc, QStringLiteral("activeOrders")));
    await(store().refreshOrders());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(pref("activeOrders"), QStringLiteral("<none>"));

    // A failed fetch with no hub to ask shows the cache as not live.
    CountingHub hub;
    store().setLanHub(&hub);
    server.http.setFault(
        QStringLiteral("GET"), QStringLiteral("/api/orders"), Fault{.status = 503});
    await(store().refreshOrders());
    EXPECT_FALSE(store().ordersLive());
    // The rows did not change, but going from live to not live is itself a change that listeners
    // are told about.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(hub.asked, 1);
    EXPECT_EQ(store().newOrders(), 1); // the cached orders stay
    // The hub is a local variable and the store outlives this scope, so the pointer has to be
    // taken back before the hub is destroyed.
    store().setLanHub(nullptr);
}

TEST_F(Sync, OnlyTablesWhoseFiguresChangedHaveTheirTabFetched)
{
    startQuietly();
    // On the first refresh there are no earlier figures to compare with, so both tabs are fetched,
    // even that of t2 with its total of 0.
    await(store().refreshTables());
    EXPECT_TRUE(waitUntil([&] { return server.tabFetches.value(QStringLiteral("t2")) == 1; }));
    EXPECT_EQ(server.tabFetches.value(QStringLiteral("t1")), 1);
    EXPECT_EQ(store().tableSummary().tables.size(), 2);
    // The server counts a fetch before the store has received its answer, so the cached tab needs
    // a wait of its own. The tab's single object is kept as a list of one row.
    ASSERT_TRUE(
        waitUntil([&] { return store().cachedList(QStringLiteral("tab.t1")).has_value(); }));
    EXPECT_EQ(pref("list.tab.t1"), QStringLiteral(R"([{"tableId":"t1","fetch":1}])"));

    // Only the total of t1 moves, from 100 to 250. Its tab is fetched a second time, while t2 with
    // the same figures stays at one fetch.
    server.tables
        = R"({"tables":[{"tableId":"t1","total":250,"orderCount":1},{"tableId":"t2","total":0,"orderCount":0}]})";
    await(store().refreshTables());
    EXPECT_TRUE(waitUntil([&] { return server.tabFetches.value(QStringLiteral("t1")) == 2; }));
    // Gives an unwanted fetch of t2 time to arrive; checking at once could pass simply because the
    // request was still on its way.
    waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(server.tabFetches.value(QStringLiteral("t2")), 1);
    EXPECT_EQ(pref("tables"), QString::fromUtf8(server.tables));
}

TEST_F(Sync, NamedListsShareTheirFetchAndFallBackToTheCache)
{
    startQuietly();
    int calls = 0;
    OfflineStore::ListCall call = [&calls](TovuApi api) -> QCoro::Task<boost::json::array> {
        ++calls;
        EXPECT_EQ(api.locationId(), Loc);
        // Keeps the first call unfinished while the second refresh of the same name is made, so
        // the second has a fetch to join. Both get true from a single call.
        co_await QCoro::sleepFor(std::chrono::milliseconds(30));
        co_return boost::json::array{boost::json::object{{"id", "b1"}}};
    };
    QCoro::Task<bool> first = store().refreshList(QStringLiteral("banquets"), call);
    QCoro::Task<bool> second = store().refreshList(QStringLiteral("banquets"), call);
    EXPECT_TRUE(await(std::move(first)));
    EXPECT_TRUE(await(std::move(second)));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(pref("list.banquets"), QStringLiteral(R"([{"id":"b1"}])"));

    // A call that fails or answers something other than objects gives false and changes nothing.
    EXPECT_FALSE(await(store().refreshList(QStringLiteral("banquets"),
                                           [](TovuApi) -> QCoro::Task<boost::json::array> {
                                               throw ApiFailure(QStringLiteral("reservations 503"));
                                               // Never reached, but it makes the lambda a
                                               // coroutine. The exception is then held in the task
                                               // and thrown when the task is awaited; without this
                                               // line it would be thrown by the call itself.
                                               co_return boost::json::array{};
                                           })));
    EXPECT_FALSE(await(store().refreshList(QStringLiteral("banquets"),
                                           [](TovuApi) -> QCoro::Task<boost::json::array> {
                                               // Numbers are valid JSON but not rows, so the whole
                                               // answer is refused and the list keeps its one
                                               // banquet.
                                               co_return boost::json::array{1, 2};
                                           })));
    EXPECT_EQ(store().cachedList(QStringLiteral("banquets"))->size(), 1u);

    // The same rows again change nothing and tell no one; a changed row is kept and stored.
    int changes = 0;
    const auto counting
        = QObject::connect(&store(), &OfflineStore::changed, [&changes] { ++changes; });
    const auto answering = [](boost::json::object row) {
        return [row](TovuApi) -> QCoro::Task<boost::json::array> {
            co_return boost::json::array{row};
        };
    };
    EXPECT_TRUE(await(store().refreshList(QStringLiteral("banquets"),
                                          answering(boost::json::object{{"id", "b1"}}))));
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(await(store().refreshList(
        QStringLiteral("banquets"), answering(boost::json::object{{"id", "b1"}, {"guests", 4}}))));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(pref("list.banquets"), QStringLiteral(R"([{"id":"b1","guests":4}])"));
    // The slot writes to a local variable by reference, so it must be disconnected before that
    // variable goes out of scope.
    QObject::disconnect(counting);

    // Lists not preloaded come from their key when first read; patches keep and store.
    prefs().setString(key(Loc, QStringLiteral("list.waitlist")),
                      QStringLiteral(R"([{"id":"w1"}])"));
    EXPECT_EQ(store().cachedList(QStringLiteral("waitlist"))->size(), 1u);
    // A list that was never stored gives nullopt, which callers can tell from a list that is
    // stored and empty.
    EXPECT_EQ(store().cachedList(QStringLiteral("receipts.s1")), std::nullopt);
    // No holds list exists yet, so the patch receives an empty one. It gets the rows by value, and
    // what it returns becomes the list that is kept and stored.
    store().patchList(QStringLiteral("holds"), [](JsonList l) {
        l.push_back(boost::json::object{{"id", "h1"}});
        return l;
    });
    EXPECT_EQ(pref("list.holds"), QStringLiteral(R"([{"id":"h1"}])"));
}

TEST_F(Sync, ARememberedTabDoesNotReplaceOneBeingFetched)
{
    startQuietly();
    server.http.setFault(
        QStringLiteral("GET"), QStringLiteral("/api/tables/t1/tab"), Fault{.delayMs = 100});
    await(store().refreshTables());
    // This copy carries fetch 0 and arrives while the server's answer is still 100 ms away. Had it
    // been accepted, the wait below would end at once and the check would find 0 in place of 1.
    store().rememberTab(QStringLiteral("t1"), obj(R"({"tableId":"t1","fetch":0})"));
    EXPECT_TRUE(
        waitUntil([&] { return store().cachedList(QStringLiteral("tab.t1")).has_value(); }));
    EXPECT_EQ(store().cachedList(QStringLiteral("tab.t1"))->front().at("fetch"), 1);

    // No fetch is running for t9, so here the remembered tab is kept.
    store().rememberTab(QStringLiteral("t9"), obj(R"({"tableId":"t9"})"));
    EXPECT_TRUE(
        waitUntil([&] { return store().cachedList(QStringLiteral("tab.t9")).has_value(); }));
}

TEST_F(Sync, AnAnswerForALocationLeftBehindIsDropped)
{
    startQuietly();
    server.http.setFault(
        QStringLiteral("GET"), QStringLiteral("/api/orders"), Fault{.delayMs = 100});
    // The request is already out for loc-1 when the store moves to loc-2. Its late answer must not
    // appear as orders of the new location, either in memory or under the new location's key.
    QCoro::Task<> fetch = store().refreshOrders();
    await(store().start(QStringLiteral("loc-2")));
    await(std::move(fetch));
    EXPECT_FALSE(store().ordersLive());
    EXPECT_EQ(store().newOrders(), 0);
    EXPECT_FALSE(prefs().contains(key(QStringLiteral("loc-2"), QStringLiteral("activeOrders"))));
}

TEST_F(Sync, StopListAndOrderRemovalStayInMemory)
{
    prefs().setString(key(Loc, QStringLiteral("menu")), QString::fromLatin1(Feed));
    startQuietly();
    await(store().refreshOrders());
    QSignalSpy changed(&store(), &OfflineStore::changed);
    store().setStopped(QStringLiteral("p1"), true);
    // p9 is already on the stop list; stopping it again must not list it twice.
    store().setStopped(QStringLiteral("p9"), true);
    EXPECT_EQ(store().menu()->stopListProductIds,
              (QStringList{QStringLiteral("p1"), QStringLiteral("p9")}));
    store().setStopped(QStringLiteral("p1"), false);
    EXPECT_EQ(store().menu()->stopListProductIds, QStringList{QStringLiteral("p9")});
    EXPECT_EQ(store().newOrders(), 1);
    store().removeOrder(QStringLiteral("o1"));
    EXPECT_EQ(store().newOrders(), 0);
    // Three stop list calls and one order removal come to four signals.
    EXPECT_EQ(changed.count(), 4);
    // The stored menu stays exactly as the server sent it, without the local stops, so it still
    // matches the tag kept for it.
    EXPECT_EQ(pref("menu"), QString::fromLatin1(Feed));
}

// ---- Opening a shift ----

TEST_F(Sync, OpeningAShiftFallsBackToTheOutboxOnlyWhenAllowed)
{
    const RosterUser ann{.id = QStringLiteral("u1"), .name = QStringLiteral("Ann")};
    // The opening is queued only when there is no connection and the menu allows offline work.
    // Once the server has answered, its refusal goes to the caller, even a 503, because queueing
    // would hide it.
    const struct
    {
        const char *name;
        bool offlineOps;
        bool reachable;
        int status; // of the server's answer when reachable
        bool queued;
        bool fails;
    } cases[] = {
        {"online", true, true, 201, false, false},
        {"no connection, offline operations on", true, false, 0, true, false},
        {"no connection, offline operations off", false, false, 0, false, true},
        {"a refusal always reaches the caller", true, true, 409, false, true},
        {"a server failure is a refusal of the opening too", true, true, 503, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OfflineStore::resetInstanceForTests();
        store().setAutomaticSync(false);
        // The permission for offline work is read from the menu, so the menu that fits the case
        // must be stored before the start.
        prefs().setString(
            key(Loc, QStringLiteral("menu")),
            QString::fromLatin1(
                c.offlineOps ? Feed : R"({"currency":"UZS","categories":[],"products":[]})"));
        prefs().remove(key(Loc, QStringLiteral("shift")));
        for (const char *name : {"outbox", "rejected", "delivered", "generation"})
            prefs().remove(key(Loc, QString::fromLatin1(name)));
        QFile::remove(journalPath(Loc));
        await(store().start(Loc));
        server.openShiftStatus = c.status ? c.status : 201;
        server.openShiftAnswer
            = c.status == 201 ? QByteArray(
                  R"({"id":"s-2","openedAt":"2025-03-05T09:00:00.000Z","openedByName":"Ann","status":"open","openingCash":5000000})")
                              : QByteArray(R"({"error":"Смена уже открыта"})");
        setApiBase(c.reachable ? server.http.baseUrl() : closedLoopbackBase());

        // Holds false when the server opened the shift and true when the opening was queued. It
        // stays empty after an exception, and an empty optional equals neither.
        std::optional<bool> result;
        bool failed = false;
        try {
            result = await(store().openShiftOrQueue(ann, 5000000));
        } catch (const ApiRejected &e) {
            failed = true;
            EXPECT_TRUE(c.reachable);
            EXPECT_EQ(e.status, c.status);
        } catch (const std::exception &) {
            failed = true;
            EXPECT_FALSE(c.reachable);
        }
        EXPECT_EQ(failed, c.fails);
        // A failed opening must leave nothing behind, neither a local shift nor a queued operation
        // that would be sent later.
        if (c.fails) {
            EXPECT_EQ(store().shift(), std::nullopt);
            EXPECT_TRUE(store().outbox().empty());
            continue;
        }
        EXPECT_EQ(result, c.queued);
        if (c.queued) {
            // The off_ prefix marks an id made on the till, as opposed to s-2, which comes from
            // the server.
            EXPECT_TRUE(store().shiftId()->startsWith(QStringLiteral("off_")));
            EXPECT_EQ(store().shift()->at("offline"), true);
            ASSERT_EQ(store().outbox().size(), 1u);
            // The opening cash travels in the operation's total member, with the amount unchanged.
            EXPECT_EQ(store().outbox()[0].at("total"), 5000000);
        } else {
            // Only the members the till keeps.
            EXPECT_EQ(json::serialize(*store().shift()),
                      R"({"id":"s-2","openedAt":"2025-03-05T09:00:00.000Z","openedByName":"Ann"})");
            EXPECT_TRUE(store().outbox().empty());
        }
    }
}

} // namespace
