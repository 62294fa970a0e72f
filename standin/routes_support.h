#pragma once

// Helpers shared by the stand-in server's route files: reading request bodies and queries,
// answering, ids, times and the sample venue's staff.

#include "http_server.h"
#include "standin_server.h"

#include "api_json.h"

#include <QDateTime>
#include <QUrl>

#include <boost/json.hpp>

#include <optional>
#include <stdexcept>

namespace tovu::standin::support {

// A refusal raised inside a handler; `guarded` turns it into its answer.
struct Refusal
{
    int status;
    boost::json::object body;
};

[[noreturn]] inline void refuse(int status, const char *error, const char *code = nullptr)
{
    boost::json::object body{{"error", error}};
    if (code)
        body["code"] = code;
    throw Refusal{status, std::move(body)};
}

// The same with the explanation under `message` (the server uses both forms).
[[noreturn]] inline void refuseWithMessage(int status, const char *message)
{
    throw Refusal{status, boost::json::object{{"message", message}}};
}

inline HttpResponse answer(const boost::json::value &value, int status = 200)
{
    return HttpResponse::json(json::toBytes(value), status);
}

// Runs a handler, answering refusals and malformed requests (400) instead of failing with 500.
inline HttpServer::Handler guarded(std::function<HttpResponse(const HttpRequest &)> handler)
{
    return [handler = std::move(handler)](const HttpRequest &request) {
        try {
            return handler(request);
        } catch (const Refusal &r) {
            return answer(r.body, r.status);
        } catch (const JsonFormatError &e) {
            return answer(boost::json::object{{"error", std::string("bad JSON: ") + e.what()}},
                          400);
        } catch (const JsonTypeError &e) {
            return answer(boost::json::object{{"error", std::string("bad request: ") + e.what()}},
                          400);
        }
    };
}

inline boost::json::object bodyOf(const HttpRequest &request)
{
    return json::asObject(json::parse(request.body), "body");
}

inline QString queryText(const HttpRequest &request, const char *name)
{
    return request.query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

// A query value as a form decodes it ('+' is a blank).
inline QString formQueryText(const HttpRequest &request, const char *name)
{
    QString raw = request.query.queryItemValue(QString::fromLatin1(name), QUrl::FullyEncoded);
    raw.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(raw.toLatin1());
}

inline boost::json::string nowIso()
{
    return json::jstr(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
}

// Area `name` of the server's state, made on first use. Members of state() are made up front at
// registration, so taking one never moves another.
inline boost::json::object &area(StandinServer &server, const char *name)
{
    auto &state = server.state();
    auto it = state.find(name);
    if (it == state.end())
        it = state.emplace(name, boost::json::object()).first;
    return it->value().as_object();
}

// "<prefix>-<n>" from a counter of the state.
inline QString nextId(StandinServer &server, const char *prefix)
{
    auto &counters = area(server, "counters");
    const std::int64_t n = counters.contains(prefix) ? counters.at(prefix).as_int64() + 1 : 1;
    counters[prefix] = n;
    return QString::fromLatin1(prefix) + QLatin1Char('-') + QString::number(n);
}

// The staff records: the office's staff list is the one copy, read by the PIN check, the roster
// and the till's routes, so a member added or changed in the office counts at once. The venue's
// `staff` is only the sample the office seeds it from.
inline boost::json::array &staffRecords(StandinServer &server)
{
    auto &office = area(server, "office");
    auto it = office.find("staff");
    if (it == office.end() || !it->value().is_array())
        it = office.insert_or_assign("staff", boost::json::array()).first;
    return it->value().as_array();
}

inline const boost::json::object *staffMember(StandinServer &server, const QString &id)
{
    for (const auto &s : staffRecords(server)) {
        const auto &o = s.as_object();
        if (json::optionalString(o, "id") == id)
            return &o;
    }
    return nullptr;
}

// Every permission key the server knows, in its order: what the owner holds.
boost::json::array everyPermission();

inline QString text(const boost::json::object &o, const char *key)
{
    return json::optionalString(o, key).value_or(QString());
}

// The staff record as the API hands it out: no PIN.
inline boost::json::object publicUser(const boost::json::object &staff)
{
    boost::json::object user;
    for (const char *key : {"id", "name", "role", "positionName", "permissions", "accessTypes"})
        if (const auto it = staff.find(key); it != staff.end())
            user[key] = it->value();
    return user;
}

// An order still on its table's tab: neither cancelled, completed nor closed.
inline bool orderIsOpen(const boost::json::object &order)
{
    const QString status = text(order, "status");
    return status != QLatin1String("cancelled") && status != QLatin1String("completed")
           && !json::boolOr(order, "closed", false);
}

// A change to a table's items (a line moved in or out, an order merged in or out, a line removed)
// takes back its bill request: the pre-check printed before no longer shows the bill, so the table
// leaves the pre-check state until a new one is printed. Orders without a table keep theirs.
inline void clearTablePrecheck(StandinServer &server, const QString &tableId)
{
    if (tableId.isEmpty())
        return;
    for (auto &kv : area(server, "orders")) {
        boost::json::object &order = kv.value().as_object();
        if (json::optionalString(order, "tableId") == tableId)
            order.erase("precheckAt");
    }
}

} // namespace tovu::standin::support
