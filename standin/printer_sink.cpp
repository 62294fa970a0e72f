// A receipt printer on loopback for ./run: listens on 127.0.0.1 on the given ports, and turns
// each document it receives into a text file (and keeps the raw bytes beside it).

#include "escpos_text.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSaveFile>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>

namespace {

// QSaveFile writes to a temporary file and puts it in place at commit(), so a program watching the
// folder does not pick up a half-written document.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(bytes);
        f.commit();
    }
}

// Points the device's receipt printer at the sink unless one is set already.
void configureDevice(const QString &preferencesFile, quint16 port)
{
    // Creates the folder of the preference file first, as it may not exist on a fresh device.
    QDir().mkpath(QFileInfo(preferencesFile).absolutePath());
    {
        QSettings settings(preferencesFile, QSettings::IniFormat);
        // A host of only blanks counts as unset. When one is set, the function leaves at once and
        // touches neither the port nor the file's permissions.
        if (!settings.value(QStringLiteral("tovu.printer.host")).toString().trimmed().isEmpty())
            return;
        settings.setValue(QStringLiteral("tovu.printer.host"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("tovu.printer.port"), port);
        settings.sync();
    }
    // Comes after the block, when QSettings has written the file and is gone, so that the
    // permissions go onto the finished file: read and write for its owner only.
    QFile::setPermissions(preferencesFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    std::printf("Receipt printer of the device set to 127.0.0.1:%u\n", unsigned(port));
}

} // namespace

// Opens one server per port, all run by a single event loop. Each connection is one document,
// gathered in memory and written out when the sender disconnects.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Loopback ESC/POS printers that write what they receive as text files"));
    parser.addHelpOption();
    QCommandLineOption portsOption(QStringLiteral("ports"),
                                   QStringLiteral("Comma-separated ports on 127.0.0.1."),
                                   QStringLiteral("ports"),
                                   QStringLiteral("9100"));
    QCommandLineOption outOption(QStringLiteral("out"),
                                 QStringLiteral("Folder of the text files."),
                                 QStringLiteral("dir"),
                                 QStringLiteral("printer-out"));
    QCommandLineOption deviceOption(
        QStringLiteral("configure-device"),
        QStringLiteral("Preference file of the program: point its receipt printer at the first "
                       "port when none is set."),
        QStringLiteral("file"));
    parser.addOptions({portsOption, outOption, deviceOption});
    parser.process(app);

    // Made absolute so that the file names printed later can be opened from another folder.
    const QString out = QDir(parser.value(outOption)).absolutePath();
    QDir().mkpath(out);
    QList<quint16> ports;
    // Entries that are not a number from 1 to 65535 are left out: "9100, abc,70000" gives only
    // 9100, because "abc" converts to 0 and 70000 is over the limit.
    for (const QString &p : parser.value(portsOption).split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const uint port = p.trimmed().toUInt(); port > 0 && port < 65536)
            ports.push_back(quint16(port));
    if (ports.isEmpty()) {
        std::fprintf(stderr, "printer_sink: no ports\n");
        return 1;
    }

    // Before the program starts reading its preferences.
    if (parser.isSet(deviceOption))
        configureDevice(parser.value(deviceOption), ports.first());

    // A taken port is reported and passed over; the program gives up only when this is still 0
    // after the loop.
    int listening = 0;
    // Shared by all ports and never reset during a run: the third document gets "-3" whichever
    // port it came in on, so two that arrive in the same millisecond still have different names.
    int documents = 0;
    for (const quint16 port : std::as_const(ports)) {
        auto *server = new QTcpServer(&app);
        if (!server->listen(QHostAddress::LocalHost, port)) {
            std::fprintf(stderr,
                         "printer_sink: port %u on 127.0.0.1 is taken: %s\n",
                         unsigned(port),
                         qPrintable(server->errorString()));
            continue;
        }
        ++listening;
        QObject::connect(
            server, &QTcpServer::newConnection, server, [server, port, out, &documents] {
                // A single signal may announce several connections, so all waiting ones are taken.
                while (QTcpSocket *socket = server->nextPendingConnection()) {
                    // Belongs to this one connection and is shared by the two handlers below. The
                    // disconnected handler must free it on each way out.
                    auto *received = new QByteArray;
                    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, received] {
                        *received += socket->readAll();
                    });
                    // The raw stream has no mark for the end of a document, and one document may
                    // come in many reads, so only the disconnect shows that it is complete. What
                    // is left in the socket is read first, or the tail could be lost.
                    QObject::connect(socket,
                                     &QTcpSocket::disconnected,
                                     socket,
                                     [socket, received, port, out, &documents] {
                                         *received += socket->readAll();
                                         // A connection that sent nothing (a port check, a
                                         // printer search) prints nothing, as on a real printer.
                                         if (received->isEmpty()) {
                                             delete received;
                                             socket->deleteLater();
                                             return;
                                         }
                                         // The name is made of folder, port, local time to the
                                         // millisecond and running number; the text and raw files
                                         // share it and differ only in their ending.
                                         const QString stem
                                             = QStringLiteral("%1/%2-%3-%4")
                                                   .arg(out)
                                                   .arg(port)
                                                   .arg(QDateTime::currentDateTime().toString(
                                                       QStringLiteral("yyyyMMdd-hhmmss-zzz")))
                                                   .arg(++documents);
                                         const QStringList lines
                                             = tovu::standin::escposToText(*received);
                                         // The lines come without line ends, so they are joined
                                         // with line feeds and a last one is added; the file is
                                         // UTF-8 whatever encoding the printer stream used.
                                         writeFile(stem + QStringLiteral(".txt"),
                                                   lines.join(QLatin1Char('\n')).toUtf8() + '\n');
                                         writeFile(stem + QStringLiteral(".bin"), *received);
                                         std::printf("Printed on 127.0.0.1:%u: %s.txt\n",
                                                     unsigned(port),
                                                     qPrintable(stem));
                                         // Shows each document as it arrives, even when the output
                                         // goes to a pipe or a log file.
                                         std::fflush(stdout);
                                         delete received;
                                         // The socket is still emitting its signal, so it is
                                         // deleted later from the event loop, not here.
                                         socket->deleteLater();
                                     });
                }
            });
    }
    if (listening == 0)
        return 1;
    std::printf("Loopback printers on 127.0.0.1 ports %s; what they print goes to %s\n",
                qPrintable(parser.value(portsOption)),
                qPrintable(out));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
