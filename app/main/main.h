#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QLabel;

namespace tovu {

class LocaleController;
class Navigator;
class PlatformPlugins;

// The application's entry routine, run once per window. `launchArgs` are the window's launch
// arguments (empty for the main window; "multi_window", id, role for a second window). Returns
// the root view, which the shell places in the window. `fontsRead`, when given, waits until the
// shell's reading of the system's font configuration is over: the first screen is built while it
// runs, and its first layout waits for it rather than reading the configuration a second time.
QWidget *appMain(const QStringList &launchArgs,
                 PlatformPlugins &plugins,
                 const std::function<void()> &fontsRead = {});

// True when the launch arguments are those of the customer display's window.
bool isSecondWindowLaunch(const QStringList &launchArgs);

// The root view: text scale, direction, locale scope, keyboard host, the update-required strip and
// the device-unlinked watcher around the navigator.
class TovuNativeApp final : public QWidget
{
    Q_OBJECT
public:
    explicit TovuNativeApp(std::optional<QString> locationId,
                           QWidget *parent = nullptr,
                           const std::function<void()> &fontsRead = {});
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
