// Stand-in office routes of the catalogue: products with their pictures and barcodes, categories,
// the menu's other collections and the assortment.

#include "office_internal.h"

#include <QRegularExpression>
#include <QSet>

namespace tovu::standin::office_internal {

namespace {

// A text member, or none for an absent one or one of another kind: rows as clients sent them.
std::optional<QString> textOf(const value &record, const char *key)
{
    // The kind check comes first because as_object() is only meant for a value that is an object.
    // Callers can therefore pass any stored row or recipe line without testing it themselves.
    if (!record.is_object())
        return std::nullopt;
    const auto it = record.as_object().find(key);
    if (it == record.as_object().end() || !it->value().is_string())
        return std::nullopt;
    return json::qstr(it->value().as_string());
}

// The tree as the office reads it: each row with its product and subgroup counts and, while the
// menu is limited to the location's assortment, how many of its products are sold here.
object categoriesAnswer(Office &o)
{
    const bool scoped = json::boolOr(
        json::asObject(o.s.menu().at("capabilities"), "capabilities"), "menuScoped", false);
    // The assigned ids are gathered once into a set, so the nested loops below do a hash lookup
    // per product instead of walking the assortment again. Entries that are not text are left out.
    QSet<QString> assigned;
    for (const auto &id : o.stateList("assortment"))
        if (id.is_string())
            assigned.insert(json::qstr(id.as_string()));
    array rows;
    for (const auto &v : o.rows("categories")) {
        if (!v.is_object())
            continue;
        // This is a copy: the counts added below go into the answer and never into the stored
        // category.
        object row = v.as_object();
        const std::optional<QString> id = textOf(v, "id");
        std::int64_t products = 0, here = 0, subgroups = 0;
        // Only products filed directly under this category count, not those of its subcategories.
        // The test on id matters because two empty optionals compare equal: without it, a row with
        // no id would collect every product that has no categoryId.
        for (const auto &p : o.rows("products"))
            if (id && textOf(p, "categoryId") == id) {
                ++products;
                here += assigned.contains(textOf(p, "id").value_or(QString()));
            }
        // Direct children only, with the same guard, so that top-level rows without a parentId are
        // not counted under a row that lacks an id.
        for (const auto &c : o.rows("categories"))
            if (id && textOf(c, "parentId") == id)
                ++subgroups;
        row["productCount"] = products;
        row["subcategoryCount"] = subgroups;
        // Without the limit the count is not added at all, rather than sent as 0, which would read
        // as nothing being sold here.
        if (scoped)
            row["locationCount"] = here;
        rows.push_back(std::move(row));
    }
    return object{{"ok", true}, {"menuScoped", scoped}, {"categories", std::move(rows)}};
}

// A size's amount is the number its name starts with ("230 ml" is 230, "0,5 portion" 0.5); a
// name without one ("S") has none.
std::optional<double> leadingAmount(const QString &name)
{
    // Static, so the pattern is built once. It takes digits with at most one fraction, after
    // optional blanks: "12.5.1" gives 12.5, and "-5" gives nothing because a sign does not match.
    static const QRegularExpression lead(QStringLiteral("^\\s*(\\d+(?:[.,]\\d+)?)"));
    const QRegularExpressionMatch m = lead.match(name);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double n = m.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? std::optional<double>(n) : std::nullopt;
}

// A scale as the office sends it: every size keeps the id it came with, a new one gets one, and
// each amount follows the size's name. Entries that are no objects are dropped.
object scaleToStore(Office &o, object body)
{
    const auto it = body.find("sizes");
    // A body without sizes passes through untouched, so no empty list is added to it.
    if (it == body.end())
        return body;
    // The code below relies on refuse() not returning, since it goes on to read the value as an
    // array.
    if (!it->value().is_array())
        refuse(400, "sizes: ожидается список");
    array sizes;
    for (const auto &v : it->value().as_array()) {
        if (!v.is_object())
            continue;
        object size = v.as_object();
        // An absent id, one that is not text and an empty one are all treated as new. The order of
        // the two tests keeps the optional from being dereferenced when it is empty.
        if (!textOf(v, "id") || textOf(v, "id")->isEmpty())
            size["id"] = json::jstr(nextId(o.s, "sz"));
        const std::optional<double> amount = leadingAmount(textOf(v, "name").value_or(QString()));
        // Whatever amount the client sent is replaced or removed. A size renamed from "230 ml" to
        // "S" thus loses its 230 instead of carrying it along.
        if (amount)
            size["amount"] = quantityValue(*amount);
        else
            size.erase("amount");
        sizes.push_back(std::move(size));
    }
    it->value() = std::move(sizes);
    return body;
}

} // namespace

// Each handler holds its own shared pointer to the Office, which keeps it alive as long as the
// routes are. The Collection objects are captured by reference and so must outlive the handlers.
void registerCatalogue(Routes &routes, const std::shared_ptr<Office> &o)
{
    const Collection &products = collection("products");
    routes.on("GET", "products", [o, &products](const HttpRequest &r) {
        o->queryActor(r);
        const QString type = formQueryText(r, "type");
        // With no type the whole collection is answered through listAnswer(); with one, the answer
        // holds only the matching products, in stored order.
        if (type.isEmpty())
            return answer(o->listAnswer(products));
        array out;
        for (const auto &p : o->rows("products"))
            if (json::optionalString(p.as_object(), "type") == type)
                out.push_back(p);
        return answer(object{{"products", out}});
    });
    routes.generic("products", {"POST", "PATCH"});
    // A product that a stored order holds is only hidden: its sales keep their name.
    routes.on("DELETE", "products", [o, &products](const HttpRequest &r) {
        o->queryActor(r);
        const QString id = formQueryText(r, "id");
        object &product = o->require(o->rows("products"), id);
        bool sold = false;
        // Orders are stored as an object keyed by order, so the scan goes over its members and
        // then over the items of each. One item naming the product is enough; once sold is true,
        // later items are no longer compared.
        for (const auto &kv : area(o->s, "orders"))
            if (kv.value().is_object())
                for (const auto &item : json::arrayOrEmpty(kv.value().as_object(), "items"))
                    sold = sold
                           || (item.is_object()
                               && json::optionalString(item.as_object(), "productId") == id);
        if (sold) {
            // product refers to the stored row, so this assignment is itself the change and no
            // save follows.
            product["isActive"] = false;
            return answer(object{{"ok", true}, {"deactivated", true}});
        }
        // genericDelete() takes the id from the request again. Its own answer is dropped because
        // the client is told through deactivated which of the two outcomes took place.
        o->genericDelete(products, r);
        return answer(object{{"ok", true}, {"deactivated", false}});
    });
    // Only the address of the uploaded picture is returned; no product row is changed here.
    routes.on("POST", "products/image", [o](const HttpRequest &r) {
        return answer(object{{"image", json::jstr(o->upload(r, "product").url)}});
    });
    routes.on("POST", "products/barcode", [o](const HttpRequest &r) {
        const object body = bodyOf(r);
        o->bodyActor(body);
        object &product = o->require(o->rows("products"),
                                     json::optionalString(body, "productId").value_or(QString()),
                                     "Товар не найден");
        // EAN-13 with the country prefix 478 and its check digit.
        const QString n = nextId(o->s, "barcode").section(QLatin1Char('-'), -1);
        QString code = QStringLiteral("4780001") + n.rightJustified(5, QLatin1Char('0'));
        int sum = 0;
        // Weights alternate 1, 3 from the left. For 478000100007 the even positions add up to 13
        // and the odd ones to 14, so the sum is 13 + 3 * 14 = 55.
        for (int i = 0; i < 12; ++i)
            sum += code[i].digitValue() * (i % 2 ? 3 : 1);
        // A sum of 55 gives check digit 5 and the code 4780001000075. The outer remainder turns 10
        // into 0 when the sum is already a multiple of ten.
        code += QString::number((10 - sum % 10) % 10);
        product["barcode"] = json::jstr(code);
        return answer(object{{"barcode", json::jstr(code)}, {"product", product}});
    });

    // Categories: every answer carries the whole tree with its counts.
    routes.on("GET", "categories", [o](const HttpRequest &r) {
        o->queryActor(r);
        return answer(categoriesAnswer(*o));
    });
    const Collection &categories = collection("categories");
    for (const char *method : {"POST", "PATCH"})
        routes.on(method, "categories", [o, &categories](const HttpRequest &r) {
            const object body = bodyOf(r);
            o->bodyActor(body);
            // A body with "order" is accepted without an id, and so is a POST, which may create a
            // category. Only a PATCH that has neither is refused.
            if (body.contains("order") || !Office::idOf(body).isEmpty()
                || r.method == QLatin1String("POST"))
                o->save(categories, body);
            else
                refuse(400, "Не указан id");
            return answer(categoriesAnswer(*o));
        });
    routes.on("DELETE", "categories", [o, &categories](const HttpRequest &r) {
        const QString id = formQueryText(r, "id");
        o->queryActor(r);
        // Both checks run before the delete, so no product or subcategory is left pointing at a
        // category that is gone.
        for (const auto &p : o->rows("products"))
            if (json::optionalString(p.as_object(), "categoryId") == id)
                refuse(409, "В категории есть товары");
        for (const auto &c : o->rows("categories"))
            if (textOf(c, "parentId") == id)
                refuse(409, "В категории есть подкатегории");
        o->genericDelete(categories, r);
        return answer(categoriesAnswer(*o));
    });
    routes.on("POST", "categories/:id/image", [o](const HttpRequest &r) {
        const auto upload = o->upload(r, "category");
        object &category = o->require(o->rows("categories"), r.param(QStringLiteral("id")));
        category["image"] = json::jstr(upload.url);
        return answer(object{{"image", category["image"]}});
    });
    routes.on("DELETE", "categories/:id/image", [o](const HttpRequest &r) {
        o->queryActor(r);
        object &category = o->require(o->rows("categories"), r.param(QStringLiteral("id")));
        // The member stays in the row with a null value; it is not erased.
        category["image"] = nullptr;
        return answer(object{{"ok", true}});
    });

    routes.generic("modifier-groups", {"GET", "POST", "PATCH"});
    // Products name their groups: a deleted group is taken off every product that named it.
    const Collection &groups = collection("modifier-groups");
    routes.on("DELETE", "modifier-groups", [o, &groups](const HttpRequest &r) {
        const QString id = formQueryText(r, "id");
        // The group goes first: if genericDelete() throws, no product has been touched yet.
        o->genericDelete(groups, r);
        std::int64_t detached = 0;
        for (auto &p : o->rows("products")) {
            if (!p.is_object())
                continue;
            object &product = p.as_object();
            const auto it = product.find("modifierGroupIds");
            if (it == product.end() || !it->value().is_array())
                continue;
            array kept;
            for (const auto &g : it->value().as_array())
                if (!(g.is_string() && json::qstr(g.as_string()) == id))
                    kept.push_back(g);
            // The sizes must be compared before the move below overwrites the old list. What is
            // counted is products, not references: a product naming the group twice adds one.
            if (kept.size() != it->value().as_array().size())
                ++detached;
            it->value() = std::move(kept);
        }
        return answer(object{{"ok", true}, {"detached", detached}});
    });
    // Size scales: each row counts the products linked to it.
    const Collection &scales = collection("size-scales");
    routes.on("GET", "size-scales", [o, &scales](const HttpRequest &r) {
        o->queryActor(r);
        array out;
        for (const auto &v : o->rows(scales.path)) {
            if (!v.is_object())
                continue;
            // A copy again, so productCount appears in the answer without being written to the
            // stored scale.
            object scale = v.as_object();
            const std::optional<QString> id = textOf(v, "id");
            std::int64_t linked = 0;
            // The comparison adds 1 or 0. The test on id keeps a scale without one from matching
            // products that have no sizeScaleId.
            for (const auto &p : o->rows("products"))
                linked += id && textOf(p, "sizeScaleId") == id;
            scale["productCount"] = linked;
            out.push_back(std::move(scale));
        }
        return answer(object{{scales.listKey, std::move(out)}});
    });
    routes.on("POST", "size-scales", [o, &scales](const HttpRequest &r) {
        const object body = bodyOf(r);
        o->bodyActor(body);
        // The body goes through scaleToStore() before saving, so the ids and amounts of its sizes
        // are settled by the time the row is stored.
        return answer(o->save(scales, scaleToStore(*o, body)));
    });
    routes.generic("size-scales", {"PATCH", "DELETE"});
    for (const char *path : {"quick-menus", "price-lists", "promotions", "discount-presets"})
        routes.generic(path, {"GET", "POST", "PATCH", "DELETE"});
    // Ingredients and preparations share one collection: a write that carries a recipe makes a
    // preparation, one without keeps the kind the item had (an ingredient when new).
    routes.generic("ingredients", {"GET"});
    const Collection &ingredients = collection("ingredients");
    for (const char *method : {"POST", "PATCH"})
        routes.on(method, "ingredients", [o, &ingredients](const HttpRequest &r) {
            object body = bodyOf(r);
            o->bodyActor(body);
            if (r.method == QLatin1String("PATCH") && Office::idOf(body).isEmpty())
                refuse(400, "Не указан id");
            // The presence of the key decides, so even an empty recipe makes a preparation. Either
            // branch overrides a type sent by the client; with an id and no recipe, the body's
            // type is left as it came.
            if (body.contains("recipe"))
                body["type"] = "prepared";
            else if (Office::idOf(body).isEmpty())
                body["type"] = "ingredient";
            // The zero default is only for new items; a write to an existing one that says nothing
            // about the minimum is not given a 0.
            if (!body.contains("minQuantity") && Office::idOf(body).isEmpty())
                body["minQuantity"] = 0;
            return answer(o->save(ingredients, body));
        });
    // An item a recipe still uses (a product's, a size's or a preparation's) stays.
    routes.on("DELETE", "ingredients", [o, &ingredients](const HttpRequest &r) {
        const QString id = formQueryText(r, "id");
        // Works on anything that may hold a recipe: a product, one of its variants or a
        // preparation. A line without a text componentId never matches, as an empty optional
        // differs from every string, even an empty one.
        const auto uses = [&id](const value &holder) {
            if (!holder.is_object())
                return false;
            const auto it = holder.as_object().find("recipe");
            if (it == holder.as_object().end() || !it->value().is_array())
                return false;
            for (const auto &line : it->value().as_array())
                if (textOf(line, "componentId") == id)
                    return true;
            return false;
        };
        for (const auto &p : o->rows("products")) {
            bool used = uses(p);
            // Each size can have a recipe of its own, so a product whose main recipe is free of
            // the item may still use it in a variant.
            if (p.is_object())
                if (const auto v = p.as_object().find("variants");
                    v != p.as_object().end() && v->value().is_array())
                    for (const auto &variant : v->value().as_array())
                        used = used || uses(variant);
            if (used)
                refuse(409, "Используется в рецепте блюда: сначала уберите его оттуда");
        }
        for (const auto &item : o->rows("ingredients"))
            if (textOf(item, "id") != id && uses(item))
                refuse(409, "Используется в рецепте заготовки: сначала уберите его оттуда");
        return o->genericDelete(ingredients, r);
    });

    routes.on("GET", "assortment", [o](const HttpRequest &r) {
        o->queryActor(r);
        // Both lists go out whole; assignedIds tells the client which of the products are sold
        // here.
        return answer(object{{"categories", o->rows("categories")},
                             {"products", o->rows("products")},
                             {"assignedIds", o->stateList("assortment")}});
    });
    routes.on("PUT", "assortment", [o](const HttpRequest &r) {
        const object body = bodyOf(r);
        o->bodyActor(body);
        const QStringList ids = json::requiredStrings(body, "productIds");
        array kept;
        for (const QString &id : ids)
            if (Office::find(o->rows("products"), id))
                kept.push_back(json::jstr(id));
        // The new list replaces the old one entirely, so an empty productIds clears the
        // assortment. The locationCount of the category tree is computed from this same list.
        o->stateList("assortment") = kept;
        return answer(object{{"ok", true}, {"productIds", kept}});
    });
}

} // namespace tovu::standin::office_internal
