#pragma once

// The shift orders screen's rules for what a row, a pill or a card shows: where an order is
// served, its channel, its items, its timing against the kitchen's cook times, its status pill,
// and the cards of deliveries. Pure functions of the server's rows (decoded JSON read by key) and
// of the texts, the language, the menu feed and the clock handed in; no widgets.

#include "api_menu.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <boost/json.hpp>

#include <functional>
#include <optional>

namespace tovu {

struct L;
struct OrdersL;

// Colours that carry meaning across the screen.
namespace orders_color {
inline constexpr QRgb Neutral = 0xFF35353A;
inline constexpr QRgb Blue = 0xFF0A84FF;
inline constexpr QRgb Yellow = 0xFFFFD60A;
inline constexpr QRgb Green = 0xFF30D158;
inline constexpr QRgb Grey = 0xA6EBEBF5;
inline constexpr QRgb Red = 0xFFFF453A;
inline constexpr QRgb Button = 0xFF0071E3; // filled primary buttons
inline constexpr QRgb PlainButton = 0x57787880;
inline constexpr QRgb Panel = 0xFF232326;
} // namespace orders_color

enum class OrdersIcon {
    none,
    receipt,
    fire,
    checkCircle,
    question,
    check,
    noMoney,
    clock,
    alarm,
    priority,
    delivery,
    hourglass,
    error,
    scheduleSend,
    info,
    cloudOff,
    group,
    calendar,
    till,
};

// One status pill.
struct OrdersTag
{
    OrdersIcon icon = OrdersIcon::none;
    QString label;
    QColor color;
};

// One card button. `key` names what it does ("pay", "courier", ...); the screen sets `onPressed`.
struct OrdersAction
{
    QString key;
    QString label;
    bool primary = false;
    bool danger = false;
    std::function<void()> onPressed;
};

struct OrdersCard
{
    QColor accent;
    QString title;
    QList<OrdersTag> tags;
    QString detail;
    QString amount;
    QStringList sideLines;
    QList<OrdersAction> actions;
};

// Thin (1) only for the exact neutral accent, else 2.
int ordersCardBorder(const QColor &accent);

// The card's buttons: every action that is not dangerous on the left, the dangerous ones apart,
// each group in the given order.
struct OrdersActionSplit
{
    QList<OrdersAction> plain;
    QList<OrdersAction> danger;
};
OrdersActionSplit splitOrdersActions(const QList<OrdersAction> &actions);

// What the rules read besides the row itself.
struct OrdersRowContext
{
    const OrdersL *t = nullptr;
    const L *l = nullptr;
    QString language = QStringLiteral("ru");
    const Menu *menu = nullptr; // none before the first feed
    QDateTime now;              // local time

    QString currency() const;
};

// Reading a server row by key: the member when present and not null; its text (empty for any
// other kind); any value as text (a text itself, a number without a needless fraction).
const boost::json::value *ordersMember(const boost::json::object &row, std::string_view key);
QString ordersText(const boost::json::object &row, std::string_view key);
QString ordersValueText(const boost::json::object &row, std::string_view key);

// Every blank made a no-break space, so an amount never wraps.
QString noBreak(QString text);
// An amount as the screen shows it: whole units grouped, a blank, the currency.
QString ordersMoney(qint64 minorUnits, const QString &currency);

// A server time (ISO 8601) in local time; none when absent or unreadable.
std::optional<QDateTime> ordersTime(const boost::json::object &row, std::string_view key);

// A server name: a text, or a map from language code to text read in the language, else "ru",
// else its first text; absent gives the empty text.
QString ordersName(const boost::json::object &row, std::string_view key, const QString &language);

// Where the order is served: its table, delivery, takeaway, its channel, else "No table".
QString orderWhere(const boost::json::object &order, const OrdersRowContext &c);
// The sales channel's name; none for the till's own and own-delivery orders.
std::optional<QString> orderChannel(const boost::json::object &order, const OrdersRowContext &c);
// One item as the summary and the dialog show it: quantity prefix, "½ " for a half, the name.
QString orderItemText(const boost::json::object &item, const OrdersRowContext &c);
// The order's items, each by orderItemText, joined by ", ".
QString orderItemsLine(const boost::json::object &order, const OrdersRowContext &c);

struct OrderTiming
{
    QColor color;
    bool countdown = false;
    bool overdue = false;
    QString text;
};
OrderTiming orderTiming(const boost::json::object &order, const QDateTime &now);
// Signed minutes and seconds: 12.5 → "12:30", −0.25 → "-0:15".
QString fmtRemain(double minutes);

OrdersTag orderStatusTag(const boost::json::object &order, const OrdersL &t);
OrdersTag paymentTag(bool paid, const OrdersL &t);

// A row of the active orders table.
struct OrderRow
{
    QString id;
    QString number; // "№ 12"
    QString where;
    OrdersTag status;
    OrderTiming timing;
    QString items;
    QString total;
    QString dueOrPaid; // "due 10 000" or "Paid"
    QColor dueOrPaidColor;
    QColor accent; // the bar along the leading edge; transparent for none
};
OrderRow orderRow(const boost::json::object &order, const OrdersRowContext &c);

// What is left to pay on an order or a delivery: its total with the service charge and tip less
// what was paid and prepaid (the money rules' order balance).
qint64 orderDue(const boost::json::object &order);

// The card of one delivery; its actions are keyed "courier", "delivered" and "pay".
OrdersCard deliveryCard(const boost::json::object &delivery, const OrdersRowContext &c);
// Deliveries the tab counts: those whose `deliveryStatus` is not "delivered".
int openDeliveries(const std::vector<boost::json::object> &deliveries);

// The card of an operation the server refused; its actions are keyed "retry" and "hide".
OrdersCard rejectedCard(const boost::json::object &entry, const OrdersRowContext &c);
// The card of a money operation still waiting in the outbox; no actions.
OrdersCard pendingCard(const boost::json::object &entry, const OrdersRowContext &c);
// A queued sale's lines: quantity (with the sale unit of a weighed product) and the product's
// name, "?" for a product the menu does not have.
QString pendingLinesLine(const boost::json::object &sale, const OrdersRowContext &c);

// The card of a banquet; while it is not opened on the till its actions are keyed "open" and
// "cancel".
OrdersCard banquetCard(const boost::json::object &banquet, const OrdersRowContext &c);
// The question asked before cancelling a banquet.
struct BanquetCancelQuestion
{
    QString title;
    QString message;
};
BanquetCancelQuestion banquetCancelQuestion(const boost::json::object &banquet,
                                            const OrdersRowContext &c);

// An unpaid check's items: quantity prefix and name each, joined by ", ".
QString checkItemsLine(const boost::json::object &check, const OrdersRowContext &c);
// The check's table name, else "No table".
QString checkTable(const boost::json::object &check, const OrdersRowContext &c);

} // namespace tovu
