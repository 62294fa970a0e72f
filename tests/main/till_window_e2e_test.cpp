// The road of a sale through the program's own windows, offscreen, against the in-process
// stand-in: pair the device, the cashier's PIN, the office home's Orders button (opening the cash
// shift and the cashier's personal shift on the way, then straight on to the till), three products
// tapped on the board, the pay button and the payment dialog with cash and change. The server holds
// the order once; a second sale made while the server is out of reach is delivered once when it is
// back.

#include "startup/startup_fixture.h"

#include "floor_plan_view.h"
#include "floor_table_picker.h"
#include "kit_modal.h"
#include "loopback.h"
#include "till_bottom_bar.h"
#include "till_dialogs.h"
#include "till_order_panel.h"
#include "till_payment.h"
#include "till_product_board.h"
#include "till_screen.h"

#include <QScrollBar>

using namespace tovu;
using namespace tovu::test;

namespace {

class TillWindowFlow : public StartupFlow
{
protected:
    QWidget *topModal() const { return root->navigator()->topModal(); }

    template<typename W>
    W *inModal(const QString &name = {}) const
    {
        QWidget *modal = topModal();
        return modal ? modal->findChild<W *>(name) : nullptr;
    }

    void press(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(waitUntil([widget] { return widget->isVisible(); }, 20s));
        QTest::mouseClick(widget, Qt::LeftButton);
        QApplication::processEvents();
    }

    void pressKeys(Keypad *pad, const char *spaced)
    {
        ASSERT_NE(pad, nullptr);
        for (const QString &key : QString::fromUtf8(spaced).split(QLatin1Char(' ')))
            press(pad->keyButton(key));
    }

    // Signs the sample cashier in and goes through the Orders button to the till.
    TillScreen *openTillAsCashier()
    {
        startProgram();
        pairWithVenueCode();
        typePin(str("3333"));
        EXPECT_TRUE(waitUntil([this] { return landedAs(str("Madina")); }, 20s));
        auto *home = qobject_cast<CabinetScreen *>(top());
        if (!home)
            return nullptr;
        // No cash shift yet: the cashier may open one, with the opening cash on the number pad.
        EXPECT_TRUE(waitUntil([&] { return home->ordersButton() != nullptr; }, 20s));
        press(home->ordersButton());
        EXPECT_TRUE(waitUntil([&] { return inModal<NumberPad>() != nullptr; }, 20s));
        if (auto *pad = inModal<NumberPad>()) {
            pressKeys(pad->keypad(), "5 0 0 0 0 0");
            press(pad->doneButton());
        }
        EXPECT_TRUE(waitUntil([] { return OfflineStore::instance().shiftId().has_value(); }, 20s));
        // Then the personal shift: the clock-in question; once clocked in, the till opens
        // without a second tap on Orders.
        EXPECT_TRUE(
            waitUntil([&] { return inModal<QWidget>(str("tovuConfirmOk")) != nullptr; }, 20s));
        press(inModal<QWidget>(str("tovuConfirmOk")));
        EXPECT_TRUE(waitUntil([&] { return qobject_cast<TillScreen *>(top()) != nullptr; }, 20s));
        EXPECT_TRUE(waitUntil([&] { return home->personalSince().has_value(); }, 20s));
        auto *till = qobject_cast<TillScreen *>(top());
        if (till) {
            EXPECT_TRUE(waitUntil(
                [till] { return till->board() && !till->board()->grid()->tiles().empty(); }, 20s));
        }
        return till;
    }

    // Taps the product's tile on the board, choosing its group first when it is not shown.
    void tapProduct(TillScreen *till, const char *id, const char *group = nullptr)
    {
        if (group)
            till->state().chooseCategory(str(group));
        TillProductGrid &grid = *till->board()->grid();
        ASSERT_TRUE(waitUntil(
            [&] {
                for (const TillProductGrid::Tile &t : grid.tiles())
                    if (t.product.id == QLatin1String(id))
                        return true;
                return false;
            },
            5s))
            << id << " shown: " << [&] {
                   QStringList ids;
                   for (const TillProductGrid::Tile &t : grid.tiles())
                       ids << t.product.id;
                   return ids.join(QLatin1Char(' ')).toStdString();
               }();
        int index = 0;
        for (const TillProductGrid::Tile &t : grid.tiles()) {
            if (t.product.id == QLatin1String(id))
                break;
            ++index;
        }
        QRectF r = grid.tileRect(index);
        grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->value() + int(r.top()));
        r = grid.tileRect(index);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, r.center().toPoint());
        QApplication::processEvents();
    }

    // The three products of the sample sale, paid with 80 000 in cash through the dialog.
    void sellAndPay(TillScreen *till)
    {
        tapProduct(till, "p-plov", "cat-food");
        tapProduct(till, "p-samsa", "cat-bakery");
        tapProduct(till, "p-espresso", "cat-hot");
        ASSERT_TRUE(waitUntil([till] { return till->state().active().lines.size() == 3; }, 5s));
        ASSERT_EQ(till->state().active().total(), 6900000);
        clientUuids.append(till->state().active().clientUuid);
        auto *bar = qobject_cast<TillBottomBarView *>(till->bottomBar());
        ASSERT_NE(bar, nullptr);
        press(bar->payButton());
        ASSERT_TRUE(waitUntil([&] { return inModal<PaymentPanel>() != nullptr; }, 20s));
        PaymentPanel *panel = inModal<PaymentPanel>();
        // The venue's 10 % service charge is on: 75 900 due.
        pressKeys(panel->keypad(), "8 0 0 0 0");
        press(panel->primary());
        ASSERT_TRUE(waitUntil([till] { return till->state().active().isEmpty(); }, 20s));
    }

    boost::json::object serverOrders()
    {
        const auto it = server.state().find("orders");
        return it == server.state().end() ? boost::json::object() : it->value().as_object();
    }

    void expectHeld(const QString &clientUuid)
    {
        const boost::json::object orders = serverOrders();
        ASSERT_TRUE(orders.contains(clientUuid.toStdString()));
        const boost::json::object &o = orders.at(clientUuid.toStdString()).as_object();
        EXPECT_EQ(o.at("cashierId"), boost::json::value("u-cashier"));
        EXPECT_EQ(o.at("subtotal"), boost::json::value(6900000));
        EXPECT_EQ(o.at("total"), boost::json::value(6900000));
        EXPECT_EQ(o.at("serviceCharge"), boost::json::value(690000));
        EXPECT_EQ(json::serialize(o.at("payments")), R"([{"method":"cash","amount":7590000}])");
        EXPECT_EQ(o.at("items").as_array().size(), 3);
    }

    int orderPosts() { return server.http().countRequests(Post, QStringLiteral("/api/orders")); }

    QStringList clientUuids;
};

} // namespace

TEST_F(TillWindowFlow, ACashierSellsThroughTheWindowsAndTheServerHoldsEachSaleOnce)
{
    TillScreen *till = openTillAsCashier();
    ASSERT_NE(till, nullptr);
    // The board asks for the pictures of the tiles it shows, from the server's media paths.
    const QString plov = server.baseUrl() + QStringLiteral("/media/products/plov.jpg");
    EXPECT_TRUE(waitUntil([&] { return RemoteImages::instance().cached(plov).has_value(); }, 20s));

    ASSERT_NO_FATAL_FAILURE(sellAndPay(till));
    ASSERT_TRUE(waitUntil(
        [&] { return serverOrders().size() == 1 && OfflineStore::instance().outbox().empty(); },
        20s));
    expectHeld(clientUuids[0]);
    EXPECT_EQ(orderPosts(), 1);

    // The server out of reach: the sale stands on the till and waits in the outbox.
    setApiBase(closedLoopbackBase());
    ASSERT_NO_FATAL_FAILURE(sellAndPay(till));
    ASSERT_TRUE(waitUntil([] { return OfflineStore::instance().outbox().size() == 1; }, 20s));
    // The attempt that found no server has ended; the sale waits.
    ASSERT_TRUE(waitUntil([] { return !OfflineStore::instance().replaying(); }, 20s));
    EXPECT_FALSE(OfflineStore::instance().online());
    EXPECT_EQ(serverOrders().size(), 1);

    // Back again: delivered once.
    setApiBase(server.baseUrl());
    await(OfflineStore::instance().flush());
    ASSERT_TRUE(waitUntil([] { return OfflineStore::instance().outbox().empty(); }, 20s));
    await(OfflineStore::instance().flush());
    ASSERT_EQ(serverOrders().size(), 2);
    expectHeld(clientUuids[1]);
    EXPECT_EQ(orderPosts(), 2);

    // Leaving with a line on the order asks first; staying keeps the till, leaving goes home.
    tapProduct(till, "p-plov", "cat-food");
    QPointer<TillScreen> shown(till);
    auto *bar = qobject_cast<TillBottomBarView *>(till->bottomBar());
    ASSERT_NE(bar, nullptr);
    QMetaObject::invokeMethod(bar, &TillBottomBarView::backRequested);
    ASSERT_TRUE(
        waitUntil([&] { return inModal<QWidget>(str("tovuConfirmCancel")) != nullptr; }, 20s));
    press(inModal<QWidget>(str("tovuConfirmCancel")));
    ASSERT_TRUE(waitUntil([&] { return root->navigator()->modalCount() == 0; }, 20s));
    EXPECT_EQ(top(), shown.data());
    QMetaObject::invokeMethod(bar, &TillBottomBarView::backRequested);
    ASSERT_TRUE(waitUntil([&] { return inModal<QWidget>(str("tovuConfirmOk")) != nullptr; }, 20s));
    press(inModal<QWidget>(str("tovuConfirmOk")));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<CabinetScreen *>(top()) != nullptr; }, 20s));
}

TEST_F(TillWindowFlow, TheOfficeHomeLocksAndOnlyItsOwnPersonReturnsToIt)
{
    startProgram();
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    typePin(str("3333"));
    ASSERT_TRUE(waitUntil([this] { return landedAs(str("Madina")); }, 20s));
    QPointer<CabinetScreen> home = qobject_cast<CabinetScreen *>(top());
    ASSERT_NE(home, nullptr);
    const int pages = root->navigator()->pageCount();

    // The same person gets the same home back; the lock page has gone and nothing was stacked.
    press(home->findChild<QWidget *>(str("cabinetLock")));
    ASSERT_TRUE(waitUntil([this] { return topIs("loginScreen"); }, 20s));
    typePin(str("3333"));
    ASSERT_TRUE(waitUntil([&] { return top() == home.data(); }, 20s));
    EXPECT_EQ(root->navigator()->pageCount(), pages);
    // The closed lock page is gone before the next one's keys are looked for.
    ASSERT_TRUE(waitUntil([this] { return !find<QWidget>("loginScreen"); }, 20s));

    // Another person gets a home of their own instead.
    press(home->findChild<QWidget *>(str("cabinetLock")));
    ASSERT_TRUE(waitUntil([this] { return topIs("loginScreen"); }, 20s));
    typePin(str("2222"));
    ASSERT_TRUE(waitUntil([&] { return landedAs(str("Aziz")); }, 20s));
    EXPECT_EQ(root->navigator()->pageCount(), 1);
    EXPECT_EQ(root->navigator()->sessionUserId(), str("u-manager"));
}

TEST_F(TillWindowFlow, TheTableButtonPicksTheOrdersTableOnTheHallsPlan)
{
    TillScreen *till = openTillAsCashier();
    ASSERT_NE(till, nullptr);
    auto *panel = qobject_cast<TillOrderPanel *>(till->orderPanel());
    ASSERT_NE(panel, nullptr);
    auto tableButton = [panel]() -> ToolButton * {
        for (ToolButton *b : panel->toolButtons())
            if (b->label() == QLatin1String("Table") || b->label() == QLatin1String("1"))
                return b;
        return nullptr;
    };
    ASSERT_NE(tableButton(), nullptr);
    press(tableButton());
    ASSERT_TRUE(
        waitUntil([&] { return qobject_cast<TablePickerScreen *>(top()) != nullptr; }, 20s));
    auto *picker = qobject_cast<TablePickerScreen *>(top());
    // The picker asked the server for the live summary: the sample booking arrives.
    ASSERT_TRUE(waitUntil(
        [&] { return picker->state().reservations().contains(str("t-terrace-2")); }, 20s));
    EXPECT_TRUE(picker->noTableButton()->isSelected());
    FloorPlanView *plan = picker->planView();
    ASSERT_TRUE(plan->isVisible());
    ASSERT_EQ(plan->placedTables().first().id, str("t-main-1"));
    QTest::mouseClick(plan, Qt::LeftButton, {}, plan->tableBox(0).center().toPoint());
    ASSERT_TRUE(waitUntil([&] { return top() == till; }, 20s));
    ASSERT_TRUE(waitUntil([&] { return till->state().active().table.has_value(); }, 20s));
    EXPECT_EQ(till->state().active().table->id, str("t-main-1"));
    ASSERT_TRUE(waitUntil([&] { return tableButton() && tableButton()->active(); }, 20s));
    EXPECT_EQ(tableButton()->label(), str("1"));

    // Opened again on the order's table, "No table" takes it off.
    press(tableButton());
    ASSERT_TRUE(
        waitUntil([&] { return qobject_cast<TablePickerScreen *>(top()) != nullptr; }, 20s));
    picker = qobject_cast<TablePickerScreen *>(top());
    EXPECT_FALSE(picker->noTableButton()->isSelected());
    press(picker->noTableButton());
    ASSERT_TRUE(waitUntil([&] { return top() == till; }, 20s));
    ASSERT_TRUE(waitUntil([&] { return !till->state().active().table.has_value(); }, 20s));
    ASSERT_TRUE(waitUntil([&] { return tableButton() && !tableButton()->active(); }, 20s));
    EXPECT_EQ(tableButton()->label(), str("Table"));
}

TEST_F(TillWindowFlow, OfflineThePersonalShiftIsUnknownAndOrdersStillOpensTheTill)
{
    TillScreen *till = openTillAsCashier();
    ASSERT_NE(till, nullptr);

    // The server goes away and the program starts again: the PIN cache lets the cashier in.
    server.http().stop();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(waitUntil([this] { return topIs("loginScreen"); }, 20s));
    typePin(str("3333"));
    ASSERT_TRUE(waitUntil([this] { return landedAs(str("Madina")); }, 20s));
    auto *home = qobject_cast<CabinetScreen *>(top());
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(
        waitUntil([home] { return home->personalRead() == PersonalShiftRead::failed; }, 20s));
    // Not "not open": the shift opened before is not known to be closed.
    const TileGroup &personal = home->shownGroups().first();
    EXPECT_EQ(personal.subtitle,
              str("No connection to the server, the personal shift is online only"));
    EXPECT_EQ(personal.tiles.first().label, str("Personal shift"));
    // An unreadable personal shift does not keep the till closed.
    press(home->ordersButton());
    EXPECT_TRUE(waitUntil([&] { return qobject_cast<TillScreen *>(top()) != nullptr; }, 20s));
}
