// Raw TCP to a network printer (printer.h): the network module's side of ReceiptPrinter::sendBytes.

#include "network_module.h"
#include "printer.h"

#include <QTcpSocket>
#include <QTimer>

#include <qcorosignal.h>
#include <qcorotimer.h>

namespace tovu {
namespace {

// Reasons in the words the socket layer uses for its own errors.
QString timedOutReason()
{
    return QStringLiteral("Socket operation timed out");
}
QString closedReason()
{
    return QStringLiteral("The remote host closed the connection");
}

// One raw TCP connection, driven by its signals. Every wait resumes on the next socket event or
// when its deadline passes, so a refused connection fails at once and a silent one on time.
class Connection final
{
public:
    // A step failed; `reason` as the socket layer words it.
    struct SocketFailure
    {
        QString reason;
    };

    Connection()
    {
        m_wake.setSingleShot(true);
        m_deadline.setSingleShot(true);
        QObject::connect(&m_deadline, &QTimer::timeout, &m_wake, [this] {
            m_timedOut = true;
            m_wake.start(0);
        });
        auto wake = [this] {
            m_wake.start(0);
        };
        QObject::connect(&m_socket, &QAbstractSocket::connected, &m_wake, wake);
        QObject::connect(&m_socket, &QAbstractSocket::bytesWritten, &m_wake, [this](qint64) {
            m_deadline.start(); // progress: the stall time starts again
            m_wake.start(0);
        });
        QObject::connect(&m_socket, &QAbstractSocket::disconnected, &m_wake, wake);
        QObject::connect(&m_socket,
                         &QAbstractSocket::errorOccurred,
                         &m_wake,
                         [this](QAbstractSocket::SocketError) {
                             m_failed = true;
                             m_wake.start(0);
                         });
    }
    ~Connection() { m_socket.abort(); }

    // Throws the reason text on failure.
    QCoro::Task<> open(const QString &host, quint16 port, std::chrono::milliseconds limit)
    {
        m_deadline.setInterval(limit);
        m_deadline.start();
        m_socket.connectToHost(host, port);
        while (m_socket.state() != QAbstractSocket::ConnectedState) {
            co_await check();
        }
    }

    QCoro::Task<> writeAll(const QByteArray &bytes, std::chrono::milliseconds stall)
    {
        m_deadline.setInterval(stall);
        m_deadline.start();
        if (m_socket.write(bytes) != bytes.size())
            fail(m_socket.errorString());
        // Handed to the operating system once nothing is left in the socket's own buffer.
        while (m_socket.bytesToWrite() > 0) {
            if (m_socket.state() != QAbstractSocket::ConnectedState)
                fail(m_failed ? m_socket.errorString() : closedReason());
            co_await check();
        }
        m_deadline.stop();
    }

    void close() { m_socket.disconnectFromHost(); }

private:
    QCoro::Task<> check()
    {
        if (m_failed)
            fail(m_socket.errorString());
        if (m_timedOut)
            fail(timedOutReason());
        co_await qCoro(&m_wake, &QTimer::timeout);
        if (m_failed)
            fail(m_socket.errorString());
        if (m_timedOut)
            fail(timedOutReason());
    }

    [[noreturn]] static void fail(const QString &reason) { throw SocketFailure{reason}; }

    // Declared before the socket: the socket's connections go first when it is destroyed.
    QTimer m_wake;
    QTimer m_deadline;
    QTcpSocket m_socket;
    bool m_failed = false;
    bool m_timedOut = false;
};

class TcpPrinterSocket final : public PrinterSocket
{
public:
    QCoro::Task<std::optional<QString>> send(QString host,
                                             quint16 port,
                                             QByteArray bytes,
                                             PrinterTimeouts limits) override
    {
        Connection connection;
        try {
            co_await connection.open(host, port, limits.connect);
            co_await connection.writeAll(bytes, limits.stall);
            connection.close();
        } catch (const Connection::SocketFailure &failure) {
            co_return failure.reason;
        }
        co_return std::nullopt;
    }
};

const SuppliedBy<PrinterSocket, TcpPrinterSocket> supplied(printerSocketHook());

} // namespace
} // namespace tovu
