#pragma once

// Receipt printers on loopback: one that accepts raw TCP connections and records every byte
// received, and one that never answers a connection.

#include <QByteArray>
#include <QList>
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
    // What each connection delivered, once it has closed.
    QList<QByteArray> documents() const { return m_documents; }
    int connections() const { return m_connections; }
    void clear()
    {
        m_received.clear();
        m_documents.clear();
    }
    // Accept connections but close them at once, as a printer that is out of paper would.
    void setRefuse(bool refuse) { m_refuse = refuse; }
    // Stop reading once this many bytes arrived, as a jammed printer does: the sender's buffers
    // fill and its writes stall. Negative: read everything.
    void setStopReadingAfter(qint64 bytes) { m_readLimit = bytes; }
    // Stops listening: later connections are refused.
    void close();

private:
    QTcpServer *m_server;
    QByteArray m_received;
    QList<QByteArray> m_documents;
    int m_connections = 0;
    bool m_refuse = false;
    qint64 m_readLimit = -1;
};

// A port on 127.0.0.1 whose listen queue is full and never served: a connection attempt neither
// succeeds nor fails until the caller's own time-out.
class SilentPrinter final
{
public:
    SilentPrinter();
    ~SilentPrinter();
    SilentPrinter(const SilentPrinter &) = delete;
    SilentPrinter &operator=(const SilentPrinter &) = delete;
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    QList<int> m_fillers;
    quint16 m_port = 0;
};

} // namespace tovu::test
