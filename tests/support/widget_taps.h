#pragma once

// Driving built screens in tests: a tap delivered to the widget itself, and a pause in which a
// page takes in its deferred rebuilds and drops the widgets they replaced.

#include "test_support.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QWidget>

#include <chrono>

namespace tovu::test {

// A press and release delivered to the widget itself (overlays of the window, such as the toast
// area, stay out of the way); at its centre unless given.
inline void tapWidget(QWidget *w, QPoint at = {})
{
    if (at.isNull())
        at = w->rect().center();
    const QPointF local(at);
    const QPointF global(w->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(w, &press);
    QMouseEvent release(
        QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(w, &release);
}

inline void settleWidgets()
{
    using namespace std::chrono_literals;
    for (int i = 0; i < 3; ++i) {
        waitUntil([] { return false; }, 20ms);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace tovu::test
