// The X and Z report slips line by line, and the report fields that are missing, null, fractional
// or not numbers at all.

#include "rules/print_fixtures.h"

#include "api_json.h"
#include "format.h"
#include "printer.h"
#include "shift_report.h"

#include <gtest/gtest.h>

using namespace tovu;
using namespace tovu::test;

namespace {

constexpr int Width = 32;
// This prefix stands outside the width: B + row(...) pads the visible text to 32 characters first
// and then adds the markup in front.
const QString B = QChar(ReceiptPrinter::Markup) + QStringLiteral("B:");

// Pads between the two texts so that the line is exactly Width long: "Checks:" and "3" take 7 + 1
// characters, which leaves 24 spaces. Together the texts must not be longer than Width.
QString row(const QString &left, const QString &right)
{
    return left + QString(Width - left.size() - right.size(), QLatin1Char(' ')) + right;
}
// Pads on the left only, and the division drops a half: "Currency: UZS" has 13 characters, so (32
// - 13) / 2 gives 9 spaces and nothing follows the text.
QString centred(const QString &text)
{
    return QString((Width - text.size()) / 2, QLatin1Char(' ')) + text;
}
QString rule()
{
    return QString(Width, QLatin1Char('-'));
}

boost::json::object report(std::string_view text)
{
    return json::asObject(json::parse(text), "report");
}

// Amounts are in hundredths, so 6900000 prints as 69 000. The figures agree with each other:
// 50000000 + 5000000 + 1000000 - 200000 - 20000 is the expected 55780000, and the counted 55777450
// falls 2550 short of it. Keep that when changing one of them.
constexpr std::string_view FullDay = R"({
  "locationName": "Café Tovu", "openedAt": "2025-03-05T03:00:00.000Z",
  "revenue": 6900000, "orderCount": 3, "averageCheck": 2300000, "tips": 50000,
  "serviceCharge": 10000, "refunds": 20000,
  "byMethod": {"cash": 5000000, "card_terminal": 1900000},
  "openingCash": 50000000, "cashSales": 5000000, "deposits": 1000000, "withdrawals": 200000,
  "cashRefunds": 20000, "expectedCash": 55780000, "countedCash": 55777450, "discrepancy": -2550
})";

class ShiftReportSlip : public ::testing::Test
{
protected:
    void SetUp() override { language("en"); }
    // The paper language travels inside a menu, not as an argument of shiftReportLines(), so
    // switching it means handing a new menu to the print scope. A later call replaces the language
    // that SetUp() chose.
    void language(const char *code)
    {
        Menu menu;
        menu.receiptSettings.language = QString::fromLatin1(code);
        print.setMenu(menu);
    }
    // Built with the same local-time conversion and formatter as a printed time, so the expected
    // row holds in whatever time zone the test runs.
    QString opened() const
    {
        return ReceiptPrinter::dateTime(
            QDateTime::fromString(QStringLiteral("2025-03-05T03:00:00.000Z"), Qt::ISODateWithMs)
                .toLocalTime());
    }
    PrintScope print;
};

} // namespace

TEST_F(ShiftReportSlip, AZReportOfAFullDayPrintsEveryRowInOrder)
{
    const QStringList expected{
        QChar(ReceiptPrinter::Markup) + QStringLiteral("BIG:Café Tovu"),
        QString(),
        B + centred(QStringLiteral("Z-REPORT (shift close)")),
        QStringLiteral("Shift opened: ") + opened(),
        QStringLiteral("Printed: 05.03.2025 09:07"),
        QStringLiteral("Cashier: Madina"),
        rule(),
        B + row(QStringLiteral("Revenue:"), QStringLiteral("69 000")),
        row(QStringLiteral("Checks:"), QStringLiteral("3")),
        row(QStringLiteral("Average check:"), QStringLiteral("23 000")),
        row(QStringLiteral("Tips:"), QStringLiteral("500")),
        row(QStringLiteral("Service charge:"), QStringLiteral("100")),
        row(QStringLiteral("Refunds:"), QStringLiteral("200")),
        rule(),
        row(QStringLiteral("Cash:"), QStringLiteral("50 000")),
        row(QStringLiteral("Card:"), QStringLiteral("19 000")),
        rule(),
        row(QStringLiteral("Opening cash:"), QStringLiteral("500 000")),
        row(QStringLiteral("Cash sales:"), QStringLiteral("50 000")),
        row(QStringLiteral("Deposits:"), QStringLiteral("10 000")),
        row(QStringLiteral("Withdrawals:"), QStringLiteral("2 000")),
        row(QStringLiteral("Cash refunds:"), QStringLiteral("200")),
        B + row(QStringLiteral("Expected in drawer:"), QStringLiteral("557 800")),
        row(QStringLiteral("Counted:"), QStringLiteral("557 774,50")),
        B + row(QStringLiteral("Shortage:"), QStringLiteral("25,50")),
        QString(),
        centred(QStringLiteral("Currency: UZS")),
    };
    // The last argument selects the Z form, which brings its own title and the counted and
    // discrepancy rows after the expected cash. Hundredths show only when there are some: 55777450
    // becomes 557 774,50 while 55780000 becomes 557 800.
    EXPECT_EQ(shiftReportLines(
                  report(FullDay), QStringLiteral("Madina"), QStringLiteral("UZS"), Width, true),
              expected);
}

// Tips, service charge, refunds and cash refunds vanish at zero, while the drawer rows from
// opening cash to withdrawals stay. With no payment methods the two rules around them end up next
// to each other.
TEST_F(ShiftReportSlip, AnXReportOfAnEmptyShiftLeavesOutTheRowsThatAreZero)
{
    // No name, no valid opening time, no methods, nothing but zeros: the Checks row stays.
    const QStringList expected{
        B + centred(QStringLiteral("X-REPORT")),
        QStringLiteral("Printed: 05.03.2025 09:07"),
        QStringLiteral("Cashier: Madina"),
        rule(),
        B + row(QStringLiteral("Revenue:"), QStringLiteral("0")),
        row(QStringLiteral("Checks:"), QStringLiteral("0")),
        row(QStringLiteral("Average check:"), QStringLiteral("0")),
        rule(),
        rule(),
        row(QStringLiteral("Opening cash:"), QStringLiteral("0")),
        row(QStringLiteral("Cash sales:"), QStringLiteral("0")),
        row(QStringLiteral("Deposits:"), QStringLiteral("0")),
        row(QStringLiteral("Withdrawals:"), QStringLiteral("0")),
        B + row(QStringLiteral("Expected in drawer:"), QStringLiteral("0")),
        QString(),
        centred(QStringLiteral("Currency:")),
    };
    // Each bad field fails in its own way: an opening time that is no date drops its row, a text
    // as revenue counts as 0, and null is treated like a missing field.
    const auto r = report(R"({"openedAt": "yesterday", "tips": 0, "refunds": null,
                              "revenue": "a lot", "byMethod": null})");
    EXPECT_EQ(shiftReportLines(r, QStringLiteral("Madina"), QString(), Width, false), expected);
}

TEST_F(ShiftReportSlip, TheDiscrepancyPrintsAsSurplusAtZeroAndAboveAndAsShortageBelow)
{
    // The amounts are hundredths rounded to whole ones: -0.5 becomes -1 and prints as a shortage
    // of 0,01, while 0.4 becomes 0 and prints as a surplus of 0.
    const struct
    {
        const char *discrepancy;
        QString line;
    } cases[] = {
        {"0", B + row(QStringLiteral("Surplus:"), QStringLiteral("0"))},
        {"null", B + row(QStringLiteral("Surplus:"), QStringLiteral("0"))},
        {"150000", B + row(QStringLiteral("Surplus:"), QStringLiteral("1 500"))},
        {"-2550", B + row(QStringLiteral("Shortage:"), QStringLiteral("25,50"))},
        {"-0.5", B + row(QStringLiteral("Shortage:"), QStringLiteral("0,01"))}, // half away
        {"0.4", B + row(QStringLiteral("Surplus:"), QStringLiteral("0"))},
    };
    for (const auto &c : cases) {
        // The value is spliced in as raw JSON, so "null" arrives as a real null and not as a text.
        const auto r = report(std::string(R"({"discrepancy": )") + c.discrepancy + "}");
        const QStringList lines = shiftReportLines(r, QString(), QString(), Width, true);
        // The discrepancy is third from the end, ahead of the blank line and the currency.
        EXPECT_EQ(lines[lines.size() - 3], c.line) << c.discrepancy;
    }
}

TEST_F(ShiftReportSlip, ReportNumbersAreRoundedHalfAwayFromZeroAndAnythingElseIsZero)
{
    // The last two numbers are valid JSON but lie outside qint64: 18446744073709551615 is 2^64 -
    // 1, and the limit is 2^63 - 1. They give 0 instead of being clamped or wrapped. Neither the
    // text "7" nor true is converted to a number.
    const auto r = report(R"({"a": 1050.5, "b": -1050.5, "c": 7, "d": "7", "e": null,
                              "f": true, "g": 1e300, "h": 18446744073709551615})");
    const struct
    {
        const char *key;
        qint64 value;
    } cases[] = {{"a", 1051},
                 {"b", -1051},
                 {"c", 7},
                 {"d", 0},
                 {"e", 0},
                 {"f", 0},
                 {"g", 0},
                 {"h", 0},
                 {"missing", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(shiftReportNumber(r, c.key), c.value) << c.key;
}

TEST_F(ShiftReportSlip, PaperLanguagesOtherThanTheThreePrintRussianWithMethodLabelsOfTheirOwn)
{
    // The key uzum has no label, so the slip prints the key itself, whereas payme comes out as
    // "Payme".
    const auto r = report(R"({"byMethod": {"cash": 100, "payme": 200, "uzum": 300}})");
    // The Spanish case mixes two sources of text: title and revenue fall back to Russian, yet the
    // cash label is Spanish.
    const struct
    {
        const char *language;
        QString title, cash, revenue;
    } cases[] = {
        {"ru", QStringLiteral("X-ОТЧЁТ"), QStringLiteral("Наличные:"), QStringLiteral("Выручка:")},
        {"uz", QStringLiteral("X-HISOBOT"), QStringLiteral("Naqd:"), QStringLiteral("Tushum:")},
        {"en", QStringLiteral("X-REPORT"), QStringLiteral("Cash:"), QStringLiteral("Revenue:")},
        {"es", QStringLiteral("X-ОТЧЁТ"), QStringLiteral("Efectivo:"), QStringLiteral("Выручка:")},
    };
    for (const auto &c : cases) {
        language(c.language);
        const QStringList lines = shiftReportLines(r, QString(), QString(), Width, false);
        // The indexes count on a report without location and opening time: title, printed, cashier
        // (kept even with an empty name), rule, revenue at 4, checks, average, rule, and the
        // methods from 8 on.
        EXPECT_EQ(lines[0], B + centred(c.title)) << c.language;
        EXPECT_EQ(lines[4], B + row(c.revenue, QStringLiteral("0"))) << c.language;
        EXPECT_EQ(lines[8], row(c.cash, QStringLiteral("1"))) << c.language;
        EXPECT_EQ(lines[9], row(QStringLiteral("Payme:"), QStringLiteral("2"))) << c.language;
        EXPECT_EQ(lines[10], row(QStringLiteral("uzum:"), QStringLiteral("3"))) << c.language;
    }
}
