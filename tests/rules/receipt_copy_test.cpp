// The copy of a paid receipt as the journal prints it: one whole slip line by line, then the
// rules that change single lines (sums, the order number, weights, payment names, the fiscal
// block, VAT and the footer), and data of the wrong kinds.

#include "printers.h"
#include "rules/print_fixtures.h"

#include "api_json.h"
#include "printer.h"
#include "receipt_copy.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace tovu;

namespace {

// Paper width in characters. The expected lines below are padded by hand to this width, so
// changing it means laying all of them out again.
constexpr int Width = 32;

// Lets an expected line be written with a visible ^ where the printer puts its markup character.
// Only a ^ in first place is replaced; one further along stays as text.
QString m(const char *s)
{
    QString t = QString::fromUtf8(s);
    if (t.startsWith(QLatin1Char('^')))
        t[0] = QChar(ReceiptPrinter::Markup);
    return t;
}

// Builds a list that can be compared with a whole slip or a slice of it, each line going through
// m() so that markup can be written as ^.
QStringList expected(std::initializer_list<const char *> lines)
{
    QStringList out;
    for (const char *line : lines)
        out.push_back(m(line));
    return out;
}

// A small receipt: two items, one payment, a plain layout without VAT, codes or header texts.
boost::json::object receipt(std::string_view patch = "{}", std::string_view settingsPatch = "{}")
{
    // Amounts are in hundredths: 2 × 4500000 = 9000000 prints as 90 000. The time is in UTC and
    // prints as local time.
    boost::json::object data = json::parse(R"({
        "orderNumber": 17,
        "createdAt": "2025-03-05T04:07:09Z",
        "locationName": "Чайхана",
        "cashierName": "Мадина",
        "items": [
          {"name": "Плов", "quantity": 2, "unitPrice": 4500000},
          {"name": "Чай", "variantName": "большой", "quantity": 1, "unitPrice": 800000,
           "modifiers": [{"name": "лимон"}]}],
        "payments": [{"method": "cash", "amount": 9800000}],
        "subtotal": 9800000, "discount": 0, "rounding": 0, "serviceCharge": 0,
        "total": 9800000,
        "settings": {"showLogo": false, "vatPercent": 0, "showItemCodes": false,
                     "footerText": "Спасибо!"}})")
                                   .as_object();
    const boost::json::value changes = json::parse(patch);
    // A patch replaces whole top-level values. New items drop both sample items, while the totals
    // stay as they are unless the patch names them too.
    for (const auto &kv : json::asObject(changes, "patch"))
        data[kv.key()] = kv.value();
    const boost::json::value settingsChanges = json::parse(settingsPatch);
    // Settings are merged key by key, so a test can change one of them and keep the rest of the
    // plain layout.
    auto &settings = data["settings"].as_object();
    for (const auto &kv : json::asObject(settingsChanges, "settings"))
        settings[kv.key()] = kv.value();
    return data;
}

QStringList copy(const boost::json::object &data)
{
    return receiptCopyLines(data, Width);
}

// The first line that starts with `start`, markup removed, or none.
QString lineStarting(const QStringList &lines, const QString &start)
{
    // Goes over copies of the lines, since the markup is cut off before comparing. Everything
    // after the first colon is kept, so text that has colons of its own stays whole. Leading
    // spaces count, which lets a caller tell an indented item row from a total with the same
    // words.
    for (QString l : lines) {
        if (l.startsWith(QChar(ReceiptPrinter::Markup)))
            l = l.section(QLatin1Char(':'), 1);
        if (l.startsWith(start))
            return l;
    }
    // An empty string stands for no match, so tests check that a line is absent by comparing with
    // QString().
    return {};
}

class ReceiptCopy : public ::testing::Test
{
protected:
    // The sample time 04:07:09 UTC must print as 09:07, which is local time in Tashkent, whatever
    // zone the machine is set to. Changing the variable alone is not enough: tzset() makes the C
    // library read it again, before the test formats any time.
    void SetUp() override { qputenv("TZ", "Asia/Tashkent"), tzset(); }
    test::PrintScope scope;
};

// Pins the order of the blocks and the blank lines between them, which the tests of single lines
// below do not see. The variant is joined to the item's name, and a modifier gets an indented row
// of its own without a sum.
TEST_F(ReceiptCopy, AWholeCopyLineByLine)
{
    EXPECT_EQ(copy(receipt()),
              expected({"^BIG:Чайхана",
                        "",
                        "^B:          ЧЕК ПРОДАЖИ",
                        "           КОПИЯ ЧЕКА",
                        "^BIG:№ 17",
                        "Время: 05.03.2025 09:07",
                        "Кассир: Мадина",
                        "--------------------------------",
                        "Наименование   Кол-во      Сумма",
                        "--------------------------------",
                        "Плов                2     90 000",
                        "Чай большой         1      8 000",
                        "  + лимон",
                        "--------------------------------",
                        "^B:ИТОГО К ОПЛАТЕ:           98 000",
                        "--------------------------------",
                        "Оплата:",
                        "  Наличные                98 000",
                        "",
                        "            Спасибо!"}));
}

TEST_F(ReceiptCopy, SumsNumberAndFooterFollowTheData)
{
    struct Case
    {
        const char *what;
        std::string_view patch;
        std::string_view settings;
        // Lines that must be on the slip, written out with their column gaps.
        QStringList present;
        // Beginnings of lines, not whole lines: no line may start with one of these once its
        // markup is removed.
        QStringList absent;
    };
    // In the first case the discount of 500 includes the rounding of 300, so the rows show 2 and
    // 3. The total of 9799500 does not include the service charge, and 9799500 + 1000 prints as 98
    // 005. In the second case the time with its label takes 23 characters and the order number 10,
    // too much for 32 columns, so the clock time moves to the next line.
    const QList<Case> cases{
        {"the discount shows without the rounding, which has its own line",
         R"({"subtotal":9800000,"discount":500,"rounding":300,"serviceCharge":1000,
             "total":9799500})",
         "{}",
         {m("Сумма:                    98 000"),
          m("Скидка:                       -2"),
          m("Округление:                   -3"),
          m("Обслуживание:                +10"),
          m("ИТОГО К ОПЛАТЕ:           98 005")},
         {}},
        {"without the order number in large print the time line carries it",
         "{}",
         R"({"showOrderNumber":false})",
         {m("Время: 05.03.2025"), m("09:07                 Заказ № 17")},
         {m("№ 17")}},
        {"a half portion of 19.99 is 10.00 (9.995 rounds away from zero)",
         R"({"items":[{"name":"Суп","quantity":0.5,"unitPrice":1999}]})",
         "{}",
         {m("Суп               0,5         10")},
         {}},
        {"no cashier line without a name", R"({"cashierName":null})", "{}", {}, {m("Кассир:")}},
        {"a footer line is centred",
         "{}",
         R"({"footerText":"Ждём вас снова"})",
         {m("         Ждём вас снова")},
         {}},
    };
    for (const Case &c : cases) {
        const QStringList lines = copy(receipt(c.patch, c.settings));
        for (const QString &line : c.present) {
            // Spaces at both ends are ignored in this comparison, but the gaps between the columns
            // inside a line still have to match.
            const QString bare = line.trimmed();
            bool found = false;
            for (QString l : lines) {
                if (l.startsWith(QChar(ReceiptPrinter::Markup)))
                    l = l.section(QLatin1Char(':'), 1);
                found = found || l == line || l.trimmed() == bare;
            }
            EXPECT_TRUE(found) << c.what << ": " << line.toStdString() << "\n"
                               << lines.join(QLatin1Char('\n')).toStdString();
        }
        for (const QString &line : c.absent)
            EXPECT_EQ(lineStarting(lines, line), QString()) << c.what;
    }
}

TEST_F(ReceiptCopy, AnEmptyFooterLeavesOutItsBlankLineToo)
{
    const QStringList lines = copy(receipt("{}", R"({"footerText":""})"));
    // With the footer gone the payment row ends the slip. A blank line left behind would be the
    // last line and fail here.
    EXPECT_EQ(lines.last(), m("  Наличные                98 000"));
}

TEST_F(ReceiptCopy, AWeighedItemPrintsItsWeightLineInThePaperLanguage)
{
    // 0.25 × 12000000 = 3000000, printed as 30 000. The weight has three decimals and a comma in
    // both the item row and the row beneath it.
    const auto weighed = R"({"items":[{"name":"Сыр","quantity":0.25,"unitPrice":12000000,
                              "weightUnit":"kg"}]})";
    const QStringList ru = copy(receipt(weighed));
    EXPECT_EQ(lineStarting(ru, QStringLiteral("Сыр")), m("Сыр             0,250     30 000"));
    // The search text starts with two spaces, so it finds the weight row and not the item row,
    // where the same 0,250 stands in the quantity column.
    EXPECT_EQ(lineStarting(ru, QStringLiteral("  0,250")), m("  0,250 кг x 120 000"));
    const QStringList en = copy(receipt(weighed, R"({"language":"en"})"));
    EXPECT_EQ(lineStarting(en, QStringLiteral("  0,250")), m("  0,250 kg x 120 000"));
}

TEST_F(ReceiptCopy, APaymentWithoutItsLabelPrintsTheRussianNameOnAnyLayout)
{
    // The first payment has only a method, so its name comes from the method code; the second has
    // a label, which is printed as it stands.
    const auto payments = R"({"payments":[{"method":"card_terminal","amount":9000000},
                                         {"label":"Бонусы","method":"bonus","amount":800000}]})";
    const QStringList en = copy(receipt(payments, R"({"language":"en"})"));
    EXPECT_EQ(lineStarting(en, QStringLiteral("  Карта")), m("  Карта                   90 000"));
    EXPECT_EQ(lineStarting(en, QStringLiteral("  Бонусы")), m("  Бонусы                   8 000"));
    // The heading above the payments does follow the layout's language, unlike the name made from
    // a method code.
    EXPECT_EQ(lineStarting(en, QStringLiteral("Payment")), m("Payment:"));
}

TEST_F(ReceiptCopy, TheFiscalBlockNeedsBothTheSignAndTheLink)
{
    const auto fiscal = R"({"fiscalSign":"329100000017","fiscalTerminal":"EP123",
                            "fiscalReceiptNo":17,"fiscalQrUrl":"http://127.0.0.1/f?n=17"})";
    const QStringList with = copy(receipt(fiscal));
    // The title is looked up as a complete line, centring spaces included, and its position
    // anchors the checks that follow.
    const qsizetype title = with.indexOf(m("       ФИСКАЛЬНЫЕ ДАННЫЕ"));
    ASSERT_GE(title, 0) << with.join(QLatin1Char('\n')).toStdString();
    // Six lines from the rule above the title: the rule, the title and four rows. Here the time is
    // printed with its seconds, 09:07:09, while the head of the slip stops at minutes. The code
    // with the link comes straight after, at title + 5.
    EXPECT_EQ(with.mid(title - 1, 6),
              expected({"--------------------------------",
                        "       ФИСКАЛЬНЫЕ ДАННЫЕ",
                        "Терминал                   EP123",
                        "Время        05.03.2025 09:07:09",
                        "Чек №                         17",
                        "Фискальный признак  329100000017"}));
    EXPECT_EQ(with.at(title + 5), m("^QR:http://127.0.0.1/f?n=17"));

    // The sign is there but the link is not, so neither the title nor a code line may appear.
    const QStringList without = copy(receipt(R"({"fiscalSign":"329100000017"})"));
    EXPECT_EQ(without.indexOf(m("       ФИСКАЛЬНЫЕ ДАННЫЕ")), -1);
    for (const QString &l : without)
        EXPECT_FALSE(l.startsWith(m("^QR:")));
}

TEST_F(ReceiptCopy, VatOfTwelveAndAHalfPercentRoundsHalfAwayFromZero)
{
    // 1 125 × 12.5 / 112.5 = 125 exactly; 100.00 × 12.5 / 112.5 = 11.111 → 11.11
    const QStringList lines = copy(receipt(R"({"items":[{"name":"Вода","quantity":1,
        "unitPrice":10000}],"subtotal":10000,"total":10000})",
                                           R"({"vatPercent":12.5})"));
    // The price includes the tax, so the divisor is 112.5 and not 100. The two leading spaces pick
    // the row under the item; the next check, without them, finds the row under the total, which
    // also has a colon. The rate is written with a point and the sum with a comma.
    EXPECT_EQ(lineStarting(lines, QStringLiteral("  в т.ч. НДС")),
              m("  в т.ч. НДС 12.5%         11,11"));
    EXPECT_EQ(lineStarting(lines, QStringLiteral("в т.ч. НДС")),
              m("в т.ч. НДС 12.5%:          11,11"));
}

TEST_F(ReceiptCopy, DataOfTheWrongKindsGivesACopyOfWhatCanBeRead)
{
    // Each value has a kind the reader does not expect: an object for the number, a plain number
    // for the time, items that are not objects, a text for the total. Reading must go on past them
    // and not throw, since any exception would end the test.
    const boost::json::object odd = json::parse(R"({
        "orderNumber": {"x": 1}, "createdAt": 5, "items": [7, "x", {"name": 3, "quantity": "2",
        "unitPrice": 100}], "payments": {"method": "cash"}, "total": "лишнее",
        "settings": {"vatPercent": "12"}, "fiscalSign": "s", "fiscalQrUrl": {"u": 1}})")
                                        .as_object();
    const QStringList lines = receiptCopyLines(odd, Width);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_NE(lineStarting(lines, QStringLiteral("ИТОГО К ОПЛАТЕ")), QString());
    // The sign is a readable text but the link is an object, so it counts as missing and the
    // fiscal block is left out.
    EXPECT_EQ(lines.indexOf(m("       ФИСКАЛЬНЫЕ ДАННЫЕ")), -1);
    // Even an empty object gives the fixed parts of the slip, so the caller has something to
    // print.
    EXPECT_TRUE(receiptCopyLines(boost::json::object{}, Width).size() > 5);
}

} // namespace
