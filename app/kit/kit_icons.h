#pragma once

// Icons of the kit, drawn by the program in whatever colour the view asks for (no image files).

#include <QColor>
#include <QIcon>
#include <QRectF>

#include <functional>

class QPainter;

namespace tovu {

class KitIcon final
{
public:
    // Paints into a square of the design grid 24 × 24 scaled to the target rectangle.
    using Painter = std::function<void(QPainter &, const QColor &)>;

    KitIcon() = default;
    explicit KitIcon(Painter painter, bool mirrorInRtl = false);
    // An icon from an image, tinted with the asked colour.
    static KitIcon fromIcon(const QIcon &icon);

    bool isNull() const { return !m_painter; }
    // Draws the icon centred in `rect` at `size` logical pixels.
    void paint(QPainter &p,
               const QRectF &rect,
               double size,
               const QColor &color,
               bool rightToLeft = false) const;
    QPixmap pixmap(double size, const QColor &color, qreal dpr = 1.0) const;

private:
    Painter m_painter;
    bool m_mirror = false;
};

namespace icons {
// Sets the painter for an icon's strokes: round caps and joins, no fill.
void outline(QPainter &p, const QColor &c, double w = 2.0);

KitIcon chevronLeft();
KitIcon chevronRight();
KitIcon keyboard();
KitIcon keyboardHide();
KitIcon lockOutlined();
KitIcon backspaceOutlined();
KitIcon shiftArrow();
KitIcon capsLock();
KitIcon keyboardReturn();
KitIcon close();
KitIcon search();
KitIcon check();
KitIcon checkCircleOutlined();
KitIcon infoOutlined();
KitIcon warningRounded();
KitIcon errorOutlined();
KitIcon calendar();
KitIcon arrowDropDown();
// A few shapes for tiles and groups.
KitIcon person();
KitIcon settings();
KitIcon receipt();
KitIcon inventory();
KitIcon chart();
} // namespace icons

} // namespace tovu
