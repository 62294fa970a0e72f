/*
 * Holds the editable working copy of a floor plan (halls, tables, decor objects) along with the
 * current hall, the selection, the undo history and saving. load builds a fresh document from feed
 * rows, and edits then run through change, which records a checkpoint and hands over to live. live
 * applies the edit to m_doc, marks it dirty, prunes the selection and emits changed. Gesture edits
 * such as moveSelection and reshape call live directly, so their caller has to take a checkpoint
 * first if the gesture is to be undoable. While m_saving is set, change, live and the history
 * steps refuse to run; save sets it, sends saveBody and reloads from the offline store.
 */
#include "floor_editor_state.h"

#include "api_json.h"
#include "api_transport.h"
#include "floor_editor_geometry.h"
#include "floor_plan.h"
#include "i18n.h"
#include "offline_store.h"
#include "printer_units.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace tovu {

using namespace floor_editor;
using print::roundHalfAway;

namespace {

// Steady rather than wall-clock time, so that adjusting the system clock cannot stretch or cut
// short the coalescing window in checkpoint.
std::chrono::milliseconds steadyNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

// Only a missing value becomes null; an empty string is passed on as a string, so the two remain
// distinct in the request.
boost::json::value textOrNull(const std::optional<QString> &text)
{
    if (!text)
        return nullptr;
    return json::jstr(*text);
}

// Lets an unset font size or text rotation go out as null instead of a made-up number.
boost::json::value intOrNull(const std::optional<qint64> &v)
{
    if (!v)
        return nullptr;
    return *v;
}

// The default hall goes out as null.
template<typename Item>
void setBox(Item &item, const QRectF &box)
{
    item.x = box.x();
    item.y = box.y();
    item.width = box.width();
    item.height = box.height();
}

// Inside the document the default hall has the empty string as its key, and this turns that key
// into null for the request.
boost::json::value zoneValue(const QString &hall)
{
    if (hall.isEmpty())
        return nullptr;
    return json::jstr(hall);
}

} // namespace

// Gives the box before rotation. A table off the plan has no coordinates to dereference, so
// callers get nullopt and skip it.
std::optional<QRectF> ETable::box() const
{
    if (!onPlan())
        return std::nullopt;
    return QRectF(*x, *y, width, height);
}

// Turns the editor's fractional geometry into the whole units of a menu table. A table that was
// never saved has no id and gets an empty one here, and a table off the plan leaves x and y unset.
MenuTable ETable::view() const
{
    MenuTable t;
    t.id = id.value_or(QString());
    t.name = name;
    t.zone = zone;
    t.seats = seats;
    if (onPlan()) {
        t.x = roundHalfAway(*x);
        t.y = roundHalfAway(*y);
    }
    t.width = roundHalfAway(width);
    t.height = roundHalfAway(height);
    t.isRound = round;
    t.fontSize = fontSize;
    t.rotation = rotation;
    return t;
}

// Whole-unit counterpart of the editor object. hallItems also passes this view to decorLayer, so
// the fields copied here are the ones that function can judge by.
FloorObject EObj::view() const
{
    FloorObject o;
    o.zone = zone;
    o.kind = kind;
    o.label = label;
    o.x = roundHalfAway(x);
    o.y = roundHalfAway(y);
    o.width = roundHalfAway(width);
    o.height = roundHalfAway(height);
    o.color = color;
    o.fontSize = fontSize;
    o.rotation = rotation;
    o.textRotation = textRotation;
    o.image = image;
    return o;
}

// Copies the prepared arrays instead of moving them, so the same body can be turned into a request
// more than once.
boost::json::object FloorSaveBody::withUser(const QString &userId) const
{
    boost::json::array deleted;
    for (const QString &id : deletedTableIds)
        deleted.emplace_back(json::jstr(id));
    boost::json::object body;
    body.emplace("userId", json::jstr(userId));
    body.emplace("tables", tables);
    body.emplace("deletedTableIds", std::move(deleted));
    body.emplace("objects", objects);
    return body;
}

// Reads the digits at the very end of the trimmed name: "Table 12 " gives 12, while "T7b" gives
// nothing. A run of digits too long for qint64 fails the conversion and counts as no number.
std::optional<qint64> trailingNumber(const QString &name)
{
    static const QRegularExpression digits(QStringLiteral("(\\d+)$"));
    const QRegularExpressionMatch m = digits.match(name.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 n = m.captured(1).toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// The first string is the tool key that decorPreset looks up, the second the kind stored in the
// object, so several tools can share one kind. The closing flag decides whether addObject keeps a
// label. The empty colour of "text" makes addObject leave the object's colour unset.
const QList<DecorPreset> &decorPresets()
{
    // Colours and proportions decide how the painter draws each kind (a thin dark rect is a wall).
    static const QList<DecorPreset> presets{
        {QStringLiteral("wall"), QStringLiteral("rect"), 300, 12, QStringLiteral("#55555C"), false},
        {QStringLiteral("window"),
         QStringLiteral("rect"),
         160,
         12,
         QStringLiteral("#7DD3FC"),
         false},
        {QStringLiteral("door"), QStringLiteral("rect"), 80, 12, QStringLiteral("#C9A27A"), false},
        {QStringLiteral("column"),
         QStringLiteral("circle"),
         40,
         40,
         QStringLiteral("#55555C"),
         false},
        {QStringLiteral("area"), QStringLiteral("rect"), 240, 120, QStringLiteral("#6D28D9"), true},
        {QStringLiteral("half"), QStringLiteral("half"), 240, 120, QStringLiteral("#6D28D9"), true},
        {QStringLiteral("bar"), QStringLiteral("rect"), 260, 60, QStringLiteral("#8B5E3C"), true},
        {QStringLiteral("plant"),
         QStringLiteral("circle"),
         44,
         44,
         QStringLiteral("#2F855A"),
         false},
        {QStringLiteral("text"), QStringLiteral("label"), 200, 40, QString(), true},
    };
    return presets;
}

// Returns a copy of the matching preset, or nullopt when the tool is not one that places decor.
std::optional<DecorPreset> decorPreset(QStringView tool)
{
    for (const DecorPreset &p : decorPresets())
        if (p.tool == tool)
            return p;
    return std::nullopt;
}

FloorEditorState::FloorEditorState(QObject *parent)
    : QObject(parent)
    , m_clock(steadyNow)
{
    // Starts with the default hall in the list, because restore falls back on halls.first()
    // without testing for an empty list.
    m_doc.halls = {QString()};
}

// ---- Loading

void FloorEditorState::load(const QList<MenuTable> &tables, const QList<FloorObject> &objects)
{
    // The document is built aside and replaces m_doc in one move. Items receive new keys on each
    // load, which is why the selection and the history, both tied to the old keys, are dropped
    // below.
    FloorDocument doc;
    doc.halls = hallKeys(tables, objects);
    const QString first = doc.halls.isEmpty() ? QString() : doc.halls.first();
    if (doc.halls.isEmpty())
        doc.halls = {QString()};
    // A reload keeps the user in the current hall as long as the new plan still has it.
    if (!doc.halls.contains(m_hall))
        m_hall = doc.halls.first();
    for (const MenuTable &t : tables) {
        ETable e;
        e.key = newKey();
        e.id = t.id;
        e.name = t.name;
        e.zone = hallOf(t.zone);
        e.seats = t.seats;
        // A table with one coordinate only cannot be drawn: it loads off the plan.
        if (t.x && t.y) {
            e.x = double(*t.x);
            e.y = double(*t.y);
        }
        e.width = double(t.width);
        e.height = double(t.height);
        e.round = t.isRound;
        e.fontSize = t.fontSize;
        e.rotation = t.rotation;
        doc.tables << e;
    }
    for (const FloorObject &o : objects) {
        EObj e;
        e.key = newKey();
        // An object without a hall is saved into the plan's first hall.
        e.zone = o.zone.value_or(first);
        e.kind = o.kind;
        e.label = o.label;
        e.x = double(o.x);
        e.y = double(o.y);
        e.width = double(o.width);
        e.height = double(o.height);
        e.color = o.color;
        e.fontSize = o.fontSize;
        e.rotation = o.rotation;
        e.textRotation = o.textRotation;
        e.image = o.image;
        doc.objects << e;
    }
    // The new document starts with no deletedTableIds, so deletions waiting for a save are
    // forgotten here too.
    m_doc = std::move(doc);
    m_undo.clear();
    m_redo.clear();
    // With the history gone, an edit right after a load must open a step of its own.
    m_lastCheckpoint.reset();
    m_selection.clear();
    m_dirty = false;
    emit changed();
}

// Without a stored menu an empty plan is loaded, so nothing of the previous document stays behind.
void FloorEditorState::loadFromStore()
{
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    if (menu)
        load(menu->tables, menu->floorObjects);
    else
        load({}, {});
}

// ---- Reading

const ETable *FloorEditorState::table(EditorId id) const
{
    // The pointer reaches into m_doc.tables and goes stale once that list is changed or replaced.
    // Copy what is needed before adding or removing tables.
    for (const ETable &t : m_doc.tables)
        if (t.key == id)
            return &t;
    return nullptr;
}

const EObj *FloorEditorState::object(EditorId id) const
{
    for (const EObj &o : m_doc.objects)
        if (o.key == id)
            return &o;
    return nullptr;
}

// Iterating the non-const list detaches it from the copies held by the undo history, so writing
// through the pointer leaves the snapshots intact. Do not keep the pointer across a checkpoint,
// which shares the list again.
ETable *FloorEditorState::tableRef(EditorId id)
{
    for (ETable &t : m_doc.tables)
        if (t.key == id)
            return &t;
    return nullptr;
}

// Same rule as tableRef: fetch the pointer inside the edit, after the checkpoint, and drop it when
// the edit ends.
EObj *FloorEditorState::objectRef(EditorId id)
{
    for (EObj &o : m_doc.objects)
        if (o.key == id)
            return &o;
    return nullptr;
}

// nullopt covers both an unknown id and a table off the plan. The box is unrotated, so callers
// that need the visible outline combine it with rotationOf.
std::optional<QRectF> FloorEditorState::boxOf(EditorId id) const
{
    if (const ETable *t = table(id))
        return t->box();
    if (const EObj *o = object(id))
        return o->box();
    return std::nullopt;
}

// An unknown id gives 0, the same as an item that is not turned.
qint64 FloorEditorState::rotationOf(EditorId id) const
{
    if (const ETable *t = table(id))
        return t->rotation;
    if (const EObj *o = object(id))
        return o->rotation;
    return 0;
}

bool FloorEditorState::isUnderlay(EditorId id) const
{
    const EObj *o = object(id);
    return o && o->isUnderlay();
}

// Lists what lies on the current hall from bottom to top: underlay, decor by layer, then tables.
// Tables off the plan are left out. The selection methods use this list as the test of what may be
// selected, and itemAt relies on its order.
QList<EditorId> FloorEditorState::hallItems() const
{
    QList<EditorId> out;
    for (const EObj &o : m_doc.objects)
        if (o.zone == m_hall && o.isUnderlay())
            out << o.key;
    // Layers are worked out once per object, since view() builds a whole copy and the loop below
    // passes over the objects six times.
    QList<int> layers;
    layers.reserve(m_doc.objects.size());
    for (const EObj &o : m_doc.objects)
        layers << decorLayer(o.view());
    // One pass per layer keeps document order among objects of the same layer. An object whose
    // layer lay outside 0 to 5 would not be listed.
    for (int layer = 0; layer <= 5; ++layer)
        for (qsizetype i = 0; i < m_doc.objects.size(); ++i) {
            const EObj &o = m_doc.objects[i];
            if (o.zone == m_hall && !o.isUnderlay() && layers[i] == layer)
                out << o.key;
        }
    for (const ETable &t : m_doc.tables)
        if (t.zone == m_hall && t.onPlan())
            out << t.key;
    return out;
}

// Walks the list backwards so that the topmost item under the point wins. The underlay is passed
// over unless moving it is switched on; otherwise a click on bare floor would pick up the
// background picture.
std::optional<EditorId> FloorEditorState::itemAt(const QPointF &planPoint) const
{
    const QList<EditorId> items = hallItems();
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        if (isUnderlay(*it) && !m_moveUnderlay)
            continue;
        const std::optional<QRectF> box = boxOf(*it);
        if (box && hitsBox(*box, rotationOf(*it), planPoint))
            return *it;
    }
    return std::nullopt;
}

// ---- Selection

std::optional<EditorId> FloorEditorState::sel() const
{
    // Several selected items give nullopt just as none do, so a caller holding a value knows it is
    // the whole selection.
    if (m_selection.size() != 1)
        return std::nullopt;
    return m_selection.first();
}

// An id that is not on the current hall's plan ends in an empty selection, not in the previous
// one.
void FloorEditorState::setSel(std::optional<EditorId> id)
{
    m_selection.clear();
    if (id && hallItems().contains(*id))
        m_selection << *id;
    emit changed();
}

// Removing needs no check, but adding does: an id that hallItems does not list is ignored, and
// changed is not emitted.
void FloorEditorState::toggle(EditorId id)
{
    if (m_selection.removeOne(id)) {
        emit changed();
        return;
    }
    if (hallItems().contains(id)) {
        m_selection << id;
        emit changed();
    }
}

// The underlay is left out, so dragging everything at once does not take the background along.
void FloorEditorState::selectAll()
{
    m_selection.clear();
    for (EditorId id : hallItems())
        if (!isUnderlay(id))
            m_selection << id;
    emit changed();
}

void FloorEditorState::clearSelection()
{
    if (m_selection.isEmpty())
        return;
    m_selection.clear();
    emit changed();
}

// With additive set, the band extends the existing selection. Items already selected are skipped,
// which keeps each id in the list once; sel depends on that because it counts entries.
void FloorEditorState::selectBand(const QRectF &band, bool additive)
{
    if (!additive)
        m_selection.clear();
    for (EditorId id : hallItems()) {
        if (isUnderlay(id) || m_selection.contains(id))
            continue;
        const std::optional<QRectF> box = boxOf(id);
        if (box && bandTakes(band, *box, rotationOf(id)))
            m_selection << id;
    }
    emit changed();
}

void FloorEditorState::setMultiSelect(bool on)
{
    m_multiSelect = on;
    emit changed();
}

// Changes only the switch; setMoveUnderlayFromPanel is the variant that also adjusts the
// selection.
void FloorEditorState::setMoveUnderlay(bool on)
{
    m_moveUnderlay = on;
    emit changed();
}

// The selected items belong to the hall being left, so the selection is emptied. A hall that is
// not in the document is ignored.
void FloorEditorState::setCurrentHall(const QString &hall)
{
    if (!m_doc.halls.contains(hall))
        return;
    m_hall = hall;
    m_selection.clear();
    emit changed();
}

// Drops ids whose items were deleted, taken off the plan or moved to another hall, and keeps the
// order of the rest. It tests against m_hall, so an edit that changes the hall must set m_hall
// before live gets here.
void FloorEditorState::pruneSelection()
{
    const QList<EditorId> items = hallItems();
    m_selection.removeIf([&items](EditorId id) { return !items.contains(id); });
}

// ---- Changes

bool FloorEditorState::change(const Edit &edit, bool coalesce)
{
    // Refusing has to come before the checkpoint; otherwise a blocked edit would still add an undo
    // step and wipe the redo list. The result tells callers whether the edit ran, and so whether a
    // new item can be selected.
    if (m_saving)
        return false;
    checkpoint(coalesce);
    return live(edit);
}

// Applies an edit without touching the history, which suits the many small steps of a drag. The
// edit gets m_doc itself, so code inside it that reads through table() or object() sees its own
// changes.
bool FloorEditorState::live(const Edit &edit)
{
    if (m_saving)
        return false;
    edit(m_doc);
    m_dirty = true;
    pruneSelection();
    emit changed();
    return true;
}

// Must run before the edit, because it stores the state that undo returns to.
void FloorEditorState::checkpoint(bool coalesce)
{
    const std::chrono::milliseconds now = m_clock();
    // Each coalesced call renews the time, so a run of edits spaced closer than CoalesceWindow
    // stays one undo step however long it lasts. Returning early leaves the redo list alone, as
    // the first call of the run has already cleared it.
    if (coalesce && m_lastCheckpoint && now - *m_lastCheckpoint < CoalesceWindow) {
        m_lastCheckpoint = now;
        return;
    }
    // A step that does not coalesce clears the time, so typing right after a delete, for example,
    // opens its own step instead of merging with the deletion.
    m_lastCheckpoint = coalesce ? std::optional(now) : std::nullopt;
    m_undo << snapshot();
    // Once the bound is reached the oldest steps are dropped first.
    while (m_undo.size() > MaxUndoSteps)
        m_undo.removeFirst();
    m_redo.clear();
}

// Includes the hall, so that undo also brings the user back to where the edit was made. The lists
// are implicitly shared, so their items are copied only when one side is next modified.
FloorSnapshot FloorEditorState::snapshot() const
{
    return {m_doc, m_hall};
}

// Ids in the selection may not exist in the restored document, so it is emptied. The plan is
// marked dirty without being compared to the last saved one. Nothing is emitted here; stepHistory
// does that.
void FloorEditorState::restore(const FloorSnapshot &snapshot)
{
    m_doc = snapshot.document;
    m_hall = m_doc.halls.contains(snapshot.hall) ? snapshot.hall : m_doc.halls.first();
    m_selection.clear();
    m_dirty = true;
}

// Moves one step between the two lists: the present state goes to one before the last snapshot of
// the other replaces it, so undo and redo mirror each other. Resetting the checkpoint time makes
// the next edit open a new step.
void FloorEditorState::stepHistory(QList<FloorSnapshot> &from, QList<FloorSnapshot> &to)
{
    if (m_saving || from.isEmpty())
        return;
    to << snapshot();
    restore(from.takeLast());
    m_lastCheckpoint.reset();
    emit changed();
}

void FloorEditorState::undo()
{
    stepHistory(m_undo, m_redo);
}

void FloorEditorState::redo()
{
    // Never past the bound: every redo follows an undo.
    stepHistory(m_redo, m_undo);
}

// ---- Gestures' edits

void FloorEditorState::moveSelection(const QPointF &delta)
{
    // Items without a box, such as tables off the plan, neither limit the move nor take part in
    // it.
    QList<QRectF> boxes;
    for (EditorId id : m_selection)
        if (const std::optional<QRectF> box = boxOf(id))
            boxes << *box;
    // All boxes are limited together and share one delta, so the items of a group keep their
    // distances when the move is cut short.
    const QPointF d = limitMove(boxes, delta);
    const QList<EditorId> selected = m_selection;
    live([&](FloorDocument &doc) {
        for (ETable &t : doc.tables)
            if (t.onPlan() && selected.contains(t.key)) {
                *t.x += d.x();
                *t.y += d.y();
            }
        for (EObj &o : doc.objects)
            if (selected.contains(o.key)) {
                o.x += d.x();
                o.y += d.y();
            }
    });
}

// Shared path of snapping and resizing. The callback gets the current box, the rotation, whether
// the item is a table, and whether its sides must stay equal, and returns the new box. A table off
// the plan has no box and is not reshaped.
void FloorEditorState::reshape(EditorId id, const Reshape &shape)
{
    live([&](FloorDocument &) {
        if (ETable *t = tableRef(id); t && t->onPlan())
            setBox(*t, shape(*t->box(), t->rotation, true, t->round));
        else if (EObj *o = objectRef(id))
            setBox(*o, shape(o->box(), o->rotation, false, o->kind == u"circle"));
    });
}

void FloorEditorState::snapItem(EditorId id)
{
    reshape(id, [](const QRectF &box, qint64, bool table, bool square) {
        return snapBox(box, table ? TableSnapMinSide : ObjectSnapMinSide, square);
    });
}

// Iterates over a copy, because each snapItem ends in live, which prunes m_selection while the
// loop is running.
void FloorEditorState::snapSelection()
{
    for (EditorId id : QList<EditorId>(m_selection))
        snapItem(id);
}

// The delta applies to the box as it is at the time of the call, so successive calls add up; pass
// the step since the last call, not the distance from the start of the drag.
void FloorEditorState::resizeItem(EditorId id, const QPointF &delta)
{
    reshape(id, [&delta](const QRectF &box, qint64 rotation, bool table, bool square) {
        return resizeBox(
            box, double(rotation), delta, table ? TableMinSide : ObjectMinSide, square);
    });
}

// Sets an absolute angle rather than adding to the old one. No box is needed, so it also works on
// a table off the plan.
void FloorEditorState::setRotation(EditorId id, qint64 degrees)
{
    live([&](FloorDocument &) {
        if (ETable *t = tableRef(id))
            t->rotation = normalisedDegrees(degrees);
        else if (EObj *o = objectRef(id))
            o->rotation = normalisedDegrees(degrees);
    });
}

// An empty selection returns early, so no undo step is recorded that would change nothing.
void FloorEditorState::deleteSelection()
{
    if (m_selection.isEmpty())
        return;
    const QList<EditorId> selected = m_selection;
    change([&selected](FloorDocument &doc) {
        doc.tables.removeIf([&](const ETable &t) {
            if (!selected.contains(t.key))
                return false;
            // Only a table with an id exists in the feed and has to be reported as deleted; a new
            // one just disappears. The list is part of the document, so undo restores the table
            // and withdraws its id together.
            if (t.id && !t.id->isEmpty() && !doc.deletedTableIds.contains(*t.id))
                doc.deletedTableIds << *t.id;
            return true;
        });
        doc.objects.removeIf([&](const EObj &o) { return selected.contains(o.key); });
    });
}

// ---- Adding and removing

namespace {

constexpr double TableWidth = 100;
constexpr double TableHeight = 80;
constexpr double RoundSide = 90;
constexpr qint64 NewTableSeats = 4;
// Serves both as the grid step of the search and as the first position tried on each axis.
constexpr double SpotStep = 20;
constexpr double SpotMargin = 10;
// The right and bottom edges of a proposed spot may reach these two limits but not pass them.
constexpr double SpotRight = 990;
constexpr double SpotBottom = 690;
constexpr double CopyShift = 20;

// Touching edges do not overlap.
bool overlaps(const QRectF &a, const QRectF &b)
{
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom()
           && b.top() < a.bottom();
}

// Each box is grown by SpotMargin on all sides, so a spot that merely clears the grown box still
// keeps that distance from the item. Rotation is not taken into account, and tables off the plan
// take up no room.
QList<QRectF> boxesOf(const FloorDocument &doc, const QString &hall)
{
    const QMarginsF grow(SpotMargin, SpotMargin, SpotMargin, SpotMargin);
    QList<QRectF> out;
    for (const ETable &t : doc.tables)
        if (t.zone == hall && t.onPlan())
            out << t.box()->marginsAdded(grow);
    for (const EObj &o : doc.objects)
        if (o.zone == hall)
            out << o.box().marginsAdded(grow);
    return out;
}

// Tries grid positions row by row from the top left. In an empty hall the result is (20, 20). With
// a 100 by 80 table there, its grown box spans x from 10 to 130, so x = 120 still overlaps and the
// next table of that size goes to (140, 20).
QPointF spotIn(const FloorDocument &doc, const QString &hall, double width, double height)
{
    const QList<QRectF> boxes = boxesOf(doc, hall);
    for (double y = SpotStep; y + height <= SpotBottom; y += SpotStep)
        for (double x = SpotStep; x + width <= SpotRight; x += SpotStep) {
            const QRectF spot(x, y, width, height);
            if (std::none_of(boxes.cbegin(), boxes.cend(), [&spot](const QRectF &b) {
                    return overlaps(spot, b);
                }))
                return {x, y};
        }
    // With no free spot left the item still gets a position, the first one of the grid, where it
    // may cover others.
    return {SpotStep, SpotStep};
}

// Takes one more than the largest trailing number across all halls and does not fill gaps: tables
// ending in 1, 2 and 7 give 8. Names without a number count as 0, so an empty plan starts at 1.
qint64 nextNumberIn(const FloorDocument &doc)
{
    qint64 top = 0;
    for (const ETable &t : doc.tables)
        top = std::max(top, trailingNumber(t.name).value_or(0));
    // A name ending in the largest number still leaves room for a new table.
    return top == std::numeric_limits<qint64>::max() ? top : top + 1;
}

// The id stays unset, which makes saveBody send the table without one. Round tables use one side
// for both dimensions.
ETable newTable(
    EditorId key, const QString &name, const QString &hall, const QPointF &at, bool round)
{
    ETable t;
    t.key = key;
    t.name = name;
    t.zone = hall;
    t.seats = NewTableSeats;
    t.x = at.x();
    t.y = at.y();
    t.width = round ? RoundSide : TableWidth;
    t.height = round ? RoundSide : TableHeight;
    t.round = round;
    return t;
}

QString numbered(const QString &word, qint64 n)
{
    return word + QLatin1Char(' ') + QString::number(n);
}

} // namespace

QList<QRectF> FloorEditorState::hallBoxes() const
{
    return boxesOf(m_doc, m_hall);
}

QPointF FloorEditorState::freeSpot(double width, double height) const
{
    return spotIn(m_doc, m_hall, width, height);
}

void FloorEditorState::addTable(const QString &tableWord, bool round)
{
    const double side = round ? RoundSide : TableWidth;
    // Number and spot are worked out from the document before the table is in it; afterwards the
    // table would count itself.
    const ETable t = newTable(newKey(),
                              numbered(tableWord, nextTableNumber()),
                              m_hall,
                              freeSpot(side, round ? RoundSide : TableHeight),
                              round);
    // Selecting comes second, because setSel accepts only ids already on the plan. During a save
    // nothing is added and the selection stays as it was.
    if (change([&t](FloorDocument &doc) { doc.tables << t; }))
        setSel(t.key);
}

void FloorEditorState::addObject(const DecorPreset &preset, const std::optional<QString> &label)
{
    EObj o;
    o.key = newKey();
    o.zone = m_hall;
    o.kind = preset.kind;
    // A label handed in for a preset that takes none is dropped.
    if (preset.labelled)
        o.label = label;
    const QPointF at = freeSpot(preset.width, preset.height);
    o.x = at.x();
    o.y = at.y();
    o.width = preset.width;
    o.height = preset.height;
    if (!preset.color.isEmpty())
        o.color = preset.color;
    if (change([&o](FloorDocument &doc) { doc.objects << o; }))
        setSel(o.key);
}

void FloorEditorState::addBatch(qsizetype count, const QString &tableWord)
{
    if (count <= 0)
        return;
    const QString hall = m_hall;
    // The batch is a single change, so one undo removes all of it. Number and spot are taken from
    // doc anew in each round and thus include the tables just added: if the highest number is 7, a
    // batch of three gets 8, 9 and 10.
    change([&](FloorDocument &doc) {
        for (qsizetype i = 0; i < count; ++i)
            doc.tables << newTable(newKey(),
                                   numbered(tableWord, nextNumberIn(doc)),
                                   hall,
                                   spotIn(doc, hall, TableWidth, TableHeight),
                                   false);
    });
    clearSelection();
}

void FloorEditorState::duplicateSelection(const QString &tableWord)
{
    if (m_selection.isEmpty())
        return;
    const QList<EditorId> selected = m_selection;
    // A single table is copied to a free spot, while a group is shifted by CopyShift so that it
    // keeps its arrangement.
    const bool alone = selected.size() == 1;
    QList<EditorId> copies;
    const bool done = change([&](FloorDocument &doc) {
        for (EditorId id : selected) {
            if (const ETable *src = table(id)) {
                // Copied before anything is appended, since src points into the very list that the
                // append may reallocate.
                ETable t = *src;
                const QPointF at
                    = alone ? spotIn(doc, m_hall, t.width, t.height)
                            : QPointF(t.x.value_or(0) + CopyShift, t.y.value_or(0) + CopyShift);
                t.key = newKey();
                // Without this the copy would be saved under the original's id instead of as a
                // table of its own.
                t.id.reset();
                t.name = numbered(tableWord, nextNumberIn(doc));
                // A copy that would pass the right or bottom edge of the plan is pulled back until
                // it ends there.
                t.x = std::min(at.x(), PlanWidth - t.width);
                t.y = std::min(at.y(), PlanHeight - t.height);
                doc.tables << t;
                copies << t.key;
            } else if (const EObj *src = object(id); src && !src->isUnderlay()) {
                // Only decor gets here; the underlay is skipped, in keeping with placeUnderlay,
                // which leaves one per hall.
                EObj o = *src;
                o.key = newKey();
                o.x = std::min(o.x + CopyShift, PlanWidth - o.width);
                o.y = std::min(o.y + CopyShift, PlanHeight - o.height);
                doc.objects << o;
                copies << o.key;
            }
        }
    });
    if (!done)
        return;
    // live has already emitted changed with the originals still selected, so a second signal is
    // needed to announce the copies.
    m_selection = copies;
    pruneSelection();
    emit changed();
}

// ---- Panels

qint64 quarterTurn(qint64 degrees)
{
    return normalisedDegrees(degrees + 90);
}

// The leading nullopt is the choice of giving the object no colour of its own.
const QList<std::optional<QString>> &decorColours()
{
    static const QList<std::optional<QString>> colours{
        std::nullopt,
        QStringLiteral("#55555C"),
        QStringLiteral("#7DD3FC"),
        QStringLiteral("#C9A27A"),
        QStringLiteral("#2F855A"),
        QStringLiteral("#8B5E3C"),
        QStringLiteral("#6D28D9"),
        QStringLiteral("#0F766E"),
        QStringLiteral("#1D4ED8"),
        QStringLiteral("#B45309"),
        QStringLiteral("#BE123C"),
        QStringLiteral("#E5E7EB"),
    };
    return colours;
}

// A stored 90 counts as the vertical choice as well as TextVertical itself. Otherwise the values
// must match exactly, and two unset ones do match.
bool textDirectionChosen(std::optional<qint64> stored, std::optional<qint64> choice)
{
    if (choice == TextVertical && stored == 90)
        return true;
    return stored == choice;
}

// A round table needs equal sides, so its height follows the width.
void setTableWidth(ETable &table, double width)
{
    table.width = width;
    if (table.round)
        table.height = width;
}

// The width decides the size of the circle: a 100 by 80 table becomes 100 by 100. Switching back
// leaves the height as it is and does not bring back the 80.
void setTableRound(ETable &table, bool round)
{
    table.round = round;
    if (round)
        table.height = table.width;
}

// Applies the rule of setTableWidth to objects, where the kind "circle" takes the place of the
// round flag.
void setObjectWidth(EObj &object, double width)
{
    object.width = width;
    if (object.kind == u"circle")
        object.height = width;
}

// Blank text clears the label. Other text is kept untrimmed, so spaces typed at the end are not
// lost while the user is still writing.
std::optional<QString> labelFromText(const QString &text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return text;
}

// Coalesces, so a burst of keystrokes in a panel field becomes one undo step. An unknown id
// returns before that, since it would otherwise leave an empty step.
void FloorEditorState::editTable(EditorId id, const std::function<void(ETable &)> &edit)
{
    if (!table(id))
        return;
    change(
        [&](FloorDocument &doc) {
            // The table is searched again through doc rather than through the pointer found above:
            // the checkpoint has just shared the list with a snapshot, and this access detaches
            // it.
            for (ETable &t : doc.tables)
                if (t.key == id)
                    edit(t);
        },
        true);
}

void FloorEditorState::editObject(EditorId id, const std::function<void(EObj &)> &edit)
{
    if (!object(id))
        return;
    change(
        [&](FloorDocument &doc) {
            for (EObj &o : doc.objects)
                if (o.key == id)
                    edit(o);
        },
        true);
}

namespace {

// Moves a table on the plan or an object; a table off the plan stays where it is.
void shiftItem(FloorDocument &doc, EditorId id, const QPointF &d)
{
    for (ETable &t : doc.tables)
        if (t.key == id && t.onPlan()) {
            *t.x += d.x();
            *t.y += d.y();
        }
    for (EObj &o : doc.objects)
        if (o.key == id) {
            o.x += d.x();
            o.y += d.y();
        }
}

} // namespace

// Compares the bounds of the rotated items, so visible edges line up even when items are turned.
// With left edges at 40 and 100, aligning left moves the second item by -60 and leaves the first.
void FloorEditorState::align(AlignMode mode)
{
    QList<QPair<EditorId, QRectF>> items;
    for (EditorId id : m_selection)
        if (const std::optional<QRectF> box = boxOf(id))
            items << qMakePair(id, rotatedBounds(*box, rotationOf(id)));
    // One item is already aligned with itself, so no undo step is spent on it.
    if (items.size() < 2)
        return;
    QRectF u = items.first().second;
    for (const auto &[id, b] : items)
        u = u.united(b);
    change([&](FloorDocument &doc) {
        for (const auto &[id, b] : items) {
            double dx = 0;
            double dy = 0;
            switch (mode) {
            case AlignMode::Left:
                dx = u.left() - b.left();
                break;
            case AlignMode::Right:
                dx = u.right() - b.right();
                break;
            case AlignMode::CentreH:
                dx = u.center().x() - b.center().x();
                break;
            case AlignMode::Top:
                dy = u.top() - b.top();
                break;
            case AlignMode::Bottom:
                dy = u.bottom() - b.bottom();
                break;
            case AlignMode::Middle:
                dy = u.center().y() - b.center().y();
                break;
            }
            shiftItem(doc, id, {dx, dy});
        }
    });
}

// Spreads the items with equal gaps between the first and the last, which keep their places.
// Widths of 50 at 0, 60 and 250 give a span of 300 and a total of 150, so the gap is 75 and the
// middle item moves to 125.
void FloorEditorState::distribute(bool horizontal)
{
    QList<QPair<EditorId, QRectF>> items;
    for (EditorId id : m_selection)
        if (const std::optional<QRectF> box = boxOf(id))
            items << qMakePair(id, rotatedBounds(*box, rotationOf(id)));
    if (items.size() <= 2)
        return;
    const auto lead = [horizontal](const QRectF &b) {
        return horizontal ? b.left() : b.top();
    };
    const auto extent = [horizontal](const QRectF &b) {
        return horizontal ? b.width() : b.height();
    };
    // A stable sort keeps items with the same leading edge in the order they were selected.
    std::stable_sort(items.begin(), items.end(), [&lead](const auto &a, const auto &b) {
        return lead(a.second) < lead(b.second);
    });
    const QRectF &last = items.last().second;
    const double span = lead(last) + extent(last) - lead(items.first().second);
    double total = 0;
    for (const auto &[id, b] : items)
        total += extent(b);
    // Comes out negative when the items need more room than the span offers; they then overlap by
    // equal amounts. At least three items are present here, so the divisor is not zero.
    const double gap = (span - total) / double(items.size() - 1);
    change([&](FloorDocument &doc) {
        double pos = lead(items.first().second);
        for (const auto &[id, b] : items) {
            const double d = pos - lead(b);
            shiftItem(doc, id, horizontal ? QPointF(d, 0) : QPointF(0, d));
            pos += extent(b) + gap;
        }
    });
}

// The table keeps its hall, size and id and only loses its coordinates, so it is not reported as
// deleted and shows up in offPlanTables instead.
void FloorEditorState::takeOffPlan(EditorId id)
{
    if (!table(id))
        return;
    change([id](FloorDocument &doc) {
        for (ETable &t : doc.tables)
            if (t.key == id) {
                t.x.reset();
                t.y.reset();
            }
    });
    clearSelection();
}

void FloorEditorState::placeOnPlan(EditorId id)
{
    const ETable *t = table(id);
    // Restricted to the current hall, because freeSpot searches there and setSel accepts only
    // items of that hall.
    if (!t || t->onPlan() || t->zone != m_hall)
        return;
    const QPointF at = freeSpot(t->width, t->height);
    if (change([id, at](FloorDocument &doc) {
            for (ETable &t : doc.tables)
                if (t.key == id) {
                    t.x = at.x();
                    t.y = at.y();
                }
        }))
        setSel(id);
}

// An unknown hall is refused, since a table in a hall missing from the list could not be reached
// through setCurrentHall.
void FloorEditorState::moveToHall(EditorId id, const QString &hall)
{
    const ETable *t = table(id);
    if (!t || t->zone == hall || !m_doc.halls.contains(hall))
        return;
    change([id, &hall](FloorDocument &doc) {
        for (ETable &t : doc.tables)
            if (t.key == id) {
                t.zone = hall;
                // A fixed corner is used without searching for free space. A table that was off
                // the plan is put on it by the move.
                t.x = 20.0;
                t.y = 20.0;
            }
    });
    clearSelection();
}

QList<EditorId> FloorEditorState::offPlanTables() const
{
    QList<EditorId> out;
    for (const ETable &t : m_doc.tables)
        if (t.zone == m_hall && !t.onPlan())
            out << t.key;
    return out;
}

// Switching on narrows the selection to the current hall's underlay, if it has one, so that it can
// be moved at once. Switching off removes only the underlay and leaves other selected items alone.
void FloorEditorState::setMoveUnderlayFromPanel(bool on)
{
    m_moveUnderlay = on;
    m_selection.removeIf([this](EditorId id) { return isUnderlay(id); });
    if (on) {
        m_selection.clear();
        for (const EObj &o : m_doc.objects)
            if (o.zone == m_hall && o.isUnderlay()) {
                m_selection << o.key;
                break;
            }
    }
    emit changed();
}

// ---- Underlay

bool FloorEditorState::placeUnderlay(const QString &hall, const QString &image, const QSizeF &size)
{
    if (!m_doc.halls.contains(hall))
        return false;
    EObj o;
    o.key = newKey();
    o.zone = hall;
    o.kind = QStringLiteral("image");
    o.width = size.width();
    o.height = size.height();
    o.image = image;
    // The old underlay is removed and the new one put in within one change, so a single undo
    // brings the former picture back. Underlays of other halls are not touched.
    if (!change([&](FloorDocument &doc) {
            doc.objects.removeIf(
                [&hall](const EObj &e) { return e.zone == hall && e.isUnderlay(); });
            doc.objects.prepend(o);
        }))
        return false;
    // Locks the new picture again, so that itemAt lets clicks through to the items above it.
    m_moveUnderlay = false;
    m_selection.clear();
    emit changed();
    return true;
}

// ---- Halls

QString FloorEditorState::proposedHallName(const QString &pattern) const
{
    // Starts one past the number of halls and counts up while the name is taken: with two halls it
    // tries 3, then 4. The pattern must contain the n placeholder, or a taken name would come back
    // unchanged each time and the loop would not end.
    qsizetype n = m_doc.halls.size() + 1;
    const auto name = [&pattern](qsizetype k) {
        return fmt(pattern, {{QStringLiteral("n"), QString::number(k)}});
    };
    while (m_doc.halls.contains(name(n)))
        ++n;
    return name(n);
}

// Unchanged stands for a blank name as well as for an edit refused during a save; Exists lets the
// caller tell the user about a clash.
HallEdit FloorEditorState::addHall(const QString &name)
{
    const QString hall = name.trimmed();
    if (hall.isEmpty())
        return HallEdit::Unchanged;
    if (m_doc.halls.contains(hall))
        return HallEdit::Exists;
    if (!change([&hall](FloorDocument &doc) { doc.halls << hall; }))
        return HallEdit::Unchanged;
    // Has to follow the change, because setCurrentHall ignores halls that are not yet in the list.
    setCurrentHall(hall);
    return HallEdit::Done;
}

// The name is the hall's key, so the tables, the objects, the hall list and m_hall must all switch
// in the same edit. The old key is copied first, as m_hall is overwritten on the way.
HallEdit FloorEditorState::renameHall(const QString &name)
{
    const QString hall = name.trimmed();
    const QString old = m_hall;
    if (hall.isEmpty() || hall == old)
        return HallEdit::Unchanged;
    if (m_doc.halls.contains(hall))
        return HallEdit::Exists;
    // The new key is current before the edit so that the selection survives it.
    const bool done = change([&](FloorDocument &doc) {
        for (ETable &t : doc.tables)
            if (t.zone == old)
                t.zone = hall;
        for (EObj &o : doc.objects)
            if (o.zone == old)
                o.zone = hall;
        // Replaced in place, so the hall keeps its position, which also sets the order in which
        // saveBody writes the items.
        doc.halls[doc.halls.indexOf(old)] = hall;
        m_hall = hall;
    });
    return done ? HallEdit::Done : HallEdit::Unchanged;
}

// Removes the hall with everything in it, recording table ids as deleteSelection does. Deleting
// the last hall leaves the default one in its place, so the list does not become empty.
void FloorEditorState::deleteHall()
{
    const QString old = m_hall;
    change([&](FloorDocument &doc) {
        for (const ETable &t : doc.tables)
            if (t.zone == old && t.id && !t.id->isEmpty() && !doc.deletedTableIds.contains(*t.id))
                doc.deletedTableIds << *t.id;
        doc.tables.removeIf([&old](const ETable &t) { return t.zone == old; });
        doc.objects.removeIf([&old](const EObj &o) { return o.zone == old; });
        doc.halls.removeAll(old);
        if (doc.halls.isEmpty())
            doc.halls = {QString()};
        // Set inside the edit, because live prunes the selection against m_hall straight
        // afterwards.
        m_hall = doc.halls.first();
        m_selection.clear();
    });
}

// ---- Saving

qint64 FloorEditorState::nextTableNumber() const
{
    return nextNumberIn(m_doc);
}

// Builds the request from the document without changing it: coordinates and sizes are rounded and
// names trimmed only in the output.
FloorSaveBody FloorEditorState::saveBody(const QString &tableWord) const
{
    FloorSaveBody body;
    const QString blankName = tableWord + QLatin1Char(' ') + QString::number(nextTableNumber());
    const auto tableJson = [&blankName](const ETable &t) {
        boost::json::object o;
        // A table without an id is sent without the key, which distinguishes a new table from an
        // existing one.
        if (t.id && !t.id->isEmpty())
            o.emplace("id", json::jstr(*t.id));
        const QString name = t.name.trimmed();
        o.emplace("name", json::jstr(name.isEmpty() ? blankName : name));
        o.emplace("zone", zoneValue(t.zone));
        o.emplace("seats", t.seats);
        if (t.onPlan()) {
            o.emplace("x", roundHalfAway(*t.x));
            o.emplace("y", roundHalfAway(*t.y));
        } else {
            o.emplace("x", nullptr);
            o.emplace("y", nullptr);
        }
        o.emplace("width", roundHalfAway(t.width));
        o.emplace("height", roundHalfAway(t.height));
        o.emplace("shape", t.round ? "circle" : "rect");
        o.emplace("fontSize", intOrNull(t.fontSize));
        o.emplace("rotation", t.rotation);
        return o;
    };
    // Groups the tables by hall in list order: halls A and B with tables b1, a1, a2 give a1, a2,
    // b1. Within a hall, document order is kept.
    for (const QString &hall : m_doc.halls)
        for (const ETable &t : m_doc.tables)
            if (t.zone == hall)
                body.tables.emplace_back(tableJson(t));
    // Tables whose hall is not in the list come last, so that none is missing from the request.
    for (const ETable &t : m_doc.tables)
        if (!m_doc.halls.contains(t.zone))
            body.tables.emplace_back(tableJson(t));
    body.deletedTableIds = m_doc.deletedTableIds;
    for (const QString &hall : m_doc.halls)
        for (const EObj &e : m_doc.objects) {
            if (e.zone != hall)
                continue;
            boost::json::object o;
            o.emplace("zone", zoneValue(e.zone));
            o.emplace("kind", json::jstr(e.kind));
            o.emplace("label", textOrNull(e.label));
            o.emplace("x", roundHalfAway(e.x));
            o.emplace("y", roundHalfAway(e.y));
            o.emplace("width", roundHalfAway(e.width));
            o.emplace("height", roundHalfAway(e.height));
            o.emplace("color", textOrNull(e.color));
            o.emplace("fontSize", intOrNull(e.fontSize));
            o.emplace("rotation", e.rotation);
            o.emplace("textRotation", intOrNull(e.textRotation));
            // Unlike label and colour, a missing image leaves the key out altogether instead of
            // sending null.
            if (e.image)
                o.emplace("image", json::jstr(*e.image));
            body.objects.emplace_back(std::move(o));
        }
    return body;
}

// The arguments are taken by value because the coroutine outlives the call; references could
// dangle after the first suspension.
QCoro::Task<void> FloorEditorState::save(TovuApi api, QString userId, FloorSaveTexts texts)
{
    if (m_saving)
        co_return;
    // Set before the first co_await, so the document cannot be edited, undone or saved a second
    // time while the request is under way.
    m_saving = true;
    emit changed();
    // The editor may be destroyed while the coroutine is suspended, so members may be touched
    // after a co_await only once this pointer has been tested.
    QPointer<FloorEditorState> self(this);
    std::optional<QString> failure;
    try {
        const FloorSaveBody body = saveBody(texts.tableWord);
        co_await api.saveFloor(body.tables, body.deletedTableIds, body.objects, userId);
        // A sync that was already running may have read the feed before the save took effect.
        if (self)
            co_await OfflineStore::instance().syncNow();
    } catch (const ApiRejected &e) {
        // A rejection carries its own text for the user, whereas other exceptions are reported as
        // a missing connection.
        failure = e.text();
    } catch (...) {
        failure = texts.noConnection;
    }
    if (!self)
        co_return;
    if (failure) {
        // After a failure the document, its history and the dirty mark are kept, so the user can
        // try again.
        m_saving = false;
        emit changed();
        emit toast(*failure, true);
        co_return;
    }
    // Still offline: the store's feed predates the save, so the working copy stays as it is.
    if (OfflineStore::instance().online()) {
        // load derives the halls from tables and objects, so a hall with nothing in it would
        // vanish on reload. The list is remembered here and the missing halls are appended below.
        const QStringList halls = m_doc.halls;
        // Remembered separately, because load switches to the first hall when the current one is
        // not among those it derives.
        const QString hall = m_hall;
        loadFromStore();
        for (const QString &h : halls)
            if (!m_doc.halls.contains(h))
                m_doc.halls << h;
        m_hall = m_doc.halls.contains(hall) ? hall : m_doc.halls.first();
    }
    // Lowered only after the reload, so a listener reacting to the changed signal from load cannot
    // edit a document that is still being completed.
    m_saving = false;
    emit changed();
    emit toast(texts.saved, false);
}

} // namespace tovu
