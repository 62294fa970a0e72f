#pragma once

// Staff records of the in-process stand-in (its office list or the sample venue's members).

#include <boost/json.hpp>

#include <algorithm>

namespace tovu::test {

// Takes `key` from the permissions of member `id`, so a test can show what a role alone grants.
inline void dropPermission(boost::json::array &staff, const char *id, const char *key)
{
    for (auto &v : staff) {
        auto &member = v.as_object();
        if (member.at("id") != id)
            continue;
        auto &keys = member.at("permissions").as_array();
        keys.erase(std::remove(keys.begin(), keys.end(), boost::json::value(key)), keys.end());
    }
}

} // namespace tovu::test
