// The office home: which tiles each sample user sees at a location with and without each
// capability, the search filter, tile pages, the header and status lines, the re-lock through
// the PIN screen, the close question, and a render.

#include "api/api_test_fixture.h"

#include "cabinet_screen.h"
#include "i18n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "locale_scope.h"
#include "login_screen.h"
#include "menu_ingredients_screen.h"
#include "menu_modifiers_screen.h"
#include "menu_products_screen.h"
#include "navigator.h"
#include "offline_store.h"
#include "pixels.h"
#include "screen_host.h"
#include "standin_staff.h"
#include "sync_views.h"
#include "theme.h"
#include "widget_taps.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <qcorosignal.h>

#include <algorithm>
#include <map>

namespace {

using namespace tovu;
using tovu::test::ApiFixture;
using namespace Qt::StringLiterals;
using T = OfficeTile;
using tovu::standin::StandinServer;

// Group order and tile order are both kept, and nothing is dropped or merged. The comparison with
// sorted() therefore also fails on a tile in the wrong place or one listed under two groups.
QList<OfficeTile> flatten(const QList<OfficeGroupPlan> &plan)
{
    QList<OfficeTile> out;
    for (const auto &g : plan)
        out.append(g.tiles);
    return out;
}

// The enum stands in catalogue order, so the expected tiles sorted are the shown order.
QList<OfficeTile> sorted(QSet<OfficeTile> tiles)
{
    // A QSet iterates in no fixed order, so the copy is sorted by enum value before it can be
    // compared with a list.
    QList<OfficeTile> out(tiles.begin(), tiles.end());
    std::sort(out.begin(), out.end());
    return out;
}

// Reads the user from the server's venue JSON at the moment of the call, so a permission a test
// changed there beforehand is part of the result.
RosterUser venueUser(StandinServer &server, const QString &id)
{
    for (const auto &v : server.venue().at("staff").as_array()) {
        const auto &o = v.as_object();
        if (json::qstr(o.at("id").as_string()) == id)
            return RosterUser::fromJson(o);
    }
    // An unknown id ends the test here; a default user would instead run on with no permissions
    // and fail somewhere less telling.
    throw std::runtime_error("no such sample user");
}

// Each case turns on what its name says; "none cached" is no menu feed at all.
enum class Caps {
    // Kept apart from allOff because the plan takes an optional: here it is empty, there it holds
    // a Capabilities with nothing switched on. Neither value has an entry in the extra maps, so
    // both must give the base tiles.
    noneCached,
    allOff,
    tableService,
    tableAndReservations,
    reservationsOnly,
    kds,
    menuScoped,
    waiterCash,
    waiterMode
};

std::optional<Capabilities> capsFor(Caps c)
{
    // allOff returns this object untouched, so that case depends on the members being off by
    // default.
    Capabilities caps;
    // There is no default branch, so a compiler with switch warnings on can point out a new Caps
    // value that has no case here.
    switch (c) {
    case Caps::noneCached:
        return std::nullopt;
    case Caps::allOff:
        break;
    case Caps::tableService:
        caps.tableService = true;
        break;
    case Caps::tableAndReservations:
        caps.tableService = caps.reservationsEnabled = true;
        break;
    // No user's extra map has this key: reservations without table service must add nothing, while
    // the two together add bookings.
    case Caps::reservationsOnly:
        caps.reservationsEnabled = true;
        break;
    case Caps::kds:
        caps.kdsEnabled = true;
        break;
    case Caps::menuScoped:
        caps.menuScoped = true;
        break;
    case Caps::waiterCash:
        caps.waiterCashEnabled = true;
        break;
    // Also without an entry in any extra map, so switching it on must leave each user's tiles at
    // the base.
    case Caps::waiterMode:
        caps.waiterMode = true;
        break;
    }
    return caps;
}

// Part of each sample user's base. The cook's base is exactly this set; the owner's gets there
// another way, through the enum range in ownerBase().
const QSet<OfficeTile> alwaysShown{
    T::personalShift, T::myPage, T::messages, T::receiptPrinter, T::appUpdate, T::helpCenter};

// The expected tiles are a union: base, plus the extra set of the capability case, plus withShift
// when a shift is open. The shift part does not depend on the capability, so a tile that needs
// both cannot be written down in this form.
struct UserCase
{
    const char *id;
    QSet<OfficeTile> base; // with no capability on and no shift open
    // A missing key is a claim too: that capability adds no tile for this user.
    std::map<Caps, QSet<OfficeTile>> extra;
    QSet<OfficeTile> withShift; // added while a cash shift is open
};

// Built by taking away from the whole enum, so a tile added inside the range is expected for the
// owner at once. If it depends on a capability or a shift, it has to be removed below and put back
// in ownerTiles().
QSet<OfficeTile> ownerBase()
{
    QSet<OfficeTile> all;
    // Relies on personalShift being the first enumerator, cashFromWaiters the last, and no gaps
    // between them. Move this bound when a tile is appended after cashFromWaiters.
    for (int i = int(T::personalShift); i <= int(T::cashFromWaiters); ++i)
        all.insert(OfficeTile(i));
    // Each tile removed here comes back in ownerTiles(): seven through a capability, and
    // cashierOnReceipt and returnGoods through the open shift. One left out there would be
    // expected in no case at all.
    for (T capOrShift : {T::bookings,
                         T::waitlist,
                         T::kds,
                         T::orderHandOut,
                         T::assortment,
                         T::floorPlan,
                         T::cashFromWaiters,
                         T::cashierOnReceipt,
                         T::returnGoods})
        all.remove(capOrShift);
    return all;
}

// The cash-register tiles of cash.manage and shift.manage without an open shift.
const QSet<OfficeTile> cashDesk{T::cashIn, T::cashOut, T::xReport, T::shiftToggle, T::openDrawer};

// The id is kept as a bare pointer, so pass a string literal or something else that outlives the
// list.
UserCase ownerTiles(const char *id)
{
    return {id,
            ownerBase(),
            {{Caps::tableService, {T::waitlist, T::floorPlan}},
             {Caps::tableAndReservations, {T::waitlist, T::floorPlan, T::bookings}},
             {Caps::kds, {T::kds, T::orderHandOut}},
             {Caps::menuScoped, {T::assortment}},
             {Caps::waiterCash, {T::cashFromWaiters}}},
            {T::cashierOnReceipt, T::returnGoods}};
}

const QList<UserCase> &userCases()
{
    // Built on the first call, when alwaysShown and cashDesk are already initialised. The
    // differences between users carry the meaning: the manager has no kds access type, so the kds
    // capability brings orderHandOut but not the kds tile, table service brings no floorPlan, and
    // an open shift brings no returnGoods. The cashier has no menuScoped entry, so assortment must
    // stay hidden there.
    static const QList<UserCase> cases{
        ownerTiles("u-owner"),
        // Every permission key and every access type: all the owner sees, without being owner.
        ownerTiles("u-head"),
        // Its keys: menu.manage, order.pay, shift.manage, cash.manage, reports.view, staff.manage,
        // stock.manage, suppliers.manage, device.exit and others no tile reads; office, till and
        // waiter.
        {"u-manager",
         alwaysShown + QSet<OfficeTile>{T::deliveries,   T::reviews,        T::dashboard,
                                        T::reports,      T::salesForecast,  T::kitchenPlan,
                                        T::aiAssistant,  T::auditLog,       T::printLabels,
                                        T::dishes,       T::products,       T::preparations,
                                        T::ingredients,  T::modifiers,      T::sizeScales,
                                        T::categories,   T::quickMenus,     T::menuStations,
                                        T::inventory,    T::stockLevels,    T::expiryDates,
                                        T::transfers,    T::purchaseOrders, T::suppliers,
                                        T::wholesale,    T::buyers,         T::whatToRestock,
                                        T::staff,        T::editAttendance, T::accessRoles,
                                        T::workSchedule, T::cashFlow,       T::receiptsAndRefunds}
             + cashDesk,
         {{Caps::tableService, {T::waitlist}},
          {Caps::tableAndReservations, {T::waitlist, T::bookings}},
          {Caps::kds, {T::orderHandOut}},
          {Caps::menuScoped, {T::assortment}},
          {Caps::waiterCash, {T::cashFromWaiters}}},
         {T::cashierOnReceipt}},
        {"u-cashier",
         alwaysShown + QSet<OfficeTile>{T::deliveries, T::receiptsAndRefunds} + cashDesk,
         {{Caps::tableService, {T::waitlist}},
          {Caps::tableAndReservations, {T::waitlist, T::bookings}},
          {Caps::kds, {T::orderHandOut}},
          {Caps::waiterCash, {T::cashFromWaiters}}},
         {T::cashierOnReceipt}},
        {"u-waiter",
         alwaysShown + QSet<OfficeTile>{T::receiptsAndRefunds},
         {{Caps::tableService, {T::waitlist}},
          {Caps::tableAndReservations, {T::waitlist, T::bookings}},
          {Caps::waiterCash, {T::cashFromWaiters}}},
         {}},
        // Only the kds access type: the kitchen tiles with the kitchen display, nothing of the
        // till.
        {"u-cook", alwaysShown, {{Caps::kds, {T::kds, T::orderHandOut}}}, {}},
    };
    return cases;
}

// No window is needed: officeHomePlan() is handed the user, the capabilities and the shift flag
// directly. GoogleTest makes a new fixture object for each test, so each one starts with its own
// server.
class OfficeGatesTest : public ::testing::Test
{
protected:
    StandinServer server;
};

// Runs 6 users by 9 capability cases by 2 shift states, 108 plans in all. For the cashier with
// tableService and an open shift the expected set is 6 shared tiles, deliveries and
// receiptsAndRefunds, 5 cash desk tiles, waitlist and cashierOnReceipt: 15 tiles.
TEST_F(OfficeGatesTest, EachSampleUserSeesExactlyTheirTilesForEveryCapability)
{
    // Listed by hand: a Caps value missing from this list is not run, even if the users' extra
    // maps mention it.
    const QList<Caps> capsCases{Caps::noneCached,
                                Caps::allOff,
                                Caps::tableService,
                                Caps::tableAndReservations,
                                Caps::reservationsOnly,
                                Caps::kds,
                                Caps::menuScoped,
                                Caps::waiterCash,
                                Caps::waiterMode};
    for (const UserCase &uc : userCases()) {
        const RosterUser user = venueUser(server, QString::fromLatin1(uc.id));
        for (Caps c : capsCases) {
            for (bool shift : {false, true}) {
                // A copy, since the += below must not change the shared static case for the next
                // round.
                QSet<OfficeTile> expected = uc.base;
                // No entry leaves the base as it is, which is how reservationsOnly and waiterMode
                // are checked.
                if (auto it = uc.extra.find(c); it != uc.extra.end())
                    expected += it->second;
                if (shift)
                    expected += uc.withShift;
                const auto plan = officeHomePlan({user, capsFor(c), shift});
                // Compares lists, not sets, so order and duplicates count as well as membership.
                EXPECT_EQ(flatten(plan), sorted(expected))
                    << uc.id << " caps case " << int(c) << " shift " << shift;
                // first() must not be called on an empty list, so an empty plan ends the test
                // here.
                ASSERT_FALSE(plan.isEmpty());
                EXPECT_EQ(plan.first().group, OfficeGroup::personal);
                // Flattening hides a group without tiles, so the comparison above would not notice
                // a bare heading; this loop does.
                for (const auto &g : plan)
                    EXPECT_FALSE(g.tiles.isEmpty()) << uc.id << " group " << int(g.group);
            }
        }
    }
}

// The users are made by hand, each with one or two traits, so a tile can be traced to a single
// access type or key. Tiles in neither list of a case are left unchecked.
TEST_F(OfficeGatesTest, AccessTypesAndOwnPermissions)
{
    struct Case
    {
        QString name;
        RosterUser user;
        Capabilities caps;
        QSet<OfficeTile> mustShow;
        QSet<OfficeTile> mustHide;
    };
    // Switches on three capabilities, enough for the tiles the first two cases name; the others
    // stay at their defaults.
    Capabilities everything;
    everything.tableService = everything.reservationsEnabled = everything.kdsEnabled = true;
    // The first two cases mirror each other: with no access types the user gets the till tiles but
    // no kds, with kds alone the reverse, and orderHandOut shows for both. In the last one
    // expenses.manage opens expenses, yet that key alone is not enough for accountantExport or
    // cashFlow.
    const QList<Case> cases{
        {u"empty access list counts as till"_s,
         RosterUser{.id = u"a"_s, .name = u"A"_s, .role = u"staff"_s},
         everything,
         {T::deliveries, T::waitlist, T::bookings, T::orderHandOut},
         {T::kds}},
        {u"kds access type opens the kitchen display"_s,
         RosterUser{.id = u"b"_s, .name = u"B"_s, .role = u"staff"_s, .accessTypes = {u"kds"_s}},
         everything,
         {T::kds, T::orderHandOut},
         {T::deliveries, T::waitlist, T::bookings}},
        {u"shift and cash keys"_s,
         RosterUser{.id = u"c"_s,
                    .name = u"C"_s,
                    .role = u"staff"_s,
                    .permissions = {u"cash.manage"_s, u"shift.manage"_s, u"refund.unlinked"_s},
                    .accessTypes = {u"office"_s}},
         {},
         {T::cashIn, T::cashOut, T::xReport, T::shiftToggle, T::openDrawer},
         {T::cashierOnReceipt, T::returnGoods, T::receiptsAndRefunds}},
        {u"both keys for the accountant export"_s,
         RosterUser{.id = u"d"_s,
                    .name = u"D"_s,
                    .role = u"staff"_s,
                    .permissions = {u"expenses.manage"_s},
                    .accessTypes = {u"office"_s}},
         {},
         {T::expenses},
         {T::accountantExport, T::cashFlow}},
    };
    for (const Case &c : cases) {
        // No case has an open shift, which is why cashierOnReceipt and returnGoods must be hidden
        // from the user with the shift and cash keys.
        const QList<OfficeTile> shown = flatten(officeHomePlan({c.user, c.caps, false}));
        for (T t : c.mustShow)
            EXPECT_TRUE(shown.contains(t)) << c.name.toStdString() << " tile " << int(t);
        for (T t : c.mustHide)
            EXPECT_FALSE(shown.contains(t)) << c.name.toStdString() << " tile " << int(t);
    }
    // The role alone passes the office's checks, never the user's own list.
    const RosterUser owner{.id = u"o"_s, .name = u"O"_s, .role = u"owner"_s};
    // This owner has no permissions and no access types listed, so the two true answers can come
    // from nothing but the role. The close button on the home depends on the same split, see
    // CloseNeedsTheUsersOwnExitKey.
    EXPECT_TRUE(officeCan(owner, u"settings.manage"_s));
    EXPECT_FALSE(owner.has(u"device.exit"_s));
    EXPECT_TRUE(officeOpens(owner, u"kds"_s));
}

// The sample groups overlap on purpose: "Stations" is a tile in two groups, and "Staff" is both a
// group title and a tile in that group.
TEST(OfficeSearchTest, FiltersByGroupTitleOrTileLabel)
{
    // The filter is tested on texts alone, so the other two fields of the tile stay empty.
    const auto tile = [](const QString &label) {
        return GroupTile{{}, label, {}};
    };
    const QList<TileGroup> groups{
        TileGroup{.title = u"Menu"_s, .tiles = {tile(u"Dishes"_s), tile(u"Stations"_s)}},
        TileGroup{.title = u"Account"_s, .tiles = {tile(u"Stations"_s), tile(u"Settings"_s)}},
        TileGroup{.title = u"Staff"_s, .tiles = {tile(u"Staff"_s), tile(u"Payroll"_s)}},
    };
    struct Case
    {
        QString query;
        QList<QStringList> expected; // per shown group: its title then its tiles
    };
    // Blanks alone filter nothing, and blanks around a word and its case are ignored. A label
    // match keeps just the matching tiles: " STATIONS " leaves one tile in each of two groups. A
    // title match keeps the whole group, and it wins over a label match: "staff" also keeps
    // Payroll, which does not contain the word.
    const QList<Case> cases{
        {u"   "_s,
         {{u"Menu"_s, u"Dishes"_s, u"Stations"_s},
          {u"Account"_s, u"Stations"_s, u"Settings"_s},
          {u"Staff"_s, u"Staff"_s, u"Payroll"_s}}},
        {u" STATIONS "_s, {{u"Menu"_s, u"Stations"_s}, {u"Account"_s, u"Stations"_s}}},
        {u"menu"_s, {{u"Menu"_s, u"Dishes"_s, u"Stations"_s}}},
        {u"staff"_s, {{u"Staff"_s, u"Staff"_s, u"Payroll"_s}}},
        {u"zzz"_s, {}},
    };
    for (const Case &c : cases) {
        QList<QStringList> got;
        for (const TileGroup &g : filterOfficeGroups(groups, c.query)) {
            // The title goes first in the row, so a group kept under a wrong title or without its
            // tiles shows up as a difference.
            QStringList row{g.title};
            for (const GroupTile &t : g.tiles)
                row.append(t.label);
            got.append(row);
        }
        EXPECT_EQ(got, c.expected) << c.query.toStdString();
    }
}

// ---- the screen

class CabinetScreenTest : public ApiFixture
{
protected:
    // The language is fixed to English because the tests find groups and tiles by their English
    // texts.
    void SetUp() override
    {
        ApiFixture::SetUp();
        screen = std::make_unique<test::ScreenHost>(
            test::ScreenHost::Options{.size = {1280, 800}, .language = u"en"_s});
        navigator = screen->navigator();
    }
    // The home source is set through a free function and outlives the fixture. Without this reset
    // the lambdas of one test would answer for the homes of the next.
    void TearDown() override
    {
        setOfficeHomeSource({});
        ApiFixture::TearDown();
    }

    // Returns the home that was made the session's first page. A test that calls this twice gets a
    // new home each time and should go on with the new pointer.
    CabinetScreen *openHome(const QString &userId)
    {
        // Built inside the window, so it reads the window's language from the start.
        auto *home
            = new CabinetScreen(TovuApi(server.locationId()), venueUser(server, userId), navigator);
        // Signed in, as the lock screen lands a user.
        navigator->startSession(home, userId);
        screen->show();
        return home;
    }

    // Gives null when the tile is not shown, which tests also use to prove that it is hidden. The
    // pointer leads into the list behind shownGroups(), so look the tile up again after anything
    // that rebuilds the groups.
    const GroupTile *findTile(CabinetScreen *home, const QString &group, const QString &label)
    {
        // The label alone would be ambiguous: the owner has "Stations" under both Menu and
        // Account.
        for (const TileGroup &g : home->shownGroups())
            if (g.title == group)
                for (const GroupTile &t : g.tiles)
                    if (t.label == label)
                        return &t;
        return nullptr;
    }

    // Declared before screen, so it is destroyed after the window.
    test::FakePlugins plugins;
    std::unique_ptr<test::ScreenHost> screen;
    // Borrowed from screen, valid as long as that host lives.
    Navigator *navigator = nullptr;
};

// Uses u-head, who has every key and access type, so that all the listed tiles are on one home.
// Each round goes from tile tap to page to the page's own back button, and has to end at the home
// before the next tile is tapped.
TEST_F(CabinetScreenTest, TheFinanceAndReportTilesOpenTheirScreensAndBackReturnsHome)
{
    CabinetScreen *home = openHome(QStringLiteral("u-head"));
    // Pages are compared by class name, with the namespace as Qt's meta-object reports it, so the
    // test needs none of their headers.
    const struct
    {
        const char *group;
        const char *label;
        const char *screenClass;
    } cases[] = {
        {"Finances", "Expenses", "tovu::ExpensesScreen"},
        {"Finances", "Cash flow", "tovu::CashFlowScreen"},
        {"Finances", "For the accountant", "tovu::AccountantExportScreen"},
        {"Services", "Dashboard", "tovu::DashboardScreen"},
        {"Services", "Sales forecast", "tovu::SalesForecastScreen"},
        {"Services", "AI assistant", "tovu::AiAssistantScreen"},
        {"Guests", "Guests", "tovu::CustomersScreen"},
        {"Guests", "Reviews", "tovu::ReviewsScreen"},
        {"Account", "Aggregators", "tovu::AggregatorsScreen"},
        {"Services", "Customer display", "tovu::CustomerDisplaySettingsScreen"},
    };
    for (const auto &[group, label, screenClass] : cases) {
        const GroupTile *tile = findTile(home, QString::fromUtf8(group), QString::fromUtf8(label));
        ASSERT_NE(tile, nullptr) << label;
        tile->onTap();
        QWidget *page = navigator->topPage();
        ASSERT_NE(page, nullptr) << label;
        EXPECT_STREQ(page->metaObject()->className(), screenClass);
        // The home plus the page just opened; a higher number would mean that a page of an earlier
        // round was left behind.
        EXPECT_EQ(navigator->pageCount(), 2);
        test::settleWidgets();
        // A page may hold more than one footer bar, so the visible one is taken. isVisibleTo(page)
        // judges the bar relative to its page, whatever the state of the window around it.
        OfficeFooterBar *footer = nullptr;
        for (OfficeFooterBar *bar : page->findChildren<OfficeFooterBar *>())
            if (bar->isVisibleTo(page))
                footer = bar;
        ASSERT_NE(footer, nullptr) << label;
        footer->backButton()->click();
        ASSERT_TRUE(
            test::waitUntil([&] { return navigator->topPage() == home; }, std::chrono::seconds(2)))
            << label;
    }
    // The home itself is never popped.
    EXPECT_FALSE(navigator->pop());
}

// Both tiles open the same screen class, so the class proves little; the kind and the title tell
// them apart.
TEST_F(CabinetScreenTest, TheDishesAndProductsTilesOpenTheProductsListOfTheirKind)
{
    CabinetScreen *home = openHome(QStringLiteral("u-manager"));
    for (const char *label : {"Dishes", "Products"}) {
        const GroupTile *tile = findTile(home, QStringLiteral("Menu"), QString::fromUtf8(label));
        ASSERT_NE(tile, nullptr) << label;
        tile->onTap();
        // This local name hides the fixture's screen for the rest of the loop body.
        auto *screen = qobject_cast<MenuProductsScreen *>(navigator->topPage());
        ASSERT_NE(screen, nullptr) << label;
        // Converting to std::string makes this a comparison of texts; two const char pointers
        // would be compared by address.
        EXPECT_EQ(screen->state()->kind(),
                  QString::fromLatin1(label == std::string("Dishes") ? "dish" : "goods"));
        EXPECT_EQ(screen->state()->title(), QString::fromUtf8(label));
        // The home must be back on top before the next round, or topPage() could still be the
        // screen of this one.
        navigator->pop();
        ASSERT_TRUE(
            test::waitUntil([&] { return navigator->topPage() == home; }, std::chrono::seconds(2)));
    }
}

// Modifiers have a screen of their own, while Ingredients and Preparations share one and differ by
// its prepared flag, so they are checked in a loop.
TEST_F(CabinetScreenTest, TheCompositionTilesOpenTheirListsWithTheTileTitle)
{
    CabinetScreen *home = openHome(QStringLiteral("u-manager"));
    const GroupTile *modifiers
        = findTile(home, QStringLiteral("Menu"), QStringLiteral("Modifiers"));
    ASSERT_NE(modifiers, nullptr);
    modifiers->onTap();
    auto *groups = qobject_cast<MenuModifiersScreen *>(navigator->topPage());
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(groups->state()->title(), QStringLiteral("Modifiers"));
    navigator->pop();
    ASSERT_TRUE(
        test::waitUntil([&] { return navigator->topPage() == home; }, std::chrono::seconds(2)));
    for (const char *label : {"Ingredients", "Preparations"}) {
        const GroupTile *tile = findTile(home, QStringLiteral("Menu"), QString::fromUtf8(label));
        ASSERT_NE(tile, nullptr) << label;
        tile->onTap();
        auto *screen = qobject_cast<MenuIngredientsScreen *>(navigator->topPage());
        ASSERT_NE(screen, nullptr) << label;
        // True for Preparations, false for Ingredients.
        EXPECT_EQ(screen->state()->prepared(), label == std::string("Preparations"));
        EXPECT_EQ(screen->state()->label(), QString::fromUtf8(label));
        navigator->pop();
        ASSERT_TRUE(
            test::waitUntil([&] { return navigator->topPage() == home; }, std::chrono::seconds(2)));
    }
}

// Follows two unlocks: the cashier's home is locked and opened with the manager's PIN, then the
// manager's home is locked and opened with that same PIN. The first must replace the home, the
// second must bring back the very same object.
TEST_F(CabinetScreenTest, LockAsksForThePinAndTheAcceptedUserTakesOver)
{
    CabinetScreen *home = openHome(QStringLiteral("u-cashier"));
    // The personal group stands first and has the user's name as its title, so it shows whose home
    // this is.
    EXPECT_EQ(home->shownGroups().first().title, QStringLiteral("Madina Yusupova"));
    // The cashier has no Dishes tile. Finding it after the unlock shows that the new home was
    // planned with the manager's permissions.
    EXPECT_EQ(findTile(home, QStringLiteral("Menu"), QStringLiteral("Dishes")), nullptr);

    auto *lockButton = home->findChild<QAbstractButton *>(QStringLiteral("cabinetLock"));
    ASSERT_NE(lockButton, nullptr);
    lockButton->click();
    QApplication::processEvents();
    auto *lockScreen = qobject_cast<LoginScreen *>(navigator->topPage());
    ASSERT_NE(lockScreen, nullptr);
    EXPECT_TRUE(lockScreen->state()->lockMode());

    // The four taps enter the manager's PIN, although it was the cashier who locked the home.
    for (int d : {2, 2, 2, 2})
        lockScreen->state()->tap(d);
    // Another person gets a home of their own, as the only page: nothing of the cashier's.
    QPointer<CabinetScreen> previous(home);
    // The old home may be destroyed during the unlock, and a new one could then get the same
    // address. The QPointer turns null at that point, so comparing with it still tells the two
    // apart, which a raw pointer might not.
    CabinetScreen *next = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // While the lock screen is on top the cast gives null and the wait goes on. The last
            // value assigned here is the home used below.
            next = qobject_cast<CabinetScreen *>(navigator->topPage());
            return next && next != previous && next->user().id == QStringLiteral("u-manager");
        },
        std::chrono::seconds(5)));
    // Neither the cashier's home nor the lock page may be left under the new home.
    EXPECT_EQ(navigator->pageCount(), 1);
    EXPECT_EQ(navigator->sessionUserId(), QStringLiteral("u-manager"));
    EXPECT_EQ(next->shownGroups().first().title, QStringLiteral("Aziz Rakhimov"));
    EXPECT_NE(findTile(next, QStringLiteral("Menu"), QStringLiteral("Dishes")), nullptr);

    // The same person unlocking gets their home back as it was.
    next->findChild<QAbstractButton *>(QStringLiteral("cabinetLock"))->click();
    QApplication::processEvents();
    lockScreen = qobject_cast<LoginScreen *>(navigator->topPage());
    ASSERT_NE(lockScreen, nullptr);
    for (int d : {2, 2, 2, 2})
        lockScreen->state()->tap(d);
    // Compares object identity: a newly built home for the same user would not pass.
    ASSERT_TRUE(
        test::waitUntil([&] { return navigator->topPage() == next; }, std::chrono::seconds(5)));
    EXPECT_EQ(navigator->pageCount(), 1);
}

// Leaving the lock page without a PIN must lead back to the same home with the same user.
TEST_F(CabinetScreenTest, LockPageClosedWithoutAPinChangesNothing)
{
    CabinetScreen *home = openHome(QStringLiteral("u-cashier"));
    home->findChild<QAbstractButton *>(QStringLiteral("cabinetLock"))->click();
    QApplication::processEvents();
    ASSERT_NE(qobject_cast<LoginScreen *>(navigator->topPage()), nullptr);
    navigator->pop();
    ASSERT_TRUE(
        test::waitUntil([&] { return navigator->topPage() == home; }, std::chrono::seconds(2)));
    // Gives work still queued from the closed lock page time to run, so that a late change of user
    // would be caught by the next check.
    QTest::qWait(20);
    EXPECT_EQ(home->user().id, QStringLiteral("u-cashier"));
}

// Same rule as in OfficeSearchTest, this time with the real catalogue and through the home's own
// query.
TEST_F(CabinetScreenTest, SearchNarrowsTheGroupsOrSaysNothingFound)
{
    CabinetScreen *home = openHome(QStringLiteral("u-owner"));
    home->setQuery(QStringLiteral("stations"));
    QStringList shown;
    for (const TileGroup &g : home->shownGroups())
        for (const GroupTile &t : g.tiles)
            shown.append(g.title + u'/' + t.label);
    // The group title is part of each entry, since the two labels are equal and could not be told
    // apart otherwise.
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("Menu/Stations"), QStringLiteral("Account/Stations")}));
    home->setQuery(QStringLiteral("no such tile"));
    QApplication::processEvents();
    EXPECT_TRUE(home->shownGroups().isEmpty());
    auto *none = home->findChild<QLabel *>(QStringLiteral("cabinetNothingFound"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), QStringLiteral("Nothing found"));
}

TEST_F(CabinetScreenTest, ARebuildKeepsWhereTheHomeWasScrolledAndANewSearchStartsAtTheTop)
{
    CabinetScreen *home = openHome(QStringLiteral("u-owner"));
    // grid() is checked for null first, because the wait may begin before the home has one.
    ASSERT_TRUE(test::waitUntil([&] { return home->grid() && home->grid()->isVisible(); },
                                std::chrono::seconds(2)));
    test::settleWidgets();
    // 1 << 20 is 1048576, far more than the content is tall. The offset is read back on the next
    // line to learn where the grid really stopped.
    home->grid()->setScrollOffset(1 << 20); // as far down as the tiles go
    const int bottom = home->grid()->scrollOffset();
    // Guards the test itself: with nothing to scroll, the later comparison would be 0 with 0 and
    // prove nothing.
    ASSERT_GT(bottom, 0) << "the owner's home must be taller than its window";

    // A store notification (a page closed, a sync done) builds the grid again: a tap aimed at a
    // tile down there must still land on it.
    emit OfflineStore::instance().changed();
    test::settleWidgets();
    EXPECT_EQ(home->grid()->scrollOffset(), bottom);

    // A new query changes which tiles there are, so the old offset means nothing and the grid goes
    // back to 0.
    home->setQuery(QStringLiteral("stations"));
    test::settleWidgets();
    EXPECT_EQ(home->grid()->scrollOffset(), 0);
}

TEST_F(CabinetScreenTest, CloseNeedsTheUsersOwnExitKey)
{
    struct Case
    {
        const char *user;
        bool enabled;
    };
    // The sample owner without the exit key: the role alone does not open it.
    tovu::test::dropPermission(server.venue().at("staff").as_array(), "u-owner", "device.exit");
    // openHome() reads the user from the venue, so the permission has to be dropped before this
    // loop. The owner is the telling case: officeCan() would let the role through, yet the button
    // must be disabled. The manager has the key and gets an enabled button.
    for (const Case &c : {Case{"u-owner", false}, Case{"u-manager", true}}) {
        CabinetScreen *home = openHome(QString::fromLatin1(c.user));
        auto *close = home->findChild<BarButton *>(QStringLiteral("cabinetClose"));
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->isButtonEnabled(), c.enabled) << c.user;
    }
}

// For tests that already hold a group and ask about several of its tiles; null means the tile is
// not shown there.
const GroupTile *tileIn(const TileGroup &group, const QString &label)
{
    for (const GroupTile &t : group.tiles)
        if (t.label == label)
            return &t;
    return nullptr;
}

// The result points into the home's current groups, so fetch it again after a store notification,
// as HeaderAndGroupsFollowTheStoreAndThePersonalShift does.
const TileGroup *groupTitled(CabinetScreen *home, const QString &title)
{
    for (const TileGroup &g : home->shownGroups())
        if (g.title == title)
            return &g;
    return nullptr;
}

// Checks the text functions directly, with no home built; the window is passed to each of them
// along with the values.
TEST_F(CabinetScreenTest, StatusLinesAndInboxLabel)
{
    // Single-digit day, month and hour, so the expected "07.03.2026 09:05" also checks the leading
    // zeros.
    const QDateTime opened(QDate(2026, 3, 7), QTime(9, 5));
    struct Case
    {
        const char *name;
        OfficeCashShift shift;
        QString expected;
    };
    const QString notOpen = u"The shift isn’t open"_s;
    // A shift counts as open when it has both an id and a valid opening time; with one of them
    // missing the line reads as not open, whatever names are filled in. The manager line is left
    // out when the name is unset or empty, without leaving a blank line.
    const QList<Case> cases{
        {"no shift", {}, notOpen},
        {"a time without a shift", {.openedAt = opened, .receiptCashierName = u"A"_s}, notOpen},
        {"a shift without a readable time", {.id = u"sh-1"_s, .openedAt = QDateTime()}, notOpen},
        {"no opener name",
         {.id = u"sh-1"_s, .openedAt = opened, .receiptCashierName = u"Madina"_s},
         u"Shift open since 07.03.2026 09:05\nCashier: Madina"_s},
        {"an empty opener name",
         {.id = u"sh-1"_s,
          .openedAt = opened,
          .managerName = QString(),
          .receiptCashierName = u"Madina"_s},
         u"Shift open since 07.03.2026 09:05\nCashier: Madina"_s},
        {"all three lines",
         {.id = u"sh-1"_s,
          .openedAt = opened,
          .managerName = u"Aziz"_s,
          .receiptCashierName = u"Kassa 1"_s},
         u"Shift open since 07.03.2026 09:05\nManager: Aziz\nCashier: Kassa 1"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(officeCashRegisterStatus(screen->window(), c.shift), c.expected) << c.name;

    EXPECT_EQ(officePersonalStatus(screen->window(), std::nullopt),
              u"Personal shift is not open"_s);
    EXPECT_EQ(officePersonalStatus(screen->window(), QDateTime(QDate(2026, 1, 2), QTime(8, 0))),
              u"On shift since\n02.01.2026 08:00"_s);
    // A count of 0 leaves the plain label; 3 is appended after the dot.
    EXPECT_EQ(officeMessagesLabel(screen->window(), 0), u"Messages"_s);
    EXPECT_EQ(officeMessagesLabel(screen->window(), 3), u"Messages · 3"_s);
}

// Replaces the home's data source with one the test can change, and checks the home three times:
// after opening, after the store reports a change, and after another user unlocks it.
TEST_F(CabinetScreenTest, HeaderAndGroupsFollowTheStoreAndThePersonalShift)
{
    // Holds both what the source answers and what it was asked: the test changes shift and unread,
    // and reads the two id lists afterwards.
    struct Live
    {
        OfficeCashShift shift;
        int unread = 3;
        QStringList personalAsked;
        QStringList messagesUsers;
    };
    // Shared with the lambdas, which stay installed until TearDown and so outlive this function.
    // They read the values at each call, so a later change needs no new source.
    auto live = std::make_shared<Live>();
    live->shift = {.id = u"sh-1"_s,
                   .openedAt = QDateTime(QDate(2026, 3, 7), QTime(9, 5)),
                   .managerName = u"Aziz Rakhimov"_s,
                   .receiptCashierName = u"Kassa 1"_s};
    // Installed before openHome(), because the home asks for the personal shift and names the
    // messages user without any further step from the test.
    setOfficeHomeSource({
        .cashShift = [live](const RosterUser &) { return live->shift; },
        .unreadMessages = [live] { return live->unread; },
        .setMessagesUser = [live](const QString &id) { live->messagesUsers << id; },
        .personalOpenSince
        = [live](TovuApi, RosterUser user) -> QCoro::Task<std::optional<QDateTime>> {
            // Noted before the answer is given, so the list counts questions, not answers.
            live->personalAsked << user.id;
            co_return QDateTime(QDate(2026, 3, 7), QTime(8, 30));
        },
    });
    CabinetScreen *home = openHome(QStringLiteral("u-cashier"));
    auto *chip = home->findChild<ShiftStatusChip *>(u"cabinetShiftChip"_s);
    ASSERT_NE(chip, nullptr);
    // Built before it stood in the home, the chip still speaks the home's language.
    EXPECT_EQ(chip->label(), u"Shift not open"_s);
    ASSERT_NE(home->findChild<OfflineBadge *>(u"cabinetOfflineBadge"_s), nullptr);
    // The answer comes from a coroutine, so the home may be on screen before it has one.
    ASSERT_TRUE(test::waitUntil([&] { return home->personalSince().has_value(); },
                                std::chrono::seconds(2)));
    // Comparing whole lists also proves that each question was asked once, not repeated by a
    // rebuild.
    EXPECT_EQ(live->personalAsked, QStringList{u"u-cashier"_s});
    EXPECT_EQ(live->messagesUsers, QStringList{u"u-cashier"_s});

    const TileGroup *personal = groupTitled(home, u"Madina Yusupova"_s);
    ASSERT_NE(personal, nullptr);
    EXPECT_EQ(personal->subtitle, u"On shift since\n07.03.2026 08:30"_s);
    // With the personal shift open, the first tile offers to close it.
    EXPECT_EQ(personal->tiles.first().label, u"Close personal shift"_s);
    EXPECT_EQ(personal->tiles.last().label, u"Messages · 3"_s);
    const TileGroup *cash = groupTitled(home, u"Cash register"_s);
    ASSERT_NE(cash, nullptr);
    EXPECT_EQ(cash->subtitle,
              u"Shift open since 07.03.2026 09:05\nManager: Aziz Rakhimov\nCashier: Kassa 1"_s);
    EXPECT_NE(tileIn(*cash, u"Close shift"_s), nullptr);
    // This tile depends on the open shift, so it must be gone once the shift is closed below.
    EXPECT_NE(tileIn(*cash, u"Cashier on receipt"_s), nullptr);

    // The shift closes and the messages are read: the next store notification shows it.
    live->shift = {};
    live->unread = 0;
    // No wait follows: the groups must be rebuilt by the time the emit returns.
    emit OfflineStore::instance().changed();
    // Both pointers came from the list before the rebuild and are fetched again before use.
    personal = groupTitled(home, u"Madina Yusupova"_s);
    cash = groupTitled(home, u"Cash register"_s);
    ASSERT_NE(personal, nullptr);
    ASSERT_NE(cash, nullptr);
    EXPECT_EQ(personal->tiles.last().label, u"Messages"_s);
    EXPECT_EQ(cash->subtitle, u"The shift isn’t open"_s);
    EXPECT_NE(tileIn(*cash, u"Open shift"_s), nullptr);
    EXPECT_EQ(tileIn(*cash, u"Cashier on receipt"_s), nullptr);

    // A lock that hands back another user asks about that user's messages and personal shift.
    home->findChild<QAbstractButton *>(QStringLiteral("cabinetLock"))->click();
    QApplication::processEvents();
    auto *lockScreen = qobject_cast<LoginScreen *>(navigator->topPage());
    ASSERT_NE(lockScreen, nullptr);
    for (int d : {2, 2, 2, 2})
        lockScreen->state()->tap(d);
    // The second entry appears when the home of the next user asks its own question; the first one
    // was the cashier's.
    ASSERT_TRUE(
        test::waitUntil([&] { return live->personalAsked.size() == 2; }, std::chrono::seconds(5)));
    EXPECT_EQ(live->personalAsked.last(), u"u-manager"_s);
    EXPECT_EQ(live->messagesUsers.last(), u"u-manager"_s);
}

// A failed request must end as "unknown", different from both "open" and "not open", in the state
// as well as in the texts.
TEST_F(CabinetScreenTest, AFailedPersonalStatusKeepsTheShiftUnknown)
{
    setOfficeHomeSource(
        {.personalOpenSince = [](TovuApi, RosterUser) -> QCoro::Task<std::optional<QDateTime>> {
            throw ApiFailure(u"no connection"_s);
            // Not reached, yet needed: a co_return in the body is what makes the lambda a
            // coroutine. Without it the exception would leave the call itself instead of
            // travelling through the task.
            co_return std::nullopt;
        }});
    CabinetScreen *home = openHome(QStringLiteral("u-cashier"));
    // Lets the failure reach the home before the checks.
    QTest::qWait(20);
    EXPECT_FALSE(home->personalSince().has_value());
    // An empty personalSince() alone does not say why it is empty; this value shows that the
    // request failed.
    EXPECT_EQ(home->personalRead(), PersonalShiftRead::failed);
    EXPECT_EQ(home->personalOpen(), std::nullopt);
    // Not "not open": offline after a PIN the shift may well be open.
    EXPECT_EQ(home->shownGroups().first().subtitle,
              u"No connection to the server, the personal shift is online only"_s);
    // With the state unknown the label promises neither opening nor closing the shift.
    EXPECT_EQ(home->shownGroups().first().tiles.first().label, u"Personal shift"_s);
}

// Takes the Stay path and checks the confirming button by its label alone, since pressing it is
// meant to close the program that runs the test.
TEST_F(CabinetScreenTest, CloseAsksFirstAndStayKeepsRunning)
{
    CabinetScreen *home = openHome(QStringLiteral("u-manager"));
    home->findChild<BarButton *>(QStringLiteral("cabinetClose"))->click();
    // The question may appear after the click has returned, so it is waited for, and so is its
    // going away below.
    ASSERT_TRUE(
        test::waitUntil([&] { return navigator->topModal() != nullptr; }, std::chrono::seconds(2)));
    QWidget *modal = navigator->topModal();
    EXPECT_EQ(modal->findChild<KitText *>(u"tovuModalTitle"_s)->text(), u"Close the program?"_s);
    EXPECT_EQ(modal->findChild<KitButton *>(u"tovuConfirmOk"_s)->label(), u"Close program"_s);
    auto *stay = modal->findChild<KitButton *>(u"tovuConfirmCancel"_s);
    EXPECT_EQ(stay->label(), u"Stay"_s);
    stay->click();
    ASSERT_TRUE(
        test::waitUntil([&] { return navigator->topModal() == nullptr; }, std::chrono::seconds(2)));
    EXPECT_EQ(navigator->topPage(), home);
}

// What a person sees of each group card in the picture: its surface filled (not the page behind)
// and its tile labels drawn in the light text colour.
void expectCardsPainted(const QImage &image, CabinetScreen *home, const char *user)
{
    // A failed ASSERT leaves this helper but not the test that called it.
    TileColumnGrid *grid = home->grid();
    ASSERT_NE(grid, nullptr) << user;
    // Grid and cards are mapped to window coordinates because the picture is a grab of the whole
    // window.
    const QRect gridArea(grid->mapTo(home->window(), QPoint(0, 0)), grid->size());
    int seen = 0;
    // card(i) gives null past the last card, which ends the loop.
    for (int i = 0; grid->card(i); ++i) {
        GroupColumnCard *card = grid->card(i);
        // Cut to the grid's area, so a card that is partly scrolled out is judged by its visible
        // part.
        const QRect area
            = QRect(card->mapTo(home->window(), QPoint(0, 0)), card->size()).intersected(gridArea);
        if (area.height() < 60)
            continue; // scrolled out of view
        ++seen;
        const int all = area.width() * area.height();
        // Counts pixels close to the colour of the page behind the cards. They must stay under a
        // quarter of the area: in a part of 300 by 200, that is fewer than 15000 of 60000.
        const int page = test::pixelsNear(image, 0xFF1C1C1E, 6, area);
        EXPECT_LT(page, all / 4) << user << " card " << i << " shows the page behind it";
        EXPECT_GT(test::pixelsNear(image, palette::OfficeText, 60, area), 30)
            << user << " card " << i << " has no text";
    }
    // Without a minimum, a home with no cards or with all of them scrolled away would pass, since
    // the loop would have checked nothing.
    EXPECT_GE(seen, 4) << user;
}

TEST_F(CabinetScreenTest, RendersTheOwnersAndTheCashiersHome)
{
    // The personal shift's answer comes late, as it does from a busy server: the groups are
    // rebuilt while the home is on screen, and the next frame must still show them.
    auto answer = std::make_shared<QTimer>();
    // Fires once for each start(), so the same timer can hold back the answer for both users in
    // turn.
    answer->setSingleShot(true);
    // The source also supplies the capabilities, since the Bookings tile checked below needs
    // tableService and reservationsEnabled together.
    setOfficeHomeSource({.capabilities =
                             [] {
                                 Capabilities caps;
                                 caps.tableService = caps.reservationsEnabled = caps.kdsEnabled
                                     = caps.menuScoped = true;
                                 return std::optional<Capabilities>(caps);
                             },
                         .personalOpenSince
                         = [answer](TovuApi, RosterUser) -> QCoro::Task<std::optional<QDateTime>> {
                             // The task rests here until the test starts the timer, which decides
                             // when the groups are rebuilt.
                             co_await qCoro(answer.get(), &QTimer::timeout);
                             co_return QDateTime(QDate(2026, 3, 7), QTime(8, 30));
                         }});
    for (const char *user : {"owner", "cashier"}) {
        CabinetScreen *home = openHome(u"u-"_s + QLatin1String(user));
        // Lets the home appear without the answer and reach the co_await. If the timer fired
        // before anything was waiting for it, the timeout would be missed and the wait below would
        // run out.
        QTest::qWait(50);
        answer->start(0);
        ASSERT_TRUE(test::waitUntil([&] { return home->personalSince().has_value(); },
                                    std::chrono::seconds(2)));
        // Grabbed straight after the answer, with no extra settling, so a rebuild that leaves the
        // cards unpainted shows in the picture.
        const QImage image = screen->window()->grab().toImage();
        // One file per user, so the cashier's picture does not overwrite the owner's.
        const QString path
            = test::artifactsDir() + u"/office_home_"_s + QLatin1String(user) + u".png"_s;
        ASSERT_TRUE(image.save(path)) << path.toStdString();
        ASSERT_NE(home->grid(), nullptr);
        EXPECT_EQ(home->grid()->mode(), TileColumnGrid::Mode::Columns);
        // Shows that the capabilities of the source reached the home: neither user has Bookings in
        // the base tiles.
        EXPECT_NE(findTile(home, QStringLiteral("Guests"), QStringLiteral("Bookings")), nullptr);
        expectCardsPainted(image, home, user);
    }
}

} // namespace
