/*
 * Passes the calls of the device store interface on to the offline store and repeats its change
 * signal. The adapter is a child of the store it wraps, which ties their lifetimes together and
 * lets a later registration find it again.
 */
#include "device_store.h"

#include "offline_store.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcDeviceStore, "tovu.start.store")

namespace tovu {

OfflineDeviceStore::OfflineDeviceStore(OfflineStore *store)
    : m_store(store)
{
    // Ownership goes to the store, so the plain `m_store` pointer stays valid for the adapter's
    // life.
    setParent(store);
    connect(store, &OfflineStore::changed, this, &DeviceStore::changed);
}

QCoro::Task<> OfflineDeviceStore::start(QString locationId)
{
    co_await m_store->start(locationId);
}

QCoro::Task<> OfflineDeviceStore::clear()
{
    co_await m_store->clear();
}

bool OfflineDeviceStore::deviceUnlinked() const
{
    return m_store->deviceUnlinked();
}

void OfflineDeviceStore::markDeviceUnlinked()
{
    m_store->markDeviceUnlinked();
}

std::optional<QString> OfflineDeviceStore::shiftId() const
{
    return m_store->shiftId();
}

bool OfflineDeviceStore::loaded() const
{
    return m_store->started();
}

std::optional<QString> OfflineDeviceStore::loginCoverImage() const
{
    const auto &menu = m_store->menu();
    // No menu held yet means no cover image, the same answer as a menu without one.
    if (!menu)
        return std::nullopt;
    return menu->loginCoverImage;
}

QCoro::Task<std::optional<RosterUser>> OfflineDeviceStore::verifyPinOffline(QString pin)
{
    co_return co_await m_store->verifyPinOffline(pin);
}

QCoro::Task<> OfflineDeviceStore::rememberPin(QString pin, RosterUser user)
{
    co_await m_store->rememberPin(pin, user);
}

QCoro::Task<> OfflineDeviceStore::forgetPin(QString pin)
{
    co_await m_store->forgetPin(pin);
}

void OfflineDeviceStore::startSync()
{
    // Fire and forget: a failing sync only means the device stays on its cached state.
    [](QPointer<OfflineStore> store) -> QCoro::Task<> {
        // Nobody awaits this task, so a failure has to end here. The store comes in as a
        // parameter, which the coroutine frame keeps, and as a guarded pointer.
        try {
            if (store)
                co_await store->sync();
        } catch (const std::exception &e) {
            qCWarning(lcDeviceStore) << "sync failed:" << e.what();
        } catch (...) {
            qCWarning(lcDeviceStore) << "sync failed";
        }
    }(QPointer<OfflineStore>(m_store));
}

DeviceStore *useOfflineDeviceStore()
{
    if (DeviceStore *store = DeviceStore::current())
        return store;
    OfflineStore *store = &OfflineStore::instance();
    // One adapter per store: a fresh store (tests) gets a fresh adapter.
    auto *adapter = store->findChild<OfflineDeviceStore *>(QString(), Qt::FindDirectChildrenOnly);
    // Repeated calls reuse the child made earlier, so change signals are not forwarded twice.
    if (!adapter)
        adapter = new OfflineDeviceStore(store);
    DeviceStore::setCurrent(adapter);
    return adapter;
}

} // namespace tovu
