// The line builder of slips, the texts of money, time and quantities, and the printed words.

#include "printers.h"
#include "rules/print_fixtures.h"

#include "printer.h"
#include "printer_slip.h"
#include "printer_words.h"

#include <gtest/gtest.h>

using namespace tovu;

namespace {

// The markup character alone, as a string; the venue test puts LOGO behind it to get the raw line
// it expects for the logo.
const QString M = QString(QChar(ReceiptPrinter::Markup));

// Decodes every literal as UTF-8, so the expected rows may hold non-ASCII text. An empty literal
// still makes a row: rows({""}) is a list of one empty string, not an empty list.
QStringList rows(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *t : texts)
        out.push_back(QString::fromUtf8(t));
    return out;
}

} // namespace

// Each case gives the whole list of rows, so a missing, extra or padded row fails as well as a
// wrong break. Text that is empty or all blanks still yields one empty row, which keeps callers
// from losing a line.
TEST(Slip, WrapsAtBlanksAndCutsLongWords)
{
    // Traced with "one two three four" at width 9: the last blank that leaves at most 9 characters
    // is at index 7, giving "one two". In the remaining "three four" it is at index 5, giving
    // "three" and then "four".
    struct Case
    {
        const char *text;
        int width;
        QStringList expected;
    } cases[] = {
        {"abc def", 3, rows({"abc", "def"})},
        {"abcdefgh", 3, rows({"abc", "def", "gh"})},
        {"", 3, rows({""})},
        {"   ", 3, rows({""})},
        {"abc   ", 3, rows({"abc"})},
        // a blank exactly at the width breaks there, so the row holds all w characters
        {"abcd efgh", 4, rows({"abcd", "efgh"})},
        // white space around a break goes, also non-breaking spaces and tabs
        {"ab \u00A0\tcd", 3, rows({"ab", "cd"})},
        {"one two three four", 9, rows({"one two", "three", "four"})},
        // a blank only at index 0 is no break point
        {" abcdef", 3, rows({" ab", "cde", "f"})},
        // a width below one would never end: it counts as one
        {"ab", 0, rows({"a", "b"})},
    };
    // The source text goes into the failure message, since all cases share this one check.
    for (const Case &c : cases)
        EXPECT_EQ(Slip::wrap(QString::fromUtf8(c.text), c.width), c.expected) << c.text;
}

// The blanks in front are half of the free width, rounded down: (7 - 2) / 2 gives 2. Nothing is
// added behind the text, so the row is 4 characters long and not 7. A text as wide as the paper
// gets no blanks.
TEST(Slip, CentredTextHasBlanksInFrontOnly)
{
    Slip slip(7);
    slip.text(QStringLiteral("ab"), false, true);
    // A title is centred like the row before it and also bold; the blanks stand inside the bold
    // line.
    slip.title(QStringLiteral("xy"));
    slip.text(QStringLiteral("1234567"), false, true);
    EXPECT_EQ(slip.lines,
              (QStringList{QStringLiteral("  ab"),
                           ReceiptPrinter::boldLine(QStringLiteral("  xy")),
                           QStringLiteral("1234567")}));
}

// The value keeps its place at the right edge of the label's last row, and the label is wrapped to
// what the value leaves free. The cases go from a plain fit to papers too narrow for the value
// itself.
TEST(Slip, PairsALabelWithAValueAtTheRightEdge)
{
    Slip slip(32);
    slip.pair(QStringLiteral("Итого"), QStringLiteral("1 000"));
    ASSERT_EQ(slip.lines.size(), 1);
    // The size counts characters, not bytes: 5 for the Cyrillic label, 22 blanks and 5 for the
    // value make 32.
    EXPECT_EQ(slip.lines[0].size(), 32);
    EXPECT_EQ(slip.lines[0],
              QStringLiteral("Итого") + QString(22, QLatin1Char(' ')) + QStringLiteral("1 000"));

    // 30 + 6 > 32: the label wraps to 25, the value follows its last row
    Slip wrapped(32);
    // The 25 is 32 less 6 for the value and 1 for the blank between. The first row takes 24 of
    // them, and the last is filled up again to the full paper: 4 + 22 + 6 = 32.
    wrapped.pair(QStringLiteral("aaaa bbbb cccc dddd eeee ffff"), QStringLiteral("123456"));
    EXPECT_EQ(wrapped.lines,
              (QStringList{QStringLiteral("aaaa bbbb cccc dddd eeee"),
                           QStringLiteral("ffff") + QString(22, QLatin1Char(' '))
                               + QStringLiteral("123456")}));

    // An unbreakable label: at least one blank before the value, even past the width
    Slip tight(10);
    // The label gets 10 - 5 - 1 = 4 characters a row, so it is cut into "abcd", "efgh" and "ij".
    // Three blanks then bring the last row to exactly 10.
    tight.pair(QStringLiteral("abcdefghij"), QStringLiteral("99999"));
    EXPECT_EQ(tight.lines,
              (QStringList{
                  QStringLiteral("abcd"), QStringLiteral("efgh"), QStringLiteral("ij   99999")}));
    // Here the value alone is wider than the paper. The room for the label would be 4 - 6 - 1 =
    // -3, which wraps as width one, and the last row runs to 8 characters because the value is
    // never cut.
    Slip over(4);
    over.pair(QStringLiteral("ab"), QStringLiteral("123456"));
    EXPECT_EQ(over.lines, (QStringList{QStringLiteral("a"), QStringLiteral("b 123456")}));

    // No value: the label over full rows, nothing after it
    Slip empty(5);
    // Without a value no room is kept for the separating blank. At width 4 instead of 5 the word
    // "defgh" would be cut in two.
    empty.pair(QStringLiteral("abc defgh"), QString());
    EXPECT_EQ(empty.lines, (QStringList{QStringLiteral("abc"), QStringLiteral("defgh")}));

    // Bold: every row of the pair
    Slip bold(10);
    // Bold is a mark on a single line, so each wrapped row needs its own. The breaks are those of
    // the plain pair above: the mark does not count towards the width.
    bold.pair(QStringLiteral("abcdefghij"), QStringLiteral("99999"), true);
    EXPECT_EQ(bold.lines,
              (QStringList{ReceiptPrinter::boldLine(QStringLiteral("abcd")),
                           ReceiptPrinter::boldLine(QStringLiteral("efgh")),
                           ReceiptPrinter::boldLine(QStringLiteral("ij   99999"))}));

    // A detail is a pair whose label is indented by two blanks, and the indent counts towards the
    // width: 2 + 5 + 3 + 2 = 12.
    Slip detail(12);
    detail.detail(QStringLiteral("Сдача"), QStringLiteral("50"));
    EXPECT_EQ(detail.lines, QStringList{QStringLiteral("  Сдача   50")});
}

// The quantity takes 7 characters and the amount 11, both aligned to the right; the name gets the
// rest. That is 30 of 48 on wide paper and 14 of 32 on narrow paper.
TEST(Slip, ItemRowsHaveThreeColumns)
{
    Slip wide(48);
    wide.item(QStringLiteral("Плов"), QStringLiteral("2"), QStringLiteral("90 000"));
    EXPECT_EQ(wide.lines,
              QStringList{QStringLiteral("Плов").leftJustified(30) + QStringLiteral("      2")
                          + QStringLiteral("     90 000")});

    // A name too long for its column puts the numbers on its first row; the other rows hold only
    // the name and are not padded. "Лагман по-уйгурски" has 18 characters, more than the 14
    // available, so it breaks after the first word.
    Slip narrow(32);
    narrow.item(QStringLiteral("Лагман по-уйгурски домашний"),
                QStringLiteral("1"),
                QStringLiteral("45 000"));
    EXPECT_EQ(narrow.lines,
              (QStringList{QStringLiteral("Лагман").leftJustified(14) + QStringLiteral("      1")
                               + QStringLiteral("     45 000"),
                           QStringLiteral("по-уйгурски"),
                           QStringLiteral("домашний")}));

    // A long amount is not cut: it pushes the row past the width
    Slip over(32);
    // The amount has 15 characters for a column of 11, so the row grows to 14 + 7 + 15 = 36 and no
    // digit is lost.
    over.item(QStringLiteral("x"), QStringLiteral("1"), QStringLiteral("123 456 789 012"));
    EXPECT_EQ(over.lines[0],
              QStringLiteral("x").leftJustified(14) + QStringLiteral("      1")
                  + QStringLiteral("123 456 789 012"));

    // The headings use the same 14, 7 and 11 as the item rows, so they stand over their numbers.
    // If one changes, the other must follow.
    Slip head(32);
    head.itemsHead(QStringLiteral("Item"), QStringLiteral("Qty"), QStringLiteral("Amount"));
    EXPECT_EQ(head.lines,
              (QStringList{QString(32, QLatin1Char('-')),
                           QStringLiteral("Item").leftJustified(14) + QStringLiteral("    Qty")
                               + QStringLiteral("     Amount"),
                           QString(32, QLatin1Char('-'))}));
}

// Each block starts from a fresh slip, because the header appends to the lines already there. A
// header that prints anything ends with one empty line; one that prints nothing adds no line at
// all.
TEST(Slip, VenueHeader)
{
    const QString logo = M + QStringLiteral("LOGO");
    {
        Slip slip(32);
        slip.venue(false, std::nullopt);
        EXPECT_TRUE(slip.lines.isEmpty());
        // A name of blanks counts as no name. The slip is still empty from the call before, so it
        // can be used again.
        slip.venue(false, QStringLiteral("   "));
        EXPECT_TRUE(slip.lines.isEmpty());
    }
    {
        Slip slip(32);
        slip.venue(true, std::nullopt);
        EXPECT_EQ(slip.lines, (QStringList{logo, QString()}));
    }
    {
        // With the logo the name is bold and centred
        Slip slip(32);
        // The name is trimmed before it is centred: 7 letters on 32 leave (32 - 7) / 2 = 12 blanks
        // in front. With the outer blanks kept, the count would differ.
        slip.venue(true, QStringLiteral(" Чайхана "));
        EXPECT_EQ(slip.lines,
                  (QStringList{logo,
                               ReceiptPrinter::boldLine(QString(12, QLatin1Char(' '))
                                                        + QStringLiteral("Чайхана")),
                               QString()}));
    }
    {
        // Without the logo the name prints big, wrapped to half the width
        Slip slip(20);
        // Half of 20 is 10, and no two words of the name fit into that, so each gets its own big
        // row, without blanks in front. The address is centred on the full width, (20 - 12) / 2 =
        // 4, and the caption comes after the QR code.
        slip.venue(false,
                   QStringLiteral("Кафе Большой Чайхана"),
                   {QStringLiteral("ул. Навои, 1")},
                   {QStringLiteral("Скан")},
                   QStringLiteral("https://p"));
        EXPECT_EQ(slip.lines,
                  (QStringList{ReceiptPrinter::bigLine(QStringLiteral("Кафе")),
                               ReceiptPrinter::bigLine(QStringLiteral("Большой")),
                               ReceiptPrinter::bigLine(QStringLiteral("Чайхана")),
                               QStringLiteral("    ул. Навои, 1"),
                               ReceiptPrinter::qrLine(QStringLiteral("https://p")),
                               QStringLiteral("        Скан"),
                               QString()}));
    }
    {
        // Promo captions print only with a promo QR
        Slip slip(20);
        // Without a code the caption has nothing to explain, so the header stays empty, closing
        // line included.
        slip.venue(false, std::nullopt, {}, {QStringLiteral("Скан")});
        EXPECT_TRUE(slip.lines.isEmpty());
    }
}

TEST(Slip, GuestBillFooterClosesInRussianOnEveryPaper)
{
    test::PrintScope scope;
    Slip en(32, QStringLiteral("en"));
    // The total is bold and the rows handed in are plain pairs below it, both filled to 32: 10 +
    // 16 + 6 and 16 + 11 + 5.
    en.guestBillFooter(QStringLiteral("12 000"),
                       {{QStringLiteral("Paid in advance:"), QStringLiteral("5 000")}});
    EXPECT_EQ(en.lines,
              (QStringList{ReceiptPrinter::boldLine(QStringLiteral("TOTAL DUE:")
                                                    + QString(16, QLatin1Char(' '))
                                                    + QStringLiteral("12 000")),
                           QStringLiteral("Paid in advance:") + QString(11, QLatin1Char(' '))
                               + QStringLiteral("5 000"),
                           QString(),
                           QStringLiteral("   Printed: 05.03.2025 09:07"),
                           QStringLiteral("      Not a fiscal receipt"),
                           QString(),
                           QStringLiteral("    СПАСИБО! ЖДЁМ ВАС СНОВА!")}));
    Slip uz(32, QStringLiteral("uz"));
    // The extra rows may be left out. Only the first and last lines are checked, the two that show
    // the split between the slip's language and Russian.
    uz.guestBillFooter(QStringLiteral("1"));
    EXPECT_EQ(uz.lines.first(),
              ReceiptPrinter::boldLine(QStringLiteral("JAMI TO'LOV:")
                                       + QString(19, QLatin1Char(' ')) + QStringLiteral("1")));
    EXPECT_EQ(uz.lines.last(), QStringLiteral("    СПАСИБО! ЖДЁМ ВАС СНОВА!"));
}

// Amounts are whole hundredths. The thousands are grouped by blanks, and the fraction appears only
// when it is not zero, always with two digits: 5 is "0,05" and 100 is "1".
TEST(SlipTexts, Money)
{
    // The smallest qint64 has no positive counterpart in that type, so a conversion that simply
    // negates the amount would overflow on it. 99999 and 100000 lie on either side of the first
    // group.
    const std::pair<qint64, const char *> cases[] = {
        {0, "0"},
        {5, "0,05"},
        {100, "1"},
        {123456, "1 234,56"},
        {-250, "-2,50"},
        {100000000, "1 000 000"},
        {99999, "999,99"},
        {100000, "1 000"},
        {std::numeric_limits<qint64>::min(), "-92 233 720 368 547 758,08"},
    };
    for (const auto &[amount, text] : cases)
        EXPECT_EQ(ReceiptPrinter::receiptMoney(amount), QString::fromUtf8(text)) << amount;
}

TEST(SlipTexts, DateTimeAndQuantity)
{
    EXPECT_EQ(ReceiptPrinter::dateTime(QDateTime(QDate(2025, 3, 5), QTime(9, 7))),
              QStringLiteral("05.03.2025 09:07"));
    // Seconds are dropped, not rounded: 23:59:59 must not become midnight of the next year.
    EXPECT_EQ(ReceiptPrinter::dateTime(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59))),
              QStringLiteral("31.12.2024 23:59"));
    // A quantity prints with as many digits as give the same double back, hence the long tail of
    // 0.1 + 0.2. Neither large nor small values switch to an exponent, there is no grouping, and
    // negative zero loses its sign.
    const std::pair<double, const char *> cases[] = {
        {3, "3"},
        {2.0, "2"},
        {0.25, "0,25"},
        {1.5, "1,5"},
        {0.1 + 0.2, "0,30000000000000004"},
        {-0.0, "0"},
        {1e20, "100000000000000000000"},
        {0.0001, "0,0001"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(ReceiptPrinter::qty(value), QString::fromUtf8(text)) << value;
}

TEST(PaperWords, ThreeLanguagesAndRussianForAnyOther)
{
    EXPECT_EQ(paperLabels(u"ru").guestBill, QStringLiteral("ГОСТЕВОЙ СЧЁТ"));
    EXPECT_EQ(paperLabels(u"uz").subtotal, QStringLiteral("To'liq summa"));
    EXPECT_EQ(paperLabels(u"uz").gift, QStringLiteral("Sovg'a"));
    EXPECT_EQ(paperLabels(u"en").rest, QStringLiteral("Rest of the order"));
    // The codes are compared exactly. "EN" shows it best: in capitals it is an unknown language
    // and gets the Russian words, not the English ones.
    for (const QStringView other : {u"de", u"", u"RU", u"EN"})
        EXPECT_EQ(paperLabels(other).toPay, QStringLiteral("ИТОГО К ОПЛАТЕ"))
            << other.toString().toStdString();
    // The receipt and return tables have their own lookups, so the fallback to Russian is checked
    // on each of them, here with "fr" and "tr".
    EXPECT_EQ(receiptLabels(u"uz").toPay, QStringLiteral("JAMI TO'LOV"));
    EXPECT_EQ(receiptLabels(u"en").copy, QStringLiteral("RECEIPT COPY"));
    EXPECT_EQ(receiptLabels(u"fr").receiptNo, QStringLiteral("Чек №"));
    EXPECT_EQ(returnLabels(u"uz").method, QStringLiteral("To'lov turi"));
    EXPECT_EQ(returnLabels(u"tr").stock, QStringLiteral("Товары возвращены на склад"));
}

TEST(PaymentMethods, KeysAndDefaultWithoutAndWithAMenu)
{
    test::PrintScope scope;
    const QStringList builtIn{QStringLiteral("cash"),
                              QStringLiteral("card_terminal"),
                              QStringLiteral("payme"),
                              QStringLiteral("click")};
    EXPECT_EQ(activePaymentMethodKeys(), builtIn);
    EXPECT_EQ(defaultPaymentMethodKey(), QStringLiteral("cash"));

    // The reference leads to the menu in use, so the changes made through it below take effect
    // without setting the menu again.
    Menu &menu = scope.setMenu();
    EXPECT_EQ(activePaymentMethodKeys(), builtIn); // an empty list counts as none
    menu.paymentMethods = {{QStringLiteral("card_terminal"), QStringLiteral("Карта")},
                           {QStringLiteral("click"), QStringLiteral("Click")}};
    EXPECT_EQ(activePaymentMethodKeys(),
              (QStringList{QStringLiteral("card_terminal"), QStringLiteral("click")}));
    // Without cash in the menu the first method listed becomes the default.
    EXPECT_EQ(defaultPaymentMethodKey(), QStringLiteral("card_terminal"));
    // Cash is added at the end on purpose: it becomes the default wherever it stands, so its place
    // in the list does not matter.
    menu.paymentMethods.push_back({QStringLiteral("cash"), QStringLiteral("Касса")});
    EXPECT_EQ(defaultPaymentMethodKey(), QStringLiteral("cash"));
}

TEST(PaymentMethods, Labels)
{
    test::PrintScope scope;
    const PaymentWords &en = paymentWords(u"en");
    const PaymentWords &ru = paymentWords(u"ru");
    // Without a menu: the built-in words, else the key
    EXPECT_EQ(paymentMethodLabel(en, QStringLiteral("cash")), QStringLiteral("Cash"));
    EXPECT_EQ(paymentMethodLabel(ru, QStringLiteral("card_terminal")), QStringLiteral("Карта"));
    // A prepayment has a built-in word although it is not among the active keys, so it can be
    // named on paper without being offered as a method.
    EXPECT_EQ(paymentMethodLabel(en, QStringLiteral("prepayment")), QStringLiteral("Prepayment"));
    EXPECT_EQ(paymentMethodLabel(ru, QStringLiteral("payme")), QStringLiteral("Payme"));
    EXPECT_EQ(paymentMethodLabel(en, QStringLiteral("bitcoin")), QStringLiteral("bitcoin"));

    Menu &menu = scope.setMenu();
    // "Naqd" is neither the English nor the Russian word, yet it counts as a stock name, as the
    // checks below show. The key "uzum" also appears among the aggregators under another name, so
    // the printed text tells which list was used.
    menu.paymentMethods = {{QStringLiteral("cash"), QStringLiteral("Naqd")},
                           {QStringLiteral("card_terminal"), QStringLiteral("Humo / Uzcard")},
                           {QStringLiteral("uzum"), QStringLiteral("Uzum")},
                           {QStringLiteral("click"), QStringLiteral("Click")}};
    menu.aggregators = {{QStringLiteral("uzum"), QStringLiteral("Uzum Tezkor")}};
    // A method still carrying its stock name follows the caller's language
    EXPECT_EQ(paymentMethodLabel(en, QStringLiteral("cash")), QStringLiteral("Cash"));
    EXPECT_EQ(paymentMethodLabel(ru, QStringLiteral("cash")), QStringLiteral("Наличные"));
    // One the office renamed prints that name in every language
    EXPECT_EQ(paymentMethodLabel(en, QStringLiteral("card_terminal")),
              QStringLiteral("Humo / Uzcard"));
    EXPECT_EQ(paymentMethodLabel(ru, QStringLiteral("card_terminal")),
              QStringLiteral("Humo / Uzcard"));
    // An aggregator wins over a payment method with the same key
    EXPECT_EQ(paymentMethodLabel(ru, QStringLiteral("uzum")), QStringLiteral("Uzum Tezkor"));
    EXPECT_EQ(paymentMethodLabel(ru, QStringLiteral("click")), QStringLiteral("Click"));
    // An unknown key prints as it is even with a menu set, so a payment never goes without a name.
    EXPECT_EQ(paymentMethodLabel(ru, QStringLiteral("nowhere")), QStringLiteral("nowhere"));
}
