#pragma once

// The lenient reading the setup screens share of their server records.

#include "api_json.h"

#include <QString>

#include <boost/json/object.hpp>

#include <string_view>

namespace tovu::settings_records {

// A member as text; empty when it is absent or not a text.
inline QString text(const boost::json::object &o, std::string_view key)
{
    const auto it = o.find(key);
    return it != o.end() && it->value().is_string() ? json::qstr(it->value().as_string())
                                                    : QString();
}

} // namespace tovu::settings_records
