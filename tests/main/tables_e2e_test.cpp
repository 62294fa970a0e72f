// The waiter's road through the tables screen, offscreen, against the in-process stand-in: the
// sample waiter's PIN, the office home's Orders button (clocking in on the way), the tables in
// waiter mode, a free table seated with three guests, the till on it, a dish sent to the kitchen,
// back to a busy table with its total and minutes, its action menu and "Add to order" onto the same
// table. Then the server out of reach: the offline mark, free tiles reading "Offline", a table
// ordered offline shown busy, and that order delivered once when the server is back. And a busy
// table's paper through the same taps: its pre-check previewed and printed, the tile reading "Bill
// requested" once the record is replayed, and its next course fired with the station tickets.

#include "startup/tables_flow.h"

#include "floor/floor_fixture.h"

#include "chip.h"
#include "fake_printer.h"
#include "floor_plan_view.h"
#include "floor_shapes.h"
#include "floor_tables_screen.h"
#include "floor_toast.h"
#include "kit_modal.h"
#include "loopback.h"
#include "option_picker.h"
#include "order_model.h"
#include "printer.h"
#include "till_bottom_bar.h"
#include "till_dialogs.h"
#include "till_payment.h"
#include "till_product_board.h"
#include "till_screen.h"

#include "i18n/floor_l10n.h"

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

// The same road with the kitchen's station printers and the receipt printer on loopback.
class TablePaperFlow : public TablesFlow
{
protected:
    void SetUp() override
    {
        TablesFlow::SetUp();
        printersOnLoopback(server.menu(), *plugins.preferences, hot, cold, bar, receipt);
    }

    // An order on the table with plov now and samsa held for the second course.
    void orderWithACourseHeld(const char *tableId)
    {
        const boost::json::object body = orderWithASecondCourse(server.locationId(), tableId);
        OfflineStore &store = OfflineStore::instance();
        await(store.enqueueOrder(body));
        await(store.flush());
        ASSERT_TRUE(waitUntil([&] { return store.outbox().empty(); }, 20s));
        await(store.refreshTables());
    }

    int tileOf(TablesScreen *tables, const char *tableId)
    {
        const QList<TableTileGrid::Tile> &tiles = tables->tileGrid()->tiles();
        for (int i = 0; i < tiles.size(); ++i)
            if (tiles[i].table.id == QLatin1String(tableId))
                return i;
        return -1;
    }

    // Taps the table's tile and then the action of its menu.
    void tapAction(TablesScreen *tables, const char *tableId, const QString &action)
    {
        TableTileGrid *grid = tables->tileGrid();
        ASSERT_TRUE(
            waitUntil([&] { return grid->isVisible() && tileOf(tables, tableId) >= 0; }, 20s));
        const QPoint at = grid->tileRect(tileOf(tables, tableId)).center().toPoint();
        QTest::mouseClick(grid, Qt::LeftButton, {}, at);
        QApplication::processEvents();
        ASSERT_TRUE(waitUntil([&] { return inModal<OptionPicker>() != nullptr; }, 20s));
        Chip *chosen = nullptr;
        QStringList offered;
        for (Chip *chip : inModal<OptionPicker>()->chips()) {
            offered << chip->label();
            if (chip->label() == action)
                chosen = chip;
        }
        ASSERT_NE(chosen, nullptr) << offered.join(u'|').toStdString();
        press(chosen);
    }

    static QString printed(const FakeTcpPrinter &printer) { return printedText(printer); }
    int fires()
    {
        return server.http().countRequests(str("POST"), str("/api/orders/:orderId/fire-course"));
    }

    FakeTcpPrinter hot, cold, bar, receipt;
};

} // namespace

TEST_F(TablePaperFlow, ABusyTablesPreCheckIsPrintedAndItsNextCourseFiredThroughTheTaps)
{
    TablesScreen *tables = openTablesAsWaiter();
    ASSERT_NE(tables, nullptr);
    ASSERT_TRUE(waitUntil([] { return OfflineStore::instance().tablesLive(); }, 20s));
    ASSERT_NO_FATAL_FAILURE(orderWithACourseHeld("t-terrace-1"));
    tables->state().chooseHall(str("Terrace"));
    QApplication::processEvents();
    ASSERT_EQ(tables->shownBody(), str("tiles"));
    const FloorL &t = floorL(str("en"));

    // Pre-check: the bill in the preview, printed on the receipt printer.
    ASSERT_NO_FATAL_FAILURE(tapAction(tables, "t-terrace-1", t.preCheck));
    ASSERT_TRUE(
        waitUntil([&] { return inModal<QWidget>(str("tablePreviewPrint")) != nullptr; }, 20s));
    press(inModal<QWidget>(str("tablePreviewPrint")));
    ASSERT_TRUE(waitUntil([&] { return receipt.documents().size() == 1; }, 20s));
    const QString bill = printed(receipt);
    EXPECT_TRUE(bill.contains(str("ГОСТЕВОЙ СЧЁТ"))) << bill.toStdString();
    EXPECT_TRUE(bill.contains(str("63 000"))) << bill.toStdString();
    ASSERT_TRUE(waitUntil([&] { return inModal<QWidget>(str("tablePreview")) == nullptr; }, 20s))
        << "the preview closes once printed";

    // Once the pre-check's record is replayed, every till reads the bill requested.
    OfflineStore &store = OfflineStore::instance();
    await(store.flush());
    ASSERT_TRUE(waitUntil([&] { return store.outbox().empty(); }, 20s));
    await(store.refreshTables());
    ASSERT_TRUE(waitUntil(
        [&] {
            const int i = tileOf(tables, "t-terrace-1");
            return i >= 0 && tables->tileGrid()->tileTexts(i).last() == t.billRequested;
        },
        20s));

    // "Send next course": the stand-in fires it once; the hot station gets the samsa.
    ASSERT_NO_FATAL_FAILURE(tapAction(tables, "t-terrace-1", t.sendNextCourse));
    ASSERT_TRUE(waitUntil([&] { return fires() == 1; }, 20s));
    ASSERT_TRUE(waitUntil([&] { return !hot.documents().isEmpty(); }, 20s));
    EXPECT_TRUE(printed(hot).contains(str("Самса"))) << printed(hot).toStdString();
    EXPECT_FALSE(printed(hot).contains(str("Плов"))) << "the first course went before";
    EXPECT_TRUE(store.outbox().empty());
    QTest::qWait(100);
    EXPECT_EQ(fires(), 1);

    // "Split by guest": the one guest pays the pre-check's total in cash on the pay sheet; one
    // sales receipt prints, and the stand-in holds the bill as paid with its service charge.
    const qint64 due
        = PaymentPanelState(6300000, tables->state().servicePercent(), roundTotalsOn(), str("cash"))
              .amounts()
              .charge;
    ASSERT_NO_FATAL_FAILURE(tapAction(tables, "t-terrace-1", t.splitByGuest));
    ASSERT_TRUE(waitUntil([&] { return inModal<OptionPicker>() != nullptr; }, 20s));
    press(inModal<OptionPicker>()->chips().first());
    ASSERT_TRUE(waitUntil([&] { return inModal<PaymentPanel>() != nullptr; }, 20s));
    PaymentPanel *panel = inModal<PaymentPanel>();
    EXPECT_EQ(panel->state().amounts().charge, due) << "the sheet asks the pre-check's total";
    panel->chooseMethod(str("cash"));
    QApplication::processEvents();
    press(panel->primary());
    ASSERT_TRUE(waitUntil([&] { return receipt.documents().size() == 2; }, 20s));
    const QString paper = printed(receipt);
    EXPECT_TRUE(paper.contains(str("ЧЕК ПРОДАЖИ"))) << paper.toStdString();
    EXPECT_TRUE(paper.contains(ReceiptPrinter::receiptMoney(due))) << paper.toStdString();
    EXPECT_TRUE(bill.contains(ReceiptPrinter::receiptMoney(due))) << "the pre-check asked as much";
    const boost::json::object *order = nullptr;
    for (const auto &kv : server.state().at("orders").as_object())
        if (kv.value().as_object().at("tableId") == "t-terrace-1")
            order = &kv.value().as_object();
    ASSERT_NE(order, nullptr);
    EXPECT_TRUE(json::boolOr(*order, "paid", false));
    EXPECT_EQ(order->at("serviceCharge").as_int64(), due - 6300000);
    QTest::qWait(100);
    EXPECT_EQ(receipt.documents().size(), 2) << "printed once";
}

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
    // A refresh the tables screen started on its return may still be under way with the server's
    // answer, and a refresh asked for now joins it: ask until one finds the server gone.
    ASSERT_TRUE(waitUntil(
        [] {
            await(OfflineStore::instance().refreshTables());
            return !OfflineStore::instance().tablesLive();
        },
        20s));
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
