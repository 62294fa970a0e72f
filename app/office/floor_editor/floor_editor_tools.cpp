/*
 * Builds the hall tabs and the tool bar of the floor-plan editor and turns their presses into
 * calls on the shared FloorEditorState. Neither bar keeps plan data: the state's changed signal
 * leads back to rebuild() or refresh(), which read the state anew. Dialogs run as background
 * coroutines that check their widget again after the wait, because it may be gone by then. Texts
 * are set apart from construction, on the first show and on a locale change, so a language switch
 * needs no new widgets in the tool bar.
 */
#include "floor_editor_tools.h"

#include "background_task.h"
#include "floor_editor_state.h"
#include "i18n/floor_editor_l10n.h"
#include "kit_bar_button.h"
#include "kit_icons.h"
#include "kit_modal.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "office_form.h"
#include "office_report_kit.h"
#include "sync_views.h"
#include "text_editor.h"
#include "theme.h"
#include "till_dialogs.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace tovu {

Q_LOGGING_CATEGORY(lcFloorTools, "tovu.office.floor_editor.tools")

namespace {

constexpr int RowHeight = 56;
constexpr int ToolBarHeight = 76;
// The number handed to the picker beside its bounds, while BatchMax also caps the answer in
// addBatch().
constexpr qint64 BatchStart = 6;
constexpr qint64 BatchMax = 50;

// The tools' pictures on the 24-unit grid: a sketch of what each adds.
KitIcon toolIcon(const QString &key)
{
    // The key is captured by value because the drawing function runs later, when the icon is
    // painted. An unknown key sets up the outline pen and draws no shape.
    return KitIcon([key](QPainter &p, const QColor &c) {
        icons::outline(p, c, 2);
        if (key == u"table")
            p.drawRoundedRect(QRectF(3, 6, 18, 12), 2, 2);
        else if (key == u"round")
            p.drawEllipse(QRectF(4, 4, 16, 16));
        else if (key == u"several") {
            // Four squares of 8 units, spanning 3 to 11 and 13 to 21 on both axes, which leaves a
            // gap of 2 between them and a margin of 3 around.
            for (const QPointF &at :
                 {QPointF(3, 3), QPointF(13, 3), QPointF(3, 13), QPointF(13, 13)})
                p.drawRect(QRectF(at, QSizeF(8, 8)));
        } else if (key == u"wall") {
            // A square cap adds half the pen's width at both ends, so with a 4-unit pen the line
            // from 3 to 21 covers 1 to 23.
            p.setPen(QPen(c, 4, Qt::SolidLine, Qt::SquareCap));
            p.drawLine(QPointF(3, 12), QPointF(21, 12));
        } else if (key == u"window") {
            p.drawRect(QRectF(3, 9, 18, 6));
            p.drawLine(QPointF(12, 9), QPointF(12, 15));
        } else if (key == u"door") {
            p.drawLine(QPointF(4, 20), QPointF(4, 4));
            // The arc's box is centred on (4, 20), the foot of the line above, with radius 16. Qt
            // counts in sixteenths of a degree, anticlockwise from three o'clock, so the quarter
            // turn runs from (20, 20) up to the line's top end at (4, 4).
            p.drawArc(QRectF(-12, 4, 32, 32), 0, 90 * 16);
        } else if (key == u"column") {
            p.setBrush(c);
            p.drawEllipse(QRectF(7, 7, 10, 10));
        } else if (key == u"area")
            p.drawRect(QRectF(3, 6, 18, 12));
        else if (key == u"half") {
            QPainterPath half;
            half.moveTo(3, 18);
            // The ellipse is centred on (12, 18) with radii 9 and 12. Its 180° point is (3, 18),
            // where the path already stands, so no joining line appears. The negative sweep goes
            // clockwise over the top at y = 6 to (21, 18), and closing the path draws the flat
            // base.
            half.arcTo(QRectF(3, 6, 18, 24), 180, -180);
            half.closeSubpath();
            p.drawPath(half);
        } else if (key == u"bar")
            p.drawRoundedRect(QRectF(2, 9, 20, 6), 2, 2);
        else if (key == u"plant") {
            p.drawEllipse(QRectF(5, 5, 14, 14));
            p.drawLine(QPointF(12, 5), QPointF(12, 19));
            p.drawLine(QPointF(5, 12), QPointF(19, 12));
        } else if (key == u"text") {
            p.drawLine(QPointF(5, 5), QPointF(19, 5));
            p.drawLine(QPointF(12, 5), QPointF(12, 20));
        } else if (key == u"underlay") {
            // The top and bottom edges zigzag by 2 units, and the two lines drawn afterwards join
            // their corners at x = 9 and x = 15 as folds.
            QPainterPath map;
            map.moveTo(3, 6);
            map.lineTo(9, 4);
            map.lineTo(15, 6);
            map.lineTo(21, 4);
            map.lineTo(21, 18);
            map.lineTo(15, 20);
            map.lineTo(9, 18);
            map.lineTo(3, 20);
            map.closeSubpath();
            p.drawPath(map);
            p.drawLine(QPointF(9, 4), QPointF(9, 18));
            p.drawLine(QPointF(15, 6), QPointF(15, 20));
        }
    });
}

// A curved arrow back (undo) or, mirrored, forward (redo).
KitIcon historyIcon(bool forward)
{
    return KitIcon(
        [forward](QPainter &p, const QColor &c) {
            // Qt applies the later call to the points first, so x is negated and then moved by 24:
            // the tip at 5 lands on 19. In the opposite order the picture would end up left of the
            // grid, at -29 for the same tip.
            if (forward) {
                p.translate(24, 0);
                p.scale(-1, 1);
            }
            icons::outline(p, c, 2);
            QPainterPath arrow;
            arrow.moveTo(5, 10);
            arrow.lineTo(15, 10);
            arrow.cubicTo(22, 10, 22, 19, 15, 19);
            arrow.lineTo(9, 19);
            p.drawPath(arrow);
            p.drawLine(QPointF(5, 10), QPointF(9, 6));
            p.drawLine(QPointF(5, 10), QPointF(9, 14));
        },
        true);
}

KitIcon pencilIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 2);
        QPainterPath pen;
        pen.moveTo(4, 20);
        pen.lineTo(5, 15);
        pen.lineTo(16, 4);
        pen.lineTo(20, 8);
        pen.lineTo(9, 19);
        pen.closeSubpath();
        p.drawPath(pen);
        p.drawLine(QPointF(13, 7), QPointF(17, 11));
    });
}

// Selection changes the fill and outline only; the text colour stays. A radius of half the minimum
// height gives a chip of that height fully round ends.
KitButton::Look chipLook(bool selected)
{
    KitButton::Look look;
    look.fill = selected ? rgba(palette::ActionBlue) : QColor(Qt::transparent);
    look.text = rgba(palette::OfficeText);
    look.outline = selected ? rgba(palette::ActionBlue) : rgba(palette::OfficeBorder);
    look.radius = 18;
    look.minHeight = 36;
    look.fontPx = 14;
    look.paddingH = 14;
    look.paddingV = 4;
    return look;
}

// The default hall is stored as an empty name, so the state's calls and comparisons work with the
// raw name, and this supplies the wording a person reads.
QString hallLabel(const FloorEditorL &t, const QString &hall)
{
    return hall.isEmpty() ? t.defaultHall : hall;
}

// A plain QWidget does not fill its background by itself. With auto-fill on, Qt paints it from the
// palette's Window role, so both settings are needed.
void paintRow(QWidget *row)
{
    row->setAutoFillBackground(true);
    QPalette pal = row->palette();
    pal.setColor(QPalette::Window, rgba(palette::OfficeSurface));
    row->setPalette(pal);
}

} // namespace

// ---- Hall tabs

FloorHallTabs::FloorHallTabs(FloorEditorState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("floorHallTabs"));
    setFixedHeight(RowHeight);
    paintRow(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(4);
    m_scroll = new EdgeFadeScroll({}, rgba(palette::OfficeSurface));
    row->addWidget(m_scroll, 1);
    // The handlers hold a guarded pointer, so a press that arrives after the bar is destroyed does
    // nothing.
    QPointer<FloorHallTabs> self(this);
    const QColor c = rgba(palette::OfficeText);
    m_rename = new KitIconButton(pencilIcon(), 22, c, [self] {
        if (self)
            self->renameHall();
    });
    m_rename->setObjectName(QStringLiteral("floorRenameHall"));
    m_delete = new KitIconButton(officeIcons::deleteOutline(), 22, c, [self] {
        if (self)
            self->deleteHall();
    });
    m_delete->setObjectName(QStringLiteral("floorDeleteHall"));
    row->addWidget(m_rename);
    row->addWidget(m_delete);
    connect(m_state, &FloorEditorState::changed, this, &FloorHallTabs::rebuild);
    // A locale change leaves the hall names as they were, so rebuild() would return early.
    // Emptying the remembered list forces new chips with the new texts.
    kit_texts::onLocaleChange(this, [this] {
        m_shownHalls.clear();
        rebuild();
    });
    rebuild();
}

// Only the first show forces a rebuild; later language changes arrive through the locale callback.
void FloorHallTabs::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Built before it joined the window, the row read its texts without the window's language.
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_shownHalls.clear();
        rebuild();
    }
}

// Runs on every change of the state, so it replaces the chips only when the hall list or the
// current hall differs from what is shown. Moving a table changes neither and stops at the
// comparison; choosing another hall makes a full new row. The tooltips are set before that test
// and so are refreshed every time.
void FloorHallTabs::rebuild()
{
    const FloorEditorL &t = floorEditorL(this);
    m_rename->setToolTip(t.renameHall);
    m_delete->setToolTip(t.deleteHall);
    // An empty remembered list means that nothing valid is shown yet and never counts as a match.
    if (!m_shownHalls.isEmpty() && m_shownHalls == m_state->halls()
        && m_shownCurrent == m_state->currentHall())
        return;
    m_shownHalls = m_state->halls();
    m_shownCurrent = m_state->currentHall();
    QList<QWidget *> items;
    m_chips.clear();
    QPointer<FloorHallTabs> self(this);
    for (const QString &hall : m_state->halls()) {
        const bool current = hall == m_state->currentHall();
        auto *chip = new KitButton(hallLabel(t, hall), chipLook(current), [self, hall] {
            if (self)
                self->m_state->setCurrentHall(hall);
        });
        chip->setSelected(current);
        m_chips << chip;
        items << chip;
    }
    m_add = new KitButton(QStringLiteral("+ ") + t.addHall, chipLook(false), [self] {
        if (self)
            self->addHall();
    });
    m_add->setObjectName(QStringLiteral("floorAddHall"));
    items << m_add;
    m_scroll->setItems(items);
}

void FloorHallTabs::addHall()
{
    // The lambda captures nothing and takes the pointer as a parameter. Parameters are copied into
    // the coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension that outlives this statement.
    runInBackground(
        [](QPointer<FloorHallTabs> self) -> QCoro::Task<> {
            const FloorEditorL &t = floorEditorL(self);
            const std::optional<QString> name = co_await editText(
                self, t.hallName, {}, self->m_state->proposedHallName(t.hallNumber));
            // No name means the dialog gave no answer, and the state is left alone.
            if (!self || !name)
                co_return;
            // A name already in use is the one result reported; Done and Unchanged pass silently.
            if (self->m_state->addHall(*name) == HallEdit::Exists)
                emit self->m_state->toast(floorEditorL(self).hallExists, true);
        }(this),
        lcFloorTools(),
        "add hall");
}

void FloorHallTabs::renameHall()
{
    runInBackground(
        [](QPointer<FloorHallTabs> self) -> QCoro::Task<> {
            const FloorEditorL &t = floorEditorL(self);
            const std::optional<QString> name = co_await editText(
                self, t.renameHall, {}, hallLabel(t, self->m_state->currentHall()));
            if (!self || !name)
                co_return;
            if (self->m_state->renameHall(*name) == HallEdit::Exists)
                emit self->m_state->toast(floorEditorL(self).hallExists, true);
        }(this),
        lcFloorTools(),
        "rename hall");
}

void FloorHallTabs::deleteHall()
{
    runInBackground(
        [](QPointer<FloorHallTabs> self) -> QCoro::Task<> {
            const FloorEditorL &t = floorEditorL(self);
            // A copy, not a reference: currentHall() refers to the state's own member, which can
            // change while the question is open.
            const QString hall = self->m_state->currentHall();
            const TextMap values{{QString::fromLatin1("hall"), hallLabel(t, hall)}};
            const QString title = fmt(t.deleteHallQuestion, values);
            ConfirmOptions options;
            options.cancelLabel = t.stay;
            options.danger = true;
            options.light = true;
            const bool yes = co_await confirmAction(
                self, t.deleteHallConfirm, t.hallContentsDeleted, title, options);
            // The hall asked about is the one that goes, even if another was chosen meanwhile.
            if (!self || !yes || !self->m_state->halls().contains(hall))
                co_return;
            // The state's deleteHall() takes no name and removes the hall on show, so the switch
            // has to come first.
            self->m_state->setCurrentHall(hall);
            self->m_state->deleteHall();
        }(this),
        lcFloorTools(),
        "delete hall");
}

// ---- Tool bar

FloorToolBar::FloorToolBar(FloorEditorState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("floorToolBar"));
    setFixedHeight(ToolBarHeight);
    paintRow(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 12, 0);
    row->setSpacing(4);

    QPointer<FloorToolBar> self(this);
    const auto gap = [] {
        auto *w = new QWidget;
        w->setFixedWidth(16);
        return w;
    };
    QList<QWidget *> items;
    // Appends to m_tools and m_keys together, so one index names the same tool in both; tool()
    // relies on that. The caption stays empty until relabel() fills it by position.
    const auto addTool = [&](const QString &key, std::function<void()> action) {
        BarButton::Options o;
        o.light = true;
        o.onPressed = std::move(action);
        auto *b = new BarButton(toolIcon(key), QString(), o);
        b->setObjectName(QStringLiteral("floorTool_") + key);
        m_tools << b;
        m_keys << key;
        items << b;
    };
    addTool(QStringLiteral("table"), [self] {
        if (self)
            self->m_state->addTable(floorEditorL(self).tableWord);
    });
    addTool(QStringLiteral("round"), [self] {
        if (self)
            self->m_state->addTable(floorEditorL(self).tableWord, true);
    });
    addTool(QStringLiteral("several"), [self] {
        if (self)
            self->addBatch();
    });
    items << gap();
    // The presets take their places in list order, between the three table tools and the underlay.
    // The preset is captured by value for use at press time.
    for (const DecorPreset &preset : decorPresets())
        addTool(preset.tool, [self, preset] {
            if (!self)
                return;
            const FloorEditorL &t = floorEditorL(self);
            // Tools other than the bar and the text all pass the stage label, including presets
            // not marked as labelled.
            const QString label = preset.tool == u"bar"    ? t.barLabel
                                  : preset.tool == u"text" ? t.labelDefault
                                                           : t.stageLabel;
            self->m_state->addObject(preset, label);
        });
    items << gap();
    // Starts without an action; refresh() supplies it once setOnUnderlay() has given one.
    addTool(QStringLiteral("underlay"), {});
    row->addWidget(new EdgeFadeScroll(items, rgba(palette::OfficeSurface)), 1);

    const QColor c = rgba(palette::OfficeText);
    m_undo = new KitIconButton(historyIcon(false), 24, c, {});
    m_undo->setObjectName(QStringLiteral("floorUndo"));
    m_redo = new KitIconButton(historyIcon(true), 24, c, {});
    m_redo->setObjectName(QStringLiteral("floorRedo"));
    m_several = new OfficeFilterChip(QString(), false);
    connect(m_several, &OfficeFilterChip::selectionChanged, this, [self](bool on) {
        if (self)
            self->m_state->setMultiSelect(on);
    });
    m_several->setObjectName(QStringLiteral("floorSelectSeveral"));
    row->addWidget(m_undo);
    row->addWidget(m_redo);
    row->addWidget(m_several);

    connect(m_state, &FloorEditorState::changed, this, &FloorToolBar::refresh);
    kit_texts::onLocaleChange(this, [this] { relabel(); });
    // Ends in refresh(), so this call also sets the first look and actions of undo, redo and the
    // underlay tool.
    relabel();
}

void FloorToolBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        relabel();
    }
}

// Gives null for an unknown key, which callers must check.
BarButton *FloorToolBar::tool(const QString &key) const
{
    const qsizetype i = m_keys.indexOf(key);
    return i < 0 ? nullptr : m_tools[i];
}

// The button holds its own copy of the handler, so storing a new one takes effect only through
// refresh().
void FloorToolBar::setOnUnderlay(std::function<void()> onUnderlay)
{
    m_onUnderlay = std::move(onUnderlay);
    refresh();
}

void FloorToolBar::setUploading(bool uploading)
{
    m_uploading = uploading;
    refresh();
}

void FloorToolBar::relabel()
{
    const FloorEditorL &t = floorEditorL(this);
    // Matched to the tools by index alone: three table tools, nine decor presets, then the
    // underlay. Adding or reordering a preset in decorPresets() needs the same change here, or the
    // captions after it shift onto the wrong buttons.
    const QStringList captions{t.addTableTool,
                               t.addRoundTableTool,
                               t.addSeveralTool,
                               t.wall,
                               t.window,
                               t.door,
                               t.column,
                               t.area,
                               t.halfCircle,
                               t.barCounter,
                               t.plant,
                               t.textTool,
                               t.underlay};
    // The double bound stops at the shorter list, so a mismatch in length never reads past either
    // end.
    for (qsizetype i = 0; i < m_tools.size() && i < captions.size(); ++i)
        m_tools[i]->setLabel(captions[i]);
    m_undo->setToolTip(t.undo + QStringLiteral(" (Ctrl/⌘+Z)"));
    m_redo->setToolTip(t.redo + QStringLiteral(" (Ctrl/⌘+Shift+Z)"));
    m_several->setLabel(t.selectSeveral);
    refresh();
}

void FloorToolBar::refresh()
{
    QPointer<FloorToolBar> self(this);
    FloorEditorState *s = m_state;
    // With no history the button gets an empty function, so a tap has nothing to run. The depth is
    // read again on each change of the state.
    m_undo->setOnTap(s->undoDepth() > 0 ? std::function<void()>([s] { s->undo(); })
                                        : std::function<void()>());
    m_redo->setOnTap(s->redoDepth() > 0 ? std::function<void()>([s] { s->redo(); })
                                        : std::function<void()>());
    const QColor c = rgba(palette::OfficeText);
    // darker(140) divides the colour's brightness by 1.4, so a value of 210 becomes 150; this
    // marks the button as having nothing to undo.
    m_undo->setColor(s->undoDepth() > 0 ? c : rgba(palette::OfficeSecondary).darker(140));
    m_redo->setColor(s->redoDepth() > 0 ? c : rgba(palette::OfficeSecondary).darker(140));
    m_several->setSelected(s->multiSelect());
    if (BarButton *underlay = tool(QStringLiteral("underlay"))) {
        underlay->setIcon(m_uploading ? icons::hourglass() : toolIcon(QStringLiteral("underlay")));
        // The press is taken away during an upload as well as when no handler is set, so a second
        // upload cannot be started from this button meanwhile.
        underlay->setOnPressed(m_uploading || !m_onUnderlay ? std::function<void()>()
                                                            : m_onUnderlay);
    }
}

void FloorToolBar::addBatch()
{
    runInBackground(
        [](QPointer<FloorToolBar> self) -> QCoro::Task<> {
            const std::optional<qint64> count = co_await pickNumber(
                self, floorEditorL(self).howManyTables, BatchStart, 1, BatchMax);
            if (!self || !count)
                co_return;
            // The answer is held to 1 to 50 whatever the picker returns: 80 becomes 50 and 0
            // becomes 1. The table word is read after the dialog closes, so the names follow the
            // language of that moment.
            self->m_state->addBatch(std::clamp<qint64>(*count, 1, BatchMax),
                                    floorEditorL(self).tableWord);
        }(this),
        lcFloorTools(),
        "add tables");
}

} // namespace tovu
