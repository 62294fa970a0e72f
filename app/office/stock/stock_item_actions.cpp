/*
 * Offers the stock actions that fit an item and a user, collects the figures in a form and posts
 * the result. The setup's kind and type decide which fields the form has, what may be saved and
 * what is sent. Those rules sit in stockFormCanSave and stockMovementRequest, so the save button,
 * the unsaved-changes guard and the posting code agree. openStockActions runs the whole path:
 * choose a tile, fill in the form, build the request, post it, reload; history leaves that path
 * early. The number field, caption and dialog frame are also used by the expiry write-off dialog.
 */
#include "stock_item_actions.h"

#include "api.h"
#include "expiry_date_field.h"
#include "format.h"
#include "i18n/stock_expiry_l10n.h"
#include "i18n/stock_levels_l10n.h"
#include "i18n/stock_movements_l10n.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "number_input_formatter.h"
#include "stock_levels_screen.h"
#include "stock_movements_screen.h"
#include "stock_tiles.h"
#include "theme.h"
#include "unsaved_guard.h"

#include <QEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tovu {

namespace {

// These strings are both compared with a setup's type and sent with the movement. The expiry
// screen spells "writeoff" out itself, so the two must stay equal.
const QString Supply = QStringLiteral("supply");
const QString WriteOff = QStringLiteral("writeoff");
const QString Adjust = QStringLiteral("inventory_adjust");

const QColor Purple(0xBF, 0x5A, 0xF2);

QString fill(QString text, const QString &key, const QString &value)
{
    return text.replace(QLatin1Char('{') + key + QLatin1Char('}'), value);
}

KitIcon iconOf(StockAction a)
{
    // There is no default branch, so a compiler can warn when an action is added without an icon.
    // The return after the switch covers a value outside the enum.
    switch (a) {
    case StockAction::Supply:
        return stockIcons::plus();
    case StockAction::WriteOff:
        return stockIcons::minus();
    case StockAction::Adjust:
        return stockIcons::sliders();
    case StockAction::Production:
        return stockIcons::factory();
    case StockAction::History:
        return stockIcons::history();
    }
    return {};
}

QColor accentOf(StockAction a)
{
    switch (a) {
    case StockAction::Supply:
        return rgba(palette::Green);
    case StockAction::WriteOff:
        return rgba(palette::Red);
    case StockAction::Adjust:
        return rgba(palette::AccentBlue);
    case StockAction::Production:
        return rgba(palette::Yellow);
    case StockAction::History:
        return Purple;
    }
    return rgba(palette::AccentBlue);
}

bool hasCost(const StockFormSetup &setup)
{
    // This also decides whether an expiry date applies. A document line of type supply has both
    // fields; a production run has neither, whatever its type says.
    return setup.kind != StockFormKind::Production && setup.type == Supply;
}

QString trimmedOrNone(const QString &text)
{
    // Blank text gives an empty string and not a missing value, so a field holding only spaces
    // equals an empty one in the snapshot.
    return text.trimmed();
}

} // namespace

QString stockMovementType(StockAction action)
{
    switch (action) {
    case StockAction::Supply:
        return Supply;
    case StockAction::WriteOff:
        return WriteOff;
    case StockAction::Adjust:
        return Adjust;
    // Neither of these is a stock movement: production is posted by its own call and history only
    // opens a list. Both give an empty type.
    case StockAction::Production:
    case StockAction::History:
        break;
    }
    return QString();
}

QList<StockAction> stockActionsFor(const boost::json::object &item, const RosterUser &user)
{
    // The order here is the order of the tiles. Production is added for prepared items only, and
    // history only for users with the reports.view right.
    QList<StockAction> out{StockAction::Supply, StockAction::WriteOff, StockAction::Adjust};
    if (stockText(item, "type") == QLatin1String("prepared"))
        out << StockAction::Production;
    if (user.has(u"reports.view"))
        out << StockAction::History;
    return out;
}

bool stockFormCanSave(const StockFormSetup &setup, const StockFormInput &input)
{
    // An unreadable quantity refuses the save whatever the kind, before any rule about its size is
    // applied.
    const std::optional<double> quantity = parseQtyInput(input.quantity.trimmed());
    if (!quantity)
        return false;
    // An adjustment states the new balance, so 0 is a real answer there; elsewhere the number is
    // an amount and must be above 0. "0" passes for an adjustment movement and fails for a supply,
    // and -1 fails for both. A document line never accepts 0, even with the adjustment type.
    const bool zeroAllowed = setup.kind == StockFormKind::Movement && setup.type == Adjust;
    if (!(*quantity > 0 || (zeroAllowed && *quantity == 0)))
        return false;
    // A cost typed but not readable as money is never dropped in silence.
    if (hasCost(setup) && !input.cost.trimmed().isEmpty()
        && !parseMoneyExactInput(input.cost.trimmed()))
        return false;
    return true;
}

std::optional<StockMovementRequest> stockMovementRequest(const StockFormSetup &setup,
                                                         const StockFormInput &input)
{
    // The check comes first so that the quantity can be dereferenced below without another test.
    if (!stockFormCanSave(setup, input))
        return std::nullopt;
    StockMovementRequest r;
    r.quantity = *parseQtyInput(input.quantity.trimmed());
    // A blank cost stays unset and is not sent as 0, so "not given" and "free" remain different.
    if (hasCost(setup) && !input.cost.trimmed().isEmpty())
        r.costPerUnit = parseMoneyExactInput(input.cost.trimmed());
    // Only movements carry a note; text given with a production run or a document line is left out
    // of the request.
    if (setup.kind == StockFormKind::Movement && !input.note.trimmed().isEmpty())
        r.note = input.note.trimmed();
    // The date follows the same rule as the cost. A missing or invalid date leaves the expiry
    // unset and does not block the save.
    if (hasCost(setup) && input.expiry && input.expiry->isValid())
        r.expiresAt = expiryDayKey(*input.expiry);
    return r;
}

QVariant stockFormSnapshot(const StockFormInput &input)
{
    // The date is part of the snapshot, so picking one counts as a change even when the texts are
    // untouched. No date is stored as an empty variant.
    return QVariantList{trimmedOrNone(input.quantity),
                        trimmedOrNone(input.cost),
                        trimmedOrNone(input.note),
                        input.expiry ? QVariant(*input.expiry) : QVariant()};
}

// ---- actions dialog -----------------------------------------------------------------------------

StockActionsView::StockActionsView(const boost::json::object &item,
                                   const RosterUser &user,
                                   QWidget *parent)
    : QWidget(parent)
    , m_item(item)
    , m_actions(stockActionsFor(item, user))
{
    setObjectName(QStringLiteral("stockActions"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    m_balance = new KitText(QString(), 13, rgba(palette::OfficeSecondary));
    m_balance->setObjectName(QStringLiteral("stockActionsBalance"));
    l->addWidget(m_balance);
    // Tiles are added in the order of m_actions, and retext() pairs the two lists by index, so
    // neither may be reordered or filtered alone.
    for (const StockAction a : std::as_const(m_actions)) {
        auto *tile = new StockActionTile(iconOf(a), accentOf(a));
        tile->setObjectName(QStringLiteral("stockAction%1").arg(int(a)));
        // The dialog is closed with a plain int because openStockActions waits for an int and
        // casts it back to the action.
        connect(tile, &QAbstractButton::clicked, this, [this, a] { closeModalWith(this, int(a)); });
        m_tiles << tile;
        l->addWidget(tile);
    }
    // The tiles are made without texts; this call gives them their first ones and is the same one
    // used after a language change.
    retext();
}

QWidget *stockActionsBody(const boost::json::object &item, const RosterUser &user, QWidget *dialog)
{
    // Made inside the dialog, so that every text is read in the window's language.
    auto *view = new StockActionsView(item, user, dialog);
    // The null argument stands where a button row would go: tapping a tile is already the answer.
    return new OfficeDialogBody(view, nullptr, dialog);
}

void StockActionsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Only the texts are replaced. The tiles and their connections stay, so an open dialog
    // survives a language change.
    if (event->type() == QEvent::LanguageChange)
        retext();
}

void StockActionsView::retext()
{
    const StockLevelsL &t = stockLevelsL(this);
    const StockMovementsL &m = stockMovementsL(this);
    QString balance
        = fill(t.inStockNow, QStringLiteral("qty"), formatQty(stockNumber(m_item, "balance")));
    // Each fill call replaces one placeholder, so the balance text needs two passes. With 12 and
    // kg, "{qty} {unit}" first becomes "12 {unit}" and then "12 kg".
    m_balance->setText(fill(balance, QStringLiteral("unit"), stockText(m_item, "unit")));
    for (int i = 0; i < m_tiles.size(); ++i) {
        switch (m_actions.at(i)) {
        case StockAction::Supply:
            m_tiles.at(i)->setTexts(t.supply, t.supplyHint);
            break;
        case StockAction::WriteOff:
            m_tiles.at(i)->setTexts(t.writeOff, t.writeOffHint);
            break;
        case StockAction::Adjust:
            m_tiles.at(i)->setTexts(t.adjustBalance, t.adjustBalanceHint);
            break;
        case StockAction::Production:
            m_tiles.at(i)->setTexts(t.produce, t.produceHint);
            break;
        case StockAction::History:
            // The history tile takes its texts from the movements translations, while the other
            // tiles use the stock levels ones.
            m_tiles.at(i)->setTexts(m.stockMovement, m.everyOperationHint);
            break;
        }
    }
}

// ---- forms --------------------------------------------------------------------------------------

KitText *stockFieldCaption(const QString &text)
{
    auto *c = new KitText(text, 13, rgba(palette::OfficeSecondary));
    c->setWrap(true);
    c->setMaxLines(0);
    return c;
}

QLineEdit *stockNumberField(int decimals, const char *name)
{
    auto *field = new QLineEdit;
    field->setObjectName(QString::fromLatin1(name));
    // The validator is a child of the field and is deleted with it. Callers pass 3 decimals for
    // quantities and 2 for a cost.
    field->setValidator(new GroupedDecimalInputFormatter(decimals, field));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    clearFieldSuffix(field, [field] { field->clear(); });
    return field;
}

QWidget *frameStockDialog(QWidget *form,
                          QWidget *content,
                          const QString &cancelLabel,
                          const QString &mainLabel,
                          std::function<void()> main,
                          FormSnapshot snapshot,
                          std::function<bool()> canSave)
{
    // The Cancel callback may run after the form is gone, so it goes through a guarded pointer.
    // The form, the guard, the body and the content with its buttons are nested in that order.
    QPointer<QWidget> shown(form);
    QWidget *buttons = officeDialogButtons(
        form, cancelLabel, main, mainLabel, OfficeDialogButtonsOptions{.onCancel = [shown] {
            // Cancel asks for a step back instead of closing the dialog with an answer, which
            // leaves room for the unsaved-changes guard.
            if (shown)
                requestModalBack(shown.data());
        }});
    auto *body = new OfficeDialogBody(content, buttons);
    auto *guard = new UnsavedGuard(
        UnsavedGuard::Scope::Modal,
        std::move(snapshot),
        [canSave, main]() -> FormSave {
            // With input that cannot be saved, the guard gets no save function at all. The test
            // runs each time the guard asks, so it sees the fields as they are then.
            if (!canSave())
                return nullptr;
            // The main action is an ordinary function, wrapped in a task because that is the form
            // the guard takes. It is the same action the main button starts with, so both ways of
            // saving end alike.
            return [main]() -> QCoro::Task<void> {
                main();
                co_return;
            };
        },
        body);
    auto *outer = new QVBoxLayout(form);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(guard);
    // The button row is returned so that a form can find its main and cancel buttons by object
    // name.
    return buttons;
}

StockForm::StockForm(StockFormSetup setup, QWidget *parent)
    : QWidget(parent)
    , m_setup(std::move(setup))
{
    setObjectName(QStringLiteral("stockForm"));
    const StockLevelsL &t = stockLevelsL(this);
    // Children are made under the form, so that the kit's fields read the dialog's language.
    auto *content = new QWidget(this);
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);

    QString quantityLabel = t.quantity;
    // An adjustment asks for the balance that should result, not for the difference, and the label
    // has to say so. A document line shows the unit beside the quantity.
    if (m_setup.kind == StockFormKind::Movement && m_setup.type == Adjust)
        quantityLabel = t.newBalance;
    else if (m_setup.kind == StockFormKind::DocumentLine)
        quantityLabel = t.quantity + QStringLiteral(", ") + m_setup.unit;
    l->addWidget(stockFieldCaption(quantityLabel));
    m_quantity = stockNumberField(3, "stockQuantity");
    connect(m_quantity, &QLineEdit::textChanged, this, &StockForm::refreshSave);
    l->addWidget(m_quantity);

    // Without a cost the cost field and the expiry slot are never made, and their pointers stay
    // null; input() and placeExpiry() test for that.
    if (hasCost(m_setup)) {
        l->addSpacing(6);
        l->addWidget(stockFieldCaption(t.costPerUnit));
        l->addWidget(new KitText(t.costPerUnitHint, 12, rgba(palette::OfficeSecondary)));
        m_cost = stockNumberField(2, "stockCost");
        connect(m_cost, &QLineEdit::textChanged, this, &StockForm::refreshSave);
        l->addWidget(m_cost);
        l->addSpacing(6);
        m_expirySlot = new QWidget(content);
        auto *slot = new QVBoxLayout(m_expirySlot);
        slot->setContentsMargins(0, 0, 0, 0);
        l->addWidget(m_expirySlot);
        // The slot must exist before this call, since placeExpiry() does nothing without it.
        placeExpiry();
    }
    if (m_setup.kind == StockFormKind::Movement) {
        l->addSpacing(6);
        l->addWidget(stockFieldCaption(t.note));
        m_note = new QLineEdit;
        m_note->setObjectName(QStringLiteral("stockNote"));
        clearFieldSuffix(m_note, [note = m_note] { note->clear(); });
        l->addWidget(m_note);
        // The reason chip works on the note field, so it is made after the field and only for a
        // write-off.
        if (m_setup.type == WriteOff) {
            m_reason = new ExpiryReasonChip(m_note, content);
            l->addWidget(m_reason);
        }
    }
    applyOfficeLook(content);

    QPointer<StockForm> self(this);
    m_buttons = frameStockDialog(
        this,
        content,
        t.cancel,
        t.save,
        [self] {
            if (self)
                self->save();
        },
        [self] { return self ? stockFormSnapshot(self->input()) : QVariant(); },
        [self] { return self && self->canSave(); });
    // No text has changed yet, so the button's first state has to be set by hand. An empty
    // quantity leaves it without an action.
    refreshSave();
    m_quantity->setFocus();
}

StockFormInput StockForm::input() const
{
    StockFormInput in;
    in.quantity = m_quantity->text();
    if (m_cost)
        in.cost = m_cost->text();
    if (m_note)
        in.note = m_note->text();
    // The date comes from m_date and not from the date field, because that field is replaced on
    // each choice.
    in.expiry = m_date;
    return in;
}

QWidget *StockForm::saveButton() const
{
    return m_buttons->findChild<QWidget *>(QStringLiteral("tovuDialogMain"));
}

QWidget *StockForm::cancelButton() const
{
    return m_buttons->findChild<QWidget *>(QStringLiteral("tovuDialogCancel"));
}

void StockForm::setExpiry(std::optional<QDate> date)
{
    // The date is stored before the field is rebuilt, since the new field takes its starting value
    // from m_date.
    m_date = date;
    placeExpiry();
}

void StockForm::save()
{
    // The test is repeated because the guard can also reach this point. The value must be a
    // StockFormInput, the type openStockForm waits for.
    if (canSave())
        closeModalWith(this, input());
}

void StockForm::refreshSave()
{
    auto *main = qobject_cast<KitButton *>(saveButton());
    if (!main)
        return;
    QPointer<StockForm> self(this);
    // The action is set again whenever the quantity or the cost changes. A readable quantity with
    // an unreadable cost takes it away, so a mistyped price also stops the save.
    if (canSave())
        main->setAction([self] {
            if (self)
                self->save();
        });
    else
        main->setAction({});
}

// The date field is made anew for each choice.
void StockForm::placeExpiry()
{
    if (!m_expirySlot)
        return;
    // The old field may be the one whose callback is running now, so it is deleted later and not
    // on the spot. It is hidden at once so that two date fields are not seen together until then.
    if (m_expiry) {
        m_expiry->hide();
        m_expiry->deleteLater();
    }
    QPointer<StockForm> self(this);
    // The callback leads back through setExpiry() to this function, so each choice, clearing
    // included, ends with a new field showing the stored date.
    m_expiry = new ExpiryDateField(
        m_date,
        [self](std::optional<QDate> date) {
            if (self)
                self->setExpiry(date);
        },
        true,
        m_expirySlot);
    m_expirySlot->layout()->addWidget(m_expiry);
}

QCoro::Task<std::optional<StockFormInput>> openStockForm(QWidget *context,
                                                         StockFormSetup setup,
                                                         QString title)
{
    // Made inside the dialog, so that every text is read in the window's language.
    ModalBuilder builder = [setup](QWidget *dialog) -> QWidget * {
        return new StockForm(setup, dialog);
    };
    co_return co_await showOfficeDialog<StockFormInput>(context, builder, title, 420);
}

// ---- carrying an action out ---------------------------------------------------------------------

namespace {

QString titleOf(const QObject *context, StockAction a)
{
    const StockLevelsL &t = stockLevelsL(context);
    switch (a) {
    case StockAction::Supply:
        return t.supply;
    case StockAction::WriteOff:
        return t.writeOff;
    case StockAction::Adjust:
        return t.adjustBalance;
    case StockAction::Production:
        return t.produce;
    // History opens its own view and never a form, so it has no form title.
    case StockAction::History:
        break;
    }
    return QString();
}

} // namespace

QCoro::Task<void> openStockActions(QWidget *context,
                                   QPointer<StockLevelsState> state,
                                   boost::json::object item)
{
    QPointer<QWidget> shown(context);
    // Both pointers are tested before the first dialog and again after each one, since the screen
    // can be closed while a dialog is open.
    if (!state || !shown)
        co_return;
    // The user is copied so that the rights used for the tiles and the id sent with the post do
    // not depend on the state staying alive.
    const RosterUser user = state->user();
    ModalBuilder builder = [item, user](QWidget *dialog) -> QWidget * {
        return stockActionsBody(item, user, dialog);
    };
    const QString name = stockText(item, "name");
    const std::optional<int> chosen = co_await showOfficeDialog<int>(context, builder, name, 460);
    // A dialog dismissed without a choice gives no value, and nothing further happens.
    if (!chosen || !state || !shown)
        co_return;
    const StockAction action = StockAction(*chosen);
    const QString productId = stockText(item, "id");
    // History changes no stock, so it ends here without a form, a post or a reload.
    if (action == StockAction::History) {
        co_await openStockMovements(
            shown, state->api(), user, productId, name, std::nullopt, std::nullopt);
        co_return;
    }
    StockFormSetup setup;
    setup.kind
        = action == StockAction::Production ? StockFormKind::Production : StockFormKind::Movement;
    // For production the type is empty, which the form rules treat as "no cost, no expiry, no
    // zero".
    setup.type = stockMovementType(action);
    setup.unit = stockText(item, "unit");
    const QString title = titleOf(shown, action);
    const std::optional<StockFormInput> input = co_await openStockForm(shown, setup, title);
    if (!input || !state || !shown)
        co_return;
    // The request applies the form rules once more to the returned input. For a write-off of "2"
    // with a blank note it holds the quantity 2 and nothing else.
    const std::optional<StockMovementRequest> request = stockMovementRequest(setup, *input);
    if (!request)
        co_return;
    const TovuApi api = state->api();
    const QString userId = user.id;
    if (action == StockAction::Production) {
        // A production run sends only the product, the quantity and the user. If the post throws,
        // the reload is skipped and the error goes to whoever awaits this task.
        co_await api.postProduction(productId, request->quantity, userId);
        if (state)
            co_await state->reloadAfterOperation(false);
        co_return;
    }
    const QString type = setup.type;
    const std::optional<qint64> cost = request->costPerUnit;
    const std::optional<QString> note = request->note;
    const std::optional<QString> expiresAt = request->expiresAt;
    // For an adjustment the quantity is the new balance; for a supply or write-off it is the
    // amount moved. Cost and expiry are set only for a supply, so the other types pass them empty.
    co_await api.postStockMovement(
        productId, request->quantity, type, userId, cost, note, expiresAt);
    // The post may outlast the state, so it is tested again; the movement stands either way and
    // only the reload is left out.
    if (state)
        co_await state->reloadAfterOperation(true);
}

} // namespace tovu
