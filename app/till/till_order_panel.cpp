/*
 * Shows the order being worked on at a till and passes taps on it to the state. TillOrderPanel
 * listens to the state's changed signal and runs its rebuild sections in turn; a section compares
 * a key or model of its content with the last one and does little or nothing when they match. Taps
 * take the opposite way: callbacks call the state, and a change it signals comes back through
 * rebuild. Order lines and sums first become plain text models, so layout and painting need no
 * order. OrderLinesView paints the lines itself and keeps pictures of them, and the icons and
 * buttons keep pictures too, because repainting has to be cheap.
 */
#include "till_order_panel.h"

#include "background_task.h"
#include "format.h"
#include "i18n.h"
#include "i18n/aggregators_l10n.h"
#include "i18n/general_l10n.h"
#include "i18n/till_money_l10n.h"
#include "i18n/till_panel_l10n.h"
#include "kit_widgets.h"
#include "order_model.h"
#include "promotions.h"
#include "sale_quantity.h"
#include "text_direction.h"
#include "text_isolation.h"
#include "theme.h"
#include "till_state.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcTillPanel, "tovu.till.panel")

namespace tovu {

// Hands a state action written as a coroutine to the background runner, so that a tap handler
// returns at once instead of waiting for a dialog or a request. The task is moved in and belongs
// to the runner from then on; the category and the label go along with it.
void runTillTask(QCoro::Task<> task)
{
    runInBackground(std::move(task), lcTillPanel(), "till action");
}

// ---- Icons

namespace till_icons {
namespace {

// Round caps reach half the pen's width, one unit by default, past the end of a line. paintIcon
// leaves a margin of two units around the grid for this.
QPen pen(const QColor &c, double w = 2.0)
{
    QPen p(c, w);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

using Drawing = void (*)(QPainter &);

// The pen's width is in grid units and scales with the painter's transform, so a smaller icon also
// gets thinner strokes.
void drawStrokes(QPainter &p, Drawing draw, const QColor &c)
{
    p.setPen(pen(c));
    p.setBrush(Qt::NoBrush);
    draw(p);
}

// Pictures of the icons by drawing, colour, scale and place between the device's pixels: the bar
// and the panel paint the same few icons on every frame, and stroking their curves costs far more
// than copying them.
QHash<QByteArray, QPixmap> &iconPictures()
{
    // One cache for the whole process, shared by all widgets that draw these icons. It has no
    // lock, so it belongs to the thread that paints widgets.
    static QHash<QByteArray, QPixmap> pictures;
    return pictures;
}

// Paints an icon through the picture cache. The grid's square is mapped to device pixels, a
// picture with the same drawing, colour, scale and sub-pixel offset is looked up or made, and that
// picture is copied to a whole device pixel. At scale 0.5 and offset 10.25 with a pixel ratio of
// 1, the box runs from 9.25 to 23.25, so the picture starts at pixel 9, its grid starts 20/16 of a
// pixel further in, and it is 24 - 9 + 1 = 16 pixels wide.
void paintIcon(QPainter &p, Drawing draw, const QColor &c)
{
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The painter's combined transform leaves out the device's pixel ratio, so it is multiplied in
    // last to get from grid units to real pixels.
    const QTransform t = p.combinedTransform() * QTransform::fromScale(dpr, dpr);
    // The key below holds just a scale and an offset, so a rotated or sheared painter strokes the
    // icon directly, as does one with caching switched off. A negative scale, which flips the
    // icon, still counts as a scale and gets a picture of its own.
    if (!TillPaintCache::keeping() || t.type() > QTransform::TxScale) {
        drawStrokes(p, draw, c);
        return;
    }
    // The grid's square with room for the round caps, in device pixels.
    const QRectF box = t.mapRect(QRectF(-2, -2, 28, 28));
    // Rounded down, so that the picture starts at or before the box and the offsets stored in the
    // key do not become negative through rounding the position.
    const QPoint at(qFloor(box.left()), qFloor(box.top()));
    // The raw bytes of this struct are the cache key. A new field must therefore be a plain value
    // that is equal when its bits are equal, and it must leave no padding between fields, or equal
    // icons would miss each other's pictures.
    struct Key
    {
        Drawing draw;
        QRgb color;
        int m11, m22, dx, dy, width, height;
    } key{};
    // The function's address names the icon, which works because the drawings are plain functions
    // without captured data.
    key.draw = draw;
    key.color = c.rgba();
    // Scales are rounded to 1/1024 so that tiny floating-point differences share one picture. A
    // 24-unit grid shown at 16 pixels has the scale 0.6667, stored as 683, which draws the grid
    // 16.008 pixels wide.
    key.m11 = qRound(t.m11() * 1024);
    key.m22 = qRound(t.m22() * 1024);
    key.dx = qRound((t.dx() - at.x()) * 16); // where the grid starts, to 1/16 of a pixel
    key.dy = qRound((t.dy() - at.y()) * 16);
    // The extra pixel leaves room for the rounding of scale and offset, so that the last column or
    // row of a stroke is not cut off.
    key.width = qCeil(box.right()) - at.x() + 1;
    key.height = qCeil(box.bottom()) - at.y() + 1;
    const QByteArray id(reinterpret_cast<const char *>(&key), sizeof key);
    QHash<QByteArray, QPixmap> &pictures = iconPictures();
    auto it = pictures.constFind(id);
    if (it == pictures.cend()) {
        // Emptying the whole cache is simpler than tracking use, and the icons on screen are soon
        // drawn again. It happens before the insertion, so the iterator taken from the insertion
        // stays valid.
        if (pictures.size() > 512)
            pictures.clear();
        QPixmap pm(key.width, key.height);
        pm.fill(Qt::transparent);
        QPainter q(&pm);
        q.setRenderHints(p.renderHints());
        // The picture is drawn from the rounded numbers in the key, not from the exact transform,
        // so that the result does not depend on which of several nearly equal requests came first.
        q.setTransform(
            QTransform(key.m11 / 1024.0, 0, 0, key.m22 / 1024.0, key.dx / 16.0, key.dy / 16.0));
        drawStrokes(q, draw, c);
        q.end();
        // Set after drawing, because the painter above works in device pixels. From here on the
        // picture counts as its size divided by the ratio, and copying it does not scale it.
        pm.setDevicePixelRatio(dpr);
        it = pictures.insert(id, pm);
    }
    p.save();
    // The position is already in device pixels. With the painter's own transform still in place
    // the picture would be moved and scaled a second time; the ratio remains in force after the
    // reset, hence the division by dpr below.
    p.resetTransform();
    p.drawPixmap(QPointF(at) / dpr, *it);
    p.restore();
}

// Wraps a drawing on the 24-unit grid as an icon that goes through the picture cache. A lambda
// passed here must capture nothing, or it does not convert to Drawing. The flag is handed on to
// the icon as its wish to be mirrored.
KitIcon stroke(Drawing draw, bool mirror = false)
{
    return KitIcon([draw](QPainter &p, const QColor &c) { paintIcon(p, draw, c); }, mirror);
}

} // namespace

KitIcon personAdd()
{
    return stroke([](QPainter &p) {
        p.drawEllipse(QPointF(9, 8), 3.5, 3.5);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
        // From 0 over 180 * 16 is the upper half of the ellipse, here the shoulders between y 14
        // and y 19.
        p.drawArc(QRectF(2.5, 14, 13, 10), 0, 180 * 16);
        p.drawLine(QPointF(19, 7), QPointF(19, 15));
        p.drawLine(QPointF(15, 11), QPointF(23, 11));
    });
}
KitIcon layers()
{
    return stroke([](QPainter &p) {
        p.drawPolygon(QPolygonF({{12, 3}, {21, 8}, {12, 13}, {3, 8}}));
        p.drawPolyline(QPolygonF({{3, 12.5}, {12, 17.5}, {21, 12.5}}));
        p.drawPolyline(QPolygonF({{3, 16.5}, {12, 21.5}, {21, 16.5}}));
    });
}
KitIcon table()
{
    return stroke([](QPainter &p) {
        p.drawLine(QPointF(3, 9), QPointF(21, 9));
        p.drawLine(QPointF(6, 9), QPointF(5, 20));
        p.drawLine(QPointF(18, 9), QPointF(19, 20));
        p.drawLine(QPointF(7, 14), QPointF(17, 14));
    });
}
KitIcon giftCard()
{
    return stroke([](QPainter &p) {
        p.drawRoundedRect(QRectF(3, 6, 18, 13), 2, 2);
        p.drawLine(QPointF(3, 11), QPointF(21, 11));
        p.drawLine(QPointF(9, 6), QPointF(9, 19));
    });
}
KitIcon pieChart()
{
    return stroke([](QPainter &p) {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 3), QPointF(12, 12));
        // The end point lies on the circle: 7.8 across and 4.5 down from the centre is a distance
        // of about 9, the radius.
        p.drawLine(QPointF(12, 12), QPointF(19.8, 16.5));
    });
}
KitIcon bookmarkAdd()
{
    return stroke([](QPainter &p) {
        p.drawPolygon(QPolygonF({{6, 3}, {16, 3}, {16, 21}, {11, 17}, {6, 21}}));
        p.drawLine(QPointF(20, 5), QPointF(20, 11));
        p.drawLine(QPointF(17, 8), QPointF(23, 8));
    });
}
KitIcon bookmarks()
{
    return stroke([](QPainter &p) {
        p.drawPolygon(QPolygonF({{5, 6}, {15, 6}, {15, 21}, {10, 17}, {5, 21}}));
        p.drawPolyline(QPolygonF({{8, 3}, {19, 3}, {19, 18}}));
    });
}
KitIcon clock()
{
    return stroke([](QPainter &p) {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawPolyline(QPolygonF({{12, 7}, {12, 12}, {15.5, 14}}));
    });
}
KitIcon badge()
{
    return stroke([](QPainter &p) {
        p.drawRoundedRect(QRectF(4, 5, 16, 15), 2, 2);
        p.drawEllipse(QPointF(12, 11), 2.5, 2.5);
        p.drawLine(QPointF(8, 17), QPointF(16, 17));
        p.drawLine(QPointF(10, 3), QPointF(14, 3));
    });
}
KitIcon people()
{
    return stroke([](QPainter &p) {
        p.drawEllipse(QPointF(9, 8), 3, 3);
        p.drawArc(QRectF(3, 14, 12, 10), 0, 180 * 16);
        p.drawEllipse(QPointF(16.5, 8.5), 2.5, 2.5);
        p.drawArc(QRectF(13, 14.5, 9, 8), 0, 180 * 16);
    });
}
KitIcon gift()
{
    return stroke([](QPainter &p) {
        p.drawRect(QRectF(4, 9, 16, 4));
        p.drawRect(QRectF(5.5, 13, 13, 8));
        p.drawLine(QPointF(12, 9), QPointF(12, 21));
        // The two loops of the bow mirror each other. The left one runs from its right side over
        // the top to its lowest point at y 9, the right one from its lowest point over the top to
        // its left side, so both meet at x 12 and rest on the lid.
        p.drawArc(QRectF(7, 4, 5, 5), 0, 270 * 16);
        p.drawArc(QRectF(12, 4, 5, 5), -90 * 16, 270 * 16);
    });
}
KitIcon delivery()
{
    // The vehicle faces one way, so this icon asks to be mirrored for right-to-left layouts; the
    // symbols that have no direction do not.
    return stroke(
        [](QPainter &p) {
            p.drawEllipse(QPointF(6, 17), 2.5, 2.5);
            p.drawEllipse(QPointF(18, 17), 2.5, 2.5);
            p.drawPolyline(QPolygonF({{8.5, 17}, {15.5, 17}, {14, 10}, {10, 10}}));
            p.drawPolyline(QPolygonF({{14, 10}, {17, 6}, {19, 6}}));
            p.drawLine(QPointF(3, 12), QPointF(9, 12));
        },
        true);
}
KitIcon tag()
{
    return stroke([](QPainter &p) {
        p.drawPolygon(QPolygonF({{3, 3}, {11, 3}, {21, 13}, {13, 21}, {3, 11}}));
        p.drawEllipse(QPointF(7.5, 7.5), 1.2, 1.2);
    });
}
KitIcon percent()
{
    return stroke([](QPainter &p) {
        p.drawEllipse(QPointF(7, 7), 2.5, 2.5);
        p.drawEllipse(QPointF(17, 17), 2.5, 2.5);
        p.drawLine(QPointF(19, 5), QPointF(5, 19));
    });
}
KitIcon plus()
{
    return stroke([](QPainter &p) {
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
    });
}
KitIcon minus()
{
    return stroke([](QPainter &p) { p.drawLine(QPointF(5, 12), QPointF(19, 12)); });
}
KitIcon split()
{
    return stroke([](QPainter &p) {
        p.drawLine(QPointF(12, 21), QPointF(12, 12));
        p.drawPolyline(QPolygonF({{12, 12}, {6, 5}}));
        p.drawPolyline(QPolygonF({{12, 12}, {18, 5}}));
        p.drawPolyline(QPolygonF({{4, 8}, {6, 5}, {9, 5}}));
        p.drawPolyline(QPolygonF({{15, 5}, {18, 5}, {20, 8}}));
    });
}
KitIcon dots()
{
    // The dots are filled rather than stroked, so the icon is built directly and is painted
    // without the picture cache.
    return KitIcon([](QPainter &p, const QColor &c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        for (double x : {5.0, 12.0, 19.0})
            p.drawEllipse(QPointF(x, 12), 2, 2);
    });
}
KitIcon bin()
{
    return stroke([](QPainter &p) {
        p.drawLine(QPointF(4, 6), QPointF(20, 6));
        p.drawPolyline(QPolygonF({{9, 6}, {9, 3}, {15, 3}, {15, 6}}));
        p.drawPolyline(QPolygonF({{6, 6}, {7, 21}, {17, 21}, {18, 6}}));
        p.drawLine(QPointF(10, 10), QPointF(10, 17));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
    });
}
KitIcon scale()
{
    return stroke([](QPainter &p) {
        p.drawLine(QPointF(12, 4), QPointF(12, 20));
        p.drawLine(QPointF(5, 7), QPointF(19, 7));
        p.drawLine(QPointF(8, 20), QPointF(16, 20));
        p.drawPolyline(QPolygonF({{2.5, 14}, {5, 7}, {7.5, 14}}));
        p.drawPolyline(QPolygonF({{16.5, 14}, {19, 7}, {21.5, 14}}));
        // Starting at 180 degrees and running 180 more gives the lower half of the ellipse, the
        // bowl under each pan.
        p.drawArc(QRectF(2.5, 11, 5, 5), 180 * 16, 180 * 16);
        p.drawArc(QRectF(16.5, 11, 5, 5), 180 * 16, 180 * 16);
    });
}
KitIcon clearAll()
{
    return stroke([](QPainter &p) {
        p.drawLine(QPointF(3, 7), QPointF(14, 7));
        p.drawLine(QPointF(3, 12), QPointF(11, 12));
        p.drawLine(QPointF(3, 17), QPointF(9, 17));
        p.drawLine(QPointF(14, 12), QPointF(21, 19));
        p.drawLine(QPointF(21, 12), QPointF(14, 19));
    });
}
KitIcon list()
{
    return stroke([](QPainter &p) {
        for (double y : {6.0, 12.0, 18.0}) {
            // A single point becomes a round dot two units across, because of the pen's width and
            // its round cap.
            p.drawPoint(QPointF(4, y));
            p.drawLine(QPointF(8, y), QPointF(20, y));
        }
    });
}
KitIcon bolt()
{
    return stroke([](QPainter &p) {
        p.drawPolygon(QPolygonF({{13, 2}, {5, 13}, {11, 13}, {10, 22}, {19, 10}, {13, 10}}));
    });
}
KitIcon pot()
{
    return stroke([](QPainter &p) {
        p.drawRoundedRect(QRectF(4, 10, 16, 10), 3, 3);
        p.drawLine(QPointF(2, 12), QPointF(4, 12));
        p.drawLine(QPointF(20, 12), QPointF(22, 12));
        p.drawLine(QPointF(3, 8), QPointF(21, 8));
        p.drawLine(QPointF(10, 5), QPointF(14, 5));
    });
}
KitIcon savings()
{
    return stroke([](QPainter &p) {
        p.drawEllipse(QRectF(3, 7, 16, 12));
        p.drawLine(QPointF(8, 19), QPointF(8, 21));
        p.drawLine(QPointF(15, 19), QPointF(15, 21));
        p.drawLine(QPointF(19, 11), QPointF(21, 10));
        p.drawLine(QPointF(9, 7), QPointF(13, 7));
        p.drawEllipse(QPointF(15, 3.5), 1.5, 1.5);
    });
}
KitIcon celebration()
{
    return stroke([](QPainter &p) {
        p.drawPolygon(QPolygonF({{3, 21}, {8, 8}, {16, 16}}));
        p.drawLine(QPointF(13, 6), QPointF(15, 3));
        p.drawLine(QPointF(17, 10), QPointF(21, 8));
        p.drawLine(QPointF(18, 4), QPointF(19, 5));
        p.drawLine(QPointF(11, 3), QPointF(11, 2));
    });
}
KitIcon receiptOutline()
{
    return stroke([](QPainter &p) {
        p.drawPolygon(QPolygonF({{5, 3},
                                 {19, 3},
                                 {19, 21},
                                 {16.5, 19.5},
                                 {14, 21},
                                 {12, 19.5},
                                 {10, 21},
                                 {7.5, 19.5},
                                 {5, 21}}));
        p.drawLine(QPointF(8, 8), QPointF(16, 8));
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        p.drawLine(QPointF(8, 16), QPointF(13, 16));
    });
}
KitIcon printer()
{
    return stroke([](QPainter &p) {
        p.drawRect(QRectF(7, 3, 10, 5));
        p.drawRoundedRect(QRectF(3, 8, 18, 9), 2, 2);
        p.drawRect(QRectF(7, 14, 10, 7));
    });
}
KitIcon wrench()
{
    return stroke([](QPainter &p) {
        p.drawLine(QPointF(4, 20), QPointF(13, 11));
        // The arc starts at the lower left, goes round the right side and ends at the upper left,
        // which leaves the left quarter of the circle open. Its lower end is at about (12.5,
        // 11.5), next to where the handle ends.
        p.drawArc(QRectF(11, 3, 10, 10), -135 * 16, 270 * 16);
    });
}

} // namespace till_icons

namespace {

QColor blue()
{
    return rgba(till_colors::Blue);
}
QColor amber()
{
    return rgba(till_colors::Amber);
}
QColor secondary()
{
    return rgba(palette::TillSecondary);
}
QColor disabledColor()
{
    return rgba(palette::TillDisabled);
}
QColor neutralFill()
{
    return QColor(0x2C, 0x2C, 0x2E);
}

// The minus sign before an amount, kept on the number's left in Arabic.
QString minusAmount(qint64 minor)
{
    return signedMoney(u'−', formatMoney(minor));
}
// Amounts are in minor units, so anything below 1 is no saving and shows as a plain 0 without a
// minus sign.
QString savingText(qint64 saved)
{
    return saved < 1 ? QStringLiteral("0") : minusAmount(saved);
}
QString moneyWithCurrency(qint64 minor, const QString &currency)
{
    return formatMoney(minor) + u' ' + currency;
}

// Lays children out left to right, wrapping onto further lines; mirrored in right-to-left.
class FlowLayout final : public QLayout
{
public:
    FlowLayout(QWidget *parent, int hGap, int vGap)
        : QLayout(parent)
        , m_h(hGap)
        , m_v(vGap)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    // A layout owns its items but the base class does not delete them. takeAt gives null once the
    // list is empty, which ends the loop.
    ~FlowLayout() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // An index out of range gives null instead of failing, as Qt expects when it walks a layout's
    // items.
    QLayoutItem *itemAt(int i) const override { return m_items.value(i); }
    QLayoutItem *takeAt(int i) override
    {
        return i >= 0 && i < m_items.size() ? m_items.takeAt(i) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // Runs the same placing as setGeometry without moving anything, so the height promised to the
    // parent is the height used later.
    int heightForWidth(int w) const override { return place(QRect(0, 0, w, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    // The widest and the tallest item set the minimum, because in the narrowest case every item
    // stands on a line of its own.
    QSize minimumSize() const override
    {
        QSize s;
        for (QLayoutItem *item : m_items)
            s = s.expandedTo(item->minimumSize());
        return s;
    }
    void setGeometry(const QRect &r) override
    {
        QLayout::setGeometry(r);
        place(r, true);
    }

private:
    // Places the items line by line and returns the height used; with apply false it just reckons.
    // Three items 40 wide and 44 high in a width of 100 with gaps of 6 go to x 0 and x 46, then
    // the third would end at 132 and wraps to y 50, which gives a height of 94.
    int place(const QRect &r, bool apply) const
    {
        const bool rtl = parentWidget() && parentWidget()->isRightToLeft();
        int x = 0, y = 0, lineH = 0;
        for (QLayoutItem *item : m_items) {
            // An item wider than the whole line is narrowed to it instead of sticking out of the
            // box.
            const QSize s = item->sizeHint().boundedTo(QSize(r.width(), 10000));
            // The first item of a line stays there whatever its width, so a wide one cannot cause
            // an empty line before it. x already contains the gap after the previous item.
            if (x > 0 && x + s.width() > r.width()) {
                x = 0;
                y += lineH + m_v;
                lineH = 0;
            }
            if (apply) {
                // Positions are counted from the right edge in right-to-left. QRect's right() is
                // the last pixel inside, hence the 1: in a width of 100 the first item, 40 wide,
                // starts at 60.
                const int left = rtl ? r.right() + 1 - x - s.width() : r.left() + x;
                item->setGeometry(QRect(QPoint(left, r.top() + y), s));
            }
            x += s.width() + m_h;
            lineH = std::max(lineH, s.height());
        }
        return y + lineH;
    }
    QList<QLayoutItem *> m_items;
    int m_h;
    int m_v;
};

// A widget whose height follows its flow layout's height for its width.
class FlowBox final : public QWidget
{
public:
    FlowBox(int hGap, int vGap, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        m_flow = new FlowLayout(this, hGap, vGap);
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Without this flag in the size policy a parent layout would not ask for the height that
        // belongs to a width, and wrapped lines would be cut off.
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    FlowLayout *flow() const { return m_flow; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return m_flow->heightForWidth(w); }
    QSize sizeHint() const override
    {
        // Before the first layout the width is 0, which would put each item on its own line, so
        // 300 serves as a guess until a real width is known.
        const int w = width() > 0 ? width() : 300;
        return QSize(w, heightForWidth(w));
    }
    QSize minimumSizeHint() const override
    {
        // No minimum width is asked for, so the content cannot force the panel wider; the items
        // wrap instead and the height follows.
        return QSize(0, heightForWidth(std::max(width(), 1)));
    }

private:
    FlowLayout *m_flow;
};

// Empties a layout with its spacers and nested layouts. The widgets are deleted later because a
// rebuild can run inside the tap handler of one of them, and they are hidden now so that they are
// gone from view before the event loop deletes them. A nested layout is its own item, so deleting
// the item deletes it.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater(), w->hide();
        if (QLayout *l = item->layout())
            clearLayout(l);
        delete item;
    }
}

// A small piece of the header box: an icon and a text, tappable when given an action.
class Meta final : public CachedInk
{
public:
    Meta(KitIcon icon, QString text, std::function<void()> action, QWidget *parent = nullptr)
        : CachedInk(parent)
        , m_icon(std::move(icon))
        , m_text(std::move(text))
    {
        setBorderRadius(6);
        if (action)
            setOnTap(std::move(action));
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(kitFont(this, 13));
        // Left to right these are margin, icon, gap, text and margin, so a text 40 wide gives 69.
        // paintContent uses the same numbers: the text starts at 25 and 29 is taken off the width.
        return QSize(4 + 16 + 5 + fm.horizontalAdvance(m_text) + 4, std::max(26, fm.height() + 8));
    }

protected:
    // The icon is fixed when the piece is made, so the text is enough to tell one picture from
    // another.
    QString contentKey() const override { return m_text; }
    void paintContent(QPainter &p) override
    {
        paintTint(p);
        const bool rtl = isRightToLeft();
        QRect iconR(4, (height() - 16) / 2, 16, 16);
        QRect textR(25, 0, width() - 29, height());
        // In right-to-left the icon keeps its margin of 4 from the right edge, 16 + 4 = 20, and
        // the text keeps its width and moves to the left margin.
        if (rtl) {
            iconR.moveLeft(width() - 20);
            textR.moveLeft(4);
        }
        m_icon.paint(p, iconR, 16, secondary(), rtl);
        p.setFont(kitFont(this, 13));
        p.setPen(rgba(palette::White));
        p.drawText(textR, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), m_text);
    }

private:
    KitIcon m_icon;
    QString m_text;
};

// A chip of the channel row.
class ChannelChip final : public CachedInk
{
public:
    ChannelChip(QString label, bool withIcon, bool selected, std::function<void()> tap)
        : m_label(std::move(label))
        , m_icon(withIcon)
        , m_chosen(selected)
    {
        setBorderRadius(22);
        setOnTap(std::move(tap));
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(kitFont(this, 14, QFont::DemiBold));
        // The 28 is a margin of 14 on both sides, and the 24 is the icon's 18 plus a gap of 6.
        // paintContent relies on the same split.
        return QSize(fm.horizontalAdvance(m_label) + 28 + (m_icon ? 24 : 0), 44);
    }

protected:
    QString contentKey() const override { return m_label; }
    void paintContent(QPainter &p) override
    {
        p.setRenderHint(QPainter::Antialiasing);
        // Pulled in by half of the thicker 1.5 pen, so that the border of a chosen chip is not cut
        // at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        p.setPen(m_chosen ? QPen(blue(), 1.5) : QPen(rgba(palette::TillBorder), 1));
        p.setBrush(m_chosen ? withOpacity(blue(), 0.15) : neutralFill());
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        // The press tint goes over the background and under the icon and label, so these keep
        // their full colour.
        paintTint(p);
        const QColor c = m_chosen ? blue() : rgba(palette::White);
        const bool rtl = isRightToLeft();
        int x = 14;
        if (m_icon) {
            const QRect ir(rtl ? width() - 14 - 18 : 14, (height() - 18) / 2, 18, 18);
            till_icons::delivery().paint(p, ir, 18, c, rtl);
            x += 24;
        }
        p.setPen(c);
        p.setFont(kitFont(this, 14, QFont::DemiBold));
        // Both cases leave out the icon's share of the width. In right-to-left the icon is on the
        // right, so the text's box starts at the plain margin.
        const QRect tr = rtl ? QRect(14, 0, width() - x - 14, height())
                             : QRect(x, 0, width() - x - 14, height());
        p.drawText(tr, Qt::AlignVCenter | Qt::AlignHCenter, m_label);
    }

private:
    QString m_label;
    bool m_icon;
    bool m_chosen;
};

// A chip of the promotion strip.
class PromoChip final : public CachedInk
{
public:
    PromoChip(bool giftHint, QString title, QString body, QString price, std::function<void()> tap)
        : m_gift(giftHint)
        , m_title(std::move(title))
        , m_body(std::move(body))
        , m_price(std::move(price))
    {
        setBorderRadius(12);
        // A chip without an action, such as a gift hint, stays untappable.
        if (tap)
            setOnTap(std::move(tap));
        setFixedHeight(52);
    }
    // Changes the second line in place. The body is not in contentKey, so the kept picture is
    // still right, but it counts in sizeHint, so the row has to be laid out again.
    void setBody(const QString &body)
    {
        if (body == m_body)
            return;
        m_body = body;
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetrics ft(kitFont(this, 13, QFont::DemiBold));
        const QFontMetrics fb(kitFont(this, 12));
        const QFontMetrics fp(kitFont(this, 13, QFont::Bold));
        const int text = std::max(ft.horizontalAdvance(m_title), fb.horizontalAdvance(m_body));
        const int price = m_price.isEmpty() ? 0 : fp.horizontalAdvance(m_price) + 10;
        // Margin, icon, gap, text, price and margin. A text of 100 with a price 40 wide gives 12 +
        // 20 + 8 + 100 + 50 + 12 = 202; a text of 200 would give 302, is capped at 240 and gets
        // cut with an ellipsis when painted.
        return QSize(std::min(240, 12 + 20 + 8 + text + price + 12), 52);
    }

protected:
    // The body (a gift's missing sum moves with every tap) is painted over the kept picture.
    QString contentKey() const override { return m_title + u'\x1f' + m_price; }
    void paintContent(QPainter &p) override
    {
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = m_gift ? secondary() : blue();
        p.setPen(QPen(withOpacity(accent, 0.6), 1));
        p.setBrush(m_gift ? neutralFill() : withOpacity(blue(), 0.14));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        paintTint(p);
        const bool rtl = isRightToLeft();
        const Places at = places();
        (m_gift ? till_icons::gift() : till_icons::plus()).paint(p, at.icon, 20, accent, rtl);
        const QFont ft = kitFont(this, 13, QFont::DemiBold);
        p.setFont(ft);
        p.setPen(m_gift ? rgba(palette::White) : blue());
        // The title keeps to the upper half of the text box, because paintOver draws the body into
        // the lower half on top of this picture.
        p.drawText(QRect(at.text.left(), at.text.top(), at.text.width(), at.text.height() / 2),
                   at.side | Qt::AlignVCenter,
                   elideText(QFontMetricsF(ft), m_title, at.text.width(), layoutDirection()));
        if (!m_price.isEmpty()) {
            p.setFont(kitFont(this, 13, QFont::Bold));
            p.setPen(blue());
            p.drawText(at.price, Qt::AlignCenter, m_price);
        }
    }
    // Runs at every paint, with or without a kept picture beneath, so it should stay limited to
    // the one text that changes often.
    void paintOver(QPainter &p) override
    {
        const Places at = places();
        const QFont fb = kitFont(this, 12);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(fb);
        p.setPen(secondary());
        p.drawText(
            QRect(at.text.left(), at.text.center().y(), at.text.width(), at.text.height() / 2),
            at.side | Qt::AlignVCenter,
            elideText(QFontMetricsF(fb), m_body, at.text.width(), layoutDirection()));
    }

private:
    struct Places
    {
        QRect icon, text, price;
        Qt::Alignment side;
    };
    // Works out the places for both painting passes, so that the body drawn later lines up with
    // the title in the kept picture. For a chip 202 wide with a price of 40, priceW is 50, the
    // text takes 40 to 140 and the price 150 to 190, leaving the margin of 12. Right-to-left swaps
    // the sides and keeps the widths.
    Places places() const
    {
        const bool rtl = isRightToLeft();
        const QFont fp = kitFont(this, 13, QFont::Bold);
        const int priceW = m_price.isEmpty() ? 0 : QFontMetrics(fp).horizontalAdvance(m_price) + 10;
        Places at{QRect(12, (height() - 20) / 2, 20, 20),
                  QRect(40, 6, width() - 40 - 12 - priceW, height() - 12),
                  QRect(width() - 12 - priceW + 10, 0, priceW - 10, height()),
                  rtl ? Qt::AlignRight : Qt::AlignLeft};
        if (rtl) {
            at.icon.moveLeft(width() - 32);
            at.text.moveLeft(12 + priceW);
            at.price.moveLeft(12);
        }
        return at;
    }

    bool m_gift;
    QString m_title;
    QString m_body;
    QString m_price;
};

// A one-line text at the end of its box, shrunk to fit the box's width.
class FitText final : public QWidget
{
public:
    FitText(QString text, double px, int weight, QColor color, QWidget *parent)
        : QWidget(parent)
        , m_text(std::move(text))
        , m_px(px)
        , m_weight(weight)
        , m_color(std::move(color))
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The height is taken from the full font size, so the row does not jump when a long amount
        // is drawn smaller.
        setFixedHeight(QFontMetrics(kitFont(this, px, weight)).height());
        setObjectName(QStringLiteral("total"));
    }
    QSize sizeHint() const override { return QSize(40, height()); }
    // The small minimum lets the panel stay narrow; a longer amount is shrunk by shownPx rather
    // than widening the panel.
    QSize minimumSizeHint() const override { return QSize(20, height()); }
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        update();
    }
    // The pixel size the text is drawn at in the current width.
    double shownPx() const
    {
        const double w = QFontMetricsF(kitFont(this, m_px, m_weight)).horizontalAdvance(m_text);
        // Scales the size by how far the text is too wide, with 2 % to spare because glyph widths
        // do not scale exactly. At 24 pixels a text 200 wide in a box of 150 is drawn at 24 * 150
        // / 200 * 0.98 = 17.64. Below 8 it does not go, so an extreme amount can still be wider
        // than the box.
        return w > width() && w > 0 ? std::max(8.0, m_px * width() / w * 0.98) : m_px;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_cache.draw(p, this, rect(), m_text, [this](QPainter &q) {
            q.setRenderHint(QPainter::TextAntialiasing);
            q.setFont(kitFont(this, shownPx(), m_weight));
            q.setPen(m_color);
            q.drawText(rect(),
                       Qt::AlignVCenter | (isRightToLeft() ? Qt::AlignLeft : Qt::AlignRight),
                       m_text);
        });
    }
    void changeEvent(QEvent *event) override
    {
        if (tillPaintCacheStale(event->type()))
            m_cache.clear();
        QWidget::changeEvent(event);
    }

private:
    QString m_text;
    double m_px;
    int m_weight;
    QColor m_color;
    TillPaintCache m_cache;
};

// The text cut with an ellipsis only when it does not fit: eliding drops the direction marks that
// keep amounts in order inside right-to-left text.
QString fitted(const QFontMetrics &fm, const QString &text, int width)
{
    return fm.horizontalAdvance(text) <= width
               ? text
               : elideText(QFontMetricsF(fm), text, width, Qt::LeftToRight);
}

// Fonts of the line rows.
struct RowFonts
{
    QFont qty, title, small, details, bold, badge, price, struck;
};
// Measuring and painting both take their fonts from here. If one of them used another font, rows
// would get a height that does not fit their text.
RowFonts rowFonts(const QWidget *w)
{
    RowFonts f;
    f.qty = kitFont(w, 15, QFont::Bold);
    f.title = kitFont(w, 15, QFont::DemiBold);
    f.small = kitFont(w, 12.5);
    f.details = kitFont(w, 12.5);
    f.bold = kitFont(w, 13, QFont::Bold);
    f.badge = kitFont(w, 11, QFont::DemiBold);
    f.price = kitFont(w, 15, QFont::DemiBold);
    f.struck = kitFont(w, 12);
    f.struck.setStrikeOut(true);
    return f;
}

// Row measures shared by measure and paintRow; what one of them adds or leaves out, the other must
// too.
constexpr int RowPadV = 8;
constexpr int RowPadH = 10;
constexpr int QtyCell = 34;
constexpr int HeaderHeight = 44;
constexpr int RemoveButton = 44;
constexpr int BodyGap = 3;

// The column is as wide as the wider of the two prices plus a gap of 8. It differs from row to
// row, so the room for the body has to be worked out per row. An empty full price adds nothing.
int priceColumn(const RowFonts &f, const LineRowModel &m)
{
    return std::max(QFontMetrics(f.price).horizontalAdvance(m.price),
                    QFontMetrics(f.struck).horizontalAdvance(m.fullPrice))
           + 8;
}

int wrappedHeight(const QFont &font, const QString &text, int width)
{
    // With no text or no room there is nothing to wrap, and such a part takes no height.
    if (text.isEmpty() || width <= 0)
        return 0;
    const QFontMetrics fm(font);
    return fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height();
}

// The body's parts, top to bottom, with their fonts and colours.
struct BodyPart
{
    QString text;
    // Points into the RowFonts given to bodyParts, so those fonts must outlive the list of parts.
    const QFont *font;
    QColor color;
    bool wrap = false;
    bool promo = false;
    bool leftToRight = false; // the weight's reckoning reads left to right in every language
};
// Gives the texts of a row in the order they are stacked, leaving out empty ones. measure and
// paintRow both walk this list, so a new part added here is measured and painted alike. The title
// is added unconditionally, so the list has at least one part.
QList<BodyPart> bodyParts(const LineRowModel &m, const RowFonts &f)
{
    QList<BodyPart> parts;
    parts.append({m.title, &f.title, rgba(palette::White), true});
    if (!m.weightText.isEmpty())
        parts.append({m.weightText, &f.small, secondary(), false, false, true});
    if (!m.details.isEmpty())
        parts.append({m.details, &f.details, secondary(), true});
    if (!m.discountMark.isEmpty())
        parts.append({m.discountMark, &f.bold, amber()});
    if (!m.priceRule.isEmpty())
        parts.append({m.priceRule, &f.small, secondary()});
    if (!m.promo.isEmpty())
        parts.append({m.promo, &f.small, blue(), false, true});
    return parts;
}

} // namespace

// ---- Models

LineRowModel lineRowModel(const OrderLine &line, const QString &language)
{
    // Everything the row shows becomes finished text here. The view can then paint without the
    // order, and two models can be compared to find out whether a row has to be measured or
    // painted again.
    const L &t = generalL(language);
    LineRowModel m;
    m.id = line.id;
    m.weighed = line.isWeighed();
    // A weighed line has no piece count; its empty quantity makes room for the scale icon that
    // paintRow puts there.
    if (!m.weighed)
        m.qty = QString::number(line.qty);
    m.title = line.title(language);
    if (m.weighed) {
        const QString unit = saleUnit(line.product.unit);
        // The weight is read without a check, which relies on isWeighed being true just for lines
        // that have one. The result reads as weight, unit, price per unit and sum.
        m.weightText = formatWeight(unit, *line.weight) + u' ' + unitLabel(unit, t)
                       + QStringLiteral(" × ") + formatMoney(line.unitPrice())
                       + QStringLiteral(" = ") + formatMoney(line.total());
    }
    QStringList details;
    for (const ModifierOption &mod : line.modifiers)
        details.append(mod.label(language));
    // The note follows the modifiers in quotation marks, so that it is not taken for one of them:
    // modifiers Large and Oat milk with the note hot give Large, Oat milk, «hot».
    if (line.note && !line.note->isEmpty())
        details.append(u'«' + *line.note + u'»');
    m.details = details.join(QStringLiteral(", "));
    // In languages that need it a left-to-right mark goes first, since the minus sign could
    // otherwise move to the other side of the number.
    if (line.discountPercent > 0)
        m.discountMark = (ltrMarkPrefix() ? QString(LeftToRightMark) : QString()) + u'−'
                         + QString::number(line.discountPercent) + u'%';
    // A promotion takes precedence: with one on the line, the price list's name is not shown.
    if (line.priceRule && !line.promotionId)
        m.priceRule = fmt(tillMoneyL(language).priceListName,
                          {{QStringLiteral("name"), line.priceRule->name}});
    // A gift gets its own word and icon; any other kind of promotion is labelled as a plain
    // promotion. A missing name leaves the part after the dot empty.
    if (line.promotionId) {
        m.gift = line.promotionKind == QLatin1String("gift");
        m.promo = (m.gift ? t.gift : t.promo) + QStringLiteral(" · ")
                  + line.promotionName.value_or(QString());
    }
    if (line.course)
        m.course = fmt(t.courseN, {{QStringLiteral("n"), QString::number(*line.course)}});
    // An untouched line shows one price. Otherwise the struck price is the total with the
    // promotion's saving added back, so a total of 900 with a saving of 100 strikes out 1000, and
    // the net total stands below it.
    if (line.discountPercent < 1 && line.promoSavings() < 1) {
        m.price = formatMoney(line.total());
    } else {
        m.fullPrice = formatMoney(line.total() + line.promoSavings());
        m.price = formatMoney(line.netTotal());
    }
    return m;
}

// Builds the rows below the lines in the order they are shown: promotions, discounts, deposit,
// total. The subtotal appears at most once, either ahead of the promotions as the sum before them
// or, without promotions, after a discount. The models are compared by rebuildTotals, so a change
// of labels or kinds costs new widgets and a change of amounts does not.
QList<TotalsRow> totalsRows(const TillOrder &order,
                            const QString &currency,
                            const QString &language)
{
    using K = TotalsRow::Kind;
    const L &t = generalL(language);
    QList<TotalsRow> rows;
    const qint64 promo = order.promoSavings();
    if (promo > 0) {
        rows.append({K::Plain, t.subtotal, formatMoney(order.fullSubtotal())});
        for (const AppliedSaving &a : order.appliedPromotions())
            rows.append(
                {K::Promo, tillPanelL(language).promoPrefix + a.name, minusAmount(a.saved)});
    }
    // With presets there is a row for each saving they made. Without them there is exactly one
    // discount row, even at zero, since that row is also what the user taps to give a discount.
    if (!order.discountPresets.isEmpty()) {
        for (const AppliedSaving &a : order.appliedDiscounts())
            rows.append({K::Discount, a.name, savingText(a.saved)});
    } else {
        // The general word stays unless something better fits: the discount's name if it takes off
        // at least 1, or else the percentage if no fixed amount is set. An order with 10 percent
        // and no name or amount gets the label with 10 in it.
        QString label = t.discount;
        if (order.discountName && order.discount() >= 1)
            label = *order.discountName;
        else if (!order.discountAmount && order.discountPercent >= 1)
            label = fmt(t.discountPercent,
                        {{QStringLiteral("pct"), QString::number(order.discountPercent)}});
        rows.append({K::Discount, label, savingText(order.discount())});
    }
    if (order.discount() > 0 && promo == 0)
        rows.append({K::Plain, t.subtotal, formatMoney(order.subtotal())});
    // The deposit shown is limited to what the order costs: 5000 prepaid on a total of 3000 shows
    // as 3000. The inner maximum keeps the upper limit from falling below the lower one if the
    // total is negative.
    if (order.prepaid > 0)
        rows.append({K::Deposit,
                     t.depositPaid,
                     minusAmount(std::clamp<qint64>(
                         order.prepaid, 0, std::max<qint64>(order.total(), 0)))});
    // This row shows the order's total as it stands; the deposit above it is not subtracted here.
    rows.append({K::Total, t.total, moneyWithCurrency(order.total(), currency)});
    return rows;
}

// ---- The painted lines

OrderLinesView::OrderLinesView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // The viewport paints the page under and between its rows itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    verticalScrollBar()->setSingleStep(24);
}

QSize OrderLinesView::sizeHint() const
{
    return QSize(360, 300);
}

// Takes a new list and does as little as it can with it. Heights of unchanged rows are carried
// over, the rest are measured, and if all places stay the same just the changed rows are
// repainted. Raising the quantity of one line usually means one row measured and one painted.
void OrderLinesView::setItems(QList<Item> items)
{
    const int width = viewport()->width();
    // Another width wraps the texts differently, so none of the old heights can be used then.
    const bool sameWidth = width == m_measuredWidth;
    QList<int> heights;
    heights.reserve(items.size());
    QList<int> changed; // the indexes whose item differs from the one that was there
    m_lastMeasured = 0;
    // Reuse the height of an unchanged item. A tap leaves the lines where they were, so the old
    // item at the same place is tried first; the old list is searched by line id only after.
    QHash<QString, int> oldRows;
    // Builds the index of old rows at the first miss and not before, since most updates find every
    // row in its old place. It reads m_items, which still holds the old list until the loop is
    // over.
    const auto oldRowOf = [&](const QString &id) -> int {
        if (oldRows.isEmpty()) {
            for (int i = 0; i < m_items.size(); ++i) {
                if (m_items[i].row)
                    oldRows.insert(m_items[i].row->id, i);
            }
        }
        return oldRows.value(id, -1);
    };
    for (int i = 0; i < items.size(); ++i) {
        const Item &item = items[i];
        const bool here = i < m_items.size();
        if (!here || item != m_items[i])
            changed.append(i);
        int h = -1;
        if (sameWidth) {
            // Guest headers have a fixed height and are not counted in m_lastMeasured.
            if (!item.row) {
                h = HeaderHeight;
            } else if (here && m_items[i].row && m_items[i].row->id == item.row->id) {
                // Compares the row's content and not the whole item, so a line that was just
                // selected or deselected keeps its height. A line in the same place with other
                // content goes straight to measuring, as no other old row can have its id.
                if (m_items[i].row == item.row)
                    h = m_heights[i];
            } else if (const int old = oldRowOf(item.row->id);
                       old >= 0 && m_items[old].row == item.row) {
                h = m_heights[old];
            }
        }
        if (h < 0) {
            h = measure(item);
            if (item.row)
                ++m_lastMeasured;
        }
        heights.append(h);
    }
    // With every row where it was, only the rows that changed are painted again.
    const bool samePlaces = sameWidth && heights == m_heights;
    // The old list is replaced here and no earlier, because the loop above compares against it.
    m_items = std::move(items);
    m_heights = std::move(heights);
    m_measuredWidth = width;
    // The places must be current before itemRect is used below, as it reads the tops and the
    // scroll position.
    relayout();
    // Rows were added, removed or changed in height, so others may have moved and the whole view
    // is painted again.
    if (!samePlaces) {
        viewport()->update();
        return;
    }
    for (const int i : std::as_const(changed)) {
        const QRect r = itemRect(i);
        if (r.intersects(viewport()->rect()))
            viewport()->update(r);
    }
}

// Needed when something outside the items changes their height: the width, the fonts or the layout
// direction. It does not ask for a repaint itself.
void OrderLinesView::remeasureAll()
{
    m_heights.clear();
    for (const Item &item : std::as_const(m_items))
        m_heights.append(measure(item));
    m_measuredWidth = viewport()->width();
    relayout();
}

// Stacks the rows with 4 pixels after each and sets the scroll range. Heights of 44 and 60 give
// the tops 0 and 48 and a total of 112. m_heights must have an entry for every item when this
// runs. A list shorter than the view gets the range 0 and cannot scroll.
void OrderLinesView::relayout()
{
    m_tops.resize(m_items.size());
    int y = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        m_tops[i] = y;
        y += m_heights[i] + 4;
    }
    m_total = y;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, m_total - viewport()->height()));
}

// Gives a row's height as the tallest of its three columns plus the padding. It has to follow
// paintRow step by step, because that draws without checking whether its parts still fit.
int OrderLinesView::measure(const Item &item) const
{
    if (!item.row)
        return HeaderHeight;
    const RowFonts f = rowFonts(this);
    const LineRowModel &m = *item.row;
    // The width paintRow leaves for the body, though not less than 40. With a view of 360 and a
    // price column of 60 it is 360 - 20 - 34 - 8 - 60 = 238.
    const int bodyW
        = std::max(40, viewport()->width() - 2 * RowPadH - QtyCell - 8 - priceColumn(f, m));
    int h = 0;
    for (const BodyPart &part : bodyParts(m, f)) {
        h += part.wrap ? wrappedHeight(*part.font, part.text, bodyW)
                       : QFontMetrics(*part.font).height();
        h += BodyGap;
    }
    // The badge is the font's height plus 4 and starts one pixel lower, which leaves a pixel below
    // it within these 6.
    if (!m.course.isEmpty())
        h += QFontMetrics(f.badge).height() + 6 + BodyGap;
    // Takes off the gap after the last part. There is at least the title, so a gap was added.
    h -= BodyGap;
    int priceH = QFontMetrics(f.price).height();
    if (!m.fullPrice.isEmpty())
        priceH += QFontMetrics(f.struck).height();
    return std::max({h, priceH, QFontMetrics(f.qty).height()}) + 2 * RowPadV;
}

// Gives the place in the viewport's coordinates, which may lie out of view. An index out of range
// gives a null rectangle, and scrollToItem relies on that.
QRect OrderLinesView::itemRect(int index) const
{
    if (index < 0 || index >= m_items.size())
        return {};
    return QRect(
        0, m_tops[index] - verticalScrollBar()->value(), viewport()->width(), m_heights[index]);
}

// Empty for lines and for guests that cannot be removed. An empty rectangle contains no point, so
// a tap on such a header goes on to choosing the guest.
QRect OrderLinesView::removeRect(int index) const
{
    if (index < 0 || index >= m_items.size() || m_items[index].row || !m_items[index].removable)
        return {};
    return removeRectIn(itemRect(index));
}

// The button takes the full height of the header at its trailing edge; in a header 360 wide it
// starts at 316, or at 0 in right-to-left.
QRect OrderLinesView::removeRectIn(const QRect &r) const
{
    return isRightToLeft() ? QRect(r.left(), r.top(), RemoveButton, r.height())
                           : QRect(r.right() + 1 - RemoveButton, r.top(), RemoveButton, r.height());
}

// Moves no further than needed, and not at all for an item in view. An item that starts 30 pixels
// above the view scrolls it up by 30. The scroll bar limits the value to its range.
void OrderLinesView::scrollToItem(int index)
{
    const QRect r = itemRect(index);
    if (r.isNull())
        return;
    QScrollBar *bar = verticalScrollBar();
    if (r.top() < 0)
        bar->setValue(bar->value() + r.top());
    else if (r.bottom() > viewport()->height())
        bar->setValue(bar->value() + r.bottom() - viewport()->height());
}

// Finds the last item that starts at or above the given height, then checks that the point is not
// past its end. With tops 0 and 48 and heights 44 and 60, 50 is in item 1, while 46 falls into the
// gap and gives -1.
int OrderLinesView::itemAt(int y) const
{
    const int cy = y + verticalScrollBar()->value();
    auto it = std::upper_bound(m_tops.cbegin(), m_tops.cend(), cy);
    if (it == m_tops.cbegin())
        return -1;
    const int i = int(it - m_tops.cbegin()) - 1;
    return cy < m_tops[i] + m_heights[i] ? i : -1;
}

void OrderLinesView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // When just the height has changed the rows keep their heights, and setting the scroll range
    // again is enough.
    if (viewport()->width() != m_measuredWidth)
        remeasureAll();
    else
        relayout();
}

void OrderLinesView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (tillPaintCacheStale(event->type())) {
        m_pictures.clear();
        m_selectionFrame = QPixmap();
    }
    // These two change how texts are measured, so the heights are redone as well as the pictures,
    // and the rows are asked to paint because their places may differ.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) {
        remeasureAll();
        viewport()->update();
    }
}

void OrderLinesView::mousePressEvent(QMouseEvent *event)
{
    m_pressed = itemAt(event->position().toPoint().y());
    event->accept();
}

void OrderLinesView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int i = itemAt(pos.y());
    // The pressed index is reset before any check, so a release that is ignored does not affect
    // the next tap.
    const int pressed = std::exchange(m_pressed, -1);
    // A tap counts if it ends on the item where it began. Sliding off a row before letting go
    // cancels it.
    if (i < 0 || i != pressed)
        return;
    const Item &item = m_items[i];
    // A line is reported as a whole. In a header the remove button is checked first, since it lies
    // inside the header, which otherwise chooses the guest.
    if (item.row) {
        if (onLine)
            onLine(item.row->id);
    } else if (removeRect(i).contains(pos)) {
        if (onRemoveGuest)
            onRemoveGuest(item.guest);
    } else if (onGuest) {
        onGuest(item.guest);
    }
}

// Lets callers lay things out left to right and flip the result inside the outer box. In a box
// from 0 to 359 a cell at 10 with a width of 34 ends at 43 and moves to 316, again 10 away from
// the edge.
QRect OrderLinesView::mirrored(const QRect &inner, const QRect &outer) const
{
    if (!isRightToLeft())
        return inner;
    QRect r = inner;
    r.moveLeft(outer.left() + outer.right() - inner.right());
    return r;
}

// Names what a picture depends on besides its item. When this text changes, paintEvent drops all
// pictures, so anything new that affects painting and is not part of an item belongs in here.
QString OrderLinesView::paintContext() const
{
    // A header's texts are in the formatting language; the rest is in the items.
    return formattingLanguage() + u'/' + QString::number(m_measuredWidth) + u'/'
           + TillPaintCache::widgetKey(viewport(), {});
}

// Paints the rows in view, copying kept pictures where the item and size are unchanged and making
// new ones where they are not. m_lastPainted counts the rows really drawn, as opposed to copied.
void OrderLinesView::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    const QColor page = rgba(palette::TillPage);
    const QRect clip = event->rect();
    // The viewport is declared opaque, so Qt does not clear it first; without this fill old pixels
    // would stay between the rows.
    p.fillRect(clip, page);
    if (!TillPaintCache::keeping())
        m_pictures.clear();
    if (const QString context = paintContext(); context != m_picturesContext) {
        m_pictures.clear();
        m_picturesContext = context;
    }
    ++m_paints;
    m_lastPainted = 0;
    const QRect view = viewport()->rect();
    const int cy = verticalScrollBar()->value();
    int first = int(std::upper_bound(m_tops.cbegin(), m_tops.cend(), cy) - m_tops.cbegin());
    // The search finds the first row that starts below the scroll position; the one before it may
    // still reach into view. The lower limit covers an empty list.
    first = std::max(0, first - 1);
    int shown = 0;
    for (int i = first; i < m_items.size(); ++i) {
        const QRect r = itemRect(i);
        if (r.top() > view.bottom())
            break;
        // With the scroll position inside the gap after a row, that first row has already ended.
        if (r.bottom() < view.top())
            continue;
        const Item &item = m_items[i];
        // Lines go by their id and headers by a hash sign with the guest's number. The reference
        // holds for this round of the loop, until the next row may add an entry.
        Picture &pic = m_pictures[item.row ? item.row->id : u'#' + QString::number(item.guest)];
        pic.painted = m_paints; // every row in view keeps its picture, painted now or not
        ++shown;
        if (!r.intersects(clip))
            continue;
        // Draws an item into any rectangle, so the same code serves both direct painting at the
        // row's place and a picture that starts at 0, 0.
        const auto paintItem = [&](QPainter &q, const QRect &at) {
            q.setRenderHint(QPainter::Antialiasing);
            q.setRenderHint(QPainter::TextAntialiasing);
            if (item.row)
                paintRow(q, at, item);
            else
                paintHeader(q, at, item);
        };
        if (!TillPaintCache::keeping()) {
            paintItem(p, r);
            ++m_lastPainted;
            continue;
        }
        // A picture is made again if there is none, if any part of the item differs, including its
        // selection, or if the row's size has changed.
        if (pic.pixmap.isNull() || pic.item != item
            || pic.pixmap.deviceIndependentSize().toSize() != r.size()) {
            pic.pixmap = TillPaintCache::picture(viewport(), r.size(), page, [&](QPainter &q) {
                paintItem(q, QRect(QPoint(0, 0), r.size()));
            });
            pic.item = item;
            ++m_lastPainted;
        }
        p.drawPixmap(r.topLeft(), pic.pixmap);
    }
    // The pictures of about two screens are kept (a row is some 100 KB); past that, those out of
    // view are let go.
    if (m_pictures.size() > std::max(32, 2 * shown)) {
        // With 10 rows in view the limit is 32 pictures, with 20 it is 40. The rows in view were
        // stamped with the current count above, so they survive, and after scrolling the older
        // ones go.
        for (auto it = m_pictures.begin(); it != m_pictures.end();)
            it = it->painted == m_paints ? std::next(it) : m_pictures.erase(it);
    }
}

void OrderLinesView::paintHeader(QPainter &p, const QRect &r, const Item &item) const
{
    const L &t = generalL(formattingLanguage());
    const QRectF box = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(item.activeGuest ? QPen(withOpacity(blue(), 0.7), 1) : Qt::NoPen);
    p.setBrush(item.activeGuest ? withOpacity(blue(), 0.18) : neutralFill());
    p.drawRoundedRect(box, 8, 8);
    QString text = fmt(t.guestN, {{QStringLiteral("n"), QString::number(item.guest)}});
    // The active guest's note wins, so an active guest without lines shows where new items go
    // rather than that the tab is empty.
    QString note;
    if (item.activeGuest)
        note = t.newItemsGoHere;
    else if (item.guestLines == 0)
        note = t.empty;
    const int removeW = item.removable ? RemoveButton : 0;
    // Keeps 12 pixels free on both sides and the remove button's width if there is one: 360 - 24 -
    // 44 = 292.
    const QRect textR
        = mirrored(QRect(r.left() + 12, r.top(), r.width() - 24 - removeW, r.height()), r);
    const Qt::Alignment side = isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
    const QFont bold = kitFont(this, 14, QFont::DemiBold);
    const QFont small = kitFont(this, 12.5);
    p.setFont(bold);
    p.setPen(item.activeGuest ? blue() : rgba(palette::White));
    const int tw = QFontMetrics(bold).horizontalAdvance(text);
    p.drawText(textR, side | Qt::AlignVCenter, text);
    if (!note.isEmpty()) {
        // The note begins 8 pixels after the end of the name in reading direction and is cut to
        // the room that is left.
        QRect noteR = textR;
        if (isRightToLeft())
            noteR.setRight(textR.right() - tw - 8);
        else
            noteR.setLeft(textR.left() + tw + 8);
        p.setFont(small);
        p.setPen(item.activeGuest ? withOpacity(blue(), 0.85) : secondary());
        p.drawText(noteR,
                   side | Qt::AlignVCenter,
                   elideText(QFontMetricsF(small), note, noteR.width(), layoutDirection()));
    }
    if (item.removable) {
        const QRect x = removeRectIn(r);
        p.save();
        p.setPen(QPen(secondary(), 2, Qt::SolidLine, Qt::RoundCap));
        // The cross is 12 pixels across in the middle of the button; the area that reacts to a tap
        // is much larger.
        const QPointF c = QRectF(x).center();
        p.drawLine(c + QPointF(-6, -6), c + QPointF(6, 6));
        p.drawLine(c + QPointF(6, -6), c + QPointF(-6, 6));
        p.restore();
    }
}

// Keeps one frame, made again when the size or the pixel ratio differs. The reference points to
// that one picture, so it should be drawn before a frame of another size is asked for.
const QPixmap &OrderLinesView::selectionFrame(const QSize &size) const
{
    // Filling and stroking the rounded frame cost more than the rest of the row; a tap moves the
    // selection onto a row of mostly the same height.
    if (m_selectionFrame.isNull() || m_selectionFrame.deviceIndependentSize().toSize() != size
        || m_selectionFrame.devicePixelRatio() != viewport()->devicePixelRatioF()) {
        m_selectionFrame
            = TillPaintCache::picture(viewport(), size, Qt::transparent, [&](QPainter &q) {
                  q.setRenderHint(QPainter::Antialiasing);
                  q.setPen(QPen(blue(), 1));
                  q.setBrush(withOpacity(blue(), 0.30));
                  q.drawRoundedRect(
                      QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
              });
    }
    return m_selectionFrame;
}

// Draws the quantity, the body and the prices in three columns. All places are worked out left to
// right and then mirrored, and the body's steps match those in measure, which gave the row its
// height.
void OrderLinesView::paintRow(QPainter &p, const QRect &r, const Item &item) const
{
    const LineRowModel &m = *item.row;
    const RowFonts f = rowFonts(this);
    // Drawn first, so that the tint lies under the texts.
    if (item.selected)
        p.drawPixmap(r.topLeft(), selectionFrame(r.size()));
    const bool rtl = isRightToLeft();
    const Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
    const Qt::Alignment end = rtl ? Qt::AlignLeft : Qt::AlignRight;
    const int priceW = priceColumn(f, m);
    const QRect inner = r.adjusted(RowPadH, RowPadV, -RowPadH, -RowPadV);
    // Uses the title's font height, so the quantity sits level with the first line of the title
    // even when that wraps.
    const QRect qtyR
        = mirrored(QRect(inner.left(), inner.top(), QtyCell, QFontMetrics(f.title).height()), r);
    const QRect priceR
        = mirrored(QRect(inner.right() + 1 - priceW, inner.top(), priceW, inner.height()), r);
    const int bodyLeft = inner.left() + QtyCell + 8;
    const QRect body = mirrored(
        QRect(bodyLeft, inner.top(), inner.right() + 1 - priceW - bodyLeft, inner.height()), r);

    if (m.weighed) {
        till_icons::scale().paint(p, qtyR, 18, secondary(), rtl);
    } else {
        p.setFont(f.qty);
        p.setPen(rgba(palette::White));
        p.drawText(qtyR, start | Qt::AlignVCenter, m.qty);
    }

    int y = body.top();
    for (const BodyPart &part : bodyParts(m, f)) {
        const QFontMetrics fm(*part.font);
        p.setFont(*part.font);
        p.setPen(part.color);
        if (part.wrap) {
            // The same function that measured the part says how far to move down, so that the next
            // part starts just below the wrapped text.
            const int h = wrappedHeight(*part.font, part.text, body.width());
            p.drawText(QRect(body.left(), y, body.width(), h), start | Qt::TextWordWrap, part.text);
            y += h;
        } else if (part.promo) {
            // The icon's cell of 14 and a gap of 4 make the 18 by which the text starts later.
            const QRect iconR = mirrored(QRect(body.left(), y, 14, fm.height()), body);
            (m.gift ? till_icons::gift() : till_icons::tag()).paint(p, iconR, 13, part.color, rtl);
            const QRect textR
                = mirrored(QRect(body.left() + 18, y, body.width() - 18, fm.height()), body);
            p.drawText(textR, start | Qt::AlignVCenter, fitted(fm, part.text, textR.width()));
            y += fm.height();
        } else {
            const int flags = part.leftToRight ? Qt::TextForceLeftToRight : 0;
            p.drawText(QRect(body.left(), y, body.width(), fm.height()),
                       int(start | Qt::AlignVCenter) | flags,
                       fitted(fm, part.text, body.width()));
            y += fm.height();
        }
        y += BodyGap;
    }
    if (!m.course.isEmpty()) {
        const QFontMetrics fm(f.badge);
        const int w = fm.horizontalAdvance(m.course) + 12;
        const QRect badgeR = mirrored(QRect(body.left(), y + 1, w, fm.height() + 4), body);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3A, 0x3A, 0x3C));
        p.drawRoundedRect(badgeR, 5, 5);
        p.setFont(f.badge);
        p.setPen(secondary());
        p.drawText(badgeR, Qt::AlignCenter, m.course);
    }

    // The struck price, if there is one, goes on top and pushes the price to be paid down by its
    // own height.
    int py = priceR.top();
    if (!m.fullPrice.isEmpty()) {
        const QFontMetrics fm(f.struck);
        p.setFont(f.struck);
        p.setPen(secondary());
        p.drawText(QRect(priceR.left(), py, priceR.width(), fm.height()),
                   end | Qt::AlignVCenter,
                   m.fullPrice);
        py += fm.height();
    }
    p.setFont(f.price);
    p.setPen(rgba(palette::White));
    p.drawText(QRect(priceR.left(), py, priceR.width(), QFontMetrics(f.price).height()),
               end | Qt::AlignVCenter,
               m.price);
}

// ---- Buttons

void CachedInk::paintEvent(QPaintEvent *)
{
    // The kept picture shows the button at rest. While it is pressed or selected the content is
    // painted afresh and the picture is left as it is, ready for the release. paintOver comes last
    // in both cases.
    QPainter p(this);
    if (isPressed() || isSelected())
        paintContent(p); // the tint lies between the background and the content
    else
        m_cache.draw(p, this, rect(), contentKey(), [this](QPainter &q) { paintContent(q); });
    paintOver(p);
}

void CachedInk::changeEvent(QEvent *event)
{
    if (tillPaintCacheStale(event->type()))
        m_cache.clear();
    PressInk::changeEvent(event);
}

LineAction::LineAction(KitIcon icon, QString text, bool destructive, QWidget *parent)
    : CachedInk(parent)
    , m_icon(std::move(icon))
    , m_text(std::move(text))
    , m_destructive(destructive)
{
    setBorderRadius(10);
    setFixedHeight(56);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// An empty function turns the button off, which also greys its content.
void LineAction::setAction(std::function<void()> action)
{
    setOnTap(std::move(action)); // painted again when it turns on or off
}

QColor LineAction::contentColor() const
{
    if (!hasAction())
        return disabledColor();
    return m_destructive ? rgba(till_colors::Red) : rgba(palette::White);
}

QSize LineAction::sizeHint() const
{
    return QSize(48, 56);
}

// Icon, text and the destructive colour are fixed when the button is made, so its picture varies
// just with whether it has an action.
QString LineAction::contentKey() const
{
    return hasAction() ? QStringLiteral("on") : QStringLiteral("off");
}

void LineAction::paintContent(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(neutralFill());
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    paintTint(p);
    // A button made without an icon shows its text instead, as the panel's 123 does.
    if (m_icon.isNull()) {
        p.setFont(kitFont(this, 16, QFont::Bold));
        p.setPen(contentColor());
        p.drawText(rect(), Qt::AlignCenter, m_text);
    } else {
        m_icon.paint(p, rect(), 24, contentColor(), isRightToLeft());
    }
}

ToolButton::ToolButton(KitIcon icon, QString label, bool active, QWidget *parent)
    : CachedInk(parent)
    , m_icon(std::move(icon))
    , m_label(std::move(label))
    , m_active(active)
{
    setBorderRadius(10);
    setFixedHeight(58);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

namespace {
// Sizes for a label on one line, tried from the largest down. labelLayout falls back to the last
// one when it has to cut a label, so the smallest must stay at the end.
constexpr double ToolLabelSizes[] = {11.5, 10.5, 9.5};
constexpr double ToolTwoLineSize = 10;
constexpr int ToolLabelPadding = 6;
} // namespace

QSize ToolButton::sizeHint() const
{
    // The row hands out its width by the stretch of each label's own width.
    return QSize(30, 58);
}

QSize ToolButton::minimumSizeHint() const
{
    return QSize(30, 58);
}

// Gives the weight by which the tool row shares out its width. If a label is 90 wide on one line
// and its best split has lines of 40 and 48, the weight is 48 + 12 + 4 = 64. This keeps a long
// label of several words from taking room that the others need.
int ToolButton::naturalWidth() const
{
    // A label of several words weighs as its longer line on two.
    const QFontMetricsF fm(kitFont(this, ToolLabelSizes[0], QFont::DemiBold));
    double width = fm.horizontalAdvance(m_label);
    const QStringList words = m_label.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() > 1) {
        const QFontMetricsF two(kitFont(this, ToolTwoLineSize, QFont::DemiBold));
        // Tries a break at every space and measures the longer of the two lines.
        for (qsizetype cut = 1; cut < words.size(); ++cut)
            width
                = std::min(width,
                           std::max(two.horizontalAdvance(words.mid(0, cut).join(QLatin1Char(' '))),
                                    two.horizontalAdvance(words.mid(cut).join(QLatin1Char(' ')))));
    }
    return int(std::ceil(width)) + 2 * ToolLabelPadding + 4;
}

// Chooses the label's size and lines for the current width. One line is tried at the three sizes
// first, then two lines for a label with several words; a single word that still does not fit is
// cut at the smallest size.
ToolButton::LabelLayout ToolButton::labelLayout() const
{
    const double room = width() - ToolLabelPadding;
    for (const double size : ToolLabelSizes) {
        const QFontMetricsF fm(kitFont(this, size, QFont::DemiBold));
        if (fm.horizontalAdvance(m_label) <= room)
            return {{m_label}, size};
    }
    // Two lines, split at the space that leaves the longer line shortest.
    const QFontMetricsF fm(kitFont(this, ToolTwoLineSize, QFont::DemiBold));
    const QStringList words = m_label.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() > 1) {
        QStringList best;
        double bestWidth = std::numeric_limits<double>::max();
        for (qsizetype cut = 1; cut < words.size(); ++cut) {
            const QString first = words.mid(0, cut).join(QLatin1Char(' '));
            const QString second = words.mid(cut).join(QLatin1Char(' '));
            const double w = std::max(fm.horizontalAdvance(first), fm.horizontalAdvance(second));
            // A strict comparison, so among equally good splits the earliest is kept.
            if (w < bestWidth) {
                bestWidth = w;
                best = {first, second};
            }
        }
        // Even the best split can be too wide for a narrow button, in which case the long line is
        // cut.
        for (QString &line : best)
            line = elideText(fm, line, room, layoutDirection());
        return {best, ToolTwoLineSize};
    }
    const double smallest = ToolLabelSizes[std::size(ToolLabelSizes) - 1];
    const QFontMetricsF small(kitFont(this, smallest, QFont::DemiBold));
    return {{elideText(small, m_label, room, layoutDirection())}, smallest};
}

// Label, icon and active look do not change during the button's life, since the panel makes new
// buttons for that. What can change is whether it reacts to a tap.
QString ToolButton::contentKey() const
{
    return hasOnTap() ? QStringLiteral("on") : QStringLiteral("off");
}

void ToolButton::paintContent(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_active ? withOpacity(blue(), 0.16) : neutralFill());
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    paintTint(p);
    // Being off outweighs being active, so a button without an action is grey in either case.
    const QColor c = !hasOnTap() ? disabledColor() : m_active ? blue() : rgba(palette::White);
    const LabelLayout label = labelLayout();
    const bool twoLines = label.lines.size() > 1;
    // Two lines take the room of a smaller icon set higher.
    m_icon.paint(p,
                 twoLines ? QRectF(0, 3, width(), 20) : QRectF(0, 6, width(), 24),
                 twoLines ? 18 : 22,
                 c,
                 isRightToLeft());
    p.setFont(kitFont(this, label.pixelSize, QFont::DemiBold));
    p.setPen(c);
    const int half = ToolLabelPadding / 2;
    // The two lines occupy 23 to 39 and 38 to 54 of the button's 58 pixels, which is why the icon
    // above is smaller and sits higher.
    if (twoLines) {
        p.drawText(
            QRect(half, 23, width() - ToolLabelPadding, 16), Qt::AlignCenter, label.lines[0]);
        p.drawText(
            QRect(half, 38, width() - ToolLabelPadding, 16), Qt::AlignCenter, label.lines[1]);
    } else {
        p.drawText(
            QRect(half, 32, width() - ToolLabelPadding, 20), Qt::AlignCenter, label.lines[0]);
    }
}

// ---- The panel

TillOrderPanel::TillOrderPanel(TillScreenState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(&state)
{
    // The panel fills its page itself (paintEvent).
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The constructor builds the empty sections from top to bottom. What is in them comes from
    // rebuild, which refills these same containers later.
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(10, 10, 10, 10);
    col->setSpacing(8);

    m_tools = new QWidget(this);
    auto *tools = new QHBoxLayout(m_tools);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(6);
    col->addWidget(m_tools);

    m_channels = new FlowBox(6, 6, this);
    col->addWidget(m_channels);

    m_header = new KitBox(neutralFill(), 12, this);
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(12, 8, 6, 8);
    header->setSpacing(6);
    col->addWidget(m_header);

    // The chips scroll sideways inside a strip of fixed height. Both scroll bars are hidden, as a
    // visible one would cover part of the 52 pixels.
    m_promos = new QScrollArea(this);
    auto *promoArea = static_cast<QScrollArea *>(m_promos);
    promoArea->setFrameShape(QFrame::NoFrame);
    promoArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    promoArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    promoArea->setWidgetResizable(true);
    promoArea->setFixedHeight(52);
    promoArea->viewport()->setAutoFillBackground(false);
    m_promoRow = new QWidget;
    auto *promoRow = new QHBoxLayout(m_promoRow);
    promoRow->setContentsMargins(0, 0, 0, 0);
    promoRow->setSpacing(8);
    promoArea->setWidget(m_promoRow);
    // The area fills the widget it scrolls; the chips lie on the panel's page.
    m_promoRow->setAutoFillBackground(false);
    col->addWidget(m_promos);

    // This text and the list of lines share the same stretch, and rebuildLines shows one or the
    // other, so the sums and buttons below stay in place.
    m_empty = new KitText(QString(), 15, secondary(), this);
    m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_empty->setWrap(true);
    m_empty->setMaxLines(0);
    m_empty->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    col->addWidget(m_empty, 1);

    m_lines = new OrderLinesView(this);
    // The callbacks check m_state first, so that a tap without a state does nothing.
    m_lines->onLine = [this](const QString &id) {
        if (m_state)
            m_state->selectLine(id);
    };
    m_lines->onGuest = [this](int guest) {
        if (m_state)
            m_state->chooseGuest(guest);
    };
    m_lines->onRemoveGuest = [this](int guest) {
        if (m_state)
            m_state->removeGuest(guest);
    };
    col->addWidget(m_lines, 1);

    col->addWidget(kitDivider(rgba(palette::TillBorder), this));
    m_totals = new QWidget(this);
    auto *totals = new QVBoxLayout(m_totals);
    totals->setContentsMargins(4, 0, 4, 0);
    totals->setSpacing(4);
    col->addWidget(m_totals);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(6);
    // rebuildActions assigns its handlers by position, so the order here and the order there have
    // to be changed together.
    m_actions = {new LineAction(till_icons::plus(), {}, false, this),
                 new LineAction(till_icons::minus(), {}, false, this),
                 new LineAction({}, QStringLiteral("123"), false, this),
                 new LineAction(till_icons::split(), {}, false, this),
                 new LineAction(till_icons::dots(), {}, false, this),
                 new LineAction(till_icons::bin(), {}, true, this)};
    for (LineAction *a : std::as_const(m_actions))
        actions->addWidget(a, 1);
    col->addLayout(actions);

    // The connection ends with the panel, as it is the receiver. The first rebuild is called by
    // hand, after all the sections it fills have been made.
    connect(&state, &TillScreenState::changed, this, &TillOrderPanel::rebuild);
    rebuild();
}

void TillOrderPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), rgba(palette::TillPage));
}

void TillOrderPanel::changeEvent(QEvent *event)
{
    // Every section keys its content by the language, so a rebuild re-reads just the texts.
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}

// Runs at every change of the state, however small, so a section has to find out quickly that
// nothing of its own has changed. Most of them do so by comparing a list of their texts.
void TillOrderPanel::rebuild()
{
    if (!m_state)
        return;
    rebuildTools();
    rebuildChannels();
    rebuildHeader();
    rebuildPromos();
    rebuildLines();
    rebuildTotals();
    rebuildActions();
}

void TillOrderPanel::rebuildTools()
{
    const TillScreenState &s = *m_state;
    const TillOrder &o = s.active();
    // The menu can be missing. The table and loyalty tools, which depend on it, are then left out.
    const Menu *menu = heldMenu();
    const QString lang = s.language();
    const L &t = generalL(lang);
    struct Tool
    {
        KitIcon icon;
        QString label;
        bool active;
        std::function<void()> tap;
    };
    // The handlers hold this guarded pointer by value. They outlive this function and may outlive
    // the state, and a tap that comes after the state is gone does nothing.
    QPointer<TillScreenState> st = m_state;
    QList<Tool> list;
    list.append({till_icons::personAdd(), t.guest, false, [st] {
                     if (st)
                         st->addGuest();
                 }});
    list.append({till_icons::layers(),
                 s.course() ? fmt(t.courseN, {{QStringLiteral("n"), QString::number(*s.course())}})
                            : t.rightAway,
                 s.course().has_value(),
                 [st] {
                     if (st)
                         runTillTask(st->pickCourse());
                 }});
    if (menu && !menu->tables.isEmpty())
        list.append(
            {till_icons::table(), o.table ? o.table->name : t.table, o.table.has_value(), [st] {
                 if (st)
                     runTillTask(st->pickTable());
             }});
    if (menu && menu->loyalty.bonusPercent > 0) {
        const QString name = o.customer ? o.customer->name.value_or(QString()) : QString();
        list.append({till_icons::giftCard(),
                     name.isEmpty() ? t.loyalty : name,
                     o.customer.has_value(),
                     [st] {
                         if (st)
                             runTillTask(st->loyalty());
                     }});
    }
    list.append({till_icons::pieChart(), t.mix, false, [st] {
                     if (st)
                         runTillTask(st->mix());
                 }});
    // Stays empty for an empty order, which leaves the button visible but off, as there is nothing
    // to put aside.
    std::function<void()> hold;
    if (!o.isEmpty())
        hold = [st] {
            if (st)
                st->park();
        };
    list.append({till_icons::bookmarkAdd(), t.hold, false, hold});

    // The key holds the language, the labels and whether a tool is active and enabled. The
    // handlers need not be in it because they carry nothing but the state's pointer; one that
    // captured data of the order would go stale while the key stays equal.
    QStringList key{lang};
    for (const Tool &tool : list)
        key << tool.label + (tool.active ? QStringLiteral("|a") : QString())
                   + (tool.tap ? QStringLiteral("|e") : QString());
    if (key == m_toolsKey)
        return;
    m_toolsKey = key;
    clearLayout(m_tools->layout());
    m_toolButtons.clear();
    for (Tool &tool : list) {
        auto *b = new ToolButton(tool.icon, tool.label, tool.active, m_tools);
        if (tool.tap)
            b->setOnTap(std::move(tool.tap));
        // Each takes the row's width in proportion to its label's own.
        static_cast<QHBoxLayout *>(m_tools->layout())->addWidget(b, b->naturalWidth());
        // Widgets added to a parent that is already on screen stay hidden until they are shown
        // explicitly.
        b->show();
        m_toolButtons.append(b);
    }
}

// Shows the row of sales channels, or hides it when the menu offers no aggregators, in which case
// the key is empty. The chips are made again when the language, the chosen channel or the list of
// aggregators changes.
void TillOrderPanel::rebuildChannels()
{
    const Menu *menu = heldMenu();
    const TillOrder &o = m_state->active();
    const QString lang = m_state->language();
    QStringList key;
    if (menu && !menu->aggregators.isEmpty()) {
        // A control character stands for direct sale, so that it is not mistaken for a channel
        // whose key happens to be an empty text.
        key << lang << o.channel.value_or(QStringLiteral("\x01"));
        for (const SalesAggregator &a : menu->aggregators)
            key << a.key + u'=' + a.label;
    }
    if (key == m_channelsKey)
        return;
    m_channelsKey = key;
    m_channelTexts.clear();
    auto *flow = static_cast<FlowBox *>(m_channels)->flow();
    clearLayout(flow);
    m_channels->setVisible(!key.isEmpty());
    if (key.isEmpty())
        return;
    const AggregatorsL &a = aggregatorsL(lang);
    auto *caption = new KitText(a.channel, 13, secondary(), m_channels);
    // As high as the chips, so that the caption is centred on the first line with them.
    caption->setFixedHeight(44);
    flow->addWidget(caption);
    caption->show();
    QPointer<TillScreenState> st = m_state;
    // The channel's key is copied into the tap handler, because the argument and the menu it came
    // from need not exist any more when the chip is tapped.
    auto chip = [&](const QString &label, bool icon, const std::optional<QString> &k) {
        auto *c = new ChannelChip(label, icon, o.channel == k, [st, k] {
            if (st)
                st->setChannel(k);
        });
        // The star marks the chosen channel in the texts that channelChips gives out; the chip
        // itself shows it by colour.
        m_channelTexts << (o.channel == k ? QStringLiteral("*") + label : label);
        c->setParent(m_channels);
        flow->addWidget(c);
        c->show();
    };
    chip(a.direct, false, std::nullopt);
    for (const SalesAggregator &agg : menu->aggregators)
        chip(agg.label, true, agg.key);
    // The number of lines may have changed, so the panel's layout must ask for the height again.
    m_channels->updateGeometry();
}

QStringList TillOrderPanel::channelChips() const
{
    return m_channelTexts;
}

// Collects the facts about the order as pieces first and makes widgets of them if their texts have
// changed. The guest count and the customer's bonus can be tapped; the other pieces are for
// reading.
void TillOrderPanel::rebuildHeader()
{
    const TillScreenState &s = *m_state;
    const TillOrder &o = s.active();
    const QString lang = s.language();
    const L &t = generalL(lang);
    QPointer<TillScreenState> st = m_state;
    struct Piece
    {
        KitIcon icon;
        QString text;
        std::function<void()> tap;
        bool title = false;
        bool priority = false;
    };
    QList<Piece> pieces;
    pieces.append({{}, o.displayName(t), {}, true});
    pieces.append({till_icons::clock(), o.createdAt.toString(QStringLiteral("HH:mm")), {}});
    pieces.append({till_icons::badge(), s.user().name, {}});
    if (o.table)
        pieces.append({till_icons::table(), o.table->name, {}});
    pieces.append({till_icons::people(), QString::number(o.guests), [st] {
                       if (st)
                           runTillTask(st->setGuestCount());
                   }});
    if (o.customer)
        pieces.append({till_icons::gift(), formatMoney(o.customer->bonusBalance), [st] {
                           if (st)
                               runTillTask(st->loyalty());
                       }});
    if (o.priority)
        pieces.append({{}, t.outOfTurnMark, {}, false, true});
    if (o.delivery) {
        QString text = o.delivery->address;
        if (o.delivery->at)
            text += QStringLiteral(" · ") + o.delivery->at->toString(QStringLiteral("HH:mm"));
        pieces.append({till_icons::delivery(), text, {}});
    }
    // Whether the order is empty is part of the key because it decides on the clear button, and
    // the texts alone may not change when the first line is added.
    QStringList key{lang, o.isEmpty() ? QStringLiteral("0") : QStringLiteral("1")};
    for (const Piece &piece : pieces)
        key << piece.text;
    if (key == m_headerKey)
        return;
    m_headerKey = key;
    m_headerTexts.clear();
    auto *row = static_cast<QHBoxLayout *>(m_header->layout());
    clearLayout(row);
    auto *flowBox = new FlowBox(14, 4, m_header);
    for (Piece &piece : pieces) {
        m_headerTexts << piece.text;
        QWidget *w = nullptr;
        if (piece.title || piece.priority) {
            auto *text = new KitText(piece.text,
                                     piece.title ? 16 : 13,
                                     piece.priority ? amber() : rgba(palette::White),
                                     flowBox);
            text->setWeight(QFont::Bold);
            text->setFixedHeight(26);
            w = text;
        } else {
            w = new Meta(piece.icon, piece.text, std::move(piece.tap), flowBox);
        }
        flowBox->flow()->addWidget(w);
    }
    row->addWidget(flowBox, 1);
    flowBox->show();
    m_clear = !o.isEmpty();
    if (m_clear) {
        auto *clear = new KitIconButton(
            till_icons::clearAll(),
            22,
            secondary(),
            [st] {
                if (st)
                    st->clearOrder();
            },
            m_header);
        clear->setToolTip(t.clearOrder);
        clear->setObjectName(QStringLiteral("clearOrder"));
        // Aligned to the top, so that the button stays beside the first line when the facts wrap
        // onto several.
        row->addWidget(clear, 0, Qt::AlignTop);
        clear->show();
    }
}

QStringList TillOrderPanel::headerTexts() const
{
    return m_headerTexts;
}

bool TillOrderPanel::hasClearButton() const
{
    return m_clear;
}

// Lists first the gifts the order is close to and then the promotions that can be added with a
// tap. From these it makes two keys: one with all texts, to see whether anything changed, and one
// without the bodies, to see whether the chips there are can stay.
void TillOrderPanel::rebuildPromos()
{
    const TillOrder &o = m_state->active();
    const Menu *menu = heldMenu();
    const QString lang = m_state->language();
    struct Chip
    {
        bool gift;
        QString title, body, price;
        std::optional<MenuPromotion> promo;
    };
    QList<Chip> chips;
    if (menu) {
        QList<std::pair<QString, qint64>> entries;
        for (const OrderLine &l : o.lines)
            entries.append({l.product.id, l.qty});
        const QStringList cart = cartProductIds(entries);
        // Gives null for a product that is not on the menu. Callers then use an empty label and a
        // price of 0.
        auto product = [menu](const QString &id) -> const MenuProduct * {
            for (const MenuProduct &p : menu->products) {
                if (p.id == id)
                    return &p;
            }
            return nullptr;
        };
        // A hint carries no promotion, so its chip gets no tap handler.
        for (const GiftHint &h : giftHints(o, menu->promotions))
            chips.append(
                {true,
                 h.promo.name,
                 fmt(generalL(lang).moreForGift, {{QStringLiteral("sum"), formatMoney(h.missing)}}),
                 {},
                 std::nullopt});
        QList<MenuPromotion> suggestions;
        for (const MenuPromotion &p : visiblePromotions(menu->promotions, cart, o.subtotal())) {
            if (p.kind == QLatin1String("suggest"))
                suggestions.append(p);
        }
        for (const MenuPromotion &p : suggestions) {
            const MenuProduct *reward = p.rewardProductId ? product(*p.rewardProductId) : nullptr;
            qint64 price = 0;
            // The chip's price is the sum over all lines the promotion would add, so lines of 300
            // and 150 show as 450.
            for (const PromotionLine &l : promotionLines(p, [&](const QString &id) -> qint64 {
                     const MenuProduct *pr = product(id);
                     return pr ? pr->basePrice : 0;
                 }))
                price += l.price;
            chips.append(
                {false, p.name, reward ? reward->label(lang) : QString(), formatMoney(price), p});
        }
    }
    QStringList key{lang};
    for (const Chip &c : chips)
        key << c.title + u'|' + c.body + u'|' + c.price;
    if (key == m_promosKey)
        return;
    m_promosKey = key;
    // The same chips with other texts (a gift's missing sum moves with every tap): the texts are
    // set on the chips there are.
    QStringList shape{lang};
    for (const Chip &c : chips)
        shape << QString::number(c.gift) + u'|' + c.title + u'|' + c.price + u'|'
                     + (c.promo ? c.promo->id : QString());
    const auto text = [](const Chip &c) -> QString {
        return c.title + QStringLiteral(" | ") + c.body + QStringLiteral(" | ") + c.price;
    };
    // The counts are compared as well, since the loop uses one index for the chips, their texts
    // and the new content.
    if (shape == m_promosShape && m_promoChips.size() == chips.size()) {
        for (int i = 0; i < chips.size(); ++i) {
            static_cast<PromoChip *>(m_promoChips[i])->setBody(chips[i].body);
            m_promoTexts[i] = text(chips[i]);
        }
        return;
    }
    m_promosShape = shape;
    m_promoChips.clear();
    m_promoTexts.clear();
    m_promos->setVisible(!chips.isEmpty());
    auto *row = static_cast<QHBoxLayout *>(m_promoRow->layout());
    clearLayout(row);
    QPointer<TillScreenState> st = m_state;
    for (Chip &c : chips) {
        std::function<void()> tap;
        // The chip keeps its own copy of the promotion, because the menu it came from may have
        // been replaced by the time of the tap.
        if (c.promo)
            tap = [st, p = *c.promo] {
                if (st)
                    st->applyPromotion(p);
            };
        auto *chip = new PromoChip(c.gift, c.title, c.body, c.price, std::move(tap));
        m_promoTexts << text(c);
        m_promoChips.append(chip);
        chip->setParent(m_promoRow);
        row->addWidget(chip);
        chip->show();
    }
    row->addStretch(1);
}

QStringList TillOrderPanel::promoChips() const
{
    return m_promoTexts;
}

// Turns the order into the flat list of headers and lines that the view shows, grouped by guest
// and in the order's own sequence within each guest. Models of unchanged lines are taken from
// m_keptRows instead of being formatted again.
void TillOrderPanel::rebuildLines()
{
    const TillScreenState &s = *m_state;
    const TillOrder &o = s.active();
    const QString lang = s.language();
    m_empty->setText(generalL(lang).checkEmpty);
    m_empty->setVisible(o.isEmpty());
    m_lines->setVisible(!o.isEmpty());
    QList<OrderLinesView::Item> items;
    items.reserve(o.lines.size() + o.guestTabs);
    const std::optional<QString> &sel = s.selectedId();
    // The finished texts depend on these three settings as well as on the line, so all kept rows
    // are dropped when one of them changes.
    if (const QString context = lang + u'/' + formattingLanguage() + u'/' + groupSeparator();
        context != m_keptRowsContext) {
        m_keptRows.clear();
        m_keptRowsContext = context;
    }
    // The reference points into the kept rows and may become invalid with the next insertion, so
    // the caller copies the model straight away.
    const auto rowOf = [&](const OrderLine &l) -> const LineRowModel & {
        auto it = m_keptRows.find(l.id);
        if (it == m_keptRows.end() || !(it->line == l))
            it = m_keptRows.insert(l.id, KeptRow{l, lineRowModel(l, lang)});
        return it->model;
    };
    // Relies on every line's guest lying between 1 and guestTabs, as others are not reached here.
    // Two tabs with both lines at guest 1 give four items: header, line, line, and the header of
    // guest 2, which can be removed because it has no lines.
    for (int g = 1; g <= o.guestTabs; ++g) {
        int count = 0;
        for (const OrderLine &l : o.lines)
            count += l.guest == g ? 1 : 0;
        // With a single guest there is nothing to tell apart, so no header is shown.
        if (o.guestTabs >= 2) {
            OrderLinesView::Item h;
            h.guest = g;
            h.activeGuest = s.guest() == g;
            h.guestLines = count;
            h.removable = count == 0;
            items.append(h);
        }
        for (const OrderLine &l : o.lines) {
            if (l.guest != g)
                continue;
            OrderLinesView::Item it;
            it.row = rowOf(l);
            it.selected = sel && *sel == l.id;
            items.append(std::move(it));
        }
    }
    // Rows of removed lines are let go once they outnumber the order's own.
    if (m_keptRows.size() > 2 * o.lines.size() + 16) {
        // For an order of 3 lines this starts above 22 kept rows. Waiting until then spares the
        // search through the ids at every tap.
        QSet<QString> ids;
        for (const OrderLine &l : o.lines)
            ids.insert(l.id);
        m_keptRows.removeIf([&](const auto &row) { return !ids.contains(row.key()); });
    }
    // The index is looked up before the list is moved into the view, after which items must not be
    // read.
    int selectedIndex = -1;
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].selected)
            selectedIndex = i;
    }
    m_lines->setItems(std::move(items));
    // A newly selected line (a product just added) is scrolled into view.
    if (sel != m_lastSelected) {
        // Remembered even if the selected line is not found. Later rebuilds with the same
        // selection then leave the list where the user has scrolled it.
        m_lastSelected = sel;
        if (selectedIndex >= 0) {
            m_lines->scrollToItem(selectedIndex);
            // Again once the panel's sections above have been laid out for the new content.
            QPointer<OrderLinesView> lines = m_lines;
            // The list is the timer's context, so the call is dropped if the list goes first. If
            // the list has become shorter by then, scrollToItem ignores the index.
            QTimer::singleShot(0, m_lines, [lines, selectedIndex] {
                if (lines)
                    lines->scrollToItem(selectedIndex);
            });
        }
    }
}

// Works in three steps of rising cost: nothing if the rows are equal, new amounts in the existing
// widgets if just those differ, and new widgets if the kinds, labels or number of rows changed.
void TillOrderPanel::rebuildTotals()
{
    const Menu *menu = heldMenu();
    QList<TotalsRow> rows
        = totalsRows(m_state->active(), menu ? menu->currency : QString(), m_state->language());
    if (m_totalsBuilt && rows == m_totalsModel)
        return;
    // The same rows with other amounts (a tap changes the sums): only the amounts are set.
    const auto sameRows = [&] {
        if (!m_totalsBuilt || rows.size() != m_totalsModel.size()
            || rows.size() != m_totalAmounts.size())
            return false;
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].kind != m_totalsModel[i].kind || rows[i].label != m_totalsModel[i].label)
                return false;
        }
        return true;
    };
    if (sameRows()) {
        // The setters were added in the order of the rows, so the same index serves both lists.
        for (int i = 0; i < rows.size(); ++i)
            m_totalAmounts[i](rows[i].amount);
        m_totalsModel = rows;
        return;
    }
    m_totalsBuilt = true;
    m_totalsModel = rows;
    // The setters hold plain pointers to the amount widgets, so they are dropped before
    // clearLayout gives those widgets up.
    m_totalAmounts.clear();
    auto *col = static_cast<QVBoxLayout *>(m_totals->layout());
    clearLayout(col);
    QPointer<TillScreenState> st = m_state;
    QVBoxLayout *discountCol = nullptr;
    using K = TotalsRow::Kind;
    for (const TotalsRow &r : std::as_const(m_totalsModel)) {
        const bool total = r.kind == K::Total;
        QColor color = rgba(palette::White);
        if (r.kind == K::Promo)
            color = blue();
        else if (r.kind == K::Deposit)
            color = rgba(till_colors::Green);
        else if (!total)
            color = secondary();
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(r.kind == K::Discount ? 6 : 0, 2, r.kind == K::Discount ? 6 : 0, 2);
        h->setSpacing(6);
        if (r.kind == K::Promo || r.kind == K::Discount) {
            const KitIcon k = r.kind == K::Promo ? till_icons::tag() : till_icons::percent();
            auto *pix = new QLabel(row);
            pix->setPixmap(k.pixmap(16, color, devicePixelRatioF()));
            h->addWidget(pix);
        }
        auto *label = new KitText(r.label, total ? 18 : 14, color, row);
        if (total)
            label->setWeight(QFont::Bold);
        h->addWidget(label, 1);
        QWidget *amount = nullptr;
        if (total) {
            auto *fit = new FitText(r.amount, 24, QFont::Black, color, row);
            m_totalAmounts.append([fit](const QString &text) { fit->setText(text); });
            amount = fit;
        } else {
            auto *text = new KitText(r.amount, 14, color, row);
            text->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
            m_totalAmounts.append([text](const QString &t) { text->setText(t); });
            amount = text;
        }
        // The total's amount shares the row's width with its label, which gives FitText a width to
        // shrink to. Other amounts take what their text needs.
        h->addWidget(amount, total ? 1 : 0);
        // All discount rows go into one tappable area, made at the first of them. totalsRows puts
        // them next to each other, so the area stands in the right place in the column.
        if (r.kind == K::Discount) {
            if (!discountCol) {
                auto *area = new PressInk(m_totals);
                area->setBorderRadius(8);
                area->setObjectName(QStringLiteral("discountArea"));
                area->setOnTap([st] {
                    if (st)
                        runTillTask(st->orderDiscount());
                });
                discountCol = new QVBoxLayout(area);
                discountCol->setContentsMargins(0, 0, 0, 0);
                discountCol->setSpacing(0);
                col->addWidget(area);
            }
            row->setParent(discountCol->parentWidget());
            // Lets presses pass through the row to the area behind it, which has the tap handler.
            row->setAttribute(Qt::WA_TransparentForMouseEvents);
            discountCol->addWidget(row);
            discountCol->parentWidget()->show();
        } else {
            row->setParent(m_totals);
            col->addWidget(row);
        }
        row->show();
    }
}

// Every button here works on the selected line, so all of them are off when there is none. The
// actions are set anew at each rebuild, without making new buttons.
void TillOrderPanel::rebuildActions()
{
    const bool selected = m_state->selected() != nullptr;
    QPointer<TillScreenState> st = m_state;
    // In the order of m_actions: more, fewer, enter a quantity, split, menu, delete. Those that
    // are coroutines go through runTillTask, while split and deleting are plain calls.
    const std::function<void()> handlers[] = {
        [st] {
            if (st)
                runTillTask(st->inc());
        },
        [st] {
            if (st)
                runTillTask(st->dec());
        },
        [st] {
            if (st)
                runTillTask(st->setQty());
        },
        [st] {
            if (st)
                st->split();
        },
        [st] {
            if (st)
                runTillTask(st->lineMenu());
        },
        [st] {
            if (st)
                st->deleteLine();
        },
    };
    for (int i = 0; i < m_actions.size(); ++i)
        m_actions[i]->setAction(selected ? handlers[i] : std::function<void()>());
}

QList<ToolButton *> TillOrderPanel::toolButtons() const
{
    return m_toolButtons;
}

bool TillOrderPanel::showsEmptyText() const
{
    // Asks whether the text itself was hidden, not whether it can be seen, so the answer also
    // holds before the panel is on screen.
    return !m_empty->isHidden();
}

QWidget *makeTillOrderPanel(TillScreenState &state, QWidget *parent)
{
    return new TillOrderPanel(state, parent);
}

} // namespace tovu
