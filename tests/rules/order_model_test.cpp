/*
 * Checks the money side of a till order in two layers: an OrderLine works out its prices, total
 * and discount, and a TillOrder sums its lines, takes the order discount and turns the result into
 * the JSON sent to the server. Amounts are integers, 100 to one whole unit, which is the step a
 * line discount is rounded to. The server form tests feed settlementPayments into OrderApiInputs
 * and compare the serialized text in full, so the order of keys counts as much as their values.
 * Lines come from fixture helpers with designated options, so a case names just what differs from
 * the default.
 */
#include "order_model.h"

#include "i18n/general_l10n.h"
#include "printers.h"
#include "till/till_fixture.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace tovu;
using namespace tovu::test;

namespace {

// The milliseconds and the UTC zone are there to be seen in the output: createdAt must read
// 2024-05-01T09:30:00.123Z.
const QDateTime SentAt = QDateTime(QDate(2024, 5, 1), QTime(9, 30, 0, 123), Qt::UTC);

std::string text(const boost::json::object &o)
{
    return json::serialize(o);
}

} // namespace

TEST(NewUuid, IsAVersion4UuidInLowerCaseGroups)
{
    // The third group starts with 4, the UUID version, and the fourth with 8, 9, a or b, which
    // carries the variant bits.
    static const QRegularExpression re(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    // A repeated id would collapse in the set, so a final size of 2000 shows that no two were
    // equal.
    QSet<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString id = newUuid();
        ASSERT_TRUE(re.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 2000);
}

// The columns follow the calculation. base is list price plus variant plus modifiers, floored at
// 0: 2000 + 500 + 100 + 50 gives 2650, and 2000 - 1500 - 900 gives 0 instead of -400. unit is the
// override if there is one, else base. total multiplies unit by the count or, for a weighed line,
// by the weight: 12000 x 0.35 = 4200. net is total less discount.
TEST(OrderLine, AmountsFromListPriceVariantModifiersWeightAndDiscount)
{
    const MenuProduct coffee = product("coffee", 2000);
    const MenuProduct beans = weighed("beans", 12000);
    const struct
    {
        const char *what;
        OrderLine line;
        qint64 base, unit, total, discount, net;
    } cases[] = {
        {"counted", line(coffee, {.qty = 3}), 2000, 2000, 6000, 0, 6000},
        {"variant and modifiers",
         line(coffee,
              {.variant = variant("l", 500), .modifiers = {modifier("a", 100), modifier("b", 50)}}),
         2650,
         2650,
         2650,
         0,
         2650},
        {"a negative sum gives 0",
         line(coffee, {.variant = variant("x", -1500), .modifiers = {modifier("m", -900)}}),
         0,
         0,
         0,
         0,
         0},
        {"price override",
         line(coffee, {.qty = 2, .priceOverride = 1500}),
         2000,
         1500,
         3000,
         0,
         3000},
        {"weighed 0.35 kg", line(beans, {.weight = 0.35}), 12000, 12000, 4200, 0, 4200},
        {"portion never enters", line(coffee, {.portion = 0.5}), 2000, 2000, 2000, 0, 2000},
        {"line discount 10 %",
         line(coffee, {.qty = 3, .discountPercent = 10}),
         2000,
         2000,
         6000,
         600,
         5400},
        // 10 % of 12.34 units is 1.234 units: one whole unit
        {"line discount in whole units",
         line(product("z", 1234), {.discountPercent = 10}),
         1234,
         1234,
         1234,
         100,
         1134},
        {"line discount 100 %",
         line(product("x", 12300), {.discountPercent = 100}),
         12300,
         12300,
         12300,
         12300,
         0},
        // 0.54 units rounds to one whole unit, which is more than the line
        {"discount cut to the total",
         line(product("y", 60), {.discountPercent = 90}),
         60,
         60,
         60,
         60,
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.line.baseUnitPrice(), c.base);
        EXPECT_EQ(c.line.unitPrice(), c.unit);
        EXPECT_EQ(c.line.total(), c.total);
        EXPECT_EQ(c.line.discount(), c.discount);
        EXPECT_EQ(c.line.netTotal(), c.net);
    }
}

// The saving is base price less override, times quantity: (1000 - 700) x 2 = 600. An override of
// 1500 on a base of 1000 gives 0, not -500. A price of 0 counts as an override and not as its
// absence, so a gift saves its full price.
TEST(OrderLine, PromotionSavingIsNeverNegative)
{
    const MenuProduct p = product("p", 1000);
    EXPECT_EQ(line(p, {.priceOverride = 0, .promotionId = QStringLiteral("g")}).promoSavings(),
              1000);
    EXPECT_EQ(line(p, {.qty = 2, .priceOverride = 700, .promotionId = QStringLiteral("c")})
                  .promoSavings(),
              600);
    EXPECT_EQ(line(p, {.priceOverride = 1500, .promotionId = QStringLiteral("c")}).promoSavings(),
              0);
    // Without a promotion an override saves nothing either.
    EXPECT_EQ(line(p, {.priceOverride = 0}).promoSavings(), 0);
}

TEST(OrderLine, TitleMarksMixHalvesAndNamesTheVariant)
{
    MenuProduct p = product("latte", 100);
    p.name = names("Латте", "Latte");
    EXPECT_EQ(line(p).title(u"en"), QStringLiteral("Latte"));
    EXPECT_EQ(line(p).title(u"uz"), QStringLiteral("Латте"));
    OrderLineOptions o;
    o.variant = ProductVariant{QStringLiteral("v"), names("Большой", "Large"), 0};
    // The half mark hangs on mixId; no portion is set here.
    o.mixId = QStringLiteral("mix");
    EXPECT_EQ(line(p, o).title(u"en"), QStringLiteral("½ Latte Large"));
}

// A blank note is dropped while the line is made, so a note that is present has text in it. This
// also lets a line with a blank note merge with one that has none.
TEST(OrderLine, NoteOfBlanksIsNoNote)
{
    const MenuProduct p = product("p", 100);
    EXPECT_FALSE(line(p, {.note = QStringLiteral("   ")}).note.has_value());
    EXPECT_FALSE(line(p, {.note = QString()}).note.has_value());
    EXPECT_EQ(line(p, {.note = QStringLiteral("no ice")}).note, QStringLiteral("no ice"));
}

TEST(OrderLine, ListPriceComesFromTheOpenRuleElseTheBasePrice)
{
    const MenuProduct p = product("p", 1000);
    MenuPriceRule rule;
    rule.id = QStringLiteral("happy");
    // Rule prices are keyed by product id and replace the base price outright: 700 is the new
    // price, not a reduction.
    rule.prices.insert(QStringLiteral("p"), 700);
    EXPECT_EQ(OrderLine::listPriceNow(p, rule), 700);
    // An open rule that lists no price for the product must fall back to the base price, not to 0.
    rule.prices.clear();
    EXPECT_EQ(OrderLine::listPriceNow(p, rule), 1000);
    EXPECT_EQ(OrderLine::listPriceNow(p, std::nullopt), 1000);

    // A passed list price wins and keeps no rule.
    const OrderLine given(p, {.listPrice = 1234});
    EXPECT_EQ(given.listPrice, 1234);
    EXPECT_FALSE(given.priceRule.has_value());
}

// sameItemAs compares product, variant, modifiers, note, guest, course, override, promotion and
// excluded components. The list price is left out, so 90 against 100 still merges, and so is a
// discount on the existing line. Modifiers are compared in order, so m1, m2 and m2, m1 stay apart.
// Weighed lines and MIX halves do not merge even when their values are equal.
TEST(OrderLine, MergeRule)
{
    const MenuProduct a = product("a", 100);
    const MenuProduct b = product("b", 100);
    const ModifierOption m1 = modifier("m1", 10);
    const ModifierOption m2 = modifier("m2", 20);
    const OrderLine plain = line(a);
    const struct
    {
        const char *what;
        // The receiver of sameItemAs; made is its argument. The discount case puts the discount on
        // this side, so swapping the two would change what it checks.
        OrderLine existing;
        OrderLine made;
        bool merges;
    } cases[] = {
        {"equal lines", plain, line(a), true},
        {"another product", plain, line(b), false},
        {"a line discount on the existing line", line(a, {.discountPercent = 15}), line(a), true},
        {"another list price", line(a, {.listPrice = 90}), line(a), true},
        {"no note equals an empty note", line(a, {.note = QStringLiteral(" ")}), line(a), true},
        {"another note", line(a, {.note = QStringLiteral("Without: onion")}), line(a), false},
        {"another guest", plain, line(a, {.guest = 2}), false},
        {"another course", plain, line(a, {.course = 1}), false},
        {"same modifiers",
         line(a, {.modifiers = {m1, m2}}),
         line(a, {.modifiers = {m1, m2}}),
         true},
        {"modifiers in another order",
         line(a, {.modifiers = {m1, m2}}),
         line(a, {.modifiers = {m2, m1}}),
         false},
        {"another variant",
         line(a, {.variant = variant("s", 0)}),
         line(a, {.variant = variant("l", 0)}),
         false},
        {"variant against none", line(a, {.variant = variant("s", 0)}), line(a), false},
        {"another price override", line(a, {.priceOverride = 50}), line(a), false},
        {"a promotion", line(a, {.promotionId = QStringLiteral("p")}), line(a), false},
        {"same promotion",
         line(a, {.priceOverride = 0, .promotionId = QStringLiteral("p")}),
         line(a, {.priceOverride = 0, .promotionId = QStringLiteral("p")}),
         true},
        {"excluded components",
         line(a, {.excludedComponentIds = {QStringLiteral("x")}}),
         line(a),
         false},
        {"two weighed lines", line(a, {.weight = 0.5}), line(a, {.weight = 0.5}), false},
        {"a MIX half",
         line(a, {.mixId = QStringLiteral("m")}),
         line(a, {.mixId = QStringLiteral("m")}),
         false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.existing.sameItemAs(c.made), c.merges) << c.what;
}

TEST(TillOrder, EmptyOrder)
{
    TillOrder order(1);
    order.discountPresets
        = {{QStringLiteral("d1"), QStringLiteral("Staff"), QStringLiteral("percent"), 20}};
    EXPECT_TRUE(order.isEmpty());
    EXPECT_EQ(order.subtotal(), 0);
    EXPECT_EQ(order.discount(), 0);
    EXPECT_EQ(order.total(), 0);
    EXPECT_EQ(order.count(), 0);
    // A chosen preset stays in the list with a saving of 0, so an order without lines still names
    // it.
    EXPECT_EQ(order.appliedDiscounts(), (QList<AppliedSaving>{{QStringLiteral("Staff"), 0}}));
}

// The sources of an order discount are not added together: presets win over a fixed amount, and
// the amount wins over a percent. The base leaves out certificates and lines with a discount of
// their own. In the fifth case lines of 10000, 50000 and 10000 leave a base of 10000, and
// discount() returns 5000 from the half-price line plus 10000 from the order, so it covers both
// kinds.
TEST(TillOrder, OrderDiscountForms)
{
    const MenuProduct food = product("food", 10000);
    MenuProduct certificate = product("cert", 50000);
    certificate.isGiftCertificate = true;
    const DiscountPreset pct10{
        QStringLiteral("p10"), QStringLiteral("Ten"), QStringLiteral("percent"), 10};
    // Same rate under another id: both presets are taken from the full base, 1000 + 1000 = 2000,
    // where compounding would give 1900.
    const DiscountPreset pct10b{
        QStringLiteral("p10b"), QStringLiteral("Ten again"), QStringLiteral("percent"), 10};
    // Larger than the base of 30000, so it is cut to that, and the ten percent preset after it
    // gets 0 but stays in the list. The order of the presets therefore decides which one saves
    // what.
    const DiscountPreset amount50k{
        QStringLiteral("a"), QStringLiteral("Fixed"), QStringLiteral("amount"), 50000};

    struct Case
    {
        const char *what;
        QList<OrderLine> lines;
        int percent = 0;
        std::optional<qint64> amount;
        QList<DiscountPreset> presets;
        qint64 base, discount;
        // Filled from presets alone: a plain percent or amount leaves it empty even when it takes
        // money off.
        QList<AppliedSaving> applied;
    };
    const Case cases[] = {
        {"percent of the base", {line(food)}, 15, {}, {}, 10000, 1500, {}},
        {"exact amount", {line(food)}, 0, 2500, {}, 10000, 2500, {}},
        {"exact amount cut to the base", {line(food, {.qty = 3})}, 0, 50000, {}, 30000, 30000, {}},
        {"a negative amount counts as none", {line(food)}, 0, -500, {}, 10000, 0, {}},
        {"line discounts and certificates stay outside the base",
         {line(food, {.discountPercent = 50}), line(certificate), line(food)},
         100,
         {},
         {},
         10000,
         5000 + 10000,
         {}},
        {"presets do not compound",
         {line(food)},
         0,
         {},
         {pct10, pct10b},
         10000,
         2000,
         {{QStringLiteral("Ten"), 1000}, {QStringLiteral("Ten again"), 1000}}},
        {"an amount preset takes what is left",
         {line(food, {.qty = 3})},
         0,
         {},
         {amount50k, pct10},
         30000,
         30000,
         {{QStringLiteral("Fixed"), 30000}, {QStringLiteral("Ten"), 0}}},
        {"presets win over an amount and a percent",
         {line(food)},
         50,
         4000,
         {pct10},
         10000,
         1000,
         {{QStringLiteral("Ten"), 1000}}},
        {"an amount wins over a percent", {line(food)}, 50, 4000, {}, 10000, 4000, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TillOrder order(1);
        order.lines = c.lines;
        order.discountPercent = c.percent;
        order.discountAmount = c.amount;
        order.discountPresets = c.presets;
        EXPECT_EQ(order.discountBase(), c.base);
        EXPECT_EQ(order.discount(), c.discount);
        // Ties total() to subtotal(), which still includes certificates and lines at full price:
        // 70000 - 15000 = 55000 in the fifth case.
        EXPECT_EQ(order.total(), order.subtotal() - c.discount);
        EXPECT_EQ(order.appliedDiscounts(), c.applied);
    }
}

// Savings are grouped by promotionId, not by name. combo gathers (1000 - 800) x 2 = 400 from the
// first line and 500 - 300 = 200 from the fourth. It stays ahead of gift because it was seen
// first, yet it takes its name from the later line, so Old name gives way to Combo.
TEST(TillOrder, AppliedPromotionsAccumulatePerPromotionInFirstSeenOrder)
{
    const MenuProduct a = product("a", 1000);
    const MenuProduct b = product("b", 500);
    TillOrder order(1);
    order.lines = {
        line(a,
             {.qty = 2,
              .priceOverride = 800,
              .promotionId = QStringLiteral("combo"),
              .promotionName = QStringLiteral("Old name")}),
        line(b,
             {.priceOverride = 0,
              .promotionId = QStringLiteral("gift"),
              .promotionName = QStringLiteral("Gift")}),
        line(a),
        line(b,
             {.priceOverride = 300,
              .promotionId = QStringLiteral("combo"),
              .promotionName = QStringLiteral("Combo")}),
        // dearer than its base price: no saving, and a promotion that saves nothing is left out
        line(b, {.priceOverride = 900, .promotionId = QStringLiteral("suggest")}),
    };
    EXPECT_EQ(order.appliedPromotions(),
              (QList<AppliedSaving>{{QStringLiteral("Combo"), 400 + 200},
                                    {QStringLiteral("Gift"), 500}}));
    EXPECT_EQ(order.promoSavings(), 1100);
    // Puts back what the promotions saved: 3800 + 1100 = 4900. The line sold above its base price
    // stays in at 900.
    EXPECT_EQ(order.fullSubtotal(), order.subtotal() + 1100);
}

// The weight enters the price and the quantity sent, but not count(): one for the beans and two
// for the tea give 3.
TEST(TillOrder, WeighedLineCountsOncePerLine)
{
    TillOrder order(1);
    order.lines
        = {line(weighed("beans", 12000), {.weight = 0.35}), line(product("tea", 500), {.qty = 2})};
    EXPECT_EQ(order.subtotal(), 4200 + 1000);
    EXPECT_EQ(order.count(), 3);
    EXPECT_EQ(
        json::serialize(order.lines[0].toApi(u"ru")),
        R"({"productId":"beans","variantId":null,"quantity":0.35,"unitPrice":12000,"modifiers":[],"note":null,"course":null,"guest":1})");
}

TEST(TillOrder, Names)
{
    // displayName() takes its words from this table, while name() has no language argument and
    // gives Russian. A guest name replaces the order number in both.
    const L &en = generalL(QStringLiteral("en"));
    TillOrder order(12);
    EXPECT_EQ(order.name(), QStringLiteral("Заказ 12"));
    EXPECT_EQ(order.displayName(en), QStringLiteral("Order 12"));
    order.guestName = QStringLiteral("Aziza");
    EXPECT_EQ(order.name(), QStringLiteral("Банкет: Aziza"));
    EXPECT_EQ(order.displayName(en), en.banquet + QStringLiteral(": Aziza"));

    EXPECT_FALSE(order.discountNameForApi().has_value());
    order.discountName = QStringLiteral("From hold");
    EXPECT_EQ(order.discountNameForApi(), QStringLiteral("From hold"));
    // Once presets are chosen, their names joined with a plus sign replace discountName, although
    // that field is still set.
    order.discountPresets
        = {{QStringLiteral("a"), QStringLiteral("Staff"), QStringLiteral("percent"), 5},
           {QStringLiteral("b"), QStringLiteral("Birthday"), QStringLiteral("amount"), 100}};
    EXPECT_EQ(order.discountNameForApi(), QStringLiteral("Staff + Birthday"));
}

// The order record of a table order, written out exactly as the outbox will send it.
TEST(TillOrder, ServerFormOfATableOrder)
{
    MenuProduct plov = product("p-plov", 4500000);
    MenuProduct cappuccino = product("p-cappuccino", 2200000);
    MenuProduct beans = weighed("p-beans", 25000000);
    MenuProduct samsa = product("p-samsa", 900000);
    MenuProduct achichuk = product("p-achichuk", 1500000);
    MenuProduct croissant = product("p-croissant", 1200000);

    TillOrder order(7);
    order.clientUuid = QStringLiteral("11111111-2222-4333-8444-555555555555");
    order.table = MenuTable{.id = QStringLiteral("t-1"), .name = QStringLiteral("1")};
    order.guests = 3;
    order.priority = true;
    order.customer
        = LoyaltyCustomer{.id = QStringLiteral("cus-1"), .phone = QStringLiteral("+998")};
    order.discountPresets
        = {{QStringLiteral("d-staff"), QStringLiteral("Сотрудник"), QStringLiteral("percent"), 20}};
    // By line: plov 9000000, cappuccino 2800000 with variant and modifiers, beans 25000000 x 0.35
    // = 8750000, two MIX halves at 750000 and a gift at 0, together 22050000. The override of a
    // half is already its price, and portion does not scale it again.
    order.lines = {
        line(plov,
             {.qty = 2,
              .course = 2,
              .note = QStringLiteral("Без лука"),
              .excludedComponentIds = {QStringLiteral("ing-onion")}}),
        line(cappuccino,
             {.variant = variant("v-m", 300000),
              .modifiers
              = {ModifierOption{
                     QStringLiteral("m-oat"), names("Овсяное молоко", "Oat milk"), 200000},
                 ModifierOption{QStringLiteral("m-syrup"), names("Сироп", "Syrup"), 100000}},
              .guest = 2,
              .discountPercent = 10}),
        line(beans, {.weight = 0.35}),
        line(samsa, {.portion = 0.5, .mixId = QStringLiteral("mix-1"), .priceOverride = 750000}),
        line(achichuk, {.portion = 0.5, .mixId = QStringLiteral("mix-1"), .priceOverride = 750000}),
        line(croissant,
             {.priceOverride = 0,
              .promotionId = QStringLiteral("promo-gift"),
              .promotionName = QStringLiteral("Gift"),
              .promotionKind = QStringLiteral("gift")}),
    };
    ASSERT_EQ(order.subtotal(), 22050000);
    // The cappuccino's own 10 percent is 280000. The preset takes 20 percent of the rest, 22050000
    // - 2800000 = 19250000, which is 3850000. Asserting the sums first stops the test before the
    // long text comparison if they are off.
    ASSERT_EQ(order.discount(), 280000 + 3850000);

    OrderApiInputs in;
    in.cashierId = QStringLiteral("u-cashier");
    in.language = QStringLiteral("en");
    in.locationId = QStringLiteral("loc-1");
    in.shiftId = QStringLiteral("sh-1");
    // The deposit is 0, so the one payment passes through alone. It covers the total of 17920000
    // plus the tip of 500000.
    in.payments = settlementPayments(
        0, QStringLiteral("cash"), {paymentEntry(QStringLiteral("cash"), 18420000)});
    in.tip = 500000;
    in.at = SentAt;

    // On a line, variantId, note and course are written as null when unset, while
    // excludedComponentIds, discountPercent, portion, mixId and promotionId appear just where they
    // are set. unitPrice includes modifiers and override but not the line discount, so the
    // cappuccino shows 2800000. Modifier names follow in.language. With a table, the cashier goes
    // out as waiterId. The promotion's name and kind are not sent.
    EXPECT_EQ(
        text(order.toApi(in)),
        R"({"clientUuid":"11111111-2222-4333-8444-555555555555","number":7,"locationId":"loc-1","shiftId":"sh-1",)"
        R"("cashierId":"u-cashier","tableId":"t-1","waiterId":"u-cashier","guestCount":3,"priority":true,"lines":[)"
        R"({"productId":"p-plov","variantId":null,"quantity":2,"unitPrice":4500000,"modifiers":[],"note":"Без лука","course":2,"guest":1,"excludedComponentIds":["ing-onion"]},)"
        R"({"productId":"p-cappuccino","variantId":"v-m","quantity":1,"unitPrice":2800000,"modifiers":[{"id":"m-oat","name":"Oat milk","priceDelta":200000},{"id":"m-syrup","name":"Syrup","priceDelta":100000}],"note":null,"course":null,"guest":2,"discountPercent":10},)"
        R"({"productId":"p-beans","variantId":null,"quantity":0.35,"unitPrice":25000000,"modifiers":[],"note":null,"course":null,"guest":1},)"
        R"({"productId":"p-samsa","variantId":null,"quantity":1,"unitPrice":750000,"modifiers":[],"note":null,"course":null,"guest":1,"portion":0.5,"mixId":"mix-1"},)"
        R"({"productId":"p-achichuk","variantId":null,"quantity":1,"unitPrice":750000,"modifiers":[],"note":null,"course":null,"guest":1,"portion":0.5,"mixId":"mix-1"},)"
        R"({"productId":"p-croissant","variantId":null,"quantity":1,"unitPrice":0,"modifiers":[],"note":null,"course":null,"guest":1,"promotionId":"promo-gift"}],)"
        R"("subtotal":22050000,"discount":4130000,"discountName":"Сотрудник","total":17920000,"tip":500000,)"
        R"("customerId":"cus-1","payments":[{"method":"cash","amount":18420000}],"source":"pos","createdAt":"2024-05-01T09:30:00.123Z"})");
}

TEST(TillOrder, ServerFormOfADeliveryWithDepositBonusAndRounding)
{
    TillOrder order(3);
    order.clientUuid = QStringLiteral("c-1");
    order.lines = {line(product("p", 100000))};
    order.banquetId = QStringLiteral("b-9");
    // With a delivery and no channel, source reads own_delivery instead of pos. There is no table,
    // so tableId, waiterId and guestCount are null.
    order.delivery = DeliveryInfo{QStringLiteral("Ali"),
                                  QStringLiteral("+998 90"),
                                  QStringLiteral("Navoi 5"),
                                  QDateTime(QDate(2024, 5, 1), QTime(18, 0), Qt::UTC)};

    OrderApiInputs in;
    in.cashierId = QStringLiteral("u");
    in.language = QStringLiteral("ru");
    in.locationId = QStringLiteral("loc");
    // The deposit becomes the first payment, with method prepayment, and 74950 is what remains of
    // the total of 79950.
    in.payments = settlementPayments(
        5000, QStringLiteral("cash"), {paymentEntry(QStringLiteral("card_terminal"), 74950)});
    // Tells how that same 5000 was paid; the entry in payments does not carry the real method.
    in.prepayments = {paymentEntry(QStringLiteral("cash"), 5000)};
    in.bonusUsed = 20000;
    // The total is 100000 less the bonus of 20000 and this 50, which gives 79950. The service
    // charge goes out under its own key and does not enter that total.
    in.rounding = 50;
    in.serviceCharge = 10000;
    in.at = SentAt;
    EXPECT_EQ(
        text(order.toApi(in)),
        R"({"clientUuid":"c-1","number":3,"locationId":"loc","shiftId":null,"cashierId":"u","tableId":null,)"
        R"("waiterId":null,)"
        R"("guestCount":null,"priority":false,"lines":[{"productId":"p","variantId":null,"quantity":1,"unitPrice":100000,)"
        R"("modifiers":[],"note":null,"course":null,"guest":1}],"subtotal":100000,"discount":0,"total":79950,)"
        R"("bonusUsed":20000,"rounding":50,"serviceCharge":10000,)"
        R"("payments":[{"method":"prepayment","amount":5000},{"method":"card_terminal","amount":74950}],)"
        R"("prepayments":[{"method":"cash","amount":5000}],)"
        R"("delivery":{"name":"Ali","phone":"+998 90","address":"Navoi 5","at":"2024-05-01T18:00:00.000Z"},)"
        R"("banquetId":"b-9","source":"own_delivery","createdAt":"2024-05-01T09:30:00.123Z"})");
}

TEST(TillOrder, ServerFormPresenceRules)
{
    const MenuProduct p = product("p", 1000);
    // Sets just the cashier, so what differs between two forms comes from the order. The form is
    // built anew on each call and shows changes made to the order in between.
    const auto form = [](const TillOrder &order) {
        OrderApiInputs in;
        in.cashierId = QStringLiteral("u-1");
        return order.toApi(in);
    };
    TillOrder walkIn(1);
    walkIn.lines = {line(p)};
    walkIn.guests = 2;
    EXPECT_EQ(form(walkIn).at("guestCount"), boost::json::value(2)); // two guests without a table
    // One guest without a table goes out as null, though the key stays, since at() throws on a
    // missing one. At a table the same single guest is sent as 1.
    walkIn.guests = 1;
    EXPECT_TRUE(form(walkIn).at("guestCount").is_null());

    TillOrder atTable(2);
    atTable.lines = {line(p)};
    atTable.table = MenuTable{.id = QStringLiteral("t")};
    const auto tableForm = form(atTable);
    EXPECT_EQ(tableForm.at("tableId"), boost::json::value("t"));
    EXPECT_EQ(tableForm.at("waiterId"), boost::json::value("u-1"));
    EXPECT_EQ(tableForm.at("guestCount"), boost::json::value(1));

    // A named discount that discounts nothing is not sent; a channel names the source.
    TillOrder named(3);
    named.lines = {line(p)};
    named.discountName = QStringLiteral("Held");
    named.channel = QStringLiteral("uzum");
    EXPECT_FALSE(form(named).contains("discountName"));
    EXPECT_EQ(form(named).at("source"), boost::json::value("uzum"));
    // Ten percent of 1000 is 100, so there is now a discount and the held name goes out with it.
    named.discountPercent = 10;
    EXPECT_EQ(form(named).at("discountName"), boost::json::value("Held"));

    // A customer without an id is not sent.
    named.customer = LoyaltyCustomer{};
    EXPECT_FALSE(form(named).contains("customerId"));
}

// The second argument is a fallback: it names the method of a single entry of 0, made when there
// is neither a deposit nor a payment, so the list is not left empty. Otherwise it is not used, and
// the deposit stands before the payments.
TEST(SettlementPayments, DepositFirstThenPaymentsElseOneEmptyEntry)
{
    const auto p = paymentEntry(QStringLiteral("card_terminal"), 3000);
    EXPECT_EQ(json::serialize(settlementPayments(0, QStringLiteral("cash"), {})),
              R"([{"method":"cash","amount":0}])");
    EXPECT_EQ(json::serialize(settlementPayments(0, QStringLiteral("payme"), {})),
              R"([{"method":"payme","amount":0}])");
    EXPECT_EQ(
        json::serialize(settlementPayments(5000, QStringLiteral("cash"), {p})),
        R"([{"method":"prepayment","amount":5000},{"method":"card_terminal","amount":3000}])");
    // A deposit is enough by itself; no entry of 0 in cash follows it.
    EXPECT_EQ(json::serialize(settlementPayments(5000, QStringLiteral("cash"), {})),
              R"([{"method":"prepayment","amount":5000}])");
}
