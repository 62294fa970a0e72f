// A stand-in for the system's print spooler library, loaded by tests in its place. It knows one
// printer, records the calls it gets and the data of each job, and can be told to lose data.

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
int lastError = 0;
int nextJob = 1;
std::string calls;
std::string data;
unsigned long long jobThread = 0;

void log(const std::string &call)
{
    calls += call;
    calls += ';';
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int cupsCreateJob(
    void *, const char *name, const char *title, int, void *)
{
    std::lock_guard guard(lock);
    log(std::string("create ") + name + " " + title);
    jobThread = static_cast<unsigned long long>(pthread_self());
    if (knownPrinter != name) {
        lastError = 0x0406;
        return 0;
    }
    lastError = 0;
    return nextJob++;
}

__attribute__((visibility("default"))) int cupsStartDocument(
    void *, const char *name, int job, const char *docName, const char *format, int last)
{
    std::lock_guard guard(lock);
    log(std::string("start ") + name + " " + std::to_string(job) + " " + docName + " " + format
        + " " + std::to_string(last));
    return refuseStart ? 400 : 100;
}

__attribute__((visibility("default"))) int cupsWriteRequestData(void *,
                                                                const char *buffer,
                                                                size_t length)
{
    std::lock_guard guard(lock);
    log("write " + std::to_string(length));
    const size_t kept = shortWrite ? length / 2 : length;
    data.append(buffer, kept);
    return shortWrite ? 500 : 100;
}

__attribute__((visibility("default"))) int cupsFinishDocument(void *, const char *name)
{
    std::lock_guard guard(lock);
    log(std::string("finish ") + name);
    return 0;
}

__attribute__((visibility("default"))) int cupsLastError()
{
    std::lock_guard guard(lock);
    return lastError;
}

__attribute__((visibility("default"))) int cupsCancelJob(const char *name, int job)
{
    std::lock_guard guard(lock);
    log(std::string("cancel ") + name + " " + std::to_string(job));
    return 1;
}

// ---- control, for the tests

__attribute__((visibility("default"))) void fakeSpoolerReset(const char *printer,
                                                             int shortWrites,
                                                             int refuseStarts)
{
    std::lock_guard guard(lock);
    knownPrinter = printer;
    shortWrite = shortWrites != 0;
    refuseStart = refuseStarts != 0;
    lastError = 0;
    nextJob = 1;
    calls.clear();
    data.clear();
}

__attribute__((visibility("default"))) const char *fakeSpoolerCalls()
{
    std::lock_guard guard(lock);
    return calls.c_str();
}

__attribute__((visibility("default"))) const char *fakeSpoolerData(size_t *length)
{
    std::lock_guard guard(lock);
    *length = data.size();
    return data.data();
}

// The thread that created the last job.
__attribute__((visibility("default"))) unsigned long long fakeSpoolerThread()
{
    std::lock_guard guard(lock);
    return jobThread;
}

} // extern "C"
