#pragma once

// The server base: the origin (scheme and host, no trailing slash) to which every operation's path
// is appended, and the choice between the home-region base and the international base.

#include <QString>

#include <optional>

namespace tovu {

// The two bases are constants of the build.
QString homeRegionBase();
QString internationalBase();
// Stands other origins in for the two regions (two local servers in tests); cleared by passing
// std::nullopt.
void overrideRegionBases(std::optional<std::pair<QString, QString>> homeAndInternational);

// The current base. Starts as the home-region base; requests already under way keep the URL they
// were built with when it changes.
QString apiBase();
void setApiBase(const QString &base);

// The home-region base for "UZ" (any case), the international base for every other code or none.
QString regionBaseForDeviceCountry(const std::optional<QString> &countryCode);

// The lock screen's background when the location has no cover image of its own.
QString defaultCoverUrl();

// A region code with the withdrawn codes BU, DD, FX, TP, YD and ZR replaced by their successors.
QString canonicalRegionCode(const QString &code);
// The region code of the platform locale (canonical), or none when the locale names no region.
std::optional<QString> deviceRegionCode();
// Stands a region in for the platform locale's (tests); std::nullopt restores the platform's.
void overrideDeviceRegionCode(std::optional<std::optional<QString>> code);

// The base to use at start: the stored one, else the device country's when the device has never
// been paired, else the home-region base.
QString startupApiBase(const std::optional<QString> &storedBase,
                       bool locationStored,
                       const std::optional<QString> &regionCode);

} // namespace tovu
