// The kitchen display end to end: the real root view against the in-process stand-in. Two orders
// posted, the kitchen user's PIN, taps and a bump that reach the server one request per record,
// the server out of reach with bump and Undo still changing the board, the replay once back in
// order, an offline cancellation that keeps the order hidden, and Back to the lock screen.

#include "startup/startup_fixture.h"

#include "kitchen_display_view.h"
#include "loopback.h"
#include "tovu_toast.h"

#include <QApplication>

#include <QPushButton>

using namespace tovu;
using namespace tovu::test;

namespace {

const QString ItemsStatus = QStringLiteral("/api/orders/:orderId/items/status");

boost::json::object posted(const char *clientUuid, int tableGuests)
{
    boost::json::object o = json::asObject(json::parse(R"({"locationId":"","lines":[
        {"productId":"p-plov","quantity":2,"unitPrice":4500000,"note":"без лука"},
        {"productId":"p-caesar","quantity":1,"unitPrice":3000000},
        {"productId":"p-water","quantity":1,"unitPrice":500000}]})"),
                                           "order");
    o["clientUuid"] = clientUuid;
    o["guestCount"] = tableGuests;
    return o;
}

class KitchenFlow : public StartupFlow
{
protected:
    const boost::json::object &serverOrder(const char *clientUuid)
    {
        return server.state().at("orders").at(clientUuid).as_object();
    }
    QStringList serverStates(const char *clientUuid)
    {
        QStringList out;
        for (const auto &i : serverOrder(clientUuid).at("items").as_array())
            out.append(json::optionalString(i.as_object(), "prepStatus").value_or(QString()));
        return out;
    }
    QString orderId(const char *clientUuid)
    {
        return json::optionalString(serverOrder(clientUuid), "id").value_or(QString());
    }
    QString itemId(const char *clientUuid, int index)
    {
        return json::optionalString(
                   serverOrder(clientUuid).at("items").as_array()[size_t(index)].as_object(), "id")
            .value_or(QString());
    }
};

TEST_F(KitchenFlow, CooksAdvanceDishesOnlineAndOfflineAndEveryRecordArrivesOnceInOrder)
{
    // A kitchen screen alone on the LAN: no hub stands in when the server cannot be reached.
    setLanHubSource({});
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    for (const char *uuid : {"kds-1", "kds-2"}) {
        boost::json::object order = posted(uuid, 2);
        order["locationId"] = json::jstr(server.locationId());
        test::await(TovuApi::postOrder(order));
    }

    typePin(str("5555")); // the cook: kitchen access only
    ASSERT_TRUE(test::waitUntil([this] { return topIs("KdsScreen"); }, 20s))
        << pinStatus().toStdString();
    auto *screen = find<KdsScreen>("KdsScreen");
    ASSERT_TRUE(screen);
    KdsState *kds = screen->state();
    ASSERT_TRUE(test::waitUntil([&] { return kds->cards().size() == 2; }, 20s));
    const QString o1 = orderId("kds-1"), o2 = orderId("kds-2");
    // Water is goods: never on the board.
    EXPECT_EQ(kds->card(o1)->items.size(), 2);
    EXPECT_EQ(kds->card(o1)->items[0].note, str("без лука"));
    EXPECT_EQ(kds->card(o1)->plannedMinutes(), 15);

    // A tap on the first line of the first card, a bump of the second card.
    QRectF line;
    for (const KdsCardBox &box : screen->board()->boxes())
        if (kds->cards()[box.card].orderId == o1)
            line = screen->board()->painted(box.lines[0].main);
    QTest::mouseClick(screen->board(), Qt::LeftButton, {}, line.center().toPoint());
    test::await(kds->bump(o2));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return serverStates("kds-1")[0] == str("in_progress")
                   && serverStates("kds-2")[0] == str("ready")
                   && serverStates("kds-2")[1] == str("ready");
        },
        20s));
    EXPECT_EQ(server.http().countRequests(Post, ItemsStatus), 2);
    EXPECT_TRUE(test::waitUntil([&] { return !kds->card(o2); }, 20s));
    // The server's change event makes the store fetch the delivered states.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (const auto &o : OfflineStore::instance().activeOrders())
                if (json::optionalString(o, "id") == o2)
                    return kdsItemState(o.at("items").as_array()[0].as_object()) == str("ready");
            return false;
        },
        20s));

    // The server out of reach: the board still follows every change.
    setApiBase(closedLoopbackBase());
    // A fetch that began before may still answer: the next one finds no server.
    for (int i = 0; i < 20 && !screen->offlineMarkShown(); ++i)
        test::await(kds->refresh());
    ASSERT_TRUE(screen->offlineMarkShown());
    test::await(kds->bump(o1));
    EXPECT_FALSE(kds->card(o1));
    test::await(kds->undo()); // o1 back: plov in progress, caesar new
    ASSERT_TRUE(kds->card(o1));
    EXPECT_EQ(kds->card(o1)->items[0].state, str("in_progress"));
    EXPECT_EQ(kds->card(o1)->items[1].state, str("new"));
    test::await(kds->undo()); // the earlier bump of o2
    ASSERT_TRUE(kds->card(o2));
    EXPECT_EQ(kds->card(o2)->items[0].state, str("new"));
    EXPECT_EQ(server.http().countRequests(Post, ItemsStatus), 2);

    // Back: the outbox delivers each record once, in order.
    setApiBase(server.baseUrl());
    // A replay that started while the server was away may still be finishing: try again.
    for (int i = 0; i < 100 && !OfflineStore::instance().outbox().empty(); ++i) {
        test::await(OfflineStore::instance().flush());
        test::waitUntil([] { return OfflineStore::instance().outbox().empty(); }, 100ms);
    }
    ASSERT_TRUE(OfflineStore::instance().outbox().empty());
    // bump o1 (one record), undo o1 (two groups), undo o2 (one group).
    EXPECT_EQ(server.http().countRequests(Post, ItemsStatus), 6);
    EXPECT_EQ(serverStates("kds-1"), QStringList({str("in_progress"), str("new"), str("new")}));
    EXPECT_EQ(serverStates("kds-2"), QStringList({str("new"), str("new"), str("new")}));
    QStringList paths;
    for (const auto &r : server.http().requests())
        if (r.method == Post && r.path.endsWith(QLatin1String("/items/status")))
            paths.append(r.path.section(QLatin1Char('/'), 3, 3));
    EXPECT_EQ(paths, QStringList({o1, o2, o1, o1, o1, o2}));

    // An offline cancellation through the reason dialog: queued, the order stays hidden.
    test::await(kds->refresh());
    ASSERT_TRUE(kds->card(o2));
    setApiBase(closedLoopbackBase());
    QRectF close;
    for (const KdsCardBox &box : screen->board()->boxes())
        if (kds->cards()[box.card].orderId == o2)
            close = screen->board()->painted(box.close);
    QTest::mouseClick(screen->board(), Qt::LeftButton, {}, close.center().toPoint());
    Navigator *navigator = Navigator::of(screen);
    ASSERT_TRUE(test::waitUntil([&] { return navigator->topModal() != nullptr; }, 5s));
    QPushButton *preset = nullptr, *confirm = nullptr;
    for (auto *b : navigator->topModal()->findChildren<QPushButton *>()) {
        if (b->objectName() == str("kdsReasonPreset") && !preset)
            preset = b;
        if (b->objectName() == str("kdsReasonConfirm"))
            confirm = b;
    }
    ASSERT_TRUE(preset && confirm);
    QTest::mouseClick(preset, Qt::LeftButton);
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return navigator->topModal() == nullptr; }, 5s));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (const auto &e : OfflineStore::instance().outbox())
                if (json::optionalString(e, "_kind") == str("cancel_order"))
                    return true;
            return false;
        },
        60s));
    test::await(kds->refresh());
    EXPECT_FALSE(kds->card(o2));
    EXPECT_TRUE(kds->card(o1));

    // The offline notice stands over the bottom bar until it goes.
    ASSERT_TRUE(screen->toastHost()->current());
    screen->toastHost()->hideCurrent();
    QApplication::processEvents();
    // Back on the kitchen user's landing: the lock screen of the location.
    QTest::mouseClick(screen->backTab(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([this] { return topIs("loginScreen"); }, 20s));
    EXPECT_EQ(root->navigator()->pageCount(), 1);
}

} // namespace
