#pragma once

// Kitchen tickets: what a station is told to cook for an order or a course, laid out as a printed
// document, and their routing to the printers of the location's kitchen stations (primary, its
// backup when it fails, and a duplicate), with cooked lines of no station going to the till's own
// receipt printer. The device remembers which fires it has printed, so each prints once. Also the
// kitchen's progress of an order, which the kitchen display and the pickup board read alike.

#include "api_menu.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <boost/json.hpp>
#include <qcorotask.h>

#include <optional>

namespace tovu {

struct KitchenLine
{
    QString name;          // as printed
    QString qty;           // as printed: 2, 1,5, 0,350 кг
    QStringList modifiers; // option names, in order
    std::optional<QString> note;
    std::optional<QString> station; // the product's station name, as the menu gives it
    bool isCooked = true;           // a dish; other products print only at a matching station
    // This line's one firing (its order, item and course). A line whose key this device has
    // printed before is not printed again, after a restart too; none prints every time.
    std::optional<QString> fireKey = std::nullopt;

    // A line of a table's tab (the server's item map, or the offline overlay's). Names in
    // several languages print in Russian.
    static KitchenLine fromTabItem(const boost::json::object &item);
    // A line of the till's order: its product, chosen variant and options, count or weight and
    // note.
    static KitchenLine fromOrderLine(const MenuProduct &product,
                                     const std::optional<ProductVariant> &variant,
                                     const QList<ModifierOption> &modifiers,
                                     qint64 qty,
                                     std::optional<double> weight,
                                     const std::optional<QString> &note);

    // None and "dish" are cooked.
    static bool cookedType(const std::optional<QString> &type);
    // The count as the slips write it, or the weight with its Russian unit word.
    static QString qtyText(double quantity, const std::optional<QString> &unit);

    bool operator==(const KitchenLine &) const = default;
};

struct KitchenTicketHeader
{
    std::optional<QString> tableName; // none: the order has no table
    bool delivery = false;            // read only without a table
    bool priority = false;
    std::optional<QString> extraLine; // one more bold line under the place (a course)
    QString cashier;
    QDateTime time;                          // local
    QString language = QStringLiteral("ru"); // paper language of the header words

    // The header of a till order now, in the paper language of the print menu's layout.
    // `orderName` (the order's name as its receipt prints it) goes under the place, so a
    // take-away's ticket is matched to its order.
    static KitchenTicketHeader forOrder(const std::optional<MenuTable> &table,
                                        bool delivery,
                                        bool priority,
                                        const QString &cashier,
                                        const std::optional<QString> &orderName = std::nullopt);
};

// One station's ticket: its own lines in large type, then, when `others` is not empty, the rest
// of the order under a rule.
QStringList buildKitchenTicket(const KitchenTicketHeader &header,
                               const QList<KitchenLine> &others,
                               const QList<KitchenLine> &lines,
                               const QString &title,
                               int width);

struct StationBucket
{
    std::optional<KitchenStationConfig> station; // none: cooked lines of no station
    QList<KitchenLine> lines;
};

// The stations that got lines, in the station list's order, then the lines of no station.
QList<StationBucket> groupLinesByStation(const QList<KitchenLine> &lines,
                                         const QList<KitchenStationConfig> &stations);

// Where one ticket goes: an operating-system printer, a network printer, or (neither) the till's
// own receipt printer.
struct KitchenPrintTarget
{
    std::optional<QString> ip;
    qint64 port = 0;
    std::optional<QString> windowsPrinter;

    QString text() const;
};

struct KitchenPrintFailure
{
    QString station; // "Кухня" for lines of no station
    bool duplicate = false;
    QString error;

    bool operator==(const KitchenPrintFailure &) const = default;
};

// The fire keys this device has sent to the kitchen, kept in its preferences so that a restart,
// a refresh or a second signal for one fire prints nothing twice. Without a preference store
// nothing is remembered.
class KitchenPrintLedger final
{
public:
    KitchenPrintLedger() = delete;

    static bool printed(const QString &fireKey);
    // The lines to print now: those without a key, and those whose key was not printed before,
    // which are remembered at once (before any byte goes out, so a second call while the first
    // still prints finds them taken). Keys older than three days are forgotten, and the oldest
    // beyond the last few thousand.
    static QList<KitchenLine> claim(QList<KitchenLine> lines);
    // The key of a line of the till's order, and of an item of a fired course.
    static QString orderLineKey(const QString &clientUuid, const QString &lineId);
    static QString courseItemKey(const QString &orderRef, const QString &itemId, qint64 course);
};

class KitchenTickets final
{
public:
    KitchenTickets() = delete;

    // Prints every station's ticket at the same time and returns what failed, in the order it
    // failed; never throws for a print failure. Nothing is printed without stations or lines,
    // and no line whose fire was printed before (`KitchenPrintLedger`).
    static QCoro::Task<QList<KitchenPrintFailure>> fire(KitchenTicketHeader header,
                                                        QList<KitchenLine> lines,
                                                        QList<KitchenStationConfig> stations,
                                                        int width);

    // The title of the ticket of lines without a station, and the name their failures carry.
    static QString unassignedTitle();

private:
    static QCoro::Task<> realSend(KitchenPrintTarget target, QStringList lines);
};

// ---- The kitchen's progress of an order, read alike by the kitchen display and the pickup board

// Goods and prepared products are never the kitchen's to cook.
bool kitchenItemShown(const boost::json::object &item);
// An item's preparation state; none is "new".
QString kitchenItemState(const boost::json::object &item);
// Ready or served.
bool kitchenStateDone(const QString &state);
// Whether the kitchen is done with the order: true when it has items the kitchen cooks and all
// of them are done, false when one is not; none when it has no such item (the kitchen never sees
// it, so only the order's own status can tell).
std::optional<bool> kitchenOrderDone(const boost::json::object &order);

} // namespace tovu
