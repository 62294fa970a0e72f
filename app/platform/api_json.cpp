#include "api_json.h"

#include <QThread>

#include <boost/json/basic_parser_impl.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <future>
#include <limits>
#include <system_error>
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
    // The lists and objects open, and the deepest nesting seen.
    int depth = 0;
    int deepest = 0;
    // Set: the next null stands for items read apart, and a NaN (which no JSON text reads as)
    // takes its place until they are put there (see parseInPiecesImpl).
    bool markNext = false;

    void enter() { deepest = std::max(deepest, ++depth); }

    using ec_t = boost::json::error_code;
    using sv = boost::json::string_view;

    bool on_document_begin(ec_t &) { return true; }
    bool on_document_end(ec_t &) { return true; }
    bool on_object_begin(ec_t &)
    {
        enter();
        return true;
    }
    bool on_object_end(std::size_t n, ec_t &)
    {
        --depth;
        st.push_object(n);
        return true;
    }
    bool on_array_begin(ec_t &)
    {
        enter();
        return true;
    }
    bool on_array_end(std::size_t n, ec_t &)
    {
        --depth;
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
        if (markNext) {
            markNext = false;
            st.push_double(std::numeric_limits<double>::quiet_NaN());
        } else {
            st.push_null();
        }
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

// A JSON text read write by write, as if the writes were one text.
class Reader
{
public:
    Reader()
        : m_parser(boost::json::parse_options(), m_buffer, sizeof m_buffer)
    {
        m_parser.handler().st.reset();
    }

    // Throws JsonFormatError; `last` ends the text.
    void write(std::string_view text, bool last = false)
    {
        boost::json::error_code ec;
        const std::size_t used = m_parser.write_some(!last, text.data(), text.size(), ec);
        if (!ec && used < text.size())
            ec = boost::json::error::extra_data;
        if (ec)
            throw JsonFormatError("Invalid JSON: " + ec.message());
    }
    ValueBuilder &handler() { return m_parser.handler(); }
    boost::json::value release() { return m_parser.handler().st.release(); }

private:
    // Strict: no comments, no trailing commas, valid UTF-8 only. The stack of values under
    // construction starts in this buffer, as in Boost's own parse.
    unsigned char m_buffer[BOOST_JSON_STACK_BUFFER_SIZE];
    boost::json::basic_parser<ValueBuilder> m_parser;
};

constexpr std::size_t MaxDepth = boost::json::parse_options().max_depth;

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The first comma at or after `from` that stands between a `}` and a `{`, or npos. Such a
// comma separates two objects of a list, unless it lies inside a text.
std::size_t commaBetweenObjects(std::string_view text, std::size_t from)
{
    for (std::size_t at = from;; ++at) {
        at = text.find(',', at);
        if (at == std::string_view::npos)
            return at;
        std::size_t before = at, after = at + 1;
        while (before > 0 && isSpace(text[before - 1]))
            --before;
        while (after < text.size() && isSpace(text[after]))
            ++after;
        if (before > 0 && text[before - 1] == '}' && after < text.size() && text[after] == '{')
            return at;
    }
}

// Items read apart: the list's items, and how deep they nest (counting their list).
struct Piece
{
    std::optional<boost::json::array> items;
    int deepest = 0;
};

Piece readPiece(std::string_view body)
{
    Piece piece;
    try {
        Reader reader;
        reader.write("[");
        reader.write(body);
        reader.write("]", true);
        piece.deepest = reader.handler().deepest;
        piece.items = std::move(reader.release().as_array());
    } catch (const JsonFormatError &) {
    }
    return piece;
}

// Puts the pieces' items where their marks stand, in the order of the text. False when the
// marks and the pieces do not match up.
bool spliceInto(boost::json::value &v, std::vector<boost::json::array> &pieces, std::size_t &next)
{
    const auto isMark = [](const boost::json::value &e) {
        return e.is_double() && std::isnan(e.get_double());
    };
    if (v.is_object()) {
        for (auto &member : v.get_object())
            if (!spliceInto(member.value(), pieces, next))
                return false;
        return true;
    }
    if (!v.is_array())
        return true;
    boost::json::array &list = v.get_array();
    // The pieces of this list's own marks. Marks inside an item come before the list's later
    // marks, so the pieces are taken in one pass over the items.
    std::vector<std::size_t> own;
    std::size_t items = list.size();
    for (boost::json::value &e : list) {
        if (isMark(e)) {
            if (next >= pieces.size())
                return false;
            items += pieces[next].size() - 1;
            own.push_back(next++);
        } else if (!spliceInto(e, pieces, next)) {
            return false;
        }
    }
    if (own.empty())
        return true;
    boost::json::array joined;
    joined.reserve(items);
    std::size_t taken = 0;
    for (boost::json::value &e : list) {
        if (isMark(e)) {
            for (boost::json::value &item : pieces[own[taken++]])
                joined.push_back(std::move(item));
        } else {
            joined.push_back(std::move(e));
        }
    }
    list = std::move(joined);
    return true;
}

struct PiecesRead
{
    boost::json::value value;
    std::size_t spliced = 0; // pieces read apart and put in place
};

// A long text read on several threads. It is cut at commas between two objects (a list's items,
// as a long list of rows has), spread evenly, and each stretch between two cuts is read apart as
// a run of list items. Meanwhile this thread reads the text itself, and where a stretch read
// apart as items it reads a null instead, which stands there for them; a stretch that did not
// read (it spans the end of a list, say) is read here as it is. So the text read here has the
// same shape as the whole, and it proves the cuts: a null reads as a value only where a list
// expects its next item, while a cut inside a text would make the null part of the text (and the
// mark is then not set). The items then take the nulls' places. Empty when the text is not worth
// cutting or does not read; the caller then reads it in one go, which names the fault.
std::optional<PiecesRead> parseInPiecesImpl(std::string_view text, std::size_t threads)
{
    constexpr std::size_t pieceBytes = 256 * 1024;
    if (text.size() < 4 * pieceBytes)
        return std::nullopt;
    const std::size_t wanted = std::min({threads, std::size_t(16), text.size() / pieceBytes});
    if (wanted < 2)
        return std::nullopt;
    // The stretches before the first cut and after the last are read here: both short.
    const std::size_t margin = text.size() / (8 * wanted);
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i <= wanted; ++i) {
        const std::size_t target = margin + (text.size() - 2 * margin) / wanted * i;
        const std::size_t cut
            = commaBetweenObjects(text, std::max(target, cuts.empty() ? 0 : cuts.back() + 1));
        if (cut == std::string_view::npos)
            break;
        cuts.push_back(cut);
    }
    if (cuts.size() < 2)
        return std::nullopt;
    const std::size_t count = cuts.size() - 1;
    const auto body = [&](std::size_t i) {
        return text.substr(cuts[i] + 1, cuts[i + 1] - cuts[i] - 1);
    };
    // A piece no thread could be started for is read here as it is.
    std::vector<std::future<Piece>> pieces;
    pieces.reserve(count);
    try {
        for (std::size_t i = 0; i < count; ++i)
            pieces.push_back(std::async(std::launch::async, readPiece, body(i)));
    } catch (const std::system_error &) {
    }

    std::vector<boost::json::array> read;
    boost::json::value value;
    try {
        Reader reader;
        reader.write(text.substr(0, cuts[0] + 1));
        for (std::size_t i = 0; i < count; ++i) {
            Piece piece = i < pieces.size() ? pieces[i].get() : Piece();
            // Read apart, the items are one list deeper than the run: here they are as deep as
            // the list they are in, which must stay within the limit.
            const std::size_t depth = std::size_t(reader.handler().depth + piece.deepest - 1);
            if (piece.items && depth <= MaxDepth) {
                reader.handler().markNext = true;
                reader.write("null");
                if (reader.handler().markNext)
                    return std::nullopt; // the null did not read as a value
                read.push_back(std::move(*piece.items));
            } else {
                reader.write(body(i));
            }
            if (i + 1 < count)
                reader.write(",");
        }
        reader.write(text.substr(cuts.back()), true);
        value = reader.release();
    } catch (const JsonFormatError &) {
        return std::nullopt;
    }
    std::size_t next = 0;
    if (!spliceInto(value, read, next) || next != read.size())
        return std::nullopt;
    return PiecesRead{std::move(value), read.size()};
}

} // namespace

std::optional<boost::json::value> detail::parseInPieces(std::string_view text, int threads)
{
    std::optional<PiecesRead> read = parseInPiecesImpl(text, std::size_t(std::max(1, threads)));
    if (!read || read->spliced == 0)
        return std::nullopt;
    return std::move(read->value);
}

boost::json::value parse(std::string_view text)
{
    if (text.empty())
        throw JsonFormatError("Unexpected end of input: empty body");
    const auto threads = std::size_t(std::max(1, QThread::idealThreadCount()));
    if (std::optional<PiecesRead> read = parseInPiecesImpl(text, threads))
        return std::move(read->value);
    Reader reader;
    reader.write(text, true);
    return reader.release();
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
