// Closing a table's whole bill from the tables screen: paid in the payment dialog, or taken in
// cash by the waiter; sent at once, or queued when the server is out of reach and the location
// closes bills offline, with one client id for both.

#include "floor/settle_fixture.h"

#include "format.h"
#include "i18n.h"

#include "i18n/floor_l10n.h"
#include "i18n/offline_ops_l10n.h"

using namespace tovu;
using namespace tovu::test;

namespace {

const QStringList Pay{QStringLiteral("order.pay")};

// Builds what the payment dialog would return for one cash payment. The amount is what was handed
// over, before change: paidWith(150000, 50000) settles a due of 100000. Tip and service charge
// keep their defaults unless a case sets them.
PaymentResult paidWith(qint64 amount, qint64 change = 0, qint64 rounding = 0)
{
    PaymentResult r;
    r.payments = boost::json::array{boost::json::object{{"method", "cash"}, {"amount", amount}}};
    r.change = change;
    r.rounding = rounding;
    return r;
}

// Fills in the table's name, not its id: m1 is shown to the waiter as 5.
QString said(const QString &pattern, const QString &table = QStringLiteral("5"))
{
    return fmt(pattern, {{QStringLiteral("table"), table}});
}

class CloseBill : public SettleFixture
{
};

} // namespace

TEST_F(CloseBill, WithoutTheRightToTakePaymentsNothingIsFetched)
{
    // Offline closing is allowed and a tab is ready, which leaves the missing right as the reason
    // for the flow to stop.
    holdVenue(R"("offlineCloseTab":true)");
    giveTab("m1", R"({"total":100,"orders":[{"id":"o1"}]})");
    // The right to take cash as a waiter does not open the payment dialog; that needs order.pay.
    TablesState &s = make({QStringLiteral("order.pay_to_waiter")});
    test::await(s.settle(table("m1")));
    // The right is checked before the tab is asked for, so a waiter without it costs no request.
    EXPECT_EQ(fetches, 0);
    EXPECT_TRUE(script->paymentAsks.isEmpty());
    ASSERT_EQ(script->toasts.size(), 1);
    // The second value marks the toast as an error.
    EXPECT_EQ(script->toasts[0], std::pair(floorL(&s).roleCannotTakePayments, true));
}

TEST_F(CloseBill, SentOrQueuedWithOneClientId)
{
    // One run of the whole settle flow: what the venue allows, what the dialog returns and how the
    // server answers, then what must have been sent, queued and said.
    struct Case
    {
        const char *name;
        const char *capabilities;
        bool offlineTab;
        PaymentResult paid;
        // Answers for the requests in order; an empty list means the request succeeds.
        std::vector<Answer> answers;
        int sent;        // close requests made
        bool queued;     // one close_tab in the outbox
        const char *say; // "paid", "change", "queued", "refused", "online only"
    };
    // The tip and service charge travel in fields of their own, so the amount asked for stays
    // 100000.
    PaymentResult extras = paidWith(100000, 0, 0);
    extras.tip = 5000;
    extras.serviceCharge = 10000;
    // Each case has the same due: a total of 150000 less 50000 prepaid. Timeouts, server errors
    // and malformed answers leave the outcome unknown and are queued where offline closing is
    // allowed; a plain refusal is an answer and is not queued.
    const QList<Case> cases{
        {"online", R"("offlineCloseTab":true)", false, paidWith(100000), {}, 1, false, "paid"},
        {"with change", "", false, paidWith(150000, 50000), {}, 1, false, "change"},
        {"a tip and a service charge", "", false, extras, {}, 1, false, "paid"},
        {"rounded", "", false, paidWith(99900, 0, 100), {}, 1, false, "paid"},
        {"timed out, queued",
         R"("offlineCloseTab":true)",
         false,
         paidWith(99900, 0, 100),
         {Answer::timedOut},
         1,
         true,
         "queued"},
        {"a server error, queued",
         R"("offlineCloseTab":true)",
         false,
         paidWith(100000),
         {Answer::serverError},
         1,
         true,
         "queued"},
        {"a malformed answer, queued",
         R"("offlineCloseTab":true)",
         false,
         paidWith(100000),
         {Answer::malformed},
         1,
         true,
         "queued"},
        {"refused",
         R"("offlineCloseTab":true)",
         false,
         paidWith(100000),
         {Answer::refused},
         1,
         false,
         "refused"},
        {"timed out where bills close online only",
         "",
         false,
         paidWith(100000),
         {Answer::timedOut},
         1,
         false,
         "online only"},
        {"an offline tab",
         R"("offlineCloseTab":true)",
         true,
         paidWith(100000),
         {},
         0,
         true,
         "queued"},
    };
    for (const Case &c : cases) {
        holdVenue(c.capabilities);
        // One fixture serves all the cases, so tabs and closes from the case before are dropped. A
        // leftover close would upset both the count and closes[0].
        tabs.clear();
        closes.clear();
        // One order is known by its server id and the other by its client id alone, so the queued
        // entry must sort them into separate lists.
        giveTab(
            "m1",
            c.offlineTab
                ? R"({"total":150000,"prepaid":50000,"offline":true,"orders":[{"id":"o1"},{"clientUuid":"c2"}]})"
                : R"({"total":150000,"prepaid":50000,"orders":[{"id":"o1"},{"clientUuid":"c2"}]})");
        // Replaces the whole queue, so an answer left unused by one case cannot reach the next.
        answers = std::deque<Answer>(c.answers.begin(), c.answers.end());
        TablesState &s = make(Pay);
        script->payments = {c.paid};
        test::await(s.settle(table("m1")));

        ASSERT_EQ(script->paymentAsks.size(), 1) << c.name;
        // The dialog is asked for the due, not the total: 150000 − 50000 = 100000. Rounding is not
        // taken off beforehand; it comes back in the dialog's result.
        EXPECT_EQ(script->paymentAsks[0], std::pair(QStringLiteral("UZS"), qint64(100000)))
            << c.name;
        EXPECT_EQ(script->paymentExtras, QList<bool>{true}) << c.name;
        ASSERT_EQ(closes.size(), c.sent) << c.name;
        // An offline tab is queued without a request, so the overlay does not run for it.
        EXPECT_EQ(script->busyRuns, c.sent) << c.name << ": the request runs under the overlay";
        const QList<boost::json::object> queuedCloses = queued("close_tab");
        ASSERT_EQ(queuedCloses.size(), c.queued ? 1 : 0) << c.name;
        // Both counts must agree, so nothing but the close may sit in the outbox.
        EXPECT_EQ(queuedCount(), size_t(queuedCloses.size())) << c.name;
        if (c.sent) {
            // What the dialog returned has to reach the request unchanged, with the rounding
            // beside the payments rather than added to them.
            const CloseTabCall &sent = closes[0];
            EXPECT_EQ(sent.tableId, QStringLiteral("m1")) << c.name;
            EXPECT_EQ(sent.userId, QStringLiteral("u-me")) << c.name;
            EXPECT_EQ(sent.payments, c.paid.payments) << c.name;
            EXPECT_EQ(sent.tip, c.paid.tip) << c.name;
            EXPECT_EQ(sent.serviceCharge, c.paid.serviceCharge) << c.name;
            EXPECT_EQ(sent.rounding, c.paid.rounding) << c.name;
            EXPECT_TRUE(isUuid(sent.clientUuid)) << c.name;
        }
        if (c.queued) {
            const boost::json::object &e = queuedCloses[0];
            // The queued total is the due, not the cash taken: in the rounded case 99900 is paid,
            // 100 is rounding and the total stays 100000.
            EXPECT_EQ(e.at("total"), 100000) << c.name;
            EXPECT_EQ(e.at("tip"), 0) << c.name;
            EXPECT_EQ(e.at("serviceCharge"), 0) << c.name;
            EXPECT_EQ(e.at("payments"), c.paid.payments) << c.name;
            EXPECT_EQ(e.at("expectOrderIds"), arr(R"(["o1"])")) << c.name;
            EXPECT_EQ(e.at("expectClientUuids"), arr(R"(["c2"])")) << c.name;
            // The key is left out when there is no rounding, instead of being written as 0.
            if (c.paid.rounding > 0) {
                EXPECT_EQ(e.at("rounding"), c.paid.rounding) << c.name;
            } else {
                EXPECT_FALSE(e.contains("rounding")) << c.name;
            }
            const QString uuid = json::qstr(e.at("clientUuid").as_string());
            // A request that timed out may still have closed the bill. Keeping its id in the
            // queued entry lets the two be recognised as one close.
            if (c.sent) {
                EXPECT_EQ(uuid, closes[0].clientUuid) << c.name << ": the online try's id";
            } else {
                // Nothing was sent for an offline tab, so there is no earlier id to match and just
                // its form is checked.
                EXPECT_TRUE(isUuid(uuid)) << c.name;
            }
        }
        const FloorL &t = floorL(&s);
        const QString say = QString::fromUtf8(c.say);
        // Picks the expected text and its error mark. Change of 50000 hundredths must read as 500.
        // Any word not matched above falls through to the online-only message, so a misspelt `say`
        // would end up there.
        const std::pair<QString, bool> toast
            = say == QLatin1String("paid") ? std::pair(said(t.tablePaid), false)
              : say == QLatin1String("change")
                  ? std::pair(fmt(t.tablePaidChange,
                                  {{QStringLiteral("table"), QStringLiteral("5")},
                                   {QStringLiteral("change"), QStringLiteral("500")},
                                   {QStringLiteral("currency"), QStringLiteral("UZS")}}),
                              false)
              : say == QLatin1String("queued")  ? std::pair(said(t.billClosedSendsLater), false)
              : say == QLatin1String("refused") ? std::pair(Refusal, true)
                                                : std::pair(t.billOnlyOnline, true);
        // The whole list is compared, so a second toast would fail the case as well.
        EXPECT_EQ(script->toastTexts(), QStringList{toast.first}) << c.name;
        if (!script->toasts.isEmpty()) {
            EXPECT_EQ(script->toasts[0].second, toast.second) << c.name;
        }
    }
}

TEST_F(CloseBill, NothingHappensWithoutATabOrAPayment)
{
    struct Case
    {
        const char *name;
        const char *capabilities;
        bool tab;
        bool paid;
        int paymentAsks;
        const char *toast; // nullptr: none
    };
    // In the second case a payment is scripted although the dialog must not open; a flow that
    // asked too early would therefore get a payment and go on to close the bill.
    const QList<Case> cases{
        {"the payment dismissed", R"("offlineCloseTab":true)", true, false, 1, nullptr},
        // Bills close online only: without the tab no payment is taken at all.
        {"the tab out of reach", "", false, true, 0, "no connection"},
    };
    for (const Case &c : cases) {
        holdVenue(c.capabilities);
        tabs.clear();
        closes.clear();
        // With no tab given, the fetch has nothing to return, which plays the part of a server out
        // of reach.
        if (c.tab)
            giveTab("m1", R"({"total":1000,"orders":[{"id":"o1"}]})");
        TablesState &s = make(Pay);
        // With no payment scripted, the dialog counts as dismissed.
        if (c.paid)
            script->payments = {paidWith(1000)};
        test::await(s.settle(table("m1")));
        EXPECT_EQ(script->paymentAsks.size(), c.paymentAsks) << c.name;
        EXPECT_TRUE(closes.isEmpty()) << c.name;
        EXPECT_EQ(queuedCount(), 0u) << c.name;
        // Dismissing the dialog is the waiter's own choice and is passed over in silence; a tab
        // that cannot be fetched is reported.
        EXPECT_EQ(script->toastTexts(),
                  c.toast ? QStringList{floorL(&s).noConnectionTryAgain} : QStringList())
            << c.name;
    }
}

TEST_F(CloseBill, AWaiterTakesTheDueInCash)
{
    struct Case
    {
        const char *name;
        const char *capabilities;
        const char *tab;
        bool confirmed;
        std::vector<Answer> answers;
        // The amount after prepayment and rounding. The question, the payment and the queued total
        // must all show it.
        qint64 amount;
        qint64 rounding;
        int sent;
        bool queued;
        const char *say; // "accepted", "queued", "refused", "online only", nullptr: none
    };
    // The due does not go below zero: 50000 less 80000 prepaid gives 0, and the bill is still
    // closed with a payment of 0. With roundTotals on, 123456 is cut down to 123400 and the 56
    // left over is sent as rounding.
    const QList<Case> cases{
        {"online",
         "",
         R"({"total":150000,"prepaid":50000,"orders":[{"id":"o1"}]})",
         true,
         {},
         100000,
         0,
         1,
         false,
         "accepted"},
        {"paid ahead beyond the total",
         "",
         R"({"total":50000,"prepaid":80000,"orders":[{"id":"o1"}]})",
         true,
         {},
         0,
         0,
         1,
         false,
         "accepted"},
        {"rounded totals",
         R"("roundTotals":true)",
         R"({"total":123456,"orders":[{"id":"o1"}]})",
         true,
         {},
         123400,
         56,
         1,
         false,
         "accepted"},
        {"declined",
         "",
         R"({"total":1000,"orders":[{"id":"o1"}]})",
         false,
         {},
         1000,
         0,
         0,
         false,
         nullptr},
        {"timed out, queued",
         R"("offlineCloseTab":true,"roundTotals":true)",
         R"({"total":123456,"orders":[{"id":"o1"}]})",
         true,
         {Answer::timedOut},
         123400,
         56,
         1,
         true,
         "queued"},
        {"refused",
         R"("offlineCloseTab":true)",
         R"({"total":1000,"orders":[{"id":"o1"}]})",
         true,
         {Answer::refused},
         1000,
         0,
         1,
         false,
         "refused"},
        {"timed out where bills close online only",
         "",
         R"({"total":1000,"orders":[{"id":"o1"}]})",
         true,
         {Answer::timedOut},
         1000,
         0,
         1,
         false,
         "online only"},
        {"an offline tab",
         R"("offlineCloseTab":true)",
         R"({"total":1000,"offline":true,"orders":[{"clientUuid":"c1"}]})",
         true,
         {},
         1000,
         0,
         0,
         true,
         "queued"},
    };
    for (const Case &c : cases) {
        holdVenue(c.capabilities);
        tabs.clear();
        closes.clear();
        giveTab("m1", c.tab);
        answers = std::deque<Answer>(c.answers.begin(), c.answers.end());
        // The waiter's cash right is enough here; order.pay is not needed.
        TablesState &s = make({QStringLiteral("order.pay_to_waiter")});
        script->confirms = {c.confirmed};
        test::await(s.settleWaiterCash(table("m1")));

        const FloorL &t = floorL(&s);
        // The question is asked in each case, the declined one included, and before anything is
        // sent.
        ASSERT_EQ(script->questions.size(), 1) << c.name;
        const TableQuestion &q = script->questions[0];
        EXPECT_EQ(q.title,
                  fmt(t.acceptCashQuestion,
                      {{QStringLiteral("amount"), formatMoney(c.amount) + QStringLiteral(" UZS")}}))
            << c.name;
        EXPECT_EQ(q.message, t.noReceiptPrintsNow) << c.name;
        EXPECT_EQ(q.confirmLabel, t.cashAccepted) << c.name;
        EXPECT_EQ(q.cancelLabel, t.cancel) << c.name;
        EXPECT_TRUE(script->paymentAsks.isEmpty()) << c.name;
        // Unlike the close through the payment dialog, this one runs without the overlay, even
        // when a request is made.
        EXPECT_EQ(script->busyRuns, 0) << c.name;

        // The method is waiter_cash, not cash, which keeps money held by a waiter apart from money
        // taken at the till.
        const boost::json::array payments{
            boost::json::object{{"method", "waiter_cash"}, {"amount", c.amount}}};
        ASSERT_EQ(closes.size(), c.sent) << c.name;
        if (c.sent) {
            EXPECT_EQ(closes[0].payments, payments) << c.name;
            EXPECT_EQ(closes[0].tip, 0) << c.name;
            EXPECT_EQ(closes[0].serviceCharge, 0) << c.name;
            EXPECT_EQ(closes[0].rounding, c.rounding) << c.name;
        }
        const QList<boost::json::object> queuedCloses = queued("close_tab");
        ASSERT_EQ(queuedCloses.size(), c.queued ? 1 : 0) << c.name;
        if (c.queued) {
            const boost::json::object &e = queuedCloses[0];
            EXPECT_EQ(e.at("payments"), payments) << c.name;
            // Here the queued total is the rounded amount, 123400 with 56 as rounding. A close
            // through the payment dialog queues the due before rounding instead, so the two
            // entries must not be read alike.
            EXPECT_EQ(e.at("total"), c.amount) << c.name;
            EXPECT_EQ(e.at("tip"), 0) << c.name;
            EXPECT_EQ(e.at("serviceCharge"), 0) << c.name;
            // A missing rounding key counts as 0.
            EXPECT_EQ(json::optionalInt(e, "rounding").value_or(0), c.rounding) << c.name;
            // The offline tab makes no request, so it has no online id to compare with.
            if (c.sent) {
                EXPECT_EQ(json::qstr(e.at("clientUuid").as_string()), closes[0].clientUuid)
                    << c.name;
            }
        }
        const QString say = c.say ? QString::fromUtf8(c.say) : QString();
        // Declining shows no toast. A queued close uses the offline texts' own wording for cash
        // paid to a waiter, not the one used after the payment dialog.
        const QStringList toasts
            = say.isEmpty()                      ? QStringList()
              : say == QLatin1String("accepted") ? QStringList{said(t.tableCashAccepted)}
              : say == QLatin1String("queued")
                  ? QStringList{said(offlineOpsL(&s).paidToWaiterOffline)}
              : say == QLatin1String("refused") ? QStringList{Refusal}
                                                : QStringList{t.billOnlyOnline};
        EXPECT_EQ(script->toastTexts(), toasts) << c.name;
    }
}
