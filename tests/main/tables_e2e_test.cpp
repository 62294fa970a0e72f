// The waiter's road through the tables screen, offscreen, against the in-process stand-in: the
// sample waiter's PIN, the office home's Orders button (clocking in on the way), the tables in
// waiter mode, a free table seated with three guests, the till on it, a dish sent to the kitchen,
// back to a busy table with its total and minutes, its action menu and "Add to order" onto the same
// table. Then the server out of reach: the offline mark, free tiles reading "Offline", a table
// ordered offline shown busy, and that order delivered once when the server is back.

#include "startup/tables_flow.h"

#include "chip.h"
#include "floor_plan_view.h"
#include "floor_shapes.h"
#include "floor_tables_screen.h"
#include "floor_toast.h"
#include "kit_modal.h"
#include "loopback.h"
#include "option_picker.h"
#include "till_bottom_bar.h"
#include "till_dialogs.h"
#include "till_product_board.h"
#include "till_screen.h"

#include <QScrollBar>

using namespace tovu;
using namespace tovu::test;

namespace {

class TablesFlow : public WaiterTablesFlow
{
protected:
    void SetUp() override
    {
        WaiterTablesFlow::SetUp();
        // The terrace without a plan: its tables show as tiles.
        for (boost::json::value &v : server.menu().at("tables").as_array()) {
            boost::json::object &t = v.as_object();
            if (t.at("zone") == "Terrace") {
                t.erase("x");
                t.erase("y");
            }
        }
    }

    void typeGuests(const char *digits)
    {
        ASSERT_TRUE(waitUntil([&] { return inModal<NumberPad>() != nullptr; }, 20s));
        NumberPad *pad = inModal<NumberPad>();
        for (const QString &key : str(digits).split(u' '))
            press(pad->keypad()->keyButton(key));
        press(pad->doneButton());
    }

    TillScreen *tillOn(const char *tableId)
    {
        EXPECT_TRUE(waitUntil([&] { return qobject_cast<TillScreen *>(top()) != nullptr; }, 20s));
        auto *till = qobject_cast<TillScreen *>(top());
        if (!till)
            return nullptr;
        EXPECT_TRUE(waitUntil([till] { return till->board() != nullptr; }, 20s));
        EXPECT_EQ(till->state().active().table ? till->state().active().table->id : QString(),
                  str(tableId));
        return till;
    }

    void sendPlov(TillScreen *till)
    {
        till->state().chooseCategory(str("cat-food"));
        TillProductGrid &grid = *till->board()->grid();
        ASSERT_TRUE(waitUntil(
            [&] {
                for (const TillProductGrid::Tile &t : grid.tiles())
                    if (t.product.id == QLatin1String("p-plov"))
                        return true;
                return false;
            },
            5s));
        int index = 0;
        for (const TillProductGrid::Tile &t : grid.tiles()) {
            if (t.product.id == QLatin1String("p-plov"))
                break;
            ++index;
        }
        QTest::mouseClick(
            grid.viewport(), Qt::LeftButton, {}, grid.tileRect(index).center().toPoint());
        ASSERT_TRUE(waitUntil([till] { return till->state().active().lines.size() == 1; }, 5s));
        clientUuids << till->state().active().clientUuid;
        await(till->state().sendToKitchen());
        ASSERT_TRUE(waitUntil([till] { return till->state().active().isEmpty(); }, 5s));
    }

    void leaveTill(TillScreen *till)
    {
        auto *bar = qobject_cast<TillBottomBarView *>(till->bottomBar());
        ASSERT_NE(bar, nullptr);
        QMetaObject::invokeMethod(bar, &TillBottomBarView::backRequested);
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<TablesScreen *>(top()) != nullptr; }, 20s));
    }

    boost::json::object serverOrders()
    {
        const auto it = server.state().find("orders");
        return it == server.state().end() ? boost::json::object() : it->value().as_object();
    }
    int ordersHeldFor(const QString &clientUuid)
    {
        return serverOrders().contains(clientUuid.toStdString()) ? 1 : 0;
    }

    QStringList clientUuids;
};

} // namespace

TEST_F(TablesFlow, AWaiterSeatsATableOrdersAndAddsToItOnlineAndOffline)
{
    TablesScreen *tables = openTablesAsWaiter();
    ASSERT_NE(tables, nullptr);
    EXPECT_EQ(tables->title(), str("Waiter · Bekzod Aliev"));
    EXPECT_TRUE(tables->state().waiterMode());
    ASSERT_TRUE(waitUntil([] { return OfflineStore::instance().tablesLive(); }, 20s));

    // A free table: three guests, then the till on it.
    ASSERT_NO_FATAL_FAILURE(tapTable(tables, "t-main-2"));
    ASSERT_NO_FATAL_FAILURE(typeGuests("3"));
    TillScreen *till = tillOn("t-main-2");
    ASSERT_NE(till, nullptr);
    EXPECT_EQ(till->state().active().guests, 3);
    ASSERT_NO_FATAL_FAILURE(sendPlov(till));
    ASSERT_TRUE(waitUntil([&] { return ordersHeldFor(clientUuids[0]) == 1; }, 20s));
    ASSERT_NO_FATAL_FAILURE(leaveTill(till));

    // Back on the tables: the table is busy with its total and the minutes it is open.
    const QString t2 = str("t-main-2");
    ASSERT_TRUE(waitUntil([&] { return tables->state().rows().contains(t2); }, 20s));
    FloorPlanView *plan = tables->planView();
    int index = -1;
    for (int i = 0; i < plan->placedTables().size(); ++i)
        if (plan->placedTables()[i].id == t2)
            index = i;
    ASSERT_GE(index, 0);
    QStringList texts;
    for (const ShapeTextLine &line : plan->tableShape(index).textLines())
        texts << line.text;
    EXPECT_EQ(texts[1], str("45 000 UZS"));
    EXPECT_TRUE(texts[2].contains(str("0 min"))) << texts.join(u'|').toStdString();

    // Its menu, and "Add to order" opens the till on the same table.
    ASSERT_NO_FATAL_FAILURE(tapTable(tables, "t-main-2"));
    ASSERT_TRUE(waitUntil([&] { return inModal<OptionPicker>() != nullptr; }, 20s));
    Chip *add = nullptr;
    for (Chip *chip : inModal<OptionPicker>()->chips())
        if (chip->label() == QLatin1String("Add to order"))
            add = chip;
    press(add);
    till = tillOn("t-main-2");
    ASSERT_NE(till, nullptr);
    ASSERT_NO_FATAL_FAILURE(leaveTill(till));

    // The server out of reach: the offline mark, and free tiles read "Offline".
    setApiBase(closedLoopbackBase());
    await(OfflineStore::instance().refreshTables());
    ASSERT_TRUE(waitUntil([&] { return tables->offlineMark()->isVisible(); }, 20s));
    tables->state().chooseHall(str("Terrace"));
    QApplication::processEvents();
    ASSERT_EQ(tables->shownBody(), str("tiles"));
    EXPECT_EQ(tables->tileGrid()->tileTexts(0).last(), str("Offline"));

    // A table ordered offline shows busy at once.
    tables->state().chooseHall(str("Main hall"));
    QApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(tapTable(tables, "t-main-4"));
    ASSERT_NO_FATAL_FAILURE(typeGuests("2"));
    till = tillOn("t-main-4");
    ASSERT_NE(till, nullptr);
    ASSERT_NO_FATAL_FAILURE(sendPlov(till));
    ASSERT_NO_FATAL_FAILURE(leaveTill(till));
    ASSERT_TRUE(waitUntil([&] { return tables->state().rows().contains(str("t-main-4")); }, 20s));
    EXPECT_EQ(ordersHeldFor(clientUuids[1]), 0);
    // The attempt that found no server has ended; the order waits.
    ASSERT_TRUE(waitUntil([] { return !OfflineStore::instance().replaying(); }, 20s));

    // Back again: delivered once.
    setApiBase(server.baseUrl());
    await(OfflineStore::instance().flush());
    ASSERT_TRUE(waitUntil([] { return OfflineStore::instance().outbox().empty(); }, 20s)) << [] {
        std::string out;
        for (const boost::json::object &e : OfflineStore::instance().outbox())
            out += boost::json::serialize(e) + "\n";
        for (const boost::json::object &e : OfflineStore::instance().rejected())
            out += "rejected " + boost::json::serialize(e) + "\n";
        return out;
    }();
    await(OfflineStore::instance().flush());
    EXPECT_EQ(ordersHeldFor(clientUuids[1]), 1);
    EXPECT_EQ(serverOrders().size(), 2);
}
