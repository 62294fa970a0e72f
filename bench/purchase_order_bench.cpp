// The new purchase order's item search over 5,000 items: one keystroke finds the suggestions (at
// most 30, in the items' order) and puts them into the panel's model. A query that matches few
// items reads every name, the worst case. Reported beside its budget in frames of 60 Hz.
//   build/bench/purchase_order_bench --benchmark_counters_tabular=true

#include "purchase_order_form.h"

#include <QApplication>
#include <QElapsedTimer>

#include "frame_budget.h"

#include <benchmark/benchmark.h>

using namespace tovu;

namespace {

QList<boost::json::object> items(int count)
{
    QList<boost::json::object> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        out << boost::json::object{{"id", "p-" + n},
                                   {"name", "Ингредиент на складе номер " + n},
                                   {"unit", i % 3 ? "kg" : "pcs"},
                                   {"costPerUnit", 12345 + i}};
    }
    return out;
}

// One key typed (and taken back on the next round): the suggestions found and shown in the model.
void BM_SuggestionsPerKeystroke(benchmark::State &state)
{
    const int count = int(state.range(0));
    const bool few = state.range(1) != 0;
    PurchaseOrderFormState form({boost::json::object{{"id", "sup-1"}, {"name", "Supplier"}}});
    form.setItems(items(count));
    PurchaseOrderSuggestions model;
    const QString first = few ? QStringLiteral("номер 499") : QStringLiteral("склад");
    const QString second = few ? QStringLiteral("номер 4999") : QStringLiteral("складе");
    double totalMs = 0;
    bool typed = false;
    int shown = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QList<boost::json::object> rows;
        for (const int i : form.suggestions(typed ? second : first))
            rows << form.items()->at(i);
        model.setRows(std::move(rows));
        shown = model.rowCount();
        typed = !typed;
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["items"] = count;
    state.counters["shown"] = shown;
    bench::reportFrames(state, totalMs, 0.1);
}
BENCHMARK(BM_SuggestionsPerKeystroke)
    ->Args({5000, 0})
    ->Args({5000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
