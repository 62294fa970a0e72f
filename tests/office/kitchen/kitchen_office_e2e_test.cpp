// The kitchen's office screens through the real root view against the in-process stand-in, as the
// senior manager (PIN 6666, every permission): a station added on the Stations tile is listed after
// the sync and gets the tickets of a sale at the till on its own loopback printer; a product
// stopped on the Stop list tile shows stopped on the till's board; the till's Tools open the same
// stop list; and with the server out of reach the switch goes back with its toast.

#include "startup/cafe_day.h"

#include "floor/floor_fixture.h"

#include "hub_screen.h"
#include "i18n/kitchen_stations_l10n.h"
#include "i18n/tools_l10n.h"
#include "kit_bar_button.h"
#include "kitchen_station_form.h"
#include "kitchen_stations_screen.h"
#include "office_form.h"
#include "stop_list_screen.h"
#include "stop_list_view.h"
#include "tovu_toast.h"

#include <QLineEdit>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using standin::Fault;

namespace {

class KitchenOfficeFlow : public CafeDay
{
protected:
    template<typename S>
    S *shown() const
    {
        return qobject_cast<S *>(top());
    }

    QString toast() const
    {
        ToastHost *host = top() ? ToastHost::of(top()) : nullptr;
        return host && host->current() ? host->current()->message() : QString();
    }

    static int productRow(StopListScreen *screen, const char *id)
    {
        const QList<StopListLine> &lines = screen->state()->lines();
        for (int i = 0; i < lines.size(); ++i)
            if (screen->state()->productId(lines.at(i)) == QLatin1String(id))
                return i;
        return -1;
    }

    static bool stoppedInStore(const char *id)
    {
        const std::optional<Menu> &menu = OfflineStore::instance().menu();
        return menu && menu->stopListProductIds.contains(str(id));
    }

    static const TillProductGrid::Tile *boardTile(TillScreen *till, const char *id)
    {
        for (const TillProductGrid::Tile &t : till->board()->grid()->tiles())
            if (t.product.id == QLatin1String(id))
                return &t;
        return nullptr;
    }

    FakeTcpPrinter grill;
};

} // namespace

TEST_F(KitchenOfficeFlow, AStationAddedInTheOfficeGetsItsTicketsAndTheStopListReachesTheTill)
{
    grill.listen();
    ASSERT_NO_FATAL_FAILURE(firstStart("6666", "Sevara Tursunova"));

    // Stations → Add → Save: listed after the sync. A later station of the same name takes the
    // name's dishes over, so the bar's espresso goes to the new printer.
    ASSERT_NO_FATAL_FAILURE(openTile(kitchenStationsL(top()).stations));
    ASSERT_TRUE(waitUntil([&] { return shown<KitchenStationsScreen>() != nullptr; }, 10s));
    KitchenStationsScreen *stations = shown<KitchenStationsScreen>();
    const qsizetype before = stations->state()->stations().size();
    ASSERT_NE(stations->addButton(), nullptr);
    press(stations->addButton());
    ASSERT_TRUE(waitUntil([&] { return shown<OfficeFormPage>() != nullptr; }, 10s));
    OfficeFormPage *form = shown<OfficeFormPage>();
    ASSERT_TRUE(waitUntil([&] { return form->findChild<QLineEdit *>(str("stationName")); }, 5s));
    form->findChild<QLineEdit *>(str("stationName"))->insert(str("Бар"));
    form->findChild<QLineEdit *>(str("stationIp"))->insert(str("127.0.0.1"));
    QLineEdit *port = form->findChild<QLineEdit *>(str("stationPort"));
    port->clear();
    port->insert(QString::number(grill.port()));
    ASSERT_TRUE(form->saveButton()->isButtonEnabled());
    press(form->saveButton());
    ASSERT_TRUE(waitUntil(
        [&] {
            return shown<KitchenStationsScreen>() == stations
                   && stations->state()->stations().size() == before + 1
                   && !stations->state()->busy();
        },
        20s));
    const KitchenStationConfig added = stations->state()->stations().last();
    EXPECT_EQ(added.name, str("Бар"));
    EXPECT_EQ(added.printerPort, grill.port());
    root->navigator()->pop();
    ASSERT_TRUE(waitUntil([&] { return landedAs(str("Sevara Tursunova")); }, 10s));

    // A sale at the till: the espresso's ticket prints on the new station's printer.
    TillScreen *till = openTill();
    ASSERT_NE(till, nullptr);
    ASSERT_NO_FATAL_FAILURE(tapProduct(till, "p-espresso", "cat-hot"));
    ASSERT_TRUE(payAtTill(till).has_value()) << shownNow().toStdString();
    ASSERT_TRUE(waitUntil([&] { return documentsHolding(grill, str("Эспрессо")) == 1; }, 20s))
        << printedText(grill).toStdString();
    EXPECT_EQ(documentsHolding(bar, str("Эспрессо")), 0) << "the old bar printer gets none";

    // Till → Tools → Stop list opens it.
    ASSERT_NO_FATAL_FAILURE(runBarCommand(till, "tools"));
    ASSERT_TRUE(waitUntil([&] { return shown<HubScreen>() != nullptr; }, 10s))
        << shownNow().toStdString();
    const GroupTile *tile = nullptr;
    for (const TileGroup &g : shown<HubScreen>()->shownGroups())
        for (const GroupTile &t : g.tiles)
            if (t.label == toolsL(top()).stopList)
                tile = &t;
    ASSERT_NE(tile, nullptr);
    tile->onTap();
    ASSERT_TRUE(waitUntil([&] { return shown<StopListScreen>() != nullptr; }, 10s));
    StopListScreen *stopList = shown<StopListScreen>();

    // Stop a product: the till's board shows it stopped.
    ASSERT_TRUE(waitUntil([&] { return productRow(stopList, "p-plov") >= 0; }, 10s));
    stopList->view()->turn(productRow(stopList, "p-plov"));
    ASSERT_TRUE(waitUntil([&] { return !stopList->state()->busy(str("p-plov")); }, 20s));
    EXPECT_TRUE(stoppedInStore("p-plov"));
    EXPECT_EQ(toast(), str("“Plov” is now stop-listed"));
    test::await(OfflineStore::instance().syncNow());
    EXPECT_TRUE(stoppedInStore("p-plov")) << "the server's next feed keeps it";

    // The server out of reach: the switch goes back with the toast.
    server.http().setFault(str("POST"), str("/api/stop-list"), Fault{.drop = true});
    stopList->view()->turn(productRow(stopList, "p-samsa"));
    EXPECT_TRUE(stoppedInStore("p-samsa")) << "shown at once";
    ASSERT_TRUE(waitUntil([&] { return !stopList->state()->busy(str("p-samsa")); }, 20s));
    EXPECT_FALSE(stoppedInStore("p-samsa"));
    EXPECT_EQ(toast(),
              str("No connection to the server, the stop list can only be changed online"));
    server.http().clearFaults();

    // Back to the till through the hub: plov is stopped on the board, samsa is not.
    root->navigator()->pop();
    ASSERT_TRUE(waitUntil([&] { return shown<HubScreen>() != nullptr; }, 10s));
    root->navigator()->pop();
    ASSERT_TRUE(waitUntil([&] { return shown<TillScreen>() == till; }, 10s))
        << shownNow().toStdString();
    till->state().chooseCategory(str("cat-food"));
    ASSERT_TRUE(waitUntil(
        [&] {
            const TillProductGrid::Tile *plov = boardTile(till, "p-plov");
            return plov && plov->stopped;
        },
        10s));
    till->state().chooseCategory(str("cat-bakery"));
    ASSERT_TRUE(waitUntil([&] { return boardTile(till, "p-samsa") != nullptr; }, 10s));
    EXPECT_FALSE(boardTile(till, "p-samsa")->stopped);
}
