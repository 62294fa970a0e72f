// A tap on the till: a product added to a large order (merged into its line, or appended) and the
// promotions pass that follows every change, with the menu of a large location.

#include "order_model.h"
#include "promotions.h"

#include <benchmark/benchmark.h>

using namespace tovu;

namespace {

struct LargeVenue
{
    QList<MenuProduct> products;
    QList<MenuPromotion> promotions;

    LargeVenue()
    {
        for (int i = 0; i < 5000; ++i) {
            MenuProduct p;
            p.id = QStringLiteral("p-%1").arg(i);
            p.categoryId = QStringLiteral("c-%1").arg(i % 40);
            p.name.entries = {{QStringLiteral("ru"), QStringLiteral("Блюдо %1").arg(i)},
                              {QStringLiteral("en"), QStringLiteral("Dish %1").arg(i)}};
            p.basePrice = 500000 + (i % 97) * 10000;
            p.soldByWeight = i % 50 == 49;
            products.append(p);
        }
        // Combos over products that are on the order, gifts with minimums, and suggestions.
        for (int i = 0; i < 20; ++i) {
            MenuPromotion c;
            c.id = QStringLiteral("combo-%1").arg(i);
            c.name = c.id;
            c.kind = QStringLiteral("combo");
            c.comboProductIds
                = {QStringLiteral("p-%1").arg(i * 3), QStringLiteral("p-%1").arg(i * 3 + 1)};
            c.rewardPrice = 900000;
            c.sortOrder = i;
            promotions.append(c);
        }
        for (int i = 0; i < 5; ++i) {
            MenuPromotion g;
            g.id = QStringLiteral("gift-%1").arg(i);
            g.name = g.id;
            g.kind = QStringLiteral("gift");
            g.rewardProductId = QStringLiteral("p-%1").arg(1000 + i);
            g.minSubtotal = 50000000 * (i + 1);
            g.rewardPrice = 0;
            promotions.append(g);
        }
        for (int i = 0; i < 10; ++i) {
            MenuPromotion s;
            s.id = QStringLiteral("suggest-%1").arg(i);
            s.kind = QStringLiteral("suggest");
            s.rewardProductId = QStringLiteral("p-%1").arg(2000 + i);
            s.triggerProductIds = {QStringLiteral("p-%1").arg(i)};
            promotions.append(s);
        }
    }

    // 200 lines: every tenth one a second guest's, so not all are plain.
    TillOrder order() const
    {
        TillOrder o(1);
        for (int i = 0; i < 200; ++i) {
            const MenuProduct &p = products[i * 7 % 400];
            if (p.soldByWeight)
                o.lines.append(OrderLine(p, {.weight = 0.5, .listPrice = p.basePrice}));
            else
                o.lines.append(
                    OrderLine(p, {.guest = i % 10 == 0 ? 2 : 1, .listPrice = p.basePrice}));
        }
        applyAutoPromotions(o, promotions, products);
        return o;
    }
};

const LargeVenue &venue()
{
    static const LargeVenue v;
    return v;
}

// The till's add: into the first equal line, else a new line at the end.
void add(TillOrder &order, OrderLine made)
{
    for (OrderLine &l : order.lines) {
        if (l.sameItemAs(made)) {
            l.qty += made.qty;
            return;
        }
    }
    order.lines.append(std::move(made));
}

void BM_TapMergesIntoItsLine(benchmark::State &state)
{
    const LargeVenue &v = venue();
    TillOrder order = v.order();
    const MenuProduct &tapped = v.products[7 * 150 % 400];
    for (auto _ : state) {
        add(order, OrderLine(tapped, {.listPrice = tapped.basePrice}));
        applyAutoPromotions(order, v.promotions, v.products);
        benchmark::DoNotOptimize(order.total());
    }
    state.counters["lines"] = double(order.lines.size());
}
BENCHMARK(BM_TapMergesIntoItsLine)->Unit(benchmark::kMicrosecond);

void BM_TapAppendsANewLine(benchmark::State &state)
{
    const LargeVenue &v = venue();
    const TillOrder start = v.order();
    const MenuProduct &tapped = v.products[4321];
    for (auto _ : state) {
        state.PauseTiming();
        TillOrder order = start;
        state.ResumeTiming();
        add(order, OrderLine(tapped, {.listPrice = tapped.basePrice}));
        applyAutoPromotions(order, v.promotions, v.products);
        benchmark::DoNotOptimize(order.total());
    }
}
BENCHMARK(BM_TapAppendsANewLine)->Unit(benchmark::kMicrosecond);

// The pass alone, on an order that it leaves as it is.
void BM_PromotionsPass(benchmark::State &state)
{
    const LargeVenue &v = venue();
    TillOrder order = v.order();
    for (auto _ : state) {
        applyAutoPromotions(order, v.promotions, v.products);
        benchmark::DoNotOptimize(order.lines.size());
    }
}
BENCHMARK(BM_PromotionsPass)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
