// The outbox on the shell's own preference store: which copy of the queues loads after the
// preferences or the journal could not be written, or after the database was found unreadable.

#include "api_base.h"
#include "api_json.h"
#include "loopback.h"
#include "offline_store.h"
#include "other_connection.h"
#include "outbox_journal.h"
#include "preference_store.h"
#include "printers.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

using namespace tovu;
using namespace std::chrono_literals;

namespace {

// The location that each till here is started for; the journal's file is found by it, and order()
// carries the same id.
const QString Loc = QStringLiteral("loc-1");

QString dbPath()
{
    return test::testRoot() + QStringLiteral("/config/preferences.db");
}

// An order with a long note, so that its rows need pages of their own.
boost::json::object order(const QString &uuid)
{
    // 20000 characters take almost five pages of 4096 bytes, so an order cannot slip into the free
    // room of a page the database already has. The clientUuid is what outboxIds() reads back.
    return boost::json::object{{"clientUuid", json::jstr(uuid)},
                               {"locationId", "loc-1"},
                               {"lines", boost::json::array{}},
                               {"total", 0},
                               {"payments", boost::json::array{}},
                               {"note", std::string(20000, 'n')},
                               {"source", "pos"}};
}

// Whether this test's thread may mount file systems of its own: in a mount namespace of its own
// whose mounts stay private to it, so that nothing mounted here is seen outside or outlives the
// process. Needs the right to mount (a root test run); the tests fall back to injected faults.
bool ownMounts()
{
    // Decided once for the process, at the first call. unshare moves the calling thread into the
    // new namespace, and threads that it starts later inherit it.
    static const bool ok = [] {
        if (::unshare(CLONE_NEWNS) != 0)
            return false;
        // A new namespace copies how mounts are shared. Where the root is shared, a mount made
        // here would still spread outside unless the whole tree is made private first.
        return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    return ok;
}

// A small tmpfs over a folder: filled to the last byte, made read-only, and given back.
class SmallDisk final
{
public:
    explicit SmallDisk(const QString &path)
        : m_path(QFile::encodeName(path))
    {
        // A mount needs an existing folder to sit on. Whatever the folder held before is hidden
        // while the disk is mounted.
        QDir().mkpath(path);
        // Without the right to mount, the second call is not tried and the folder stays an
        // ordinary one, so callers check mounted() before they fill it or make it read-only.
        m_mounted
            = ownMounts()
              && ::mount("tovu-test", m_path.constData(), "tmpfs", 0, "size=4m,mode=0700") == 0;
    }
    ~SmallDisk()
    {
        // MNT_DETACH takes the mount out of the tree even if a file on it is still open, where a
        // plain unmount would fail as busy.
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }

    // Writes a filler file until the disk refuses another byte.
    void fill()
    {
        const QByteArray filler = m_path + "/filler";
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // A fatal failure leaves only this function, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_GE(fd, 0);
        // Whole chunks fill the disk quickly; the single bytes after them take any room too small
        // for a chunk, so that not even a short write fits later.
        const std::string chunk(4096, 'f');
        while (::write(fd, chunk.data(), chunk.size()) > 0) {
        }
        for (char c = 'f'; ::write(fd, &c, 1) > 0;) {
        }
        // Has to follow the failed write directly, as another call in between could change errno.
        // Any other error would mean the disk is not really full.
        EXPECT_EQ(errno, ENOSPC);
        ::close(fd);
    }
    void unfill() { ::unlink(QByteArray(m_path + "/filler").constData()); }
    void setReadOnly(bool readOnly)
    {
        // The size and mode are repeated so that the remount keeps them. Linux refuses to turn a
        // file system read-only while a file on it is open for writing, and the assertion then
        // prints the reason.
        ASSERT_EQ(::mount(nullptr,
                          m_path.constData(),
                          nullptr,
                          MS_REMOUNT | (readOnly ? MS_RDONLY : 0),
                          "size=4m,mode=0700"),
                  0)
            << std::strerror(errno);
    }

private:
    QByteArray m_path;
    bool m_mounted = false;
};

// A till that can be stopped and started again on the same files, so a test can tell what reached
// the disk from what was only in memory. Each test sets a fault, adds orders, restarts and
// compares the ids in the outbox with those it took.
class OutboxOnShellPreferences : public ::testing::Test
{
protected:
    void SetUp() override { setApiBase(test::closedLoopbackBase()); }

    // A till started on the database: the store of loc-1 on a fresh preference store.
    void startTill()
    {
        // Stopping first makes a second call a restart: nothing held in memory survives, and the
        // queues can come only from the database or the journal.
        stopTill();
        prefs = std::make_unique<QtPreferenceStore>(dbPath());
        store = OfflineStore::createForTests(prefs.get(), Loc);
        // Switched off before start(), since an order that got sent would leave the outbox the
        // tests compare.
        store->setAutomaticSync(false);
        test::await(store->start(Loc));
    }
    void stopTill()
    {
        // A replay still running uses the store, so it is given time to end. The store then goes
        // before the preferences, because it was created with a pointer to them.
        if (store)
            test::waitUntil([&] { return !store->replaying(); });
        store.reset();
        prefs.reset();
    }
    void TearDown() override { stopTill(); }
    // No till, no database and no journal folder yet.
    void startAfresh()
    {
        // The till is stopped before its files are deleted, so that no open database is left
        // behind on a removed file.
        stopTill();
        QDir(test::testRoot() + QStringLiteral("/config")).removeRecursively();
        QDir(*OutboxJournal::dir()).removeRecursively();
        OutboxJournal::resetDirectoryForTests();
        // The hook is static and outlives a till: without this, the fault of one case would carry
        // over into the next.
        OutboxJournal::setBeforeWriteHook({});
    }

    void enqueue(const QString &uuid)
    {
        const boost::json::object entry = order(uuid);
        test::await(store->enqueueOrder(entry));
    }

    QStringList outboxIds() const
    {
        QStringList ids;
        // An order without an id still adds an empty string, so it makes a comparison fail where
        // skipping it would hide it.
        for (const auto &e : store->outbox())
            ids << json::optionalString(e, "clientUuid").value_or(QString());
        return ids;
    }

    // Declared before the store and so destroyed after it, in keeping with the order in
    // stopTill().
    std::unique_ptr<QtPreferenceStore> prefs;
    std::unique_ptr<OfflineStore> store;
};

} // namespace

TEST_F(OutboxOnShellPreferences, TheNewerCopyLoadsWhenTheOtherCouldNotBeWritten)
{
    // Each fault stops one of the two copies while the other goes on, so after it the two
    // disagree.
    const struct
    {
        const char *name;
        std::function<void(QtPreferenceStore &)> fault;
    } cases[] = {
        {"the preferences' disk is full",
         [](QtPreferenceStore &prefs) {
             // A database held to one page cannot grow, so the later orders reach only the
             // journal.
             prefs.limitPagesForTests(1);
         }},
        {"the journal cannot be written",
         [](QtPreferenceStore &) {
             OutboxJournal::setBeforeWriteHook([] { throw std::runtime_error("no space left"); });
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        startTill();
        enqueue(QStringLiteral("a"));
        // Order a is in both copies by now; b and c get into one of them only. Loading the stale
        // copy would give just a.
        c.fault(*prefs);
        enqueue(QStringLiteral("b"));
        enqueue(QStringLiteral("c"));
        // The journal's hook is still set in its case, so loading must not depend on a journal
        // write either.
        startTill();
        EXPECT_EQ(outboxIds(),
                  (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    }
}

TEST_F(OutboxOnShellPreferences, AnUnreadableDatabaseStartsEmptyAndTheJournalRestoresTheQueues)
{
    startTill();
    // An ordinary preference, not part of the queues: it is lost with the damaged database, while
    // the queues come back from the journal.
    prefs->setString(QStringLiteral("tovu.device.id"), QStringLiteral("dev-1"));
    enqueue(QStringLiteral("a"));
    enqueue(QStringLiteral("b"));
    stopTill();

    QFile file(dbPath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Opened without truncating, so only the first 26 bytes change. That covers the 16-byte
    // signature at the start of an SQLite file, and the rest stays as it was.
    file.write("this is no sqlite database");
    file.close();

    startTill();
    EXPECT_FALSE(prefs->movedAsidePath().isEmpty());
    // The status goes on telling what was found at the start, although the till now works on a new
    // database.
    EXPECT_EQ(prefs->status(), QtPreferenceStore::Status::FormatError);
    EXPECT_FALSE(prefs->contains(QStringLiteral("tovu.device.id")));
    EXPECT_EQ(outboxIds(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The preference copy is whole again with the next change.
    enqueue(QStringLiteral("c"));
    // With the journal gone, the ids can come only from the preferences. The new database never
    // saw a and b being taken, so saving c must have written the whole queue.
    QFile::remove(*OutboxJournal::filePath(Loc));
    startTill();
    EXPECT_EQ(outboxIds(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

TEST_F(OutboxOnShellPreferences, SalesTakenWhileNeitherCopyCanBeWrittenStayInMemoryAndReachTheDisk)
{
    // Full and ReadOnly need small disks of their own, Injected needs no right to mount. The table
    // uses Injected for both copies or for neither, which is why testing the journal's fault alone
    // decides about the disks.
    enum class Fault { Full, ReadOnly, Injected };
    const struct
    {
        const char *name;
        Fault journal;
        Fault prefs;
    } cases[] = {
        {"both disks full", Fault::Full, Fault::Full},
        {"the journal's folder read-only, the preferences' disk full",
         Fault::ReadOnly,
         Fault::Full},
        {"injected: a journal that fails every write, a one-page database",
         Fault::Injected,
         Fault::Injected},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        const QString journalDir = *OutboxJournal::dir();
        // Local to the round, so both disks are unmounted at its end, also when the round is
        // skipped.
        std::optional<SmallDisk> journalDisk, prefsDisk;
        if (c.journal != Fault::Injected) {
            // Mounted before the till starts, so that its files are created on the small disks and
            // not underneath them.
            journalDisk.emplace(journalDir);
            prefsDisk.emplace(test::testRoot() + QStringLiteral("/config"));
            if (!journalDisk->mounted() || !prefsDisk->mounted()) {
                std::printf("[ skipped  ] %s: no small disk can be mounted here\n", c.name);
                continue;
            }
        }
        startTill();
        const boost::json::object first = order(QStringLiteral("a"));
        test::await(store->enqueueOrder(first));
        ASSERT_TRUE(store->savedOnDevice());
        // Attached after the first order is saved, so it counts only the changes from here on: one
        // when saving stops, a second when it works again.
        QSignalSpy changes(store.get(), &OfflineStore::savedOnDeviceChanged);

        if (c.journal == Fault::Full)
            ASSERT_NO_FATAL_FAILURE(journalDisk->fill());
        else if (c.journal == Fault::ReadOnly)
            ASSERT_NO_FATAL_FAILURE(journalDisk->setReadOnly(true));
        else
            OutboxJournal::setBeforeWriteHook([] { throw std::runtime_error("no space left"); });
        if (c.prefs == Fault::Full)
            ASSERT_NO_FATAL_FAILURE(prefsDisk->fill());
        else
            prefs->limitPagesForTests(1);

        QStringList taken{QStringLiteral("a")};
        for (int i = 1; i <= 20; ++i) {
            taken << QStringLiteral("b%1").arg(i);
            const boost::json::object sale = order(taken.last());
            test::await(store->enqueueOrder(sale));
        }
        EXPECT_FALSE(store->savedOnDevice());
        // Twenty orders go unsaved, but the state changes once, so the signal must not repeat for
        // each of them.
        EXPECT_EQ(changes.count(), 1);
        EXPECT_EQ(outboxIds(), taken);

        // The disk takes writes again: the store's own retry writes what it kept.
        if (c.journal == Fault::Full)
            journalDisk->unfill();
        else if (c.journal == Fault::ReadOnly)
            ASSERT_NO_FATAL_FAILURE(journalDisk->setReadOnly(false));
        else
            OutboxJournal::setBeforeWriteHook({});
        if (c.prefs == Fault::Full)
            prefsDisk->unfill();
        else
            prefs->limitPagesForTests(100000);
        // No order is added after the fault is gone, so the store has to write on its own.
        EXPECT_TRUE(test::waitUntil([&] { return store->savedOnDevice(); }, 10s));
        EXPECT_EQ(changes.count(), 2);

        // The restart drops the copy in memory: what loads now was really on the disk.
        startTill();
        EXPECT_EQ(outboxIds(), taken);
        // The till has to close its files before the disks of this round are unmounted.
        stopTill();
    }
}

TEST_F(OutboxOnShellPreferences, EverySaleIsOnDiskOrHeldWithTheWarningWhateverFailedAtStart)
{
    enum class Start { DiskFull, Locked, LockedForReaders, ReadOnly, Corrupt };
    const struct
    {
        const char *name;
        Start fault;
    } cases[] = {
        {"the preferences' disk full from the start", Start::DiskFull},
        {"the database locked by another process longer than the wait at start", Start::Locked},
        {"the database locked for readers too", Start::LockedForReaders},
        {"the preferences' folder read-only", Start::ReadOnly},
        {"the database corrupt", Start::Corrupt},
    };
    const QString configDir = test::testRoot() + QStringLiteral("/config");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        std::optional<SmallDisk> disk;
        std::optional<test::OtherConnection> other;
        // These two start on an empty disk with no database at all; the other three need one from
        // an earlier run to lock or to damage.
        if (c.fault == Start::DiskFull || c.fault == Start::ReadOnly) {
            disk.emplace(configDir);
            if (!disk->mounted()) {
                std::printf("[ skipped  ] %s: no small disk can be mounted here\n", c.name);
                continue;
            }
        } else {
            // A database of an earlier run.
            startTill();
            stopTill();
        }
        switch (c.fault) {
        case Start::DiskFull:
            ASSERT_NO_FATAL_FAILURE(disk->fill());
            break;
        case Start::ReadOnly:
            ASSERT_NO_FATAL_FAILURE(disk->setReadOnly(true));
            break;
        case Start::Locked:
        case Start::LockedForReaders:
            // Kept in a variable of the round, because the lock lasts only as long as this
            // connection. It is taken before the till starts and let go near the end.
            other.emplace(dbPath(), c.fault == Start::LockedForReaders);
            ASSERT_TRUE(other->locked());
            break;
        case Start::Corrupt: {
            QFile file(dbPath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Replaces the whole file, so nothing of the old database can be read. The braces
            // close the file, and with that write it out, before the till opens it.
            file.write(QByteArray(64 * 1024, 'x'));
            break;
        }
        }
        // The lock is not released while the till starts, so the wait is spent in full; 200 ms
        // keeps that short. It has to be set before startTill() creates the preference store.
        QtPreferenceStore::setStartBusyTimeoutForTests(200ms);
        startTill();
        QSignalSpy changes(store.get(), &OfflineStore::savedOnDeviceChanged);

        QStringList taken;
        // Reads the journal from the disk again and compares all its ids, in order, with the
        // orders taken so far. A missing or unreadable journal counts as not holding them.
        auto journalHolds = [&] {
            const auto journal = OutboxJournal::read(Loc);
            if (!journal)
                return false;
            const auto copy = readQueueCopy(*journal);
            if (!std::holds_alternative<QueueCopy>(copy))
                return false;
            QStringList ids;
            for (const auto &e : std::get<QueueCopy>(copy).outbox)
                ids << json::optionalString(e, "clientUuid").value_or(QString());
            return ids == taken;
        };
        auto sell = [&](const QString &uuid) {
            // Added before the order is queued, so that journalHolds() already asks for this one
            // too.
            taken << uuid;
            QElapsedTimer clock;
            clock.start();
            enqueue(uuid);
            // A store that cannot write does not wait for the lock (it took the five seconds of
            // the busy time-out before); the bound only tells waiting from not waiting, the speed
            // is the benchmarks'. The database moved aside works as usual, at the disk's speed.
            if (c.fault != Start::Corrupt) {
                EXPECT_LT(clock.elapsed(), 1000) << "sale " << uuid.toStdString();
            }
            // Told as saved only when one copy on disk holds it.
            EXPECT_EQ(store->savedOnDevice(), journalHolds() || prefs->onDevice())
                << "sale " << uuid.toStdString();
        };
        for (const char *uuid : {"a1", "a2", "a3"})
            sell(QString::fromLatin1(uuid));
        // A corrupt database is replaced by a new one that takes writes; in the other four cases
        // the journal alone has held the orders up to here.
        EXPECT_EQ(prefs->onDevice(), c.fault == Start::Corrupt);

        // The journal fails later.
        OutboxJournal::setBeforeWriteHook([] { throw std::runtime_error("no space left"); });
        // From here on the corrupt case is saved by the preferences only, and the others have no
        // copy on disk that is up to date.
        for (const char *uuid : {"b1", "b2", "b3"})
            sell(QString::fromLatin1(uuid));
        EXPECT_EQ(outboxIds(), taken);
        if (c.fault == Start::Corrupt) {
            EXPECT_TRUE(store->savedOnDevice());
        } else {
            EXPECT_FALSE(store->savedOnDevice());
            ASSERT_GE(changes.count(), 1);
            // The first argument of the first signal is the new state: false, no longer saved.
            EXPECT_EQ(changes.first().first().toBool(), false); // the warning
        }

        // Every fault goes: what the store held reaches the disk without another sale.
        OutboxJournal::setBeforeWriteHook({});
        // Each fault is lifted in its own way. The corrupt case needs nothing here, as its new
        // database works already.
        if (other)
            other->release();
        if (c.fault == Start::DiskFull)
            disk->unfill();
        if (c.fault == Start::ReadOnly) {
            ASSERT_NO_FATAL_FAILURE(disk->setReadOnly(false));
        }
        // Waiting for savedOnDevice() alone could end as soon as the journal is written; the check
        // on the preferences without the journal below needs their copy as well.
        EXPECT_TRUE(
            test::waitUntil([&] { return store->savedOnDevice() && prefs->onDevice(); }, 30s));

        // Both copies hold every sale: the preferences' alone too.
        startTill();
        EXPECT_EQ(outboxIds(), taken);
        stopTill();
        // Leaves the preference database as the only source, since the restart before could have
        // loaded either copy.
        QFile::remove(*OutboxJournal::filePath(Loc));
        startTill();
        EXPECT_EQ(outboxIds(), taken);
        stopTill();
    }
}
