// The menu's office screens with a large catalogue: one keystroke in the search field of a dishes
// list of 5,000 products (filtered by name and category, painted again) and of an ingredients list
// of 3,000 items, one keystroke in the recipe picker over 5,000 components (its list filtered and
// painted again), and one tick in the product editor's Sizes section over a 12-size scale with own
// recipes of 20 lines (the editor built again and painted). Each reports its time beside its budget
// of half a frame of 60 Hz.
//   build/bench/menu_office_bench --benchmark_counters_tabular=true

#include "menu_ingredients_screen.h"
#include "menu_product_editor.h"
#include "menu_product_sizes.h"
#include "menu_products_screen.h"

#include "api.h"
#include "api_json.h"
#include "office_form.h"
#include "office_list_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QListView>

#include "frame_budget.h"

#include "frame_clock.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace tovu;
using bench::FrameClockApp;

namespace {

constexpr double BudgetFrames = 0.5;

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

boost::json::array products(int count)
{
    boost::json::array rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        rows.push_back({{"id", "p-" + n},
                        {"name", "Блюдо номер " + n},
                        {"categoryId", "c-" + std::to_string(i % 40)},
                        {"basePrice", (i % 97) * 125000},
                        {"isActive", i % 13 != 0}});
    }
    return rows;
}

// Types a key, or takes it back on the next round.
void keystroke(QWidget *field, bool &typed)
{
    const QString key = typed ? QString() : QStringLiteral("7");
    QKeyEvent press(QEvent::KeyPress, typed ? Qt::Key_Backspace : Qt::Key_7, Qt::NoModifier, key);
    QApplication::sendEvent(field, &press);
    typed = !typed;
}

RosterUser menuManager()
{
    RosterUser user;
    user.id = QStringLiteral("u-manager");
    user.permissions << QStringLiteral("menu.manage");
    return user;
}

// A list's load answering these rows, without a server.
std::function<QCoro::Task<boost::json::array>()> served(boost::json::array rows)
{
    return [rows = std::make_shared<const boost::json::array>(
                std::move(rows))]() -> QCoro::Task<boost::json::array> {
        boost::json::array copy = *rows;
        co_return copy;
    };
}

// Measures keystrokes in the search field of a list page over the declaration's rows: each round
// types a key (or takes it back), lets the page filter and paints it.
void measureSearchKeystrokes(benchmark::State &state, OfficeListDeclaration d, int rows)
{
    QImage frame(1000, 640, QImage::Format_ARGB32_Premultiplied);
    auto *page = new OfficeListPage(std::move(d));
    page->resize(frame.size());
    page->show();
    settle();
    double totalMs = 0;
    bool typed = false;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QWidget *field = page->searchField();
        if (!field) {
            state.SkipWithError("the list shows no search field");
            break;
        }
        keystroke(field, typed);
        settle();
        page->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["rows"] = rows;
    bench::reportFrames(state, totalMs, BudgetFrames);
    delete page;
}

void BM_DishesSearchKeystroke(benchmark::State &state)
{
    const int count = int(state.range(0));
    const RosterUser user = menuManager();
    MenuProductsState menu(
        TovuApi(QStringLiteral("loc-1")), user, QStringLiteral("dish"), QStringLiteral("Блюда"));
    OfficeListDeclaration d = menuProductsDeclaration(&menu, std::make_shared<QString>());
    d.load = served(products(count));
    measureSearchKeystrokes(state, std::move(d), count);
}
BENCHMARK(BM_DishesSearchKeystroke)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ingredients list of 3,000 items (served with 1,000 preparations, which are listed apart): a
// keystroke in its search field filters the rows by name and paints the page again.
void BM_IngredientsSearchKeystroke(benchmark::State &state)
{
    const int count = int(state.range(0));
    const RosterUser user = menuManager();
    MenuIngredientsState ingredients(
        TovuApi(QStringLiteral("loc-1")), user, false, QStringLiteral("Ингредиенты"));
    boost::json::array items;
    items.reserve(size_t(count + count / 3));
    for (int i = 0; i < count + count / 3; ++i) {
        const std::string n = std::to_string(i);
        items.push_back({{"id", "ing-" + n},
                         {"name", "Ингредиент номер " + n},
                         {"unit", i % 2 ? "kg" : "l"},
                         {"costPerUnit", (i % 89) * 12345},
                         {"minQuantity", i % 7},
                         {"type", i < count ? "ingredient" : "prepared"}});
    }
    OfficeListDeclaration d = ingredients.declaration();
    // The mode's rows of the server's answer.
    boost::json::array rows;
    for (const boost::json::object &row : ingredientRowsOf(items, false))
        rows.push_back(row);
    d.load = served(std::move(rows));
    measureSearchKeystrokes(state, std::move(d), count);
}
BENCHMARK(BM_IngredientsSearchKeystroke)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The picker's list as its dialog shows it: the model of the options and its painted view.
void BM_RecipePickerKeystroke(benchmark::State &state)
{
    const int count = int(state.range(0));
    OfficeOptions options;
    options.reserve(count);
    for (int i = 0; i < count; ++i)
        options.append(
            {QStringLiteral("s-%1").arg(i), QStringLiteral("Ингредиент номер %1 (кг)").arg(i)});
    OfficePickerModel model(options, QVariant(QStringLiteral("s-17")));
    std::unique_ptr<QListView> list(officePickerList(&model));
    QListView &view = *list;
    view.resize(440, 380);
    view.show();
    settle();
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
    double totalMs = 0;
    bool typed = false;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        model.setQuery(typed ? QStringLiteral("номер 4") : QStringLiteral("номер 47"));
        typed = !typed;
        view.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["rows"] = count;
    bench::reportFrames(state, totalMs, BudgetFrames);
}
BENCHMARK(BM_RecipePickerKeystroke)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The editor of a dish sold in 11 of a scale's 12 sizes, each with its own recipe of 20 lines; a
// round ticks the twelfth size on, or off again, timed to the end of the last frame the window
// paints.
void BM_SizesTick(benchmark::State &state)
{
    const int sizes = int(state.range(0));
    const int lines = int(state.range(1));
    boost::json::array scaleSizes, components, recipe, variants;
    for (int i = 0; i < sizes; ++i)
        scaleSizes.push_back({{"id", "z-" + std::to_string(i)},
                              {"name", std::to_string(100 + 50 * i) + " мл"},
                              {"amount", 100 + 50 * i}});
    for (int i = 0; i < lines; ++i) {
        const std::string id = "s-" + std::to_string(i);
        components.push_back(
            {{"id", id}, {"name", "Ингредиент " + std::to_string(i)}, {"unit", "g"}});
        recipe.push_back({{"componentId", id}, {"quantity", 10 + i}});
    }
    for (int i = 0; i + 1 < sizes; ++i)
        variants.push_back({{"name", scaleSizes[size_t(i)].as_object().at("name")},
                            {"priceDelta", 100 * i},
                            {"sizeId", "z-" + std::to_string(i)},
                            {"recipe", recipe}});
    ProductDialogArgs args{TovuApi(QStringLiteral("loc-1")), QStringLiteral("u-manager")};
    args.kind = QStringLiteral("dish");
    args.product = boost::json::object{{"id", "p-1"},
                                       {"name", "Латте"},
                                       {"basePrice", 2000000},
                                       {"sizeScaleId", "ss-1"},
                                       {"recipePerSize", true},
                                       {"variants", variants},
                                       {"recipe", recipe}};
    args.sizeScales
        = boost::json::array{{{"id", "ss-1"}, {"name", "Объём"}, {"sizes", std::move(scaleSizes)}}};
    args.components = pickableComponents(components, std::nullopt);
    OfficeFormPage *page = makeProductDialog(std::move(args));
    page->resize(1280, 800);
    FrameClockApp *app = FrameClockApp::instance();
    app->window = page;
    page->show();
    settle();
    app->restart();
    app->runToLastFrame();
    ProductSizesState *sizesState = productDialogState(page)->sizes();
    const SizeScaleSize last = sizesState->scaleSizes().last();
    double totalMs = 0;
    bool on = true;
    for (auto _ : state) {
        // From the tick to the end of the last frame the window paints after it.
        app->restart();
        sizesState->toggleSize(last, on);
        on = !on;
        app->runToLastFrame(30);
        if (app->frames == 0)
            state.SkipWithError("the tick painted no frame");
        totalMs += app->lastFrameMs();
    }
    app->window = nullptr;
    state.counters["sizes"] = sizes;
    state.counters["lines"] = lines;
    bench::reportFrames(state, totalMs, BudgetFrames);
    delete page;
}
BENCHMARK(BM_SizesTick)->Args({12, 20})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::FrameClockApp app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("TovuPOS-bench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
