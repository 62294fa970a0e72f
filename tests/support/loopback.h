#pragma once

// Loopback addresses for tests and benchmarks.

#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QUdpSocket>

namespace tovu::test {

// A loopback address where nothing listens: every request fails at once, as when the server
// cannot be reached.
inline QString closedLoopbackBase()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// A loopback UDP port nobody holds now.
inline quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

} // namespace tovu::test
