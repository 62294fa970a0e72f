#pragma once

// Small menu records for the order model, promotions and till state tests.

#include "api_menu.h"
#include "order_model.h"

#include <QString>

#include <initializer_list>
#include <utility>

namespace tovu::test {

LanguageMap names(const char *ru, const char *en = nullptr);

MenuProduct product(const char *id, qint64 basePrice, const char *name = nullptr);

MenuProduct weighed(const char *id, qint64 pricePerUnit, const char *unit = "kg");

ProductVariant variant(const char *id, qint64 delta, const char *name = nullptr);

ModifierOption modifier(const char *id, qint64 delta, const char *name = nullptr);

MenuPromotion combo(const char *id,
                    std::initializer_list<const char *> products,
                    std::optional<qint64> price,
                    qint64 sortOrder = 0);

MenuPromotion gift(const char *id,
                   const char *reward,
                   std::optional<qint64> minSubtotal,
                   std::optional<qint64> price = 0);

MenuPromotion suggest(const char *id,
                      const char *reward,
                      std::initializer_list<const char *> triggers,
                      std::optional<qint64> price = std::nullopt,
                      qint64 sortOrder = 0);

// A line at a fixed list price (the held menu's price rules are not consulted).
OrderLine line(const MenuProduct &p, OrderLineOptions o = {});

} // namespace tovu::test
