// Kitchen ticket lines from tab items and till lines, and the ticket's layout.

#include "printers.h"
#include "rules/print_fixtures.h"

#include "api_json.h"
#include "kitchen_stations.h"
#include "printer.h"

#include <gtest/gtest.h>

using namespace tovu;

namespace {

// Item rows in the expected tickets are spelled out as this character plus "T:", so they pin the
// raw text, while headings go through bigLine and boldLine.
const QString M = QString(QChar(ReceiptPrinter::Markup));

KitchenLine tabLine(const char *json)
{
    return KitchenLine::fromTabItem(json::parse(json).as_object());
}

// Fills the aggregate by position, so a change in the order of KitchenLine's fields must be
// followed here. isCooked is fixed to true, which is why lines that are not cooked are checked by
// their flag alone.
KitchenLine line(const char *name,
                 const char *qty,
                 QStringList modifiers = {},
                 std::optional<QString> note = std::nullopt,
                 std::optional<QString> station = std::nullopt)
{
    return KitchenLine{QString::fromUtf8(name),
                       QString::fromUtf8(qty),
                       std::move(modifiers),
                       std::move(note),
                       std::move(station),
                       true};
}

// Priority, delivery, extra line and language keep their defaults, and a test sets what it needs
// on its own copy. With the language untouched the ticket's words come out in Russian.
KitchenTicketHeader header()
{
    KitchenTicketHeader h;
    h.tableName = QStringLiteral("7");
    h.cashier = QStringLiteral("Алишер");
    h.time = QDateTime(QDate(2025, 3, 5), QTime(9, 7));
    return h;
}

} // namespace

TEST(KitchenLineFromTab, NamesQuantitiesAndOptions)
{
    struct Case
    {
        const char *json;
        KitchenLine expected;
    } cases[] = {
        {R"({"name":{"uz":"Osh","en":"Plov"},"quantity":2})", line("Osh", "2")},
        {R"({"name":{"en":"Plov","ru":"Плов"},"quantity":1.5})", line("Плов", "1,5")},
        {R"({"name":"Лагман"})", line("Лагман", "1")},
        {R"({"name":"Шашлык","quantity":0.35,"soldByWeight":true,"unit":""})",
         line("Шашлык", "0,350 кг")},
        {R"({"name":"Сыр","quantity":250,"soldByWeight":true,"unit":"g"})", line("Сыр", "250 г")},
        {R"({"name":"Чай","quantity":2.0,"soldByWeight":false,"unit":"l"})", line("Чай", "2")},
        {R"({"name":"Чай","modifiers":[{"name":"Лимон"},{"id":"x"},"sugar",{"name":{"ru":"Мёд","en":"Honey"}}],
             "note":" без сахара ","station":"Бар"})",
         line("Чай",
              "1",
              {QStringLiteral("Лимон"), QStringLiteral("Мёд")},
              QStringLiteral(" без сахара "),
              QStringLiteral("Бар"))},
        // Wrong kinds read as absent instead of failing the ticket
        {R"({"name":null,"quantity":"two","modifiers":{"name":"x"},"note":5,"station":["a"]})",
         line("", "1")},
        {R"({"name":5})", line("5", "1")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tabLine(c.json), c.expected) << c.json;

    // An item without a type counts as cooked, the same as a dish.
    EXPECT_TRUE(tabLine(R"({"name":"x","type":"dish"})").isCooked);
    EXPECT_TRUE(tabLine(R"({"name":"x"})").isCooked);
    EXPECT_FALSE(tabLine(R"({"name":"x","type":"drink"})").isCooked);
}

TEST(KitchenLineFromOrder, RussianNamesVariantAndWeight)
{
    MenuProduct plov;
    plov.name = LanguageMap{{{QStringLiteral("uz"), QStringLiteral("Osh")},
                             {QStringLiteral("ru"), QStringLiteral("Плов")}}};
    plov.station = QStringLiteral("Горячий цех");
    ProductVariant big;
    big.name = LanguageMap{{{QStringLiteral("en"), QStringLiteral("Large")},
                            {QStringLiteral("ru"), QStringLiteral("Большой")}}};
    ModifierOption onion;
    onion.name = LanguageMap{{{QStringLiteral("ru"), QStringLiteral("Без лука")}}};
    const KitchenLine l
        = KitchenLine::fromOrderLine(plov, big, {onion}, 2, std::nullopt, QStringLiteral("острее"));
    // The Russian names win although other languages stand first in the maps. The variant joins
    // the name in brackets, and the station comes from the product.
    EXPECT_EQ(l,
              (KitchenLine{QStringLiteral("Плов (Большой)"),
                           QStringLiteral("2"),
                           {QStringLiteral("Без лука")},
                           QStringLiteral("острее"),
                           QStringLiteral("Горячий цех"),
                           true}));

    // A variant without a Russian name adds nothing
    ProductVariant unnamed;
    unnamed.name = LanguageMap{{{QStringLiteral("ru"), QString()}}};
    EXPECT_EQ(KitchenLine::fromOrderLine(plov, unnamed, {}, 1, std::nullopt, std::nullopt).name,
              QStringLiteral("Плов"));

    MenuProduct kebab;
    kebab.name = LanguageMap{{{QStringLiteral("ru"), QStringLiteral("Шашлык")}}};
    kebab.unit = QStringLiteral("pcs");
    kebab.type = QStringLiteral("goods");
    // A given weight decides the quantity text: the unit pcs and the count 1 are passed over, and
    // 0.35 prints as kilograms.
    const KitchenLine weighed
        = KitchenLine::fromOrderLine(kebab, std::nullopt, {}, 1, 0.35, std::nullopt);
    EXPECT_EQ(weighed.qty, QStringLiteral("0,350 кг"));
    EXPECT_FALSE(weighed.isCooked);
}

TEST(KitchenTicket, Layout)
{
    KitchenTicketHeader h = header();
    h.priority = true;
    h.extraLine = QStringLiteral("Курс 2");
    // The first note is trimmed before it prints; the second holds nothing but blanks, so its dish
    // gets no note row.
    const QList<KitchenLine> own{
        line("Плов", "2", {QStringLiteral("Без лука")}, QStringLiteral("  острее ")),
        line("Лагман", "1", {}, QStringLiteral("   "))};
    // The order of rows is fixed: station in capitals, priority, place, extra line, cashier, time,
    // a rule as wide as the paper, then the dishes with their modifiers and note indented. The
    // empty list is the rest of the order, and it adds no heading.
    EXPECT_EQ(buildKitchenTicket(h, {}, own, QStringLiteral("Горячий цех"), 32),
              (QStringList{ReceiptPrinter::bigLine(QStringLiteral("ГОРЯЧИЙ ЦЕХ")),
                           ReceiptPrinter::bigLine(QStringLiteral("ВНЕ ОЧЕРЕДИ")),
                           ReceiptPrinter::boldLine(QStringLiteral("Стол: 7")),
                           ReceiptPrinter::boldLine(QStringLiteral("Курс 2")),
                           QStringLiteral("Кассир: Алишер"),
                           QStringLiteral("05.03.2025 09:07"),
                           QString(32, QLatin1Char('-')),
                           M + QStringLiteral("T:2 x Плов"),
                           QStringLiteral("   + Без лука"),
                           QStringLiteral("   ! острее"),
                           M + QStringLiteral("T:1 x Лагман")}));
}

TEST(KitchenTicket, PlaceWordsFollowThePaperLanguage)
{
    KitchenTicketHeader h = header();
    // Without a table name the delivery flag picks the place words, in the header's language. With
    // no priority row they sit at index 1, right under the station, whose name is put in capitals
    // but not translated.
    h.tableName.reset();
    h.language = QStringLiteral("en");
    const QList<KitchenLine> own{line("Плов", "1")};
    QStringList ticket = buildKitchenTicket(h, {}, own, QStringLiteral("Кухня"), 32);
    EXPECT_EQ(ticket[0], ReceiptPrinter::bigLine(QStringLiteral("КУХНЯ")));
    EXPECT_EQ(ticket[1], ReceiptPrinter::boldLine(QStringLiteral("Takeaway")));
    EXPECT_EQ(ticket[2], QStringLiteral("Cashier: Алишер"));
    h.delivery = true;
    ticket = buildKitchenTicket(h, {}, own, QStringLiteral("Кухня"), 32);
    EXPECT_EQ(ticket[1], ReceiptPrinter::boldLine(QStringLiteral("Delivery")));
    h.language = QStringLiteral("ru");
    EXPECT_EQ(buildKitchenTicket(h, {}, own, QStringLiteral("Кухня"), 32)[1],
              ReceiptPrinter::boldLine(QStringLiteral("Доставка")));
    h.delivery = false;
    EXPECT_EQ(buildKitchenTicket(h, {}, own, QStringLiteral("Кухня"), 32)[1],
              ReceiptPrinter::boldLine(QStringLiteral("С собой")));
}

// Lines of other stations follow the station's own in plain print: no markup, the trimmed station
// in brackets, modifiers kept but the note left out. A station of blanks gives no brackets.
TEST(KitchenTicket, RestOfTheOrderOnACombinedTicket)
{
    const QList<KitchenLine> own{line("Мохито", "2")};
    const QList<KitchenLine> others{line("Плов",
                                         "1",
                                         {QStringLiteral("Без лука")},
                                         QStringLiteral("острее"),
                                         QStringLiteral(" Горячий цех ")),
                                    line("Хлеб", "1", {}, std::nullopt, QStringLiteral("  "))};
    const QStringList ticket = buildKitchenTicket(header(), others, own, QStringLiteral("Бар"), 20);
    // Skips station, place, cashier, time and rule: five rows, because this header has neither
    // priority nor extra line.
    EXPECT_EQ(ticket.mid(5),
              (QStringList{M + QStringLiteral("T:2 x Мохито"),
                           QString(20, QLatin1Char('-')),
                           QStringLiteral("Остальной заказ:"),
                           QStringLiteral("1 x Плов [Горячий цех]"),
                           QStringLiteral("   + Без лука"),
                           QStringLiteral("1 x Хлеб")}));
}

TEST(KitchenTicket, HeaderForAnOrder)
{
    // Must stand before forOrder runs, since the header's time is checked against the scope's
    // fixed one and its language follows the menu set through the scope.
    test::PrintScope scope;
    MenuTable table;
    table.name = QStringLiteral("12");
    // The flags are delivery, then priority. They are easy to swap, so both calls in this test
    // give them opposite values.
    KitchenTicketHeader h
        = KitchenTicketHeader::forOrder(table, false, true, QStringLiteral("Ира"));
    EXPECT_EQ(h.tableName, QStringLiteral("12"));
    EXPECT_TRUE(h.priority);
    EXPECT_FALSE(h.extraLine);
    EXPECT_EQ(h.time, test::PrintScope::fixedNow());
    EXPECT_EQ(h.language, QStringLiteral("ru"));
    scope.setMenu().receiptSettings.language = QStringLiteral("uz");
    h = KitchenTicketHeader::forOrder(std::nullopt, true, false, QStringLiteral("Ира"));
    EXPECT_FALSE(h.tableName);
    EXPECT_TRUE(h.delivery);
    EXPECT_EQ(h.language, QStringLiteral("uz"));
}
