#pragma once

// The plan editor's arithmetic, apart from any view: the canvas's scale and placement, moving a
// selection inside the plan, the 10-unit snap, hit tests and the band, and the resize and rotate
// handles of an item turned about its centre. Plan units: 1000 × 700, x right, y down.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QtGlobal>

#include <optional>

namespace tovu::floor_editor {

inline constexpr double PlanWidth = 1000;
inline constexpr double PlanHeight = 700;
// The canvas slot keeps this margin on every side.
inline constexpr double SlotInset = 12;
inline constexpr double GridStep = 20;
inline constexpr double SnapStep = 10;

// Smallest sides while a resize handle is dragged, and after the snap on release.
inline constexpr double TableMinSide = 40;
inline constexpr double ObjectMinSide = 6;
inline constexpr double TableSnapMinSide = 40;
inline constexpr double ObjectSnapMinSide = 10;

// The handles of a single selected item, in pixels.
inline constexpr double ResizeHandleSide = 22;
inline constexpr double RotateHandleSide = 26;
inline constexpr double RotateHandleGap = 26;

// To the nearest multiple of 10 (halves away from zero).
double snapTo(double v);
// Whole degrees in 0..359.
qint64 normalisedDegrees(qint64 degrees);

// Where the plan sits in a canvas slot: `area` in slot pixels, `scale` pixels per plan unit.
struct CanvasLayout
{
    double scale = 0;
    QRectF area;

    // A plan rectangle in pixels within the plan area.
    QRectF at(const QRectF &plan) const;
    // A point in slot pixels in plan units; (0, 0) before the slot has a size.
    QPointF toPlan(const QPointF &slotPoint) const;
    bool operator==(const CanvasLayout &) const = default;
};
CanvasLayout canvasLayout(const QSizeF &slot);

// The delta that keeps every box inside the plan, narrowed box by box in the given order. A box
// wider (taller) than the plan has no such delta: the selection then stays still in that
// direction rather than jumping.
QPointF limitMove(const QList<QRectF> &boxes, const QPointF &delta);

// A box after the snap on release: its corner to tens inside the plan (for the size before the
// snap), its sides to tens with `minSide`; `square` makes the height the width.
QRectF snapBox(const QRectF &box, double minSide, bool square);

// Turns an offset clockwise on screen by `degrees`, and back.
QPointF rot(const QPointF &v, double degrees);
QPointF unrot(const QPointF &v, double degrees);

// Grows a box drawn turned by `degrees` by `delta` in its own axes, keeping its own top-left
// corner where it stands on the plan. Sides stay at least `minSide`; `square` keeps them equal.
QRectF resizeBox(
    const QRectF &box, double degrees, const QPointF &delta, double minSide, bool square);

// The rotation that the rotate handle gives for a pointer at `fromCentre` (plan units from the
// item's centre): right angles within 3 degrees, else steps of 5 (45 with Shift); 0..359.
qint64 rotationFromPointer(const QPointF &fromCentre, bool shift);

// The rectangle spanned by two corners, whichever is which.
QRectF bandRect(const QPointF &a, const QPointF &b);
// A band takes an item when the item's turned bounds and the band overlap with some area.
bool bandTakes(const QRectF &band, const QRectF &box, qint64 degrees);
// Whether a plan point lies on a box turned by `degrees` about its centre.
bool hitsBox(const QRectF &box, qint64 degrees, const QPointF &point);

// The handle centres of an item, in pixels within the plan area.
struct HandleSpots
{
    QPointF resize;
    QPointF rotate;
};
HandleSpots handleSpots(const QRectF &box, qint64 degrees, double scale);

} // namespace tovu::floor_editor
