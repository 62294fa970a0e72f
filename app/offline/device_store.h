#pragma once

// The location's offline store seen through the narrow interface that start-up, the lock screen
// and the device reset use.

#include "device_pairing.h"

namespace tovu {

class OfflineStore;

class OfflineDeviceStore final : public DeviceStore
{
    Q_OBJECT
public:
    // Lives as long as `store` (it is the store's child) and forwards its notifications.
    explicit OfflineDeviceStore(OfflineStore *store);

    QCoro::Task<> start(QString locationId) override;
    QCoro::Task<> clear() override;
    bool deviceUnlinked() const override;
    void markDeviceUnlinked() override;
    std::optional<QString> shiftId() const override;
    bool loaded() const override;
    std::optional<QString> loginCoverImage() const override;
    QCoro::Task<std::optional<RosterUser>> verifyPinOffline(QString pin) override;
    QCoro::Task<> rememberPin(QString pin, RosterUser user) override;
    QCoro::Task<> forgetPin(QString pin) override;
    void startSync() override;

private:
    OfflineStore *m_store;
};

// Makes the single offline store the current device store, unless one is already registered
// (tests hand in their own). Returns the current one.
DeviceStore *useOfflineDeviceStore();

} // namespace tovu
