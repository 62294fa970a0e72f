// The catalogue calls: products, categories, modifier groups, size scales, ingredients, quick
// menus, price lists, promotions, discount presets and the assortment.

#include "api/office_api_test_support.h"

namespace tovu::test {

using boost::json::object;

// Checks the catalogue side of TovuApi in both directions: the request a call sends and the value
// it makes of the answer. The table built here pairs a call with its method, path with query, JSON
// body, a scripted answer and the expected result, with null where there is no JSON body to
// compare or no value to expect. The fixture hands the whole table to walk, while the remaining
// tests script a single answer with answerOnce, make the call, and then look at its outcome or at
// the recorded request. That order matters, because the call needs its answer in place and the
// request exists only once the call has run. A call may have several rows when its arguments or
// the shape of the answer change the result.
std::vector<OfficeRow> catalogueRows()
{
    // The eight bytes of the PNG signature, with the length given explicitly. The upload lambdas
    // capture this array by value because the rows are returned and outlive this function; a
    // reference would dangle by the time a row is run.
    const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    return {
        // Products
        {"products",
         Fam::ListRead,
         [](const TovuApi &a) { return outcomeOf(a.products(U)); },
         "GET",
         "/api/pos/loc-1/products?userId=u-owner",
         nullptr,
         R"({"products":[{"id":"p-1"}]})",
         R"([{"id":"p-1"}])"},
        {"products",
         Fam::ListRead,
         [](const TovuApi &a) { return outcomeOf(a.products(U, qs("goods"))); },
         "GET",
         "/api/pos/loc-1/products?userId=u-owner&type=goods",
         nullptr,
         R"([{"id":"p-2"}])",
         R"([{"id":"p-2"}])"},
        {"createProduct",
         Fam::Write,
         [](const TovuApi &a) {
             // The acting user is put in front of the editor's fields, so the sent object starts
             // with userId and then keeps name and basePrice in their given order. From the answer
             // the product member is taken and its ok flag is dropped.
             return outcomeOf(a.createProduct(obj(R"({"name":"Латте","basePrice":2500000})"), U));
         },
         "POST",
         "/api/pos/loc-1/products",
         R"({"userId":"u-owner","name":"Латте","basePrice":2500000})",
         R"({"ok":true,"product":{"id":"p-9","name":"Латте"}})",
         R"({"id":"p-9","name":"Латте"})"},
        {"updateProduct",
         Fam::Write,
         [](const TovuApi &a) {
             // An update goes to the same path as a create and differs by method. The id travels
             // inside the body, not in the path or the query, unlike the delete below, which puts
             // it in the query ahead of userId.
             return outcomeOf(a.updateProduct(obj(R"({"id":"p-9","basePrice":2600000})"), U));
         },
         "PATCH",
         "/api/pos/loc-1/products",
         R"({"userId":"u-owner","id":"p-9","basePrice":2600000})",
         R"({"product":{"id":"p-9","basePrice":2600000}})",
         R"({"id":"p-9","basePrice":2600000})"},
        {"deleteProduct",
         Fam::ValuedDelete,
         [](const TovuApi &a) { return outcomeOf(a.deleteProduct(qs("p-9"), U)); },
         "DELETE",
         "/api/pos/loc-1/products?id=p-9&userId=u-owner",
         nullptr,
         R"({"ok":true})",
         R"({"ok":true})"},
        {"uploadProductImage",
         Fam::Upload,
         [png](const TovuApi &a) {
             // The result is the bare text of the image member, not the object around it. The body
             // stays null here because an upload is not sent as JSON;
             // UploadsNameTheFileAndItsImageMediaType looks into the sent bytes instead.
             return outcomeAsJson(a.uploadProductImage(png, qs("латте.PNG"), U));
         },
         "POST",
         "/api/pos/loc-1/products/image",
         nullptr,
         R"({"image":"/media/loc-1/p-9.png"})",
         R"("/media/loc-1/p-9.png")",
         "product image"},
        {"uploadProductImage",
         Fam::Upload,
         [png](const TovuApi &a) {
             // A null image is a valid answer and comes out as null. It is not the same as a wrong
             // type: the number 5 in the same member is expected to fail in
             // AnswersOfTheWrongShape.
             return outcomeAsJson(a.uploadProductImage(png, qs("a.jpg"), U));
         },
         "POST",
         "/api/pos/loc-1/products/image",
         nullptr,
         R"({"image":null})",
         "null",
         "product image"},
        {"generateBarcode",
         Fam::Write,
         [](const TovuApi &a) { return outcomeOf(a.generateBarcode(qs("p-9"), U)); },
         "POST",
         "/api/pos/loc-1/products/barcode",
         R"({"userId":"u-owner","productId":"p-9"})",
         R"({"barcode":"4780001000013"})",
         R"("4780001000013")"},

        // Categories
        {"categories",
         Fam::Strict,
         [](const TovuApi &a) { return outcomeAsJson(a.categories(U)); },
         "GET",
         "/api/pos/loc-1/categories?userId=u-owner",
         nullptr,
         R"({"menuScoped":true,"categories":[{"id":"c-1"}]})",
         R"({"menuScoped":true,"categories":[{"id":"c-1"}]})"},
        {"createCategory",
         Fam::Write,
         [](const TovuApi &a) {
             // An absent colour and parent are sent as explicit nulls, not left out of the body.
             // The answer also shows how menuScoped is read: the text "yes" is not a boolean, so
             // the flag becomes false and the call still succeeds.
             return outcomeAsJson(a.createCategory(qs("Десерты"), std::nullopt, std::nullopt, U));
         },
         "POST",
         "/api/pos/loc-1/categories",
         R"({"userId":"u-owner","name":"Десерты","color":null,"parentId":null})",
         R"({"menuScoped":"yes","categories":[{"id":"c-2"}]})",
         R"({"menuScoped":false,"categories":[{"id":"c-2"}]})"},
        {"createCategory",
         Fam::Write,
         [](const TovuApi &a) {
             // With both optional arguments given, their texts replace the nulls of the row above.
             // This answer has no menuScoped at all, which gives false again, and an empty
             // category list is a good result.
             return outcomeAsJson(a.createCategory(qs("Торты"), qs("#AA3300"), qs("c-2"), U));
         },
         "POST",
         "/api/pos/loc-1/categories",
         R"({"userId":"u-owner","name":"Торты","color":"#AA3300","parentId":"c-2"})",
         R"({"categories":[]})",
         R"({"menuScoped":false,"categories":[]})"},
        {"updateCategories",
         Fam::Write,
         [](const TovuApi &a) {
             // The null parentId belongs to the caller's object and has to survive into the body,
             // just as the order of the ids does. The result is the category tree from the answer,
             // so a caller gets the new order without a second read.
             return outcomeAsJson(
                 a.updateCategories(obj(R"({"order":["c-2","c-1"],"parentId":null})"), U));
         },
         "PATCH",
         "/api/pos/loc-1/categories",
         R"({"userId":"u-owner","order":["c-2","c-1"],"parentId":null})",
         R"({"categories":[{"id":"c-2"},{"id":"c-1"}]})",
         R"({"menuScoped":false,"categories":[{"id":"c-2"},{"id":"c-1"}]})"},
        {"deleteCategory",
         Fam::ValuedDelete,
         [](const TovuApi &a) { return outcomeAsJson(a.deleteCategory(qs("c-1"), U)); },
         "DELETE",
         "/api/pos/loc-1/categories?id=c-1&userId=u-owner",
         nullptr,
         R"({"menuScoped":true,"categories":[]})",
         R"({"menuScoped":true,"categories":[]})"},
        {"uploadCategoryImage",
         Fam::Upload,
         [png](const TovuApi &a) {
             // Here the category id is part of the path, so no id is needed in the query or body.
             // The product image upload has no id anywhere in its path and takes just the bytes,
             // the file name and the user.
             return outcomeAsJson(a.uploadCategoryImage(qs("c-1"), png, qs("c.png"), U));
         },
         "POST",
         "/api/pos/loc-1/categories/c-1/image",
         nullptr,
         R"({"image":"/media/c-1.png"})",
         R"("/media/c-1.png")",
         "category image"},
        {"clearCategoryImage",
         Fam::Delete,
         [](const TovuApi &a) { return outcomeOf(a.clearCategoryImage(qs("c-1"), U)); },
         "DELETE",
         "/api/pos/loc-1/categories/c-1/image?userId=u-owner",
         nullptr,
         "",
         nullptr},

        // Modifier groups, size scales, ingredients
        {"modifierGroups",
         Fam::ListRead,
         [](const TovuApi &a) { return outcomeOf(a.modifierGroups(U)); },
         "GET",
         "/api/pos/loc-1/modifier-groups?userId=u-owner",
         nullptr,
         R"({"modifierGroups":[{"id":"mg-1"}]})",
         R"([{"id":"mg-1"}])"},
        {"createModifierGroup",
         Fam::Write,
         [](const TovuApi &a) {
             // The answer wraps the new group in modifierGroup, singular, while the list read
             // above unwraps modifierGroups. Swapping the two names would turn a good answer into
             // a missing member.
             return outcomeOf(a.createModifierGroup(obj(R"({"name":"Сироп"})"), U));
         },
         "POST",
         "/api/pos/loc-1/modifier-groups",
         R"({"userId":"u-owner","name":"Сироп"})",
         R"({"modifierGroup":{"id":"mg-2"}})",
         R"({"id":"mg-2"})"},
        {"updateModifierGroup",
         Fam::Write,
         [](const TovuApi &a) {
             // The number stays a number on its way out: maxSelect is sent as 2, not as the text
             // "2". The body is otherwise the caller's object behind userId.
             return outcomeOf(a.updateModifierGroup(obj(R"({"id":"mg-2","maxSelect":2})"), U));
         },
         "PATCH",
         "/api/pos/loc-1/modifier-groups",
         R"({"userId":"u-owner","id":"mg-2","maxSelect":2})",
         R"({"modifierGroup":{"id":"mg-2","maxSelect":2}})",
         R"({"id":"mg-2","maxSelect":2})"},
        {"deleteModifierGroup",
         Fam::ValuedDelete,
         [](const TovuApi &a) { return outcomeOf(a.deleteModifierGroup(qs("mg-2"), U)); },
         "DELETE",
         "/api/pos/loc-1/modifier-groups?id=mg-2&userId=u-owner",
         nullptr,
         R"({"ok":true,"modifierGroups":[]})",
         R"({"ok":true,"modifierGroups":[]})"},
        {"sizeScales",
         Fam::ListRead,
         [](const TovuApi &a) { return outcomeOf(a.sizeScales(U)); },
         "GET",
         "/api/pos/loc-1/size-scales?userId=u-owner",
         nullptr,
         R"({"scales":null})",
         "[]"},
        {"saveSizeScale",
         Fam::Write,
         [](const TovuApi &a) {
             // The object already carries an id and still goes out by POST, with the id kept in
             // the body. The saved scale is read from the member scale.
             return outcomeOf(a.saveSizeScale(obj(R"({"id":"ss-1","name":"Чашка"})"), U));
         },
         "POST",
         "/api/pos/loc-1/size-scales",
         R"({"userId":"u-owner","id":"ss-1","name":"Чашка"})",
         R"({"scale":{"id":"ss-1","name":"Чашка"}})",
         R"({"id":"ss-1","name":"Чашка"})"},
        {"deleteSizeScale",
         Fam::Delete,
         [](const TovuApi &a) { return outcomeOf(a.deleteSizeScale(qs("ss-1"), U)); },
         "DELETE",
         "/api/pos/loc-1/size-scales?id=ss-1&userId=u-owner",
         nullptr,
         R"({"ok":true})",
         nullptr},
        {"ingredients",
         Fam::ListRead,
         [](const TovuApi &a) { return outcomeOf(a.ingredients(U)); },
         "GET",
         "/api/pos/loc-1/ingredients?userId=u-owner",
         nullptr,
         R"({"items":[{"id":"ing-1"}]})",
         R"([{"id":"ing-1"}])"},
        {"createIngredient",
         Fam::Write,
         [](const TovuApi &a) {
             // Ingredients use the general member names item and items, where products and
             // modifier groups use names of their own. The row pins that difference for the write,
             // and the list read above pins it for the read.
             return outcomeOf(a.createIngredient(obj(R"({"name":"Сахар","unit":"kg"})"), U));
         },
         "POST",
         "/api/pos/loc-1/ingredients",
         R"({"userId":"u-owner","name":"Сахар","unit":"kg"})",
         R"({"item":{"id":"ing-2"}})",
         R"({"id":"ing-2"})"},
        {"updateIngredient",
         Fam::Write,
         [](const TovuApi &a) {
             // The same item member is read after an update, so the result is the ingredient as
             // the answer gives it, not the fields that were sent.
             return outcomeOf(a.updateIngredient(obj(R"({"id":"ing-2","unit":"g"})"), U));
         },
         "PATCH",
         "/api/pos/loc-1/ingredients",
         R"({"userId":"u-owner","id":"ing-2","unit":"g"})",
         R"({"item":{"id":"ing-2","unit":"g"}})",
         R"({"id":"ing-2","unit":"g"})"},
        {"deleteIngredient",
         Fam::Delete,
         [](const TovuApi &a) { return outcomeOf(a.deleteIngredient(qs("ing-2"), U)); },
         "DELETE",
         "/api/pos/loc-1/ingredients?id=ing-2&userId=u-owner",
         nullptr,
         "",
         nullptr},

        // Quick menus, price lists, promotions, discount presets, assortment
        {"quickMenus",
         Fam::ListRead,
         [](const TovuApi &a) { return outcomeOf(a.quickMenus(U)); },
         "GET",
         "/api/pos/loc-1/quick-menus?userId=u-owner",
         nullptr,
         R"({"quickMenus":[{"id":"qm-1"}]})",
         R"([{"id":"qm-1"}])"},
        {"createQuickMenu",
         Fam::Write,
         [](const TovuApi &a) { return outcomeOf(a.createQuickMenu(qs("Ужин"), U)); },
         "POST",
         "/api/pos/loc-1/quick-menus",
         R"({"userId":"u-owner","name":"Ужин"})",
         R"({"quickMenus":[{"id":"qm-1"},{"id":"qm-2"}]})",
         R"([{"id":"qm-1"},{"id":"qm-2"}])"},
        {"updateQuickMenus",
         Fam::Write,
         [](const TovuApi &a) {
             // One menu is changed but the result is the list under quickMenus, as it is for the
             // create and the delete. A caller can therefore replace its whole set with the result
             // instead of patching a single entry.
             return outcomeOf(a.updateQuickMenus(obj(R"({"id":"qm-2","productIds":["p-1"]})"), U));
         },
         "PATCH",
         "/api/pos/loc-1/quick-menus",
         R"({"userId":"u-owner","id":"qm-2","productIds":["p-1"]})",
         R"({"quickMenus":[{"id":"qm-2","productIds":["p-1"]}]})",
         R"([{"id":"qm-2","productIds":["p-1"]}])"},
        {"deleteQuickMenu",
         Fam::ValuedDelete,
         [](const TovuApi &a) { return outcomeOf(a.deleteQuickMenu(qs("qm-2"), U)); },
         "DELETE",
         "/api/pos/loc-1/quick-menus?id=qm-2&userId=u-owner",
         nullptr,
         R"({"ok":true,"quickMenus":[{"id":"qm-1"}]})",
         R"([{"id":"qm-1"}])"},
        {"priceLists",
         Fam::ListRead,
         [](const TovuApi &a) { return outcomeOf(a.priceLists(U)); },
         "GET",
         "/api/pos/loc-1/price-lists?userId=u-owner",
         nullptr,
         R"({"priceLists":[]})",
         "[]"},
        {"savePriceList",
         Fam::Write,
         [](const TovuApi &a) { return outcomeOf(a.savePriceList(obj(R"({"name":"Утро"})"), U)); },
         "POST",
         "/api/pos/loc-1/price-lists",
         R"({"userId":"u-owner","name":"Утро"})",
         R"({"id":"pl-7"})",
         R"("pl-7")"},
        {"deletePriceList",
         Fam::Delete,
         [](const TovuApi &a) { return outcomeOf(a.deletePriceList(qs("pl-7"), U)); },
         "DELETE",
         "/api/pos/loc-1/price-lists?id=pl-7&userId=u-owner",
         nullptr,
         "",
         nullptr},
        {"promotions",
         Fam::ListRead,
         [](const TovuApi &a) { return outcomeOf(a.promotions(U)); },
         "GET",
         "/api/pos/loc-1/promotions?userId=u-owner",
         nullptr,
         R"({"promotions":[{"id":"promo-1"}]})",
         R"([{"id":"promo-1"}])"},
        {"savePromotion",
         Fam::Write,
         [](const TovuApi &a) {
             // The plus sign in "2+1" has to reach the body unchanged, since it is JSON text and
             // not part of a query. The result is the promotion member of the answer.
             return outcomeOf(a.savePromotion(obj(R"({"name":"2+1","kind":"combo"})"), U));
         },
         "POST",
         "/api/pos/loc-1/promotions",
         R"({"userId":"u-owner","name":"2+1","kind":"combo"})",
         R"({"promotion":{"id":"promo-2"}})",
         R"({"id":"promo-2"})"},
        {"deletePromotion",
         Fam::Delete,
         [](const TovuApi &a) { return outcomeOf(a.deletePromotion(qs("promo-2"), U)); },
         "DELETE",
         "/api/pos/loc-1/promotions?id=promo-2&userId=u-owner",
         nullptr,
         "",
         nullptr},
        {"discountPresets",
         Fam::ListRead,
         [](const TovuApi &a) { return outcomeOf(a.discountPresets(U)); },
         "GET",
         "/api/pos/loc-1/discount-presets?userId=u-owner",
         nullptr,
         R"({"discounts":[{"id":"d-1"}]})",
         R"([{"id":"d-1"}])"},
        // Completes without a value even when the answer holds the saved preset.
        {"saveDiscountPreset",
         Fam::Write,
         [](const TovuApi &a) {
             // The discount member in the answer is there to show that it is passed over; the
             // matching case in AnswersOfTheWrongShape has no such member and succeeds as well.
             // Other writes, such as createProduct, fail when their member is missing.
             return outcomeOf(
                 a.saveDiscountPreset(obj(R"({"name":"Студент","kind":"percent","value":10})"), U));
         },
         "POST",
         "/api/pos/loc-1/discount-presets",
         R"({"userId":"u-owner","name":"Студент","kind":"percent","value":10})",
         R"({"discount":{"id":"d-3"}})",
         nullptr},
        {"deleteDiscountPreset",
         Fam::Delete,
         [](const TovuApi &a) { return outcomeOf(a.deleteDiscountPreset(qs("d-3"), U)); },
         "DELETE",
         "/api/pos/loc-1/discount-presets?id=d-3&userId=u-owner",
         nullptr,
         "",
         nullptr},
        {"assortment",
         Fam::Strict,
         [](const TovuApi &a) { return outcomeAsJson(a.assortment(U)); },
         "GET",
         "/api/pos/loc-1/assortment?userId=u-owner",
         nullptr,
         R"({"categories":[{"id":"c-1"}],"products":[{"id":"p-1"},{"id":"p-2"}],"assignedIds":["p-1"]})",
         R"({"categories":[{"id":"c-1"}],"products":[{"id":"p-1"},{"id":"p-2"}],"assignedIds":["p-1"]})"},
        {"saveAssortment",
         Fam::Write,
         [](const TovuApi &a) {
             // Two ids are sent and the answer confirms one, so the expected result is ["p-1"].
             // This proves that the value comes from the answer and is not an echo of the
             // argument.
             return outcomeAsJson(a.saveAssortment({qs("p-1"), qs("p-2")}, U));
         },
         "PUT",
         "/api/pos/loc-1/assortment",
         R"({"userId":"u-owner","productIds":["p-1","p-2"]})",
         R"({"ok":true,"productIds":["p-1"]})",
         R"(["p-1"])"},
    };
}

// Joins the shared walking and answering helpers of OfficeWalk to a client for one location.
// GoogleTest builds a new fixture object for each test, so no test inherits the client of another.
class CatalogueCalls : public OfficeWalk
{
protected:
    // The location id is the "loc-1" segment in the expected paths of this file. Changing it here
    // means changing those paths too, or the scripted answers no longer match the requests.
    TovuApi api{QStringLiteral("loc-1")};
};

// Covers the ordinary path for the whole table. A new catalogue call is added as a row in
// catalogueRows and needs no test body of its own.
TEST_F(CatalogueCalls, EveryCallSendsItsRequestAndMapsItsAnswer)
{
    walk(catalogueRows());
}

// Answers of the right status whose shape is wrong.
TEST_F(CatalogueCalls, AnswersOfTheWrongShape)
{
    // Besides wrong shapes, the table holds refusals and a few odd answers that still count as
    // success. They stand together because the outcome depends on status, body and kind of call at
    // once.
    struct Case
    {
        const char *label;
        const char *path;
        const char *method;
        // The status decides how an empty body is read. An empty 200 for a list read is a Format
        // failure, while an empty 204 for a write passes as a body and then fails as Type, because
        // the result member is missing.
        int status;
        const char *answer;
        // Takes the client as a parameter instead of capturing it, so the table can be built
        // without touching the fixture.
        std::function<Outcome(const TovuApi &)> call;
        // Cases fill this from the left and leave the remaining members at their defaults. A
        // refusal sets the status third and the shown text fourth; a plain failure sets its text,
        // such as "categories 401", in the last place and keeps 0 as the status.
        Expect expect;
    };
    // Several cases work as pairs. A refusal with just a message gives a write its text but gives
    // a delete none. An HTML page fails a refused delete as Format, yet a delete without a value
    // succeeds with one, since nothing is read from it. A delete that returns something, such as
    // deleteQuickMenu, does need its member. An object in place of a list is a Type failure,
    // whereas the sizeScales row accepts null as an empty list.
    const Case cases[] = {
        {"a list read whose member is not a list",
         "/api/pos/loc-1/products",
         "GET",
         200,
         R"({"products":{"id":"p-1"}})",
         [](const TovuApi &a) { return outcomeOf(a.products(U)); },
         {Kind::Type}},
        {"a list read answered with a text",
         "/api/pos/loc-1/products",
         "GET",
         200,
         R"("products")",
         [](const TovuApi &a) { return outcomeOf(a.products(U)); },
         {Kind::Type}},
        {"a list read answered with an empty body",
         "/api/pos/loc-1/promotions",
         "GET",
         200,
         "",
         [](const TovuApi &a) { return outcomeOf(a.promotions(U)); },
         {Kind::Format}},
        {"a write without its result member",
         "/api/pos/loc-1/products",
         "POST",
         200,
         R"({"ok":true})",
         [](const TovuApi &a) { return outcomeOf(a.createProduct(obj("{}"), U)); },
         {Kind::Type}},
        {"a write answered 204 without a body has no result member either",
         "/api/pos/loc-1/products",
         "PATCH",
         204,
         "",
         [](const TovuApi &a) { return outcomeOf(a.updateProduct(obj(R"({"id":"p-1"})"), U)); },
         {Kind::Type}},
        {"a write whose text member is a number",
         "/api/pos/loc-1/price-lists",
         "POST",
         200,
         R"({"id":7})",
         [](const TovuApi &a) { return outcomeOf(a.savePriceList(obj("{}"), U)); },
         {Kind::Type}},
        {"a write whose answer holds only message is still a success",
         "/api/pos/loc-1/discount-presets",
         "POST",
         201,
         R"({"message":"saved"})",
         [](const TovuApi &a) { return outcomeOf(a.saveDiscountPreset(obj("{}"), U)); },
         {Kind::Ok}},
        {"a whole-set write answered with a list that holds a number",
         "/api/pos/loc-1/assortment",
         "PUT",
         200,
         R"({"productIds":["p-1",2]})",
         [](const TovuApi &a) { return outcomeAsJson(a.saveAssortment({}, U)); },
         {Kind::Type}},
        {"quick menus after a delete answered without the set",
         "/api/pos/loc-1/quick-menus",
         "DELETE",
         200,
         R"({"ok":true})",
         [](const TovuApi &a) { return outcomeOf(a.deleteQuickMenu(qs("qm-1"), U)); },
         {Kind::Type}},
        {"a delete whose refusal holds only message has no text",
         "/api/pos/loc-1/promotions",
         "DELETE",
         409,
         R"({"message":"used by an order"})",
         [](const TovuApi &a) { return outcomeOf(a.deletePromotion(qs("promo-1"), U)); },
         {Kind::Rejected, nullptr, 409}},
        {"a write whose refusal holds only message shows it",
         "/api/pos/loc-1/promotions",
         "POST",
         409,
         R"({"message":"used by an order"})",
         [](const TovuApi &a) { return outcomeOf(a.savePromotion(obj("{}"), U)); },
         {Kind::Rejected, nullptr, 409, "used by an order"}},
        {"a delete refused with an HTML page",
         "/api/pos/loc-1/promotions",
         "DELETE",
         404,
         "<html>not found</html>",
         [](const TovuApi &a) { return outcomeOf(a.deletePromotion(qs("promo-1"), U)); },
         {Kind::Format}},
        {"a delete that succeeds with an HTML page",
         "/api/pos/loc-1/promotions",
         "DELETE",
         200,
         "<html>ok</html>",
         [](const TovuApi &a) { return outcomeOf(a.deletePromotion(qs("promo-1"), U)); },
         {Kind::Ok}},
        {"categories answered with a list",
         "/api/pos/loc-1/categories",
         "GET",
         200,
         "[]",
         [](const TovuApi &a) { return outcomeAsJson(a.categories(U)); },
         {Kind::Type}},
        {"categories whose list holds a text",
         "/api/pos/loc-1/categories",
         "GET",
         200,
         R"({"categories":["c-1"]})",
         [](const TovuApi &a) { return outcomeAsJson(a.categories(U)); },
         {Kind::Type}},
        {"categories refused: the plain failure, not a refusal",
         "/api/pos/loc-1/categories",
         "GET",
         401,
         R"({"error":"no"})",
         [](const TovuApi &a) { return outcomeAsJson(a.categories(U)); },
         {Kind::Plain, nullptr, 0, nullptr, nullptr, "categories 401"}},
        {"the assortment without assignedIds",
         "/api/pos/loc-1/assortment",
         "GET",
         200,
         R"({"categories":[],"products":[]})",
         [](const TovuApi &a) { return outcomeAsJson(a.assortment(U)); },
         {Kind::Type}},
        {"the assortment refused",
         "/api/pos/loc-1/assortment",
         "GET",
         403,
         R"({"error":"no"})",
         [](const TovuApi &a) { return outcomeAsJson(a.assortment(U)); },
         {Kind::Plain, nullptr, 0, nullptr, nullptr, "assortment 403"}},
        {"an upload whose image is a number",
         "/api/pos/loc-1/products/image",
         "POST",
         200,
         R"({"image":5})",
         [](const TovuApi &a) { return outcomeAsJson(a.uploadProductImage("x", qs("a.png"), U)); },
         {Kind::Type}},
        {"a category delete answered without a tree",
         "/api/pos/loc-1/categories",
         "DELETE",
         200,
         R"({"ok":true})",
         [](const TovuApi &a) { return outcomeAsJson(a.deleteCategory(qs("c-1"), U)); },
         {Kind::Type}},
    };
    // The cases share one client and run in order, so each one must use up its own scripted answer
    // before the next is set.
    for (const Case &c : cases) {
        // The answer is registered before the call, for exactly the method and path the call
        // should use. Latin-1 is enough for these two because they are plain ASCII; the answer
        // goes through bytes instead.
        answerOnce(
            QString::fromLatin1(c.method), QString::fromLatin1(c.path), c.status, bytes(c.answer));
        // The call runs while the arguments are evaluated, so its outcome is complete when the
        // comparison starts. The label tells which case failed, as the loop gives them all the
        // same source line.
        expectOutcome(c.call(api), c.expect, c.label);
    }
}

TEST_F(CatalogueCalls, UploadsNameTheFileAndItsImageMediaType)
{
    struct Case
    {
        // Written into the expected header byte for byte, so the Cyrillic name must appear in the
        // request as the same bytes as in this literal, not in an escaped form.
        const char *fileName;
        const char *mediaType;
    };
    // The type follows the last extension without regard to case: "Латте.PNG" gives image/png and
    // "a.b.webp" gives image/webp. Whatever is not recognised falls back to image/jpeg, which
    // covers a missing extension, tiff and even mp3.
    const Case cases[] = {{"Латте.PNG", "image/png"},
                          {"photo.jpeg", "image/jpeg"},
                          {"scan.tiff", "image/jpeg"},
                          {"noextension", "image/jpeg"},
                          {"bell.mp3", "image/jpeg"},
                          {"a.b.webp", "image/webp"}};
    // The length 10 is the eight signature bytes plus a zero and a one. Without it the array would
    // end at the zero and hold eight bytes, and the test would no longer show that binary content
    // survives the upload.
    const QByteArray content("\x89PNG\r\n\x1a\n\0\x01", 10);
    for (const Case &c : cases) {
        // Adds the file name to any failure inside this pass of the loop.
        SCOPED_TRACE(c.fileName);
        // The answer just has to be a valid one so that the upload completes; its value "x" is not
        // looked at.
        answerOnce(qs("POST"), qs("/api/pos/loc-1/products/image"), 200, R"({"image":"x"})");
        // The result is dropped on purpose, but the wait is needed: lastRequest below must see
        // this upload and not the one from the previous pass.
        test::await(api.uploadProductImage(content, qs(c.fileName), U));
        const auto &r = lastRequest();
        // Searching for a part of the body, instead of comparing all of it, leaves the multipart
        // boundary and the order of headers open. The closing quote makes sure that the name ends
        // where expected.
        EXPECT_TRUE(r.body.contains(
            QByteArray(QByteArray("name=\"file\"; filename=\"") + c.fileName + "\"")));
        // The line break at the end belongs to the check: it rejects a longer value that merely
        // starts with the expected type.
        EXPECT_TRUE(
            r.body.contains(QByteArray(QByteArray("Content-Type: ") + c.mediaType + "\r\n")));
        // The search uses the stored length of the array, so the zero byte and the byte after it
        // are compared too.
        EXPECT_TRUE(r.body.contains(content));
    }
}

// The acting user and an update's id come from the call; an editor's field of the same name does
// not replace them.
TEST_F(CatalogueCalls, TheActingUserStandsBeforeTheEditorsFields)
{
    // An empty product object is enough here, because the member is present and has the right
    // type.
    answerOnce(qs("POST"), qs("/api/pos/loc-1/products"), 200, R"({"product":{}})");
    // The editor's object brings its own userId, "u-cook", which competes with the user passed as
    // the second argument.
    test::await(api.createProduct(obj(R"({"userId":"u-cook","name":"Чай"})"), U));
    // The whole body is compared as text, so this checks three things at once: userId is
    // "u-owner", it appears once and first, and name follows untouched. A second userId key or a
    // different key order would fail.
    EXPECT_EQ(lastRequest().body, R"({"userId":"u-owner","name":"Чай"})");
}

} // namespace tovu::test
