#pragma once

// What the finance suites share: texts and JSON from literals, and a user with given keys.

#include "api_records.h"

#include <QString>

#include <boost/json.hpp>

#include <initializer_list>

namespace tovu::test::finance {

inline QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

inline boost::json::object obj(const char *json)
{
    return boost::json::parse(json).as_object();
}

inline RosterUser userWith(std::initializer_list<const char *> permissions,
                           const char *role = "manager")
{
    RosterUser u;
    u.id = qs("u-head");
    u.name = qs("Sevara");
    u.role = qs(role);
    for (const char *p : permissions)
        u.permissions << qs(p);
    return u;
}

} // namespace tovu::test::finance
