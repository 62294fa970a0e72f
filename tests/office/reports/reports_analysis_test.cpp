// The analysis tabs as tables: Trends and Categories, Discounts and Cancellations & refunds,
// Stock with its item taps, Kitchen and Delivery; the old server without `extended`, missing
// sections and members of the wrong kind; the print of bars and of category groups.

#include "reports_screen.h"

#include "api_json.h"
#include "i18n/general_l10n.h"
#include "i18n/reports_l10n.h"
#include "office/report_lines.h"

#include <gtest/gtest.h>

namespace tovu::test {
namespace {

using boost::json::object;

QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

QStringList qsl(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *t : texts)
        out << qs(t);
    return out;
}

// Runs a tab builder on a report written as JSON, without a screen or a server. The tests read the
// result as text through reportLines, one string for each line of the tab, with its colour in
// brackets at the end.
class ReportsAnalysis : public ::testing::Test
{
protected:
    // Wraps the sections as the report's `extended` member: `{"kitchen": []}` becomes
    // `{"extended": {"kitchen": []}}`. Tests of a report without that member call buildReport
    // directly.
    ReportTab build(ReportTabBuilder builder, const std::string &extended)
    {
        return buildReport(builder, R"({"extended": )" + extended + "}");
    }
    ReportTab buildReport(ReportTabBuilder builder, const std::string &report)
    {
        // Set before the context, which refers to the object and also takes a share of it. The
        // text must be a JSON object, as as_object throws for other kinds.
        held = std::make_shared<const object>(json::parse(std::string_view(report)).as_object());
        ReportContext c{*held,
                        reportsL(qs("en")),
                        generalL(qs("en")),
                        qs("UZS"),
                        QDateTime(QDate(2025, 3, 5), QTime(18, 0)),
                        {},
                        // Shared, as the screen's: long lists make their rows when first read.
                        held};
        // Stands in for opening a ledger: the action adds "id/name" to `taps`. The inner lambda
        // copies both strings because it runs after the builder has returned, when the references
        // are gone. It also keeps `this`, so a tab's actions must not outlive the fixture.
        c.stockAction = [this](const QString &id, const QString &name) {
            return [this, id, name] {
                taps << id + QLatin1Char('/') + name;
            };
        };
        return builder(c);
    }
    // The report of the latest build; the next build replaces it.
    std::shared_ptr<const object> held;
    // One entry for each action run, in order, such as "ing-rice/Rice".
    QStringList taps;
};

// The tabs that need `extended`. The failure messages of the loops below give an index into this
// array, so 0 is Trends and 4 is Stock. A tab left out here is not covered by those loops.
const ReportTabBuilder AnalysisTabs[] = {buildTrendsTab,
                                         buildCategoriesTab,
                                         buildDiscountsTab,
                                         buildLossesTab,
                                         buildStockTab,
                                         buildKitchenTab,
                                         buildDeliveryTab};

// needsUpdate means that the `extended` member is absent, as opposed to present and empty, which
// the next test covers. The plain `sales` part does not make up for it.
TEST_F(ReportsAnalysis, WithoutTheExtendedPartEveryTabAsksToUpdateTheServer)
{
    for (size_t n = 0; n < std::size(AnalysisTabs); ++n) {
        const ReportTab tab = buildReport(AnalysisTabs[n], R"({"sales": {"revenue": 100}})");
        EXPECT_TRUE(tab.needsUpdate) << n;
        EXPECT_TRUE(tab.items.isEmpty()) << n;
    }
}

TEST_F(ReportsAnalysis, AnExtendedPartWithoutTheTabsSectionShowsNoData)
{
    // Lists of non-objects, numbers as texts and absent lists: nothing throws, the rows show
    // what they can.
    const struct
    {
        const char *name;
        const char *extended;
    } cases[] = {
        {"empty", R"({})"},
        {"sections of the wrong kind",
         R"({"byHour": 3, "categories": "x", "discounts": [], "losses": 1, "stock": [],
             "kitchen": {}, "delivery": "none"})"},
        {"lists of non-objects",
         R"({"byHour": [1, "2", null], "categories": [[]], "discounts": {"checks": [7]},
             "losses": {"refunds": [true]}, "stock": {"ledger": [1]}, "kitchen": [null],
             "delivery": {"total": "5", "byCourier": [1]}})"},
    };
    for (const auto &c : cases)
        for (size_t n = 0; n < std::size(AnalysisTabs); ++n) {
            // Every builder gets every case, so each one also meets sections that belong to the
            // other tabs.
            const ReportTab tab = build(AnalysisTabs[n], c.extended);
            // Only a missing `extended` asks for an update; sections of a wrong kind count as no
            // data. For Stock the last case holds an object, whose ledger has one non-object
            // entry, and so leaves the boxes at zero without a ledger row.
            EXPECT_FALSE(tab.needsUpdate) << c.name << " " << n;
            // The stock tab keeps its three boxes once it has a stock object.
            if (AnalysisTabs[n] == buildStockTab && tab.items.size() == 1)
                EXPECT_EQ(reportLines(tab).first(),
                          qs("stats Stock on hand=0 UZS; Purchased=0 UZS; Written off=0 UZS"))
                    << c.name;
            else
                EXPECT_TRUE(tab.items.isEmpty()) << c.name << " " << n;
        }

    // Numbers sent as texts read as absent; texts sent as numbers show their plain form.
    const ReportTab kitchen = build(buildKitchenTab, R"({"kitchen": [
        {"name": 42, "averageMinutes": "12", "count": "3", "norm": "10"}]})");
    // Last, because the tab's note comes first. The name 42 becomes "42", while "12" and "3" read
    // as 0, and the target "10" is treated as absent and gets no text.
    EXPECT_EQ(reportLines(kitchen).last(), qs("42 | 0 min | 0 pcs"));
}

// Money arrives in hundredths, so 400000 shows as 4 000 UZS. A bar's per cent is its revenue
// against the largest in its own section: 200000 of 400000 is 50%, and 100000 of 300000 is 33%.
TEST_F(ReportsAnalysis, TrendsShowTheHoursWithChecksAndTheFirstPeak)
{
    const struct
    {
        const char *name;
        // The hour with 900000 and no checks would be the peak if it were counted. Of the two
        // hours at 400000 the earlier stays the peak, as only a higher revenue replaces it. An end
        // after 23 reads 24:00 rather than 0:00.
        const char *extended;
        // Empty when the tab has no items at all. Hours with checks decide that: with none, the
        // weekdays and days are not shown either. The section by day needs more than one day, as a
        // single day would only repeat the total, while the weekday heading stays even without
        // rows.
        QStringList lines;
    } cases[] = {
        {"hours without checks left out, the first of two peaks, one day",
         R"({"byHour": [{"hour": 8, "revenue": 900000, "orders": 0},
                       {"hour": 9, "revenue": 400000, "orders": 4},
                       {"hour": 13, "revenue": 400000, "orders": 5},
                       {"hour": 14, "revenue": 200000, "orders": 2}],
             "byWeekday": [{"label": "Mon", "revenue": 500000, "orders": 5},
                           {"label": "Tue", "revenue": 1000000, "orders": 6}],
             "byDay": [{"date": "2025-03-05", "revenue": 1000000, "orders": 11}]})",
         {qs("stats Peak hour=9:00–10:00; Peak-hour revenue=4 000 UZS"),
          qs("# By hour"),
          qs("bar 09:00 | 4 000 UZS | 4 checks | 100%"),
          qs("bar 13:00 | 4 000 UZS | 5 checks | 100%"),
          qs("bar 14:00 | 2 000 UZS | 2 checks | 50%"),
          qs("# By day of week"),
          qs("bar Mon | 5 000 UZS | 5 checks | 50%"),
          qs("bar Tue | 10 000 UZS | 6 checks | 100%")}},
        {"two days, a later higher hour, all-zero weekdays",
         R"({"byHour": [{"hour": 22, "revenue": 100000, "orders": 1},
                       {"hour": 23, "revenue": 300000, "orders": 3}],
             "byWeekday": [{"label": "Wed", "revenue": 0, "orders": 0}],
             "byDay": [{"date": "2025-03-04", "revenue": 0, "orders": 0},
                       {"date": "2025-03-05", "revenue": 0, "orders": 4}]})",
         {qs("stats Peak hour=23:00–24:00; Peak-hour revenue=3 000 UZS"),
          qs("# By hour"),
          qs("bar 22:00 | 1 000 UZS | 1 checks | 33%"),
          qs("bar 23:00 | 3 000 UZS | 3 checks | 100%"),
          qs("# By day of week"),
          qs("bar Wed | 0 UZS | 0 checks | 0%"),
          qs("# By day"),
          qs("bar 04.03 | 0 UZS | 0 checks | 0%"),
          qs("bar 05.03 | 0 UZS | 4 checks | 0%")}},
        {"every hour at 0 checks",
         R"({"byHour": [{"hour": 9, "revenue": 400000, "orders": 0}],
             "byWeekday": [{"label": "Mon", "revenue": 500000, "orders": 5}],
             "byDay": [{"date": "2025-03-04", "revenue": 1, "orders": 1},
                       {"date": "2025-03-05", "revenue": 1, "orders": 1}]})",
         {}},
        {"an hour without its hour and revenue",
         R"({"byHour": [{"orders": 2}]})",
         {qs("stats Peak hour=0:00–1:00; Peak-hour revenue=0 UZS"),
          qs("# By hour"),
          qs("bar 00:00 | 0 UZS | 2 checks | 0%"),
          qs("# By day of week")}},
    };
    // The case's name is printed on failure, since the cases share one assertion.
    for (const auto &c : cases)
        EXPECT_EQ(reportLines(build(buildTrendsTab, c.extended)), c.lines) << c.name;
}

// maxOf gives the value that bars are measured against, so it must not be negative.
TEST_F(ReportsAnalysis, TheLargestRevenueStartsFromZero)
{
    const object buckets = json::parse(std::string_view(R"({"l": [
        {"revenue": -5}, {"revenue": "9"}, {}, {"revenue": 3}, {"revenue": 2}]})"))
                               .as_object();
    // The text "9" and the missing revenue count as absent, leaving -5, 3 and 2, of which 3 is the
    // largest.
    EXPECT_EQ(maxOf(reportJson::list(&buckets, "l")), 3);
    const object negative
        = json::parse(std::string_view(R"({"l": [{"revenue": -5}]})")).as_object();
    // With nothing above the starting zero the result is 0, not -5.
    EXPECT_EQ(maxOf(reportJson::list(&negative, "l")), 0);
    // A bar of a section with no revenue is empty rather than undefined.
    EXPECT_EQ(ReportItem::bar(qs("a"), 5, 0, {}, {}).fraction, 0);
    // The fraction is held between 0 and 1: 7 of 5 would be 1.4 and run past the end of the bar,
    // and the -2 below would be a negative width.
    EXPECT_EQ(ReportItem::bar(qs("a"), 7, 5, {}, {}).fraction, 1);
    EXPECT_EQ(ReportItem::bar(qs("a"), -2, 5, {}, {}).fraction, 0);
}

// The numbers sit on both sides of the 45% food cost limit. Hot costs 450000 of 1000000, exactly
// 45%, and Cheese 90200 of 200000, which is 45.1%. The last category has a text in place of its
// products and must still give a group, with no rows.
constexpr const char *Categories = R"({"categories": [
    {"name": "Hot", "revenue": 1000000, "share": 62.5, "quantity": 10, "foodCost": 45,
     "margin": 550000, "products": [
        {"name": "Plov", "revenue": 600000, "cost": 276000, "foodCost": 46, "quantity": 6},
        {"name": "Lagman", "revenue": 400000, "cost": 174000, "foodCost": 43.5, "quantity": 4}]},
    {"name": "Cheese", "revenue": 200000, "share": 12.5, "quantity": 1.25, "foodCost": 45.1,
     "margin": 109800, "products": [
        {"name": "Brie", "revenue": 200000, "cost": 90200, "foodCost": 45.1, "quantity": 1.25,
         "weightUnit": "kg"}]},
    {"name": "Empty", "products": "none"}]})";

// Red starts above 45%, not at it, and is decided for each line by itself: Hot stays plain at 45%
// although its Plov is red at 46%.
TEST_F(ReportsAnalysis, CategoriesAreGroupsOfTheirProductsWithHighFoodCostsInRed)
{
    const ReportTab tab = build(buildCategoriesTab, Categories);
    // A quantity with a weight unit gets three decimals, so 1.25 shows as "1,250 kg" in the
    // product's row, while the category, which has no unit, shows "1.25 pcs".
    EXPECT_EQ(
        reportLines(tab),
        QStringList({qs("note Revenue by item before check-level discounts. Food cost = "
                        "recipe-card cost ÷ revenue."),
                     qs("group Hot | 10 000 UZS | 62.5% of revenue · 10 pcs · food cost 45% · "
                        "margin 5 500 UZS"),
                     qs("  Plov | 6 000 UZS | 6 pcs · cost 2 760 UZS · food cost 46% (red)"),
                     qs("  Lagman | 4 000 UZS | 4 pcs · cost 1 740 UZS · food cost 43.5%"),
                     qs("group Cheese | 2 000 UZS | 12.5% of revenue · 1.25 pcs · food cost "
                        "45.1% · margin 1 098 UZS (red)"),
                     qs("  Brie | 2 000 UZS | 1,250 kg · cost 902 UZS · food cost 45.1% (red)"),
                     qs("group Empty | 0 UZS | 0% of revenue · 0 pcs · food cost 0% · margin 0 "
                        "UZS")}));
    // Without categories the note is left out as well, so the tab is truly empty and not a lone
    // explanation.
    EXPECT_TRUE(build(buildCategoriesTab, R"({"categories": []})").items.isEmpty());

    // The print lists every product one level in under its strong category line.
    QStringList printed;
    // Blocks of other kinds are passed over by the cast, so only the category and product lines
    // are compared. Each becomes its level, "strong" if bold, its name and a mark if it has a
    // colour.
    for (const auto &block : reportBlocks(tab.items))
        if (const auto *line = dynamic_cast<const ReportLine *>(block.get()))
            printed << QString::number(line->level) + (line->bold ? qs(" strong ") : qs(" "))
                           + line->name + (line->color ? qs(" (coloured)") : QString());
    // Cheese is red on the screen but has no colour in print; there only the products carry it.
    // The categories stand out by their bold type and level 0 instead.
    EXPECT_EQ(printed,
              qsl({"0 strong Hot",
                   "1 Plov (coloured)",
                   "1 Lagman",
                   "0 strong Cheese",
                   "1 Brie (coloured)",
                   "0 strong Empty"}));
}

// The drawn bar has no place in the print: the fraction, here 5 of 10, is dropped, and the label,
// value and detail are kept.
TEST_F(ReportsAnalysis, ABarPrintsAsItsLineAlone)
{
    const ReportBlocks blocks
        = reportBlocks({ReportItem::bar(qs("09:00"), 5, 10, qs("50 UZS"), qs("4 checks"))});
    ASSERT_EQ(blocks.size(), 1u);
    // The block still belongs to `blocks`, so the pointer is good only as long as that list lives.
    const auto *line = dynamic_cast<const ReportLine *>(blocks.front().get());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->name, qs("09:00"));
    EXPECT_EQ(line->value, qs("50 UZS"));
    EXPECT_EQ(line->detail, qs("4 checks"));
    EXPECT_FALSE(line->bold);
    EXPECT_EQ(line->level, 0);
    EXPECT_FALSE(line->color);
}

// The limit includes its own value: 20% is red and 19.9% is not. The amount is shown as a
// deduction, with the long minus sign and not the hyphen, and the expected strings have to use the
// same character.
TEST_F(ReportsAnalysis, DiscountsFromAFifthOfTheSubtotalAreRed)
{
    const struct
    {
        const char *name;
        // Check numbers come both as numbers and as texts, 12 and "A-13", and read alike. In the
        // last case the missing time and per cent drop out of the detail, while the missing
        // subtotal and total show as 0.
        const char *discounts;
        // The checks decide whether there is anything to show: employee totals with an empty list
        // of checks give no lines. The second box is the length of that list, so it reads 1 even
        // where the total is missing.
        QStringList lines;
    } cases[] = {
        {"19.9 and 20 per cent",
         R"({"total": 60000, "byEmployee": [{"name": "Aziz", "discounts": 60000}],
             "checks": [{"number": 12, "employee": "Aziz", "discount": 19900,
                         "at": "2025-03-05T12:30:00", "subtotal": 100000, "percent": 19.9},
                        {"number": "A-13", "employee": "Aziz", "discount": 40100,
                         "at": "2025-03-05T13:00:00", "subtotal": 200500, "percent": 20}]})",
         {qs("stats Total discounts=600 UZS; Checks with a discount=2"),
          qs("# Who gave discounts"),
          qs("Aziz | 600 UZS"),
          qs("# Discounted checks"),
          qs("Check #12 · Aziz | −199 UZS | 05.03.2025 12:30 · subtotal 1 000 UZS · 19.9%"),
          qs("Check #A-13 · Aziz | −401 UZS | 05.03.2025 13:00 · subtotal 2 005 UZS · 20% "
             "(red)")}},
        {"employee totals only",
         R"({"total": 60000, "byEmployee": [{"name": "Aziz", "discounts": 60000}], "checks": []})",
         {}},
        {"a check without its time and per cent",
         R"({"checks": [{"number": 5, "employee": "Madina", "discount": 100}]})",
         {qs("stats Total discounts=0 UZS; Checks with a discount=1"),
          qs("# Who gave discounts"),
          qs("# Discounted checks"),
          qs("Check #5 · Madina | −1 UZS | subtotal 0 UZS")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(reportLines(build(buildDiscountsTab,
                                    std::string(R"({"discounts": )") + c.discounts + "}")),
                  c.lines)
            << c.name;
}

// The counts in the boxes are the lengths of the lists, while the sums beside them are served
// totals: two refunds with a refundedTotal of 150000 read "2 · 1 500 UZS". A section appears only
// when its list has entries, and three empty lists leave the tab empty.
TEST_F(ReportsAnalysis, LossesListCancellationsDeletionsAndRefunds)
{
    const struct
    {
        const char *name;
        // Nulls are treated by their place. A refund without a number says "No check", but a
        // deletion without one drops the order from its detail, and an absent amount is "-" rather
        // than 0 UZS. Only a true boolean in `afterKitchen` marks a deletion red; the text "true"
        // on Tea does not.
        const char *losses;
        // A missing reason is spelled out for cancellations and deletions and left out for
        // refunds. Quantities follow the unit: "×2" for pieces, "0,350 kg" for a weight.
        QStringList lines;
    } cases[] = {
        {"only refunds, one without a check",
         R"({"cancellations": [], "deletions": [], "refundedTotal": 150000, "refunds": [
              {"number": 41, "by": "Aziz", "amount": 100000, "at": "2025-03-05T15:00:00",
               "method": "card_terminal", "reason": "cold soup"},
              {"number": null, "by": "Aziz", "amount": 50000, "at": "2025-03-05T16:00:00",
               "method": "cash", "reason": null}]})",
         {qs("stats Orders cancelled=0 · 0 UZS; Items deleted=0; Refunds=2 · 1 500 UZS"),
          qs("# Refunds"),
          qs("Check #41 · Aziz | −1 000 UZS | 05.03.2025 15:00 · Card · cold soup"),
          qs("No check · Aziz | −500 UZS | 05.03.2025 16:00 · Cash")}},
        {"cancellations and deletions, with and without reasons",
         R"({"cancelledTotal": 250000, "cancellations": [
               {"number": 7, "by": "Madina", "total": 250000, "at": "2025-03-05T11:00:00",
                "reason": null}],
             "deletions": [
               {"product": "Latte", "quantity": 2, "weightUnit": null, "amount": 50000,
                "at": "2025-03-05T11:10:00", "number": 8, "by": "Madina",
                "afterKitchen": false, "reason": "guest changed mind"},
               {"product": "Cheese", "quantity": 0.35, "weightUnit": "kg", "amount": null,
                "at": "2025-03-05T11:20:00", "number": null, "by": "Aziz",
                "afterKitchen": true, "reason": null},
               {"product": "Tea", "quantity": 1, "amount": 1000, "by": "Aziz",
                "afterKitchen": "true"}]})",
         {qs("stats Orders cancelled=1 · 2 500 UZS; Items deleted=3; Refunds=0 · 0 UZS"),
          qs("# Cancelled orders"),
          qs("Order #7 · Madina | 2 500 UZS | 05.03.2025 11:00 · no reason given"),
          qs("# Deleted items"),
          qs("Latte ×2 | 500 UZS | 05.03.2025 11:10 · order #8 · Madina · guest changed mind"),
          qs("Cheese 0,350 kg | - | 05.03.2025 11:20 · Aziz · after being sent to the kitchen · "
             "no reason given (red)"),
          qs("Tea ×1 | 10 UZS | Aziz · no reason given")}},
        {"nothing lost",
         R"({"cancellations": [], "deletions": [], "refunds": [], "cancelledTotal": 0})",
         {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            reportLines(build(buildLossesTab, std::string(R"({"losses": )") + c.losses + "}")),
            c.lines)
            << c.name;
}

// The three boxes are sums over the lists. Purchases of 500000 and 120000 give 6 200 UZS; closing
// values of -2000, 300000 and an absent one give 298000, shown as 2 980 UZS. An empty stock object
// still has its boxes, at zero.
TEST_F(ReportsAnalysis, StockSumsFromZeroAndListsOnlyTheMovementsThatHappened)
{
    const struct
    {
        const char *name;
        // The ledger rows add up, which helps when changing them: Rice is 0 + 5000 − 5200 = −200,
        // and Syrup is 2 + 1 + 1 − 1 − 1 + 0.5 − 0.5 = 2. Cups has neither unit nor numbers and
        // shows a bare 0.
        const char *stock;
        // The opening is always listed, even at 0, while the other movements appear only when they
        // are not zero. A negative closing is red. In a stocktake a difference of 0 is green like
        // a surplus, and the shortage line is red only when something is short. Negative
        // quantities use the long minus and negative money the hyphen, as in "−3 ml" and "-45
        // UZS".
        QStringList lines;
    } cases[] = {
        {"four empty lists",
         R"({"ledger": [], "purchases": [], "writeoffs": [], "inventories": []})",
         {qs("stats Stock on hand=0 UZS; Purchased=0 UZS; Written off=0 UZS")}},
        {"purchases, write-offs and a stocktake",
         R"({"purchases": [{"supplier": "Agro", "amount": 500000, "documents": 2},
                          {"supplier": "Milk Co", "amount": 120000, "documents": 1}],
             "writeoffs": [{"reason": "Spoilage", "cost": 30000, "count": 3}],
             "inventories": [
               {"at": "2025-03-04T20:00:00", "by": "Aziz", "shortage": -4500, "surplus": 1200,
                "lines": [
                  {"name": "Rice", "unit": "g", "expected": 1000, "counted": 1003, "diff": 3,
                   "value": 1200},
                  {"name": "Milk", "unit": "ml", "expected": 500, "counted": 497, "diff": -3,
                   "value": -4500},
                  {"name": "Buns", "unit": "pcs", "expected": 10, "counted": 10, "diff": 0,
                   "value": 0}]},
               {"at": "2025-03-05T20:00:00", "by": "Madina", "shortage": 0, "surplus": 0,
                "lines": null}]})",
         {qs("stats Stock on hand=0 UZS; Purchased=6 200 UZS; Written off=300 UZS"),
          qs("# Purchases by supplier"),
          qs("Agro | 5 000 UZS | 2 invoices"),
          qs("Milk Co | 1 200 UZS | 1 invoices"),
          qs("# Write-offs by reason"),
          qs("Spoilage | 300 UZS | 3 times (red)"),
          qs("# Stocktake 04.03.2025 20:00 · Aziz"),
          qs("Shortage / surplus | -45 UZS / +12 UZS (red)"),
          qs("Rice | +3 g | book 1 000 g · counted 1 003 g · 12 UZS (green)"),
          qs("Milk | −3 ml | book 500 ml · counted 497 ml · -45 UZS (red)"),
          qs("Buns | 0 pcs | book 10 pcs · counted 10 pcs · 0 UZS (green)"),
          qs("# Stocktake 05.03.2025 20:00 · Madina"),
          qs("Shortage / surplus | 0 UZS / +0 UZS")}},
        {"the movement of each item",
         R"({"ledger": [
               {"id": "ing-rice", "name": "Rice", "unit": "g", "opening": 0, "supply": 5000,
                "production": 0, "sales": -5200, "returns": 0, "consumed": 0, "writeoff": 0,
                "adjust": 0, "other": 0, "closing": -200, "closingValue": -2000},
               {"id": null, "name": "Syrup", "unit": "bottle", "opening": 2, "supply": 0,
                "production": 1, "sales": 0, "returns": 1, "consumed": -1, "writeoff": -1,
                "adjust": 0.5, "other": -0.5, "closing": 2, "closingValue": 300000},
               {"name": "Cups"}]})",
         {qs("stats Stock on hand=2 980 UZS; Purchased=0 UZS; Written off=0 UZS"),
          qs("# Movement for the period"),
          qs("Rice | −200 g · -20 UZS | opening 0 g · received 5 000 g · sales −5 200 g (red)"),
          qs("Syrup | 2 bottle · 3 000 UZS | opening 2 bottle · produced 1 bottle · returned "
             "from cancellations 1 bottle · used in production −1 bottle · written off −1 bottle "
             "· stocktake 0.5 bottle · other −0.5 bottle"),
          qs("Cups | 0 · 0 UZS | opening 0")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(reportLines(build(buildStockTab, std::string(R"({"stock": )") + c.stock + "}")),
                  c.lines)
            << c.name;
}

TEST_F(ReportsAnalysis, AStockItemWithItsIdOpensItsLedger)
{
    // The four kinds of id: a text, null, an empty text and a number. The closing of 5 is the same
    // throughout, so only the id can make the difference.
    const ReportTab tab = build(buildStockTab, R"({"stock": {"ledger": [
        {"id": "ing-rice", "name": "Rice", "unit": "g", "closing": 5},
        {"id": null, "name": "Syrup", "unit": "ml", "closing": 5},
        {"id": "", "name": "Blank", "unit": "ml", "closing": 5},
        {"id": 77, "name": "Numbered", "unit": "pcs", "closing": 5}]}})");
    QStringList tappable;
    for (const ReportItem &item : tab.items)
        if (item.onTap) {
            // The action has to be on both the item, which takes the tap, and the row made from
            // it.
            EXPECT_TRUE(item.made().onTap); // its chevron is painted from the made row
            tappable << item.made().label;
            // Run rather than merely found, so that `taps` shows which id and name each row
            // carries; a row bound to its neighbour's item would show here.
            item.onTap();
        }
    EXPECT_EQ(tappable, qsl({"Rice", "Numbered"}));
    // The number 77 is turned into the text "77" and opens a ledger; null and the empty text give
    // no action.
    EXPECT_EQ(taps, qsl({"ing-rice/Rice", "77/Numbered"}));
}

// A dish is red when its average is above its target, whatever share of its orders was late. Plov
// at 12.5 against 12 is red; Lagman at 12.5 against 12.5 is not, although 30% of its orders were
// over.
TEST_F(ReportsAnalysis, KitchenMarksOnlyDishesOverAPresentTarget)
{
    const ReportTab tab = build(buildKitchenTab, R"({"kitchen": [
        {"name": "Plov", "averageMinutes": 12.5, "count": 40, "norm": 12, "overNormPercent": 55},
        {"name": "Lagman", "averageMinutes": 12.5, "count": 10, "norm": 12.5,
         "overNormPercent": 30},
        {"name": "Tea", "averageMinutes": 3, "count": 90, "norm": null},
        {"name": "Samsa", "count": 5, "norm": 10}]})");
    // Without a target both the target and the share over it are left out, as for Tea. With a
    // target the share is shown even when it was not served, so Samsa reads 0%, and its absent
    // average reads 0 min.
    EXPECT_EQ(reportLines(tab),
              QStringList({qs("note From sending to the kitchen until marked “ready” on the KDS. "
                              "The target comes from the dish, its category or the location."),
                           qs("Plov | 12.5 min | 40 pcs · target 12 min · over target 55% (red)"),
                           qs("Lagman | 12.5 min | 10 pcs · target 12.5 min · over target 30%"),
                           qs("Tea | 3 min | 90 pcs"),
                           qs("Samsa | 0 min | 5 pcs · target 10 min · over target 0%")}));
    // An empty list leaves out the explanatory note too.
    EXPECT_TRUE(build(buildKitchenTab, R"({"kitchen": []})").items.isEmpty());
}

// The total alone decides whether the tab has content: with 0 the couriers are not shown even if
// the list names one, and with 3 the heading stays above an empty list.
TEST_F(ReportsAnalysis, DeliveryShowsItsCouriersOnlyWhenThereWereDeliveries)
{
    const struct
    {
        const char *name;
        // A courier's detail is put together from what is there. Sardor has nothing in transit and
        // no packing time, so only "in transit 21 min" remains, and Idle has no detail at all.
        const char *delivery;
        QStringList lines;
    } cases[] = {
        {"couriers busy and idle",
         R"({"total": 12, "delivered": 10, "active": 2, "byCourier": [
              {"name": "Bobur", "delivered": 6, "active": 2, "averageDispatchMinutes": 7,
               "averageTransitMinutes": 18.5},
              {"name": "Sardor", "delivered": 4, "active": 0, "averageDispatchMinutes": null,
               "averageTransitMinutes": 21},
              {"name": "Idle", "delivered": 0, "active": 0}]})",
         {qs("stats Deliveries=12; Delivered=10; In transit now=2"),
          qs("# By courier"),
          qs("Bobur | 6 delivered | in transit 2 · packing & dispatch 7 min · in transit 18.5 min"),
          qs("Sardor | 4 delivered | in transit 21 min"),
          qs("Idle | 0 delivered")}},
        {"no couriers",
         R"({"total": 3, "delivered": 3, "active": 0, "byCourier": []})",
         {qs("stats Deliveries=3; Delivered=3; In transit now=0"), qs("# By courier")}},
        {"total 0 with couriers",
         R"({"total": 0, "byCourier": [{"name": "Bobur", "delivered": 1}]})",
         {}},
    };
    // The reports here are complete apart from the other sections, so each case shows that
    // Delivery reads nothing but its own.
    for (const auto &c : cases)
        EXPECT_EQ(reportLines(
                      build(buildDeliveryTab, std::string(R"({"delivery": )") + c.delivery + "}")),
                  c.lines)
            << c.name;
}

} // namespace
} // namespace tovu::test
