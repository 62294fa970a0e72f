#include "suppliers_screen.h"

#include "directory_dialog.h"

#include "api_json.h"
#include "api_transport.h"
#include "background_task.h"
#include "i18n.h"
#include "i18n/suppliers_l10n.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "purchase_orders_screen.h"
#include "theme.h"
#include "tovu_toast.h"
#include "virtual_keyboard.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tovu {

Q_LOGGING_CATEGORY(lcSuppliers, "tovu.office.suppliers")

namespace {

KitText *caption(const QString &text)
{
    return new KitText(text, 13, rgba(palette::OfficeSecondary));
}

} // namespace

// ---- rules --------------------------------------------------------------------------------------

boost::json::object SupplierFields::toJson() const
{
    return boost::json::object{
        {"name", json::jstr(name)}, {"phone", json::jstr(phone)}, {"note", json::jstr(note)}};
}

SupplierFields supplierFieldsOf(const boost::json::object &supplier)
{
    return {purchasing::recordText(supplier, "name"),
            purchasing::recordText(supplier, "phone"),
            purchasing::recordText(supplier, "note")};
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
    : QWidget(parent)
    , m_supplier(std::move(supplier))
{
    setObjectName(QStringLiteral("supplierForm"));
    const SuppliersL &t = suppliersL(this);
    const SupplierFields stored = m_supplier ? supplierFieldsOf(*m_supplier) : SupplierFields();
    auto *content = new QWidget(this);
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);

    m_name = new QLineEdit(stored.name);
    m_name->setObjectName(QStringLiteral("supplierName"));
    clearFieldSuffix(m_name, [name = m_name] { name->clear(); });
    connect(m_name, &QLineEdit::textChanged, this, &SupplierForm::refreshSave);
    m_phone = new QLineEdit(stored.phone);
    m_phone->setObjectName(QStringLiteral("supplierPhone"));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // A number reads left to right in every language.
    m_phone->setLayoutDirection(Qt::LeftToRight);
    setKeyboardInputType(m_phone, InputConfiguration::Type::Phone);
    clearFieldSuffix(m_phone, [phone = m_phone] { phone->clear(); });
    m_note = new QPlainTextEdit(stored.note);
    m_note->setObjectName(QStringLiteral("supplierNote"));

    m_captions = {caption(t.name), caption(t.phone), caption(t.note)};
    l->addWidget(m_captions.at(0));
    l->addWidget(m_name);
    l->addSpacing(6);
    l->addWidget(m_captions.at(1));
    l->addWidget(m_phone);
    l->addSpacing(6);
    l->addWidget(m_captions.at(2));
    l->addWidget(purchasing::directoryNoteRow(m_note, 3, QStringLiteral("supplierNoteClear")));
    applyOfficeLook(content);
    m_buttons = purchasing::directoryDialogFrame(this, content, hooks(), lcSuppliers());
    refreshSave();
    kit_texts::onLocaleChange(this, [this] { retext(); });
    m_name->setFocus();
}

purchasing::DirectoryDialogHooks SupplierForm::hooks()
{
    const SuppliersL &t = suppliersL(this);
    QPointer<SupplierForm> self(this);
    purchasing::DirectoryDialogHooks h;
    h.cancelLabel = t.cancel;
    h.saveLabel = t.save;
    if (m_supplier)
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
        const SupplierFields f = self->fields();
        return QVariant(QVariantList{f.name, f.phone, f.note});
    };
    h.canSave = [self] {
        return self && self->canSave();
    };
    return h;
}

void SupplierForm::retext()
{
    const SuppliersL &t = suppliersL(this);
    m_captions.at(0)->setText(t.name);
    m_captions.at(1)->setText(t.phone);
    m_captions.at(2)->setText(t.note);
    purchasing::retitleDirectoryDialog(
        this, m_buttons, m_supplier ? t.supplier : t.newSupplier, hooks());
}

SupplierFields SupplierForm::fields() const
{
    return {m_name->text().trimmed(), m_phone->text().trimmed(), m_note->toPlainText().trimmed()};
}

bool SupplierForm::canSave() const
{
    return !m_name->text().trimmed().isEmpty();
}

QWidget *SupplierForm::saveButton() const
{
    return purchasing::directoryDialogButton(m_buttons, "tovuDialogMain");
}

QWidget *SupplierForm::cancelButton() const
{
    return purchasing::directoryDialogButton(m_buttons, "tovuDialogCancel");
}

QWidget *SupplierForm::deleteButton() const
{
    return purchasing::directoryDialogButton(m_buttons, "tovuDialogDelete");
}

void SupplierForm::save()
{
    if (canSave())
        closeModalWith(this, SupplierDialogResult{false, fields()});
}

QCoro::Task<void> SupplierForm::askDelete()
{
    QPointer<SupplierForm> self(this);
    if (!m_supplier)
        co_return;
    const SuppliersL &t = suppliersL(this);
    // Named as stored, whatever the name field holds now.
    const QString title
        = fmt(t.deleteSupplierQuestion,
              {{QStringLiteral("name"), purchasing::recordText(*m_supplier, "name")}});
    ConfirmOptions options;
    options.cancelLabel = t.cancel;
    options.danger = true;
    const QString confirmLabel = t.deleteButton;
    const QString message = t.deleteSupplierHint;
    const bool yes = co_await confirmAction(this, confirmLabel, message, title, options);
    if (self && yes)
        closeModalWith(self.data(), SupplierDialogResult{true, self->fields()});
}

void SupplierForm::refreshSave()
{
    QPointer<SupplierForm> self(this);
    purchasing::refreshDirectorySave(m_buttons, canSave(), [self] {
        if (self)
            self->save();
    });
}

QCoro::Task<std::optional<SupplierDialogResult>> openSupplierDialog(
    QWidget *context, std::optional<boost::json::object> supplier)
{
    const SuppliersL &t = suppliersL(context);
    const QString title = supplier ? t.supplier : t.newSupplier;
    // Made inside the dialog, so that every text is read in the window's language.
    ModalBuilder builder = [supplier](QWidget *dialog) -> QWidget * {
        return new SupplierForm(supplier, dialog);
    };
    co_return co_await showOfficeDialog<SupplierDialogResult>(context, builder, title, 480);
}

// ---- state --------------------------------------------------------------------------------------

SuppliersState::SuppliersState(TovuApi api, RosterUser user, QString title, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_title(std::move(title))
    , m_dialog(&openSupplierDialog)
{}

QCoro::Task<boost::json::array> SuppliersState::load()
{
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    co_return co_await api.suppliers(userId);
}

QCoro::Task<bool> SuppliersState::apply(QWidget *context,
                                        std::optional<boost::json::object> supplier,
                                        SupplierDialogResult result)
{
    QPointer<QWidget> ctx(context);
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    const QString id = supplier ? purchasing::recordText(*supplier, "id") : QString();
    const SupplierChange change = result.remove ? SupplierChange::Delete
                                  : supplier    ? SupplierChange::Update
                                                : SupplierChange::Create;
    std::exception_ptr failure;
    try {
        boost::json::object fields = result.fields.toJson();
        switch (change) {
        case SupplierChange::Delete:
            co_await api.deleteSupplier(id, userId);
            break;
        case SupplierChange::Update:
            co_await api.updateSupplier(id, std::move(fields), userId);
            break;
        case SupplierChange::Create:
            co_await api.createSupplier(std::move(fields), userId);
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
        showTovuToast(ctx.data(), supplierFailureText(failure, change, suppliersL(ctx)), options);
    }
    co_return false;
}

QCoro::Task<bool> SuppliersState::openForm(QWidget *context,
                                           std::optional<boost::json::object> supplier)
{
    QPointer<SuppliersState> self(this);
    QPointer<QWidget> ctx(context);
    auto dialog = m_dialog;
    const std::optional<SupplierDialogResult> result = co_await dialog(context, supplier);
    if (!self || !ctx || !result)
        co_return false;
    co_return co_await apply(ctx.data(), std::move(supplier), *result);
}

// ---- declaration --------------------------------------------------------------------------------

OfficeListDeclaration suppliersDeclaration(SuppliersState *state)
{
    OfficeListDeclaration d;
    d.title = state->title();
    d.columns << OfficeListColumn{
        QString(), 3, Qt::AlignLeading, [](const boost::json::object &row) {
            return purchasing::recordText(row, "name");
        }};
    // The phone at the right in grey, in a column of its own so that a long number stays whole.
    OfficeListColumn phone{QString(), 2, Qt::AlignTrailing, [](const boost::json::object &row) {
                               return purchasing::recordText(row, "phone");
                           }};
    phone.ink = [](const boost::json::object &) -> std::optional<QColor> {
        return rgba(palette::OfficeSecondary);
    };
    d.columns << phone;
    d.subline = [](const boost::json::object &row) {
        return purchasing::recordText(row, "note");
    };
    d.searchKey = [](const boost::json::object &row) {
        QVariantList values;
        for (const char *key : {"name", "phone", "note"}) {
            const auto it = row.find(key);
            values << (it != row.end() && it->value().is_string()
                           ? QVariant(json::qstr(it->value().get_string()))
                           : QVariant());
        }
        return values;
    };
    purchasing::declareDirectory(d, state);
    d.retext = [](OfficeListDeclaration &d, const QObject *context) {
        const SuppliersL &t = suppliersL(context);
        d.emptyText = t.noSuppliersYet;
        d.noConnectionText = t.noConnection;
        d.noAccessText = t.noSuppliersAccess;
    };
    d.retext(d, state);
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
    l->addWidget(m_page);
}

} // namespace tovu
