#pragma once

// Copies a picture onto a painter in bands of rows. Qt's raster engine hands a blend of more than
// about 96 rows to its thread pool and waits for it; on a busy machine waking the pool costs far
// more than the copy itself. Bands of 64 rows stay on the painting thread.

#include <QPoint>
#include <QRect>

class QImage;
class QPainter;

namespace tovu {

// Draws `source` of `image` (all of it when empty) with its top left at `at`, in the painter's
// coordinates; in bands while the painter only moves (no scale or turn), else in one piece.
void drawImageInBands(QPainter &p, const QPoint &at, const QImage &image, const QRect &source = {});

} // namespace tovu
