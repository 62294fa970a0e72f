// The server side of the outbox crash test: the stand-in server in a process of its own, failing
// now and then on the two routes the till replays (orders and cash operations): server errors, a
// proxy's page, dropped connections before and after the work is done, answers too slow for the
// till's deadline, and "try again later" refusals.
//
//   outbox_crash_server --seed <n>     prints "PORT <port>" once it listens on 127.0.0.1
//
// Test routes: GET /test/received (the client UUIDs stored), POST /test/calm (no more faults).

#include "api_json.h"
#include "standin_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <random>

using namespace tovu;
using namespace tovu::standin;

namespace {

boost::json::array keysOf(boost::json::object &state, const char *area)
{
    boost::json::array out;
    if (const auto *a = state.if_contains(area); a && a->is_object())
        for (const auto &kv : a->get_object())
            out.push_back(boost::json::string(kv.key()));
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption seedOption(
        QStringLiteral("seed"), QString(), QStringLiteral("n"), QStringLiteral("1"));
    parser.addOption(seedOption);
    parser.process(app);

    StandinServer server;
    HttpServer &http = server.http();
    std::mt19937 rng(parser.value(seedOption).toUInt());

    http.route(
        QStringLiteral("GET"), QStringLiteral("/test/received"), [&server](const HttpRequest &) {
            boost::json::object out{{"orders", keysOf(server.state(), "orders")},
                                    {"cashOps", keysOf(server.state(), "cashOps")}};
            return HttpResponse::json(json::toBytes(out));
        });

    QTimer faults;
    http.route(QStringLiteral("POST"), QStringLiteral("/test/calm"), [&](const HttpRequest &) {
        faults.stop();
        http.clearFaults();
        return HttpResponse::json(R"({"ok":true})");
    });

    // Every 30 ms, maybe arm one fault for the next request to one of the replayed routes.
    QObject::connect(&faults, &QTimer::timeout, &app, [&] {
        if (rng() % 100 >= 35)
            return;
        http.clearFaults();
        const QString target = rng() % 3 ? QStringLiteral("/api/orders")
                                         : QStringLiteral("/api/shifts/:shiftId/cash");
        Fault f;
        f.times = 1;
        switch (rng() % 6) {
        case 0:
            f.status = 500;
            break;
        case 1:
            f.status = 502;
            f.body = QByteArray("<html><body>Bad gateway</body></html>");
            break;
        case 2:
            f.drop = true;
            break;
        case 3:
            f.dropAfterHandling = true;
            break;
        case 4:
            f.delayMs = 1500;
            break; // past the till's shortened deadline; handled afterwards
        default:
            f.status = 409;
            f.body = QByteArray(R"({"error":"busy","code":"op_in_progress"})");
            break;
        }
        http.setFault(QStringLiteral("POST"), target, f);
    });
    faults.start(30);

    const quint16 port = server.listen();
    if (port == 0) {
        std::fprintf(stderr, "outbox_crash_server: cannot listen\n");
        return 1;
    }
    std::printf("PORT %u\n", unsigned(port));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
