#include "standin_server.h"

#include "api_json.h"
#include "printers.h"
#include "test_support.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>
#include <qcoronetworkreply.h>

using namespace tovu;
using namespace tovu::standin;

namespace {

// The parts of a reply the tests compare. A status of 0 means that no HTTP answer arrived, and
// then only the error tells what happened.
struct Answer
{
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

Answer get(const QString &url, int timeoutMs = 5000)
{
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = nam.get(request);
    // The wait outlasts the transfer timeout by two seconds, so a slow request ends through the
    // client's own timeout and the reply is finished when it is read below.
    test::waitUntil([&] { return reply->isFinished(); },
                    std::chrono::milliseconds(timeoutMs + 2000));
    // Without an answer the status attribute is an invalid QVariant, which toInt() turns into 0.
    Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
             reply->readAll(),
             reply->error()};
    reply->deleteLater();
    return a;
}

} // namespace

TEST(StandinServer, AnswersOnLoopbackWithTheSampleVenue)
{
    StandinServer server;
    const quint16 port = server.listen();
    // Stops here on port 0, since every later request needs a listening server.
    ASSERT_NE(port, 0);
    EXPECT_TRUE(server.baseUrl().startsWith(QStringLiteral("http://127.0.0.1:")));
    const Answer a = get(server.baseUrl() + QStringLiteral("/health"));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, R"({"ok":true})");

    // The two sixes are unrelated: the characters of the pairing code, then the lines of staff
    // logins.
    EXPECT_EQ(server.pairingCode().size(), 6);
    EXPECT_EQ(server.staffPins().size(), 6);
    // The console lines name roles and access in English, whatever the venue's position names.
    EXPECT_TRUE(server.staffPins().contains(QStringLiteral("Madina Yusupova (staff; till): 3333")))
        << server.staffPins().join(u'\n').toStdString();
    // U+0400 to U+04FF is the Cyrillic block, so a position name such as "Кассир" in a line would
    // fail here.
    for (const QString &line : server.staffPins())
        for (QChar c : line)
            EXPECT_TRUE(c.unicode() < 0x400 || c.unicode() > 0x4FF) << line.toStdString();
    EXPECT_GT(json::arrayOrEmpty(server.menu(), "products").size(), 10u);
    EXPECT_EQ(get(server.baseUrl() + QStringLiteral("/nowhere")).status, 404);
}

TEST(StandinServer, ObeysScriptedFaults)
{
    StandinServer server;
    ASSERT_NE(server.listen(), 0);
    const QString url = server.baseUrl() + QStringLiteral("/health");
    auto &http = server.http();

    http.setFault(
        QStringLiteral("GET"), QStringLiteral("/health"), Fault{.status = 503, .times = 1});
    EXPECT_EQ(get(url).status, 503);
    EXPECT_EQ(get(url).status, 200); // a one-time fault is used up

    http.setFault(QStringLiteral("GET"),
                  QStringLiteral("/health"),
                  Fault{.status = 502, .body = QByteArray("<html>bad gateway</html>"), .times = 1});
    const Answer html = get(url);
    EXPECT_EQ(html.status, 502);
    EXPECT_EQ(html.body, "<html>bad gateway</html>");

    // Qt's client sends a GET again once when the connection drops, so this fault stays until
    // cleared.
    http.setFault(QStringLiteral("GET"), QStringLiteral("/health"), Fault{.drop = true});
    const Answer dropped = get(url);
    EXPECT_NE(dropped.error, QNetworkReply::NoError);
    EXPECT_EQ(dropped.status, 0);
    http.clearFaults();

    http.setFault(
        QStringLiteral("GET"), QStringLiteral("/health"), Fault{.delayMs = 1500, .times = 1});
    // The fault holds the answer for 1500 ms against a limit of 300 ms. It is used up by this
    // request, so the next one gets its 200.
    const Answer slow = get(url, 300); // the client gives up before the answer comes
    EXPECT_NE(slow.error, QNetworkReply::NoError);
    EXPECT_EQ(get(url).status, 200);

    // Six calls of get() reached this path: 503, 200, 502, the drop, the slow one and the last
    // 200. The client may repeat the dropped one, which makes seven, hence "at least".
    EXPECT_GE(http.countRequests(QStringLiteral("GET"), QStringLiteral("/health")), 6);
}

TEST(StandinServer, RoutesTakePathParametersAndBodies)
{
    StandinServer server;
    ASSERT_NE(server.listen(), 0);
    server.http().route(
        QStringLiteral("POST"),
        QStringLiteral("/api/pos/:locationId/echo"),
        [](const HttpRequest &r) {
            // The handler echoes each input in its decoded form: "loc%201" in the path must arrive
            // as "loc 1", and "a%26b" in the query as "a&b" without the escaped ampersand
            // splitting the parameter.
            return HttpResponse::json(json::toBytes(boost::json::object{
                {"location", json::jstr(r.param(QStringLiteral("locationId")))},
                {"q", json::jstr(r.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded))},
                {"body", json::parse(r.body)}}));
        });
    QNetworkAccessManager nam;
    QNetworkRequest request(
        QUrl(server.baseUrl() + QStringLiteral("/api/pos/loc%201/echo?q=a%26b")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = nam.post(request, QByteArray(R"({"n":1})"));
    ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
    // Compares exact text, which works because a boost::json object keeps its keys in the order
    // they were inserted.
    EXPECT_EQ(reply->readAll(), R"({"location":"loc 1","q":"a&b","body":{"n":1}})");
    reply->deleteLater();
}

TEST(StandinServer, ExecutablePrintsItsAddressAndSampleLogins)
{
    QProcess p;
    // Port 0 asks the system for a free port; the check at the end makes sure the printed address
    // carries the real port and not this 0.
    p.start(test::buildPath(QStringLiteral("standin/tovu_standin")),
            {QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(p.waitForStarted(5000));
    QByteArray out;
    // Output arrives in pieces, so it is collected until a PIN from the login list shows up. A
    // timeout is not checked here: the assertions below then fail on the text gathered so far.
    test::waitUntil([&] {
        out += p.readAllStandardOutput();
        return out.contains("6666");
    });
    p.kill();
    p.waitForFinished();
    const auto m = QRegularExpression(QStringLiteral("http://127\\.0\\.0\\.1:(\\d+)"))
                       .match(QString::fromUtf8(out));
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    EXPECT_NE(m.captured(1).toInt(), 0);
    EXPECT_TRUE(out.contains("Pairing code: TV7K2Q"));
}

// `./run` knocks on the receipt printer's port to see that it is up: a connection that sends
// nothing must not come out as an empty document.
TEST(LoopbackPrinters, AConnectionThatSendsNothingPrintsNothing)
{
    quint16 port = 0;
    {
        // Borrows a free port number from the system. The block ends the probe's life, which
        // releases the port for the printer program to bind.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const QString out = test::testRoot() + QStringLiteral("/printer-out");
    QProcess p;
    p.start(test::buildPath(QStringLiteral("standin/printer_sink")),
            {QStringLiteral("--ports"), QString::number(port), QStringLiteral("--out"), out});
    ASSERT_TRUE(p.waitForStarted(5000));
    QByteArray console;
    ASSERT_TRUE(test::waitUntil([&] {
        console += p.readAllStandardOutput();
        return console.contains("Loopback printers");
    })) << console.toStdString();
    // True only if the connection was made and has fully closed again. Empty bytes give a
    // connection that writes nothing.
    const auto send = [port](const QByteArray &bytes) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(5000))
            return false;
        if (!bytes.isEmpty()) {
            socket.write(bytes);
            socket.waitForBytesWritten(5000);
        }
        // The socket may already be unconnected when this returns, and waitForDisconnected() would
        // then report false, so the state is looked at first.
        socket.disconnectFromHost();
        return socket.state() == QAbstractSocket::UnconnectedState
               || socket.waitForDisconnected(5000);
    };
    // The silent connection goes first, so a document wrongly made from it has the whole of the
    // second job's time to appear.
    ASSERT_TRUE(send({}));
    ASSERT_TRUE(send("Hello\n"));
    ASSERT_TRUE(test::waitUntil([&] {
        console += p.readAllStandardOutput();
        return console.contains("Printed on");
    })) << console.toStdString();
    // The condition is never true, so this simply lets 200 ms pass for a late second "Printed on"
    // to reach the console before the count.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    console += p.readAllStandardOutput();
    p.kill();
    p.waitForFinished();
    EXPECT_EQ(console.count("Printed on"), 1) << console.toStdString();
    const QStringList documents = QDir(out).entryList({QStringLiteral("*.txt")}, QDir::Files);
    ASSERT_EQ(documents.size(), 1) << documents.join(u' ').toStdString();
}
