#include "money_json.h"

#include "money_rules.h"

#include <string>

namespace tovu::json {
namespace {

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

} // namespace tovu::json
