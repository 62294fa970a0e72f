// The stock list with many items: one search keystroke over 5,000 items (the rows the search
// shows and their total value), and the page rebuilt over 1,000 items (the rows read, the body
// made and painted once); a keystroke in a stock count sheet of 1,000 lines, its line's
// difference shown and painted; a keystroke over 2,000 transfers (sorted, then searched); and one
// item's ledger of 2,000 movements built and painted.
// Each reports its time beside its budget in frames of 60 Hz.
//   build/bench/stock_levels_bench --benchmark_counters_tabular=true

#include "stock_levels_screen.h"
#include "stock_movements_screen.h"
#include "transfers_screen.h"

#include "office_list_page.h"
#include "stock_count_detail_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>

#include "frame_budget.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace tovu;

namespace {

boost::json::array items(int count)
{
    boost::json::array rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        boost::json::object row{{"id", "p-" + n},
                                {"name", "Товар на складе номер " + n},
                                {"unit", i % 3 ? "kg" : "pcs"},
                                {"balance", (i % 17) * 1.25 - 2},
                                {"minQuantity", i % 5},
                                {"costPerUnit", 12345.5 + i}};
        if (i % 11 == 0)
            row["expiry"] = i % 2 ? "soon" : "expired";
        rows.push_back(std::move(row));
    }
    return rows;
}

RosterUser manager()
{
    RosterUser u;
    u.id = QStringLiteral("u-head");
    u.role = QStringLiteral("manager");
    u.permissions << QStringLiteral("stock.manage");
    return u;
}

OfficeListDeclaration declaration(StockLevelsState *state, boost::json::array rows)
{
    OfficeListDeclaration d = stockLevelsDeclaration(state, std::make_shared<bool>(false));
    d.load = [rows = std::make_shared<const boost::json::array>(
                  std::move(rows))]() -> QCoro::Task<boost::json::array> {
        boost::json::array copy = *rows;
        co_return copy;
    };
    return d;
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Each round: the page's list loaded again, the body made anew and painted; the total time.
double reloadAndPaint(benchmark::State &state, OfficeListPage *page, QImage &frame)
{
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        [](OfficeListState *l) -> QCoro::Task<void> {
            co_await l->reload();
        }(page->state());
        settle();
        page->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    return totalMs;
}

// One key typed into the search (and taken back on the next round): the shown rows and their
// total, as the total line reads them.
void BM_StockFilterAndTotal(benchmark::State &state)
{
    const int count = int(state.range(0));
    StockLevelsState stock(TovuApi(QStringLiteral("loc-1")), manager(), QStringLiteral("Stock"));
    OfficeListState list(declaration(&stock, items(count)));
    [](OfficeListState *l) -> QCoro::Task<void> {
        co_await l->reload();
    }(&list);
    settle();
    if (list.rows().size() != count) {
        state.SkipWithError("the items did not load");
        return;
    }
    double totalMs = 0;
    bool typed = false;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        list.setFilter(typed ? QStringLiteral("номер") : QStringLiteral("номер 7"));
        typed = !typed;
        benchmark::DoNotOptimize(stockShownTotal(list));
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["items"] = count;
    bench::reportFrames(state, totalMs, 0.1);
}
BENCHMARK(BM_StockFilterAndTotal)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The list loaded again: the rows read into the model, the body made anew and painted.
void BM_StockPageRebuild(benchmark::State &state)
{
    const int count = int(state.range(0));
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    StockLevelsState stock(TovuApi(QStringLiteral("loc-1")), manager(), QStringLiteral("Stock"));
    auto *page = new OfficeListPage(declaration(&stock, items(count)));
    page->resize(frame.size());
    page->show();
    settle();
    const double totalMs = reloadAndPaint(state, page, frame);
    state.counters["items"] = count;
    bench::reportFrames(state, totalMs, 1);
    delete page;
}
BENCHMARK(BM_StockPageRebuild)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A finished count's lines carry their book quantities, so each keystroke has a difference to show.
boost::json::object countOf(int lines)
{
    boost::json::array rows;
    rows.reserve(size_t(lines));
    for (int i = 0; i < lines; ++i) {
        const std::string n = std::to_string(i);
        rows.push_back(boost::json::object{{"productId", "p-" + n},
                                           {"name", "Товар на складе номер " + n},
                                           {"unit", i % 3 ? "kg" : "pcs"},
                                           {"expectedQuantity", 10 + i % 7},
                                           {"countedQuantity", nullptr},
                                           {"costPerUnit", 1200 + i}});
    }
    return boost::json::object{
        {"id", "sc-1"}, {"status", "open"}, {"startedByName", "Aziz"}, {"lines", std::move(rows)}};
}

// One digit typed after a quantity in a line's field (and taken back on the next round): the
// entry, the line's difference and its row painted.
void BM_StockCountKeystroke(benchmark::State &state)
{
    const int lines = int(state.range(0));
    StockCountDetailScreen sheet(
        TovuApi(QStringLiteral("loc-1")), manager(), QStringLiteral("sc-1"));
    // Shown as on a screen (its own load finds no server and fails), then given the count.
    sheet.setAttribute(Qt::WA_DontShowOnScreen);
    sheet.resize(1280, 800);
    sheet.show();
    QElapsedTimer waited;
    waited.start();
    while (!sheet.state()->error() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    sheet.state()->showLoaded(countOf(lines));
    settle();
    const QString productId = QStringLiteral("p-%1").arg(lines / 2);
    QLineEdit *field = sheet.entryField(productId);
    if (!field) {
        state.SkipWithError("the sheet did not build its lines");
        return;
    }
    // A quantity already typed: the next digit changes the difference, not whether it shows.
    field->setFocus();
    QKeyEvent first(QEvent::KeyPress, Qt::Key_9, Qt::NoModifier, QStringLiteral("9"));
    QCoreApplication::sendEvent(field, &first);
    settle();
    QWidget *row = field->parentWidget()->parentWidget();
    QImage frame(row->size(), QImage::Format_ARGB32_Premultiplied);
    double totalMs = 0;
    bool typed = false;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress,
                        typed ? Qt::Key_Backspace : Qt::Key_5,
                        Qt::NoModifier,
                        typed ? QString() : QStringLiteral("5"));
        QCoreApplication::sendEvent(field, &press);
        typed = !typed;
        benchmark::DoNotOptimize(sheet.lineNoteText(productId));
        row->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    if (sheet.lineNoteText(productId).isEmpty())
        state.SkipWithError("no difference shown");
    state.counters["lines"] = lines;
    bench::reportFrames(state, totalMs, 0.5);
}
BENCHMARK(BM_StockCountKeystroke)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

boost::json::object transfersAnswer(int count)
{
    boost::json::array rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        rows.push_back(boost::json::object{{"id", "tr-" + n},
                                           {"number", (i * 7919) % count + 1},
                                           {"status", i % 3 ? "received" : "sent"},
                                           {"fromName", "Точка " + std::to_string(i % 9)},
                                           {"toName", "Склад " + std::to_string(i % 13)},
                                           {"toLocationId", i % 2 ? "loc-1" : "loc-2"},
                                           {"sentAt", "2026-03-07T06:30:00.000Z"},
                                           {"lineCount", i % 6 + 1}});
    }
    return boost::json::object{
        {"transfers", std::move(rows)},
        {"locations",
         boost::json::array{boost::json::object{{"id", "loc-2"}, {"name", "Склад 1"}}}}};
}

// One key typed into the transfers' search (and taken back on the next round), with the rows
// sorted as a load hands them: the order and the shown rows.
void BM_TransfersSortAndFilter(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString here = QStringLiteral("loc-1");
    TransfersState transfers(TovuApi(here), manager(), QStringLiteral("Transfers"));
    OfficeListDeclaration d = transfersDeclaration(&transfers);
    const boost::json::object answer = transfersAnswer(count);
    d.loadWithSide = [answer, here]() -> QCoro::Task<OfficeListLoaded> {
        co_return TransfersState::loaded(answer, here);
    };
    OfficeListState list(std::move(d));
    [](OfficeListState *l) -> QCoro::Task<void> {
        co_await l->reload();
    }(&list);
    settle();
    if (list.rows().size() != count) {
        state.SkipWithError("the transfers did not load");
        return;
    }
    QList<boost::json::object> rows = list.rows();
    double totalMs = 0;
    bool typed = false;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        transfers::sortTransfers(rows, here);
        list.setFilter(typed ? QStringLiteral("12") : QStringLiteral("склад 1"));
        typed = !typed;
        int shown = 0;
        for (int i = 0; i < list.rows().size(); ++i)
            shown += list.showsAt(i);
        benchmark::DoNotOptimize(shown);
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["transfers"] = count;
    bench::reportFrames(state, totalMs, 0.1);
}
BENCHMARK(BM_TransfersSortAndFilter)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

boost::json::object ledgerOf(int count)
{
    static const char *const kinds[] = {"order", "purchase", "transfer", "count", "manual"};
    static const char *const types[]
        = {"sale_deduction", "supply", "transfer", "inventory_adjust", "writeoff"};
    boost::json::array rows;
    rows.reserve(size_t(count));
    double balance = 100;
    for (int i = 0; i < count; ++i) {
        const double quantity = i % 5 == 1 ? 5 : -0.25 * (i % 4 + 1);
        balance += quantity;
        boost::json::object doc{{"kind", kinds[i % 5]}, {"id", "d-" + std::to_string(i)}};
        if (i % 5 != 4)
            doc["number"] = i + 1;
        rows.push_back(boost::json::object{{"at", "2026-03-07T06:30:00.000Z"},
                                           {"type", types[i % 5]},
                                           {"quantity", quantity},
                                           {"balance", balance},
                                           {"doc", std::move(doc)},
                                           {"by", "Азиз Рахимов"},
                                           {"note", i % 5 == 4 ? "Рассыпали при фасовке" : ""},
                                           {"costPerUnit", 28000000},
                                           {"value", quantity * 28000000}});
    }
    return boost::json::object{
        {"opening", 100}, {"closing", balance}, {"item", {{"unit", "kg"}}}, {"rows", rows}};
}

// The ledger loaded: its rows read into the model, the body made anew with the balances, and
// painted.
void BM_StockLedgerBuild(benchmark::State &state)
{
    const int count = int(state.range(0));
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    StockMovementsState ledger(TovuApi(QStringLiteral("loc-1")),
                               manager(),
                               QStringLiteral("p-1"),
                               QStringLiteral("Кофе в зёрнах"));
    OfficeListDeclaration d = stockMovementsDeclaration(&ledger);
    const auto answer = std::make_shared<const boost::json::object>(ledgerOf(count));
    d.loadWithSide = [answer]() -> QCoro::Task<OfficeListLoaded> {
        boost::json::object copy = *answer;
        OfficeListLoaded loaded;
        loaded.rows = std::move(copy["rows"].as_array());
        copy.erase("rows");
        loaded.side = std::move(copy);
        co_return loaded;
    };
    auto *page = new OfficeListPage(std::move(d));
    ledger.attach(page->state());
    page->resize(frame.size());
    page->show();
    settle();
    if (page->state()->rows().size() != count) {
        state.SkipWithError("the ledger did not load");
        delete page;
        return;
    }
    const double totalMs = reloadAndPaint(state, page, frame);
    state.counters["movements"] = count;
    bench::reportFrames(state, totalMs, 3);
    delete page;
}
BENCHMARK(BM_StockLedgerBuild)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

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
