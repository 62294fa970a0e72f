#pragma once

// Amounts of money as records carry them: a JSON number of minor units, a fraction truncated
// toward zero, within the plausible range of the money rules (MaxPlausibleMoney either way). A
// member of another kind, or an amount beyond the range, raises JsonTypeError naming the member,
// so a feed with an absurd price fails whole instead of reaching a total.

#include "api_json.h"

#include <optional>
#include <string_view>

namespace tovu::json {

qint64 moneyValue(const boost::json::value &v, std::string_view what);
qint64 requiredMoney(const boost::json::object &o, std::string_view key);
// Absent or null give none.
std::optional<qint64> optionalMoney(const boost::json::object &o, std::string_view key);

// Numbers of rows a screen only shows (active orders, deliveries, checks), read without failing:
// a value that is no number gives 0 (none for `shownNumber`), a fraction rounds half away from
// zero, and a number beyond the 64-bit range stops at the range's end instead of overflowing.
qint64 shownMoney(const boost::json::value *v);
qint64 shownMoney(const boost::json::object &o, std::string_view key);
std::optional<double> shownNumber(const boost::json::object &o, std::string_view key);
// A finite number made whole toward zero, saturated at the ends of the 64-bit range; 0 for NaN.
qint64 truncatedWhole(double v);
qint64 roundedWhole(double v);

} // namespace tovu::json
