/*
 * Supplies what sets the buyers' directory apart from the shared one: its texts, field layout,
 * server calls and failure wording, and puts the finished list page into a widget. BuyersScreen
 * makes the state, derives the list declaration from it and gives that to the page; adding or
 * editing then runs through openForm to the dialog, and a confirmed result is sent as JSON. The
 * order name, phone, address, note is shared by position between the captions, the kind's lines
 * and fields(), so these have to change together.
 */
#include "buyers_screen.h"

#include "api_json.h"
#include "i18n.h"
#include "i18n/sales_invoices_l10n.h"
#include "kit_modal.h"
#include "purchase_orders_screen.h"
#include "sales_invoices_api.h"

#include <QLoggingCategory>
#include <QVBoxLayout>

namespace tovu {

Q_LOGGING_CATEGORY(lcBuyers, "tovu.office.buyers")

namespace {

purchasing::DirectoryTexts buyerTexts(const QObject *context)
{
    const SalesInvoicesL &t = salesInvoicesL(context);
    purchasing::DirectoryTexts texts;
    texts.captions = {t.shopName, t.phone, t.address, t.note};
    texts.newTitle = t.newBuyer;
    texts.storedTitle = t.buyerTitle;
    texts.cancel = t.cancel;
    texts.save = t.save;
    texts.deleteButton = t.deleteButton;
    texts.deleteQuestion = t.deleteBuyerQuestion;
    texts.deleteHint = t.cannotBeUndone;
    texts.emptyText = t.noBuyersYet;
    texts.noConnection = t.noConnection;
    texts.noAccess = t.noBuyersAccess;
    return texts;
}

const purchasing::DirectoryKind &buyerKind()
{
    // The note is not one of the lines: the form and keys() add it after them, so three lines here
    // go with four captions.
    static const purchasing::DirectoryKind kind{
        "buyerForm",
        {{"name", "buyerName"}, {"phone", "buyerPhone", true}, {"address", "buyerAddress"}},
        "buyerNote",
        "buyerNoteClear",
        2,
        &buyerTexts,
        "stock.manage",
        &lcBuyers};
    return kind;
}

} // namespace

// ---- rules --------------------------------------------------------------------------------------

boost::json::object BuyerFields::toJson() const
{
    return boost::json::object{{"name", json::jstr(name)},
                               {"phone", json::jstr(phone)},
                               {"address", json::jstr(address)},
                               {"note", json::jstr(note)}};
}

QString buyerSubtitle(const boost::json::object &buyer)
{
    QStringList parts{purchasing::recordText(buyer, "address"),
                      purchasing::recordText(buyer, "phone")};
    // A null QString equals an empty one, so this drops both kinds and no separator is left
    // dangling: "Main St 1" and "555" give "Main St 1 · 555", the phone alone gives "555".
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" \u00B7 "));
}

QVariantList buyerSearchValues(const boost::json::object &buyer)
{
    return purchasing::directorySearchValues(buyer, buyerKind().keys());
}

QString buyerFailureText(std::exception_ptr failure, BuyerChange change, const SalesInvoicesL &t)
{
    // Only a delete is told apart; create and update share one wording.
    return purchasing::directoryFailureText(failure,
                                            change == BuyerChange::Delete,
                                            t.buyerHasInvoices,
                                            t.couldNotSave,
                                            t.noConnection,
                                            lcBuyers());
}

// ---- dialog -------------------------------------------------------------------------------------

BuyerForm::BuyerForm(std::optional<boost::json::object> buyer, QWidget *parent)
    : DirectoryForm(buyerKind(), std::move(buyer), parent)
{}

BuyerFields BuyerForm::fields() const
{
    // values() holds the kind's three lines and then the note, so index 3 is valid only while the
    // kind keeps exactly three lines.
    const QStringList v = values();
    return {v.at(0), v.at(1), v.at(2), v.at(3)};
}

std::any BuyerForm::result(bool remove) const
{
    // std::any keeps the exact type, so this must stay the type that openBuyerDialog awaits.
    return BuyerDialogResult{remove, fields()};
}

QCoro::Task<std::optional<BuyerDialogResult>> openBuyerDialog(
    QWidget *context, std::optional<boost::json::object> buyer)
{
    return purchasing::openDirectoryDialog<BuyerForm, BuyerFields>(
        context, std::move(buyer), &buyerTexts);
}

// ---- state --------------------------------------------------------------------------------------

namespace {

purchasing::DirectoryCalls buyerCalls(const SalesInvoicesApi &api)
{
    purchasing::DirectoryCalls calls;
    // The state's constructor passes a temporary, so each lambda keeps its own copy of `api`; a
    // captured reference would dangle.
    calls.list = [api](QString userId) {
        return api.buyers(std::move(userId));
    };
    calls.create = [api](boost::json::object fields, QString userId) {
        return api.createBuyer(std::move(fields), std::move(userId));
    };
    calls.update = [api](QString id, boost::json::object fields, QString userId) {
        return api.updateBuyer(std::move(id), std::move(fields), std::move(userId));
    };
    calls.remove = [api](QString id, QString userId) {
        return api.deleteBuyer(std::move(id), std::move(userId));
    };
    // The language is looked up when the failure is shown, not when the calls are put together.
    calls.failureText = [](std::exception_ptr failure, BuyerChange change, const QObject *ctx) {
        return buyerFailureText(failure, change, salesInvoicesL(ctx));
    };
    return calls;
}

} // namespace

BuyersState::BuyersState(TovuApi api, RosterUser user, QString title, QObject *parent)
    : DirectoryState(
        buyerKind(), std::move(user), std::move(title), buyerCalls(SalesInvoicesApi(api)), parent)
    , m_dialog(&openBuyerDialog)
{}

QCoro::Task<bool> BuyersState::apply(QWidget *context,
                                     std::optional<boost::json::object> buyer,
                                     BuyerDialogResult result)
{
    // The fields go along on a delete too, where send() leaves them unused.
    return send(context, std::move(buyer), result.remove, result.fields.toJson());
}

QCoro::Task<bool> BuyersState::openForm(QWidget *context, std::optional<boost::json::object> buyer)
{
    // The dialog function is passed by value, so a setDialog() call while a dialog is open affects
    // only the next one.
    return openThrough<BuyerFields>(m_dialog, context, std::move(buyer));
}

// ---- declaration --------------------------------------------------------------------------------

OfficeListDeclaration buyersDeclaration(BuyersState *state)
{
    OfficeListDeclaration d = purchasing::directoryDeclaration(state, 1);
    d.subline = &buyerSubtitle;
    return d;
}

// ---- screen -------------------------------------------------------------------------------------

BuyersScreen::BuyersScreen(TovuApi api, RosterUser user, QString title, QWidget *parent)
    : QWidget(parent)
    , m_state(new BuyersState(std::move(api), std::move(user), std::move(title), this))
    , m_page(new OfficeListPage(buyersDeclaration(m_state)))
{
    // The initialisers rely on m_state being declared before m_page: buyersDeclaration reads the
    // title and the kind from the state at once.
    setObjectName(QStringLiteral("buyersScreen"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    // The page was made without a parent; adding it to this layout makes the screen its owner.
    l->addWidget(m_page);
}

} // namespace tovu
