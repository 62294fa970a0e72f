// The products list's and the product editor's rules without their widgets: the category filter
// and search, the record the editor writes for each type and type change, the fields' opening
// texts, the portion cost, the components offered, the station entries, and what each failed or
// malformed load shows.

#include "api/api_test_fixture.h"

#include "format.h"
#include "i18n/products_l10n.h"
#include "menu_editor.h"
#include "menu_product_editor.h"
#include "menu_products_screen.h"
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

// Without the right to manage, the user also becomes an owner, which lets a test show that the
// role alone grants nothing.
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

// A Boost.JSON object iterates in insertion order while nothing is erased, so the result shows the
// order in which the record was written, not just which keys it has. Keys are read with their
// length.
QStringList keysOf(const object &o)
{
    QStringList out;
    for (const auto &kv : o)
        out << QString::fromUtf8(kv.key().data(), qsizetype(kv.key().size()));
    return out;
}

// Compares values as compact JSON text, so key order, null and the form of numbers all count.
QString show(const value &v)
{
    return QString::fromStdString(json::serialize(v));
}

// A list screen's state over the in-process stand-in, with the four loads answered as given.
class MenuProductsFixture : public ApiFixture
{
public:
    // The answer serves a single request: a test that reads the same path twice has to set it
    // again, as the components test does for the stock.
    void answer(const char *method, const char *path, int status, const char *body)
    {
        answerOnce(qs(method), qs(path), status, QByteArray(body));
    }

protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        OfflineStore::resetInstanceForTests();
        // The separator is shared by the whole process, so it is set here for the expected texts
        // such as "12 500".
        setGroupSeparator(qs(" "));
    }
    // Puts back the separator and the language source, which the test of the fields' opening texts
    // changes, before the base fixture is taken down.
    void TearDown() override
    {
        setGroupSeparator(qs(" "));
        setFormattingLanguageSource({});
        ApiFixture::TearDown();
    }

    // Loads through the list state as the page does; its phase and error tell the outcome.
    OfficeListState::Phase load(MenuProductsState &products, OfficeListState *&list)
    {
        // An empty filter stands for no category chosen, so the load is not narrowed.
        auto filter = std::make_shared<QString>();
        // The declaration is given the state's address, so the state must outlive the use of the
        // list. The caller's pointer is replaced on each call.
        list = new OfficeListState(menuProductsDeclaration(&products, filter), &products);
        await(list->reload());
        return list->phase();
    }

    // GoogleTest constructs the fixture before it calls SetUp, so this state exists before the
    // server is set up. Tests that need a fresh state build their own.
    MenuProductsState products{TovuApi(Loc), manager(), qs("dish"), qs("Dishes")};
};

// Three levels, c-hot over c-tea over c-green, to tell a direct subcategory from a deeper one, and
// a category whose name is given per language and which has no parentId at all.
const char *Categories = R"({"categories":[
    {"id":"c-hot","name":"Горячие","parentId":null},
    {"id":"c-tea","name":"Чай","parentId":"c-hot"},
    {"id":"c-green","name":"Зелёный","parentId":"c-tea"},
    {"id":"c-cold","name":{"ru":"Холодные","en":"Cold"}}]})";

// Besides plain rows: an inactive product, one without a price, one whose price is text and one
// without a category.
const char *Products = R"({"products":[
    {"id":"p-1","name":"Борщ","categoryId":"c-hot","basePrice":1250000},
    {"id":"p-2","name":"Чай с мятой","categoryId":"c-tea","basePrice":500000,"isActive":false},
    {"id":"p-3","name":"Сенча","categoryId":"c-green"},
    {"id":"p-4","name":"Морс","categoryId":"c-cold","basePrice":"дорого"},
    {"id":"p-5","name":"Без категории"}]})";

} // namespace

TEST_F(MenuProductsFixture, TheCategoryFilterTakesDirectSubcategoriesAndSearchReadsCategoryNames)
{
    answer("GET", "/api/pos/:locationId/products", 200, Products);
    answer("GET", "/api/pos/:locationId/categories", 200, Categories);
    OfficeListState *list = nullptr;
    ASSERT_EQ(load(products, list), OfficeListState::Phase::Loaded);
    ASSERT_EQ(list->rows().size(), 5);
    ASSERT_EQ(products.categories().size(), 4);

    // Runs a rule over the rows already loaded, without another request, and joins the ids that
    // pass in row order.
    auto ids = [&](const std::function<bool(const object &)> &passes) {
        QStringList out;
        for (const object &p : list->rows())
            if (passes(p))
                out << json::requiredString(p, "id");
        return out.join(u',');
    };
    // An empty filter passes even p-5, which has no category, and an unknown category passes
    // nothing. For c-tea, p-2 is in it directly and p-3 through c-green, whose parent is c-tea.
    const struct
    {
        const char *filter;
        const char *shown;
    } filters[] = {
        {"", "p-1,p-2,p-3,p-4,p-5"},
        {"c-hot", "p-1,p-2"}, // the tea one level down; the green tea two levels down is not
        {"c-tea", "p-2,p-3"},
        {"c-cold", "p-4"},
        {"c-unknown", ""},
    };
    for (const auto &f : filters)
        EXPECT_EQ(ids([&](const object &p) { return products.inFilter(p, qs(f.filter)); }),
                  qs(f.shown))
            << f.filter;

    // The query is trimmed and compared without regard to case, so "  БОРЩ " finds p-1. "cold"
    // finds nothing, because the English name of c-cold is not searched, and "категории" matches
    // the name of p-5, not a category.
    const struct
    {
        const char *query;
        const char *shown;
    } searches[] = {
        {"", "p-1,p-2,p-3,p-4,p-5"},
        {"  БОРЩ ", "p-1"},
        {"чай", "p-2"},   // by its name and its own category, not by the category's parent
        {"холод", "p-4"}, // a category named in Russian whatever the language
        {"cold", ""},
        {"категории", "p-5"},
    };
    for (const auto &s : searches)
        EXPECT_EQ(ids([&](const object &p) { return products.matchesSearch(p, qs(s.query)); }),
                  qs(s.shown))
            << s.query;

    // The rows: category as the subline, the price cut to whole units (0 when not a number).
    EXPECT_EQ(products.categoryName(list->rows().at(2)), qs("Зелёный"));
    EXPECT_EQ(products.categoryName(list->rows().at(4)), QString());
    // 1250000 hundredths are 12 500 whole units. The text is trimmed, so blanks around the number
    // do not matter.
    EXPECT_EQ(products.priceText(list->rows().at(0)).trimmed(), qs("12 500"));
    EXPECT_EQ(products.priceText(list->rows().at(3)).trimmed(), qs("0"));
}

TEST_F(MenuProductsFixture, EachLoadFailureShowsItsTextOrFallsBack)
{
    const struct Case
    {
        const char *label;
        std::function<void(MenuProductsFixture &)> arrange;
        OfficeListState::Phase phase;
        const char *error;
        int categories; // -1: none expected, else the count
        int scales;
    } cases[] = {
        // A list read reports every status but 200 as a plain failure.
        {"products refused",
         [](MenuProductsFixture &f) {
             // The reason sent by the server is not what the list shows: the error is the general
             // text about the connection.
             f.answer(
                 "GET", "/api/pos/:locationId/products", 403, R"({"error":"Нет доступа к меню"})");
         },
         OfficeListState::Phase::Error,
         "Нет связи с сервером",
         -1,
         0},
        {"products no list",
         [](MenuProductsFixture &f) {
             // Status 200 is not enough: a products value that is no array counts as a failed load
             // too.
             f.answer("GET", "/api/pos/:locationId/products", 200, R"({"products":"many"})");
         },
         OfficeListState::Phase::Error,
         "Нет связи с сервером",
         -1,
         0},
        {"modifier groups fail",
         [](MenuProductsFixture &f) {
             f.answer("GET", "/api/pos/:locationId/modifier-groups", 500, "{}");
         },
         OfficeListState::Phase::Error,
         "Нет связи с сервером",
         -1,
         0},
        {"size scales fail: none",
         [](MenuProductsFixture &f) {
             f.answer("GET", "/api/pos/:locationId/size-scales", 500, "{}");
         },
         OfficeListState::Phase::Loaded,
         "",
         6,
         0},
        {"categories fail: the known ones",
         [](MenuProductsFixture &f) {
             // The state has just been built and knows no categories yet, so keeping the known
             // ones means 0 here.
             f.answer("GET", "/api/pos/:locationId/categories", 500, "{}");
         },
         OfficeListState::Phase::Loaded,
         "",
         0,
         1},
        {"a category that cannot be read: the known ones",
         [](MenuProductsFixture &f) {
             // The entry has no id. The list loads all the same, with the categories it had
             // before, again none.
             f.answer(
                 "GET", "/api/pos/:locationId/categories", 200, R"({"categories":[{"name":"x"}]})");
         },
         OfficeListState::Phase::Loaded,
         "",
         0,
         1},
        {"entries that are no objects are left out",
         [](MenuProductsFixture &f) {
             f.answer(
                 "GET",
                 "/api/pos/:locationId/products",
                 200,
                 R"({"products":[7,"p",{"id":"p-1","name":5,"basePrice":"x","isActive":"no"}]})");
         },
         OfficeListState::Phase::Loaded,
         "",
         6,
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        c.arrange(*this);
        // A new state for each case: a failed category load keeps what is known, so a shared state
        // would carry the 6 categories of one case into the next and spoil the expected 0.
        MenuProductsState state(TovuApi(Loc), manager(), qs("dish"), qs("Dishes"));
        OfficeListState *list = nullptr;
        EXPECT_EQ(load(state, list), c.phase);
        EXPECT_EQ(list->error(), qs(c.error));
        if (c.categories >= 0) {
            EXPECT_EQ(state.categories().size(), c.categories);
        }
        // The number of scales is compared for loaded lists alone; the 0 in the failing cases is
        // not checked.
        if (c.phase == OfficeListState::Phase::Loaded) {
            EXPECT_EQ(qsizetype(state.sizeScales().size()), c.scales);
        }
    }

    // A bad row still shows: no name, price 0, not dimmed (isActive is no boolean).
    answer("GET",
           "/api/pos/:locationId/products",
           200,
           R"({"products":[{"id":"p-1","name":5,"basePrice":"x","isActive":"no"}]})");
    MenuProductsState state(TovuApi(Loc), manager(), qs("dish"), qs("Dishes"));
    OfficeListState *list = nullptr;
    ASSERT_EQ(load(state, list), OfficeListState::Phase::Loaded);
    const OfficeListDeclaration &d = list->declaration();
    EXPECT_EQ(d.columns.at(0).value(list->rows().at(0)), QString());
    EXPECT_FALSE(d.dimmed(list->rows().at(0)));

    // Without menu.manage (the owner's role is no exception) nothing is asked at all.
    const int before = server.http().requests().size();
    MenuProductsState owner(TovuApi(Loc), manager(false), qs("dish"), qs("Dishes"));
    EXPECT_EQ(load(owner, list), OfficeListState::Phase::NoAccess);
    EXPECT_EQ(list->declaration().noAccessText, productsL(nullptr).noMenuAccess);
    EXPECT_EQ(server.http().requests().size(), before);
}

TEST_F(MenuProductsFixture, ComponentsOfferNeitherTheProductNorDishesAndFallBackToIngredients)
{
    // The product itself, goods, a dish, an entry that is no object, one without a type and a
    // prepared one. Only a stated type of dish excludes an entry, so s-3 stays.
    const array items = json::parse(R"([{"id":"p-self","type":"goods"},{"id":"s-1","type":"goods"},
        {"id":"s-2","type":"dish"},"text",{"id":"s-3"},{"id":"s-4","type":"prepared"}])")
                            .as_array();
    QStringList kept;
    for (const object &c : pickableComponents(items, qs("p-self")))
        kept << json::requiredString(c, "id");
    EXPECT_EQ(kept, (QStringList{qs("s-1"), qs("s-3"), qs("s-4")}));
    // With no product to leave out, as for a new one, p-self stays as well: p-self, s-1, s-3 and
    // s-4.
    EXPECT_EQ(pickableComponents(items, std::nullopt).size(), 4);

    // The stand-in's stock holds one dish: it is never offered.
    const MenuComponents fromStock = await(products.components(std::nullopt));
    // Without this check an empty list would pass the loop below without testing anything.
    ASSERT_FALSE(fromStock.isEmpty());
    for (const object &c : fromStock)
        EXPECT_NE(json::optionalString(c, "type"), qs("dish"));

    // When the stock cannot be read, the ingredients are asked for instead.
    answer("GET", "/api/pos/:locationId/stock", 500, "{}");
    const MenuComponents fromIngredients = await(products.components(std::nullopt));
    ASSERT_FALSE(fromIngredients.isEmpty());
    EXPECT_EQ(json::requiredString(fromIngredients.first(), "id"), qs("ing-milk"));

    // With both sources failing the result is an empty list, not an exception, so the editor can
    // still open.
    answer("GET", "/api/pos/:locationId/stock", 500, "{}");
    answer("GET", "/api/pos/:locationId/ingredients", 403, "{}");
    EXPECT_TRUE(await(products.components(std::nullopt)).isEmpty());
}

// ---- the editor's record
// --------------------------------------------------------------------------

namespace {

// The order matters: a new product takes the first category, c-1, and c-2 is its subcategory.
QList<MenuCategory> sampleCategories()
{
    QList<MenuCategory> out;
    for (const char *row :
         {R"({"id":"c-1","name":"Супы"})", R"({"id":"c-2","name":"Бульоны","parentId":"c-1"})"})
        out << MenuCategory::fromOfficeRow(json::parse(row).as_object());
    return out;
}

// A null product leaves args.product unset, which makes the editor start a new record. The two
// components give the costs that the portion tests count with: 500000 per kg and 1500 per g.
ProductDialogArgs args(const char *kind, const char *product = nullptr)
{
    ProductDialogArgs a{TovuApi(Loc), qs("u-manager")};
    a.kind = qs(kind);
    a.categories = sampleCategories();
    if (product)
        a.product = json::parse(product).as_object();
    a.components = pickableComponents(
        json::parse(R"([{"id":"s-meat","name":"Говядина","unit":"kg","costPerUnit":500000},
                        {"id":"s-salt","name":"Соль","unit":"g","costPerUnit":1500}])")
            .as_array(),
        std::nullopt);
    return a;
}

// The record's keys in the order in which they must be written. Goods have them all; the other
// cases are derived with without(), which keeps the order of the rest.
const QStringList GoodsKeys
    = QString::fromLatin1("categoryId name type station basePrice cookTimeMinutes barcode "
                          "isActive image isGiftCertificate soldByWeight unit costPerUnit "
                          "minQuantity ikpuCode packageCode sizeScaleId recipePerSize "
                          "variants modifierGroupIds recipe")
          .split(u' ');

QStringList without(QStringList keys, const QStringList &gone)
{
    for (const QString &k : gone)
        keys.removeAll(k);
    return keys;
}

// Holds what the record must not simply pass through: a price with half a unit, a note on a recipe
// line, a size scale unknown to the location and a variant without a multiplier or a recipe.
const char *StoredDish = R"({"id":"p-soup","name":"Шурпа","categoryId":"c-2","type":"dish",
    "basePrice":1250050,"unit":"pcs","soldByWeight":false,"cookTimeMinutes":25,
    "modifierGroupIds":["mg-1"],"sizeScaleId":"ss-1","recipePerSize":true,
    "variants":[{"name":"Большая","priceDelta":300000,"sizeId":"s-l"}],
    "recipe":[{"componentId":"s-meat","quantity":0.2,"note":"kept"},{"componentId":"s-salt","quantity":2}]})";

// Its recipe names a component that is not among those offered, and its station is not in the
// lists used here, to show that both survive a save.
const char *StoredGoods = R"({"id":"p-honey","name":"Мёд","categoryId":"c-1","type":"goods",
    "basePrice":9000,"unit":"kg","costPerUnit":123456,"minQuantity":5.0,"isGiftCertificate":true,
    "station":"Склад","recipe":[{"componentId":"x","quantity":1}]})";

} // namespace

TEST_F(MenuProductsFixture, TheRecordKeepsItsKeyOrderAndTheRulesOfEachTypeAndTypeChange)
{
    // Selling by weight sets the unit to kg, even for the dish stored with pcs, and clears the
    // gift mark. A dish made goods loses its recipe and cooking time but keeps its unit. Goods
    // made a dish keep the recipe and lose the gift mark together with the three keys for unit,
    // cost and minimum.
    const struct Case
    {
        const char *label;
        const char *kind;
        const char *product;
        const char *switchTo; // nullptr: stays
        std::function<void(ProductDialogState &)> edit;
        QStringList keys;
        // The recipe and the cooking time are expected as JSON text, so "null" means that the key
        // is there with a null value.
        const char *recipe;
        const char *unit; // nullptr: no unit key
        bool gift;
        const char *cookTime;
    } cases[] = {
        {"new dish",
         "dish",
         nullptr,
         nullptr,
         [](ProductDialogState &s) {
             s.name = qs("  Плов  ");
             s.setPriceText(qs("12 500"));
             // A cooking time that is no number is written as null and does not stop the record
             // from being built.
             s.cookTime = qs("abc");
         },
         without(GoodsKeys, {qs("unit"), qs("costPerUnit"), qs("minQuantity")}),
         "[]",
         nullptr,
         false,
         "null"},
        {"stored dish sold by weight",
         "dish",
         StoredDish,
         nullptr,
         [](ProductDialogState &s) { s.setSoldByWeight(true); },
         without(GoodsKeys, {qs("costPerUnit"), qs("minQuantity")}),
         R"([{"componentId":"s-meat","quantity":0.2},{"componentId":"s-salt","quantity":2}])",
         "kg",
         false,
         "25"},
        {"stored goods",
         "goods",
         StoredGoods,
         nullptr,
         [](ProductDialogState &) {},
         GoodsKeys,
         R"([{"componentId":"x","quantity":1}])",
         "kg",
         true,
         "null"},
        {"goods sold by weight loses the gift",
         "goods",
         StoredGoods,
         nullptr,
         [](ProductDialogState &s) { s.setSoldByWeight(true); },
         GoodsKeys,
         R"([{"componentId":"x","quantity":1}])",
         "kg",
         false,
         "null"},
        {"dish made goods",
         "dish",
         StoredDish,
         "goods",
         [](ProductDialogState &) {},
         GoodsKeys,
         "[]",
         "pcs",
         false,
         "null"},
        {"goods made a dish",
         "goods",
         StoredGoods,
         "dish",
         [](ProductDialogState &) {},
         without(GoodsKeys, {qs("unit"), qs("costPerUnit"), qs("minQuantity")}),
         R"([{"componentId":"x","quantity":1}])",
         nullptr,
         false,
         "null"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ProductDialogState s(args(c.kind, c.product));
        // The edit comes before the type change, so the change acts on the edited state. It is
        // awaited, because the record may only be read once the change is complete.
        c.edit(s);
        if (c.switchTo)
            await(s.setType(qs(c.switchTo)));
        const object r = s.buildFields();
        EXPECT_EQ(keysOf(r), c.keys);
        EXPECT_EQ(show(r.at("recipe")), qs(c.recipe));
        // A missing unit key and an expected nullptr both become an empty string, so one
        // comparison covers both.
        EXPECT_EQ(r.contains("unit") ? json::requiredString(r, "unit") : QString(),
                  c.unit ? qs(c.unit) : QString());
        EXPECT_EQ(r.at("isGiftCertificate").as_bool(), c.gift);
        EXPECT_EQ(show(r.at("cookTimeMinutes")), qs(c.cookTime));
        EXPECT_EQ(json::requiredString(r, "type"), qs(c.switchTo ? c.switchTo : c.kind));
    }

    // What the new dish sends: the trimmed name, the first category, 12 500 as minor units.
    ProductDialogState fresh(args("dish"));
    // A new dish cannot be saved as it opens; it can once a name and a price are set.
    EXPECT_FALSE(fresh.canSave());
    fresh.name = qs("  Плов ");
    fresh.setPriceText(qs("12 500"));
    EXPECT_TRUE(fresh.canSave());
    const object r = fresh.buildFields();
    EXPECT_EQ(json::requiredString(r, "name"), qs("Плов"));
    EXPECT_EQ(json::requiredString(r, "categoryId"), qs("c-1"));
    EXPECT_EQ(json::requiredInt(r, "basePrice"), 1250000);
    EXPECT_EQ(show(r.at("station")), qs("null"));
    EXPECT_EQ(show(r.at("image")), qs("null"));

    // A stored dish unedited: its price with the fraction of a unit and its groups as received;
    // its scale is not among the location's (none were given), so its sizes are written unlinked.
    ProductDialogState stored(args("dish", StoredDish));
    const object kept = stored.buildFields();
    // The field shows 1250050 as 12 501, rounded to whole units. The stored amount is sent as long
    // as the text is the opening one, so saving an untouched dish does not move its price. Any
    // other text is taken as whole units: 12 502 becomes 1250200.
    EXPECT_EQ(json::requiredInt(kept, "basePrice"), 1250050);
    EXPECT_EQ(show(kept.at("sizeScaleId")), qs("null"));
    EXPECT_TRUE(kept.at("recipePerSize").as_bool());
    // The missing multiplier is filled in as 1 and the missing recipe as an empty list.
    EXPECT_EQ(show(kept.at("variants")),
              qs(R"([{"name":"Большая","priceDelta":300000,"recipeMultiplier":1,"sizeId":null,)"
                 R"("recipe":[]}])"));
    EXPECT_EQ(show(kept.at("modifierGroupIds")), qs(R"(["mg-1"])"));
    stored.setPriceText(qs("12 501")); // the opening text again: still unedited
    EXPECT_EQ(json::requiredInt(stored.buildFields(), "basePrice"), 1250050);
    stored.setPriceText(qs("12 502"));
    EXPECT_EQ(json::requiredInt(stored.buildFields(), "basePrice"), 1250200);
}

TEST_F(MenuProductsFixture, FieldsOpenWithTheirStoredValuesWhateverTheSeparatorAndLanguage)
{
    // A comma for groups and Arabic as the language are the hard case: the fields must neither
    // show nor read their numbers by these settings.
    setGroupSeparator(qs(","));
    setFormattingLanguageSource([] { return qs("ar"); });
    ProductDialogState goods(args("goods", StoredGoods));
    EXPECT_EQ(goods.costPerUnit, qs("1 234.56"));
    EXPECT_EQ(json::requiredInt(goods.buildFields(), "costPerUnit"), 123456);

    // The stored value is raw JSON, quotes included, so that text can stand in place of a number.
    // Zero and unreadable values open as an empty field, and an empty field is saved as 0.
    const struct
    {
        const char *stored;
        const char *text;
        double saved;
    } minimums[] = {{"5.0", "5", 5}, {"0.25", "0.25", 0.25}, {"0", "", 0}, {"\"x\"", "", 0}};
    for (const auto &m : minimums) {
        const QByteArray product
            = QByteArray(R"({"id":"p","type":"goods","minQuantity":)") + m.stored + "}";
        ProductDialogState s(args("goods", product.constData()));
        EXPECT_EQ(s.minQty, qs(m.text)) << m.stored;
        EXPECT_EQ(s.buildFields().at("minQuantity").to_number<double>(), m.saved) << m.stored;
    }

    // A recipe quantity of 1500 opens grouped with a blank; a 0 typed at its end stores 15000.
    ProductDialogState dish(args("dish",
                                 R"({"id":"p","recipe":[{"componentId":"s-salt","quantity":1500},
                                     {"componentId":"s-meat","quantity":0}]})"));
    ASSERT_EQ(dish.recipe()->size(), 2);
    // A reference into the state's own recipe, so the edits below reach the record built at the
    // end. Adding or removing lines while it is held could leave it dangling.
    RecipeLine &line = (*dish.recipe())[0];
    EXPECT_EQ(line.quantityText, qs("1 500"));
    EXPECT_EQ(dish.recipe()->at(1).quantityText, qs("0"));
    // The text is now "1 5000". The blank is dropped wherever it stands, which gives 15000.
    line.setQuantityText(line.quantityText + qs("0"));
    EXPECT_EQ(line.quantityValue(), 15000);
    // The comma is read as the decimal mark here, although it is the group separator at this
    // point.
    line.setQuantityText(qs("0,25"));
    EXPECT_EQ(line.quantityValue(), 0.25);
    line.setQuantityText(qs("много"));
    EXPECT_EQ(line.quantityValue(), 0);
    // Both lines now have the quantity 0, the first through its unreadable text, so neither is
    // written.
    EXPECT_EQ(show(dish.buildFields().at("recipe")), qs("[]"));

    // Prices open in whole units, as the money field groups them.
    setGroupSeparator(qs(" "));
    setFormattingLanguageSource({});
    ProductDialogState priced(args("dish", StoredDish));
    // 1250050 hundredths are 12500.5 units, which open rounded up.
    EXPECT_EQ(priced.price, qs("12 501"));
}

TEST_F(MenuProductsFixture, ThePortionCostSumsQuantityTimesCostOfFoundComponents)
{
    const MenuComponents components = args("dish").components;
    // The quantity is raw JSON text and the line is read through fromJson, the way a stored recipe
    // is.
    auto line = [](const char *id, const char *quantity) {
        return RecipeLine::fromJson(json::parse(QByteArray(R"({"componentId":")") + id
                                                + R"(","quantity":)" + quantity + "}")
                                        .as_object());
    };
    // The first case is 0.2 × 500000 + 2 × 1500 = 100000 + 3000. Lines are summed one by one, so a
    // repeated component counts twice, and a line whose component is missing or not found adds 0.
    const struct
    {
        const char *label;
        QList<RecipeLine> lines;
        double cost;
    } cases[] = {
        {"0.2 kg at 500000 and 2 g at 1500", {line("s-meat", "0.2"), line("s-salt", "2")}, 103000},
        {"a component not found adds nothing", {line("s-gone", "3"), line("s-salt", "2")}, 3000},
        {"every quantity 0", {line("s-meat", "0"), line("s-salt", "0")}, 0},
        {"a line without a component", {RecipeLine{}, line("s-salt", "1")}, 1500},
        {"the same component twice", {line("s-salt", "1"), line("s-salt", "1")}, 3000},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(recipeCost(c.lines, components), c.cost) << c.label;
    // The cost is in hundredths, so 103000 reads as 1 030.
    EXPECT_EQ(formatMoneyExact(103000), qs("1 030"));

    // Written: only lines with a component and a quantity above 0, both of a repeated one.
    QList<RecipeLine> lines{
        line("s-salt", "1"), RecipeLine{}, line("s-salt", "2"), line("s-meat", "0")};
    // The second line has no component and the fourth has the quantity 0, so the first and third
    // remain, in order and not merged.
    EXPECT_EQ(
        show(writeRecipe(lines)),
        qs(R"([{"componentId":"s-salt","quantity":1},{"componentId":"s-salt","quantity":2}])"));
}

TEST_F(MenuProductsFixture, StationEntriesKeepAStationThatIsNoLongerListed)
{
    const QStringList stations{qs("Бар"), qs("Кухня")};
    // Entry 0 stands for no station. "бар" matches the listed "Бар" despite its case, so nothing
    // is added and entry 1 is shown. " Склад " matches none, so it is trimmed and appended, and
    // shown as entry 3.
    const struct
    {
        const char *current;
        QStringList values;
        int shown;
    } cases[] = {
        {"", {qs(""), qs("Бар"), qs("Кухня")}, 0},
        {"бар", {qs(""), qs("Бар"), qs("Кухня")}, 1},
        {" Склад ", {qs(""), qs("Бар"), qs("Кухня"), qs("Склад")}, 3},
    };
    for (const auto &c : cases) {
        // The stored text goes unchanged into both calls, so the list and the shown index must
        // treat case and blanks alike.
        const QList<ProductChoice> choices
            = stationChoices(stations, qs(c.current), qs("No station"));
        QStringList values;
        for (const ProductChoice &choice : choices)
            values << choice.value;
        EXPECT_EQ(values, c.values) << c.current;
        EXPECT_EQ(shownStation(choices, qs(c.current)), c.shown) << c.current;
        EXPECT_EQ(choices.first().label, qs("No station"));
    }
    // A stored station off the list stays in the record.
    ProductDialogState goods(args("goods", StoredGoods));
    EXPECT_EQ(json::requiredString(goods.buildFields(), "station"), qs("Склад"));

    // Categories: a subcategory marked, named in Russian.
    QStringList labels;
    for (const ProductChoice &c : categoryChoices(sampleCategories()))
        labels << c.label;
    EXPECT_EQ(labels, (QStringList{qs("Супы"), qs("- Бульоны")}));
}

TEST_F(MenuProductsFixture, ResultsAreSentAsTheListSendsThemAndToastWhatTheyMean)
{
    // A sold product is only hidden.
    object order{{"items", array{object{{"productId", "p-tea"}}}}};
    server.state().at("orders").as_object()["ord-x"] = order;
    const std::optional<object> tea = object{{"id", "p-tea"}};
    const ProductsL &t = productsL(nullptr);
    EXPECT_EQ(await(products.apply(tea, MenuEditorResult::removal())),
              std::optional<QString>(t.hiddenNotDeleted));
    const std::optional<object> water = object{{"id", "p-water"}};
    EXPECT_EQ(await(products.apply(water, MenuEditorResult::removal())), std::nullopt);

    // A dish saved as goods says where it went; the body is userId, id, then the record.
    ProductDialogState s(args("dish", StoredDish));
    const std::optional<object> plov = object{{"id", "p-plov"}};
    object record = s.buildFields();
    // Assigning to a key that exists keeps its place, so the record's order is not disturbed. The
    // list under test is the one for dishes, so a product of type goods leaves it.
    record["type"] = "goods";
    EXPECT_EQ(await(products.apply(plov, MenuEditorResult::save(record))),
              std::optional<QString>(t.movedToProducts));
    // Read before the next request, which would replace the last body. The id sent is that of the
    // row passed to apply, p-plov, although the record was built from another dish.
    const object body = lastBody();
    EXPECT_EQ(keysOf(body).mid(0, 3), (QStringList{qs("userId"), qs("id"), qs("categoryId")}));

    // A refusal reaches the caller as thrown.
    answer("PATCH", "/api/pos/:locationId/products", 400, R"({"error":"Цена не указана"})");
    EXPECT_THROW(await(products.apply(plov, MenuEditorResult::save(record))), ApiRejected);
}

TEST(MenuPhotoAddress, OnlyWebAddressesAndServerPathsAreLoaded)
{
    setApiBase(qs("http://127.0.0.1:8780"));
    // The scheme is recognised in either case and the address left as written. A path from the
    // server's root is put behind the API base. Two leading slashes name another host and not a
    // path, so they are refused, as are paths with "..", other schemes and bare file names.
    const struct
    {
        const char *image;
        const char *address; // nullptr: not loaded
    } cases[] = {
        {"https://cdn.example/p.jpg", "https://cdn.example/p.jpg"},
        {"HTTP://cdn.example/p.jpg", "HTTP://cdn.example/p.jpg"},
        {"/media/loc-1/product-1.png", "http://127.0.0.1:8780/media/loc-1/product-1.png"},
        {"file:///etc/passwd", nullptr},
        {"//elsewhere/p.jpg", nullptr},
        {"/media/../../secret", nullptr},
        {"product.png", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        const std::optional<QString> got = menuPhotoAddress(qs(c.image));
        EXPECT_EQ(got, c.address ? std::optional<QString>(qs(c.address)) : std::nullopt) << c.image;
    }
    // A product without a photo gives no address, the same as an empty string.
    EXPECT_EQ(menuPhotoAddress(std::nullopt), std::nullopt);
}
