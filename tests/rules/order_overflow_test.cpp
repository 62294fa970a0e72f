// Amounts at the ends of the range. The menu feed refuses a price or a delta beyond the plausible
// range of money with a type error naming the member; whatever still reaches the order model (a
// price fixed on the line, a price override, a restored held line) gives line and order amounts
// that saturate at the end of the 64-bit range and never wrap round to the other sign.

#include "money_rules.h"
#include "order_model.h"

#include "printers.h"
#include "till/till_fixture.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tovu;
using namespace tovu::test;

namespace {

constexpr qint64 Max = std::numeric_limits<qint64>::max();
constexpr qint64 Min = std::numeric_limits<qint64>::min();
constexpr qint64 P = MaxPlausibleMoney;

// A feed of one product "p" at `basePrice` with one modifier per delta, all chosen on the line.
boost::json::object feedOf(qint64 basePrice, const QList<qint64> &deltas)
{
    boost::json::array modifiers;
    for (qsizetype i = 0; i < deltas.size(); ++i) {
        const std::string id = "m" + std::to_string(i);
        modifiers.push_back(boost::json::object{{"id", id}, {"priceDelta", deltas[i]}});
    }
    boost::json::object group{{"id", "g"}, {"maxSelect", 9}, {"modifiers", std::move(modifiers)}};
    boost::json::object product{{"id", "p"},
                                {"categoryId", "c"},
                                {"basePrice", basePrice},
                                {"modifierGroups", boost::json::array{std::move(group)}}};
    return boost::json::object{{"currency", "UZS"},
                               {"categories", boost::json::array{}},
                               {"products", boost::json::array{std::move(product)}}};
}

// The type error of reading `feed`, or "" when it reads.
std::string refusalOf(const boost::json::object &feed)
{
    try {
        Menu::fromJson(feed);
    } catch (const JsonTypeError &e) {
        return e.what();
    }
    return {};
}

} // namespace

TEST(MoneyOverflow, PricesBeyondThePlausibleRangeAreRefusedAndAmountsNeverWrap)
{
    const char *const Base = "products[0].basePrice";
    const char *const Delta = "products[0].modifierGroups[0].modifiers[0].priceDelta";
    const struct
    {
        const char *what;
        qint64 basePrice;
        QList<qint64> deltas;
        qint64 qty;
        std::optional<double> weight;
        const char *refused;      // the member the feed's type error names; nullptr when it reads
        qint64 unit, line, order; // the order holds the line twice
    } cases[] = {
        {"2^63−1 base with a delta", Max, {100}, 1, {}, Base, Max, Max, Max},
        {"2^63−1 base with a negative delta", Max, {-100}, 1, {}, Base, Max - 100, Max - 100, Max},
        {"2 × 2^62", qint64(1) << 62, {}, 2, {}, Base, qint64(1) << 62, Max, Max},
        {"3 × 5·10^18",
         5'000'000'000'000'000'000,
         {},
         3,
         {},
         Base,
         5'000'000'000'000'000'000,
         Max,
         Max},
        {"3 kg at 2^62", qint64(1) << 62, {}, 1, 3.0, Base, qint64(1) << 62, Max, Max},
        {"2^63−1 below zero", -Max, {}, 1, {}, Base, 0, 0, 0},
        {"a delta of 2^63−1", 100, {Max}, 2, {}, Delta, Max, Max, Max},
        {"deltas of −2^63", 100, {Min, Min}, 2, {}, Delta, 0, 0, 0},
        {"just beyond the range", P + 1, {}, 1, {}, Base, P + 1, P + 1, 2 * (P + 1)},
        // Inside the range every price reads; only what the quantity makes of it saturates.
        {"the range's end, three times", P, {}, 3, {}, nullptr, P, 3 * P, 6 * P},
        {"the range's end with its deltas", P, {P, P, -P}, 2, {}, nullptr, 2 * P, 4 * P, 8 * P},
        {"a million of the range's end", P, {P, P}, 1'000'000, {}, nullptr, 3 * P, Max, Max},
        {"a thousand tonnes at the range's end", P, {}, 1, 1e6, nullptr, P, Max, Max},
        {"2.5 kg at the range's end",
         P,
         {},
         1,
         2.5,
         nullptr,
         P,
         2'500'000'000'000'000,
         2 * 2'500'000'000'000'000},
        {"the range's low end", -P, {-P}, 5, {}, nullptr, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string refusal = refusalOf(feedOf(c.basePrice, c.deltas));
        if (c.refused) {
            EXPECT_EQ(refusal.rfind(std::string(c.refused) + ": amount out of range", 0), 0u)
                << refusal;
        } else {
            EXPECT_EQ(refusal, "");
        }

        // The same numbers straight into the order model, as a price fixed on the line.
        QList<ModifierOption> modifiers;
        for (const qint64 d : c.deltas)
            modifiers.append(modifier("m", d));
        const OrderLine l = line(
            product("p", c.basePrice),
            {.modifiers = modifiers, .qty = c.qty, .weight = c.weight, .listPrice = c.basePrice});
        EXPECT_EQ(l.baseUnitPrice(), c.unit);
        EXPECT_EQ(l.total(), c.line);
        EXPECT_EQ(l.netTotal(), c.line);

        TillOrder order(1);
        order.lines = {l, l};
        EXPECT_EQ(order.subtotal(), c.order);
        EXPECT_EQ(order.total(), c.order);
        EXPECT_EQ(order.fullSubtotal(), c.order);
        const OrderApiInputs inputs{.rounding = 50};
        EXPECT_EQ(order.toApi(inputs).at("total").as_int64(), c.order - 50);

        // Discounts and promotions on the same amounts stay between nothing and the amount.
        TillOrder discounted(2);
        OrderLine own = l;
        own.discountPercent = 10;
        OrderLine promoted = l;
        promoted.promotionId = QStringLiteral("promo");
        promoted.priceOverride = 1;
        discounted.lines = {own, promoted, l};
        discounted.discountPercent = 50;
        EXPECT_GE(own.discount(), 0);
        EXPECT_LE(own.discount(), c.line);
        EXPECT_GE(own.netTotal(), 0);
        EXPECT_GE(promoted.promoSavings(), 0);
        EXPECT_LE(promoted.promoSavings(), c.line);
        EXPECT_GE(discounted.discount(), 0);
        EXPECT_LE(discounted.discount(), discounted.subtotal());
        EXPECT_GE(discounted.total(), 0);
        EXPECT_GE(discounted.fullSubtotal(), discounted.subtotal());
        for (const AppliedSaving &a : discounted.appliedPromotions())
            EXPECT_GT(a.saved, 0);
    }
}

TEST(MoneyOverflow, QuantitiesOfAnOrderSaturate)
{
    TillOrder order(1);
    order.lines = {line(product("p", 1), {.qty = Max, .listPrice = 1}),
                   line(product("p", 1), {.qty = Max, .listPrice = 1})};
    EXPECT_EQ(order.count(), Max);
    EXPECT_EQ(order.subtotal(), Max);
}
