/*
 * Builds the route table of the office home and installs it together with the hooks for the
 * re-lock screen. A tile row joins an id and a group with a gate that tests the home's inputs, a
 * label lookup, the name of what it opens and the action that opens it. Gates and labels are
 * stored as callables, so they answer from the inputs given at the time of the call, not from
 * those at install time. Actions either push a new page on the navigator found from the home, or
 * run a till or shift action with dialogs over the home. Beside the tiles, the table holds openers
 * through which code elsewhere can reach a screen without naming its class; three of them are
 * coroutines that hand back the pushed page's answer.
 */
#include "route_table.h"
#include "accountant_export_screen.h"
#include "aggregators_screen.h"

#include "ai_assistant_screen.h"
#include "app_update_screen.h"
#include "assortment_screen.h"
#include "attendance_screen.h"
#include "audit_log_screen.h"
#include "buyers_screen.h"
#include "cabinet_screen.h"
#include "cash_flow_screen.h"
#include "cash_shift_actions.h"
#include "customer_display_settings_screen.h"
#include "customers_screen.h"
#include "dashboard_screen.h"
#include "expenses_screen.h"
#include "floor_editor_screen.h"
#include "floor_waiter_debts.h"
#include "forecast_screen.h"
#include "help_screen.h"
#include "hub_screen.h"
#include "i18n/aggregators_l10n.h"
#include "i18n/ai_assistant_l10n.h"
#include "i18n/attendance_l10n.h"
#include "i18n/barcode_l10n.h"
#include "i18n/cabinet_l10n.h"
#include "i18n/customer_display_l10n.h"
#include "i18n/customers_l10n.h"
#include "i18n/discounts_l10n.h"
#include "i18n/kitchen_plan_l10n.h"
#include "i18n/kitchen_stations_l10n.h"
#include "i18n/notifications_l10n.h"
#include "i18n/orders_l10n.h"
#include "i18n/payroll_l10n.h"
#include "i18n/pickup_board_l10n.h"
#include "i18n/receipt_cashier_l10n.h"
#include "i18n/returns_l10n.h"
#include "i18n/sales_invoices_l10n.h"
#include "i18n/size_scales_l10n.h"
#include "i18n/staff_messages_l10n.h"
#include "i18n/stock_expiry_l10n.h"
#include "i18n/tools_l10n.h"
#include "i18n/transfers_l10n.h"
#include "inventory_screen.h"
#include "kitchen_display_view.h"
#include "kitchen_plan_screen.h"
#include "kitchen_stations_screen.h"
#include "labels_screen.h"
#include "locations_screen.h"
#include "login_cover_screen.h"
#include "login_screen.h"
#include "menu_categories_screen.h"
#include "menu_discounts_screen.h"
#include "menu_ingredients_screen.h"
#include "menu_modifiers_screen.h"
#include "menu_price_lists_screen.h"
#include "menu_products_screen.h"
#include "menu_promotions_screen.h"
#include "menu_quick_menus_screen.h"
#include "menu_size_scales_screen.h"
#include "menu_stations_screen.h"
#include "message_compose_page.h"
#include "messages_screen.h"
#include "navigator.h"
#include "notifications_screen.h"
#include "office_report_kit.h"
#include "office_routes.h"
#include "offline_store.h"
#include "orders_screen.h"
#include "payment_methods_screen.h"
#include "payroll_screen.h"
#include "personal_page_screen.h"
#include "personal_shift_action.h"
#include "pickup_board_settings.h"
#include "pickup_screen.h"
#include "positions_screen.h"
#include "printer_settings_screen.h"
#include "purchase_orders_screen.h"
#include "receipt_settings_screen.h"
#include "receipts_screen.h"
#include "reports_screen.h"
#include "reservations_screen.h"
#include "returns_screen.h"
#include "reviews_screen.h"
#include "sales_forecast_screen.h"
#include "sales_invoices_screen.h"
#include "schedule_screen.h"
#include "settings_screen.h"
#include "staff_messages_screen.h"
#include "staff_screen.h"
#include "stock_expiry_screen.h"
#include "stock_levels_screen.h"
#include "stock_movements_screen.h"
#include "stop_list_screen.h"
#include "suppliers_screen.h"
#include "theme.h"
#include "till_dialogs.h"
#include "till_hooks.h"
#include "transfers_screen.h"
#include "waitlist_screen.h"

#include <memory>

namespace tovu {

namespace {

// What the gates read of the home's inputs.
struct Gate
{
    // Binding the reference is all the constructor does itself; the default initialisers below
    // fill the rest in declaration order. A member that reads another, as tableService reads
    // cached and caps, therefore has to stay declared below it.
    explicit Gate(const OfficeHomeInputs &inputs)
        : in(inputs)
    {}
    // Permission test by key for the user in the inputs. The key is converted as Latin-1, so it
    // has to be a plain ASCII literal such as "menu.manage".
    bool can(const char *key) const { return officeCan(in.user, QString::fromLatin1(key)); }
    // Tests a workplace type such as "till", "waiter" or "kds", which is a separate question from
    // the permission keys that can() takes. The KDS and hand-out tiles rest on it, with no
    // permission key at all.
    bool opens(const char *type) const { return officeOpens(in.user, QString::fromLatin1(type)); }

    // A reference, not a copy: a Gate must not outlive the inputs it was built from. gate() keeps
    // to this by making one as a temporary inside each call. Gates that need a plain input, such
    // as shiftOpen, read it through here.
    const OfficeHomeInputs &in;
    // No menu feed cached: every capability off, own delivery included.
    const Capabilities caps = in.capabilities.value_or(Capabilities{});
    // Tells a missing feed from one that arrived. The flags below are all combined with it, so
    // without a feed they are false whatever defaults Capabilities gives its fields. With a feed
    // whose tableService is true, cached && caps.tableService is true; with none, it is false
    // before caps is looked at.
    const bool cached = in.capabilities.has_value();
    // Needed by bookings, the waitlist and the floor plan, each of which adds its own condition on
    // the user. Where there is no table service these tiles stay shut even for someone with every
    // permission.
    const bool tableService = cached && caps.tableService;
    // Bookings ask for this on top of tableService, while the waitlist does not, so switching
    // reservations off shuts the first and leaves the second.
    const bool reservations = cached && caps.reservationsEnabled;
    // Shared by two tiles with different reach: the KDS tile also wants the "kds" workplace, while
    // order hand-out takes either "kds" or "till". A cashier without "kds" can thus pass the
    // second gate and not the first.
    const bool kdsEnabled = cached && caps.kdsEnabled;
    // Only the assortment tile uses this, together with the menu permission; the other menu tiles
    // do not depend on it.
    const bool menuScoped = cached && caps.menuScoped;
    // Goes with "order.pay" in the gate for cash from waiters, so the permission alone does not
    // open that tile.
    const bool waiterCash = cached && caps.waiterCashEnabled;
    // Either workplace is enough. Deliveries do not use this shortcut: they ask for "till" alone,
    // so a user who opens only "waiter" passes the waitlist's test where table service is on, but
    // not the deliveries' test.
    const bool tillOrWaiter = opens("till") || opens("waiter");
    // The flags from here down are permissions that several tiles share, worked out once per Gate.
    // They are all computed for each Gate, even when the test reads only one, so these lookups
    // have to stay cheap. Keys with fewer uses are asked for in the rows through can().
    const bool menu = can("menu.manage");
    const bool suppliers = can("suppliers.manage");
    // Covers the stock group from inventory to the restock forecast, wholesale and buyers
    // included. Purchase orders and suppliers sit in the same group but follow the suppliers flag.
    const bool stock = can("stock.manage");
    const bool staff = can("staff.manage");
    // Opens most of the account group and also the customer display tile in services. Locations
    // and the floor plan have keys of their own, and the update and help tiles need none.
    const bool settings = can("settings.manage");
    // Covers cash in, cash out, the X report and the drawer. The other cash-register rows ask for
    // "shift.manage", "order.pay" or "refund.unlinked", so holding this one does not bring the
    // whole group.
    const bool cash = can("cash.manage");
};

// Turns a test on a Gate into the predicate type a row stores. The test is copied into the
// closure, and a new Gate is built from the inputs of each call, so no answer is carried over from
// an earlier user or feed.
template<typename F>
std::function<bool(const OfficeHomeInputs &)> gate(F test)
{
    return [test](const OfficeHomeInputs &in) {
        return test(Gate(in));
    };
}

// The gate for rows that need neither a permission nor a cached feed: the personal tiles, the
// receipt printer, the app update and the help center. It has the signature that gate() produces,
// so it fits the same column.
bool always(const OfficeHomeInputs &)
{
    return true;
}

// Builds a label lookup from a function that returns a translation record and a pointer to one of
// its fields. For text(ordersL, &OrdersL::deliveriesTab), a call yields
// ordersL(l.context).deliveriesTab. The record is fetched on each call, so a label follows the
// record that its context gives at that moment. Both arguments have to name the same record type
// R, or the template does not compile.
template<typename R>
std::function<QString(const OfficeTileLabelInputs &)> text(const R &(*record)(const QObject *),
                                                           QString R::*field)
{
    return [record, field](const OfficeTileLabelInputs &l) {
        return record(l.context).*field;
    };
}

// Wraps a page factory into a tile action. The factory has to return a pointer to a new page; it
// gets the whole request and takes from it only what its screen needs. Whatever the page may
// answer is not passed on, so a tile that needs a result cannot be built this way.
template<typename F>
std::function<void(const OfficeTileRequest &)> push(F make)
{
    return [make](const OfficeTileRequest &r) {
        // The navigator is looked up at the press, starting from the home widget. The page is made
        // only once one is found; with none, the press does nothing and no widget is left without
        // an owner.
        if (Navigator *navigator = Navigator::of(r.home))
            navigator->pushPage(make(r));
    };
}

// A cash-register or personal action run from the home, with the till's dialogs over it.
ShiftActionContext actionContext(const OfficeTileRequest &r)
{
    // Each action gets its own dialogs object, tied to the home. The shared pointer keeps it alive
    // for as long as something still holds a copy, so it does not end with this function.
    return ShiftActionContext::forScreen(r.home, std::make_shared<WidgetTillDialogs>(r.home));
}

// Lists the tiles group by group: personal, guests, services, menu, stock, staff, account,
// finances, cash register. Each id occurs once, but the name column may repeat: dishes and
// products both say MenuProductsScreen, so only the id can tell two rows apart.
QList<OfficeRoute> officeTiles()
{
    using T = OfficeTile;
    using G = OfficeGroup;
    // Rows are filled by position: id, group, gate, label, name, action. A new row has to keep
    // that order and give all six, and its gate should match what the opened screen demands of the
    // user.
    return {
        {T::personalShift,
         G::personal,
         always,
         [](const OfficeTileLabelInputs &l) {
             // A reference into the translation record, used only within this call, so nothing of
             // it is kept between label reads.
             const AttendanceL &t = attendanceL(l.context);
             // The personal shift has three states here: empty means not known, true means open,
             // false means closed. The empty case has to be dealt with first, since the line after
             // it dereferences the optional.
             if (!l.personalOpen)
                 return t.personalShiftEntry; // not known: the action reads it first
             // The label names what the press will do, not the present state: an open shift reads
             // as "close" and a closed one as "open".
             return *l.personalOpen ? t.closePersonalShift : t.openPersonalShift;
         },
         QStringLiteral("personalShiftAction"),
         [](const OfficeTileRequest &r) {
             // Passes reloadPersonal, whereas the cash-register shift further down passes reload.
             // The two shifts are separate, and each action gets the callback for its own part of
             // the home.
             personalShiftAction(actionContext(r), r.api, r.reloadPersonal, r.user);
         }},
        {T::myPage,
         G::personal,
         always,
         text(attendanceL, &AttendanceL::myPage),
         QStringLiteral("PersonalPageScreen"),
         push([](const OfficeTileRequest &r) { return new PersonalPageScreen(r.api, r.user); })},
        {T::messages,
         G::personal,
         always,
         [](const OfficeTileLabelInputs &l) {
             // The unread count is part of the label inputs, so a changed count shows only after
             // the label is asked for again.
             return officeMessagesLabel(l.context, l.unreadMessages);
         },
         QStringLiteral("MessagesScreen"),
         push([](const OfficeTileRequest &r) {
             // The one tile that hands on r.light; the other pages are built without it.
             return new MessagesScreen(r.api, r.user, r.light);
         })},
        {T::bookings,
         G::guests,
         gate([](const Gate &g) { return g.tableService && g.reservations && g.tillOrWaiter; }),
         text(cabinetL, &CabinetL::tileBookings),
         QStringLiteral("ReservationsScreen"),
         push([](const OfficeTileRequest &r) { return new ReservationsScreen(r.api, r.user); })},
        {T::deliveries,
         G::guests,
         gate([](const Gate &g) { return g.opens("till"); }),
         text(ordersL, &OrdersL::deliveriesTab),
         QStringLiteral("OrdersScreen"),
         push([](const OfficeTileRequest &r) {
             // The same screen class that table.shiftOrders opens below, but started on the
             // deliveries tab, without the opened-from-till mark and with no answer awaited.
             return new OrdersScreen(r.api, r.user, OrdersScreenState::deliveriesTab);
         })},
        {T::waitlist,
         G::guests,
         gate([](const Gate &g) { return g.tableService && g.tillOrWaiter; }),
         text(cabinetL, &CabinetL::tileWaitlist),
         QStringLiteral("WaitlistScreen"),
         push([](const OfficeTileRequest &r) { return new WaitlistScreen(r.api); })},
        {T::guests,
         G::guests,
         gate([](const Gate &g) { return g.can("guests.view"); }),
         text(customersL, &CustomersL::guests),
         QStringLiteral("CustomersScreen"),
         push([](const OfficeTileRequest &r) { return new CustomersScreen(r.api, r.user); })},
        {T::reviews,
         G::guests,
         gate([](const Gate &g) { return g.can("reports.view"); }),
         text(cabinetL, &CabinetL::tileReviews),
         QStringLiteral("ReviewsScreen"),
         push([](const OfficeTileRequest &r) { return new ReviewsScreen(r.api, r.user); })},
        {T::dashboard,
         G::services,
         gate([](const Gate &g) { return g.can("reports.view"); }),
         text(cabinetL, &CabinetL::tileDashboard),
         QStringLiteral("DashboardScreen"),
         push([](const OfficeTileRequest &r) { return new DashboardScreen(r.api, r.user); })},
        {T::reports,
         G::services,
         gate([](const Gate &g) { return g.can("reports.view"); }),
         text(cabinetL, &CabinetL::tileReports),
         QStringLiteral("ReportsScreen"),
         push([](const OfficeTileRequest &r) { return new ReportsScreen(r.api, r.user); })},
        {T::salesForecast,
         G::services,
         gate([](const Gate &g) { return g.can("reports.view"); }),
         text(cabinetL, &CabinetL::tileSalesForecast),
         QStringLiteral("SalesForecastScreen"),
         push([](const OfficeTileRequest &r) { return new SalesForecastScreen(r.api, r.user); })},
        {T::kitchenPlan,
         G::services,
         gate([](const Gate &g) { return g.can("reports.view"); }),
         text(kitchenPlanL, &KitchenPlanL::kitchenPlan),
         QStringLiteral("KitchenPlanScreen"),
         push([](const OfficeTileRequest &r) { return new KitchenPlanScreen(r.api, r.user); })},
        {T::aiAssistant,
         G::services,
         gate([](const Gate &g) { return g.can("reports.view"); }),
         text(aiAssistantL, &AiAssistantL::aiAssistant),
         QStringLiteral("AiAssistantScreen"),
         push([](const OfficeTileRequest &r) { return new AiAssistantScreen(r.api, r.user); })},
        {T::auditLog,
         G::services,
         gate([](const Gate &g) { return g.can("reports.view"); }),
         text(cabinetL, &CabinetL::tileAuditLog),
         QStringLiteral("AuditLogScreen"),
         push([](const OfficeTileRequest &r) { return new AuditLogScreen(r.api, r.user); })},
        {T::stopList,
         G::services,
         gate([](const Gate &g) { return g.can("stoplist.manage"); }),
         text(toolsL, &ToolsL::stopList),
         QStringLiteral("StopListScreen"),
         push([](const OfficeTileRequest &r) { return new StopListScreen(r.api, r.user); })},
        {T::receiptPrinter,
         G::services,
         always,
         text(toolsL, &ToolsL::receiptPrinter),
         QStringLiteral("PrinterSettingsScreen"),
         push([](const OfficeTileRequest &) { return new PrinterSettingsScreen; })},
        {T::customerDisplay,
         G::services,
         gate([](const Gate &g) { return g.settings; }),
         text(customerDisplayL, &CustomerDisplayL::settingsTitle),
         QStringLiteral("CustomerDisplaySettingsScreen"),
         push(
             [](const OfficeTileRequest &r) { return new CustomerDisplaySettingsScreen(r.user); })},
        {T::printLabels,
         G::services,
         gate([](const Gate &g) { return g.can("menu.manage"); }),
         text(barcodeL, &BarcodeL::printLabels),
         QStringLiteral("LabelsScreen"),
         push([](const OfficeTileRequest &r) { return new LabelsScreen(r.api, r.user); })},
        {T::kds,
         G::services,
         gate([](const Gate &g) { return g.kdsEnabled && g.opens("kds"); }),
         [](const OfficeTileLabelInputs &) { return QStringLiteral("KDS"); },
         QStringLiteral("KdsScreen"),
         push([](const OfficeTileRequest &r) { return new KdsScreen(r.api); })},
        {T::orderHandOut,
         G::services,
         gate([](const Gate &g) { return g.kdsEnabled && (g.opens("kds") || g.opens("till")); }),
         text(cabinetL, &CabinetL::tileOrderHandOut),
         QStringLiteral("PickupScreen"),
         push([](const OfficeTileRequest &r) { return new PickupScreen(r.api, r.user); })},
        {T::dishes,
         G::menu,
         gate([](const Gate &g) { return g.menu; }),
         text(cabinetL, &CabinetL::tileDishes),
         QStringLiteral("MenuProductsScreen"),
         push([](const OfficeTileRequest &r) {
             // The fixed word is what separates two tiles that share a screen class: "dish" here,
             // "goods" in the products row. It is a value the screen receives, not text for
             // display, so it must not be translated.
             return new MenuProductsScreen(r.api, r.user, QStringLiteral("dish"), r.label);
         })},
        {T::products,
         G::menu,
         gate([](const Gate &g) { return g.menu; }),
         text(cabinetL, &CabinetL::tileProducts),
         QStringLiteral("MenuProductsScreen"),
         push([](const OfficeTileRequest &r) {
             // Same class and same permission as the dishes row; only this word and the label
             // differ.
             return new MenuProductsScreen(r.api, r.user, QStringLiteral("goods"), r.label);
         })},
        {T::preparations,
         G::menu,
         gate([](const Gate &g) { return g.menu; }),
         text(cabinetL, &CabinetL::tilePreparations),
         QStringLiteral("MenuIngredientsScreen"),
         push([](const OfficeTileRequest &r) {
             // The flag is the counterpart of "dish" and "goods" above: true for preparations,
             // false for ingredients, with the screen class shared. Swapping the two would leave
             // each tile opening the other's page under its own label.
             return new MenuIngredientsScreen(r.api, r.user, true, r.label);
         })},
        {T::ingredients,
         G::menu,
         gate([](const Gate &g) { return g.menu; }),
         text(cabinetL, &CabinetL::tileIngredients),
         QStringLiteral("MenuIngredientsScreen"),
         push([](const OfficeTileRequest &r) {
             // False selects the ingredients side of the shared screen; see the preparations row.
             return new MenuIngredientsScreen(r.api, r.user, false, r.label);
         })},
        {T::modifiers,
         G::menu,
         gate([](const Gate &g) { return g.menu; }),
         text(cabinetL, &CabinetL::tileModifiers),
         QStringLiteral("MenuModifiersScreen"),
         push([](const OfficeTileRequest &r) {
             return new MenuModifiersScreen(r.api, r.user, r.label);
         })},
        {T::sizeScales,
         G::menu,
         gate([](const Gate &g) { return g.menu; }),
         text(sizeScalesL, &SizeScalesL::sizeScales),
         QStringLiteral("MenuSizeScalesScreen"),
         push([](const OfficeTileRequest &r) { return new MenuSizeScalesScreen(r.api, r.user); })},
        {T::categories,
         G::menu,
         gate([](const Gate &g) { return g.menu; }),
         text(cabinetL, &CabinetL::tileCategories),
         QStringLiteral("MenuCategoriesScreen"),
         push([](const OfficeTileRequest &r) { return new MenuCategoriesScreen(r.api, r.user); })},
        {T::quickMenus,
         G::menu,
         gate([](const Gate &g) { return g.menu; }),
         text(cabinetL, &CabinetL::tileQuickMenus),
         QStringLiteral("MenuQuickMenusScreen"),
         push([](const OfficeTileRequest &r) { return new MenuQuickMenusScreen(r.api, r.user); })},
        {T::assortment,
         G::menu,
         gate([](const Gate &g) { return g.menuScoped && g.menu; }),
         text(cabinetL, &CabinetL::tileAssortment),
         QStringLiteral("AssortmentScreen"),
         push([](const OfficeTileRequest &r) { return new AssortmentScreen(r.api, r.user); })},
        {T::menuStations,
         G::menu,
         gate([](const Gate &g) { return g.menu; }),
         text(cabinetL, &CabinetL::tileStations),
         QStringLiteral("MenuStationsScreen"),
         push([](const OfficeTileRequest &r) {
             // Not the same as the kitchen stations tile in the account group: this one opens its
             // own screen under "menu.manage", the other a different screen under
             // "settings.manage".
             return new MenuStationsScreen(r.api, r.user, r.label);
         })},
        {T::priceLists,
         G::menu,
         gate([](const Gate &g) { return g.can("pricing.manage"); }),
         text(cabinetL, &CabinetL::tilePriceLists),
         QStringLiteral("MenuPriceListsScreen"),
         push([](const OfficeTileRequest &r) {
             // Price lists, discounts and promotions sit in the menu group but do not follow the
             // menu permission. This row needs "pricing.manage", and the two after it need
             // "promotions.manage", so a menu editor without those keys passes none of the three
             // gates.
             return new MenuPriceListsScreen(r.api, r.user, r.label);
         })},
        {T::discounts,
         G::menu,
         gate([](const Gate &g) { return g.can("promotions.manage"); }),
         text(discountsL, &DiscountsL::discounts),
         QStringLiteral("MenuDiscountsScreen"),
         push([](const OfficeTileRequest &r) {
             return new MenuDiscountsScreen(r.api, r.user, r.label);
         })},
        {T::promotions,
         G::menu,
         gate([](const Gate &g) { return g.can("promotions.manage"); }),
         text(cabinetL, &CabinetL::tilePromotions),
         QStringLiteral("MenuPromotionsScreen"),
         push([](const OfficeTileRequest &r) {
             return new MenuPromotionsScreen(r.api, r.user, r.label);
         })},
        {T::purchaseOrders,
         G::stock,
         gate([](const Gate &g) { return g.suppliers; }),
         text(cabinetL, &CabinetL::tilePurchaseOrders),
         QStringLiteral("PurchaseOrdersScreen"),
         push([](const OfficeTileRequest &r) {
             // Depends on the suppliers permission although the tile is in the stock group.
             // Someone with only "stock.manage" fails this gate and that of the suppliers row, and
             // passes the rest of the group.
             return new PurchaseOrdersScreen(r.api, r.user, r.label);
         })},
        {T::suppliers,
         G::stock,
         gate([](const Gate &g) { return g.suppliers; }),
         text(cabinetL, &CabinetL::tileSuppliers),
         QStringLiteral("SuppliersScreen"),
         push([](const OfficeTileRequest &r) {
             return new SuppliersScreen(r.api, r.user, r.label);
         })},
        {T::inventory,
         G::stock,
         gate([](const Gate &g) { return g.stock; }),
         text(cabinetL, &CabinetL::tileInventory),
         QStringLiteral("InventoryScreen"),
         push([](const OfficeTileRequest &r) {
             return new InventoryScreen(r.api, r.user, r.label);
         })},
        {T::stockLevels,
         G::stock,
         gate([](const Gate &g) { return g.stock; }),
         text(cabinetL, &CabinetL::tileStockLevels),
         QStringLiteral("StockLevelsScreen"),
         push([](const OfficeTileRequest &r) {
             return new StockLevelsScreen(r.api, r.user, r.label);
         })},
        {T::expiryDates,
         G::stock,
         gate([](const Gate &g) { return g.stock; }),
         text(stockExpiryL, &StockExpiryL::expiryDates),
         QStringLiteral("StockExpiryScreen"),
         push([](const OfficeTileRequest &r) {
             return new StockExpiryScreen(r.api, r.user, r.label);
         })},
        {T::transfers,
         G::stock,
         gate([](const Gate &g) { return g.stock; }),
         text(transfersL, &TransfersL::transfers),
         QStringLiteral("TransfersScreen"),
         push([](const OfficeTileRequest &r) {
             return new TransfersScreen(r.api, r.user, r.label);
         })},
        {T::wholesale,
         G::stock,
         gate([](const Gate &g) { return g.stock; }),
         text(salesInvoicesL, &SalesInvoicesL::wholesale),
         QStringLiteral("SalesInvoicesScreen"),
         push([](const OfficeTileRequest &r) {
             return new SalesInvoicesScreen(r.api, r.user, r.label);
         })},
        {T::buyers,
         G::stock,
         gate([](const Gate &g) { return g.stock; }),
         text(salesInvoicesL, &SalesInvoicesL::buyers),
         QStringLiteral("BuyersScreen"),
         push([](const OfficeTileRequest &r) { return new BuyersScreen(r.api, r.user, r.label); })},
        {T::whatToRestock,
         G::stock,
         gate([](const Gate &g) { return g.stock; }),
         text(cabinetL, &CabinetL::tileWhatToRestock),
         QStringLiteral("ForecastScreen"),
         push([](const OfficeTileRequest &r) {
             // The last of the rows that share g.stock; a change to that flag reaches this
             // forecast as well as the inventory. The sales forecast in the services group is a
             // different screen and follows "reports.view".
             return new ForecastScreen(r.api, r.user, r.label);
         })},
        {T::staff,
         G::staff,
         gate([](const Gate &g) { return g.staff; }),
         text(cabinetL, &CabinetL::tileStaff),
         QStringLiteral("StaffScreen"),
         push([](const OfficeTileRequest &r) { return new StaffScreen(r.api, r.user, r.label); })},
        {T::editAttendance,
         G::staff,
         gate([](const Gate &g) { return g.staff; }),
         text(attendanceL, &AttendanceL::editAttendance),
         QStringLiteral("AttendanceScreen"),
         push([](const OfficeTileRequest &r) { return new AttendanceScreen(r.api, r.user); })},
        {T::accessRoles,
         G::staff,
         gate([](const Gate &g) { return g.staff; }),
         text(cabinetL, &CabinetL::tileAccessRoles),
         QStringLiteral("PositionsScreen"),
         push([](const OfficeTileRequest &r) {
             // Access roles share "staff.manage" with the staff list, attendance and schedule, so
             // whoever may edit staff also reaches the roles. Payroll and staff messages are kept
             // apart by keys of their own.
             return new PositionsScreen(r.api, r.user, r.label);
         })},
        {T::workSchedule,
         G::staff,
         gate([](const Gate &g) { return g.staff; }),
         text(cabinetL, &CabinetL::tileWorkSchedule),
         QStringLiteral("ScheduleScreen"),
         push([](const OfficeTileRequest &r) { return new ScheduleScreen(r.api, r.user); })},
        {T::payroll,
         G::staff,
         gate([](const Gate &g) { return g.can("payroll.manage"); }),
         text(payrollL, &PayrollL::payroll),
         QStringLiteral("PayrollScreen"),
         push([](const OfficeTileRequest &r) { return new PayrollScreen(r.api, r.user); })},
        {T::staffMessages,
         G::staff,
         gate([](const Gate &g) { return g.can("messages.send"); }),
         text(staffMessagesL, &StaffMessagesL::messages),
         QStringLiteral("StaffMessagesScreen"),
         push([](const OfficeTileRequest &r) { return new StaffMessagesScreen(r.api, r.user); })},
        {T::locations,
         G::account,
         gate([](const Gate &g) { return g.can("locations.manage"); }),
         text(cabinetL, &CabinetL::tileLocations),
         QStringLiteral("LocationsScreen"),
         push([](const OfficeTileRequest &r) {
             // Needs "locations.manage", not the settings permission that most of this group uses.
             // The floor plan after it asks for two things at once, table service in the feed and
             // "floor.manage" for the user.
             return new LocationsScreen(r.api, r.user, r.label);
         })},
        {T::floorPlan,
         G::account,
         gate([](const Gate &g) { return g.tableService && g.can("floor.manage"); }),
         text(cabinetL, &CabinetL::tileFloorPlan),
         QStringLiteral("FloorEditorScreen"),
         push([](const OfficeTileRequest &r) { return new FloorEditorScreen(r.api, r.user); })},
        {T::loginCover,
         G::account,
         gate([](const Gate &g) { return g.settings; }),
         text(cabinetL, &CabinetL::tileLoginCover),
         QStringLiteral("LoginCoverScreen"),
         push([](const OfficeTileRequest &r) { return new LoginCoverScreen(r.api, r.user); })},
        {T::appUpdate,
         G::account,
         always,
         text(cabinetL, &CabinetL::tileAppUpdate),
         QStringLiteral("AppUpdateScreen"),
         push([](const OfficeTileRequest &) { return new AppUpdateScreen; })},
        {T::receiptSettings,
         G::account,
         gate([](const Gate &g) { return g.settings; }),
         text(cabinetL, &CabinetL::tileReceipt),
         QStringLiteral("ReceiptSettingsScreen"),
         push([](const OfficeTileRequest &r) { return new ReceiptSettingsScreen(r.api, r.user); })},
        {T::guestBoard,
         G::account,
         gate([](const Gate &g) { return g.settings; }),
         text(pickupBoardL, &PickupBoardL::guestBoard),
         QStringLiteral("PickupBoardSettingsScreen"),
         push([](const OfficeTileRequest &r) {
             return new PickupBoardSettingsScreen(r.api, r.user);
         })},
        {T::paymentTypes,
         G::account,
         gate([](const Gate &g) { return g.settings; }),
         text(cabinetL, &CabinetL::tilePaymentTypes),
         QStringLiteral("PaymentMethodsScreen"),
         push([](const OfficeTileRequest &r) { return new PaymentMethodsScreen(r.api, r.user); })},
        {T::aggregators,
         G::account,
         gate([](const Gate &g) { return g.settings; }),
         text(aggregatorsL, &AggregatorsL::aggregators),
         QStringLiteral("AggregatorsScreen"),
         push([](const OfficeTileRequest &r) { return new AggregatorsScreen(r.api, r.user); })},
        {T::kitchenStations,
         G::account,
         gate([](const Gate &g) { return g.settings; }),
         text(kitchenStationsL, &KitchenStationsL::stations),
         QStringLiteral("KitchenStationsScreen"),
         push([](const OfficeTileRequest &r) { return new KitchenStationsScreen(r.api, r.user); })},
        {T::alerts,
         G::account,
         gate([](const Gate &g) { return g.settings; }),
         text(notificationsL, &NotificationsL::alerts),
         QStringLiteral("NotificationsScreen"),
         push([](const OfficeTileRequest &r) { return new NotificationsScreen(r.api, r.user); })},
        {T::settings,
         G::account,
         gate([](const Gate &g) { return g.settings; }),
         text(cabinetL, &CabinetL::tileSettings),
         QStringLiteral("SettingsScreen"),
         push([](const OfficeTileRequest &r) {
             return new SettingsScreen(r.api, r.user, r.label);
         })},
        {T::helpCenter,
         G::account,
         always,
         text(cabinetL, &CabinetL::tileHelpCenter),
         QStringLiteral("HelpScreen"),
         push([](const OfficeTileRequest &r) { return new HelpScreen(r.label); })},
        {T::expenses,
         G::finances,
         gate([](const Gate &g) { return g.can("expenses.manage"); }),
         text(cabinetL, &CabinetL::tileExpenses),
         QStringLiteral("ExpensesScreen"),
         push([](const OfficeTileRequest &r) {
             // The finance rows combine two keys: expenses need "expenses.manage", cash flow needs
             // "reports.view", and the accountant export needs both. A user with just one of them
             // gets one of the first two tiles and not the export.
             return new ExpensesScreen(r.api, r.user, r.label);
         })},
        {T::cashFlow,
         G::finances,
         gate([](const Gate &g) { return g.can("reports.view"); }),
         text(cabinetL, &CabinetL::tileCashFlow),
         QStringLiteral("CashFlowScreen"),
         push([](const OfficeTileRequest &r) { return new CashFlowScreen(r.api, r.user); })},
        {T::accountantExport,
         G::finances,
         gate([](const Gate &g) { return g.can("expenses.manage") && g.can("reports.view"); }),
         text(cabinetL, &CabinetL::tileForAccountant),
         QStringLiteral("AccountantExportScreen"),
         push(
             [](const OfficeTileRequest &r) { return new AccountantExportScreen(r.api, r.user); })},
        {T::cashIn,
         G::cashRegister,
         gate([](const Gate &g) { return g.cash; }),
         text(toolsL, &ToolsL::cashIn),
         QStringLiteral("cashOpAction"),
         [](const OfficeTileRequest &r) {
             // The flag gives the direction: true puts cash in, false in the next row takes it
             // out. Both rows carry the same action name, so this value and the label are what
             // keep them apart.
             cashOpAction(actionContext(r), true, r.user);
         }},
        {T::cashOut,
         G::cashRegister,
         gate([](const Gate &g) { return g.cash; }),
         text(toolsL, &ToolsL::cashOut),
         QStringLiteral("cashOpAction"),
         [](const OfficeTileRequest &r) {
             // False is the cash-out direction of the shared action.
             cashOpAction(actionContext(r), false, r.user);
         }},
        {T::xReport,
         G::cashRegister,
         gate([](const Gate &g) { return g.cash; }),
         text(toolsL, &ToolsL::xReport),
         QStringLiteral("xReportAction"),
         [](const OfficeTileRequest &r) {
             // Unlike the cash operations and the drawer, the report is also given the api. No
             // reload callback goes with it, as with the other cash actions here that leave the
             // shift's open or closed state to the row below.
             xReportAction(actionContext(r), r.api, r.user);
         }},
        {T::shiftToggle,
         G::cashRegister,
         gate([](const Gate &g) { return g.can("shift.manage"); }),
         [](const OfficeTileLabelInputs &l) {
             // The label follows shiftOpen from the home's inputs, which is a snapshot taken when
             // the label was asked for. The action below does not rely on it.
             const ToolsL &t = toolsL(l.context);
             return l.shiftOpen ? t.closeShift : t.openShift;
         },
         QStringLiteral("openShiftAction / closeShiftAction"),
         [](const OfficeTileRequest &r) {
             // The choice is made from the store at the moment of the press, not from the label.
             // If the tile was drawn as "open shift" and a shift id has been stored since, the
             // press goes to the closing path rather than opening a second shift. Both paths get
             // r.reload, so the home can be refreshed after the change; only closing is given the
             // api.
             if (OfflineStore::instance().shiftId())
                 closeShiftAction(actionContext(r), r.api, r.reload, r.user);
             else
                 openShiftAction(actionContext(r), r.reload, r.user);
         }},
        {T::cashierOnReceipt,
         G::cashRegister,
         gate([](const Gate &g) { return g.can("shift.manage") && g.in.shiftOpen; }),
         text(receiptCashierL, &ReceiptCashierL::cashierOnReceipt),
         QStringLiteral("receiptCashierAction"),
         [](const OfficeTileRequest &r) {
             // The gate lets this tile through only while the inputs report an open shift, in
             // addition to "shift.manage". The goods return tile below has the same shift
             // condition with a different key.
             receiptCashierAction(actionContext(r), r.api, r.user);
         }},
        {T::openDrawer,
         G::cashRegister,
         gate([](const Gate &g) { return g.cash; }),
         text(toolsL, &ToolsL::openCashDrawer),
         QStringLiteral("openDrawerAction"),
         [](const OfficeTileRequest &r) {
             // Takes only the context and the user, with no api and no reload callback.
             openDrawerAction(actionContext(r), r.user);
         }},
        {T::receiptsAndRefunds,
         G::cashRegister,
         gate([](const Gate &g) { return g.can("order.pay"); }),
         text(toolsL, &ToolsL::receiptsAndRefunds),
         QStringLiteral("ReceiptsScreen"),
         push([](const OfficeTileRequest &r) { return new ReceiptsScreen(r.api, r.user); })},
        {T::returnGoods,
         G::cashRegister,
         gate([](const Gate &g) { return g.can("refund.unlinked") && g.in.shiftOpen; }),
         text(returnsL, &ReturnsL::returnGoods),
         QStringLiteral("ReturnsScreen"),
         push([](const OfficeTileRequest &r) { return new ReturnsScreen(r.api, r.user); })},
        {T::cashFromWaiters,
         G::cashRegister,
         gate([](const Gate &g) { return g.can("order.pay") && g.waiterCash; }),
         text(toolsL, &ToolsL::cashFromWaiters),
         QStringLiteral("WaiterDebtsScreen"),
         push([](const OfficeTileRequest &r) { return makeWaiterDebtsScreen(r.api, r.user); })},
    };
}

} // namespace

// Fills a local table and hands it over in one piece at the end, so other code does not get to see
// it half filled. The two kitHooks entries are set directly on the way. It has to run before a
// screen is opened through these routes or hooks.
void installRouteTable()
{
    OfficeRouteTable table;
    // The rows are built once, here. Later changes of user, feed or language need no rebuild,
    // since gates and labels take their inputs with each call.
    table.tiles = officeTiles();
    table.officeHome = [](const TovuApi &api, const RosterUser &user) -> QWidget * {
        return new CabinetScreen(api, user);
    };
    // The second argument is all that separates this from signIn below: true makes the login
    // screen a lock screen, false a plain sign-in. The location id is taken by value so that it
    // can be moved into the screen.
    table.lockScreen = [](QString locationId) -> QWidget * {
        return new LoginScreen(std::move(locationId), true);
    };
    table.signIn = [](QString locationId) -> QWidget * {
        return new LoginScreen(std::move(locationId), false);
    };
    // The flag sets this kitchen display apart from the one the KDS tile pushes, which is built
    // with the api alone. This route returns the widget and leaves placing it to the caller.
    table.kitchenDisplay = [](const TovuApi &api) -> QWidget * {
        return new KdsScreen(api, true);
    };
    table.orders = &openOrdersFromOffice;
    // The api and the user are taken by value because this is a coroutine: its parameters live in
    // the coroutine's frame, while a reference could dangle once it is suspended. The lambda must
    // also stay free of captures, as those live in the closure object and not in the frame.
    table.shiftOrders = [](QWidget *from,
                           TovuApi api,
                           RosterUser user) -> QCoro::Task<std::optional<boost::json::object>> {
        // A null widget is allowed and is treated like one with no navigator above it: the caller
        // gets an empty answer at once and no screen is built. The raw pointer is not used after
        // this line, so it does not matter if the widget goes away during the wait.
        Navigator *navigator = from ? Navigator::of(from) : nullptr;
        if (!navigator)
            co_return std::nullopt;
        auto *screen
            = new OrdersScreen(std::move(api), std::move(user), OrdersScreenState::ordersTab);
        // Set before the push, so that the screen already carries the mark when it is shown.
        screen->state().setOpenedFromTill(true);
        // Suspends until the push completes. The result may be empty, and the caller cannot tell
        // that from the early return above, so an empty answer has to mean simply that there is
        // nothing to act on.
        std::optional<boost::json::object> banquet
            = co_await navigator->push<boost::json::object>(screen);
        co_return banquet;
    };
    // This entry and the two after it point at plain functions, which need no adapting here. Their
    // signatures have to match what the table declares, otherwise the assignment does not compile.
    table.personalOpenSince = &fetchPersonalOpenSince;
    table.purchaseOrder = &openPurchaseOrderDetail;
    table.stockMovements = &openStockMovements;
    // Same pattern as shiftOrders: values for parameters, no captures, an empty answer without a
    // navigator, and the page built only once there is one to push it on.
    table.composeMessage = [](QWidget *from,
                              TovuApi api,
                              RosterUser user) -> QCoro::Task<std::optional<boost::json::object>> {
        Navigator *navigator = from ? Navigator::of(from) : nullptr;
        if (!navigator)
            co_return std::nullopt;
        auto *page = new MessageComposePage(std::move(api), std::move(user));
        // The template argument is the type of the answer the page is expected to give; it has to
        // agree with what the page returns to the navigator.
        std::optional<boost::json::object> sent
            = co_await navigator->push<boost::json::object>(page);
        co_return sent;
    };
    // The office pages' lock action: the PIN screen as the re-lock dialog, which lets only the
    // signed-in person back to the page and lands anyone else on a fresh stack.
    kitHooks().storedLocationId = [] {
        // Read from the store on each call, so a location changed after installation is picked up.
        return OfflineStore::instance().locationId();
    };
    // Builds the same screen as table.lockScreen, with the same true flag. A change to how the
    // lock screen is made has to be carried out in both places.
    kitHooks().makeLockScreen = [](const QString &locationId) -> QWidget * {
        return new LoginScreen(locationId, true);
    };
    // Another coroutine of the same shape, except that its answer is a string, not a JSON object.
    // It is therefore up to the caller to decide what follows from the hub's answer.
    table.tillTools
        = [](QWidget *from, TovuApi api, RosterUser user) -> QCoro::Task<std::optional<QString>> {
        Navigator *navigator = from ? Navigator::of(from) : nullptr;
        if (!navigator)
            co_return std::nullopt;
        auto *hub = new HubScreen(std::move(api), std::move(user));
        // Both the api and the user were moved into the hub above, so neither may be used from
        // here on.
        std::optional<QString> answer = co_await navigator->push<QString>(hub);
        co_return answer;
    };
    // Has to stay the last step: the table is moved from here, and an entry set on it afterwards
    // would not reach the installed routes.
    setOfficeRoutes(std::move(table));
}

} // namespace tovu
