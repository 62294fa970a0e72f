// The kitchen plan of a large menu: an answer of 300 dishes in 12 stations and 80 preparations
// read, applied and shown on the desktop screen (its tables refilled, laid out and the window
// painted) for each day chosen in turn; and the first plan on a screen just made.
// Each reports its time beside its budget in frames of 60 Hz.
//   build/bench/kitchen_plan_bench --benchmark_counters_tabular=true

#include "kitchen_plan_screen.h"

#include <QApplication>
#include <QElapsedTimer>

#include "frame_budget.h"

#include <benchmark/benchmark.h>

using namespace tovu;

namespace {

boost::json::object bigPlan(int dishes, int preps, const char *date)
{
    boost::json::array groups;
    constexpr int Stations = 12;
    for (int s = 0; s < Stations; ++s) {
        boost::json::array rows;
        for (int i = s; i < dishes; i += Stations) {
            const std::string n = std::to_string(i);
            boost::json::object row{{"productId", "p-" + n},
                                    {"name", "Блюдо кухни номер " + n},
                                    {"category", "Категория " + std::to_string(i % 9)},
                                    {"expected", 3.25 + i % 40},
                                    {"auto", 4 + i % 40}};
            row["override"] = i % 10 == 0 ? boost::json::value(i % 50) : boost::json::value();
            rows.push_back(std::move(row));
        }
        groups.push_back(
            boost::json::object{{"label", "Цех " + std::to_string(s)}, {"rows", std::move(rows)}});
    }
    boost::json::array prepRows;
    for (int i = 0; i < preps; ++i)
        prepRows.push_back(boost::json::object{{"name", "Заготовка " + std::to_string(i)},
                                               {"unit", i % 3 ? "кг" : "шт"},
                                               {"need", 1.337 * (i % 13)},
                                               {"stock", 0.5 * (i % 7)},
                                               {"toMake", i % 4 ? 2.25 * (i % 11) : 0.0}});
    return boost::json::object{
        {"date", date},
        {"today", "2025-01-08"},
        {"weeks", 4},
        {"basis", boost::json::array{"2024-12-19", "2024-12-26", "2025-01-02"}},
        {"firstSaleDay", "2024-11-01"},
        {"byStation", true},
        {"groups", std::move(groups)},
        {"preps", std::move(prepRows)}};
}

RosterUser chef()
{
    RosterUser u;
    u.id = QStringLiteral("u-head");
    u.role = QStringLiteral("manager");
    u.permissions << QStringLiteral("reports.view");
    return u;
}

// Layouts, the window's paint and the deletions of replaced widgets.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

KitchenPlanScreen *shownScreen()
{
    auto *screen = new KitchenPlanScreen(TovuApi(QStringLiteral("loc-1")), chef());
    screen->resize(1366, 900);
    screen->show();
    // The screen's own first load has nowhere to go here; its failure is behind us.
    QElapsedTimer wait;
    wait.start();
    while (screen->state()->loading() && wait.elapsed() < 10000)
        settle();
    return screen;
}

void report(benchmark::State &state, double totalMs, double budgetFrames)
{
    state.counters["dishes"] = double(state.range(0));
    state.counters["preps"] = double(state.range(1));
    bench::reportFrames(state, totalMs, budgetFrames);
}

// Another day's plan arrives for the shown screen: read, applied, laid out and painted.
void BM_KitchenPlanBuild(benchmark::State &state)
{
    const int dishes = int(state.range(0));
    const int preps = int(state.range(1));
    const boost::json::object answers[]
        = {bigPlan(dishes, preps, "2025-01-09"), bigPlan(dishes, preps, "2025-01-10")};
    KitchenPlanScreen *screen = shownScreen();
    screen->state()->applyAnswer(answers[1]);
    settle();
    double totalMs = 0;
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        screen->state()->applyAnswer(answers[round++ % 2]);
        settle();
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    if (!screen->dishesView() || screen->dishesView()->model()->rowCount() < dishes)
        state.SkipWithError("the plan was not shown");
    report(state, totalMs, 0.5);
    delete screen;
}
BENCHMARK(BM_KitchenPlanBuild)->Args({300, 80})->Unit(benchmark::kMillisecond)->UseRealTime();

// The first plan on a screen just made: every widget of the body made, laid out and painted.
void BM_KitchenPlanFirstShown(benchmark::State &state)
{
    const boost::json::object answer
        = bigPlan(int(state.range(0)), int(state.range(1)), "2025-01-09");
    double totalMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        KitchenPlanScreen *screen = shownScreen();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        screen->state()->applyAnswer(answer);
        settle();
        totalMs += double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        delete screen;
        settle();
        state.ResumeTiming();
    }
    report(state, totalMs, 2);
}
BENCHMARK(BM_KitchenPlanFirstShown)
    ->Args({300, 80})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
