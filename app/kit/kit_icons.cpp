/*
 * Draws the kit's icons as code on a 24 × 24 grid, in whatever colour is asked for. Each function
 * in `icons` returns a KitIcon that holds a closure and, for shapes that point along the reading
 * direction, a mirror flag. `KitIcon::paint` maps the grid onto the target place and size and runs
 * the closure; `pixmap` does the same on a transparent image. The closures set their own pen and
 * brush through `outline`, `stroke` and `filled`, because `paint` prepares only the transform and
 * antialiasing. The painter's state is saved and restored around each closure.
 */
#include "kit_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace tovu {

KitIcon::KitIcon(Painter painter, bool mirrorInRtl)
    : m_painter(std::move(painter))
    , m_mirror(mirrorInRtl)
{}

// The returned icon tints the image anew on each paint, since the colour is known only then.
KitIcon KitIcon::fromIcon(const QIcon &icon)
{
    // The icon is captured by value, so the closure stays valid after the caller's QIcon is gone.
    return KitIcon([icon](QPainter &p, const QColor &color) {
        // Drawn in the 24-unit grid: render the image, then keep only its shape in the colour.
        QPixmap pm = icon.pixmap(96, 96);
        // Sized from the pixmap received, not from 96, because QIcon may return a smaller image
        // than asked for.
        QPixmap tinted(pm.size());
        tinted.fill(Qt::transparent);
        QPainter tp(&tinted);
        tp.drawPixmap(0, 0, pm);
        // SourceIn keeps the fill only where the image already has alpha: transparent pixels stay
        // transparent and soft edges keep their partial cover.
        tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tp.fillRect(tinted.rect(), color);
        // Painting on `tinted` must end before it is used as the source of another draw.
        tp.end();
        // The whole image goes into the 24-unit square whatever its pixel size; the transform set
        // by `paint` then brings it to the asked size.
        p.drawPixmap(QRectF(0, 0, 24, 24), tinted, QRectF(tinted.rect()));
    });
}

// `size` alone sets the scale and `rect` only gives the centre: size 24 in a 40 × 40 rectangle
// starts 8 px in from its corner. A size larger than the rectangle spills over its edges, as
// nothing is clipped.
void KitIcon::paint(
    QPainter &p, const QRectF &rect, double size, const QColor &color, bool rightToLeft) const
{
    if (!m_painter)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = rect.center();
    p.translate(c.x() - size / 2, c.y() - size / 2);
    // Comes after the translation, so that the offset above is in logical pixels. Stroke widths
    // scale too: a pen of 2.0 drawn at size 36 is 3 px wide.
    p.scale(size / 24.0, size / 24.0);
    // Flips the grid about its vertical middle, x becoming 24 − x: the tip of `chevronLeft` at 8
    // lands on 16.
    if (rightToLeft && m_mirror) {
        p.translate(24, 0);
        p.scale(-1, 1);
    }
    m_painter(p, color);
    // Gives the caller back its own pen, brush, hints and transform, whatever the closure set.
    p.restore();
}

QPixmap KitIcon::pixmap(double size, const QColor &color, qreal dpr) const
{
    // Rounded up so that a fractional size loses no edge: 17 px at a ratio of 1.25 is 21.25, which
    // makes 22 device pixels.
    const int px = int(std::ceil(size * dpr));
    QPixmap pm(px, px);
    // Must be set before the painter opens, so that the drawing below can use logical coordinates.
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // Passes no direction, so an icon with the mirror flag comes out unmirrored here.
    paint(p, QRectF(0, 0, size, size), size, color);
    return pm;
}

namespace icons {

namespace {

QPen stroke(const QColor &c, double w = 2.0)
{
    QPen pen(c, w);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Without a pen the shape keeps its exact grid size; a stroke would widen it by half its width on
// each side.
void filled(QPainter &p, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
}

} // namespace

void outline(QPainter &p, const QColor &c, double w)
{
    p.setPen(stroke(c, w));
    // Keeps closed shapes hollow even when an earlier `filled` left a brush set.
    p.setBrush(Qt::NoBrush);
}

KitIcon chevronLeft()
{
    return KitIcon(
        [](QPainter &p, const QColor &c) {
            outline(p, c, 2.4);
            p.drawPolyline(QPolygonF({{15, 5}, {8, 12}, {15, 19}}));
        },
        true);
}

KitIcon chevronRight()
{
    return KitIcon(
        [](QPainter &p, const QColor &c) {
            outline(p, c, 2.4);
            p.drawPolyline(QPolygonF({{9, 5}, {16, 12}, {9, 19}}));
        },
        true);
}

namespace {

// `top` is the grid height of the frame, so both keyboard icons share the drawing. Keys start at x
// = 5, 8, 11, 14 and 17 in two rows, with the long key below. It leaves the painter set for
// filling, so strokes drawn afterwards need `outline` again.
void keyboardBody(QPainter &p, const QColor &c, double top)
{
    outline(p, c, 1.8);
    p.drawRoundedRect(QRectF(2.5, top, 19, 12), 2, 2);
    filled(p, c);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 5; ++col)
            p.drawRect(QRectF(5 + col * 3, top + 2.5 + row * 3, 1.8, 1.8));
    p.drawRect(QRectF(7.5, top + 8.6, 9, 1.6));
}

} // namespace

KitIcon keyboard()
{
    return KitIcon([](QPainter &p, const QColor &c) { keyboardBody(p, c, 6); });
}

KitIcon keyboardHide()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        // The frame at 2.5 ends at 14.5, which leaves room for the arrow from 17.5 to 21.
        keyboardBody(p, c, 2.5);
        outline(p, c, 2.0);
        p.drawPolyline(QPolygonF({{8.5, 17.5}, {12, 21}, {15.5, 17.5}}));
    });
}

KitIcon lockOutlined()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 1.9);
        p.drawRoundedRect(QRectF(5, 10, 14, 11), 2, 2);
        QPainterPath shackle;
        shackle.moveTo(8, 10);
        shackle.lineTo(8, 7);
        // The arc's box is centred on (12, 7). Starting at 180° and sweeping −180° goes from the
        // left leg over the top to (16, 7), where the right leg begins.
        shackle.arcTo(QRectF(8, 3, 8, 8), 180, -180);
        shackle.lineTo(16, 10);
        p.drawPath(shackle);
        filled(p, c);
        p.drawEllipse(QPointF(12, 15.5), 1.5, 1.5);
    });
}

KitIcon backspaceOutlined()
{
    return KitIcon(
        [](QPainter &p, const QColor &c) {
            outline(p, c, 1.8);
            p.drawPolygon(QPolygonF({{8, 5}, {21, 5}, {21, 19}, {8, 19}, {2, 12}}));
            p.drawLine(QPointF(11, 9), QPointF(17, 15));
            p.drawLine(QPointF(17, 9), QPointF(11, 15));
        },
        true);
}

KitIcon shiftArrow()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 1.9);
        p.drawPolygon(QPolygonF(
            {{12, 3.5}, {20.5, 12}, {15.5, 12}, {15.5, 20}, {8.5, 20}, {8.5, 12}, {3.5, 12}}));
    });
}

KitIcon capsLock()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        filled(p, c);
        p.drawPolygon(QPolygonF({{12, 3},
                                 {20.5, 11.5},
                                 {15.5, 11.5},
                                 {15.5, 16},
                                 {8.5, 16},
                                 {8.5, 11.5},
                                 {3.5, 11.5}}));
        // The arrow above ends at 16 and this bar starts at 18; the gap, the bar and the solid
        // fill set it apart from `shiftArrow`.
        p.drawRect(QRectF(8.5, 18, 7, 2.5));
    });
}

KitIcon keyboardReturn()
{
    return KitIcon(
        [](QPainter &p, const QColor &c) {
            outline(p, c, 2.0);
            p.drawPolyline(QPolygonF({{19, 6}, {19, 13}, {5, 13}}));
            p.drawPolyline(QPolygonF({{9, 9}, {5, 13}, {9, 17}}));
        },
        true);
}

KitIcon close()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 2.2);
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
    });
}

KitIcon search()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 2.0);
        p.drawEllipse(QPointF(10, 10), 6, 6);
        p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
    });
}

KitIcon check()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 2.4);
        p.drawPolyline(QPolygonF({{5, 12.5}, {10, 17.5}, {19.5, 7}}));
    });
}

KitIcon checkCircleOutlined()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 1.9);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawPolyline(QPolygonF({{7.8, 12.3}, {10.8, 15.2}, {16.4, 9.3}}));
    });
}

KitIcon infoOutlined()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 1.9);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        filled(p, c);
        p.drawEllipse(QPointF(12, 7.8), 1.2, 1.2);
    });
}

KitIcon warningRounded()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        QPen pen = stroke(c, 2.0);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(QPolygonF({{12, 3.5}, {21.5, 20}, {2.5, 20}}));
        p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
        filled(p, c);
        p.drawEllipse(QPointF(12, 17), 1.2, 1.2);
    });
}

KitIcon errorOutlined()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 1.9);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7), QPointF(12, 13));
        filled(p, c);
        p.drawEllipse(QPointF(12, 16.3), 1.2, 1.2);
    });
}

KitIcon calendar()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 1.8);
        p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
        p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
        p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
        p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
    });
}

KitIcon arrowDropDown()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        filled(p, c);
        p.drawPolygon(QPolygonF({{7, 10}, {17, 10}, {12, 15}}));
    });
}

KitIcon person()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 1.9);
        p.drawEllipse(QPointF(12, 8), 4, 4);
        QPainterPath body;
        body.moveTo(4, 20.5);
        body.cubicTo(4, 15, 8, 13.5, 12, 13.5);
        // Mirrors the first curve about x = 12. The path stays open at the bottom, as there is no
        // fill to close it.
        body.cubicTo(16, 13.5, 20, 15, 20, 20.5);
        p.drawPath(body);
    });
}

KitIcon settings()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 1.9);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        for (int i = 0; i < 8; ++i) {
            // Eight teeth 45° apart, each from radius 6 to 9: the first runs from (18, 12) to (21,
            // 12).
            const double a = i * 3.14159265 / 4;
            p.drawLine(QPointF(12 + 6 * std::cos(a), 12 + 6 * std::sin(a)),
                       QPointF(12 + 9 * std::cos(a), 12 + 9 * std::sin(a)));
        }
        // The ring has the radius at which the teeth start, so they join it without a gap.
        p.drawEllipse(QPointF(12, 12), 6, 6);
    });
}

KitIcon receipt()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 1.8);
        // The lower edge zigzags between 21 and 19.5 to look like torn paper.
        p.drawPolygon(QPolygonF({{5, 3},
                                 {19, 3},
                                 {19, 21},
                                 {16.5, 19.5},
                                 {14, 21},
                                 {12, 19.5},
                                 {10, 21},
                                 {7.5, 19.5},
                                 {5, 21}}));
        p.drawLine(QPointF(8.5, 8), QPointF(15.5, 8));
        p.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
    });
}

KitIcon inventory()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        outline(p, c, 1.8);
        p.drawRect(QRectF(3.5, 4, 17, 5));
        p.drawRect(QRectF(5, 9, 14, 11));
        p.drawLine(QPointF(10, 12.5), QPointF(14, 12.5));
    });
}

KitIcon chart()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        filled(p, c);
        // The three bars share the base line at y = 20: 13 + 7, 8 + 12 and 4 + 16.
        p.drawRect(QRectF(4, 13, 3.5, 7));
        p.drawRect(QRectF(10.25, 8, 3.5, 12));
        p.drawRect(QRectF(16.5, 4, 3.5, 16));
    });
}

} // namespace icons

} // namespace tovu
