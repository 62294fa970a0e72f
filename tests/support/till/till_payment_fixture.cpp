/*
 * Gives the money dialogs a fresh offline store and an API address that refuses connections, then
 * loads a small menu feed through the preferences. The print code is pointed at the same held
 * menu.
 */
#include "till/till_payment_fixture.h"

namespace tovu::test {

void TillMoneyDialogTest::SetUp()
{
    TillDialogTest::SetUp();
    OutboxJournal::resetDirectoryForTests();
    OfflineStore::resetInstanceForTests();
    OfflineStore::instance().setAutomaticSync(false);
    setApiBase(closedBase());
    setPrintMenuSource([] { return heldMenu(); });
}

void TillMoneyDialogTest::TearDown()
{
    setPrintMenuSource({});
    OfflineStore::resetInstanceForTests();
    OutboxJournal::resetDirectoryForTests();
    TillDialogTest::TearDown();
}

QString TillMoneyDialogTest::closedBase()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port; closing the probe leaves that port with no
    // listener.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

void TillMoneyDialogTest::holdFeed(std::string_view members)
{
    std::string feed = R"({"currency":"UZS","categories":[],"products":[])";
    // The comma is added just for non-empty members, so the feed stays valid JSON either way.
    if (!members.empty())
        feed += std::string(",") + std::string(members);
    feed += "}";
    // Stored before start, which loads the menu from the preferences.
    plugins.preferences->setString(QStringLiteral("tovu.offline.loc-1.menu"),
                                   QString::fromStdString(feed));
    test::await(OfflineStore::instance().start(QStringLiteral("loc-1")));
    ASSERT_NE(heldMenu(), nullptr);
}

} // namespace tovu::test
