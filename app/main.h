#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QLabel;

namespace tovu {

class LanHub;
class LocaleController;
class Navigator;
class PlatformPlugins;

// The application's entry routine, run once per window. `launchArgs` are the window's launch
// arguments (empty for the main window; "multi_window", id, role for a second window). Returns
// the root view, which the shell places in the window.
QWidget *appMain(const QStringList &launchArgs, PlatformPlugins &plugins);

// True when the launch arguments are those of the customer display's window.
bool isSecondWindowLaunch(const QStringList &launchArgs);

// Reads the device id and token, refreshes the token in the background, starts the location's
// store and waits until its cached state is loaded. Every way into a paired device ends here.
QCoro::Task<> startDeviceServices(QString locationId);

// The LAN hub that start-up starts: the process's one hub unless a source is set (tests hand in
// a hub on loopback, so that nothing is broadcast beyond this machine). An empty source restores
// the default.
using LanHubSource = std::function<LanHub *()>;
void setLanHubSource(LanHubSource source);
LanHub *startupLanHub();

// Starts what runs whether or not the device is paired, without waiting for either: the update
// checker and the customer-display controller.
void startBackgroundServices();

// The main window's navigator (code outside any screen reaches the screens through it).
Navigator *rootNavigator();

// The root view: text scale, direction, locale scope, keyboard host, the update-required strip and
// the device-unlinked watcher around the navigator.
class TovuNativeApp final : public QWidget
{
    Q_OBJECT
public:
    explicit TovuNativeApp(std::optional<QString> locationId, QWidget *parent = nullptr);
    ~TovuNativeApp() override;

    LocaleController *localeController() const { return m_locale; }
    Navigator *navigator() const { return m_navigator; }
    QLabel *updateStrip() const { return m_updateStrip; }

private:
    void applyPreferences();
    void onStoreChange();
    QCoro::Task<> kick();

    LocaleController *m_locale;
    Navigator *m_navigator = nullptr;
    QLabel *m_updateStrip = nullptr;
    QWidget *m_content = nullptr;
    double m_basePointSize = 0;
    bool m_resetRunning = false;
};

} // namespace tovu
