/*
 * Builds the back-office home: a grid of grouped tiles, a search field, a header with refresh,
 * support and lock, and a footer with Orders and Close. Free functions decide from the user, the
 * cached feed's capabilities and the cash shift which tiles appear; the widget turns that plan
 * into labelled tiles and routes the taps. Its state is the current user, the search text and the
 * start of the personal shift. When one of them or the offline store changes, rebuild() draws the
 * grid again from scratch. Coroutines check that the screen still exists before they touch it
 * after a wait.
 */
#include "cabinet_screen.h"

#include "format.h"
#include "i18n.h"
#include "i18n/aggregators_l10n.h"
#include "i18n/ai_assistant_l10n.h"
#include "i18n/attendance_l10n.h"
#include "i18n/barcode_l10n.h"
#include "i18n/cabinet_l10n.h"
#include "i18n/customer_display_l10n.h"
#include "i18n/customers_l10n.h"
#include "i18n/discounts_l10n.h"
#include "i18n/floor_l10n.h"
#include "i18n/general_l10n.h"
#include "i18n/kitchen_plan_l10n.h"
#include "i18n/kitchen_stations_l10n.h"
#include "i18n/messages_l10n.h"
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
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "cash_shift_actions.h"
#include "kit_modal.h"
#include "login_cover_screen.h"
#include "personal_page_screen.h"
#include "personal_shift_action.h"
#include "till_hooks.h"
#include "tovu_toast.h"
#include "kit_widgets.h"
#include "language_switcher.h"
#include "login_screen.h"
#include "navigator.h"
#include "offline_store.h"
#include "support.h"
#include "sync_views.h"
#include "theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cstdlib>

Q_LOGGING_CATEGORY(lcCabinet, "tovu.cabinet")

namespace tovu {

namespace {

QString str(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// The one set of replaceable functions behind the home. A member left empty makes its reader fall
// back to the offline store or, for the personal shift, to the normal fetch. It is read at each
// use, so nothing here keeps a copy between rebuilds.
OfficeHomeSource &sourceSlot()
{
    static OfficeHomeSource source;
    return source;
}

// The cash shift as the store has it at this moment. The cashier's name depends on the user passed
// in, so it has to be read again after another user unlocks the screen.
OfficeCashShift storeCashShift(const RosterUser &user)
{
    const OfflineStore &store = OfflineStore::instance();
    return {.id = store.shiftId(),
            .openedAt = store.shiftOpenedAt(),
            .managerName = store.shiftManagerName(),
            .receiptCashierName = store.receiptCashierName(user)};
}

// Room between the header's buttons only where the window is wide enough for it.
constexpr int WideHeader = 600;

struct GroupLook
{
    QColor color;
    KitIcon icon;
};

// Colour and icon of a group's heading. The switch has no default, so a compiler that warns of
// unhandled enumerators points here when a group is added; a value outside the enumeration gets an
// empty look.
GroupLook groupLook(OfficeGroup g)
{
    switch (g) {
    case OfficeGroup::personal: return {QColor(0xAF, 0x52, 0xDE), icons::person()};
    case OfficeGroup::guests: return {QColor(0x3F, 0x6E, 0x9E), icons::person()};
    case OfficeGroup::services: return {QColor(0x5E, 0x5C, 0xE6), icons::settings()};
    case OfficeGroup::menu: return {QColor(0x0F, 0x76, 0x6E), icons::receipt()};
    case OfficeGroup::stock: return {QColor(0x02, 0x84, 0xC7), icons::inventory()};
    case OfficeGroup::staff: return {QColor(0x85, 0x72, 0xB8), icons::person()};
    case OfficeGroup::account: return {QColor(0x47, 0x55, 0x69), icons::settings()};
    case OfficeGroup::finances: return {QColor(0xA2, 0x84, 0x5E), icons::chart()};
    case OfficeGroup::cashRegister: return {QColor(0x1C, 0xB4, 0x8D), icons::receipt()};
    }
    return {};
}

// The icon of a tile follows its group, so the tiles of one group share it. It can differ from the
// heading's icon: services has the settings icon on its heading and the chart on its tiles.
// Personal, guests and staff take the default.
KitIcon tileIcon(OfficeGroup g)
{
    switch (g) {
    case OfficeGroup::services:
    case OfficeGroup::finances: return icons::chart();
    case OfficeGroup::stock: return icons::inventory();
    case OfficeGroup::account: return icons::settings();
    case OfficeGroup::menu:
    case OfficeGroup::cashRegister: return icons::receipt();
    default: return icons::person();
    }
}

} // namespace

// The owner opens every access type. For others an empty list does not mean nothing: it stands for
// the till alone. A user with no types therefore opens "till" but not "waiter", and a user with
// only "kds" does not open "till".
bool officeOpens(const RosterUser &user, QStringView accessType)
{
    if (user.role == u"owner")
        return true;
    if (user.accessTypes.isEmpty())
        return accessType == u"till";
    return user.accessTypes.contains(accessType.toString());
}

// The till wins over the waiter's tables when the user may open both. A waiter needs a cached feed
// and one of two grounds: table service with at least one table in the menu, or waiter mode, which
// does not ask for tables. With no feed cached, a user with only "waiter" gets none, and the
// Orders button stays hidden.
OfficeOrdersDestination officeOrdersDestination(const OfficeHomeInputs &in, bool menuHasTables)
{
    using D = OfficeOrdersDestination;
    if (officeOpens(in.user, u"till"))
        return D::till;
    // No menu feed cached: every capability off.
    const Capabilities caps = in.capabilities.value_or(Capabilities{});
    const bool cached = in.capabilities.has_value();
    const bool waiter = officeOpens(in.user, u"waiter");
    if (waiter && cached && caps.tableService && menuHasTables)
        return D::waiterTables;
    if (waiter && cached && caps.waiterMode)
        return D::waiterTables;
    return D::none;
}

// Decides the whole content of the home from its inputs alone, without reading the store or a
// widget. Groups and tiles appear on screen in the order written here. Permissions, access types,
// capabilities and the open shift are combined per tile, so a new tile needs a row here as well as
// a label, a target and, if it has one, an action in openTile.
QList<OfficeGroupPlan> officeHomePlan(const OfficeHomeInputs &in)
{
    using T = OfficeTile;
    const RosterUser &u = in.user;
    const Capabilities caps = in.capabilities.value_or(Capabilities{});
    // No menu feed cached: every capability off, own delivery included.
    const bool cached = in.capabilities.has_value();
    const bool tableService = cached && caps.tableService;
    const bool reservations = cached && caps.reservationsEnabled;
    const bool kdsEnabled = cached && caps.kdsEnabled;
    const bool menuScoped = cached && caps.menuScoped;
    const bool waiterCash = cached && caps.waiterCashEnabled;
    const auto can = [&u](const char *key) { return officeCan(u, QString::fromLatin1(key)); };
    const auto opens = [&u](const char *type) { return officeOpens(u, QString::fromLatin1(type)); };
    const bool tillOrWaiter = opens("till") || opens("waiter");

    QList<OfficeGroupPlan> plan;
    // Keeps the tiles whose condition holds, in the given order, and leaves out a group that ends
    // up empty, so no heading stands without tiles. Personal, services and account have tiles that
    // are shown unconditionally and therefore appear for every user.
    const auto group = [&plan](OfficeGroup g, std::initializer_list<std::pair<T, bool>> rows) {
        OfficeGroupPlan p{g, {}};
        for (const auto &[tile, shown] : rows)
            if (shown)
                p.tiles.append(tile);
        if (!p.tiles.isEmpty())
            plan.append(p);
    };

    group(OfficeGroup::personal, {{T::personalShift, true}, {T::myPage, true}, {T::messages, true}});
    // Bookings need table service and reservations in the feed and a user who opens the till or
    // the waiter's screen. With no feed cached, bookings and the waitlist disappear, while
    // deliveries stay for a till user because they ask for no capability.
    group(OfficeGroup::guests,
          {{T::bookings, tableService && reservations && tillOrWaiter},
           {T::deliveries, opens("till")},
           {T::waitlist, tableService && tillOrWaiter},
           {T::guests, can("guests.view")},
           {T::reviews, can("reports.view")}});
    // The last two tiles share the kitchen-display capability but not the access type. With it on,
    // a user who opens only "till" sees the hand-out tile without the KDS tile, and a user who
    // opens only "kds" sees both.
    group(OfficeGroup::services,
          {{T::dashboard, can("reports.view")},
           {T::reports, can("reports.view")},
           {T::salesForecast, can("reports.view")},
           {T::kitchenPlan, can("reports.view")},
           {T::aiAssistant, can("reports.view")},
           {T::auditLog, can("reports.view")},
           {T::stopList, can("stoplist.manage")},
           {T::receiptPrinter, true},
           {T::customerDisplay, true},
           {T::printLabels, can("menu.manage")},
           {T::kds, kdsEnabled && opens("kds")},
           {T::orderHandOut, kdsEnabled && (opens("kds") || opens("till"))}});
    const bool menu = can("menu.manage");
    // Price lists, discounts and promotions have permissions of their own, so this group can
    // appear for a user who may not manage the menu. The assortment additionally needs a feed that
    // is scoped by menu.
    group(OfficeGroup::menu,
          {{T::dishes, menu},
           {T::products, menu},
           {T::preparations, menu},
           {T::ingredients, menu},
           {T::modifiers, menu},
           {T::sizeScales, menu},
           {T::categories, menu},
           {T::quickMenus, menu},
           {T::assortment, menuScoped && menu},
           {T::menuStations, menu},
           {T::priceLists, can("pricing.manage")},
           {T::discounts, can("promotions.manage")},
           {T::promotions, can("promotions.manage")}});
    const bool suppliers = can("suppliers.manage");
    const bool stock = can("stock.manage");
    // Two permissions split this group. A user who has only the suppliers one sees purchase orders
    // and suppliers, and a user who has only the stock one sees the other seven tiles.
    group(OfficeGroup::stock,
          {{T::purchaseOrders, suppliers},
           {T::suppliers, suppliers},
           {T::inventory, stock},
           {T::stockLevels, stock},
           {T::expiryDates, stock},
           {T::transfers, stock},
           {T::wholesale, stock},
           {T::buyers, stock},
           {T::whatToRestock, stock}});
    const bool staff = can("staff.manage");
    // Payroll and staff messages are granted apart from staff management, so the group may consist
    // of just one of them.
    group(OfficeGroup::staff,
          {{T::staff, staff},
           {T::editAttendance, staff},
           {T::accessRoles, staff},
           {T::workSchedule, staff},
           {T::payroll, can("payroll.manage")},
           {T::staffMessages, can("messages.send")}});
    const bool settings = can("settings.manage");
    // Settings, locations and the floor plan each have their own permission, and the floor plan
    // also needs table service in the feed. The update and help tiles ask for nothing, so a user
    // without permissions still reaches them.
    group(OfficeGroup::account,
          {{T::locations, can("locations.manage")},
           {T::floorPlan, tableService && can("floor.manage")},
           {T::loginCover, settings},
           {T::appUpdate, true},
           {T::receiptSettings, settings},
           {T::guestBoard, settings},
           {T::paymentTypes, settings},
           {T::aggregators, settings},
           {T::kitchenStations, settings},
           {T::alerts, settings},
           {T::settings, settings},
           {T::helpCenter, true}});
    // The accountant's export needs both permissions. With reports alone the group holds just the
    // cash flow, and with expenses alone just the expenses.
    group(OfficeGroup::finances,
          {{T::expenses, can("expenses.manage")},
           {T::cashFlow, can("reports.view")},
           {T::accountantExport, can("expenses.manage") && can("reports.view")}});
    const bool cash = can("cash.manage");
    // The cashier on the receipt and the return of goods are offered only during an open cash
    // shift. The shift tile does not depend on it, since it is also the way to open one. Cash from
    // waiters needs the payment permission and the feed's capability together.
    group(OfficeGroup::cashRegister,
          {{T::cashIn, cash},
           {T::cashOut, cash},
           {T::xReport, cash},
           {T::shiftToggle, can("shift.manage")},
           {T::cashierOnReceipt, can("shift.manage") && in.shiftOpen},
           {T::openDrawer, cash},
           {T::receiptsAndRefunds, can("order.pay")},
           {T::returnGoods, can("refund.unlinked") && in.shiftOpen},
           {T::cashFromWaiters, can("order.pay") && waiterCash}});
    return plan;
}

// The name of the screen or action that belongs to a tile. openTile shows it on the placeholder
// page for the tiles it does not handle itself. Some pairs share a target: dishes and products,
// preparations and ingredients, cash in and cash out. A value outside the enumeration gives an
// empty text.
QString officeTileTarget(OfficeTile tile)
{
    using T = OfficeTile;
    switch (tile) {
    case T::personalShift: return str("personalShiftAction");
    case T::myPage: return str("PersonalPageScreen");
    case T::messages: return str("MessagesScreen");
    case T::bookings: return str("ReservationsScreen");
    case T::deliveries: return str("OrdersScreen");
    case T::waitlist: return str("WaitlistScreen");
    case T::guests: return str("CustomersScreen");
    case T::reviews: return str("ReviewsScreen");
    case T::dashboard: return str("DashboardScreen");
    case T::reports: return str("ReportsScreen");
    case T::salesForecast: return str("SalesForecastScreen");
    case T::kitchenPlan: return str("KitchenPlanScreen");
    case T::aiAssistant: return str("AiAssistantScreen");
    case T::auditLog: return str("AuditLogScreen");
    case T::stopList: return str("StopListScreen");
    case T::receiptPrinter: return str("PrinterSettingsScreen");
    case T::customerDisplay: return str("CustomerDisplaySettingsScreen");
    case T::printLabels: return str("LabelsScreen");
    case T::kds: return str("KdsScreen");
    case T::orderHandOut: return str("PickupScreen");
    case T::dishes:
    case T::products: return str("MenuProductsScreen");
    case T::preparations:
    case T::ingredients: return str("MenuIngredientsScreen");
    case T::modifiers: return str("MenuModifiersScreen");
    case T::sizeScales: return str("MenuSizeScalesScreen");
    case T::categories: return str("MenuCategoriesScreen");
    case T::quickMenus: return str("MenuQuickMenusScreen");
    case T::assortment: return str("AssortmentScreen");
    case T::menuStations: return str("MenuStationsScreen");
    case T::priceLists: return str("MenuPriceListsScreen");
    case T::discounts: return str("MenuDiscountsScreen");
    case T::promotions: return str("MenuPromotionsScreen");
    case T::purchaseOrders: return str("PurchaseOrdersScreen");
    case T::suppliers: return str("SuppliersScreen");
    case T::inventory: return str("InventoryScreen");
    case T::stockLevels: return str("StockLevelsScreen");
    case T::expiryDates: return str("StockExpiryScreen");
    case T::transfers: return str("TransfersScreen");
    case T::wholesale: return str("SalesInvoicesScreen");
    case T::buyers: return str("BuyersScreen");
    case T::whatToRestock: return str("ForecastScreen");
    case T::staff: return str("StaffScreen");
    case T::editAttendance: return str("AttendanceScreen");
    case T::accessRoles: return str("PositionsScreen");
    case T::workSchedule: return str("ScheduleScreen");
    case T::payroll: return str("PayrollScreen");
    case T::staffMessages: return str("StaffMessagesScreen");
    case T::locations: return str("LocationsScreen");
    case T::floorPlan: return str("FloorEditorScreen");
    case T::loginCover: return str("LoginCoverScreen");
    case T::appUpdate: return str("AppUpdateScreen");
    case T::receiptSettings: return str("ReceiptSettingsScreen");
    case T::guestBoard: return str("PickupBoardSettingsScreen");
    case T::paymentTypes: return str("PaymentMethodsScreen");
    case T::aggregators: return str("AggregatorsScreen");
    case T::kitchenStations: return str("KitchenStationsScreen");
    case T::alerts: return str("NotificationsScreen");
    case T::settings: return str("SettingsScreen");
    case T::helpCenter: return str("HelpScreen");
    case T::expenses: return str("ExpensesScreen");
    case T::cashFlow: return str("CashFlowScreen");
    case T::accountantExport: return str("AccountantExportScreen");
    case T::cashIn:
    case T::cashOut: return str("cashOpAction");
    case T::xReport: return str("xReportAction");
    case T::shiftToggle: return str("openShiftAction / closeShiftAction");
    case T::cashierOnReceipt: return str("receiptCashierAction");
    case T::openDrawer: return str("openDrawerAction");
    case T::receiptsAndRefunds: return str("ReceiptsScreen");
    case T::returnGoods: return str("ReturnsScreen");
    case T::cashFromWaiters: return str("WaiterDebtsScreen");
    }
    return {};
}

// The line under the user's name. A missing time and an invalid one read the same, as a personal
// shift that is not open. The context object selects the language of the texts.
QString officePersonalStatus(const QObject *context, const std::optional<QDateTime> &since)
{
    const AttendanceL &t = attendanceL(context);
    if (!since || !since->isValid())
        return t.personalShiftNotOpen;
    return fmt(t.onShiftSince, {{QStringLiteral("time"), fmtDateTime(*since)}});
}

// An id alone is not enough for an open shift here: without a valid opening time the text says the
// shift is not open. Otherwise there are two or three lines, separated by line breaks: the opening
// time, the manager if a name is known, and the cashier on the receipt.
QString officeCashRegisterStatus(const QObject *context, const OfficeCashShift &shift)
{
    const ToolsL &t = toolsL(context);
    if (!shift.id || !shift.openedAt || !shift.openedAt->isValid())
        return t.shiftIsNotOpen;
    QStringList lines{fmt(t.shiftOpenSince, {{QStringLiteral("time"), fmtDateTime(*shift.openedAt)}})};
    if (shift.managerName && !shift.managerName->isEmpty())
        lines << fmt(t.managerName, {{QStringLiteral("name"), *shift.managerName}});
    lines << fmt(t.cashierName, {{QStringLiteral("name"), shift.receiptCashierName}});
    return lines.join(QLatin1Char('\n'));
}

// Three unread messages give the label followed by " · 3"; zero or a negative count leaves the
// plain label.
QString officeMessagesLabel(const QObject *context, int unread)
{
    const QString label = messagesL(context).messages;
    return unread >= 1 ? label + QStringLiteral(" · ") + QString::number(unread) : label;
}

// Narrows the groups to a search text without changing their order. A blank query, spaces
// included, gives the list back unfiltered.
QList<TileGroup> filterOfficeGroups(const QList<TileGroup> &groups, const QString &query)
{
    if (query.trimmed().isEmpty())
        return groups;
    QList<TileGroup> out;
    for (const TileGroup &g : groups) {
        // A match on the heading keeps the whole group, even where none of its tiles matches, so
        // searching for a group's name shows its full content.
        if (officeSearchMatch(query, {g.title})) {
            out.append(g);
            continue;
        }
        // Copied first, so the narrowed group keeps its icon, title, colour and subtitle and loses
        // only the tiles that do not match.
        TileGroup narrowed = g;
        narrowed.tiles.clear();
        for (const GroupTile &t : g.tiles)
            if (officeSearchMatch(query, {t.label}))
                narrowed.tiles.append(t);
        if (!narrowed.tiles.isEmpty())
            out.append(narrowed);
    }
    return out;
}

// Takes effect at the next read of the slot. An open home is not told, so its tiles change with
// its next rebuild.
void setOfficeHomeSource(OfficeHomeSource source)
{
    sourceSlot() = std::move(source);
}

// ---- the page of a screen not built yet

PendingScreenPage::PendingScreenPage(QString title, QString screenName, QWidget *parent)
    : QWidget(parent)
    , m_screen(std::move(screenName))
{
    // The style sheet below selects by this name, so the two must change together or the
    // background is lost.
    setObjectName(str("pendingScreenPage"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(str("QWidget#pendingScreenPage{background:#F2F2F7;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(officeAppBar(title, {}, true));
    auto *text = new QLabel(fmt(cabinetL(this).sectionNotReady, {{str("label"), title}}));
    text->setObjectName(str("pendingScreenText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setStyleSheet(str("color:#3A3A3C;font-size:16px;"));
    auto *name = new QLabel(m_screen);
    name->setObjectName(str("pendingScreenName"));
    name->setAlignment(Qt::AlignCenter);
    name->setStyleSheet(str("color:#8E8E93;font-size:13px;"));
    // This stretch and the equal one after the labels hold the two texts in the middle between the
    // bars.
    layout->addStretch(1);
    layout->addWidget(text);
    layout->addWidget(name);
    layout->addStretch(1);
    QPointer<QWidget> self(this);
    // The navigator is looked up at the tap, not here, because the page is built before it is
    // pushed and has no place in the widget tree yet.
    layout->addWidget(officeFooterBar(
        [self] {
            if (self)
                if (Navigator *n = Navigator::of(self))
                    n->closeRoute(self);
        },
        FooterBarOptions{.light = true}));
}

// ---- the home

CabinetScreen::CabinetScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
{
    setObjectName(str("cabinetScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(str("QWidget#cabinetScreen{background:#1C1C1E;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const CabinetL &t = cabinetL(this);
    const QColor iconColor = rgba(palette::OfficeSecondary);
    // The callbacks below hold this guarded pointer instead of a bare one, so a tap handler that
    // runs after the screen is gone does nothing.
    QPointer<CabinetScreen> self(this);
    auto *refreshIcon = new KitIconButton(icons::refresh(), 24, iconColor, [self] {
        if (self)
            self->refresh();
    });
    refreshIcon->setObjectName(str("cabinetRefreshIcon"));
    auto *refreshRing = new QWidget;
    auto *ringLayout = new QVBoxLayout(refreshRing);
    ringLayout->setContentsMargins(0, 0, 0, 0);
    ringLayout->addWidget(new KitSpinner(18, 2, iconColor), 0, Qt::AlignCenter);
    m_refreshButton = new QStackedWidget;
    m_refreshButton->setObjectName(str("cabinetRefresh"));
    m_refreshButton->setToolTip(t.refresh);
    // The order of these two calls matters: refresh() selects page 0 for the icon and page 1 for
    // the spinner by number.
    m_refreshButton->addWidget(refreshIcon);
    m_refreshButton->addWidget(refreshRing);
    // Fixed to the icon's size, so the header does not move when the smaller spinner takes its
    // place.
    m_refreshButton->setFixedSize(refreshIcon->sizeHint());
    auto *support = new KitIconButton(icons::infoOutlined(), 24, iconColor, {});
    support->setObjectName(str("cabinetSupport"));
    support->setToolTip(t.support);
    support->setOnTap([self] {
        if (self)
            showSupportModal(self, true);
    });
    auto *lockButton = new KitIconButton(icons::lockOutlined(), 24, iconColor, {});
    lockButton->setObjectName(str("cabinetLock"));
    lockButton->setToolTip(t.lock);
    lockButton->setOnTap([self] {
        if (self)
            self->lock();
    });
    const auto gap = [](int width) {
        auto *g = new QWidget;
        g->setFixedWidth(width);
        return g;
    };
    auto *chip = new ShiftStatusChip(true);
    chip->setObjectName(str("cabinetShiftChip"));
    auto *badge = new OfflineBadge(true);
    badge->setObjectName(str("cabinetOfflineBadge"));
    QList<QWidget *> actions{chip, badge, gap(4), new LanguageSwitcher};
    // The gap before each of these three buttons is remembered, so placeHeaderGaps() can close it
    // in a narrow window. The 4-pixel gap and the one at the end are not in that list and keep
    // their width.
    for (QWidget *item : QList<QWidget *>{m_refreshButton, support, lockButton}) {
        m_headerGaps << gap(12);
        actions << m_headerGaps.last() << item;
    }
    actions << gap(12);
    layout->addWidget(officeAppBar(QString(), actions, true));

    m_body = new QVBoxLayout;
    m_body->setContentsMargins(12, 12, 12, 0);
    auto *search = new OfficeSearchField(
        [self](const QString &text) {
            if (self)
                self->setQuery(text);
        },
        generalL(this).search, false);
    search->setObjectName(str("cabinetSearch"));
    m_body->addWidget(search);
    m_gridHolder = new QWidget;
    auto *holderLayout = new QVBoxLayout(m_gridHolder);
    holderLayout->setContentsMargins(0, 8, 0, 0);
    m_body->addWidget(m_gridHolder, 1);
    layout->addLayout(m_body, 1);

    // Ending the program is the user's own permission, not the owner's role.
    std::function<void()> onClose;
    // Without the permission the function stays empty and the button is created with no action.
    if (m_user.has(u"device.exit"))
        onClose = [self] {
            if (self)
                self->confirmClose();
        };
    auto *close = new BarButton(icons::close(), t.close,
                                BarButton::Options{.onPressed = onClose, .light = true});
    close->setObjectName(str("cabinetClose"));
    // Created without an action. Whether it is shown and what it does is decided in rebuild(),
    // which has to run before the screen is usable.
    m_orders = new BarButton(icons::receipt(), t.orders, BarButton::Options{.light = true});
    m_orders->setObjectName(str("cabinetOrders"));
    m_footer = officeFooterBar([] {},
                               FooterBarOptions{.backLabel = t.back,
                                                .leading = {m_orders},
                                                .trailing = {close},
                                                .light = true});
    layout->addWidget(m_footer);

    // With this screen as the receiver, Qt drops the connection when it is destroyed, so the
    // longer-lived store does not call into a deleted home.
    connect(&OfflineStore::instance(), &OfflineStore::changed, this, &CabinetScreen::rebuild);
    placeHeaderGaps();
    // Comes after the widgets are built, because rebuild() uses the Orders button and the grid
    // holder. The first drawing shows the personal shift as not open; loadPersonalStatus() draws
    // again once an answer has arrived.
    rebuild();
    loadPersonalStatus();
    announceMessagesUser();
}

CabinetScreen::~CabinetScreen() = default;

// Gathers what the plan depends on, afresh at each call. A capabilities function in the source
// wins outright: if it answers none, the store's menu is not asked instead. With neither a
// function nor a cached menu the capabilities stay unset, which the plan treats as all off.
OfficeHomeInputs CabinetScreen::inputs() const
{
    OfficeHomeInputs in{.user = m_user};
    const OfficeHomeSource &source = sourceSlot();
    if (source.capabilities) {
        in.capabilities = source.capabilities();
    } else if (const std::optional<Menu> &menu = OfflineStore::instance().menu()) {
        in.capabilities = menu->capabilities;
    }
    // Only the id counts for the tiles. A shift with an id but no valid opening time has the tiles
    // of an open shift, while its status line reads as not open.
    in.shiftOpen = cashShift().id.has_value();
    return in;
}

OfficeCashShift CabinetScreen::cashShift() const
{
    const OfficeHomeSource &source = sourceSlot();
    return source.cashShift ? source.cashShift(m_user) : storeCashShift(m_user);
}

// Joins the plan with texts, icons and tap handlers. The texts are fetched at each call, which is
// what lets a language change take effect by a rebuild. The result is unfiltered; rebuild()
// applies the search afterwards and needs the full count for the column limit.
QList<TileGroup> CabinetScreen::buildGroups()
{
    const OfficeHomeInputs in = inputs();
    const CabinetL &c = cabinetL(this);
    const ToolsL &tools = toolsL(this);
    const AttendanceL &attendance = attendanceL(this);
    const OfficeHomeSource &source = sourceSlot();
    const int unread = source.unreadMessages ? source.unreadMessages()
                                             : OfflineStore::instance().unreadMessages();
    using T = OfficeTile;
    // Most tiles have a fixed text. The two shift tiles name what a tap will do, so they read
    // "close" while the shift is open and "open" otherwise, and the messages tile carries the
    // unread count.
    const auto label = [&](OfficeTile tile) -> QString {
        switch (tile) {
        case T::personalShift:
            return m_personalSince ? attendance.closePersonalShift : attendance.openPersonalShift;
        case T::myPage: return attendance.myPage;
        case T::messages: return officeMessagesLabel(this, unread);
        case T::bookings: return c.tileBookings;
        case T::deliveries: return ordersL(this).deliveriesTab;
        case T::waitlist: return c.tileWaitlist;
        case T::guests: return customersL(this).guests;
        case T::reviews: return c.tileReviews;
        case T::dashboard: return c.tileDashboard;
        case T::reports: return c.tileReports;
        case T::salesForecast: return c.tileSalesForecast;
        case T::kitchenPlan: return kitchenPlanL(this).kitchenPlan;
        case T::aiAssistant: return aiAssistantL(this).aiAssistant;
        case T::auditLog: return c.tileAuditLog;
        case T::stopList: return tools.stopList;
        case T::receiptPrinter: return tools.receiptPrinter;
        case T::customerDisplay: return customerDisplayL(this).settingsTitle;
        case T::printLabels: return barcodeL(this).printLabels;
        case T::kds: return str("KDS");
        case T::orderHandOut: return c.tileOrderHandOut;
        case T::dishes: return c.tileDishes;
        case T::products: return c.tileProducts;
        case T::preparations: return c.tilePreparations;
        case T::ingredients: return c.tileIngredients;
        case T::modifiers: return c.tileModifiers;
        case T::sizeScales: return sizeScalesL(this).sizeScales;
        case T::categories: return c.tileCategories;
        case T::quickMenus: return c.tileQuickMenus;
        case T::assortment: return c.tileAssortment;
        case T::menuStations: return c.tileStations;
        case T::priceLists: return c.tilePriceLists;
        case T::discounts: return discountsL(this).discounts;
        case T::promotions: return c.tilePromotions;
        case T::purchaseOrders: return c.tilePurchaseOrders;
        case T::suppliers: return c.tileSuppliers;
        case T::inventory: return c.tileInventory;
        case T::stockLevels: return c.tileStockLevels;
        case T::expiryDates: return stockExpiryL(this).expiryDates;
        case T::transfers: return transfersL(this).transfers;
        case T::wholesale: return salesInvoicesL(this).wholesale;
        case T::buyers: return salesInvoicesL(this).buyers;
        case T::whatToRestock: return c.tileWhatToRestock;
        case T::staff: return c.tileStaff;
        case T::editAttendance: return attendance.editAttendance;
        case T::accessRoles: return c.tileAccessRoles;
        case T::workSchedule: return c.tileWorkSchedule;
        case T::payroll: return payrollL(this).payroll;
        case T::staffMessages: return staffMessagesL(this).messages;
        case T::locations: return c.tileLocations;
        case T::floorPlan: return c.tileFloorPlan;
        case T::loginCover: return c.tileLoginCover;
        case T::appUpdate: return c.tileAppUpdate;
        case T::receiptSettings: return c.tileReceipt;
        case T::guestBoard: return pickupBoardL(this).guestBoard;
        case T::paymentTypes: return c.tilePaymentTypes;
        case T::aggregators: return aggregatorsL(this).aggregators;
        case T::kitchenStations: return kitchenStationsL(this).stations;
        case T::alerts: return notificationsL(this).alerts;
        case T::settings: return c.tileSettings;
        case T::helpCenter: return c.tileHelpCenter;
        case T::expenses: return c.tileExpenses;
        case T::cashFlow: return c.tileCashFlow;
        case T::accountantExport: return c.tileForAccountant;
        case T::cashIn: return tools.cashIn;
        case T::cashOut: return tools.cashOut;
        case T::xReport: return tools.xReport;
        case T::shiftToggle: return in.shiftOpen ? tools.closeShift : tools.openShift;
        case T::cashierOnReceipt: return receiptCashierL(this).cashierOnReceipt;
        case T::openDrawer: return tools.openCashDrawer;
        case T::receiptsAndRefunds: return tools.receiptsAndRefunds;
        case T::returnGoods: return returnsL(this).returnGoods;
        case T::cashFromWaiters: return tools.cashFromWaiters;
        }
        return {};
    };
    // The personal group is headed by the user's own name, so after a lock by someone else the
    // heading changes with the rebuild.
    const auto title = [&](OfficeGroup g) -> QString {
        switch (g) {
        case OfficeGroup::personal: return m_user.name;
        case OfficeGroup::guests: return c.groupGuests;
        case OfficeGroup::services: return c.groupServices;
        case OfficeGroup::menu: return c.groupMenu;
        case OfficeGroup::stock: return c.groupStock;
        case OfficeGroup::staff: return c.groupStaff;
        case OfficeGroup::account: return c.groupAccount;
        case OfficeGroup::finances: return c.groupFinances;
        case OfficeGroup::cashRegister: return tools.cashRegister;
        }
        return {};
    };

    QList<TileGroup> groups;
    QPointer<CabinetScreen> self(this);
    for (const OfficeGroupPlan &p : officeHomePlan(in)) {
        const GroupLook look = groupLook(p.group);
        TileGroup g{.icon = look.icon, .title = title(p.group), .color = look.color};
        for (OfficeTile tile : p.tiles) {
            // Kept by value in the handler as well, because openTile passes it on as the title of
            // the placeholder page.
            const QString text = label(tile);
            g.tiles.append(GroupTile{tileIcon(p.group), text, [self, tile, text] {
                                         if (self)
                                             self->openTile(tile, text);
                                     }});
        }
        // Two groups get a status line: the personal one from the last loaded status, the cash
        // register from the shift as it is now. The latter is also marked wide, since its status
        // can run to three lines.
        if (p.group == OfficeGroup::personal) {
            g.id = str("personal");
            g.centerSubtitle = true;
            g.subtitle = officePersonalStatus(this, m_personalSince);
        } else if (p.group == OfficeGroup::cashRegister) {
            g.wide = true;
            g.subtitle = officeCashRegisterStatus(this, cashShift());
        }
        groups.append(g);
    }
    return groups;
}

// The text is kept as a member, so a rebuild for another reason, such as a change in the store,
// leaves the search in force.
void CabinetScreen::setQuery(const QString &query)
{
    m_query = query;
    rebuild();
}

// Gives the button only while it is offered. A child of a screen that is not shown counts as
// invisible in Qt, so before the screen appears the button is returned whatever its state. On a
// visible screen from which rebuild() has hidden it, both tests fail and the answer is nullptr.
QAbstractButton *CabinetScreen::ordersButton() const
{
    return m_orders->isVisible() || !isVisible() ? m_orders : nullptr;
}

// Brings the Orders button and the grid in line with the current user, store, search and personal
// status. The grid is replaced as a whole rather than patched, so callers need only change the
// state and call this. It must run on a fully constructed screen.
void CabinetScreen::rebuild()
{
    // The Orders button follows the user, the cached feed and its capabilities.
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    const bool hasDestination
        = officeOrdersDestination(inputs(), menu && !menu->tables.isEmpty())
          != OfficeOrdersDestination::none;
    QPointer<CabinetScreen> self(this);
    // Action and visibility are set from the same test, so a hidden button does not keep the
    // action of a former user.
    m_orders->setOnPressed(hasDestination ? std::function<void()>([self] {
        if (self)
            self->tapOrders();
    })
                                          : std::function<void()>());
    m_orders->setVisible(hasDestination);

    const QList<TileGroup> all = buildGroups();
    m_shown = filterOfficeGroups(all, m_query);
    // The cast holds because the constructor gives the holder a QVBoxLayout.
    auto *holderLayout = static_cast<QVBoxLayout *>(m_gridHolder->layout());
    // takeAt hands over the layout item but not its widget, so both are disposed of separately.
    // The widget goes by deleteLater because a rebuild can be started from a tap on a tile of this
    // very grid, and deleting it at once would destroy the object whose handler is still running.
    while (QLayoutItem *item = holderLayout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The old grid is already on its way out, so the pointer is cleared first; it stays null when
    // the search finds nothing.
    m_grid = nullptr;
    if (m_shown.isEmpty()) {
        auto *none = new QLabel(generalL(this).nothingFound);
        none->setObjectName(str("cabinetNothingFound"));
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(str("color:#8E8E93;font-size:15px;"));
        holderLayout->addWidget(none, 1);
        return;
    }
    // The column limit counts the groups before the search, so columns keep their width.
    m_grid = new TileColumnGrid(m_shown, true, int(all.size()));
    m_grid->setObjectName(str("cabinetGrid"));
    holderLayout->addWidget(m_grid, 1);
}

// Handles one tap. Tiles with their own page or action return from the switch; the others fall
// through to a placeholder page that shows the tile's label and the name of its target. Without a
// navigator above the screen nothing happens, not even for the actions that open no page.
void CabinetScreen::openTile(OfficeTile tile, const QString &label)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    using T = OfficeTile;
    QPointer<CabinetScreen> self(this);
    // Builds a new context with its own dialogs for each action. It captures the bare pointer,
    // which is fine because it is called only within this function.
    const auto context = [this] {
        return ShiftActionContext::forScreen(this, std::make_shared<WidgetTillDialogs>(this));
    };
    // After a cash-register action the group's status line and tiles are read again.
    const std::function<void()> reload = [self] {
        if (self)
            self->rebuild();
    };
    // The personal shift is not in the store's data shown here, so its start has to be fetched
    // again, not merely redrawn.
    const std::function<void()> reloadPersonal = [self] {
        if (self)
            self->loadPersonalStatus();
    };
    switch (tile) {
    case T::loginCover: navigator->pushPage(new LoginCoverScreen(m_api, m_user)); return;
    case T::myPage: navigator->pushPage(new PersonalPageScreen(m_api, m_user)); return;
    case T::personalShift: personalShiftAction(context(), m_api, reloadPersonal, m_user); return;
    case T::cashIn: cashOpAction(context(), true, m_user); return;
    case T::cashOut: cashOpAction(context(), false, m_user); return;
    case T::xReport: xReportAction(context(), m_api, m_user); return;
    // Open or close is decided by the store at the moment of the tap, not by the text the tile was
    // drawn with.
    case T::shiftToggle:
        if (OfflineStore::instance().shiftId())
            closeShiftAction(context(), m_api, reload, m_user);
        else
            openShiftAction(context(), reload, m_user);
        return;
    case T::cashierOnReceipt: receiptCashierAction(context(), m_api, m_user); return;
    case T::openDrawer: openDrawerAction(context(), m_user); return;
    default: break;
    }
    navigator->pushPage(new PendingScreenPage(label, officeTileTarget(tile)));
}

// Puts the login screen over the home and waits for a user. If it closes without one, the home
// keeps its present user. A returned user takes over this same screen, which is then redrawn
// instead of being created anew. The caller does not wait for the task, so errors end in the log.
QCoro::Task<> CabinetScreen::lock()
{
    QPointer<CabinetScreen> self(this);
    try {
        Navigator *navigator = Navigator::of(this);
        if (!navigator)
            co_return;
        auto *lockScreen = new LoginScreen(m_api.locationId(), true);
        const std::optional<RosterUser> user = co_await navigator->push<RosterUser>(lockScreen);
        // The home may have been destroyed during the wait, so this test comes before the first
        // use of a member.
        if (!self || !user)
            co_return;
        // What was known of the previous user's personal shift is not this user's.
        if (user->id != m_user.id)
            m_personalSince.reset();
        // The user must be replaced before the three calls below, since each reads it. If the same
        // person unlocks again, the known personal shift stays on display until the new answer
        // comes.
        m_user = *user;
        rebuild();
        announceMessagesUser();
        loadPersonalStatus();
    } catch (const std::exception &e) {
        qCWarning(lcCabinet) << "lock failed:" << e.what();
    } catch (...) {
        qCWarning(lcCabinet) << "lock failed";
    }
}

// Runs one synchronisation at a time: a second tap during the wait returns at once. The flag, the
// spinner page and the disabled button are set before the wait and taken back after it, on success
// and on failure alike. The closing rebuild shows whatever the store holds then.
QCoro::Task<> CabinetScreen::refresh()
{
    if (m_refreshing)
        co_return;
    QPointer<CabinetScreen> self(this);
    m_refreshing = true;
    m_refreshButton->setCurrentIndex(1);
    m_refreshButton->setEnabled(false);
    try {
        co_await OfflineStore::instance().sync();
    } catch (...) {
        // The store reports its own failures; the ring stops either way.
    }
    // If the screen is gone there is no button left to restore, so the reset is skipped together
    // with the rebuild.
    if (!self)
        co_return;
    m_refreshing = false;
    m_refreshButton->setCurrentIndex(0);
    m_refreshButton->setEnabled(true);
    rebuild();
}

// Fetches since when the user's personal shift has been open and redraws the home with it. An
// answer of none is stored too and means no open shift. A failed fetch leaves the previous value
// and drawing as they were.
QCoro::Task<> CabinetScreen::loadPersonalStatus()
{
    const OfficeHomeSource &source = sourceSlot();
    QPointer<CabinetScreen> self(this);
    // Remembered for comparison after the wait. If the request was sent for user A and B unlocks
    // the screen meanwhile, the ids differ and A's answer is not shown under B's name.
    const QString userId = m_user.id;
    try {
        // A copy: it outlives a new source set meanwhile.
        const std::function<QCoro::Task<std::optional<QDateTime>>(TovuApi, RosterUser)> fetch
            = source.personalOpenSince ? source.personalOpenSince : &fetchPersonalOpenSince;
        const std::optional<QDateTime> since = co_await fetch(m_api, m_user);
        // An answer about a user who has meanwhile been replaced by a lock is dropped.
        if (!self || m_user.id != userId)
            co_return;
        m_personalSince = since;
        rebuild();
    } catch (const std::exception &e) {
        qCDebug(lcCabinet) << "personal status not loaded:" << e.what();
    } catch (...) {
        qCDebug(lcCabinet) << "personal status not loaded";
    }
}

namespace {

// The store's messages now belong to this user; a failure leaves the cache as it was.
QCoro::Task<> storeMessagesUser(QString userId)
{
    // The caller does not wait for this task, so the id is held by value in the coroutine and a
    // failure is logged here instead of being thrown on.
    try {
        co_await OfflineStore::instance().setMessagesUser(std::move(userId));
    } catch (const std::exception &e) {
        qCWarning(lcCabinet) << "messages user not set:" << e.what();
    } catch (...) {
        qCWarning(lcCabinet) << "messages user not set";
    }
}

} // namespace

// Called when the home is built and after each unlock, so the message cache follows the person in
// front of the screen. A function in the source replaces the store's own call; the two are not
// both made.
void CabinetScreen::announceMessagesUser()
{
    if (const auto &setUser = sourceSlot().setMessagesUser)
        setUser(m_user.id);
    else
        storeMessagesUser(m_user.id);
}

// Gives the remembered gaps 12 pixels from a width of 600 on and none below it, which leaves the
// room to the buttons themselves.
void CabinetScreen::placeHeaderGaps()
{
    const int room = width() >= WideHeader ? 12 : 0;
    for (QWidget *g : std::as_const(m_headerGaps))
        g->setFixedWidth(room);
}

void CabinetScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Acts only when the width crosses the limit. From 590 to 610 the gaps open; from 610 to 800
    // both tests are true and nothing is laid out again.
    if ((event->oldSize().width() >= WideHeader) != (event->size().width() >= WideHeader))
        placeHeaderGaps();
}

// Asks first and ends the process only on a yes. An exception from the dialog counts as no and
// leaves the program running. Nothing but the answer is used after the wait, so no guarded pointer
// is needed.
QCoro::Task<> CabinetScreen::confirmClose()
{
    try {
        const CabinetL &t = cabinetL(this);
        const bool yes = co_await confirmAction(this, t.closeProgram, t.closeProgramWarning,
                                                t.closeProgramTitle,
                                                ConfirmOptions{.cancelLabel = t.stay, .light = true});
        if (yes)
            std::exit(0); // at once: nothing is flushed first
    } catch (...) {
    }
}

// Qt sends this event after the translation changes; the rebuild fetches the tile labels, headings
// and status lines in the new language.
void CabinetScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        rebuild();
}

// Leads to the orders through a fixed series of conditions: a destination for this user, an open
// cash shift, an open personal shift, then the screen itself. A condition that is not met either
// ends the tap or starts the action that can meet it. Only the cash shift lets the same tap go on
// afterwards.
QCoro::Task<> CabinetScreen::tapOrders()
{
    QPointer<CabinetScreen> self(this);
    try {
        const std::optional<Menu> &menu = OfflineStore::instance().menu();
        // Worked out again at the tap, because the feed or the user may have changed since the
        // button was drawn. The reference to the menu is not used after the first wait, during
        // which the store may replace it.
        const OfficeOrdersDestination destination
            = officeOrdersDestination(inputs(), menu && !menu->tables.isEmpty());
        if (destination == OfficeOrdersDestination::none)
            co_return;
        const ShiftActionContext context = ShiftActionContext::forScreen(this);
        if (!OfflineStore::instance().shiftId()) {
            // The user's own permission: the owner's role alone does not open a shift here.
            if (!m_user.has(u"shift.manage")) {
                showTovuToast(this,
                              generalL(this).shiftNotOpenAskManager,
                              ToastOptions{.kind = ToastKind::error});
                co_return;
            }
            // A copy, so the action keeps the user who tapped even if a lock replaces the member
            // during the wait.
            const RosterUser user = m_user;
            // Empty because this function itself continues after the wait and needs no callback.
            const std::function<void()> afterOpen = [] {};
            co_await openShiftAction(context, afterOpen, user);
            // The dialog may have been dismissed, the shift may not have opened, or the home may
            // have been left or destroyed meanwhile. In each case the tap ends here instead of
            // opening orders without a shift or over another page. The existence test must come
            // first.
            if (!self || !isVisible() || !OfflineStore::instance().shiftId())
                co_return;
        }
        // This is also empty while the status is still loading or could not be loaded; the
        // personal shift action runs in those cases too.
        if (!m_personalSince) {
            // The personal shift opens first; the user taps Orders again afterwards.
            const std::function<void()> reload = [self] {
                if (self)
                    self->loadPersonalStatus();
            };
            personalShiftAction(context, m_api, reload, m_user);
            co_return;
        }
        // Two destinations remain at this point. The till is opened and awaited with copies of the
        // API object and the user; the waiter's tables go to a placeholder page, provided a
        // navigator is found.
        if (destination == OfficeOrdersDestination::till) {
            const TovuApi api = m_api;
            const RosterUser user = m_user;
            co_await openTillScreen(this, api, user);
        } else if (Navigator *navigator = Navigator::of(this)) {
            navigator->pushPage(new PendingScreenPage(floorL(this).tables, str("TablesScreen")));
        }
    } catch (const std::exception &e) {
        qCWarning(lcCabinet) << "orders failed:" << e.what();
    } catch (...) {
        qCWarning(lcCabinet) << "orders failed";
    }
}

} // namespace tovu
