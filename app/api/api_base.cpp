/*
 * Holds the base address that API paths are appended to, and chooses between the home and the
 * international base. The current base is one value for the whole process; startupApiBase and
 * regionBaseForDeviceCountry only compute a choice, which takes effect once passed to setApiBase.
 * Overrides replace the built-in bases and the system's region, but leave a current base already
 * set as it is.
 */
#include "api_base.h"

#include "test_seams.h"

#include "api_internal.h"
#include "build_config.h"

#include <QLocale>
#include <QUrl>

namespace tovu {
namespace {

// Paths begin with a slash, so a base that kept its own would double it. Trimming also lets
// otherRegionBase compare bases as plain strings.
QString trimmedBase(QString base)
{
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

std::optional<std::pair<QString, QString>> &regionOverride()
{
    static std::optional<std::pair<QString, QString>> bases;
    return bases;
}

// Two levels: the outer one empty means no override, while an outer value with an empty inner one
// means a device without a region.
std::optional<std::optional<QString>> &regionCodeOverride()
{
    static std::optional<std::optional<QString>> code;
    return code;
}

QString &currentBase()
{
    // Evaluated once, on first use; overriding the region bases after that changes this value only
    // through setApiBase.
    static QString base = homeRegionBase();
    return base;
}

} // namespace

QString homeRegionBase()
{
    if (regionOverride())
        return regionOverride()->first;
    return trimmedBase(QString::fromLatin1(build::HomeBase));
}

QString internationalBase()
{
    if (regionOverride())
        return regionOverride()->second;
    return trimmedBase(QString::fromLatin1(build::IntlBase));
}

void overrideRegionBases(std::optional<std::pair<QString, QString>> homeAndInternational)
{
    if (homeAndInternational)
        homeAndInternational = std::pair{trimmedBase(homeAndInternational->first),
                                         trimmedBase(homeAndInternational->second)};
    regionOverride() = std::move(homeAndInternational);
}

QString apiBase()
{
    return currentBase();
}

void setApiBase(const QString &base)
{
    currentBase() = trimmedBase(base);
}

namespace {
// Tests stand other servers in; the program's default is the home region's base, no overrides.
const TestSeam apiBaseSeam("API bases and region", [] {
    // The overrides must go first: homeRegionBase reads them, and would otherwise put the
    // overriding base back.
    overrideRegionBases(std::nullopt);
    overrideDeviceRegionCode(std::nullopt);
    setApiBase(homeRegionBase());
});
} // namespace

// An unknown country counts as abroad and gets the international base.
QString regionBaseForDeviceCountry(const std::optional<QString> &countryCode)
{
    if (countryCode && countryCode->toUpper() == QLatin1String("UZ"))
        return homeRegionBase();
    return internationalBase();
}

QString defaultCoverUrl()
{
    return apiBase() + QStringLiteral("/login-cover-default.jpg");
}

// Matches upper-case codes only and returns others unchanged: "DD" gives "DE", "dd" stays "dd".
QString canonicalRegionCode(const QString &code)
{
    static const std::pair<const char *, const char *> withdrawn[]
        = {{"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"}};
    for (const auto &[old, now] : withdrawn)
        if (code == QLatin1String(old))
            return QString::fromLatin1(now);
    return code;
}

std::optional<QString> deviceRegionCode()
{
    if (regionCodeOverride())
        return *regionCodeOverride();
    const QLocale locale = QLocale::system();
    if (locale.territory() == QLocale::AnyTerritory)
        return std::nullopt;
    const QString code = QLocale::territoryToCode(locale.territory());
    if (code.isEmpty())
        return std::nullopt;
    return canonicalRegionCode(code);
}

void overrideDeviceRegionCode(std::optional<std::optional<QString>> code)
{
    regionCodeOverride() = std::move(code);
}

QString startupApiBase(const std::optional<QString> &storedBase,
                       bool locationStored,
                       const std::optional<QString> &regionCode)
{
    // A stored base wins over everything else. The region decides only while no location is
    // stored; a stored location without a base means the home region.
    if (storedBase && !storedBase->isEmpty())
        return trimmedBase(*storedBase);
    if (!locationStored)
        return regionBaseForDeviceCountry(
            regionCode ? std::optional(canonicalRegionCode(*regionCode)) : std::nullopt);
    return homeRegionBase();
}

namespace api_internal {

QString otherRegionBase()
{
    // A current base that is neither of the two also leads to the home region.
    return apiBase() == homeRegionBase() ? internationalBase() : homeRegionBase();
}

QString apiHost()
{
    return QUrl(apiBase()).host();
}

} // namespace api_internal
} // namespace tovu
