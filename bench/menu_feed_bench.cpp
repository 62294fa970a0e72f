// The menu feed of a large location (5,000 products in 300 categories, with variants, modifiers
// and price rules): the time to parse the feed text into a Menu, beside a bare boost::json::parse
// of the same text (the two in turns in one benchmark for their quotient), and the heap it takes.
// Heap figures come from mallinfo2, which sees both Boost's and Qt's allocations.
//
//   build/bench/menu_feed_bench --benchmark_counters_tabular=true

#include "api_menu.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using boost::json::array;
using boost::json::object;

object names(const std::string &ru, const std::string &uz, const std::string &en)
{
    return object{{"ru", ru}, {"uz", uz}, {"en", en}};
}

std::string largeFeed()
{
    constexpr int Categories = 300;
    constexpr int Products = 5000;
    constexpr int PriceRules = 40;

    array categories;
    for (int c = 0; c < Categories; ++c) {
        const std::string n = std::to_string(c);
        object cat{{"id", "cat-" + n},
                   {"name", names("Категория " + n, "Toifa " + n, "Category " + n)},
                   {"color", "#C0392B"}};
        if (c >= 30)
            cat["parentId"] = "cat-" + std::to_string(c % 30);
        categories.push_back(std::move(cat));
    }

    array products;
    for (int p = 0; p < Products; ++p) {
        const std::string n = std::to_string(p);
        object prod{{"id", "p-" + n},
                    {"categoryId", "cat-" + std::to_string(p % Categories)},
                    {"name", names("Блюдо номер " + n, "Taom raqami " + n, "Dish number " + n)},
                    {"basePrice", 1500000 + (p % 97) * 10000},
                    {"image", "/media/products/p-" + n + ".jpg"},
                    {"barcode", "478" + std::to_string(1000000000 + p)},
                    {"ikpuCode", "10202001002000000"},
                    {"packageCode", "1500392"},
                    {"station", p % 2 ? "hot" : "bar"},
                    {"type", "dish"}};
        if (p % 3 == 0) {
            prod["variants"] = array{object{{"id", "v-s"},
                                            {"name", names("Маленький", "Kichik", "Small")},
                                            {"priceDelta", 0}},
                                     object{{"id", "v-m"},
                                            {"name", names("Средний", "O'rta", "Medium")},
                                            {"priceDelta", 300000}},
                                     object{{"id", "v-l"},
                                            {"name", names("Большой", "Katta", "Large")},
                                            {"priceDelta", 600000}}};
        }
        if (p % 4 == 0) {
            array groups;
            for (int g = 0; g < 2; ++g) {
                array options;
                for (int o = 0; o < 4; ++o) {
                    const std::string on = std::to_string(g) + "-" + std::to_string(o);
                    options.push_back(
                        object{{"id", "mo-" + on},
                               {"name", names("Добавка " + on, "Qo'shimcha " + on, "Extra " + on)},
                               {"priceDelta", 100000 * o}});
                }
                groups.push_back(object{{"id", "mg-" + std::to_string(g)},
                                        {"name", names("Группа", "Guruh", "Group")},
                                        {"minSelect", 0},
                                        {"maxSelect", 2},
                                        {"modifiers", std::move(options)}});
            }
            prod["modifierGroups"] = std::move(groups);
        }
        if (p % 50 == 0)
            prod["missingComponents"] = array{object{{"id", "ing-1"}, {"name", "Укроп"}}};
        products.push_back(std::move(prod));
    }

    array rules;
    for (int r = 0; r < PriceRules; ++r) {
        object prices;
        for (int p = r; p < Products; p += PriceRules / 2)
            prices["p-" + std::to_string(p)] = 1000000 + r * 1000;
        rules.push_back(object{{"id", "pr-" + std::to_string(r)},
                               {"name", "Правило " + std::to_string(r)},
                               {"daysOfWeek", array{1, 2, 3, 4, 5}},
                               {"startMinute", 600 + r},
                               {"endMinute", 1200},
                               {"priority", r % 3},
                               {"prices", std::move(prices)}});
    }

    array tables;
    for (int t = 0; t < 60; ++t)
        tables.push_back(object{{"id", "t-" + std::to_string(t)},
                                {"name", std::to_string(t + 1)},
                                {"zone", t < 30 ? "Main hall" : "Terrace"},
                                {"seats", 4},
                                {"x", 40 + (t % 6) * 140},
                                {"y", 40 + (t / 6) * 140},
                                {"shape", t % 3 ? "rect" : "circle"}});

    object feed{{"currency", "UZS"},
                {"capabilities", object{{"tableService", true}, {"kdsEnabled", true}}},
                {"loginCoverImage", "/media/cover.jpg"},
                {"categories", std::move(categories)},
                {"products", std::move(products)},
                {"tables", std::move(tables)},
                {"popularProductIds", array{"p-1", "p-2", "p-3"}},
                {"organizationId", "org-1"},
                {"loyalty", object{{"bonusPercent", 5}, {"bonusMaxPayment", 50}}},
                {"paymentMethods",
                 array{object{{"key", "cash"}, {"label", "Наличные"}},
                       object{{"key", "card"}, {"label", "Карта"}}}},
                {"receiptSettings", object{{"headerText", "Кафе"}, {"vatPercent", 12}}},
                {"locationName", "Café Tovu"},
                {"priceRules", std::move(rules)},
                {"serviceChargePercent", 10},
                {"kitchenStations",
                 array{object{{"id", "hot"}, {"name", "Горячий цех"}, {"printerIp", "127.0.0.1"}},
                       object{{"id", "bar"}, {"name", "Бар"}, {"printerIp", "127.0.0.1"}}}}};
    return tovu::json::serialize(feed);
}

const std::string &feedText()
{
    static const std::string text = largeFeed();
    return text;
}

double heapInUse()
{
    malloc_trim(0);
    return double(mallinfo2().uordblks);
}

void setHeapCounters(benchmark::State &state, bool buildMenu)
{
    const std::string &text = feedText();
    const double before = heapInUse();
    double peak = 0;
    double menuOnly = 0;
    {
        auto value = boost::json::parse(text);
        peak = heapInUse() - before;
        state.counters["dom_MB"] = peak / 1e6;
        if (buildMenu) {
            const tovu::Menu menu = tovu::Menu::fromJson(value.as_object());
            // The parser's tree and the menu are both alive at the end of fromJson: the peak.
            peak = heapInUse() - before;
            value = nullptr;
            menuOnly = heapInUse() - before;
            benchmark::DoNotOptimize(menu.products.size());
        }
    }
    state.counters["feed_MB"] = double(text.size()) / 1e6;
    state.counters["peak_MB"] = peak / 1e6;
    if (buildMenu)
        state.counters["menu_MB"] = menuOnly / 1e6;
}

void BM_BareParse(benchmark::State &state)
{
    const std::string &text = feedText();
    for (auto _ : state) {
        auto value = boost::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    setHeapCounters(state, false);
}
BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond);

// The project's reader (correctly rounded decimals) against Boost's own parser on the same text,
// timed in turns in one run: the feed, a list of 100,000 short decimals (quantities, weights,
// rates) and one of 100,000 decimals of 17 digits and more, which only a careful reading gets
// right. The budget is 1.25 times Boost for the first two and 3 times for the last, whose every
// number takes the careful reading.
std::string decimals(const char *fraction)
{
    std::string text = "[";
    for (int i = 0; i < 100000; ++i)
        text += (i ? "," : "") + std::to_string(i) + fraction;
    return text + "]";
}

void BM_ParseAgainstBoost(benchmark::State &state)
{
    const std::string text = state.range(0) == 0   ? feedText()
                             : state.range(0) == 1 ? decimals(".125")
                                                   : decimals(".12345678901234567");
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(boost::json::parse(text));
        auto middle = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(tovu::json::parse(text));
        auto end = std::chrono::steady_clock::now();
        theirs += std::chrono::duration<double, std::milli>(middle - start).count();
        ours += std::chrono::duration<double, std::milli>(end - middle).count();
    }
    const char *labels[] = {"feed", "short decimals", "long decimals"};
    state.SetLabel(labels[state.range(0)]);
    state.counters["ours_ms"] = ours / double(state.iterations());
    state.counters["boost_ms"] = theirs / double(state.iterations());
    state.counters["ratio"] = ours / theirs;
    state.counters["budget_ratio"] = state.range(0) == 2 ? 3.0 : 1.25;
}
BENCHMARK(BM_ParseAgainstBoost)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// What the offline store does with a fetched feed: the strict parse and the records.
void BM_MenuFeed(benchmark::State &state)
{
    const std::string &text = feedText();
    for (auto _ : state) {
        const tovu::Menu menu = tovu::Menu::fromJson(tovu::json::parse(text).as_object());
        benchmark::DoNotOptimize(menu.products.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    setHeapCounters(state, true);
}
BENCHMARK(BM_MenuFeed)->Unit(benchmark::kMillisecond);

// What the store does with a fetched feed (the strict parse and the records) beside a bare
// boost::json::parse of the same text, in turns within each round, many rounds: the median of the
// rounds' quotients, whatever the machine does meanwhile. Budget: 2 times the bare parse.
void BM_MenuFeedOverBareParse(benchmark::State &state)
{
    const std::string &text = feedText();
    std::vector<double> ratios;
    std::vector<double> feedMs;
    std::vector<double> bareMs;
    bool feedFirst = true;
    for (auto _ : state) {
        const auto timeFeed = [&] {
            const auto start = std::chrono::steady_clock::now();
            const tovu::Menu menu = tovu::Menu::fromJson(tovu::json::parse(text).as_object());
            benchmark::DoNotOptimize(menu.products.size());
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now()
                                                             - start)
                .count();
        };
        // Each side as a caller has it: the feed's tree goes once its records are read, the bare
        // parse's tree once parsed; the menu is kept (its release is not timed).
        const auto timeBare = [&] {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(boost::json::parse(text).kind());
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now()
                                                             - start)
                .count();
        };
        // Which goes first alternates, so that neither always finds the caches warm.
        double feed = 0, bare = 0;
        if (feedFirst) {
            feed = timeFeed();
            bare = timeBare();
        } else {
            bare = timeBare();
            feed = timeFeed();
        }
        feedFirst = !feedFirst;
        feedMs.push_back(feed);
        bareMs.push_back(bare);
        ratios.push_back(feed / bare);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    state.counters["feed_ms"] = median(feedMs);
    state.counters["bare_ms"] = median(bareMs);
    state.counters["ratio"] = median(ratios);
    state.counters["budget_ratio"] = 2.0;
}
BENCHMARK(BM_MenuFeedOverBareParse)->Unit(benchmark::kMillisecond)->Iterations(31);

// The records alone, from an already parsed tree.
void BM_MenuFromTree(benchmark::State &state)
{
    const boost::json::value value = boost::json::parse(feedText());
    for (auto _ : state) {
        const tovu::Menu menu = tovu::Menu::fromJson(value.as_object());
        benchmark::DoNotOptimize(menu.products.size());
    }
}
BENCHMARK(BM_MenuFromTree)->Unit(benchmark::kMillisecond);

// The till prices every tile it draws.
void BM_PriceOfEveryProduct(benchmark::State &state)
{
    const tovu::Menu menu = tovu::Menu::fromJson(boost::json::parse(feedText()).as_object());
    const QDateTime noon(QDate(2024, 5, 8), QTime(12, 0));
    for (auto _ : state) {
        qint64 sum = 0;
        for (const tovu::MenuProduct &p : menu.products)
            sum += menu.priceOf(p, noon);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * menu.products.size());
}
BENCHMARK(BM_PriceOfEveryProduct)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
