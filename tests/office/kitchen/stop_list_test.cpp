// The stop list: its lines for a menu and a search text, and the switch over the stand-in: the
// right it needs, the change shown at once and taken back on a refusal, a lost connection, a
// server error or a malformed answer, a second turn while the first runs, and a language switch
// on the built screen.

#include "kitchen_office_fixture.h"

#include "i18n/tools_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "stop_list_screen.h"
#include "stop_list_view.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QTest>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using standin::Fault;

namespace {

// Both names matter: the line cases show the English one but search by either, so a Russian query
// can find a row labelled in English.
MenuProduct product(const char *id, const char *category, const char *ru, const char *en)
{
    MenuProduct p;
    p.id = qs(id);
    p.categoryId = qs(category);
    p.name.entries = {{qs("ru"), qs(ru)}, {qs("en"), qs(en)}};
    return p;
}

// An English name is enough here, because the line cases ask for their headings in English only.
MenuCategory category(const char *id, const char *en)
{
    MenuCategory c;
    c.id = qs(id);
    c.name.entries = {{qs("en"), qs(en)}};
    return c;
}

// Two categories, and a product whose category the menu does not have.
Menu smallMenu(QStringList stopped)
{
    Menu m;
    m.categories = {category("food", "Food"), category("drinks", "Drinks")};
    // The two foods stand on either side of the tea, so a category's section has to gather its
    // rows from the whole list: Pilaf and Samsa come out together under Food although Green Tea
    // lies between them.
    m.products = {product("plov", "food", "Плов", "Pilaf"),
                  product("tea", "drinks", "Чай", "Green Tea"),
                  product("samsa", "food", "Самса", "Samsa"),
                  product("old", "gone", "Старое", "Old dish")};
    m.stopListProductIds = std::move(stopped);
    return m;
}

// "# heading", a product's label, "label *" when stop-listed.
QStringList shown(const QList<StopListLine> &lines)
{
    // Folds kind, text and stop flag into one string per row, so a single comparison checks order,
    // headings and marks together.
    QStringList out;
    for (const StopListLine &l : lines)
        out << (l.kind == StopListLine::Kind::Heading
                    ? qs("# ") + l.text
                    : l.text + (l.stopped ? qs(" *") : QString()));
    return out;
}

} // namespace

// Without a query the stop-listed section comes first and the whole menu follows. With Samsa
// stopped that makes seven lines: the counted heading, Samsa, then the five lines of the plain
// menu with Samsa marked again. A query leaves only the categories that have a match.
TEST(StopListLines, FollowTheSearchTheStoppedSectionAndTheCategories)
{
    struct Case
    {
        const char *label;
        QStringList stopped;
        const char *query;
        QStringList lines;
    };
    // The query's outer blanks and its case don't count: "  ПЛОВ " finds Плов, and the row still
    // reads Pilaf because the lines are asked for in English. The dish of the missing category
    // shows while stopped, but a search for "old" gives no line at all, not even a heading.
    const Case cases[] = {
        {"nothing stopped",
         {},
         "",
         {qs("# Food"), qs("Pilaf"), qs("Samsa"), qs("# Drinks"), qs("Green Tea")}},
        {"a stopped product shows twice",
         {qs("samsa")},
         "",
         {qs("# Stop-listed now: 1"),
          qs("Samsa *"),
          qs("# Food"),
          qs("Pilaf"),
          qs("Samsa *"),
          qs("# Drinks"),
          qs("Green Tea")}},
        {"the stopped section in the menu's order",
         {qs("tea"), qs("plov")},
         "",
         {qs("# Stop-listed now: 2"),
          qs("Pilaf *"),
          qs("Green Tea *"),
          qs("# Food"),
          qs("Pilaf *"),
          qs("Samsa"),
          qs("# Drinks"),
          qs("Green Tea *")}},
        {"an unknown category only while stopped",
         {qs("old")},
         "",
         {qs("# Stop-listed now: 1"),
          qs("Old dish *"),
          qs("# Food"),
          qs("Pilaf"),
          qs("Samsa"),
          qs("# Drinks"),
          qs("Green Tea")}},
        {"a query hides the stopped section", {qs("samsa")}, "sam", {qs("# Food"), qs("Samsa *")}},
        {"another language, case and blanks", {}, "  ПЛОВ ", {qs("# Food"), qs("Pilaf")}},
        {"a query inside a word", {}, "TEA", {qs("# Drinks"), qs("Green Tea")}},
        {"an unknown category is not searched", {qs("old")}, "old", {}},
        {"nothing matches", {}, "pizza", {}},
    };
    const ToolsL &t = toolsL(qs("en"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The stop list is part of the menu, so each case builds its own. The folded names come
        // from that same menu, which keeps them in step with the products they are searched for.
        const Menu menu = smallMenu(c.stopped);
        EXPECT_EQ(shown(stopListLines(menu, stopListFoldedNames(menu), qs(c.query), u"en", t)),
                  c.lines);
    }
}

class StopListTest : public KitchenOfficeTest
{
protected:
    // The host has to be open before the screen is pushed onto it. The default user holds
    // stoplist.manage; a test about a missing right passes its own user.
    StopListScreen *open(RosterUser user = kitchenUser({qs("stoplist.manage")}))
    {
        openHost();
        return push(new StopListScreen(api(), std::move(user)));
    }

    // Reads the local store. A store without a menu also gives false, so a false answer alone
    // doesn't prove that a menu is loaded.
    bool stopped(const char *id) const
    {
        return store().menu() && store().menu()->stopListProductIds.contains(qs(id));
    }

    bool serverStopped(const char *id)
    {
        for (const auto &v : json::arrayOrEmpty(server.menu(), "stopListProductIds"))
            if (v.is_string() && json::jstr(qs(id)) == v.get_string())
                return true;
        return false;
    }

    // Gives the first product row with the label, or -1. A stopped product has two rows, and the
    // one in the upper section is returned. Rows shift as that section comes and goes, so an index
    // holds only until the next change.
    int rowOf(StopListScreen *screen, const char *label) const
    {
        const QList<StopListLine> &lines = screen->state()->lines();
        for (int i = 0; i < lines.size(); ++i)
            if (lines.at(i).kind == StopListLine::Kind::Product && lines.at(i).text == qs(label))
                return i;
        return -1;
    }
};

TEST_F(StopListTest, WithoutTheMenuItTellsSoAndOffersNoSwitches)
{
    // The store is not started in this test, so the screen opens with no menu to show.
    StopListScreen *screen = open();
    EXPECT_EQ(screen->state()->body(), StopListState::Body::NoMenu);
    EXPECT_TRUE(screen->message()->isVisibleTo(screen));
    EXPECT_EQ(screen->message()->text(),
              qs("The menu hasn’t loaded yet. Connect to the internet and it will load by itself"));
    EXPECT_EQ(screen->view()->rowCount(), 0);
}

TEST_F(StopListTest, AStopAndAReleaseReachTheServerAndTheStoreAtOnce)
{
    startStore();
    StopListScreen *screen = open();
    // The tester follows the model's signals for the rest of the test. In fatal mode an
    // inconsistent insert, removal or reset ends the run at once, at the change that caused it.
    QAbstractItemModelTester tester(screen->state()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int plov = rowOf(screen, "Plov");
    ASSERT_GE(plov, 0);
    // The checks right after this line run without waiting, so the store must change within the
    // call itself.
    screen->view()->turn(plov);
    EXPECT_TRUE(stopped("p-plov")) << "shown before the server answers";
    EXPECT_TRUE(screen->state()->busy(qs("p-plov")));
    const StopListModel *model = screen->state()->model();
    // The stop-listed section has just appeared on top, so the old index no longer points at Plov
    // and is looked up afresh.
    const int shownPlov = rowOf(screen, "Plov");
    EXPECT_TRUE(model->data(model->index(shownPlov), StopListModel::BusyRole).toBool());
    EXPECT_TRUE(model->data(model->index(shownPlov), StopListModel::StoppedRole).toBool());
    EXPECT_EQ(model->data(model->index(shownPlov), StopListModel::ProductIdRole), qs("p-plov"));
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->busy(qs("p-plov")); }, 10s));
    EXPECT_EQ(toast(), qs("“Plov” is now stop-listed"));
    EXPECT_TRUE(serverStopped("p-plov"));
    // A sync follows the change and may replace the menu, so the stop is checked again once the
    // request is over.
    ASSERT_TRUE(
        waitUntil([&] { return stopped("p-plov") && !screen->state()->lines().isEmpty(); }));
    EXPECT_EQ(screen->state()->lines().first().text, qs("Stop-listed now: 1"));

    screen->view()->turn(rowOf(screen, "Plov"));
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->busy(qs("p-plov")); }, 10s));
    EXPECT_EQ(toast(), qs("“Plov” is back on sale"));
    EXPECT_FALSE(serverStopped("p-plov"));
    // The feed of the first change's sync may land first; the fresh one after it decides.
    EXPECT_TRUE(waitUntil([&] { return !stopped("p-plov"); }, 10s));
    // One more full sync: the release has to survive a menu freshly read from the server, not only
    // the local edit.
    test::await(store().syncNow());
    EXPECT_FALSE(stopped("p-plov"));
}

TEST_F(StopListTest, WithoutTheRightNothingChangesAndNothingIsSentEvenForAnOwner)
{
    startStore();
    // The role is owner but the permission list lacks stoplist.manage, so the refusal must come
    // from the permission and not from the role.
    StopListScreen *screen = open(kitchenUser({qs("menu.manage")}, "owner"));
    // Forgets what starting the store has sent, so the count below covers only the turn.
    server.http().clearRequests();
    screen->view()->turn(rowOf(screen, "Plov"));
    settleEvents();
    EXPECT_EQ(toast(), qs("Your role can’t change the stop list"));
    EXPECT_FALSE(stopped("p-plov"));
    EXPECT_EQ(requestsTo("POST", "/api/stop-list"), 0);
}

TEST_F(StopListTest, AFailedChangeIsTakenBackWithItsToast)
{
    struct Case
    {
        const char *label;
        Fault fault;
        const char *toast;
    };
    // Only the refusal carries a message of its own, and its toast repeats that text. The three
    // other faults share one text, the malformed answer included, although there the server did
    // reply.
    const Case cases[] = {
        {"refused",
         Fault{.status = 409, .body = QByteArray(R"({"error":"Меню закрыто"})")},
         "Меню закрыто"},
        {"server error",
         Fault{.status = 500},
         "No connection to the server, the stop list can only be changed online"},
        {"no connection",
         Fault{.drop = true},
         "No connection to the server, the stop list can only be changed online"},
        {"malformed answer",
         Fault{.body = QByteArray("{not json")},
         "No connection to the server, the stop list can only be changed online"},
    };
    startStore();
    StopListScreen *screen = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        server.http().setFault(qs("POST"), qs("/api/stop-list"), c.fault);
        screen->view()->turn(rowOf(screen, "Plov"));
        EXPECT_TRUE(stopped("p-plov")) << "the switch turns at once";
        // The end of the busy state marks the request as settled; before it the store still shows
        // the turned switch.
        ASSERT_TRUE(waitUntil([&] { return !screen->state()->busy(qs("p-plov")); }, 10s));
        EXPECT_FALSE(stopped("p-plov")) << "and goes back";
        EXPECT_EQ(toast(), qs(c.toast));
        EXPECT_FALSE(serverStopped("p-plov"));
        EXPECT_EQ(shown(screen->state()->lines()).indexOf(qs("Plov *")), -1);
        // The next case sets its own fault on the same route, so this one is removed first.
        server.http().clearFaults();
    }
}

TEST_F(StopListTest, AScreenClosedWhileItsRequestRunsStillSettlesTheChangeSilently)
{
    struct Case
    {
        const char *label;
        Fault fault;
        bool kept;
    };
    // The delay of 300 ms keeps the request running while the test closes the screen. The dropped
    // connection must undo the change, the accepted one must keep it.
    const Case cases[] = {
        {"accepted", Fault{.delayMs = 300, .times = 1}, true},
        {"failed", Fault{.delayMs = 300, .drop = true}, false},
    };
    startStore();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case has its own product: Plov stays stopped after the first, so turning it again
        // would be a release and not a stop.
        const char *id = c.kept ? "p-plov" : "p-samsa";
        StopListScreen *screen = open();
        server.http().setFault(qs("POST"), qs("/api/stop-list"), c.fault);
        screen->view()->turn(rowOf(screen, c.kept ? "Plov" : "Samsa"));
        ASSERT_TRUE(stopped(id));
        host.reset(); // the screen closes while its request runs
        // Each case waits for the side that is still to change. When accepted, the store already
        // shows the stop and the server has to follow; when failed, the server never had it and
        // the store has to go back.
        ASSERT_TRUE(
            waitUntil([&] { return serverStopped(id) == c.kept && stopped(id) == c.kept; }, 10s));
        // Lets late events run, then checks again that none of them overturns the settled state.
        settleEvents();
        EXPECT_EQ(stopped(id), c.kept);
        server.http().clearFaults();
    }
}

TEST_F(StopListTest, ASecondTurnWhileTheFirstRunsIsIgnored)
{
    startStore();
    StopListScreen *screen = open();
    // The fault is used up by the first request, so Plov stays busy for a while and the request
    // for Samsa is answered without the delay.
    server.http().setFault(qs("POST"), qs("/api/stop-list"), Fault{.delayMs = 300, .times = 1});
    server.http().clearRequests();
    screen->view()->turn(rowOf(screen, "Plov"));
    // The first row now is Plov among the stop-listed: its switch is off while the change runs.
    screen->view()->turn(rowOf(screen, "Plov"));
    // Another product meanwhile goes its own way.
    screen->view()->turn(rowOf(screen, "Samsa"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return !screen->state()->busy(qs("p-plov")) && !screen->state()->busy(qs("p-samsa"));
        },
        10s));
    // Two stops are Plov's and Samsa's. A second turn of Plov let through would add a third POST
    // or a DELETE.
    EXPECT_EQ(requestsTo("POST", "/api/stop-list"), 2);
    EXPECT_EQ(requestsTo("DELETE", "/api/stop-list"), 0);
    EXPECT_TRUE(serverStopped("p-plov"));
    EXPECT_TRUE(serverStopped("p-samsa"));
}

TEST_F(StopListTest, TheKeyboardGoesFromProductToProductAndSpaceTurnsTheChosenOne)
{
    startStore();
    // Set in the store before the screen opens, so the list starts with a stop-listed section:
    // heading 0, Plov 1, category heading 2, its first product 3. The key presses below move
    // between rows 1 and 3.
    store().setStopped(qs("p-plov"), true);
    StopListScreen *screen = open();
    StopListView *view = screen->view();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(view->currentRow(), 1) << "the heading above is passed over";
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(view->currentRow(), 3) << "and the next category's heading";
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(view->currentRow(), 1);
    QTest::keyClick(view, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->busy(qs("p-plov")); }, 10s));
    EXPECT_EQ(toast(), qs("“Plov” is back on sale"));
}

TEST_F(StopListTest, TheSearchFieldFiltersAndTellsWhenNothingIsFound)
{
    startStore();
    StopListScreen *screen = open();
    screen->searchField()->setText(qs("zzzz"));
    settleEvents();
    EXPECT_EQ(screen->state()->body(), StopListState::Body::NothingFound);
    EXPECT_EQ(screen->message()->text(), qs("Nothing found. Check the spelling"));
    // The query is not part of the label Plov, so the row has to be found by something other than
    // its shown text. The leading blank must not matter either.
    screen->searchField()->setText(qs(" PALOV"));
    settleEvents();
    // Skips the category heading and compares the rest, so one product and no other may remain.
    EXPECT_EQ(shown(screen->state()->lines()).mid(1), QStringList{qs("Plov")});
    EXPECT_FALSE(screen->message()->isVisibleTo(screen));
}

TEST_F(StopListTest, ALanguageSwitchRereadsEveryText)
{
    startStore();
    store().setStopped(qs("p-plov"), true);
    StopListScreen *screen = open();
    host->setLanguage(qs("ru"));
    settleEvents();
    EXPECT_EQ(screen->searchField()->placeholderText(), qs("Поиск по меню"));
    EXPECT_TRUE(screen->state()->lines().first().text.startsWith(qs("Сейчас в стоп-листе")))
        << screen->state()->lines().first().text.toStdString();
    EXPECT_EQ(screen->state()->lines().at(1).text, qs("Плов"));
    // Three Latin letters in a row count as a text left in English; shorter runs pass. Hidden
    // texts are skipped, since they may belong to a state that is not on show.
    static const QRegularExpression latin(qs("[A-Za-z]{3,}"));
    for (const KitText *text : screen->findChildren<KitText *>()) {
        if (text->isVisibleTo(screen)) {
            EXPECT_FALSE(latin.match(text->text()).hasMatch()) << text->text().toStdString();
        }
    }
}
