// The calls of TransfersApi. Each passes its arguments in the order of its row's members
// (api_office_ops.h), where the group's answer mapping and clients are given.

#include "transfers_api.h"

#include "api_office_ops.h"

namespace tovu {

using namespace office;
using boost::json::array;
using boost::json::object;

QCoro::Task<object> TransfersApi::transfers(QString userId) const
{
    return asObject(call(locationId(), op("transfers"), {userId}));
}

// This call takes the answer as a list, while the other transfer calls take it as an object.
QCoro::Task<array> TransfersApi::transferItems(QString userId) const
{
    return asList(call(locationId(), op("transferItems"), {userId}));
}

QCoro::Task<object> TransfersApi::transferDetail(QString id, QString userId) const
{
    return asObject(call(locationId(), op("transferDetail"), {userId, id}));
}

// The row's order differs from the parameters: user, destination, lines, note. A note of three
// spaces is trimmed to an empty text and goes through orNullWhenEmpty, while " two boxes " goes
// out as "two boxes".
QCoro::Task<object> TransfersApi::sendTransfer(array lines,
                                               QString note,
                                               QString toLocationId,
                                               QString userId) const
{
    return asObject(call(locationId(),
                         op("sendTransfer"),
                         {userId, toLocationId, lines, orNullWhenEmpty(note.trimmed())}));
}

// The receiving location is the object's own locationId; the id names the transfer being accepted.
QCoro::Task<object> TransfersApi::receiveTransfer(QString id, array lines, QString userId) const
{
    return asObject(call(locationId(), op("receiveTransfer"), {userId, id, lines}));
}

// User before transfer, the reverse of the parameters; both are QString, so the compiler does not
// notice a swap.
QCoro::Task<object> TransfersApi::cancelTransfer(QString id, QString userId) const
{
    return asObject(call(locationId(), op("cancelTransfer"), {userId, id}));
}

} // namespace tovu
