#pragma once

// The device's own receipt printer, kept in the device's preference store under tovu.printer.*
// and loaded at the moment of every print.

#include <QString>

#include <qcorotask.h>

namespace tovu {

struct PrinterSettings
{
    static constexpr qint64 DefaultPort = 9100;
    static constexpr qint64 DefaultWidth = 48; // 80 mm paper; 58 mm paper holds 32

    // Through the operating system's spooler to `windowsPrinter` instead of raw TCP.
    bool useWindows = false;
    QString windowsPrinter;
    QString host; // as typed; users of the value trim it
    qint64 port = DefaultPort;
    qint64 width = DefaultWidth;

    // From the preference store of the current platform plug-ins. The stored spooler switch is
    // not read back: the device's receipt printer is always reached over raw TCP.
    static QCoro::Task<PrinterSettings> load();
    // Writes the five keys, the host trimmed.
    QCoro::Task<> save() const;

    bool configured() const;
    // The spooler printer's name, else "host:port".
    QString label() const;

    bool operator==(const PrinterSettings &) const = default;
};

} // namespace tovu
