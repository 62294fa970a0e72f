// The quick menus with one open and the assortment with mixed boxes and its counter, rendered in
// Russian and in Arabic against the in-process stand-in to PNG files under the test artifacts and
// checked for what a person must see; and a language switch on both built screens.

#include "api/api_test_fixture.h"

#include "assortment_screen.h"
#include "i18n/assortment_l10n.h"
#include "i18n/menu_quick_menus_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "menu_quick_menus_screen.h"
#include "office_form.h"
#include "office_render.h"
#include "offline_store.h"
#include "pixels.h"
#include "screen_host.h"
#include "theme.h"
#include "widget_taps.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QTest>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::array;

namespace {

QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// Both open helpers hand this user straight to the screen, so no sign-in has to run first.
RosterUser manager()
{
    RosterUser u;
    u.id = qs("u-manager");
    u.name = qs("Aziz");
    u.role = qs("manager");
    u.permissions << qs("menu.manage");
    return u;
}

// Reads the tick from the model and not from the picture, so that a test can compare what is
// painted with what is stored. A row outside the model gives an empty variant, which reads as
// Qt::Unchecked.
Qt::CheckState tickOf(const AssortmentProductsView *list, int row)
{
    return list->productModel()->index(row).data(Qt::CheckStateRole).value<Qt::CheckState>();
}

// A painted product row's place in a picture of `window`.
QRect rowArea(const AssortmentProductsView *list, int row, const QWidget *window)
{
    // rowRect() is in the list's own coordinates, so it is shifted by the list's origin in the
    // window. The result fits a picture grabbed from that same window.
    return list->rowRect(row).translated(list->mapTo(window, QPoint()));
}

// The texts a person reads on a screen now.
QStringList shownTexts(const QWidget *screen)
{
    // Children that are hidden stay in the widget tree, hence the visibility test on each. Only
    // KitText and button texts are gathered: chips and product rows are painted by their views and
    // must be checked through those views.
    QStringList texts;
    for (const KitText *k : screen->findChildren<KitText *>())
        if (k->isVisible())
            texts << k->text();
    for (const QAbstractButton *b : screen->findChildren<QAbstractButton *>())
        if (b->isVisible() && !b->text().isEmpty())
            texts << b->text();
    return texts;
}

// Every TEST_P on this class runs once for each language listed at the end of the file. GetParam()
// carries the code and the layout direction, and tests that measure sides must work out left and
// right from it.
class MenuStructureRender : public ApiFixture, public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    void SetUp() override
    {
        // The base set-up goes first because the lines below edit the state of its server.
        ApiFixture::SetUp();
        OfflineStore::resetInstanceForTests();
        // The bakery half sold here: its card's box is mixed.
        array assigned;
        // Every product but the samsa is put on sale. The bakery has three products, so its card
        // starts at 2 of 3, neither empty nor full.
        for (const auto &p : server.state().at("office").at("products").as_array())
            if (json::optionalString(p.as_object(), "id") != qs("p-samsa"))
                assigned.push_back(p.as_object().at("id"));
        // Assigning through the key replaces a list already there or adds the key. It has to
        // happen before a screen is pushed, or the load would bring the earlier selection.
        server.state().at("officeState").as_object()["assortment"] = assigned;
    }

    // Settles pending work, grabs the whole window and saves it. The language code is part of the
    // name, as in menu_structure_quick_menus_ru.png, so the Arabic run does not overwrite the
    // Russian picture.
    QImage shot(ScreenHost &host, const char *name)
    {
        settle();
        QDir().mkpath(artifactsDir());
        const QImage image = host.window()->grab().toImage();
        // A failed save is reported without ending the function, so the caller still gets the
        // image for its pixel checks.
        EXPECT_TRUE(image.save(
            artifactsDir()
            + QStringLiteral("/menu_structure_%1_%2.png").arg(qs(name), qs(GetParam().code))));
        return image;
    }

    // Seeds the cached menu, pushes the screen, waits for the quick menus and then opens the
    // breakfast one. The chip checks rely on that one being open.
    MenuQuickMenusScreen *openQuickMenus(ScreenHost &host)
    {
        auto *screen = new MenuQuickMenusScreen(TovuApi(server.locationId()), manager());
        // The till's cached feed: the products to pick from (its printers are not read here).
        boost::json::object feed = server.menu();
        // The feed is a copy, so taking a key out of it leaves the server's own menu as it was.
        feed.erase("kitchenStations");
        screen->state()->seed(Menu::fromJson(feed));
        host.navigator()->pushPage(screen);
        // Rows alone are not enough: the screen must also have stopped being busy before a quick
        // menu is toggled.
        EXPECT_TRUE(waitUntil([&] { return screen->state()->rows() && !screen->state()->busy(); }));
        screen->state()->toggleOpen(qs("qm-breakfast"));
        settle();
        return screen;
    }

    // Leaves the screen with the bakery card unfolded and one edit made. The espresso was on sale
    // after SetUp, so toggling it takes it off: the hot card turns mixed and the unsaved count
    // becomes 1.
    AssortmentScreen *openAssortment(ScreenHost &host)
    {
        auto *screen = new AssortmentScreen(TovuApi(server.locationId()), manager());
        host.navigator()->pushPage(screen);
        EXPECT_TRUE(waitUntil([&] { return screen->state()->result().has_value(); }));
        screen->state()->toggleExpanded(qs("cat-bakery"));
        screen->state()->toggle(qs("p-espresso"));
        settle();
        return screen;
    }
};

} // namespace

TEST_P(MenuStructureRender, QuickMenusWithOneOpenShowItsChipsAndOffers)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    host.show(new QWidget);
    MenuQuickMenusScreen *screen = openQuickMenus(host);
    const MenuQuickMenusL &t = menuQuickMenusL(host.window());

    // The stand-in's quick menus by their plain names; the open one's chips and the offers.
    const QStringList texts = shownTexts(screen);
    EXPECT_TRUE(texts.contains(qs("Завтрак")));
    EXPECT_TRUE(texts.contains(qs("Обед")));
    EXPECT_TRUE(texts.contains(t.quickMenus));
    auto *chosen = screen->findChild<QuickMenuChipsView *>(qs("quickMenuChosen"));
    ASSERT_NE(chosen, nullptr);
    // Checked with an assertion that ends the test, because the next line reads the first chip.
    ASSERT_FALSE(chosen->chips().isEmpty());
    EXPECT_EQ(chosen->chips().at(0).label, qs("Круассан"));
    QuickMenuChipsView *kitchen = nullptr;
    QStringList offered;
    // The offers are spread over several chip views. The loop collects the ids from the visible
    // ones and remembers the view that holds the plov, whose chip is measured further down.
    for (QuickMenuChipsView *v : screen->findChildren<QuickMenuChipsView *>())
        if (v != chosen && v->isVisible())
            for (const QuickMenuChip &c : v->chips()) {
                offered << c.id;
                if (c.id == qs("p-plov"))
                    kitchen = v;
            }
    ASSERT_NE(kitchen, nullptr);
    EXPECT_FALSE(offered.contains(qs("p-croissant"))); // chosen already
    EXPECT_FALSE(offered.contains(qs("p-caesar")));    // under a subgroup
    // The first row's up arrow and the last row's down arrow take no taps.
    const auto ups = screen->findChildren<PressInk *>(qs("quickMenuUp"));
    const auto downs = screen->findChildren<PressInk *>(qs("quickMenuDown"));
    // Two rows are the least that can tell the ends apart: with one row, the same up arrow would
    // have to be both dead and live.
    ASSERT_GE(ups.size(), 2);
    EXPECT_FALSE(ups.first()->hasOnTap());
    EXPECT_TRUE(ups.last()->hasOnTap());
    EXPECT_FALSE(downs.last()->hasOnTap());

    const QImage image = shot(host, "quick_menus");
    EXPECT_GT(ink(image, chosen, host.window()), 150);
    EXPECT_GT(ink(image, screen->findChild<QWidget *>(qs("quickMenuOffers")), host.window()), 400);
    // Each chip shows its label's ink and lies inside its view and the window: nothing cut.
    for (const auto &[view, id] :
         {std::pair{chosen, qs("p-croissant")}, std::pair{kitchen, qs("p-plov")}}) {
        // chipRect() is in the view's coordinates: it is compared with the view as it stands, then
        // moved into window coordinates to be compared with the window and the picture.
        const QRect chip = view->chipRect(id);
        ASSERT_FALSE(chip.isEmpty());
        EXPECT_TRUE(view->rect().contains(chip));
        const QRect inWindow = chip.translated(view->mapTo(host.window(), QPoint()));
        EXPECT_TRUE(host.window()->rect().contains(inWindow));
        int lit = 0;
        // QRect's bottom() and right() name the last row and column inside the rectangle, so both
        // loops include them.
        for (int y = inWindow.top(); y <= inWindow.bottom(); ++y)
            for (int x = inWindow.left(); x <= inWindow.right(); ++x)
                lit += qGray(image.pixel(x, y)) > 140;
        EXPECT_GT(lit, 20) << id.toStdString();
    }
}

TEST_P(MenuStructureRender, TheAssortmentShowsMixedBoxesAndItsCounter)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    host.show(new QWidget);
    AssortmentScreen *screen = openAssortment(host);
    const AssortmentL &t = assortmentL(host.window());
    const qsizetype products = server.state().at("office").at("products").as_array().size();

    auto *bakery = screen->findChild<QCheckBox *>(qs("assortment-group-cat-bakery"));
    auto *hot = screen->findChild<QCheckBox *>(qs("assortment-group-cat-hot"));
    auto *cold = screen->findChild<QCheckBox *>(qs("assortment-group-cat-cold"));
    ASSERT_TRUE(bakery && hot && cold);
    // The three cards cover both kinds of box: the bakery lacks the samsa left out in SetUp, the
    // hot card lacks the espresso toggled by openAssortment, and the cold card lost nothing.
    EXPECT_EQ(bakery->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(hot->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(cold->checkState(), Qt::Checked);
    // The box's accessible name tells what pressing it would do. A mixed box offers to select all,
    // and only a full one offers to deselect.
    EXPECT_TRUE(bakery->accessibleName().contains(t.selectAll));
    EXPECT_TRUE(cold->accessibleName().contains(t.deselectAll));
    // Two of the bakery's three products are on sale. The placeholders are replaced in a copy,
    // because QString::replace changes the string it is called on.
    EXPECT_EQ(screen->summary(qs("cat-bakery")),
              QString(t.selectedOfTotal)
                  .replace(qs("{selected}"), qs("2"))
                  .replace(qs("{total}"), qs("3")));
    // Unfolded by hand: the bakery's products with their ticks; the others folded.
    const auto samsa = screen->shownProduct(qs("p-samsa"));
    ASSERT_TRUE(samsa.has_value());
    // The pair is the list view that shows the product and its row there; the row checks below use
    // both.
    const auto [bakeryRows, samsaRow] = *samsa;
    EXPECT_EQ(bakeryRows->productModel()->rowCount(), 3);
    EXPECT_EQ(tickOf(bakeryRows, samsaRow), Qt::Unchecked);
    // The espresso belongs to a card that is still folded, so no view shows it and the answer is
    // empty.
    EXPECT_FALSE(screen->shownProduct(qs("p-espresso")).has_value());
    // Two products are off: the samsa in the stored data and the espresso by the unsaved edit.
    EXPECT_EQ(screen->counter()->text(),
              QString(t.selectedCount).replace(qs("{count}"), QString::number(products - 2)));
    // Only the espresso counts as unsaved. The samsa was already missing when the screen loaded,
    // so it is no change.
    EXPECT_EQ(screen->unsavedText()->text(),
              QString(t.unsavedCount).replace(qs("{count}"), qs("1")));
    EXPECT_TRUE(screen->unsavedText()->isVisible());
    EXPECT_EQ(screen->saveButton()->label(), t.save);
    EXPECT_TRUE(screen->saveButton()->isActionEnabled());

    const QImage image = shot(host, "assortment");
    EXPECT_GT(ink(image, screen->counter(), host.window()), 40);
    EXPECT_GT(ink(image, screen->unsavedText(), host.window()), 10);
    EXPECT_GT(ink(image, screen->saveButton(), host.window()), 40);
    // Each card's painted header shows its name over its summary, whole in height.
    for (const char *id : {"cat-bakery", "cat-hot"}) {
        auto *header = screen->findChild<PressInk *>(qs("assortment-expand-") + qs(id));
        ASSERT_NE(header, nullptr) << id;
        // A header lower than its size hint would cut one of its two painted lines, which an ink
        // count alone could miss.
        EXPECT_GE(header->height(), header->sizeHint().height()) << id;
        EXPECT_GT(ink(image, header, host.window()), 150) << id;
        EXPECT_TRUE(header->accessibleName().endsWith(screen->summary(qs(id)))) << id;
    }
    // Each row shows its name, and its box on the leading side: a ticked one's accent fill
    // there and nowhere else in the row.
    for (int row = 0; row < bakeryRows->productModel()->rowCount(); ++row) {
        const QRect area = rowArea(bakeryRows, row, host.window());
        ASSERT_TRUE(host.window()->rect().contains(area)) << row;
        EXPECT_GT(ink(image, area), 30) << row;
        const bool rtl = lang.direction == Qt::RightToLeft;
        // A strip of 24 pixels on the side where reading starts. As right() is the last column
        // inside, right() - 23 begins the last 24: a row from 100 to 399 gives 376 to 399 in
        // Arabic and 100 to 123 in Russian.
        const QRect leading(rtl ? area.right() - 23 : area.left(), area.top(), 24, area.height());
        // The remainder of the row without overlap: for that same row, 100 to 375 in Arabic and
        // 124 to 399 in Russian.
        const QRect rest = area.adjusted(rtl ? 0 : 24, 0, rtl ? -24 : 0, 0);
        const int accent = pixelsNear(image, palette::AccentBlue, 40, leading);
        // The wide gap between the two limits keeps a few stray blended pixels from passing for a
        // filled box, or a half-painted box from passing for an empty one.
        if (tickOf(bakeryRows, row) == Qt::Checked)
            EXPECT_GT(accent, 150) << row;
        else
            EXPECT_LT(accent, 10) << row;
        EXPECT_LT(pixelsNear(image, palette::AccentBlue, 40, rest), 10) << row;
    }
    EXPECT_GT(ink(image, screen->findChild<QWidget *>(qs("assortmentHint")), host.window()), 200);
    for (const QWidget *w : {static_cast<QWidget *>(screen->saveButton()),
                             static_cast<QWidget *>(screen->counter())}) {
        const QRect area = areaOf(w, host.window());
        EXPECT_GE(area.left(), 0);
        EXPECT_LE(area.right(), host.window()->width());
        // Unlike isVisible(), the visible region is also empty when the parents clip the widget
        // away entirely.
        EXPECT_FALSE(w->visibleRegion().isEmpty());
    }

    // A search unfolds every card with matches and counts only them.
    screen->searchField()->setText(qs("сам"));
    settle();
    // Only the samsa matches in the bakery, and it is not on sale, so the summary goes from 2 of 3
    // to 0 of 1.
    EXPECT_EQ(screen->summary(qs("cat-bakery")),
              t.matchingItems + qs(": ")
                  + QString(t.selectedOfTotal)
                        .replace(qs("{selected}"), qs("0"))
                        .replace(qs("{total}"), qs("1")));
    EXPECT_FALSE(screen->findChild<QCheckBox *>(qs("assortment-group-cat-hot"))->isVisible());
    // Asked for again because the search changes which rows are shown; the row found before the
    // search need not hold any more.
    const auto found = screen->shownProduct(qs("p-samsa"));
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->first->isVisible());
    EXPECT_EQ(found->first->productModel()->rowCount(), 1);
    // A card without a match has an empty summary, not one that counts 0 of 0.
    EXPECT_EQ(screen->summary(qs("cat-hot")), QString());
    EXPECT_TRUE(screen->searchField()->isVisible());
    screen->searchField()->setText(qs("нет такого"));
    settle();
    EXPECT_TRUE(shownTexts(screen).contains(t.noResults));
}

TEST_P(MenuStructureRender, AProductRowTicksOnATapOrSpaceAndReadsAsATickBox)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    host.show(new QWidget);
    AssortmentScreen *screen = openAssortment(host);
    AssortmentState *state = screen->state();
    auto *bakery = screen->findChild<QCheckBox *>(qs("assortment-group-cat-bakery"));
    ASSERT_NE(bakery, nullptr);
    const auto samsa = screen->shownProduct(qs("p-samsa"));
    ASSERT_TRUE(samsa.has_value());
    const auto [list, row] = *samsa;
    // The espresso edit is already counted here, so the expected values below are written relative
    // to this start and not to zero.
    const qsizetype changes = state->changes();
    const QRect rect = list->rowRect(row);
    const bool rtl = lang.direction == Qt::RightToLeft;

    // A tap on the box, then one at the name's far end: each ticks or unticks the row, and the
    // card's box and the unsaved count follow.
    struct Tap
    {
        QPoint at;
        Qt::CheckState row;
        Qt::CheckState card;
        qsizetype changes;
    };
    // The taps build on each other. The first completes the bakery at 3 of 3 and adds a change.
    // The second brings it back to 2 of 3, and the change disappears because the samsa is again as
    // it was stored.
    const Tap taps[] = {
        {QPoint(rtl ? rect.right() - 10 : rect.left() + 10, rect.center().y()),
         Qt::Checked,
         Qt::Checked,
         changes + 1},
        {QPoint(rtl ? rect.left() + 24 : rect.right() - 24, rect.center().y()),
         Qt::Unchecked,
         Qt::PartiallyChecked,
         changes},
    };
    for (const Tap &tap : taps) {
        // The tap positions are in the list's coordinates, while the mouse events go to its
        // viewport, so each point is converted first.
        tapWidget(list->viewport(), list->viewport()->mapFrom(list, tap.at));
        settle();
        EXPECT_EQ(tickOf(list, row), tap.row);
        EXPECT_EQ(state->isSelected(qs("p-samsa")), tap.row == Qt::Checked);
        EXPECT_EQ(bakery->checkState(), tap.card);
        EXPECT_EQ(state->changes(), tap.changes);
    }

    // From the keyboard, in the two columns of a wide card: down to the row under, sideways in
    // reading order to the next, and Space ticks the current one.
    ASSERT_EQ(list->columns(), 2);
    ASSERT_EQ(row, 1);
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(list->productModel()->index(0));
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 2);
    // Goes back from row 2 to row 0, so that the sideways step starts in the top line.
    QTest::keyClick(list, Qt::Key_Up);
    // The next product lies to the left in Arabic, so the key that moves forward changes with the
    // direction.
    QTest::keyClick(list, rtl ? Qt::Key_Left : Qt::Key_Right);
    EXPECT_EQ(list->currentIndex().row(), row);
    QTest::keyClick(list, Qt::Key_Space);
    settle();
    // The second tap had left the samsa unticked, so Space ticks it and the card is full again.
    EXPECT_EQ(tickOf(list, row), Qt::Checked);
    EXPECT_EQ(bakery->checkState(), Qt::Checked);
    // The current row is ringed in the accent colour, beyond its box too.
    const QImage ringed = list->grab().toImage();
    const QRect current = list->rowRect(row);
    // Cuts 40 pixels off the leading side, more than the 24 the box strip takes, so the ticked
    // box's own fill cannot be counted as the ring.
    const QRect beyondBox = current.adjusted(rtl ? 0 : 40, 0, rtl ? -40 : 0, 0);
    EXPECT_GT(pixelsNear(ringed, palette::AccentBlue, 60, beyondBox), 40);

    // Assistive technology reads each row as a tick box with the product's name.
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(view, nullptr);
    // One accessible child for each product row, which is what lets the row number serve as the
    // child's index below.
    ASSERT_EQ(view->childCount(), list->productModel()->rowCount());
    QAccessibleInterface *item = view->child(row);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(QAccessible::Name), qs("Самса"));
    EXPECT_TRUE(item->state().checkable);
    EXPECT_TRUE(item->state().checked);
}

TEST_P(MenuStructureRender, ALanguageSwitchReachesBothBuiltScreens)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    TextScale *scale = TextScale::install(host.window(), 1.0);
    host.show(new QWidget);
    MenuQuickMenusScreen *quick = openQuickMenus(host);
    // Held across the switch, so that the old words can still be looked for afterwards. The
    // assertion below stops the test if both languages had the same title, as the wait could then
    // never succeed.
    const MenuQuickMenusL &qBefore = menuQuickMenusL(host.window());
    host.setLanguage(qs("en"));
    const MenuQuickMenusL &qAfter = menuQuickMenusL(host.window());
    ASSERT_NE(qBefore.quickMenus, qAfter.quickMenus);
    // Waits for the new title to appear and the old one to go, so a screen that kept some old text
    // does not pass.
    ASSERT_TRUE(waitUntil([&] {
        const QStringList texts = shownTexts(quick);
        return texts.contains(qAfter.quickMenus) && !texts.contains(qBefore.quickMenus);
    }));
    EXPECT_EQ(quick->addButton()->label(), qAfter.add);

    // Back to the tested language, so the assortment too is built in it and then switched.
    host.setLanguage(qs(lang.code));
    AssortmentScreen *assortment = openAssortment(host);
    const AssortmentL &aBefore = assortmentL(host.window());
    host.setLanguage(qs("en"));
    const AssortmentL &aAfter = assortmentL(host.window());
    ASSERT_TRUE(waitUntil([&] {
        const QStringList texts = shownTexts(assortment);
        return texts.contains(aAfter.assortment) && texts.contains(aAfter.assortmentHelp)
               && !texts.contains(aBefore.assortment) && !texts.contains(aBefore.assortmentHelp);
    }));
    EXPECT_EQ(assortment->saveButton()->label(), aAfter.save);
    // The counter and the summary are put together from a template and numbers. Their English
    // endings show that they were composed anew, not just that fixed labels were replaced.
    EXPECT_TRUE(assortment->counter()->text().endsWith(qs(" selected")));
    EXPECT_TRUE(assortment->summary(qs("cat-bakery")).endsWith(qs(" selected")));

    // A larger text scale makes the painted card headers taller, their lines whole.
    const auto header = [&] {
        return assortment->findChild<PressInk *>(qs("assortment-expand-cat-bakery"));
    };
    const auto laidOut = [&] {
        return header() && header()->isVisible()
               && header()->height() >= header()->sizeHint().height();
    };
    ASSERT_TRUE(waitUntil(laidOut));
    // Measured only once the header has its full height; a value taken in the middle of a layout
    // could make any later height look like growth.
    const int before = header()->height();
    scale->setFactor(1.3);
    // Growing is not enough: the header must also reach its new size hint, or the larger lines
    // would be cut.
    EXPECT_TRUE(waitUntil([&] { return laidOut() && header()->height() > before; }))
        << header()->height() << " of " << header()->sizeHint().height() << ", was " << before;
}

// The language code becomes the last part of each test's name. GoogleTest wants such names unique
// and made of letters, digits or underscores, so a code like "pt-BR" could not be used as it is.
INSTANTIATE_TEST_SUITE_P(Languages,
                         MenuStructureRender,
                         ::testing::Values(RenderLanguage{"ru", Qt::LeftToRight},
                                           RenderLanguage{"ar", Qt::RightToLeft}),
                         [](const auto &info) { return std::string(info.param.code); });
