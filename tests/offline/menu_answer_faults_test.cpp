// A menu feed that is too large, never ends or trickles leaves the till with the menu it had: the
// sync fails within its time-out, nothing of the bad answer is stored, and the process stays small.

#include "offline/offline_fixture.h"

#include "http_server.h"
#include "memory_use.h"
#include "standin_server.h"

using namespace tovu;
using namespace tovu::test;
using standin::Fault;
using standin::Flood;

namespace {

constexpr qint64 MB = 1024 * 1024;
const QString Loc = QStringLiteral("loc-1");

class MenuAnswerFaults : public OfflineFixture
{
protected:
    void SetUp() override
    {
        OfflineFixture::SetUp();
        ASSERT_NE(server.listen(), 0);
        setApiBase(server.baseUrl());
        setApiTimeoutScale(0.5); // the menu's 6 s become 3 s
        await(store().start(Loc));
        await(store().sync());
        ASSERT_TRUE(store().menu().has_value());
        goodMenu = prefs().getString(key(Loc, QStringLiteral("menu"))).value_or(QString());
        ASSERT_FALSE(goodMenu.isEmpty());
    }

    standin::StandinServer server;
    QString goodMenu;
};

} // namespace

TEST_F(MenuAnswerFaults, TheLastGoodMenuStays)
{
    const QString currency = store().menu()->currency;
    // A whole valid menu of another venue, followed by blanks: taken, it would replace ours.
    const QByteArray other = R"({"currency":"XXX","categories":[],"products":[]})";
    const struct
    {
        const char *label;
        Fault fault;
    } cases[] = {
        {"50 MB", Fault{.body = other, .flood = Flood::Sized, .floodBytes = 50 * MB}},
        {"endless and chunked", Fault{.body = other, .flood = Flood::Endless}},
        {"a trickle", Fault{.flood = Flood::Trickle, .trickleMs = 50}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        Fault fault = c.fault;
        fault.times = 1;
        server.http().setFault(
            QStringLiteral("GET"), QStringLiteral("/api/pos/:locationId/menu"), fault);
        const qint64 growth
            = residentGrowth([&] { await(store().sync(), std::chrono::seconds(6)); });
        EXPECT_LT(growth, 100 * MB) << growth / MB << " MB";
        ASSERT_TRUE(store().menu().has_value());
        EXPECT_EQ(store().menu()->currency, currency);
        EXPECT_EQ(prefs().getString(key(Loc, QStringLiteral("menu"))), goodMenu);
        EXPECT_FALSE(store().online());
    }
    // The next good answer is taken as before.
    await(store().sync());
    EXPECT_TRUE(store().online());
}
