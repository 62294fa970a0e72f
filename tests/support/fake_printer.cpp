/*
 * Plays two printers on loopback for tests. FakeTcpPrinter works from socket signals, so its
 * thread must run an event loop: each accepted connection adds its bytes to the common record and
 * to a document of its own, which is listed when the connection closes. SilentPrinter uses raw
 * sockets and needs no event loop; its constructor fills the listen queue, and the sockets stay
 * open until destruction.
 */
#include "fake_printer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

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
            // Held by the socket's two handlers: it goes with the socket, closed or not.
            auto document = std::make_shared<QByteArray>();
            if (m_readLimit >= 0) {
                // Small buffers so that a stopped reader holds back the sender quickly.
                s->setReadBufferSize(4096);
                s->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
            }
            connect(s, &QTcpSocket::readyRead, this, [this, s, document] {
                qint64 want = s->bytesAvailable();
                // The limit covers all connections together: with a limit of 100 and 90 bytes
                // received, 30 waiting bytes give a read of 10, and later ones stay unread.
                if (m_readLimit >= 0)
                    want = qMin(want, m_readLimit - qint64(m_received.size()));
                if (want <= 0)
                    return;
                const QByteArray chunk = s->read(want);
                m_received += chunk;
                *document += chunk;
            });
            connect(s, &QTcpSocket::disconnected, this, [this, s, document] {
                // Bytes still buffered at the close belong to the document, but under a limit they
                // stay unread.
                if (m_readLimit < 0) {
                    const QByteArray rest = s->readAll();
                    m_received += rest;
                    *document += rest;
                }
                m_documents.push_back(*document);
                s->deleteLater();
            });
        }
    });
}

quint16 FakeTcpPrinter::listen(quint16 port)
{
    m_server->listen(QHostAddress::LocalHost, port);
    // Zero when listening failed, since a server that does not listen has no port.
    return m_server->serverPort();
}

quint16 FakeTcpPrinter::port() const
{
    return m_server->serverPort();
}

void FakeTcpPrinter::close()
{
    m_server->close();
}

SilentPrinter::SilentPrinter()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(m_listener, 0);
    // Port 0 let the kernel choose, so the port is read back; the fillers below connect to the
    // same address.
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Fill the queue: the kernel then drops further connection requests unanswered.
    for (int i = 0; i < 3; ++i) {
        // Non-blocking, or a connect that finds the queue full would hang the constructor.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        m_fillers.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

SilentPrinter::~SilentPrinter()
{
    for (const int fd : std::as_const(m_fillers))
        ::close(fd);
    ::close(m_listener);
}

} // namespace tovu::test
