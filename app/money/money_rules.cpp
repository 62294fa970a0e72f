#include "money_rules.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace tovu {
namespace {

using exact::divideFloor;
using exact::divideHalfAway;
using exact::Int128;
using exact::saturated;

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

} // namespace

qint64 addMoney(qint64 a, qint64 b)
{
    return saturated(Int128(a) + b);
}

qint64 subtractMoney(qint64 a, qint64 b)
{
    return saturated(Int128(a) - b);
}

qint64 multiplyMoney(qint64 amount, qint64 count)
{
    return saturated(Int128(amount) * count);
}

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

AmountToPay amountToPay(qint64 due, double servicePercent, double tipPercent, bool roundTotals)
{
    AmountToPay out;
    out.serviceCharge = serviceCharge(due, servicePercent);
    out.tip = due > 0 ? percentOfMoney(due, tipPercent) : 0;
    MoneySum gross;
    gross += due;
    gross += out.serviceCharge;
    gross += out.tip;
    out.rounding = roundTotals ? roundingFor(gross.value()) : 0;
    out.charge = subtractMoney(gross.value(), out.rounding);
    return out;
}

qint64 changeFor(QStringView method, qint64 entered, qint64 remaining)
{
    return method == u"cash" && entered > remaining ? subtractMoney(entered, remaining) : 0;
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

qint64 includedVat(qint64 amount, double percent)
{
    const std::optional<Int128> micro = microPercent(percent);
    if (!micro || *micro <= 0)
        return 0;
    return saturated(divideHalfAway(static_cast<Int128>(amount) * *micro, 100 * Micro + *micro));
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
