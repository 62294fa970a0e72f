// Modifier groups and preparations through the real root view against the in-process stand-in:
// the manager's PIN, Modifiers, a new group of two options, one writing off milk with a size
// multiplier; Preparations, one made from two ingredients; deleting a group two dishes use, and
// the feed after the sync; and a save without the server, which queues nothing.

#include "startup/startup_fixture.h"

#include "i18n/cabinet_l10n.h"
#include "i18n/ingredients_l10n.h"
#include "i18n/modifiers_l10n.h"
#include "kit_widgets.h"
#include "menu_ingredients_screen.h"
#include "menu_modifiers_screen.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "tovu_toast.h"
#include "widget_taps.h"

#include <QAbstractButton>
#include <QListView>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::array;
using boost::json::object;

namespace {

// The helpers keep no pointers between calls: each one looks up whatever page is on top of the
// navigator at that moment. That lets the polling lambdas run while pages change, but a helper
// used at the wrong step sees another page and gets null or an empty list.
class MenuCompositionFlow : public StartupFlow
{
protected:
    template<typename Screen>
    Screen *screen() const
    {
        // Null when the top page is of another type. idle() and rowNames() check for that; add()
        // and openRow() use the result directly, so the list page must already be on top when they
        // run.
        return qobject_cast<Screen *>(top());
    }
    OfficeFormPage *form(const char *name) const
    {
        // Forms share the OfficeFormPage type, so the object name tells the group form from the
        // ingredient form. A null result also means "not open yet", which the waits after a tap
        // rely on.
        auto *page = qobject_cast<OfficeFormPage *>(top());
        return page && page->objectName() == QLatin1String(name) ? page : nullptr;
    }
    template<typename W>
    QList<W *> inForm(const char *page, const char *name) const
    {
        OfficeFormPage *f = form(page);
        // An empty list stands for both "form not open" and "no such field". Inside a poll use
        // isEmpty(), size() or value(0), since at(0) on an empty list asserts.
        return f ? f->findChildren<W *>(str(name)) : QList<W *>();
    }

    QString toast() const
    {
        ToastHost *host = ToastHost::of(top());
        return host && host->current() ? host->current()->message() : QString();
    }

    const object *stored(const char *collection, const char *key, const QString &value)
    {
        for (const auto &v : server.state().at("office").at(collection).as_array())
            if (json::optionalString(v.as_object(), key) == value)
                return &v.as_object();
        return nullptr;
    }

    // Taps the office home's tile with this label and waits for its list to load.
    template<typename Screen>
    void openTile(const QString &label)
    {
        if (!qobject_cast<CabinetScreen *>(top())) {
            // One pop is enough only from a page directly above the office home, so an open form
            // has to be closed before the next tile is opened.
            root->navigator()->pop();
            ASSERT_TRUE(
                waitUntil([this] { return qobject_cast<CabinetScreen *>(top()) != nullptr; }, 5s));
        }
        auto *home = qobject_cast<CabinetScreen *>(top());
        home->rebuild();
        const GroupTile *tile = nullptr;
        for (const TileGroup &g : home->shownGroups())
            for (const GroupTile &t : g.tiles)
                if (t.label == label)
                    tile = &t;
        ASSERT_NE(tile, nullptr) << label.toStdString();
        tile->onTap();
        ASSERT_TRUE(waitUntil([this] { return idle<Screen>(); }, 20s));
    }

    // True once the list of this screen has finished loading, with rows or without, and has no
    // operation running. It is false while a form covers the list, so waiting for it after a save
    // also waits for the form to close.
    template<typename Screen>
    bool idle() const
    {
        Screen *s = screen<Screen>();
        return s
               && (s->list()->phase() == OfficeListState::Phase::Loaded
                   || s->list()->phase() == OfficeListState::Phase::Empty)
               && !s->list()->working();
    }

    template<typename Screen>
    void add(const char *formName)
    {
        BarButton *add = screen<Screen>()->page()->createButton();
        ASSERT_TRUE(add);
        // Qt ignores click() on a disabled button, so clicking before the page allows creation
        // would leave the wait for the form to time out.
        ASSERT_TRUE(waitUntil([add] { return add->isVisible() && add->isEnabled(); }, 20s));
        add->click();
        ASSERT_TRUE(waitUntil([&] { return form(formName) != nullptr; }, 20s));
        settleWidgets();
    }

    template<typename Screen>
    void openRow(const QString &name, const char *formName)
    {
        OfficeListView *rows = screen<Screen>()->page()->listView();
        int shown = -1;
        // The name is matched against the first column. There is no early exit, so of two rows
        // with the same name the last one is opened; -1 means none was found.
        for (int r = 0; r < rows->rowCount(); ++r)
            if (rows->cellText(r, 0) == name)
                shown = r;
        ASSERT_GE(shown, 0) << name.toStdString();
        tapWidget(rows, rows->rowRect(shown).center());
        ASSERT_TRUE(waitUntil([&] { return form(formName) != nullptr; }, 20s));
        settleWidgets();
    }

    template<typename Screen>
    QStringList rowNames() const
    {
        QStringList out;
        if (Screen *s = screen<Screen>())
            for (const object &row : s->list()->rows())
                out << json::optionalString(row, "name").value_or(QString());
        return out;
    }

    // Picks the option at `row` in a search picker's list.
    void pick(OfficeSearchPicker *picker, int row)
    {
        tapWidget(picker);
        QListView *list = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                // The modal is looked up again on every poll because it appears some time after
                // the tap. `list` is captured by reference and holds the visible view once the
                // wait succeeds.
                QWidget *modal = root->navigator()->topModal();
                list = modal ? modal->findChild<QListView *>(str("picker-list")) : nullptr;
                return list && list->isVisible();
            },
            5s));
        // Emitting the signal directly means the row need not be scrolled into view. `row` counts
        // in the order the picker shows its options.
        emit list->clicked(list->model()->index(row, 0));
        ASSERT_TRUE(waitUntil([this] { return !root->navigator()->topModal(); }, 5s));
    }

    // Taps an "add a line" button and waits for the page to show `count` of `field`.
    void addLine(const char *page, const char *button, const char *field, int count)
    {
        inForm<QPushButton>(page, button).value(0)->click();
        ASSERT_TRUE(waitUntil(
            [&] {
                settleWidgets();
                // `count` is the total after the click, not the number added, so two calls in a
                // row pass 1 and then 2.
                return inForm<QLineEdit>(page, field).size() == count;
            },
            5s));
    }
};

} // namespace

TEST_F(MenuCompositionFlow, GroupsAndPreparationsMadeInTheOfficeReachTheServerAndTheFeed)
{
    // A failed ASSERT inside a helper only returns from that helper. The ASSERT_NO_FATAL_FAILURE
    // wrapper is what stops the test here, before later lines use pages that never opened.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    typePin(str("2222"));
    ASSERT_TRUE(waitUntil([this] { return landedAs(str("Aziz")); }, 20s))
        << pinStatus().toStdString();
    const QString milk = str("ing-milk");
    // A cup scale with an L size; the stock list is down once, so the ingredients (milk among
    // them) are the components.
    server.state().at("office").as_object()["size-scales"].as_array().push_back(object{
        {"id", "ss-cup"},
        {"name", "Cup"},
        {"sizes",
         array{object{{"id", "cup-m"}, {"name", "M"}}, object{{"id", "cup-l"}, {"name", "L"}}}}});
    // Has to be set before the tile is opened, as that is when the screen loads. With times = 1
    // only the first stock request fails and later ones are answered normally.
    server.http().setFault(
        str("GET"), str("/api/pos/:locationId/stock"), standin::Fault{.status = 500, .times = 1});

    ASSERT_NO_FATAL_FAILURE(openTile<MenuModifiersScreen>(cabinetL(top()).tileModifiers));
    ASSERT_NE(recipeComponent(screen<MenuModifiersScreen>()->state()->components(), milk), nullptr);
    ASSERT_NO_FATAL_FAILURE(add<MenuModifiersScreen>("modifierGroupForm"));
    const char *F = "modifierGroupForm";
    EXPECT_FALSE(form(F)->saveButton()->isButtonEnabled());
    // The spaces around the name are deliberate: the group is later looked up as exactly "Extras",
    // so the save has to trim them.
    QTest::keyClicks(inForm<QLineEdit>(F, "groupName").value(0), str("  Extras "));
    ASSERT_NO_FATAL_FAILURE(addLine(F, "groupAddOption", "optionName", 1));
    ASSERT_NO_FATAL_FAILURE(addLine(F, "groupAddOption", "optionName", 2));
    QTest::keyClicks(inForm<QLineEdit>(F, "optionName").at(0), str("Oat milk"));
    QTest::keyClicks(inForm<QLineEdit>(F, "optionName").at(1), str("Vanilla"));
    QTest::keyClicks(inForm<QLineEdit>(F, "optionPrice").at(0), str("5000"));
    ASSERT_NO_FATAL_FAILURE(pick(inForm<OfficeSearchPicker>(F, "optionComponent").at(0), 0));
    // The quantity field is enabled and the multiplier fields appear only after a component is
    // picked, so typing must wait for both.
    ASSERT_TRUE(waitUntil(
        [&] {
            settleWidgets();
            return !inForm<QLineEdit>(F, "optionMultiplier").isEmpty()
                   && inForm<QLineEdit>(F, "optionQty").value(0)->isEnabled();
        },
        5s));
    QTest::keyClicks(inForm<QLineEdit>(F, "optionQty").at(0), str("0.2"));
    // Multiplier fields are told apart by their sizeId property, not by position. Only cup-l is
    // changed, and the stored sizeMultipliers are expected to hold that size alone. The comma in
    // "1,5" must be read as a decimal separator, giving 1.5.
    for (QLineEdit *m : inForm<QLineEdit>(F, "optionMultiplier"))
        if (m->property("sizeId").toString() == str("cup-l")) {
            // Selecting first makes the typed text replace what the field holds instead of being
            // added to it.
            m->selectAll();
            QTest::keyClicks(m, str("1,5"));
        }
    ASSERT_TRUE(form(F)->saveButton()->isButtonEnabled());
    form(F)->saveButton()->click();

    ASSERT_TRUE(waitUntil(
        [&] {
            return stored("modifier-groups", "name", str("Extras")) && idle<MenuModifiersScreen>()
                   && rowNames<MenuModifiersScreen>().contains(str("Extras"));
        },
        20s));
    const object group = *stored("modifier-groups", "name", str("Extras"));
    QStringList keys;
    // boost::json objects keep insertion order, so the collected keys show the order in which the
    // fields are stored. The id and userId are left out, and startsWith leaves room for further
    // fields after these four.
    for (const auto &kv : group)
        if (kv.key() != "id" && kv.key() != "userId")
            keys << QString::fromUtf8(kv.key().data(), qsizetype(kv.key().size()));
    EXPECT_TRUE(keys.join(QLatin1Char(',')).startsWith(str("name,minSelect,maxSelect,modifiers")))
        << keys.join(QLatin1Char(',')).toStdString();
    // Comparing the serialized text checks field order and empty values too. The typed price 5000
    // is stored as 500000, a hundred times larger, while the untouched option gets price 0, null
    // component fields and an empty multiplier object.
    EXPECT_EQ(json::serialize(group.at("modifiers")),
              R"([{"name":"Oat milk","priceDelta":500000,"componentId":"ing-milk",)"
              R"("componentQty":0.2,"sizeMultipliers":{"cup-l":1.5}},)"
              R"({"name":"Vanilla","priceDelta":0,"componentId":null,"componentQty":null,)"
              R"("sizeMultipliers":{}}])");

    // A preparation made from two ingredients shows under Preparations only.
    ASSERT_NO_FATAL_FAILURE(openTile<MenuIngredientsScreen>(cabinetL(top()).tilePreparations));
    ASSERT_NO_FATAL_FAILURE(add<MenuIngredientsScreen>("ingredientForm"));
    const char *P = "ingredientForm";
    // QTest::keyClicks passes characters through Latin-1 and cannot type Cyrillic, so this name is
    // inserted directly.
    inForm<QLineEdit>(P, "ingredientName").value(0)->insert(str("Крем"));
    QTest::keyClicks(inForm<QLineEdit>(P, "ingredientUnit").value(0), str("kg"));
    ASSERT_NO_FATAL_FAILURE(addLine(P, "ingredientAddLine", "recipeQuantity", 1));
    ASSERT_NO_FATAL_FAILURE(addLine(P, "ingredientAddLine", "recipeQuantity", 2));
    // Name and unit are filled in, but the two recipe lines have no ingredient yet, which must
    // keep saving disabled.
    EXPECT_FALSE(form(P)->saveButton()->isButtonEnabled());
    for (int line = 0; line < 2; ++line) {
        // `line` serves as both the picker's index and the option row: the first line takes option
        // 0 and the second option 1. The pickers are found again on each pass.
        ASSERT_NO_FATAL_FAILURE(pick(form(P)->findChildren<OfficeSearchPicker *>().at(line), line));
        ASSERT_TRUE(waitUntil(
            [&] {
                settleWidgets();
                const auto pickers = form(P)->findChildren<OfficeSearchPicker *>();
                return pickers.size() == 2 && !pickers.at(line)->isEmpty();
            },
            5s));
    }
    ASSERT_TRUE(form(P)->saveButton()->isButtonEnabled());
    form(P)->saveButton()->click();
    ASSERT_TRUE(waitUntil(
        [&] {
            return stored("ingredients", "name", str("Крем")) && idle<MenuIngredientsScreen>()
                   && rowNames<MenuIngredientsScreen>() == QStringList{str("Крем")};
        },
        20s));
    const object cream = *stored("ingredients", "name", str("Крем"));
    // The test never enters a type; "prepared" has to follow from creating the ingredient under
    // the Preparations tile.
    EXPECT_EQ(json::optionalString(cream, "type"), str("prepared"));
    EXPECT_EQ(json::arrayOrEmpty(cream, "recipe").size(), 2U);
    // Both tiles open the same screen type. openTile() returns to the office home first, so the
    // wait cannot be satisfied by the Preparations list left from before.
    ASSERT_NO_FATAL_FAILURE(openTile<MenuIngredientsScreen>(cabinetL(top()).tileIngredients));
    EXPECT_FALSE(rowNames<MenuIngredientsScreen>().contains(str("Крем")));
    EXPECT_TRUE(rowNames<MenuIngredientsScreen>().contains(str("Молоко 3,2%")));

    // Deleting a group two dishes offer says so; after the sync the feed's dishes lack it.
    ASSERT_NO_FATAL_FAILURE(openTile<MenuModifiersScreen>(cabinetL(top()).tileModifiers));
    ASSERT_NO_FATAL_FAILURE(openRow<MenuModifiersScreen>(str("Молоко"), F));
    form(F)->deleteButton()->click();
    ASSERT_TRUE(waitUntil([&] { return root->navigator()->topModal() != nullptr; }, 10s));
    settleWidgets();
    root->navigator()->topModal()->findChild<QAbstractButton *>(str("tovuConfirmOk"))->click();
    const QString removed
        = QString(modifiersL(top()).removedFromItems).replace(str("{count}"), str("2"));
    ASSERT_TRUE(waitUntil([&] { return toast() == removed; }, 20s)) << toast().toStdString();
    EXPECT_EQ(stored("modifier-groups", "id", str("mg-milk")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return idle<MenuModifiersScreen>(); }, 20s));
    // Runs the event loop until the sync coroutine finishes, so the menu is read only after that.
    QCoro::waitFor(OfflineStore::instance().sync());
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto &menu = OfflineStore::instance().menu();
            if (!menu)
                return false;
            // One product still carrying the deleted group is enough to keep waiting. A menu that
            // is not there yet counts as not ready rather than as free of the group.
            for (const MenuProduct &p : menu->products)
                for (const ModifierGroup &g : p.modifierGroups)
                    if (g.id == str("mg-milk"))
                        return false;
            return true;
        },
        20s));

    // Without the server a save says so and nothing is queued.
    server.http().stop();
    ASSERT_NO_FATAL_FAILURE(openRow<MenuModifiersScreen>(str("Extras"), F));
    // The text is added to the second option, Vanilla, so the form holds a real change to save.
    QTest::keyClicks(inForm<QLineEdit>(F, "optionName").at(1), str(" bean"));
    form(F)->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return toast() == modifiersL(top()).noConnection; }, 20s))
        << toast().toStdString();
    EXPECT_TRUE(OfflineStore::instance().outbox().empty());
}
