#include "menu_structure_parts.h"

#include "theme.h"

#include <QPainter>
#include <QPainterPath>

namespace tovu {

namespace menuStructureIcons {

KitIcon help()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 1.8);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        QPainterPath q;
        q.moveTo(9.5, 9.5);
        q.cubicTo(9.5, 6.5, 14.5, 6.5, 14.5, 9.5);
        q.cubicTo(14.5, 11.5, 12, 11.5, 12, 14);
        p.drawPath(q);
        p.drawPoint(QPointF(12, 17));
    });
}

KitIcon up()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c);
        p.drawLine(QPointF(12, 19), QPointF(12, 5));
        p.drawLine(QPointF(6, 11), QPointF(12, 5));
        p.drawLine(QPointF(18, 11), QPointF(12, 5));
    });
}

KitIcon down()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c);
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(6, 13), QPointF(12, 19));
        p.drawLine(QPointF(18, 13), QPointF(12, 19));
    });
}

KitIcon edit()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 1.8);
        QPainterPath pen;
        pen.moveTo(4, 20);
        pen.lineTo(5, 15);
        pen.lineTo(15.5, 4.5);
        pen.lineTo(19.5, 8.5);
        pen.lineTo(9, 19);
        pen.closeSubpath();
        p.drawPath(pen);
        p.drawLine(QPointF(13, 7), QPointF(17, 11));
    });
}

KitIcon star()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        QPainterPath s;
        for (int i = 0; i < 10; ++i) {
            const double r = i % 2 ? 4.2 : 9.5;
            const double a = -M_PI / 2 + i * M_PI / 5;
            const QPointF at(12 + r * std::cos(a), 12.5 + r * std::sin(a));
            if (i == 0)
                s.moveTo(at);
            else
                s.lineTo(at);
        }
        s.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(s);
    });
}

} // namespace menuStructureIcons

MenuBusyLine::MenuBusyLine(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(2);
}

void MenuBusyLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), withOpacity(rgba(palette::AccentBlue), 0.25));
    p.fillRect(QRect(0, 0, width() / 3, height()), rgba(palette::AccentBlue));
}

} // namespace tovu
