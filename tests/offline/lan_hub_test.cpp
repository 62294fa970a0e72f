// Two tills of one location in one process, each with its own store and hub on loopback; and the
// process's one hub as App reaches it.

#include "lan_hub.h"
#include "lan_hub_control.h"
#include "offline/offline_fixture.h"

#include "standin_server.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <qcoronetworkreply.h>

#include <memory>
#include <vector>

namespace tovu::test {
namespace {

const QHostAddress Loopback(QStringLiteral("127.0.0.1"));
const QHostAddress LoopbackBroadcast(QStringLiteral("127.255.255.255"));

// Another machine on the network, as loopback lets a test stand in for one: 127.0.0.n.
QHostAddress machine(int n)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(n));
}

struct RawAnswer
{
    int status = 0;
    QByteArray body;
};

QCoro::Task<RawAnswer> raw(QString method, QString url, QByteArray location, QByteArray body)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    if (!location.isEmpty())
        request.setRawHeader("x-tovu-location", location);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply *reply = manager.sendCustomRequest(request, method.toLatin1(), body);
    co_await reply;
    RawAnswer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                reply->readAll()};
    reply->deleteLater();
    co_return a;
}

class LanHubTest : public OfflineFixture
{
protected:
    void SetUp() override
    {
        OfflineFixture::SetUp();
        ASSERT_NE(server.listen(), 0);
        loc = server.locationId();
        setApiBase(closedLoopbackBase()); // the server cannot be reached
        const quint16 discovery = freeUdpPort();
        LanHubConfig config;
        config.httpPort = 0;
        config.httpBind = Loopback;
        config.discoveryPort = discovery;
        config.discoveryBind = LoopbackBroadcast;
        config.searchPort = discovery;
        config.searchBind = Loopback;
        config.searchTarget = LoopbackBroadcast;
        config.searchWait = std::chrono::milliseconds(500);
        config.stepTimeout = std::chrono::milliseconds(1000);
        adjust(config);
        for (Till *t : {&a, &b}) {
            t->store = OfflineStore::createForTests(&t->prefs, t->name);
            t->store->setAutomaticSync(false);
            t->store->setClock([this] { return clock; });
            t->hub = std::make_unique<LanHub>(t->store.get(), &t->prefs, config);
            t->hub->setClock([this] { return clock; });
            t->store->setLanHub(t->hub.get());
        }
        a.prefs.setBool(QStringLiteral("tovu.lan.mainTill"), true);
        for (Till *t : {&a, &b}) {
            await(t->store->start(loc));
            await(t->hub->start(loc));
        }
        ASSERT_TRUE(a.hub->httpPort() != 0) << a.hub->error().value_or(QString()).toStdString();
        ASSERT_TRUE(a.hub->discoveryPort() != 0)
            << a.hub->error().value_or(QString()).toStdString();
    }
    virtual void adjust(LanHubConfig &) {}
    void TearDown() override
    {
        for (Till *t : {&a, &b}) {
            t->store->setLanHub(nullptr);
            t->hub.reset();
            t->store.reset();
        }
        OfflineFixture::TearDown();
    }
    QString hubUrl(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(a.hub->httpPort()).arg(path);
    }
    std::string order(const std::string &uuid) const
    {
        return R"({"clientUuid":")" + uuid + R"(","locationId":")" + loc.toStdString()
               + R"(","lines":[],"subtotal":0,"discount":0,"total":0,"payments":[],"source":"pos"})";
    }
    static bool holds(const OfflineStore &s, const QString &uuid)
    {
        for (const auto &e : s.outbox())
            if (json::optionalString(e, "clientUuid") == uuid)
                return true;
        return false;
    }

    struct Till
    {
        QString name;
        MemoryPreferenceStore prefs;
        std::unique_ptr<OfflineStore> store;
        std::unique_ptr<LanHub> hub;
    };
    standin::StandinServer server;
    QString loc;
    Till a{QStringLiteral("till-a")};
    Till b{QStringLiteral("till-b")};
};

TEST_F(LanHubTest, ATillWithoutTheServerSharesItsSaleThroughTheMainTill)
{
    // The hub has a table with a cached tab.
    a.store->rememberTab(QStringLiteral("t1"), obj(R"({"tableId":"t1","orders":[{"id":"o1"}]})"));

    // B sells with the server down: its replay fails and hands the outbox to the hub it finds.
    await(b.store->enqueueOrder(obj(order("sale-b"))));
    ASSERT_TRUE(waitUntil([&] { return holds(*a.store, QStringLiteral("sale-b")); },
                          std::chrono::seconds(5)));
    EXPECT_EQ(b.hub->foundAddress(), QStringLiteral("127.0.0.1:%1").arg(a.hub->httpPort()));
    EXPECT_TRUE(holds(*b.store, QStringLiteral("sale-b"))) << "the pusher keeps its own entry";

    // Pushing the same outbox again adds nothing.
    boost::json::array again;
    again.push_back(obj(order("sale-b")));
    EXPECT_TRUE(await(b.hub->pushEntries(again)));
    EXPECT_EQ(a.store->outbox().size(), 1u);

    // B reads A's state and the table's tab.
    EXPECT_TRUE(await(b.hub->tryLan()));
    EXPECT_TRUE(b.store->fromLan());
    EXPECT_TRUE(b.store->hubPending().contains(QStringLiteral("sale-b")));
    const auto tab = await(b.store->offlineTabAsync(QStringLiteral("t1")));
    ASSERT_TRUE(tab);
    EXPECT_EQ(json::toText(tab->at("orders")), QStringLiteral(R"([{"id":"o1"}])"));
    EXPECT_EQ(a.hub->connectedTills(), 1);

    // The server comes back: A replays B's sale, and the server holds it once.
    setApiBase(server.baseUrl());
    await(a.store->flush());
    EXPECT_FALSE(holds(*a.store, QStringLiteral("sale-b")));
    EXPECT_TRUE(a.store->delivered().contains(QStringLiteral("sale-b")));
    await(b.store->flush());
    EXPECT_EQ(server.http().countRequests(QStringLiteral("POST"), QStringLiteral("/api/orders")), 2)
        << "the second post is acknowledged as a duplicate";
    const auto orders = await(TovuApi(loc).fetchActiveOrders());
    int copies = 0;
    for (const auto &o : orders)
        if (o.is_object()
            && json::optionalString(o.get_object(), "clientUuid") == QStringLiteral("sale-b"))
            ++copies;
    EXPECT_LE(copies, 1);
}

TEST_F(LanHubTest, TheHubServesItsOverlaidViewsAndTheTillLeavesOutWhatTheHubHolds)
{
    auto tableOrder = [&](const std::string &uuid, const char *table) {
        boost::json::object o = obj(order(uuid));
        o["tableId"] = table;
        o["total"] = 500;
        o["lines"] = arr(R"([{"productId":"p1","quantity":1,"unitPrice":500}])");
        return o;
    };
    auto rowTotal = [](const OfflineStore &s, const char *table) -> std::optional<qint64> {
        for (const auto &r : s.tables().tables)
            if (json::optionalString(r, "tableId") == QString::fromLatin1(table))
                return json::optionalInt(r, "total");
        return std::nullopt;
    };
    a.store->rememberTab(
        QStringLiteral("t1"),
        obj(R"({"orders":[{"id":"o1","total":1000,"items":[{"id":"i1","quantity":1,"unitPrice":1000}]}],"total":1000})"));
    ASSERT_TRUE(waitUntil([&] { return a.store->cachedTab(QStringLiteral("t1")).has_value(); },
                          std::chrono::seconds(5)));
    // The main till's summary as its last fetch left it.
    a.store->applyLanState(obj(
        R"({"tables":{"tables":[{"tableId":"t1","total":1000,"orderCount":1}],"reservations":[]}})"));
    await(a.store->enqueueOrder(tableOrder("sale-a", "t1")));
    await(b.store->enqueueOrder(tableOrder("sale-b", "t2")));
    ASSERT_TRUE(waitUntil([&] { return holds(*a.store, QStringLiteral("sale-b")); },
                          std::chrono::seconds(5)));

    EXPECT_TRUE(await(b.hub->tryLan()));
    EXPECT_EQ(rowTotal(*b.store, "t1"), 1500) << "the hub's row with its own queued order";
    EXPECT_EQ(rowTotal(*b.store, "t2"), 500) << "B's own order, which the hub holds, counts once";
    EXPECT_EQ(b.store->hubPending(),
              (QSet<QString>{QStringLiteral("sale-a"), QStringLiteral("sale-b")}));

    const auto tab = await(b.store->offlineTabAsync(QStringLiteral("t1")));
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->at("total"), 1500);
    EXPECT_EQ(tab->at("orders").as_array().size(), 2u);

    // The main till closes the bill: the hub's tab has no orders, and B forgets its own copy.
    CloseTabOp close;
    close.clientUuid = QStringLiteral("close-a");
    close.tableId = QStringLiteral("t1");
    close.userId = QStringLiteral("u1");
    await(a.store->enqueueCloseTab(close));
    const auto closed = await(b.store->offlineTabAsync(QStringLiteral("t1")));
    ASSERT_TRUE(closed);
    EXPECT_TRUE(closed->at("orders").as_array().empty());
    EXPECT_EQ(closed->at("offline"), true);
    EXPECT_EQ(b.store->cachedTab(QStringLiteral("t1")), std::nullopt);

    // A successful fetch from the server gives B's own entry back to its views.
    setApiBase(server.baseUrl());
    await(b.store->refreshTables());
    EXPECT_TRUE(b.store->hubPending().isEmpty());
    EXPECT_FALSE(b.store->fromLan());
}

TEST_F(LanHubTest, AHubWithoutTheTabLeavesTheTillItsOwnCachedTab)
{
    b.store->rememberTab(QStringLiteral("t9"), obj(R"({"tableId":"t9","orders":[{"id":"mine"}]})"));
    const auto tab = await(b.store->offlineTabAsync(QStringLiteral("t9")));
    ASSERT_TRUE(tab);
    EXPECT_EQ(json::toText(tab->at("orders")), QStringLiteral(R"([{"id":"mine"}])"));
    EXPECT_TRUE(b.hub->foundAddress()) << "a missing tab is an answer, not a failure";
}

TEST_F(LanHubTest, TheHubsStateNeverReplacesAQueuedOfflineShift)
{
    RosterUser user;
    user.id = QStringLiteral("u1");
    user.name = QStringLiteral("Ann");
    const QString shiftId = await(b.store->openShiftOffline(user, 1000));
    b.store->applyLanState(obj(R"({"shift":null,"orders":[]})"));
    ASSERT_TRUE(b.store->shift());
    EXPECT_EQ(json::optionalString(*b.store->shift(), "id"), shiftId);
}

TEST_F(LanHubTest, RequestsWithoutTheLocationOrOnOtherPathsAreRefused)
{
    const struct
    {
        const char *method;
        const char *path;
        QByteArray location;
        QByteArray body;
        int status;
    } cases[] = {
        {"GET", "/tovu/state", {}, {}, 403},
        {"GET", "/tovu/state", "other-location", {}, 403},
        {"PUT", "/tovu/pending", "@", R"({"entries":[]})", 404},
        {"POST", "/tovu/pending", "@", "[]", 400},
        {"POST", "/tovu/pending", "@", R"({"entries":[1]})", 400},
        {"POST", "/tovu/pending", "@", "not json", 400},
        {"GET", "/tovu/state", "@", {}, 200},
    };
    for (const auto &c : cases) {
        const QByteArray location = c.location == "@" ? loc.toUtf8() : c.location;
        const RawAnswer answer = await(raw(
            QString::fromLatin1(c.method), hubUrl(QString::fromLatin1(c.path)), location, c.body));
        EXPECT_EQ(answer.status, c.status)
            << c.method << ' ' << c.path << ' ' << c.body.constData();
    }
    EXPECT_TRUE(a.store->outbox().empty());
}

TEST_F(LanHubTest, TheHubRefusesEachMalformedEntry)
{
    const std::string L = loc.toStdString();
    const struct
    {
        const char *name;
        std::string entry;
    } cases[] = {
        {"no client id", R"({"locationId":")" + L + R"(","lines":[]})"},
        {"client id not a text", R"({"clientUuid":5,"lines":[]})"},
        {"client id not plain", R"({"clientUuid":"a/b","lines":[]})"},
        {"order of another location", R"({"clientUuid":"x1","locationId":"elsewhere","lines":[]})"},
        {"order carrying a path", R"({"clientUuid":"x2","_path":"/api/shifts","_method":"POST"})"},
        {"unknown kind",
         R"({"clientUuid":"x3","_kind":"wipe","_path":"/api/shifts","_method":"POST","body":{}})"},
        {"path outside the families",
         R"({"clientUuid":"x4","_kind":"refund","_method":"POST","_path":"/api/staff/1/refund","body":{}})"},
        {"path with dots",
         R"({"clientUuid":"x5","_kind":"refund","_method":"POST","_path":"/api/orders/../refund","body":{}})"},
        {"path with a query",
         R"({"clientUuid":"x6","_kind":"refund","_method":"POST","_path":"/api/orders/o1/refund?x=1","body":{}})"},
        {"path with an escape",
         R"({"clientUuid":"x7","_kind":"refund","_method":"POST","_path":"/api/orders/o%2F1/refund","body":{}})"},
        {"method DELETE",
         R"({"clientUuid":"x8","_kind":"refund","_method":"DELETE","_path":"/api/orders/o1/refund","body":{}})"},
        {"path not a text",
         R"({"clientUuid":"x9","_kind":"refund","_method":"POST","_path":7,"body":{}})"},
        {"body not an object",
         R"({"clientUuid":"x10","_kind":"refund","_method":"POST","_path":"/api/orders/o1/refund","body":[]})"},
        {"body of another location",
         R"({"clientUuid":"x11","_kind":"open_shift","_method":"POST","_path":"/api/shifts","body":{"locationId":"elsewhere"}})"},
        {"status with a bad order id",
         R"({"clientUuid":"x12","_kind":"order_status","orderId":"../x","status":"done"})"},
        {"cash without a shift id", R"({"clientUuid":"x13","_kind":"cash","amount":1})"},
        {"close tab with a bad table",
         R"({"clientUuid":"x14","_kind":"close_tab","tableId":"t 1","userId":"u"})"},
    };
    for (const auto &c : cases) {
        boost::json::array entries;
        entries.push_back(json::parse(c.entry));
        boost::json::object body;
        body["entries"] = entries;
        const RawAnswer answer = await(raw(QStringLiteral("POST"),
                                           hubUrl(QStringLiteral("/tovu/pending")),
                                           loc.toUtf8(),
                                           json::toBytes(body)));
        EXPECT_EQ(answer.status, 200) << c.name;
        const auto out = json::asObject(json::parse(answer.body), "answer");
        EXPECT_TRUE(out.contains("refused")) << c.name << ": " << answer.body.constData();
        EXPECT_TRUE(a.store->outbox().empty()) << c.name;
    }
    // The forms the outbox itself writes are taken.
    const std::string good[] = {
        order("g1"),
        R"({"clientUuid":"g2","_kind":"move_item","_method":"POST","_path":"/api/orders/client:g1/items/i1/move","body":{}})",
        R"({"clientUuid":"g3","_kind":"close_shift","_method":"PATCH","_path":"/api/shifts","body":{"shiftId":"off_1"}})",
    };
    boost::json::array entries;
    for (const auto &g : good)
        entries.push_back(json::parse(g));
    EXPECT_TRUE(await(b.hub->pushEntries(entries)));
    EXPECT_EQ(a.store->outbox().size(), 3u);
}

// App has no hub of its own: it reaches the one the module makes for the store through the hook
// the module sets while it loads.
using ProcessLanHub = OfflineFixture;

TEST_F(ProcessLanHub, IsTheModulesOneHub)
{
    LanHubControl *hub = processLanHub();
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub, &LanHub::instance());
    EXPECT_EQ(processLanHub(), hub);
}

// A trial on one machine (TOVU_LAN_LOOPBACK, which `./run` sets) keeps every address of the
// process's hub on loopback; without it the hub is on the machine's network. Nothing is started.
TEST(LanHubConfigTest, TheLoopbackTrialKeepsEveryAddressOnTheMachine)
{
    qputenv("TOVU_LAN_LOOPBACK", "1");
    const LanHubConfig trial = LanHubConfig::forThisProcess();
    qunsetenv("TOVU_LAN_LOOPBACK");
    for (const QHostAddress &address :
         {trial.httpBind, trial.discoveryBind, trial.searchBind, trial.searchTarget})
        EXPECT_TRUE(address.isLoopback() || address == LoopbackBroadcast)
            << address.toString().toStdString();
    EXPECT_EQ(trial.searchTarget, LoopbackBroadcast);

    const LanHubConfig machine = LanHubConfig::forThisProcess();
    EXPECT_EQ(machine.httpBind, QHostAddress(QHostAddress::AnyIPv4));
    EXPECT_EQ(machine.searchTarget, QHostAddress(QHostAddress::Broadcast));
}

// A hub whose deadlines and connection caps are short enough to reach in a test.
class LanHubLimits : public LanHubTest
{
protected:
    static constexpr int Cap = 4;
    static constexpr int PerAddress = 2;
    void adjust(LanHubConfig &config) override
    {
        config.headDeadline = std::chrono::milliseconds(300);
        config.bodyDeadline = std::chrono::milliseconds(300);
        config.maxConnections = Cap;
        config.maxPerAddress = PerAddress;
    }

    // A connection of a peer that writes `text` and then waits.
    std::unique_ptr<QTcpSocket> peer(const QByteArray &text,
                                     const QHostAddress &from = Loopback) const
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->bind(from, 0);
        socket->connectToHost(Loopback, a.hub->httpPort());
        const QTcpSocket *s = socket.get();
        // Connected, or already turned away.
        EXPECT_TRUE(waitUntil(
            [s] {
                return s->state() == QAbstractSocket::ConnectedState
                       || s->state() == QAbstractSocket::UnconnectedState;
            },
            std::chrono::seconds(2)));
        if (!text.isEmpty())
            socket->write(text);
        return socket;
    }

    // What the hub sent the peer until it closed the connection (empty when it did not in time).
    static QByteArray answerUntilClosed(QTcpSocket &socket)
    {
        QByteArray got;
        QObject::connect(
            &socket, &QTcpSocket::readyRead, &socket, [&] { got += socket.readAll(); });
        const bool closed
            = waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                        std::chrono::seconds(3));
        got += socket.readAll();
        return closed ? got : QByteArray();
    }
};

TEST_F(LanHubLimits, ARequestNotCompleteInTimeIsAnsweredAndClosed)
{
    const QByteArray location = loc.toUtf8();
    const struct
    {
        const char *label;
        QByteArray text;
    } cases[] = {
        {"nothing sent", {}},
        {"half a head", "GET /tovu/state HTTP/1.1\r\nHost: hub\r\n"},
        {"a body that stops",
         "POST /tovu/pending HTTP/1.1\r\nx-tovu-location: " + location
             + "\r\nContent-Length: 100\r\n\r\n{\"entr"},
    };
    for (const auto &c : cases) {
        auto socket = peer(c.text);
        EXPECT_TRUE(answerUntilClosed(*socket).startsWith("HTTP/1.1 408 ")) << c.label;
    }
    EXPECT_TRUE(a.store->outbox().empty());
    // The hub serves on.
    EXPECT_EQ(await(raw(QStringLiteral("GET"), hubUrl(QStringLiteral("/tovu/state")), location, {}))
                  .status,
              200);
}

// Dropped for room: closed without an answer, and the hub has let go of it.
bool droppedSilently(QTcpSocket &socket)
{
    return waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                     std::chrono::seconds(2))
           && socket.readAll().isEmpty();
}

// Caps as small, and deadlines long enough that nothing ends by itself while a test looks at
// who makes room.
class LanHubRoom : public LanHubLimits
{
protected:
    void adjust(LanHubConfig &config) override
    {
        LanHubLimits::adjust(config);
        config.headDeadline = std::chrono::seconds(20);
        config.probationHead = std::chrono::seconds(20);
    }
};

// A full table makes room for each newcomer: the request that has sent least for longest goes,
// whichever address it came from; one that sent part of its head outlasts those that sent
// nothing. A till's request is answered all the while.
TEST_F(LanHubRoom, ANewcomerTakesThePlaceOfTheRequestThatSentLeastForLongest)
{
    std::vector<std::unique_ptr<QTcpSocket>> held;
    held.push_back(peer({}, machine(2)));
    held.push_back(peer("GET /tovu/state HTTP/1.1\r\n", machine(3)));
    held.push_back(peer({}, machine(4)));
    held.push_back(peer({}, machine(5)));
    ASSERT_TRUE(waitUntil([&] { return a.hub->openConnections() == Cap; }));
    // Each newcomer sends nothing either; the oldest of the silent ones makes way
    const int dropped[] = {0, 2, 3, 4};
    for (int i = 0; i < int(std::size(dropped)); ++i) {
        held.push_back(peer({}, machine(6 + i)));
        EXPECT_TRUE(droppedSilently(*held[size_t(dropped[i])])) << "newcomer " << i;
        EXPECT_EQ(held[1]->state(), QAbstractSocket::ConnectedState) << "newcomer " << i;
        EXPECT_EQ(held.back()->state(), QAbstractSocket::ConnectedState) << "newcomer " << i;
    }
    const QByteArray request
        = "GET /tovu/state HTTP/1.1\r\nx-tovu-location: " + loc.toUtf8() + "\r\n\r\n";
    auto till = peer(request);
    EXPECT_TRUE(answerUntilClosed(*till).startsWith("HTTP/1.1 200 "));
    EXPECT_EQ(held[1]->state(), QAbstractSocket::ConnectedState);
}

// An address holds its share of the table at most: past it, its own idlest request makes way,
// and nobody else's.
TEST_F(LanHubRoom, AnAddressPastItsShareMakesRoomFromItsOwn)
{
    auto first = peer({});
    auto second = peer("GET");
    auto other = peer({}, machine(2));
    ASSERT_TRUE(waitUntil([&] { return a.hub->openConnections() == 3; }));
    const QByteArray request
        = "GET /tovu/state HTTP/1.1\r\nx-tovu-location: " + loc.toUtf8() + "\r\n\r\n";
    auto till = peer(request);
    EXPECT_TRUE(answerUntilClosed(*till).startsWith("HTTP/1.1 200 "));
    EXPECT_TRUE(droppedSilently(*first));
    EXPECT_EQ(second->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(other->state(), QAbstractSocket::ConnectedState);
}

// An address whose requests are cut off again and again is backed off: its connections go
// first when room is needed, and take no other address's place; when nothing of its own is left
// to give up in a full table it is turned away. Other addresses are served as before.
TEST_F(LanHubRoom, AnAddressCutOffInALoopIsBackedOff)
{
    auto other1 = peer({}, machine(3));
    auto other2 = peer({}, machine(3));
    const QHostAddress looping = machine(2);
    std::vector<std::unique_ptr<QTcpSocket>> loop;
    // Past its share, each newcomer of the address cuts off one of its own: four strikes
    for (int i = 0; i < PerAddress + 4; ++i)
        loop.push_back(peer({}, looping));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(droppedSilently(*loop[size_t(i)])) << i;
    ASSERT_TRUE(waitUntil([&] { return a.hub->openConnections() == Cap; }));

    // A newcomer from elsewhere: the backed-off address gives up its place, although the others
    // have been idle for longer
    auto newcomer = peer({}, machine(4));
    EXPECT_TRUE(droppedSilently(*loop[4]));
    // The address itself: only its own place is taken
    auto again = peer({}, looping);
    EXPECT_TRUE(droppedSilently(*loop[5]));
    auto elsewhere = peer({}, machine(5));
    EXPECT_TRUE(droppedSilently(*again));
    for (QTcpSocket *s : {other1.get(), other2.get(), newcomer.get(), elsewhere.get()})
        EXPECT_EQ(s->state(), QAbstractSocket::ConnectedState);
    auto refused = peer({}, looping);
    EXPECT_TRUE(answerUntilClosed(*refused).startsWith("HTTP/1.1 503 "));
    for (QTcpSocket *s : {other1.get(), other2.get(), newcomer.get(), elsewhere.get()})
        EXPECT_EQ(s->state(), QAbstractSocket::ConnectedState);
}

// A peer that sends its request a byte at a time (its head, or its body after a whole head) and
// connects again whenever it is dropped.
class SlowPeer final : public QObject
{
public:
    SlowPeer(QHostAddress from, quint16 port, QByteArray fast, QByteArray slow)
        : m_from(std::move(from))
        , m_port(port)
        , m_fast(std::move(fast))
        , m_slow(std::move(slow))
    {
        connect(&m_drip, &QTimer::timeout, this, [this] {
            if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState
                && m_sent < m_slow.size())
                m_socket->write(m_slow.mid(m_sent++, 1));
        });
        m_drip.start(20);
        open();
    }
    ~SlowPeer() override
    {
        m_stopped = true;
        if (m_socket)
            m_socket->abort();
    }
    int connections() const { return m_connections; }

private:
    void open()
    {
        if (m_stopped)
            return;
        QTcpSocket *socket = new QTcpSocket(this);
        m_socket = socket;
        m_sent = 0;
        ++m_connections;
        socket->bind(m_from, 0);
        connect(socket, &QTcpSocket::connected, this, [this, socket] { socket->write(m_fast); });
        connect(socket, &QTcpSocket::stateChanged, this, [this, socket](auto state) {
            if (state != QAbstractSocket::UnconnectedState || m_socket != socket)
                return;
            socket->deleteLater();
            m_socket = nullptr;
            QTimer::singleShot(0, this, [this] { open(); });
        });
        socket->connectToHost(Loopback, m_port);
    }

    QHostAddress m_from;
    quint16 m_port;
    QByteArray m_fast;
    QByteArray m_slow;
    QTimer m_drip;
    QPointer<QTcpSocket> m_socket;
    qsizetype m_sent = 0;
    int m_connections = 0;
    bool m_stopped = false;
};

class LanHubSlowPeers : public LanHubTest
{
protected:
    void adjust(LanHubConfig &config) override
    {
        // Short enough that the peers are dropped and come back many times within the test
        config.headDeadline = std::chrono::milliseconds(1000);
        config.bodyDeadline = std::chrono::milliseconds(1000);
        config.probationHead = std::chrono::milliseconds(200);
    }
};

// Forty peers that hold connections open by sending a byte at a time, and come back whenever
// dropped, from machines of their own or from the till's own address: the till's requests are
// answered all the same.
TEST_F(LanHubSlowPeers, ATillIsServedWhileSlowPeersKeepComingBack)
{
    const quint16 port = a.hub->httpPort();
    await(b.hub->setFixedAddress(QStringLiteral("127.0.0.1:%1").arg(port)));
    const QByteArray head
        = "GET /tovu/state HTTP/1.1\r\nx-tovu-location: " + loc.toUtf8() + "\r\nHost: hub\r\n\r\n";
    const QByteArray postHead = "POST /tovu/pending HTTP/1.1\r\nx-tovu-location: " + loc.toUtf8()
                                + "\r\nContent-Length: 200\r\n\r\n";
    const struct
    {
        const char *what;
        bool ownAddress;
        int held; // places the peers can hold at once
    } cases[] = {
        {"from other machines", false, a.hub->config().maxConnections},
        {"from the till's address", true, a.hub->config().maxPerAddress},
    };
    for (const auto &c : cases) {
        std::vector<std::unique_ptr<SlowPeer>> peers;
        for (int i = 0; i < 40; ++i) {
            const QHostAddress from = c.ownAddress ? Loopback : machine(2 + i);
            // Half drip their head, half their body
            if (i % 2 == 0)
                peers.push_back(std::make_unique<SlowPeer>(from, port, QByteArray(), head));
            else
                peers.push_back(
                    std::make_unique<SlowPeer>(from, port, postHead, QByteArray(200, ' ')));
        }
        ASSERT_TRUE(waitUntil([&] { return a.hub->openConnections() >= c.held; })) << c.what;
        const auto comebacks = [&] {
            int n = 0;
            for (const auto &p : peers)
                n += p->connections();
            return n;
        };
        // Requests one after another until every peer has been dropped and come back a few times
        int requests = 0;
        int answered = 0;
        const int start = comebacks();
        QElapsedTimer clock;
        clock.start();
        while ((requests < 40 || comebacks() - start < 3 * 40) && clock.elapsed() < 30000) {
            ++requests;
            if (await(b.hub->fetchState()))
                ++answered;
        }
        EXPECT_GE(comebacks() - start, 3 * 40) << c.what;
        EXPECT_GE(answered * 100, requests * 95)
            << c.what << ": " << answered << " of " << requests;
        peers.clear();
        ASSERT_TRUE(waitUntil([&] { return a.hub->openConnections() == 0; })) << c.what;
    }
}

} // namespace
} // namespace tovu::test
