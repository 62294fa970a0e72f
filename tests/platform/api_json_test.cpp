#include "api_json.h"

#include "printers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <string_view>

using namespace tovu;

TEST(JsonText, WritesNumbersTheUsualWay)
{
    const struct
    {
        boost::json::value value;
        const char *text;
    } cases[] = {
        {0.5, "0.5"},
        {1.25, "1.25"},
        {42, "42"},
        {-7, "-7"},
        {3.0, "3"},
        {1e-7, "1e-07"},
        {std::int64_t(9007199254740993), "9007199254740993"},
        {std::uint64_t(18446744073709551615ull), "18446744073709551615"},
        {nullptr, "null"},
        {true, "true"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(json::serialize(c.value), c.text) << c.text;
}

TEST(JsonText, ReadsDecimalsCorrectlyRounded)
{
    // Long decimals and those near the ends of the range, where a quick reading is a unit in the
    // last place off: each must come back as the double its text names.
    const char *texts[] = {
        "0.1",
        "2.2250738585072014e-308",
        "1.7976931348623157e308",
        "5e-324",
        "0.30000000000000004",
        "123456.78901234567",
        "9007199254740993.5",
        "1.00000000000000011102230246251565404236316680908203126",
        "7.2057594037927933e16",
        "-8.98846567431158e307",
        "3.141592653589793238462643383279502884197",
        "0.000000000000000000000000000000000000001234567890123456789",
    };
    for (const char *text : texts) {
        const std::string_view t(text);
        double want = 0;
        std::from_chars(t.data(), t.data() + t.size(), want);
        const boost::json::value read = json::parse(text);
        ASSERT_TRUE(read.is_double()) << text;
        EXPECT_EQ(read.get_double(), want) << text;
        // Written and read again, every double is itself (a whole one may come back as an
        // integer of the same value).
        EXPECT_EQ(json::parse(json::serialize(read)).to_number<double>(), want) << text;
        // Inside a document, split as a stored journal line might be.
        const boost::json::value inList = json::parse("[1," + std::string(text) + ",2]");
        EXPECT_EQ(inList.at(1).get_double(), want) << text;
    }
    // Past the range of a double the reading stays the parser's own: never a failure.
    EXPECT_TRUE(json::parse("1e400").is_double());
    EXPECT_TRUE(json::parse("-1e400").is_double());
}

TEST(JsonText, KeepsMemberOrderAndEscapes)
{
    boost::json::object o;
    o["z"] = 1;
    o["a"] = "line\nbreak \"quoted\" \\ \x01";
    o["m"] = "Оплата ✓";
    EXPECT_EQ(json::serialize(o),
              "{\"z\":1,\"a\":\"line\\nbreak \\\"quoted\\\" \\\\ \\u0001\",\"m\":\"Оплата ✓\"}");
    EXPECT_EQ(json::parse(json::serialize(o)), boost::json::value(o));
}

// Texts are scanned in blocks of eight bytes: an escape at any place of a block, or in the tail
// after the last whole block, is written, and the bytes around it are kept.
TEST(JsonText, EscapesACharacterAtEveryPlaceOfALongText)
{
    const std::string specials[] = {"\"", "\\", "\n", "\x1f", "\x7f", "я"};
    for (const std::string &special : specials) {
        for (size_t length = 1; length <= 19; ++length) {
            for (size_t at = 0; at < length; ++at) {
                std::string text(length, 'x');
                text.replace(at, 1, special);
                const boost::json::value v = boost::json::string(text);
                const std::string written = json::serialize(v);
                ASSERT_EQ(json::parse(written), v) << written;
                const bool escaped = special != "\x7f" && special != "я";
                EXPECT_EQ(written.find('\\') != std::string::npos, escaped) << written;
                EXPECT_EQ(json::serialize(json::parse(written)), written);
            }
        }
    }
    std::string objectText;
    json::appendTo(objectText, boost::json::object{{"a", "b\"c"}});
    EXPECT_EQ(objectText, R"({"a":"b\"c"})");
}

TEST(JsonText, RejectsWhatIsNotJson)
{
    const QByteArray bad[] = {
        "",
        "<html>502 Bad Gateway</html>",
        "{\"a\":1,}",
        "{\"a\": \"\xff\xfe\"}", // not UTF-8
        "[1, 2",
    };
    for (const auto &b : bad)
        EXPECT_THROW(json::parse(b), JsonFormatError) << b.toStdString();
}

namespace {

// A list of `count` items, each written by `item`, joined by `comma` inside `[` and `]`.
template<class Item>
std::string longList(int count, Item item, std::string_view comma = ",")
{
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += comma;
        text += item(i);
    }
    return text + "]";
}

std::string supplier(int i)
{
    const std::string n = std::to_string(i);
    return R"({"name":"Поставщик )" + n + R"(","n":)" + n + R"(,"share":0.25,"on":true})";
}

// `inner` inside `levels` lists.
std::string inLists(int levels, const std::string &inner)
{
    return std::string(size_t(levels), '[') + inner + std::string(size_t(levels), ']');
}

// An object `levels` deep: {"a":{"a":...{"n":i}}}.
std::string nested(int levels, int i)
{
    std::string text = R"({"n":)" + std::to_string(i) + "}";
    for (int l = 1; l < levels; ++l)
        text = R"({"a":)" + text + "}";
    return text;
}

} // namespace

// A long text is read in pieces side by side; wherever the cuts fall, the value is the one a
// reading in one go gives, and a fault anywhere is still a fault.
TEST(JsonText, ReadsALongTextInPiecesAsInOneGo)
{
    constexpr int n = 40000;    // about 2.5 MB: long enough to be cut
    constexpr int Threads = 12; // as many cuts on every machine
    const std::string rows = longList(n, supplier);
    const struct
    {
        const char *what;
        std::string text;
        bool inPieces; // read in pieces, or (false) in one go
        bool maybe;    // either: where the cuts fall decides
    } cases[] = {
        {"compact", rows, true, false},
        {"spaced", " \n" + longList(n, supplier, " ,\n  ") + "\n", true, false},
        {"objects and numbers",
         longList(n, [](int i) { return i % 3 == 2 ? std::to_string(i) : supplier(i); }),
         true,
         false},
        {"a list inside lists", inLists(3, rows), true, false},
        // A report: two lists in objects, with members before, between and after them.
        {"lists inside objects",
         R"({"sales":{"revenue":1,"byEmployee":)" + longList(n / 2, supplier)
             + R"(},"extended":{"employees":)" + longList(n / 2, [](int i) { return nested(3, i); })
             + R"(,"n":2},"at":"now"})",
         true,
         false},
        // Cuts both between a list's items and inside an item's own long list: stretches of
        // rows between two items that hold as many rows each.
        {"lists inside a list's items",
         longList(5 * 8000,
                  [](int i) {
                      if (i % 16000 != 8000)
                          return supplier(i);
                      return R"({"i":)" + std::to_string(i) + R"(,"rows":)"
                             + longList(8000, supplier) + "}";
                  }),
         true,
         false},
        // As deep as allowed: 32 lists and objects.
        {"items at the deepest",
         inLists(23, longList(n, [](int i) { return nested(8, i); })),
         true,
         false},
        // Every comma between a `}` and a `{` lies inside a text.
        {"cuts inside texts",
         longList(n, [](int i) { return R"({"t":"a},{b},{c )" + std::to_string(i) + R"("})"; }),
         false,
         true},
        {"no list of objects",
         longList(n * 4, [](int i) { return std::to_string(i); }),
         false,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const boost::json::value expected = boost::json::parse(c.text);
        EXPECT_EQ(json::parse(c.text), expected);
        const auto pieces = json::detail::parseInPieces(c.text, Threads);
        if (pieces) {
            EXPECT_EQ(*pieces, expected);
        }
        if (!c.maybe) {
            EXPECT_EQ(pieces.has_value(), c.inPieces);
        }
    }

    std::string middleFault = rows;
    middleFault.replace(middleFault.find(R"("n":)", rows.size() / 2), 4, R"("n";)");
    std::string lastNotUtf8 = rows;
    lastNotUtf8.replace(lastNotUtf8.rfind("Поставщик"), 2, "\xff\xfe");
    const std::string faults[] = {
        rows.substr(0, rows.size() - 1) + ",]", // a trailing comma
        rows + " x",                            // more after the list
        rows.substr(0, rows.size() - 1),        // not closed
        middleFault,
        lastNotUtf8,
        "[" + rows, // an outer list never closed
        // One nesting too deep, though each item alone is not.
        inLists(24, longList(n, [](int i) { return nested(8, i); })),
        // Objects side by side where an object's member belongs.
        R"({"rows":)" + rows + R"(,"x":{"a":1},{"b":2}})",
    };
    for (const auto &text : faults) {
        EXPECT_THROW(json::parse(text), JsonFormatError) << text.substr(text.size() - 40);
        EXPECT_FALSE(json::detail::parseInPieces(text, Threads).has_value());
    }
}

TEST(JsonText, StrictReadersRaiseTypeErrors)
{
    const auto o
        = json::parse(QByteArray(R"({"s":"x","n":12.9,"neg":-3.7,"b":true,"l":[1],"nul":null})"))
              .as_object();
    EXPECT_EQ(json::requiredString(o, "s"), QStringLiteral("x"));
    EXPECT_EQ(json::requiredInt(o, "n"), 12);
    EXPECT_EQ(json::requiredInt(o, "neg"), -3); // truncated toward zero
    EXPECT_TRUE(json::boolOr(o, "b", false));
    EXPECT_TRUE(json::boolOr(o, "nul", true));
    EXPECT_EQ(json::arrayOrEmpty(o, "missing").size(), 0u);
    EXPECT_FALSE(json::optionalString(o, "nul").has_value());

    EXPECT_THROW(json::requiredString(o, "n"), JsonTypeError);
    EXPECT_THROW(json::requiredString(o, "missing"), JsonTypeError);
    EXPECT_THROW(json::requiredInt(o, "s"), JsonTypeError);
    EXPECT_THROW(json::boolOr(o, "s", false), JsonTypeError);
    EXPECT_THROW(json::arrayOrEmpty(o, "s"), JsonTypeError);
    EXPECT_THROW(json::asObject(o.at("l"), "l"), JsonTypeError);
}

TEST(JsonText, ListReadersNameThePlaceOfAFault)
{
    const auto o
        = json::parse(QByteArray(R"({"ids":["a","b",3],"objs":[{},[]],"recs":[{"n":1},{"n":"x"}],
        "big":18446744073709551615,"none":null})"))
              .as_object();
    const auto message = [](auto read) -> std::string {
        try {
            read();
        } catch (const JsonTypeError &e) {
            return e.what();
        }
        return "no error";
    };
    const auto readN = [](const boost::json::object &e) {
        return json::requiredInt(e, "n");
    };
    EXPECT_EQ(message([&] { json::stringsOrEmpty(o, "ids"); }), "ids[2]: expected a text");
    EXPECT_EQ(message([&] { json::requiredObjects(o, "objs"); }), "objs[1]: expected an object");
    EXPECT_EQ(message([&] { json::recordsOrEmpty(o, "recs", readN); }),
              "recs[1].n: expected a number");
    EXPECT_EQ(message([&] { json::requiredStrings(o, "none"); }), "none: expected a list");
    EXPECT_EQ(message([&] { json::requiredRecords(o, "missing", readN); }),
              "missing: expected a list");
    // Beyond the signed range a number cannot be an amount: it is refused, never wrapped.
    EXPECT_EQ(message([&] { json::requiredInt(o, "big"); }), "big: number out of range");
    EXPECT_TRUE(json::stringsOrEmpty(o, "none").isEmpty());
    EXPECT_TRUE(json::recordsOrEmpty(o, "missing", readN).isEmpty());
    EXPECT_EQ(json::requiredStrings(json::parse(R"({"l":["a","b"]})").as_object(), "l"),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}
