#pragma once

#include <mutex>

class QString;

namespace tovu {

// The path of a library that lies beside App (the folder App itself was loaded from), for
// modules that App opens on first use.
QString besideApp(const char *file);

// Everything that speaks over a socket (HTTP, live refresh, the LAN hub, the receipt printer's
// socket, the channel between the program's windows) lives in the network module, a library
// beside App that App does not link: starting the program loads neither Qt Network nor its
// Kerberos and proxy libraries before the first frame. The module is opened after the first frame,
// or earlier by whatever needs the network first.
//
// Each place that needs the module reaches it through a hook of its own (below): the module sets
// its hooks while it loads, and a hook that is still empty opens the module first.

// Opens the network module unless it is loaded already (a program or test that links it has it
// from the start). False when it cannot be opened; the reason is logged once.
bool openNetworkModule();

// What the module supplies for one purpose. `get` opens the module when nothing is set yet, and
// returns null only when the module cannot be opened.
template<typename T>
class NetworkHook
{
public:
    void set(T *value)
    {
        std::lock_guard lock(m_mutex);
        m_value = value;
    }
    T *get()
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_value)
                return m_value;
        }
        openNetworkModule();
        std::lock_guard lock(m_mutex);
        return m_value;
    }

private:
    std::mutex m_mutex;
    T *m_value = nullptr;
};

// In a source of the network module: makes the process's one `Implementation` and sets `hook` to
// it while the module loads, e.g.
//   const SuppliedBy<PrinterSocket, TcpPrinterSocket> supplied(printerSocketHook());
template<typename Interface, typename Implementation>
class SuppliedBy
{
public:
    explicit SuppliedBy(NetworkHook<Interface> &hook)
    {
        static Implementation implementation;
        hook.set(&implementation);
    }
};

} // namespace tovu
