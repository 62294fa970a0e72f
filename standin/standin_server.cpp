#include "standin_server.h"

#include "api_json.h"

#include <QFile>

// The data files are compiled into the static library; make sure its resources are linked in.
static void initStandinResources()
{
    Q_INIT_RESOURCE(standin);
}

namespace tovu::standin {

namespace {
bool resourcesReady()
{
    initStandinResources();
    return true;
}

quint16 &stationPrinterPort()
{
    static quint16 port = 0;
    return port;
}

// Every station of the menu, and its backup where it has one, prints to 127.0.0.1:`port`.
void pointStationsAt(boost::json::object &menu, quint16 port)
{
    auto *stations = menu.if_contains("kitchenStations");
    if (!stations || !stations->is_array())
        return;
    for (boost::json::value &v : stations->as_array()) {
        if (!v.is_object())
            continue;
        boost::json::object &station = v.as_object();
        station["printerIp"] = "127.0.0.1";
        station["printerPort"] = port;
        if (station.contains("backupPrinterPort")) {
            station["backupPrinterIp"] = "127.0.0.1";
            station["backupPrinterPort"] = port;
        }
    }
}
} // namespace

void StandinServer::setStationPrinterPort(quint16 port)
{
    stationPrinterPort() = port;
}

StandinServer::StandinServer(QObject *parent)
    : QObject(parent)
    , m_venue((resourcesReady(), loadData(QStringLiteral("venue.json"))))
    , m_menu(loadData(QStringLiteral("menu.json")))
{
    // Before the office takes its copy of the stations from the menu.
    if (const quint16 port = stationPrinterPort())
        pointStationsAt(m_menu, port);
    registerHealthRoutes(*this);
    registerDeviceRoutes(*this);
    registerTillRoutes(*this);
    registerOutboxRoutes(*this);
    registerOfficeRoutes(*this);
    registerEventRoutes(*this);
    registerCoverRoutes(*this);
}

boost::json::object StandinServer::loadData(const QString &name)
{
    static const bool ready = resourcesReady(); // also when no server was made yet
    Q_UNUSED(ready);
    QFile f(QStringLiteral(":/standin/data/") + name);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("stand-in data missing: " + name.toStdString());
    return json::asObject(json::parse(f.readAll()), name.toStdString());
}

QString StandinServer::locationId() const
{
    return json::requiredString(json::asObject(m_venue.at("location"), "location"), "id");
}

QString StandinServer::pairingCode() const
{
    return json::requiredString(m_venue, "pairingCode");
}

std::optional<QString> StandinServer::registrationCode(const QString &email) const
{
    const auto *registrations = m_state.if_contains("registrations");
    if (!registrations || !registrations->is_object())
        return std::nullopt;
    const auto *pending
        = registrations->as_object().if_contains(email.trimmed().toLower().toStdString());
    if (!pending || !pending->is_object())
        return std::nullopt;
    return json::optionalString(pending->as_object(), "otp");
}

QStringList StandinServer::staffPins() const
{
    QStringList out;
    for (const auto &s : json::arrayOrEmpty(m_venue, "staff")) {
        const auto &o = json::asObject(s, "staff");
        // The console speaks English: the role and what the PIN opens, not the venue's own
        // position names.
        const QStringList opens = json::stringsOrEmpty(o, "accessTypes");
        out << json::requiredString(o, "name") + QStringLiteral(" (")
                   + json::requiredString(o, "role") + QStringLiteral("; ")
                   + (opens.isEmpty() ? QStringLiteral("no access") : opens.join(u", "))
                   + QStringLiteral("): ") + json::requiredString(o, "pinCode");
    }
    return out;
}

void registerHealthRoutes(StandinServer &server)
{
    server.http().route(QStringLiteral("GET"), QStringLiteral("/health"), [](const HttpRequest &) {
        return HttpResponse::json(R"({"ok":true})");
    });
}

} // namespace tovu::standin
