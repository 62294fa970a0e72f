#pragma once

// Kitchen tickets: what a station is told to cook for an order or a course, laid out as a printed
// document, and their routing to the printers of the location's kitchen stations (primary, its
// backup when it fails, and a duplicate), with cooked lines of no station going to the till's own
// receipt printer.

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
    static KitchenTicketHeader forOrder(const std::optional<MenuTable> &table,
                                        bool delivery,
                                        bool priority,
                                        const QString &cashier);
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

class KitchenTickets final
{
public:
    KitchenTickets() = delete;

    // Prints every station's ticket at the same time and returns what failed, in the order it
    // failed; never throws for a print failure. Nothing is printed without stations or lines.
    static QCoro::Task<QList<KitchenPrintFailure>> fire(KitchenTicketHeader header,
                                                        QList<KitchenLine> lines,
                                                        QList<KitchenStationConfig> stations,
                                                        int width);

    // The title of the ticket of lines without a station, and the name their failures carry.
    static QString unassignedTitle();

private:
    static QCoro::Task<> realSend(KitchenPrintTarget target, QStringList lines);
};

} // namespace tovu
