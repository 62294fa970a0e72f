#include "windows_printer.h"

#include "test_seams.h"

#include "printer.h"

#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

#include <cstddef>

namespace tovu {
namespace {

// The few spooler calls a RAW job needs, declared by their documented C signatures. The
// connection argument is always the default connection (null).
using CreateJobFn
    = int (*)(void *http, const char *name, const char *title, int numOptions, void *options);
using StartDocumentFn = int (*)(void *http,
                                const char *name,
                                int jobId,
                                const char *docName,
                                const char *format,
                                int lastDocument);
using WriteRequestDataFn = int (*)(void *http, const char *buffer, size_t length);
using FinishDocumentFn = int (*)(void *http, const char *name);
using LastErrorFn = int (*)();
using CancelJobFn = int (*)(const char *name, int jobId);

constexpr int HttpContinue = 100;
constexpr int IppNotFound = 0x0406;
constexpr int IppFirstError = 0x0100; // statuses below are successes
constexpr char RawFormat[] = "application/vnd.cups-raw";
constexpr char DocumentName[] = "Tovu";

struct Library
{
    QString fileName = QStringLiteral("cups");
    int version = 2;
};

QMutex libraryMutex;
Library &library()
{
    static Library l;
    return l;
}

struct JobOutcome
{
    std::optional<QString> loadError;
    std::optional<QString> error;
};

QString notFound(const QString &name)
{
    return QStringLiteral("Принтер «") + name + QStringLiteral("» не найден в Windows");
}
QString notAccepted(const QString &name)
{
    return QStringLiteral("Принтер «") + name + QStringLiteral("» не принял задание");
}
QString writeFailed(const QString &name)
{
    return QStringLiteral("Ошибка записи на принтер «") + name + QStringLiteral("»");
}

// Runs on the job's own worker: everything it touches is its own copy.
JobOutcome runJob(const Library lib, const QString name, const QByteArray bytes)
{
    QLibrary spooler;
    if (lib.version >= 0)
        spooler.setFileNameAndVersion(lib.fileName, lib.version);
    else
        spooler.setFileName(lib.fileName);
    if (!spooler.load())
        return {spooler.errorString(), std::nullopt};
    const auto createJob = reinterpret_cast<CreateJobFn>(spooler.resolve("cupsCreateJob"));
    const auto startDocument
        = reinterpret_cast<StartDocumentFn>(spooler.resolve("cupsStartDocument"));
    const auto writeData
        = reinterpret_cast<WriteRequestDataFn>(spooler.resolve("cupsWriteRequestData"));
    const auto finishDocument
        = reinterpret_cast<FinishDocumentFn>(spooler.resolve("cupsFinishDocument"));
    const auto lastError = reinterpret_cast<LastErrorFn>(spooler.resolve("cupsLastError"));
    const auto cancelJob = reinterpret_cast<CancelJobFn>(spooler.resolve("cupsCancelJob"));
    if (!createJob || !startDocument || !writeData || !finishDocument || !lastError || !cancelJob)
        return {spooler.errorString(), std::nullopt};

    const QByteArray printer = name.toUtf8();
    const int job = createJob(nullptr, printer.constData(), DocumentName, 0, nullptr);
    if (job <= 0)
        return {std::nullopt, lastError() == IppNotFound ? notFound(name) : notAccepted(name)};
    if (startDocument(nullptr, printer.constData(), job, DocumentName, RawFormat, 1)
        != HttpContinue) {
        cancelJob(printer.constData(), job);
        return {std::nullopt, notAccepted(name)};
    }
    const bool written
        = writeData(nullptr, bytes.constData(), size_t(bytes.size())) == HttpContinue;
    // The document is ended on every path; a job whose data did not all arrive is then
    // withdrawn rather than printed in part.
    const bool finished = finishDocument(nullptr, printer.constData()) < IppFirstError;
    if (!written || !finished) {
        cancelJob(printer.constData(), job);
        return {std::nullopt, writeFailed(name)};
    }
    return {};
}

} // namespace

QCoro::Task<std::optional<QString>> WindowsPrinter::write(QString printerName, QByteArray bytes)
{
    Library lib;
    {
        QMutexLocker lock(&libraryMutex);
        lib = library();
    }
    const JobOutcome outcome = co_await QtConcurrent::run(runJob, lib, printerName, bytes);
    if (outcome.loadError)
        throw PrinterException(*outcome.loadError);
    co_return outcome.error;
}

QStringList WindowsPrinter::list()
{
    return {};
}

void WindowsPrinter::setSpoolerLibrary(const QString &fileName, int version)
{
    QMutexLocker lock(&libraryMutex);
    library() = Library{fileName, version};
}

void WindowsPrinter::resetSpoolerLibrary()
{
    QMutexLocker lock(&libraryMutex);
    library() = Library{};
}

namespace {
const TestSeam spoolerSeam("print spooler library", [] { WindowsPrinter::resetSpoolerLibrary(); });
} // namespace

} // namespace tovu
