#pragma once

// The till dialog fixture with a fresh offline store that holds a menu feed: the money dialogs
// read the service charge, tips, rounded totals and payment methods from it.

#include "offline_fixture.h"
#include "order_model.h"
#include "printer.h"
#include "till_dialogs_fixture.h"

#include <string>
#include <string_view>

namespace tovu::test {

class TillMoneyDialogTest : public TillDialogTest
{
protected:
    void SetUp() override
    {
        TillDialogTest::SetUp();
        OutboxJournal::resetDirectoryForTests();
        OfflineStore::resetInstanceForTests();
        OfflineStore::instance().setAutomaticSync(false);
        setApiBase(closedBase());
        setPrintMenuSource([] { return heldMenu(); });
    }
    void TearDown() override
    {
        setPrintMenuSource({});
        OfflineStore::resetInstanceForTests();
        OutboxJournal::resetDirectoryForTests();
        TillDialogTest::TearDown();
    }
    // A loopback address where nothing listens: a sync fails at once.
    static QString closedBase()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return QStringLiteral("http://127.0.0.1:%1").arg(port);
    }
    // Holds a feed with the given extra top-level members (a JSON object's inside, may be empty).
    void holdFeed(std::string_view members = {})
    {
        std::string feed = R"({"currency":"UZS","categories":[],"products":[])";
        if (!members.empty())
            feed += std::string(",") + std::string(members);
        feed += "}";
        plugins.preferences->setString(QStringLiteral("tovu.offline.loc-1.menu"),
                                       QString::fromStdString(feed));
        test::await(OfflineStore::instance().start(QStringLiteral("loc-1")));
        ASSERT_NE(heldMenu(), nullptr);
    }
};

} // namespace tovu::test
