/*
 * Fits suppliers into the shared counterparty directory by giving it texts, a list of fields, the
 * requests and a typed dialog result. The user's choice leaves the dialog as a
 * `SupplierDialogResult`; `apply` splits it into the remove flag and the JSON fields and passes
 * both to the base's `send`, while `supplierCalls` provides the requests. The order name, phone,
 * note is shared by the captions, the field list and the reading of the values, so a change to one
 * of them must be made in all.
 */
#include "suppliers_screen.h"

#include "api_json.h"
#include "i18n.h"
#include "i18n/suppliers_l10n.h"
#include "kit_modal.h"
#include "purchase_orders_screen.h"
#include "theme.h"

#include <QLoggingCategory>
#include <QVBoxLayout>

namespace tovu {

Q_LOGGING_CATEGORY(lcSuppliers, "tovu.office.suppliers")

namespace {

purchasing::DirectoryTexts supplierTexts(const QObject *context)
{
    const SuppliersL &t = suppliersL(context);
    purchasing::DirectoryTexts texts;
    texts.captions = {t.name, t.phone, t.note};
    texts.newTitle = t.newSupplier;
    texts.storedTitle = t.supplier;
    texts.cancel = t.cancel;
    texts.save = t.save;
    texts.deleteButton = t.deleteButton;
    texts.deleteQuestion = t.deleteSupplierQuestion;
    texts.deleteHint = t.deleteSupplierHint;
    texts.emptyText = t.noSuppliersYet;
    texts.noConnection = t.noConnection;
    texts.noAccess = t.noSuppliersAccess;
    return texts;
}

const purchasing::DirectoryKind &supplierKind()
{
    // A local static is built on the first call and lasts until the program ends, so forms and
    // states may keep the reference. The order of the lines fixes their indexes: name 0 and phone
    // 1, as `nameField` and `phoneField` use them.
    static const purchasing::DirectoryKind kind{
        "supplierForm",
        {{"name", "supplierName"}, {"phone", "supplierPhone", true}},
        "supplierNote",
        "supplierNoteClear",
        3,
        &supplierTexts,
        "suppliers.manage",
        &lcSuppliers};
    return kind;
}

} // namespace

// ---- rules --------------------------------------------------------------------------------------

boost::json::object SupplierFields::toJson() const
{
    // The three keys are written even when a text is empty, so clearing the phone sends an empty
    // phone and does not leave the key out.
    return boost::json::object{
        {"name", json::jstr(name)}, {"phone", json::jstr(phone)}, {"note", json::jstr(note)}};
}

QString supplierFailureText(std::exception_ptr failure, SupplierChange change, const SuppliersL &t)
{
    return purchasing::directoryFailureText(failure,
                                            change == SupplierChange::Delete,
                                            t.supplierHasPurchases,
                                            t.couldNotSave,
                                            t.noConnection,
                                            lcSuppliers());
}

// ---- dialog -------------------------------------------------------------------------------------

SupplierForm::SupplierForm(std::optional<boost::json::object> supplier, QWidget *parent)
    : DirectoryForm(supplierKind(), std::move(supplier), parent)
{}

SupplierFields SupplierForm::fields() const
{
    const QStringList v = values();
    // `at` needs all three values to be there: the two lines of `supplierKind`, then its note.
    return {v.at(0), v.at(1), v.at(2)};
}

std::any SupplierForm::result(bool remove) const
{
    // A `std::any` gives its content back only as the exact type put in, so this must stay
    // `SupplierDialogResult`, the type the supplier dialog answers with. The fields are filled in
    // for a removal too.
    return SupplierDialogResult{remove, fields()};
}

QCoro::Task<std::optional<SupplierDialogResult>> openSupplierDialog(
    QWidget *context, std::optional<boost::json::object> supplier)
{
    return purchasing::openDirectoryDialog<SupplierForm, SupplierFields>(
        context, std::move(supplier), &supplierTexts);
}

// ---- state --------------------------------------------------------------------------------------

namespace {

purchasing::DirectoryCalls supplierCalls(const TovuApi &api)
{
    purchasing::DirectoryCalls calls;
    calls.list = [api](QString userId) {
        return api.suppliers(std::move(userId));
    };
    // The stored supplier that comes back is not needed: the list reloads. The api is copied into
    // the frame, as a coroutine lambda's captures need not outlive its first suspension.
    calls.create = [api](boost::json::object fields, QString userId) -> QCoro::Task<void> {
        const TovuApi a = api;
        co_await a.createSupplier(std::move(fields), std::move(userId));
    };
    calls.update
        = [api](QString id, boost::json::object fields, QString userId) -> QCoro::Task<void> {
        const TovuApi a = api;
        co_await a.updateSupplier(std::move(id), std::move(fields), std::move(userId));
    };
    // Passes on the api's own task without waiting in the lambda, so unlike `create` and `update`
    // it has no frame of its own that would need a copy.
    calls.remove = [api](QString id, QString userId) {
        return api.deleteSupplier(std::move(id), std::move(userId));
    };
    calls.failureText = [](std::exception_ptr failure, SupplierChange change, const QObject *ctx) {
        // Texts are looked up when the failure is reported, not when the calls are set up, so they
        // match the language of that moment.
        return supplierFailureText(failure, change, suppliersL(ctx));
    };
    return calls;
}

} // namespace

SuppliersState::SuppliersState(TovuApi api, RosterUser user, QString title, QObject *parent)
    : DirectoryState(supplierKind(), std::move(user), std::move(title), supplierCalls(api), parent)
    , m_dialog(&openSupplierDialog)
{}

QCoro::Task<bool> SuppliersState::apply(QWidget *context,
                                        std::optional<boost::json::object> supplier,
                                        SupplierDialogResult result)
{
    return send(context, std::move(supplier), result.remove, result.fields.toJson());
}

QCoro::Task<bool> SuppliersState::openForm(QWidget *context,
                                           std::optional<boost::json::object> supplier)
{
    // `m_dialog` is `openSupplierDialog` unless `setDialog` has put another in its place.
    return openThrough<SupplierFields>(m_dialog, context, std::move(supplier));
}

// ---- declaration --------------------------------------------------------------------------------

OfficeListDeclaration suppliersDeclaration(SuppliersState *state)
{
    OfficeListDeclaration d = purchasing::directoryDeclaration(state, 3);
    // The phone at the right in grey, in a column of its own so that a long number stays whole.
    OfficeListColumn phone{QString(), 2, Qt::AlignTrailing, [](const boost::json::object &row) {
                               return purchasing::recordText(row, "phone");
                           }};
    phone.ink = [](const boost::json::object &) -> std::optional<QColor> {
        return rgba(palette::OfficeSecondary);
    };
    // Added after the columns of the shared declaration, which puts the phone last in the row.
    d.columns << phone;
    d.subline = [](const boost::json::object &row) {
        return purchasing::recordText(row, "note");
    };
    return d;
}

// ---- screen -------------------------------------------------------------------------------------

SuppliersScreen::SuppliersScreen(TovuApi api, RosterUser user, QString title, QWidget *parent)
    : QWidget(parent)
    , m_state(new SuppliersState(std::move(api), std::move(user), std::move(title), this))
    , m_page(new OfficeListPage(suppliersDeclaration(m_state)))
{
    setObjectName(QStringLiteral("suppliersScreen"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    // The layout takes over the page, made without a parent above; the state is a child of the
    // screen already.
    l->addWidget(m_page);
}

} // namespace tovu
