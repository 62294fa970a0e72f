#include "pickup_board_info.h"

#include "api_json.h"
#include "printers.h"

#include <gtest/gtest.h>

using namespace tovu;

namespace {

boost::json::object obj(const char *text)
{
    return json::parse(text).as_object();
}

BoardSettings settings(const char *text)
{
    const boost::json::object o = obj(text);
    return BoardSettings::fromJson(&o);
}

} // namespace

TEST(BoardInfo, DefaultsAndWhatTheFeedSends)
{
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
    const BoardInfo b = BoardInfo::fromJson(&sent);
    EXPECT_EQ(b.logo, QStringLiteral("/media/logo.png"));
    EXPECT_EQ(b.brand, QString());
    EXPECT_EQ(b.settings.brandText, QStringLiteral("Tovu"));
    EXPECT_EQ(b.settings.logoUrl, QStringLiteral("/l.png"));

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

    EXPECT_EQ(settings(R"({"sound":"custom","soundUrl":"   "})").sound, QStringLiteral("chime"));
    EXPECT_FALSE(settings(R"({"sound":"custom","soundUrl":"   "})").soundUrl.has_value());
    const BoardSettings custom = settings(R"({"sound":"custom","soundUrl":" /media/ding.mp3 "})");
    EXPECT_EQ(custom.sound, QStringLiteral("custom"));
    EXPECT_EQ(custom.soundUrl, QStringLiteral("/media/ding.mp3"));
    EXPECT_EQ(settings(R"({"sound":"Bell"})").sound, QStringLiteral("chime"));
    EXPECT_EQ(settings(R"({"sound":"none"})").sound, QStringLiteral("none"));

    EXPECT_EQ(settings(R"({"background":"#abc"})").background, QStringLiteral("#F4F4F5"));
    EXPECT_EQ(settings(R"({"background":"a1b2c3"})").background, QStringLiteral("#F4F4F5"));
    EXPECT_EQ(settings(R"({"background":"#a1B2c3"})").background, QStringLiteral("#a1B2c3"));
    EXPECT_EQ(settings(R"({"readyColor":"#12345G"})").readyColor, QStringLiteral("#15803D"));

    const QString long81 = QString(81, QLatin1Char('x'));
    const std::string brand
        = R"({"brandText":")" + long81.toStdString() + R"(","cookingTitle":""})";
    const BoardSettings texts = settings(brand.c_str());
    EXPECT_EQ(texts.brandText, QString(80, QLatin1Char('x')));
    EXPECT_EQ(texts.cookingTitle, QString());
    EXPECT_EQ(settings(R"({"readyTitle":5})").readyTitle, QStringLiteral("Готово / Tayyor"));
    EXPECT_TRUE(settings(R"({"showLogo":"false"})").showLogo);
    EXPECT_FALSE(settings(R"({"showLogo":false,"flash":false})").flash);
}

TEST(BoardSettings, WritesItsSixteenKeysInOrder)
{
    EXPECT_EQ(json::serialize(BoardSettings{}.toJson()),
              R"({"showLogo":true,"logoUrl":null,"brandText":"",)"
              R"("cookingTitle":"Готовится / Tayyorlanmoqda","readyTitle":"Готово / Tayyor",)"
              R"("showCooking":true,"background":"#F4F4F5","brandColor":"#18181B",)"
              R"("cookingColor":"#D97706","readyColor":"#15803D","flash":true,"flashSeconds":4,)"
              R"("sound":"chime","soundUrl":null,"autoHideMinutes":10,"numberDigits":3})");
    const BoardSettings s = settings(R"({"logoUrl":"/l.png","sound":"custom","soundUrl":"/s.mp3",
                                         "numberDigits":0,"soundLibrary":[{"url":"/s.mp3"}]})");
    const boost::json::object written = s.toJson();
    EXPECT_FALSE(written.contains("soundLibrary")); // keys it does not read are not written
    EXPECT_EQ(BoardSettings::fromJson(&written), s);
}
