#pragma once

// The money rules of a sale, written once for every screen, slip and overlay that shows an amount:
// percentages of money, the service charge and tips, rounded totals, change, deposits, the bonus
// cap and shares of a deduction. Money is integer minor units (hundredths). A percent may carry
// decimals (2.3, 12.5); it is taken as the decimal it is written as, to millionths of a percent,
// so that no rule loses a unit to binary fractions (2.3 % of 500.00 is 11.50, never 11.4999...).
// Halves round away from zero. Sums and products are exact; where one leaves the 64-bit range it
// saturates at the range's end and never wraps round to the other sign.

#include "exact_money.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

namespace tovu {

// The widest amount of money, either way, that a price, a price delta or another amount read from
// outside (the menu feed, held orders) may be: 10^15 minor units, ten trillion currency units. Far
// above any real price, and far enough inside the 64-bit range (about 9.2 · 10^18) that a sale's
// sums keep their meaning.
inline constexpr qint64 MaxPlausibleMoney = 1'000'000'000'000'000;
// The largest quantity a line read from outside may carry: a million portions or sale units.
inline constexpr double MaxPlausibleQuantity = 1'000'000;

constexpr bool plausibleMoney(qint64 amount)
{
    return amount >= -MaxPlausibleMoney && amount <= MaxPlausibleMoney;
}

// a + b, a − b and amount × count, saturated at the ends of the 64-bit range.
qint64 addMoney(qint64 a, qint64 b);
qint64 subtractMoney(qint64 a, qint64 b);
qint64 multiplyMoney(qint64 amount, qint64 count);

// A running sum of amounts: exact however many are added, saturated only when read.
class MoneySum final
{
public:
    MoneySum &operator+=(qint64 amount)
    {
        m_sum += amount;
        return *this;
    }
    MoneySum &operator-=(qint64 amount)
    {
        m_sum -= amount;
        return *this;
    }
    qint64 value() const { return exact::saturated(m_sum); }

private:
    exact::Int128 m_sum = 0;
};

// `percent` of `amount` in whole currency units: the exact product divided by 10000, rounded
// half away from zero, times 100 (12345 at 10 % gives 1200). 0 for a percent that is not a
// number. Discounts, percent presets, service charges and tips use it.
qint64 percentOfMoney(qint64 amount, double percent);

// The service charge on `base` at `percent`, in whole currency units; 0 when no charge is set
// (a percent of 0 or below) or nothing is due.
qint64 serviceCharge(qint64 base, double percent);

// The amount without its minor-unit part; 0 and negative amounts unchanged.
qint64 roundDown(qint64 amount);
// The minor-unit part that rounding writes off: amount mod 100 from 1 up, else 0.
qint64 roundingFor(qint64 amount);

// What a payment of `due` takes once the service charge and the tip (both on the amount due alone,
// never on each other, and neither on nothing due) are added and, with rounded totals, the minor
// units are written off.
struct AmountToPay
{
    qint64 serviceCharge = 0;
    qint64 tip = 0;
    qint64 rounding = 0;
    qint64 charge = 0; // due + serviceCharge + tip − rounding
};
AmountToPay amountToPay(qint64 due, double servicePercent, double tipPercent, bool roundTotals);

// The change to hand back: what was entered beyond what remains, for cash only; else 0.
qint64 changeFor(QStringView method, qint64 entered, qint64 remaining);

// The part of a deposit that counts against `total`: `prepaid` clamped to 0 .. total (0 when the
// total is not above 0).
qint64 depositFor(qint64 prepaid, qint64 total);

// The most bonus a customer may spend on `base` (the total after the deposit): the balance, at
// most `maxPaymentPercent` of the base truncated to a minor unit; never below 0.
qint64 bonusCap(qint64 balance, qint64 base, double maxPaymentPercent);

// The VAT within `amount`, which includes it, at `percent`: amount × percent ÷ (100 + percent) in
// minor units, exactly, rounded half away from zero; 0 when no VAT is set (a percent of 0 or
// below, or not a number).
qint64 includedVat(qint64 amount, double percent);

// `amount` × `part` ÷ `whole` rounded down, exactly; 0 when `whole` is below 1. A deduction spread
// over guests in proportion to their subtotals uses it.
qint64 proportionalShare(qint64 amount, qint64 part, qint64 whole);

// A percent as labels and slips write it: without decimals when whole (10), else with the decimals
// it has (12.5).
QString percentText(double percent);

} // namespace tovu
