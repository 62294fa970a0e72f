#pragma once

// What App needs of the LAN hub. The hub itself speaks over sockets and lives in the network
// module (network_module.h); App reaches it through this interface only.

#include "offline_store.h"

#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <boost/json.hpp>

#include <optional>

namespace tovu {

template<typename T>
class NetworkHook;

// The hub as start-up, the device settings and the store drive it: start it for the location,
// make this till the main till or point it at one, search for one, read what it is doing, and ask
// the main till for a table's tab.
class LanHubControl : public QObject, public LanHubLink
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Loads this till's part (main till or not, the stored main-till address) and serves when it
    // is the main till. Nothing happens when it already runs for the location.
    virtual QCoro::Task<> start(QString locationId) = 0;
    // Stores the choice; on, this till serves the others, off, it stops serving.
    virtual QCoro::Task<> setMainTill(bool on) = 0;
    // Stores the main till's address typed by hand; empty forgets it, so that the next search
    // asks the network.
    virtual QCoro::Task<> setFixedAddress(QString text) = 0;
    // Looks for the main till again: the typed address, else what a new search finds; none when
    // nobody answers or this is the main till.
    virtual QCoro::Task<std::optional<QString>> discover() = 0;
    // The tills that have called this main till recently.
    virtual int connectedTills() = 0;
    // The main till's tab of the table; none when no main till answered.
    virtual QCoro::Task<std::optional<boost::json::object>> fetchTab(QString tableId) = 0;

    virtual bool mainTill() const = 0;
    virtual const std::optional<QString> &fixedAddress() const = 0;
    virtual const std::optional<QString> &foundAddress() const = 0;
    // Why serving failed (a port could not be opened), in the socket layer's words.
    virtual const std::optional<QString> &error() const = 0;

signals:
    void changed();
};

// The process's one hub, serving the single offline store; the network module sets a function
// that makes it on first call. A function rather than the hub: the hub belongs to the store of
// the moment, which does not exist yet while the module loads.
NetworkHook<LanHubControl *()> &lanHubHook();

// The process's one hub; opens the network module when needed. Null when the module cannot be
// opened: then the device has no LAN hub.
LanHubControl *processLanHub();

} // namespace tovu
