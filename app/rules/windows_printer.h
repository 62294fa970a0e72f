#pragma once

// RAW jobs for an operating-system printer. On this build the spooler is CUPS, loaded at run time
// when a job is sent: a machine without it still starts, and such a job fails as a print failure.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <optional>

namespace tovu {

class WindowsPrinter final
{
public:
    WindowsPrinter() = delete;

    // Runs one job on a worker thread of its own (the spooler calls block). Nothing on success,
    // else the text to show: printer not found, job not accepted, write failed. Throws
    // PrinterException with the loader's text when the spooler library cannot be loaded.
    static QCoro::Task<std::optional<QString>> write(QString printerName, QByteArray bytes);
    // Installed printers: none are offered on this build.
    static QStringList list();

    // The spooler library to load: a name or a path, and its major version (-1: none). Tests
    // point it at a library of their own.
    static void setSpoolerLibrary(const QString &fileName, int version);
    static void resetSpoolerLibrary();
};

} // namespace tovu
