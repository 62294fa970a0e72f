// The shift orders screen with 200 active orders of 4 items each: a store change (as the sync,
// the change stream or the outbox announce one) rebuilds the Orders tab, lays it out and paints
// the window at 1280 × 800. The figure stands beside its budget of one 60 Hz frame.
//   build/bench/orders_screen_bench --benchmark_counters_tabular=true

#include "orders_screen.h"

#include "api_base.h"
#include "api_json.h"
#include "bench_store.h"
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

// Builds the orders that Shift puts into its store as activeOrders. The fields cycle at different
// strides, so neighbouring rows differ: order 0 is new, has priority and sits at table 1, while
// order 1 is in_progress with neither. The dish index wraps at six, so order 5 starts with the
// last dish and goes on with the first.
boost::json::array busyShift()
{
    static const char *dishes[] = {"Плов", "Лагман", "Цезарь", "Самса", "Латте", "Чай"};
    static const char *statuses[] = {"new", "in_progress", "ready", "in_progress"};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    boost::json::array orders;
    for (int o = 0; o < 200; ++o) {
        boost::json::array items;
        for (int i = 0; i < 4; ++i) {
            const int k = (o + i) % 6;
            items.push_back({{"name", {{"ru", dishes[k]}, {"en", "Dish"}}},
                             {"quantity", 1 + i % 3},
                             {"cookTimeMinutes", 5 + k}});
        }
        // The creation time counts back from now by 0 to 29 minutes (order 31 is one minute old),
        // so the orders look equally recent whenever the benchmark runs.
        boost::json::object order{
            {"id", "ord-" + std::to_string(o)},
            {"number", 100 + o},
            {"status", statuses[o % 4]},
            {"total", 1000000 + 15000 * o},
            {"priority", o % 13 == 0},
            {"createdAt", json::jstr(now.addSecs(-60 * (o % 30)).toString(Qt::ISODateWithMs))},
            {"items", std::move(items)}};
        // The 67 orders divisible by three get a table, numbered 1 to 40 (order 42 has table 3).
        // The others leave the key out altogether.
        if (o % 3 == 0)
            order["tableName"] = std::to_string(1 + o % 40);
        // The remainder 2 is also the index of "ready" in statuses, so the paid orders are exactly
        // the 50 ready ones.
        if (o % 4 == 2)
            order["paidAt"] = "2025-03-05T08:00:00Z";
        orders.push_back(std::move(order));
    }
    return orders;
}

// The benchmarks declare this before the screen, so the store is filled by the time of the first
// load and is destroyed after the screen.
struct Shift
{
    Shift()
        : store(QStringLiteral("loc-bench"),
                {{QStringLiteral("activeOrders"), json::toText(busyShift())},
                 {QStringLiteral("menu"),
                  QStringLiteral(R"({"currency":"UZS","categories":[],"products":[]})")}})
    {}
    bench::BenchStore store;
};

// The screen shown on the Orders tab once its first load (no server) has finished.
std::unique_ptr<OrdersScreen> shownScreen()
{
    RosterUser user;
    user.id = QStringLiteral("u-bench");
    auto screen = std::make_unique<OrdersScreen>(TovuApi(QStringLiteral("loc-bench")), user, 0);
    screen->resize(1280, 800);
    screen->show();
    // The wait is bounded at 200 rounds of up to 10 ms, about two seconds at most, and ends as
    // soon as the load does.
    for (int i = 0; i < 200 && screen->state().loading(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return screen;
}

void BM_StoreChangeRebuildsTheOrdersTab(benchmark::State &state)
{
    Shift shift;
    const std::unique_ptr<OrdersScreen> shown = shownScreen();
    OrdersScreen &screen = *shown;
    QImage image(screen.size(), QImage::Format_ARGB32_Premultiplied);
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // No order has this id (they run from ord-0 to ord-199), so the 200 orders stay as they
        // are and each round has the same work.
        OfflineStore::instance().removeOrder(QStringLiteral("none")); // announces a change
        // The loop never returns to the event loop, so the queued layout requests are delivered
        // here, inside the timed span.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QPainter p(&image);
        screen.render(&p);
        p.end();
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    // Shows that the table really was filled; without a table it reads 0.
    state.counters["rows"] = screen.ordersTable() ? double(screen.ordersTable()->rows().size()) : 0;
    bench::reportFrames(state, totalMs, 1.0);
}
BENCHMARK(BM_StoreChangeRebuildsTheOrdersTab)->Unit(benchmark::kMillisecond)->UseRealTime();

// For scale: the paint of the window alone, nothing changed.
void BM_PaintAlone(benchmark::State &state)
{
    Shift shift;
    const std::unique_ptr<OrdersScreen> shown = shownScreen();
    OrdersScreen &screen = *shown;
    QImage image(screen.size(), QImage::Format_ARGB32_Premultiplied);
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QPainter p(&image);
        screen.render(&p);
        p.end();
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    bench::reportFrames(state, totalMs, 1.0);
}
BENCHMARK(BM_PaintAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The platform is chosen when QApplication is constructed, so this must come first. A value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("TovuPOS-bench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
