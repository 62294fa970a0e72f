/*
 * Builds the side panel's controls anew whenever what they show has changed. Each `changed` signal
 * of the state leads to rebuild, which compares a signature of the shown values with the last one
 * and then fills the column for an empty selection, one table, one object or a group. The controls
 * keep the item's id and the values from the time they were built, and write through the state; a
 * later rebuild gives them the new values. Text typed into the name or label field is left out of
 * the signature, so typing does not replace the field.
 */
#include "floor_editor_panels.h"

#include "floor_editor_geometry.h"
#include "floor_editor_state.h"
#include "flow_layout.h"
#include "form_text_field.h"
#include "i18n.h"
#include "i18n/floor_editor_l10n.h"
#include "kit_icons.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "office_form.h"
#include "theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace tovu {

using floor_editor::normalisedDegrees;

namespace {

// Shown for an item without a font size of its own. The stepper counts from it, so the first "+"
// stores 24.
constexpr qint64 DefaultFont = 22;
constexpr int SwatchSide = 32;
constexpr QRgb DeleteRed = 0xFFB3261E;

KitButton::Look outlined(QColor text = rgba(palette::OfficeText))
{
    KitButton::Look look;
    look.text = text;
    look.outline = rgba(palette::OfficeBorder);
    look.radius = 10;
    look.minHeight = 40;
    look.fontPx = 15;
    look.disabledText = rgba(palette::OfficeSecondary).darker(160);
    return look;
}

KitText *grey(const QString &text)
{
    auto *t = new KitText(text, 14, rgba(palette::OfficeSecondary));
    t->setWrap(true);
    t->setMaxLines(0);
    return t;
}

KitText *heading(const QString &text)
{
    auto *t = new KitText(text, 15, rgba(palette::OfficeText));
    t->setWeight(600);
    return t;
}

// The steppers count in whole numbers, while a side can be fractional during a resize on the
// canvas.
qint64 whole(double v)
{
    return qint64(std::llround(v));
}

// The group's arrangement icons on the 24-unit grid, in the panel's order: align left, centre,
// right, top, middle, bottom, then distribute across and down. Two bars against the line they
// meet; three bars evenly spaced for distributing.
KitIcon alignIcon(int index)
{
    // The index is captured by value because the icon is drawn later, long after alignIcon has
    // returned.
    return KitIcon([index](QPainter &p, const QColor &c) {
        icons::outline(p, c, 2);
        // The first three alignments and the first distribution work across the plan; the others
        // are their vertical forms.
        const bool across = index < 3 || index == 6;
        if (!across) {
            // The vertical forms are the horizontal ones turned a quarter.
            p.translate(24, 0);
            // Together with the shift, a point (x, y) lands on (24 - y, x): the left line at x = 4
            // becomes a top line at y = 4.
            p.rotate(90);
        }
        if (index >= 6) {
            // Bars 3 wide that start 7 apart leave equal gaps of 4.
            for (double x : {4.0, 11.0, 18.0})
                p.drawRect(QRectF(x, 6, 3, 12));
            return;
        }
        const int where = index % 3; // start, centre, end
        const double line = where == 0 ? 4 : where == 1 ? 12 : 20;
        p.drawLine(QPointF(line, 3), QPointF(line, 21));
        for (const auto &[y, w] : {std::pair{6.0, 14.0}, std::pair{14.0, 9.0}}) {
            // The bars start at the line, straddle it or end at it. For the 9-wide bar that gives
            // a left edge of 4, 7.5 or 11.
            const double left = where == 0 ? line : where == 1 ? line - w / 2 : line - w;
            p.drawRect(QRectF(left, y, w, 4));
        }
    });
}

// A round colour swatch: the colour, or a "no" sign for none; the chosen one has a blue ring.
class Swatch final : public QWidget
{
public:
    Swatch(std::optional<QString> colour, bool chosen, std::function<void()> onTap)
        : m_colour(std::move(colour))
        , m_chosen(chosen)
        , m_onTap(std::move(onTap))
    {
        // The extra 3 pixels on each side hold the ring. It is drawn 1 pixel outside the disc with
        // a pen of up to 3, so it reaches 2.5 pixels beyond it.
        setFixedSize(SwatchSide + 6, SwatchSide + 6);
        setCursor(Qt::PointingHandCursor);
    }
    bool chosen() const { return m_chosen; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF disc(3, 3, SwatchSide, SwatchSide);
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour ? QColor(*m_colour) : QColor(0x3A, 0x3A, 0x40));
        p.drawEllipse(disc);
        if (!m_colour) {
            p.setPen(QPen(rgba(palette::OfficeSecondary), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(disc.adjusted(8, 8, -8, -8));
            p.drawLine(disc.center() + QPointF(-6, 6), disc.center() + QPointF(6, -6));
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(m_chosen ? QPen(rgba(palette::ActionBlue), 3)
                          : QPen(rgba(palette::OfficeBorder), 1));
        p.drawEllipse(disc.adjusted(-1, -1, 1, 1));
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        if (m_onTap)
            m_onTap();
    }

private:
    std::optional<QString> m_colour;
    bool m_chosen;
    std::function<void()> m_onTap;
};

} // namespace

FloorSidePanel::FloorSidePanel(FloorEditorState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("floorSidePanelContent"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(m_state, &FloorEditorState::changed, this, [this] { rebuild(); });
    // Forced, because the signature holds none of the translated texts and a change of language
    // alone would look like no change.
    kit_texts::onLocaleChange(this, [this] { rebuild(true); });
    rebuild(true);
}

void FloorSidePanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Built before it joined the window, the panel read its texts without the window's language.
    if (!m_shownOnce) {
        m_shownOnce = true;
        rebuild(true);
    }
}

// Forced, since the callback is not part of the signature and the button holds the copy it was
// built with.
void FloorSidePanel::setOnUnderlay(std::function<void()> onUnderlay)
{
    m_onUnderlay = std::move(onUnderlay);
    rebuild(true);
}

// Like the underlay callback, the flag is not in the signature, so the rebuild is forced. While it
// is set, the underlay button gets an empty action.
void FloorSidePanel::setUploading(bool uploading)
{
    m_uploading = uploading;
    rebuild(true);
}

// Joins the shown values into one string that rebuild compares. A value that a new control
// displays has to be added here, or the panel keeps showing the old one. The table's name and the
// object's label stay out: a rebuild on each key would destroy the field in use. For a group the
// ids are enough, since that panel shows only their number and actions.
QString FloorSidePanel::signature() const
{
    // Everything the panel shows except the text being typed.
    QStringList parts{m_state->currentHall(), m_state->halls().join(u'\x1f')};
    for (EditorId id : m_state->selection())
        parts << QString::number(id);
    // An unset font size or text direction is written as -1, which keeps "automatic" apart from a
    // horizontal text at 0.
    if (const std::optional<EditorId> one = m_state->sel()) {
        if (const ETable *t = m_state->table(*one))
            parts << QString::number(t->seats) << QString::number(t->round)
                  << QString::number(t->width) << QString::number(t->height)
                  << QString::number(t->fontSize.value_or(-1)) << QString::number(t->rotation)
                  << t->zone;
        else if (const EObj *o = m_state->object(*one))
            parts << o->kind << QString::number(o->width) << QString::number(o->height)
                  << QString::number(o->fontSize.value_or(-1)) << QString::number(o->rotation)
                  << QString::number(o->textRotation.value_or(-1)) << o->color.value_or(QString());
    } else if (m_state->selection().isEmpty()) {
        // With nothing selected, the panel depends on the underlay switch, on whether the hall has
        // an underlay and on the names of the tables that are off the plan.
        parts << QString::number(m_state->moveUnderlay());
        for (EditorId id : m_state->hallItems())
            if (m_state->isUnderlay(id))
                parts << QStringLiteral("u");
        for (EditorId id : m_state->offPlanTables())
            parts << m_state->table(id)->name;
    }
    return parts.join(u'\x1e');
}

// Without `force`, nothing happens while the signature stays the same, so moving an item about the
// canvas does not rebuild the panel: its position is not part of the signature.
void FloorSidePanel::rebuild(bool force)
{
    const QString shown = signature();
    if (!force && shown == m_shown)
        return;
    m_shown = shown;
    // These point into the old body, so they are emptied before it is deleted; the build method
    // below fills them again.
    m_controls.clear();
    m_field = nullptr;
    delete m_body;
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The column wraps to the panel's width; it never scrolls sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("floorSidePanelBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    const qsizetype n = m_state->selection().size();
    // An empty selection is ruled out first, because the last two cases read the first selected
    // id.
    if (n == 0)
        buildEmpty(column);
    else if (n >= 2)
        buildGroup(column);
    else if (m_state->isTable(m_state->selection().first()))
        buildTable(column);
    else
        buildObject(column);
    // Takes up the spare height, so the controls stay together at the top.
    column->addStretch(1);
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget, which switches the background fill of its widget on.
    body->setAutoFillBackground(false);
    m_body = scroll;
    layout()->addWidget(scroll);
}

namespace {

// Label, "−", the value in bold in a 56-pixel slot, "+".
QWidget *stepper(const QString &label,
                 qint64 value,
                 StepperRange range,
                 const std::function<void(qint64)> &onChange)
{
    // The buttons work from the value given here: each tap asks for `value` plus or minus one step
    // and does not count on by itself. The row must be built anew for the next tap to go further.
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto *caption = new KitText(label, 15, rgba(palette::OfficeText));
    h->addWidget(caption, 1);
    KitButton::Look look = outlined();
    look.minHeight = 36;
    look.radius = 18;
    look.fontPx = 18;
    auto *minus = new KitButton(QStringLiteral("−"), look, {});
    auto *plus = new KitButton(QStringLiteral("+"), look, {});
    minus->setFixedWidth(40);
    plus->setFixedWidth(40);
    minus->setObjectName(QStringLiteral("stepperMinus"));
    plus->setObjectName(QStringLiteral("stepperPlus"));
    // At the end of the range the button keeps the empty action it was made with.
    if (range.canLower(value))
        minus->setAction([onChange, value, range] { onChange(value - range.step); });
    if (range.canRaise(value))
        plus->setAction([onChange, value, range] { onChange(value + range.step); });
    auto *shown = new KitText(QString::number(value), 17, rgba(palette::OfficeText));
    shown->setWeight(700);
    shown->setFixedWidth(56);
    shown->setAlignment(Qt::AlignCenter);
    shown->setObjectName(QStringLiteral("stepperValue"));
    h->addWidget(minus);
    h->addWidget(shown);
    h->addWidget(plus);
    return row;
}

} // namespace

// Shows the hint, the underlay section and, if there are tables off the plan, a chip for each that
// places it.
void FloorSidePanel::buildEmpty(QVBoxLayout *column)
{
    m_content = QStringLiteral("empty");
    const FloorEditorL &t = floorEditorL(this);
    column->addWidget(grey(t.editorHint));
    column->addSpacing(8);
    column->addWidget(heading(t.underlay));
    column->addWidget(grey(t.underlayHint));
    bool hasUnderlay = false;
    // One underlay in the hall on show is enough to offer the switch for moving it in place of the
    // button for adding one.
    for (EditorId id : m_state->hallItems())
        hasUnderlay = hasUnderlay || m_state->isUnderlay(id);
    FloorEditorState *s = m_state;
    if (hasUnderlay) {
        auto *sw = new OfficeSwitchRow(t.moveUnderlay, m_state->moveUnderlay());
        connect(sw, &OfficeSwitchRow::switched, this, [s](bool on) {
            s->setMoveUnderlayFromPanel(on);
        });
        m_controls.insert(t.moveUnderlay, sw);
        column->addWidget(sw);
    } else {
        // The callback is copied into the button. During an upload it gets an empty one, so a
        // second upload cannot be started from here.
        auto *b = new KitButton(
            t.underlay, outlined(), m_uploading ? std::function<void()>() : m_onUnderlay);
        m_controls.insert(t.underlay, b);
        column->addWidget(b);
    }
    const QList<EditorId> off = m_state->offPlanTables();
    if (off.isEmpty())
        return;
    column->addSpacing(8);
    column->addWidget(heading(t.notOnPlan));
    column->addWidget(grey(t.tapToPlace));
    // A tap hands the table's id to the state. The name is part of the signature, so placing or
    // renaming a table also refreshes the chips.
    for (EditorId id : off) {
        KitButton::Look look = outlined();
        look.radius = 18;
        look.minHeight = 36;
        auto *chip = new KitButton(m_state->table(id)->name, look, [s, id] { s->placeOnPlan(id); });
        m_controls.insert(m_state->table(id)->name, chip);
        column->addWidget(chip);
    }
}

namespace {

// The angle stepper and the rotate button share one setter. Both start from the rotation at build
// time.
QWidget *rotationControls(const FloorEditorL &t,
                          qint64 rotation,
                          const std::function<void(qint64)> &set)
{
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    // A step that leaves 0 to 359 is wrapped before it is stored: -5 becomes 355.
    v->addWidget(stepper(t.angle + QStringLiteral(", °"), rotation, AngleStepper, [set](qint64 v) {
        set(normalisedDegrees(v));
    }));
    auto *rotate
        = new KitButton(t.rotate, outlined(), [set, rotation] { set(quarterTurn(rotation)); });
    rotate->setObjectName(QStringLiteral("floorRotate"));
    v->addWidget(rotate);
    return box;
}

// The actions that end the panel of a table, an object or a group. Copy and delete work on the
// whole selection and not on an id. An empty `onUnplace` leaves out the button for taking off the
// plan, which only the table panel asks for. Each button is also entered in `controls` under its
// label.
QWidget *itemActions(const FloorEditorL &t,
                     FloorEditorState *s,
                     const std::function<void()> &onUnplace,
                     QHash<QString, QWidget *> &controls)
{
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 8, 0, 0);
    // The texts are captured by reference and read at the tap, so `t` must outlive the button.
    auto *copy = new KitButton(t.copy, outlined(), [s, &t] { s->duplicateSelection(t.tableWord); });
    controls.insert(t.copy, copy);
    v->addWidget(copy);
    if (onUnplace) {
        auto *off = new KitButton(t.takeOffPlan, outlined(), onUnplace);
        controls.insert(t.takeOffPlan, off);
        v->addWidget(off);
    }
    auto *del = new KitButton(
        t.deleteItem, outlined(QColor::fromRgba(DeleteRed)), [s] { s->deleteSelection(); });
    controls.insert(t.deleteItem, del);
    v->addWidget(del);
    return box;
}

} // namespace

// Adds the one text field of the panel and remembers it in m_field. It reports each change of its
// text, not just the finished entry.
void FloorSidePanel::addField(QVBoxLayout *column,
                              const QString &hint,
                              const QString &text,
                              const std::function<void(const QString &)> &onText)
{
    m_field = new FormTextField(hint, {});
    // Set before the signal is connected, so filling the field is not taken for an edit.
    m_field->setText(text);
    FormTextField *field = m_field;
    connect(m_field, &FormTextField::textChanged, this, [onText, field] { onText(field->text()); });
    m_controls.insert(hint, m_field);
    column->addWidget(m_field);
}

// Builds the row and enters it in m_controls under its label, so the labels within one panel need
// to differ.
void FloorSidePanel::addStepper(QVBoxLayout *column,
                                const QString &label,
                                qint64 value,
                                StepperRange range,
                                std::function<void(qint64)> set)
{
    QWidget *w = stepper(label, value, range, std::move(set));
    m_controls.insert(label, w);
    column->addWidget(w);
}

// Expects exactly one selected id, and that of a table; rebuild checks both before the call.
void FloorSidePanel::buildTable(QVBoxLayout *column)
{
    m_content = QStringLiteral("table");
    const FloorEditorL &t = floorEditorL(this);
    FloorEditorState *s = m_state;
    const EditorId id = m_state->selection().first();
    // A copy, used only to fill the controls. Edits go through the id, so each one changes the
    // table as the state holds it at that moment.
    const ETable table = *m_state->table(id);
    // The handlers below hold this helper by value, because they run after buildTable has
    // returned. Each wraps its change in a function that the state applies to the table.
    const auto edit = [s, id](std::function<void(ETable &)> e) {
        s->editTable(id, e);
    };

    addField(column, t.name, table.name, [edit](const QString &name) {
        edit([name](ETable &t) { t.name = name; });
    });

    // Capturing by reference is enough here, as the helper is used only while this method runs.
    const auto add = [&](const QString &label,
                         qint64 value,
                         StepperRange range,
                         std::function<void(qint64)> set) {
        addStepper(column, label, value, range, std::move(set));
    };
    add(t.seats, table.seats, {1, 1, 50}, [edit](qint64 v) {
        edit([v](ETable &t) { t.seats = v; });
    });
    // The choice goes through setTableRound and not straight into the field. `round` is in the
    // signature, so the switch also rebuilds the panel, with or without the height stepper.
    QWidget *shape = officeSegments(
        [edit](const QVariant &v) {
            const bool round = v.toBool();
            edit([round](ETable &t) { setTableRound(t, round); });
        },
        {{false, t.square}, {true, t.round}},
        table.round);
    m_controls.insert(t.shape, shape);
    column->addWidget(shape);
    // The least width of 40 is also the least side that the canvas allows for a table.
    add(t.width, whole(table.width), {10, 40, 600}, [edit](qint64 v) {
        edit([v](ETable &t) { setTableWidth(t, double(v)); });
    });
    // A round table gets only the width stepper, whose setter is given the whole table. The height
    // of any other table is set directly.
    if (!table.round)
        add(t.height, whole(table.height), {10, 40, 600}, [edit](qint64 v) {
            edit([v](ETable &t) { t.height = double(v); });
        });
    add(t.font, table.fontSize.value_or(DefaultFont), {2, 10, 80}, [edit](qint64 v) {
        edit([v](ETable &t) { t.fontSize = v; });
    });
    QWidget *rot = rotationControls(
        t, table.rotation, [edit](qint64 v) { edit([v](ETable &t) { t.rotation = v; }); });
    m_controls.insert(t.angle, rot);
    column->addWidget(rot);
    // With a single hall there is nowhere to move the table.
    if (m_state->halls().size() >= 2) {
        auto *halls = new QComboBox;
        // The stored name travels as the item's data, because the hall with the empty name is
        // shown under a translated one. moveToHall must get the stored name, not the text on show.
        for (const QString &hall : m_state->halls())
            halls->addItem(hall.isEmpty() ? t.defaultHall : hall, hall);
        // A zone that is not in the list gives -1, which leaves the box without a chosen entry.
        halls->setCurrentIndex(int(m_state->halls().indexOf(table.zone)));
        // `activated` is sent only for a choice by the user, so setting the index from code does
        // not move the table.
        connect(halls, &QComboBox::activated, this, [s, id, halls](int i) {
            s->moveToHall(id, halls->itemData(i).toString());
        });
        column->addWidget(new KitText(t.hallPicker, 14, rgba(palette::OfficeSecondary)));
        m_controls.insert(t.hallPicker, halls);
        column->addWidget(halls);
    }
    column->addWidget(itemActions(
        t, s, [s, id] { s->takeOffPlan(id); }, m_controls));
}

// Laid out like the table panel, with the text direction and the colour added. It expects exactly
// one selected id, and that of an object.
void FloorSidePanel::buildObject(QVBoxLayout *column)
{
    m_content = QStringLiteral("object");
    const FloorEditorL &t = floorEditorL(this);
    FloorEditorState *s = m_state;
    const EditorId id = m_state->selection().first();
    const EObj object = *m_state->object(id);
    const auto edit = [s, id](std::function<void(EObj &)> e) {
        s->editObject(id, e);
    };

    // The label is optional: labelFromText turns the typed text into a label or none, and a
    // missing one is shown as an empty field.
    addField(column, t.labelField, object.label.value_or(QString()), [edit](const QString &text) {
        const std::optional<QString> label = labelFromText(text);
        edit([label](EObj &o) { o.label = label; });
    });

    const auto add = [&](const QString &label,
                         qint64 value,
                         StepperRange range,
                         std::function<void(qint64)> set) {
        addStepper(column, label, value, range, std::move(set));
    };
    // A circle has one size, so it gets no height stepper.
    const bool circle = object.kind == u"circle";
    // The upper limits, 1000 for the width and 700 for the height, are the sides of the plan.
    add(t.width, whole(object.width), {10, 10, 1000}, [edit](qint64 v) {
        edit([v](EObj &o) { setObjectWidth(o, double(v)); });
    });
    if (!circle)
        add(t.height, whole(object.height), {10, 10, 700}, [edit](qint64 v) {
            edit([v](EObj &o) { o.height = double(v); });
        });
    add(t.font, object.fontSize.value_or(DefaultFont), {2, 10, 80}, [edit](qint64 v) {
        edit([v](EObj &o) { o.fontSize = v; });
    });
    QWidget *rot = rotationControls(
        t, object.rotation, [edit](qint64 v) { edit([v](EObj &o) { o.rotation = v; }); });
    m_controls.insert(t.angle, rot);
    column->addWidget(rot);

    column->addWidget(heading(t.textHeading));
    auto *chips = new QWidget;
    auto *ch = new FlowLayout(8, chips);
    // Automatic is stored as no value at all, which differs from the 0 of horizontal.
    const QList<std::pair<QString, std::optional<qint64>>> directions{
        {t.textAuto, std::nullopt}, {t.textHorizontal, 0}, {t.textVertical, TextVertical}};
    for (const auto &[label, value] : directions) {
        auto *chip = new OfficeFilterChip(label, textDirectionChosen(object.textRotation, value));
        const std::optional<qint64> v = value;
        // The chip's own new state is ignored: a tap writes the chip's value, so tapping the
        // chosen chip again keeps that direction and does not clear it.
        connect(chip, &OfficeFilterChip::selectionChanged, this, [edit, v](bool) {
            edit([v](EObj &o) { o.textRotation = v; });
        });
        m_controls.insert(label, chip);
        ch->addWidget(chip);
    }
    column->addWidget(chips);

    column->addWidget(heading(t.colour));
    auto *swatches = new QWidget;
    auto *grid = new QGridLayout(swatches);
    grid->setContentsMargins(0, 0, 0, 0);
    int i = 0;
    for (const std::optional<QString> &colour : decorColours()) {
        // Both sides are optional, so the swatch for no colour is ringed when the object has none.
        // A colour outside the list leaves every swatch without a blue ring.
        auto *sw = new Swatch(colour, colour == object.color, [edit, colour] {
            edit([colour](EObj &o) { o.color = colour; });
        });
        sw->setObjectName(QStringLiteral("swatch_") + colour.value_or(QStringLiteral("none")));
        // Six to a row: the seventh swatch, with i = 6, starts the second row.
        grid->addWidget(sw, i / 6, i % 6);
        ++i;
    }
    m_controls.insert(t.colour, swatches);
    column->addWidget(swatches);
    // The empty function leaves out the button for taking the item off the plan.
    column->addWidget(itemActions(t, s, {}, m_controls));
}

// For two or more selected items of either kind. The buttons act on the state's selection at the
// time of the tap, so no ids are kept here.
void FloorSidePanel::buildGroup(QVBoxLayout *column)
{
    m_content = QStringLiteral("group");
    const FloorEditorL &t = floorEditorL(this);
    FloorEditorState *s = m_state;
    const qsizetype n = m_state->selection().size();
    auto *count = new KitText(fmt(t.selectedCount, {{QStringLiteral("n"), QString::number(n)}}),
                              16,
                              rgba(palette::OfficeText));
    count->setWeight(700);
    column->addWidget(count);
    column->addWidget(heading(t.alignHeading));
    // The order has to match alignIcon, which picks the drawing by position: 0 to 5 align, 6 and 7
    // distribute. Distributing needs three items, because two have none between them to space out;
    // with fewer its action is empty.
    const QList<std::pair<QString, std::function<void()>>> buttons{
        {t.alignLeft,
         [s] {
             s->align(AlignMode::Left);
         }},
        {t.alignCentre,
         [s] {
             s->align(AlignMode::CentreH);
         }},
        {t.alignRight,
         [s] {
             s->align(AlignMode::Right);
         }},
        {t.alignTop,
         [s] {
             s->align(AlignMode::Top);
         }},
        {t.alignMiddle,
         [s] {
             s->align(AlignMode::Middle);
         }},
        {t.alignBottom,
         [s] {
             s->align(AlignMode::Bottom);
         }},
        {t.distributeHorizontally,
         n >= 3 ? std::function<void()>([s] { s->distribute(true); }) : std::function<void()>()},
        {t.distributeVertically,
         n >= 3 ? std::function<void()>([s] { s->distribute(false); }) : std::function<void()>()},
    };
    auto *row = new QWidget;
    auto *icons = new FlowLayout(6, row);
    int index = 0;
    for (const auto &[label, action] : buttons) {
        // An empty action also dims the icon, so the button looks as inactive as it is.
        const bool enabled = bool(action);
        auto *b = new KitIconButton(alignIcon(index++),
                                    24,
                                    enabled ? rgba(palette::OfficeText)
                                            : rgba(palette::OfficeSecondary).darker(160),
                                    action);
        // The button has no text, so its label goes into the tooltip and the accessible name.
        b->setToolTip(label);
        b->setAccessibleName(label);
        m_controls.insert(label, b);
        icons->addWidget(b);
    }
    column->addWidget(row);
    column->addWidget(itemActions(t, s, {}, m_controls));
}

} // namespace tovu
