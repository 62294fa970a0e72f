#pragma once

// The frame the guest screens' dialogs share: their fields above Cancel and Save (and Delete when
// given), all inside the unsaved-changes guard over the form's snapshot, Save working only while
// the form can be saved.

#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

namespace tovu {

class KitButton;

class GuestDialogForm : public QWidget
{
    Q_OBJECT
public:
    KitButton *saveButton() const;
    KitButton *cancelButton() const;
    // None unless the dialog was framed with a delete.
    KitButton *deleteButton() const;

    virtual bool canSave() const = 0;
    // Closes the dialog with the form's values, while it can be saved.
    virtual void save() = 0;

protected:
    explicit GuestDialogForm(QWidget *parent);

    // Frames `content` (the guard's base is the snapshot as it stands now); once, from the
    // constructor of the form. A delete label without `onDelete` leaves out the button.
    void frame(QWidget *content,
               const QString &cancel,
               const QString &save,
               const QString &deleteLabel = {},
               std::function<void()> onDelete = {});
    // Save on or off as the form stands.
    void refresh();
    // The buttons' words in the dialog's language.
    void relabel(const QString &cancel, const QString &save, const QString &deleteLabel = {});

    virtual QVariant snapshot() const = 0;
    // Called on every change of language.
    virtual void retext() = 0;

    void changeEvent(QEvent *event) override;

private:
    QWidget *m_buttons = nullptr;
};

} // namespace tovu
