// The till's tools hub: its groups for each shift and staff member, the store's notification
// switching the cash register's group without a tap, a failing personal summary, Switch user and
// Back, the service tiles, a language switch on a built hub, and renders in Russian and Arabic.

#include "offline/offline_fixture.h"

#include "format.h"
#include "hub_screen.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "office_render.h"
#include "pending_screen_page.h"
#include "screen_host.h"
#include "standin_server.h"

#include <QRegularExpression>
#include <QTest>

#include <stdexcept>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// Reads the literals as UTF-8; the expected texts here hold a curly apostrophe and Cyrillic, which
// a Latin-1 reading would spoil.
QString str(const char *s)
{
    return QString::fromUtf8(s);
}

RosterUser staffMember(const char *name, QStringList permissions, const char *role = "staff")
{
    RosterUser u;
    u.id = str("u-") + str(name).toLower();
    u.name = str(name);
    u.role = str(role);
    u.permissions = std::move(permissions);
    u.accessTypes = {str("till")};
    return u;
}

// The pointer leads into the caller's list and holds only while that list lives unchanged, so the
// tests look a group up again after something may have rebuilt it. Null when no group has the id.
const TileGroup *group(const QList<TileGroup> &groups, const char *id)
{
    for (const TileGroup &g : groups)
        if (g.id == QLatin1String(id))
            return &g;
    return nullptr;
}

// A missing group gives an empty list, so the comparison fails with both lists printed instead of
// a crash.
QStringList labels(const TileGroup *g)
{
    QStringList out;
    if (g)
        for (const GroupTile &t : g->tiles)
            out << t.label;
    return out;
}

// Searches across the groups and gives the first tile with this label. The label is the translated
// text, so it must be in the language the groups were built in.
const GroupTile *tile(const QList<TileGroup> &groups, const QString &label)
{
    for (const TileGroup &g : groups)
        for (const GroupTile &t : g.tiles)
            if (t.label == label)
                return &t;
    return nullptr;
}

// ---- the groups, without a screen

struct GroupCase
{
    const char *name;
    bool orderPay;
    std::optional<bool> waiterCash; // none: no menu feed cached
    // Kept apart from openedAt, because a stored shift can have an id without a valid opening
    // time.
    bool shiftId;
    bool openedAt;
    const char *manager; // null: the stored shift names no opener
    bool personalOpen;
    const char *cashSubtitle; // a pattern
    const char *shiftTile;
    bool waitersTile;
};

// The header goes by the opening time and the tile by the shift's id. The second row has an id but
// no time, so it reads "isn't open" and yet offers "Close shift", and its manager isn't named. The
// waiters' tile needs both order.pay and a cached feed with waiter cash on; here only the first
// row has both.
const GroupCase GroupCases[] = {
    {"no shift",
     true,
     true,
     false,
     false,
     nullptr,
     false,
     "^The shift isn’t open$",
     "Open shift",
     true},
    {"no valid opening time",
     true,
     false,
     true,
     false,
     "Aziz",
     false,
     "^The shift isn’t open$",
     "Close shift",
     false},
    {"open with its manager",
     true,
     false,
     true,
     true,
     "Aziz",
     true,
     "^Shift open since .+\nManager: Aziz\nCashier: Madina Y\\.$",
     "Close shift",
     false},
    {"open without an opener",
     true,
     false,
     true,
     true,
     nullptr,
     false,
     "^Shift open since .+\nCashier: Madina Y\\.$",
     "Close shift",
     false},
    {"waiter cash, no order.pay",
     false,
     true,
     true,
     true,
     nullptr,
     false,
     "^Shift open since",
     "Close shift",
     false},
    {"no feed cached",
     true,
     std::nullopt,
     true,
     true,
     nullptr,
     false,
     "^Shift open since",
     "Close shift",
     false},
};

TEST(HubGroups, FollowTheShiftTheStaffMemberAndTheCapabilities)
{
    // No page is shown: the host only lends its navigator as the context from which the groups
    // take their language.
    ScreenHost host(ScreenHost::Options{.language = str("en")});
    QWidget *context = host.navigator();
    for (const GroupCase &c : GroupCases) {
        SCOPED_TRACE(c.name);
        HubInputs in;
        in.user = staffMember("Madina", c.orderPay ? QStringList{str("order.pay")} : QStringList{});
        if (c.personalOpen)
            in.personalSince = QDateTime(QDate(2025, 3, 5), QTime(9, 5));
        if (c.shiftId)
            in.shift.id = str("shift-1");
        if (c.openedAt)
            in.shift.openedAt = QDateTime(QDate(2025, 3, 5), QTime(8, 0));
        if (c.manager)
            in.shift.managerName = str(c.manager);
        // Differs from the user's name on purpose: the cashier line must read "Madina Y." while
        // the personal group's title stays "Madina".
        in.shift.receiptCashierName = str("Madina Y.");
        // Tests whether the row has a feed at all, not whether waiter cash is on. Without one
        // in.capabilities stays empty, which is a different input from a feed that says false.
        if (c.waiterCash) {
            Capabilities caps;
            caps.waiterCashEnabled = *c.waiterCash;
            in.capabilities = caps;
        }
        QList<OfficeTile> tapped;
        int switches = 0;
        // The tiles keep these two callbacks, which refer to tapped and switches, so the groups
        // mustn't be used beyond this round of the loop.
        const QList<TileGroup> groups = hubGroups(
            context, in, [&](OfficeTile t) { tapped << t; }, [&] { ++switches; });

        ASSERT_EQ(groups.size(), 3);
        const TileGroup *personal = group(groups, "personal");
        ASSERT_NE(personal, nullptr);
        EXPECT_EQ(personal->title, str("Madina"));
        EXPECT_TRUE(personal->centerSubtitle);
        EXPECT_FALSE(personal->wide);
        if (c.personalOpen) {
            EXPECT_TRUE(personal->subtitle->startsWith(str("On shift since\n")));
            EXPECT_EQ(labels(personal), (QStringList{str("Close personal shift"), str("My page")}));
        } else {
            EXPECT_EQ(personal->subtitle, str("Personal shift is not open"));
            EXPECT_EQ(labels(personal), (QStringList{str("Open personal shift"), str("My page")}));
        }

        const TileGroup *cash = group(groups, "cashRegister");
        ASSERT_NE(cash, nullptr);
        EXPECT_EQ(cash->title, str("Cash register"));
        EXPECT_TRUE(cash->wide);
        EXPECT_FALSE(cash->centerSubtitle);
        // The dot doesn't match a line break, so ".+\nCashier" allows no line between the opening
        // time and the cashier. A manager line without an opener would fail here.
        EXPECT_TRUE(QRegularExpression(str(c.cashSubtitle)).match(*cash->subtitle).hasMatch())
            << cash->subtitle->toStdString();
        // The order is compared too: the shift tile stands fourth, and the waiters' tile comes
        // last when there is one.
        QStringList expected{str("Cash in"),
                             str("Cash out"),
                             str("X report"),
                             str(c.shiftTile),
                             str("Switch user"),
                             str("Open cash drawer")};
        if (c.waitersTile)
            expected << str("Cash from waiters");
        EXPECT_EQ(labels(cash), expected);

        const TileGroup *service = group(groups, "service");
        ASSERT_NE(service, nullptr);
        EXPECT_EQ(service->title, str("Service"));
        EXPECT_FALSE(service->subtitle.has_value());
        EXPECT_EQ(labels(service),
                  (QStringList{str("Receipts & refunds"),
                               str("Stop list"),
                               str("Receipt printer"),
                               str("Customer display")}));

        // Every tile but Switch user runs its route; Switch user only answers.
        for (const TileGroup &g : groups)
            for (const GroupTile &t : g.tiles)
                t.onTap();
        // Each tile was tapped once, so a second tile wired to this callback would show as 2.
        EXPECT_EQ(switches, 1);
        // The cash group without Switch user, then two personal and four service tiles: 6 - 1 + 2
        // + 4 = 11, or 12 with the waiters' tile.
        EXPECT_EQ(tapped.size(), expected.size() - 1 + 2 + 4);
        EXPECT_TRUE(tapped.contains(OfficeTile::shiftToggle));
        EXPECT_EQ(tapped.contains(OfficeTile::cashFromWaiters), c.waitersTile);
    }
}

// ---- the screen over a store and the stand-in

class HubScreenTest : public OfflineFixture
{
protected:
    void SetUp() override
    {
        OfflineFixture::SetUp();
        // The address given to the API on the next line has to name a port that is already open; 0
        // means that listening failed.
        ASSERT_NE(server.listen(), 0);
        setApiBase(server.baseUrl());
        // The store then syncs only when a test asks for it, so a sync in the background can't
        // change the groups between two checks.
        store().setAutomaticSync(false);
        // Stands in for the request for the personal shift. It has no co_await, so it finishes
        // within the call; a throw is kept in the task and reaches the hub when it awaits the
        // answer.
        setHubScreenSource({.personalOpenSince
                            = [this](TovuApi, RosterUser) -> QCoro::Task<std::optional<QDateTime>> {
            // Counted before the throw, so failed asks count as well and a test can wait for them.
            ++personalAsks;
            if (personalFails)
                throw std::runtime_error("no connection");
            // A copy: the fixture's value stays for the next answer.
            const std::optional<QDateTime> since = personalSince;
            co_return since;
        }});
    }
    void TearDown() override
    {
        // The hub listens to the store, so the window goes before the base fixture takes the store
        // down.
        host.reset();
        OfflineFixture::TearDown();
    }

    // Puts the hub over an empty page, so that Back has a page to return to. The push runs on as a
    // task in answer until the hub closes; a test that wants the result awaits it there.
    HubScreen *open(const char *language = "en", QSize size = {1280, 800})
    {
        host = std::make_unique<ScreenHost>(ScreenHost::Options{
            .size = size,
            .language = str(language),
            .direction = str(language) == u"ar" ? Qt::RightToLeft : Qt::LeftToRight});
        host->show(new QWidget);
        auto *hub = new HubScreen(TovuApi(server.locationId()), cashier());
        answer = host->navigator()->push<QString>(hub);
        settle();
        return hub;
    }

    RosterUser cashier() const
    {
        RosterUser u = staffMember("Madina", {str("order.pay"), str("cash.manage")});
        u.id = str("u-cashier");
        return u;
    }

    // Automatic syncs are off, so the first sync is run by hand; it brings the feed and the shift
    // that the hub reads.
    void startStore()
    {
        test::await(store().start(server.locationId()));
        test::await(store().sync());
    }

    // Empty when the group or its subtitle is missing, so a waiting test simply looks again.
    QString cashSubtitle(HubScreen *hub) const
    {
        const TileGroup *g = group(hub->shownGroups(), "cashRegister");
        return g && g->subtitle ? *g->subtitle : QString();
    }

    standin::StandinServer server;
    std::unique_ptr<ScreenHost> host;
    // The outer optional is empty until open(); the inner one is empty when the hub closes without
    // an answer.
    std::optional<QCoro::Task<std::optional<QString>>> answer;
    std::optional<QDateTime> personalSince;
    bool personalFails = false;
    int personalAsks = 0;
};

TEST_F(HubScreenTest, TheStoresNotificationAloneSwitchesTheCashGroupToTheOpenShift)
{
    startStore();
    // Without this the test could pass on a shift that was open from the start.
    ASSERT_FALSE(store().shiftId().has_value());
    HubScreen *hub = open();
    EXPECT_EQ(cashSubtitle(hub), str("The shift isn’t open"));
    EXPECT_NE(tile(hub->shownGroups(), str("Open shift")), nullptr);

    // The shift opens elsewhere (the office, another till's sync): no tap on the hub.
    test::await(store().openShift(str("u-manager"), 0));
    // Nothing here touches the hub, so only the store's own notification can bring the new header.
    ASSERT_TRUE(
        waitUntil([&] { return cashSubtitle(hub).startsWith(str("Shift open since ")); }, 5s))
        << cashSubtitle(hub).toStdString();
    EXPECT_TRUE(cashSubtitle(hub).endsWith(str("\nCashier: Madina")));
    EXPECT_NE(tile(hub->shownGroups(), str("Close shift")), nullptr);
    // The tile is replaced, not added next to the old one.
    EXPECT_EQ(tile(hub->shownGroups(), str("Open shift")), nullptr);
}

TEST_F(HubScreenTest, AFailingPersonalSummaryKeepsWhatTheHeaderShowed)
{
    personalFails = true;
    HubScreen *hub = open();
    // The hub asks once by itself when it opens; the wait makes sure that the failure has happened
    // before the header is read.
    ASSERT_TRUE(waitUntil([&] { return personalAsks == 1; }, 5s));
    settle();
    const TileGroup *personal = group(hub->shownGroups(), "personal");
    ASSERT_NE(personal, nullptr);
    EXPECT_EQ(personal->subtitle, str("Personal shift is not open"));
    EXPECT_EQ(labels(personal).first(), str("Open personal shift"));

    // Read once, the start stands through a later failure.
    personalFails = false;
    personalSince = QDateTime(QDate(2025, 3, 5), QTime(9, 5));
    // Called directly, first with an answer and then with a failure, so the second call has a
    // known start to keep.
    test::await(hub->state().loadPersonalStatus());
    personalFails = true;
    test::await(hub->state().loadPersonalStatus());
    personal = group(hub->shownGroups(), "personal");
    // Built with the program's own formatter, so the test checks which time is shown and not how
    // dates are written.
    EXPECT_EQ(personal->subtitle, QString(str("On shift since\n") + fmtDateTime(*personalSince)));
    EXPECT_EQ(labels(personal).first(), str("Close personal shift"));
}

TEST_F(HubScreenTest, SwitchUserAnswersAndBackAnswersNothing)
{
    HubScreen *hub = open();
    tile(hub->shownGroups(), str("Switch user"))->onTap();
    // Awaiting moves the task out of the member, so it can be read once only; the next open() puts
    // a new one in.
    const std::optional<QString> switched = test::await(std::move(*answer));
    EXPECT_EQ(switched, str("switch-cashier"));

    hub = open();
    auto *footer = hub->findChild<OfficeFooterBar *>();
    ASSERT_NE(footer, nullptr);
    QTest::mouseClick(footer->backButton(), Qt::LeftButton);
    const std::optional<QString> back = test::await(std::move(*answer));
    // No value, as opposed to an empty string: this is how the caller tells Back from Switch user.
    EXPECT_FALSE(back.has_value());
}

TEST_F(HubScreenTest, ServiceTilesOpenTheirScreensOrNameThem)
{
    struct Case
    {
        const char *tile;
        const char *screen; // the screen's class, or the name on its pending page
        bool built;
    };
    const Case cases[] = {
        {"Receipts & refunds", "tovu::ReceiptsScreen", true},
        {"Cash from waiters", "tovu::WaiterDebtsScreen", true},
        {"Receipt printer", "tovu::PrinterSettingsScreen", true},
        {"Customer display", "tovu::CustomerDisplaySettingsScreen", true},
        {"Stop list", "tovu::StopListScreen", true},
    };
    startStore(); // the sample feed has waiter cash on
    HubScreen *hub = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tile);
        // Looked up again for each row, because the groups may have been rebuilt since the last
        // screen closed.
        const GroupTile *t = tile(hub->shownGroups(), str(c.tile));
        ASSERT_NE(t, nullptr);
        t->onTap();
        // Read right after the tap without a wait: the screen is pushed within the tile's own
        // call.
        QWidget *top = host->navigator()->topPage();
        ASSERT_NE(top, nullptr);
        if (c.built) {
            // The meta-object gives the class name with its namespace, hence the "tovu::" in the
            // table.
            EXPECT_STREQ(top->metaObject()->className(), c.screen);
        } else {
            auto *page = qobject_cast<PendingScreenPage *>(top);
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->screenName(), str(c.screen));
        }
        // Closing it shows the hub again.
        host->navigator()->pop();
        settle();
        // The same hub object must come back, not a new one.
        EXPECT_EQ(host->navigator()->topPage(), hub);
    }
}

TEST_F(HubScreenTest, ALanguageSwitchRereadsEveryText)
{
    HubScreen *hub = open("ru");
    // Shows that the hub really was in Russian first; otherwise the search for leftovers below
    // would prove nothing.
    EXPECT_NE(tile(hub->shownGroups(), str("Сменить пользователя")), nullptr);
    host->setLanguage(str("en"));
    settle();
    static const QRegularExpression cyrillic(str("[\\x{0400}-\\x{04FF}]"));
    for (const TileGroup &g : hub->shownGroups()) {
        // The service group has no subtitle, so a missing one is read as empty text.
        EXPECT_FALSE(cyrillic.match(g.subtitle.value_or(QString())).hasMatch())
            << g.id.toStdString();
        for (const GroupTile &t : g.tiles)
            EXPECT_FALSE(cyrillic.match(t.label).hasMatch()) << t.label.toStdString();
    }
    EXPECT_EQ(hub->findChild<OfficeAppBar *>()->title()->text(), str("Tools"));
}

class HubRender : public HubScreenTest, public ::testing::WithParamInterface<RenderLanguage>
{
};

TEST_P(HubRender, ShowsItsThreeGroupsWithTheirTiles)
{
    // The shift and the personal start are in place before the hub opens, so the picture shows the
    // long headers, which need the most room.
    startStore();
    test::await(store().openShift(str("u-manager"), 0));
    personalSince = QDateTime(QDate(2025, 3, 5), QTime(9, 5));
    HubScreen *hub = open(GetParam().code);
    // The personal start arrives through the hub's own question; the picture is taken only after
    // it was asked and the page has settled.
    ASSERT_TRUE(waitUntil([&] { return personalAsks == 1; }, 5s));
    settle();
    const QImage image = host->window()->grab().toImage();
    const QString path = artifactsDir() + str("/hub_%1.png").arg(QLatin1String(GetParam().code));
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    TileColumnGrid *grid = hub->grid();
    ASSERT_NE(grid, nullptr);
    // At the 1280 pixels that open() gives, the grid must lay the groups side by side; the checks
    // of single cards below rely on that.
    ASSERT_EQ(grid->mode(), TileColumnGrid::Mode::Columns);
    EXPECT_EQ(grid->columnCount(), 3);
    for (int i = 0; i < 3; ++i) {
        GroupColumnCard *card = grid->card(i);
        ASSERT_NE(card, nullptr);
        // Texts drawn on every card, and the card whole inside the page.
        EXPECT_GT(ink(image, card, host->window()), 400) << i;
        // The card's place is turned into window coordinates, the same as the picture's, so a card
        // cut off at an edge fails.
        const QRect area = areaOf(card, host->window());
        EXPECT_TRUE(QRect(QPoint(), image.size()).contains(area)) << i;
        // A card lower than its content needs at this width would clip its last tiles.
        EXPECT_GE(card->height(), card->heightFor(card->width())) << i;
    }
    EXPECT_GT(ink(image, hub->findChild<OfficeAppBar *>()->title(), host->window()), 30);
}

// The language code is the run's name, as in the picture's file name: ru and ar.
INSTANTIATE_TEST_SUITE_P(Languages,
                         HubRender,
                         ::testing::Values(RenderLanguage{"ru", Qt::LeftToRight},
                                           RenderLanguage{"ar", Qt::RightToLeft}),
                         [](const auto &info) { return std::string(info.param.code); });

} // namespace
