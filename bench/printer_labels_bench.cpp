// The price labels screen with a menu of 5,000 products, shown for real in its window: one
// keystroke in its search field to the end of the last frame after it (the products filtered over
// every name and the code, and the list painted again), beside its budget in frames of 60 Hz.
//   build/bench/printer_labels_bench --benchmark_counters_tabular=true

#include "labels_screen.h"

#include "api_menu.h"
#include "kit_chrome.h"
#include "printer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QStandardPaths>

#include "frame_budget.h"
#include "frame_clock.h"

#include <benchmark/benchmark.h>

using namespace tovu;

namespace {

using bench::FrameClockApp;

const QSize WindowSize(1280, 800);

// Product 42, for example, gets the id p-42, a price of 104200 and three names that end in 42. The
// digits in the names and codes are what the typed 7 can match.
Menu menuOf(int count)
{
    Menu menu;
    menu.currency = QStringLiteral("UZS");
    menu.products.reserve(count);
    for (int i = 0; i < count; ++i) {
        MenuProduct p;
        p.id = QStringLiteral("p-%1").arg(i);
        const QString n = QString::number(i);
        p.name.entries = {{QStringLiteral("ru"), QStringLiteral("Товар номер ") + n},
                          {QStringLiteral("uz"), QStringLiteral("Mahsulot raqami ") + n},
                          {QStringLiteral("en"), QStringLiteral("Product number ") + n}};
        p.basePrice = 100000 + i * 100;
        // The number is padded to seven digits, so the code has 13: product 42 gets 4780000000042.
        // Two products in three have no code.
        if (i % 3 == 0)
            p.barcode = QStringLiteral("478000%1").arg(i, 7, 10, QLatin1Char('0'));
        p.isGiftCertificate = i % 250 == 0;
        menu.products.append(std::move(p));
    }
    return menu;
}

void BM_LabelsFilterKeystroke(benchmark::State &state)
{
    const int count = int(state.range(0));
    const Menu menu = menuOf(count);
    // The source hands out the address of this local menu, so it has to be cleared before the
    // function returns.
    setPrintMenuSource([&menu] { return &menu; });
    FrameClockApp *app = FrameClockApp::instance();
    auto *screen = new LabelsScreen(TovuApi(QStringLiteral("loc-bench")),
                                    RosterUser{.id = QStringLiteral("u-bench"),
                                               .name = QStringLiteral("Bench"),
                                               .role = QStringLiteral("manager"),
                                               .positionName = std::nullopt,
                                               .permissions = {QStringLiteral("menu.manage")},
                                               .accessTypes = {}});
    screen->resize(WindowSize);
    app->window = screen;
    screen->show();
    // The frames of the opening window are run out here, so that the first keystroke isn't charged
    // for them.
    app->restart();
    app->runToLastFrame();
    double totalMs = 0;
    double firstMs = 0;
    int frames = 0;
    double syncMs = 0;
    bool typed = false;
    // Even rounds type 7 into an empty field and odd rounds delete it, so the averages cover both
    // narrowing the list and bringing all products back.
    for (auto _ : state) {
        app->restart();
        const QString key = typed ? QString() : QStringLiteral("7");
        QKeyEvent press(
            QEvent::KeyPress, typed ? Qt::Key_Backspace : Qt::Key_7, Qt::NoModifier, key);
        QElapsedTimer sync;
        sync.start();
        // sendEvent returns once the key has been handled, so filter_ms holds the work done
        // directly in the handler. Whatever that leaves to the event loop falls into the frames
        // run below.
        QApplication::sendEvent(screen->searchField(), &press);
        syncMs += double(sync.nsecsElapsed()) / 1e6;
        typed = !typed;
        app->runToLastFrame();
        totalMs += app->lastFrameMs();
        firstMs += app->firstFrameMs();
        frames += app->frames;
    }
    state.counters["first_frame_ms"] = firstMs / double(state.iterations());
    state.counters["filter_ms"] = syncMs / double(state.iterations());
    state.counters["frames_shown"] = double(frames) / double(state.iterations());
    state.counters["products"] = count;
    bench::reportFrames(state, totalMs, 0.5);
    // The order matters: the app lets go of the window before it is deleted, and the menu source
    // is cleared after the screen is gone but while the menu still exists.
    app->window = nullptr;
    delete screen;
    setPrintMenuSource({});
}
// An even count gives ten keys and ten backspaces, and leaves the field empty at the end.
BENCHMARK(BM_LabelsFilterKeystroke)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Sends the standard data and settings locations to test folders, so a run doesn't touch those
    // of the user.
    QStandardPaths::setTestModeEnabled(true);
    // The benchmark fetches this object through FrameClockApp::instance(), so a plain QApplication
    // would not do here.
    bench::FrameClockApp app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("TovuPOS-bench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
