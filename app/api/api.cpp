/*
 * Turns a path and its arguments into an HTTP call, and the answer into a JSON object, a list, raw
 * bytes or an exception. jsonCall builds the request, which goes out through the shared client;
 * the multipart upload builds its own call and uses a one-shot send instead. The status and the
 * decoded body then decide the result. The object, write, file, delete and upload routines throw
 * ApiRejected below 500 and ApiFailure from 500 up, while getList and strictGet throw ApiFailure
 * for any status but 200. The base address is read when a call is built, so a later change of base
 * does not touch it.
 */
#include "api.h"

#include "api_internal.h"
#include "api_json.h"

#include <QStringDecoder>

#include <stdexcept>

namespace tovu {

using namespace api_internal;

TovuApi::TovuApi(QString locationId)
    : m_locationId(std::move(locationId))
{}

QCoro::Task<boost::json::object> TovuApi::getMap(QString path, AnswerFamily family)
{
    const HttpAnswer answer = co_await sharedGet(path, DefaultTimeout, family);
    // Decoded before the status is looked at, so a body that is not JSON raises the parser's error
    // whatever the status was.
    auto decoded = decodeUnlessEmpty(answer.body);
    // Moved out: a copy of a long list's answer costs as much as reading it.
    if (answer.status == 200 && decoded && decoded->is_object())
        co_return std::move(decoded->get_object());
    // A 200 with an empty body or a non-object also ends here and is thrown as ApiRejected
    // carrying status 200.
    if (answer.status < 500)
        throw rejection(answer.status, decoded, ErrorText::MessageThenError, true);
    throw ApiFailure::pathAndStatus(path, answer.status);
}

QCoro::Task<boost::json::array> TovuApi::getList(QString path,
                                                 std::optional<QString> key,
                                                 AnswerFamily family)
{
    const HttpAnswer answer = co_await sharedGet(path, DefaultTimeout, family);
    // The body is not read for a failed list: a 404 and a 503 both become ApiFailure, with no
    // server text.
    if (answer.status != 200)
        throw ApiFailure::pathAndStatus(path, answer.status);
    boost::json::value decoded = decodeAlways(answer.body);
    // Moved out once checked: a copy of a long list costs as much as reading it.
    if (key && decoded.is_object()) {
        // A key matters only when the answer is an object; a bare list is accepted with or without
        // one.
        const std::string name = key->toStdString();
        auto &object = decoded.get_object();
        const auto it = object.find(name);
        // A missing or null member counts as an empty list, so {"items":null} read with key
        // "items" gives [].
        if (it == object.end() || it->value().is_null())
            co_return boost::json::array();
        // Called for its check alone: get_array below requires that the value really is an array.
        json::asArray(it->value(), name);
        co_return std::move(it->value().get_array());
    }
    json::asArray(decoded, "answer");
    co_return std::move(decoded.get_array());
}

QCoro::Task<boost::json::object> TovuApi::send(QString method,
                                               QString path,
                                               boost::json::object body)
{
    co_return co_await sendJsonWrite(std::move(method), std::move(path), std::move(body), {});
}

QCoro::Task<boost::json::object> api_internal::sendJsonWrite(
    QString method,
    QString path,
    boost::json::object body,
    QList<std::pair<QByteArray, QByteArray>> headers)
{
    // The comparison is exact and POST is the fallback, so "patch" in lower case would be sent as
    // POST.
    const QByteArray verb = method == QLatin1String("PATCH") ? QByteArray("PATCH")
                            : method == QLatin1String("PUT") ? QByteArray("PUT")
                                                             : QByteArray("POST");
    // The body is serialised inside jsonCall, so the call keeps no pointer to this coroutine's own
    // copy.
    HttpCall httpCall = jsonCall(verb, path, &body);
    for (const auto &[name, value] : headers)
        httpCall.setHeader(name, value);
    const HttpAnswer answer = co_await shared(std::move(httpCall));
    const auto decoded = decodeUnlessEmpty(answer.body);
    if (answer.status >= 200 && answer.status < 300) {
        if (decoded && decoded->is_object())
            co_return decoded->get_object();
        // A 2xx without an object, such as an empty 204, is still a success. Callers that need a
        // member must check that it is there.
        co_return boost::json::object();
    }
    if (answer.status < 500)
        throw rejection(answer.status, decoded, ErrorText::MessageThenError, true);
    throw ApiFailure::pathAndStatus(path, answer.status);
}

// Gives callers outside this class the same encoding and the same refusal of dot segments that
// segment applies.
QString TovuApi::pathSegment(const QString &value)
{
    return segment(value);
}

QCoro::Task<QByteArray> TovuApi::getBytes(QString path)
{
    HttpCall call = jsonCall("GET", path, nullptr);
    call.family = AnswerFamily::Export;
    const HttpAnswer answer = co_await shared(std::move(call), BytesTimeout);
    // The bytes are handed over undecoded; JSON is expected only in a refusal.
    if (answer.status == 200)
        co_return answer.body;
    // Decoded leniently because an error body here need not be JSON: unreadable text still gives
    // ApiRejected, with the status alone.
    if (answer.status < 500)
        throw rejection(
            answer.status, decodeLeniently(answer.body), ErrorText::MessageThenError, true);
    throw ApiFailure::pathAndStatus(path, answer.status);
}

QCoro::Task<void> TovuApi::officeDelete(QString path)
{
    const HttpAnswer answer = co_await shared(jsonCall("DELETE", path, nullptr));
    // Exactly 200 succeeds. Any other status below 500, 204 included, is thrown as ApiRejected
    // with the text of "error" and no code.
    if (answer.status == 200)
        co_return;
    if (answer.status < 500)
        throw rejection(answer.status, decodeLeniently(answer.body), ErrorText::ErrorOnly, false);
    throw ApiFailure::pathAndStatus(path, answer.status);
}

namespace {

// A file name in a form-data header: quotes and line breaks percent-encoded, as browsers do, so
// that a name cannot end the header or add one.
QByteArray formDataFileName(const QString &fileName)
{
    QByteArray out;
    // Working byte by byte is sound in UTF-8: the bytes of a multi-byte character are all 0x80 or
    // above and cannot match these three. The name a"b becomes a%22b.
    for (const char c : fileName.toUtf8()) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

} // namespace

QCoro::Task<boost::json::object> TovuApi::upload(QString path,
                                                 QString userId,
                                                 QString fileName,
                                                 QByteArray content,
                                                 std::chrono::milliseconds timeout,
                                                 QString word)
{
    // Built by hand instead of through jsonCall, since the content travels as form parts and not
    // as a JSON body.
    HttpCall call("POST", QUrl(apiBase() + path, QUrl::TolerantMode));
    HttpFormPart user;
    user.disposition = "form-data; name=\"userId\"";
    user.body = userId.toUtf8();
    call.form.append(std::move(user));
    HttpFormPart file;
    file.disposition = "form-data; name=\"file\"; filename=\"" + formDataFileName(fileName) + '"';
    file.contentType = imageMediaType(fileName).toLatin1();
    file.body = std::move(content);
    call.form.append(std::move(file));
    const HttpAnswer answer = co_await sendOneShot(std::move(call), timeout, Deadline::AnswerHead);
    const auto decoded = decodeUnlessEmpty(answer.body);
    if (answer.status == 200 && decoded && decoded->is_object())
        co_return decoded->get_object();
    // As in getMap, a 200 without a JSON object is refused too. Only "error" supplies the text,
    // and no code is passed on.
    if (answer.status < 500)
        throw rejection(answer.status, decoded, ErrorText::ErrorOnly, false);
    throw ApiFailure::wordAndStatus(word, answer.status);
}

namespace api_internal {

// Only the text after the last dot counts, whatever its case: "Photo.JPG" gives image/jpeg and
// "a.b.png" gives image/png. A name without a dot or with an unlisted extension keeps the
// image/jpeg default; the content itself is not examined.
QString imageMediaType(const QString &fileName)
{
    static const std::pair<const char *, const char *> subtypes[] = {{"jpg", "jpeg"},
                                                                     {"jpeg", "jpeg"},
                                                                     {"png", "png"},
                                                                     {"webp", "webp"},
                                                                     {"gif", "gif"},
                                                                     {"heic", "heic"},
                                                                     {"heif", "heif"},
                                                                     {"bmp", "bmp"}};
    const QString lower = fileName.toLower();
    const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
    QString subtype = QStringLiteral("jpeg");
    if (dot >= 0) {
        const QString extension = lower.mid(dot + 1);
        for (const auto &[ext, sub] : subtypes)
            if (extension == QLatin1String(ext))
                subtype = QString::fromLatin1(sub);
    }
    return QStringLiteral("image/") + subtype;
}

QString segment(const QString &value)
{
    // A URL keeps "." and ".." as dot segments even when encoded, and servers resolve them: such a
    // value would name another route.
    if (value == QLatin1String(".") || value == QLatin1String(".."))
        throw std::invalid_argument("not an identifier: " + value.toStdString());
    // Slashes are encoded as well, so a value cannot split into two segments: "client:a/b" becomes
    // "client%3Aa%2Fb".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Needs no check for "." and "..", which have a special meaning only in the path. A space becomes
// %20.
QString queryValue(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString queryComponent(const QString &value)
{
    // A plus sign in the value is already %2B when spaces are turned into "+", so the two stay
    // distinct: "a b+c" becomes "a+b%2Bc".
    return QString::fromLatin1(QUrl::toPercentEncoding(value).replace("%20", "+"));
}

// A null body leaves out both the content and its Content-Type, as the GET and DELETE callers
// need. Without an explicit base the current one is used. The path is joined on as it stands, so
// values in it must be encoded beforehand.
HttpCall jsonCall(QByteArray method,
                  const QString &path,
                  const boost::json::object *body,
                  const std::optional<QString> &base)
{
    HttpCall call(std::move(method), QUrl(base.value_or(apiBase()) + path, QUrl::TolerantMode));
    if (body) {
        call.body = json::toBytes(*body);
        call.setHeader("Content-Type", "application/json; charset=utf-8");
    }
    return call;
}

QCoro::Task<HttpAnswer> shared(HttpCall call, std::chrono::milliseconds timeout)
{
    co_return co_await tovuHttp().send(std::move(call), timeout);
}

QCoro::Task<HttpAnswer> sharedGet(QString path,
                                  std::chrono::milliseconds timeout,
                                  AnswerFamily family)
{
    HttpCall call = jsonCall("GET", path, nullptr);
    call.family = family;
    co_return co_await tovuHttp().send(std::move(call), timeout);
}

QString utf8Text(const QByteArray &bytes)
{
    // The decoder object is used for its error state: a plain conversion would replace invalid
    // bytes with a substitute character and report nothing.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw JsonFormatError("Invalid UTF-8 in the answer");
    return text;
}

boost::json::value decodeAlways(const QByteArray &body)
{
    return json::parse(body);
}

// No value means that there was no body; a body holding the JSON literal null gives a value that
// is null.
std::optional<boost::json::value> decodeUnlessEmpty(const QByteArray &body)
{
    if (body.isEmpty())
        return std::nullopt;
    return json::parse(body);
}

// For answers whose status already decides the outcome. Only the format error is absorbed; other
// exceptions pass through.
std::optional<boost::json::value> decodeLeniently(const QByteArray &body)
{
    try {
        return decodeUnlessEmpty(body);
    } catch (const JsonFormatError &) {
        return std::nullopt;
    }
}

// Returns a reference into the object, or to one shared null, so the object must outlive its use.
// A missing member and an explicit null look alike to the caller.
const boost::json::value &memberOrNull(const boost::json::object &object, std::string_view key)
{
    static const boost::json::value null;
    const auto it = object.find(key);
    return it == object.end() ? null : it->value();
}

namespace {

std::optional<QString> memberAsText(const boost::json::object &object, std::string_view key)
{
    const auto it = object.find(key);
    // Null counts as missing, which lets rejection fall back to the other member. An empty string
    // counts as present and stops that fallback.
    if (it == object.end() || it->value().is_null())
        return std::nullopt;
    if (it->value().is_string())
        return json::qstr(it->value().get_string());
    return json::toText(it->value());
}

} // namespace

// Builds the exception but does not throw it; that is left to the caller. With MessageThenError,
// {"message":null,"error":"Closed"} gives the text "Closed".
ApiRejected rejection(int status,
                      const std::optional<boost::json::value> &answer,
                      ErrorText which,
                      bool withCode)
{
    // Without an object there is no text or code to take, so the status stands alone.
    if (!answer || !answer->is_object())
        return ApiRejected(status);
    const auto &object = answer->get_object();
    std::optional<QString> error;
    switch (which) {
    case ErrorText::MessageThenError:
        error = memberAsText(object, "message");
        if (!error)
            error = memberAsText(object, "error");
        break;
    case ErrorText::ErrorThenMessage:
        error = memberAsText(object, "error");
        if (!error)
            error = memberAsText(object, "message");
        break;
    case ErrorText::ErrorOnly:
        error = memberAsText(object, "error");
        break;
    }
    return ApiRejected(
        status, std::move(error), withCode ? memberAsText(object, "code") : std::nullopt);
}

// Returns the raw answer so that the caller decodes the body itself. Refusals are not told apart
// from server errors here.
QCoro::Task<HttpAnswer> strictGet(QString path, QString word)
{
    HttpAnswer answer = co_await sharedGet(path);
    if (answer.status != 200)
        throw ApiFailure::wordAndStatus(word, answer.status);
    co_return answer;
}

QString wireTime(const QDateTime &time)
{
    static const QString format = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz");
    // A local time is written without any zone mark. Other times are converted first: 12:00 at
    // +05:00 is written as 07:00:00.000Z.
    if (time.timeSpec() == Qt::LocalTime)
        return time.toString(format);
    return time.toUTC().toString(format) + QLatin1Char('Z');
}

} // namespace api_internal
} // namespace tovu
