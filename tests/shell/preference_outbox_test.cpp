// The outbox on the shell's own preference store: which copy of the queues loads after the
// preferences or the journal could not be written, or after the database was found unreadable.

#include "api_base.h"
#include "api_json.h"
#include "loopback.h"
#include "offline_store.h"
#include "outbox_journal.h"
#include "preference_store.h"
#include "printers.h"
#include "test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tovu;

namespace {

const QString Loc = QStringLiteral("loc-1");

QString dbPath()
{
    return test::testRoot() + QStringLiteral("/config/preferences.db");
}

// An order with a long note, so that its rows need pages of their own.
boost::json::object order(const QString &uuid)
{
    return boost::json::object{{"clientUuid", json::jstr(uuid)},
                               {"locationId", "loc-1"},
                               {"lines", boost::json::array{}},
                               {"total", 0},
                               {"payments", boost::json::array{}},
                               {"note", std::string(20000, 'n')},
                               {"source", "pos"}};
}

class OutboxOnShellPreferences : public ::testing::Test
{
protected:
    void SetUp() override { setApiBase(test::closedLoopbackBase()); }

    // A till started on the database: the store of loc-1 on a fresh preference store.
    void startTill()
    {
        stopTill();
        prefs = std::make_unique<QtPreferenceStore>(dbPath());
        store = OfflineStore::createForTests(prefs.get(), Loc);
        store->setAutomaticSync(false);
        test::await(store->start(Loc));
    }
    void stopTill()
    {
        if (store)
            test::waitUntil([&] { return !store->replaying(); });
        store.reset();
        prefs.reset();
    }
    void TearDown() override { stopTill(); }

    void enqueue(const QString &uuid)
    {
        const boost::json::object entry = order(uuid);
        test::await(store->enqueueOrder(entry));
    }

    QStringList outboxIds() const
    {
        QStringList ids;
        for (const auto &e : store->outbox())
            ids << json::optionalString(e, "clientUuid").value_or(QString());
        return ids;
    }

    std::unique_ptr<QtPreferenceStore> prefs;
    std::unique_ptr<OfflineStore> store;
};

} // namespace

TEST_F(OutboxOnShellPreferences, TheNewerCopyLoadsWhenTheOtherCouldNotBeWritten)
{
    const struct
    {
        const char *name;
        std::function<void(QtPreferenceStore &)> fault;
    } cases[] = {
        {"the preferences' disk is full",
         [](QtPreferenceStore &prefs) {
             prefs.limitPagesForTests(1);
         }},
        // A folder where the journal's temporary file would go: the journal write fails.
        {"the journal cannot be written",
         [](QtPreferenceStore &) {
             QDir().mkpath(*OutboxJournal::filePath(Loc) + QStringLiteral(".tmp"));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        stopTill();
        QDir(test::testRoot() + QStringLiteral("/config")).removeRecursively();
        QDir(*OutboxJournal::dir()).removeRecursively();
        OutboxJournal::resetDirectoryForTests();
        startTill();
        enqueue(QStringLiteral("a"));
        c.fault(*prefs);
        enqueue(QStringLiteral("b"));
        enqueue(QStringLiteral("c"));
        startTill();
        EXPECT_EQ(outboxIds(),
                  (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    }
}

TEST_F(OutboxOnShellPreferences, AnUnreadableDatabaseStartsEmptyAndTheJournalRestoresTheQueues)
{
    startTill();
    prefs->setString(QStringLiteral("tovu.device.id"), QStringLiteral("dev-1"));
    enqueue(QStringLiteral("a"));
    enqueue(QStringLiteral("b"));
    stopTill();

    QFile file(dbPath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write("this is no sqlite database");
    file.close();

    startTill();
    EXPECT_FALSE(prefs->movedAsidePath().isEmpty());
    EXPECT_EQ(prefs->status(), QtPreferenceStore::Status::FormatError);
    EXPECT_FALSE(prefs->contains(QStringLiteral("tovu.device.id")));
    EXPECT_EQ(outboxIds(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The preference copy is whole again with the next change.
    enqueue(QStringLiteral("c"));
    QFile::remove(*OutboxJournal::filePath(Loc));
    startTill();
    EXPECT_EQ(outboxIds(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}
