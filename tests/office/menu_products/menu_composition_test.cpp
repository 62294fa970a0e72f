// The modifier groups' and the ingredients' rules without their widgets: the group record as
// sent (picks, options, add-ons, components and multipliers), the item record (costs, thresholds,
// units, recipes), the rows by kind, and both lists over the in-process stand-in with their
// fallbacks and refusals.

#include "api/api_test_fixture.h"

#include "format.h"
#include "i18n/general_l10n.h"
#include "i18n/ingredients_l10n.h"
#include "i18n/modifiers_l10n.h"
#include "menu_editor.h"
#include "menu_ingredients_screen.h"
#include "menu_modifiers_screen.h"
#include "menu_recipe.h"
#include "office_list_page.h"
#include "offline_store.h"

using namespace tovu;
using namespace tovu::test;
using boost::json::array;
using boost::json::object;
using boost::json::value;

namespace {

const QString Loc = QStringLiteral("loc-1");

QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// Records are compared as text because a Boost.JSON object serializes in insertion order: a
// comparison of strings checks the order of keys, which comparing objects would not.
QString show(const value &v)
{
    return QString::fromStdString(json::serialize(v));
}

object obj(const char *text)
{
    return json::parse(text).as_object();
}

// With mayManage false the user keeps the same id and role but loses the permission, which is
// enough to turn a list to NoAccess.
RosterUser manager(bool mayManage = true)
{
    RosterUser u;
    u.id = qs("u-manager");
    u.name = qs("Aziz");
    u.role = qs("manager");
    if (mayManage)
        u.permissions << qs("menu.manage");
    return u;
}

// The first option has a price that isn't a whole unit, a multiplier for size l and an id of its
// own. The second names a component that components() lacks and has multipliers of the wrong type,
// to show what survives a round trip.
const char *Syrups = R"({"id":"g-1","name":"Сиропы","minSelect":0,"maxSelect":2,"modifiers":[
    {"name":"Ваниль","priceDelta":250,"componentId":"s-syrup","componentQty":0.02,
     "sizeMultipliers":{"l":1.5},"id":"o-1"},
    {"name":"Карамель","priceDelta":300000,"componentId":"gone","componentQty":5,
     "sizeMultipliers":"no object"}]})";

// The cake is a dish and must be filtered out by pickableComponents, leaving milk and syrup with
// their units.
MenuComponents components()
{
    return pickableComponents(json::parse(R"([{"id":"s-milk","name":"Молоко","unit":"l"},
        {"id":"s-syrup","name":"Сироп","unit":"ml"},{"id":"p-cake","name":"Торт","type":"dish"}])")
                                  .as_array(),
                              std::nullopt);
}

// One scale with sizes m and l. The size ids, not their names, are the keys of an option's
// sizeMultipliers.
QList<SizeScale> scales()
{
    return SizeScale::listOf(json::parse(R"([{"id":"ss","name":"Объём",
        "sizes":[{"id":"m","name":"M"},{"id":"l","name":"L"}]}])")
                                 .as_array());
}

} // namespace

class MenuCompositionGroup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OfflineStore::resetInstanceForTests();
        // The separator is a global setting and one test below leaves it changed, so it is set
        // before each test.
        setGroupSeparator(qs(" "));
    }
};

TEST_F(MenuCompositionGroup, PickFieldsReadWholeNumbersOrTheirDefaultsUnbounded)
{
    // min is the expected result with a fallback of 0, max the result with a fallback of 1. Where
    // the two differ the text was not a whole number, as with 1.5; where they agree it was read,
    // negatives and surrounding spaces included.
    const struct
    {
        const char *text;
        qint64 min, max;
    } cases[] = {{"abc", 0, 1}, {"", 0, 1}, {"1.5", 0, 1}, {"-2", -2, -2}, {" 7 ", 7, 7}};
    for (const auto &c : cases) {
        EXPECT_EQ(modifierPickNumber(qs(c.text), 0), c.min) << c.text;
        EXPECT_EQ(modifierPickNumber(qs(c.text), 1), c.max) << c.text;
    }
    // A minimum above the maximum is sent as typed.
    ModifierGroupFormState s(std::nullopt, {}, {});
    // A new group opens with the same 0 and 1 that unreadable text falls back to.
    EXPECT_EQ(s.minText, qs("0"));
    EXPECT_EQ(s.maxText, qs("1"));
    s.minText = qs("5");
    s.maxText = qs("2");
    const object f = s.fields();
    EXPECT_EQ(f.at("minSelect"), 5);
    EXPECT_EQ(f.at("maxSelect"), 2);
}

TEST_F(MenuCompositionGroup, TheRecordKeepsKeyOrderTrimsTheGroupNameOnlyAndLeavesBlankOptionsOut)
{
    ModifierGroupFormState s(std::nullopt, scales(), components());
    s.name = qs("  Молоко  ");
    // Option 0 stays blank to be left out of the record, and option 1 gets every field filled.
    s.addOption();
    s.addOption();
    s.setOptionName(0, qs("   "));
    EXPECT_FALSE(s.valid()) << "only blank options";
    s.setOptionName(1, qs(" Овсяное "));
    // Typed add-ons are whole units with the grouping space ignored: 5 000 is read as 5000 and
    // sent as 500000 minor units.
    s.setPriceText(1, qs("5 000"));
    s.setComponent(1, qs("s-milk"));
    s.setQuantityText(1, qs("0.2"));
    // A decimal comma is accepted, so 1,5 goes out as 1.5.
    s.setMultiplierText(1, qs("l"), qs("1,5"));
    EXPECT_TRUE(s.valid());
    // The group's name loses its outer spaces while the option's name keeps them, and the blank
    // option is absent.
    EXPECT_EQ(show(s.fields()),
              qs(R"({"name":"Молоко","minSelect":0,"maxSelect":1,"modifiers":[)"
                 R"({"name":" Овсяное ","priceDelta":500000,"componentId":"s-milk",)"
                 R"("componentQty":0.2,"sizeMultipliers":{"l":1.5}}]})"));
    // A usable option doesn't make up for a blank group name; both are needed to save.
    s.name = qs("   ");
    EXPECT_FALSE(s.valid());
}

TEST_F(MenuCompositionGroup, MultipliersKeepOnlyNumbersThatChangeTheWriteOff)
{
    // No stored value means the size's key must be absent from the record. A multiplier of 1
    // changes nothing, and zero, negatives and text that is no number are not kept either.
    const struct
    {
        const char *text;
        std::optional<double> stored;
    } cases[] = {{"1,5", 1.5},
                 {" 2.25 ", 2.25},
                 {"1", std::nullopt},
                 {"0", std::nullopt},
                 {"-3", std::nullopt},
                 {"", std::nullopt},
                 {"x", std::nullopt}};
    for (const auto &c : cases) {
        // The state is built anew for each case, since Syrups starts with l at 1.5 and no m.
        // Setting both sizes then covers adding a key as well as replacing or removing one.
        ModifierGroupFormState s(obj(Syrups), scales(), components());
        s.setMultiplierText(0, qs("m"), qs(c.text));
        s.setMultiplierText(0, qs("l"), qs(c.text));
        const object &m = s.options().at(0).sizeMultipliers;
        if (c.stored) {
            EXPECT_EQ(json::finiteNumber(m.if_contains("m")), c.stored) << c.text;
            // The field shows the stored number, not the typed text: 1,5 reads back as 1.5.
            EXPECT_EQ(s.multiplierText(0, qs("m")), QString::number(*c.stored));
        } else {
            EXPECT_TRUE(m.empty()) << c.text;
            // A size without a stored multiplier shows 1, the value that leaves the quantity as it
            // is.
            EXPECT_EQ(s.multiplierText(0, qs("m")), qs("1"));
        }
    }
}

TEST_F(MenuCompositionGroup, OptionsGoBackAsTheyCameUnlessAFieldChangesThem)
{
    const object group = obj(Syrups);
    ModifierGroupFormState s(group, scales(), components());
    ASSERT_EQ(s.options().size(), 2);
    // 250 minor units show rounded and go back unchanged; a typed add-on is whole units.
    EXPECT_EQ(s.priceText(0), qs("3"));
    // The field shows 2.5 units as 3, but rounding stays in the display. If the price were rebuilt
    // from that text, opening and saving the group would turn 250 into 300.
    EXPECT_EQ(s.fields().at("modifiers").as_array().at(0).at("priceDelta"), 250);
    EXPECT_EQ(s.quantityText(0), qs("0.02"));
    // An unknown component keeps its id and quantity and has no unit.
    const object unknown = s.fields().at("modifiers").as_array().at(1).as_object();
    // Multipliers that are no object become an empty one, while the unknown component's id and
    // quantity survive so that a save doesn't lose the link.
    EXPECT_EQ(show(unknown),
              qs(R"({"name":"Карамель","priceDelta":300000,"componentId":"gone",)"
                 R"("componentQty":5,"sizeMultipliers":{}})"));
    EXPECT_TRUE(componentUnitLabel(s.components(), qs("gone"), generalL(nullptr)).isEmpty());
    EXPECT_FALSE(componentUnitLabel(s.components(), qs("s-milk"), generalL(nullptr)).isEmpty());
    // Dishes are never components.
    EXPECT_EQ(recipeComponent(s.components(), qs("p-cake")), nullptr);

    // A cleared component goes as nulls with its multipliers; the id of an option is not sent.
    s.clearComponent(0);
    // Once the price is typed, the text replaces the stored amount: 4 becomes 400.
    s.setPriceText(0, qs("4"));
    // Clearing nulls the component and its quantity but leaves the multiplier for l in the record.
    // The option's id o-1 does not appear.
    EXPECT_EQ(show(s.fields().at("modifiers").as_array().at(0)),
              qs(R"({"name":"Ваниль","priceDelta":400,"componentId":null,)"
                 R"("componentQty":null,"sizeMultipliers":{"l":1.5}})"));
    // The list's record is untouched.
    EXPECT_EQ(group.at("modifiers").as_array().at(0).at("priceDelta"), 250);
    // The form edits a copy, so dropping it without saving leaves the list's record as loaded.
    EXPECT_EQ(show(group.at("modifiers").as_array().at(0).at("sizeMultipliers")),
              qs(R"({"l":1.5})"));
    // A quantity that is no number is null.
    s.setComponent(1, qs("s-milk"));
    // Unreadable text gives null here, unlike a recipe line of a preparation, where an empty
    // quantity is sent as 0.
    s.setQuantityText(1, qs("abc"));
    EXPECT_TRUE(s.fields().at("modifiers").as_array().at(1).at("componentQty").is_null());
}

TEST_F(MenuCompositionGroup, UnreadableGroupsOpenAsFarAsTheyRead)
{
    // The editor and the list read the same record differently: entries that are no objects give
    // the editor no options, yet the list's line counts them. For [7,"x",null] that is no options
    // and a count of 3.
    const struct
    {
        const char *group;
        const char *count; // every entry of a list counts, as the server sent it
    } cases[] = {
        {R"({"id":"g","name":"A","modifiers":"none"})", "0"},
        {R"({"id":"g","name":"A","modifiers":[7,"x",null]})", "3"},
        {R"({"id":"g","name":7,"minSelect":"zero"})", "0"},
    };
    // Nothing is loaded here; the state serves only to build the second line of a row from a given
    // record.
    MenuModifiersState list(TovuApi(Loc), manager(), qs("Модификаторы"));
    for (const auto &c : cases) {
        ModifierGroupFormState s(obj(c.group), {}, {});
        EXPECT_TRUE(s.options().isEmpty()) << c.group;
        EXPECT_FALSE(s.valid()) << c.group;
        // Only the start is compared, because the picks range follows the count and isn't what
        // these cases are about.
        EXPECT_TRUE(
            list.subline(obj(c.group))
                .startsWith(
                    QString(modifiersL(nullptr).optionCount).replace(qs("{count}"), qs(c.count))))
            << c.group;
    }
    // The full line is the option count, a middle dot and the picks joined by an en dash; an empty
    // object still counts as one option.
    EXPECT_EQ(list.subline(obj(R"({"modifiers":[{}],"minSelect":2,"maxSelect":5})")),
              QString(modifiersL(nullptr).optionCount).replace(qs("{count}"), qs("1"))
                  + QString::fromUtf8(" · 2\u20135"));
}

class MenuCompositionItem : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OfflineStore::resetInstanceForTests();
        setGroupSeparator(qs(" "));
    }
};

TEST_F(MenuCompositionItem, ANewItemSendsZerosAndTypedCostsAreExactMinorUnits)
{
    // With false this is a plain ingredient. The minimum opens as 0 and the cost as an empty
    // field, and both are sent as 0.
    IngredientFormState s(std::nullopt, false, {});
    EXPECT_EQ(s.minQty, qs("0"));
    EXPECT_TRUE(s.cost.isEmpty());
    s.name = qs("Сахар");
    s.unit = qs("   ");
    EXPECT_FALSE(s.valid()) << "a blank unit";
    s.unit = qs(" kg ");
    ASSERT_TRUE(s.valid());
    // The unit is trimmed on the way out, and no type or recipe key is present for an ingredient.
    EXPECT_EQ(show(s.fields()),
              qs(R"({"name":"Сахар","unit":"kg","costPerUnit":0,"minQuantity":0})"));
    // Comma and dot both work as the decimal mark, and two decimals are kept: 12,35 becomes 1235
    // minor units. Add-on prices of modifier options are typed in whole units instead.
    for (const char *typed : {"12,35", "12.35"}) {
        s.cost = qs(typed);
        EXPECT_EQ(s.fields().at("costPerUnit"), 1235) << typed;
    }
}

TEST_F(MenuCompositionItem, StoredNumbersOpenGroupedAndGoBackUnchangedWhateverTheSeparator)
{
    // Dot and comma are the hard cases, since they double as decimal marks. The fields must still
    // open with spaces and a decimal dot, so that 12 345.67 reads back as 1234567.
    for (const char *separator : {" ", ",", "."}) {
        setGroupSeparator(qs(separator));
        const object item = obj(
            R"({"id":"i","name":"Мука","unit":"kg","costPerUnit":1234567,"minQuantity":2500})");
        IngredientFormState s(item, false, {});
        EXPECT_EQ(s.cost, qs("12 345.67")) << separator;
        EXPECT_EQ(s.minQty, qs("2 500")) << separator;
        // Nothing was edited in between, so any difference would come from formatting and reading
        // the number back.
        const object f = s.fields();
        EXPECT_EQ(f.at("costPerUnit"), 1234567) << separator;
        // The quantity is read through finiteNumber so that the check is on its value, whichever
        // JSON number kind holds it.
        EXPECT_EQ(json::finiteNumber(&f.at("minQuantity")), 2500) << separator;
        EXPECT_FALSE(f.contains("recipe")) << "an ingredient names no recipe";
    }
}

TEST_F(MenuCompositionItem, APreparationSendsEveryLineWithAComponentAndDiscardKeepsTheSaved)
{
    // The 7 must be dropped as no line at all, while the line for gone stays although components()
    // doesn't know it.
    const object syrup = obj(R"({"id":"p-syrup","name":"Сироп","unit":"l","type":"prepared",
        "recipe":[{"componentId":"s-sugar","quantity":0.5},7,{"componentId":"gone","quantity":1}]})");
    IngredientFormState s(syrup, true, components());
    ASSERT_EQ(s.recipe().size(), 2) << "lines that are no objects are left out";
    s.addLine();
    // A new line starts with quantity 0 and no component, so the recipe checked next still has
    // just the two saved lines.
    EXPECT_EQ(s.recipe().at(2).quantityText, qs("0"));
    EXPECT_EQ(
        show(s.fields().at("recipe")),
        qs(R"([{"componentId":"s-sugar","quantity":0.5},{"componentId":"gone","quantity":1}])"));
    s.setLineComponent(2, qs("s-milk"));
    s.recipe()[0].setQuantityText(QString());
    EXPECT_EQ(show(s.fields().at("recipe")),
              qs(R"([{"componentId":"s-sugar","quantity":0},{"componentId":"gone","quantity":1},)"
                 R"({"componentId":"s-milk","quantity":0}])"));
    // Lines move up after a removal, so removing index 0 three times empties the recipe.
    s.removeLine(0);
    s.removeLine(0);
    s.removeLine(0);
    s.addLine();
    EXPECT_FALSE(s.valid()) << "no line with a component";
    EXPECT_EQ(show(s.fields().at("recipe")), qs("[]"));

    // Opened again from the list's record, the saved recipe shows.
    IngredientFormState again(syrup, true, components());
    // The edits and removals above were made on the first state's own copy, so a second one opened
    // from the same record has both lines with their saved quantities.
    EXPECT_EQ(again.recipe().size(), 2);
    EXPECT_EQ(again.recipe().at(0).componentId, qs("s-sugar"));
    EXPECT_EQ(again.recipe().at(0).quantityText, qs("0.5"));
}

TEST_F(MenuCompositionItem, RowsSplitByTypePreparedOnly)
{
    // A missing type counts as an ingredient, the match on prepared is case-sensitive, and the 7
    // belongs to neither list.
    const array items = json::parse(R"([{"id":"a"},{"id":"b","type":"ingredient"},
        {"id":"c","type":"prepared"},{"id":"d","type":"Prepared"},7])")
                            .as_array();
    // Joining the ids checks the order of the rows along with their selection.
    const auto ids = [](const QList<object> &rows) {
        QStringList out;
        for (const object &r : rows)
            out << menuText(r, "id").value_or(QString());
        return out.join(QLatin1Char(','));
    };
    EXPECT_EQ(ids(ingredientRowsOf(items, false)), qs("a,b,d"));
    EXPECT_EQ(ids(ingredientRowsOf(items, true)), qs("c"));
}

// ---- the lists over the stand-in ----------------------------------------------------------------

class MenuCompositionList : public ApiFixture
{
};

TEST_F(MenuCompositionList, GroupsLoadWithTheirFallbacksAndSearchOptionNames)
{
    MenuModifiersState groups(TovuApi(Loc), manager(), qs("Модификаторы"));
    auto *list = new OfficeListState(groups.declaration(), &groups);
    await(list->reload());
    ASSERT_EQ(list->phase(), OfficeListState::Phase::Loaded);
    // Asserted first, because the loop below would pass on an empty list without checking
    // anything. Reloading the list is also what fills the components and scales.
    ASSERT_FALSE(groups.components().isEmpty());
    for (const object &c : groups.components())
        EXPECT_NE(menuText(c, "type"), qs("dish"));
    EXPECT_FALSE(groups.scales().isEmpty());

    const object first = list->rows().at(0);
    // The filter text is an option's name, so a match shows that the search looks inside the group
    // and not just at its title.
    const QString option
        = menuText(first.at("modifiers").as_array().at(0).as_object(), "name").value_or(QString());
    list->setFilter(option);
    EXPECT_TRUE(list->shows(first));

    // Scales failing give none; stock failing gives the ingredients.
    answerOnce(qs("GET"), qs("/api/pos/:locationId/size-scales"), 500, QByteArray());
    answerOnce(qs("GET"), qs("/api/pos/:locationId/stock"), 500, QByteArray());
    await(list->reload());
    // Scales and stock are side requests: their failure must not put the groups list itself into
    // Error.
    EXPECT_EQ(list->phase(), OfficeListState::Phase::Loaded);
    EXPECT_TRUE(groups.scales().isEmpty());
    ASSERT_FALSE(groups.components().isEmpty());
    // The stock request failed, so ing-milk can only have come from the ingredients.
    EXPECT_TRUE(recipeComponent(groups.components(), qs("ing-milk")));
}

TEST_F(MenuCompositionList, ASaveGoesInKeyOrderAndADeleteToastsTheDetachedCount)
{
    MenuModifiersState groups(TovuApi(Loc), manager(), qs("Модификаторы"));
    ModifierGroupFormState form(std::nullopt, {}, {});
    form.name = qs("Сиропы");
    form.addOption();
    form.setOptionName(0, qs("Ваниль"));
    // No record as the first argument means a new group; a successful save has no toast.
    const auto toast = await(groups.apply(std::nullopt, MenuEditorResult::save(form.fields())));
    EXPECT_FALSE(toast.has_value());
    // userId leads the body and the form's fields follow in their own order, with the untouched
    // picks at 0 and 1.
    EXPECT_EQ(show(lastBody()),
              qs(R"({"userId":"u-manager","name":"Сиропы","minSelect":0,"maxSelect":1,)"
                 R"("modifiers":[{"name":"Ваниль","priceDelta":0,"componentId":null,)"
                 R"("componentQty":null,"sizeMultipliers":{}}]})"));
    // An edit sends the listed id first.
    const array listed = await(TovuApi(Loc).modifierGroups(qs("u-manager")));
    const object saved = listed.back().as_object();
    ASSERT_EQ(menuText(saved, "name"), qs("Сиропы"));
    await(groups.apply(saved, MenuEditorResult::save(form.fields())));
    EXPECT_EQ(lastRequest().method, qs("PATCH"));
    // Index 1 is the second key: userId comes first and the id heads the record's own fields.
    EXPECT_EQ(lastBody().begin()[1].key(), "id");
    EXPECT_EQ(lastBody().at("id"), saved.at("id"));

    // The count is cut, not rounded, so 4.7 gives 4. A zero or absent count has nothing to report
    // and gives no toast.
    const struct
    {
        const char *body;
        std::optional<const char *> toast;
    } cases[] = {
        {R"({"ok":true,"detached":0})", std::nullopt},
        {R"({"ok":true})", std::nullopt},
        {R"({"ok":true,"detached":4.7})", "4"},
    };
    for (const auto &c : cases) {
        answerOnce(qs("DELETE"), qs("/api/pos/:locationId/modifier-groups"), 200, bytes(c.body));
        // The answer to each delete is set in advance, so the same saved record can serve all the
        // cases.
        const auto shown = await(groups.apply(saved, MenuEditorResult::removal()));
        if (!c.toast) {
            EXPECT_FALSE(shown.has_value()) << c.body;
            continue;
        }
        ASSERT_TRUE(shown.has_value()) << c.body;
        EXPECT_EQ(
            *shown,
            QString(modifiersL(nullptr).removedFromItems).replace(qs("{count}"), qs(*c.toast)));
    }
}

TEST_F(MenuCompositionList, UnreadableAnswersAndRefusalsShowTheirTexts)
{
    MenuModifiersState denied(TovuApi(Loc), manager(false), qs("Модификаторы"));
    auto *none = new OfficeListState(denied.declaration(), &denied);
    await(none->reload());
    // The missing permission has its own phase and text, distinct from the Error that a server's
    // refusal gives below.
    EXPECT_EQ(none->phase(), OfficeListState::Phase::NoAccess);
    EXPECT_EQ(none->declaration().noAccessText, modifiersL(nullptr).noMenuAccess);

    // Refusals, an empty 500 and well-formed answers with the wrong shape must all end in the same
    // text; the server's own words in a 403 are not shown by a list.
    const struct
    {
        const char *path;
        int status;
        const char *body;
    } cases[] = {
        // A list's refusal is no connection as well (the list rule).
        {"modifier-groups", 403, R"({"error":"Нет доступа"})"},
        {"modifier-groups", 500, ""},
        {"modifier-groups", 200, R"({"modifierGroups":"none"})"},
        {"ingredients", 200, R"({"items":{"a":1}})"},
        {"ingredients", 403, R"({"error":"Закрыто"})"},
    };
    for (const auto &c : cases) {
        MenuModifiersState groups(TovuApi(Loc), manager(), qs("Модификаторы"));
        MenuIngredientsState items(TovuApi(Loc), manager(), false, qs("Ингредиенты"));
        // Compared as QString because == on two const char pointers would compare addresses.
        const bool isGroups = qs(c.path) == qs("modifier-groups");
        auto *list = isGroups ? new OfficeListState(groups.declaration(), &groups)
                              : new OfficeListState(items.declaration(), &items);
        answerOnce(qs("GET"), qs("/api/pos/:locationId/") + qs(c.path), c.status, bytes(c.body));
        await(list->reload());
        EXPECT_EQ(list->phase(), OfficeListState::Phase::Error) << c.path << c.status;
        EXPECT_EQ(list->error(),
                  isGroups ? modifiersL(nullptr).noConnection : ingredientsL(nullptr).noConnection)
            << c.path << c.status;
    }
}

TEST_F(MenuCompositionList, PreparationsAreKeptApartAndAUsedItemIsNotDeleted)
{
    MenuIngredientsState ingredients(TovuApi(Loc), manager(), false, qs("Ингредиенты"));
    MenuIngredientsState preparations(TovuApi(Loc), manager(), true, qs("Заготовки"));
    auto *plain = new OfficeListState(ingredients.declaration(), &ingredients);
    auto *made = new OfficeListState(preparations.declaration(), &preparations);
    await(plain->reload());
    await(made->reload());
    const qsizetype before = plain->rows().size();
    ASSERT_GT(before, 0);
    // No preparations exist yet, and that is Empty rather than Error.
    EXPECT_EQ(made->phase(), OfficeListState::Phase::Empty);
    const object milk = plain->rows().at(0);
    EXPECT_EQ(plain->declaration().subline(milk),
              qs("l · ") + QString(ingredientsL(nullptr).minimumN).replace(qs("{n}"), qs("5")));
    // The cost is in minor units per unit of measure, so 1200000 stands for 12 000 per litre.
    EXPECT_EQ(plain->declaration().trailing(milk), formatMoneyExact(1200000) + qs(" / l"));

    // A preparation made from two ingredients lists under preparations only.
    IngredientFormState form(std::nullopt, true, pickableComponents(ingredients.items(), {}));
    form.name = qs("Крем");
    form.unit = qs("kg");
    form.addLine();
    form.addLine();
    form.setLineComponent(0, qs("ing-milk"));
    form.setLineComponent(1, qs("ing-flour"));
    // The second line keeps its default quantity of 0, which still counts as a line because it has
    // a component.
    form.recipe()[0].setQuantityText(qs("0.8"));
    await(preparations.apply(std::nullopt, MenuEditorResult::save(form.fields())));
    await(plain->reload());
    await(made->reload());
    // The new item must not show up among plain ingredients, so their number stays the same while
    // the preparations gain one.
    EXPECT_EQ(plain->rows().size(), before);
    ASSERT_EQ(made->rows().size(), 1);
    const object cream = made->rows().at(0);
    EXPECT_EQ(menuText(cream, "type"), qs("prepared"));

    // Its editor never offers the preparation itself.
    const QString creamId = menuText(cream, "id").value_or(QString());
    // Failing the stock request sends the state to its fallback, the ingredients, where the new
    // preparation's own record could turn up; it must be left out there as well.
    answerOnce(qs("GET"), qs("/api/pos/:locationId/stock"), 500, QByteArray());
    const MenuComponents offered = await(preparations.components(creamId));
    EXPECT_EQ(recipeComponent(offered, creamId), nullptr);
    EXPECT_TRUE(recipeComponent(offered, qs("ing-milk")));

    // Milk is in the cream's recipe: the server refuses and says why.
    try {
        // Success would be the failure here, hence ADD_FAILURE right after the call. Unlike a
        // list's refusal, a rejected delete carries the server's status and words to the caller.
        await(ingredients.apply(milk, MenuEditorResult::removal()));
        ADD_FAILURE() << "a used item was deleted";
    } catch (const ApiRejected &e) {
        EXPECT_EQ(e.status, 409);
        EXPECT_EQ(e.text(), qs("Используется в рецепте заготовки: сначала уберите его оттуда"));
    }
    await(plain->reload());
    EXPECT_EQ(plain->rows().size(), before);
    // The order matters: the preparation goes first, which releases milk from its recipe and lets
    // the second delete through.
    await(preparations.apply(cream, MenuEditorResult::removal()));
    await(ingredients.apply(milk, MenuEditorResult::removal()));
    await(plain->reload());
    EXPECT_EQ(plain->rows().size(), before - 1);
}
