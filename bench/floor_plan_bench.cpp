// The floor plan of a large hall: 120 tables (half of them busy, every seventh one turned) and 60
// decorative objects in a 1920 × 1080 view. A first paint (shadows and text measures made
// afresh), later paints at the fitted scale and zoomed to 6, a tap's hit test, and the table
// picker's rebuild after a store notification. Each reports its time beside its budget in frames
// of 60 Hz.
//   build/bench/floor_plan_bench --benchmark_counters_tabular=true

#include "floor_plan_view.h"
#include "floor_table_picker.h"

#include "api_base.h"
#include "api_json.h"
#include "loopback.h"
#include "memory_preferences.h"
#include "offline_store.h"
#include "outbox_journal.h"
#include "platform_plugins.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "frame_budget.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace tovu;

namespace {

const QSize Screen(1920, 1080);

boost::json::object largeHallFeed()
{
    boost::json::array tables;
    for (int i = 0; i < 120; ++i) {
        const int col = i % 15;
        const int row = i / 15;
        boost::json::object t{{"id", "t-" + std::to_string(i)},
                              {"name", std::to_string(i + 1)},
                              {"zone", "Main"},
                              {"seats", 2 + i % 7},
                              {"x", 40 + col * 130},
                              {"y", 40 + row * 130},
                              {"width", i % 5 == 0 ? 100 : 90},
                              {"height", 80}};
        if (i % 7 == 0)
            t["rotation"] = 45;
        if (i % 4 == 1)
            t["shape"] = "circle";
        tables.push_back(std::move(t));
    }
    static const char *colours[]
        = {"#7DD3FC", "#C9A27A", "#8B5E3C", "#55555C", "#6D28D9", "#2F855A"};
    static const char *kinds[] = {"rect", "rect", "rect", "rect", "rect", "circle"};
    boost::json::array objects;
    for (int i = 0; i < 60; ++i) {
        const int k = i % 6;
        objects.push_back({{"zone", "Main"},
                           {"kind", kinds[k]},
                           {"label", "Объект " + std::to_string(i)},
                           {"color", colours[k]},
                           {"x", 20 + (i % 12) * 165},
                           {"y", 1085 + (i / 12) * 40},
                           {"width", k == 3 ? 150 : 60},
                           {"height", k == 3 ? 12 : 30},
                           {"rotation", i % 9 == 0 ? 90 : 0}});
    }
    return {{"currency", "UZS"},
            {"categories", boost::json::array()},
            {"products", boost::json::array()},
            {"tables", std::move(tables)},
            {"floorObjects", std::move(objects)}};
}

boost::json::object summary(int variant)
{
    boost::json::array rows;
    for (int i = 0; i < 120; i += 2)
        rows.push_back({{"tableId", "t-" + std::to_string(i)},
                        {"waiterId", i % 3 ? "u-1" : "u-2"},
                        {"waiterName", "Азиз"},
                        {"total", 4500000 + i * 1000 + variant},
                        {"guestCount", 2 + i % 4},
                        {"openedAt", "2026-03-01T10:00:00Z"},
                        {"prepState", i % 10 == 0 ? "late" : "normal"}});
    return {{"tables", std::move(rows)}, {"reservations", boost::json::array()}};
}

struct Hall
{
    Menu menu = Menu::fromJson(largeHallFeed());
    QHash<QString, boost::json::object> rows;
    FloorPlanView view;

    Hall()
    {
        for (const boost::json::object &r : TableFloorSummary::fromJson(summary(0)).tables)
            rows.insert(json::requiredString(r, "tableId"), r);
        view.resize(Screen);
        view.setItems(menu.tables, menu.floorObjects);
        view.setLive(rows, {});
        view.setUserId(QStringLiteral("u-1"));
        view.setCurrency(QStringLiteral("UZS"));
    }
    void paint(QImage &frame)
    {
        QPainter p(&frame);
        view.paintPlan(p, frame.rect());
    }
};

// The window's picture the plan paints into: it exists, written once, before the plan shows.
QImage windowFrame()
{
    QImage frame(Screen, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::black);
    return frame;
}

// The first paint of a hall: every table, object, shadow and text measured for the first time.
void BM_FloorFirstPaint(benchmark::State &state)
{
    QImage frame = windowFrame();
    double totalMs = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Hall hall;
        // Another size each round, and the shapes' kept pictures, shadows and text layouts
        // forgotten, as when the plan shows for the first time.
        hall.view.resize(Screen.width() - (round++ % 50), Screen.height());
        dropShapeCaches();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        hall.paint(frame);
        benchmark::DoNotOptimize(frame.constBits());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    bench::reportFrames(state, totalMs, 0.5);
}
BENCHMARK(BM_FloorFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// A later paint (a press, a new summary, a pan frame) at the fitted scale and zoomed in to 6.
void BM_FloorPaint(benchmark::State &state)
{
    Hall hall;
    QImage frame = windowFrame();
    const double zoom = double(state.range(0));
    hall.view.zoomTo(zoom, QPointF(700, 400));
    hall.paint(frame);
    QCoreApplication::processEvents(); // the idle moment after the first paint
    double totalMs = 0;
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (zoom > 1)
            hall.view.panBy(QPointF(step++ % 2 ? 30 : -30, 0)); // a pan frame
        hall.paint(frame);
        benchmark::DoNotOptimize(frame.constBits());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["zoom"] = zoom;
    bench::reportFrames(state, totalMs, 0.25);
}
BENCHMARK(BM_FloorPaint)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

// The hit test of a tap: the topmost table whose turned box holds the point, or none.
void BM_FloorTapHitTest(benchmark::State &state)
{
    Hall hall;
    hall.view.zoomTo(2.5, QPointF(900, 500));
    double totalMs = 0;
    int i = 0;
    for (auto _ : state) {
        const QPointF at((i * 37) % Screen.width(), (i * 53) % Screen.height());
        ++i;
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(hall.view.tableAt(at));
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    bench::reportFrames(state, totalMs, 0.02);
}
BENCHMARK(BM_FloorTapHitTest)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The picker's rebuild after a store notification: the summary read again with the queued
// operations applied, the rail, the plan's inputs and the buttons set afresh.
void BM_PickerRebuildOnNotification(benchmark::State &state)
{
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
    OutboxJournal::resetDirectoryForTests();
    PlatformPlugins plugins;
    plugins.registerPlugin(std::make_unique<test::MemoryPreferenceStore>());
    PlatformPlugins::setCurrent(&plugins);
    PreferenceStore *prefs = plugins.preferences();
    setApiBase(test::closedLoopbackBase()); // the refresh the picker asks for finds no server
    const QString loc = QStringLiteral("loc-bench");
    prefs->setString(QStringLiteral("tovu.offline.loc-bench.menu"), json::toText(largeHallFeed()));
    prefs->setString(QStringLiteral("tovu.offline.loc-bench.tables"), json::toText(summary(0)));
    OfflineStore &store = OfflineStore::instance();
    store.setAutomaticSync(false);
    {
        bool done = false;
        auto run = [](OfflineStore &s, QString id, bool &flag) -> QCoro::Task<> {
            co_await s.start(std::move(id));
            flag = true;
        };
        auto task = run(store, loc, done);
        while (!done)
            QCoreApplication::processEvents();
    }
    TablePickerScreen picker(QStringLiteral("u-1"), std::nullopt);
    picker.resize(Screen);
    picker.show();
    QCoreApplication::processEvents();
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        emit store.changed();
        benchmark::DoNotOptimize(picker.state().rows().size());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    bench::reportFrames(state, totalMs, 0.5);
    picker.hide();
    OfflineStore::resetInstanceForTests();
    PlatformPlugins::setCurrent(nullptr);
}
BENCHMARK(BM_PickerRebuildOnNotification)->Unit(benchmark::kMillisecond)->UseRealTime();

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
