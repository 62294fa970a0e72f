// Holds, banquets, deliveries and the order's extras, against a server whose answers the test
// writes.

#include "till/till_state_fixture.h"

#include "http_server.h"
#include "i18n/general_l10n.h"

using namespace tovu;
using namespace tovu::test;
using standin::Fault;
using standin::HttpRequest;
using standin::HttpResponse;

namespace {

// Answers the four reservation and table requests of these tests. What it returns comes from holds
// and tab, read at the moment of each request, so a test can change them between two loads. What
// the till sends is recorded in posted and patched. A posted hold is not added to holds: a test
// that wants it listed has to put it there itself.
class HoldServer
{
public:
    HoldServer()
    {
        http.route(QStringLiteral("GET"),
                   QStringLiteral("/api/reservations"),
                   [this](const HttpRequest &) {
                       return HttpResponse::json(
                           json::toBytes(boost::json::object{{"reservations", holds}}));
                   });
        http.route(QStringLiteral("POST"),
                   QStringLiteral("/api/reservations"),
                   [this](const HttpRequest &r) {
                       posted.append(json::asObject(json::parse(r.body), "body"));
                       // The id is the count after the append, so the first hold a test saves is
                       // "h-1".
                       const QString id = QStringLiteral("h-%1").arg(posted.size());
                       return HttpResponse::json(
                           json::toBytes(boost::json::object{{"id", json::jstr(id)}}), 201);
                   });
        http.route(QStringLiteral("PATCH"),
                   QStringLiteral("/api/reservations/:id"),
                   [this](const HttpRequest &r) {
                       // Kept as "id=status", for example "h-2=cancelled", so one comparison
                       // covers which hold was changed and how.
                       patched.append(
                           r.param(QStringLiteral("id")) + QLatin1Char('=')
                           + json::qstr(
                               json::asObject(json::parse(r.body), "b").at("status").as_string()));
                       return HttpResponse::json("{}");
                   });
        http.route(QStringLiteral("GET"),
                   QStringLiteral("/api/tables/:tableId/tab"),
                   [this](const HttpRequest &) { return HttpResponse::json(tab); });
    }

    standin::HttpServer http;
    boost::json::array holds;
    QList<boost::json::object> posted;
    QStringList patched;
    // Sent as it stands, so a test can write totals with a fraction or leave members out.
    QByteArray tab = R"({"orders":[],"total":0})";
};

class TillHolds : public TillFixture
{
protected:
    // The order matters: the server has to listen before its address can be read, and the address
    // and the menu are in place before the state is made. A port of 0 means listening failed, and
    // the fatal assertion then skips the test body.
    void SetUp() override
    {
        TillFixture::SetUp();
        ASSERT_NE(server.http.listen(), 0);
        setApiBase(server.http.baseUrl());
        // The one promotion in this menu. Holds that name promo-combo find it; any other promotion
        // id counts as unknown.
        holdMenu(menuWith(R"({"promotions":[{"id":"promo-combo","name":"Combo","kind":"combo",
            "comboProductIds":["tea","juice"],"rewardPrice":200000}]})"));
        makeState(cashier({QStringLiteral("order.pay"), QStringLiteral("order.discount")}));
    }
    // Returns once the load is over, so the tests can look at parked() right after it.
    void reloadHolds() { test::await(state().loadHolds()); }
    // The body without its moment, members in their order (erase would move the last one).
    static boost::json::object withoutStart(const boost::json::object &body)
    {
        // The moment varies from run to run, so it is checked for its type and left out, and the
        // rest can be compared as exact text.
        EXPECT_TRUE(body.at("startsAt").is_string());
        boost::json::object out;
        for (const auto &kv : body) {
            if (kv.key() != "startsAt")
                out[kv.key()] = kv.value();
        }
        return out;
    }

    HoldServer server;
};

} // namespace

TEST_F(TillHolds, HoldingKeepsTheOrderHereAndSavesItOnTheServer)
{
    tap("tea");
    state().togglePriority();
    // Read before park(), which puts a new, empty order in the active place.
    const QString uuid = state().active().clientUuid;
    state().park();
    ASSERT_EQ(state().parked().size(), 1);
    EXPECT_EQ(state().active().number, 2);
    EXPECT_TRUE(state().active().isEmpty());
    // park() moves the order at once, but the id comes with the server's answer, so the test has
    // to wait for it.
    ASSERT_TRUE(test::waitUntil([&] { return state().parked()[0]->holdId.has_value(); }));
    EXPECT_EQ(state().parked()[0]->holdId, QStringLiteral("h-1"));
    ASSERT_EQ(server.posted.size(), 1);
    // Compared as text, so the order of the members and the explicit nulls count as well. The
    // total is one tea at 100000, and clientId carries the order's own uuid, which the reloads
    // below rely on.
    EXPECT_EQ(
        json::serialize(withoutStart(server.posted[0])),
        R"({"guestName":"Order 1","guestPhone":"","guests":1,"tableId":null,"preorder":{)"
        R"("clientId":")"
            + uuid.toStdString()
            + R"(","lines":[{"productId":"tea","variantId":null,)"
              R"("quantity":1,"unitPrice":100000,"modifiers":[],"note":null,"course":null,"guest":1}],)"
              R"("guests":1,"discountPercent":0,"discountAmount":null,"discountName":null,"discountPresets":[],)"
              R"("priority":true,"total":100000},"userId":"u-cashier","locationId":"loc-1","kind":"hold"})");

    // Reloading the holds finds the hold is this order: no second copy, by client id and by id.
    server.holds.push_back(server.posted[0]);
    // The posted body has no id of its own; the server's list gives it the one it answered with.
    server.holds.back().as_object()["id"] = "h-1";
    reloadHolds();
    EXPECT_EQ(state().parked().size(), 1);
    // With the id gone, only the clientId in the preorder can tell that the hold is this order.
    state().parked()[0]->holdId.reset();
    reloadHolds();
    EXPECT_EQ(state().parked().size(), 1);
}

TEST_F(TillHolds, AHoldThatFailsSaysSoAndStaysOnThisTill)
{
    server.http.setFault(
        QStringLiteral("POST"), QStringLiteral("/api/reservations"), Fault{.status = 503});
    tap("tea");
    state().park();
    // The failure arrives after park() has returned, and the toast is the sign that it has been
    // handled.
    ASSERT_TRUE(test::waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toastTexts(),
              QStringList{QStringLiteral(
                  "error: The held order didn’t reach the server: it is held on this till only")});
    ASSERT_EQ(state().parked().size(), 1);
    // No id was given, so the order exists on this till alone, and the question on leaving counts
    // it as such.
    EXPECT_FALSE(state().parked()[0]->holdId.has_value());
    ASSERT_TRUE(state().leaveQuestion().has_value());
    EXPECT_EQ(state().leaveQuestion()->heldOnThisTillOnly, 1);
}

// Two holds cover both ends: h-7 has no preorder and becomes an empty order with a table and
// guests, h-8 carries everything an order can bring along. The lines of h-8 each take a different
// path: menu price, variant with modifier, half portion, unknown promotion, known promotion,
// fraction, unknown product.
TEST_F(TillHolds, ServerHoldsBecomeHeldOrders)
{
    server.holds = json::asArray(json::parse(R"([
      {"id":"h-7","tableId":"t-2","guests":3},
      {"id":"h-8","guests":2,"preorder":{"clientId":"other-till","guests":4,"discountPercent":10,
        "discountName":"Friends","priority":true,"channel":"uzum",
        "delivery":{"name":"Ali","phone":"+998","address":"Navoi 5","at":"2025-03-05T15:00:00.000Z"},
        "lines":[
          {"productId":"tea","variantId":null,"quantity":2,"unitPrice":1,"modifiers":[],"note":"hot","course":2,"guest":3},
          {"productId":"latte","variantId":"v-l","quantity":1,"unitPrice":250000,"modifiers":[{"id":"m-oat"}],"guest":1},
          {"productId":"bread","quantity":1,"unitPrice":40000,"portion":0.5,"mixId":"mx"},
          {"productId":"juice","quantity":1,"unitPrice":90000,"promotionId":"gone-promo"},
          {"productId":"juice","quantity":1,"unitPrice":110000,"promotionId":"promo-combo"},
          {"productId":"tea","quantity":1.5,"unitPrice":100000},
          {"productId":"not-in-menu","quantity":1,"unitPrice":5}]}}
    ])"),
                                 "holds");
    reloadHolds();
    ASSERT_EQ(state().parked().size(), 2);
    const TillOrder &bare = *state().parked()[0];
    // The till's own order is number 1, so the holds take 2 and 3 in the order of the list, and
    // the next number is 4.
    EXPECT_EQ(bare.number, 2);
    EXPECT_EQ(bare.holdId, QStringLiteral("h-7"));
    EXPECT_EQ(bare.table->id, QStringLiteral("t-2"));
    EXPECT_EQ(bare.guests, 3);
    EXPECT_TRUE(bare.isEmpty());

    const TillOrder &full = *state().parked()[1];
    EXPECT_EQ(full.number, 3);
    // The rebuilt order gets a uuid of its own instead of the one the other till used.
    EXPECT_NE(full.clientUuid, QStringLiteral("other-till"));
    // The preorder's 4 guests win over the 2 on the hold itself.
    EXPECT_EQ(full.guests, 4);
    EXPECT_EQ(full.discountPercent, 10);
    EXPECT_EQ(full.discountName, QStringLiteral("Friends"));
    EXPECT_TRUE(full.priority);
    EXPECT_EQ(full.channel, QStringLiteral("uzum"));
    ASSERT_TRUE(full.delivery.has_value());
    EXPECT_EQ(full.delivery->address, QStringLiteral("Navoi 5"));
    EXPECT_EQ(full.delivery->at->toUTC(), QDateTime(QDate(2025, 3, 5), QTime(15, 0), Qt::UTC));
    // Taken from the highest guest among the lines: the first tea belongs to guest 3, though the
    // order has 4 guests.
    EXPECT_EQ(full.guestTabs, 3);
    ASSERT_EQ(full.lines.size(), 6); // the product no longer in the menu is dropped
    const auto &l = full.lines;
    EXPECT_EQ(l[0].qty, 2);
    EXPECT_EQ(l[0].unitPrice(), 100000); // priced from the menu, not from the hold
    EXPECT_EQ(l[0].note, QStringLiteral("hot"));
    EXPECT_EQ(l[0].course, 2);
    EXPECT_EQ(l[0].guest, 3);
    EXPECT_EQ(l[1].variant->id, QStringLiteral("v-l"));
    EXPECT_EQ(l[1].modifiers.size(), 1);
    EXPECT_EQ(l[1].unitPrice(), 280000);
    EXPECT_EQ(l[2].priceOverride, 40000); // a half keeps its price
    EXPECT_EQ(l[2].mixId, QStringLiteral("mx"));
    EXPECT_FALSE(l[3].promotionId.has_value()); // unknown promotion: a plain line
    // The hold says 90000, but that price belonged to a promotion the menu no longer has, so the
    // juice costs its menu price again.
    EXPECT_EQ(l[3].unitPrice(), 150000);
    EXPECT_EQ(l[4].promotionId, QStringLiteral("promo-combo"));
    // Here the promotion is in the menu, so the hold's price of 110000 stays.
    EXPECT_EQ(l[4].priceOverride, 110000);
    EXPECT_EQ(l[5].qty, 1);
    EXPECT_EQ(l[5].weight, 1.5); // a fraction makes a weighed line
    EXPECT_EQ(state().nextNumber(), 4);
}

TEST_F(TillHolds, HoldsWithoutAMenuWaitForTheNextLoad)
{
    // Empties the store of the menu that SetUp put there; without one, a hold's products and
    // prices can't be looked up.
    test::await(store().clear());
    server.holds = json::asArray(json::parse(R"([{"id":"h-1","guests":2}])"), "holds");
    test::await(store().start(Loc));
    reloadHolds();
    EXPECT_TRUE(state().parked().isEmpty());
    // The list was fetched and kept although no order could be built from it.
    ASSERT_TRUE(store().cachedList(QStringLiteral("holds")).has_value());
    test::await(store().clear());
    holdMenu(TestMenu, false);
    reloadHolds();
    EXPECT_EQ(state().parked().size(), 1);
}

TEST_F(TillHolds, HeldOrdersWhoseHoldIsGoneFromAFreshListAreDropped)
{
    // Built from the cached list, and from the fresh list: either way another till may open it.
    store().patchList(QStringLiteral("holds"), [](JsonList) {
        return JsonList{json::asObject(json::parse(R"({"id":"h-1","guests":1})"), "h")};
    });
    server.holds
        = json::asArray(json::parse(R"([{"id":"h-1","guests":1},{"id":"h-2","guests":2}])"), "h");
    reloadHolds();
    ASSERT_EQ(state().parked().size(), 2);

    // Another till opened h-1 and released it.
    server.holds = json::asArray(json::parse(R"([{"id":"h-2","guests":2}])"), "h");
    reloadHolds();
    ASSERT_EQ(state().parked().size(), 1);
    EXPECT_EQ(state().parked()[0]->holdId, QStringLiteral("h-2"));

    // A failed refresh keeps what the till has.
    server.http.setFault(
        QStringLiteral("GET"), QStringLiteral("/api/reservations"), Fault{.status = 500});
    // Emptied on purpose: if the failed answer were taken for an empty list, or the fault did not
    // apply, the held order would be dropped and the count below would be 0.
    server.holds.clear();
    reloadHolds();
    EXPECT_EQ(state().parked().size(), 1);
    server.http.clearFaults();

    // An order this till opened (releasing its hold) and held again is its own now.
    const QString uuid = state().parked()[0]->clientUuid;
    state().openParked(uuid);
    // The release is sent in the background, so the request is waited for before the order is
    // changed and parked again.
    ASSERT_TRUE(test::waitUntil([&] { return server.patched.size() == 1; }));
    EXPECT_EQ(server.patched, QStringList{QStringLiteral("h-2=cancelled")});
    tap("tea");
    dialogs->users.push_back(cashier({}, QStringLiteral("u-other"))); // parks it on this screen
    // lock() takes the next user from the dialogs. Another user comes in, so the order on the
    // screen goes to the held list.
    test::await(state().lock());
    ASSERT_EQ(state().parked().size(), 1);
    // The server's list is still empty. The order stays all the same, because the rule that drops
    // orders missing from the list no longer applies to one this till has opened itself.
    reloadHolds();
    ASSERT_EQ(state().parked().size(), 1);
    EXPECT_EQ(state().parked()[0]->clientUuid, uuid);
}

TEST_F(TillHolds, OpeningAHeldOrderReleasesItsHold)
{
    server.holds = json::asArray(json::parse(R"([{"id":"h-5","guests":2,"preorder":{"lines":[
        {"productId":"bread","quantity":2,"unitPrice":50000}]}}])"),
                                 "h");
    reloadHolds();
    ASSERT_EQ(state().parked().size(), 1);
    // Gives the active order a line, so that opening the held one has something to swap with.
    // After it the held list still has one order, now the tea.
    tap("tea"); // the active order goes back to the held list
    const QString held = state().parked()[0]->clientUuid;
    state().openParked(held);
    EXPECT_EQ(state().active().clientUuid, held);
    EXPECT_EQ(lineIds(), QStringList{QStringLiteral("breadx2")});
    ASSERT_EQ(state().parked().size(), 1);
    EXPECT_EQ(state().parked()[0]->lines[0].product.id, QStringLiteral("tea"));
    // Checked before waiting for the server: the hold leaves the cached list at once, so a load
    // from the cache can't bring the opened order back as a second copy.
    EXPECT_TRUE(store().cachedList(QStringLiteral("holds"))->empty());
    ASSERT_TRUE(test::waitUntil([&] { return !server.patched.isEmpty(); }));
    EXPECT_EQ(server.patched, QStringList{QStringLiteral("h-5=cancelled")});
    EXPECT_TRUE(toasts.isEmpty());
}

// The order opens before the server has answered, so a refused release can't stop the guest from
// being served. The order keeps its hold id and the cashier is warned, since the hold still stands
// on the server and another till may list it.
TEST_F(TillHolds, AReleaseThatFailsWarnsAndTheOrderStaysOpen)
{
    server.holds = json::asArray(json::parse(R"([{"id":"h-5","guests":2}])"), "h");
    reloadHolds();
    server.http.setFault(
        QStringLiteral("PATCH"), QStringLiteral("/api/reservations/:id"), Fault{.status = 503});
    state().openParked(state().parked()[0]->clientUuid);
    ASSERT_TRUE(test::waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toastTexts(),
              QStringList{QStringLiteral("error: Couldn’t release the parked order on the "
                                         "server. It may show up on another till, check "
                                         "the connection")});
    EXPECT_EQ(state().active().holdId, QStringLiteral("h-5"));
}

TEST_F(TillHolds, BanquetIsSavedWithItsPreorder)
{
    // With no lines in the check the form is not even shown: the toast comes first and no dialog
    // is asked.
    test::await(state().banquet());
    EXPECT_EQ(toastTexts(),
              QStringList{QStringLiteral("Build the banquet pre-order in the check first")});
    EXPECT_TRUE(dialogs->asked.isEmpty());

    tap("bread");
    BanquetForm form;
    form.guests = 12;
    form.name = QStringLiteral("Karimov");
    form.phone = QStringLiteral("+998 90 123 45 67");
    // Local time. The request carries it as UTC text, while the toast at the end shows 19:00 as
    // entered.
    form.startsAt = QDateTime(QDate(2025, 3, 8), QTime(19, 0));
    form.prepaid = 0;
    // Set although nothing is prepaid, to show that the method is then left out: the body has
    // prepaidMethod null.
    form.prepaidMethod = QStringLiteral("cash");
    dialogs->banquets.push_back(form);
    test::await(state().banquet());
    // The form is offered 10 guests although the order has 1. The 12 entered goes to the banquet,
    // and the preorder inside it keeps the order's 1.
    EXPECT_EQ(dialogs->asked.last(), QStringLiteral("banquet: 10 guests, 2 tables, 50000"));
    ASSERT_EQ(server.posted.size(), 1);
    const boost::json::object &body = server.posted[0];
    EXPECT_EQ(body.at("startsAt"), boost::json::value(json::jstr(utcIsoText(form.startsAt))));
    EXPECT_EQ(
        json::serialize(withoutStart(body)),
        R"({"guestName":"Karimov","guestPhone":"+998 90 123 45 67","guests":12,"tableId":null,)"
        R"("note":null,"preorder":{"lines":[{"productId":"bread","variantId":null,"quantity":1,)"
        R"("unitPrice":50000,"modifiers":[],"note":null,"course":null,"guest":1}],"guests":1,)"
        R"("discountPercent":0,"discountAmount":null,"discountName":null,"discountPresets":[],)"
        R"("total":50000},"prepaid":0,"prepaidMethod":null,"userId":"u-cashier","locationId":"loc-1",)"
        R"("kind":"banquet"})");
    // The lines now belong to the banquet, so the till starts with an empty check.
    EXPECT_TRUE(state().active().isEmpty());
    EXPECT_EQ(toastTexts().last(), QStringLiteral("Banquet saved for 08.03.2025 19:00"));
}

TEST_F(TillHolds, BanquetNeedsTheServer)
{
    tap("bread");
    BanquetForm form;
    form.name = QStringLiteral("K");
    form.startsAt = QDateTime::currentDateTime();
    // One form for each of the two attempts below.
    dialogs->banquets = {form, form};
    // Fails once, with a message of its own: when the server gives a reason, the toast shows that
    // text instead of a general one.
    server.http.setFault(QStringLiteral("POST"),
                         QStringLiteral("/api/reservations"),
                         Fault{.status = 409, .body = R"({"message":"Стол занят"})", .times = 1});
    test::await(state().banquet());
    // From here nothing answers, so the second attempt fails without any reply and gets the text
    // about the connection.
    setApiBase(closedLoopbackBase());
    test::await(state().banquet());
    EXPECT_EQ(toastTexts(),
              (QStringList{QStringLiteral("error: Стол занят"),
                           QStringLiteral("error: No connection to the server, a banquet "
                                          "can only be saved online")}));
    // Neither failure touched the check, so the cashier can try again without entering it anew.
    EXPECT_EQ(lineIds(), QStringList{QStringLiteral("breadx1")});
}

// The banquet comes as the row of a list and is opened without asking the server. The order
// already on the till is parked, not lost, and products missing from the menu are left out and
// counted in one toast.
TEST_F(TillHolds, OpeningABanquetForPaymentTakesItsDeposit)
{
    tap("tea");
    const boost::json::object row = json::asObject(json::parse(R"({"id":"b-1","guestName":"Karimov",
        "prepaid":500000.4,"guests":12,"tableId":"t-1","preorder":{"guests":10,"discountPercent":5,
        "lines":[{"productId":"bread","quantity":3,"unitPrice":50000,"guest":2},
                 {"productId":"gone","quantity":1,"unitPrice":1},
                 {"productId":"gone-too","quantity":1,"unitPrice":1}]}})"),
                                                   "row");
    state().openBanquet(row);
    EXPECT_EQ(state().parked().size(), 1); // the order that was on the till
    const TillOrder &o = state().active();
    EXPECT_EQ(o.banquetId, QStringLiteral("b-1"));
    EXPECT_EQ(o.guestName, QStringLiteral("Karimov"));
    // The deposit is rounded to a whole amount: 500000.4 becomes 500000.
    EXPECT_EQ(o.prepaid, 500000);
    // From the preorder, not the 12 of the banquet row, by the same rule as for holds.
    EXPECT_EQ(o.guests, 10);
    EXPECT_EQ(o.discountPercent, 5);
    EXPECT_EQ(o.table->id, QStringLiteral("t-1"));
    EXPECT_EQ(o.guestTabs, 2);
    EXPECT_EQ(lineIds(), QStringList{QStringLiteral("breadx3")});
    EXPECT_EQ(toastTexts(),
              QStringList{QStringLiteral("error: 2 pre-ordered item(s) are no longer in "
                                         "the menu. Check the order")});
    EXPECT_EQ(o.displayName(generalL(QStringLiteral("en"))), QStringLiteral("Banquet: Karimov"));
}

// Setting either one clears the other, in both directions, so an order never carries a channel and
// a delivery together in these steps.
TEST_F(TillHolds, DeliveryAndSalesChannelExcludeEachOther)
{
    tap("tea");
    state().setChannel(QStringLiteral("uzum"));
    DeliveryInfo d;
    d.address = QStringLiteral("Navoi 5");
    dialogs->deliveries.push_back(d);
    test::await(state().delivery());
    EXPECT_EQ(state().active().delivery, d);
    EXPECT_FALSE(state().active().channel.has_value());
    state().setChannel(QStringLiteral("uzum"));
    EXPECT_FALSE(state().active().delivery.has_value());

    state().setChannel(std::nullopt);
    dialogs->deliveries.push_back(d);
    test::await(state().delivery());
    // The order has a delivery by now, so the next call asks what to do with it before any form,
    // and "remove" clears it.
    dialogs->options.push_back(QStringLiteral("remove"));
    test::await(state().delivery());
    EXPECT_FALSE(state().active().delivery.has_value());
    EXPECT_EQ(dialogs->asked.last(), QStringLiteral("option: Delivery"));
}

TEST_F(TillHolds, LoyaltyCustomerAndTable)
{
    LoyaltyCustomer c;
    c.id = QStringLiteral("cus-1");
    c.phone = QStringLiteral("+998");
    dialogs->customers.push_back(c);
    test::await(state().loyalty());
    EXPECT_EQ(state().active().customer, c);
    EXPECT_EQ(dialogs->asked.last(), QStringLiteral("customer: org-1"));
    // As with the delivery, a second call on an order that has a customer offers options first.
    dialogs->options.push_back(QStringLiteral("remove"));
    test::await(state().loyalty());
    EXPECT_FALSE(state().active().customer.has_value());

    TablePick pick;
    pick.table = heldMenu()->tables[1];
    dialogs->tables.push_back(pick);
    test::await(state().pickTable());
    EXPECT_EQ(state().active().table->id, QStringLiteral("t-2"));
    // A pick without a table is an answer too: it takes the table off the order, where t-2 stood
    // before.
    dialogs->tables.push_back(TablePick{});
    test::await(state().pickTable());
    EXPECT_FALSE(state().active().table.has_value());
}

// What the table ordered before counts towards the new order: the total is rounded, 123456.6 to
// 123457, and the promotion ids of all earlier orders are gathered into one set, skipping items
// whose id is null or absent.
TEST_F(TillHolds, EarlierRoundsOfTheTable)
{
    server.tab = R"({"orders":[{"items":[{"promotionId":"promo-gift"},{"promotionId":null},{}]},
                               {"items":[{"promotionId":"promo-x"}]}],"total":123456.6})";
    TillScreenArgs args;
    args.table = heldMenu()->tables[0];
    // Replaces the state made in SetUp, because the table has to be known when the state is made.
    makeState(cashier(), args);
    state().start();
    ASSERT_TRUE(test::waitUntil([&] { return state().active().priorRoundsTotal != 0; }));
    EXPECT_EQ(state().active().priorRoundsTotal, 123457);
    EXPECT_EQ(state().active().priorPromotionIds,
              (QSet<QString>{QStringLiteral("promo-gift"), QStringLiteral("promo-x")}));

    // A tab without orders changes nothing.
    server.tab = R"({"orders":[],"total":99})";
    makeState(cashier(), args);
    state().start();
    // The server counts the requests of both states, so 2 means that the second one has asked for
    // its tab.
    ASSERT_TRUE(test::waitUntil([&] {
        return server.http.countRequests(QStringLiteral("GET"),
                                         QStringLiteral("/api/tables/:tableId/tab"))
               == 2;
    }));
    // This wait can only run out. Nothing is expected to change, so there is no event to wait for;
    // the 50 ms give the answer time to arrive and be handled before the total is checked.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(state().active().priorRoundsTotal, 0);
}
