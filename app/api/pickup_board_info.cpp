/*
 * Reads the pickup board's settings and branding from JSON, writes the settings back, and turns
 * them into what the board shows and plays. Reading is tolerant: a missing, wrongly typed or
 * malformed setting falls back to its default on its own, without rejecting the rest. The helpers
 * at the end resolve addresses against the API base and convert colours to and from hex text.
 */
#include "pickup_board_info.h"

#include "api_base.h"
#include "api_json.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tovu {
namespace {

using boost::json::object;
using boost::json::value;

constexpr qsizetype MaxTextLength = 80;

const value *member(const object &o, std::string_view key)
{
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &it->value();
}

// Nothing is coerced: the number 1 or the string "true" gives the fallback.
bool boolean(const object &o, std::string_view key, bool fallback)
{
    const value *v = member(o, key);
    return v && v->is_bool() ? v->get_bool() : fallback;
}

// Blank text counts as absent, so callers need only test the optional. Unlike text, the address is
// not shortened, as a cut one would no longer work.
std::optional<QString> url(const object &o, std::string_view key)
{
    const value *v = member(o, key);
    if (!v || !v->is_string())
        return std::nullopt;
    QString trimmed = json::qstr(v->get_string()).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// An empty string is a valid value and does not bring back the fallback. The cut counts UTF-16
// units.
QString text(const object &o, std::string_view key, const QString &fallback)
{
    const value *v = member(o, key);
    if (!v || !v->is_string())
        return fallback;
    return json::qstr(v->get_string()).left(MaxTextLength);
}

// The length is tested before the first character is read, so an empty string is never indexed.
// "#1a2B3c" passes; "#fff" and "#11223344" do not.
bool isColour(const boost::json::string &s)
{
    if (s.size() != 7 || s[0] != '#')
        return false;
    return std::all_of(s.begin() + 1, s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

QString colour(const object &o, std::string_view key, const QString &fallback)
{
    const value *v = member(o, key);
    if (!v || !v->is_string() || !isColour(v->get_string()))
        return fallback;
    return json::qstr(v->get_string());
}

// With a range of 1 to 15, 99 gives 15, 0 gives 1 and 2.5 rounds to 3. An out-of-range number is
// moved to the nearest limit, while a value that is not a number gives the fallback.
int clampedInt(const object &o, std::string_view key, int fallback, int low, int high)
{
    const value *v = member(o, key);
    if (!v || !v->is_number())
        return fallback;
    // Clamp before converting, so that a huge number cannot overflow the conversion.
    const double d = v->to_number<double>();
    // NaN would pass through the clamp, and converting it to int is undefined.
    if (!std::isfinite(d))
        return fallback;
    return int(std::clamp(std::round(d), double(low), double(high)));
}

// The names fromJson accepts. A new bundled sound must be added here and in soundAsset: missing
// here, it is ignored on reading; missing there, it has no file.
constexpr std::array<std::string_view, 7> SoundNames
    = {"chime", "bell", "rising", "fanfare", "notify", "custom", "none"};

// An absent value is written as null, so the key is still present; url reads that null back as
// absent.
boost::json::value optionalText(const std::optional<QString> &s)
{
    if (!s)
        return nullptr;
    return json::jstr(*s);
}

} // namespace

// Where a field of s is passed as the fallback, it still holds its default at that moment, so the
// defaults for those settings live in the class alone. A null object yields the defaults
// throughout.
BoardSettings BoardSettings::fromJson(const object *o)
{
    BoardSettings s;
    if (!o)
        return s;
    s.showLogo = boolean(*o, "showLogo", true);
    s.logoUrl = url(*o, "logoUrl");
    s.brandText = text(*o, "brandText", QString());
    s.cookingTitle = text(*o, "cookingTitle", s.cookingTitle);
    s.readyTitle = text(*o, "readyTitle", s.readyTitle);
    s.showCooking = boolean(*o, "showCooking", true);
    s.background = colour(*o, "background", s.background);
    s.brandColor = colour(*o, "brandColor", s.brandColor);
    s.cookingColor = colour(*o, "cookingColor", s.cookingColor);
    s.readyColor = colour(*o, "readyColor", s.readyColor);
    s.flash = boolean(*o, "flash", true);
    s.flashSeconds = clampedInt(*o, "flashSeconds", 4, 1, 15);
    // Must be read before the custom sound check below, which depends on it.
    s.soundUrl = url(*o, "soundUrl");
    if (const value *v = member(*o, "sound"); v && v->is_string()) {
        const boost::json::string &name = v->get_string();
        if (std::find(SoundNames.begin(), SoundNames.end(), std::string_view(name))
            != SoundNames.end())
            s.sound = json::qstr(name);
    }
    // A custom sound without its file would play nothing: the board chimes instead.
    if (s.sound == QLatin1String("custom") && !s.soundUrl)
        s.sound = QStringLiteral("chime");
    s.autoHideMinutes = clampedInt(*o, "autoHideMinutes", 10, 0, 240);
    s.numberDigits = clampedInt(*o, "numberDigits", 3, 0, 5);
    return s;
}

object BoardSettings::toJson() const
{
    object o;
    o["showLogo"] = showLogo;
    o["logoUrl"] = optionalText(logoUrl);
    o["brandText"] = json::jstr(brandText);
    o["cookingTitle"] = json::jstr(cookingTitle);
    o["readyTitle"] = json::jstr(readyTitle);
    o["showCooking"] = showCooking;
    o["background"] = json::jstr(background);
    o["brandColor"] = json::jstr(brandColor);
    o["cookingColor"] = json::jstr(cookingColor);
    o["readyColor"] = json::jstr(readyColor);
    o["flash"] = flash;
    o["flashSeconds"] = flashSeconds;
    o["sound"] = json::jstr(sound);
    o["soundUrl"] = optionalText(soundUrl);
    o["autoHideMinutes"] = autoHideMinutes;
    o["numberDigits"] = numberDigits;
    return o;
}

BoardInfo BoardInfo::fromJson(const object *o)
{
    BoardInfo b;
    if (!o)
        return b;
    b.settings = BoardSettings::fromJson(json::optionalObject(*o, "settings"));
    b.logo = json::optionalString(*o, "logo");
    b.brand = json::optionalString(*o, "brand").value_or(QString());
    return b;
}

// Strings are taken as they are, and a whole double loses its fraction: 7.0 gives "7", 12.5 gives
// "12.5". A null pointer, JSON null, array or object leaves the text empty, and the padding still
// applies, giving "000" with three digits.
QString BoardSettings::number(const boost::json::value *value) const
{
    QString text;
    if (value) {
        if (value->is_string())
            text = json::qstr(value->get_string());
        else if (value->is_int64())
            text = QString::number(value->get_int64());
        else if (value->is_uint64())
            text = QString::number(value->get_uint64());
        else if (value->is_double())
            text = QString::number(value->get_double(), 'g', 15);
        else if (value->is_bool())
            text = value->get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    // Only pads, never cuts: with three digits "7" becomes "007" and "1234" stays. Zero digits
    // turns padding off.
    if (numberDigits > 0 && text.size() < numberDigits)
        text = QString(numberDigits - text.size(), QLatin1Char('0')) + text;
    return text;
}

// "bell" gives "sounds/board-bell.wav"; "custom" and "none" give nothing, so the caller has to ask
// customSoundUrl for the first.
std::optional<QString> BoardSettings::soundAsset() const
{
    for (const char *name : {"chime", "bell", "rising", "fanfare", "notify"})
        if (sound == QLatin1String(name))
            return QStringLiteral("sounds/board-") + sound + QStringLiteral(".wav");
    return std::nullopt;
}

// Also empty when the stored address is neither absolute nor rooted, because boardAbsUrl cannot
// resolve it.
std::optional<QString> BoardSettings::customSoundUrl() const
{
    if (sound != QLatin1String("custom") || !soundUrl)
        return std::nullopt;
    return boardAbsUrl(*soundUrl);
}

// The "http" prefix covers https too. "/files/a.mp3" is appended to the API base, while
// "files/a.mp3" gives nothing.
std::optional<QString> boardAbsUrl(const QString &url)
{
    if (url.startsWith(QLatin1String("http")))
        return url;
    if (url.startsWith(QLatin1Char('/')))
        return apiBase() + url;
    return std::nullopt;
}

// The mask drops the alpha byte, which would otherwise add two digits. The padding keeps leading
// zeros: red 0, green 10, blue 255 gives "#000AFF" rather than "#AFF".
QString boardHex(const QColor &color)
{
    const QRgb rgb = color.rgb() & 0xFFFFFF;
    return QLatin1Char('#')
           + QString::number(rgb, 16).rightJustified(6, QLatin1Char('0')).toUpper();
}

// "#0A1B2C", with or without the hash, gives 10, 27, 44; text that does not parse gives black.
// Only the low 24 bits count, so a leading alpha pair is ignored.
QColor boardColor(const QString &text)
{
    QString digits = text;
    const qsizetype hash = digits.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        digits.remove(hash, 1);
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, 16);
    if (!ok || digits.isEmpty())
        return QColor(0, 0, 0);
    return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

} // namespace tovu
