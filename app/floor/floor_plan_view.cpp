#include "floor_plan_view.h"

#include "floor_plan.h"
#include "locale_scope.h"

#include <QApplication>
#include <QGestureEvent>
#include <QMouseEvent>
#include <QMutex>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QStyleHints>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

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

// A new picture of the plan is painted in up to this many bands of rows at once, none of them
// thinner than the rows below.
constexpr int MaxPlanBands = 6;
constexpr int MinBandRows = 96;
int g_maxBands = MaxPlanBands;

// The threads that paint bands beside the view's own. They live as long as the application so
// that their fonts, and the glyphs drawn with those, are made once; they end before the
// application's fonts do.
QThreadPool *g_bandPool = nullptr;

QThreadPool &planBandPool()
{
    if (!g_bandPool) {
        g_bandPool = new QThreadPool;
        g_bandPool->setMaxThreadCount(MaxPlanBands - 1);
        g_bandPool->setExpiryTimeout(-1);
        qAddPostRoutine([] { delete std::exchange(g_bandPool, nullptr); });
    }
    return *g_bandPool;
}

int planBands(int rows)
{
    return std::clamp(
        std::min({QThread::idealThreadCount(), rows / MinBandRows, g_maxBands}), 1, MaxPlanBands);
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

void FloorPlanView::setMaxPaintBands(int bands)
{
    g_maxBands = std::clamp(bands, 1, MaxPlanBands);
}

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
    return boxInView(planRect(m_placed.at(index)));
}

QRectF FloorPlanView::boxInView(const QRectF &onPlan) const
{
    return QRectF(m_box.left() + (onPlan.left() - m_bounds.left()) * m_scale,
                  m_box.top() + (onPlan.top() - m_bounds.top()) * m_scale,
                  onPlan.width() * m_scale,
                  onPlan.height() * m_scale);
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
    // In UTC: the minutes open and the bookings compare moments, and a local time would be
    // turned to one through the time zone at every comparison.
    return m_clock ? m_clock().toUTC() : QDateTime::currentDateTimeUtc();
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
                               const QString &language,
                               const QList<PreparedTable> *prepared,
                               const std::function<void()> &beforeTables) const
{
    const QTransform view = transformation();
    const QTransform world = p.worldTransform();
    p.setWorldTransform(view, true);
    paintPlanFloor(p, m_box, m_scale);
    for (const FloorObject &o : m_objects) {
        const QRectF box = boxInView(planRect(o));
        const FloorObjectShape shape{o, m_scale, false};
        const double reach = shape.overhang(box.size());
        if (!shows(view.mapRect(
                rotatedBounds(box, o.rotation).adjusted(-reach, -reach, reach, reach))))
            continue;
        paintTurned(p, shape, box, o.rotation);
    }
    if (beforeTables)
        beforeTables();
    const double margin = shapeOverhang(m_scale);
    for (int i = 0; i < m_placed.size(); ++i) {
        const QRectF box = tableBox(i);
        if (!shows(view.mapRect(rotatedBounds(box, m_placed[i].rotation)
                                    .adjusted(-margin, -margin, margin, margin))))
            continue;
        const QTransform turned = p.worldTransform();
        p.setWorldTransform(rotatedOnPlan(m_placed[i].rotation, box), true);
        if (prepared) {
            const PreparedTable &table = prepared->at(i);
            table.shape.paint(p, box, table.lines);
        } else {
            shapeOf(i, now, language).paint(p, box);
        }
        p.setWorldTransform(turned);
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
    // A new picture is copied onto the device band by band, as each band is done.
    bool copied = false;
    updateLayer(dpr, at, [&](const QRect &rows) {
        p.drawImage(QRectF(QPointF(rows.topLeft()) / dpr, QSizeF(rows.size()) / dpr),
                    m_layer.image,
                    QRectF(rows));
        copied = true;
    });
    if (!copied)
        p.drawImage(QPointF(0, 0), m_layer.image);
    p.restore();
}

bool FloorPlanView::hasKeptPicture() const
{
    return !m_layer.image.isNull();
}

void FloorPlanView::updateLayer(double dpr, const QDateTime &now, const BandDone &bandDone) const
{
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    Layer &l = m_layer;
    if (l.image.size() != pixels || l.dpr != dpr || l.zoom != m_zoom || l.scale != m_scale
        || l.box != m_box || l.items != m_items) {
        rebuildLayer(pixels, dpr, now, bandDone);
        return;
    }
    QRegion dirty;
    if (l.translation != m_translation) {
        // A pan by whole device pixels moves the picture; the strips it uncovers are painted.
        const QPointF shift = (m_translation - l.translation) * dpr;
        const QPoint by(int(std::lround(shift.x())), int(std::lround(shift.y())));
        if (std::abs(shift.x() - by.x()) > 1e-6 || std::abs(shift.y() - by.y()) > 1e-6
            || std::abs(by.x()) >= pixels.width() || std::abs(by.y()) >= pixels.height()) {
            rebuildLayer(pixels, dpr, now, bandDone);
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

void FloorPlanView::rebuildLayer(const QSize &pixels,
                                 double dpr,
                                 const QDateTime &now,
                                 const BandDone &bandDone) const
{
    Layer &l = m_layer;
    if (l.image.size() != pixels)
        l.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    l.image.setDevicePixelRatio(dpr);
    l.dpr = dpr;
    l.zoom = m_zoom;
    l.translation = m_translation;
    l.scale = m_scale;
    l.box = m_box;
    l.items = m_items;
    l.language = language();
    m_looksStale = false;
    m_touched.clear();
    // The tables' shapes and texts are made here, on the view's thread; the bands only paint.
    QList<PreparedTable> tables;
    auto prepareTables = [&] {
        tables.reserve(m_placed.size());
        for (int i = 0; i < m_placed.size(); ++i) {
            PreparedTable table{shapeOf(i, now, l.language), {}};
            table.lines = table.shape.textLines();
            tables.append(std::move(table));
        }
    };
    // What each table looks like as painted, and when the clock may next change a look.
    auto keepLooks = [&] {
        l.looks.clear();
        std::optional<QDateTime> next;
        for (const PreparedTable &table : std::as_const(tables)) {
            l.looks.append(table.shape.lookKey(table.lines));
            if (const std::optional<QDateTime> at = table.shape.nextChangeAt();
                at && (!next || *at < *next))
                next = at;
        }
        l.recheckAt = next;
        l.checkedAt = now;
    };
    if (pixels.isEmpty()) {
        prepareTables();
        keepLooks();
        return;
    }
    // Bands of rows, each painted on a thread of its own into its part of the picture (the last
    // one on this thread): they share the shapes' kept pieces and shadows, and each item that
    // reaches into a band is painted there, cut at the band's edges.
    const int bands = planBands(pixels.height());
    uchar *bits = l.image.bits();
    const qsizetype line = l.image.bytesPerLine();
    const QImage::Format format = l.image.format();
    const std::vector<int> edges = bandEdges(bands, pixels.height(), dpr);
    // The other bands paint the floor and the objects while this thread makes the tables' shapes,
    // and wait for those before they paint the tables.
    QMutex readyLock;
    QWaitCondition readySignal;
    bool ready = false;
    const std::function<void()> waitForTables = [&] {
        QMutexLocker lock(&readyLock);
        while (!ready)
            readySignal.wait(&readyLock);
    };
    auto paintBand = [&, bits, line, format](int band, const std::function<void()> &beforeTables) {
        const int top = edges[size_t(band)];
        const int rows = edges[size_t(band) + 1] - top;
        QImage part(bits + top * line, pixels.width(), rows, line, format);
        part.setDevicePixelRatio(dpr);
        part.fill(Qt::transparent);
        QPainter q(&part);
        const QRectF area(0, top / dpr, pixels.width() / dpr, rows / dpr);
        q.translate(0, -top / dpr); // the part's own edges cut what reaches beyond them
        paintItems(
            q,
            [&](const QRectF &r) { return r.intersects(area); },
            now,
            l.language,
            &tables,
            beforeTables);
    };
    // The bands done on other threads, for this thread to hand on as they come.
    QMutex doneLock;
    QWaitCondition doneSignal;
    std::vector<int> finished;
    QThreadPool &pool = planBandPool();
    for (int band = 0; band + 1 < bands; ++band)
        pool.start([&, band] {
            paintBand(band, waitForTables);
            const QMutexLocker lock(&doneLock);
            finished.push_back(band);
            doneSignal.wakeOne();
        });
    auto handOn = [&](int band) {
        if (bandDone)
            bandDone(QRect(0,
                           edges[size_t(band)],
                           pixels.width(),
                           edges[size_t(band) + 1] - edges[size_t(band)]));
    };
    prepareTables();
    {
        const QMutexLocker lock(&readyLock);
        ready = true;
    }
    readySignal.wakeAll();
    paintBand(bands - 1, {});
    keepLooks();
    handOn(bands - 1);
    for (int waiting = bands - 1; waiting > 0; --waiting) {
        int band = 0;
        {
            QMutexLocker lock(&doneLock);
            while (finished.empty())
                doneSignal.wait(&doneLock);
            band = finished.back();
            finished.pop_back();
        }
        handOn(band);
    }
}

std::vector<int> FloorPlanView::bandEdges(int bands, int rows, double dpr) const
{
    // What painting costs, roughly, in microseconds: each row of the floor, each object and each
    // table (chairs, box and texts).
    constexpr double RowCost = 1.3;
    constexpr double ObjectCost = 50;
    constexpr double TableCost = 90;
    // Per row: the cost of what is painted there, and of what an edge there would cut (such an
    // item is painted in both bands). Items are spread evenly over their rows.
    std::vector<double> spread(size_t(rows) + 1, 0.0);
    std::vector<double> cut(size_t(rows) + 1, 0.0);
    const QTransform view = transformation();
    auto add = [&](const QRectF &area, double cost) {
        const QRectF pixels = view.mapRect(area);
        const int from = std::clamp(int(std::floor(pixels.top() * dpr)), 0, rows);
        const int to = std::clamp(int(std::ceil(pixels.bottom() * dpr)), 0, rows);
        if (to <= from)
            return;
        spread[size_t(from)] += cost / (to - from);
        spread[size_t(to)] -= cost / (to - from);
        if (to - from > 1) {
            cut[size_t(from) + 1] += cost;
            cut[size_t(to)] -= cost;
        }
    };
    for (const FloorObject &o : m_objects) {
        const QRectF box = boxInView(planRect(o));
        const double reach = FloorObjectShape{o, m_scale, false}.overhang(box.size());
        add(rotatedBounds(box, o.rotation).adjusted(-reach, -reach, reach, reach), ObjectCost);
    }
    const double margin = shapeOverhang(m_scale);
    for (int i = 0; i < m_placed.size(); ++i)
        add(rotatedBounds(tableBox(i), m_placed[i].rotation)
                .adjusted(-margin, -margin, margin, margin),
            TableCost);
    // Running sums: the cost above each row, and what an edge at each row cuts.
    std::vector<double> above(size_t(rows) + 1, 0.0);
    double density = 0;
    double cutting = 0;
    for (int y = 0; y < rows; ++y) {
        density += spread[size_t(y)];
        above[size_t(y) + 1] = above[size_t(y)] + density + RowCost;
        cutting += cut[size_t(y)];
        cut[size_t(y)] = cutting;
    }
    // Each edge near where its share of the cost ends, moved to where it cuts the least: the
    // work an edge adds is what it cuts plus how far its band is off its share.
    std::vector<int> edges{0};
    const double total = above[size_t(rows)];
    const int reachRows = std::max(1, rows / (3 * bands));
    for (int k = 1; k < bands; ++k) {
        const double share = total * k / bands;
        const int aim = int(std::lower_bound(above.begin(), above.end(), share) - above.begin());
        const int low = std::max(edges.back() + 1, aim - reachRows);
        const int high = std::min(rows - (bands - k), aim + reachRows);
        int best = std::clamp(aim, low, std::max(low, high));
        double bestCost = std::numeric_limits<double>::infinity();
        for (int y = low; y <= high; ++y) {
            const double cost = cut[size_t(y)] + std::abs(above[size_t(y)] - share);
            if (cost < bestCost) {
                bestCost = cost;
                best = y;
            }
        }
        edges.push_back(std::min(best, rows - (bands - k)));
    }
    edges.push_back(rows);
    return edges;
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
