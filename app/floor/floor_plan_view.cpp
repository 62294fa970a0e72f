#include "floor_plan_view.h"

#include "floor_plan.h"
#include "locale_scope.h"

#include <QApplication>
#include <QGestureEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QStyleHints>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tovu {

namespace {

// Pictures larger than this on a side are painted directly (a bad feed's giant item).
constexpr int MaxPictureSide = 4096;

} // namespace

FloorPlanView::FloorPlanView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("floorPlanView"));
    // The plan is a drawing of the room: it reads the same in every language.
    setLayoutDirection(Qt::LeftToRight);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
    setMouseTracking(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_tapTimer.setSingleShot(true);
    m_tapTimer.setInterval(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    connect(&m_tapTimer, &QTimer::timeout, this, &FloorPlanView::fireTap);
}

void FloorPlanView::setItems(QList<MenuTable> tables, QList<FloorObject> objects)
{
    m_tables = std::move(tables);
    m_placed.clear();
    for (const MenuTable &t : m_tables)
        if (isPlaced(t))
            m_placed.append(t);
    m_objects.clear();
    for (int layer = 1; layer <= 5; ++layer)
        for (const FloorObject &o : objects)
            if (o.kind != QLatin1String("image") && decorLayer(o) == layer)
                m_objects.append(o);
    if (m_pressedId) {
        const bool still = std::any_of(m_placed.cbegin(),
                                       m_placed.cend(),
                                       [this](const MenuTable &t) { return t.id == *m_pressedId; });
        if (!still)
            m_pressedId.reset();
    }
    m_layoutDirty = true;
    update();
}

void FloorPlanView::setLive(QHash<QString, boost::json::object> rows,
                            QHash<QString, TableReservation> reservations)
{
    m_rows = std::move(rows);
    m_reservations = std::move(reservations);
    update();
}

void FloorPlanView::setUserId(const QString &userId)
{
    m_userId = userId;
    update();
}

void FloorPlanView::setCurrency(const QString &currency)
{
    m_currency = currency;
    update();
}

void FloorPlanView::setDimOthers(bool dim)
{
    m_dimOthers = dim;
    update();
}

void FloorPlanView::setOnTap(std::function<void(const MenuTable &)> onTap)
{
    m_onTap = std::move(onTap);
}

void FloorPlanView::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
    update();
}

void FloorPlanView::setTapDelay(int ms)
{
    m_tapTimer.setInterval(std::max(0, ms));
}

QRectF FloorPlanView::bounds() const
{
    ensureLayout();
    return m_bounds;
}

double FloorPlanView::scale() const
{
    ensureLayout();
    return m_scale;
}

QRectF FloorPlanView::planBox() const
{
    ensureLayout();
    return m_box;
}

void FloorPlanView::ensureLayout() const
{
    if (m_layoutDirty || m_viewport != QSizeF(size()))
        relayout();
}

void FloorPlanView::relayout() const
{
    m_layoutDirty = false;
    QList<QRectF> rects;
    for (const FloorObject &o : m_objects)
        rects.append(rotatedBounds(planRect(o), o.rotation));
    for (const MenuTable &t : m_placed)
        rects.append(rotatedBounds(planRect(t), t.rotation));
    m_bounds = planBounds(rects);
    m_viewport = QSizeF(size());
    const double w = m_viewport.width();
    const double h = m_viewport.height();
    const double sx = w / m_bounds.width();
    const double sy = h / m_bounds.height();
    m_scale = std::max(0.0, std::min(sx, sy));
    if (!std::isfinite(m_scale))
        m_scale = 0;
    const QSizeF box = m_bounds.size() * m_scale;
    m_box = QRectF(QPointF((w - box.width()) / 2, (h - box.height()) / 2), box);
}

QTransform FloorPlanView::transformation() const
{
    return QTransform(m_zoom, 0, 0, m_zoom, m_translation.x(), m_translation.y());
}

void FloorPlanView::setTransformation(double zoom, QPointF translation)
{
    m_zoom = std::clamp(zoom, MinZoom, MaxZoom);
    m_translation = translation;
    clampTranslation();
    update();
}

void FloorPlanView::clampTranslation()
{
    ensureLayout();
    // The zoomed plan always covers the widget: no panning past its edges.
    const double w = m_viewport.width();
    const double h = m_viewport.height();
    m_translation.setX(std::clamp(m_translation.x(), std::min(0.0, w - w * m_zoom), 0.0));
    m_translation.setY(std::clamp(m_translation.y(), std::min(0.0, h - h * m_zoom), 0.0));
}

void FloorPlanView::zoomTo(double target, std::optional<QPointF> focal)
{
    const double t = std::clamp(target, MinZoom, MaxZoom);
    if (t <= 1.001) {
        m_zoom = 1;
        m_translation = QPointF();
        update();
        return;
    }
    ensureLayout();
    const QPointF f = focal.value_or(QPointF(m_viewport.width() / 2, m_viewport.height() / 2));
    const double ratio = t / m_zoom;
    // The plan point under the focal point stays under it.
    m_translation = m_translation + (f - m_translation) * (1 - ratio);
    m_zoom = t;
    clampTranslation();
    update();
}

void FloorPlanView::doubleTapAt(const QPointF &point)
{
    m_doubleTapAt = point;
    zoomTo(m_zoom > 1.5 ? 1 : DoubleTapZoom, m_doubleTapAt);
}

void FloorPlanView::zoomBy(double factor, const QPointF &focal)
{
    if (!std::isfinite(factor) || factor <= 0)
        return;
    zoomTo(m_zoom * factor, focal);
}

void FloorPlanView::panBy(const QPointF &delta)
{
    m_translation += delta;
    clampTranslation();
    update();
}

QRectF FloorPlanView::tableBox(int index) const
{
    ensureLayout();
    const QRectF r = planRect(m_placed.at(index));
    return QRectF(m_box.left() + (r.left() - m_bounds.left()) * m_scale,
                  m_box.top() + (r.top() - m_bounds.top()) * m_scale,
                  r.width() * m_scale,
                  r.height() * m_scale);
}

std::optional<int> FloorPlanView::tableAt(const QPointF &point) const
{
    bool invertible = false;
    const QPointF content = transformation().inverted(&invertible).map(point);
    if (!invertible)
        return std::nullopt;
    for (int i = int(m_placed.size()) - 1; i >= 0; --i) {
        const QRectF box = tableBox(i);
        const QTransform turn = rotatedOnPlan(m_placed[i].rotation, box);
        bool ok = false;
        const QPointF local = turn.inverted(&ok).map(content);
        if (ok && box.contains(local))
            return i;
    }
    return std::nullopt;
}

QString FloorPlanView::language() const
{
    return LocaleScope::codeOf(this);
}

FloorTableShape FloorPlanView::tableShape(int index) const
{
    ensureLayout();
    const MenuTable &table = m_placed.at(index);
    FloorTableShape shape;
    shape.table = table;
    shape.scale = m_scale;
    const auto row = m_rows.constFind(table.id);
    shape.row = row != m_rows.constEnd() ? &*row : nullptr;
    shape.state = tableStateOf(shape.row, m_userId);
    shape.currency = m_currency;
    shape.dimmed = m_dimOthers && shape.state == TableState::others;
    // Booking badges show only on free tables.
    const auto booking = m_reservations.constFind(table.id);
    shape.reservation = !shape.row && booking != m_reservations.constEnd() ? &*booking : nullptr;
    shape.pressed = m_pressedId == table.id;
    shape.now = m_clock ? m_clock() : QDateTime::currentDateTime();
    shape.language = language();
    return shape;
}

void FloorPlanView::paintPlan(QPainter &p, const QRect &exposed) const
{
    ensureLayout();
    if (m_scale <= 0)
        return;
    const QTransform view = transformation();
    p.save();
    p.setWorldTransform(view);
    p.setClipRect(QRectF(exposed), Qt::IntersectClip);
    const QRectF visible = view.inverted().mapRect(QRectF(exposed));
    paintPlanFloor(p, m_box, m_scale);
    const double margin = shapeOverhang(m_scale);
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    for (const FloorObject &o : m_objects) {
        const QRectF r = planRect(o);
        const QRectF box(m_box.left() + (r.left() - m_bounds.left()) * m_scale,
                         m_box.top() + (r.top() - m_bounds.top()) * m_scale,
                         r.width() * m_scale,
                         r.height() * m_scale);
        const FloorObjectShape shape{o, m_scale, false};
        const double reach = shape.overhang(box.size());
        if (!rotatedBounds(box, o.rotation)
                 .adjusted(-reach, -reach, reach, reach)
                 .intersects(visible))
            continue;
        paintItem(p, shape, box, o.rotation);
    }
    for (int i = 0; i < m_placed.size(); ++i) {
        const QRectF box = tableBox(i);
        if (!rotatedBounds(box, m_placed[i].rotation)
                 .adjusted(-margin, -margin, margin, margin)
                 .intersects(visible))
            continue;
        FloorTableShape shape = tableShape(i);
        shape.now = now;
        paintItem(p, shape, box, m_placed[i].rotation);
    }
    p.restore();
}

template<typename Shape>
void FloorPlanView::paintItem(QPainter &p,
                              const Shape &shape,
                              const QRectF &box,
                              qint64 rotation) const
{
    const double dpr = p.device()->devicePixelRatioF();
    const double devicePx = m_zoom * dpr;
    const double margin = shape.overhang(box.size());
    // The picture holds the item turned already, so that drawing it is always a plain copy.
    const QRectF local(QPointF(0, 0), box.size());
    const QRectF area = rotatedBounds(local.adjusted(-margin, -margin, margin, margin), rotation);
    const QSize size(int(std::ceil(area.width() * devicePx)),
                     int(std::ceil(area.height() * devicePx)));
    const bool plainWorld = p.worldTransform().type() <= QTransform::TxScale;
    if (!plainWorld || size.isEmpty() || size.width() > MaxPictureSide
        || size.height() > MaxPictureSide) {
        p.save();
        p.setWorldTransform(rotatedOnPlan(rotation, box), true);
        shape.paint(p, box);
        p.restore();
        return;
    }
    const QString key = shape.lookKey()
                        + QStringLiteral("|%1x%2r%3@%4")
                              .arg(box.width(), 0, 'g', 10)
                              .arg(box.height(), 0, 'g', 10)
                              .arg(rotation % 360)
                              .arg(devicePx, 0, 'g', 10);
    QPixmap *picture = m_pictures.object(key);
    if (!picture) {
        auto made = std::make_unique<QPixmap>(size);
        made->fill(Qt::transparent);
        {
            QPainter pp(made.get());
            pp.scale(devicePx, devicePx);
            pp.translate(-area.topLeft());
            pp.setWorldTransform(rotatedOnPlan(rotation, local), true);
            shape.paint(pp, local);
        }
        picture = made.get();
        const int cost = std::max(1, size.width() * size.height() * 4 / 1024);
        if (!m_pictures.insert(key, made.release(), cost)) {
            p.save();
            p.setWorldTransform(rotatedOnPlan(rotation, box), true);
            shape.paint(p, box); // larger than the whole cache
            p.restore();
            return;
        }
    }
    const QPointF at = p.worldTransform().map(box.topLeft() + area.topLeft()) * dpr;
    p.save();
    p.resetTransform();
    p.scale(1 / dpr, 1 / dpr);
    p.drawPixmap(QPointF(std::round(at.x()), std::round(at.y())), *picture);
    p.restore();
}

void FloorPlanView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    paintPlan(p, event->rect());
}

void FloorPlanView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
    clampTranslation();
}

void FloorPlanView::setPressed(std::optional<QString> id)
{
    if (m_pressedId == id)
        return;
    m_pressedId = std::move(id);
    update();
}

void FloorPlanView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressAt = event->position();
    m_lastDrag = event->position();
    m_dragging = false;
    const std::optional<int> hit = tableAt(event->position());
    setPressed(hit ? std::optional<QString>(m_placed[*hit].id) : std::nullopt);
    event->accept();
}

void FloorPlanView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF pos = event->position();
    if (!m_dragging && (pos - *m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragging = true;
        setPressed(std::nullopt); // a drag is no tap
    }
    if (m_dragging && m_lastDrag) {
        panBy(pos - *m_lastDrag);
        m_lastDrag = pos;
    }
}

void FloorPlanView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const bool wasDrag = m_dragging;
    m_dragging = false;
    m_pressAt.reset();
    m_lastDrag.reset();
    const std::optional<QString> pressed = m_pressedId;
    setPressed(std::nullopt);
    if (wasDrag || !pressed)
        return;
    const std::optional<int> hit = tableAt(event->position());
    if (!hit || m_placed[*hit].id != *pressed)
        return;
    // A tap counts once no second tap follows it: a double tap zooms instead.
    m_pendingTap = m_placed[*hit];
    if (m_tapTimer.interval() == 0)
        fireTap();
    else
        m_tapTimer.start();
}

void FloorPlanView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_tapTimer.stop();
    m_pendingTap.reset();
    m_pressAt.reset();
    m_lastDrag.reset();
    setPressed(std::nullopt);
    doubleTapAt(event->position());
}

void FloorPlanView::fireTap()
{
    const std::optional<MenuTable> table = std::exchange(m_pendingTap, std::nullopt);
    if (!table)
        return;
    emit tableTapped(*table);
    if (m_onTap)
        m_onTap(*table);
}

void FloorPlanView::wheelEvent(QWheelEvent *event)
{
    // A notch of the wheel is about 100 pixels of scrolling; 200 of them double the zoom's
    // exponent, as on a touch screen's pinch.
    const QPoint pixels = event->pixelDelta();
    const double dy = !pixels.isNull() ? pixels.y() : event->angleDelta().y() / 120.0 * 100.0;
    if (dy != 0)
        zoomBy(std::exp(dy / 200.0), event->position());
    event->accept();
}

bool FloorPlanView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::NativeGesture: {
        auto *native = static_cast<QNativeGestureEvent *>(event);
        if (native->gestureType() == Qt::ZoomNativeGesture) {
            zoomBy(1 + native->value(), native->position());
            return true;
        }
        break;
    }
    case QEvent::Gesture: {
        auto *gesture = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(gesture->gesture(Qt::PinchGesture))) {
            const QPointF centre = mapFromGlobal(pinch->centerPoint());
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
                zoomBy(pinch->scaleFactor(), centre);
            if (pinch->changeFlags() & QPinchGesture::CenterPointChanged)
                panBy(mapFromGlobal(pinch->centerPoint())
                      - mapFromGlobal(pinch->lastCenterPoint()));
            setPressed(std::nullopt);
            m_tapTimer.stop();
            m_pendingTap.reset();
            gesture->accept(pinch);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

void FloorPlanView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        update(); // the tables' texts come from the current language on every paint
    QWidget::changeEvent(event);
}

} // namespace tovu
