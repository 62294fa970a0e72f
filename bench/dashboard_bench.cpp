// The owner dashboard over an answer of 500 top products and 500 employees: the page built and
// laid out for the answer, and the window repainted once it stands; and the analyst's chat of 200
// long messages, to which one more answer is appended and laid out. Each reports its figure beside
// its budget in frames of 60 Hz.
//
//   build/bench/dashboard_bench --benchmark_counters_tabular=true

#include "ai_assistant_screen.h"
#include "dashboard_screen.h"

#include "frame_budget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace tovu;
using boost::json::array;
using boost::json::object;

namespace {

// Builds a fixed answer whose totals agree with their parts, so a changed amount needs its total
// changed too: the payments 1,025,000,000 + 820,000,000 give both paymentsTotal and the current
// revenue, and that revenue over 212 checks gives the average of 8,702,830.
object bigDashboard()
{
    array products;
    array employees;
    array categories;
    for (int i = 0; i < 500; ++i) {
        // The largest product, 500 × 2,500,000 = 1,250,000,000, still fits the 32-bit int this is
        // computed in; a larger price or count could overflow it.
        products.push_back(object{{"name", "Блюдо номер " + std::to_string(i)},
                                  {"qty", 500 - i},
                                  {"revenue", (500 - i) * 2'500'000}});
        employees.push_back(object{{"name", "Сотрудник номер " + std::to_string(i)},
                                   {"checks", 10 + i % 40},
                                   {"revenue", 100'000'000 + i * 10'000}});
    }
    // The twelve amounts are 50,000,000 times 1 to 12, which add up to 50,000,000 × 78 =
    // 3,900,000,000, the categoriesTotal below; that sum is past the range of a 32-bit int.
    for (int i = 0; i < 12; ++i)
        categories.push_back(
            object{{"name", "Категория " + std::to_string(i)}, {"revenue", 50'000'000 * (i + 1)}});
    array buckets;
    for (int h = 0; h < 24; ++h)
        buckets.push_back(object{{"label", std::to_string(h)}, {"amount", h * 1'000'000}});
    array low;
    // Quantities run from 0 to 11, so each row stays under its minimum of 20, with the first one
    // at nothing left.
    for (int i = 0; i < 12; ++i)
        low.push_back(object{
            {"name", "Остаток " + std::to_string(i)}, {"qty", i}, {"unit", "кг"}, {"min", 20}});
    const auto kpi = [](qint64 now, qint64 prev) {
        return object{{"now", now}, {"prev", prev}};
    };
    return object{{"kpis",
                   object{{"revenue", kpi(1'845'000'000, 1'702'000'000)},
                          {"checks", kpi(212, 196)},
                          {"avgCheck", kpi(8'702'830, 8'683'673)},
                          {"discounts", kpi(45'000'000, 52'000'000)},
                          {"cancelled", kpi(3, 2)}}},
                  {"byHour", true},
                  {"buckets", buckets},
                  {"payments",
                   array{object{{"label", "Наличные"}, {"amount", 1'025'000'000}},
                         object{{"label", "Карта"}, {"amount", 820'000'000}}}},
                  {"paymentsTotal", 1'845'000'000},
                  {"categories", categories},
                  {"categoriesTotal", 3'900'000'000LL},
                  {"topProducts", products},
                  {"employees", employees},
                  {"lowStock", low}};
}

RosterUser owner()
{
    RosterUser u;
    u.id = QStringLiteral("u-owner");
    u.name = QStringLiteral("Owner");
    u.role = QStringLiteral("owner");
    return u;
}

// Takes in the layout requests and deletions that a change posted, as the next frame would.
void settleLayout()
{
    // Deleting widgets can post new layout requests to their parents, hence the second layout pass
    // after the deletions. Deferred deletions are asked for by type because no event loop is
    // running here to carry them out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// One screen takes the same answer again each round, so a round measures replacing a page that
// already stands, not the first show.
void BM_DashboardBuild(benchmark::State &state)
{
    const object answer = bigDashboard();
    DashboardScreen screen(TovuApi(QStringLiteral("loc-1")), owner());
    screen.resize(1280, 900);
    screen.show();
    // Clears what the first show posted, so that the first round is not charged for it.
    settleLayout();
    double totalMs = 0;
    double removalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        screen.state()->hold(answer);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        totalMs += double(timer.nsecsElapsed()) / 1e6;
        // The page it replaced goes in a later turn of the loop (deleteLater), timed apart.
        QElapsedTimer removal;
        removal.start();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        removalMs += double(removal.nsecsElapsed()) / 1e6;
    }
    state.counters["rows"] = 1000;
    state.counters["widgets"] = double(screen.findChildren<QWidget *>().size());
    // An average per round. This time is left out of totalMs, but the benchmark's own clock is not
    // paused for it, so the library's time column includes it.
    state.counters["old_page_removal_ms"] = removalMs / double(state.iterations());
    bench::reportFrames(state, totalMs, 1);
}
BENCHMARK(BM_DashboardBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DashboardRepaint(benchmark::State &state)
{
    DashboardScreen screen(TovuApi(QStringLiteral("loc-1")), owner());
    screen.resize(1280, 900);
    screen.show();
    screen.state()->hold(bigDashboard());
    // The page must be laid out before the loop, or the first repaint would also pay for building
    // it.
    settleLayout();
    QImage frame(screen.size(), QImage::Format_ARGB32_Premultiplied);
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QPainter p(&frame);
        screen.render(&p);
        // Ends the painting inside the timed span, before the pixels are read.
        p.end();
        benchmark::DoNotOptimize(frame.constBits());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    bench::reportFrames(state, totalMs, 0.25);
}
BENCHMARK(BM_DashboardRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChatAppendToLongConversation(benchmark::State &state)
{
    QString text;
    // Adds whole sentences until the text has at least 900 characters, so it ends a little past
    // that.
    while (text.size() < 900)
        text += QStringLiteral("Выручка за неделю выросла на 8 %, лучше всего продаются плов и "
                               "капучино, а по вторникам после обеда заказов меньше. ");
    AiAssistantScreen screen(TovuApi(QStringLiteral("loc-1")), owner());
    screen.resize(1280, 900);
    screen.show();
    settleLayout();
    double totalMs = 0;
    for (auto _ : state) {
        // Each round starts again from exactly 200 messages; without the clear, the conversation
        // would grow and later rounds would measure a longer one. The rebuild stays outside both
        // clocks.
        state.PauseTiming();
        screen.state()->clear();
        for (int i = 0; i < 200; ++i)
            screen.state()->takeAnswer(text + QString::number(i), false);
        // Settles the 200 messages first, so that the timed settle below handles only what the
        // added answer posted.
        settleLayout();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        screen.state()->takeAnswer(text, false);
        settleLayout();
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["messages"] = 200;
    state.counters["bubbles_made"] = screen.bubblesMade();
    bench::reportFrames(state, totalMs, 0.5);
}
// The count is fixed because the library would otherwise choose it from the timed part alone,
// while each round also rebuilds 200 messages untimed.
BENCHMARK(BM_ChatAppendToLongConversation)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Made before any benchmark runs, since the screens are widgets and need a living application.
    // It takes Qt's own options out of argv before the benchmark library reads the rest.
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("TovuPOS-bench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
