#pragma once

// The shell's preference store: one SQLite database of key -> typed value.

#include "platform_plugins.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace tovu {

// One table of key, kind and value in a database in WAL mode. Each set is one prepared statement
// and, outside a group, one transaction with one sync; `group` makes its sets one transaction.
// The database and its side files are kept at mode 0600.
//
// Writes never wait long for a lock: they run on the thread that paints. A write that cannot
// reach the file now (another process holds its lock, or the file could not be opened at start
// and the store runs in memory) is held in memory, read back by the getters, and written from a
// timer (on the writing thread) with a delay that grows, in one transaction with every other held
// change; a group that ends held tells false, as it is not on the device. A store that runs in
// memory tries to open its file again at each of those retries.
//
// At the first start an existing INI file of the earlier store is imported, every key with the
// kind its text shows, and then kept under another name. A database that cannot be read is
// moved aside for inspection and the store starts empty.
//
// Values read back through another kind's getter go through the value's text form, the way the
// INI file answered them: an integer reads as a text, a text "true" as a boolean, a list as its
// texts joined by commas.
class QtPreferenceStore final : public PreferenceStore
{
public:
    // As QSettings reports it: a write that failed, or a database that was unreadable at start.
    enum class Status { NoError, AccessError, FormatError };

    // `legacyIniPath` defaults to "preferences.ini" beside the database.
    explicit QtPreferenceStore(const QString &databasePath, const QString &legacyIniPath = {});
    ~QtPreferenceStore() override;
    static QString defaultFilePath();

    bool contains(const QString &key) const override;
    std::optional<QString> getString(const QString &key) const override;
    std::optional<qint64> getInt(const QString &key) const override;
    std::optional<double> getDouble(const QString &key) const override;
    std::optional<bool> getBool(const QString &key) const override;
    std::optional<QStringList> getStringList(const QString &key) const override;
    void setString(const QString &key, const QString &value) override;
    void setInt(const QString &key, qint64 value) override;
    void setDouble(const QString &key, double value) override;
    void setBool(const QString &key, bool value) override;
    void setStringList(const QString &key, const QStringList &value) override;
    void remove(const QString &key) override;
    QStringList keys() const override;
    // Every committed write is already on disk.
    void flush() override;
    // Checkpoints the log into the file and cuts it back to nothing.
    void compact() override;
    bool group(const std::function<void()> &sets) override;

    // The last failure, NoError while none happened.
    Status status() const;
    // Whether every change made is on disk: the file is open and nothing is held.
    bool onDevice() const;
    QString filePath() const;
    // Where a database found unreadable at start was moved; empty when none was.
    QString movedAsidePath() const;
    // The name under which an imported INI file is kept.
    static QString importedIniPath(const QString &legacyIniPath);

    // Tests: called inside the outermost group after its sets, right before the commit.
    static void setBeforeCommitHook(std::function<void()> hook);
    // Tests: a database that may not grow past `pages` pages, as on a full disk.
    void limitPagesForTests(int pages);
    // Tests: how long the open at start waits for another process's lock (5 s unless set).
    static void setStartBusyTimeoutForTests(std::chrono::milliseconds timeout);

private:
    class Database;
    std::unique_ptr<Database> m_db;
};

} // namespace tovu
