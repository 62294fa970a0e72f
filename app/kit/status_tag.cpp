#include "status_tag.h"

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

QColor StatusTag::foreground() const
{
    return contrastTextOn(m_tint);
}

QFont StatusTag::textFont() const
{
    return kitFont(this, TextPx, QFont::DemiBold);
}

QSize StatusTag::sizeHint() const
{
    // Rounded up, so the text laid out at this width is never elided.
    const QFontMetricsF fm(textFont());
    int width = 2 * PadX + int(std::ceil(fm.horizontalAdvance(m_text))) + 1;
    if (!m_icon.isNull())
        width += int(IconPx) + IconGap;
    const int height = std::max(int(std::ceil(fm.height())), int(IconPx)) + 2 * PadY;
    return {width, height};
}

void StatusTag::changed()
{
    updateGeometry();
    update();
}

void StatusTag::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), Radius, Radius);
    p.fillPath(shape, m_tint);

    const QColor fg = foreground();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QRect content = rect().adjusted(PadX, PadY, -PadX, -PadY);
    if (!m_icon.isNull()) {
        const int iconX = rtl ? content.right() - int(IconPx) + 1 : content.left();
        const QRectF iconRect(iconX, content.center().y() - IconPx / 2 + 1, IconPx, IconPx);
        m_icon.paint(p, iconRect, IconPx, fg, rtl);
        if (rtl)
            content.setRight(content.right() - int(IconPx) - IconGap);
        else
            content.setLeft(content.left() + int(IconPx) + IconGap);
    }
    p.setFont(textFont());
    p.setPen(fg);
    const QFontMetricsF fm(p.font());
    p.drawText(QRectF(content),
               Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
               fm.elidedText(m_text, Qt::ElideRight, content.width()));
}

} // namespace tovu
