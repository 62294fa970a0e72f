/*
 * Splits an amount so that the kept and written-off parts add back to it: 12345 gives 12300 and
 * 45.
 */
#include "rounding.h"

#include "order_model.h"

namespace tovu {

bool roundTotalsOn()
{
    const Menu *menu = heldMenu();
    return menu && menu->capabilities.roundTotals;
}

qint64 roundDown(qint64 amount)
{
    return amount > 0 ? amount - amount % 100 : amount;
}

qint64 roundingFor(qint64 amount)
{
    return amount >= 1 ? amount % 100 : 0;
}

} // namespace tovu
