// The stop list over a 5,000-product menu in 50 categories: one search keystroke (the names of
// every language searched, the lines made again and the frame painted) and one notification of
// the store (a product stopped elsewhere), each against half a 60 Hz frame.
//   build/bench/kitchen_office_bench --benchmark_counters_tabular=true

#include "api_base.h"
#include "api_json.h"
#include "loopback.h"
#include "memory_preferences.h"
#include "offline_store.h"
#include "outbox_journal.h"
#include "platform_plugins.h"
#include "stop_list_screen.h"
#include "stop_list_view.h"

#include "frame_budget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tovu;

namespace {

// Drives a task to its end from ordinary code by turning the event loop. It returns after 5
// seconds even if the task has not finished and reports nothing, so the caller must check the
// outcome itself.
template<typename T>
void run(QCoro::Task<T> task)
{
    bool finished = false;
    // The task and the flag are passed as parameters, not captured: parameters are kept in the
    // coroutine's frame, while captures would die with the temporary lambda at the end of this
    // statement.
    [](QCoro::Task<T> t, bool &f) -> QCoro::Task<> {
        co_await std::move(t);
        f = true;
    }(std::move(task), finished);
    QElapsedTimer timer;
    timer.start();
    while (!finished && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Products are dealt to the categories in turn, so 5,000 products in 50 categories make 100 in
// each. `categories` must not be zero, since it is a divisor.
std::string menuFeed(int products, int categories)
{
    boost::json::array cats;
    for (int c = 0; c < categories; ++c)
        cats.push_back(
            boost::json::object{{"id", "cat-" + std::to_string(c)},
                                {"name",
                                 boost::json::object{{"ru", "Раздел " + std::to_string(c)},
                                                     {"en", "Section " + std::to_string(c)}}}});
    boost::json::array items;
    boost::json::array stopped;
    for (int p = 0; p < products; ++p) {
        const std::string id = "p-" + std::to_string(p);
        items.push_back(
            boost::json::object{{"id", id},
                                {"categoryId", "cat-" + std::to_string(p % categories)},
                                {"name",
                                 boost::json::object{{"ru", "Блюдо номер " + std::to_string(p)},
                                                     {"en", "Dish number " + std::to_string(p)},
                                                     {"uz", "Taom " + std::to_string(p)}}},
                                {"basePrice", 1500000}});
        // Stops 50 of 5,000 products. With 50 categories they all fall into cat-0, as each
        // multiple of 100 is also a multiple of 50.
        if (p % 100 == 0)
            stopped.push_back(boost::json::string(id));
    }
    const boost::json::object feed{{"currency", "UZS"},
                                   {"categories", cats},
                                   {"products", items},
                                   {"stopListProductIds", stopped}};
    return std::string(json::serialize(feed));
}

struct StopListBench
{
    // The order matters: directories and plugins are in place before the store starts, and the
    // store has its menu before the screen is made.
    StopListBench()
    {
        qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
        OutboxJournal::resetDirectoryForTests();
        plugins.registerPlugin(std::make_unique<test::MemoryPreferenceStore>());
        PlatformPlugins::setCurrent(&plugins);
        setApiBase(test::closedLoopbackBase());
        // The "loc-1" inside the key must match the location the store is started with below, or
        // the store would not find this menu.
        plugins.preferences()->setString(QStringLiteral("tovu.offline.loc-1.menu"),
                                         QString::fromStdString(menuFeed(5000, 50)));
        OfflineStore::resetInstanceForTests();
        // Turned off before the start, so that no automatic sync runs beside the measurements.
        OfflineStore::instance().setAutomaticSync(false);
        run(OfflineStore::instance().start(QStringLiteral("loc-1")));
        RosterUser user;
        user.id = QStringLiteral("u-1");
        user.permissions = {QStringLiteral("stoplist.manage")};
        screen = new StopListScreen(TovuApi(QStringLiteral("loc-1")), user);
        screen->resize(1280, 800);
        screen->show();
        QCoreApplication::processEvents();
        // Stops the program at once, because timings over an empty list would look like very good
        // ones.
        if (!OfflineStore::instance().menu())
            qFatal("the bench's menu did not load");
    }
    // Takes things down in reverse: the screen first, then the store it reads, then the global
    // pointer to `plugins`, which is itself destroyed only after this body.
    ~StopListBench()
    {
        delete screen;
        OfflineStore::resetInstanceForTests();
        PlatformPlugins::setCurrent(nullptr);
    }
    // Renders straight into an image of the screen's own size, so the painting is finished on
    // return without waiting for the event loop.
    void paint()
    {
        screen->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }

    // Declared first, so it is destroyed last and the directory outlasts the other members.
    QTemporaryDir dir;
    PlatformPlugins plugins;
    StopListScreen *screen = nullptr;
    QImage frame{1280, 800, QImage::Format_ARGB32_Premultiplied};
};

StopListBench *g_bench = nullptr; // made in main, inside the application's lifetime

// Alternates two queries so that each keystroke changes the result. Among the English names
// "number 1" occurs in 1,111 (1, 10 to 19, 100 to 199, 1000 to 1999) and "number 12" in 111.
void BM_StopListSearchKeystroke(benchmark::State &state)
{
    StopListBench &b = *g_bench;
    b.screen->state()->setQuery(QString());
    b.paint();
    double totalMs = 0;
    bool longer = false;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        b.screen->state()->setQuery(longer ? QStringLiteral("number 12")
                                           : QStringLiteral("number 1"));
        longer = !longer;
        b.paint();
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    // Read before the query is cleared, so it counts the lines of the last search and not the full
    // list.
    state.counters["lines"] = double(b.screen->state()->lines().size());
    // The screen is shared through g_bench, so the next benchmark must find the full list again.
    b.screen->state()->setQuery(QString());
    bench::reportFrames(state, totalMs, 0.5);
}
BENCHMARK(BM_StopListSearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StopListStoreNotification(benchmark::State &state)
{
    StopListBench &b = *g_bench;
    b.paint();
    double totalMs = 0;
    // Product 2501 is not among those the feed stops (2501 % 100 = 1), and flipping the flag makes
    // each later call undo the one before.
    bool stop = true;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        OfflineStore::instance().setStopped(QStringLiteral("p-2501"), stop);
        stop = !stop;
        // No events are processed after the change, so the figure holds what the store call does
        // directly and the painting.
        b.paint();
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["lines"] = double(b.screen->state()->lines().size());
    state.counters["painted"] = b.screen->view()->paintedRows();
    bench::reportFrames(state, totalMs, 0.5);
}
BENCHMARK(BM_StopListStoreNotification)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("TovuPOS-bench"));
    // Made after the application and destroyed before it, as widgets need a living QApplication.
    StopListBench bench;
    g_bench = &bench;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_bench = nullptr;
    return 0;
}
