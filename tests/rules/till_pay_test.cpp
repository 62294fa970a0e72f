// Sending to the kitchen, prepayment and payment: the gates, the order record in the outbox, the
// kitchen tickets, the customer display, the receipt and the single-flight rule. The server is out
// of reach here, so every record stays in the outbox for the test to read.

#include "till/till_state_fixture.h"

using namespace tovu;
using namespace tovu::test;

namespace {

class TillPay : public TillFixture
{
protected:
    // The cashier may take payments and give discounts, so these two gates stay open by default. A
    // test about a closed gate builds the till again with other permissions.
    void SetUp() override
    {
        TillFixture::SetUp();
        holdMenu();
        makeState(cashier({QStringLiteral("order.pay"), QStringLiteral("order.discount")}));
    }
    // The order records queued so far.
    static QList<boost::json::object> queued()
    {
        // Gives copies in outbox order, so a list taken once does not change when a later call
        // queues more.
        QList<boost::json::object> out;
        for (const auto &e : store().outbox()) {
            // Entries with a "_kind" key are left out, so the size checks below count plain order
            // records and not other queued operations.
            if (!e.contains("_kind"))
                out.append(e);
        }
        return out;
    }
    // The change stays outside the payment entry. cash(250000, 50000) books 250000 against the
    // order and hands 50000 to the display and the receipt as change.
    static PaymentResult cash(qint64 amount, qint64 change = 0)
    {
        PaymentResult r;
        r.payments.push_back(paymentEntry(QStringLiteral("cash"), amount));
        r.change = change;
        return r;
    }
    // The balance is the one field the tests vary: it limits the bonus, and with 0 no bonus dialog
    // is shown.
    LoyaltyCustomer customer(qint64 balance)
    {
        LoyaltyCustomer c;
        c.id = QStringLiteral("cus-1");
        c.phone = QStringLiteral("+998");
        c.bonusBalance = balance;
        return c;
    }
};

} // namespace

TEST_F(TillPay, PayingQueuesTheOrderThanksPrintsAndStartsANewOrder)
{
    tap("tea");
    tap("juice");
    // Read before paying, because pay() puts a new order in place of this one.
    const QString uuid = state().active().clientUuid;
    dialogs->payments.push_back(cash(250000, 50000));
    test::await(state().pay());

    // Tea at 100000 and juice at 150000 make the 250000 the dialog is asked to collect.
    EXPECT_EQ(dialogs->paymentDues, QList<qint64>{250000});
    const QList<boost::json::object> records = queued();
    ASSERT_EQ(records.size(), 1);
    const boost::json::object &r = records[0];
    EXPECT_EQ(r.at("clientUuid"), boost::json::value(json::jstr(uuid)));
    EXPECT_EQ(r.at("shiftId"), boost::json::value("shift-1"));
    EXPECT_EQ(r.at("cashierId"), boost::json::value("u-cashier"));
    EXPECT_EQ(r.at("total"), boost::json::value(250000));
    EXPECT_EQ(json::serialize(r.at("payments")), R"([{"method":"cash","amount":250000}])");
    EXPECT_EQ(r.at("lines").as_array().size(), 2);

    EXPECT_EQ(display->thanks, QList<qint64>{50000});
    ASSERT_EQ(receipts->built.size(), 1);
    EXPECT_EQ(receipts->built[0].change, 50000);
    EXPECT_FALSE(receipts->preChecks[0]);
    ASSERT_EQ(receipts->printed.size(), 1);
    EXPECT_EQ(state().lastReceipt(), receipts->printed[0]);
    EXPECT_EQ(receipts->printed[0][3], QStringLiteral("42")); // the printer's width
    // The tickets may still be on their way when pay() returns, so the test polls for them instead
    // of checking at once.
    ASSERT_TRUE(test::waitUntil([&] { return kitchen->fired.size() == 1; }));
    EXPECT_EQ(kitchen->fired[0].products,
              (QStringList{QStringLiteral("tea"), QStringLiteral("juice")}));

    EXPECT_TRUE(state().active().isEmpty());
    EXPECT_EQ(state().active().number, 2);
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("Paid. Change 500 UZS")});
    EXPECT_TRUE(plugins.audio->played.contains(TapSound::successSource()));
}

// With nothing left to collect the dialog is skipped, but the record still gets a payment entry.
// The deposit counts for the first order alone: of the 900000, the tea's 100000 is booked as
// "prepayment", and the next order falls back to the default method.
TEST_F(TillPay, DepositAndZeroTotalsPayWithoutTheDialog)
{
    TillScreenArgs args;
    args.banquetId = QStringLiteral("b-1");
    args.guestName = QStringLiteral("Ali");
    args.prepaid = 900000; // more than the order: clamped to its total
    makeState(cashier(), args);
    tap("tea");
    test::await(state().pay());
    // A total of 0 without deposit: one empty entry of the default method.
    OrderLineOptions free;
    // A list price of 0 brings the order's total to 0 while it still has a line.
    free.listPrice = 0;
    state().add(OrderLine(product("bread"), free));
    test::await(state().pay());

    EXPECT_TRUE(dialogs->paymentDues.isEmpty());
    const QList<boost::json::object> records = queued();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(json::serialize(records[0].at("payments")),
              R"([{"method":"prepayment","amount":100000}])");
    EXPECT_EQ(records[0].at("banquetId"), boost::json::value("b-1"));
    EXPECT_EQ(json::serialize(records[1].at("payments")), R"([{"method":"cash","amount":0}])");
    EXPECT_EQ(toastTexts(), (QStringList{QStringLiteral("Paid"), QStringLiteral("Paid")}));
}

TEST_F(TillPay, DefaultMethodIsCashOrTheFirstActiveOne)
{
    // Clearing the store drops the menu held by SetUp, so the one held next applies. The till is
    // not built again; it picks up the new payment methods from the store.
    test::await(store().clear());
    holdMenu(menuWith(
        R"({"paymentMethods":[{"key":"card_terminal","label":"Card"},{"key":"payme","label":"Payme"}]})"));
    OrderLineOptions free;
    free.listPrice = 0;
    // This menu has no "cash" key, so the first method in its list, card_terminal, carries the
    // zero entry.
    state().add(OrderLine(product("bread"), free));
    test::await(state().pay());
    ASSERT_EQ(queued().size(), 1);
    EXPECT_EQ(json::serialize(queued()[0].at("payments")),
              R"([{"method":"card_terminal","amount":0}])");
}

// The cap is the smaller of the balance and half of what the deposit leaves. For 7000: balance
// 5000 gives 7000 / 2 = 3500, balance 2000 gives 2000, and a deposit of 1000 gives (7000 - 1000) /
// 2 = 3000.
TEST_F(TillPay, BonusCapFollowsBalanceShareAndDeposit)
{
    const struct
    {
        qint64 balance;
        qint64 deposit;
        qint64 cap;
    } cases[] = {{5000, 0, 3500}, {2000, 0, 2000}, {5000, 1000, 3000}, {0, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.balance);
        TillScreenArgs args;
        if (c.deposit) {
            args.banquetId = QStringLiteral("b");
            args.guestName = QStringLiteral("g");
            args.prepaid = c.deposit;
        }
        dialogs->bonusCaps.clear();
        makeState(cashier(), args);
        OrderLineOptions o;
        o.listPrice = 7000;
        state().add(OrderLine(product("bread"), o));
        dialogs->customers.push_back(customer(c.balance));
        test::await(state().loyalty());
        // With a balance of 0 nobody asks for a bonus and this answer is left over. That case
        // stands last in the table, so the leftover cannot reach another round.
        dialogs->bonuses.push_back(c.cap);
        dialogs->payments.push_back(cash(7000 - c.deposit - c.cap));
        test::await(state().pay());
        if (c.cap == 0) {
            EXPECT_TRUE(dialogs->bonusCaps.isEmpty());
        } else {
            EXPECT_EQ(dialogs->bonusCaps, QList<qint64>{c.cap});
        }
        EXPECT_EQ(dialogs->paymentDues.last(), 7000 - c.deposit - c.cap);
        const boost::json::object r = queued().last();
        // The bonus lowers the order's total, the deposit does not. With deposit 1000 and bonus
        // 3000 the record's total is 4000, while the dialog collects 3000.
        EXPECT_EQ(r.at("total"), boost::json::value(7000 - c.cap));
        EXPECT_EQ(r.contains("bonusUsed"), c.cap > 0);
        EXPECT_EQ(r.at("customerId"), boost::json::value("cus-1"));
    }
}

// No bonus answer is pushed, so that dialog closes empty. Payment goes on for the full 100000, and
// the record has no "bonusUsed" key at all, not a zero.
TEST_F(TillPay, ClosingTheBonusDialogPaysWithoutBonus)
{
    tap("tea");
    dialogs->customers.push_back(customer(100000));
    test::await(state().loyalty());
    dialogs->payments.push_back(cash(100000));
    test::await(state().pay());
    EXPECT_EQ(dialogs->paymentDues, QList<qint64>{100000});
    EXPECT_FALSE(queued()[0].contains("bonusUsed"));
}

TEST_F(TillPay, CancellingThePaymentLeavesTheOrderOnTheTill)
{
    tap("tea");
    dialogs->progressToReport = PaymentProgress{100000, 50000, QStringLiteral("cash"), 0, 100000};
    test::await(state().pay()); // the dialog is closed without a result
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_EQ(lineIds(), QStringList{QStringLiteral("teax1")});
    // The display followed the dialog and then went back to the plain order.
    const auto withProgress = std::find_if(display->orders.cbegin(),
                                           display->orders.cend(),
                                           [](const auto &s) { return s.progress.has_value(); });
    // Has to be an ASSERT: the next line dereferences the iterator, which must not be the end.
    ASSERT_NE(withProgress, display->orders.cend());
    EXPECT_EQ(withProgress->progress->entered, 50000);
    EXPECT_FALSE(display->orders.last().progress.has_value());
    EXPECT_FALSE(state().paymentProgress().has_value());
}

TEST_F(TillPay, GatesStopTheOrderWithTheirOwnToast)
{
    // No permission to take payments.
    makeState(cashier({}));
    tap("tea");
    test::await(state().pay());
    test::await(state().prepay());
    EXPECT_EQ(toastTexts(),
              (QStringList{QStringLiteral("error: Your role can’t take payments"),
                           QStringLiteral("error: Your role can’t take payments")}));

    // A discount the cashier may not give blocks every way out.
    toasts.clear();
    // The discounted line is added directly, past the line menu, so the check has to happen when
    // the order leaves the till. Sending to the kitchen is refused too, although it takes no
    // payment.
    OrderLineOptions o;
    o.discountPercent = 10;
    state().add(OrderLine(product("juice"), o));
    test::await(state().sendToKitchen());
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("error: Your role can’t apply a discount")});

    // A gift certificate needs a customer.
    makeState();
    toasts.clear();
    tap("cert");
    test::await(state().pay());
    EXPECT_EQ(toastTexts(),
              QStringList{QStringLiteral("error: Pick a customer to sell a gift certificate")});
    // Besides the toast, the till opens the customer picker by itself. It closes without a choice
    // here, so nothing is queued and the certificate stays on the order.
    EXPECT_EQ(dialogs->asked.last(), QStringLiteral("customer: org-1"));
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_EQ(lineIds(), QStringList{QStringLiteral("certx1")});
}

TEST_F(TillPay, TableRequiredUnlessASalesChannelIsSet)
{
    test::await(store().clear());
    holdMenu(menuWith(R"({"capabilities":{"tableService":true,"requireTable":true}})"));
    tap("tea");
    test::await(state().pay());
    EXPECT_EQ(toastTexts(),
              QStringList{QStringLiteral(
                  "error: This location only rings orders up to a table. Pick a table")});
    // The table picker may open only after pay() has returned, hence the wait.
    ASSERT_TRUE(test::waitUntil(
        [&] { return dialogs->asked.contains(QStringLiteral("table: u-cashier")); }));
    EXPECT_TRUE(queued().isEmpty());

    // The same order, still without a table, now goes through: the channel lifts the table rule
    // and ends up in the record's "source".
    state().setChannel(QStringLiteral("uzum"));
    dialogs->payments.push_back(cash(100000));
    test::await(state().pay());
    ASSERT_EQ(queued().size(), 1);
    EXPECT_EQ(queued()[0].at("source"), boost::json::value("uzum"));
    EXPECT_EQ(dialogs->asked.last(), QStringLiteral("payment via uzum")); // the aggregator's panel
}

TEST_F(TillPay, ClosedCashShift)
{
    test::await(store().clear());
    // The false holds the menu without an open cash shift.
    holdMenu(menuWith(R"({"capabilities":{"tableService":true,"offlineOps":true}})"), false);
    tap("tea");
    test::await(state().pay());
    EXPECT_EQ(toastTexts(),
              QStringList{QStringLiteral("error: Shift isn’t open. Ask a manager to open one")});

    // A manager opens it on the spot; the server is out of reach, so it opens on this till.
    makeState(cashier({QStringLiteral("order.pay"), QStringLiteral("shift.manage")}));
    toasts.clear();
    tap("tea");
    // Without an opening amount there is no shift, so pay() stops before the payment dialog and
    // queues no order.
    dialogs->numbers.push_back(std::nullopt); // the opening cash pad closed: nothing happens
    test::await(state().pay());
    EXPECT_TRUE(queued().isEmpty());
    dialogs->numbers.push_back(5000);
    dialogs->payments.push_back(cash(100000));
    test::await(state().pay());
    EXPECT_EQ(dialogs->numberRanges.last()[0], 0);
    // The shift opens before the payment is taken, so its toast comes first.
    EXPECT_EQ(toastTexts().first(),
              QStringLiteral("Offline: shift opened on this till. The server will get it once the "
                             "connection is back"));
    ASSERT_EQ(queued().size(), 1);
    // A shift opened on the till has a local id starting with "off_", and the order queued after
    // it refers to that id.
    EXPECT_TRUE(
        json::qstr(queued()[0].at("shiftId").as_string()).startsWith(QStringLiteral("off_")));
}

TEST_F(TillPay, ASecondTapWhilePayingIsIgnored)
{
    tap("tea");
    // Keeps the payment dialog open, so the first pay() stays suspended while the other calls are
    // tried.
    dialogs->holdPayment = true;
    dialogs->payments.push_back(cash(100000));
    bool done = false;
    // The till and the flag are passed as parameters, not captured: the lambda object is gone
    // after this statement, while the coroutine goes on and keeps its parameters in its own frame.
    auto first = [](TillScreenState &s, bool &flag) -> QCoro::Task<> {
        co_await s.pay();
        flag = true;
    }(state(), done);
    ASSERT_TRUE(test::waitUntil([&] { return dialogs->paymentDues.size() == 1; }));
    EXPECT_TRUE(state().busy());
    // These three calls return at once because the till is busy. If one waited for the first
    // payment instead, the test would hang here, since the dialog is released further down.
    test::await(state().pay());
    test::await(state().sendToKitchen());
    test::await(state().prepay());
    EXPECT_EQ(dialogs->paymentDues.size(), 1);
    dialogs->holdPayment = false;
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_FALSE(state().busy());
    EXPECT_EQ(queued().size(), 1);
}

// The tea is rung up before course 2 is picked, the juice after it. The record carries both lines,
// the ticket just the tea, whose course is due now. Sending also resets the picked course.
TEST_F(TillPay, SendingToTheKitchenQueuesEveryLineAndPrintsTheCurrentCourse)
{
    tap("tea");
    dialogs->options.push_back(QStringLiteral("2"));
    test::await(state().pickCourse());
    tap("juice");
    test::await(state().sendToKitchen());
    ASSERT_EQ(queued().size(), 1);
    EXPECT_EQ(queued()[0].at("lines").as_array().size(), 2);
    EXPECT_EQ(json::serialize(queued()[0].at("payments")), "[]");
    ASSERT_TRUE(test::waitUntil([&] { return kitchen->fired.size() == 1; }));
    EXPECT_EQ(kitchen->fired[0].products, QStringList{QStringLiteral("tea")});
    EXPECT_EQ(kitchen->fired[0].stations, 1);
    EXPECT_EQ(kitchen->fired[0].cashier, QStringLiteral("Madina"));
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("Sent to the kitchen")});
    EXPECT_TRUE(state().active().isEmpty());
    EXPECT_FALSE(state().course().has_value());
}

TEST_F(TillPay, KitchenFailuresShowAsOneToastAndNeverUndoTheSale)
{
    // The flag tells the original ticket (false) from its duplicate (true) and selects the wording
    // of the line in the toast.
    kitchen->failures = {{QStringLiteral("Hot"), false, QStringLiteral("printer off")},
                         {QStringLiteral("Hot"), true, QStringLiteral("no paper")}};
    tap("tea");
    test::await(state().sendToKitchen());
    // Kitchen errors arrive apart from the toast of the sale, so the test waits for two toasts and
    // checks them in no fixed order.
    ASSERT_TRUE(test::waitUntil([&] { return toasts.size() == 2; }));
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("Sent to the kitchen")));
    EXPECT_TRUE(toastTexts().contains(QStringLiteral(
        "error: Ticket not printed: Hot. printer off\nDuplicate not printed: Hot. no paper")));
    EXPECT_EQ(queued().size(), 1);
}

TEST_F(TillPay, NoKitchenStationsNoTickets)
{
    test::await(store().clear());
    holdMenu(menuWith(R"({"kitchenStations":[]})"));
    tap("tea");
    dialogs->payments.push_back(cash(100000));
    test::await(state().pay());
    // The condition is never true, so this simply lets events run for 20 ms. Tickets can come
    // after pay() returns, and an immediate check would pass even if one were about to be fired.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_TRUE(kitchen->fired.isEmpty());
    EXPECT_EQ(queued().size(), 1);
}

TEST_F(TillPay, PrepaymentSendsTheOrderWithItsDeposit)
{
    tap("tea");
    tap("juice");
    boost::json::array deposit{paymentEntry(QStringLiteral("card_terminal"), 100000)};
    dialogs->prepayments.push_back(deposit);
    test::await(state().prepay());
    EXPECT_EQ(dialogs->asked.last(), QStringLiteral("prepayment: 250000"));
    ASSERT_EQ(queued().size(), 1);
    // The deposit is kept under "prepayments" and "payments" stays empty, so the order is sent but
    // not settled. Remaining: 250000 - 100000 = 150000, shown as 1 500 UZS.
    EXPECT_EQ(json::serialize(queued()[0].at("prepayments")),
              R"([{"method":"card_terminal","amount":100000}])");
    EXPECT_EQ(json::serialize(queued()[0].at("payments")), "[]");
    EXPECT_EQ(toastTexts(),
              QStringList{QStringLiteral(
                  "Prepayment accepted, order sent. Remaining 1 500 UZS in \"Orders\"")});

    // An order that already carries a banquet deposit is paid with Pay.
    TillScreenArgs args;
    args.banquetId = QStringLiteral("b");
    args.guestName = QStringLiteral("g");
    // Far less than the tea's price: even a small deposit is enough to turn prepayment away.
    args.prepaid = 100;
    makeState(cashier(), args);
    toasts.clear();
    tap("tea");
    test::await(state().prepay());
    EXPECT_EQ(toastTexts(),
              QStringList{QStringLiteral(
                  "A deposit is already on this order. Take it at checkout with Pay")});
}

TEST_F(TillPay, AReceiptThatDoesNotPrintLeavesTheSaleStanding)
{
    // Stays in force for later prints until it is reset below.
    receipts->failure = QStringLiteral("Принтер 127.0.0.1:9100 не отвечает (refused)");
    tap("tea");
    dialogs->payments.push_back(cash(100000));
    test::await(state().pay());
    EXPECT_EQ(queued().size(), 1);
    EXPECT_EQ(
        toastTexts(),
        (QStringList{
            QStringLiteral("Paid"),
            QStringLiteral(
                "error: Receipt didn’t print: Принтер 127.0.0.1:9100 не отвечает (refused)")}));
    // The receipt is kept although printing failed; the reprint below depends on it.
    ASSERT_TRUE(state().lastReceipt().has_value());

    // The last receipt stays available; its preview prints it again.
    receipts->failure.reset();
    dialogs->pressPrintInPreview = true;
    test::await(state().reprint());
    EXPECT_EQ(dialogs->asked.last(), QStringLiteral("preview: Last receipt"));
    EXPECT_EQ(dialogs->previews.last(), *state().lastReceipt());
    // A print result without a value means the print from the preview succeeded.
    EXPECT_EQ(dialogs->previewPrintResults, (QList<std::optional<QString>>{std::nullopt}));
}

// Neither call has anything to show at first: a reprint without a paid receipt gives a toast, and
// a pre-check of an empty order does not even build a text.
TEST_F(TillPay, PreCheckAndReprintWithoutAReceipt)
{
    test::await(state().reprint());
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("No paid receipts on this shift yet")});
    test::await(state().preCheck()); // nothing on the order
    EXPECT_TRUE(receipts->built.isEmpty());
    tap("tea");
    // A missing printer does not block the pre-check. The preview still opens, and the error
    // appears as a toast once print is pressed there.
    receipts->printer.configured = false;
    receipts->failure = QStringLiteral("Принтер не настроен");
    dialogs->pressPrintInPreview = true;
    test::await(state().preCheck());
    EXPECT_EQ(receipts->preChecks, QList<bool>{true});
    EXPECT_EQ(dialogs->asked.last(), QStringLiteral("preview: Pre-check"));
    EXPECT_EQ(toastTexts().last(), QStringLiteral("error: Принтер не настроен"));
    EXPECT_TRUE(queued().isEmpty()); // a guest bill is not queued
}
