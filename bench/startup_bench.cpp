// What a cashier waits for at the start of a shift, against the stand-in server in-process:
//
// - PIN accepted → office home painted: from the fourth digit on the lock screen's keypad to the
//   first painted frame of the office home, for a PIN the server checks (the first sign-in on the
//   device, and the cache written) and for one the device's PIN cache knows. Budget: 0.3 s.
// - Cold start: from starting TOVU_POS on a paired device to the end of the frame that first
//   painted its lock screen, beside a bare Qt window started the same way, the two in turns: the
//   median of the pairs' quotients, offscreen and on an X server (Xvfb on display :77, started
//   and ended here, when installed). Offscreen, both run on a 1920 × 1080 screen, where both
//   windows take their 1280 × 800 (on the platform's own 800 × 800 the program's window fills the
//   screen and the bare one does not, and they would paint different areas). Budget: 1.5 × the
//   bare window.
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
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace tovu;

namespace {

constexpr double PinBudgetSeconds = 0.3;
constexpr double ColdStartBudgetRatio = 1.5;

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

// The offscreen screen both programs start on: the program's default window fits it.
constexpr int ScreenWidth = 1920;
constexpr int ScreenHeight = 1080;

// An X server of our own for the cold starts on X; ended with the benchmark.
class Xvfb
{
public:
    static constexpr const char *Display = ":77";

    Xvfb()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty())
            return;
        m_server.start(program,
                       {QString::fromLatin1(Display),
                        QStringLiteral("-screen"),
                        QStringLiteral("0"),
                        QStringLiteral("1366x768x24"),
                        QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        if (!m_server.waitForStarted(5000))
            return;
        // Ready once its socket is there.
        const QString socket = QStringLiteral("/tmp/.X11-unix/X77");
        m_ready = spin([&] { return QFile::exists(socket); }, 5000)
                  && m_server.state() == QProcess::Running;
    }
    ~Xvfb()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(3000)) {
                m_server.kill();
                m_server.waitForFinished();
            }
        }
    }
    bool ready() const { return m_ready; }

private:
    QProcess m_server;
    bool m_ready = false;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// range(0): 0 offscreen, 1 on an X server.
void BM_ColdStartToTheLockScreen(benchmark::State &state)
{
    const bool onX = state.range(0) == 1;
    std::unique_ptr<Xvfb> xvfb;
    if (onX) {
        xvfb = std::make_unique<Xvfb>();
        if (!xvfb->ready()) {
            state.SkipWithError("no X server (Xvfb) to start on display :77");
            for (auto _ : state) {
            }
            return;
        }
    }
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
    if (onX) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(Xvfb::Display));
    } else {
        const QString screens = dir.path() + QStringLiteral("/screens.json");
        QFile config(screens);
        config.open(QIODevice::WriteOnly);
        config.write(QStringLiteral(R"({"screens":[{"name":"bench","x":0,"y":0,"width":%1,)"
                                    R"("height":%2,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})")
                         .arg(ScreenWidth)
                         .arg(ScreenHeight)
                         .toUtf8());
        config.close();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"),
                   QStringLiteral("offscreen:configfile=") + screens);
    }
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("TOVU_FIRST_PAINT_PROBE"), QStringLiteral("1"));
    const QString program = beside(QStringLiteral("../shell/TOVU_POS"));
    const QString bare = beside(QStringLiteral("bare_qt_window"));
    std::vector<double> apps, bares, ratios;
    bool appFirst = true;
    for (auto _ : state) {
        // In turns, which goes first alternating, so that neither always finds the caches warm.
        double a = 0, b = 0;
        if (appFirst) {
            a = secondsToFirstPaint(program, env);
            state.PauseTiming();
            b = secondsToFirstPaint(bare, env);
            state.ResumeTiming();
        } else {
            state.PauseTiming();
            b = secondsToFirstPaint(bare, env);
            state.ResumeTiming();
            a = secondsToFirstPaint(program, env);
        }
        appFirst = !appFirst;
        if (a < 0 || b < 0) {
            state.SkipWithError("no first paint reported");
            return;
        }
        apps.push_back(a);
        bares.push_back(b);
        ratios.push_back(a / b);
    }
    const double ratio = median(ratios);
    state.SetLabel(onX ? "X server (Xvfb)" : "offscreen");
    state.counters["app_s"] = median(apps);
    state.counters["bare_qt_s"] = median(bares);
    state.counters["ratio"] = ratio;
    state.counters["budget_ratio"] = ColdStartBudgetRatio;
}
BENCHMARK(BM_ColdStartToTheLockScreen)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15)
    ->UseRealTime();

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
