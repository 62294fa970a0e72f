/*
 * Gives each test an isolated offline store and the helpers to seed and inspect what the store
 * keeps. Setup clears the journal directory before it resets the store, then hands the store a
 * clock that reads the fixture's own field, turns automatic syncing off and points the API at a
 * closed local address. Nothing is therefore sent until a test sets another base and flushes.
 * Teardown resets the store first, because its clock refers to the fixture, and then restores the
 * timeout scale, journal directory and rename hook.
 */
#pragma once

// A fresh offline store per test, on in-memory preferences, a per-test application data directory
// and a clock the test moves.

#include "loopback.h"
#include "api_base.h"
#include "api_json.h"
#include "api_transport.h"
#include "offline_store.h"
#include "outbox_journal.h"
#include "printers.h"
#include "test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace tovu::test {

class OfflineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OutboxJournal::resetDirectoryForTests();
        OfflineStore::resetInstanceForTests();
        store().setClock([this] { return clock; });
        store().setAutomaticSync(false);
        setApiBase(closedLoopbackBase());
        // Timeouts shrink to a tenth so that tests of failing requests finish quickly; TearDown
        // must put 1.0 back, as the scale is global.
        setApiTimeoutScale(0.1);
    }
    void TearDown() override
    {
        OfflineStore::resetInstanceForTests();
        setApiTimeoutScale(1.0);
        OutboxJournal::resetDirectoryForTests();
        OutboxJournal::setBeforeRenameHook({});
    }

    static OfflineStore &store() { return OfflineStore::instance(); }

    // The test:: qualifier is needed: without it the name would resolve to this member, which
    // would call itself.
    static QString closedLoopbackBase() { return test::closedLoopbackBase(); }
    MemoryPreferenceStore &prefs() { return *plugins.preferences; }

    // For example, key("loc", "x") gives "tovu.offline.loc.x".
    static QString key(const QString &location, const QString &name)
    {
        return QStringLiteral("tovu.offline.") + location + QLatin1Char('.') + name;
    }
    static boost::json::object obj(std::string_view text)
    {
        return json::asObject(json::parse(text), "test");
    }
    static boost::json::array arr(std::string_view text)
    {
        return json::asArray(json::parse(text), "test");
    }
    static QString journalPath(const QString &location)
    {
        return *OutboxJournal::filePath(location);
    }
    static void writeJournalText(const QString &location, const QByteArray &text)
    {
        QFile f(journalPath(location));
        // A failed assertion here returns from this helper only, so the calling test runs on
        // unless it checks for fatal failures.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    static std::optional<boost::json::object> journal(const QString &location)
    {
        return OutboxJournal::read(location);
    }
    static boost::json::array outboxArray()
    {
        boost::json::array out;
        for (const auto &e : store().outbox())
            out.push_back(e);
        return out;
    }
    static bool isUuid(const QString &text)
    {
        static const QRegularExpression re(QStringLiteral(
            "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        return re.match(text).hasMatch();
    }
    QString utcText() const { return clock.toUTC().toString(Qt::ISODateWithMs); }
    // The same instant in the machine's zone, written without the trailing Z that utcText has.
    QString localText() const { return clock.toLocalTime().toString(Qt::ISODateWithMs); }

    FakePlugins plugins;
    QDateTime clock{QDate(2025, 3, 5), QTime(9, 0), Qt::UTC};
};

} // namespace tovu::test
