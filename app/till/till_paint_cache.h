#pragma once

// A painted part of the till kept as an image and copied while nothing it shows has changed: a
// frame of the check then costs a copy per part instead of shaping its texts and filling its
// curves again. What a part shows is its key; the widget's size, pixel ratio, direction and text
// scale are added to it here.

#include <QColor>
#include <QPixmap>
#include <QString>

#include <functional>

class QPainter;
class QRect;
class QSize;
class QWidget;

namespace tovu {

class TillPaintCache final
{
public:
    // Copies the picture of `key` to `target`, painting it first with `paint` (in coordinates
    // whose origin is the target's top left) when the kept one shows something else. An opaque
    // `background` makes a picture that is copied without blending.
    void draw(QPainter &p,
              const QWidget *widget,
              const QRect &target,
              const QString &key,
              const std::function<void(QPainter &)> &paint,
              const QColor &background = Qt::transparent);
    // Forgets the picture (after a change the key does not see: fonts, palette, style).
    void clear();
    bool isEmpty() const { return m_pixmap.isNull(); }

    // Whether pictures are kept at all; without, every part paints straight onto its widget (a
    // test compares a frame from kept pictures with one painted afresh).
    static void setKeeping(bool keeping);
    static bool keeping();

    // The same facts of a widget that every key holds.
    static QString widgetKey(const QWidget *widget, const QRect &target);
    // A picture of `size` logical pixels at the widget's pixel ratio, painted by `paint` as it
    // would paint on the widget (the same text direction, font and pen).
    static QPixmap picture(const QWidget *widget,
                           const QSize &size,
                           const QColor &background,
                           const std::function<void(QPainter &)> &paint);

private:
    QPixmap m_pixmap;
    QString m_key;
};

// Whether an event changes how a widget paints in a way no key holds.
bool tillPaintCacheStale(int eventType);

} // namespace tovu
