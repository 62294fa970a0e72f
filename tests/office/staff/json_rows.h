#pragma once

// Records written as JSON text in the staff suites' tables.

#include <QList>
#include <QString>

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>

namespace tovu::test {

inline QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

inline boost::json::object record(const char *json)
{
    return boost::json::parse(json).as_object();
}

// A JSON list of objects.
inline QList<boost::json::object> records(const char *json)
{
    const boost::json::value parsed = boost::json::parse(json);
    QList<boost::json::object> out;
    for (const auto &v : parsed.as_array())
        out << v.as_object();
    return out;
}

} // namespace tovu::test
