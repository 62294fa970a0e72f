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

} // namespace tovu::json
