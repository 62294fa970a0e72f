/*
 * Holds the process's one hook for local sockets, made on first use.
 */
#include "local_pipe.h"

#include "network_module.h"

namespace tovu {

NetworkHook<LocalSockets> &localSocketsHook()
{
    static NetworkHook<LocalSockets> hook;
    return hook;
}

} // namespace tovu
