/*
 * Paints the plan and turns mouse input into calls on the editor state, whose `changed` signal
 * repaints the widget. A press picks a target: a handle, an item or the bare plan. Movement past
 * the platform's drag distance turns the press into a drag, which is applied move by move. The
 * release then snaps the result, selects by the band or counts as a tap, and endGesture clears
 * what the gesture left. The layout is set in resizeEvent; while its scale is zero, painting and
 * presses do nothing.
 */
#include "floor_editor_canvas.h"

#include "floor_shapes.h"
#include "kit_texts.h"
#include "locale_scope.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>

#include <cmath>

namespace tovu {

using namespace floor_editor;

namespace {

const QColor Accent(0x0A, 0x84, 0xFF);
const QColor GridFill(0x1E, 0x1E, 0x21);
const QColor GridMajor(0x34, 0x34, 0x3A);
const QColor GridMinor(0x2A, 0x2A, 0x2E);
const QColor GridEdge(0x45, 0x45, 0x4C);

// The scale is applied to the coordinates and not to the painter, so the lines keep their pixel
// width at every size. The integer loop keeps `v % 100` exact: with a step of 20, the lines at 0,
// 100, 200 and so on take the brighter colour and the four between them the dimmer one.
void paintGrid(QPainter &p, double scale)
{
    const QRectF area(0, 0, PlanWidth * scale, PlanHeight * scale);
    p.fillRect(area, GridFill);
    for (int v = 0; v <= int(PlanWidth); v += int(GridStep)) {
        p.setPen(QPen(v % 100 == 0 ? GridMajor : GridMinor, 1));
        p.drawLine(QPointF(v * scale, 0), QPointF(v * scale, area.height()));
    }
    for (int v = 0; v <= int(PlanHeight); v += int(GridStep)) {
        p.setPen(QPen(v % 100 == 0 ? GridMajor : GridMinor, 1));
        p.drawLine(QPointF(0, v * scale), QPointF(area.width(), v * scale));
    }
    p.setPen(QPen(GridEdge, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(area);
}

// A clockwise arrow round a circle's three quarters, on the 24-unit icon grid.
void paintRotateIcon(QPainter &p, const QPointF &centre, double size)
{
    p.save();
    p.translate(centre);
    p.scale(size / 24, size / 24);
    p.setPen(QPen(Accent, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Qt measures arcs in sixteenths of a degree, with negative spans running clockwise: this one
    // starts at the top and passes the right and the bottom to end at the left.
    p.drawArc(QRectF(-7, -7, 14, 14), 90 * 16, -270 * 16);
    QPainterPath head;
    head.moveTo(-1, -10.5);
    head.lineTo(3, -7);
    head.lineTo(-1, -3.5);
    p.drawPath(head);
    p.restore();
}

} // namespace

FloorEditorCanvas::FloorEditorCanvas(FloorEditorState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("floorEditorCanvas"));
    // The editor's shortcuts reach the screen through the canvas's focus.
    setAccessibleName(QStringLiteral("floor-editor-keys"));
    setFocusPolicy(Qt::StrongFocus);
    // Moves are only needed while a button is held, and those arrive without tracking.
    setMouseTracking(false);
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    connect(&m_longPress, &QTimer::timeout, this, &FloorEditorCanvas::longPressed);
    connect(state, &FloorEditorState::changed, this, qOverload<>(&QWidget::update));
    // The tables' seat lines are in the screen's language.
    kit_texts::onLocaleChange(this, [this] { update(); });
}

QPointF FloorEditorCanvas::pixelOf(const QPointF &planPoint) const
{
    return m_layout.area.topLeft() + planPoint * m_layout.scale;
}

// handleSpots answers in pixels within the plan area, so the area's corner is added here to get
// widget pixels, the ones mousePressEvent compares with the pointer. paintHandles leaves that
// offset out because its painter is already moved to the area.
std::optional<HandleSpots> FloorEditorCanvas::handles() const
{
    if (!m_state)
        return std::nullopt;
    const std::optional<EditorId> one = m_state->sel();
    if (!one)
        return std::nullopt;
    const std::optional<QRectF> box = m_state->boxOf(*one);
    if (!box)
        return std::nullopt;
    HandleSpots spots = handleSpots(*box, m_state->rotationOf(*one), m_layout.scale);
    spots.resize += m_layout.area.topLeft();
    spots.rotate += m_layout.area.topLeft();
    return spots;
}

void FloorEditorCanvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The grid is not repainted here: grid() notices the new scale at the next paint.
    m_layout = canvasLayout(QSizeF(size()));
}

const QPixmap &FloorEditorCanvas::grid()
{
    if (m_gridScale != m_layout.scale || m_grid.isNull()) {
        const qreal dpr = devicePixelRatioF();
        // One spare device pixel on each side keeps the outer half of the edge line from being cut
        // off. An area 600 wide at a pixel ratio of 2 gives 1202 pixels. paintPlan shifts the
        // pixmap back by the same one pixel.
        const QSize px(int(std::ceil(m_layout.area.width() * dpr)) + 2,
                       int(std::ceil(m_layout.area.height() * dpr)) + 2);
        m_grid = QPixmap(px);
        m_grid.setDevicePixelRatio(dpr);
        m_grid.fill(Qt::transparent);
        QPainter p(&m_grid);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(1 / dpr, 1 / dpr);
        paintGrid(p, m_layout.scale);
        m_gridScale = m_layout.scale;
        ++m_gridPaints;
    }
    return m_grid;
}

void FloorEditorCanvas::paintEvent(QPaintEvent *)
{
    if (!m_state || m_layout.scale <= 0)
        return;
    // The shapes lay their texts out in device pixels from the painter's world transform, which
    // misses a parent's offset when a window is rendered whole: the plan is painted into a frame
    // of its own and copied.
    const qreal dpr = devicePixelRatioF();
    const QSize px(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    // The frame is kept between paints and allocated again only when its size in device pixels
    // changes, so it has to be cleared before each use.
    if (m_frame.size() != px) {
        m_frame = QImage(px, QImage::Format_ARGB32_Premultiplied);
        m_frame.setDevicePixelRatio(dpr);
    }
    m_frame.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the frame is read for the copy to the widget.
        QPainter p(&m_frame);
        paintPlan(p);
    }
    QPainter(this).drawImage(QPointF(0, 0), m_frame);
}

// Paints from back to front: the grid, the items in the order hallItems gives them, the handles
// and last the band. An item later in that list therefore covers an earlier one.
void FloorEditorCanvas::paintPlan(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    const qreal dpr = devicePixelRatioF();
    p.drawPixmap(m_layout.area.topLeft() - QPointF(1 / dpr, 1 / dpr), grid());
    // From here on the painter's origin is the plan area's corner, which is what CanvasLayout::at
    // and handleSpots count from.
    p.translate(m_layout.area.topLeft());
    const double s = m_layout.scale;
    const QString language = LocaleScope::codeOf(this);
    for (EditorId id : m_state->hallItems()) {
        const bool selected = m_state->isSelected(id);
        p.save();
        if (const ETable *t = m_state->table(id)) {
            const QRectF box = m_layout.at(*t->box());
            // The turn is combined with the translation already set (`true`) instead of replacing
            // it; the restore at the end of the loop drops it before the next item.
            p.setWorldTransform(rotatedOnPlan(t->rotation, box), true);
            FloorTableShape shape;
            shape.table = t->view();
            shape.scale = s;
            shape.selected = selected;
            shape.language = language;
            shape.paint(p, box);
        } else if (const EObj *o = m_state->object(id)) {
            const QRectF box = m_layout.at(o->box());
            p.setWorldTransform(rotatedOnPlan(o->rotation, box), true);
            FloorObjectShape{o->view(), s, selected}.paint(p, box);
        }
        p.restore();
    }
    paintHandles(p);
    if (m_band) {
        const QRectF band = m_layout.at(*m_band);
        QColor fill = Accent;
        fill.setAlphaF(0.1);
        p.setPen(QPen(Accent, 1));
        p.setBrush(fill);
        p.drawRect(band);
    }
}

// Expects the painter to stand at the plan area's corner. It draws nothing unless the state names
// one selected item that has a box.
void FloorEditorCanvas::paintHandles(QPainter &p) const
{
    const std::optional<EditorId> one = m_state->sel();
    const std::optional<QRectF> box = one ? m_state->boxOf(*one) : std::nullopt;
    if (!box)
        return;
    const qint64 degrees = m_state->rotationOf(*one);
    const HandleSpots spots = handleSpots(*box, degrees, m_layout.scale);
    p.save();
    p.translate(spots.resize);
    // Only the square resize handle turns with the item; the round one is just moved to its turned
    // place.
    p.rotate(double(degrees));
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Accent);
    const double r = ResizeHandleSide / 2;
    p.drawRoundedRect(QRectF(-r, -r, ResizeHandleSide, ResizeHandleSide), 4, 4);
    p.restore();
    p.setPen(QPen(Accent, 2));
    p.setBrush(Qt::white);
    const double c = RotateHandleSide / 2;
    // The 2-pixel pen reaches 1 pixel beyond the radius, so a radius of 12 fills exactly the 26
    // pixels of RotateHandleSide.
    p.drawEllipse(spots.rotate, c - 1, c - 1);
    paintRotateIcon(p, spots.rotate, 16);
}

// Whether a press or a band adds to the selection instead of replacing it. A press is judged by
// the modifiers held when it began, a band by those held at its release.
bool FloorEditorCanvas::additive(Qt::KeyboardModifiers modifiers) const
{
    return (m_state && m_state->multiSelect())
           || (modifiers & (Qt::ShiftModifier | Qt::MetaModifier | Qt::ControlModifier));
}

// Selection happens at the press, so that a drag can move the item at once. Handles are tested
// before the plan's bounds and before the items, because a handle may stand outside the plan or
// over another item.
void FloorEditorCanvas::mousePressEvent(QMouseEvent *event)
{
    if (!m_state || event->button() != Qt::LeftButton || m_layout.scale <= 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPointF pos = event->position();
    m_pressPos = m_lastPos = pos;
    m_pressModifiers = event->modifiers();
    m_dragging = false;
    m_longPressed = false;
    m_target = Target::None;
    m_item.reset();
    if (const std::optional<HandleSpots> spots = handles()) {
        // The hit area is an upright square even when the item is turned: for a side of 22 the
        // pointer may be up to 11 pixels away along each axis.
        const auto within = [&pos](const QPointF &c, double side) {
            return std::abs(pos.x() - c.x()) <= side / 2 && std::abs(pos.y() - c.y()) <= side / 2;
        };
        if (within(spots->resize, ResizeHandleSide))
            m_target = Target::Resize;
        else if (within(spots->rotate, RotateHandleSide))
            m_target = Target::Rotate;
        if (m_target != Target::None) {
            m_item = m_state->sel();
            return;
        }
    }
    // A press on the margin leaves the target at None, which makes the following move and release
    // fall through to QWidget.
    if (!m_layout.area.contains(pos))
        return;
    m_item = m_state->itemAt(m_layout.toPlan(pos));
    if (!m_item) {
        m_target = Target::Background;
        return;
    }
    m_target = Target::Item;
    // A plain press on an item that is already selected changes nothing yet, so that a whole group
    // can be dragged by one of its members. If no drag follows, the release narrows the selection
    // to that item.
    if (additive(m_pressModifiers))
        m_state->toggle(*m_item);
    else if (!m_state->isSelected(*m_item))
        m_state->setSel(*m_item);
    m_longPress.start();
}

void FloorEditorCanvas::longPressed()
{
    if (!m_state || m_target != Target::Item || m_dragging || !m_item)
        return;
    // For the rest of the gesture this flag makes mouseMoveEvent ignore moves and keeps the
    // release from being taken for a tap.
    m_longPressed = true;
    m_state->toggle(*m_item);
}

// Runs once per drag, before the first change, so the state gets one checkpoint for the whole drag
// and not one for each move.
void FloorEditorCanvas::startDrag()
{
    m_dragging = true;
    m_longPress.stop();
    switch (m_target) {
    case Target::Item:
        // An additive press may just have toggled this item off; dragging it selects it again,
        // alone.
        if (!m_state->isSelected(*m_item))
            m_state->setSel(*m_item);
        m_state->checkpoint();
        break;
    case Target::Resize:
    case Target::Rotate:
        m_state->checkpoint();
        break;
    case Target::Background:
        // The band starts where the button went down, not where the pointer was when the drag
        // distance was reached.
        m_bandStart = m_layout.toPlan(m_pressPos);
        m_band = QRectF(*m_bandStart, QSizeF());
        update();
        break;
    case Target::None:
        break;
    }
}

void FloorEditorCanvas::dragTo(const QPointF &pos, Qt::KeyboardModifiers modifiers)
{
    // The step since the last move, in plan units. m_lastPos starts at the press, so the first
    // step also covers the distance it took to begin the drag.
    const QPointF moved = (pos - m_lastPos) / m_layout.scale;
    m_lastPos = pos;
    switch (m_target) {
    case Target::Item:
        m_state->moveSelection(moved);
        break;
    case Target::Resize:
        // The step is turned back into the item's own axes. For an item turned by 90 degrees, a
        // pointer moving 10 down gives (10, 0), so the width grows.
        if (m_item)
            m_state->resizeItem(*m_item, unrot(moved, double(m_state->rotationOf(*m_item))));
        break;
    case Target::Rotate:
        // Rotation follows the pointer's position and not its step, so rounding does not add up
        // over a drag.
        if (m_item)
            if (const std::optional<QRectF> box = m_state->boxOf(*m_item))
                m_state->setRotation(*m_item,
                                     rotationFromPointer(m_layout.toPlan(pos) - box->center(),
                                                         modifiers & Qt::ShiftModifier));
        break;
    case Target::Background:
        if (m_bandStart) {
            m_band = bandRect(*m_bandStart, m_layout.toPlan(pos));
            update();
        }
        break;
    case Target::None:
        break;
    }
}

void FloorEditorCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_state || m_target == Target::None || m_longPressed
        || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF pos = event->position();
    if (!m_dragging) {
        // Small movements of the hand stay a tap or a long press. Once m_dragging is set, the
        // distance is not checked again, even if the pointer returns.
        if ((pos - m_pressPos).manhattanLength()
            < QGuiApplication::styleHints()->startDragDistance())
            return;
        startDrag();
    }
    dragTo(pos, event->modifiers());
}

void FloorEditorCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_state || event->button() != Qt::LeftButton || m_target == Target::None) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_longPress.stop();
    if (m_dragging) {
        // A rotation needs no snap here, since rotationFromPointer already gave stepped angles
        // during the drag.
        switch (m_target) {
        case Target::Item:
            m_state->snapSelection();
            break;
        case Target::Resize:
            if (m_item)
                m_state->snapItem(*m_item);
            break;
        case Target::Background:
            if (m_band)
                m_state->selectBand(*m_band, additive(event->modifiers()));
            break;
        case Target::Rotate:
        case Target::None:
            break;
        }
    } else if (!m_longPressed) {
        // A tap on the bare plan clears the selection, whatever keys are held. A plain tap on one
        // item of a larger selection leaves only that item, which the press had put off.
        if (m_target == Target::Background)
            m_state->clearSelection();
        else if (m_target == Target::Item && !additive(m_pressModifiers)
                 && m_state->selection().size() > 1)
            m_state->setSel(*m_item);
    }
    endGesture();
}

void FloorEditorCanvas::endGesture()
{
    m_target = Target::None;
    m_item.reset();
    m_dragging = false;
    m_longPressed = false;
    m_bandStart.reset();
    m_band.reset();
    // Removes the band from view, as clearing it does not touch the state and so sends no
    // `changed`.
    update();
}

} // namespace tovu
