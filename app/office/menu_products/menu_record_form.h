#pragma once

// What the menu's plain record editors (size scales, modifier groups, ingredients) share: a form
// page over a state that builds the record to send, and a list whose rows and Add open it.

#include "background_task.h"
#include "menu_editor.h"
#include "office_form.h"
#include "office_list_page.h"

#include "kit_chrome.h"
#include "kit_widgets.h"

#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tovu {

// A record editor's body: the page's title follows its language, and a new record's name field
// takes the focus once.
class RecordFormBody : public MenuEditorBody
{
public:
    using MenuEditorBody::MenuEditorBody;

    virtual QString title() const = 0;

    void rebuild() override
    {
        MenuEditorBody::rebuild();
        if (*m_page)
            if (auto *bar = (*m_page)->findChild<OfficeAppBar *>())
                bar->title()->setText(title());
    }

protected:
    void focusOnce(QLineEdit *field)
    {
        if (m_focused)
            return;
        m_focused = true;
        QTimer::singleShot(0, field, [field] { field->setFocus(); });
    }

private:
    bool m_focused = false;
};

// An editor page's texts in one language; the delete question holds "{name}".
struct RecordFormTexts
{
    QString save;
    QString cancel;
    QString remove;
    QString deleteQuestion;
    QString deleteWarning;
};

// The page over `state` (which has fields(), valid() and the name field as typed, `name`): Save
// closes it with the fields, and an existing record's Delete asks first, naming the record as
// typed, untrimmed. The texts are read in the page's language when they are shown.
template<typename State>
OfficeFormPage *makeRecordFormPage(const std::shared_ptr<OfficeFormPage *> &slot,
                                   State *state,
                                   RecordFormBody *body,
                                   bool existing,
                                   std::function<RecordFormTexts(const QObject *context)> texts,
                                   const char *objectName,
                                   const QLoggingCategory &log)
{
    state->setParent(body);
    const RecordFormTexts t = texts(body);
    QPointer<State> guarded(state);
    MenuEditorPageParts parts;
    parts.title = body->title();
    parts.body = body;
    parts.snapshot = [guarded] {
        return guarded ? officeSnapshotOf(guarded->fields()) : QVariant();
    };
    parts.canSave = [guarded] {
        return guarded && guarded->valid();
    };
    parts.result = [guarded] {
        return std::any(
            MenuEditorResult::save(guarded ? guarded->fields() : boost::json::object()));
    };
    parts.saveLabel = t.save;
    parts.backLabel = t.cancel;
    parts.objectName = QString::fromLatin1(objectName);
    if (existing) {
        parts.deleteLabel = t.remove;
        parts.onDelete = [guarded, texts, &log](OfficeFormPage *page) {
            if (!guarded)
                return;
            const RecordFormTexts now = texts(page);
            runInBackground(
                confirmMenuDelete(
                    page,
                    QString(now.deleteQuestion).replace(QStringLiteral("{name}"), guarded->name),
                    now.deleteWarning,
                    now.remove,
                    now.cancel),
                log,
                "delete question");
        };
    }
    return makeMenuEditorPage(slot, std::move(parts));
}

// Add and a row's tap open `state`'s editor (edit(context, record or none)).
template<typename State>
void editThrough(OfficeListDeclaration &d, State *state)
{
    QPointer<State> s(state);
    d.create = [s](QWidget *context) -> QCoro::Task<bool> {
        if (!s)
            co_return false;
        co_return co_await s->edit(context, std::nullopt);
    };
    d.edit = [s](QWidget *context, const boost::json::object &row) -> QCoro::Task<bool> {
        if (!s)
            co_return false;
        std::optional<boost::json::object> record(row);
        co_return co_await s->edit(context, std::move(record));
    };
}

} // namespace tovu
