// The sales receipt and the guest bill, line by line, in the three paper languages.

#include "printers.h"
#include "rules/receipt_fixture.h"

#include "printer.h"
#include "printer_receipt.h"

#include <gtest/gtest.h>

using namespace tovu;
using tovu::test::expected;

namespace {

// Takes a whole table by reference, so its length is deduced and cannot fall out of step with the
// rows. Each row goes to the fixture's function by itself, which lets the tables use the same
// ^BIG:, ^B: and ^QR: prefixes as the inline lists below. The test:: qualifier matters: inside
// this namespace the bare name finds this template first.
template<size_t N>
QStringList expected(const char *const (&lines)[N])
{
    QStringList out;
    for (const char *line : lines)
        out += test::expected({line});
    return out;
}

// Amounts are in hundredths of the printed unit: the change of 5000 prints as 50 and the third
// payment, 1129550, as 11 295,50. Rounding is given as the positive amount taken off, so 50 prints
// as -0,50 and lowers the total. The three sales layouts depend on these exact numbers.
ReceiptPrinter::CheckExtras paidExtras()
{
    ReceiptPrinter::CheckExtras e;
    e.bonusUsed = 100000;
    e.change = 5000;
    e.payments = {{QStringLiteral("prepayment"), 2000000},
                  {QStringLiteral("cash"), 7000000},
                  {QStringLiteral("card_terminal"), 1129550}};
    e.rounding = 50;
    e.serviceCharge = 924500;
    e.tip = 500000;
    return e;
}

const QString Cashier = QStringLiteral("Алишер");

// In the item rows the quantity ends at column 21 and the amount at 32. The opening label and time
// take 24 characters and the order name 8, which leaves no blank between them, so the time wraps.
// Three guests are counted, yet headers appear just for the two who have lines. The service charge
// is worked out after the reductions: 107 000 − 8 000 − 5 550 − 1 000 = 92 450, of which 10 % is 9
// 245, total 101 695.
const char *const guestBillRu[] = {
    "^BIG:Чайхана Навруз",
    "",
    "^B:         ГОСТЕВОЙ СЧЁТ",
    "Зал: Терраса             Стол: 5",
    "Открыт: 05.03.2025",
    "08:30                   Заказ 12",
    "Гостей: 3",
    "Кассир: Алишер",
    "--------------------------------",
    "Наименование   Кол-во      Сумма",
    "--------------------------------",
    "Гость 1",
    "Чай                 1      8 000",
    "  + Лимон",
    "  * без сахара",
    "  Подарок: Чай в подарок  -8 000",
    "Самса               2     12 000",
    "  Скидка 10%              -1 200",
    "Гость 2",
    "Плов                1     45 000",
    "Шашлык          0,350     42 000",
    "  0,350 кг x 120 000",
    "--------------------------------",
    "Полная сумма:            107 000",
    "Акция: Чай в подарок      -8 000",
    "Скидка 5%:                -5 550",
    "Бонусами:                 -1 000",
    "Обслуживание 10%:          9 245",
    "^B:ИТОГО К ОПЛАТЕ:          101 695",
    "",
    "  Напечатан: 05.03.2025 09:07",
    "  Не является фискальным чеком",
    "",
    "    СПАСИБО! ЖДЁМ ВАС СНОВА!",
};

// VAT is taken out of each amount: 45 000 × 12 / 112 = 4 821,43, and 0 for the gifted tea. The
// samsa's 12 000 is what gets taxed and summed; the discount row under it is not subtracted again.
// The closing VAT row comes from the final total, tip included: 106 694,50 × 12 / 112 = 11 431,55,
// which is not the sum of the item rows.
const char *const salesReceiptRu[] = {
    "^BIG:Чайхана Навруз",
    "          ООО «Навруз»",
    "         ИНН 305123456",
    "         ул. Навои, 12",
    "       +998 71 200 00 00",
    "",
    "^B:          ЧЕК ПРОДАЖИ",
    "Зал: Терраса             Стол: 5",
    "Время: 05.03.2025 09:07 Заказ 12",
    "Кассир: Алишер",
    "--------------------------------",
    "Наименование   Кол-во      Сумма",
    "--------------------------------",
    "Плов                1     45 000",
    "  в т.ч. НДС 12%        4 821,43",
    "  Код упаковки           1234567",
    "  ИКПУ               10202001001",
    "Чай                 1      8 000",
    "  + Лимон",
    "  * без сахара",
    "  Подарок: Чай в подарок  -8 000",
    "  в т.ч. НДС 12%               0",
    "Шашлык          0,350     42 000",
    "  0,350 кг x 120 000",
    "  в т.ч. НДС 12%           4 500",
    "Самса               2     12 000",
    "  Скидка 10%              -1 200",
    "  в т.ч. НДС 12%        1 285,71",
    "--------------------------------",
    "Сумма:                   107 000",
    "Акция: Чай в подарок      -8 000",
    "Скидка 5%:                -5 550",
    "Бонусами:                 -1 000",
    "Обслуживание 10%:          9 245",
    "Чаевые:                    5 000",
    "Округление:                -0,50",
    "^B:ИТОГО К ОПЛАТЕ:       106 694,50",
    "в т.ч. НДС 12%:        11 431,55",
    "--------------------------------",
    "Оплата:",
    "  Предоплата              20 000",
    "  Наличные                70 000",
    "  Humo                 11 295,50",
    "  Сдача                       50",
    "",
    "^QR:http://127.0.0.1:8780/r/0b7c3f52-1d2e-4c8a-9f10-6a5b4c3d2e1f",
    "         Оцените визит",
    "",
    "            Спасибо!",
};

// Labels and units change with the paper language, but dish and modifier names stay Russian on
// this bill, unlike on the Uzbek sales receipt. Centred rows put the odd blank on the right: the
// printing row has 29 characters, so 1 blank goes before it.
const char *const guestBillUz[] = {
    "^BIG:Чайхана Навруз",
    "",
    "^B:         MEHMON HISOBI",
    "Zal: Терраса             Stol: 5",
    "Ochildi: 05.03.2025",
    "08:30                   Заказ 12",
    "Mehmonlar: 3",
    "Kassir: Алишер",
    "--------------------------------",
    "Nomi          Miqdori    Summasi",
    "--------------------------------",
    "Mehmon 1",
    "Чай                 1      8 000",
    "  + Лимон",
    "  * без сахара",
    "  Sovg'a: Чай в подарок   -8 000",
    "Самса               2     12 000",
    "  Chegirma 10%            -1 200",
    "Mehmon 2",
    "Плов                1     45 000",
    "Шашлык          0,350     42 000",
    "  0,350 kg x 120 000",
    "--------------------------------",
    "To'liq summa:            107 000",
    "Aksiya: Чай в подарок     -8 000",
    "Chegirma 5%:              -5 550",
    "Bonuslar:                 -1 000",
    "Xizmat haqi 10%:           9 245",
    "^B:JAMI TO'LOV:             101 695",
    "",
    " Chop etildi: 05.03.2025 09:07",
    "        Fiskal chek emas",
    "",
    "    СПАСИБО! ЖДЁМ ВАС СНОВА!",
};

// Dish and modifier names are translated here, while the guest's note, the promotion and the order
// name are not. The closing VAT row has a label of its own, where Russian and English reuse the
// one of the item rows.
const char *const salesReceiptUz[] = {
    "^BIG:Чайхана Навруз",
    "          ООО «Навруз»",
    "         STIR 305123456",
    "         ул. Навои, 12",
    "       +998 71 200 00 00",
    "",
    "^B:          SOTUV CHEKI",
    "Zal: Терраса             Stol: 5",
    "Vaqt: 05.03.2025 09:07  Заказ 12",
    "Kassir: Алишер",
    "--------------------------------",
    "Nomi          Miqdori    Summasi",
    "--------------------------------",
    "Osh                 1     45 000",
    "  sh.j., QQS 12%        4 821,43",
    "  Qadoqlash kodi         1234567",
    "  MXIK               10202001001",
    "Choy                1      8 000",
    "  + Limon",
    "  * без сахара",
    "  Sovg'a: Чай в подарок   -8 000",
    "  sh.j., QQS 12%               0",
    "Shashlik        0,350     42 000",
    "  0,350 kg x 120 000",
    "  sh.j., QQS 12%           4 500",
    "Somsa               2     12 000",
    "  Chegirma 10%            -1 200",
    "  sh.j., QQS 12%        1 285,71",
    "--------------------------------",
    "Summa:                   107 000",
    "Aksiya: Чай в подарок     -8 000",
    "Chegirma 5%:              -5 550",
    "Bonuslar:                 -1 000",
    "Xizmat haqi 10%:           9 245",
    "Choychaqa:                 5 000",
    "Yaxlitlash:                -0,50",
    "^B:JAMI TO'LOV:          106 694,50",
    "Jami QQS 12%:          11 431,55",
    "--------------------------------",
    "To'lov:",
    "  Oldindan to'lov         20 000",
    "  Naqd                    70 000",
    "  Humo                 11 295,50",
    "  Qaytim                      50",
    "",
    "^QR:http://127.0.0.1:8780/r/0b7c3f52-1d2e-4c8a-9f10-6a5b4c3d2e1f",
    "       Tashrifni baholang",
    "",
    "            Спасибо!",
};

// Serves two checks, the bill built with just the bonus and the bill built with the extras of a
// paid sale; both must match it row for row. The opened row wraps as in Russian, since its label
// has the same length.
const char *const guestBillEn[] = {
    "^BIG:Чайхана Навруз",
    "",
    "^B:           GUEST BILL",
    "Hall: Терраса           Table: 5",
    "Opened: 05.03.2025",
    "08:30                   Заказ 12",
    "Guests: 3",
    "Cashier: Алишер",
    "--------------------------------",
    "Item              Qty     Amount",
    "--------------------------------",
    "Guest 1",
    "Чай                 1      8 000",
    "  + Лимон",
    "  * без сахара",
    "  Gift: Чай в подарок     -8 000",
    "Самса               2     12 000",
    "  Discount 10%            -1 200",
    "Guest 2",
    "Плов                1     45 000",
    "Шашлык          0,350     42 000",
    "  0,350 kg x 120 000",
    "--------------------------------",
    "Subtotal:                107 000",
    "Promo: Чай в подарок      -8 000",
    "Discount 5%:              -5 550",
    "Bonus:                    -1 000",
    "Service charge 10%:        9 245",
    "^B:TOTAL DUE:               101 695",
    "",
    "   Printed: 05.03.2025 09:07",
    "      Not a fiscal receipt",
    "",
    "    СПАСИБО! ЖДЁМ ВАС СНОВА!",
};

const char *const salesReceiptEn[] = {
    "^BIG:Чайхана Навруз",
    "          ООО «Навруз»",
    "        Tax ID 305123456",
    "         ул. Навои, 12",
    "       +998 71 200 00 00",
    "",
    "^B:         SALES RECEIPT",
    "Hall: Терраса           Table: 5",
    "Time: 05.03.2025 09:07  Заказ 12",
    "Cashier: Алишер",
    "--------------------------------",
    "Item              Qty     Amount",
    "--------------------------------",
    "Plov                1     45 000",
    "  incl. VAT 12%         4 821,43",
    "  Package code           1234567",
    "  IKPU               10202001001",
    "Tea                 1      8 000",
    "  + Lemon",
    "  * без сахара",
    "  Gift: Чай в подарок     -8 000",
    "  incl. VAT 12%                0",
    "Kebab           0,350     42 000",
    "  0,350 kg x 120 000",
    "  incl. VAT 12%            4 500",
    "Samsa               2     12 000",
    "  Discount 10%            -1 200",
    "  incl. VAT 12%         1 285,71",
    "--------------------------------",
    "Subtotal:                107 000",
    "Promo: Чай в подарок      -8 000",
    "Discount 5%:              -5 550",
    "Bonus:                    -1 000",
    "Service charge 10%:        9 245",
    "Tip:                       5 000",
    "Rounding:                  -0,50",
    "^B:TOTAL DUE:            106 694,50",
    "incl. VAT 12%:         11 431,55",
    "--------------------------------",
    "Payment:",
    "  Prepayment              20 000",
    "  Cash                    70 000",
    "  Humo                 11 295,50",
    "  Change                      50",
    "",
    "^QR:http://127.0.0.1:8780/r/0b7c3f52-1d2e-4c8a-9f10-6a5b4c3d2e1f",
    "        Rate your visit",
    "",
    "            Спасибо!",
};
} // namespace

TEST(GuestBill, FullLayoutInThreeLanguages)
{
    // The layouts expect 05.03.2025 09:07 as the printing time and no test sets a clock itself, so
    // they depend on the fixture holding the time there.
    test::PrintScope scope;
    const ReceiptPrinter::CheckExtras bonus{.bonusUsed = 100000};
    scope.setMenu(test::cafeMenu("ru"));
    EXPECT_EQ(ReceiptPrinter::buildCheck(Cashier, test::cafeOrder(), true, 32, bonus),
              expected(guestBillRu));
    scope.setMenu(test::cafeMenu("uz"));
    EXPECT_EQ(ReceiptPrinter::buildCheck(Cashier, test::cafeOrder(), true, 32, bonus),
              expected(guestBillUz));
    scope.setMenu(test::cafeMenu("en"));
    EXPECT_EQ(ReceiptPrinter::buildCheck(Cashier, test::cafeOrder(), true, 32, bonus),
              expected(guestBillEn));
    // The guest bill reads no payments, change, tip or service charge of the caller
    EXPECT_EQ(ReceiptPrinter::buildCheck(Cashier,
                                         test::cafeOrder(),
                                         true,
                                         32,
                                         [] {
                                             // Filled with the paid sale's values, so a payment,
                                             // change or tip leaking into the bill would add a row
                                             // or move the total. The bonus is set again to keep
                                             // it equal to the one above, whatever paidExtras
                                             // holds.
                                             auto e = paidExtras();
                                             e.bonusUsed = 100000;
                                             return e;
                                         }()),
              expected(guestBillEn));
}

// The same order with false as the third argument, which asks for the sales receipt. Service
// charge, tip and rounding come from the caller: 107 000 − 8 000 − 5 550 − 1 000 + 9 245 + 5 000 −
// 0,50 = 106 694,50.
TEST(SalesReceipt, FullLayoutInThreeLanguages)
{
    test::PrintScope scope;
    scope.setMenu(test::cafeMenu("ru"));
    EXPECT_EQ(ReceiptPrinter::buildCheck(Cashier, test::cafeOrder(), false, 32, paidExtras()),
              expected(salesReceiptRu));
    scope.setMenu(test::cafeMenu("uz"));
    EXPECT_EQ(ReceiptPrinter::buildCheck(Cashier, test::cafeOrder(), false, 32, paidExtras()),
              expected(salesReceiptUz));
    scope.setMenu(test::cafeMenu("en"));
    EXPECT_EQ(ReceiptPrinter::buildCheck(Cashier, test::cafeOrder(), false, 32, paidExtras()),
              expected(salesReceiptEn));
}

namespace {

// A plain order of one dish, 1 guest, no table.
ReceiptOrder plainOrder(qint64 price = 2500000)
{
    // Creation at 09:00 differs from the printing time of 09:07, so a test can tell which of the
    // two a row shows.
    ReceiptOrder order;
    order.clientUuid = QStringLiteral("c1");
    order.name = QStringLiteral("Заказ 3");
    order.createdAt = QDateTime(QDate(2025, 3, 5), QTime(9, 0));
    ReceiptLine line;
    line.product = test::product("lagman", test::names("Лагман", "Lag'mon", "Lagman"), price);
    // The three prices agree and the quantity stays at its default, which prints as 1, so the line
    // shows no saving of its own.
    line.unitPrice = line.baseUnitPrice = line.total = price;
    order.lines = {line};
    // Equal total and full subtotal mean no reduction. A test that adds a discount lowers the
    // total itself.
    order.total = order.fullSubtotal = price;
    return order;
}

// Finds the first row that begins with the given text, or gives -1. Matching a prefix spares the
// tests the padding and the amount, but leading blanks count: an indented row is found just with
// its indent.
qsizetype indexOf(const QStringList &lines, const QString &start)
{
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(start))
            return i;
    return -1;
}

bool hasLine(const QStringList &lines, const QString &start)
{
    return indexOf(lines, start) >= 0;
}

} // namespace

// With no setMenu call there is no venue and there are no VAT or code rows, yet the review QR and
// the thanks still print by default. With nothing taken off, the total follows the items directly.
// The time row shows 09:07, the printing time, not the order's 09:00.
TEST(SalesReceipt, WithoutAMenuTheDefaultLayoutAndRussianWords)
{
    test::PrintScope scope;
    EXPECT_EQ(ReceiptPrinter::buildCheck(QStringLiteral("Ира"),
                                         plainOrder(),
                                         false,
                                         32,
                                         {.payments = {{QStringLiteral("cash"), 2500000}}}),
              expected({"^B:          ЧЕК ПРОДАЖИ",
                        "Время: 05.03.2025 09:07  Заказ 3",
                        "Кассир: Ира",
                        "--------------------------------",
                        "Наименование   Кол-во      Сумма",
                        "--------------------------------",
                        "Лагман              1     25 000",
                        "--------------------------------",
                        "^B:ИТОГО К ОПЛАТЕ:           25 000",
                        "--------------------------------",
                        "Оплата:",
                        "  Наличные                25 000",
                        "",
                        "^QR:http://127.0.0.1:8780/r/c1",
                        "         Оцените визит",
                        "",
                        "            Спасибо!"}));
}

// The opened row shows the order's 09:00 and just fits: 24 characters, 1 blank and the 7 of the
// order name make 32. The order name of the full layout is one longer, which is why the row wraps
// there.
TEST(GuestBill, WithoutAMenuAndWithOneGuestAndNoReductions)
{
    test::PrintScope scope;
    // No venue, no table, no guests line, no guest headers, but always the subtotal
    EXPECT_EQ(ReceiptPrinter::buildCheck(QStringLiteral("Ира"), plainOrder(), true, 32),
              expected({"^B:         ГОСТЕВОЙ СЧЁТ",
                        "Открыт: 05.03.2025 09:00 Заказ 3",
                        "Кассир: Ира",
                        "--------------------------------",
                        "Наименование   Кол-во      Сумма",
                        "--------------------------------",
                        "Лагман              1     25 000",
                        "--------------------------------",
                        "Полная сумма:             25 000",
                        "^B:ИТОГО К ОПЛАТЕ:           25 000",
                        "",
                        "  Напечатан: 05.03.2025 09:07",
                        "  Не является фискальным чеком",
                        "",
                        "    СПАСИБО! ЖДЁМ ВАС СНОВА!"}));
}

TEST(GuestBill, BanquetPrepaymentServiceChargeAndRounding)
{
    test::PrintScope scope;
    // The reference is to the menu in use: fields changed through it take effect at the next
    // buildCheck, which the second half of the test relies on.
    Menu &menu = scope.setMenu();
    menu.serviceChargePercent = 12.5;
    menu.capabilities.roundTotals = true;
    ReceiptOrder order = plainOrder(2345678);
    // These 15 characters leave 16 for the left side after one blank. "Открыт: 05.03.2025" needs
    // 18, so the break comes right after the label, and the date and time then fill the 16
    // exactly.
    order.name = QStringLiteral("Банкет: Каримов");
    order.prepaid = 1000000;
    // The sum below is 23 456,78 − 10 000 + 1 682 = 15 138,78; rounding takes off the 0,78 and
    // leaves 15 138. The comparison runs from the subtotal to the last row, so it pins the order
    // of the rows as well.
    const QStringList lines = ReceiptPrinter::buildCheck(QStringLiteral("Ира"), order, true, 32);
    // Service on 23 456,78 − 10 000 = 13 456,78 at 12.5 % = 1 682,10 → 1 682 whole units
    EXPECT_EQ(lines.mid(indexOf(lines, QStringLiteral("Полная сумма:"))),
              expected({"Полная сумма:          23 456,78",
                        "Предоплата банкета:      -10 000",
                        "Обслуживание 12.5%:        1 682",
                        "Округление:                -0,78",
                        "^B:ИТОГО К ОПЛАТЕ:           15 138",
                        "",
                        "  Напечатан: 05.03.2025 09:07",
                        "  Не является фискальным чеком",
                        "",
                        "    СПАСИБО! ЖДЁМ ВАС СНОВА!"}));
    // The banquet's name leaves too little room: the label wraps, one blank before the name
    EXPECT_TRUE(lines.contains(QStringLiteral("Открыт:")));
    EXPECT_TRUE(lines.contains(QStringLiteral("05.03.2025 09:00 Банкет: Каримов")));

    // A deposit larger than the order counts only up to its total; without rounded totals no
    // rounding row
    menu.capabilities.roundTotals = false;
    // This is 999 999,99 against an order of 23 456,78. Once the capped deposit is off, nothing is
    // left to charge service on, so that row goes too, though the menu still asks for 12.5 %, and
    // the total stops at 0 instead of going negative.
    order.prepaid = 99999999;
    const QStringList capped = ReceiptPrinter::buildCheck(QStringLiteral("Ира"), order, true, 32);
    EXPECT_TRUE(capped.contains(QStringLiteral("Предоплата банкета:   -23 456,78")));
    EXPECT_FALSE(hasLine(capped, QStringLiteral("Обслуживание")));
    EXPECT_FALSE(hasLine(capped, QStringLiteral("Округление")));
    EXPECT_TRUE(capped.contains(ReceiptPrinter::boldLine(
        QStringLiteral("ИТОГО К ОПЛАТЕ:") + QString(16, QLatin1Char(' ')) + QStringLiteral("0"))));
}

// Both papers share one rule: without a zone its label drops out, and the table keeps its place at
// the right edge, 21 blanks before 11 characters.
TEST(Receipts, TableRows)
{
    test::PrintScope scope;
    ReceiptOrder order = plainOrder();
    MenuTable table;
    table.name = QStringLiteral("VIP 2");
    order.table = table;
    // No zone: an empty left side
    for (const bool preCheck : {true, false}) {
        const QStringList lines
            = ReceiptPrinter::buildCheck(QStringLiteral("Ира"), order, preCheck, 32);
        EXPECT_TRUE(lines.contains(QString(21, QLatin1Char(' ')) + QStringLiteral("Стол: VIP 2")))
            << preCheck;
        EXPECT_FALSE(hasLine(lines, QStringLiteral("Зал"))) << preCheck;
    }
}

// The line of guest 3 comes first and that of guest 1 second. The bill sorts the headers by guest
// number and prints that number, so the second header reads 3, not 2.
TEST(Receipts, GuestHeadersInGuestOrder)
{
    test::PrintScope scope;
    ReceiptOrder order = plainOrder();
    ReceiptLine second = order.lines[0];
    second.product.name = test::names("Чай", "Choy", "Tea");
    order.lines[0].guest = 3;
    second.guest = 1;
    order.lines.push_back(second);
    const QStringList lines = ReceiptPrinter::buildCheck(QStringLiteral("Ира"), order, true, 32);
    // Both headers must be found before the rows after them are read: the two ASSERTs end the test
    // on -1 rather than let it index from a missing header.
    const qsizetype one = indexOf(lines, QStringLiteral("Гость 1"));
    const qsizetype three = indexOf(lines, QStringLiteral("Гость 3"));
    ASSERT_GE(one, 0);
    ASSERT_GT(three, one);
    EXPECT_TRUE(lines[one + 1].startsWith(QStringLiteral("Чай")));
    EXPECT_TRUE(lines[three + 1].startsWith(QStringLiteral("Лагман")));
    // The sales receipt keeps the order of the lines and has no guest headers
    const QStringList paid = ReceiptPrinter::buildCheck(QStringLiteral("Ира"), order, false, 32);
    EXPECT_FALSE(hasLine(paid, QStringLiteral("Гость")));
    EXPECT_LT(indexOf(paid, QStringLiteral("Лагман")), indexOf(paid, QStringLiteral("Чай")));
}

TEST(Receipts, DiscountRows)
{
    test::PrintScope scope;
    // The presets, amount and percent say how the discount came about; discount is the sum really
    // taken off. The rate shows in the label when it explains the whole sum, while a preset prints
    // under its name and an exact amount without a rate. In the last case the preset covers 250000
    // of 300000, so the remaining 50000 prints as -500 in a row without the 10 %. A preset that
    // saves 0 prints no row.
    struct Case
    {
        const char *what;
        QList<NamedSaving> presets;
        std::optional<qint64> amount;
        qint64 percent;
        qint64 discount;
        QStringList rows;
    } cases[] = {
        {"percent", {}, std::nullopt, 10, 250000, expected({"Скидка 10%:               -2 500"})},
        {"exact amount", {}, 300000, 0, 300000, expected({"Скидка:                   -3 000"})},
        {"presets explain it all",
         {{QStringLiteral("Студент"), 250000}, {QStringLiteral("Пусто"), 0}},
         std::nullopt,
         0,
         250000,
         expected({"Скидка: Студент           -2 500"})},
        {"preset and a rest",
         {{QStringLiteral("Студент"), 250000}},
         std::nullopt,
         10,
         300000,
         expected({"Скидка: Студент           -2 500", "Скидка:                     -500"})},
    };
    for (const Case &c : cases) {
        ReceiptOrder order = plainOrder();
        order.appliedDiscounts = c.presets;
        order.discountAmount = c.amount;
        order.discountPercent = c.percent;
        order.discount = c.discount;
        order.total = order.fullSubtotal - c.discount;
        for (const bool preCheck : {true, false}) {
            const QStringList lines
                = ReceiptPrinter::buildCheck(QStringLiteral("Ира"), order, preCheck, 32);
            // The slice from the first discount row must equal the expected rows, and the text
            // after it must not name a discount again, so a surplus row fails too.
            const qsizetype at = indexOf(lines, QStringLiteral("Скидка"));
            ASSERT_GE(at, 0) << c.what;
            EXPECT_EQ(lines.mid(at, c.rows.size()), c.rows) << c.what << " " << preCheck;
            EXPECT_FALSE(lines.mid(at + c.rows.size())
                             .join(QLatin1Char('\n'))
                             .contains(QStringLiteral("Скидка")))
                << c.what;
        }
    }
}

// Service charge and tip raise the total but are no reductions, so the receipt goes from the items
// straight to them without a subtotal row: 25 000 + 2 500 + 1 000 = 28 500. With no menu the
// service label shows no rate.
TEST(SalesReceipt, WithoutReductionsNoSubtotalBlock)
{
    test::PrintScope scope;
    const QStringList lines = ReceiptPrinter::buildCheck(
        QStringLiteral("Ира"), plainOrder(), false, 32, {.serviceCharge = 250000, .tip = 100000});
    const qsizetype item = indexOf(lines, QStringLiteral("Лагман"));
    EXPECT_EQ(lines.mid(item + 1, 5),
              expected({"--------------------------------",
                        "Обслуживание:              2 500",
                        "Чаевые:                    1 000",
                        "^B:ИТОГО К ОПЛАТЕ:           28 500",
                        "--------------------------------"}));
    // A change of 0 prints no change row
    EXPECT_FALSE(hasLine(lines, QStringLiteral("  Сдача")));
}

// The line names a promotion but has no saving set. The check compares whole rows, so the label
// must stand without a 0 and without trailing blanks.
TEST(Receipts, PromotionWithoutSavingHasAnEmptyRightSide)
{
    test::PrintScope scope;
    ReceiptOrder order = plainOrder();
    order.lines[0].promotionId = QStringLiteral("combo");
    order.lines[0].promotionKind = QStringLiteral("combo");
    for (const bool preCheck : {true, false}) {
        const QStringList lines
            = ReceiptPrinter::buildCheck(QStringLiteral("Ира"), order, preCheck, 32);
        // The label alone, with no amount after it
        EXPECT_TRUE(lines.contains(QStringLiteral("  Акция:"))) << preCheck;
    }
}

// The switches add up: none is set back, so later checks run with the earlier ones still in force.
// Both lambdas rebuild the paper on every call and so see the menu as it is at that moment.
TEST(SalesReceipt, LayoutSwitches)
{
    test::PrintScope scope;
    Menu &menu = scope.setMenu(test::cafeMenu("ru"));
    ReceiptLayout &l = menu.receiptSettings;
    const ReceiptOrder order = test::cafeOrder();
    auto paid = [&] {
        return ReceiptPrinter::buildCheck(Cashier, order, false, 32, paidExtras());
    };
    auto bill = [&] {
        return ReceiptPrinter::buildCheck(Cashier, order, true, 32, {});
    };

    // Hides the cashier on the sales receipt; the guest bill goes on printing the row.
    l.showCashier = false;
    EXPECT_FALSE(hasLine(paid(), QStringLiteral("Кассир")));
    EXPECT_TRUE(hasLine(bill(), QStringLiteral("Кассир: Алишер")));
    l.showItemCodes = false;
    EXPECT_FALSE(hasLine(paid(), QStringLiteral("  ИКПУ")));
    EXPECT_FALSE(hasLine(paid(), QStringLiteral("  Код упаковки")));
    // Built from no address, the QR line is just its mark, so the prefix search would find a QR of
    // whatever content. This has to come before the promo QR is set further down. The caption goes
    // together with the code.
    l.showReviewQr = false;
    EXPECT_FALSE(hasLine(paid(), ReceiptPrinter::qrLine(QString())));
    EXPECT_FALSE(hasLine(paid(), QStringLiteral("         Оцените визит")));
    l.vatPercent = 0;
    EXPECT_FALSE(hasLine(paid(), QStringLiteral("  в т.ч. НДС")));
    EXPECT_FALSE(hasLine(paid(), QStringLiteral("в т.ч. НДС")));
    // The order-number switch changes nothing
    const QStringList before = paid();
    l.showOrderNumber = false;
    EXPECT_EQ(paid(), before);

    // A promo QR with its caption under the header lines; the guest bill has none of it
    l.promoQrUrl = QStringLiteral("https://t.me/navruz_bot");
    l.promoQrText = QStringLiteral("Бонусы в боте");
    const QStringList withPromo = paid();
    const qsizetype qr = withPromo.indexOf(ReceiptPrinter::qrLine(l.promoQrUrl));
    // Also guards the next two lookups: at 0 or -1 there would be no row at qr - 1.
    ASSERT_GT(qr, 0);
    EXPECT_EQ(withPromo[qr - 1], QStringLiteral("       +998 71 200 00 00"));
    EXPECT_EQ(withPromo[qr + 1], QStringLiteral("         Бонусы в боте"));
    EXPECT_FALSE(bill().contains(ReceiptPrinter::qrLine(l.promoQrUrl)));
    EXPECT_FALSE(hasLine(bill(), QStringLiteral("         ИНН")));

    // A legal name equal to the venue's name is not repeated
    l.legalName = *menu.locationName;
    EXPECT_EQ(paid().count(QStringLiteral("       Чайхана Навруз")), 0);
}

// A logo takes the top row and turns the venue's name from big print into a bold centred row under
// it. Without a logo that can print, the name returns in big print.
TEST(Receipts, LogoAndVenueName)
{
    test::PrintScope scope;
    Menu &menu = scope.setMenu(test::cafeMenu("ru"));
    ReceiptLayout &l = menu.receiptSettings;
    l.logoWidth = 16;
    l.logoHeight = 2;
    // At one bit a dot, 16 dots make 2 bytes a row and 2 rows make 4 bytes; the 3 bytes used
    // further down fall short of that.
    l.logoBytes = QByteArray(4, char(0xFF));
    const QString logo = QChar(ReceiptPrinter::Markup) + QStringLiteral("LOGO");
    const QString boldName = ReceiptPrinter::boldLine(QStringLiteral("         Чайхана Навруз"));
    for (const bool preCheck : {true, false}) {
        QStringList lines = ReceiptPrinter::buildCheck(Cashier, test::cafeOrder(), preCheck, 32);
        EXPECT_EQ(lines.mid(0, 2), (QStringList{logo, boldName})) << preCheck;
        // Name switched off: the logo stands for it
        l.showName = false;
        lines = ReceiptPrinter::buildCheck(Cashier, test::cafeOrder(), preCheck, 32);
        EXPECT_EQ(lines[0], logo);
        EXPECT_FALSE(lines.contains(boldName));
        // A raster that cannot print is no logo: the name prints big as without one
        l.logoBytes = QByteArray(3, char(0xFF));
        // The name is still switched off at this point, so the big name shows that a logo which
        // cannot print also overrides the switch: the paper is not left without a venue.
        lines = ReceiptPrinter::buildCheck(Cashier, test::cafeOrder(), preCheck, 32);
        EXPECT_EQ(lines[0], ReceiptPrinter::bigLine(QStringLiteral("Чайхана Навруз"))) << preCheck;
        EXPECT_FALSE(lines.contains(logo));
        // Back to a visible name and a valid logo, so the second paper starts from the same state
        // as the first.
        l.showName = true;
        l.logoBytes = QByteArray(4, char(0xFF));
    }
}

TEST(SalesReceipt, FooterPhrases)
{
    test::PrintScope scope;
    Menu &menu = scope.setMenu();
    ReceiptLayout &l = menu.receiptSettings;
    l.showReviewQr = false;
    // Cuts out all that follows the payment heading. The order has no payments and the review QR
    // is off, so what remains is the blank row and the closing lines, or nothing at all.
    auto footer = [] {
        const QStringList lines
            = ReceiptPrinter::buildCheck(QStringLiteral("Ира"), plainOrder(), false, 32);
        const qsizetype payments = lines.indexOf(QStringLiteral("Оплата:"));
        return lines.mid(payments + 1);
    };
    // In random mode a phrase must not repeat the one printed just before, so the choice has to be
    // remembered from one buildCheck to the next. All three phrases should turn up within 60
    // prints; with even picks the chance of missing one is negligible.
    l.footerMode = QStringLiteral("random");
    l.footerPhrases = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    QStringList seen;
    QString last;
    for (int i = 0; i < 60; ++i) {
        const QStringList f = footer();
        ASSERT_EQ(f.size(), 2);
        EXPECT_EQ(f[0], QString());
        EXPECT_NE(f[1], last);
        last = f[1];
        if (!seen.contains(last))
            seen.push_back(last);
    }
    EXPECT_EQ(seen.size(), 3);

    // With a single phrase the rule against repeats gives way and the same line prints each time.
    l.footerPhrases = {QStringLiteral("Только это")};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(footer(), (QStringList{QString(), QStringLiteral("           Только это")}));
    // An empty list falls back to footerText although the mode is still random.
    l.footerPhrases = {};
    l.footerText = QStringLiteral("Приходите ещё");
    EXPECT_EQ(footer(), (QStringList{QString(), QStringLiteral("         Приходите ещё")}));
    // A blank phrase: no footer and no gap before it
    l.footerPhrases = {QStringLiteral("   ")};
    EXPECT_EQ(footer(), QStringList());
    // Single mode ignores the phrases; a long line is wrapped and every piece centred
    l.footerMode = QStringLiteral("single");
    // The first piece has 25 characters, which leaves 7 blanks, 3 of them in front; the next word
    // would bring the row to 33, so it moves down. The line break in the text starts a row of its
    // own.
    l.footerText = QStringLiteral("Спасибо, что выбрали нашу чайхану сегодня\nДо встречи");
    EXPECT_EQ(footer(),
              (QStringList{QString(),
                           QStringLiteral("   Спасибо, что выбрали нашу"),
                           QStringLiteral("        чайхану сегодня"),
                           QStringLiteral("           До встречи")}));
}

// VAT is the part contained in the amount, amount × rate / (100 + rate), rounded to a whole
// hundredth: 1000000 × 12 / 112 = 107142,86 gives 107143. A rate of 0 or less gives 0 rather than
// a negative share.
TEST(Receipts, VatAndWeightDetail)
{
    EXPECT_EQ(ReceiptPrinter::vatIncluded(1000000, 12), 107143);
    EXPECT_EQ(ReceiptPrinter::vatIncluded(1000000, 0), 0);
    EXPECT_EQ(ReceiptPrinter::vatIncluded(1000000, -5), 0);
    EXPECT_EQ(ReceiptPrinter::vatIncluded(11200, 12), 1200);
    EXPECT_EQ(ReceiptPrinter::vatIncluded(1000, 12.5), 111);
    EXPECT_EQ(ReceiptPrinter::receiptMoney(ReceiptPrinter::vatIncluded(1000000, 12)),
              QStringLiteral("1 071,43"));

    // Without a weight the result is an empty optional. Otherwise the unit decides how the weight
    // prints: three decimals for kilograms, a whole number here for grams.
    ReceiptLine line;
    line.product.unit = QStringLiteral("pcs");
    EXPECT_FALSE(ReceiptPrinter::weightDetail(line, QStringLiteral("ru")));
    line.weight = 0.35;
    line.unitPrice = 4500000;
    // A piece unit sells by the kilogram
    EXPECT_EQ(ReceiptPrinter::weightDetail(line, QStringLiteral("ru")),
              QStringLiteral("0,350 кг x 45 000"));
    EXPECT_EQ(ReceiptPrinter::weightDetail(line, QStringLiteral("en")),
              QStringLiteral("0,350 kg x 45 000"));
    line.product.unit = QStringLiteral("g");
    // For this unit the weight is held in grams and the price is for one gram: 1500 prints as 15.
    line.weight = 250;
    line.unitPrice = 1500;
    EXPECT_EQ(ReceiptPrinter::weightDetail(line, QStringLiteral("ru")),
              QStringLiteral("250 г x 15"));
    EXPECT_EQ(ReceiptPrinter::weightDetail(line, QStringLiteral("uz")),
              QStringLiteral("250 g x 15"));
}
