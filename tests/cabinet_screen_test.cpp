// The office home: which tiles each sample user sees at a location with and without each
// capability, the search filter, tile pages, the re-lock through the PIN screen, and a render.

#include "api_test_fixture.h"

#include "cabinet_screen.h"
#include "i18n.h"
#include "locale_scope.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "login_screen.h"
#include "navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using namespace tovu;
using tovu::test::ApiFixture;
using namespace Qt::StringLiterals;
using T = OfficeTile;
using tovu::standin::StandinServer;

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
    // A QSet iterates in no fixed order, so this copy can't be compared with a plan until it is
    // sorted.
    QList<OfficeTile> out(tiles.begin(), tiles.end());
    std::sort(out.begin(), out.end());
    return out;
}

// Searches the venue's staff by id and parses the first match. An unknown id throws, so a misspelt
// id fails at the lookup and not later as a user with no rights.
RosterUser venueUser(StandinServer &server, const QString &id)
{
    for (const auto &v : server.venue().at("staff").as_array()) {
        const auto &o = v.as_object();
        if (json::qstr(o.at("id").as_string()) == id)
            return RosterUser::fromJson(o);
    }
    throw std::runtime_error("no such sample user");
}

// Each case turns on what its name says; "none cached" is no menu feed at all.
enum class Caps { noneCached, allOff, tableService, tableAndReservations, reservationsOnly, kds,
                  menuScoped, waiterCash, waiterMode };

// Keeps "no capabilities known" (nullopt) apart from "known and all off" (a default Capabilities).
// No user below has extra tiles for either, so both must give the base tiles.
std::optional<Capabilities> capsFor(Caps c)
{
    Capabilities caps;
    switch (c) {
    case Caps::noneCached: return std::nullopt;
    case Caps::allOff: break;
    case Caps::tableService: caps.tableService = true; break;
    // Bookings are expected only here, with both flags on. reservationsOnly turns on the second
    // flag alone and appears in no user's extra tiles, which pins down that reservations without
    // table service add nothing.
    case Caps::tableAndReservations: caps.tableService = caps.reservationsEnabled = true; break;
    case Caps::reservationsOnly: caps.reservationsEnabled = true; break;
    case Caps::kds: caps.kdsEnabled = true; break;
    case Caps::menuScoped: caps.menuScoped = true; break;
    case Caps::waiterCash: caps.waiterCashEnabled = true; break;
    case Caps::waiterMode: caps.waiterMode = true; break;
    }
    return caps;
}

// The whole home of u-cook and the common part of the manager's, cashier's and waiter's. The
// owner's set is built from the enum instead. It is first read from inside a test, by way of
// userCases(), so this namespace-scope object is already constructed by then.
const QSet<OfficeTile> alwaysShown{T::personalShift, T::myPage,    T::messages,
                                   T::receiptPrinter, T::customerDisplay, T::appUpdate,
                                   T::helpCenter};

// One sample user's expected tiles, added up as base, then extra for the capability case, then
// withShift if a shift is open.
struct UserCase
{
    const char *id;
    QSet<OfficeTile> base; // with no capability on and no shift open
    // A case that isn't listed adds nothing. Entries don't build on each other:
    // tableAndReservations has to repeat the waitlist that tableService already names.
    std::map<Caps, QSet<OfficeTile>> extra;
    // Applied under every capability case alike. Only the owner has such tiles here.
    QSet<OfficeTile> withShift; // added while a cash shift is open
};

// Takes every enum value from personalShift to cashFromWaiters and removes the conditional ones.
// This needs those two to stay the ends of the enum, with no gaps between. A tile added between
// them joins the owner's base by itself, so one that depends on a capability or a shift must also
// be removed below.
QSet<OfficeTile> ownerBase()
{
    QSet<OfficeTile> all;
    for (int i = int(T::personalShift); i <= int(T::cashFromWaiters); ++i)
        all.insert(OfficeTile(i));
    // The first seven wait for a capability and the last two for an open shift. Each comes back
    // through the owner's extra or withShift, so a tile removed here but not listed there would be
    // expected nowhere.
    for (T capOrShift : {T::bookings, T::waitlist, T::kds, T::orderHandOut, T::assortment,
                         T::floorPlan, T::cashFromWaiters, T::cashierOnReceipt, T::returnGoods})
        all.remove(capOrShift);
    return all;
}

const QList<UserCase> &userCases()
{
    // The rows differ where a tile needs more than its capability. With kds on, the owner gains
    // both the kitchen display and order hand-out, the manager and cashier only hand-out, the
    // waiter neither. Table service brings the floor plan to the owner alone, and menuScoped
    // brings the assortment to the owner and the manager but not the cashier.
    static const QList<UserCase> cases{
        {"u-owner",
         ownerBase(),
         {{Caps::tableService, {T::waitlist, T::floorPlan}},
          {Caps::tableAndReservations, {T::waitlist, T::floorPlan, T::bookings}},
          {Caps::kds, {T::kds, T::orderHandOut}},
          {Caps::menuScoped, {T::assortment}},
          {Caps::waiterCash, {T::cashFromWaiters}}},
         {T::cashierOnReceipt, T::returnGoods}},
        // Its keys: menu.manage, order.pay, reports.view, staff.manage, stock.manage, device.exit
        // and others no tile reads; office, till and waiter.
        {"u-manager",
         alwaysShown
             + QSet<OfficeTile>{T::deliveries,    T::reviews,      T::dashboard,
                                T::reports,       T::salesForecast, T::kitchenPlan,
                                T::aiAssistant,   T::auditLog,     T::printLabels,
                                T::dishes,        T::products,     T::preparations,
                                T::ingredients,   T::modifiers,    T::sizeScales,
                                T::categories,    T::quickMenus,   T::menuStations,
                                T::inventory,     T::stockLevels,  T::expiryDates,
                                T::transfers,     T::wholesale,    T::buyers,
                                T::whatToRestock, T::staff,        T::editAttendance,
                                T::accessRoles,   T::workSchedule, T::cashFlow,
                                T::receiptsAndRefunds},
         {{Caps::tableService, {T::waitlist}},
          {Caps::tableAndReservations, {T::waitlist, T::bookings}},
          {Caps::kds, {T::orderHandOut}},
          {Caps::menuScoped, {T::assortment}},
          {Caps::waiterCash, {T::cashFromWaiters}}},
         {}},
        {"u-cashier",
         alwaysShown + QSet<OfficeTile>{T::deliveries, T::receiptsAndRefunds},
         {{Caps::tableService, {T::waitlist}},
          {Caps::tableAndReservations, {T::waitlist, T::bookings}},
          {Caps::kds, {T::orderHandOut}},
          {Caps::waiterCash, {T::cashFromWaiters}}},
         {}},
        {"u-waiter",
         alwaysShown + QSet<OfficeTile>{T::receiptsAndRefunds},
         {{Caps::tableService, {T::waitlist}},
          {Caps::tableAndReservations, {T::waitlist, T::bookings}},
          {Caps::waiterCash, {T::cashFromWaiters}}},
         {}},
        // Its access type is the venue's "kitchen", which is none of the four the tiles read.
        {"u-cook", alwaysShown, {}, {}},
    };
    return cases;
}

class OfficeGatesTest : public ::testing::Test
{
protected:
    // These tests never call listen() on it; it serves only as the source of the sample venue.
    StandinServer server;
};

// Runs 5 users by 9 capability cases by 2 shift states, 90 plans in all. For u-cashier with table
// service and an open shift the expected set is 7 common tiles, 2 of its own, the waitlist and
// nothing for the shift: 10 tiles.
TEST_F(OfficeGatesTest, EachSampleUserSeesExactlyTheirTilesForEveryCapability)
{
    const QList<Caps> capsCases{Caps::noneCached,   Caps::allOff,     Caps::tableService,
                                Caps::tableAndReservations, Caps::reservationsOnly, Caps::kds,
                                Caps::menuScoped,   Caps::waiterCash, Caps::waiterMode};
    for (const UserCase &uc : userCases()) {
        const RosterUser user = venueUser(server, QString::fromLatin1(uc.id));
        for (Caps c : capsCases) {
            for (bool shift : {false, true}) {
                // A fresh copy for each combination; adding to the row's own set would carry tiles
                // over into the next one.
                QSet<OfficeTile> expected = uc.base;
                // A missing entry is a real expectation, not a gap: u-waiter with kds must see
                // exactly the base tiles.
                if (auto it = uc.extra.find(c); it != uc.extra.end())
                    expected += it->second;
                if (shift)
                    expected += uc.withShift;
                const auto plan = officeHomePlan({user, capsFor(c), shift});
                // Compares lists, not sets, so a tile that is missing, surplus, doubled or out of
                // catalogue order fails.
                EXPECT_EQ(flatten(plan), sorted(expected))
                    << uc.id << " caps case " << int(c) << " shift " << shift;
                // Must be an ASSERT, because first() on an empty list is undefined.
                ASSERT_FALSE(plan.isEmpty());
                EXPECT_EQ(plan.first().group, OfficeGroup::personal);
                // A group whose tiles are all hidden has to be left out of the plan, not kept as a
                // bare title.
                for (const auto &g : plan)
                    EXPECT_FALSE(g.tiles.isEmpty()) << uc.id << " group " << int(g.group);
            }
        }
    }
}

// Uses hand-built users so that each case turns on one rule the sample roster doesn't isolate.
// Only the listed tiles are checked; a tile in neither set may be shown or hidden without failing.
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
    // Sets three flags only. The menu scope, waiter cash and waiter mode keep their defaults, and
    // no case here looks at them.
    Capabilities everything;
    everything.tableService = everything.reservationsEnabled = everything.kdsEnabled = true;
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
         RosterUser{.id = u"d"_s, .name = u"D"_s, .role = u"staff"_s,
                    .permissions = {u"expenses.manage"_s}, .accessTypes = {u"office"_s}},
         {},
         {T::expenses},
         {T::accountantExport, T::cashFlow}},
    };
    for (const Case &c : cases) {
        // No shift is open in any case. That is why the third user, who holds refund.unlinked,
        // must still not see the receipt cashier and return tiles.
        const QList<OfficeTile> shown = flatten(officeHomePlan({c.user, c.caps, false}));
        for (T t : c.mustShow)
            EXPECT_TRUE(shown.contains(t)) << c.name.toStdString() << " tile " << int(t);
        for (T t : c.mustHide)
            EXPECT_FALSE(shown.contains(t)) << c.name.toStdString() << " tile " << int(t);
    }
    // The role alone passes the office's checks, never the user's own list.
    const RosterUser owner{.id = u"o"_s, .name = u"O"_s, .role = u"owner"_s};
    EXPECT_TRUE(officeCan(owner, u"settings.manage"_s));
    // The counterpart of the line above: has() reads the user's own list, which is empty here, and
    // the role doesn't fill it. CloseNeedsTheUsersOwnExitKey relies on the same difference when it
    // expects the owner's close button to be disabled.
    EXPECT_FALSE(owner.has(u"device.exit"_s));
    EXPECT_TRUE(officeOpens(owner, u"kds"_s));
}

TEST(OfficeSearchTest, FiltersByGroupTitleOrTileLabel)
{
    // Only the label is filled in, since the search is tested on titles and labels alone.
    const auto tile = [](const QString &label) { return GroupTile{{}, label, {}}; };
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
    // A blank query keeps everything, and " STATIONS " shows that spaces and case are ignored. A
    // title match keeps the whole group: "staff" matches the Staff title, so Payroll stays
    // although its label doesn't match. A label match keeps just the matching tiles, and a group
    // left without any disappears.
    const QList<Case> cases{
        {u"   "_s, {{u"Menu"_s, u"Dishes"_s, u"Stations"_s}, {u"Account"_s, u"Stations"_s, u"Settings"_s},
                 {u"Staff"_s, u"Staff"_s, u"Payroll"_s}}},
        {u" STATIONS "_s, {{u"Menu"_s, u"Stations"_s}, {u"Account"_s, u"Stations"_s}}},
        {u"menu"_s, {{u"Menu"_s, u"Dishes"_s, u"Stations"_s}}},
        {u"staff"_s, {{u"Staff"_s, u"Staff"_s, u"Payroll"_s}}},
        {u"zzz"_s, {}},
    };
    for (const Case &c : cases) {
        QList<QStringList> got;
        for (const TileGroup &g : filterOfficeGroups(groups, c.query)) {
            // Starting each row with the title makes a wrongly kept empty group show up as a row
            // of one entry.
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
    void SetUp() override
    {
        // Goes first because it starts the server and sets the API base that the TovuApi in
        // openHome works against.
        ApiFixture::SetUp();
        window.resize(1280, 800);
        auto *l = new QVBoxLayout(&window);
        l->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator;
        // The layout makes the window the navigator's parent, so the window deletes it.
        l->addWidget(navigator);
        locale = new LocaleController([] { return u"en"_s; }, &window);
        // Waits until English is in place; the tests look tiles up by their English titles and
        // labels.
        test::await(locale->setLocale(u"en"_s));
        new LocaleScope(locale, &window);
    }
    void TearDown() override
    {
        // The source is set through a free function, so without this the capabilities from
        // RendersTheOwnersHome would outlast the fixture and reach later tests.
        setOfficeHomeSource({});
        ApiFixture::TearDown();
    }

    // Makes a home for the user the navigator's root and shows it. A test may call this more than
    // once, as the close-button test does; the new home then takes the old one's place as root.
    CabinetScreen *openHome(const QString &userId)
    {
        // Built inside the window, so it reads the window's language from the start.
        auto *home = new CabinetScreen(TovuApi(server.locationId()), venueUser(server, userId),
                                       navigator);
        navigator->setRoot(home);
        window.show();
        QApplication::processEvents();
        return home;
    }

    // Needs the group as well as the label, because a label can repeat: "Stations" is in both Menu
    // and Account. Null means the tile isn't shown, which the lock test uses as its sign of
    // missing rights. The result points at the list's own element, not a copy, so it lasts no
    // longer than that list.
    const GroupTile *findTile(CabinetScreen *home, const QString &group, const QString &label)
    {
        for (const TileGroup &g : home->shownGroups())
            if (g.title == group)
                for (const GroupTile &t : g.tiles)
                    if (t.label == label)
                        return &t;
        return nullptr;
    }

    test::FakePlugins plugins;
    // Destroyed before the base fixture's members, so the screens inside it go while their server
    // still exists.
    QWidget window;
    Navigator *navigator = nullptr;
    LocaleController *locale = nullptr;
};

TEST_F(CabinetScreenTest, TileOpensThePageOfItsScreenAndBackReturnsHome)
{
    CabinetScreen *home = openHome(QStringLiteral("u-manager"));
    struct Case
    {
        const char *group;
        const char *label;
        const char *screen;
    };
    for (const Case &c : {Case{"Menu", "Dishes", "MenuProductsScreen"},
                          Case{"Account", "Help Center", "HelpScreen"},
                          Case{"Cash register", "Receipts & refunds", "ReceiptsScreen"}}) {
        const GroupTile *tile
            = findTile(home, QString::fromUtf8(c.group), QString::fromUtf8(c.label));
        ASSERT_NE(tile, nullptr) << c.label;
        tile->onTap();
        // The cast doubles as the check that the tap opened a page of this type; if the home were
        // still on top it would give null.
        auto *page = qobject_cast<PendingScreenPage *>(navigator->topPage());
        ASSERT_NE(page, nullptr) << c.label;
        EXPECT_EQ(page->screenName(), QString::fromLatin1(c.screen));
        // The home plus the opened page. A third would mean the page of the previous round was
        // never removed.
        EXPECT_EQ(navigator->pageCount(), 2);
        auto *back = page->findChild<OfficeFooterBar *>()->backButton();
        ASSERT_NE(back, nullptr);
        back->click();
        // Going back may take some turns of the event loop, and the next round's page count is
        // only right once it has finished.
        ASSERT_TRUE(test::waitUntil([&] { return navigator->topPage() == home; },
                                    std::chrono::seconds(2)));
    }
    // The home itself is never popped.
    EXPECT_FALSE(navigator->pop());
}

TEST_F(CabinetScreenTest, LockAsksForThePinAndTheAcceptedUserTakesOver)
{
    CabinetScreen *home = openHome(QStringLiteral("u-cashier"));
    EXPECT_EQ(home->shownGroups().first().title, QStringLiteral("Madina Yusupova"));
    // The starting point for the last check: the cashier has no Dishes tile, so its later
    // appearance proves that the tiles were rebuilt for the new user.
    EXPECT_EQ(findTile(home, QStringLiteral("Menu"), QStringLiteral("Dishes")), nullptr);

    auto *lockButton = home->findChild<QAbstractButton *>(QStringLiteral("cabinetLock"));
    ASSERT_NE(lockButton, nullptr);
    lockButton->click();
    QApplication::processEvents();
    auto *lockScreen = qobject_cast<LoginScreen *>(navigator->topPage());
    ASSERT_NE(lockScreen, nullptr);
    EXPECT_TRUE(lockScreen->state()->lockMode());

    // The fourth digit submits the PIN by itself; no confirming tap follows.
    for (int d : {2, 2, 2, 2})
        lockScreen->state()->tap(d);
    // Compares with the same pointer as before, so the home must be kept and given the new user,
    // not replaced by a new screen.
    ASSERT_TRUE(test::waitUntil([&] { return navigator->topPage() == home; },
                                std::chrono::seconds(5)));
    EXPECT_EQ(home->user().id, QStringLiteral("u-manager"));
    EXPECT_EQ(home->shownGroups().first().title, QStringLiteral("Aziz Rakhimov"));
    EXPECT_NE(findTile(home, QStringLiteral("Menu"), QStringLiteral("Dishes")), nullptr);
}

TEST_F(CabinetScreenTest, LockPageClosedWithoutAPinChangesNothing)
{
    CabinetScreen *home = openHome(QStringLiteral("u-cashier"));
    home->findChild<QAbstractButton *>(QStringLiteral("cabinetLock"))->click();
    QApplication::processEvents();
    ASSERT_NE(qobject_cast<LoginScreen *>(navigator->topPage()), nullptr);
    navigator->pop();
    ASSERT_TRUE(test::waitUntil([&] { return navigator->topPage() == home; },
                                std::chrono::seconds(2)));
    // Leaves time for anything still pending after the page closed, so a late change of user would
    // show up in the check below.
    QTest::qWait(20);
    EXPECT_EQ(home->user().id, QStringLiteral("u-cashier"));
}

TEST_F(CabinetScreenTest, SearchNarrowsTheGroupsOrSaysNothingFound)
{
    CabinetScreen *home = openHome(QStringLiteral("u-owner"));
    home->setQuery(QStringLiteral("stations"));
    // Read without processing events first, so setQuery has to update the shown groups before it
    // returns.
    QStringList shown;
    for (const TileGroup &g : home->shownGroups())
        for (const GroupTile &t : g.tiles)
            shown.append(g.title + u'/' + t.label);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Menu/Stations"), QStringLiteral("Account/Stations")}));
    home->setQuery(QStringLiteral("no such tile"));
    // Unlike the groups, the label is a widget, so events run before it is looked up.
    QApplication::processEvents();
    EXPECT_TRUE(home->shownGroups().isEmpty());
    auto *none = home->findChild<QLabel *>(QStringLiteral("cabinetNothingFound"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), QStringLiteral("Nothing found"));
}

TEST_F(CabinetScreenTest, CloseNeedsTheUsersOwnExitKey)
{
    struct Case
    {
        const char *user;
        bool enabled;
    };
    // The owner passes the office's checks by role but has no exit key of their own, so the button
    // is off; the manager's own list has the key.
    for (const Case &c : {Case{"u-owner", false}, Case{"u-manager", true}}) {
        CabinetScreen *home = openHome(QString::fromLatin1(c.user));
        auto *close = home->findChild<BarButton *>(QStringLiteral("cabinetClose"));
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->isButtonEnabled(), c.enabled) << c.user;
    }
}

TEST_F(CabinetScreenTest, RendersTheOwnersHome)
{
    // Has to be set before the home is built, so that its first plan already sees these
    // capabilities.
    setOfficeHomeSource({.capabilities = [] {
        Capabilities caps;
        caps.tableService = caps.reservationsEnabled = caps.kdsEnabled = caps.menuScoped = true;
        return std::optional<Capabilities>(caps);
    }});
    CabinetScreen *home = openHome(QStringLiteral("u-owner"));
    // Gives layout and painting time to settle before the window is captured.
    QTest::qWait(50);
    const QImage image = window.grab().toImage();
    // The picture is saved for a person to look at. The test compares no pixels, it only requires
    // that saving works.
    const QString path = test::artifactsDir() + QStringLiteral("/office_home_owner.png");
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    ASSERT_NE(home->grid(), nullptr);
    EXPECT_EQ(home->grid()->mode(), TileColumnGrid::Mode::Columns);
    // Bookings aren't in the owner's base set, so finding the tile proves that the home read the
    // source set above.
    EXPECT_NE(findTile(home, QStringLiteral("Guests"), QStringLiteral("Bookings")), nullptr);
}

} // namespace
