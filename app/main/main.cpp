#include "main.h"

#include "api.h"
#include "api_transport.h"
#include "customer_display.h"
#include "customer_display_view.h"
#include "device_pairing.h"
#include "device_services.h"
#include "device_store.h"
#include "format.h"
#include "i18n.h"
#include "i18n/general_l10n.h"
#include "kit_modal.h"
#include "locale_scope.h"
#include "login_screen.h"
#include "navigator.h"
#include "offline_store.h"
#include "platform_plugins.h"
#include "release_notes.h"
#include "route_table.h"
#include "sync_views.h"
#include "tap_sound.h"
#include "text_direction.h"
#include "virtual_keyboard.h"
#include "welcome_screen.h"
#include "workplace_prefs.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <functional>

Q_LOGGING_CATEGORY(lcStart, "tovu.start")

namespace tovu {
namespace {

QString str(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

QCoro::Task<> runQuietly(QCoro::Task<> task, const char *what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qCWarning(lcStart) << what << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcStart) << what << "failed";
    }
}

// The device services of a paired device first, then the update checker and the customer
// display; the root view is shown meanwhile.
QCoro::Task<> startServices(std::optional<QString> locationId)
{
    // The program's own release notes join the inbox; they need no server.
    OfflineStore::instance().setReleaseNotes([](const QSet<QString> &seen) {
        JsonList notes;
        for (const boost::json::value &m : releaseNoteMessages(seen, appVersion()))
            notes.push_back(m.as_object());
        return notes;
    });
    if (locationId) {
        QCoro::Task<> services = runQuietly(startDeviceServices(*locationId), "device services");
        co_await std::move(services);
    }
    startBackgroundServices();
}

// Runs `start` once the first frame of the root view has been painted, so that what can wait does
// not hold up the first screen. A root view that is not painted soon (a hidden or minimised
// window) gets it after a short while all the same.
class AfterFirstFrame final : public QObject
{
public:
    static constexpr std::chrono::milliseconds LongestWait{1000};

    AfterFirstFrame(QWidget *root, std::function<void()> start)
        : QObject(root)
        , m_root(root)
        , m_start(std::move(start))
    {
        qApp->installEventFilter(this);
        QTimer::singleShot(LongestWait, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_queued && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget == m_root || m_root->isAncestorOf(widget)) {
                m_queued = true;
                // The frame being painted is finished and shown before the next turn.
                QTimer::singleShot(0, this, [this] { run(); });
            }
        }
        return false;
    }

private:
    void run()
    {
        if (m_done)
            return;
        m_done = true;
        qApp->removeEventFilter(this);
        m_start();
        deleteLater();
    }

    QWidget *m_root;
    std::function<void()> m_start;
    bool m_queued = false;
    bool m_done = false;
};

// A second window of a kind this program doesn't know shows a plain page.
QWidget *unknownWindowPage()
{
    auto *page = new QWidget;
    page->setObjectName(str("unknownWindowPage"));
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(str("Tovu POS"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return page;
}

} // namespace

bool isSecondWindowLaunch(const QStringList &launchArgs)
{
    return launchArgs.size() > 2 && launchArgs.at(0) == u"multi_window"
           && launchArgs.at(2) == u"tovu.customer_display";
}

QWidget *appMain(const QStringList &launchArgs,
                 PlatformPlugins &plugins,
                 const std::function<void()> &fontsRead)
{
    PlatformPlugins::setCurrent(&plugins);
    installRouteTable();
    // A second window runs only the customer display, in its own process.
    if (launchArgs.size() > 2 && launchArgs.at(0) == QLatin1String("multi_window")
        && launchArgs.at(2) == QLatin1String("tovu.customer_display"))
        return runCustomerDisplayWindow(launchArgs, plugins);
    if (isSecondWindowLaunch(launchArgs))
        return unknownWindowPage();
    if (PackageInfo *info = plugins.packageInfo())
        setAppVersion(info->version() + u'+' + info->buildNumber());
    applyStartApiBase();
    // The device works offline through the location's store and its PIN cache.
    useOfflineDeviceStore();
    std::optional<QString> locationId = DevicePairing::readLocationId();
    if (locationId && locationId->isEmpty())
        locationId.reset();
    auto *root = new TovuNativeApp(locationId, nullptr, fontsRead);
    // The store's cached state, the sync, the LAN hub, the update check and the customer display
    // start after the first frame; the lock screen reads the store whenever it notifies.
    new AfterFirstFrame(
        root, [locationId] { runQuietly(startServices(locationId), "start-up services"); });
    return root;
}

TovuNativeApp::TovuNativeApp(std::optional<QString> locationId,
                             QWidget *parent,
                             const std::function<void()> &fontsRead)
    : QWidget(parent)
    , m_locale(new LocaleController(this))
{
    setObjectName(str("rootView"));
    setWindowTitle(str("Tovu POS"));
    new LocaleScope(m_locale, this);
    followTextDirection(this, m_locale);
    setFormattingLanguageSource([locale = QPointer<LocaleController>(m_locale)] {
        return locale ? locale->code() : str("ru");
    });

    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_updateStrip = new QLabel;
    m_updateStrip->setObjectName(str("updateRequiredStrip"));
    m_updateStrip->setWordWrap(true);
    m_updateStrip->setVisible(false); // its look is given when it is first shown
    column->addWidget(m_updateStrip);
    m_navigator = new Navigator;
    m_navigator->setObjectName(str("rootNavigator"));
    column->addWidget(m_navigator, 1);
    setRootNavigator(m_navigator);
    watchUnsavedQueues(m_navigator);

    auto *host = new VirtualKeyboardHost(m_content, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(host);

    QWidget *first = locationId ? static_cast<QWidget *>(new LoginScreen(*locationId, false))
                                : new WelcomeScreen;

    m_basePointSize = font().pointSizeF();
    connect(WorkplacePrefs::instance(),
            &WorkplacePrefs::changed,
            this,
            &TovuNativeApp::applyPreferences);
    connect(m_locale, &LocaleController::changed, this, &TovuNativeApp::applyPreferences);
    connect(&updateRequired(), &UpdateRequired::changed, this, &TovuNativeApp::applyPreferences);
    if (DeviceStore *store = DeviceStore::current())
        connect(store, &DeviceStore::changed, this, &TovuNativeApp::onStoreChange);

    // The saved settings are read while the fonts may still be being read: none measures text.
    runQuietly(m_locale->load(), "language");
    WorkplacePrefs::instance()->load();
    TapSound::instance()->load();
    runQuietly(VirtualKeyboard::instance()->load(), "keyboard");
    applyPreferences();

    if (fontsRead)
        fontsRead(); // the first layout measures text
    m_navigator->setRoot(first);
}

TovuNativeApp::~TovuNativeApp()
{
    setFormattingLanguageSource({});
}

void TovuNativeApp::applyPreferences()
{
    QFont f = font();
    if (m_basePointSize > 0)
        f.setPointSizeF(m_basePointSize * WorkplacePrefs::instance()->textScale());
    // Only a font that differs is set: setting the same one anew would send every widget of the
    // first screen a font change and lay it out again before its first frame.
    if (f != font())
        setFont(f);
    m_updateStrip->setText(QString(QChar(0x2B06)) + u' ' + generalL(this).appOutOfDate);
    const bool outOfDate = updateRequired().value();
    // Its sheet only once it shows: the start's first frame polishes no sheet for a hidden strip.
    if (outOfDate && m_updateStrip->styleSheet().isEmpty())
        m_updateStrip->setStyleSheet(str("background:#FF453A;color:white;font-size:13pt;"
                                         "font-weight:600;padding:6px 12px;"));
    m_updateStrip->setVisible(outOfDate);
}

void TovuNativeApp::onStoreChange()
{
    DeviceStore *store = DeviceStore::current();
    if (m_resetRunning || !store || !store->deviceUnlinked())
        return;
    m_resetRunning = true;
    kick();
}

QCoro::Task<> TovuNativeApp::kick()
{
    QPointer<TovuNativeApp> self(this);
    try {
        QPointer<Navigator> navigator = rootNavigator();
        if (navigator) {
            const L &t = generalL(this);
            const QString message = t.deviceUnlinkedMessage;
            const QString button = t.reconnectDeviceButton;
            // Named, not temporaries: g++ 12 destroys temporaries inside co_await twice.
            ModalBuilder builder = [message, button](QWidget *dialog) {
                auto *body = new QWidget;
                auto *layout = new QVBoxLayout(body);
                auto *text = new QLabel(message);
                text->setObjectName(QStringLiteral("unlinkedMessage"));
                text->setWordWrap(true);
                layout->addWidget(text);
                auto *b = new QPushButton(button);
                b->setObjectName(QStringLiteral("connectDeviceButton"));
                QObject::connect(
                    b, &QPushButton::clicked, dialog, [b] { closeModalWith(b, true); });
                layout->addWidget(b);
                return body;
            };
            ModalOptions options;
            options.title = t.deviceUnlinked;
            QWidget *context = navigator->topPage() ? navigator->topPage() : navigator.data();
            co_await showCenteredModal<bool>(context, std::move(builder), 360, std::move(options));
            // However the notice was closed, the device is reset.
            co_await resetDevice();
            if (navigator)
                navigator->setRoot(new WelcomeScreen);
        }
    } catch (const std::exception &e) {
        qCWarning(lcStart) << "device reset failed:" << e.what();
    }
    if (self)
        m_resetRunning = false;
}

} // namespace tovu
