/*
 * Computes placements, sizes and angles for the editor from plain values and keeps no state.
 * Resizing, hit tests and handle spots share rot and unrot to go between the plan's axes and those
 * of a turned box. Plan and pixels differ by one factor for both axes, so an angle is the same in
 * either.
 */
#include "floor_editor_geometry.h"

#include "floor_plan.h"
#include "printer_units.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovu::floor_editor {

namespace {

using print::roundHalfAway;

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

// The allowed shift [lo, hi] of a span in [0, limit]; none when the span is longer than the limit.
std::optional<std::pair<double, double>> room(double start, double end, double limit)
{
    // A span from 100 to 300 within 1000 may shift by -100 to 700.
    const double lo = -start;
    const double hi = limit - end;
    if (lo > hi)
        return std::nullopt;
    return std::pair{lo, hi};
}

} // namespace

double snapTo(double v)
{
    return double(roundHalfAway(v / SnapStep)) * SnapStep;
}

qint64 normalisedDegrees(qint64 degrees)
{
    // `%` keeps the sign in C++, so 360 is added before the second one: -90 becomes 270.
    return ((degrees % 360) + 360) % 360;
}

QRectF CanvasLayout::at(const QRectF &plan) const
{
    return {plan.x() * scale, plan.y() * scale, plan.width() * scale, plan.height() * scale};
}

QPointF CanvasLayout::toPlan(const QPointF &slotPoint) const
{
    if (scale <= 0)
        return {};
    return (slotPoint - area.topLeft()) / scale;
}

CanvasLayout canvasLayout(const QSizeF &slot)
{
    const double w = std::max(0.0, slot.width() - 2 * SlotInset);
    const double h = std::max(0.0, slot.height() - 2 * SlotInset);
    CanvasLayout out;
    // The smaller ratio makes the whole plan fit, and the spare room of the other axis is split
    // evenly. A slot of 1024 × 1024 leaves 1000 × 1000 inside the margin: the scale is 1 and the
    // area starts at (12, 162).
    out.scale = std::min(w / PlanWidth, h / PlanHeight);
    const QSizeF size(PlanWidth * out.scale, PlanHeight * out.scale);
    out.area = QRectF(
        QPointF(SlotInset + (w - size.width()) / 2, SlotInset + (h - size.height()) / 2), size);
    return out;
}

// For boxes inside the plan every allowed range contains 0, so clamping to one after another ends
// in a shift that suits them all.
QPointF limitMove(const QList<QRectF> &boxes, const QPointF &delta)
{
    double dx = delta.x();
    double dy = delta.y();
    bool stuckX = false;
    bool stuckY = false;
    for (const QRectF &b : boxes) {
        if (const auto r = room(b.left(), b.right(), PlanWidth))
            dx = std::clamp(dx, r->first, r->second);
        else
            stuckX = true;
        if (const auto r = room(b.top(), b.bottom(), PlanHeight))
            dy = std::clamp(dy, r->first, r->second);
        else
            stuckY = true;
    }
    return {stuckX ? 0.0 : dx, stuckY ? 0.0 : dy};
}

QRectF snapBox(const QRectF &box, double minSide, bool square)
{
    const double x = std::clamp(snapTo(box.x()), 0.0, std::max(0.0, PlanWidth - box.width()));
    const double y = std::clamp(snapTo(box.y()), 0.0, std::max(0.0, PlanHeight - box.height()));
    const double w = std::max(minSide, snapTo(box.width()));
    const double h = square ? w : std::max(minSide, snapTo(box.height()));
    return {x, y, w, h};
}

QPointF rot(const QPointF &v, double degrees)
{
    const double t = radians(degrees);
    const double c = std::cos(t);
    const double s = std::sin(t);
    return {v.x() * c - v.y() * s, v.x() * s + v.y() * c};
}

QPointF unrot(const QPointF &v, double degrees)
{
    return rot(v, -degrees);
}

QRectF resizeBox(
    const QRectF &box, double degrees, const QPointF &delta, double minSide, bool square)
{
    const double w = box.width();
    const double h = box.height();
    const double nw = std::max(minSide, w + delta.x());
    const double nh = square ? nw : std::max(minSide, h + delta.y());
    // A box turns about its centre, so a new size would move its corner. The turned corner is
    // therefore fixed first and the new centre worked out from it. The box (0, 0, 100, 40) at 90
    // degrees, widened by 20, has its corner at (70, -30) and becomes (-10, 10, 120, 40).
    const QPointF anchor = box.center() + rot(QPointF(-w / 2, -h / 2), degrees);
    const QPointF centre = anchor + rot(QPointF(nw / 2, nh / 2), degrees);
    return {centre.x() - nw / 2, centre.y() - nh / 2, nw, nh};
}

qint64 rotationFromPointer(const QPointF &fromCentre, bool shift)
{
    // With the arguments this way round, 0 is straight up and angles grow clockwise. A pointer at
    // 88 degrees gives 90; one at 52 gives 50, or 45 with Shift.
    const double angle = std::atan2(fromCentre.x(), -fromCentre.y()) * 180.0 / std::numbers::pi;
    const double right = double(roundHalfAway(angle / 90)) * 90;
    double result = right;
    if (std::abs(angle - right) > 3) {
        const double step = shift ? 45 : 5;
        result = double(roundHalfAway(angle / step)) * step;
    }
    return normalisedDegrees(roundHalfAway(result));
}

QRectF bandRect(const QPointF &a, const QPointF &b)
{
    return QRectF(a, b).normalized();
}

bool bandTakes(const QRectF &band, const QRectF &box, qint64 degrees)
{
    // The bounds are upright, so a band can take a turned item by an empty corner of them.
    const QRectF bounds = rotatedBounds(box, degrees);
    const QRectF overlap = band.intersected(bounds);
    return overlap.width() > 0 && overlap.height() > 0;
}

bool hitsBox(const QRectF &box, qint64 degrees, const QPointF &point)
{
    // The point is turned back about the centre and compared with the unturned box; its edges
    // count as hits.
    const QPointF local = box.center() + unrot(point - box.center(), double(degrees));
    return local.x() >= box.left() && local.x() <= box.right() && local.y() >= box.top()
           && local.y() <= box.bottom();
}

HandleSpots handleSpots(const QRectF &box, qint64 degrees, double scale)
{
    const QPointF c = box.center() * scale;
    const double w = box.width() * scale;
    const double h = box.height() * scale;
    // The gap is added after scaling, so the rotate handle stays 26 pixels off the item's top side
    // at any scale.
    return {c + rot(QPointF(w / 2, h / 2), double(degrees)),
            c + rot(QPointF(0, -(h / 2) - RotateHandleGap), double(degrees))};
}

} // namespace tovu::floor_editor
