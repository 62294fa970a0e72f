#pragma once

// A receipt printer on loopback: accepts raw TCP connections and records every byte received.

#include <QByteArray>
#include <QObject>

class QTcpServer;

namespace tovu::test {

class FakeTcpPrinter final : public QObject
{
    Q_OBJECT
public:
    explicit FakeTcpPrinter(QObject *parent = nullptr);
    // Listens on 127.0.0.1 (port 0 picks a free port); returns the port.
    quint16 listen(quint16 port = 0);
    quint16 port() const;
    QByteArray received() const { return m_received; }
    int connections() const { return m_connections; }
    void clear() { m_received.clear(); }
    // Accept connections but close them at once, as a printer that is out of paper would.
    void setRefuse(bool refuse) { m_refuse = refuse; }

private:
    QTcpServer *m_server;
    QByteArray m_received;
    int m_connections = 0;
    bool m_refuse = false;
};

} // namespace tovu::test
