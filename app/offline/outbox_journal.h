#pragma once

// The outbox journal: one file per location under <application data>/tovu_outbox holding the three
// queues of the offline store (outbox, rejected, delivered). It is the copy that wins at start.
//
// The file starts with the whole queues as one JSON object (its head, the only content of a file
// of earlier versions), followed by one line per change made since, each "\n" and a JSON object
// (`generation`, `change` and the change's members). A change is one small append; the file is
// replaced in one rename of a fully written and synced temporary file, holding only a new head,
// when its changes outgrow its head. A last line cut short (a kill or a power cut while it was
// written) is ignored: only changes the store had not yet reported as kept are ever cut.

#include <QString>
#include <QStringList>

#include <boost/json.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tovu {

// The three queues as one stored copy holds them (the journal or the preference copy), with the
// generation of the write that made it.
struct QueueCopy
{
    std::vector<boost::json::object> outbox;
    std::vector<boost::json::object> rejected;
    QStringList delivered;
    qint64 generation = 0;
};

// Reads the queues of one stored copy, given as an object with the members `outbox`, `rejected`,
// `delivered` and `generation`. A copy is trusted only when `outbox` is a list of objects,
// `rejected` (when present) a list of objects and `delivered` (when present) a list; otherwise
// the result is the reason it cannot be trusted. Nothing of a copy is ever skipped: loading half
// of a damaged copy would lose the rest of it at the next write.
std::variant<QueueCopy, QString> readQueueCopy(const boost::json::object &copy);

// How many client ids of delivered entries the queues keep (the newest).
constexpr int DeliveredLimit = 500;

// One change of the queues, as the store makes it and as the journal logs and replays it.
struct QueueChange
{
    enum class Kind {
        Added,     // `entry` joins the outbox's end
        Delivered, // the head leaves the outbox; `id` (when not empty) joins the delivered ids
        Rejected,  // the head leaves the outbox; `entry` (its refused form) joins the rejected
        Dropped,   // the head leaves the outbox
        HeadSet,   // the head is replaced by `entry`
        Dismissed, // the rejected entry at `index` leaves the rejected
    };
    Kind kind = Kind::Added;
    boost::json::object entry;
    QString id;
    size_t index = 0;

    // The journal line of the change (without its leading "\n").
    void appendRecord(std::string &out, qint64 generation) const;
    // The change of a journal line; none when the line is not one (the reason in `why`).
    static std::optional<QueueChange> fromRecord(const boost::json::object &record, QString &why);

    // Makes the change on the queues. `Outbox` takes push_back, pop_front, setFront and empty.
    // False, and nothing changed, when it does not fit them (no head, no such rejected entry).
    template<typename Outbox, typename Rejected>
    bool apply(Outbox &outbox, Rejected &rejected, QStringList &delivered) const
    {
        switch (kind) {
        case Kind::Added:
            outbox.push_back(entry);
            return true;
        case Kind::Dismissed:
            if (index >= rejected.size())
                return false;
            rejected.erase(rejected.begin() + std::ptrdiff_t(index));
            return true;
        default:
            break;
        }
        if (outbox.empty())
            return false;
        switch (kind) {
        case Kind::HeadSet:
            outbox.setFront(entry);
            return true;
        case Kind::Delivered:
            outbox.pop_front();
            if (!id.isEmpty()) {
                delivered << id;
                while (delivered.size() > DeliveredLimit)
                    delivered.removeFirst();
            }
            return true;
        case Kind::Rejected:
            outbox.pop_front();
            rejected.push_back(entry);
            return true;
        default:
            outbox.pop_front();
            return true;
        }
    }
};

class OutboxJournal final
{
public:
    enum class WriteResult { Written, NoDirectory, Failed };
    enum class AppendResult {
        Appended,
        // Not appended: the file is not the one last read or written here (changed, gone, or
        // ending in a cut line), or the changes would outgrow its head. Write it whole.
        Rewrite,
        NoDirectory,
        Failed, // logged; the file is written whole next time
    };

    // Writes the object as the location's journal, replacing the file. Failures are printed to the
    // debug console
    // ("OutboxJournal.write failed: ...") and reported only through the result: a journal write
    // never fails towards the store.
    static WriteResult write(const QString &locationId, const boost::json::object &content);
    // The same with the object already written as JSON text.
    static WriteResult writeText(const QString &locationId, const std::string &text);
    // Appends `lines` (each "\n" and a change's record) to the journal; with `sync` they are on
    // the disk when it returns, else with the next synced append or `sync`.
    static AppendResult append(const QString &locationId, const std::string &lines, bool sync);
    // Puts the appended lines on the disk. Failed: the file is written whole next time.
    static WriteResult sync(const QString &locationId);
    // The file no longer holds what the queues hold (another copy was loaded, or a write of it
    // failed): nothing is appended to it until it is written whole, whoever reads it meanwhile.
    static void writeWholeNext(const QString &locationId);
    // The stored queues as one object (the head with every change applied, its generation the
    // last change's); none when there is no directory, no file, or the file is unreadable, not a
    // JSON object, or holds a change that is no change or does not fit the queues before it
    // (other than a cut last line). The temporary file is never read.
    static std::optional<boost::json::object> read(const QString &locationId);
    // Whether the location has a journal file, readable or not.
    static bool exists(const QString &locationId);
    // Renames the location's journal to "<file>.unreadable-<UTC time>" beside it, so that it is
    // kept for inspection and the next write does not replace it. The new path, or none when
    // there is no journal or the rename failed (logged).
    static std::optional<QString> moveAside(const QString &locationId);
    // Writes `text` (an unreadable copy of the queues kept elsewhere, named by `what`) beside the
    // journal as "<location>.<what>.unreadable-<UTC time>", so that the next write of that copy
    // loses nothing. The new path, or none when it could not be written (logged).
    static std::optional<QString> keepAside(const QString &locationId,
                                            const QString &what,
                                            const std::string &text);

    // The journal directory (created with its parents when missing), or none when unavailable.
    // Its path is worked out on the first call and kept.
    static std::optional<QString> dir();
    // The file-name form of a location id: every character other than A-Z, a-z, 0-9, '_' and '-'
    // becomes '_'.
    static QString safe(const QString &locationId);
    // The journal file's full path, or none when the directory is unavailable.
    static std::optional<QString> filePath(const QString &locationId);

    // Tests: forget the kept directory path (each test has its own application data directory).
    static void resetDirectoryForTests();
    // Tests: called after the temporary file is written and synced, right before the rename.
    static void setBeforeRenameHook(std::function<void()> hook);
    // Tests: called before every write of a journal (whole or appended); a throw fails it.
    static void setBeforeWriteHook(std::function<void()> hook);
    // Tests: called when half of an append's bytes are written.
    static void setMidAppendHook(std::function<void()> hook);
    // Tests: the journal is written whole once its changes pass this many bytes, whatever its
    // head's length; 0: as in use (its head's length, 64 KiB at least).
    static void setLogLimitForTests(qint64 bytes);

    // What the journals wrote since the program started: the benchmarks' measure.
    struct Counters
    {
        qint64 syncs = 0; // calls of fsync / fdatasync, of files and of the directory
        qint64 bytes = 0;
        qint64 rewrites = 0;
        qint64 appends = 0;
    };
    static Counters counters();
};

} // namespace tovu
