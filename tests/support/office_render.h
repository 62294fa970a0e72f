#pragma once

// What the office screens' render and end-to-end tests share: letting a page take in its deferred
// rebuilds, the languages a render runs in, the light ink (text) a widget shows in a picture, how
// much of a widget stands out from its ground, and the window's picture saved for a person to see.

#include "test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <chrono>
#include <cstdlib>

namespace tovu::test {

// Lets a page take in its deferred rebuilds and drop the widgets they replaced.
inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        waitUntil([] { return false; }, std::chrono::milliseconds(20));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

struct RenderLanguage
{
    const char *code;
    Qt::LayoutDirection direction;
};

// The widget's place in a picture of `window`.
inline QRect areaOf(const QWidget *w, const QWidget *window)
{
    return QRect(w->mapTo(window, QPoint()), w->size());
}

// Light ink (text) in the widget's area of the picture.
inline int ink(const QImage &image, const QWidget *w, const QWidget *window)
{
    const QRect area = areaOf(w, window).intersected(image.rect());
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += qGray(image.pixel(x, y)) > 140;
    return n;
}

// The window's picture once its rebuilds are in, saved as `file` under the test artifacts.
inline QImage savedShot(QWidget *window, const QString &file)
{
    settle();
    waitUntil([] { return false; }, std::chrono::milliseconds(80));
    QDir().mkpath(artifactsDir());
    const QImage image = window->grab().toImage();
    const QString path = artifactsDir() + u'/' + file;
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return image;
}

// Pixels in the widget's place that stand out from its most common colour (the ground the text
// is drawn on): a text in the ground's own colour counts none, a red or dark one counts too.
inline int contrastInk(const QImage &image, const QWidget *w, const QWidget *window)
{
    const QRect area = areaOf(w, window).intersected(image.rect());
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += std::abs(qGray(image.pixel(x, y)) - qGray(ground)) > 50;
    return n;
}

} // namespace tovu::test
