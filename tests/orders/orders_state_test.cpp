// The shift orders screen's state with scripted dialogs against a loopback server: loading with
// and without the server, the unpaid checks, running actions, the hand-out and its guards,
// paying a table's bill, firing a course online and offline, and the deliveries' actions.

#include "orders/orders_fixture.h"

#include "i18n/orders_l10n.h"

using namespace tovu;
using namespace tovu::test;
using boost::json::object;

namespace {

// Decodes as UTF-8, which the expected texts need because they hold Cyrillic and characters such
// as "·", "№" and curly quotes.
QString q(const char *s)
{
    return QString::fromUtf8(s);
}

// One order that meets both hand-out conditions, status "ready" and a set paidAt. Amounts are in
// hundredths: 100000 is 1 000 UZS, just as a change of 5000 is shown as "50 UZS" further down.
constexpr std::string_view ReadyPaid = R"([
    {"id":"o-1","number":12,"status":"ready","paidAt":"2025-03-05T08:00:00Z","total":100000}])";

// Falls back to an empty string when there is no value, so a missing field fails a comparison
// instead of throwing. It can't tell a missing field from an empty one, which is why the tests
// check absence with contains().
std::string str(const object &o, const char *key)
{
    return json::optionalString(o, key).value_or(QString()).toStdString();
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class OrdersState : public OrdersFixture
{
};

} // namespace

// Keeps "not known" apart from "known to be empty". With nothing but an empty held list and no
// server, orders() has no value and the tabs show their bare names, not "· 0".
TEST_F(OrdersState, FirstOpenWithoutCacheOrServerKnowsNoOrdersAndSaysSo)
{
    setApiBase(closedLoopbackBase());
    hold("[]");
    OrdersScreenState &s = orders();
    EXPECT_FALSE(s.orders());
    EXPECT_EQ(s.tabLabel(OrdersScreenState::ordersTab), q("Orders"));
    EXPECT_EQ(s.tabLabel(OrdersScreenState::deliveriesTab), q("Deliveries"));
    // A QCoro task starts running when it is called and goes on to its first suspension, so
    // loading() can be checked here before anything awaits the task.
    QCoro::Task<> load = s.load();
    EXPECT_TRUE(s.loading());
    // Tasks can be moved but not copied, hence the std::move.
    test::await(std::move(load));
    EXPECT_FALSE(s.loading());
    EXPECT_TRUE(s.lastLoadFailed());
    EXPECT_FALSE(s.orders());               // still not known: no "No active orders"
    EXPECT_TRUE(prompts->toasts.isEmpty()); // a failed refresh shows no toast
}

TEST_F(OrdersState, CachedOrdersStayListedOfflineAndCountsFollowTheLists)
{
    setApiBase(closedLoopbackBase());
    // Three deliveries give a count of two: "delivered" is left out, while d-3, which has no
    // status at all, still counts as open.
    hold(ReadyPaid, Feed, R"({"deliveries":[{"id":"d-1","deliveryStatus":"delivered"},
        {"id":"d-2","deliveryStatus":"new"},{"id":"d-3"}],"banquets":[{"id":"b-1"}]})");
    OrdersScreenState &s = orders();
    test::await(s.load());
    ASSERT_TRUE(s.orders());
    EXPECT_EQ(s.orders()->size(), 1u);
    // The flag reports the refresh, not the list: cached orders stay visible while it is true.
    EXPECT_TRUE(s.lastLoadFailed());
    EXPECT_EQ(s.tabLabel(OrdersScreenState::ordersTab), q("Orders · 1"));
    EXPECT_EQ(s.tabLabel(OrdersScreenState::deliveriesTab), q("Deliveries · 2"));
    EXPECT_EQ(s.tabLabel(OrdersScreenState::banquetsTab), q("Banquets · 1"));

    // Back online: all three refreshes succeed and the flag clears.
    setApiBase(http.baseUrl());
    activeAnswer = R"({"orders":[]})";
    test::await(s.load());
    EXPECT_FALSE(s.lastLoadFailed());
    // Once the server has answered with an empty list the count is shown as 0, unlike the bare
    // label of a list that was never known.
    EXPECT_EQ(s.tabLabel(OrdersScreenState::ordersTab), q("Orders · 0"));
    EXPECT_EQ(s.tabLabel(OrdersScreenState::deliveriesTab), q("Deliveries · 0"));
}

TEST_F(OrdersState, UnpaidChecksLeaveOutActiveOrdersAndSurviveAFailedFetch)
{
    activeAnswer = R"({"orders":[{"id":"o-1","number":1,"status":"new"}]})";
    // Check 1 is dropped because one of its orders, o-1, is active, even though o-9 is not. The
    // string "junk" is skipped as it is no object. Checks 3 and 4 stay: a missing orderIds, or one
    // that is a string and not an array, matches no active order, even when its text is "o-1".
    // That leaves 2, 3 and 4.
    unpaidAnswer = R"([{"orderIds":["o-1","o-9"],"number":1},{"orderIds":["o-2"],"number":2},
        "junk",{"number":3},{"orderIds":"o-1","number":4}])";
    hold("[]");
    OrdersScreenState &s = orders();
    test::await(s.load());
    QStringList numbers;
    for (const object &c : s.unpaidChecks())
        numbers.append(QString::number(c.at("number").as_int64()));
    EXPECT_EQ(numbers, QStringList({q("2"), q("3"), q("4")}));

    standin::Fault broken;
    broken.status = 500;
    http.setFault(q("GET"), q("/api/orders/unpaid"), broken);
    test::await(s.load());
    // The 500 hits only the unpaid route, and the three checks from the previous load are kept
    // rather than replaced by an empty list.
    EXPECT_EQ(s.unpaidChecks().size(), 3u);
}

TEST_F(OrdersState, AFailedActionReloadsNothingAndAGoodOneToastsBeforeItsReload)
{
    hold("[]");
    OrdersScreenState &s = orders();
    test::await(s.load());
    // Baseline taken after the first load; the later checks compare against it to see whether an
    // action caused another fetch.
    const int fetches = count("GET", "/api/orders");

    struct Case
    {
        const char *what;
        std::function<void(standin::HttpServer &)> fault;
        const char *toast;
    };
    const Case failures[] = {
        {"refused",
         [](standin::HttpServer &h) {
             standin::Fault f;
             f.status = 409;
             f.body = QByteArrayLiteral(R"({"message":"Заказ уже оплачен"})");
             f.times = 1;
             h.setFault(q("POST"), q("/api/orders/:orderId/prepay"), f);
         },
         "Заказ уже оплачен"},
        {"unreachable",
         [](standin::HttpServer &h) {
             standin::Fault f;
             f.drop = true; // every attempt: the client may try a dropped request again
             h.setFault(q("POST"), q("/api/orders/:orderId/prepay"), f);
         },
         "No connection to the server"},
    };
    for (const Case &c : failures) {
        SCOPED_TRACE(c.what);
        // Each case starts without the previous fault and with empty toast lists, because the
        // checks below compare the whole lists and not just the last entry.
        http.clearFaults();
        c.fault(http);
        prompts->toasts.clear();
        prompts->kinds.clear();
        const bool ok = test::await(s.run(
            [api = s.api()] {
                // The coroutine takes the api as a parameter and captures nothing. Parameters are
                // copied into the coroutine frame, while captures live in the closure object,
                // which may be gone by the time the coroutine resumes.
                return [](TovuApi a) -> QCoro::Task<> {
                    const boost::json::array none;
                    const QString id = q("o-1"), user = q("u-1");
                    co_await a.prepayOrder(id, none, user);
                }(api);
            },
            q("done")));
        EXPECT_FALSE(ok);
        EXPECT_EQ(prompts->toasts, QStringList({q(c.toast)}));
        EXPECT_EQ(prompts->kinds, QList<ToastKind>({ToastKind::error}));
        // A failed action leaves the order list alone: the number of fetches is still the
        // baseline.
        EXPECT_EQ(count("GET", "/api/orders"), fetches);
    }

    http.clearFaults();
    // Starts at -1, a value no count can have, so the comparison below fails if the toast never
    // comes.
    int fetchesAtToast = -1;
    prompts->toasts.clear();
    // Samples the fetch count at the moment of the toast. Seeing the baseline there and baseline +
    // 1 at the end proves the order: toast first, then exactly one reload.
    prompts->onToast = [&] {
        fetchesAtToast = count("GET", "/api/orders");
    };
    const bool ok = test::await(s.run(
        [api = s.api()] {
            return [](TovuApi a) -> QCoro::Task<> {
                const boost::json::array none;
                const QString id = q("o-1"), user = q("u-1");
                co_await a.prepayOrder(id, none, user);
            }(api);
        },
        q("done")));
    EXPECT_TRUE(ok);
    EXPECT_EQ(prompts->toasts, QStringList({q("done")}));
    EXPECT_EQ(fetchesAtToast, fetches);
    EXPECT_EQ(count("GET", "/api/orders"), fetches + 1);
}

TEST_F(OrdersState, HandOutQueuesOneStatusAndRemovesTheOrder)
{
    setApiBase(closedLoopbackBase()); // the outbox keeps it: hand-outs need no server
    hold(ReadyPaid);
    OrdersScreenState &s = orders();
    // Copied, because orders() returns its list by value and the order leaves the list once it is
    // handed out.
    const object order = s.orders()->front();
    // A second press while the first runs does nothing.
    QCoro::Task<> first = s.complete(order);
    // Both calls are made before either is awaited, so the second one meets the first still in
    // progress. If it were not turned away, the outbox would hold o-1:completed twice.
    QCoro::Task<> second = s.complete(order);
    test::await(std::move(second));
    test::await(std::move(first));
    EXPECT_EQ(queuedStatuses(), QStringList({q("o-1:completed")}));
    EXPECT_TRUE(store().activeOrders().empty());
    // The in-progress mark must be gone once the hand-out ends, or the order would look busy for
    // good.
    EXPECT_FALSE(s.handingOut(q("o-1")));
    EXPECT_EQ(prompts->toasts.first(), q("Order #12 handed out"));

    // The outbox carries the acting user.
    EXPECT_EQ(str(store().outbox().front(), "userId"), "u-cashier");
}

TEST_F(OrdersState, HandOutIsRefusedWhenTheStoreNowShowsItUnpaidOrNotReady)
{
    struct Case
    {
        const char *now;
        const char *toast;
    };
    // Each case breaks one condition only: the first order is ready but has no paidAt, the second
    // has paidAt but is still in progress. So each toast can be tied to its own check.
    const Case cases[] = {
        {R"([{"id":"o-1","number":12,"status":"ready","total":100000}])",
         "Order is not paid. Pay first."},
        {R"([{"id":"o-1","number":12,"status":"in_progress","paidAt":"x"}])",
         "Order is not ready yet. Hand out after the kitchen marks it."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.now);
        hold(c.now);
        prompts->toasts.clear();
        // The dialog was opened on the order when it looked paid and ready.
        test::await(
            orders().complete(obj(R"({"id":"o-1","number":12,"status":"ready","paidAt":"x"})")));
        EXPECT_EQ(prompts->toasts, QStringList({q(c.toast)}));
        EXPECT_TRUE(queuedStatuses().isEmpty());
        // Empties the store so that the next case's order is the only one known.
        test::await(store().clear());
    }
}

TEST_F(OrdersState, PayingATableOrderClosesTheBillOfEveryUnpaidOrderThere)
{
    // The bill for t-1 is 130000: o-1 owes 100000 - 20000 = 80000, o-2 owes 50000 and o-3 owes
    // 30000 - 30000 = 0. o-4 is already paid and o-5 sits at another table; their odd totals would
    // stand out in the sum if they slipped in.
    hold(R"([{"id":"o-1","tableId":"t-1","total":100000,"prepaid":20000},
             {"id":"o-2","tableId":"t-1","total":50000},
             {"id":"o-3","tableId":"t-1","total":30000,"prepaid":30000},
             {"id":"o-4","tableId":"t-1","total":999999,"paidAt":"x"},
             {"id":"o-5","tableId":"t-2","total":777777}])");
    OrdersScreenState &s = orders();
    activeAnswer = R"({"orders":[]})";
    // 130000 taken with 5000 of change, which the toast below shows as 50 UZS.
    dialogs->payments.push_back(cashPayment(130000, 5000));
    test::await(s.settle(s.orders()->front()));
    EXPECT_EQ(dialogs->paymentDues, QList<qint64>({130000}));
    ASSERT_EQ(count("POST", "/api/tables/:tableId/close-tab"), 1);
    // The whole table goes out as one close-tab request, with no separate payment per order.
    EXPECT_EQ(count("POST", "/api/orders/:orderId/pay"), 0);
    const object body = bodies("POST", "/api/tables/:tableId/close-tab").front();
    EXPECT_FALSE(body.contains("clientUuid"));
    EXPECT_FALSE(body.contains("expectOrderIds"));
    EXPECT_EQ(body.at("payments").as_array().front().at("amount").as_int64(), 130000);
    EXPECT_TRUE(prompts->toasts.contains(q("Paid. Change 50 UZS")));
}

TEST_F(OrdersState, WithoutThePayPermissionNoPanelOpens)
{
    hold(R"([{"id":"o-1","total":100000}])");
    // A cashier with an empty permission list. All three ways to take money must stop before a
    // dialog opens, each with its own toast, hence three equal entries below.
    OrdersScreenState &s = orders(cashier({}));
    const object order = s.orders()->front();
    test::await(s.settle(order));
    test::await(s.prepay(order));
    test::await(s.payDelivery(order));
    EXPECT_TRUE(dialogs->asked.isEmpty());
    EXPECT_EQ(prompts->toasts, QStringList(3, q("Your role can’t take payments")));
    EXPECT_EQ(count("POST", "/api/orders/:orderId/pay"), 0);
}

TEST_F(OrdersState, ACounterOrderPaysAloneAndAPrepaymentGoesToItsOrder)
{
    // There is no tableId, so the order is paid through its own route and not through a table's
    // bill. Due: 100000 - 40000 = 60000.
    hold(R"([{"id":"o-1","number":3,"total":100000,"prepaid":40000}])");
    OrdersScreenState &s = orders();
    const object order = s.orders()->front();
    dialogs->payments.push_back(cashPayment(60000));
    test::await(s.settle(order));
    EXPECT_EQ(dialogs->paymentDues, QList<qint64>({60000}));
    ASSERT_EQ(count("POST", "/api/orders/:orderId/pay"), 1);
    EXPECT_EQ(count("POST", "/api/tables/:tableId/close-tab"), 0);
    EXPECT_EQ(prompts->toasts.first(), q("Paid"));

    boost::json::array deposit;
    deposit.push_back(obj(R"({"method":"card_terminal","amount":10000})"));
    dialogs->prepayments.push_back(deposit);
    // Uses the same copy of the order as the payment above, so its prepaid is still 40000 and the
    // dialog is again asked about 60000. The 10000 that the dialog returns is what gets sent.
    test::await(s.prepay(order));
    EXPECT_TRUE(dialogs->asked.contains(q("prepayment: 60000")));
    const object body = bodies("POST", "/api/orders/:orderId/prepay").front();
    EXPECT_EQ(str(body, "userId"), "u-cashier");
    EXPECT_EQ(body.at("payments").as_array().front().at("amount").as_int64(), 10000);
    EXPECT_TRUE(prompts->toasts.contains(q("Prepayment taken")));
}

TEST_F(OrdersState, FiringACourseOfflineQueuesItOnlyWithOfflineOperations)
{
    struct Case
    {
        const char *feed;
        const char *orders;
        const char *toast;
        bool queued;
    };
    // The two cases differ in the offlineOps capability of the feed. With it the course is queued
    // and counts as fired at once; without it the cashier is told there is no connection and the
    // course stays held.
    const Case cases[] = {
        {R"({"currency":"UZS","categories":[],"products":[],"capabilities":{"offlineOps":true}})",
         R"([{"id":"o-1","tableId":"t-1","heldCourse":2,"items":[]}])",
         "Offline: course 2 fired. The server will get it once the connection is back",
         true},
        {R"({"currency":"UZS","categories":[],"products":[],"capabilities":{"offlineOps":false}})",
         R"([{"id":"o-2","tableId":"t-1","heldCourse":2,"items":[]}])",
         "No connection to the server",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.feed);
        setApiBase(closedLoopbackBase());
        hold(c.orders, c.feed);
        prompts->toasts.clear();
        // The scripted answer of the order dialog: "course" makes openOrder() go on to fire the
        // held course.
        prompts->words.push_back(q("course"));
        test::await(orders().openOrder(orders().orders()->front()));
        EXPECT_EQ(prompts->toasts, QStringList({q(c.toast)}));
        // orders() hands back a copy: keep it while a member of its front is read.
        const std::optional<JsonList> shown = orders().orders();
        const boost::json::value *course = shown->front().if_contains("heldCourse");
        const bool held = course && !course->is_null();
        EXPECT_EQ(held, !c.queued); // the queued course clears it in the store's view
        test::await(store().clear());
    }

    // Online: sent with a null course; a refusal is shown and never queued.
    setApiBase(http.baseUrl());
    hold(R"([{"id":"o-3","heldCourse":2,"items":[]}])");
    // A copy, so it still shows course 2 as held after the first call has sent it, and can be used
    // again for the refused one.
    const object held = orders().orders()->front();
    prompts->toasts.clear();
    test::await(orders().fireCourse(held, 2));
    EXPECT_EQ(prompts->toasts.first(), q("Course sent to the kitchen"));
    EXPECT_TRUE(bodies("POST", "/api/orders/:orderId/fire-course").front().at("course").is_null());
    standin::Fault refused;
    refused.status = 409;
    refused.body = QByteArrayLiteral(R"({"error":"Нечего отправлять"})");
    http.setFault(q("POST"), q("/api/orders/:orderId/fire-course"), refused);
    prompts->toasts.clear();
    test::await(orders().fireCourse(held, 2));
    EXPECT_EQ(prompts->toasts, QStringList({q("Нечего отправлять")}));
    // A 409 is an answer from the server, not a lost connection, so there is nothing to keep for
    // later.
    EXPECT_TRUE(store().outbox().empty());
}

TEST_F(OrdersState, OrderDialogWordsLeadToTheirActions)
{
    hold(
        R"([{"id":"o-1","tableId":"t-2","total":1000},{"id":"o-2","tableId":"t-9","total":1000}])");
    OrdersScreenState &s = orders();
    const JsonList list = *s.orders();
    // One answer for each of the four openOrder() calls below, used in order; nullopt stands for a
    // dismissed dialog.
    prompts->words = {q("add"), q("add"), q("close"), std::nullopt};
    test::await(s.openOrder(list.at(0)));
    test::await(s.openOrder(list.at(1)));
    ASSERT_EQ(prompts->tillTables.size(), 2);
    // The till is opened with the table found in the feed: t-2 is the one named "2". For t-9,
    // which the feed doesn't have, the till still opens but gets no table.
    ASSERT_TRUE(prompts->tillTables[0]);
    EXPECT_EQ(prompts->tillTables[0]->name, q("2"));
    EXPECT_FALSE(prompts->tillTables[1]); // not in the feed
    // "Close" and a dismissal send nothing.
    test::await(s.openOrder(list.at(0)));
    test::await(s.openOrder(list.at(0)));
    // Looks at every request and not at one route, so a POST to any path would fail here.
    for (const standin::HttpRequest &r : http.requests())
        EXPECT_NE(r.method, q("POST")) << r.path.toStdString();
    EXPECT_TRUE(dialogs->asked.isEmpty());
}

TEST_F(OrdersState, SendingOutWithoutACourierSendsNoCourierId)
{
    // Same roster as the held one, so the options are the same whichever of the two the picker
    // reads. One courier has the awkward id "__none__" on purpose.
    rosterAnswer = R"({"roster":[{"id":"u-7","name":"Bobur"},{"id":"__none__","name":"Odd"}]})";
    hold("[]", Feed, R"({"roster":[{"id":"u-7","name":"Bobur"},{"id":"__none__","name":"Odd"}]})");
    OrdersScreenState &s = orders();
    const object delivery = obj(R"({"id":"d-1","deliveryStatus":"new","total":100})");
    // Choices are keyed "none" or by position in the roster: "0" is Bobur (u-7), "1" is Odd.
    // Because ids are not used as keys, a courier whose id is "__none__" can't be mistaken for the
    // choice of no courier.
    dialogs->options = {q("none"), q("0"), q("1")};
    test::await(s.sendOut(delivery));
    test::await(s.sendOut(delivery));
    test::await(s.sendOut(delivery));
    ASSERT_EQ(dialogs->offered.size(), 3);
    QStringList labels;
    for (const TillOption &o : dialogs->offered.front())
        labels.append(o.label);
    EXPECT_EQ(labels, QStringList({q("No courier"), q("Bobur"), q("Odd")}));
    const QList<object> sent = bodies("PATCH", "/api/orders/:orderId/delivery");
    ASSERT_EQ(sent.size(), 3);
    // Without a courier the field is left out altogether, not sent as null or as an empty string.
    EXPECT_FALSE(sent[0].contains("courierId"));
    EXPECT_EQ(str(sent[0], "status"), "on_the_way");
    EXPECT_EQ(str(sent[1], "courierId"), "u-7");
    EXPECT_EQ(str(sent[2], "courierId"), "__none__"); // a real id, never taken for "none"
    EXPECT_EQ(prompts->toasts.first(), q("Delivery on the way"));

    // Marked delivered: no courier, no question.
    test::await(s.markDelivered(delivery));
    const object last = bodies("PATCH", "/api/orders/:orderId/delivery").last();
    EXPECT_EQ(str(last, "status"), "delivered");
    EXPECT_FALSE(last.contains("courierId"));
}

TEST_F(OrdersState, TheCourierPickerFetchesTheRosterWhenNoneIsCachedAndCopesWithoutIt)
{
    rosterAnswer = R"({"roster":[{"id":"u-7","name":"Bobur","role":"staff"}]})";
    // No roster is passed to hold() here, so the courier has to come from the server's answer: two
    // options, no courier and Bobur.
    hold("[]");
    OrdersScreenState &s = orders();
    // A dismissed picker is not the same as choosing "none": the first sends nothing, the second
    // sends the delivery out without a courier.
    dialogs->options = {std::nullopt};
    test::await(s.sendOut(obj(R"({"id":"d-1","deliveryStatus":"new"})")));
    ASSERT_EQ(dialogs->offered.size(), 1);
    EXPECT_EQ(dialogs->offered[0].size(), 2);
    EXPECT_EQ(count("PATCH", "/api/orders/:orderId/delivery"), 0); // dismissed: nothing sent

    // Drops the roster fetched above; otherwise the unreachable server would not matter and Bobur
    // would still be offered.
    test::await(store().clear());
    setApiBase(closedLoopbackBase());
    hold("[]");
    dialogs->options = {q("none")};
    test::await(orders().sendOut(obj(R"({"id":"d-1","deliveryStatus":"new"})")));
    ASSERT_EQ(dialogs->offered.size(), 2);
    EXPECT_EQ(dialogs->offered[1].size(), 1); // the no-courier choice alone
}

TEST_F(OrdersState, AFullyPrepaidDeliveryPaysNothingWithoutAPanel)
{
    hold("[]");
    OrdersScreenState &s = orders();
    // 50000 - 50000 leaves 0 due. There is nothing to ask the cashier, but the order must still be
    // marked as paid, so a single cash payment of 0 is sent.
    test::await(s.payDelivery(obj(R"({"id":"d-1","total":50000,"prepaid":50000})")));
    EXPECT_TRUE(dialogs->paymentDues.isEmpty());
    const QList<object> paid = bodies("POST", "/api/orders/:orderId/pay");
    ASSERT_EQ(paid.size(), 1);
    const auto &payments = paid[0].at("payments").as_array();
    ASSERT_EQ(payments.size(), 1u);
    EXPECT_EQ(payments[0].at("amount").as_int64(), 0);
    EXPECT_EQ(str(payments[0].as_object(), "method"), "cash");
    EXPECT_EQ(prompts->toasts.first(), q("Paid"));
}

TEST_F(OrdersState, DeliveryCardButtonsRunTheirActions)
{
    hold("[]");
    OrdersScreenState &s = orders();
    dialogs->options = {q("none")};
    const OrdersCard card = s.deliveryCardFor(obj(R"({"id":"d-1","deliveryStatus":"new"})"));
    ASSERT_EQ(card.actions.size(), 2);
    card.actions[0].onPressed();
    // Pressing a button gives the test no task to await, so it polls until the request shows up,
    // for at most five seconds.
    ASSERT_TRUE(
        test::waitUntil([&] { return count("PATCH", "/api/orders/:orderId/delivery") == 1; },
                        std::chrono::seconds(5)));
}

TEST_F(OrdersState, RetryAndHideActOnTheEntryTheirCardShowedAfterTheListChanged)
{
    // Three refused sales, as the store keeps them.
    prefs().setString(key(Loc, QStringLiteral("rejected")),
                      q(R"([{"clientUuid":"a","lines":[],"_error":"x","_rejectedAt":"t"},
                           {"clientUuid":"b","lines":[],"_error":"y","_rejectedAt":"t"},
                           {"clientUuid":"c","lines":[],"_error":"z","_rejectedAt":"t"}])"));
    setApiBase(closedLoopbackBase());
    hold("[]");
    OrdersScreenState &s = orders();
    ASSERT_EQ(store().rejected().size(), 3u);
    const auto uuids = [](const JsonList &list) {
        QStringList out;
        for (const object &e : list)
            out.append(json::optionalString(e, "clientUuid").value_or(QString()));
        return out;
    };
    // Cards built for b (index 1) and c (index 2); then "a" is hidden elsewhere and the screen
    // rebuilds, so the store's indexes move with it.
    const OrdersCard b = s.rejectedCardFor(1, store().rejected()[1]);
    // Removes "a", so b moves from index 1 to 0 and c from 2 to 1. The card built earlier for b
    // still carries index 1.
    store().dismissRejected(0);
    const JsonList now = store().rejected();
    const OrdersCard bAgain = s.rejectedCardFor(0, now[0]);
    // Retrying takes b out of the refused list and puts it in the outbox, which leaves c alone at
    // index 0; the next card is therefore built with 0 again.
    bAgain.actions[0].onPressed(); // Retry b
    EXPECT_EQ(uuids(store().rejected()), QStringList({q("c")}));
    EXPECT_TRUE(uuids(JsonList(store().outbox().begin(), store().outbox().end())).contains(q("b")));
    EXPECT_EQ(prompts->toasts.last(), q("The check is queued to send again"));
    EXPECT_EQ(prompts->kinds.last(), ToastKind::info);
    s.rejectedCardFor(0, store().rejected()[0]).actions[1].onPressed(); // Hide c
    EXPECT_TRUE(store().rejected().empty());
    // A stale card's index outside the list does nothing.
    b.actions[1].onPressed();
    EXPECT_TRUE(store().rejected().empty());
}

TEST_F(OrdersState, CancellingACheckSendsEveryOrderInTurnWithOneReason)
{
    hold("[]");
    OrdersScreenState &s = orders();
    const object check = obj(R"({"orderIds":["o-1","o-2","o-3"],"number":7,"total":900})");
    prompts->confirms = {true};
    // The language switches while the question is open: the reason stays in the first one.
    prompts->duringConfirm = [this] {
        language->set(q("ru"));
    };
    test::await(s.cancelUnpaidCheck(check));
    EXPECT_EQ(prompts->confirmTitles, QStringList({q("Cancel order № 7?")}));
    const QList<standin::HttpRequest> all = http.requests();
    QStringList paths;
    QList<object> sent;
    for (const standin::HttpRequest &r : all)
        if (r.route == q("/api/orders/:orderId/status")) {
            paths.append(r.path);
            sent.append(json::asObject(json::parse(r.body.toStdString()), "body"));
        }
    EXPECT_EQ(paths,
              QStringList({q("/api/orders/o-1/status"),
                           q("/api/orders/o-2/status"),
                           q("/api/orders/o-3/status")}));
    for (const object &body : sent) {
        EXPECT_EQ(str(body, "status"), "cancelled");
        EXPECT_EQ(str(body, "cancelReason"), "Unpaid, cancelled by the cashier");
        EXPECT_EQ(str(body, "userId"), "u-cashier");
    }
    EXPECT_EQ(prompts->toasts.last(), q("Order cancelled")); // in the same language
}

TEST_F(OrdersState, ACancellationFailingHalfWayStopsThereAndReloads)
{
    hold("[]");
    OrdersScreenState &s = orders();
    standin::Fault refused;
    refused.status = 409;
    refused.body = QByteArrayLiteral(R"({"message":"Заказ уже закрыт"})");
    // Set on the concrete path, so only o-2 is refused and o-1 goes through first.
    http.setFault(q("POST"), q("/api/orders/o-2/status"), refused);
    prompts->confirms = {true};
    const int fetches = count("GET", "/api/orders");
    test::await(s.cancelUnpaidCheck(obj(R"({"orderIds":["o-1","o-2","o-3"],"number":7})")));
    // The refused request counts too: o-1 and o-2 make two.
    EXPECT_EQ(count("POST", "/api/orders/:orderId/status"), 2); // o-3 never sent
    EXPECT_EQ(prompts->toasts, QStringList({q("Заказ уже закрыт")}));
    // Unlike a failed run() above, this failure does reload: o-1 is already cancelled by then, so
    // the list on the screen is out of date.
    EXPECT_EQ(count("GET", "/api/orders"), fetches + 1); // reloaded after the error

    // Dismissing the question sends nothing.
    prompts->confirms = {false};
    http.clearRequests();
    test::await(s.cancelUnpaidCheck(obj(R"({"orderIds":["o-1"],"number":8})")));
    EXPECT_TRUE(http.requests().isEmpty());
}

TEST_F(OrdersState, AnUnpaidCheckPaysItsTableBillOrItsFirstOrder)
{
    hold("[]");
    OrdersScreenState &s = orders();
    dialogs->payments = {cashPayment(900), cashPayment(1500)};
    // A check with a tableId closes that table's bill; the next one has none, so its full 1500 is
    // paid on o-5, the first of its two orders.
    test::await(s.payUnpaidCheck(obj(R"({"orderIds":["o-1"],"tableId":"t-1","total":900})")));
    EXPECT_EQ(count("POST", "/api/tables/:tableId/close-tab"), 1);
    EXPECT_EQ(count("POST", "/api/orders/:orderId/pay"), 0);
    test::await(s.payUnpaidCheck(obj(R"({"orderIds":["o-5","o-6"],"total":1500})")));
    QStringList paths;
    for (const standin::HttpRequest &r : http.requests())
        if (r.route == q("/api/orders/:orderId/pay"))
            paths.append(r.path);
    EXPECT_EQ(paths, QStringList({q("/api/orders/o-5/pay")}));
    EXPECT_EQ(dialogs->paymentDues, QList<qint64>({900, 1500}));
    EXPECT_EQ(bodies("POST", "/api/orders/:orderId/pay")
                  .front()
                  .at("payments")
                  .as_array()
                  .front()
                  .at("amount")
                  .as_int64(),
              1500);

    // The dialog's words: "close" and a dismissal send nothing.
    http.clearRequests();
    // One answer for each openUnpaidCheck() call below: the word "close", then a dismissal.
    prompts->checkWords = {q("close"), std::nullopt};
    test::await(s.openUnpaidCheck(obj(R"({"orderIds":["o-1"],"total":900})")));
    test::await(s.openUnpaidCheck(obj(R"({"orderIds":["o-1"],"total":900})")));
    EXPECT_TRUE(http.requests().isEmpty());
}

TEST_F(OrdersState, ATableBillClosedWithRoundedTotalsSendsWhatRoundingWroteOff)
{
    // 123456 due, 123400 taken: without the 56 the payments fall short of the bill.
    struct Case
    {
        const char *what;
        qint64 rounding;
        // The way into the payment under test. The order dialog and the unpaid check must send the
        // same close-tab body for the same amounts.
        std::function<QCoro::Task<>(OrdersScreenState &)> close;
    };
    const object tableOrder = obj(R"({"id":"o-1","tableId":"t-1","total":123456})");
    const object tableCheck = obj(R"({"orderIds":["o-1"],"tableId":"t-1","total":123456})");
    const Case cases[] = {
        {"the order dialog, rounded",
         56,
         [&](OrdersScreenState &s) {
             return s.settle(tableOrder);
         }},
        {"an unpaid check, rounded",
         56,
         [&](OrdersScreenState &s) {
             return s.payUnpaidCheck(tableCheck);
         }},
        {"the order dialog, not rounded",
         0,
         [&](OrdersScreenState &s) {
             return s.settle(tableOrder);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        hold(R"([{"id":"o-1","tableId":"t-1","total":123456}])");
        OrdersScreenState &s = orders();
        http.clearRequests();
        // Taken plus rounding always equals the bill: 123456 - 56 = 123400 in the rounded cases
        // and 123456 in the last one.
        PaymentResult paid = cashPayment(123456 - c.rounding);
        paid.rounding = c.rounding;
        dialogs->payments.push_back(paid);
        test::await(c.close(s));
        ASSERT_EQ(count("POST", "/api/tables/:tableId/close-tab"), 1);
        const object body = bodies("POST", "/api/tables/:tableId/close-tab").front();
        if (c.rounding > 0) {
            ASSERT_TRUE(body.contains("rounding"));
            EXPECT_EQ(body.at("rounding").as_int64(), c.rounding);
        } else {
            // With nothing written off the field is absent, not 0.
            EXPECT_FALSE(body.contains("rounding"));
        }
        EXPECT_EQ(body.at("payments").as_array().front().at("amount").as_int64(),
                  123456 - c.rounding);
        EXPECT_FALSE(body.contains("clientUuid")) << "this screen closes a bill only online";
        EXPECT_TRUE(OfflineStore::instance().outbox().empty());
        test::await(store().clear());
    }
}

TEST_F(OrdersState, BanquetsOpenOnTheTillOnlyFromTheTillAndCancelAfterAQuestion)
{
    hold("[]");
    OrdersScreenState &s = orders();
    const object banquet = obj(R"({"id":"b-1","startsAt":"2025-03-05T15:00:00Z",
        "guestName":"Aziza","prepaid":250000})");
    const auto keys = [](const OrdersCard &card) {
        QStringList out;
        for (const OrdersAction &a : card.actions)
            out.append(a.key);
        return out;
    };
    // Opened on its own, the screen has no till to hand the banquet to, so the card offers only
    // cancelling.
    EXPECT_EQ(keys(s.banquetCardFor(banquet)), QStringList({q("cancel")}));
    s.setOpenedFromTill(true);
    const OrdersCard card = s.banquetCardFor(banquet);
    ASSERT_EQ(keys(card), QStringList({q("open"), q("cancel")}));
    card.actions[0].onPressed();
    ASSERT_EQ(prompts->closedWith.size(), 1);
    // The screen closes with the whole banquet object as its result, which is how the till
    // receives it.
    EXPECT_EQ(prompts->closedWith[0], banquet);

    // The first cancelBanquet() call is answered with no and must send nothing; the second is
    // confirmed and sends the only PATCH.
    prompts->confirms = {false, true};
    test::await(s.cancelBanquet(banquet));
    EXPECT_EQ(count("PATCH", "/api/reservations/:id"), 0);
    test::await(s.cancelBanquet(banquet));
    EXPECT_EQ(prompts->confirmTitles.last(), q("Cancel the “Aziza” banquet?"));
    // The question names the prepayment at stake: 250000 in hundredths is 2 500 UZS.
    EXPECT_TRUE(prompts->confirmMessages.last().startsWith(q("A 2 500 UZS prepayment")));
    const QList<object> sent = bodies("PATCH", "/api/reservations/:id");
    ASSERT_EQ(sent.size(), 1);
    // Compares the whole body, so the status must be the only field sent.
    EXPECT_EQ(sent[0], obj(R"({"status":"cancelled"})"));
    EXPECT_EQ(prompts->toasts.last(), q("Banquet cancelled"));
}
