#pragma once

#include <QtGlobal>

namespace tovu {

// The amount in minor units of `unitPrice` (minor units) for `quantity`: the quantity is taken to
// thousandths (rounded half away from zero), multiplied by the price, and the product brought back
// to minor units, again rounded half away from zero. Pure; never fails (a quantity that is not a
// number counts as 0, and amounts beyond the 64-bit range saturate).
qint64 lineAmount(qint64 unitPrice, double quantity);

} // namespace tovu
