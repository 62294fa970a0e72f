/*
 * Checks how pickup board data is read from JSON, written back and turned into display values:
 * padded numbers, sound files, absolute URLs and colours. BoardInfo::fromJson wraps BoardSettings
 * and throws on a wrong type for its own members, whereas BoardSettings::fromJson replaces or
 * clamps unusable values so that a board can still be shown. Cases go from a JSON literal through
 * the helpers to a settings object whose fields or methods are compared. Defaults and limits are
 * spelled out as literals here, so changing one means changing these tests too. Tests that resolve
 * server paths first call setApiBase, whose value lives outside the objects under test.
 */
#include "pickup_board_info.h"

#include "api_base.h"
#include "api_json.h"
#include "printers.h"

#include <gtest/gtest.h>

using namespace tovu;

namespace {

// Returns the object by value, so a caller can keep it in a local and pass its address to
// fromJson. Text whose top level is not an object makes as_object() throw, which fails the test.
boost::json::object obj(const char *text)
{
    return json::parse(text).as_object();
}

BoardSettings settings(const char *text)
{
    // fromJson takes a pointer, so the object needs a name and must live until the call returns.
    const boost::json::object o = obj(text);
    return BoardSettings::fromJson(&o);
}

} // namespace

TEST(BoardInfo, DefaultsAndWhatTheFeedSends)
{
    // A null pointer, an empty object and members set to null are three ways of sending nothing,
    // and all must give equal results.
    const BoardInfo none = BoardInfo::fromJson(nullptr);
    EXPECT_EQ(none.settings, BoardSettings{});
    EXPECT_FALSE(none.logo.has_value());
    EXPECT_EQ(none.brand, QString());

    const boost::json::object empty = obj("{}");
    EXPECT_EQ(BoardInfo::fromJson(&empty), none);
    const boost::json::object nulls = obj(R"({"settings":null,"logo":null,"brand":null})");
    EXPECT_EQ(BoardInfo::fromJson(&nulls), none);

    // Logo and brand are shown as the server gives them, without falling back to the settings.
    const boost::json::object sent = obj(R"({"settings":{"brandText":"Tovu","logoUrl":"/l.png"},
                                             "logo":"/media/logo.png","brand":""})");
    // The settings carry different values on purpose: the logo must stay "/media/logo.png" and not
    // become "/l.png", and the empty brand must stay empty although brandText is "Tovu".
    const BoardInfo b = BoardInfo::fromJson(&sent);
    EXPECT_EQ(b.logo, QStringLiteral("/media/logo.png"));
    EXPECT_EQ(b.brand, QString());
    EXPECT_EQ(b.settings.brandText, QStringLiteral("Tovu"));
    EXPECT_EQ(b.settings.logoUrl, QStringLiteral("/l.png"));

    // A member that is present with the wrong type is an error here, unlike null, which counts as
    // absent.
    for (const char *bad :
         {R"({"settings":[]})", R"({"settings":"x"})", R"({"logo":5})", R"({"brand":true})"}) {
        const boost::json::object o = obj(bad);
        EXPECT_THROW(BoardInfo::fromJson(&o), JsonTypeError) << bad;
    }
}

TEST(BoardSettings, EveryValueEndsUpWithinRange)
{
    EXPECT_EQ(settings("{}"), BoardSettings{});
    const BoardSettings d;
    EXPECT_EQ(d.cookingTitle, QStringLiteral("Готовится / Tayyorlanmoqda"));
    EXPECT_EQ(d.readyTitle, QStringLiteral("Готово / Tayyor"));

    // Each row sends one key and checks all three numbers, so the other two must keep their
    // defaults of 4, 10 and 3. Values are clamped to 1-15 seconds, 0-240 minutes and 0-5 digits.
    // Fractions are rounded, not truncated: 2.5 gives 3 and 2.4 gives 2. The string "5" is not
    // converted, so flashSeconds stays 4. 1e300 fits no integer type, so it has to be limited
    // before any conversion to int; it ends up as 5.
    const struct
    {
        const char *json;
        int flashSeconds;
        int autoHideMinutes;
        int numberDigits;
    } numbers[] = {
        {R"({"flashSeconds":0})", 1, 10, 3},
        {R"({"flashSeconds":99})", 15, 10, 3},
        {R"({"flashSeconds":2.5})", 3, 10, 3},
        {R"({"flashSeconds":2.4})", 2, 10, 3},
        {R"({"flashSeconds":"5"})", 4, 10, 3},
        {R"({"autoHideMinutes":-5})", 4, 0, 3},
        {R"({"autoHideMinutes":1000})", 4, 240, 3},
        {R"({"numberDigits":7})", 4, 10, 5},
        {R"({"numberDigits":-1})", 4, 10, 0},
        {R"({"numberDigits":1e300})", 4, 10, 5},
    };
    for (const auto &c : numbers) {
        const BoardSettings s = settings(c.json);
        EXPECT_EQ(s.flashSeconds, c.flashSeconds) << c.json;
        EXPECT_EQ(s.autoHideMinutes, c.autoHideMinutes) << c.json;
        EXPECT_EQ(s.numberDigits, c.numberDigits) << c.json;
    }

    // The URL is trimmed before it is judged. Three spaces leave nothing, so there is no URL, and
    // "custom" without a URL falls back to the chime.
    EXPECT_EQ(settings(R"({"sound":"custom","soundUrl":"   "})").sound, QStringLiteral("chime"));
    EXPECT_FALSE(settings(R"({"sound":"custom","soundUrl":"   "})").soundUrl.has_value());
    const BoardSettings custom = settings(R"({"sound":"custom","soundUrl":" /media/ding.mp3 "})");
    EXPECT_EQ(custom.sound, QStringLiteral("custom"));
    EXPECT_EQ(custom.soundUrl, QStringLiteral("/media/ding.mp3"));
    // Sound names are matched with their case, so "Bell" is unknown and gives the default, while
    // "none" is a valid choice and must not be replaced.
    EXPECT_EQ(settings(R"({"sound":"Bell"})").sound, QStringLiteral("chime"));
    EXPECT_EQ(settings(R"({"sound":"none"})").sound, QStringLiteral("none"));

    // A colour needs the # and six hex digits. The short form "#abc" and the bare "a1b2c3" both
    // give the default, while a valid value keeps its letter case as sent.
    EXPECT_EQ(settings(R"({"background":"#abc"})").background, QStringLiteral("#F4F4F5"));
    EXPECT_EQ(settings(R"({"background":"a1b2c3"})").background, QStringLiteral("#F4F4F5"));
    EXPECT_EQ(settings(R"({"background":"#a1B2c3"})").background, QStringLiteral("#a1B2c3"));
    EXPECT_EQ(settings(R"({"readyColor":"#12345G"})").readyColor, QStringLiteral("#15803D"));

    // One character over the limit: 81 go in and the first 80 are kept.
    const QString long81 = QString(81, QLatin1Char('x'));
    const std::string brand
        = R"({"brandText":")" + long81.toStdString() + R"(","cookingTitle":""})";
    const BoardSettings texts = settings(brand.c_str());
    EXPECT_EQ(texts.brandText, QString(80, QLatin1Char('x')));
    // An empty title is a valid value that blanks the heading; the default returns only when the
    // value is unusable, such as the number 5 below.
    EXPECT_EQ(texts.cookingTitle, QString());
    EXPECT_EQ(settings(R"({"readyTitle":5})").readyTitle, QStringLiteral("Готово / Tayyor"));
    // The string "false" is not a boolean, so showLogo keeps its default of true.
    EXPECT_TRUE(settings(R"({"showLogo":"false"})").showLogo);
    EXPECT_FALSE(settings(R"({"showLogo":false,"flash":false})").flash);
}

TEST(BoardSettings, WritesItsSixteenKeysInOrder)
{
    // Comparing the whole text fixes the key order as well as the values, and shows that a missing
    // URL is written as null instead of being left out.
    EXPECT_EQ(json::serialize(BoardSettings{}.toJson()),
              R"({"showLogo":true,"logoUrl":null,"brandText":"",)"
              R"("cookingTitle":"Готовится / Tayyorlanmoqda","readyTitle":"Готово / Tayyor",)"
              R"("showCooking":true,"background":"#F4F4F5","brandColor":"#18181B",)"
              R"("cookingColor":"#D97706","readyColor":"#15803D","flash":true,"flashSeconds":4,)"
              R"("sound":"chime","soundUrl":null,"autoHideMinutes":10,"numberDigits":3})");
    // The values differ from the defaults so that the round trip proves something: numberDigits 0
    // must not come back as 3, and "custom" survives because its URL is written too.
    const BoardSettings s = settings(R"({"logoUrl":"/l.png","sound":"custom","soundUrl":"/s.mp3",
                                         "numberDigits":0,"soundLibrary":[{"url":"/s.mp3"}]})");
    const boost::json::object written = s.toJson();
    EXPECT_FALSE(written.contains("soundLibrary")); // keys it does not read are not written
    EXPECT_EQ(BoardSettings::fromJson(&written), s);
}

TEST(BoardSettings, NumbersArePaddedToTheirDigitsAndNeverCut)
{
    struct Case
    {
        int digits;
        const char *json; // "" for no value
        const char *shown;
    };
    // The digit count is a minimum width filled with zeros on the left. With 3 digits, 35 becomes
    // "035", 1234 stays whole and a missing number becomes "000"; with 0 digits nothing is added,
    // so a missing number is empty. Strings such as "A12" are padded the same way.
    for (const Case &c : {Case{3, "5", "005"},
                          Case{3, "35", "035"},
                          Case{3, "1234", "1234"},
                          Case{3, "", "000"},
                          Case{0, "35", "35"},
                          Case{0, "", ""},
                          Case{4, "7", "0007"},
                          Case{4, R"("A12")", "0A12"},
                          Case{4, "123456", "123456"}}) {
        BoardSettings s;
        s.numberDigits = c.digits;
        const std::string_view text(c.json);
        // Empty text is not valid JSON and parsing it would throw, so it stands for a missing
        // value and reaches number() as a null pointer.
        const std::optional<boost::json::value> v
            = text.empty() ? std::nullopt : std::optional(json::parse(text));
        EXPECT_EQ(s.number(v ? &*v : nullptr), QString::fromLatin1(c.shown))
            << c.digits << " " << c.json;
    }
}

TEST(BoardSettings, EverySoundHasItsFileOrItsUrl)
{
    // Sets the base that customSoundUrl() puts before "/s/own.mp3"; without it the expected
    // address would depend on which test ran earlier.
    setApiBase(QStringLiteral("http://127.0.0.1:8780"));
    struct Case
    {
        const char *sound;
        const char *url; // nullptr for none
        std::optional<QString> asset;
        std::optional<QString> custom;
    };
    const auto file = [](const char *name) {
        return std::optional(QStringLiteral("sounds/board-%1.wav").arg(QLatin1String(name)));
    };
    // No row expects both an asset and a custom URL. A URL sent along with "bell" or "none" has no
    // effect on either result.
    for (const Case &c : {Case{"chime", nullptr, file("chime"), std::nullopt},
                          Case{"bell", "/s/x.mp3", file("bell"), std::nullopt},
                          Case{"rising", nullptr, file("rising"), std::nullopt},
                          Case{"fanfare", nullptr, file("fanfare"), std::nullopt},
                          Case{"notify", nullptr, file("notify"), std::nullopt},
                          Case{"custom",
                               "/s/own.mp3",
                               std::nullopt,
                               QStringLiteral("http://127.0.0.1:8780/s/own.mp3")},
                          Case{"custom", nullptr, file("chime"), std::nullopt}, // no URL: the chime
                          Case{"none", "/s/own.mp3", std::nullopt, std::nullopt},
                          Case{"none", nullptr, std::nullopt, std::nullopt}}) {
        boost::json::object o{{"sound", c.sound}};
        // With no URL the key is left out entirely, so these rows cover an absent key and not a
        // null one.
        if (c.url)
            o["soundUrl"] = c.url;
        const BoardSettings s = BoardSettings::fromJson(&o);
        EXPECT_EQ(s.soundAsset(), c.asset) << c.sound << " " << (c.url ? c.url : "-");
        EXPECT_EQ(s.customSoundUrl(), c.custom) << c.sound << " " << (c.url ? c.url : "-");
    }
}

TEST(BoardSettings, OnlyAbsoluteAndServerRelativeUrlsAreLoaded)
{
    setApiBase(QStringLiteral("http://127.0.0.1:8780"));
    struct Case
    {
        const char *url;
        std::optional<QString> absolute;
    };
    // A path starting with a slash is joined to the base, and http or https addresses pass through
    // unchanged, even on another port or host. Anything else gives no URL, including the relative
    // "media/logo.png".
    for (const Case &c :
         {Case{"/media/logo.png", QStringLiteral("http://127.0.0.1:8780/media/logo.png")},
          Case{"http://127.0.0.1:9000/a.png", QStringLiteral("http://127.0.0.1:9000/a.png")},
          Case{"https://cdn.example/a.png", QStringLiteral("https://cdn.example/a.png")},
          // Appended to the base it would name another host as the base's user.
          Case{"@other.host/x", std::nullopt},
          Case{"media/logo.png", std::nullopt},
          Case{"", std::nullopt}})
        EXPECT_EQ(boardAbsUrl(QString::fromLatin1(c.url)), c.absolute) << c.url;
}

TEST(BoardSettings, ColoursReadAndWriteAsHex)
{
    EXPECT_EQ(boardColor(QStringLiteral("#15803D")), QColor(0x15, 0x80, 0x3D));
    EXPECT_EQ(boardHex(boardColor(QStringLiteral("#D97706"))), QStringLiteral("#D97706"));
    // The alpha of 0x40 is dropped when writing, and the digits come out in upper case with
    // leading zeros: 0x0A becomes "0A".
    EXPECT_EQ(boardHex(QColor(0x0A, 0x0B, 0x0C, 0x40)), QStringLiteral("#0A0B0C"));
    // Text that cannot be read as hex gives opaque black, not an invalid QColor.
    for (const char *bad : {"#12345G", "nothing", "#", ""})
        EXPECT_EQ(boardColor(QString::fromLatin1(bad)), QColor(0, 0, 0)) << bad;
    // Bits above the 24 of a colour are ignored; the colour is always opaque.
    EXPECT_EQ(boardColor(QStringLiteral("#FF112233")), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(boardColor(QStringLiteral("#112233")).alpha(), 255);
}
