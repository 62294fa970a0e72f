// The dishes list with its category filter, and the dish and goods editors, rendered in Russian
// and in Arabic against the in-process stand-in to PNG files under the test artifacts, checked
// for what a person must see; and a language switch on the built screens.

#include "api/api_test_fixture.h"

#include "api_base.h"
#include "i18n/products_l10n.h"
#include "kit_widgets.h"
#include "menu_product_editor.h"
#include "menu_products_screen.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "offline_store.h"
#include "pixels.h"
#include "screen_host.h"
#include "widget_taps.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// The permission is what opens the screen: a user without menu.manage gets the no-access phase and
// the list never loads.
RosterUser manager()
{
    RosterUser u;
    u.id = qs("u-manager");
    u.name = qs("Aziz");
    u.role = qs("manager");
    u.permissions << qs("menu.manage");
    return u;
}

// One language of the run. The code is passed to the host as its language and also ends the
// picture's file name and the test's name, so it must stay short and plain, as "ru" is.
struct RenderLanguage
{
    const char *code;
    Qt::LayoutDirection direction;
};

class MenuProductsRender : public ApiFixture, public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    // The base fixture goes first; the store instance is then dropped so that a test does not
    // start on one left by an earlier test.
    void SetUp() override
    {
        ApiFixture::SetUp();
        OfflineStore::resetInstanceForTests();
    }
    void TearDown() override { ApiFixture::TearDown(); }

    QImage shot(ScreenHost &host, const char *name)
    {
        // The condition never holds, so this waits out the whole 80 ms before the grab.
        waitUntil([] { return false; }, 80ms);
        QDir().mkpath(artifactsDir());
        const QImage image = host.window()->grab().toImage();
        // For "list" in Russian the file is menu_products_list_ru.png. A failed save is recorded
        // as a failure, but the image is still returned, so the ink checks go on.
        EXPECT_TRUE(image.save(
            artifactsDir()
            + QStringLiteral("/menu_products_%1_%2.png").arg(qs(name), qs(GetParam().code))));
        return image;
    }

    // Light ink (text) in the widget's area of the picture.
    static int ink(const QImage &image, const QWidget *w, const QWidget *window)
    {
        // The picture is of the whole window, so the widget's own origin is first moved into
        // window coordinates. These are then used directly as pixel positions, which holds at a
        // device pixel ratio of 1.
        const QRect area(w->mapTo(window, QPoint()), w->size());
        int n = 0;
        // QRect's bottom and right are the last pixels inside the area, hence the <=. The image
        // limits cut off a widget that reaches below or to the right of the picture. A pixel
        // counts as 1 when its grey value, 0 to 255, is above 140.
        for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y)
            for (int x = area.left(); x <= area.right() && x < image.width(); ++x)
                n += qGray(image.pixel(x, y)) > 140;
        return n;
    }
};

} // namespace

TEST_P(MenuProductsRender, TheListWithItsFilterAndTheDishAndGoodsEditorsReadInTheirLanguage)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    host.show(new QWidget);
    auto *screen = new MenuProductsScreen(
        TovuApi(server.locationId()), manager(), qs("dish"), productsL(host.window()).dish);
    host.navigator()->pushPage(screen);
    // Loaded describes the data and visible describes the widget. Both are needed, since the code
    // below reads the view's rows and photographs it.
    ASSERT_TRUE(waitUntil([&] {
        return screen->list()->phase() == OfficeListState::Phase::Loaded
               && screen->page()->listView()->isVisible();
    }));
    auto *filter = screen->page()->findChild<QComboBox *>(qs("productsCategoryCombo"));
    ASSERT_NE(filter, nullptr);
    ASSERT_TRUE(waitUntil([&] { return filter->isVisible(); }));
    const ProductsL &t = productsL(host.window());
    EXPECT_EQ(filter->currentText(), t.allCategories);
    // The entry for all categories and at least two real ones.
    EXPECT_GE(filter->count(), 3);
    // The unfiltered count is the measure for the filter below, which must bring it down.
    const int rows = screen->page()->listView()->rowCount();
    ASSERT_GT(rows, 3);

    // Filtered on a top category: its products and its direct subcategory's.
    screen->setCategoryFilter(qs("cat-food"));
    // An empty list would also end this wait, so the painted rows and the ink are checked
    // afterwards.
    ASSERT_TRUE(waitUntil([&] { return screen->page()->listView()->rowCount() < rows; }));
    const QImage list = shot(host, "list");
    OfficeListView *view = screen->page()->listView();
    EXPECT_GT(view->paintedRows(), 0);
    // The ink limits are floors that tell drawn text from a blank area; they are not expected
    // counts, as the two scripts cover different numbers of pixels.
    EXPECT_GT(ink(list, view, host.window()), 400);
    EXPECT_GT(ink(list, filter, host.window()), 40);
    for (int r = 0; r < view->rowCount(); ++r)
        EXPECT_FALSE(view->cellText(r, 0).isEmpty());

    // The dish editor of a stored dish with its recipe.
    boost::json::object plov;
    for (const auto &v : server.state().at("office").at("products").as_array())
        if (json::optionalString(v.as_object(), "id") == qs("p-plov"))
            plov = v.as_object();
    plov["recipe"]
        = boost::json::array{boost::json::object{{"componentId", "p-raisins"}, {"quantity", 0.2}},
                             boost::json::object{{"componentId", "p-honey"}, {"quantity", 1500}}};
    // The editor gets its categories, modifier groups and components from the list screen's state,
    // so this must come after the list has loaded. The dish's own id is passed to components() so
    // that it is not offered as a part of itself.
    ProductDialogArgs args{TovuApi(server.locationId()), qs("u-manager")};
    args.title = t.item;
    args.product = plov;
    args.kind = qs("dish");
    args.categories = screen->state()->categories();
    args.modifierGroups = screen->state()->modifierGroups();
    args.components = await(screen->state()->components(qs("p-plov")));
    args.stationNames = {qs("Бар"), qs("Кухня")};
    OfficeFormPage *dish = makeProductDialog(args);
    host.navigator()->pushPage(dish);
    ASSERT_TRUE(waitUntil([&] { return dish->isVisible(); }));
    settleWidgets();
    auto *section = dish->findChild<RecipeSection *>(qs("recipeSection"));
    ASSERT_NE(section, nullptr);
    // One quantity field stands for each of the two recipe lines. Waiting for both also makes the
    // at(1) below valid.
    ASSERT_TRUE(waitUntil([&] { return section->quantityFields().size() == 2; }));
    // The stored 1500 opens with its thousands set apart by a blank, in Arabic as in Russian.
    EXPECT_EQ(section->quantityFields().at(1)->text(), qs("1 500"));
    EXPECT_FALSE(section->costText().isEmpty());
    const QImage dishShot = shot(host, "dish_editor");
    EXPECT_GT(ink(dishShot, dish->findChild<QLineEdit *>(qs("productName")), host.window()), 30);
    EXPECT_GT(ink(dishShot, section, host.window()), 300);
    EXPECT_TRUE(dish->findChild<OfficeFormColumns *>()->isTwoColumns());
    // Takes the dish editor off, so the goods editor opens over the list again.
    host.navigator()->pop();

    // The goods editor: unit, cost and minimum stock, the gift switch, no recipe.
    boost::json::object honey;
    for (const auto &v : server.state().at("office").at("products").as_array())
        if (json::optionalString(v.as_object(), "id") == qs("p-honey"))
            honey = v.as_object();
    honey["costPerUnit"] = 123456;
    honey["minQuantity"] = 5.0;
    // The arguments are reused: title, categories, modifier groups and stations stay as the dish
    // editor had them, while product, kind and components are replaced.
    args.product = honey;
    args.kind = qs("goods");
    args.components = {};
    OfficeFormPage *goods = makeProductDialog(args);
    host.navigator()->pushPage(goods);
    ASSERT_TRUE(waitUntil([&] { return goods->isVisible(); }));
    settleWidgets();
    EXPECT_EQ(goods->findChild<RecipeSection *>(), nullptr);
    auto *cost = goods->findChild<QLineEdit *>(qs("productCost"));
    ASSERT_NE(cost, nullptr);
    // The cost is stored in hundredths: 123456 reads as 1 234.56. The minimum of 5.0 below loses
    // its empty fraction.
    EXPECT_EQ(cost->text(), qs("1 234.56"));
    EXPECT_EQ(goods->findChild<QLineEdit *>(qs("productMinimum"))->text(), qs("5"));
    const QImage goodsShot = shot(host, "goods_editor");
    EXPECT_GT(ink(goodsShot, cost, host.window()), 30);
    EXPECT_GT(
        ink(goodsShot, goods->findChild<OfficeSwitchRow *>(qs("productActive")), host.window()),
        40);
}

TEST_P(MenuProductsRender, ALanguageSwitchReachesTheBuiltListAndEditor)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    host.show(new QWidget);
    auto *screen = new MenuProductsScreen(
        TovuApi(server.locationId()), manager(), qs("goods"), qs("Products"));
    host.navigator()->pushPage(screen);
    ASSERT_TRUE(
        waitUntil([&] { return screen->list()->phase() == OfficeListState::Phase::Loaded; }));
    ProductDialogArgs args{TovuApi(server.locationId()), qs("u-manager")};
    // No product is given, so the editor opens for a new item.
    args.kind = qs("goods");
    args.categories = screen->state()->categories();
    OfficeFormPage *editor = makeProductDialog(args);
    host.navigator()->pushPage(editor);
    ASSERT_TRUE(waitUntil([&] { return editor->isVisible(); }));
    settleWidgets();

    // Taken before the switch, to know which texts must vanish. If the two languages shared this
    // text, the wait below could never end well, since it wants one present and the other absent;
    // the ASSERT_NE rules that out.
    const ProductsL &before = productsL(host.window());
    host.setLanguage(qs("en"));
    const ProductsL &after = productsL(host.window());
    ASSERT_NE(before.costPerUnit, after.costPerUnit);
    // The texts are gathered anew on each pass, and hidden ones are skipped, so a leftover in a
    // hidden widget does not count.
    ASSERT_TRUE(waitUntil([&] {
        QStringList texts;
        for (const KitText *k : editor->findChildren<KitText *>())
            if (k->isVisible())
                texts << k->text();
        return texts.contains(after.costPerUnit) && !texts.contains(before.costPerUnit)
               && !texts.contains(before.activeOnTill);
    }));
    EXPECT_EQ(editor->saveButton()->label(), after.save);

    // Back on the list, its filter reads the new language.
    host.navigator()->pop();
    // More than one combo box may bear this name, so the first visible one decides. Its entry 0 is
    // the one for all categories. While none is visible the wait goes on.
    EXPECT_TRUE(waitUntil([&] {
        for (QComboBox *filter :
             screen->page()->findChildren<QComboBox *>(qs("productsCategoryCombo")))
            if (filter->isVisible())
                return filter->itemText(0) == after.allCategories;
        return false;
    }));
}

// Both tests run once per language, with Arabic laid out from right to left. The last argument
// names the runs by language code instead of by index.
INSTANTIATE_TEST_SUITE_P(Languages,
                         MenuProductsRender,
                         ::testing::Values(RenderLanguage{"ru", Qt::LeftToRight},
                                           RenderLanguage{"ar", Qt::RightToLeft}),
                         [](const auto &info) { return std::string(info.param.code); });
