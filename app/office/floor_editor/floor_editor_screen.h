#pragma once

// The office screen on which a manager draws the location's floor plan: the app bar with the
// unsaved mark, a slot for the hall tabs and tools, the canvas beside (wide windows) or above
// (narrow ones) the side panel, and the footer with Back and Save. It holds the editor's document
// and turns the keyboard's shortcuts into its intents; leaving with unsaved changes asks first.

#include "api.h"
#include "api_records.h"
#include "floor_editor_state.h"

#include <QWidget>

#include <qcorotask.h>

class QBoxLayout;
class QVBoxLayout;

namespace tovu {

class BarButton;
class FloorEditorCanvas;
class FloorHallTabs;
class FloorSidePanel;
class FloorToolBar;
class FloorUnderlayUpload;
class KitText;
class ToastHost;

class FloorEditorScreen final : public QWidget
{
    Q_OBJECT
public:
    // Windows at least this wide keep the side panel beside the canvas.
    static constexpr int WideFrom = 900;
    static constexpr int SidePanelWidth = 300;
    static constexpr int SidePanelHeight = 260;

    FloorEditorScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);

    FloorEditorState *state() const { return m_state; }
    FloorEditorCanvas *canvas() const { return m_canvas; }
    BarButton *saveButton() const { return m_save; }
    KitText *unsavedMark() const { return m_unsaved; }
    FloorHallTabs *hallTabs() const { return m_hallTabs; }
    FloorToolBar *toolBar() const { return m_toolBar; }
    FloorSidePanel *panel() const { return m_panel; }
    FloorUnderlayUpload *underlay() const { return m_underlay; }
    ToastHost *toastHost() const { return m_toasts; }
    // Rows above the work area (the hall tabs and the tool bar go here), and the side panel.
    QVBoxLayout *toolsSlot() const { return m_tools; }
    QWidget *sidePanel() const { return m_side; }
    bool sidePanelBeside() const;

    // The footer's Save: sends the plan unless a save runs.
    void save();
    // The footer's Back: asks first while there are unsaved changes.
    void requestBack();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The action bound to a key press; empty when none is bound or a text field has the focus.
    std::function<void()> shortcutFor(const QKeyEvent *event);
    // True when the screen may close: nothing unsaved, or the user chose to leave.
    QCoro::Task<bool> mayLeave();
    void relabel();
    void refresh();
    void placeWorkArea();

    TovuApi m_api;
    RosterUser m_user;
    FloorEditorState *m_state;
    FloorEditorCanvas *m_canvas = nullptr;
    KitText *m_title = nullptr;
    KitText *m_unsaved = nullptr;
    FloorSidePanel *m_panel = nullptr;
    FloorUnderlayUpload *m_underlay = nullptr;
    BarButton *m_save = nullptr;
    QVBoxLayout *m_tools = nullptr;
    FloorHallTabs *m_hallTabs = nullptr;
    FloorToolBar *m_toolBar = nullptr;
    QBoxLayout *m_work = nullptr;
    QWidget *m_side = nullptr;
    ToastHost *m_toasts = nullptr;
    bool m_hooked = false;
};

} // namespace tovu
