// A stand-in for the system's print spooler library, loaded by tests in its place, for what a
// real server cannot be made to do. It knows one printer, records the calls it gets, the data
// of each job and the jobs it holds, and can be told to refuse a document, lose data, lose the
// answer to a job's creation or answer a job's end as a real server and library do.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <pthread.h>

namespace {

constexpr int HttpNoAnswer = -1;
constexpr int TagOperation = 0x01;
constexpr int TagJob = 0x02;

std::mutex lock;
std::string knownPrinter = "Kitchen";
bool shortWrite = false;
bool refuseStart = false;
bool loseCreate = false;
int endHttp = 200;
int endStatus = 0;
int nextJob = 1;
std::string calls;
std::string data;
unsigned long long jobThread = 0;
int connection = 0;
// The library keeps the status of the last exchange per thread (one job, one thread).
thread_local int httpStatus = 0;
thread_local int startedJob = 0;

struct HeldJob
{
    int id = 0;
    std::string printer;
    std::string name;
    std::string user;
};
std::vector<HeldJob> held; // created and not yet completed or cancelled

struct Attribute
{
    int group = 0;
    std::string name; // empty: the separator between two jobs
    int integer = 0;
    std::string text;
};

// A request, which also stands in for its answer.
struct Ipp
{
    int op = 0;
    std::string uri;
    int job = 0;
    int status = 0;
    std::vector<Attribute> attributes;
    size_t next = 0;
};

void log(const std::string &call)
{
    calls += call;
    calls += ';';
}

void close(int job)
{
    std::erase_if(held, [&](const HeldJob &j) { return j.id == job; });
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
EXPORT int httpGetStatus(void *)
{
    return httpStatus;
}

EXPORT void *ippNewRequest(int op)
{
    auto *r = new Ipp;
    r->op = op;
    return r;
}
EXPORT void *ippAddString(void *ipp, int, int, const char *name, const char *, const char *value)
{
    if (std::strcmp(name, "printer-uri") == 0)
        static_cast<Ipp *>(ipp)->uri = value;
    return ipp;
}
EXPORT void *ippAddStrings(
    void *ipp, int, int, const char *, int, const char *, const char *const *)
{
    return ipp;
}
EXPORT void *ippAddInteger(void *ipp, int, int, const char *name, int value)
{
    if (std::strcmp(name, "job-id") == 0)
        static_cast<Ipp *>(ipp)->job = value;
    return ipp;
}
EXPORT int ippGetStatusCode(void *ipp)
{
    return static_cast<Ipp *>(ipp)->status;
}
EXPORT void ippDelete(void *ipp)
{
    delete static_cast<Ipp *>(ipp);
}
EXPORT void *ippFirstAttribute(void *ipp)
{
    auto *r = static_cast<Ipp *>(ipp);
    r->next = 0;
    return r->next < r->attributes.size() ? &r->attributes[r->next++] : nullptr;
}
EXPORT void *ippNextAttribute(void *ipp)
{
    auto *r = static_cast<Ipp *>(ipp);
    return r->next < r->attributes.size() ? &r->attributes[r->next++] : nullptr;
}
EXPORT const char *ippGetName(void *attribute)
{
    const auto *a = static_cast<Attribute *>(attribute);
    return a->name.empty() ? nullptr : a->name.c_str();
}
EXPORT int ippGetGroupTag(void *attribute)
{
    return static_cast<Attribute *>(attribute)->group;
}
EXPORT int ippGetInteger(void *attribute, int)
{
    return static_cast<Attribute *>(attribute)->integer;
}
EXPORT const char *ippGetString(void *attribute, int, const char **)
{
    return static_cast<Attribute *>(attribute)->text.c_str();
}

// Answers a lookup with found or not found, a cancel with success and a list of jobs with the
// printer's held jobs, each a group of its own as a real server sends them.
EXPORT void *cupsDoRequest(void *, void *request, const char *)
{
    std::lock_guard guard(lock);
    auto *r = static_cast<Ipp *>(request);
    const std::string printer = r->uri.substr(r->uri.rfind('/') + 1);
    httpStatus = 200;
    if (r->op == 0x0008) {
        log("cancel " + printer + " " + std::to_string(r->job));
        close(r->job);
    } else if (r->op == 0x000A) {
        log("jobs " + printer);
        r->attributes.push_back({TagOperation, "attributes-charset", 0, "utf-8"});
        for (const HeldJob &j : held) {
            if (j.printer != printer)
                continue;
            r->attributes.push_back({0, {}, 0, {}});
            r->attributes.push_back({TagJob, "job-id", j.id, {}});
            r->attributes.push_back({TagJob, "job-name", 0, j.name});
            r->attributes.push_back({TagJob, "job-originating-user-name", 0, j.user});
        }
    } else {
        log("lookup " + printer);
        r->status = printer == knownPrinter ? 0 : 0x0406;
    }
    return r;
}

// A job's name is "Tovu" and a token of its own: the log keeps the part before the token.
EXPORT int cupsCreateJob(void *, const char *name, const char *title, int, void *)
{
    std::lock_guard guard(lock);
    const std::string t(title);
    log(std::string("create ") + name + " " + t.substr(0, t.find(' ')));
    jobThread = static_cast<unsigned long long>(pthread_self());
    const int id = nextJob++;
    held.push_back({id, name, t, cupsUser()});
    // A lost answer: the job is held on the server, and the caller learns no number.
    httpStatus = loseCreate ? HttpNoAnswer : 200;
    return loseCreate ? 0 : id;
}

EXPORT int cupsStartDocument(
    void *, const char *name, int job, const char *docName, const char *format, int last)
{
    std::lock_guard guard(lock);
    log(std::string("start ") + name + " " + std::to_string(job) + " " + docName + " " + format
        + " " + std::to_string(last));
    startedJob = job;
    httpStatus = refuseStart ? 400 : 100;
    return httpStatus;
}

EXPORT int cupsWriteRequestData(void *, const char *buffer, size_t length)
{
    std::lock_guard guard(lock);
    log("write " + std::to_string(length));
    const size_t kept = shortWrite ? length / 2 : length;
    data.append(buffer, kept);
    return shortWrite ? 500 : 100;
}

// As the real library: the status of the answer to the document; with no answer the status
// of the last exchange that had one (the job's creation), and no HTTP status.
EXPORT int cupsFinishDocument(void *, const char *name)
{
    std::lock_guard guard(lock);
    log(std::string("finish ") + name);
    httpStatus = endHttp;
    // Printed, also when only the answer is lost on its way back.
    if (endHttp == HttpNoAnswer || endStatus < 0x0400)
        close(startedJob);
    return endHttp == HttpNoAnswer ? 0 : endStatus;
}

// ---- control, for the tests

EXPORT void fakeSpoolerReset(const char *printer, int shortWrites, int refuseStarts)
{
    std::lock_guard guard(lock);
    knownPrinter = printer;
    shortWrite = shortWrites != 0;
    refuseStart = refuseStarts != 0;
    loseCreate = false;
    endHttp = 200;
    endStatus = 0;
    nextJob = 1;
    calls.clear();
    data.clear();
    held.clear();
}

// The answer to a job's creation is lost (the job is held all the same).
EXPORT void fakeSpoolerLoseCreate(int lose)
{
    std::lock_guard guard(lock);
    loseCreate = lose != 0;
}

// How a document's end is answered: an HTTP status (-1: no answer) and the server's status.
EXPORT void fakeSpoolerEnd(int http, int status)
{
    std::lock_guard guard(lock);
    endHttp = http;
    endStatus = status;
}

// A job that someone else left held on the printer.
EXPORT void fakeSpoolerHold(const char *printer, const char *name, const char *user)
{
    std::lock_guard guard(lock);
    held.push_back({nextJob++, printer, name, user});
}

// The held jobs, "id name user" each, parted by ';'.
EXPORT const char *fakeSpoolerHeld()
{
    std::lock_guard guard(lock);
    thread_local std::string copy;
    copy.clear();
    for (const HeldJob &j : held)
        copy += std::to_string(j.id) + " " + j.name + " " + j.user + ";";
    return copy.c_str();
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
