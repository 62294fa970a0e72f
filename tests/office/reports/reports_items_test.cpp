// The reports' shared pieces as tables: period bounds at fixed clocks, the change figure, the stat
// tiles' widths, the money text, channel labels, the Sales tab's items and print, the print's
// subtitle and the workbook's file name.

#include "reports_screen.h"

#include "api_json.h"
#include "format.h"
#include "i18n/general_l10n.h"
#include "i18n/reports_l10n.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace tovu::test {
namespace {

using boost::json::object;

// Reads the literal as UTF-8, which the expected texts need: they hold signs such as ▲, · and –
// beside plain letters.
QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// Builds the time in the machine's own zone. The clock passed in and the bounds expected back are
// made the same way, so the cases hold wherever the tests run.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

const ReportsL &en()
{
    return reportsL(QStringLiteral("en"));
}

// The text must be one whole JSON object. Malformed text throws out of the parser and fails the
// test, so a typing slip in a sample cannot pass as an empty report.
object obj(const char *text)
{
    return json::parse(std::string_view(text)).as_object();
}

// The items of a tab as "kind|label|value|sub" lines, stats as "label=value(delta)".
QStringList lines(const QList<ReportItem> &items)
{
    // Colour, tap action and the other fields of an item are left out of the text, so a test that
    // compares these lines does not notice a change in them. The label, value and sub are read as
    // stored, without calling made(); a caller whose rows fill in late has to make them first.
    QStringList out;
    for (const ReportItem &i : items) {
        switch (i.kind) {
        case ReportItem::Kind::Section:
            out << QStringLiteral("# ") + i.label;
            break;
        case ReportItem::Kind::Note:
            out << QStringLiteral("note ") + i.label;
            break;
        case ReportItem::Kind::Stats: {
            QStringList tiles;
            // A tile without a change figure ends after its value. "Discounts=30 UZS" therefore
            // also asserts that no arrow is attached, and not just that the amount is right.
            for (const ReportStat &s : i.stats)
                tiles << s.label + QLatin1Char('=') + s.value
                             + (s.delta ? QLatin1Char('(') + s.delta->text + QLatin1Char(')')
                                        : QString());
            out << QStringLiteral("stats ") + tiles.join(QStringLiteral("; "));
            break;
        }
        // The four row kinds come out alike, so a bar that turned into a plain row with the same
        // texts would still match. An empty sub drops its separator too, which keeps "Cash | 9 800
        // 000 UZS" free of a trailing bar.
        case ReportItem::Kind::Row:
        case ReportItem::Kind::LedgerRow:
        case ReportItem::Kind::Bar:
        case ReportItem::Kind::Group:
            out << i.label + QStringLiteral(" | ") + i.value
                       + (i.sub.isEmpty() ? QString() : QStringLiteral(" | ") + i.sub);
            break;
        }
    }
    return out;
}

class ReportsItems : public ::testing::Test
{
protected:
    // Builds the Sales tab at a fixed clock, 5 March 2025 14:07, with no shared report in the
    // context. The rows then carry their texts at once and lines() can read them directly.
    ReportTab sales(const object &report, const QString &currency = qs("UZS"))
    {
        const ReportContext c{
            report, en(), generalL(QStringLiteral("en")), currency, local(2025, 3, 5, 14, 7), {}};
        return buildSalesTab(c);
    }
};

// The bounds are half open: the end is midnight after the last day covered. Seven days back from 5
// March is 27 February to 6 March, two days of February and five of March. The month is thirty
// days: 25 from 4 February on and five of March. A custom period with no dates picked falls back
// to today.
TEST_F(ReportsItems, PeriodBoundsAtFixedClocks)
{
    const QDateTime now = local(2025, 3, 5, 14, 7);
    struct Case
    {
        ReportPeriod period;
        std::optional<DateRange> custom;
        QDateTime start;
        QDateTime end;
    };
    const Case cases[] = {
        {ReportPeriod::today, {}, local(2025, 3, 5), local(2025, 3, 6)},
        {ReportPeriod::yesterday, {}, local(2025, 3, 4), local(2025, 3, 5)},
        {ReportPeriod::week, {}, local(2025, 2, 27), local(2025, 3, 6)},
        {ReportPeriod::month, {}, local(2025, 2, 4), local(2025, 3, 6)},
        {ReportPeriod::custom, {}, local(2025, 3, 5), local(2025, 3, 6)},
        // One day picked: the whole of it.
        {ReportPeriod::custom,
         DateRange{QDate(2025, 1, 10), QDate(2025, 1, 10)},
         local(2025, 1, 10),
         local(2025, 1, 11)},
        {ReportPeriod::custom,
         DateRange{QDate(2025, 3, 1), QDate(2025, 3, 3)},
         local(2025, 3, 1),
         local(2025, 3, 4)},
    };
    for (const Case &c : cases) {
        const auto bounds = reportRange(c.period, c.custom, now);
        // The bounds are dereferenced on the next lines, so an absent result has to stop the test
        // here.
        ASSERT_TRUE(bounds) << int(c.period);
        EXPECT_EQ(bounds->start, c.start) << int(c.period);
        EXPECT_EQ(bounds->end, c.end) << int(c.period);
    }
    // Just after midnight the day is still the new one.
    EXPECT_EQ(reportRange(ReportPeriod::today, {}, local(2025, 3, 5, 0, 1))->start,
              local(2025, 3, 5));
    // All time has no bounds at all, and callers must be ready for the empty optional.
    EXPECT_FALSE(reportRange(ReportPeriod::all, {}, now));
}

TEST_F(ReportsItems, ChangeFigure)
{
    struct Case
    {
        std::optional<double> current;
        std::optional<double> previous;
        std::optional<ReportDelta> expected;
    };
    const Case cases[] = {
        {105, 100, ReportDelta{qs("▲ 5%"), ReportGreen}},
        {99.4, 100, ReportDelta{qs("▼ 1%"), ReportRed}},
        {100.4, 100, ReportDelta{qs("= unchanged"), ReportGrey}},
        {5, 0, ReportDelta{qs("▲ new"), ReportGreen}},
        {0, 0, std::nullopt},
        {5, std::nullopt, std::nullopt},
        {std::nullopt, 5, std::nullopt},
        {97.5, 100, ReportDelta{qs("▼ 3%"), ReportRed}}, // halves away from zero
    };
    // An absent figure is printed as -1 in the failure text; no case uses that number as a real
    // one.
    for (const Case &c : cases)
        EXPECT_EQ(reportDelta(c.current, c.previous, en()), c.expected)
            << c.current.value_or(-1) << " vs " << c.previous.value_or(-1);
}

// The tile width is what remains after the gaps, divided by the tiles on a line and cut to whole
// pixels. With a gap of 8, 700 wide and four on a line gives (700 - 24) / 4 = 169, while 500 and
// three gives (500 - 16) / 3 = 161 with a pixel left over. An area of 100 still gets one tile, as
// wide as the area.
TEST_F(ReportsItems, StatTilesShareTheLine)
{
    struct Case
    {
        int width, count, perLine, tileWidth;
    };
    const Case cases[] = {
        {700, 3, 4, 169}, // a wide area keeps room for four
        {500, 3, 3, 161},
        {700, 6, 4, 169},
        {100, 3, 1, 100},
        {2000, 12, 8, 243},
    };
    for (const Case &c : cases) {
        const StatsLayout l = statsLayout(c.width, c.count);
        EXPECT_EQ(l.perLine, c.perLine) << c.width << "/" << c.count;
        EXPECT_EQ(l.tileWidth, c.tileWidth) << c.width << "/" << c.count;
    }
}

// Amounts come in minor units, a hundred to the unit shown, and are rounded twice. 149.5 becomes
// 150, then 1.5, then 2; dividing straight away would give 1.495 and show 1. Negative amounts
// mirror this. A missing amount and one far too large for an integer both read as 0.
TEST_F(ReportsItems, MoneyTextAndChannelLabels)
{
    const object report;
    const ReportContext withMenu{report, en(), generalL(QStringLiteral("en")), qs("UZS"), {}, {}};
    const ReportContext noMenu{report, en(), generalL(QStringLiteral("en")), QString(), {}, {}};
    EXPECT_EQ(withMenu.m(149.5), qs("2 UZS")); // 150 minor units: the half is rounded up first
    EXPECT_EQ(withMenu.m(-149.5), qs("-2 UZS"));
    EXPECT_EQ(withMenu.m(std::nullopt), qs("0 UZS"));
    EXPECT_EQ(withMenu.m(123456700), qs("1 234 567 UZS"));
    EXPECT_EQ(noMenu.m(100), qs("1 ")); // the blank stays without a currency
    EXPECT_EQ(withMenu.m(1e300), qs("0 UZS"));

    // Known channel codes get their label from the text tables; a code without one is shown as it
    // came, so a new channel still has a name on its row.
    EXPECT_EQ(withMenu.channelLabel(qs("pos")), qs("Till & dining room"));
    EXPECT_EQ(withMenu.channelLabel(qs("yandex_eats")), qs("Yandex Eats"));
    EXPECT_EQ(withMenu.channelLabel(qs("glovo")), qs("glovo"));
}

// With no extended part there are three tiles and no arrows. The average 8702830 is 87 028.3 and
// loses its fraction. An unknown payment method keeps its code, and its amount of 5 minor units
// rounds to 0 without losing the row. Madina's commission of 0 is left out, while her tips of
// 150000 show as 1 500.
TEST_F(ReportsItems, SalesWithoutExtendedHasThreeTilesAndPlainEmployeeRows)
{
    const ReportTab tab = sales(obj(R"({"sales":{
        "revenue": 1845000000, "orderCount": 212, "averageCheck": 8702830,
        "byPaymentMethod": [{"method": "cash", "amount": 980000000}, {"method": "bitcoin", "amount": 5}],
        "byEmployee": [{"name": "Madina", "revenue": 120000000, "orders": 14, "tips": 150000,
                        "commission": 0}],
        "promotions": [{"name": "Coffee + croissant", "revenue": 4500000, "quantity": 3}]}})"));
    EXPECT_EQ(lines(tab.items),
              QStringList({qs("stats Revenue=18 450 000 UZS; Checks=212; Average check=87 028 UZS"),
                           qs("# By payment method"),
                           qs("Cash | 9 800 000 UZS"),
                           qs("bitcoin | 0 UZS"),
                           qs("# By employee"),
                           qs("Madina | 1 200 000 UZS | 14 checks · tips 1 500 UZS"),
                           qs("# Promotions"),
                           qs("Coffee + croissant | 45 000 UZS | 3 pcs")}));
}

TEST_F(ReportsItems, SalesOverviewTilesCompareOnlyWithAPreviousPeriod)
{
    // Both reports are put together from this same piece, so the "previous" object is the one
    // difference between them and must account for every arrow and for the note.
    const char *current = R"("current": {"revenue": 110000, "orders": 11, "averageCheck": 10000,
                                         "guests": 20, "perGuest": 5500, "discounts": 3000})";
    const ReportTab without = sales(obj(
        (std::string(R"({"sales": {}, "extended": {"overview": {)") + current + "}}}").c_str()));
    // Without a previous period the note that explains the arrows is missing as well, which leaves
    // the headline as the sole item.
    ASSERT_EQ(without.items.size(), 1);
    EXPECT_EQ(lines(without.items).first(),
              qs("stats Revenue=1 100 UZS; Checks=11; Average check=100 UZS; Guests=20; "
                 "Revenue per guest=55 UZS; Discounts=30 UZS"));

    const ReportTab with = sales(obj((std::string(R"({"sales": {}, "extended": {"overview": {)")
                                      + current + R"(, "previous": {"revenue": 100000, "orders": 11,
                                         "averageCheck": 0, "guests": 25, "perGuest": 5500,
                                         "discounts": 1000}}}})")
                                         .c_str()));
    // Revenue 110000 against 100000 is up 10 %, and 20 guests against 25 are down 20 %. The
    // average check had 0 before and so counts as new. Discounts went from 1000 to 3000 yet carry
    // no arrow: that tile is not compared.
    EXPECT_EQ(lines(with.items),
              QStringList({qs("stats Revenue=1 100 UZS(▲ 10%); Checks=11(= unchanged); "
                              "Average check=100 UZS(▲ new); Guests=20(▼ 20%); "
                              "Revenue per guest=55 UZS(= unchanged); Discounts=30 UZS"),
                           qs("note Arrows: compared with the previous period of the same length "
                              "(1 000 UZS revenue, 11 checks).")}));
}

// A single channel without a fee would repeat the headline, so the section appears when there is a
// fee to show or a second channel to tell apart.
TEST_F(ReportsItems, SalesChannelsShowOnlyWhatTellsThemApart)
{
    struct Case
    {
        const char *name;
        const char *channels;
        QStringList rows; // after the headline; empty: no channel section
    };
    // A fee amount in the report is used as given. Where it is missing it is gross less net: 10000
    // - 9000 = 1000, shown as 10 UZS, and not 12.5 % of the gross, which would be 12.50. In the
    // last case the online channel drops out for its gross of 0, and the entry's own label
    // "Couriers" is shown in place of its code.
    const Case cases[] = {
        {"one channel without a fee",
         R"([{"channel": "pos", "net": 100, "gross": 100,
            "commissionPercent": 0}])",
         {}},
        {"one channel with a fee",
         R"([{"channel": "yandex_eats", "net": 8500, "gross": 10000,
            "orders": 3, "commissionPercent": 15, "commission": 1500}])",
         {qs("# By sales channel"),
          qs("Yandex Eats | 85 UZS | 3 checks · gross 100 UZS, commission 15% (15 UZS)")}},
        {"the fee from gross and net",
         R"([{"channel": "glovo", "net": 9000, "gross": 10000,
            "commissionPercent": 12.5}])",
         {qs("# By sales channel"),
          qs("glovo | 90 UZS | gross 100 UZS, commission 12.5% (10 UZS)")}},
        {"gross 0 never has a row",
         R"([{"channel": "pos", "net": 100, "gross": 100},
            {"channel": "online", "net": 0, "gross": 0, "commissionPercent": 10},
            {"channel": "own_delivery", "label": "Couriers", "net": 200, "gross": 200}])",
         {qs("# By sales channel"), qs("Till & dining room | 1 UZS"), qs("Couriers | 2 UZS")}},
    };
    for (const Case &c : cases) {
        const ReportTab tab
            = sales(obj((std::string(R"({"sales": {"byChannel": )") + c.channels + "}}").c_str()));
        // The first line is the headline, which these reports bring too; taking the rest leaves an
        // empty list when there is no channel section.
        EXPECT_EQ(lines(tab.items).mid(1), c.rows) << c.name;
    }
}

TEST_F(ReportsItems, EmployeeRowsTakeTheFirstExtendedEntryOfTheirName)
{
    // The extended entries in another order than the employees', a name twice, a number for a
    // name and an entry of nobody.
    const auto report = std::make_shared<const object>(obj(R"({"sales": {"byEmployee": [
            {"name": "Aziz", "revenue": 10000, "orders": 2, "tips": 0, "commission": 500},
            {"name": "Bekzod", "revenue": 20000, "orders": 3, "tips": 0, "commission": 0},
            {"name": "7", "revenue": 300, "orders": 1, "tips": 0, "commission": 0},
            {"name": "Dilnoza", "revenue": 400, "orders": 1, "tips": 0, "commission": 0}]},
        "extended": {"employees": [
            {"name": "Nobody", "averageCheck": 9, "guests": 9, "discounts": 9},
            {"name": 7, "averageCheck": 300, "guests": 2, "discounts": 0},
            {"name": "Aziz", "averageCheck": 5000, "guests": 4, "discounts": 0},
            {"name": "Dilnoza", "averageCheck": 400, "guests": 1, "discounts": 0},
            {"name": "Aziz", "averageCheck": 1, "guests": 1, "discounts": 100}]}})"));
    // Aziz takes the average of 5000 from his first entry, and nothing of the second, its discount
    // of 100 included. The number 7 matches the employee named "7" because names are compared as
    // text. Bekzod has no entry and keeps a plain row, and the entry for Nobody adds none.
    const QStringList expected{
        qs("# By employee"),
        qs("Aziz | 100 UZS | 2 checks · average check 50 UZS · guests 4 · commission 5 UZS"),
        qs("Bekzod | 200 UZS | 3 checks"),
        qs("7 | 3 UZS | 1 checks · average check 3 UZS · guests 2"),
        qs("Dilnoza | 4 UZS | 1 checks · average check 4 UZS · guests 1")};
    EXPECT_EQ(lines(sales(*report).items).mid(1), expected);

    // Made when first read, the last row first and the first one last: the same entries.
    const ReportContext c{*report,
                          en(),
                          generalL(QStringLiteral("en")),
                          qs("UZS"),
                          local(2025, 3, 5, 14, 7),
                          {},
                          report};
    // This context also holds the shared report as its last member, so the rows can still read it
    // when their texts are made after the tab is built.
    const ReportTab later = buildSalesTab(c);
    QList<ReportItem> made(later.items.size());
    // Going backwards shows that a row finds its extended entry by itself and does not lean on the
    // rows before it having been made. The index is signed, which lets the loop end below zero.
    for (qsizetype i = later.items.size() - 1; i >= 0; --i)
        made[i] = later.items[i].made();
    EXPECT_EQ(lines(made).mid(1), expected);
}

// A field of the wrong kind counts as missing and does not throw. Text for revenue and a list for
// the order count give 0, an object where a list belongs gives no section, and a bare 7 among the
// employees is skipped. A number as a name is still shown, as "5". An extended part that is a list
// leaves the three plain tiles.
TEST_F(ReportsItems, WrongKindsReadAsAbsent)
{
    const ReportTab tab = sales(obj(R"({"sales": {"revenue": "a lot", "orderCount": [1],
        "byPaymentMethod": {"method": "cash"}, "byEmployee": [7, {"name": 5, "orders": "x"}],
        "byChannel": [{"channel": 1, "gross": "100"}]}, "extended": []})"));
    EXPECT_EQ(lines(tab.items),
              QStringList({qs("stats Revenue=0 UZS; Checks=0; Average check=0 UZS"),
                           qs("# By employee"),
                           qs("5 | 0 UZS | 0 checks")}));
}

TEST_F(ReportsItems, SalesPrintsItsHeadlineNoteAndLines)
{
    const ReportTab tab = sales(obj(R"({"sales": {"byPaymentMethod": [{"method": "cash",
        "amount": 100}], "byEmployee": [{"name": "Aziz", "revenue": 100, "orders": 1, "tips": 0,
        "commission": 0}]}, "extended": {"overview": {"current": {"revenue": 200, "orders": 1},
        "previous": {"revenue": 100, "orders": 1}}}})"));
    // The six blocks are the tiles, the note on the arrows, then a heading and one line each for
    // payment methods and employees. The fixed indexes below rely on that order.
    const ReportBlocks blocks = reportBlocks(tab.items);
    ASSERT_EQ(blocks.size(), 6u);
    const auto *stats = dynamic_cast<const ReportStats *>(blocks[0].get());
    ASSERT_TRUE(stats);
    // On paper the change follows the figure in brackets within the same text. Discounts are
    // missing from this report and print as 0 UZS with no change beside them.
    EXPECT_EQ(stats->stats.at(0), std::pair(qs("Revenue"), qs("2 UZS (▲ 100%)")));
    EXPECT_EQ(stats->stats.at(1), std::pair(qs("Checks"), qs("1 (= unchanged)")));
    EXPECT_EQ(stats->stats.at(5), std::pair(qs("Discounts"), qs("0 UZS")));
    EXPECT_TRUE(dynamic_cast<const ReportNote *>(blocks[1].get()));
    const auto *heading = dynamic_cast<const ReportHeading *>(blocks[2].get());
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->text, qs("By payment method"));
    const auto *line = dynamic_cast<const ReportLine *>(blocks[5].get());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->name, qs("Aziz"));
    EXPECT_EQ(line->detail, qs("1 checks"));
    EXPECT_EQ(line->value, qs("1 UZS"));
    // A plain row sets none of the extras a printed line can have, so it comes out with one value
    // in the usual weight and colour.
    EXPECT_FALSE(line->value2);
    EXPECT_FALSE(line->color);
    EXPECT_FALSE(line->bold);
}

// The subtitle joins location, period and time of printing, and leaves out the location when the
// name is missing or empty. The last day shown is the day before the end bound: the week ends at
// midnight on 6 March and prints 05.03.2025. A single picked day stands without a period name, and
// a custom period without dates prints as today.
TEST_F(ReportsItems, PrintSubtitleAndWorkbookName)
{
    const QDateTime now = local(2025, 3, 5, 14, 7);
    EXPECT_EQ(reportPrintSubtitle(ReportPeriod::yesterday, {}, now, qs("Centre"), en()),
              qs("Location: Centre · Period: Yesterday, 04.03.2025 · 05.03.2025 14:07"));
    EXPECT_EQ(reportPrintSubtitle(ReportPeriod::week, {}, now, std::nullopt, en()),
              qs("Period: 7 days, 27.02.2025 – 05.03.2025 · 05.03.2025 14:07"));
    EXPECT_EQ(reportPrintSubtitle(ReportPeriod::today, {}, now, qs(""), en()),
              qs("Period: Today, 05.03.2025 · 05.03.2025 14:07"));
    const DateRange oneDay{QDate(2025, 3, 1), QDate(2025, 3, 1)};
    EXPECT_EQ(reportPrintSubtitle(ReportPeriod::custom, oneDay, now, std::nullopt, en()),
              qs("Period: 01.03.2025 · 05.03.2025 14:07"));
    EXPECT_EQ(reportPrintSubtitle(ReportPeriod::custom, std::nullopt, now, std::nullopt, en()),
              qs("Period: Today, 05.03.2025 · 05.03.2025 14:07"));
    EXPECT_EQ(reportPrintSubtitle(ReportPeriod::all, {}, now, std::nullopt, en()),
              qs("Period: All time · 05.03.2025 14:07"));

    // The workbook is named after the first day of its range, and "all" stands in when there are
    // no bounds.
    EXPECT_EQ(reportWorkbookName(reportRange(ReportPeriod::week, {}, now)),
              qs("tovu-reports-2025-02-27.xlsx"));
    EXPECT_EQ(reportWorkbookName(reportRange(ReportPeriod::all, {}, now)),
              qs("tovu-reports-all.xlsx"));
}

} // namespace
} // namespace tovu::test
