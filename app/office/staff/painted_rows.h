#pragma once

// What the staff screens' painted rows share: rectangles laid out from the left placed for the
// widget's direction, the start edge's text alignment (a painter does not follow the widget's
// direction) and the tooltip of the point under the pointer.

#include <QEvent>
#include <QHelpEvent>
#include <QRect>
#include <QString>
#include <QToolTip>
#include <QWidget>

#include <functional>

namespace tovu::painted_rows {

inline QRect placed(const QWidget *area, QRect r)
{
    if (!area->isRightToLeft())
        return r;
    return QRect(area->width() - r.x() - r.width(), r.y(), r.width(), r.height());
}

inline Qt::Alignment startEdge(const QWidget *area)
{
    return (area->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

// Shows the tip of a tooltip event's point over `area` (none for an empty tip). False for other
// events.
inline bool showTip(QEvent *event, QWidget *area, const std::function<QString(QPoint)> &tipAt)
{
    if (event->type() != QEvent::ToolTip)
        return false;
    auto *help = static_cast<QHelpEvent *>(event);
    const QString tip = tipAt(help->pos());
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, area);
    return true;
}

} // namespace tovu::painted_rows
