#include "windows_printer.h"

#include "test_seams.h"

#include "printer.h"

#include <QDeadlineTimer>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>
#include <QPromise>
#include <QRandomGenerator>
#include <QUrl>

#include <qcorofuture.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace tovu {
namespace {

// The spooler calls a RAW job needs, declared by their documented C signatures. Every call goes
// over a connection of the job's own, so its stall limit holds and no status of an earlier call
// can be mistaken for this one's.
using TimeoutFn = int (*)(void *http, void *userData);
using ServerFn = const char *(*)();
using PortFn = int (*)();
using EncryptionFn = int (*)();
using UserFn = const char *(*)();
using ConnectFn = void *(*)(const char *host,
                            int port,
                            void *addrList,
                            int family,
                            int encryption,
                            int blocking,
                            int msec,
                            int *cancel);
using SetTimeoutFn = void (*)(void *http, double timeout, TimeoutFn cb, void *userData);
using CloseFn = void (*)(void *http);
using NewRequestFn = void *(*)(int op);
using AddStringFn = void *(*)(void *ipp,
                              int group,
                              int valueTag,
                              const char *name,
                              const char *language,
                              const char *value);
using AddIntegerFn = void *(*)(void *ipp, int group, int valueTag, const char *name, int value);
using DoRequestFn = void *(*)(void *http, void *request, const char *resource);
using StatusCodeFn = int (*)(void *ipp);
using DeleteFn = void (*)(void *ipp);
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
using HttpStatusFn = int (*)(void *http);
using AddStringsFn = void *(*)(void *ipp,
                               int group,
                               int valueTag,
                               const char *name,
                               int count,
                               const char *language,
                               const char *const *values);
using FirstAttributeFn = void *(*)(void *ipp);
using NextAttributeFn = void *(*)(void *ipp);
using NameFn = const char *(*)(void *attribute);
using GroupTagFn = int (*)(void *attribute);
using GetIntegerFn = int (*)(void *attribute, int element);
using GetStringFn = const char *(*)(void *attribute, int element, const char **language);

constexpr int HttpContinue = 100;
constexpr int IppGetPrinterAttributes = 0x000B;
constexpr int IppCancelJob = 0x0008;
constexpr int IppGetJobs = 0x000A;
constexpr int IppTagJob = 0x02;
constexpr int IppTagKeyword = 0x44;
constexpr int IppTagOperation = 0x01;
constexpr int IppTagInteger = 0x21;
constexpr int IppTagUri = 0x45;
constexpr int IppTagName = 0x42;
constexpr int IppNotFound = 0x0406;
constexpr int IppFirstError = 0x0100;   // statuses below are successes
constexpr int IppFirstRefusal = 0x0400; // client and server errors
constexpr int HttpNoAnswer = -1;        // the connection failed or stalled before an answer
constexpr int AnyFamily = 0;
constexpr char RawFormat[] = "application/vnd.cups-raw";
constexpr char DocumentName[] = "Tovu";

// A job that was created but not completed is withdrawn; while the server cannot be reached the
// withdrawal is tried again, so a server that comes back does not keep an empty held job.
constexpr auto CancelRetryInterval = std::chrono::seconds(1);
constexpr auto CancelRetryWindow = std::chrono::minutes(5);
// A job whose creation was not confirmed is looked for this many times in answered lists before
// it counts as never created.
constexpr int OrphanLookups = 3;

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
QString noSpooler(const QString &name)
{
    return QStringLiteral("Служба печати не отвечает (принтер «") + name + QStringLiteral("»)");
}

// Gives up on the first stall: a server that has not moved for the whole limit fails the call.
int abortOnStall(void *, void *)
{
    return 0;
}

class Spooler final
{
public:
    // False when the library or one of its calls is missing; `error()` says why.
    bool load(const Library &lib)
    {
        if (lib.version >= 0)
            m_library.setFileNameAndVersion(lib.fileName, lib.version);
        else
            m_library.setFileName(lib.fileName);
        if (!m_library.load())
            return false;
        bool all = true;
        const auto bind = [&](auto &fn, const char *symbol) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(m_library.resolve(symbol));
            all = all && fn;
        };
        bind(server, "cupsServer");
        bind(port, "ippPort");
        bind(encryption, "cupsEncryption");
        bind(user, "cupsUser");
        bind(connect, "httpConnect2");
        bind(setTimeout, "httpSetTimeout");
        bind(close, "httpClose");
        bind(newRequest, "ippNewRequest");
        bind(addString, "ippAddString");
        bind(addInteger, "ippAddInteger");
        bind(doRequest, "cupsDoRequest");
        bind(statusCode, "ippGetStatusCode");
        bind(deleteIpp, "ippDelete");
        bind(createJob, "cupsCreateJob");
        bind(startDocument, "cupsStartDocument");
        bind(writeData, "cupsWriteRequestData");
        bind(finishDocument, "cupsFinishDocument");
        bind(httpStatus, "httpGetStatus");
        bind(addStrings, "ippAddStrings");
        bind(firstAttribute, "ippFirstAttribute");
        bind(nextAttribute, "ippNextAttribute");
        bind(attributeName, "ippGetName");
        bind(groupTag, "ippGetGroupTag");
        bind(getInteger, "ippGetInteger");
        bind(getString, "ippGetString");
        return all;
    }
    QString error() const { return m_library.errorString(); }

    ServerFn server = nullptr;
    PortFn port = nullptr;
    EncryptionFn encryption = nullptr;
    UserFn user = nullptr;
    ConnectFn connect = nullptr;
    SetTimeoutFn setTimeout = nullptr;
    CloseFn close = nullptr;
    NewRequestFn newRequest = nullptr;
    AddStringFn addString = nullptr;
    AddIntegerFn addInteger = nullptr;
    DoRequestFn doRequest = nullptr;
    StatusCodeFn statusCode = nullptr;
    DeleteFn deleteIpp = nullptr;
    CreateJobFn createJob = nullptr;
    StartDocumentFn startDocument = nullptr;
    WriteRequestDataFn writeData = nullptr;
    FinishDocumentFn finishDocument = nullptr;
    HttpStatusFn httpStatus = nullptr;
    AddStringsFn addStrings = nullptr;
    FirstAttributeFn firstAttribute = nullptr;
    NextAttributeFn nextAttribute = nullptr;
    NameFn attributeName = nullptr;
    GroupTagFn groupTag = nullptr;
    GetIntegerFn getInteger = nullptr;
    GetStringFn getString = nullptr;

private:
    QLibrary m_library;
};

// One connection to the spooler, closed when it goes out of scope.
class Connection final
{
public:
    Connection(const Spooler &s, int connectMs, int stallMs)
        : m_spooler(s)
    {
        m_http = s.connect(
            s.server(), s.port(), nullptr, AnyFamily, s.encryption(), 1, connectMs, nullptr);
        if (m_http)
            s.setTimeout(m_http, stallMs / 1000.0, abortOnStall, nullptr);
    }
    ~Connection()
    {
        if (m_http)
            m_spooler.close(m_http);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    void *http() const { return m_http; }

    // Sends one request about the printer and gives the status of its answer, none when no
    // answer came (the server cannot be reached, or stalled).
    std::optional<int> ask(int op, const QByteArray &printer, int job = 0)
    {
        void *answer = send(newRequest(op, printer, job), job > 0 ? "/jobs/" : "/");
        if (!answer)
            return std::nullopt;
        const int status = m_spooler.statusCode(answer);
        m_spooler.deleteIpp(answer);
        return status;
    }

    struct QueuedJob
    {
        int id = 0;
        QByteArray name;
        QByteArray user;
    };
    // The printer's jobs that have not completed; none when no answer came. A refused list (the
    // printer is gone, say) is an empty one.
    std::optional<std::vector<QueuedJob>> openJobs(const QByteArray &printer)
    {
        void *request = newRequest(IppGetJobs, printer, 0);
        const char *const wanted[] = {"job-id", "job-name", "job-originating-user-name"};
        m_spooler.addStrings(request,
                             IppTagOperation,
                             IppTagKeyword,
                             "requested-attributes",
                             int(std::size(wanted)),
                             nullptr,
                             wanted);
        void *answer = send(request, "/");
        if (!answer)
            return std::nullopt;
        std::vector<QueuedJob> jobs;
        if (m_spooler.statusCode(answer) < IppFirstError) {
            // Each job is a group of its own; groups are parted by nameless separators.
            QueuedJob job;
            const auto flush = [&] {
                if (job.id > 0)
                    jobs.push_back(job);
                job = {};
            };
            for (void *a = m_spooler.firstAttribute(answer); a;
                 a = m_spooler.nextAttribute(answer)) {
                const char *name = m_spooler.attributeName(a);
                if (!name || m_spooler.groupTag(a) != IppTagJob) {
                    flush();
                    continue;
                }
                const QByteArray n(name);
                if (n == "job-id") {
                    if (job.id > 0)
                        flush();
                    job.id = m_spooler.getInteger(a, 0);
                } else if (n == "job-name") {
                    job.name = m_spooler.getString(a, 0, nullptr);
                } else if (n == "job-originating-user-name") {
                    job.user = m_spooler.getString(a, 0, nullptr);
                }
            }
            flush();
        }
        m_spooler.deleteIpp(answer);
        return jobs;
    }

private:
    void *newRequest(int op, const QByteArray &printer, int job)
    {
        // The name is escaped: whatever it holds, it names one printer and nothing else.
        const QByteArray uri
            = "ipp://localhost/printers/" + QUrl::toPercentEncoding(QString::fromUtf8(printer));
        void *request = m_spooler.newRequest(op);
        m_spooler.addString(
            request, IppTagOperation, IppTagUri, "printer-uri", nullptr, uri.constData());
        if (job > 0)
            m_spooler.addInteger(request, IppTagOperation, IppTagInteger, "job-id", job);
        m_spooler.addString(request,
                            IppTagOperation,
                            IppTagName,
                            "requesting-user-name",
                            nullptr,
                            m_spooler.user());
        return request;
    }
    // The request is the library's to free; the answer is the caller's.
    void *send(void *request, const char *resource)
    {
        return m_spooler.doRequest(m_http, request, resource);
    }

    const Spooler &m_spooler;
    void *m_http = nullptr;
};

// Withdraws a job that did not complete: at once when the server answers, else again until it
// does or the retry window ends.
void withdraw(const Spooler &s, const QByteArray &printer, int job, int connectMs, int stallMs)
{
    const QDeadlineTimer window(CancelRetryWindow);
    for (;;) {
        {
            Connection c(s, connectMs, stallMs);
            if (c.http() && c.ask(IppCancelJob, printer, job))
                return;
        }
        if (window.hasExpired())
            return;
        std::this_thread::sleep_for(CancelRetryInterval);
    }
}

// Jobs whose creation was sent but never confirmed: the server may hold them, empty, for a long
// time. Each is found again by its name (one of its own) and user and cancelled, on the next
// contact with the server.
struct Orphan
{
    QByteArray printer;
    QByteArray name;
    QByteArray user;
    int lookups = 0;
    QDeadlineTimer expires;
};
QMutex orphansMutex;
std::vector<Orphan> &orphans()
{
    static std::vector<Orphan> list;
    return list;
}

void addOrphan(Orphan o)
{
    QMutexLocker lock(&orphansMutex);
    orphans().push_back(std::move(o));
}

bool orphanPending(const QByteArray &name)
{
    QMutexLocker lock(&orphansMutex);
    return std::any_of(
        orphans().begin(), orphans().end(), [&](const Orphan &o) { return o.name == name; });
}

// Cancels the orphans the server still holds. An orphan is done once cancelled, or once it was
// missing from a few answered lists (its creation never arrived); the list is not held while
// the server is asked, so jobs on other threads go on meanwhile.
void reclaimOrphans(Connection &c)
{
    std::vector<Orphan> open;
    {
        QMutexLocker lock(&orphansMutex);
        std::erase_if(orphans(), [](const Orphan &o) { return o.expires.hasExpired(); });
        open = orphans();
    }
    std::vector<QByteArray> done;
    std::vector<QByteArray> missed;
    std::map<QByteArray, std::vector<Connection::QueuedJob>> queues;
    for (const Orphan &o : open) {
        auto queue = queues.find(o.printer);
        if (queue == queues.end()) {
            std::optional<std::vector<Connection::QueuedJob>> jobs = c.openJobs(o.printer);
            if (!jobs)
                break; // no answer: the next contact tries again
            queue = queues.emplace(o.printer, std::move(*jobs)).first;
        }
        bool found = false;
        bool cancelled = true;
        for (const Connection::QueuedJob &j : queue->second)
            if (j.name == o.name && j.user == o.user) {
                found = true;
                cancelled = c.ask(IppCancelJob, o.printer, j.id).has_value() && cancelled;
            }
        if (found && cancelled)
            done.push_back(o.name);
        else if (!found)
            missed.push_back(o.name);
    }
    QMutexLocker lock(&orphansMutex);
    for (Orphan &o : orphans())
        if (std::find(missed.begin(), missed.end(), o.name) != missed.end())
            ++o.lookups;
    std::erase_if(orphans(), [&](const Orphan &o) {
        return o.lookups >= OrphanLookups
               || std::find(done.begin(), done.end(), o.name) != done.end();
    });
}

// After a creation whose answer was lost: the job's own thread keeps contacting the server until
// the orphan is settled, so a server that comes back does not keep an empty held job.
void reclaimAfterLoss(const Spooler &s, const QByteArray &name, int connectMs, int stallMs)
{
    const QDeadlineTimer window(CancelRetryWindow);
    for (;;) {
        {
            Connection c(s, connectMs, stallMs);
            if (c.http())
                reclaimOrphans(c);
        }
        if (!orphanPending(name) || window.hasExpired())
            return;
        std::this_thread::sleep_for(CancelRetryInterval);
    }
}

// A name of the job's own, so that a job left behind is never mistaken for another's.
QByteArray uniqueJobName()
{
    return QByteArray(DocumentName) + ' '
           + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

struct Job
{
    Library lib;
    QString name;
    QByteArray bytes;
    int connectMs = 4000;
    int stallMs = 10000;
};

// Runs on the job's own thread: everything it touches is its own copy. `report` hands the
// outcome back as soon as it is known; a withdrawal that has to wait for the server happens
// after it.
void runJob(const Job job, const std::function<void(JobOutcome)> &report)
{
    Spooler s;
    if (!s.load(job.lib))
        return report({s.error(), std::nullopt});
    const QByteArray printer = job.name.toUtf8();
    int id = 0;
    {
        Connection c(s, job.connectMs, job.stallMs);
        if (!c.http())
            return report({std::nullopt, noSpooler(job.name)});
        // Looked up first: only a lookup tells a printer that does not exist from a refused job.
        const std::optional<int> status = c.ask(IppGetPrinterAttributes, printer);
        if (!status)
            return report({std::nullopt, noSpooler(job.name)});
        if (*status == IppNotFound)
            return report({std::nullopt, notFound(job.name)});
        if (*status >= IppFirstError)
            return report({std::nullopt, notAccepted(job.name)});
        reclaimOrphans(c);

        const QByteArray jobName = uniqueJobName();
        id = s.createJob(c.http(), printer.constData(), jobName.constData(), 0, nullptr);
        if (id <= 0 && s.httpStatus(c.http()) == HttpNoAnswer) {
            // The server may have created the job all the same: it is looked for and cancelled.
            addOrphan({printer, jobName, s.user(), 0, QDeadlineTimer(CancelRetryWindow)});
            report({std::nullopt, noSpooler(job.name)});
            return reclaimAfterLoss(s, jobName, job.connectMs, job.stallMs);
        }
        if (id <= 0)
            return report({std::nullopt, notAccepted(job.name)});
        const bool refused
            = s.startDocument(c.http(), printer.constData(), id, DocumentName, RawFormat, 1)
              != HttpContinue;
        // The whole document is written in one call; the job counts as sent once every byte has
        // gone, unless the server refuses it at its end.
        const bool written
            = !refused
              && s.writeData(c.http(), job.bytes.constData(), size_t(job.bytes.size()))
                     == HttpContinue;
        if (written) {
            const int end = s.finishDocument(c.http(), printer.constData());
            // No answer to the end: the server still prints the job, and a second print
            // elsewhere would be a duplicate. The library then gives the status of the job's
            // creation, so only a connection that got an answer can hold a refusal.
            if (s.httpStatus(c.http()) == HttpNoAnswer || end < IppFirstRefusal)
                return report({});
            // Refused (the queue or the job went away meanwhile): printed nowhere, so the
            // routing goes on to the backup, and whatever the server kept is withdrawn.
            report({std::nullopt, notAccepted(job.name)});
        } else {
            report({std::nullopt, refused ? notAccepted(job.name) : writeFailed(job.name)});
        }
    }
    // A refused job is withdrawn, and so is a part of a document, never ended (it would print
    // in part).
    withdraw(s, printer, id, job.connectMs, job.stallMs);
}

} // namespace

QCoro::Task<std::optional<QString>> WindowsPrinter::write(QString printerName, QByteArray bytes)
{
    Job job;
    {
        QMutexLocker lock(&libraryMutex);
        job.lib = library();
    }
    job.name = printerName;
    job.bytes = bytes;
    // The same limits as a network printer's: a server that does not move fails the job, and
    // the kitchen's routing goes on to a backup printer.
    const PrinterTimeouts limits = ReceiptPrinter::timeouts();
    job.connectMs = int(std::max<qint64>(1, limits.connect.count()));
    job.stallMs = int(std::max<qint64>(1, limits.stall.count()));

    // A fresh thread per job, which ends with it: the library keeps its state per thread.
    auto promise = std::make_shared<QPromise<JobOutcome>>();
    QFuture<JobOutcome> result = promise->future();
    promise->start();
    std::thread([job, promise] {
        bool reported = false;
        runJob(job, [&](JobOutcome outcome) {
            promise->addResult(std::move(outcome));
            promise->finish();
            reported = true;
        });
        if (!reported) {
            promise->addResult(JobOutcome{});
            promise->finish();
        }
    }).detach();
    const JobOutcome outcome = co_await result;
    if (outcome.loadError)
        throw PrinterException(*outcome.loadError);
    co_return outcome.error;
}

QStringList WindowsPrinter::list()
{
    return {};
}

// Another library speaks to another server: the orphans of the last one are out of reach.
void WindowsPrinter::setSpoolerLibrary(const QString &fileName, int version)
{
    QMutexLocker lock(&libraryMutex);
    library() = Library{fileName, version};
    QMutexLocker orphansLock(&orphansMutex);
    orphans().clear();
}

void WindowsPrinter::resetSpoolerLibrary()
{
    setSpoolerLibrary(Library{}.fileName, Library{}.version);
}

namespace {
const TestSeam spoolerSeam("print spooler library", [] { WindowsPrinter::resetSpoolerLibrary(); });
} // namespace

} // namespace tovu
