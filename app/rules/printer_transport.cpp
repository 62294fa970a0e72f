// Delivering encoded documents: raw TCP to a network printer, or a job through the spooler.

#include "printer.h"

#include "printer_settings.h"
#include "test_seams.h"
#include "windows_printer.h"

#include <QLoggingCategory>
#include <QTcpSocket>
#include <QTimer>

#include <qcorosignal.h>
#include <qcorotimer.h>

Q_LOGGING_CATEGORY(lcPrinter, "tovu.printer")

namespace tovu {
namespace {

PrinterTimeouts &currentTimeouts()
{
    static PrinterTimeouts t;
    return t;
}

QString notAnswering(const QString &host, qint64 port, const QString &reason)
{
    return QStringLiteral("Принтер ") + host + QLatin1Char(':') + QString::number(port)
           + QStringLiteral(" не отвечает (") + reason + QLatin1Char(')');
}

QString badPort(const QString &host, qint64 port)
{
    return notAnswering(host, port, QStringLiteral("недопустимый порт"));
}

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

} // namespace

PrinterTimeouts ReceiptPrinter::timeouts()
{
    return currentTimeouts();
}

void ReceiptPrinter::setTimeouts(PrinterTimeouts timeouts)
{
    currentTimeouts() = timeouts;
}

namespace {
const TestSeam printerTimeoutsSeam("receipt printer time-outs",
                                   [] { ReceiptPrinter::setTimeouts(PrinterTimeouts{}); });
} // namespace

QString ReceiptPrinter::notConfiguredMessage()
{
    return QStringLiteral(
        "Принтер не настроен: Кабинет → Сервисы → Принтер чеков (на кассе: Инструменты)");
}

QCoro::Task<> ReceiptPrinter::sendBytes(QString host, qint64 port, QByteArray bytes)
{
    const QString trimmed = host.trimmed();
    if (port < 1 || port > 65535)
        throw PrinterException(badPort(trimmed, port));
    const PrinterTimeouts limits = timeouts();
    Connection connection;
    try {
        co_await connection.open(trimmed, quint16(port), limits.connect);
        co_await connection.writeAll(bytes, limits.stall);
        connection.close();
    } catch (const Connection::SocketFailure &failure) {
        qCWarning(lcPrinter) << "printer" << trimmed << port << "failed:" << failure.reason;
        throw PrinterException(notAnswering(trimmed, port, failure.reason));
    }
}

QCoro::Task<> ReceiptPrinter::send(PrinterSettings settings, QByteArray bytes)
{
    try {
        if (settings.useWindows) {
            if (const std::optional<QString> error
                = co_await WindowsPrinter::write(settings.windowsPrinter, bytes))
                throw PrinterException(*error);
        } else {
            co_await sendBytes(settings.host, settings.port, bytes);
        }
    } catch (const PrinterException &) {
        throw;
    } catch (const std::exception &e) {
        // Whatever else goes wrong on the way is still a print failure for the caller.
        throw PrinterException(QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> ReceiptPrinter::printLines(PrinterSettings settings, QStringList lines)
{
    if (!settings.configured())
        throw PrinterException(notConfiguredMessage());
    co_await send(std::move(settings), encode(lines));
}

QCoro::Task<> ReceiptPrinter::openDrawer(PrinterSettings settings)
{
    if (!settings.configured())
        throw PrinterException(notConfiguredMessage());
    co_await send(std::move(settings), drawerPulse());
}

} // namespace tovu
