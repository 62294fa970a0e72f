/*
 * Chooses the cover address, the current device store's own before the default, and paints a
 * loaded image across a rectangle without distorting it.
 */
#include "cover_image.h"

#include "api_base.h"
#include "device_pairing.h"

#include <QPainter>

namespace tovu {

std::optional<QString> customCoverUrl()
{
    DeviceStore *store = DeviceStore::current();
    std::optional<QString> url = store ? store->loginCoverImage() : std::nullopt;
    // An empty string counts as no cover, so currentCoverUrl falls back to the default.
    if (url && url->isEmpty())
        url.reset();
    return url;
}

QString currentCoverUrl()
{
    return customCoverUrl().value_or(defaultCoverUrl());
}

void paintCoverImage(QPainter &painter, const QRect &target, const QImage &image)
{
    if (image.isNull() || target.isEmpty())
        return;
    const QSize scaled = image.size().scaled(target.size(), Qt::KeepAspectRatioByExpanding);
    // A 400x200 image on a 200x200 target stays 400x200 and starts 100 pixels left of it; the clip
    // cuts both overhangs.
    const QRect placed(target.x() + (target.width() - scaled.width()) / 2,
                       target.y() + (target.height() - scaled.height()) / 2,
                       scaled.width(),
                       scaled.height());
    painter.save();
    painter.setClipRect(target, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(placed, image);
    painter.restore();
}

} // namespace tovu
