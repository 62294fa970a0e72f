// The till's order panel with a 200-line table order: one painted frame of the whole panel, a tap
// on a line (the selection changes, the panel rebuilds and the lines are painted again), one more
// of a product already on the order (its row measured again), and the bottom bar rebuilt. Each
// reports its time beside its budget in frames of 60 Hz; measuredRows counts the rows measured
// again per tap and paintedRows the rows painted afresh (the others are copied as they were).
// The panel's frame also shows the same frame painted wholly afresh (fresh_ms) and the one that
// paints its kept pictures again (refill_ms).

#include "api_json.h"
#include "bench_store.h"
#include "frame_budget.h"
#include "offline_store.h"
#include "theme.h"
#include "till_bottom_bar.h"
#include "till_order_panel.h"
#include "till_paint_cache.h"
#include "till_state.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

using namespace tovu;

namespace {

// A café menu of 400 products with modifiers, tables, two aggregators and suggestions.
std::string menuFeed()
{
    boost::json::array products;
    for (int i = 0; i < 400; ++i) {
        boost::json::object p{{"id", "p-" + std::to_string(i)},
                              {"categoryId", "c-" + std::to_string(i % 12)},
                              {"name",
                               {{"ru", "Блюдо дня номер " + std::to_string(i)},
                                {"en", "Dish of the day " + std::to_string(i)}}},
                              {"basePrice", 500000 + (i % 97) * 10000}};
        if (i % 40 == 39) {
            p["soldByWeight"] = true;
            p["unit"] = "kg";
        }
        products.push_back(p);
    }
    boost::json::array promotions;
    for (int i = 0; i < 10; ++i)
        promotions.push_back({{"id", "s-" + std::to_string(i)},
                              {"name", "Suggestion " + std::to_string(i)},
                              {"kind", "suggest"},
                              {"triggerProductIds", {"p-" + std::to_string(i)}},
                              {"rewardProductId", "p-" + std::to_string(300 + i)},
                              {"rewardPrice", 100000}});
    boost::json::object feed{
        {"currency", "UZS"},
        {"capabilities", {{"tableService", true}, {"kdsEnabled", true}}},
        {"categories", {{{"id", "c-0"}, {"name", {{"ru", "Кухня"}}}}}},
        {"products", products},
        {"tables", {{{"id", "t-1"}, {"name", "1"}}}},
        {"loyalty", {{"bonusPercent", 5}}},
        {"aggregators", {{{"key", "uzum"}, {"label", "Uzum Tezkor"}}}},
        {"promotions", promotions},
    };
    return std::string(json::serialize(feed));
}

struct PanelBench
{
    PanelBench()
        : store(QStringLiteral("loc-1"),
                {{QStringLiteral("menu"), QString::fromStdString(menuFeed())}})
    {
        // The till's own look: its palette, fonts and style sheet.
        applyTheme(*bench::FrameClockApp::instance(), tovuTheme());
        state = std::make_unique<TillScreenState>(TovuApi(QStringLiteral("loc-1")),
                                                  bench::benchCashier());
        state->addGuest();
        state->chooseGuest(1);
        const Menu *menu = heldMenu();
        for (int i = 0; i < 200; ++i) {
            const MenuProduct &p = menu->products[i % 400];
            OrderLineOptions o;
            o.guest = i % 10 == 0 ? 2 : 1;
            o.course = i % 25 == 0 ? std::optional<int>(2) : std::nullopt;
            o.discountPercent = i % 30 == 0 ? 10 : 0;
            if (p.soldByWeight)
                o.weight = 0.35;
            if (i % 7 == 0)
                o.note = QStringLiteral("без лука, поострее");
            state->add(OrderLine(p, o));
        }
        panel = new TillOrderPanel(*state);
        panel->resize(420, 1000);
        panel->show();
        QCoreApplication::processEvents();
    }
    ~PanelBench()
    {
        delete panel;
        state.reset();
    }

    bench::BenchStore store;
    std::unique_ptr<TillScreenState> state;
    TillOrderPanel *panel = nullptr;
};

PanelBench *g_bench = nullptr; // made in main, inside the application's lifetime

PanelBench &bench()
{
    return *g_bench;
}

// One frame of the whole panel: tools, header, the lines in view, totals and the action bar.
void BM_OrderPanelFrame(benchmark::State &s)
{
    PanelBench &b = bench();
    QImage image(b.panel->size(), QImage::Format_ARGB32_Premultiplied);
    // Beside it, the same frame with everything painted afresh (no kept pictures), and the frame
    // that paints the pictures again after they were let go.
    const auto once = [&] {
        QElapsedTimer t;
        t.start();
        b.panel->render(&image);
        return double(t.nsecsElapsed()) / 1e6;
    };
    TillPaintCache::setKeeping(false);
    double freshMs = 0;
    for (int i = 0; i < 20; ++i)
        freshMs += once() / 20;
    TillPaintCache::setKeeping(true);
    const double refillMs = once();
    s.counters["fresh_ms"] = freshMs;
    s.counters["refill_ms"] = refillMs;
    double totalMs = 0;
    qint64 painted = 0;
    for (auto _ : s) {
        QElapsedTimer t;
        t.start();
        b.panel->render(&image);
        benchmark::DoNotOptimize(image.constBits());
        totalMs += double(t.nsecsElapsed()) / 1e6;
        painted += b.panel->linesView()->lastPainted();
    }
    s.counters["lines"] = double(b.state->active().lines.size());
    s.counters["paintedRows"] = double(painted) / double(s.iterations());
    bench::reportFrames(s, totalMs, 0.1);
}
BENCHMARK(BM_OrderPanelFrame)->Unit(benchmark::kMicrosecond);

// A tap on a line: the selection changes, the panel rebuilds from the state, and the lines are
// painted again.
// Times `tap` with the lines painted again after it; measuredRows is the rows measured again per
// tap, summed over every round (the last round alone may have measured nothing).
void timeTaps(benchmark::State &s, const std::function<void()> &tap)
{
    OrderLinesView *lines = bench().panel->linesView();
    QImage image(lines->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    double totalMs = 0;
    qint64 measured = 0;
    qint64 painted = 0;
    for (auto _ : s) {
        QElapsedTimer t;
        t.start();
        tap();
        measured += lines->lastMeasured();
        lines->viewport()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
        totalMs += double(t.nsecsElapsed()) / 1e6;
        painted += lines->lastPainted();
    }
    s.counters["measuredRows"] = double(measured) / double(s.iterations());
    s.counters["paintedRows"] = double(painted) / double(s.iterations());
    bench::reportFrames(s, totalMs, 0.25);
}

void BM_OrderPanelTapLine(benchmark::State &s)
{
    PanelBench &b = bench();
    const QString id = b.state->active().lines[3].id;
    timeTaps(s, [&] { b.state->selectLine(id); });
}
BENCHMARK(BM_OrderPanelTapLine)->Unit(benchmark::kMicrosecond);

// A product already on the order tapped again: its line's quantity grows, so its row (and only
// it) is measured again.
void BM_OrderPanelTapMergesIntoALine(benchmark::State &s)
{
    PanelBench &b = bench();
    const MenuProduct product = b.state->active().lines[5].product;
    const int guest = b.state->active().lines[5].guest;
    timeTaps(s, [&] { b.state->add(OrderLine(product, {.guest = guest})); });
}
BENCHMARK(BM_OrderPanelTapMergesIntoALine)->Unit(benchmark::kMicrosecond);

// The bottom bar rebuilt after a change that alters what it shows (priority flips), with the bar
// alone on the state and painted.
void BM_BottomBarRebuild(benchmark::State &s)
{
    PanelBench &b = bench();
    delete b.panel; // the last benchmark: the panel's own rebuild is timed above
    b.panel = nullptr;
    auto *bar = static_cast<TillBottomBarView *>(makeTillBottomBar(*b.state, nullptr));
    bar->resize(1280, 80);
    bar->show();
    QCoreApplication::processEvents();
    QImage image(bar->size(), QImage::Format_ARGB32_Premultiplied);
    double totalMs = 0;
    for (auto _ : s) {
        QElapsedTimer t;
        t.start();
        b.state->togglePriority();
        QCoreApplication::processEvents();
        bar->render(&image);
        benchmark::DoNotOptimize(image.constBits());
        totalMs += double(t.nsecsElapsed()) / 1e6;
    }
    bench::reportFrames(s, totalMs, 0.1);
    delete bar;
}
BENCHMARK(BM_BottomBarRebuild)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv, g_bench);
}
