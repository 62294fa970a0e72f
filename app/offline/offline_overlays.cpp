// The queued operations laid over the cached data: a table's tab and its guest balances, and the
// store's overlaid views of the active orders and the tables summary. Everything is computed on
// each read; nothing here changes the cache or the outbox.

#include "offline_overlays.h"

#include "api_json.h"
#include "line_amount.h"
#include "money_rules.h"
#include "offline_store.h"
#include "platform_plugins.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovu {

namespace overlay {

// A missing key, a null and any other non-string value all come back as nullopt. A numeric id is
// therefore not turned into text here, and callers that accept one read the value themselves.
std::optional<QString> text(const boost::json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    if (!v || !v->is_string())
        return std::nullopt;
    return json::qstr(v->get_string());
}

namespace {

// An int64 is returned as it is, so large amounts do not lose digits by passing through a double.
// Any other number is rounded half away from zero: 12.5 gives 13 and -12.5 gives -13. The fallback
// is returned when there is no finite number to round.
qint64 roundedValue(const boost::json::value *v, qint64 fallback)
{
    if (v && v->is_int64())
        return v->get_int64();
    const std::optional<double> d = json::finiteNumber(v);
    if (!d)
        return fallback;
    const double r = std::round(*d);
    // Converting a double outside the qint64 range is undefined in C++. The limit of 9.2e18 sits
    // just under 2^63, about 9.223e18, so whatever passes can be cast.
    if (r >= 9.2e18 || r <= -9.2e18)
        return fallback;
    return qint64(r);
}

} // namespace

qint64 rounded(const boost::json::object &o, std::string_view key, qint64 fallback)
{
    return roundedValue(o.if_contains(key), fallback);
}

// The result refers either into the object itself or to one shared empty array, so it must not
// outlive the object or a change to that key. Callers can loop over it without checking that the
// key exists or holds an array.
const boost::json::array &list(const boost::json::object &o, std::string_view key)
{
    static const boost::json::array empty;
    const auto *v = o.if_contains(key);
    return v && v->is_array() ? v->get_array() : empty;
}

// A null counts as absent, which matters because this code itself writes null for things like an
// unfired item's `firedAt`.
bool has(const boost::json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    return v && !v->is_null();
}

double quantity(const boost::json::object &item)
{
    // A quantity that is missing or not a finite number counts as 0. Fractions are kept, unlike
    // prices, which go through rounded().
    return json::finiteNumber(item.if_contains("quantity")).value_or(0);
}

qint64 itemAmount(const boost::json::object &item)
{
    // The unit price is made a whole number before lineAmount sees it, while the quantity stays a
    // double. Tab totals and moved amounts both use this function, so they agree on what a line is
    // worth.
    return lineAmount(rounded(item, "unitPrice"), quantity(item));
}

} // namespace overlay

namespace {

using overlay::has;
using overlay::rounded;
using overlay::text;

// A guest or course number: whole numbers only (a fractional one is taken toward zero).
std::optional<qint64> wholeNumber(const boost::json::value *v)
{
    if (!v)
        return std::nullopt;
    if (v->is_int64())
        return v->get_int64();
    // An unsigned number above the qint64 maximum would change sign in the cast, so it is treated
    // as no number at all.
    if (v->is_uint64() && v->get_uint64() <= quint64(std::numeric_limits<qint64>::max()))
        return qint64(v->get_uint64());
    // The finite and range checks come before the cast because converting NaN, infinity or a too
    // large double is undefined. Within the range 2.7 becomes 2 and -2.7 becomes -2.
    if (v->is_double() && std::isfinite(v->get_double()) && std::abs(v->get_double()) < 9.2e18)
        return qint64(std::trunc(v->get_double()));
    return std::nullopt;
}

bool sameTable(const boost::json::object &e, std::string_view key, const QString &tableId)
{
    // An entry without the key gives nullopt, which differs from every QString, the empty one
    // included. An entry that names no table therefore matches no table.
    return text(e, key) == tableId;
}

// The items of an order as a list of objects (anything else in the list is left out).
std::vector<boost::json::object> objectsOf(const boost::json::array &list)
{
    std::vector<boost::json::object> out;
    out.reserve(list.size());
    for (const auto &e : list)
        if (e.is_object())
            out.push_back(e.get_object());
    return out;
}

boost::json::array arrayOf(const std::vector<boost::json::object> &list)
{
    boost::json::array out;
    out.reserve(list.size());
    for (const auto &o : list)
        out.push_back(o);
    return out;
}

// ---- Tab overlay ----

struct TabOrder
{
    // The items are kept apart as plain objects so that the operations can edit them in place.
    // overlayTab writes them back under `items` at the end.
    boost::json::object order; // every field but `items`
    std::vector<boost::json::object> items;

    // A total stated by the order wins over the sum of its items, since the two may differ, for
    // instance by a discount. The items are summed only when the total is missing or null.
    qint64 total() const
    {
        if (const auto *t = order.if_contains("total"); t && !t->is_null())
            return rounded(order, "total");
        qint64 sum = 0;
        for (const auto &i : items)
            sum += overlay::itemAmount(i);
        return sum;
    }
    // Tab order references: the server's id, or "client:" and the client id of a queued order.
    bool isRef(const std::optional<QString> &ref) const
    {
        // Without this check, an operation that names no order would go on to dereference an empty
        // optional below.
        if (!ref)
            return false;
        // The server's id may be a string or another JSON value, so it is compared in text form.
        // If it does not match, the client id is still tried, so an order that has both can be
        // found by either.
        if (const auto *id = order.if_contains("id"); id && !id->is_null()) {
            const QString idText
                = id->is_string() ? json::qstr(id->get_string()) : json::toText(*id);
            if (idText == *ref)
                return true;
        }
        const std::optional<QString> uuid = text(order, "clientUuid");
        return uuid && QStringLiteral("client:") + *uuid == *ref;
    }
    // The tab's total rises by the items' value in either case, but the order's own total only if
    // it states one. Adding items worth 300 to an order of 500 on a tab of 800 gives 800 and 1100.
    // An order without a total needs no change, as total() will sum the new items too.
    void addItems(const std::vector<boost::json::object> &more, qint64 &tabTotal)
    {
        qint64 sum = 0;
        for (const auto &i : more)
            sum += overlay::itemAmount(i);
        tabTotal += sum;
        if (has(order, "total"))
            order["total"] = rounded(order, "total") + sum;
        items.insert(items.end(), more.begin(), more.end());
    }
};

// The running state of one table while queued operations are applied in order. `total` is kept up
// to date step by step and is not recomputed from the orders at the end, so each operation that
// adds or removes items must also adjust it.
struct TabState
{
    std::vector<TabOrder> orders;
    qint64 prepaid = 0;
    // Payments credited to a guest number. The map is ordered, and guestBalances looks guests up
    // in it by the same number.
    std::map<qint64, qint64> paidByGuest;
    // The part of the base tab's `prepaid` that its guest list does not account for. balances()
    // deducts it from the whole bill together with the discount.
    qint64 unattributed = 0;
    qint64 discount = 0;
    bool roundTotals = false;
    qint64 total = 0;
    // A default JSON value is null, so on a table with no base tab the first queued order fills in
    // both this and the guest count.
    boost::json::value openedAt;
    boost::json::value guestCount;
    // The whole base tab, kept so that fields this code does not handle reach the result
    // unchanged. It is dropped on close, so a later visit in the same queue does not inherit
    // fields such as the old visit number.
    std::optional<boost::json::object> carried;

    // Empties the state but does not end the replay: orders queued after the close start a new
    // visit on the same object. `roundTotals` is left alone, so that visit goes on rounding as the
    // base tab did.
    void close()
    {
        orders.clear();
        total = 0;
        paidByGuest.clear();
        prepaid = 0;
        unattributed = 0;
        discount = 0;
        openedAt = nullptr;
        guestCount = nullptr;
        carried.reset();
    }

    // Removes the first order that the reference names, taking its total off the tab.
    void removeFirst(const std::optional<QString> &ref)
    {
        const auto it = std::find_if(
            orders.begin(), orders.end(), [&](const TabOrder &o) { return o.isRef(ref); });
        if (it == orders.end())
            return;
        // The total has to be read before the erase, which invalidates the iterator.
        total -= it->total();
        orders.erase(it);
    }

    std::vector<GuestBalance> balances() const
    {
        std::vector<BalanceLine> lines;
        for (const auto &o : orders)
            for (const auto &i : o.items) {
                BalanceLine line;
                line.guest = wholeNumber(i.if_contains("guest"));
                line.unitPrice = rounded(i, "unitPrice");
                line.quantity = overlay::quantity(i);
                lines.push_back(line);
            }
        // Money paid without naming a guest is deducted in the same way as a discount, so it
        // lowers the guests' shares in proportion. With a discount of 200 and 400 unattributed,
        // 600 is spread over the bill.
        return guestBalances(lines, paidByGuest, discount + unattributed, roundTotals);
    }
};

TabState stateOf(const std::optional<boost::json::object> &base)
{
    TabState s;
    // A table without a cached tab starts from an empty state, with zero amounts and null opening
    // time and guest count.
    if (!base)
        return s;
    for (const auto &o : overlay::list(*base, "orders")) {
        if (!o.is_object())
            continue;
        TabOrder order;
        order.order = o.get_object();
        order.items = objectsOf(overlay::list(order.order, "items"));
        // The items were parsed just above and must be read before this erase. Leaving the key in
        // place would keep a second copy that the operations do not update.
        order.order.erase("items");
        s.orders.push_back(std::move(order));
    }
    s.prepaid = rounded(*base, "prepaid");
    qint64 paidSum = 0;
    for (const auto &g : overlay::list(*base, "guests")) {
        if (!g.is_object())
            continue;
        const qint64 paid = rounded(g.get_object(), "paid");
        const std::optional<qint64> guest = wholeNumber(g.get_object().if_contains("guest"));
        // Only positive payments with a readable guest number are credited. Whatever is skipped
        // here stays in `prepaid` and so ends up in the unattributed part below.
        if (paid > 0 && guest) {
            // Adding instead of assigning keeps both amounts if the list names the same guest
            // twice, or names two numbers that truncate to the same guest.
            s.paidByGuest[*guest] += paid;
            paidSum += paid;
        }
    }
    // With 1000 prepaid and guests credited with 600, 400 is left unattributed. The difference can
    // be negative if the guests' payments add up to more than `prepaid`.
    s.unattributed = s.prepaid - paidSum;
    s.discount = rounded(*base, "discount");
    const auto *round = base->if_contains("roundTotals");
    s.roundTotals = round && round->is_bool() && round->get_bool();
    // The tab's stated total is preferred. Without one, the orders are summed through total(),
    // which in turn prefers each order's own figure.
    if (has(*base, "total")) {
        s.total = rounded(*base, "total");
    } else {
        for (const auto &o : s.orders)
            s.total += o.total();
    }
    if (const auto *v = base->if_contains("openedAt"))
        s.openedAt = *v;
    if (const auto *v = base->if_contains("guestCount"))
        s.guestCount = *v;
    s.carried = base;
    return s;
}

// Returns a copy, with null for an absent key. Absent and null thus look the same to callers,
// which is why id comparisons have to rule out null first.
boost::json::value member(const boost::json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    return v ? *v : boost::json::value(nullptr);
}

void applyNewOrder(TabState &s, const boost::json::object &e, const ProductNameLookup &names)
{
    TabOrder order;
    // The order has no server id yet. With a null id, isRef goes on to the client id, so later
    // entries in the queue can refer to this order as "client:" and that id.
    order.order["id"] = nullptr;
    order.order["clientUuid"] = member(e, "clientUuid");
    if (has(e, "number"))
        order.order["number"] = e.at("number"); // the till's number, which the server keeps
    order.order["total"] = rounded(e, "total");
    const boost::json::value createdAt = member(e, "createdAt");
    for (const auto &l : overlay::list(e, "lines")) {
        if (!l.is_object())
            continue;
        const boost::json::object &line = l.get_object();
        boost::json::object item;
        const auto *product = line.if_contains("productId");
        // The product id may be a string or another JSON value, which is compared in text form. A
        // line without one asks the lookup for an empty id.
        const QString productId = !product               ? QString()
                                  : product->is_string() ? json::qstr(product->get_string())
                                                         : json::toText(*product);
        item["name"] = names ? names(productId) : boost::json::object{{"ru", "?"}};
        item["quantity"] = line.contains("quantity") ? line.at("quantity") : boost::json::value(0);
        item["unitPrice"]
            = line.contains("unitPrice") ? line.at("unitPrice") : boost::json::value(0);
        const auto *modifiers = line.if_contains("modifiers");
        // A null or missing modifier list becomes an empty array, so readers of the tab find a
        // list on each item built here.
        item["modifiers"] = modifiers && !modifiers->is_null()
                                ? *modifiers
                                : boost::json::value(boost::json::array());
        item["guest"] = member(line, "guest");
        item["course"] = member(line, "course");
        // An item without a course goes to the kitchen with the order, so it counts as fired when
        // the order was made. An item with a course is held with a null time until a fire_course
        // entry sets it.
        item["firedAt"] = has(line, "course") ? boost::json::value(nullptr) : createdAt;
        order.items.push_back(std::move(item));
    }
    s.orders.push_back(std::move(order));
    s.discount += rounded(e, "discount");
    s.total += rounded(e, "total");
    // Only an unset opening time is filled in. When two orders are queued on an empty table, the
    // first one's time stands, and the guest count follows the same rule.
    if (s.openedAt.is_null())
        s.openedAt = createdAt;
    if (s.guestCount.is_null())
        s.guestCount = member(e, "guestCount");
}

// The table can be the source of the move, its destination, or both. The two parts below are
// therefore separate checks and not alternatives, and removal comes first.
void applyMoveItem(TabState &s, const boost::json::object &e, const QString &tableId)
{
    const auto *movedValue = e.if_contains("item");
    const boost::json::object *moved
        = movedValue && movedValue->is_object() ? &movedValue->get_object() : nullptr;
    if (sameTable(e, "tableId", tableId)) {
        const boost::json::value itemId = member(e, "itemId");
        for (auto &o : s.orders) {
            const auto before = o.items.size();
            std::erase_if(o.items, [&](const boost::json::object &i) {
                // A null id must match nothing. member() returns null for items without an id, so
                // a plain comparison would remove all of those when the entry names no item.
                return !itemId.is_null() && member(i, "id") == itemId;
            });
            // The size tells whether this order held the item. The amount comes from the entry's
            // copy of the item, and it is taken off both the tab and the order's stated total, so
            // a move of 300 turns 1200 into 900.
            if (o.items.size() != before && moved) {
                const qint64 amount = overlay::itemAmount(*moved);
                s.total -= amount;
                if (has(o.order, "total"))
                    o.order["total"] = rounded(o.order, "total") - amount;
            }
        }
        // An order whose last item has moved away disappears, so a table emptied this way ends
        // with no orders and overlayTab returns no tab for it.
        std::erase_if(s.orders, [](const TabOrder &o) { return o.items.empty(); });
    }
    if (sameTable(e, "toTableId", tableId) && moved) {
        if (s.orders.empty()) {
            TabOrder order;
            order.order["id"] = nullptr;
            order.order["clientUuid"] = member(e, "newOrderClientUuid");
            // A total of 0 is written so that addItems below has a stated total to raise. The
            // moved item's value then becomes this order's total.
            order.order["total"] = 0;
            s.orders.push_back(std::move(order));
            if (s.openedAt.is_null())
                s.openedAt = member(e, "createdAt");
        }
        // The item joins the last order of the tab, either an existing one or the one just
        // created.
        s.orders.back().addItems({*moved}, s.total);
    }
}

// On the receiving table the moved items join the target order. On a table that only gives an
// order away, that order is simply removed. When both orders are on one table, the source leaves
// first and its items then come back under the target.
void applyMerge(TabState &s, const boost::json::object &e, const QString &tableId)
{
    const std::vector<boost::json::object> moved = objectsOf(overlay::list(e, "items"));
    if (sameTable(e, "tableId", tableId)) {
        if (sameTable(e, "fromTableId", tableId))
            s.removeFirst(text(e, "sourceRef"));
        const std::optional<QString> ref = text(e, "orderRef");
        // The search has to follow the removal above, because erasing from the vector invalidates
        // iterators and could also shift the target.
        auto target = std::find_if(
            s.orders.begin(), s.orders.end(), [&](const TabOrder &o) { return o.isRef(ref); });
        // If the reference names no order on this tab, the items go to the last order. With no
        // orders at all they are not added.
        if (target == s.orders.end() && !s.orders.empty())
            target = s.orders.end() - 1;
        if (target != s.orders.end())
            target->addItems(moved, s.total);
    } else if (sameTable(e, "fromTableId", tableId)) {
        s.removeFirst(text(e, "sourceRef"));
    }
}

void applyFireCourse(TabState &s, const boost::json::object &e)
{
    const std::optional<QString> ref = text(e, "orderRef");
    const auto target = std::find_if(
        s.orders.begin(), s.orders.end(), [&](const TabOrder &o) { return o.isRef(ref); });
    if (target == s.orders.end())
        return;
    const std::optional<qint64> course = wholeNumber(e.if_contains("course"));
    // Items that already have a firing time keep it. The check on `course` matters because two
    // empty optionals compare equal, so an entry without a course would otherwise fire unfired
    // items that have none.
    for (auto &i : target->items)
        if (course && wholeNumber(i.if_contains("course")) == course && !has(i, "firedAt"))
            i["firedAt"] = member(e, "createdAt");
}

// Whether a guest's payment leaves the tab settled.
bool settledAfterPayment(TabState &s, const boost::json::object &e)
{
    // This also records the payment in the state, so it must run exactly once for each entry. If
    // it returns true, the caller closes the tab.
    const qint64 amount = rounded(e, "amount");
    if (const std::optional<qint64> guest = wholeNumber(e.if_contains("guest")))
        s.paidByGuest[*guest] += amount;
    s.prepaid += amount;
    const qint64 left = s.total - s.prepaid;
    // A few minor units left over are rounding, not a debt.
    if (left <= 5)
        return true;
    // Without rounding, an amount left above the small tolerance is a real debt. With rounding,
    // the guests may have paid all they were asked for while the exact total is still not reached.
    if (!s.roundTotals)
        return false;
    const std::vector<GuestBalance> balances = s.balances();
    // Each guest's remainder must round down to nothing, and the gap must be under 100 units per
    // guest: for three guests, 299 can pass and 300 cannot. The empty check is needed because
    // all_of is true for an empty list.
    return !balances.empty() && left < 100 * qint64(balances.size())
           && std::all_of(balances.begin(), balances.end(), [](const GuestBalance &b) {
                  return b.remaining == 0;
              });
}

} // namespace

boost::json::object GuestBalance::toJson() const
{
    return boost::json::object{{"guest", guest},
                               {"subtotal", subtotal},
                               {"owed", owed},
                               {"paid", paid},
                               {"remaining", remaining}};
}

bool touchesTable(const boost::json::object &entry, const QString &tableId)
{
    const auto *kind = entry.if_contains("_kind");
    // An entry without a kind is a new order. It belongs on the tab only if it carries no
    // payments, since a paid order leaves nothing to collect from the table.
    if (!kind || kind->is_null()) {
        const auto *payments = entry.if_contains("payments");
        const bool paid = payments && payments->is_array() && !payments->get_array().empty();
        return sameTable(entry, "tableId", tableId) && !paid;
    }
    if (!kind->is_string())
        return false;
    // These are the kinds that overlayTab knows how to apply. A new kind that changes a tab has to
    // be added both here and in overlayTab's chain, or it is filtered out before it gets there.
    static const std::vector<std::string_view> kinds{
        "move_item", "merge", "cancel_order", "fire_course", "pay_guest", "close_tab"};
    if (std::find(kinds.begin(), kinds.end(), std::string_view(kind->get_string())) == kinds.end())
        return false;
    // A move or a merge concerns two tables, so the same entry is replayed once for each of them,
    // with the apply functions working out which side this table is on.
    return sameTable(entry, "tableId", tableId) || sameTable(entry, "toTableId", tableId)
           || sameTable(entry, "fromTableId", tableId);
}

// Returns the base unchanged when no entry touches the table, nothing when the replay leaves no
// orders, and otherwise a rebuilt tab. The entries must be in queue order, as later ones can refer
// to orders that earlier ones created.
std::optional<boost::json::object> overlayTab(const QString &tableId,
                                              const std::optional<boost::json::object> &base,
                                              const std::vector<boost::json::object> &entries,
                                              const ProductNameLookup &names)
{
    // These pointers refer into `entries`, which must stay unchanged while the replay runs.
    std::vector<const boost::json::object *> ops;
    for (const auto &e : entries)
        if (touchesTable(e, tableId))
            ops.push_back(&e);
    if (ops.empty())
        return base;

    TabState s = stateOf(base);
    for (const boost::json::object *op : ops) {
        const boost::json::object &e = *op;
        // No text kind means a new order at this point, because touchesTable has already turned
        // away entries whose kind is neither null nor a string.
        const std::optional<QString> kind = text(e, "_kind");
        if (!kind) {
            applyNewOrder(s, e, names);
        } else if (*kind == QLatin1String("close_tab")) {
            // An entry can touch this table through its other table keys, so the close is applied
            // only when `tableId` itself names it.
            if (sameTable(e, "tableId", tableId))
                s.close();
        } else if (*kind == QLatin1String("cancel_order")) {
            s.removeFirst(text(e, "orderRef"));
        } else if (*kind == QLatin1String("move_item")) {
            applyMoveItem(s, e, tableId);
        } else if (*kind == QLatin1String("merge")) {
            applyMerge(s, e, tableId);
        } else if (*kind == QLatin1String("fire_course")) {
            applyFireCourse(s, e);
        } else if (*kind == QLatin1String("pay_guest")) {
            if (settledAfterPayment(s, e))
                s.close();
        }
    }
    if (s.orders.empty())
        return std::nullopt;

    // Starting from the carried base keeps its other fields. The computed ones are then written
    // over it below.
    boost::json::object tab = s.carried.value_or(boost::json::object{});
    boost::json::array orders;
    std::optional<qint64> heldCourse;
    for (const auto &o : s.orders) {
        boost::json::object order = o.order;
        order["items"] = arrayOf(o.items);
        orders.push_back(std::move(order));
        for (const auto &i : o.items) {
            const std::optional<qint64> course = wholeNumber(i.if_contains("course"));
            // The held course is the lowest one that still has an unfired item: with courses 2 and
            // 3 waiting, it is 2. If nothing is waiting, the field is written as null.
            if (has(i, "course") && course && !has(i, "firedAt"))
                heldCourse = heldCourse ? std::min(*heldCourse, *course) : *course;
        }
    }
    // The bill is numbered after the table's first order, as the server numbers it.
    if (!has(tab, "visitNumber") && !orders.empty() && has(orders.front().get_object(), "number"))
        tab["visitNumber"] = orders.front().get_object().at("number");
    // Moved only now, because the bill number above is read from the first of these orders.
    tab["orders"] = std::move(orders);
    tab["total"] = s.total;
    tab["discount"] = s.discount;
    tab["prepaid"] = s.prepaid;
    tab["openedAt"] = s.openedAt;
    tab["guestCount"] = s.guestCount;
    tab["heldCourse"] = heldCourse ? boost::json::value(*heldCourse) : boost::json::value(nullptr);
    tab["roundTotals"] = s.roundTotals;
    boost::json::array guests;
    for (const GuestBalance &b : s.balances())
        guests.push_back(b.toJson());
    tab["guests"] = std::move(guests);
    tab["offline"] = true;
    return tab;
}

// Splits the bill by guest. Lines without a guest go to guest 1, the deduction is shared in
// proportion to subtotals, and payments come off last. The result is ordered by guest number and
// covers only guests who have lines, so someone who paid without ordering does not appear.
std::vector<GuestBalance> guestBalances(const std::vector<BalanceLine> &lines,
                                        const std::map<qint64, qint64> &paidByGuest,
                                        qint64 deduction,
                                        bool roundTotals)
{
    std::map<qint64, qint64> subtotals;
    for (const BalanceLine &l : lines)
        subtotals[l.guest.value_or(1)] += lineAmount(l.unitPrice, l.quantity);
    if (subtotals.empty())
        return {};
    qint64 sum = 0;
    for (const auto &[guest, subtotal] : subtotals)
        sum += subtotal;
    // The deduction is clamped because unattributed money can be negative, and a negative
    // deduction would raise what the guests owe.
    const qint64 d = std::max<qint64>(deduction, 0);
    std::vector<qint64> shares;
    qint64 shared = 0;
    for (const auto &[guest, subtotal] : subtotals) {
        const qint64 share = proportionalShare(d, subtotal, sum);
        shares.push_back(share);
        shared += share;
    }
    // Rounded shares may not add up to the deduction, so the first guest takes the difference.
    // With three subtotals of 100, a deduction of 100 and shares of 33 each, the rest is 1: the
    // first guest owes 66 and the others 67.
    const qint64 rest = d - shared;
    std::vector<GuestBalance> out;
    // This index pairs each guest with a share. It works because both loops walk the same ordered
    // map, so nothing may change the map between them.
    size_t i = 0;
    for (const auto &[guest, subtotal] : subtotals) {
        GuestBalance b;
        b.guest = guest;
        b.subtotal = subtotal;
        b.owed = std::max<qint64>(0, subtotal - shares[i] - (i == 0 ? rest : 0));
        const auto paid = paidByGuest.find(guest);
        b.paid = paid == paidByGuest.end() ? 0 : paid->second;
        b.remaining = std::max<qint64>(0, b.owed - b.paid);
        // Rounding comes after the payment is taken off, so only what is still to be collected is
        // rounded, while `owed` and `paid` stay exact.
        if (roundTotals)
            b.remaining = roundDown(b.remaining);
        out.push_back(b);
        ++i;
    }
    return out;
}

boost::json::object floorRowFromTab(const QString &tableId,
                                    const boost::json::object &tab,
                                    const std::optional<boost::json::object> &previous)
{
    // The previous row is the starting point, so fields the tab does not supply, such as the
    // waiter's name, survive. Totals, order count and items are then replaced from the tab.
    boost::json::object row = previous.value_or(boost::json::object{});
    row["tableId"] = json::jstr(tableId);
    row["total"] = member(tab, "total");
    const boost::json::array &orders = overlay::list(tab, "orders");
    row["orderCount"] = orders.size();
    boost::json::array items;
    for (const auto &o : orders) {
        if (!o.is_object())
            continue;
        for (const auto &i : overlay::list(o.get_object(), "items"))
            if (i.is_object())
                items.push_back(
                    boost::json::object{{"name", member(i.get_object(), "name")},
                                        {"quantity", member(i.get_object(), "quantity")}});
    }
    row["items"] = std::move(items);
    // A non-null value in the previous row wins over the tab's. The tab fills only the gaps.
    auto previousOr = [&](std::string_view key, boost::json::value fallback) {
        if (previous && has(*previous, key))
            return previous->at(key);
        return fallback;
    };
    row["openedAt"] = previousOr("openedAt", member(tab, "openedAt"));
    row["guestCount"] = previousOr("guestCount", member(tab, "guestCount"));
    row["prepState"] = previousOr("prepState", "normal");
    row["pending"] = true;
    return row;
}

// ---- The store's overlaid views ----

namespace {

bool orderMatches(const boost::json::object &order, const std::optional<QString> &ref)
{
    if (!ref)
        return false;
    const std::optional<QString> id = text(order, "id");
    // A queued order appears here with the id "client:" and its client id, and a reference may be
    // written with or without that prefix. An order "client:abc" is thus found by both
    // "client:abc" and "abc".
    return id && (*id == *ref || *id == QStringLiteral("client:") + *ref);
}

bool textIn(const boost::json::value &v, const boost::json::array &texts)
{
    // JSON values are compared with their types, so the number 5 does not match the string "5".
    return std::find(texts.begin(), texts.end(), v) != texts.end();
}

std::vector<boost::json::object> itemsOf(const boost::json::object &order)
{
    return objectsOf(overlay::list(order, "items"));
}

// A sent item as the kitchen sees it: new unless it already has a state.
boost::json::object firedCopy(boost::json::object item)
{
    if (!has(item, "prepStatus"))
        item["prepStatus"] = "new";
    return item;
}

// The items of the list that were sent to the kitchen.
std::vector<boost::json::object> fired(const boost::json::array &items)
{
    std::vector<boost::json::object> out;
    // Items still held for a later course are left out, as the active orders list takes in only
    // what has been sent to the kitchen.
    for (const auto &i : items)
        if (i.is_object() && has(i.get_object(), "firedAt"))
            out.push_back(firedCopy(i.get_object()));
    return out;
}

void appendItems(boost::json::object &order, const std::vector<boost::json::object> &more)
{
    std::vector<boost::json::object> items = itemsOf(order);
    items.insert(items.end(), more.begin(), more.end());
    order["items"] = arrayOf(items);
}

// Takes the list by value and hands back the changed one, so the caller can move it through entry
// after entry. An entry without a text kind, or with one not handled here, leaves the list as it
// was.
JsonList applyToFeed(JsonList orders, const boost::json::object &e)
{
    const std::optional<QString> kind = text(e, "_kind");
    if (!kind)
        return orders;
    if (*kind == QLatin1String("order_status")) {
        const std::optional<QString> id = text(e, "orderId");
        // The check on `id` matters because two missing ids compare equal, so without it an entry
        // that names no order would change those that have no text id.
        for (auto &o : orders)
            if (id && text(o, "id") == id)
                o["status"] = member(e, "status");
    } else if (*kind == QLatin1String("items_status")) {
        const std::optional<QString> id = text(e, "orderId");
        const boost::json::array &ids = overlay::list(e, "itemIds");
        for (auto &o : orders) {
            if (!id || text(o, "id") != id)
                continue;
            std::vector<boost::json::object> items = itemsOf(o);
            for (auto &i : items)
                if (textIn(member(i, "id"), ids))
                    i["prepStatus"] = member(e, "status");
            o["items"] = arrayOf(items);
        }
    } else if (*kind == QLatin1String("cancel_order")) {
        const std::optional<QString> ref = text(e, "orderRef");
        std::erase_if(orders, [&](const boost::json::object &o) { return orderMatches(o, ref); });
    } else if (*kind == QLatin1String("fire_course")) {
        const std::optional<QString> ref = text(e, "orderRef");
        // The fired items come from the entry itself and are appended to the order. Items in the
        // entry without a firing time are skipped.
        const std::vector<boost::json::object> more = fired(overlay::list(e, "items"));
        for (auto &o : orders) {
            if (!orderMatches(o, ref))
                continue;
            appendItems(o, more);
            o["heldCourse"] = nullptr;
        }
    } else if (*kind == QLatin1String("merge")) {
        const std::vector<boost::json::object> more = fired(overlay::list(e, "items"));
        const std::optional<QString> source = text(e, "sourceRef");
        const std::optional<QString> target = text(e, "orderRef");
        // The source order leaves the list before the items are added to the target, so they are
        // not shown in both.
        std::erase_if(orders,
                      [&](const boost::json::object &o) { return orderMatches(o, source); });
        for (auto &o : orders)
            if (orderMatches(o, target))
                appendItems(o, more);
    } else if (*kind == QLatin1String("move_item")) {
        const boost::json::value itemId = member(e, "itemId");
        std::optional<boost::json::object> lastSource;
        JsonList out;
        auto isMoved = [&](const boost::json::value &i) {
            return !itemId.is_null() && i.is_object() && member(i.get_object(), "id") == itemId;
        };
        for (auto &o : orders) {
            const boost::json::array &held = overlay::list(o, "items");
            if (std::none_of(held.begin(), held.end(), isMoved)) {
                // An order that does not hold the item passes through untouched and keeps its
                // place. `held` refers into the order, so it must not be used after this move.
                out.push_back(std::move(o));
                continue;
            }
            std::vector<boost::json::object> items = itemsOf(o);
            std::erase_if(items, [&](const boost::json::object &i) { return isMoved(i); });
            // Copied before the items are replaced, as a template in case the destination table
            // needs a new order. An order left without items is then dropped from the list.
            lastSource = o;
            if (items.empty())
                continue;
            o["items"] = arrayOf(items);
            out.push_back(std::move(o));
        }
        const auto *item = e.if_contains("item");
        // Only an item already sent to the kitchen is shown at the destination. An unfired one is
        // just removed from its source.
        if (item && item->is_object() && has(item->get_object(), "firedAt")) {
            const boost::json::object moved = firedCopy(item->get_object());
            const std::optional<QString> to = text(e, "toTableId");
            // The search runs backwards so that the item joins the destination table's last order,
            // just as the tab overlay does.
            const auto target
                = std::find_if(out.rbegin(), out.rend(), [&](const boost::json::object &o) {
                      return to && text(o, "tableId") == to;
                  });
            if (target != out.rend()) {
                appendItems(*target, {moved});
            } else if (lastSource) {
                // The destination has no order in the list, so one is made from the source's copy,
                // with its own client id, table and a single item. The remaining fields, such as
                // the status, are those of the source order.
                boost::json::object order = *lastSource;
                order["id"] = json::jstr(QStringLiteral("client:")
                                         + text(e, "newOrderClientUuid").value_or(QString()));
                order["tableId"] = member(e, "toTableId");
                order["tableName"] = member(e, "toTableName");
                order["items"] = boost::json::array{moved};
                out.push_back(std::move(order));
            }
        }
        return out;
    }
    return orders;
}

boost::json::object nameOf(const LanguageMap &name)
{
    boost::json::object out;
    for (const auto &entry : name.entries)
        out[entry.language.toStdString()] = entry.text ? boost::json::value(json::jstr(*entry.text))
                                                       : boost::json::value(nullptr);
    return out;
}

// An ordered map from table id to a summary row.
class RowMap
{
public:
    // The pointer refers into the vector, so it is valid only until the next put of a new table or
    // any remove. Callers copy what they need before changing the map.
    boost::json::object *find(const QString &tableId)
    {
        const auto it = std::find_if(
            m_rows.begin(), m_rows.end(), [&](const auto &r) { return r.first == tableId; });
        return it == m_rows.end() ? nullptr : &it->second;
    }
    void put(const QString &tableId, boost::json::object row)
    {
        // An existing row is replaced where it stands, and a new one goes to the end, so tables do
        // not change places when their rows are updated.
        if (boost::json::object *held = find(tableId))
            *held = std::move(row);
        else
            m_rows.emplace_back(tableId, std::move(row));
    }
    void remove(const QString &tableId)
    {
        std::erase_if(m_rows, [&](const auto &r) { return r.first == tableId; });
    }
    bool empty() const { return m_rows.empty(); }
    const std::vector<std::pair<QString, boost::json::object>> &rows() const { return m_rows; }

private:
    std::vector<std::pair<QString, boost::json::object>> m_rows;
};

} // namespace

ProductNameLookup OfflineStore::productNames() const
{
    // The lookup owns the table through the shared pointer, so it stays usable after this call and
    // its copies share one table. It holds the names as they were when it was made, so later menu
    // changes do not show in it.
    auto byId = std::make_shared<QHash<QString, boost::json::object>>();
    if (m_menu)
        for (const MenuProduct &p : m_menu->products)
            byId->insert(p.id, nameOf(p.name));
    return [byId](const QString &productId) {
        const auto it = byId->constFind(productId);
        return it == byId->constEnd() ? boost::json::object{{"ru", "?"}} : *it;
    };
}

bool OfflineStore::heldByHub(const boost::json::object &entry) const
{
    if (m_hubPending.isEmpty())
        return false;
    const std::optional<QString> uuid = text(entry, "clientUuid");
    // An entry without a text client id cannot be matched and counts as not held.
    return uuid && m_hubPending.contains(*uuid);
}

// The entries to lay over the cache, without those the hub holds. The queue's order is kept, which
// the replay depends on.
JsonList OfflineStore::overlayEntries() const
{
    if (m_hubPending.isEmpty())
        return m_outbox->entries();
    JsonList out;
    for (const auto &e : *m_outbox)
        if (!heldByHub(e))
            out.push_back(e);
    return out;
}

QStringList OfflineStore::queuedIds() const
{
    QStringList out;
    // This walks the whole outbox, including entries that the overlays leave out because the hub
    // holds them.
    for (const auto &e : *m_outbox) {
        const auto *uuid = e.if_contains("clientUuid");
        if (!uuid || uuid->is_null())
            continue;
        out << (uuid->is_string() ? json::qstr(uuid->get_string()) : json::toText(*uuid));
    }
    return out;
}

JsonList OfflineStore::activeOrders() const
{
    // These are the kinds applyToFeed handles. New orders have no kind, so a queued order is not
    // added to this list.
    static const std::vector<std::string_view> kinds{
        "items_status", "order_status", "cancel_order", "merge", "move_item", "fire_course"};
    JsonList orders;
    bool copied = false;
    for (const auto &e : *m_outbox) {
        if (heldByHub(e))
            continue;
        const auto *kind = e.if_contains("_kind");
        if (!kind || !kind->is_string()
            || std::find(kinds.begin(), kinds.end(), std::string_view(kind->get_string()))
                   == kinds.end())
            continue;
        // The cached orders are copied at the first entry that applies. After that each entry
        // works on the result of the one before, so the copy must be made only once.
        if (!copied) {
            orders = m_orders;
            copied = true;
        }
        orders = applyToFeed(std::move(orders), e);
    }
    return copied ? orders : m_orders;
}

std::optional<boost::json::object> OfflineStore::cachedTab(const QString &tableId) const
{
    const QString name = QStringLiteral("tab.") + tableId;
    const auto held = m_lists.find(name);
    // A list that is held but empty means the table is known to have no tab, so the stored
    // preferences are not read again.
    if (held != m_lists.end())
        return held->second.empty() ? std::nullopt : std::optional(held->second.front());
    if (!m_prefs || !m_locationId)
        return std::nullopt;
    const auto text = m_prefs->getString(key(QStringLiteral("list.") + name));
    if (!text)
        return std::nullopt;
    // The decoded list is put into the in-memory cache, even when it is empty, so the next call
    // for this table is answered from there.
    const JsonList &stored = m_lists[name] = decodeList(text);
    return stored.empty() ? std::nullopt : std::optional(stored.front());
}

std::optional<boost::json::object> OfflineStore::overlaid(
    const QString &tableId, const JsonList &entries, std::optional<boost::json::object> base) const
{
    // A tab given by the caller takes precedence. The cache is read only when there is none.
    if (!base)
        base = cachedTab(tableId);
    return overlayTab(tableId, base, entries, productNames());
}

std::optional<boost::json::object> OfflineStore::offlineTab(
    const QString &tableId, std::optional<boost::json::object> base) const
{
    std::optional<boost::json::object> tab = overlaid(tableId, overlayEntries(), std::move(base));
    // overlayTab sets this flag only on a tab it rebuilt. Setting it here also marks a base tab
    // that no queued entry touches.
    if (tab)
        (*tab)["offline"] = true;
    return tab;
}

// Builds one row for each table that has unpaid orders in the queue, adding up several orders for
// the same table. It looks only at the entries, and tables() combines the result with the cached
// summary.
std::vector<std::pair<QString, boost::json::object>> OfflineStore::pendingTableRows(
    const JsonList &entries, const ProductNameLookup &names) const
{
    QHash<QString, boost::json::value> waiterNames;
    if (const auto roster = m_lists.find(QStringLiteral("roster")); roster != m_lists.end())
        for (const auto &staff : roster->second)
            if (const std::optional<QString> id = text(staff, "id"))
                waiterNames.insert(*id, member(staff, "name"));

    RowMap rows;
    QSet<QString> seen;
    for (const auto &e : entries) {
        const std::optional<QString> tableId = text(e, "tableId");
        if (!tableId)
            continue;
        if (has(e, "_kind")) {
            // Closing a tab discards what was gathered for the table so far, and orders queued
            // after it start a fresh row. Other kinds are passed over here, as tables() replays
            // them through the tab.
            if (text(e, "_kind") == QStringLiteral("close_tab"))
                rows.remove(*tableId);
            continue;
        }
        if (!overlay::list(e, "payments").empty())
            continue;
        if (const auto *uuid = e.if_contains("clientUuid"); uuid && !uuid->is_null()) {
            const QString uuidText
                = uuid->is_string() ? json::qstr(uuid->get_string()) : json::toText(*uuid);
            // An order that appears twice under the same client id is counted once. Orders without
            // a client id cannot be compared and are all counted.
            if (seen.contains(uuidText))
                continue;
            seen.insert(uuidText);
        }
        boost::json::array lines;
        for (const auto &l : overlay::list(e, "lines")) {
            if (!l.is_object())
                continue;
            const auto *product = l.get_object().if_contains("productId");
            const QString productId
                = product && product->is_string() ? json::qstr(product->get_string()) : QString();
            lines.push_back(boost::json::object{{"name", names(productId)},
                                                {"quantity", member(l.get_object(), "quantity")}});
        }
        // This points into `rows`, so everything needed from it has to be read before the put at
        // the end of the loop.
        const boost::json::object *previous = rows.find(*tableId);
        auto previousOr = [&](std::string_view key, boost::json::value fallback) {
            if (previous && has(*previous, key))
                return previous->at(key);
            return fallback;
        };
        boost::json::object row;
        row["tableId"] = json::jstr(*tableId);
        // Orders add up: 500 already gathered and a new order of 300 give 800, and the order count
        // goes from 1 to 2.
        row["total"] = (previous ? rounded(*previous, "total") : 0) + rounded(e, "total");
        row["openedAt"] = previousOr("openedAt", member(e, "createdAt"));
        row["waiterId"] = previousOr("waiterId", member(e, "waiterId"));
        const std::optional<QString> waiterId = text(e, "waiterId");
        // The first order's waiter stays on the row. A waiter who is not in the roster gives a
        // null name, since value() returns a default JSON value, and a later order may then fill
        // it in.
        row["waiterName"] = previousOr(
            "waiterName", waiterId ? waiterNames.value(*waiterId) : boost::json::value());
        row["guestCount"] = previousOr("guestCount", member(e, "guestCount"));
        row["orderCount"] = (previous ? rounded(*previous, "orderCount") : 0) + 1;
        boost::json::array items
            = previous ? overlay::list(*previous, "items") : boost::json::array();
        for (auto &line : lines)
            items.push_back(std::move(line));
        row["items"] = std::move(items);
        row["prepState"] = "normal";
        row["billRequestedAt"] = nullptr;
        row["pending"] = true;
        rows.put(*tableId, std::move(row));
    }
    return rows.rows();
}

TableFloorSummary OfflineStore::tables() const
{
    const JsonList entries = overlayEntries();
    const ProductNameLookup names = productNames();
    const auto pendingRows = pendingTableRows(entries, names);
    QStringList touched;
    // Tables touched by these kinds are rebuilt from their tab. Firing a course is not among them
    // because it changes only the items' firing times, which a summary row does not show.
    static const std::vector<std::string_view> kinds{
        "move_item", "merge", "cancel_order", "pay_guest", "close_tab"};
    for (const auto &e : entries) {
        const auto *kind = e.if_contains("_kind");
        if (!kind || !kind->is_string()
            || std::find(kinds.begin(), kinds.end(), std::string_view(kind->get_string()))
                   == kinds.end())
            continue;
        for (const char *k : {"tableId", "toTableId", "fromTableId"})
            if (const std::optional<QString> t = text(e, k); t && !touched.contains(*t))
                touched << *t;
    }
    // With nothing queued that affects a table, the cached summary is returned as it is.
    if (pendingRows.empty() && touched.isEmpty())
        return m_tableSummary;

    RowMap rows;
    int unnamed = 0;
    for (const auto &r : m_tableSummary.tables) {
        const auto *id = r.if_contains("tableId");
        QString tableId;
        if (id && id->is_string())
            tableId = json::qstr(id->get_string());
        else if (id && !id->is_null())
            tableId = json::toText(*id);
        else // a row without a table stays where it is and is matched by nothing
            tableId = QStringLiteral("\n%1").arg(unnamed++);
        rows.put(tableId, r);
    }
    for (const auto &[tableId, p] : pendingRows) {
        // A touched table is rebuilt from its tab below, and that replay already includes the
        // queued orders. Adding them here as well would count them twice.
        if (touched.contains(tableId))
            continue;
        boost::json::object *r = rows.find(tableId);
        if (!r) {
            rows.put(tableId, p);
            continue;
        }
        boost::json::object merged = *r;
        merged["total"] = rounded(*r, "total") + rounded(p, "total");
        boost::json::array items = overlay::list(*r, "items");
        for (const auto &i : overlay::list(p, "items"))
            items.push_back(i);
        merged["items"] = std::move(items);
        // A cached row without an order count is taken to stand for one order, so one queued order
        // brings it to 2. The opening time, waiter and other fields stay those of the cached row.
        merged["orderCount"] = rounded(*r, "orderCount", 1) + rounded(p, "orderCount");
        *r = std::move(merged);
    }
    for (const QString &tableId : std::as_const(touched)) {
        std::optional<boost::json::object> base = cachedTab(tableId);
        const boost::json::object *row = rows.find(tableId);
        // With no cached tab but a row in the summary, a tab with a single order is built from the
        // row, so the queued changes have a total and items to work on. That order has no id, so
        // no reference can name it.
        if (!base && row) {
            boost::json::object order{{"id", nullptr},
                                      {"total", member(*row, "total")},
                                      {"items", overlay::list(*row, "items")}};
            base = boost::json::object{{"total", member(*row, "total")},
                                       {"orders", boost::json::array{order}}};
        }
        const std::optional<boost::json::object> tab = overlayTab(tableId, base, entries, names);
        // No tab means the operations left the table without orders, so its row goes. The pointer
        // `row` is invalid after the removal, and the loop moves on without using it.
        if (!tab) {
            rows.remove(tableId);
            continue;
        }
        std::optional<boost::json::object> previous;
        if (row) {
            previous = *row;
        } else {
            // A table absent from the summary may still have a row gathered from queued orders. It
            // supplies fields that the tab lacks, such as the waiter.
            const auto p = std::find_if(pendingRows.begin(), pendingRows.end(), [&](const auto &r) {
                return r.first == tableId;
            });
            if (p != pendingRows.end())
                previous = p->second;
        }
        rows.put(tableId, floorRowFromTab(tableId, *tab, previous));
    }
    TableFloorSummary out;
    for (const auto &[tableId, row] : rows.rows())
        out.tables.push_back(row);
    // Reservations are not affected by the queue and pass through from the cached summary.
    out.reservations = m_tableSummary.reservations;
    return out;
}

} // namespace tovu
