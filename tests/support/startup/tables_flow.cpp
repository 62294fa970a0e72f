/*
 * Takes a waiter from a program start to the tables screen and clicks tables on the drawn plan by
 * their id. openTablesAsWaiter pairs the device, opens a manager's shift in the store, enters the
 * PIN and confirms the clock-in; tapTable then works on the screen it returned.
 */
#include "startup/tables_flow.h"

#include "floor_plan_view.h"

#include <QApplication>

namespace tovu::test {

void WaiterTablesFlow::press(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(waitUntil([widget] { return widget->isVisible(); }, 20s));
    QTest::mouseClick(widget, Qt::LeftButton);
    QApplication::processEvents();
}

TablesScreen *WaiterTablesFlow::openTablesAsWaiter()
{
    startProgram();
    pairWithVenueCode();
    RosterUser manager;
    manager.id = str("u-manager");
    manager.name = str("Aziz Rakhimov");
    manager.role = str("manager");
    test::await(OfflineStore::instance().openShift(manager.id, 50000000));
    typePin(str("4444"));
    EXPECT_TRUE(waitUntil([this] { return landedAs(str("Bekzod")); }, 20s));
    auto *home = qobject_cast<CabinetScreen *>(top());
    // EXPECT_TRUE does not stop the function, so landing on another page ends here with null,
    // which the caller has to check.
    if (!home)
        return nullptr;
    EXPECT_TRUE(waitUntil([&] { return home->ordersButton() != nullptr; }, 20s));
    press(home->ordersButton());
    // Clocking in first; the tables follow.
    EXPECT_TRUE(waitUntil([&] { return inModal<QWidget>(str("tovuConfirmOk")) != nullptr; }, 20s));
    press(inModal<QWidget>(str("tovuConfirmOk")));
    EXPECT_TRUE(waitUntil([&] { return qobject_cast<TablesScreen *>(top()) != nullptr; }, 20s));
    auto *tables = qobject_cast<TablesScreen *>(top());
    if (tables)
        tables->planView()->setTapDelay(0);
    return tables;
}

void WaiterTablesFlow::tapTable(TablesScreen *tables, const char *id)
{
    FloorPlanView *plan = tables->planView();
    ASSERT_TRUE(waitUntil([plan] { return plan->isVisible(); }, 5s));
    for (int i = 0; i < plan->placedTables().size(); ++i) {
        if (plan->placedTables()[i].id == QLatin1String(id)) {
            // A table is found by id but clicked by position: the index in placedTables also
            // selects its box, and the plan widget gets the click at the box's centre.
            QTest::mouseClick(plan, Qt::LeftButton, {}, plan->tableBox(i).center().toPoint());
            QApplication::processEvents();
            return;
        }
    }
    FAIL() << "no such table on the plan: " << id;
}

} // namespace tovu::test
