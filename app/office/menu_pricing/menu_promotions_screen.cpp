/*
 * Gives the office its list of promotions and a full-page editor for one of them. promotionsKind()
 * hands the shared pricing list its callbacks for loading, saving, deleting and opening the
 * editor. The editor is a PromotionBody over a PromotionEditorState: the widgets write into the
 * state, and a change of kind has the columns built again from it. The state keeps the values of
 * the kinds not chosen, and fields() blanks them in the object to save. The state has to be made
 * before the body, which then becomes its parent.
 */
#include "menu_promotions_screen.h"

#include "api_json.h"
#include "api_office.h"
#include "background_task.h"
#include "format.h"
#include "i18n/promotions_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "money_input_formatter.h"
#include "money_json.h"
#include "office_form.h"
#include "theme.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace tovu {

using boost::json::array;
using boost::json::object;
using boost::json::value;

namespace {

const QString Gift = QStringLiteral("gift");
const QString Combo = QStringLiteral("combo");
const QString Suggest = QStringLiteral("suggest");

// Null only when the key is absent; a key holding a JSON null gives a pointer to that null, so
// callers still check the type.
const value *member(const object &o, std::string_view key)
{
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &it->value();
}

// The texts of a stored list of ids; anything else in it is left out.
QStringList idsOf(const object &o, std::string_view key)
{
    QStringList out;
    if (const value *v = member(o, key); v && v->is_array())
        for (const value &id : v->as_array())
            if (id.is_string())
                out << json::qstr(id.as_string());
    return out;
}

array idArray(const OrderedIds &ids)
{
    array out;
    for (const QString &id : ids.ids())
        out.push_back(json::jstr(id));
    return out;
}

} // namespace

QString promotionKindLabel(const QString &kind, const PromotionsL &t)
{
    if (kind == Gift)
        return t.gift;
    if (kind == Combo)
        return t.combo;
    return t.suggestion;
}

QString promotionKindHint(const QString &kind, const PromotionsL &t)
{
    if (kind == Gift)
        return t.giftHint;
    if (kind == Combo)
        return t.comboHint;
    return t.suggestionHint;
}

// ---- editor state
// --------------------------------------------------------------------------------

PromotionMoneyField::PromotionMoneyField(const value *stored)
{
    // Anything but a finite number leaves the field as if nothing were stored: empty text, and
    // null sent while it is untouched. A stored 12.4 shows as 12, with the 12.4 kept aside for
    // sent().
    if (const std::optional<double> n = json::finiteNumber(stored)) {
        m_stored = *stored;
        m_text = formatMoney(json::roundedWhole(*n));
    }
}

void PromotionMoneyField::setText(const QString &text)
{
    // Setting the text already shown is not an edit, so the stored fraction survives it. A real
    // change marks the field for good: a 12.4 shown as 12, typed to 125 and back to 12, is sent as
    // 12.
    if (text == m_text)
        return;
    m_text = text;
    m_edited = true;
}

value PromotionMoneyField::sent() const
{
    // Saved untouched, the stored amount as it is: a fraction of a currency unit the whole-unit
    // field cannot show is not rounded away unseen.
    if (!m_edited)
        return m_stored.value_or(value(nullptr));
    // A cleared field takes the amount away: null is sent although m_stored still holds the old
    // one.
    if (m_text.trimmed().isEmpty())
        return nullptr;
    return parseMoneyInput(m_text);
}

PromotionEditorState::PromotionEditorState(std::optional<object> row, QObject *parent)
    : QObject(parent)
    , m_new(!row.has_value())
    , m_kind(Gift)
{
    // Without a row the defaults stand. With one, a missing kind becomes a gift, while a kind
    // other than the three is kept as it is.
    if (!row)
        return;
    name = menuText(*row, "name").value_or(QString());
    m_kind = menuText(*row, "kind").value_or(Gift);
    active = !menuRecordOff(*row);
    minSubtotal = PromotionMoneyField(member(*row, "minSubtotal"));
    rewardPrice = PromotionMoneyField(member(*row, "rewardPrice"));
    rewardProductId = menuText(*row, "rewardProductId");
    comboIds = OrderedIds(idsOf(*row, "comboProductIds"));
    triggerIds = OrderedIds(idsOf(*row, "triggerProductIds"));
}

void PromotionEditorState::setKind(const QString &kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    emit changed();
}

bool PromotionEditorState::valid() const
{
    if (name.trimmed().isEmpty())
        return false;
    // The trigger products of a suggestion and the order total of a gift may stay empty, so
    // neither is asked for. A kind other than the three needs only the name.
    if (m_kind == Gift || m_kind == Suggest)
        return rewardProductId && !rewardProductId->isEmpty();
    if (m_kind == Combo)
        return !comboIds.ids().isEmpty();
    return true;
}

object PromotionEditorState::fields() const
{
    // Every key is sent whatever the kind, with null or an empty array where the chosen kind has
    // no use for it. A gift of product p1 switched to a combo sends a null `rewardProductId` and
    // its own `comboProductIds`; p1 stays in the state and is sent again after a switch back.
    const bool gift = m_kind == Gift;
    const bool combo = m_kind == Combo;
    const bool suggest = m_kind == Suggest;
    value reward = nullptr;
    if (!combo && rewardProductId)
        reward = json::jstr(*rewardProductId);
    return object{{"name", json::jstr(name.trimmed())},
                  {"kind", json::jstr(m_kind)},
                  {"isActive", active},
                  {"minSubtotal", gift ? minSubtotal.sent() : value(nullptr)},
                  {"triggerProductIds", suggest ? idArray(triggerIds) : array()},
                  {"rewardProductId", std::move(reward)},
                  {"rewardPrice", combo ? rewardPrice.sent() : value(nullptr)},
                  {"comboProductIds", combo ? idArray(comboIds) : array()}};
}

// ---- editor page
// ---------------------------------------------------------------------------------

namespace {

// Holds no entered values of its own: a rebuild makes the widgets anew from the state, so whatever
// must outlast a change of kind has to live there.
class PromotionBody final : public MenuPricingBody
{
public:
    PromotionBody(PromotionEditorState *state,
                  std::shared_ptr<const PricingProducts> products,
                  OfficeFormPage **page)
        : MenuPricingBody(page)
        , m_state(state)
        , m_products(std::move(products))
    {
        setObjectName(QStringLiteral("promotionBody"));
        // The kind decides both the fields shown and what valid() asks for, so both follow it.
        // Typing does not emit this signal, so the field being typed in is not replaced.
        QObject::connect(state, &PromotionEditorState::changed, this, [this] {
            scheduleRebuild();
            refreshSave();
        });
        // Comes last because the columns read m_state and m_products. The base constructor could
        // not do it, as this class's overrides are not reachable from there.
        rebuild();
    }

protected:
    Labels labels() const override
    {
        const PromotionsL &t = promotionsL(this);
        return {t.save, t.deleteButton, t.cancel};
    }

    QList<QWidget *> leftColumn() override
    {
        const PromotionsL &t = promotionsL(this);
        PromotionEditorState *s = m_state;
        QPointer<PromotionEditorState> state(s);
        QList<QWidget *> out;

        out << nameField(t.name, &s->name, s->isNew(), "promotionName");

        auto *kind = new QWidget;
        auto *kl = new QVBoxLayout(kind);
        kl->setContentsMargins(0, 0, 0, 0);
        kl->setSpacing(6);
        kl->addWidget(officeSegments(
            [state](const QVariant &v) {
                if (state)
                    state->setKind(v.toString());
            },
            {{Gift, t.gift}, {Combo, t.combo}, {Suggest, t.suggestion}},
            s->kind()));
        auto *hint
            = new KitText(promotionKindHint(s->kind(), t), 13, rgba(palette::OfficeSecondary));
        hint->setObjectName(QStringLiteral("promotionKindHint"));
        kl->addWidget(hint);
        out << new OfficeField(t.promotionType, kind);

        out << activeSwitch(t.active, &s->active, "promotionActive");

        if (s->kind() == Gift)
            out << new OfficeField(
                t.orderTotalOver,
                moneyField(&s->minSubtotal, t.optional, QStringLiteral("promotionMinSubtotal")));
        // Gift and suggestion share one product, so switching between them keeps the choice; a
        // combo has a price here instead.
        if (s->kind() == Gift || s->kind() == Suggest) {
            std::optional<QVariant> selected;
            if (s->rewardProductId)
                selected = QVariant(*s->rewardProductId);
            auto *picker = new OfficeSearchPicker(
                selected,
                m_products->options(),
                [this, state](const QVariant &v) {
                    if (!state)
                        return;
                    // Stored before the two calls below: valid() depends on the product, and a
                    // rebuilt picker takes its selection from the state.
                    state->rewardProductId = v.toString();
                    refreshSave();
                    scheduleRebuild();
                },
                t.giftOrSuggestedProduct);
            picker->setObjectName(QStringLiteral("promotionReward"));
            out << new OfficeField(t.giftOrSuggestedProduct, picker);
        }
        if (s->kind() == Combo)
            out << new OfficeField(t.bundlePrice,
                                   moneyField(&s->rewardPrice,
                                              t.bundlePriceHint,
                                              QStringLiteral("promotionRewardPrice")));
        return out;
    }

    QList<QWidget *> rightColumn() override
    {
        const PromotionsL &t = promotionsL(this);
        PromotionEditorState *s = m_state;
        if (s->kind() == Suggest) {
            auto *box = new QWidget;
            auto *l = new QVBoxLayout(box);
            l->setContentsMargins(0, 0, 0, 0);
            l->setSpacing(8);
            l->addWidget(new KitText(t.triggerProductsHint, 13, rgba(palette::OfficeSecondary)));
            l->addWidget(productChips(&s->triggerIds));
            return {new OfficeField(t.triggerProducts, box)};
        }
        if (s->kind() == Combo)
            return {new OfficeField(t.comboContents, productChips(&s->comboIds))};
        return {};
    }

private:
    // `field` points into the editor state, which makePromotionEditor makes a child of this body;
    // the pointer relies on that.
    QLineEdit *moneyField(PromotionMoneyField *field, const QString &hint, const QString &name)
    {
        auto *edit = new QLineEdit(field->text());
        edit->setObjectName(name);
        edit->setPlaceholderText(hint);
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
        edit->setValidator(new MoneyInputFormatter(edit));
        // Connected after the constructor has put the text in, so building the field does not
        // count as an edit.
        QObject::connect(edit, &QLineEdit::textChanged, edit, [this, field](const QString &text) {
            field->setText(text);
            refreshSave();
        });
        // Clearing goes through textChanged like typing, so a stored 500 is marked as edited and
        // sent as null, not kept.
        clearFieldSuffix(edit, [edit] { edit->clear(); });
        return edit;
    }

    // The search and the chips of one set; the chips' search text lives in the state.
    QWidget *productChips(OrderedIds *ids)
    {
        PromotionEditorState *s = m_state;
        auto *box = new QWidget;
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(8);
        // The view keeps no selection: it asks the set through the first callback and changes it
        // through the second. A toggle therefore needs no rebuild, only a look at Save, since a
        // combo's first product can make it valid.
        auto *chips = new ProductChipsView(
            m_products,
            [ids](const QString &id) { return ids->contains(id); },
            [this, ids](const QString &id, bool on) {
                ids->set(id, on);
                refreshSave();
            });
        // Kept outside the widgets because a rebuild replaces them. One text serves both sets, so
        // it carries over from a combo to a suggestion.
        chips->setQuery(s->chipsQuery);
        QPointer<ProductChipsView> view(chips);
        auto *search = new OfficeSearchField([s, view](const QString &text) {
            s->chipsQuery = text;
            if (view)
                view->setQuery(text);
        });
        search->setObjectName(QStringLiteral("promotionChipsSearch"));
        search->setText(s->chipsQuery);
        l->addWidget(search);
        l->addWidget(chips);
        return box;
    }

    PromotionEditorState *m_state;
    std::shared_ptr<const PricingProducts> m_products;
};

} // namespace

OfficeFormPage *makePromotionEditor(std::optional<object> row,
                                    QString title,
                                    std::shared_ptr<const PricingProducts> products)
{
    if (!products)
        products = PricingProducts::cached();
    // The body is made before the page it has to reach, so it gets the address of the pointer
    // inside this slot, and makePricingEditor gets the slot itself. The slot must stay alive as
    // long as the body uses that address.
    auto slot = std::make_shared<OfficeFormPage *>(nullptr);
    auto *state = new PromotionEditorState(std::move(row));
    auto *body = new PromotionBody(state, std::move(products), slot.get());
    // Ties the state's life to the body and puts it in the object tree that promotionEditorState
    // searches.
    state->setParent(body);
    return makePricingEditor<PromotionsL>(slot,
                                          state,
                                          body,
                                          std::move(title),
                                          QStringLiteral("promotionEditor"),
                                          &promotionsL,
                                          &PromotionsL::deletePromotionConfirm,
                                          &PromotionsL::deletePromotionWarning);
}

PromotionEditorState *promotionEditorState(OfficeFormPage *page)
{
    // findChild searches by type through the whole tree below the page, so the state is found
    // although it sits under the body.
    return page ? page->findChild<PromotionEditorState *>() : nullptr;
}

// ---- list
// ----------------------------------------------------------------------------------------

namespace {

MenuPricingKind promotionsKind()
{
    MenuPricingKind kind;
    kind.permission = QStringLiteral("promotions.manage");
    kind.load = [](const TovuApi &api, const QString &userId) {
        return api.promotions(userId);
    };
    kind.calls = [](const TovuApi &api, const QString &userId) {
        // The client and the user id are captured by value, since these callbacks run after this
        // function has returned.
        MenuRecordCalls calls;
        calls.remove = [api, userId](QString id) {
            return api.deletePromotion(std::move(id), userId);
        };
        calls.save = [api, userId](object fields) -> QCoro::Task<void> {
            // The answered promotion is not used: the list loads again.
            co_await api.savePromotion(std::move(fields), userId);
        };
        return calls;
    };
    kind.makeEditor = [](QWidget *context, const std::optional<object> &row, const TovuApi &) {
        const PromotionsL &t = promotionsL(context);
        // No products are passed, so an editor opened from the list takes those of the cached menu
        // feed at that moment.
        return makePromotionEditor(row, row ? t.promotion : t.newPromotion);
    };
    kind.declare = [](OfficeListDeclaration &d, const QObject *context) {
        // Read in the language of the moment: the declaration's lambdas have no widget.
        auto texts = std::make_shared<const PromotionsL *>(&promotionsL(context));
        // Reads the shared slot at each call, so another texts pointer put into it shows in the
        // sublines without replacing this callback.
        d.subline = [texts](const object &row) {
            return promotionKindLabel(menuText(row, "kind").value_or(QString()), **texts);
        };
        declarePricingTexts(d,
                            context,
                            &promotionsL,
                            &PromotionsL::noPromotionsYet,
                            &PromotionsL::noPromotionsAccess,
                            texts);
    };
    return kind;
}

} // namespace

MenuPromotionsState::MenuPromotionsState(TovuApi api,
                                         RosterUser user,
                                         QString title,
                                         QObject *parent)
    : MenuPricingListState(
        std::move(api), std::move(user), std::move(title), promotionsKind(), parent)
{}

MenuPromotionsScreen::MenuPromotionsScreen(TovuApi api,
                                           RosterUser user,
                                           QString title,
                                           QWidget *parent)
    : MenuPricingListScreen(
        new MenuPromotionsState(std::move(api), std::move(user), std::move(title)), parent)
{
    setObjectName(QStringLiteral("menuPromotionsScreen"));
}

MenuPromotionsState *MenuPromotionsScreen::state() const
{
    // The cast holds because the constructor hands the base a MenuPromotionsState; it must change
    // along with that argument.
    return static_cast<MenuPromotionsState *>(m_pricing);
}

} // namespace tovu
