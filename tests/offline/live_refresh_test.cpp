/*
 * Runs a LiveRefresh against an in-process HTTP server and counts how often its callback fires.
 * Tests take their listener from the fixture, whose `runs` counter the callback raises: starting
 * runs it once, a `change` event runs it again, and so does the `ready` of a reconnection. The
 * stream works asynchronously, so a test first waits for a state with `waitUntil` and then
 * compares exact counts. Reconnect delays are shortened, and the polling test sets the clock by
 * hand and calls the ticks itself. The last two tests look at the neighbours: the listener made
 * without the network module, and the offline store that refetches after a change.
 */
#include "live_refresh.h"

#include "api_base.h"
#include "api_json.h"
#include "api_transport.h"
#include "missing_network.h"
#include "offline/offline_fixture.h"
#include "standin_server.h"
#include "test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using standin::EventStream;
using standin::Fault;
using standin::HttpRequest;
using standin::HttpServer;
using standin::StandinServer;

namespace {

// Gives a base URL where nothing listens: port 0 makes the system choose a free port, and closing
// the probe leaves that port without a listener, so connections to it fail.
QString closedBase()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before `close()`, because a QTcpServer that is not listening reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// The pattern, not a concrete path: faults and request counts are keyed by it, so they apply
// whatever the location is.
const QString EventsRoute = QStringLiteral("/api/pos/:locationId/events");

// Short reconnect delays; the poll timer is long so that only the test makes ticks.
LiveRefresh::Timing shortTiming()
{
    LiveRefresh::Timing t;
    t.fallback = 10000ms;
    // Each loss without a `ready` in between takes the next delay, and the last one repeats: five
    // losses wait 20, 50, 100, 300 and 300 ms.
    t.reconnectDelays = {20ms, 50ms, 100ms, 300ms};
    return t;
}

// Unwraps the first argument of each `reconnectScheduled` signal into plain milliseconds, in the
// order of emission, so that a whole sequence can be compared at once.
std::vector<qint64> delaysOf(const QSignalSpy &spy)
{
    std::vector<qint64> out;
    for (const auto &args : spy)
        out.push_back(args.at(0).value<std::chrono::milliseconds>().count());
    return out;
}

class LiveRefreshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A zero from `listen()` ends the set-up before the API base is pointed at the server.
        ASSERT_NE(server.listen(), 0);
        setApiBase(server.baseUrl());
    }

    // The listener comes back configured but not started, so a test can attach spies or replace
    // the clock before the first run. The callback captures the fixture, so the listener must not
    // outlive it; the tests hold it in a local.
    std::unique_ptr<LiveRefresh> make(QString location = QStringLiteral("loc-1"))
    {
        auto live = std::make_unique<LiveRefresh>(
            location, [this] { ++runs; }, 10000ms);
        live->setTiming(shortTiming());
        return live;
    }

    FakePlugins plugins;
    StandinServer server;
    // Callback runs so far; tests with several cases set it back to 0 before each one.
    int runs = 0;
};

// `start()` calls the callback before it returns, which is why the count is checked without
// waiting. The first `ready` adds nothing to that run; only a `ready` after a loss does.
TEST_F(LiveRefreshTest, StartRunsOnceAndTheFirstReadyDoesNotRunAgain)
{
    auto live = make();
    live->start();
    EXPECT_EQ(runs, 1);
    ASSERT_TRUE(waitUntil([&] { return live->live(); }, 5s));
    // Handles events already queued, so that a second run caused by `ready` would show in the
    // count below.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    const auto requests = server.http().requests();
    const auto it = std::find_if(requests.begin(), requests.end(), [](const HttpRequest &r) {
        return r.route == EventsRoute;
    });
    ASSERT_NE(it, requests.end());
    // The route is the pattern, while the path shows that the location was filled in.
    EXPECT_EQ(it->path, QStringLiteral("/api/pos/loc-1/events"));
    EXPECT_EQ(it->header("accept"), QByteArray("text/event-stream"));
    // A plain client: neither the version nor the device's token goes with the stream.
    EXPECT_TRUE(it->header("authorization").isEmpty());
    EXPECT_TRUE(it->header("x-app-version").isEmpty());
}

TEST_F(LiveRefreshTest, WritesOfTheTillsDataAnnounceAChangeThatRunsTheCallback)
{
    setCurrentDeviceToken(std::nullopt);
    auto live = make();
    live->start();
    // Both ends must be ready: the server has to hold the stream and the client has to have read
    // `ready`, or a change announced now could miss the listener.
    ASSERT_TRUE(waitUntil([&] { return server.openEventStreams() == 1 && live->live(); }, 5s));

    // A refused write changes nothing and announces nothing; an accepted one does.
    auto post = [](boost::json::object body) {
        HttpCall call("POST", QUrl(apiBase() + QStringLiteral("/api/shifts")));
        call.setHeader("Content-Type", "application/json");
        call.body = json::toBytes(body);
        return await(sendOneShot(call, 5s)).status;
    };
    // An opening cash of -1 is refused, while 0 in the second post is accepted, so the two posts
    // differ only in that value.
    EXPECT_EQ(post({{"locationId", "loc-1"}, {"openedById", "u-cashier"}, {"openingCash", -1}}),
              400);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(post({{"locationId", "loc-1"}, {"openedById", "u-cashier"}, {"openingCash", 0}}),
              201);
    // The count goes from 1 at the start to 2 with the accepted shift, then to 3 with the change
    // announced directly.
    EXPECT_TRUE(waitUntil([&] { return runs == 2; }, 5s));

    server.notifyChange();
    EXPECT_TRUE(waitUntil([&] { return runs == 3; }, 5s));
}

TEST_F(LiveRefreshTest, LossesWithoutReadyWaitTheGrowingDelaysAndReadyStartsThemAgain)
{
    // The fault stays in force until it is cleared, so every attempt gets a 500 and none reaches
    // `ready`.
    server.http().setFault(QStringLiteral("GET"), EventsRoute, Fault{.status = 500});
    auto live = make();
    QSignalSpy scheduled(live.get(), &LiveRefresh::reconnectScheduled);
    live->start();
    ASSERT_TRUE(waitUntil([&] { return scheduled.size() >= 5; }, 5s));
    EXPECT_EQ(delaysOf(scheduled), (std::vector<qint64>{20, 50, 100, 300, 300}));
    // A reconnect is scheduled only after an attempt has failed, so five schedules need at least
    // five requests.
    EXPECT_GE(server.http().countRequests(QStringLiteral("GET"), EventsRoute), 5);
    EXPECT_EQ(runs, 1);

    // The server answers again: the reconnection runs the callback at once.
    server.http().clearFaults();
    ASSERT_TRUE(waitUntil([&] { return live->live(); }, 5s));
    // One run from the start and one from this reconnection; the failed attempts in between ran
    // nothing.
    EXPECT_EQ(runs, 2);
    // `ready` sets the failure count back to 0, and that is what makes the next loss begin with
    // the shortest delay.
    EXPECT_EQ(live->failures(), 0);

    // Drops the delays recorded so far, so that `front()` below is the first delay after the new
    // loss.
    scheduled.clear();
    server.closeEventStreams();
    ASSERT_TRUE(waitUntil([&] { return scheduled.size() >= 1; }, 5s));
    // 20 ms and not 300 ms: the earlier failures no longer count once the stream was live.
    EXPECT_EQ(delaysOf(scheduled).front(), 20);
    EXPECT_TRUE(waitUntil([&] { return live->live(); }, 5s));
    EXPECT_EQ(runs, 3);
}

// An HTTP refusal, a server error and a cut connection all take the same path: no `ready`, not
// live, and a reconnect scheduled. A 401 does not make the listener give up.
TEST_F(LiveRefreshTest, RefusedOrBrokenAnswersAreALostConnection)
{
    struct Case
    {
        const char *name;
        Fault fault;
    };
    const Case cases[] = {
        {"401", Fault{.status = 401}},
        {"500", Fault{.status = 500}},
        {"dropped", Fault{.drop = true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fault of the previous case must go first, so that each case meets only its own.
        server.http().clearFaults();
        server.http().setFault(QStringLiteral("GET"), EventsRoute, c.fault);
        auto live = make();
        QSignalSpy scheduled(live.get(), &LiveRefresh::reconnectScheduled);
        live->start();
        ASSERT_TRUE(waitUntil([&] { return scheduled.size() >= 1; }, 5s));
        EXPECT_FALSE(live->live());
        // Ends the reconnects of this case before the next one changes the faults on the same
        // route.
        live->stop();
    }
}

TEST_F(LiveRefreshTest, AnUnknownLocationEndsTheStreamAndIsRetried)
{
    auto live = make(QStringLiteral("elsewhere"));
    QSignalSpy scheduled(live.get(), &LiveRefresh::reconnectScheduled);
    live->start();
    ASSERT_TRUE(waitUntil([&] { return scheduled.size() >= 1; }, 5s));
    EXPECT_FALSE(live->live());
}

TEST_F(LiveRefreshTest, StopEndsEverythingAndALateAnswerStartsNothing)
{
    // The answer is held for 200 ms, which leaves time to call `stop()` while the request is
    // already at the server.
    server.http().setFault(QStringLiteral("GET"), EventsRoute, Fault{.delayMs = 200});
    auto live = make();
    QSignalSpy scheduled(live.get(), &LiveRefresh::reconnectScheduled);
    live->start();
    // Stopped while the server holds the answer back.
    ASSERT_TRUE(waitUntil(
        [&] { return server.http().countRequests(QStringLiteral("GET"), EventsRoute) >= 1; }, 5s));
    live->stop();
    // The predicate never holds, so this simply lets 400 ms pass, twice the server's delay; the
    // late answer has had its chance to arrive.
    waitUntil([] { return false; }, 400ms);
    EXPECT_FALSE(live->live());
    EXPECT_EQ(scheduled.size(), 0);
    // A tick and a change after `stop()` must both be ignored, so the count stays at the single
    // run from `start()`.
    live->pollTick();
    server.notifyChange();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

// Streams with odd or broken text, after a `ready`; a `change` sentinel follows each.
TEST_F(LiveRefreshTest, OddEventTextIsReadAsTheFormatSaysAndBrokenTextReconnects)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        // Runs that the text causes by itself, without the start or the `change` that follows it.
        int runsBeforeSentinel;
        bool dropped;
    };
    // In the event-stream format a block without an event name is not a `change`, a line that
    // begins with a colon is a comment, the space after the colon is optional, and CR, LF and CR
    // LF all end a line. Bytes that are not valid UTF-8 are treated as a lost connection.
    const Case cases[] = {
        {"unknown event", "event: bogus\ndata: change\n\n", 0, false},
        {"data without event", "data: change\n\n", 0, false},
        {"comment", ": change\n\n", 0, false},
        {"no blank after the colon", "event:change\n\n", 1, false},
        {"carriage returns", "event: change\r\r", 1, false},
        {"CR LF", "event: change\r\n\r\n", 1, false},
        {"event split over chunks", "ev", 0, false},
        {"malformed UTF-8", "event: ch\xff\xfe\n\n", 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HttpServer raw;
        ASSERT_NE(raw.listen(), 0);
        setApiBase(raw.baseUrl());
        raw.streamRoute(
            QStringLiteral("GET"), EventsRoute, [&c](const HttpRequest &, EventStream *s) {
                s->sendRaw("event: ready\n\n");
                s->sendRaw(c.text);
                // Completes the split case ("ev" + "ent: change\n\n") as well.
                s->sendRaw(c.text == "ev" ? QByteArray("ent: change\n\n")
                                          : QByteArray("event: change\n\n"));
            });
        runs = 0;
        auto live = make();
        // With 10 s before any reconnect, a dropped stream is not opened again during the case; a
        // second stream would replay the text and disturb the counts.
        live->setTiming([] {
            auto t = shortTiming();
            t.reconnectDelays = {10s, 10s, 10s, 10s};
            return t;
        }());
        QSignalSpy scheduled(live.get(), &LiveRefresh::reconnectScheduled);
        live->start();
        if (c.dropped) {
            ASSERT_TRUE(waitUntil([&] { return scheduled.size() == 1; }, 5s));
            // Only the run from `start()`: the `change` sent after the broken bytes is not acted
            // on.
            EXPECT_EQ(runs, 1);
        } else {
            // One run for the start, those of the text, and one for the sentinel. "event:change"
            // gives 1 + 1 + 1 = 3 and "bogus" gives 1 + 0 + 1 = 2; for "ev" the sentinel completes
            // the split event, so the last two terms add up to one and it also gives 2.
            const int expected
                = 1 + c.runsBeforeSentinel + (c.text == "ev" ? 0 : 1) + (c.text == "ev" ? 1 : 0);
            ASSERT_TRUE(waitUntil([&] { return runs >= expected; }, 5s));
            // The wait ends as soon as the expected count is reached; handling the queued events
            // lets a surplus run show up in the exact comparison.
            QCoreApplication::processEvents();
            EXPECT_EQ(runs, expected);
            EXPECT_TRUE(live->live());
            EXPECT_EQ(scheduled.size(), 0);
        }
        live->stop();
    }
}

TEST_F(LiveRefreshTest, PollingRunsOnEveryTickWhileDownAndEveryThirtySecondsWhileLive)
{
    // Read by reference through `setClock`, so assigning to it moves the listener's time. It is
    // declared outside both blocks and so outlives both listeners.
    std::chrono::milliseconds clock{0};
    struct Step
    {
        qint64 at;
        bool runs;
    };
    // Down (nothing listens), fallback 10 s: every tick runs, even one 250 ms early.
    {
        setApiBase(closedBase());
        runs = 0;
        auto live = make();
        live->setClock([&] { return clock; });
        // Set before `start()`, so that the first run is stamped 100 s and the steps count from
        // there.
        clock = 100000ms;
        live->start();
        // 109750 is 9750 ms after the start and runs; 119000 is only 9250 ms after that run and
        // does not; 119750 is a full 10 s after it and does.
        const Step steps[] = {{109750, true}, {119000, false}, {119750, true}, {129750, true}};
        for (const Step &s : steps) {
            SCOPED_TRACE(s.at);
            const int before = runs;
            clock = std::chrono::milliseconds(s.at);
            live->pollTick();
            EXPECT_EQ(runs - before, s.runs ? 1 : 0);
        }
    }
    // Live and quiet: a run made by a tick is followed by the next one three ticks later; a
    // change postpones the next run.
    {
        setApiBase(server.baseUrl());
        runs = 0;
        clock = 0ms;
        auto live = make();
        live->setClock([&] { return clock; });
        live->start();
        ASSERT_TRUE(waitUntil([&] { return live->live(); }, 5s));
        // The start is stamped 0, so the ticks at 10 s and 20 s are too early and the one at 30 s
        // runs. That run becomes the new starting point, which makes 60 s the next.
        const Step steps[] = {{10000, false},
                              {20000, false},
                              {30000, true},
                              {40000, false},
                              {50000, false},
                              {60000, true},
                              {70000, false}};
        for (const Step &s : steps) {
            SCOPED_TRACE(s.at);
            const int before = runs;
            clock = std::chrono::milliseconds(s.at);
            live->pollTick();
            EXPECT_EQ(runs - before, s.runs ? 1 : 0);
        }
        // Moved before the change is announced, so that the run it causes is stamped 85 s.
        clock = 85000ms;
        server.notifyChange();
        // The fourth run: the start, the ticks at 30 s and 60 s, and this change.
        ASSERT_TRUE(waitUntil([&] { return runs == 4; }, 5s));
        clock = 90000ms;
        live->pollTick(); // 60 s → 90 s would have run without the change at 85 s
        EXPECT_EQ(runs, 4);
        // 29750 ms after the change at 85 s: the same 250 ms of earliness is accepted while live.
        clock = 114750ms;
        live->pollTick();
        EXPECT_EQ(runs, 5);
    }
}

// Without the network module a listener still polls: the callback at the start and on every tick
// of its period, and nothing after `stop`.
TEST_F(LiveRefreshTest, WithoutTheNetworkModuleAListenerOnlyPolls)
{
    // Must exist before the listener is made, since `makeLiveListener` then finds no maker and
    // returns the polling one.
    const EmptiedHook<LiveListenerMaker> missing(liveListenerHook());
    auto listener = makeLiveListener(
        QStringLiteral("loc-1"), [this] { ++runs; }, 20ms);
    EXPECT_EQ(runs, 0); // made, not started
    listener->start();
    EXPECT_EQ(runs, 1);
    // The start and at least two ticks of the 20 ms period.
    EXPECT_TRUE(waitUntil([&] { return runs >= 3; }, 5s));
    listener->stop();
    const int stoppedAt = runs;
    // Five periods long, so a timer still running after `stop()` would raise the count.
    waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(runs, stoppedAt);
    EXPECT_EQ(server.openEventStreams(), 0);
    EXPECT_TRUE(server.http().requests().isEmpty());
}

// The offline store listens to its location's stream: a change refreshes the active orders and
// the tables summary together.
class StoreLiveTest : public OfflineFixture
{
protected:
    StandinServer server;
};

TEST_F(StoreLiveTest, AChangeRefreshesTheActiveOrdersAndTheTables)
{
    ASSERT_NE(server.listen(), 0);
    setApiBase(server.baseUrl());
    store().setAutomaticSync(true);
    // Starting the store for a location is what opens the stream; the test waits for it below,
    // since a change announced earlier would reach nobody.
    test::await(store().start(QStringLiteral("loc-1")));
    ASSERT_TRUE(waitUntil([&] { return server.openEventStreams() == 1; }, 5s));
    const QString orders = QStringLiteral("/api/orders");
    const QString tables = QStringLiteral("/api/tables/summary");
    ASSERT_TRUE(waitUntil(
        [&] {
            return server.http().countRequests(QStringLiteral("GET"), orders) >= 1
                   && server.http().countRequests(QStringLiteral("GET"), tables) >= 1;
        },
        5s));
    waitUntil([] { return false; }, 200ms); // let the start-up fetches settle
    // The counts start from zero again, so the requests found below were made after the change and
    // not at start-up.
    server.http().clearRequests();

    server.notifyChange();
    EXPECT_TRUE(waitUntil(
        [&] {
            return server.http().countRequests(QStringLiteral("GET"), orders) >= 1
                   && server.http().countRequests(QStringLiteral("GET"), tables) >= 1;
        },
        5s));

    // Clearing the store stops its listener.
    test::await(store().clear());
    EXPECT_TRUE(waitUntil([&] { return server.openEventStreams() == 0; }, 5s));
}

} // namespace
