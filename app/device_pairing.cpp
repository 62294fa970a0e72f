/*
 * Reads and writes the pairing values in the platform's preference store, and sets the API base
 * from them. Each call looks the store up again; without one, reads give nullopt and saves do
 * nothing.
 */
#include "device_pairing.h"

#include "api_base.h"
#include "platform_plugins.h"

namespace tovu {
namespace {

PreferenceStore *preferences()
{
    // Null both when there is no current plugins object and when it has no store, so callers need
    // just one check.
    PlatformPlugins *plugins = PlatformPlugins::current();
    return plugins ? plugins->preferences() : nullptr;
}

std::optional<QString> readText(const char *key)
{
    PreferenceStore *store = preferences();
    if (!store)
        return std::nullopt;
    return store->getString(QString::fromLatin1(key));
}

} // namespace

std::optional<QString> DevicePairing::readLocationId()
{
    return readText(LocationIdKey);
}

std::optional<QString> DevicePairing::readDeviceId()
{
    return readText(DeviceIdKey);
}

std::optional<QString> DevicePairing::readToken()
{
    return readText(TokenKey);
}

std::optional<QString> DevicePairing::readRegionBase()
{
    return readText(RegionBaseKey);
}

void DevicePairing::saveRegionBase(const QString &base)
{
    if (PreferenceStore *store = preferences()) {
        store->setString(QString::fromLatin1(RegionBaseKey), base);
        store->flush();
    }
}

void DevicePairing::saveToken(const std::optional<QString> &token)
{
    if (PreferenceStore *store = preferences()) {
        // nullopt deletes the key, whereas an empty string is stored as a value.
        if (token)
            store->setString(QString::fromLatin1(TokenKey), *token);
        else
            store->remove(QString::fromLatin1(TokenKey));
        store->flush();
    }
}

void applyStartApiBase()
{
    const auto location = DevicePairing::readLocationId();
    // An empty location id counts the same as a missing one.
    setApiBase(startupApiBase(
        DevicePairing::readRegionBase(), location && !location->isEmpty(), deviceRegionCode()));
}

} // namespace tovu
