/*
 * Exercises how the offline store loads, merges, writes and clears the state it keeps per
 * location, in two copies: preference keys and a journal file. A test usually seeds one or both
 * copies, starts the store, and checks what it loaded or what its next change wrote. The
 * preferences and files outlive a store instance, so a restart is played by dropping the instance
 * and starting again over the same data. Seeding a location's queues or shift has to come before
 * its start, because a second start of the same location reads nothing. The second half covers the
 * shift's receipt cashier and the PIN cache, on a store that is already started.
 */
#include "offline/offline_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPasswordDigestor>
#include <QSignalSpy>

#include <limits>

using namespace tovu;
using namespace tovu::test;

namespace {

// Does not start the store itself: each test first seeds the preferences or the journal and then
// starts, since seeding after the start would go unnoticed.
class StoreStart : public OfflineFixture
{
protected:
    // Preference copies of the three queues for location L.
    void storePrefQueues()
    {
        // The ids p1, r1 and d1 appear in no journal the tests write beside them, so a result
        // shows which copy was loaded. No generation is set here; a test that compares ages adds
        // it.
        prefs().setString(key(L, QStringLiteral("outbox")),
                          QStringLiteral(R"([{"clientUuid":"p1"}])"));
        prefs().setString(key(L, QStringLiteral("rejected")),
                          QStringLiteral(R"([{"clientUuid":"r1","_error":"x"}])"));
        prefs().setStringList(key(L, QStringLiteral("delivered")), {QStringLiteral("d1")});
    }
    // Reads clientUuid, so it suits seeded entries and sales. Entries made by enqueuePrecheck are
    // told apart by orderId and need a lookup of their own.
    QStringList outboxIds() const
    {
        QStringList ids;
        for (const auto &e : store().outbox())
            ids << json::requiredString(e, "clientUuid");
        return ids;
    }
    // The text loc-1 is also spelled out below in a file name prefix and a key prefix, so a new
    // value here has to be carried over to both.
    const QString L = QStringLiteral("loc-1");
};

TEST_F(StoreStart, LoadsEveryCacheOfTheLocation)
{
    storePrefQueues();
    prefs().setString(key(L, QStringLiteral("shift")),
                      QStringLiteral(R"({"id":"s1","openedByName":"Ann"})"));
    prefs().setString(key(L, QStringLiteral("activeOrders")), QStringLiteral(R"([{"id":"o1"}])"));
    prefs().setString(key(L, QStringLiteral("tables")), QStringLiteral(R"({"tables":[]})"));
    prefs().setString(key(L, QStringLiteral("syncedAt")),
                      QStringLiteral("2025-03-05T10:11:12.000"));
    // An unreadable menu must not stop the start: the other caches of the location are still
    // expected to load.
    prefs().setString(key(L, QStringLiteral("menu")), QStringLiteral("not json {"));
    // Belongs to another location. If keys were matched loosely, its entry would show up beside p1
    // in the outbox.
    prefs().setString(key(QStringLiteral("other"), QStringLiteral("outbox")),
                      QStringLiteral(R"([{"clientUuid":"elsewhere"}])"));

    // Attached before the start so that signals sent while loading are counted. The check is for
    // at least one, which leaves the number of signals per load open.
    QSignalSpy changed(&store(), &OfflineStore::changed);
    await(store().start(L));

    EXPECT_EQ(store().locationId(), L);
    EXPECT_TRUE(store().started());
    EXPECT_EQ(outboxIds(), QStringList{QStringLiteral("p1")});
    ASSERT_EQ(store().rejected().size(), 1u);
    EXPECT_EQ(store().delivered(), QStringList{QStringLiteral("d1")});
    EXPECT_EQ(store().shiftId(), QStringLiteral("s1"));
    EXPECT_EQ(store().shiftManagerName(), QStringLiteral("Ann"));
    EXPECT_EQ(store().tablesRaw(), obj(R"({"tables":[]})"));
    ASSERT_TRUE(store().syncedAt().has_value());
    // The stored text carries no zone, and the clock time is expected back unshifted.
    EXPECT_EQ(store().syncedAt()->time(), QTime(10, 11, 12));
    EXPECT_GE(changed.count(), 1);
}

TEST_F(StoreStart, ValuesOfTheWrongShapeLoadAsEmpty)
{
    // There is no journal in this test, so nothing can stand in for the unreadable values and the
    // store has to come up empty.
    prefs().setString(key(L, QStringLiteral("outbox")), QStringLiteral(R"({"not":"a list"})"));
    // One element that is not an object spoils the whole list: the valid {"a":1} is not kept on
    // its own, and rejected ends up empty.
    prefs().setString(key(L, QStringLiteral("rejected")), QStringLiteral(R"([1, {"a":1}])"));
    prefs().setString(key(L, QStringLiteral("shift")), QStringLiteral(R"(["s1"])"));
    prefs().setString(key(L, QStringLiteral("tables")), QStringLiteral("{"));
    prefs().setString(key(L, QStringLiteral("syncedAt")), QStringLiteral("yesterday"));
    await(store().start(L));
    EXPECT_TRUE(store().outbox().empty());
    EXPECT_TRUE(store().rejected().empty());
    EXPECT_EQ(store().shift(), std::nullopt);
    EXPECT_EQ(store().tablesRaw(), std::nullopt);
    EXPECT_EQ(store().syncedAt(), std::nullopt);
}

TEST_F(StoreStart, TheJournalWinsOverThePreferenceCopy)
{
    // The preference copy is the same in each case (p1, r1, d1), so the expected values show which
    // copy won. A readable journal wins as a whole: with {"outbox":[]} its missing rejected and
    // delivered count as empty and are not filled in with r1 and d1. Expecting p1, 1 and d1 means
    // that the journal was passed over.
    const struct
    {
        const char *name;
        QByteArray journal;
        QStringList outbox;
        size_t rejected;
        QStringList delivered;
    } cases[] = {
        {"an empty outbox member empties all three", R"({"outbox":[]})", {}, 0, {}},
        {"without delivered",
         R"({"outbox":[{"clientUuid":"j1"}],"rejected":[]})",
         {QStringLiteral("j1")},
         0,
         {}},
        {"delivered elements that are not texts are taken as text",
         R"({"outbox":[{"clientUuid":"j1"}],"delivered":["d",7]})",
         {QStringLiteral("j1")},
         0,
         {QStringLiteral("d"), QStringLiteral("7")}},
        {"a journal with elements that are not objects is not trusted",
         R"({"outbox":[1,{"clientUuid":"j1"},"x"],"rejected":[],"delivered":["d"]})",
         {QStringLiteral("p1")},
         1,
         {QStringLiteral("d1")}},
        {"a journal that is not an object is ignored",
         "[]",
         {QStringLiteral("p1")},
         1,
         {QStringLiteral("d1")}},
        {"a journal that is not JSON is ignored",
         "{\"outbox\":",
         {QStringLiteral("p1")},
         1,
         {QStringLiteral("d1")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without a new instance the second case would start a location that is already started,
        // and its journal would not be read.
        OfflineStore::resetInstanceForTests();
        // Seeded anew for each case, because a start may have moved the outbox stored as a list
        // into rows and so changed the key.
        storePrefQueues();
        writeJournalText(L, c.journal);
        await(store().start(L));
        EXPECT_EQ(outboxIds(), c.outbox);
        EXPECT_EQ(store().rejected().size(), c.rejected);
        EXPECT_EQ(store().delivered(), c.delivered);
    }
}

TEST_F(StoreStart, ANewerPreferenceCopyWinsOverAJournalLeftBehind)
{
    // The journal of generation 3 and preference keys of generation 4: the last journal write
    // failed, so the preference copy holds the newer queues.
    storePrefQueues();
    // One above the journal's 3, which is enough for the preference copy to win although the
    // journal reads well and would empty the outbox.
    prefs().setInt(key(L, QStringLiteral("generation")), 4);
    writeJournalText(L, R"({"outbox":[],"rejected":[],"delivered":[],"generation":3})");
    await(store().start(L));
    EXPECT_EQ(outboxIds(), QStringList{QStringLiteral("p1")});
    // The next change writes the journal whole: lines appended to the older file would make it
    // win at the next start without the queues that the preference copy held.
    await(store().enqueuePrecheck(QStringLiteral("o9")));
    ASSERT_TRUE(journal(L));
    EXPECT_EQ(journal(L)->at("outbox"), outboxArray());
    // The write above moved the generation on. Putting it back to 4 makes it equal to the journal
    // written next; a higher value would let the preference copy win and spoil the check of the
    // tie.
    prefs().setInt(key(L, QStringLiteral("generation")), 4);

    // Equal generations, and a journal without one against keys without one: the journal wins.
    OfflineStore::resetInstanceForTests();
    writeJournalText(L, R"({"outbox":[],"rejected":[],"delivered":[],"generation":4})");
    await(store().start(L));
    EXPECT_TRUE(store().outbox().empty());

    OfflineStore::resetInstanceForTests();
    // With neither copy carrying a generation it is a tie again, and the journal's empty outbox is
    // what loads.
    prefs().remove(key(L, QStringLiteral("generation")));
    writeJournalText(L, R"({"outbox":[]})");
    await(store().start(L));
    EXPECT_TRUE(store().outbox().empty());
}

// A copy whose queues do not read as lists of objects never wins, however new its generation:
// the other copy loads, an unreadable journal is kept aside, and the entries survive the next
// writes and a restart.
TEST_F(StoreStart, AnUnreadableNewerCopyGivesWayToTheReadableOne)
{
    // Each form is one way for the newer copy to be unreadable. A row range includes its start and
    // excludes its end: [0,3] names rows 0, 1 and 2, so giving only rows 0 and 2 leaves a gap, and
    // [4,6] names rows 4 and 5.
    const struct
    {
        const char *name;
        const char *outbox; // the newer copy's outbox as JSON text; none when missing
        // Readable by default, so that the outbox is what spoils the copy; one form turns this
        // round with an empty outbox and [7] here.
        const char *rejected = "[]";
        // The preference copy's rows named by an outbox of the row form, and the outbox that the
        // copy kept aside holds when it differs from `outbox`.
        std::vector<std::pair<int, const char *>> rows = {};
        // Shows how rows are written out when set aside: a missing row becomes null, a row that is
        // not JSON is kept as its text, and a row that is JSON but no object is kept as that
        // value. Nothing is dropped, and the positions stay as they were.
        const char *keptOutbox = nullptr;
    } forms[] = {
        {"outbox a text", R"("three sales")"},
        {"outbox a list of numbers", "[1,2,3]"},
        {"outbox missing", nullptr},
        {"outbox holding non-objects", R"([{"clientUuid":"x1"},"x2",null])"},
        {"outbox an object", R"({"clientUuid":"x1"})"},
        {"rejected holding non-objects", "[]", "[7]"},
        {"outbox rows with one missing",
         R"({"rows":[0,3]})",
         "[]",
         {{0, R"({"clientUuid":"x1"})"}, {2, R"({"clientUuid":"x3"})"}},
         R"([{"clientUuid":"x1"},null,{"clientUuid":"x3"}])"},
        {"outbox rows with one not JSON",
         R"({"rows":[4,6]})",
         "[]",
         {{4, R"({"clientUuid":"x1"})"}, {5, R"({"clientUuid":)"}},
         R"([{"clientUuid":"x1"},"{\"clientUuid\":"])"},
        {"outbox rows with one not an object",
         R"({"rows":[0,2]})",
         "[]",
         {{0, R"({"clientUuid":"x1"})"}, {1, "[1]"}},
         R"([{"clientUuid":"x1"},[1]])"},
        {"outbox rows of a range that ends before it starts",
         R"({"rows":[3,1]})",
         "[]",
         {{1, R"({"clientUuid":"x1"})"}}},
    };
    const QStringList sales{QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")};
    const std::string salesJson
        = R"([{"clientUuid":"s1"},{"clientUuid":"s2"},{"clientUuid":"s3"}])";
    const QStringList afterRestart = sales + QStringList{QStringLiteral("o9")};

    // Both directions run for each form, since either copy can be the newer, unreadable one.
    for (const bool journalIsNewer : {true, false}) {
        for (const auto &f : forms) {
            SCOPED_TRACE(std::string(f.name)
                         + (journalIsNewer ? ", newer journal" : ", newer prefs"));
            OfflineStore::resetInstanceForTests();
            // Preferences and files survive the reset of the instance, so what the previous pass
            // left has to be removed by hand before the new copies are written.
            QFile::remove(journalPath(L));
            for (const QString &name : {QStringLiteral("outbox"),
                                        QStringLiteral("rejected"),
                                        QStringLiteral("delivered"),
                                        QStringLiteral("generation")})
                prefs().remove(key(L, name));
            // Leftover rows would change the case under test: a row 1 from the previous pass would
            // fill the gap that the form with a missing row depends on.
            for (const QString &row : prefs().keys().filter(key(L, QStringLiteral("outbox."))))
                prefs().remove(row);
            // Files set aside earlier have to go as well, because the checks below expect exactly
            // one per pass.
            const QDir dir(*OutboxJournal::dir());
            for (const QString &aside : dir.entryList({QStringLiteral("*.unreadable-*")}))
                QFile::remove(dir.filePath(aside));

            // Built as text and not as a JSON object, because the journal set aside is later
            // compared with it character by character. Its generation 9 is ahead of the good
            // copy's 4, so by age alone it would win.
            std::string bad = "{";
            if (f.outbox)
                bad += std::string(R"("outbox":)") + f.outbox + ",";
            bad += std::string(R"("rejected":)") + f.rejected
                   + R"(,"delivered":["x"],"generation":9})";
            const std::string good
                = R"({"outbox":)" + salesJson
                  + R"(,"rejected":[{"clientUuid":"r1"}],"delivered":["d1"],"generation":4})";
            // Spreads a copy over its keys. An outbox missing from the copy leaves its key unset,
            // which is how the form without an outbox reaches the preferences. The delivered list
            // is d1 whatever the copy holds.
            const auto writePrefs = [&](const boost::json::object &copy, qint64 generation) {
                if (const auto *o = copy.if_contains("outbox"))
                    prefs().setString(key(L, QStringLiteral("outbox")), json::toText(*o));
                prefs().setString(key(L, QStringLiteral("rejected")),
                                  json::toText(copy.at("rejected")));
                prefs().setStringList(key(L, QStringLiteral("delivered")), {QStringLiteral("d1")});
                prefs().setInt(key(L, QStringLiteral("generation")), generation);
            };
            // In the journal the outbox has to be a list, so there the range objects are
            // unreadable by their shape alone, and the rows of the form are written only when the
            // preferences are the newer copy.
            if (journalIsNewer) {
                writeJournalText(L, QByteArray::fromStdString(bad));
                writePrefs(obj(good), 4);
            } else {
                writeJournalText(L, QByteArray::fromStdString(good));
                writePrefs(obj(bad), 9);
                // The row number is padded with zeros to twelve digits, so row 4 is stored under
                // outbox.000000000004.
                for (const auto &[row, text] : f.rows)
                    prefs().setString(
                        key(L, QStringLiteral("outbox.%1").arg(row, 12, 10, QLatin1Char('0'))),
                        QString::fromUtf8(text));
            }

            await(store().start(L));
            // The older copy has to load in full: three sales, one rejected entry and d1. Neither
            // the readable part of the newer copy, such as x1, nor an empty store will do.
            EXPECT_EQ(outboxIds(), sales);
            EXPECT_EQ(store().rejected().size(), 1u);
            EXPECT_EQ(store().delivered(), QStringList{QStringLiteral("d1")});
            const QStringList aside = dir.entryList({QStringLiteral("*.unreadable-*")});
            if (journalIsNewer) {
                // Kept as it was, for whoever looks into it.
                ASSERT_EQ(aside.size(), 1);
                QFile kept(dir.filePath(aside.first()));
                ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
                EXPECT_EQ(kept.readAll().toStdString(), bad);
            } else {
                // The preference copy, which its next write replaces, is kept beside the journal
                // with what it held.
                ASSERT_EQ(aside.size(), 1);
                EXPECT_TRUE(
                    aside.first().startsWith(QStringLiteral("loc-1.preferences.unreadable-")))
                    << aside.first().toStdString();
                QFile kept(dir.filePath(aside.first()));
                ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
                // The preference copy is spread over several keys and is put together when it is
                // set aside, so it is compared as parsed JSON and not byte by byte.
                const boost::json::object copy = obj(kept.readAll().toStdString());
                const boost::json::object held = obj(bad);
                const auto *outbox = copy.if_contains("outbox");
                const auto *heldOutbox = held.if_contains("outbox");
                // An outbox that was missing stays missing in the file set aside and is not turned
                // into an empty list.
                ASSERT_EQ(outbox == nullptr, heldOutbox == nullptr);
                if (outbox && f.keptOutbox) {
                    EXPECT_EQ(*outbox, json::parse(f.keptOutbox));
                } else if (outbox) {
                    // Also covers the range [3,1]: it names no rows that could be written out, so
                    // the range itself is what the file holds, even though a row 1 exists.
                    EXPECT_EQ(*outbox, *heldOutbox);
                }
                EXPECT_EQ(copy.at("rejected"), held.at("rejected"));
            }

            // The next write is newer than both copies, and a restart keeps every entry.
            await(store().enqueuePrecheck(QStringLiteral("o9")));
            // Counting on from the loaded copy's 4 would give 5, still behind the 9 of the
            // unreadable copy. The new generation has to pass the higher of the two.
            EXPECT_GT(journal(L)->at("generation").as_int64(), 9);
            OfflineStore::resetInstanceForTests();
            await(store().start(L));
            QStringList ids;
            // The queue now mixes seeded sales, known by clientUuid, with the precheck o9, known
            // by orderId.
            for (const auto &e : store().outbox())
                ids << (e.contains("orderId") ? json::requiredString(e, "orderId")
                                              : json::requiredString(e, "clientUuid"));
            EXPECT_EQ(ids, afterRestart);
            EXPECT_EQ(store().rejected().size(), 1u);
            // The preference copy alone holds them too, in rows of its own: none of the
            // unreadable copy is left among them.
            EXPECT_EQ(preferenceCopy(L).outbox, store().outbox());
            // Three sales and o9 make four entries, so exactly four row keys may exist. A stray
            // row of the unreadable copy, such as row 4 or 5, would raise the count.
            EXPECT_EQ(prefs().keys().filter(key(L, QStringLiteral("outbox."))).size(),
                      qsizetype(store().outbox().size()));
        }
    }
}

TEST_F(StoreStart, AFailedJournalWriteDoesNotLetTheOlderJournalWinLater)
{
    await(store().start(L));
    await(store().enqueuePrecheck(QStringLiteral("o1")));
    // Makes the journal write fail while the preferences still work. The enqueue below is expected
    // to finish all the same, with o2 held by the preference copy alone.
    OutboxJournal::setBeforeWriteHook([] { throw std::runtime_error("disk full"); });
    await(store().enqueuePrecheck(QStringLiteral("o2")));
    // Takes the hook away again; left in place, it would make later journal writes fail too.
    OutboxJournal::setBeforeWriteHook({});
    ASSERT_EQ(journal(L)->at("outbox").as_array().size(), 1u); // the journal is one change behind

    OfflineStore::resetInstanceForTests();
    await(store().start(L));
    // Loading both entries shows that the preference copy was taken as the newer one, since the
    // journal holds only o1.
    ASSERT_EQ(store().outbox().size(), 2u);
    EXPECT_EQ(json::requiredString(store().outbox()[1], "orderId"), QStringLiteral("o2"));
}

// Preferences that count what the values set hold, in characters.
class CountingPreferences final : public PreferenceStore
{
public:
    bool contains(const QString &k) const override { return inner.contains(k); }
    std::optional<QString> getString(const QString &k) const override { return inner.getString(k); }
    std::optional<qint64> getInt(const QString &k) const override { return inner.getInt(k); }
    std::optional<double> getDouble(const QString &k) const override { return inner.getDouble(k); }
    std::optional<bool> getBool(const QString &k) const override { return inner.getBool(k); }
    std::optional<QStringList> getStringList(const QString &k) const override
    {
        return inner.getStringList(k);
    }
    void setString(const QString &k, const QString &v) override
    {
        // Counts the length of the value and not of the key, so the limit in the test below
        // concerns stored content alone.
        written += v.size();
        inner.setString(k, v);
    }
    // Numbers and flags are passed on uncounted, so a generation set through here does not add to
    // the total.
    void setInt(const QString &k, qint64 v) override { inner.setInt(k, v); }
    void setDouble(const QString &k, double v) override { inner.setDouble(k, v); }
    void setBool(const QString &k, bool v) override { inner.setBool(k, v); }
    void setStringList(const QString &k, const QStringList &v) override
    {
        // Joined without a separator, so that just the characters of the elements are counted.
        written += v.join(QString()).size();
        inner.setStringList(k, v);
    }
    void remove(const QString &k) override { inner.remove(k); }
    QStringList keys() const override { return inner.keys(); }
    void flush() override {}

    // Public so that a test can seed values past the counter.
    MemoryPreferenceStore inner;
    qint64 written = 0;
};

// The preference copy keeps the outbox as rows: a sale sets its own row (and the row range and
// the generation), whatever the queue holds, and a queue stored whole by an earlier version is
// moved to rows at start, losing nothing.
TEST_F(StoreStart, ASaleWritesItsOwnRowOfThePreferenceCopyWhateverTheQueueHolds)
{
    // The pieces join into one JSON text, whose length is the yardstick for what a single sale may
    // write.
    const std::string sale
        = R"({"clientUuid":"new","lines":[{"productId":"p1","quantity":1,"unitPrice":2500}],)"
          R"("total":2500,"payments":[{"method":"cash","amount":2500}],"source":"pos"})";
    // Decides where the queue comes from: a whole list in the preferences with no journal, or a
    // journal over empty preferences. Both have to end in the same row form.
    for (const bool earlierForm : {false, true}) {
        for (const int queued : {0, 10, 1000}) {
            SCOPED_TRACE(QStringLiteral("%1 queued%2")
                             .arg(queued)
                             .arg(earlierForm ? QStringLiteral(", stored whole") : QString())
                             .toStdString());
            // Declared before the store that is handed a pointer to it, so it is destroyed after
            // that store.
            CountingPreferences counted;
            std::string entries;
            // Each entry is over 400 characters long, so ten of them exceed 4,000 and a thousand
            // exceed 400,000. Writing the whole queue again for one sale would go far past the
            // limit checked below.
            for (int i = 0; i < queued; ++i)
                entries += (i ? "," : "") + std::string(R"({"clientUuid":"q)") + std::to_string(i)
                           + R"(","total":100,"note":")" + std::string(400, 'n') + R"("})";
            const QString journalName = QStringLiteral("counted-%1").arg(queued);
            if (earlierForm)
                counted.inner.setString(key(L, QStringLiteral("outbox")),
                                        QString::fromStdString("[" + entries + "]"));
            else
                writeJournalText(journalName,
                                 QByteArray::fromStdString(R"({"outbox":[)" + entries
                                                           + R"(],"rejected":[],"delivered":[]})"));
            std::unique_ptr<OfflineStore> till
                = OfflineStore::createForTests(&counted, journalName);
            till->setAutomaticSync(false);
            await(till->start(L));
            ASSERT_EQ(till->outbox().size(), size_t(queued));

            // Set back after the start, so moving the queue into rows is not charged to the sale.
            // The queued entries must already be in the preferences by now: the sale writes too
            // little to bring them along, yet they are read back from there below.
            counted.written = 0;
            await(till->enqueueOrder(obj(sale)));
            // The 100 characters on top leave room for the row range, which grows only by a digit
            // now and then as the queue gets longer.
            EXPECT_LT(counted.written, qint64(sale.size()) + 100);

            // The copy alone gives every entry back.
            till.reset();
            // With the journal gone, the preferences are the only source left for the next start.
            QFile::remove(journalPath(journalName));
            till = OfflineStore::createForTests(&counted, journalName);
            till->setAutomaticSync(false);
            await(till->start(L));
            ASSERT_EQ(till->outbox().size(), size_t(queued) + 1);
            EXPECT_EQ(till->outbox().back(), obj(sale));
            if (queued > 0) {
                // Checks that order is kept: the last queued entry stands directly before the new
                // sale. An empty queue has no such entry, and the index would fall below zero.
                EXPECT_EQ(json::requiredString(till->outbox()[size_t(queued) - 1], "clientUuid"),
                          QStringLiteral("q%1").arg(queued - 1));
            }
            till.reset();
            // The next round with the same queue length uses the same journal name, and a file
            // left here would be read in place of the list it seeds.
            QFile::remove(journalPath(journalName));
        }
    }
}

// A sale is one line appended to the journal and synced, of the same size whatever the queue's
// length. A kill in the middle of a line loses no sale that was reported, and the next write
// replaces the cut file whole.
TEST_F(StoreStart, ASaleIsOneSyncedLineAndAKillInsideALineLosesNothingReported)
{
    await(store().start(L));
    await(store().enqueuePrecheck(QStringLiteral("o0"))); // the first write makes the file
    // The smallest size starts at the highest possible number, so the first change measured
    // replaces it.
    qint64 fewest = std::numeric_limits<qint64>::max(), most = 0, syncs = 0, rewrites = 0;
    for (int i = 1; i <= 200; ++i) {
        const OutboxJournal::Counters before = OutboxJournal::counters();
        // The remainder keeps the order id at two characters, o0 to o9, so a line does not grow
        // with the loop counter. Ids repeat here, and repeated ones are still queued as entries of
        // their own.
        await(store().enqueuePrecheck(QStringLiteral("o%1").arg(i % 10)));
        const OutboxJournal::Counters after = OutboxJournal::counters();
        fewest = std::min(fewest, after.bytes - before.bytes);
        most = std::max(most, after.bytes - before.bytes);
        // Keeps the largest number of syncs seen for a single change, while rewrites are added up
        // over all 200 changes.
        syncs = std::max(syncs, after.syncs - before.syncs);
        rewrites += after.rewrites - before.rewrites;
    }
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(rewrites, 0);
    EXPECT_LE(most - fewest, 8) << fewest << " to " << most << " bytes"; // the generation's digits

    QFile file(journalPath(L));
    ASSERT_TRUE(file.open(QIODevice::Append));
    // Imitates a change cut off while being written: a change starts with a line break after what
    // is there, and this one stops in the middle of a member name. Its generation of 999 must
    // count for nothing.
    file.write("\n{\"generation\":999,\"change\":\"added\",\"entry\":{\"clientUu");
    file.close();
    OfflineStore::resetInstanceForTests();
    await(store().start(L));
    // The first precheck and the 200 of the loop; the cut line adds nothing and does not keep the
    // file from loading.
    EXPECT_EQ(store().outbox().size(), 201u);

    const OutboxJournal::Counters before = OutboxJournal::counters();
    await(store().enqueuePrecheck(QStringLiteral("last")));
    // Appending after the cut piece would leave a damaged line in the middle, which makes the
    // journal unreadable. So the first change after such a start writes the file whole, once.
    EXPECT_EQ(OutboxJournal::counters().rewrites - before.rewrites, 1);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains('\n')); // the head alone
    file.close();
    OfflineStore::resetInstanceForTests();
    await(store().start(L));
    ASSERT_EQ(store().outbox().size(), 202u);
    EXPECT_EQ(json::requiredString(store().outbox().back(), "orderId"), QStringLiteral("last"));
}

// A line that is no change, followed by others, is damage the store cannot read past: the file
// is set aside as it is and the preference copy loads.
TEST_F(StoreStart, AJournalWithADamagedLineIsSetAsideAndThePreferenceCopyLoads)
{
    await(store().start(L));
    for (const char *id : {"o1", "o2", "o3"})
        await(store().enqueuePrecheck(QString::fromLatin1(id)));
    QFile file(journalPath(L));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray text = file.readAll();
    // The first line break ends the head, so the character after it begins the first appended
    // change. The check above zero makes sure that such a line exists.
    const qsizetype firstLine = text.indexOf('\n');
    ASSERT_GT(firstLine, 0);
    // Spoils the first change while the one for o3 after it stays intact. That sets it apart from
    // a cut last line, which is simply dropped.
    text[firstLine + 1] = 'x';
    // The text has kept its length, so writing from the start covers the old content exactly.
    file.seek(0);
    file.write(text);
    file.close();

    OfflineStore::resetInstanceForTests();
    await(store().start(L));
    // All three entries come from the preference copy, including o1, which stands in the intact
    // part of the journal: a damaged file is not used in part.
    ASSERT_EQ(store().outbox().size(), 3u);
    EXPECT_EQ(json::requiredString(store().outbox()[2], "orderId"), QStringLiteral("o3"));
    const QDir dir(*OutboxJournal::dir());
    const QStringList aside = dir.entryList({QStringLiteral("*.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), text);
}

TEST_F(StoreStart, StartingTheSameLocationAgainReloadsNothing)
{
    storePrefQueues();
    await(store().start(L));
    // Changed behind the store's back. If the second start read the key, the outbox would be empty
    // instead of holding p1.
    prefs().setString(key(L, QStringLiteral("outbox")), QStringLiteral("[]"));
    QSignalSpy changed(&store(), &OfflineStore::changed);
    await(store().start(L));
    EXPECT_EQ(outboxIds(), QStringList{QStringLiteral("p1")});
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(StoreStart, AnotherLocationReplacesTheState)
{
    storePrefQueues();
    await(store().start(L));
    // Nothing is stored for loc-2, so entries still present afterwards could only be left over
    // from loc-1.
    await(store().start(QStringLiteral("loc-2")));
    EXPECT_EQ(store().locationId(), QStringLiteral("loc-2"));
    EXPECT_TRUE(store().outbox().empty());
    EXPECT_TRUE(store().rejected().empty());
}

TEST_F(StoreStart, ClearKeepsTheQueuesAndForgetsEverythingElse)
{
    storePrefQueues();
    prefs().setString(key(L, QStringLiteral("shift")), QStringLiteral(R"({"id":"s1"})"));
    prefs().setString(key(L, QStringLiteral("menu")), QStringLiteral("{}"));
    prefs().setString(key(L, QStringLiteral("menuEtag")), QStringLiteral("\"e\""));
    prefs().setString(key(L, QStringLiteral("list.tab.t1")), QStringLiteral("[]"));
    prefs().setString(key(QStringLiteral("other"), QStringLiteral("shift")), QStringLiteral("{}"));
    // This key and the device id lie outside the location prefix, as does the shift of the other
    // location. Clearing has to leave them alone.
    prefs().setStringList(QStringLiteral("tovu.seenReleaseNotes"), {QStringLiteral("whatsnew-1")});
    prefs().setString(QStringLiteral("tovu.device.id"), QStringLiteral("dev"));
    await(store().start(L));
    // Makes the PIN cache part of the test: its keys lie under the location too, and the list of
    // surviving keys below has no room for them.
    await(
        store().rememberPin(QStringLiteral("1234"),
                            RosterUser{.id = QStringLiteral("u1"), .name = QStringLiteral("Ann")}));
    store().markDeviceUnlinked();
    EXPECT_TRUE(store().deviceUnlinked());

    QSignalSpy changed(&store(), &OfflineStore::changed);
    await(store().clear());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(store().deviceUnlinked());
    EXPECT_FALSE(store().started());
    EXPECT_EQ(store().locationId(), std::nullopt);
    EXPECT_TRUE(store().outbox().empty());
    EXPECT_EQ(store().shift(), std::nullopt);

    QStringList locationKeys;
    for (const QString &k : prefs().keys())
        if (k.startsWith(QStringLiteral("tovu.offline.loc-1.")))
            locationKeys << k;
    // Sorted so that the comparison does not depend on the order in which the preferences list
    // their keys.
    locationKeys.sort();
    // The outbox takes up two keys, because the start moved the seeded list into rows: one for the
    // range and row 0 with p1. The generation was not seeded, so it comes from the store's own
    // writes. Shift, menu, its tag, the tab list and the PIN keys are gone.
    EXPECT_EQ(locationKeys,
              (QStringList{key(L, QStringLiteral("delivered")),
                           key(L, QStringLiteral("generation")),
                           key(L, QStringLiteral("outbox")),
                           key(L, QStringLiteral("outbox.000000000000")),
                           key(L, QStringLiteral("rejected"))}));
    EXPECT_TRUE(prefs().contains(key(QStringLiteral("other"), QStringLiteral("shift"))));
    EXPECT_TRUE(prefs().contains(QStringLiteral("tovu.seenReleaseNotes")));
    EXPECT_TRUE(prefs().contains(QStringLiteral("tovu.device.id")));

    // Starting again brings the queues back; the PIN cache stays empty.
    await(store().start(L));
    EXPECT_EQ(outboxIds(), QStringList{QStringLiteral("p1")});
    EXPECT_EQ(store().rejected().size(), 1u);
    // The PIN remembered before clearing must no longer be accepted once the location is started
    // again.
    EXPECT_EQ(await(store().verifyPinOffline(QStringLiteral("1234"))), std::nullopt);
}

TEST_F(StoreStart, StartLeavesTheUnlinkedFlagAlone)
{
    QSignalSpy changed(&store(), &OfflineStore::changed);
    store().markDeviceUnlinked();
    EXPECT_EQ(changed.count(), 1);
    // Starting a location must not count as linking the device again; in the test above it is
    // clear() that takes the flag back.
    await(store().start(L));
    EXPECT_TRUE(store().deviceUnlinked());
}

// ---- Shift, receipt cashier and PIN cache ----

class StoreShift : public OfflineFixture
{
protected:
    // The location is already loaded when a test body runs, so a test that seeds a shift has to
    // reset the instance and start again. The name L is also part of the hashed texts below, such
    // as mept:L:2222, and cannot be changed here alone.
    void SetUp() override
    {
        OfflineFixture::SetUp();
        await(store().start(QStringLiteral("L")));
    }
};

TEST_F(StoreShift, ReceiptCashierFallsBackToTheActingUser)
{
    EXPECT_EQ(store().receiptCashierName(QStringLiteral("Bob")), QStringLiteral("Bob"));
    await(store().setReceiptCashier(QStringLiteral("user"), QStringLiteral("Ann")));
    EXPECT_EQ(store().shift(), std::nullopt); // nothing without a shift

    // The empty name is deliberate: it has to count as no name, so that the receipt falls back to
    // the acting user.
    prefs().setString(
        key(QStringLiteral("L"), QStringLiteral("shift")),
        QStringLiteral(
            R"({"id":"s1","openedAt":"2025-03-05T04:00:00.000Z","receiptCashierName":""})"));
    OfflineStore::resetInstanceForTests();
    await(store().start(QStringLiteral("L")));
    EXPECT_EQ(store().receiptCashierName(QStringLiteral("Bob")), QStringLiteral("Bob"));
    // The shift stores its opening time in UTC, and the store hands it out in local time.
    EXPECT_EQ(store().shiftOpenedAt(),
              QDateTime(QDate(2025, 3, 5), QTime(4, 0), Qt::UTC).toLocalTime());

    QSignalSpy changed(&store(), &OfflineStore::changed);
    await(store().setReceiptCashier(QStringLiteral("opener"), QStringLiteral("Ann")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(store().receiptCashierName(QStringLiteral("Bob")), QStringLiteral("Ann"));
    EXPECT_EQ(store().receiptCashierMode(), QStringLiteral("opener"));
    // Compared as parsed JSON, so spacing and member order do not matter. The id and opening time
    // have to survive when the cashier and the mode are written into the stored shift.
    EXPECT_EQ(
        json::parse(prefs().getString(key(QStringLiteral("L"), QStringLiteral("shift")))->toUtf8()),
        json::parse(
            R"({"id":"s1","openedAt":"2025-03-05T04:00:00.000Z","receiptCashierName":"Ann","receiptCashierMode":"opener"})"));

    await(store().markShiftClosed());
    EXPECT_EQ(store().shiftId(), std::nullopt);
    // Closing removes the stored shift as well; otherwise the next start would bring it back.
    EXPECT_FALSE(prefs().contains(key(QStringLiteral("L"), QStringLiteral("shift"))));
}

TEST_F(StoreShift, APinKeepsOneEntryPerUserUnderASaltedSlowHash)
{
    const RosterUser ann{.id = QStringLiteral("u1"),
                         .name = QStringLiteral("Ann"),
                         .role = QStringLiteral("cashier"),
                         .permissions = {QStringLiteral("order.pay")}};
    const RosterUser bob{.id = QStringLiteral("u2"),
                         .name = QStringLiteral("Bob"),
                         .role = QStringLiteral("waiter"),
                         .positionName = QStringLiteral("Hall")};
    await(store().rememberPin(QStringLiteral("1111"), ann));
    await(store().rememberPin(QStringLiteral("3333"), bob));
    // A second PIN for the same user takes the place of the first. From here on 1111 finds nobody,
    // and two entries remain for two users.
    await(store().rememberPin(QStringLiteral("2222"), ann));

    EXPECT_EQ(await(store().verifyPinOffline(QStringLiteral("2222"))), ann);
    EXPECT_EQ(await(store().verifyPinOffline(QStringLiteral("3333"))), bob);
    EXPECT_EQ(await(store().verifyPinOffline(QStringLiteral("1111"))), std::nullopt);

    const auto pins
        = obj(prefs().getString(key(QStringLiteral("L"), QStringLiteral("pins")))->toStdString());
    EXPECT_EQ(pins.size(), 2u);
    // The plain SHA-256 of the location and PIN, without salt. It must not appear as a member
    // name, since names have to be salted keys.
    const QString bareDigest = QString::fromLatin1(
        QCryptographicHash::hash("mept:L:2222", QCryptographicHash::Sha256).toHex());
    EXPECT_FALSE(pins.contains(bareDigest.toStdString()));
    for (const auto &member : pins) {
        // A 32-byte key written as hex gives 64 characters.
        EXPECT_EQ(member.key().size(), 64u);
        EXPECT_EQ(
            QString::fromStdString(std::string(member.key())).contains(QStringLiteral("2222")),
            false);
    }

    await(store().forgetPin(QStringLiteral("2222")));
    EXPECT_EQ(await(store().verifyPinOffline(QStringLiteral("2222"))), std::nullopt);
    // Forgetting one PIN leaves the entry of the other user in place.
    EXPECT_EQ(await(store().verifyPinOffline(QStringLiteral("3333"))), bob);
}

TEST_F(StoreShift, EntriesOfTheBareDigestFormAreNotFound)
{
    const QString bareDigest = QString::fromLatin1(
        QCryptographicHash::hash("mept:L:1234", QCryptographicHash::Sha256).toHex());
    boost::json::object pins;
    pins[bareDigest.toStdString()] = obj(R"({"id":"u1","name":"Ann"})");
    // Written after the store has started, and the lookups in these tests still see such values:
    // the PIN cache is read when it is asked for, not at the start.
    prefs().setString(key(QStringLiteral("L"), QStringLiteral("pins")), json::toText(pins));
    EXPECT_EQ(await(store().verifyPinOffline(QStringLiteral("1234"))), std::nullopt);
}

// A cache written by an earlier version of the program: its names are standard PBKDF2 keys (here
// made by Qt's own implementation), and a cashier who signed in then is still let in offline.
TEST_F(StoreShift, KeysOfStandardPbkdf2AreFound)
{
    // Stored as hex under the location's own key. The salt has to be in place before the PIN is
    // checked, since the member name is derived from it.
    const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    prefs().setString(key(QStringLiteral("L"), QStringLiteral("pinSalt")),
                      QString::fromLatin1(salt.toHex()));
    // Pins down the format of stored names: PBKDF2 with SHA-256 over mept, location and PIN joined
    // by colons, 50000 rounds, 32 bytes, in hex. Changing one of these in the store would lock out
    // cashiers whose PINs are already cached.
    const QByteArray name = QPasswordDigestor::deriveKeyPbkdf2(
                                QCryptographicHash::Sha256, "mept:L:4321", salt, 50000, 32)
                                .toHex();
    boost::json::object pins;
    pins[name.toStdString()] = obj(R"({"id":"u1","name":"Ann","role":"cashier"})");
    prefs().setString(key(QStringLiteral("L"), QStringLiteral("pins")), json::toText(pins));

    const std::optional<RosterUser> found = await(store().verifyPinOffline(QStringLiteral("4321")));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->id, QStringLiteral("u1"));
    // One digit off gives a different key, so having an entry in the cache is not enough to be let
    // in.
    EXPECT_EQ(await(store().verifyPinOffline(QStringLiteral("4322"))), std::nullopt);
}

TEST_F(StoreShift, TheSamePinOnTwoLocationsGivesTwoHashes)
{
    const RosterUser ann{.id = QStringLiteral("u1"), .name = QStringLiteral("Ann")};
    await(store().rememberPin(QStringLiteral("1234"), ann));
    // Switches the same store to another location, and from here on PINs are remembered and
    // checked under M.
    await(store().start(QStringLiteral("M")));
    await(store().rememberPin(QStringLiteral("1234"), ann));
    const auto onL
        = obj(prefs().getString(key(QStringLiteral("L"), QStringLiteral("pins")))->toStdString());
    const auto onM
        = obj(prefs().getString(key(QStringLiteral("M"), QStringLiteral("pins")))->toStdString());
    ASSERT_EQ(onL.size(), 1u);
    ASSERT_EQ(onM.size(), 1u);
    // The user and PIN are equal on both sides, so a difference can only come from what belongs to
    // the location. Names cannot be carried from one location to the other.
    EXPECT_NE(onL.begin()->key(), onM.begin()->key());
    EXPECT_EQ(await(store().verifyPinOffline(QStringLiteral("1234"))), ann);
}

TEST_F(StoreShift, ACacheThatIsNotAnObjectFailsTowardsTheCaller)
{
    prefs().setString(key(QStringLiteral("L"), QStringLiteral("pins")), QStringLiteral("[1]"));
    // Unlike the caches loaded at start, a damaged PIN cache does not count as empty. The error
    // reaches the caller, who can then tell it from a wrong PIN, which gives no user.
    EXPECT_THROW(await(store().verifyPinOffline(QStringLiteral("1234"))), JsonTypeError);
    // Remembering a PIN fails the same way instead of starting a new cache over the damaged value.
    EXPECT_THROW(
        await(store().rememberPin(QStringLiteral("1234"), RosterUser{.id = QStringLiteral("u")})),
        JsonTypeError);
}

} // namespace
