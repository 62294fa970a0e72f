#include "fake_printer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace tovu::test {

FakeTcpPrinter::FakeTcpPrinter(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = m_server->nextPendingConnection()) {
            ++m_connections;
            if (m_refuse) {
                s->abort();
                s->deleteLater();
                continue;
            }
            connect(s, &QTcpSocket::readyRead, this, [this, s] { m_received += s->readAll(); });
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

quint16 FakeTcpPrinter::listen(quint16 port)
{
    m_server->listen(QHostAddress::LocalHost, port);
    return m_server->serverPort();
}

quint16 FakeTcpPrinter::port() const
{
    return m_server->serverPort();
}

} // namespace tovu::test
