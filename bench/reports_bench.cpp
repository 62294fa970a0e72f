// The reports screen with a large period: the Sales tab of 10,000 employees (each with its
// extended figures) built, first painted and scrolled by a frame, and from the answer's text to
// the end of the first frame of its tab shown in a window (decoded, built, painted); Products and
// ABC analysis of 10,000 products and a cash book of 10,000 lines built and first painted; the
// longest stall of the UI thread while that tab is printed; and saving the workbook of 10,000
// product rows beside a plain QSaveFile write of the same bytes; Categories of 200 groups of 50
// products and a stock ledger of 10,000 items built, and a group opened and repainted. Each
// reports its figure beside its budget.
//   build/bench/reports_bench --benchmark_counters_tabular=true

#include "reports_screen.h"

#include "i18n/general_l10n.h"
#include "i18n/reports_l10n.h"
#include "platform_plugins.h"
#include "report_export.h"
#include "standin_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include "api_json.h"
#include "frame_budget.h"
#include "frame_clock.h"

#include <benchmark/benchmark.h>

#include <qcorotask.h>

using namespace tovu;
using boost::json::array;
using boost::json::object;

namespace {

// Both lists name the same employees in the same order, so the extended figures can be matched to
// the sales. Tips come with every third employee, commission with every fifth and discounts with
// every fourth. Employee 7, for example, has a revenue of 1,000,700, 17 orders, 19 guests and none
// of the three.
object bigSalesReport(int employees)
{
    array byEmployee;
    array extended;
    for (int i = 0; i < employees; ++i) {
        const std::string name = "Сотрудник номер " + std::to_string(i);
        byEmployee.push_back(object{{"name", name},
                                    {"revenue", 1000000 + i * 100},
                                    {"orders", 10 + i % 50},
                                    {"tips", i % 3 ? 0 : 25000},
                                    {"commission", i % 5 ? 0 : 12000}});
        extended.push_back(object{{"name", name},
                                  {"averageCheck", 85000 + i},
                                  {"guests", 12 + i % 9},
                                  {"discounts", i % 4 ? 0 : 3000}});
    }
    object current{{"revenue", 184500000},
                   {"orders", 2120},
                   {"averageCheck", 87028},
                   {"guests", 3050},
                   {"perGuest", 60491},
                   {"discounts", 345000}};
    // A copy in which only the revenue differs, so the comparison shows a rise of 19,500,000
    // (about 11.8%) there and no change elsewhere.
    object previous = current;
    previous["revenue"] = 165000000;
    return object{
        {"sales",
         object{{"revenue", 184500000},
                {"orderCount", 2120},
                {"averageCheck", 87028},
                {"byPaymentMethod", array{object{{"method", "cash"}, {"amount", 98000000}}}},
                {"byEmployee", byEmployee}}},
        {"extended",
         object{{"overview", object{{"current", current}, {"previous", previous}}},
                {"employees", extended}}}};
}

// As the screen builds it: over its shared report, so the employees' rows make their texts when
// they are first painted.
ReportTab salesTab(const std::shared_ptr<const object> &report)
{
    // The report goes in twice, as the object to read now and as the shared pointer at the end.
    // The pointer lets rows that make their text later keep the report alive after this context is
    // gone.
    const ReportContext c{*report,
                          reportsL(QStringLiteral("ru")),
                          generalL(QStringLiteral("ru")),
                          QStringLiteral("UZS"),
                          QDateTime::currentDateTime(),
                          {},
                          report};
    return buildSalesTab(c);
}

// Made on the first call and shared by the Sales benchmarks. They only read it, and the pointer to
// const keeps it that way.
const std::shared_ptr<const object> &salesReport()
{
    static const auto report = std::make_shared<const object>(bigSalesReport(10000));
    return report;
}

void BM_SalesTabBuild(benchmark::State &state)
{
    // Fetched before the loop, so that making the 10,000 employees is not timed.
    const auto &report = salesReport();
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        ReportTab tab = salesTab(report);
        benchmark::DoNotOptimize(tab.items.size());
        // Read while the tab still exists, so freeing its items is left out of totalMs, though the
        // library's own time includes it.
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["rows"] = 10000;
    bench::reportFrames(state, totalMs, 1);
}
BENCHMARK(BM_SalesTabBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// The view made over the built items, laid out and painted the first time.
void BM_SalesFirstPaint(benchmark::State &state)
{
    QImage frame(1000, 700, QImage::Format_ARGB32_Premultiplied);
    double totalMs = 0;
    for (auto _ : state) {
        // A fresh tab for each paint, whose rows in sight are made by it.
        const ReportTab tab = salesTab(salesReport());
        // The timer starts after the tab is built, so the figure against the budget covers the
        // view alone. The time the library prints spans the whole round, the tab's building
        // included, and is therefore larger.
        QElapsedTimer timer;
        timer.start();
        ReportsListView view(tab.items);
        view.resize(frame.size());
        QPainter p(&frame);
        // Painted straight into the image, without a window or the event loop, so nothing but the
        // view's own layout and painting is measured.
        view.paintContent(p, QRect(QPoint(), frame.size()));
        p.end();
        benchmark::DoNotOptimize(frame.constBits());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    bench::reportFrames(state, totalMs, 0.5);
}
BENCHMARK(BM_SalesFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the user waits for once the answer is in: its text decoded, the tab built over it, and
// the view shown in the window to the end of its first painted frame.
void BM_SalesAnswerToFrame(benchmark::State &state)
{
    // The text is made once, outside the loop, because the wait being measured starts with the
    // answer already received.
    const std::string answer = json::serialize(*salesReport());
    auto *app = bench::FrameClockApp::instance();
    QWidget window;
    window.resize(1000, 700);
    window.show();
    app->window = &window;
    // The empty window's own frames are run out first, so they can't be taken for the first frame
    // of the tab.
    app->restart();
    app->runToLastFrame();
    double totalMs = 0;
    double decodeMs = 0;
    double buildMs = 0;
    for (auto _ : state) {
        // Sets the clock that the readings below are taken from. They are all counted from this
        // point, so the step times come from subtraction: decoded at 30 ms and built at 34 ms
        // would mean 4 ms of building.
        app->restart();
        // The object is moved out of the parsed value, which avoids a deep copy of the 20,000
        // employee entries that would otherwise count as decoding.
        const auto report
            = std::make_shared<const object>(std::move(json::parse(answer).as_object()));
        const double decoded = double(app->clock.nsecsElapsed()) / 1e6;
        const ReportTab tab = salesTab(report);
        const double built = double(app->clock.nsecsElapsed()) / 1e6;
        auto *view = new ReportsListView(tab.items, &window);
        view->setGeometry(window.rect());
        // A child added to a window that is already visible stays hidden until it is shown itself.
        view->show();
        app->runToFirstFrame();
        totalMs += app->firstFrameMs();
        decodeMs += decoded;
        buildMs += built - decoded;
        // Taking the view down and letting the window settle are not part of what the user waits
        // for, so the library's clock is stopped meanwhile. Without the settling, frames caused by
        // the removal could run into the next round.
        state.PauseTiming();
        delete view;
        app->restart();
        app->runToLastFrame(5);
        state.ResumeTiming();
    }
    // The app outlives this local window, so its pointer is cleared before the window is
    // destroyed.
    app->window = nullptr;
    state.counters["answer_MB"] = double(answer.size()) / 1e6;
    state.counters["decode_ms"] = decodeMs / double(state.iterations());
    state.counters["build_ms"] = buildMs / double(state.iterations());
    bench::reportFrames(state, totalMs, 1);
}
BENCHMARK(BM_SalesAnswerToFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The milliseconds of a step on the view and the frame painted after it.
double stepAndPaint(ReportsListView &view, QImage &frame, const std::function<void()> &step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    QPainter p(&frame);
    view.paintContent(p, QRect(QPoint(), frame.size()));
    p.end();
    benchmark::DoNotOptimize(frame.constBits());
    return double(timer.nsecsElapsed()) / 1e6;
}

// One wheel step down (back to the top at the end) and the frame painted.
void BM_SalesScrollFrame(benchmark::State &state)
{
    const ReportTab tab = salesTab(salesReport());
    QImage frame(1000, 700, QImage::Format_ARGB32_Premultiplied);
    ReportsListView view(tab.items);
    view.resize(frame.size());
    view.show();
    // Lets the shown view lay itself out, so the scroll bar has its range before the first step
    // reads it.
    QCoreApplication::processEvents();
    QScrollBar *bar = view.verticalScrollBar();
    double totalMs = 0;
    for (auto _ : state)
        totalMs += stepAndPaint(view, frame, [bar] {
            // Goes back to the top once the next step would reach the end. With a maximum of 1000
            // the positions run up to 960, then return to 0. A content that doesn't scroll stays
            // at 0.
            bar->setValue(bar->value() + 40 >= bar->maximum() ? 0 : bar->value() + 40);
        });
    bench::reportFrames(state, totalMs, 0.25);
}
BENCHMARK(BM_SalesScrollFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Serves both the Products and the ABC tabs. The four classes take turns, and the margin is the
// revenue less the cost: product 10 has 250,010 less 100,000, which is 150,010, and the class
// puzzle.
object bigProductsReport()
{
    static const char *classes[] = {"star", "plowhorse", "puzzle", "dog"};
    array products;
    for (int i = 0; i < 10000; ++i) {
        // Both arms of the quantity are wrapped in a JSON value; with bare numbers the conditional
        // would turn the whole quantities into doubles as well. Every seventh product is sold by
        // weight, at 1.25 with a unit of kg, and the others have whole quantities from 1 to 40.
        object p{{"name", "Товар номер " + std::to_string(i)},
                 {"quantity", i % 7 ? boost::json::value(i % 40 + 1) : boost::json::value(1.25)},
                 {"revenue", 250000 + i},
                 {"cost", 100000},
                 {"margin", 150000 + i},
                 {"marginPercent", 60},
                 {"class", classes[i % 4]},
                 {"classLabel", classes[i % 4]}};
        if (i % 7 == 0)
            p["weightUnit"] = "kg";
        products.push_back(std::move(p));
    }
    return object{{"products", products}};
}

// One shift holds all 10,000 lines. Every fifth is a withdrawal with an outcome, the rest are
// sales with an income. The balances and totals are filler and are not summed from the lines.
object bigCashBookReport()
{
    array lines;
    for (int i = 0; i < 10000; ++i) {
        const int minute = i % 1440;
        // Hours and minutes below ten need their leading zero to form a valid ISO time.
        const std::string at = "2025-03-05T" + std::string(minute / 60 < 10 ? "0" : "")
                               + std::to_string(minute / 60) + ":"
                               + std::string(minute % 60 < 10 ? "0" : "")
                               + std::to_string(minute % 60) + ":00.000Z";
        lines.push_back(object{{"at", at},
                               {"from", at},
                               {"type", i % 5 ? "sales" : "withdrawal"},
                               {"count", i % 9 + 1},
                               {"by", "Кассир"},
                               {"income", i % 5 ? 56000 : 0},
                               {"outcome", i % 5 ? 0 : 5000},
                               {"balance", 1000000 + i}});
    }
    object shift{{"openedAt", "2025-03-05T00:00:00.000Z"},
                 {"closedAt", "2025-03-05T23:59:00.000Z"},
                 {"openedBy", "Кассир"},
                 {"opening", 0},
                 {"closing", 1000000},
                 {"lines", lines},
                 {"counted", 1000000},
                 {"discrepancy", 0}};
    return object{{"cashBook",
                   object{{"totals", object{{"income", 1}, {"outcome", 1}, {"net", 0}}},
                          {"shifts", array{shift}}}}};
}

// As the screen builds a tab: over its shared report, so that long lists make their rows' texts
// when they are first painted.
ReportTab tabOf(ReportTabBuilder builder, const std::shared_ptr<const object> &report)
{
    // The same context as in salesTab, with the tab left to the builder, so each tab is measured
    // under the same language, currency and report handling.
    const ReportContext c{*report,
                          reportsL(QStringLiteral("ru")),
                          generalL(QStringLiteral("ru")),
                          QStringLiteral("UZS"),
                          QDateTime::currentDateTime(),
                          {},
                          report};
    return builder(c);
}

// A tab of 10,000 rows built, or its view made and painted the first time.
void tabBench(benchmark::State &state,
              ReportTabBuilder builder,
              const std::shared_ptr<const object> &report,
              bool paint)
{
    // Built once outside the timing, for the item count reported at the end.
    const ReportTab built = tabOf(builder, report);
    QImage frame(1000, 700, QImage::Format_ARGB32_Premultiplied);
    double totalMs = 0;
    for (auto _ : state) {
        // A fresh tab for each paint, whose rows in sight are made by it.
        const ReportTab fresh = paint ? tabOf(builder, report) : ReportTab{};
        QElapsedTimer timer;
        timer.start();
        if (paint) {
            // The painter and then the view are destroyed at the end of this block, before the
            // timer is read. The figure therefore includes taking the view down, unlike in
            // BM_SalesFirstPaint, where the view is still alive at that point.
            ReportsListView view(fresh.items);
            view.resize(frame.size());
            QPainter p(&frame);
            view.paintContent(p, QRect(QPoint(), frame.size()));
        } else {
            // This tab is also freed before the timer is read, so building and freeing count
            // together, unlike in BM_SalesTabBuild.
            ReportTab tab = tabOf(builder, report);
            benchmark::DoNotOptimize(tab.items.size());
        }
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["items"] = double(built.items.size());
    // Half a frame, about 8.3 ms, for a first paint and a whole one, about 16.7 ms, for a build.
    bench::reportFrames(state, totalMs, paint ? 0.5 : 1);
}

void BM_ProductsTabBuild(benchmark::State &state)
{
    // Static because the library may call this function several times while it looks for a fitting
    // number of rounds; the report is then made just once. The benchmarks below do the same, each
    // with its own copy.
    static const auto report = std::make_shared<const object>(bigProductsReport());
    tabBench(state, buildProductsTab, report, false);
}
BENCHMARK(BM_ProductsTabBuild)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_ProductsFirstPaint(benchmark::State &state)
{
    static const auto report = std::make_shared<const object>(bigProductsReport());
    tabBench(state, buildProductsTab, report, true);
}
BENCHMARK(BM_ProductsFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();
// The ABC tab reads the same product list, so its figures can be set directly beside those of the
// Products tab.
void BM_AbcTabBuild(benchmark::State &state)
{
    static const auto report = std::make_shared<const object>(bigProductsReport());
    tabBench(state, buildAbcTab, report, false);
}
BENCHMARK(BM_AbcTabBuild)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_AbcFirstPaint(benchmark::State &state)
{
    static const auto report = std::make_shared<const object>(bigProductsReport());
    tabBench(state, buildAbcTab, report, true);
}
BENCHMARK(BM_AbcFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_CashBookBuild(benchmark::State &state)
{
    // A report with a single shift, so the 10,000 rows come from one long list rather than from
    // many short ones.
    static const auto report = std::make_shared<const object>(bigCashBookReport());
    tabBench(state, buildCashBookTab, report, false);
}
BENCHMARK(BM_CashBookBuild)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_CashBookFirstPaint(benchmark::State &state)
{
    static const auto report = std::make_shared<const object>(bigCashBookReport());
    tabBench(state, buildCashBookTab, report, true);
}
BENCHMARK(BM_CashBookFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200 categories of 50 products each.
object bigCategoriesReport()
{
    array categories;
    // The category figures agree with their products where it is simple: 50 products of 250,000
    // give the 12,500,000, the quantities 1 to 50 add up to 1275, and one category in 200 is a
    // share of 0.5 percent.
    for (int c = 0; c < 200; ++c) {
        array products;
        for (int i = 0; i < 50; ++i)
            products.push_back(
                object{{"name", "Блюдо " + std::to_string(c * 50 + i)},
                       {"revenue", 250000 + i},
                       {"cost", 100000},
                       {"foodCost", 40 + i % 10},
                       {"quantity", i % 7 ? boost::json::value(i + 1) : boost::json::value(1.25)},
                       {"weightUnit", i % 7 ? boost::json::value() : boost::json::value("kg")}});
        categories.push_back(object{{"name", "Категория " + std::to_string(c)},
                                    {"revenue", 12500000 + c},
                                    {"share", 0.5},
                                    {"quantity", 1275},
                                    {"foodCost", 44 + c % 3},
                                    {"margin", 7000000},
                                    {"products", products}});
    }
    return object{{"extended", object{{"categories", categories}}}};
}

// A stock ledger of 10,000 items, every one a way into its movements.
object bigStockReport()
{
    static const char *units[] = {"g", "ml", "pcs", "kg"};
    array ledger;
    // Stock that goes out is negative. Item 55, for example, is in kg, with sales of -55, consumed
    // -20 and writeoff -3, and has no supply. The mix of zero and non-zero columns varies from row
    // to row.
    for (int i = 0; i < 10000; ++i)
        ledger.push_back(object{{"id", "ing-" + std::to_string(i)},
                                {"name", "Позиция склада " + std::to_string(i)},
                                {"unit", units[i % 4]},
                                {"opening", 1000 + i},
                                {"supply", i % 3 ? 0 : 500},
                                {"production", 0},
                                {"sales", -(i % 200)},
                                {"returns", 0},
                                {"consumed", i % 5 ? 0 : -20},
                                {"writeoff", i % 11 ? 0 : -3},
                                {"adjust", 0},
                                {"other", 0},
                                {"closing", 1500 + i - i % 200},
                                {"closingValue", 90000 + i}});
    // Purchases and write-offs are given as empty lists, so the ledger makes up the rows of the
    // tab.
    return object{
        {"extended",
         object{{"stock",
                 object{{"ledger", ledger}, {"purchases", array()}, {"writeoffs", array()}}}}}};
}

// The Stock tab with the ledger's taps given, as the screen gives them.
ReportTab stockTabWithTaps(const ReportContext &screen)
{
    // The given context is const, so the taps are added to a copy. Each item gets an action that
    // does nothing, which is enough for its row to be built as one that can be tapped. The
    // signature is that of a tab builder, so tabBench can take this function like the others.
    ReportContext c = screen;
    c.stockAction = [](const QString &, const QString &) {
        return [] {
        };
    };
    return buildStockTab(c);
}

// Three benchmarks share this one report; it is made by the first that asks for it.
const std::shared_ptr<const object> &categoriesReport()
{
    static const auto report = std::make_shared<const object>(bigCategoriesReport());
    return report;
}

const std::shared_ptr<const object> &stockReport()
{
    static const auto report = std::make_shared<const object>(bigStockReport());
    return report;
}

void BM_CategoriesTabBuild(benchmark::State &state)
{
    tabBench(state, buildCategoriesTab, categoriesReport(), false);
}
BENCHMARK(BM_CategoriesTabBuild)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_CategoriesFirstPaint(benchmark::State &state)
{
    tabBench(state, buildCategoriesTab, categoriesReport(), true);
}
BENCHMARK(BM_CategoriesFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StockLedgerBuild(benchmark::State &state)
{
    tabBench(state, stockTabWithTaps, stockReport(), false);
}
BENCHMARK(BM_StockLedgerBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// A category group in sight opened (and closed on the next step) and the frame painted.
void BM_CategoriesGroupOpen(benchmark::State &state)
{
    // The tab is built once and kept, since opening a group changes the state of the view and not
    // the report.
    const ReportTab tab = tabOf(buildCategoriesTab, categoriesReport());
    QImage frame(1000, 700, QImage::Format_ARGB32_Premultiplied);
    ReportsListView view(tab.items);
    view.resize(frame.size());
    view.show();
    // Lets the shown view settle, so the first timed step doesn't pay for its opening.
    QCoreApplication::processEvents();
    // Finds the first group among the items. It is near the top, so opening it changes what the
    // painted frame shows.
    int group = -1;
    for (int i = 0; i < view.items().size() && group < 0; ++i)
        if (view.items().at(i).kind == ReportItem::Kind::Group)
            group = i;
    double totalMs = 0;
    // Each round flips the group, so opening and closing alternate and the figure is the average
    // of both.
    for (auto _ : state)
        totalMs += stepAndPaint(
            view, frame, [&view, group] { view.setOpen(group, !view.isOpen(group)); });
    bench::reportFrames(state, totalMs, 0.25);
}
BENCHMARK(BM_CategoriesGroupOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

// Takes the finished PDF and reports success without a printer or a dialog, so the print benchmark
// covers the making of the document up to its handover.
class DiscardingPrinting final : public Printing
{
public:
    QCoro::Task<bool> printPdf(QByteArray pdf, QString) override
    {
        benchmark::DoNotOptimize(pdf.size());
        co_return true;
    }
};

// Answers at once with the path that the benchmark has set, in place of a dialog. The suggested
// name and the filters are ignored, so the file goes where path says.
class PathPicker final : public FilePicker
{
public:
    QCoro::Task<std::optional<QString>> openFile(QString, QList<FileFilter>) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> saveFile(QString, QString, QList<FileFilter>) override
    {
        const QString chosen = path; // a copy: this compiler moves a member out of co_return
        co_return chosen;
    }
    QString path;
};

PlatformPlugins &plugins()
{
    static PlatformPlugins *registry = [] {
        auto *r = new PlatformPlugins;
        r->registerPlugin(std::make_unique<DiscardingPrinting>());
        r->registerPlugin(std::make_unique<PathPicker>());
        PlatformPlugins::setCurrent(r);
        return r;
    }();
    return *registry;
}

// Runs the task to its end on this thread's event loop.
template<typename T>
T finish(QCoro::Task<T> task)
{
    // Doubles as the finished flag: it is empty until the task has given its result. That is also
    // why T can't be void, and why the print benchmark wraps its work in a task that returns a
    // bool.
    std::optional<T> out;
    // The coroutine refers to out and task by reference, which holds because the function does not
    // leave the loop below before the result is there.
    auto run = [&]() -> QCoro::Task<void> {
        out = co_await std::move(task);
    };
    // A QCoro task starts running as soon as it is called. One that never has to wait is finished
    // here, and the loop is skipped.
    QCoro::Task<void> running = run();
    // Events are handled in short slices, so timers and the continuations of the task run on this
    // thread and the result is noticed soon after it arrives.
    while (!out)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return *out;
}

// The longest time the UI thread did not get back to its event loop while the tab printed: a
// 1 ms timer's widest gap.
void BM_SalesPrintStall(benchmark::State &state)
{
    // Called for its effect: the print must find the discarding printer as the current one.
    plugins();
    // The blocks are prepared once outside the loop, so a stall in making them is not counted as
    // one of printing.
    const ReportBlocks blocks = reportBlocks(salesTab(salesReport()).items);
    double worstMs = 0;
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer sinceTick;
        double widest = 0;
        QTimer ticker;
        ticker.setInterval(1);
        // Each tick measures the time since the one before. Ticks at 1, 2, 30 and 31 ms give a
        // widest gap of 28 ms: the thread was busy in between and could not deliver the timer.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            widest = std::max(widest, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        // Started before the ticker and the print, so a stall ahead of the first tick counts too.
        sinceTick.start();
        ticker.start();
        // Adds a result to the print so that finish can wait for it. It refers to blocks, which
        // outlives the call.
        auto print = [&]() -> QCoro::Task<bool> {
            co_await printReport(blocks,
                                 QStringLiteral("Нет данных"),
                                 QStringLiteral("Период: 7 дней"),
                                 QStringLiteral("Отчёты: Продажи"));
            co_return true;
        };
        finish(print());
        ticker.stop();
        // The stretch from the last tick to the end has no tick to close it, so it is measured
        // here; otherwise a stall at the very end would go unseen.
        widest = std::max(widest, double(sinceTick.nsecsElapsed()) / 1e6);
        // Two figures result: the worst gap of all rounds as a counter, and the average of each
        // round's widest gap against the budget of one frame. The duration of the whole print
        // appears in the library's own time.
        worstMs = std::max(worstMs, widest);
        totalMs += widest;
    }
    state.counters["worst_stall_ms"] = worstMs;
    bench::reportFrames(state, totalMs, 1);
}
BENCHMARK(BM_SalesPrintStall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A workbook of 10,000 product rows as the stand-in builds it.
QByteArray bigWorkbook()
{
    // Carries just the five fields of a plain product row, without the classes and units of
    // bigProductsReport.
    array products;
    for (int i = 0; i < 10000; ++i)
        products.push_back(object{{"name", "Товар номер " + std::to_string(i)},
                                  {"quantity", i % 40 + 1},
                                  {"revenue", 250000 + i},
                                  {"cost", 100000},
                                  {"margin", 150000 + i}});
    return standin::reportWorkbook(object{{"products", products}},
                                   QStringLiteral("2025-02-26T19:00:00.000Z"),
                                   QStringLiteral("2025-03-05T19:00:00.000Z"));
}

// From the last byte received to the file committed, against a plain QSaveFile write of the same
// bytes in the same run.
void BM_WorkbookSave(benchmark::State &state)
{
    // The cast holds because plugins() registers a PathPicker as its file picker; registering
    // another type there would break it.
    auto *picker = static_cast<PathPicker *>(plugins().filePicker());
    const QByteArray bytes = bigWorkbook();
    // The folder and both files are removed when the function ends.
    QTemporaryDir dir;
    picker->path = dir.filePath(QStringLiteral("saved.xlsx"));
    // The two writes have separate targets in the same folder, so they compare on the same disk
    // without replacing each other's file.
    const QString plainPath = dir.filePath(QStringLiteral("plain.xlsx"));
    double saveMs = 0;
    double plainMs = 0;
    int round = 0;
    const auto save = [&] {
        QElapsedTimer timer;
        timer.start();
        // The whole path is timed, from the picker's answer to the end of the save. The name given
        // here is just the suggestion; PathPicker sends the bytes to saved.xlsx.
        const bool saved = finish(saveOrShareFile(bytes,
                                                  QStringLiteral("tovu-reports-2025-02-27.xlsx"),
                                                  QStringLiteral("application/vnd.openxmlformats-"
                                                                 "officedocument.spreadsheetml."
                                                                 "sheet")));
        benchmark::DoNotOptimize(saved);
        saveMs += double(timer.nsecsElapsed()) / 1e6;
    };
    const auto plain = [&] {
        QElapsedTimer timer;
        timer.start();
        // QSaveFile writes to a temporary file and puts it in place on commit. The conditions are
        // chained, so a failed open or a short write never reaches the commit.
        QSaveFile file(plainPath);
        const bool ok
            = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
        benchmark::DoNotOptimize(ok);
        plainMs += double(timer.nsecsElapsed()) / 1e6;
    };
    for (auto _ : state) {
        // Alternated, so that neither write always follows the other.
        if (round++ % 2) {
            save();
            plain();
        } else {
            plain();
            save();
        }
    }
    // Checked once after the loop, by size. A missing file has size 0 and so is reported as well,
    // which keeps a failed save from passing as a fast one.
    if (QFileInfo(picker->path).size() != bytes.size())
        state.SkipWithError("the saved file does not hold the bytes");
    state.counters["bytes"] = double(bytes.size());
    state.counters["save_ms"] = saveMs / double(state.iterations());
    state.counters["plain_ms"] = plainMs / double(state.iterations());
    // Both sums cover the same rounds, so their quotient is also that of the averages: 12 ms
    // against 10 ms gives 1.2. The budget of 1.5 is printed beside it, and going over it does not
    // fail the run.
    state.counters["ratio"] = plainMs > 0 ? saveMs / plainMs : 0;
    state.counters["budget_ratio"] = 1.5;
}
BENCHMARK(BM_WorkbookSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // BM_SalesAnswerToFrame times its frames through this object, so it has to be a FrameClockApp
    // and exist before the benchmarks run.
    bench::FrameClockApp app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("TovuPOS-bench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
