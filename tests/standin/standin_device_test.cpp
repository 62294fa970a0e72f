// The stand-in's answers to the start-up screens' calls, decoded by the real client: the location
// step of the owner's sign-in, registration with a random one-time code, and the codes with which
// the PIN check refuses.

#include "api/api_test_fixture.h"

#include "device_pairing.h"

#include <QProcess>
#include <QRegularExpression>

using namespace tovu;
using namespace tovu::test;
using boost::json::array;
using boost::json::object;

namespace {

const QString Owner = QStringLiteral("owner@example.com");
const QString OwnerPassword = QStringLiteral("standin-owner");
const QString Platform = QStringLiteral("macos");

class StandinDevice : public ApiFixture
{
protected:
    // Without a location the request leaves locationId out altogether, which is how the client
    // asks for the list of choices. Owner and Platform are the same in each call, so a test varies
    // only the location and the password.
    DeviceSignInResult signIn(std::optional<QString> locationId,
                              const QString &password = OwnerPassword)
    {
        return test::await(TovuApi::signInDevice(Owner, locationId, password, Platform));
    }

    // Returns the refusal code, or nothing when the PIN is accepted. The two checks make that
    // reading sound: ok must go with no error and with a user, and a refusal with an error and no
    // user. The client object is new on each call, so a count of wrong PINs that lasts between
    // calls is not held in it.
    std::optional<QString> pinError(const QString &locationId, const QString &pin)
    {
        TovuApi api{locationId};
        const VerifyPinResult r = test::await(api.verifyPinOnly(pin));
        EXPECT_EQ(r.ok, !r.error) << pin.toStdString();
        EXPECT_EQ(r.ok, r.user.has_value()) << pin.toStdString();
        return r.error;
    }

    // Reads the pairing from the server's state, not from the sign-in answer, so the two can be
    // compared. An id the server has not stored makes at() throw, which fails the test.
    QString deviceLocation(const QString &deviceId)
    {
        return json::requiredString(
            server.state().at("devices").at(deviceId.toStdString()).as_object(), "locationId");
    }
};

// Reduces the offered locations to id and name, so that one comparison covers their number, their
// order and both texts.
std::vector<std::pair<QString, QString>> choices(const DeviceSignInResult &r)
{
    std::vector<std::pair<QString, QString>> out;
    for (const auto &l : r.locations)
        out.emplace_back(l.id, l.name);
    return out;
}

} // namespace

TEST_F(StandinDevice, SignInOffersTheLocationsThenPairsTheChosenOne)
{
    const DeviceSignInResult offer = signIn(std::nullopt);
    EXPECT_TRUE(offer.needLocation());
    EXPECT_EQ(offer.user, std::nullopt);
    const std::vector<std::pair<QString, QString>> expected{
        {QStringLiteral("loc-1"), QStringLiteral("Cafe Tovu, Chilanzar")},
        {QStringLiteral("loc-2"), QStringLiteral("Cafe Tovu, Yunusabad")}};
    EXPECT_EQ(choices(offer), expected);
    // The body is compared byte for byte, so this also fixes the order of the members and shows
    // that an unset location is not sent as null or as an empty string.
    EXPECT_EQ(
        server.http().requests().last().body,
        QByteArray(
            R"({"identifier":"owner@example.com","password":"standin-owner","platform":"macos"})"));
    EXPECT_FALSE(server.state().at("devices").as_object().size()); // nothing paired yet

    // The cases run in turn against one server, so the refusals come after two successful
    // pairings. The last case sends no location with a wrong password: it must be refused and not
    // given the list of locations.
    const struct
    {
        const char *label;
        std::optional<QString> locationId;
        QString password;
        std::optional<QString> pairedTo; // else refused with `error`
        QString error;
    } cases[] = {
        {"second location", QStringLiteral("loc-2"), OwnerPassword, QStringLiteral("loc-2"), {}},
        {"first location", QStringLiteral("loc-1"), OwnerPassword, QStringLiteral("loc-1"), {}},
        {"unknown location",
         QStringLiteral("loc-9"),
         OwnerPassword,
         {},
         QStringLiteral("Точка не найдена")},
        {"wrong password",
         QStringLiteral("loc-2"),
         QStringLiteral("nope"),
         {},
         QStringLiteral("Неверный логин или пароль")},
        {"wrong password, no location",
         std::nullopt,
         QStringLiteral("nope"),
         {},
         QStringLiteral("Неверный логин или пароль")},
    };
    for (const auto &c : cases) {
        const DeviceSignInResult r = signIn(c.locationId, c.password);
        EXPECT_TRUE(r.locations.isEmpty()) << c.label;
        // A refused sign-in has no pair to look into, so its case ends here, before the checks
        // that dereference one.
        if (!c.pairedTo) {
            EXPECT_EQ(r.error, c.error) << c.label;
            EXPECT_EQ(r.pair.has_value(), false) << c.label;
            continue;
        }
        EXPECT_EQ(r.error, std::nullopt) << c.label;
        // These three are dereferenced or compared below; ASSERT leaves the test before an empty
        // one is read.
        ASSERT_TRUE(r.pair && r.pair->deviceId && r.user) << c.label;
        EXPECT_EQ(r.pair->locationId, c.pairedTo) << c.label;
        // The answer and the server's record must name the same location. For the first case both
        // are loc-2.
        EXPECT_EQ(deviceLocation(*r.pair->deviceId), *c.pairedTo) << c.label;
        EXPECT_EQ(json::requiredString(*r.user, "id"), QStringLiteral("u-owner")) << c.label;
        // The user record goes to the till, so the PIN must not travel with it under either name.
        EXPECT_FALSE(r.user->contains("pin") || r.user->contains("pinCode")) << c.label;
    }
}

TEST_F(StandinDevice, SignInWithOneLocationPairsAtOnce)
{
    // With the list gone from the venue there is nothing to choose from: the same call that
    // brought an offer in the test above now pairs at once, with loc-1.
    server.venue().erase("locations");
    const DeviceSignInResult r = signIn(std::nullopt);
    EXPECT_FALSE(r.needLocation());
    ASSERT_TRUE(r.pair);
    EXPECT_EQ(r.pair->locationId, QStringLiteral("loc-1"));
    EXPECT_TRUE(r.locations.isEmpty());
}

TEST_F(StandinDevice, EachRegistrationHasItsOwnRandomCode)
{
    const QRegularExpression sixDigits(QStringLiteral("^\\d{6}$"));
    const QString email = QStringLiteral("New@Cafe.uz");
    overrideDeviceRegionCode(std::optional<QString>(QStringLiteral("UZ"))); // this server's region
    const auto start = [](const QString &address) {
        return test::await(TovuApi::registerStart(address,
                                                  QStringLiteral("Новое кафе"),
                                                  QStringLiteral("Ойбек"),
                                                  QStringLiteral("secret1")));
    };
    EXPECT_EQ(server.registrationCode(email), std::nullopt);
    ASSERT_TRUE(start(email).ok);
    ASSERT_TRUE(start(QStringLiteral("other@cafe.uz")).ok);
    const auto code = server.registrationCode(QStringLiteral("new@cafe.uz"));
    const auto other = server.registrationCode(QStringLiteral("other@cafe.uz"));
    ASSERT_TRUE(code && other);
    EXPECT_TRUE(sixDigits.match(*code).hasMatch()) << code->toStdString();
    EXPECT_TRUE(sixDigits.match(*other).hasMatch()) << other->toStdString();

    // A code differing in one digit, and the other registration's code, are refused.
    QString near = *code;
    // Changes the last of the six digits to one that surely differs: 123456 becomes 123450, and
    // 123450 becomes 123451. The change is made in a copy, so the right code is still there for
    // the check further down.
    near[5] = near[5] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    std::vector<QString> wrong{near};
    // Two random codes can happen to be equal. The other one would then be right for this address
    // too, and expecting a refusal would fail by chance.
    if (*other != *code)
        wrong.push_back(*other);
    for (const QString &w : wrong) {
        const RegisterResult r = test::await(TovuApi::registerVerify(email, w));
        EXPECT_FALSE(r.ok) << w.toStdString();
        EXPECT_EQ(r.error, QStringLiteral("Неверный код")) << w.toStdString();
    }

    // The refused attempts above must not have used up the code: the right one still verifies
    // after them.
    const RegisterResult verified = test::await(TovuApi::registerVerify(email, *code));
    EXPECT_TRUE(verified.ok);
    ASSERT_TRUE(verified.user);
    EXPECT_EQ(json::requiredString(*verified.user, "name"), QStringLiteral("Ойбек"));
    EXPECT_TRUE(verified.locationId);
    // A code verifies once.
    EXPECT_EQ(server.registrationCode(email), std::nullopt);
    // The same address and code a second time are refused, while the other registration, still
    // unverified, keeps its code.
    EXPECT_FALSE(test::await(TovuApi::registerVerify(email, *code)).ok);
    EXPECT_EQ(server.registrationCode(QStringLiteral("other@cafe.uz")), other);
}

TEST_F(StandinDevice, PinRefusalsCarryTheirCodes)
{
    using Setup = std::function<void(object & venue, array & staff)>;
    // Empties the access types of u-cashier only. The case with PIN 2222 uses the same setup to
    // show that other staff are not affected.
    const auto noAccessTypes = [](object &, array &staff) {
        for (auto &st : staff)
            if (st.at("id") == "u-cashier")
                st.as_object()["accessTypes"] = array();
    };
    const struct
    {
        const char *label;
        Setup setup;
        QString locationId;
        QString pin;
        std::optional<QString> error; // none: accepted
    } cases[] = {
        {"unknown location",
         {},
         QStringLiteral("loc-9"),
         QStringLiteral("3333"),
         QStringLiteral("location-not-found")},
        {"second location", {}, QStringLiteral("loc-2"), QStringLiteral("3333"), std::nullopt},
        {"no access types",
         noAccessTypes,
         QStringLiteral("loc-1"),
         QStringLiteral("3333"),
         QStringLiteral("no-access")},
        {"another member still passes",
         noAccessTypes,
         QStringLiteral("loc-1"),
         QStringLiteral("2222"),
         std::nullopt},
        {"organisation deleted",
         [](object &venue, array &) { venue.at("organization").as_object()["deleted"] = true; },
         QStringLiteral("loc-1"),
         QStringLiteral("3333"),
         QStringLiteral("org-deleted")},
        {"wrong PIN",
         {},
         QStringLiteral("loc-1"),
         QStringLiteral("9999"),
         QStringLiteral("wrong-pin")},
    };
    // The setups write straight into the server's data, so copies of the venue and the staff are
    // taken first. staff is a reference into the server's state: assigning to it changes what the
    // server sees.
    const object sample = server.venue();
    array &staff = server.state().at("office").at("staff").as_array();
    const array sampleStaff = staff;
    for (const auto &c : cases) {
        // Each case starts from the sample again. Otherwise the organisation deleted in one case
        // would still be deleted in the wrong PIN case after it.
        server.venue() = sample;
        staff = sampleStaff;
        // A case without a setup holds an empty std::function, and calling that would throw.
        if (c.setup)
            c.setup(server.venue(), staff);
        EXPECT_EQ(pinError(c.locationId, c.pin), c.error) << c.label;
    }

    // The administrator check knows the same locations.
    server.venue() = sample;
    TovuApi unknown{QStringLiteral("loc-9")};
    EXPECT_EQ(test::await(unknown.verifyAdminLogin(Owner, OwnerPassword)).error,
              QStringLiteral("location-not-found"));
    TovuApi second{QStringLiteral("loc-2")};
    EXPECT_TRUE(test::await(second.verifyAdminLogin(Owner, OwnerPassword)).ok);
}

TEST_F(StandinDevice, RepeatedWrongPinsLockOneLocationForAWhile)
{
    const QString loc1 = QStringLiteral("loc-1"), loc2 = QStringLiteral("loc-2");
    const QString right = QStringLiteral("3333"), wrong = QStringLiteral("9999");
    // accepted is left empty on purpose: pinError returns no code for a PIN that passes.
    const std::optional<QString> accepted, wrongPin = QStringLiteral("wrong-pin"),
                                           tooMany = QStringLiteral("too-many-attempts");

    // A right PIN in between starts the count again.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pinError(loc1, wrong), wrongPin) << i;
    // If this did not clear the count, the first wrong PIN of the next loop would be the fifth and
    // would answer too-many-attempts. As it is, eight wrong PINs are typed without five in a row.
    EXPECT_EQ(pinError(loc1, right), accepted);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pinError(loc1, wrong), wrongPin) << i;

    // The fifth wrong PIN in a row locks the location, also for the right PIN, but not the other
    // one.
    EXPECT_EQ(pinError(loc1, wrong), tooMany);
    EXPECT_EQ(pinError(loc1, right), tooMany);
    EXPECT_EQ(pinError(loc1, wrong), tooMany);
    // loc-2 has a count of its own: the right PIN passes there, and a wrong one is only its first.
    EXPECT_EQ(pinError(loc2, right), accepted);
    EXPECT_EQ(pinError(loc2, wrong), wrongPin);

    // The lock-out lasts about ten minutes; once it is over the count starts from nothing.
    object &attempts = server.state().at("pinAttempts").at("loc-1").as_object();
    const auto until
        = QDateTime::fromString(json::requiredString(attempts, "lockedUntil"), Qt::ISODateWithMs);
    // secsTo drops the part of a second, so a lock of ten minutes read just after it was set gives
    // 599 or 600. The bounds accept 541 to 600.
    const qint64 left = QDateTime::currentDateTimeUtc().secsTo(until);
    EXPECT_GT(left, 9 * 60);
    EXPECT_LE(left, 10 * 60);
    // Moves the end of the lock one second into the past, in the server's own state, so the test
    // need not wait ten minutes.
    attempts["lockedUntil"]
        = json::jstr(QDateTime::currentDateTimeUtc().addSecs(-1).toString(Qt::ISODateWithMs));
    // Had the old count survived the lock, this wrong PIN would lock the location again at once.
    EXPECT_EQ(pinError(loc1, wrong), wrongPin);
    EXPECT_EQ(pinError(loc1, right), accepted);
}

TEST_F(StandinDevice, ALockOutHoldsOnlyTheTillWhereTheWrongPinsWereTyped)
{
    const QString loc1 = QStringLiteral("loc-1");
    const QString cashierPin = QStringLiteral("3333"), managerPin = QStringLiteral("2222"),
                  wrong = QStringLiteral("9999");
    const std::optional<QString> accepted, tooMany = QStringLiteral("too-many-attempts");
    // The device id is set outside the client object and stays set for later calls, so each call
    // names its till first.
    const auto onTill = [&](const char *deviceId, const QString &pin) {
        setCurrentDeviceId(QString::fromLatin1(deviceId));
        return pinError(loc1, pin);
    };
    // The fifth of these locks dev-a. The answers are not looked at here, since the test above
    // checks them one by one.
    for (int i = 0; i < 5; ++i)
        onTill("dev-a", wrong);
    // The till where they were typed waits, whoever comes to it; the right PIN included.
    EXPECT_EQ(onTill("dev-a", cashierPin), tooMany);
    EXPECT_EQ(onTill("dev-a", managerPin), tooMany);
    // Another till of the same location signs its staff in.
    EXPECT_EQ(onTill("dev-b", managerPin), accepted);
    // Answers wrong-pin and not too-many-attempts: dev-b counts from its own first wrong PIN,
    // although the location is the same.
    EXPECT_EQ(onTill("dev-b", wrong), QStringLiteral("wrong-pin"));
    // Clears the device id so that later tests in the same process do not go on as dev-b.
    setCurrentDeviceId(std::nullopt);
}

// Whoever runs the stand-in reads the code of a registration on its console and types it.
TEST(StandinExecutable, PrintsEachRegistrationCode)
{
    test::FakePlugins plugins;
    QProcess p;
    // Port 0 lets the system choose a free port, so the address is known only from what the
    // program prints.
    p.start(test::buildPath(QStringLiteral("standin/tovu_standin")),
            {QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(p.waitForStarted(5000));
    QByteArray out;
    const QRegularExpression address(QStringLiteral("http://127\\.0\\.0\\.1:\\d+"));
    // Output can arrive in pieces and each read takes away what it returns, so the pieces are
    // collected in out and the whole is searched each time. A failure here leaves the test before
    // the overrides below are set, so there is nothing to undo.
    ASSERT_TRUE(test::waitUntil([&] {
        out += p.readAllStandardOutput();
        return address.match(QString::fromUtf8(out)).hasMatch();
    })) << out.toStdString();
    const QString base = address.match(QString::fromUtf8(out)).captured(0);
    // Registration reaches the started process only if the region code set on the next line leads
    // to the first address of the pair, the one just read.
    overrideRegionBases(std::pair{base, QStringLiteral("http://127.0.0.2:9")});
    overrideDeviceRegionCode(std::optional<QString>(QStringLiteral("UZ")));

    const RegisterStartResult started
        = test::await(TovuApi::registerStart(QStringLiteral("cafe@example.uz"),
                                             QStringLiteral("Кафе"),
                                             QStringLiteral("Ойбек"),
                                             QStringLiteral("secret1")));
    EXPECT_TRUE(started.ok);
    // The line break is part of the pattern, so a line that has only partly arrived does not match
    // yet.
    const QRegularExpression line(
        QStringLiteral("Registration code for cafe@example.uz: (\\d{6})\\n"));
    QRegularExpressionMatch m;
    // EXPECT and not ASSERT: the test must go on to the end, where the process is stopped and the
    // overrides are taken back.
    EXPECT_TRUE(test::waitUntil([&] {
        out += p.readAllStandardOutput();
        m = line.match(QString::fromUtf8(out));
        return m.hasMatch();
    })) << out.toStdString();
    if (m.hasMatch()) {
        const RegisterResult verified = test::await(
            TovuApi::registerVerify(QStringLiteral("cafe@example.uz"), m.captured(1)));
        EXPECT_TRUE(verified.ok);
    }
    p.kill();
    // Waits for the killed process to end, so that the QProcess is not destroyed while it is still
    // running.
    p.waitForFinished();
    // The overrides outlive this test; left in place, they would send later tests to a server that
    // has gone.
    overrideRegionBases(std::nullopt);
    overrideDeviceRegionCode(std::nullopt);
}
