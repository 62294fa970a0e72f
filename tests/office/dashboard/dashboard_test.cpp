// The dashboard, the sales forecast and the analyst's chat read without widgets: the answers with
// their defaults and mistyped values, the chart's peak and labels, shares, averages and the low
// stock list; the forecast's checks, day labels, chosen day, hour range and short history; and the
// analyst's requests, refusals and period rules against the in-process stand-in.

#include "offline/offline_fixture.h"

#include "ai_assistant_screen.h"
#include "api_json.h"
#include "api_transport.h"
#include "dashboard_screen.h"
#include "day_keys.h"
#include "format.h"
#include "i18n/ai_assistant_l10n.h"
#include "i18n/dashboard_l10n.h"
#include "i18n/sales_forecast_l10n.h"
#include "sales_forecast_screen.h"
#include "standin_server.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// Decodes as UTF-8, which the Cyrillic server messages and the "·" in the chart titles below need
// in order to compare equal.
QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// The text must hold a JSON object at its top level; as_object rejects a list or a plain value.
boost::json::object obj(const char *text)
{
    return json::parse(text).as_object();
}

// The three table getters fix the language to English because the tests using them spell out the
// expected English words. Tests that check messages by field take the Russian table instead.
const DashboardL &dt()
{
    return dashboardL(qs("en"));
}
const SalesForecastL &ft()
{
    return salesForecastL(qs("en"));
}
const AiAssistantL &at()
{
    return aiAssistantL(qs("en"));
}

// Bucket i is labelled with its own index and holds 100 * i, so a label or amount shows directly
// which entry was read. The daily case below uses the same list with 31 entries.
boost::json::array hourlyBuckets(int n)
{
    boost::json::array out;
    for (int i = 0; i < n; ++i)
        out.push_back(boost::json::object{{"label", std::to_string(i)}, {"amount", 100 * i}});
    return out;
}

// ---- dashboard

TEST(DashboardAnswer, WithoutKpisShowsFiveZeroTilesWithADash)
{
    // An answer without any field still yields a complete figure set, so the tiles can be built
    // without a special case. The empty currency keeps the value at a bare "0".
    const DashboardFigures f = readDashboard(obj("{}"));
    const QList<KpiTileData> tiles = dashboardTiles(dt(), f, QString());
    ASSERT_EQ(tiles.size(), 5);
    const QStringList labels{
        qs("Revenue"), qs("Checks"), qs("Avg. check"), qs("Discounts"), qs("Cancellations")};
    // In the order of the labels above: for discounts and cancellations a fall is the good
    // direction, for the first three a rise is.
    const bool lowerIsBetter[] = {false, false, false, true, true};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tiles[i].label, labels[i]);
        EXPECT_EQ(tiles[i].valueText, qs("0")) << i;
        EXPECT_EQ(tiles[i].lowerIsBetter, lowerIsBetter[i]) << i;
        EXPECT_FALSE(tiles[i].danger);
        // The comparison text is made by the tile, not by dashboardTiles, so a tile has to be
        // built from the data to check it.
        const OfficeKpiTile tile(tiles[i]);
        EXPECT_EQ(tile.changeLine(), qs("- vs previous period")) << i;
    }
}

TEST(DashboardAnswer, MistypedValuesTakeTheirDefaults)
{
    // Texts for numbers, objects for lists, a list for the key figures.
    const DashboardFigures f = readDashboard(obj(R"({
        "kpis": [1, 2], "buckets": {"label": "x"}, "byHour": "true",
        "payments": [{"amount": "12"}, 5, {"method": "cash", "amount": 300}],
        "paymentsTotal": "300", "categories": "none", "categoriesTotal": null,
        "topProducts": [{"name": 7, "qty": "3", "revenue": 1e400}],
        "employees": [{"checks": "4"}], "lowStock": {"name": "milk"}})"));
    // A list in place of the key figures object leaves each figure at its default instead of
    // failing the whole answer.
    EXPECT_EQ(f.revenue.now, 0);
    EXPECT_TRUE(f.bucketAmounts.isEmpty());
    EXPECT_FALSE(f.byHour);
    // Of the three entries only the bare 5 is dropped. An entry that is an object stays even if
    // its fields are unusable, and those fields then take their defaults one by one.
    ASSERT_EQ(f.payments.size(), 2);
    EXPECT_EQ(f.payments[0].label, QString());
    EXPECT_EQ(f.payments[0].amount, 0);
    EXPECT_EQ(f.payments[1].label, qs("cash")); // no label: the method
    EXPECT_EQ(f.paymentsTotal, 0);
    EXPECT_TRUE(f.categories.isEmpty());
    ASSERT_EQ(f.topProducts.size(), 1);
    EXPECT_EQ(f.topProducts[0].name, QString());
    // 1e400 lies beyond the range of a double, so no finite figure can come out of it and the
    // revenue falls back to 0.
    EXPECT_EQ(f.topProducts[0].revenue, 0);
    ASSERT_EQ(f.employees.size(), 1);
    // A missing employee name becomes a dash, while a missing product name above stays empty. The
    // text "4" is not converted into a number of checks.
    EXPECT_EQ(f.employees[0].name, qs("-"));
    EXPECT_FALSE(f.employees[0].checks);
    EXPECT_TRUE(f.lowStock.isEmpty());
}

TEST(DashboardChart, LabelStepByBucketsKindAndWidth)
{
    // Up to 14 buckets each one is labelled. Above that, daily charts label every third bucket at
    // any width, while 24 hours get every second label, or every fourth on a phone, which leaves 6
    // labels. The rows with 14 and 15 days pin the border, and no buckets still give a step of 1,
    // not 0.
    const struct
    {
        int buckets;
        bool byHour;
        OfficeSize size;
        int step;
    } cases[] = {
        {24, true, OfficeSize::Desktop, 2},
        {24, true, OfficeSize::Tablet, 2},
        {24, true, OfficeSize::Phone, 4},
        {31, false, OfficeSize::Desktop, 3},
        {31, false, OfficeSize::Phone, 3},
        {14, true, OfficeSize::Phone, 1},
        {14, false, OfficeSize::Desktop, 1},
        {15, false, OfficeSize::Tablet, 3},
        {0, true, OfficeSize::Phone, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dashboardLabelStep(c.buckets, c.byHour, c.size), c.step)
            << c.buckets << " " << c.byHour << " " << int(c.size);
}

TEST(DashboardChart, TitleWithTheEarliestPeakAndNoneWithoutRevenue)
{
    // Hours 13 and 19 both hold 40, and the earlier one is named. An hour label gets ":00" added
    // while a day label is shown as it came. The peak is left out when the revenue figure is 0,
    // even though a bucket holds 5, and also when there are no buckets to pick from.
    const struct
    {
        const char *answer;
        const char *title;
    } cases[] = {
        {R"({"kpis": {"revenue": {"now": 500}}, "byHour": true,
             "buckets": [{"label": "9", "amount": 5}, {"label": "13", "amount": 40},
                         {"label": "19", "amount": 40}]})",
         "Sales by hour · peak: 13:00"},
        {R"({"kpis": {"revenue": {"now": 500}},
             "buckets": [{"label": "01.03", "amount": 7}, {"label": "02.03", "amount": 7}]})",
         "Revenue by day · peak: 01.03"},
        {R"({"kpis": {"revenue": {"now": 0}}, "byHour": true,
             "buckets": [{"label": "9", "amount": 5}]})",
         "Sales by hour"},
        {R"({"kpis": {"revenue": {"now": 500}}, "byHour": true, "buckets": []})", "Sales by hour"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dashboardChartTitle(dt(), readDashboard(obj(c.answer))), qs(c.title)) << c.title;
    // The peak is an index, not an amount: in {3, 9, 9, 1} the first 9 stands at index 1. An empty
    // list has no valid index, hence the empty optional.
    EXPECT_EQ(dashboardPeak({}), std::nullopt);
    EXPECT_EQ(dashboardPeak({3, 9, 9, 1}), 1);
}

TEST(DashboardChart, HourlyAndDailyBucketsAsRead)
{
    // The same answer object is changed and read again, so the second half differs only in the
    // flag and the buckets.
    boost::json::object answer{{"byHour", true}, {"buckets", hourlyBuckets(24)}};
    DashboardFigures f = readDashboard(answer);
    ASSERT_EQ(f.bucketAmounts.size(), 24);
    EXPECT_TRUE(f.byHour);
    EXPECT_EQ(dashboardBucketLabel(f, 23), qs("23:00"));
    answer["byHour"] = false;
    answer["buckets"] = hourlyBuckets(31);
    f = readDashboard(answer);
    EXPECT_EQ(f.bucketAmounts.size(), 31);
    // With byHour off the label "30" stays as it is; with it on, "23" became "23:00" above.
    EXPECT_EQ(dashboardBucketLabel(f, 30), qs("30"));
}

TEST(DashboardTables, ProductSharesAgainstCategoriesTotal)
{
    // The share is rounded to a whole percent: 1 of 3 is 33.3 and shows 33%, 2 of 3 is 66.7 and
    // shows 67%. A total of 0 gives 0% instead of a division by zero.
    const struct
    {
        double revenue;
        double categoriesTotal;
        const char *share;
    } cases[] = {
        {250, 1000, "25%"},
        {250, 0, "0%"},
        {1, 3, "33%"},
        {2, 3, "67%"},
        {0, 0, "0%"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dashboardProductShare(c.revenue, c.categoriesTotal), qs(c.share))
            << c.revenue << "/" << c.categoriesTotal;
}

TEST(DashboardTables, EmployeeAverageCheck)
{
    // No checks, or a count of 0, leaves the revenue undivided. Otherwise the average is rounded
    // to the nearest unit: 1000 / 3 gives 333 and 1001 / 2 = 500.5 gives 501. A quarter of 1e300
    // does not fit a qint64, so that average becomes 0.
    const struct
    {
        const char *employee;
        qint64 average;
    } cases[] = {
        {R"({"name": "A", "checks": 0, "revenue": 12345})", 12345},
        {R"({"name": "B", "revenue": 12345})", 12345},
        {R"({"name": "C", "checks": 3, "revenue": 1000})", 333},
        {R"({"name": "D", "checks": 2, "revenue": 1001})", 501},
        {R"({"name": "E", "checks": 4, "revenue": 1e300})", 0},
    };
    for (const auto &c : cases) {
        boost::json::object answer{{"employees", boost::json::array{json::parse(c.employee)}}};
        const DashboardFigures f = readDashboard(answer);
        ASSERT_EQ(f.employees.size(), 1);
        EXPECT_EQ(dashboardAverageCheck(f.employees[0]), c.average) << c.employee;
    }
}

TEST(DashboardLowStock, TwelveEntriesCountedAndEightListed)
{
    // Twelve entries are more than the eight lines shown. The reader must keep them all, because
    // the number in the title is taken from the size of the list and not from the lines.
    boost::json::array low;
    for (int i = 0; i < 12; ++i)
        low.push_back(boost::json::object{
            {"name", "item " + std::to_string(i)}, {"qty", i}, {"unit", "kg"}, {"min", 20}});
    const DashboardFigures f = readDashboard(boost::json::object{{"lowStock", low}});
    EXPECT_EQ(f.lowStock.size(), 12);
    EXPECT_EQ(dashboardLowStockTitle(dt(), int(f.lowStock.size())),
              qs("Running low in stock · 12"));
    // With nothing running low the title drops the separator and the number instead of showing "·
    // 0".
    EXPECT_EQ(dashboardLowStockTitle(dt(), 0), qs("Running low in stock"));
    EXPECT_EQ(DashboardLowStockLines, 8);
}

TEST(DashboardMoneyText, CurrencyOnlyWithACachedMenuAndHugeFiguresAsADash)
{
    // The currency code is appended after a space only if there is one. 1e300 is far outside
    // qint64, where a plain conversion would be undefined in C++, so the result is a dash without
    // a currency.
    EXPECT_EQ(dashboardMoney(123400, QString()), officeMoney(qint64(123400)));
    EXPECT_EQ(dashboardMoney(123400, qs("UZS")), officeMoney(qint64(123400)) + qs(" UZS"));
    EXPECT_EQ(dashboardMoney(1e300, qs("UZS")), qs("-"));
}

// ---- forecast

TEST(SalesForecastChecks, FormattedByTheirSize)
{
    // Below 10 one decimal is kept unless it is zero, from 10 up the number is whole, and
    // thousands are set apart by a space. 9.96 is the border case: at one decimal it would be
    // 10.0, and it shows as "10". 1234.6 rounds up to "1 235".
    const struct
    {
        double checks;
        const char *text;
    } cases[] = {
        {1234.6, "1 235"},
        {10.2, "10"},
        {9.96, "10"},
        {2.5, "2.5"},
        {4, "4"},
        {0, "0"},
        {12345, "12 345"},
        {1234567, "1 234 567"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatForecastChecks(c.checks), qs(c.text)) << c.checks;
    EXPECT_EQ(formatChecksInt(100), qs("100"));
    EXPECT_EQ(formatChecksInt(1000), qs("1 000"));
}

// Three days that differ on purpose: the first rests on three past dates and sells at hour 9, the
// second on four and sells at hour 22, and the third has neither dates nor hours. The answer has
// no "weeks". The extra text is put right before the closing brace, so it must begin with a comma.
boost::json::object forecastAnswer(const char *extra = "")
{
    const std::string text = std::string(R"({"today": "2026-03-07", "tomorrow": "2026-03-08",
        "firstSaleDay": "2025-11-01", "days": [
          {"day": "2026-03-07", "weekday": 6, "revenue": 1000, "checks": 10,
           "basis": ["2026-02-28", "2026-02-21", "2026-02-14"],
           "checksByHour": [0,0,0,0,0,0,0,0,0,2]},
          {"day": "2026-03-08", "weekday": 7, "revenue": 3000, "checks": 20,
           "basis": ["2026-03-01", "2026-02-22", "2026-02-15", "2026-02-08"],
           "checksByHour": [0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,4]},
          {"day": "2026-03-09", "weekday": 1, "revenue": 500, "checks": 0}])")
                             + extra + "}";
    boost::json::object o = json::parse(text).as_object();
    return o;
}

TEST(SalesForecastAnswer, DefaultsShortHistoryAndDayLabels)
{
    const ForecastFigures f = readForecast(forecastAnswer());
    EXPECT_EQ(f.weeks, 4); // none in the answer
    EXPECT_TRUE(f.hasSales);
    ASSERT_EQ(f.days.size(), 3);
    EXPECT_TRUE(forecastShortHistory(f)); // three past days where four make a full one
    EXPECT_EQ(forecastDayLabel(ft(), f, f.days[0]), qs("Today, Sat 07.03"));
    EXPECT_EQ(forecastDayLabel(ft(), f, f.days[1]), qs("Tomorrow, Sun 08.03"));
    EXPECT_EQ(forecastDayLabel(ft(), f, f.days[2]), qs("Mon 09.03"));

    // With weeks lowered to 3, the first day's three dates are enough, and the second day's four
    // show that more than needed is not short either.
    ForecastFigures full = f;
    full.weeks = 3;
    full.days.removeLast(); // no basis at all
    EXPECT_FALSE(forecastShortHistory(full));

    // The average is total revenue over total checks: (1000 + 3000 + 500) / (10 + 20 + 0) = 4500 /
    // 30 = 150. It is not a mean of the days' own averages. Without any checks it is 0, so the
    // division never meets a zero.
    const ForecastTotals totals = forecastTotals(f);
    EXPECT_EQ(totals.revenue, 4500);
    EXPECT_EQ(totals.checks, 30);
    EXPECT_EQ(totals.averageCheck, 150);
    EXPECT_EQ(forecastTotals(ForecastFigures{}).averageCheck, 0);
}

TEST(SalesForecastAnswer, NothingToForecastAndUnreadableDays)
{
    // A missing or null firstSaleDay means there are no sales yet; the number 1 still counts as
    // having some. A day is kept only if its key is a real calendar date, so in the last answer
    // the entry without a day, "tomorrow", the bare 7 and 30 February go, and one day remains.
    const struct
    {
        const char *answer;
        bool hasSales;
        int days;
    } cases[] = {
        {R"({"days": [{"day": "2026-03-07"}]})", false, 1},
        {R"({"firstSaleDay": null, "days": [{"day": "2026-03-07"}]})", false, 1},
        {R"({"firstSaleDay": "2025-01-01", "days": "none"})", true, 0},
        {R"({"firstSaleDay": 1, "days": [{"revenue": 5}, {"day": "tomorrow"}, 7,
             {"day": "2026-02-30"}, {"day": "2026-03-07", "basis": ["x", "2026-02-28"],
              "weekday": "6", "checksByHour": ["2", null, 3]}]})",
         true,
         1},
    };
    for (const auto &c : cases) {
        const ForecastFigures f = readForecast(obj(c.answer));
        EXPECT_EQ(f.hasSales, c.hasSales) << c.answer;
        EXPECT_EQ(f.days.size(), c.days) << c.answer;
    }
    // Index 3 is the answer with the mixed days above, so a new row has to go after it.
    const ForecastFigures mixed = readForecast(obj(cases[3].answer));
    // An unreadable basis date is removed from the list, which shortens it.
    EXPECT_EQ(mixed.days[0].basis, QStringList{qs("2026-02-28")});
    EXPECT_EQ(mixed.days[0].weekday, 0);
    // Hours are treated differently from basis dates: the position in the list is the hour, so a
    // mistyped value becomes 0 and keeps its place. Dropping the first two would move the 3 from
    // hour 2 to hour 0.
    EXPECT_EQ(mixed.days[0].checksByHour, (QList<double>{0, 0, 3}));
    // The weekday name follows the weekday field and is not worked out from the date. 0 gives
    // Sunday, just as 7 does in the longer answer. There is no "Today" in front because this
    // answer names no today.
    EXPECT_EQ(forecastDayLabel(ft(), mixed, mixed.days[0]), qs("Sun 07.03")); // weekday 0
}

TEST(SalesForecastHours, RangeOverEveryDayAndItsLabels)
{
    ForecastFigures f = readForecast(forecastAnswer());
    // The range runs from the earliest hour with checks on any day to the latest on any day: 9
    // comes from the first day and 22 from the second. The third day, which has no hours, does not
    // widen it.
    auto [first, last] = forecastHourRange(f);
    EXPECT_EQ(first, 9);
    EXPECT_EQ(last, 22);
    // Both ends belong to the range, hence the + 1: 22 - 9 + 1 = 14 hours, which still fit a label
    // each.
    EXPECT_EQ(last - first + 1, 14);
    EXPECT_EQ(forecastHourLabelStep(14), 1);
    EXPECT_EQ(forecastHourLabelStep(16), 2);                     // 8 to 23
    EXPECT_EQ(forecastHourValue(f.days[0].checksByHour, 22), 0); // beyond the list's end

    // With no hours on any day the range falls back to the whole day, 0 to 23, so that the chart
    // does not get an empty or reversed range.
    for (ForecastDay &d : f.days)
        d.checksByHour.clear();
    std::tie(first, last) = forecastHourRange(f);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 23);
    EXPECT_EQ(forecastHourLabelStep(24), 2);
}

TEST(SalesForecastChosenDay, KeptElseTodayElseTheFirstDay)
{
    const ForecastFigures f = readForecast(forecastAnswer());
    // A copy whose today is not among its days, so the lookup of today fails and the first day has
    // to be taken.
    ForecastFigures noToday = f;
    noToday.today = qs("2026-03-01");
    const struct
    {
        const ForecastFigures *figures;
        std::optional<QString> chosen;
        int index;
    } cases[] = {
        {&f, std::nullopt, 0},
        {&f, qs("2026-03-09"), 2},
        {&f, qs("2026-03-20"), 0}, // no longer in the answer: the first, even with today there
        {&noToday, std::nullopt, 0},
        {&noToday, qs("2026-03-08"), 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(forecastChosenIndex(*c.figures, c.chosen), c.index)
            << c.chosen.value_or(qs("none")).toStdString();
    // In the answer as given today is also the first day, so the two rules give the same index 0.
    // Moving today to the second day tells them apart: with no choice it is today, index 1, while
    // a choice that is gone leads to the first day, index 0.
    ForecastFigures todayLater = f;
    todayLater.today = qs("2026-03-08");
    EXPECT_EQ(forecastChosenIndex(todayLater, std::nullopt), 1);
    EXPECT_EQ(forecastChosenIndex(todayLater, qs("2026-03-20")), 0);
}

// ---- against the stand-in

class DashboardStandin : public OfflineFixture
{
protected:
    // The base fixture is set up first. A fatal failure here, such as a server that does not
    // listen, makes gtest skip the test body, so no test runs against a missing server.
    void SetUp() override
    {
        OfflineFixture::SetUp();
        ASSERT_NE(server.listen(), 0);
        setApiBase(server.baseUrl());
        // The tests count the requests and look at the last one, so a background sync would upset
        // both.
        store().setAutomaticSync(false);
        owner.id = qs("u-owner");
        owner.name = qs("Owner");
        // The role is what separates the two users: the owner gets the reports, the cashier is
        // turned away before a request is made.
        owner.role = qs("owner");
        cashier.id = qs("u-cashier");
        cashier.name = qs("Cashier");
        cashier.role = qs("cashier");
    }

    TovuApi api() { return TovuApi(server.locationId()); }

    // The bodies of the analyst's requests in the order the server recorded them. Requests of
    // other kinds are passed over, so an index here is the number of the question or analysis.
    QList<boost::json::object> aiBodies()
    {
        QList<boost::json::object> out;
        for (const standin::HttpRequest &r : server.http().requests())
            if (r.method == qs("POST") && r.path.endsWith(qs("/ai")))
                out << json::parse(r.body).as_object();
        return out;
    }

    // Makes the next analyst request, or as many as times says, get this status and body. The
    // status may also be 200, for answers that arrive well but cannot be used.
    void refuseAi(int status, const char *body, int times = 1)
    {
        server.http().setFault(
            qs("POST"),
            qs("/api/pos/:locationId/ai"),
            standin::Fault{.status = status, .body = QByteArray(body), .times = times});
    }

    // A member of the fixture, so it outlives the states that the test bodies create as locals and
    // that talk to it.
    standin::StandinServer server;
    RosterUser owner;
    RosterUser cashier;
};

// Adds nothing to the base; TEST_F takes the suite name from the class, so this gives the forecast
// tests their own suite with the same setup.
class SalesForecastStandin : public DashboardStandin
{
};
class AnalystStandin : public DashboardStandin
{
};

TEST_F(DashboardStandin, LoadsTheSelectedPeriodAndNoCachedMenuGivesNoCurrency)
{
    // No period is chosen before the first load, so the 24 hourly buckets also show that a new
    // state starts with today.
    DashboardState state(api(), owner);
    await(state.load(qs("en")));
    ASSERT_TRUE(state.figures());
    EXPECT_FALSE(state.error());
    EXPECT_FALSE(state.loading());
    EXPECT_TRUE(state.figures()->byHour);
    EXPECT_EQ(state.figures()->bucketAmounts.size(), 24);
    EXPECT_EQ(state.figures()->lowStock.size(), 12);
    EXPECT_EQ(officeCachedCurrency(), QString()); // no menu cached
    const QList<KpiTileData> tiles = dashboardTiles(dt(), *state.figures(), officeCachedCurrency());
    EXPECT_EQ(tiles[0].valueText, officeMoney(state.figures()->revenue.now));

    // Choosing a period also loads it, so no separate load follows. The week comes back by day,
    // which is why byHour turns off and seven buckets remain.
    await(state.choose(DashboardPeriod::week, qs("en")));
    EXPECT_FALSE(state.figures()->byHour);
    EXPECT_EQ(state.figures()->bucketAmounts.size(), 7);
    const standin::HttpRequest last = server.http().requests().last();
    EXPECT_EQ(last.query.queryItemValue(qs("period")), qs("week"));
    EXPECT_EQ(last.query.queryItemValue(qs("locale")), qs("en"));
    EXPECT_EQ(last.query.queryItemValue(qs("userId")), qs("u-owner"));
}

TEST_F(DashboardStandin, AnAnswerOfAPeriodNoLongerSelectedIsDropped)
{
    DashboardState state(api(), owner);
    // The delay holds for one request only: the month's meets it, and the one for today goes
    // through at once and overtakes it.
    server.http().setFault(qs("GET"),
                           qs("/api/pos/:locationId/dashboard"),
                           standin::Fault{.delayMs = 400, .times = 1});
    // The task is kept instead of awaited. A QCoro task runs up to its first suspension as soon as
    // it is called, so loading is already on in the next line.
    QCoro::Task<> slow = state.choose(DashboardPeriod::month, qs("en"));
    EXPECT_TRUE(state.loading());
    await(state.choose(DashboardPeriod::today, qs("en")));
    // The late answer has to arrive before the checks; without this wait they would pass even if
    // the month's figures were about to replace today's.
    await(std::move(slow));
    EXPECT_FALSE(state.loading());
    EXPECT_EQ(state.period(), DashboardPeriod::today);
    ASSERT_TRUE(state.figures());
    EXPECT_TRUE(state.figures()->byHour); // today's chart, not the month's that came later
}

TEST_F(DashboardStandin, FailuresNoAccessAndAnAnswerAfterTheScreenClosed)
{
    const DashboardL &t = dashboardL(qs("ru"));
    // Only the 404 shows the server's own message. A server error, a body that is not JSON and a
    // cut connection all read as having no connection.
    const struct
    {
        standin::Fault fault;
        QString error;
    } cases[] = {
        {standin::Fault{.status = 500}, t.noConnectionDashboardOnline},
        {standin::Fault{.status = 404, .body = QByteArray(R"({"error": "Нет точки"})")},
         qs("Нет точки")},
        {standin::Fault{.body = QByteArray("{not json")}, t.noConnectionDashboardOnline},
        {standin::Fault{.drop = true}, t.noConnectionDashboardOnline},
    };
    for (const auto &c : cases) {
        DashboardState state(api(), owner);
        // The first load succeeds without a fault, so there are figures that the failing second
        // load could lose.
        await(state.load(qs("ru")));
        ASSERT_TRUE(state.figures());
        server.http().setFault(qs("GET"), qs("/api/pos/:locationId/dashboard"), c.fault);
        await(state.load(qs("ru")));
        // Taken away before the next round, whose first load needs a proper answer again.
        server.http().clearFaults();
        EXPECT_EQ(state.error(), c.error);
        EXPECT_TRUE(state.figures()); // the old answer is kept
        EXPECT_FALSE(state.loading());
    }

    // A list where the answer object belongs reads as an answer without figures.
    DashboardState listed(api(), owner);
    server.http().setFault(qs("GET"),
                           qs("/api/pos/:locationId/dashboard"),
                           standin::Fault{.body = QByteArray("[1, 2]")});
    await(listed.load(qs("ru")));
    server.http().clearFaults();
    ASSERT_TRUE(listed.figures());
    EXPECT_FALSE(listed.error());
    EXPECT_EQ(dashboardTiles(t, *listed.figures(), QString())[0].valueText, qs("0"));

    DashboardState denied(api(), cashier);
    // Counted before the load, so that an equal count afterwards proves the refusal was decided
    // locally.
    const int before = int(server.http().requests().size());
    await(denied.load(qs("ru")));
    EXPECT_EQ(denied.error(), t.noReportsAccess);
    EXPECT_FALSE(denied.mayView());
    EXPECT_EQ(int(server.http().requests().size()), before); // no request

    // On the heap so that it can be destroyed while its request is still under way.
    auto *closing = new DashboardState(api(), owner);
    server.http().setFault(qs("GET"),
                           qs("/api/pos/:locationId/dashboard"),
                           standin::Fault{.delayMs = 200, .times = 1});
    // The 200 ms delay keeps the coroutine suspended across the delete. When it resumes, its
    // object is gone, so load has to find that out before it reaches for any member.
    QCoro::Task<> late = closing->load(qs("ru"));
    delete closing;
    await(std::move(late)); // completes without touching the state that is gone
}

TEST_F(SalesForecastStandin, LoadsAndKeepsTheChosenDayAcrossReloads)
{
    SalesForecastState state(api(), owner);
    await(state.load());
    ASSERT_TRUE(state.figures());
    // Read only up to the next load, since a reload can replace the figures it refers to.
    const ForecastFigures &f = *state.figures();
    ASSERT_EQ(f.days.size(), 7);
    EXPECT_EQ(f.days[0].day, f.today);
    EXPECT_EQ(state.chosenIndex(), 0);
    EXPECT_TRUE(forecastShortHistory(f)); // one sample day rests on three weeks
    // The choice is held as a day key and not as an index, so it can be looked up again in the
    // reloaded answer.
    state.choose(f.days[3].day);
    await(state.load());
    EXPECT_EQ(state.chosenIndex(), 3);
    EXPECT_EQ(server.http().requests().last().query.queryItemValue(qs("userId")), qs("u-owner"));

    server.http().setFault(qs("GET"),
                           qs("/api/pos/:locationId/sales-forecast"),
                           standin::Fault{.status = 503, .times = 1});
    await(state.load());
    // load takes no language here, and the message is expected in Russian.
    EXPECT_EQ(state.error(), salesForecastL(qs("ru")).noConnectionForecastOnline);
    SalesForecastState denied(api(), cashier);
    await(denied.load());
    EXPECT_EQ(denied.error(), salesForecastL(qs("ru")).noReportsAccess);
}

// ---- analyst

TEST_F(AnalystStandin, AnalyzeSendsNoQuestionAndTheNextQuestionCarriesThatTurn)
{
    AiAssistantState state(api(), owner);
    // ask returns at once whether the question was accepted; the answer comes later, so each step
    // waits for busy to end. The spaces around the question are trimmed before it is sent, as the
    // recorded body shows.
    EXPECT_TRUE(state.ask(qs("  What sells best?  "), qs("en")));
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }, 5s));
    ASSERT_EQ(state.conversation()->size(), 2);

    state.analyze(qs("en"));
    // The analysis puts its own wording into the chat as a user turn straight away, before the
    // answer is there. That makes it index 2, after the first question and its answer.
    EXPECT_EQ(state.conversation()->at(2).content, qs("Analyze sales for 30 days"));
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }, 5s));
    ASSERT_EQ(state.conversation()->size(), 4);

    EXPECT_TRUE(state.ask(qs("And tomorrow?"), qs("en")));
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }, 5s));

    // Since each request ended before the next began, the order is fixed: question, analysis,
    // question. The analysis body is compared as whole text, so an added question or history field
    // would fail the test.
    const QList<boost::json::object> bodies = aiBodies();
    ASSERT_EQ(bodies.size(), 3);
    // The first question: an empty history.
    EXPECT_EQ(bodies[0].at("question").as_string(), "What sells best?");
    EXPECT_TRUE(bodies[0].at("history").as_array().empty());
    // The analysis: only the user, the period and the language.
    EXPECT_EQ(json::serialize(bodies[1]), R"({"userId":"u-owner","periodDays":30,"locale":"en"})");
    // The next question carries every earlier turn, oldest first.
    const boost::json::array &history = bodies[2].at("history").as_array();
    // Two finished pairs make four turns. The question being asked travels in its own field and is
    // not part of the history.
    ASSERT_EQ(history.size(), 4);
    EXPECT_EQ(history[2].as_object().at("role").as_string(), "user");
    EXPECT_EQ(history[2].as_object().at("content").as_string(), "Analyze sales for 30 days");
    EXPECT_EQ(history[3].as_object().at("role").as_string(), "assistant");
    EXPECT_EQ(json::qstr(history[3].as_object().at("content").as_string()),
              state.conversation()->at(3).content);
}

TEST_F(AnalystStandin, QuestionsThatAreNotSent)
{
    AiAssistantState state(api(), owner);
    // Spaces, tabs and line breaks alone count as empty, both for canAsk and for ask itself.
    for (const QString &blank : {QString(), qs("   "), qs("\n\t ")}) {
        state.setInput(blank);
        EXPECT_FALSE(state.canAsk());
        EXPECT_FALSE(state.ask(blank, qs("en")));
    }
    // 1001 characters remain after trimming, one more than the 1000 accepted further down, so the
    // outer spaces are not what makes it too long.
    const QString long1001 = qs("  ") + QString(1001, u'x') + qs("  ");
    EXPECT_FALSE(state.ask(long1001, qs("en")));
    // A question turned down locally leaves no trace: no request and no turn in the chat.
    EXPECT_TRUE(aiBodies().isEmpty());
    EXPECT_TRUE(state.conversation()->isEmpty());
    state.setInput(qs(" a "));
    EXPECT_TRUE(state.canAsk());
    EXPECT_TRUE(state.ask(QString(1000, u'y'), qs("en")));
    EXPECT_FALSE(state.canAsk()); // a request runs
    EXPECT_FALSE(state.ask(qs("second"), qs("en")));
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }, 5s));
    EXPECT_EQ(aiBodies().size(), 1);
}

TEST_F(AnalystStandin, AnsweredQuestionEmptiesTheFieldAlsoFromASuggestion)
{
    AiAssistantState state(api(), owner);
    // The field holds something other than the question asked, which shows that it is emptied
    // after any answered question and not only when the texts match.
    state.setInput(qs("typed but not sent"));
    EXPECT_TRUE(state.ask(at().sampleQuestions[2], qs("en")));
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }, 5s));
    EXPECT_EQ(state.input(), QString());
    state.setInput(qs("kept"));
    state.analyze(qs("en"));
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }, 5s));
    EXPECT_EQ(state.input(), qs("kept")); // the analysis is no question of the field
}

TEST_F(AnalystStandin, RefusalsAndFailuresRestoreTheChat)
{
    const AiAssistantL &t = aiAssistantL(qs("ru"));
    // The order of the rules shows in the rows: 403 wins over the code beside it, then a known
    // code decides whatever the status, as no_key does with 429. An unknown code gets the general
    // title with the server's message as detail. A 200 whose text is missing or not a string is a
    // failure too, while a 500 or unreadable body means no connection and hides the message.
    const struct
    {
        int status;
        const char *body;
        QString title;
        QString detail;
    } cases[] = {
        {403, R"({"error": "limit", "code": "daily_limit"})", t.reportsAccessRequired, {}},
        {429, R"({"error": "x", "code": "no_key"})", t.notSetUp, t.noApiKey},
        {422, R"({"error": "x", "code": "no_sales"})", t.noSalesInPeriod, {}},
        {422, R"({"error": "x", "code": "refusal"})", t.modelDeclined, {}},
        {400, R"({"error": "x", "code": "bad_question"})", t.questionEmptyOrTooLong, {}},
        {429, R"({"error": "x", "code": "monthly_limit"})", t.monthlyLimitUsedUp, {}},
        {429, R"({"error": "x", "code": "daily_limit"})", t.dailyLimitUsedUp, {}},
        {409,
         R"({"error": "Сервер занят", "code": "busy"})",
         t.couldNotGetAnalysis,
         qs("Сервер занят")},
        {400, R"({})", t.couldNotGetAnalysis, {}},
        {200, R"({"answer": "no text"})", t.couldNotGetAnalysis, {}},
        {200, R"({"text": 5, "error": "Пустой ответ"})", t.couldNotGetAnalysis, qs("Пустой ответ")},
        {500, R"({"error": "x"})", t.noConnection, {}},
        {200, "not json", t.noConnection, {}},
    };
    for (const auto &c : cases) {
        AiAssistantState state(api(), owner);
        ASSERT_TRUE(state.ask(qs("first"), qs("ru")));
        ASSERT_TRUE(waitUntil([&] { return !state.busy(); }, 5s));
        // Holds on to the list as it is now. The state must build a new list for each change
        // instead of altering this one, or the comparisons below would compare a list with itself.
        const std::shared_ptr<const AiConversation> before = state.conversation();
        ASSERT_EQ(before->size(), 2);
        // Set only after the first question was answered, so the refusal meets a chat that already
        // has something to restore.
        refuseAi(c.status, c.body);
        state.setInput(qs("second"));
        ASSERT_TRUE(state.ask(state.input(), qs("ru")));
        EXPECT_EQ(state.conversation()->size(), 3); // the question shows while it runs
        EXPECT_EQ(before->size(), 2);               // the earlier list stays as it was
        ASSERT_TRUE(waitUntil([&] { return !state.busy(); }, 5s));
        server.http().clearFaults();
        // The unanswered question is taken out of the chat again, and its text stands in the field
        // so that it can be sent once more.
        EXPECT_EQ(*state.conversation(), *before) << c.body;
        EXPECT_EQ(state.input(), qs("second")) << c.body;
        ASSERT_TRUE(state.error()) << c.body;
        EXPECT_EQ(state.error()->title, c.title) << c.status << " " << c.body;
        EXPECT_EQ(state.error()->detail, c.detail) << c.status << " " << c.body;
    }
}

TEST_F(AnalystStandin, PeriodChangeAndClear)
{
    AiAssistantState state(api(), owner);
    ASSERT_TRUE(state.ask(qs("q"), qs("en")));
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }, 5s));
    // 30 days is the period a new state starts with.
    state.changePeriod(30); // the selected one: kept
    EXPECT_EQ(state.conversation()->size(), 2);

    // Keeps the request open long enough for the period change to fall within it.
    server.http().setFault(
        qs("POST"), qs("/api/pos/:locationId/ai"), standin::Fault{.delayMs = 300, .times = 1});
    ASSERT_TRUE(state.ask(qs("slow"), qs("en")));
    state.changePeriod(7); // while a request runs: nothing changes
    EXPECT_EQ(state.periodDays(), 30);
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }, 5s));
    // The slow question finishes as usual and adds its pair to the first one: 2 + 2 turns.
    EXPECT_EQ(state.conversation()->size(), 4);

    // Leaves an error behind, so that the next change of period has both turns and an error to
    // remove.
    refuseAi(422, R"({"code": "no_sales"})");
    ASSERT_TRUE(state.ask(qs("fails"), qs("en")));
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }, 5s));
    ASSERT_TRUE(state.error());
    state.changePeriod(90); // another period: an empty chat without the error
    EXPECT_EQ(state.periodDays(), 90);
    EXPECT_TRUE(state.conversation()->isEmpty());
    EXPECT_FALSE(state.error());

    ASSERT_TRUE(state.ask(qs("q"), qs("en")));
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }, 5s));
    // The new period must reach the request as well, not only the state.
    EXPECT_EQ(aiBodies().last().at("periodDays").as_int64(), 90);
    // Clearing empties the chat but keeps the chosen 90 days, unlike a return to the starting
    // state.
    state.clear();
    EXPECT_TRUE(state.conversation()->isEmpty());
    EXPECT_EQ(state.periodDays(), 90);
}

TEST_F(AnalystStandin, AnswerAfterTheScreenClosedChangesNothing)
{
    auto *state = new AiAssistantState(api(), owner);
    server.http().setFault(
        qs("POST"), qs("/api/pos/:locationId/ai"), standin::Fault{.delayMs = 200, .times = 1});
    // send is called directly because it hands back the task. ask only returns a bool, which would
    // leave nothing to await once the state is gone.
    QCoro::Task<> asking = state->send(qs("q"), qs("q"), qs("en"));
    delete state;
    await(std::move(asking));
    // The request had gone out before the state was deleted, so the server saw it once; only the
    // answer finds no one to take it.
    EXPECT_EQ(aiBodies().size(), 1);
}

} // namespace
