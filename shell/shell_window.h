#pragma once

#include "platform_plugins.h"

#include <QMainWindow>

#include <functional>

namespace tovu {

class QtMultiWindow;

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
    ~ShellWindow() override;

    Role role() const { return m_role; }
    PlatformPlugins &plugins() { return m_plugins; }
    QtMultiWindow *multiWindow() const;

    // Answers the shell's own control channel of a second window: ping, close, and a probe that
    // uses the preference store and window control of this window.
    void serveControlChannel(const QString &windowId);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    Role m_role;
    PlatformPlugins m_plugins;
    std::function<void()> m_quit;
};

// The program: the main window, or a second window when the launch arguments say so.
int runShell(int argc, char **argv);

} // namespace tovu
