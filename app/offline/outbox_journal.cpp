/*
 * Keeps the queues of each location in one file: a first line with the whole state as JSON, then
 * one line per later change. A whole write goes through a temporary file and a rename, while
 * append() adds lines only as long as the file on disk is still the one remembered in its
 * FileState; otherwise it answers Rewrite and the caller must write the whole state. read()
 * replays the changes over the first line and refreshes that FileState, so appending can go on
 * after a restart. The states, hooks and counters are statics without a lock, so calls must not
 * overlap.
 */
#include "outbox_journal.h"

#include "test_seams.h"

#include "api_json.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcOutboxJournal, "tovu.offline.journal")

namespace tovu {
namespace {

struct DirState
{
    // Set even when the lookup gave nothing, so the platform is asked once and an empty path stays
    // the answer.
    bool resolved = false;
    QString path; // empty when the platform gave no location
};

// A static inside a function is built on first use, so the code here does not depend on the order
// in which globals are initialised. The hooks, counters and file states below are held the same
// way.
DirState &dirState()
{
    static DirState state;
    return state;
}

std::function<void()> &beforeRenameHook()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void()> &beforeWriteHook()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void()> &midAppendHook()
{
    static std::function<void()> hook;
    return hook;
}

constexpr qint64 LogLimit = 64 * 1024;

// 0 means no override; a value above 0 replaces the computed limit, even when it is smaller than
// 64 KiB.
qint64 &testLogLimit()
{
    static qint64 limit = 0;
    return limit;
}

// How many bytes of changes may follow a head of `head` bytes: as many as the head holds (so
// that the whole writes cost about as much again as the lines), 64 KiB at least.
qint64 logLimit(qint64 head)
{
    // A head of 10 KiB may be followed by 64 KiB of changes, a head of 200 KiB by 200 KiB.
    return testLogLimit() > 0 ? testLogLimit() : std::max(head, LogLimit);
}

OutboxJournal::Counters &journalCounters()
{
    static OutboxJournal::Counters c;
    return c;
}

// What this program knows of a journal file it read or wrote: where it ends (-1: not known, so
// it is written whole next time), how long its head is and how many bytes of changes follow.
struct FileState
{
    qint64 size = -1;
    qint64 head = 0;
    qint64 log = 0;
    // Set by an append that did not sync; tells sync() whether there is anything to do.
    bool unsynced = false;
    bool stale = false; // kept by reads: only a whole write clears it
    // The file's identity when last read or written here: another write would change it.
    ino_t inode = 0;
    qint64 modifiedNs = 0;

    // Does not touch size: the caller keeps that itself, from the bytes it wrote or read.
    void take(const struct stat &st)
    {
        inode = st.st_ino;
        modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    // Size alone would miss a replacement of equal length. A file renamed over this one normally
    // brings another inode, and a write in place moves the modification time.
    bool same(const struct stat &st) const
    {
        return qint64(st.st_size) == size && st.st_ino == inode
               && qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec == modifiedNs;
    }
};

// Call it after size is set. If the file on disk already has another length, someone else changed
// it in between, and size goes back to -1 so that the next append asks for a whole write.
void takeFile(FileState &state, const QString &path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && qint64(st.st_size) == state.size)
        state.take(st);
    else
        state.size = -1;
}

// Keyed by full path. std::map keeps references to its values valid when other keys are added, so
// a method can hold its FileState for the length of a call.
std::map<QString, FileState> &fileStates()
{
    static std::map<QString, FileState> states;
    return states;
}

// Reads errno, so it has to be built right after the call that failed, before another call can
// overwrite it.
std::runtime_error systemError(const char *what, const QString &path)
{
    return std::runtime_error(std::string(what) + " " + path.toStdString() + ": "
                              + std::strerror(errno));
}

// Owns one descriptor and closes it on every way out, exceptions included. Copying is forbidden
// because two owners would close the same number twice, perhaps after it was given to another
// file.
class Fd final
{
public:
    explicit Fd(int fd)
        : m_fd(fd)
    {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    // Used as ::close(fd.release()), so that the caller sees the result of the close and the
    // destructor, now holding -1, does not close again.
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// write() may take fewer bytes than asked, so the loop goes on from where it stopped. A call
// interrupted by a signal is repeated; any other error throws, possibly with part of the text
// already in the file.
void writeAll(int fd, const std::string &text, const QString &path)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw systemError("cannot write", path);
        }
        done += size_t(n);
    }
}

// Temporary file written and synced, renamed over the journal, then the directory synced so
// that the rename itself survives a power cut.
void replaceFile(const QString &dirPath, const QString &finalPath, const std::string &text)
{
    const QString tmpPath = finalPath + QStringLiteral(".tmp");
    const QByteArray tmpName = QFile::encodeName(tmpPath);
    // O_TRUNC clears what an earlier crash may have left under this fixed name. Mode 0600 lets
    // only the owning user read the queues.
    Fd fd(::open(tmpName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        throw systemError("cannot open", tmpPath);
    try {
        writeAll(fd.get(), text, tmpPath);
        // Syncs are counted before the call, so failed ones count too; bytes are added only at the
        // end, once everything has succeeded.
        ++journalCounters().syncs;
        // The data must be on the disk before the rename. In the other order a power cut could
        // leave the journal's name pointing at a file whose contents never arrived.
        if (::fsync(fd.get()) != 0)
            throw systemError("cannot sync", tmpPath);
        if (::close(fd.release()) != 0)
            throw systemError("cannot close", tmpPath);

        if (beforeRenameHook())
            beforeRenameHook()();

        // The rename swaps the files in one step: whoever opens the path gets the whole old text
        // or the whole new one. Temporary file and journal share a directory, since a rename
        // cannot cross file systems.
        if (::rename(tmpName.constData(), QFile::encodeName(finalPath).constData()) != 0)
            throw systemError("cannot rename to", finalPath);
    } catch (...) {
        // A partial file is never read, but on a full disk it holds the space the next write
        // needs.
        ::unlink(tmpName.constData());
        throw;
    }

    Fd dirFd(::open(QFile::encodeName(dirPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ++journalCounters().syncs;
    // A failure here is reported although the new file already has its final name. writeText()
    // then leaves the state stale, so the next save is a whole write again.
    if (dirFd.get() < 0 || ::fsync(dirFd.get()) != 0)
        throw systemError("cannot sync directory", dirPath);
    journalCounters().bytes += qint64(text.size());
}

} // namespace

std::optional<QString> OutboxJournal::dir()
{
    DirState &state = dirState();
    if (!state.resolved) {
        state.resolved = true;
        const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        state.path = base.isEmpty() ? QString() : base + QStringLiteral("/tovu_outbox");
    }
    if (state.path.isEmpty())
        return std::nullopt;
    // Checked on every call, not just at the first lookup, so a directory deleted while the
    // program runs is made again.
    if (!QFileInfo(state.path).isDir() && !QDir().mkpath(state.path))
        return std::nullopt;
    return state.path;
}

// Keeps ASCII letters, digits, "_" and "-" and turns each other UTF-16 unit into "_", so no path
// separator or dot gets into the file name: "shop/7.a" becomes "shop_7_a".
QString OutboxJournal::safe(const QString &locationId)
{
    QString out = locationId;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        const bool keep = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z')
                          || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-';
        if (!keep)
            c = QLatin1Char('_');
    }
    return out;
}

std::optional<QString> OutboxJournal::filePath(const QString &locationId)
{
    const auto d = dir();
    if (!d)
        return std::nullopt;
    return *d + QLatin1Char('/') + safe(locationId) + QStringLiteral(".json");
}

// Serialises first and leaves the file work to writeText(). If serialising throws, neither the
// journal nor its FileState has been touched.
OutboxJournal::WriteResult OutboxJournal::write(const QString &locationId,
                                                const boost::json::object &content)
{
    if (!dir())
        return WriteResult::NoDirectory;
    std::string text;
    try {
        text = json::serialize(content);
    } catch (const std::exception &e) {
        qCWarning(lcOutboxJournal).noquote()
            << QStringLiteral("OutboxJournal.write failed: ") + QString::fromUtf8(e.what());
        return WriteResult::Failed;
    }
    return writeText(locationId, text);
}

// The text must be a single line, because read() takes the first "\n" as the end of the head.
OutboxJournal::WriteResult OutboxJournal::writeText(const QString &locationId,
                                                    const std::string &text)
{
    const auto d = dir();
    if (!d)
        return WriteResult::NoDirectory;
    const QString path = *d + QLatin1Char('/') + safe(locationId) + QStringLiteral(".json");
    FileState &state = fileStates()[path];
    // Marked stale before the attempt and cleared only after replaceFile() returns. If the write
    // fails, append() keeps answering Rewrite until a whole write succeeds.
    state = FileState{.stale = true};
    try {
        if (beforeWriteHook())
            beforeWriteHook()();
        replaceFile(*d, path, text);
        ++journalCounters().rewrites;
        // The whole file is head now and log is back at 0, so the full allowance for changes is
        // available again.
        state.size = state.head = qint64(text.size());
        state.stale = false;
        takeFile(state, path);
        return WriteResult::Written;
    } catch (const std::exception &e) {
        qCWarning(lcOutboxJournal).noquote()
            << QStringLiteral("OutboxJournal.write failed: ") + QString::fromUtf8(e.what());
        return WriteResult::Failed;
    }
}

// Each record in `lines` needs a "\n" in front of it and none after the last: the head is written
// without a line end, and read() would take a closing "\n" for the start of a cut line. Rewrite
// means nothing was added and the caller must write the whole state, these changes included.
OutboxJournal::AppendResult OutboxJournal::append(const QString &locationId,
                                                  const std::string &lines,
                                                  bool sync)
{
    const auto path = filePath(locationId);
    if (!path)
        return AppendResult::NoDirectory;
    FileState &state = fileStates()[*path];
    // With a head of 10,000 bytes the limit is 65,536: at 65,500 bytes of changes, 36 more still
    // fit and 37 ask for a rewrite.
    if (state.stale || state.size < 0 || state.log + qint64(lines.size()) > logLimit(state.head))
        return AppendResult::Rewrite;
    const QByteArray name = QFile::encodeName(*path);
    Fd fd(-1);
    try {
        if (beforeWriteHook())
            beforeWriteHook()();
        // Opened without O_CREAT, so a journal that has vanished is not started again as a file of
        // changes with no head.
        fd.reset(::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC));
        if (fd.get() < 0) {
            if (errno == ENOENT) {
                state.size = -1;
                return AppendResult::Rewrite;
            }
            throw systemError("cannot open", *path);
        }
        struct stat st
        {
        };
        if (::fstat(fd.get(), &st) != 0)
            throw systemError("cannot read the size of", *path);
        // Compared on the open descriptor, so the check concerns the very file that is about to be
        // written. After a write from elsewhere, the new lines might not follow on from its
        // contents.
        if (!state.same(st)) {
            state.size = -1;
            return AppendResult::Rewrite;
        }
        // Splits the write in two so that a test can look at, or fail at, a half-written line.
        if (midAppendHook()) {
            const size_t half = lines.size() / 2;
            writeAll(fd.get(), lines.substr(0, half), *path);
            midAppendHook()();
            writeAll(fd.get(), lines.substr(half), *path);
        } else {
            writeAll(fd.get(), lines, *path);
        }
        if (sync) {
            ++journalCounters().syncs;
            if (::fdatasync(fd.get()) != 0)
                throw systemError("cannot sync", *path);
        }
        // The append itself moved the modification time. Without taking it afresh, the next append
        // would mistake its own predecessor for a foreign write.
        if (::fstat(fd.get(), &st) != 0)
            throw systemError("cannot read the size of", *path);
        state.take(st);
        if (::close(fd.release()) != 0)
            throw systemError("cannot close", *path);
    } catch (const std::exception &e) {
        // A line cut short by a full disk is taken back; the next write replaces the file anyway.
        if (fd.get() >= 0 && state.size >= 0 && ::ftruncate(fd.get(), off_t(state.size)) != 0) {
        }
        // size still holds the old end when the file is cut back, as it grows only after the try
        // block. Should the truncation fail too, or the descriptor be gone already, the stale flag
        // still keeps further lines from being added behind the remains.
        state.size = -1;
        state.stale = true;
        qCWarning(lcOutboxJournal).noquote()
            << QStringLiteral("OutboxJournal.write failed: ") + QString::fromUtf8(e.what());
        return AppendResult::Failed;
    }
    state.size += qint64(lines.size());
    state.log += qint64(lines.size());
    // fdatasync covers the whole file, so a synced append also settles lines that earlier calls
    // left unsynced.
    state.unsynced = !sync;
    journalCounters().bytes += qint64(lines.size());
    ++journalCounters().appends;
    return AppendResult::Appended;
}

// Makes the lines of earlier unsynced appends durable, and costs no disk access when there are
// none.
OutboxJournal::WriteResult OutboxJournal::sync(const QString &locationId)
{
    const auto path = filePath(locationId);
    if (!path)
        return WriteResult::NoDirectory;
    FileState &state = fileStates()[*path];
    if (!state.unsynced)
        return WriteResult::Written;
    state.unsynced = false;
    // A new descriptor is enough, because fdatasync works on the file and not on what was written
    // through one descriptor.
    Fd fd(::open(QFile::encodeName(*path).constData(), O_WRONLY | O_CLOEXEC));
    ++journalCounters().syncs;
    if (fd.get() < 0 || ::fdatasync(fd.get()) != 0) {
        qCWarning(lcOutboxJournal).noquote() << QStringLiteral("OutboxJournal.write failed: ")
                                                    + *path + QStringLiteral(": ")
                                                    + QString::fromUtf8(std::strerror(errno));
        state.size = -1;
        // The flush is left to the next save: being stale, that is a whole write, which does its
        // own syncing.
        state.stale = true;
        return WriteResult::Failed;
    }
    return WriteResult::Written;
}

void OutboxJournal::writeWholeNext(const QString &locationId)
{
    if (const auto path = filePath(locationId))
        fileStates()[*path].stale = true;
}

namespace {

// The queues' outbox as a change takes it, over the list of a read copy.
struct ListOutbox
{
    // A reference, so changes land directly in the copy being rebuilt. pop_front() and setFront()
    // need a list that is not empty.
    std::vector<boost::json::object> &list;
    bool empty() const { return list.empty(); }
    void push_back(const boost::json::object &e) { list.push_back(e); }
    void pop_front() { list.erase(list.begin()); }
    void setFront(const boost::json::object &e) { list.front() = e; }
};

// The reverse of readQueueCopy(). A journal with changes thus comes out of read() in the same form
// as one that was just written whole, with the generation of the last change replayed.
boost::json::object toObject(const QueueCopy &copy)
{
    boost::json::array outbox(copy.outbox.begin(), copy.outbox.end());
    boost::json::array rejected(copy.rejected.begin(), copy.rejected.end());
    boost::json::array delivered;
    for (const QString &id : copy.delivered)
        delivered.emplace_back(json::jstr(id));
    return boost::json::object{{"outbox", std::move(outbox)},
                               {"rejected", std::move(rejected)},
                               {"delivered", std::move(delivered)},
                               {"generation", copy.generation}};
}

} // namespace

// Gives nullopt for a missing file as well as for one it cannot make sense of; exists() tells the
// two apart.
std::optional<boost::json::object> OutboxJournal::read(const QString &locationId)
{
    try {
        const auto path = filePath(locationId);
        if (!path)
            return std::nullopt;
        // Lines appended and not yet synced stay to be synced, whoever reads the file meanwhile.
        FileState &state = fileStates()[*path];
        // size starts at -1, so every early return below leaves append() asking for a whole write.
        state = FileState{.unsynced = state.unsynced, .stale = state.stale};
        QFile file(*path);
        if (!file.exists() || !file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray data = file.readAll();
        const qsizetype headEnd = data.indexOf('\n');
        const qsizetype headLength = headEnd < 0 ? data.size() : headEnd;
        boost::json::value head = json::parse(data.left(headLength));
        if (!head.is_object())
            return std::nullopt;
        if (headEnd < 0) {
            state.size = state.head = data.size();
            takeFile(state, *path);
            return std::move(head.get_object());
        }
        // A head that cannot be trusted is given as it is, for the caller to name and set aside.
        std::variant<QueueCopy, QString> read = readQueueCopy(head.get_object());
        auto *copy = std::get_if<QueueCopy>(&read);
        if (!copy)
            return std::move(head.get_object());
        ListOutbox outbox{copy->outbox};
        qsizetype at = headEnd; // at the "\n" before each change
        qsizetype end = headLength;
        while (at >= 0 && at < data.size()) {
            // With a head of 100 bytes, the first "\n" is at 100. A record of 50 bytes fills 101
            // to 150, so the next "\n", or the end of the data, is at 151 and the line is mid(101,
            // 50).
            const qsizetype next = data.indexOf('\n', at + 1);
            const qsizetype lineEnd = next < 0 ? data.size() : next;
            const QByteArray line = data.mid(at + 1, lineEnd - at - 1);
            QString why;
            std::optional<QueueChange> change;
            qint64 generation = 0;
            bool whole = false; // a line cut short is never a whole JSON object
            try {
                const boost::json::value record = json::parse(line);
                // Set as soon as the parse succeeds, so a complete record that is refused
                // afterwards counts as damage and not as a cut line.
                whole = true;
                if (record.is_object()) {
                    const auto *g = record.get_object().if_contains("generation");
                    if (g && g->is_int64())
                        generation = g->get_int64();
                    change = QueueChange::fromRecord(record.get_object(), why);
                } else {
                    why = QStringLiteral("not a JSON object");
                }
            } catch (const std::exception &e) {
                why = QString::fromUtf8(e.what());
            }
            // Each change follows the one before it: a gap would mean changes missing.
            if (change && generation != copy->generation + 1)
                why = QStringLiteral("generation %1 after %2")
                          .arg(generation)
                          .arg(copy->generation);
            else if (change && !change->apply(outbox, copy->rejected, copy->delivered))
                why = QStringLiteral("a change that does not fit the queues before it");
            else if (change)
                copy->generation = generation;
            // A bad line is forgiven only when it is the last one and did not parse. If
            // {"generation":8,"cha ends the file, no change was applied from it and the queues
            // stand as of generation 7. Anywhere else, going on would drop a change that was
            // reported as kept.
            if (!why.isEmpty()) {
                if (next >= 0 || whole) {
                    qCWarning(lcOutboxJournal).noquote()
                        << QStringLiteral("OutboxJournal: %1 holds an unreadable change (%2)")
                               .arg(*path, why);
                    return std::nullopt;
                }
                // The last line, cut short: never reported as kept, so nothing is lost.
                qCInfo(lcOutboxJournal).noquote()
                    << QStringLiteral("OutboxJournal: the cut last line of %1 is ignored (%2)")
                           .arg(*path, why);
                break;
            }
            end = lineEnd;
            at = next;
        }
        // A cut last line stays on the disk until the next write replaces the file.
        if (end == data.size()) {
            // Reached only when the last line was good. If the good part ends at 151 but the file
            // has 160 bytes, size stays -1 and no new line can be joined to the cut one.
            state.size = data.size();
            takeFile(state, *path);
        }
        state.head = headLength;
        // Counts the "\n" before each change too, as append() does, so the limit works the same
        // after a restart.
        state.log = end - headLength;
        return toObject(*copy);
    } catch (const std::exception &) {
        // A head that does not parse ends up here, with the state still at size -1.
        return std::nullopt;
    }
}

bool OutboxJournal::exists(const QString &locationId)
{
    const auto path = filePath(locationId);
    return path && QFileInfo::exists(*path);
}

namespace {

// "<path>.unreadable-<UTC time>", with a number after it when that name is taken.
QString asideName(const QString &path)
{
    const QString stamp
        = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz"));
    QString aside = path + QStringLiteral(".unreadable-") + stamp;
    // The first name has no number; a second file in the same millisecond gets "-2", then "-3".
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside
            = path + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    return aside;
}

} // namespace

std::optional<QString> OutboxJournal::moveAside(const QString &locationId)
{
    const auto path = filePath(locationId);
    if (!path || !QFileInfo::exists(*path))
        return std::nullopt;
    const QString aside = asideName(*path);
    // Forgotten before the rename, so even if that fails no line is added to the unreadable file:
    // the next append asks for a whole write.
    fileStates()[*path] = FileState{};
    if (!QFile::rename(*path, aside)) {
        qCWarning(lcOutboxJournal).noquote()
            << QStringLiteral("OutboxJournal: cannot move the unreadable journal aside: ") + *path;
        return std::nullopt;
    }
    qCWarning(lcOutboxJournal).noquote()
        << QStringLiteral("OutboxJournal: unreadable journal kept as ") + aside;
    return aside;
}

// Stores a text the caller holds, where moveAside() renames the journal itself; the journal and
// its FileState stay as they are. `what` becomes part of the file name unchanged, so it must be a
// plain word.
std::optional<QString> OutboxJournal::keepAside(const QString &locationId,
                                                const QString &what,
                                                const std::string &text)
{
    const auto d = dir();
    if (!d)
        return std::nullopt;
    const QString aside
        = asideName(*d + QLatin1Char('/') + safe(locationId) + QLatin1Char('.') + what);
    try {
        replaceFile(*d, aside, text);
    } catch (const std::exception &e) {
        qCWarning(lcOutboxJournal).noquote()
            << QStringLiteral("OutboxJournal: cannot keep the unreadable %1: %2")
                   .arg(what, QString::fromUtf8(e.what()));
        return std::nullopt;
    }
    qCWarning(lcOutboxJournal).noquote()
        << QStringLiteral("OutboxJournal: unreadable %1 kept as %2").arg(what, aside);
    return aside;
}

// Gives either the copy or the first reason against it. Only "outbox" must be present; a missing
// "rejected" or "delivered" leaves an empty list.
std::variant<QueueCopy, QString> readQueueCopy(const boost::json::object &copy)
{
    QueueCopy out;
    // A list of objects, every element taken; the reason when it is anything else.
    const auto objects = [&copy](const char *member,
                                 bool required,
                                 std::vector<boost::json::object> &into) -> std::optional<QString> {
        const boost::json::value *v = copy.if_contains(member);
        if (!v)
            return required
                       ? std::optional(QString::fromLatin1(member) + QStringLiteral(" is missing"))
                       : std::nullopt;
        if (!v->is_array())
            return QString::fromLatin1(member) + QStringLiteral(" is not a list");
        for (const auto &e : v->get_array()) {
            if (!e.is_object())
                return QString::fromLatin1(member)
                       + QStringLiteral(" holds an element that is not an object");
            // Elements taken before a bad one stay in the list, which does no harm: the caller
            // returns the reason and drops the whole copy.
            into.push_back(e.get_object());
        }
        return std::nullopt;
    };
    if (auto why = objects("outbox", true, out.outbox))
        return *why;
    if (auto why = objects("rejected", false, out.rejected))
        return *why;
    if (const boost::json::value *v = copy.if_contains("delivered")) {
        if (!v->is_array())
            return QStringLiteral("delivered is not a list");
        // An id that is not a string is turned into text instead of refusing the copy.
        for (const auto &e : v->get_array())
            out.delivered << (e.is_string() ? json::qstr(e.get_string()) : json::toText(e));
    }
    // A generation that is missing or not an integer is passed over, and the copy keeps its
    // initial value.
    if (const boost::json::value *g = copy.if_contains("generation"); g && g->is_int64())
        out.generation = g->get_int64();
    return out;
}

// Clearing the map invalidates references to its states, so this must not be called from a hook,
// while a write still holds one.
void OutboxJournal::resetDirectoryForTests()
{
    dirState() = DirState{};
    fileStates().clear();
}

namespace {
// Puts back the directory, the file states, the hooks and the limit; a new static of that kind
// belongs in this list. The counters are not reset, so a test has to compare them before and
// after.
const TestSeam journalSeam("outbox journal directory, hooks and log limit", [] {
    OutboxJournal::resetDirectoryForTests();
    OutboxJournal::setBeforeRenameHook({});
    OutboxJournal::setBeforeWriteHook({});
    OutboxJournal::setMidAppendHook({});
    OutboxJournal::setLogLimitForTests(0);
});
} // namespace

// Runs in writeText() and append() before the file is opened, inside their try blocks: a hook that
// throws a std::exception acts as a failed write. An empty function switches it off.
void OutboxJournal::setBeforeWriteHook(std::function<void()> hook)
{
    beforeWriteHook() = std::move(hook);
}

void OutboxJournal::setMidAppendHook(std::function<void()> hook)
{
    midAppendHook() = std::move(hook);
}

void OutboxJournal::setLogLimitForTests(qint64 bytes)
{
    testLogLimit() = bytes;
}

OutboxJournal::Counters OutboxJournal::counters()
{
    return journalCounters();
}

// ---- Changes ----

namespace {

struct KindName
{
    QueueChange::Kind kind;
    const char *name;
};

// These names are stored in the journals, and both directions use this table. Changing one makes
// existing records fail as "no known change"; a new kind without a row would be written with an
// empty name and not be readable again.
constexpr KindName KindNames[] = {
    {QueueChange::Kind::Added, "added"},
    {QueueChange::Kind::Delivered, "delivered"},
    {QueueChange::Kind::Rejected, "rejected"},
    {QueueChange::Kind::Dropped, "dropped"},
    {QueueChange::Kind::HeadSet, "head"},
    {QueueChange::Kind::Dismissed, "dismissed"},
};

// Asked by both appendRecord() and fromRecord(), so writer and reader agree on which kinds have an
// "entry".
bool carriesEntry(QueueChange::Kind kind)
{
    return kind == QueueChange::Kind::Added || kind == QueueChange::Kind::Rejected
           || kind == QueueChange::Kind::HeadSet;
}

} // namespace

// Adds the record without a line break, which the caller has to put in front. The generation must
// be one above that of the record or head before it, or read() refuses the journal. Dismissing
// index 2 as generation 8 gives {"generation":8,"change":"dismissed","index":2}.
void QueueChange::appendRecord(std::string &out, qint64 generation) const
{
    const char *name = "";
    for (const auto &k : KindNames)
        if (k.kind == kind)
            name = k.name;
    out += R"({"generation":)" + std::to_string(generation) + R"(,"change":")" + name + '"';
    if (carriesEntry(kind)) {
        out += R"(,"entry":)";
        json::appendTo(out, entry);
    } else if (kind == Kind::Delivered && !id.isEmpty()) {
        out += R"(,"clientUuid":)";
        json::appendTo(out, boost::json::value(json::jstr(id)));
    } else if (kind == Kind::Dismissed) {
        out += R"(,"index":)" + std::to_string(index);
    }
    out.push_back('}');
}

// Checks only the form of the record and sets `why` only on failure. Whether the change fits the
// queues shows when read() applies it, and the generation is read there as well.
std::optional<QueueChange> QueueChange::fromRecord(const boost::json::object &record, QString &why)
{
    const boost::json::value *name = record.if_contains("change");
    const KindName *known = nullptr;
    for (const auto &k : KindNames)
        if (name && name->is_string() && name->get_string() == k.name)
            known = &k;
    if (!known) {
        why = QStringLiteral("no known change");
        return std::nullopt;
    }
    QueueChange change;
    change.kind = known->kind;
    if (carriesEntry(change.kind)) {
        const boost::json::value *entry = record.if_contains("entry");
        if (!entry || !entry->is_object()) {
            why = QStringLiteral("a change without its entry");
            return std::nullopt;
        }
        change.entry = entry->get_object();
    } else if (change.kind == Kind::Delivered) {
        // The id may be absent, since appendRecord() leaves an empty one out; the change then
        // comes back with an empty id. One of another type is refused.
        if (const boost::json::value *id = record.if_contains("clientUuid")) {
            if (!id->is_string()) {
                why = QStringLiteral("a delivered id that is not a text");
                return std::nullopt;
            }
            change.id = json::qstr(id->get_string());
        }
    } else if (change.kind == Kind::Dismissed) {
        const boost::json::value *index = record.if_contains("index");
        // Negative values are refused before the cast, as -1 would turn into a huge size_t.
        if (!index || !index->is_int64() || index->get_int64() < 0) {
            why = QStringLiteral("a dismissal without its index");
            return std::nullopt;
        }
        change.index = size_t(index->get_int64());
    }
    return change;
}

// Runs once the temporary file is synced and closed but not yet renamed, for keepAside() as well
// as for whole writes. If the hook throws, the temporary file is removed and the old journal stays
// in place.
void OutboxJournal::setBeforeRenameHook(std::function<void()> hook)
{
    beforeRenameHook() = std::move(hook);
}

} // namespace tovu
