// The device calls of TovuApi: pairing and device sign-in with their regional retry,
// registration, the device token refresh, the PIN and administrator checks, the roster, the
// pairing code and the menu fetch with its entity tag.

#include "api.h"

#include "api_internal.h"
#include "api_json.h"
#include "device_pairing.h"

#include <QLoggingCategory>

// Carries out the till's device-level server calls and turns each answer into a result record, or
// raises when the answer cannot be used. The calls that report refusals build a JSON body, send it
// through `postForResult` or `verify`, and have `resultAnswer` judge status and body together. The
// roster, the pairing code and the menu have no refusal record, so there a refusal is an
// exception. Pairing and sign-in try the current base first and the other region second. They
// share the current base with every later request, so they switch it only once the other region
// has accepted.
Q_DECLARE_LOGGING_CATEGORY(lcApi)

namespace tovu {

using namespace api_internal;
using boost::json::object;
using boost::json::value;

namespace {

// For plain ASCII paths and words only, since the bytes are read as Latin-1. The Cyrillic fallback
// texts go through `QString::fromUtf8` in `errorOr` instead.
QString str(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// The result answer family: the body must be a JSON object whatever the status; success is a 200
// whose `ok` is the JSON boolean true.
struct ResultAnswer
{
    object body;
    bool ok = false;

    // The refusal's text: the answer's `error` (a text or absent), else the fallback.
    QString errorOr(const char *fallback) const
    {
        return json::optionalString(body, "error").value_or(QString::fromUtf8(fallback));
    }
};

// Raises on a body that is empty or not JSON, so a failure page in HTML becomes an exception and
// not a refusal with a fallback text.
ResultAnswer resultAnswer(const HttpAnswer &answer)
{
    ResultAnswer r;
    // The object is copied out within this one statement, because the decoded value it sits in is
    // a temporary that is gone at the semicolon.
    r.body = json::asObject(decodeAlways(answer.body), "answer");
    const auto it = r.body.find("ok");
    // Strict on both sides: a 201 with `ok` true is a refusal, and so is a 200 whose `ok` is 1 or
    // the text "true".
    r.ok = answer.status == 200 && it != r.body.end() && it->value().is_bool()
           && it->value().get_bool();
    return r;
}

// The result refers into `o`, so callers copy it into their record before the answer goes out of
// scope.
const object &requiredObject(const object &o, std::string_view key)
{
    const auto it = o.find(key);
    if (it == o.end())
        throw JsonTypeError(std::string(key) + ": expected an object");
    return json::asObject(it->value(), key);
}

// The parameters are taken by value because a coroutine outlives the expression that starts it:
// its frame must own the path, the body and the base while the request is under way.
QCoro::Task<ResultAnswer> postForResult(QString path, object body, std::optional<QString> base)
{
    const HttpAnswer answer = co_await shared(jsonCall("POST", path, &body, base));
    co_return resultAnswer(answer);
}

// One pairing attempt at one base. A refusal comes back as a record with an error text; a failed
// transport or a malformed answer is raised, and `pairDevice` treats the two differently.
QCoro::Task<PairResult> pairAt(QString base, QString code, QString platform)
{
    object body{{"code", json::jstr(code)}, {"platform", json::jstr(platform)}};
    const ResultAnswer r = co_await postForResult(str("/api/pos/pair"), std::move(body), base);
    if (!r.ok)
        co_return PairResult{.ok = false, .error = r.errorOr("Код недействителен")};
    PairResult result{.ok = true,
                      .locationId = json::requiredString(r.body, "locationId"),
                      .deviceId = json::optionalString(r.body, "deviceId")};
    // The two names are read for the check alone and their values dropped: an answer without them
    // is malformed even though `ok` was true.
    json::requiredString(r.body, "locationName");
    json::requiredString(r.body, "orgName");
    co_return result;
}

// One sign-in attempt with three outcomes: `error` set, `locations` filled with neither user nor
// pair, or user and pair both set. `DeviceSignInResult::needLocation` tells the second from the
// others by the absence of `error` and `pair`.
QCoro::Task<DeviceSignInResult> signInAt(QString base,
                                         QString identifier,
                                         std::optional<QString> locationId,
                                         QString password,
                                         QString platform)
{
    object body{{"identifier", json::jstr(identifier)}, {"password", json::jstr(password)}};
    // Left out of the body on the first step, not sent as null.
    if (locationId)
        body["locationId"] = json::jstr(*locationId);
    body["platform"] = json::jstr(platform);
    const ResultAnswer r
        = co_await postForResult(str("/api/pos/sign-in-device"), std::move(body), base);
    DeviceSignInResult result;
    if (!r.ok) {
        // `errorOr` yields a text in every case, so a refusal is sure to set `error`, the one
        // member `signInDevice` tests.
        result.error = r.errorOr("Не удалось войти");
        co_return result;
    }
    const auto need = r.body.find("needLocation");
    // Tested before user and location are required, since an answer asking for a choice is
    // accepted without them.
    if (need != r.body.end() && need->value().is_bool() && need->value().get_bool()) {
        for (const auto &l : json::asArray(memberOrNull(r.body, "locations"), "locations")) {
            const auto &location = json::asObject(l, "location");
            result.locations.append(
                {json::requiredString(location, "id"), json::requiredString(location, "name")});
        }
        json::optionalString(r.body, "orgName");
        co_return result;
    }
    result.user = requiredObject(r.body, "user");
    result.pair = PairResult{.ok = true,
                             .locationId = json::requiredString(r.body, "locationId"),
                             .deviceId = json::optionalString(r.body, "deviceId")};
    json::requiredString(r.body, "locationName");
    json::requiredString(r.body, "orgName");
    co_return result;
}

// With `serverErrorsRaise` a 503 raises before its body is looked at, while a 401 with a JSON
// object becomes `ok` false. Without it a 503 is judged by its body like any other refusal.
QCoro::Task<VerifyPinResult> verify(QString path,
                                    object body,
                                    const char *fallback,
                                    bool serverErrorsRaise = false)
{
    const HttpAnswer answer = co_await shared(jsonCall("POST", path, &body, std::nullopt));
    // A failing server has not judged the PIN: the caller falls back to what the device knows.
    if (serverErrorsRaise && answer.status >= 500)
        throw ApiFailure::pathAndStatus(path, answer.status);
    const ResultAnswer r = resultAnswer(answer);
    if (!r.ok)
        co_return VerifyPinResult{.ok = false, .error = r.errorOr(fallback)};
    co_return VerifyPinResult{.ok = true, .user = requiredObject(r.body, "user")};
}

// A member written as text: a text as it stands, anything else as its JSON text.
QString asText(const object &o, std::string_view key)
{
    const auto it = o.find(key);
    // Absent and null both give a null text, so a caller that must tell a missing member from a
    // text checks first, as `pairingCode` does for `code`.
    if (it == o.end() || it->value().is_null())
        return QString();
    if (it->value().is_string())
        return json::qstr(it->value().get_string());
    return json::toText(it->value());
}

} // namespace

// Only a refusal leads to the other region. An exception in the first attempt leaves this method
// at once, with nothing stored and the base unchanged.
QCoro::Task<PairResult> TovuApi::pairDevice(QString code, QString platform)
{
    const QString here = apiBase();
    const PairResult first = co_await pairAt(here, code, platform);
    if (first.ok)
        co_return first;

    const QString other = otherRegionBase();
    // Starts as a copy of the first refusal, so an exception in the second attempt leaves `ok`
    // false and falls through to the first region's answer.
    PairResult second = first;
    try {
        second = co_await pairAt(other, code, platform);
    } catch (const std::exception &e) {
        qCDebug(lcApi) << "pairing at the other region failed:" << e.what();
    } catch (...) {
        qCDebug(lcApi) << "pairing at the other region failed";
    }
    if (second.ok) {
        // Switched only now that the other region has accepted the code; from here on, calls
        // without an explicit base go there.
        setApiBase(other);
        DevicePairing::saveRegionBase(other);
        co_return second;
    }
    // Neither region accepted: the current base is stored unchanged, and the error returned is the
    // first region's.
    DevicePairing::saveRegionBase(apiBase());
    co_return first;
}

QCoro::Task<DeviceSignInResult> TovuApi::signInDevice(QString identifier,
                                                      std::optional<QString> locationId,
                                                      QString password,
                                                      QString platform)
{
    const DeviceSignInResult first
        = co_await signInAt(apiBase(), identifier, locationId, password, platform);
    // No error also covers an answer that asks for a location. The base is therefore settled
    // before the choice is made, and the repeated sign-in goes to the region that offered the
    // locations.
    if (!first.error) {
        DevicePairing::saveRegionBase(apiBase());
        co_return first;
    }
    if (locationId)
        co_return first; // the second step, after a location was chosen: no retry

    const QString other = otherRegionBase();
    DeviceSignInResult second = first;
    try {
        second = co_await signInAt(other, identifier, locationId, password, platform);
    } catch (const std::exception &e) {
        qCDebug(lcApi) << "sign-in at the other region failed:" << e.what();
    } catch (...) {
        qCDebug(lcApi) << "sign-in at the other region failed";
    }
    if (!second.error) {
        setApiBase(other);
        DevicePairing::saveRegionBase(other);
        co_return second;
    }
    // Unlike `pairDevice`, a sign-in refused by both regions stores no base.
    co_return first;
}

QCoro::Task<RegisterStartResult> TovuApi::registerStart(QString email,
                                                        QString organisationName,
                                                        QString ownerName,
                                                        QString password)
{
    // Must come before the request, which goes to whatever base is current. A device region of
    // "UZ" selects the home-region base; "DE" or no region selects the international one. The
    // choice stays in force after a refusal, and `registerVerify` relies on it.
    setApiBase(regionBaseForDeviceCountry(deviceRegionCode()));
    object body{{"orgName", json::jstr(organisationName)},
                {"ownerName", json::jstr(ownerName)},
                {"email", json::jstr(email)},
                {"password", json::jstr(password)}};
    const ResultAnswer r
        = co_await postForResult(str("/api/pos/register"), std::move(body), std::nullopt);
    if (!r.ok)
        co_return RegisterStartResult{.ok = false,
                                      .error = r.errorOr("Не удалось зарегистрироваться")};
    co_return RegisterStartResult{.ok = true};
}

QCoro::Task<RegisterResult> TovuApi::registerVerify(QString email, QString oneTimeCode)
{
    object body{{"email", json::jstr(email)}, {"otp", json::jstr(oneTimeCode)}};
    const ResultAnswer r = co_await postForResult(
        str("/api/pos/verify-registration"), std::move(body), std::nullopt);
    if (!r.ok)
        co_return RegisterResult{.ok = false, .error = r.errorOr("Не удалось зарегистрироваться")};
    // Built before the base is stored, so an answer lacking the user or the location raises with
    // nothing saved.
    RegisterResult result{.ok = true,
                          .user = requiredObject(r.body, "user"),
                          .locationId = json::requiredString(r.body, "locationId")};
    DevicePairing::saveRegionBase(apiBase());
    co_return result;
}

// A 200 replaces the token, a 410 drops it, and any other status, such as 500, leaves it alone.
// The held token and the saved one are changed together so that they agree after a restart.
QCoro::Task<void> TovuApi::refreshDeviceToken()
{
    const auto deviceId = currentDeviceId();
    if (!deviceId)
        co_return;
    try {
        object body{{"deviceId", json::jstr(*deviceId)}};
        const HttpAnswer answer
            = co_await shared(jsonCall("POST", str("/api/pos/device-token"), &body));
        if (answer.status == 200) {
            const auto token = json::optionalString(
                json::asObject(decodeAlways(answer.body), "answer"), "deviceToken");
            // A 200 without a `deviceToken` clears the token, as a 410 does.
            setCurrentDeviceToken(token);
            DevicePairing::saveToken(token);
        } else if (answer.status == 410) {
            setCurrentDeviceToken(std::nullopt);
            DevicePairing::saveToken(std::nullopt);
        }
    } catch (const std::exception &e) {
        // The refresh runs unattended at start; the token held stays in use.
        qCDebug(lcApi) << "device token refresh failed:" << e.what();
    } catch (...) {
        qCDebug(lcApi) << "device token refresh failed";
    }
}

QCoro::Task<VerifyPinResult> TovuApi::verifyPinOnly(QString pin) const
{
    const QString path = str("/api/pos/") + segment(m_locationId) + str("/verify-pin");
    object body{{"pin", json::jstr(pin)}};
    if (const auto deviceId = currentDeviceId())
        body["deviceId"] = json::jstr(*deviceId);
    // The last argument makes a server failure raise, so `ok` false means the server did judge the
    // PIN.
    co_return co_await verify(path, std::move(body), "wrong-pin", true);
}

QCoro::Task<VerifyPinResult> TovuApi::verifyAdminLogin(QString identifier, QString password) const
{
    const QString path = str("/api/pos/") + segment(m_locationId) + str("/verify-admin");
    object body{{"identifier", json::jstr(identifier)}, {"password", json::jstr(password)}};
    // Server errors are not raised here: a 500 with a JSON object comes back as a refusal with its
    // own text or the fallback.
    co_return co_await verify(path, std::move(body), "Не удалось войти");
}

QCoro::Task<boost::json::array> TovuApi::fetchRoster() const
{
    const QString path = str("/api/pos/") + segment(m_locationId) + str("/roster?surface=till");
    const HttpAnswer answer = co_await strictGet(path, str("roster"));
    // Held in a named variable because `body` and `roster` below are references into it.
    const value decoded = decodeAlways(answer.body);
    const auto &body = json::asObject(decoded, "answer");
    const auto &roster = json::asArray(memberOrNull(body, "roster"), "roster");
    // Checks the whole list up front: one entry that is not an object fails the fetch, so the
    // caller can read each entry as an object.
    for (const auto &user : roster)
        json::asObject(user, "roster user");
    co_return roster;
}

QCoro::Task<PairingCode> TovuApi::pairingCode(std::optional<QString> targetLocationId,
                                              QString userId) const
{
    const QString path = str("/api/pos/") + segment(m_locationId) + str("/pairing-code");
    object body{{"userId", json::jstr(userId)}};
    if (targetLocationId)
        body["targetLocationId"] = json::jstr(*targetLocationId);
    const object answer = co_await send(str("POST"), path, std::move(body));
    // A code the till cannot show is a malformed answer, not a code reading "null".
    const auto codeIt = answer.find("code");
    if (codeIt == answer.end() || codeIt->value().is_null())
        throw JsonTypeError("code: expected a text");
    // `asText` also accepts a code sent as a number: 4821 becomes "4821".
    PairingCode result{.code = asText(answer, "code")};
    // A missing or unreadable expiry does not fail the call; it leaves `expiresAt` empty. A time
    // sent with "Z" is moved to local time: 10:00Z reads 15:00 on a till five hours ahead of UTC.
    const QDateTime expires = QDateTime::fromString(asText(answer, "expiresAt"), Qt::ISODateWithMs);
    if (expires.isValid())
        result.expiresAt = expires.toLocalTime();
    co_return result;
}

// A 200 gives a new body, still undecoded, and a 304 gives none. A 410 has an exception type of
// its own, so the caller can tell an unlinked device from a failed fetch.
QCoro::Task<MenuFetch> TovuApi::fetchMenuRaw(std::optional<QString> entityTag) const
{
    QString path = str("/api/pos/") + segment(m_locationId) + str("/menu");
    if (const auto deviceId = currentDeviceId())
        path += str("?deviceId=") + queryComponent(*deviceId);
    HttpCall call = jsonCall("GET", path, nullptr);
    call.family = AnswerFamily::MenuFeed;
    if (entityTag)
        call.setHeader("If-None-Match", entityTag->toUtf8());
    const HttpAnswer answer = co_await shared(std::move(call));
    if (answer.status == 200) {
        const auto etag = answer.header("etag");
        co_return MenuFetch{.body = utf8Text(answer.body),
                            .etag = etag ? std::optional(QString::fromUtf8(*etag)) : std::nullopt};
    }
    // The tag that was sent is handed back, so the caller may store the result's tag without
    // asking whether the body changed.
    if (answer.status == 304)
        co_return MenuFetch{.body = std::nullopt, .etag = entityTag};
    if (answer.status == 410)
        throw DeviceUnlinkedException();
    throw ApiFailure::wordAndStatus(str("menu"), answer.status);
}

} // namespace tovu
