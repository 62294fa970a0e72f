/*
 * Turns JSON orders, deliveries, banquets and queue entries into rows and cards ready to draw,
 * with their texts, colours, tags and actions. The builders read members through small helpers
 * that treat a missing member and a null alike, so incomplete data still gives a card.
 * OrdersRowContext supplies the language tables, which must be set, the current time, and a menu
 * that may be absent. Nothing here changes its input or keeps state. Action keys such as "pay" are
 * only names; carrying them out is left to the caller.
 */
#include "orders_rows.h"

#include "format.h"
#include "i18n.h"
#include "i18n/general_l10n.h"
#include "i18n/orders_l10n.h"
#include "i18n/till_money_l10n.h"
#include "kitchen_display.h"
#include "money_json.h"
#include "money_rules.h"
#include "order_total.h"
#include "sale_quantity.h"

#include <algorithm>
#include <cmath>

namespace tovu {

using boost::json::array;
using boost::json::object;
using boost::json::value;

namespace {

// Gives null for a missing member and for a JSON null. Otherwise the pointer leads into `o` and is
// valid only while that object lives and is not changed.
const value *member(const object &o, std::string_view key)
{
    const value *v = o.if_contains(key);
    return v && !v->is_null() ? v : nullptr;
}

// A false, a zero and an empty text all count as present.
bool present(const object &o, std::string_view key)
{
    return member(o, key) != nullptr;
}

// A number gives an empty text here; use valueText where the server may send either.
QString stringOf(const object &o, std::string_view key)
{
    const value *v = member(o, key);
    if (!v || !v->is_string())
        return QString();
    const auto &s = v->get_string();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The text form of any server value: a text itself, a whole number without a fraction.
QString valueText(const value *v)
{
    if (!v || v->is_null())
        return QString();
    if (v->is_string()) {
        const auto &s = v->get_string();
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    if (v->is_int64())
        return QString::number(v->get_int64());
    if (v->is_uint64())
        return QString::number(v->get_uint64());
    if (v->is_double())
        return qtyText(v->get_double());
    if (v->is_bool())
        return v->get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    // Lists and objects come out as their JSON text, so an unexpected shape is shown and not lost.
    return QString::fromStdString(boost::json::serialize(*v));
}

// Gives null when the member is missing or not a list; an empty list gives a valid pointer.
const array *listOf(const object &o, std::string_view key)
{
    const value *v = member(o, key);
    return v && v->is_array() ? &v->get_array() : nullptr;
}

// Pads to two digits: 7 becomes "07", while a longer number stays whole.
QString two(int n)
{
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

} // namespace

const value *ordersMember(const object &row, std::string_view key)
{
    return member(row, key);
}

QString ordersText(const object &row, std::string_view key)
{
    return stringOf(row, key);
}

// Accepts numbers too: a member holding 15 gives "15" here and an empty text from ordersText.
QString ordersValueText(const object &row, std::string_view key)
{
    return valueText(member(row, key));
}

// Cards with the neutral accent get the thinner border. The comparison includes the alpha channel,
// so the same colour with another opacity counts as an accent.
int ordersCardBorder(const QColor &accent)
{
    return accent.rgba() == orders_color::Neutral ? 1 : 2;
}

OrdersActionSplit splitOrdersActions(const QList<OrdersAction> &actions)
{
    OrdersActionSplit split;
    // Both groups keep the order in which the actions were given.
    for (const OrdersAction &a : actions)
        (a.danger ? split.danger : split.plain).append(a);
    return split;
}

QString OrdersRowContext::currency() const
{
    // Empty while no menu is loaded; ordersMoney then shows the bare amount.
    return menu ? menu->currency : QString();
}

QString noBreak(QString text)
{
    // A no-break space keeps the groups of an amount such as "12 500" on one line when the text
    // around it wraps.
    return text.replace(QLatin1Char(' '), QChar(0x00A0));
}

QString ordersMoney(qint64 minorUnits, const QString &currency)
{
    const QString amount = formatMoney(minorUnits);
    // The space belongs to the currency, so an amount without one has no trailing blank.
    return currency.isEmpty() ? amount : amount + QLatin1Char(' ') + currency;
}

namespace {

// The time as written (its own offset): enough for durations, cheaper than a local time.
std::optional<QDateTime> writtenTime(const object &row, std::string_view key)
{
    const QString text = stringOf(row, key);
    if (text.isEmpty())
        return std::nullopt;
    // Tries the form with milliseconds first, then the plain one; text that fits neither counts as
    // no time.
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

} // namespace

// Converts the written time to local time, as needed for display and for comparing calendar days.
std::optional<QDateTime> ordersTime(const object &row, std::string_view key)
{
    std::optional<QDateTime> t = writtenTime(row, key);
    if (t)
        return t->toLocalTime();
    return t;
}

QString ordersName(const object &row, std::string_view key, const QString &language)
{
    const value *v = member(row, key);
    return v ? floorName(language, *v) : QString();
}

std::optional<QString> orderChannel(const object &order, const OrdersRowContext &c)
{
    const QString source = stringOf(order, "source");
    // A missing source, the till itself and the house's own delivery are not outside channels and
    // give no value.
    if (source.isEmpty() || source == QLatin1String("pos")
        || source == QLatin1String("own_delivery"))
        return std::nullopt;
    // A label from the menu wins over the built-in names below, so a renamed aggregator shows its
    // own label.
    if (c.menu) {
        for (const SalesAggregator &a : c.menu->aggregators)
            if (a.key == source)
                return a.label;
    }
    static const QList<std::pair<QString, QString>> known{
        {QStringLiteral("uzum_tezkor"), QStringLiteral("Uzum Tezkor")},
        {QStringLiteral("express24"), QStringLiteral("Express24")},
        {QStringLiteral("wolt"), QStringLiteral("Wolt")},
        {QStringLiteral("yandex_eats"), QStringLiteral("Yandex Eats")},
    };
    for (const auto &[key, name] : known)
        if (key == source)
            return name;
    // A source known neither to the menu nor to the list gets the general online text, so an
    // outside order is still marked as one.
    return c.t->online;
}

QString orderWhere(const object &order, const OrdersRowContext &c)
{
    // The order of the checks matters. An order that came through an aggregator and has delivery
    // data is shown as a delivery, because the channel is asked for only after table, delivery and
    // takeaway.
    if (present(order, "tableName"))
        return ordersName(order, "tableName", c.language);
    if (present(order, "delivery"))
        return c.t->statusDelivery;
    if (const value *v = member(order, "takeaway"); v && v->is_bool() && v->get_bool())
        return c.t->takeaway;
    if (const auto channel = orderChannel(order, c))
        return *channel;
    return c.l->noTable;
}

QString orderItemText(const object &item, const OrdersRowContext &c)
{
    std::optional<QString> unit;
    // Presence decides, not content: a weight unit sent as an empty text still counts as a unit,
    // while a missing one leaves `unit` unset.
    if (const QString u = stringOf(item, "weightUnit"); present(item, "weightUnit"))
        unit = u;
    QString text = qtyPrefix(json::shownNumber(item, "quantity"), unit, *c.l);
    // A missing portion counts as 1, a whole one, and gets no mark.
    if (json::shownNumber(item, "portion").value_or(1) < 1)
        text += QStringLiteral("½ ");
    return text + ordersName(item, "name", c.language);
}

QString orderItemsLine(const object &order, const OrdersRowContext &c)
{
    QStringList parts;
    // Without a list the line is empty; elements that are not objects are skipped.
    if (const array *items = listOf(order, "items"))
        for (const value &item : *items)
            if (item.is_object())
                parts.append(orderItemText(item.get_object(), c));
    return parts.join(QStringLiteral(", "));
}

QString fmtRemain(double minutes)
{
    // Works in whole seconds: 2.5 minutes become 150 and print as "2:30", and -1.25 minutes become
    // -75 and print as "-1:15".
    const qint64 s = json::roundedWhole(minutes * 60.0);
    // The magnitude is taken in unsigned arithmetic, because negating the smallest qint64 would
    // overflow. The sign is written separately, since 45 seconds late has 0 whole minutes and must
    // still show as "-0:45".
    const quint64 a = s < 0 ? quint64(0) - quint64(s) : quint64(s);
    return (s < 0 ? QStringLiteral("-") : QString()) + QString::number(a / 60) + QLatin1Char(':')
           + two(int(a % 60));
}

OrderTiming orderTiming(const object &order, const QDateTime &now)
{
    // The order's planned time is that of its slowest item, not the sum: items of 10 and 25
    // minutes give 25. Fractions are cut off, so 12.9 counts as 12, and an order without cooking
    // times stays at 0.
    qint64 planned = 0;
    if (const array *items = listOf(order, "items"))
        for (const value &item : *items)
            if (item.is_object())
                planned = std::max(
                    planned,
                    json::truncatedWhole(
                        json::shownNumber(item.get_object(), "cookTimeMinutes").value_or(0)));
    const std::optional<QDateTime> created = writtenTime(order, "createdAt");
    const KdsTiming k = kdsTiming(planned,
                                  created,
                                  now,
                                  json::shownNumber(order, "warningThresholdPercent"),
                                  json::shownNumber(order, "overdueThresholdPercent"));
    OrderTiming t;
    t.overdue = k.overdue;
    // Without a planned time there is nothing to measure against, so the colour is grey whatever
    // kdsTiming reports. Overdue is asked before warning, so red wins if both hold.
    if (planned == 0)
        t.color = QColor::fromRgba(orders_color::Grey);
    else if (k.overdue)
        t.color = QColor::fromRgba(orders_color::Red);
    else if (k.warning)
        t.color = QColor::fromRgba(orders_color::Yellow);
    else
        t.color = QColor::fromRgba(orders_color::Green);
    const double remaining = k.overdueAt - k.elapsed;
    // Counts down only with a planned time and until the order is 99 minutes late. With the limit
    // at 25 minutes, 30 elapsed leave -5 and show "-5:00"; 130 elapsed leave -105, and the
    // creation time is shown instead.
    t.countdown = planned >= 1 && remaining > -99;
    if (t.countdown) {
        t.text = fmtRemain(remaining);
    } else if (created) {
        const QDateTime local = created->toLocalTime();
        const QTime clock = local.time();
        t.text = two(clock.hour()) + QLatin1Char(':') + two(clock.minute());
        // The day is added only for orders not created today, as in "05.11 14:07". `now` has to be
        // in local time, because its date is compared with a local one.
        if (local.date() != now.date())
            t.text = two(local.date().day()) + QLatin1Char('.') + two(local.date().month())
                     + QLatin1Char(' ') + t.text;
    }
    return t;
}

OrdersTag orderStatusTag(const object &order, const OrdersL &t)
{
    const QString status = stringOf(order, "status");
    if (status == QLatin1String("new"))
        return {OrdersIcon::receipt, t.statusNew, QColor::fromRgba(orders_color::Blue)};
    if (status == QLatin1String("in_progress"))
        return {OrdersIcon::fire, t.statusCooking, QColor::fromRgba(orders_color::Yellow)};
    if (status == QLatin1String("ready"))
        return {OrdersIcon::checkCircle, t.statusReady, QColor::fromRgba(orders_color::Green)};
    // A status that is not known here is shown as the server wrote it, in grey.
    return {OrdersIcon::question,
            valueText(member(order, "status")),
            QColor::fromRgba(orders_color::Grey)};
}

OrdersTag paymentTag(bool paid, const OrdersL &t)
{
    if (paid)
        return {OrdersIcon::check, t.paidStatus, QColor::fromRgba(orders_color::Green)};
    return {OrdersIcon::noMoney, t.unpaid, QColor::fromRgba(orders_color::Yellow)};
}

qint64 orderDue(const object &order)
{
    return orderBalance(order).due;
}

OrderRow orderRow(const object &order, const OrdersRowContext &c)
{
    OrderRow row;
    row.id = stringOf(order, "id");
    row.number = QStringLiteral("№ ") + valueText(member(order, "number"));
    row.where = orderWhere(order, c);
    row.status = orderStatusTag(order, *c.t);
    row.timing = orderTiming(order, c.now);
    row.items = orderItemsLine(order, c);
    // Total, due and paid state come from one balance, so the row cannot show figures that
    // disagree.
    const OrderBalance balance = orderBalance(order);
    row.total = ordersMoney(balance.total, c.currency());
    if (balance.paidUp) {
        row.dueOrPaid = c.t->paid;
        row.dueOrPaidColor = QColor::fromRgba(orders_color::Green);
    } else {
        row.dueOrPaid
            = fmt(c.t->dueAmount, {{QStringLiteral("amount"), noBreak(formatMoney(balance.due))}});
        row.dueOrPaidColor = QColor::fromRgba(orders_color::Yellow);
    }
    const value *priority = member(order, "priority");
    // Priority is asked first, so a priority order that is late keeps the yellow accent; its
    // lateness still shows through row.timing.
    if (priority && priority->is_bool() && priority->get_bool())
        row.accent = QColor::fromRgba(orders_color::Yellow);
    else if (row.timing.overdue)
        row.accent = QColor::fromRgba(orders_color::Red);
    else
        row.accent = QColor(Qt::transparent);
    return row;
}

OrdersCard deliveryCard(const object &d, const OrdersRowContext &c)
{
    const OrdersL &t = *c.t;
    const QString status = stringOf(d, "deliveryStatus");
    const OrderBalance balance = orderBalance(d);
    const bool paid = balance.paidUp;
    const qint64 total = balance.total;
    const qint64 prepaid = json::shownMoney(d, "prepaid");

    OrdersCard card;
    // A delivered order takes the neutral accent, for which ordersCardBorder gives the thin
    // border. A missing or unknown status falls in with those waiting for a courier, here and in
    // the tag below.
    if (status == QLatin1String("delivered"))
        card.accent = QColor::fromRgba(orders_color::Neutral);
    else if (status == QLatin1String("on_the_way"))
        card.accent = QColor::fromRgba(orders_color::Blue);
    else
        card.accent = QColor::fromRgba(orders_color::Yellow);

    card.title = QStringLiteral("№ ") + valueText(member(d, "number"));
    // The time is left out of the title when "at" is missing or cannot be read.
    if (const auto at = ordersTime(d, "at"))
        card.title
            += QStringLiteral(" · ") + fmt(t.byTime, {{QStringLiteral("time"), fmtDateTime(*at)}});

    if (status == QLatin1String("on_the_way"))
        card.tags.append({OrdersIcon::delivery, t.onTheWay, QColor::fromRgba(orders_color::Blue)});
    else if (status == QLatin1String("delivered"))
        card.tags.append({OrdersIcon::check, t.delivered, QColor::fromRgba(orders_color::Green)});
    else
        card.tags.append(
            {OrdersIcon::hourglass, t.waitingForCourier, QColor::fromRgba(orders_color::Yellow)});
    card.tags.append(paymentTag(paid, t));

    QStringList lines;
    lines.append(valueText(member(d, "address")));
    QStringList guest;
    // Read with valueText, so a phone number sent as a JSON number is shown too.
    for (const char *key : {"customerName", "phone"})
        if (const QString v = valueText(member(d, key)); !v.isEmpty())
            guest.append(v);
    lines.append(guest.join(QStringLiteral(", ")));
    if (present(d, "courierName"))
        lines.append(fmt(t.courierName,
                         {{QStringLiteral("name"), ordersName(d, "courierName", c.language)}}));
    QStringList items;
    // Simpler than orderItemText: quantity and name, without a weight unit or the half-portion
    // mark.
    if (const array *list = listOf(d, "items"))
        for (const value &item : *list)
            if (item.is_object())
                items.append(qtyText(jsonQty(json::shownNumber(item.get_object(), "quantity")))
                             + QStringLiteral("× ")
                             + ordersName(item.get_object(), "name", c.language));
    lines.append(items.join(QStringLiteral(", ")));
    // Takes out the empty texts added above, so a missing address or guest leaves no blank line on
    // the card.
    lines.removeAll(QString());
    card.detail = lines.join(QLatin1Char('\n'));

    card.amount = ordersMoney(total, c.currency());
    // The prepayment is of interest only while something is still to be paid.
    if (!paid && prepaid > 0)
        card.sideLines.append(
            fmt(t.prepaidAmount, {{QStringLiteral("amount"), noBreak(formatMoney(prepaid))}}));

    // Handing to a courier needs the exact status "new". An unknown status is tagged as waiting
    // but offers no delivery step.
    if (status == QLatin1String("new"))
        card.actions.append({QStringLiteral("courier"), t.handToCourier});
    else if (status == QLatin1String("on_the_way"))
        card.actions.append({QStringLiteral("delivered"), t.markDelivered});
    // Payment does not depend on the delivery status: an order already delivered but not paid up
    // still offers it.
    if (!paid)
        card.actions.append({QStringLiteral("pay"), t.pay, true});
    return card;
}

int openDeliveries(const std::vector<object> &deliveries)
{
    // Anything but "delivered" counts as open, including a delivery whose status is missing.
    return int(std::count_if(deliveries.begin(), deliveries.end(), [](const object &d) {
        return stringOf(d, "deliveryStatus") != QLatin1String("delivered");
    }));
}

namespace {

// Gives an empty text without a menu, for an empty id and for a table the menu does not list;
// pendingCard puts its own text in place of that for sales.
QString tableNameOf(const OrdersRowContext &c, const QString &tableId)
{
    if (c.menu && !tableId.isEmpty())
        for (const MenuTable &t : c.menu->tables)
            if (t.id == tableId)
                return t.name;
    return QString();
}

// True for zero as well, so a total of 0 is shown while a missing one is left out.
bool isNumber(const object &o, std::string_view key)
{
    const value *v = member(o, key);
    return v && v->is_number();
}

} // namespace

OrdersCard rejectedCard(const object &entry, const OrdersRowContext &c)
{
    const OrdersL &t = *c.t;
    const QString kind = stringOf(entry, "_kind");
    OrdersCard card;
    card.accent = QColor::fromRgba(orders_color::Red);
    card.tags.append({OrdersIcon::error, t.rejectedByServer, QColor::fromRgba(orders_color::Red)});
    // The operation's own title comes first, and the kind is asked only when there is none. An
    // entry with no kind or an unknown one is titled as a sale.
    if (const auto title = offlineOpTitle(c.language, entry))
        card.title = *title;
    else if (kind == QLatin1String("cash"))
        card.title = t.cashOperationNotAccepted;
    else if (kind == QLatin1String("close_tab"))
        card.title = t.billCloseNotAccepted;
    else
        card.title = t.saleNotAccepted;
    card.detail = valueText(member(entry, "_error"));
    // Cash operations carry their sum in "amount". Other entries show a total only if they have a
    // numeric one; otherwise the card has no amount.
    if (kind == QLatin1String("cash"))
        card.amount = ordersMoney(json::shownMoney(entry, "amount"), c.currency());
    else if (isNumber(entry, "total"))
        card.amount = ordersMoney(orderTotal(entry), c.currency());
    card.actions.append({QStringLiteral("retry"), tillMoneyL(c.language).retry, true});
    card.actions.append({QStringLiteral("hide"), t.hide});
    return card;
}

QString pendingLinesLine(const object &sale, const OrdersRowContext &c)
{
    QStringList parts;
    if (const array *lines = listOf(sale, "lines"))
        for (const value &entry : *lines) {
            if (!entry.is_object())
                continue;
            const object &line = entry.get_object();
            // The name is not taken from the queued line but looked up in the menu by product id.
            // A product the menu does not list, or a menu not yet loaded, shows as "?" with its
            // quantity.
            const QString productId = stringOf(line, "productId");
            const MenuProduct *product = nullptr;
            if (c.menu)
                for (const MenuProduct &p : c.menu->products)
                    if (p.id == productId) {
                        product = &p;
                        break;
                    }
            std::optional<QString> unit;
            // The unit is set only for products sold by weight; for others it stays unset and
            // qtyPrefix receives the bare quantity.
            if (product && product->soldByWeight)
                unit = saleUnit(product->unit);
            parts.append(qtyPrefix(json::shownNumber(line, "quantity"), unit, *c.l)
                         + (product ? product->label(c.language) : QStringLiteral("?")));
        }
    return parts.join(QStringLiteral(", "));
}

OrdersCard pendingCard(const object &entry, const OrdersRowContext &c)
{
    const OrdersL &t = *c.t;
    const QString kind = stringOf(entry, "_kind");
    OrdersCard card;
    card.accent = QColor::fromRgba(orders_color::Grey);
    card.tags.append({OrdersIcon::scheduleSend, t.queued, QColor::fromRgba(orders_color::Grey)});
    const QString total = ordersMoney(orderTotal(entry), c.currency());
    // Titled operations are handled first, so the kind decides only for entries without a title of
    // their own.
    if (const auto title = offlineOpTitle(c.language, entry)) {
        card.title = *title;
        // Such an operation may have no money in it; then the amount stays empty and no zero is
        // shown.
        if (isNumber(entry, "total"))
            card.amount = total;
    } else if (kind == QLatin1String("close_tab")) {
        card.title = fmt(t.billCloseTable,
                         {{QStringLiteral("table"), tableNameOf(c, stringOf(entry, "tableId"))}});
        card.amount = total;
    } else if (kind == QLatin1String("cash")) {
        card.title = t.cashOperation;
        card.amount = ordersMoney(json::shownMoney(entry, "amount"), c.currency());
    } else {
        const QString table = tableNameOf(c, stringOf(entry, "tableId"));
        // A sale without a table, or at one the menu does not know, gets the "no table" text.
        card.title = t.sale + QStringLiteral(" · ") + (table.isEmpty() ? c.l->noTable : table);
        card.detail = pendingLinesLine(entry, c);
        card.amount = total;
    }
    return card;
}

OrdersCard banquetCard(const object &b, const OrdersRowContext &c)
{
    const OrdersL &t = *c.t;
    const std::optional<QDateTime> start = ordersTime(b, "startsAt");
    // Both dates are local, so c.now has to be local time for a banquet near midnight to fall on
    // the right day.
    const bool today = start && start->date() == c.now.date();
    // An order id on the banquet means that it is already open on the till.
    const bool opened = present(b, "orderId");
    const value *preorderValue = member(b, "preorder");
    // An empty object stands in for a missing preorder, so the reads below find nothing and need
    // no null checks.
    const object preorder
        = preorderValue && preorderValue->is_object() ? preorderValue->get_object() : object();
    OrdersCard card;
    card.accent = QColor::fromRgba(today ? orders_color::Blue : orders_color::Neutral);
    QStringList title;
    if (start)
        title.append(fmtDateTime(*start));
    // Absent or empty names are skipped, so the title has no stray separators.
    for (const char *key : {"guestName", "tableName"})
        if (const QString v = ordersName(b, key, c.language); present(b, key) && !v.isEmpty())
            title.append(v);
    card.title = title.join(QStringLiteral(" · "));
    card.tags.append({OrdersIcon::group,
                      fmt(t.guestsCount, {{QStringLiteral("n"), valueText(member(b, "guests"))}}),
                      QColor::fromRgba(orders_color::Grey)});
    if (today)
        card.tags.append({OrdersIcon::calendar, t.today, QColor::fromRgba(orders_color::Blue)});
    if (opened)
        card.tags.append({OrdersIcon::till, t.openedOnTill, QColor::fromRgba(orders_color::Green)});
    QStringList lines;
    lines.append(valueText(member(b, "guestPhone")));
    if (const QString note = valueText(member(b, "note")); !note.isEmpty())
        lines.append(QStringLiteral("«") + note + QStringLiteral("»"));
    // Counts the lines of the preorder, not the portions: two lines with quantities 3 and 4 show
    // as 2.
    if (const array *items = listOf(preorder, "lines"); items && !items->empty())
        lines.append(fmt(t.preorderItems, {{QStringLiteral("n"), QString::number(items->size())}}));
    lines.removeAll(QString());
    card.detail = lines.join(QLatin1Char('\n'));
    if (present(preorder, "total"))
        card.amount = ordersMoney(json::shownMoney(preorder, "total"), c.currency());
    if (const qint64 prepaid = json::shownMoney(b, "prepaid"); prepaid > 0)
        card.sideLines.append(
            fmt(t.banquetPrepaid, {{QStringLiteral("amount"), noBreak(formatMoney(prepaid))}}));
    // Opening and cancelling are offered only before the banquet has an order; afterwards the card
    // has no actions.
    if (!opened) {
        card.actions.append({QStringLiteral("open"), t.openOnTill, true});
        card.actions.append({QStringLiteral("cancel"), t.cancelBanquet, false, true});
    }
    return card;
}

BanquetCancelQuestion banquetCancelQuestion(const object &b, const OrdersRowContext &c)
{
    const OrdersL &t = *c.t;
    const qint64 prepaid = json::shownMoney(b, "prepaid");
    // Trimmed so that a name made of blanks counts as missing and the general question is asked.
    const QString who = ordersName(b, "guestName", c.language).trimmed();
    BanquetCancelQuestion q;
    q.title = who.isEmpty() ? t.cancelBanquetTitle
                            : fmt(t.cancelNamedBanquet, {{QStringLiteral("who"), who}});
    // With a prepayment the question names the sum and the currency; with none it speaks only of
    // the booking and the preorder.
    q.message = prepaid <= 0 ? t.bookingPreorderCancelled
                             : fmt(t.banquetPrepaymentRefund,
                                   {{QStringLiteral("amount"), formatMoney(prepaid)},
                                    {QStringLiteral("currency"), c.currency()}});
    return q;
}

QString checkItemsLine(const object &check, const OrdersRowContext &c)
{
    // Checks keep their items under the same "items" member as orders, so both share one text
    // form.
    return orderItemsLine(check, c);
}

QString checkTable(const object &check, const OrdersRowContext &c)
{
    // Looks at the table name alone; unlike orderWhere, a delivery or takeaway check also gets the
    // "no table" text.
    return present(check, "tableName") ? ordersName(check, "tableName", c.language) : c.l->noTable;
}

} // namespace tovu
