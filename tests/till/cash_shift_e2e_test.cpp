// A cash shift from opening to its Z report against the in-process stand-in server: a manager
// opens the shift, a cashier sells through the till state and puts cash in, the manager takes an
// X report and closes the shift. Then the same day with the server stopped throughout: every
// step queues, and each reaches the server exactly once when it is back.

#include "till/cash_shift_fixture.h"

using namespace tovu;
using namespace tovu::test;

namespace {

// Fixture for one day on the till, run once against the server and once with it stopped. Each test
// opens the shift, calls sell(), puts cash in, tries an X report and closes. The steps share the
// store and its outbox, and the answers for the dialogs are queued before the action that asks for
// them. Amounts given to the dialogs are whole currency units, while the till and the server count
// minor units, so 500000 typed becomes 50000000 stored.
class CashShiftDay : public ShiftFixture
{
protected:
    // Espresso, plov and samsa paid in cash by the cashier: 69 000 in all.
    void sell()
    {
        receipts->printer.configured = false;
        personalShift->since = QDateTime::currentDateTime();
        makeState(staff("u-cashier"));
        state().start();
        // Taps wait for a known open personal shift, since a cashier who has not clocked in is
        // asked to do so instead of getting the product. A failed ASSERT in here only leaves
        // sell(); the calling test goes on.
        ASSERT_TRUE(test::waitUntil([&] { return state().personalShiftOpen() == true; }));
        tap("p-espresso");
        tap("p-plov");
        tap("p-samsa");
        ASSERT_EQ(state().active().total(), 6900000);
        // Read before pay(), while the order just rung up is still the active one. The offline
        // test looks for this id among the server's orders.
        saleUuid = state().active().clientUuid;
        PaymentResult paid;
        paid.payments.push_back(paymentEntry(QStringLiteral("cash"), 6900000));
        dialogs->payments.push_back(paid);
        test::await(state().pay());
    }
    boost::json::object serverCashOps() { return serverArea("cashOps"); }

    QString saleUuid;
};

} // namespace

TEST_F(CashShiftDay, OpenSellCashInXReportAndCloseOnline)
{
    openShift(500000);
    // Kept in a local because closing clears the id from the store, and the closed shift is looked
    // up by it afterwards.
    const QString shiftId = *store().shiftId();
    EXPECT_EQ(serverShift(shiftId).at("openingCash"), boost::json::value(50000000));
    EXPECT_TRUE(shownToasts.isEmpty()); // an online open shows no toast

    sell();
    // The first argument chooses cash in, which the server holds as a deposit. The blanks around
    // the note test that it arrives trimmed.
    cash(true, 1000, QStringLiteral("  Change float "));
    EXPECT_EQ(shownToasts.last(), QStringLiteral("Cash in: 1 000"));
    // The sale and the cash in travel through the outbox, so the server's figures, and the X
    // report built from them, are complete only once it is empty.
    ASSERT_TRUE(test::waitUntil([&] { return store().outbox().empty(); }));
    const boost::json::object ops = serverCashOps();
    ASSERT_EQ(ops.size(), 1u);
    const auto &op = ops.begin()->value().as_object();
    EXPECT_EQ(op.at("type"), boost::json::value("deposit"));
    EXPECT_EQ(op.at("amount"), boost::json::value(100000));
    EXPECT_EQ(op.at("note"), boost::json::value("Change float"));
    EXPECT_EQ(op.at("userId"), boost::json::value("u-cashier"));

    test::await(xReportAction(context(), TovuApi(Loc), staff("u-manager")));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].first, QStringLiteral("X report"));
    const QStringList x = reports[0].second;
    EXPECT_EQ(lineOf(x, QStringLiteral("Выручка:")), QStringLiteral("Выручка: 69 000"));
    EXPECT_EQ(lineOf(x, QStringLiteral("Чеков:")), QStringLiteral("Чеков: 1"));
    EXPECT_EQ(lineOf(x, QStringLiteral("Внесения:")), QStringLiteral("Внесения: 1 000"));
    // Opening cash, cash sales and cash in: 500 000 + 69 000 + 1 000 = 570 000.
    EXPECT_EQ(lineOf(x, QStringLiteral("Ожидается в кассе:")),
              QStringLiteral("Ожидается в кассе: 570 000"));
    EXPECT_EQ(lineOf(x, QStringLiteral("Кассир:")), QStringLiteral("Кассир: Aziz Rakhimov"));
    EXPECT_TRUE(lineOf(x, QStringLiteral("Пересчитано:")).isEmpty()); // Z only

    // The Z report prints on the configured printer as the question promised.
    usePrinter(printer.listen());
    // One thousand less than the 570 000 expected, so that the Z report has a shortage to show.
    dialogs->numbers.push_back(569000);
    answers.push_back(true);
    bool done = false;
    test::await(closeShiftAction(
        context(), TovuApi(Loc), [&] { done = true; }, staff("u-manager")));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0].title, QStringLiteral("Close the shift?"));
    EXPECT_EQ(questions[0].message,
              QStringLiteral("Cash in the till: 569 000 UZS. A Z report will be printed and new "
                             "sales go into the next shift."));
    EXPECT_EQ(questions[0].confirmLabel, QStringLiteral("Close shift"));
    EXPECT_EQ(questions[0].cancelLabel, QStringLiteral("Keep open"));
    EXPECT_TRUE(questions[0].danger);
    EXPECT_TRUE(done);
    EXPECT_FALSE(store().shiftId().has_value());
    const auto &closed = serverShift(shiftId);
    EXPECT_EQ(closed.at("status"), boost::json::value("closed"));
    EXPECT_EQ(closed.at("countedCash"), boost::json::value(56900000));

    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[1].first, QStringLiteral("Shift closed"));
    const QStringList z = reports[1].second;
    EXPECT_EQ(lineOf(z, QStringLiteral("Пересчитано:")), QStringLiteral("Пересчитано: 569 000"));
    EXPECT_EQ(lineOf(z, QStringLiteral("Недостача:")), QStringLiteral("Недостача: 1 000"));
    // The document may reach the printer after the close has finished, hence the wait. Its bytes
    // must then equal the encoded lines of the report on screen.
    ASSERT_TRUE(test::waitUntil([&] { return printer.documents().size() == 1; }));
    EXPECT_EQ(printer.documents().first(), ReceiptPrinter::encode(z));
}

TEST_F(CashShiftDay, TheWholeDayWithTheServerStoppedIsDeliveredOnceWhenItIsBack)
{
    setApiBase(closedLoopbackBase()); // the server is stopped

    dialogs->numbers.push_back(500000);
    test::await(openShiftAction(context(), {}, staff("u-manager")));
    ASSERT_TRUE(store().shiftId().has_value());
    EXPECT_EQ(shownToasts.last(),
              QStringLiteral("Offline: shift opened on this till. The server will get it once "
                             "the connection is back"));

    sell();
    // The till goes offline when a request fails, not when the address changes. The cash in below
    // needs that state for its "will sync" wording.
    ASSERT_TRUE(test::waitUntil([&] { return !store().online(); }));
    cash(true, 1000, QString());
    EXPECT_EQ(shownToasts.last(), QStringLiteral("Cash in: 1 000 (will sync when back online)"));

    test::await(xReportAction(context(), TovuApi(Loc), staff("u-manager")));
    EXPECT_EQ(shownToasts.last(),
              QStringLiteral("error: No connection to the server, reports are built online"));
    EXPECT_TRUE(reports.isEmpty());

    // Money still queued: the close goes to the outbox without trying the server, and no
    // printed Z report is promised.
    dialogs->numbers.push_back(570000);
    // The count equals what the till should hold, 500 000 + 69 000 + 1 000, so the server must
    // later arrive at the same expected cash from the replayed entries alone.
    answers.push_back(true);
    bool done = false;
    test::await(closeShiftAction(
        context(), TovuApi(Loc), [&] { done = true; }, staff("u-manager")));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0].message,
              QStringLiteral("Cash in the till: 570 000 UZS. New sales go into the next shift."));
    EXPECT_EQ(shownToasts.last(),
              QStringLiteral("Shift closed offline. The Z report will be in shift history once "
                             "this till has sent everything"));
    EXPECT_TRUE(done);
    EXPECT_FALSE(store().shiftId().has_value());
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(requests("PATCH", "/api/shifts"), 0);
    ASSERT_EQ(store().outbox().size(), 4u); // opening, sale, cash in, close

    // A replay begun against the stopped address has to end first, so that the flush below makes
    // its own attempt at the new one.
    ASSERT_TRUE(test::waitUntil([&] { return !store().replaying(); }));
    setApiBase(server.baseUrl()); // started again
    test::await(store().flush());
    ASSERT_TRUE(test::waitUntil([&] { return store().outbox().empty(); }));
    // An empty outbox alone does not tell delivered entries from refused ones.
    EXPECT_TRUE(store().rejected().empty());
    // A second flush with nothing queued must send nothing; a repeated opening or close would
    // raise the request counts checked at the end.
    test::await(store().flush());

    const boost::json::object shifts = serverArea("shifts");
    ASSERT_EQ(shifts.size(), 1u);
    const auto &shift = shifts.begin()->value().as_object();
    EXPECT_EQ(shift.at("status"), boost::json::value("closed"));
    EXPECT_EQ(shift.at("openingCash"), boost::json::value(50000000));
    EXPECT_EQ(shift.at("countedCash"), boost::json::value(57000000));
    EXPECT_EQ(shift.at("expectedCash"), boost::json::value(57000000));
    EXPECT_EQ(serverArea("orders").size(), 1u);
    EXPECT_TRUE(serverArea("orders").contains(saleUuid.toStdString()));
    const boost::json::object ops = serverCashOps();
    ASSERT_EQ(ops.size(), 1u);
    // The empty note typed offline is stored as null, not as an empty string.
    EXPECT_TRUE(ops.begin()->value().as_object().at("note").is_null());
    EXPECT_EQ(requests("PATCH", "/api/shifts"), 1);
    EXPECT_EQ(requests("POST", "/api/shifts"), 1);
}
