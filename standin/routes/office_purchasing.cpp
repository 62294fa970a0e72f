// Stand-in office routes of purchasing: deleting a supplier, and the purchase orders' list, detail
// and creation. An order keeps who raised it; the list and the detail add the supplier's name and
// each line's name and unit.

#include "office_internal.h"

namespace tovu::standin::office_internal {

namespace {

// The item a line orders: from the stock, else from the ingredients.
const object *orderedItem(Office &o, const QString &productId)
{
    if (const object *item = o.stockItem(productId))
        return item;
    return Office::find(o.rows("ingredients"), productId);
}

// An order as the list shows it: the stored record, its supplier's name and its number of lines.
object orderRow(Office &o, const object &order)
{
    object row = order;
    if (const object *supplier = Office::find(o.rows("suppliers"), text(order, "supplierId")))
        row["supplierName"] = supplier->at("name");
    row["lineCount"] = qint64(json::arrayOrEmpty(order, "lines").size());
    return row;
}

// An order as its detail page reads it: the row with the supplier, who raised it and the lines'
// names and units.
object orderDetail(Office &o, const object &order)
{
    object detail = orderRow(o, order);
    const QString supplierId = text(order, "supplierId");
    if (const object *supplier = Office::find(o.rows("suppliers"), supplierId))
        detail["supplier"] = object{{"id", json::jstr(supplierId)}, {"name", supplier->at("name")}};
    if (const object *staff = staffMember(o.s, text(order, "createdBy")))
        detail["createdByName"] = staff->at("name");
    array lines;
    for (const auto &l : json::arrayOrEmpty(order, "lines")) {
        object line = json::asObject(l, "line");
        const QString productId = text(line, "productId");
        const object *item = orderedItem(o, productId);
        line["name"] = item && item->contains("name") ? item->at("name")
                                                      : value(json::jstr(o.productName(productId)));
        if (item && item->contains("unit"))
            line["unit"] = item->at("unit");
        lines.push_back(std::move(line));
    }
    detail["lines"] = std::move(lines);
    return detail;
}

} // namespace

void registerPurchasing(Routes &routes, const std::shared_ptr<Office> &o)
{
    const Collection &suppliers = collection("suppliers");
    routes.on("DELETE", "suppliers", [o, &suppliers](const HttpRequest &r) {
        o->queryActor(r);
        const QString id = formQueryText(r, "id");
        for (const auto &order : o->rows("purchase-orders"))
            if (text(order.as_object(), "supplierId") == id)
                refuse(409, "in_use");
        return o->genericDelete(suppliers, r);
    });

    const Collection &orders = collection("purchase-orders");
    routes.on("GET", "purchase-orders", [o](const HttpRequest &r) {
        o->queryActor(r);
        const QString id = formQueryText(r, "id");
        if (!id.isEmpty())
            return answer(object{
                {"purchaseOrder", orderDetail(*o, o->require(o->rows("purchase-orders"), id))}});
        array rows;
        for (const auto &order : o->rows("purchase-orders"))
            rows.push_back(orderRow(*o, order.as_object()));
        return answer(object{{"purchaseOrders", std::move(rows)}});
    });
    routes.on("POST", "purchase-orders", [o, &orders](const HttpRequest &r) {
        object body = bodyOf(r);
        const object &actor = o->bodyActor(body);
        if (!Office::find(o->rows("suppliers"), text(body, "supplierId")))
            refuse(404, "Поставщик не найден");
        body["createdBy"] = actor.at("id");
        body["number"] = qint64(o->rows("purchase-orders").size() + 1);
        body["status"] = "draft";
        return answer(o->writeAnswer(orders, o->create(orders, body)));
    });
}

} // namespace tovu::standin::office_internal
