// The store's views with the queued operations applied: active orders, the tables summary and
// the offline tab, computed from what the store holds and its outbox.

#include "offline/offline_fixture.h"

using namespace tovu;
using namespace tovu::test;

namespace {

// Runs the store on cached JSON and a queued outbox, and checks what its views make of the two.
// Each test writes both into the preferences through startWith, starts a fresh store that reads
// them, and compares activeOrders, tables or offlineTab as text. The cached data itself must not
// change: tableSummary and cachedTab keep showing what the server sent, next to views that show
// the queue applied. Entries that the hub reports as pending drop out of the views but stay in the
// queue.
const QString L = QStringLiteral("loc-1");

// i3 has no prepStatus, which ordersText prints as "i3=-"; o1 holds course 2, so a test can see
// when firing a course removes that mark.
const char *const Orders
    = R"([{"id":"o1","status":"new","tableId":"t1","tableName":"1","heldCourse":2,"source":"pos",)"
      R"("items":[{"id":"i1","prepStatus":"new","firedAt":"F"},{"id":"i2","prepStatus":"new","firedAt":"F"}]},)"
      R"({"id":"o2","status":"new","tableId":"t2","tableName":"2","items":[{"id":"i3","firedAt":"F"}]}])";

// The row of t2 leaves out orderCount, openedAt and prepState, so the tests also cover rows that
// have to be filled in.
const char *const Summary
    = R"({"tables":[{"tableId":"t1","total":3000,"orderCount":1,"openedAt":"O1","guestCount":2,"prepState":"cooking",)"
      R"("items":[{"name":{"ru":"A"},"quantity":1}]},{"tableId":"t2","total":700,"items":[{"name":{"ru":"B"},"quantity":1}]}],)"
      R"("reservations":[]})";

// The cached tab is stored as a list with one element. Only t1 has one, so a change to t2 has to
// start from its summary row.
const char *const TabT1
    = R"([{"orders":[{"id":"o1","total":3000,"items":[{"id":"i1","name":{"ru":"A"},"quantity":1,"unitPrice":1000,"firedAt":"F"},)"
      R"({"id":"i2","name":{"ru":"A"},"quantity":2,"unitPrice":1000,"firedAt":"F"}]}],"total":3000,"openedAt":"O1"}])";

const char *const Feed
    = R"({"currency":"UZS","categories":[],"products":[{"id":"p1","categoryId":"c1","basePrice":500,"name":{"ru":"Чай","en":"Tea"}}]})";

boost::json::array toArray(const JsonList &list)
{
    return boost::json::array(list.begin(), list.end());
}

class Views : public OfflineFixture
{
protected:
    // A fresh store started on the cached data and the given outbox.
    void startWith(const std::vector<std::string_view> &outbox)
    {
        // The reset comes first, because the clock and the sync switch have to be set on the new
        // instance. The preferences are filled before start, which loads them.
        OfflineStore::resetInstanceForTests();
        store().setClock([this] { return clock; });
        store().setAutomaticSync(false);
        boost::json::array entries;
        for (const auto e : outbox)
            entries.push_back(json::parse(e));
        prefs().setString(key(L, QStringLiteral("outbox")), json::toText(entries));
        prefs().setString(key(L, QStringLiteral("activeOrders")), QString::fromUtf8(Orders));
        prefs().setString(key(L, QStringLiteral("tables")), QString::fromUtf8(Summary));
        prefs().setString(key(L, QStringLiteral("list.tab.t1")), QString::fromUtf8(TabT1));
        prefs().setString(key(L, QStringLiteral("list.roster")),
                          QStringLiteral(R"([{"id":"u1","name":"Ann"}])"));
        prefs().setString(key(L, QStringLiteral("menu")), QString::fromUtf8(Feed));
        await(store().start(L));
        // Makes sure start read the whole queue, repeated entries included; otherwise a test could
        // pass on a shorter one. ASSERT_EQ needs a function that returns void, as this one does.
        ASSERT_EQ(store().outbox().size(), entries.size());
    }

    // Each order as "id/status/table[/held course]: item=prepStatus ...".
    static QString ordersText(const JsonList &orders)
    {
        QStringList out;
        for (const auto &o : orders) {
            QString line = plain(o.at("id")) + QLatin1Char('/') + plain(o.at("status"))
                           + QLatin1Char('/') + plain(o.at("tableId"));
            // A missing held course and a null one print the same, so a test cannot tell them
            // apart here.
            if (const auto *held = o.if_contains("heldCourse"); held && !held->is_null())
                line += QStringLiteral("/h") + json::toText(*held);
            line += QLatin1Char(':');
            for (const auto &i : o.at("items").as_array()) {
                const auto &item = i.as_object();
                const auto *prep = item.if_contains("prepStatus");
                line += QLatin1Char(' ') + plain(item.at("id")) + QLatin1Char('=')
                        + (prep ? plain(*prep) : QStringLiteral("-"));
            }
            out << line;
        }
        return out.join(QStringLiteral(" | "));
    }
    // Prints a string without its quotes and anything else as JSON, so a null id or table shows as
    // null.
    static QString plain(const boost::json::value &v)
    {
        return v.is_string() ? json::qstr(v.get_string()) : json::toText(v);
    }
    static QString rowsText(const TableFloorSummary &summary)
    {
        return json::toText(boost::json::array(summary.tables.begin(), summary.tables.end()));
    }
    // Returns the first row of the table, so it would not reveal a second one; a test that cares
    // must also check the number of rows.
    static QString rowOf(const TableFloorSummary &summary, const QString &tableId)
    {
        for (const auto &r : summary.tables)
            if (json::optionalString(r, "tableId") == tableId)
                return json::toText(r);
        return QStringLiteral("none");
    }
};

// An empty queue leaves orders and rows exactly as cached, but offlineTab still adds the offline
// mark, which the cached tab does not have. A table with neither a cached tab nor a summary row
// gives nothing.
TEST_F(Views, WithoutQueuedEntriesTheViewsAreTheCache)
{
    startWith({});
    EXPECT_EQ(json::toText(toArray(store().activeOrders())), json::toText(json::parse(Orders)));
    EXPECT_EQ(rowsText(store().tables()), rowsText(store().tableSummary()));
    EXPECT_TRUE(store().queuedIds().isEmpty());
    const auto tab = store().offlineTab(QStringLiteral("t1"));
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->at("offline"), true);
    EXPECT_EQ(tab->at("total"), 3000);
    EXPECT_EQ(store().offlineTab(QStringLiteral("t9")), std::nullopt);
}

// activeOrders shows only fired items. Firing a course adds i4 but not i5 and drops the held mark;
// a merge brings i3, as new, but not i9, and removes o2. A moved item leaves its order either way,
// yet arrives only if fired: in the table's existing order, or in a new one with the id client:nu.
// An order whose last item moved away disappears.
TEST_F(Views, EveryQueuedKindShowsOnTheActiveOrders)
{
    const std::string base = "o1/new/t1/h2: i1=new i2=new | o2/new/t2: i3=-";
    const struct
    {
        const char *name;
        std::string entry;
        std::string orders;
    } cases[] = {
        {"order status",
         R"({"_kind":"order_status","clientUuid":"e","orderId":"o1","status":"ready"})",
         "o1/ready/t1/h2: i1=new i2=new | o2/new/t2: i3=-"},
        {"items status",
         R"({"_kind":"items_status","clientUuid":"e","orderId":"o1","itemIds":["i2"],"status":"ready"})",
         "o1/new/t1/h2: i1=new i2=ready | o2/new/t2: i3=-"},
        {"cancellation",
         R"({"_kind":"cancel_order","clientUuid":"e","orderRef":"o2"})",
         "o1/new/t1/h2: i1=new i2=new"},
        {"a new order is not shown", R"({"clientUuid":"e","tableId":"t1","lines":[]})", base},
        {"a cash operation changes nothing",
         R"({"_kind":"cash","clientUuid":"e","_shiftId":"s"})",
         base},
        {"course fired",
         R"({"_kind":"fire_course","clientUuid":"e","orderRef":"o1","items":[{"id":"i4","firedAt":"C"},{"id":"i5"}]})",
         "o1/new/t1: i1=new i2=new i4=new | o2/new/t2: i3=-"},
        {"merge",
         R"({"_kind":"merge","clientUuid":"e","orderRef":"o1","sourceRef":"o2","items":[{"id":"i3","firedAt":"F"},{"id":"i9"}]})",
         "o1/new/t1/h2: i1=new i2=new i3=new"},
        {"fired item moved to a table without an order",
         R"({"_kind":"move_item","clientUuid":"e","itemId":"i3","item":{"id":"i3","firedAt":"F"},)"
         R"("toTableId":"t9","toTableName":"9","newOrderClientUuid":"nu"})",
         "o1/new/t1/h2: i1=new i2=new | client:nu/new/t9: i3=new"},
        {"fired item moved to a table with an order",
         R"({"_kind":"move_item","clientUuid":"e","itemId":"i2","item":{"id":"i2","prepStatus":"ready","firedAt":"F"},)"
         R"("toTableId":"t2","toTableName":"2","newOrderClientUuid":"nu"})",
         "o1/new/t1/h2: i1=new | o2/new/t2: i3=- i2=ready"},
        {"unfired item moved",
         R"({"_kind":"move_item","clientUuid":"e","itemId":"i2","item":{"id":"i2"},"toTableId":"t2","newOrderClientUuid":"nu"})",
         "o1/new/t1/h2: i1=new | o2/new/t2: i3=-"},
    };
    for (const auto &c : cases) {
        // Each case gets its own store and a queue of one entry, so no case sees the effect of
        // another.
        startWith({c.entry});
        EXPECT_EQ(ordersText(store().activeOrders()), QString::fromStdString(c.orders)) << c.name;
    }
    // The cached orders themselves stay as the server sent them.
    EXPECT_EQ(
        json::toText(toArray(store().activeOrders())),
        QStringLiteral(
            R"([{"id":"o1","status":"new","tableId":"t1","tableName":"1","heldCourse":2,"source":"pos",)"
            R"("items":[{"id":"i1","prepStatus":"new","firedAt":"F"}]},)"
            R"({"id":"o2","status":"new","tableId":"t2","tableName":"2","items":[{"id":"i3","firedAt":"F"}]}])"));
    EXPECT_EQ(store().newOrders(), 1) << "the cache still holds both orders";
    // Computing the views takes nothing out of the queue.
    EXPECT_EQ(store().outbox().size(), 1u);
}

// For t3 only n1 and n2 count: 500 + 300 = 800 in two orders. The repeated n1 is recognised by its
// clientUuid, n3 is already paid, and n4 has no table and makes no row. Opening time, waiter and
// guest count come from the first order. The name Ann is found in the roster, and the unknown
// product p404 is shown as "?".
TEST_F(Views, QueuedNewOrdersMakeOnePendingRowPerTable)
{
    const char *first
        = R"({"clientUuid":"n1","tableId":"t3","total":500,"lines":[{"productId":"p1","quantity":1}],)"
          R"("createdAt":"C1","waiterId":"u1","guestCount":2,"payments":[]})";
    startWith(
        {first,
         R"({"clientUuid":"n2","tableId":"t3","total":300,"lines":[{"productId":"p404","quantity":2}],"createdAt":"C2","waiterId":"u2","guestCount":5})",
         first,
         R"({"clientUuid":"n3","tableId":"t3","total":900,"lines":[],"payments":[{"amount":900}]})",
         R"({"clientUuid":"n4","total":900,"lines":[]})",
         R"({"clientUuid":"n5","tableId":"t2","total":500,"lines":[{"productId":"p1","quantity":3}]})"});
    const TableFloorSummary tables = store().tables();
    EXPECT_EQ(
        rowOf(tables, QStringLiteral("t3")),
        QStringLiteral(
            R"({"tableId":"t3","total":800,"openedAt":"C1","waiterId":"u1","waiterName":"Ann","guestCount":2,)"
            R"("orderCount":2,"items":[{"name":{"ru":"Чай","en":"Tea"},"quantity":1},{"name":{"ru":"?"},"quantity":2}],)"
            R"("prepState":"normal","billRequestedAt":null,"pending":true})"));
    // A server row without a count holds one order; the pending row adds its own.
    EXPECT_EQ(
        rowOf(tables, QStringLiteral("t2")),
        QStringLiteral(R"({"tableId":"t2","total":1200,"items":[{"name":{"ru":"B"},"quantity":1},)"
                       R"({"name":{"ru":"Чай","en":"Tea"},"quantity":3}],"orderCount":2})"));
    EXPECT_EQ(tables.tables.size(), 3u) << "t1, t2, then the new table";
    EXPECT_EQ(store().tableSummary().tables.size(), 2u) << "the stored summary is untouched";
}

// Closing, moving, merging and cancelling cannot simply be added to a row, so the row is made anew
// from the overlaid tab. The old row still gives openedAt, guestCount and prepState: the order
// after the close shows O1, not its own C1. The move leaves 3000 - 2000 = 1000 on t1, and the
// merge makes 3000 + 700 = 3700.
TEST_F(Views, TouchedTablesAreRebuiltFromTheirOverlaidTabs)
{
    const char *close
        = R"({"_kind":"close_tab","clientUuid":"c1","tableId":"t1","userId":"u1","payments":[]})";
    const char *after
        = R"({"clientUuid":"n1","tableId":"t1","total":500,"lines":[{"productId":"p1","quantity":1}],"createdAt":"C1"})";
    const char *move
        = R"({"_kind":"move_item","clientUuid":"m1","tableId":"t1","toTableId":"t4","toTableName":"4","itemId":"i2",)"
          R"("item":{"id":"i2","name":{"ru":"A"},"quantity":2,"unitPrice":1000,"firedAt":"F"},"newOrderClientUuid":"nu","createdAt":"M"})";
    const char *cancel
        = R"({"_kind":"cancel_order","clientUuid":"x1","tableId":"t2","orderRef":"o2"})";
    const struct
    {
        const char *name;
        std::vector<std::string_view> outbox;
        // Checked only when not empty; "none" demands that the table has no row at all.
        std::string t1;
        std::string other; // "<table id>=<row>"
    } cases[] = {
        {"a closed bill frees the table", {close}, "none", ""},
        {"an order after the close stands alone",
         {close, after},
         R"({"tableId":"t1","total":500,"orderCount":1,"openedAt":"O1","guestCount":2,"prepState":"cooking",)"
         R"("items":[{"name":{"ru":"Чай","en":"Tea"},"quantity":1}],"pending":true})",
         ""},
        {"an item moved away and into a new table",
         {move},
         R"({"tableId":"t1","total":1000,"orderCount":1,"openedAt":"O1","guestCount":2,"prepState":"cooking",)"
         R"("items":[{"name":{"ru":"A"},"quantity":1}],"pending":true})",
         R"(t4={"tableId":"t4","total":2000,"orderCount":1,"items":[{"name":{"ru":"A"},"quantity":2}],)"
         R"("openedAt":"M","guestCount":null,"prepState":"normal","pending":true})"},
        {"an order merged in from another table",
         {R"({"_kind":"merge","clientUuid":"g1","tableId":"t1","fromTableId":"t2","orderRef":"o1","sourceRef":"o2",)"
          R"("items":[{"id":"i3","name":{"ru":"B"},"quantity":1,"unitPrice":700,"firedAt":"F"}]})"},
         R"({"tableId":"t1","total":3700,"orderCount":1,"openedAt":"O1","guestCount":2,"prepState":"cooking",)"
         R"("items":[{"name":{"ru":"A"},"quantity":1},{"name":{"ru":"A"},"quantity":2},{"name":{"ru":"B"},"quantity":1}],)"
         R"("pending":true})",
         ""},
        // Its row stands for one order that the overlay cannot name, so a cancellation leaves it.
        {"a table without a cached tab is rebuilt from its row",
         {cancel},
         "",
         R"(t2={"tableId":"t2","total":700,"items":[{"name":{"ru":"B"},"quantity":1}],"orderCount":1,)"
         R"("openedAt":null,"guestCount":null,"prepState":"normal","pending":true})"},
    };
    for (const auto &c : cases) {
        startWith(c.outbox);
        const TableFloorSummary tables = store().tables();
        if (!c.t1.empty()) {
            EXPECT_EQ(rowOf(tables, QStringLiteral("t1")), QString::fromStdString(c.t1)) << c.name;
        }
        if (!c.other.empty()) {
            // The first "=" ends the table id. The second call takes everything after it, so a
            // further "=" in the row would not cut the text short.
            const QString other = QString::fromStdString(c.other);
            EXPECT_EQ(rowOf(tables, other.section(QLatin1Char('='), 0, 0)),
                      other.section(QLatin1Char('='), 1))
                << c.name;
        }
    }
}

// Once the hub reports the ids as pending, the views ignore these entries: o1 is new again, t3 has
// no row, and t1 has its tab back despite the queued close. queuedIds still lists all three.
TEST_F(Views, EntriesTheHubHoldsAreLeftOutButStillListed)
{
    startWith(
        {R"({"_kind":"order_status","clientUuid":"e1","orderId":"o1","status":"ready"})",
         R"({"clientUuid":"n1","tableId":"t3","total":500,"lines":[]})",
         R"({"_kind":"close_tab","clientUuid":"c1","tableId":"t1","userId":"u1","payments":[]})"});
    EXPECT_EQ(store().queuedIds(),
              (QStringList{QStringLiteral("e1"), QStringLiteral("n1"), QStringLiteral("c1")}));
    // Proves that the queue did change the rows, without which the equality after applyLanState
    // would show nothing.
    ASSERT_NE(rowsText(store().tables()), rowsText(store().tableSummary()));

    store().applyLanState(obj(R"({"pendingClientUuids":["e1","n1","c1"]})"));
    EXPECT_EQ(ordersText(store().activeOrders()),
              QStringLiteral("o1/new/t1/h2: i1=new i2=new | o2/new/t2: i3=-"));
    EXPECT_EQ(rowsText(store().tables()), rowsText(store().tableSummary()));
    EXPECT_TRUE(store().offlineTab(QStringLiteral("t1")));
    EXPECT_EQ(store().queuedIds().size(), 3);
}

// 3000 - 2998 leaves 2, little enough to count as settled. The tab and the floor row must then
// disappear together, so that both views agree that the table is free.
TEST_F(Views, AGuestPaymentThatSettlesTheTabFreesTheTable)
{
    startWith(
        {R"({"_kind":"pay_guest","clientUuid":"p1","tableId":"t1","guest":1,"amount":2998})"});
    EXPECT_EQ(store().offlineTab(QStringLiteral("t1")), std::nullopt);
    EXPECT_EQ(rowOf(store().tables(), QStringLiteral("t1")), QStringLiteral("none"));
    EXPECT_TRUE(store().cachedTab(QStringLiteral("t1"))) << "the cached tab itself stays";
}

} // namespace
