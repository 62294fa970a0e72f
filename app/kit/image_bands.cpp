/*
 * Clips the requested part to the image, then copies it either whole or in strips of at most
 * BandRows rows.
 */
#include "image_bands.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace tovu {

namespace {
constexpr int BandRows = 64;
} // namespace

void drawImageInBands(QPainter &p, const QPoint &at, const QImage &image, const QRect &source)
{
    const QRect from = source.isEmpty() ? image.rect() : source.intersected(image.rect());
    if (from.isEmpty())
        return;
    if (p.deviceTransform().type() > QTransform::TxTranslate || from.height() <= BandRows) {
        p.drawImage(at, image, from);
        return;
    }
    // A part 150 rows high is drawn as bands of 64, 64 and 22 rows, each moved down by the same y
    // in source and target.
    for (int y = 0; y < from.height(); y += BandRows) {
        const QRect band(
            from.left(), from.top() + y, from.width(), std::min(BandRows, from.height() - y));
        p.drawImage(at + QPoint(0, y), image, band);
    }
}

} // namespace tovu
