// The size scales list and form, and the product editor's Sizes section with free variants, with a
// linked scale and with own recipes per size, rendered in Russian and in Arabic against the
// in-process stand-in to PNG files under the test artifacts and checked for what a person must
// see; a language switch on the built form and section; and the scale form's page at work.

#include "api/api_test_fixture.h"

#include "i18n/general_l10n.h"
#include "i18n/products_l10n.h"
#include "i18n/size_scales_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "menu_product_editor.h"
#include "menu_product_sizes.h"
#include "menu_products_screen.h"
#include "menu_size_scales_screen.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "offline_store.h"
#include "screen_host.h"
#include "text_isolation.h"
#include "widget_taps.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::array;
using boost::json::object;

namespace {

// The literals here hold Cyrillic text in UTF-8, which a Latin-1 conversion would garble.
QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// Has the same id that the API calls in this fixture act under.
RosterUser manager()
{
    RosterUser u;
    u.id = qs("u-manager");
    u.name = qs("Aziz");
    u.role = qs("manager");
    u.permissions << qs("menu.manage");
    return u;
}

// One run of the render tests. The code picks the strings and ends the PNG names; the direction is
// given separately and must suit the language.
struct RenderLanguage
{
    const char *code;
    Qt::LayoutDirection direction;
};

// Runs each test once per language against a server that already holds a scale of three sizes.
// Tests open a page in a ScreenHost, take a picture with shot(), and check it in two ways: texts()
// tells which strings the widgets hold, and ink() tells whether something was really painted where
// a widget stands. storedScale() and plov() supply the records to open, taken from the server's
// state so that the ids match.
class MenuSizesRender : public ApiFixture, public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // The store is one instance for the whole process, so it is reset to keep an earlier
        // test's data out of this one.
        OfflineStore::resetInstanceForTests();
        // Saved through the API with names alone; the size ids the tests use are read back from
        // the stored record by storedScale().
        await(TovuApi(server.locationId())
                  .saveSizeScale(json::parse(R"({"name":"Объём","sizes":[{"name":"230 мл"},
                      {"name":"300 мл"},{"name":"400 мл"}]})")
                                     .as_object(),
                                 qs("u-manager")));
    }

    // The window in the parameter's language and direction, formatting as the program does.
    static ScreenHost::Options options()
    {
        return {.size = {1280, 800},
                .language = qs(GetParam().code),
                .direction = GetParam().direction,
                .formatsInItsLanguage = true};
    }

    QImage shot(ScreenHost &host, const char *name)
    {
        settleWidgets();
        // The condition is never true, so this simply lets events run for 80 ms before the picture
        // is taken. The result is of no interest.
        waitUntil([] { return false; }, 80ms);
        QDir().mkpath(artifactsDir());
        const QImage image = host.window()->grab().toImage();
        // The language is part of the name, so the runs do not overwrite each other: the list in
        // Russian goes to menu_sizes_scales_list_ru.png. A failed write fails the test but the
        // image is still returned for the checks.
        EXPECT_TRUE(image.save(
            artifactsDir()
            + QStringLiteral("/menu_sizes_%1_%2.png").arg(qs(name), qs(GetParam().code))));
        return image;
    }

    // Light ink (text on the office's dark cards) in the widget's area, which must lie inside
    // the window: a widget pushed out of it is clipped.
    static int ink(const QImage &image, const QWidget *w, const QWidget *window)
    {
        // Widget coordinates are used directly as pixels of the grabbed image, which holds while
        // the window is drawn at a scale of one.
        const QRect area(w->mapTo(window, QPoint()), w->size());
        EXPECT_TRUE(window->rect().contains(area)) << w->objectName().toStdString();
        int n = 0;
        // QRect's bottom and right are the last row and column inside it, hence the inclusive
        // bounds. The image's own size limits the loop as well, so no pixel outside it is read.
        for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y)
            for (int x = area.left(); x <= area.right() && x < image.width(); ++x)
                n += qGray(image.pixel(x, y)) > 140;
        return n;
    }

    // The visible KitText and check box texts under a widget.
    static QStringList texts(const QWidget *w)
    {
        // Visible here means shown in Qt's sense: a text scrolled out of view is still listed.
        // Whether it is on the picture is for ink() to say.
        QStringList out;
        for (const KitText *k : w->findChildren<KitText *>())
            if (k->isVisible())
                out << k->text();
        for (const QCheckBox *b : w->findChildren<QCheckBox *>())
            if (b->isVisible())
                out << b->text();
        return out;
    }

    // A copy, or an empty object when the scale is not found. The tests check for three sizes
    // before they use the ids.
    object storedScale()
    {
        for (const auto &v : server.state().at("office").at("size-scales").as_array())
            if (json::optionalString(v.as_object(), "name") == qs("Объём"))
                return v.as_object();
        return {};
    }

    // Works on a copy of the server's dish: the variants, recipe and flag set below reach the
    // dialog but not the server. The variants are given as the JSON text of an array.
    ProductDialogArgs plov(const char *variants, bool perSize)
    {
        object product;
        for (const auto &v : server.state().at("office").at("products").as_array())
            if (json::optionalString(v.as_object(), "id") == qs("p-plov"))
                product = v.as_object();
        // A shared recipe of 0.2 raisins, the quantity from which the case with own recipes takes
        // its numbers.
        product["recipe"] = array{object{{"componentId", "p-raisins"}, {"quantity", 0.2}}};
        product["variants"] = json::parse(variants);
        product["recipePerSize"] = perSize;
        ProductDialogArgs args{TovuApi(server.locationId()), qs("u-manager")};
        args.title = qs("Плов");
        args.product = product;
        args.kind = qs("dish");
        for (const object &row :
             await(TovuApi(server.locationId()).categories(qs("u-manager"))).categories)
            args.categories << MenuCategory::fromOfficeRow(row);
        // The scales are offered in every case, but the dish is linked to one only when the caller
        // also sets sizeScaleId.
        args.sizeScales = await(TovuApi(server.locationId()).sizeScales(qs("u-manager")));
        args.components = pickableComponents(
            await(TovuApi(server.locationId()).stockBalances(qs("u-manager"))), qs("p-plov"));
        return args;
    }
};

} // namespace

TEST_P(MenuSizesRender, TheScalesListAndFormReadInTheirLanguage)
{
    ScreenHost host(options());
    // An empty bottom page, so that the pages under test are pushed on top of something and can be
    // popped again.
    host.show(new QWidget);
    const SizeScalesL &t = sizeScalesL(host.window());
    auto *screen = new MenuSizeScalesScreen(TovuApi(server.locationId()), manager());
    host.navigator()->pushPage(screen);
    ASSERT_TRUE(waitUntil([&] {
        return screen->list()->phase() == OfficeListState::Phase::Loaded
               && screen->page()->listView()->isVisible();
    }));
    const QImage list = shot(host, "scales_list");
    OfficeListView *view = screen->page()->listView();
    // The scale saved in SetUp is the second row, after the one the server starts with.
    ASSERT_EQ(view->rowCount(), 2);
    EXPECT_EQ(view->cellText(1, 0), qs("Объём"));
    // The ink limits are low floors that tell painted text from an empty area. They are not meant
    // to match a font exactly.
    EXPECT_GT(ink(list, view, host.window()), 400);
    auto *help = screen->findChild<KitText *>(qs("scalesHelp"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(), t.sizeScalesHelp);
    EXPECT_GT(ink(list, help, host.window()), 100);
    EXPECT_EQ(screen->page()->createButton()->label(), generalL(host.window()).add);
    EXPECT_EQ(screen->findChild<OfficeAppBar *>()->title()->text(), t.sizeScales);

    // Built straight from the stored record instead of by tapping a row. Given an existing scale,
    // the form has a delete button and the title for editing; given none, it is titled as a new
    // scale.
    OfficeFormPage *form = makeScaleForm(SizeScale::fromJson(storedScale()));
    host.navigator()->pushPage(form);
    ASSERT_TRUE(waitUntil([&] { return form->isVisible(); }));
    settleWidgets();
    const QList<QLineEdit *> sizes = form->findChildren<QLineEdit *>(qs("scaleSize"));
    ASSERT_EQ(sizes.size(), 3);
    EXPECT_EQ(sizes.at(2)->text(), qs("400 мл"));
    const QImage formShot = shot(host, "scale_form");
    EXPECT_GT(ink(formShot, form->findChild<QLineEdit *>(qs("scaleName")), host.window()), 30);
    for (QLineEdit *size : sizes)
        EXPECT_GT(ink(formShot, size, host.window()), 30);
    const QStringList shown = texts(form);
    for (const QString &text : {t.scaleName, t.sizes, t.sizeScalesHelp})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    EXPECT_TRUE(form->deleteButton() && form->deleteButton()->isVisible());
    EXPECT_EQ(form->findChild<OfficeAppBar *>()->title()->text(), t.sizeScale);
}

TEST_P(MenuSizesRender, TheSizesSectionWithFreeVariantsAScaleAndOwnRecipes)
{
    ScreenHost host(options());
    host.show(new QWidget);
    const SizeScalesL &t = sizeScalesL(host.window());
    const ProductsL &p = productsL(host.window());
    const SizeScale scale = SizeScale::fromJson(storedScale());
    ASSERT_EQ(scale.sizes.size(), 3);

    // The three states of the section. priceFields follows the variants the dish has, not the
    // sizes of the scale: a linked dish with two of three sizes in use shows two prices but three
    // tick boxes.
    const struct Case
    {
        const char *name;
        // A function, so the JSON is put together when its case runs; the linked cases fill in
        // size ids that are known only from the stored scale.
        std::function<QString()> variants;
        bool perSize;
        bool link;
        int priceFields;
        // Recipe blocks are expected only when the dish keeps a recipe per size: one for each size
        // in use.
        int recipeBlocks;
    } cases[] = {
        {"sizes_free",
         [] {
             return qs(R"([{"name":"Маленький","priceDelta":-500000,"recipeMultiplier":0.7},
                           {"name":"Большой","priceDelta":1000000,"recipeMultiplier":1.5}])");
         },
         false,
         false,
         2,
         0},
        {"sizes_scale",
         [&] {
             // The two-argument arg() fills both places in one pass, so the text of the first id
             // is never searched for a marker.
             return QStringLiteral(R"([{"name":"300 мл","priceDelta":0,"sizeId":"%1"},
                 {"name":"400 мл","priceDelta":700000,"recipeMultiplier":1.33,"sizeId":"%2"}])")
                 .arg(*scale.sizes.at(1).id, *scale.sizes.at(2).id);
         },
         false,
         true,
         2,
         0},
        {"sizes_own_recipes",
         [&] {
             // The second quantity is the first scaled by the size's multiplier: 0.2 * 1.33 =
             // 0.266.
             return QStringLiteral(R"([{"name":"300 мл","priceDelta":0,"sizeId":"%1",
                     "recipe":[{"componentId":"p-raisins","quantity":0.2}]},
                 {"name":"400 мл","priceDelta":700000,"recipeMultiplier":1.33,"sizeId":"%2",
                     "recipe":[{"componentId":"p-raisins","quantity":0.266}]}])")
                 .arg(*scale.sizes.at(1).id, *scale.sizes.at(2).id);
         },
         true,
         true,
         2,
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The UTF-8 bytes are a temporary that lives until the end of this statement; plov()
        // parses them during the call and keeps no pointer to them.
        ProductDialogArgs args = plov(c.variants().toUtf8().constData(), c.perSize);
        if (c.link)
            args.product->insert_or_assign("sizeScaleId", json::jstr(scale.id));
        OfficeFormPage *dish = makeProductDialog(args);
        host.navigator()->pushPage(dish);
        ASSERT_TRUE(waitUntil([&] { return dish->isVisible(); }));
        settleWidgets();
        QWidget *section = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            section = dish->findChild<QWidget *>(qs("sizesSection"));
            return section && section->isVisible();
        }));
        // Built again once shown in the page's scope: the section now shown is the one read.
        settleWidgets();
        // More than one widget can carry this name around a rebuild, so the visible one is taken;
        // the checks below must not read a section that has been replaced.
        for (QWidget *shownSection : dish->findChildren<QWidget *>(qs("sizesSection")))
            if (shownSection->isVisible())
                section = shownSection;
        // The section lies below the page's fold: its rows are scrolled into view first.
        const QList<QLineEdit *> prices = section->findChildren<QLineEdit *>(qs("sizePrice"));
        ASSERT_FALSE(prices.isEmpty());
        // Goes up through the parents and moves every scroll area on the way to its end, since
        // scrolling an inner one would not help if an outer one still hid the section.
        for (QWidget *up = section; up; up = up->parentWidget())
            if (auto *area = qobject_cast<QAbstractScrollArea *>(up))
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        const QImage image = shot(host, c.name);
        EXPECT_EQ(prices.size(), c.priceFields);
        for (QLineEdit *price : prices) {
            EXPECT_FALSE(price->text().isEmpty());
            // A price field partly scrolled away may still lie within the window's bounds while
            // something else is painted there. Its ink is measured only when all of it shows.
            if (price->visibleRegion().boundingRect() == price->rect()) {
                EXPECT_GT(ink(image, price, host.window()), 20);
            }
        }
        EXPECT_EQ(section->findChildren<QWidget *>(qs("sizeRecipe")).size(), c.recipeBlocks);
        const QStringList shown = texts(section);
        EXPECT_TRUE(shown.contains(t.sizes));
        if (c.link) {
            // All three sizes are named, including the one the dish does not use, because it still
            // has its tick box.
            for (const SizeScaleSize &size : scale.sizes)
                EXPECT_TRUE(shown.contains(size.name)) << size.name.toStdString();
            EXPECT_EQ(section->findChildren<QCheckBox *>(qs("sizeTick")).size(), 3);
        } else {
            auto *add = section->findChild<QPushButton *>(qs("sizesAdd"));
            ASSERT_NE(add, nullptr);
            EXPECT_EQ(add->text(), p.size);
            EXPECT_GT(ink(image, add, host.window()), 20);
            EXPECT_EQ(section->findChildren<QLineEdit *>(qs("sizeName")).at(1)->text(),
                      qs("Большой"));
            EXPECT_EQ(section->findChildren<QLineEdit *>(qs("sizeMultiplier")).at(0)->text(),
                      qs("0.7"));
        }
        if (c.link) {
            EXPECT_TRUE(shown.contains(t.ownRecipeHint));
            auto *hint = section->findChild<KitText *>(qs("sizesOwnRecipeHint"));
            ASSERT_NE(hint, nullptr);
            EXPECT_GT(ink(image, hint, host.window()), 100);
        }
        if (c.perSize) {
            // The name inside the heading is wrapped by isolated(), so the expected text must be
            // wrapped in the same way; the plain name would not match.
            EXPECT_TRUE(shown.contains(
                QString(t.recipeForSize).replace(qs("{size}"), isolated(qs("400 мл")))));
            // The 400 мл variant still carries 1.33 in its data, but with own recipes there must
            // be no field for it: the quantities in the lines speak for themselves.
            EXPECT_TRUE(section->findChildren<QLineEdit *>(qs("sizeMultiplier")).isEmpty());
            const QList<QLineEdit *> lines
                = section->findChildren<QLineEdit *>(qs("recipeQuantity"));
            // One line in each of the two blocks, in the order of the sizes, so the second is the
            // 400 мл line.
            ASSERT_EQ(lines.size(), 2);
            EXPECT_EQ(lines.at(1)->text(), qs("0.266"));
        } else {
            EXPECT_TRUE(shown.contains(t.sizeTableHeader));
        }
        host.navigator()->pop();
        settleWidgets();
    }
}

// A size's own recipe lines are painted; a tap on a line's quantity lays the one field over that
// line, and the cross removes the line it is painted on, mirrored in Arabic.
TEST_P(MenuSizesRender, OwnRecipeLinesTakeTapsWhereTheyArePainted)
{
    ScreenHost host(options());
    host.show(new QWidget);
    const SizeScale scale = SizeScale::fromJson(storedScale());
    ASSERT_EQ(scale.sizes.size(), 3);
    // Both lines hold the same component and differ only in quantity, 0.2 and 0.3, so the quantity
    // alone shows which line a tap has reached.
    ProductDialogArgs args = plov(QStringLiteral(R"([{"name":"400 мл","priceDelta":0,"sizeId":"%1",
                   "recipe":[{"componentId":"p-raisins","quantity":0.2},
                             {"componentId":"p-raisins","quantity":0.3}]}])")
                                      .arg(*scale.sizes.at(2).id)
                                      .toUtf8()
                                      .constData(),
                                  true);
    args.product->insert_or_assign("sizeScaleId", json::jstr(scale.id));
    OfficeFormPage *dish = makeProductDialog(args);
    host.navigator()->pushPage(dish);
    ASSERT_TRUE(waitUntil([&] { return dish->isVisible(); }));
    settleWidgets();
    ProductSizesState *sizes = productDialogState(dish)->sizes();
    // The row is held until the end of the test, across the ticking of another size, so that must
    // not move the rows already there.
    VariantRow *row = sizes->rowOfSize(*scale.sizes.at(2).id);
    ASSERT_NE(row, nullptr);
    // The 400 мл row's lines: the only ones of two lines (a size ticked on gets one).
    const auto shownLines = [&]() -> QWidget * {
        // One line is 48 high and two are 48 + 6 + 48 = 102, so anything above 54 has at least
        // two.
        for (QWidget *w : dish->findChildren<QWidget *>(qs("sizeRecipeLines")))
            if (w->isVisible() && w->height() > 54)
                return w;
        return nullptr;
    };
    QWidget *lines = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (lines = shownLines()) != nullptr; }));
    const bool rtl = lines->isRightToLeft();
    // A line is 48 high with 6 between; from its end: the cross (48), 8, the quantity (160).
    const auto at = [&](int line, int fromEnd) {
        const int x = lines->width() - fromEnd;
        return QPoint(rtl ? lines->width() - 1 - x : x, line * 54 + 24);
    };
    const QPoint quantity1 = at(1, 48 + 8 + 80);
    // The click goes to the lines widget, because the lines are painted on it and have no fields
    // of their own until one is tapped.
    QTest::mouseClick(lines, Qt::LeftButton, Qt::NoModifier, quantity1);
    auto *field = lines->findChild<QLineEdit *>(qs("recipeQuantity"));
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(waitUntil([&] { return field->isVisible(); }));
    // A widget's geometry is relative to its parent, so it can be compared with the tapped point
    // only while the field is a direct child of the lines widget.
    EXPECT_TRUE(field->geometry().contains(quantity1));
    EXPECT_EQ(field->text(), qs("0.3"));
    // Selected first so that the typed 5 replaces 0.3 instead of being added to it.
    field->selectAll();
    QTest::keyClicks(field, qs("5"));
    EXPECT_EQ(row->recipe.at(1).quantityText, qs("5"));
    EXPECT_EQ(row->recipe.at(0).quantityText, qs("0.2"));

    // Another size ticked builds its own block only: the typed quantity stays with its line.
    sizes->toggleSize(scale.sizes.at(0), true);
    settleWidgets();
    EXPECT_EQ(row->recipe.at(1).quantityText, qs("5"));
    // Looked up again in case ticking built a new widget. The newly ticked size has a single line,
    // so the height test still finds the 400 мл block.
    ASSERT_TRUE(waitUntil([&] { return (lines = shownLines()) != nullptr; }));

    QTest::mouseClick(lines, Qt::LeftButton, Qt::NoModifier, at(0, 24));
    ASSERT_TRUE(waitUntil([&] { return row->recipe.size() == 1; }));
    EXPECT_EQ(row->recipe.at(0).quantityText, qs("5"));
    host.navigator()->pop();
    settleWidgets();
}

TEST_P(MenuSizesRender, ALanguageSwitchReachesTheBuiltScaleFormAndSizesSection)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host(options());
    host.show(new QWidget);
    OfficeFormPage *form = makeScaleForm(std::nullopt);
    host.navigator()->pushPage(form);
    ASSERT_TRUE(waitUntil([&] { return form->isVisible(); }));
    settleWidgets();
    const SizeScalesL &before = sizeScalesL(host.window());
    host.setLanguage(qs("en"));
    const SizeScalesL &after = sizeScalesL(host.window());
    // If both languages had the same word, the checks below could pass without any switch.
    ASSERT_NE(before.scaleName, after.scaleName);
    // The new word must be there and the old one gone; a form that merely added fresh labels would
    // fail.
    EXPECT_TRUE(waitUntil([&] {
        const QStringList shown = texts(form);
        return shown.contains(after.scaleName) && !shown.contains(before.scaleName);
    }));
    EXPECT_EQ(form->findChild<QLineEdit *>(qs("scaleSize"))->placeholderText(), after.sizeHint);
    EXPECT_EQ(form->findChild<OfficeAppBar *>()->title()->text(), after.newScale);
    EXPECT_EQ(form->saveButton()->label(), after.save);
    host.navigator()->pop();

    // Back to the run's own language, so that the dialog is built in it and the second switch has
    // something to change.
    host.setLanguage(qs(lang.code));
    // A free variant, because the table header compared below belongs to the section without own
    // recipes.
    ProductDialogArgs args = plov(R"([{"name":"S","priceDelta":0}])", false);
    OfficeFormPage *dish = makeProductDialog(args);
    host.navigator()->pushPage(dish);
    ASSERT_TRUE(waitUntil([&] { return dish->isVisible(); }));
    settleWidgets();
    host.setLanguage(qs("en"));
    EXPECT_TRUE(waitUntil([&] {
        // Looked up in each round of the wait, since the switch may replace the section.
        const QWidget *section = dish->findChild<QWidget *>(qs("sizesSection"));
        const QStringList shown = section ? texts(section) : QStringList();
        return shown.contains(after.sizeTableHeader) && !shown.contains(before.sizeTableHeader);
    }));
}

// The language code becomes the end of the test's name, such as ru or ar; googletest wants these
// to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Languages,
                         MenuSizesRender,
                         ::testing::Values(RenderLanguage{"ru", Qt::LeftToRight},
                                           RenderLanguage{"ar", Qt::RightToLeft}),
                         [](const auto &info) { return std::string(info.param.code); });

// The scale form as a page: the caps on typing, Save following validity, the delete question
// naming the name as typed, and leaving unchanged without a question.
class MenuSizesScalePage : public ApiFixture
{
};

TEST_F(MenuSizesScalePage, CapsSaveDeleteAndLeaving)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    host.show(new QWidget);
    const SizeScalesL &t = sizeScalesL(host.window());

    // A new scale: a 61st character and a 41st are not taken; Save waits for a name and a size.
    OfficeFormPage *fresh = makeScaleForm(std::nullopt);
    // Pushing gives a result that arrives when the page closes. Waiting on it here would block the
    // test before it could type anything.
    Pending<std::optional<MenuEditorResult>> created(
        host.navigator()->push<MenuEditorResult>(fresh));
    settleWidgets();
    auto *name = fresh->findChild<QLineEdit *>(qs("scaleName"));
    auto *size = fresh->findChild<QLineEdit *>(qs("scaleSize"));
    ASSERT_TRUE(name && size);
    EXPECT_FALSE(fresh->saveButton()->isButtonEnabled());
    QTest::keyClicks(name, QString(61, QLatin1Char('n')));
    EXPECT_EQ(name->text().size(), ScaleNameMax);
    // A name alone is not enough: the one size field is still empty.
    EXPECT_FALSE(fresh->saveButton()->isButtonEnabled());
    QTest::keyClicks(size, QString(41, QLatin1Char('s')));
    EXPECT_EQ(size->text().size(), SizeNameMax);
    EXPECT_TRUE(fresh->saveButton()->isButtonEnabled());
    fresh->saveButton()->click();
    ASSERT_TRUE(created.wait());
    // The outer optional is the finished wait, the inner one the page's answer. An empty answer
    // means that the page was left without a result.
    ASSERT_TRUE(created.value->has_value());
    EXPECT_FALSE((*created.value)->remove);
    EXPECT_EQ(json::requiredString((*created.value)->record, "name").size(), ScaleNameMax);

    // An existing scale left unchanged closes without a question.
    const SizeScale volume = SizeScale::fromJson(
        json::parse(R"({"id":"ss-1","name":"Volume","sizes":[{"id":"a","name":"S"}]})")
            .as_object());
    OfficeFormPage *same = makeScaleForm(volume);
    Pending<std::optional<MenuEditorResult>> left(host.navigator()->push<MenuEditorResult>(same));
    settleWidgets();
    same->back();
    ASSERT_TRUE(left.wait());
    EXPECT_FALSE(left.value->has_value());
    // Nothing may be left open above the page, so leaving did not stop to ask.
    EXPECT_EQ(host.navigator()->topModal(), nullptr);

    // Delete asks with the name as typed, untrimmed, and closes with the delete answer.
    OfficeFormPage *edited = makeScaleForm(volume);
    Pending<std::optional<MenuEditorResult>> removed(
        host.navigator()->push<MenuEditorResult>(edited));
    settleWidgets();
    auto *editedName = edited->findChild<QLineEdit *>(qs("scaleName"));
    // Differs from the stored name and has a space at both ends, so the question's title can match
    // only if it takes the field's text as it stands.
    editedName->setText(qs(" Volume 2 "));
    ASSERT_NE(edited->deleteButton(), nullptr);
    edited->deleteButton()->click();
    ASSERT_TRUE(waitUntil([&] { return host.inModal<KitText>(qs("tovuModalTitle")) != nullptr; }));
    EXPECT_EQ(host.inModal<KitText>(qs("tovuModalTitle"))->text(),
              QString(t.deleteScaleConfirm).replace(qs("{name}"), qs(" Volume 2 ")));
    EXPECT_EQ(host.inModal<KitText>(qs("tovuConfirmMessage"))->text(), t.deleteScaleWarning);
    QTest::mouseClick(host.inModal<QWidget>(qs("tovuConfirmOk")), Qt::LeftButton);
    ASSERT_TRUE(removed.wait());
    ASSERT_TRUE(removed.value->has_value());
    EXPECT_TRUE((*removed.value)->remove);
    // A delete is answered by the flag alone; the edited name is not sent along as a record.
    EXPECT_TRUE((*removed.value)->record.empty());
}
