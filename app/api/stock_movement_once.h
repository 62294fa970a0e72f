#pragma once

// A stock movement that is booked once however often it is sent: the same movement as
// TovuApi::postStockMovement (the same request body), with an idempotency key in the
// Idempotency-Key header. A retry after an answer that never arrived sends the same key, and the
// server answers it with what it answered first instead of booking the movement again.

#include "api.h"

#include <QString>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <optional>

namespace tovu {

QCoro::Task<boost::json::object> postStockMovementOnce(const TovuApi &api,
                                                       QString idempotencyKey,
                                                       QString productId,
                                                       double quantity,
                                                       QString type,
                                                       QString userId,
                                                       std::optional<qint64> costPerUnit,
                                                       std::optional<QString> expiresAt);

} // namespace tovu
