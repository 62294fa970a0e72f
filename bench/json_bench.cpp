/*
 * Measures how long tovu::json takes to write and read JSON, for orders of 10 and 1,000 items and
 * lists of 5,000 and 50,000 rows. Each benchmark builds its input before the loop, so only the
 * serialize or parse call is timed. The parse benchmarks get their text by serializing what they
 * built.
 */
#include "api_json.h"

#include <benchmark/benchmark.h>

namespace {

// Only the items array grows with `lines`; the total is a fixed figure, not the sum of the items.
boost::json::value sampleOrder(int lines)
{
    boost::json::array items;
    for (int i = 0; i < lines; ++i)
        items.push_back(boost::json::object{{"productId", "p-" + std::to_string(i)},
                                            {"quantity", 1.5},
                                            {"price", 1200000},
                                            {"name", "Капучино большой"}});
    return boost::json::object{{"clientUuid", "9b2f3c9e-5a41-4f6e-9d59-3b1b0e1f7a10"},
                               {"items", std::move(items)},
                               {"total", 123456700}};
}

void BM_SerializeOrder(benchmark::State &state)
{
    const auto order = sampleOrder(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(tovu::json::serialize(order));
}
BENCHMARK(BM_SerializeOrder)->Arg(10)->Arg(1000);

void BM_ParseOrder(benchmark::State &state)
{
    const std::string text = tovu::json::serialize(sampleOrder(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(tovu::json::parse(std::string_view(text)));
    // Text size times iterations gives a throughput that can be compared between sizes; it counts
    // bytes, so a Cyrillic letter in UTF-8 counts as two.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseOrder)->Arg(10)->Arg(1000);

// A long office list as the server sends it: a shop's suppliers, three texts a row.
void BM_ParseList(benchmark::State &state)
{
    boost::json::array rows;
    for (int i = 0; i < state.range(0); ++i) {
        const std::string n = std::to_string(i);
        // Debts repeat every 97 rows, from "0" up to "1200000" (96 × 12500).
        rows.push_back(boost::json::object{{"name", "Поставщик номер " + n},
                                           {"phone", "+998 71 200 " + n},
                                           {"debt", std::to_string((i % 97) * 12500)}});
    }
    const std::string text = tovu::json::serialize(rows);
    for (auto _ : state)
        benchmark::DoNotOptimize(tovu::json::parse(std::string_view(text)));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseList)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
