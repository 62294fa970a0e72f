/*
 * Builds menu products, promotions and order lines from a few values, so that a test spells out
 * just what matters to it. The product helpers share one category and fall back to the id as the
 * name. The promotion helpers differ in the kind they set and in the fields that go with it.
 * Optional prices and limits are passed on as given, so an absent value stays distinct from zero.
 */
#include "till/till_fixture.h"

namespace tovu::test {

LanguageMap names(const char *ru, const char *en)
{
    LanguageMap m;
    m.entries.append({QStringLiteral("ru"), QString::fromUtf8(ru)});
    // Without an English text the map holds the Russian entry alone, which lets a test exercise a
    // missing translation.
    if (en)
        m.entries.append({QStringLiteral("en"), QString::fromUtf8(en)});
    return m;
}

MenuProduct product(const char *id, qint64 basePrice, const char *name)
{
    MenuProduct p;
    p.id = QString::fromUtf8(id);
    p.categoryId = QStringLiteral("cat");
    p.name = names(name ? name : id);
    p.basePrice = basePrice;
    return p;
}

MenuProduct weighed(const char *id, qint64 pricePerUnit, const char *unit)
{
    // The price per unit is stored as the base price, so a weighed product differs from a plain
    // one in its flag and unit.
    MenuProduct p = product(id, pricePerUnit);
    p.soldByWeight = true;
    p.unit = QString::fromUtf8(unit);
    return p;
}

ProductVariant variant(const char *id, qint64 delta, const char *name)
{
    return {QString::fromUtf8(id), names(name ? name : id), delta};
}

ModifierOption modifier(const char *id, qint64 delta, const char *name)
{
    return {QString::fromUtf8(id), names(name ? name : id), delta};
}

MenuPromotion combo(const char *id,
                    std::initializer_list<const char *> products,
                    std::optional<qint64> price,
                    qint64 sortOrder)
{
    MenuPromotion p;
    p.id = QString::fromUtf8(id);
    p.name = QStringLiteral("Combo ") + p.id;
    p.kind = QStringLiteral("combo");
    for (const char *product : products)
        p.comboProductIds.append(QString::fromUtf8(product));
    // An absent price stays absent instead of becoming 0, which would be a price of its own.
    p.rewardPrice = price;
    p.sortOrder = sortOrder;
    return p;
}

MenuPromotion gift(const char *id,
                   const char *reward,
                   std::optional<qint64> minSubtotal,
                   std::optional<qint64> price)
{
    MenuPromotion p;
    p.id = QString::fromUtf8(id);
    p.name = QStringLiteral("Gift ") + p.id;
    p.kind = QStringLiteral("gift");
    p.rewardProductId = QString::fromUtf8(reward);
    p.minSubtotal = minSubtotal;
    p.rewardPrice = price;
    return p;
}

MenuPromotion suggest(const char *id,
                      const char *reward,
                      std::initializer_list<const char *> triggers,
                      std::optional<qint64> price,
                      qint64 sortOrder)
{
    MenuPromotion p;
    p.id = QString::fromUtf8(id);
    p.name = QStringLiteral("Suggest ") + p.id;
    p.kind = QStringLiteral("suggest");
    p.rewardProductId = QString::fromUtf8(reward);
    for (const char *t : triggers)
        p.triggerProductIds.append(QString::fromUtf8(t));
    p.rewardPrice = price;
    p.sortOrder = sortOrder;
    return p;
}

OrderLine line(const MenuProduct &p, OrderLineOptions o)
{
    // The list price comes from the product unless the caller gave one: for a base price of 12000
    // the line gets 12000, while an option of 9000 stays 9000. It is filled in before the options
    // are moved into the line.
    if (!o.listPrice)
        o.listPrice = p.basePrice;
    return OrderLine(p, std::move(o));
}

} // namespace tovu::test
