// The waiters' tables screen over a large floor: 150 tables in three halls (two with a plan, one
// shown as tiles), 100 of them busy, served by 15 waiters. A store notification rereads the
// summary and rebuilds the shown view (the plan, the tiles, all tables by waiter, one waiter's
// orders), and the grouping of the summary by waiter alone. Each reports its time beside its
// budget in frames of 60 Hz.
//   build/bench/tables_screen_bench --benchmark_counters_tabular=true

#include "floor_tables_screen.h"
#include "floor_waiter_views.h"

#include "api_base.h"
#include "api_json.h"
#include "loopback.h"
#include "memory_preferences.h"
#include "offline_store.h"
#include "outbox_journal.h"
#include "platform_plugins.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "frame_budget.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace tovu;

namespace {

const QSize Screen(1920, 1080);
constexpr int Tables = 150;
constexpr int Busy = 100;
constexpr int Waiters = 15;

const char *hallOf(int i)
{
    return i < 60 ? "Main" : i < 120 ? "Terrace" : "Veranda";
}

boost::json::object floorFeed()
{
    boost::json::array tables;
    for (int i = 0; i < Tables; ++i) {
        boost::json::object t{{"id", "t-" + std::to_string(i)},
                              {"name", std::to_string(i + 1)},
                              {"zone", hallOf(i)},
                              {"seats", 2 + i % 5}};
        if (i < 120) { // the veranda has no plan
            t["x"] = 40 + (i % 12) * 130;
            t["y"] = 40 + ((i % 60) / 12) * 130;
        }
        tables.push_back(std::move(t));
    }
    return {{"currency", "UZS"},
            {"categories", boost::json::array()},
            {"products", boost::json::array()},
            {"tables", std::move(tables)},
            {"floorObjects", boost::json::array()}};
}

boost::json::object floorSummary()
{
    static const char *states[] = {"normal", "warn", "late", "ready", "normal"};
    boost::json::array rows;
    for (int i = 0; i < Busy; ++i) {
        const int table = (i * 3) % Tables;
        boost::json::object row{{"tableId", "t-" + std::to_string(table)},
                                {"waiterId", "u-" + std::to_string(i % Waiters)},
                                {"waiterName", "Официант " + std::to_string(i % Waiters)},
                                {"total", 4500000 + i * 1000},
                                {"guestCount", 2 + i % 4},
                                {"openedAt", "2026-03-01T1" + std::to_string(i % 10) + ":00:00Z"},
                                {"prepState", states[i % 5]},
                                {"items",
                                 boost::json::array{{{"name", "Плов"}, {"quantity", 2}},
                                                    {{"name", "Чай"}, {"quantity", 1}}}}};
        if (i % 9 == 0)
            row["billRequestedAt"] = "2026-03-01T12:00:00Z";
        rows.push_back(std::move(row));
    }
    return {{"tables", std::move(rows)}, {"reservations", boost::json::array()}};
}

RosterUser benchUser()
{
    RosterUser u;
    u.id = QStringLiteral("u-0");
    u.name = QStringLiteral("Официант 0");
    u.role = QStringLiteral("staff");
    u.accessTypes = {QStringLiteral("waiter")};
    return u;
}

// A store holding the floor; a tables screen over it, shown at full size.
struct Floor
{
    QTemporaryDir dir;
    PlatformPlugins plugins;
    std::unique_ptr<TablesScreen> screen;

    Floor()
    {
        qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
        OutboxJournal::resetDirectoryForTests();
        plugins.registerPlugin(std::make_unique<test::MemoryPreferenceStore>());
        PlatformPlugins::setCurrent(&plugins);
        PreferenceStore *prefs = plugins.preferences();
        setApiBase(test::closedLoopbackBase()); // the screen's refresh finds no server
        prefs->setString(QStringLiteral("tovu.offline.loc-bench.menu"), json::toText(floorFeed()));
        prefs->setString(QStringLiteral("tovu.offline.loc-bench.tables"),
                         json::toText(floorSummary()));
        OfflineStore &store = OfflineStore::instance();
        store.setAutomaticSync(false);
        bool done = false;
        auto run = [](OfflineStore &s, bool &flag) -> QCoro::Task<> {
            co_await s.start(QStringLiteral("loc-bench"));
            flag = true;
        };
        auto task = run(store, done);
        while (!done)
            QCoreApplication::processEvents();
        screen = std::make_unique<TablesScreen>(
            TovuApi(QStringLiteral("loc-bench")), benchUser(), true);
        screen->resize(Screen);
        screen->show();
        QCoreApplication::processEvents();
    }
    ~Floor()
    {
        screen.reset();
        OfflineStore::resetInstanceForTests();
        PlatformPlugins::setCurrent(nullptr);
    }
};

// A store notification on a shown view: the summary read again with the queued operations
// applied, and the view rebuilt. Arg: 0 the plan, 1 the tiles, 2 all tables, 3 one waiter.
void BM_TablesRebuildOnNotification(benchmark::State &state)
{
    Floor floor;
    TablesState &s = floor.screen->state();
    switch (state.range(0)) {
    case 1:
        s.chooseHall(QStringLiteral("Veranda"));
        break;
    case 2:
        s.setMode(TablesMode::all);
        break;
    case 3:
        s.openWaiter(QStringLiteral("u-3"));
        break;
    default:
        break;
    }
    QCoreApplication::processEvents();
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        emit OfflineStore::instance().changed();
        benchmark::DoNotOptimize(s.rows().size());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.SetLabel(floor.screen->shownBody().toStdString());
    bench::reportFrames(state, totalMs, 0.5);
}
BENCHMARK(BM_TablesRebuildOnNotification)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The summary grouped by waiter: the user first, the others in order, each oldest first.
void BM_TablesWaiters(benchmark::State &state)
{
    QStringList order;
    QHash<QString, boost::json::object> rows;
    for (const boost::json::object &r : TableFloorSummary::fromJson(floorSummary()).tables) {
        const QString id = json::requiredString(r, "tableId");
        if (!rows.contains(id))
            order << id;
        rows.insert(id, r);
    }
    const RosterUser user = benchUser();
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QList<TablesWaiter> waiters = tablesWaiters(user, order, rows);
        benchmark::DoNotOptimize(waiters.size());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    bench::reportFrames(state, totalMs, 0.05);
}
BENCHMARK(BM_TablesWaiters)->Unit(benchmark::kMicrosecond)->UseRealTime();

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
