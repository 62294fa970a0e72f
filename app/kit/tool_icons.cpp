/*
 * Draws the line icons of the till and its service screens from a few strokes. A function here
 * returns a KitIcon around a lambda that captures nothing, so the drawing runs later, with the
 * painter and colour it is handed then. The lambdas begin with outline(), the one call that
 * receives the colour, so it has to stay ahead of the shapes. Coordinates are units of a 24 by 24
 * box with y pointing down, and they stay between 2.5 and 21.5 to leave room for half the line
 * width.
 */
#include "tool_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace tovu::icons {

KitIcon badge()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 1.8);
        p.drawRoundedRect(QRectF(4, 5, 16, 15), 2.5, 2.5);
        p.drawLine(QPointF(10, 5), QPointF(10, 2.5));
        p.drawLine(QPointF(14, 5), QPointF(14, 2.5));
        p.drawEllipse(QPointF(12, 11), 2.2, 2.2);
        p.drawLine(QPointF(8, 17), QPointF(16, 17));
    });
}

KitIcon clock()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 1.9);
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p.drawLine(QPointF(12, 7), QPointF(12, 12));
        p.drawLine(QPointF(12, 12), QPointF(15.5, 14));
    });
}

KitIcon pointOfSale()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 1.8);
        p.drawRect(QRectF(7, 3, 10, 5));
        p.drawLine(QPointF(12, 8), QPointF(12, 11));
        p.drawRoundedRect(QRectF(3.5, 11, 17, 9.5), 1.5, 1.5);
        p.drawLine(QPointF(7, 14.5), QPointF(9, 14.5));
        p.drawLine(QPointF(11, 14.5), QPointF(13, 14.5));
        p.drawLine(QPointF(15, 14.5), QPointF(17, 14.5));
        p.drawLine(QPointF(7, 17.5), QPointF(17, 17.5));
    });
}

KitIcon banknotes()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 1.8);
        p.drawRect(QRectF(2.5, 6, 16, 10));
        p.drawEllipse(QPointF(10.5, 11), 2.5, 2.5);
        // The rear note is an open corner, 3 units right of and below the front one: right edge
        // 18.5 becomes 21.5, bottom 16 becomes 19. A whole rectangle would run lines through the
        // front note.
        p.drawPolyline(QPolygonF({{5.5, 19}, {21.5, 19}, {21.5, 9}}));
    });
}

KitIcon moneyOff()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 1.8);
        p.drawRect(QRectF(3, 6.5, 18, 11));
        p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
        p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
    });
}

KitIcon clockLock()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 1.8);
        // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock. The ring
        // runs from 30 to 300 degrees, which leaves a gap at the lower right beside the lock.
        p.drawArc(QRectF(2.5, 2.5, 16, 16), 30 * 16, 270 * 16);
        p.drawLine(QPointF(10.5, 6.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 10.5), QPointF(13, 12));
        p.drawRoundedRect(QRectF(14, 15, 7.5, 6), 1, 1);
        p.drawArc(QRectF(15.5, 12, 4.5, 6), 0, 180 * 16);
    });
}

KitIcon swapArrows()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 1.9);
        p.drawLine(QPointF(4, 8), QPointF(19, 8));
        p.drawPolyline(QPolygonF({{15, 4}, {19, 8}, {15, 12}}));
        p.drawLine(QPointF(20, 16), QPointF(5, 16));
        // The lower arrow is the upper one turned half round about (12, 12), so the tip (19, 8)
        // becomes (5, 16); a point moved in one needs its partner moved too.
        p.drawPolyline(QPolygonF({{9, 12}, {5, 16}, {9, 20}}));
    });
}

KitIcon tray()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 1.8);
        p.drawPolygon(QPolygonF({{3, 13}, {6, 5}, {18, 5}, {21, 13}, {21, 19}, {3, 19}}));
        p.drawPolyline(
            QPolygonF({{3, 13}, {8.5, 13}, {9.5, 15.5}, {14.5, 15.5}, {15.5, 13}, {21, 13}}));
    });
}

KitIcon givingHand()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 1.8);
        p.drawEllipse(QPointF(15, 6.5), 3, 3);
        QPainterPath hand;
        hand.moveTo(2.5, 14);
        hand.lineTo(7, 14);
        hand.lineTo(12, 16);
        hand.cubicTo(13.5, 16.5, 13.5, 18.5, 12, 18.5);
        hand.lineTo(8.5, 18.5);
        p.drawPath(hand);
        QPainterPath palm;
        palm.moveTo(12.5, 18.2);
        palm.lineTo(19, 15.5);
        palm.cubicTo(21, 15, 21.5, 17, 20, 18);
        palm.lineTo(13, 21.5);
        palm.lineTo(2.5, 21.5);
        p.drawPath(palm);
    });
}

KitIcon tools()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 1.9);
        p.drawLine(QPointF(4, 20), QPointF(13, 11));
        // Starts at 200 degrees and spans 250, ending at the top, so the gap is the 110 degrees at
        // the upper left. The handle ends about 4.2 units from the centre (16, 8), just inside the
        // radius of 5, so the strokes join.
        p.drawArc(QRectF(11, 3, 10, 10), 200 * 16, 250 * 16);
        p.drawLine(QPointF(5, 4), QPointF(9, 8));
        p.drawLine(QPointF(3.5, 5.5), QPointF(6.5, 2.5));
        p.drawLine(QPointF(13, 15), QPointF(19, 21));
    });
}

KitIcon blocked()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 1.9);
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        // (6, 6) lies about 8.49 units from the centre, so the bar's ends meet the ring of radius
        // 8.5.
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
    });
}

KitIcon printer()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 1.8);
        p.drawPolyline(QPolygonF({{6.5, 9}, {6.5, 3.5}, {17.5, 3.5}, {17.5, 9}}));
        p.drawRoundedRect(QRectF(3, 9, 18, 8), 1.5, 1.5);
        p.drawRect(QRectF(6.5, 14, 11, 6.5));
        p.drawLine(QPointF(17, 12), QPointF(18, 12));
    });
}

KitIcon television()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 1.8);
        p.drawRoundedRect(QRectF(2.5, 5, 19, 12.5), 1.5, 1.5);
        p.drawLine(QPointF(8, 20.5), QPointF(16, 20.5));
        p.drawLine(QPointF(12, 17.5), QPointF(12, 20.5));
    });
}

KitIcon textFields()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 2.0);
        p.drawLine(QPointF(3, 5), QPointF(14, 5));
        p.drawLine(QPointF(8.5, 5), QPointF(8.5, 19));
        p.drawLine(QPointF(12.5, 11), QPointF(21, 11));
        // The stem hangs from the middle of its bar, (12.5 + 21) / 2 = 16.75, and ends at y 19
        // like the larger letter's, giving both one baseline.
        p.drawLine(QPointF(16.75, 11), QPointF(16.75, 19));
    });
}

} // namespace tovu::icons
