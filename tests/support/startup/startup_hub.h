#pragma once

// Start-up suites start the device services; their LAN hub belongs to the store in use and stays
// on loopback, so a search goes to the loopback broadcast address only.

#include "lan_hub.h"
#include "offline_store.h"

#include <QHostAddress>

namespace tovu::test {

// The store's own hub, on loopback: a search goes to the loopback broadcast address only.
LanHub *loopbackHub();

} // namespace tovu::test
