// Stand-in routes of the till: orders, tables, shifts and cash, staff time, reservations,
// customers, the stop list and help. State lives in StandinServer::state():
//   orders       clientUuid -> order (a re-sent order is acknowledged, never stored twice)
//   shifts       shift id -> shift (an offline shift keeps the id the till gave it)
//   cashOps      clientUuid -> cash operation with its `shiftId`
//   refunds, closedTabs   clientUuid -> what was done
//   attendance   record id -> record;  reservations  id -> reservation;  customers  id -> customer

#include "routes_support.h"

#include "line_amount.h"
#include "order_total.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace tovu::standin {
namespace {

using namespace support;
using boost::json::array;
using boost::json::object;
using boost::json::value;

// Answers the till's HTTP requests from JSON kept in the server's state. One shared `Till` holds
// the lookups, the storing of orders and the sums, and the register functions hang their handlers
// on it. An order comes in through `storeOrder`, is changed in place by the item, payment and
// table handlers, and is read back through `tab`, `receiptData` and `shiftFigures`, which work
// their sums out anew on each call. Stored orders are handed out as references, and storing
// another order may move them, so a reference must not be used across `storeOrder`.
const char *const OrderStatuses[] = {"new", "in_progress", "ready", "completed", "cancelled"};
// Items have no `completed` or `cancelled`. `ready` and `served` are the two that count as cooked
// in `allCooked` and `prepStateOf`, so a new status needs a look at both.
const char *const ItemStatuses[] = {"new", "in_progress", "ready", "served"};

// The length is taken from the array itself, so a status added to one of the lists above needs no
// change here. The comparison is exact, including case.
template<size_t N>
bool oneOf(const QString &value, const char *const (&options)[N])
{
    for (const char *o : options)
        if (value == QLatin1String(o))
            return true;
    return false;
}

// The member, or null when absent (a reference that outlives the expression, unlike a copy).
const value &memberOf(const object &o, const char *key)
{
    // One null that lives as long as the program, so the reference returned stays valid. An absent
    // member and one that is null look the same to the caller, which hands either to `asArray`
    // with the field's name.
    static const value null;
    const auto it = o.find(key);
    return it == o.end() ? null : it->value();
}

// A missing number counts as 0, so sums can take in optional fields such as `tip`, `discount` or
// `rounding` without testing for them first.
qint64 intOf(const object &o, const char *key)
{
    return json::optionalInt(o, key).value_or(0);
}

// The quantity is read as a fraction because goods are also sold by weight. Without a quantity the
// line is worth 0 here; `storeOrder` therefore writes 1 into a line that came without one.
qint64 itemAmount(const object &item)
{
    return lineAmount(intOf(item, "unitPrice"), json::optionalDouble(item, "quantity").value_or(0));
}

// Adds up the amounts whatever the method. Entries that are not objects are passed over, and a
// payment without an amount adds 0.
qint64 paymentsSum(const array &payments)
{
    qint64 sum = 0;
    for (const auto &p : payments)
        if (p.is_object())
            sum += intOf(p.as_object(), "amount");
    return sum;
}

// Keeps no data of its own: `s` refers to the server, which must outlive it, and the lookups go
// back to the state on each call, so handlers that share one `Till` see each other's changes at
// once. The pointers and references it returns lead into JSON objects, whose members may move when
// a new one is added. Take them late, and look them up again after storing something.
class Till
{
public:
    explicit Till(StandinServer &server)
        : s(server)
    {
        for (const char *name : {"orders",
                                 "shifts",
                                 "cashOps",
                                 "refunds",
                                 "closedTabs",
                                 "attendance",
                                 "reservations",
                                 "customers",
                                 "guestPayments",
                                 "counters"})
            area(s, name);
        // The venue's customers are keyed by their own id, the same way as those the till adds
        // later, so both are found by one search.
        auto &customers = area(s, "customers");
        for (const auto &c : json::arrayOrEmpty(s.venue(), "customers"))
            customers[c.at("id").as_string()] = c;
        // The sample bookings start a while after the server does, so they stay ahead.
        auto &reservations = area(s, "reservations");
        for (const auto &r : json::arrayOrEmpty(s.venue(), "reservations")) {
            object rec = r.as_object();
            // The venue gives the start as minutes from now, 60 when it says nothing. With the
            // server started at 10:00 UTC, 90 becomes 11:30 UTC. The minutes are then erased, as
            // they mean nothing later on.
            const qint64 minutes = json::optionalInt(rec, "startsInMinutes").value_or(60);
            rec.erase("startsInMinutes");
            rec["startsAt"] = json::jstr(
                QDateTime::currentDateTimeUtc().addSecs(minutes * 60).toString(Qt::ISODateWithMs));
            reservations[rec.at("id").as_string()] = std::move(rec);
        }
    }

    StandinServer &s;

    // Keyed by client id and walked in the order of arrival, since boost::json objects keep that
    // order as long as nothing is erased. `tab` and the closing of a table rely on it when they
    // take the front order as the table's first.
    object &orders() { return area(s, "orders"); }
    object &shifts() { return area(s, "shifts"); }

    // The server stands for one location. Handlers call this before they read or store anything,
    // so a request for another place gets a 404 and changes nothing.
    void requireLocation(const QString &locationId)
    {
        if (locationId != s.locationId())
            refuseWithMessage(404, "location not found");
    }

    // Serves as a check and as a lookup: some handlers need the name or id of the member, others
    // drop the result and just want unknown users turned away with 403.
    const object &requireStaff(const QString &userId)
    {
        const object *staff = staffMember(s, userId);
        if (!staff)
            refuse(403, "Пользователь не найден");
        return *staff;
    }

    // Lets in the owner, or a member with the `staff.manage` permission, matched as whole text. An
    // unknown user gets the same answer as a known one without the right.
    void requireManager(const QString &userId)
    {
        const object *staff = staffMember(s, userId);
        if (!staff)
            refuseWithMessage(403, "Нет доступа");
        const bool owner = text(*staff, "role") == QLatin1String("owner");
        bool manages = false;
        for (const auto &p : json::arrayOrEmpty(*staff, "permissions"))
            manages |= p.is_string() && p.as_string() == "staff.manage";
        if (!owner && !manages)
            refuseWithMessage(403, "Нет доступа");
    }

    // Null when the menu has no such table. Handlers turn that into a 404, while `storeOrder`
    // simply leaves the table's name out.
    const object *table(const QString &tableId)
    {
        for (const auto &t : json::arrayOrEmpty(s.menu(), "tables"))
            if (json::optionalString(t.as_object(), "id") == tableId)
                return &t.as_object();
        return nullptr;
    }

    // A bill the waiter took in cash: what the waiter owes the till, on the office's list of
    // waiter debts.
    void addWaiterDebt(const QString &tableId,
                       const object &order,
                       const array &payments,
                       const QString &userId)
    {
        // Payments of other methods are left out: 50000 as `waiter_cash` beside 30000 as `cash`
        // makes a debt of 50000. The flag is separate from the sum, so a `waiter_cash` payment of
        // 0 still makes a row.
        qint64 amount = 0;
        bool waiterCash = false;
        for (const auto &p : payments)
            if (p.is_object() && text(p.as_object(), "method") == QLatin1String("waiter_cash")) {
                waiterCash = true;
                amount += intOf(p.as_object(), "amount");
            }
        if (!waiterCash)
            return;
        // The list lives in the `office` area of the same state. It is made on first use, or again
        // when something other than an array is found under its name.
        auto &office = area(s, "office");
        if (!office.contains("waiter-debts") || !office.at("waiter-debts").is_array())
            office["waiter-debts"] = array();
        // The debt must be recorded even when the names cannot be found: an unknown waiter is
        // shown by id, and an unknown table or a missing order number as null.
        const object *waiter = staffMember(s, userId);
        const object *t = table(tableId);
        office["waiter-debts"].as_array().push_back(
            object{{"id", json::jstr(nextId(s, "wd"))},
                   {"waiterId", json::jstr(userId)},
                   {"waiterName", waiter ? waiter->at("name") : value(json::jstr(userId))},
                   {"tableName", t && t->contains("name") ? t->at("name") : value(nullptr)},
                   {"orderNumber", order.contains("number") ? order.at("number") : value(nullptr)},
                   {"amount", amount},
                   {"createdAt", nowIso()},
                   {"settled", false}});
    }

    const object *product(const QString &productId)
    {
        for (const auto &p : json::arrayOrEmpty(s.menu(), "products"))
            if (json::optionalString(p.as_object(), "id") == productId)
                return &p.as_object();
        return nullptr;
    }

    // What the kitchen display reads of an item, from the line and its product.
    void kitchenFields(object &item, const object &line, const QString &productId)
    {
        // A product no longer on the menu gives null, and then just the line's own `note` and
        // `portion` are copied. Nulls are skipped, so an item lacks such a field altogether.
        const object *p = product(productId);
        const auto copy = [&](const object *from, const char *key) {
            if (from && from->contains(key) && !from->at(key).is_null())
                item[key] = from->at(key);
        };
        copy(p, "station");
        copy(p, "type");
        copy(p, "cookTimeMinutes");
        copy(&line, "note");
        copy(&line, "portion");
        // A unit matters on the kitchen display when goods are weighed. `pcs` and its Russian form
        // mean pieces and set nothing; `kg` becomes the item's `weightUnit`.
        const QString unit = p ? text(*p, "unit") : QString();
        if (!unit.isEmpty() && unit != QLatin1String("pcs") && unit != QStringLiteral("шт"))
            item["weightUnit"] = json::jstr(unit);
    }

    // The order's waiter by name and the location's thresholds of the kitchen display.
    void kitchenFields(object &order)
    {
        // An order without a waiter, or with one who is not among the staff, gets no `waiterName`;
        // the order is stored all the same.
        if (const auto waiterId = json::optionalString(order, "waiterId"))
            if (const object *staff = staffMember(s, *waiterId))
                order["waiterName"] = staff->at("name");
        const auto &location = s.venue().at("location").as_object();
        // The location's settings fill in only what the order lacks, so a value posted with the
        // order wins over the location's own.
        if (const auto it = location.find("kitchenDisplay");
            it != location.end() && it->value().is_object())
            for (const auto &kv : it->value().as_object())
                if (!order.contains(kv.key()))
                    order[kv.key()] = kv.value();
        // A table's guests are the largest count among its orders, so an order that does not say
        // how many counts as one guest.
        if (!order.contains("guestCount") || order.at("guestCount").is_null())
            order["guestCount"] = 1;
    }

    // What has been refunded on an order.
    qint64 refunded(const object &order)
    {
        // Refunds are matched by the server's order id, which the refund route writes into them,
        // and not by the client id. The walk covers the whole area, so several refunds of one
        // order add up.
        qint64 sum = 0;
        for (const auto &kv : area(s, "refunds"))
            if (kv.value().as_object().at("orderId") == order.at("id"))
                sum += intOf(kv.value().as_object(), "amount");
        return sum;
    }

    // Paid as every list of the till reads it: marked paid, or its payments cover the order's
    // total with its service charge and tip.
    static bool isPaid(const object &order) { return orderBalance(order).paidUp; }

    // The fiscal registration of the sample: every third receipt is still queued, the one after
    // it is not registered at all, the rest went through.
    static std::optional<QString> fiscalStatus(const object &order)
    {
        // By remainder: orders 1, 4 and 7 read `sent`, 2 and 5 `pending`, 3 and 6 have no status.
        // An order without a number counts as 0 and has none either.
        switch (intOf(order, "number") % 3) {
        case 1:
            return QStringLiteral("sent");
        case 2:
            return QStringLiteral("pending");
        default:
            return std::nullopt;
        }
    }

    // What the guest was charged and not refunded, as the receipt journal lists it: the order's
    // total with the service charge and the tip that travel beside it (the receipt data keep them
    // apart), less what was refunded on it.
    qint64 receiptTotal(const object &order) { return orderTotal(order) - refunded(order); }

    // A row of the receipt journal.
    object receiptRow(const object &order)
    {
        object row{{"id", order.at("id")},
                   {"number", order.at("number")},
                   {"createdAt", order.at("createdAt")},
                   {"total", receiptTotal(order)}};
        // An unregistered receipt has no `fiscalStatus` key at all, which differs from a key that
        // holds null.
        if (const auto status = fiscalStatus(order))
            row["fiscalStatus"] = json::jstr(*status);
        return row;
    }

    // The receipt data of a paid order: its lines, payments and sums, the receipt layout, and
    // the fiscal data of a registered receipt. `total` is what is left after refunds.
    object receiptData(const object &order, const object &user)
    {
        array items;
        for (const auto &i : json::arrayOrEmpty(order, "items")) {
            const object &item = i.as_object();
            // An item's name is either plain text or an object by language. The receipt takes the
            // Russian text of the latter, and an item with neither is printed with an empty name.
            QString name;
            if (const auto it = item.find("name"); it != item.end()) {
                if (it->value().is_string())
                    name = json::qstr(it->value().get_string());
                else if (it->value().is_object())
                    name = json::optionalString(it->value().get_object(), "ru").value_or(QString());
            }
            object line{{"name", json::jstr(name)},
                        {"quantity", item.contains("quantity") ? item.at("quantity") : value(1)},
                        {"unitPrice", intOf(item, "unitPrice")}};
            // Only the names of modifiers go on the receipt; one without a name is passed over.
            // The key is left out when none remain.
            array modifiers;
            for (const auto &m : json::arrayOrEmpty(item, "modifiers"))
                if (m.is_object())
                    if (const auto mn = m.as_object().find("name"); mn != m.as_object().end())
                        modifiers.push_back(object{{"name", mn->value()}});
            if (!modifiers.empty())
                line["modifiers"] = std::move(modifiers);
            // The details below come from the menu as it is now. A product that has left the menu
            // still gets its line, with the name and price stored in the order, but without
            // variant, weight unit and codes.
            if (const object *p = product(text(item, "productId"))) {
                if (const auto variantId = json::optionalString(item, "variantId"))
                    for (const auto &v : json::arrayOrEmpty(*p, "variants"))
                        if (json::optionalString(v.as_object(), "id") == *variantId)
                            if (const auto vn = v.as_object().find("name");
                                vn != v.as_object().end() && vn->value().is_object())
                                line["variantName"] = json::jstr(
                                    json::optionalString(vn->value().get_object(), "ru")
                                        .value_or(QString()));
                // Goods sold by weight must show a unit, so an empty one falls back to `kg`. Other
                // goods get no `weightUnit`.
                if (json::boolOr(*p, "soldByWeight", false))
                    line["weightUnit"] = json::jstr(
                        text(*p, "unit").isEmpty() ? QStringLiteral("kg") : text(*p, "unit"));
                for (const char *code : {"packageCode", "ikpuCode"})
                    if (p->contains(code))
                        line[code] = p->at(code);
            }
            items.push_back(std::move(line));
        }
        // Worked out from the lines, so it is the sum before the discount. The discount, rounding,
        // service charge and tip are listed beside it.
        qint64 subtotal = 0;
        for (const auto &i : json::arrayOrEmpty(order, "items"))
            subtotal += itemAmount(i.as_object());
        // Prepayments come first, then the payments at the till, as one list. Both are needed for
        // the receipt's payments to cover its total.
        array payments;
        for (const char *key : {"prepayments", "payments"})
            for (const auto &p : json::arrayOrEmpty(order, key))
                if (p.is_object())
                    payments.push_back(object{{"method", p.as_object().at("method")},
                                              {"amount", intOf(p.as_object(), "amount")}});
        // The order's own cashier is printed if still among the staff, else the user who asked for
        // the receipt.
        const object *cashier = staffMember(s, text(order, "cashierId"));
        // The total here is the order's less its refunds: 100000 with 20000 refunded gives 80000.
        // Tip and service charge are not in it, unlike in `receiptTotal`, because they are given
        // as separate fields.
        object data{{"orderNumber", order.at("number")},
                    {"createdAt", order.at("createdAt")},
                    {"locationName", s.menu().at("locationName")},
                    {"cashierName", cashier ? cashier->at("name") : user.at("name")},
                    {"items", std::move(items)},
                    {"payments", std::move(payments)},
                    {"subtotal", subtotal},
                    {"discount", intOf(order, "discount")},
                    {"rounding", intOf(order, "rounding")},
                    {"serviceCharge", intOf(order, "serviceCharge")},
                    {"tip", intOf(order, "tip")},
                    {"total", intOf(order, "total") - refunded(order)}};
        if (const auto it = s.menu().find("receiptSettings"); it != s.menu().end())
            data["settings"] = it->value();
        // Without a status the comparison is false, so pending and unregistered receipts get no
        // fiscal fields. The sign is built from the order number padded to eight digits: order 7
        // gives 329100000007.
        if (fiscalStatus(order) == QLatin1String("sent")) {
            const QString number = QString::number(intOf(order, "number"));
            data["fiscalTerminal"] = "EP000000000123";
            data["fiscalReceiptNo"] = json::jstr(number);
            data["fiscalSign"]
                = json::jstr(QStringLiteral("3291") + number.rightJustified(8, QLatin1Char('0')));
            data["fiscalQrUrl"]
                = json::jstr(QStringLiteral("http://127.0.0.1/fiscal/check?n=") + number);
        }
        return data;
    }

    // Gives an object by language in either case, with a question mark for an unknown product, so
    // an item named from here has the same kind of name as a line that brought its own.
    object productName(const QString &productId)
    {
        for (const auto &p : json::arrayOrEmpty(s.menu(), "products"))
            if (json::optionalString(p.as_object(), "id") == productId)
                if (const auto it = p.as_object().find("name");
                    it != p.as_object().end() && it->value().is_object())
                    return it->value().as_object();
        return object{{"ru", "?"}};
    }

    // By server id, or by "client:<uuid>" for an order known by its client UUID.
    object *findOrder(const QString &ref)
    {
        auto &all = orders();
        // The prefix is seven characters long, which `mid(7)` cuts off; the rest is the key of the
        // area, so this form is a direct lookup. A server id is not a key and needs the walk
        // below.
        if (ref.startsWith(QLatin1String("client:"))) {
            const auto it = all.find(ref.mid(7).toStdString());
            return it == all.end() ? nullptr : &it->value().as_object();
        }
        for (auto &kv : all)
            if (json::optionalString(kv.value().as_object(), "id") == ref)
                return &kv.value().as_object();
        return nullptr;
    }

    // The two refusals mean different things to the till. An order named by client id may still be
    // on its way, so it gets 409 with `order_not_synced` and can be tried again; an unknown server
    // id is a plain 404.
    object &requireOrder(const QString &ref)
    {
        object *order = findOrder(ref);
        if (!order) {
            if (ref.startsWith(QLatin1String("client:")))
                refuse(409, "Заказ ещё не получен", "order_not_synced");
            refuse(404, "Заказ не найден");
        }
        return *order;
    }

    // Opening a shift is refused while another is open, so the first one found is the one. Null
    // means that the till has no open shift.
    object *openShift()
    {
        for (auto &kv : shifts()) {
            auto &shift = kv.value().as_object();
            if (text(shift, "status") == QLatin1String("open"))
                return &shift;
        }
        return nullptr;
    }

    // A shift the till names: an offline shift not yet received must wait for its opening.
    object &requireShift(const QString &shiftId)
    {
        const auto it = shifts().find(shiftId.toStdString());
        if (it == shifts().end()) {
            if (shiftId.startsWith(QLatin1String("off_")))
                refuse(409, "Смена ещё не получена", "shift_not_synced");
            refuse(404, "Смена не найдена");
        }
        return it->value().as_object();
    }

    // The rule itself is in `orderIsOpen`, which the merging of orders uses too. Change it there,
    // or the two will no longer agree on which orders are at a table.
    static bool isOpen(const object &order) { return orderIsOpen(order); }

    // Every item of the order ready or served.
    static bool allCooked(const object &order)
    {
        const array &items = json::arrayOrEmpty(order, "items");
        // An order without items starts as not cooked; otherwise the empty loop would report it as
        // cooked, and the item status route would move it on. An entry that is not an object
        // counts as not cooked.
        bool all = !items.empty();
        for (const auto &item : items) {
            const QString st = item.is_object() ? text(item.as_object(), "prepStatus") : QString();
            all &= st == QLatin1String("ready") || st == QLatin1String("served");
        }
        return all;
    }

    // An order the venue still works on: open, or a table's order whose bill was closed while the
    // kitchen still cooks it (it leaves the table, not the kitchen).
    static bool isActive(const object &order)
    {
        const QString status = text(order, "status");
        // Closing a table sets `closed` but leaves the status of an order still being cooked, for
        // example `in_progress`. This second half keeps such an order in the active list until its
        // dishes are done and it becomes `completed`.
        return isOpen(order)
               || (json::boolOr(order, "closed", false) && status != QLatin1String("cancelled")
                   && status != QLatin1String("completed"));
    }

    // An order with a dish the kitchen cooks, still open.
    static bool kitchenOrder(const object &order)
    {
        if (!isOpen(order))
            return false;
        // A cook time above 0 makes a dish the kitchen's. An order of items without one, such as
        // bottled drinks, is no kitchen order and can be completed as soon as it is paid.
        for (const auto &item : json::arrayOrEmpty(order, "items"))
            if (item.is_object() && intOf(item.as_object(), "cookTimeMinutes") > 0)
                return true;
        return false;
    }

    // The order as the lists show it: the prepaid sum beside the prepayments.
    static object listed(object order)
    {
        // The order is taken by value, so the sum is added to a copy and not stored, where it
        // would go stale with the next prepayment.
        if (!order.contains("prepaid"))
            order["prepaid"] = paymentsSum(json::arrayOrEmpty(order, "prepayments"));
        return order;
    }

    // A delivery as the deliveries list shows it: its status, address and courier at the top.
    object listedDelivery(const object &order)
    {
        // The caller must have checked that the order has a `delivery`, since `at` throws without
        // it. One that is not an object is read as empty and gives the status `new`.
        object row = listed(order);
        const auto &delivery = order.at("delivery");
        const object info = delivery.is_object() ? delivery.as_object() : object();
        row["deliveryStatus"] = info.contains("status") ? info.at("status") : value("new");
        // What the order says itself wins: a `customerName` on the order is not replaced by the
        // one in its delivery.
        for (const char *key : {"address", "at", "customerName", "phone"})
            if (info.contains(key) && !row.contains(key))
                row[key] = info.at(key);
        if (const auto courierId = json::optionalString(info, "courierId"))
            if (const object *courier = staffMember(s, *courierId))
                row["courierName"] = courier->at("name");
        return row;
    }

    // What a refund can draw on. Prepayments count as well as payments; the shares of a table bill
    // still open are kept under another name and do not count yet.
    static qint64 paid(const object &order)
    {
        return paymentsSum(json::arrayOrEmpty(order, "payments"))
               + paymentsSum(json::arrayOrEmpty(order, "prepayments"));
    }

    // To be called after items are added or removed. Lines of 30000 and 20000 with a discount of
    // 5000 give 45000. Tip, service charge and rounding stay outside, in fields of their own.
    static void recomputeTotal(object &order)
    {
        qint64 total = 0;
        for (const auto &item : json::arrayOrEmpty(order, "items"))
            total += itemAmount(item.as_object());
        order["total"] = total - intOf(order, "discount");
    }

    // The number the till gave the order, unless another order of its shift has it already
    // (two tills of one shift): then one above the shift's highest. An order of no shift or
    // without a till number gets the server's running number.
    qint64 orderNumber(const object &posted)
    {
        const auto shiftId = json::optionalString(posted, "shiftId");
        // A number counts as the till's own if it is a whole number from 1 up. This must run
        // before the order is stored, or the order would find its own number taken.
        const value *own = posted.if_contains("number");
        if (!shiftId || !own || !own->is_int64() || own->get_int64() < 1)
            return area(s, "counters").at("ord").as_int64();
        // With 1, 2 and 3 in the shift, a posted 3 becomes 4 and a posted 7 stays 7. Orders of
        // other shifts are passed over, so numbers may repeat from shift to shift.
        bool taken = false;
        qint64 highest = 0;
        for (const auto &kv : orders()) {
            const auto &other = kv.value().as_object();
            if (json::optionalString(other, "shiftId") != shiftId)
                continue;
            const qint64 n = intOf(other, "number");
            taken |= n == own->get_int64();
            highest = std::max(highest, n);
        }
        return taken ? highest + 1 : own->get_int64();
    }

    // Turns a posted order into a stored one. It starts from a copy, so fields not known here are
    // kept, then sets id, number and status itself and builds `items` from the posted `lines`. It
    // does not look for an order already stored under the same client id and would replace it; the
    // POST route checks that first.
    object storeOrder(object posted)
    {
        const QString clientUuid = json::requiredString(posted, "clientUuid");
        object order = posted;
        // The id is drawn before the number, since `orderNumber` may read the `ord` counter, and
        // with `at`, which throws if the counter is missing.
        order["id"] = json::jstr(nextId(s, "ord"));
        order["number"] = orderNumber(posted);
        order["status"] = "new";
        array items;
        for (const auto &l : json::arrayOrEmpty(posted, "lines")) {
            const auto &line = json::asObject(l, "line");
            object item;
            // A line gets an id of its own, by which it is later marked ready, moved or removed.
            // Two lines of the same product therefore stay apart.
            item["id"] = json::jstr(nextId(s, "it"));
            const QString productId = text(line, "productId");
            item["productId"] = json::jstr(productId);
            // The name the till sent is kept, so the item reads as it was sold even if the menu
            // changes. The menu is asked only when the line has no name by language.
            item["name"] = line.contains("name") && line.at("name").is_object()
                               ? line.at("name")
                               : value(productName(productId));
            item["quantity"] = line.contains("quantity") ? line.at("quantity") : value(1);
            item["unitPrice"] = intOf(line, "unitPrice");
            item["modifiers"] = json::arrayOrEmpty(line, "modifiers");
            if (const auto variant = json::optionalString(line, "variantId"))
                item["variantId"] = json::jstr(*variant);
            item["guest"] = line.contains("guest") ? line.at("guest") : value(nullptr);
            item["course"] = line.contains("course") ? line.at("course") : value(nullptr);
            item["prepStatus"] = "new";
            kitchenFields(item, line, productId);
            items.push_back(std::move(item));
        }
        order["items"] = std::move(items);
        // A total sent by the till is kept as it is, even if the lines would add up to something
        // else. It is worked out only when none came.
        if (!posted.contains("total"))
            recomputeTotal(order);
        // A sale paid at the till arrives with its payments: it is paid from the start.
        if (orderBalance(order).paidUp && !json::boolOr(order, "paid", false)) {
            order["paid"] = true;
            order["paidAt"] = nowIso();
        }
        // An order made offline arrives later than it was taken and brings its own time, which
        // must stay: waiting times and the opening of the table are counted from it.
        if (!order.contains("createdAt"))
            order["createdAt"] = nowIso();
        kitchenFields(order);
        // The local `table` hides the method of the same name, hence `this->`. A table missing
        // from the menu leaves the order without a `tableName`.
        if (const auto table = json::optionalString(posted, "tableId"))
            if (const object *t = this->table(*table))
                order["tableName"] = t->at("name");
        // What is returned is a copy. A caller that wants to change the stored order has to look
        // it up again by client id, as the moving of items and the sample orders do.
        orders()[clientUuid.toStdString()] = order;
        return order;
    }

    // Gives copies, in order of arrival. Closing a table goes back to the stored orders through
    // their `clientUuid` before it changes them.
    array tabOrders(const QString &tableId)
    {
        array out;
        for (const auto &kv : orders()) {
            const auto &order = kv.value().as_object();
            if (json::optionalString(order, "tableId") == tableId && isOpen(order))
                out.push_back(order);
        }
        return out;
    }

    // Builds the bill of a table from its open orders on each call; nothing of it is stored except
    // what guests have paid. The table list, the tab itself and the payment of one guest's share
    // use it, so they agree on the sums.
    object tab(const QString &tableId)
    {
        const array list = tabOrders(tableId);
        qint64 total = 0, discount = 0, prepaid = 0, guestCount = 0;
        QString openedAt;
        // A map sorted by guest number, so guests are listed as 1, 2, 10 whatever the order of
        // their lines. A guest appears once he has a line.
        std::map<qint64, qint64> subtotal;
        for (const auto &o : list) {
            const auto &order = o.as_object();
            total += intOf(order, "total");
            discount += intOf(order, "discount");
            prepaid += paymentsSum(json::arrayOrEmpty(order, "prepayments"));
            // The largest count, not the sum: rounds posted with 2 and then 4 guests are a table
            // of 4, as the same people order again.
            guestCount = std::max(guestCount, intOf(order, "guestCount"));
            const QString created = text(order, "createdAt");
            // The times are compared as text, which gives the earliest one as long as they share
            // one ISO format and zone.
            if (openedAt.isEmpty() || created < openedAt)
                openedAt = created;
            // A line of no guest is the first guest's, as the till splits a bill.
            for (const auto &i : json::arrayOrEmpty(order, "items")) {
                const auto &item = i.as_object();
                subtotal[json::optionalInt(item, "guest").value_or(1)] += itemAmount(item);
            }
        }
        // Kept by table id, then by guest number as text, the form in which closing a guest's
        // share writes it.
        const auto &paidByGuest = area(s, "guestPayments");
        const auto tablePaid = paidByGuest.find(tableId.toStdString());
        array guests;
        for (const auto &[guest, sub] : subtotal) {
            qint64 paidNow = 0;
            if (tablePaid != paidByGuest.end())
                paidNow = json::optionalInt(tablePaid->value().as_object(), std::to_string(guest))
                              .value_or(0);
            // What remains stops at 0. A guest who paid 60000 for 50000 has nothing left to pay,
            // and the extra 10000 does not lower what the others still owe.
            guests.push_back(object{{"guest", guest},
                                    {"subtotal", sub},
                                    {"owed", sub},
                                    {"paid", paidNow},
                                    {"remaining", std::max<qint64>(0, sub - paidNow)}});
        }
        object tab{{"tableId", json::jstr(tableId)},
                   {"orders", list},
                   {"total", total},
                   {"discount", discount},
                   {"prepaid", prepaid},
                   {"guests", std::move(guests)},
                   {"openedAt", openedAt.isEmpty() ? value(nullptr) : value(json::jstr(openedAt))},
                   {"guestCount", guestCount}};
        // The waiters who served the table, the venue, the bill's number (its first order's) and
        // the lowest course still held back: lines of a course from 2 up not fired yet (lines
        // without a course, and the first course, go to the kitchen with their order).
        array servedBy;
        // Remembers the names already listed, so a waiter who took three rounds is shown once, in
        // the place of the first.
        QStringList names;
        std::optional<qint64> held;
        for (const auto &o : list) {
            const auto &order = o.as_object();
            if (const object *w = staffMember(s, text(order, "waiterId"))) {
                const QString name = text(*w, "name");
                if (!names.contains(name)) {
                    names << name;
                    servedBy.push_back(json::jstr(name));
                }
            }
            // Looks for the lowest course not sent to the kitchen. With courses 1, 2 and 3, of
            // which 2 has been fired, 3 is held; once 3 is fired too, the key is left out below.
            for (const auto &i : json::arrayOrEmpty(order, "items")) {
                const auto &item = i.as_object();
                const auto course = json::optionalInt(item, "course");
                const bool fired = item.contains("firedAt") && !item.at("firedAt").is_null();
                if (course && *course >= 2 && !fired && (!held || *course < *held))
                    held = *course;
            }
        }
        tab["servedBy"] = std::move(servedBy);
        tab["locationName"]
            = s.menu().contains("locationName") ? s.menu().at("locationName") : value(nullptr);
        // The number comes from the front order, so it stays the same while more rounds are added.
        // A free table has no orders and no such key.
        if (!list.empty() && list.front().as_object().contains("number"))
            tab["visitNumber"] = list.front().as_object().at("number");
        if (held)
            tab["heldCourse"] = *held;
        return tab;
    }

    // The kitchen state of a table's open orders, from its items' cook times: "ready" when every
    // item is ready, "late" once an item still cooking has taken its cook time, "warn" from three
    // quarters of it, else "normal". An item waits from its firing (its order's time unless fired
    // later); an item of a later course not fired yet is not cooking.
    static QString prepStateOf(const array &orders, const QDateTime &now)
    {
        // `any` is needed because `allReady` stays true when there are no items; without it an
        // empty table would read as ready instead of normal.
        bool any = false, allReady = true, late = false, warn = false;
        for (const auto &o : orders) {
            const auto &order = o.as_object();
            for (const auto &i : json::arrayOrEmpty(order, "items")) {
                const auto &item = i.as_object();
                any = true;
                const QString st = text(item, "prepStatus");
                if (st == QLatin1String("ready") || st == QLatin1String("served"))
                    continue;
                // Set before the tests below, so an item that is held back or has no cook time
                // still keeps the table from reading as ready, although it cannot make it late.
                allReady = false;
                const bool fired = item.contains("firedAt") && !item.at("firedAt").is_null();
                if (!fired && json::optionalInt(item, "course").value_or(1) > 1)
                    continue;
                const qint64 cook = json::optionalInt(item, "cookTimeMinutes").value_or(0);
                // A fired item waits from its firing, another one from the time of its order.
                // Without a readable time there is nothing to measure, and the item is passed
                // over.
                const QDateTime from = QDateTime::fromString(
                    fired ? text(item, "firedAt") : text(order, "createdAt"), Qt::ISODateWithMs);
                if (cook <= 0 || !from.isValid())
                    continue;
                const qint64 waited = from.secsTo(now);
                // Whole seconds are compared and nothing is divided, so nothing is rounded. A dish
                // of 20 minutes, 1200 seconds, warns from 900 on (3600 against 3600) and is late
                // from 1200.
                late |= waited >= cook * 60;
                warn |= waited * 4 >= cook * 60 * 3;
            }
        }
        // The order of these tests is the ranking: an item that is late is also past three
        // quarters of its time, so late must be asked before warn.
        if (any && allReady)
            return QStringLiteral("ready");
        if (late)
            return QStringLiteral("late");
        return warn ? QStringLiteral("warn") : QStringLiteral("normal");
    }

    // The shift's figures as the server's X report gives them: the stand-in's own totals first,
    // then the report the till prints (all money in minor units).
    object shiftFigures(const object &shift)
    {
        const QString shiftId = text(shift, "id");
        qint64 cashSales = 0, otherSales = 0, ordersCount = 0, deposits = 0, withdrawals = 0;
        qint64 tips = 0, serviceCharge = 0, refunds = 0, cashRefunds = 0;
        object byMethod;
        // Refunds name their order and not their shift, so the ids of the shift's orders are
        // gathered here and used to pick the refunds below. A refund therefore counts in the shift
        // of its order, whenever it was made.
        QSet<QString> shiftOrders;
        for (const auto &kv : orders()) {
            const auto &order = kv.value().as_object();
            // Cancelled orders are left out with their payments, tips and refunds. Unpaid ones are
            // counted in, though they add no sales yet.
            if (text(order, "shiftId") != shiftId
                || text(order, "status") == QLatin1String("cancelled"))
                continue;
            ++ordersCount;
            shiftOrders.insert(text(order, "id"));
            tips += intOf(order, "tip");
            serviceCharge += intOf(order, "serviceCharge");
            for (const char *list : {"payments", "prepayments"})
                for (const auto &p : json::arrayOrEmpty(order, list)) {
                    const auto &payment = p.as_object();
                    // Just `cash` counts as money in the drawer. The other methods, `waiter_cash`
                    // among them, go to the other sales, so they do not raise the cash expected at
                    // closing.
                    const QString method = text(payment, "method");
                    (method == QLatin1String("cash") ? cashSales : otherSales)
                        += intOf(payment, "amount");
                    const std::string key = method.toStdString();
                    // `at` throws on a missing key, so the first payment of a method starts from
                    // 0. The sums are kept under the method's own name, so a new method needs no
                    // change here.
                    byMethod[key] = (byMethod.contains(key) ? byMethod.at(key).as_int64() : 0)
                                    + intOf(payment, "amount");
                }
        }
        for (const auto &kv : area(s, "refunds")) {
            const auto &refund = kv.value().as_object();
            if (!shiftOrders.contains(text(refund, "orderId")))
                continue;
            refunds += intOf(refund, "amount");
            if (text(refund, "method") == QLatin1String("cash"))
                cashRefunds += intOf(refund, "amount");
        }
        // Whatever is not a deposit is taken as a withdrawal. The cash route lets in just these
        // two types, and a third one would have to be told apart here.
        for (const auto &kv : area(s, "cashOps")) {
            const auto &op = kv.value().as_object();
            if (text(op, "shiftId") != shiftId)
                continue;
            (text(op, "type") == QLatin1String("deposit") ? deposits : withdrawals)
                += intOf(op, "amount");
        }
        // What should be in the drawer: 100000 at opening, 50000 of cash sales, 20000 put in,
        // 30000 taken out and 10000 refunded in cash make 130000.
        const qint64 expected
            = intOf(shift, "openingCash") + cashSales + deposits - withdrawals - cashRefunds;
        // Sales before refunds, which are reported beside it. The average check below is rounded
        // to the nearest unit by adding half the count first: 200 over 3 orders gives 201 / 3 =
        // 67. Without orders it is 0, which also avoids dividing by zero.
        const qint64 revenue = cashSales + otherSales;
        return object{
            {"shiftId", json::jstr(shiftId)},
            {"openingCash", intOf(shift, "openingCash")},
            {"ordersCount", ordersCount},
            {"cashSales", cashSales},
            {"otherSales", otherSales},
            {"total", revenue},
            {"deposits", deposits},
            {"withdrawals", withdrawals},
            {"expectedCash", expected},
            {"locationName",
             s.menu().contains("locationName") ? s.menu().at("locationName") : value(nullptr)},
            {"openedAt", shift.contains("openedAt") ? shift.at("openedAt") : value(nullptr)},
            {"revenue", revenue},
            {"orderCount", ordersCount},
            {"averageCheck", ordersCount ? (revenue + ordersCount / 2) / ordersCount : 0},
            {"tips", tips},
            {"serviceCharge", serviceCharge},
            {"refunds", refunds},
            {"byMethod", std::move(byMethod)},
            {"cashRefunds", cashRefunds}};
    }

    // Staff members with an open attendance record, as id and name.
    array clockedIn()
    {
        // A record without `clockedOutAt`, or with null in it, means the person is still at work.
        // Records of people no longer among the staff are passed over, as there is no name to
        // show.
        array list;
        for (const auto &kv : area(s, "attendance")) {
            const auto &rec = kv.value().as_object();
            if (rec.contains("clockedOutAt") && !rec.at("clockedOutAt").is_null())
                continue;
            if (const object *staff = staffMember(s, text(rec, "userId")))
                list.push_back(object{{"id", staff->at("id")}, {"name", staff->at("name")}});
        }
        return list;
    }

    // The answer of a close: the closed shift with its Z report.
    object closeReport(const object &shift)
    {
        object report = shift;
        // What the shift holds already wins over the figures worked out now. The expected cash
        // stored at closing is kept, so a refund made on one of its orders later does not change
        // it in the report.
        for (const auto &kv : shiftFigures(shift))
            if (!report.contains(kv.key()))
                report[kv.key()] = kv.value();
        // Below zero when money is missing: 95000 counted against 100000 expected gives -5000.
        report["discrepancy"] = intOf(shift, "countedCash") - intOf(shift, "expectedCash");
        return report;
    }
};

// The handlers capture `till` by value, so they share ownership and it lives as long as the routes
// do. The same holds for the other register functions.
void registerOrderRoutes(StandinServer &server, const std::shared_ptr<Till> &till)
{
    auto &http = server.http();
    const QString get = QStringLiteral("GET"), post = QStringLiteral("POST"),
                  patch = QStringLiteral("PATCH"), del = QStringLiteral("DELETE");

    http.route(get, QStringLiteral("/api/orders"), guarded([till](const HttpRequest &r) {
                   till->requireLocation(queryText(r, "locationId"));
                   array active;
                   // The test is `isActive` rather than `isOpen`, so the kitchen goes on seeing
                   // the dishes of a table that has already paid and left.
                   for (const auto &kv : till->orders())
                       if (Till::isActive(kv.value().as_object()))
                           active.push_back(Till::listed(kv.value().as_object()));
                   return answer(object{{"orders", std::move(active)}});
               }));

    http.route(get, QStringLiteral("/api/orders/unpaid"), guarded([till](const HttpRequest &r) {
                   till->requireLocation(queryText(r, "locationId"));
                   // Checks the kitchen closed that the guests did not pay, one an order.
                   array unpaid;
                   for (const auto &kv : till->orders()) {
                       const auto &order = kv.value().as_object();
                       const OrderBalance balance = orderBalance(order);
                       // `completed` with money still owed, for instance a delivery handed over
                       // without payment. An order with nothing due is left out, even if it is not
                       // marked as paid.
                       if (text(order, "status") != QLatin1String("completed") || balance.paidUp
                           || balance.due <= 0)
                           continue;
                       object check{{"orderIds", array{order.at("id")}},
                                    {"number", order.at("number")},
                                    {"total", balance.due}};
                       for (const char *key : {"tableId", "tableName"})
                           if (order.contains(key))
                               check[key] = order.at(key);
                       if (order.contains("createdAt"))
                           check["openedAt"] = order.at("createdAt");
                       array items;
                       for (const auto &i : json::arrayOrEmpty(order, "items")) {
                           object item;
                           for (const char *key : {"quantity", "weightUnit", "name"})
                               if (i.as_object().contains(key))
                                   item[key] = i.as_object().at(key);
                           items.push_back(std::move(item));
                       }
                       check["items"] = std::move(items);
                       unpaid.push_back(std::move(check));
                   }
                   return answer(unpaid);
               }));

    http.route(get, QStringLiteral("/api/orders/deliveries"), guarded([till](const HttpRequest &r) {
                   till->requireLocation(queryText(r, "locationId"));
                   array deliveries;
                   for (const auto &kv : till->orders()) {
                       const object &order = kv.value().as_object();
                       // Delivered orders are `completed` and stay on this list; only cancelled
                       // ones drop off.
                       if (order.contains("delivery")
                           && text(order, "status") != QLatin1String("cancelled"))
                           deliveries.push_back(till->listedDelivery(order));
                   }
                   return answer(deliveries);
               }));

    http.route(post, QStringLiteral("/api/orders"), guarded([till](const HttpRequest &r) {
                   const object posted = bodyOf(r);
                   const auto clientUuid = json::optionalString(posted, "clientUuid");
                   // The client id is the key the order is stored under and the means of knowing
                   // it again, so without one nothing can be stored.
                   if (!clientUuid || clientUuid->isEmpty())
                       refuse(400, "clientUuid is required");
                   // Comes before the checks below, so an order sent again is acknowledged
                   // whatever those checks would say now. The flag goes into a copy, and the
                   // status is 200, where a new order gets 201.
                   if (const auto it = till->orders().find(clientUuid->toStdString());
                       it != till->orders().end()) {
                       object again = it->value().as_object();
                       again["duplicate"] = true; // acknowledged, not stored twice
                       return answer(again, 200);
                   }
                   till->requireLocation(json::requiredString(posted, "locationId"));
                   // Called for its check alone. `storeOrder` reads missing lines as none, so
                   // without this an order with no `lines` would be stored empty.
                   json::asArray(memberOf(posted, "lines"), "lines");
                   // An order may arrive before the opening of its offline shift. `requireShift`
                   // refuses it then, nothing is stored, and the same order can be sent again
                   // later.
                   if (const auto shiftId = json::optionalString(posted, "shiftId"))
                       till->requireShift(*shiftId);
                   // A round added to a table changes its bill: the pre-check printed is void.
                   if (const auto tableId = json::optionalString(posted, "tableId"))
                       clearTablePrecheck(till->s, *tableId);
                   return answer(till->storeOrder(posted), 201);
               }));

    http.route(
        post, QStringLiteral("/api/orders/:orderId/status"), guarded([till](const HttpRequest &r) {
            const object body = bodyOf(r);
            object &order = till->requireOrder(r.param(QStringLiteral("orderId")));
            const QString status = json::requiredString(body, "status");
            // The text must be one of the known statuses; which one the order has now does not
            // matter, so it can also be moved back.
            if (!oneOf(status, OrderStatuses))
                refuse(422, "Неизвестный статус");
            order["status"] = json::jstr(status);
            if (const auto reason = json::optionalString(body, "cancelReason"))
                order["cancelReason"] = json::jstr(*reason);
            return answer(order);
        }));

    http.route(post,
               QStringLiteral("/api/orders/:orderId/items/status"),
               guarded([till](const HttpRequest &r) {
                   const object body = bodyOf(r);
                   object &order = till->requireOrder(r.param(QStringLiteral("orderId")));
                   const QString status = json::requiredString(body, "status");
                   if (!oneOf(status, ItemStatuses))
                       refuse(422, "Неизвестный статус");
                   const auto &ids = json::asArray(memberOf(body, "itemIds"), "itemIds");
                   auto &items = order["items"].as_array();
                   for (const auto &id : ids) {
                       bool found = false;
                       // Ids are compared as JSON values, so both the text and the type have to
                       // match.
                       for (auto &item : items)
                           if (item.as_object().at("id") == id) {
                               item.as_object()["prepStatus"] = json::jstr(status);
                               found = true;
                           }
                       if (!found)
                           refuse(422, "Позиция не найдена");
                   }
                   // Asked once, after the posted items were changed, since several of them may
                   // finish the order together. While something is still cooking, the order's
                   // status stays as it was.
                   const bool allReady = Till::allCooked(order);
                   // A closed table's order is served once cooked; an open one waits ready.
                   if (allReady && Till::isOpen(order))
                       order["status"] = "ready";
                   else if (allReady && Till::isActive(order))
                       order["status"] = "completed";
                   return answer(order);
               }));

    http.route(
        post, QStringLiteral("/api/orders/:orderId/pay"), guarded([till](const HttpRequest &r) {
            const object body = bodyOf(r);
            object &order = till->requireOrder(r.param(QStringLiteral("orderId")));
            till->requireStaff(json::requiredString(body, "userId"));
            // Stops a second payment before anything is added to the order.
            if (json::boolOr(order, "paid", false))
                refuseWithMessage(409, "Заказ уже оплачен");
            // `payments` points into the order, so the posted ones are added before `tip` and
            // `serviceCharge` are written: a new member can move the others and leave this
            // reference behind.
            auto &payments = order.contains("payments") && order.at("payments").is_array()
                                 ? order["payments"].as_array()
                                 : (order["payments"] = array()).as_array();
            for (const auto &p : json::asArray(memberOf(body, "payments"), "payments"))
                payments.push_back(p);
            // Added to what is there, as an order can be paid in parts. Both must be written
            // before the balance is asked, because the payments have to cover them too.
            order["tip"] = intOf(order, "tip") + intOf(body, "tip");
            order["serviceCharge"] = intOf(order, "serviceCharge") + intOf(body, "serviceCharge");
            // A part payment ends here with the order still unpaid and its status unchanged. The
            // next one is added to it until the balance is covered.
            if (orderBalance(order).paidUp) {
                order["paid"] = true;
                order["paidAt"] = nowIso();
                // The kitchen still has a kitchen order: it stays active until handed out.
                if (!Till::kitchenOrder(order))
                    order["status"] = "completed";
            }
            return answer(object{{"ok", true}});
        }));

    http.route(
        post, QStringLiteral("/api/orders/:orderId/prepay"), guarded([till](const HttpRequest &r) {
            const object body = bodyOf(r);
            object &order = till->requireOrder(r.param(QStringLiteral("orderId")));
            till->requireStaff(json::requiredString(body, "userId"));
            // Prepayments have a list of their own, which `paid`, the tab and the shift figures
            // add to the payments. The order's status is not touched.
            if (!order.contains("prepayments") || !order.at("prepayments").is_array())
                order["prepayments"] = array();
            for (const auto &p : json::asArray(memberOf(body, "payments"), "payments"))
                order["prepayments"].as_array().push_back(p);
            return answer(order);
        }));

    http.route(post,
               QStringLiteral("/api/orders/:orderId/fire-course"),
               guarded([till](const HttpRequest &r) {
                   const object body = bodyOf(r);
                   object &order = till->requireOrder(r.param(QStringLiteral("orderId")));
                   // Without a course, whatever has not been fired yet is sent. With one, just its
                   // own lines are: a line that has no course is not matched, not even by course
                   // 1.
                   const auto course = json::optionalInt(body, "course");
                   int fired = 0;
                   for (auto &i : order["items"].as_array()) {
                       auto &item = i.as_object();
                       const bool unfired
                           = !item.contains("firedAt") || item.at("firedAt").is_null();
                       if (unfired && (!course || json::optionalInt(item, "course") == course)) {
                           item["firedAt"] = nowIso();
                           ++fired;
                       }
                   }
                   // Lines fired before are skipped above, so sending the same course twice finds
                   // nothing and is refused, and their first firing time stays.
                   if (fired == 0)
                       refuseWithMessage(409, "Нечего отправлять на кухню");
                   order.erase("heldCourse");
                   return answer(object{{"ok", true}, {"fired", fired}});
               }));

    http.route(del,
               QStringLiteral("/api/orders/:orderId/items/:itemId"),
               guarded([till](const HttpRequest &r) {
                   const object body = bodyOf(r);
                   json::requiredString(body, "reason");
                   object &order = till->requireOrder(r.param(QStringLiteral("orderId")));
                   auto &items = order["items"].as_array();
                   const QString itemId = r.param(QStringLiteral("itemId"));
                   for (auto it = items.begin(); it != items.end(); ++it)
                       if (json::optionalString(it->as_object(), "id") == itemId) {
                           // Erasing makes the iterator invalid, so the handler leaves the loop by
                           // returning from here.
                           items.erase(it);
                           // The bill has changed: the total is worked out anew from what is left,
                           // and the table's printed pre-check no longer holds.
                           Till::recomputeTotal(order);
                           clearTablePrecheck(till->s, text(order, "tableId"));
                           return answer(object{{"ok", true}});
                       }
                   refuse(404, "Позиция не найдена");
               }));

    http.route(post,
               QStringLiteral("/api/orders/:orderId/items/:itemId/move"),
               guarded([till](const HttpRequest &r) {
                   const object body = bodyOf(r);
                   till->requireStaff(json::requiredString(body, "userId"));
                   const QString target = json::requiredString(body, "targetTableId");
                   // The target table and the user are checked before the source order is touched,
                   // so a mistyped table does not cost the order its item.
                   if (!till->table(target))
                       refuse(404, "Стол не найден");
                   object &source = till->requireOrder(r.param(QStringLiteral("orderId")));
                   // Kept aside: storing a new order below may move the orders held.
                   const QString sourceTable = text(source, "tableId");
                   auto &items = source["items"].as_array();
                   const QString itemId = r.param(QStringLiteral("itemId"));
                   std::optional<value> moved;
                   for (auto it = items.begin(); it != items.end(); ++it)
                       if (json::optionalString(it->as_object(), "id") == itemId) {
                           // The copy has to be taken before the erase. It carries the item's id,
                           // its state in the kitchen and its firing time over to the other table.
                           moved = *it;
                           items.erase(it);
                           break;
                       }
                   if (!moved)
                       refuse(404, "Позиция не найдена");
                   // Done now because `source` must not be used once a new order has been stored
                   // below.
                   Till::recomputeTotal(source);
                   object *destination = nullptr;
                   // The item joins the first open order of the target table, so a table already
                   // in use gets no extra order.
                   for (auto &kv : till->orders()) {
                       auto &o = kv.value().as_object();
                       if (json::optionalString(o, "tableId") == target && Till::isOpen(o)) {
                           destination = &o;
                           break;
                       }
                   }
                   if (!destination) {
                       const QString uuid = QStringLiteral("moved-") + itemId;
                       // The new order is made without lines and the item is added afterwards. Had
                       // it been posted as a line, `storeOrder` would have given it a new id and
                       // set it back to `new`.
                       object fresh{{"clientUuid", json::jstr(uuid)},
                                    {"locationId", json::jstr(till->s.locationId())},
                                    {"tableId", json::jstr(target)},
                                    {"lines", array()}};
                       till->storeOrder(fresh);
                       // Looked up by client id, since `storeOrder` returns a copy, and the item
                       // has to go into the stored order.
                       destination = &till->orders()[uuid.toStdString()].as_object();
                   }
                   (*destination)["items"].as_array().push_back(*moved);
                   Till::recomputeTotal(*destination);
                   clearTablePrecheck(till->s, sourceTable);
                   clearTablePrecheck(till->s, target);
                   return answer(object{{"ok", true}, {"orderId", destination->at("id")}});
               }));

    http.route(patch,
               QStringLiteral("/api/orders/:orderId/delivery"),
               guarded([till](const HttpRequest &r) {
                   const object body = bodyOf(r);
                   object &order = till->requireOrder(r.param(QStringLiteral("orderId")));
                   // Tested first because the reference taken below needs an object; a counter or
                   // table order has none and is refused.
                   if (!order.contains("delivery") || !order.at("delivery").is_object())
                       refuse(409, "Заказ без доставки");
                   const QString status = json::requiredString(body, "status");
                   if (status != QLatin1String("new") && status != QLatin1String("on_the_way")
                       && status != QLatin1String("delivered"))
                       refuse(422, "Неизвестный статус");
                   auto &delivery = order["delivery"].as_object();
                   delivery["status"] = json::jstr(status);
                   // A status sent without a courier leaves the one chosen before in place.
                   if (const auto courier = json::optionalString(body, "courierId"))
                       delivery["courierId"] = json::jstr(*courier);
                   // A delivery handed over ends the order whether it is paid or not; with money
                   // still due it then shows among the unpaid checks.
                   if (status == QLatin1String("delivered"))
                       order["status"] = "completed";
                   return answer(order);
               }));

    http.route(
        post, QStringLiteral("/api/orders/:orderId/refund"), guarded([till](const HttpRequest &r) {
            const object body = bodyOf(r);
            const QString clientUuid = json::requiredString(body, "clientUuid");
            auto &refunds = area(till->s, "refunds");
            // Must come before the check of the amount. When a full refund is sent again there is
            // nothing left to refund, and it would be refused instead of acknowledged.
            if (const auto it = refunds.find(clientUuid.toStdString()); it != refunds.end())
                return answer(object{{"ok", true}, {"refund", it->value()}});
            object &order = till->requireOrder(r.param(QStringLiteral("orderId")));
            till->requireStaff(json::requiredString(body, "userId"));
            const qint64 amount = json::requiredInt(body, "amount");
            // Earlier refunds are taken off what was paid: of 100000 with 30000 already returned,
            // at most 70000 can still go back. Zero and negative amounts are refused with the same
            // answer.
            if (amount <= 0 || amount > Till::paid(order) - till->refunded(order))
                refuse(400, "Сумма возврата больше оплаченной");
            object refund = body;
            // Written over whatever the body holds, as `refunded` and the shift figures find a
            // refund's order by the server's id, while the request may have named it by client id.
            refund["orderId"] = order.at("id");
            refund["createdAt"] = nowIso();
            refunds[clientUuid.toStdString()] = refund;
            return answer(object{{"ok", true}, {"refund", refund}});
        }));

    http.route(get,
               QStringLiteral("/api/orders/:orderId/receipt-data"),
               guarded([till](const HttpRequest &r) {
                   // The user is needed for the receipt too: the name is printed when the order's
                   // own cashier cannot be found.
                   const object &user = till->requireStaff(queryText(r, "userId"));
                   object &order = till->requireOrder(r.param(QStringLiteral("orderId")));
                   return answer(till->receiptData(order, user));
               }));
}

void registerTableRoutes(StandinServer &server, const std::shared_ptr<Till> &till)
{
    auto &http = server.http();
    http.route(
        QStringLiteral("GET"),
        QStringLiteral("/api/tables/summary"),
        guarded([till](const HttpRequest &r) {
            till->requireLocation(queryText(r, "locationId"));
            array rows;
            for (const auto &t : json::arrayOrEmpty(till->s.menu(), "tables")) {
                const QString tableId = text(t.as_object(), "id");
                // The sums come from the same `tab` the bill is made of, so the table plan and the
                // bill cannot differ. A table without open orders gets no row.
                const object tab = till->tab(tableId);
                const auto &list = tab.at("orders").as_array();
                if (list.empty())
                    continue;
                array items;
                for (const auto &o : list)
                    for (const auto &i : json::arrayOrEmpty(o.as_object(), "items"))
                        items.push_back(object{{"name", i.as_object().at("name")},
                                               {"quantity", i.as_object().at("quantity")}});
                // The waiter shown is the one of the table's first order, even if others took
                // later rounds; the tab lists them all under `servedBy`.
                const auto &first = list.front().as_object();
                const object *waiter = staffMember(till->s, text(first, "waiterId"));
                // The bill is requested once an order of the table had its pre-check.
                QString billRequested;
                for (const auto &o : list) {
                    const QString at = text(o.as_object(), "precheckAt");
                    // Keeps the earliest pre-check, so printing the bill again for a later order
                    // does not restart the time the guests have waited.
                    if (!at.isEmpty() && (billRequested.isEmpty() || at < billRequested))
                        billRequested = at;
                }
                rows.push_back(object{
                    {"tableId", json::jstr(tableId)},
                    {"total", tab.at("total")},
                    {"openedAt", tab.at("openedAt")},
                    {"waiterId",
                     first.contains("waiterId") ? first.at("waiterId") : value(nullptr)},
                    {"waiterName", waiter ? waiter->at("name") : value(nullptr)},
                    {"guestCount", tab.at("guestCount")},
                    {"orderCount", std::int64_t(list.size())},
                    {"items", std::move(items)},
                    {"prepState",
                     json::jstr(Till::prepStateOf(list, QDateTime::currentDateTimeUtc()))},
                    {"billRequestedAt",
                     billRequested.isEmpty() ? value(nullptr) : value(json::jstr(billRequested))}});
            }
            array reservations;
            for (const auto &kv : area(till->s, "reservations")) {
                const auto &res = kv.value().as_object();
                // Just table bookings still waiting for their guests. Banquets and held orders are
                // left out, and a booking drops off once it is seated, cancelled or marked as a
                // no-show.
                if (text(res, "kind") == QLatin1String("table")
                    && text(res, "status") == QLatin1String("booked"))
                    reservations.push_back(res);
            }
            return answer(
                object{{"tables", std::move(rows)}, {"reservations", std::move(reservations)}});
        }));

    http.route(QStringLiteral("GET"),
               QStringLiteral("/api/tables/:tableId/tab"),
               guarded([till](const HttpRequest &r) {
                   const QString tableId = r.param(QStringLiteral("tableId"));
                   // An unknown table is a 404, while a known table without orders gives a tab
                   // with no orders and zero sums.
                   if (!till->table(tableId))
                       refuseWithMessage(404, "Стол не найден");
                   return answer(till->tab(tableId));
               }));

    http.route(
        QStringLiteral("POST"),
        QStringLiteral("/api/tables/:tableId/close-tab"),
        guarded([till](const HttpRequest &r) {
            const object body = bodyOf(r);
            const QString tableId = r.param(QStringLiteral("tableId"));
            const auto clientUuid = json::optionalString(body, "clientUuid");
            auto &closed = area(till->s, "closedTabs");
            // Comes before the other checks: once the first request has closed the table, its
            // repeat would find no orders and be refused as already free. The stored answer is
            // given instead.
            if (clientUuid)
                if (const auto it = closed.find(clientUuid->toStdString()); it != closed.end())
                    return answer(it->value());
            if (!till->table(tableId))
                refuse(404, "Стол не найден");
            till->requireStaff(json::requiredString(body, "userId"));
            const auto &payments = json::asArray(memberOf(body, "payments"), "payments");
            // The till names the orders it believes are on the bill. One that has not arrived gets
            // the code `order_not_synced`, so the closing can wait for it; closing without it
            // would leave it open on an empty table.
            for (const auto &uuid : json::arrayOrEmpty(body, "expectClientUuids"))
                if (!till->findOrder(QStringLiteral("client:") + json::qstr(uuid.as_string())))
                    refuse(409, "Заказ ещё не получен", "order_not_synced");
            for (const auto &id : json::arrayOrEmpty(body, "expectOrderIds"))
                if (!till->findOrder(json::qstr(id.as_string())))
                    refuse(409, "Счёт стола изменился");
            // These are copies of the orders open at this moment. The list is not read again, so
            // `closeAll` closes exactly these.
            array list = till->tabOrders(tableId);
            if (list.empty())
                refuse(409, "Стол уже свободен");
            object result;
            // The payments of the bill are kept with its first order, so that the receipt journal
            // holds them; a guest's share waits aside until the last guest has paid, so that the
            // order does not read paid while the bill is open.
            auto &first
                = till->orders()[list.front().as_object().at("clientUuid").as_string()].as_object();
            // Adds the entries to one of the first order's lists, making the list when it is not
            // there yet. It serves the payments, the guests' shares and the move from one to the
            // other.
            const auto keep = [&first](const char *key, const array &entries) {
                if (!first.contains(key) || !first.at(key).is_array())
                    first[key] = array();
                for (const auto &p : entries)
                    first[key].as_array().push_back(p);
            };
            // A request that names a guest pays that share; one without a guest pays the whole
            // bill and closes the table at once.
            const bool byGuest = json::optionalInt(body, "guest").has_value();
            keep(byGuest ? "guestSharesPaid" : "payments", payments);
            // Added up, since several guests may each bring a tip, a service charge and a
            // rounding. They are kept on the first order, beside the payments they belong to.
            first["tip"] = intOf(first, "tip") + intOf(body, "tip");
            first["serviceCharge"] = intOf(first, "serviceCharge") + intOf(body, "serviceCharge");
            first["rounding"] = intOf(first, "rounding") + intOf(body, "rounding");
            auto &byTable = area(till->s, "guestPayments");
            // A closed bill is paid and leaves the table; what its guests paid leaves with it.
            const auto closeAll = [&] {
                array closedIds;
                for (const auto &o : list) {
                    auto &order
                        = till->orders()[o.as_object().at("clientUuid").as_string()].as_object();
                    // The kitchen keeps what it still cooks: the order leaves the table only.
                    const bool cooking = Till::kitchenOrder(order) && !Till::allCooked(order);
                    order["closed"] = true;
                    order["paid"] = true;
                    order["paidAt"] = nowIso();
                    // An order with dishes still cooking keeps its status. The item status route
                    // completes it once the last dish is ready.
                    if (!cooking)
                        order["status"] = "completed";
                    closedIds.push_back(order.at("id"));
                }
                // A copy is needed: `keep` may add `payments` to the same order, which can move
                // its members, so a reference to the shares would not be good while it runs.
                const array held = json::arrayOrEmpty(first, "guestSharesPaid"); // a copy
                keep("payments", held);
                first.erase("guestSharesPaid");
                // The guests who sit down here next start with nothing paid.
                byTable.erase(tableId.toStdString());
                return closedIds;
            };
            if (const auto guest = json::optionalInt(body, "guest")) {
                auto &paid = byTable[tableId.toStdString()].is_object()
                                 ? byTable[tableId.toStdString()].as_object()
                                 : (byTable[tableId.toStdString()] = object()).as_object();
                // The guest's number as text, which is the key `tab` looks for. For a share of
                // 50000, paying 55000 with 5000 of service charge counts as 50000, and so does
                // paying 49700 with 300 rounded off.
                const std::string key = std::to_string(*guest);
                // What rounding wrote off counts as paid, as on a till's sale; the service
                // charge within the payments pays no share.
                paid[key] = intOf(paid, key.c_str()) + paymentsSum(payments)
                            + std::max<qint64>(0, intOf(body, "rounding"))
                            - std::max<qint64>(0, intOf(body, "serviceCharge"));
                qint64 remaining = 0;
                // The bill is built again after the payment was noted, and what the guests still
                // owe is added up. The table closes when this reaches 0, with whichever guest pays
                // last.
                const object after = till->tab(tableId);
                for (const auto &g : after.at("guests").as_array())
                    remaining += intOf(g.as_object(), "remaining");
                result = object{{"ok", true},
                                {"guest", *guest},
                                {"remaining", remaining},
                                {"tableClosed", remaining == 0}};
                if (remaining == 0)
                    closeAll();
            } else {
                array closedIds = closeAll();
                // Called after the orders are closed; the debt carries the number of the first
                // order, where the payments are kept too.
                till->addWaiterDebt(tableId, first, payments, json::requiredString(body, "userId"));
                result = object{{"ok", true}, {"closedOrderIds", std::move(closedIds)}};
            }
            // The answer is stored at the very end, so a closing that was refused leaves nothing
            // behind and can be sent again with the same client id.
            if (clientUuid)
                closed[clientUuid->toStdString()] = result;
            return answer(result);
        }));
}

void registerShiftRoutes(StandinServer &server, const std::shared_ptr<Till> &till)
{
    auto &http = server.http();
    const QString get = QStringLiteral("GET"), post = QStringLiteral("POST"),
                  patch = QStringLiteral("PATCH");

    http.route(get, QStringLiteral("/api/shifts"), guarded([till](const HttpRequest &r) {
                   till->requireLocation(queryText(r, "locationId"));
                   // No open shift is a normal answer, an empty object with 200, and not an error.
                   const object *open = till->openShift();
                   return answer(open ? *open : object());
               }));

    http.route(
        post, QStringLiteral("/api/shifts"), guarded([till](const HttpRequest &r) {
            const object body = bodyOf(r);
            // A shift opened offline brings its own id. If it is stored already, its present state
            // is returned, before the test for an open shift, which would refuse the shift because
            // of itself.
            const auto id = json::optionalString(body, "id");
            if (id)
                if (const auto it = till->shifts().find(id->toStdString());
                    it != till->shifts().end())
                    return answer(it->value(), 200); // an offline opening sent again
            till->requireLocation(json::requiredString(body, "locationId"));
            const object &opener = till->requireStaff(json::requiredString(body, "openedById"));
            const qint64 openingCash = json::requiredInt(body, "openingCash");
            if (openingCash < 0)
                refuse(400, "Сумма не может быть отрицательной");
            // One open shift at a time, which `openShift` relies on. The refusal is thrown
            // directly because its body carries both an `error` and a `message`.
            if (till->openShift())
                throw Refusal{
                    409, object{{"error", "Смена уже открыта"}, {"message", "shift already open"}}};
            // The till's id is kept, since its orders already refer to it. The argument of
            // `value_or` is evaluated in either case, so the counter moves on even when the id is
            // not used.
            const QString shiftId = id.value_or(nextId(till->s, "sh"));
            object shift{
                {"id", json::jstr(shiftId)},
                {"locationId", json::jstr(till->s.locationId())},
                {"openedById", opener.at("id")},
                {"openedByName", opener.at("name")},
                {"openingCash", openingCash},
                {"openedAt", body.contains("openedAt") ? body.at("openedAt") : value(nowIso())},
                {"status", "open"},
                {"closedAt", nullptr}};
            till->shifts()[shiftId.toStdString()] = shift;
            return answer(shift, 201);
        }));

    http.route(patch, QStringLiteral("/api/shifts"), guarded([till](const HttpRequest &r) {
                   const object body = bodyOf(r);
                   object &shift = till->requireShift(json::requiredString(body, "shiftId"));
                   const object &closer
                       = till->requireStaff(json::requiredString(body, "closedById"));
                   const qint64 counted = json::requiredInt(body, "countedCash");
                   // The same closing sent again gets the report again and does not overwrite the
                   // count. A closing with another client id is refused.
                   if (text(shift, "status") == QLatin1String("closed")) {
                       if (json::optionalString(body, "clientUuid")
                           == json::optionalString(shift, "closeClientUuid"))
                           return answer(till->closeReport(shift)); // the same closing again
                       refuse(409, "Смена уже закрыта");
                   }
                   // Worked out and stored at closing, so the expected cash and the difference
                   // stay as they were when the drawer was counted.
                   const object figures = till->shiftFigures(shift);
                   shift["status"] = "closed";
                   shift["closedById"] = closer.at("id");
                   shift["closedAt"]
                       = body.contains("closedAt") ? body.at("closedAt") : value(nowIso());
                   shift["countedCash"] = counted;
                   shift["expectedCash"] = figures.at("expectedCash");
                   shift["difference"] = counted - figures.at("expectedCash").as_int64();
                   // Kept so that a repeat of this closing can be told from a different one.
                   if (const auto uuid = json::optionalString(body, "clientUuid"))
                       shift["closeClientUuid"] = json::jstr(*uuid);
                   return answer(till->closeReport(shift));
               }));

    http.route(get, QStringLiteral("/api/shifts/history"), guarded([till](const HttpRequest &r) {
                   till->requireLocation(queryText(r, "locationId"));
                   till->requireStaff(queryText(r, "userId"));
                   // The open shift too, newest first, each with its receipts counted.
                   array history;
                   for (const auto &kv : till->shifts()) {
                       object shift = kv.value().as_object();
                       // Counts paid orders only, while `orderCount` in the shift's figures also
                       // takes in those not paid yet. It is set on a copy, so the stored shift
                       // does not carry it.
                       qint64 count = 0;
                       for (const auto &o : till->orders())
                           if (text(o.value().as_object(), "shiftId") == text(shift, "id")
                               && Till::isPaid(o.value().as_object()))
                               ++count;
                       shift["orderCount"] = count;
                       history.push_back(std::move(shift));
                   }
                   // Shifts are stored in the order they were received, so turning the list round
                   // puts the newest first.
                   std::reverse(history.begin(), history.end());
                   return answer(history);
               }));

    http.route(
        get, QStringLiteral("/api/shifts/:shiftId/xreport"), guarded([till](const HttpRequest &r) {
            till->requireStaff(queryText(r, "userId"));
            // Works for a closed shift as well as an open one, as the figures are drawn from the
            // orders and cash operations and not from a running total.
            return answer(
                till->shiftFigures(till->requireShift(r.param(QStringLiteral("shiftId")))));
        }));

    http.route(
        get, QStringLiteral("/api/shifts/:shiftId/orders"), guarded([till](const HttpRequest &r) {
            till->requireStaff(queryText(r, "userId"));
            const QString shiftId
                = text(till->requireShift(r.param(QStringLiteral("shiftId"))), "id");
            // The paid receipts of the shift, oldest first.
            array list;
            for (const auto &kv : till->orders())
                if (text(kv.value().as_object(), "shiftId") == shiftId
                    && Till::isPaid(kv.value().as_object()))
                    list.push_back(till->receiptRow(kv.value().as_object()));
            return answer(list);
        }));

    http.route(
        post, QStringLiteral("/api/shifts/:shiftId/cash"), guarded([till](const HttpRequest &r) {
            const object body = bodyOf(r);
            const QString clientUuid = json::requiredString(body, "clientUuid");
            auto &ops = area(till->s, "cashOps");
            // Comes before the test of the shift's status, so an operation sent again after the
            // shift was closed is still acknowledged.
            if (ops.contains(clientUuid.toStdString()))
                return answer(object{{"ok", true}, {"duplicate", true}}); // not stored twice
            object &shift = till->requireShift(r.param(QStringLiteral("shiftId")));
            if (text(shift, "status") != QLatin1String("open"))
                refuse(409, "Смена закрыта");
            const QString type = json::requiredString(body, "type");
            if (type != QLatin1String("deposit") && type != QLatin1String("withdrawal"))
                refuse(400, "Неизвестный тип операции");
            // The amount is positive for both types; `type` alone says which way the money goes
            // when the expected cash is worked out.
            if (json::requiredInt(body, "amount") <= 0)
                refuse(400, "Сумма должна быть больше нуля");
            object op = body;
            // Taken from the shift in the path, over whatever the body holds, as the shift figures
            // pick their operations by this field.
            op["shiftId"] = shift.at("id");
            op["createdAt"] = nowIso();
            ops[clientUuid.toStdString()] = op;
            return answer(object{{"ok", true}}, 201);
        }));

    http.route(
        get,
        QStringLiteral("/api/shifts/:shiftId/receipt-cashier"),
        guarded([till](const HttpRequest &r) {
            till->requireStaff(queryText(r, "userId"));
            const object &shift = till->requireShift(r.param(QStringLiteral("shiftId")));
            array candidates, everyone;
            for (const auto &st : staffRecords(till->s)) {
                const auto &staff = st.as_object();
                everyone.push_back(object{{"id", staff.at("id")}, {"name", staff.at("name")}});
                // `candidates` are the people with access to the till, `staff` is everyone. The
                // `break` lists a person once, even if the access is named twice.
                for (const auto &a : json::arrayOrEmpty(staff, "accessTypes"))
                    if (a == "till") {
                        candidates.push_back(
                            object{{"id", staff.at("id")}, {"name", staff.at("name")}});
                        break;
                    }
            }
            // A shift for which nothing was chosen yet prints the current cashier, with no
            // particular person set.
            return answer(
                object{{"mode",
                        shift.contains("receiptCashierMode") ? shift.at("receiptCashierMode")
                                                             : value("current")},
                       {"cashierId",
                        shift.contains("receiptCashierId") ? shift.at("receiptCashierId")
                                                           : value(nullptr)},
                       {"openerName", shift.at("openedByName")},
                       {"onShift", till->clockedIn()},
                       {"staff", std::move(everyone)},
                       {"candidates", std::move(candidates)}});
        }));

    http.route(patch,
               QStringLiteral("/api/shifts/:shiftId/receipt-cashier"),
               guarded([till](const HttpRequest &r) {
                   const object body = bodyOf(r);
                   const object &actor = till->requireStaff(json::requiredString(body, "userId"));
                   object &shift = till->requireShift(r.param(QStringLiteral("shiftId")));
                   const QString mode = json::requiredString(body, "mode");
                   // The name is found before the shift is written, so an unknown mode or cashier
                   // leaves the earlier choice as it was.
                   value name;
                   if (mode == QLatin1String("current")) {
                       name = actor.at("name");
                   } else if (mode == QLatin1String("opener")) {
                       name = shift.at("openedByName");
                   } else if (mode == QLatin1String("user")) {
                       // This mode alone needs a `cashierId`: a missing one and one that is not
                       // among the staff are refused alike.
                       const auto cashierId = json::optionalString(body, "cashierId");
                       const object *cashier
                           = cashierId ? staffMember(till->s, *cashierId) : nullptr;
                       if (!cashier)
                           refuse(400, "Кассир не найден");
                       name = cashier->at("name");
                   } else {
                       refuse(400, "Неизвестный режим");
                   }
                   shift["receiptCashierMode"] = json::jstr(mode);
                   shift["receiptCashierId"]
                       = body.contains("cashierId") ? body.at("cashierId") : value(nullptr);
                   return answer(object{
                       {"ok", true}, {"mode", json::jstr(mode)}, {"receiptCashierName", name}});
               }));
}

// The business day of a clock time: the date itself for a local time, UTC+5 for an instant.
QString dayOf(const QString &time)
{
    // An instant of 20:30 UTC on the 1st is 01:30 five hours ahead and belongs to the 2nd. The day
    // is thus not always the one written in the text.
    if (time.endsWith(QLatin1Char('Z'))) {
        const QDateTime t = QDateTime::fromString(time, Qt::ISODateWithMs);
        if (t.isValid())
            return t.toUTC().addSecs(5 * 3600).date().toString(Qt::ISODate);
    }
    // The first ten characters of an ISO time are its date. An instant that cannot be read also
    // ends here.
    return time.left(10);
}

void registerStaffRoutes(StandinServer &server, const std::shared_ptr<Till> &till)
{
    auto &http = server.http();
    const QString get = QStringLiteral("GET"), post = QStringLiteral("POST");
    // Finds the record a person has not clocked out of, where `clockedOutAt` is missing or null,
    // or returns null. It points into the stored record, so clocking out can write through it.
    const auto openRecord = [till](const QString &userId) -> object * {
        for (auto &kv : area(till->s, "attendance")) {
            auto &rec = kv.value().as_object();
            if (text(rec, "userId") == userId
                && (!rec.contains("clockedOutAt") || rec.at("clockedOutAt").is_null()))
                return &rec;
        }
        return nullptr;
    };

    http.route(
        get,
        QStringLiteral("/api/staff/summary"),
        guarded([till, openRecord](const HttpRequest &r) {
            const QString userId = queryText(r, "userId");
            till->requireStaff(userId);
            till->requireLocation(queryText(r, "locationId"));
            const QString period = queryText(r, "period");
            if (!QStringList{QStringLiteral("today"),
                             QStringLiteral("yesterday"),
                             QStringLiteral("week"),
                             QStringLiteral("month")}
                     .contains(period))
                refuse(400, "Неизвестный период");
            qint64 count = 0, revenue = 0, tips = 0;
            for (const auto &kv : till->orders()) {
                const auto &order = kv.value().as_object();
                // An order counts for the person who served it or who took the money, and once
                // when both are the same person.
                if (text(order, "waiterId") == userId || text(order, "cashierId") == userId) {
                    ++count;
                    revenue += intOf(order, "total");
                    tips += intOf(order, "tip");
                }
            }
            const object *open = openRecord(userId);
            // Minutes worked in every record of the staff member, an open one up to now.
            const auto minutesOf = [](const object &rec) -> qint64 {
                // A time that cannot be read gives 0 minutes, and so does an end before the start.
                // Minutes are cut off, not rounded: 90 seconds are 1 minute.
                const QDateTime in
                    = QDateTime::fromString(text(rec, "clockedInAt"), Qt::ISODateWithMs);
                QDateTime out = QDateTime::currentDateTimeUtc();
                if (rec.contains("clockedOutAt") && rec.at("clockedOutAt").is_string())
                    out = QDateTime::fromString(text(rec, "clockedOutAt"), Qt::ISODateWithMs);
                return in.isValid() && out.isValid() ? std::max<qint64>(0, in.secsTo(out) / 60) : 0;
            };
            qint64 minutes = 0;
            for (const auto &kv : area(till->s, "attendance"))
                if (text(kv.value().as_object(), "userId") == userId)
                    minutes += minutesOf(kv.value().as_object());
            object summary{{"userId", json::jstr(userId)},
                           {"period", json::jstr(period)},
                           {"ordersCount", count},
                           {"checks", count},
                           {"revenue", revenue},
                           {"tips", tips},
                           {"minutes", minutes},
                           {"openSince", open ? open->at("clockedInAt") : value(nullptr)}};
            // `openMinutes` is there only for someone at work now, while `openSince` is present
            // either way and null for the others.
            if (open)
                summary["openMinutes"] = minutesOf(*open);
            return answer(summary);
        }));

    http.route(post,
               QStringLiteral("/api/staff/clock-in"),
               guarded([till, openRecord](const HttpRequest &r) {
                   const object body = bodyOf(r);
                   const QString userId = json::requiredString(body, "userId");
                   till->requireStaff(userId);
                   till->requireLocation(json::requiredString(body, "locationId"));
                   // A second clock-in is refused while a record is open; otherwise the hours
                   // would be counted twice.
                   if (openRecord(userId))
                       refuse(409, "Смена уже начата");
                   const QString id = nextId(till->s, "att");
                   // Taken once, so the day is derived from exactly the time stored, even around
                   // midnight.
                   const auto now = nowIso();
                   object rec{{"id", json::jstr(id)},
                              {"userId", json::jstr(userId)},
                              {"locationId", json::jstr(till->s.locationId())},
                              {"clockedInAt", now},
                              {"clockedOutAt", nullptr},
                              {"day", json::jstr(dayOf(json::qstr(now)))}};
                   area(till->s, "attendance")[id.toStdString()] = rec;
                   return answer(rec, 201);
               }));

    http.route(post,
               QStringLiteral("/api/staff/clock-out"),
               guarded([till, openRecord](const HttpRequest &r) {
                   const object body = bodyOf(r);
                   // Clocking out ends the open record in place. The next clock-in makes a new
                   // one, so a person can have several records on one day.
                   object *rec = openRecord(json::requiredString(body, "userId"));
                   if (!rec)
                       refuse(409, "Нет начатой смены");
                   (*rec)["clockedOutAt"] = nowIso();
                   return answer(*rec);
               }));

    http.route(get, QStringLiteral("/api/staff/attendance"), guarded([till](const HttpRequest &r) {
                   till->requireLocation(queryText(r, "locationId"));
                   till->requireManager(queryText(r, "actorUserId"));
                   const QString day = queryText(r, "day");
                   array records;
                   // Matched by the day the work began, as stored with the record, so a night
                   // shift is listed under its first day.
                   for (const auto &kv : area(till->s, "attendance"))
                       if (text(kv.value().as_object(), "day") == day) {
                           // Each record with its member's name and position, as listed.
                           object rec = kv.value().as_object();
                           // Name and position are read from the staff list and put into a copy,
                           // so a renamed person shows under the new name. One who is gone keeps
                           // the record, with an empty name.
                           const object *staff = staffMember(till->s, text(rec, "userId"));
                           rec["userName"]
                               = staff ? json::jstr(text(*staff, "name")) : json::jstr(QString());
                           if (staff && staff->contains("positionName"))
                               rec["positionName"] = staff->at("positionName");
                           records.push_back(std::move(rec));
                       }
                   return answer(records);
               }));

    http.route(post, QStringLiteral("/api/staff/attendance"), guarded([till](const HttpRequest &r) {
                   const object body = bodyOf(r);
                   till->requireManager(json::requiredString(body, "actorUserId"));
                   const QString userId = json::requiredString(body, "userId");
                   till->requireStaff(userId);
                   till->requireLocation(json::requiredString(body, "locationId"));
                   // Entered by hand, so the time may be local, without a `Z`; `dayOf` then takes
                   // the date as written. A record without an end stays open.
                   const QString in = json::requiredString(body, "clockedInAt");
                   const QString id = nextId(till->s, "att");
                   object rec{
                       {"id", json::jstr(id)},
                       {"userId", json::jstr(userId)},
                       {"locationId", json::jstr(till->s.locationId())},
                       {"clockedInAt", json::jstr(in)},
                       {"clockedOutAt",
                        body.contains("clockedOutAt") ? body.at("clockedOutAt") : value(nullptr)},
                       {"day", json::jstr(dayOf(in))}};
                   area(till->s, "attendance")[id.toStdString()] = rec;
                   return answer(rec, 201);
               }));

    http.route(QStringLiteral("PATCH"),
               QStringLiteral("/api/staff/attendance"),
               guarded([till](const HttpRequest &r) {
                   const object body = bodyOf(r);
                   till->requireManager(json::requiredString(body, "actorUserId"));
                   auto &records = area(till->s, "attendance");
                   const auto it = records.find(json::requiredString(body, "id").toStdString());
                   if (it == records.end())
                       refuseWithMessage(404, "Запись не найдена");
                   auto &rec = it->value().as_object();
                   if (const auto in = json::optionalString(body, "clockedInAt")) {
                       rec["clockedInAt"] = json::jstr(*in);
                       // The day has to follow a corrected start, or the record would still be
                       // listed under the old day.
                       rec["day"] = json::jstr(dayOf(*in));
                   }
                   // The test is for the key and not for a time, so sending null opens the record
                   // again, while leaving the field out keeps the end it has.
                   if (body.contains("clockedOutAt"))
                       rec["clockedOutAt"] = body.at("clockedOutAt");
                   return answer(rec);
               }));

    http.route(QStringLiteral("DELETE"),
               QStringLiteral("/api/staff/attendance"),
               guarded([till](const HttpRequest &r) {
                   till->requireManager(queryText(r, "actorUserId"));
                   // `erase` returns how many members it removed, so 0 means that there was no
                   // such record.
                   if (!area(till->s, "attendance").erase(queryText(r, "id").toStdString()))
                       refuseWithMessage(404, "Запись не найдена");
                   return answer(object{{"ok", true}});
               }));
}

void registerBookingAndGuestRoutes(StandinServer &server, const std::shared_ptr<Till> &till)
{
    auto &http = server.http();
    http.route(QStringLiteral("GET"),
               QStringLiteral("/api/reservations"),
               guarded([till](const HttpRequest &r) {
                   till->requireLocation(queryText(r, "locationId"));
                   // One kind when asked for; else every booking of the location (tables,
                   // banquets and held orders alike), as the bookings screen lists them.
                   const std::optional<QString> kind
                       = r.query.hasQueryItem(QStringLiteral("kind"))
                             ? std::optional<QString>(queryText(r, "kind"))
                             : std::nullopt;
                   array list;
                   for (const auto &kv : area(till->s, "reservations"))
                       if (!kind || text(kv.value().as_object(), "kind") == *kind)
                           list.push_back(kv.value());
                   return answer(object{{"reservations", std::move(list)}});
               }));

    http.route(QStringLiteral("POST"),
               QStringLiteral("/api/reservations"),
               guarded([till](const HttpRequest &r) {
                   object body = bodyOf(r);
                   till->requireLocation(json::requiredString(body, "locationId"));
                   const QString kind = json::requiredString(body, "kind");
                   if (kind != QLatin1String("table") && kind != QLatin1String("banquet")
                       && kind != QLatin1String("hold"))
                       refuse(400, "Неизвестный вид брони");
                   // A booking may come without a table; if it names one, the table has to be on
                   // the menu's list.
                   if (const auto tableId = json::optionalString(body, "tableId");
                       tableId && !till->table(*tableId))
                       refuse(404, "Стол не найден");
                   const QString id = nextId(till->s, "res");
                   object rec{{"id", json::jstr(id)}};
                   for (const auto &kv : body)
                       rec[kv.key()] = kv.value();
                   // A new booking waits for its guests, which is what puts a table booking on the
                   // table plan. A status sent along is kept.
                   if (!rec.contains("status"))
                       rec["status"] = "booked";
                   area(till->s, "reservations")[id.toStdString()] = rec;
                   return answer(rec, 201);
               }));

    http.route(QStringLiteral("PATCH"),
               QStringLiteral("/api/reservations/:id"),
               guarded([till](const HttpRequest &r) {
                   const object body = bodyOf(r);
                   auto &all = area(till->s, "reservations");
                   const auto it = all.find(r.param(QStringLiteral("id")).toStdString());
                   if (it == all.end())
                       refuse(404, "Бронь не найдена");
                   const QString status = json::requiredString(body, "status");
                   if (!QStringList{QStringLiteral("booked"),
                                    QStringLiteral("seated"),
                                    QStringLiteral("no_show"),
                                    QStringLiteral("cancelled")}
                            .contains(status))
                       refuse(422, "Неизвестный статус");
                   // Just the status changes. Moving it away from `booked` takes a table booking
                   // off the table plan, but it stays in the list of bookings.
                   it->value().as_object()["status"] = json::jstr(status);
                   return answer(it->value());
               }));

    http.route(QStringLiteral("GET"),
               QStringLiteral("/api/customers"),
               guarded([till](const HttpRequest &r) {
                   const QString phone = formQueryText(r, "phone");
                   // For another organization the answer is the same as for an unknown phone: 200
                   // with an empty body, which the till reads as no customer.
                   if (queryText(r, "organizationId") != text(till->s.menu(), "organizationId"))
                       return HttpResponse::empty(200);
                   for (const auto &kv : area(till->s, "customers"))
                       if (text(kv.value().as_object(), "phone") == phone)
                           return answer(kv.value());
                   return HttpResponse::empty(200); // no such customer
               }));

    http.route(QStringLiteral("POST"),
               QStringLiteral("/api/customers"),
               guarded([till](const HttpRequest &r) {
                   const object body = bodyOf(r);
                   if (json::requiredString(body, "organizationId")
                       != text(till->s.menu(), "organizationId"))
                       refuse(404, "Организация не найдена");
                   // Trimmed before it is tested and compared, so a number of blanks is refused
                   // and stray spaces do not make a second customer. Otherwise phones are compared
                   // as written.
                   const QString phone = json::requiredString(body, "phone").trimmed();
                   if (phone.isEmpty())
                       refuse(400, "Укажите телефон");
                   auto &customers = area(till->s, "customers");
                   // A phone that is known already returns its customer unchanged, so adding the
                   // same guest twice is harmless; the name sent along is not taken over.
                   for (const auto &kv : customers)
                       if (text(kv.value().as_object(), "phone") == phone)
                           return answer(kv.value());
                   const QString id = nextId(till->s, "cus");
                   object customer{
                       {"id", json::jstr(id)},
                       {"phone", json::jstr(phone)},
                       {"name", body.contains("name") ? body.at("name") : value(nullptr)},
                       {"bonusBalance", 0},
                       {"totalOrders", 0}};
                   customers[id.toStdString()] = customer;
                   return answer(customer); // 200, as the till expects
               }));

    // Returns the list inside the menu, making it when it is missing. The `array &` in the
    // signature matters: without it the lambda would return a copy, and changes to the list would
    // be lost.
    const auto stopList = [till]() -> array & {
        auto &menu = till->s.menu();
        if (!menu.contains("stopListProductIds") || !menu.at("stopListProductIds").is_array())
            menu["stopListProductIds"] = array();
        return menu["stopListProductIds"].as_array();
    };

    http.route(QStringLiteral("POST"),
               QStringLiteral("/api/stop-list"),
               guarded([till, stopList](const HttpRequest &r) {
                   const object body = bodyOf(r);
                   till->requireLocation(json::requiredString(body, "locationId"));
                   till->requireStaff(json::requiredString(body, "userId"));
                   const QString productId = json::requiredString(body, "productId");
                   // The product has to be on the menu, so the list does not fill up with ids that
                   // stop nothing.
                   bool known = false;
                   for (const auto &p : json::arrayOrEmpty(till->s.menu(), "products"))
                       known |= json::optionalString(p.as_object(), "id") == productId;
                   if (!known)
                       refuseWithMessage(404, "Товар не найден");
                   array &list = stopList();
                   // Added if not there yet, so stopping a product twice leaves it once on the
                   // list.
                   if (std::find(list.begin(), list.end(), value(json::jstr(productId)))
                       == list.end())
                       list.push_back(value(json::jstr(productId)));
                   return answer(object{{"ok", true}, {"stopListProductIds", list}});
               }));

    http.route(QStringLiteral("DELETE"),
               QStringLiteral("/api/stop-list"),
               guarded([till, stopList](const HttpRequest &r) {
                   till->requireLocation(queryText(r, "locationId"));
                   till->requireStaff(queryText(r, "userId"));
                   array &list = stopList();
                   const value id(json::jstr(queryText(r, "productId")));
                   // `remove` moves the ids to keep to the front and `erase` cuts off the rest. A
                   // product that was not on the list changes nothing and still gets an ok.
                   list.erase(std::remove(list.begin(), list.end(), id), list.end());
                   return answer(object{{"ok", true}});
               }));

    http.route(
        QStringLiteral("GET"), QStringLiteral("/api/help"), guarded([](const HttpRequest &r) {
            const object help = StandinServer::loadData(QStringLiteral("help.json"));
            const std::string locale = queryText(r, "locale").toStdString();
            // A language without a text of its own gets the Russian one, which the file must
            // therefore hold: `at` throws if it is missing.
            const auto it = help.find(locale);
            return answer(it != help.end() ? it->value() : help.at("ru"));
        }));
}

} // namespace

// The sample venue's active orders: posted like the till's, then moved on (kitchen status, paid,
// delivery state) and dated `createdMinutesAgo` before now.
void seedSampleOrders(const std::shared_ptr<Till> &till)
{
    for (const auto &entry : json::arrayOrEmpty(till->s.venue(), "sampleOrders")) {
        object posted = entry.as_object();
        const qint64 minutesAgo = json::optionalInt(posted, "createdMinutesAgo").value_or(0);
        // These fields are set aside and put back after storing. `storeOrder` gives every order
        // the status `new`, so a sample's own status would otherwise be lost.
        object moved;
        for (const char *key : {"status",
                                "paid",
                                "delivery",
                                "prepayments",
                                "priority",
                                "source",
                                "takeaway",
                                "heldCourse",
                                "customerName"})
            if (posted.contains(key)) {
                moved[key] = posted.at(key);
                posted.erase(key);
            }
        posted.erase("createdMinutesAgo");
        posted["locationId"] = json::jstr(till->s.locationId());
        // `storeOrder` keeps a posted time, so 25 minutes ago makes an order the kitchen display
        // shows as 25 minutes old.
        posted["createdAt"] = json::jstr(
            QDateTime::currentDateTimeUtc().addSecs(-minutesAgo * 60).toString(Qt::ISODateWithMs));
        object stored = till->storeOrder(posted);
        // The stored order is looked up by its client id, because the one returned is a copy and
        // changes to it would go nowhere.
        object &order
            = till->orders()[json::requiredString(posted, "clientUuid").toStdString()].as_object();
        // `paid` is left out here, as it needs more than the flag and is dealt with below.
        for (const auto &kv : moved)
            if (kv.key() != "paid")
                order[kv.key()] = kv.value();
        if (json::boolOr(moved, "paid", false)) {
            // One cash payment of the whole total, so that the receipts and the shift figures,
            // which add up payments, agree with the `paid` flag.
            order["payments"]
                = array{object{{"method", "cash"}, {"amount", intOf(order, "total")}}};
            order["paid"] = true;
            order["paidAt"] = nowIso();
        }
        Q_UNUSED(stored);
    }
}

void registerTillRoutes(StandinServer &server)
{
    // One `Till` for all the routes. It is made first, because its constructor fills in the
    // venue's customers and bookings, which the routes then read.
    const auto till = std::make_shared<Till>(server);
    // Only handed over here; the sample orders are stored when the server calls the seeder. It
    // shares ownership, so the `Till` is still there then.
    server.setSampleOrderSeeder([till] { seedSampleOrders(till); });
    registerOrderRoutes(server, till);
    registerTableRoutes(server, till);
    registerShiftRoutes(server, till);
    registerStaffRoutes(server, till);
    registerBookingAndGuestRoutes(server, till);
}

} // namespace tovu::standin
