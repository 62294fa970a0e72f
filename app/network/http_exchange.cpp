// HTTP exchanges (api_transport.h): the network module's side of the API client. The pooled client
// of the process and the clients made for one request, the waits with their deadlines, the caps
// on answers, and multipart forms.

#include "api_transport.h"
#include "network_module.h"

#include <QHttpMultiPart>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <coroutine>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcApi)

namespace tovu {
namespace {

using std::chrono::milliseconds;

// Waits for a reply's head (or its end) or a deadline, whichever comes first. Resumes the waiting
// coroutine exactly once; a wait that goes before it settled leaves nothing behind.
class ReplyWait
{
public:
    ReplyWait(QNetworkReply *reply, milliseconds timeout, bool headIsEnough)
        : m_reply(reply)
        , m_timeout(timeout)
        , m_headIsEnough(headIsEnough)
    {}
    // co_await works on a copy, made before it waits; the copy is what the signals resume.
    ReplyWait(const ReplyWait &) = default;
    ~ReplyWait() { release(); }

    bool await_ready() const { return m_reply->isFinished() || (m_headIsEnough && hasHead()); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_handle = handle;
        m_finished = QObject::connect(
            m_reply, &QNetworkReply::finished, m_reply, [this] { settle(false); });
        if (m_headIsEnough)
            m_head = QObject::connect(m_reply, &QNetworkReply::metaDataChanged, m_reply, [this] {
                if (hasHead())
                    settle(false);
            });
        if (m_timeout.count() >= 0) {
            m_timer = new QTimer;
            m_timer->setSingleShot(true);
            QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { settle(true); });
            m_timer->start(m_timeout);
        }
    }

    // False when the deadline came first.
    bool await_resume() const { return !m_timedOut; }

private:
    bool hasHead() const
    {
        return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    }

    void release()
    {
        QObject::disconnect(m_finished);
        QObject::disconnect(m_head);
        if (m_timer) {
            m_timer->stop();
            m_timer->deleteLater();
            m_timer = nullptr;
        }
    }

    void settle(bool timedOut)
    {
        if (m_settled)
            return;
        m_settled = true;
        m_timedOut = timedOut;
        release();
        m_handle.resume();
    }

    QNetworkReply *m_reply;
    milliseconds m_timeout;
    bool m_headIsEnough;
    std::coroutine_handle<> m_handle;
    QMetaObject::Connection m_finished;
    QMetaObject::Connection m_head;
    QTimer *m_timer = nullptr;
    bool m_settled = false;
    bool m_timedOut = false;
};

// Holds a reply for the call waiting on it. The body is taken out of the reply as it arrives, so
// nothing buffers more than the family's cap; an answer announced or grown over the cap, or an
// owner that goes, ends the reply at once. Whichever way the call ends, a reply still running is
// ended with it, and its connection leaves the pool's set of busy ones.
class ReplyHold
{
public:
    ReplyHold(QNetworkReply *reply, qsizetype cap, QObject *owner)
        : m_reply(reply)
        , m_cap(cap)
    {
        // The client's reading thread waits while this much is unread, so what it buffers ahead
        // of the checks below stays small however fast the server sends.
        reply->setReadBufferSize(ReadAhead);
        m_connections << QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] {
            const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > m_cap)
                end(m_tooLarge);
        });
        m_connections << QObject::connect(
            reply, &QNetworkReply::readyRead, reply, [this] { drain(); });
        // Later, not while the owner is half destroyed: the waiting call, once resumed, may well
        // be one of its own. By then this hold may have gone with its call.
        if (owner)
            m_connections << QObject::connect(
                owner,
                &QObject::destroyed,
                reply,
                [this, alive = m_alive] {
                    if (*alive)
                        end(m_ownerGone);
                },
                Qt::QueuedConnection);
    }
    ReplyHold(const ReplyHold &) = delete;
    ReplyHold &operator=(const ReplyHold &) = delete;
    ~ReplyHold()
    {
        *m_alive = false;
        for (const auto &c : std::as_const(m_connections))
            QObject::disconnect(c);
        if (m_reply && !m_reply->isFinished())
            m_reply->abort();
    }

    bool tooLarge() const { return m_tooLarge; }
    bool ownerGone() const { return m_ownerGone; }

    QByteArray takeBody()
    {
        drain();
        return std::move(m_body);
    }

private:
    static constexpr qint64 ReadAhead = 1024 * 1024;

    void drain()
    {
        if (m_tooLarge || m_ownerGone || !m_reply)
            return;
        const qint64 available = m_reply->bytesAvailable();
        if (available <= 0)
            return;
        if (m_body.size() + available > m_cap) {
            end(m_tooLarge);
            return;
        }
        m_body += m_reply->readAll();
    }

    // Ends the reply at once, so that nothing more of it is buffered. Ending it resumes the
    // waiting call, which may leave and take this hold with it: nothing here runs after abort().
    void end(bool &why)
    {
        if (m_tooLarge || m_ownerGone || !m_reply)
            return;
        why = true;
        m_body = QByteArray();
        m_reply->abort();
    }

    QPointer<QNetworkReply> m_reply;
    qsizetype m_cap;
    QByteArray m_body;
    QList<QMetaObject::Connection> m_connections;
    bool m_tooLarge = false;
    bool m_ownerGone = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

ApiAnswerTooLarge tooLarge(const QString &what, qsizetype cap)
{
    const QString megabytes = QString::number(double(cap) / (1024.0 * 1024.0), 'g', 3);
    return ApiAnswerTooLarge(QStringLiteral("answer too large: ") + what
                             + QStringLiteral(" sent more than ") + megabytes
                             + QStringLiteral(" MB"));
}

// The process-wide pooled client: one manager for the life of the process (never destroyed, so
// nothing of it runs after the application object is gone). Its connections stay open between
// requests; once no request has been under way for 90 s they are closed.
class PooledClient final
{
public:
    static PooledClient &instance()
    {
        static PooledClient *client = new PooledClient;
        return *client;
    }

    QNetworkAccessManager *manager() { return m_manager; }

    void started()
    {
        ++m_inFlight;
        m_idle->stop();
    }

    void finished()
    {
        if (--m_inFlight == 0)
            m_idle->start(scaledTimeout(std::chrono::seconds(90)));
    }

private:
    PooledClient()
        : m_manager(new QNetworkAccessManager)
        , m_idle(new QTimer(m_manager))
    {
        m_idle->setSingleShot(true);
        // Every reply ends with this signal, late ones included.
        QObject::connect(
            m_manager, &QNetworkAccessManager::finished, m_manager, [this] { finished(); });
        QObject::connect(m_idle, &QTimer::timeout, m_manager, [this] {
            if (m_inFlight == 0)
                m_manager->clearConnectionCache();
        });
    }

    QNetworkAccessManager *m_manager;
    QTimer *m_idle;
    int m_inFlight = 0;
};

bool isConnectionError(QNetworkReply::NetworkError error)
{
    // The connection errors (refused, closed, timed out...); errors for 4xx and 5xx answers carry
    // a status and are answers like any other.
    const int e = int(error);
    return e >= 1 && e < 100;
}

// The form as a multipart body, and its Content-Type with the body's boundary on the call.
QHttpMultiPart *multipartForm(HttpCall &call)
{
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const HttpFormPart &part : std::as_const(call.form)) {
        QHttpPart http;
        http.setHeader(QNetworkRequest::ContentDispositionHeader, part.disposition);
        if (!part.contentType.isEmpty())
            http.setHeader(QNetworkRequest::ContentTypeHeader, part.contentType);
        http.setBody(part.body);
        multipart->append(http);
    }
    call.setHeader("Content-Type", "multipart/form-data; boundary=" + multipart->boundary());
    return multipart;
}

QCoro::Task<HttpAnswer> exchange(QNetworkAccessManager *manager,
                                 HttpCall call,
                                 milliseconds timeout,
                                 Deadline deadline,
                                 void (*onHead)(int status))
{
    QHttpMultiPart *multipart = call.form.isEmpty() ? nullptr : multipartForm(call);
    QNetworkRequest request(call.url);
    // Redirects are answers like any other: a token must not follow one to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : std::as_const(call.headers))
        request.setRawHeader(name, value);

    QNetworkReply *reply = nullptr;
    if (multipart) {
        reply = manager->sendCustomRequest(request, call.method, multipart);
        multipart->setParent(reply);
    } else if (call.method == "GET") {
        reply = manager->get(request);
    } else if (call.method == "DELETE" && call.body.isEmpty()) {
        reply = manager->deleteResource(request);
    } else {
        reply = manager->sendCustomRequest(request, call.method, call.body);
    }
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    if (onHead) {
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, onHead] {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.isValid())
                onHead(status.toInt());
        });
    }

    const QString what = QString::fromLatin1(call.method) + QLatin1Char(' ') + call.url.path();
    const milliseconds limit = scaledTimeout(timeout);
    const qsizetype cap = answerCap(call.family);
    // Named objects: they must stay put in the frame while the reply's signals point at them. The
    // hold is made first so that it goes last, ending a reply the call no longer waits for.
    ReplyHold hold(reply, cap, call.owner.data());
    ReplyWait first(reply, limit, deadline == Deadline::AnswerHead);
    const bool inTime = co_await first;
    if (!inTime) {
        qCDebug(lcApi) << "time-out:" << what;
        throw ApiTimeout(QStringLiteral("time-out after %1 ms: ").arg(limit.count()) + what);
    }
    if (!reply->isFinished()) {
        ReplyWait rest(reply, milliseconds(-1), false);
        co_await rest;
    }
    if (hold.tooLarge())
        throw tooLarge(what, cap);
    if (hold.ownerGone())
        throw ApiFailure(QStringLiteral("cancelled: ") + what);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || isConnectionError(reply->error()))
        throw ApiConnectionError(QStringLiteral("connection failed: ") + what + QStringLiteral(": ")
                                 + reply->errorString());
    HttpAnswer answer;
    answer.status = status.toInt();
    for (const auto &[name, value] : reply->rawHeaderPairs())
        answer.headers.append({name, value});
    answer.body = hold.takeBody();
    if (hold.tooLarge())
        throw tooLarge(what, cap);
    co_return answer;
}

class NetworkHttpExchange final : public HttpExchange
{
public:
    QCoro::Task<HttpAnswer> pooled(HttpCall call,
                                   milliseconds timeout,
                                   Deadline deadline,
                                   void (*onStatus)(int status)) override
    {
        PooledClient &pool = PooledClient::instance();
        pool.started();
        co_return co_await exchange(pool.manager(), std::move(call), timeout, deadline, onStatus);
    }

    QCoro::Task<HttpAnswer> oneShot(HttpCall call, milliseconds timeout, Deadline deadline) override
    {
        auto *manager = new QNetworkAccessManager;
        // The manager lives until its one reply is finished, a late one included.
        QObject::connect(manager, &QNetworkAccessManager::finished, manager, &QObject::deleteLater);
        co_return co_await exchange(manager, std::move(call), timeout, deadline, nullptr);
    }
};

const SuppliedBy<HttpExchange, NetworkHttpExchange> supplied(httpExchangeHook());

} // namespace
} // namespace tovu
