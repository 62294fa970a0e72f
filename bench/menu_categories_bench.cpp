// The category tree of 200 groups with 1,000 subgroups: the tree rebuilt from a server answer
// (rows taken, blocks laid out, the frame in view painted) against a budget of one 60 Hz frame,
// and one search keystroke (filtered by group and subgroup names, painted again) against half a
// frame.
//   build/bench/menu_categories_bench --benchmark_counters_tabular=true

#include "menu_categories_screen.h"
#include "menu_categories_view.h"

#include "api.h"
#include "api_json.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollArea>

#include "frame_budget.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace tovu;

namespace {

CategoriesResult tree(int groups, int subgroupsEach, int variant)
{
    CategoriesResult r;
    r.menuScoped = true;
    for (int g = 0; g < groups; ++g) {
        const std::string id = "g-" + std::to_string(g);
        r.categories << boost::json::object{{"id", id},
                                            {"name", "Группа " + std::to_string(g + variant)},
                                            {"color", "#1565C0"},
                                            {"parentId", nullptr},
                                            {"productCount", g % 7},
                                            {"subcategoryCount", subgroupsEach},
                                            {"locationCount", g % 3},
                                            {"cookTimeMinutes", 10}};
        for (int s = 0; s < subgroupsEach; ++s)
            r.categories << boost::json::object{{"id", id + "-" + std::to_string(s)},
                                                {"name", "Подгруппа " + std::to_string(s)},
                                                {"color", nullptr},
                                                {"parentId", id},
                                                {"productCount", s * 3}};
    }
    return r;
}

struct Tree
{
    Tree()
        : state(TovuApi(QStringLiteral("loc-1")), RosterUser{})
    {
        view = new CategoryTreeView(&state);
        scroll.setWidget(view);
        scroll.setWidgetResizable(true);
        scroll.resize(1000, 640);
        scroll.show();
        QCoreApplication::processEvents();
    }
    void paint()
    {
        view->refill();
        scroll.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    MenuCategoriesState state;
    QScrollArea scroll;
    CategoryTreeView *view = nullptr;
    QImage frame{1000, 640, QImage::Format_ARGB32_Premultiplied};
};

void BM_CategoryTreeAnswer(benchmark::State &state)
{
    const int groups = int(state.range(0));
    const CategoriesResult answers[2] = {tree(groups, 5, 0), tree(groups, 5, 1)};
    Tree t;
    double totalMs = 0;
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        t.state.take(answers[round++ % 2]);
        t.paint();
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["rows"] = groups * 6;
    bench::reportFrames(state, totalMs, 1.0);
}
BENCHMARK(BM_CategoryTreeAnswer)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CategoryTreeSearchKeystroke(benchmark::State &state)
{
    const int groups = int(state.range(0));
    Tree t;
    t.state.take(tree(groups, 5, 0));
    t.paint();
    double totalMs = 0;
    bool typed = false;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        t.state.setQuery(typed ? QStringLiteral("подгруппа 4") : QStringLiteral("группа 1"));
        typed = !typed;
        t.paint();
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["rows"] = groups * 6;
    bench::reportFrames(state, totalMs, 0.5);
}
BENCHMARK(BM_CategoryTreeSearchKeystroke)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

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
