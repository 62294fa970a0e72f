#pragma once

// The location's rule of rounded totals: at payment a total loses its minor-unit part.

#include <QtGlobal>

namespace tovu {

// Whether the location rounds totals (the held menu's capability); false while no menu is held.
bool roundTotalsOn();
// The amount without its minor-unit part; 0 and negative amounts unchanged.
qint64 roundDown(qint64 amount);
// The minor-unit part that rounding writes off: amount mod 100 from 1 up, else 0.
qint64 roundingFor(qint64 amount);

} // namespace tovu
