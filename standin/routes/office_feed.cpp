// The menu feed as the office's records make it. The office keeps its own shapes (plain-text
// names, a product names its modifier groups and lists its variants, a price list holds its
// prices as a list of rows, a product may take its variants from a size scale); the feed gets
// the shapes the tills read. A record the feed
// could not carry yet (a product without a category or a price, say) stays out of the feed
// instead of breaking every till's sync.

#include "office_internal.h"

#include <cmath>
#include <optional>
#include <utility>

namespace tovu::standin::office_internal {
namespace {

bool isText(const object &o, const char *key)
{
    const auto it = o.find(key);
    return it != o.end() && it->value().is_string();
}

bool isNumber(const object &o, const char *key)
{
    const auto it = o.find(key);
    return it != o.end() && it->value().is_number();
}

bool active(const object &o)
{
    return json::boolOr(o, "active", true);
}

std::int64_t minor(const object &o, const char *key)
{
    return std::int64_t(numberOf(o, key));
}

// Only records whose required members are there: `keys` must be texts.
// The feed's board: the office's settings, with the logo and brand the board shows (the board's
// own, else the organisation's).
object feedBoard(const object &board, const object &org)
{
    const object *stored = json::optionalObject(board, "settings");
    object settings = stored ? *stored : object();
    const QString logo = json::optionalString(settings, "logoUrl").value_or(QString());
    const QString orgLogo = json::optionalString(org, "orgLogo").value_or(QString());
    const QString shown = logo.isEmpty() ? orgLogo : logo;
    const QString brand = json::optionalString(settings, "brandText").value_or(QString()).trimmed();
    return object{
        {"settings", settings},
        {"logo",
         shown.isEmpty() ? boost::json::value(nullptr) : boost::json::value(json::jstr(shown))},
        {"brand",
         json::jstr(brand.isEmpty() ? json::optionalString(org, "orgName").value_or(QString())
                                    : brand)}};
}

array complete(const array &records, std::initializer_list<const char *> keys)
{
    array out;
    for (const auto &r : records) {
        if (!r.is_object())
            continue;
        bool whole = true;
        for (const char *key : keys)
            whole = whole && isText(r.as_object(), key);
        if (whole)
            out.push_back(r);
    }
    return out;
}

// Only `false` switches a record off.
bool switchedOff(const object &o)
{
    const auto it = o.find("isActive");
    return it != o.end() && it->value().is_bool() && !it->value().get_bool();
}

// A number rounded to whole minor units within the range a till accepts; none for another kind.
std::optional<std::int64_t> wholeAmount(const object &o, const char *key)
{
    const auto it = o.find(key);
    if (it == o.end() || !it->value().is_number())
        return std::nullopt;
    const double v = it->value().to_number<double>();
    if (!std::isfinite(v) || std::abs(v) > 1e15)
        return std::nullopt;
    return std::int64_t(std::llround(v));
}

array textsOf(const object &o, const char *key)
{
    array out;
    for (const auto &v : json::arrayOrEmpty(o, key))
        if (v.is_string())
            out.push_back(v);
    return out;
}

// The tills' price rules: the active lists of every location or of this one, the window's ends
// that are minutes of a day, the weekdays 1 to 7, and the rows with a product and a price above 0
// (`items` become `prices`, by product).
array feedPriceRules(const array &lists, const QString &locationId)
{
    array rules;
    for (const auto &v : complete(lists, {"id"})) {
        const object &list = v.as_object();
        if (switchedOff(list))
            continue;
        if (isText(list, "locationId") && text(list, "locationId") != locationId)
            continue;
        array days;
        for (const auto &d : json::arrayOrEmpty(list, "daysOfWeek"))
            if (d.is_number() && d.to_number<double>() >= 1 && d.to_number<double>() <= 7
                && std::floor(d.to_number<double>()) == d.to_number<double>())
                days.push_back(std::int64_t(d.to_number<double>()));
        object rule{{"id", list.at("id")},
                    {"name", isText(list, "name") ? list.at("name") : value("")},
                    {"daysOfWeek", std::move(days)},
                    {"priority", wholeAmount(list, "priority").value_or(0)}};
        for (const char *end : {"startMinute", "endMinute"})
            if (const auto m = wholeAmount(list, end); m && *m >= 0 && *m < 24 * 60)
                rule[end] = *m;
        object prices;
        for (const auto &p : json::arrayOrEmpty(list, "items"))
            if (p.is_object() && isText(p.as_object(), "productId"))
                if (const auto price = wholeAmount(p.as_object(), "price"); price && *price > 0)
                    prices[p.as_object().at("productId").as_string()] = *price;
        rule["prices"] = std::move(prices);
        rules.push_back(std::move(rule));
    }
    return rules;
}

// The tills' promotions: the active ones with a name and a kind, each member in the kind the
// till reads (an amount whole, ids texts) and left out otherwise.
array feedPromotions(const array &records)
{
    array out;
    for (const auto &v : complete(records, {"id", "name", "kind"})) {
        const object &promotion = v.as_object();
        if (switchedOff(promotion))
            continue;
        object p{{"id", promotion.at("id")},
                 {"name", promotion.at("name")},
                 {"kind", promotion.at("kind")},
                 {"triggerProductIds", textsOf(promotion, "triggerProductIds")},
                 {"comboProductIds", textsOf(promotion, "comboProductIds")}};
        for (const char *key : {"minSubtotal", "rewardPrice", "sortOrder"})
            if (const auto n = wholeAmount(promotion, key))
                p[key] = *n;
        if (isText(promotion, "rewardProductId"))
            p["rewardProductId"] = promotion.at("rewardProductId");
        out.push_back(std::move(p));
    }
    return out;
}

// The Russian text of a name map, else its first text.
QString ruLabel(const object &map)
{
    if (isText(map, "ru"))
        return text(map, "ru");
    for (const auto &kv : map)
        if (kv.value().is_string())
            return json::qstr(kv.value().as_string());
    return QString();
}

// Groups and options are office records of their own: a group lists its options, which carry no
// ids of their own once saved from the office (the seeded ones keep theirs).
object feedGroup(Office &o, const object &group)
{
    const QString groupId = text(group, "id");
    array modifiers;
    const array &options = json::arrayOrEmpty(group, "modifiers");
    for (size_t i = 0; i < options.size(); ++i) {
        if (!options[i].is_object())
            continue;
        object option = options[i].as_object();
        if (!isText(option, "id"))
            option["id"] = json::jstr(groupId + QStringLiteral(":") + QString::number(i + 1));
        modifiers.push_back(object{{"id", option.at("id")},
                                   {"name", o.feedName("option", option)},
                                   {"priceDelta", minor(option, "priceDelta")}});
    }
    return object{{"id", group.at("id")},
                  {"name", o.feedName("group", group)},
                  {"minSelect", minor(group, "minSelect")},
                  {"maxSelect", std::int64_t(numberOf(group, "maxSelect", 1))},
                  {"modifiers", std::move(modifiers)}};
}

// The office's variants of a product: a named size with its difference from the base price.
array officeVariants(Office &o, const object &product)
{
    const QString productId = text(product, "id");
    array variants;
    const array &rows = json::arrayOrEmpty(product, "variants");
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].is_object())
            continue;
        object variant = rows[i].as_object();
        if (!isText(variant, "name") && !variant.contains("name"))
            continue;
        if (!isText(variant, "id"))
            variant["id"] = isText(variant, "sizeId")
                                ? variant.at("sizeId")
                                : value(json::jstr(productId + QStringLiteral(":v")
                                                   + QString::number(i + 1)));
        variants.push_back(object{{"id", variant.at("id")},
                                  {"name", o.feedName("variant", variant)},
                                  {"priceDelta", minor(variant, "priceDelta")}});
    }
    return variants;
}

// The sizes of a product's scale, each a variant priced by the product's `sizePrices`.
array scaleVariants(const object &scale, const object &product)
{
    const auto it = product.find("sizePrices");
    const object *prices
        = it != product.end() && it->value().is_object() ? &it->value().as_object() : nullptr;
    array variants;
    for (const auto &v : json::arrayOrEmpty(scale, "sizes")) {
        const object &size = v.as_object();
        const QString name = text(size, "name");
        const std::int64_t delta = prices ? minor(*prices, name.toUtf8().constData()) : 0;
        variants.push_back(object{{"id", json::jstr(text(scale, "id") + QLatin1Char(':') + name)},
                                  {"name", json::jstr(name)},
                                  {"priceDelta", delta}});
    }
    return variants;
}

} // namespace

void Office::plainName(const char *kind, object &record)
{
    const auto it = record.find("name");
    if (it == record.end() || !it->value().is_object() || !isText(record, "id"))
        return;
    const object map = it->value().as_object();
    const std::string key = std::string(kind) + ':' + text(record, "id").toStdString();
    area(s, "feedNames")[key] = map;
    record["name"] = json::jstr(ruLabel(map));
}

value Office::feedName(const char *kind, const object &record)
{
    const auto it = record.find("name");
    if (it == record.end() || it->value().is_null())
        return object();
    if (!it->value().is_string())
        return it->value();
    const QString plain = json::qstr(it->value().as_string());
    if (isText(record, "id")) {
        const std::string key = std::string(kind) + ':' + text(record, "id").toStdString();
        const object &names = area(s, "feedNames");
        if (const auto kept = names.find(key); kept != names.end() && kept->value().is_object()
                                               && ruLabel(kept->value().as_object()) == plain)
            return kept->value();
    }
    return object{{"ru", it->value()}};
}

void Office::seedFromFeed()
{
    for (auto &c : rows("categories"))
        plainName("category", c.as_object());
    for (auto &q : rows("quick-menus"))
        if (q.is_object())
            plainName("quickMenu", q.as_object());
    array &groups = rows("modifier-groups");
    for (auto &p : rows("products")) {
        object &product = p.as_object();
        plainName("product", product);
        array groupIds;
        for (const auto &g : json::arrayOrEmpty(product, "modifierGroups")) {
            const object &group = g.as_object();
            groupIds.push_back(group.at("id"));
            if (find(groups, text(group, "id")))
                continue;
            object record{{"id", group.at("id")},
                          {"name", group.at("name")},
                          {"minSelect", minor(group, "minSelect")},
                          {"maxSelect", std::int64_t(numberOf(group, "maxSelect", 1))}};
            plainName("group", record);
            array modifiers;
            for (const auto &m : json::arrayOrEmpty(group, "modifiers")) {
                object option{{"id", m.as_object().at("id")},
                              {"name", m.as_object().at("name")},
                              {"priceDelta", minor(m.as_object(), "priceDelta")},
                              {"componentId", nullptr},
                              {"componentQty", nullptr},
                              {"sizeMultipliers", object()}};
                plainName("option", option);
                modifiers.push_back(std::move(option));
            }
            record["modifiers"] = std::move(modifiers);
            groups.push_back(std::move(record));
        }
        product.erase("modifierGroups");
        product["modifierGroupIds"] = std::move(groupIds);
        if (product.contains("variants")) {
            array variants;
            for (const auto &v : json::arrayOrEmpty(product, "variants")) {
                object variant{{"id", v.as_object().at("id")},
                               {"name", v.as_object().at("name")},
                               {"priceDelta", minor(v.as_object(), "priceDelta")},
                               {"recipeMultiplier", 1},
                               {"sizeId", nullptr},
                               {"recipe", array()}};
                plainName("variant", variant);
                variants.push_back(std::move(variant));
            }
            product["variants"] = std::move(variants);
        }
    }

    // Price lists in the office's shape: each end of the window on its own (null when unset),
    // the prices as a list of rows, every location.
    array &lists = rows("price-lists");
    for (const auto &r : json::arrayOrEmpty(s.menu(), "priceRules")) {
        const object &rule = r.as_object();
        object list{{"id", rule.at("id")},
                    {"name", rule.contains("name") ? rule.at("name") : ""},
                    {"locationId", nullptr},
                    {"isActive", true},
                    {"daysOfWeek", json::arrayOrEmpty(rule, "daysOfWeek")},
                    {"startMinute", nullptr},
                    {"endMinute", nullptr},
                    {"priority", minor(rule, "priority")}};
        for (const char *end : {"startMinute", "endMinute"})
            if (isNumber(rule, end))
                list[end] = minor(rule, end);
        array items;
        if (const auto it = rule.find("prices"); it != rule.end() && it->value().is_object())
            for (const auto &kv : it->value().as_object())
                items.push_back(object{{"productId", kv.key()}, {"price", kv.value()}});
        list["items"] = std::move(items);
        lists.push_back(std::move(list));
    }
}

void Office::publishMenu()
{
    object &menu = s.menu();

    array categories;
    for (const auto &v : complete(rows("categories"), {"id"})) {
        object category = v.as_object();
        category["name"] = feedName("category", category);
        categories.push_back(std::move(category));
    }
    menu["categories"] = std::move(categories);

    array products;
    for (const auto &v : complete(rows("products"), {"id", "categoryId"})) {
        object product = v.as_object();
        // A product hidden by the office (or taken off after a sale) leaves the tills' menu.
        if (!isNumber(product, "basePrice") || !json::boolOr(product, "isActive", true))
            continue;
        product["name"] = feedName("product", product);
        array groups;
        for (const auto &g : json::arrayOrEmpty(product, "modifierGroupIds"))
            if (g.is_string())
                if (const object *group = find(rows("modifier-groups"), json::qstr(g.as_string()));
                    group && active(*group))
                    groups.push_back(feedGroup(*this, *group));
        product.erase("modifierGroupIds");
        product.erase("recipe");
        if (!groups.empty())
            product["modifierGroups"] = std::move(groups);
        if (isText(product, "scaleId")) {
            if (const object *scale = find(rows("size-scales"), text(product, "scaleId")))
                product["variants"] = scaleVariants(*scale, product);
        } else {
            array variants = officeVariants(*this, product);
            if (variants.empty())
                product.erase("variants");
            else
                product["variants"] = std::move(variants);
        }
        products.push_back(std::move(product));
    }
    menu["products"] = std::move(products);

    array quickMenus;
    for (const auto &v : complete(rows("quick-menus"), {"id"})) {
        object quickMenu = v.as_object();
        quickMenu["name"] = feedName("quickMenu", quickMenu);
        quickMenu["productIds"] = json::arrayOrEmpty(quickMenu, "productIds");
        quickMenus.push_back(std::move(quickMenu));
    }
    menu["quickMenus"] = std::move(quickMenus);

    menu["priceRules"] = feedPriceRules(rows("price-lists"), s.locationId());
    menu["promotions"] = feedPromotions(rows("promotions"));
    // A preset switched off leaves the till's discount picker.
    array presets;
    for (const auto &v : complete(rows("discount-presets"), {"id"}))
        if (const auto it = v.as_object().find("isActive");
            it == v.as_object().end() || !it->value().is_bool() || it->value().get_bool())
            presets.push_back(v);
    menu["discountPresets"] = std::move(presets);
    menu["kitchenStations"] = complete(rows("kitchen-stations"), {"id", "name", "printerIp"});
    menu["receiptSettings"] = stateObject("receipt");
    menu["board"] = feedBoard(stateObject("board"), stateObject("settings"));
    if (const object *here = find(rows("locations"), s.locationId()))
        if (const auto it = here->find("capabilities");
            it != here->end() && it->value().is_object())
            menu["capabilities"] = it->value();

    // The till offers the active payment types and aggregators, by key and label.
    for (const auto &[path, member] : {std::pair{"payment-methods", "paymentMethods"},
                                       std::pair{"aggregators", "aggregators"}}) {
        array offered;
        for (const auto &v : complete(rows(path), {"label"})) {
            const object &row = v.as_object();
            if (!active(row))
                continue;
            const char *key = isText(row, "key") ? "key" : "id";
            if (isText(row, key))
                offered.push_back(object{{"key", row.at(key)}, {"label", row.at("label")}});
        }
        menu[member] = std::move(offered);
    }
}

} // namespace tovu::standin::office_internal
