#pragma once

// What the purchasing directories (suppliers, buyers) share: a searchable list of named records,
// one dialog to add, edit or delete a record (a few line fields, the phone among them, and a note,
// inside the unsaved-changes guard), one request per change, and the toast of a change the server
// refused. Each directory names its fields, texts, right and calls.

#include "api_records.h"
#include "kit_modal.h"
#include "office_list_page.h"

#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QWidget>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <any>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QPlainTextEdit;

namespace tovu {

class KitText;

namespace purchasing {

enum class DirectoryChange { Create, Update, Delete };

// How the dialog closed as confirmed.
template<typename Fields>
struct DirectoryDialogResult
{
    bool remove = false; // the record is to be deleted
    Fields fields;
};

// A directory's texts in one language.
struct DirectoryTexts
{
    QStringList captions; // one a field, the note's last
    QString newTitle;     // the dialog's title for a new record
    QString storedTitle;  // and for a stored one
    QString cancel;
    QString save;
    QString deleteButton;
    QString deleteQuestion; // with the stored {name}
    QString deleteHint;
    QString emptyText;
    QString noConnection;
    QString noAccess;
};
using DirectoryTextsOf = DirectoryTexts (*)(const QObject *context);

struct DirectoryField
{
    const char *key; // the record's member
    const char *objectName;
    bool phone = false; // dialable characters, left to right, the phone keyboard
};

// What makes one directory: its dialog's fields, texts, right and log. Each directory keeps its
// kind in a static: forms and states refer to it.
struct DirectoryKind
{
    const char *formName;
    std::vector<DirectoryField> lines; // the name first; the note (`note`) follows them
    const char *noteName;
    const char *noteClearName;
    int noteLines;
    DirectoryTextsOf texts;
    const char *right;
    const QLoggingCategory &(*category)();

    // The members the dialog edits and the search looks in: the lines' and the note.
    std::vector<const char *> keys() const;
};

// The dialog's content: the line fields and the note, Cancel, Save and (for a stored record)
// Delete, inside the unsaved-changes guard over the trimmed texts.
class DirectoryForm : public QWidget
{
    Q_OBJECT
public:
    // The name, trimmed, is not empty.
    bool canSave() const;
    QPlainTextEdit *noteField() const { return m_note; }
    QWidget *saveButton() const;
    QWidget *cancelButton() const;
    QWidget *deleteButton() const;

    void save();
    // Asks with the stored name first.
    QCoro::Task<void> askDelete();

protected:
    DirectoryForm(const DirectoryKind &kind,
                  std::optional<boost::json::object> record,
                  QWidget *parent);

    QLineEdit *lineField(int index) const { return m_lines.at(index); }
    // The trimmed texts, one a line and the note last.
    QStringList values() const;
    // What the dialog closes with when confirmed.
    virtual std::any result(bool remove) const = 0;

private:
    void refreshSave();
    // The captions, buttons and the dialog's title in the scope's language.
    void retext();

    const DirectoryKind &m_kind;
    std::optional<boost::json::object> m_record;
    QList<KitText *> m_captions;
    QList<QLineEdit *> m_lines;
    QPlainTextEdit *m_note = nullptr;
    QWidget *m_buttons = nullptr;
};

// A directory's calls, each as the acting user.
struct DirectoryCalls
{
    std::function<QCoro::Task<boost::json::array>(QString userId)> list;
    std::function<QCoro::Task<void>(boost::json::object fields, QString userId)> create;
    std::function<QCoro::Task<void>(QString id, boost::json::object fields, QString userId)> update;
    std::function<QCoro::Task<void>(QString id, QString userId)> remove;
    // The toast after a failed change, in the language of `context`.
    std::function<QString(
        std::exception_ptr failure, DirectoryChange change, const QObject *context)>
        failureText;
};

class DirectoryState : public QObject
{
    Q_OBJECT
public:
    const QString &title() const { return m_title; }
    // No role passes without the right, the owner's included.
    bool mayManage() const { return m_user.has(QString::fromLatin1(m_kind.right)); }
    const DirectoryKind &kind() const { return m_kind; }

    QCoro::Task<boost::json::array> load();
    // The dialog and then the change; true when something changed.
    virtual QCoro::Task<bool> openForm(QWidget *context, std::optional<boost::json::object> record)
        = 0;

protected:
    DirectoryState(const DirectoryKind &kind,
                   RosterUser user,
                   QString title,
                   DirectoryCalls calls,
                   QObject *parent);

    // Sends a confirmed dialog's change; true when it went through (the list then reloads).
    // A failure shows its toast over `context` and gives false.
    QCoro::Task<bool> send(QWidget *context,
                           std::optional<boost::json::object> record,
                           bool remove,
                           boost::json::object fields);

    // Opens `dialog` and sends what it closes with.
    template<typename Fields, typename Dialog>
    QCoro::Task<bool> openThrough(Dialog dialog,
                                  QWidget *context,
                                  std::optional<boost::json::object> record)
    {
        QPointer<DirectoryState> self(this);
        QPointer<QWidget> ctx(context);
        const std::optional<DirectoryDialogResult<Fields>> result
            = co_await dialog(context, record);
        if (!self || !ctx || !result)
            co_return false;
        co_return co_await self->send(
            ctx.data(), std::move(record), result->remove, result->fields.toJson());
    }

private:
    const DirectoryKind &m_kind;
    RosterUser m_user;
    QString m_title;
    DirectoryCalls m_calls;
};

// Opens `Form`'s dialog over `context`, titled for a new or a stored record.
template<typename Form, typename Fields>
QCoro::Task<std::optional<DirectoryDialogResult<Fields>>> openDirectoryDialog(
    QWidget *context, std::optional<boost::json::object> record, DirectoryTextsOf texts)
{
    const DirectoryTexts t = texts(context);
    const QString title = record ? t.storedTitle : t.newTitle;
    // Made inside the dialog, so that every text is read in the window's language.
    ModalBuilder builder = [record](QWidget *dialog) -> QWidget * {
        return new Form(record, dialog);
    };
    co_return co_await showOfficeDialog<DirectoryDialogResult<Fields>>(
        context, builder, title, 480);
}

// The list: the name (`nameFlex` of the row) and whatever the directory adds, loaded through the
// state, which opens the dialog for a new or a tapped record and tells the right; a failed reload
// shows the error view. The search looks in the dialog's members.
OfficeListDeclaration directoryDeclaration(DirectoryState *state, int nameFlex);
// The texts under `keys`, absent ones and those that are no text as null.
QVariantList directorySearchValues(const boost::json::object &record,
                                   const std::vector<const char *> &keys);

// The toast after a failed change: on a delete `in_use` gives `inUse` and a refusal without a
// text `couldNotSave`; another refusal its own text; anything else `noConnection`.
QString directoryFailureText(std::exception_ptr failure,
                             bool remove,
                             const QString &inUse,
                             const QString &couldNotSave,
                             const QString &noConnection,
                             const QLoggingCategory &category);

} // namespace purchasing
} // namespace tovu
