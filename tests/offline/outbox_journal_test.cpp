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
