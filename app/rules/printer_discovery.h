#pragma once

// Finding network receipt printers without a discovery protocol: every private IPv4 network the
// device is on is taken as a /24, and each other address of it is asked for a TCP connection on
// the printer port. A printer is recognised by an open port alone; nothing is sent to it.

#include <QList>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <chrono>
#include <functional>

namespace tovu {

template<typename T>
class NetworkHook;

// One address of one of the device's network interfaces, as the operating system lists it.
struct InterfaceAddress
{
    QString address; // dotted decimal for IPv4
    bool loopback = false;
    QString netmask; // informative only: every network is scanned as a /24
};
using NetworkInterfaceList = QList<QList<InterfaceAddress>>; // per interface, its addresses

// What the network module supplies for a scan: the device's interfaces (loopback interfaces and
// link-local addresses left out) and one connection attempt.
class PrinterProbe
{
public:
    virtual ~PrinterProbe() = default;
    // Throws when the operating system's listing fails.
    virtual NetworkInterfaceList interfaces() = 0;
    // True when a TCP connection to `host`:`port` opens within `limit`; the socket is closed at
    // once.
    virtual QCoro::Task<bool> isOpen(QString host, quint16 port, std::chrono::milliseconds limit)
        = 0;
};
NetworkHook<PrinterProbe> &printerProbeHook();

class PrinterDiscovery final
{
public:
    PrinterDiscovery() = delete;

    static constexpr int BatchSize = 64;
    static constexpr std::chrono::milliseconds ConnectLimit{400};

    using InterfaceSource = std::function<NetworkInterfaceList()>;
    using Connector
        = std::function<QCoro::Task<bool>(QString host, quint16 port, std::chrono::milliseconds)>;
    struct Sources
    {
        InterfaceSource interfaces; // none: the network module's
        Connector connect;          // none: the network module's
    };

    // What a scan without sources of its own uses; {} restores the network module's. Tests and
    // manual runs hand in loopback stand-ins here.
    static void setDefaultSources(Sources sources);

    // The addresses that accepted a connection on `port`, in candidate order. A port outside
    // 1 to 65535 finds nothing. A failure to list the interfaces is passed on.
    static QCoro::Task<QStringList> scan(qint64 port, Sources sources = {});
    // A private IPv4 address text: 10/8, 172.16/12, 192.168/16.
    static bool isPrivate(const QString &address);
    // Every address to probe, in probing order: hosts 1 to 254 of each own private /24, the
    // device's own addresses left out.
    static QStringList candidates(const NetworkInterfaceList &interfaces);
};

} // namespace tovu
