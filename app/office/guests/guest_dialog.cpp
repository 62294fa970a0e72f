/*
 * Lays out a guest dialog once through frame() and then keeps its buttons in step with the form.
 * The callbacks given to the buttons and the guard come back into the virtual canSave(), save()
 * and snapshot() of the concrete form. Later calls find the buttons by object name under
 * m_buttons, so frame() must run before refresh(), relabel() or a button getter.
 */
#include "guest_dialog.h"

#include "kit_modal.h"
#include "kit_widgets.h"
#include "unsaved_guard.h"

#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace tovu {

GuestDialogForm::GuestDialogForm(QWidget *parent)
    : QWidget(parent)
{}

void GuestDialogForm::frame(QWidget *content,
                            const QString &cancel,
                            const QString &save,
                            const QString &deleteLabel,
                            std::function<void()> onDelete)
{
    // The callbacks hold a QPointer, not a bare this, since a button or the guard may call them
    // when the form is already gone.
    QPointer<GuestDialogForm> self(this);
    OfficeDialogButtonsOptions buttons;
    buttons.onCancel = [self] {
        // Through the guard: a changed form asks first.
        if (self)
            requestModalBack(self);
    };
    if (onDelete) {
        buttons.deleteLabel = deleteLabel;
        buttons.onDelete = std::move(onDelete);
    }
    m_buttons = officeDialogButtons(
        this,
        cancel,
        [self] {
            if (self)
                self->save();
        },
        save,
        buttons);
    auto *body = new OfficeDialogBody(content, m_buttons);
    auto *guard = new UnsavedGuard(
        UnsavedGuard::Scope::Modal,
        [self] { return self ? self->snapshot() : QVariant(); },
        [self]() -> FormSave {
            // The guard gets a save to run only while canSave() holds; the returned task checks
            // the form again, as it may have been destroyed in between.
            if (!self || !self->canSave())
                return nullptr;
            return [self]() -> QCoro::Task<void> {
                if (self)
                    self->save();
                co_return;
            };
        },
        body);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(guard);
}

KitButton *GuestDialogForm::saveButton() const
{
    return m_buttons->findChild<KitButton *>(QStringLiteral("tovuDialogMain"));
}

KitButton *GuestDialogForm::cancelButton() const
{
    return m_buttons->findChild<KitButton *>(QStringLiteral("tovuDialogCancel"));
}

KitButton *GuestDialogForm::deleteButton() const
{
    return m_buttons->findChild<KitButton *>(QStringLiteral("tovuDialogDelete"));
}

void GuestDialogForm::refresh()
{
    // frame() gives Save its action whatever canSave() says, so a form that opens incomplete needs
    // a refresh() after framing. An empty action leaves a press with nothing to run.
    KitButton *main = saveButton();
    if (!main)
        return;
    QPointer<GuestDialogForm> self(this);
    if (canSave())
        main->setAction([self] {
            if (self)
                self->save();
        });
    else
        main->setAction({});
}

void GuestDialogForm::relabel(const QString &cancel,
                              const QString &save,
                              const QString &deleteLabel)
{
    if (KitButton *b = saveButton())
        b->setLabel(save);
    if (KitButton *b = cancelButton())
        b->setLabel(cancel);
    if (KitButton *b = deleteButton())
        b->setLabel(deleteLabel);
}

void GuestDialogForm::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retext();
    QWidget::changeEvent(event);
}

} // namespace tovu
