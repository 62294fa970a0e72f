#pragma once

// The read-only live plan of one hall: fits the hall's drawing into the widget, paints the grid,
// the decorative objects layer by layer and the tables above them with their live state, zooms
// (wheel, pinch, double click) and pans (drag) between scales 1 and 6, shows a pressed table and
// reports a tapped one. One widget paints everything; nothing is a widget per item. The painted
// plan is kept as one picture at the current size, zoom and pan: a later paint copies it and
// redraws only the tables whose look changed, and a pan moves it and draws the uncovered strips.
// A new picture (first show, a new size or zoom) is painted in bands of rows on a few threads.

#include "api_menu.h"
#include "api_records.h"
#include "floor_shapes.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QSet>
#include <QTimer>
#include <QTransform>
#include <QWidget>

#include <boost/json.hpp>

#include <functional>
#include <optional>
#include <vector>

namespace tovu {

class FloorPlanView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr double MinZoom = 1;
    static constexpr double MaxZoom = 6;
    static constexpr double DoubleTapZoom = 2.5;

    explicit FloorPlanView(QWidget *parent = nullptr);

    // At most how many bands, each on a thread, a new picture of a plan is painted in (up to 4,
    // as many as there are cores); 1 paints it on the view's thread alone.
    static void setMaxPaintBands(int bands);

    // The hall's tables (only placed ones are drawn) and its objects, already filtered by hall.
    // Zoom and pan stay as they are.
    void setItems(QList<MenuTable> tables, QList<FloorObject> objects);
    // Summary rows and bookings by table id.
    void setLive(QHash<QString, boost::json::object> rows,
                 QHash<QString, TableReservation> reservations);
    void setUserId(const QString &userId);
    void setCurrency(const QString &currency);
    void setDimOthers(bool dim);
    void setOnTap(std::function<void(const MenuTable &)> onTap);
    // The clock behind the minutes open and the booking badges' colour.
    void setClock(std::function<QDateTime()> clock);
    // How long a tap waits for a second one before it counts (the double-click interval unless
    // set).
    void setTapDelay(int ms);

    // ---- Geometry, for the owner and for tests
    // The drawing's bounds in plan units.
    QRectF bounds() const;
    // Screen pixels per plan unit before zooming.
    double scale() const;
    // Where the plan's box lies in the widget before zooming.
    QRectF planBox() const;
    QTransform transformation() const;
    void setTransformation(double zoom, QPointF translation);
    // The current zoom (1 = fitted).
    double zoom() const { return m_zoom; }
    QPointF translation() const { return m_translation; }

    // Zooms to `target` (clamped to 1..6) about `focal` (widget coordinates; the centre when
    // none) so that the plan point under it stays put; close to 1 it returns to the fit.
    void zoomTo(double target, std::optional<QPointF> focal = std::nullopt);
    // The double tap: back to the fit above 1.5, else to 2.5, about the point.
    void doubleTapAt(const QPointF &point);
    void zoomBy(double factor, const QPointF &focal);
    void panBy(const QPointF &delta);

    // The placed tables in drawing order, and the objects in drawing order (layers 1 to 5).
    const QList<MenuTable> &placedTables() const { return m_placed; }
    const QList<FloorObject> &drawnObjects() const { return m_objects; }
    // A placed table's box in the widget before zooming (rotate it by the table's rotation).
    QRectF tableBox(int index) const;
    // The index of the top table whose turned box holds the widget point, or none.
    std::optional<int> tableAt(const QPointF &point) const;
    // The shape a placed table is drawn with now.
    FloorTableShape tableShape(int index) const;
    std::optional<QString> pressedTableId() const { return m_pressedId; }

    // Paints the plan; `exposed` is in widget coordinates.
    void paintPlan(QPainter &p, const QRect &exposed) const;
    // Whether the plan's picture for later paints exists (the first paint makes it).
    bool hasKeptPicture() const;

signals:
    void tableTapped(const MenuTable &table);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // A box of plan coordinates in the widget before zooming.
    QRectF boxInView(const QRectF &onPlan) const;
    // The fit follows the widget's size, also while it is hidden (a hidden widget's resize
    // arrives only when it is shown).
    void ensureLayout() const;
    void relayout() const;
    void clampTranslation();
    void setPressed(std::optional<QString> id);
    void fireTap();
    QString language() const;
    FloorTableShape shapeOf(int index, const QDateTime &now, const QString &language) const;
    QDateTime now() const;
    // A placed table's shape with its texts, made on the view's thread for the bands that paint
    // on others.
    struct PreparedTable
    {
        FloorTableShape shape;
        QList<ShapeTextLine> lines;
    };
    // Paints the floor and the items whose painted area passes `shows` (widget rectangles),
    // in the view's zoom and pan, onto a painter in widget coordinates. With `prepared` (one per
    // placed table) it reads nothing but the view's geometry and items, and may run on any
    // thread; `beforeTables` is called once the floor and the objects are painted, before
    // `prepared` is read.
    void paintItems(QPainter &p,
                    const std::function<bool(const QRectF &)> &shows,
                    const QDateTime &now,
                    const QString &language,
                    const QList<PreparedTable> *prepared = nullptr,
                    const std::function<void()> &beforeTables = {}) const;
    // Called with the rows (device pixels) of each band of a new picture once it is painted.
    using BandDone = std::function<void(const QRect &rows)>;
    // Brings the plan's picture up to date for a device of `dpr`.
    void updateLayer(double dpr, const QDateTime &now, const BandDone &bandDone = {}) const;
    void rebuildLayer(const QSize &pixels,
                      double dpr,
                      const QDateTime &now,
                      const BandDone &bandDone) const;
    void repaintLayer(const QRegion &pixels, const QDateTime &now) const;
    // Where `bands` bands of a picture `rows` device pixels high part: each with about its share
    // of the work, their edges where they cut through few items.
    std::vector<int> bandEdges(int bands, int rows, double dpr) const;
    // Where a placed table paints in the picture, in device pixels.
    QRect tableArea(int index) const;

    QList<MenuTable> m_tables;
    QList<MenuTable> m_placed;
    QList<FloorObject> m_objects;
    QHash<QString, boost::json::object> m_rows;
    QHash<QString, TableReservation> m_reservations;
    QString m_userId;
    QString m_currency;
    bool m_dimOthers = false;
    std::function<void(const MenuTable &)> m_onTap;
    std::function<QDateTime()> m_clock;

    mutable QRectF m_bounds;
    mutable double m_scale = 1;
    mutable QRectF m_box;
    mutable QSizeF m_viewport{-1, -1};
    mutable bool m_layoutDirty = true;

    double m_zoom = 1;
    QPointF m_translation;
    QPointF m_doubleTapAt;

    // The painted plan and what it was painted for.
    struct Layer
    {
        QImage image; // device pixels, the widget's size
        double dpr = 0;
        double zoom = 0;
        QPointF translation;
        double scale = 0;
        QRectF box;
        quint64 items = 0;
        QString language;
        QStringList looks;                  // each placed table's look key as painted
        std::optional<QDateTime> recheckAt; // when the clock may next change a look
        QDateTime checkedAt;
    };
    mutable Layer m_layer;
    quint64 m_items = 1;              // counts changes of the drawn items
    mutable bool m_looksStale = true; // a live input changed: compare every table's look
    mutable QSet<QString> m_touched;  // tables whose look to compare (a press, a release)

    std::optional<QString> m_pressedId;
    std::optional<QPointF> m_pressAt;
    std::optional<QPointF> m_lastDrag;
    bool m_dragging = false;
    QTimer m_tapTimer;
    std::optional<MenuTable> m_pendingTap;
};

} // namespace tovu
