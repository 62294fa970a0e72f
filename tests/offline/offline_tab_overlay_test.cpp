// The tab overlay, the guest balances and the floor row of a tab: pure functions over JSON.

#include "api_json.h"
#include "offline_overlays.h"
#include "printers.h"

#include <gtest/gtest.h>

using namespace tovu;

namespace {

// Checks overlayTab, touchesTable, guestBalances and floorRowFromTab against fixed JSON. A tab
// test parses a server tab and a list of queued entries, hands both to overlayTab with a table id
// and a name lookup, and compares the tab that comes back, where std::nullopt means the table is
// free. Several expectations compare serialized text, so the key order is part of what they fix.
// The tests share only constants, and one that needs another base changes its own parsed copy.
boost::json::object obj(std::string_view text)
{
    return json::asObject(json::parse(text), "test");
}

// Keeps the order of the texts, which matters to the overlay: a close_tab must stand before the
// order that follows it.
std::vector<boost::json::object> entries(std::initializer_list<std::string_view> texts)
{
    std::vector<boost::json::object> out;
    for (const auto t : texts)
        out.push_back(obj(t));
    return out;
}

// Replaces the menu lookup: p1 becomes {"ru":"name-p1"}, so an expected item shows which productId
// was asked for.
boost::json::object nameOf(const QString &productId)
{
    return boost::json::object{{"ru", json::jstr(QStringLiteral("name-") + productId)}};
}

QString text(const std::optional<boost::json::object> &tab)
{
    return tab ? json::toText(*tab) : QStringLiteral("none");
}

const QString T1 = QStringLiteral("t1");
const QString T2 = QStringLiteral("t2");

// Table t1: one order of two fired items, guest 1 owes 1000 and guest 2 owes 2000.
const char *const Base
    = R"({"tableId":"t1","orders":[{"id":"o1","total":3000,"items":[)"
      R"({"id":"i1","name":{"ru":"A"},"quantity":1,"unitPrice":1000,"guest":1,"firedAt":"F"},)"
      R"({"id":"i2","name":{"ru":"B"},"quantity":2,"unitPrice":1000,"guest":2,"firedAt":"F"}]}],)"
      R"("total":3000,"discount":0,"prepaid":0,"guests":[],"openedAt":"O","guestCount":2,"waiter":"Ann"})";

// The entry carries a full copy of i2, so t2 can show the item without t1's tab. nu names the
// order to create if t2 has none, and M becomes the opening time of a tab that did not exist
// before.
const char *const MoveI2
    = R"({"_kind":"move_item","clientUuid":"m1","tableId":"t1","toTableId":"t2","itemId":"i2",)"
      R"("item":{"id":"i2","name":{"ru":"B"},"quantity":2,"unitPrice":1000,"guest":2,"firedAt":"F"},)"
      R"("newOrderClientUuid":"nu","createdAt":"M"})";

// The entries miss for three reasons: x belongs to t2, y already carries a payment, and z is a
// cash operation. With nothing to apply, the base comes back without the offline mark that an
// overlaid tab gets, and a missing base stays missing.
TEST(TabOverlay, WithoutEntriesForTheTableTheBaseComesBackUnchanged)
{
    const auto base = obj(Base);
    const auto other = entries(
        {R"({"clientUuid":"x","tableId":"t2","total":5,"lines":[]})",
         R"({"clientUuid":"y","tableId":"t1","total":5,"lines":[],"payments":[{"amount":5}]})",
         R"({"_kind":"cash","clientUuid":"z","tableId":"t1"})"});
    EXPECT_EQ(overlayTab(T1, base, other, nameOf), base);
    EXPECT_EQ(overlayTab(T1, std::nullopt, other, nameOf), std::nullopt);
}

TEST(TabOverlay, ABillClosedThenANewOrderLeavesOnlyThatOrder)
{
    const auto tab = overlayTab(
        T1,
        obj(Base),
        entries(
            {R"({"_kind":"close_tab","clientUuid":"c1","tableId":"t1"})",
             R"({"clientUuid":"n1","tableId":"t1","total":500,"discount":50,"payments":[],)"
             R"("lines":[{"productId":"p1","quantity":1,"unitPrice":550},{"productId":"p2","quantity":1,"course":2}],)"
             R"("createdAt":"N","guestCount":3})"}),
        nameOf);
    // p1 has no course, so it counts as fired at the order's createdAt; p2 waits in course 2,
    // which leaves firedAt null and sets heldCourse. A line without a unitPrice gets 0. Lines
    // without a guest fall to guest 1: 550 less the discount of 50 leaves 500 owed.
    EXPECT_EQ(
        text(tab),
        QStringLiteral(
            R"({"orders":[{"id":null,"clientUuid":"n1","total":500,"items":[)"
            R"({"name":{"ru":"name-p1"},"quantity":1,"unitPrice":550,"modifiers":[],"guest":null,"course":null,"firedAt":"N"},)"
            R"({"name":{"ru":"name-p2"},"quantity":1,"unitPrice":0,"modifiers":[],"guest":null,"course":2,"firedAt":null}]}],)"
            R"("total":500,"discount":50,"prepaid":0,"openedAt":"N","guestCount":3,"heldCourse":2,)"
            R"("roundTotals":false,"guests":[{"guest":1,"subtotal":550,"owed":500,"paid":0,"remaining":500}],"offline":true})"));
}

// Without rounding, 5 left of 3000 frees the table and 6 does not. With roundTotals each guest is
// judged alone: after 920 and 1930 they have 80 and 70 left, both below 100, so the table is free
// with 150 open. After 910 and 1890 guest 1 has 90 left but guest 2 has 110, so the tab stays.
TEST(TabOverlay, AGuestPaymentFreesTheTableWhenLittleOrNothingIsLeft)
{
    const struct
    {
        const char *name;
        bool roundTotals;
        std::vector<std::pair<int, int>> payments; // guest, amount
        std::optional<qint64> prepaidLeft;         // none: the table is free
    } cases[] = {
        {"5 left", false, {{1, 2995}}, std::nullopt},
        {"6 left", false, {{1, 2994}}, 2994},
        {"150 left, every guest under a whole unit", true, {{2, 1930}, {1, 920}}, std::nullopt},
        {"200 left", true, {{2, 1890}, {1, 910}}, 2800},
        {"150 left without rounded totals", false, {{2, 1930}, {1, 920}}, 2850},
    };
    for (const auto &c : cases) {
        boost::json::object base = obj(Base);
        base["roundTotals"] = c.roundTotals;
        std::vector<boost::json::object> ops;
        for (const auto &[guest, amount] : c.payments)
            ops.push_back(boost::json::object{{"_kind", "pay_guest"},
                                              {"clientUuid", "p"},
                                              {"tableId", "t1"},
                                              {"guest", guest},
                                              {"amount", amount}});
        const auto tab = overlayTab(T1, base, ops, nameOf);
        if (!c.prepaidLeft) {
            EXPECT_EQ(tab, std::nullopt) << c.name << ": " << text(tab).toStdString();
            continue;
        }
        ASSERT_TRUE(tab) << c.name;
        EXPECT_EQ(tab->at("prepaid"), *c.prepaidLeft) << c.name;
    }
}

// Guest 1 accounts for 600 of the 1000 prepaid, so 400 is shared over subtotals of 1000 and 2000.
// Rounded down that is 133 and 266, and the missing 1 goes to the first guest: 1000 - 134 = 866
// and 2000 - 266 = 1734. The 600 then lowers only what guest 1 still has to pay, to 266.
TEST(TabOverlay, PaymentsAndAPrepaymentOfNoGuestShowInTheBalances)
{
    boost::json::object base = obj(Base);
    base["prepaid"] = 1000;
    base["guests"] = json::parse(R"([{"guest":1,"paid":600}])");
    // An entry that touches the table without changing its orders.
    const auto tab = overlayTab(
        T1,
        base,
        entries({R"({"_kind":"fire_course","tableId":"t1","orderRef":"none","course":1})"}),
        nameOf);
    ASSERT_TRUE(tab);
    // The 400 that no guest paid is shared out like a discount.
    EXPECT_EQ(
        json::toText(tab->at("guests")),
        QStringLiteral(R"([{"guest":1,"subtotal":1000,"owed":866,"paid":600,"remaining":266},)"
                       R"({"guest":2,"subtotal":2000,"owed":1734,"paid":0,"remaining":1734}])"));
    EXPECT_EQ(tab->at("waiter"), "Ann") << "the server's other fields are carried";
}

// One entry is read from both ends: t1 loses i2, 3000 - 2 x 1000 = 1000, and t2 gains it in an
// order with a null id, known by its clientUuid.
TEST(TabOverlay, ItemsMovedOutAndInChangeBothTabs)
{
    const auto left = overlayTab(T1, obj(Base), entries({MoveI2}), nameOf);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->at("total"), 1000);
    EXPECT_EQ(
        json::toText(left->at("orders")),
        QStringLiteral(
            R"([{"id":"o1","total":1000,"items":[)"
            R"({"id":"i1","name":{"ru":"A"},"quantity":1,"unitPrice":1000,"guest":1,"firedAt":"F"}]}])"));

    const auto arrived = overlayTab(T2, std::nullopt, entries({MoveI2}), nameOf);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(
        json::toText(arrived->at("orders")),
        QStringLiteral(
            R"([{"id":null,"clientUuid":"nu","total":2000,"items":[)"
            R"({"id":"i2","name":{"ru":"B"},"quantity":2,"unitPrice":1000,"guest":2,"firedAt":"F"}]}])"));
    EXPECT_EQ(arrived->at("total"), 2000);
    EXPECT_EQ(arrived->at("openedAt"), "M");

    const char *moveI1
        = R"({"_kind":"move_item","clientUuid":"m2","tableId":"t1","toTableId":"t2","itemId":"i1",)"
          R"("item":{"id":"i1","quantity":1,"unitPrice":1000},"newOrderClientUuid":"nu2","createdAt":"M2"})";
    EXPECT_EQ(overlayTab(T1, obj(Base), entries({MoveI2, moveI1}), nameOf), std::nullopt)
        << "a table whose every item moved away is free";
    // The first move has already created order nu on t2, so the second adds its item there and nu2
    // goes unused.
    const auto both = overlayTab(T2, std::nullopt, entries({MoveI2, moveI1}), nameOf);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->at("orders").as_array().size(), 1u) << "the second item joins the last order";
    EXPECT_EQ(both->at("total"), 3000);
}

// A reference takes two forms: client:cu2 finds an order without a server id by its clientUuid,
// while o1 and o9 are server ids. A merge also has two ends: t1 gains the carried item in o1, and
// t2 loses o9, its only order, and becomes free.
TEST(TabOverlay, CancelsAndMergesRemoveOrdersByReference)
{
    boost::json::object base = obj(Base);
    // This order has no total of its own, so cancelling it must work from its item: 3500 - 1 x 500
    // = 3000.
    base["orders"].as_array().push_back(obj(
        R"({"id":null,"clientUuid":"cu2","items":[{"id":"i5","quantity":1,"unitPrice":500}]})"));
    base["total"] = 3500;
    const auto cancelled = overlayTab(
        T1,
        base,
        entries({R"({"_kind":"cancel_order","tableId":"t1","orderRef":"client:cu2"})"}),
        nameOf);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->at("total"), 3000) << "the order's total is the sum of its items";
    EXPECT_EQ(cancelled->at("orders").as_array().size(), 1u);

    const char *merge
        = R"({"_kind":"merge","tableId":"t1","fromTableId":"t2","orderRef":"o1","sourceRef":"o9",)"
          R"("items":[{"id":"x","quantity":1,"unitPrice":700,"firedAt":"F"}]})";
    const auto target = overlayTab(T1, obj(Base), entries({merge}), nameOf);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->at("total"), 3700);
    EXPECT_EQ(target->at("orders").as_array()[0].as_object().at("total"), 3700);
    EXPECT_EQ(target->at("orders").as_array()[0].as_object().at("items").as_array().size(), 3u);
    const auto source
        = obj(R"({"orders":[{"id":"o9","total":700,"items":[{"id":"x"}]}],"total":700})");
    EXPECT_EQ(overlayTab(T2, source, entries({merge}), nameOf), std::nullopt);
}

// An item is fired only if it is in the named course and has no firedAt yet: b gets the entry's
// createdAt, c keeps EARLIER, and d in course 3 gets no key at all. heldCourse follows what still
// waits: 3 after the first entry, null once nothing does.
TEST(TabOverlay, FiringACourseMarksOnlyItsHeldItems)
{
    const auto base = obj(R"({"orders":[{"id":"o1","items":[)"
                          R"({"id":"a","course":1,"firedAt":"F"},{"id":"b","course":2},)"
                          R"({"id":"c","course":2,"firedAt":"EARLIER"},{"id":"d","course":3}]}]})");
    const char *fire2
        = R"({"_kind":"fire_course","tableId":"t1","orderRef":"o1","course":2,"createdAt":"C2"})";
    const char *fire3
        = R"({"_kind":"fire_course","tableId":"t1","orderRef":"o1","course":3,"createdAt":"C3"})";
    const auto once = overlayTab(T1, base, entries({fire2}), nameOf);
    ASSERT_TRUE(once);
    const auto &items = once->at("orders").as_array()[0].as_object().at("items").as_array();
    EXPECT_EQ(items[1].as_object().at("firedAt"), "C2");
    EXPECT_EQ(items[2].as_object().at("firedAt"), "EARLIER");
    EXPECT_FALSE(items[3].as_object().contains("firedAt"));
    EXPECT_EQ(once->at("heldCourse"), 3);
    const auto twice = overlayTab(T1, base, entries({fire2, fire3}), nameOf);
    ASSERT_TRUE(twice);
    EXPECT_TRUE(twice->at("heldCourse").is_null());
}

// Strings stand where arrays and numbers belong, and bare numbers where objects do. Such values
// add nothing instead of throwing, so only the new order's total of 100.4 counts, and it becomes
// the whole number 100.
TEST(TabOverlay, EntriesOfOtherShapesNeverFail)
{
    // Another till may push anything the hub lets through; the overlay takes it as it can.
    const auto tab = overlayTab(
        T1,
        obj(R"({"orders":"no","total":"x","guests":[1,{"guest":"g","paid":5}]})"),
        entries(
            {R"({"tableId":"t1","clientUuid":7,"lines":[5,{"productId":9,"quantity":"q"}],"total":100.4})",
             R"({"_kind":"move_item","tableId":"t1","toTableId":"t1","item":"x","itemId":null})",
             R"({"_kind":"pay_guest","tableId":"t1","guest":"one","amount":"all"})"}),
        nameOf);
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->at("total"), 100);
}

// An entry without _kind is a new order, and it touches its table only while it carries no
// payment. move_item and merge also touch the table at their other end, toTableId or fromTableId.
// cash, order_status and a _kind that is not a string touch nothing.
TEST(TouchesTable, NewOrdersWithoutPaymentsAndTableKindsTouchTheirTables)
{
    const struct
    {
        const char *entry;
        bool t1;
    } cases[] = {
        {R"({"tableId":"t1"})", true},
        {R"({"tableId":"t1","payments":[]})", true},
        {R"({"tableId":"t1","payments":[{"amount":1}]})", false},
        {R"({"tableId":"t2"})", false},
        {R"({"_kind":"move_item","tableId":"t2","toTableId":"t1"})", true},
        {R"({"_kind":"merge","tableId":"t2","fromTableId":"t1"})", true},
        {R"({"_kind":"pay_guest","tableId":"t1"})", true},
        {R"({"_kind":"close_tab","tableId":"t1"})", true},
        {R"({"_kind":"cash","tableId":"t1"})", false},
        {R"({"_kind":"order_status","tableId":"t1"})", false},
        {R"({"_kind":5,"tableId":"t1"})", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(touchesTable(obj(c.entry), T1), c.t1) << c.entry;
}

// A share is the deduction times the guest's subtotal over the sum of subtotals, rounded down: 100
// over 1000 and 2000 gives 33 and 66, and the last 1 goes to guest 1, hence 966 and 1934. A sum of
// 0 must not be divided by; the owed amounts stay 0.
TEST(GuestBalances, TheDeductionIsSharedByTheSubtotalsAndTheRestGoesToTheFirstGuest)
{
    using Lines = std::vector<BalanceLine>;
    using G = GuestBalance;
    const struct
    {
        const char *name;
        Lines lines;
        // Keyed by guest number; a payer without lines gets no balance, as the last case shows.
        std::map<qint64, qint64> paid;
        qint64 deduction;
        // Affects only the remaining amount: 1250 owed less 1000 paid is 250, given as 200, while
        // owed stays 1250.
        bool roundTotals;
        std::vector<GuestBalance> expected;
    } cases[] = {
        {"shares rounded down",
         {{1, 1, 1000}, {2, 1, 2000}},
         {},
         100,
         false,
         {G{1, 1000, 966, 0, 966}, G{2, 2000, 1934, 0, 1934}}},
        {"no guest is guest 1",
         {{std::nullopt, 2, 500}, {3, 1, 100}},
         {},
         0,
         false,
         {G{1, 1000, 1000, 0, 1000}, G{3, 100, 100, 0, 100}}},
        {"a negative deduction counts 0",
         {{1, 1, 1000}},
         {},
         -50,
         false,
         {G{1, 1000, 1000, 0, 1000}}},
        {"subtotals of 0",
         {{1, 1, 0}, {2, 1, 0}},
         {},
         30,
         false,
         {G{1, 0, 0, 0, 0}, G{2, 0, 0, 0, 0}}},
        {"paid and rounded down to units",
         {{1, 1, 1250}, {2, 1, 1000}},
         {{1, 1000}},
         0,
         true,
         {G{1, 1250, 1250, 1000, 200}, G{2, 1000, 1000, 0, 1000}}},
        {"overpaid leaves nothing",
         {{1, 1, 1000}},
         {{1, 1500}},
         0,
         false,
         {G{1, 1000, 1000, 1500, 0}}},
        {"a half unit rounds away from zero",
         {{1, 0.5, 999}},
         {},
         0,
         false,
         {G{1, 500, 500, 0, 500}}},
        {"no lines", {}, {{1, 5}}, 10, false, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(guestBalances(c.lines, c.paid, c.deduction, c.roundTotals), c.expected) << c.name;
}

TEST(FloorRowFromTab, ThePreviousRowKeepsItsTimesAndState)
{
    const auto tab = obj(
        R"({"total":700,"openedAt":"T","guestCount":4,"orders":[)"
        R"({"items":[{"name":{"ru":"A"},"quantity":2,"unitPrice":5}]},{"items":[{"name":{"ru":"B"},"quantity":1}]}]})");
    // With no previous row, prepState starts as normal. The items of both orders form one flat
    // list that keeps only name and quantity.
    EXPECT_EQ(
        json::toText(floorRowFromTab(T1, tab, std::nullopt)),
        QStringLiteral(
            R"({"tableId":"t1","total":700,"orderCount":2,"items":[{"name":{"ru":"A"},"quantity":2},)"
            R"({"name":{"ru":"B"},"quantity":1}],"openedAt":"T","guestCount":4,"prepState":"normal","pending":true})"));
    // The previous row's openedAt P wins over the tab's T, but its null guestCount gives way to
    // the tab's 4. pending turns true in its old place and new keys follow the old ones, so the
    // expected text has another key order than above.
    const auto previous = obj(
        R"({"tableId":"t1","waiterName":"Ann","openedAt":"P","guestCount":null,"prepState":"cooking","pending":false})");
    EXPECT_EQ(
        json::toText(floorRowFromTab(T1, tab, previous)),
        QStringLiteral(
            R"({"tableId":"t1","waiterName":"Ann","openedAt":"P","guestCount":4,"prepState":"cooking",)"
            R"("pending":true,"total":700,"orderCount":2,"items":[{"name":{"ru":"A"},"quantity":2},{"name":{"ru":"B"},"quantity":1}]})"));
}

} // namespace
