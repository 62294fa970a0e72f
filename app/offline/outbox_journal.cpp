#include "outbox_journal.h"

#include "test_seams.h"

#include "api_json.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcOutboxJournal, "tovu.offline.journal")

namespace tovu {
namespace {

struct DirState
{
    bool resolved = false;
    QString path; // empty when the platform gave no location
};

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

std::runtime_error systemError(const char *what, const QString &path)
{
    return std::runtime_error(std::string(what) + " " + path.toStdString() + ": "
                              + std::strerror(errno));
}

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
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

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
    Fd fd(::open(tmpName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        throw systemError("cannot open", tmpPath);
    try {
        writeAll(fd.get(), text, tmpPath);
        if (::fsync(fd.get()) != 0)
            throw systemError("cannot sync", tmpPath);
        if (::close(fd.release()) != 0)
            throw systemError("cannot close", tmpPath);

        if (beforeRenameHook())
            beforeRenameHook()();

        if (::rename(tmpName.constData(), QFile::encodeName(finalPath).constData()) != 0)
            throw systemError("cannot rename to", finalPath);
    } catch (...) {
        // A partial file is never read, but on a full disk it holds the space the next write
        // needs.
        ::unlink(tmpName.constData());
        throw;
    }

    Fd dirFd(::open(QFile::encodeName(dirPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() < 0 || ::fsync(dirFd.get()) != 0)
        throw systemError("cannot sync directory", dirPath);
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
    if (!QFileInfo(state.path).isDir() && !QDir().mkpath(state.path))
        return std::nullopt;
    return state.path;
}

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

OutboxJournal::WriteResult OutboxJournal::writeText(const QString &locationId,
                                                    const std::string &text)
{
    const auto d = dir();
    if (!d)
        return WriteResult::NoDirectory;
    try {
        replaceFile(*d, *d + QLatin1Char('/') + safe(locationId) + QStringLiteral(".json"), text);
        return WriteResult::Written;
    } catch (const std::exception &e) {
        qCWarning(lcOutboxJournal).noquote()
            << QStringLiteral("OutboxJournal.write failed: ") + QString::fromUtf8(e.what());
        return WriteResult::Failed;
    }
}

std::optional<boost::json::object> OutboxJournal::read(const QString &locationId)
{
    try {
        const auto path = filePath(locationId);
        if (!path)
            return std::nullopt;
        QFile file(*path);
        if (!file.exists() || !file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const boost::json::value v = json::parse(file.readAll());
        if (!v.is_object())
            return std::nullopt;
        return v.get_object();
    } catch (const std::exception &) {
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
    if (!QFile::rename(*path, aside)) {
        qCWarning(lcOutboxJournal).noquote()
            << QStringLiteral("OutboxJournal: cannot move the unreadable journal aside: ") + *path;
        return std::nullopt;
    }
    qCWarning(lcOutboxJournal).noquote()
        << QStringLiteral("OutboxJournal: unreadable journal kept as ") + aside;
    return aside;
}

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
        for (const auto &e : v->get_array())
            out.delivered << (e.is_string() ? json::qstr(e.get_string()) : json::toText(e));
    }
    if (const boost::json::value *g = copy.if_contains("generation"); g && g->is_int64())
        out.generation = g->get_int64();
    return out;
}

void OutboxJournal::resetDirectoryForTests()
{
    dirState() = DirState{};
}

namespace {
const TestSeam journalSeam("outbox journal directory and rename hook", [] {
    OutboxJournal::resetDirectoryForTests();
    OutboxJournal::setBeforeRenameHook({});
});
} // namespace

void OutboxJournal::setBeforeRenameHook(std::function<void()> hook)
{
    beforeRenameHook() = std::move(hook);
}

} // namespace tovu
