#pragma once

// The LAN hub: tills of one location on one network share state through the main till. The main
// till serves its view of the location over HTTP and answers UDP searches; the other tills find
// it, read its state and tabs when the server cannot be reached, and push it their outbox. App
// drives it through LanHubControl (lan_hub_control.h).

#include "lan_hub_control.h"
#include "offline_store.h"

#include <QDateTime>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcorotask.h>

#include <boost/json.hpp>

#include <chrono>
#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;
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
    // Connections open at once; a further one is answered 503 and closed.
    int maxConnections = 32;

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

    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

private:
    struct Answer
    {
        int status = 0;
        QByteArray body;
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
    int m_openConnections = 0;

    static LanHub *s_instance;
};

} // namespace tovu
