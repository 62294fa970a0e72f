#pragma once

// Calls the outbox replay makes beside the API client's own operations.

#include <QString>

#include <optional>

#include <qcorotask.h>

#include <boost/json.hpp>

namespace tovu {

// The menu feed as the sync reads it: the body exactly as received with its entity tag, or no
// body when the server answered 304 (the tag sent comes back). 410 raises
// DeviceUnlinkedException, any other status ApiFailure "menu <status>".
struct SyncMenuFetch
{
    std::optional<QString> body;
    std::optional<QString> etag;
};
QCoro::Task<SyncMenuFetch> fetchMenuForSync(QString locationId, std::optional<QString> entityTag);

// Posts a queued order (the whole entry as the body) for the replay. Any 2xx answer is a
// delivery, whatever its body: the server has the order. A refusal (below 500, with an answer
// that is empty or JSON) raises ApiRejected with `message`, else `error`, and `code`; a server
// failure raises ApiFailure, and an answer that cannot be decoded (a proxy's page) raises
// JsonFormatError, so the order is tried again later.
QCoro::Task<> postOrderForReplay(boost::json::object order);

// Posts a queued cash operation to its shift for the replay: any 2xx is a delivery (the answer is
// not read). Refusals and failures as above: a refusal whose answer cannot be decoded is not the
// server's, and is tried again later instead of being rejected.
QCoro::Task<> postCashOpForReplay(QString shiftId, boost::json::object operation);

} // namespace tovu
