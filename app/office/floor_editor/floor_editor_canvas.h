#pragma once

// The plan canvas of the floor editor: the hall on show over its grid, every item painted in one
// pass with the floor plan's shapes, the handles of a single selected item and the selection
// band. It tells presses, taps, long presses and drags apart by the platform's gesture hints and
// turns them into the document's intents. It shows no texts of its own.

#include "floor_editor_geometry.h"
#include "floor_editor_state.h"

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace tovu {

class FloorEditorCanvas final : public QWidget
{
    Q_OBJECT
public:
    explicit FloorEditorCanvas(FloorEditorState *state, QWidget *parent = nullptr);

    const floor_editor::CanvasLayout &layout() const { return m_layout; }
    // A plan point in this widget's pixels.
    QPointF pixelOf(const QPointF &planPoint) const;
    // The drawn selection band in plan units; none while no band is drawn.
    const std::optional<QRectF> &band() const { return m_band; }
    // The handle centres in this widget's pixels; none unless one item of the hall is selected.
    std::optional<floor_editor::HandleSpots> handles() const;
    // How often the grid has been painted anew (it is kept while the scale stays).
    int gridPaints() const { return m_gridPaints; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum class Target { None, Background, Item, Resize, Rotate };

    bool additive(Qt::KeyboardModifiers modifiers) const;
    void startDrag();
    void dragTo(const QPointF &pos, Qt::KeyboardModifiers modifiers);
    void endGesture();
    void longPressed();
    const QPixmap &grid();
    void paintPlan(QPainter &p);
    void paintHandles(QPainter &p) const;

    QPointer<FloorEditorState> m_state;
    floor_editor::CanvasLayout m_layout;
    QPixmap m_grid;
    QImage m_frame;
    double m_gridScale = -1;
    int m_gridPaints = 0;

    Target m_target = Target::None;
    std::optional<EditorId> m_item;
    QPointF m_pressPos;
    QPointF m_lastPos;
    Qt::KeyboardModifiers m_pressModifiers;
    bool m_dragging = false;
    bool m_longPressed = false;
    QTimer m_longPress;
    std::optional<QPointF> m_bandStart;
    std::optional<QRectF> m_band;
};

} // namespace tovu
