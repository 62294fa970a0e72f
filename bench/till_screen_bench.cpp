// A tap on the real till screen (1366 × 768, the program's order panel and bottom bar) with a menu
// of 5,000 products, 35 promotions and time-bound price lists, on a 200-line order: from the
// release of the finger on a tile to the end of the first frame painted after it, and to the end of
// the last one. Beside it the model's part alone (the line merged and the promotions pass), and
// what the frames painted: their count, the paint events and the share of the window they covered.

#include "bench_store.h"
#include "frame_budget.h"
#include "frame_clock.h"
#include "offline_store.h"
#include "promotions.h"
#include "till_hooks.h"
#include "till_product_board.h"
#include "till_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tovu;
using tovu::bench::FrameMs;

namespace {

using tovu::bench::FrameClockApp;

FrameClockApp *app()
{
    return FrameClockApp::instance();
}

constexpr int Products = 5000;

std::string menuFeed()
{
    boost::json::array categories{{{"id", "c-0"}, {"name", {{"ru", "Кухня"}, {"en", "Kitchen"}}}}};
    boost::json::array products;
    for (int i = 0; i < Products; ++i) {
        boost::json::object p{{"id", "p-" + std::to_string(i)},
                              {"categoryId", "c-0"},
                              {"name",
                               {{"ru", "Блюдо дня номер " + std::to_string(i)},
                                {"en", "Dish of the day " + std::to_string(i)}}},
                              {"basePrice", 500000 + (i % 97) * 10000}};
        products.push_back(p);
    }
    // Combos over products on the order, gifts with minimums, and suggestions: 35 in all.
    boost::json::array promotions;
    for (int i = 0; i < 20; ++i)
        promotions.push_back(
            {{"id", "combo-" + std::to_string(i)},
             {"name", "Combo " + std::to_string(i)},
             {"kind", "combo"},
             {"comboProductIds", {"p-" + std::to_string(i * 3), "p-" + std::to_string(i * 3 + 1)}},
             {"rewardPrice", 900000},
             {"sortOrder", i}});
    for (int i = 0; i < 5; ++i)
        promotions.push_back({{"id", "gift-" + std::to_string(i)},
                              {"name", "Gift " + std::to_string(i)},
                              {"kind", "gift"},
                              {"rewardProductId", "p-" + std::to_string(1000 + i)},
                              {"minSubtotal", 50000000 * (i + 1)},
                              {"rewardPrice", 0}});
    for (int i = 0; i < 10; ++i)
        promotions.push_back({{"id", "suggest-" + std::to_string(i)},
                              {"name", "Suggestion " + std::to_string(i)},
                              {"kind", "suggest"},
                              {"triggerProductIds", {"p-" + std::to_string(i)}},
                              {"rewardProductId", "p-" + std::to_string(2000 + i)},
                              {"rewardPrice", 100000}});
    // A lunch list open all day and an evening one, each pricing a tenth of the menu.
    boost::json::array rules;
    for (int r = 0; r < 2; ++r) {
        boost::json::object prices;
        for (int i = r; i < Products; i += 10)
            prices["p-" + std::to_string(i)] = 400000 + (i % 50) * 10000;
        rules.push_back({{"id", "rule-" + std::to_string(r)},
                         {"name", r == 0 ? "All day" : "Evening"},
                         {"startMinute", r == 0 ? 0 : 18 * 60},
                         {"endMinute", r == 0 ? 24 * 60 - 1 : 23 * 60},
                         {"priority", r},
                         {"prices", prices}});
    }
    boost::json::object feed{
        {"currency", "UZS"},
        {"categories", categories},
        {"products", products},
        {"promotions", promotions},
        {"priceRules", rules},
    };
    return std::string(json::serialize(feed));
}

struct ScreenBench
{
    ScreenBench()
        : store(QStringLiteral("loc-1"),
                {{QStringLiteral("menu"), QString::fromStdString(menuFeed())}})
    {
        screen = makeTillScreen(TovuApi(QStringLiteral("loc-1")), bench::benchCashier());
        screen->resize(1366, 768);
        app()->window = screen;
        screen->show();
        settle();

        TillScreenState &state = screen->state();
        state.addGuest();
        state.chooseGuest(1);
        const Menu *menu = heldMenu();
        for (int i = 0; i < 200; ++i) {
            const MenuProduct &p = menu->products[i * 7 % 400];
            OrderLineOptions o;
            o.guest = i % 10 == 0 ? 2 : 1;
            state.add(OrderLine(p, o));
        }
        settle();
    }
    ~ScreenBench()
    {
        app()->window = nullptr;
        delete screen;
    }

    // Runs the event loop until nothing is left to do (timers of the pop animation included).
    static void settle()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 400)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    bench::BenchStore store;
    TillScreen *screen = nullptr;
};

ScreenBench *g_bench = nullptr; // made in main, inside the application's lifetime

void mouse(QWidget *target, QEvent::Type type, QPointF at)
{
    QMouseEvent e(type,
                  at,
                  target->mapToGlobal(at),
                  Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

// The tile of a product already on the order, so the tap merges into its line and the order keeps
// its size from one round to the next.
void BM_TillScreenTap(benchmark::State &s)
{
    ScreenBench &b = *g_bench;
    TillProductGrid *grid = b.screen->board()->grid();
    grid->verticalScrollBar()->setValue(0);
    ScreenBench::settle();
    const int tile = 7 * 3; // p-21 is on the order
    FrameClockApp *a = app();
    double firstMs = 0, lastMs = 0, handlerMs = 0, paintMs = 0;
    qint64 frames = 0, paints = 0, area = 0, firstPaints = 0, firstArea = 0;
    for (auto _ : s) {
        const QPointF at = grid->tileRect(tile).center();
        mouse(grid->viewport(), QEvent::MouseButtonPress, at);
        ScreenBench::settle(); // the pressed look, painted before the finger lifts
        a->restart();
        mouse(grid->viewport(), QEvent::MouseButtonRelease, at);
        handlerMs += double(a->clock.nsecsElapsed()) / 1e6;
        // To the end of the first frame, then on until the event loop has been quiet a while.
        a->runToFirstFrame();
        const qint64 first = a->firstFrameEndNs;
        ScreenBench::settle();
        s.SetIterationTime(double(first) / 1e9);
        firstMs += double(first) / 1e6;
        lastMs += double(a->lastFrameEndNs) / 1e6;
        frames += a->frames;
        paints += a->paints;
        area += a->paintedArea;
        firstPaints += a->firstFramePaints;
        firstArea += a->firstFrameArea;
        paintMs += double(first - a->firstFrameStartNs) / 1e6;
    }
    const double n = double(s.iterations());
    bench::reportFrames(s, firstMs, 0.25);
    s.counters["handler_ms"] = handlerMs / n; // the tap's handlers, before any painting
    s.counters["paint_ms"] = paintMs / n;     // the first frame's painting and flush
    s.counters["last_frame_ms"] = lastMs / n;
    s.counters["frames_painted"] = double(frames) / n;
    s.counters["paint_events"] = double(paints) / n;
    s.counters["window_share"] = double(area) / n / (1366.0 * 768.0);
    s.counters["first_paint_events"] = double(firstPaints) / n;
    s.counters["first_window_share"] = double(firstArea) / n / (1366.0 * 768.0);
    s.counters["lines"] = double(b.screen->state().active().lines.size());
    s.counters["tiles"] = double(grid->tiles().size());
}
BENCHMARK(BM_TillScreenTap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// The model's part of the same tap: the line merged and the promotions pass, on the state's order.
void BM_TillScreenTapModel(benchmark::State &s)
{
    ScreenBench &b = *g_bench;
    const Menu *menu = heldMenu();
    TillOrder order = b.screen->state().active();
    const MenuProduct &tapped = menu->products[21];
    double totalMs = 0;
    for (auto _ : s) {
        QElapsedTimer t;
        t.start();
        OrderLine made(tapped, {});
        for (OrderLine &l : order.lines) {
            if (l.sameItemAs(made)) {
                l.qty += made.qty;
                break;
            }
        }
        applyAutoPromotions(order, menu->promotions, menu->products);
        benchmark::DoNotOptimize(order.total());
        totalMs += double(t.nsecsElapsed()) / 1e6;
    }
    bench::reportFrames(s, totalMs, 0.05);
}
BENCHMARK(BM_TillScreenTapModel)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv, g_bench);
}
