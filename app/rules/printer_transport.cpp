// Delivering encoded documents: raw TCP to a network printer, or a job through the spooler.

#include "printer.h"

#include "network_module.h"
#include "printer_settings.h"
#include "test_seams.h"
#include "windows_printer.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPrinter, "tovu.printer")

namespace tovu {
namespace {

// One set of time-outs for the whole process, built on first use, which makes it independent of
// the order in which static objects are initialised.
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

} // namespace

NetworkHook<PrinterSocket> &printerSocketHook()
{
    static NetworkHook<PrinterSocket> hook;
    return hook;
}

PrinterTimeouts ReceiptPrinter::timeouts()
{
    return currentTimeouts();
}

void ReceiptPrinter::setTimeouts(PrinterTimeouts timeouts)
{
    currentTimeouts() = timeouts;
}

namespace {
// The lambda puts back the default-constructed time-outs, undoing any earlier setTimeouts.
const TestSeam printerTimeoutsSeam("receipt printer time-outs",
                                   [] { ReceiptPrinter::setTimeouts(PrinterTimeouts{}); });
} // namespace

QString ReceiptPrinter::notConfiguredMessage()
{
    return QStringLiteral(
        "Принтер не настроен: Кабинет → Сервисы → Принтер чеков (на кассе: Инструменты)");
}

// The parameters are taken by value because a coroutine keeps them in its frame across co_await,
// where a reference could outlive the caller's object.
QCoro::Task<> ReceiptPrinter::sendBytes(QString host, qint64 port, QByteArray bytes)
{
    const QString trimmed = host.trimmed();
    // The check must come before the cast to quint16 below: 65536 would turn into port 0 without a
    // word.
    if (port < 1 || port > 65535)
        throw PrinterException(badPort(trimmed, port));
    PrinterSocket *socket = printerSocketHook().get();
    if (!socket)
        throw PrinterException(
            notAnswering(trimmed, port, QStringLiteral("the network module could not be loaded")));
    // A returned text is the reason of a failure; an empty optional means the bytes went out. The
    // time-outs are read at this moment, so a change applies from the next send.
    if (const std::optional<QString> failure
        = co_await socket->send(trimmed, quint16(port), std::move(bytes), timeouts())) {
        // The log gets the bare reason, while the exception wraps it in the sentence with host and
        // port.
        qCWarning(lcPrinter) << "printer" << trimmed << port << "failed:" << *failure;
        throw PrinterException(notAnswering(trimmed, port, *failure));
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
        // Rethrown as it is, so its message is not rebuilt by the handler below.
        throw;
    } catch (const std::exception &e) {
        // Whatever else goes wrong on the way is still a print failure for the caller.
        throw PrinterException(QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> ReceiptPrinter::printLines(PrinterSettings settings, QStringList lines)
{
    // Checked before encoding, so that an unset printer gives the set-up hint and not a connection
    // error.
    if (!settings.configured())
        throw PrinterException(notConfiguredMessage());
    co_await send(std::move(settings), encode(lines));
}

QCoro::Task<> ReceiptPrinter::openDrawer(PrinterSettings settings)
{
    if (!settings.configured())
        throw PrinterException(notConfiguredMessage());
    // The drawer is opened by a byte sequence sent down the same path as a document.
    co_await send(std::move(settings), drawerPulse());
}

} // namespace tovu
