/*
 * Draws a set of line icons and two kinds of clickable tile, a two-line one with an arrow and a
 * compact one that can be marked as chosen. The setters store state and schedule a repaint, and
 * each paintEvent works the whole layout out again from the current size. Boxes are laid out from
 * the start edge as if reading left to right, then pass through visualBox, which mirrors them for
 * right-to-left. The size hints measure with the same fonts and repeat the paddings of the
 * painting as plain numbers, so the two must change together.
 */
#include "stock_tiles.h"

#include "theme.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

namespace tovu {

namespace stockIcons {

// The icon coordinates here stay between 3 and 21 on both axes; a new icon should keep to that to
// match the others in size.
KitIcon plus()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 2.2);
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
    });
}

// The same horizontal stroke and pen width as in plus(), so the two match when shown side by side.
KitIcon minus()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 2.2);
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
    });
}

KitIcon sliders()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 1.9);
        for (const double y : {6.0, 12.0, 18.0})
            p.drawLine(QPointF(4, y), QPointF(20, y));
        // Set after the rails so that the knobs are filled discs; each knob is centred on its
        // rail, at y 6, 12 and 18.
        p.setBrush(c);
        p.drawEllipse(QPointF(9, 6), 2.2, 2.2);
        p.drawEllipse(QPointF(15, 12), 2.2, 2.2);
        p.drawEllipse(QPointF(7, 18), 2.2, 2.2);
    });
}

KitIcon factory()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 1.8);
        p.drawPolygon(
            QPolygonF({{3, 20}, {3, 10}, {8, 13}, {8, 10}, {13, 13}, {13, 4}, {17, 4}, {17, 20}}));
        // Three sides of the annex; its fourth is the polygon's right wall at x = 17.
        p.drawLine(QPointF(17, 20), QPointF(21, 20));
        p.drawLine(QPointF(21, 20), QPointF(21, 12));
        p.drawLine(QPointF(17, 12), QPointF(21, 12));
    });
}

KitIcon history()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 1.9);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at 150° and running 300° clockwise ends at 210°, which leaves a 60° gap on the
        // left; the arrowhead below sits at its upper end.
        p.drawArc(QRectF(4, 4, 16, 16), 150 * 16, -300 * 16);
        p.drawLine(QPointF(5, 7), QPointF(5, 11));
        p.drawLine(QPointF(5, 11), QPointF(9, 11));
        p.drawLine(QPointF(12, 8), QPointF(12, 12));
        p.drawLine(QPointF(12, 12), QPointF(15, 14));
    });
}

KitIcon clock()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 2);
        p.drawEllipse(QRectF(3.5, 3.5, 17, 17));
        p.drawLine(QPointF(12, 7.5), QPointF(12, 12));
        p.drawLine(QPointF(12, 12), QPointF(15.5, 14));
    });
}

KitIcon calendarBusy()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 1.8);
        p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
        p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
        p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
        p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
        // The cross is centred on (12, 15), the middle of the area between the header line at 9.5
        // and the bottom edge at 20.5.
        p.drawLine(QPointF(9.5, 12.5), QPointF(14.5, 17.5));
        p.drawLine(QPointF(14.5, 12.5), QPointF(9.5, 17.5));
    });
}

KitIcon documentAdd()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 1.8);
        // A polyline doesn't close itself, so the first point is repeated at the end; that last
        // stretch, from (18, 7) to (14, 3), is the cut corner.
        p.drawPolyline(QPolygonF({{14, 3}, {6, 3}, {6, 21}, {18, 21}, {18, 7}, {14, 3}}));
        p.drawLine(QPointF(12, 10), QPointF(12, 17));
        p.drawLine(QPointF(8.5, 13.5), QPointF(15.5, 13.5));
    });
}

} // namespace stockIcons

namespace {

QFont sized(const QWidget *w, double px, int weight)
{
    QFont f = w->font();
    // Pixel sizes are whole numbers, so a fraction is cut off, not rounded.
    f.setPixelSize(int(px));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// A box laid out from the start edge, placed for the reading direction.
QRectF visualBox(QRectF r, int width, bool rtl)
{
    // The distance from the left edge becomes the distance from the right: in a width of 320, a
    // box from 14 to 54 moves to 266 to 306. The size stays the same.
    if (rtl)
        r.moveLeft(width - r.right());
    return r;
}

// The icon in a circle tinted with its accent at 16 %.
void paintTintedIcon(QPainter &p,
                     const QRectF &circle,
                     const KitIcon &icon,
                     const QColor &accent,
                     double size,
                     bool rtl)
{
    // Only the copy is made translucent; the icon itself is painted in the full accent. The pen
    // and brush set here are not restored, so callers set their own before drawing on.
    QColor tint = accent;
    tint.setAlphaF(0.16);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawEllipse(circle);
    icon.paint(p, circle, size, accent, rtl);
}

} // namespace

// ---- action tile --------------------------------------------------------------------------------

StockActionTile::StockActionTile(KitIcon icon, QColor accent, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(std::move(icon))
    , m_accent(accent)
{
    setCursor(Qt::PointingHandCursor);
    // With a fixed vertical policy the height from sizeHint() is the height the layout gives,
    // while the width may grow.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StockActionTile::setTexts(const QString &label, const QString &hint)
{
    m_label = label;
    m_hint = hint;
    setText(label);
    setAccessibleDescription(hint);
    updateGeometry();
    update();
}

QSize StockActionTile::sizeHint() const
{
    const QFontMetrics big(sized(this, 17, QFont::DemiBold));
    const QFontMetrics small(sized(this, 13, QFont::Normal));
    // 24 is the padding above and below together and 2 the gap between the lines. Line heights of
    // 20 and 16 give 62, so 72 holds; 30 and 22 give 78.
    const int h = std::max(72, 24 + big.height() + 2 + small.height());
    return {320, h};
}

void StockActionTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = isRightToLeft();
    // Half a pixel inwards, so the 1-pixel border centred on this edge isn't clipped by the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(rgba(palette::OfficeBorder), 1));
    p.setBrush(isDown() ? rgba(palette::PressTint) : QColor(Qt::transparent));
    p.drawRoundedRect(box, 12, 12);

    const double circle = 40;
    const double start = 14;
    const auto visual = [&](const QRectF &r) {
        return visualBox(r, width(), rtl);
    };
    paintTintedIcon(p,
                    visual(QRectF(start, (height() - circle) / 2, circle, circle)),
                    m_icon,
                    m_accent,
                    22,
                    rtl);

    const double textStart = start + circle + 14;
    const double chevron = 20;
    // The 24 is the arrow's 14 margin plus a gap of 10. At a width of 320 the text runs from 68 to
    // 276 and the arrow starts at 286.
    const double textWidth = width() - textStart - chevron - 24;
    const QFont big = sized(this, 17, QFont::DemiBold);
    const QFont small = sized(this, 13, QFont::Normal);
    const QFontMetricsF bm(big);
    const QFontMetricsF sm(small);
    const double total = bm.height() + 2 + sm.height();
    double y = (height() - total) / 2;
    const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    p.setFont(big);
    p.setPen(rgba(palette::OfficeText));
    p.drawText(visual(QRectF(textStart, y, textWidth, bm.height())),
               align,
               bm.elidedText(m_label, Qt::ElideRight, textWidth));
    y += bm.height() + 2;
    p.setFont(small);
    p.setPen(rgba(palette::OfficeSecondary));
    p.drawText(visual(QRectF(textStart, y, textWidth, sm.height())),
               align,
               sm.elidedText(m_hint, Qt::ElideRight, textWidth));
    // Mirroring moves the arrow's box but doesn't turn its contents, so the direction is picked
    // separately.
    const QRectF arrow
        = visual(QRectF(width() - 14 - chevron, (height() - chevron) / 2, chevron, chevron));
    (rtl ? icons::chevronLeft() : icons::chevronRight())
        .paint(p, arrow, chevron, rgba(palette::OfficeSecondary));
}

// ---- type tile ----------------------------------------------------------------------------------

StockTypeTile::StockTypeTile(KitIcon icon, QColor accent, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(std::move(icon))
    , m_accent(accent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StockTypeTile::setLabel(const QString &label)
{
    m_label = label;
    setText(label);
    updateGeometry();
    update();
}

void StockTypeTile::setChosen(bool chosen)
{
    if (m_chosen == chosen)
        return;
    m_chosen = chosen;
    update();
}

QSize StockTypeTile::sizeHint() const
{
    const QFontMetrics fm(sized(this, 15, QFont::Bold));
    // Measured in bold, the chosen weight, so choosing a tile doesn't change its hint. The 90
    // covers the 52 before the label, 24 for the check mark, 12 at the end and 2 spare.
    return {fm.horizontalAdvance(m_label) + 90, 52};
}

QSize StockTypeTile::minimumSizeHint() const
{
    return {80, 52};
}

void StockTypeTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = isRightToLeft();
    // Set before anything is drawn, so it fades the border, icon and text alike.
    if (!isEnabled())
        p.setOpacity(0.5);
    const double border = m_chosen ? 1.5 : 1;
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    p.setPen(QPen(m_chosen ? rgba(palette::AccentBlue) : rgba(palette::OfficeBorder), border));
    p.setBrush(isDown() ? rgba(palette::PressTint) : QColor(Qt::transparent));
    p.drawRoundedRect(box, 12, 12);
    const auto visual = [&](const QRectF &r) {
        return visualBox(r, width(), rtl);
    };
    const double circle = 30;
    paintTintedIcon(
        p, visual(QRectF(12, (height() - circle) / 2, circle, circle)), m_icon, m_accent, 18, rtl);
    const QFont f = sized(this, 15, m_chosen ? QFont::Bold : QFont::Medium);
    const QFontMetricsF fm(f);
    const double start = 12 + circle + 10;
    const double check = m_chosen ? 24 : 0;
    // At the minimum width of 80 a chosen tile would have 80 - 52 - 12 - 24 = -8 left, hence the
    // floor at 0.
    const double room = std::max(0.0, width() - start - 12 - check);
    const QString shown = fm.elidedText(m_label, Qt::ElideRight, room);
    p.setFont(f);
    p.setPen(m_chosen ? rgba(palette::AccentBlue) : rgba(palette::OfficeText));
    const QRectF textBox = visual(QRectF(start, 0, room, height()));
    p.drawText(textBox, (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, shown);
    if (m_chosen) {
        // The width of the text as shown, perhaps elided, so the mark follows the label itself and
        // not the end of its box. Its gap of 4 and size of 18 fit in the 24 reserved above.
        const double w = fm.horizontalAdvance(shown);
        const QRectF mark = visual(QRectF(start + w + 4, (height() - 18) / 2, 18, 18));
        icons::check().paint(p, mark, 18, rgba(palette::AccentBlue), rtl);
    }
}

} // namespace tovu
