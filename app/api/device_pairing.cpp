/*
 * Keeps the device's pairing in the platform's preference store and holds a global pointer to the
 * current offline store. The pairing readers and writers fetch the preference store afresh on each
 * call; without one, reads give nothing and writes do nothing. Each writer ends with a flush after
 * its changes. At start-up the stored base and location go into choosing the API base; a reset
 * clears the offline store first, then the stored pairing, then the id and token in memory.
 */
#include "device_pairing.h"

#include "test_seams.h"

#include "api_base.h"
#include "api_transport.h"
#include "platform_plugins.h"

#include <QPointer>

namespace tovu {
namespace {

// The QPointer turns null when the store is destroyed, so current() gives null rather than a
// dangling pointer; the slot does not own the store. Being a function-local static, it is built on
// first use, whatever the order of static initialization.
QPointer<DeviceStore> &storeSlot()
{
    static QPointer<DeviceStore> store;
    return store;
}

PreferenceStore *preferences()
{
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
        if (token)
            store->setString(QString::fromLatin1(TokenKey), *token);
        else
            store->remove(QString::fromLatin1(TokenKey));
        store->flush();
    }
}

void DevicePairing::saveLocationId(const QString &locationId,
                                   const std::optional<QString> &deviceId)
{
    if (PreferenceStore *store = preferences()) {
        store->setString(QString::fromLatin1(LocationIdKey), locationId);
        if (deviceId)
            store->setString(QString::fromLatin1(DeviceIdKey), *deviceId);
        store->flush();
    }
}

void DevicePairing::clear()
{
    if (PreferenceStore *store = preferences()) {
        for (const char *key : {LocationIdKey, DeviceIdKey, TokenKey})
            store->remove(QString::fromLatin1(key));
        store->flush();
    }
}

DeviceStore *DeviceStore::current()
{
    return storeSlot();
}

void DeviceStore::setCurrent(DeviceStore *store)
{
    storeSlot() = store;
}

namespace {
const TestSeam deviceStoreSeam("current device store", [] { DeviceStore::setCurrent(nullptr); });
} // namespace

QCoro::Task<> resetDevice()
{
    // The guarded pointer is tested once, before the wait. If the store's clear throws, the lines
    // below do not run and the stored pairing stays.
    if (QPointer<DeviceStore> store = DeviceStore::current())
        co_await store->clear();
    DevicePairing::clear();
    setCurrentDeviceId(std::nullopt);
    setCurrentDeviceToken(std::nullopt);
}

void applyStartApiBase()
{
    // A stored but empty location id counts as not paired.
    const auto location = DevicePairing::readLocationId();
    setApiBase(startupApiBase(
        DevicePairing::readRegionBase(), location && !location->isEmpty(), deviceRegionCode()));
}

} // namespace tovu
