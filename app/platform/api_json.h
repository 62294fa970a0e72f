#pragma once

// The one JSON text layer of the system. Every body, journal and stored value is written by
// `serialize`, which keeps member order and writes numbers the usual way (0.5, 1.25, 42), and read
// by `parse`, which rejects what is not JSON or not UTF-8 with a JsonFormatError.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <boost/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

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
// Appends the text of `value` to `out`. The object form takes the object itself: passing an
// object where a value is expected would copy it first.
void appendTo(std::string &out, const boost::json::value &value);
void appendTo(std::string &out, const boost::json::object &object);
QByteArray toBytes(const boost::json::value &value);
QString toText(const boost::json::value &value);

// Throws JsonFormatError on empty input, invalid JSON or invalid UTF-8.
boost::json::value parse(std::string_view text);
boost::json::value parse(const QByteArray &bytes);
inline boost::json::value parse(const std::string &text)
{
    return parse(std::string_view(text));
}
inline boost::json::value parse(const char *text)
{
    return parse(std::string_view(text));
}

namespace detail {
// A long text read in pieces on up to `threads` threads (what `parse` does with one, with as many
// as the machine runs at once), or nothing when no piece of it was read apart: too short, no
// list of objects to cut, or no piece that read. For tests.
std::optional<boost::json::value> parseInPieces(std::string_view text, int threads);
} // namespace detail

inline QString qstr(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
inline QString qstr(const boost::json::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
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
// A JSON number truncated toward zero; `what` names the value in the error.
qint64 intValue(const boost::json::value &v, std::string_view what);
qint64 requiredInt(const boost::json::object &o, std::string_view key);
std::optional<qint64> optionalInt(const boost::json::object &o, std::string_view key);
std::optional<double> optionalDouble(const boost::json::object &o, std::string_view key);
// A finite JSON number as a double; none for a missing value, another kind or a non-finite one.
// The lenient reading of loosely typed stored records.
std::optional<double> finiteNumber(const boost::json::value *v);
bool boolOr(const boost::json::object &o, std::string_view key, bool fallback);
// Absent or null give nullptr; another kind than an object raises JsonTypeError.
const boost::json::object *optionalObject(const boost::json::object &o, std::string_view key);
// Absent or null give an empty array.
const boost::json::array &arrayOrEmpty(const boost::json::object &o, std::string_view key);
// Lists of texts and of objects: absent or null give an empty list; an element of another kind
// raises JsonTypeError naming its place ("permissions[2]").
QStringList stringsOrEmpty(const boost::json::object &o, std::string_view key);
QList<boost::json::object> objectsOrEmpty(const boost::json::object &o, std::string_view key);
// The same, but the member must be present and not null.
QStringList requiredStrings(const boost::json::object &o, std::string_view key);
QList<boost::json::object> requiredObjects(const boost::json::object &o, std::string_view key);

// Prefixes a type error raised while reading element `index` of list `key` with its place, so
// that a fault deep in a large document can be found ("products[12].basePrice: ...").
[[noreturn]] void rethrowInList(const JsonTypeError &e, std::string_view key, size_t index);
// Element `index` of list `key`, which must be an object.
const boost::json::object &objectAt(const boost::json::array &a,
                                    std::string_view key,
                                    size_t index);
// The member must be a list (absent or null raise JsonTypeError).
const boost::json::array &requiredArray(const boost::json::object &o, std::string_view key);

// A list of records: every element an object, read by `read`.
template<typename Read>
auto records(const boost::json::array &a, std::string_view key, Read read)
    -> QList<decltype(read(std::declval<const boost::json::object &>()))>
{
    QList<decltype(read(std::declval<const boost::json::object &>()))> out;
    out.reserve(qsizetype(a.size()));
    for (size_t i = 0; i < a.size(); ++i) {
        const boost::json::object &element = objectAt(a, key, i);
        try {
            out.push_back(read(element));
        } catch (const JsonTypeError &e) {
            rethrowInList(e, key, i);
        }
    }
    return out;
}
// Absent or null give an empty list.
template<typename Read>
auto recordsOrEmpty(const boost::json::object &o, std::string_view key, Read read)
{
    return records(arrayOrEmpty(o, key), key, read);
}
template<typename Read>
auto requiredRecords(const boost::json::object &o, std::string_view key, Read read)
{
    return records(requiredArray(o, key), key, read);
}

} // namespace json
} // namespace tovu
