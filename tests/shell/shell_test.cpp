// The shell's window rules, with real second windows: each is a TOVU_POS process started through
// the multi-window facility.

#include "local_pipe.h"
#include "method_channel.h"
#include "network_module.h"
#include "platform_qt.h"
#include "printers.h"
#include "shell_window.h"
#include "test_support.h"
#include "warning_log.h"

#include "api_json.h"

#include <QProcess>
#include <QScreen>
#include <QStringList>

#include <gtest/gtest.h>

using namespace tovu;

namespace {

QString executable()
{
    return test::buildPath(QStringLiteral("shell/TOVU_POS"));
}

struct MainWindowFixture
{
    int quitCalls = 0;
    std::unique_ptr<ShellWindow> window;

    MainWindowFixture()
    {
        window = std::make_unique<ShellWindow>(ShellWindow::Role::Main,
                                               std::make_unique<QtMultiWindow>(executable()),
                                               test::testRoot()
                                                   + QStringLiteral("/config/preferences.db"),
                                               [this] { ++quitCalls; });
        window->show();
    }
    QtMultiWindow *multi() { return window->multiWindow(); }
    MethodChannel *control()
    {
        return multi()->channel(QString::fromLatin1(QtMultiWindow::ControlChannel));
    }
    bool openSecond()
    {
        return multi()->createWindow(QStringLiteral("cd-1"),
                                     {QStringLiteral("tovu.customer_display")})
               && test::waitUntil([&] { return control()->isConnected(); },
                                  std::chrono::seconds(15));
    }
};

} // namespace

TEST(ShellWindows, SecondWindowAnswersOverANamedChannelWithItsOwnPlugins)
{
    ASSERT_FALSE(executable().isEmpty());
    MainWindowFixture f;
    ASSERT_TRUE(f.openSecond());

    const auto ping = test::await(f.control()->invoke(QStringLiteral("ping")));
    EXPECT_EQ(json::requiredString(ping.as_object(), "windowId"), QStringLiteral("cd-1"));

    // The window opened after start-up has every plug-in: preferences and window control answer.
    const auto probe = test::await(f.control()->invoke(
        QStringLiteral("probe"), boost::json::object{{"value", "Экран покупателя"}}));
    const auto &p = probe.as_object();
    EXPECT_EQ(json::requiredString(p, "pref"), QStringLiteral("Экран покупателя"));
    EXPECT_EQ(json::requiredString(p, "title"), QStringLiteral("Экран покупателя"));
    EXPECT_EQ(json::asArray(p.at("plugins"), "plugins").size(), 9u);
}

TEST(ShellWindows, ClosingOnlyTheSecondWindowLeavesTheProgramRunning)
{
    MainWindowFixture f;
    int reports = 0;
    f.multi()->onWindowsChanged([&] { ++reports; });
    ASSERT_TRUE(f.openSecond());
    // The window list names the window with its arguments, and its opening is reported.
    const QList<WindowEntry> listed{
        WindowEntry{QStringLiteral("cd-1"), {QStringLiteral("tovu.customer_display")}}};
    EXPECT_EQ(f.multi()->windows(), listed);
    EXPECT_EQ(reports, 1);
    f.multi()->closeWindow(QStringLiteral("cd-1"));
    EXPECT_TRUE(test::waitUntil([&] { return !f.multi()->isWindowOpen(QStringLiteral("cd-1")); },
                                std::chrono::seconds(10)));
    EXPECT_TRUE(test::waitUntil([&] { return reports == 2; }, std::chrono::seconds(10)));
    EXPECT_TRUE(f.multi()->windows().isEmpty());
    EXPECT_EQ(f.quitCalls, 0);
    EXPECT_TRUE(f.window->isVisible());
}

TEST(ShellWindows, ClosingTheMainWindowEndsTheProgramAlsoWithASecondWindowOpen)
{
    MainWindowFixture f;
    ASSERT_TRUE(f.openSecond());
    const qint64 childPid = json::requiredInt(
        test::await(f.control()->invoke(QStringLiteral("ping"))).as_object(), "pid");
    f.window->close();
    EXPECT_EQ(f.quitCalls, 1);
    EXPECT_TRUE(
        f.multi()->isWindowOpen(QStringLiteral("cd-1"))); // still there until the program ends

    // The program ending takes the second window with it: it never outlives the main window.
    f.window.reset();
    EXPECT_TRUE(
        test::waitUntil([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(childPid)); },
                        std::chrono::seconds(10)));
}

TEST(ShellWindows, SecondWindowWithoutAMainWindowDoesNotRun)
{
    QProcess orphan;
    orphan.start(executable(),
                 {QStringLiteral("multi_window"),
                  QStringLiteral("cd-9"),
                  QStringLiteral("tovu.customer_display")});
    ASSERT_TRUE(orphan.waitForStarted(10000));
    ASSERT_TRUE(test::waitUntil([&] { return orphan.state() == QProcess::NotRunning; },
                                std::chrono::seconds(10)));
    EXPECT_NE(orphan.exitCode(), 0);
}

namespace {

// Puts `sockets` in place of the network module's local sockets while it lives; null stands for a
// module that could not be loaded.
class SocketsInPlace final
{
public:
    explicit SocketsInPlace(LocalSockets *sockets)
        : m_module(localSocketsHook().get())
    {
        localSocketsHook().set(sockets);
    }
    ~SocketsInPlace() { localSocketsHook().set(m_module); }

private:
    LocalSockets *m_module;
};

// The module's local sockets, counting the servers started.
class CountingSockets final : public LocalSockets
{
public:
    explicit CountingSockets(LocalSockets *module)
        : m_module(module)
    {}
    LocalPipeServer *listen(const QString &name, QObject *parent) override
    {
        ++listens;
        return m_module->listen(name, parent);
    }
    std::unique_ptr<LocalPipe> connectTo(const QString &name,
                                         int timeoutMs,
                                         QString *error) override
    {
        return m_module->connectTo(name, timeoutMs, error);
    }
    int listens = 0;

private:
    LocalSockets *m_module;
};

} // namespace

// Listening opens the network module: a main window that opens no second window never does, so
// the first frame does not wait for it.
TEST(ShellWindows, TheMainWindowListensOnlyOnceASecondWindowIsCreated)
{
    CountingSockets counting(localSocketsHook().get());
    SocketsInPlace inPlace(&counting);
    MainWindowFixture f;
    f.control(); // channels and the window list need no server
    EXPECT_TRUE(f.multi()->windows().isEmpty());
    EXPECT_FALSE(f.multi()->isWindowOpen(QStringLiteral("cd-1")));
    QCoreApplication::processEvents();
    EXPECT_EQ(counting.listens, 0);

    ASSERT_TRUE(f.openSecond());
    EXPECT_EQ(counting.listens, 1);
}

// Without the network module neither side has a connection, and each says why.
TEST(ShellWindows, WithoutTheNetworkModuleNoSecondWindowOpens)
{
    SocketsInPlace missing(nullptr);
    test::WarningLog log;
    const auto warned = [&](const QString &what) {
        return log.lines().filter(what).filter(QStringLiteral("network module")).size() == 1;
    };

    MainWindowFixture f;
    EXPECT_FALSE(
        f.multi()->createWindow(QStringLiteral("cd-1"), {QStringLiteral("tovu.customer_display")}));
    EXPECT_TRUE(warned(QStringLiteral("window channel server did not start")));
    EXPECT_FALSE(f.multi()->isWindowOpen(QStringLiteral("cd-1")));
    EXPECT_TRUE(f.multi()->windows().isEmpty());
    EXPECT_TRUE(f.multi()->serverName().isEmpty());
    EXPECT_FALSE(f.control()->isConnected());

    const std::unique_ptr<QtMultiWindow> second = QtMultiWindow::forSecondWindow(
        QStringLiteral("tovu-window-none"), QStringLiteral("cd-1"), "00ff");
    EXPECT_TRUE(warned(QStringLiteral("second window could not reach the main window")));
    EXPECT_FALSE(
        second->channel(QString::fromLatin1(QtMultiWindow::ControlChannel))->isConnected());
}

namespace {

struct PlaceCase
{
    const char *name;
    QRect available;
    QRect geometry;
    bool maximised;
};

} // namespace

TEST(ShellWindows, TheMainWindowOpensWithinTheScreensFreeArea)
{
    const PlaceCase cases[] = {
        // A 1366×768 screen with a panel: the default height does not fit.
        {"laptop with a panel", QRect(0, 27, 1366, 741), QRect(0, 27, 1366, 741), true},
        {"full hd", QRect(0, 0, 1920, 1040), QRect(320, 120, 1280, 800), false},
        {"exactly the default", QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800), false},
        {"narrow and tall", QRect(0, 0, 1024, 1280), QRect(0, 0, 1024, 1280), true},
        {"second screen to the right",
         QRect(1920, 0, 1920, 1080),
         QRect(2240, 140, 1280, 800),
         false},
    };
    for (const PlaceCase &c : cases) {
        const InitialWindowPlace place = initialWindowPlace(c.available);
        EXPECT_EQ(place.geometry, c.geometry) << c.name;
        EXPECT_EQ(place.maximised, c.maximised) << c.name;
        EXPECT_TRUE(c.available.contains(place.geometry)) << c.name;
    }
}

TEST(ShellWindows, TheMainWindowOnASmallScreenFitsItsFreeArea)
{
    int quits = 0;
    ShellWindow window(ShellWindow::Role::Main,
                       std::make_unique<QtMultiWindow>(executable()),
                       test::testRoot() + QStringLiteral("/config/prefs.ini"),
                       [&quits] { ++quits; });
    const QRect available = window.screen()->availableGeometry();
    // The offscreen screen is smaller than the default window.
    ASSERT_FALSE(available.contains(QRect(available.topLeft(), DefaultWindowSize)));
    window.placeOnScreen();
    window.show();
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
    // Nothing of the window (the bottom bar above all) lies past the free area.
    EXPECT_LE(window.width(), available.width());
    EXPECT_LE(window.height(), available.height());
}
