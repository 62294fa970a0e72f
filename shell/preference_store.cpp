#include "preference_store.h"

#include "api_json.h"
#include "build_config.h"
#include "system_library.h"
#include "test_seams.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>

#include <sqlite3.h>

#include <cmath>
#include <fcntl.h>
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

const TestSeam preferenceCommitSeam("preference store commit hook",
                                    [] { beforeCommitHook() = {}; });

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

    explicit Database(QString filePath)
        : path(std::move(filePath))
    {}
    ~Database() { close(); }

    Opened open(const QString &target, const QString &iniPath, bool *imported);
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
    bool put(const QString &key, const Stored &value);
    bool erase(const QString &key);
    // A write outside a group is its own transaction; inside one a failure spoils the group.
    void wrote(bool ok);
    void writeFailed(const QString &why);

    QString path;
    QString movedAside;
    sqlite3 *db = nullptr;
    Statement select, upsert, remove, allKeys, exists;
    Status status = Status::NoError;
    int groupDepth = 0;
    bool groupFailed = false;
    QString groupError;

private:
    int importIni(const QString &iniPath);
};

QtPreferenceStore::Database::Opened QtPreferenceStore::Database::open(const QString &target,
                                                                      const QString &iniPath,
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
    sqlite().busy_timeout(db, 5000);
    // Values run to hundreds of kilobytes (the queues, the menu, the active orders): larger pages
    // mean fewer of them per value (a new database only), and a cache that holds the large values
    // spares reading their old pages again when they are replaced.
    if (!exec("PRAGMA page_size=16384") || !exec("PRAGMA cache_size=-16384"))
        return failed(sqlite().extended_errcode(db));
    // WAL: a commit appends to the log and syncs it once; a kill leaves the last commit whole.
    if (sqlite().exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK)
        return failed(sqlite().extended_errcode(db));
    if (!exec("PRAGMA synchronous=FULL"))
        return failed(sqlite().extended_errcode(db));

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

    if (!exec("BEGIN IMMEDIATE"))
        return failed(sqlite().extended_errcode(db));
    // Ends the open transaction; the result is `as`, else told by the last error.
    auto abandon = [&](std::optional<Opened> as = std::nullopt) {
        const int code = sqlite().extended_errcode(db);
        if (!sqlite().get_autocommit(db))
            exec("ROLLBACK");
        return as.value_or(failed(code));
    };
    int version = 0;
    {
        Statement v;
        if (v.prepare(db, "PRAGMA user_version") != SQLITE_OK)
            return abandon();
        Use use(v);
        if (sqlite().step(*use) != SQLITE_ROW)
            return abandon();
        version = sqlite().column_int(*use, 0);
    }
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
    }
    if (!exec("COMMIT"))
        return abandon();
    return Opened::Yes;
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
        if (!put(key, fromIni(ini.value(key))))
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

bool QtPreferenceStore::Database::put(const QString &key, const Stored &value)
{
    if (groupDepth > 0 && groupFailed)
        return false;
    if (!upsert.get()) {
        wrote(false);
        return false;
    }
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
    const bool ok = sqlite().step(*use) == SQLITE_DONE;
    wrote(ok);
    return ok;
}

bool QtPreferenceStore::Database::erase(const QString &key)
{
    if (groupDepth > 0 && groupFailed)
        return false;
    if (!remove.get()) {
        wrote(false);
        return false;
    }
    const QByteArray k = key.toUtf8();
    Use use(remove);
    bindText(*use, 1, k);
    const bool ok = sqlite().step(*use) == SQLITE_DONE;
    wrote(ok);
    return ok;
}

void QtPreferenceStore::Database::wrote(bool ok)
{
    if (ok)
        return;
    if (groupDepth > 0) {
        groupFailed = true;
        groupError = error();
        return;
    }
    writeFailed(error());
}

void QtPreferenceStore::Database::writeFailed(const QString &why)
{
    status = Status::AccessError;
    qCWarning(lcPreferences).noquote()
        << QStringLiteral("preferences could not be written: ") + why;
}

// ---------------------------------------------------------------- the store

QtPreferenceStore::QtPreferenceStore(const QString &databasePath, const QString &legacyIniPath)
    : m_db(std::make_unique<Database>(databasePath))
{
    const QString iniPath = legacyIniPath.isEmpty() ? QFileInfo(databasePath).absolutePath()
                                                          + QStringLiteral("/preferences.ini")
                                                    : legacyIniPath;
    QDir().mkpath(QFileInfo(databasePath).absolutePath());
    bool imported = false;
    Database::Opened opened = m_db->open(databasePath, iniPath, &imported);
    if (opened == Database::Opened::Corrupt) {
        m_db->close();
        const QString stem
            = databasePath + QStringLiteral(".corrupt-")
              + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString aside = stem;
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = stem + QLatin1Char('-') + QString::number(n);
        if (QFile::rename(databasePath, aside)) {
            // The log may hold the last changes: it goes with the file. The index is rebuilt.
            QFile::rename(databasePath + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
            QFile::remove(databasePath + QStringLiteral("-shm"));
            m_db->movedAside = aside;
            qCWarning(lcPreferences).noquote()
                << QStringLiteral("preferences: the database was unreadable and was moved to %1; "
                                  "starting with empty preferences")
                       .arg(QFileInfo(aside).fileName());
        }
        m_db->status = Status::FormatError;
        opened = m_db->open(databasePath, iniPath, &imported);
    }
    if (opened != Database::Opened::Yes) {
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("preferences cannot be opened (%1); this session keeps them in "
                              "memory only")
                   .arg(m_db->error());
        m_db->close();
        m_db->status = Status::AccessError;
        bool ignored = false;
        m_db->open(QStringLiteral(":memory:"), iniPath, &ignored);
        return;
    }
    if (QFileInfo::exists(iniPath)) {
        // Imported now, or by a run that ended before it could put the file away: the database
        // holds the keys and is newer.
        const QString kept = importedIniPath(iniPath);
        QFile::remove(kept);
        if (QFile::rename(iniPath, kept)) {
            QFile::setPermissions(kept, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QFile::remove(iniPath + QStringLiteral(".lock"));
        }
        if (imported)
            qCInfo(lcPreferences).noquote() << QStringLiteral("preferences imported from %1")
                                                   .arg(QFileInfo(iniPath).fileName());
    }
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
    m_db->put(key, textValue(value));
}

void QtPreferenceStore::setInt(const QString &key, qint64 value)
{
    m_db->put(key, {.kind = Kind::Int, .integer = value});
}

void QtPreferenceStore::setDouble(const QString &key, double value)
{
    m_db->put(key, {.kind = Kind::Double, .real = value});
}

void QtPreferenceStore::setBool(const QString &key, bool value)
{
    m_db->put(key, {.kind = Kind::Bool, .integer = value ? 1 : 0});
}

void QtPreferenceStore::setStringList(const QString &key, const QStringList &value)
{
    m_db->put(key, {.kind = Kind::List, .list = value});
}

void QtPreferenceStore::remove(const QString &key)
{
    m_db->erase(key);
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
    return out;
}

void QtPreferenceStore::flush() {}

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
    const bool begun = d.db && d.exec("BEGIN IMMEDIATE");
    d.groupDepth = 1;
    d.groupFailed = !begun;
    d.groupError = begun ? QString() : d.error();
    try {
        sets();
    } catch (...) {
        d.groupDepth = 0;
        if (begun)
            d.exec("ROLLBACK");
        throw;
    }
    d.groupDepth = 0;
    if (begun && !d.groupFailed) {
        if (beforeCommitHook())
            beforeCommitHook()();
        if (!d.exec("COMMIT")) {
            d.groupFailed = true;
            d.groupError = d.error();
        }
    }
    if (d.groupFailed) {
        if (d.db && !sqlite().get_autocommit(d.db))
            d.exec("ROLLBACK");
        d.writeFailed(d.groupError);
        return false;
    }
    return true;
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
