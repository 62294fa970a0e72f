#pragma once

// Building blocks shared by the API client's own source files (the routines, the operations and
// the operation groups that extend the client). Not for screens or services.

#include "api_transport.h"

#include <QDateTime>
#include <QString>

#include <boost/json.hpp>

#include <chrono>
#include <optional>

namespace tovu::api_internal {

inline constexpr std::chrono::milliseconds DefaultTimeout{6000};
inline constexpr std::chrono::milliseconds BytesTimeout{90000};

// The base that `apiBase` is not: the international base when it is the home-region base, else
// the home-region base.
QString otherRegionBase();
// The host of `apiBase`; the bearer token goes only there.
QString apiHost();

// The media type of an uploaded file, by the extension of its name: image/<subtype>.
QString imageMediaType(const QString &fileName);

// One identifier or free text percent-encoded so that it stays one path segment or one query
// value, whatever it holds. std::invalid_argument for "." and "..", which no encoding keeps apart
// from the path's own dot segments.
QString segment(const QString &value);
// One identifier as a query value: percent-encoded, so it cannot end the value or add a parameter.
QString queryValue(const QString &value);
// A URL query component: percent-encoded, a blank written as '+'.
QString queryComponent(const QString &value);

// A JSON request to `base` (the current `apiBase` when absent) followed by `path`.
HttpCall jsonCall(QByteArray method,
                  const QString &path,
                  const boost::json::object *body,
                  const std::optional<QString> &base = std::nullopt);
// Sends through the shared client.
QCoro::Task<HttpAnswer> shared(HttpCall call, std::chrono::milliseconds timeout = DefaultTimeout);
QCoro::Task<HttpAnswer> sharedGet(QString path,
                                  std::chrono::milliseconds timeout = DefaultTimeout,
                                  AnswerFamily family = AnswerFamily::Ordinary);

// The answer body as UTF-8 text; JsonFormatError when the bytes are not UTF-8.
QString utf8Text(const QByteArray &bytes);
// JsonFormatError on an empty body, a body that is not JSON, or bytes that are not UTF-8.
boost::json::value decodeAlways(const QByteArray &body);
// An empty body counts as absent; anything else must be JSON.
std::optional<boost::json::value> decodeUnlessEmpty(const QByteArray &body);
// Absent when the body is empty or cannot be decoded.
std::optional<boost::json::value> decodeLeniently(const QByteArray &body);

// The member, or a null value when absent (a reference that outlives the expression).
const boost::json::value &memberOrNull(const boost::json::object &object, std::string_view key);

// Which member of a refusal carries the server's explanation.
enum class ErrorText { MessageThenError, ErrorThenMessage, ErrorOnly };
// The refusal for an answer (absent or not an object: no text and no code). Members are written
// as text whatever their JSON kind.
ApiRejected rejection(int status,
                      const std::optional<boost::json::value> &answer,
                      ErrorText which,
                      bool withCode);

// A JSON write (POST, or PATCH and PUT as named) through the shared client with extra headers:
// any 2xx gives the answer object (an empty one when there is none), below 500 ApiRejected,
// 500 and above a plain failure with the path and status.
QCoro::Task<boost::json::object> sendJsonWrite(QString method,
                                               QString path,
                                               boost::json::object body,
                                               QList<std::pair<QByteArray, QByteArray>> headers);

// The strict read family: status 200 only, every other status a plain failure "<word> <status>".
QCoro::Task<HttpAnswer> strictGet(QString path, QString word);

// A date-time in the wire form: year-month-day, T, hour:minute:second.milliseconds, then "Z" for
// UTC; a local time is written without a zone designator.
QString wireTime(const QDateTime &time);

} // namespace tovu::api_internal
