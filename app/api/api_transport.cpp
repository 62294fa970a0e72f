#include "api_transport.h"

#include "test_seams.h"

#include "api_base.h"
#include "api_internal.h"

#include <QHttpMultiPart>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <coroutine>
#include <memory>

Q_LOGGING_CATEGORY(lcApi, "tovu.api")

namespace tovu {
namespace {

using std::chrono::milliseconds;

struct ProcessValues
{
    std::optional<QString> appVersion;
    std::optional<QString> deviceId;
    std::optional<QString> deviceToken;
};

ProcessValues &values()
{
    static ProcessValues v;
    return v;
}

double &timeoutScale()
{
    static double scale = 1.0;
    return scale;
}

UpdateRequired *&updateFlag()
{
    static UpdateRequired *flag = nullptr;
    return flag;
}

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

ApiFailure tooLarge(const QString &what, qsizetype cap)
{
    const QString megabytes = QString::number(double(cap) / (1024.0 * 1024.0), 'g', 3);
    return ApiFailure(QStringLiteral("answer too large: ") + what
                      + QStringLiteral(" sent more than ") + megabytes + QStringLiteral(" MB"));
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

QCoro::Task<HttpAnswer> exchange(QNetworkAccessManager *manager,
                                 HttpCall call,
                                 milliseconds timeout,
                                 Deadline deadline,
                                 void (*onHead)(int status))
{
    QNetworkRequest request(call.url);
    // Redirects are answers like any other: a token must not follow one to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : std::as_const(call.headers))
        request.setRawHeader(name, value);

    QNetworkReply *reply = nullptr;
    if (call.multipart) {
        reply = manager->sendCustomRequest(request, call.method, call.multipart);
        call.multipart->setParent(reply);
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

} // namespace

ApiRejected::ApiRejected(int status, std::optional<QString> error, std::optional<QString> code)
    : status(status)
    , error(std::move(error))
    , code(std::move(code))
    , m_what(text().toStdString())
{}

QString ApiRejected::text() const
{
    if (error)
        return *error;
    return QStringLiteral("Ошибка сервера (") + QString::number(status) + QLatin1Char(')');
}

ApiFailure::ApiFailure(const QString &message)
    : std::runtime_error(message.toStdString())
{}

ApiFailure ApiFailure::pathAndStatus(const QString &path, int status)
{
    return ApiFailure(path + QLatin1Char(' ') + QString::number(status));
}

ApiFailure ApiFailure::wordAndStatus(const QString &word, int status)
{
    return ApiFailure(word + QLatin1Char(' ') + QString::number(status));
}

std::optional<QString> appVersion()
{
    return values().appVersion;
}

void setAppVersion(std::optional<QString> version)
{
    values().appVersion = std::move(version);
}

std::optional<QString> currentDeviceId()
{
    return values().deviceId;
}

void setCurrentDeviceId(std::optional<QString> id)
{
    values().deviceId = std::move(id);
}

std::optional<QString> currentDeviceToken()
{
    return values().deviceToken;
}

void setCurrentDeviceToken(std::optional<QString> token)
{
    values().deviceToken = std::move(token);
}

UpdateRequired &UpdateRequired::instance()
{
    if (!updateFlag())
        updateFlag() = new UpdateRequired;
    return *updateFlag();
}

void UpdateRequired::resetForTesting()
{
    delete updateFlag();
    updateFlag() = new UpdateRequired;
}

void UpdateRequired::raise()
{
    if (m_value)
        return;
    m_value = true;
    emit changed();
}

UpdateRequired &updateRequired()
{
    return UpdateRequired::instance();
}

void HttpCall::setHeader(const QByteArray &name, const QByteArray &value)
{
    headers.removeIf(
        [&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

std::optional<QByteArray> HttpAnswer::header(const QByteArray &name) const
{
    for (const auto &[n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return std::nullopt;
}

void setApiTimeoutScale(double factor)
{
    timeoutScale() = factor > 0 ? factor : 1.0;
}

namespace {
const TestSeam processValuesSeam("API version, device, time-out scale, update flag", [] {
    setAppVersion(std::nullopt);
    setCurrentDeviceId(std::nullopt);
    setCurrentDeviceToken(std::nullopt);
    setApiTimeoutScale(1.0);
    UpdateRequired::resetForTesting();
});
} // namespace

qsizetype answerCap(AnswerFamily family)
{
    constexpr qsizetype MB = 1024 * 1024;
    switch (family) {
    case AnswerFamily::Ordinary:
        return 8 * MB;
    case AnswerFamily::MenuFeed:
        return 32 * MB;
    case AnswerFamily::Export:
        return 64 * MB;
    case AnswerFamily::Picture:
        return 16 * MB;
    }
    return 8 * MB;
}

milliseconds scaledTimeout(milliseconds timeout)
{
    return milliseconds(qMax<qint64>(1, qint64(double(timeout.count()) * timeoutScale())));
}

namespace {
void noteStatus(int status)
{
    if (status == 426)
        updateRequired().raise();
}
} // namespace

QCoro::Task<HttpAnswer> TovuHttp::send(HttpCall call, milliseconds timeout, Deadline deadline)
{
    if (const auto version = appVersion())
        call.setHeader("X-App-Version", version->toUtf8());
    // The token goes only to the current base's host, decided afresh for every request.
    if (const auto token = currentDeviceToken();
        token && call.url.host() == api_internal::apiHost())
        call.setHeader("Authorization", "Bearer " + token->toUtf8());

    PooledClient &pool = PooledClient::instance();
    pool.started();
    co_return co_await exchange(pool.manager(), std::move(call), timeout, deadline, &noteStatus);
}

QCoro::Task<HttpAnswer> TovuHttp::get(QUrl url, milliseconds timeout)
{
    co_return co_await send(HttpCall("GET", std::move(url)), timeout);
}

namespace {
HttpCall jsonCall(QByteArray method, QUrl url, QByteArray json)
{
    HttpCall call(std::move(method), std::move(url));
    call.body = std::move(json);
    call.setHeader("Content-Type", "application/json; charset=utf-8");
    return call;
}
} // namespace

QCoro::Task<HttpAnswer> TovuHttp::post(QUrl url, QByteArray json, milliseconds timeout)
{
    co_return co_await send(jsonCall("POST", std::move(url), std::move(json)), timeout);
}

QCoro::Task<HttpAnswer> TovuHttp::patch(QUrl url, QByteArray json, milliseconds timeout)
{
    co_return co_await send(jsonCall("PATCH", std::move(url), std::move(json)), timeout);
}

QCoro::Task<HttpAnswer> TovuHttp::put(QUrl url, QByteArray json, milliseconds timeout)
{
    co_return co_await send(jsonCall("PUT", std::move(url), std::move(json)), timeout);
}

QCoro::Task<HttpAnswer> TovuHttp::del(QUrl url,
                                      std::optional<QByteArray> json,
                                      milliseconds timeout)
{
    if (json)
        co_return co_await send(jsonCall("DELETE", std::move(url), std::move(*json)), timeout);
    co_return co_await send(HttpCall("DELETE", std::move(url)), timeout);
}

TovuHttp &tovuHttp()
{
    static TovuHttp client;
    return client;
}

QCoro::Task<HttpAnswer> sendOneShot(HttpCall call, milliseconds timeout, Deadline deadline)
{
    auto *manager = new QNetworkAccessManager;
    // The manager lives until its one reply is finished, a late one included.
    QObject::connect(manager, &QNetworkAccessManager::finished, manager, &QObject::deleteLater);
    co_return co_await exchange(manager, std::move(call), timeout, deadline, nullptr);
}

} // namespace tovu
