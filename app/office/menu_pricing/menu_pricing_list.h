#pragma once

// What the pricing lists (price lists, promotions, discount presets) share: rows named by `name`
// and greyed while switched off, their full-page editors opened over the list, an editor's result
// sent to the server, and the editor page around a record's state.

#include "api.h"
#include "api_records.h"
#include "menu_editor.h"
#include "office_list_page.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLoggingCategory;

namespace tovu {

class OfficeFormPage;

// Only the value `false` marks a record switched off.
bool menuRecordOff(const boost::json::object &row);

// Opens a record's editor: through `open` when one is set (tests), else the page `make` builds,
// pushed on the context's navigator. None when it was left without a result.
using MenuEditorOpen = std::function<QCoro::Task<std::optional<MenuEditorResult>>(
    QWidget *context, std::optional<boost::json::object> row)>;
QCoro::Task<std::optional<MenuEditorResult>> openMenuEditor(QWidget *context,
                                                            std::optional<boost::json::object> row,
                                                            MenuEditorOpen open,
                                                            std::function<OfficeFormPage *()> make);

// Sends a result: a delete request deletes the edited row by its id; a record is saved with the
// edited row's id first (none for a new one) and then the result's fields. Failures are thrown.
struct MenuRecordCalls
{
    std::function<QCoro::Task<void>(QString id)> remove;
    std::function<QCoro::Task<void>(boost::json::object fields)> save;
};
QCoro::Task<void> sendMenuEditorResult(std::optional<boost::json::object> row,
                                       MenuEditorResult result,
                                       MenuRecordCalls calls);

// The body of a pricing editor, with the two fields every record has.
class MenuPricingBody : public MenuEditorBody
{
public:
    using MenuEditorBody::MenuEditorBody;

protected:
    // The record's name in `name`; it takes the focus once on a new record.
    QWidget *nameField(const QString &caption, QString *name, bool isNew, const char *objectName);
    // The switch that turns the record on and off, in `active`.
    QWidget *activeSwitch(const QString &label, bool *active, const char *objectName);

private:
    bool m_focused = false;
};

// The editor page of a record: Save closes it with the state's fields while they are valid (the
// same fields are the guard's snapshot); an existing record gets Delete, which asks first.
struct MenuRecordEditor
{
    QString title;
    MenuEditorBody *body = nullptr;
    std::function<boost::json::object()> fields; // none once the state is gone
    std::function<bool()> valid;
    QString saveLabel;
    QString backLabel;
    QString objectName;
    // The delete question in the page's language when asked (its title naming the name now
    // typed): title, message, confirm, cancel. None: no Delete (a new record).
    struct Question
    {
        QString title;
        QString message;
        QString confirm;
        QString cancel;
    };
    std::function<Question(const OfficeFormPage *page)> deleteQuestion;
    QString deleteLabel;
};
OfficeFormPage *makeMenuRecordEditor(const std::shared_ptr<OfficeFormPage *> &slot,
                                     MenuRecordEditor editor);

// The editor page of a record kept in `state` (its fields(), valid(), isNew() and name): Delete,
// for an existing record, asks `question`, given the name now typed.
using MenuDeleteQuestion
    = std::function<MenuRecordEditor::Question(const OfficeFormPage *page, const QString &name)>;
template<typename State>
OfficeFormPage *makeMenuStateEditor(const std::shared_ptr<OfficeFormPage *> &slot,
                                    State *state,
                                    MenuRecordEditor editor,
                                    MenuDeleteQuestion question)
{
    QPointer<State> guarded(state);
    editor.fields = [guarded] {
        return guarded ? guarded->fields() : boost::json::object();
    };
    editor.valid = [guarded] {
        return guarded && guarded->valid();
    };
    if (!state->isNew() && question)
        editor.deleteQuestion = [guarded, question](const OfficeFormPage *page) {
            return question(page, guarded ? guarded->name : QString());
        };
    return makeMenuRecordEditor(slot, std::move(editor));
}

// The editor page of a pricing record kept in `state` and shown on `body`, with the texts of the
// record's own text record: Save, Cancel, Delete, and the delete question whose title names the
// record ("{name}") above its warning.
template<typename Texts, typename State>
OfficeFormPage *makePricingEditor(const std::shared_ptr<OfficeFormPage *> &slot,
                                  State *state,
                                  MenuEditorBody *body,
                                  QString title,
                                  QString objectName,
                                  const Texts &(*texts)(const QObject *),
                                  QString Texts::*confirm,
                                  QString Texts::*warning)
{
    const Texts &t = texts(body);
    MenuRecordEditor editor;
    editor.title = std::move(title);
    editor.body = body;
    editor.saveLabel = t.save;
    editor.backLabel = t.cancel;
    editor.deleteLabel = t.deleteButton;
    editor.objectName = std::move(objectName);
    return makeMenuStateEditor(
        slot,
        state,
        std::move(editor),
        [texts, confirm, warning](const OfficeFormPage *page, const QString &name) {
            const Texts &t = texts(page);
            return MenuRecordEditor::Question{
                QString(t.*confirm).replace(QStringLiteral("{name}"), name),
                t.*warning,
                t.deleteButton,
                t.cancel};
        });
}

// A pricing list's own texts (empty, no connection, no access) in the language of `context`, and
// again at every change of it; the lines of rows read theirs through the record `shown` then
// points at.
template<typename Texts>
void declarePricingTexts(OfficeListDeclaration &d,
                         const QObject *context,
                         const Texts &(*texts)(const QObject *),
                         QString Texts::*empty,
                         QString Texts::*noAccess,
                         std::shared_ptr<const Texts *> shown = {})
{
    d.retext = [texts, empty, noAccess, shown](OfficeListDeclaration &d, const QObject *context) {
        const Texts &t = texts(context);
        if (shown)
            *shown = &t;
        d.emptyText = t.*empty;
        d.noConnectionText = t.noConnection;
        d.noAccessText = t.*noAccess;
    };
    d.retext(d, context);
}

// What makes one kind of pricing list: the permission its screen needs, its calls, its editor
// and what its declaration adds (texts, second lines, what follows a change).
struct MenuPricingKind
{
    QString permission;
    std::function<QCoro::Task<boost::json::array>(const TovuApi &api, const QString &userId)> load;
    std::function<MenuRecordCalls(const TovuApi &api, const QString &userId)> calls;
    std::function<OfficeFormPage *(
        QWidget *context, const std::optional<boost::json::object> &row, const TovuApi &api)>
        makeEditor;
    std::function<void(OfficeListDeclaration &declaration, const QObject *context)> declare;
};

// The state of a pricing list: one column with the name, searched by name, greyed while off,
// Add and a tap on a row opening the editor, a failed reload shown in the error view; nothing
// loaded without the permission (the owner's role alone does not pass).
class MenuPricingListState : public QObject
{
    Q_OBJECT
public:
    MenuPricingListState(
        TovuApi api, RosterUser user, QString title, MenuPricingKind kind, QObject *parent);

    const QString &title() const { return m_title; }
    bool mayManage() const { return m_user.has(m_kind.permission); }

    // Opens the editor on a row (none: a new record) and sends what it hands back; true when
    // something was sent. Failures of the send are thrown.
    QCoro::Task<bool> edit(QWidget *context, std::optional<boost::json::object> row);
    QCoro::Task<void> apply(std::optional<boost::json::object> row, MenuEditorResult result);
    void setOpenForm(MenuEditorOpen open) { m_openForm = std::move(open); }

    OfficeListDeclaration declaration();

private:
    TovuApi m_api;
    RosterUser m_user;
    QString m_title;
    MenuPricingKind m_kind;
    MenuEditorOpen m_openForm;
};

// A pricing list's screen: the list page over its state.
class MenuPricingListScreen : public QWidget
{
    Q_OBJECT
public:
    MenuPricingListScreen(MenuPricingListState *state, QWidget *parent = nullptr);

    OfficeListPage *page() const { return m_page; }
    OfficeListState *list() const;

protected:
    MenuPricingListState *m_pricing;
    OfficeListPage *m_page;
};

} // namespace tovu
