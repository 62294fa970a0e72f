#pragma once

// Moving stock between the organisation's locations: the list of transfers, the items that may be
// sent, one transfer in detail, sending a new one, and at the receiving location accepting it with
// the quantities that arrived or cancelling it. Every call addresses the one collection
// /api/pos/<locationId>/transfers.
//
// Every answer maps the same way: any 2xx gives the answer object (an empty one when there is
// none); below 500 ApiRejected with the answer's `error` only; from 500 up ApiFailure
// "transfers <status>". The reads go through the shared client; the writes are sent without it
// (no version header, no bearer token, a 426 leaves the update flag down).

#include "api.h"

namespace tovu {

class TransfersApi final : public TovuApi
{
public:
    using TovuApi::TovuApi;
    explicit TransfersApi(const TovuApi &api)
        : TovuApi(api)
    {}

    QCoro::Task<boost::json::object> transfers(QString userId) const;
    // The items that may be sent.
    QCoro::Task<boost::json::array> transferItems(QString userId) const;
    QCoro::Task<boost::json::object> transferDetail(QString id, QString userId) const;
    // Each line has `productId` and `quantity`. The note is sent trimmed, or as null when that
    // leaves nothing. The answer carries the new transfer's `number`.
    QCoro::Task<boost::json::object> sendTransfer(boost::json::array lines,
                                                  QString note,
                                                  QString toLocationId,
                                                  QString userId) const;
    // Each line has the transfer line's `id` and `receivedQuantity`; the answer may carry
    // `shortage`.
    QCoro::Task<boost::json::object> receiveTransfer(QString id,
                                                     boost::json::array lines,
                                                     QString userId) const;
    QCoro::Task<boost::json::object> cancelTransfer(QString id, QString userId) const;
};

} // namespace tovu
