/*
 * Makes GoogleTest failure messages show Qt strings and Boost.JSON values as readable text.
 * GoogleTest finds PrintTo through argument-dependent lookup, so each overload must sit in its
 * type's own namespace.
 */
#pragma once

// GoogleTest printers for the Qt and JSON types that tests compare.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <boost/json.hpp>

#include <ostream>

// Expands to Qt's namespace only when Qt was built with one.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << "QByteArray(\"" << b.toStdString() << "\")";
}
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[';
    // Items after the first get a separator: ["a", "b"].
    for (qsizetype i = 0; i < l.size(); ++i)
        *os << (i ? ", " : "") << '"' << l.at(i).toStdString() << '"';
    *os << ']';
}
QT_END_NAMESPACE

namespace boost::json {
inline void PrintTo(const value &v, std::ostream *os)
{
    *os << serialize(v);
}
inline void PrintTo(const object &v, std::ostream *os)
{
    *os << serialize(v);
}
inline void PrintTo(const array &v, std::ostream *os)
{
    *os << serialize(v);
}
} // namespace boost::json
