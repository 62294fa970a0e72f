// The stand-in's reports of a period, computed from the orders it holds: the sales the tills posted
// (replays of their outboxes included), their shifts, cash operations, refunds and staff time,
// beside the sample venue's earlier days. Those are seeded as orders and shifts too, dated from
// the day the stand-in starts, so today's figures and the last seven days' differ and take in the
// day's sales.
//
// An order's `total` is what its lines come to after discounts; its service charge travels beside
// it (`serviceCharge`) and is reported apart, tips are not takings.

#include "money_rules.h"
#include "office_internal.h"
#include "order_total.h"

#include "line_amount.h"

#include <map>

namespace tovu::standin::office_internal {
namespace {

// An absent field reads as 0, so the sums below can run over records that lack it.
qint64 intOf(const object &o, const char *key)
{
    return json::optionalInt(o, key).value_or(0);
}

// Adds up both lists, since an order may be settled partly ahead and partly at the end: a
// prepayment of 400 and a payment of 600 give 1000. Entries that are not objects are passed over.
qint64 paymentsOf(const object &order)
{
    qint64 sum = 0;
    for (const char *list : {"payments", "prepayments"})
        for (const auto &p : json::arrayOrEmpty(order, list))
            if (p.is_object())
                sum += intOf(p.as_object(), "amount");
    return sum;
}

// A sale counts once it is paid and not cancelled.
bool isSale(const object &order)
{
    if (text(order, "status") == QLatin1String("cancelled"))
        return false;
    // Without the `paid` flag the money decides: a total of 1000 counts from 1000 paid upwards,
    // while 999 does not. The `paid > 0` test keeps an untouched order with a zero total from
    // passing as a sale, because 0 >= 0 would hold.
    const qint64 paid = paymentsOf(order);
    return json::boolOr(order, "paid", false) || (paid > 0 && paid >= intOf(order, "total"));
}

// A half-open span of time: `from` belongs to it and `to` does not, so a sale on the boundary of
// two adjoining periods falls into the later one alone. A default Period has invalid ends and
// stands for all time.
struct Period
{
    QDateTime from, to; // both or neither

    bool holds(const value &at) const
    {
        // The unbounded period answers before looking at `at`, so it takes in records with no
        // usable time too. A bounded one leaves them out through the `t.isValid()` test.
        if (!from.isValid())
            return true;
        const QDateTime t = Office::instant(at);
        return t.isValid() && t >= from && t < to;
    }
    // The period of the same length just before this one.
    Period previous() const
    {
        // All time has nothing before it, so the answer is again a Period with invalid ends.
        // salesReport tests `from` for that, because `holds` on such a Period would accept every
        // record.
        if (!from.isValid())
            return {};
        // Moves the start back by the period's own length and ends where this one starts: for the
        // seven days from the 8th to the 15th it gives the 1st to the 8th, with the 8th itself
        // left to the current period.
        return {from.addMSecs(-from.msecsTo(to)), from};
    }
};

// Reads the bounds from the request and brings them to UTC. A single usable bound is not enough:
// if either is missing or unreadable the whole history is reported.
Period periodOf(const HttpRequest &r)
{
    const QDateTime from
        = QDateTime::fromString(formQueryText(r, "from"), Qt::ISODateWithMs).toUTC();
    const QDateTime to = QDateTime::fromString(formQueryText(r, "to"), Qt::ISODateWithMs).toUTC();
    if (from.isValid() && to.isValid())
        return {from, to};
    return {};
}

// The records of one kind the office reports over: the seeded history's list `kind`, then the
// tills' state area of the same name.
QList<const object *> recordsOf(Office &o, const char *kind)
{
    // The pointers lead into the office's own state and own nothing. They stay good only while the
    // lists behind them are not changed, so a caller must finish with them before anything adds or
    // removes a record.
    QList<const object *> out;
    for (const auto &v : json::arrayOrEmpty(area(o.s, "salesHistory"), kind))
        out << &v.as_object();
    for (const auto &kv : area(o.s, kind))
        if (kv.value().is_object())
            out << &kv.value().as_object();
    return out;
}

QList<const object *> allOrders(Office &o)
{
    return recordsOf(o, "orders");
}

QList<const object *> allShifts(Office &o)
{
    // Seeded shifts come first and the tills' follow in the order of their area, so the joined
    // list is sorted by opening time to put the report's shifts in order. Shifts opened at the
    // same instant keep their places.
    QList<const object *> out = recordsOf(o, "shifts");
    std::stable_sort(out.begin(), out.end(), [](const object *a, const object *b) {
        return Office::instant(a->at("openedAt")) < Office::instant(b->at("openedAt"));
    });
    return out;
}

QList<const object *> allCashOps(Office &o)
{
    return recordsOf(o, "cashOps");
}

// The part of the order's revenue given back: a refund returns the whole the guest paid (service
// charge and tip included), revenue counts the items alone, so the refund falls on it in
// proportion and a full refund leaves nothing.
qint64 refundedOn(Office &o, const object &order)
{
    // Refunds are matched by order and not by their own date, so money given back later still
    // lowers the revenue of the period in which the order was created. Several refunds of one
    // order add up before they are apportioned.
    qint64 sum = 0;
    for (const auto &kv : area(o.s, "refunds"))
        if (kv.value().is_object() && kv.value().as_object().at("orderId") == order.at("id"))
            sum += intOf(kv.value().as_object(), "amount");
    const qint64 items = intOf(order, "total");
    const qint64 whole = orderTotal(order);
    // With no service charge or tip the whole equals the items, and the refund comes off revenue
    // as it stands. A whole of zero or less gives no proportion to work with.
    if (sum <= 0 || whole <= 0 || whole == items)
        return sum;
    // With items of 1000 and a whole of 1100, a refund of 550 takes 500 off revenue and the full
    // 1100 takes 1000. The cap at `items` keeps refunds beyond the whole from pushing the order's
    // revenue below zero.
    return std::min(items, proportionalShare(sum, items, whole));
}

QString staffName(Office &o, const QString &id)
{
    // An id with no staff record is shown as the id itself, so the row or line it labels is not
    // left without a name.
    const object *member = staffMember(o.s, id);
    return member ? text(*member, "name") : id;
}

// Who took the sale: its cashier, else its waiter.
QString sellerOf(const object &order)
{
    const QString cashier = text(order, "cashierId");
    return cashier.isEmpty() ? text(order, "waiterId") : cashier;
}

// Rounds to the nearest unit by adding half the count before the integer division: 1001 over 3 is
// (1001 + 1) / 3 = 334, where plain division would give 333. A count of zero gives 0, so a period
// without sales can be averaged.
qint64 averageOf(qint64 sum, qint64 count)
{
    return count ? (sum + count / 2) / count : 0;
}

// Running totals over a set of sales. The same type serves the whole period, the period before it
// and each employee, so their averages and refunds follow one rule.
struct Sums
{
    qint64 revenue = 0, orders = 0, guests = 0, discounts = 0, serviceCharge = 0, tips = 0;

    void add(Office &o, const object &order)
    {
        // Revenue is net of refunds, yet the order still counts below: a fully refunded sale adds
        // 0 to revenue and 1 to `orders`, and so lowers the average check.
        revenue += intOf(order, "total") - refundedOn(o, order);
        ++orders;
        // An order with no guest count, or a count of zero, stands for one guest, so `guests` is
        // never lower than `orders`.
        guests += std::max<qint64>(1, intOf(order, "guestCount"));
        discounts += intOf(order, "discount");
        serviceCharge += intOf(order, "serviceCharge");
        tips += intOf(order, "tip");
    }

    object overview() const
    {
        return object{{"revenue", revenue},
                      {"orders", orders},
                      {"averageCheck", averageOf(revenue, orders)},
                      {"guests", guests},
                      {"perGuest", averageOf(revenue, guests)},
                      {"discounts", discounts}};
    }
};

QList<const object *> salesIn(Office &o, const Period &p)
{
    QList<const object *> out;
    // An order without `createdAt` is passed to `holds` as null. That lets it into the unbounded
    // period, where no time is read, and avoids `at` throwing on the missing key.
    for (const object *order : allOrders(o))
        if (isSale(*order)
            && p.holds(order->contains("createdAt") ? order->at("createdAt") : value()))
            out << order;
    return out;
}

// Fills the caller's `total` while it builds its own rows in a single pass. salesReport reads that
// same `total` afterwards for the profit figures and the overview, so it must come in empty and
// this call must come first.
object salesSection(Office &o, const QList<const object *> &sales, Sums &total)
{
    // The map holds the sums and the vector beside it keeps the order in which methods were first
    // met, since a std::map would list them alphabetically. Channels and employees are paired the
    // same way.
    std::map<std::string, qint64> byMethod;
    std::vector<std::string> methods;
    struct Channel
    {
        qint64 gross = 0, orders = 0;
    };
    std::map<std::string, Channel> byChannel;
    // The "pos" channel is listed from the start, so its row is there with zeros even when no sale
    // came through it.
    std::vector<std::string> channels{"pos"};
    std::map<QString, Sums> byEmployee;
    QStringList employees;
    for (const object *order : sales) {
        total.add(o, *order);
        for (const char *list : {"payments", "prepayments"})
            for (const auto &p : json::arrayOrEmpty(*order, list)) {
                if (!p.is_object())
                    continue;
                const std::string method = text(p.as_object(), "method").toStdString();
                if (!byMethod.count(method))
                    methods.push_back(method);
                // Payments are taken whole, with any service charge and tip in them, so these rows
                // need not add up to `revenue`, which counts the items alone.
                byMethod[method] += intOf(p.as_object(), "amount");
            }
        // What was given back leaves the drawer or the account it was given back from.
        for (const auto &kv : area(o.s, "refunds")) {
            if (!kv.value().is_object() || kv.value().as_object().at("orderId") != order->at("id"))
                continue;
            const object &refund = kv.value().as_object();
            const std::string method = text(refund, "method").toStdString();
            // A refund may use a method that no payment used. It then gets a row of its own with a
            // negative amount: a sale of 1000 by card given back in cash shows card 1000 and cash
            // -1000.
            if (!byMethod.count(method))
                methods.push_back(method);
            // The full refund is taken off here, not the share from refundedOn, because the
            // payments it offsets were also counted in full.
            byMethod[method] -= intOf(refund, "amount");
        }
        std::string channel = text(*order, "source").toStdString();
        // An order that names no source is counted as one of the till's own.
        if (channel.empty())
            channel = "pos";
        if (std::find(channels.begin(), channels.end(), channel) == channels.end())
            channels.push_back(channel);
        byChannel[channel].gross += intOf(*order, "total") - refundedOn(o, *order);
        ++byChannel[channel].orders;
        // Grouping goes by id, so two employees with the same name keep separate rows. Names are
        // looked up only when the rows are written.
        const QString seller = sellerOf(*order);
        if (!byEmployee.count(seller))
            employees << seller;
        byEmployee[seller].add(o, *order);
    }
    array methodRows, channelRows, employeeRows;
    for (const std::string &m : methods)
        methodRows.push_back(object{{"method", m}, {"amount", byMethod[m]}});
    for (const std::string &c : channels)
        channelRows.push_back(object{{"channel", c},
                                     {"net", byChannel[c].gross},
                                     {"gross", byChannel[c].gross},
                                     {"orders", byChannel[c].orders},
                                     {"commissionPercent", 0}});
    for (const QString &id : employees) {
        const Sums &s = byEmployee[id];
        employeeRows.push_back(object{{"name", json::jstr(staffName(o, id))},
                                      {"revenue", s.revenue},
                                      {"orders", s.orders},
                                      {"tips", s.tips},
                                      {"commission", 0}});
    }
    return object{{"revenue", total.revenue},
                  {"orderCount", total.orders},
                  {"averageCheck", averageOf(total.revenue, total.orders)},
                  {"byPaymentMethod", std::move(methodRows)},
                  {"byChannel", std::move(channelRows)},
                  {"byEmployee", std::move(employeeRows)},
                  {"promotions", array()}};
}

// Groups the sales by seller just as salesSection does, in the order the sellers first appear, but
// shows the guest, discount and average figures in place of revenue and tips.
array employeesSection(Office &o, const QList<const object *> &sales)
{
    std::map<QString, Sums> by;
    QStringList order;
    for (const object *sale : sales) {
        const QString seller = sellerOf(*sale);
        if (!by.count(seller))
            order << seller;
        by[seller].add(o, *sale);
    }
    array rows;
    for (const QString &id : order) {
        const Sums &s = by[id];
        rows.push_back(object{{"name", json::jstr(staffName(o, id))},
                              {"averageCheck", averageOf(s.revenue, s.orders)},
                              {"guests", s.guests},
                              {"discounts", s.discounts}});
    }
    return rows;
}

// What a unit sold cost: the cost the sale was booked with, else the product's cost in the
// office's records.
qint64 unitCost(Office &o, const object &item)
{
    // The booked cost wins, so a later change of the product's cost leaves the profit on such
    // sales as it was. A product that is no longer on record costs 0, which shows its whole price
    // as margin.
    if (const auto booked = json::optionalInt(item, "costPerUnit"))
        return *booked;
    const object *p = Office::find(o.rows("products"), text(item, "productId"));
    return p ? qint64(numberOf(*p, "costPerUnit")) : 0;
}

// Cost is counted on everything sold, and refunds do not reduce it: a sale of 1000 that cost 400
// and was fully refunded leaves revenue 0 and cost 400.
qint64 costOf(Office &o, const QList<const object *> &sales)
{
    qint64 sum = 0;
    for (const object *sale : sales)
        for (const auto &i : json::arrayOrEmpty(*sale, "items"))
            sum += lineAmount(unitCost(o, i.as_object()), numberOf(i.as_object(), "quantity", 1));
    return sum;
}

// Gathers the sales' lines by product and lists the highest revenue first. Revenue here is unit
// price times quantity, before the order's discounts and refunds, so the rows can add up to more
// than the report's revenue.
array productsSection(Office &o, const QList<const object *> &sales)
{
    struct Line
    {
        double quantity = 0;
        qint64 revenue = 0, cost = 0;
    };
    std::map<QString, Line> by;
    QStringList order;
    for (const object *sale : sales)
        for (const auto &i : json::arrayOrEmpty(*sale, "items")) {
            const object &item = i.as_object();
            const QString id = text(item, "productId");
            if (!by.count(id))
                order << id;
            // A line without a quantity counts as one unit, as it does in costOf, so the costs of
            // the products and the cost in the profit figures rest on the same quantities.
            const double quantity = numberOf(item, "quantity", 1);
            by[id].quantity += quantity;
            by[id].revenue += lineAmount(intOf(item, "unitPrice"), quantity);
            by[id].cost += lineAmount(unitCost(o, item), quantity);
        }
    // Every id in `order` already has its entry in `by`, so the lookups add nothing to the map
    // during the sort. Products with equal revenue stay in the order they were first sold.
    std::stable_sort(order.begin(), order.end(), [&by](const QString &a, const QString &b) {
        return by[a].revenue > by[b].revenue;
    });
    array rows;
    for (const QString &id : order) {
        object row{{"productId", json::jstr(id)},
                   {"name", json::jstr(o.productName(id))},
                   {"quantity", quantityValue(by[id].quantity)},
                   {"revenue", by[id].revenue},
                   {"cost", by[id].cost},
                   {"margin", by[id].revenue - by[id].cost}};
        // The percentage is cut to a whole number: revenue 300 and cost 100 give 200 * 100 / 300 =
        // 66. With no revenue there is nothing to divide by and the field is left out.
        if (by[id].revenue > 0)
            row["marginPercent"] = (by[id].revenue - by[id].cost) * 100 / by[id].revenue;
        if (const object *p = Office::find(o.rows("products"), id);
            p && json::boolOr(*p, "soldByWeight", false))
            row["weightUnit"]
                = json::jstr(text(*p, "unit").isEmpty() ? qs("kg") : text(*p, "unit"));
        rows.push_back(std::move(row));
    }
    return rows;
}

// The drawer of a shift: its opening, then each cash sale, refund and cash operation in time.
struct Drawer
{
    qint64 opening = 0, closing = 0, income = 0, outcome = 0;
    array lines;
};

// Collects the shift's cash movements kind by kind, sorts them by time, then walks them with a
// running balance. An opening of 5000, a cash sale of 1200 and a withdrawal of 2000 give income
// 1200, outcome 2000 and a closing of 4200. Both the stored orders and the refunds are scanned
// anew on each call.
Drawer drawerOf(Office &o, const object &shift)
{
    struct Entry
    {
        QDateTime at;
        object line;
        qint64 in = 0, out = 0;
    };
    std::vector<Entry> entries;
    const value &shiftId = shift.at("id");
    for (const object *order : allOrders(o)) {
        if (order->if_contains("shiftId") == nullptr || order->at("shiftId") != shiftId
            || !isSale(*order))
            continue;
        // Only the cash part of a split payment reaches the drawer: 600 in cash and 400 by card
        // add 600. A sale with no cash in it gets no line.
        qint64 cash = 0;
        for (const char *list : {"payments", "prepayments"})
            for (const auto &p : json::arrayOrEmpty(*order, list))
                if (p.is_object() && text(p.as_object(), "method") == QLatin1String("cash"))
                    cash += intOf(p.as_object(), "amount");
        if (cash > 0) {
            object line{{"at", order->at("createdAt")},
                        {"from", order->at("createdAt")},
                        {"type", "sales"},
                        {"count", 1}};
            if (order->contains("number"))
                line["orderNumber"] = order->at("number");
            entries.push_back({Office::instant(order->at("createdAt")), line, cash, 0});
        }
        for (const auto &kv : area(o.s, "refunds")) {
            // A cash refund goes to the shift of the order it gives back, even when that order was
            // paid by card: the check on the sale's own cash does not cover it.
            const object &refund = kv.value().as_object();
            if (refund.at("orderId") != order->at("id")
                || text(refund, "method") != QLatin1String("cash"))
                continue;
            entries.push_back({Office::instant(refund.at("createdAt")),
                               object{{"at", refund.at("createdAt")}, {"type", "refund"}},
                               0,
                               intOf(refund, "amount")});
        }
    }
    for (const object *op : allCashOps(o)) {
        if (op->if_contains("shiftId") == nullptr || op->at("shiftId") != shiftId)
            continue;
        // Any type other than "deposit" is taken as money leaving the drawer.
        const bool deposit = text(*op, "type") == QLatin1String("deposit");
        object line{{"at", op->at("createdAt")},
                    {"type", deposit ? "deposit" : "withdrawal"},
                    {"by", json::jstr(staffName(o, text(*op, "userId")))}};
        if (op->contains("note"))
            line["note"] = op->at("note");
        entries.push_back({Office::instant(op->at("createdAt")),
                           line,
                           deposit ? intOf(*op, "amount") : 0,
                           deposit ? 0 : intOf(*op, "amount")});
    }
    // The balance on each line makes sense only in order of time, and the entries came in grouped
    // by kind. The sort is stable, so a refund stamped with the same instant as its sale still
    // follows it.
    std::stable_sort(
        entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.at < b.at; });
    Drawer d;
    d.opening = intOf(shift, "openingCash");
    qint64 balance = d.opening;
    for (Entry &e : entries) {
        // Each entry has either `in` or `out` set and the other at zero, so one formula serves
        // sales, refunds, deposits and withdrawals.
        balance += e.in - e.out;
        d.income += e.in;
        d.outcome += e.out;
        e.line["income"] = e.in;
        e.line["outcome"] = e.out;
        e.line["balance"] = balance;
        d.lines.push_back(std::move(e.line));
    }
    d.closing = balance;
    return d;
}

QString openerOf(Office &o, const object &shift)
{
    // A name written on the shift itself is preferred, and the staff records are asked only when
    // there is none.
    const QString name = text(shift, "openedByName");
    return name.isEmpty() ? staffName(o, text(shift, "openedById")) : name;
}

// A shift counts as open both when `closedAt` is missing and when it is null. Its `status` is not
// consulted.
bool isClosed(const object &shift)
{
    return shift.contains("closedAt") && !shift.at("closedAt").is_null();
}

struct ShiftSections
{
    array shifts, cashBook;
    qint64 income = 0, outcome = 0;
};

// Builds the shift list and the cash book side by side from one drawer per shift, so the expected
// cash of the one equals the closing of the other.
ShiftSections shiftSections(Office &o, const Period &p)
{
    ShiftSections out;
    for (const object *shift : allShifts(o)) {
        // A shift belongs to the period it was opened in and is reported whole: one that runs past
        // the end of the period still brings in all its orders and cash, and one opened earlier
        // brings in none.
        if (!p.holds(shift->at("openedAt")))
            continue;
        qint64 orders = 0;
        for (const object *order : allOrders(o))
            if (order->if_contains("shiftId") && order->at("shiftId") == shift->at("id")
                && isSale(*order))
                ++orders;
        const Drawer drawer = drawerOf(o, *shift);
        const QString opener = openerOf(o, *shift);
        object row{{"id", shift->at("id")},
                   {"openedAt", shift->at("openedAt")},
                   {"openedBy", json::jstr(opener)},
                   {"orders", orders}};
        object book{{"openedAt", shift->at("openedAt")},
                    {"closedAt", isClosed(*shift) ? shift->at("closedAt") : value(nullptr)},
                    {"openedBy", json::jstr(opener)},
                    {"opening", drawer.opening},
                    {"closing", drawer.closing},
                    {"lines", drawer.lines}};
        // Counted cash exists only once a shift is closed, so an open one has no expected, counted
        // or discrepancy figures.
        if (isClosed(*shift)) {
            const qint64 counted = intOf(*shift, "countedCash");
            row["closedAt"] = shift->at("closedAt");
            row["expectedCash"] = drawer.closing;
            row["closingCash"] = counted;
            book["counted"] = counted;
            book["closedBy"] = json::jstr(staffName(o, text(*shift, "closedById")));
            // Negative when cash is short: 4150 counted against 4200 expected gives -50.
            book["discrepancy"] = counted - drawer.closing;
        }
        out.income += drawer.income;
        out.outcome += drawer.outcome;
        out.shifts.push_back(std::move(row));
        out.cashBook.push_back(std::move(book));
    }
    return out;
}

// The cash in each location's drawer now: the open shift's, none where no shift is open.
array cashCollection(Office &o)
{
    array rows;
    for (const auto &l : o.rows("locations")) {
        const object &location = l.as_object();
        object row{{"locationName", location.contains("name") ? location.at("name") : value()},
                   {"cashInDrawer", nullptr},
                   {"shiftId", nullptr}};
        // Only the office's own location is filled in, the rest keep their nulls. The seeded
        // shifts need no look here, because seedSalesHistory writes each of them with a
        // `closedAt`.
        if (text(location, "id") == o.s.locationId())
            for (const auto &kv : area(o.s, "shifts")) {
                const object &shift = kv.value().as_object();
                if (isClosed(shift))
                    continue;
                row["cashInDrawer"] = drawerOf(o, shift).closing;
                row["shiftId"] = shift.at("id");
                row["openedAt"] = shift.at("openedAt");
                row["cashierName"] = json::jstr(openerOf(o, shift));
            }
        rows.push_back(std::move(row));
    }
    return rows;
}

array timesheet(Office &o, const Period &p)
{
    array rows;
    for (const auto &kv : area(o.s, "attendance")) {
        const object &rec = kv.value().as_object();
        // The clock-in decides the period, so work that runs past its end is listed once, under
        // the period in which it began.
        if (!p.holds(rec.at("clockedInAt")))
            continue;
        rows.push_back(object{
            {"userName", json::jstr(staffName(o, text(rec, "userId")))},
            {"clockedInAt", rec.at("clockedInAt")},
            {"clockedOutAt", rec.contains("clockedOutAt") ? rec.at("clockedOutAt") : value()}});
    }
    return rows;
}

value iso(const QDateTime &t)
{
    return json::jstr(t.toString(Qt::ISODateWithMs));
}

qint64 expensesIn(Office &o, const Period &p)
{
    qint64 sum = 0;
    for (const auto &e : o.rows("expenses")) {
        const object &expense = e.as_object();
        // An expense is dated by the business day's clock, five hours east of UTC.
        const QDateTime local
            = QDateTime::fromString(text(expense, "incurredAt"), Qt::ISODateWithMs);
        // Takes the date and clock reading as written, ignoring any offset in the text, and shifts
        // them to UTC: 02:00 becomes 21:00 of the day before. An expense from early morning can
        // thus fall into the previous UTC day, as the period's bounds require.
        const QDateTime at = QDateTime(local.date(), local.time(), Qt::UTC).addSecs(-5 * 3600);
        if (local.isValid() && p.holds(iso(at)))
            sum += intOf(expense, "amount");
    }
    return sum;
}

// Turns "so many days ago at this time" into a UTC instant: 1 day and 14:30 give yesterday at
// 14:30. With no day count it is today.
QDateTime seededInstant(const object &seed, const char *daysKey, const char *timeKey)
{
    const QDate day = QDateTime::currentDateTimeUtc().date().addDays(-intOf(seed, daysKey));
    return QDateTime(day, QTime::fromString(text(seed, timeKey), QStringLiteral("HH:mm")), Qt::UTC);
}

} // namespace

// Replaces the whole seeded history on each call, in the shape recordsOf reads, so the reports
// need not tell seeded records from the tills' own.
void seedSalesHistory(Office &o)
{
    auto &history = area(o.s, "salesHistory");
    const object seed = o.data.contains("salesHistory")
                            ? json::asObject(o.data.at("salesHistory"), "salesHistory")
                            : object();
    array shifts, orders, cashOps;
    for (const auto &v : json::arrayOrEmpty(seed, "shifts")) {
        const object &s = v.as_object();
        const QDateTime opened = seededInstant(s, "daysAgo", "openedAt");
        object shift{{"id", s.at("id")},
                     {"openedById", s.at("openedById")},
                     {"openingCash", intOf(s, "openingCash")},
                     {"openedAt", iso(opened)},
                     {"status", "closed"},
                     {"closedById", s.at("openedById")},
                     {"closedAt", iso(opened.addSecs(intOf(s, "hours") * 3600))},
                     {"countedCash", intOf(s, "countedCash")}};
        shifts.push_back(std::move(shift));
    }
    for (const auto &v : json::arrayOrEmpty(seed, "orders")) {
        const object &s = v.as_object();
        object order = s;
        // The relative fields go once `createdAt` can stand in for them. They are read from `s`,
        // the untouched seed, and not from this copy.
        order.erase("daysAgo");
        order.erase("at");
        order["createdAt"] = iso(seededInstant(s, "daysAgo", "at"));
        order["status"] = "completed";
        // The total is worked out from the lines with the same rounding helper the product rows
        // use, and replaces any total in the seed.
        qint64 total = 0;
        for (const auto &i : json::arrayOrEmpty(s, "items"))
            total += lineAmount(intOf(i.as_object(), "unitPrice"),
                                numberOf(i.as_object(), "quantity", 1));
        order["total"] = total;
        // A seed order without payments is paid in full by one method, cash unless it names
        // another. The amount equals the total, which lets isSale count the order without a `paid`
        // flag.
        if (!order.contains("payments"))
            order["payments"]
                = array{object{{"method", s.contains("method") ? s.at("method") : value("cash")},
                               {"amount", total}}};
        order.erase("method");
        orders.push_back(std::move(order));
    }
    history["shifts"] = std::move(shifts);
    history["orders"] = std::move(orders);
    // No cash operations are seeded, so the drawers of seeded shifts move by their orders alone.
    history["cashOps"] = std::move(cashOps);
    // The report screen's routes read the report here; each of their requests fills it anew.
    o.data["reports"] = object();
}

// Selects the period's sales once and hands the same list to the sections on sales, products,
// costs and employees, so they agree on what was sold. Shifts, expenses and the timesheet choose
// their own records by the same period.
object salesReport(Office &o, const HttpRequest &r)
{
    const Period period = periodOf(r);
    const QList<const object *> sales = salesIn(o, period);
    Sums total;
    object report{{"sales", salesSection(o, sales, total)}};
    report["products"] = productsSection(o, sales);
    const qint64 expenses = expensesIn(o, period);
    const qint64 cogs = costOf(o, sales);
    // Service charge is added only at the last step: revenue 10000, cost 4000, expenses 2500 and a
    // service charge of 500 give a gross profit of 6000 and a net profit of 4000. Tips appear
    // nowhere in it.
    object pnl{{"revenue", total.revenue},
               {"cogs", cogs},
               {"grossProfit", total.revenue - cogs},
               {"expenses", expenses},
               {"serviceCharge", total.serviceCharge},
               {"netProfit", total.revenue - cogs - expenses + total.serviceCharge}};
    if (total.revenue > 0)
        pnl["grossMarginPercent"] = (total.revenue - cogs) * 100 / total.revenue;
    report["pnl"] = std::move(pnl);
    ShiftSections shifts = shiftSections(o, period);
    report["shifts"] = std::move(shifts.shifts);
    report["closedDays"] = array();
    report["cashCollection"] = cashCollection(o);
    report["timesheet"] = timesheet(o, period);
    report["cashBook"] = object{{"totals",
                                 object{{"income", shifts.income},
                                        {"outcome", shifts.outcome},
                                        {"net", shifts.income - shifts.outcome}}},
                                {"shifts", std::move(shifts.cashBook)}};
    object overview{{"current", total.overview()}};
    // A report over all time has no earlier period, and the overview then carries no `previous` at
    // all.
    if (const Period before = period.previous(); before.from.isValid()) {
        Sums earlier;
        for (const object *order : salesIn(o, before))
            earlier.add(o, *order);
        overview["previous"] = earlier.overview();
    }
    // The sections the stand-in does not compute answer empty for a period without sales and
    // as the sample's canned analysis (office.json's reportAnalysis) for one with sales.
    object extended;
    for (const char *list : {"byHour", "byWeekday", "byDay", "categories", "kitchen"})
        extended[list] = array();
    for (const char *section : {"discounts", "losses", "stock", "delivery"})
        extended[section] = object();
    if (const auto *canned = o.data.if_contains("reportAnalysis");
        canned && canned->is_object() && !sales.isEmpty())
        for (const auto &member : canned->get_object())
            extended[member.key()] = member.value();
    // The computed sections are written after the canned ones, so they win if the sample analysis
    // has members of the same name.
    extended["overview"] = std::move(overview);
    extended["employees"] = employeesSection(o, sales);
    report["extended"] = std::move(extended);
    return report;
}

} // namespace tovu::standin::office_internal
