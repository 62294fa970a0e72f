/*
 * Builds the floor plan editor page and ties it to one FloorEditorState, which the hall tabs, tool
 * bar, canvas, side panel and underlay upload all share. User actions go into that state, and its
 * changed signal comes back to refresh(), which brings the unsaved mark and the Save button up to
 * date. Saving, picking an underlay and going back run as background coroutines, so their
 * callbacks hold the screen by QPointer. Keys pass through shortcutFor() twice, first to claim
 * them and then to run them. The question about unsaved changes is registered with the navigator
 * on show, so leaving depends on the screen having been shown inside one.
 */
#include "floor_editor_screen.h"

#include "background_task.h"
#include "floor_editor_canvas.h"
#include "floor_editor_panels.h"
#include "floor_editor_tools.h"
#include "floor_editor_underlay.h"
#include "floor_toast.h"
#include "i18n/floor_editor_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_modal.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "sync_views.h"
#include "theme.h"
#include "tovu_toast.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace tovu {

Q_LOGGING_CATEGORY(lcFloorEditor, "tovu.office.floor_editor")

namespace {

// A floppy disk on the 24-unit icon grid.
KitIcon saveIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 2);
        // The outline starts at (5,4) and ends at (4,5), so closing it bevels the top left corner
        // by one unit; the step from (16,4) to (20,8) cuts the top right one.
        QPainterPath body;
        body.moveTo(5, 4);
        body.lineTo(16, 4);
        body.lineTo(20, 8);
        body.lineTo(20, 20);
        body.lineTo(4, 20);
        body.lineTo(4, 5);
        body.closeSubpath();
        p.drawPath(body);
        p.drawRect(QRectF(8, 4, 7, 5));
        p.drawRect(QRectF(7, 13, 10, 7));
    });
}

// A null widget gives false, since qobject_cast passes null through: with no focus at all the
// shortcuts stay active.
bool isTextField(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w)
           || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w);
}

} // namespace

FloorEditorScreen::FloorEditorScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_state(new FloorEditorState(this))
{
    setObjectName(QStringLiteral("FloorEditorScreen"));
    const FloorEditorL &t = floorEditorL(this);
    // Callbacks handed to other objects and to background work may fire after the screen is gone;
    // the pointer then reads null and they do nothing.
    QPointer<FloorEditorScreen> self(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_unsaved = new KitText(t.unsavedChanges, 14, rgba(palette::Yellow));
    m_unsaved->setObjectName(QStringLiteral("floorEditorUnsaved"));
    m_unsaved->setWeight(600);
    auto *gap = new QWidget;
    gap->setFixedWidth(12);
    OfficeAppBar *bar = officeAppBar(t.title, {m_unsaved, officeLockAction(this, true), gap}, true);
    m_title = bar->title();
    layout->addWidget(bar);

    m_tools = new QVBoxLayout;
    m_tools->setContentsMargins(0, 0, 0, 0);
    m_tools->setSpacing(0);
    layout->addLayout(m_tools);
    m_hallTabs = new FloorHallTabs(m_state);
    m_toolBar = new FloorToolBar(m_state);
    m_tools->addWidget(m_hallTabs);
    m_tools->addWidget(m_toolBar);
    m_underlay = new FloorUnderlayUpload(m_state, this);

    m_canvas = new FloorEditorCanvas(m_state);
    m_side = new QWidget;
    m_side->setObjectName(QStringLiteral("floorEditorSidePanel"));
    auto *sideLayout = new QVBoxLayout(m_side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    m_panel = new FloorSidePanel(m_state);
    sideLayout->addWidget(m_panel);
    // The direction here is only a starting value, which placeWorkArea() sets from the width. The
    // stretch of 1 gives the canvas the space the side panel leaves.
    m_work = new QBoxLayout(QBoxLayout::LeftToRight);
    m_work->setContentsMargins(0, 0, 0, 0);
    m_work->setSpacing(0);
    m_work->addWidget(m_canvas, 1);
    m_work->addWidget(m_side);
    layout->addLayout(m_work, 1);

    FooterBarOptions footer;
    footer.light = true;
    footer.backLabel = t.back;
    BarButton::Options saveOptions;
    saveOptions.light = true;
    saveOptions.onPressed = [self] {
        if (self)
            self->save();
    };
    m_save = new BarButton(saveIcon(), t.save, saveOptions);
    m_save->setObjectName(QStringLiteral("floorEditorSave"));
    footer.trailing << m_save;
    layout->addWidget(officeFooterBar(
        [self] {
            if (self)
                self->requestBack();
        },
        footer));

    // The tool bar and the empty side panel start the same pick, and both are told below when an
    // upload begins or ends.
    const auto pickUnderlay = [self] {
        if (self)
            runInBackground(
                self->m_underlay->pick(self->m_api, self->m_user.id), lcFloorEditor(), "underlay");
    };
    m_toolBar->setOnUnderlay(pickUnderlay);
    m_panel->setOnUnderlay(pickUnderlay);
    connect(m_underlay, &FloorUnderlayUpload::uploadingChanged, this, [this](bool on) {
        m_toolBar->setUploading(on);
        m_panel->setUploading(on);
    });
    m_toasts = ToastHost::install(this);
    connect(m_state, &FloorEditorState::changed, this, &FloorEditorScreen::refresh);
    connect(m_state, &FloorEditorState::toast, this, [this](const QString &text, bool error) {
        FloorToastOptions o;
        o.error = error;
        showFloorToast(m_toasts, text, o);
    });
    kit_texts::onLocaleChange(this, [this] { relabel(); });

    // Loading comes after the connections, so signals it emits already reach refresh() and the
    // toasts. The explicit refresh() below sets the first look even if none is emitted.
    m_state->loadFromStore();
    placeWorkArea();
    refresh();
}

bool FloorEditorScreen::sidePanelBeside() const
{
    // The layout's own direction is the record of the mode, so there is no separate flag to keep
    // in step.
    return m_work->direction() == QBoxLayout::LeftToRight;
}

void FloorEditorScreen::placeWorkArea()
{
    // The limit is inclusive: a width of 900 puts the panel beside the canvas, 899 puts it below.
    const bool wide = width() >= WideFrom;
    m_work->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (wide) {
        // A fixed size sets both minimum and maximum, so the other axis must be released first.
        // Without this, widening from 899 to 900 would leave the panel pinned at 260 high beside a
        // full-height canvas.
        m_side->setMinimumHeight(0);
        m_side->setMaximumHeight(QWIDGETSIZE_MAX);
        m_side->setFixedWidth(SidePanelWidth);
    } else {
        m_side->setMinimumWidth(0);
        m_side->setMaximumWidth(QWIDGETSIZE_MAX);
        m_side->setFixedHeight(SidePanelHeight);
    }
}

void FloorEditorScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeWorkArea();
}

void FloorEditorScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events repeat, and the setup must run once. The flag is set only when a navigator is
    // found, so a show without one tries again next time.
    if (m_hooked)
        return;
    // Built before it joined the window, the screen read its texts without the window's language.
    relabel();
    if (Navigator *nav = Navigator::of(this)) {
        m_hooked = true;
        // The system back and Escape ask the same question as the Back button.
        QPointer<FloorEditorScreen> self(this);
        // A screen already destroyed answers true, so it can't hold up navigation.
        nav->setMayPop(this, [self]() -> QCoro::Task<bool> {
            if (!self)
                co_return true;
            co_return co_await self->mayLeave();
        });
    }
    // Keys the canvas leaves unhandled climb to this screen, so shortcuts work without a click
    // first.
    m_canvas->setFocus(Qt::OtherFocusReason);
}

void FloorEditorScreen::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), rgba(palette::OfficeBar));
}

void FloorEditorScreen::relabel()
{
    const FloorEditorL &t = floorEditorL(this);
    m_title->setText(t.title);
    m_unsaved->setText(t.unsavedChanges);
    m_save->setLabel(t.save);
    if (auto *footer = findChild<OfficeFooterBar *>())
        footer->setBackLabel(t.back);
}

void FloorEditorScreen::refresh()
{
    m_unsaved->setVisible(m_state->dirty());
    m_save->setIcon(m_state->saving() ? icons::hourglass() : saveIcon());
    QPointer<FloorEditorScreen> self(this);
    // While a save runs the button gets an empty action, so pressing it starts nothing; the
    // refresh after saving() turns false puts the action back.
    m_save->setOnPressed(m_state->saving() ? std::function<void()>() : [self] {
        if (self)
            self->save();
    });
    m_save->setSelected(m_state->dirty());
}

void FloorEditorScreen::save()
{
    const FloorEditorL &t = floorEditorL(this);
    runInBackground(
        m_state->save(m_api, m_user.id, {t.tableWord, t.floorPlanSaved, t.noConnectionNotSaved}),
        lcFloorEditor(),
        "floor save");
}

QCoro::Task<bool> FloorEditorScreen::mayLeave()
{
    if (!m_state->dirty())
        co_return true;
    QPointer<FloorEditorScreen> self(this);
    const FloorEditorL &t = floorEditorL(this);
    ConfirmOptions options;
    options.cancelLabel = t.stay;
    options.light = true;
    const bool leave
        = co_await confirmAction(this, t.leave, t.changesWillBeLost, t.leaveWithoutSaving, options);
    // The screen may be destroyed while the dialog is open. The pointer is tested after the wait,
    // no member is touched, and a vanished screen counts as not leaving.
    co_return leave &&self;
}

void FloorEditorScreen::requestBack()
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    // The pointers are parameters, not captures: a coroutine copies its parameters into its frame,
    // while captures would die with this temporary lambda at the first suspension. The question
    // itself is left to the guard set in showEvent().
    runInBackground(
        [](QPointer<Navigator> nav, QPointer<FloorEditorScreen> self) -> QCoro::Task<> {
            if (nav && self)
                co_await nav->maybeCloseRoute(self.data());
        }(nav, this),
        lcFloorEditor(),
        "floor back");
}

// Returns the action without running it, because event() calls this merely to learn whether a key
// is bound. It must stay free of side effects.
std::function<void()> FloorEditorScreen::shortcutFor(const QKeyEvent *event)
{
    // Typing keeps its own keys: Backspace in a name field must not delete the selected table.
    if (isTextField(QApplication::focusWidget()))
        return {};
    // Keys on the numeric pad carry an extra modifier; left in, it would make the exact
    // comparisons below fail for the pad's Delete.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Command on one keyboard is Control on another: each binding takes either alone.
    const bool command = mods == Qt::ControlModifier || mods == Qt::MetaModifier;
    // Modifiers must match exactly, so Ctrl+Shift+Z is redo and never undo, and Ctrl+Alt+Z is
    // unbound.
    const bool commandShift = mods == (Qt::ControlModifier | Qt::ShiftModifier)
                              || mods == (Qt::MetaModifier | Qt::ShiftModifier);
    FloorEditorState *s = m_state;
    switch (event->key()) {
    case Qt::Key_Z:
        if (command)
            return [s] {
                s->undo();
            };
        if (commandShift)
            return [s] {
                s->redo();
            };
        break;
    case Qt::Key_Y:
        if (mods == Qt::ControlModifier)
            return [s] {
                s->redo();
            };
        break;
    case Qt::Key_A:
        if (command)
            return [s] {
                s->selectAll();
            };
        break;
    case Qt::Key_D:
        // The word for a table is looked up when the action runs, in the screen's current
        // language.
        if (command)
            return [this] {
                m_state->duplicateSelection(floorEditorL(this).tableWord);
            };
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (mods == Qt::NoModifier)
            return [s] {
                s->deleteSelection();
            };
        break;
    // The first Escape clears a selection; a second finds none, stays unclaimed here and goes on
    // to the navigator.
    case Qt::Key_Escape:
        // With nothing selected Escape is the page's Back, as on every office page.
        if (mods == Qt::NoModifier && !s->selection().isEmpty())
            return [s] {
                s->clearSelection();
            };
        break;
    default:
        break;
    }
    return {};
}

bool FloorEditorScreen::event(QEvent *event)
{
    // Claim the editor's keys before any window-wide shortcut (Escape is the navigator's Back).
    if (event->type() == QEvent::ShortcutOverride && shortcutFor(static_cast<QKeyEvent *>(event))) {
        // Accepting the override makes Qt deliver the key as an ordinary press instead of
        // triggering a shortcut. The action waits for keyPressEvent(); running it here too would
        // undo twice for one Ctrl+Z.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void FloorEditorScreen::keyPressEvent(QKeyEvent *event)
{
    // The binding is worked out afresh from the current focus and selection. An empty function
    // tests false, and the base class then lets the key travel on to the parent.
    if (const std::function<void()> action = shortcutFor(event)) {
        action();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tovu
