/*
 * Looks for network printers by trying one TCP port on the neighbours of the machine's private
 * IPv4 addresses. scan completes its sources, has candidates turn the interface list into
 * addresses, and probes those in batches. An open port is the whole test for being listed.
 */
#include "printer_discovery.h"

#include "network_module.h"

#include <QSet>
#include <QStringView>

#include <optional>
#include <stdexcept>
#include <vector>

namespace tovu {

NetworkHook<PrinterProbe> &printerProbeHook()
{
    static NetworkHook<PrinterProbe> hook;
    return hook;
}

namespace {
PrinterDiscovery::Sources &defaultSources()
{
    static PrinterDiscovery::Sources sources;
    return sources;
}
} // namespace

void PrinterDiscovery::setDefaultSources(Sources sources)
{
    defaultSources() = std::move(sources);
}

// Accepts 10.*, 192.168.* and 172.16.* to 172.31.*, so 172.32.* fails. IPv6 text fails too, as it
// does not split into four plain numbers.
bool PrinterDiscovery::isPrivate(const QString &address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    int numbers[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts.at(i).toInt(&ok);
        if (!ok)
            return false;
    }
    return numbers[0] == 10 || (numbers[0] == 192 && numbers[1] == 168)
           || (numbers[0] == 172 && numbers[1] >= 16 && numbers[1] <= 31);
}

QStringList PrinterDiscovery::candidates(const NetworkInterfaceList &interfaces)
{
    // Collected over all interfaces before any candidate is built, so the machine's own address on
    // a later interface is skipped too.
    QSet<QString> own;
    QStringList prefixes; // in the order first met
    for (const QList<InterfaceAddress> &interface : interfaces) {
        for (const InterfaceAddress &a : interface) {
            if (a.loopback || !isPrivate(a.address))
                continue;
            own.insert(a.address);
            const QString prefix = a.address.left(a.address.lastIndexOf(QLatin1Char('.')));
            if (!prefixes.contains(prefix))
                prefixes.append(prefix);
        }
    }
    QStringList out;
    for (const QString &prefix : prefixes) {
        // Each prefix is scanned as a block of 256 without its first and last address, whatever
        // the real netmask. One own address leaves 253 candidates.
        for (int host = 1; host <= 254; ++host) {
            QString candidate = prefix + QLatin1Char('.') + QString::number(host);
            if (!own.contains(candidate))
                out.append(std::move(candidate));
        }
    }
    return out;
}

QCoro::Task<QStringList> PrinterDiscovery::scan(qint64 port, Sources sources)
{
    // The caller's sources win, then the defaults, then the network module, which is asked only if
    // one is still missing.
    if (!sources.interfaces)
        sources.interfaces = defaultSources().interfaces;
    if (!sources.connect)
        sources.connect = defaultSources().connect;
    if (!sources.interfaces || !sources.connect) {
        PrinterProbe *probe = printerProbeHook().get();
        if (!probe)
            throw std::runtime_error("the network module could not be opened");
        if (!sources.interfaces)
            sources.interfaces = [probe] {
                return probe->interfaces();
            };
        if (!sources.connect)
            sources.connect = [probe](QString host, quint16 p, std::chrono::milliseconds limit) {
                return probe->isOpen(std::move(host), p, limit);
            };
    }
    const QStringList all = candidates(sources.interfaces());
    QStringList found;
    // Must precede the cast to quint16, which would turn 65537 into port 1.
    if (port < 1 || port > 65535)
        co_return found;
    // The next batch starts only after the whole previous one was awaited, which caps the
    // connections open at once.
    for (qsizetype start = 0; start < all.size(); start += BatchSize) {
        const qsizetype end = std::min(all.size(), start + BatchSize);
        // Tasks start at once: the whole batch is in flight before the first is awaited.
        std::vector<QCoro::Task<bool>> batch;
        batch.reserve(size_t(end - start));
        for (qsizetype i = start; i < end; ++i)
            batch.push_back(sources.connect(all.at(i), quint16(port), ConnectLimit));
        // Awaited in starting order, so found keeps the candidates' order whichever host answers
        // first.
        for (qsizetype i = start; i < end; ++i) {
            bool open = false;
            try {
                open = co_await std::move(batch[size_t(i - start)]);
            } catch (...) {
                open = false; // a failed probe only means "not found"
            }
            if (open)
                found.append(all.at(i));
        }
    }
    co_return found;
}

} // namespace tovu
