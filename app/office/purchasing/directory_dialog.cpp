/*
 * Builds the frame around a directory's form out of hooks the caller supplies: the buttons, the
 * unsaved-changes guard and the layout, with helpers for the note, the labels and the failure
 * text. directoryDialogFrame returns the button row, which the caller keeps and hands back to the
 * functions that refresh Save or change the labels; they find the buttons in it by object name.
 * The callbacks wired by the frame run a hook only while the form still exists.
 */
#include "directory_dialog.h"

#include "api_transport.h"
#include "background_task.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "theme.h"
#include "unsaved_guard.h"
#include "virtual_keyboard.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace tovu::purchasing {

QWidget *directoryNoteRow(QPlainTextEdit *note, int lines, const QString &clearName)
{
    // Has no parent yet; the caller places the row, and the row's layout takes over the note.
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    // Measured once from the current font, so a font set on the note later does not change its
    // height.
    const int line = QFontMetrics(note->font()).lineSpacing();
    // Room for the frame and the document margins, so the lines show without a scroll bar.
    note->setFixedHeight(lines * line + (lines < 3 ? 28 : 16));
    note->setTabChangesFocus(true);
    setKeyboardInputType(note, InputConfiguration::Type::Multiline);
    l->addWidget(note, 1);
    auto *clear = new KitIconButton(
        icons::close(), 18, rgba(palette::OfficeSecondary), [note] { note->clear(); });
    clear->setObjectName(clearName);
    clear->setVisible(!note->toPlainText().isEmpty());
    QObject::connect(note, &QPlainTextEdit::textChanged, clear, [note, clear] {
        clear->setVisible(!note->toPlainText().isEmpty());
    });
    l->addWidget(clear, 0, Qt::AlignTop);
    return row;
}

QWidget *directoryDialogFrame(QWidget *form,
                              QWidget *content,
                              DirectoryDialogHooks hooks,
                              const QLoggingCategory &category)
{
    QPointer<QWidget> self(form);
    OfficeDialogButtonsOptions options;
    options.onCancel = [self] {
        if (self)
            requestModalBack(self.data());
    };
    // The label decides whether there is a Delete at all: a dialog for a new record leaves it
    // empty.
    if (!hooks.deleteLabel.isEmpty()) {
        options.deleteLabel = hooks.deleteLabel;
        // The category is held by reference and has to outlive the dialog, as a static logging
        // category does.
        options.onDelete = [self, ask = hooks.askDelete, &category] {
            if (self && ask)
                runInBackground(ask(), category, "delete question");
        };
    }
    QWidget *buttons = officeDialogButtons(
        form,
        hooks.cancelLabel,
        [self, save = hooks.save] {
            if (self && save)
                save();
        },
        hooks.saveLabel,
        options);
    auto *body = new OfficeDialogBody(content, buttons);
    // `snapshot` and `canSave` are called without a test for being set, so the caller must supply
    // both; calling an empty std::function throws.
    auto *guard = new UnsavedGuard(
        UnsavedGuard::Scope::Modal,
        [self, snapshot = hooks.snapshot] { return self ? snapshot() : QVariant(); },
        [self, canSave = hooks.canSave, save = hooks.save]() -> FormSave {
            if (!self || !canSave())
                return nullptr;
            // The form is tested again, because it may close between the guard's asking for this
            // function and running it.
            return [self, save]() -> QCoro::Task<void> {
                if (self)
                    save();
                co_return;
            };
        },
        body);
    // Becomes the form's own layout, so the form must not have one before this call.
    auto *outer = new QVBoxLayout(form);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(guard);
    return buttons;
}

QWidget *directoryDialogButton(const QWidget *buttons, const char *name)
{
    // Null when the row has no button of that name.
    return buttons->findChild<QWidget *>(QString::fromLatin1(name));
}

void refreshDirectorySave(const QWidget *buttons, bool canSave, std::function<void()> save)
{
    // qobject_cast passes null through, so a missing button and one of another type both end at
    // the test below.
    auto *main = qobject_cast<KitButton *>(directoryDialogButton(buttons, "tovuDialogMain"));
    if (!main)
        return;
    // An empty function takes the action off the button. The caller has to call this again
    // whenever the answer to `canSave` changes, for instance from true to false when the name is
    // cleared.
    main->setAction(canSave ? std::move(save) : std::function<void()>());
}

void retitleDirectoryDialog(QWidget *form,
                            const QWidget *buttons,
                            const QString &title,
                            const DirectoryDialogHooks &labels)
{
    // Of the hooks only the three labels are read here, so the callables may be left unset.
    const std::pair<const char *, QString> named[] = {{"tovuDialogMain", labels.saveLabel},
                                                      {"tovuDialogCancel", labels.cancelLabel},
                                                      {"tovuDialogDelete", labels.deleteLabel}};
    for (const auto &[name, label] : named)
        if (auto *b = qobject_cast<KitButton *>(directoryDialogButton(buttons, name)))
            b->setLabel(label);
    // The title lies outside the form, in the modal card, so the parents are climbed to the
    // nearest card and no further.
    for (QWidget *w = form->parentWidget(); w; w = w->parentWidget())
        if (w->objectName() == QLatin1String("tovuModalCard")) {
            if (auto *text = w->findChild<KitText *>(QStringLiteral("tovuModalTitle")))
                text->setText(title);
            break;
        }
}

QString directoryFailureText(std::exception_ptr failure,
                             bool remove,
                             const QString &inUse,
                             const QString &couldNotSave,
                             const QString &noConnection,
                             const QLoggingCategory &category)
{
    try {
        // Rethrown to sort the failure by type: a refusal picks its text by code, while anything
        // else is logged and reads as no connection, as does a null failure, which is not logged.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ApiRejected &rejected) {
        if (remove) {
            if (rejected.error == QLatin1String("in_use"))
                return inUse;
            if (!rejected.error || rejected.error->isEmpty())
                return couldNotSave;
        }
        return rejected.text();
    } catch (const std::exception &e) {
        qCWarning(category) << "change failed:" << e.what();
    } catch (...) {
        qCWarning(category) << "change failed";
    }
    return noConnection;
}

} // namespace tovu::purchasing
