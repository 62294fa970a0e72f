/*
 * Keeps the combo and gift lines of an order in step with its contents, and works out which
 * suggestions and gift hints to show. applyAutoPromotions runs the combos first and the gifts
 * second, changing the order in place; combos trade quantity with plain lines through release and
 * consume. Existing promotion lines are recounted on each pass, so it can be repeated after a
 * change to the order. The suggestion and hint functions only read what they are given.
 */
#include "promotions.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace tovu {
namespace {

using ProductMap = QHash<QString, const MenuProduct *>;
// Wide enough for a reward multiplied by a price, which could overflow 64 bits; __extension__
// keeps pedantic builds from warning about the type.
__extension__ using Int128 = __int128;

const QString Gift = QStringLiteral("gift");
const QString Combo = QStringLiteral("combo");
const QString Suggest = QStringLiteral("suggest");

// The products the promotions name, by id. Looking up only those keeps a pass over a large menu
// from hashing every product into a fresh map.
ProductMap productMap(const QList<MenuProduct> &products,
                      const QList<const MenuPromotion *> &promos)
{
    QSet<QString> named;
    for (const MenuPromotion *p : promos) {
        for (const QString &id : p->comboProductIds)
            named.insert(id);
        if (p->rewardProductId)
            named.insert(*p->rewardProductId);
    }
    ProductMap map;
    map.reserve(named.size());
    for (const MenuProduct &p : products) {
        // The first product of an id wins, as a lookup in list order would.
        if (named.contains(p.id) && !map.contains(p.id))
            map.insert(p.id, &p);
    }
    // The map points into `products`, so that list must stay unchanged while the map is in use.
    return map;
}

const MenuProduct *find(const ProductMap &map, const QString &id)
{
    return map.value(id, nullptr);
}

QList<const MenuPromotion *> sortedBySortOrder(const QList<MenuPromotion> &promotions)
{
    QList<const MenuPromotion *> sorted;
    sorted.reserve(promotions.size());
    for (const MenuPromotion &p : promotions)
        sorted.append(&p);
    // A stable sort keeps promotions of equal sortOrder in menu order, which decides who takes the
    // plain lines first.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto *a, const auto *b) {
        return a->sortOrder < b->sortOrder;
    });
    return sorted;
}

// Gives quantity back to plain lines: the first plain line of the product, or a new one.
void release(TillOrder &order, const MenuProduct &product, qint64 qty)
{
    if (qty <= 0)
        return;
    for (OrderLine &l : order.lines) {
        if (l.product.id == product.id && isPlainLine(l)) {
            l.qty += qty;
            return;
        }
    }
    // Appending may move the list's storage, so callers must not use a reference to a line after
    // calling release.
    order.lines.append(OrderLine(product, {.qty = qty}));
}

// Takes quantity from the plain lines of the product, newest first.
void consume(TillOrder &order, const QString &productId, qint64 wanted)
{
    // Going backwards lets a line be removed without shifting the ones still to visit.
    for (qsizetype i = order.lines.size() - 1; i >= 0 && wanted > 0; --i) {
        OrderLine &l = order.lines[i];
        if (l.product.id != productId || !isPlainLine(l))
            continue;
        const qint64 take = std::min(l.qty, wanted);
        l.qty -= take;
        wanted -= take;
        if (l.qty <= 0)
            order.lines.removeAt(i);
    }
}

// One product at one price within a combo, with its pieces per set. A product can need two slots,
// since the first share takes the rounding rest: three pieces of price 10 for a reward of 10 give
// shares 4, 3, 3, hence slots 4×1 and 3×2.
struct Slot
{
    QString productId;
    qint64 price = 0;
    qint64 perSet = 0;
};

bool inSlot(const OrderLine &l, const QString &promotionId, const Slot &slot)
{
    return l.promotionId == promotionId && l.product.id == slot.productId
           && l.unitPrice() == slot.price;
}

// Counts what the combo already holds, works out how many full sets the order can form, then
// shrinks and grows the combo's lines to that number. Quantity moves between combo and plain
// lines, so the pieces of a product stay the same in total.
void applyCombo(TillOrder &order, const MenuPromotion &promo, const ProductMap &products)
{
    if (promo.comboProductIds.isEmpty())
        return;
    for (const QString &id : promo.comboProductIds) {
        const MenuProduct *p = find(products, id);
        // One unknown or weighed product ends the pass before the order is touched. Later code
        // relies on this when it dereferences find without a check.
        if (!p || p->soldByWeight)
            return;
    }
    QHash<QString, qint64> perSet;
    QStringList ids; // distinct, in list order
    for (const QString &id : promo.comboProductIds) {
        if (!perSet.contains(id))
            ids.append(id);
        ++perSet[id];
    }
    // Parallel to comboProductIds, and not empty, because each product was found above.
    const QList<qint64> shares
        = comboShares(promo, [&](const QString &id) { return find(products, id); });

    QList<Slot> comboSlots;
    for (qsizetype i = 0; i < promo.comboProductIds.size(); ++i) {
        const QString &id = promo.comboProductIds[i];
        auto it = std::find_if(comboSlots.begin(), comboSlots.end(), [&](const Slot &s) {
            return s.productId == id && s.price == shares[i];
        });
        if (it == comboSlots.end())
            comboSlots.append({id, shares[i], 1});
        else
            ++it->perSet;
    }

    // Lines already in the combo: those at a slot's price count, the others go back to plain.
    QHash<QString, qint64> tally;
    // The index advances only past lines that stay; plain lines appended by release are met later
    // and skipped.
    for (qsizetype i = 0; i < order.lines.size();) {
        const OrderLine &l = order.lines[i];
        if (l.promotionId != promo.id) {
            ++i;
            continue;
        }
        const bool matches = std::any_of(comboSlots.cbegin(),
                                         comboSlots.cend(),
                                         [&](const Slot &s) { return inSlot(l, promo.id, s); });
        if (matches) {
            tally[l.product.id] += l.qty;
            ++i;
        } else {
            // The line's own product: the combo may no longer name it.
            const MenuProduct product = l.product;
            const qint64 qty = l.qty;
            order.lines.removeAt(i);
            release(order, product, qty);
        }
    }

    // -1 marks that no product has been counted yet; the scarcest product then sets the limit.
    qint64 formed = -1;
    for (const QString &id : ids) {
        const qint64 sets = tally.value(id) / perSet[id];
        formed = formed < 0 ? sets : std::min(formed, sets);
    }
    // Counted after the loop above, so pieces just given back are available again.
    QHash<QString, qint64> supply;
    for (const OrderLine &l : order.lines) {
        if (isPlainLine(l) && perSet.contains(l.product.id))
            supply[l.product.id] += l.qty;
    }
    qint64 more = -1;
    for (const QString &id : ids) {
        // With A twice and B once per set, a tally of A 2, B 1 and plain A 3, B 1 make formed 1
        // and more 1, so the target is 2 and one A stays plain.
        const qint64 sets = (tally.value(id) + supply.value(id) - perSet[id] * formed) / perSet[id];
        more = more < 0 ? sets : std::min(more, sets);
    }
    const qint64 target = formed + more;

    // A slot may be spread over several lines (a split line keeps its promotion), so what a slot
    // holds is the sum over all of them: counting only the first line would make items up.
    const auto slotHolds = [&](const Slot &s) {
        qint64 have = 0;
        for (const OrderLine &l : order.lines) {
            if (inSlot(l, promo.id, s))
                have += l.qty;
        }
        return have;
    };

    // Shrinking all slots comes before growing any: one product may have too many pieces in one
    // slot and too few in another, and the freed ones must be plain before consume looks for them.
    // A target of 0 dissolves the combo.
    for (const Slot &s : comboSlots) {
        const qint64 wanted = target * s.perSet;
        qint64 excess = slotHolds(s) - wanted;
        // Shrink the newest lines of the slot first.
        for (qsizetype i = order.lines.size() - 1; i >= 0 && excess > 0; --i) {
            OrderLine &l = order.lines[i];
            if (!inSlot(l, promo.id, s))
                continue;
            const qint64 take = std::min(l.qty, excess);
            l.qty -= take;
            excess -= take;
            if (l.qty <= 0)
                order.lines.removeAt(i);
            // Comes last in the step because it may append a line, which would invalidate `l`.
            release(order, *find(products, s.productId), take);
        }
    }
    for (const Slot &s : comboSlots) {
        const qint64 wanted = target * s.perSet;
        const qint64 have = slotHolds(s);
        if (have >= wanted)
            continue;
        // Must precede the search below, since it can remove lines and so invalidate an iterator.
        consume(order, s.productId, wanted - have);
        auto it = std::find_if(order.lines.begin(), order.lines.end(), [&](const OrderLine &l) {
            return inSlot(l, promo.id, s);
        });
        if (it != order.lines.end()) {
            it->qty += wanted - have;
        } else {
            // No line of the slot exists, so it holds nothing yet and the full wanted quantity
            // goes on the new line.
            order.lines.append(OrderLine(*find(products, s.productId),
                                         {.qty = wanted,
                                          .priceOverride = s.price,
                                          .promotionId = promo.id,
                                          .promotionName = promo.name,
                                          .promotionKind = promo.kind}));
        }
    }
}

qint64 nonGiftBase(const TillOrder &order)
{
    qint64 base = 0;
    for (const OrderLine &l : order.lines) {
        // Gift lines are left out so that a priced gift cannot help reach its own threshold.
        if (l.promotionKind != Gift)
            base += l.total();
    }
    return base;
}

void applyGift(TillOrder &order, const MenuPromotion &promo, const ProductMap &products)
{
    const MenuProduct *reward
        = promo.rewardProductId ? find(products, *promo.rewardProductId) : nullptr;
    if (reward && reward->soldByWeight)
        reward = nullptr;
    const qint64 base = nonGiftBase(order);
    // Earlier rounds count towards the threshold but the current lines must add something: 60000
    // before and 40000 now reach 100000. A promotion already used in an earlier round is not given
    // again.
    const bool eligible
        = reward && base >= 1 && !order.priorPromotionIds.contains(promo.id)
          && (!promo.minSubtotal || order.priorRoundsTotal + base >= *promo.minSubtotal);

    bool existing = false;
    for (qsizetype i = 0; i < order.lines.size();) {
        if (order.lines[i].promotionId != promo.id) {
            ++i;
            continue;
        }
        // The first gift line stays with quantity 1; further ones are removed.
        if (eligible && !existing) {
            order.lines[i].qty = 1;
            existing = true;
            ++i;
        } else {
            // Set on removal as well, so a gift that lost its conditions also clears the refusal
            // and can return once they are met again.
            existing = true;
            order.lines.removeAt(i);
        }
    }
    if (existing) {
        // A gift line back on the order (an undo) forgets the refusal.
        order.declinedGifts.remove(promo.id);
        return;
    }
    if (eligible && !order.declinedGifts.contains(promo.id)) {
        order.lines.append(OrderLine(*reward,
                                     {.priceOverride = promo.rewardPrice.value_or(0),
                                      .promotionId = promo.id,
                                      .promotionName = promo.name,
                                      .promotionKind = promo.kind}));
    }
}

} // namespace

bool isPlainLine(const OrderLine &l)
{
    // Any weight, note, modifier, discount or other special setting keeps a line out of the
    // automatic exchange, where those details would be lost.
    return !l.weight && !l.promotionId && l.guest == 1 && !l.course && !l.mixId && !l.variant
           && l.modifiers.isEmpty() && !l.note && l.discountPercent == 0
           && l.excludedComponentIds.isEmpty();
}

QList<qint64> comboShares(const MenuPromotion &promo,
                          const std::function<const MenuProduct *(const QString &)> &product)
{
    const qint64 reward = promo.rewardPrice.value_or(0);
    QList<qint64> prices;
    Int128 sum = 0;
    for (const QString &id : promo.comboProductIds) {
        const MenuProduct *p = product(id);
        if (!p)
            return {};
        prices.append(p->basePrice);
        sum += p->basePrice;
    }
    if (prices.isEmpty())
        return {};
    QList<qint64> shares;
    shares.reserve(prices.size());
    Int128 given = 0;
    for (qint64 price : prices) {
        // Division cuts down to whole units; products that are all priced 0 share the reward
        // equally, which avoids dividing by zero.
        const Int128 share
            = sum == 0 ? Int128(reward) / prices.size() : Int128(reward) * price / sum;
        shares.append(static_cast<qint64>(share));
        given += share;
    }
    // The first share takes the rest, so the shares add up to the reward: prices 30000, 20000,
    // 10000 for 50000 give 25000, 16666, 8333, and the missing 1 makes the first 25001.
    shares[0] = static_cast<qint64>(reward + shares[0] - given);
    return shares;
}

void applyAutoPromotions(TillOrder &order,
                         const QList<MenuPromotion> &promotions,
                         const QList<MenuProduct> &products)
{
    if (promotions.isEmpty())
        return;
    const QList<const MenuPromotion *> sorted = sortedBySortOrder(promotions);
    const ProductMap map = productMap(products, sorted);
    for (const MenuPromotion *p : sorted) {
        if (p->kind == Combo)
            applyCombo(order, *p, map);
    }
    // Gifts wait for the combos because combo prices change the sum their threshold is checked
    // against.
    for (const MenuPromotion *p : sorted) {
        if (p->kind == Gift)
            applyGift(order, *p, map);
    }
}

QList<PromotionLine> promotionLines(const MenuPromotion &promo,
                                    const std::function<qint64(const QString &)> &priceOf)
{
    if (!promo.rewardProductId)
        return {};
    // A reward price of 0 is a set price and stays 0; priceOf is asked only when there is none.
    const qint64 price = promo.rewardPrice ? *promo.rewardPrice : priceOf(*promo.rewardProductId);
    return {PromotionLine{*promo.rewardProductId, price}};
}

bool isPromotionVisible(const MenuPromotion &promo, const QStringList &cart, qint64)
{
    if (promo.kind != Suggest || !promo.rewardProductId || cart.contains(*promo.rewardProductId))
        return false;
    // Without triggers any filled cart will do; otherwise one trigger in the cart is enough.
    if (promo.triggerProductIds.isEmpty())
        return !cart.isEmpty();
    return std::any_of(promo.triggerProductIds.cbegin(),
                       promo.triggerProductIds.cend(),
                       [&](const QString &id) { return cart.contains(id); });
}

QList<MenuPromotion> visiblePromotions(const QList<MenuPromotion> &promotions,
                                       const QStringList &cart,
                                       qint64 subtotal)
{
    QList<MenuPromotion> out;
    for (const MenuPromotion &p : promotions) {
        if (isPromotionVisible(p, cart, subtotal))
            out.append(p);
    }
    std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) {
        if (a.sortOrder != b.sortOrder)
            return a.sortOrder < b.sortOrder;
        // The id settles ties, so the result does not depend on menu order.
        return a.id < b.id;
    });
    return out;
}

QStringList cartProductIds(const QList<std::pair<QString, qint64>> &entries)
{
    QStringList ids;
    for (const auto &[id, count] : entries) {
        // An id is repeated per piece, and a count of zero or less adds nothing.
        for (qint64 i = 0; i < count; ++i)
            ids.append(id);
    }
    return ids;
}

QList<GiftHint> giftHints(const TillOrder &order, const QList<MenuPromotion> &promotions)
{
    const qint64 base = nonGiftBase(order);
    if (base == 0)
        return {};
    const qint64 reached = base + order.priorRoundsTotal;
    QList<GiftHint> hints;
    for (const MenuPromotion &p : promotions) {
        // Hints begin at half the threshold: for 100000, a sum of 50000 gives a hint with 50000 to
        // go, while 49999 and 100000 give none.
        if (p.kind != Gift || !p.minSubtotal || reached >= *p.minSubtotal
            || reached * 2 < *p.minSubtotal || order.priorPromotionIds.contains(p.id))
            continue;
        const bool onOrder = std::any_of(order.lines.cbegin(),
                                         order.lines.cend(),
                                         [&](const OrderLine &l) { return l.promotionId == p.id; });
        if (!onOrder)
            hints.append({*p.minSubtotal - reached, p});
    }
    return hints;
}

} // namespace tovu
