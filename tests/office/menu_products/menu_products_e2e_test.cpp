// A dish from the office to the till through the real root view against the in-process stand-in:
// the manager's PIN, the office home's Dishes tile, Add, the editor's fields and recipe, Save;
// the server's record, the list, the store's feed after its sync; the dish made a product; and a
// save without the server, which queues nothing.

#include "startup/startup_fixture.h"

#include "i18n/cabinet_l10n.h"
#include "i18n/products_l10n.h"
#include "kit_widgets.h"
#include "menu_product_editor.h"
#include "menu_products_screen.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "tovu_toast.h"
#include "widget_taps.h"

#include <QComboBox>
#include <QListView>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::object;

namespace {

class MenuProductsFlow : public StartupFlow
{
protected:
    // Null whenever another page is on top, for instance the editor, so the waits test it before
    // they use the list.
    MenuProductsScreen *screen() const { return qobject_cast<MenuProductsScreen *>(top()); }
    // OfficeFormPage serves other editors too, so the type alone isn't enough and the object name
    // settles that this is the dish editor.
    OfficeFormPage *editor() const
    {
        auto *page = qobject_cast<OfficeFormPage *>(top());
        return page && page->objectName() == QLatin1String("productDialog") ? page : nullptr;
    }

    // Empty both when there is no toast host and when no toast is showing, so callers can poll it
    // freely.
    QString toast() const
    {
        ToastHost *host = ToastHost::of(top());
        return host && host->current() ? host->current()->message() : QString();
    }

    // The office records of the stand-in, by name.
    const object *storedProduct(const QString &name)
    {
        // The result points into the server's live state and may not outlast the next save, so a
        // caller that needs the record for longer should copy it.
        for (const auto &v : server.state().at("office").at("products").as_array())
            if (json::optionalString(v.as_object(), "name") == name)
                return &v.as_object();
        return nullptr;
    }

    void openDishes()
    {
        auto *home = qobject_cast<CabinetScreen *>(top());
        ASSERT_NE(home, nullptr);
        home->rebuild();
        const GroupTile *dishes = nullptr;
        QStringList labels;
        for (const TileGroup &g : home->shownGroups())
            for (const GroupTile &t : g.tiles) {
                labels << t.label;
                if (t.label == cabinetL(home).tileDishes)
                    dishes = &t;
            }
        // The labels collected on the way are printed when the tile isn't found, which shows what
        // the home page offered instead.
        ASSERT_NE(dishes, nullptr) << labels.join(u',').toStdString();
        dishes->onTap();
        // Loaded isn't enough: the list must also have finished working, so that the row count
        // taken next is a settled one.
        ASSERT_TRUE(waitUntil(
            [this] {
                return screen() && screen()->list()->phase() == OfficeListState::Phase::Loaded
                       && !screen()->list()->working();
            },
            20s));
    }

    void add()
    {
        BarButton *add = screen()->page()->createButton();
        ASSERT_TRUE(add);
        // The button may exist before it can be used, so the click waits until it is both visible
        // and enabled.
        ASSERT_TRUE(waitUntil([add] { return add->isVisible() && add->isEnabled(); }, 20s));
        add->click();
        ASSERT_TRUE(waitUntil([this] { return editor() != nullptr; }, 20s))
            << top()->metaObject()->className();
        settleWidgets();
    }

    // Looks the widget up afresh on each call and gives null when there is none. Prefer it to
    // keeping pointers across edits, which may replace widgets.
    template<typename W>
    W *inEditor(const char *name) const
    {
        return editor()->findChild<W *>(str(name));
    }

    // Picks the option at `row` in a search picker's list.
    void pick(OfficeSearchPicker *picker, int row)
    {
        tapWidget(picker);
        QListView *list = nullptr;
        // The list opens in a modal that may take a moment to appear, so the top modal is asked
        // for again on every poll.
        ASSERT_TRUE(waitUntil(
            [&] {
                list = root->navigator()->topModal()
                           ? root->navigator()->topModal()->findChild<QListView *>(
                               str("picker-list"))
                           : nullptr;
                return list && list->isVisible();
            },
            5s));
        const QModelIndex index = list->model()->index(row, 0);
        // The signal is emitted directly in place of a mouse click, so the row needn't be scrolled
        // into view.
        emit list->clicked(index);
        // Waits for the modal to close, or the next tap could land on it instead of on the editor.
        ASSERT_TRUE(waitUntil([this] { return !root->navigator()->topModal(); }, 5s));
    }

    void fillNewDish(const char *name)
    {
        ProductDialogState *state = productDialogState(editor());
        ASSERT_NE(state, nullptr);
        // Save is off until the dish has a name, and the name alone turns it on.
        EXPECT_FALSE(editor()->saveButton()->isButtonEnabled());
        inEditor<QLineEdit>("productName")->insert(str(name));
        EXPECT_TRUE(editor()->saveButton()->isButtonEnabled());
        auto *category = inEditor<QComboBox>("productCategory");
        ASSERT_NE(category, nullptr);
        const int food = category->findData(str("cat-food"));
        ASSERT_GE(food, 0);
        category->setCurrentIndex(food);
        // setCurrentIndex doesn't emit activated, which Qt keeps for a choice made by the user, so
        // it is emitted here as a real choice would do.
        emit category->activated(food);
        // Typed key by key so that the field regroups the digits as they come: 12500 turns into 12
        // 500.
        QTest::keyClicks(inEditor<QLineEdit>("productPrice"), str("12500"));
        EXPECT_EQ(inEditor<QLineEdit>("productPrice")->text(), str("12 500"));
    }

    void addRecipeLines()
    {
        for (int i = 0; i < 2; ++i) {
            auto *add = inEditor<QPushButton>("recipeAdd");
            ASSERT_NE(add, nullptr);
            add->click();
            const int lines = i + 1;
            // Each click must have produced its line before the next one, so the number of
            // quantity fields is awaited after every click.
            ASSERT_TRUE(waitUntil(
                [&] {
                    settleWidgets();
                    return inEditor<RecipeSection>("recipeSection")->quantityFields().size()
                           == lines;
                },
                5s));
        }
        auto *section = inEditor<RecipeSection>("recipeSection");
        const QList<OfficeSearchPicker *> pickers = section->findChildren<OfficeSearchPicker *>();
        ASSERT_EQ(pickers.size(), 2);
        ASSERT_NO_FATAL_FAILURE(pick(pickers.at(0), 0));
        // The pickers are searched for again instead of reusing the list above, since a pick may
        // rebuild the lines and leave old pointers dangling.
        ASSERT_TRUE(waitUntil(
            [&] {
                return section->findChildren<OfficeSearchPicker *>().size() == 2
                       && !section->findChildren<OfficeSearchPicker *>().at(0)->isEmpty();
            },
            5s));
        // Row 1 here and row 0 before, so that the two lines get different components.
        ASSERT_NO_FATAL_FAILURE(pick(section->findChildren<OfficeSearchPicker *>().at(1), 1));
        ASSERT_TRUE(waitUntil(
            [&] { return !section->findChildren<OfficeSearchPicker *>().at(1)->isEmpty(); }, 5s));
        settleWidgets();
        const QList<QLineEdit *> quantities = section->quantityFields();
        ASSERT_EQ(quantities.size(), 2);
        // The decimal comma is turned into a dot in the field itself: 0,2 shows as 0.2.
        QTest::keyClicks(quantities.at(0), str("0,2"));
        QTest::keyClicks(quantities.at(1), str("2"));
        EXPECT_EQ(quantities.at(0)->text(), str("0.2"));
        EXPECT_FALSE(section->costText().isEmpty());
    }
};

} // namespace

TEST_F(MenuProductsFlow, ADishAddedInTheOfficeReachesTheTillAndMovesToProducts)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    typePin(str("2222"));
    ASSERT_TRUE(waitUntil([this] { return landedAs(str("Aziz")); }, 20s))
        << pinStatus().toStdString();
    ASSERT_NO_FATAL_FAILURE(openDishes());
    // Kept as the baseline: the list must grow by one after the save and come back to this number
    // once the dish becomes a product.
    const qsizetype before = screen()->list()->rows().size();

    ASSERT_NO_FATAL_FAILURE(add());
    ASSERT_NO_FATAL_FAILURE(fillNewDish("Халва"));
    ASSERT_NO_FATAL_FAILURE(addRecipeLines());
    editor()->saveButton()->click();

    ASSERT_TRUE(waitUntil([this] { return storedProduct(str("Халва")) != nullptr; }, 20s));
    // A copy, because the later save changes the stored record.
    const object stored = *storedProduct(str("Халва"));
    QStringList keys;
    // Boost.JSON keeps keys in insertion order, so this checks the order in which the fields were
    // sent and stored, not just their presence.
    for (const auto &kv : stored)
        keys << QString::fromUtf8(kv.key().data(), qsizetype(kv.key().size()));
    EXPECT_EQ(keys.mid(0, 8).join(u' '),
              str("id categoryId name type station basePrice cookTimeMinutes barcode"));
    // The typed 12 500 is in whole units and is stored as 1250000 minor ones.
    EXPECT_EQ(json::requiredInt(stored, "basePrice"), 1250000);
    EXPECT_EQ(json::requiredString(stored, "categoryId"), str("cat-food"));
    EXPECT_EQ(json::arrayOrEmpty(stored, "recipe").size(), 2u);
    EXPECT_FALSE(stored.contains("unit"));
    const QString id = json::requiredString(stored, "id");

    // The list shows it, and the sync the screen started brings it into the store's feed.
    ASSERT_TRUE(waitUntil(
        [&] {
            return screen() && screen()->list()->rows().size() == before + 1
                   && !screen()->list()->working();
        },
        20s));
    ASSERT_TRUE(waitUntil(
        [&] {
            // The store has no menu until a sync has brought one, hence the check before its
            // products are searched.
            const auto &menu = OfflineStore::instance().menu();
            return menu
                   && std::any_of(menu->products.begin(),
                                  menu->products.end(),
                                  [&](const MenuProduct &p) { return p.id == id; });
        },
        20s));

    // Made a product, it leaves the dishes.
    OfficeListView *rows = screen()->page()->listView();
    // The row is found by its name because the list's order isn't assumed; -1 means it isn't there
    // and stops the test below.
    int shownRow = -1;
    for (int r = 0; r < rows->rowCount(); ++r)
        if (rows->cellText(r, 0) == str("Халва"))
            shownRow = r;
    ASSERT_GE(shownRow, 0);
    tapWidget(rows, rows->rowRect(shownRow).center());
    ASSERT_TRUE(waitUntil([this] { return editor() != nullptr; }, 20s));
    settleWidgets();
    auto *segments = editor()->findChild<OfficeSegments *>();
    ASSERT_NE(segments, nullptr);
    segments->segments().at(1)->click();
    // Switching the type must first warn in the editor; the save comes after the warning is up.
    ASSERT_TRUE(waitUntil(
        [this] { return !editor()->findChildren<KitText *>(str("productWarning")).isEmpty(); },
        5s));
    editor()->saveButton()->click();
    const ProductsL &t = productsL(top());
    ASSERT_TRUE(waitUntil([&] { return toast() == t.movedToProducts; }, 20s))
        << toast().toStdString();
    // The list shows dishes, so the converted item has to drop out of it and bring the count back
    // to the start.
    ASSERT_TRUE(waitUntil(
        [&] {
            return screen() && !screen()->list()->working()
                   && screen()->list()->rows().size() == before;
        },
        20s));
    EXPECT_EQ(json::requiredString(*storedProduct(str("Халва")), "type"), str("goods"));
    // The move to products also empties the recipe: the two lines stored earlier are gone.
    EXPECT_EQ(json::arrayOrEmpty(*storedProduct(str("Халва")), "recipe").size(), 0u);

    // Without the server a save says so and nothing is queued.
    server.http().stop();
    ASSERT_NO_FATAL_FAILURE(add());
    inEditor<QLineEdit>("productName")->insert(str("Чак-чак"));
    // These four checks establish that the editor itself was ready to save, so what follows comes
    // from the stopped server and not from a disabled button.
    ASSERT_TRUE(productDialogState(editor())->canSave());
    ASSERT_TRUE(editor()->saveButton()->isButtonEnabled());
    ASSERT_TRUE(editor()->saveButton()->isEnabled());
    ASSERT_TRUE(editor()->saveButton()->isVisible());
    editor()->saveButton()->click();
    // Collects the different toasts seen while waiting, so a failure tells which message came up
    // instead.
    QStringList seen;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (!toast().isEmpty() && !seen.contains(toast()))
                seen << toast();
            return toast() == t.noConnection;
        },
        20s))
        << seen.join(u'|').toStdString();
    // An office save is not put off until the connection returns: the outbox must hold nothing
    // after it fails.
    EXPECT_TRUE(OfflineStore::instance().outbox().empty());
    // screen() looks at the top page, so this also says that the editor has closed and the dishes
    // list is back on top.
    EXPECT_TRUE(screen() != nullptr);
}
