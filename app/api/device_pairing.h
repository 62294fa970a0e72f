#pragma once

// The device's stored identity in the preference store: the paired location, the device id and
// token, and the server base it was paired at.

#include "api_records.h"

#include <QObject>
#include <QString>

#include <qcorotask.h>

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
    // Stores the location; the device id only when one is given (an older one stays otherwise).
    static void saveLocationId(const QString &locationId,
                               const std::optional<QString> &deviceId = std::nullopt);
    // Forgets the location, the device id and the token; the region base stays, so the device
    // keeps talking to the regional server it used.
    static void clear();
};

// What start-up, the lock screen and the device reset need of the location's offline store. The
// store registers itself with setCurrent; without one the device works online only.
class DeviceStore : public QObject
{
    Q_OBJECT
public:
    static DeviceStore *current();
    static void setCurrent(DeviceStore *store);

    // Loads the location's cached state (the sync then runs in the background).
    virtual QCoro::Task<> start(QString locationId) = 0;
    // Stops everything and forgets the location's cached data and PIN cache; lowers the flag.
    virtual QCoro::Task<> clear() = 0;
    virtual bool deviceUnlinked() const = 0;
    virtual void markDeviceUnlinked() = 0;
    virtual std::optional<QString> shiftId() const = 0;
    // False until the location's cached state has been read: what it holds is unknown till then.
    virtual bool loaded() const { return true; }
    virtual std::optional<QString> loginCoverImage() const = 0;
    virtual QCoro::Task<std::optional<RosterUser>> verifyPinOffline(QString pin) = 0;
    virtual QCoro::Task<> rememberPin(QString pin, RosterUser user) = 0;
    virtual QCoro::Task<> forgetPin(QString pin) = 0;
    // Starts a sync without waiting for it.
    virtual void startSync() = 0;

signals:
    void changed();
};

// The device reset: the store's clear, the stored pairing, then the device id and token in
// memory. The caller shows the welcome screen afterwards.
QCoro::Task<> resetDevice();

// Sets `apiBase` as the program does at start: the stored base, else (never paired) the one of
// the device's country, else the home-region base.
void applyStartApiBase();

} // namespace tovu
