#include "i18n.h"
#include "locale_scope.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// A screen reads its texts while it builds: the lookup walks up to the scope of the root view.
void BM_RecordLookupFromAView(benchmark::State &state)
{
    QObject root;
    auto *controller = new tovu::LocaleController(&root);
    new tovu::LocaleScope(controller, &root);
    QObject *view = &root;
    for (int i = 0; i < state.range(0); ++i)
        view = new QObject(view);
    for (auto _ : state)
        benchmark::DoNotOptimize(&tovu::generalL(view));
}
BENCHMARK(BM_RecordLookupFromAView)->Arg(1)->Arg(16);

void BM_RecordLookupByCode(benchmark::State &state)
{
    const QString code = QStringLiteral("fr");
    for (auto _ : state)
        benchmark::DoNotOptimize(&tovu::customerDisplayStringsFor(code));
}
BENCHMARK(BM_RecordLookupByCode);

} // namespace
