/*
 * Gives each test an OfflineStore whose clock, API base and syncing the test controls, and resets
 * the shared state afterwards. SetUp points the API at a closed loopback base, so a derived
 * fixture with a server must set its own base after calling it. The key and journal helpers
 * address the same storage as the store, so a test can plant state before starting it and inspect
 * the result.
 */
#include "offline/offline_fixture.h"

namespace tovu::test {

// The journal's directory and the store are fresh: the test main reset every test seam.
void OfflineFixture::SetUp()
{
    // The lambda reads the member on each call, so assigning to `clock` moves the store's time.
    store().setClock([this] { return clock; });
    store().setAutomaticSync(false);
    setApiBase(closedLoopbackBase());
    setApiTimeoutScale(0.1);
}

void OfflineFixture::TearDown()
{
    // The store's clock captures this fixture, so the store must go before the fixture does.
    OfflineStore::resetInstanceForTests();
    setApiTimeoutScale(1.0);
    OutboxJournal::resetDirectoryForTests();
    OutboxJournal::setBeforeRenameHook({});
}

OfflineStore &OfflineFixture::store()
{
    return OfflineStore::instance();
}

QString OfflineFixture::closedLoopbackBase()
{
    // The qualifier picks the free function; the bare name would find this member and recurse
    // without end.
    return test::closedLoopbackBase();
}

MemoryPreferenceStore &OfflineFixture::prefs()
{
    return *plugins.preferences;
}

QString OfflineFixture::key(const QString &location, const QString &name)
{
    return QStringLiteral("tovu.offline.") + location + QLatin1Char('.') + name;
}

boost::json::object OfflineFixture::obj(std::string_view text)
{
    return json::asObject(json::parse(text), "test");
}

boost::json::array OfflineFixture::arr(std::string_view text)
{
    return json::asArray(json::parse(text), "test");
}

QString OfflineFixture::journalPath(const QString &location)
{
    return *OutboxJournal::filePath(location);
}

void OfflineFixture::writeJournalText(const QString &location, const QByteArray &text)
{
    QFile f(journalPath(location));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

std::optional<boost::json::object> OfflineFixture::journal(const QString &location)
{
    return OutboxJournal::read(location);
}

boost::json::array OfflineFixture::outboxArray()
{
    boost::json::array out;
    for (const auto &e : store().outbox())
        out.push_back(e);
    return out;
}

QueueCopy OfflineFixture::preferenceCopy(const QString &location)
{
    const QString journalName = QStringLiteral("without-journal");
    const auto remove = [&] {
        if (const std::optional<QString> path = OutboxJournal::filePath(journalName))
            QFile::remove(*path);
    };
    // A file left under this name would be loaded along with the preferences and spoil the copy.
    remove();
    std::unique_ptr<OfflineStore> till = OfflineStore::createForTests(&prefs(), journalName);
    till->setAutomaticSync(false);
    await(till->start(location));
    QueueCopy copy{
        .outbox = till->outbox(), .rejected = till->rejected(), .delivered = till->delivered()};
    // The store goes before the file, so nothing is left to write it again.
    till.reset();
    remove();
    return copy;
}

bool OfflineFixture::isUuid(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return re.match(text).hasMatch();
}

QString OfflineFixture::utcText() const
{
    return clock.toUTC().toString(Qt::ISODateWithMs);
}

QString OfflineFixture::localText() const
{
    return clock.toLocalTime().toString(Qt::ISODateWithMs);
}

} // namespace tovu::test
