/*
 * Turns the amount a cashier typed into a cash operation with its own new id, and writes such an
 * operation out as JSON.
 */
#include "cash_shift_actions.h"

#include "api_json.h"
#include "order_model.h"

namespace tovu {

CashOperation CashOperation::make(bool deposit,
                                  qint64 typedAmount,
                                  const QString &note,
                                  const QString &userId)
{
    // The braces fill the fields by position, so this order must match the struct's declaration; a
    // typed 250 is stored as 25000.
    return CashOperation{newUuid(),
                         deposit ? QStringLiteral("deposit") : QStringLiteral("withdrawal"),
                         typedAmount * 100,
                         note,
                         userId};
}

boost::json::object CashOperation::toJson() const
{
    boost::json::object o;
    o["clientUuid"] = json::jstr(clientUuid);
    o["type"] = json::jstr(type);
    o["amount"] = amount;
    if (note.isEmpty())
        o["note"] = nullptr;
    else
        o["note"] = json::jstr(note);
    o["userId"] = json::jstr(userId);
    return o;
}

} // namespace tovu
