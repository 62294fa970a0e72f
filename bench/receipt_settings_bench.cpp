// The receipt form's sample after a switch is flipped, with a 576-dot logo: the layout read from
// the settings map, the sample laid out, the preview's slip built again and painted. It reports
// its time beside its budget in frames of 60 Hz.
//
//   QT_QPA_PLATFORM=offscreen build/bench/receipt_settings_bench --benchmark_counters_tabular=true

#include "frame_budget.h"
#include "printer.h"
#include "receipt_settings_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include <benchmark/benchmark.h>

namespace {

using namespace tovu;

boost::json::object settings()
{
    // A 576 × 160 raster of stripes: 72 bytes a row.
    QByteArray raster(72 * 160, '\0');
    for (qsizetype i = 0; i < raster.size(); ++i)
        raster[i] = char((i / 72) % 2 ? 0xF0 : 0x0F);
    return boost::json::object{{"showLogo", true},
                               {"logoRaster",
                                boost::json::object{{"width", 576},
                                                    {"height", 160},
                                                    {"data", raster.toBase64().toStdString()}}},
                               {"headerText", "ул. Бунёдкор, 12\n+998 71 200 00 00"},
                               {"legalName", "OOO «Tovu Food»"},
                               {"inn", "305123456"},
                               {"vatPercent", 12},
                               {"showItemCodes", true},
                               {"showCashier", true},
                               {"footerText", "Спасибо!\nЖдём вас снова"}};
}

void BM_ReceiptPreviewAfterASwitch(benchmark::State &state)
{
    boost::json::object map = settings();
    ReceiptPreview preview;
    preview.resize(320, 900);
    preview.show();
    bool cashier = true;
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        cashier = !cashier;
        map["showCashier"] = cashier;
        const ReceiptLayout layout = ReceiptLayout::fromJson(map);
        preview.setSample(ReceiptPrinter::previewLines(layout), layout);
        benchmark::DoNotOptimize(preview.grab());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["lines"] = double(preview.lines().size());
    bench::reportFrames(state, totalMs, 0.25);
}
BENCHMARK(BM_ReceiptPreviewAfterASwitch)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
