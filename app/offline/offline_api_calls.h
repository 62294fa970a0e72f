#pragma once

// Calls the outbox replay makes beside the API client's own operations.

#include <QString>
#include <QtGlobal>

#include <qcorotask.h>

#include <boost/json.hpp>

#include <optional>

namespace tovu {

// Posts a queued order (the whole entry as the body) for the replay. A 2xx answer is a delivery
// whether it carries an object, another JSON value or nothing: the server has the order. A
// refusal (below 500, with an answer that is empty or JSON) raises ApiRejected with `message`,
// else `error`, and `code`; a server failure raises ApiFailure; an answer that cannot be decoded
// (a proxy's page, whatever its status) raises JsonFormatError, so the order is tried again
// later (the server takes an order once per client UUID). Gives the whole-number `number` of an
// answer object: the number the server gave the order.
QCoro::Task<std::optional<qint64>> postOrderForReplay(boost::json::object order);

// Posts a queued cash operation to its shift for the replay: any 2xx is a delivery (the answer is
// not read). Refusals and failures as above: a refusal whose answer cannot be decoded is not the
// server's, and is tried again later instead of being rejected.
QCoro::Task<> postCashOpForReplay(QString shiftId, boost::json::object operation);

} // namespace tovu
