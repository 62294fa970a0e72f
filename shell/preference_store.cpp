#include "preference_store.h"

#include "api_json.h"
#include "build_config.h"
#include "system_library.h"
#include "test_seams.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPreferences, "tovu.shell")

namespace tovu {
namespace {

// The kind column. Stored numbers: never change one.
enum class Kind : int { Text = 0, Int = 1, Double = 2, Bool = 3, List = 4 };

struct Stored
{
    Kind kind = Kind::Text;
    QString text;
    qint64 integer = 0; // Int, and Bool as 0 or 1
    double real = 0;
    QStringList list;
};

Stored textValue(const QString &s)
{
    return {.kind = Kind::Text, .text = s};
}

QString doubleText(double d)
{
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// The text form that every getter of another kind reads, as the INI file gave it back.
QString textForm(const Stored &v)
{
    switch (v.kind) {
    case Kind::Text:
        return v.text;
    case Kind::Int:
        return QString::number(v.integer);
    case Kind::Double:
        return doubleText(v.real);
    case Kind::Bool:
        return v.integer ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::List:
        return v.list.join(QLatin1Char(','));
    }
    return v.text;
}

// The kind of a value read from the INI file. Texts take the kind that writes exactly that text
// back ("42" an integer, "true" a boolean, "1.25" a number), so every getter reads an imported
// value as it read the INI file.
Stored fromIni(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QStringList:
        return {.kind = Kind::List, .list = v.toStringList()};
    case QMetaType::Bool:
        return {.kind = Kind::Bool, .integer = v.toBool() ? 1 : 0};
    case QMetaType::Int:
    case QMetaType::LongLong:
        return {.kind = Kind::Int, .integer = v.toLongLong()};
    case QMetaType::Double:
        return {.kind = Kind::Double, .real = v.toDouble()};
    default:
        break;
    }
    const QString s = v.toString();
    if (s == QLatin1String("true") || s == QLatin1String("false"))
        return {.kind = Kind::Bool, .integer = s == QLatin1String("true") ? 1 : 0};
    bool ok = false;
    const qint64 n = s.toLongLong(&ok);
    if (ok && QString::number(n) == s)
        return {.kind = Kind::Int, .integer = n};
    const double d = s.toDouble(&ok);
    if (ok && std::isfinite(d) && doubleText(d) == s)
        return {.kind = Kind::Double, .real = d};
    return textValue(s);
}

std::string encodeList(const QStringList &list)
{
    boost::json::array a;
    a.reserve(size_t(list.size()));
    for (const QString &s : list)
        a.push_back(json::jstr(s));
    return json::serialize(a);
}

std::optional<QStringList> decodeList(std::string_view text)
{
    try {
        const boost::json::value v = json::parse(text);
        if (!v.is_array())
            return std::nullopt;
        QStringList out;
        out.reserve(qsizetype(v.get_array().size()));
        for (const auto &e : v.get_array()) {
            if (!e.is_string())
                return std::nullopt;
            out << json::qstr(e.get_string());
        }
        return out;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

bool isBusy(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool isCorruption(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

const char *const SideSuffixes[] = {"-wal", "-shm", "-journal"};

// The database file made at mode 0600 before SQLite opens it: SQLite gives its side files the
// database file's mode.
void restrictFiles(const QString &path)
{
    const QByteArray name = nativePath(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    for (const char *suffix : SideSuffixes) {
        const QByteArray side = name + suffix;
        if (::access(side.constData(), F_OK) == 0)
            ::chmod(side.constData(), 0600);
    }
}

std::function<void()> &beforeCommitHook()
{
    static std::function<void()> hook;
    return hook;
}

// How long the open at start waits for another process's lock: it runs on a worker before the
// first screen, and a store that cannot open starts without the device's settings.
constexpr int DefaultStartBusyMs = 5000;
int &startBusyMs()
{
    static int ms = DefaultStartBusyMs;
    return ms;
}

// Every later write runs on the thread that paints: it waits this long at most for a lock, and a
// write that could not take it is held in memory and retried from a timer.
constexpr int WriteBusyMs = 15;

// The log is checkpointed when it passes this many pages and cut back to this size after, so that
// it stays near the data's size, not the largest it ever grew to.
constexpr int CheckpointPages = 16;
constexpr int LogSizeLimit = 1024 * 1024;

constexpr std::chrono::milliseconds FirstRetry{200};
constexpr std::chrono::milliseconds LastRetry{10000};

const TestSeam preferenceCommitSeam("preference store commit hook", [] {
    beforeCommitHook() = {};
    startBusyMs() = DefaultStartBusyMs;
});

// SQLite is opened when the first store opens rather than linked: the loader does not bind it
// before `main`, and the program's store opens on a worker at start (shell_window.cpp), beside
// the main thread's work.
struct Sqlite
{
    bool available = false;
    QString error;
    decltype(&sqlite3_bind_double) bind_double = nullptr;
    decltype(&sqlite3_bind_int) bind_int = nullptr;
    decltype(&sqlite3_bind_int64) bind_int64 = nullptr;
    decltype(&sqlite3_bind_text64) bind_text64 = nullptr;
    decltype(&sqlite3_busy_timeout) busy_timeout = nullptr;
    decltype(&sqlite3_clear_bindings) clear_bindings = nullptr;
    decltype(&sqlite3_close_v2) close_v2 = nullptr;
    decltype(&sqlite3_column_bytes) column_bytes = nullptr;
    decltype(&sqlite3_column_double) column_double = nullptr;
    decltype(&sqlite3_column_int) column_int = nullptr;
    decltype(&sqlite3_column_int64) column_int64 = nullptr;
    decltype(&sqlite3_column_text) column_text = nullptr;
    decltype(&sqlite3_errmsg) errmsg = nullptr;
    decltype(&sqlite3_exec) exec = nullptr;
    decltype(&sqlite3_extended_errcode) extended_errcode = nullptr;
    decltype(&sqlite3_extended_result_codes) extended_result_codes = nullptr;
    decltype(&sqlite3_finalize) finalize = nullptr;
    decltype(&sqlite3_get_autocommit) get_autocommit = nullptr;
    decltype(&sqlite3_open_v2) open_v2 = nullptr;
    decltype(&sqlite3_prepare_v3) prepare_v3 = nullptr;
    decltype(&sqlite3_reset) reset = nullptr;
    decltype(&sqlite3_step) step = nullptr;
};

const Sqlite &sqlite()
{
    static const Sqlite loaded = [] {
        static const SystemLibrary library(build::SqliteLibrary);
        Sqlite s;
        bool complete = true;
        auto load = [&](auto &slot, const char *name) {
            using Function = std::remove_pointer_t<std::remove_reference_t<decltype(slot)>>;
            slot = library.function<Function>(name);
            complete = complete && slot;
        };
        load(s.bind_double, "sqlite3_bind_double");
        load(s.bind_int, "sqlite3_bind_int");
        load(s.bind_int64, "sqlite3_bind_int64");
        load(s.bind_text64, "sqlite3_bind_text64");
        load(s.busy_timeout, "sqlite3_busy_timeout");
        load(s.clear_bindings, "sqlite3_clear_bindings");
        load(s.close_v2, "sqlite3_close_v2");
        load(s.column_bytes, "sqlite3_column_bytes");
        load(s.column_double, "sqlite3_column_double");
        load(s.column_int, "sqlite3_column_int");
        load(s.column_int64, "sqlite3_column_int64");
        load(s.column_text, "sqlite3_column_text");
        load(s.errmsg, "sqlite3_errmsg");
        load(s.exec, "sqlite3_exec");
        load(s.extended_errcode, "sqlite3_extended_errcode");
        load(s.extended_result_codes, "sqlite3_extended_result_codes");
        load(s.finalize, "sqlite3_finalize");
        load(s.get_autocommit, "sqlite3_get_autocommit");
        load(s.open_v2, "sqlite3_open_v2");
        load(s.prepare_v3, "sqlite3_prepare_v3");
        load(s.reset, "sqlite3_reset");
        load(s.step, "sqlite3_step");
        s.available = complete;
        if (!s.available)
            s.error = library.error();
        return s;
    }();
    return loaded;
}

class Statement final
{
public:
    Statement() = default;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement() { finalize(); }

    int prepare(sqlite3 *db, const char *sql)
    {
        finalize();
        return sqlite().prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
    }
    void finalize()
    {
        if (m_stmt)
            sqlite().finalize(m_stmt);
        m_stmt = nullptr;
    }
    sqlite3_stmt *get() const { return m_stmt; }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

// One use of a prepared statement: reset and unbound when it ends, so that no bound text is
// referred to after its owner is gone.
class Use final
{
public:
    explicit Use(const Statement &s)
        : m_stmt(s.get())
    {}
    Use(const Use &) = delete;
    Use &operator=(const Use &) = delete;
    ~Use()
    {
        sqlite().reset(m_stmt);
        sqlite().clear_bindings(m_stmt);
    }
    sqlite3_stmt *operator*() const { return m_stmt; }

private:
    sqlite3_stmt *m_stmt;
};

int bindText(sqlite3_stmt *s, int index, const QByteArray &utf8)
{
    return sqlite().bind_text64(
        s, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_STATIC, SQLITE_UTF8);
}

} // namespace

class QtPreferenceStore::Database final
{
public:
    enum class Opened { Yes, Corrupt, Failed };
    // A set (a value) or a removal (none).
    using Change = std::optional<Stored>;

    Database(QString filePath, QString legacyIniPath)
        : path(std::move(filePath))
        , iniPath(std::move(legacyIniPath))
    {}
    ~Database()
    {
        // A last try for what is held; the program is ending, so it may wait a little longer.
        if (!held.empty() && !onDisk && groupDepth == 0) {
            close();
            openFile(500);
        }
        if (!held.empty() && onDisk && db) {
            sqlite().busy_timeout(db, 500);
            writeHeld();
        }
        if (!held.empty())
            qCWarning(lcPreferences).noquote()
                << QStringLiteral("preferences: %1 changes could not be written before the end")
                       .arg(held.size());
        close();
    }

    Opened open(const QString &target, int busyMs, bool *imported);
    // The file, a corrupt one moved aside first; ends on the file or closed.
    Opened openFile(int busyMs);
    // The file when it opens, else a database in memory (onDisk false).
    void openFileOrMemory(int busyMs);
    void close();
    QString error() const
    {
        if (!sqlite().available)
            return sqlite().error;
        return db ? QString::fromUtf8(sqlite().errmsg(db)) : QStringLiteral("not open");
    }
    bool exec(const char *sql)
    {
        return db && sqlite().exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    std::optional<Stored> read(const QString &key) const;
    // The row written or removed: SQLITE_DONE, else the failure.
    int putRow(const QString &key, const Stored &value);
    int eraseRow(const QString &key);
    int writeRow(const QString &key, const Change &change)
    {
        return change ? putRow(key, *change) : eraseRow(key);
    }
    // A change of a setter: inside a group it joins the group; outside it is its own transaction.
    // One that cannot reach the file now (no file, its lock taken, changes held before it) is held.
    void change(const QString &key, Change value);
    void writeFailed(const QString &why);

    // Whether a write may go to the file now: it is open and nothing is held before it.
    bool writable() const { return db && onDisk && held.empty(); }
    void hold(const QString &key, Change value);
    // Writes every held change in one transaction; true when they are on disk.
    bool writeHeld();
    void scheduleRetry();
    void retry();

    QString path;
    QString iniPath;
    QString movedAside;
    QString openError; // why the file did not open, the last time it did not
    sqlite3 *db = nullptr;
    // False while the store runs on a database in memory, the file could not be opened.
    bool onDisk = false;
    Statement select, upsert, remove, allKeys, exists;
    Status status = Status::NoError;
    int groupDepth = 0;
    bool groupFailed = false;
    // The group could not take the lock (or the file is not open): its sets are held.
    bool groupHeld = false;
    QString groupError;
    std::vector<std::pair<QString, Change>> groupSets;
    // Changes not yet on disk, by key; reads see them first.
    std::map<QString, Change> held;
    std::unique_ptr<QTimer> retryTimer;
    std::chrono::milliseconds retryDelay = FirstRetry;

private:
    int importIni(const QString &iniPath);
    // Imported now, or by a run that ended before it could put the file away.
    void putIniAway(bool imported);
};

QtPreferenceStore::Database::Opened QtPreferenceStore::Database::open(const QString &target,
                                                                      int busyMs,
                                                                      bool *imported)
{
    *imported = false;
    if (!sqlite().available)
        return Opened::Failed;
    const bool inMemory = target == QLatin1String(":memory:");
    if (!inMemory)
        restrictFiles(target);
    int rc = sqlite().open_v2(nativePath(target).constData(),
                              &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                              nullptr);
    auto failed = [&](int code) {
        return isCorruption(code) ? Opened::Corrupt : Opened::Failed;
    };
    if (rc != SQLITE_OK)
        return failed(rc);
    sqlite().extended_result_codes(db, 1);
    // Another window's process shares the file; its transactions are short.
    sqlite().busy_timeout(db, busyMs);
    // Values run to hundreds of kilobytes (the menu, the active orders): larger pages
    // mean fewer of them per value (a new database only), and a cache that holds the large values
    // spares reading their old pages again when they are replaced.
    if (!exec("PRAGMA page_size=16384") || !exec("PRAGMA cache_size=-16384"))
        return failed(sqlite().extended_errcode(db));
    // WAL: a commit appends to the log and syncs it once; a kill leaves the last commit whole.
    if (sqlite().exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK)
        return failed(sqlite().extended_errcode(db));
    if (!exec("PRAGMA synchronous=FULL"))
        return failed(sqlite().extended_errcode(db));
    if (!inMemory) {
        const QByteArray bound
            = "PRAGMA wal_autocheckpoint=" + QByteArray::number(CheckpointPages)
              + "; PRAGMA journal_size_limit=" + QByteArray::number(LogSizeLimit);
        exec(bound.constData());
    }

    {
        Statement check;
        rc = check.prepare(db, "PRAGMA quick_check");
        if (rc != SQLITE_OK)
            return failed(rc);
        Use use(check);
        rc = sqlite().step(*use);
        if (rc != SQLITE_ROW)
            return failed(rc);
        const auto *answer = reinterpret_cast<const char *>(sqlite().column_text(*use, 0));
        if (!answer || std::string_view(answer) != "ok")
            return Opened::Corrupt;
    }

    // Ends the open transaction; the result is `as`, else told by the last error.
    auto abandon = [&](std::optional<Opened> as = std::nullopt) {
        const int code = sqlite().extended_errcode(db);
        if (!sqlite().get_autocommit(db))
            exec("ROLLBACK");
        return as.value_or(failed(code));
    };
    auto userVersion = [&]() -> std::optional<int> {
        Statement v;
        if (v.prepare(db, "PRAGMA user_version") != SQLITE_OK)
            return std::nullopt;
        Use use(v);
        if (sqlite().step(*use) != SQLITE_ROW)
            return std::nullopt;
        return sqlite().column_int(*use, 0);
    };
    // A database made before needs no write to open: another process holding its lock delays
    // only the writes, which are held until it lets go.
    std::optional<int> found = userVersion();
    if (!found)
        return failed(sqlite().extended_errcode(db));
    if (*found == 0) {
        if (!exec("BEGIN IMMEDIATE"))
            return failed(sqlite().extended_errcode(db));
        found = userVersion(); // made meanwhile by another process
        if (!found)
            return abandon();
    }
    const int version = *found;
    if (version == 0
        && !exec("CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY NOT NULL, "
                 "kind INTEGER NOT NULL, value)"))
        return abandon();
    // A database of another schema (the table missing) is not ours to write into.
    if (select.prepare(db, "SELECT kind, value FROM preferences WHERE key = ?1") != SQLITE_OK
        || exists.prepare(db, "SELECT 1 FROM preferences WHERE key = ?1") != SQLITE_OK
        || upsert.prepare(db,
                          "INSERT INTO preferences (key, kind, value) VALUES (?1, ?2, ?3) "
                          "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, "
                          "value = excluded.value")
               != SQLITE_OK
        || remove.prepare(db, "DELETE FROM preferences WHERE key = ?1") != SQLITE_OK
        || allKeys.prepare(db, "SELECT key FROM preferences ORDER BY key") != SQLITE_OK)
        return version == 0 ? abandon() : abandon(Opened::Corrupt);
    if (version == 0) {
        if (importIni(iniPath) < 0)
            return abandon();
        *imported = !inMemory && QFileInfo::exists(iniPath);
        if (!inMemory && !exec("PRAGMA user_version = 1"))
            return abandon();
        if (!exec("COMMIT"))
            return abandon();
    }
    // What a till killed before left in the log goes into the file, and the log back to nothing.
    if (!inMemory)
        exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return Opened::Yes;
}

QtPreferenceStore::Database::Opened QtPreferenceStore::Database::openFile(int busyMs)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    bool imported = false;
    Opened opened = open(path, busyMs, &imported);
    if (opened == Opened::Corrupt) {
        close();
        const QString stem
            = path + QStringLiteral(".corrupt-")
              + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString aside = stem;
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = stem + QLatin1Char('-') + QString::number(n);
        if (QFile::rename(path, aside)) {
            // The log may hold the last changes: it goes with the file. The index is rebuilt.
            QFile::rename(path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
            QFile::remove(path + QStringLiteral("-shm"));
            movedAside = aside;
            qCWarning(lcPreferences).noquote()
                << QStringLiteral("preferences: the database was unreadable and was moved to %1; "
                                  "starting with empty preferences")
                       .arg(QFileInfo(aside).fileName());
        }
        status = Status::FormatError;
        opened = open(path, busyMs, &imported);
    }
    if (opened != Opened::Yes) {
        openError = error();
        close();
        return opened;
    }
    sqlite().busy_timeout(db, WriteBusyMs);
    onDisk = true;
    putIniAway(imported);
    return opened;
}

void QtPreferenceStore::Database::openFileOrMemory(int busyMs)
{
    if (openFile(busyMs) == Opened::Yes)
        return;
    qCWarning(lcPreferences).noquote()
        << QStringLiteral("preferences cannot be opened (%1); they are kept in memory and "
                          "written once the file opens")
               .arg(openError);
    close();
    status = Status::AccessError;
    onDisk = false;
    bool ignored = false;
    open(QStringLiteral(":memory:"), busyMs, &ignored);
}

void QtPreferenceStore::Database::putIniAway(bool imported)
{
    if (!QFileInfo::exists(iniPath))
        return;
    // The database holds the keys and is newer.
    const QString kept = importedIniPath(iniPath);
    QFile::remove(kept);
    if (QFile::rename(iniPath, kept)) {
        QFile::setPermissions(kept, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(iniPath + QStringLiteral(".lock"));
    }
    if (imported)
        qCInfo(lcPreferences).noquote()
            << QStringLiteral("preferences imported from %1").arg(QFileInfo(iniPath).fileName());
}

// Every key of the INI file, or -1 when one could not be written.
int QtPreferenceStore::Database::importIni(const QString &iniPath)
{
    if (iniPath.isEmpty() || !QFileInfo::exists(iniPath))
        return 0;
    const QSettings ini(iniPath, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("preferences: %1 is not wholly readable; what could be read is "
                              "imported and the file is kept")
                   .arg(QFileInfo(iniPath).fileName());
    int n = 0;
    const QStringList keys = ini.allKeys();
    for (const QString &key : keys) {
        if (putRow(key, fromIni(ini.value(key))) != SQLITE_DONE)
            return -1;
        ++n;
    }
    return n;
}

void QtPreferenceStore::Database::close()
{
    select.finalize();
    upsert.finalize();
    remove.finalize();
    allKeys.finalize();
    exists.finalize();
    if (db)
        sqlite().close_v2(db);
    db = nullptr;
}

std::optional<Stored> QtPreferenceStore::Database::read(const QString &key) const
{
    if (const auto h = held.find(key); h != held.end())
        return h->second;
    if (!select.get())
        return std::nullopt;
    const QByteArray k = key.toUtf8();
    Use use(select);
    bindText(*use, 1, k);
    const int rc = sqlite().step(*use);
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE)
            qCWarning(lcPreferences).noquote()
                << QStringLiteral("preferences could not be read: ") + error();
        return std::nullopt;
    }
    Stored v;
    const int kind = sqlite().column_int(*use, 0);
    auto text = [&] {
        const auto *data = reinterpret_cast<const char *>(sqlite().column_text(*use, 1));
        return std::string_view(data ? data : "", size_t(sqlite().column_bytes(*use, 1)));
    };
    switch (kind) {
    case int(Kind::Int):
    case int(Kind::Bool):
        v.kind = Kind(kind);
        v.integer = sqlite().column_int64(*use, 1);
        break;
    case int(Kind::Double):
        v.kind = Kind::Double;
        v.real = sqlite().column_double(*use, 1);
        break;
    case int(Kind::List): {
        auto list = decodeList(text());
        if (!list)
            return std::nullopt;
        v.kind = Kind::List;
        v.list = std::move(*list);
        break;
    }
    default: {
        const std::string_view t = text();
        v.text = QString::fromUtf8(t.data(), qsizetype(t.size()));
        break;
    }
    }
    return v;
}

int QtPreferenceStore::Database::putRow(const QString &key, const Stored &value)
{
    if (!upsert.get())
        return SQLITE_MISUSE;
    const QByteArray k = key.toUtf8();
    QByteArray text;
    if (value.kind == Kind::Text)
        text = value.text.toUtf8();
    else if (value.kind == Kind::List)
        text = QByteArray::fromStdString(encodeList(value.list));
    Use use(upsert);
    bindText(*use, 1, k);
    sqlite().bind_int(*use, 2, int(value.kind));
    switch (value.kind) {
    case Kind::Text:
    case Kind::List:
        bindText(*use, 3, text);
        break;
    case Kind::Int:
    case Kind::Bool:
        sqlite().bind_int64(*use, 3, value.integer);
        break;
    case Kind::Double:
        sqlite().bind_double(*use, 3, value.real);
        break;
    }
    return sqlite().step(*use);
}

int QtPreferenceStore::Database::eraseRow(const QString &key)
{
    if (!remove.get())
        return SQLITE_MISUSE;
    const QByteArray k = key.toUtf8();
    Use use(remove);
    bindText(*use, 1, k);
    return sqlite().step(*use);
}

void QtPreferenceStore::Database::change(const QString &key, Change value)
{
    if (groupDepth > 0) {
        if (groupFailed)
            return;
        groupSets.emplace_back(key, value);
        if (groupHeld)
            return;
        const int rc = writeRow(key, value);
        if (rc == SQLITE_DONE)
            return;
        if (isBusy(rc)) {
            groupHeld = true;
        } else {
            groupFailed = true;
            groupError = error();
        }
        return;
    }
    if (!writable()) {
        hold(key, std::move(value));
        return;
    }
    const int rc = writeRow(key, value);
    if (rc == SQLITE_DONE)
        return;
    if (isBusy(rc))
        hold(key, std::move(value));
    else
        writeFailed(error());
}

void QtPreferenceStore::Database::hold(const QString &key, Change value)
{
    if (held.empty())
        qCWarning(lcPreferences).noquote()
            << (onDisk ? QStringLiteral("preferences: the database is locked by another process; "
                                        "changes are kept in memory and written when it is free")
                       : QStringLiteral("preferences: the file is not open; changes are kept in "
                                        "memory until it opens"));
    held[key] = std::move(value);
    scheduleRetry();
}

bool QtPreferenceStore::Database::writeHeld()
{
    if (held.empty())
        return true;
    if (!db || !onDisk || !exec("BEGIN IMMEDIATE"))
        return false;
    for (const auto &[key, value] : held) {
        if (writeRow(key, value) != SQLITE_DONE) {
            exec("ROLLBACK");
            return false;
        }
    }
    if (!exec("COMMIT")) {
        if (!sqlite().get_autocommit(db))
            exec("ROLLBACK");
        return false;
    }
    qCInfo(lcPreferences).noquote()
        << QStringLiteral("preferences: %1 held changes are on disk").arg(held.size());
    held.clear();
    return true;
}

void QtPreferenceStore::Database::scheduleRetry()
{
    // Tried from the thread that writes; without an event loop only the next write tries.
    if (!retryTimer) {
        if (!QCoreApplication::instance())
            return;
        retryTimer = std::make_unique<QTimer>();
        retryTimer->setSingleShot(true);
        QObject::connect(retryTimer.get(), &QTimer::timeout, [this] { retry(); });
    }
    if (!retryTimer->isActive())
        retryTimer->start(retryDelay);
}

void QtPreferenceStore::Database::retry()
{
    if (groupDepth > 0)
        return scheduleRetry();
    if (!onDisk) {
        close();
        if (openFile(WriteBusyMs) != Opened::Yes) {
            bool ignored = false;
            open(QStringLiteral(":memory:"), WriteBusyMs, &ignored);
        } else {
            qCInfo(lcPreferences).noquote()
                << QStringLiteral("preferences: the file is open again");
        }
    }
    if (writeHeld()) {
        retryDelay = FirstRetry;
        return;
    }
    retryDelay = std::min(retryDelay * 2, LastRetry);
    scheduleRetry();
}

void QtPreferenceStore::Database::writeFailed(const QString &why)
{
    status = Status::AccessError;
    qCWarning(lcPreferences).noquote()
        << QStringLiteral("preferences could not be written: ") + why;
}

// ---------------------------------------------------------------- the store

QtPreferenceStore::QtPreferenceStore(const QString &databasePath, const QString &legacyIniPath)
    : m_db(std::make_unique<Database>(databasePath,
                                      legacyIniPath.isEmpty()
                                          ? QFileInfo(databasePath).absolutePath()
                                                + QStringLiteral("/preferences.ini")
                                          : legacyIniPath))
{
    m_db->openFileOrMemory(startBusyMs());
}

QtPreferenceStore::~QtPreferenceStore() = default;

QString QtPreferenceStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
           + QStringLiteral("/preferences.db");
}

QString QtPreferenceStore::importedIniPath(const QString &legacyIniPath)
{
    return legacyIniPath + QStringLiteral(".imported");
}

QtPreferenceStore::Status QtPreferenceStore::status() const
{
    return m_db->status;
}

QString QtPreferenceStore::filePath() const
{
    return m_db->path;
}

QString QtPreferenceStore::movedAsidePath() const
{
    return m_db->movedAside;
}

bool QtPreferenceStore::contains(const QString &key) const
{
    if (const auto h = m_db->held.find(key); h != m_db->held.end())
        return h->second.has_value();
    if (!m_db->exists.get())
        return false;
    const QByteArray k = key.toUtf8();
    Use use(m_db->exists);
    bindText(*use, 1, k);
    return sqlite().step(*use) == SQLITE_ROW;
}

std::optional<QString> QtPreferenceStore::getString(const QString &key) const
{
    const auto v = m_db->read(key);
    if (!v)
        return std::nullopt;
    return textForm(*v);
}

std::optional<qint64> QtPreferenceStore::getInt(const QString &key) const
{
    const auto v = m_db->read(key);
    if (!v)
        return std::nullopt;
    if (v->kind == Kind::Int)
        return v->integer;
    bool ok = false;
    const qint64 n = textForm(*v).toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<double> QtPreferenceStore::getDouble(const QString &key) const
{
    const auto v = m_db->read(key);
    if (!v)
        return std::nullopt;
    if (v->kind == Kind::Double)
        return v->real;
    if (v->kind == Kind::Int)
        return double(v->integer);
    bool ok = false;
    const double d = textForm(*v).toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

std::optional<bool> QtPreferenceStore::getBool(const QString &key) const
{
    const auto v = m_db->read(key);
    if (!v)
        return std::nullopt;
    if (v->kind == Kind::Bool)
        return v->integer != 0;
    const QString s = textForm(*v);
    if (s == QLatin1String("true"))
        return true;
    if (s == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<QStringList> QtPreferenceStore::getStringList(const QString &key) const
{
    const auto v = m_db->read(key);
    if (!v)
        return std::nullopt;
    if (v->kind == Kind::List)
        return v->list;
    return QStringList{textForm(*v)};
}

void QtPreferenceStore::setString(const QString &key, const QString &value)
{
    m_db->change(key, textValue(value));
}

void QtPreferenceStore::setInt(const QString &key, qint64 value)
{
    m_db->change(key, Stored{.kind = Kind::Int, .integer = value});
}

void QtPreferenceStore::setDouble(const QString &key, double value)
{
    m_db->change(key, Stored{.kind = Kind::Double, .real = value});
}

void QtPreferenceStore::setBool(const QString &key, bool value)
{
    m_db->change(key, Stored{.kind = Kind::Bool, .integer = value ? 1 : 0});
}

void QtPreferenceStore::setStringList(const QString &key, const QStringList &value)
{
    m_db->change(key, Stored{.kind = Kind::List, .list = value});
}

void QtPreferenceStore::remove(const QString &key)
{
    m_db->change(key, std::nullopt);
}

QStringList QtPreferenceStore::keys() const
{
    QStringList out;
    if (!m_db->allKeys.get())
        return out;
    Use use(m_db->allKeys);
    int rc;
    while ((rc = sqlite().step(*use)) == SQLITE_ROW) {
        const auto *data = reinterpret_cast<const char *>(sqlite().column_text(*use, 0));
        out << QString::fromUtf8(data ? data : "", sqlite().column_bytes(*use, 0));
    }
    if (rc != SQLITE_DONE)
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("preferences could not be read: ") + m_db->error();
    if (m_db->held.empty())
        return out;
    for (const auto &[key, value] : m_db->held) {
        const bool listed = out.contains(key);
        if (value && !listed)
            out << key;
        else if (!value && listed)
            out.removeOne(key);
    }
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) {
        return a.toUtf8() < b.toUtf8();
    });
    return out;
}

void QtPreferenceStore::flush() {}

void QtPreferenceStore::compact()
{
    if (m_db->writable())
        m_db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

bool QtPreferenceStore::group(const std::function<void()> &sets)
{
    Database &d = *m_db;
    if (d.groupDepth > 0) {
        ++d.groupDepth;
        try {
            sets();
        } catch (...) {
            --d.groupDepth;
            throw;
        }
        --d.groupDepth;
        return true;
    }
    d.groupSets.clear();
    d.groupFailed = false;
    d.groupHeld = !d.writable();
    d.groupError.clear();
    bool begun = false;
    if (!d.groupHeld) {
        begun = d.exec("BEGIN IMMEDIATE");
        if (!begun) {
            if (isBusy(sqlite().extended_errcode(d.db))) {
                d.groupHeld = true;
            } else {
                d.groupFailed = true;
                d.groupError = d.error();
            }
        }
    }
    d.groupDepth = 1;
    auto rollback = [&] {
        if (d.db && !sqlite().get_autocommit(d.db))
            d.exec("ROLLBACK");
    };
    try {
        sets();
    } catch (...) {
        d.groupDepth = 0;
        d.groupSets.clear();
        rollback();
        throw;
    }
    d.groupDepth = 0;
    if (begun && !d.groupFailed && !d.groupHeld) {
        if (beforeCommitHook())
            beforeCommitHook()();
        if (!d.exec("COMMIT")) {
            if (isBusy(sqlite().extended_errcode(d.db))) {
                d.groupHeld = true;
            } else {
                d.groupFailed = true;
                d.groupError = d.error();
            }
        }
    }
    auto changes = std::exchange(d.groupSets, {});
    if (d.groupFailed) {
        rollback();
        d.writeFailed(d.groupError);
        return false;
    }
    if (d.groupHeld) {
        // Kept whole in memory and written by the retry; the caller learns it is not on disk.
        rollback();
        for (auto &[key, value] : changes)
            d.hold(key, std::move(value));
        return false;
    }
    return true;
}

bool QtPreferenceStore::onDevice() const
{
    return m_db->onDisk && m_db->held.empty();
}

void QtPreferenceStore::setStartBusyTimeoutForTests(std::chrono::milliseconds timeout)
{
    startBusyMs() = int(timeout.count());
}

void QtPreferenceStore::setBeforeCommitHook(std::function<void()> hook)
{
    beforeCommitHook() = std::move(hook);
}

void QtPreferenceStore::limitPagesForTests(int pages)
{
    const QByteArray sql = "PRAGMA max_page_count = " + QByteArray::number(pages);
    m_db->exec(sql.constData());
}

} // namespace tovu
