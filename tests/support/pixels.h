#pragma once

// Counting pixels of a colour in a rendered picture: what a person sees of a fill or of text.

#include <QImage>
#include <QRect>
#include <QRgb>

#include <cstdlib>

namespace tovu::test {

// The pixels of `area` (the whole picture when empty) whose every channel is within `tolerance`
// of `color`.
inline int pixelsNear(const QImage &image, QRgb color, int tolerance, QRect area = {})
{
    const QRect within = area.isEmpty() ? image.rect() : area.intersected(image.rect());
    int n = 0;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x) {
            const QRgb px = image.pixel(x, y);
            if (std::abs(qRed(px) - qRed(color)) < tolerance
                && std::abs(qGreen(px) - qGreen(color)) < tolerance
                && std::abs(qBlue(px) - qBlue(color)) < tolerance)
                ++n;
        }
    return n;
}

} // namespace tovu::test
