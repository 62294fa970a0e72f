// The pickup screen end to end: the real root view against the in-process stand-in with its
// sample counter orders, the manager's PIN, the office home's Order hand-out, a tap on a ready
// and paid number that the server then holds as completed once, Undo back to ready, a hand-out
// queued while the server is away and delivered once it is back, and the board calling out an
// order the server marks ready.

#include "startup/startup_fixture.h"

#include "cabinet_screen.h"
#include "loopback.h"
#include "pickup_screen.h"
#include "tovu_toast.h"

#include <QApplication>
#include <QTest>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

const QString StatusPath = QStringLiteral("/api/orders/:orderId/status");

class PickupFlow : public StartupFlow
{
protected:
    QString status(const char *uuid)
    {
        return json::optionalString(server.state().at("orders").at(uuid).as_object(), "status")
            .value_or(QString());
    }
    QString serverId(const char *uuid)
    {
        return json::optionalString(server.state().at("orders").at(uuid).as_object(), "id")
            .value_or(QString());
    }
    void tapReady(PickupScreen *screen, const QString &number)
    {
        PickupColumnView *ready = screen->readyColumn();
        const int index = int(ready->numbers().indexOf(number));
        ASSERT_GE(index, 0) << number.toStdString();
        QTest::mouseClick(ready, Qt::LeftButton, {}, ready->tileRect(index).center().toPoint());
    }
    void flushUntil(const std::function<bool()> &done)
    {
        for (int i = 0; i < 100 && !done(); ++i) {
            test::await(OfflineStore::instance().flush());
            test::waitUntil(done, 100ms);
        }
    }
};

TEST_F(PickupFlow, AReadyPaidOrderIsHandedOutOnceUndoneAndHandedOutOfflineThenCalledOut)
{
    seedCounterOrders(server);
    setLanHubSource({});
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    typePin(str("2222"));
    ASSERT_TRUE(test::waitUntil([&] { return landedAs(str("Aziz")); }, 20s))
        << pinStatus().toStdString();
    auto *home = find<CabinetScreen>("cabinetScreen");
    ASSERT_NE(home, nullptr);
    // The tile stands once the home has read the menu feed's kitchen capability.
    const GroupTile *tile = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            tile = nullptr;
            for (const TileGroup &g : home->shownGroups())
                for (const GroupTile &t : g.tiles)
                    if (t.label == str("Order hand-out"))
                        tile = &t;
            return tile != nullptr;
        },
        20s));
    tile->onTap();
    ASSERT_TRUE(test::waitUntil([&] { return topIs("PickupScreen"); }, 10s));
    auto *screen = find<PickupScreen>("PickupScreen");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::waitUntil(
        [&] { return screen->readyColumn()->numbers().contains(str("004")); }, 20s));
    EXPECT_TRUE(screen->readyColumn()->numbers().contains(str("005")));  // ready, not paid
    EXPECT_FALSE(screen->readyColumn()->numbers().contains(str("006"))); // completed

    // The unpaid one stays; the paid one goes to the server as completed, once.
    ASSERT_NO_FATAL_FAILURE(tapReady(screen, str("005")));
    ASSERT_NO_FATAL_FAILURE(tapReady(screen, str("004")));
    ASSERT_TRUE(
        test::waitUntil([&] { return status("sample-counter-4") == str("completed"); }, 20s));
    EXPECT_EQ(status("sample-counter-5"), str("ready"));
    EXPECT_EQ(server.http().countRequests(Post, StatusPath), 1);

    // Undo from the toast: ready again on the server.
    ToastWidget *toast = screen->toastHost()->current();
    ASSERT_NE(toast, nullptr);
    ASSERT_NE(toast->actionButton(), nullptr);
    QTest::mouseClick(toast->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return status("sample-counter-4") == str("ready"); }, 20s));
    EXPECT_EQ(server.http().countRequests(Post, StatusPath), 2);

    // The server away: the hand-out is queued, then delivered once.
    ASSERT_TRUE(test::waitUntil(
        [&] { return screen->readyColumn()->numbers().contains(str("004")); }, 20s));
    setApiBase(closedLoopbackBase());
    ASSERT_NO_FATAL_FAILURE(tapReady(screen, str("004")));
    ASSERT_TRUE(test::waitUntil(
        [&] { return !screen->readyColumn()->numbers().contains(str("004")); }, 10s));
    EXPECT_EQ(status("sample-counter-4"), str("ready"));
    setApiBase(server.baseUrl());
    flushUntil([&] { return status("sample-counter-4") == str("completed"); });
    EXPECT_EQ(status("sample-counter-4"), str("completed"));
    EXPECT_EQ(server.http().countRequests(Post, StatusPath), 3);

    // Board mode: an order the kitchen marks ready on another display is called out.
    screen->state().setBoardMode(true);
    TovuApi api(server.locationId());
    const auto &counter3 = server.state().at("orders").at("sample-counter-3").as_object();
    const QString itemId
        = json::optionalString(counter3.at("items").as_array().at(0).as_object(), "id")
              .value_or(QString());
    test::await(api.setItemsStatus(serverId("sample-counter-3"), {itemId}, str("ready")));
    // A fetch that began before the change may still answer: fetch until the store has it.
    for (int i = 0; i < 50 && !screen->state().flashNumber(); ++i) {
        test::await(screen->state().refresh());
        test::waitUntil([&] { return screen->state().flashNumber().has_value(); }, 100ms);
    }
    ASSERT_TRUE(test::waitUntil([&] { return screen->state().flashNumber() == str("003"); }, 20s));
    EXPECT_EQ(screen->boardView()->flashNumber(), str("003"));
    EXPECT_FALSE(plugins.audio->played.isEmpty());
}

} // namespace
