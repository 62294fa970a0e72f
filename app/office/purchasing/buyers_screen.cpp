#include "buyers_screen.h"

#include "directory_dialog.h"

#include "api_json.h"
#include "api_transport.h"
#include "background_task.h"
#include "i18n.h"
#include "i18n/sales_invoices_l10n.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "purchase_orders_screen.h"
#include "sales_invoices_api.h"
#include "theme.h"
#include "tovu_toast.h"
#include "virtual_keyboard.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tovu {

Q_LOGGING_CATEGORY(lcBuyers, "tovu.office.buyers")

namespace {

KitText *caption(const QString &text)
{
    return new KitText(text, 13, rgba(palette::OfficeSecondary));
}

QLineEdit *lineField(const QString &text, const char *name)
{
    auto *field = new QLineEdit(text);
    field->setObjectName(QString::fromLatin1(name));
    clearFieldSuffix(field, [field] { field->clear(); });
    return field;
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

BuyerFields buyerFieldsOf(const boost::json::object &buyer)
{
    using purchasing::recordText;
    return {recordText(buyer, "name"),
            recordText(buyer, "phone"),
            recordText(buyer, "address"),
            recordText(buyer, "note")};
}

QString buyerSubtitle(const boost::json::object &buyer)
{
    QStringList parts{purchasing::recordText(buyer, "address"),
                      purchasing::recordText(buyer, "phone")};
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" \u00B7 "));
}

QVariantList buyerSearchValues(const boost::json::object &buyer)
{
    QVariantList values;
    for (const char *key : {"name", "phone", "address", "note"}) {
        const auto it = buyer.find(key);
        values << (it != buyer.end() && it->value().is_string()
                       ? QVariant(json::qstr(it->value().get_string()))
                       : QVariant());
    }
    return values;
}

QString buyerFailureText(std::exception_ptr failure, BuyerChange change, const SalesInvoicesL &t)
{
    return purchasing::directoryFailureText(failure,
                                            change == BuyerChange::Delete,
                                            t.buyerHasInvoices,
                                            t.couldNotSave,
                                            t.noConnection,
                                            lcBuyers());
}

// ---- dialog -------------------------------------------------------------------------------------

BuyerForm::BuyerForm(std::optional<boost::json::object> buyer, QWidget *parent)
    : QWidget(parent)
    , m_buyer(std::move(buyer))
{
    setObjectName(QStringLiteral("buyerForm"));
    const SalesInvoicesL &t = salesInvoicesL(this);
    const BuyerFields stored = m_buyer ? buyerFieldsOf(*m_buyer) : BuyerFields();
    auto *content = new QWidget(this);
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);

    m_name = lineField(stored.name, "buyerName");
    connect(m_name, &QLineEdit::textChanged, this, &BuyerForm::refreshSave);
    m_phone = lineField(stored.phone, "buyerPhone");
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // A number reads left to right in every language.
    m_phone->setLayoutDirection(Qt::LeftToRight);
    setKeyboardInputType(m_phone, InputConfiguration::Type::Phone);
    m_address = lineField(stored.address, "buyerAddress");
    m_note = new QPlainTextEdit(stored.note);
    m_note->setObjectName(QStringLiteral("buyerNote"));

    m_captions = {caption(t.shopName), caption(t.phone), caption(t.address), caption(t.note)};
    const QList<QWidget *> fields{
        m_name,
        m_phone,
        m_address,
        purchasing::directoryNoteRow(m_note, 2, QStringLiteral("buyerNoteClear"))};
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0)
            l->addSpacing(6);
        l->addWidget(m_captions.at(i));
        l->addWidget(fields.at(i));
    }
    applyOfficeLook(content);
    m_buttons = purchasing::directoryDialogFrame(this, content, hooks(), lcBuyers());
    refreshSave();
    kit_texts::onLocaleChange(this, [this] { retext(); });
    m_name->setFocus();
}

purchasing::DirectoryDialogHooks BuyerForm::hooks()
{
    const SalesInvoicesL &t = salesInvoicesL(this);
    QPointer<BuyerForm> self(this);
    purchasing::DirectoryDialogHooks h;
    h.cancelLabel = t.cancel;
    h.saveLabel = t.save;
    if (m_buyer)
        h.deleteLabel = t.deleteButton;
    h.save = [self] {
        if (self)
            self->save();
    };
    h.askDelete = [self]() -> QCoro::Task<void> {
        if (self)
            co_await self->askDelete();
    };
    h.snapshot = [self] {
        const BuyerFields f = self->fields();
        return QVariant(QVariantList{f.name, f.phone, f.address, f.note});
    };
    h.canSave = [self] {
        return self && self->canSave();
    };
    return h;
}

void BuyerForm::retext()
{
    const SalesInvoicesL &t = salesInvoicesL(this);
    const QString captions[] = {t.shopName, t.phone, t.address, t.note};
    for (int i = 0; i < m_captions.size(); ++i)
        m_captions.at(i)->setText(captions[i]);
    purchasing::retitleDirectoryDialog(
        this, m_buttons, m_buyer ? t.buyerTitle : t.newBuyer, hooks());
}

BuyerFields BuyerForm::fields() const
{
    return {m_name->text().trimmed(),
            m_phone->text().trimmed(),
            m_address->text().trimmed(),
            m_note->toPlainText().trimmed()};
}

bool BuyerForm::canSave() const
{
    return !m_name->text().trimmed().isEmpty();
}

QWidget *BuyerForm::saveButton() const
{
    return purchasing::directoryDialogButton(m_buttons, "tovuDialogMain");
}

QWidget *BuyerForm::cancelButton() const
{
    return purchasing::directoryDialogButton(m_buttons, "tovuDialogCancel");
}

QWidget *BuyerForm::deleteButton() const
{
    return purchasing::directoryDialogButton(m_buttons, "tovuDialogDelete");
}

void BuyerForm::save()
{
    if (canSave())
        closeModalWith(this, BuyerDialogResult{false, fields()});
}

QCoro::Task<void> BuyerForm::askDelete()
{
    QPointer<BuyerForm> self(this);
    if (!m_buyer)
        co_return;
    const SalesInvoicesL &t = salesInvoicesL(this);
    // Named as stored, whatever the name field holds now.
    const QString title = fmt(t.deleteBuyerQuestion,
                              {{QStringLiteral("name"), purchasing::recordText(*m_buyer, "name")}});
    ConfirmOptions options;
    options.cancelLabel = t.cancel;
    options.danger = true;
    const QString confirmLabel = t.deleteButton;
    const QString message = t.cannotBeUndone;
    const bool yes = co_await confirmAction(this, confirmLabel, message, title, options);
    if (self && yes)
        closeModalWith(self.data(), BuyerDialogResult{true, self->fields()});
}

void BuyerForm::refreshSave()
{
    QPointer<BuyerForm> self(this);
    purchasing::refreshDirectorySave(m_buttons, canSave(), [self] {
        if (self)
            self->save();
    });
}

QCoro::Task<std::optional<BuyerDialogResult>> openBuyerDialog(
    QWidget *context, std::optional<boost::json::object> buyer)
{
    const SalesInvoicesL &t = salesInvoicesL(context);
    const QString title = buyer ? t.buyerTitle : t.newBuyer;
    // Made inside the dialog, so that every text is read in the window's language.
    ModalBuilder builder = [buyer](QWidget *dialog) -> QWidget * {
        return new BuyerForm(buyer, dialog);
    };
    co_return co_await showOfficeDialog<BuyerDialogResult>(context, builder, title, 480);
}

// ---- state --------------------------------------------------------------------------------------

BuyersState::BuyersState(TovuApi api, RosterUser user, QString title, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_title(std::move(title))
    , m_dialog(&openBuyerDialog)
{}

QCoro::Task<boost::json::array> BuyersState::load()
{
    const SalesInvoicesApi api(m_api);
    const QString userId = m_user.id;
    co_return co_await api.buyers(userId);
}

QCoro::Task<bool> BuyersState::apply(QWidget *context,
                                     std::optional<boost::json::object> buyer,
                                     BuyerDialogResult result)
{
    QPointer<QWidget> ctx(context);
    const SalesInvoicesApi api(m_api);
    const QString userId = m_user.id;
    const QString id = buyer ? purchasing::recordText(*buyer, "id") : QString();
    const BuyerChange change = result.remove ? BuyerChange::Delete
                               : buyer       ? BuyerChange::Update
                                             : BuyerChange::Create;
    std::exception_ptr failure;
    try {
        boost::json::object fields = result.fields.toJson();
        switch (change) {
        case BuyerChange::Delete:
            co_await api.deleteBuyer(id, userId);
            break;
        case BuyerChange::Update:
            co_await api.updateBuyer(id, std::move(fields), userId);
            break;
        case BuyerChange::Create:
            co_await api.createBuyer(std::move(fields), userId);
            break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return true;
    if (ctx) {
        ToastOptions options;
        options.kind = ToastKind::error;
        showTovuToast(ctx.data(), buyerFailureText(failure, change, salesInvoicesL(ctx)), options);
    }
    co_return false;
}

QCoro::Task<bool> BuyersState::openForm(QWidget *context, std::optional<boost::json::object> buyer)
{
    QPointer<BuyersState> self(this);
    QPointer<QWidget> ctx(context);
    auto dialog = m_dialog;
    const std::optional<BuyerDialogResult> result = co_await dialog(context, buyer);
    if (!self || !ctx || !result)
        co_return false;
    co_return co_await apply(ctx.data(), std::move(buyer), *result);
}

// ---- declaration --------------------------------------------------------------------------------

OfficeListDeclaration buyersDeclaration(BuyersState *state)
{
    OfficeListDeclaration d;
    d.title = state->title();
    d.columns << OfficeListColumn{
        QString(), 1, Qt::AlignLeading, [](const boost::json::object &row) {
            return purchasing::recordText(row, "name");
        }};
    d.subline = &buyerSubtitle;
    d.searchKey = &buyerSearchValues;
    purchasing::declareDirectory(d, state);
    d.retext = [](OfficeListDeclaration &d, const QObject *context) {
        const SalesInvoicesL &t = salesInvoicesL(context);
        d.emptyText = t.noBuyersYet;
        d.noConnectionText = t.noConnection;
        d.noAccessText = t.noBuyersAccess;
    };
    d.retext(d, state);
    return d;
}

// ---- screen -------------------------------------------------------------------------------------

BuyersScreen::BuyersScreen(TovuApi api, RosterUser user, QString title, QWidget *parent)
    : QWidget(parent)
    , m_state(new BuyersState(std::move(api), std::move(user), std::move(title), this))
    , m_page(new OfficeListPage(buyersDeclaration(m_state)))
{
    setObjectName(QStringLiteral("buyersScreen"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_page);
}

} // namespace tovu
