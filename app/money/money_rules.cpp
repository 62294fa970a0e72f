#include "money_rules.h"

#include "api_menu.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace tovu {
namespace {

__extension__ using Int128 = __int128;

constexpr Int128 Micro = 1'000'000;
// Beyond a trillion per cent a percent is no longer a percent; the bound keeps every product
// below in 128 bits.
constexpr double MaxPercent = 1e12;

// The percent in millionths of a per cent: the decimal a server or a cashier wrote, recovered from
// its nearest double. None for a value that is not a number.
std::optional<Int128> microPercent(double percent)
{
    if (!std::isfinite(percent))
        return std::nullopt;
    const double clamped = std::clamp(percent, -MaxPercent, MaxPercent);
    return static_cast<Int128>(std::round(clamped * 1e6));
}

Int128 magnitude(Int128 v)
{
    return v < 0 ? -v : v;
}

// n ÷ d (d above 0), halves away from zero.
Int128 divideHalfAway(Int128 n, Int128 d)
{
    const Int128 q = (magnitude(n) + d / 2) / d;
    return n < 0 ? -q : q;
}

// n ÷ d (d above 0), toward minus infinity.
Int128 divideFloor(Int128 n, Int128 d)
{
    const Int128 q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

qint64 saturated(Int128 v)
{
    constexpr qint64 Max = std::numeric_limits<qint64>::max();
    constexpr qint64 Min = std::numeric_limits<qint64>::min();
    if (v > Max)
        return Max;
    if (v < Min)
        return Min;
    return static_cast<qint64>(v);
}

} // namespace

qint64 percentOfMoney(qint64 amount, double percent)
{
    const std::optional<Int128> micro = microPercent(percent);
    if (!micro)
        return 0;
    // amount × percent ÷ 100 is the share in minor units; ÷ 100 again gives currency units.
    const Int128 units = divideHalfAway(static_cast<Int128>(amount) * *micro, 100 * 100 * Micro);
    return saturated(units * 100);
}

qint64 serviceCharge(qint64 base, double percent)
{
    return percent > 0 && base > 0 ? percentOfMoney(base, percent) : 0;
}

qint64 roundDown(qint64 amount)
{
    return amount > 0 ? amount - amount % 100 : amount;
}

qint64 roundingFor(qint64 amount)
{
    return amount >= 1 ? amount % 100 : 0;
}

bool roundTotalsOn(const Menu *menu)
{
    return menu && menu->capabilities.roundTotals;
}

AmountToPay amountToPay(qint64 due, double servicePercent, double tipPercent, bool roundTotals)
{
    AmountToPay out;
    out.serviceCharge = serviceCharge(due, servicePercent);
    out.tip = due > 0 ? percentOfMoney(due, tipPercent) : 0;
    const qint64 gross = due + out.serviceCharge + out.tip;
    out.rounding = roundTotals ? roundingFor(gross) : 0;
    out.charge = gross - out.rounding;
    return out;
}

qint64 changeFor(QStringView method, qint64 entered, qint64 remaining)
{
    return method == u"cash" && entered > remaining ? entered - remaining : 0;
}

qint64 depositFor(qint64 prepaid, qint64 total)
{
    return std::clamp<qint64>(prepaid, 0, std::max<qint64>(total, 0));
}

qint64 bonusCap(qint64 balance, qint64 base, double maxPaymentPercent)
{
    const std::optional<Int128> micro = microPercent(maxPaymentPercent);
    if (!micro)
        return 0;
    // Integer division truncates toward zero, as the cap does.
    const Int128 share = static_cast<Int128>(base) * *micro / (100 * Micro);
    return std::max<qint64>(0, std::min(balance, saturated(share)));
}

qint64 proportionalShare(qint64 amount, qint64 part, qint64 whole)
{
    if (whole < 1)
        return 0;
    return saturated(divideFloor(static_cast<Int128>(amount) * part, whole));
}

QString percentText(double percent)
{
    if (!std::isfinite(percent) || percent == 0)
        return QStringLiteral("0");
    if (percent == std::trunc(percent))
        return QString::number(percent, 'f', 0);
    return QString::number(percent, 'f', QLocale::FloatingPointShortest);
}

} // namespace tovu
