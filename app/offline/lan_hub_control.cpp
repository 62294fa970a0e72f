/*
 * Reaches the hub through a registered function, so callers never link to the network module's
 * sockets.
 */
#include "lan_hub_control.h"

#include "network_module.h"

namespace tovu {

NetworkHook<LanHubControl *()> &lanHubHook()
{
    static NetworkHook<LanHubControl *()> hook;
    return hook;
}

LanHubControl *processLanHub()
{
    LanHubControl *(*hub)() = lanHubHook().get();
    return hub ? hub() : nullptr;
}

} // namespace tovu
