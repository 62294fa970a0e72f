#pragma once

// The floor-plan editor's document: a private working copy of the location's plan (every hall's
// tables and decor), the selection, the undo and redo history with its coalescing, the unsaved
// mark, and the save that sends the whole plan in one request and reloads it. Plain state, tested
// without widgets; the canvas and the screen read it and send it intents.

#include "api.h"
#include "api_menu.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace tovu {

// The editor's own handle on a table or an object: stable while the editor lives, never sent.
// Tables and objects share one numbering, so a selection holds both kinds.
using EditorId = quint64;

// A table of the plan as the editor holds it: positions and sizes are real while editing.
struct ETable
{
    EditorId key = 0;
    std::optional<QString> id; // none for a table not saved yet
    QString name;
    QString zone; // "" for the default hall
    qint64 seats = 2;
    std::optional<double> x; // both or neither: without them the table is off the plan
    std::optional<double> y;
    double width = 90;
    double height = 90;
    bool round = false;
    std::optional<qint64> fontSize;
    qint64 rotation = 0;

    bool onPlan() const { return x && y; }
    std::optional<QRectF> box() const;
    // The feed's form, for the shared painter: coordinates rounded halves away from zero.
    MenuTable view() const;
    bool operator==(const ETable &) const = default;
};

// A decorative object of the plan.
struct EObj
{
    EditorId key = 0;
    QString zone;
    QString kind = QStringLiteral("rect");
    std::optional<QString> label;
    double x = 0;
    double y = 0;
    double width = 100;
    double height = 100;
    std::optional<QString> color;
    std::optional<qint64> fontSize;
    qint64 rotation = 0;
    std::optional<qint64> textRotation;
    std::optional<QString> image; // an underlay's image, as the server answered it

    bool isUnderlay() const { return kind == u"image"; }
    QRectF box() const { return {x, y, width, height}; }
    FloorObject view() const;
    bool operator==(const EObj &) const = default;
};

// Everything a save sends and an undo brings back.
struct FloorDocument
{
    QList<ETable> tables; // every hall, in list order
    QList<EObj> objects;  // every hall, in list order (the order within a drawing layer)
    QStringList halls;    // never empty
    QStringList deletedTableIds;
    bool operator==(const FloorDocument &) const = default;
};

// One step of the history: the document and the hall on show when it was taken. Lists are
// values, so a snapshot never changes after it is taken whatever the working copy does.
struct FloorSnapshot
{
    FloorDocument document;
    QString hall;
};

// The body parts of a save, in the order the server reads them.
struct FloorSaveBody
{
    boost::json::array tables;
    QStringList deletedTableIds;
    boost::json::array objects;

    // userId, tables, deletedTableIds, objects.
    boost::json::object withUser(const QString &userId) const;
};

// The trailing number of a name ("Table 12" → 12), none without one.
std::optional<qint64> trailingNumber(const QString &name);

// A decor preset of the tool bar: what a new object of that tool is. The label is a text of the
// editor's language, read when the object is added.
struct DecorPreset
{
    QString tool;
    QString kind;
    double width = 0;
    double height = 0;
    QString color; // empty: none
    bool labelled = false;
};

// The tool bar's decor presets in their order; their look depends on kind, colour and size.
const QList<DecorPreset> &decorPresets();
std::optional<DecorPreset> decorPreset(QStringView tool);

// The whole-number stepper of the property panels: a value outside the range is shown as it is,
// and each button is enabled while its step stays inside.
struct StepperRange
{
    qint64 step = 1;
    qint64 min = 0;
    qint64 max = 0;
    bool canLower(qint64 value) const { return value - step >= min; }
    bool canRaise(qint64 value) const { return value + step <= max; }
};

// The angle stepper: 15° steps from −15 to 360, stored turned back into 0–359.
inline constexpr StepperRange AngleStepper{15, -15, 360};
// A quarter turn on from `degrees`, in 0–359.
qint64 quarterTurn(qint64 degrees);

// A decor object's colour choices in their order; none first.
const QList<std::optional<QString>> &decorColours();
// The text directions a decor object offers: automatic (none), horizontal (0), vertical (270).
inline constexpr qint64 TextVertical = 270;
// Whether the choice `choice` shows as chosen for a stored direction (90 reads as vertical).
bool textDirectionChosen(std::optional<qint64> stored, std::optional<qint64> choice);

// The property panels' rules for a field: a round table and a circle keep their sides equal,
// a label of white space is none, a name is kept as typed.
void setTableWidth(ETable &table, double width);
void setTableRound(ETable &table, bool round);
void setObjectWidth(EObj &object, double width);
std::optional<QString> labelFromText(const QString &text);

enum class AlignMode { Left, CentreH, Right, Top, Middle, Bottom };

// What a hall operation came to.
enum class HallEdit { Done, Unchanged, Exists };

// The texts the save shows, in the screen's language.
struct FloorSaveTexts
{
    QString tableWord; // a blank name is sent as "<word> <n>"
    QString saved;
    QString noConnection;
};

class FloorEditorState final : public QObject
{
    Q_OBJECT
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<std::chrono::milliseconds()>;
    using Edit = std::function<void(FloorDocument &)>;

    static constexpr int MaxUndoSteps = 100;
    static constexpr std::chrono::milliseconds CoalesceWindow{600};

    explicit FloorEditorState(QObject *parent = nullptr);

    void setClock(Clock clock) { m_clock = std::move(clock); }

    // ---- Loading
    // Replaces the working copy by a plan as the feed gives it; empties history and selection.
    void load(const QList<MenuTable> &tables, const QList<FloorObject> &objects);
    // The same from the offline store's cached feed (an empty plan without one).
    void loadFromStore();

    // ---- Reading
    const FloorDocument &document() const { return m_doc; }
    const QList<ETable> &tables() const { return m_doc.tables; }
    const QList<EObj> &objects() const { return m_doc.objects; }
    const QStringList &halls() const { return m_doc.halls; }
    const QStringList &deletedTableIds() const { return m_doc.deletedTableIds; }
    const QString &currentHall() const { return m_hall; }
    bool dirty() const { return m_dirty; }
    bool saving() const { return m_saving; }
    bool multiSelect() const { return m_multiSelect; }
    bool moveUnderlay() const { return m_moveUnderlay; }
    qsizetype undoDepth() const { return m_undo.size(); }
    qsizetype redoDepth() const { return m_redo.size(); }

    const ETable *table(EditorId id) const;
    const EObj *object(EditorId id) const;
    // The unrotated box of an item; none for a table off the plan or an unknown id.
    std::optional<QRectF> boxOf(EditorId id) const;
    qint64 rotationOf(EditorId id) const;
    bool isTable(EditorId id) const { return table(id) != nullptr; }
    bool isUnderlay(EditorId id) const;

    // The current hall's items in drawing order: underlays, the other decor by layer 0 to 5,
    // then the tables on the plan.
    QList<EditorId> hallItems() const;
    // The topmost item under a plan point (underlays only in move-underlay mode).
    std::optional<EditorId> itemAt(const QPointF &planPoint) const;

    // ---- Selection (outside the history; never marks the plan changed)
    const QList<EditorId> &selection() const { return m_selection; }
    bool isSelected(EditorId id) const { return m_selection.contains(id); }
    // The one selected item, none unless exactly one is selected.
    std::optional<EditorId> sel() const;
    void setSel(std::optional<EditorId> id);
    void toggle(EditorId id);
    void selectAll();
    void clearSelection();
    // The items whose turned bounds the band overlaps join (or replace) the selection.
    void selectBand(const QRectF &band, bool additive);
    void setMultiSelect(bool on);
    void setMoveUnderlay(bool on);
    // Shows another hall; the selection empties.
    void setCurrentHall(const QString &hall);

    // A fresh handle for an item that an edit adds.
    EditorId newKey() { return ++m_lastKey; }

    // ---- Changes
    // Records a step (joined to the last one when coalescing within the window), then edits.
    // While a save runs the plan takes no edits: false, nothing happens.
    bool change(const Edit &edit, bool coalesce = false);
    // Edits without recording a step (drags after their one checkpoint).
    bool live(const Edit &edit);
    void checkpoint(bool coalesce = false);
    void undo();
    void redo();

    // ---- Gestures' edits (live: the caller checkpoints at the gesture's start)
    void moveSelection(const QPointF &delta);
    void snapSelection();
    void snapItem(EditorId id);
    // Grows the item by `delta` in its own axes keeping its own top-left corner.
    void resizeItem(EditorId id, const QPointF &delta);
    void setRotation(EditorId id, qint64 degrees);
    // A recorded step: the selected tables (their saved ids kept for the server) and objects go.
    void deleteSelection();

    // ---- Adding and removing (each one recorded step)
    // The current hall's occupied boxes (tables on the plan and every object, underlays too),
    // each grown by 10 units; rotation ignored.
    QList<QRectF> hallBoxes() const;
    // The first top-left corner on a 20-unit grid where a w × h box overlaps none of them;
    // (20, 20) when the hall is full.
    QPointF freeSpot(double width, double height) const;
    // A table of the preset size, named "<word> <next number>", alone selected.
    void addTable(const QString &tableWord, bool round = false);
    // An object of the preset of `tool`, alone selected; `label` is the preset's label text.
    void addObject(const DecorPreset &preset, const std::optional<QString> &label);
    // `count` rectangular tables, each on a spot clear of the ones added before; none selected.
    void addBatch(qsizetype count, const QString &tableWord);
    // The copies of the selection (never an underlay) become the selection.
    void duplicateSelection(const QString &tableWord);

    // ---- Panels (each one recorded step)
    // A property edit of one item, coalesced with the edits that follow within the window.
    void editTable(EditorId id, const std::function<void(ETable &)> &edit);
    void editObject(EditorId id, const std::function<void(EObj &)> &edit);
    // Lines up the selected items' turned bounds on the edge or centre of their union.
    void align(AlignMode mode);
    // Spaces three or more selected items so the gaps between their turned bounds are equal.
    void distribute(bool horizontal);
    // The table leaves the plan (and the selection).
    void takeOffPlan(EditorId id);
    // An off-plan table of the hall on show comes onto a free spot and is selected.
    void placeOnPlan(EditorId id);
    // The table moves to another hall at (20, 20); the selection empties.
    void moveToHall(EditorId id, const QString &hall);
    // The tables of the hall on show that are off the plan, in list order.
    QList<EditorId> offPlanTables() const;
    // Move-underlay mode from the side panel: on, the hall's first underlay is selected.
    void setMoveUnderlayFromPanel(bool on);

    // ---- Underlay
    // The hall's underlays give way to one image at the plan's corner (a recorded step); the
    // move-underlay mode goes off and the selection empties. A hall that is gone takes none.
    bool placeUnderlay(const QString &hall, const QString &image, const QSizeF &size);

    // ---- Halls
    // "Hall {n}" filled in with the first n from the hall count + 1 that names no hall.
    QString proposedHallName(const QString &pattern) const;
    // Appends the trimmed name as a new, current, empty hall.
    HallEdit addHall(const QString &name);
    // Gives the current hall (and its items) the trimmed name, keeping its place in the list.
    HallEdit renameHall(const QString &name);
    // Removes the current hall with its items; saved tables go to the deleted ids.
    void deleteHall();

    // ---- Saving
    // One more than the largest trailing number of any table's name.
    qint64 nextTableNumber() const;
    FloorSaveBody saveBody(const QString &tableWord) const;
    // Sends the whole plan, then reloads it from a sync started after the save. Nothing while a
    // save runs. Ends either way; what it has to say goes out through `toast`.
    QCoro::Task<void> save(TovuApi api, QString userId, FloorSaveTexts texts);

signals:
    void changed();
    void toast(const QString &text, bool error);

private:
    FloorSnapshot snapshot() const;
    void restore(const FloorSnapshot &snapshot);
    ETable *tableRef(EditorId id);
    EObj *objectRef(EditorId id);
    // Keeps only ids of the current hall that can be selected.
    void pruneSelection();
    void stepHistory(QList<FloorSnapshot> &from, QList<FloorSnapshot> &to);
    // A new box for an item from its box, rotation, kind and squareness; none for a table off
    // the plan.
    using Reshape
        = std::function<QRectF(const QRectF &box, qint64 rotation, bool table, bool square)>;
    void reshape(EditorId id, const Reshape &shape);

    FloorDocument m_doc;
    QString m_hall;
    bool m_dirty = false;
    bool m_saving = false;
    bool m_multiSelect = false;
    bool m_moveUnderlay = false;
    QList<EditorId> m_selection;
    QList<FloorSnapshot> m_undo;
    QList<FloorSnapshot> m_redo;
    // None stands for "long ago": the next coalesced edit opens a step.
    std::optional<std::chrono::milliseconds> m_lastCheckpoint;
    EditorId m_lastKey = 0;
    Clock m_clock;
};

} // namespace tovu
