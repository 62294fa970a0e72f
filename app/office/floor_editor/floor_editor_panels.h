#pragma once

// The floor editor's side panel: with nothing selected the hint, the underlay and the tables not
// on the plan; with one table or object its properties; with several the group's alignment. It
// is rebuilt when what it shows changes, never while its text field is being typed in.

#include "floor_editor_state.h"
#include <QHash>

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace tovu {

class FormTextField;
class KitButton;

class FloorSidePanel final : public QWidget
{
    Q_OBJECT
public:
    explicit FloorSidePanel(FloorEditorState *state, QWidget *parent = nullptr);

    // Starts the underlay's file picker from the empty-selection content.
    void setOnUnderlay(std::function<void()> onUnderlay);
    void setUploading(bool uploading);

    // What the panel shows, for tests and renders: "empty", "table", "object" or "group".
    QString content() const { return m_content; }
    // A control by its caption (steppers by their label), none when not shown.
    QWidget *control(const QString &caption) const { return m_controls.value(caption); }
    FormTextField *textField() const { return m_field; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild(bool force = false);
    QString signature() const;
    // The item's one text field, and a stepper, each registered under its caption.
    void addField(QVBoxLayout *column,
                  const QString &hint,
                  const QString &text,
                  const std::function<void(const QString &)> &onText);
    void addStepper(QVBoxLayout *column,
                    const QString &label,
                    qint64 value,
                    StepperRange range,
                    std::function<void(qint64)> set);
    void buildEmpty(QVBoxLayout *column);
    void buildTable(QVBoxLayout *column);
    void buildObject(QVBoxLayout *column);
    void buildGroup(QVBoxLayout *column);

    FloorEditorState *m_state;
    QWidget *m_body = nullptr;
    FormTextField *m_field = nullptr;
    QHash<QString, QWidget *> m_controls;
    QString m_content;
    QString m_shown;
    std::function<void()> m_onUnderlay;
    bool m_uploading = false;
    bool m_shownOnce = false;
};

} // namespace tovu
