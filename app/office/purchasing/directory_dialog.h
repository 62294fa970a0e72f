#pragma once

// What the purchasing directories (suppliers, buyers) share: the list's calls into their state,
// the note field's row, the dialog's frame of Cancel, Save and Delete inside the unsaved-changes
// guard, and the toast text of a change the server refused.

#include "office_list_page.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class QPlainTextEdit;

namespace tovu::purchasing {

// The list loads through the state, opens its dialog for a new or a tapped record and asks it
// for the right; a failed reload shows the error view. `State` has load(), openForm(context,
// record or none) and mayManage().
template<typename State>
void declareDirectory(OfficeListDeclaration &d, State *state)
{
    QPointer<State> s(state);
    d.load = [s]() -> QCoro::Task<boost::json::array> {
        if (!s)
            co_return boost::json::array();
        co_return co_await s->load();
    };
    d.create = [s](QWidget *context) -> QCoro::Task<bool> {
        if (!s)
            co_return false;
        co_return co_await s->openForm(context, std::nullopt);
    };
    d.edit = [s](QWidget *context, const boost::json::object &row) -> QCoro::Task<bool> {
        if (!s)
            co_return false;
        std::optional<boost::json::object> record = row;
        co_return co_await s->openForm(context, std::move(record));
    };
    d.errorViewOnFailedReload = true;
    d.allowed = [s] {
        return s && s->mayManage();
    };
}

// The note of `lines` lines, with a clear button at its end while it holds text.
QWidget *directoryNoteRow(QPlainTextEdit *note, int lines, const QString &clearName);

struct DirectoryDialogHooks
{
    QString cancelLabel;
    QString saveLabel;
    QString deleteLabel; // empty: no Delete (a new record)
    std::function<void()> save;
    std::function<QCoro::Task<void>()> askDelete;
    // The trimmed texts the guard compares.
    std::function<QVariant()> snapshot;
    std::function<bool()> canSave;
};

// Lays `content` out in `form` over the dialog's buttons, inside the guard; the buttons' row.
QWidget *directoryDialogFrame(QWidget *form,
                              QWidget *content,
                              DirectoryDialogHooks hooks,
                              const QLoggingCategory &category);
// The dialog's button of that object name inside the row, if there is one.
QWidget *directoryDialogButton(const QWidget *buttons, const char *name);
// Save takes taps only while the form can be saved.
void refreshDirectorySave(const QWidget *buttons, bool canSave, std::function<void()> save);
// The open dialog's title over `form`, and its buttons' labels.
void retitleDirectoryDialog(QWidget *form,
                            const QWidget *buttons,
                            const QString &title,
                            const DirectoryDialogHooks &labels);

// The toast after a failed change: on a delete `in_use` gives `inUse` and a refusal without a
// text `couldNotSave`; another refusal its own text; anything else `noConnection`.
QString directoryFailureText(std::exception_ptr failure,
                             bool remove,
                             const QString &inUse,
                             const QString &couldNotSave,
                             const QString &noConnection,
                             const QLoggingCategory &category);

} // namespace tovu::purchasing
