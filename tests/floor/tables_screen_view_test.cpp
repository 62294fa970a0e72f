// The tables screen as built: the empty location, the plan with its rail and the tables off the
// plan, the tile grid, the offline mark, the footer's buttons, Back as the first route, a language
// switch, and renders of every view and of the action menu in Russian and Arabic.

#include "floor/floor_fixture.h"

#include "chip.h"
#include "floor_plan_view.h"
#include "floor_tables_screen.h"
#include "floor_toast.h"
#include "format.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "option_picker.h"
#include "pixels.h"
#include "printer.h"
#include "printer_words.h"
#include "screen_host.h"
#include "slip_view.h"
#include "till_hooks.h"
#include "tovu_toast.h"

#include "i18n/floor_l10n.h"

#include <QApplication>
#include <QScrollArea>
#include <QTest>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// Main mixes m1 to m3, which have coordinates, with m4, which has none, so it shows a plan and one
// table off it. No Terrace table has coordinates, so that hall falls to tiles. Garden is a hall
// only because a decor object names it. The tests compare hall counts and list indexes, so moving
// or adding a table here changes their expected values.
constexpr std::string_view Feed = R"({"currency":"UZS","categories":[],"products":[],
 "capabilities":{"waiterCashEnabled":true},
 "tables":[
  {"id":"m1","name":"1","zone":"Main","x":40,"y":40,"seats":4},
  {"id":"m2","name":"2","zone":"Main","x":180,"y":40},
  {"id":"m3","name":"3","zone":"Main","x":320,"y":40,"shape":"circle"},
  {"id":"m4","name":"4","zone":"Main"},
  {"id":"t1","name":"T1","zone":"Terrace","seats":6},
  {"id":"t2","name":"T2","zone":"Terrace"},
  {"id":"t3","name":"T3","zone":"Terrace"}],
 "floorObjects":[{"kind":"rect","color":"#8B5E3C","label":"Bar","zone":"Main","x":40,"y":200,"width":300,"height":40},
                 {"kind":"rect","color":"#2F855A","label":"Pond","zone":"Garden","x":10,"y":10}]})";

// Times are set against the 14:00 clock of open(), and totals are in hundredths, so 500000 prints
// as 5 000 UZS. m1 belongs to another waiter, t1 and t2 to the signed-in user. zz names no table
// of Feed: it is left out of the hall counts but still takes a cell in the view of all tables.
constexpr std::string_view Summary = R"({"tables":[
  {"tableId":"m1","waiterId":"u-other","waiterName":"Ann","total":1500000,"guestCount":2,
   "openedAt":"2030-03-01T13:20:00","items":[{"name":"Плов","quantity":2},{"name":"Чай","quantity":1}]},
  {"tableId":"t1","waiterId":"u-me","waiterName":"Bekzod","total":500000,"prepState":"warn",
   "openedAt":"2030-03-01T13:50:00","items":[{"name":"Самса","quantity":3}]},
  {"tableId":"t2","waiterId":"u-me","total":250000,"billRequestedAt":"2030-03-01T13:55:00"},
  {"tableId":"zz","waiterId":"u-other","total":100}],
 "reservations":[{"id":"r1","tableId":"t3","guestName":"Karimov","guests":5,
                  "startsAt":"2030-03-01T15:00:00"}]})";

// A menu that is held but lists no tables, which brings up the empty body instead of a hall.
constexpr std::string_view NoTables
    = R"({"currency":"UZS","categories":[],"products":[],"tables":[]})";

// The id equals the waiterId of t1 and t2 in Summary, which makes those rows the user's own.
// order.pay adds splitting and closing the bill to the action menu. An empty access list gives a
// user who gets the quick check; the default waiter does not.
RosterUser waiter(QStringList accessTypes = {QStringLiteral("waiter")})
{
    RosterUser u;
    u.id = QStringLiteral("u-me");
    u.name = QStringLiteral("Bekzod");
    u.role = QStringLiteral("staff");
    u.permissions = {QStringLiteral("order.pay")};
    u.accessTypes = std::move(accessTypes);
    return u;
}

// Mounts a whole TablesScreen in a window over the store kept by the base fixture. A test calls
// holdFloor first, then open, and only then reads widgets or takes a picture, because the screen
// is built from what the store holds.
class TablesView : public FloorStoreFixture
{
protected:
    void SetUp() override
    {
        FloorStoreFixture::SetUp();
        // The screen's requests go to this loopback base, and the offline test counts on them
        // failing: that is what turns tablesLive() false.
        setApiBase(closedLoopbackBase());
    }
    void TearDown() override
    {
        // The window goes first, while the store and the routes it was opened over are still in
        // place. The base teardown comes last, the reverse of SetUp.
        host.reset();
        // One test installs a sign-in route that captures a local string by reference. Clearing
        // the table keeps a later test from calling into a variable that is gone.
        setOfficeRoutes({});
        FloorStoreFixture::TearDown();
    }
    // Pushes the screen over a blank page, so Back has something to pop to and the page count is
    // 2. With programDialogs the program's own factory builds the screen and a tap raises real
    // modals that can be drawn. Without it, each dialog request goes to script, which records it
    // and gives the answers a test has queued.
    TablesScreen *open(const char *language = "en",
                       RosterUser user = waiter(),
                       bool programDialogs = false,
                       QSize size = QSize(1280, 800))
    {
        ScreenHost::Options options;
        options.language = QString::fromUtf8(language);
        options.size = size;
        // Taken from the language, so that the Arabic renders are laid out right to left.
        options.direction = layoutDirectionFor(options.language);
        // Amounts are formatted in the interface language, as the program's root view sets it.
        options.formatsInItsLanguage = true;
        host = std::make_unique<ScreenHost>(options);
        host->show(new QWidget);
        screen = programDialogs
                     ? makeTablesScreen(TovuApi(Loc), std::move(user), true)
                     : new TablesScreen(TovuApi(Loc), std::move(user), true, [this](QWidget *) {
                           return scriptedContext(script);
                       });
        // The state and the plan view keep separate clocks, and both are pinned to 14:00 on the
        // day used in Summary. With either left on real time, ages such as 10 min would change
        // from run to run.
        screen->state().setClock([] { return QDateTime(QDate(2030, 3, 1), QTime(14, 0)); });
        // Without a delay a simulated click acts at once, and the menu test need not sit out a
        // timer.
        screen->planView()->setTapDelay(0);
        screen->planView()->setClock([] { return QDateTime(QDate(2030, 3, 1), QTime(14, 0)); });
        host->navigator()->pushPage(screen);
        QApplication::processEvents();
        return screen;
    }
    // Runs pending events first, so the picture shows the last state change. In RGB32 the alpha
    // byte reads as 0xFF, which is why the colours compared below are written with it.
    QImage grab() const
    {
        QApplication::processEvents();
        return host->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Turns a widget's own coordinates into those of the window, which are the ones grab()
    // returns. A null rectangle stands for the whole widget, so a check on one tile or cell has to
    // pass that part's rectangle.
    QRect inWindow(const QWidget *w, QRectF r = {}) const
    {
        if (r.isNull())
            r = QRectF(QPointF(), QSizeF(w->size()));
        return r.translated(w->mapTo(host->window(), QPoint())).toRect();
    }
    // ASSERT_TRUE leaves this function only. A failed save marks the test as failed, yet the
    // caller goes on to its pixel checks.
    void save(const QImage &image, const QString &name) const
    {
        ASSERT_TRUE(image.save(artifactsDir() + QStringLiteral("/tables_") + name
                               + QStringLiteral(".png")));
    }
    // Reads the properties set on the buttons, not their drawn text. "Main 1/4" is the hall's
    // label, a space, and its busy and total tables.
    QStringList hallLabels() const
    {
        QStringList out;
        for (QWidget *b : screen->hallButtons())
            out << b->property("hallLabel").toString() + u' ' + b->property("hallCount").toString();
        return out;
    }
    // Every text a person can read in the screen's widgets (labels, bar captions, painted views).
    QStringList shownTexts() const
    {
        QStringList out{screen->appBar()->title()->text()};
        // isVisibleTo(screen) leaves out the texts of bodies that are hidden at the moment. It
        // judges relative to the screen, so it does not matter whether the window itself is
        // exposed.
        for (const KitText *t : screen->findChildren<KitText *>())
            if (t->isVisibleTo(screen))
                out << t->text();
        for (const BarButton *b : screen->findChildren<BarButton *>())
            if (b->isVisibleTo(screen))
                out << b->label();
        // Tiles draw their own text and have no label widgets for findChildren to return, so the
        // grid is asked for each tile's strings.
        if (screen->tileGrid()->isVisibleTo(screen))
            for (int i = 0; i < screen->tileGrid()->tiles().size(); ++i)
                out << screen->tileGrid()->tileTexts(i);
        return out;
    }

    std::shared_ptr<ScriptedTableDialogs> script = std::make_shared<ScriptedTableDialogs>();
    std::unique_ptr<ScreenHost> host;
    // Not owned by the fixture: the page is handed to the host, so the pointer must not be used
    // once host is reset or replaced.
    TablesScreen *screen = nullptr;
};

} // namespace

TEST_F(TablesView, ALocationWithoutTablesSaysSoAndKeepsBackAndTheQuickCheck)
{
    holdFloor(NoTables);
    // An empty access list counts as till access. With the default waiter the quick check would be
    // hidden for a reason that has nothing to do with the missing tables.
    open("en", waiter({}));
    EXPECT_EQ(screen->shownBody(), QStringLiteral("empty"));
    EXPECT_EQ(screen->emptyText()->text(),
              QStringLiteral("No tables set up yet. Add them in Tovu Web → Tables."));
    for (TablesMode mode : {TablesMode::plan, TablesMode::all, TablesMode::byWaiter})
        EXPECT_FALSE(screen->viewButton(mode)->isVisibleTo(screen));
    EXPECT_TRUE(screen->footer()->backButton()->isVisibleTo(screen));
    EXPECT_TRUE(screen->quickCheckButton()->isVisibleTo(screen)) << "no access types: the till";
}

TEST_F(TablesView, ThePlanShowsTheHallRailAndTheTablesOffThePlan)
{
    holdFloor(Feed, Summary);
    open();
    EXPECT_EQ(screen->title(), QStringLiteral("Waiter · Bekzod"));
    EXPECT_EQ(screen->shownBody(), QStringLiteral("plan"));
    // Busy over total: in Main only m1 of four is open, in Terrace t1 and t2 of three. Garden,
    // known from decor alone, comes after the halls that have tables and counts zero of zero.
    EXPECT_EQ(hallLabels(), strs({"Main 1/4", "Terrace 2/3", "Garden 0/0"}));
    EXPECT_TRUE(screen->hallButtons()[0]->property("hallSelected").toBool());
    EXPECT_EQ(screen->planView()->placedTables().size(), 3);
    // ASSERT, not EXPECT, because the lines below index into this list.
    ASSERT_EQ(screen->offPlanChips().size(), 1);
    EXPECT_EQ(screen->offPlanChips()[0]->property("tableName").toString(), QStringLiteral("4"));
    EXPECT_TRUE(screen->offPlanStrip()->isVisibleTo(screen));
    EXPECT_FALSE(screen->quickCheckButton()->isVisibleTo(screen)) << "a waiter only";
    EXPECT_EQ(screen->railWidth(), 190);

    // A chip of the strip is a table like any other: a free one asks for its guests.
    QTest::mouseClick(screen->offPlanChips()[0], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !script->numberAsks.isEmpty(); }, 5s));
    EXPECT_EQ(script->numberAsks[0].title, QStringLiteral("4: how many guests?"));

    // The terrace has no plan: its tiles.
    QTest::mouseClick(screen->hallButtons()[1], Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(screen->shownBody(), QStringLiteral("tiles"));
    TableTileGrid *tiles = screen->tileGrid();
    ASSERT_EQ(tiles->tiles().size(), 3);
    // Opened at 13:50 against a 14:00 clock gives 10 min, and warn reads as Almost due. The row of
    // t2 has neither a time nor a waiter's name: the missing time keeps its place as an empty
    // string, while the missing name is dropped, so the amount moves up one index.
    EXPECT_EQ(tiles->tileTexts(0), strs({"T1", "10 min", "Bekzod", "5 000 UZS", "Almost due"}));
    EXPECT_EQ(tiles->tileTexts(1), strs({"T2", "", "2 500 UZS", "Bill requested"}));
    EXPECT_EQ(tiles->tileTexts(2).first(), QStringLiteral("T3"));
    // The feed gives t3 no seats, and 2 is the number such a table falls back to.
    EXPECT_EQ(tiles->tileTexts(2)[1], QStringLiteral("Seats: 2"));
    EXPECT_TRUE(tiles->tiles()[2].reservation.has_value()) << "a free table shows its booking";
    // Three tiles leave most of a 1280 px window free, and they still may not stretch past this
    // width.
    EXPECT_LE(tiles->tileRect(0).width(), 156);

    // The garden holds decor only.
    QTest::mouseClick(screen->hallButtons()[2], Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(screen->shownBody(), QStringLiteral("hallEmpty"));
}

TEST_F(TablesView, FreeTilesReadOfflineAndTheMarkShowsWhenTheSummaryIsNotLive)
{
    holdFloor(Feed, Summary);
    open();
    // The store holds a summary it could not refresh (the server is out of reach).
    ASSERT_TRUE(waitUntil([] { return !OfflineStore::instance().tablesLive(); }, 5s));
    QApplication::processEvents();
    EXPECT_TRUE(screen->offlineMark()->isVisibleTo(screen));
    screen->state().chooseHall(QStringLiteral("Terrace"));
    // t3 has no summary row, so its text depends on whether the summary is live. Out of date, the
    // screen cannot claim that the table is free.
    EXPECT_EQ(screen->tileGrid()->tileTexts(2).last(), QStringLiteral("Offline"));
}

TEST_F(TablesView, BackAsTheFirstRouteHandsTheDeviceToThePinScreen)
{
    holdFloor(Feed, Summary);
    QString signedInAt;
    OfficeRouteTable routes;
    // Stands in for the PIN screen: it notes the location it was asked for and returns a blank
    // page with a name, by which the test recognises it at the end.
    routes.signIn = [&signedInAt](QString locationId) {
        signedInAt = locationId;
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("pinScreen"));
        return page;
    };
    setOfficeRoutes(routes);

    // Over another screen: back pops.
    open();
    ASSERT_EQ(host->navigator()->pageCount(), 2);
    screen->back();
    ASSERT_TRUE(waitUntil([&] { return host->navigator()->pageCount() == 1; }, 5s));
    EXPECT_TRUE(signedInAt.isEmpty());

    // As the only route: the PIN screen of the location replaces the stack.
    host = std::make_unique<ScreenHost>();
    screen = new TablesScreen(TovuApi(Loc), waiter(), true);
    // Shown as the root, not pushed over a blank page as open() does, so back() finds nothing to
    // pop.
    host->show(screen);
    screen->back();
    ASSERT_TRUE(waitUntil([&] { return host->navigator()->pageCount() == 1; }, 5s));
    // There is one page before and after alike, so the noted location and the page's name are what
    // show that the stack was replaced.
    EXPECT_EQ(signedInAt, Loc);
    EXPECT_EQ(host->navigator()->topPage()->objectName(), QStringLiteral("pinScreen"));
}

TEST_F(TablesView, ALanguageSwitchRereadsEveryText)
{
    holdFloor(Feed, Summary);
    open("en");
    // The terrace is shown as tiles, whose state and seat texts shownTexts() can read; it does not
    // read texts drawn on the plan.
    screen->state().chooseHall(QStringLiteral("Terrace"));
    const QStringList english = shownTexts();
    // These guard the checks after the switch: a word that was missing in English as well would
    // prove nothing by being missing in Russian.
    ASSERT_TRUE(english.contains(QStringLiteral("Almost due")));
    ASSERT_TRUE(english.contains(QStringLiteral("All tables")));
    host->setLanguage(QStringLiteral("ru"));
    QApplication::processEvents();
    const QStringList russian = shownTexts();
    EXPECT_EQ(screen->title(), QStringLiteral("Официант · Bekzod"));
    for (const char *word : {"Almost due",
                             "All tables",
                             "Floor plan",
                             "Waiters",
                             "Back",
                             "Bill requested",
                             "Seats: 2",
                             "Waiter · Bekzod",
                             "Hall"})
        EXPECT_FALSE(russian.contains(QString::fromUtf8(word))) << word;
    EXPECT_TRUE(russian.contains(floorL(QStringLiteral("ru")).almostDue));
    // Hall names come from the feed and not from the translations, so a switch leaves them as they
    // are.
    EXPECT_EQ(hallLabels()[1], QStringLiteral("Terrace 2/3"));
}

// Repeats each render per language and puts both view and language in the file name, as in
// plan_ru, so one run does not overwrite the picture of another.
class TablesRender : public TablesView, public ::testing::WithParamInterface<const char *>
{
protected:
    QString name(const char *view) const
    {
        return QString::fromUtf8(view) + u'_' + QString::fromUtf8(GetParam());
    }
};

TEST_P(TablesRender, EveryViewShowsItsTablesAndTexts)
{
    holdFloor(Feed, Summary);
    open(GetParam(), waiter({QStringLiteral("waiter"), QStringLiteral("till")}));
    const QRgb blue = 0xFF0071E3, white = 0xFFFFFFFF;

    // The plan with its rail.
    QImage image = grab();
    save(image, name("plan"));
    // The pixel limits here are loose lower bounds, since glyph shapes and smoothing differ
    // between fonts and scripts. They catch a view that drew nothing or used the wrong colour, not
    // a small shift.
    EXPECT_GT(distinctColours(image), 30);
    const QRect rail = inWindow(screen->hallButtons()[0]);
    // Main is the hall selected at first, so its button is filled with blue, with the white text
    // taking up the rest.
    EXPECT_GT(colourPixels(image, blue, rail), rail.width() * rail.height() / 2);
    EXPECT_GT(colourPixels(image, white, rail, 30), 20) << "the hall's name and count";
    const QRect strip = inWindow(screen->offPlanChips()[0]);
    EXPECT_GT(pixelsNear(image, white, 30, strip), 5) << "the chip's table name";
    const QRect footer = inWindow(screen->footer());
    EXPECT_GT(pixelsNear(image, white, 60, footer), 30) << "the footer's captions";
    const QRect plan = inWindow(screen->planView());
    EXPECT_GT(distinctColours(image.copy(plan)), 10) << "the painted plan";

    // The tiles of a hall without a plan.
    screen->state().chooseHall(QStringLiteral("Terrace"));
    image = grab();
    save(image, name("tiles"));
    TableTileGrid *tiles = screen->tileGrid();
    const QRect warnTile = inWindow(tiles, tiles->tileRect(0));
    EXPECT_GT(pixelsNear(image, 0xFFFFD60A, 30, warnTile), 60) << "the yellow border and state";
    EXPECT_GT(pixelsNear(image, white, 40, warnTile), 40) << "name, waiter and amount";
    const QRect freeTile = inWindow(tiles, tiles->tileRect(2));
    // t3 is free, and the colour of that state is grey, so yellow in the upper half of its tile
    // points to the booking badge.
    EXPECT_GT(pixelsNear(image, 0xFFFFD60A, 40, freeTile.adjusted(0, 0, 0, -freeTile.height() / 2)),
              10)
        << "the booking badge";
    EXPECT_LT(tiles->tileRect(2).right(), tiles->width() + 1) << "not clipped";

    // All tables by waiter.
    screen->state().setMode(TablesMode::all);
    image = grab();
    save(image, name("all"));
    WaiterTablesView *all = screen->allTablesView();
    ASSERT_TRUE(all->isVisible());
    const QRect own = inWindow(all, all->panelRect(0));
    EXPECT_GT(colourPixels(image, blue, own), own.width() * own.height() / 3);
    // Panel 0 is the user, who comes first in the grouping, and cell 0 is t1, whose warn state
    // fills the cell with yellow.
    const QRect cell = inWindow(all, all->cellRect(0, 0));
    EXPECT_GT(pixelsNear(image, 0xFFFFD60A, 20, cell), cell.width() * cell.height() / 3)
        << "the almost-due table of the user";
    EXPECT_GT(pixelsNear(image, 0xFF000000, 60, cell), 10) << "black text on yellow";
    // Panel 1 is u-other with the rows m1 and zz, so its cell 1 is zz, the table that Feed lacks.
    const QRect unknown = inWindow(all, all->cellRect(1, 1));
    EXPECT_GT(pixelsNear(image, white, 30, unknown), 5) << "the question mark";

    // One waiter's orders.
    screen->state().openWaiter(QStringLiteral("u-other"));
    image = grab();
    save(image, name("by_waiter"));
    WaiterOrdersView *byWaiter = screen->byWaiterView();
    ASSERT_TRUE(byWaiter->isVisible());
    EXPECT_FALSE(byWaiter->showsEmptyText());
    const QRect card = inWindow(byWaiter, byWaiter->cardRect(0));
    EXPECT_GT(pixelsNear(image, 0xFF0A84FF, 20, card), card.width() * 20) << "the header";
    EXPECT_GT(pixelsNear(image, white, 40, card), 80) << "the table, lines and total";
    // One line for each of the two items in m1's row.
    EXPECT_EQ(
        WaiterOrdersView::cardLines(screen->state().rows().value(QStringLiteral("m1"))).size(), 2);
}

TEST_P(TablesRender, TheActionMenuOfABusyTable)
{
    holdFloor(Feed, Summary);
    open(GetParam(), waiter(), true);
    FloorPlanView *plan = screen->planView();
    // Box 0 is m1, the first table placed. It is open in Summary, so a click brings the action
    // menu and not the question about guests.
    const QPoint at = plan->tableBox(0).center().toPoint();
    QTest::mouseClick(plan, Qt::LeftButton, {}, at);
    ASSERT_TRUE(waitUntil([&] { return host->inModal<OptionPicker>() != nullptr; }, 5s));
    OptionPicker *picker = host->inModal<OptionPicker>();
    QStringList labels;
    for (const Chip *chip : picker->chips())
        labels << chip->label();
    const FloorL &t = floorL(QString::fromUtf8(GetParam()));
    // Five basic actions plus the two that order.pay adds. Waiter cash is on in Feed, but the user
    // lacks the right for it, so it stays out. No bill was requested for m1, so closing the bill
    // comes last and not first.
    EXPECT_EQ(labels,
              (QStringList{t.addToOrder,
                           t.sendNextCourse,
                           t.preCheck,
                           t.moveItem,
                           t.mergeWithTable,
                           t.splitByGuest,
                           t.closeBill}));
    const QImage image = grab();
    save(image, name("menu"));
    for (const Chip *chip : picker->chips()) {
        const QRect r = inWindow(chip);
        EXPECT_TRUE(QRect(QPoint(), image.size()).contains(r)) << "not clipped";
        EXPECT_GT(distinctColours(image.copy(r)), 2) << chip->label().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, TablesRender, ::testing::Values("ru", "ar"));

namespace {

// The total agrees with the lines: 1 × 4500000 plus 2 × 450000 is 5400000. Names are given in
// Russian and Uzbek because the paper is printed in one or the other.
QCoro::Task<boost::json::object> previewTab()
{
    co_return json::parse(R"({"total":5400000,"visitNumber":7,"servedBy":["Bekzod"],
      "orders":[{"id":"o1","items":[{"name":{"ru":"Плов","uz":"Osh"},"quantity":1,"unitPrice":4500000},
                                     {"name":{"ru":"Чай","uz":"Choy"},"quantity":2,"unitPrice":450000}]}]})")
        .as_object();
}

} // namespace

// The pair is the interface language and the paper language. They are set apart from each other,
// and the second case uses two different ones.
class PreCheckRender : public TablesView,
                       public ::testing::WithParamInterface<std::pair<const char *, const char *>>
{
};

TEST_P(PreCheckRender, ThePreviewShowsTheBillOnPaperAndItsButton)
{
    const auto [language, paper] = GetParam();
    std::string feed(Feed);
    // The last closing brace belongs to the outermost object, so the settings become one more
    // member of it. The inserted text starts with a comma because members stand before it.
    feed.insert(feed.rfind('}'),
                std::string(R"(,"receiptSettings":{"language":")") + paper + R"("})");
    holdFloor(feed, Summary);
    open(language, waiter(), true);
    // The preview then takes its bill from previewTab() and needs no server. It has to be in place
    // before the action runs.
    screen->state().setTabFetch([](QString) { return previewTab(); });
    const MenuTable table = *screen->state().tableById(QStringLiteral("m1"));
    // The task is kept but not awaited, because the test has to go on and press a button while the
    // preview is still open.
    auto flow = screen->state().runAction(TableAction::precheck, table);
    ASSERT_TRUE(waitUntil([&] { return host->inModal<SlipView>() != nullptr; }, 5s));
    auto *button = host->inModal<KitButton>(QStringLiteral("tablePreviewPrint"));
    ASSERT_NE(button, nullptr);
    const FloorL &t = floorL(QString::fromUtf8(language));
    EXPECT_EQ(button->label(), t.printerNotSetUp) << "no printer on this device";
    const QImage image = grab();
    ASSERT_TRUE(image.save(artifactsDir() + QStringLiteral("/tables_precheck_")
                           + QString::fromUtf8(language) + u'_' + QString::fromUtf8(paper)
                           + QStringLiteral(".png")));
    SlipView *slip = host->inModal<SlipView>();
    const QRect paperArea = inWindow(slip);
    // Only the top left corner must lie in the window, so a slip longer than the visible area is
    // accepted.
    ASSERT_TRUE(QRect(QPoint(), image.size()).contains(paperArea.topLeft()));
    EXPECT_GT(pixelsNear(image, 0xFFF0F0F0, 20, paperArea),
              paperArea.width() * paperArea.height() / 2)
        << "light paper";
    EXPECT_GT(pixelsNear(image, 0xFF000000, 90, paperArea), 300) << "the bill's text";
    const QString words = paperLabels(QString::fromUtf8(paper)).guestBill;
    EXPECT_GT(distinctColours(image.copy(inWindow(button))), 2) << "the button's label";
    EXPECT_FALSE(words.isEmpty());

    // Pressed without a printer: the message, and the preview stays.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const ToastWidget *toast : host->window()->findChildren<ToastWidget *>())
                if (toast->message() == ReceiptPrinter::notConfiguredMessage())
                    return true;
            return false;
        },
        5s));
    EXPECT_NE(host->inModal<SlipView>(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Languages,
                         PreCheckRender,
                         ::testing::Values(std::pair("ru", "ru"), std::pair("ar", "uz")));
