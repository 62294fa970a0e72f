/*
 * Passes the floor's toast options on to the shared toast call, and measures and paints the
 * offline mark. The mark's size hint and its painting work from the same pixel constants and the
 * same font, so a change to one must keep the other in step. A new text or a language change asks
 * the layout for a new size and a repaint.
 */
#include "floor_toast.h"

#include "floor_shapes.h"
#include "tovu_toast.h"

#include "i18n/floor_l10n.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tovu {

namespace {

const QColor MarkYellow = QColor::fromRgba(0xFFFFD60A);
constexpr double IconPx = 18;
constexpr double GapPx = 6;
constexpr double TextPx = 14;
constexpr double TrailingPx = 8;

} // namespace

void showFloorToast(ToastHost *host, const QString &text, FloorToastOptions options)
{
    if (!host)
        return;
    ToastOptions toast;
    toast.kind = options.error ? ToastKind::error : ToastKind::success;
    toast.actionLabel = std::move(options.actionLabel);
    toast.onAction = std::move(options.onAction);
    showTovuToastOn(host, text, std::move(toast));
}

FloorOfflineMark::FloorOfflineMark(std::optional<QString> text, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
{
    setObjectName(QStringLiteral("floorOfflineMark"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString FloorOfflineMark::text() const
{
    // Looked up on each call, so a mark without a text of its own follows a language switch with
    // no stored copy to renew.
    return m_text.value_or(floorL(this).offline);
}

void FloorOfflineMark::setText(std::optional<QString> text)
{
    m_text = std::move(text);
    updateGeometry();
    update();
}

QFont FloorOfflineMark::textFont() const
{
    QFont f = font();
    f.setPixelSize(int(TextPx));
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize FloorOfflineMark::sizeHint() const
{
    const QFontMetricsF fm(textFont());
    // A text 50 px wide gives 18 + 6 + 50 + 8 = 82 px; rounding up below keeps a fraction of a
    // pixel from being cut off.
    const double w = IconPx + GapPx + fm.horizontalAdvance(text()) + TrailingPx;
    const double h = std::max(IconPx, fm.height());
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void FloorOfflineMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double h = height();
    const double textWidth = width() - IconPx - GapPx - TrailingPx;
    // In a right-to-left bar the row runs from the right: icon, gap, text, then the space.
    const double iconLeft = rtl ? width() - IconPx : 0;
    // At a width of 82 the text starts at 24, or in a right-to-left bar at 8 with the icon at 64.
    const double textLeft = rtl ? TrailingPx : IconPx + GapPx;
    floor_icons::cloudOff().paint(
        p, QRectF(iconLeft, (h - IconPx) / 2, IconPx, IconPx), IconPx, MarkYellow);
    p.setFont(textFont());
    p.setPen(MarkYellow);
    p.drawText(QRectF(textLeft, 0, textWidth, h), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void FloorOfflineMark::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace tovu
