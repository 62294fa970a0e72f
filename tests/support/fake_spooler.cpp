// A stand-in for the system's print spooler library, loaded by tests in its place, for what a
// real server cannot be made to do. It knows one printer, records the calls it gets and the data
// of each job, and can be told to refuse a document or lose data.

#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>

#include <pthread.h>

namespace {

std::mutex lock;
std::string knownPrinter = "Kitchen";
bool shortWrite = false;
bool refuseStart = false;
int nextJob = 1;
std::string calls;
std::string data;
unsigned long long jobThread = 0;
int connection = 0;

struct Request
{
    int op = 0;
    std::string uri;
    int job = 0;
};

void log(const std::string &call)
{
    calls += call;
    calls += ';';
}

#define EXPORT extern "C" __attribute__((visibility("default")))

} // namespace

EXPORT const char *cupsServer()
{
    return "127.0.0.1";
}
EXPORT int ippPort()
{
    return 631;
}
EXPORT int cupsEncryption()
{
    return 0;
}
EXPORT const char *cupsUser()
{
    return "tovu";
}
EXPORT void *httpConnect2(const char *, int, void *, int, int, int, int, int *)
{
    return &connection;
}
EXPORT void httpSetTimeout(void *, double, int (*)(void *, void *), void *) {}
EXPORT void httpClose(void *) {}

EXPORT void *ippNewRequest(int op)
{
    auto *r = new Request;
    r->op = op;
    return r;
}
EXPORT void *ippAddString(void *ipp, int, int, const char *name, const char *, const char *value)
{
    if (std::strcmp(name, "printer-uri") == 0)
        static_cast<Request *>(ipp)->uri = value;
    return ipp;
}
EXPORT void *ippAddInteger(void *ipp, int, int, const char *name, int value)
{
    if (std::strcmp(name, "job-id") == 0)
        static_cast<Request *>(ipp)->job = value;
    return ipp;
}
EXPORT int ippGetStatusCode(void *ipp)
{
    return static_cast<Request *>(ipp)->op;
}
EXPORT void ippDelete(void *ipp)
{
    delete static_cast<Request *>(ipp);
}
// Answers a lookup with found or not found, and a cancel with success. The answer stands in for
// the request (its status read back through ippGetStatusCode).
EXPORT void *cupsDoRequest(void *, void *request, const char *)
{
    std::lock_guard guard(lock);
    auto *r = static_cast<Request *>(request);
    const std::string printer = r->uri.substr(r->uri.rfind('/') + 1);
    if (r->job > 0) {
        log("cancel " + printer + " " + std::to_string(r->job));
        r->op = 0;
    } else {
        log("lookup " + printer);
        r->op = printer == knownPrinter ? 0 : 0x0406;
    }
    return r;
}

EXPORT int cupsCreateJob(void *, const char *name, const char *title, int, void *)
{
    std::lock_guard guard(lock);
    log(std::string("create ") + name + " " + title);
    jobThread = static_cast<unsigned long long>(pthread_self());
    return nextJob++;
}

EXPORT int cupsStartDocument(
    void *, const char *name, int job, const char *docName, const char *format, int last)
{
    std::lock_guard guard(lock);
    log(std::string("start ") + name + " " + std::to_string(job) + " " + docName + " " + format
        + " " + std::to_string(last));
    return refuseStart ? 400 : 100;
}

EXPORT int cupsWriteRequestData(void *, const char *buffer, size_t length)
{
    std::lock_guard guard(lock);
    log("write " + std::to_string(length));
    const size_t kept = shortWrite ? length / 2 : length;
    data.append(buffer, kept);
    return shortWrite ? 500 : 100;
}

EXPORT int cupsFinishDocument(void *, const char *name)
{
    std::lock_guard guard(lock);
    log(std::string("finish ") + name);
    return 0;
}

// ---- control, for the tests

EXPORT void fakeSpoolerReset(const char *printer, int shortWrites, int refuseStarts)
{
    std::lock_guard guard(lock);
    knownPrinter = printer;
    shortWrite = shortWrites != 0;
    refuseStart = refuseStarts != 0;
    nextJob = 1;
    calls.clear();
    data.clear();
}

// A copy for the calling thread: a job's thread may still be logging its withdrawal.
EXPORT const char *fakeSpoolerCalls()
{
    std::lock_guard guard(lock);
    thread_local std::string copy;
    copy = calls;
    return copy.c_str();
}

EXPORT const char *fakeSpoolerData(size_t *length)
{
    std::lock_guard guard(lock);
    *length = data.size();
    return data.data();
}

// The thread that created the last job.
EXPORT unsigned long long fakeSpoolerThread()
{
    std::lock_guard guard(lock);
    return jobThread;
}
