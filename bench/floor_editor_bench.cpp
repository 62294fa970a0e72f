// The floor editor on a busy plan: 300 items (200 tables, every fifth one turned, and 100 decor
// objects) on a 1280 × 800 canvas. A repaint, a drag update that moves all 300 and repaints, and
// the checkpoint an edit takes of the whole plan. Each reports its time beside its budget in
// frames of 60 Hz.
//   build/bench/floor_editor_bench --benchmark_counters_tabular=true

#include "floor_editor_canvas.h"
#include "floor_editor_state.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include "frame_budget.h"

#include <benchmark/benchmark.h>

using namespace tovu;

namespace {

const QSize Canvas(1280, 800);

void loadBusyPlan(FloorEditorState &state)
{
    QList<MenuTable> tables;
    for (int i = 0; i < 200; ++i) {
        MenuTable t;
        t.id = QStringLiteral("t-%1").arg(i);
        t.name = QString::number(i + 1);
        t.seats = 2 + i % 7;
        t.x = 20 + (i % 20) * 48;
        t.y = 20 + (i / 20) * 45;
        t.width = 40;
        t.height = 40;
        t.isRound = i % 3 == 1;
        t.rotation = i % 5 == 0 ? 45 : 0;
        tables << t;
    }
    static const char *kinds[] = {"rect", "circle", "half", "label"};
    static const char *colours[] = {"#7DD3FC", "#C9A27A", "#8B5E3C", "#55555C", "#6D28D9"};
    QList<FloorObject> objects;
    for (int i = 0; i < 100; ++i) {
        FloorObject o;
        o.kind = QString::fromLatin1(kinds[i % 4]);
        o.color = QString::fromLatin1(colours[i % 5]);
        if (i % 3 == 0)
            o.label = QStringLiteral("Zone %1").arg(i);
        o.x = 10 + (i % 10) * 95;
        o.y = 480 + (i / 10) * 20;
        o.width = 80;
        o.height = 18;
        o.rotation = i % 7 == 0 ? 90 : 0;
        objects << o;
    }
    state.load(tables, objects);
}

struct Editor
{
    FloorEditorState state;
    FloorEditorCanvas canvas{&state};
    QImage frame{Canvas, QImage::Format_ARGB32_Premultiplied};

    Editor()
    {
        loadBusyPlan(state);
        canvas.resize(Canvas);
        canvas.show();
        QCoreApplication::processEvents();
        paint(); // the grid and the shapes' kept pictures are made once
    }
    void paint()
    {
        canvas.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
};

// A repaint of the whole plan: the kept grid, every item in one pass.
void BM_EditorPaint(benchmark::State &state)
{
    Editor editor;
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        editor.paint();
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["items"] = double(editor.state.hallItems().size());
    bench::reportFrames(state, totalMs, 0.5);
}
BENCHMARK(BM_EditorPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// One pointer movement of a drag with all 300 selected: the move, then the repaint.
void BM_EditorDragAll(benchmark::State &state)
{
    Editor editor;
    editor.state.selectAll();
    double totalMs = 0;
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        editor.state.moveSelection(QPointF(step++ % 2 ? 3 : -3, 0));
        editor.paint();
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["selected"] = double(editor.state.selection().size());
    bench::reportFrames(state, totalMs, 0.5);
}
BENCHMARK(BM_EditorDragAll)->Unit(benchmark::kMillisecond)->UseRealTime();

// The step an edit records: a snapshot of every table and object, and the end of redo.
void BM_EditorCheckpoint(benchmark::State &state)
{
    Editor editor;
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        editor.state.checkpoint();
        // The edit after it detaches the working copy from the snapshot it just took.
        editor.state.live([](FloorDocument &doc) { doc.tables[0].seats += 1; });
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["steps"] = double(editor.state.undoDepth());
    bench::reportFrames(state, totalMs, 0.1);
}
BENCHMARK(BM_EditorCheckpoint)->Unit(benchmark::kMicrosecond)->UseRealTime();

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
