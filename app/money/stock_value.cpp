#include "stock_value.h"

#include <cmath>
#include <limits>

namespace tovu {

qint64 roundMinorUnits(double minorUnits)
{
    if (!std::isfinite(minorUnits))
        return 0;
    // 2^63 is exact as a double; anything at or past it saturates.
    constexpr double Limit = 9223372036854775808.0;
    const double rounded = std::round(minorUnits);
    if (rounded >= Limit)
        return std::numeric_limits<qint64>::max();
    if (rounded <= -Limit)
        return std::numeric_limits<qint64>::min();
    return qint64(rounded);
}

double stockValue(double balance, double costPerUnit)
{
    const double value = balance * costPerUnit;
    return std::isfinite(value) ? value : 0;
}

} // namespace tovu
