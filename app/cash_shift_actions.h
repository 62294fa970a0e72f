#pragma once

// Cash-shift actions of the till. So far: the cash operation that cash in and cash out queue in the
// outbox.

#include <QString>

#include <boost/json.hpp>

namespace tovu {

struct CashOperation
{
    QString clientUuid;
    QString type;      // "deposit" or "withdrawal"
    qint64 amount = 0; // minor units
    QString note;      // the typed reason; empty for none
    QString userId;

    // A fresh operation: `typedAmount` is the whole amount the cashier typed (times 100 here).
    static CashOperation make(bool deposit,
                              qint64 typedAmount,
                              const QString &note,
                              const QString &userId);

    // `clientUuid`, `type`, `amount`, `note` (null when empty), `userId`, in this order: the form
    // that the offline store queues.
    boost::json::object toJson() const;
};

} // namespace tovu
