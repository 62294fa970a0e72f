// The outbox's costs: one enqueue (one line appended to the journal and synced, then the entry's
// row of the preference copy, its row range and the generation set in one grouped write) with 1,
// 100 and 1,000 entries already queued, each beside synced renames measured in turns with it: of
// a file as long as the queues' text (what a whole copy would write) and of one as long as the
// entry, as the medians of the ratios enqueue / rename against their budget; and the replay of 100
// and 1,000 queued orders against the stand-in server in-process: entries per second, the journal's
// synced writes and bytes per delivery (each delivery one line appended, synced in groups; the
// preference copy written once at the end of the run), each beside its budget, and a synced rename
// of 2 KB measured in the same run, which says whether the disk was fast enough for the rate's
// budget to hold. Each runs with the shell's preference store (SQLite) and with one in memory,
// which leaves the journal's own cost. Then the views that screens read on every rebuild, the
// tables summary and the active orders with the outbox laid over them, for 60 tables and 100 or
// 1,000 queued operations of every table kind.
//
//   build/bench/offline_store_bench --benchmark_counters_tabular=true

#include "loopback.h"
#include "memory_preferences.h"

#include "api_base.h"
#include "api_json.h"
#include "api_transport.h"
#include "offline_store.h"
#include "outbox_journal.h"
#include "platform_plugins.h"
#include "platform_qt.h"

#include "standin_server.h"
#include <QWidget> // platform_qt.h holds widgets by QPointer

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

using namespace tovu;

namespace {

const QString Loc = QStringLiteral("loc-1");

void spin(const std::function<bool()> &done, int ms = 120000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::yieldCurrentThread();
    }
}

template<typename T>
void run(QCoro::Task<T> task)
{
    bool finished = false;
    [](QCoro::Task<T> t, bool &f) -> QCoro::Task<> {
        co_await std::move(t);
        f = true;
    }(std::move(task), finished);
    spin([&] { return finished; });
}

std::string order(const std::string &uuid)
{
    return R"({"clientUuid":")" + uuid
           + R"(","locationId":"loc-1","cashierId":"u-owner","tableId":null,"guestCount":1,"priority":false,)"
             R"("lines":[{"productId":"p1","quantity":1,"unitPrice":2500000,"name":{"ru":"Плов"}},)"
             R"({"productId":"p2","quantity":2,"unitPrice":800000,"name":{"ru":"Чай"}}],)"
             R"("subtotal":4100000,"discount":0,"total":4100000,)"
             R"("payments":[{"method":"cash","amount":4100000}],"source":"pos","createdAt":"2025-03-05T09:00:00.000Z"})";
}

enum class Prefs { ShellFile, Memory };

// A fresh store of loc-1 whose journal holds `queued` orders.
struct Bench
{
    explicit Bench(Prefs kind)
    {
        qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
        OutboxJournal::resetDirectoryForTests();
        if (kind == Prefs::ShellFile)
            plugins.registerPlugin(std::make_unique<QtPreferenceStore>(
                dir.path() + QStringLiteral("/config/preferences.db")));
        else
            plugins.registerPlugin(std::make_unique<test::MemoryPreferenceStore>());
        PlatformPlugins::setCurrent(&plugins);
    }
    ~Bench()
    {
        OfflineStore::resetInstanceForTests();
        PlatformPlugins::setCurrent(nullptr);
    }

    void freshStore(int queued, const std::string &prefix)
    {
        OfflineStore::resetInstanceForTests();
        PreferenceStore *prefs = plugins.preferences();
        for (const char *name : {"outbox", "rejected", "delivered", "generation"})
            prefs->remove(QStringLiteral("tovu.offline.loc-1.") + QString::fromLatin1(name));
        std::string text = R"({"outbox":[)";
        for (int i = 0; i < queued; ++i)
            text += (i ? "," : "") + order(prefix + std::to_string(i));
        text += R"(],"rejected":[],"delivered":[]})";
        QFile f(*OutboxJournal::filePath(Loc));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QByteArray::fromStdString(text));
        f.close();
        OfflineStore::instance().setAutomaticSync(false);
        run(OfflineStore::instance().start(Loc));
    }

    QTemporaryDir dir;
    PlatformPlugins plugins;
};

// The budget, as a multiple of one synced rename of the queues' text, and of one of the entry.
constexpr double EnqueueBudget = 2.5;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Microseconds of one synced rename of `bytes` bytes, the median of five.
double renameUs(size_t bytes)
{
    const std::string text(bytes, 'x');
    std::vector<double> us;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        OutboxJournal::writeText(QStringLiteral("rename-probe"), text);
        us.push_back(double(timer.nsecsElapsed()) / 1000);
    }
    std::sort(us.begin(), us.end());
    return us[2];
}

void enqueueBench(benchmark::State &state, Prefs kind)
{
    Bench bench(kind);
    setApiBase(test::closedLoopbackBase()); // the replay that each enqueue starts fails at once
    const int queued = int(state.range(0));
    int n = 0;
    double bytes = 0, journalBytes = 0, syncs = 0;
    std::vector<double> renames, ofQueues, ofEntry;
    for (auto _ : state) {
        state.PauseTiming();
        QCoreApplication::processEvents();
        bench.freshStore(queued, "q" + std::to_string(n++) + "-");
        const boost::json::object entry
            = json::asObject(json::parse(order("new-" + std::to_string(n))), "order");
        QElapsedTimer timer;
        const OutboxJournal::Counters before = OutboxJournal::counters();
        state.ResumeTiming();
        timer.start();
        run(OfflineStore::instance().enqueueOrder(entry));
        const double enqueueUs = double(timer.nsecsElapsed()) / 1000;
        state.PauseTiming();
        const OutboxJournal::Counters after = OutboxJournal::counters();
        journalBytes += double(after.bytes - before.bytes);
        syncs += double(after.syncs - before.syncs);
        // As many bytes as the queues' text, written, synced and renamed, on the same disk.
        const size_t size = json::serialize(*OutboxJournal::read(Loc)).size();
        bytes += double(size);
        const double queuesUs = renameUs(size);
        renames.push_back(queuesUs);
        ofQueues.push_back(enqueueUs / queuesUs);
        ofEntry.push_back(enqueueUs / renameUs(json::serialize(entry).size()));
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    state.counters["queues KB"] = bytes / runs / 1024;
    state.counters["journal B"] = journalBytes / runs;
    state.counters["syncs"] = syncs / runs;
    state.counters["rename us"] = median(renames);
    state.counters["x rename"] = median(ofQueues);
    state.counters["x entry rename"] = median(ofEntry);
    state.counters["budget x"] = EnqueueBudget;
    state.SetLabel(std::to_string(queued) + " queued");
}

void BM_Enqueue_ShellPreferenceFile(benchmark::State &state)
{
    enqueueBench(state, Prefs::ShellFile);
}
BENCHMARK(BM_Enqueue_ShellPreferenceFile)
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_Enqueue_MemoryPreferences(benchmark::State &state)
{
    enqueueBench(state, Prefs::Memory);
}
BENCHMARK(BM_Enqueue_MemoryPreferences)
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The budgets of a replay: entries per second (when a synced rename of 2 KB takes no more than
// RenameBudgetMs), the journal's synced writes per delivery, and its bytes per delivery, which
// must not grow with the queue.
constexpr double ReplayBudget = 500;
constexpr double RenameBudgetMs = 2;
constexpr double SyncsBudget = 0.1;
constexpr double BytesBudget = 512;

void replayBench(benchmark::State &state, Prefs kind)
{
    Bench bench(kind);
    standin::StandinServer server;
    server.listen();
    setApiBase(server.baseUrl());
    const int queued = int(state.range(0));
    int n = 0;
    double syncs = 0, bytes = 0, rename = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench.freshStore(queued, "r" + std::to_string(n++) + "-");
        rename += renameUs(2048) / 1000;
        const OutboxJournal::Counters before = OutboxJournal::counters();
        state.ResumeTiming();
        run(OfflineStore::instance().flush());
        state.PauseTiming();
        const OutboxJournal::Counters after = OutboxJournal::counters();
        syncs += double(after.syncs - before.syncs);
        bytes += double(after.bytes - before.bytes);
        if (!OfflineStore::instance().outbox().empty())
            state.SkipWithError("the outbox was not delivered");
        state.ResumeTiming();
    }
    const double deliveries = double(queued) * double(state.iterations());
    state.counters["entries/s"] = benchmark::Counter(deliveries, benchmark::Counter::kIsRate);
    state.counters["budget/s"] = ReplayBudget;
    state.counters["rename 2KB ms"] = rename / double(state.iterations());
    state.counters["rename budget ms"] = RenameBudgetMs;
    state.counters["syncs/delivery"] = syncs / deliveries;
    state.counters["syncs budget"] = SyncsBudget;
    state.counters["B/delivery"] = bytes / deliveries;
    state.counters["B budget"] = BytesBudget;
    state.SetLabel(std::to_string(queued) + " queued");
}

void BM_Replay_ShellPreferenceFile(benchmark::State &state)
{
    replayBench(state, Prefs::ShellFile);
}
BENCHMARK(BM_Replay_ShellPreferenceFile)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void BM_Replay_MemoryPreferences(benchmark::State &state)
{
    replayBench(state, Prefs::Memory);
}
BENCHMARK(BM_Replay_MemoryPreferences)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

constexpr int Tables = 60;

std::string tableId(int i)
{
    return "t" + std::to_string(i % Tables);
}

// One queued operation of each table kind in turn, spread over the tables.
std::string tableEntry(int i)
{
    const std::string n = std::to_string(i);
    const std::string t = tableId(i);
    switch (i % 4) {
    case 0:
        return R"({"clientUuid":"v)" + n + R"(","tableId":")" + t
               + R"(","total":1000,"lines":[{"productId":"p1","quantity":1,"unitPrice":1000}],"createdAt":"C"})";
    case 1:
        return R"({"_kind":"items_status","clientUuid":"v)" + n + R"(","orderId":"o)"
               + std::to_string(i % Tables) + R"(","itemIds":["x0"],"status":"ready"})";
    case 2:
        return R"({"_kind":"move_item","clientUuid":"v)" + n + R"(","tableId":")" + t
               + R"(","toTableId":")" + tableId(i + 1)
               + R"(","itemId":"x1","item":{"id":"x1","quantity":1,)"
               + R"("unitPrice":500,"firedAt":"F"},"newOrderClientUuid":"nu)" + n
               + R"(","createdAt":"M"})";
    default:
        return R"({"_kind":"pay_guest","clientUuid":"v)" + n + R"(","tableId":")" + t
               + R"(","guest":1,"amount":100})";
    }
}

// A store with a summary, orders and a tab for every table, and `queued` table operations.
void viewsStore(Bench &bench, int queued)
{
    OfflineStore::resetInstanceForTests();
    PreferenceStore *prefs = bench.plugins.preferences();
    const QString prefix = QStringLiteral("tovu.offline.loc-1.");
    std::string rows, orders;
    for (int i = 0; i < Tables; ++i) {
        const std::string t = tableId(i), id = std::to_string(i);
        const std::string items
            = R"([{"id":"x0","name":{"ru":"A"},"quantity":1,"unitPrice":500,"firedAt":"F"},)"
              R"({"id":"x1","name":{"ru":"B"},"quantity":1,"unitPrice":500,"firedAt":"F"}])";
        rows += std::string(i ? "," : "") + R"({"tableId":")" + t
                + R"(","total":1000,"orderCount":1,"items":[]})";
        orders += std::string(i ? "," : "") + R"({"id":"o)" + id + R"(","status":"new","tableId":")"
                  + t + R"(","items":)" + items + "}";
        prefs->setString(prefix + QStringLiteral("list.tab.") + QString::fromStdString(t),
                         QString::fromStdString(R"([{"orders":[{"id":"o)" + id
                                                + R"(","total":1000,"items":)" + items
                                                + R"(}],"total":1000}])"));
    }
    prefs->setString(prefix + QStringLiteral("tables"),
                     QString::fromStdString(R"({"tables":[)" + rows + R"(],"reservations":[]})"));
    prefs->setString(prefix + QStringLiteral("activeOrders"),
                     QString::fromStdString("[" + orders + "]"));
    std::string text = R"({"outbox":[)";
    for (int i = 0; i < queued; ++i)
        text += std::string(i ? "," : "") + tableEntry(i);
    text += R"(],"rejected":[],"delivered":[],"generation":1})";
    QFile f(*OutboxJournal::filePath(Loc));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(QByteArray::fromStdString(text));
    f.close();
    OfflineStore::instance().setAutomaticSync(false);
    run(OfflineStore::instance().start(Loc));
}

void BM_TablesView(benchmark::State &state)
{
    Bench bench(Prefs::Memory);
    viewsStore(bench, int(state.range(0)));
    size_t rows = 0;
    for (auto _ : state)
        rows += OfflineStore::instance().tables().tables.size();
    benchmark::DoNotOptimize(rows);
    state.SetLabel(std::to_string(state.range(0)) + " queued");
}
BENCHMARK(BM_TablesView)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_ActiveOrdersView(benchmark::State &state)
{
    Bench bench(Prefs::Memory);
    viewsStore(bench, int(state.range(0)));
    size_t orders = 0;
    for (auto _ : state)
        orders += OfflineStore::instance().activeOrders().size();
    benchmark::DoNotOptimize(orders);
    state.SetLabel(std::to_string(state.range(0)) + " queued");
}
BENCHMARK(BM_ActiveOrdersView)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("TovuPOS-bench"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tovu"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
