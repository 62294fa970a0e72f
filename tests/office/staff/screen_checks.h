#pragma once

// What the staff suites look at on a built screen: the event loop let run a little, the texts
// shown, light ink in a picture and texts cut off at the window's edge.

#include "kit_widgets.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <chrono>

namespace tovu::test {

// A few turns of the event loop, with the deferred deletions done.
inline void settle()
{
    using namespace std::chrono_literals;
    for (int i = 0; i < 3; ++i) {
        waitUntil([] { return false; }, 20ms);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

inline QStringList shownTexts(const QWidget *root)
{
    QStringList texts;
    for (const KitText *k : root->findChildren<KitText *>())
        if (k->isVisible())
            texts << k->text();
    return texts;
}

// Light ink (text on the dark office look) in an area of the picture.
inline int inkIn(const QImage &image, const QRect &area)
{
    int n = 0;
    for (int y = std::max(0, area.top()); y <= area.bottom() && y < image.height(); ++y)
        for (int x = std::max(0, area.left()); x <= area.right() && x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) > 140;
    return n;
}

// The same in the widget's area.
inline int ink(const QImage &image, const QWidget *w, const QWidget *window)
{
    return inkIn(image, QRect(w->mapTo(window, QPoint()), w->size()));
}

// Every shown text lies inside the window: nothing cut off at its edge.
inline void expectInside(const QWidget *root, const QWidget *window)
{
    for (const KitText *k : root->findChildren<KitText *>()) {
        if (!k->isVisible() || k->text().isEmpty())
            continue;
        const QRect area(k->mapTo(window, QPoint()), k->size());
        EXPECT_TRUE(window->rect().contains(area)) << k->text().toStdString();
    }
}

} // namespace tovu::test
