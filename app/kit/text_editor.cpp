/*
 * Builds the editor's field, Save button and guard, and hands the text back through the modal. The
 * button and the task given to the guard take the same exit, closeModalWith with the trimmed text,
 * which editText awaits as an optional. The guard wraps the body, so it alone goes into the outer
 * layout.
 */
#include "text_editor.h"

#include "flow_layout.h"
#include "form_parts.h"
#include "form_text_field.h"
#include "i18n/general_l10n.h"
#include "kit_modal.h"
#include "primary_button.h"
#include "unsaved_guard.h"

#include <QPointer>
#include <QVBoxLayout>

namespace tovu {

// ---- text editor

TextEditor::TextEditor(QString hint, QString initial, QWidget *parent)
    : QWidget(parent)
{
    refreshLayoutsOnFirstShow(this);
    m_field = new FormTextField(std::move(hint),
                                {.maxLines = 2, .objectName = QStringLiteral("editTextField")});
    m_field->setText(initial);
    m_save = primaryButton(generalL(this).save, {});
    setPrimaryAction(m_save, [this] { closeModalWith(this, m_field->text().trimmed()); });
    auto *body = new OfficeDialogBody(m_field, m_save);
    m_guard = new UnsavedGuard(
        UnsavedGuard::Scope::Modal,
        [this] { return QVariant(m_field->text().trimmed()); },
        [this]() -> std::function<QCoro::Task<void>()> {
            // The task may be started after the editor is gone, so it holds a guarded pointer and
            // finishes without closing anything when that is null.
            QPointer<TextEditor> self(this);
            return [self]() -> QCoro::Task<void> {
                if (self)
                    closeModalWith(self.data(), self->m_field->text().trimmed());
                co_return;
            };
        },
        body);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_guard);
    // Focus is queued to the event loop, so it is set after the constructor has returned, if the
    // field still exists by then.
    QPointer<FormTextField> field(m_field);
    QMetaObject::invokeMethod(
        this,
        [field] {
            if (field)
                field->focusEditor();
        },
        Qt::QueuedConnection);
}

QCoro::Task<std::optional<QString>> editText(QWidget *context,
                                             QString title,
                                             QString hint,
                                             QString initial)
{
    QPointer<QWidget> scope(context);
    ModalBuilder builder = [hint, initial, scope](QWidget *) -> QWidget * {
        return new TextEditor(hint, initial, scope.data());
    };
    ModalOptions options = formSheetOptions(std::move(title), 0.92);
    std::optional<QString> text
        = co_await showCenteredModal<QString>(context, std::move(builder), 640, std::move(options));
    co_return text;
}

} // namespace tovu
