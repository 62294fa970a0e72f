// A table's bill from the tables screen against the in-process stand-in and a loopback receipt
// printer: the pre-check and the guests' pay sheets ask what the till's payment of the bill takes
// (service charge included); every payment prints one sales receipt and reaches the server as a
// payment the receipt journal holds; a merge pulls the chosen table into this one with the guests
// of both; a moved line takes back the table's bill request.

#include "floor/floor_fixture.h"

#include "floor_precheck.h"
#include "floor_tables_screen.h"
#include "format.h"
#include "i18n.h"
#include "money_rules.h"
#include "order_model.h"
#include "printer.h"
#include "printer_words.h"
#include "till_payment.h"
#include "uuid.h"

#include "i18n/floor_l10n.h"

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

QString str(const char *s)
{
    return QString::fromUtf8(s);
}

class TableBillPaper : public FloorServerFixture
{
protected:
    void SetUp() override
    {
        FloorServerFixture::SetUp();
        startFloor({str("order.pay"), str("order.move_merge")});
    }

    // An order on the table from this till: one plov for each guest, delivered to the server.
    // `shiftId`: the cash shift the order is sold in, none when empty.
    QString order(const char *tableId, int guests, const QString &shiftId = {})
    {
        boost::json::array lines;
        for (int g = 1; g <= guests; ++g)
            lines.push_back(boost::json::object{
                {"productId", "p-plov"}, {"quantity", 1}, {"unitPrice", Plov}, {"guest", g}});
        const QString uuid = newUuid();
        boost::json::object body{{"clientUuid", json::jstr(uuid)},
                                 {"locationId", json::jstr(Loc)},
                                 {"tableId", tableId},
                                 {"waiterId", "u-waiter"},
                                 {"guestCount", guests},
                                 {"lines", std::move(lines)},
                                 {"total", Plov * guests},
                                 {"source", "pos"}};
        if (!shiftId.isEmpty())
            body["shiftId"] = json::jstr(shiftId);
        await(store().enqueueOrder(std::move(body)));
        await(store().flush());
        EXPECT_TRUE(waitUntil([&] { return store().outbox().empty(); }, 10s));
        await(store().refreshTables());
        return uuid;
    }
    MenuTable table(const char *id) const { return *state->tableById(QString::fromUtf8(id)); }
    const boost::json::object &stored(const QString &uuid)
    {
        return server.state().at("orders").at(uuid.toStdString()).as_object();
    }
    boost::json::object tab(const char *tableId)
    {
        return await(TovuApi(Loc).tableTab(QString::fromUtf8(tableId)));
    }
    // What the till's payment dialog takes for `due` with the service charge on, as it opens.
    qint64 tillCharge(qint64 due) const
    {
        return PaymentPanelState(due, state->servicePercent(), roundTotalsOn(), str("cash"))
            .amounts()
            .charge;
    }
    // A cash payment of exactly `amount`.
    static PaymentResult cash(qint64 amount, qint64 serviceCharge = 0)
    {
        PaymentResult paid;
        paid.payments
            = boost::json::array{boost::json::object{{"method", "cash"}, {"amount", amount}}};
        paid.serviceCharge = serviceCharge;
        return paid;
    }
    // The index key of the table among the options the merge offers: the other busy tables.
    QString mergeKey(const char *here, const char *other) const
    {
        qsizetype k = 0;
        for (const MenuTable &m : state->menuTables()) {
            if (m.id == str(here) || !state->rows().contains(m.id))
                continue;
            if (m.id == str(other))
                return QString::number(k);
            ++k;
        }
        return {};
    }
    static constexpr qint64 Plov = 4500000;
};

} // namespace

// The bill's total on paper and on the pay sheets is the till's: with and without rounding, with
// a prepayment, and without a service charge.
TEST(TableBillTotal, ThePreCheckAsksWhatTheTillsPaymentTakes)
{
    struct Case
    {
        const char *name;
        qint64 total, prepaid;
        double percent;
        bool round;
    };
    const Case cases[] = {
        {"service", 6300000, 0, 10, false},
        {"service rounded", 6300050, 0, 10, true},
        {"prepaid", 6300000, 1000000, 10, false},
        {"odd percent", 4500033, 0, 12.5, false},
        {"no service", 6300000, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boost::json::object tab{{"total", c.total}, {"prepaid", c.prepaid}};
        tab["orders"] = boost::json::array{
            boost::json::object{{"items",
                                 boost::json::array{boost::json::object{
                                     {"name", "Плов"}, {"quantity", 1}, {"unitPrice", c.total}}}}}};
        const QStringList lines = tabBillLines(
            tab, MenuTable{}, ReceiptLayout::defaultLayout(), 48, str("en"), c.round, c.percent);
        const QString all = lines.join(u'\n');
        const qint64 due = c.total - c.prepaid;
        const qint64 charge
            = PaymentPanelState(due, c.percent, c.round, str("cash")).amounts().charge;
        EXPECT_TRUE(all.contains(ReceiptPrinter::receiptMoney(charge))) << all.toStdString();
        const qint64 sc = serviceCharge(due, c.percent);
        if (sc > 0)
            EXPECT_TRUE(all.contains(ReceiptPrinter::receiptMoney(sc))) << all.toStdString();
        else
            EXPECT_FALSE(all.contains(paperLabels(u"en").service)) << all.toStdString();
    }
}

TEST_F(TableBillPaper, GuestsPayThePreCheckEachWithOneReceiptThatTheServerHolds)
{
    const boost::json::object shift = await(TovuApi(Loc).openShift(0, str("u-waiter")));
    const QString shiftId = json::qstr(shift.at("id").as_string());
    const QString uuid = order("t-main-1", 2, shiftId);
    ASSERT_GT(state->servicePercent(), 0) << "the sample venue charges for service";
    const qint64 bill = tillCharge(2 * Plov);

    // The pre-check asks what the till's payment of the bill takes.
    script->printPresses = {1};
    await(state->preCheck(table("t-main-1")));
    ASSERT_TRUE(waitUntil([&] { return receipt.documents().size() == 1; }, 10s));
    EXPECT_TRUE(printedText(receipt).contains(ReceiptPrinter::receiptMoney(bill)))
        << printedText(receipt).toStdString();

    // Each guest's pay sheet asks the share with its service charge, and together they pay the
    // pre-check; each payment prints one sales receipt.
    const qint64 share = Plov + serviceCharge(Plov, state->servicePercent());
    EXPECT_EQ(2 * share, bill);
    // The second pass lists the first guest as paid: the second guest is the second option.
    script->options = {str("0"), str("1")};
    script->payments = {cash(share), cash(share)};
    await(state->splitByGuest(table("t-main-1")));
    ASSERT_EQ(script->paymentAsks.size(), 2);
    EXPECT_EQ(script->paymentAsks[0].second, share);
    EXPECT_EQ(script->paymentAsks[1].second, share);
    EXPECT_TRUE(script->optionLabels(0).first().contains(formatMoney(share)))
        << script->optionLabels(0).first().toStdString();
    ASSERT_TRUE(waitUntil([&] { return receipt.documents().size() == 3; }, 10s));
    const QString paper = printedText(receipt);
    EXPECT_EQ(paper.count(receiptLabels(state->nameLanguage()).title), 2) << paper.toStdString();
    EXPECT_TRUE(paper.contains(ReceiptPrinter::receiptMoney(share))) << paper.toStdString();

    // The server holds both payments with their service charge, and the bill as paid.
    const boost::json::object &o = stored(uuid);
    EXPECT_EQ(o.at("payments").as_array().size(), 2u);
    EXPECT_EQ(o.at("serviceCharge").as_int64(), bill - 2 * Plov);
    EXPECT_TRUE(json::boolOr(o, "paid", false));
    EXPECT_TRUE(json::boolOr(o, "closed", false)) << "the bill left the table";
    EXPECT_EQ(o.at("status"), "new") << "the kitchen still cooks the plov it was not done with";
    bool journaled = false;
    for (const auto &row : await(TovuApi(Loc).shiftOrders(shiftId, str("u-waiter"))))
        journaled |= row.as_object().at("id") == o.at("id");
    EXPECT_TRUE(journaled) << "the receipt journal of the shift lists the bill";
    await(store().refreshTables());
    EXPECT_FALSE(state->rows().contains(str("t-main-1"))) << "the table is free";

    // The next party at the table starts with nothing paid.
    order("t-main-1", 1);
    const boost::json::object next = tab("t-main-1");
    ASSERT_EQ(next.at("guests").as_array().size(), 1u);
    EXPECT_EQ(next.at("guests").at(0).at("remaining").as_int64(), Plov);
}

TEST_F(TableBillPaper, AClosedBillPrintsOneReceiptWithItsServiceCharge)
{
    const QString uuid = order("t-main-2", 1);
    const qint64 charge = tillCharge(Plov);
    script->payments = {cash(charge, charge - Plov)};
    await(state->settle(table("t-main-2")));
    ASSERT_EQ(script->paymentAsks.size(), 1);
    EXPECT_EQ(script->paymentAsks[0].second, Plov) << "the sheet adds the service charge itself";
    EXPECT_TRUE(script->paymentExtras[0]);
    ASSERT_TRUE(waitUntil([&] { return receipt.documents().size() == 1; }, 10s));
    const QString paper = printedText(receipt);
    EXPECT_TRUE(paper.contains(receiptLabels(state->nameLanguage()).title)) << paper.toStdString();
    EXPECT_TRUE(paper.contains(ReceiptPrinter::receiptMoney(charge))) << paper.toStdString();
    EXPECT_EQ(stored(uuid).at("serviceCharge").as_int64(), charge - Plov);
}

TEST_F(TableBillPaper, AMergePullsTheChosenTableInWithBothTablesGuests)
{
    order("t-main-3", 1);
    order("t-main-1", 2);
    const QString key = mergeKey("t-main-3", "t-main-1");
    ASSERT_FALSE(key.isEmpty());
    script->options = {key};
    await(state->mergeTable(table("t-main-3")));
    const FloorL &t = floorL(state.get());
    EXPECT_TRUE(script->toastTexts().contains(
        fmt(t.tableMergedInto,
            {{str("source"), table("t-main-1").name}, {str("table"), table("t-main-3").name}})))
        << script->toastTexts().join(u'|').toStdString();
    await(store().refreshTables());
    EXPECT_FALSE(state->rows().contains(str("t-main-1"))) << "the chosen table is free";
    ASSERT_TRUE(state->rows().contains(str("t-main-3")));
    const boost::json::object here = tab("t-main-3");
    EXPECT_EQ(here.at("total").as_int64(), 3 * Plov);
    EXPECT_EQ(here.at("guestCount").as_int64(), 3) << "2 + 1 guests";
    EXPECT_EQ(state->rows().value(str("t-main-3")).at("guestCount").as_int64(), 3);
}

TEST_F(TableBillPaper, AMovedLineTakesBackTheBillRequest)
{
    order("t-main-1", 2);
    script->printPresses = {0};
    await(state->preCheck(table("t-main-1")));
    await(store().flush());
    ASSERT_TRUE(waitUntil([&] { return store().outbox().empty(); }, 10s));
    await(store().refreshTables());
    ASSERT_EQ(tileStateOf(state->row(str("t-main-1")), true), TileState::billRequested);

    // The first line to table 2 (the first other table of the menu).
    QString target;
    for (const MenuTable &m : state->menuTables())
        if (m.id != str("t-main-1") && target.isEmpty())
            target = m.id;
    script->options = {str("0"), str("0")};
    await(state->moveItem(table("t-main-1")));
    await(store().refreshTables());
    const boost::json::object *left = state->row(str("t-main-1"));
    ASSERT_NE(left, nullptr);
    EXPECT_NE(tileStateOf(left, true), TileState::billRequested);
    EXPECT_FALSE(left->contains("billRequestedAt") && !left->at("billRequestedAt").is_null());
    const boost::json::object *arrived = state->row(target);
    ASSERT_NE(arrived, nullptr);
    EXPECT_NE(tileStateOf(arrived, true), TileState::billRequested);
}
