#pragma once

// The kinds of entries the outbox holds, in one table: what an entry of each kind must hold, the
// request it replays as, and how the till counts it. Building an entry, loading a stored copy,
// taking a push from another till and the replay all read an entry through its row.

#include <QString>
#include <QStringList>

#include <boost/json.hpp>

#include <optional>
#include <span>
#include <string_view>

namespace tovu::outbox {

// How an entry is sent.
enum class Call {
    Order,    // a new order: the entry is the order itself
    Cash,     // a cash operation of a shift: the entry without its two kind keys
    CloseTab, // a table's whole bill paid, through the API's close-tab call
    Request,  // one request to the server, built from the entry's keys or carried by it
};

struct KindRow
{
    // The entry's `_kind`; empty for a new order, which carries none.
    std::string_view kind;
    Call call;
    // For Call::Request: the method and the path form, in which "{member}" is one path segment,
    // the entry's member of that name.
    std::string_view method;
    std::string_view path;
    // The entry carries its request as `_method`, `_path` and `body`, written when it is queued;
    // otherwise the request is built from its members at replay.
    bool carried = false;
    // Members that must be texts; a push from another till must give plain identifiers.
    std::initializer_list<std::string_view> ids;
    // Counted among the sales and money waiting to be sent.
    bool money = true;
    // A refusal drops the entry instead of listing it as rejected (a status the kitchen or the
    // floor sets again anyway).
    bool droppedOnRefusal = false;
};

std::span<const KindRow> kinds();
// The row of an entry: its `_kind`'s, or the order's when it has none. None when `_kind` is not
// a text or names no kind of the table.
const KindRow *rowOf(const boost::json::object &entry);
// The row of a kind by name.
const KindRow &row(std::string_view kind);

// What the replay sends for one entry, read through its row.
struct Request
{
    Call call = Call::Request;
    QString method;
    QString path;
    boost::json::object body;
    QString shiftId;
    QString tableId;
    QString userId;
    std::optional<QString> clientUuid;
    boost::json::array payments;
    std::optional<QStringList> expectOrderIds;
    std::optional<QStringList> expectClientUuids;
    qint64 tip = 0;
    qint64 serviceCharge = 0;
    qint64 rounding = 0;
};

// The request of an entry. Throws JsonTypeError naming what is wrong when the entry does not hold
// what its row needs, or names no kind of the table: the entry is malformed.
Request requestFor(const boost::json::object &entry);

// One identifier as a path segment: kept readable (a "client:<uuid>" reference stays as it is)
// but unable to name another route: '/', '?', '#' and the like are percent-encoded. Throws
// std::invalid_argument for a dot segment.
QString idSegment(const QString &value);

// A new entry of a kind that carries its request: `_kind`, `clientUuid`, `_method` and `_path` of
// the row, the path's members read from `members`, `body`, `createdAt`, then every member of
// `members`.
boost::json::object carriedEntry(std::string_view kind,
                                 const QString &clientUuid,
                                 boost::json::object body,
                                 boost::json::object members,
                                 const QString &createdAt);

// What is wrong with an entry another till pushes, or none: its row's needs, a client id, plain
// identifiers everywhere a request path is made of, and no request of its own on an order. The
// location is the store's to check.
std::optional<QString> peerProblem(const boost::json::object &entry);

// A list of texts as the entries hold them.
boost::json::array textArray(const QStringList &texts);

// Whether a text is a plain identifier: letters, digits, '_', ':', '.', '-', not a dot segment.
bool plainId(const QString &text);

} // namespace tovu::outbox
