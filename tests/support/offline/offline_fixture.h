#pragma once

// A fresh offline store per test, on in-memory preferences, a per-test application data directory
// and a clock the test moves.

#include "api_base.h"
#include "api_json.h"
#include "api_transport.h"
#include "loopback.h"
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
    void SetUp() override;
    void TearDown() override;

    static OfflineStore &store();

    static QString closedLoopbackBase();
    MemoryPreferenceStore &prefs();

    static QString key(const QString &location, const QString &name);
    static boost::json::object obj(std::string_view text);
    static boost::json::array arr(std::string_view text);
    static QString journalPath(const QString &location);
    static void writeJournalText(const QString &location, const QByteArray &text);
    static std::optional<boost::json::object> journal(const QString &location);
    static boost::json::array outboxArray();
    // The queues as the preference copy alone gives them: what a till of the location loads
    // from these preferences without a journal.
    QueueCopy preferenceCopy(const QString &location);
    static bool isUuid(const QString &text);
    QString utcText() const;
    QString localText() const;

    FakePlugins plugins;
    QDateTime clock{QDate(2025, 3, 5), QTime(9, 0), Qt::UTC};
};

} // namespace tovu::test
