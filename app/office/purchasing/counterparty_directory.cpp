/*
 * Runs the add, edit and delete cycle for any directory described by a DirectoryKind: the form,
 * the request behind a confirmed change, the list's declaration and the failure wording. The list
 * asks the state to open the form, the form closes the modal with result(), and send() turns that
 * into one create, update or remove call. Captions, form values and search values follow the
 * kind's lines, with the note last. Callbacks and coroutines hold QPointers or copies, since the
 * form, the state or the context widget may be gone when they run.
 */
#include "counterparty_directory.h"

#include "api_json.h"
#include "api_transport.h"
#include "background_task.h"
#include "i18n.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "purchase_orders_screen.h"
#include "theme.h"
#include "tovu_toast.h"
#include "unsaved_guard.h"
#include "virtual_keyboard.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace tovu::purchasing {

namespace {

KitText *caption(const QString &text)
{
    return new KitText(text, 13, rgba(palette::OfficeSecondary));
}

// The note of `lines` lines, with a clear button at its end while it holds text.
QWidget *directoryNoteRow(QPlainTextEdit *note, int lines, const QString &clearName)
{
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    // The height follows from the note's font at this moment: with a line spacing of 20, two lines
    // give 2 * 20 + 28 = 68 and three give 3 * 20 + 16 = 76.
    const int line = QFontMetrics(note->font()).lineSpacing();
    // Room for the frame and the document margins, so the lines show without a scroll bar.
    note->setFixedHeight(lines * line + (lines < 3 ? 28 : 16));
    // Tab moves on to the next field instead of being typed into the note.
    note->setTabChangesFocus(true);
    setKeyboardInputType(note, InputConfiguration::Type::Multiline);
    l->addWidget(note, 1);
    auto *clear = new KitIconButton(
        icons::close(), 18, rgba(palette::OfficeSecondary), [note] { note->clear(); });
    clear->setObjectName(clearName);
    clear->setVisible(!note->toPlainText().isEmpty());
    // The signal reports only later edits, so the stored text had to be checked once by itself.
    // With `clear` as context the connection ends with the button.
    QObject::connect(note, &QPlainTextEdit::textChanged, clear, [note, clear] {
        clear->setVisible(!note->toPlainText().isEmpty());
    });
    l->addWidget(clear, 0, Qt::AlignTop);
    return row;
}

// The dialog's button of that object name inside the row, if there is one.
KitButton *dialogButton(const QWidget *buttons, const char *name)
{
    // Gives null when the row has no such button, so callers test the result before using it.
    return buttons->findChild<KitButton *>(QString::fromLatin1(name));
}

} // namespace

// ---- dialog -------------------------------------------------------------------------------------

std::vector<const char *> DirectoryKind::keys() const
{
    std::vector<const char *> keys;
    for (const DirectoryField &line : lines)
        keys.push_back(line.key);
    // The note's key is the same in every directory and is no part of `lines`.
    keys.push_back("note");
    return keys;
}

DirectoryForm::DirectoryForm(const DirectoryKind &kind,
                             std::optional<boost::json::object> record,
                             QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_record(std::move(record))
{
    setObjectName(QString::fromLatin1(m_kind.formName));
    // A member that is missing or no text reads as empty.
    const auto stored = [this](const char *key) {
        return m_record ? recordText(*m_record, key) : QString();
    };
    const DirectoryTexts t = m_kind.texts(this);
    auto *content = new QWidget(this);
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);

    // Runs parallel to the captions; for the note it holds the whole row with the clear button,
    // not just the text field.
    QList<QWidget *> fields;
    for (const DirectoryField &line : m_kind.lines) {
        auto *field = new QLineEdit(stored(line.key));
        field->setObjectName(QString::fromLatin1(line.objectName));
        clearFieldSuffix(field, [field] { field->clear(); });
        if (line.phone) {
            field->setInputMethodHints(Qt::ImhDialableCharactersOnly);
            // A number reads left to right in every language.
            field->setLayoutDirection(Qt::LeftToRight);
            setKeyboardInputType(field, InputConfiguration::Type::Phone);
        }
        m_lines << field;
        fields << field;
    }
    // The first line alone decides whether the form can be saved, so no other is watched. A kind
    // therefore needs at least one line.
    connect(m_lines.first(), &QLineEdit::textChanged, this, &DirectoryForm::refreshSave);
    m_note = new QPlainTextEdit(stored("note"));
    m_note->setObjectName(QString::fromLatin1(m_kind.noteName));
    fields << directoryNoteRow(m_note, m_kind.noteLines, QString::fromLatin1(m_kind.noteClearName));

    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0)
            l->addSpacing(6);
        // value() gives an empty string when there are fewer captions than fields, where at()
        // would assert.
        m_captions << caption(t.captions.value(i));
        l->addWidget(m_captions.last());
        l->addWidget(fields.at(i));
    }
    applyOfficeLook(content);

    QPointer<DirectoryForm> self(this);
    const auto saveIt = [self] {
        if (self)
            self->save();
    };
    OfficeDialogButtonsOptions options;
    // Cancel asks the modal to go back and carries no result; closeModal is kept for a confirmed
    // save or delete.
    options.onCancel = [self] {
        if (self)
            requestModalBack(self.data());
    };
    if (m_record) {
        options.deleteLabel = t.deleteButton;
        // The category is looked up now and held by reference, so it must outlive the dialog, as a
        // static logging category does. askDelete() is a coroutine, which a plain button handler
        // cannot await.
        options.onDelete = [self, &category = m_kind.category()] {
            if (self)
                runInBackground(self->askDelete(), category, "delete question");
        };
    }
    // Must be set before refreshSave() or retext() runs, as both search it for their buttons. The
    // name's text was set before its signal was connected, so no refresh has come earlier.
    m_buttons = officeDialogButtons(this, t.cancel, saveIt, t.save, options);
    // The guard compares the trimmed texts.
    auto *guard = new UnsavedGuard(
        UnsavedGuard::Scope::Modal,
        [self] {
            if (!self)
                return QVariant();
            // "Corner Shop" with and without a space at its end gives the same snapshot, so the
            // space does not count as a change.
            QVariantList values;
            for (const QString &value : self->values())
                values << value;
            return QVariant(values);
        },
        [self, saveIt]() -> FormSave {
            // With an empty name there is nothing that could be saved, so the guard gets no save
            // function. save() checks the name again when it runs.
            if (!self || !self->canSave())
                return nullptr;
            return [saveIt]() -> QCoro::Task<void> {
                saveIt();
                co_return;
            };
        },
        new OfficeDialogBody(content, m_buttons));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(guard);
    // The name's signal fires only on edits, so the starting state is set here: a new form begins
    // without a save action, a stored record with a name begins with one.
    refreshSave();
    kit_texts::onLocaleChange(this, [this] { retext(); });
    m_lines.first()->setFocus();
}

void DirectoryForm::retext()
{
    // Only the labels of the existing widgets are replaced, so what the user has typed stays.
    const DirectoryTexts t = m_kind.texts(this);
    for (int i = 0; i < m_captions.size(); ++i)
        m_captions.at(i)->setText(t.captions.value(i));
    const std::pair<const char *, QString> labels[] = {{"tovuDialogMain", t.save},
                                                       {"tovuDialogCancel", t.cancel},
                                                       {"tovuDialogDelete", t.deleteButton}};
    for (const auto &[name, label] : labels)
        if (KitButton *b = dialogButton(m_buttons, name))
            b->setLabel(label);
    // The title belongs to the modal card around the form, so the search climbs the parents. It
    // stops at the nearest card, which leaves the title of a dialog further out alone.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (w->objectName() == QLatin1String("tovuModalCard")) {
            if (auto *text = w->findChild<KitText *>(QStringLiteral("tovuModalTitle")))
                text->setText(m_record ? t.storedTitle : t.newTitle);
            break;
        }
}

QStringList DirectoryForm::values() const
{
    QStringList values;
    for (const QLineEdit *line : m_lines)
        values << line->text().trimmed();
    // Subclasses read this list by position, so the note has to stay behind the lines.
    values << m_note->toPlainText().trimmed();
    return values;
}

bool DirectoryForm::canSave() const
{
    // A name of spaces only trims to nothing and cannot be saved; the other fields may be empty.
    return !m_lines.first()->text().trimmed().isEmpty();
}

QWidget *DirectoryForm::saveButton() const
{
    return dialogButton(m_buttons, "tovuDialogMain");
}

QWidget *DirectoryForm::cancelButton() const
{
    return dialogButton(m_buttons, "tovuDialogCancel");
}

QWidget *DirectoryForm::deleteButton() const
{
    return dialogButton(m_buttons, "tovuDialogDelete");
}

void DirectoryForm::save()
{
    // Checked here as well, because the guard and outside callers reach this without going through
    // the button's action.
    if (canSave())
        closeModal(this, result(false));
}

QCoro::Task<void> DirectoryForm::askDelete()
{
    QPointer<DirectoryForm> self(this);
    if (!m_record)
        co_return;
    const DirectoryTexts t = m_kind.texts(this);
    // Named as stored, whatever the name field holds now.
    const QString title
        = fmt(t.deleteQuestion, {{QStringLiteral("name"), recordText(*m_record, "name")}});
    ConfirmOptions options;
    options.cancelLabel = t.cancel;
    options.danger = true;
    // The form may be closed while the question is open, so no member is touched after this until
    // `self` has been tested.
    const bool yes = co_await confirmAction(this, t.deleteButton, t.deleteHint, title, options);
    // This only closes the dialog with a result marked for removal; the request itself is sent by
    // the state afterwards.
    if (self && yes)
        closeModal(self.data(), self->result(true));
}

void DirectoryForm::refreshSave()
{
    // Save takes taps only while the form can be saved.
    QPointer<DirectoryForm> self(this);
    KitButton *main = dialogButton(m_buttons, "tovuDialogMain");
    if (!main)
        return;
    // Stays empty while the name is blank, which takes the action off the button; typing the first
    // letter puts it back through textChanged.
    std::function<void()> action;
    if (canSave())
        action = [self] {
            if (self)
                self->save();
        };
    main->setAction(std::move(action));
}

// ---- state --------------------------------------------------------------------------------------

DirectoryState::DirectoryState(const DirectoryKind &kind,
                               RosterUser user,
                               QString title,
                               DirectoryCalls calls,
                               QObject *parent)
    : QObject(parent)
    , m_kind(kind)
    , m_user(std::move(user))
    , m_title(std::move(title))
    , m_calls(std::move(calls))
{}

QCoro::Task<boost::json::array> DirectoryState::load()
{
    // The calls and the user's id live in this frame, whatever becomes of the state meanwhile.
    const DirectoryCalls calls = m_calls;
    const QString userId = m_user.id;
    // A failure is passed on to the caller here, whereas send() catches it and shows a toast.
    co_return co_await calls.list(userId);
}

QCoro::Task<bool> DirectoryState::send(QWidget *context,
                                       std::optional<boost::json::object> record,
                                       bool remove,
                                       boost::json::object fields)
{
    QPointer<QWidget> ctx(context);
    const DirectoryCalls calls = m_calls;
    const QString userId = m_user.id;
    const QString id = record ? recordText(*record, "id") : QString();
    // `remove` is tested first, since a record to be deleted is also a stored one: with a record
    // it gives Delete, a record alone gives Update, neither gives Create.
    const DirectoryChange change = remove   ? DirectoryChange::Delete
                                   : record ? DirectoryChange::Update
                                            : DirectoryChange::Create;
    // Kept beyond the catch block so that failureText can rethrow it and choose the wording by its
    // type.
    std::exception_ptr failure;
    try {
        switch (change) {
        case DirectoryChange::Delete:
            co_await calls.remove(id, userId);
            break;
        case DirectoryChange::Update:
            co_await calls.update(id, std::move(fields), userId);
            break;
        case DirectoryChange::Create:
            co_await calls.create(std::move(fields), userId);
            break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return true;
    // If the widget has gone there is nowhere to show the toast, but the result is still false.
    if (ctx) {
        ToastOptions options;
        options.kind = ToastKind::error;
        showTovuToast(ctx.data(), calls.failureText(failure, change, ctx.data()), options);
    }
    co_return false;
}

// ---- declaration --------------------------------------------------------------------------------

OfficeListDeclaration directoryDeclaration(DirectoryState *state, int nameFlex)
{
    OfficeListDeclaration d;
    d.title = state->title();
    d.columns << OfficeListColumn{
        QString(), nameFlex, Qt::AlignLeading, [](const boost::json::object &row) {
            return recordText(row, "name");
        }};
    // The keys are copied once into the lambda, so searching a row does not need the state.
    d.searchKey = [keys = state->kind().keys()](const boost::json::object &row) {
        return directorySearchValues(row, keys);
    };
    // The declaration may outlive the state; the callbacks then give an empty list, no change or
    // no access.
    QPointer<DirectoryState> s(state);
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
        // Copied because the dialog stays open across suspensions, during which the list's row may
        // go away.
        std::optional<boost::json::object> record = row;
        co_return co_await s->openForm(context, std::move(record));
    };
    d.errorViewOnFailedReload = true;
    d.allowed = [s] {
        return s && s->mayManage();
    };
    // Captures just the text function, so it works for whatever context it is given, without the
    // state.
    d.retext = [texts = state->kind().texts](OfficeListDeclaration &d, const QObject *context) {
        const DirectoryTexts t = texts(context);
        d.emptyText = t.emptyText;
        d.noConnectionText = t.noConnection;
        d.noAccessText = t.noAccess;
    };
    // Fills the three texts for the first time, with the state as the language context; later
    // calls replace them.
    d.retext(d, state);
    return d;
}

QVariantList directorySearchValues(const boost::json::object &record,
                                   const std::vector<const char *> &keys)
{
    QVariantList values;
    for (const char *key : keys) {
        const auto it = record.find(key);
        // An unusable member still takes its place in the list: {"name": "Corner", "phone": 5}
        // under the keys name and phone gives "Corner" and null.
        values << (it != record.end() && it->value().is_string()
                       ? QVariant(json::qstr(it->value().get_string()))
                       : QVariant());
    }
    return values;
}

QString directoryFailureText(std::exception_ptr failure,
                             bool remove,
                             const QString &inUse,
                             const QString &couldNotSave,
                             const QString &noConnection,
                             const QLoggingCategory &category)
{
    try {
        // Rethrowing is how the stored exception's type is found out. A null failure throws
        // nothing and falls through to `noConnection`.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ApiRejected &rejected) {
        // On a delete, code `in_use` gives `inUse` and a missing or empty code gives
        // `couldNotSave`; any other code goes on to the refusal's own text, as a refused create or
        // update does.
        if (remove) {
            if (rejected.error == QLatin1String("in_use"))
                return inUse;
            if (!rejected.error || rejected.error->isEmpty())
                return couldNotSave;
        }
        return rejected.text();
    } catch (const std::exception &e) {
        // Only failures that are not refusals are logged, since the toast does not show their
        // cause.
        qCWarning(category) << "change failed:" << e.what();
    } catch (...) {
        qCWarning(category) << "change failed";
    }
    return noConnection;
}

} // namespace tovu::purchasing
