#include "api_json.h"

#include <QThread>

#include <boost/json/basic_parser_impl.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

namespace tovu::json {
namespace {

// True when one of the eight bytes is a control character, a quote or a backslash. Bytes of
// multi-byte UTF-8 sequences (0x80 and above) never are.
bool anyToEscape(std::uint64_t w)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const auto anyZero = [](std::uint64_t x) {
        return (x - ones) & ~x & highs;
    };
    const std::uint64_t below20 = (w - ones * 0x20) & ~w & highs;
    return (below20 | anyZero(w ^ (ones * '"')) | anyZero(w ^ (ones * '\\'))) != 0;
}

void writeEscape(std::string &out, unsigned char u)
{
    switch (u) {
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
    default: {
        static constexpr char hex[] = "0123456789abcdef";
        out += "\\u00";
        out.push_back(hex[u >> 4]);
        out.push_back(hex[u & 0xf]);
    }
    }
}

// Runs of characters that need no escape are appended whole, found eight bytes at a time: the
// stored queues are long texts written on every change.
void writeString(std::string &out, std::string_view s)
{
    out.push_back('"');
    const size_t n = s.size();
    size_t run = 0;
    size_t i = 0;
    while (i < n) {
        if (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            if (!anyToEscape(w)) {
                i += 8;
                continue;
            }
        }
        for (const size_t end = std::min(n, i + 8); i < end; ++i) {
            const auto u = static_cast<unsigned char>(s[i]);
            if (u >= 0x20 && u != '"' && u != '\\')
                continue;
            out.append(s.data() + run, i - run);
            writeEscape(out, u);
            run = i + 1;
        }
    }
    out.append(s.data() + run, n - run);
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

void writeObject(std::string &out, const boost::json::object &o);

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
    case boost::json::kind::object:
        writeObject(out, v.get_object());
        break;
    }
}

void writeObject(std::string &out, const boost::json::object &o)
{
    out.push_back('{');
    bool first = true;
    for (const auto &kv : o) {
        if (!first)
            out.push_back(',');
        first = false;
        writeString(out, kv.key());
        out.push_back(':');
        write(out, kv.value());
    }
    out.push_back('}');
}

// Whether Boost's reading of a decimal is already the correctly rounded one: at most 15 digits
// (exact in a double) and a point, without an exponent, divided by a power of ten of at most 1e15
// (exact too), take a single rounding, which is exact. Longer or exponent forms can be a unit in
// the last place off, and are read again.
inline bool readsExactly(std::string_view text)
{
    const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() - sign > 16)
        return false;
    bool exponent = false;
    for (const char c : text)
        exponent |= (c | 0x20) == 'e';
    return !exponent;
}

// The double `text` names, rounded correctly; past the range of a double, `parsed` (the parser's
// own reading: an infinity or a zero). Kept out of line: the parser's loop stays as tight as
// Boost's own.
[[gnu::noinline]] double correctlyRounded(std::string_view text, double parsed)
{
    double exact = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), exact);
    return ec == std::errc() && end == text.data() + text.size() ? exact : parsed;
}

// Builds the value as Boost.JSON's own parser does, but reads a decimal that Boost might round
// off from its text with std::from_chars: correctly rounded, so a decimal written by `serialize`
// (shortest round trip) comes back as the very same double.
struct ValueBuilder
{
    static constexpr std::size_t max_object_size = boost::json::object::max_size();
    static constexpr std::size_t max_array_size = boost::json::array::max_size();
    static constexpr std::size_t max_key_size = boost::json::string::max_size();
    static constexpr std::size_t max_string_size = boost::json::string::max_size();

    ValueBuilder(unsigned char *buffer, std::size_t size)
        : st(boost::json::storage_ptr(), buffer, size)
    {}

    boost::json::value_stack st;
    std::string number; // the parts of a number split across writes

    using ec_t = boost::json::error_code;
    using sv = boost::json::string_view;

    bool on_document_begin(ec_t &) { return true; }
    bool on_document_end(ec_t &) { return true; }
    bool on_object_begin(ec_t &) { return true; }
    bool on_object_end(std::size_t n, ec_t &)
    {
        st.push_object(n);
        return true;
    }
    bool on_array_begin(ec_t &) { return true; }
    bool on_array_end(std::size_t n, ec_t &)
    {
        st.push_array(n);
        return true;
    }
    bool on_key_part(sv s, std::size_t, ec_t &)
    {
        st.push_chars(s);
        return true;
    }
    bool on_key(sv s, std::size_t, ec_t &)
    {
        st.push_key(s);
        return true;
    }
    bool on_string_part(sv s, std::size_t, ec_t &)
    {
        st.push_chars(s);
        return true;
    }
    bool on_string(sv s, std::size_t, ec_t &)
    {
        st.push_string(s);
        return true;
    }
    bool on_number_part(sv s, ec_t &)
    {
        number.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t i, sv, ec_t &)
    {
        number.clear();
        st.push_int64(i);
        return true;
    }
    bool on_uint64(std::uint64_t u, sv, ec_t &)
    {
        number.clear();
        st.push_uint64(u);
        return true;
    }
    bool on_double(double d, sv s, ec_t &)
    {
        if (number.empty()) {
            const std::string_view text(s.data(), s.size());
            st.push_double(readsExactly(text) ? d : correctlyRounded(text, d));
        } else {
            number.append(s.data(), s.size());
            st.push_double(readsExactly(number) ? d : correctlyRounded(number, d));
            number.clear();
        }
        return true;
    }
    bool on_bool(bool b, ec_t &)
    {
        st.push_bool(b);
        return true;
    }
    bool on_null(ec_t &)
    {
        st.push_null();
        return true;
    }
    bool on_comment_part(sv, ec_t &) { return true; }
    bool on_comment(sv, ec_t &) { return true; }
};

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

void appendTo(std::string &out, const boost::json::value &value)
{
    write(out, value);
}

void appendTo(std::string &out, const boost::json::object &object)
{
    writeObject(out, object);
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

namespace {

// One JSON text given in pieces, read as if they were written one after the other.
boost::json::value parseJoined(std::initializer_list<std::string_view> pieces)
{
    boost::json::error_code ec;
    boost::json::parse_options opts; // strict: no comments, no trailing commas, valid UTF-8 only
    // The stack of values under construction starts in this buffer, as in Boost's own parse.
    unsigned char buffer[BOOST_JSON_STACK_BUFFER_SIZE];
    boost::json::basic_parser<ValueBuilder> parser(opts, buffer, sizeof buffer);
    parser.handler().st.reset();
    std::size_t left = pieces.size();
    for (const std::string_view piece : pieces) {
        const std::size_t used = parser.write_some(--left > 0, piece.data(), piece.size(), ec);
        if (!ec && used < piece.size())
            ec = boost::json::error::extra_data;
        if (ec)
            throw JsonFormatError("Invalid JSON: " + ec.message());
    }
    return parser.handler().st.release();
}

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Where a long list is cut to be read side by side: commas that stand between a `}` and a `{`,
// spread evenly over the text. A comma so placed may still lie inside a text or a nested value;
// the pieces' own reading tells (see parseLongList).
std::vector<std::size_t> cutsOfList(std::string_view text, std::size_t pieces)
{
    std::vector<std::size_t> cuts;
    std::size_t from = 0;
    for (std::size_t i = 1; i < pieces; ++i) {
        std::size_t at = std::max(from, text.size() / pieces * i);
        for (;; ++at) {
            at = text.find(',', at);
            if (at == std::string_view::npos)
                return cuts;
            std::size_t before = at, after = at + 1;
            while (before > 0 && isSpace(text[before - 1]))
                --before;
            while (after < text.size() && isSpace(text[after]))
                ++after;
            if (before > 0 && text[before - 1] == '}' && after < text.size() && text[after] == '{')
                break;
        }
        cuts.push_back(at);
        from = at + 1;
    }
    return cuts;
}

// A long list of objects read in pieces on several threads, then joined. The first piece is read
// from the text's start and closed with `]`: it reads as a whole document only when its cut is a
// comma between two of the list's own items (inside a text the `]` would be part of the text,
// inside a nested value it would leave that open). So, piece by piece, every cut is proven before
// the next piece counts. When any piece fails the text is read once more in one go, which gives
// the fault its usual message. Empty when the text is not worth cutting.
std::optional<boost::json::value> parseLongList(std::string_view text)
{
    constexpr std::size_t pieceBytes = 512 * 1024;
    constexpr std::size_t smallest = 2 * pieceBytes;
    if (text.size() < smallest)
        return std::nullopt;
    const std::size_t start = text.find_first_not_of(" \n\r\t");
    if (start == std::string_view::npos || text[start] != '[')
        return std::nullopt;
    const auto cores = std::size_t(std::max(1, QThread::idealThreadCount()));
    const std::size_t pieces = std::min({cores, std::size_t(8), text.size() / pieceBytes});
    const std::vector<std::size_t> cuts = cutsOfList(text, pieces);
    if (cuts.empty())
        return std::nullopt;

    const std::size_t count = cuts.size() + 1;
    std::vector<boost::json::value> read(count);
    std::vector<std::exception_ptr> faults(count);
    const auto readPiece = [&](std::size_t i) {
        const std::size_t begin = i == 0 ? 0 : cuts[i - 1] + 1;
        const std::size_t end = i + 1 < count ? cuts[i] : text.size();
        const std::string_view body = text.substr(begin, end - begin);
        try {
            if (i == 0)
                read[i] = parseJoined({body, "]"});
            else if (i + 1 < count)
                read[i] = parseJoined({"[", body, "]"});
            else
                read[i] = parseJoined({"[", body});
        } catch (...) {
            faults[i] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> workers;
        workers.reserve(count - 1);
        for (std::size_t i = 1; i < count; ++i)
            workers.emplace_back(readPiece, i);
        readPiece(0);
    }
    std::size_t items = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (faults[i] || !read[i].is_array())
            return std::nullopt;
        items += read[i].get_array().size();
    }
    boost::json::array all;
    all.reserve(items);
    for (boost::json::value &piece : read)
        for (boost::json::value &item : piece.get_array())
            all.push_back(std::move(item));
    return boost::json::value(std::move(all));
}

} // namespace

std::optional<boost::json::value> detail::parseInPieces(std::string_view text)
{
    return parseLongList(text);
}

boost::json::value parse(std::string_view text)
{
    if (text.empty())
        throw JsonFormatError("Unexpected end of input: empty body");
    if (auto list = parseLongList(text))
        return std::move(*list);
    return parseJoined({text});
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
