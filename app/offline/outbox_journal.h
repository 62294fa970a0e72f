#pragma once

// The outbox journal: one file per location under <application data>/tovu_outbox holding the three
// queues of the offline store (outbox, rejected, delivered). It is the copy that wins at start, so
// it is replaced in one rename of a fully written and synced temporary file.

#include <QString>
#include <QStringList>

#include <boost/json.hpp>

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

class OutboxJournal final
{
public:
    enum class WriteResult { Written, NoDirectory, Failed };

    // Writes the object as the location's journal. Failures are printed to the debug console
    // ("OutboxJournal.write failed: ...") and reported only through the result: a journal write
    // never fails towards the store.
    static WriteResult write(const QString &locationId, const boost::json::object &content);
    // The same with the object already written as JSON text.
    static WriteResult writeText(const QString &locationId, const std::string &text);
    // The stored object; none when there is no directory, no file, or the file is unreadable or
    // not a JSON object. The temporary file is never read.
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
};

} // namespace tovu
