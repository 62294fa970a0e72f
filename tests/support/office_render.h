#pragma once

// What the office screens' render and end-to-end tests share: letting a page take in its deferred
// rebuilds, the languages a render runs in, the light ink (text) a widget shows in a picture, how
// much of a widget stands out from its ground, and the window's picture saved for a person to see.

#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "office_form.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QHash>
#include <QImage>
#include <QLabel>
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

// Light ink (text) in an area of the picture.
inline int ink(const QImage &image, const QRect &area)
{
    const QRect within = area.intersected(image.rect());
    int n = 0;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            n += qGray(image.pixel(x, y)) > 140;
    return n;
}

// The same in the widget's area of the picture.
inline int ink(const QImage &image, const QWidget *w, const QWidget *window)
{
    return ink(image, areaOf(w, window));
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

// The text is shown whole: some widget of the window holds it at a width that fits it.
inline bool showsWhole(const QWidget *window, const QString &text)
{
    for (KitText *t : window->findChildren<KitText *>())
        if (t->isVisible() && t->text() == text && t->width() >= t->minimumSizeHint().width())
            return true;
    for (KitButton *b : window->findChildren<KitButton *>())
        if (b->isVisible() && b->label() == text && b->width() >= b->minimumSizeHint().width())
            return true;
    for (BarButton *b : window->findChildren<BarButton *>())
        if (b->isVisible() && b->label() == text && b->width() >= b->minimumSizeHint().width())
            return true;
    for (OfficeSwitchRow *r : window->findChildren<OfficeSwitchRow *>())
        if (r->isVisible() && r->title() == text && r->width() >= r->minimumSizeHint().width())
            return true;
    for (QLabel *l : window->findChildren<QLabel *>())
        if (l->isVisible() && l->text() == text && l->width() >= l->sizeHint().width() - 1)
            return true;
    return false;
}

// The footer bar the screen shows now (a screen may hold hidden ones of earlier builds).
inline OfficeFooterBar *shownFooterBar(const QWidget *screen)
{
    OfficeFooterBar *bar = nullptr;
    for (auto *b : screen->findChildren<OfficeFooterBar *>())
        if (b->isVisible())
            bar = b;
    return bar;
}

} // namespace tovu::test
