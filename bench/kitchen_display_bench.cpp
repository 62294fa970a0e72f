// The kitchen display with 200 active orders of 8 items each (modifiers, notes, a few stations,
// every preparation state): the once-a-second recompute of the cards' timing and clocks, a repaint
// of the board at 1920 × 1080, the Dishes totals, and, for scale, a rebuild of the cards after a
// store notification. Each reports its time beside its budget in frames of 60 Hz.
//   build/bench/kitchen_display_bench --benchmark_counters_tabular=true

#include "kitchen_display.h"
#include "kitchen_display_view.h"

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

const QSize Screen(1920, 1080);

// Builds 200 orders of 8 items, 1,600 in all. Everything varies by remainders of the order and
// item index, so the data are the same in each run apart from the creation times.
boost::json::array busyKitchen()
{
    static const char *dishes[] = {
        "Плов", "Лагман", "Цезарь", "Самса", "Шашлык", "Манты", "Чай", "Латте", "Борщ", "Ачичук"};
    static const char *stations[] = {"Горячий цех", "Холодный цех", "Бар"};
    static const char *states[] = {"new", "in_progress", "ready", "new", "served", "new"};
    // Read once, so that the ages of all orders count back from the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    boost::json::array orders;
    for (int o = 0; o < 200; ++o) {
        boost::json::array items;
        for (int i = 0; i < 8; ++i) {
            // Eight consecutive remainders of 10 give an order eight different dishes, and the
            // next order starts three dishes further on: order 3, item 4 gives (9 + 4) % 10 = 3,
            // "Самса", with a cook time of 8 minutes.
            const int k = (o * 3 + i) % 10;
            boost::json::object item{
                {"id", "it-" + std::to_string(o) + "-" + std::to_string(i)},
                {"name", {{"ru", dishes[k]}, {"en", "Dish " + std::to_string(k)}}},
                {"station", stations[(o + i) % 3]},
                {"quantity", 1 + (i % 3)},
                {"cookTimeMinutes", 5 + k},
                {"prepStatus", states[(o + i) % 6]},
                {"modifiers", boost::json::array{{{"name", "Без лука"}}, {{"name", "Острый"}}}}};
            // Items 0 and 4 carry a note and items 0 and 5 a half portion, so the first item of
            // each order has both.
            if (i % 4 == 0)
                item["note"] = "Хорошо прожарить";
            if (i % 5 == 0)
                item["portion"] = 0.5;
            items.push_back(std::move(item));
        }
        // Orders are 0 to 24 minutes old while dishes take 5 to 14 minutes to cook, so the board
        // holds both fresh orders and ones past their cook time. Order 30, for example, was
        // created 30 % 25 = 5 minutes ago.
        orders.push_back(
            {{"id", "ord-" + std::to_string(o)},
             {"number", 100 + o},
             {"tableName", std::to_string(1 + o % 40)},
             {"guestCount", 1 + o % 6},
             {"priority", o % 17 == 0},
             {"createdAt", json::jstr(now.addSecs(-60 * (o % 25)).toString(Qt::ISODateWithMs))},
             {"items", std::move(items)}});
    }
    return orders;
}

// A store holding the busy kitchen, and a display over it.
struct Kitchen
{
    // The orders go in as JSON text under "activeOrders", for the same location id that the
    // displays below are given; the two ids must stay equal.
    Kitchen()
        : store(QStringLiteral("loc-bench"),
                {{QStringLiteral("activeOrders"), json::toText(busyKitchen())}})
    {}
    bench::BenchStore store;
};

// The cards are built once before the loop, so a tick is timed over cards that already exist and
// the cost of the rebuild stays out of the figure.
void BM_SecondTick(benchmark::State &state)
{
    // Declared before the display state, so it is destroyed after it and the store outlives its
    // reader.
    Kitchen kitchen;
    KdsState kds(TovuApi(QStringLiteral("loc-bench")), nullptr);
    kds.rebuild();
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        kds.tick();
        benchmark::DoNotOptimize(kds.cards().size());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["cards"] = double(kds.cards().size());
    // A tenth of a frame is about 1.67 ms.
    bench::reportFrames(state, totalMs, 0.1);
}
BENCHMARK(BM_SecondTick)->Unit(benchmark::kMillisecond)->UseRealTime();

// Times the board's painting alone, called directly on an image, with no event loop or window
// flush in the figure.
void BM_BoardRepaint(benchmark::State &state)
{
    Kitchen kitchen;
    KdsScreen screen{TovuApi(QStringLiteral("loc-bench"))};
    screen.resize(Screen);
    screen.show();
    QCoreApplication::processEvents();
    KdsBoard *board = screen.board();
    // The layout must be settled before the image is made, because the image takes its size from
    // the board.
    board->relayout();
    // A board taller than the screen is cut to 1080 rows, so a long board costs no more than what
    // one screen can show.
    QImage image(board->width(),
                 std::min(board->height(), Screen.height()),
                 QImage::Format_ARGB32_Premultiplied);
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QPainter p(&image);
        board->paintArea(p, QRectF(0, 0, image.width(), image.height()));
        // Ending the painter here, not at the end of the scope, keeps its finishing work inside
        // the measured time.
        p.end();
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["columns"] = board->columns();
    bench::reportFrames(state, totalMs, 0.25);
    screen.hide();
}
BENCHMARK(BM_BoardRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DishesTotals(benchmark::State &state)
{
    Kitchen kitchen;
    KdsState kds(TovuApi(QStringLiteral("loc-bench")), nullptr);
    kds.rebuild();
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(kds.dishes().size());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    bench::reportFrames(state, totalMs, 0.05);
}
BENCHMARK(BM_DishesTotals)->Unit(benchmark::kMillisecond)->UseRealTime();

// Not once a second: after a store notification or an immediate change only; it must fit in the
// frame that shows the change.
void BM_RebuildOnNotification(benchmark::State &state)
{
    Kitchen kitchen;
    // No rebuild comes before the loop, so the first iteration fills an empty state and the later
    // ones replace cards already made.
    KdsState kds(TovuApi(QStringLiteral("loc-bench")), nullptr);
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        kds.rebuild();
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    bench::reportFrames(state, totalMs, 1.0); // within the frame that shows it
}
BENCHMARK(BM_RebuildOnNotification)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The platform is chosen when QApplication is constructed, so this must come first; a value
    // set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Made before the benchmark library reads the arguments, so Qt takes out its own options
    // first.
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("TovuPOS-bench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
