#pragma once

#include "platform_plugins.h"

#include <QMainWindow>
#include <QRect>

#include <functional>

namespace tovu {

class QtMultiWindow;
class QtPreferenceStore;

// A window of the program with its own registry of the nine plug-ins. The main window ends the
// program when it closes, also while a second window is open; a second window ends only itself
// (each second window is a process of its own).
class ShellWindow final : public QMainWindow
{
    Q_OBJECT
public:
    enum class Role { Main, Second };

    // `quit` ends the program; the default quits the application.
    ShellWindow(Role role,
                std::unique_ptr<QtMultiWindow> multiWindow,
                const QString &preferencesPath = QString(),
                std::function<void()> quit = {});
    // The same with the preference store already opened.
    ShellWindow(Role role,
                std::unique_ptr<QtMultiWindow> multiWindow,
                std::unique_ptr<QtPreferenceStore> preferences,
                std::function<void()> quit = {});
    ~ShellWindow() override;

    Role role() const { return m_role; }
    PlatformPlugins &plugins() { return m_plugins; }
    QtMultiWindow *multiWindow() const;

    // Answers the shell's own control channel of a second window: ping, close, and a probe that
    // uses the preference store and window control of this window.
    void serveControlChannel(const QString &windowId);
    // Opens within the screen's free area (see initialWindowPlace).
    void placeOnScreen();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    Role m_role;
    PlatformPlugins m_plugins;
    std::function<void()> m_quit;
};

// Where the main window first opens on a screen whose free area (without panels and docks) is
// `available`: the default size centred in it, or the whole of it, maximised, where the default
// does not fit, so the bottom bar and the keyboard's last row are never cut off.
struct InitialWindowPlace
{
    QRect geometry;
    bool maximised = false;
};
inline constexpr QSize DefaultWindowSize{1280, 800};
InitialWindowPlace initialWindowPlace(const QRect &available, QSize preferred = DefaultWindowSize);

// The program: the main window, or a second window when the launch arguments say so.
int runShell(int argc, char **argv);

} // namespace tovu
