// The menu by station: the grouping of the product list, the right it needs, the load's failures
// with their retry, and the cards that paint the names as chips.

#include "kitchen_office_fixture.h"

#include "kit_chrome.h"
#include "kit_widgets.h"
#include "menu_stations_screen.h"
#include "office_report_kit.h"

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using standin::Fault;

namespace {

// Turns each group into one line such as "Hot: Plov", so that a failed comparison shows the order
// of the groups and of the names together.
QStringList shown(const QList<StationGroup> &groups)
{
    QStringList out;
    for (const StationGroup &g : groups)
        out << g.station + qs(": ") + g.names.join(u',');
    return out;
}

} // namespace

TEST(MenuStationsTest, ProductsAreGroupedByTheirTrimmedStationWithTheUnassignedLast)
{
    struct Case
    {
        const char *label;
        const char *rows;
        QStringList groups;
    };
    // The third argument of a case is the expected order. Stations are compared by character code:
    // "G" (71) comes before "g" (103), so "Grill" and "grill" are two groups in that order, and
    // "Z" (90) comes before "É" (201). The group without a station stands outside this order, at
    // the end, and within a group the names keep the order of the list.
    const Case cases[] = {
        {"absent, empty and blank in one group, last",
         R"([{"name":"Tea"},{"name":"Plov","station":"Hot"},{"name":"Cola","station":""},
             {"name":"Soup","station":"   "},{"name":"Juice","station":null},
             {"name":"Beer","station":"Zbar"}])",
         {qs("Hot: Plov"), qs("Zbar: Beer"), qs("No station: Tea,Cola,Soup,Juice")}},
        {"a leading blank joins, another case stays apart and after",
         R"([{"name":"Steak","station":" Grill"},{"name":"Ribs","station":"grill"},
             {"name":"Kebab","station":"Grill"}])",
         {qs("Grill: Steak,Kebab"), qs("grill: Ribs")}},
        {"an unnamed product is an empty chip, counted",
         R"([{"station":"Bar"},{"name":"Tea","station":"Bar"}])",
         {qs("Bar: ,Tea")}},
        {"codes order the stations",
         R"([{"name":"a","station":"Émincé"},{"name":"b","station":"Zulu"}])",
         {qs("Zulu: b"), qs("Émincé: a")}},
        {"rows that are not objects are skipped",
         R"([1,"x",{"name":"Tea","station":"Bar"}])",
         {qs("Bar: Tea")}},
        {"no rows", "[]", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(shown(groupByStation(boost::json::parse(c.rows).as_array(), qs("No station"))),
                  c.groups);
    }
}

class MenuStationsScreenTest : public KitchenOfficeTest
{
protected:
    MenuStationsScreen *open(RosterUser user = kitchenUser({qs("menu.manage")}))
    {
        openHost();
        return push(new MenuStationsScreen(api(), std::move(user), qs("Stations")));
    }

    // True for either outcome, so a failed load ends the wait as quickly as a good one. The test
    // has to check afterwards which of the two it got.
    static bool loaded(MenuStationsScreen *s) { return s->state()->rows() || s->state()->error(); }

    QString productsPath() const { return qs("/api/pos/") + server.locationId() + qs("/products"); }
};

TEST_F(MenuStationsScreenTest, WithoutTheMenuRightEvenAnOwnerSeesNoAccessAndNoRetry)
{
    // The record is emptied first, so that the zero at the end speaks for this screen alone:
    // without the right, the products aren't even asked for.
    server.http().clearRequests();
    MenuStationsScreen *screen = open(kitchenUser({qs("settings.manage")}, "owner"));
    ASSERT_TRUE(waitUntil([&] { return loaded(screen); }));
    settleEvents();
    auto *error = screen->findChild<OfficeLoadError *>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message()->text(), qs("Your role doesn't have menu access"));
    EXPECT_EQ(error->retryButton(), nullptr);
    EXPECT_EQ(requestsTo("GET", "/products"), 0);
}

TEST_F(MenuStationsScreenTest, TheSampleMenuShowsACardPerStationWithItsChips)
{
    MenuStationsScreen *screen = open();
    ASSERT_TRUE(waitUntil([&] { return loaded(screen); }, 10s));
    settleEvents();
    ASSERT_FALSE(screen->state()->error());
    // The store isn't started in this test; the cards come from the screen's own request to the
    // server.
    const QList<StationCard *> cards = screen->cards();
    ASSERT_FALSE(cards.isEmpty());
    QStringList headings;
    for (const StationCard *card : cards) {
        headings << card->heading();
        // One rectangle per name, unnamed products included, and each must lie inside its card, so
        // a card has to grow with its rows of chips.
        EXPECT_EQ(card->chipRects().size(), card->group().names.size());
        for (const QRect &chip : card->chipRects())
            EXPECT_TRUE(card->rect().contains(chip)) << card->heading().toStdString();
    }
    // filter() keeps the headings that contain the text, so a size of 1 means that the station has
    // one card and wasn't split into several.
    EXPECT_TRUE(headings.filter(qs("Горячий цех · ")).size() == 1)
        << headings.join(u'|').toStdString();
    EXPECT_TRUE(headings.last().startsWith(qs("No station · ")))
        << headings.join(u'|').toStdString();
    EXPECT_EQ(
        screen->findChild<KitText *>(qs("menuStationsHint"))->text(),
        qs("A station is assigned per dish/product, on its own card (Menu → Dishes/Products)."));
}

TEST_F(MenuStationsScreenTest, AFailedLoadShowsItsErrorAndTheRetryLoadsAgain)
{
    struct Case
    {
        const char *label;
        Fault fault;
    };
    const Case cases[] = {
        {"server error", Fault{.status = 500}},
        {"refused", Fault{.status = 403, .body = QByteArray(R"({"error":"Закрыто"})")}},
        {"malformed", Fault{.body = QByteArray("{\"products\":")}},
        {"no connection", Fault{.drop = true}},
    };
    // Each case opens a screen of its own, so an error left by the case before can't be taken for
    // this one's.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        server.http().setFault(qs("GET"), productsPath(), c.fault);
        MenuStationsScreen *screen = open();
        ASSERT_TRUE(waitUntil([&] { return loaded(screen); }, 10s));
        settleEvents();
        auto *error = screen->findChild<OfficeLoadError *>();
        ASSERT_NE(error, nullptr);
        // A list read's refusal is no text of the server's: every failure reads the same.
        EXPECT_EQ(error->message()->text(), qs("No connection to the server"));
        ASSERT_NE(error->retryButton(), nullptr);
        // The fault has to go before the click, or the retry would run into the same failure.
        server.http().clearFaults();
        error->retryButton()->click();
        // Waits for the rows and not for loaded(), which the error from the first load could
        // satisfy before the retry has been answered.
        ASSERT_TRUE(waitUntil([&] { return screen->state()->rows().has_value(); }, 10s));
        settleEvents();
        EXPECT_FALSE(screen->cards().isEmpty());
        // Closes the window with its screen before the next fault is set, so nothing of this case
        // is still loading then.
        host.reset();
    }
}

TEST_F(MenuStationsScreenTest, AnEmptyMenuSaysSoAndALanguageSwitchRereadsIt)
{
    // The fault is used here just to replace the body: the answer is well formed and lists no
    // products, which must show as an empty menu and not as a failed load.
    server.http().setFault(
        qs("GET"), productsPath(), Fault{.body = QByteArray(R"({"products":[]})")});
    MenuStationsScreen *screen = open();
    ASSERT_TRUE(waitUntil([&] { return loaded(screen); }, 10s));
    settleEvents();
    auto *empty = screen->findChild<OfficeEmpty *>();
    ASSERT_NE(empty, nullptr);
    host->setLanguage(qs("ru"));
    settleEvents();
    QStringList texts;
    // Hidden labels are left out, so an English text still held by a widget no longer on show
    // doesn't count against the switch.
    for (const KitText *t : screen->findChildren<KitText *>())
        if (t->isVisibleTo(screen))
            texts << t->text();
    EXPECT_TRUE(texts.contains(qs("В меню пока нет ни одной позиции")))
        << texts.join(u'|').toStdString();
    EXPECT_FALSE(texts.contains(qs("The menu has no items yet")));
}
