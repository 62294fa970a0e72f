#pragma once

// Start-up suites start the device services; their LAN hub belongs to the store in use and stays
// on loopback, so a search goes to the loopback broadcast address only.

#include "lan_hub.h"
#include "offline_store.h"

#include <QHostAddress>

namespace tovu::test {

// The store's own hub, on loopback: a search goes to the loopback broadcast address only.
inline LanHub *loopbackHub()
{
    OfflineStore &store = OfflineStore::instance();
    auto *hub = store.findChild<LanHub *>(QString(), Qt::FindDirectChildrenOnly);
    if (!hub) {
        LanHubConfig config;
        const QHostAddress loopback(QHostAddress::LocalHost);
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
