// The office list page with many rows (a supplier list as the office screens declare it), shown
// for real in its window: the page built and shown to the end of its last painted frame (the rows
// loaded), and one keystroke in its search field to the end of the last frame that follows it
// (filtered and painted again); the same for a list of card rows (chips under the title in every
// fourth row, a switch or a badge at the end of others). Each reports its time beside its budget
// in frames of 60 Hz.
//   build/bench/office_list_bench --benchmark_counters_tabular=true

#include "office_list_page.h"
#include "office_list_view.h"

#include "api_json.h"
#include "kit_chrome.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include "frame_budget.h"
#include "frame_clock.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace tovu;

namespace {

// With `cards`, each row tells which of the card rows it is.
boost::json::array suppliers(int count, bool cards = false)
{
    boost::json::array rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        boost::json::object row{{"name", "Поставщик номер " + n},
                                {"phone", "+998 71 200 " + n},
                                {"debt", std::to_string((i % 97) * 12500)}};
        if (cards)
            row["kind"] = i % 4;
        rows.push_back(std::move(row));
    }
    return rows;
}

int kindOf(const boost::json::object &row)
{
    return row.at("kind").to_number<int>();
}

// Chips in every fourth row, a switch in the next, a badge in the one after.
void addCardRows(OfficeListDeclaration &d)
{
    d.chips = [](const boost::json::object &r) {
        QList<OfficeListChip> chips;
        if (kindOf(r) == 0)
            chips = {{QStringLiteral("Овощи"), QColor(48, 209, 88)},
                     {QStringLiteral("Молочное"), {}},
                     {QStringLiteral("Бакалея и крупы"), {}}};
        return chips;
    };
    d.rowSwitch = OfficeListSwitch{
        [](const boost::json::object &r) -> std::optional<bool> {
            if (kindOf(r) != 1)
                return std::nullopt;
            return r.at("debt").as_string() != "0";
        },
        [](const boost::json::object &, bool) -> QCoro::Task<void> { co_return; },
        {},
        [] {
            return QStringLiteral("Активен");
        }};
    d.badge = [](const boost::json::object &r) -> std::optional<OfficeListBadge> {
        if (kindOf(r) != 2)
            return std::nullopt;
        return OfficeListBadge{QStringLiteral("3"), {}};
    };
}

OfficeListDeclaration declaration(boost::json::array rows, bool cards)
{
    OfficeListDeclaration d;
    d.title = QStringLiteral("Поставщики");
    auto text = [](const char *key) {
        return [key](const boost::json::object &r) {
            return json::requiredString(r, key);
        };
    };
    d.columns = {{QStringLiteral("Название"), 3, Qt::AlignLeading, text("name")},
                 {QStringLiteral("Телефон"), 2, Qt::AlignLeading, text("phone")},
                 {QStringLiteral("Долг"), 1, Qt::AlignTrailing, text("debt")}};
    d.searchKey = [](const boost::json::object &r) {
        return QVariantList{json::requiredString(r, "name"), json::requiredString(r, "phone")};
    };
    // Shared: the page copies its declared functions, and the copy stands for the server's reply.
    d.load = [rows = std::make_shared<const boost::json::array>(
                  std::move(rows))]() -> QCoro::Task<boost::json::array> {
        boost::json::array copy = *rows;
        co_return copy;
    };
    d.create = [](QWidget *) -> QCoro::Task<bool> {
        co_return false;
    };
    d.edit = [](QWidget *, const boost::json::object &) -> QCoro::Task<bool> {
        co_return false;
    };
    d.remove = [](const boost::json::object &) -> QCoro::Task<void> {
        co_return;
    };
    if (cards)
        addCardRows(d);
    return d;
}

using bench::FrameClockApp;

const QSize WindowSize(1000, 640);

// The page made and shown in its window, to the end of the last frame painted (its rows loaded).
void firstShow(benchmark::State &state, bool cards)
{
    const int count = int(state.range(0));
    const boost::json::array rows = suppliers(count, cards);
    FrameClockApp *app = FrameClockApp::instance();
    double totalMs = 0;
    for (auto _ : state) {
        app->restart();
        auto *page = new OfficeListPage(declaration(rows, cards));
        page->resize(WindowSize);
        app->window = page;
        page->show();
        app->runToLastFrame();
        if (page->model()->rowCount() != count)
            state.SkipWithError("the page did not show every row");
        totalMs += app->lastFrameMs();
        state.PauseTiming();
        app->window = nullptr;
        delete page;
        app->runToLastFrame(5);
        state.ResumeTiming();
    }
    state.counters["rows"] = count;
    bench::reportFrames(state, totalMs, 2);
}
void BM_OfficeListFirstShow(benchmark::State &state)
{
    firstShow(state, false);
}
BENCHMARK(BM_OfficeListFirstShow)
    ->Arg(100)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
void BM_OfficeListCardsFirstShow(benchmark::State &state)
{
    firstShow(state, true);
}
BENCHMARK(BM_OfficeListCardsFirstShow)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// One key typed into the search field (and taken back on the next round), to the end of the last
// frame after it: the rows filtered and the page painted again.
void filterKeystroke(benchmark::State &state, bool cards)
{
    const int count = int(state.range(0));
    FrameClockApp *app = FrameClockApp::instance();
    auto *page = new OfficeListPage(declaration(suppliers(count, cards), cards));
    page->resize(WindowSize);
    app->window = page;
    page->show();
    app->restart();
    app->runToLastFrame();
    double totalMs = 0;
    bool typed = false;
    for (auto _ : state) {
        app->restart();
        QWidget *field = page->searchField();
        if (!field) {
            state.SkipWithError("the page shows no search field");
            break;
        }
        const QString key = typed ? QString() : QStringLiteral("7");
        QKeyEvent press(
            QEvent::KeyPress, typed ? Qt::Key_Backspace : Qt::Key_7, Qt::NoModifier, key);
        QApplication::sendEvent(field, &press);
        typed = !typed;
        app->runToLastFrame();
        totalMs += app->lastFrameMs();
    }
    state.counters["rows"] = count;
    bench::reportFrames(state, totalMs, 0.5);
    app->window = nullptr;
    delete page;
}
void BM_OfficeListFilterKeystroke(benchmark::State &state)
{
    filterKeystroke(state, false);
}
BENCHMARK(BM_OfficeListFilterKeystroke)
    ->Arg(100)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
void BM_OfficeListCardsFilterKeystroke(benchmark::State &state)
{
    filterKeystroke(state, true);
}
BENCHMARK(BM_OfficeListCardsFilterKeystroke)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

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
