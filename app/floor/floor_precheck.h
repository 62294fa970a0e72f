#pragma once

// The guest bill of a table's tab, as the pre-check prints it: laid out from the tab itself (not
// from a till order) in the paper language, with the venue, the hall and table, the opening time
// and bill number, the guests and waiters, every item with its weight and modifiers, the subtotal,
// the discount, the service charge, the rounding and the total due after what was paid ahead.

#include "api_menu.h"
#include "api_records.h"

#include <QString>
#include <QStringList>

#include <boost/json.hpp>

namespace tovu {

// Numbers that cannot be read count as absent (a quantity of 1, an amount of 0); items and orders
// that are not objects are left out. The service charge at `servicePercent` and the rounding are
// the ones the bill's payment takes (amountToPay on what the tab still asks), so the bill's total
// is what the guest then pays.
QStringList tabBillLines(const boost::json::object &tab,
                         const MenuTable &table,
                         const ReceiptLayout &layout,
                         int width,
                         const QString &language,
                         bool roundTotals,
                         double servicePercent = 0);

} // namespace tovu
