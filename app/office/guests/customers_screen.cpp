/*
 * Shows the venue's guests as a searchable office list and edits them in a dialog. The list page
 * fetches through rowsOf(), which returns the rows and puts the answer's currency into a string
 * shared with the column callbacks. Adding and editing both run CustomersScreen::edit(), which
 * opens the form, saves and reopens it with the typed values after a failure. The phone decides
 * how the form behaves: it is required, and a guest who already has one cannot have it changed
 * there.
 */
#include "customers_screen.h"

#include "api_json.h"
#include "api_office.h"
#include "floor_plan.h"
#include "guest_rules.h"
#include "i18n.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "office_list_page.h"
#include "offline_store.h"
#include "theme.h"
#include "tovu_toast.h"
#include "unsaved_guard.h"
#include "virtual_keyboard.h"

#include "i18n/customers_l10n.h"
#include "i18n/general_l10n.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tovu {

namespace {

QLineEdit *clearableField(const char *name)
{
    auto *field = new QLineEdit;
    field->setObjectName(QString::fromLatin1(name));
    clearFieldSuffix(field, [field] { field->clear(); });
    return field;
}

// Taken by value, the api handle and the id live in the coroutine's frame until the answer
// arrives.
QCoro::Task<boost::json::object> fetchFromServer(TovuApi api, QString userId)
{
    co_return co_await api.fetchCustomers(userId);
}

// Serves new and edited guests alike through the same server call; an edited guest is sent with
// the phone the row already had.
QCoro::Task<> saveOnServer(TovuApi api, CustomerFields f)
{
    // The organization comes from the menu stored on the device; without a menu it is sent as an
    // empty string.
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    const QString organization = menu ? menu->organizationId : QString();
    co_await api.createCustomer(f.name, organization, f.phone);
}

// The answer's rows for the device's list; its currency, when it names one, for the screen.
QCoro::Task<boost::json::array> rowsOf(CustomersScreen::Fetch fetch,
                                       TovuApi api,
                                       std::shared_ptr<QString> currency)
{
    const boost::json::object answer = co_await fetch(std::move(api));
    // An answer without a currency leaves the earlier one in place, be it the menu's or that of a
    // former answer.
    if (const std::optional<QString> named = json::optionalString(answer, "currency"))
        *currency = *named;
    co_return json::arrayOrEmpty(answer, "rows");
}

} // namespace

// ---- The form

CustomerForm::CustomerForm(CustomerFields start,
                           std::optional<CustomerFields> typed,
                           QWidget *parent)
    : GuestDialogForm(parent)
{
    setObjectName(QStringLiteral("customerForm"));
    const CustomersL &t = customersL(parent ? static_cast<const QObject *>(parent) : this);
    auto *content = new QWidget;
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(20, 12, 20, 12);
    l->setSpacing(6);
    // Taken from the starting values and not from typed ones, so a new guest's phone stays
    // editable when the form returns after a failed save.
    const bool phoneLocked = !start.phone.isEmpty();
    m_phone = clearableField("customerPhone");
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // A phone number reads from left to right even when the window's language runs the other way.
    m_phone->setLayoutDirection(Qt::LeftToRight);
    setKeyboardInputType(m_phone, InputConfiguration::Type::Phone);
    m_phone->setText(start.phone);
    // Read-only stops typing but not setText(), so the starting number can be put in either way.
    m_phone->setReadOnly(phoneLocked);
    m_name = clearableField("customerName");
    m_name->setText(start.name);
    m_phoneCaption = new KitText(t.phone, 13, rgba(palette::OfficeSecondary));
    m_nameCaption = new KitText(t.name, 13, rgba(palette::OfficeSecondary));
    l->addWidget(m_phoneCaption);
    l->addWidget(m_phone);
    l->addSpacing(6);
    l->addWidget(m_nameCaption);
    l->addWidget(m_name);
    applyOfficeLook(content);
    frame(content, t.cancel, t.save);
    // These values follow frame(), so until then snapshot() gives the starting ones. A locked
    // phone keeps the row's number and takes only the name from the failed attempt.
    if (typed) {
        if (!phoneLocked)
            m_phone->setText(typed->phone);
        m_name->setText(typed->name);
    }
    // canSave() looks at the phone alone, so edits of the name need no refresh.
    connect(m_phone, &QLineEdit::textChanged, this, &CustomerForm::refresh);
    refresh();
    // With the phone locked the name is the one field left to type in. The focus waits for the
    // event loop, and the timer is dropped if the field is destroyed first.
    QLineEdit *focus = phoneLocked ? m_name : m_phone;
    QTimer::singleShot(0, focus, [focus] { focus->setFocus(); });
}

CustomerFields CustomerForm::fields() const
{
    return {m_phone->text().trimmed(), m_name->text().trimmed()};
}

// A guest may be saved without a name but not without a phone; spaces alone do not count as one.
bool CustomerForm::canSave() const
{
    return !m_phone->text().trimmed().isEmpty();
}

// Compares trimmed values, so a stray space at either end is not an unsaved change.
QVariant CustomerForm::snapshot() const
{
    const CustomerFields f = fields();
    return QVariantList{f.phone, f.name};
}

// Tests canSave() again, so a call with an empty phone leaves the dialog open.
void CustomerForm::save()
{
    if (canSave())
        closeModalWith(this, fields());
}

void CustomerForm::retext()
{
    const CustomersL &t = customersL(this);
    m_phoneCaption->setText(t.phone);
    m_nameCaption->setText(t.name);
    relabel(t.cancel, t.save);
}

QCoro::Task<std::optional<CustomerFields>> openCustomerForm(QWidget *context,
                                                            CustomerFields start,
                                                            std::optional<CustomerFields> typed)
{
    // A row without a phone counts as new here, so it gets the title for adding a guest and an
    // editable phone field.
    const bool isNew = start.phone.isEmpty();
    // Made inside the dialog, so that every text is read in the window's language.
    ModalBuilder builder = [start, typed](QWidget *dialog) -> QWidget * {
        return new CustomerForm(start, typed, dialog);
    };
    ModalTitle title = [isNew](const QWidget *c) {
        const CustomersL &t = customersL(c);
        return isNew ? t.addGuest : t.guest;
    };
    co_return co_await showOfficeDialog<CustomerFields>(context, builder, title, 420);
}

// ---- The screen

QString CustomersScreen::listName(const QString &userId)
{
    // The user's id is part of the name, so users sharing a device have separate lists: id "7"
    // gives "customers.7".
    return QStringLiteral("customers.") + userId;
}

CustomersScreen::CustomersScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_calls(std::make_shared<Calls>())
    , m_currency(std::make_shared<QString>())
{
    setObjectName(QStringLiteral("CustomersScreen"));
    const QString userId = user.id;
    // Fetching uses the api handle passed in with each call, while saving below uses the one given
    // to the screen.
    m_calls->fetch = [userId](TovuApi bound) {
        return fetchFromServer(std::move(bound), userId);
    };
    m_calls->save = [api](CustomerFields fields) {
        return saveOnServer(api, std::move(fields));
    };
    m_calls->form = &openCustomerForm;
    // The menu's currency serves the rows until an answer names its own.
    if (const std::optional<Menu> &menu = OfflineStore::instance().menu())
        *m_currency = menu->currency;

    QPointer<CustomersScreen> self(this);
    // The columns capture this pointer and not the text, so they read the latest currency whenever
    // a value is asked for.
    const std::shared_ptr<QString> currency = m_currency;
    const std::shared_ptr<Calls> calls = m_calls;
    OfficeListDeclaration d;
    OfficeListColumn guest;
    guest.flex = 3;
    guest.value = [](const boost::json::object &r) {
        return guests::heading(r);
    };
    guest.note = [](const boost::json::object &r) {
        // A phone reads left to right in a right-to-left row too: isolated, its groups keep their
        // order instead of being laid out from the right.
        const std::optional<QString> phone = guests::phoneLine(r);
        // U+2066 opens a left-to-right isolate and U+2069 closes it. A guest without a phone gets
        // an empty note with no marks in it.
        return phone ? QChar(0x2066) + *phone + QChar(0x2069) : QString();
    };
    OfficeListColumn summary;
    summary.flex = 4;
    summary.value = [self, currency](const boost::json::object &r) {
        return guests::summary(customersL(self.data()), r, *currency);
    };
    OfficeListColumn bonus;
    bonus.flex = 2;
    bonus.alignment = Qt::AlignTrailing;
    bonus.value = [currency](const boost::json::object &r) {
        return guests::bonus(r, *currency);
    };
    bonus.ink = [](const boost::json::object &) -> std::optional<QColor> {
        return rgba(palette::AccentBlue);
    };
    d.columns = {guest, summary, bonus};
    // A missing phone or name enters the key as an empty text, so the key has two parts for any
    // row.
    d.searchKey = [](const boost::json::object &r) {
        return QVariantList{rowText(r, "phone").value_or(QString()),
                            rowText(r, "name").value_or(QString())};
    };
    // The callback reads `calls->fetch` at each fetch, so a function replaced after construction
    // is used from the next one on.
    d.kept = OfficeKeptList{listName(userId), [calls, currency](TovuApi bound) {
                                return rowsOf(calls->fetch, std::move(bound), currency);
                            }};
    d.create = [self](QWidget *context) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        // Made before it is awaited: g++ 12 destroys a temporary of an awaited expression twice.
        QCoro::Task<bool> editing = self->edit(context, std::nullopt);
        co_return co_await std::move(editing);
    };
    d.edit = [self](QWidget *context, const boost::json::object &row) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        // The row is copied into edit()'s own parameter, so the open form does not rely on the
        // list keeping it.
        co_return co_await self->edit(context, row);
    };
    d.rowsInertWhileWorking = true;
    d.retext = [](OfficeListDeclaration &declared, const QObject *context) {
        const CustomersL &t = customersL(context);
        declared.title = t.guests;
        declared.searchHint = t.searchByPhoneOrName;
        declared.emptyText = generalL(context).nothingFound;
        declared.noConnectionText = t.noConnection;
        declared.createLabel = t.add;
    };
    const CustomersL &t = customersL(this);
    d.title = t.guests;
    d.searchHint = t.searchByPhoneOrName;
    d.noConnectionText = t.noConnection;
    m_page = new OfficeListPage(std::move(d));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_page);
}

OfficeListState *CustomersScreen::list() const
{
    return m_page->state();
}

// Loops until the form is cancelled or the save succeeds, and returns true just for the latter. A
// screen destroyed during either wait ends it with false and no toast.
QCoro::Task<bool> CustomersScreen::edit(QWidget *context, std::optional<boost::json::object> row)
{
    QPointer<CustomersScreen> self(this);
    // Stays the same through all rounds, with the typed values passed beside it. If saving a new
    // guest with phone "555" fails, the form opens again with an empty start and "555" typed, so
    // the number can still be corrected.
    const CustomerFields start = row ? CustomerFields{rowText(*row, "phone").value_or(QString()),
                                                      rowText(*row, "name").value_or(QString())}
                                     : CustomerFields{};
    std::optional<CustomerFields> typed;
    for (;;) {
        // The copy keeps the callable alive for as long as its dialog is open.
        const Form form = m_calls->form;
        QCoro::Task<std::optional<CustomerFields>> asking = form(context, start, typed);
        const std::optional<CustomerFields> fields = co_await std::move(asking);
        if (!self || !fields)
            co_return false;
        // Also a copy, so the function outlives the screen if that is destroyed during the
        // request.
        const Save save = self->m_calls->save;
        std::exception_ptr failure;
        try {
            QCoro::Task<> saving = save(*fields);
            co_await std::move(saving);
        } catch (...) {
            // Kept until the screen is known to exist, because the toast needs it.
            failure = std::current_exception();
        }
        if (!self)
            co_return false;
        const CustomersL &t = customersL(self.data());
        if (!failure) {
            showTovuToast(self.data(), t.saved);
            co_return true;
        }
        showTovuToast(self.data(),
                      officeErrorText(failure, t.noConnection, self.data()),
                      {.kind = ToastKind::error});
        // The form comes back with what was typed, so that nothing has to be typed again.
        typed = fields;
    }
}

} // namespace tovu
