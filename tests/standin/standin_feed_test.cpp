// Office writes reach the menu feed the tills fetch: each kind of write changes the feed and its
// entity tag, and a record the feed cannot carry yet stays out of it without breaking the feed.

#include "api/office_api_test_support.h"

#include "api_menu.h"

#include <functional>

using namespace tovu;
using namespace tovu::test;
using boost::json::array;
using boost::json::object;
using boost::json::value;

namespace {

// Writes and fetches go through one client for loc-1, so the feed looked at is the one for a till
// of that location.
class StandinFeed : public ApiFixture
{
protected:
    TovuApi api{QStringLiteral("loc-1")};

    // With the tag of an earlier fetch the server may answer that nothing has changed, and then
    // there is no body. Without a tag the whole feed is asked for.
    MenuFetch fetch(std::optional<QString> tag = std::nullopt)
    {
        return test::await(api.fetchMenuRaw(std::move(tag)));
    }

    // For a fetch that brought a body. The tests check for one first, or fetch without a tag.
    static object feedOf(const MenuFetch &f)
    {
        return json::asObject(json::parse(f.body.value_or(QString()).toUtf8()), "menu");
    }
};

// Returns null when the list has no record with that id. The pointer leads into the feed passed
// in, so it is good only while that feed lives.
const object *byId(const object &feed, const char *list, const char *id)
{
    for (const auto &v : json::arrayOrEmpty(feed, list))
        if (json::optionalString(v.as_object(), "id") == qs(id))
            return &v.as_object();
    return nullptr;
}

// The member to compare is a parameter because the lists differ in what identifies a record: id,
// name, label or key.
bool hasNamed(const array &list, const char *member, const char *name)
{
    for (const auto &v : list)
        if (json::optionalString(v.as_object(), member) == qs(name))
            return true;
    return false;
}

// Also false when the product itself is not in the feed. The case that moves p-latte to another
// group therefore checks for the new group as well as for the lack of the old one.
bool productHasGroup(const object &feed, const char *productId, const char *groupId)
{
    const object *p = byId(feed, "products", productId);
    return p && hasNamed(json::arrayOrEmpty(*p, "modifierGroups"), "id", groupId);
}

// One kind of office write and the trace it leaves. shows must be false before the write and true
// after it, so for a deletion or a switching off it asks whether the record is absent.
struct FeedCase
{
    const char *label;
    std::function<void(const TovuApi &)> write;
    std::function<bool(const object &)> shows;
};

// The cases run in this order against one server and their writes add up, so a case must not rely
// on a record that an earlier one removed. p-water and mg-sauce are deleted here and not used
// again, while p-tea is changed and then used by later cases.
const FeedCase Cases[] = {
    {"product update",
     [](const TovuApi &a) {
         // Only the id and the changed member are sent; what is left out must stay as it was.
         await(a.updateProduct(obj(R"({"id":"p-tea","basePrice":990000})"), U));
     },
     [](const object &f) {
         const object *p = byId(f, "products", "p-tea");
         // An unchanged name keeps its other languages.
         return p && json::optionalInt(*p, "basePrice") == 990000
                && json::asObject(p->at("name"), "name").contains("en");
     }},
    {"product renamed",
     [](const TovuApi &a) {
         await(a.updateProduct(obj(R"({"id":"p-espresso","name":"Эспрессо двойной"})"), U));
     },
     [](const object &f) {
         const object *p = byId(f, "products", "p-espresso");
         // The whole name is compared, so a translation left over from the old name would fail the
         // case. A plain text from the office becomes the Russian entry and the only one.
         return p && p->at("name") == value(object{{"ru", "Эспрессо двойной"}});
     }},
    {"product hidden",
     [](const TovuApi &a) {
         await(a.updateProduct(obj(R"({"id":"p-lemonade","isActive":false})"), U));
     },
     [](const object &f) {
         return !byId(f, "products", "p-lemonade");
     }},
    {"product create",
     [](const TovuApi &a) {
         await(
             a.createProduct(obj(R"({"name":"Халва","categoryId":"cat-food","basePrice":5})"), U));
     },
     [](const object &f) {
         // The write does not choose the new product's id, so the product is looked for by its
         // name.
         for (const auto &v : json::arrayOrEmpty(f, "products"))
             if (v.as_object().at("name") == value(object{{"ru", "Халва"}}))
                 return true;
         return false;
     }},
    {"product delete",
     [](const TovuApi &a) { await(a.deleteProduct(qs("p-water"), U)); },
     [](const object &f) {
         return !byId(f, "products", "p-water");
     }},
    {"category create",
     [](const TovuApi &a) {
         await(a.createCategory(qs("Десерты"), std::nullopt, std::nullopt, U));
     },
     [](const object &f) {
         for (const auto &v : json::arrayOrEmpty(f, "categories"))
             if (v.as_object().at("name") == value(object{{"ru", "Десерты"}}))
                 return true;
         return false;
     }},
    {"modifier group create",
     [](const TovuApi &a) {
         const object group = await(a.createModifierGroup(
             obj(R"({"name":"Соус","minSelect":0,"maxSelect":1,"modifiers":[{"name":"Острый",
                    "priceDelta":100,"componentId":null,"componentQty":null,
                    "sizeMultipliers":{}}]})"),
             U));
         // A new group is seen in the feed through a product, so it is linked to p-samsa by the id
         // that the creation returned.
         object link{{"id", "p-samsa"}, {"modifierGroupIds", array{group.at("id")}}};
         await(a.updateProduct(link, U));
     },
     [](const object &f) {
         const object *p = byId(f, "products", "p-samsa");
         // Exactly one group: the ids sent make up the product's whole list. The check also guards
         // the access to the first element below.
         if (!p || json::arrayOrEmpty(*p, "modifierGroups").size() != 1)
             return false;
         const object &g = json::arrayOrEmpty(*p, "modifierGroups")[0].as_object();
         const array &options = json::arrayOrEmpty(g, "modifiers");
         // The option was sent without an id, and the last condition wants the feed to have one
         // for it.
         return g.at("name") == value(object{{"ru", "Соус"}}) && options.size() == 1
                && options[0].as_object().at("name") == value(object{{"ru", "Острый"}})
                && json::optionalInt(options[0].as_object(), "priceDelta") == 100
                && json::optionalString(options[0].as_object(), "id");
     }},
    {"a product's modifier groups",
     [](const TovuApi &a) {
         await(a.updateProduct(obj(R"({"id":"p-latte","modifierGroupIds":["mg-milk"]})"), U));
     },
     [](const object &f) {
         // p-cappuccino still has mg-syrup, so the write took the group off p-latte and did not
         // remove the group itself.
         return productHasGroup(f, "p-cappuccino", "mg-syrup")
                && !productHasGroup(f, "p-latte", "mg-syrup")
                && productHasGroup(f, "p-latte", "mg-milk");
     }},
    {"modifier group delete",
     [](const TovuApi &a) { await(a.deleteModifierGroup(qs("mg-sauce"), U)); },
     [](const object &f) {
         return !productHasGroup(f, "p-manti", "mg-sauce");
     }},
    {"size scale save",
     [](const TovuApi &a) {
         // The product is put on the scale, with a price for XL, before the scale is saved with
         // the sizes M and XL. The feed must bring the two writes together.
         await(a.updateProduct(
             obj(R"({"id":"p-kompot","scaleId":"ss-cup","sizePrices":{"XL":700}})"), U));
         await(a.saveSizeScale(obj(R"({"id":"ss-cup","sizes":[{"name":"M"},{"name":"XL"}]})"), U));
     },
     [](const object &f) {
         const object *p = byId(f, "products", "p-kompot");
         if (!p)
             return false;
         const array variants = json::arrayOrEmpty(*p, "variants");
         // The variants follow the order of the scale, so XL is the second. The size is checked
         // first, which keeps index 1 within the array.
         return variants.size() == 2 && variants[1].as_object().at("name") == value("XL")
                && json::optionalInt(variants[1].as_object(), "priceDelta") == 700;
     }},
    {"price list save",
     [](const TovuApi &a) {
         // The times are minutes of the day: 1080 is 18:00 and 1350 is 22:30. p-kompot is listed
         // with price 0 and must not appear among the rule's prices, where only p-tea with 800 is
         // expected.
         await(a.savePriceList(obj(R"({"name":"Вечер","locationId":null,"isActive":true,
                   "daysOfWeek":[],"startMinute":1080,"endMinute":1350,"priority":0,
                   "items":[{"productId":"p-tea","price":800},{"productId":"p-kompot","price":0}]})"),
                               U));
     },
     [](const object &f) {
         for (const auto &v : json::arrayOrEmpty(f, "priceRules")) {
             const object &r = v.as_object();
             if (json::optionalString(r, "name") == qs("Вечер"))
                 return json::optionalInt(r, "startMinute") == 1080
                        && json::optionalInt(r, "endMinute") == 1350
                        && r.at("prices") == value(object{{"p-tea", 800}});
         }
         return false;
     }},
    {"price list switched off",
     [](const TovuApi &a) {
         await(a.savePriceList(obj(R"({"id":"pr-weekend","isActive":false})"), U));
     },
     [](const object &f) {
         return !byId(f, "priceRules", "pr-weekend");
     }},
    {"price list of another location",
     [](const TovuApi &a) {
         // The list now belongs to loc-2, so it leaves the feed of loc-1. pr-happy must still be
         // there, which shows that only the moved list went.
         await(a.savePriceList(obj(R"({"id":"pr-night","locationId":"loc-2"})"), U));
     },
     [](const object &f) {
         return !byId(f, "priceRules", "pr-night") && byId(f, "priceRules", "pr-happy");
     }},
    {"promotion switched off",
     [](const TovuApi &a) {
         await(a.savePromotion(obj(R"({"id":"promo-gift","isActive":false})"), U));
     },
     [](const object &f) {
         // The second promotion must remain, so a feed that lost its promotions altogether does
         // not pass.
         return !byId(f, "promotions", "promo-gift") && byId(f, "promotions", "promo-combo");
     }},
    {"promotion save",
     [](const TovuApi &a) {
         await(a.savePromotion(obj(R"({"name":"Два чая","kind":"combo",
                   "comboProductIds":["p-tea","p-tea"],"rewardPrice":100})"),
                               U));
     },
     [](const object &f) {
         return hasNamed(json::arrayOrEmpty(f, "promotions"), "name", "Два чая");
     }},
    {"promotion delete",
     [](const TovuApi &a) { await(a.deletePromotion(qs("promo-combo"), U)); },
     [](const object &f) {
         return !byId(f, "promotions", "promo-combo");
     }},
    {"kitchen station delete",
     [](const TovuApi &a) { await(a.deleteKitchenStation(qs("cold"), U)); },
     [](const object &f) {
         return !byId(f, "kitchenStations", "cold");
     }},
    {"barcode",
     [](const TovuApi &a) { await(a.generateBarcode(qs("p-honey"), U)); },
     [](const object &f) {
         const object *p = byId(f, "products", "p-honey");
         // A product without a barcode reads as an empty text here, which does not start with 478,
         // so the case is false before the write.
         return p && json::optionalString(*p, "barcode").value_or(QString()).startsWith(qs("478"));
     }},
    {"receipt settings",
     [](const TovuApi &a) {
         await(a.saveReceiptSettings(obj(R"({"footerText":"До встречи"})"), U));
     },
     [](const object &f) {
         return json::optionalString(json::asObject(f.at("receiptSettings"), "receipt"),
                                     "footerText")
                == qs("До встречи");
     }},
    {"payment type added",
     [](const TovuApi &a) { await(a.addPaymentMethod(qs("Рассрочка"), U)); },
     [](const object &f) {
         return hasNamed(json::arrayOrEmpty(f, "paymentMethods"), "label", "Рассрочка");
     }},
    {"aggregator switched off",
     [](const TovuApi &a) {
         await(a.saveAggregator(qs("yandex"), std::nullopt, qs("Яндекс Еда"), 0, false, U));
     },
     [](const object &f) {
         return !hasNamed(json::arrayOrEmpty(f, "aggregators"), "key", "yandex");
     }},
    {"location capabilities",
     [](const TovuApi &a) {
         await(a.saveLocationCapabilities(qs("loc-1"), obj(R"({"kdsEnabled":false})"), U));
     },
     [](const object &f) {
         // The default is true, so a feed that merely lacks the member does not count as switched
         // off; it must say false.
         return !json::boolOr(
             json::asObject(f.at("capabilities"), "capabilities"), "kdsEnabled", true);
     }},
};

} // namespace

TEST_F(StandinFeed, EveryKindOfOfficeWriteReachesTheFeedWithANewTag)
{
    for (const FeedCase &c : Cases) {
        SCOPED_TRACE(c.label);
        const MenuFetch before = fetch();
        ASSERT_TRUE(before.etag);
        // Must be false first, or the check after the write would prove nothing about the write.
        EXPECT_FALSE(c.shows(feedOf(before)));

        c.write(api);

        // Asks with the old tag, as a till holding the earlier feed does. If the write had not
        // changed the tag, the answer would be not modified and the till would keep its old menu.
        const MenuFetch after = fetch(before.etag);
        // Without a body there is no feed to read, so the test stops here.
        ASSERT_FALSE(after.notModified());
        EXPECT_NE(after.etag, before.etag);
        const object feed = feedOf(after);
        EXPECT_TRUE(c.shows(feed));
        // The client's own menu reader must accept the feed after each write, not just the member
        // that the case looks at.
        EXPECT_NO_THROW(Menu::fromJson(feed));
        // With nothing written in between, the new tag must still hold; a tag that changed on each
        // fetch would pass the checks above and fail here.
        EXPECT_TRUE(fetch(after.etag).notModified());
    }
}

TEST_F(StandinFeed, ARecordTheFeedCannotCarryStaysOutOfIt)
{
    const MenuFetch before = fetch();
    // The number of products is kept for comparison, so an unfinished one would be noticed in
    // whatever form it got into the feed.
    const std::size_t products = json::arrayOrEmpty(feedOf(before), "products").size();

    // No category and no price yet, and a promotion without a kind.
    await(api.createProduct(obj(R"({"name":"Черновик"})"), U));
    await(api.savePromotion(obj(R"({"name":"Без вида"})"), U));

    const MenuFetch after = fetch(before.etag);
    // The two writes may leave the feed and its tag unchanged. The fetch then has no body, and the
    // feed fetched before is still the current one.
    const object feed = after.body ? feedOf(after) : feedOf(before);
    EXPECT_EQ(json::arrayOrEmpty(feed, "products").size(), products);
    EXPECT_FALSE(hasNamed(json::arrayOrEmpty(feed, "promotions"), "name", "Без вида"));
    EXPECT_NO_THROW(Menu::fromJson(feed));
    // The office still has them to finish.
    EXPECT_TRUE(hasNamed(await(api.promotions(U)), "name", "Без вида"));
}
