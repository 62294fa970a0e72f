#pragma once

// A left-button pointer on a plan widget, delivered to the widget itself: one event held or let
// go with modifiers, a tap, and a drag in a few moves with the button held.

#include <QApplication>
#include <QMouseEvent>
#include <QPointF>
#include <QWidget>

namespace tovu::test {

// A press, a move with the button held, or a release.
inline void pointerEvent(QWidget *w, QEvent::Type type, QPointF at, Qt::KeyboardModifiers mods = {})
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held
        = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, mods);
    QApplication::sendEvent(w, &e);
}

inline void pointerTap(QWidget *w, QPointF at, Qt::KeyboardModifiers mods = {})
{
    pointerEvent(w, QEvent::MouseButtonPress, at, mods);
    pointerEvent(w, QEvent::MouseButtonRelease, at, mods);
}

inline void pointerDrag(QWidget *w, QPointF from, QPointF to, Qt::KeyboardModifiers mods = {})
{
    pointerEvent(w, QEvent::MouseButtonPress, from, mods);
    for (int i = 1; i <= 6; ++i)
        pointerEvent(w, QEvent::MouseMove, from + (to - from) * (i / 6.0), mods);
    pointerEvent(w, QEvent::MouseButtonRelease, to, mods);
}

} // namespace tovu::test
