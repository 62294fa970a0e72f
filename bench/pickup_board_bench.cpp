// The order-ready board with 120 numbers (60 being prepared, 60 ready, more than the columns
// hold) painted at 1920 × 1080, the same board with a call-out over it, and the first paint
// after the board changed. Each reports its time
// beside its budget in frames of 60 Hz.
//   build/bench/pickup_board_bench --benchmark_counters_tabular=true

#include "pickup_board.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include "frame_budget.h"

#include <benchmark/benchmark.h>

using namespace tovu;

namespace {

const QSize Screen(1920, 1080);

QList<BoardNumber> busyBoard()
{
    QList<BoardNumber> entries;
    for (int i = 0; i < 120; ++i)
        entries.append(BoardNumber{QString::number(i), std::int64_t(100 + i), i % 2 == 0});
    return entries;
}

void paintBoard(benchmark::State &state, std::optional<QString> flash)
{
    PickupBoardView view;
    view.resize(Screen);
    BoardSettings settings;
    settings.showLogo = false;
    view.setBoard(settings, std::nullopt, QStringLiteral("Cafe Tovu"), busyBoard(), flash);
    view.setAnimationClock([] { return qint64(1000); }); // the call-out settled
    QImage image(Screen, QImage::Format_ARGB32_Premultiplied);
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QPainter p(&image);
        view.paintBoard(p, QSizeF(Screen));
        p.end();
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["numbers"] = 120;
    bench::reportFrames(state, totalMs, 0.25);
}

void BM_BoardPaint(benchmark::State &state)
{
    paintBoard(state, std::nullopt);
}
BENCHMARK(BM_BoardPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first paint after the board changed (a number turned ready): the layout and the painting
// of every column, capsule and the bar.
void BM_BoardChangedAndPainted(benchmark::State &state)
{
    PickupBoardView view;
    view.resize(Screen);
    BoardSettings settings;
    settings.showLogo = false;
    QList<BoardNumber> entries = busyBoard();
    QImage image(Screen, QImage::Format_ARGB32_Premultiplied);
    double totalMs = 0;
    bool flip = false;
    for (auto _ : state) {
        entries[0].ready = (flip = !flip);
        QElapsedTimer timer;
        timer.start();
        view.setBoard(settings, std::nullopt, QStringLiteral("Cafe Tovu"), entries, std::nullopt);
        QPainter p(&image);
        view.paintBoard(p, QSizeF(Screen));
        p.end();
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["numbers"] = 120;
    bench::reportFrames(state, totalMs, 0.25);
}
BENCHMARK(BM_BoardChangedAndPainted)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BoardPaintWithCallOut(benchmark::State &state)
{
    paintBoard(state, QStringLiteral("135"));
}
BENCHMARK(BM_BoardPaintWithCallOut)->Unit(benchmark::kMillisecond)->UseRealTime();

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
