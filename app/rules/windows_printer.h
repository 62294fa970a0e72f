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

    // Runs one job on a thread of its own (the spooler calls block). Nothing on success, else
    // the text to show: spooler not answering, printer not found, job not accepted, write
    // failed. The job has the network printer's limits (ReceiptPrinter::timeouts): a spooler that
    // does not move for the stall time fails it. It counts as sent once all its data is written,
    // whether or not the answer to its end arrives, unless that answer refuses it; a job left
    // incomplete or refused is withdrawn, and one whose creation went unanswered is found again
    // by its own name and cancelled. Throws PrinterException with the loader's text when the
    // spooler library cannot be loaded.
    static QCoro::Task<std::optional<QString>> write(QString printerName, QByteArray bytes);
    // Installed printers: none are offered on this build.
    static QStringList list();

    // The spooler library to load: a name or a path, and its major version (-1: none). Tests
    // point it at a library of their own.
    static void setSpoolerLibrary(const QString &fileName, int version);
    static void resetSpoolerLibrary();
};

} // namespace tovu
