// Stand-in routes that only the outbox replays: the pre-check of a table's order and the merge of
// one order into another. State: `prechecks` and `merges`, clientUuid -> what was done, so a
// replayed request is acknowledged again without being done twice.

#include "routes_support.h"

namespace tovu::standin {
namespace {

using namespace support;
using boost::json::array;
using boost::json::object;

// An order by its server id or by "client:<clientUuid>".
object *findOrder(StandinServer &server, const QString &ref)
{
    auto &orders = area(server, "orders");
    if (ref.startsWith(QLatin1String("client:"))) {
        const auto it = orders.find(ref.mid(7).toStdString());
        return it == orders.end() ? nullptr : &it->value().as_object();
    }
    for (auto &kv : orders)
        if (json::optionalString(kv.value().as_object(), "id") == ref)
            return &kv.value().as_object();
    return nullptr;
}

object &requireOrder(StandinServer &server, const QString &ref)
{
    object *order = findOrder(server, ref);
    if (!order) {
        if (ref.startsWith(QLatin1String("client:")))
            refuse(409, "Заказ ещё не получен", "order_not_synced");
        refuse(404, "Заказ не найден");
    }
    return *order;
}

qint64 intOf(const object &o, const char *key)
{
    return json::optionalInt(o, key).value_or(0);
}

// The guests of a table as its tab counts them: the most of its open orders.
qint64 tableGuests(StandinServer &server, const QString &tableId)
{
    qint64 guests = 0;
    for (const auto &kv : area(server, "orders")) {
        const object &o = kv.value().as_object();
        if (text(o, "tableId") == tableId && orderIsOpen(o))
            guests = std::max(guests, intOf(o, "guestCount"));
    }
    return guests;
}

} // namespace

void registerOutboxRoutes(StandinServer &server)
{
    auto &http = server.http();
    StandinServer *s = &server;
    for (const char *name : {"prechecks", "merges"})
        area(server, name);

    http.route(QStringLiteral("POST"),
               QStringLiteral("/api/orders/:orderId/precheck"),
               guarded([s](const HttpRequest &r) {
                   bodyOf(r);
                   object &order = requireOrder(*s, r.param(QStringLiteral("orderId")));
                   const QString status = text(order, "status");
                   if (status == QLatin1String("completed") || status == QLatin1String("cancelled"))
                       refuse(422, "Заказ закрыт");
                   order["precheckAt"] = nowIso();
                   area(*s, "prechecks")[text(order, "id").toStdString()] = order.at("precheckAt");
                   return answer(object{{"ok", true}});
               }));

    http.route(QStringLiteral("POST"),
               QStringLiteral("/api/orders/:orderId/merge"),
               guarded([s](const HttpRequest &r) {
                   const object body = bodyOf(r);
                   // A queued merge carries a client id and is acknowledged again when sent
                   // twice; the till's own request has none.
                   const auto clientUuid = json::optionalString(body, "clientUuid");
                   const std::string key = clientUuid ? clientUuid->toStdString() : std::string();
                   auto &merges = area(*s, "merges");
                   if (const auto it = merges.find(key); clientUuid && it != merges.end())
                       return answer(it->value()); // the same merge sent again
                   json::requiredString(body, "userId");
                   object &target = requireOrder(*s, r.param(QStringLiteral("orderId")));
                   object &source = requireOrder(*s, json::requiredString(body, "sourceOrderId"));
                   if (&source == &target)
                       refuse(409, "Нельзя объединить заказ с самим собой");
                   if (text(source, "status") == QLatin1String("cancelled")
                       || text(target, "status") == QLatin1String("cancelled"))
                       refuse(409, "Заказ отменён");
                   auto &items = target["items"].as_array();
                   for (const auto &item : json::arrayOrEmpty(source, "items"))
                       items.push_back(item);
                   for (const char *amount : {"subtotal", "total"})
                       target[amount] = intOf(target, amount) + intOf(source, amount);
                   const QString targetTable = text(target, "tableId");
                   const QString sourceTable = text(source, "tableId");
                   // The guests of another table sit down at this one: with its last order
                   // merged in they are added to the target's (a table counts the most guests
                   // of its rounds); until then they stay with the orders left over there.
                   if (sourceTable != targetTable) {
                       const qint64 moving = tableGuests(*s, sourceTable);
                       bool othersLeft = false;
                       for (auto &kv : area(*s, "orders")) {
                           object &o = kv.value().as_object();
                           if (&o == &source || text(o, "tableId") != sourceTable
                               || !orderIsOpen(o))
                               continue;
                           othersLeft = true;
                           o["guestCount"] = std::max(intOf(o, "guestCount"), moving);
                       }
                       if (!othersLeft)
                           target["guestCount"] = tableGuests(*s, targetTable) + moving;
                   }
                   source["items"] = array();
                   source["status"] = "cancelled";
                   source["mergedInto"] = target.at("id");
                   clearTablePrecheck(*s, targetTable);
                   clearTablePrecheck(*s, sourceTable);
                   if (clientUuid)
                       merges[key] = target;
                   return answer(target);
               }));
}

} // namespace tovu::standin
