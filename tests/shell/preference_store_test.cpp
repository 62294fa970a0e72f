/*
 * Checks QtPreferenceStore through the files it leaves on disk, often reading values back through
 * a second instance on the same path so that memory alone cannot satisfy a check. Some tests first
 * disturb the store from outside: an INI file to import, a wider file mode, damaged bytes, a lock
 * held by another connection, a page limit or a killed writer process. They then compare its
 * answers, its status and the files that remain. The helpers fix one config directory under the
 * test root, and the tests need it to start empty because some compare its complete file list or
 * the complete key list.
 */
#include "other_connection.h"
#include "preference_group_keys.h"
#include "preference_store.h"
#include "printers.h"
#include "test_support.h"
#include "warning_log.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>

#include <sys/stat.h>

#include <csignal>
#include <random>

#include <gtest/gtest.h>

using namespace tovu;

namespace {

QString configDir()
{
    return test::testRoot() + QStringLiteral("/config");
}

QString dbPath()
{
    return configDir() + QStringLiteral("/preferences.db");
}

// Tests pass only dbPath() to the store, so it has to find this file by itself, next to the
// database and with the same base name.
QString iniPath()
{
    return configDir() + QStringLiteral("/preferences.ini");
}

// The mask drops the file type, so a regular file with st_mode 0100600 gives 0600. A failed stat
// gives -1, which equals no real mode, so a missing file fails a comparison with 0600.
int modeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Hidden files are included so that a leftover dot file shows up too. Sorting by name gives the
// list a fixed order, which the comparisons with a whole QStringList need.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

TEST(PreferenceStore, RoundTripsEveryKindAcrossARestart)
{
    // Texts that a text format could take for something else: a comma suggests a list, a leading @
    // marks typed values in QSettings, and "true" reads as a bool. The last is a null QString,
    // which compares equal to an empty one, so it only has to come back present and empty.
    const QStringList texts{QStringLiteral("plain"),
                            QStringLiteral("a, b"),
                            QStringLiteral("\"quoted\""),
                            QStringLiteral("@at"),
                            QStringLiteral(" leading"),
                            QStringLiteral("true"),
                            QStringLiteral("Касса №1"),
                            QString()};
    {
        QtPreferenceStore store(dbPath());
        for (int i = 0; i < texts.size(); ++i)
            store.setString(QStringLiteral("tovu.text.%1").arg(i), texts.at(i));
        // This is 2^53 + 1, the first whole number a double cannot hold. Passing through a double
        // anywhere would bring it back as 9007199254740992.
        store.setInt(QStringLiteral("tovu.int"), 9007199254740993LL);
        store.setInt(QStringLiteral("tovu.negative"), -42);
        store.setBool(QStringLiteral("tovu.yes"), true);
        store.setBool(QStringLiteral("tovu.no"), false);
        store.setDouble(QStringLiteral("tovu.scale"), 1.25);
        store.setStringList(QStringLiteral("tovu.list"),
                            {QStringLiteral("a"), QStringLiteral("b,c")});
        store.setStringList(QStringLiteral("tovu.one"), {QStringLiteral("only")});
        store.setStringList(QStringLiteral("tovu.none"), {});
        store.setString(QStringLiteral("tovu.offline.loc-1.outbox"), QStringLiteral("[{\"a\":1}]"));
    }
    // The first store was destroyed at the end of the block above, so these reads start from the
    // file alone, as after a restart.
    QtPreferenceStore store(dbPath());
    // The fallback text tells a missing key from a stored empty text; with an empty fallback the
    // last entry would pass even if it had been lost.
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(store.getString(QStringLiteral("tovu.text.%1").arg(i))
                      .value_or(QStringLiteral("<absent>")),
                  texts.at(i));
    EXPECT_EQ(store.getInt(QStringLiteral("tovu.int")), 9007199254740993LL);
    EXPECT_EQ(store.getInt(QStringLiteral("tovu.negative")), -42);
    EXPECT_EQ(store.getBool(QStringLiteral("tovu.yes")), true);
    EXPECT_EQ(store.getBool(QStringLiteral("tovu.no")), false);
    EXPECT_EQ(store.getDouble(QStringLiteral("tovu.scale")), 1.25);
    EXPECT_EQ(store.getStringList(QStringLiteral("tovu.list")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b,c")}));
    EXPECT_EQ(store.getStringList(QStringLiteral("tovu.one")), QStringList{QStringLiteral("only")});
    // The fallback list is not empty for the same reason: an empty list must be stored as a value
    // and not treated as an absent key.
    EXPECT_EQ(
        store.getStringList(QStringLiteral("tovu.none")).value_or(QStringList{QStringLiteral("x")}),
        QStringList{});
    EXPECT_EQ(store.getString(QStringLiteral("tovu.offline.loc-1.outbox")),
              QStringLiteral("[{\"a\":1}]"));
    EXPECT_FALSE(store.getString(QStringLiteral("tovu.absent")).has_value());
    // The stored text is "plain", which is neither a bool nor a number. The getters must answer
    // with no value, not with false or 0, so that a caller's own default can apply.
    EXPECT_FALSE(store.getBool(QStringLiteral("tovu.text.0")).has_value());
    EXPECT_FALSE(store.getInt(QStringLiteral("tovu.text.0")).has_value());

    store.remove(QStringLiteral("tovu.int"));
    // Opened while the first store is still alive, so the removal must already be visible to
    // another connection without a close.
    QtPreferenceStore again(dbPath());
    EXPECT_FALSE(again.contains(QStringLiteral("tovu.int")));
    EXPECT_TRUE(again.contains(QStringLiteral("tovu.negative")));
    EXPECT_EQ(again.status(), QtPreferenceStore::Status::NoError);
}

// A value read through another kind's getter answers as its text did in the INI file, so callers
// see the same answers before and after the import.
TEST(PreferenceStore, ReadsAValueOfAnotherKindThroughItsText)
{
    QtPreferenceStore store(dbPath());
    store.setInt(QStringLiteral("int"), 42);
    store.setDouble(QStringLiteral("double"), 1.25);
    store.setBool(QStringLiteral("bool"), true);
    store.setStringList(QStringLiteral("list"), {QStringLiteral("a"), QStringLiteral("b")});
    store.setString(QStringLiteral("seven"), QStringLiteral("7"));
    store.setString(QStringLiteral("yes"), QStringLiteral("true"));

    EXPECT_EQ(store.getString(QStringLiteral("int")), QStringLiteral("42"));
    EXPECT_EQ(store.getDouble(QStringLiteral("int")), 42.0);
    // Conversion is strict: 42 does not count as true, and below 1.25 is not cut to 1 and true
    // does not become 1.
    EXPECT_EQ(store.getBool(QStringLiteral("int")), std::nullopt);
    EXPECT_EQ(store.getString(QStringLiteral("double")), QStringLiteral("1.25"));
    EXPECT_EQ(store.getInt(QStringLiteral("double")), std::nullopt);
    EXPECT_EQ(store.getString(QStringLiteral("bool")), QStringLiteral("true"));
    EXPECT_EQ(store.getInt(QStringLiteral("bool")), std::nullopt);
    EXPECT_EQ(store.getString(QStringLiteral("list")), QStringLiteral("a,b"));
    EXPECT_EQ(store.getInt(QStringLiteral("seven")), 7);
    // A plain text read as a list becomes a list of one, just as a list read as text is joined
    // with commas.
    EXPECT_EQ(store.getStringList(QStringLiteral("seven")), QStringList{QStringLiteral("7")});
    EXPECT_EQ(store.getBool(QStringLiteral("yes")), true);
}

TEST(PreferenceStore, ImportsTheIniFileOnceWithEveryKindAndKey)
{
    // QSettings treats the slash as a group separator and escapes the space in the file, so the
    // importer has to rebuild the key from both parts.
    const QString slashAndSpace = QStringLiteral("tovu.printer/kitchen bar");
    {
        // As the INI store wrote them.
        QSettings ini(iniPath(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("tovu.device.token"), QStringLiteral("secret, with comma"));
        // Must stay text: an importer that guessed a number here would return "7".
        ini.setValue(QStringLiteral("tovu.code"), QStringLiteral("007"));
        ini.setValue(QStringLiteral("tovu.offline.loc-1.generation"), qint64(9007199254740993LL));
        ini.setValue(QStringLiteral("tovu.negative"), qint64(-42));
        ini.setValue(QStringLiteral("tovu.textScale.u1"), 1.25);
        ini.setValue(QStringLiteral("tovu.showPrices"), true);
        ini.setValue(QStringLiteral("tovu.tapSound"), false);
        ini.setValue(QStringLiteral("tovu.list"),
                     QStringList{QStringLiteral("a"), QStringLiteral("b,c")});
        ini.setValue(QStringLiteral("tovu.one"), QStringList{QStringLiteral("only")});
        ini.setValue(QStringLiteral("tovu.none"), QStringList{});
        ini.setValue(slashAndSpace, QStringLiteral("127.0.0.7"));
        // Forces the write now, so that the status below covers it and the file is complete before
        // the store looks for it.
        ini.sync();
        ASSERT_EQ(ini.status(), QSettings::NoError);
    }
    QFile::setPermissions(iniPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString kept = QtPreferenceStore::importedIniPath(iniPath());
    {
        QtPreferenceStore store(dbPath());
        EXPECT_EQ(store.getString(QStringLiteral("tovu.device.token")),
                  QStringLiteral("secret, with comma"));
        EXPECT_EQ(store.getString(QStringLiteral("tovu.code")), QStringLiteral("007"));
        EXPECT_EQ(store.getInt(QStringLiteral("tovu.offline.loc-1.generation")),
                  9007199254740993LL);
        EXPECT_EQ(store.getInt(QStringLiteral("tovu.negative")), -42);
        EXPECT_EQ(store.getDouble(QStringLiteral("tovu.textScale.u1")), 1.25);
        EXPECT_EQ(store.getBool(QStringLiteral("tovu.showPrices")), true);
        EXPECT_EQ(store.getBool(QStringLiteral("tovu.tapSound")), false);
        EXPECT_EQ(store.getStringList(QStringLiteral("tovu.list")),
                  (QStringList{QStringLiteral("a"), QStringLiteral("b,c")}));
        EXPECT_EQ(store.getStringList(QStringLiteral("tovu.one")),
                  QStringList{QStringLiteral("only")});
        EXPECT_EQ(store.getStringList(QStringLiteral("tovu.none")), QStringList{});
        EXPECT_EQ(store.getString(slashAndSpace), QStringLiteral("127.0.0.7"));
        // One key for each of the eleven setValue calls above, so nothing is lost and no
        // bookkeeping entry of the import shows up as a preference.
        EXPECT_EQ(store.keys().size(), 11);
        EXPECT_EQ(store.status(), QtPreferenceStore::Status::NoError);

        // The INI file is kept under another name, and only the owner reads it.
        EXPECT_FALSE(QFile::exists(iniPath()));
        EXPECT_TRUE(QFile::exists(kept));
        EXPECT_EQ(modeOf(kept), 0600);
        // The INI file still says true for this key. That difference is what reveals a second
        // import further down.
        store.setBool(QStringLiteral("tovu.showPrices"), false);
    }
    // A run killed after the import but before the file was put away: the database holds the
    // newer values, and the file is not imported over them.
    ASSERT_TRUE(QFile::rename(kept, iniPath()));
    QtPreferenceStore store(dbPath());
    EXPECT_EQ(store.getBool(QStringLiteral("tovu.showPrices")), false);
    EXPECT_EQ(store.getString(slashAndSpace), QStringLiteral("127.0.0.7"));
    EXPECT_FALSE(QFile::exists(iniPath()));
    EXPECT_TRUE(QFile::exists(kept));
}

TEST(PreferenceStore, EveryFileOfTheStoreIsReadableByTheOwnerOnly)
{
    // An empty list would let the loop pass without checking a file, hence the check before it.
    // The text in `when` tells which stage failed.
    auto expectOwnerOnly = [](const char *when) {
        const QStringList files = filesIn(configDir());
        EXPECT_FALSE(files.isEmpty()) << when;
        for (const QString &f : files)
            EXPECT_EQ(modeOf(configDir() + QLatin1Char('/') + f), 0600)
                << when << " " << f.toStdString();
    };
    {
        QtPreferenceStore store(dbPath());
        expectOwnerOnly("before anything is written");
        store.setString(QStringLiteral("tovu.device.token"), QStringLiteral("secret"));
        store.group([&] {
            for (int i = 0; i < 3; ++i)
                store.setInt(QStringLiteral("tovu.n%1").arg(i), i);
        });
        // SQLite keeps these two files beside an open database in WAL mode. The log holds the
        // written values themselves, so its mode matters as much as that of the database.
        EXPECT_TRUE(filesIn(configDir()).contains(QStringLiteral("preferences.db-wal")));
        EXPECT_TRUE(filesIn(configDir()).contains(QStringLiteral("preferences.db-shm")));
        expectOwnerOnly("while open");
    }
    // Closed: the log was folded into the database and removed.
    EXPECT_EQ(filesIn(configDir()), QStringList{QStringLiteral("preferences.db")});
    expectOwnerOnly("after closing");
    // A database made by someone else with a wider mode is narrowed at start.
    QFile::setPermissions(
        dbPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    QtPreferenceStore again(dbPath());
    // Writes as well as opens, so that files created at this point are covered by the check too,
    // not just the database that was set to 0604.
    again.setInt(QStringLiteral("tovu.n0"), 5);
    expectOwnerOnly("after a start over a wider mode");
}

namespace {

struct Corruption
{
    // Also becomes the suffix of the test name, where GoogleTest accepts only letters, digits and
    // underscores, without duplicates.
    const char *name;
    std::function<void(QByteArray &)> apply;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Corruption. Without it a failure would print the raw bytes of the struct.
void PrintTo(const Corruption &c, std::ostream *os)
{
    *os << c.name;
}

} // namespace

class CorruptPreferences : public ::testing::TestWithParam<Corruption>
{
};

TEST_P(CorruptPreferences, AreMovedAsideAndTheStoreStartsEmpty)
{
    {
        QtPreferenceStore store(dbPath());
        // 200 values of 300 characters make 60000 characters, enough to spread the table over many
        // pages and give the second kind of damage something to hit.
        for (int i = 0; i < 200; ++i)
            store.setString(QStringLiteral("tovu.k%1").arg(i), QString(300, QLatin1Char('v')));
    }
    QFile file(dbPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    ASSERT_GT(bytes.size(), 8192);
    // The damage is done in memory, and `bytes` is kept to compare with the file that was moved
    // aside.
    GetParam().apply(bytes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    // Must exist before the store is constructed, because the warning is expected from the
    // constructor.
    test::WarningLog log;
    {
        QtPreferenceStore store(dbPath());
        EXPECT_EQ(store.status(), QtPreferenceStore::Status::FormatError);
        EXPECT_TRUE(store.keys().isEmpty());
        ASSERT_FALSE(store.movedAsidePath().isEmpty());
        QFile aside(store.movedAsidePath());
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), bytes); // kept as it was, for inspection
        EXPECT_EQ(modeOf(store.movedAsidePath()), 0600);
        EXPECT_TRUE(log.contains(QStringLiteral("was unreadable and was moved to")));
        store.setString(QStringLiteral("tovu.after"), QStringLiteral("fresh"));
    }
    // The fresh database is sound, so the error status belongs only to the instance that met the
    // damage.
    QtPreferenceStore store(dbPath());
    EXPECT_EQ(store.getString(QStringLiteral("tovu.after")), QStringLiteral("fresh"));
    EXPECT_EQ(store.status(), QtPreferenceStore::Status::NoError);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds,
    CorruptPreferences,
    ::testing::Values(Corruption{"NotADatabase",
                                 [](QByteArray &b) {
                                     // An SQLite file begins with a 16-byte signature. The
                                     // replacement is 16 characters long too, so the length and
                                     // all later offsets stay the same.
                                     b.replace(0, 16, "this is no db!!!");
                                 }},
                      // The header stands; the pages of the table are scrambled.
                      Corruption{"ScrambledPages",
                                 [](QByteArray &b) {
                                     // Changes offsets 4096, 4103, 4110 and so on. XOR with a
                                     // nonzero value alters each byte it touches, so no step is
                                     // without effect.
                                     for (qsizetype i = 4096; i < b.size(); i += 7)
                                         b[i] = char(b[i] ^ 0x5a);
                                 }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PreferenceStore, WritesThatFindTheDatabaseLockedAreHeldReadBackAndWrittenOnceItIsFree)
{
    const QString kept = QStringLiteral("tovu.kept"), gone = QStringLiteral("tovu.gone"),
                  added = QStringLiteral("tovu.added");
    {
        QtPreferenceStore store(dbPath());
        store.setString(kept, QStringLiteral("old"));
        store.setString(gone, QStringLiteral("x"));
    }
    QtPreferenceStore store(dbPath());
    {
        // Holds the lock until the end of this block. Without the assertion on locked(), writes
        // that simply succeeded would make the checks below meaningless.
        test::OtherConnection other(dbPath(), false);
        ASSERT_TRUE(other.locked());
        // False means the group is not on disk yet, not that it was dropped: its values must still
        // be answered below.
        EXPECT_FALSE(store.group([&] {
            store.setString(kept, QStringLiteral("new"));
            store.setInt(added, 7);
        }));
        store.remove(gone);
        EXPECT_FALSE(store.onDevice());
        // What is held is what the store answers.
        EXPECT_EQ(store.getString(kept), QStringLiteral("new"));
        EXPECT_EQ(store.getInt(added), 7);
        EXPECT_FALSE(store.contains(gone));
        EXPECT_EQ(store.getString(gone), std::nullopt);
        // The key list merges held writes with the database: the added key is in, and the removed
        // one is out although its row is still on disk.
        EXPECT_EQ(store.keys(), (QStringList{added, kept}));
    }
    // No further set or remove is made here, so the store has to write what it holds without a new
    // change to prompt it.
    EXPECT_TRUE(test::waitUntil([&] { return store.onDevice(); }, std::chrono::seconds(10)));
    QtPreferenceStore again(dbPath());
    EXPECT_EQ(again.getString(kept), QStringLiteral("new"));
    EXPECT_EQ(again.getInt(added), 7);
    EXPECT_FALSE(again.contains(gone));
}

TEST(PreferenceStore, AFailedGroupIsReportedAndKeepsEveryOldValue)
{
    QtPreferenceStore store(dbPath());
    store.group([&] {
        store.setString(QStringLiteral("tovu.a"), QStringLiteral("old"));
        store.setInt(QStringLiteral("tovu.b"), 1);
    });
    test::WarningLog log;
    store.limitPagesForTests(8); // a full disk
    // The oversized text stands between two small sets, so both a set made before the failure and
    // one made after it must be undone. With 4096-byte pages, eight pages are 32 KiB, far less
    // than its 256 Ki characters.
    store.group([&] {
        store.setString(QStringLiteral("tovu.a"), QStringLiteral("new"));
        store.setString(QStringLiteral("tovu.big"), QString(256 * 1024, QLatin1Char('x')));
        store.setInt(QStringLiteral("tovu.b"), 2);
    });
    EXPECT_EQ(store.status(), QtPreferenceStore::Status::AccessError);
    EXPECT_TRUE(log.contains(QStringLiteral("preferences could not be written")));
    EXPECT_EQ(store.getString(QStringLiteral("tovu.a")), QStringLiteral("old"));
    EXPECT_EQ(store.getInt(QStringLiteral("tovu.b")), 1);
    EXPECT_FALSE(store.contains(QStringLiteral("tovu.big")));

    // A single set too; the store goes on working once there is room.
    store.setString(QStringLiteral("tovu.big"), QString(256 * 1024, QLatin1Char('x')));
    EXPECT_FALSE(store.contains(QStringLiteral("tovu.big")));
    // Lifts the limit on the same instance, which must recover without being reopened.
    store.limitPagesForTests(1 << 30);
    store.setString(QStringLiteral("tovu.a"), QStringLiteral("later"));
    EXPECT_EQ(QtPreferenceStore(dbPath()).getString(QStringLiteral("tovu.a")),
              QStringLiteral("later"));
}

TEST(PreferenceStore, AnExceptionInsideAGroupDiscardsItsSets)
{
    QtPreferenceStore store(dbPath());
    store.setInt(QStringLiteral("tovu.n"), 1);
    EXPECT_THROW(store.group([&] {
        store.setInt(QStringLiteral("tovu.n"), 2);
        // The inner group ends normally, but its set must still vanish with the outer one: only
        // the outermost group decides whether anything is kept.
        store.group([&] { store.setInt(QStringLiteral("tovu.m"), 2); });
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(store.getInt(QStringLiteral("tovu.n")), 1);
    EXPECT_FALSE(store.contains(QStringLiteral("tovu.m")));
    // The exception came from the caller's code and not from storage, so it must not count as a
    // store error.
    EXPECT_EQ(store.status(), QtPreferenceStore::Status::NoError);
    store.setInt(QStringLiteral("tovu.n"), 3); // no transaction left open
    EXPECT_EQ(QtPreferenceStore(dbPath()).getInt(QStringLiteral("tovu.n")), 3);
}

// A writer killed at random moments, some of them inside a group before its commit: after every
// restart each key of the group holds the same group's value, and no committed group is lost.
TEST(PreferenceStore, AKillInsideAGroupKeepsTheOldOrTheNewValueOfEveryKey)
{
    // The fixed seed repeats the same draws on each run; the moment a kill lands still varies with
    // the machine.
    std::mt19937 rng(20251227u);
    // Highest group number known to be stored. It carries over from round to round because the
    // database is not reset.
    qint64 committed = 0;
    int inGroupKills = 0;
    for (int round = 0; round < 16; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const bool inGroup = round % 2 == 0;
        // Lies 1 to 40 past the last known group. With committed at 10 and a draw of 5 the child
        // pauses inside group 16, so 15 must be found after the kill.
        const qint64 pauseAt = committed + 1 + qint64(rng() % 40);
        if (inGroup)
            env.insert(QStringLiteral("TOVU_PAUSE_IN_GROUP"), QString::number(pauseAt));
        child.setProcessEnvironment(env);
        child.start(test::buildPath(QStringLiteral("tests/preference_group_child")), {dbPath()});
        ASSERT_TRUE(child.waitForStarted(5000));
        QByteArray out;
        if (inGroup) {
            // Also stops when the child exits early, so that the assertion below can show its
            // error output instead of waiting for a marker that will not come.
            ASSERT_TRUE(test::waitUntil([&] {
                out += child.readAllStandardOutput();
                return out.contains("IN_GROUP") || child.state() != QProcess::Running;
            }));
            ASSERT_TRUE(out.contains("IN_GROUP")) << child.readAllStandardError().toStdString();
            ++inGroupKills;
        } else {
            // Gives 30 to 149 ms. The wait's result is ignored on purpose; running out of time is
            // the normal case.
            const int lifeMs = 30 + int(rng() % 120);
            test::waitUntil([&] { return child.state() != QProcess::Running; },
                            std::chrono::milliseconds(lifeMs));
        }
        // The child must still be alive, or the round would test an ordinary exit. SIGKILL cannot
        // be caught, so the child gets no chance to commit or clean up.
        ASSERT_EQ(child.state(), QProcess::Running);
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(5000);
        // Collects what was still in the pipe when the child died; missing it would leave
        // `committed` too low and weaken the check for lost groups.
        out += child.readAllStandardOutput();
        // "DONE 12" gives 12. A line cut short by the kill can only give a smaller number, such as
        // 1, which the maximum ignores.
        for (const QByteArray &line : out.split('\n'))
            if (line.startsWith("DONE "))
                committed = std::max(committed, line.mid(5).toLongLong());

        // The log files may remain after a kill, as nobody closed the database, but no file under
        // another name may.
        for (const QString &f : filesIn(configDir()))
            EXPECT_TRUE(f.startsWith(QStringLiteral("preferences.db"))) << f.toStdString();
        QtPreferenceStore store(dbPath());
        const std::optional<qint64> held = test::GroupKeys::read(store);
        ASSERT_TRUE(held.has_value()) << "round " << round << ": the keys of a group disagree";
        // Not an equality, because the child can be killed after a commit and before its DONE line
        // gets out.
        EXPECT_GE(*held, committed) << "round " << round << ": a committed group was lost";
        if (inGroup) {
            EXPECT_EQ(*held, pauseAt - 1) << "round " << round;
        }
        // Takes the stored value, which may be ahead of the last DONE line, so that the next
        // pauseAt lies beyond it.
        committed = *held;
    }
    EXPECT_EQ(inGroupKills, 8);
    // Shows that the writers made progress; otherwise the checks above could pass on a database
    // that hardly changed.
    EXPECT_GT(committed, 16);
    // Nothing is left beside the database once the last user has closed it.
    EXPECT_EQ(filesIn(configDir()), QStringList{QStringLiteral("preferences.db")});
}
