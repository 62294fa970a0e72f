// The guest screens end to end: the real root view against the in-process stand-in, the senior
// manager's PIN, the office home's Guests with a new guest the server holds and the list shows,
// Aggregators with a preset saved, held and in the till's feed after the sync, and Reviews for
// seven days with the server's rows.

#include "startup/startup_fixture.h"

#include "aggregators_screen.h"
#include "cabinet_screen.h"
#include "customers_screen.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "office_list_page.h"
#include "offline_store.h"
#include "reviews_screen.h"
#include "widget_taps.h"

#include "i18n/aggregators_l10n.h"
#include "i18n/cabinet_l10n.h"
#include "i18n/customers_l10n.h"

#include <QLineEdit>
#include <QPushButton>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// Runs the real program against an in-process server and walks through three office screens in one
// sitting. The helpers open a screen from its tile on the home view, wait for a modal form, count
// requests at the server and go back by the footer. Everything happens asynchronously, so each
// step waits for a visible result before the next one begins. The steps depend on their order:
// every screen has to be left for the home view, because the next tile is looked up there.
class GuestScreensFlow : public StartupFlow
{
protected:
    // Finds the tile by its translated label, runs its tap handler and waits until the named
    // screen is on top. Gives nullptr if the tile never appears or the top widget is of another
    // type, so callers must check the result. The home view itself must already exist.
    template<typename Screen>
    Screen *openTile(const QString &label, const char *name)
    {
        auto *home = find<CabinetScreen>("cabinetScreen");
        const GroupTile *tile = nullptr;
        test::waitUntil(
            [&] {
                // Cleared on every try, so a pointer found in an earlier pass is never carried
                // into a later one.
                tile = nullptr;
                for (const TileGroup &g : home->shownGroups())
                    for (const GroupTile &t : g.tiles)
                        if (t.label == label)
                            tile = &t;
                return tile != nullptr;
            },
            20s);
        if (!tile)
            return nullptr;
        tile->onTap();
        test::waitUntil([&] { return topIs(name); }, 10s);
        return qobject_cast<Screen *>(top());
    }
    // Uses ASSERT, which leaves only this helper when it fails. Callers wrap it in
    // ASSERT_NO_FATAL_FAILURE so that the test stops as well.
    void back(QWidget *screen)
    {
        OfficeFooterBar *footer = nullptr;
        // A screen can hold more than one footer bar; only one that is visible has the button a
        // user could press.
        for (OfficeFooterBar *bar : screen->findChildren<OfficeFooterBar *>())
            if (bar->isVisibleTo(screen))
                footer = bar;
        ASSERT_NE(footer, nullptr);
        footer->backButton()->click();
        ASSERT_TRUE(test::waitUntil([&] { return topIs("cabinetScreen"); }, 10s));
    }
    // Waits up to ten seconds for a modal form of this type and name, and gives nullptr if none
    // comes.
    template<typename Form>
    Form *dialog(const char *name)
    {
        Form *form = nullptr;
        test::waitUntil(
            [&] {
                form = inModal<Form>(str(name));
                return form != nullptr;
            },
            10s);
        // The condition is never true, so this is a plain pause of 60 ms to let the new dialog
        // settle before it is used.
        test::waitUntil([] { return false; }, 60ms);
        return form;
    }
    // Counts the requests the server has received so far with exactly this method and path, which
    // shows that a save left the program and how many times.
    int sent(const char *method, const char *path)
    {
        int n = 0;
        for (const standin::HttpRequest &r : server.http().requests())
            if (r.method == str(method) && r.path == str(path))
                ++n;
        return n;
    }
    // Looks at the rows the list holds, not at the painted ones. A row without the key simply does
    // not match.
    static bool lists(OfficeListState *list, const char *key, const QString &value)
    {
        for (const boost::json::object &row : list->rows())
            if (json::optionalString(row, key) == value)
                return true;
        return false;
    }
};

TEST_F(GuestScreensFlow, AGuestAndAnAggregatorAreAddedAndTheWeeksReviewsShow)
{
    setLanHubSource({});
    // These helpers may fail with a fatal assertion of their own; the wrapper keeps the test from
    // going on with a program that never started.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    typePin(str("6666"));
    ASSERT_TRUE(test::waitUntil([&] { return landedAs(str("Sevara")); }, 20s))
        << pinStatus().toStdString();
    auto *home = find<CabinetScreen>("cabinetScreen");
    ASSERT_NE(home, nullptr);

    // Guests: a new guest is held by the server and listed after the save.
    auto *guests = openTile<CustomersScreen>(customersL(home).guests, "CustomersScreen");
    ASSERT_NE(guests, nullptr);
    // Waits for the loaded phase before touching the button, as Add is not offered while the first
    // list is still loading.
    ASSERT_TRUE(test::waitUntil(
        [&] { return guests->list()->phase() == OfficeListState::Phase::Loaded; }, 20s));
    ASSERT_NE(guests->page()->createButton(), nullptr);
    BarButton *add = guests->page()->createButton();
    // Shown, enabled and laid out: a tap lands on it.
    ASSERT_TRUE(test::waitUntil(
        [&] { return add->isVisible() && add->isEnabled() && add->width() > 0; }, 10s));
    settleWidgets();
    tapWidget(add);
    auto *form = dialog<CustomerForm>("customerForm");
    ASSERT_NE(form, nullptr);
    // Spaces at both ends are typed on purpose. The list must later show the number without them
    // but with its inner spaces intact.
    form->phoneField()->setText(str(" +998 93 777 00 11 "));
    form->nameField()->setText(str("Dilnoza"));
    tapWidget(form->saveButton());
    // Exactly one request is expected: a form that sent its guest twice would reach two and the
    // wait could run out.
    ASSERT_TRUE(test::waitUntil([&] { return sent("POST", "/api/customers") == 1; }, 20s));
    // The new row can take a moment longer than the request, since the list has to load again
    // after the save.
    ASSERT_TRUE(test::waitUntil(
        [&] { return lists(guests->list(), "phone", str("+998 93 777 00 11")); }, 20s));
    EXPECT_TRUE(lists(guests->list(), "name", str("Dilnoza")));
    ASSERT_NO_FATAL_FAILURE(back(guests));

    // Aggregators: a preset saved, held, and in the till's feed after the sync.
    auto *aggregators
        = openTile<AggregatorsScreen>(aggregatorsL(home).aggregators, "AggregatorsScreen");
    ASSERT_NE(aggregators, nullptr);
    KitButton *preset = nullptr;
    // The buttons appear once the presets have loaded, so the search is repeated until a visible
    // one with the right label turns up.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (KitButton *b : aggregators->findChildren<KitButton *>(str("aggregatorPreset")))
                if (b->isVisibleTo(aggregators) && b->label().contains(str("Wolt")))
                    preset = b;
            return preset != nullptr;
        },
        20s));
    tapWidget(preset);
    auto *aggregator = dialog<AggregatorForm>("aggregatorForm");
    ASSERT_NE(aggregator, nullptr);
    // Name and fee come from the preset and are saved as they are, with nothing typed.
    EXPECT_EQ(aggregator->nameField()->text(), str("Wolt"));
    EXPECT_EQ(aggregator->feeField()->text(), str("22"));
    tapWidget(aggregator->saveButton());
    ASSERT_TRUE(
        test::waitUntil([&] { return lists(aggregators->list(), "label", str("Wolt")); }, 20s));
    // Goes beyond the office list: the saved aggregator must also reach the menu the till keeps in
    // its offline store. The menu may not be there yet, which counts as not arrived and is tried
    // again.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const std::optional<Menu> &menu = OfflineStore::instance().menu();
            if (!menu)
                return false;
            for (const SalesAggregator &a : menu->aggregators)
                if (a.label == u"Wolt")
                    return true;
            return false;
        },
        20s))
        << "the till's feed after the sync";
    ASSERT_NO_FATAL_FAILURE(back(aggregators));

    // Reviews: the week's rows.
    auto *reviews = openTile<ReviewsScreen>(cabinetL(home).tileReviews, "ReviewsScreen");
    ASSERT_NE(reviews, nullptr);
    // The panel and the chips are built at different moments, so each is waited for before it is
    // used.
    ASSERT_TRUE(test::waitUntil([&] { return reviews->panel() != nullptr; }, 20s));
    ASSERT_TRUE(test::waitUntil([&] { return reviews->chips() != nullptr; }, 5s));
    tapWidget(reviews->chips()->chip(2));
    // The period changes before its rows arrive, so the wait also needs loading to be over and
    // both rows to be there. The panel is asked for anew each time, as it may be missing between
    // loads.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return reviews->state()->period() == u"week" && !reviews->state()->loading()
                   && reviews->panel() && reviews->panel()->rowCount() == 2;
        },
        20s));
    // The label is in Russian because this run does not choose English as the tests with a bare
    // host do.
    EXPECT_EQ(reviews->chips()->periodLabel(), str("Последние 7 дней"));
    ASSERT_NO_FATAL_FAILURE(back(reviews));
}

} // namespace
