#include "line_amount.h"

#include "exact_money.h"

#include <cmath>
#include <limits>

namespace tovu {

qint64 lineAmount(qint64 unitPrice, double quantity)
{
    using exact::Int128;
    const double scaled = quantity * 1000.0;
    if (!std::isfinite(scaled) || unitPrice == 0)
        return 0;
    // std::round rounds halves away from zero.
    const double thousandths = std::round(scaled);
    const qint64 beyond = (unitPrice < 0) != (thousandths < 0) ? std::numeric_limits<qint64>::min()
                                                               : std::numeric_limits<qint64>::max();
    // From 2^74 thousandths on, any price of a minor unit or more leaves the 64-bit range.
    if (std::fabs(thousandths) >= 0x1p74)
        return beyond;
    const Int128 milli = static_cast<Int128>(thousandths);
    // Below 2^64 thousandths the product fits in 128 bits; above, a price of 2^10 or more gives
    // more than 2^64 thousandths × 2^10 ÷ 1000, beyond the 64-bit range.
    if (exact::magnitude(milli) >= (Int128(1) << 64) && exact::magnitude(unitPrice) >= 1024)
        return beyond;
    return exact::saturated(exact::divideHalfAway(Int128(unitPrice) * milli, 1000));
}

} // namespace tovu
