/*
 * Carries a pricing record from a list row through its editor page to the server, with whatever
 * differs between kinds supplied by MenuPricingKind. declaration() hands the list page its
 * callbacks; Add and a tap on a row both end in edit(), which awaits openMenuEditor() and passes
 * the result to sendMenuEditorResult(), where it becomes either a delete or a save. apply() is the
 * same last step for a result already in hand. Editor fields write straight into the record's
 * state through pointers, and makeMenuRecordEditor() reads that state back through callbacks when
 * the page asks.
 */
#include "menu_pricing_list.h"

#include "api_json.h"
#include "background_task.h"
#include "kit_chrome.h"
#include "navigator.h"
#include "office_form.h"

#include <QLineEdit>
#include <QLoggingCategory>
#include <QTimer>
#include <QVBoxLayout>

namespace tovu {

Q_LOGGING_CATEGORY(lcMenuPricing, "tovu.office.pricing")

using boost::json::object;

bool menuRecordOff(const object &row)
{
    const auto it = row.find("isActive");
    return it != row.end() && it->value().is_bool() && !it->value().get_bool();
}

QWidget *MenuPricingBody::nameField(const QString &caption,
                                    QString *name,
                                    bool isNew,
                                    const char *objectName)
{
    // The field writes through `name` on every change of its text, so the string must outlive the
    // field. The clear button goes the same way: clear() emits textChanged, which empties `name`
    // and refreshes Save.
    auto *field = new QLineEdit(*name);
    field->setObjectName(QString::fromLatin1(objectName));
    QObject::connect(field, &QLineEdit::textChanged, field, [this, name](const QString &text) {
        *name = text;
        refreshSave();
    });
    clearFieldSuffix(field, [field] { field->clear(); });
    if (isNew && !m_focused) {
        m_focused = true;
        // Focus waits for the event loop because the field is not yet part of a page here; with
        // the field as context, the call is dropped if the field is destroyed first.
        QTimer::singleShot(0, field, [field] { field->setFocus(); });
    }
    return new OfficeField(caption, field);
}

QWidget *MenuPricingBody::activeSwitch(const QString &label, bool *active, const char *objectName)
{
    // The row starts from the current value and later writes through `active`, which must outlive
    // it.
    auto *row = new OfficeSwitchRow(label, *active);
    row->setObjectName(QString::fromLatin1(objectName));
    QObject::connect(row, &OfficeSwitchRow::switched, row, [this, active](bool on) {
        *active = on;
        refreshSave();
    });
    return row;
}

QCoro::Task<std::optional<MenuEditorResult>> openMenuEditor(QWidget *context,
                                                            std::optional<object> row,
                                                            MenuEditorOpen open,
                                                            std::function<OfficeFormPage *()> make)
{
    if (open)
        co_return co_await open(context, row);
    QPointer<Navigator> navigator = Navigator::of(context);
    if (!navigator || !make)
        co_return std::nullopt;
    // The page is built only once a navigator is found, so a missing one leaves no unowned page
    // behind.
    OfficeFormPage *page = make();
    co_return co_await navigator->push<MenuEditorResult>(page);
}

QCoro::Task<void> sendMenuEditorResult(std::optional<object> row,
                                       MenuEditorResult result,
                                       MenuRecordCalls calls)
{
    const QString id = row ? menuText(*row, "id").value_or(QString()) : QString();
    // Returning after the delete keeps a result from also being saved.
    if (result.remove) {
        co_await calls.remove(id);
        co_return;
    }
    co_await calls.save(menuSavedFields(row, result));
}

OfficeFormPage *makeMenuRecordEditor(const std::shared_ptr<OfficeFormPage *> &slot,
                                     MenuRecordEditor editor)
{
    MenuEditorPageParts parts;
    parts.title = std::move(editor.title);
    parts.body = editor.body;
    auto fields = std::move(editor.fields);
    auto valid = std::move(editor.valid);
    // Snapshot and result call the same `fields`, so the guard compares exactly what Save would
    // send.
    parts.snapshot = [fields] {
        return officeSnapshotOf(fields());
    };
    parts.canSave = valid;
    parts.result = [fields] {
        return std::any(MenuEditorResult::save(fields()));
    };
    parts.saveLabel = std::move(editor.saveLabel);
    parts.backLabel = std::move(editor.backLabel);
    parts.objectName = std::move(editor.objectName);
    // Without a question neither the label nor the handler is set. The question is built at the
    // tap, not here, so it can name what is typed by then.
    if (auto question = std::move(editor.deleteQuestion)) {
        parts.deleteLabel = std::move(editor.deleteLabel);
        parts.onDelete = [question](OfficeFormPage *page) {
            const MenuRecordEditor::Question q = question(page);
            runInBackground(confirmMenuDelete(page, q.title, q.message, q.confirm, q.cancel),
                            lcMenuPricing(),
                            "delete question");
        };
    }
    return makeMenuEditorPage(slot, std::move(parts));
}

MenuPricingListState::MenuPricingListState(
    TovuApi api, RosterUser user, QString title, MenuPricingKind kind, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_title(std::move(title))
    , m_kind(std::move(kind))
{}

QCoro::Task<bool> MenuPricingListState::edit(QWidget *context, std::optional<object> row)
{
    // Everything needed after the editor closes is copied or guarded before the first co_await:
    // the page may stay open long enough for the list and this state to be destroyed, and nothing
    // below the await reads a member.
    QPointer<QWidget> shown(context);
    const TovuApi api = m_api;
    const auto makeEditor = m_kind.makeEditor;
    const std::function<OfficeFormPage *()> make = [context, row, api, makeEditor] {
        return makeEditor(context, row, api);
    };
    const MenuEditorOpen open = m_openForm;
    const MenuRecordCalls calls = m_kind.calls(m_api, m_user.id);
    const std::optional<MenuEditorResult> result
        = co_await openMenuEditor(context, row, open, make);
    // A result that arrives after the list's widget is gone is dropped, not sent.
    if (!shown || !result)
        co_return false;
    co_await sendMenuEditorResult(row, *result, calls);
    co_return true;
}

QCoro::Task<void> MenuPricingListState::apply(std::optional<object> row, MenuEditorResult result)
{
    const MenuRecordCalls calls = m_kind.calls(m_api, m_user.id);
    co_await sendMenuEditorResult(row, result, calls);
}

OfficeListDeclaration MenuPricingListState::declaration()
{
    // The declaration's callbacks can outlive the state, so those that need it check this pointer;
    // `load` works on its own copies of the API and user id instead.
    QPointer<MenuPricingListState> s(this);
    OfficeListDeclaration d;
    d.title = m_title;
    d.columns = {{QString(), 1, Qt::AlignLeading, [](const object &row) {
                      return menuText(row, "name").value_or(QString());
                  }}};
    d.searchKey = [](const object &row) {
        return QVariantList{menuText(row, "name").value_or(QString())};
    };
    d.dimmed = [](const object &row) {
        return menuRecordOff(row);
    };
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    d.load = [api, userId, load = m_kind.load]() {
        return load(api, userId);
    };
    d.create = [s](QWidget *context) -> QCoro::Task<bool> {
        if (!s)
            co_return false;
        std::optional<object> none;
        co_return co_await s->edit(context, none);
    };
    d.edit = [s](QWidget *context, const object &row) -> QCoro::Task<bool> {
        if (!s)
            co_return false;
        std::optional<object> edited(row);
        co_return co_await s->edit(context, edited);
    };
    d.allowed = [s] {
        return s && s->mayManage();
    };
    d.errorViewOnFailedReload = true;
    // Runs last, so a kind can add to or replace anything set above.
    if (m_kind.declare)
        m_kind.declare(d, this);
    return d;
}

MenuPricingListScreen::MenuPricingListScreen(MenuPricingListState *state, QWidget *parent)
    : QWidget(parent)
    , m_pricing(state)
{
    // The screen takes the state over, whatever parent it had, so the two are destroyed together.
    state->setParent(this);
    m_page = new OfficeListPage(state->declaration());
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(m_page);
}

OfficeListState *MenuPricingListScreen::list() const
{
    return m_page->state();
}

} // namespace tovu
