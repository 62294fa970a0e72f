// One number per order: the till numbers its orders per cash shift across restarts, the server
// keeps that number, and where the server numbered an order otherwise, the till's receipt, the
// lists and the guest bill all show the server's number. Against the in-process stand-in server.

#include "till/cash_shift_fixture.h"

#include "floor_precheck.h"
#include "i18n/general_l10n.h"
#include "till_hooks.h"

using namespace tovu;
using namespace tovu::test;

namespace {

// The sample venue on the stand-in, its shift opened by the manager, the till of its cashier.
class TillNumbers : public ShiftFixture
{
protected:
    void SetUp() override
    {
        ShiftFixture::SetUp();
        receiptsHook = std::make_shared<PrinterTillReceipts>(); // the real receipt text
        test::await(store().openShiftOrQueue(staff("u-manager"), 0));
        ASSERT_TRUE(store().shiftId().has_value());
        openTill();
    }

    void openTill(TillScreenArgs args = {})
    {
        personalShift->since = QDateTime::currentDateTime();
        makeState(staff("u-cashier"), std::move(args));
    }
    // A new program on the same device: the store starts again from what the device kept.
    void restart()
    {
        endState();
        OfflineStore::resetInstanceForTests();
        store().setClock([this] { return clock; });
        store().setAutomaticSync(false);
        test::await(store().start(Loc));
        openTill();
    }

    // Rings up an espresso, pays it in cash and waits until the server holds the order; gives
    // its client id.
    QString sell()
    {
        tap("p-espresso");
        const QString uuid = state().active().clientUuid;
        PaymentResult cash;
        cash.payments.push_back(paymentEntry(QStringLiteral("cash"), state().active().total()));
        dialogs->payments.push_back(cash);
        test::await(state().pay());
        EXPECT_TRUE(test::waitUntil([&] { return store().outbox().empty(); }));
        return uuid;
    }
    // The number the server holds the order under.
    qint64 serverNumber(const QString &uuid)
    {
        const auto &orders = server.state().at("orders").as_object();
        return orders.at(uuid.toStdString()).as_object().at("number").as_int64();
    }
    // The numbers of the shift's orders as the order lists get them.
    QList<qint64> listedNumbers()
    {
        const boost::json::array rows = test::await(
            TovuApi(Loc).shiftOrders(*store().shiftId(), QStringLiteral("u-manager")));
        QList<qint64> out;
        for (const auto &row : rows)
            out.append(row.as_object().at("number").as_int64());
        std::sort(out.begin(), out.end());
        return out;
    }
    static QString receiptName(qint64 n) { return QStringLiteral("Заказ ") + QString::number(n); }
    // Whether a line of the receipt ends with the order's name.
    static bool names(const QStringList &receipt, qint64 n)
    {
        for (const QString &line : receipt)
            if (line.endsWith(QLatin1Char(' ') + receiptName(n)))
                return true;
        return false;
    }
};

} // namespace

TEST_F(TillNumbers, TwoSalesOfOneShiftAcrossARestartGetDifferentNumbers)
{
    const int first = state().active().number;
    const QString firstUuid = sell();
    ASSERT_TRUE(state().lastReceipt().has_value());
    const QStringList firstReceipt = *state().lastReceipt();

    restart();
    // The till's empty order gave its number back, so no number is skipped either.
    const int second = state().active().number;
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(state().active().displayName(generalL(QStringLiteral("en"))),
              QStringLiteral("Order ") + QString::number(second));
    const QString secondUuid = sell();

    // The till, its receipts, the server and the lists agree on each order's number.
    EXPECT_EQ(serverNumber(firstUuid), first);
    EXPECT_EQ(serverNumber(secondUuid), second);
    EXPECT_TRUE(names(firstReceipt, first)) << firstReceipt.join(u'\n').toStdString();
    EXPECT_TRUE(names(*state().lastReceipt(), second));
    EXPECT_EQ(listedNumbers(), (QList<qint64>{first, second}));
}

TEST_F(TillNumbers, AnOrderTheServerNumberedShowsTheServersNumber)
{
    // Another till of the shift has already sold under the number this till gives next.
    const int own = state().active().number;
    boost::json::object other{
        {"clientUuid", "other-till-1"},
        {"number", own},
        {"locationId", json::jstr(Loc)},
        {"shiftId", json::jstr(*store().shiftId())},
        {"lines", boost::json::array()},
        {"total", 1000},
        {"payments", boost::json::array{paymentEntry(QStringLiteral("cash"), 1000)}}};
    test::await(TovuApi::postOrder(other));

    const QString uuid = sell();
    const qint64 given = serverNumber(uuid);
    ASSERT_NE(given, own);
    EXPECT_EQ(store().serverOrderNumber(uuid), given);
    // The receipt printed at once carries the server's number, and so do the lists.
    EXPECT_TRUE(names(*state().lastReceipt(), given))
        << state().lastReceipt()->join(u'\n').toStdString();
    EXPECT_FALSE(names(*state().lastReceipt(), own));
    EXPECT_EQ(listedNumbers(), (QList<qint64>{own, given}));

    // The order's one accessor: the server's number once known, else the till's.
    TillOrder order(own);
    EXPECT_EQ(order.shownNumber(), own);
    order.serverNumber = given;
    EXPECT_EQ(order.shownNumber(), given);
    EXPECT_EQ(order.name(), receiptName(given));
    EXPECT_EQ(order.displayName(generalL(QStringLiteral("en"))),
              QStringLiteral("Order ") + QString::number(given));
}

TEST_F(TillNumbers, TheGuestBillOfATableShowsTheOrdersNumber)
{
    const MenuTable table = heldMenu()->tables.at(0);
    TillScreenArgs args;
    args.table = table;
    openTill(args);
    const int own = state().active().number;
    tap("p-plov");

    // The till's own guest bill, before the order is sent.
    test::await(state().preCheck());
    ASSERT_EQ(dialogs->previews.size(), 1);
    EXPECT_TRUE(names(dialogs->previews[0], own)) << dialogs->previews[0].join(u'\n').toStdString();

    test::await(state().sendToKitchen());
    ASSERT_TRUE(test::waitUntil([&] { return store().outbox().empty(); }));
    // The tables screen's bill of the table, from the server's tab.
    const boost::json::object tab = test::await(TovuApi(Loc).tableTab(table.id));
    const QStringList bill
        = tabBillLines(tab, table, ReceiptLayout{}, 42, QStringLiteral("ru"), false);
    bool shown = false;
    for (const QString &line : bill)
        shown |= line.endsWith(QStringLiteral("Счёт № ") + QString::number(own));
    EXPECT_TRUE(shown) << bill.join(u'\n').toStdString();
}
