#pragma once

// The route table: which screen each office-home tile opens, and the few screens that the lock
// screen, the office home and the till open of one another. The program's route table fills it
// once at start (app/main); a feature reads it and never includes another feature's screens.
//
// Adding an office screen: its own files in its feature folder, and one entry in the route table.

#include "api.h"
#include "api_menu.h"
#include "api_records.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace tovu {

enum class OfficeGroup {
    personal,
    guests,
    services,
    menu,
    stock,
    staff,
    account,
    finances,
    cashRegister
};

// Every tile of the home.
enum class OfficeTile {
    personalShift,
    myPage,
    messages,
    bookings,
    deliveries,
    waitlist,
    guests,
    reviews,
    dashboard,
    reports,
    salesForecast,
    kitchenPlan,
    aiAssistant,
    auditLog,
    stopList,
    receiptPrinter,
    customerDisplay,
    printLabels,
    kds,
    orderHandOut,
    dishes,
    products,
    preparations,
    ingredients,
    modifiers,
    sizeScales,
    categories,
    quickMenus,
    assortment,
    menuStations,
    priceLists,
    discounts,
    promotions,
    purchaseOrders,
    suppliers,
    inventory,
    stockLevels,
    expiryDates,
    transfers,
    wholesale,
    buyers,
    whatToRestock,
    staff,
    editAttendance,
    accessRoles,
    workSchedule,
    payroll,
    staffMessages,
    locations,
    floorPlan,
    loginCover,
    appUpdate,
    receiptSettings,
    guestBoard,
    paymentTypes,
    aggregators,
    kitchenStations,
    alerts,
    settings,
    helpCenter,
    expenses,
    cashFlow,
    accountantExport,
    cashIn,
    cashOut,
    xReport,
    shiftToggle,
    cashierOnReceipt,
    openDrawer,
    receiptsAndRefunds,
    returnGoods,
    cashFromWaiters,
};

// What the gates read at one rebuild. No capabilities: no menu feed cached, every capability off.
struct OfficeHomeInputs
{
    RosterUser user;
    std::optional<Capabilities> capabilities;
    bool shiftOpen = false;
};

// An empty access-type list counts as the single type "till".
bool officeOpens(const RosterUser &user, QStringView accessType);

// What a tile's label reads besides its texts.
struct OfficeTileLabelInputs
{
    const QObject *context = nullptr; // for the language
    // Whether the user's personal shift is open; none while it could not be read.
    std::optional<bool> personalOpen = false;
    bool shiftOpen = false;
    int unreadMessages = 0;
};

// What a tile's action gets from the home that runs it.
struct OfficeTileRequest
{
    QWidget *home = nullptr;
    TovuApi api;
    RosterUser user;
    QString label;
    // The office look (false: the till's, which offers no Write in the inbox).
    bool light = true;
    // The home reads the cash register's status again (after a cash-register action).
    std::function<void()> reload;
    // The home reads the personal shift again.
    std::function<void()> reloadPersonal;
};

struct OfficeRoute
{
    OfficeTile tile;
    OfficeGroup group;
    std::function<bool(const OfficeHomeInputs &)> gate;
    std::function<QString(const OfficeTileLabelInputs &)> label;
    // The class name of the screen (or cash-register action) the tile opens.
    QString screen;
    // Empty: the tile opens a page that names its screen.
    std::function<void(const OfficeTileRequest &)> open;
};

// Where the Orders button leads: the till, the waiters' tables, or nowhere (no button).
enum class OfficeOrdersDestination { none, till, waiterTables };

// What the office home's Orders button hands on.
struct OfficeOrdersRequest
{
    QWidget *home = nullptr;
    TovuApi api;
    RosterUser user;
    OfficeOrdersDestination destination = OfficeOrdersDestination::none;
    // None while the personal shift could not be read: that does not keep the till closed.
    std::optional<bool> personalOpen = false;
    std::function<void()> reloadPersonal;
};

struct OfficeRouteTable
{
    // In catalogue order: groups in the order of OfficeGroup, tiles within a group as listed.
    QList<OfficeRoute> tiles;
    // The office home of a user who has unlocked.
    std::function<QWidget *(const TovuApi &api, const RosterUser &user)> officeHome;
    // The PIN screen over a running screen; its result is the user who unlocked.
    std::function<QWidget *(QString locationId)> lockScreen;
    // The PIN screen as the only route: it lands the next user on their screen.
    std::function<QWidget *(QString locationId)> signIn;
    // The kitchen display, where kitchen-only users land.
    std::function<QWidget *(const TovuApi &api)> kitchenDisplay;
    // The Orders button: the shift gates, then the till or the waiters' tables.
    std::function<QCoro::Task<>(OfficeOrdersRequest request)> orders;
    // The shift orders screen pushed over `from` (the till) on its Orders tab; completes when it
    // closes, with the banquet row to open on the till when one was chosen.
    std::function<QCoro::Task<std::optional<boost::json::object>>(
        QWidget *from, TovuApi api, RosterUser user)>
        shiftOrders;
    // Since when the user's personal shift is open; none when it is not.
    std::function<QCoro::Task<std::optional<QDateTime>>(TovuApi api, RosterUser user)>
        personalOpenSince;
    // The till's tools pushed over `from` (the till); completes when they close, with
    // "switch-cashier" when the till is to lock for another staff member.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *from, TovuApi api, RosterUser user)>
        tillTools;
    // The page a message to the tills is written on, pushed over `from` (the till's inbox);
    // completes with the message sent, none when it was left.
    std::function<QCoro::Task<std::optional<boost::json::object>>(
        QWidget *from, TovuApi api, RosterUser user)>
        composeMessage;
    // A purchase order's page pushed over `from`; completes when it closes, true when it changed
    // the order.
    std::function<QCoro::Task<bool>(QWidget *from, TovuApi api, RosterUser user, QString id)>
        purchaseOrder;
    // One stock item's movements pushed over `from` for a period (no bounds: the last month);
    // completes when it closes.
    std::function<QCoro::Task<>(QWidget *from,
                                TovuApi api,
                                RosterUser user,
                                QString itemId,
                                QString itemName,
                                std::optional<QDateTime> start,
                                std::optional<QDateTime> end)>
        stockMovements;
};

// The till tools' answer on which the till locks for another staff member.
inline QString tillToolsSwitchCashier()
{
    return QStringLiteral("switch-cashier");
}

// The table the program runs with; empty until the route table is installed.
const OfficeRouteTable &officeRoutes();
void setOfficeRoutes(OfficeRouteTable table);
// The tile's entry; null when the table has none.
const OfficeRoute *officeRoute(OfficeTile tile);

} // namespace tovu
