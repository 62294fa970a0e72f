// The menu feed as the office's records make it. The office keeps its own shapes (a modifier
// group names its products, a price list holds "HH:MM" times and a list of prices, a product may
// take its variants from a size scale); the feed gets the shapes the tills read. A record the feed
// could not carry yet (a product without a category or a price, say) stays out of the feed
// instead of breaking every till's sync.

#include "office_internal.h"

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

// Office forms may send a plain name; categories and quick menus carry a language map.
value nameMap(const object &o)
{
    const auto it = o.find("name");
    if (it == o.end() || it->value().is_null())
        return object();
    if (it->value().is_object())
        return it->value();
    return object{{"ru", it->value()}};
}

std::int64_t minor(const object &o, const char *key)
{
    return std::int64_t(numberOf(o, key));
}

std::optional<std::int64_t> minuteOf(const object &o, const char *key)
{
    if (!isText(o, key))
        return std::nullopt;
    const QTime t = QTime::fromString(text(o, key), QStringLiteral("HH:mm"));
    if (!t.isValid())
        return std::nullopt;
    return t.hour() * 60 + t.minute();
}

QString hhmm(std::int64_t minute)
{
    return QTime(int(minute / 60) % 24, int(minute % 60)).toString(QStringLiteral("HH:mm"));
}

bool names(const object &o, const char *key, const value &id)
{
    for (const auto &v : json::arrayOrEmpty(o, key))
        if (v == id)
            return true;
    return false;
}

// Only records whose required members are there: `keys` must be texts.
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

object feedGroup(const object &group)
{
    array modifiers;
    for (const auto &v : json::arrayOrEmpty(group, "options")) {
        const object &option = v.as_object();
        if (isText(option, "id"))
            modifiers.push_back(object{{"id", option.at("id")},
                                       {"name", option.contains("name") ? option.at("name") : ""},
                                       {"priceDelta", minor(option, "price")}});
    }
    return object{{"id", group.at("id")},
                  {"name", group.contains("name") ? group.at("name") : ""},
                  {"minSelect", minor(group, "minSelect")},
                  {"maxSelect", std::int64_t(numberOf(group, "maxSelect", 1))},
                  {"modifiers", std::move(modifiers)}};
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

void Office::seedFromFeed()
{
    array &groups = rows("modifier-groups");
    for (auto &p : rows("products")) {
        object &product = p.as_object();
        const value productId = product.at("id");
        for (const auto &g : json::arrayOrEmpty(product, "modifierGroups")) {
            const object &group = g.as_object();
            object *record = find(groups, text(group, "id"));
            if (!record) {
                array options;
                for (const auto &m : json::arrayOrEmpty(group, "modifiers")) {
                    const object &modifier = m.as_object();
                    options.push_back(object{{"id", modifier.at("id")},
                                             {"name", modifier.at("name")},
                                             {"price", modifier.at("priceDelta")}});
                }
                groups.push_back(
                    object{{"id", group.at("id")},
                           {"name", group.at("name")},
                           {"minSelect", minor(group, "minSelect")},
                           {"maxSelect", std::int64_t(numberOf(group, "maxSelect", 1))},
                           {"options", std::move(options)},
                           {"productIds", array()}});
                record = &groups.back().as_object();
            }
            record->at("productIds").as_array().push_back(productId);
        }
        product.erase("modifierGroups");
    }

    array &lists = rows("price-lists");
    for (const auto &r : json::arrayOrEmpty(s.menu(), "priceRules")) {
        const object &rule = r.as_object();
        object list{{"id", rule.at("id")},
                    {"name", rule.contains("name") ? rule.at("name") : ""},
                    {"active", true},
                    {"daysOfWeek", json::arrayOrEmpty(rule, "daysOfWeek")},
                    {"priority", minor(rule, "priority")}};
        if (isNumber(rule, "startMinute") && isNumber(rule, "endMinute")) {
            list["from"] = json::jstr(hhmm(minor(rule, "startMinute")));
            list["to"] = json::jstr(hhmm(minor(rule, "endMinute")));
        }
        array prices;
        if (const auto it = rule.find("prices"); it != rule.end() && it->value().is_object())
            for (const auto &kv : it->value().as_object())
                prices.push_back(object{{"productId", kv.key()}, {"price", kv.value()}});
        list["prices"] = std::move(prices);
        lists.push_back(std::move(list));
    }
}

void Office::publishMenu()
{
    object &menu = s.menu();

    array categories;
    for (const auto &v : complete(rows("categories"), {"id"})) {
        object category = v.as_object();
        category["name"] = nameMap(category);
        categories.push_back(std::move(category));
    }
    menu["categories"] = std::move(categories);

    array products;
    for (const auto &v : complete(rows("products"), {"id", "categoryId"})) {
        object product = v.as_object();
        if (!isNumber(product, "basePrice"))
            continue;
        const value &id = product.at("id");
        array groups;
        for (const auto &g : complete(rows("modifier-groups"), {"id"}))
            if (active(g.as_object()) && names(g.as_object(), "productIds", id))
                groups.push_back(feedGroup(g.as_object()));
        if (!groups.empty())
            product["modifierGroups"] = std::move(groups);
        if (isText(product, "scaleId"))
            if (const object *scale = find(rows("size-scales"), text(product, "scaleId")))
                product["variants"] = scaleVariants(*scale, product);
        products.push_back(std::move(product));
    }
    menu["products"] = std::move(products);

    array quickMenus;
    for (const auto &v : complete(rows("quick-menus"), {"id"})) {
        object quickMenu = v.as_object();
        quickMenu["name"] = nameMap(quickMenu);
        quickMenu["productIds"] = json::arrayOrEmpty(quickMenu, "productIds");
        quickMenus.push_back(std::move(quickMenu));
    }
    menu["quickMenus"] = std::move(quickMenus);

    array rules;
    for (const auto &v : complete(rows("price-lists"), {"id"})) {
        const object &list = v.as_object();
        if (!active(list))
            continue;
        object rule{{"id", list.at("id")},
                    {"name", list.contains("name") ? list.at("name") : ""},
                    {"daysOfWeek", json::arrayOrEmpty(list, "daysOfWeek")},
                    {"priority", minor(list, "priority")}};
        const auto from = minuteOf(list, "from"), to = minuteOf(list, "to");
        if (from && to) {
            rule["startMinute"] = *from;
            rule["endMinute"] = *to;
        }
        object prices;
        for (const auto &p : json::arrayOrEmpty(list, "prices"))
            if (p.is_object() && isText(p.as_object(), "productId")
                && isNumber(p.as_object(), "price"))
                prices[p.as_object().at("productId").as_string()] = minor(p.as_object(), "price");
        rule["prices"] = std::move(prices);
        rules.push_back(std::move(rule));
    }
    menu["priceRules"] = std::move(rules);

    menu["promotions"] = complete(rows("promotions"), {"id", "name", "kind"});
    menu["discountPresets"] = complete(rows("discount-presets"), {"id"});
    menu["kitchenStations"] = complete(rows("kitchen-stations"), {"id", "name", "printerIp"});
    menu["receiptSettings"] = stateObject("receipt");
    menu["board"] = stateObject("board").at("settings");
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
