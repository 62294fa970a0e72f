// The staff messages cache: read marks shown at once and delivered later, release notes kept on
// the device, and one user's messages and marks never shown or sent as another's.

#include "http_server.h"
#include "offline/offline_fixture.h"

#include <qcorotimer.h>

using namespace tovu;
using namespace tovu::test;
using standin::Fault;
using standin::HttpRequest;
using standin::HttpResponse;

namespace {

const QString Loc = QStringLiteral("loc-1");
const QString U1 = QStringLiteral("u1");
const QString U2 = QStringLiteral("u2");

// A server that keeps each user's read marks, and answers what a sync needs.
class MessagesServer
{
public:
    // The handlers capture `this`, so the object has to stay where it was constructed.
    MessagesServer()
    {
        http.route(
            QStringLiteral("GET"),
            QStringLiteral("/api/pos/:loc/messages"),
            [this](const HttpRequest &r) {
                const QString user = r.query.queryItemValue(QStringLiteral("userId"));
                boost::json::array out;
                // Sent oldest first: m1 is dated two days before m2, so a list shown as "m2 m1"
                // proves that the store sorts.
                for (const char *id : {"m1", "m2"}) {
                    const QString mid = QString::fromLatin1(id);
                    out.push_back(boost::json::object{
                        {"id", id},
                        {"title", json::jstr(QStringLiteral("for ") + user)},
                        {"createdAt",
                         mid == QLatin1String("m1") ? "2025-03-02T10:00:00.000Z"
                                                    : "2025-03-04T10:00:00.000Z"},
                        {"read", read.value(user).contains(mid)}});
                }
                return HttpResponse::json(json::toBytes(boost::json::object{{"messages", out}}));
            });
        http.route(QStringLiteral("POST"),
                   QStringLiteral("/api/pos/:loc/messages/read"),
                   [this](const HttpRequest &r) {
                       const auto body = json::asObject(json::parse(r.body), "body");
                       // Kept as text, so a test can compare the whole request, including the
                       // order of its keys.
                       marks << json::toText(body);
                       // Marks are stored per user, so the next fetch by the same user reports
                       // these messages as read while another user's list is unaffected.
                       for (const auto &id : body.at("ids").as_array())
                           read[json::requiredString(body, "userId")].insert(
                               json::qstr(id.as_string()));
                       return HttpResponse::json(R"({"ok":true})");
                   });
        http.route(
            QStringLiteral("GET"), QStringLiteral("/api/pos/:loc/menu"), [](const HttpRequest &) {
                return HttpResponse::json(R"({"currency":"UZS","categories":[],"products":[]})");
            });
        http.route(QStringLiteral("GET"), QStringLiteral("/api/shifts"), [](const HttpRequest &) {
            return HttpResponse::json(R"({"id":"s-1","openedAt":"2025-03-05T04:00:00.000Z"})");
        });
        http.route(QStringLiteral("GET"), QStringLiteral("/api/orders"), [](const HttpRequest &) {
            return HttpResponse::json(R"({"orders":[]})");
        });
    }
    standin::HttpServer http;
    QHash<QString, QSet<QString>> read;
    QStringList marks; // bodies of the read-mark requests, in order
};

class Messages : public OfflineFixture
{
protected:
    void SetUp() override
    {
        OfflineFixture::SetUp();
        ASSERT_NE(server.http.listen(), 0);
        setApiBase(server.http.baseUrl());
        // No user is chosen yet, and starting fetches no messages: the first message request comes
        // from `showUser`.
        await(store().start(Loc));
    }
    // Switches the user and waits for their messages.
    void showUser(const QString &user)
    {
        // Counted before the switch. The wait below needs both a newer request and a list with m1
        // in it, because a list already cached could satisfy the second condition alone.
        const int before = server.http.countRequests(QStringLiteral("GET"),
                                                     QStringLiteral("/api/pos/:loc/messages"));
        await(store().setMessagesUser(user));
        ASSERT_TRUE(waitUntil(
            [&] {
                return server.http.countRequests(QStringLiteral("GET"),
                                                 QStringLiteral("/api/pos/:loc/messages"))
                           > before
                       && shown().contains(QStringLiteral("m1"));
            },
            std::chrono::seconds(5)));
    }
    // Renders the list in the store's order as one string, such as "m2 m1(read)", so that order
    // and read marks are checked in one comparison.
    QString shown() const
    {
        QStringList out;
        for (const auto &m : store().messages())
            out << json::qstr(m.at("id").as_string())
                       + (m.at("read") == true ? QStringLiteral("(read)") : QString());
        return out.join(QLatin1Char(' '));
    }
    // Only the delivery of read marks fails; messages, menu, shifts and orders are still answered.
    void serverDown()
    {
        server.http.setFault(QStringLiteral("POST"),
                             QStringLiteral("/api/pos/:loc/messages/read"),
                             Fault{.drop = true});
    }
    void serverUp() { server.http.clearFaults(); }
    TovuApi api() const { return TovuApi(Loc); }

    MessagesServer server;
};

// Follows one mark through its life: shown and counted at once, held in memory and preferences
// while delivery fails, then sent by the next sync and removed from the waiting set.
TEST_F(Messages, AMarkMadeOfflineShowsAtOnceAndReachesTheServerWithTheNextSync)
{
    showUser(U1);
    EXPECT_EQ(shown(), QStringLiteral("m2 m1")) << "newest first";
    EXPECT_EQ(store().unreadMessages(), 2);

    serverDown();
    // Delivery is tried and dropped here, but the call still completes normally; the mark just
    // stays in `pendingReads()`.
    await(store().markMessagesRead({QStringLiteral("m1")}, api(), U1));
    EXPECT_EQ(shown(), QStringLiteral("m2 m1(read)"));
    EXPECT_EQ(store().unreadMessages(), 1);
    EXPECT_EQ(store().pendingReads().value(U1), QSet<QString>{QStringLiteral("m1")});
    EXPECT_TRUE(prefs()
                    .getStringList(key(Loc, QStringLiteral("pendingReads")))
                    .value_or(QStringList())
                    .size()
                == 1);
    EXPECT_TRUE(server.marks.isEmpty());

    serverUp();
    await(store().sync());
    // Exactly one request, naming the user and the single id. The failed attempt left nothing
    // here, as the dropped request never reached the handler.
    EXPECT_EQ(server.marks, QStringList{QStringLiteral(R"({"userId":"u1","ids":["m1"]})")});
    EXPECT_TRUE(store().pendingReads().isEmpty());
    EXPECT_EQ(shown(), QStringLiteral("m2 m1(read)"));

    // A message already read is not sent again; an unknown id is ignored.
    await(store().markMessagesRead({QStringLiteral("m1"), QStringLiteral("nope")}, api(), U1));
    EXPECT_EQ(server.marks.size(), 1);
}

TEST_F(Messages, AMarkMadeWhileAFetchRunsStillShowsReadAfterIt)
{
    showUser(U1);
    // Delays only the next fetch, by 400 ms, so that the mark can be made while that fetch is
    // under way.
    server.http.setFault(QStringLiteral("GET"),
                         QStringLiteral("/api/pos/:loc/messages"),
                         Fault{.delayMs = 400, .times = 1});
    serverDown();
    // A QCoro task begins to run when it is called, so the sync is already going while the test
    // sleeps; it is awaited only after the mark.
    QCoro::Task<> syncing = store().sync();
    await(QCoro::sleepFor(std::chrono::milliseconds(150)));
    // About 150 ms into the 400 ms delay. Delivery fails as well, so the server never learns of
    // the mark and its answer lists m2 as unread.
    await(store().markMessagesRead({QStringLiteral("m2")}, api(), U1));
    await(std::move(syncing));
    EXPECT_EQ(shown(), QStringLiteral("m2(read) m1")) << "the server's answer predates the mark";
    // The waiting mark is what keeps m2 read: it is laid over the fetched list and stays queued
    // for a later sync.
    EXPECT_EQ(store().pendingReads().value(U1), QSet<QString>{QStringLiteral("m2")});
}

TEST_F(Messages, ReleaseNotesAreReadOnTheDeviceOnly)
{
    // The store calls this with the ids already seen and merges the result into the list. The
    // note's date lies between m1 and m2, so it must appear in the middle.
    store().setReleaseNotes([](const QSet<QString> &seen) {
        return JsonList{
            boost::json::object{{"id", "whatsnew-1.2"},
                                {"createdAt", "2025-03-03T09:00:00.000Z"},
                                {"read", seen.contains(QStringLiteral("whatsnew-1.2"))}}};
    });
    showUser(U1);
    EXPECT_EQ(shown(), QStringLiteral("m2 whatsnew-1.2 m1"));
    await(store().markMessagesRead({QStringLiteral("whatsnew-1.2")}, api(), U1));
    EXPECT_EQ(shown(), QStringLiteral("m2 whatsnew-1.2(read) m1"));
    // This key has neither location nor user in it, unlike those built with `key()`, so the seen
    // notes belong to the whole device.
    EXPECT_EQ(prefs().getStringList(QStringLiteral("tovu.seenReleaseNotes")),
              QStringList{QStringLiteral("whatsnew-1.2")});
    EXPECT_TRUE(server.marks.isEmpty());
    await(store().clear());
    EXPECT_TRUE(prefs().contains(QStringLiteral("tovu.seenReleaseNotes")))
        << "a clear keeps what was read";
}

TEST_F(Messages, TheSameUserAgainFetchesNothing)
{
    showUser(U1);
    // Choosing the user already set changes nothing, so the request count stays at the one made by
    // `showUser`.
    await(store().setMessagesUser(U1));
    EXPECT_EQ(
        server.http.countRequests(QStringLiteral("GET"), QStringLiteral("/api/pos/:loc/messages")),
        1);
    EXPECT_EQ(prefs().getString(key(Loc, QStringLiteral("messagesUser"))), U1);
}

TEST_F(Messages, AnotherUserNeverSeesOrSendsTheFirstUsersMessagesAndMarks)
{
    showUser(U1);
    serverDown();
    // Leaves a mark waiting under u1 before the user is switched.
    await(store().markMessagesRead({QStringLiteral("m1")}, api(), U1));
    serverUp();

    await(store().setMessagesUser(U2));
    EXPECT_TRUE(store().messages().empty()) << "the previous user's list goes at once";
    ASSERT_TRUE(waitUntil([&] { return !store().messages().empty(); }, std::chrono::seconds(5)));
    for (const auto &m : store().messages())
        EXPECT_EQ(m.at("title"), "for u2");
    // u1's waiting mark went to the server as u1's, and does not show in u2's list.
    EXPECT_EQ(server.marks, QStringList{QStringLiteral(R"({"userId":"u1","ids":["m1"]})")});
    // Both unread: u1's mark on the same m1 must not show in u2's list.
    EXPECT_EQ(shown(), QStringLiteral("m2 m1"));

    // Marks given for a user other than the one whose list is shown change nothing.
    await(store().markMessagesRead({QStringLiteral("m2")}, api(), U1));
    EXPECT_EQ(shown(), QStringLiteral("m2 m1"));
    EXPECT_EQ(server.marks.size(), 1);
}

TEST_F(Messages, AFetchForTheUserLeftBehindIsDropped)
{
    // Applies once, so only u1's fetch is slow and u2's answer can overtake it.
    server.http.setFault(QStringLiteral("GET"),
                         QStringLiteral("/api/pos/:loc/messages"),
                         Fault{.delayMs = 400, .times = 1});
    await(store().setMessagesUser(U1));
    await(store().setMessagesUser(U2));
    ASSERT_TRUE(waitUntil(
        [&] {
            return server.http.countRequests(QStringLiteral("GET"),
                                             QStringLiteral("/api/pos/:loc/messages"))
                       == 2
                   && !store().messages().empty();
        },
        std::chrono::seconds(5)));
    // Longer than the 400 ms delay, so u1's late answer has arrived by now; if it were accepted,
    // the titles would say "for u1".
    await(QCoro::sleepFor(std::chrono::milliseconds(600)));
    for (const auto &m : store().messages())
        EXPECT_EQ(m.at("title"), "for u2");
}

TEST_F(Messages, TheCacheAndItsWaitingMarksSurviveARestart)
{
    showUser(U1);
    serverDown();
    await(store().markMessagesRead({QStringLiteral("m2")}, api(), U1));
    // Drops the store held in memory, so what the new instance shows has to come from the device.
    OfflineStore::resetInstanceForTests();
    store().setAutomaticSync(false);
    // Nothing listens at this address, so the list cannot have been fetched again.
    setApiBase(closedLoopbackBase());
    await(store().start(Loc));
    EXPECT_EQ(store().messagesUser(), U1);
    EXPECT_EQ(shown(), QStringLiteral("m2(read) m1"));
    EXPECT_EQ(store().pendingReads().value(U1), QSet<QString>{QStringLiteral("m2")});
}

} // namespace
