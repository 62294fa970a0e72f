#pragma once

// The value of stock: a balance at a cost per unit in minor units that may carry a fraction (a
// weighted cost). A row's value and a total are rounded once, from the unrounded products.

#include <QtGlobal>

namespace tovu {

// Minor units that may carry a fraction as whole minor units, rounded half away from zero
// (30862.5 → 30863); a value that is not a number counts as 0, and values beyond the 64-bit range
// saturate at its ends.
qint64 roundMinorUnits(double minorUnits);

// Balance × cost per unit, unrounded; 0 when the product is not a finite number.
double stockValue(double balance, double costPerUnit);

} // namespace tovu
