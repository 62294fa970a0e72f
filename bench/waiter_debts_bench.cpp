// Cash from waiters with 5,000 debts: one painted frame of the cards in sight, and the cards made
// and painted once after a reload, each beside its budget in frames of 60 Hz and as a ratio to the
// same with 10 debts, measured in the same run.
//   build/bench/waiter_debts_bench --benchmark_counters_tabular=true

#include "floor_waiter_debts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include "frame_budget.h"

#include <benchmark/benchmark.h>

using namespace tovu;

namespace {

const QSize Viewport(1280, 640);

// The debts as the server lists them.
JsonList debts(int n)
{
    JsonList out;
    for (int i = 0; i < n; ++i)
        out.push_back(boost::json::object{{"id", "wd-" + std::to_string(i)},
                                          {"waiterName", "Waiter " + std::to_string(i % 40)},
                                          {"tableName", std::to_string(i % 60)},
                                          {"orderNumber", i},
                                          {"amount", 100000 + i}});
    return out;
}

// What the screen does after a load: a card of each debt.
QList<WaiterDebtCard> cards(const JsonList &list)
{
    QList<WaiterDebtCard> out;
    for (const boost::json::object &debt : list)
        out.append(waiterDebtCard(nullptr, debt, QStringLiteral("UZS")));
    return out;
}

// The view scrolled to its middle, painted where the viewport shows it.
double paintInSight(WaiterDebtRowsView &view, QImage &image)
{
    const int top = std::max(0, view.height() / 2 - Viewport.height() / 2);
    QElapsedTimer timer;
    timer.start();
    image.fill(Qt::black);
    view.render(&image, QPoint(), QRegion(QRect(QPoint(0, top), Viewport)));
    return double(timer.nsecsElapsed()) / 1e6;
}

// Milliseconds of one round: the cards made again and set when `reload`, then a frame painted.
double round(WaiterDebtRowsView &view, const JsonList &list, bool reload, QImage &image)
{
    QElapsedTimer timer;
    timer.start();
    if (reload)
        view.setCards(cards(list), QStringLiteral("Accept"));
    return double(timer.nsecsElapsed()) / 1e6 + paintInSight(view, image);
}

void run(benchmark::State &state, bool reload)
{
    QImage image(Viewport, QImage::Format_ARGB32_Premultiplied);
    // The baseline: the same with 10 debts, in this run.
    const JsonList few = debts(10);
    WaiterDebtRowsView small;
    small.setCards(cards(few), QStringLiteral("Accept"));
    small.resize(Viewport.width(), small.heightForWidth(Viewport.width()));
    double baseline = 0;
    for (int r = 0; r < 50; ++r)
        baseline += round(small, few, reload, image);
    baseline /= 50;

    const JsonList many = debts(5000);
    WaiterDebtRowsView view;
    view.setCards(cards(many), QStringLiteral("Accept"));
    view.resize(Viewport.width(), view.heightForWidth(Viewport.width()));
    double totalMs = 0;
    for (auto _ : state)
        totalMs += round(view, many, reload, image);
    state.counters["debts"] = 5000;
    state.counters["painted_rows"] = view.paintedRows();
    state.counters["ratio_to_10"] = (totalMs / double(state.iterations())) / baseline;
    bench::reportFrames(state, totalMs, reload ? 0.5 : 0.25);
}

void BM_CardsInSightPainted(benchmark::State &state)
{
    run(state, false);
}
BENCHMARK(BM_CardsInSightPainted)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CardsReloadedAndPainted(benchmark::State &state)
{
    run(state, true);
}
BENCHMARK(BM_CardsReloadedAndPainted)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("TovuPOS-bench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
