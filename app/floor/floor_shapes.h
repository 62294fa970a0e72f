#pragma once

// The painted pieces of a floor plan: a table with its chairs, texts, state colours, state icon
// and booking badge, a decorative object in its drawing style, the booking badge alone and the
// plan's background with its grid. Each paints into a box that its caller gives it (the item's
// plan rectangle times the scale, turned by the caller); the shape needs the scale only to size
// its texts, strokes and chairs. The live plan and the office's plan editor paint with the same
// routines, so both look alike.

#include "api_menu.h"
#include "api_records.h"
#include "floor_plan.h"
#include "kit_icons.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <boost/json.hpp>

#include <optional>

class QPainter;

namespace tovu {

// The pressed look of a surface: white at alpha 0x26 laid over its colour.
QColor pressedOver(const QColor &fill);

// ---- Chairs

// One chair: its centre, its turn (radians, clockwise; at 0 its outer side faces up) and its width
// along the table's edge.
struct ChairSpot
{
    QPointF point;
    double angle = 0;
    double width = 0;
};

inline constexpr int MaxChairs = 16;

// Where the chairs of a table of `box` size go (box coordinates, origin at its top-left corner).
// Seats are clamped to 0..16; round tables seat around, the first chair at the top, clockwise.
QList<ChairSpot> chairSpots(qint64 seats, bool round, const QSizeF &box, double scale);
// How far a shape may paint beyond its box (chairs, shadows, a selection frame), in pixels.
double shapeOverhang(double scale);

// ---- Texts

// One line of a shape's text column, before the column is scaled down to fit its box.
struct ShapeTextLine
{
    QString text;
    double px = 0;
    int weight = 400; // CSS-like weights: 600, 700, 800
    double lineHeight = 1.0;
    double opacity = 1.0;
    double letterSpacing = 0;
};

// The factor that shrinks `natural` into `room`, never above 1 (0 when there is no room).
double fitDown(const QSizeF &natural, const QSizeF &room);
// The size of a column of lines as painted.
QSizeF textColumnSize(const QList<ShapeTextLine> &lines);

// ---- Tables

// The inputs of a table as the live plan gives them; the editor leaves the live ones empty.
struct FloorTableShape
{
    MenuTable table;
    double scale = 1;
    const boost::json::object *row = nullptr; // the live summary row, when the table is busy
    TableState state = TableState::free;
    QString currency;
    bool dimmed = false;
    bool selected = false;
    const TableReservation *reservation = nullptr;
    bool pressed = false;
    QDateTime now; // for the minutes open and the booking's colour
    QString language = QStringLiteral("ru");

    // The name's size: the table's font size (22 without one) times the scale.
    double fontSize() const;
    double stateIconSize() const;
    // The whole minutes since the row's `openedAt`, none without a readable one.
    std::optional<qint64> minutesOpen() const;
    // The next moment the clock alone may change its look (its minutes open, its booking's
    // colour), none when it never does.
    std::optional<QDateTime> nextChangeAt() const;
    // The column of texts: the name, then the seats (free) or the amount, guests and minutes and
    // the waiter (busy).
    QList<ShapeTextLine> textLines() const;
    // The box's fill before any gradient: the state's fill, lightened while pressed.
    QColor fillColor() const;
    QColor chairColor() const;
    QColor chairEdgeColor() const;
    double borderWidth() const;
    QColor borderColor() const;
    double innerMargin() const;
    // Everything its picture depends on, apart from where it stands: equal keys paint alike.
    QString lookKey() const;
    // The same from its `textLines()` made already.
    QString lookKey(const QList<ShapeTextLine> &lines) const;
    // How far it paints beyond a box of that size, in pixels.
    double overhang(const QSizeF &box) const;

    // Paints the table into `box`: chairs behind it, then the shadow, the box, the texts, the
    // state icon and the booking badge. Chairs and shadow reach beyond the box.
    void paint(QPainter &p, const QRectF &box) const;
    // The same with its `textLines()` made beforehand: a thread that paints a band of the plan
    // leaves the texts' formatting to the thread that owns the view.
    void paint(QPainter &p, const QRectF &box, const QList<ShapeTextLine> &lines) const;
};

// ---- Booking badge

// "R 19:30", or "B 19:30" for a banquet.
QString reservationBadgeText(const TableReservation &reservation);
QSizeF reservationBadgeSize(const TableReservation &reservation, double scale);
// Yellow until the booking's start, red once it has passed.
QColor reservationBadgeColor(const TableReservation &reservation, const QDateTime &now);
void paintReservationBadge(QPainter &p,
                           const QPointF &topLeft,
                           const TableReservation &reservation,
                           double scale,
                           const QDateTime &now);

// ---- Decor

struct FloorObjectShape
{
    FloorObject object;
    double scale = 1;
    bool selected = false;

    DecorStyle style() const { return decorStyleOf(object); }
    // Quarter turns of the label, so that it never reads upside down after the object's turn.
    int labelQuarterTurns() const;
    bool showsLabel() const;
    QColor labelColor() const;
    // The label line at its size before the fit to the box.
    ShapeTextLine labelLine() const;
    QString lookKey() const;
    double overhang(const QSizeF &box) const;

    void paint(QPainter &p, const QRectF &box) const;
};

// The width of a window's end posts (along the window), for a box in pixels.
double windowPostLength(const QSizeF &box, double scale);

// ---- Kept pictures and texts

// Forgets the pictures of repeated pieces, the shadows and the text layouts that the shapes keep,
// as on a fresh start (a benchmark's first paint). The shapes paint from several threads at once;
// what they keep is shared under a lock or kept per thread.
void dropShapeCaches();

// ---- Plan background

// The grid's spacing in pixels, none when it would be closer than 6 pixels.
std::optional<double> planGridStep(double scale);
void paintPlanFloor(QPainter &p, const QRectF &box, double scale);

// ---- Icons of the floor screens

namespace floor_icons {
KitIcon cloudOff();
KitIcon noFood();
} // namespace floor_icons

} // namespace tovu
