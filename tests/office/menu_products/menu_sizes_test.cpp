// The Sizes section's and the size scales' rules without their widgets: ticking, linking and
// unlinking sizes with their multipliers, own recipes per size, the record's sizes as written, the
// scale form's fields and validity, the scale record read from unreadable answers, and the scales
// list over the in-process stand-in.

#include "api/api_test_fixture.h"

#include "format.h"
#include "i18n/size_scales_l10n.h"
#include "menu_editor.h"
#include "menu_product_editor.h"
#include "menu_product_sizes.h"
#include "menu_recipe.h"
#include "menu_size_scales_screen.h"
#include "office_list_page.h"
#include "offline_store.h"

using namespace tovu;
using namespace tovu::test;
using boost::json::array;
using boost::json::object;
using boost::json::value;

namespace {

const QString Loc = QStringLiteral("loc-1");

// Literals go through UTF-8 explicitly because many hold Cyrillic or the × sign. Any new expected
// text should use it too.
QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// Comparing serialized JSON as text makes the order of keys count as well as their values. If
// buildFields() writes the same keys in another order, the expected strings here have to change
// with it.
QString show(const value &v)
{
    return QString::fromStdString(json::serialize(v));
}

// False does two things at once: it takes away the menu.manage permission and names the role
// owner. The list test for missing access relies on that pair ending in NoAccess.
RosterUser manager(bool mayManage = true)
{
    RosterUser u;
    u.id = qs("u-manager");
    u.name = qs("Aziz");
    u.role = qs(mayManage ? "manager" : "owner");
    if (mayManage)
        u.permissions << qs("menu.manage");
    return u;
}

// A volume scale with amounts, a letter scale without, and a scale of no sizes.
const char *Scales = R"([
    {"id":"ss-vol","name":"Объём","sizes":[{"id":"v-230","name":"230 ml","amount":230},
        {"id":"v-300","name":"300 ml","amount":300},{"id":"v-400","name":"400 ml","amount":400},
        {"id":"v-s","name":"S"}]},
    {"id":"ss-ml","name":"Буквы","sizes":[{"id":"m","name":"M"},{"id":"l","name":"L"}]},
    {"id":"ss-none","name":"Пусто","sizes":[]}])";

// Builds what the product dialog is opened with. A null product opens the dialog for a new one.
// With scalesFailed the scales stay unset and the flag is raised, so the state can tell "not
// loaded" from "loaded, but the scale is not there"; the two cases write a product's links
// differently.
ProductDialogArgs args(const char *kind, const char *product = nullptr, bool scalesFailed = false)
{
    ProductDialogArgs a{TovuApi(Loc), qs("u-manager")};
    a.kind = qs(kind);
    // The products below name c-1 as their category, and their recipes use s-coffee and s-milk, so
    // these ids have to stay in step with the JSON constants.
    a.categories << MenuCategory::fromOfficeRow(
        json::parse(R"({"id":"c-1","name":"Кофе"})").as_object());
    if (product)
        a.product = json::parse(product).as_object();
    a.components = pickableComponents(
        json::parse(R"([{"id":"s-coffee","name":"Кофе","unit":"g","costPerUnit":100},
                        {"id":"s-milk","name":"Молоко","unit":"ml","costPerUnit":10}])")
            .as_array(),
        std::nullopt);
    if (!scalesFailed)
        a.sizeScales = json::parse(Scales).as_array();
    a.sizeScalesFailed = scalesFailed;
    return a;
}

// Looks through all scales, not just the chosen one, and takes the first size with that id, so ids
// in Scales must not repeat between scales. A mistyped id throws and fails the test instead of
// silently ticking nothing.
const SizeScaleSize &sizeOf(ProductSizesState &s, const char *id)
{
    for (const SizeScale &scale : s.scales())
        for (const SizeScaleSize &size : scale.sizes)
            if (size.id == qs(id))
                return size;
    throw std::logic_error("no such size");
}

// Does what a tap on a size does: on adds a row for the size, off removes the rows linked to it.
// The size is looked up anew on each call, so no reference is kept between steps.
void tick(ProductDialogState &d, const char *id, bool on = true)
{
    d.sizes()->toggleSize(sizeOf(*d.sizes(), id), on);
}

// The rows as "name ×multiplier", in order.
QString rowsOf(const ProductSizesState &s)
{
    QStringList out;
    for (const auto &row : s.variants())
        out << row->name + QStringLiteral(" ×") + trimNum(row->recipeMultiplier);
    return out.join(QStringLiteral(", "));
}

// Goes through buildFields(), so it shows what a save would send, not the rows on screen. The two
// differ: a row with a blank name is in variants() but not here.
QString variantsOf(const ProductDialogState &d)
{
    return show(d.buildFields().at("variants"));
}

// The index is the row's place at the moment of the call. Ticking a size can move rows: after 230
// ml is added to Latte, the 400 ml row goes from 1 to 2.
VariantRow &row(ProductDialogState &d, int i)
{
    return *d.sizes()->variants().at(i);
}

// Set up so that each row shows a different rule. The first has no recipe of its own and carries
// an unknown key; the second has its own recipe although recipePerSize is false. Full prices are
// base plus delta: 2000000 and 2000000 + 500000 = 2500000.
const char *Latte = R"({"id":"p-latte","name":"Латте","categoryId":"c-1","type":"dish",
    "basePrice":2000000,"sizeScaleId":"ss-vol","recipePerSize":false,
    "variants":[{"id":"var-1","name":"300 ml","priceDelta":0,"recipeMultiplier":1,"sizeId":"v-300",
                 "extra":"kept"},
                {"id":"var-2","name":"400 ml","priceDelta":500000,"recipeMultiplier":1.33,
                 "sizeId":"v-400","recipe":[{"componentId":"s-milk","quantity":250}]}],
    "recipe":[{"componentId":"s-coffee","quantity":18}]})";

// Free variants, linked to no scale. The spaces and small letter in " m " check that matching with
// a size ignores both, while Medium shows that a name merely starting with M does not match.
const char *FreeTea = R"({"id":"p-tea","name":"Чай","categoryId":"c-1","type":"dish",
    "basePrice":1000000,"sizeScaleId":null,
    "variants":[{"name":" m ","priceDelta":200000,"recipeMultiplier":2,"sizeId":null},
                {"name":"Medium","priceDelta":100000}]})";

} // namespace

class MenuSizesState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The store is a shared instance, so it is reset before each test to keep one test's data
        // out of the next. The group separator is set as well, since money texts such as "25 000"
        // are compared character by character.
        OfflineStore::resetInstanceForTests();
        setGroupSeparator(qs(" "));
    }
};

// Each case opens a fresh dialog state, runs its steps as a user would, then checks both the rows
// and the fields a save would send. The order of steps inside a case matters, because multipliers
// and own recipes are worked out when a row is added or the switch is turned on.
TEST_F(MenuSizesState, TickingLinkingAndOwnRecipesFollowTheirRules)
{
    const struct Case
    {
        const char *label;
        const char *kind;
        const char *product;
        bool scalesFailed;
        // Steps may hold expectations of their own where a state in the middle matters. An ASSERT
        // there leaves only the lambda, so check still runs afterwards.
        std::function<void(ProductDialogState &)> steps;
        std::function<void(ProductDialogState &)> check;
    } cases[] = {
        {"the first size ticked gets 1 whatever its amount",
         "dish",
         nullptr,
         false,
         [](ProductDialogState &d) {
             // The base price is set before the tick so that the new row takes it as its full
             // price; that is why the delta below is 0.
             d.setPriceText(qs("20 000"));
             d.sizes()->setScale(qs("ss-vol"));
             tick(d, "v-400");
         },
         [](ProductDialogState &d) {
             EXPECT_EQ(rowsOf(*d.sizes()), qs("400 ml ×1"));
             EXPECT_EQ(variantsOf(d),
                       qs(R"([{"name":"400 ml","priceDelta":0,"recipeMultiplier":1,)"
                          R"("sizeId":"v-400","recipe":[]}])"));
         }},
        {"300, 400, 230 give 1, 1.33, 0.77 in the scale's order; 400 again gives 1.34",
         "dish",
         nullptr,
         false,
         [](ProductDialogState &d) {
             // A new row's multiplier is the first row's multiplier × its amount ÷ the first row's
             // amount, to two decimals. Against 300 ml at 1, 400 gives 1.33 and 230 gives 0.77.
             // Then 230 ml stands first, so ticking 400 again gives 0.77 × 400 ÷ 230 = 1.34. The
             // result depends on which row is first at that moment, and existing rows are not
             // recalculated.
             d.sizes()->setScale(qs("ss-vol"));
             tick(d, "v-300");
             tick(d, "v-400");
             tick(d, "v-230");
             EXPECT_EQ(rowsOf(*d.sizes()), qs("230 ml ×0.77, 300 ml ×1, 400 ml ×1.33"));
             tick(d, "v-400", false);
             tick(d, "v-400");
         },
         [](ProductDialogState &d) {
             EXPECT_EQ(rowsOf(*d.sizes()), qs("230 ml ×0.77, 300 ml ×1, 400 ml ×1.34"));
         }},
        {"a size without an amount, or after a first row without one, gets 1",
         "dish",
         nullptr,
         false,
         [](ProductDialogState &d) {
             // S has no amount, so no ratio can be made and it gets 1. Once 300 ml is unticked S
             // is the only row, and 400 ml has nothing to be measured against, so it gets 1 as
             // well. In the scale's order 400 ml still comes before S.
             d.sizes()->setScale(qs("ss-vol"));
             tick(d, "v-300");
             tick(d, "v-s");
             tick(d, "v-300", false);
             tick(d, "v-400"); // the first row is now S
         },
         [](ProductDialogState &d) {
             EXPECT_EQ(rowsOf(*d.sizes()), qs("400 ml ×1, S ×1"));
         }},
        {"own recipes: 18 × 1.33 makes 23.94; lines without an ingredient or quantity stay out",
         "dish",
         nullptr,
         false,
         [](ProductDialogState &d) {
             // Three base lines: one complete, one with a quantity but no ingredient, one with an
             // ingredient but no quantity. Only the first can be scaled and copied to a size.
             RecipeLine coffee, blank, none;
             coffee.componentId = qs("s-coffee");
             coffee.setQuantityText(qs("18"));
             blank.setQuantityText(qs("5"));
             none.componentId = qs("s-milk");
             *d.recipe() = {coffee, blank, none};
             d.sizes()->setScale(qs("ss-vol"));
             // The switch goes on before the ticks, so each new row is filled from the base recipe
             // at once, scaled by the multiplier it has just been given.
             d.sizes()->setRecipePerSize(true);
             tick(d, "v-300");
             tick(d, "v-400");
         },
         [](ProductDialogState &d) {
             EXPECT_EQ(rowsOf(*d.sizes()), qs("300 ml ×1, 400 ml ×1.33"));
             // The scaled quantity is checked twice, as it is stored and as the text its field
             // shows, because the line keeps a text that must agree with the number.
             EXPECT_EQ(show(writeRecipe(row(d, 1).recipe)),
                       qs(R"([{"componentId":"s-coffee","quantity":23.94}])"));
             EXPECT_EQ(row(d, 1).recipe.at(0).quantityText, qs("23.94"));
             EXPECT_EQ(row(d, 0).recipe.size(), 1);
         }},
        {"linking M and L: \" m \" becomes M with its price and multiplier, Medium goes",
         "dish",
         FreeTea,
         false,
         [](ProductDialogState &d) { d.sizes()->setScale(qs("ss-ml")); },
         [](ProductDialogState &d) {
             // A matched row takes the size's spelling and id but keeps what was entered for it:
             // delta 200000 and multiplier 2. A row that matches no size of the scale is removed,
             // not left as a free variant.
             EXPECT_EQ(rowsOf(*d.sizes()), qs("M ×2"));
             EXPECT_EQ(variantsOf(d),
                       qs(R"([{"name":"M","priceDelta":200000,"recipeMultiplier":2,)"
                          R"("sizeId":"m","recipe":[]}])"));
             EXPECT_EQ(show(d.buildFields().at("sizeScaleId")), qs(R"("ss-ml")"));
         }},
        {"No scale keeps every row as a free variant with its name, price, multiplier, recipe",
         "dish",
         Latte,
         false,
         [](ProductDialogState &d) { d.sizes()->setScale(std::nullopt); },
         [](ProductDialogState &d) {
             // Unlinking clears the scale's id and every row's sizeId together; nothing else in
             // the rows changes. The milk recipe is written even though own recipes are switched
             // off.
             EXPECT_EQ(show(d.buildFields().at("sizeScaleId")), qs("null"));
             EXPECT_EQ(variantsOf(d),
                       qs(R"([{"name":"300 ml","priceDelta":0,"recipeMultiplier":1,)"
                          R"("sizeId":null,"recipe":[]},{"name":"400 ml","priceDelta":500000,)"
                          R"("recipeMultiplier":1.33,"sizeId":null,)"
                          R"("recipe":[{"componentId":"s-milk","quantity":250}]}])"));
         }},
        {"two rows matching one size both link to it; the size shows the first; off takes both",
         "dish",
         R"({"id":"p","name":"x","categoryId":"c-1","basePrice":100,
             "variants":[{"name":"M","priceDelta":1},{"name":"m","priceDelta":2}]})",
         false,
         [](ProductDialogState &d) {
             // M and m are equal once case is ignored, so linking leaves two rows with the same
             // sizeId. Code that looks up a row by size must expect this: rowOfSize() gives the
             // first, while unticking has to remove both, or a hidden row would still be saved.
             d.sizes()->setScale(qs("ss-ml"));
             ASSERT_EQ(d.sizes()->variants().size(), 2);
             EXPECT_EQ(d.sizes()->rowOfSize(qs("m")), &row(d, 0));
             EXPECT_EQ(row(d, 1).sizeId, qs("m"));
             tick(d, "m", false);
         },
         [](ProductDialogState &d) {
             EXPECT_TRUE(d.sizes()->variants().isEmpty());
         }},
        {"own recipes fill only empty rows, stay when the base changes, are written when off",
         "dish",
         Latte,
         false,
         [](ProductDialogState &d) {
             d.sizes()->setScale(std::nullopt);
             // Turning the switch on copies the base into the first row only, 18 × 1 = 18, as the
             // second already has its milk line. The base then changes to 20, and the copy must
             // stay at 18: it is a copy, not a link to the base.
             d.sizes()->setRecipePerSize(true);
             (*d.recipe())[0].setQuantityText(qs("20"));
             d.sizes()->addVariant();
             d.sizes()->setRecipePerSize(false);
         },
         [](ProductDialogState &d) {
             EXPECT_EQ(show(writeRecipe(row(d, 0).recipe)),
                       qs(R"([{"componentId":"s-coffee","quantity":18}])"));
             EXPECT_EQ(show(writeRecipe(row(d, 1).recipe)),
                       qs(R"([{"componentId":"s-milk","quantity":250}])"));
             EXPECT_TRUE(row(d, 2).recipe.isEmpty()); // added while on: no lines
             EXPECT_FALSE(d.buildFields().at("recipePerSize").as_bool());
             // Turning the switch off changes only the flag. The rows' recipes are still sent, so
             // switching back later loses nothing.
             EXPECT_TRUE(variantsOf(d).contains(qs(R"("quantity":18)")));
         }},
        {"a blank name is not written but its row stays; an emptied price writes minus the base",
         "dish",
         Latte,
         false,
         [](ProductDialogState &d) {
             d.sizes()->setScale(std::nullopt);
             d.sizes()->addVariant();
             d.sizes()->setName(row(d, 2), qs("   "));
             // An empty price counts as a full price of 0, and the delta is full price less base:
             // 0 − 2000000 = −2000000.
             d.sizes()->setPriceText(row(d, 0), QString());
         },
         [](ProductDialogState &d) {
             EXPECT_EQ(d.sizes()->variants().size(), 3);
             const array written = d.buildFields().at("variants").as_array();
             ASSERT_EQ(written.size(), 2);
             EXPECT_EQ(json::requiredInt(written[0].as_object(), "priceDelta"), -2000000);
         }},
        {"a stored base with a fraction stays, and the deltas with it",
         "dish",
         R"({"id":"p","name":"x","categoryId":"c-1","basePrice":1499.5,
             "variants":[{"name":"L","priceDelta":300}]})",
         false,
         [](ProductDialogState &) {},
         [](ProductDialogState &d) {
             // The base is written as the whole number 1500. The row's full price and its delta
             // must use the same rounded base, 1500 + 300 and back, or merely opening and saving
             // would shift the delta by one.
             const object r = d.buildFields();
             EXPECT_EQ(show(r.at("basePrice")), qs("1500"));
             EXPECT_EQ(json::requiredInt(r.at("variants").as_array()[0].as_object(), "priceDelta"),
                       300);
         }},
        {"a scale the location no longer has opens unlinked and writes no links",
         "dish",
         R"({"id":"p","name":"x","categoryId":"c-1","basePrice":100,"sizeScaleId":"ss-gone",
             "variants":[{"name":"M","priceDelta":0,"sizeId":"gone-m"}]})",
         false,
         [](ProductDialogState &) {},
         [](ProductDialogState &d) {
             // The scales did load and ss-gone is not among them, so the product opens as
             // unlinked. Both the scale's id and the row's sizeId become null, never just one of
             // them.
             EXPECT_FALSE(d.sizes()->scaleId().has_value());
             const object r = d.buildFields();
             EXPECT_EQ(show(r.at("sizeScaleId")), qs("null"));
             EXPECT_EQ(show(r.at("variants").as_array()[0].as_object().at("sizeId")), qs("null"));
         }},
        {"scales that failed to load: the links are written as received",
         "dish",
         Latte,
         true,
         [](ProductDialogState &) {},
         [](ProductDialogState &d) {
             // The opposite of the missing scale: the list is empty because it never arrived,
             // which says nothing about the product's scale. The stored ids are therefore sent
             // back unchanged; writing null would unlink the product on any save made while the
             // scales could not be loaded.
             EXPECT_TRUE(d.sizes()->scales().isEmpty());
             const object r = d.buildFields();
             EXPECT_EQ(show(r.at("sizeScaleId")), qs(R"("ss-vol")"));
             EXPECT_EQ(show(r.at("variants").as_array()[1].as_object().at("sizeId")),
                       qs(R"("v-400")"));
         }},
        {"goods are written without own recipes",
         "dish",
         R"({"id":"p","name":"x","categoryId":"c-1","basePrice":100,"recipePerSize":true})",
         false,
         [](ProductDialogState &d) { await(d.setType(qs("goods"))); },
         [](ProductDialogState &d) {
             // The product came with recipePerSize true, so false here comes from the change of
             // type, not from a default.
             EXPECT_FALSE(d.buildFields().at("recipePerSize").as_bool());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ProductDialogState d(args(c.kind, c.product, c.scalesFailed));
        c.steps(d);
        c.check(d);
    }
}

// Covers opening a stored product and the texts of its fields. A field's text is made once, on
// first request for that row and field name, and after that the kept text is handed out, whatever
// the initial function would give.
TEST_F(MenuSizesState, AStoredProductOpensWithItsRowsAndFieldTextsAreMadeOncePerRow)
{
    ProductDialogState d(args("dish", Latte));
    ProductSizesState &s = *d.sizes();
    EXPECT_EQ(s.scaleId(), qs("ss-vol"));
    ASSERT_EQ(s.variants().size(), 2);
    EXPECT_EQ(row(d, 1).fullPrice, 2500000);
    // The row keeps its JSON as received, unknown keys included, but a save writes just the keys
    // the editor knows.
    EXPECT_EQ(row(d, 0).received.at("extra"), value("kept"));
    EXPECT_EQ(variantsOf(d).contains(qs("extra")), false);

    // The price field opens with the full price; what is typed stays across rebuilds and renames.
    int made = 0;
    // Counts its calls and returns a text no real field would hold, so a text made a second time
    // shows up either in the count or in the value.
    const auto initial = [&] {
        ++made;
        return qs("opening");
    };
    // Prices are kept in hundredths and shown in whole units: 2500000 opens as "25 000", and
    // typing "26 000" gives 2600000.
    EXPECT_EQ(s.ctrl(row(d, 1), qs("price"), [&] { return formatMoneyInput(row(d, 1).fullPrice); }),
              qs("25 000"));
    EXPECT_EQ(s.ctrl(row(d, 0), qs("name"), initial), qs("opening"));
    s.setName(row(d, 0), qs("typed"));
    EXPECT_EQ(s.ctrl(row(d, 0), qs("name"), initial), qs("typed"));
    EXPECT_EQ(made, 1);
    s.setPriceText(row(d, 1), qs("26 000"));
    tick(d, "v-230"); // reorders: the 400 ml row keeps its text
    // The row now sits at index 2 and still has its typed text, so texts belong to the row itself
    // and not to its position. Keyed by index, the 300 ml row's neighbour would show the wrong
    // price.
    EXPECT_EQ(s.ctrl(row(d, 2), qs("price"), initial), qs("26 000"));
    EXPECT_EQ(row(d, 2).fullPrice, 2600000);
}

// A multiplier that is zero, negative or unreadable becomes 1, so a bad entry never empties or
// reverses a recipe. A comma works as the decimal sign, and spaces around the number are ignored.
TEST(MenuSizesMultiplier, TypedTextsThatAreNoNumberAboveZeroCountAsOne)
{
    const struct
    {
        const char *text;
        double stored;
    } cases[] = {{"0", 1}, {"-1", 1}, {"abc", 1}, {"", 1}, {"1,5", 1.5}, {" 2.25 ", 2.25}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(parseMultiplier(qs(c.text)), c.stored) << c.text;
    EXPECT_EQ(trimNum(2.0), qs("2"));
    EXPECT_EQ(trimNum(1.33), qs("1.33"));
}

// ---- the scale form and record ------------------------------------------------------------------

TEST(MenuSizesScaleForm, FieldsKeepIdsOnRenameLeaveBlanksOutAndCapTheNames)
{
    // An existing scale whose sizes have ids. The ids are what ties products to sizes, so the
    // cases below watch which of them survive an edit.
    const SizeScale volume = SizeScale::fromJson(
        json::parse(R"({"id":"ss-1","name":"Объём","sizes":[{"id":"a","name":"S"},
            {"id":"b","name":"M"}]})")
            .as_object());
    const struct Case
    {
        const char *label;
        std::optional<SizeScale> scale;
        std::function<void(ScaleFormState &)> edit;
        bool valid;
        // Null means the fields are not compared as text; only the lengths of the names are
        // checked, against the caps.
        const char *fields;
    } cases[] = {
        {"a new scale opens with one empty row",
         std::nullopt,
         [](ScaleFormState &) {},
         false,
         R"({"name":"","sizes":[]})"},
        {"a new scale: names trimmed, blank rows out",
         std::nullopt,
         [](ScaleFormState &f) {
             // The form opens with row 0, and two calls of addSize() make rows 1 and 2. Row 1 is
             // never typed in and row 2 holds only spaces; both are dropped, and neither makes the
             // form invalid.
             f.setName(qs("  Volume "));
             f.setSizeText(0, qs(" 230 ml "));
             f.addSize();
             f.addSize();
             f.setSizeText(2, qs("   "));
         },
         true,
         R"({"name":"Volume","sizes":[{"name":"230 ml"}]})"},
        {"a blank name is not valid",
         std::nullopt,
         [](ScaleFormState &f) {
             // fields() still gives a result when the form is not valid, here with an empty name,
             // so a caller has to ask valid() before sending.
             f.setName(qs("   "));
             f.setSizeText(0, qs("S"));
         },
         false,
         R"({"name":"","sizes":[{"name":"S"}]})"},
        {"an edited scale keeps its sizes' ids when renamed; an added size has none",
         volume,
         [](ScaleFormState &f) {
             // The id stays with its row, so a new text on row 0 is a rename of size a. Removing b
             // and adding a row puts the new one at index 1 too, but it must not inherit b's id,
             // or products linked to b would turn into XL.
             f.setSizeText(0, qs("Small"));
             f.removeSize(1);
             f.addSize();
             f.setSizeText(1, qs("XL"));
         },
         true,
         R"({"name":"Объём","sizes":[{"id":"a","name":"Small"},{"name":"XL"}]})"},
        {"removing every size is not valid",
         volume,
         [](ScaleFormState &f) {
             // Index 0 twice on purpose: after the first removal the second size moves up to 0.
             f.removeSize(0);
             f.removeSize(0);
         },
         false,
         R"({"name":"Объём","sizes":[]})"},
        {"names longer than the caps are cut",
         std::nullopt,
         [](ScaleFormState &f) {
             // Both texts are longer than their caps. They are cut and the form stays valid, so a
             // long name does not block saving.
             f.setName(QString(70, QLatin1Char('n')));
             f.setSizeText(0, QString(50, QLatin1Char('s')));
         },
         true,
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ScaleFormState f(c.scale);
        c.edit(f);
        EXPECT_EQ(f.valid(), c.valid);
        const object fields = f.fields();
        if (c.fields) {
            EXPECT_EQ(show(fields), qs(c.fields));
        } else {
            EXPECT_EQ(json::requiredString(fields, "name").size(), ScaleNameMax);
            EXPECT_EQ(
                json::requiredString(fields.at("sizes").as_array()[0].as_object(), "name").size(),
                SizeNameMax);
        }
    }
    // The row count is checked apart because fields() leaves blank rows out: the first case above
    // would give the same empty sizes with no row at all.
    EXPECT_EQ(ScaleFormState(std::nullopt).rows().size(), 1);
}

// Reading must not throw on odd data; each unreadable part falls back alone. Sizes given as a text
// become an empty list, the entry 7 is skipped, the amount "big" counts as no amount, an empty id
// counts as no id, and a productCount of "many" becomes 0.
TEST(MenuSizesRecord, UnreadableScalesAreShownAsFarAsTheyRead)
{
    const struct
    {
        const char *row;
        const char *names;
        int sizes;
        // How many of the sizes have a usable id. In the second case S has none and M has one, so
        // 1 of 2.
        int withId;
        qint64 count;
    } cases[] = {
        {R"({"id":"a","name":"A","sizes":"S, M"})", "", 0, 0, 0},
        {R"({"id":"a","name":"A","sizes":[{"name":"S"},7,{"id":"m","name":"M","amount":"big"}],
             "productCount":3})",
         "S, M",
         2,
         1,
         3},
        {R"({"id":5,"name":null,"sizes":[{"id":"","name":4}],"productCount":"many"})", "", 1, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        const SizeScale s = SizeScale::fromJson(json::parse(c.row).as_object());
        EXPECT_EQ(s.sizeNames(), qs(c.names));
        EXPECT_EQ(s.sizes.size(), c.sizes);
        EXPECT_EQ(std::count_if(s.sizes.begin(),
                                s.sizes.end(),
                                [](const SizeScaleSize &z) { return z.id.has_value(); }),
                  c.withId);
        EXPECT_EQ(s.productCount, c.count);
        for (const SizeScaleSize &z : s.sizes)
            EXPECT_FALSE(z.amount.has_value());
    }

    // A product's unreadable variants: entries that are no objects are left out, a text delta
    // counts as 0; a size without an id cannot be ticked.
    ProductDialogArgs a{TovuApi(Loc), qs("u-manager")};
    // Of the three variants only the object is kept, and its delta "ten" reads as 0, so its full
    // price is the base, 100.
    a.kind = qs("dish");
    a.product = json::parse(R"({"id":"p","basePrice":100,"sizeScaleId":"ss",
        "variants":[3,"L",{"name":"M","priceDelta":"ten"}]})")
                    .as_object();
    a.sizeScales = json::parse(R"([{"id":"ss","name":"x","sizes":[{"name":"M"}]}])").as_array();
    ProductDialogState d(std::move(a));
    ASSERT_EQ(d.sizes()->variants().size(), 1);
    EXPECT_EQ(d.sizes()->variants().at(0)->fullPrice, 100);
    d.sizes()->setScale(qs("ss")); // M matches a size that has no id
    d.sizes()->toggleSize(d.sizes()->scaleSizes().at(0), true);
    // Still the one stored row: with no id there is nothing to link a new row to, so the tick adds
    // none.
    EXPECT_EQ(d.sizes()->variants().size(), 1);
}

// ---- the list over the stand-in -----------------------------------------------------------------

class MenuSizesList : public ApiFixture
{
protected:
    // Builds the list from the declaration the scales screen itself provides, so loading, sublines
    // and the access rule are tested as the screen uses them, without widgets.
    OfficeListState *listOf(MenuSizeScalesState &scales)
    {
        return new OfficeListState(scales.declaration(), &scales);
    }
};

// One scale goes through its whole life: created, edited, linked to a product, deleted. apply()
// does not refresh the list, so a reload comes before each look at the rows. The first row is a
// scale the in-process server starts with; the new one is at index 1.
TEST_F(MenuSizesList, ASaveGivesNewSizesIdsAndAmountsAndTheListCountsLinkedDishes)
{
    MenuSizeScalesState scales(TovuApi(Loc), manager());
    OfficeListState *list = listOf(scales);
    await(list->reload());
    ASSERT_EQ(list->phase(), OfficeListState::Phase::Loaded);
    const object cup = list->rows().at(0);
    EXPECT_EQ(list->declaration().subline(cup), qs("250 мл, 350 мл, 450 мл  ·  Блюд: 0"));

    // No row as first argument means create; a row means that scale is edited or deleted. The body
    // sent has the user's id added in front and neither ids nor amounts for the sizes.
    await(scales.apply(std::nullopt,
                       MenuEditorResult::save(json::parse(R"({"name":"Volume","sizes":[
                           {"name":"230 ml"},{"name":"0,5 portion"},{"name":"S"}]})")
                                                  .as_object())));
    EXPECT_EQ(show(lastBody()),
              qs(R"({"userId":"u-manager","name":"Volume","sizes":[{"name":"230 ml"},)"
                 R"({"name":"0,5 portion"},{"name":"S"}]})"));
    await(list->reload());
    ASSERT_EQ(list->rows().size(), 2);
    const SizeScale saved = SizeScale::fromJson(list->rows().at(1));
    ASSERT_EQ(saved.sizes.size(), 3);
    for (const SizeScaleSize &z : saved.sizes)
        EXPECT_TRUE(z.id && !z.id->isEmpty());
    // Amounts come from the number a name starts with: "230 ml" gives 230, "0,5 portion" gives 0.5
    // with the comma as decimal sign, and S has no number, so no amount.
    EXPECT_EQ(saved.sizes.at(0).amount, 230);
    EXPECT_EQ(saved.sizes.at(1).amount, 0.5);
    EXPECT_FALSE(saved.sizes.at(2).amount.has_value());

    // An edit keeps the ids it sends; the scale's own id goes first.
    object edit = json::parse(R"({"name":"Volume","sizes":[]})").as_object();
    // The first size is sent with its id and a new name, the second without an id. The other two
    // saved sizes are left out, which removes them.
    edit["sizes"] = array{object{{"id", json::jstr(*saved.sizes.at(0).id)}, {"name", "250 ml"}},
                          object{{"name", "XL"}}};
    await(scales.apply(list->rows().at(1), MenuEditorResult::save(edit)));
    EXPECT_EQ(json::requiredString(lastBody(), "id"), saved.id);
    await(list->reload());
    const SizeScale edited = SizeScale::fromJson(list->rows().at(1));
    ASSERT_EQ(edited.sizes.size(), 2);
    EXPECT_EQ(edited.sizes.at(0).id, saved.sizes.at(0).id);
    // The amount follows the new name, 250 instead of 230, while the id stays, so products linked
    // to this size remain linked.
    EXPECT_EQ(edited.sizes.at(0).amount, 250);
    // XL takes the place of "0,5 portion" in the list but must get an id of its own; ids given by
    // position would link old products to it.
    EXPECT_TRUE(edited.sizes.at(1).id && *edited.sizes.at(1).id != *saved.sizes.at(1).id);

    // A linked product is counted; a delete takes the scale off the list.
    await(TovuApi(Loc).updateProduct(
        object{{"id", "p-latte"}, {"sizeScaleId", json::jstr(saved.id)}}, qs("u-manager")));
    await(list->reload());
    EXPECT_EQ(SizeScale::fromJson(list->rows().at(1)).productCount, 1);
    // The scale is deleted while a product is still linked to it; the link does not stop the
    // removal.
    await(scales.apply(list->rows().at(1), MenuEditorResult::removal()));
    EXPECT_EQ(lastRequest().method, QStringLiteral("DELETE"));
    await(list->reload());
    EXPECT_EQ(list->rows().size(), 1);
}

TEST_F(MenuSizesList, UnreadableRowsAreListedAsFarAsTheyRead)
{
    MenuSizeScalesState scales(TovuApi(Loc), manager());
    OfficeListState *list = listOf(scales);
    // Replaces the next answer to this request only, so it has to be set before the reload that
    // should receive it.
    answerOnce(qs("GET"),
               qs("/api/pos/:locationId/size-scales"),
               200,
               bytes(R"({"scales":[{"id":"a","name":"A","sizes":"S, M"},
                   {"id":"b","sizes":[{"name":"S"},7,{"id":"m","name":"M"}],"productCount":"2"}]})"));
    await(list->reload());
    ASSERT_EQ(list->phase(), OfficeListState::Phase::Loaded);
    ASSERT_EQ(list->rows().size(), 2);
    // With no readable sizes the names part is empty, but the separator and the count remain. In
    // the second row the count is the text "2", not a number, so it shows as 0.
    EXPECT_EQ(list->declaration().subline(list->rows().at(0)), qs("  ·  Блюд: 0"));
    EXPECT_EQ(list->declaration().subline(list->rows().at(1)), qs("S, M  ·  Блюд: 0"));
}

TEST_F(MenuSizesList, WithoutMenuAccessNothingIsAskedAndFailuresShowTheirTexts)
{
    MenuSizeScalesState denied(TovuApi(Loc), manager(false));
    OfficeListState *none = listOf(denied);
    await(none->reload());
    EXPECT_EQ(none->phase(), OfficeListState::Phase::NoAccess);
    EXPECT_EQ(none->declaration().noAccessText, sizeScalesL(nullptr).noMenuAccess);

    // A refusal with its own message, a server error without a body, and a success whose scales
    // are not a list all end in the same Error phase and the same text. The server's message from
    // the 403 is not shown.
    const struct
    {
        int status;
        const char *body;
    } cases[] = {
        {403, R"({"error":"Нет доступа"})"},
        {500, ""},
        {200, R"({"scales":"none"})"},
    };
    for (const auto &c : cases) {
        // A new state for each case, so a phase or error left by the previous one cannot make the
        // next one pass.
        MenuSizeScalesState scales(TovuApi(Loc), manager());
        OfficeListState *list = listOf(scales);
        answerOnce(qs("GET"), qs("/api/pos/:locationId/size-scales"), c.status, bytes(c.body));
        await(list->reload());
        EXPECT_EQ(list->phase(), OfficeListState::Phase::Error) << c.status;
        EXPECT_EQ(list->error(), sizeScalesL(nullptr).noConnection) << c.status;
    }
}
