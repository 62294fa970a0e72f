#include "line_amount.h"

#include <cmath>
#include <limits>

namespace tovu {

qint64 lineAmount(qint64 unitPrice, double quantity)
{
    constexpr qint64 Max = std::numeric_limits<qint64>::max();
    const double scaled = quantity * 1000.0;
    if (!std::isfinite(scaled))
        return 0;
    // std::round rounds halves away from zero.
    const double thousandths = std::round(scaled);
    if (std::fabs(thousandths) >= 9.2e18)
        return 0;
    const qint64 milli = static_cast<qint64>(thousandths);
    qint64 product = 0;
    if (__builtin_mul_overflow(unitPrice, milli, &product))
        return (unitPrice < 0) != (milli < 0) ? -(Max / 1000) : Max / 1000;
    // |product| + 500, divided by 1000 dropping the remainder, the sign put back.
    const quint64 magnitude = product < 0 ? quint64(0) - quint64(product) : quint64(product);
    const qint64 rounded = qint64((magnitude + 500) / 1000);
    return product < 0 ? -rounded : rounded;
}

} // namespace tovu
