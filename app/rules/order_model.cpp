/*
 * Works out the money and text of an order at the till and turns it into the JSON sent to the
 * server. A line takes its list price when it is built, from the open price rule of the held menu
 * or from the product itself, and its amounts are then computed on demand from price, options and
 * count or weight. The order sums its lines, takes off line and order discounts, and groups
 * promotion savings by promotion. The order's toApi runs these calculations again and adds the
 * settlement figures its caller passes in, so bonus, rounding and payments must be settled before
 * it is called.
 */
#include "order_model.h"

#include "i18n.h"
#include "money_rules.h"
#include "offline_store.h"
#include "sale_quantity.h"

#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tovu {
namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;

// An absent text becomes JSON null, so the key stays in the object; a present but empty text is
// still sent as text.
value optionalText(const std::optional<QString> &text)
{
    return text ? value(json::jstr(*text)) : value(nullptr);
}

QStringList modifierIds(const QList<ModifierOption> &modifiers)
{
    QStringList ids;
    ids.reserve(modifiers.size());
    for (const ModifierOption &m : modifiers)
        ids.append(m.id);
    return ids;
}

} // namespace

// Null when no menu is held, which callers must check. The pointer reaches into the store's own
// optional, so don't keep it across a change of menu.
const Menu *heldMenu()
{
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    return menu ? &*menu : nullptr;
}

bool roundTotalsOn()
{
    return roundTotalsOn(heldMenu());
}

// Converts to UTC before formatting, because the Z is appended as plain text and would otherwise
// mislabel local time: 15:00 at UTC+3 gives 12:00:00.000Z.
QString utcIsoText(const QDateTime &moment)
{
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

object paymentEntry(const QString &method, qint64 amount)
{
    return object{{"method", json::jstr(method)}, {"amount", amount}};
}

// The deposit goes first as its own entry, then the given payments in their order. With neither, a
// zero entry under the default method keeps the list from being empty.
array settlementPayments(qint64 deposit, const QString &defaultMethodKey, const array &payments)
{
    array out;
    if (deposit > 0)
        out.push_back(paymentEntry(QStringLiteral("prepayment"), deposit));
    for (const value &p : payments)
        out.push_back(p);
    if (out.empty())
        out.push_back(paymentEntry(defaultMethodKey, 0));
    return out;
}

object DeliveryInfo::toApi() const
{
    return object{{"name", json::jstr(name)},
                  {"phone", json::jstr(phone)},
                  {"address", json::jstr(address)},
                  {"at", at ? value(json::jstr(utcIsoText(*at))) : value(nullptr)}};
}

// ---- OrderLine

OrderLine::OrderLine(MenuProduct product, OrderLineOptions o)
    : id(newUuid())
    , product(std::move(product))
    , variant(std::move(o.variant))
    , modifiers(std::move(o.modifiers))
    , qty(o.qty)
    , weight(o.weight)
    , guest(o.guest)
    , course(o.course)
    , excludedComponentIds(std::move(o.excludedComponentIds))
    , portion(o.portion)
    , mixId(std::move(o.mixId))
    , priceOverride(o.priceOverride)
    , discountPercent(o.discountPercent)
    , promotionId(std::move(o.promotionId))
    , promotionName(std::move(o.promotionName))
    , promotionKind(std::move(o.promotionKind))
{
    setNote(o.note);
    // A list price passed in is kept as it is and no price rule is looked up for it. Otherwise the
    // rule is found first, since the price is read from it.
    if (o.listPrice) {
        listPrice = *o.listPrice;
    } else {
        // The parameter of the same name was moved from in the initializer list, so the member has
        // to be named through this.
        priceRule = openRule(this->product);
        listPrice = listPriceNow(this->product, priceRule);
    }
}

// Blank text counts as no note, while a real note keeps its spaces as typed.
void OrderLine::setNote(const std::optional<QString> &text)
{
    if (text && !text->trimmed().isEmpty())
        note = text;
    else
        note.reset();
}

// Returns a copy of the rule open at this moment, so the line holds no pointer into the menu's
// rule list.
std::optional<MenuPriceRule> OrderLine::openRule(const MenuProduct &product)
{
    const Menu *menu = heldMenu();
    if (!menu || menu->priceRules.isEmpty())
        return std::nullopt;
    const MenuPriceRule *rule
        = activePriceRule(product.id, menu->priceRules, QDateTime::currentDateTime());
    if (!rule)
        return std::nullopt;
    return *rule;
}

// A rule that has no price for this product falls back to the product's base price.
qint64 OrderLine::listPriceNow(const MenuProduct &product, const std::optional<MenuPriceRule> &rule)
{
    if (rule) {
        const auto it = rule->prices.constFind(product.id);
        if (it != rule->prices.cend())
            return *it;
    }
    return product.basePrice;
}

// The price before override or promotion: list price plus variant and option deltas, which may be
// negative. A list price of 100 with an option of -150 gives 0, not -50.
qint64 OrderLine::baseUnitPrice() const
{
    MoneySum sum;
    sum += listPrice;
    if (variant)
        sum += variant->priceDelta;
    for (const ModifierOption &m : modifiers)
        sum += m.priceDelta;
    return std::max<qint64>(sum.value(), 0);
}

// A weight takes precedence over the count, so qty plays no part in the amount of a weighed line.
qint64 OrderLine::amountAt(qint64 price) const
{
    if (weight)
        return lineAmount(price, *weight);
    return multiplyMoney(price, qty);
}

// Taken from total(), which is itself still without this discount, and capped at it so that the
// line cannot go below zero through a percentage over 100.
qint64 OrderLine::discount() const
{
    if (discountPercent == 0)
        return 0;
    const qint64 t = total();
    return std::min(percentOfMoney(t, discountPercent), t);
}

qint64 OrderLine::netTotal() const
{
    return subtractMoney(total(), discount());
}

// What the promotion saves against the regular price of the same count or weight. A line that
// costs the same or more under its promotion reports 0, not a negative saving.
qint64 OrderLine::promoSavings() const
{
    if (!promotionId)
        return 0;
    const qint64 saved = subtractMoney(amountAt(baseUnitPrice()), total());
    return saved >= 1 ? saved : 0;
}

QString OrderLine::title(QStringView language) const
{
    QString out;
    if (mixId)
        out += QStringLiteral("½ ");
    out += product.label(language);
    if (variant)
        out += QLatin1Char(' ') + variant->label(language);
    return out;
}

// Tells whether two lines are the same item. Mixed and weighed lines match nothing, not even an
// equal line. Option ids are compared in order, so the same options picked in another sequence
// make a different item.
bool OrderLine::sameItemAs(const OrderLine &other) const
{
    if (mixId || other.mixId || weight || other.weight)
        return false;
    const auto variantId = [](const OrderLine &l) {
        return l.variant ? std::optional<QString>(l.variant->id) : std::nullopt;
    };
    return promotionId == other.promotionId && priceOverride == other.priceOverride
           && product.id == other.product.id && variantId(*this) == variantId(other)
           && guest == other.guest && course == other.course
           && note.value_or(QString()) == other.note.value_or(QString())
           && modifierIds(modifiers) == modifierIds(other.modifiers)
           && excludedComponentIds == other.excludedComponentIds;
}

object OrderLine::toApi(QStringView language) const
{
    object o;
    o["productId"] = json::jstr(product.id);
    o["variantId"] = variant ? value(json::jstr(variant->id)) : value(nullptr);
    // The same key carries either a fractional weight or a whole count.
    if (weight)
        o["quantity"] = *weight;
    else
        o["quantity"] = qty;
    o["unitPrice"] = unitPrice();
    array mods;
    for (const ModifierOption &m : modifiers)
        mods.push_back(object{{"id", json::jstr(m.id)},
                              {"name", json::jstr(m.label(language))},
                              {"priceDelta", m.priceDelta}});
    o["modifiers"] = std::move(mods);
    o["note"] = optionalText(note);
    o["course"] = course ? value(*course) : value(nullptr);
    o["guest"] = guest;
    // From here on, keys are left out when they hold the default, unlike the nullable ones above,
    // which are sent as null.
    if (portion != 1.0)
        o["portion"] = portion;
    if (mixId)
        o["mixId"] = json::jstr(*mixId);
    if (!excludedComponentIds.isEmpty()) {
        array ids;
        for (const QString &id : excludedComponentIds)
            ids.push_back(json::jstr(id));
        o["excludedComponentIds"] = std::move(ids);
    }
    if (discountPercent > 0)
        o["discountPercent"] = discountPercent;
    if (promotionId)
        o["promotionId"] = json::jstr(*promotionId);
    return o;
}

// ---- TillOrder

TillOrder::TillOrder(int number)
    : clientUuid(newUuid())
    , number(number)
    , createdAt(QDateTime::currentDateTime())
{}

qint64 TillOrder::subtotal() const
{
    MoneySum sum;
    for (const OrderLine &l : lines)
        sum += l.total();
    return sum.value();
}

qint64 TillOrder::promoSavings() const
{
    MoneySum sum;
    for (const OrderLine &l : lines)
        sum += l.promoSavings();
    return sum.value();
}

qint64 TillOrder::ownDiscountLines() const
{
    MoneySum sum;
    for (const OrderLine &l : lines)
        sum += l.discount();
    return sum.value();
}

// The amount that order-wide discounts apply to. Lines with their own discount are left out so
// they aren't reduced twice, and gift certificates are left out too.
qint64 TillOrder::discountBase() const
{
    MoneySum sum;
    for (const OrderLine &l : lines) {
        if (l.discountPercent == 0 && !l.product.isGiftCertificate)
            sum += l.total();
    }
    return sum.value();
}

// Applies the presets in list order, each capped by what the earlier ones left. On a base of 1000,
// a 10 % preset saves 100, and a fixed 950 after it saves just the remaining 900.
QList<AppliedSaving> TillOrder::appliedDiscounts() const
{
    const qint64 base = discountBase();
    qint64 remaining = base;
    QList<AppliedSaving> out;
    out.reserve(discountPresets.size());
    for (const DiscountPreset &p : discountPresets) {
        // Every percent preset takes its share of the same base: two 10 % presets do not compound.
        qint64 saved = p.kind == QLatin1String("percent") ? percentOfMoney(base, p.value) : p.value;
        saved = std::min(saved, remaining);
        out.append({p.name, saved});
        remaining = subtractMoney(remaining, saved);
    }
    return out;
}

// Line discounts plus one order-wide discount, where presets win over a fixed amount and that over
// a percentage. With a 1000 line at its own 10 % and a plain 500 line, an order percentage of 20
// applies to 500 and the result is 100 + 100 = 200.
qint64 TillOrder::discount() const
{
    const qint64 base = discountBase();
    const qint64 own = ownDiscountLines();
    MoneySum sum;
    sum += own;
    if (!discountPresets.isEmpty()) {
        for (const AppliedSaving &a : appliedDiscounts())
            sum += a.saved;
    } else if (discountAmount) {
        // The upper bound is raised to at least 0 because std::clamp requires it not to be below
        // the lower one.
        sum += std::clamp<qint64>(*discountAmount, 0, std::max<qint64>(base, 0));
    } else {
        sum += std::min(base, percentOfMoney(base, discountPercent));
    }
    return sum.value();
}

// The subtotal as it would be without promotions: line totals already contain the promotion price,
// so the savings are added back.
qint64 TillOrder::fullSubtotal() const
{
    return addMoney(subtotal(), promoSavings());
}

qint64 TillOrder::total() const
{
    return subtractMoney(subtotal(), discount());
}

QList<AppliedSaving> TillOrder::appliedPromotions() const
{
    QList<AppliedSaving> records;
    // Maps a promotion id to its index in records. An index stays valid when append moves the
    // list's storage, where a pointer would not.
    QHash<QString, qsizetype> at;
    for (const OrderLine &l : lines) {
        if (!l.promotionId)
            continue;
        auto it = at.constFind(*l.promotionId);
        if (it == at.cend()) {
            it = at.insert(*l.promotionId, records.size());
            records.append(AppliedSaving{});
        }
        AppliedSaving &r = records[*it];
        const qint64 saved = subtractMoney(l.amountAt(l.baseUnitPrice()), l.total());
        if (saved >= 1)
            r.saved = addMoney(r.saved, saved);
        // When lines of one promotion carry different names, the last line's name stands.
        r.name = l.promotionName.value_or(QString());
    }
    QList<AppliedSaving> out;
    for (const AppliedSaving &r : records) {
        // Promotions that saved nothing are dropped here, after grouping; the rest keep the order
        // in which they first appear on the lines.
        if (r.saved > 0)
            out.append(r);
    }
    return out;
}

qint64 TillOrder::count() const
{
    MoneySum sum; // a sum of quantities, which saturates alike
    for (const OrderLine &l : lines)
        sum += l.qty;
    return sum.value();
}

// Fixed Russian wording, whatever the interface language; displayName builds the same from the
// given texts. A guest name takes the place of the number in both.
QString TillOrder::name() const
{
    if (guestName)
        return QStringLiteral("Банкет: ") + *guestName;
    return QStringLiteral("Заказ ") + QString::number(shownNumber());
}

QString TillOrder::displayName(const L &texts) const
{
    if (guestName)
        return texts.banquet + QStringLiteral(": ") + *guestName;
    return fmt(texts.orderN, {{QStringLiteral("n"), QString::number(shownNumber())}});
}

// Presets take precedence over the order's own discount name, and several are joined, as in "A +
// B".
std::optional<QString> TillOrder::discountNameForApi() const
{
    if (!discountPresets.isEmpty()) {
        QStringList names;
        for (const DiscountPreset &p : discountPresets)
            names.append(p.name);
        return names.join(QStringLiteral(" + "));
    }
    return discountName;
}

object TillOrder::toApi(const OrderApiInputs &in) const
{
    const qint64 discountNow = discount();
    object o;
    o["clientUuid"] = json::jstr(clientUuid);
    // The till's number goes with the order, so the server can keep the number the guest was
    // given and a queued order is listed under it.
    o["number"] = number;
    o["locationId"] = json::jstr(in.locationId);
    o["shiftId"] = optionalText(in.shiftId);
    o["cashierId"] = json::jstr(in.cashierId);
    o["tableId"] = table ? value(json::jstr(table->id)) : value(nullptr);
    o["waiterId"] = table ? value(json::jstr(in.cashierId)) : value(nullptr);
    // Without a table, a count below 2 is sent as null; with a table the count is sent as it
    // stands.
    o["guestCount"] = (!table && guests < 2) ? value(nullptr) : value(guests);
    o["priority"] = priority;
    array lineList;
    for (const OrderLine &l : lines)
        lineList.push_back(l.toApi(in.language));
    o["lines"] = std::move(lineList);
    o["subtotal"] = subtotal();
    o["discount"] = discountNow;
    // A name goes out only together with a discount above zero.
    if (const auto name = discountNameForApi(); discountNow > 0 && name)
        o["discountName"] = json::jstr(*name);
    // Bonus and rounding are taken off the total: 1000 with 100 of bonus and 50 of rounding sends
    // 850. Tip and service charge travel in their own keys and are not added here.
    MoneySum sent;
    sent += total();
    sent -= in.bonusUsed;
    sent -= in.rounding;
    o["total"] = sent.value();
    if (in.bonusUsed > 0)
        o["bonusUsed"] = in.bonusUsed;
    if (in.rounding > 0)
        o["rounding"] = in.rounding;
    if (in.tip > 0)
        o["tip"] = in.tip;
    if (in.serviceCharge > 0)
        o["serviceCharge"] = in.serviceCharge;
    if (customer && !customer->id.isEmpty())
        o["customerId"] = json::jstr(customer->id);
    o["payments"] = in.payments;
    if (!in.prepayments.empty())
        o["prepayments"] = in.prepayments;
    if (delivery)
        o["delivery"] = delivery->toApi();
    if (banquetId)
        o["banquetId"] = json::jstr(*banquetId);
    // An explicit channel wins, even for an order with delivery details.
    if (channel)
        o["source"] = json::jstr(*channel);
    else
        o["source"] = delivery ? "own_delivery" : "pos";
    // The moment given by the caller, or else the moment of this call; the order's own createdAt
    // is not read here.
    o["createdAt"] = json::jstr(utcIsoText(in.at.value_or(QDateTime::currentDateTimeUtc())));
    return o;
}

// Null when no line has this id. The pointer goes into the order's list, so don't hold it while
// lines are added or removed.
OrderLine *TillOrder::line(const QString &id)
{
    for (OrderLine &l : lines) {
        if (l.id == id)
            return &l;
    }
    return nullptr;
}

const OrderLine *TillOrder::line(const QString &id) const
{
    return const_cast<TillOrder *>(this)->line(id);
}

// Gives -1 when the id is not found, so check before using it as an index.
qsizetype TillOrder::indexOf(const QString &lineId) const
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].id == lineId)
            return i;
    }
    return -1;
}

} // namespace tovu
