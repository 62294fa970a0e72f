// The modifier groups list and group editor, the ingredients list and the preparation editor,
// rendered in Russian and in Arabic against the in-process stand-in to PNG files under the test
// artifacts and checked for what a person must see; and a language switch on the built editors.

#include "api/api_test_fixture.h"

#include "i18n/ingredients_l10n.h"
#include "i18n/modifiers_l10n.h"
#include "i18n/size_scales_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "menu_ingredients_screen.h"
#include "menu_modifiers_screen.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "offline_store.h"
#include "screen_host.h"
#include "widget_taps.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::array;
using boost::json::object;

namespace {

QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// The id matches the one the tests pass straight to TovuApi for stock and size scales, so screens
// and direct calls act as the same user. The permission is what opens the menu lists to this user.
RosterUser manager()
{
    RosterUser u;
    u.id = qs("u-manager");
    u.name = qs("Aziz");
    u.role = qs("manager");
    u.permissions << qs("menu.manage");
    return u;
}

// One run of the suite: code picks the interface language, ends the PNG file name and becomes the
// suffix of the test name, while direction lays the window out to match.
struct RenderLanguage
{
    const char *code;
    Qt::LayoutDirection direction;
};

// Prices are in minor units, so 500000 must appear as 5 000. Only the first option names a
// component, which lets the test tell an option that shows size multipliers from one that doesn't.
const char *Extras = R"({"id":"g-extras","name":"Добавки","minSelect":0,"maxSelect":2,
    "modifiers":[{"name":"Овсяное молоко","priceDelta":500000,"componentId":"p-honey",
                  "componentQty":0.2,"sizeMultipliers":{}},
                 {"name":"Ваниль","priceDelta":0,"componentId":null,"componentQty":null,
                  "sizeMultipliers":{}}]})";

// The cost is in minor units and the minimum is a plain quantity: 1234567 opens as 12 345.67,
// while 2500 opens as 2 500. The two recipe lines must give two pickers.
const char *Cream = R"({"id":"ing-cream","name":"Крем","unit":"kg","costPerUnit":1234567,
    "minQuantity":2500,"type":"prepared",
    "recipe":[{"componentId":"p-honey","quantity":0.3},{"componentId":"p-raisins","quantity":0.1}]})";

class MenuCompositionRender : public ApiFixture,
                              public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    // The offline store is shared by the whole process, so it is reset to keep one test's data
    // from reaching the next.
    void SetUp() override
    {
        ApiFixture::SetUp();
        OfflineStore::resetInstanceForTests();
    }

    static ScreenHost::Options options()
    {
        return {.size = {1280, 800},
                .language = qs(GetParam().code),
                .direction = GetParam().direction,
                .formatsInItsLanguage = true};
    }

    // Saves what the window shows now and returns the same image, so the pixel checks that follow
    // judge exactly the picture kept in the artifacts.
    QImage shot(ScreenHost &host, const char *name)
    {
        settleWidgets();
        // The condition never turns true, so this is a fixed wait of 80 ms before the grab rather
        // than a wait for some event.
        waitUntil([] { return false; }, 80ms);
        QDir().mkpath(artifactsDir());
        const QImage image = host.window()->grab().toImage();
        EXPECT_TRUE(image.save(
            artifactsDir()
            + QStringLiteral("/menu_composition_%1_%2.png").arg(qs(name), qs(GetParam().code))));
        return image;
    }

    // Light ink (text on the office's dark cards) in the widget's area, which must lie inside
    // the window: a widget pushed out of it is clipped.
    static int ink(const QImage &image, const QWidget *w, const QWidget *window)
    {
        // The widget's origin is mapped to window coordinates because the image is a grab of the
        // whole window.
        const QRect area(w->mapTo(window, QPoint()), w->size());
        EXPECT_TRUE(window->rect().contains(area)) << w->objectName().toStdString();
        int n = 0;
        // QRect's bottom and right are the last row and column inside the rectangle, hence <=. The
        // image bounds keep pixel() in range when the containment check above has failed, since
        // EXPECT lets the function go on.
        for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y)
            for (int x = area.left(); x <= area.right() && x < image.width(); ++x)
                n += qGray(image.pixel(x, y)) > 140;
        return n;
    }

    // Hidden labels are skipped, so a text that was built but isn't on screen can't satisfy a
    // check, and an old one that was merely hidden doesn't count as left over.
    static QStringList texts(const QWidget *w)
    {
        QStringList out;
        for (const KitText *k : w->findChildren<KitText *>())
            if (k->isVisible())
                out << k->text();
        return out;
    }

    // Works for both list screens because they share list() and page(). Its ASSERTs return from
    // this function alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test too.
    template<typename Screen>
    void expectList(ScreenHost &host, Screen *screen, const char *name, const QString &title)
    {
        host.navigator()->pushPage(screen);
        // Loaded data alone isn't enough: the view must be visible as well, or the grab could
        // catch the page before its rows are shown.
        ASSERT_TRUE(waitUntil([&] {
            return screen->list()->phase() == OfficeListState::Phase::Loaded
                   && screen->page()->listView()->isVisible();
        }));
        const QImage image = shot(host, name);
        OfficeListView *view = screen->page()->listView();
        ASSERT_GT(view->rowCount(), 0);
        EXPECT_FALSE(view->cellText(0, 0).isEmpty());
        EXPECT_GT(ink(image, view, host.window()), 400);
        // The template keyword is needed because Screen is a template parameter; without it the <
        // after findChild would parse as a comparison.
        EXPECT_EQ(screen->template findChild<OfficeAppBar *>()->title()->text(), title);
    }

    MenuComponents stock()
    {
        return pickableComponents(
            await(TovuApi(server.locationId()).stockBalances(qs("u-manager"))), std::nullopt);
    }
};

} // namespace

TEST_P(MenuCompositionRender, TheGroupsListAndAGroupWithAComponentAndMultipliers)
{
    ScreenHost host(options());
    host.show(new QWidget);
    // Expected labels come from the window's own language tables, so the same checks serve both
    // languages. The page title is handed in by the test and stays Russian in both.
    const ModifiersL &t = modifiersL(host.window());
    const SizeScalesL &s = sizeScalesL(host.window());
    ASSERT_NO_FATAL_FAILURE(expectList(
        host,
        new MenuModifiersScreen(TovuApi(server.locationId()), manager(), qs("Модификаторы")),
        "groups_list",
        qs("Модификаторы")));

    const QList<SizeScale> scales
        = SizeScale::listOf(await(TovuApi(server.locationId()).sizeScales(qs("u-manager"))));
    ASSERT_FALSE(scales.isEmpty());
    OfficeFormPage *form = makeModifierGroupForm(json::parse(Extras).as_object(), scales, stock());
    host.navigator()->pushPage(form);
    ASSERT_TRUE(waitUntil([&] { return form->isVisible(); }));
    settleWidgets();
    const QImage image = shot(host, "group_editor");
    const QStringList shown = texts(form);
    // The multipliers' caption and hint are drawn as one text joined by a full stop, so they are
    // compared joined; contains() matches whole strings, not parts.
    for (const QString &text : {t.groupName,
                                t.minimumPicks,
                                t.maximumPicks,
                                t.options,
                                QString(s.usageByDishSize + qs(". ") + s.usageByDishSizeHint),
                                scales.at(0).name})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    const QList<QLineEdit *> names = form->findChildren<QLineEdit *>(qs("optionName"));
    ASSERT_EQ(names.size(), 2);
    for (QLineEdit *name : names)
        EXPECT_GT(ink(image, name, host.window()), 30);
    // 500000 minor units are 5 000 whole ones. Only the last five characters are compared, so
    // whatever the field puts before the number doesn't matter.
    EXPECT_EQ(form->findChildren<QLineEdit *>(qs("optionPrice")).at(0)->text().right(5),
              qs("5 000"));
    EXPECT_EQ(form->findChildren<QLineEdit *>(qs("optionQty")).at(0)->text(), qs("0.2"));
    // The record holds just the id p-honey, so a shown name proves that the picker looked it up
    // among the stock components.
    auto *picker = form->findChildren<OfficeSearchPicker *>(qs("optionComponent")).at(0);
    EXPECT_TRUE(picker->shownText().startsWith(qs("Мёд"))) << picker->shownText().toStdString();
    EXPECT_GT(ink(image, picker, host.window()), 30);
    EXPECT_EQ(form->findChildren<QWidget *>(qs("optionMultipliers")).size(), 1)
        << "only the option with a component";
    EXPECT_EQ(form->findChild<OfficeAppBar *>()->title()->text(), t.modifierGroup);
    EXPECT_TRUE(form->deleteButton() && form->deleteButton()->isVisible());
}

TEST_P(MenuCompositionRender, TheIngredientsListAndAPreparationEditor)
{
    ScreenHost host(options());
    host.show(new QWidget);
    const IngredientsL &t = ingredientsL(host.window());
    ASSERT_NO_FATAL_FAILURE(
        expectList(host,
                   new MenuIngredientsScreen(
                       TovuApi(server.locationId()), manager(), false, qs("Ингредиенты")),
                   "ingredients_list",
                   qs("Ингредиенты")));

    // The true flag opens the preparation form, the one with recipe lines; the list above was
    // built with false for plain ingredients.
    OfficeFormPage *form
        = makeIngredientForm(qs("Заготовки"), json::parse(Cream).as_object(), true, stock());
    host.navigator()->pushPage(form);
    ASSERT_TRUE(waitUntil([&] { return form->isVisible(); }));
    settleWidgets();
    const QImage image = shot(host, "preparation_editor");
    const QStringList shown = texts(form);
    for (const QString &text :
         {t.name, t.unit, t.lowStockThreshold, t.costPerUnit, t.madeFrom, t.madeFromHint})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    // The recipe already has lines with components, so the prompt to add one must be gone. The
    // language switch test checks the opposite on a new preparation.
    EXPECT_FALSE(shown.contains(t.addAtLeastOneIngredient));
    EXPECT_EQ(form->findChild<QLineEdit *>(qs("ingredientCost"))->text(), qs("12 345.67"));
    EXPECT_EQ(form->findChild<QLineEdit *>(qs("ingredientMin"))->text(), qs("2 500"));
    const auto pickers = form->findChildren<OfficeSearchPicker *>();
    ASSERT_EQ(pickers.size(), 2);
    for (OfficeSearchPicker *p : pickers) {
        EXPECT_FALSE(p->isEmpty());
        EXPECT_GT(ink(image, p, host.window()), 30);
    }
    EXPECT_EQ(form->findChild<OfficeAppBar *>()->title()->text(), t.item);
}

TEST_P(MenuCompositionRender, BuiltEditorsFollowALanguageSwitch)
{
    ScreenHost host(options());
    host.show(new QWidget);
    const RenderLanguage lang = GetParam();
    // These references are read again after the switch to English, so they must go on giving the
    // first language's texts.
    const ModifiersL &beforeGroup = modifiersL(host.window());
    const IngredientsL &beforeItem = ingredientsL(host.window());

    OfficeFormPage *group = makeModifierGroupForm(json::parse(Extras).as_object(), {}, stock());
    host.navigator()->pushPage(group);
    ASSERT_TRUE(waitUntil([&] { return group->isVisible(); }));
    settleWidgets();
    host.setLanguage(qs("en"));
    const ModifiersL &afterGroup = modifiersL(host.window());
    // The new label must be there and the old one gone, which catches both an editor that ignored
    // the switch and one that kept stale labels beside the new ones.
    EXPECT_TRUE(waitUntil([&] {
        const QStringList shown = texts(group);
        return shown.contains(afterGroup.groupName) && !shown.contains(beforeGroup.groupName)
               && group->findChild<OfficeAppBar *>()->title()->text() == afterGroup.modifierGroup;
    })) << lang.code;
    host.navigator()->pop();

    // The second editor has to be built in the first language again, otherwise the switch below
    // would change nothing and beforeItem wouldn't match.
    host.setLanguage(qs(lang.code));
    // No record means no recipe lines, which brings up the prompt to add an ingredient, one more
    // text to follow through the switch.
    OfficeFormPage *item = makeIngredientForm(qs("Заготовки"), std::nullopt, true, stock());
    host.navigator()->pushPage(item);
    ASSERT_TRUE(waitUntil([&] { return item->isVisible(); }));
    settleWidgets();
    EXPECT_TRUE(texts(item).contains(beforeItem.addAtLeastOneIngredient));
    host.setLanguage(qs("en"));
    const IngredientsL &afterItem = ingredientsL(host.window());
    // The title is a template whose {label} is filled with the name given by the caller. The
    // switch must refill it in English while that name stays as it was passed.
    EXPECT_TRUE(waitUntil([&] {
        const QStringList shown = texts(item);
        return shown.contains(afterItem.madeFrom) && !shown.contains(beforeItem.madeFrom)
               && shown.contains(afterItem.addAtLeastOneIngredient)
               && item->findChild<OfficeAppBar *>()->title()->text()
                      == QString(afterItem.newItem).replace(qs("{label}"), qs("Заготовки"));
    })) << lang.code;
}

// The last argument names the runs by language code, so they end in /ru and /ar instead of /0 and
// /1.
INSTANTIATE_TEST_SUITE_P(Languages,
                         MenuCompositionRender,
                         ::testing::Values(RenderLanguage{"ru", Qt::LeftToRight},
                                           RenderLanguage{"ar", Qt::RightToLeft}),
                         [](const auto &info) { return std::string(info.param.code); });
