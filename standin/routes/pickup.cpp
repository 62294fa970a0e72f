// Sample counter orders for the pickup screen: orders without a table in each preparation status,
// paid and unpaid, each one espresso, as the stand-in stores posted orders (clientUuid -> order).

#include "routes_support.h"

namespace tovu::standin {

// Puts six ready-made orders without a table into the `orders` area, in the shape the till's
// routes read: items with a `prepStatus`, a total, and a `paidAt` that is null until paid. They
// are stored under fixed client ids, so running it again replaces the six with fresh ones and adds
// no more.
void seedCounterOrders(StandinServer &server)
{
    using namespace support;
    using boost::json::object;
    struct Sample
    {
        const char *uuid;
        const char *status;
        const char *itemStatus;
        bool paid;
    };
    const Sample samples[] = {{"sample-counter-1", "new", "new", true},
                              {"sample-counter-2", "in_progress", "in_progress", false},
                              {"sample-counter-3", "in_progress", "in_progress", true},
                              {"sample-counter-4", "ready", "ready", true},
                              {"sample-counter-5", "ready", "ready", false},
                              {"sample-counter-6", "completed", "served", true}};
    auto &orders = area(server, "orders");
    for (const Sample &s : samples) {
        // The id is drawn before `number` reads the `ord` counter. That read uses `at`, which
        // throws on a missing key, so keep this order.
        const QString id = nextId(server, "ord");
        object order{
            {"id", json::jstr(id)},
            {"clientUuid", s.uuid},
            {"locationId", json::jstr(server.locationId())},
            {"cashierId", "u-cashier"},
            {"number", area(server, "counters").at("ord").as_int64()},
            {"status", s.status},
            {"takeaway", true},
            {"createdAt", nowIso()},
            {"items",
             boost::json::array{object{
                 {"id", json::jstr(nextId(server, "it"))},
                 {"productId", "p-espresso"},
                 {"name", object{{"ru", "Эспрессо"}, {"en", "Espresso"}, {"uz", "Espresso"}}},
                 {"quantity", 1},
                 {"unitPrice", 1500000},
                 {"modifiers", boost::json::array()},
                 {"prepStatus", s.itemStatus}}}},
            {"total", 1500000},
            {"paidAt", nullptr}};
        // A paid sample gets the flag, the time and one cash payment equal to its total of
        // 1500000, so code that reads the flag and code that adds up payments agree.
        if (s.paid) {
            order["paidAt"] = nowIso();
            order["paid"] = true;
            order["payments"] = boost::json::array{object{{"method", "cash"}, {"amount", 1500000}}};
        }
        orders[s.uuid] = std::move(order);
    }
}

} // namespace tovu::standin
