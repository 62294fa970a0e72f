// The road of a till sale, state level, against the in-process stand-in server: a cashier of the
// sample venue rings up three products and pays cash with change; the server holds the order once.
// Then the same with the server out of reach until it comes back, and with the answer lost.

#include "till/till_state_fixture.h"

#include "escpos_text.h"
#include "fake_printer.h"
#include "standin_server.h"
#include "till_hooks.h"

using namespace tovu;
using namespace tovu::test;
using standin::Fault;

namespace {

class TillSale : public TillFixture
{
protected:
    void SetUp() override
    {
        TillFixture::SetUp();
        ASSERT_NE(server.listen(), 0);
        setApiBase(server.baseUrl());
        ASSERT_EQ(server.locationId(), Loc);
        // The menu as the device keeps it after a sync.
        adjustMenu(server.menu());
        holdMenu(json::serialize(server.menu()), false);
        // A manager has opened the cash shift.
        test::await(store().openShiftOrQueue(staff("u-manager"), 50000000));
        ASSERT_TRUE(store().shiftId().has_value());
        receipts->printer.configured = false;
        personalShift->since = QDateTime::currentDateTime(); // the cashier has clocked in
        makeState(staff("u-cashier"));
        state().start();
        ASSERT_TRUE(test::waitUntil([&] { return state().personalShiftOpen() == true; }));
    }

    virtual void adjustMenu(boost::json::object &) {}

    RosterUser staff(const char *id)
    {
        for (const auto &s : server.venue().at("staff").as_array()) {
            if (s.as_object().at("id") == id)
                return RosterUser::fromJson(s.as_object());
        }
        throw std::runtime_error("no such staff member");
    }
    // Espresso, plov and samsa: 15 000 + 45 000 + 9 000; the guest hands over 70 000.
    void ringUpAndPay()
    {
        tap("p-espresso");
        tap("p-plov");
        tap("p-samsa");
        ASSERT_EQ(state().active().total(), 6900000);
        clientUuid = state().active().clientUuid;
        PaymentResult cash;
        cash.payments.push_back(paymentEntry(QStringLiteral("cash"), 6900000));
        cash.change = 100000;
        dialogs->payments.push_back(cash);
        test::await(state().pay());
        ASSERT_EQ(toastTexts().last(), QStringLiteral("Paid. Change 1 000 UZS"));
    }
    int posts() const
    {
        return const_cast<standin::StandinServer &>(server).http().countRequests(
            QStringLiteral("POST"), QStringLiteral("/api/orders"));
    }
    // The orders the server holds, by client UUID.
    boost::json::object serverOrders()
    {
        const auto it = server.state().find("orders");
        return it == server.state().end() ? boost::json::object() : it->value().as_object();
    }
    void expectHeldOnceWithTheRightTotals()
    {
        const boost::json::object orders = serverOrders();
        ASSERT_EQ(orders.size(), 1);
        ASSERT_TRUE(orders.contains(clientUuid.toStdString()));
        const boost::json::object &o = orders.at(clientUuid.toStdString()).as_object();
        EXPECT_EQ(o.at("cashierId"), boost::json::value("u-cashier"));
        EXPECT_EQ(o.at("shiftId"), boost::json::value(json::jstr(*store().shiftId())));
        EXPECT_EQ(o.at("subtotal"), boost::json::value(6900000));
        EXPECT_EQ(o.at("discount"), boost::json::value(0));
        EXPECT_EQ(o.at("total"), boost::json::value(6900000));
        EXPECT_EQ(json::serialize(o.at("payments")), R"([{"method":"cash","amount":6900000}])");
        EXPECT_EQ(o.at("items").as_array().size(), 3);
        EXPECT_EQ(o.at("source"), boost::json::value("pos"));
        EXPECT_TRUE(store().outbox().empty());
        EXPECT_TRUE(store().delivered().contains(clientUuid));
    }

    standin::StandinServer server;
    QString clientUuid;
};

} // namespace

TEST_F(TillSale, ACashSaleReachesTheServerOnce)
{
    ringUpAndPay();
    ASSERT_TRUE(test::waitUntil([&] { return store().outbox().empty() && posts() >= 1; }));
    expectHeldOnceWithTheRightTotals();
    EXPECT_EQ(posts(), 1);
    EXPECT_EQ(display->thanks, QList<qint64>{100000});
    EXPECT_TRUE(state().active().isEmpty());
    EXPECT_EQ(state().active().number, 2);
    ASSERT_TRUE(test::waitUntil([&] { return kitchen->fired.size() == 1; }));
    EXPECT_EQ(kitchen->fired[0].stations, 3);
}

TEST_F(TillSale, ASaleWhileTheServerIsDownIsDeliveredOnceWhenItIsBack)
{
    setApiBase(closedLoopbackBase()); // the server is stopped
    ringUpAndPay();
    test::waitUntil([&] { return !store().online(); });
    ASSERT_EQ(store().outbox().size(), 1);
    EXPECT_TRUE(serverOrders().empty());
    EXPECT_TRUE(state().active().isEmpty()); // the sale stands on the till

    setApiBase(server.baseUrl()); // and started again
    // A replay still running against the stopped server would make this flush return at once
    // and leave the sale to the retry timer: let it end first.
    ASSERT_TRUE(test::waitUntil([&] { return !store().replaying(); }));
    test::await(store().flush());
    ASSERT_TRUE(test::waitUntil([&] { return store().outbox().empty(); }));
    test::await(store().flush());
    expectHeldOnceWithTheRightTotals();
    EXPECT_EQ(posts(), 1);
}

TEST_F(TillSale, ALostAnswerIsSentAgainAndStillHeldOnce)
{
    server.http().setFault(QStringLiteral("POST"),
                           QStringLiteral("/api/orders"),
                           Fault{.dropAfterHandling = true, .times = 1});
    ringUpAndPay();
    ASSERT_TRUE(test::waitUntil([&] { return posts() >= 1; }));
    test::waitUntil([&] { return store().outbox().empty(); }, std::chrono::milliseconds(500));
    test::await(store().flush());
    ASSERT_TRUE(test::waitUntil([&] { return store().outbox().empty(); }));
    EXPECT_GE(posts(), 2);
    expectHeldOnceWithTheRightTotals();
}

namespace {

// A Russian word as the receipt printers' code page writes it.
QByteArray cp866(const QString &text)
{
    QByteArray out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x410 && u <= 0x43F)
            out.append(char(0x80 + (u - 0x410)));
        else if (u >= 0x440 && u <= 0x44F)
            out.append(char(0xE0 + (u - 0x440)));
        else
            out.append(char(u));
    }
    return out;
}

} // namespace

// The real kitchen and receipt hooks: paying sends each station its own ticket and the receipt to
// the till's printer over the network.
class TillSaleKitchen : public TillSale
{
protected:
    void SetUp() override
    {
        hot.listen();
        cold.listen();
        bar.listen();
        till.listen();
        kitchenHook = std::make_shared<StationTillKitchen>();
        receiptsHook = std::make_shared<PrinterTillReceipts>();
        TillSale::SetUp();
        prefs().setString(QStringLiteral("tovu.printer.host"), QStringLiteral("127.0.0.1"));
        prefs().setInt(QStringLiteral("tovu.printer.port"), till.port());
    }
    // The sample stations on this test's printers, without backups.
    void adjustMenu(boost::json::object &menu) override
    {
        for (boost::json::value &v : menu.at("kitchenStations").as_array()) {
            boost::json::object &s = v.as_object();
            const std::string id(s.at("id").as_string());
            s["printerPort"] = id == "hot" ? hot.port() : id == "cold" ? cold.port() : bar.port();
            s.erase("backupPrinterIp");
            s.erase("backupPrinterPort");
        }
    }
    test::FakeTcpPrinter hot, cold, bar, till;
};

TEST_F(TillSaleKitchen, PayingPrintsEachStationItsTicket)
{
    ringUpAndPay();
    ASSERT_TRUE(test::waitUntil(
        [&] { return hot.documents().size() == 1 && bar.documents().size() == 1; }));
    // Plov and samsa go to the hot kitchen; the bar's combined ticket has the espresso and the
    // rest of the order; the cold kitchen has no line and gets nothing.
    const QByteArray hotTicket = hot.documents()[0];
    EXPECT_TRUE(hotTicket.contains(cp866(QStringLiteral("Плов"))));
    EXPECT_TRUE(hotTicket.contains(cp866(QStringLiteral("Самса"))));
    EXPECT_FALSE(hotTicket.contains(cp866(QStringLiteral("Эспрессо"))));
    const QByteArray barTicket = bar.documents()[0];
    EXPECT_TRUE(barTicket.contains(cp866(QStringLiteral("Эспрессо"))));
    EXPECT_TRUE(barTicket.contains(cp866(QStringLiteral("Плов"))));
    EXPECT_EQ(cold.connections(), 0);
    // The receipt, with its lines and the cash taken.
    ASSERT_TRUE(test::waitUntil([&] { return till.documents().size() == 1; }));
    const QByteArray receipt = till.documents()[0];
    EXPECT_TRUE(receipt.contains(cp866(QStringLiteral("Самса"))));
    EXPECT_TRUE(receipt.contains(cp866(QStringLiteral("Наличные"))));
    EXPECT_TRUE(receipt.contains("69 000"));
    EXPECT_TRUE(toastTexts().filter(QStringLiteral("not printed")).isEmpty());
    // Under the venue's name, double size, its legal name, tax id and address, as the sample
    // venue's receipt layout gives them; the layout's VAT rows follow the items.
    const QString printedText = standin::escposToText(receipt).join(u'\n');
    const std::string printed = printedText.toStdString();
    EXPECT_TRUE(printedText.contains(QStringLiteral("[BIG] Cafe Tovu, Chilanzar"))) << printed;
    EXPECT_TRUE(printedText.contains(QStringLiteral("OOO \"Tovu Food\""))) << printed;
    EXPECT_TRUE(printedText.contains(QStringLiteral("ИНН 305123456"))) << printed;
    EXPECT_TRUE(printedText.contains(QStringLiteral("ул. Бунёдкор, 12"))) << printed;
    EXPECT_TRUE(printedText.contains(QStringLiteral("в т.ч. НДС 12%"))) << printed;
}
