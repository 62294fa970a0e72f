#include "standin_server.h"

namespace tovu::standin {

namespace {
// The till's data whose writes the change stream announces: orders (with their item and order
// statuses, pre-checks and merges), tables and their tabs, and shifts with their cash.
bool announcesChange(const QString &method, const QString &path, int status)
{
    if (method == QLatin1String("GET") || status < 200 || status >= 300)
        return false;
    for (const char *prefix : {"/api/orders", "/api/tables", "/api/shifts"}) {
        const QLatin1String p(prefix);
        if (path == p || path.startsWith(p + QLatin1Char('/')))
            return true;
    }
    return false;
}
} // namespace

void StandinServer::notifyChange()
{
    m_streams.removeIf([](const QPointer<EventStream> &s) { return !s || !s->isOpen(); });
    for (const auto &stream : std::as_const(m_streams))
        stream->send("change", "{}");
}

int StandinServer::openEventStreams() const
{
    int n = 0;
    for (const auto &s : m_streams)
        n += s && s->isOpen();
    return n;
}

void StandinServer::closeEventStreams()
{
    const auto streams = std::exchange(m_streams, {});
    for (const auto &stream : streams)
        if (stream)
            stream->close();
}

void registerEventRoutes(StandinServer &server)
{
    StandinServer *s = &server;
    // The stream carries no token, as the till sends it; it tells nothing but that something
    // changed.
    server.http().streamRoute(QStringLiteral("GET"),
                              QStringLiteral("/api/pos/:locationId/events"),
                              [s](const HttpRequest &r, EventStream *stream) {
                                  if (r.param(QStringLiteral("locationId")) != s->locationId()) {
                                      stream->close();
                                      return;
                                  }
                                  s->m_streams.append(QPointer<EventStream>(stream));
                                  stream->send("ready", "{}");
                              });
    QObject::connect(&server.http(),
                     &HttpServer::requestHandled,
                     s,
                     [s](const QString &method, const QString &path, int status) {
                         if (announcesChange(method, path, status))
                             s->notifyChange();
                     });
}

} // namespace tovu::standin
