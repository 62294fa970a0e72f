// The update check: the manifest's version is kept on success; any failure only sets the failed
// flag and keeps what the last success found; checks never overlap.

#include "api/api_test_fixture.h"

#include "app_update.h"

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using tovu::standin::Fault;

namespace {

// The faults, scripted answers and request counts below are keyed by this method and the path
// after it, so both must match what the checker really asks for.
const QString Get = QStringLiteral("GET");
const QString Manifest = QStringLiteral("/downloads/windows/latest.json");

class AppUpdateTest : public ApiFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first; the reset then drops a version or failure that an earlier
        // test left in the shared checker.
        ApiFixture::SetUp();
        AppUpdateChecker::resetInstanceForTests();
    }
    void TearDown() override
    {
        // The checker goes before the base fixture, so its timer and requests end while what they
        // use is still set up.
        AppUpdateChecker::resetInstanceForTests();
        ApiFixture::TearDown();
    }
    // Asks for the instance on each call, because the table test resets it for each row and a
    // reference kept from before would be stale.
    AppUpdateChecker &checker() { return AppUpdateChecker::instance(); }

    FakePlugins plugins;
};

TEST_F(AppUpdateTest, AnswersThatAreNotAFullManifestFailTheCheck)
{
    struct Case
    {
        const char *what;
        int status;
        QByteArray body;
        bool failed;
    };
    // A success needs status 200 and an object with a string version and a url. "0.9.0" passes,
    // since the check doesn't compare it with the installed version; a full manifest under 404
    // still fails.
    for (const Case &c : {
             Case{"manifest", 200, R"({"version":"1.0.30","url":"http://127.0.0.1/s.exe"})", false},
             Case{"older version",
                  200,
                  R"({"version":"0.9.0","url":"http://127.0.0.1/s.exe"})",
                  false},
             Case{"no url", 200, R"({"version":"1.0.31"})", true},
             Case{"null version", 200, R"({"version":null,"url":"x"})", true},
             Case{"number version", 200, R"({"version":2,"url":"x"})", true},
             Case{"not an object", 200, R"(["1.0.32"])", true},
             Case{"not JSON", 200, "<html>", true},
             Case{"not found", 404, R"({"version":"1.0.33","url":"x"})", true},
             Case{"server error", 503, "", true},
         }) {
        // Without a fresh instance "no url" would still hold 0.9.0 from the row before, and
        // latestVersion() would not be empty.
        AppUpdateChecker::resetInstanceForTests();
        answerOnce(Get, Manifest, c.status, c.body);
        await(checker().check());
        EXPECT_EQ(checker().failed(), c.failed) << c.what;
        EXPECT_EQ(checker().latestVersion().has_value(), !c.failed) << c.what;
        EXPECT_EQ(checker().succeededAt().has_value(), !c.failed) << c.what;
        EXPECT_FALSE(checker().checking()) << c.what;
    }
}

TEST_F(AppUpdateTest, AFailureAfterASuccessKeepsTheLatestVersionAndItsTime)
{
    await(checker().check());
    ASSERT_EQ(checker().latestVersion(), QStringLiteral("1.0.23"));
    EXPECT_EQ(checker().installedVersion(), plugins.packageInfo->version());
    // Copied by value, so the later comparison can't follow a change inside the checker.
    const QDateTime at = *checker().succeededAt();
    server.http().setFault(Get, Manifest, Fault{.drop = true});
    await(checker().check());
    EXPECT_TRUE(checker().failed());
    EXPECT_EQ(checker().latestVersion(), QStringLiteral("1.0.23"));
    EXPECT_EQ(checker().succeededAt(), at);
    // The plain request carries neither the version header nor a token.
    const QList<standin::HttpRequest> log = server.http().requests();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().header("x-app-version").isEmpty());
    EXPECT_TRUE(log.last().header("authorization").isEmpty());
}

TEST_F(AppUpdateTest, StartChecksAtOnceKeepsOneTimerAndNeverOverlaps)
{
    // The 200 ms delay keeps the first request open while start() is called again; it applies to
    // one request only.
    server.http().setFault(Get, Manifest, Fault{.delayMs = 200, .times = 1});
    checker().start();
    EXPECT_TRUE(checker().checking());
    checker().start(); // a second call while one runs starts no second request
    ASSERT_TRUE(waitUntil([&] { return !checker().checking(); }, 5s));
    EXPECT_EQ(server.http().countRequests(Get, Manifest), 1);
    EXPECT_TRUE(checker().timerRunning());
    // A 426 to this plain request never raises the update-required strip.
    server.http().setFault(Get, Manifest, Fault{.status = 426});
    await(checker().check());
    EXPECT_TRUE(checker().failed());
    EXPECT_FALSE(updateRequired().value());
}

TEST_F(AppUpdateTest, EveryTickOfTheTimerChecksAgain)
{
    // Set before start(). Three requests are the one start() makes at once and two ticks; the
    // timer keeps running, hence "at least".
    checker().setInterval(30ms);
    checker().start();
    EXPECT_TRUE(waitUntil([&] { return server.http().countRequests(Get, Manifest) >= 3; }, 5s));
}

} // namespace
