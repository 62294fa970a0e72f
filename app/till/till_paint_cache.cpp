/*
 * Keeps the picture of one painted part of a widget and copies it until its key changes. draw
 * joins the caller's key with the facts from widgetKey and the background colour, repaints through
 * picture on a mismatch, and then copies the result to the target. One process-wide flag can
 * switch keeping off, and tillPaintCacheStale names the events after which a kept picture has to
 * be cleared.
 */
#include "till_paint_cache.h"

#include "theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QRect>
#include <QWidget>

#include <cmath>

namespace tovu {

namespace {
bool &keepingFlag()
{
    static bool keeping = true;
    return keeping;
}
} // namespace

void TillPaintCache::setKeeping(bool keeping)
{
    keepingFlag() = keeping;
}

bool TillPaintCache::keeping()
{
    return keepingFlag();
}

QString TillPaintCache::widgetKey(const QWidget *widget, const QRect &target)
{
    return QString::number(target.width()) + u'x' + QString::number(target.height()) + u'@'
           + QString::number(widget->devicePixelRatioF()) + u'/'
           + QString::number(TextScale::of(widget)->factor())
           + (widget->isRightToLeft() ? QStringLiteral("/rtl") : QStringLiteral("/ltr"));
}

void TillPaintCache::draw(QPainter &p,
                          const QWidget *widget,
                          const QRect &target,
                          const QString &key,
                          const std::function<void(QPainter &)> &paint,
                          const QColor &background)
{
    if (target.isEmpty())
        return;
    if (!keeping()) {
        // Dropping the old picture here means that turning keeping on again starts from a fresh
        // painting. The translate gives paint the same origin it has inside a pixmap.
        m_pixmap = QPixmap();
        p.save();
        p.translate(target.topLeft());
        paint(p);
        p.restore();
        return;
    }
    // The separator stops the end of the caller's key from running into the width that follows it.
    const QString full
        = key + u'\x1f' + widgetKey(widget, target) + QString::number(background.rgba(), 16);
    if (m_pixmap.isNull() || full != m_key) {
        m_pixmap = picture(widget, target.size(), background, paint);
        m_key = full;
    }
    p.drawPixmap(target.topLeft(), m_pixmap);
}

QPixmap TillPaintCache::picture(const QWidget *widget,
                                const QSize &size,
                                const QColor &background,
                                const std::function<void(QPainter &)> &paint)
{
    const qreal dpr = widget->devicePixelRatioF();
    // Rounded up so that a fractional ratio leaves no uncovered edge: 101 logical pixels at a
    // ratio of 1.5 are 151.5, so the pixmap gets 152.
    QPixmap pm(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
    pm.setDevicePixelRatio(dpr);
    pm.fill(background);
    QPainter q(&pm);
    // As on the widget: a widget's painter takes its text direction from the application (a
    // pixmap's would guess it from each text) and its font and pen from the widget.
    q.setLayoutDirection(QGuiApplication::layoutDirection());
    q.setFont(widget->font());
    q.setPen(widget->palette().color(widget->foregroundRole()));
    paint(q);
    q.end();
    return pm;
}

void TillPaintCache::clear()
{
    m_pixmap = QPixmap();
    m_key.clear();
}

bool tillPaintCacheStale(int eventType)
{
    switch (eventType) {
    case QEvent::FontChange:
    case QEvent::ApplicationFontChange:
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::StyleChange:
    case QEvent::LanguageChange:
    case QEvent::LocaleChange:
    case QEvent::LayoutDirectionChange:
        return true;
    default:
        return false;
    }
}

} // namespace tovu
