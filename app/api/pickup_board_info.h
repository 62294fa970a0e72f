#pragma once

// The order-ready board's settings as the server stores them, and the board part of the menu feed.
// The settings reader never fails: a value of the wrong kind or out of range falls back to its
// default or is clamped, so every reader of the board works from values within range.

#include <QColor>
#include <QString>

#include <boost/json.hpp>

#include <optional>

namespace tovu {

struct BoardSettings
{
    bool showLogo = true;
    std::optional<QString> logoUrl; // absolute, or relative to the server base
    QString brandText;
    QString cookingTitle = QStringLiteral("Готовится / Tayyorlanmoqda");
    QString readyTitle = QStringLiteral("Готово / Tayyor");
    bool showCooking = true;
    QString background = QStringLiteral("#F4F4F5");
    QString brandColor = QStringLiteral("#18181B");
    QString cookingColor = QStringLiteral("#D97706");
    QString readyColor = QStringLiteral("#15803D");
    bool flash = true;
    int flashSeconds = 4;                    // 1..15
    QString sound = QStringLiteral("chime"); // chime, bell, rising, fanfare, notify, custom, none
    std::optional<QString> soundUrl;
    int autoHideMinutes = 10; // 0..240; 0 keeps ready numbers until handed out
    int numberDigits = 3;     // 0..5; 0 shows numbers as they are

    // nullptr gives the default settings; keys it does not know are ignored.
    static BoardSettings fromJson(const boost::json::object *o);
    // The sixteen keys in field order; the two URLs as null when absent.
    boost::json::object toJson() const;

    // An order's number as the board shows it: its plain text (none gives an empty text), padded
    // on the left with "0" to `numberDigits` characters and never cut.
    QString number(const boost::json::value *value) const;
    QString number(const boost::json::value &value) const { return number(&value); }
    // The application's own sound file of the chosen sound, none for "custom" and "none".
    std::optional<QString> soundAsset() const;
    // The uploaded sound's full URL while "custom" is chosen and one is set; else none.
    std::optional<QString> customSoundUrl() const;

    bool operator==(const BoardSettings &) const = default;
};

// The menu feed's `board` part.
struct BoardInfo
{
    BoardSettings settings;
    std::optional<QString> logo; // shown as the server supplies it
    QString brand;

    // nullptr gives the default board. A `settings` that is not an object, or a `logo` or `brand`
    // that is not a text, raise JsonTypeError.
    static BoardInfo fromJson(const boost::json::object *o);

    bool operator==(const BoardInfo &) const = default;
};

// A board URL as the server gives it, made absolute: one beginning with "http" as it is, one
// beginning with "/" on the current server base. Any other text gives none, so a server value can
// never send the request to another host by what follows the base.
std::optional<QString> boardAbsUrl(const QString &url);
// "#RRGGBB" in upper-case digits; the alpha is dropped.
QString boardHex(const QColor &color);
// The opaque colour of a "#RRGGBB" text (the first "#" dropped, the rest read as hexadecimal,
// bits above 24 ignored); opaque black for a text that is no hexadecimal number.
QColor boardColor(const QString &text);

} // namespace tovu
