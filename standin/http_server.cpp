/*
 * Accepts loopback connections, gathers the bytes of each in its own buffer, cuts whole HTTP
 * requests off the front and answers them from a table of routes. A parsed request is matched to a
 * route pattern, then logged, then checked against the scripted faults, which can drop the
 * connection, flood it, replace the answer or only delay it. Otherwise the route's handler makes
 * the response, or a stream route gets an EventStream. FloodWriter and EventStream objects are
 * children of their socket and are deleted with it. Routes and faults are searched in the order
 * they were added, so the earlier entry wins.
 */
#include "http_server.h"

#include "api_json.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace tovu::standin {
namespace {

// Largest Content-Length that parseRequest accepts: 33,554,432 bytes passes, one byte more is
// answered with 400.
constexpr qsizetype MaxRequestBytes = 32 * 1024 * 1024;

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 422:
        return "Unprocessable Entity";
    case 426:
        return "Upgrade Required";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Parses one complete request from the front of `buffer`; returns false while it is incomplete.
// Sets `bad` when the request cannot be read at all.
bool parseRequest(QByteArray &buffer, HttpRequest &out, bool &bad)
{
    // False with `bad` unset means "wait for more bytes". The buffer is cut only once the request
    // is complete, so an incomplete one is parsed again from its start at the next read.
    bad = false;
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        bad = buffer.size() > 64 * 1024;
        return false;
    }
    // Splitting at the line feed leaves a carriage return at the end of each line; trimmed() takes
    // it off.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() < 3) {
        bad = true;
        return false;
    }
    HttpRequest req;
    req.method = QString::fromLatin1(requestLine.at(0));
    req.rawPath = requestLine.at(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        req.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    qsizetype bodyStart = headerEnd + 4;
    QByteArray body;
    if (req.header("transfer-encoding").toLower().contains("chunked")) {
        // Worked example, counting from the body's start: in "5\r\nhello\r\n0\r\n\r\n" the first
        // size line ends at 1, so 1 + 2 + 5 + 2 = 10 bytes must be there and the next chunk starts
        // at 10. Its size line ends at 11, the size is 0, and the request ends at 11 + 4 = 15.
        qsizetype pos = bodyStart;
        while (true) {
            const qsizetype lineEnd = buffer.indexOf("\r\n", pos);
            if (lineEnd < 0)
                return false;
            bool ok = false;
            // The size is hexadecimal, and anything after a semicolon is a chunk extension, which
            // is ignored.
            const qsizetype size
                = buffer.mid(pos, lineEnd - pos).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok) {
                bad = true;
                return false;
            }
            if (buffer.size() < lineEnd + 2 + size + 2)
                return false;
            if (size == 0) {
                // no trailers expected from our clients
                bodyStart = lineEnd + 4;
                break;
            }
            body += buffer.mid(lineEnd + 2, size);
            pos = lineEnd + 2 + size + 2;
        }
        buffer.remove(0, bodyStart);
    } else {
        // A missing Content-Length reads as 0, so a plain GET is complete as soon as its headers
        // are.
        const qsizetype length = req.header("content-length").toLongLong();
        if (length < 0 || length > MaxRequestBytes) {
            bad = true;
            return false;
        }
        if (buffer.size() < bodyStart + length)
            return false;
        body = buffer.mid(bodyStart, length);
        buffer.remove(0, bodyStart + length);
    }
    req.body = body;
    // The host is there only to make a full URL that QUrl can split. The path is decoded, so
    // "/a%20b" becomes "/a b", while the query stays encoded so that an escaped "&" inside a value
    // does not split it.
    const QUrl url = QUrl::fromEncoded(QByteArray("http://localhost") + req.rawPath);
    req.path = url.path(QUrl::FullyDecoded);
    req.query = QUrlQuery(url.query(QUrl::FullyEncoded));
    out = std::move(req);
    return true;
}

// Compares segment by segment: "/orders/:id" takes "/orders/42" with id = "42", but not
// "/orders/42/items", as the counts differ. After a mismatch `params` may hold values from the
// segments that did fit; match() clears them when no route is found.
bool segmentsMatch(const QStringList &pattern,
                   const QStringList &path,
                   QHash<QString, QString> &params)
{
    params.clear();
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QString &p = pattern.at(i);
        if (p == QLatin1String("*")) {
            params.insert(QStringLiteral("*"), path.mid(i).join(QLatin1Char('/')));
            return true;
        }
        if (i >= path.size())
            return false;
        if (p.startsWith(QLatin1Char(':')))
            params.insert(p.mid(1), path.at(i));
        else if (p != path.at(i))
            return false;
    }
    return pattern.size() == path.size();
}

// Empty parts are dropped, so "/orders/" and "//orders" count as "/orders", in patterns and
// requests alike.
QStringList splitPath(const QString &path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Writes a flood onto one connection, a piece whenever what was written before has mostly gone,
// until the body is complete or the client has left.
class FloodWriter final : public QObject
{
public:
    FloodWriter(QTcpSocket *socket, const Fault &fault)
        : QObject(socket)
        , m_socket(socket)
        , m_kind(fault.flood)
        , m_left(fault.floodBytes)
    {
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n";
        QByteArray start = fault.body.value_or(QByteArrayLiteral("{}"));
        switch (m_kind) {
        case Flood::Sized:
            // The announced length is the whole of `m_left`, taken before the opening text is
            // subtracted, so text and blanks together add up to it. With floodBytes = 1 the
            // default "{}" is cut to "{" and no blanks follow.
            head += "Content-Length: " + QByteArray::number(m_left) + "\r\n\r\n";
            start.truncate(qsizetype(qMin<qint64>(start.size(), m_left)));
            m_left -= start.size();
            socket->write(head + start);
            break;
        case Flood::Endless:
            head += "Transfer-Encoding: chunked\r\n\r\n";
            socket->write(head + chunk(start));
            break;
        case Flood::Trickle: {
            // The timer sets the pace here, not the drain of the socket, so more() is not
            // connected. At the default 100 ms a blank, the announced megabyte would take about 29
            // hours.
            head += "Content-Length: 1048576\r\n\r\n";
            socket->write(head);
            auto *timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, [this] {
                if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
                    m_socket->write(" ");
            });
            timer->start(fault.trickleMs);
            return;
        }
        case Flood::None:
            return;
        }
        // Each bytesWritten signal tops the socket up again; the direct call gets the first blanks
        // going.
        connect(socket, &QTcpSocket::bytesWritten, this, &FloodWriter::more);
        more();
    }

private:
    static constexpr qsizetype Piece = 64 * 1024;

    // Frames data for chunked transfer, with the length in hexadecimal: a piece of 65536 blanks
    // goes out as "10000", a line break, the blanks and another line break.
    static QByteArray chunk(const QByteArray &data)
    {
        return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
    }

    void more()
    {
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        static const QByteArray blanks(Piece, ' ');
        // Stops filling once 256 KiB wait in the socket. Without this bound an Endless flood would
        // loop here forever and pile up memory, since nothing drains until control returns to the
        // event loop.
        while (m_socket->bytesToWrite() < 4 * Piece) {
            if (m_kind == Flood::Endless) {
                m_socket->write(chunk(blanks));
                continue;
            }
            if (m_left <= 0)
                return;
            const qsizetype n = qsizetype(qMin<qint64>(Piece, m_left));
            m_socket->write(blanks.constData(), n);
            m_left -= n;
        }
    }

    QPointer<QTcpSocket> m_socket;
    Flood m_kind;
    // Bytes a Sized flood still owes; the other kinds do not count down.
    qint64 m_left;
};

} // namespace

HttpResponse HttpResponse::json(const QByteArray &body, int status)
{
    return {status, {{"Content-Type", "application/json; charset=utf-8"}}, body};
}

HttpResponse HttpResponse::text(const QByteArray &body, int status)
{
    return {status, {{"Content-Type", "text/plain; charset=utf-8"}}, body};
}

HttpResponse HttpResponse::empty(int status)
{
    return {status, {}, {}};
}

// The stream is a child of its socket and goes when the socket is deleted after disconnecting, so
// whoever keeps the pointer must let go of it at closed().
EventStream::EventStream(QTcpSocket *socket)
    : QObject(socket)
    , m_socket(socket)
{
    connect(socket, &QTcpSocket::disconnected, this, &EventStream::closed);
}

bool EventStream::isOpen() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void EventStream::send(const QByteArray &event, const QByteArray &data)
{
    if (!isOpen())
        return;
    QByteArray chunk;
    if (!event.isEmpty())
        chunk += "event: " + event + '\n';
    // Each line of the data needs its own "data: " prefix: "a\nb" is sent as two data lines, which
    // the client joins again. The blank line added after the loop ends the event.
    for (const QByteArray &line : data.split('\n'))
        chunk += "data: " + line + '\n';
    chunk += '\n';
    sendRaw(chunk);
}

void EventStream::sendRaw(const QByteArray &text)
{
    // Empty text must not be written: a chunk of length zero is the end mark of chunked transfer
    // and would finish the stream.
    if (!isOpen() || text.isEmpty())
        return;
    m_socket->write(QByteArray::number(text.size(), 16) + "\r\n" + text + "\r\n");
    m_socket->flush();
}

void EventStream::close()
{
    if (isOpen()) {
        // The zero chunk tells the client that the stream ended properly; disconnectFromHost()
        // then closes once the waiting bytes are out.
        m_socket->write("0\r\n\r\n");
        m_socket->disconnectFromHost();
    }
}

HttpServer::HttpServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
}

HttpServer::~HttpServer() = default;

quint16 HttpServer::listen(quint16 port, const QHostAddress &address)
{
    if (!address.isLoopback() || !m_server->listen(address, port))
        return 0;
    // Asks the server for the port instead of returning the argument, which may have been 0.
    return m_server->serverPort();
}

void HttpServer::stop()
{
    m_server->close();
    // Accepted sockets are children of the QTcpServer, so this finds them all. abort() triggers
    // the disconnected handler at once, but that handler only schedules deletion, so the pointers
    // in the list stay valid during the loop.
    const auto sockets = m_server->findChildren<QTcpSocket *>();
    for (QTcpSocket *socket : sockets)
        socket->abort();
}

quint16 HttpServer::port() const
{
    return m_server->serverPort();
}

QString HttpServer::baseUrl() const
{
    return QStringLiteral("http://%1:%2").arg(m_server->serverAddress().toString()).arg(port());
}

void HttpServer::route(const QString &method, const QString &pattern, Handler handler)
{
    // A route has either a handler or a stream handler, the other left empty; respond() tells the
    // two kinds apart by that.
    m_routes.append({method, splitPath(pattern), pattern, std::move(handler), {}});
}

void HttpServer::streamRoute(const QString &method, const QString &pattern, StreamHandler handler)
{
    m_routes.append({method, splitPath(pattern), pattern, {}, std::move(handler)});
}

void HttpServer::setFault(const QString &method, const QString &target, Fault fault)
{
    m_faults.append({method, {target, fault}});
}

void HttpServer::clearFaults()
{
    m_faults.clear();
}

// Counts what the log holds, including requests whose answer a fault dropped. A pattern such as
// "/orders/:id" counts the requests for all ids, a plain path only its own.
int HttpServer::countRequests(const QString &method, const QString &pathOrRoute) const
{
    int n = 0;
    for (const auto &r : m_log)
        if (r.method == method && (r.path == pathOrRoute || r.route == pathOrRoute))
            ++n;
    return n;
}

void HttpServer::onNewConnection()
{
    // One signal can stand for several waiting connections, hence the loop.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The buffer is keyed by the socket's address, which a later socket may get again, so
            // the entry must go with the connection. deleteLater() is needed because the socket is
            // still emitting this signal.
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void HttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // One read may bring part of a request or several at once, so parsing goes on until the buffer
    // holds no whole request.
    while (true) {
        HttpRequest request;
        bool bad = false;
        if (!parseRequest(buffer, request, bad)) {
            if (bad) {
                write(socket, HttpResponse::text("bad request", 400));
                // Unlike abort(), this lets the 400 answer go out before the connection closes.
                socket->disconnectFromHost();
            }
            return;
        }
        handle(socket, std::move(request));
    }
}

// Fills in `params` and `route` of the request as it searches. The pointer returned points into
// `m_routes`, so it must not be kept while routes may be added.
const HttpServer::Route *HttpServer::match(HttpRequest &request) const
{
    const QStringList path = splitPath(request.path);
    for (const auto &r : m_routes) {
        if (r.method != request.method)
            continue;
        if (segmentsMatch(r.segments, path, request.params)) {
            request.route = r.pattern;
            return &r;
        }
    }
    request.params.clear();
    return nullptr;
}

std::optional<Fault> HttpServer::takeFault(const HttpRequest &request)
{
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        auto &[method, target] = m_faults[i];
        if (method != request.method
            || (target.first != request.path && target.first != request.route))
            continue;
        // Copied before the count goes down, because removeAt() destroys the entry. With times = 2
        // the first request leaves 1 and the second removes the fault; a count that is not
        // positive is never used up.
        Fault f = target.second;
        if (target.second.times > 0 && --target.second.times == 0)
            m_faults.removeAt(i);
        return f;
    }
    return std::nullopt;
}

void HttpServer::handle(QTcpSocket *socket, HttpRequest request)
{
    // Must come first: the log and takeFault() both use the route pattern that match() writes into
    // the request.
    match(request);
    m_log.append(request);
    const auto fault = takeFault(request);
    // The client may leave during a delay and the socket be deleted; the guard then turns null and
    // the answer is skipped.
    QPointer<QTcpSocket> guard(socket);
    auto finish = [this, guard, request, fault]() {
        if (!guard)
            return;
        if (fault && fault->drop) {
            guard->abort();
            return;
        }
        if (fault && fault->dropAfterHandling) {
            // The server did the work, but its answer never arrives.
            HttpRequest copy = request;
            // Matched again at answer time, since the first match may lie a whole delay back.
            // Stream routes have no handler and are simply cut off.
            const Route *route = match(copy);
            if (route && route->handler) {
                try {
                    route->handler(copy);
                } catch (const std::exception &) {
                }
            }
            guard->abort();
            return;
        }
        if (fault && fault->flood != Flood::None) {
            flood(guard, *fault);
            // Reported when the flood starts, not when it ends.
            emit requestHandled(request.method, request.path, 200);
            return;
        }
        // The route does not run here. A fault with only a status sends an empty body, one with
        // only a body sends it with 200.
        if (fault && (fault->status || fault->body)) {
            const HttpResponse r = HttpResponse::json(fault->body.value_or(QByteArray()),
                                                      fault->status ? fault->status : 200);
            write(guard, r);
            emit requestHandled(request.method, request.path, r.status);
            return;
        }
        respond(guard, request);
    };
    // The fault was already taken when the request arrived, so a delayed request uses up its count
    // before it is answered.
    if (fault && fault->delayMs > 0)
        QTimer::singleShot(fault->delayMs, this, finish);
    else
        finish();
}

void HttpServer::respond(QTcpSocket *socket, const HttpRequest &request)
{
    HttpRequest copy = request;
    const Route *route = match(copy);
    if (!route) {
        write(socket, HttpResponse::json(R"({"message":"not found"})", 404));
        emit requestHandled(request.method, request.path, 404);
        return;
    }
    if (route->stream) {
        // Written by hand because write() would add a Content-Length, and a stream has none.
        // EventStream frames its text to fit the chunked coding announced here.
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
            "Transfer-Encoding: chunked\r\n\r\n");
        socket->flush();
        route->stream(copy, new EventStream(socket));
        return;
    }
    HttpResponse response;
    // An exception must not travel on into Qt's event loop, so it becomes a 500 answer with its
    // message.
    try {
        response = route->handler(copy);
    } catch (const std::exception &e) {
        response
            = HttpResponse::json(json::toBytes(boost::json::object{
                                     {"message", std::string("stand-in failure: ") + e.what()}}),
                                 500);
    }
    write(socket, response);
    emit requestHandled(request.method, request.path, response.status);
}

void HttpServer::flood(QTcpSocket *socket, const Fault &fault)
{
    // The new object needs no owner here: its constructor makes it a child of the socket.
    if (socket && socket->state() == QAbstractSocket::ConnectedState)
        new FloodWriter(socket, fault);
}

void HttpServer::write(QTcpSocket *socket, const HttpResponse &response)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
                     + reason(response.status) + "\r\n";
    bool hasType = false;
    for (const auto &[name, value] : response.headers) {
        out += name + ": " + value + "\r\n";
        hasType |= name.toLower() == "content-type";
    }
    if (!hasType && !response.body.isEmpty())
        out += "Content-Type: application/json; charset=utf-8\r\n";
    // The connection stays open after the answer, so the client needs this length, even 0, to know
    // where the body ends.
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
    out += response.body;
    socket->write(out);
    socket->flush();
}

} // namespace tovu::standin
