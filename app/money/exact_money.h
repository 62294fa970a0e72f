#pragma once

// The exact integer arithmetic under the money rules: amounts widened to 128 bits, divided with
// the rounding a rule asks for, and brought back to 64 bits saturated at its ends. Every product
// of a 64-bit amount and a 64-bit factor fits, so nothing here can overflow. For the money module's
// own sources; callers use the rules of money_rules.h.

#include <QtGlobal>

#include <limits>

namespace tovu::exact {

__extension__ using Int128 = __int128;

inline Int128 magnitude(Int128 v)
{
    return v < 0 ? -v : v;
}

// n ÷ d (d above 0), halves away from zero.
inline Int128 divideHalfAway(Int128 n, Int128 d)
{
    const Int128 q = (magnitude(n) + d / 2) / d;
    return n < 0 ? -q : q;
}

// n ÷ d (d above 0), toward minus infinity.
inline Int128 divideFloor(Int128 n, Int128 d)
{
    const Int128 q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

// The nearest 64-bit value: v itself when it fits, else the end of the range on its side.
inline qint64 saturated(Int128 v)
{
    constexpr qint64 Max = std::numeric_limits<qint64>::max();
    constexpr qint64 Min = std::numeric_limits<qint64>::min();
    if (v > Max)
        return Max;
    if (v < Min)
        return Min;
    return static_cast<qint64>(v);
}

} // namespace tovu::exact
