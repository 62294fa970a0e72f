#pragma once

// The stand-in server: it stands where the vendor's server would be, for ./run and for tests.
// It answers the system's API paths from an in-memory sample venue and keeps state while it runs.
// Each area of the API registers its routes from a file of its own (routes/*.cpp).

#include "http_server.h"

#include <boost/json.hpp>

#include <optional>

namespace tovu::standin {

class StandinServer final : public QObject
{
    Q_OBJECT
public:
    explicit StandinServer(QObject *parent = nullptr);

    // The port on 127.0.0.1 that the sample venue's kitchen stations, backups included, print to
    // in every server made from then on; 0 keeps the menu's own ports. The test programs point
    // them at a printer of their own, so that no ticket of a test reaches a printer that another
    // program (a trial started by ./run) listens on.
    static void setStationPrinterPort(quint16 port);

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
    // The one-time code of the registration pending for `email` (any case), if one is pending.
    // Each registration gets a random one, printed on the console for whoever runs the stand-in.
    std::optional<QString> registrationCode(const QString &email) const;
    // "name (role): PIN" lines for the console.
    QStringList staffPins() const;

    static boost::json::object loadData(const QString &name);

    // Sends a `change` event to every open event stream: the till routes call it after each
    // write of an order, a status, a shift or a table.
    void notifyChange();
    // Event streams open now (tests).
    int openEventStreams() const;
    // Ends every open event stream, as a server restart would (tests).
    void closeEventStreams();
    // Adds the sample venue's active orders and deliveries (`sampleOrders`): the program's stand-in
    // starts with them; tests that want them call it.
    void seedSampleOrders()
    {
        if (m_seedSampleOrders)
            m_seedSampleOrders();
    }
    void setSampleOrderSeeder(std::function<void()> seed) { m_seedSampleOrders = std::move(seed); }

private:
    HttpServer m_http;
    boost::json::object m_venue;
    boost::json::object m_menu;
    boost::json::object m_state;
    QList<QPointer<EventStream>> m_streams;
    std::function<void()> m_seedSampleOrders;

    friend void registerEventRoutes(StandinServer &server);
};

// The workbook that the reports' export answers with, built for a report object and the asked
// bounds, its headers in the language of the code (Russian when not one of the ten; benchmarks
// build large ones).
QByteArray reportWorkbook(const boost::json::object &report,
                          const QString &from,
                          const QString &to,
                          const QString &language = {});

// Route registration of each area, called by the constructor.
void registerHealthRoutes(StandinServer &server);
// Pairing, sign-in, registration, device token, PIN checks, roster, pairing codes, menu feed.
void registerDeviceRoutes(StandinServer &server);
// Orders, tables, shifts and cash, staff time, reservations, customers, stop list, help.
void registerTillRoutes(StandinServer &server);
// Counter orders in each status, paid and unpaid, for the pickup screen of ./run.
void seedCounterOrders(StandinServer &server);
// What only the outbox replays: pre-checks and merges.
void registerOutboxRoutes(StandinServer &server);
// The office under /api/pos/<locationId>/: catalogue, stock, purchasing, staff, finance, reports,
// venue setup, sales invoices and transfers.
void registerOfficeRoutes(StandinServer &server);
// The default lock-screen cover, a location's uploaded media and the update manifest.
void registerCoverRoutes(StandinServer &server);
// The location's change stream, and the `change` event after every write of the till's data.
void registerEventRoutes(StandinServer &server);

} // namespace tovu::standin
