#include "standin_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tovu POS stand-in server (loopback only)"));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"),
                                  QStringLiteral("Port on 127.0.0.1 (0 picks a free one)."),
                                  QStringLiteral("port"),
                                  QStringLiteral("0"));
    parser.addOption(portOption);
    parser.process(app);

    tovu::standin::StandinServer server;
    tovu::standin::seedCounterOrders(server);
    // Text that is not a number converts to 0, which picks a free port just as the default does.
    const quint16 port = server.listen(quint16(parser.value(portOption).toUInt()));
    if (port == 0) {
        std::fprintf(stderr,
                     "tovu_standin: cannot listen on 127.0.0.1:%s (is the port taken?)\n",
                     qPrintable(parser.value(portOption)));
        return 1;
    }
    // Clients may connect from here on, but their requests are handled only once exec() runs, so
    // they find these orders already in place.
    server.seedSampleOrders();
    std::printf("Stand-in server on %s\n", qPrintable(server.baseUrl()));
    std::printf("Pairing code: %s\n", qPrintable(server.pairingCode()));
    const auto &owner = server.venue().at("owner").as_object();
    std::printf("Owner sign-in: %s / %s\n",
                owner.at("email").as_string().c_str(),
                owner.at("password").as_string().c_str());
    std::printf("Registration codes are printed here as registrations start.\n");
    std::printf("Staff PINs:\n");
    for (const QString &line : server.staffPins())
        std::printf("  %s\n", qPrintable(line));
    // Output to a pipe or file is buffered, and exec() may run for hours; without the flush the
    // codes would stay unseen.
    std::fflush(stdout);
    return QCoreApplication::exec();
}
