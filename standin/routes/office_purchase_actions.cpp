// Stand-in office routes of purchasing: a purchase order's actions (send to the supplier,
// receive the delivery into stock, cancel, correct the supplier invoice) and the restocking
// forecast over the stock items and the sample's daily use.

#include "office_internal.h"

#include <cmath>

namespace tovu::standin::office_internal {

namespace {

// A record without a status counts as an open one, as a draft does. Other values, such as
// "received" or "cancelled", make the order closed.
bool isOpen(const QString &status)
{
    return status.isEmpty() || status == QLatin1String("draft")
           || status == QLatin1String("ordered");
}

// A number of the body that must be one and not below 0; none when absent or null.
std::optional<double> nonNegative(const object &line, const char *key, const char *refusal)
{
    // Absent and null both give none, so the caller decides whether the number is required. A
    // value that is present but not a finite number, or is below 0, is refused with the caller's
    // message; 0 passes.
    const auto *v = line.if_contains(key);
    if (!v || v->is_null())
        return std::nullopt;
    const std::optional<double> n = json::finiteNumber(v);
    if (!n || *n < 0)
        refuse(400, refusal);
    return n;
}

// The line of the order that receives `productId`.
object *orderLine(object &order, const QString &productId)
{
    // The pointer leads into the order itself, so a caller can write through it. It is null both
    // when the order has no array of lines and when no line names the product.
    auto *lines = order.if_contains("lines");
    if (!lines || !lines->is_array())
        return nullptr;
    return Office::find(lines->as_array(), productId, "productId");
}

// Books the delivery: every line is checked before anything is booked, so a refused receipt
// changes neither the order nor the stock.
void receive(Office &o, object &order, const object &body)
{
    // A draft passes too: a delivery can be received without the order having been sent first.
    if (!isOpen(text(order, "status")))
        refuse(409, "Заказ уже закрыт");
    const QString by = Office::actorName(o.bodyActor(body));
    // One checked line of the body, held back until every line has passed. An empty optional means
    // the body did not give that value, which leaves the order line's own one as it was.
    struct Received
    {
        QString productId;
        double quantity;
        std::optional<double> unitCost;
        std::optional<QString> expiresAt;
    };
    QList<Received> received;
    for (const auto &l : json::arrayOrEmpty(body, "lines")) {
        const auto &line = json::asObject(l, "line");
        Received r;
        r.productId = text(line, "productId");
        if (!orderLine(order, r.productId))
            refuse(400, "Позиции нет в заказе");
        const std::optional<double> quantity
            = nonNegative(line, "receivedQuantity", "Неверное количество");
        // Unlike the cost and the expiry date, the quantity is required. An explicit 0 is valid
        // and records that nothing of the item came.
        if (!quantity)
            refuse(400, "Неверное количество");
        r.quantity = *quantity;
        r.unitCost = nonNegative(line, "unitCost", "Неверная цена");
        r.expiresAt = json::optionalString(line, "expiresAt");
        if (r.expiresAt && !QDate::fromString(*r.expiresAt, Qt::ISODate).isValid())
            refuse(400, "Неверный срок годности");
        received << r;
    }
    // Reading a missing key with `at` throws, so an order without a number gives null to the
    // movements below.
    const value number = order.contains("number") ? order.at("number") : value(nullptr);
    for (const Received &r : received) {
        // The dereference rests on the first loop, which refused each product that has no line in
        // the order.
        object &line = *orderLine(order, r.productId);
        line["receivedQuantity"] = quantityValue(r.quantity);
        if (r.unitCost)
            line["unitCost"] = *r.unitCost;
        if (r.expiresAt)
            line["expiresAt"] = json::jstr(*r.expiresAt);
        // A line with quantity 0 has its order line updated above but makes no stock movement.
        if (r.quantity <= 0)
            continue;
        // Stock costs are minor units; the order's are whole currency units.
        const std::optional<double> cost
            = r.unitCost ? std::optional<double>(*r.unitCost * 100) : std::nullopt;
        // A unit cost of 12.5 on the order goes to the stock as 1250. An absent cost is passed on
        // as absent, not as 0.
        bookSupply(o, r.productId, r.quantity, cost, r.expiresAt, qs("purchase order"), by);
        // The last movement is taken to be the one just booked for this line, so nothing may add a
        // movement between these two statements.
        o.stateList("movements").back().as_object()["doc"]
            = object{{"kind", "purchase"}, {"id", order.at("id")}, {"number", number}};
    }
    // One receipt closes the order whatever part of it arrived, because isOpen no longer accepts
    // it once the status is "received".
    order["invoiceNumber"] = json::jstr(text(body, "invoiceNumber").trimmed());
    order["invoiceDate"] = json::jstr(text(body, "invoiceDate"));
    order["status"] = "received";
    order["receivedAt"] = nowIso();
}

// Applies one named action to the stored order. Each branch checks the status before it writes,
// and a refusal leaves the function, so `updatedAt` is stamped after a successful action alone.
void act(Office &o, object &order, const QString &action, const object &body)
{
    const QString status = text(order, "status");
    if (action == QLatin1String("order")) {
        // isOpen also accepts "ordered", which must be ruled out here so that an order is not sent
        // twice.
        if (!isOpen(status) || status == QLatin1String("ordered"))
            refuse(409, "Заказ уже отправлен или закрыт");
        order["status"] = "ordered";
        order["orderedAt"] = nowIso();
    } else if (action == QLatin1String("receive")) {
        receive(o, order, body);
    } else if (action == QLatin1String("cancel")) {
        // A received order has already been booked into stock, and cancelling here would not take
        // that back.
        if (status == QLatin1String("received"))
            refuse(409, "Заказ уже принят");
        if (status == QLatin1String("cancelled"))
            refuse(409, "Заказ уже отменён");
        order["status"] = "cancelled";
        order["cancelledAt"] = nowIso();
    } else if (action == QLatin1String("invoice")) {
        // The invoice can still be corrected after the delivery was received; a cancelled order is
        // the one case refused.
        if (status == QLatin1String("cancelled"))
            refuse(409, "Заказ отменён");
        const QString day = text(body, "invoiceDate");
        if (!QDate::fromString(day, Qt::ISODate).isValid())
            refuse(400, "Неверная дата накладной");
        order["invoiceNumber"] = json::jstr(text(body, "invoiceNumber").trimmed());
        order["invoiceDate"] = json::jstr(day);
    } else {
        refuse(400, "Неизвестное действие");
    }
    order["updatedAt"] = nowIso();
}

// The forecast row of one stock item, or none when nothing needs buying: stock for the cover days
// at the observed daily use, never below the minimum.
std::optional<object> forecastRow(const object &item, double dailyUse, int coverDays)
{
    const double quantity = numberOf(item, "quantity");
    // With a daily use of 2.5 and 7 cover days the target is 17.5; a minimum of 20 would raise it
    // to 20. Stock of 4 against 17.5 leaves 13.5 to buy.
    const double target = std::max(dailyUse * coverDays, numberOf(item, "minQuantity"));
    const double toBuy = target - quantity;
    if (toBuy <= 0)
        return std::nullopt;
    // Rounds to three decimals: 1.23456 becomes 1.235. The cost below is worked out from this
    // rounded amount, so the two figures of the row agree.
    const double suggested = std::round(toBuy * 1000) / 1000;
    object row{
        {"productId", item.at("productId")}, {"name", item.at("name")}, {"unit", item.at("unit")}};
    // Without a daily use there is nothing to divide by, so an item listed just for being under
    // its minimum has neither member.
    if (dailyUse > 0) {
        // Negative stock shows as 0 days left, while `toBuy` keeps the shortfall: stock of -2 and
        // a target of 10 ask for 12.
        row["daysLeft"] = std::max(0.0, quantity) / dailyUse;
        row["dailyUse"] = quantityValue(dailyUse);
    }
    row["suggestedPurchase"] = quantityValue(suggested);
    row["estimatedCost"] = qint64(std::llround(suggested * numberOf(item, "costPerUnit")));
    row["semiFinished"] = text(item, "type") == QLatin1String("prepared");
    return row;
}

} // namespace

void registerPurchaseActions(Routes &routes, const std::shared_ptr<Office> &o)
{
    // The handler holds a reference to this collection and runs after this function has returned,
    // so the collection must outlive the routes.
    const Collection &orders = collection("purchase-orders");
    routes.on("PATCH", "purchase-orders", [o, &orders](const HttpRequest &r) {
        const object body = bodyOf(r);
        o->bodyActor(body);
        // This is the stored record, not a copy: act and merge change the office's state directly.
        object &order
            = o->require(o->rows("purchase-orders"), Office::idOf(body), "Заказ не найден");
        // A body without an action is a plain edit, whose members are merged into the order.
        if (const auto action = json::optionalString(body, "action"))
            act(*o, order, *action, body);
        else
            Office::merge(order, body);
        return answer(o->writeAnswer(orders, order));
    });
    routes.on("GET", "forecast", [o](const HttpRequest &r) {
        o->queryActor(r);
        // `daily` below refers into this local copy, so the copy has to live until the rows are
        // built.
        const object usage = json::asObject(o->data.at("forecastUsage"), "forecastUsage");
        const qint64 observed = json::requiredInt(usage, "observedDays");
        const qint64 cover = json::requiredInt(usage, "coverDays");
        const object &daily = json::asObject(usage.at("dailyUse"), "dailyUse");
        array rows;
        for (const auto &i : o->stateList("stock")) {
            const auto &item = i.as_object();
            // An item without a recorded use counts as 0 and can still get a row when its stock is
            // under the minimum.
            const auto *use = daily.if_contains(json::jstr(text(item, "productId")));
            const double dailyUse = use ? json::finiteNumber(use).value_or(0) : 0;
            if (auto row = forecastRow(item, dailyUse, int(cover)))
                rows.push_back(std::move(*row));
        }
        return answer(object{{"forecast", rows}, {"observedDays", observed}, {"coverDays", cover}});
    });
}

} // namespace tovu::standin::office_internal
