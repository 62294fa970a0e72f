// A push to the LAN hub: any bytes another till sends on a connection are answered or cut off in
// time, and nothing of a malformed push reaches the outbox unchecked. The hub serves on loopback
// in this process; each input is one connection.

#include "api_base.h"
#include "fuzz_support.h"
#include "lan_hub.h"
#include "loopback.h"
#include "memory_preferences.h"
#include "offline_store.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

#include <qcorotask.h>

#include <sys/socket.h>

namespace {

using namespace tovu;

const QString Location = QStringLiteral("loc-1");

struct Hub
{
    test::MemoryPreferenceStore prefs;
    std::unique_ptr<OfflineStore> store;
    std::unique_ptr<LanHub> hub;
    int runs = 0;

    void open()
    {
        hub.reset();
        store.reset();
        LanHubConfig config;
        config.httpPort = 0;
        config.httpBind = QHostAddress::LocalHost;
        config.discoveryPort = 0;
        config.discoveryBind = QHostAddress::LocalHost;
        config.searchBind = QHostAddress::LocalHost;
        config.searchTarget = QHostAddress(QStringLiteral("127.255.255.255"));
        config.headDeadline = std::chrono::milliseconds(20);
        config.bodyDeadline = std::chrono::milliseconds(20);
        prefs.setBool(QStringLiteral("tovu.lan.mainTill"), true);
        store = OfflineStore::createForTests(&prefs, QStringLiteral("fuzz-hub"));
        store->setAutomaticSync(false);
        hub = std::make_unique<LanHub>(store.get(), &prefs, config);
        QCoro::waitFor(store->start(Location));
        QCoro::waitFor(hub->start(Location));
        if (hub->httpPort() == 0)
            fuzz::broken();
    }
};

Hub &hub()
{
    static Hub *h = new Hub;
    return *h;
}

// Runs the event loop until `done` holds or the time is up.
template<typename Done>
bool spin(Done done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startApplication();
    setApiBase(test::closedLoopbackBase());
    hub().open();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Hub &h = hub();
    // The outbox grows with what the hub accepts: a fresh hub now and then keeps runs alike.
    if (++h.runs % 512 == 0)
        h.open();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, h.hub->httpPort());
    if (!spin([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 1000))
        return 0;
    socket.write(reinterpret_cast<const char *>(data), qint64(size));
    if (!spin([&] { return socket.bytesToWrite() == 0; }, 1000))
        return 0;
    // The peer has said all it will: the hub answers what it got, or drops a request cut short.
    ::shutdown(int(socket.socketDescriptor()), SHUT_WR);
    if (!spin([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 2000))
        fuzz::broken();
    return 0;
}
