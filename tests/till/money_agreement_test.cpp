// One sale's money as every place shows it: the till's pay flow (bonus cap, amount due), the
// payment panel (service charge, tip, rounding, split tender, change), the guest bill, the sales
// receipt and the queued order, the customer display and a table's tab with its guest balances.
// Each row runs through all of them and they must agree to the minor unit.

#include "till/till_state_fixture.h"

#include "customer_display_model.h"
#include "offline_overlays.h"
#include "printer.h"
#include "printer_receipt.h"
#include "till_hooks.h"
#include "till_payment.h"

#include <limits>

using namespace tovu;
using namespace tovu::test;

namespace {

// One payment as the cashier takes it: a method and whole currency units typed (0: the entry
// left empty, which pays what remains).
struct Tender
{
    const char *method = "cash";
    qint64 units = 0;
};

struct Row
{
    const char *what;
    // The sale.
    qint64 total;
    qint64 deposit;
    double servicePercent;
    int tipPercent;
    bool roundTotals;
    std::optional<qint64> customerBalance; // none: no customer, so no bonus
    double bonusMaxPayment;
    QList<Tender> tenders;
    // What every place must show.
    qint64 bonus;
    qint64 serviceCharge;
    qint64 tip;
    qint64 rounding;
    qint64 toPay; // what the panel takes after deposit and bonus
    qint64 change;
    // The customer display's totals panel and the table's balance: the order after its deposit,
    // before bonus, service charge and tip, which neither of them shows.
    qint64 orderRounding;
    qint64 orderDue;
};

// The amount printed at the end of the first row that starts with `label` (markup and leading
// blanks aside); none when no row does. "1 071,43" reads as 107143, "-45" as −45.
std::optional<qint64> printedAmount(const QStringList &lines, const QString &label)
{
    for (QString line : lines) {
        if (line.startsWith(QChar(1)))
            line = line.mid(line.indexOf(QLatin1Char(':')) + 1);
        line = line.trimmed();
        if (!line.startsWith(label))
            continue;
        QString rest = line.mid(label.size());
        if (const qsizetype colon = rest.lastIndexOf(QLatin1Char(':')); colon >= 0)
            rest = rest.mid(colon + 1);
        rest = rest.trimmed();
        const bool negative = rest.startsWith(QLatin1Char('-'));
        rest.remove(QLatin1Char('-')).remove(QLatin1Char(' '));
        const QStringList parts = rest.split(QLatin1Char(','));
        qint64 amount = parts[0].toLongLong() * 100;
        if (parts.size() > 1)
            amount += parts[1].toLongLong();
        return negative ? -amount : amount;
    }
    return std::nullopt;
}

class MoneyAgreement : public TillFixture
{
protected:
    void holdRow(const Row &row)
    {
        test::await(store().clear());
        boost::json::object patch;
        patch["serviceChargePercent"] = row.servicePercent;
        patch["capabilities"] = {{"tableService", true},
                                 {"kdsEnabled", true},
                                 {"tipsEnabled", true},
                                 {"roundTotals", row.roundTotals}};
        patch["loyalty"] = {{"bonusPercent", 5}, {"bonusMaxPayment", row.bonusMaxPayment}};
        patch["receiptSettings"] = {{"language", "en"}};
        holdMenu(menuWith(json::serialize(patch)));
    }

    // The order on a fresh till: one line of the row's total, the deposit of a seated booking,
    // and the customer whose bonus is offered.
    void ringUp(const Row &row)
    {
        TillScreenArgs args;
        if (row.deposit > 0) {
            args.banquetId = QStringLiteral("b-1");
            args.guestName = QStringLiteral("Guest");
            args.prepaid = row.deposit;
        }
        receiptsHook = std::make_shared<PrinterTillReceipts>();
        makeState(cashier({QStringLiteral("order.pay")}), args);
        OrderLineOptions options;
        options.listPrice = row.total;
        state().add(OrderLine(product("bread"), options));
        if (row.customerBalance) {
            LoyaltyCustomer customer;
            customer.id = QStringLiteral("cus-1");
            customer.phone = QStringLiteral("+998");
            customer.bonusBalance = *row.customerBalance;
            dialogs->customers.push_back(customer);
            test::await(state().loyalty());
        }
    }

    // The till's pay flow up to the payment dialog, which is closed: the order stays on the
    // till. Gives the amount the flow hands to the dialog.
    qint64 dueOffered()
    {
        dialogs->bonuses.push_back(std::numeric_limits<qint64>::max()); // the whole cap
        test::await(state().pay());
        return dialogs->paymentDues.isEmpty() ? 0 : dialogs->paymentDues.last();
    }
};

TEST_F(MoneyAgreement, EveryPlaceShowsTheSameAmounts)
{
    // clang-format off
    const Row rows[] = {
        //  what                                            total  deposit service tip round balance  bonus%  tenders
        //    bonus  service  tip  rounding  toPay  change  order rounding, order due
        {"2.3 % on 500.00",                                 50000,       0,  2.3,  0, false, {},       0, {{}},
              0,    1200,     0,   0,     51200,       0,  0,     50000},
        {"0.7 % on 3 500.00, rounded totals",              350000,       0,  0.7,  0, true,  {},       0, {{"cash", 4000}},
              0,    2500,     0,   0,    352500,   47500,  0,    350000},
        {"12.5 % and a 5 % tip, rounded",                   12345,       0, 12.5,  5, true,  {},       0, {{"cash", 200}},
              0,    1500,   600,  45,     14400,    5600, 45,     12300},
        {"rounding alone, cash with change",              1234567,       0,    0,  0, true,  {},       0, {{"cash", 15000}},
              0,       0,     0,  67,   1234500,  265500, 67,   1234500},
        {"split tender: card, then cash with change",      100000,       0,    0,  0, false, {},       0, {{"card_terminal", 300}, {"cash", 1000}},
              0,       0,     0,   0,    100000,   30000,  0,    100000},
        {"0.7 % and a 10 % tip, not rounded",              350000,       0,  0.7, 10, false, {},       0, {{"card_terminal", 0}},
              0,    2500, 35000,   0,    387500,       0,  0,    350000},
        {"bonus cap of 0.7 % on 3 500.00, rounded",        350000,       0,    0,  0, true,  1000000, 0.7, {{}},
           2450,       0,     0,  50,    347500,       0,  0,    350000},
        {"a balance below the cap, a deposit and 2.3 %",   350000,   50000,  2.3,  0, true,  12345,   50, {{"cash", 3000}},
          12345,    6600,     0,  55,    294200,    5800,  0,    300000},
        {"a deposit and 10 %, rounded",                     12345,    5000,   10,  0, true,  {},       0, {{}},
              0,     700,     0,  45,      8000,       0, 45,      7300},
        {"rounding takes all of a due below one unit",         99,       0,    0,  0, true,  {},       0, {{}},
              0,       0,     0,  99,         0,       0, 99,         0},
    };
    // clang-format on
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        holdRow(row);
        ringUp(row);
        dialogs->bonusCaps.clear();

        // The till: the bonus it offers and what it leaves to the payment dialog.
        const qint64 due = dueOffered();
        EXPECT_EQ(dialogs->bonusCaps, row.bonus > 0 ? QList<qint64>{row.bonus} : QList<qint64>{});
        EXPECT_EQ(due, row.total - row.deposit - row.bonus);

        // The payment dialog's state, with the service charge and rounding of the held menu.
        PaymentPanelState panel(
            due, heldMenu()->serviceChargePercent, roundTotalsOn(), QStringLiteral("cash"));
        panel.setTipPercent(row.tipPercent);
        EXPECT_EQ(panel.serviceCharge(), row.serviceCharge);
        EXPECT_EQ(panel.tip(), row.tip);
        EXPECT_EQ(panel.rounding(), row.rounding);
        EXPECT_EQ(panel.charge(), row.toPay);
        PaymentProgress lastProgress = panel.progress();
        PaymentPanelState::Accepted accepted = PaymentPanelState::Accepted::Nothing;
        for (const Tender &t : row.tenders) {
            panel.chooseMethod(QString::fromUtf8(t.method));
            panel.setEntryUnits(t.units);
            lastProgress = panel.progress();
            accepted = panel.accept();
        }
        ASSERT_EQ(accepted, PaymentPanelState::Accepted::Closes);
        const PaymentResult result = panel.result();
        EXPECT_EQ(result.change, row.change);
        EXPECT_EQ(panel.paid(), row.toPay);

        // The customer display: its totals before the payment, its payment panel during it.
        const TillOrder &order = state().active();
        const DisplayOrder shown = displayOrderOf(order, QStringLiteral("en"));
        const CustomerDisplaySnapshot building = buildDisplaySnapshot(
            shown, QStringLiteral("UZS"), QStringLiteral("en"), {}, {}, row.roundTotals);
        EXPECT_EQ(building.prepaid, row.deposit);
        EXPECT_EQ(building.rounding, row.orderRounding);
        EXPECT_EQ(building.total, row.orderDue);
        const CustomerDisplaySnapshot paying
            = buildDisplaySnapshot(shown,
                                   QStringLiteral("UZS"),
                                   QStringLiteral("en"),
                                   displayProgressOf(lastProgress, QStringLiteral("en")),
                                   {},
                                   row.roundTotals);
        ASSERT_TRUE(paying.payment.has_value());
        EXPECT_EQ(paying.payment->toPay, row.toPay);
        EXPECT_EQ(paying.payment->change, row.change);

        // The guest bill of the same order and bonus: it never holds a tip.
        ReceiptPrinter::CheckExtras billExtras;
        billExtras.bonusUsed = row.bonus;
        const QStringList bill = ReceiptPrinter::buildCheck(
            QStringLiteral("Ann"), receiptOrderOf(order), true, 48, billExtras);
        EXPECT_EQ(printedAmount(bill, QStringLiteral("Service charge")),
                  row.serviceCharge > 0 ? std::optional<qint64>(row.serviceCharge) : std::nullopt);
        EXPECT_EQ(printedAmount(bill, QStringLiteral("Rounding")),
                  row.rounding > 0 ? std::optional<qint64>(-row.rounding) : std::nullopt);
        EXPECT_EQ(printedAmount(bill, QStringLiteral("TOTAL DUE")), row.toPay - row.tip);

        // The till takes the payment: the queued order, the thanks and the sales receipt.
        dialogs->payments.push_back(result);
        dueOffered();
        const boost::json::object sale = store().outbox().back();
        const auto number = [&sale](std::string_view key) {
            return sale.contains(key) ? sale.at(key).to_number<qint64>() : 0;
        };
        EXPECT_EQ(number("bonusUsed"), row.bonus);
        EXPECT_EQ(number("serviceCharge"), row.serviceCharge);
        EXPECT_EQ(number("tip"), row.tip);
        EXPECT_EQ(number("rounding"), row.rounding);
        EXPECT_EQ(number("total"), row.total - row.bonus - row.rounding);
        const boost::json::array &payments = sale.at("payments").as_array();
        qint64 paid = 0;
        for (const boost::json::value &p : payments)
            paid += p.at("amount").to_number<qint64>();
        EXPECT_EQ(paid, row.deposit + row.toPay);
        ASSERT_FALSE(display->thanks.isEmpty());
        EXPECT_EQ(display->thanks.last(), row.change);
        ASSERT_TRUE(state().lastReceipt().has_value());
        const QStringList receipt = *state().lastReceipt();
        EXPECT_EQ(printedAmount(receipt, QStringLiteral("Service charge")),
                  row.serviceCharge > 0 ? std::optional<qint64>(row.serviceCharge) : std::nullopt);
        EXPECT_EQ(printedAmount(receipt, QStringLiteral("Tip")),
                  row.tip > 0 ? std::optional<qint64>(row.tip) : std::nullopt);
        EXPECT_EQ(printedAmount(receipt, QStringLiteral("Rounding")),
                  row.rounding > 0 ? std::optional<qint64>(-row.rounding) : std::nullopt);
        // A deposit is not deducted above the total due: it is the first payment.
        EXPECT_EQ(printedAmount(receipt, QStringLiteral("TOTAL DUE")), row.deposit + row.toPay);
        EXPECT_EQ(printedAmount(receipt, QStringLiteral("Change")),
                  row.change > 0 ? std::optional<qint64>(row.change) : std::nullopt);

        // The same order as a table's tab: its guest owes what the display shows, and a queued
        // payment of that amount frees the table.
        const std::vector<GuestBalance> balances
            = guestBalances({BalanceLine{1, 1, row.total}}, {}, row.deposit, row.roundTotals);
        ASSERT_EQ(balances.size(), 1u);
        EXPECT_EQ(balances[0].remaining, row.orderDue);
        boost::json::object item{{"id", "i-1"}, {"quantity", 1}, {"unitPrice", row.total}};
        item["name"] = boost::json::object{{"en", "Bread"}};
        item["guest"] = 1;
        boost::json::object tabOrder{{"id", "o-1"}, {"total", row.total}};
        tabOrder["items"] = boost::json::array{item};
        boost::json::object tab;
        tab["orders"] = boost::json::array{tabOrder};
        tab["total"] = row.total;
        tab["discount"] = 0;
        tab["prepaid"] = row.deposit;
        tab["roundTotals"] = row.roundTotals;
        const boost::json::object pay{
            {"_kind", "pay_guest"}, {"tableId", "t-1"}, {"guest", 1}, {"amount", row.orderDue}};
        EXPECT_FALSE(overlayTab(QStringLiteral("t-1"), tab, {pay}, [](const QString &) {
                         return boost::json::object{};
                     }).has_value());
    }
}

} // namespace
