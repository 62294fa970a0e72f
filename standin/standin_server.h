#pragma once

// The stand-in server: it stands where the vendor's server would be, for ./run and for tests.
// It answers the system's API paths from an in-memory sample venue and keeps state while it runs.
// Each area of the API registers its routes from a file of its own (routes_*.cpp).

#include "http_server.h"

#include <boost/json.hpp>

namespace tovu::standin {

// The one-time code with which every registration at the stand-in is verified.
inline constexpr char RegistrationCode[] = "123456";

class StandinServer final : public QObject
{
    Q_OBJECT
public:
    explicit StandinServer(QObject *parent = nullptr);

    quint16 listen(quint16 port = 0,
                   const QHostAddress &address = QHostAddress(QHostAddress::LocalHost))
    {
        return m_http.listen(port, address);
    }
    QString baseUrl() const { return m_http.baseUrl(); }
    HttpServer &http() { return m_http; }

    // The sample venue (organisation, location, pairing code, staff) and the menu feed, as loaded
    // from the data files. Routes read and change them; tests may too.
    boost::json::object &venue() { return m_venue; }
    boost::json::object &menu() { return m_menu; }
    // Free-form state of the routes (orders by clientUuid, shifts, ...), keyed by area.
    boost::json::object &state() { return m_state; }

    QString locationId() const;
    QString pairingCode() const;
    // "name (role): PIN" lines for the console.
    QStringList staffPins() const;

    static boost::json::object loadData(const QString &name);

private:
    HttpServer m_http;
    boost::json::object m_venue;
    boost::json::object m_menu;
    boost::json::object m_state;
};

// Route registration of each area, called by the constructor.
void registerHealthRoutes(StandinServer &server);
// Pairing, sign-in, registration, device token, PIN checks, roster, pairing codes, menu feed.
void registerDeviceRoutes(StandinServer &server);
// Orders, tables, shifts and cash, staff time, reservations, customers, stop list, help.
void registerTillRoutes(StandinServer &server);
// What only the outbox replays: pre-checks and merges.
void registerOutboxRoutes(StandinServer &server);

} // namespace tovu::standin
