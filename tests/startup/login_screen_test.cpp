// The lock screen's rules without widgets: the landing, the offline throttle, and that only a
// refusal below 500 counts as a wrong PIN.

#include "api/api_test_fixture.h"

#include "login_screen.h"

#include <QCoreApplication>

using namespace tovu;
using namespace tovu::test;
using tovu::standin::Fault;

namespace {

TEST(LandingTest, OnlyKitchenOnlyUsersLandOnTheKitchenDisplay)
{
    struct Case
    {
        QStringList types;
        LoginLanding expected;
    };
    const QString kds = QStringLiteral("kds"), waiter = QStringLiteral("waiter"),
                  till = QStringLiteral("till"), office = QStringLiteral("office");
    // The kitchen type stands first in one mixed list and last in another, so looking at one end
    // of the list would not pass. The empty list guards against a plain "all are kds" test, which
    // is true of no types at all.
    for (const Case &c : {Case{{kds}, LoginLanding::kds},
                          Case{{kds, waiter}, LoginLanding::cabinet},
                          Case{{till}, LoginLanding::cabinet},
                          Case{{office, kds}, LoginLanding::cabinet},
                          Case{{}, LoginLanding::cabinet}})
        EXPECT_EQ(landingFor(c.types), c.expected) << c.types.join(u',').toStdString();
}

TEST(OfflinePinThrottleTest, FiveMissesInARowWaitThirtySecondsAcrossRestarts)
{
    FakePlugins plugins;
    // Time is passed in by hand, so the thirty seconds go by without sleeping.
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    for (int i = 0; i < 4; ++i)
        OfflinePinThrottle::recordMiss(t0);
    EXPECT_EQ(OfflinePinThrottle::secondsLeft(t0), 0);
    // The fifth miss starts the wait; the four before it leave it at zero.
    OfflinePinThrottle::recordMiss(t0);
    EXPECT_EQ(OfflinePinThrottle::secondsLeft(t0), 30);
    // Read back from the stored values, as after a restart.
    EXPECT_EQ(OfflinePinThrottle::secondsLeft(t0.addSecs(29)), 1);
    // The wait is over at exactly thirty seconds, not one later.
    EXPECT_EQ(OfflinePinThrottle::secondsLeft(t0.addSecs(30)), 0);
    // A clock set back does not make the wait longer than its length.
    EXPECT_EQ(OfflinePinThrottle::secondsLeft(t0.addSecs(-3600)), 30);
    // Asked again at t0, where the answer was 30, so the zero comes from the reset and not from
    // time passing.
    OfflinePinThrottle::reset();
    EXPECT_EQ(OfflinePinThrottle::secondsLeft(t0), 0);
}

class LockStateTest : public ApiFixture
{
protected:
    FakePlugins plugins;
};

TEST_F(LockStateTest, ServerErrorsAreNoAnswerAndRefusalsAreWrongPins)
{
    LoginState state(server.locationId(), false);
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    state.setClock([t0] { return t0; });

    // The fault serves one request, so the later calls get the server's own answers.
    server.http().setFault(QStringLiteral("POST"),
                           QStringLiteral("/api/pos/:locationId/verify-pin"),
                           Fault{.status = 503, .body = QByteArray("{\"ok\":false}"), .times = 1});
    // This PIN is accepted at the end of the test, so the failure here comes from the 503 alone.
    VerifyPinResult r = test::await(state.verify(QStringLiteral("1111")));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, QStringLiteral("offline-unknown"));

    r = test::await(state.verify(QStringLiteral("9999")));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, QStringLiteral("wrong-pin"));
    r = test::await(state.verify(QStringLiteral("1111")));
    EXPECT_TRUE(r.ok);
}

TEST_F(LockStateTest, KeypadTakesFourDigitsAndWaitsWhileThrottled)
{
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    // The misses are recorded before the state exists, so it has to pick up a wait already
    // running.
    for (int i = 0; i < OfflinePinThrottle::Limit; ++i)
        OfflinePinThrottle::recordMiss(t0);
    LoginState state(server.locationId(), false);
    // Ten seconds into the thirty, twenty are left, so the digit is dropped and the error is set
    // instead.
    state.setClock([t0] { return t0.addSecs(10); });
    state.tap(1);
    EXPECT_TRUE(state.pin().isEmpty());
    EXPECT_EQ(state.errorCode(), QStringLiteral("wait"));

    // One second past the end of the wait; the same state takes digits again once its clock says
    // so.
    state.setClock([t0] { return t0.addSecs(31); });
    state.backspace(); // nothing typed: nothing happens
    std::optional<RosterUser> accepted;
    // Connected before the fourth digit, which starts the check whose result this signal brings.
    QObject::connect(&state, &LoginState::accepted, [&](const RosterUser &u) { accepted = u; });
    for (int d : {1, 1, 1})
        state.tap(d);
    EXPECT_EQ(state.pin(), QStringLiteral("111"));
    state.tap(1); // the fourth digit submits
    // Busy is set within the tap itself, before any event loop runs, so the next tap already meets
    // it.
    EXPECT_TRUE(state.busy());
    state.tap(2); // ignored while busy
    ASSERT_TRUE(test::waitUntil([&] { return accepted.has_value(); }, std::chrono::seconds(5)));
    EXPECT_FALSE(accepted->id.isEmpty());
}

} // namespace
