/*
 * Brings up what a device needs around its screens. startDeviceServices() sets the device's
 * identity, then waits for the store alone, while the token refresh and the LAN hub run in the
 * background. startBackgroundServices() needs no location.
 */
#include "device_services.h"

#include "test_seams.h"

#include "api.h"
#include "app_update.h"
#include "background_task.h"
#include "customer_display.h"
#include "device_pairing.h"
#include "device_store.h"
#include "lan_hub_control.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcDeviceServices, "tovu.start.services")

namespace tovu {

namespace {

LanHubSource &lanHubSlot()
{
    // Created on first use, so it is ready whatever the order in which static objects are
    // initialised.
    static LanHubSource source;
    return source;
}

void runQuietly(QCoro::Task<> task, const char *what)
{
    runInBackground(std::move(task), lcDeviceServices(), what);
}

} // namespace

void setLanHubSource(LanHubSource source)
{
    lanHubSlot() = std::move(source);
}

namespace {
const TestSeam lanHubSourceSeam("start-up LAN hub source", [] { setLanHubSource({}); });
} // namespace

LanHubControl *startupLanHub()
{
    if (const LanHubSource &source = lanHubSlot())
        return source();
    return processLanHub();
}

QCoro::Task<> startDeviceServices(QString locationId)
{
    // Both are set before the refresh, the store and the hub start, so none of them begins without
    // the device's identity.
    setCurrentDeviceId(DevicePairing::readDeviceId());
    setCurrentDeviceToken(DevicePairing::readToken());
    runQuietly(TovuApi::refreshDeviceToken(), "token refresh");
    if (QPointer<DeviceStore> store = DeviceStore::current())
        co_await store->start(locationId);
    // The hub serves or finds the main till in the background; the first screen does not wait.
    if (QPointer<LanHubControl> hub = startupLanHub())
        runQuietly(hub->start(locationId), "LAN hub");
}

void startBackgroundServices()
{
    AppUpdateChecker::instance().start();
    runQuietly(CustomerDisplay::instance().start(), "customer display");
}

} // namespace tovu
