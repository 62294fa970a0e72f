/*
 * Checks what the offline store puts in its outbox and that each entry can be replayed. An enqueue
 * call appends one JSON entry; the tests compare its text with a literal, key order included, and
 * pass it to `outbox::requestFor`, which builds the request from it. Others follow an entry to the
 * journal and the copy in the preferences, which must both match the outbox in memory. The last
 * fixture begins with rejected entries already stored, which can be queued again or dismissed.
 */
#include "offline/offline_fixture.h"

#include "cash_shift_actions.h"
#include "outbox_kinds.h"

#include <QSignalSpy>

using namespace tovu;
using namespace tovu::test;

namespace {

// The store is started for location "L" before each test, since entries are journalled under a
// location.
class Entries : public OfflineFixture
{
protected:
    void SetUp() override
    {
        OfflineFixture::SetUp();
        await(store().start(QStringLiteral("L")));
    }

    // The last entry, with its fresh UUIDs checked and replaced by "<uuid>" so that it can be
    // compared with a literal.
    boost::json::object lastEntry()
    {
        // A copy, so putting placeholders in it leaves the store's entry untouched. The outbox
        // must hold at least one entry.
        boost::json::object e = store().outbox().back();
        auto normalise = [](boost::json::object &o, const char *k) {
            // Keys that are absent or not strings are left alone, and so is text that is not a
            // UUID: an id given by the test, such as "ct-1", must appear in the literal as it is.
            if (auto *v = o.if_contains(k); v && v->is_string()) {
                const QString text = json::qstr(v->get_string());
                if (isUuid(text))
                    *v = "<uuid>";
            }
        };
        normalise(e, "clientUuid");
        normalise(e, "newOrderClientUuid");
        // The body repeats the ids in the kinds that have one; the cash, status and precheck
        // entries have none and skip this.
        if (auto *b = e.if_contains("body"); b && b->is_object()) {
            normalise(b->get_object(), "clientUuid");
            normalise(b->get_object(), "newOrderClientUuid");
        }
        return e;
    }
    // Fills in the time: every "<utc>" becomes `utcText()`, so a literal matches only if the entry
    // was stamped with that same time.
    std::string stamp(const std::string &text) const
    {
        std::string out = text;
        const std::string utc = utcText().toStdString();
        // Searches from the beginning each time and ends when no mark is left; 5 is the length of
        // "<utc>".
        for (size_t at; (at = out.find("<utc>")) != std::string::npos;)
            out.replace(at, 5, utc);
        return out;
    }
};

// One case per kind of entry, each with the full text expected. A key added, dropped or moved in
// the writer fails here, and the expected text then has to change with it.
TEST_F(Entries, EveryKindHasItsKeysInOrder)
{
    const struct
    {
        const char *name;
        // Called only inside the loop, so each entry is made just before it is compared.
        std::function<QCoro::Task<>()> enqueue;
        std::string entry;
    } cases[] = {
        {"cash",
         [] {
             // The amount is given as 1500 and stored as 150000, a hundred times as much; `false`
             // makes it a withdrawal, and the empty note is stored as null.
             CashOperation op = CashOperation::make(false, 1500, QString(), QStringLiteral("u1"));
             // Replaces the id from `make` with a fixed one, so that the literal can name it.
             op.clientUuid = QStringLiteral("c-1");
             return store().enqueueCashOp(QStringLiteral("s1"), op.toJson());
         },
         R"({"clientUuid":"c-1","type":"withdrawal","amount":150000,"note":null,"userId":"u1","_kind":"cash","_shiftId":"s1"})"},
        {"items_status",
         [] {
             // This entry carries neither a path nor a body, unlike the kinds below that store
             // `_method`, `_path` and `body`.
             return store().enqueueItemsStatus(QStringLiteral("o1"),
                                               {QStringLiteral("i1"), QStringLiteral("i2")},
                                               QStringLiteral("ready"));
         },
         R"({"_kind":"items_status","clientUuid":"<uuid>","orderId":"o1","itemIds":["i1","i2"],"status":"ready"})"},
        {"order_status",
         [] {
             return store().enqueueOrderStatus(
                 QStringLiteral("o1"), QStringLiteral("completed"), QStringLiteral("u1"));
         },
         R"({"_kind":"order_status","clientUuid":"<uuid>","orderId":"o1","status":"completed","userId":"u1"})"},
        {"precheck",
         [] { return store().enqueuePrecheck(QStringLiteral("o1")); },
         R"({"_kind":"precheck","clientUuid":"<uuid>","orderId":"o1"})"},
        {"close_tab",
         [] {
             // The tip and service charge are not given but still written, as 0, while the
             // rounding is left out.
             return store().enqueueCloseTab(CloseTabOp{
                 .clientUuid = QStringLiteral("ct-1"),
                 .tableId = QStringLiteral("t1"),
                 .userId = QStringLiteral("u1"),
                 .payments = arr(R"([{"method":"cash","amount":5000}])"),
                 .total = 5000,
                 .expectOrderIds = {QStringLiteral("o1")},
                 .expectClientUuids = {QStringLiteral("q1")},
             });
         },
         R"({"_kind":"close_tab","clientUuid":"ct-1","tableId":"t1","userId":"u1","payments":[{"method":"cash","amount":5000}],"total":5000,"tip":0,"serviceCharge":0,"expectOrderIds":["o1"],"expectClientUuids":["q1"],"createdAt":"<utc>"})"},
        {"cancel_order",
         [] {
             // No table is given, so the entry has no `tableId`. The total stays outside the body,
             // which carries only what the request sends.
             return store().enqueueCancelOrder(
                 CancelOrderOp{.orderRef = QStringLiteral("o1"),
                               .cancelReason = QStringLiteral("guest left"),
                               .total = 700});
         },
         R"({"_kind":"cancel_order","clientUuid":"<uuid>","_method":"POST","_path":"/api/orders/o1/status","body":{"status":"cancelled","cancelReason":"guest left","clientUuid":"<uuid>"},"createdAt":"<utc>","orderRef":"o1","total":700})"},
        {"fire_course",
         [] {
             // The store adds `firedAt` to each item, using the same time as `createdAt`. The
             // items stay outside the body; the request names only the course.
             return store().enqueueFireCourse(
                 FireCourseOp{.course = 2,
                              .items = arr(R"([{"id":"i1"},{"id":"i2"}])"),
                              .orderRef = QStringLiteral("o1"),
                              .tableId = QStringLiteral("t1"),
                              .userId = QStringLiteral("u1")});
         },
         R"({"_kind":"fire_course","clientUuid":"<uuid>","_method":"POST","_path":"/api/orders/o1/fire-course","body":{"userId":"u1","course":2,"clientUuid":"<uuid>"},"createdAt":"<utc>","tableId":"t1","orderRef":"o1","course":2,"items":[{"id":"i1","firedAt":"<utc>"},{"id":"i2","firedAt":"<utc>"}]})"},
        {"pay_guest",
         [] {
             // Paying for one guest goes to the table's close-tab path, with the guest number in
             // the body. The amount, 3000, is stored twice outside the body, as `amount` and as
             // `total`.
             return store().enqueuePayGuest(
                 PayGuestOp{.amount = 3000,
                            .clientUuid = QStringLiteral("pg-1"),
                            .expectClientUuids = {QStringLiteral("q1")},
                            .expectOrderIds = {QStringLiteral("o1")},
                            .guest = 2,
                            .payments = arr(R"([{"method":"card","amount":3000}])"),
                            .tableId = QStringLiteral("t1"),
                            .userId = QStringLiteral("u1")});
         },
         R"({"_kind":"pay_guest","clientUuid":"pg-1","_method":"POST","_path":"/api/tables/t1/close-tab","body":{"userId":"u1","guest":2,"payments":[{"method":"card","amount":3000}],"expectOrderIds":["o1"],"expectClientUuids":["q1"],"clientUuid":"pg-1"},"createdAt":"<utc>","tableId":"t1","guest":2,"amount":3000,"payments":[{"method":"card","amount":3000}],"total":3000})"},
        {"merge",
         [] {
             // `sourceRef` goes into the body as `sourceOrderId`, here in the client form of an
             // order that has no server id.
             return store().enqueueMerge(MergeOp{.orderRef = QStringLiteral("o1"),
                                                 .fromTableId = QStringLiteral("t2"),
                                                 .items = arr(R"([{"id":"i9"}])"),
                                                 .sourceRef = QStringLiteral("client:q2"),
                                                 .tableId = QStringLiteral("t1"),
                                                 .userId = QStringLiteral("u1")});
         },
         R"({"_kind":"merge","clientUuid":"<uuid>","_method":"POST","_path":"/api/orders/o1/merge","body":{"userId":"u1","sourceOrderId":"client:q2","clientUuid":"<uuid>"},"createdAt":"<utc>","tableId":"t1","fromTableId":"t2","orderRef":"o1","sourceRef":"client:q2","items":[{"id":"i9"}]})"},
        {"move_item",
         [] {
             // The item's id is taken out of the item for both the path and `itemId`. The new
             // order's id is created here, so that the body and the entry can share it.
             return store().enqueueMoveItem(MoveItemOp{.tableId = QStringLiteral("t1"),
                                                       .item = obj(R"({"id":"i1","name":"Tea"})"),
                                                       .orderRef = QStringLiteral("o1"),
                                                       .targetTableId = QStringLiteral("t2"),
                                                       .targetTableName = QStringLiteral("T2"),
                                                       .userId = QStringLiteral("u1")});
         },
         R"({"_kind":"move_item","clientUuid":"<uuid>","_method":"POST","_path":"/api/orders/o1/items/i1/move","body":{"userId":"u1","targetTableId":"t2","newOrderClientUuid":"<uuid>","clientUuid":"<uuid>"},"createdAt":"<utc>","tableId":"t1","toTableId":"t2","toTableName":"T2","orderId":"o1","itemId":"i1","item":{"id":"i1","name":"Tea"},"newOrderClientUuid":"<uuid>"})"},
        {"refund",
         [] {
             // The amount is called `total` outside the body and `amount` inside it. The order
             // number is kept only outside.
             return store().enqueueRefund(RefundOp{.amount = 2500,
                                                   .clientUuid = QStringLiteral("rf-1"),
                                                   .method = QStringLiteral("cash"),
                                                   .number = 17,
                                                   .orderId = QStringLiteral("o1"),
                                                   .reason = QStringLiteral("cold"),
                                                   .userId = QStringLiteral("u1")});
         },
         R"({"_kind":"refund","clientUuid":"rf-1","_method":"POST","_path":"/api/orders/o1/refund","body":{"userId":"u1","amount":2500,"method":"cash","reason":"cold","clientUuid":"rf-1"},"createdAt":"<utc>","orderId":"o1","number":17,"total":2500,"method":"cash"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        await(c.enqueue());
        // json::serialize keeps member order, so equal text means equal keys in equal order.
        EXPECT_EQ(json::serialize(lastEntry()), stamp(c.entry));
        // What the outbox writes, another till takes and the replay can send.
        EXPECT_EQ(outbox::peerProblem(store().outbox().back()), std::nullopt);
        EXPECT_NO_THROW(outbox::requestFor(store().outbox().back()));
    }
}

// A rounding other than zero is written and a zero is left out, yet the replay reads 0 back in
// that case, so an entry without the key is valid.
TEST_F(Entries, ARoundedCloseCarriesItsRoundingToTheReplay)
{
    struct Case
    {
        qint64 rounding;
        bool stored;
    };
    // In the first case 4900 is paid for a total of 4956 and the rounding of 56 makes up the
    // difference.
    for (const Case c : {Case{56, true}, Case{0, false}}) {
        await(store().enqueueCloseTab(
            CloseTabOp{.clientUuid = QStringLiteral("ct-%1").arg(c.rounding),
                       .tableId = QStringLiteral("t1"),
                       .userId = QStringLiteral("u1"),
                       .payments = arr(R"([{"method":"cash","amount":4900}])"),
                       .total = 4956,
                       .rounding = c.rounding}));
        // Refers into the outbox, so it is used only until the next enqueue.
        const boost::json::object &e = store().outbox().back();
        EXPECT_EQ(e.contains("rounding"), c.stored) << c.rounding;
        const outbox::Request request = outbox::requestFor(e);
        EXPECT_EQ(request.rounding, c.rounding);
        EXPECT_EQ(request.payments, arr(R"([{"method":"cash","amount":4900}])"));
    }
    await(
        store().enqueuePayGuest(PayGuestOp{.amount = 5000,
                                           .clientUuid = QStringLiteral("pg-1"),
                                           .guest = 1,
                                           .payments = arr(R"([{"method":"cash","amount":4900}])"),
                                           .tableId = QStringLiteral("t1"),
                                           .userId = QStringLiteral("u1"),
                                           .rounding = 100}));
    // For one guest the rounding travels in the body: 4900 paid and 100 rounded cover the 5000.
    // `at` throws if the key is missing.
    EXPECT_EQ(outbox::requestFor(store().outbox().back()).body.at("rounding"), 100);
}

TEST_F(Entries, TheFreshUuidsOfAnEntryAreOneAndTheSame)
{
    // The literals above show every fresh id as "<uuid>", so they cannot tell whether two of them
    // are equal; that is checked here.
    await(store().enqueueMoveItem(MoveItemOp{.tableId = QStringLiteral("t1"),
                                             .item = obj(R"({"id":"i1"})"),
                                             .orderRef = QStringLiteral("o1"),
                                             .targetTableId = QStringLiteral("t2"),
                                             .userId = QStringLiteral("u1")}));
    const auto &e = store().outbox().back();
    const auto &body = e.at("body").as_object();
    EXPECT_EQ(e.at("clientUuid"), body.at("clientUuid"));
    EXPECT_EQ(e.at("newOrderClientUuid"), body.at("newOrderClientUuid"));
    // The entry's id and the new order's id have to stay distinct, as they identify two different
    // things.
    EXPECT_NE(e.at("clientUuid"), e.at("newOrderClientUuid"));
}

// The path of a move contains the item's id, so without one no request can be formed. The error is
// raised before anything is appended, and the outbox stays empty.
TEST_F(Entries, AMoveOfAnItemWithoutIdIsRefusedAndQueuesNothing)
{
    EXPECT_THROW(await(store().enqueueMoveItem(MoveItemOp{.item = obj(R"({"name":"Tea"})")})),
                 JsonTypeError);
    EXPECT_TRUE(store().outbox().empty());
}

TEST_F(Entries, AnOrderKnownOnlyByItsClientUuidIsNamedByTheClientForm)
{
    // A null id counts as no id, so the client's own id is used with "client:" before it. When
    // both are present, the server's id wins.
    const QString ref = OfflineStore::orderRef(obj(R"({"clientUuid":"abc","id":null})"));
    EXPECT_EQ(ref, QStringLiteral("client:abc"));
    EXPECT_EQ(OfflineStore::orderRef(obj(R"({"clientUuid":"abc","id":"o7"})")),
              QStringLiteral("o7"));
    // With a table given, the entry carries `tableId`, which the cancel case in the table above
    // lacks.
    await(store().enqueueCancelOrder(
        CancelOrderOp{.orderRef = ref, .tableId = QStringLiteral("t1")}));
    const auto &e = store().outbox().back();
    EXPECT_EQ(e.at("_path"), "/api/orders/client:abc/status");
    EXPECT_EQ(e.at("orderRef"), "client:abc");
    EXPECT_EQ(e.at("tableId"), "t1");
}

TEST_F(Entries, AnEntryIsPersistedBeforeTheEnqueueCompletes)
{
    QSignalSpy changed(&store(), &OfflineStore::changed);
    await(store().enqueueItemsStatus(
        QStringLiteral("o1"), {QStringLiteral("i1")}, QStringLiteral("ready")));
    EXPECT_GE(changed.count(), 1);
    // Read straight after the await, with no extra wait: once the enqueue has completed, the
    // journal already holds the same outbox as memory.
    const auto stored = journal(QStringLiteral("L"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->at("outbox"), outboxArray());
    // The preferences hold a second copy, the one that is used when there is no journal.
    EXPECT_EQ(preferenceCopy(QStringLiteral("L")).outbox, store().outbox());
    EXPECT_EQ(store().pendingCount(), 0); // a status change is not money
}

TEST_F(Entries, PendingHoldsTheMoneyEntriesOnly)
{
    // Four entries are queued, but only the order and the refund count as money. They keep their
    // order in the outbox, although another entry stands between them.
    await(store().enqueueOrder(obj(R"({"clientUuid":"order-1","total":900})")));
    await(store().enqueueFireCourse(FireCourseOp{.course = 1, .orderRef = QStringLiteral("o1")}));
    await(store().enqueueRefund(RefundOp{
        .amount = 100, .clientUuid = QStringLiteral("rf"), .orderId = QStringLiteral("o1")}));
    await(store().enqueuePrecheck(QStringLiteral("o1")));
    const JsonList pending = store().pending();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].at("clientUuid"), "order-1");
    EXPECT_EQ(pending[1].at("clientUuid"), "rf");
    EXPECT_EQ(store().pendingCount(), 2);
    EXPECT_EQ(store().outbox().size(), 4u);
}

TEST_F(Entries, AnOfflineShiftOpensAndClosesThroughTheOutbox)
{
    QSignalSpy changed(&store(), &OfflineStore::changed);
    const QString id = await(store().openShiftOffline(
        RosterUser{.id = QStringLiteral("u1"), .name = QStringLiteral("Ann")}, 5000000));
    EXPECT_TRUE(id.startsWith(QStringLiteral("off_")));
    // Skips the four characters of "off_"; the rest is an ordinary UUID.
    EXPECT_TRUE(isUuid(id.mid(4)));
    EXPECT_EQ(store().shiftId(), id);
    EXPECT_EQ(store().shift()->at("offline"), true);
    EXPECT_EQ(store().shiftManagerName(), QStringLiteral("Ann"));
    EXPECT_GE(changed.count(), 1);

    // Refers into the outbox, so it is read before `closeShiftOffline` appends another entry.
    const auto &open = store().outbox().back();
    // The shift's own id doubles as the entry's `clientUuid` and as the `id` in the body, so the
    // literal is put together around it.
    EXPECT_EQ(
        json::serialize(open),
        stamp(
            R"({"_kind":"open_shift","clientUuid":")" + id.toStdString()
            + R"(","_method":"POST","_path":"/api/shifts","body":{"id":")" + id.toStdString()
            + R"(","locationId":"L","openedById":"u1","openingCash":5000000,"openedAt":"<utc>"},"createdAt":"<utc>","total":5000000})"));
    // Opening is identified by the shift id in the body; closing, below, sends a fresh
    // `clientUuid` there.
    EXPECT_FALSE(open.at("body").as_object().contains("clientUuid"));

    // Closing forgets the shift at once, in memory and in the preferences, without waiting for the
    // entry to be sent.
    await(store().closeShiftOffline(id, 4200000, QStringLiteral("u2")));
    EXPECT_EQ(store().shift(), std::nullopt);
    EXPECT_FALSE(prefs().contains(key(QStringLiteral("L"), QStringLiteral("shift"))));
    // The fresh ids are masked, but `shiftId` is not among the masked keys and must still be the
    // id returned on opening.
    const auto close = lastEntry();
    EXPECT_EQ(
        json::serialize(close),
        stamp(
            R"({"_kind":"close_shift","clientUuid":"<uuid>","_method":"PATCH","_path":"/api/shifts","body":{"clientUuid":"<uuid>","shiftId":")"
            + id.toStdString()
            + R"(","closedById":"u2","countedCash":4200000,"closedAt":"<utc>"},"createdAt":"<utc>","total":4200000})"));
    // Opening and closing a shift both count as money.
    EXPECT_EQ(store().pendingCount(), 2);
}

TEST_F(Entries, EnqueueingWorksWithoutAJournalDirectory)
{
    // A plain file stands where a directory would be needed, so no data directory can be created
    // beneath it.
    const QString blocker = testRoot() + QStringLiteral("/blocked");
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    qputenv("XDG_DATA_HOME", (blocker + QStringLiteral("/data")).toUtf8());
    // The journal must look up its directory again, or the changed environment would have no
    // effect on it.
    OutboxJournal::resetDirectoryForTests();

    await(store().enqueuePrecheck(QStringLiteral("o1")));
    ASSERT_EQ(store().outbox().size(), 1u);
    EXPECT_EQ(preferenceCopy(QStringLiteral("L")).outbox, store().outbox());

    // A new instance gets the entry back although no journal could be written, so the copy in the
    // preferences is enough for a restart.
    OfflineStore::resetInstanceForTests();
    await(store().start(QStringLiteral("L")));
    EXPECT_EQ(store().outbox().size(), 1u);
}

// Starts with two rejected entries. They are written to the preferences before `start()`, which is
// when the store loads them. Only r1 has `_waitSince`, so a retry shows which of the underscored
// keys survive.
class Rejected : public OfflineFixture
{
protected:
    void SetUp() override
    {
        OfflineFixture::SetUp();
        prefs().setString(
            key(QStringLiteral("L"), QStringLiteral("rejected")),
            QStringLiteral(
                R"([{"clientUuid":"r0","_error":"no","_rejectedAt":"t"},)"
                R"({"clientUuid":"r1","_waitSince":"w","_error":"no","_rejectedAt":"t"}])"));
        await(store().start(QStringLiteral("L")));
    }
};

TEST_F(Rejected, IndicesOutOfRangeChangeNothing)
{
    QSignalSpy changed(&store(), &OfflineStore::changed);
    // With two entries the valid indices are 0 and 1, so 2 is the first one past the end. Neither
    // call may touch a list or emit `changed`.
    for (int index : {-1, 2, 99}) {
        store().retryRejected(index);
        store().dismissRejected(index);
    }
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(store().rejected().size(), 2u);
    EXPECT_TRUE(store().outbox().empty());
}

TEST_F(Rejected, RetryQueuesACleanCopyBehindLaterEntries)
{
    await(store().enqueuePrecheck(QStringLiteral("o1")));
    // Moves r1 from the rejected list to the end of the outbox, behind the precheck queued just
    // before.
    store().retryRejected(1);
    ASSERT_EQ(store().rejected().size(), 1u);
    EXPECT_EQ(store().rejected()[0].at("clientUuid"), "r0");
    ASSERT_EQ(store().outbox().size(), 2u);
    // The keys that describe the rejection, `_error` and `_rejectedAt`, are gone, while
    // `_waitSince` is kept.
    EXPECT_EQ(json::serialize(store().outbox()[1]), R"({"clientUuid":"r1","_waitSince":"w"})");
    // The requeued entry is already in the journal when `retryRejected` returns.
    EXPECT_EQ(journal(QStringLiteral("L"))->at("outbox"), outboxArray());
}

TEST_F(Rejected, DismissRemovesTheEntryAndPersists)
{
    QSignalSpy changed(&store(), &OfflineStore::changed);
    store().dismissRejected(0);
    // One dismissal emits the signal exactly once.
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(store().rejected().size(), 1u);
    // The later entry moves up, so an index taken before a dismissal may mean another entry
    // afterwards.
    EXPECT_EQ(store().rejected()[0].at("clientUuid"), "r1");
    EXPECT_EQ(journal(QStringLiteral("L"))->at("rejected").as_array().size(), 1u);
}

} // namespace
