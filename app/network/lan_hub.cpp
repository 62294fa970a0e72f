/*
 * Lets the tills of one location share state over the local network, with one of them acting as
 * the hub. start() fixes the location that both roles need. A client call runs through exchange(),
 * which asks findHub() for an address and, if none is known, sends a UDP question through
 * search(); a failed call drops a found address so that a later one can look again. On the main
 * till, serve() opens a UDP socket that answers those questions and a TCP server whose requests
 * pass from onConnection() to onReadable() and handle(), which calls the store. Coroutines hold a
 * QPointer to the hub and test it after waiting, since the hub may be deleted meanwhile.
 */
#include "lan_hub.h"

#include "test_seams.h"

#include "api_json.h"
#include "network_module.h"
#include "platform_plugins.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <qcorosignal.h>
#include <qcorotimer.h>

#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <tuple>

Q_LOGGING_CATEGORY(lcLanHub, "tovu.lan")

namespace tovu {

namespace {

// Names under which the settings are saved. Changing one leaves the value already stored on a till
// unread.
const QString MainTillKey = QStringLiteral("tovu.lan.mainTill");
const QString HubAddressKey = QStringLiteral("tovu.lan.hubAddress");
// The two prefixes differ in their last character, so a question can never pass for an answer in
// search().
const QByteArray SearchPrefix = QByteArrayLiteral("TOVU-HUB?");
const QByteArray AnswerPrefix = QByteArrayLiteral("TOVU-HUB!");
// Kept in lower case because onReadable() lowers each header name it receives before comparing.
const QByteArray LocationHeader = QByteArrayLiteral("x-tovu-location");
const QByteArray JsonType = QByteArrayLiteral("application/json; charset=utf-8");

// One hop only: discovery and its answers never leave the local network.
void setTtlOne(QAbstractSocket &socket)
{
    // The descriptor exists only once the socket is bound; before that it is -1 and nothing is
    // set, so call this after bind().
    const int fd = int(socket.socketDescriptor());
    if (fd < 0)
        return;
    const int ttl = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
}

// Covers the statuses sent from here. A new status works without an entry but goes out with the
// text "Error".
QByteArray reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 411:
        return "Length Required";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

// Sends the whole answer and ends the connection, so each connection carries one request.
// disconnectFromHost() lets the queued bytes go out before it closes; abort() in its place would
// drop them. The length counts bytes, not characters, which matters for UTF-8 error texts.
void writeAnswer(QTcpSocket *socket, int status, const QByteArray &body)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\n";
    out += "Content-Type: " + JsonType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += body;
    socket->write(out);
    socket->disconnectFromHost();
}

QByteArray errorBody(const QString &text)
{
    boost::json::object o;
    o["error"] = json::jstr(text);
    return json::toBytes(o);
}

// Takes plain decimal digits only, so signs and spaces fail. The limit of five digits keeps
// toInt() from overflowing: "8506" passes, while "0", "65536" and "123456" do not.
bool isPort(const QByteArray &digits)
{
    if (digits.isEmpty() || digits.size() > 5)
        return false;
    for (char c : digits)
        if (c < '0' || c > '9')
            return false;
    const int port = digits.toInt();
    return port > 0 && port <= 65535;
}

} // namespace

// ---- The one hub ----

LanHubConfig LanHubConfig::forThisProcess()
{
    LanHubConfig config;
    if (qEnvironmentVariableIsSet("TOVU_LAN_LOOPBACK")) {
        const QHostAddress local(QHostAddress::LocalHost);
        const QHostAddress broadcast(QStringLiteral("127.255.255.255"));
        config.httpBind = local;
        config.discoveryBind = broadcast;
        config.searchBind = local;
        config.searchTarget = broadcast;
    }
    return config;
}

LanHub *LanHub::s_instance = nullptr;

// Created on first use and handed to the store at once. No preference store is passed, so
// preferences() looks up the platform's each time it is needed.
LanHub &LanHub::instance()
{
    if (!s_instance) {
        s_instance = new LanHub(&OfflineStore::instance(), nullptr, LanHubConfig::forThisProcess());
        OfflineStore::instance().setLanHub(s_instance);
    }
    return *s_instance;
}

void LanHub::resetInstanceForTests()
{
    delete s_instance;
    s_instance = nullptr;
}

namespace {
const TestSeam lanHubSeam("LAN hub", [] { LanHub::resetInstanceForTests(); });

// App reaches the one hub through its hook (lan_hub_control.h).
const bool registered = [] {
    lanHubHook().set([]() -> LanHubControl * { return &LanHub::instance(); });
    return true;
}();
} // namespace

// Opens no socket; that waits for start() or setMainTill(). The clock set here gives wall time for
// peers and searches, whereas deadlines and back-offs run on m_monotonic, which a change of the
// system time does not shift.
LanHub::LanHub(OfflineStore *store, PreferenceStore *prefs, LanHubConfig config, QObject *parent)
    : LanHubControl(parent)
    , m_store(store)
    , m_prefs(prefs)
    , m_config(std::move(config))
    , m_clock([] { return QDateTime::currentDateTime(); })
{}

// Closes the sockets while the members still exist, because the destroyed handlers of open
// connections remove their entries from m_connections. Only the shared instance clears s_instance;
// a hub built separately leaves it alone.
LanHub::~LanHub()
{
    closeServing();
    if (s_instance == this)
        s_instance = nullptr;
}

// A store given to the constructor wins over the platform's. The result can be null, so callers
// test it and then work with values in memory only.
PreferenceStore *LanHub::preferences() const
{
    if (m_prefs)
        return m_prefs;
    PlatformPlugins *plugins = PlatformPlugins::current();
    return plugins ? plugins->preferences() : nullptr;
}

// Reports the port really bound, which differs from the configured one if that is 0; 0 here means
// not serving.
quint16 LanHub::httpPort() const
{
    return m_server ? m_server->serverPort() : 0;
}

quint16 LanHub::discoveryPort() const
{
    return m_udp ? m_udp->localPort() : 0;
}

// Does nothing when the location is unchanged, so repeated calls keep open connections and the
// found address. Another location first goes through stop(), so that no peer or hub address of the
// old one carries over. Without a preference store the till starts as a client with no fixed
// address.
QCoro::Task<> LanHub::start(QString locationId)
{
    if (m_locationId == locationId)
        co_return;
    stop();
    m_locationId = locationId;
    PreferenceStore *prefs = preferences();
    m_mainTill = prefs && prefs->getBool(MainTillKey).value_or(false);
    const std::optional<QString> fixed = prefs ? prefs->getString(HubAddressKey) : std::nullopt;
    m_fixedAddress.reset();
    if (fixed && !fixed->trimmed().isEmpty())
        m_fixedAddress = fixed->trimmed();
    if (m_mainTill)
        serve();
    emit changed();
}

void LanHub::stop()
{
    m_locationId.reset();
    closeServing();
    m_foundAddress.reset();
    m_peers.clear();
}

// The role changes even if there is no store to save it in. Serving may begin before a location is
// set; until then questions get no reply and requests get a 403.
QCoro::Task<> LanHub::setMainTill(bool on)
{
    if (PreferenceStore *prefs = preferences())
        prefs->setBool(MainTillKey, on);
    m_mainTill = on;
    if (on)
        serve();
    else
        closeServing();
    emit changed();
    co_return;
}

// A blank text removes the setting and returns the till to searching. Dropping the found address
// and the time of the last search makes the next findHub() start afresh instead of waiting out the
// search interval.
QCoro::Task<> LanHub::setFixedAddress(QString text)
{
    const QString trimmed = text.trimmed();
    PreferenceStore *prefs = preferences();
    if (trimmed.isEmpty()) {
        if (prefs)
            prefs->remove(HubAddressKey);
        m_fixedAddress.reset();
    } else {
        if (prefs)
            prefs->setString(HubAddressKey, trimmed);
        m_fixedAddress = trimmed;
    }
    m_foundAddress.reset();
    m_lastSearch.reset();
    emit changed();
    co_return;
}

// Clearing the time of the last search lifts the interval limit, so this asks the network at once.
// A fixed address is still returned without a search, and a main till still gets nothing.
QCoro::Task<std::optional<QString>> LanHub::discover()
{
    m_foundAddress.reset();
    m_lastSearch.reset();
    std::optional<QString> address = co_await findHub();
    co_return address;
}

// Drops peers not heard from within the window while counting, so the table shrinks only when
// someone asks. A peer exactly as old as the window still counts.
int LanHub::connectedTills()
{
    const QDateTime limit = now().addMSecs(-m_config.peerWindow.count());
    for (auto it = m_peers.begin(); it != m_peers.end();) {
        if (it.value() < limit)
            it = m_peers.erase(it);
        else
            ++it;
    }
    return int(m_peers.size());
}

// ---- Finding the hub ----

QCoro::Task<std::optional<QString>> LanHub::findHub()
{
    if (m_mainTill || !m_locationId)
        co_return std::nullopt;
    // Named results: g++ 12 mishandles some co_return expressions of temporaries.
    std::optional<QString> known;
    // A fixed address without a colon gets the default port: "till1" becomes "till1:8506", while
    // "till1:9000" stays as typed.
    if (m_fixedAddress)
        known = m_fixedAddress->contains(QLatin1Char(':'))
                    ? *m_fixedAddress
                    : *m_fixedAddress + QStringLiteral(":8506");
    else if (m_foundAddress)
        known = m_foundAddress;
    if (known)
        co_return known;
    // A search that found nothing is not repeated until the interval has passed, so frequent calls
    // with no hub around return at once instead of each waiting for answers.
    if (m_lastSearch && m_lastSearch->msecsTo(now()) < m_config.searchInterval.count())
        co_return std::nullopt;
    std::optional<QString> found = co_await search();
    co_return found;
}

QCoro::Task<std::optional<QString>> LanHub::search()
{
    QPointer<LanHub> self(this);
    // Set before the first wait, so that a findHub() call arriving while this search runs is held
    // back by the interval and does not start a second one.
    m_lastSearch = now();
    // A copy, because m_locationId may change while the search waits; the check at the end
    // compares the two and discards an answer meant for the earlier location.
    const QString location = *m_locationId;
    std::optional<QString> found;
    {
        QUdpSocket socket;
        if (socket.bind(m_config.searchBind,
                        0,
                        QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
            setTtlOne(socket);
            const QByteArray question = SearchPrefix + location.toUtf8();
            // The closing colon makes the location match in full: a search for "12" expects
            // "TOVU-HUB!12:", which an answer for "123" does not start with.
            const QByteArray expected = AnswerPrefix + location.toUtf8() + ':';
            const qint64 sent
                = socket.writeDatagram(question, m_config.searchTarget, m_config.searchPort);
            if (sent >= 0) {
                QDeadlineTimer deadline(m_config.searchWait.count());
                while (!found && !deadline.hasExpired()) {
                    if (!socket.hasPendingDatagrams()) {
                        // Short naps keep the wait within its limit without a nested loop.
                        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
                        // The hub may have gone during the nap. The socket and the deadline belong
                        // to this coroutine, but the members do not.
                        if (!self)
                            co_return std::nullopt;
                        continue;
                    }
                    // Unfitting datagrams are skipped and the wait goes on; the first fitting
                    // answer ends the search.
                    while (socket.hasPendingDatagrams() && !found) {
                        QHostAddress sender;
                        QByteArray datagram(int(std::max<qint64>(socket.pendingDatagramSize(), 0)),
                                            Qt::Uninitialized);
                        const qint64 n
                            = socket.readDatagram(datagram.data(), datagram.size(), &sender);
                        if (n < 0)
                            break;
                        datagram.truncate(int(n));
                        if (!datagram.startsWith(expected))
                            continue;
                        const QByteArray port = datagram.mid(expected.size());
                        if (!isPort(port))
                            continue;
                        bool ok = false;
                        // The host comes from the sender of the datagram and only the port from
                        // its text. An IPv4 address wrapped in IPv6 form is turned back into plain
                        // IPv4; a sender with no IPv4 form is passed over.
                        const QHostAddress v4(sender.toIPv4Address(&ok));
                        if (!ok)
                            continue;
                        found = v4.toString() + QLatin1Char(':') + QString::fromLatin1(port);
                    }
                }
            }
        } else {
            qCInfo(lcLanHub) << "search socket:" << socket.errorString();
        }
    }
    if (!self || m_locationId != location)
        co_return std::nullopt;
    // Stored even when nothing was found, so listeners hear about every search that ends with the
    // location unchanged.
    m_foundAddress = found;
    emit changed();
    co_return found;
}

// Called after a failed exchange. A fixed address stays, since the user set it, and nothing is
// emitted unless an address was really dropped.
void LanHub::forget()
{
    if (m_fixedAddress || !m_foundAddress)
        return;
    m_foundAddress.reset();
    emit changed();
}

// ---- Client calls ----

QCoro::Task<std::optional<LanHub::Answer>> LanHub::exchange(QString method,
                                                            QString pathAndQuery,
                                                            QByteArray body)
{
    QPointer<LanHub> self(this);
    const std::optional<QString> address = co_await findHub();
    // Checked again after the wait: stop() may have cleared the location, which the request header
    // needs.
    if (!self || !address || !m_locationId)
        co_return std::nullopt;
    const QUrl url(QStringLiteral("http://") + *address + pathAndQuery);
    if (!url.isValid() || url.host().isEmpty()) {
        forget();
        co_return std::nullopt;
    }
    QNetworkRequest request(url);
    request.setRawHeader(LocationHeader, m_locationId->toUtf8());
    // A redirect is handed back as an ordinary answer, so the request and its location header go
    // to no other host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkAccessManager manager;
    QNetworkReply *reply = nullptr;
    if (method == QLatin1String("POST")) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, JsonType);
        reply = manager.post(request, body);
    } else {
        reply = manager.get(request);
    }
    // Each step (connect, head, body) has its own limit: progress restarts the timer.
    QTimer step;
    step.setSingleShot(true);
    step.setInterval(int(m_config.stepTimeout.count()));
    QObject::connect(&step, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &step, qOverload<>(&QTimer::start));
    // Nothing is read before the end, so bytesAvailable() is the size of the whole body so far and
    // the limit applies to the total, not to one chunk. Passing the timer as context ends the
    // connection when the timer goes.
    QObject::connect(reply, &QNetworkReply::readyRead, &step, [reply, &step] {
        if (reply->bytesAvailable() > MaxAnswerBytes)
            reply->abort();
        else
            step.start();
    });
    step.start();
    // A reply that has already finished will not emit the signal again, and waiting for it would
    // never end.
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    std::optional<Answer> answer;
    if (reply->error() == QNetworkReply::NoError
        || reply->error() > QNetworkReply::UnknownServerError
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        // Without a status attribute toInt() gives 0, which marks a reply that never got as far as
        // an HTTP head. An error status such as 404 still counts as an answer.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status > 0)
            answer = Answer{status, reply->readAll()};
    }
    reply->deleteLater();
    if (!self)
        co_return std::nullopt;
    co_return answer;
}

// Only a 200 with a JSON object counts. Any other status, unreadable JSON or no answer at all ends
// in forget(), so the hub is looked for again.
QCoro::Task<std::optional<boost::json::object>> LanHub::fetchState()
{
    QPointer<LanHub> self(this);
    const std::optional<Answer> answer
        = co_await exchange(QStringLiteral("GET"), QStringLiteral("/tovu/state"), {});
    if (!self)
        co_return std::nullopt;
    if (answer && answer->status == 200) {
        try {
            co_return json::asObject(json::parse(answer->body), "state");
        } catch (const std::exception &e) {
            qCInfo(lcLanHub) << "hub state unreadable:" << e.what();
        }
    }
    forget();
    co_return std::nullopt;
}

QCoro::Task<std::optional<boost::json::object>> LanHub::fetchTab(QString tableId)
{
    QPointer<LanHub> self(this);
    QUrlQuery query;
    // Encoded before it enters the query, so that separators inside an id survive: "A&B" travels
    // as "A%26B" and handle() decodes it back, instead of the id ending at "A".
    query.addQueryItem(QStringLiteral("table"),
                       QString::fromLatin1(QUrl::toPercentEncoding(tableId)));
    const QString target = QStringLiteral("/tovu/tab?") + query.toString(QUrl::FullyEncoded);
    const std::optional<Answer> answer = co_await exchange(QStringLiteral("GET"), target, {});
    if (!self)
        co_return std::nullopt;
    if (answer && answer->status == 200) {
        try {
            co_return json::asObject(json::parse(answer->body), "tab");
        } catch (const std::exception &e) {
            qCInfo(lcLanHub) << "hub tab unreadable:" << e.what();
        }
    }
    forget();
    co_return std::nullopt;
}

// True means the hub answered 200 to the batch. Entries it turned down one by one are listed in
// the body of the answer, which is not read here. An empty batch returns false without touching
// the network.
QCoro::Task<bool> LanHub::pushEntries(boost::json::array entries)
{
    if (entries.empty())
        co_return false;
    QPointer<LanHub> self(this);
    boost::json::object body;
    body["entries"] = std::move(entries);
    const QByteArray bytes = json::toBytes(body);
    const std::optional<Answer> answer
        = co_await exchange(QStringLiteral("POST"), QStringLiteral("/tovu/pending"), bytes);
    if (!self)
        co_return false;
    if (answer && answer->status == 200)
        co_return true;
    forget();
    co_return false;
}

void LanHub::pushPending(boost::json::array outbox)
{
    // The task is not awaited, so exceptions must end inside it. Hub and entries are parameters,
    // not captures: the lambda object is gone after this statement, while parameters live on in
    // the coroutine's frame.
    [](QPointer<LanHub> self, boost::json::array entries) -> QCoro::Task<> {
        try {
            if (self)
                co_await self->pushEntries(std::move(entries));
        } catch (const std::exception &e) {
            qCWarning(lcLanHub) << "push to the hub failed:" << e.what();
        } catch (...) {
            qCWarning(lcLanHub) << "push to the hub failed";
        }
    }(QPointer<LanHub>(this), std::move(outbox));
}

// False leaves the store untouched, be it for no hub, an unusable answer or no store.
QCoro::Task<bool> LanHub::tryLan()
{
    QPointer<LanHub> self(this);
    std::optional<boost::json::object> state = co_await fetchState();
    if (!self || !state || !m_store)
        co_return false;
    m_store->applyLanState(*state);
    co_return true;
}

// ---- Serving ----

void LanHub::serve()
{
    m_error.reset();
    if (!m_server) {
        auto *server = new QTcpServer(this);
        if (server->listen(m_config.httpBind, m_config.httpPort)) {
            connect(server, &QTcpServer::newConnection, this, &LanHub::onConnection);
            m_server = server;
        } else {
            m_error = server->errorString();
            delete server;
        }
    }
    if (!m_udp) {
        auto *udp = new QUdpSocket(this);
        if (udp->bind(m_config.discoveryBind,
                      m_config.discoveryPort,
                      QAbstractSocket::ReuseAddressHint)) {
            setTtlOne(*udp);
            connect(udp, &QUdpSocket::readyRead, this, &LanHub::onDatagrams);
            m_udp = udp;
        } else {
            if (!m_error)
                m_error = udp->errorString();
            delete udp;
        }
    }
}

// Afterwards serve() can open both anew, since deleting the objects also empties the pointers that
// it tests.
void LanHub::closeServing()
{
    if (m_server) {
        // Open connections are children of the server and go with it.
        m_server->close();
        const auto sockets = m_server->findChildren<QTcpSocket *>();
        for (QTcpSocket *s : sockets)
            s->abort();
        delete m_server.data();
    }
    if (m_udp)
        delete m_udp.data();
}

void LanHub::onDatagrams()
{
    // Reads until nothing is pending, as one readyRead may stand for several datagrams. m_udp is
    // tested on each round.
    while (m_udp && m_udp->hasPendingDatagrams()) {
        QHostAddress sender;
        quint16 port = 0;
        QByteArray datagram(int(std::max<qint64>(m_udp->pendingDatagramSize(), 0)),
                            Qt::Uninitialized);
        const qint64 n = m_udp->readDatagram(datagram.data(), datagram.size(), &sender, &port);
        if (n < 0)
            break;
        datagram.truncate(int(n));
        if (!m_locationId || !m_server || port == 0)
            continue;
        // The whole datagram must match, so a question for another location gets silence, not a
        // refusal.
        if (datagram != SearchPrefix + m_locationId->toUtf8())
            continue;
        // For location "12" served on port 8506 this gives "TOVU-HUB!12:8506", the form that
        // search() takes apart.
        const QByteArray answer = AnswerPrefix + m_locationId->toUtf8() + ':'
                                  + QByteArray::number(m_server->serverPort());
        m_udp->writeDatagram(answer, sender, port);
    }
}

namespace {

// The peer's address as the hub keys it: IPv4 in its plain form.
QString peerOf(const QTcpSocket *socket)
{
    const QHostAddress remote = socket->peerAddress();
    bool v4 = false;
    const quint32 ip = remote.toIPv4Address(&v4);
    return remote.isNull() ? QStringLiteral("?")
           : v4            ? QHostAddress(ip).toString()
                           : remote.toString();
}

// What a connection has sent: read, buffered and still in the kernel, so that a request that
// has arrived but not been read yet is not taken for an idle one.
qint64 sentBy(const QTcpSocket *socket, qint64 read)
{
    // Stays 0 if the kernel cannot be asked, so the count then rests on the bytes already read or
    // buffered.
    int pending = 0;
    const int fd = int(socket->socketDescriptor());
    if (fd >= 0 && ::ioctl(fd, FIONREAD, &pending) != 0)
        pending = 0;
    return read + socket->bytesAvailable() + pending;
}

// Addresses kept in memory at most; those with nothing to hold against them go first.
constexpr qsizetype MaxAddressRecords = 4096;

} // namespace

bool LanHub::backedOff(const QString &address) const
{
    const auto it = m_addresses.constFind(address);
    return it != m_addresses.constEnd() && it->backedOffUntil > m_monotonic.elapsed();
}

// Records one offence and, once enough fall within the strike window, backs the address off for a
// time that doubles with each further back-off. The address is not shut out: it gets a shorter
// head deadline and loses the right to displace others.
void LanHub::strike(const QString &address)
{
    const qint64 now = m_monotonic.elapsed();
    // When the table is full, records that are neither backed off nor recently struck are dropped.
    // If none can go, a new address is not recorded, which keeps memory bounded while known
    // addresses still collect strikes.
    if (m_addresses.size() >= MaxAddressRecords && !m_addresses.contains(address)) {
        const qint64 quiet = std::max(m_config.strikeWindow, m_config.backOffMax).count();
        m_addresses.removeIf([&](const auto &it) {
            return it.value().backedOffUntil <= now && now - it.value().lastStrike > quiet;
        });
        if (m_addresses.size() >= MaxAddressRecords)
            return;
    }
    AddressRecord &r = m_addresses[address];
    // A long good spell forgives earlier back-offs.
    if (now - r.lastStrike > m_config.backOffMax.count())
        r.level = 0;
    r.lastStrike = now;
    std::erase_if(r.strikes, [&](qint64 t) { return now - t > m_config.strikeWindow.count(); });
    r.strikes.push_back(now);
    if (int(r.strikes.size()) < m_config.strikesToBackOff)
        return;
    // With a first back-off of 1000 ms, levels 0, 1, 2 and 3 give 1000, 2000, 4000 and 8000 ms, up
    // to the maximum. Capping the shift at 20 keeps a high level from overflowing the value before
    // the maximum is applied.
    const qint64 length = std::min<qint64>(m_config.backOffFirst.count() << std::min(r.level, 20),
                                           m_config.backOffMax.count());
    if (r.backedOffUntil <= now)
        qCInfo(lcLanHub) << "backing off" << address << "for" << length << "ms";
    r.backedOffUntil = now + length;
    ++r.level;
    // The next back-off needs a full set of new strikes.
    r.strikes.clear();
}

// The open request that has sent least, for longest: of an address backed off now first, then
// the fewest bytes, then the oldest. Requests already being answered are never taken.
LanHub::Connection *LanHub::idlest(const QString *onlyAddress) const
{
    Connection *best = nullptr;
    std::tuple<bool, qint64, qint64> bestKey;
    for (const auto &c : m_connections) {
        if (c->handled || (onlyAddress && c->address != *onlyAddress))
            continue;
        // Tuples compare from left to right and false sorts before true, hence the negation:
        // (false, 900, 50) from a backed-off address goes before (true, 0, 10) from another.
        const std::tuple<bool, qint64, qint64> key{
            !backedOff(c->address), sentBy(c->socket, c->received), c->openedMs};
        if (!best || key < bestKey) {
            best = c.get();
            bestKey = key;
        }
    }
    return best;
}

// Drops a request that holds a place without finishing: its address earns a strike.
void LanHub::cutOff(Connection &c)
{
    // The timer and read handlers share this record, so the mark stops them from treating the
    // request as open. The table entry is removed here because the socket itself is deleted only
    // later, and makeRoom() counts entries right away.
    c.handled = true;
    strike(c.address);
    QTcpSocket *socket = c.socket;
    m_connections.remove(socket);
    socket->abort();
}

// Room for a newcomer from `address`: its own idlest request makes way when the address holds
// its share, any address's when the table is full. An address backed off only ever gives up
// its own.
bool LanHub::makeRoom(const QString &address, bool onProbation)
{
    // Counts requests being answered too, as they stay in the table until their socket is
    // destroyed. If all of an address's places are of that kind, idlest() finds none to give up
    // and the newcomer is refused.
    const auto ofAddress = std::count_if(m_connections.cbegin(),
                                         m_connections.cend(),
                                         [&](const auto &c) { return c->address == address; });
    if (ofAddress >= m_config.maxPerAddress) {
        Connection *own = idlest(&address);
        if (!own)
            return false;
        cutOff(*own);
    }
    // Looks at the size after the step above, so a place just freed there is enough and no second
    // request is dropped.
    if (m_connections.size() >= m_config.maxConnections) {
        Connection *victim = idlest(onProbation ? &address : nullptr);
        if (!victim)
            return false;
        cutOff(*victim);
    }
    return true;
}

void LanHub::onConnection()
{
    // Started with the first connection, before backedOff() reads it; elapsed() has no meaning on
    // a timer that was never started.
    if (!m_monotonic.isValid())
        m_monotonic.start();
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        socket->setParent(m_server);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        const QString address = peerOf(socket);
        // Taken before makeRoom(), whose strikes could change it, so one verdict governs both the
        // room and the deadline of this connection.
        const bool probation = backedOff(address);
        if (!makeRoom(address, probation)) {
            // Every place is being answered (or, for an address backed off, held by others).
            writeAnswer(socket, 503, errorBody(QStringLiteral("too many connections")));
            // A refused socket never enters the table and has no deadline of its own, so this ends
            // it if the peer does not take the answer. With the socket as context the shot lapses
            // if it closes earlier.
            QTimer::singleShot(m_config.headDeadline, socket, &QTcpSocket::abort);
            continue;
        }
        auto c = std::make_shared<Connection>();
        c->socket = socket;
        c->address = address;
        c->openedMs = m_monotonic.elapsed();
        m_connections.insert(socket, c);
        // The pointer serves only as a key here, as the socket is already being destroyed. After
        // cutOff() the entry is gone and the removal does nothing.
        connect(
            socket, &QObject::destroyed, this, [this, socket] { m_connections.remove(socket); });
        // The head, then the body, each within its deadline; a peer that lets it pass is answered
        // and, should it not take the answer either, cut off at the next tick.
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        // The first timeout answers 408 and starts the same interval again; the second finds the
        // request handled and aborts. After a refusal in onReadable() the timer keeps running, so
        // there the first timeout already aborts.
        connect(deadline, &QTimer::timeout, socket, [this, c, deadline] {
            if (c->handled) {
                c->socket->abort();
                return;
            }
            c->handled = true;
            strike(c->address);
            writeAnswer(c->socket, 408, errorBody(QStringLiteral("request not complete in time")));
            deadline->start();
        });
        deadline->start(probation ? std::min(m_config.headDeadline, m_config.probationHead)
                                  : m_config.headDeadline);
        connect(
            socket, &QTcpSocket::readyRead, this, [this, c, deadline] { onReadable(c, deadline); });
    }
}

// Runs for each chunk that arrives and parses the head anew from the buffer until the request is
// complete, so no parsing state is kept between calls. Each request is answered once, guarded by
// handled.
void LanHub::onReadable(const std::shared_ptr<Connection> &c, QTimer *deadline)
{
    QTcpSocket *socket = c->socket;
    if (c->handled) {
        // Late bytes are read and dropped, so they do not pile up in the socket while the answer
        // goes out.
        socket->readAll();
        return;
    }
    const QByteArray bytes = socket->readAll();
    // Counted apart from the buffer because idlest() weighs open requests by it.
    c->received += bytes.size();
    QByteArray *buffer = &c->buffer;
    *buffer += bytes;
    const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
    // Only the first sight of the head's end starts the body deadline; later chunks do not extend
    // it, so a slow trickle cannot hold the place open.
    if (headEnd >= 0 && !c->headSeen) {
        c->headSeen = true;
        deadline->start(m_config.bodyDeadline);
    }
    // An answer that ends the request, whatever else arrives.
    const auto refuse = [&](int status, const QString &text) {
        c->handled = true;
        writeAnswer(socket, status, errorBody(text));
    };
    // An unfinished head is measured by all that has arrived, a finished one by its own length, so
    // a body that came in the same chunk does not count against the head.
    if (headEnd < 0 ? buffer->size() > MaxHeadBytes : headEnd > MaxHeadBytes)
        return refuse(431, QStringLiteral("request head too large"));
    if (headEnd < 0)
        return;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    // The request line must have exactly three parts, as in "GET /tovu/state HTTP/1.1".
    const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3)
        return refuse(400, QStringLiteral("malformed request"));
    QByteArray location;
    bool hasLocation = false;
    // Stays 0 without a length header, so a plain GET is complete as soon as its head is.
    qint64 length = 0;
    bool badLength = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == LocationHeader) {
            location = value;
            hasLocation = true;
        } else if (name == "content-length") {
            bool ok = false;
            length = value.toLongLong(&ok);
            badLength = !ok || length < 0;
        } else if (name == "transfer-encoding") {
            badLength = true; // only sized bodies are taken
        }
    }
    if (badLength)
        return refuse(411, QStringLiteral("a sized body is required"));
    // Judged by the announced length, so an oversized body is refused before it is collected.
    if (length > MaxBodyBytes)
        return refuse(413, QStringLiteral("request too large"));
    // The 4 is the blank line ending the head. With headEnd at 100 and a length of 20, the request
    // is complete at 124 bytes; anything beyond that is ignored.
    if (buffer->size() - (headEnd + 4) < length)
        return; // wait for the rest of the body
    c->handled = true;
    deadline->stop();
    const QByteArray body = buffer->mid(headEnd + 4, length);
    buffer->clear();
    handle(socket,
           requestLine[0],
           requestLine[1],
           hasLocation ? location : QByteArray(),
           body,
           c->address);
}

// Answers one complete request. The location is checked before the path, so a till of another
// location learns nothing but the 403. Exceptions from parsing, the checks below or the store
// become a 400 with their text, and such a request does not mark the peer as seen.
void LanHub::handle(QTcpSocket *socket,
                    const QByteArray &method,
                    const QByteArray &target,
                    const QByteArray &location,
                    const QByteArray &body,
                    const QString &peer)
{
    if (!m_locationId || location.isEmpty() || QString::fromUtf8(location) != *m_locationId
        || !m_store) {
        writeAnswer(socket, 403, {});
        return;
    }
    const QUrl url = QUrl::fromEncoded(target);
    const QString path = url.path();
    try {
        QByteArray answer;
        if (method == "GET" && path == QLatin1String("/tovu/state")) {
            answer = json::toBytes(m_store->lanState());
        } else if (method == "GET" && path == QLatin1String("/tovu/tab")) {
            const QString table
                = QUrlQuery(url).queryItemValue(QStringLiteral("table"), QUrl::FullyDecoded);
            answer = json::toBytes(m_store->lanTab(table));
        } else if (method == "POST" && path == QLatin1String("/tovu/pending")) {
            const boost::json::value v = json::parse(body);
            if (!v.is_object())
                throw JsonTypeError("the request is not a JSON object");
            const boost::json::object &request = v.get_object();
            // A request without "entries" leaves the list empty; it still goes to the store and is
            // answered like any other.
            boost::json::array entries;
            if (const auto *e = request.if_contains("entries")) {
                if (!e->is_array())
                    throw JsonTypeError("entries: not a list");
                entries = e->get_array();
            }
            if (entries.size() > size_t(MaxEntries))
                throw JsonTypeError("entries: too many");
            // The whole list is checked before the store sees any of it, so a malformed batch is
            // refused as one. It also makes the get_object() call on refused entries below valid.
            for (const auto &e : entries)
                if (!e.is_object())
                    throw JsonTypeError("entries: not a list of objects");
            const auto refused = m_store->acceptLanPending(entries);
            boost::json::object out;
            out["ok"] = true;
            if (!refused.empty()) {
                boost::json::array list;
                for (const auto &[index, reason] : refused) {
                    boost::json::object r;
                    // The position in the list as sent, which identifies an entry even if it
                    // carries no clientUuid.
                    r["index"] = index;
                    if (const auto *uuid
                        = entries[size_t(index)].get_object().if_contains("clientUuid");
                        uuid && uuid->is_string())
                        r["clientUuid"] = *uuid;
                    r["error"] = json::jstr(reason);
                    list.push_back(std::move(r));
                }
                out["refused"] = std::move(list);
            }
            answer = json::toBytes(out);
        } else {
            // An unknown path still shows that a till of this location is there, so it counts for
            // connectedTills().
            m_peers[peer] = now();
            writeAnswer(socket, 404, {});
            return;
        }
        m_peers[peer] = now();
        writeAnswer(socket, 200, answer);
        emit changed();
    } catch (const std::exception &e) {
        writeAnswer(socket, 400, errorBody(QString::fromUtf8(e.what())));
    }
}

} // namespace tovu
