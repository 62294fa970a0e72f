#include "shell_window.h"

#include "api_json.h"
#include "build_config.h"
#include "main.h"
#include "method_channel.h"
#include "navigator.h"
#include "platform_qt.h"
#include "theme.h"
#include "ui_font.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace tovu {

ShellWindow::ShellWindow(Role role,
                         std::unique_ptr<QtMultiWindow> multiWindow,
                         const QString &preferencesPath,
                         std::function<void()> quit)
    : ShellWindow(role,
                  std::move(multiWindow),
                  std::make_unique<QtPreferenceStore>(preferencesPath.isEmpty()
                                                          ? QtPreferenceStore::defaultFilePath()
                                                          : preferencesPath),
                  std::move(quit))
{}

ShellWindow::ShellWindow(Role role,
                         std::unique_ptr<QtMultiWindow> multiWindow,
                         std::unique_ptr<QtPreferenceStore> preferences,
                         std::function<void()> quit)
    : m_role(role)
    , m_quit(quit ? std::move(quit) : [] { QCoreApplication::quit(); })
{
    setWindowTitle(QStringLiteral("Tovu POS"));
    resize(DefaultWindowSize);
    if (role == Role::Second) {
        auto *mw = multiWindow.get();
        if (mw)
            connect(mw, &QtMultiWindow::parentGone, this, [this] { m_quit(); });
    }
    registerPlatformPlugins(m_plugins, this, std::move(multiWindow), std::move(preferences));
}

ShellWindow::~ShellWindow()
{
    if (PlatformPlugins::current() == &m_plugins)
        PlatformPlugins::setCurrent(nullptr);
}

QtMultiWindow *ShellWindow::multiWindow() const
{
    return dynamic_cast<QtMultiWindow *>(m_plugins.multiWindow());
}

void ShellWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && m_role == Role::Main)
        m_quit();
}

void ShellWindow::serveControlChannel(const QString &windowId)
{
    MethodChannel *control
        = m_plugins.multiWindow()->channel(QString::fromLatin1(QtMultiWindow::ControlChannel));
    control->setHandler([this, windowId](const QString &method,
                                         const boost::json::value &args) -> boost::json::value {
        if (method == QLatin1String("ping"))
            return boost::json::object{{"windowId", json::jstr(windowId)},
                                       {"pid", QCoreApplication::applicationPid()}};
        if (method == QLatin1String("close")) {
            QTimer::singleShot(0, this, [this] { close(); });
            return true;
        }
        if (method == QLatin1String("probe")) {
            const auto &a = json::asObject(args, "args");
            const QString value = json::requiredString(a, "value");
            m_plugins.preferences()->setString(QStringLiteral("tovu.window.probe"), value);
            m_plugins.windowControl()->setTitle(value);
            boost::json::array keys;
            for (const QString &k : m_plugins.keys())
                keys.push_back(json::jstr(k));
            return boost::json::object{
                {"pref",
                 json::jstr(m_plugins.preferences()
                                ->getString(QStringLiteral("tovu.window.probe"))
                                .value_or(QString()))},
                {"title", json::jstr(windowTitle())},
                {"plugins", keys}};
        }
        throw MethodChannelError("unknown method " + method.toStdString());
    });
}

InitialWindowPlace initialWindowPlace(const QRect &available, QSize preferred)
{
    if (!available.isValid())
        return {QRect(QPoint(0, 0), preferred), false};
    if (preferred.width() > available.width() || preferred.height() > available.height())
        return {available, true};
    QRect placed(QPoint(0, 0), preferred);
    placed.moveCenter(available.center());
    return {placed, false};
}

void ShellWindow::placeOnScreen()
{
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const InitialWindowPlace place
        = initialWindowPlace(screen ? screen->availableGeometry() : QRect());
    setGeometry(place.geometry);
    if (place.maximised)
        setWindowState(windowState() | Qt::WindowMaximized);
}

namespace {

// For the start-up benchmark: says when the first screen (the lock screen or the welcome
// screen) has painted its first frame, and ends the program.
class FirstPaintProbe final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_done
            && (watched->objectName() == u"loginScreen"
                || watched->objectName() == u"welcomeScreen")) {
            m_done = true;
            m_name = watched->objectName();
            // Said once the frame this paint belongs to is over (painted and flushed), when the
            // event loop comes back: ahead of what was queued to start after the first frame,
            // which the frame did not wait for.
            QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
        }
        return false;
    }

    void customEvent(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return;
        std::printf("first paint: %s\n", qPrintable(m_name));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    }

private:
    bool m_done = false;
    QString m_name;
};

// The toolkit fills large areas (the lock screen's gradient) in bands on the global pool's
// threads, and starts those threads when first needed: inside the first frame. This starts them
// beforehand, each task held until all run (for a moment at most), so that the pool makes one
// thread per task. From the main thread: the pool and its threads belong to it.
void startPoolThreads()
{
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable allRun;
        int waiting = 0;
    };
    // A full-screen fill has one band per 64 rows: 17 at 1080. More threads would only be more to
    // start on a machine with many cores.
    constexpr int MostBands = 17;
    QThreadPool *pool = QThreadPool::globalInstance();
    const int count = std::min(pool->maxThreadCount(), MostBands);
    auto gate = std::make_shared<Gate>();
    gate->waiting = count;
    for (int i = count; i > 0; --i)
        pool->start([gate] {
            std::unique_lock lock(gate->mutex);
            if (--gate->waiting == 0)
                gate->allRun.notify_all();
            else
                gate->allRun.wait_for(
                    lock, std::chrono::milliseconds(100), [&gate] { return gate->waiting <= 0; });
        });
}

} // namespace

int runShell(int argc, char **argv)
{
    // Reading the system's fonts (the font configuration, then the list of every font) is a large
    // part of the start and needs nothing of ours: workers read them while the application, the
    // window and the first screen are built, and the first text measured waits for them.
    const std::shared_future<void> fontConfig
        = std::async(std::launch::async, [] { FcInit(); }).share();
    // The names say where the preferences are; the database opens on a worker too.
    QApplication::setApplicationName(QStringLiteral("TovuPOS"));
    QApplication::setOrganizationName(QStringLiteral("Tovu"));
    QApplication::setApplicationVersion(QString::fromLatin1(build::Version));
    std::future<std::unique_ptr<QtPreferenceStore>> preferences
        = std::async(std::launch::async, [] {
              return std::make_unique<QtPreferenceStore>(QtPreferenceStore::defaultFilePath());
          });
    QApplication app(argc, argv);
    // Scroll bars take the program's thin look instead of the toolkit's light default.
    installScrollBarLook(app);
    // The family behind the desktop's font as found at the last start, put on the application
    // before the first widget is made (ui_font.h); it is checked once the configuration is read.
    std::unique_ptr<QtPreferenceStore> store = preferences.get();
    const QString genericFamily = QApplication::font().family();
    const std::optional<QString> rememberedFamily = rememberedUiFamily(*store, genericFamily);
    if (rememberedFamily)
        useUiFamily(*rememberedFamily);
    std::promise<QString> resolving;
    const std::shared_future<QString> resolvedFamily = resolving.get_future().share();
    std::jthread fonts([fontConfig, genericFamily, resolving = std::move(resolving)]() mutable {
        fontConfig.wait();
        // Beside the list of every font, which takes longer.
        std::future<QString> family = std::async(
            std::launch::async, [genericFamily] { return resolveUiFamily(genericFamily); });
        const QStringList installed = QFontDatabase::families();
        const QString found = family.get();
        resolving.set_value(installed.contains(found) ? found : QString());
    });

    if (qEnvironmentVariableIsSet("TOVU_FIRST_PAINT_PROBE"))
        app.installEventFilter(new FirstPaintProbe(&app));
    const QStringList launchArgs = app.arguments().mid(1);
    std::unique_ptr<ShellWindow> window;
    if (isSecondWindowLaunch(launchArgs)) {
        const QString server = qEnvironmentVariable(QtMultiWindow::ServerEnv);
        const QByteArray secret = qgetenv(QtMultiWindow::SecretEnv);
        qunsetenv(QtMultiWindow::SecretEnv); // not handed on to anything this window starts
        window = std::make_unique<ShellWindow>(
            ShellWindow::Role::Second,
            QtMultiWindow::forSecondWindow(server, launchArgs.at(1), secret),
            std::move(store));
        window->serveControlChannel(launchArgs.at(1));
        if (!window->multiWindow()
                 ->channel(QString::fromLatin1(QtMultiWindow::ControlChannel))
                 ->isConnected())
            return 1; // a second window never runs without the main window
    } else {
        window = std::make_unique<ShellWindow>(
            ShellWindow::Role::Main, std::make_unique<QtMultiWindow>(), std::move(store));
    }
    // Text measured before the configuration is read would read it again beside the worker. The
    // wait for it is a good moment to start the pool's threads.
    QWidget *root = appMain(launchArgs, window->plugins(), [fontConfig] {
        startPoolThreads();
        fontConfig.wait();
    });
    window->setCentralWidget(root);
    if (window->role() == ShellWindow::Role::Main)
        window->placeOnScreen();
    window->show();
    // Once the event loop runs, the main window keeps what the desktop's font stands for now for
    // the next start (written only when it changed).
    if (window->role() == ShellWindow::Role::Main)
        QTimer::singleShot(0, window.get(), [&window, genericFamily, resolvedFamily] {
            if (PreferenceStore *preferences = window->plugins().preferences())
                rememberUiFamily(*preferences, genericFamily, resolvedFamily.get());
        });
    const int rc = QApplication::exec();
    window.reset();
    finishClosedRoutes();
    return rc;
}

} // namespace tovu
