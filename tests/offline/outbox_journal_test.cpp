#include "offline/offline_fixture.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

using namespace tovu;
using namespace tovu::test;

namespace {

class Journal : public OfflineFixture
{
};

TEST_F(Journal, FileNameKeepsOnlyLettersDigitsUnderscoreAndHyphen)
{
    const struct
    {
        const char *id;
        const char *file;
    } cases[] = {
        {"loc/1 x", "loc_1_x.json"},
        {"Loc-9_a", "Loc-9_a.json"},
        {"../..", "_____.json"},
        {"кафе.1", "_____1.json"},
        {"a:b\\c", "a_b_c.json"},
    };
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                        + QStringLiteral("/tovu_outbox");
    for (const auto &c : cases) {
        const QString id = QString::fromUtf8(c.id);
        EXPECT_EQ(OutboxJournal::filePath(id), dir + QLatin1Char('/') + QString::fromUtf8(c.file))
            << c.id;
    }
    // Two ids that differ only in replaced characters share a file.
    EXPECT_EQ(OutboxJournal::safe(QStringLiteral("a b")),
              OutboxJournal::safe(QStringLiteral("a/b")));
}

TEST_F(Journal, WritesTheWholeObjectAndLeavesNoTemporaryFile)
{
    const auto content
        = obj(R"({"outbox":[{"clientUuid":"u1","total":0.5}],"rejected":[],"delivered":["d"]})");
    ASSERT_EQ(OutboxJournal::write(QStringLiteral("loc/1 x"), content),
              OutboxJournal::WriteResult::Written);
    const QString path = journalPath(QStringLiteral("loc/1 x"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), json::toBytes(content)); // member order and number form kept
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
    EXPECT_EQ(OutboxJournal::read(QStringLiteral("loc/1 x")), content);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Journal, ReadGivesNoneForWhatIsNotAStoredObject)
{
    const struct
    {
        const char *name;
        std::optional<QByteArray> text;
    } cases[] = {
        {"no file", std::nullopt},
        {"array", QByteArray("[]")},
        {"not JSON", QByteArray("{\"outbox\": [")},
        {"empty", QByteArray("")},
        {"not UTF-8", QByteArray("{\"a\":\"\xff\"}")},
    };
    for (const auto &c : cases) {
        QFile::remove(journalPath(QStringLiteral("L")));
        if (c.text)
            writeJournalText(QStringLiteral("L"), *c.text);
        EXPECT_EQ(OutboxJournal::read(QStringLiteral("L")), std::nullopt) << c.name;
    }
}

TEST_F(Journal, AFailureBeforeTheRenameLeavesThePreviousJournalWhole)
{
    const auto first = obj(R"({"outbox":[{"clientUuid":"a"}],"rejected":[],"delivered":[]})");
    const auto second
        = obj(R"({"outbox":[{"clientUuid":"a"},{"clientUuid":"b"}],"rejected":[],"delivered":[]})");
    ASSERT_EQ(OutboxJournal::write(QStringLiteral("L"), first),
              OutboxJournal::WriteResult::Written);

    OutboxJournal::setBeforeRenameHook([] { throw std::runtime_error("stopped before rename"); });
    EXPECT_EQ(OutboxJournal::write(QStringLiteral("L"), second),
              OutboxJournal::WriteResult::Failed);
    EXPECT_EQ(OutboxJournal::read(QStringLiteral("L")), first);
    // The partial temporary file is removed, so that it holds no space on a full disk.
    EXPECT_FALSE(QFile::exists(journalPath(QStringLiteral("L")) + QStringLiteral(".tmp")));

    OutboxJournal::setBeforeRenameHook({});
    EXPECT_EQ(OutboxJournal::write(QStringLiteral("L"), second),
              OutboxJournal::WriteResult::Written);
    EXPECT_EQ(OutboxJournal::read(QStringLiteral("L")), second);
}

// A file of an earlier version (the head alone) takes changes appended after it; each line is
// "\n" and a change, and the queues read back with every change made.
TEST_F(Journal, ChangesAfterTheHeadReadBackAsTheQueues)
{
    const QByteArray head
        = R"({"outbox":[{"clientUuid":"a"},{"clientUuid":"b"}],"rejected":[{"clientUuid":"r"}],)"
          R"("delivered":["d"],"generation":4})";
    const QByteArray lines
        = "\n"
          R"({"generation":5,"change":"added","entry":{"clientUuid":"c"}})"
          "\n"
          R"({"generation":6,"change":"delivered","clientUuid":"a"})"
          "\n"
          R"({"generation":7,"change":"head","entry":{"clientUuid":"b","w":1}})"
          "\n"
          R"({"generation":8,"change":"rejected","entry":{"clientUuid":"b","_error":"x"}})"
          "\n"
          R"({"generation":9,"change":"dismissed","index":0})"
          "\n"
          R"({"generation":10,"change":"added","entry":{"clientUuid":"e"}})"
          "\n"
          R"({"generation":11,"change":"dropped"})";
    writeJournalText(QStringLiteral("L"), head + lines);
    EXPECT_EQ(OutboxJournal::read(QStringLiteral("L")),
              obj(R"({"outbox":[{"clientUuid":"e"}],"rejected":[{"clientUuid":"b","_error":"x"}],)"
                  R"("delivered":["d","a"],"generation":11})"));
}

// A last line cut short is a change never reported as kept: it is left out. Anything else that
// is no change, or one that does not fit the queues before it, makes the file unreadable.
TEST_F(Journal, ACutLastLineIsLeftOutAndAnyOtherBadLineMakesTheFileUnreadable)
{
    const QByteArray head = R"({"outbox":[{"clientUuid":"a"}],"generation":1})";
    const QByteArray added = "\n"
                             R"({"generation":2,"change":"added","entry":{"clientUuid":"b"}})";
    const auto twoQueued = obj(
        R"({"outbox":[{"clientUuid":"a"},{"clientUuid":"b"}],"rejected":[],"delivered":[],"generation":2})");
    const struct
    {
        const char *name;
        QByteArray text;
        std::optional<boost::json::object> read;
    } cases[] = {
        {"a cut last line",
         head + added
             + "\n"
               R"({"generation":3,"change":"deli)",
         twoQueued},
        {"an empty last line", head + added + "\n", twoQueued},
        {"zeros at the end", head + added + "\n" + QByteArray(12, '\0'), twoQueued},
        {"a bad line before a good one",
         head + "\n{\"generation\":2,\"chan"
             + "\n"
               R"({"generation":3,"change":"added","entry":{"clientUuid":"b"}})",
         std::nullopt},
        {"an unknown change",
         head
             + "\n"
               R"({"generation":2,"change":"moved"})"
             + added,
         std::nullopt},
        {"a delivery from an empty outbox",
         head
             + "\n"
               R"({"generation":2,"change":"dropped"})"
               "\n"
               R"({"generation":3,"change":"dropped"})"
               "\n"
               R"({"generation":4,"change":"dropped"})",
         std::nullopt},
        {"a whole last line that is no change",
         head + added
             + "\n"
               R"({"generation":3,"change":"moved"})",
         std::nullopt},
        {"a generation that does not grow",
         head + added
             + "\n"
               R"({"generation":2,"change":"dropped"})"
             + "\n" + R"({"generation":5,"change":"dropped"})",
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeJournalText(QStringLiteral("L"), c.text);
        EXPECT_EQ(OutboxJournal::read(QStringLiteral("L")), c.read);
    }
}

// Lines are appended only to the file this program last read or wrote, and only while they stay
// within the head's length (or the limit): otherwise the caller writes the file whole.
TEST_F(Journal, AppendsGoOnlyToTheKnownFileAndWithinTheHeadsLength)
{
    const QString L = QStringLiteral("L");
    const std::string line = "\n"
                             R"({"generation":2,"change":"added","entry":{"clientUuid":"b"}})";
    using R = OutboxJournal::AppendResult;
    OutboxJournal::setLogLimitForTests(3 * qint64(line.size()));

    EXPECT_EQ(OutboxJournal::append(L, line, true), R::Rewrite); // no file yet
    ASSERT_EQ(OutboxJournal::writeText(L, R"({"outbox":[],"generation":1})"),
              OutboxJournal::WriteResult::Written);
    EXPECT_EQ(OutboxJournal::append(L, line, true), R::Appended);
    EXPECT_EQ(OutboxJournal::read(L)->at("outbox").as_array().size(), 1u);

    // Past the limit: the head is shorter than the lines.
    std::string two = line + line;
    two.replace(two.find("\"generation\":2", 1), 14, "\"generation\":3");
    EXPECT_EQ(OutboxJournal::append(L, two, false), R::Appended);
    EXPECT_EQ(OutboxJournal::append(L, line, true), R::Rewrite);

    // A file changed behind the writer's back, or gone.
    ASSERT_EQ(OutboxJournal::writeText(L, R"({"outbox":[],"generation":1})"),
              OutboxJournal::WriteResult::Written);
    writeJournalText(L, R"({"outbox":[],"generation":7})");
    EXPECT_EQ(OutboxJournal::append(L, line, true), R::Rewrite);
    ASSERT_EQ(OutboxJournal::writeText(L, R"({"outbox":[],"generation":1})"),
              OutboxJournal::WriteResult::Written);
    QFile::remove(journalPath(L));
    EXPECT_EQ(OutboxJournal::append(L, line, true), R::Rewrite);
    EXPECT_FALSE(QFile::exists(journalPath(L)));

    // A cut last line is never appended after.
    writeJournalText(L,
                     R"({"outbox":[],"generation":1})"
                     "\n{\"gener");
    ASSERT_TRUE(OutboxJournal::read(L));
    EXPECT_EQ(OutboxJournal::append(L, line, true), R::Rewrite);

    // A write that fails leaves the file as it was, and asks for a whole write next.
    ASSERT_EQ(OutboxJournal::writeText(L, R"({"outbox":[],"generation":1})"),
              OutboxJournal::WriteResult::Written);
    OutboxJournal::setBeforeWriteHook([] { throw std::runtime_error("no space left"); });
    EXPECT_EQ(OutboxJournal::append(L, line, true), R::Failed);
    OutboxJournal::setBeforeWriteHook({});
    EXPECT_EQ(OutboxJournal::append(L, line, true), R::Rewrite);
    EXPECT_EQ(OutboxJournal::read(L)->at("outbox").as_array().size(), 0u);
}

TEST_F(Journal, NoDirectoryWhenTheDataDirectoryCannotBeCreated)
{
    // A plain file where the data directory's parent should be: not even root can create it.
    const QString blocker = testRoot() + QStringLiteral("/blocked");
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    qputenv("XDG_DATA_HOME", (blocker + QStringLiteral("/data")).toUtf8());
    OutboxJournal::resetDirectoryForTests();

    EXPECT_EQ(OutboxJournal::dir(), std::nullopt);
    EXPECT_EQ(OutboxJournal::write(QStringLiteral("L"), obj(R"({"outbox":[]})")),
              OutboxJournal::WriteResult::NoDirectory);
    EXPECT_EQ(OutboxJournal::read(QStringLiteral("L")), std::nullopt);
}

} // namespace
