// The category tree of 200 groups with 1,000 subgroups: the tree rebuilt from a server answer
// (rows taken, blocks laid out, the frame in view painted) against a budget of one 60 Hz frame,
// and one search keystroke (filtered by group and subgroup names, painted again) against half a
// frame. The assortment and the quick menus over 5,000 products in 60 categories: a search
// keystroke of the assortment (cards refilled and painted) and the quick menu's chips filter
// against half a frame each, a category's tick with the recount against a quarter.
//   build/bench/menu_categories_bench --benchmark_counters_tabular=true

#include "assortment_screen.h"
#include "kit_chrome.h"
#include "menu_categories_screen.h"
#include "menu_categories_view.h"
#include "menu_quick_menus_screen.h"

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

// Times how long menu screens take to absorb a change and paint it, on data built in memory by
// fixed formulas. A fixture holds the state, the widget and an image; a benchmark fills the
// fixture, and in each round changes the state or a search text and then calls paint(), which
// renders into that image. All but the tree's answer benchmark paint once before the loop, so that
// the first layout stays out of the measured rounds. The rounds' milliseconds are summed and
// handed to bench::reportFrames with a budget counted in frames. The widgets need a live
// QApplication, so main() creates it before running the benchmarks.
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

// The view keeps a pointer to the state, so the state is declared before the scroll area: members
// are destroyed in reverse order, and the view goes with the scroll area while the state still
// exists.
struct Tree
{
    Tree()
        : state(TovuApi(QStringLiteral("loc-1")), RosterUser{})
    {
        view = new CategoryTreeView(&state);
        // The scroll area takes ownership of the view here, which is why nothing deletes it
        // explicitly.
        scroll.setWidget(view);
        scroll.setWidgetResizable(true);
        scroll.resize(1000, 640);
        scroll.show();
        // Delivers the events that showing the widget has queued, so they don't fall into the
        // first timed round.
        QCoreApplication::processEvents();
    }
    void paint()
    {
        // The refill is called directly, so its cost is inside the caller's timed section together
        // with the painting.
        view->refill();
        scroll.render(&frame);
        // Makes the pixels count as used, so the compiler can't drop the work that produced them.
        benchmark::DoNotOptimize(frame.constBits());
    }
    MenuCategoriesState state;
    QScrollArea scroll;
    CategoryTreeView *view = nullptr;
    // Has the same size as the scroll area, so the render covers the whole widget.
    QImage frame{1000, 640, QImage::Format_ARGB32_Premultiplied};
};

void BM_CategoryTreeAnswer(benchmark::State &state)
{
    const int groups = int(state.range(0));
    // Both answers are built ahead of the timer. They share ids and differ in the group names: g-0
    // is "Группа 0" in the first and "Группа 1" in the second, so every round brings changed rows.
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
    // A group and its 5 subgroups make 6 rows: 200 groups give 1,200.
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
        // The two queries alternate, so no round sets the text that is already in place.
        t.state.setQuery(typed ? QStringLiteral("подгруппа 4") : QStringLiteral("группа 1"));
        typed = !typed;
        t.paint();
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["rows"] = groups * 6;
    // Half of a 60 Hz frame is about 8.3 ms.
    bench::reportFrames(state, totalMs, 0.5);
}
BENCHMARK(BM_CategoryTreeSearchKeystroke)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// 5,000 products in 60 categories, all sold here but every seventh.
AssortmentResult assortment()
{
    AssortmentResult r;
    for (int c = 0; c < 60; ++c)
        r.categories << boost::json::object{{"id", "c-" + std::to_string(c)},
                                            {"name", "Категория " + std::to_string(c)}};
    // The remainders spread the cases evenly: p-61 falls in c-1, and p-77, divisible by both 7 and
    // 11, is inactive and also left out of the assigned ids. As 5,000 is 83 * 60 + 20, categories
    // c-0 to c-19 hold 84 products and the others 83.
    for (int p = 0; p < 5000; ++p) {
        const std::string id = "p-" + std::to_string(p);
        r.products << boost::json::object{{"id", id},
                                          {"name", "Товар " + std::to_string(p)},
                                          {"categoryId", "c-" + std::to_string(p % 60)},
                                          {"isActive", p % 11 != 0}};
        if (p % 7)
            r.assignedIds << QString::fromStdString(id);
    }
    return r;
}

// The user the offscreen screens are built with, holding the one permission menu.manage.
RosterUser benchManager()
{
    RosterUser u;
    u.id = QStringLiteral("u-manager");
    u.permissions << QStringLiteral("menu.manage");
    return u;
}

// A screen laid out and painted without being shown: nothing is loaded from a server.
template<typename Screen>
struct Offscreen
{
    Offscreen()
        : screen(TovuApi(QStringLiteral("loc-1")), benchManager())
    {
        screen.resize(1280, 800);
    }
    void paint()
    {
        // A change may leave work queued in the event loop; it is run before rendering so that the
        // image shows its result and the timer includes it.
        QCoreApplication::processEvents();
        screen.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    Screen screen;
    QImage frame{1280, 800, QImage::Format_ARGB32_Premultiplied};
};

void BM_AssortmentSearchKeystroke(benchmark::State &state)
{
    Offscreen<AssortmentScreen> t;
    t.screen.state()->take(assortment());
    t.paint();
    double totalMs = 0;
    bool typed = false;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // About a hundred matches either way, every card with one unfolded.
        t.screen.searchField()->setText(typed ? QStringLiteral("товар 12")
                                              : QStringLiteral("товар 13"));
        // Either text begins 111 product names: for 12 these are 12, 120 to 129 and 1200 to 1299.
        // The alternating rounds therefore carry equal loads.
        typed = !typed;
        t.paint();
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["products"] = 5000;
    bench::reportFrames(state, totalMs, 0.5);
}
BENCHMARK(BM_AssortmentSearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AssortmentCategoryTick(benchmark::State &state)
{
    Offscreen<AssortmentScreen> t;
    t.screen.state()->take(assortment());
    t.paint();
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The same category is tapped every round with no reset, so a round starts from the
        // selection the previous one left. c-7 holds 84 products, p-7 to p-4987 in steps of 60; 12
        // of them are divisible by 7 and start unassigned, the other 72 assigned.
        t.screen.state()->tapCategory(QStringLiteral("c-7"));
        // The changes are asked for inside the timed section, so the recount is measured even if
        // painting alone would not need it.
        benchmark::DoNotOptimize(t.screen.state()->changes());
        t.paint();
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    // A quarter of a 60 Hz frame is about 4.2 ms.
    bench::reportFrames(state, totalMs, 0.25);
}
BENCHMARK(BM_AssortmentCategoryTick)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuickMenuChipsFilter(benchmark::State &state)
{
    Menu menu;
    for (int c = 0; c < 60; ++c) {
        MenuCategory category;
        category.id = QStringLiteral("c-%1").arg(c);
        category.name = LanguageMap::fromObject(
            boost::json::object{{"ru", "Категория " + std::to_string(c)}});
        menu.categories << category;
    }
    for (int p = 0; p < 5000; ++p) {
        MenuProduct product;
        product.id = QStringLiteral("p-%1").arg(p);
        product.categoryId = QStringLiteral("c-%1").arg(p % 60);
        product.name
            = LanguageMap::fromObject(boost::json::object{{"ru", "Товар " + std::to_string(p)}});
        menu.products << product;
    }
    MenuQuickMenu bar;
    bar.id = QStringLiteral("qm-bar");
    bar.productIds = {QStringLiteral("p-1"), QStringLiteral("p-2")};
    menu.quickMenus << bar;
    Offscreen<MenuQuickMenusScreen> t;
    t.screen.state()->seed(menu);
    // The menu is opened, and the events are run by paint(), before the search field is looked up
    // by its object name. The lookup happens once, outside the timing, and the same field serves
    // all rounds.
    t.screen.state()->toggleOpen(QStringLiteral("qm-bar"));
    t.paint();
    auto *search = t.screen.findChild<OfficeSearchField *>(QStringLiteral("quickMenuSearch"));
    double totalMs = 0;
    bool typed = false;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        search->setText(typed ? QStringLiteral("товар 12") : QStringLiteral("товар 13"));
        typed = !typed;
        t.paint();
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["products"] = 5000;
    bench::reportFrames(state, totalMs, 0.5);
}
BENCHMARK(BM_QuickMenuChipsFilter)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so the variable must be set
    // before that. A value already given in the environment is kept, which lets the run use a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("TovuPOS-bench"));
    // Takes the benchmark flags out of argv, after QApplication has removed those it recognises
    // itself.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
