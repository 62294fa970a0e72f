/*
 * Pins down the JSON layer: the exact text that serialize writes, the input that parse refuses,
 * and how the typed readers treat missing, null and mistyped members. Malformed text raises
 * JsonFormatError while parsing, whereas a wrong type raises JsonTypeError later, when a member is
 * read.
 */
#include "api_json.h"

#include "printers.h"

#include <gtest/gtest.h>

using namespace tovu;

TEST(JsonText, WritesNumbersTheUsualWay)
{
    // 3.0 is written without a fraction. 9007199254740993 is 2^53 + 1, which a double cannot hold,
    // so it shows that integers do not pass through floating point; the last integer is above the
    // signed 64-bit range.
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

TEST(JsonText, KeepsMemberOrderAndEscapes)
{
    // The keys are not in alphabetical order, so sorted output would fail.
    boost::json::object o;
    o["z"] = 1;
    o["a"] = "line\nbreak \"quoted\" \\ \x01";
    o["m"] = "Оплата ✓";
    EXPECT_EQ(json::serialize(o),
              "{\"z\":1,\"a\":\"line\\nbreak \\\"quoted\\\" \\\\ \\u0001\",\"m\":\"Оплата ✓\"}");
    // Boost compares objects without regard to member order, so the text comparison above is what
    // checks the order.
    EXPECT_EQ(json::parse(json::serialize(o)), boost::json::value(o));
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

TEST(JsonText, StrictReadersRaiseTypeErrors)
{
    // For the readers with a fallback, null counts as absent: boolOr returns the given true and
    // optionalString returns nothing.
    const auto o = json::parse(QByteArray(R"({"s":"x","n":12.9,"neg":-3.7,"b":true,"l":[1],"nul":null})")).as_object();
    EXPECT_EQ(json::requiredString(o, "s"), QStringLiteral("x"));
    EXPECT_EQ(json::requiredInt(o, "n"), 12);
    EXPECT_EQ(json::requiredInt(o, "neg"), -3); // truncated toward zero
    EXPECT_TRUE(json::boolOr(o, "b", false));
    EXPECT_TRUE(json::boolOr(o, "nul", true));
    EXPECT_EQ(json::arrayOrEmpty(o, "missing").size(), 0u);
    EXPECT_FALSE(json::optionalString(o, "nul").has_value());

    // Required members throw both when missing and when mistyped. A fallback covers absence but
    // not a wrong type, so boolOr throws on the string "x" instead of returning false.
    EXPECT_THROW(json::requiredString(o, "n"), JsonTypeError);
    EXPECT_THROW(json::requiredString(o, "missing"), JsonTypeError);
    EXPECT_THROW(json::requiredInt(o, "s"), JsonTypeError);
    EXPECT_THROW(json::boolOr(o, "s", false), JsonTypeError);
    EXPECT_THROW(json::arrayOrEmpty(o, "s"), JsonTypeError);
    EXPECT_THROW(json::asObject(o.at("l"), "l"), JsonTypeError);
}
