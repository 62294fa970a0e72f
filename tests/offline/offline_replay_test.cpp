#include "offline/offline_fixture.h"

#include "standin_server.h"

#include <QSignalSpy>

using namespace tovu;
using namespace tovu::test;
using standin::Fault;

namespace {

// Stands in for the LAN link and keeps each outbox it is handed, so a test can tell a run that
// stopped early (one push) from one that emptied the queue (no push).
class RecordingHub final : public LanHubLink
{
public:
    void pushPending(boost::json::array outbox) override { pushes.push_back(std::move(outbox)); }
    QCoro::Task<bool> tryLan() override
    {
        ++asked;
        // Answers without suspending, so a caller gets its "no" in the same step and no test has
        // to wait for a LAN attempt.
        co_return false;
    }
    void stop() override { ++stops; }
    std::vector<boost::json::array> pushes;
    int asked = 0;
    int stops = 0;
};

const QString Loc = QStringLiteral("loc-1");

// Builds a minimal order entry. It has no "_kind", unlike the other kinds of entry in these tests.
// The uuid is pasted in unescaped, so it must not contain quotes or backslashes.
std::string order(const std::string &uuid)
{
    return R"({"clientUuid":")" + uuid
           + R"(","locationId":"loc-1","lines":[],"subtotal":0,"discount":0,"total":0,"payments":[],"source":"pos"})";
}

// Ties one server and one hub to the store for the length of a test. The hub is a member here
// while the store is reached through a shared instance, so the store has to let go of the hub
// before the fixture is destroyed.
class Replay : public OfflineFixture
{
protected:
    void SetUp() override
    {
        OfflineFixture::SetUp();
        // Port 0 means that listening failed. A fatal failure in SetUp makes GoogleTest skip the
        // test body, so no test runs against a missing server.
        ASSERT_NE(server.listen(), 0);
        setApiBase(server.baseUrl());
        store().setLanHub(&hub);
    }
    void TearDown() override
    {
        // Detach first: the base teardown, or anything later that uses the store, must not reach a
        // hub that is about to be destroyed.
        store().setLanHub(nullptr);
        OfflineFixture::TearDown();
    }

    standin::HttpServer &http() { return server.http(); }

    // A fresh store of loc-1 whose journal holds these entries.
    void startWith(const std::vector<std::string> &entries)
    {
        // The reset discards the previous store together with its settings, which is why the
        // clock, the automatic sync switch and the hub are set again below and not just once in
        // SetUp.
        OfflineStore::resetInstanceForTests();
        // The lambda reads the member at each call, so a test moves the store's time simply by
        // assigning to clock.
        store().setClock([this] { return clock; });
        // With automatic sync off, the requests a test counts come from the calls it makes itself.
        store().setAutomaticSync(false);
        store().setLanHub(&hub);
        // Assigning a new value empties the records of the previous case but keeps the object's
        // address, so the pointer given to the store one line earlier stays valid.
        hub = RecordingHub{};
        // The journal is assembled as text, with a comma before each entry but the first: entries
        // A and B give {"outbox":[A,B]}, and no entries give an empty list.
        std::string text = R"({"outbox":[)";
        for (size_t i = 0; i < entries.size(); ++i)
            text += (i ? "," : "") + entries[i];
        text += "]}";
        // Earlier cases leave a preference copy for the same location. These keys go before
        // start() so that the lists under test come from the journal text written next.
        for (const char *name : {"outbox", "rejected", "delivered", "generation"})
            prefs().remove(key(Loc, QString::fromLatin1(name)));
        writeJournalText(Loc, QByteArray::fromStdString(text));
        await(store().start(Loc));
        // Loading may already have talked to the server. Forgetting those requests lets tests
        // count from zero.
        http().clearRequests();
    }

    // An entry without a clientUuid yields a null string instead of being skipped, so the result
    // has the same length and order as the outbox.
    QStringList outboxIds() const
    {
        QStringList ids;
        for (const auto &e : store().outbox())
            ids << json::optionalString(e, "clientUuid").value_or(QString());
        return ids;
    }

    standin::StandinServer server;
    RecordingHub hub;
};

// ---- Failures that keep the head ----

TEST_F(Replay, AFailureWithoutARefusalKeepsTheHeadAndStops)
{
    // The status alone does not decide the online flag. A 200 or 403 carrying an HTML page counts
    // as not having reached the server, just like a 500 or a dropped connection, while 401, 408,
    // 426 and 429 leave the store online. All of them keep the head queued. The "no answer in
    // time" case holds only while the client's timeout is shorter than its 1500 ms delay.
    const struct
    {
        const char *name;
        QString route;
        Fault fault;
        bool online; // the flag after the run
    } cases[] = {
        {"500",
         QStringLiteral("/api/orders"),
         Fault{.status = 500, .body = R"({"message":"down"})"},
         false},
        {"502 with a proxy's page",
         QStringLiteral("/api/orders"),
         Fault{.status = 502, .body = QByteArray("<html>Bad gateway</html>")},
         false},
        {"200 with a proxy's page",
         QStringLiteral("/api/orders"),
         Fault{.status = 200, .body = QByteArray("<html>Sign in to the Wi-Fi</html>")},
         false},
        {"403 with a proxy's page",
         QStringLiteral("/api/orders"),
         Fault{.status = 403, .body = QByteArray("<html>Forbidden</html>")},
         false},
        {"dropped connection", QStringLiteral("/api/orders"), Fault{.drop = true}, false},
        {"dropped after the work was done",
         QStringLiteral("/api/orders"),
         Fault{.dropAfterHandling = true},
         false},
        {"no answer in time", QStringLiteral("/api/orders"), Fault{.delayMs = 1500}, false},
        {"401 stops",
         QStringLiteral("/api/orders"),
         Fault{.status = 401, .body = R"({"error":"no"})"},
         true},
        {"408 stops", QStringLiteral("/api/orders"), Fault{.status = 408, .body = R"({})"}, true},
        {"426 stops", QStringLiteral("/api/orders"), Fault{.status = 426, .body = R"({})"}, true},
        {"429 stops", QStringLiteral("/api/orders"), Fault{.status = 429}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Faults of the previous case go before startWith(), so the new store loads against a
        // server that answers normally. The new fault is set only afterwards.
        http().clearFaults();
        startWith({order("a"), order("b")});
        http().setFault(QStringLiteral("POST"), c.route, c.fault);
        await(store().flush());
        EXPECT_EQ(outboxIds(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        // Compares the whole object, so a bookkeeping key such as "_waitSince" added by a plain
        // failure would show up here.
        EXPECT_EQ(store().outbox().front(), obj(order("a"))); // untouched
        EXPECT_TRUE(store().rejected().empty());
        EXPECT_EQ(store().online(), c.online);
        ASSERT_EQ(hub.pushes.size(), 1u);
        // The hub gets the complete remainder, including the head that has just failed, and not
        // only the entries behind it.
        EXPECT_EQ(hub.pushes[0], outboxArray());
        EXPECT_FALSE(store().replaying());
        // Nothing behind the head was sent.
        for (const auto &r : http().requests())
            EXPECT_FALSE(r.body.contains("\"b\""));
    }
}

// For an order a 2xx status is enough: an empty body or a JSON list still counts as delivered. The
// contrast is the 200 with an HTML page in the test above, which keeps the order queued.
TEST_F(Replay, AnAnswerTwoHundredIsADeliveryOfAnOrder)
{
    const struct
    {
        const char *name;
        Fault fault;
    } cases[] = {
        {"empty 200", Fault{.status = 200, .body = QByteArray()}},
        {"201 with a list", Fault{.status = 201, .body = QByteArray("[]")}},
        {"204", Fault{.status = 204, .body = QByteArray()}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        http().clearFaults();
        startWith({order("a")});
        http().setFault(QStringLiteral("POST"), QStringLiteral("/api/orders"), c.fault);
        await(store().flush());
        EXPECT_TRUE(store().outbox().empty());
        EXPECT_TRUE(store().rejected().empty());
        EXPECT_EQ(store().delivered(), QStringList{QStringLiteral("a")});
    }
}

// ---- Refusals ----

TEST_F(Replay, ARefusalDropsStatusEntriesAndRejectsTheRest)
{
    // These entries carry the keys their kind needs. One that lacked them would be rejected as
    // malformed before any request, and the server's refusal would not be exercised.
    const std::string itemsStatus
        = R"({"_kind":"items_status","clientUuid":"x","orderId":"o1","itemIds":["i1"],"status":"ready"})";
    const std::string orderStatus
        = R"({"_kind":"order_status","clientUuid":"x","orderId":"o1","status":"completed","userId":null})";
    const std::string precheck = R"({"_kind":"precheck","clientUuid":"x","orderId":"o1"})";
    const std::string closeTab
        = R"({"_kind":"close_tab","clientUuid":"x","tableId":"t1","userId":"u1","payments":[],"total":0,"tip":0,"serviceCharge":0,"expectOrderIds":[],"expectClientUuids":[]})";
    const std::string cash
        = R"({"clientUuid":"x","type":"deposit","amount":100,"note":null,"userId":"u1","_kind":"cash","_shiftId":"s1"})";
    // Routes are written as patterns: the items status entry for order o1 posts to
    // /api/orders/o1/items/status and matches the ":orderId" route. The expected error text comes
    // from "message" if there is one, then from "error", and otherwise is a general text with the
    // status, as in the two 400 cases.
    const struct
    {
        const char *name;
        std::string entry;
        QString route;
        Fault fault;
        std::optional<QString> error; // none: dropped
    } cases[] = {
        {"items status 422",
         itemsStatus,
         QStringLiteral("/api/orders/:orderId/items/status"),
         Fault{.status = 422, .body = R"({"message":"no"})"},
         std::nullopt},
        {"order status 422",
         orderStatus,
         QStringLiteral("/api/orders/:orderId/status"),
         Fault{.status = 422, .body = R"({"message":"no"})"},
         std::nullopt},
        {"precheck 404",
         precheck,
         QStringLiteral("/api/orders/:orderId/precheck"),
         Fault{.status = 404, .body = R"({})"},
         std::nullopt},
        {"order 422 with a message",
         order("x"),
         QStringLiteral("/api/orders"),
         Fault{.status = 422, .body = R"({"message":"Стол закрыт","error":"closed"})"},
         QStringLiteral("Стол закрыт")},
        {"order 400 without texts",
         order("x"),
         QStringLiteral("/api/orders"),
         Fault{.status = 400, .body = R"({"code":"bad"})"},
         QStringLiteral("Ошибка сервера (400)")},
        {"order 400 with an empty answer",
         order("x"),
         QStringLiteral("/api/orders"),
         Fault{.status = 400, .body = QByteArray()},
         QStringLiteral("Ошибка сервера (400)")},
        {"close tab 422 with error only",
         closeTab,
         QStringLiteral("/api/tables/:tableId/close-tab"),
         Fault{.status = 422, .body = R"({"error":"Счёт уже закрыт"})"},
         QStringLiteral("Счёт уже закрыт")},
        {"cash 404",
         cash,
         QStringLiteral("/api/shifts/:shiftId/cash"),
         Fault{.status = 404, .body = R"({"error":"Смена не найдена"})"},
         QStringLiteral("Смена не найдена")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        http().clearFaults();
        startWith({c.entry, order("next")});
        Fault once = c.fault;
        // Only the first request is refused. In the order cases "next" goes to the same route and
        // would otherwise be refused too.
        once.times = 1;
        http().setFault(QStringLiteral("POST"), c.route, once);
        await(store().flush());
        // The run went on with the next entry.
        EXPECT_TRUE(store().outbox().empty());
        EXPECT_EQ(store().delivered(), QStringList{QStringLiteral("next")});
        // A refusal does not stop the run, so the queue ends empty and there is nothing to hand to
        // the hub.
        EXPECT_TRUE(hub.pushes.empty());
        if (!c.error) {
            EXPECT_TRUE(store().rejected().empty());
            continue;
        }
        ASSERT_EQ(store().rejected().size(), 1u);
        // A rejected entry is the original with two keys appended, first "_error" and then
        // "_rejectedAt". The comparison is on serialized text, so the order of the keys counts as
        // well. The time matches because the test clock stands still during the run.
        boost::json::object expected = obj(c.entry);
        expected["_error"] = json::jstr(*c.error);
        expected["_rejectedAt"] = json::jstr(localText());
        EXPECT_EQ(json::serialize(store().rejected()[0]), json::serialize(expected));
        EXPECT_EQ(journal(Loc)->at("rejected").as_array().size(), 1u);
    }
}

// A 409 without one of the waiting codes is a refusal like any other, but it also suggests that
// local data is stale, so the store starts a sync. Fetching the menu is the sign by which the test
// recognises one.
TEST_F(Replay, AConflictStartsASyncUnlessOneIsRunning)
{
    const std::string merge
        = R"({"_kind":"merge","clientUuid":"m1","_method":"POST","_path":"/api/orders/o1/merge","body":{"userId":"u1","sourceOrderId":"o2","clientUuid":"m1"}})";
    const QString menu = QStringLiteral("/api/pos/loc-1/menu");

    startWith({merge});
    http().setFault(QStringLiteral("POST"),
                    QStringLiteral("/api/orders/:orderId/merge"),
                    Fault{.status = 409, .body = R"({"error":"Заказ изменён"})"});
    await(store().flush());
    ASSERT_EQ(store().rejected().size(), 1u);
    EXPECT_EQ(store().rejected()[0].at("_error"), "Заказ изменён");
    // flush() does not wait for the sync it sets off, so the request has to be polled for.
    EXPECT_TRUE(waitUntil([&] { return http().countRequests(QStringLiteral("GET"), menu) == 1; }));

    // With a sync under way, two conflicts start no other.
    startWith({merge, merge});
    // The delay keeps the sync under way while both merges are refused. The 409 set for the merge
    // route above is still in force.
    http().setFault(QStringLiteral("GET"), menu, Fault{.delayMs = 300});
    // QCoro tasks start running when they are called, so the sync is already in progress before
    // flush() begins.
    QCoro::Task<> running = store().sync();
    await(store().flush());
    EXPECT_EQ(store().rejected().size(), 2u);
    // Waiting for the sync to finish before counting means its own menu request is included; a
    // second sync would raise the count to 2.
    await(std::move(running));
    EXPECT_EQ(http().countRequests(QStringLiteral("GET"), menu), 1);
}

TEST_F(Replay, AnEntryThatLacksItsOwnKeysIsRejectedAsMalformed)
{
    // Each case breaks one demand on an entry: a key is missing, a value has the wrong type, the
    // kind is unknown, or the method or path does not fit the kind. The path beginning with "@"
    // matters because, pasted behind a base address, it would turn that address into user info and
    // name a different host.
    const struct
    {
        const char *name;
        std::string entry;
    } cases[] = {
        {"precheck without order", R"({"_kind":"precheck","clientUuid":"x"})"},
        {"items status with item ids not a list",
         R"({"_kind":"items_status","clientUuid":"x","orderId":"o1","itemIds":"i1","status":"ready"})"},
        {"order status with a number for an order",
         R"({"_kind":"order_status","clientUuid":"x","orderId":7,"status":"new"})"},
        {"cash without its shift",
         R"({"clientUuid":"x","type":"deposit","amount":1,"_kind":"cash"})"},
        {"close tab with payments not a list",
         R"({"_kind":"close_tab","clientUuid":"x","tableId":"t1","userId":"u1","payments":{}})"},
        {"generic without body",
         R"({"_kind":"refund","clientUuid":"x","_method":"POST","_path":"/api/orders/o1/refund"})"},
        {"generic whose path leaves the server",
         R"({"_kind":"refund","clientUuid":"x","_method":"POST","_path":"@elsewhere.example/x","body":{}})"},
        {"a kind that is not a text", R"({"_kind":5,"clientUuid":"x"})"},
        {"a kind the outbox does not queue",
         R"({"_kind":"wipe","clientUuid":"x","_method":"POST","_path":"/api/shifts","body":{}})"},
        {"a path of another kind",
         R"({"_kind":"refund","clientUuid":"x","_method":"POST","_path":"/api/shifts","body":{}})"},
        {"a method not of its kind",
         R"({"_kind":"refund","clientUuid":"x","_method":"DELETE","_path":"/api/orders/o1/refund","body":{}})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startWith({c.entry, order("next")});
        await(store().flush());
        EXPECT_TRUE(store().outbox().empty());
        ASSERT_EQ(store().rejected().size(), 1u);
        // The prefix tells an entry refused locally from one the server refused, whose text comes
        // from the answer.
        const QString error = json::requiredString(store().rejected()[0], "_error");
        EXPECT_TRUE(error.startsWith(QStringLiteral("malformed: "))) << error.toStdString();
        EXPECT_EQ(store().delivered(), QStringList{QStringLiteral("next")});
        // Only the next entry reached the server.
        int posts = 0;
        // Only POSTs are counted, so any reads the store makes on the side do not disturb the
        // result.
        for (const auto &r : http().requests())
            posts += r.method == QStringLiteral("POST") ? 1 : 0;
        EXPECT_EQ(posts, 1);
    }
}

// Some 409 codes mean "not yet": something the entry depends on has not reached the server. Such
// an entry stays at the head, marked with the time of its first wait, and blocks those behind it.
// Once more than half an hour has passed, the next such answer is treated as a refusal: the order
// and the cash entry are rejected, the precheck is dropped.
TEST_F(Replay, AnEntryThatMustWaitHoldsTheQueueForHalfAnHour)
{
    const struct
    {
        const char *name;
        std::string entry;
        QString route;
        const char *code;
        bool rejectedAtLast;
    } cases[] = {
        {"order", order("w"), QStringLiteral("/api/orders"), "order_not_synced", true},
        {"cash",
         R"({"clientUuid":"w","type":"deposit","amount":1,"note":null,"userId":"u1","_kind":"cash","_shiftId":"off_1"})",
         QStringLiteral("/api/shifts/:shiftId/cash"),
         "shift_not_synced",
         true},
        {"precheck",
         R"({"_kind":"precheck","clientUuid":"w","orderId":"client:q"})",
         QStringLiteral("/api/orders/:orderId/precheck"),
         "op_in_progress",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left the clock 31 minutes on, so every case starts at 9:00 again.
        clock = QDateTime(QDate(2025, 3, 5), QTime(9, 0), Qt::UTC);
        http().clearFaults();
        startWith({c.entry, order("behind")});
        // Three faults serve exactly the three flushes below. In the order case "behind" uses the
        // same route, and its request is the fourth, so it gets a normal answer.
        http().setFault(
            QStringLiteral("POST"),
            c.route,
            Fault{.status = 409,
                  .body = QByteArray(R"({"error":"Подождите","code":")") + c.code + "\"}",
                  .times = 3});
        await(store().flush());
        // Taken before the clock moves, since the later checks compare against the time of the
        // first wait.
        const QString since = localText();
        ASSERT_EQ(store().outbox().size(), 2u);
        EXPECT_EQ(store().outbox()[0].at("_waitSince"), json::jstr(since));
        // The mark is in the journal too, so the half hour can go on counting after a restart.
        EXPECT_EQ(journal(Loc)->at("outbox").as_array()[0].as_object().at("_waitSince"),
                  json::jstr(since));
        EXPECT_EQ(hub.pushes.size(), 1u);

        // 9:29, still within the half hour: the entry is sent again, told to wait again and kept.
        clock = clock.addSecs(29 * 60);
        await(store().flush());
        ASSERT_EQ(store().outbox().size(), 2u);
        EXPECT_EQ(store().outbox()[0].at("_waitSince"), json::jstr(since)); // set once

        // 9:31, now 31 minutes after the mark. If a retry renewed the mark, only 2 minutes would
        // have passed and the entry would still be held.
        clock = clock.addSecs(2 * 60);
        await(store().flush());
        EXPECT_TRUE(store().outbox().empty());
        EXPECT_EQ(store().delivered(), QStringList{QStringLiteral("behind")});
        if (c.rejectedAtLast) {
            ASSERT_EQ(store().rejected().size(), 1u);
            EXPECT_EQ(store().rejected()[0].at("_error"), "Подождите");
            EXPECT_EQ(store().rejected()[0].at("_waitSince"), json::jstr(since));
        } else {
            EXPECT_TRUE(store().rejected().empty());
        }
    }
}

// ---- Deliveries ----

TEST_F(Replay, TheDeliveredListKeepsTheNewest500)
{
    // One entry more than the limit: o0 to o500 are 501 deliveries, so exactly the oldest, o0,
    // must fall out and o1 becomes the first.
    std::vector<std::string> entries;
    for (int i = 0; i < 501; ++i)
        entries.push_back(order("o" + std::to_string(i)));
    startWith(entries);
    store().setAutomaticSync(false);
    // 501 requests are sent one after another, so this wait gets a longer limit of its own.
    await(store().flush(), std::chrono::seconds(60));
    EXPECT_TRUE(store().outbox().empty());
    const QStringList delivered = store().delivered();
    ASSERT_EQ(delivered.size(), 500);
    EXPECT_EQ(delivered.first(), QStringLiteral("o1"));
    EXPECT_EQ(delivered.last(), QStringLiteral("o500"));
    // The limit applies to the stored lists as well, not just to the one in memory.
    EXPECT_EQ(journal(Loc)->at("delivered").as_array().size(), 500u);
    EXPECT_EQ(prefs().getStringList(key(Loc, QStringLiteral("delivered")))->size(), 500);
    EXPECT_TRUE(store().online());
}

TEST_F(Replay, EveryKindIsSentAsItsRequest)
{
    // Queued while the server cannot be reached, then replayed in order.
    setApiBase(closedLoopbackBase());
    await(store().start(Loc));
    await(store().enqueueOrder(obj(order("ord-1"))));
    await(store().enqueueCashOp(
        QStringLiteral("s1"),
        obj(R"({"clientUuid":"c1","type":"deposit","amount":500,"note":"float","userId":"u1"})")));
    await(store().enqueueItemsStatus(
        QStringLiteral("o1"), {QStringLiteral("i1")}, QStringLiteral("ready")));
    await(store().enqueueOrderStatus(
        QStringLiteral("o1"), QStringLiteral("completed"), std::nullopt));
    await(store().enqueueOrderStatus(
        QStringLiteral("o1"), QStringLiteral("ready"), QStringLiteral("u1")));
    await(store().enqueuePrecheck(QStringLiteral("o1")));
    await(store().enqueueCloseTab(CloseTabOp{.clientUuid = QStringLiteral("ct1"),
                                             .tableId = QStringLiteral("t1"),
                                             .userId = QStringLiteral("u1"),
                                             .payments = arr(R"([{"method":"cash","amount":900}])"),
                                             .total = 900,
                                             .expectOrderIds = {QStringLiteral("o1")},
                                             .expectClientUuids = {}}));
    // The second tab sets a tip and a service charge, the first does not. The expected bodies
    // below carry these two keys only for the second, and "total" for neither.
    await(store().enqueueCloseTab(CloseTabOp{.clientUuid = QStringLiteral("ct2"),
                                             .tableId = QStringLiteral("t2"),
                                             .userId = QStringLiteral("u1"),
                                             .total = 900,
                                             .tip = 50,
                                             .serviceCharge = 90}));
    await(store().enqueueRefund(RefundOp{.amount = 100,
                                         .clientUuid = QStringLiteral("rf1"),
                                         .method = QStringLiteral("cash"),
                                         .number = 3,
                                         .orderId = QStringLiteral("client:q1"),
                                         .reason = QStringLiteral("cold"),
                                         .userId = QStringLiteral("u1")}));
    // The id returned here links the closing to the opening, as the server has not seen this shift
    // yet.
    const QString shiftId
        = await(store().openShiftOffline(RosterUser{.id = QStringLiteral("u1")}, 0));
    await(store().closeShiftOffline(shiftId, 100, QStringLiteral("u1")));
    ASSERT_EQ(store().outbox().size(), 11u);
    ASSERT_TRUE(waitUntil([] { return !store().replaying(); }));
    // A copy, because the outbox shrinks during the replay. The expected bodies need it for the
    // clientUuids that the store generated.
    const JsonList queued = store().outbox();

    // The refund waits (its order is not on the server), so the replay stops there.
    setApiBase(server.baseUrl());
    http().clearRequests();
    await(store().flush());

    auto bodyOf = [&](size_t i) {
        return queued[i].at("body").as_object();
    };
    // A cash entry is sent as it was queued, minus the two bookkeeping keys: the shift id goes
    // into the path instead.
    boost::json::object cash = queued[1];
    cash.erase("_kind");
    cash.erase("_shiftId");
    // Nine requests for eleven entries: the refund at index 8 is sent, is told to wait and so
    // holds back the shift's opening and closing at 9 and 10.
    const struct
    {
        QString method;
        QString path;
        boost::json::object body;
    } expected[] = {
        {QStringLiteral("POST"), QStringLiteral("/api/orders"), queued[0]},
        {QStringLiteral("POST"), QStringLiteral("/api/shifts/s1/cash"), cash},
        {QStringLiteral("POST"),
         QStringLiteral("/api/orders/o1/items/status"),
         obj(R"({"itemIds":["i1"],"status":"ready","clientUuid":")"
             + std::string(queued[2].at("clientUuid").as_string()) + "\"}")},
        {QStringLiteral("POST"),
         QStringLiteral("/api/orders/o1/status"),
         obj(R"({"status":"completed","clientUuid":")"
             + std::string(queued[3].at("clientUuid").as_string()) + "\"}")},
        {QStringLiteral("POST"),
         QStringLiteral("/api/orders/o1/status"),
         obj(R"({"status":"ready","userId":"u1","clientUuid":")"
             + std::string(queued[4].at("clientUuid").as_string()) + "\"}")},
        {QStringLiteral("POST"), QStringLiteral("/api/orders/o1/precheck"), obj("{}")},
        {QStringLiteral("POST"),
         QStringLiteral("/api/tables/t1/close-tab"),
         obj(R"({"clientUuid":"ct1","userId":"u1","payments":[{"method":"cash","amount":900}],"expectOrderIds":["o1"],"expectClientUuids":[]})")},
        {QStringLiteral("POST"),
         QStringLiteral("/api/tables/t2/close-tab"),
         obj(R"({"clientUuid":"ct2","userId":"u1","payments":[],"tip":50,"serviceCharge":90,"expectOrderIds":[],"expectClientUuids":[]})")},
        {QStringLiteral("POST"), QStringLiteral("/api/orders/client:q1/refund"), bodyOf(8)},
    };
    auto writes = [&] {
        QList<standin::HttpRequest> out;
        for (const auto &r : http().requests())
            if (r.method != QStringLiteral("GET"))
                out << r;
        return out;
    };
    const auto requests = writes();
    ASSERT_EQ(size_t(requests.size()), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i].method, expected[i].method);
        EXPECT_EQ(requests[i].path, expected[i].path);
        // Bodies are compared byte for byte, so the order of the keys and the absence of a null
        // userId are checked too.
        EXPECT_EQ(requests[i].body, json::toBytes(expected[i].body));
    }
    EXPECT_EQ(store().outbox().front().at("_kind"), "refund");
    EXPECT_TRUE(store().outbox().front().contains("_waitSince"));

    // The offline shift's opening and closing, once the refund is out of the way.
    startWith({json::serialize(queued[9]), json::serialize(queued[10])});
    await(store().flush());
    const auto shiftRequests = writes();
    ASSERT_EQ(shiftRequests.size(), qsizetype(2));
    EXPECT_EQ(shiftRequests[0].method, QStringLiteral("POST"));
    EXPECT_EQ(shiftRequests[0].path, QStringLiteral("/api/shifts"));
    EXPECT_EQ(shiftRequests[0].body, json::toBytes(bodyOf(9)));
    EXPECT_EQ(shiftRequests[1].method, QStringLiteral("PATCH"));
    EXPECT_EQ(shiftRequests[1].body, json::toBytes(bodyOf(10)));
}

TEST_F(Replay, AnEntryQueuedDuringARunIsSentByThatRun)
{
    startWith({order("a")});
    // Only the first request is slow. That keeps the run open long enough for "b" to be queued,
    // and "b" itself is then answered without delay.
    http().setFault(
        QStringLiteral("POST"), QStringLiteral("/api/orders"), Fault{.delayMs = 200, .times = 1});
    QCoro::Task<> run = store().flush();
    // The task has started by the time flush() returns, so the flag is already set here.
    EXPECT_TRUE(store().replaying());
    await(store().enqueueOrder(obj(order("b"))));
    await(std::move(run));
    EXPECT_TRUE(store().outbox().empty());
    EXPECT_EQ(store().delivered(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

// A run can outlive the outbox it was started on. When its answer arrives late, it must neither
// reject an entry nor remove the head of the location loaded in the meantime.
TEST_F(Replay, ARunThatLostItsOutboxTouchesNothing)
{
    startWith({order("a")});
    http().setFault(QStringLiteral("POST"),
                    QStringLiteral("/api/orders"),
                    Fault{.status = 422, .delayMs = 300, .body = R"({"message":"no"})"});
    QCoro::Task<> run = store().flush();
    // The 422 is still 300 ms away at this point. Clearing empties the store but leaves the
    // journal of loc-1 in place, as the last check confirms.
    await(store().clear());
    writeJournalText(QStringLiteral("loc-2"),
                     QByteArray::fromStdString(R"({"outbox":[)" + order("c") + "]}"));
    await(store().start(QStringLiteral("loc-2")));
    // Waits until the late refusal has been handled; the checks below would mean little before
    // that.
    await(std::move(run));
    EXPECT_EQ(outboxIds(), QStringList{QStringLiteral("c")});
    EXPECT_TRUE(store().rejected().empty());
    // loc-1 keeps its entry.
    EXPECT_EQ(journal(Loc)->at("outbox").as_array().size(), 1u);
}

TEST_F(Replay, RetryPutsTheEntryBackAndReplaysIt)
{
    startWith({order("a")});
    http().setFault(QStringLiteral("POST"),
                    QStringLiteral("/api/orders"),
                    Fault{.status = 422, .body = R"({"message":"no"})", .times = 1});
    await(store().flush());
    ASSERT_EQ(store().rejected().size(), 1u);
    // Created after the first run, so it counts only the signals that the retry causes.
    QSignalSpy changed(&store(), &OfflineStore::changed);
    store().retryRejected(0);
    EXPECT_GE(changed.count(), 1);
    // Retrying returns before the replay is done. Both conditions are needed, as the outbox can be
    // empty a moment before the run has ended.
    EXPECT_TRUE(waitUntil([&] { return store().outbox().empty() && !store().replaying(); }));
    EXPECT_TRUE(store().rejected().empty());
    EXPECT_EQ(store().delivered(), QStringList{QStringLiteral("a")});
}

} // namespace

// ---- The writes of a run ----

// Each step of a run is one line appended to the journal, synced in groups; the preference copy
// stays as it was until the run ends, however it ends, and is then whole again.
TEST_F(Replay, ARunSyncsItsStepsInGroupsAndThePreferenceCopyFollowsAtItsEnd)
{
    const struct
    {
        const char *name;
        int failingAt; // the entry whose answer ends the run with a failure; -1: none
    } cases[] = {
        {"every entry delivered", -1},
        {"a run that fails", 70},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> entries;
        // The entry at index 70 is a refund with a path of its own, so a fault on that route fails
        // it alone and leaves the orders untouched.
        for (int i = 0; i < 100; ++i)
            entries.push_back(
                i == c.failingAt
                    ? R"({"_kind":"refund","clientUuid":"f","_method":"POST","_path":"/api/orders/broken/refund","body":{}})"
                    : order("e" + std::to_string(i)));
        startWith(entries);
        http().clearFaults();
        http().setFault(QStringLiteral("POST"),
                        QStringLiteral("/api/orders/broken/refund"),
                        Fault{.status = 500});
        const auto copied = [&] {
            return prefs().getInt(key(Loc, QStringLiteral("generation")));
        };
        const std::optional<qint64> copiedAtStart = copied();
        bool copiedDuringRun = false;
        // The hook runs before journal writes and remembers whether the copy's generation had
        // moved by then. A change seen at any write stays recorded.
        OutboxJournal::setBeforeWriteHook([&] { copiedDuringRun |= copied() != copiedAtStart; });
        // The counters are shared by the whole process, so only the difference across the run
        // means anything.
        const OutboxJournal::Counters before = OutboxJournal::counters();
        await(store().flush());
        const OutboxJournal::Counters after = OutboxJournal::counters();
        // The hook refers to local variables of this loop pass and must be gone before they are.
        OutboxJournal::setBeforeWriteHook({});

        // Each delivery is one step and the failing answer adds none: with the failure at 70 there
        // are 70 appended lines and 30 entries left.
        const int steps = c.failingAt < 0 ? 100 : c.failingAt;
        EXPECT_EQ(store().outbox().size(), size_t(100 - steps));
        EXPECT_EQ(after.appends - before.appends, steps);
        EXPECT_EQ(after.rewrites, before.rewrites);
        // One sync per 32 steps plus one for the remainder: at most 100 / 32 + 1 = 4 for the full
        // run and 70 / 32 + 1 = 3 for the failing one.
        EXPECT_LE(after.syncs - before.syncs, steps / 32 + 1);
        EXPECT_FALSE(copiedDuringRun);
        const boost::json::object j = *journal(Loc);
        EXPECT_EQ(j.at("outbox"), outboxArray());
        // Equal generations show that the copy was written from the journal's final state and not
        // from some step in between.
        EXPECT_EQ(copied(), j.at("generation").as_int64());
        const QueueCopy kept = preferenceCopy(Loc);
        EXPECT_EQ(kept.outbox, store().outbox());
        EXPECT_EQ(kept.delivered, store().delivered());
        // A delivered entry's row leaves the copy with it.
        const QString rowPrefix = key(Loc, QStringLiteral("outbox."));
        // The trailing dot in the prefix leaves out the plain "outbox" key, so only the rows of
        // single entries count: 0 after the full run, 30 after the failing one.
        EXPECT_EQ(prefs().keys().filter(rowPrefix).size(), qsizetype(store().outbox().size()));
    }
}
