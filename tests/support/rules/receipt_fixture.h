#pragma once

// A café's order as the receipts are laid out from it: a table on the terrace, three guests, a
// promotion gift, a weighed line, a line discount and an order discount.

#include "rules/print_fixtures.h"

#include "api_menu.h"
#include "printer_receipt.h"

namespace tovu::test {

LanguageMap names(const char *ru, const char *uz, const char *en);
MenuProduct product(const char *id, LanguageMap name, qint64 price);

// The venue: its name, a layout in `language` with legal name, tax id, header and VAT, a
// service charge of 10 % and rounded totals.
Menu cafeMenu(const char *language);

ReceiptOrder cafeOrder();

} // namespace tovu::test
