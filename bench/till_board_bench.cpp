// The till's product board on a menu of 5,000 products: a frame of the tile grid with its text
// laid out (the first after a rebuild) and cached (every later one), a frame while scrolling, and
// working out what the board shows for a search keystroke.

#include "till_product_board.h"

#include "format.h"
#include "frame_budget.h"
#include "theme.h"
#include "workplace_prefs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <tuple>

using namespace tovu;

namespace {

Menu largeMenu()
{
    Menu m;
    m.currency = QStringLiteral("UZS");
    for (int c = 0; c < 40; ++c) {
        MenuCategory cat;
        cat.id = QStringLiteral("c-%1").arg(c);
        cat.name.entries = {{QStringLiteral("ru"), QStringLiteral("Группа %1").arg(c)}};
        cat.color = QStringLiteral("#%1").arg(0x204060 + c * 0x030507, 6, 16, QLatin1Char('0'));
        m.categories.append(cat);
    }
    for (int i = 0; i < 5000; ++i) {
        MenuProduct p;
        p.id = QStringLiteral("p-%1").arg(i);
        p.categoryId = QStringLiteral("c-%1").arg(i % 40);
        p.name.entries = {{QStringLiteral("ru"),
                           QStringLiteral("Блюдо дня номер %1 со сложным названием").arg(i)},
                          {QStringLiteral("en"), QStringLiteral("Dish %1").arg(i)}};
        p.basePrice = 500000 + (i % 97) * 10000;
        p.barcode = QStringLiteral("478%1").arg(i, 10, 10, QLatin1Char('0'));
        if (i % 7 == 0)
            p.variants.append(ProductVariant{QStringLiteral("v"), {}, 0});
        if (i % 11 == 0)
            p.missingComponents.append(
                MissingComponent{QStringLiteral("ing"), QStringLiteral("x")});
        m.products.append(p);
    }
    for (int i = 0; i < 5000; i += 13)
        m.stopListProductIds.append(QStringLiteral("p-%1").arg(i));
    return m;
}

// As the board makes them: the fills and their text colours once per category.
std::vector<TillProductGrid::Tile> tilesOf(const Menu &menu)
{
    QHash<QString, std::pair<QColor, QColor>> looks;
    for (const MenuCategory &c : menu.categories) {
        const QColor fill = categoryFill(menu, c);
        looks.insert(c.id, {fill, tileTextOn(fill)});
    }
    std::vector<TillProductGrid::Tile> tiles;
    tiles.reserve(size_t(menu.products.size()));
    for (int i = 0; i < menu.products.size(); ++i) {
        const MenuProduct &p = menu.products[i];
        TillProductGrid::Tile t;
        t.product = p;
        t.label = p.label(u"ru");
        std::tie(t.fill, t.text) = looks.value(p.categoryId);
        t.price = formatMoney(p.basePrice);
        t.count = i % 17 == 0 ? 2 : 0;
        t.stopped = i % 13 == 0;
        t.shortOfIngredient = !p.missingComponents.isEmpty();
        tiles.push_back(std::move(t));
    }
    return tiles;
}

struct Board
{
    Menu menu = largeMenu();
    TillProductGrid grid;
    QImage frame{1100, 760, QImage::Format_ARGB32_Premultiplied};

    Board()
    {
        grid.resize(frame.size());
        grid.setTiles(tilesOf(menu), tileMetrics(TileSize::medium, false, true, false), true);
    }
    void paint()
    {
        QPainter p(&frame);
        grid.paintTiles(p, grid.viewport()->rect());
    }
};

// A frame right after the board was rebuilt: tiles set afresh, their text laid out on paint.
void BM_BoardFirstFrame(benchmark::State &state)
{
    Board b;
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        b.grid.setTiles(tilesOf(b.menu), tileMetrics(TileSize::medium, false, true, false), true);
        // Another width each time so that no laid-out text is kept.
        b.grid.resize(b.frame.width() - int(state.iterations() % 2), b.frame.height());
        b.paint();
        benchmark::DoNotOptimize(b.frame.bits());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["tiles"] = double(b.menu.products.size());
    bench::reportFrames(state, totalMs, 0.5);
}
BENCHMARK(BM_BoardFirstFrame)->Unit(benchmark::kMillisecond);

// A repaint with nothing changed (a press tint, a popping badge).
void BM_BoardFrame(benchmark::State &state)
{
    Board b;
    b.paint();
    for (auto _ : state) {
        b.paint();
        benchmark::DoNotOptimize(b.frame.bits());
    }
}
BENCHMARK(BM_BoardFrame)->Unit(benchmark::kMillisecond);

// One frame of scrolling: the grid moves 40 px and paints what is in view, through the whole menu
// and back to the top.
void BM_BoardScrollFrame(benchmark::State &state)
{
    Board b;
    QScrollBar *bar = b.grid.verticalScrollBar();
    int y = 0;
    for (auto _ : state) {
        y = y + 40 > bar->maximum() ? 0 : y + 40;
        bar->setValue(y);
        b.paint();
        benchmark::DoNotOptimize(b.frame.bits());
    }
    state.counters["range_px"] = bar->maximum();
}
BENCHMARK(BM_BoardScrollFrame)->Unit(benchmark::kMicrosecond);

// What the board shows after a search keystroke, on the whole menu.
void BM_BoardSearchContent(benchmark::State &state)
{
    const Menu menu = largeMenu();
    for (auto _ : state) {
        BoardContent c
            = boardContent(menu, {}, {}, {}, QStringLiteral("номер 12"), QStringLiteral("ru"));
        benchmark::DoNotOptimize(c.products.size());
    }
}
BENCHMARK(BM_BoardSearchContent)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    applyTheme(app, tovuTheme());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
