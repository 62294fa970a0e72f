/*
 * Opens an SQLite database through C functions looked up at run time and keeps an exclusive
 * transaction open until release() or destruction. The constructor does all the work and throws
 * nothing of its own on failure, so a test has to check locked() before it relies on the lock.
 */
#pragma once

#include "build_config.h"
#include "system_library.h"

#include <QFile>
#include <QString>

namespace tovu::test {

// Another process's connection to the database, holding its lock: `BEGIN EXCLUSIVE` keeps
// writers out; in exclusive locking mode readers too.
class OtherConnection final
{
public:
    OtherConnection(const QString &path, bool lockOutReaders)
    {
        // Static, so the library is loaded once and stays loaded while the function pointers of
        // any instance are in use.
        static const SystemLibrary library(build::SqliteLibrary);
        m_open = library.function<int(const char *, void **, int, const char *)>("sqlite3_open_v2");
        m_exec
            = library.function<int(void *, const char *, void *, void *, char **)>("sqlite3_exec");
        m_close = library.function<int(void *)>("sqlite3_close_v2");
        if (!m_open || !m_exec || !m_close)
            return;
        // Without the create flag a missing database is an error, and the lock stays untaken.
        constexpr int ReadWrite = 0x2;
        if (m_open(QFile::encodeName(path).constData(), &m_db, ReadWrite, nullptr) != 0)
            return;
        const char *sql = lockOutReaders ? "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                                           "CREATE TABLE IF NOT EXISTS other (x); "
                                           "INSERT INTO other VALUES (1)"
                                         : "BEGIN EXCLUSIVE";
        m_locked = m_exec(m_db, sql, nullptr, nullptr, nullptr) == 0;
    }
    ~OtherConnection() { release(); }
    OtherConnection(const OtherConnection &) = delete;
    OtherConnection &operator=(const OtherConnection &) = delete;

    bool locked() const { return m_locked; }
    void release()
    {
        // SQLite can hand out a handle even when opening fails, so it is closed whenever there is
        // one. Clearing it lets the destructor follow an explicit release().
        if (m_db)
            m_close(m_db); // the open transaction rolls back
        m_db = nullptr;
    }

private:
    int (*m_open)(const char *, void **, int, const char *) = nullptr;
    int (*m_exec)(void *, const char *, void *, void *, char **) = nullptr;
    int (*m_close)(void *) = nullptr;
    void *m_db = nullptr;
    bool m_locked = false;
};

} // namespace tovu::test
