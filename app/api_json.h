#pragma once

// The one JSON text layer of the system. Every body, journal and stored value is written by
// `serialize`, which keeps member order and writes numbers the usual way (0.5, 1.25, 42), and read
// by `parse`, which rejects what is not JSON or not UTF-8 with a JsonFormatError.

#include <QByteArray>
#include <QString>

#include <boost/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tovu {

// The decoder's format error: a body that is not JSON, an empty body where one is needed, or bytes
// that are not UTF-8.
class JsonFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Decoded JSON of the wrong shape: a wrong kind, or a required member missing.
class JsonTypeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace json {

std::string serialize(const boost::json::value &value);
QByteArray toBytes(const boost::json::value &value);
QString toText(const boost::json::value &value);

// Throws JsonFormatError on empty input, invalid JSON or invalid UTF-8.
boost::json::value parse(std::string_view text);
boost::json::value parse(const QByteArray &bytes);
inline boost::json::value parse(const std::string &text) { return parse(std::string_view(text)); }
inline boost::json::value parse(const char *text) { return parse(std::string_view(text)); }

inline QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline QString qstr(const boost::json::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline boost::json::string jstr(const QString &s)
{
    const QByteArray utf8 = s.toUtf8();
    return boost::json::string(utf8.constData(), size_t(utf8.size()));
}

// Strict readers that raise JsonTypeError; `what` names the member for the message.
const boost::json::object &asObject(const boost::json::value &v, std::string_view what);
const boost::json::array &asArray(const boost::json::value &v, std::string_view what);
QString requiredString(const boost::json::object &o, std::string_view key);
std::optional<QString> optionalString(const boost::json::object &o, std::string_view key);
// A JSON number truncated toward zero.
qint64 requiredInt(const boost::json::object &o, std::string_view key);
std::optional<qint64> optionalInt(const boost::json::object &o, std::string_view key);
std::optional<double> optionalDouble(const boost::json::object &o, std::string_view key);
bool boolOr(const boost::json::object &o, std::string_view key, bool fallback);
// Absent or null give an empty array.
const boost::json::array &arrayOrEmpty(const boost::json::object &o, std::string_view key);

} // namespace json
} // namespace tovu
