#pragma once

// The promotions engine: keeps the promotion lines of the till's active order in step with the
// menu's promotions. Combos (a set of products at a set price) and gifts (a reward once the order
// reaches a minimum) are applied by the automatic pass after every change of the order; suggestions
// are chips the cashier taps. Stateless: what it remembers lives in the order (declined gifts,
// earlier rounds of the table).

#include "order_model.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace tovu {

// One line that a tap on a suggestion adds.
struct PromotionLine
{
    QString productId;
    qint64 price = 0;

    bool operator==(const PromotionLine &) const = default;
};

struct GiftHint
{
    qint64 missing = 0; // minor units still to go
    MenuPromotion promo;
};

// A line that no promotion and no special handling touched; only such lines form combo sets and
// take quantity back. A price override does not count.
bool isPlainLine(const OrderLine &line);

// The automatic pass: combos in sort order, then gifts in sort order (so gifts see the prices
// that combos set). `promotions` and `products` are the held menu's lists.
void applyAutoPromotions(TillOrder &order,
                         const QList<MenuPromotion> &promotions,
                         const QList<MenuProduct> &products);

// The unit prices a combo gives its entries, in list order: the reward price split by the
// entries' base prices, the remainder on the first entry. Empty when a product is unknown.
QList<qint64> comboShares(const MenuPromotion &promotion,
                          const std::function<const MenuProduct *(const QString &)> &product);

// The lines a tap on a suggestion adds; `priceOf` gives a product's price by id.
QList<PromotionLine> promotionLines(const MenuPromotion &promotion,
                                    const std::function<qint64(const QString &)> &priceOf);

// Whether the order panel shows a suggestion's chip for the cart (product ids, repeated by count).
bool isPromotionVisible(const MenuPromotion &promotion,
                        const QStringList &cartProductIds,
                        qint64 subtotal);
// The visible suggestions, by sort order and then id.
QList<MenuPromotion> visiblePromotions(const QList<MenuPromotion> &promotions,
                                       const QStringList &cartProductIds,
                                       qint64 subtotal);
// (product id, count) entries as product ids repeated count times.
QStringList cartProductIds(const QList<std::pair<QString, qint64>> &entries);

// Gifts within reach: at least half-way to their minimum, not yet on the order and not used in an
// earlier round of the table.
QList<GiftHint> giftHints(const TillOrder &order, const QList<MenuPromotion> &promotions);

} // namespace tovu
