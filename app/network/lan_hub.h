#pragma once

// The LAN hub: tills of one location on one network share state through the main till. The main
// till serves its view of the location over HTTP and answers UDP searches; the other tills find
// it, read its state and tabs when the server cannot be reached, and push it their outbox. App
// drives it through LanHubControl (lan_hub_control.h).

#include "lan_hub_control.h"
#include "offline_store.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcorotask.h>

#include <boost/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QTimer;
class QUdpSocket;

namespace tovu {

class PreferenceStore;

// Addresses, ports and limits of the hub; tests put everything on loopback and free ports.
struct LanHubConfig
{
    quint16 httpPort = 8506;
    quint16 discoveryPort = 8507; // where the responder listens
    quint16 searchPort = 8507;    // where searches are sent
    QHostAddress httpBind{QHostAddress::AnyIPv4};
    QHostAddress discoveryBind{QHostAddress::AnyIPv4};
    QHostAddress searchBind{QHostAddress::AnyIPv4};
    QHostAddress searchTarget{QHostAddress::Broadcast};
    std::chrono::milliseconds searchWait{1000};
    std::chrono::milliseconds searchInterval{30000};
    std::chrono::milliseconds stepTimeout{2000};
    std::chrono::milliseconds peerWindow{120000};
    // Serving: a request's head must have arrived this long after its connection opened, and its
    // body this long after its head; a connection past either is answered 408 and closed.
    std::chrono::milliseconds headDeadline{5000};
    std::chrono::milliseconds bodyDeadline{30000};
    // Connections open at once. A newcomer to a full table takes the place of the request that
    // has sent least for longest; only when every open one is being answered is it answered 503.
    int maxConnections = 32;
    // Connections one address may hold; past it, that address's own idlest request makes room.
    int maxPerAddress = 8;
    // An address whose requests are cut off this often within the window (dropped for room or
    // past a deadline) is backed off: first for `backOffFirst`, doubling on each repeat up to
    // `backOffMax`. Meanwhile its requests must bring their head within `probationHead`, and it
    // takes no other address's place.
    int strikesToBackOff = 4;
    std::chrono::milliseconds strikeWindow{10000};
    std::chrono::milliseconds backOffFirst{2000};
    std::chrono::milliseconds backOffMax{60000};
    std::chrono::milliseconds probationHead{500};

    // The hub of the process: on the machine's network, or, with TOVU_LAN_LOOPBACK set (a trial
    // of several tills on one machine, as `./run` starts them), on loopback only: it serves on
    // 127.0.0.1 and searches by broadcast to 127.255.255.255, so nothing leaves the machine.
    static LanHubConfig forThisProcess();
};

class LanHub final : public LanHubControl
{
    Q_OBJECT
public:
    static constexpr qsizetype MaxHeadBytes = 16 * 1024;
    static constexpr qsizetype MaxBodyBytes = 4 * 1024 * 1024;
    static constexpr qsizetype MaxAnswerBytes = 16 * 1024 * 1024;
    static constexpr int MaxEntries = 2000;

    // The one hub, serving the single offline store.
    static LanHub &instance();
    static void resetInstanceForTests();

    // Tests: a hub of its own for a store of its own; `prefs` null means the platform's.
    LanHub(OfflineStore *store,
           PreferenceStore *prefs,
           LanHubConfig config,
           QObject *parent = nullptr);
    ~LanHub() override;

    // LanHubControl
    QCoro::Task<> start(QString locationId) override;
    QCoro::Task<> setMainTill(bool on) override;
    QCoro::Task<> setFixedAddress(QString text) override;
    QCoro::Task<std::optional<QString>> discover() override;
    int connectedTills() override;
    bool mainTill() const override { return m_mainTill; }
    const std::optional<QString> &fixedAddress() const override { return m_fixedAddress; }
    const std::optional<QString> &foundAddress() const override { return m_foundAddress; }
    const std::optional<QString> &error() const override { return m_error; }
    QCoro::Task<std::optional<boost::json::object>> fetchTab(QString tableId) override;

    QCoro::Task<std::optional<boost::json::object>> fetchState();
    QCoro::Task<bool> pushEntries(boost::json::array entries);

    // LanHubLink
    void pushPending(boost::json::array outbox) override;
    QCoro::Task<bool> tryLan() override;
    void stop() override;

    const std::optional<QString> &locationId() const { return m_locationId; }
    const std::optional<QDateTime> &lastSearch() const { return m_lastSearch; }
    // The bound ports while serving (0 when not bound).
    quint16 httpPort() const;
    quint16 discoveryPort() const;
    const LanHubConfig &config() const { return m_config; }
    // Connections being served now.
    int openConnections() const { return int(m_connections.size()); }

    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

private:
    struct Answer
    {
        int status = 0;
        QByteArray body;
    };
    // One served connection, from its accept until it closes.
    struct Connection
    {
        QTcpSocket *socket = nullptr;
        QString address;
        qint64 openedMs = 0;
        qint64 received = 0;
        bool handled = false; // answered, or being answered
        QByteArray buffer;
        bool headSeen = false;
    };
    // What the hub remembers of an address that misbehaved.
    struct AddressRecord
    {
        std::vector<qint64> strikes; // when its requests were cut off, within the window
        qint64 backedOffUntil = 0;
        qint64 lastStrike = 0;
        int level = 0; // back-offs in a row
    };
    PreferenceStore *preferences() const;
    QDateTime now() const { return m_clock(); }
    void serve();
    void closeServing();
    QCoro::Task<std::optional<QString>> findHub();
    QCoro::Task<std::optional<QString>> search();
    void forget();
    QCoro::Task<std::optional<Answer>> exchange(QString method,
                                                QString pathAndQuery,
                                                QByteArray body);
    void onConnection();
    bool makeRoom(const QString &address, bool onProbation);
    Connection *idlest(const QString *onlyAddress) const;
    void cutOff(Connection &c);
    void strike(const QString &address);
    bool backedOff(const QString &address) const;
    void onReadable(const std::shared_ptr<Connection> &c, QTimer *deadline);
    void onDatagrams();
    void handle(QTcpSocket *socket,
                const QByteArray &method,
                const QByteArray &target,
                const QByteArray &location,
                const QByteArray &body,
                const QString &peer);

    OfflineStore *m_store;
    PreferenceStore *m_prefs;
    LanHubConfig m_config;
    std::function<QDateTime()> m_clock;
    std::optional<QString> m_locationId;
    bool m_mainTill = false;
    std::optional<QString> m_fixedAddress;
    std::optional<QString> m_foundAddress;
    std::optional<QString> m_error;
    std::optional<QDateTime> m_lastSearch;
    QMap<QString, QDateTime> m_peers;
    QPointer<QTcpServer> m_server;
    QPointer<QUdpSocket> m_udp;
    QHash<QTcpSocket *, std::shared_ptr<Connection>> m_connections;
    QHash<QString, AddressRecord> m_addresses;
    QElapsedTimer m_monotonic;

    static LanHub *s_instance;
};

} // namespace tovu
