#pragma once

#include <QStringList>

class QWidget;

namespace tovu {

class PlatformPlugins;

// The application's entry routine, run once per window. `launchArgs` are the window's launch
// arguments (empty for the main window; "multi_window", id, role for a second window). Returns
// the root view, which the shell places in the window.
QWidget *appMain(const QStringList &launchArgs, PlatformPlugins &plugins);

// True when the launch arguments are those of a second window.
bool isSecondWindowLaunch(const QStringList &launchArgs);

} // namespace tovu
