/*
 * Measures and paints a small rounded pill of text with an optional icon, both through free
 * functions and through a widget that wraps them. The widget keeps only its text, tint, icon and
 * look and hands them to the same functions, so a tag painted in a list row matches a real one.
 * Size and painting must use the same font, since the width is measured with it.
 */
#include "status_tag.h"

#include "text_direction.h"
#include "theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tovu {

namespace {

constexpr double TextPx = 12;
constexpr double IconPx = 14;
constexpr int PadX = 8;
constexpr int PadY = 3;
constexpr int IconGap = 4;
constexpr double Radius = 6;
// The soft look's fill: its tint at this opacity.
constexpr double SoftFill = 0.14;

} // namespace

StatusTag::StatusTag(QString text, QColor tint, KitIcon icon, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_tint(std::move(tint))
    , m_icon(std::move(icon))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_text);
    // A new text scale or direction changes the size and the side of the icon.
    watchKitScope(this, [this] { changed(); });
}

void StatusTag::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(m_text);
    changed();
}

// The size does not depend on the tint, so a repaint is enough, without a new layout.
void StatusTag::setTint(const QColor &tint)
{
    m_tint = tint;
    update();
}

void StatusTag::setIcon(KitIcon icon)
{
    m_icon = std::move(icon);
    changed();
}

void StatusTag::setLook(StatusTagLook look)
{
    m_look = look;
    update();
}

// Repeats the colour choice that paintStatusTag makes for itself; change both together.
QColor StatusTag::foreground() const
{
    return m_look == StatusTagLook::Soft ? m_tint : contrastTextOn(m_tint);
}

QFont StatusTag::textFont() const
{
    return statusTagFont(this);
}

QSize StatusTag::sizeHint() const
{
    return statusTagSize(textFont(), m_text, !m_icon.isNull());
}

void StatusTag::changed()
{
    updateGeometry();
    update();
}

void StatusTag::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintStatusTag(p,
                   rect(),
                   m_text,
                   m_tint,
                   textFont(),
                   m_icon,
                   layoutDirection() == Qt::RightToLeft,
                   m_look);
}

QFont statusTagFont(const QWidget *widget)
{
    return kitFont(widget, TextPx, QFont::DemiBold);
}

QSize statusTagSize(const QFont &font, const QString &text, bool withIcon)
{
    // Rounded up, so the text laid out at this width is never elided.
    const QFontMetricsF fm(font);
    // An advance of 40.3 gives 16 + 41 + 1 = 58 pixels, or 76 with the icon and its gap.
    int width = 2 * PadX + int(std::ceil(fm.horizontalAdvance(text))) + 1;
    if (withIcon)
        width += int(IconPx) + IconGap;
    const int height = std::max(int(std::ceil(fm.height())), int(IconPx)) + 2 * PadY;
    return {width, height};
}

void paintStatusTag(QPainter &p,
                    const QRect &rect,
                    const QString &text,
                    const QColor &tint,
                    const QFont &font,
                    const KitIcon &icon,
                    bool rtl,
                    StatusTagLook look)
{
    // The painter is the caller's: restore() gives back its font, pen, render hint and layout
    // direction.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect), Radius, Radius);
    const bool soft = look == StatusTagLook::Soft;
    p.fillPath(shape, soft ? withOpacity(tint, SoftFill) : tint);

    const QColor fg = soft ? tint : contrastTextOn(tint);
    QRect content = rect.adjusted(PadX, PadY, -PadX, -PadY);
    if (!icon.isNull()) {
        // QRect::right() is the last pixel inside, hence the + 1. In a tag 76 wide the content
        // ends at pixel 67, so the icon starts at 54 and leaves 8 pixels of padding.
        const int iconX = rtl ? content.right() - int(IconPx) + 1 : content.left();
        const QRectF iconRect(iconX, content.center().y() - IconPx / 2 + 1, IconPx, IconPx);
        icon.paint(p, iconRect, IconPx, fg, rtl);
        if (rtl)
            content.setRight(content.right() - int(IconPx) - IconGap);
        else
            content.setLeft(content.left() + int(IconPx) + IconGap);
    }
    p.setFont(font);
    p.setPen(fg);
    const QFontMetricsF fm(font);
    // Placed by the tag's side, laid out in the text's own direction.
    p.setLayoutDirection(ownTextDirection(text));
    // AlignAbsolute keeps the side chosen by rtl. Without it Qt would swap left and right for a
    // right-to-left text, whose direction the painter has just been given.
    p.drawText(
        QRectF(content),
        Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
        elideText(
            QFontMetricsF(fm), text, content.width(), rtl ? Qt::RightToLeft : Qt::LeftToRight));
    p.restore();
}

} // namespace tovu
