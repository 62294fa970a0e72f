// The network module's side of printer discovery (printer_discovery.h): the operating system's
// interface list and one timed connection attempt.

#include "network_module.h"
#include "printer_discovery.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <qcorosignal.h>

#include <memory>

namespace tovu {
namespace {

class SocketPrinterProbe final : public PrinterProbe
{
public:
    // Gives one inner list per interface that is not loopback, which is empty when the interface
    // has no usable address.
    NetworkInterfaceList interfaces() override
    {
        NetworkInterfaceList out;
        for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
            if (interface.flags().testFlag(QNetworkInterface::IsLoopBack))
                continue;
            QList<InterfaceAddress> addresses;
            for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
                const QHostAddress ip = entry.ip();
                // Link-local addresses (169.254.x.x, fe80::) are left out.
                if (ip.isLinkLocal())
                    continue;
                addresses.append(InterfaceAddress{.address = ip.toString(),
                                                  .loopback = ip.isLoopback(),
                                                  .netmask = entry.netmask().toString()});
            }
            out.append(addresses);
        }
        return out;
    }

    // True only if the connection was made within `limit`; a refusal, another socket error and a
    // timeout all give false.
    QCoro::Task<bool> isOpen(QString host, quint16 port, std::chrono::milliseconds limit) override
    {
        // Owned here: the socket goes when the attempt ends, however it ends.
        auto socket = std::make_unique<QTcpSocket>();
        QTimer deadline;
        deadline.setSingleShot(true);
        bool connected = false;
        bool over = false;
        // Declared last and used as the context of all three connections, so it is destroyed first
        // and its lambdas, which hold references to these locals, cannot run while the rest is
        // torn down.
        QTimer wake;
        wake.setSingleShot(true);
        QObject::connect(socket.get(), &QAbstractSocket::connected, &wake, [&] {
            connected = true;
            over = true;
            // The zero timer resumes the coroutine on a later turn of the event loop, so the
            // socket is not aborted and destroyed inside its own signal.
            wake.start(0);
        });
        QObject::connect(socket.get(),
                         &QAbstractSocket::errorOccurred,
                         &wake,
                         [&](QAbstractSocket::SocketError) {
                             over = true;
                             wake.start(0);
                         });
        QObject::connect(&deadline, &QTimer::timeout, &wake, [&] {
            over = true;
            wake.start(0);
        });
        deadline.start(limit);
        socket->connectToHost(host, port);
        // `over` is tested before waiting, so an error raised directly within connectToHost()
        // skips the wait.
        while (!over)
            co_await qCoro(&wake, &QTimer::timeout);
        // Drops the connection at once, whether made or still being tried; the result is already
        // held in `connected`.
        socket->abort();
        co_return connected;
    }
};

const SuppliedBy<PrinterProbe, SocketPrinterProbe> supplied(printerProbeHook());

} // namespace
} // namespace tovu
