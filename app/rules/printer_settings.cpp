/*
 * Keeps the receipt printer's settings in the platform's preference store and tells whether a
 * printer is chosen and how to name it. Loading and saving look the store up afresh; without one,
 * loading yields default settings and saving does nothing.
 */
#include "printer_settings.h"

#include "platform_plugins.h"

namespace tovu {
namespace {

const QString HostKey = QStringLiteral("tovu.printer.host");
const QString WindowsPrinterKey = QStringLiteral("tovu.printer.windowsPrinter");
const QString PortKey = QStringLiteral("tovu.printer.port");
const QString WidthKey = QStringLiteral("tovu.printer.width");
const QString UseWindowsKey = QStringLiteral("tovu.printer.useWindows");

// Null while no plugins object exists, so callers must check before use. The pointer is borrowed.
PreferenceStore *store()
{
    PlatformPlugins *plugins = PlatformPlugins::current();
    return plugins ? plugins->preferences() : nullptr;
}

} // namespace

QCoro::Task<PrinterSettings> PrinterSettings::load()
{
    PrinterSettings s;
    if (const PreferenceStore *prefs = store()) {
        s.host = prefs->getString(HostKey).value_or(QString());
        s.windowsPrinter = prefs->getString(WindowsPrinterKey).value_or(QString());
        // The default replaces only a missing value; a stored number is taken without a range
        // check.
        s.port = prefs->getInt(PortKey).value_or(DefaultPort);
        s.width = prefs->getInt(WidthKey).value_or(DefaultWidth);
    }
    co_return s;
}

QCoro::Task<> PrinterSettings::save() const
{
    PreferenceStore *prefs = store();
    if (!prefs)
        co_return;
    prefs->setBool(UseWindowsKey, useWindows);
    prefs->setString(WindowsPrinterKey, windowsPrinter);
    prefs->setString(HostKey, host.trimmed());
    prefs->setInt(PortKey, port);
    prefs->setInt(WidthKey, width);
    co_return;
}

bool PrinterSettings::configured() const
{
    // The host is trimmed, so one made of blanks counts as unset.
    return useWindows ? !windowsPrinter.isEmpty() : !host.trimmed().isEmpty();
}

QString PrinterSettings::label() const
{
    if (useWindows)
        return windowsPrinter;
    return host.trimmed() + QLatin1Char(':') + QString::number(port);
}

} // namespace tovu
