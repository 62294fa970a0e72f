#pragma once

// The two rows above the floor editor's canvas: the hall tabs (choosing, adding, renaming and
// deleting halls) and the tool bar (adding tables and decor, the underlay, undo and redo, and the
// multi-select switch). They send the editor's document its intents and ask with the kit's dialogs.

#include <QWidget>

#include <functional>

namespace tovu {

class BarButton;
class EdgeFadeScroll;
class FloorEditorState;
class KitButton;
class KitIconButton;
class OfficeFilterChip;

class FloorHallTabs final : public QWidget
{
    Q_OBJECT
public:
    explicit FloorHallTabs(FloorEditorState *state, QWidget *parent = nullptr);

    // One chip per hall in the list's order, then the add chip.
    QList<KitButton *> hallChips() const { return m_chips; }
    KitButton *addChip() const { return m_add; }
    KitIconButton *renameButton() const { return m_rename; }
    KitIconButton *deleteButton() const { return m_delete; }

    void addHall();
    void renameHall();
    void deleteHall();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();

    FloorEditorState *m_state;
    EdgeFadeScroll *m_scroll = nullptr;
    QList<KitButton *> m_chips;
    KitButton *m_add = nullptr;
    KitIconButton *m_rename = nullptr;
    KitIconButton *m_delete = nullptr;
    QStringList m_shownHalls;
    QString m_shownCurrent;
    bool m_shownOnce = false;
};

class FloorToolBar final : public QWidget
{
    Q_OBJECT
public:
    explicit FloorToolBar(FloorEditorState *state, QWidget *parent = nullptr);

    // The tool buttons in their order (tables, decor, the underlay).
    QList<BarButton *> tools() const { return m_tools; }
    BarButton *tool(const QString &key) const;
    KitIconButton *undoButton() const { return m_undo; }
    KitIconButton *redoButton() const { return m_redo; }
    OfficeFilterChip *selectSeveralChip() const { return m_several; }

    // Starts the underlay's file picker; none leaves the tool without an action.
    void setOnUnderlay(std::function<void()> onUnderlay);
    // While an upload runs the tool shows an hourglass and takes no press.
    void setUploading(bool uploading);

    void addBatch();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void relabel();
    void refresh();

    FloorEditorState *m_state;
    QList<BarButton *> m_tools;
    QStringList m_keys;
    KitIconButton *m_undo = nullptr;
    KitIconButton *m_redo = nullptr;
    OfficeFilterChip *m_several = nullptr;
    std::function<void()> m_onUnderlay;
    bool m_uploading = false;
    bool m_shownOnce = false;
};

} // namespace tovu
