#pragma once

// The device's stored identity in the preference store: the paired location, the device id and
// token, and the server base it was paired at.

#include <QString>

#include <optional>

namespace tovu {

class DevicePairing final
{
public:
    static constexpr auto LocationIdKey = "tovu.device.locationId";
    static constexpr auto DeviceIdKey = "tovu.device.id";
    static constexpr auto TokenKey = "tovu.device.token";
    static constexpr auto RegionBaseKey = "tovu.region.base";

    static std::optional<QString> readLocationId();
    static std::optional<QString> readDeviceId();
    static std::optional<QString> readToken();
    static std::optional<QString> readRegionBase();

    // Stores the base; returns once it is written.
    static void saveRegionBase(const QString &base);
    // Stores the token, or removes the stored one when none is given.
    static void saveToken(const std::optional<QString> &token);
};

// Sets `apiBase` as the program does at start: the stored base, else (never paired) the one of
// the device's country, else the home-region base.
void applyStartApiBase();

} // namespace tovu
