/*
 * Reads amounts out of JSON in two ways. The strict readers get a whole number from the integer
 * readers and pass it through one shared range check, which throws with the member's name. The
 * lenient ones turn what they find into a number a screen can show, without throwing. Doubles
 * there are first made whole, by rounding or truncation, and then saturated in one shared step.
 */
#include "money_json.h"

#include "money_rules.h"

#include <cmath>
#include <limits>
#include <string>

namespace tovu::json {
namespace {

// Both ends are allowed: 10^15 passes and 10^15 + 1 throws.
qint64 plausible(qint64 amount, std::string_view what)
{
    if (!plausibleMoney(amount)) {
        throw JsonTypeError(std::string(what) + ": amount out of range (beyond ±"
                            + std::to_string(MaxPlausibleMoney) + " minor units)");
    }
    return amount;
}

} // namespace

qint64 moneyValue(const boost::json::value &v, std::string_view what)
{
    return plausible(intValue(v, what), what);
}

qint64 requiredMoney(const boost::json::object &o, std::string_view key)
{
    return plausible(requiredInt(o, key), key);
}

std::optional<qint64> optionalMoney(const boost::json::object &o, std::string_view key)
{
    const std::optional<qint64> amount = optionalInt(o, key);
    if (amount)
        plausible(*amount, key);
    return amount;
}

namespace {

// 2^63 is exactly representable; every double below it converts without overflow.
constexpr double Two63 = 9223372036854775808.0;

qint64 saturatedWhole(double whole)
{
    // NaN compares false with both bounds below, so without this test it would reach the cast,
    // which is undefined for it.
    if (std::isnan(whole))
        return 0;
    if (whole >= Two63)
        return std::numeric_limits<qint64>::max();
    // Strictly below, unlike the upper test: −2^63 itself fits in 64 bits, while 2^63 does not.
    if (whole < -Two63)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(whole);
}

} // namespace

qint64 truncatedWhole(double v)
{
    return saturatedWhole(std::trunc(v));
}

qint64 roundedWhole(double v)
{
    return saturatedWhole(std::round(v)); // std::round takes halves away from zero
}

qint64 shownMoney(const boost::json::value *v)
{
    if (!v)
        return 0;
    if (v->is_int64())
        return v->get_int64();
    if (v->is_uint64()) {
        const std::uint64_t u = v->get_uint64();
        return u > std::uint64_t(std::numeric_limits<qint64>::max())
                   ? std::numeric_limits<qint64>::max()
                   : qint64(u);
    }
    if (v->is_double())
        return roundedWhole(v->get_double());
    return 0;
}

qint64 shownMoney(const boost::json::object &o, std::string_view key)
{
    return shownMoney(o.if_contains(key));
}

std::optional<double> shownNumber(const boost::json::object &o, std::string_view key)
{
    const boost::json::value *v = o.if_contains(key);
    // The kind is tested first because to_number throws for a value that is no number.
    if (!v || !v->is_number())
        return std::nullopt;
    return v->to_number<double>();
}

} // namespace tovu::json
