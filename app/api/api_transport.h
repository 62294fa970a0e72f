#pragma once

// The transport of the server API: the failure types callers tell apart, the process-wide values
// the shared client stamps on requests, the update-required flag, and the two ways of sending a
// request (the shared, pooled client and a client made for one request). The exchanges themselves
// run in the network module (network_module.h), behind `HttpExchange`.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace tovu {

template<typename T>
class NetworkHook;

// The server refused the request.
class ApiRejected : public std::exception
{
public:
    explicit ApiRejected(int status,
                         std::optional<QString> error = std::nullopt,
                         std::optional<QString> code = std::nullopt);

    int status;
    std::optional<QString> error; // the server's explanation
    std::optional<QString> code;  // the server's machine-readable error code

    // `error` when present, else "Ошибка сервера (<status>)": what screens and the outbox show.
    QString text() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_what;
};

// A server failure, a time-out or a failed connection: the caller may try again later.
class ApiFailure : public std::runtime_error
{
public:
    explicit ApiFailure(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }

    // "<path with its query> <status>"
    static ApiFailure pathAndStatus(const QString &path, int status);
    // "<area word> <status>", e.g. "orders 503"
    static ApiFailure wordAndStatus(const QString &word, int status);
};

// The waiting call reached its deadline; the reply is ended and nothing of it is kept.
class ApiTimeout final : public ApiFailure
{
public:
    using ApiFailure::ApiFailure;
};

// No answer: the connection could not be made or broke off.
class ApiConnectionError final : public ApiFailure
{
public:
    using ApiFailure::ApiFailure;
};

// The answer was larger than its family's cap (see `answerCap`); the reply is ended. The server
// is reachable: the list asked for is too large to take.
class ApiAnswerTooLarge final : public ApiFailure
{
public:
    using ApiFailure::ApiFailure;
};

// The menu feed answered that this device was unlinked from its location.
class DeviceUnlinkedException final : public std::exception
{
public:
    const char *what() const noexcept override { return "device unlinked"; }
};

// Process-wide values of the API client, read and written on the UI thread only.
std::optional<QString> appVersion();
void setAppVersion(std::optional<QString> version);
std::optional<QString> currentDeviceId();
void setCurrentDeviceId(std::optional<QString> id);
std::optional<QString> currentDeviceToken();
void setCurrentDeviceToken(std::optional<QString> token);

// Set once the server has asked for a newer application (a 426 through the shared client); never
// reset within the process.
class UpdateRequired final : public QObject
{
    Q_OBJECT
public:
    static UpdateRequired &instance();
    // A fresh flag (tests).
    static void resetForTesting();

    bool value() const { return m_value; }
    void raise();

signals:
    void changed();

private:
    UpdateRequired() = default;
    bool m_value = false;
};

UpdateRequired &updateRequired();

// What kind of answer a call expects. Each family has its own cap on the answer's size (see
// `answerCap`): an answer over it ends the reply and fails the call as an ApiAnswerTooLarge.
enum class AnswerFamily {
    Ordinary,   // JSON answers of every call not named below
    OfficeRead, // the office's lists and reports: a large venue's catalogue, a year of receipts
    MenuFeed,   // the menu feed, the largest JSON document the server sends
    Export,     // server-built files: spreadsheets and other exports
    Picture,    // pictures by address
};

// The most bytes of an answer body the client takes for a call of `family`.
qsizetype answerCap(AnswerFamily family);

// One part of a multipart form body.
struct HttpFormPart
{
    QByteArray disposition; // the Content-Disposition value: `form-data; name="..."`
    QByteArray contentType; // none when empty
    QByteArray body;
};

// Not an aggregate on purpose: g++ 12 destroys aggregate temporaries twice when they are arguments
// inside a co_await expression.
struct HttpCall
{
    HttpCall() = default;
    HttpCall(QByteArray method, QUrl url)
        : method(std::move(method))
        , url(std::move(url))
    {}

    QByteArray method = "GET";
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // When not empty, sent as a multipart/form-data body instead of `body`; the transport sets the
    // Content-Type with the form's boundary.
    QList<HttpFormPart> form;
    AnswerFamily family = AnswerFamily::Ordinary;
    // When set, the reply ends once this object is destroyed and the call fails as an ApiFailure:
    // nothing waits for an answer that nobody will read.
    QPointer<QObject> owner;

    void setHeader(const QByteArray &name, const QByteArray &value);
};

struct HttpAnswer
{
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Case-insensitive lookup.
    std::optional<QByteArray> header(const QByteArray &name) const;
};

// What a time-out covers: the whole answer, or only its head (the body is then read in full
// without a deadline, within its family's cap). Either way a call that gives up on its reply, at
// the deadline, over the cap or when its owner goes, ends that reply: its connection is closed and
// goes back to the pool.
enum class Deadline { WholeAnswer, AnswerHead };

// Every time-out of the API client is multiplied by this factor (1 unless tests shorten them).
void setApiTimeoutScale(double factor);
std::chrono::milliseconds scaledTimeout(std::chrono::milliseconds timeout);

// Sends requests and reads their answers; the network module supplies it (network_module.h). Both
// ways scale `timeout` (scaledTimeout), hold the answer to its family's cap and end the reply
// when `call.owner` goes. They fail as ApiTimeout, ApiConnectionError or ApiFailure; a status of
// any kind is an answer. Requests go as they are: neither adds the shared client's headers.
class HttpExchange
{
public:
    virtual ~HttpExchange() = default;
    // Through the one pooled client of the process. `onStatus`, when given, is called with the
    // status as soon as the answer's head has come, a late answer's too.
    virtual QCoro::Task<HttpAnswer> pooled(HttpCall call,
                                           std::chrono::milliseconds timeout,
                                           Deadline deadline,
                                           void (*onStatus)(int status))
        = 0;
    // Through a client made for this one request and closed after it.
    virtual QCoro::Task<HttpAnswer> oneShot(HttpCall call,
                                            std::chrono::milliseconds timeout,
                                            Deadline deadline)
        = 0;
};
NetworkHook<HttpExchange> &httpExchangeHook();

// The shared client: stamps `X-App-Version` and, for the current base's host, the bearer token,
// and raises the update-required flag on a 426. Requests go through the one pooled client of the
// process, whose idle connections close after 90 s.
class TovuHttp final
{
public:
    QCoro::Task<HttpAnswer> send(HttpCall call,
                                 std::chrono::milliseconds timeout,
                                 Deadline deadline = Deadline::WholeAnswer);

    QCoro::Task<HttpAnswer> get(QUrl url, std::chrono::milliseconds timeout);
    QCoro::Task<HttpAnswer> post(QUrl url, QByteArray json, std::chrono::milliseconds timeout);
    QCoro::Task<HttpAnswer> patch(QUrl url, QByteArray json, std::chrono::milliseconds timeout);
    QCoro::Task<HttpAnswer> put(QUrl url, QByteArray json, std::chrono::milliseconds timeout);
    QCoro::Task<HttpAnswer> del(QUrl url,
                                std::optional<QByteArray> json,
                                std::chrono::milliseconds timeout);
};

TovuHttp &tovuHttp();

// A request sent without the shared client: a client made for this one request and closed after
// it, without the version and token headers; a 426 to it changes nothing.
QCoro::Task<HttpAnswer> sendOneShot(HttpCall call,
                                    std::chrono::milliseconds timeout,
                                    Deadline deadline = Deadline::WholeAnswer);

} // namespace tovu
