// The stand-in's reports, shifts and receipts through the real client: computed from the orders the
// tills posted and the sample venue's earlier days, for the period asked.

#include "api/office_api_test_support.h"
#include "money_rules.h"

namespace tovu::test {

using boost::json::array;
using boost::json::object;

namespace {

// 39 000 of plov and samsa with a 10 % service charge, paid in cash.
constexpr qint64 SaleTotal = 3900000, SaleService = 390000;

class StandinReports : public ApiFixture
{
protected:
    TovuApi api{QStringLiteral("loc-1")};
    QString shiftId;

    template<typename T>
    T run(QCoro::Task<T> task)
    {
        return test::await(std::move(task));
    }

    static QDateTime todayStart()
    {
        return QDateTime(QDateTime::currentDateTimeUtc().date(), QTime(0, 0), Qt::UTC);
    }

    object report(int firstDay, int days)
    {
        return run(
            api.reports(todayStart().addDays(firstDay), todayStart().addDays(firstDay + days), U));
    }

    static qint64 revenue(const object &report)
    {
        return json::requiredInt(json::asObject(report.at("sales"), "sales"), "revenue");
    }

    static QStringList shiftIds(const object &report)
    {
        QStringList ids;
        for (const auto &s : json::arrayOrEmpty(report, "shifts"))
            ids << json::requiredString(s.as_object(), "id");
        return ids;
    }

    // A sale of the cashier on the open shift, as the till posts it.
    object sell(const char *clientUuid)
    {
        if (shiftId.isEmpty())
            shiftId = json::requiredString(run(api.openShift(1000000, qs("u-cashier"))), "id");
        const object order = obj(R"({"locationId":"loc-1","cashierId":"u-cashier","lines":[
            {"productId":"p-plov","quantity":1,"unitPrice":3000000},
            {"productId":"p-samsa","quantity":1,"unitPrice":900000}],
            "discount":0,"total":3900000,"serviceCharge":390000,
            "payments":[{"method":"cash","amount":4290000}]})");
        object body = order;
        body["clientUuid"] = clientUuid;
        body["shiftId"] = json::jstr(shiftId);
        body["createdAt"] = json::jstr(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        return run(TovuApi::postOrder(body));
    }
};

TEST_F(StandinReports, TodaysReportHoldsTheSaleJustPostedAndTheWeekTheEarlierDaysToo)
{
    const qint64 weekBefore = revenue(report(-6, 7));
    EXPECT_EQ(revenue(report(0, 1)), 0) << "the sample's history lies on earlier days";
    EXPECT_GT(weekBefore, 0);

    sell("cu-today-1");
    const object today = report(0, 1);
    const object &sales = today.at("sales").as_object();
    EXPECT_EQ(json::requiredInt(sales, "revenue"), SaleTotal);
    EXPECT_EQ(json::requiredInt(sales, "orderCount"), 1);
    EXPECT_EQ(json::requiredInt(sales, "averageCheck"), SaleTotal);
    EXPECT_EQ(json::toText(sales.at("byPaymentMethod")),
              qs(R"([{"method":"cash","amount":4290000}])"));
    const auto &seller = json::arrayOrEmpty(sales, "byEmployee").at(0).as_object();
    EXPECT_EQ(json::requiredString(seller, "name"), qs("Madina Yusupova"));
    EXPECT_EQ(json::requiredInt(seller, "revenue"), SaleTotal);
    EXPECT_EQ(json::requiredInt(today.at("pnl").as_object(), "serviceCharge"), SaleService);
    const auto &products = json::arrayOrEmpty(today, "products");
    ASSERT_EQ(products.size(), 2u);
    EXPECT_EQ(products.at(0).at("productId"), boost::json::value("p-plov"));

    // The week: the earlier days and today's sale; the week before it is the comparison.
    const object week = report(-6, 7);
    EXPECT_EQ(revenue(week), weekBefore + SaleTotal);
    const object &overview = week.at("extended").at("overview").as_object();
    EXPECT_EQ(json::requiredInt(overview.at("current").as_object(), "revenue"), revenue(week));
    EXPECT_GT(json::requiredInt(overview.at("previous").as_object(), "revenue"), 0);
    EXPECT_EQ(revenue(run(api.reports(std::nullopt, std::nullopt, U))),
              revenue(week) + json::requiredInt(overview.at("previous").as_object(), "revenue"));

    // A sale replayed from an outbox counts once; a cancelled one not at all.
    sell("cu-today-1");
    EXPECT_EQ(revenue(report(0, 1)), SaleTotal);
    server.state().at("orders").at("cu-today-1").as_object()["status"] = "cancelled";
    EXPECT_EQ(revenue(report(0, 1)), 0);
}

TEST_F(StandinReports, TheAnalysisSectionsAreTheSamplesForAPeriodWithSalesAndEmptyWithout)
{
    const struct
    {
        const char *label;
        int firstDay, days;
        bool canned;
    } cases[] = {{"today without sales", 0, 1, false}, {"seven days", -6, 7, true}};
    for (const auto &c : cases) {
        const object report = this->report(c.firstDay, c.days);
        const object &extended = json::asObject(report.at("extended"), "extended");
        for (const char *list : {"byHour", "byWeekday", "byDay", "categories", "kitchen"})
            EXPECT_EQ(json::arrayOrEmpty(extended, list).empty(), !c.canned)
                << c.label << " " << list;
        for (const char *section : {"discounts", "losses", "stock", "delivery"})
            EXPECT_EQ(json::asObject(extended.at(section), section).empty(), !c.canned)
                << c.label << " " << section;
    }
    // An item of the ledger names a stock item of the venue, and one names none.
    const object week = report(-6, 7);
    const auto &ledger = json::arrayOrEmpty(week.at("extended").at("stock").as_object(), "ledger");
    ASSERT_FALSE(ledger.empty());
    EXPECT_EQ(ledger.front().at("id"), boost::json::value("p-honey"));
    EXPECT_TRUE(ledger.back().at("id").is_null());
}

TEST_F(StandinReports, ShiftsListedAreThoseOfThePeriodAsked)
{
    sell("cu-shift-1");
    const struct
    {
        const char *label;
        int firstDay, days;
        QStringList ids;
    } cases[] = {
        {"today", 0, 1, {shiftId}},
        {"yesterday", -1, 1, {qs("shift-old-1"), qs("shift-old-2")}},
        {"seven days", -6, 7, {qs("shift-old-1"), qs("shift-old-2"), shiftId}},
        {"a month ago", -40, 7, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shiftIds(report(c.firstDay, c.days)), c.ids) << c.label;

    // A closed shift shows its drawer: the opening and the cash sales against what was counted.
    const object yesterday = report(-1, 1);
    const auto &first = yesterday.at("shifts").at(0).as_object();
    EXPECT_EQ(json::requiredInt(first, "expectedCash"), 460000000);
    EXPECT_EQ(json::requiredInt(first, "closingCash"), 459500000);
    EXPECT_EQ(json::requiredInt(first, "orders"), 2);
    EXPECT_EQ(json::requiredString(first, "openedBy"), qs("Madina Yusupova"));
    // The till's open shift is the drawer to collect.
    const object today = report(0, 1);
    const auto &drawer = json::arrayOrEmpty(today, "cashCollection").at(0).as_object();
    EXPECT_EQ(json::requiredString(drawer, "shiftId"), shiftId);
    EXPECT_EQ(json::requiredInt(drawer, "cashInDrawer"), 1000000 + 4290000);
}

TEST_F(StandinReports, ReceiptsListThePostedSalesWithTheirServiceCharge)
{
    const QString id = json::requiredString(sell("cu-receipt-1"), "id");
    const array receipts = run(api.shiftOrders(shiftId, U));
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_EQ(json::requiredString(receipts.at(0).as_object(), "id"), id);
    EXPECT_EQ(json::requiredInt(receipts.at(0).as_object(), "total"), SaleTotal + SaleService);

    run(api.refund(id, 1000000, qs("cu-refund-1"), qs("cash"), qs("cold"), U));
    EXPECT_EQ(json::requiredInt(run(api.shiftOrders(shiftId, U)).at(0).as_object(), "total"),
              SaleTotal + SaleService - 1000000);
    // The refund gives back the whole the guest paid; the revenue, items alone, loses its share,
    // and once all is given back nothing of the sale is left in it.
    EXPECT_EQ(revenue(report(0, 1)),
              SaleTotal - proportionalShare(1000000, SaleTotal, SaleTotal + SaleService));
    // What was given back left the drawer: the payment methods count the cash that stayed.
    const auto methods = [&] {
        return json::toText(report(0, 1).at("sales").at("byPaymentMethod"));
    };
    EXPECT_EQ(methods(),
              qs(R"([{"method":"cash","amount":%1}])").arg(SaleTotal + SaleService - 1000000));
    run(api.refund(
        id, SaleTotal + SaleService - 1000000, qs("cu-refund-2"), qs("cash"), qs("cold"), U));
    EXPECT_EQ(revenue(report(0, 1)), 0);
    EXPECT_EQ(methods(), qs(R"([{"method":"cash","amount":0}])"));
}

} // namespace

} // namespace tovu::test
