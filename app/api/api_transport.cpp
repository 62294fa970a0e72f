/*
 * Stamps the process-wide version and device token on API requests and hands them to the exchange
 * behind httpExchangeHook, which does the actual sending. The verb helpers all end in
 * TovuHttp::send, which reads the stored values afresh for each request and passes noteStatus
 * along so that a 426 raises the update-required flag. sendOneShot uses the same hook without the
 * stamping or the status callback. The values, the time-out scale and the flag live in
 * function-local statics, which the test seam puts back together.
 */
#include "api_transport.h"

#include "network_module.h"
#include "test_seams.h"

#include "api_base.h"
#include "api_internal.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcApi, "tovu.api")

namespace tovu {
namespace {

using std::chrono::milliseconds;

// An unset value means that send leaves out the matching header. deviceId is not stamped on
// requests.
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

} // namespace

// m_what is declared after status and error, so text() reads members that are already set; moving
// it up in the class would break this.
ApiRejected::ApiRejected(int status, std::optional<QString> error, std::optional<QString> code)
    : status(status)
    , error(std::move(error))
    , code(std::move(code))
    , m_what(text().toStdString())
{}

QString ApiRejected::text() const
{
    // An explanation that is present but empty is returned as it is. Only a missing one gives the
    // fallback, which ends in "(503)" for status 503.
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

// References taken from instance() earlier dangle after this, and connections to changed() are
// gone, so both must be taken again.
void UpdateRequired::resetForTesting()
{
    delete updateFlag();
    updateFlag() = new UpdateRequired;
}

void UpdateRequired::raise()
{
    if (m_value)
        return;
    // Set before the signal, so a slot sees value() as true and a nested raise() returns at once.
    // changed() thus comes at most once per object.
    m_value = true;
    emit changed();
}

UpdateRequired &updateRequired()
{
    return UpdateRequired::instance();
}

void HttpCall::setHeader(const QByteArray &name, const QByteArray &value)
{
    // Replaces instead of adding: a caller's "authorization" gives way to the "Authorization" that
    // send stamps.
    headers.removeIf(
        [&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

// The first match wins when a header is repeated. A header with an empty value is still found,
// unlike an absent one.
std::optional<QByteArray> HttpAnswer::header(const QByteArray &name) const
{
    for (const auto &[n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return std::nullopt;
}

void setApiTimeoutScale(double factor)
{
    // Zero, negative and NaN factors all fall back to 1.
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
    case AnswerFamily::OfficeRead:
        // 100,000 products in a report are about 30 MB, a year of a busy venue's receipts more.
        return 96 * MB;
    case AnswerFamily::MenuFeed:
        return 32 * MB;
    case AnswerFamily::Export:
        return 64 * MB;
    case AnswerFamily::Picture:
        return 16 * MB;
    }
    // Reached only by a value outside the enumerators. Without a default label, compilers can warn
    // when a new family has no case.
    return 8 * MB;
}

milliseconds scaledTimeout(milliseconds timeout)
{
    // Fractions are cut off and the result is at least 1 ms: at a scale of 0.5, 15000 becomes
    // 7500, while 1 becomes 0 and is lifted to 1.
    return milliseconds(qMax<qint64>(1, qint64(double(timeout.count()) * timeoutScale())));
}

NetworkHook<HttpExchange> &httpExchangeHook()
{
    static NetworkHook<HttpExchange> hook;
    return hook;
}

namespace {
// Runs as a callback because a call that has already failed by time-out never gets to look at a
// status.
void noteStatus(int status)
{
    if (status == 426)
        updateRequired().raise();
}

// Without the network module nothing can be sent: the call fails as a connection that could not
// be made, which every caller already treats as "try again later".
ApiConnectionError noNetwork(const HttpCall &call)
{
    // Only the path is named, without the query, as in "connection failed: GET /orders: ...".
    return ApiConnectionError(
        QStringLiteral("connection failed: ") + QString::fromLatin1(call.method) + QLatin1Char(' ')
        + call.url.path() + QStringLiteral(": the network module could not be loaded"));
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

    // Checked before call is moved, since noNetwork still reads its method and address. Inside a
    // coroutine the throw reaches the caller at its co_await.
    HttpExchange *exchange = httpExchangeHook().get();
    if (!exchange)
        throw noNetwork(call);
    // The time-out goes on unscaled because the exchange scales it; scaling here too would turn a
    // factor of 0.5 into 0.25.
    co_return co_await exchange->pooled(std::move(call), timeout, deadline, &noteStatus);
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
    // A present but empty body still goes as JSON with its Content-Type; only nullopt sends a bare
    // DELETE.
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
    HttpExchange *exchange = httpExchangeHook().get();
    if (!exchange)
        throw noNetwork(call);
    co_return co_await exchange->oneShot(std::move(call), timeout, deadline);
}

} // namespace tovu
