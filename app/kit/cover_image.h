#pragma once

// The lock-screen cover: the picture behind every till's PIN screen at a location. The location's
// own cover comes with the menu feed; without one the server's shared default shows.

#include <QImage>
#include <QRect>
#include <QString>

#include <optional>

class QPainter;

namespace tovu {

// The location's own cover from the menu feed held by the store, if any.
std::optional<QString> customCoverUrl();
// The cover shown: the location's own, else the shared default on the server base.
QString currentCoverUrl();

// Fills `target` with `image` scaled to cover it, centred and cropped.
void paintCoverImage(QPainter &painter, const QRect &target, const QImage &image);

} // namespace tovu
