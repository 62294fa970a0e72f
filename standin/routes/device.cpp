// Stand-in routes of the device: pairing with the venue's code (or one the office issued), owner
// sign-in, registration by e-mail with a one-time code, the device token, the PIN and
// administrator checks, the roster, pairing codes and the menu feed with its entity tag.
// State: `devices` (device id -> device; set `unlinked` true to unlink one), `pairingCodes`,
// `registrations` (e-mail -> pending registration with its one-time code), `pinAttempts`
// (location id, or location id and device id for a device that sends its id -> wrong PINs in a
// row and the end of a lock-out).
// The organisation's locations are the venue's `locations` (the first is `location`, the one all
// other routes serve); set the venue's `organization.deleted` to true to refuse its PINs.

#include "routes_support.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <cstdio>

namespace tovu::standin {
namespace {

using namespace support;
using boost::json::array;
using boost::json::object;
using boost::json::value;

// Takes the body first and the status second, the reverse of refusal(), so mind the order when
// swapping one for the other.
HttpResponse result(object body, int status)
{
    return answer(body, status);
}

// Builds the body {"ok": false, "error": ...} with the given status. The error is either a text to
// show or a fixed word such as "wrong-pin", depending on the route.
HttpResponse refusal(int status, const char *error)
{
    return answer(object{{"ok", false}, {"error", error}}, status);
}

// Wrong PINs in a row at one location before its PIN checks are refused for a while.
constexpr int MaxWrongPins = 5;
// Ten minutes, in seconds because countWrongPin() hands it to QDateTime::addSecs().
constexpr qint64 PinLockSecs = 10 * 60;

// Compares two PINs in a time that depends on their lengths only.
bool samePin(const QString &stored, const QString &typed)
{
    // Compared as UTF-8 bytes, so the lengths below are byte counts and not characters.
    const QByteArray a = stored.toUtf8(), b = typed.toUtf8();
    // An empty stored PIN matches nothing, so a member without a PIN cannot be signed in by
    // sending an empty one.
    if (a.isEmpty() || a.size() != b.size())
        return false;
    unsigned char diff = 0;
    // The loop gathers differences and has no early exit: stopping at the first wrong byte would
    // make the time depend on how much of the PIN was right.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Draws each character independently and evenly from `alphabet`, so characters may repeat. The
// alphabet must be plain Latin-1 and not empty, since bounded() needs a range above zero.
QString randomText(int length, const char *alphabet)
{
    const qsizetype n = qsizetype(qstrlen(alphabet));
    QString out;
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(n))]);
    return out;
}

class Devices
{
public:
    explicit Devices(StandinServer &server)
        : s(server)
    {
        // Touches each area once so that it exists before the first request. Handlers hold
        // references into one area while they work on another, and a Boost.JSON object that grows
        // may move the values it holds.
        for (const char *name :
             {"devices", "pairingCodes", "registrations", "pinAttempts", "counters"})
            area(s, name);
    }

    StandinServer &s;

    object &devices() { return area(s, "devices"); }

    // The organisation's locations; a venue without the list has only its own location.
    array locations()
    {
        // A missing list and an empty one are treated alike: both fall through to the venue's own
        // location.
        const array listed = json::arrayOrEmpty(s.venue(), "locations");
        if (!listed.empty())
            return listed;
        // Only `id` and `name` are carried over, which is what pairing and the choice of location
        // read.
        const object &own = s.venue().at("location").as_object();
        return array{object{{"id", own.at("id")}, {"name", own.at("name")}}};
    }

    // Finds a location of the organisation by id. It returns a copy because locations() builds a
    // temporary array, and a pointer into that would dangle once the loop ends.
    std::optional<object> location(const QString &id)
    {
        for (const auto &l : locations())
            if (text(l.as_object(), "id") == id)
                return l.as_object();
        return std::nullopt;
    }

    // Records a new device at the given location and builds the answer the till keeps. Each call
    // takes a fresh id, so pairing the same till twice leaves two device records.
    object pairedAnswer(const QString &platform, const object &location)
    {
        const QString deviceId = nextId(s, "dev");
        // The id is both the key and a field of the record. `unlinked` starts false and is what
        // unlinked() looks at later.
        devices()[deviceId.toStdString()] = object{{"id", json::jstr(deviceId)},
                                                   {"locationId", location.at("id")},
                                                   {"platform", json::jstr(platform)},
                                                   {"unlinked", false}};
        return object{{"ok", true},
                      {"locationId", location.at("id")},
                      {"deviceId", json::jstr(deviceId)},
                      {"locationName", location.at("name")},
                      {"orgName", s.venue().at("organization").at("name")}};
    }

    // Pairs with the server's own location. locations() must contain s.locationId(), because the
    // looked-up location is dereferenced without a check.
    object pairedAnswer(const QString &platform)
    {
        return pairedAnswer(platform, *location(s.locationId()));
    }

    // A venue without the `deleted` flag counts as not deleted, so sample data need not mention
    // it.
    bool orgDeleted()
    {
        return json::boolOr(s.venue().at("organization").as_object(), "deleted", false);
    }

    // Wrong PINs are counted per till: a wrong PIN names no staff member, and one till's lock-out
    // must not keep the other tills of the location from signing in.
    object &pinAttempts(const QString &locationId, const std::optional<QString> &deviceId)
    {
        // For example, device "dev-3" at "loc-1" counts under "loc-1/dev-3", while a request with
        // no device id, or an empty one, counts under "loc-1" alone.
        const QString key = deviceId && !deviceId->isEmpty()
                                ? locationId + QLatin1Char('/') + *deviceId
                                : locationId;
        // operator[] adds a null for a key not seen before, and the check below turns that null
        // into a fresh counter. The reference returned points into the area, so callers change the
        // state directly.
        auto &slot = area(s, "pinAttempts")[key.toStdString()];
        if (!slot.is_object())
            slot = object{{"wrong", 0}, {"lockedUntil", nullptr}};
        return slot.as_object();
    }

    // A lock-out ends by itself: `lockedUntil` is not cleared, it just stops being later than the
    // current time. A null or missing value means no lock-out.
    static bool locked(const object &attempts)
    {
        const auto until = json::optionalString(attempts, "lockedUntil");
        return until
               && QDateTime::fromString(*until, Qt::ISODateWithMs)
                      > QDateTime::currentDateTimeUtc();
    }

    // Counts a wrong PIN; true when it was one too many and the location is now locked out.
    static bool countWrongPin(object &attempts)
    {
        // With a limit of 5, the first four wrong PINs store 1 to 4 and return false; the fifth
        // takes the branch below and starts the lock-out.
        const std::int64_t wrong = json::optionalInt(attempts, "wrong").value_or(0) + 1;
        if (wrong < MaxWrongPins) {
            attempts["wrong"] = wrong;
            return false;
        }
        // The count starts again from zero, so once the lock-out has run out the till has a full
        // five tries and is not locked again by its next mistake.
        attempts["wrong"] = 0;
        // Written in UTC with milliseconds, the same format locked() parses; the two must change
        // together.
        attempts["lockedUntil"] = json::jstr(
            QDateTime::currentDateTimeUtc().addSecs(PinLockSecs).toString(Qt::ISODateWithMs));
        return true;
    }

    // Unknown device ids are taken as new devices of the location, so a till paired with an
    // earlier run of the stand-in keeps working; only a device marked unlinked is refused.
    bool unlinked(const QString &deviceId)
    {
        // Uses find() and not operator[], so merely asking about a device does not create an empty
        // record for it.
        const auto it = devices().find(deviceId.toStdString());
        return it != devices().end() && json::boolOr(it->value().as_object(), "unlinked", false);
    }

    // The first staff member whose role is "owner", as a pointer into the staff list that holds
    // until the list changes. The sign-in and administrator routes dereference it directly, so the
    // staff must include an owner.
    const object *owner()
    {
        for (const auto &st : staffRecords(s))
            if (text(st.as_object(), "role") == QLatin1String("owner"))
                return &st.as_object();
        return nullptr;
    }

    // The e-mail is compared without regard to case or surrounding blanks, the password exactly as
    // typed.
    bool ownerCredentials(const QString &identifier, const QString &password)
    {
        const auto &credentials = s.venue().at("owner").as_object();
        return identifier.trimmed().compare(text(credentials, "email"), Qt::CaseInsensitive) == 0
               && password == text(credentials, "password");
    }

    // The tag is the first 20 hex digits of the SHA-1 of the serialised menu, in the double quotes
    // that HTTP requires of an entity tag. It is worked out from the content on each call, so a
    // menu change needs no version number to be raised.
    QByteArray menuTag()
    {
        const QByteArray body = json::toBytes(s.menu());
        return '"' + QCryptographicHash::hash(body, QCryptographicHash::Sha1).toHex().left(20)
               + '"';
    }
};

} // namespace

// Registers the device's routes. Their checks run from the widest to the narrowest (location,
// organisation, device, then person), and the first that fails decides the answer.
void registerDeviceRoutes(StandinServer &server)
{
    // Each handler copies this pointer, which keeps the object alive after the function returns.
    // It holds a reference to the server, so the server must outlive its routes.
    const auto d = std::make_shared<Devices>(server);
    auto &http = server.http();
    const QString get = QStringLiteral("GET"), post = QStringLiteral("POST");

    http.route(post, QStringLiteral("/api/pos/pair"), guarded([d](const HttpRequest &r) {
                   const object body = bodyOf(r);
                   // Trimmed and put in upper case because issued codes are made of capitals and
                   // digits; "ab2cd3 " typed on a till finds "AB2CD3".
                   const QString code = json::requiredString(body, "code").trimmed().toUpper();
                   const QString platform
                       = json::optionalString(body, "platform").value_or(QString());
                   if (code.isEmpty())
                       return refusal(400, "Введите код");
                   auto &issued = area(d->s, "pairingCodes");
                   const auto it = issued.find(code.toStdString());
                   // The venue's own code is compared first and is not used up, so it can pair any
                   // number of tills.
                   if (code == d->s.pairingCode())
                       return result(d->pairedAnswer(platform), 200);
                   if (it != issued.end()) {
                       // The expiry has to be read before the erase below, which invalidates the
                       // iterator. The code is erased even when it has run out, so a stale one is
                       // cleaned up by the first attempt to use it.
                       const auto expires = QDateTime::fromString(
                           text(it->value().as_object(), "expiresAt"), Qt::ISODateWithMs);
                       issued.erase(it); // a code pairs one device
                       if (expires > QDateTime::currentDateTimeUtc())
                           return result(d->pairedAnswer(platform), 200);
                   }
                   // Unknown, used and expired codes get the same answer.
                   return refusal(404, "Код не найден или истёк");
               }));

    http.route(post, QStringLiteral("/api/pos/sign-in-device"), guarded([d](const HttpRequest &r) {
                   const object body = bodyOf(r);
                   // Checked before anything else, so the list of locations below is shown to the
                   // owner alone.
                   if (!d->ownerCredentials(json::requiredString(body, "identifier"),
                                            json::requiredString(body, "password")))
                       return refusal(401, "Неверный логин или пароль");
                   const auto locationId = json::optionalString(body, "locationId");
                   const array locations = d->locations();
                   // First step of two: with several locations and none named, the answer lists
                   // them and no device is created. The till then repeats the request, credentials
                   // included, with the chosen `locationId`.
                   if (!locationId && locations.size() > 1) {
                       array choices;
                       for (const auto &l : locations)
                           choices.push_back(object{{"id", l.at("id")}, {"name", l.at("name")}});
                       return result(object{{"ok", true},
                                            {"needLocation", true},
                                            {"orgName", d->s.venue().at("organization").at("name")},
                                            {"locations", std::move(choices)}},
                                     200);
                   }
                   // Without a `locationId` this point is reached with at most one location
                   // listed, and the server's own is taken. An id the organisation does not list
                   // gives 404.
                   const auto chosen = d->location(locationId.value_or(d->s.locationId()));
                   if (!chosen)
                       return refusal(404, "Точка не найдена");
                   // This local hides the answer() helper for the rest of the handler, so the
                   // reply has to be sent through result().
                   object answer = d->pairedAnswer(
                       json::optionalString(body, "platform").value_or(QString()), *chosen);
                   answer["user"] = publicUser(*d->owner());
                   return result(answer, 200);
               }));

    http.route(post, QStringLiteral("/api/pos/register"), guarded([d](const HttpRequest &r) {
                   const object body = bodyOf(r);
                   const QString email = json::requiredString(body, "email").trimmed();
                   // The only test of the address is that it contains an "@".
                   if (!email.contains(QLatin1Char('@')))
                       return refusal(400, "Неверный e-mail");
                   if (json::requiredString(body, "password").size() < 6)
                       return refusal(400, "Пароль не короче 6 символов");
                   // Only the venue's owner counts as registered already. An address whose
                   // registration is still pending may ask again and gets a new code.
                   if (email.compare(text(d->s.venue().at("owner").as_object(), "email"),
                                     Qt::CaseInsensitive)
                       == 0)
                       return refusal(409, "Этот e-mail уже зарегистрирован");
                   const QString orgName = json::requiredString(body, "orgName");
                   const QString ownerName = json::requiredString(body, "ownerName");
                   // The stand-in sends no e-mail: whoever runs it reads the code on its console.
                   const QString otp = QStringLiteral("%1").arg(
                       QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
                   // Keyed by the address in lower case, as the verify route looks it up, so a
                   // second request replaces the first and its older code stops working. The code
                   // is kept as text with its leading zeros: 4217 is stored as "004217". The
                   // password is checked for length above but not stored.
                   area(d->s, "registrations")[email.toLower().toStdString()]
                       = object{{"email", json::jstr(email)},
                                {"orgName", json::jstr(orgName)},
                                {"ownerName", json::jstr(ownerName)},
                                {"otp", json::jstr(otp)}};
                   std::printf(
                       "Registration code for %s: %s\n", qPrintable(email), qPrintable(otp));
                   // Without the flush the line could sit in the buffer when the output goes to a
                   // pipe or a file, and whoever waits for the code would not see it.
                   std::fflush(stdout);
                   return result(object{{"ok", true}}, 200);
               }));

    http.route(
        post, QStringLiteral("/api/pos/verify-registration"), guarded([d](const HttpRequest &r) {
            const object body = bodyOf(r);
            auto &pending = area(d->s, "registrations");
            // The address is trimmed and lowered exactly as at registration; otherwise the key
            // would not be found.
            const auto it = pending.find(
                json::requiredString(body, "email").trimmed().toLower().toStdString());
            // An unknown address and a wrong code get the same answer, and a wrong code leaves the
            // registration pending for another try.
            if (it == pending.end()
                || text(it->value().as_object(), "otp") != json::requiredString(body, "otp"))
                return refusal(400, "Неверный код");
            // Copied before the erase, because the names are still needed for the answer below.
            const object registration = it->value().as_object();
            pending.erase(it);
            // The two new ids go into the answer alone: no staff member or location is added to
            // the state, which goes on serving the sample venue.
            const QString userId = nextId(d->s, "u-new");
            const QString locationId = nextId(d->s, "loc-new");
            return result(object{{"ok", true},
                                 {"user",
                                  object{{"id", json::jstr(userId)},
                                         {"name", registration.at("ownerName")},
                                         {"role", "owner"},
                                         {"positionName", nullptr},
                                         {"permissions", everyPermission()},
                                         {"accessTypes", array{"office", "till"}}}},
                                 {"locationId", json::jstr(locationId)}},
                          200);
        }));

    http.route(post, QStringLiteral("/api/pos/device-token"), guarded([d](const HttpRequest &r) {
                   const QString deviceId = json::requiredString(bodyOf(r), "deviceId");
                   // Here an unlinked device gets 410, as on the menu route, while the PIN check
                   // reports the same word with 403.
                   if (d->unlinked(deviceId))
                       return refusal(410, "device-unlinked");
                   const QString token = QStringLiteral("tok-")
                                         + randomText(24, "abcdefghijklmnopqrstuvwxyz0123456789");
                   // A device id the state does not know is recorded here, at the server's own
                   // location, so it can be marked unlinked later like a paired one.
                   auto &device = d->devices()[deviceId.toStdString()];
                   if (!device.is_object())
                       device = object{{"id", json::jstr(deviceId)},
                                       {"locationId", json::jstr(d->s.locationId())},
                                       {"unlinked", false}};
                   // Overwrites the token of an earlier call; one token is kept per device.
                   device.as_object()["token"] = json::jstr(token);
                   return result(object{{"deviceToken", json::jstr(token)}}, 200);
               }));

    http.route(
        post, QStringLiteral("/api/pos/:locationId/verify-pin"), guarded([d](const HttpRequest &r) {
            const object body = bodyOf(r);
            const QString locationId = r.param(QStringLiteral("locationId"));
            // Any location of the organisation is accepted here, not just the server's own as on
            // the roster and menu routes.
            if (!d->location(locationId))
                return refusal(404, "location-not-found");
            if (d->orgDeleted())
                return refusal(403, "org-deleted");
            const auto deviceId = json::optionalString(body, "deviceId");
            if (deviceId && d->unlinked(*deviceId))
                return refusal(403, "device-unlinked");
            const QString pin = json::requiredString(body, "pin");
            // A reference into the state, so the resets and counts below are kept for the next
            // request.
            object &attempts = d->pinAttempts(locationId, deviceId);
            // While a till is locked out even the right PIN is refused there, so the limit cannot
            // be walked round by whoever keeps guessing.
            if (Devices::locked(attempts))
                return refusal(429, "too-many-attempts");
            // Every active member is compared, whoever matches, so the time taken tells nothing.
            const object *match = nullptr;
            // If two active members share a PIN, the first in the list is signed in: `!match`
            // keeps later ones from replacing it. It stands last in the condition so that
            // samePin() still runs after a match.
            for (const auto &st : staffRecords(d->s)) {
                const object &member = st.as_object();
                if (json::boolOr(member, "active", true) && samePin(text(member, "pinCode"), pin)
                    && !match)
                    match = &member;
            }
            if (match) {
                // The right PIN ends the row of wrong ones, even when the member turns out to have
                // no access and is refused just below.
                attempts["wrong"] = 0;
                if (json::arrayOrEmpty(*match, "accessTypes").empty())
                    return refusal(403, "no-access");
                return result(object{{"ok", true}, {"user", publicUser(*match)}}, 200);
            }
            // The wrong PIN that starts the lock-out is answered with 429 itself, so the till
            // learns of it without a further try.
            if (Devices::countWrongPin(attempts))
                return refusal(429, "too-many-attempts");
            return refusal(401, "wrong-pin");
        }));

    http.route(post,
               QStringLiteral("/api/pos/:locationId/verify-admin"),
               guarded([d](const HttpRequest &r) {
                   const object body = bodyOf(r);
                   if (!d->location(r.param(QStringLiteral("locationId"))))
                       return refusal(404, "location-not-found");
                   // Checks the owner's e-mail and password, not a PIN, so staff members with
                   // other roles cannot pass here.
                   if (!d->ownerCredentials(json::requiredString(body, "identifier"),
                                            json::requiredString(body, "password")))
                       return refusal(401, "Неверный логин или пароль");
                   return result(object{{"ok", true}, {"user", publicUser(*d->owner())}}, 200);
               }));

    http.route(
        get, QStringLiteral("/api/pos/:locationId/roster"), guarded([d](const HttpRequest &r) {
            if (r.param(QStringLiteral("locationId")) != d->s.locationId())
                refuseWithMessage(404, "location not found");
            array roster;
            // A member without an `active` field counts as active, the same rule the PIN check
            // uses, so the roster lists those whose PIN would be compared.
            for (const auto &st : staffRecords(d->s))
                if (json::boolOr(st.as_object(), "active", true))
                    roster.push_back(publicUser(st.as_object()));
            return answer(object{{"roster", std::move(roster)}});
        }));

    http.route(post,
               QStringLiteral("/api/pos/:locationId/pairing-code"),
               guarded([d](const HttpRequest &r) {
                   const object body = bodyOf(r);
                   if (r.param(QStringLiteral("locationId")) != d->s.locationId())
                       refuseWithMessage(404, "location not found");
                   // Null for an unknown user. The role then stays empty and the check below
                   // refuses it like any role other than owner or manager.
                   const object *user = staffMember(d->s, json::requiredString(body, "userId"));
                   const QString role = user ? text(*user, "role") : QString();
                   if (role != QLatin1String("owner") && role != QLatin1String("manager"))
                       refuse(403, "Нет доступа");
                   // Any location the office lists; without one, this till's own.
                   QString target = d->s.locationId();
                   if (const auto asked = json::optionalString(body, "targetLocationId")) {
                       // The server's own location is accepted before the office's list is
                       // consulted, so the route also works when that list is missing.
                       bool listed = *asked == d->s.locationId();
                       const auto &office = area(d->s, "office");
                       if (const auto it = office.find("locations");
                           it != office.end() && it->value().is_array())
                           for (const auto &l : it->value().as_array())
                               listed = listed
                                        || (l.is_object()
                                            && json::optionalString(l.as_object(), "id") == *asked);
                       if (!listed)
                           refuse(404, "Точка не найдена");
                       target = *asked;
                   }
                   // The alphabet leaves out I, O, 0 and 1, which are easily misread. It must stay
                   // in capitals, since the pairing route puts typed codes in upper case before
                   // looking them up.
                   const QString code = randomText(6, "ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
                   // Valid for 600 seconds, ten minutes, and written in the format the pairing
                   // route parses.
                   const auto expires = json::jstr(
                       QDateTime::currentDateTimeUtc().addSecs(600).toString(Qt::ISODateWithMs));
                   area(d->s, "pairingCodes")[code.toStdString()]
                       = object{{"locationId", json::jstr(target)}, {"expiresAt", expires}};
                   return answer(object{{"code", json::jstr(code)}, {"expiresAt", expires}});
               }));

    http.route(get, QStringLiteral("/api/pos/:locationId/menu"), guarded([d](const HttpRequest &r) {
                   if (r.param(QStringLiteral("locationId")) != d->s.locationId())
                       refuseWithMessage(404, "location not found");
                   // A device the state has not seen is not refused; see unlinked().
                   if (d->unlinked(formQueryText(r, "deviceId")))
                       return answer(object{{"error", "device-unlinked"}}, 410);
                   const QByteArray tag = d->menuTag();
                   // Compares the whole header with the tag byte for byte, so a till must send
                   // back exactly the tag it received, quotes included. On a match the 304 carries
                   // no body and the till keeps the menu it has.
                   if (r.header("if-none-match") == tag)
                       return HttpResponse{304, {{"ETag", tag}}, {}};
                   HttpResponse response = HttpResponse::json(json::toBytes(d->s.menu()));
                   // The tag goes out with the full menu as well, as this is where a till first
                   // gets the value to send back.
                   response.headers.append({"ETag", tag});
                   return response;
               }));
}

} // namespace tovu::standin
