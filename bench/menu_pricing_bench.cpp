// The pricing editors over a catalogue of 5,000 products: one keystroke in a combo's product
// chips (the chips filtered, laid out and painted again with their search field; every product
// shown when the search is empty again; key_ms is the filter and layout alone), against half a
// frame of 60 Hz; and a price list of 300 rows opened in its editor
// (the products read from the feed, the page built, laid out and painted), against two frames.
//   build/bench/menu_pricing_bench --benchmark_counters_tabular=true

#include "menu_price_lists_screen.h"
#include "menu_pricing_products.h"
#include "menu_promotions_screen.h"

#include "api_json.h"
#include "kit_chrome.h"
#include "office_form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>

#include "frame_budget.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace tovu;

namespace {

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

Menu menuOf(int count)
{
    Menu menu;
    menu.products.reserve(count);
    for (int i = 0; i < count; ++i) {
        MenuProduct p;
        p.id = QStringLiteral("p-%1").arg(i);
        p.categoryId = QStringLiteral("c-%1").arg(i % 40);
        p.name.entries.append({QStringLiteral("ru"), QStringLiteral("Блюдо номер %1").arg(i)});
        p.basePrice = (i % 97) * 125000;
        menu.products << p;
    }
    return menu;
}

// Types a key, or takes it back on the next round.
void keystroke(QWidget *field, bool &typed)
{
    const QString key = typed ? QString() : QStringLiteral("7");
    QKeyEvent press(QEvent::KeyPress, typed ? Qt::Key_Backspace : Qt::Key_7, Qt::NoModifier, key);
    QApplication::sendEvent(field, &press);
    typed = !typed;
}

void BM_ComboChipsKeystroke(benchmark::State &state)
{
    const int count = int(state.range(0));
    const std::optional<Menu> menu = menuOf(count);
    const boost::json::object row{{"id", "promo-1"},
                                  {"name", "Набор"},
                                  {"kind", "combo"},
                                  {"comboProductIds", boost::json::array{"p-3", "p-4000"}},
                                  {"rewardPrice", 1500000}};
    OfficeFormPage *page
        = makePromotionEditor(row, QStringLiteral("Акция"), PricingProducts::fromMenu(menu));
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    page->resize(frame.size());
    page->show();
    settle();
    auto *field = page->findChild<OfficeSearchField *>(QStringLiteral("promotionChipsSearch"));
    auto *chips = page->findChild<ProductChipsView *>();
    if (!field || !chips) {
        state.SkipWithError("the combo shows no product chips");
        delete page;
        return;
    }
    // What a keystroke repaints: the search field and the chips under it (the rest of the form
    // stays as it was).
    QWidget *changed = field->parentWidget();
    QImage area(changed->size(), QImage::Format_ARGB32_Premultiplied);
    double totalMs = 0;
    double keyMs = 0;
    bool typed = false;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        keystroke(field, typed);
        keyMs += double(timer.nsecsElapsed()) / 1e6;
        QCoreApplication::processEvents();
        changed->render(&area);
        benchmark::DoNotOptimize(area.constBits());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["products"] = count;
    state.counters["shown"] = double(chips->paintedChips());
    state.counters["key_ms"] = keyMs / double(state.iterations());
    bench::reportFrames(state, totalMs, 0.5);
    delete page;
}
BENCHMARK(BM_ComboChipsKeystroke)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PriceListEditorOpen(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const std::optional<Menu> menu = menuOf(5000);
    boost::json::array items;
    for (int i = 0; i < rows; ++i)
        items.push_back(
            {{"productId", "p-" + std::to_string(i * 13 % 5000)}, {"price", 100000 + i * 2500}});
    const boost::json::object row{{"id", "pl-1"},
                                  {"name", "Вечер"},
                                  {"locationId", nullptr},
                                  {"daysOfWeek", boost::json::array{1, 2, 3, 4, 5}},
                                  {"startMinute", 1080},
                                  {"endMinute", 1380},
                                  {"priority", 1},
                                  {"items", std::move(items)}};
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        OfficeFormPage *page = makePriceListEditor(row,
                                                   QStringLiteral("Прайс-лист"),
                                                   QStringLiteral("loc-1"),
                                                   PricingProducts::fromMenu(menu));
        page->resize(frame.size());
        page->show();
        QCoreApplication::processEvents();
        page->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        delete page;
        settle();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["products"] = 5000;
    bench::reportFrames(state, totalMs, 2.0);
}
BENCHMARK(BM_PriceListEditorOpen)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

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
