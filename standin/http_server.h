#pragma once

// A small HTTP/1.1 server on loopback for the stand-in server and for tests: routes with path
// parameters, event streams, a request log, and scripted faults per route (status, delay,
// replaced body, dropped connection).

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace tovu::standin {

struct HttpRequest
{
    QString method;
    QString path;       // decoded path, without the query
    QByteArray rawPath; // as sent, with the query
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QHash<QString, QString> params; // from ":name" segments of the route
    QString route;                  // the route pattern that matched

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    QString param(const QString &name) const { return params.value(name); }
};

struct HttpResponse
{
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    static HttpResponse json(const QByteArray &body, int status = 200);
    static HttpResponse text(const QByteArray &body, int status);
    static HttpResponse empty(int status);
};

// An open event stream (text/event-stream). Writing after the client left does nothing.
class EventStream final : public QObject
{
    Q_OBJECT
public:
    explicit EventStream(QTcpSocket *socket);
    bool isOpen() const;
    void send(const QByteArray &event, const QByteArray &data);
    // Writes the text as it stands (tests of clients that must cope with odd streams).
    void sendRaw(const QByteArray &text);
    void close();

signals:
    void closed();

private:
    QPointer<QTcpSocket> m_socket;
};

// Answers that a careful client must not take in full: a body far over any sane size, one that
// never ends, or one that comes a byte at a time. They are written as the connection drains, so
// the server itself holds little of them.
enum class Flood {
    None,
    Sized,   // 200 with `Content-Length: floodBytes`: the fault's body (or "{}"), then blanks
    Endless, // 200, chunked, blanks for as long as the client reads
    Trickle, // 200 announcing a megabyte, then one blank every `trickleMs`
};

struct Fault
{
    int status = 0;                 // answer with this status instead of the route's
    int delayMs = 0;                // wait before handling (the route runs after the delay)
    std::optional<QByteArray> body; // replace the body
    bool drop = false;              // close the connection without an answer, before handling
    bool dropAfterHandling = false; // run the route, then close without an answer
    int times = -1;                 // how many requests it applies to; -1 for all
    Flood flood = Flood::None;      // answer with a flood instead of the route's answer
    qint64 floodBytes = 0;          // Sized: the whole body's length
    int trickleMs = 100;            // Trickle: the pause between two bytes
};

class HttpServer final : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;
    using StreamHandler = std::function<void(const HttpRequest &, EventStream *)>;

    explicit HttpServer(QObject *parent = nullptr);
    ~HttpServer() override;

    // Listens on 127.0.0.1, or on another loopback address (two servers standing in for two hosts);
    // port 0 picks a free port. Returns the port, or 0 on failure or for an address off loopback.
    quint16 listen(quint16 port = 0,
                   const QHostAddress &address = QHostAddress(QHostAddress::LocalHost));
    quint16 port() const;
    QString baseUrl() const;
    // Stops listening and drops every open connection: the server is gone, as for a device that
    // lost its network. The base URL read before stays the one clients keep using.
    void stop();

    // Patterns are paths whose segments may be ":name" (one segment) or end in "*" (the rest).
    void route(const QString &method, const QString &pattern, Handler handler);
    void streamRoute(const QString &method, const QString &pattern, StreamHandler handler);

    // Faults apply to requests whose method matches and whose route pattern or path equals
    // `target`.
    void setFault(const QString &method, const QString &target, Fault fault);
    void clearFaults();

    QList<HttpRequest> requests() const { return m_log; }
    void clearRequests() { m_log.clear(); }
    int countRequests(const QString &method, const QString &pathOrRoute) const;

signals:
    void requestHandled(const QString &method, const QString &path, int status);

private:
    struct Route
    {
        QString method;
        QStringList segments;
        QString pattern;
        Handler handler;
        StreamHandler stream;
    };
    struct Connection;

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void handle(QTcpSocket *socket, HttpRequest request);
    void respond(QTcpSocket *socket, const HttpRequest &request);
    const Route *match(HttpRequest &request) const;
    std::optional<Fault> takeFault(const HttpRequest &request);
    static void write(QTcpSocket *socket, const HttpResponse &response);
    static void flood(QTcpSocket *socket, const Fault &fault);

    QTcpServer *m_server;
    QList<Route> m_routes;
    QList<std::pair<QString, std::pair<QString, Fault>>> m_faults;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<HttpRequest> m_log;
};

} // namespace tovu::standin
