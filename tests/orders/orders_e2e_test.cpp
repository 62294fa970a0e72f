// The shift orders screen end to end: the real root view against the in-process stand-in with its
// sample orders. From the till's Orders button a ready paid order is handed out through the order
// dialog, online and again while the server is away; from the office home's Deliveries tile a
// delivery goes out without a courier and is paid in cash.

#include "startup/startup_fixture.h"

#include "chip.h"
#include "i18n/orders_l10n.h"
#include "i18n/till_money_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "loopback.h"
#include "office_routes.h"
#include "orders_screen.h"
#include "till_bottom_bar.h"
#include "till_dialogs.h"
#include "till_payment.h"
#include "till_product_board.h"
#include "till_screen.h"

#include <QApplication>

using namespace tovu;
using namespace tovu::test;

namespace {

const QString StatusRoute = QStringLiteral("/api/orders/:orderId/status");

// Adds to the startup flow what the order tests share: finding widgets in the open dialog,
// pressing them as a user would, and reading or changing the test server's orders directly. The
// tests drive the interface and then check the server's state and request log, not just what the
// screen shows.
class OrdersFlow : public StartupFlow
{
protected:
    QWidget *topModal() const { return root->navigator()->topModal(); }

    // Returns null while no dialog is open or the dialog has no such child, so it can be polled
    // inside waitUntil. With no name given, the first child of type W matches.
    template<typename W>
    W *inModal(const QString &name = {}) const
    {
        QWidget *modal = topModal();
        return modal ? modal->findChild<W *>(name) : nullptr;
    }

    // Fails on a null widget, so callers may pass a lookup's result directly. The assertions
    // return from this helper alone; the test itself goes on unless the call is wrapped in
    // ASSERT_NO_FATAL_FAILURE.
    void press(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(waitUntil([widget] { return widget->isVisible(); }, 20s));
        QTest::mouseClick(widget, Qt::LeftButton);
        QApplication::processEvents();
    }

    // Takes key names separated by single spaces: "5 0 0 0 0 0" presses six keys and enters
    // 500000.
    void pressKeys(Keypad *pad, const char *spaced)
    {
        ASSERT_NE(pad, nullptr);
        for (const QString &key : QString::fromUtf8(spaced).split(QLatin1Char(' ')))
            press(pad->keyButton(key));
    }

    // Returns a live reference into the server's state, keyed by client UUID, so writing through
    // it changes what the server answers next. An unknown UUID throws.
    boost::json::object &serverOrder(const char *clientUuid)
    {
        return server.state().at("orders").at(clientUuid).as_object();
    }
    // A missing value reads as empty text, which lets a wait on a status keep polling until the
    // value appears.
    QString serverText(const char *clientUuid, const char *key)
    {
        return json::optionalString(serverOrder(clientUuid), key).value_or(QString());
    }
    int statusPosts(const char *clientUuid)
    {
        // The path carries the server's own order id, not the client UUID by which the tests name
        // an order.
        const QString path = QStringLiteral("/api/orders/") + serverText(clientUuid, "id")
                             + QStringLiteral("/status");
        int n = 0;
        // Counts every recorded request, so a status change that was sent twice shows up as 2.
        for (const auto &r : server.http().requests())
            n += r.method == Post && r.path == path;
        return n;
    }

    // The cashier through the cash-shift and clock-in questions to the till.
    TillScreen *openTill()
    {
        // The steps depend on one another: sign in, press the orders button, enter 500000 on the
        // number pad, then confirm the question that follows before the till opens. EXPECT is used
        // throughout because ASSERT cannot return from a function with a result, so callers must
        // check for null.
        typePin(str("3333"));
        EXPECT_TRUE(waitUntil([this] { return landedAs(str("Madina")); }, 20s));
        auto *home = qobject_cast<CabinetScreen *>(top());
        if (!home)
            return nullptr;
        EXPECT_TRUE(waitUntil([&] { return home->ordersButton() != nullptr; }, 20s));
        press(home->ordersButton());
        EXPECT_TRUE(waitUntil([&] { return inModal<NumberPad>() != nullptr; }, 20s));
        if (auto *pad = inModal<NumberPad>()) {
            pressKeys(pad->keypad(), "5 0 0 0 0 0");
            press(pad->doneButton());
        }
        EXPECT_TRUE(
            waitUntil([&] { return inModal<QWidget>(str("tovuConfirmOk")) != nullptr; }, 20s));
        press(inModal<QWidget>(str("tovuConfirmOk")));
        EXPECT_TRUE(waitUntil([&] { return qobject_cast<TillScreen *>(top()) != nullptr; }, 20s));
        return qobject_cast<TillScreen *>(top());
    }

    // The row of the order in the screen's table now; -1 when it is not listed.
    static int listedAt(OrdersScreen *screen, const QString &orderId)
    {
        // The table is fetched again on each call, and a screen without one counts as not listing
        // the order.
        OrdersTableView *table = screen->ordersTable();
        if (!table)
            return -1;
        for (int i = 0; i < table->rows().size(); ++i)
            if (table->rows()[i].id == orderId)
                return i;
        return -1;
    }
    // The row of the order, once it is listed.
    int rowOf(OrdersScreen *screen, const QString &orderId)
    {
        // The wait's result is dropped on purpose: after a timeout the second lookup gives -1,
        // which callers test for.
        waitUntil([&] { return listedAt(screen, orderId) >= 0; }, 20s);
        return listedAt(screen, orderId);
    }

    // Follows the user's path: click the middle of the order's row, press the complete action in
    // the dialog that opens, then wait for the row to go. It asserts nothing about the server, so
    // the same steps serve both online and offline; callers check the requests themselves.
    void handOut(OrdersScreen *screen, const QString &orderId)
    {
        const int row = rowOf(screen, orderId);
        ASSERT_GE(row, 0);
        OrdersTableView *table = screen->ordersTable();
        QTest::mouseClick(table, Qt::LeftButton, {}, table->rowRect(row).center());
        ASSERT_TRUE(waitUntil(
            [&] { return inModal<QWidget>(str("orderAction_complete")) != nullptr; }, 20s));
        press(inModal<QWidget>(str("orderAction_complete")));
        // It leaves the list at once, whether the server is there or not.
        ASSERT_TRUE(waitUntil([&] { return listedAt(screen, orderId) < 0; }, 20s));
    }
};

TEST_F(OrdersFlow, TheTillHandsOutAReadyPaidOrderOnceOnlineAndOnceAfterTheServerCameBack)
{
    setLanHubSource({});
    server.seedSampleOrders();
    // The helpers assert internally and would return only from themselves, so this wrapper is what
    // stops the test when one of them fails.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    TillScreen *till = openTill();
    ASSERT_TRUE(till);
    auto *bar = till->findChild<TillBottomBarView *>();
    ASSERT_TRUE(bar);
    emit bar->ordersRequested();
    ASSERT_TRUE(waitUntil([this] { return topIs("OrdersScreen"); }, 20s));
    auto *screen = qobject_cast<OrdersScreen *>(top());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->currentTab(), 0);

    // sample-2: a counter order, paid and ready.
    const QString first = serverText("sample-2", "id");
    ASSERT_NO_FATAL_FAILURE(handOut(screen, first));
    // The row leaves the list before the server has necessarily heard of it, so the count of posts
    // is read only after the server's status has changed.
    ASSERT_TRUE(
        waitUntil([&] { return serverText("sample-2", "status") == str("completed"); }, 20s));
    EXPECT_EQ(statusPosts("sample-2"), 1);

    // The kitchen finishes sample-1 and the guest pays; then the server goes away.
    serverOrder("sample-1")["status"] = "ready";
    serverOrder("sample-1")["paidAt"] = "2025-01-01T00:00:00Z";
    const QString second = serverText("sample-1", "id");
    // A refresh started by the first hand-out may still answer with the order as it was: the
    // hand-out waits until the till's copy reads the order ready and paid.
    const auto readyAndPaid = [&] {
        // The first order with the matching id decides. If the till does not hold the order yet,
        // the result is false and the loop below loads again.
        for (const auto &o : OfflineStore::instance().activeOrders())
            if (json::optionalString(o, "id") == second)
                return json::optionalString(o, "status") == str("ready")
                       && json::optionalString(o, "paidAt").has_value();
        return false;
    };
    // Each load is awaited before the next check, and 20 tries bound the loop; the assertion after
    // it reports a copy that never caught up.
    for (int i = 0; i < 20 && !readyAndPaid(); ++i)
        test::await(screen->state().load());
    ASSERT_TRUE(readyAndPaid());
    // The order must already be listed before the address changes, since no reload could bring it
    // in afterwards.
    ASSERT_GE(rowOf(screen, second), 0);
    setApiBase(closedLoopbackBase());
    ASSERT_NO_FATAL_FAILURE(handOut(screen, second));
    // No status post reached the server, and the outbox holds the change instead; together they
    // show that the hand-out was queued and not lost.
    EXPECT_EQ(statusPosts("sample-1"), 0);
    EXPECT_FALSE(OfflineStore::instance().outbox().empty());

    setApiBase(server.baseUrl());
    // Flushes until the outbox is empty, with up to 100 ms between rounds. The limit of 100 rounds
    // keeps a change that is never delivered from hanging the test.
    for (int i = 0; i < 100 && !OfflineStore::instance().outbox().empty(); ++i) {
        test::await(OfflineStore::instance().flush());
        waitUntil([] { return OfflineStore::instance().outbox().empty(); }, 100ms);
    }
    ASSERT_TRUE(OfflineStore::instance().outbox().empty());
    EXPECT_EQ(serverText("sample-1", "status"), str("completed"));
    // Exactly one post for each order: the queued change was delivered once, and coming back
    // online did not send the first hand-out again.
    EXPECT_EQ(statusPosts("sample-1"), 1);
    EXPECT_EQ(statusPosts("sample-2"), 1);
    // The hand-outs' reloads end before the screen goes, so that no flow outlives the test.
    EXPECT_TRUE(waitUntil([&] { return !screen->state().loading(); }, 20s));

    // Back returns to the till.
    press(screen->findChild<OfficeFooterBar *>()->backButton());
    EXPECT_TRUE(waitUntil([&] { return qobject_cast<TillScreen *>(top()) != nullptr; }, 20s));
}

TEST_F(OrdersFlow, TheOfficeHomesDeliveriesSendADeliveryOutWithoutACourierAndTakeItsCash)
{
    setLanHubSource({});
    server.seedSampleOrders();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    typePin(str("2222")); // the manager: office and till
    ASSERT_TRUE(waitUntil([this] { return landedAs(str("Aziz Rakhimov")); }, 20s));
    auto *home = qobject_cast<CabinetScreen *>(top());
    ASSERT_TRUE(home);
    const OfficeRoute *route = officeRoute(OfficeTile::deliveries);
    ASSERT_TRUE(route && route->open);
    const OfficeTileRequest request{
        home, TovuApi(server.locationId()), home->user(), QString(), {}, {}};
    // Opens the route through its registered function with a hand-built request, so no tile has to
    // be found or clicked.
    route->open(request);
    ASSERT_TRUE(waitUntil([this] { return topIs("OrdersScreen"); }, 20s));
    auto *screen = qobject_cast<OrdersScreen *>(top());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->currentTab(), 1);

    // sample-4: a new delivery, unpaid.
    const QString id = serverText("sample-4", "id");
    // Searches by title, "№ " followed by the server's order number, so number 4 would be "№ 4".
    // The lookup runs afresh on each call, which avoids holding a card pointer while the screen
    // reloads.
    const auto card = [&]() -> OrdersCardView * {
        for (OrdersCardView *c : screen->cards(1))
            if (c->card().title
                == QStringLiteral("№ ")
                       + QString::number(serverOrder("sample-4").at("number").as_int64()))
                return c;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return card() != nullptr; }, 20s));
    // Gives null while the card or the label is absent, so it serves both for waiting and for
    // pressing. The cast requires every button on these cards to be a KitButton.
    const auto button = [&](const QString &label) -> QAbstractButton * {
        OrdersCardView *c = card();
        if (!c)
            return nullptr;
        for (QAbstractButton *b : c->buttons())
            if (static_cast<KitButton *>(b)->label() == label)
                return b;
        return nullptr;
    };
    // Labels come from the screen's own texts, so the test does not depend on the language in use.
    const OrdersL &t = screen->state().texts();
    press(button(t.handToCourier));
    ASSERT_TRUE(waitUntil([&] { return inModal<Chip>() != nullptr; }, 20s));
    Chip *none = nullptr;
    for (Chip *c : topModal()->findChildren<Chip *>())
        if (c->label() == t.noCourier)
            none = c;
    // If no chip carries the "no courier" label the pointer is still null, and press reports the
    // failure.
    press(none);
    // Returns a copy of the delivery as it is at the moment of the call, so each poll sees the
    // server's current state.
    const auto delivery = [&] {
        return serverOrder("sample-4").at("delivery").as_object();
    };
    ASSERT_TRUE(waitUntil(
        [&] { return json::optionalString(delivery(), "status") == str("on_the_way"); }, 20s));
    // Without a courier the key must be absent altogether; a null value would fail this check.
    EXPECT_FALSE(delivery().contains("courierId"));

    ASSERT_TRUE(waitUntil([&] { return button(t.pay) != nullptr; }, 20s));
    press(button(t.pay));
    ASSERT_TRUE(waitUntil([&] { return inModal<PaymentPanel>() != nullptr; }, 20s));
    PaymentPanel *panel = inModal<PaymentPanel>();
    // Enters 100000 on the payment panel's keypad; the panel's primary button then submits the
    // payment.
    pressKeys(panel->keypad(), "1 0 0 0 0 0");
    press(panel->primary());
    ASSERT_TRUE(waitUntil([&] { return serverOrder("sample-4").contains("paidAt"); }, 20s));
    // Paying must not move the delivery on: it stays on its way after the cash is taken.
    EXPECT_EQ(json::optionalString(delivery(), "status"), str("on_the_way"));
    int pays = 0;
    for (const auto &r : server.http().requests())
        pays += r.method == Post
                && r.path == QStringLiteral("/api/orders/") + id + QStringLiteral("/pay");
    EXPECT_EQ(pays, 1);
}

} // namespace

namespace {

TEST_F(OrdersFlow, ABanquetOpensOnTheTillAndTheOutboxShowsWhatWaitsAndWhatWasRefused)
{
    setLanHubSource({});
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    TillScreen *till = openTill();
    ASSERT_TRUE(till);
    auto *bar = till->findChild<TillBottomBarView *>();
    ASSERT_TRUE(bar);
    emit bar->ordersRequested();
    ASSERT_TRUE(waitUntil([this] { return topIs("OrdersScreen"); }, 20s));
    auto *screen = qobject_cast<OrdersScreen *>(top());
    ASSERT_TRUE(screen);
    const OrdersL &t = screen->state().texts();

    // Banquets → the sample banquet → Open on the till.
    screen->setCurrentTab(OrdersScreenState::banquetsTab);
    // Needs both the guest's name in the card's title and the "open on till" label on one of its
    // buttons, so another banquet's button is not pressed by mistake.
    const auto openButton = [&]() -> QAbstractButton * {
        for (OrdersCardView *c : screen->cards(2))
            if (c->card().title.contains(str("Азиза Каримова")))
                for (QAbstractButton *b : c->buttons())
                    if (static_cast<KitButton *>(b)->label() == t.openOnTill)
                        return b;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            // Rebuilding on each poll makes the cards show the latest loaded data before the
            // search looks at them.
            screen->rebuild();
            return openButton() != nullptr;
        },
        20s));
    press(openButton());
    // Compares with the pointer kept from the start: the banquet must open on the till already
    // running, not on a second one.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<TillScreen *>(top()) == till; }, 20s));
    // Reaching the till does not yet mean that the banquet is in its active order, so this is
    // waited for separately before the order is read.
    ASSERT_TRUE(
        waitUntil([&] { return till->state().active().banquetId == str("res-banquet-1"); }, 20s));
    const TillOrder &order = till->state().active();
    EXPECT_EQ(order.guestName, str("Азиза Каримова"));
    EXPECT_EQ(order.prepaid, 50000000);
    ASSERT_TRUE(order.table);
    EXPECT_EQ(order.table->id, str("t-terrace-1"));
    ASSERT_EQ(order.lines.size(), 2);

    // A sale made while the server is away waits in the outbox, and leaves once delivered.
    setApiBase(closedLoopbackBase());
    boost::json::object sale = json::asObject(json::parse(R"({"clientUuid":"e2e-sale-1",
        "lines":[{"productId":"p-tea","quantity":1,"unitPrice":1000000}],"total":1000000})"),
                                              "sale");
    // The sale must carry the server's location id, which is known only at run time and so cannot
    // stand in the literal above.
    sale["locationId"] = json::jstr(server.locationId());
    test::await(OfflineStore::instance().enqueueOrder(sale));
    emit bar->ordersRequested();
    ASSERT_TRUE(waitUntil([this] { return topIs("OrdersScreen"); }, 20s));
    // The screen has been opened anew, so the earlier pointer must be replaced before sectionShown
    // captures it.
    screen = qobject_cast<OrdersScreen *>(top());
    ASSERT_TRUE(screen);
    const QString waiting = fmt(t.waitingToUpload, {{str("n"), str("1")}});
    // Rebuilds the screen first and then looks for a label whose text equals the title exactly. It
    // therefore works both for a section appearing and for one that should be gone.
    const auto sectionShown = [&](const QString &title) {
        screen->rebuild();
        for (const QLabel *l : screen->tabContent(0)->findChildren<QLabel *>())
            if (l->text() == title)
                return true;
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return sectionShown(waiting); }, 20s));
    setApiBase(server.baseUrl());
    ASSERT_TRUE(waitUntil(
        [&] {
            test::await(OfflineStore::instance().flush());
            return OfflineStore::instance().pendingCount() == 0;
        },
        20s));
    EXPECT_FALSE(sectionShown(waiting));
    // One post in total: attempts made at the closed address never reached this server, and
    // delivery happened once.
    EXPECT_EQ(server.http().countRequests(Post, str("/api/orders")), 1);

    // A sale the server refuses shows among the rejected; Retry once the refusal is lifted
    // delivers it once.
    standin::Fault refusal;
    refusal.status = 422;
    refusal.body = QByteArrayLiteral(R"({"error":"Товар снят с продажи"})");
    // The fault is set before the sale is queued, so even its first delivery attempt is refused.
    // It stays in force until clearFaults.
    server.http().setFault(Post, str("/api/orders"), refusal);
    // A new client UUID makes this a separate sale; the server keys orders by it, as the final
    // check on the order shows.
    sale["clientUuid"] = "e2e-sale-2";
    test::await(OfflineStore::instance().enqueueOrder(sale));
    ASSERT_TRUE(waitUntil(
        [&] {
            test::await(OfflineStore::instance().flush());
            // A refused sale moves to the rejected list, which is what ends this wait.
            return OfflineStore::instance().rejected().size() == 1;
        },
        20s));
    ASSERT_TRUE(waitUntil([&] { return sectionShown(t.rejectedByServer); }, 20s));
    // The refusal has to be lifted before Retry is pressed, or the sale would be rejected again.
    server.http().clearFaults();
    QAbstractButton *retry = nullptr;
    for (OrdersCardView *c : screen->cards(0))
        for (QAbstractButton *b : c->buttons())
            if (static_cast<KitButton *>(b)->label() == tillMoneyL(screen).retry)
                retry = b;
    press(retry);
    ASSERT_TRUE(waitUntil(
        [&] {
            test::await(OfflineStore::instance().flush());
            // Both lists must be empty: a retried sale that merely moved from the rejected list
            // back to the outbox has not been delivered.
            return OfflineStore::instance().outbox().empty()
                   && OfflineStore::instance().rejected().empty();
        },
        20s));
    EXPECT_TRUE(server.state().at("orders").as_object().contains("e2e-sale-2"));
    EXPECT_FALSE(sectionShown(t.rejectedByServer));
    // The screen's reload ends before the test does, so that no flow of the screen outlives it.
    EXPECT_TRUE(waitUntil([&] { return !screen->state().loading(); }, 20s));
}

} // namespace
