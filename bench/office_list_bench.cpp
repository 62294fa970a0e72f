// The office list page with many rows (a supplier list as the office screens declare it): the page
// built, shown and painted once, and one keystroke in its search field (filtered and painted
// again). Each reports its time beside its budget in frames of 60 Hz.
//   build/bench/office_list_bench --benchmark_counters_tabular=true

#include "office_list_page.h"

#include "api_json.h"
#include "kit_chrome.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tovu;

namespace {

constexpr double FrameMs = 1000.0 / 60.0;

boost::json::array suppliers(int count)
{
    boost::json::array rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        rows.push_back({{"name", "Поставщик номер " + n},
                        {"phone", "+998 71 200 " + n},
                        {"debt", std::to_string((i % 97) * 12500)}});
    }
    return rows;
}

OfficeListDeclaration declaration(boost::json::array rows)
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
    return d;
}

// Lets the page take in what was posted to it (the load, a rebuild, the old body's deletion).
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void report(benchmark::State &state, double totalMs, double budgetFrames, int rows)
{
    const double ms = totalMs / double(state.iterations());
    state.counters["rows"] = rows;
    state.counters["ms"] = ms;
    state.counters["frames"] = ms / FrameMs;
    state.counters["budget_ms"] = budgetFrames * FrameMs;
    state.counters["budget_frames"] = budgetFrames;
}

// The page made, shown in a window, loaded and painted the first time.
void BM_OfficeListFirstShow(benchmark::State &state)
{
    const int count = int(state.range(0));
    const boost::json::array rows = suppliers(count);
    QImage frame(1000, 640, QImage::Format_ARGB32_Premultiplied);
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto *page = new OfficeListPage(declaration(rows));
        page->resize(frame.size());
        page->show();
        settle();
        page->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        delete page;
        settle();
        state.ResumeTiming();
    }
    report(state, totalMs, 2, count);
}
BENCHMARK(BM_OfficeListFirstShow)
    ->Arg(100)
    ->Arg(500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One key typed into the search field (and taken back on the next round): the rows filtered and
// the page painted again.
void BM_OfficeListFilterKeystroke(benchmark::State &state)
{
    const int count = int(state.range(0));
    QImage frame(1000, 640, QImage::Format_ARGB32_Premultiplied);
    auto *page = new OfficeListPage(declaration(suppliers(count)));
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
            state.SkipWithError("the page shows no search field");
            break;
        }
        const QString key = typed ? QString() : QStringLiteral("7");
        QKeyEvent press(
            QEvent::KeyPress, typed ? Qt::Key_Backspace : Qt::Key_7, Qt::NoModifier, key);
        QApplication::sendEvent(field, &press);
        typed = !typed;
        settle();
        page->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    report(state, totalMs, 0.5, count);
    delete page;
}
BENCHMARK(BM_OfficeListFilterKeystroke)
    ->Arg(100)
    ->Arg(500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
