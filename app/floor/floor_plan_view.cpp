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
#include <cstring>

namespace tovu {

namespace {

// Paints one item turned by its rotation about its box's centre.
template<typename Shape>
void paintTurned(QPainter &p, const Shape &shape, const QRectF &box, qint64 rotation)
{
    const QTransform world = p.worldTransform();
    p.setWorldTransform(rotatedOnPlan(rotation, box), true);
    shape.paint(p, box);
    p.setWorldTransform(world);
}

// Moves the pixels of `image` by `by`; what moves in from outside is left as it was.
void shiftPixels(QImage &image, const QPoint &by)
{
    const int w = image.width();
    const int h = image.height();
    const int cols = w - std::abs(by.x());
    const int rows = h - std::abs(by.y());
    if (cols <= 0 || rows <= 0 || image.depth() != 32)
        return;
    const qsizetype line = image.bytesPerLine();
    uchar *bits = image.bits();
    const int fromX = std::max(0, -by.x());
    const int toX = std::max(0, by.x());
    auto move = [&](int y) {
        std::memmove(
            bits + (y + by.y()) * line + toX * 4, bits + y * line + fromX * 4, size_t(cols) * 4);
    };
    if (by.y() > 0) {
        for (int y = h - 1 - by.y(); y >= 0; --y)
            move(y);
    } else {
        for (int y = -by.y(); y < h; ++y)
            move(y);
    }
}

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
    m_layerTimer.setSingleShot(true);
    m_layerTimer.setInterval(0);
    connect(&m_layerTimer, &QTimer::timeout, this, [this] {
        // The picture of what the straight paint showed, for the paints after it.
        if (!m_straightPainted)
            return;
        m_straightPainted = false;
        ensureLayout();
        if (m_scale > 0)
            updateLayer(m_straightDpr, now());
    });
    connect(&m_tapTimer, &QTimer::timeout, this, &FloorPlanView::fireTap);
}

void FloorPlanView::setItems(QList<MenuTable> tables, QList<FloorObject> objects)
{
    m_tables = std::move(tables);
    QList<MenuTable> placed;
    for (const MenuTable &t : m_tables)
        if (isPlaced(t))
            placed.append(t);
    QList<FloorObject> drawn;
    for (int layer = 1; layer <= 5; ++layer)
        for (const FloorObject &o : objects)
            if (o.kind != QLatin1String("image") && decorLayer(o) == layer)
                drawn.append(o);
    // The same items again (a store notification) keep the painted plan.
    if (placed != m_placed || drawn != m_objects) {
        m_placed = std::move(placed);
        m_objects = std::move(drawn);
        ++m_items;
    }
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
    m_looksStale = true;
    update();
}

void FloorPlanView::setUserId(const QString &userId)
{
    m_userId = userId;
    m_looksStale = true;
    update();
}

void FloorPlanView::setCurrency(const QString &currency)
{
    m_currency = currency;
    m_looksStale = true;
    update();
}

void FloorPlanView::setDimOthers(bool dim)
{
    m_dimOthers = dim;
    m_looksStale = true;
    update();
}

void FloorPlanView::setOnTap(std::function<void(const MenuTable &)> onTap)
{
    m_onTap = std::move(onTap);
}

void FloorPlanView::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
    m_looksStale = true;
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

QDateTime FloorPlanView::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

FloorTableShape FloorPlanView::tableShape(int index) const
{
    return shapeOf(index, now(), language());
}

FloorTableShape FloorPlanView::shapeOf(int index,
                                       const QDateTime &now,
                                       const QString &language) const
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
    shape.now = now;
    shape.language = language;
    return shape;
}

void FloorPlanView::paintItems(QPainter &p,
                               const std::function<bool(const QRectF &)> &shows,
                               const QDateTime &now,
                               const QString &language) const
{
    const QTransform view = transformation();
    const QTransform world = p.worldTransform();
    p.setWorldTransform(view, true);
    paintPlanFloor(p, m_box, m_scale);
    for (const FloorObject &o : m_objects) {
        const QRectF r = planRect(o);
        const QRectF box(m_box.left() + (r.left() - m_bounds.left()) * m_scale,
                         m_box.top() + (r.top() - m_bounds.top()) * m_scale,
                         r.width() * m_scale,
                         r.height() * m_scale);
        const FloorObjectShape shape{o, m_scale, false};
        const double reach = shape.overhang(box.size());
        if (!shows(view.mapRect(
                rotatedBounds(box, o.rotation).adjusted(-reach, -reach, reach, reach))))
            continue;
        paintTurned(p, shape, box, o.rotation);
    }
    const double margin = shapeOverhang(m_scale);
    for (int i = 0; i < m_placed.size(); ++i) {
        const QRectF box = tableBox(i);
        if (!shows(view.mapRect(rotatedBounds(box, m_placed[i].rotation)
                                    .adjusted(-margin, -margin, margin, margin))))
            continue;
        paintTurned(p, shapeOf(i, now, language), box, m_placed[i].rotation);
    }
    p.setWorldTransform(world);
}

void FloorPlanView::paintPlan(QPainter &p, const QRect &exposed) const
{
    ensureLayout();
    if (m_scale <= 0)
        return;
    const QDateTime at = now();
    p.save();
    p.setClipRect(exposed, Qt::IntersectClip);
    // The kept picture serves a painter in the widget's own coordinates; any other paints
    // straight.
    if (!p.device() || !p.worldTransform().isIdentity()
        || p.compositionMode() != QPainter::CompositionMode_SourceOver) {
        const QRectF visible(exposed);
        paintItems(
            p, [&](const QRectF &r) { return r.intersects(visible); }, at, language());
        p.restore();
        return;
    }
    const double dpr = p.device()->devicePixelRatio();
    if (layerStale(dpr) && !m_straightPainted) {
        // A fresh picture costs a whole paint of the plan plus its memory and its copy: this paint
        // goes straight to the device, and the picture follows once the event loop is idle (or
        // at the next paint, should that come first).
        const QRectF visible(exposed);
        paintItems(
            p, [&](const QRectF &r) { return r.intersects(visible); }, at, language());
        m_straightPainted = true;
        m_straightDpr = dpr;
        m_layerTimer.start();
        p.restore();
        return;
    }
    m_straightPainted = false;
    m_layerTimer.stop();
    updateLayer(dpr, at);
    p.drawImage(QPointF(0, 0), m_layer.image);
    p.restore();
}

bool FloorPlanView::layerStale(double dpr) const
{
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    const Layer &l = m_layer;
    if (l.image.isNull() || l.image.size() != pixels || l.dpr != dpr || l.zoom != m_zoom
        || l.scale != m_scale || l.box != m_box || l.items != m_items)
        return true;
    // A pan by whole device pixels moves the picture; any other needs a new one.
    const QPointF shift = (m_translation - l.translation) * dpr;
    const QPoint by(int(std::lround(shift.x())), int(std::lround(shift.y())));
    return std::abs(shift.x() - by.x()) > 1e-6 || std::abs(shift.y() - by.y()) > 1e-6
           || std::abs(by.x()) >= pixels.width() || std::abs(by.y()) >= pixels.height();
}

bool FloorPlanView::hasKeptPicture() const
{
    return !m_straightPainted && !m_layer.image.isNull();
}

void FloorPlanView::updateLayer(double dpr, const QDateTime &now) const
{
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    Layer &l = m_layer;
    if (l.image.size() != pixels || l.dpr != dpr || l.zoom != m_zoom || l.scale != m_scale
        || l.box != m_box || l.items != m_items) {
        rebuildLayer(pixels, dpr, now);
        return;
    }
    QRegion dirty;
    if (l.translation != m_translation) {
        // A pan by whole device pixels moves the picture; the strips it uncovers are painted.
        const QPointF shift = (m_translation - l.translation) * dpr;
        const QPoint by(int(std::lround(shift.x())), int(std::lround(shift.y())));
        if (std::abs(shift.x() - by.x()) > 1e-6 || std::abs(shift.y() - by.y()) > 1e-6
            || std::abs(by.x()) >= pixels.width() || std::abs(by.y()) >= pixels.height()) {
            rebuildLayer(pixels, dpr, now);
            return;
        }
        shiftPixels(l.image, by);
        const QRect all(QPoint(0, 0), pixels);
        dirty = QRegion(all).subtracted(QRegion(all.translated(by)));
        l.translation = m_translation;
    }
    const QString lang = language();
    const bool recheck = m_looksStale || l.language != lang || (l.recheckAt && now >= *l.recheckAt)
                         || (now.isValid() && l.checkedAt.isValid() && now < l.checkedAt);
    if (recheck || !m_touched.isEmpty()) {
        std::optional<QDateTime> next;
        for (int i = 0; i < m_placed.size(); ++i) {
            if (!recheck && !m_touched.contains(m_placed[i].id))
                continue;
            const FloorTableShape shape = shapeOf(i, now, lang);
            QString look = shape.lookKey();
            if (look != l.looks[i]) {
                dirty += tableArea(i);
                l.looks[i] = std::move(look);
            }
            if (recheck)
                if (const std::optional<QDateTime> at = shape.nextChangeAt();
                    at && (!next || *at < *next))
                    next = at;
        }
        if (recheck) {
            l.recheckAt = next;
            l.checkedAt = now;
            l.language = lang;
            m_looksStale = false;
        }
        m_touched.clear();
    }
    if (!dirty.isEmpty())
        repaintLayer(dirty, now);
}

void FloorPlanView::rebuildLayer(const QSize &pixels, double dpr, const QDateTime &now) const
{
    Layer &l = m_layer;
    if (l.image.size() != pixels)
        l.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    l.image.setDevicePixelRatio(dpr);
    l.image.fill(Qt::transparent);
    l.dpr = dpr;
    l.zoom = m_zoom;
    l.translation = m_translation;
    l.scale = m_scale;
    l.box = m_box;
    l.items = m_items;
    l.language = language();
    l.looks.clear();
    std::optional<QDateTime> next;
    for (int i = 0; i < m_placed.size(); ++i) {
        const FloorTableShape shape = shapeOf(i, now, l.language);
        l.looks.append(shape.lookKey());
        if (const std::optional<QDateTime> at = shape.nextChangeAt(); at && (!next || *at < *next))
            next = at;
    }
    l.recheckAt = next;
    l.checkedAt = now;
    m_looksStale = false;
    m_touched.clear();
    if (pixels.isEmpty())
        return;
    QPainter q(&l.image);
    const QRectF all(QPointF(0, 0), QSizeF(pixels) / dpr);
    paintItems(
        q, [&](const QRectF &r) { return r.intersects(all); }, now, l.language);
}

void FloorPlanView::repaintLayer(const QRegion &pixels, const QDateTime &now) const
{
    Layer &l = m_layer;
    const double dpr = l.dpr;
    QPainter q(&l.image);
    // The painter works in widget coordinates: the region goes there, grown to whole units.
    QRegion widgetRegion;
    for (const QRect &r : pixels)
        widgetRegion += QRectF(QPointF(r.topLeft()) / dpr, QSizeF(r.size()) / dpr).toAlignedRect();
    q.setClipRegion(widgetRegion);
    q.setCompositionMode(QPainter::CompositionMode_Source);
    q.fillRect(widgetRegion.boundingRect(), Qt::transparent);
    q.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintItems(
        q,
        [&](const QRectF &r) {
            const QRectF inside = r.intersected(QRectF(widgetRegion.boundingRect()));
            return !inside.isEmpty() && widgetRegion.intersects(inside.toAlignedRect());
        },
        now,
        l.language);
}

QRect FloorPlanView::tableArea(int index) const
{
    const double margin = shapeOverhang(m_scale) + 2;
    const QRectF area
        = transformation().mapRect(rotatedBounds(tableBox(index), m_placed[index].rotation)
                                       .adjusted(-margin, -margin, margin, margin));
    const double dpr = m_layer.dpr;
    const QRectF pixels(area.topLeft() * dpr, area.size() * dpr);
    // Clamped to the picture before it turns into whole pixels (a bad feed's giant table).
    const QRectF inside = pixels.intersected(QRectF(m_layer.image.rect()));
    return inside.isEmpty() ? QRect() : inside.toAlignedRect();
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
    if (m_pressedId)
        m_touched.insert(*m_pressedId);
    m_pressedId = std::move(id);
    if (m_pressedId)
        m_touched.insert(*m_pressedId);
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
    if (event->type() == QEvent::LanguageChange) {
        m_looksStale = true; // the tables' texts come from the current language
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace tovu
