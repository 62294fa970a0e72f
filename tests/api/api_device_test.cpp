// The device calls: pairing and sign-in with their regional retry (two stand-in servers on two
// loopback hosts as the two regions), registration, the token refresh, the PIN and administrator
// checks, the roster, pairing codes and the menu fetch with its entity tag.

#include "api/api_test_fixture.h"

#include "device_pairing.h"

using namespace tovu;
using namespace tovu::test;
using boost::json::object;
using tovu::standin::Fault;

namespace {

const QString Post = QStringLiteral("POST");
const QString Get = QStringLiteral("GET");
// Neither this path nor the sign-in path holds a location id, since these calls are what give the
// device one. The calls made on an api object put theirs in the path, as in /api/pos/loc-1/menu.
const QString PairPath = QStringLiteral("/api/pos/pair");
const QString SignInPath = QStringLiteral("/api/pos/sign-in-device");
// The ids differ from the fixture's loc-1, so a result with loc-9 and dev-9 can only have come
// from this body.
const QByteArray Paired
    = R"({"ok":true,"locationId":"loc-9","deviceId":"dev-9","locationName":"Кафе","orgName":"Орг"})";

// The base kept in storage, as against apiBase(), the one in use. The two can differ:
// registerStart moves the base in use while this stays nullopt, so tests that switch region check
// both.
std::optional<QString> storedBase()
{
    return DevicePairing::readRegionBase();
}

// The home region is the fixture's server (127.0.0.1); the international one a second server on
// 127.0.0.2, so the two bases differ in their host as real regions do.
class DeviceCalls : public ApiFixture
{
protected:
    // The order matters: the second server must be listening before its base URL is read, because
    // port 0 lets the system pick the port. If the listen check fails, ASSERT_NE leaves SetUp and
    // the test body is not run.
    void SetUp() override
    {
        ApiFixture::SetUp();
        ASSERT_NE(intl.listen(0, QHostAddress(QStringLiteral("127.0.0.2"))), 0);
        home = server.baseUrl();
        // The pair is ordered home first, international second.
        overrideRegionBases(std::pair{home, intl.baseUrl()});
        setApiBase(home);
    }

    void answer(standin::StandinServer &s, const QString &path, int status, const QByteArray &body)
    {
        s.http().setFault(Post, path, Fault{.status = status, .body = body, .times = 1});
    }

    standin::StandinServer intl;
    QString home;
    // Calls for a particular location go through this object. Pairing, sign-in, registration and
    // the token refresh are static and work from the base, device id and token held globally.
    TovuApi api{QStringLiteral("loc-1")};
};

} // namespace

// A refusal at home leads to one try at the other region. When that is refused too, the caller
// gets the home result and the base in use is home again.
TEST_F(DeviceCalls, PairingRefusedAtBothBasesKeepsTheFirstAnswer)
{
    answer(server, PairPath, 200, R"({"ok":false})");
    answer(intl, PairPath, 404, R"({"ok":false,"error":"Нет такого кода"})");
    const PairResult r
        = test::await(TovuApi::pairDevice(QStringLiteral("XXXXXX"), QStringLiteral("macos")));
    EXPECT_FALSE(r.ok);
    // The home reply has no error text, so the fixed message stands in for it. The more specific
    // text of the second region is dropped, not merged.
    EXPECT_EQ(r.error, QStringLiteral("Код недействителен"));
    EXPECT_EQ(apiBase(), home);
    // A pairing refused at both regions still leaves the home base in storage. Sign-in differs:
    // the same double refusal there leaves storage empty.
    EXPECT_EQ(storedBase(), home);
    EXPECT_EQ(intl.http().countRequests(Post, PairPath), 1);
    EXPECT_EQ(server.http().requests().last().body,
              QByteArray(R"({"code":"XXXXXX","platform":"macos"})"));
}

TEST_F(DeviceCalls, PairingAcceptedOnlyAtTheOtherRegionSwitchesToIt)
{
    // A token left from an earlier pairing makes the header checks below meaningful: without one,
    // its absence at the second region would prove nothing.
    setCurrentDeviceToken(QStringLiteral("old-token"));
    answer(server, PairPath, 404, R"({"ok":false,"error":"Код не найден"})");
    answer(intl, PairPath, 200, Paired);
    const PairResult r
        = test::await(TovuApi::pairDevice(QStringLiteral("AB12CD"), QStringLiteral("macos")));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.locationId, QStringLiteral("loc-9"));
    EXPECT_EQ(r.deviceId, QStringLiteral("dev-9"));
    EXPECT_EQ(apiBase(), intl.baseUrl());
    // The switch is stored as well as applied, so that applyStartApiBase picks the same region at
    // the next start.
    EXPECT_EQ(storedBase(), intl.baseUrl());
    // The request to the other region went to another host: no token.
    EXPECT_EQ(server.http().requests().last().header("authorization"),
              QByteArray("Bearer old-token"));
    EXPECT_TRUE(intl.http().requests().last().header("authorization").isEmpty());
    // The token is held back from the other host, but the version header still goes there.
    EXPECT_EQ(intl.http().requests().last().header("x-app-version"), QByteArray("1.2.3+45"));
}

// With success at the first base there is no second request. Nothing needs storing either, because
// a paired device without a stored base starts at the home base, as StartBaseAndStoredIdentity
// shows.
TEST_F(DeviceCalls, PairingAcceptedAtOnceStoresNothing)
{
    answer(server,
           PairPath,
           200,
           R"({"ok":true,"locationId":"loc-1","locationName":"Кафе","orgName":"Орг"})");
    const PairResult r
        = test::await(TovuApi::pairDevice(QStringLiteral("TV7K2Q"), QStringLiteral("macos")));
    EXPECT_TRUE(r.ok);
    // This reply leaves out deviceId, which is optional. The location id and both names are
    // required, as the cases of FailuresOfTheFirstRequestAreRaised show.
    EXPECT_EQ(r.deviceId, std::nullopt);
    EXPECT_EQ(storedBase(), std::nullopt);
    EXPECT_EQ(intl.http().requests().size(), 0);
}

// Once home has refused, whatever goes wrong at the second region is swallowed and the home
// refusal is returned. The same faults in a first reply would be raised as errors.
TEST_F(DeviceCalls, FailuresOfTheSecondRegionCountAsTheFirstResult)
{
    // Shortens the request time limits to a hundredth, so the 300 ms delay below counts like 30 s
    // at full scale. The home request runs under the short limit too and has to be answered within
    // it.
    setApiTimeoutScale(0.01);
    // The last case is a success without a locationId. It must not move the base, because there
    // would be no location to pair with.
    struct
    {
        const char *label;
        Fault fault;
    } cases[] = {
        {"time-out", Fault{.delayMs = 300, .times = 1}},
        {"server error", Fault{.status = 500, .body = QByteArray("<html/>"), .times = 1}},
        {"not an object", Fault{.status = 200, .body = QByteArray("[]"), .times = 1}},
        {"missing location",
         Fault{.status = 200, .body = QByteArray(R"({"ok":true})"), .times = 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        answer(server, PairPath, 200, R"({"ok":false,"error":"Код устарел"})");
        intl.http().setFault(Post, PairPath, c.fault);
        const PairResult r
            = test::await(TovuApi::pairDevice(QStringLiteral("OLD000"), QStringLiteral("macos")));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, QStringLiteral("Код устарел"));
        // Checked in each round, since a base left at the other region would send the next round's
        // first request to the wrong server.
        EXPECT_EQ(apiBase(), home);
    }
    // The predicate is never true, so this waits the full 350 ms, longer than the 300 ms delay of
    // the first case. The servers then outlive the delayed reply.
    test::waitUntil([] { return false; },
                    std::chrono::milliseconds(350)); // let the late answer land
}

TEST_F(DeviceCalls, FailuresOfTheFirstRequestAreRaised)
{
    // The body decides the kind, not the status. A body that is not JSON gives Format, so the 502
    // page and the empty 200 end alike; valid JSON of the wrong shape gives Type, whether it came
    // with 400 or 200.
    const struct
    {
        const char *label;
        int status;
        const char *body;
        Kind kind;
    } cases[] = {
        {"not JSON", 502, "<html/>", Kind::Format},
        {"empty", 200, "", Kind::Format},
        {"not an object", 200, "[true]", Kind::Type},
        {"error of another kind", 400, R"({"ok":false,"error":42})", Kind::Type},
        {"success without locationName",
         200,
         R"({"ok":true,"locationId":"l","orgName":"o"})",
         Kind::Type},
        {"success with a numeric orgName",
         200,
         R"({"ok":true,"locationId":"l","locationName":"n","orgName":1})",
         Kind::Type},
    };
    for (const auto &c : cases) {
        answer(server, PairPath, c.status, QByteArray(c.body));
        EXPECT_EQ(outcomeOf(TovuApi::pairDevice(QStringLiteral("X"), QStringLiteral("macos"))).kind,
                  c.kind)
            << c.label;
    }
    // A reply that cannot be read is not a refusal, so none of the rounds above tried the other
    // region or touched storage.
    EXPECT_EQ(intl.http().requests().size(), 0);
    EXPECT_EQ(storedBase(), std::nullopt);
    // "ok" counts only as the JSON boolean true.
    answer(server,
           PairPath,
           200,
           R"({"ok":"true","locationId":"l","locationName":"n","orgName":"o"})");
    answer(intl, PairPath, 200, R"({"ok":1})");
    // The string "true" at home and the number 1 at the other region both count as refusals.
    // Neither reply has an error text, so the fixed message is expected.
    EXPECT_EQ(test::await(TovuApi::pairDevice(QStringLiteral("X"), QStringLiteral("macos"))).error,
              QStringLiteral("Код недействителен"));
}

TEST_F(DeviceCalls, SignInRetriesAtTheOtherRegionOnlyWithoutALocation)
{
    // With a location id (the second step) a refusal is final.
    answer(server, SignInPath, 401, R"({"ok":false,"error":"Неверный пароль"})");
    // The location id was handed out by the region that offered it, so there is no point in asking
    // the other one. The request count of 0 below confirms that none was sent.
    DeviceSignInResult r = test::await(TovuApi::signInDevice(QStringLiteral("a@b.c"),
                                                             QStringLiteral("loc-1"),
                                                             QStringLiteral("pw"),
                                                             QStringLiteral("macos")));
    EXPECT_EQ(r.error, QStringLiteral("Неверный пароль"));
    EXPECT_EQ(intl.http().countRequests(Post, SignInPath), 0);
    EXPECT_EQ(storedBase(), std::nullopt);
    // The comparison is byte for byte, so the order of the keys is fixed along with their values.
    // Changing the order in which the request is built breaks this check even though the JSON
    // means the same.
    EXPECT_EQ(
        server.http().requests().last().body,
        QByteArray(
            R"({"identifier":"a@b.c","password":"pw","locationId":"loc-1","platform":"macos"})"));

    // Without one it is tried at the other region; refused there too, the first answer stands.
    answer(server, SignInPath, 401, R"({"ok":false})");
    answer(intl, SignInPath, 401, R"({"ok":false,"error":"Нет такого пользователя"})");
    r = test::await(TovuApi::signInDevice(
        QStringLiteral("a@b.c"), std::nullopt, QStringLiteral("pw"), QStringLiteral("macos")));
    // This is sign-in's own fixed message for a refusal without a text; pairing and registration
    // each have another.
    EXPECT_EQ(r.error, QStringLiteral("Не удалось войти"));
    EXPECT_TRUE(r.locations.isEmpty());
    // Without a location the key is left out altogether, not sent as null.
    EXPECT_EQ(intl.http().requests().last().body,
              QByteArray(R"({"identifier":"a@b.c","password":"pw","platform":"macos"})"));
    // Unlike pairing, a sign-in refused at both regions stores no base.
    EXPECT_EQ(storedBase(), std::nullopt);
    EXPECT_EQ(apiBase(), home);

    // Accepted there: the base moves and is stored.
    answer(server, SignInPath, 401, R"({"ok":false})");
    answer(
        intl,
        SignInPath,
        200,
        R"({"ok":true,"user":{"id":"u1","name":"Ann","role":"owner"},"locationId":"loc-7","deviceId":"d7","locationName":"n","orgName":"o"})");
    r = test::await(TovuApi::signInDevice(
        QStringLiteral("a@b.c"), std::nullopt, QStringLiteral("pw"), QStringLiteral("macos")));
    EXPECT_EQ(r.error, std::nullopt);
    // ASSERT stops the test here when pair is empty, since the next line dereferences it.
    ASSERT_TRUE(r.pair);
    EXPECT_EQ(r.pair->locationId, QStringLiteral("loc-7"));
    // The user is handed on as the whole JSON object the server sent, so additional fields would
    // reach the caller too.
    EXPECT_EQ(r.user, json::parse(R"({"id":"u1","name":"Ann","role":"owner"})").as_object());
    EXPECT_FALSE(r.needLocation());
    EXPECT_EQ(apiBase(), intl.baseUrl());
    EXPECT_EQ(storedBase(), intl.baseUrl());
}

// A first step that succeeds without choosing a location returns the choices and no user. The
// caller then signs in again with one of the ids.
TEST_F(DeviceCalls, SignInThatAsksForALocation)
{
    answer(
        server,
        SignInPath,
        200,
        R"({"ok":true,"needLocation":true,"orgName":"Орг","locations":[{"id":"l1","name":"Чиланзар"},{"id":"l2","name":"Юнусабад"}]})");
    const DeviceSignInResult r = test::await(TovuApi::signInDevice(
        QStringLiteral("a@b.c"), std::nullopt, QStringLiteral("pw"), QStringLiteral("macos")));
    EXPECT_TRUE(r.needLocation());
    ASSERT_EQ(r.locations.size(), 2);
    EXPECT_EQ(r.locations.at(1).id, QStringLiteral("l2"));
    EXPECT_EQ(r.locations.at(1).name, QStringLiteral("Юнусабад"));
    EXPECT_EQ(r.user, std::nullopt);
    // The base is stored as soon as locations are offered, before the sign-in is complete. The
    // second step carries a location id and so has no regional retry; it depends on the base
    // settled here.
    EXPECT_EQ(storedBase(), home);

    // Each body says ok but has a missing or mistyped field, and each must be raised as Type, not
    // turned into a refusal or a half-filled result.
    const struct
    {
        const char *label;
        const char *body;
    } malformed[] = {
        {"locations missing", R"({"ok":true,"needLocation":true})"},
        {"a location without a name",
         R"({"ok":true,"needLocation":true,"locations":[{"id":"l1"}]})"},
        {"orgName of another kind",
         R"({"ok":true,"needLocation":true,"orgName":5,"locations":[]})"},
        {"user missing", R"({"ok":true,"locationId":"l","locationName":"n","orgName":"o"})"},
        {"user of another kind",
         R"({"ok":true,"user":"Ann","locationId":"l","locationName":"n","orgName":"o"})"},
    };
    for (const auto &m : malformed) {
        answer(server, SignInPath, 200, QByteArray(m.body));
        EXPECT_EQ(outcomeOf(TovuApi::signInDevice(QStringLiteral("a"),
                                                  std::nullopt,
                                                  QStringLiteral("p"),
                                                  QStringLiteral("macos")))
                      .kind,
                  Kind::Type)
            << m.label;
    }
}

TEST_F(DeviceCalls, RegistrationChoosesTheBaseByCountryAndStoresItOnceVerified)
{
    // Registration starts at the base of the device's country, without storing it.
    setApiBase(intl.baseUrl());
    overrideDeviceRegionCode(std::optional<QString>(QStringLiteral("UZ")));
    RegisterStartResult start = test::await(TovuApi::registerStart(QStringLiteral("new@cafe.uz"),
                                                                   QStringLiteral("Новое кафе"),
                                                                   QStringLiteral("Ойбек"),
                                                                   QStringLiteral("secret1")));
    EXPECT_TRUE(start.ok);
    EXPECT_EQ(apiBase(), home);
    EXPECT_EQ(storedBase(), std::nullopt);
    EXPECT_EQ(
        server.http().requests().last().body,
        QByteArray(
            R"({"orgName":"Новое кафе","ownerName":"Ойбек","email":"new@cafe.uz","password":"secret1"})"));

    start = test::await(TovuApi::registerStart(QStringLiteral("owner@example.com"),
                                               QStringLiteral("x"),
                                               QStringLiteral("y"),
                                               QStringLiteral("secret1")));
    EXPECT_FALSE(start.ok);
    EXPECT_EQ(start.error, QStringLiteral("Этот e-mail уже зарегистрирован"));

    // A wrong code leaves the registration pending: the right code is accepted a few lines below
    // without a new registerStart. Storage stays empty until then.
    RegisterResult verified = test::await(
        TovuApi::registerVerify(QStringLiteral("new@cafe.uz"), QStringLiteral("000000")));
    EXPECT_FALSE(verified.ok);
    EXPECT_EQ(verified.error, QStringLiteral("Неверный код"));
    EXPECT_EQ(storedBase(), std::nullopt);
    const auto code = server.registrationCode(QStringLiteral("new@cafe.uz"));
    ASSERT_TRUE(code);
    verified = test::await(TovuApi::registerVerify(QStringLiteral("new@cafe.uz"), *code));
    EXPECT_TRUE(verified.ok);
    ASSERT_TRUE(verified.user);
    EXPECT_EQ(json::requiredString(*verified.user, "name"), QStringLiteral("Ойбек"));
    EXPECT_TRUE(verified.locationId);
    EXPECT_EQ(storedBase(), home);

    // Elsewhere in the world the international base is used.
    overrideDeviceRegionCode(std::optional<QString>(QStringLiteral("DE")));
    answer(intl, QStringLiteral("/api/pos/register"), 200, R"({"ok":false})");
    start = test::await(TovuApi::registerStart(
        QStringLiteral("a@b.de"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")));
    // The base follows the country even when the registration is then refused.
    EXPECT_EQ(apiBase(), intl.baseUrl());
    EXPECT_EQ(start.error, QStringLiteral("Не удалось зарегистрироваться"));
    // An ok of true does not help under status 422, and an error of null is treated like a missing
    // one, so the fixed registration message appears.
    answer(
        intl, QStringLiteral("/api/pos/verify-registration"), 422, R"({"ok":true,"error":null})");
    verified = test::await(TovuApi::registerVerify(QStringLiteral("a@b.de"), QStringLiteral("1")));
    EXPECT_EQ(verified.error, QStringLiteral("Не удалось зарегистрироваться"));
}

// The token exists twice, in memory and in storage. A refresh must change both or neither, so each
// step below checks the two together.
TEST_F(DeviceCalls, TokenRefresh)
{
    const QString tokenPath = QStringLiteral("/api/pos/device-token");
    // Without a device id nothing is sent.
    test::await(TovuApi::refreshDeviceToken());
    EXPECT_EQ(server.http().countRequests(Post, tokenPath), 0);

    setCurrentDeviceId(QStringLiteral("dev-1"));
    setCurrentDeviceToken(QStringLiteral("tok-old"));
    // Storage gets the old token as well, so that the checks below show it being replaced there
    // and not merely filled.
    DevicePairing::saveToken(QStringLiteral("tok-old"));
    test::await(TovuApi::refreshDeviceToken());
    const auto fresh = currentDeviceToken();
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->startsWith(QStringLiteral("tok-")));
    EXPECT_NE(*fresh, QStringLiteral("tok-old"));
    EXPECT_EQ(DevicePairing::readToken(), fresh);
    EXPECT_EQ(server.http().requests().last().body, QByteArray(R"({"deviceId":"dev-1"})"));
    // The old token authorises its own replacement.
    EXPECT_EQ(server.http().requests().last().header("authorization"),
              QByteArray("Bearer tok-old"));

    // Errors change nothing and are not reported.
    setApiTimeoutScale(0.01);
    // None of these replies may cost the device its token. A 403 keeps it, unlike the 410 further
    // down, and a 200 keeps it too when its body is not a JSON object.
    const struct
    {
        const char *label;
        Fault fault;
    } quiet[] = {
        {"500", Fault{.status = 500, .body = QByteArray("{}"), .times = 1}},
        {"403", Fault{.status = 403, .body = QByteArray("{}"), .times = 1}},
        {"time-out", Fault{.delayMs = 300, .times = 1}},
        {"200 not an object", Fault{.status = 200, .body = QByteArray("[]"), .times = 1}},
        {"200 not JSON", Fault{.status = 200, .body = QByteArray("<html/>"), .times = 1}},
    };
    for (const auto &q : quiet) {
        server.http().setFault(Post, tokenPath, q.fault);
        EXPECT_NO_THROW(test::await(TovuApi::refreshDeviceToken())) << q.label;
        EXPECT_EQ(currentDeviceToken(), fresh) << q.label;
        EXPECT_EQ(DevicePairing::readToken(), fresh) << q.label;
    }
    // The calls below need real answers, so the normal time limits come back first.
    setApiTimeoutScale(1);

    // A 200 without a token removes it; 410 (the device was unlinked) clears it everywhere.
    answer(server, tokenPath, 200, R"({"deviceToken":null})");
    test::await(TovuApi::refreshDeviceToken());
    EXPECT_EQ(currentDeviceToken(), std::nullopt);
    EXPECT_EQ(DevicePairing::readToken(), std::nullopt);
    // A device without a token can still get one with its id alone. This also puts a token back,
    // without which the check after the unlinking would pass for nothing.
    test::await(TovuApi::refreshDeviceToken());
    ASSERT_TRUE(currentDeviceToken());
    // The entry for dev-1 must already exist as an object here, because as_object() does not
    // create one. The other tests assign a whole entry instead and have no such need.
    server.state()["devices"].as_object()["dev-1"].as_object()["unlinked"] = true;
    test::await(TovuApi::refreshDeviceToken());
    EXPECT_EQ(currentDeviceToken(), std::nullopt);
    EXPECT_EQ(DevicePairing::readToken(), std::nullopt);
    // Outlasts the 300 ms delay of the time-out case, so its late reply arrives while the server
    // still exists.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(350));
}

TEST_F(DeviceCalls, PinAndAdministratorChecks)
{
    VerifyPinResult r = test::await(api.verifyPinOnly(QStringLiteral("3333")));
    EXPECT_TRUE(r.ok);
    ASSERT_TRUE(r.user);
    EXPECT_EQ(json::requiredString(*r.user, "name"), QStringLiteral("Madina Yusupova"));
    // The user object must come back without the PIN that was checked.
    EXPECT_FALSE(r.user->contains("pin"));
    EXPECT_EQ(lastRequest().body, QByteArray(R"({"pin":"3333"})")); // no device id held
    EXPECT_EQ(lastRequest().rawPath, QByteArray("/api/pos/loc-1/verify-pin"));

    // From here on the PIN check sends the device id, which lets the server refuse a device and
    // not just a PIN.
    setCurrentDeviceId(QStringLiteral("dev-4"));
    r = test::await(api.verifyPinOnly(QStringLiteral("0000")));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, QStringLiteral("wrong-pin"));
    EXPECT_EQ(lastRequest().body, QByteArray(R"({"pin":"0000","deviceId":"dev-4"})"));
    // A 401 without any error text is reported as wrong-pin, the same as when the server says so
    // itself.
    answer(server, QStringLiteral("/api/pos/loc-1/verify-pin"), 401, "{}");
    EXPECT_EQ(test::await(api.verifyPinOnly(QStringLiteral("1"))).error,
              QStringLiteral("wrong-pin"));

    server.state()["devices"].as_object()["dev-4"] = object{{"id", "dev-4"}, {"unlinked", true}};
    // The PIN is the one accepted above, so the refusal is due to the device alone. It comes back
    // as an error text in the result, whereas the menu fetch raises Unlinked.
    r = test::await(api.verifyPinOnly(QStringLiteral("3333")));
    EXPECT_EQ(r.error, QStringLiteral("device-unlinked"));

    // The login is sent exactly as typed, capitals included, and matching it to the lower-case
    // address is left to the server. The device is still marked unlinked here, but this request
    // carries no device id and succeeds.
    r = test::await(
        api.verifyAdminLogin(QStringLiteral("OWNER@example.com"), QStringLiteral("standin-owner")));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(json::requiredString(*r.user, "role"), QStringLiteral("owner"));
    EXPECT_EQ(lastRequest().body,
              QByteArray(R"({"identifier":"OWNER@example.com","password":"standin-owner"})"));
    r = test::await(
        api.verifyAdminLogin(QStringLiteral("owner@example.com"), QStringLiteral("nope")));
    EXPECT_EQ(r.error, QStringLiteral("Неверный логин или пароль"));
    answer(server, QStringLiteral("/api/pos/loc-1/verify-admin"), 401, R"({"ok":false})");
    EXPECT_EQ(test::await(api.verifyAdminLogin(QStringLiteral("a"), QStringLiteral("b"))).error,
              QStringLiteral("Не удалось войти"));
    // A success must bring its user. Without one the reply is raised as Type, so a caller that
    // sees ok can rely on user being set.
    answer(server, QStringLiteral("/api/pos/loc-1/verify-admin"), 200, R"({"ok":true})");
    EXPECT_EQ(outcomeOf(api.verifyAdminLogin(QStringLiteral("a"), QStringLiteral("b"))).kind,
              Kind::Type);
}

// Strict means that 200 is the sole accepted status and that one bad element fails the whole list;
// nothing is skipped.
TEST_F(DeviceCalls, RosterIsAStrictRead)
{
    const boost::json::array roster = test::await(api.fetchRoster());
    EXPECT_EQ(roster.size(), 6u);
    EXPECT_EQ(lastRequest().rawPath, QByteArray("/api/pos/loc-1/roster?surface=till"));
    // Any other status gives a plain failure named after it: 201 becomes "roster 201" although its
    // body is well formed, and the message sent with the 403 is ignored.
    const struct
    {
        const char *label;
        int status;
        const char *body;
        Expect expect;
    } cases[] = {
        {"403 plain",
         403,
         R"({"message":"m"})",
         {Kind::Plain, nullptr, 0, nullptr, nullptr, "roster 403"}},
        {"201 plain",
         201,
         R"({"roster":[]})",
         {Kind::Plain, nullptr, 0, nullptr, nullptr, "roster 201"}},
        {"roster missing", 200, "{}", {Kind::Type}},
        {"a bare list", 200, "[]", {Kind::Type}},
        {"an element of another kind", 200, R"({"roster":[{"id":"u"},"u2"]})", {Kind::Type}},
        {"not JSON", 200, "roster", {Kind::Format}},
    };
    for (const auto &c : cases) {
        // The fault is set on the route pattern with :locationId, and the request for loc-1
        // matches it.
        server.http().setFault(Get,
                               QStringLiteral("/api/pos/:locationId/roster"),
                               Fault{.status = c.status, .body = QByteArray(c.body), .times = 1});
        expectOutcome(outcomeOf(api.fetchRoster()), c.expect, c.label);
    }
}

TEST_F(DeviceCalls, PairingCodesForAnotherTill)
{
    PairingCode code = test::await(api.pairingCode(std::nullopt, QStringLiteral("u-manager")));
    EXPECT_EQ(code.code.size(), 6);
    ASSERT_TRUE(code.expiresAt);
    // The server's time is converted to local time for display. The spec needs its own check,
    // because comparing two QDateTime values compares the moments and would not notice a UTC
    // value.
    EXPECT_EQ(code.expiresAt->timeSpec(), Qt::LocalTime);
    EXPECT_GT(*code.expiresAt, QDateTime::currentDateTime());
    EXPECT_EQ(lastRequest().body, QByteArray(R"({"userId":"u-manager"})"));
    // The issued code pairs one device.
    EXPECT_TRUE(test::await(TovuApi::pairDevice(code.code, QStringLiteral("macos"))).ok);
    // The used code is refused at home, so the client turns to the other region. The reply armed
    // there keeps the outcome fixed.
    answer(intl, PairPath, 404, R"({"ok":false})");
    EXPECT_FALSE(test::await(TovuApi::pairDevice(code.code, QStringLiteral("macos"))).ok);

    test::await(api.pairingCode(QStringLiteral("loc-1"), QStringLiteral("u-owner")));
    EXPECT_EQ(lastRequest().body, QByteArray(R"({"userId":"u-owner","targetLocationId":"loc-1"})"));
    // This call passes on the status and the server's text as Rejected, unlike the roster, which
    // reduces a 403 to a plain message.
    expectOutcome(outcomeOf(api.pairingCode(std::nullopt, QStringLiteral("u-cook"))),
                  {Kind::Rejected, nullptr, 403, "Нет доступа"},
                  "a cook");

    const QString target = QStringLiteral("/api/pos/:locationId/pairing-code");
    // The code is required and the expiry is not: a missing or unreadable date gives nullopt and
    // the code is kept. A numeric code becomes text, 482913 to "482913". An offset is applied, so
    // 15:00+05:00 is the same moment as 10:00 UTC.
    const struct
    {
        const char *label;
        const char *body;
        const char *code;
        std::optional<QDateTime> expires;
    } answers[] = {
        {"expiry not a date", R"({"code":"ABC123","expiresAt":"soon"})", "ABC123", std::nullopt},
        {"no expiry", R"({"code":"ABC123"})", "ABC123", std::nullopt},
        {"numeric code",
         R"({"code":482913,"expiresAt":"2026-03-07T10:00:00.000Z"})",
         "482913",
         QDateTime(QDate(2026, 3, 7), QTime(10, 0), Qt::UTC).toLocalTime()},
        {"expiry with an offset",
         R"({"code":"A","expiresAt":"2026-03-07T15:00:00+05:00"})",
         "A",
         QDateTime(QDate(2026, 3, 7), QTime(10, 0), Qt::UTC).toLocalTime()},
    };
    for (const auto &a : answers) {
        server.http().setFault(
            Post, target, Fault{.status = 200, .body = QByteArray(a.body), .times = 1});
        code = test::await(api.pairingCode(std::nullopt, QStringLiteral("u-manager")));
        EXPECT_EQ(code.code, QString::fromLatin1(a.code)) << a.label;
        EXPECT_EQ(code.expiresAt, a.expires) << a.label;
    }
    server.http().setFault(
        Post, target, Fault{.status = 200, .body = QByteArray(R"({"expiresAt":"x"})"), .times = 1});
    // With no code the reply is useless, so it is raised instead of giving an empty code.
    EXPECT_EQ(outcomeOf(api.pairingCode(std::nullopt, QStringLiteral("u-manager"))).kind,
              Kind::Type);
}

TEST_F(DeviceCalls, MenuFetchWithItsEntityTag)
{
    const MenuFetch first = test::await(api.fetchMenuRaw());
    ASSERT_TRUE(first.body);
    ASSERT_TRUE(first.etag);
    EXPECT_FALSE(first.notModified());
    // The fetch returns the body as text. Both sides are compared as parsed values, so spacing
    // does not matter.
    EXPECT_EQ(json::parse(first.body->toUtf8()), boost::json::value(server.menu()));
    EXPECT_FALSE(lastRequest().headers.contains("if-none-match"));
    EXPECT_EQ(lastRequest().rawPath, QByteArray("/api/pos/loc-1/menu"));

    // Unchanged: 304, no body, the tag that was sent.
    setCurrentDeviceId(QStringLiteral("dev 1+2"));
    const MenuFetch same = test::await(api.fetchMenuRaw(first.etag));
    EXPECT_TRUE(same.notModified());
    EXPECT_EQ(same.etag, first.etag);
    EXPECT_EQ(lastRequest().header("if-none-match"), first.etag->toUtf8());
    EXPECT_EQ(lastRequest().rawPath, QByteArray("/api/pos/loc-1/menu?deviceId=dev+1%2B2"));

    // Changed: a new body and a new tag.
    test::await(api.addToStopList(QStringLiteral("p-espresso"), QStringLiteral("u-cook")));
    const MenuFetch changed = test::await(api.fetchMenuRaw(first.etag));
    ASSERT_TRUE(changed.body);
    EXPECT_NE(changed.etag, first.etag);

    // Unlinked: the dedicated failure.
    server.state()["devices"].as_object()["dev 1+2"] = object{{"unlinked", true}};
    // The tag sent is the current one, which would otherwise earn a 304. The unlinked device is
    // reported first.
    EXPECT_EQ(outcomeOf(api.fetchMenuRaw(changed.etag)).kind, Kind::Unlinked);
}

TEST_F(DeviceCalls, MenuFetchAnswers)
{
    const QString target = QStringLiteral("/api/pos/:locationId/menu");
    server.http().setFault(
        Get, target, Fault{.status = 200, .body = QByteArray(R"({"currency":"UZS"})"), .times = 1});
    MenuFetch r = test::await(api.fetchMenuRaw(QStringLiteral("\"t1\"")));
    EXPECT_EQ(r.body, QStringLiteral(R"({"currency":"UZS"})"));
    EXPECT_EQ(r.etag, std::nullopt); // 200 without an etag header

    // This 304 has no etag header. The result keeps the tag that was sent, so the caller can go on
    // using it for the next fetch.
    server.http().setFault(Get, target, Fault{.status = 304, .body = QByteArray(), .times = 1});
    r = test::await(api.fetchMenuRaw(QStringLiteral("\"t1\"")));
    EXPECT_EQ(r.body, std::nullopt);
    EXPECT_EQ(r.etag, QStringLiteral("\"t1\""));

    // Status 410 alone means unlinked, with or without a body. Other failures are named after
    // their status. In the last case the byte 0xff, which cannot occur in UTF-8, makes a 200 fail
    // as Format before any text is returned.
    const struct
    {
        const char *label;
        int status;
        const char *body;
        Expect expect;
    } failures[] = {
        {"410", 410, R"({"error":"device-unlinked"})", {Kind::Unlinked}},
        {"410 empty", 410, "", {Kind::Unlinked}},
        {"503", 503, "", {Kind::Plain, nullptr, 0, nullptr, nullptr, "menu 503"}},
        {"401", 401, R"({"message":"m"})", {Kind::Plain, nullptr, 0, nullptr, nullptr, "menu 401"}},
        {"200 not UTF-8", 200, "{\"a\":\"\xff\"}", {Kind::Format}},
    };
    for (const auto &f : failures) {
        server.http().setFault(
            Get, target, Fault{.status = f.status, .body = QByteArray(f.body), .times = 1});
        expectOutcome(outcomeOf(api.fetchMenuRaw()), f.expect, f.label);
    }
}

TEST_F(DeviceCalls, TheStandinPairsAndSignsIn)
{
    // The code is passed in lower case to show that the case typed by the user does not matter.
    const PairResult paired
        = test::await(TovuApi::pairDevice(server.pairingCode().toLower(), QStringLiteral("macos")));
    EXPECT_TRUE(paired.ok);
    EXPECT_EQ(paired.locationId, QStringLiteral("loc-1"));
    ASSERT_TRUE(paired.deviceId);
    // Pairing also creates the device on the server, under the id given to the client.
    EXPECT_TRUE(server.state().at("devices").as_object().contains(paired.deviceId->toStdString()));

    const PairResult wrong
        = test::await(TovuApi::pairDevice(QStringLiteral("NOPE00"), QStringLiteral("macos")));
    EXPECT_EQ(wrong.error, QStringLiteral("Код не найден или истёк"));

    // The sample organisation has two locations: the first answer offers them.
    const DeviceSignInResult offered
        = test::await(TovuApi::signInDevice(QStringLiteral("owner@example.com"),
                                            std::nullopt,
                                            QStringLiteral("standin-owner"),
                                            QStringLiteral("macos")));
    EXPECT_TRUE(offered.needLocation());
    EXPECT_EQ(offered.locations.size(), 2);
    EXPECT_EQ(storedBase(), home);
    // The second step repeats the login with one of the offered ids and now yields both the
    // pairing and the user.
    const DeviceSignInResult signedIn
        = test::await(TovuApi::signInDevice(QStringLiteral("owner@example.com"),
                                            QStringLiteral("loc-1"),
                                            QStringLiteral("standin-owner"),
                                            QStringLiteral("macos")));
    EXPECT_EQ(signedIn.error, std::nullopt);
    ASSERT_TRUE(signedIn.pair);
    EXPECT_EQ(signedIn.pair->locationId, QStringLiteral("loc-1"));
    EXPECT_EQ(json::requiredString(*signedIn.user, "id"), QStringLiteral("u-owner"));
    EXPECT_EQ(storedBase(), home);
}

// The base at start is chosen in this order: the stored base, then home if the device has a
// location, then the country. The country stays FR throughout, so each later result shows a higher
// rule overriding it.
TEST(DevicePairingStore, StartBaseAndStoredIdentity)
{
    test::FakePlugins plugins;
    overrideRegionBases(
        std::pair{QStringLiteral("https://home.test"), QStringLiteral("https://intl.test")});
    overrideDeviceRegionCode(std::optional<QString>(QStringLiteral("FR")));
    applyStartApiBase();
    EXPECT_EQ(apiBase(), QStringLiteral("https://intl.test")); // never paired, abroad

    // The preference keys are written out because they are the storage format: after a renaming,
    // the identity of devices already paired would no longer be found.
    plugins.preferences->setString(QStringLiteral("tovu.device.locationId"),
                                   QStringLiteral("loc-1"));
    applyStartApiBase();
    EXPECT_EQ(apiBase(), QStringLiteral("https://home.test")); // paired, no stored base

    DevicePairing::saveRegionBase(QStringLiteral("https://intl.test"));
    EXPECT_EQ(plugins.preferences->getString(QStringLiteral("tovu.region.base")),
              QStringLiteral("https://intl.test"));
    applyStartApiBase();
    EXPECT_EQ(apiBase(), QStringLiteral("https://intl.test"));

    plugins.preferences->setString(QStringLiteral("tovu.device.id"), QStringLiteral("dev-1"));
    EXPECT_EQ(DevicePairing::readDeviceId(), QStringLiteral("dev-1"));
    EXPECT_EQ(DevicePairing::readToken(), std::nullopt);
    DevicePairing::saveToken(QStringLiteral("t"));
    EXPECT_EQ(DevicePairing::readToken(), QStringLiteral("t"));
    DevicePairing::saveToken(std::nullopt);
    // Saving nullopt removes the key itself; no empty value stays behind that could be read as a
    // token.
    EXPECT_FALSE(plugins.preferences->contains(QStringLiteral("tovu.device.token")));
    // The overrides are global and no fixture clears them for this test. It uses EXPECT checks
    // throughout, so a failed one still reaches these lines; an ASSERT would return early and
    // leave the overrides to later tests.
    overrideRegionBases(std::nullopt);
    overrideDeviceRegionCode(std::nullopt);
}
