// The money and cash tabs as tables: Products, ABC analysis and P&L; the Shifts tab with its
// choices; Cash collection, Cash book and Timesheet; and every tab fed members of the wrong kind.

#include "reports_screen.h"

#include "api_json.h"
#include "i18n/general_l10n.h"
#include "i18n/reports_l10n.h"

#include <gtest/gtest.h>

namespace tovu::test {
namespace {

using boost::json::object;

// Decodes as UTF-8 because the expected texts hold characters outside ASCII, such as "·", "–" and
// the minus sign "−". The minus sign is not the hyphen "-", and comparisons tell the two apart.
QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// Parses a test report and returns the object by value, so nothing refers to the temporary parse
// result. A typing slip in a literal, or a literal that is not an object, throws here and fails
// the test before any tab is built.
object obj(const std::string &text)
{
    return json::parse(std::string_view(text)).as_object();
}

// "label | value | sub" of each row, "# title" of each heading, "note …", "stats a=b; …". A row
// made when first read is laid out with the lines it then has.
QStringList lines(const ReportTab &tab)
{
    QStringList out;
    for (const ReportItem &item : tab.items) {
        // Reading a row through made() fills it if it was waiting. Calling lines() on a tab
        // therefore changes what is still unmade, and anything that counts waiting rows has to run
        // before it.
        const ReportItem &i = item.made();
        // A waiting row already states its kind and whether it has a sub line and a second value.
        // These three checks hold that promise against the finished row, since a layout that
        // trusted a wrong promise would have a line too many or too few.
        EXPECT_EQ(item.hasSub(), !i.sub.isEmpty()) << i.label.toStdString();
        EXPECT_EQ(item.hasValue2(), !i.value2.isEmpty()) << i.label.toStdString();
        EXPECT_EQ(item.kind, i.kind) << i.label.toStdString();
        switch (i.kind) {
        case ReportItem::Kind::Section:
            out << qs("# ") + i.label;
            break;
        case ReportItem::Kind::Note:
            out << qs("note ") + i.label;
            break;
        // Tiles are flattened to "label=value" and joined with "; ". Their colours are left out of
        // the text, so a test that cares about a colour has to look at the item itself.
        case ReportItem::Kind::Stats: {
            QStringList tiles;
            for (const ReportStat &s : i.stats)
                tiles << s.label + u'=' + s.value;
            out << qs("stats ") + tiles.join(qs("; "));
            break;
        }
        case ReportItem::Kind::Row:
        case ReportItem::Kind::LedgerRow:
        case ReportItem::Kind::Bar:
        case ReportItem::Kind::Group:
            // Label and value are written even when empty, while the sub line and second value
            // bring their own separator only when present. A row with just a sub line " - on
            // shift" thus reads " |  |  - on shift". A third part may be either of the two, so a
            // sub line that moved to value2 would read the same here.
            out << i.label + qs(" | ") + i.value + (i.sub.isEmpty() ? QString() : qs(" | ") + i.sub)
                       + (i.value2.isEmpty() ? QString() : qs(" | ") + i.value2);
            break;
        }
    }
    return out;
}

// Builds a tab from report text in a fixed setting: English, UZS and a clock standing at 18:00 on
// 5 March 2025. Tests can then compare whole lines, including durations that run to the present
// moment.
class ReportsTabs : public ::testing::Test
{
protected:
    ReportTab build(ReportTabBuilder builder,
                    const std::string &report,
                    std::function<std::function<void()>(const object &)> action = {})
    {
        // Each build replaces the fixture's report. A tab from an earlier build can still make its
        // waiting rows, because it was given a share of its own report through the context.
        held = std::make_shared<const object>(obj(report));
        // The context is a local and is gone when build() returns, so rows made later cannot lean
        // on it. They need the shared report passed as its last member.
        ReportContext c{*held,
                        reportsL(qs("en")),
                        generalL(qs("en")),
                        qs("UZS"),
                        QDateTime(QDate(2025, 3, 5), QTime(18, 0)),
                        std::move(action),
                        // Shared, as the screen's: long lists make their rows when first read.
                        lazy ? held : nullptr};
        return builder(c);
    }
    // The row whose label starts with `label`.
    const ReportItem *row(const ReportTab &tab, const QString &label)
    {
        // Returns the first match in tab order and skips headings, notes and other items that are
        // not panel rows. The result is null when nothing matches, and it must not be used after
        // `tab` is gone.
        for (const ReportItem &item : tab.items)
            if (const ReportItem &i = item.made(); i.isPanelRow() && i.label.startsWith(label))
                return &i;
        return nullptr;
    }
    // The report of the latest build. Shared rather than plain, so that a test can drop this
    // reference and see whether a tab keeps the report alive by itself.
    std::shared_ptr<const object> held;
    // When false, the builder gets no shared report and has to make its rows at once. The last
    // test compares the two ways.
    bool lazy = true;
};

// Amounts arrive in hundredths and are shown in whole units: 300000 becomes 3 000 UZS. Halves go
// up, so the cheese's 18750 (187.5) shows as 188 and its cost of 11250 (112.5) as 113.
TEST_F(ReportsTabs, ProductsShowWhatSoldInPiecesOrByWeight)
{
    const ReportTab tab = build(buildProductsTab, R"({"products": [
        {"name": "Plov", "quantity": 3, "revenue": 300000, "cost": 120000, "marginPercent": 60},
        {"name": "Tea", "revenue": 5000, "cost": 1000},
        {"name": "Samsa", "quantity": 2.5, "revenue": 25000, "cost": 10000, "marginPercent": 12.5},
        {"name": "Cheese", "quantity": 1.25, "weightUnit": "kg", "revenue": 18750, "cost": 11250}]})");
    // Tea has no quantity and counts as one piece, and without marginPercent its margin part is
    // left out. A weight is written with a comma and three decimals (1,250 kg), a count of pieces
    // with a point and no padding (2.5 pcs).
    EXPECT_EQ(lines(tab),
              QStringList({qs("Plov | 3 000 UZS | 3 pcs · cost 1 200 UZS · margin 60%"),
                           qs("Tea | 50 UZS | 1 pcs · cost 10 UZS"),
                           qs("Samsa | 250 UZS | 2.5 pcs · cost 100 UZS · margin 12.5%"),
                           qs("Cheese | 188 UZS | 1,250 kg · cost 113 UZS")}));
    EXPECT_TRUE(build(buildProductsTab, R"({"products": []})").items.isEmpty());
}

// Products are gathered by class in a fixed order, here stars, puzzles, dogs, though the dog comes
// first in the answer. Within a class the server's order stays: Plov precedes Latte despite the
// smaller margin. An unknown class ("unicorn") or none at all leaves the product out.
TEST_F(ReportsTabs, AbcGroupsComeInClassOrderWhateverTheServersOrder)
{
    const ReportTab tab = build(buildAbcTab, R"({"products": [
        {"name": "Mors", "quantity": 8, "margin": 2880, "class": "dog", "classLabel": "Dogs"},
        {"name": "Cheese", "quantity": 1.25, "weightUnit": "kg", "margin": 7500,
         "marginPercent": 40, "class": "puzzle"},
        {"name": "Plov", "quantity": 95, "margin": 25650000, "marginPercent": 60, "class": "star",
         "classLabel": "Stars"},
        {"name": "Ghost", "quantity": 1, "margin": 1, "class": "unicorn"},
        {"name": "Nameless", "quantity": 1, "margin": 1},
        {"name": "Latte", "quantity": 180, "margin": 31680000, "class": "star",
         "classLabel": "ignored after the first"}]})");
    // The notes are taken from the same text table the tab uses, so rewording them does not break
    // the test. What is checked is which note goes with which class.
    const ReportsL &t = reportsL(qs("en"));
    // A heading takes the classLabel of the first product in its class, so Latte's label is passed
    // over, and falls back to the class code when there is none ("puzzle"). The value is the
    // margin, not revenue: 2880 is 28.8, shown as 29 UZS.
    EXPECT_EQ(lines(tab),
              QStringList({qs("# Stars · 2"),
                           qs("note ") + t.abcClassA,
                           qs("Plov | 256 500 UZS | 95 pcs · margin 60%"),
                           qs("Latte | 316 800 UZS | 180 pcs"),
                           qs("# puzzle · 1"),
                           qs("note ") + t.abcFewSales,
                           qs("Cheese | 75 UZS | 1.25 pcs · margin 40%"),
                           qs("# Dogs · 1"),
                           qs("note ") + t.abcRemove,
                           qs("Mors | 29 UZS | 8 pcs")}));
    // Item 1 is the note below the first heading. Its inset is part of the layout and does not
    // appear in the text lines, hence the separate check.
    EXPECT_EQ(tab.items.at(1).inset, QMargins(4, 0, 4, 6));
    // When no product has a known class there are no groups, and the tab is empty instead of
    // showing bare headings.
    EXPECT_TRUE(
        build(buildAbcTab, R"({"products": [{"name": "Ghost", "class": "x"}]})").items.isEmpty());
}

TEST_F(ReportsTabs, ProfitAndLossRowsAndTheColourOfNet)
{
    // One profit and loss report with the lines it gives. netColor is expected in three places:
    // the net tile, the last row and the last printed line.
    struct Case
    {
        const char *name;
        const char *pnl;
        QStringList rows;
        QRgb netColor;
    };
    // Net profit is taken from the report, never worked out: in the first case gross less expenses
    // would be 60000 − 70000 = −10000, yet the missing netProfit shows as 0 and in green. Costs
    // carry the sign "−", while a negative net comes from the money format with a hyphen, "-250".
    // The service charge row and the margin sub line appear only where the report has those
    // figures.
    const Case cases[] = {
        {"no net profit, no service charge",
         R"({"revenue": 100000, "cogs": 40000, "grossProfit": 60000, "expenses": 70000})",
         {qs("stats Revenue=1 000 UZS; Gross profit=600 UZS; Net profit=0 UZS"),
          qs("# Breakdown"),
          qs("Revenue | 1 000 UZS"),
          qs("Cost of goods (by recipe cards) | −400 UZS"),
          qs("Gross profit | 600 UZS"),
          qs("Expenses | −700 UZS"),
          qs("Net profit | 0 UZS")},
         ReportGreen},
        {"a loss with a service charge",
         R"({"revenue": 100000, "cogs": 40000, "grossProfit": 60000, "grossMarginPercent": 60,
             "expenses": 90000, "serviceCharge": 5000, "netProfit": -25000})",
         {qs("stats Revenue=1 000 UZS; Gross profit=600 UZS; Net profit=-250 UZS"),
          qs("# Breakdown"),
          qs("Revenue | 1 000 UZS"),
          qs("Cost of goods (by recipe cards) | −400 UZS"),
          qs("Gross profit | 600 UZS | margin 60%"),
          qs("Expenses | −900 UZS"),
          qs("Service charge | +50 UZS"),
          qs("Net profit | -250 UZS")},
         ReportRed},
    };
    for (const Case &c : cases) {
        const ReportTab tab = build(buildPnlTab, std::string(R"({"pnl": )") + c.pnl + "}");
        EXPECT_EQ(lines(tab), c.rows) << c.name;
        // The tiles stand in a fixed order, revenue, gross, net, so index 2 is the net tile.
        EXPECT_EQ(tab.items.first().stats.at(2).color, c.netColor) << c.name;
        EXPECT_EQ(tab.items.last().color, c.netColor) << c.name;
        // The print carries the colour too.
        const ReportBlocks blocks = reportBlocks(tab.items);
        // Blocks are held by their base type. The cast yields null if the last block is not a
        // line, and the assertion then stops the test before the pointer is used.
        const auto *net = dynamic_cast<const ReportLine *>(blocks.back().get());
        ASSERT_TRUE(net);
        EXPECT_EQ(net->color, c.netColor) << c.name;
    }
}

TEST_F(ReportsTabs, ShiftRowsShowTheirCashAgainstTheExpectedDrawer)
{
    int taps = 0;
    // The builder asks this factory for a row's action and stores what it returns as onTap.
    // Nothing is counted while the tab is built; `taps` moves only when a stored function is
    // called.
    const auto action = [&](const object &) -> std::function<void()> {
        return [&] {
            ++taps;
        };
    };
    const ReportTab tab = build(buildShiftsTab,
                                R"({"shifts": [
        {"id": 1, "openedAt": "2025-03-05T09:00:00", "closedAt": "2025-03-05T21:00:00",
         "openedBy": "Madina", "orders": 40, "expectedCash": 1050000, "closingCash": 1000000},
        {"id": 2, "openedAt": "2025-03-05T09:00:00", "closedAt": "2025-03-05T21:00:00",
         "orders": 41, "expectedCash": 950000, "closingCash": 1000000,
         "acceptedAt": "2025-03-06T08:00:00Z", "acceptedBy": "Aziz"},
        {"id": 3, "openedAt": "2025-03-05T09:00:00", "closedAt": "2025-03-05T21:00:00",
         "orders": 12},
        {"id": 4, "openedAt": "2025-03-05T09:00:00", "closedAt": "2025-03-05T21:00:00",
         "orders": 5, "expectedCash": 1000.4, "closingCash": 1000},
        {"id": 5, "openedAt": "2025-03-05T09:00:00", "orders": 3}],
        "closedDays": ["2025-03-05"]})",
                                action);
    // The value compares counted with expected cash: 1000000 − 1050000 = −50000, a shortage of 500
    // UZS, and against 950000 a surplus of 500. A gap of 0.4 in the fourth shift is below one unit
    // and reads as balanced. Without cash figures the number of checks takes the value's place.
    // "day closed" follows the business day, so it shows even on the shift still open.
    EXPECT_EQ(lines(tab),
              QStringList({qs("05.03.2025 09:00 - 05.03.2025 21:00 | shortage 500 UZS | Madina · "
                              "40 checks · in drawer 10 000 UZS · day closed"),
                           qs("05.03.2025 09:00 - 05.03.2025 21:00 | surplus 500 UZS | 41 checks · "
                              "in drawer 10 000 UZS · accepted: Aziz · day closed"),
                           qs("05.03.2025 09:00 - 05.03.2025 21:00 | 12 checks | 12 checks · day "
                              "closed"),
                           qs("05.03.2025 09:00 - 05.03.2025 21:00 | balanced | 5 checks · in "
                              "drawer 10 UZS · day closed"),
                           qs("05.03.2025 09:00 - open | 3 checks | 3 checks · day closed")}));
    // A shortage is red and a surplus orange. A shift without cash figures has no colour set at
    // all, which differs from having a neutral one.
    EXPECT_EQ(tab.items.at(0).color, ReportRed);
    EXPECT_EQ(tab.items.at(1).color, ReportOrange);
    EXPECT_FALSE(tab.items.at(2).color);
    // Closed shifts act; the open one does not.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(tab.items.at(i).onTap) << i;
    // The factory above would have returned a function for this row too, so leaving it out is the
    // builder's own decision, based on the missing closedAt.
    EXPECT_FALSE(tab.items.at(4).onTap);
    tab.items.at(0).onTap();
    EXPECT_EQ(taps, 1);

    // Without the key nobody hands the tab an action: no row acts.
    const ReportTab inert = build(buildShiftsTab, R"({"shifts": [{"openedAt":
        "2025-03-05T09:00:00", "closedAt": "2025-03-05T21:00:00", "orders": 1}]})");
    // build() passes an empty std::function here, and calling one throws std::bad_function_call.
    // The builder therefore has to test the action before using it, even for a closed shift like
    // this one.
    EXPECT_FALSE(inert.items.first().onTap);
    // This report has no closedDays member, which reads as no day being closed.
    EXPECT_FALSE(lines(inert).first().contains(qs("day closed")));
}

TEST_F(ReportsTabs, AShiftOffersWhatIsStillToDoForItsBusinessDay)
{
    struct Case
    {
        const char *name;
        const char *shift;
        const char *closedDays; // null: the report has none
        // Members follow the order businessDay, closed, accept, closeDay. Those left out of an
        // initialiser below keep their defaults.
        ShiftChoices expected;
    };
    // Accepting the shift and closing its day are separate: either can be done while the other is
    // still offered. acceptedAt counts by being there, so even the unreadable "x" means accepted.
    // A shift opened at 20:30 UTC on 4 March belongs to 5 March, so a closed 4 March does not
    // settle its day. Without an opening time there is no business day to close.
    const Case cases[] = {
        {"accepted, day open",
         R"({"openedAt": "2025-03-05T04:00:00Z", "closedAt": "2025-03-05T16:00:00Z",
             "acceptedAt": "2025-03-05T17:00:00Z"})",
         "[]",
         {qs("2025-03-05"), true, false, true}},
        {"not accepted, day closed",
         R"({"openedAt": "2025-03-05T04:00:00Z", "closedAt": "2025-03-05T16:00:00Z"})",
         R"(["2025-03-05"])",
         {qs("2025-03-05"), true, true, false}},
        {"both done",
         R"({"openedAt": "2025-03-05T04:00:00Z", "closedAt": "2025-03-05T16:00:00Z",
             "acceptedAt": "x"})",
         R"(["2025-03-05"])",
         {qs("2025-03-05"), true, false, false}},
        {"opened 20:30 UTC: the next day's business day",
         R"({"openedAt": "2025-03-04T20:30:00Z", "closedAt": "2025-03-05T04:00:00Z"})",
         R"(["2025-03-04"])",
         {qs("2025-03-05"), true, true, true}},
        {"no closed days in the report",
         R"({"openedAt": "2025-03-05T04:00:00Z", "closedAt": "2025-03-05T16:00:00Z"})",
         nullptr,
         {qs("2025-03-05"), true, true, true}},
        {"still open", R"({"openedAt": "2025-03-05T04:00:00Z"})", "[]", {qs("2025-03-05")}},
        {"no opening time", R"({"closedAt": "2025-03-05T16:00:00Z"})", "[]", {QString(), true}},
    };
    for (const Case &c : cases) {
        // A null closedDays gives a report without the member, which is a different input from the
        // empty list "[]" but has to lead to the same offer to close the day.
        const object report
            = c.closedDays ? obj(std::string(R"({"closedDays": )") + c.closedDays + "}") : object();
        const ShiftChoices got = shiftChoices(obj(c.shift), report);
        EXPECT_EQ(got.businessDay, c.expected.businessDay) << c.name;
        EXPECT_EQ(got.closed, c.expected.closed) << c.name;
        EXPECT_EQ(got.accept, c.expected.accept) << c.name;
        EXPECT_EQ(got.closeDay, c.expected.closeDay) << c.name;
    }
}

// The value and the sub line depend on different members: the amount on cashInDrawer, the shift
// sentence on shiftId. The id may be of any kind, as the "s" of the second drawer shows. A null
// cashier drops the name together with its separator.
TEST_F(ReportsTabs, CashCollectionSaysWhatShouldBeInEachDrawer)
{
    const ReportTab tab = build(buildCashTab, R"({"cashCollection": [
        {"locationName": "Centre", "cashInDrawer": 350000, "shiftId": 7,
         "openedAt": "2025-03-05T09:00:00", "cashierName": "Bekzod"},
        {"locationName": "Yunusabad", "cashInDrawer": 1000, "shiftId": "s", "openedAt":
         "2025-03-05T10:00:00", "cashierName": null},
        {"locationName": "Airport", "cashInDrawer": null, "shiftId": null}]})");
    EXPECT_EQ(lines(tab),
              QStringList({qs("Centre | 3 500 UZS | Shift since 05.03.2025 09:00 · Bekzod: this is "
                              "what should be in the drawer now"),
                           qs("Yunusabad | 10 UZS | Shift since 05.03.2025 10:00: this is what "
                              "should be in the drawer now"),
                           qs("Airport | shift closed")}));
    EXPECT_TRUE(build(buildCashTab, "{}").items.isEmpty());
    // An absent cashCollection is simply an empty tab. Only the cash book treats a missing member
    // as a sign of an older server.
    EXPECT_FALSE(build(buildCashTab, "{}").needsUpdate);
}

TEST_F(ReportsTabs, CashBookLaysEveryMovementOutLineByLine)
{
    // Balances run from the opening sum: 100000 + 560000 = 660000, less 50000 gives 610000. The
    // tab prints the balances and the closing sum as sent and does not add them up, which is why a
    // closing of 1530000 can follow a last balance of 610000.
    const ReportTab tab = build(buildCashBookTab, R"({"cashBook": {
        "totals": {"income": 1480000, "outcome": 50000, "net": 1430000},
        "shifts": [
          {"openedAt": "2025-03-05T09:00:00", "closedAt": "2025-03-06T02:00:00",
           "openedBy": "Madina", "opening": 100000, "closing": 1530000,
           "lines": [
             {"at": "2025-03-05T10:45:00", "from": "2025-03-05T10:00:00", "type": "sales",
              "count": 7, "income": 560000, "balance": 660000},
             {"at": "2025-03-05T23:50:00", "type": "withdrawal", "by": "Madina",
              "note": "collection", "outcome": 50000, "balance": 610000},
             {"at": "2025-03-06T00:10:50", "from": "2025-03-06T00:10:05", "type": "sales",
              "count": 1, "orderNumber": 1042, "income": 0, "balance": 610000},
             {"at": "2025-03-06T01:00:00", "type": "tip_jar", "note": "", "balance": 610000}],
           "counted": 1530000, "closedBy": "Madina", "discrepancy": 0,
           "recounted": 1535000, "recountedBy": "Aziz", "recountDiscrepancy": 5000},
          {"openedAt": "2025-03-06T09:00:00", "closedAt": null, "opening": 0, "closing": 5000,
           "counted": 0, "discrepancy": -5000}]}})");
    // A line shows only its time while it falls on the day the shift opened, and gets its date
    // after midnight ("06.03 00:10"). A start and end within the same minute fold into one time,
    // as 00:10:05 to 00:10:50 does. An unknown type such as tip_jar shows its code. The plus sign
    // needs an income above zero.
    EXPECT_EQ(lines(tab),
              QStringList({
                  qs("# Period totals"),
                  qs("stats In=14 800 UZS; Out=−500 UZS; Net=14 300 UZS"),
                  qs("# Shift 05.03.2025 09:00 – 06.03.2025 02:00 · Madina"),
                  qs("Opening balance | 1 000 UZS | 09:00"),
                  qs("Cash sales | +5 600 UZS | 10:00–10:45 · payments: 7 | balance: 6 600 UZS"),
                  qs("Cash out (collection) | −500 UZS | 23:50 · Madina · collection | balance: "
                     "6 100 UZS"),
                  qs("Cash sales | −0 UZS | 06.03 00:10 · payments: 1 · check #1042 | balance: "
                     "6 100 UZS"),
                  qs("tip_jar | −0 UZS | 06.03 01:00 | balance: 6 100 UZS"),
                  qs("Closing balance (expected) | 15 300 UZS | 02:00"),
                  qs("Cashier's count · Madina | 15 300 UZS | balanced"),
                  qs("Manager's recount · Aziz | 15 350 UZS | surplus 50 UZS"),
                  qs("# Shift 06.03.2025 09:00 – now"),
                  qs("Opening balance | 0 UZS | 09:00"),
                  qs("Closing balance (expected) | 50 UZS"),
                  qs("Cashier's count | 0 UZS | shortage 50 UZS"),
              }));
    // Both shifts have a closing row; row() returns the first, that of the closed shift.
    const ReportItem *closing = row(tab, qs("Closing balance"));
    ASSERT_TRUE(closing);
    EXPECT_TRUE(closing->strong);
    // The sub line's colour follows the discrepancy: grey when balanced, orange for a surplus, red
    // for a shortage. The last item is the second shift's count, 0 against 5000 expected.
    EXPECT_EQ(row(tab, qs("Cashier's count · Madina"))->subColor, ReportGrey);
    EXPECT_EQ(row(tab, qs("Manager's recount"))->subColor, ReportOrange);
    EXPECT_EQ(tab.items.last().subColor, ReportRed);
    // A ledger line prints as one line with both values.
    const ReportBlocks blocks = reportBlocks(tab.items);
    // Blocks line up with the items: totals heading, tiles, shift heading, opening balance, then
    // the first sales line at index 4. A new block before it would move this index.
    const auto *sales = dynamic_cast<const ReportLine *>(blocks.at(4).get());
    ASSERT_TRUE(sales);
    EXPECT_EQ(sales->value, qs("+5 600 UZS"));
    EXPECT_EQ(sales->value2, qs("balance: 6 600 UZS"));
    EXPECT_FALSE(sales->color);

    // Older servers send none: the update note. Without shifts: no data, no totals.
    EXPECT_TRUE(build(buildCashBookTab, R"({"cashCollection": []})").needsUpdate);
    // A null cashBook counts as missing, just like an absent one.
    EXPECT_TRUE(build(buildCashBookTab, R"({"cashBook": null})").needsUpdate);
    const ReportTab empty
        = build(buildCashBookTab, R"({"cashBook": {"totals": {}, "shifts": []}})");
    EXPECT_FALSE(empty.needsUpdate);
    EXPECT_TRUE(empty.items.isEmpty());
}

TEST_F(ReportsTabs, TimesheetDurationsRunToNowWhileOnShift)
{
    // The tab is built at 18:00 on 5 March.
    const ReportTab tab = build(buildTimesheetTab, R"({"timesheet": [
        {"userName": "Madina", "clockedInAt": "2025-03-05T08:55:00", "clockedOutAt":
         "2025-03-05T16:00:00"},
        {"userName": "Bekzod", "clockedInAt": "2025-03-05T12:00:00", "clockedOutAt":
         "2025-03-05T12:59:59"},
        {"userName": "Aziz", "clockedInAt": "2025-03-05T10:30:00", "clockedOutAt": null}]})");
    // Durations are cut to whole minutes, not rounded: 12:00:00 to 12:59:59 is 0 h 59 min. Aziz
    // has not clocked out, so his time runs from 10:30 to the fixed clock's 18:00, 7 h 30 min.
    EXPECT_EQ(lines(tab),
              QStringList({qs("Madina | 7 h 5 min | 05.03.2025 08:55 - 05.03.2025 16:00"),
                           qs("Bekzod | 0 h 59 min | 05.03.2025 12:00 - 05.03.2025 12:59"),
                           qs("Aziz | 7 h 30 min | 05.03.2025 10:30 - on shift")}));
    EXPECT_TRUE(build(buildTimesheetTab, "{}").items.isEmpty());
}

TEST_F(ReportsTabs, MissingOrWronglyTypedMembersShowWhatTheRowHas)
{
    // Members the tabs need, absent or of another kind: every tab still builds its rows.
    const std::string report = R"({
        "products": [{"name": ["x"], "quantity": "3", "revenue": {}, "weightUnit": 5,
                      "class": "star"}, 7],
        "pnl": [1, 2],
        "shifts": [{"openedAt": 5, "closedAt": "soon", "orders": "many", "expectedCash": "1",
                    "closingCash": 100}, "x"],
        "closedDays": {"2025-03-05": true},
        "cashCollection": [{"locationName": 3, "cashInDrawer": "lots", "shiftId": 1,
                            "openedAt": []}],
        "cashBook": {"totals": "none", "shifts": [{"lines": [{"type": 4, "income": "1"}],
                     "counted": "x", "discrepancy": "y"}]},
        "timesheet": [{"userName": null, "clockedInAt": "not a time"}]})";
    // All the builders here read one shared report, so each also meets the broken members meant
    // for the others.
    const ReportTabBuilder builders[] = {buildProductsTab,
                                         buildAbcTab,
                                         buildPnlTab,
                                         buildShiftsTab,
                                         buildCashTab,
                                         buildCashBookTab,
                                         buildTimesheetTab};
    for (ReportTabBuilder b : builders) {
        const ReportTab tab = build(b, report, [](const object &) {
            return [] {
            };
        });
        // cashBook is an object, so the tab counts as supported by the server even though its
        // contents are of the wrong kinds.
        EXPECT_FALSE(tab.needsUpdate);
        EXPECT_FALSE(tab.items.isEmpty());
        reportBlocks(tab.items); // and prints
    }
    // Nothing is converted from text: the quantity "3" is not a number and falls back to 1, as if
    // absent. A name that is an array becomes an empty label, and the bare 7 in the list gives no
    // row.
    EXPECT_EQ(lines(build(buildProductsTab, report)),
              QStringList({qs(" | 0 UZS | 1 pcs · cost 0 UZS")}));
    // An unreadable closing time leaves the shift open. With expectedCash given as text there is
    // nothing to compare with, so the check count is the value, while the numeric closingCash of
    // 100 still shows as 1 UZS.
    EXPECT_EQ(lines(build(buildShiftsTab, report)),
              QStringList({qs(" - open | 0 checks | 0 checks · in drawer 1 UZS")}));
    // A number serves as a name ("3"), unlike an array. The unreadable amount reads as a closed
    // shift, yet the shiftId still brings the sentence, with a gap where the time would be.
    EXPECT_EQ(lines(build(buildCashTab, report)),
              QStringList({qs("3 | shift closed | Shift since : this is what should be in the "
                              "drawer now")}));
    // Without a readable start no duration can be worked out, so the value stays empty rather than
    // showing zero.
    EXPECT_EQ(lines(build(buildTimesheetTab, report)), QStringList({qs(" |  |  - on shift")}));
    const QStringList book = lines(build(buildCashBookTab, report));
    // Totals of the wrong kind count as zeros, and the outcome tile keeps its minus sign.
    EXPECT_EQ(book.at(1), qs("stats In=0 UZS; Out=−0 UZS; Net=0 UZS"));
    EXPECT_TRUE(book.contains(qs("4 | −0 UZS | balance: 0 UZS"))) << book.join(u'\n').toStdString();
}

TEST_F(ReportsTabs, LongListsMakeTheirRowsWhenFirstReadAsTheyWouldAtOnce)
{
    // One list feeds both the products and the ABC case, so its products need a known class. The
    // second has members of the wrong kinds, for which a row made late must fall back in the same
    // way.
    const std::string products = R"({"products": [
        {"name": "Plov", "quantity": 3, "revenue": 300000, "cost": 120000, "marginPercent": 60,
         "class": "star"},
        {"name": ["x"], "quantity": "3", "revenue": {}, "weightUnit": 5, "class": "dog"},
        {"name": "Cheese", "quantity": 1.25, "weightUnit": "kg", "revenue": 18750,
         "class": "puzzle"}]})";
    // Lines whose sub line is empty or not: only an empty person, unreadable stamps, a person of
    // the wrong kind, a start stamp alone, an empty note.
    const std::string book = R"({"cashBook": {"totals": {}, "shifts": [
        {"openedAt": "2025-03-05T09:00:00", "opening": 0, "closing": 0, "lines": [
          {"type": "withdrawal", "by": "", "outcome": 100, "balance": 0},
          {"type": "deposit", "at": "never", "from": 3, "income": 100, "balance": 100},
          {"type": "deposit", "by": ["x"], "income": 100, "balance": 200},
          {"type": "refund", "from": "2025-03-05T10:00:00", "outcome": 100, "balance": 100},
          {"type": "payroll", "note": "", "at": "2025-03-05T11:00:00", "balance": 100},
          {"type": "sales", "count": "x", "balance": 100},
          {"type": "tip_jar", "orderNumber": 7, "balance": 100},
          {"balance": "x"}]}]}})";
    // Employees with and without extended figures, tips, a fee, and of the wrong kinds.
    const std::string sales = R"({"sales": {"byEmployee": [
        {"name": "Madina", "orders": 12, "revenue": 1200000, "tips": 5000, "commission": 700},
        {"name": "Aziz", "orders": "x", "revenue": "y"},
        {"name": ["x"], "tips": 0}]},
      "extended": {"employees": [
        {"name": "Madina", "averageCheck": 100000, "guests": 20, "discounts": 3000},
        {"name": "Madina", "averageCheck": 1, "guests": 1}]}})";
    // The reports are held by reference, so the strings above have to outlive this table. The
    // sales report lists one employee twice in its extended figures, and both ways of building
    // must settle on the same entry.
    const struct
    {
        const char *name;
        ReportTabBuilder builder;
        const std::string &report;
    } cases[] = {{"products", buildProductsTab, products},
                 {"abc", buildAbcTab, products},
                 {"cash book", buildCashBookTab, book},
                 {"sales", buildSalesTab, sales}};
    for (const auto &c : cases) {
        // The tab built at once supplies the expected text. Only the two ways are compared with
        // each other, so this test stays valid when the wording of a row changes.
        lazy = false;
        const QStringList atOnce = lines(build(c.builder, c.report));
        lazy = true;
        const ReportTab tab = build(c.builder, c.report);
        int waiting = 0;
        for (const ReportItem &i : tab.items)
            waiting += i.lazy && !i.lazy->made ? 1 : 0;
        // Counted before lines() runs, since reading makes the rows. The bound is a minimum
        // because headings and notes need not wait: the products here give three rows, the cash
        // book more.
        EXPECT_GE(waiting, 3) << c.name; // nothing made before it is read
        // The rows keep the report they are made from.
        held.reset();
        // The fixture's own reference is gone by now, so the waiting rows are made from the share
        // the tab holds. A row that kept a plain reference to the report would read freed memory
        // here.
        EXPECT_EQ(lines(tab), atOnce) << c.name;
    }
}

} // namespace
} // namespace tovu::test
