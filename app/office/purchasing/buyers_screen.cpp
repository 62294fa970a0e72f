#include "buyers_screen.h"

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
#include "unsaved_guard.h"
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

// The note of two lines, with the clear button at its end while it holds text.
QWidget *noteRow(QPlainTextEdit *note)
{
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    const int line = QFontMetrics(note->font()).lineSpacing();
    // Room for the frame and the document margins, so two lines show without a scroll bar.
    note->setFixedHeight(2 * line + 28);
    note->setTabChangesFocus(true);
    setKeyboardInputType(note, InputConfiguration::Type::Multiline);
    l->addWidget(note, 1);
    auto *clear = new KitIconButton(
        icons::close(), 18, rgba(palette::OfficeSecondary), [note] { note->clear(); });
    clear->setObjectName(QStringLiteral("buyerNoteClear"));
    clear->setVisible(!note->toPlainText().isEmpty());
    QObject::connect(note, &QPlainTextEdit::textChanged, clear, [note, clear] {
        clear->setVisible(!note->toPlainText().isEmpty());
    });
    l->addWidget(clear, 0, Qt::AlignTop);
    return row;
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
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ApiRejected &rejected) {
        if (change == BuyerChange::Delete) {
            if (rejected.error == QLatin1String("in_use"))
                return t.buyerHasInvoices;
            if (!rejected.error || rejected.error->isEmpty())
                return t.couldNotSave;
        }
        return rejected.text();
    } catch (const std::exception &e) {
        qCWarning(lcBuyers) << "buyer change failed:" << e.what();
    } catch (...) {
        qCWarning(lcBuyers) << "buyer change failed";
    }
    return t.noConnection;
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
    const QList<QWidget *> fields{m_name, m_phone, m_address, noteRow(m_note)};
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0)
            l->addSpacing(6);
        l->addWidget(m_captions.at(i));
        l->addWidget(fields.at(i));
    }
    applyOfficeLook(content);

    QPointer<BuyerForm> self(this);
    OfficeDialogButtonsOptions options;
    options.onCancel = [self] {
        if (self)
            requestModalBack(self.data());
    };
    if (m_buyer) {
        options.deleteLabel = t.deleteButton;
        options.onDelete = [self] {
            if (self)
                runInBackground(self->askDelete(), lcBuyers(), "buyer delete question");
        };
    }
    m_buttons = officeDialogButtons(
        this,
        t.cancel,
        [self] {
            if (self)
                self->save();
        },
        t.save,
        options);
    auto *body = new OfficeDialogBody(content, m_buttons);
    auto *guard = new UnsavedGuard(
        UnsavedGuard::Scope::Modal,
        [self] {
            if (!self)
                return QVariant();
            const BuyerFields f = self->fields();
            return QVariant(QVariantList{f.name, f.phone, f.address, f.note});
        },
        [self]() -> FormSave {
            if (!self || !self->canSave())
                return nullptr;
            return [self]() -> QCoro::Task<void> {
                if (self)
                    self->save();
                co_return;
            };
        },
        body);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(guard);
    refreshSave();
    kit_texts::onLocaleChange(this, [this] { retext(); });
    m_name->setFocus();
}

void BuyerForm::retext()
{
    const SalesInvoicesL &t = salesInvoicesL(this);
    const QString captions[] = {t.shopName, t.phone, t.address, t.note};
    for (int i = 0; i < m_captions.size(); ++i)
        m_captions.at(i)->setText(captions[i]);
    const std::pair<QWidget *, QString> buttons[]
        = {{saveButton(), t.save}, {cancelButton(), t.cancel}, {deleteButton(), t.deleteButton}};
    for (const auto &[button, label] : buttons)
        if (auto *b = qobject_cast<KitButton *>(button))
            b->setLabel(label);
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (w->objectName() == QLatin1String("tovuModalCard")) {
            if (auto *title = w->findChild<KitText *>(QStringLiteral("tovuModalTitle")))
                title->setText(m_buyer ? t.buyerTitle : t.newBuyer);
            break;
        }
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
    return m_buttons->findChild<QWidget *>(QStringLiteral("tovuDialogMain"));
}

QWidget *BuyerForm::cancelButton() const
{
    return m_buttons->findChild<QWidget *>(QStringLiteral("tovuDialogCancel"));
}

QWidget *BuyerForm::deleteButton() const
{
    return m_buttons->findChild<QWidget *>(QStringLiteral("tovuDialogDelete"));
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
    auto *main = qobject_cast<KitButton *>(saveButton());
    if (!main)
        return;
    QPointer<BuyerForm> self(this);
    if (canSave())
        main->setAction([self] {
            if (self)
                self->save();
        });
    else
        main->setAction({});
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
    QPointer<BuyersState> s(state);
    OfficeListDeclaration d;
    d.title = state->title();
    d.columns << OfficeListColumn{
        QString(), 1, Qt::AlignLeading, [](const boost::json::object &row) {
            return purchasing::recordText(row, "name");
        }};
    d.subline = &buyerSubtitle;
    d.searchKey = &buyerSearchValues;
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
        std::optional<boost::json::object> buyer = row;
        co_return co_await s->openForm(context, std::move(buyer));
    };
    d.errorViewOnFailedReload = true;
    d.allowed = [s] {
        return s && s->mayManage();
    };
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
