// What a cashier waits for at the start of a shift, against the stand-in server in-process:
//
// - PIN accepted → office home painted: from the fourth digit on the lock screen's keypad to the
//   first painted frame of the office home, for a PIN the server checks (the first sign-in on the
//   device, and the cache written) and for one the device's PIN cache knows. Budget: 0.3 s.
// - Cold start: from starting TOVU_POS on a paired device to its first painted lock screen, beside
//   a bare Qt window started the same way in the same run. Budget: 2 × the bare window.
//
//   QT_QPA_PLATFORM=offscreen build/bench/startup_bench --benchmark_counters_tabular=true

#include "api_base.h"
#include "api_transport.h"
#include "cabinet_screen.h"
#include "device_pairing.h"
#include "login_screen.h"
#include "main.h"
#include "navigator.h"
#include "offline_store.h"
#include "outbox_journal.h"
#include "platform_plugins.h"
#include "platform_qt.h"
#include "standin_server.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

using namespace tovu;

namespace {

constexpr double PinBudgetSeconds = 0.3;
constexpr double ColdStartBudgetRatio = 2.0;

bool spin(const std::function<bool()> &done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::yieldCurrentThread();
    }
    return done();
}

// Notes the first paint of a widget of the watched kind.
class PaintWatch final : public QObject
{
public:
    explicit PaintWatch(std::function<bool(QObject *)> kind)
        : m_kind(std::move(kind))
    {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_kind(watched))
            painted = true;
        return false;
    }

private:
    std::function<bool(QObject *)> m_kind;
};

// A paired device of the stand-in's venue, its root view shown at 1366 × 768.
struct PairedDevice
{
    PairedDevice()
    {
        qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
        OutboxJournal::resetDirectoryForTests();
        plugins.registerPlugin(std::make_unique<QtPreferenceStore>(
            dir.path() + QStringLiteral("/config/preferences.ini")));
        PlatformPlugins::setCurrent(&plugins);
        server.listen();
        // Both regional bases lead to the stand-in, so the start keeps talking to it.
        overrideRegionBases(std::pair{server.baseUrl(), server.baseUrl()});
        overrideDeviceRegionCode(std::optional<QString>(QStringLiteral("UZ")));
        setApiBase(server.baseUrl());
        DevicePairing::saveLocationId(server.locationId(), QStringLiteral("dev-bench"));
        root.reset(appMain({}, plugins));
        root->resize(1366, 768);
        root->show();
    }
    ~PairedDevice()
    {
        root.reset();
        OfflineStore::resetInstanceForTests();
        PlatformPlugins::setCurrent(nullptr);
        overrideRegionBases(std::nullopt);
        overrideDeviceRegionCode(std::nullopt);
    }

    Navigator *navigator() const { return static_cast<TovuNativeApp *>(root.get())->navigator(); }
    LoginScreen *lockScreen() const { return qobject_cast<LoginScreen *>(navigator()->topPage()); }

    QTemporaryDir dir;
    PlatformPlugins plugins;
    standin::StandinServer server;
    std::unique_ptr<QWidget> root;
};

void pinBench(benchmark::State &state, bool cached)
{
    PairedDevice device;
    const QString pin = QStringLiteral("2222");
    if (!spin([&] { return device.lockScreen() && device.lockScreen()->isVisible(); })) {
        state.SkipWithError("no lock screen");
        return;
    }
    double worst = 0, accepted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        device.navigator()->setRoot(new LoginScreen(device.server.locationId(), false));
        spin([&] { return device.lockScreen() && device.lockScreen()->isVisible(); });
        {
            QCoro::Task<> prepare
                = cached ? OfflineStore::instance().rememberPin(
                      pin,
                      RosterUser::fromJson(
                          device.server.venue().at("staff").as_array().at(1).as_object()))
                         : OfflineStore::instance().forgetPin(pin);
            bool done = false;
            [](QCoro::Task<> t, bool &d) -> QCoro::Task<> {
                co_await std::move(t);
                d = true;
            }(std::move(prepare), done);
            spin([&] { return done; });
        }
        // Every sign-in here is a new one, a while after the last: what the last one started in
        // the background (the store's sync, the cache written) is over.
        spin([] { return false; }, 1500);
        OfflineStore::forgetRecentPinKey();
        LoginState *lock = device.lockScreen()->state();
        PaintWatch watch([](QObject *o) { return qobject_cast<CabinetScreen *>(o) != nullptr; });
        QElapsedTimer t;
        qint64 acceptedAt = -1;
        QObject::connect(lock, &LoginState::accepted, lock, [&] { acceptedAt = t.nsecsElapsed(); });
        state.ResumeTiming();
        t.start();
        for (QChar d : pin)
            lock->tap(d.digitValue());
        if (!spin([&] { return watch.painted; })) {
            const std::string why = device.lockScreen() && lock->errorCode()
                                        ? lock->errorCode()->toStdString()
                                        : std::string("no error on the lock screen");
            state.SkipWithError(("the office home was not painted: " + why).c_str());
            return;
        }
        const double total = double(t.nsecsElapsed()) / 1e9;
        worst = std::max(worst, total);
        accepted += double(acceptedAt) / 1e9;
    }
    state.counters["worst_s"] = worst;
    // Of the mean: the check itself, up to the PIN accepted.
    state.counters["check_s"] = accepted / double(state.iterations());
    state.counters["budget_s"] = PinBudgetSeconds;
    state.SetLabel(worst <= PinBudgetSeconds ? "within budget" : "OVER BUDGET");
}

void BM_PinToOfficeHome_ServerCheck(benchmark::State &state)
{
    pinBench(state, false);
}
BENCHMARK(BM_PinToOfficeHome_ServerCheck)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

void BM_PinToOfficeHome_FromTheCache(benchmark::State &state)
{
    pinBench(state, true);
}
BENCHMARK(BM_PinToOfficeHome_FromTheCache)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// ---- cold start

QString beside(const QString &relative)
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(relative);
}

// Starts a program and waits for its line saying that its first frame is painted.
double secondsToFirstPaint(const QString &program, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(program, {});
    if (!p.waitForStarted(10000))
        return -1;
    QByteArray out;
    while (!out.contains("first paint") && p.state() != QProcess::NotRunning
           && t.elapsed() < 20000) {
        p.waitForReadyRead(50);
        out += p.readAllStandardOutput();
    }
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    p.waitForFinished(5000);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    return out.contains("first paint") ? seconds : -1;
}

void BM_ColdStartToTheLockScreen(benchmark::State &state)
{
    QTemporaryDir dir;
    // Nothing listens at the server base: the program's calls fail at once, and stay on loopback.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    // A paired device: the preference file names its location and its server base.
    {
        QDir().mkpath(dir.path() + QStringLiteral("/config/Tovu/TovuPOS"));
        QFile prefs(dir.path() + QStringLiteral("/config/Tovu/TovuPOS/preferences.ini"));
        prefs.open(QIODevice::WriteOnly);
        prefs.write("[General]\ntovu.device.locationId=loc-1\ntovu.device.id=dev-bench\n"
                    "tovu.region.base=http://127.0.0.1:"
                    + QByteArray::number(closedPort) + "\n");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("TOVU_FIRST_PAINT_PROBE"), QStringLiteral("1"));
    const QString program = beside(QStringLiteral("../shell/TOVU_POS"));
    const QString bare = beside(QStringLiteral("bare_qt_window"));
    double app = 0, baseline = 0;
    int runs = 0;
    for (auto _ : state) {
        const double a = secondsToFirstPaint(program, env);
        state.PauseTiming();
        const double b = secondsToFirstPaint(bare, env);
        state.ResumeTiming();
        if (a < 0 || b < 0) {
            state.SkipWithError("no first paint reported");
            return;
        }
        app += a;
        baseline += b;
        ++runs;
    }
    const double ratio = app / baseline;
    state.counters["app_s"] = app / runs;
    state.counters["bare_qt_s"] = baseline / runs;
    state.counters["ratio"] = ratio;
    state.counters["budget_ratio"] = ColdStartBudgetRatio;
    state.SetLabel(ratio <= ColdStartBudgetRatio ? "within budget" : "OVER BUDGET");
}
BENCHMARK(BM_ColdStartToTheLockScreen)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TovuPOS-bench"));
    QApplication::setOrganizationName(QStringLiteral("Tovu"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
