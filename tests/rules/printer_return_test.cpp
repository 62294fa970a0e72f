// The return slip in the three paper languages.

#include "printers.h"
#include "rules/receipt_fixture.h"

#include "printer.h"
#include "printer_receipt.h"

#include <gtest/gtest.h>

using namespace tovu;
using tovu::test::expected;

namespace {

// Each entry is name, unit price in hundredths and quantity. 0.3337 has a fourth decimal, so it
// shows whether the amount is worked out from the quantity as printed or from a rounded one.
const QList<ReturnSlipLine> Returned{{QStringLiteral("Плов"), 4500000, 0.5},
                                     {QStringLiteral("Чай"), 800000, 2.0},
                                     {QStringLiteral("Сыр"), 1000000, 0.3337}};

// The defaults fill the two optional rows at the end of the slip, reason and stock; a test passes
// nullopt and false to leave them out.
QStringList slip(const std::optional<QString> &reason = QStringLiteral("Невкусно"),
                 bool restock = true)
{
    return ReceiptPrinter::buildReturnSlip(
        QStringLiteral("Алишер"), Returned, QStringLiteral("cash"), reason, restock, 32);
}

} // namespace

// Labels, the payment method and the stock row follow the menu's language; item names arrive as
// text with the lines and stay Russian. The quantity column shows 0,3337 unrounded beside an
// amount based on 0.334. The total is 22 500 + 16 000 + 3 340 = 41 840.
TEST(ReturnSlip, FullLayoutInThreeLanguages)
{
    test::PrintScope scope;
    scope.setMenu(test::cafeMenu("ru"));
    // 45 000 × 0.5 = 22 500; 0.3337 counts as 0.334: 3 340; the total adds the rounded amounts
    EXPECT_EQ(slip(),
              expected({"^BIG:Чайхана Навруз",
                        "",
                        "^B:            ВОЗВРАТ",
                        "Время: 05.03.2025 09:07",
                        "Кассир: Алишер",
                        "--------------------------------",
                        "Наименование   Кол-во      Сумма",
                        "--------------------------------",
                        "Плов              0,5     22 500",
                        "Чай                 2     16 000",
                        "Сыр            0,3337      3 340",
                        "--------------------------------",
                        "^B:ВОЗВРАЩЕНО:               41 840",
                        "Способ:                 Наличные",
                        "Причина: Невкусно",
                        "Товары возвращены на склад"}));
    scope.setMenu(test::cafeMenu("uz"));
    EXPECT_EQ(slip(),
              expected({"^BIG:Чайхана Навруз",
                        "",
                        "^B:           QAYTARISH",
                        "Vaqt: 05.03.2025 09:07",
                        "Kassir: Алишер",
                        "--------------------------------",
                        "Nomi          Miqdori    Summasi",
                        "--------------------------------",
                        "Плов              0,5     22 500",
                        "Чай                 2     16 000",
                        "Сыр            0,3337      3 340",
                        "--------------------------------",
                        "^B:QAYTARILDI:               41 840",
                        "To'lov turi:                Naqd",
                        "Sabab: Невкусно",
                        "Tovarlar omborga qaytarildi"}));
    scope.setMenu(test::cafeMenu("en"));
    EXPECT_EQ(slip(),
              expected({"^BIG:Чайхана Навруз",
                        "",
                        "^B:             RETURN",
                        "Time: 05.03.2025 09:07",
                        "Cashier: Алишер",
                        "--------------------------------",
                        "Item              Qty     Amount",
                        "--------------------------------",
                        "Плов              0,5     22 500",
                        "Чай                 2     16 000",
                        "Сыр            0,3337      3 340",
                        "--------------------------------",
                        "^B:REFUNDED:                 41 840",
                        "Method:                     Cash",
                        "Reason: Невкусно",
                        "Items returned to stock"}));
}

// The first slip gives a reason that is empty and does not restock the goods, and neither row
// appears. 1250 × 1.25 = 1562,5 hundredths rounds up to 1563, so 15,63 stands both in the item row
// and in the total.
TEST(ReturnSlip, OptionalRowsAndFallbacks)
{
    test::PrintScope scope;
    // No menu: no venue, Russian words; an unknown method prints as its key
    const QStringList bare = ReceiptPrinter::buildReturnSlip(QStringLiteral("Ира"),
                                                             {{QStringLiteral("Сок"), 1250, 1.25}},
                                                             QStringLiteral("voucher"),
                                                             QString(),
                                                             false,
                                                             32);
    EXPECT_EQ(bare,
              expected({"^B:            ВОЗВРАТ",
                        "Время: 05.03.2025 09:07",
                        "Кассир: Ира",
                        "--------------------------------",
                        "Наименование   Кол-во      Сумма",
                        "--------------------------------",
                        "Сок              1,25      15,63",
                        "--------------------------------",
                        "^B:ВОЗВРАЩЕНО:                15,63",
                        "Способ:                  voucher"}));

    // The menu brings back the venue's name, which takes the first row with a blank one after it,
    // so the title is looked for at index 2.
    Menu &menu = scope.setMenu(test::cafeMenu("de"));
    menu.receiptSettings.language = QStringLiteral("de"); // not a paper language: Russian
    menu.receiptSettings.showCashier = false;
    // An absent reason acts like the empty one above: no row. The checks for missing words search
    // the joined text, so they would find a word anywhere in a row, not just at its start.
    const QStringList lines = slip(std::nullopt, false);
    EXPECT_EQ(lines[2], ReceiptPrinter::boldLine(QStringLiteral("            ВОЗВРАТ")));
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("Кассир")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Время: 05.03.2025 09:07")));
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("Причина")));
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("склад")));
    // With both optional rows gone, the method closes the slip.
    EXPECT_EQ(lines.last(), QStringLiteral("Способ:                 Наличные"));
}

// The amount is price × quantity, rounded to a whole hundredth: 3 × 0.5 = 1,5 gives 2, printed as
// 0,02, and 1999 × 0.333 = 665,667 gives 666, printed as 6,66. The negative price mirrors this
// with -6,66, and a quantity of 0 prints a bare 0 without decimals.
TEST(ReturnSlip, AmountsRoundHalfAwayFromZeroPerLine)
{
    test::PrintScope scope;
    struct Case
    {
        qint64 price;
        double qty;
        const char *amount;
    } cases[] = {
        {4500000, 0.5, "22 500"},
        {1000000, 0.3337, "3 340"},
        {3, 0.5, "0,02"},
        {1999, 0.333, "6,66"},
        {-1999, 0.333, "-6,66"},
        {100, 0, "0"},
    };
    for (const Case &c : cases) {
        const QStringList lines
            = ReceiptPrinter::buildReturnSlip(QStringLiteral("Ира"),
                                              {{QStringLiteral("x"), c.price, c.qty}},
                                              QStringLiteral("cash"),
                                              std::nullopt,
                                              false,
                                              32);
        // Index 6 is the item row: with no menu set, the title, time, cashier, rule, column heads
        // and second rule come before it.
        EXPECT_TRUE(lines[6].endsWith(QString::fromUtf8(c.amount))) << lines[6].toStdString();
    }
}
