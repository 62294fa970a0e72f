#include "api_json.h"

#include <charconv>
#include <cmath>

namespace tovu::json {
namespace {

void writeString(std::string &out, std::string_view s)
{
    out.push_back('"');
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20) {
                static constexpr char hex[] = "0123456789abcdef";
                out += "\\u00";
                out.push_back(hex[u >> 4]);
                out.push_back(hex[u & 0xf]);
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

void writeDouble(std::string &out, double d)
{
    if (!std::isfinite(d)) { // JSON has no infinities; null is what a reader can take
        out += "null";
        return;
    }
    if (d == std::trunc(d) && std::fabs(d) < 1e15) {
        char buf[32];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(d));
        out.append(buf, end);
        return;
    }
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, end);
}

void write(std::string &out, const boost::json::value &v)
{
    switch (v.kind()) {
    case boost::json::kind::null:
        out += "null";
        break;
    case boost::json::kind::bool_:
        out += v.get_bool() ? "true" : "false";
        break;
    case boost::json::kind::int64: {
        char buf[24];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.get_int64());
        out.append(buf, end);
        break;
    }
    case boost::json::kind::uint64: {
        char buf[24];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.get_uint64());
        out.append(buf, end);
        break;
    }
    case boost::json::kind::double_:
        writeDouble(out, v.get_double());
        break;
    case boost::json::kind::string:
        writeString(out, v.get_string());
        break;
    case boost::json::kind::array: {
        out.push_back('[');
        bool first = true;
        for (const auto &e : v.get_array()) {
            if (!first)
                out.push_back(',');
            first = false;
            write(out, e);
        }
        out.push_back(']');
        break;
    }
    case boost::json::kind::object: {
        out.push_back('{');
        bool first = true;
        for (const auto &kv : v.get_object()) {
            if (!first)
                out.push_back(',');
            first = false;
            writeString(out, kv.key());
            out.push_back(':');
            write(out, kv.value());
        }
        out.push_back('}');
        break;
    }
    }
}

std::string describe(std::string_view what)
{
    return std::string(what);
}

const boost::json::value *member(const boost::json::object &o, std::string_view key)
{
    const auto it = o.find(key);
    if (it == o.end() || it->value().is_null())
        return nullptr;
    return &it->value();
}

} // namespace

std::string serialize(const boost::json::value &value)
{
    std::string out;
    write(out, value);
    return out;
}

QByteArray toBytes(const boost::json::value &value)
{
    const std::string s = json::serialize(value);
    return QByteArray(s.data(), qsizetype(s.size()));
}

QString toText(const boost::json::value &value)
{
    return qstr(json::serialize(value));
}

boost::json::value parse(std::string_view text)
{
    if (text.empty())
        throw JsonFormatError("Unexpected end of input: empty body");
    boost::json::error_code ec;
    boost::json::parse_options opts; // strict: no comments, no trailing commas, valid UTF-8 only
    boost::json::value v
        = boost::json::parse(boost::json::string_view(text.data(), text.size()), ec, {}, opts);
    if (ec)
        throw JsonFormatError("Invalid JSON: " + ec.message());
    return v;
}

boost::json::value parse(const QByteArray &bytes)
{
    return parse(std::string_view(bytes.data(), size_t(bytes.size())));
}

const boost::json::object &asObject(const boost::json::value &v, std::string_view what)
{
    if (!v.is_object())
        throw JsonTypeError(describe(what) + ": expected an object");
    return v.get_object();
}

const boost::json::array &asArray(const boost::json::value &v, std::string_view what)
{
    if (!v.is_array())
        throw JsonTypeError(describe(what) + ": expected a list");
    return v.get_array();
}

QString requiredString(const boost::json::object &o, std::string_view key)
{
    const auto *v = member(o, key);
    if (!v || !v->is_string())
        throw JsonTypeError(describe(key) + ": expected a text");
    return qstr(v->get_string());
}

std::optional<QString> optionalString(const boost::json::object &o, std::string_view key)
{
    const auto *v = member(o, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw JsonTypeError(describe(key) + ": expected a text");
    return qstr(v->get_string());
}

qint64 intValue(const boost::json::value &v, std::string_view what)
{
    if (v.is_int64())
        return v.get_int64();
    if (v.is_uint64()) { // only numbers above the signed range are held as unsigned
        throw JsonTypeError(describe(what) + ": number out of range");
    }
    if (v.is_double()) {
        const double d = std::trunc(v.get_double());
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            throw JsonTypeError(describe(what) + ": number out of range");
        return static_cast<qint64>(d);
    }
    throw JsonTypeError(describe(what) + ": expected a number");
}

std::optional<qint64> optionalInt(const boost::json::object &o, std::string_view key)
{
    const auto *v = member(o, key);
    if (!v)
        return std::nullopt;
    return intValue(*v, key);
}

qint64 requiredInt(const boost::json::object &o, std::string_view key)
{
    const auto v = optionalInt(o, key);
    if (!v)
        throw JsonTypeError(describe(key) + ": expected a number");
    return *v;
}

std::optional<double> finiteNumber(const boost::json::value *v)
{
    if (!v)
        return std::nullopt;
    if (v->is_int64())
        return double(v->get_int64());
    if (v->is_uint64())
        return double(v->get_uint64());
    if (v->is_double() && std::isfinite(v->get_double()))
        return v->get_double();
    return std::nullopt;
}

std::optional<double> optionalDouble(const boost::json::object &o, std::string_view key)
{
    const auto *v = member(o, key);
    if (!v)
        return std::nullopt;
    if (v->is_number())
        return v->to_number<double>();
    throw JsonTypeError(describe(key) + ": expected a number");
}

bool boolOr(const boost::json::object &o, std::string_view key, bool fallback)
{
    const auto *v = member(o, key);
    if (!v)
        return fallback;
    if (!v->is_bool())
        throw JsonTypeError(describe(key) + ": expected a boolean");
    return v->get_bool();
}

const boost::json::object *optionalObject(const boost::json::object &o, std::string_view key)
{
    const auto *v = member(o, key);
    if (!v)
        return nullptr;
    if (!v->is_object())
        throw JsonTypeError(describe(key) + ": expected an object");
    return &v->get_object();
}

const boost::json::array &arrayOrEmpty(const boost::json::object &o, std::string_view key)
{
    static const boost::json::array empty;
    const auto *v = member(o, key);
    if (!v)
        return empty;
    if (!v->is_array())
        throw JsonTypeError(describe(key) + ": expected a list");
    return v->get_array();
}

const boost::json::array &requiredArray(const boost::json::object &o, std::string_view key)
{
    const auto *v = member(o, key);
    if (!v || !v->is_array())
        throw JsonTypeError(describe(key) + ": expected a list");
    return v->get_array();
}

namespace {

QStringList strings(const boost::json::array &a, std::string_view key)
{
    QStringList out;
    out.reserve(qsizetype(a.size()));
    for (size_t i = 0; i < a.size(); ++i) {
        if (!a[i].is_string())
            throw JsonTypeError(describe(key) + '[' + std::to_string(i) + "]: expected a text");
        out.push_back(qstr(a[i].get_string()));
    }
    return out;
}

QList<boost::json::object> objects(const boost::json::array &a, std::string_view key)
{
    QList<boost::json::object> out;
    out.reserve(qsizetype(a.size()));
    for (size_t i = 0; i < a.size(); ++i)
        out.push_back(objectAt(a, key, i));
    return out;
}

} // namespace

QStringList stringsOrEmpty(const boost::json::object &o, std::string_view key)
{
    return strings(arrayOrEmpty(o, key), key);
}

QList<boost::json::object> objectsOrEmpty(const boost::json::object &o, std::string_view key)
{
    return objects(arrayOrEmpty(o, key), key);
}

QStringList requiredStrings(const boost::json::object &o, std::string_view key)
{
    return strings(requiredArray(o, key), key);
}

QList<boost::json::object> requiredObjects(const boost::json::object &o, std::string_view key)
{
    return objects(requiredArray(o, key), key);
}

const boost::json::object &objectAt(const boost::json::array &a, std::string_view key, size_t index)
{
    if (!a[index].is_object())
        throw JsonTypeError(describe(key) + '[' + std::to_string(index) + "]: expected an object");
    return a[index].get_object();
}

void rethrowInList(const JsonTypeError &e, std::string_view key, size_t index)
{
    const std::string_view inner = e.what();
    // An element read without a name of its own gives ": ..."; a member of it gives "name: ...".
    throw JsonTypeError(describe(key) + '[' + std::to_string(index) + ']'
                        + (inner.starts_with(':') ? "" : ".") + std::string(inner));
}

} // namespace tovu::json
