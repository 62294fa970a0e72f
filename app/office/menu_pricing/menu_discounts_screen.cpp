/*
 * Fits discount presets into the shared pricing list and editor by supplying their permission,
 * server calls, row label and form. DiscountFormState takes the editable values out of a preset's
 * JSON object and fields() builds the object to save. The form's widgets write into that state:
 * changing the type rebuilds the form, while typing a value only refreshes the save button. After
 * a change in the list, the offline store is synced in the background.
 */
#include "menu_discounts_screen.h"

#include "api_json.h"
#include "api_office.h"
#include "background_task.h"
#include "format.h"
#include "i18n/discounts_l10n.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "menu_pricing_list.h"
#include "money_input_formatter.h"
#include "navigator.h"
#include "office_form.h"
#include "offline_store.h"

#include <QLineEdit>
#include <QLoggingCategory>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cmath>

namespace tovu {

Q_LOGGING_CATEGORY(lcMenuDiscounts, "tovu.office.discounts")

using boost::json::object;
using boost::json::value;

namespace {

// These are the values stored in `kind` and compared with it, not display texts, so they must not
// be translated.
const QString Percent = QStringLiteral("percent");
const QString Amount = QStringLiteral("amount");

// A stored number rounded half away from zero; 0 for none or another kind.
qint64 wholeOf(const value *v)
{
    const std::optional<double> n = json::finiteNumber(v);
    // The clamp comes first because llround has no defined result for a number outside its range.
    // 12.5 gives 13, -12.5 gives -13.
    return n ? qint64(std::llround(std::clamp(*n, -9.0e15, 9.0e15))) : 0;
}

const value *member(const object &o, std::string_view key)
{
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &it->value();
}

} // namespace

QString discountValueLabel(const object &row)
{
    const qint64 n = wholeOf(member(row, "value"));
    // Any other kind, or none, is shown as a percentage. The label is rounded, so a stored 12.5
    // reads "13%".
    if (menuText(row, "kind") == Amount)
        return formatMoney(n);
    return QString::number(n) + QLatin1Char('%');
}

// ---- form state
// ----------------------------------------------------------------------------------

DiscountFormState::DiscountFormState(std::optional<object> row, QObject *parent)
    : QObject(parent)
    , m_row(std::move(row))
{
    m_kind = Percent;
    if (!m_row)
        return;
    name = menuText(*m_row, "name").value_or(QString());
    // A missing kind becomes percent. An unknown one is kept and saved back as it is, but follows
    // the percent rules.
    m_kind = menuText(*m_row, "kind").value_or(Percent);
    const value *stored = member(*m_row, "value");
    if (json::finiteNumber(stored)) {
        const qint64 n = wholeOf(stored);
        // Assigned directly, since setValueText() would mark the value as edited and parsed()
        // would then give the rounded 13 for a stored 12.5.
        m_value = m_kind == Amount ? formatMoneyInput(n) : QString::number(n);
        // formatMoneyInput leaves 0 empty; a stored 0 percent reads as 0.
        if (m_kind == Amount && n == 0)
            m_value.clear();
    }
    active = !menuRecordOff(*m_row);
}

void DiscountFormState::setKind(const QString &kind)
{
    // Choosing the current type again must not wipe the value already typed.
    if (kind == m_kind)
        return;
    m_kind = kind;
    // The number is dropped because it means something else under the other type: 10 percent is
    // not an amount of 10.
    m_value.clear();
    // Without this parsed() would still return the stored number, now under the wrong type.
    m_valueEdited = true;
    emit changed();
}

void DiscountFormState::setValueText(const QString &text)
{
    // Receiving the text already held is no edit, so a stored fraction survives it.
    if (text == m_value)
        return;
    m_value = text;
    // Stays set even if the old text is typed again: 13 changed to 1 and back to 13 saves 13, not
    // the stored 12.5. No signal is sent, as a rebuild would replace the field during typing.
    m_valueEdited = true;
}

value DiscountFormState::parsed() const
{
    // Saved without touching the value: the stored number as it is (a fraction of a currency
    // unit, a fractional percent), not what the whole-unit field shows of it.
    if (!m_valueEdited && m_row)
        if (const value *stored = member(*m_row, "value"); json::finiteNumber(stored))
            return *stored;
    if (m_kind == Amount)
        return parseMoneyInput(m_value);
    bool ok = false;
    const qint64 n = m_value.trimmed().toLongLong(&ok);
    // Empty text, or a number too large for qint64, becomes 0, which valid() refuses.
    return ok ? n : 0;
}

bool DiscountFormState::valid() const
{
    if (name.trimmed().isEmpty())
        return false;
    // Checks the number that fields() would send, not the text shown: an untouched 0.4 percent
    // reads 0 in the field and is still valid.
    const value v = parsed();
    const double n = json::finiteNumber(&v).value_or(0);
    // Percent is limited to 100; an amount has no upper limit here.
    return n > 0 && (m_kind == Amount || n <= 100);
}

object DiscountFormState::fields() const
{
    // Holds these four keys only; others of the opened record are not carried over, and valid() is
    // not consulted.
    return object{{"name", json::jstr(name.trimmed())},
                  {"kind", json::jstr(m_kind)},
                  {"value", parsed()},
                  {"isActive", active}};
}

// ---- form
// ----------------------------------------------------------------------------------------

namespace {

// The caption, validator and text of the value field depend on the type, so leftColumn() builds
// its widgets anew from the state, which holds everything entered so far.
class DiscountFormBody final : public MenuPricingBody
{
public:
    DiscountFormBody(DiscountFormState *state, OfficeFormPage **page)
        : MenuPricingBody(page)
        , m_state(state)
    {
        setObjectName(QStringLiteral("discountFormBody"));
        // The signal comes from within the type control's own callback, so the rebuild is
        // scheduled rather than run on the spot.
        QObject::connect(state, &DiscountFormState::changed, this, [this] { scheduleRebuild(); });
        // Has to run in this constructor: during the base one m_state is not set and leftColumn()
        // would not reach this class.
        rebuild();
    }

protected:
    Labels labels() const override
    {
        const DiscountsL &t = discountsL(this);
        return {t.save, t.deleteButton, t.cancel};
    }

    QList<QWidget *> rightColumn() override { return {}; }

    QList<QWidget *> leftColumn() override
    {
        const DiscountsL &t = discountsL(this);
        DiscountFormState *s = m_state;
        QList<QWidget *> out;
        out << nameField(t.name, &s->name, s->isNew(), "discountName");
        QPointer<DiscountFormState> state(s);
        out << new OfficeField(t.type,
                               officeSegments(
                                   [state](const QVariant &v) {
                                       if (state)
                                           state->setKind(v.toString());
                                   },
                                   {{Percent, t.percent}, {Amount, t.amount}},
                                   s->kind()));
        auto *valueField = new QLineEdit(s->valueText());
        valueField->setObjectName(QStringLiteral("discountValue"));
        valueField->setInputMethodHints(Qt::ImhDigitsOnly);
        // The validator belongs to the field and goes with it. For percent it admits digits only
        // but not the limit: 150 can be typed, and valid() then returns false.
        if (s->kind() == Amount)
            valueField->setValidator(new MoneyInputFormatter(valueField));
        else
            valueField->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("\\d*")), valueField));
        // textChanged, unlike textEdited, also fires when code alters the text, which the clear
        // button below needs to reach the state.
        QObject::connect(
            valueField, &QLineEdit::textChanged, valueField, [this, s](const QString &text) {
                s->setValueText(text);
                refreshSave();
            });
        clearFieldSuffix(valueField, [valueField] { valueField->clear(); });
        out << new OfficeField(s->kind() == Amount ? t.discountAmount : t.percentField, valueField);
        out << activeSwitch(t.active, &s->active, "discountActive");
        return out;
    }

private:
    DiscountFormState *m_state;
};

} // namespace

OfficeFormPage *makeDiscountForm(std::optional<object> row, QString title)
{
    // The body is built before its page, so it gets the address of a slot that is still null. It
    // receives a bare pointer, so the slot must live as long as the body uses it.
    auto slot = std::make_shared<OfficeFormPage *>(nullptr);
    auto *state = new DiscountFormState(std::move(row));
    auto *body = new DiscountFormBody(state, slot.get());
    // Only possible once the body exists, as its constructor already needs the state. From here on
    // the state is deleted with the body.
    state->setParent(body);
    return makePricingEditor<DiscountsL>(slot,
                                         state,
                                         body,
                                         std::move(title),
                                         QStringLiteral("discountForm"),
                                         &discountsL,
                                         &DiscountsL::deleteDiscountConfirm,
                                         &DiscountsL::deleteDiscountWarning);
}

DiscountFormState *discountFormState(OfficeFormPage *page)
{
    // The search goes through all levels, which it must, because the state is a child of the
    // form's body. Null for no page or one without such a state.
    return page ? page->findChild<DiscountFormState *>() : nullptr;
}

// ---- list
// ----------------------------------------------------------------------------------------

namespace {

MenuPricingKind discountsKind()
{
    MenuPricingKind kind;
    kind.permission = QStringLiteral("promotions.manage");
    kind.load = [](const TovuApi &api, const QString &userId) {
        return api.discountPresets(userId);
    };
    kind.calls = [](const TovuApi &api, const QString &userId) {
        MenuRecordCalls calls;
        // Captured by copy, because the call runs after the references passed to this function may
        // have ended.
        calls.remove = [api, userId](QString id) {
            return api.deleteDiscountPreset(std::move(id), userId);
        };
        calls.save = [api, userId](object fields) {
            return api.saveDiscountPreset(std::move(fields), userId);
        };
        return calls;
    };
    kind.makeEditor = [](QWidget *context, const std::optional<object> &row, const TovuApi &) {
        const DiscountsL &t = discountsL(context);
        // Without a row the form starts empty, under the title for a new discount.
        return makeDiscountForm(row, row ? t.discount : t.newDiscount);
    };
    kind.declare = [](OfficeListDeclaration &d, const QObject *context) {
        d.trailing = [](const object &row) {
            return discountValueLabel(row);
        };
        // The till's discount picker follows at once.
        d.afterChange = [] {
            // Started and not waited for, so the list does not pause for the sync.
            runInBackground(OfflineStore::instance().sync(), lcMenuDiscounts(), "menu sync");
        };
        declarePricingTexts(
            d, context, &discountsL, &DiscountsL::noDiscountsYet, &DiscountsL::noDiscountsAccess);
    };
    return kind;
}

} // namespace

MenuDiscountsState::MenuDiscountsState(TovuApi api, RosterUser user, QString title, QObject *parent)
    : MenuPricingListState(
        std::move(api), std::move(user), std::move(title), discountsKind(), parent)
{}

MenuDiscountsScreen::MenuDiscountsScreen(TovuApi api,
                                         RosterUser user,
                                         QString title,
                                         QWidget *parent)
    : MenuPricingListScreen(
        new MenuDiscountsState(std::move(api), std::move(user), std::move(title)), parent)
{
    setObjectName(QStringLiteral("menuDiscountsScreen"));
}

MenuDiscountsState *MenuDiscountsScreen::state() const
{
    // The cast is unchecked and relies on the constructor above handing the base a
    // MenuDiscountsState.
    return static_cast<MenuDiscountsState *>(m_pricing);
}

} // namespace tovu
