#pragma once

// The floor plan's pure routines: halls from the items' zones, the bounds of a hall's drawing with
// rotation, colour texts, the drawing style and layer of a decorative object, and a table's live
// state with its colours. Every plan view (the live plan, the table picker, the tables screen and
// the office's plan editor) rests on them.

#include "api_menu.h"
#include "api_records.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <boost/json.hpp>

#include <optional>

namespace tovu {

// A plan with nothing on it spans this canvas (the editor draws on the same one).
inline constexpr double EmptyPlanWidth = 1000;
inline constexpr double EmptyPlanHeight = 700;

// The hall key of a zone: a missing zone is the default hall "".
QString hallOf(const std::optional<QString> &zone);

// Hall keys in the order of first appearance: the tables' zones first, then the objects'.
QStringList hallKeys(const QList<MenuTable> &tables, const QList<FloorObject> &objects);
// A table is in the hall its zone names; tables have no fallback hall.
bool tableInHall(const MenuTable &table, const QString &hall);
// An object without a zone shows both in the default hall and in the first hall of `halls`.
bool objectInHall(const FloorObject &object, const QString &hall, const QStringList &halls);

// True when the table has both coordinates (a table without them is not on the plan).
bool isPlaced(const MenuTable &table);
// The item's rectangle in plan units before rotation. Negative sizes count as 0.
QRectF planRect(const MenuTable &table);
QRectF planRect(const FloorObject &object);

// The smallest rectangle around `rects` with a 30-unit margin, its left and top not below 0; the
// empty canvas for no rectangles.
QRectF planBounds(const QList<QRectF> &rects);
// The box of `rect` turned by `degrees` about its centre (the same rectangle at 0 degrees).
QRectF rotatedBounds(const QRectF &rect, qint64 degrees);
// The turn of an item drawn in `box` by `degrees` clockwise about the box's centre; the identity
// at 0 degrees.
QTransform rotatedOnPlan(qint64 degrees, const QRectF &box);

// "#RRGGBB" (either case, nothing around it) as an opaque colour; none otherwise.
std::optional<QColor> parseHex(const std::optional<QString> &text);

enum class DecorStyle { image, label, zone, plant, column, solid, window, door, bar, wall };

// How a decorative object is drawn, from its kind, colour, label and size alone.
DecorStyle decorStyleOf(const FloorObject &object);
// The layer an object is drawn in, 0 (pictures) to 5 (labels); tables lie above all of them.
int decorLayer(const FloorObject &object);

enum class TableState { free, mine, others, ready, late, precheck };

// The live state of a table from its summary row (none: free) for the signed-in user.
TableState tableStateOf(const boost::json::object *row, const QString &userId);

struct TableColors
{
    QColor border;
    QColor fill;
    QColor ink; // texts and icons on the fill
};
TableColors tableColors(TableState state);

struct FloorL;

// A member of a loosely typed row as text: a text as it is, any other value in its JSON form;
// none when absent or null.
std::optional<QString> rowText(const boost::json::object &row, std::string_view key);

// The hall rail's width: 190 px in a window of at least 600 px, else 112.
int hallRailWidth(int windowWidth);

// The row's `total` rounded to whole minor units; none when it is not a number.
std::optional<qint64> tableRowTotal(const boost::json::object *row);
// The total by formatMoney, a blank and the currency; empty when the total is not a number.
QString tableAmountText(const boost::json::object *row, const QString &currency);
// A busy table's detail: "Guests: {n}" (with a guest count) and "{n} min" (with a readable
// opening) joined with " · ".
QString tableBusyDetail(const FloorL &texts, const boost::json::object *row, const QDateTime &now);

// The live floor as a screen reads it from the store's table summary: the rows by table id in the
// summary's order (a later row of a table replaces the earlier one in its place) and one booking
// per table (a later one replaces the earlier). Rows without a text `tableId` are left out.
struct FloorLive
{
    QStringList order; // table ids with a row, in the summary's order
    QHash<QString, boost::json::object> rows;
    QHash<QString, TableReservation> reservations;
};
FloorLive readFloorLive(const TableFloorSummary &summary);

// When the row's table was opened: its `openedAt` read as an ISO date-time (a value that is not a
// text is read in its JSON form); none without a readable one.
std::optional<QDateTime> tableOpenedAt(const boost::json::object *row);
// The whole minutes from the opening to `now`, counted toward zero; none without a readable
// opening or a valid `now`.
std::optional<qint64> tableMinutesOpen(const boost::json::object *row, const QDateTime &now);

} // namespace tovu
