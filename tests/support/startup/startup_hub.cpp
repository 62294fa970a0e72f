/*
 * Finds the LAN hub of the store in use, or builds one bound to loopback and hands it to that
 * store, so later calls can reuse it.
 */
#include "startup/startup_hub.h"

namespace tovu::test {

LanHub *loopbackHub()
{
    OfflineStore &store = OfflineStore::instance();
    auto *hub = store.findChild<LanHub *>(QString(), Qt::FindDirectChildrenOnly);
    if (!hub) {
        LanHubConfig config;
        const QHostAddress loopback(QHostAddress::LocalHost);
        // Port 0 lets the system choose a free port, so parallel test programs do not collide.
        config.httpPort = 0;
        config.discoveryPort = 0;
        config.httpBind = loopback;
        config.discoveryBind = loopback;
        config.searchBind = loopback;
        config.searchTarget = QHostAddress(QStringLiteral("127.255.255.255"));
        config.searchPort = 9; // nobody answers there
        config.searchWait = std::chrono::milliseconds(100);
        hub = new LanHub(&store, nullptr, config, &store);
        store.setLanHub(hub);
    }
    return hub;
}

} // namespace tovu::test
