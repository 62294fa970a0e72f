#pragma once

// Copies a small picture (a piece of a drawing, a shadow) onto a painter in bands of rows. Qt's
// raster engine hands a blend of more than about 96 rows to its thread pool and waits for it; for
// a picture of a few hundred rows waking the pool costs more than the copy itself, while bands of
// 64 rows stay on the painting thread. Whole-screen copies are better left to the pool.

#include <QPoint>
#include <QRect>

class QImage;
class QPainter;

namespace tovu {

// Draws `source` of `image` (all of it when empty) with its top left at `at`, in the painter's
// coordinates; in bands while the painter only moves (no scale or turn), else in one piece.
void drawImageInBands(QPainter &p, const QPoint &at, const QImage &image, const QRect &source = {});

} // namespace tovu
