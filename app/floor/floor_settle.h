#pragma once

// Settling a table's tab from the tables screen: what its bill still asks, what a waiter takes in
// cash, and the server calls of the settling actions (the program's go to the server, tests hand in
// their own). The flows themselves are the tables screen's (floor_settle.cpp,
// floor_table_moves.cpp).

#include "api.h"
#include "till_state.h"

#include <QString>

#include <qcorotask.h>

#include <boost/json.hpp>

#include <functional>

namespace tovu {

// What the tab still asks: its `total` less what was paid ahead (`prepaid`, 0 when absent), each
// rounded to whole minor units; not clamped, so a tab paid ahead in full asks 0 or less.
qint64 tabDue(const boost::json::object &tab);

// What a waiter takes in cash for the tab: the due, at least 0; with rounded totals its minor-unit
// part dropped.
qint64 waiterCashAmount(const boost::json::object &tab, bool roundTotals);

// A close of the whole bill. `rounding` is what the payments fall short of the due by rounding;
// the tip, the service charge and the rounding go to the server only when above 0. An empty
// `clientUuid` sends none (a close that is never queued).
struct CloseTabCall
{
    QString tableId;
    boost::json::array payments;
    QString userId;
    QString clientUuid;
    qint64 tip = 0;
    qint64 serviceCharge = 0;
    qint64 rounding = 0;
};

// The close of the whole bill with what the payment panel answered: its payments, tip, service
// charge and rounding. Every screen that closes a bill after taking its payment starts here, so
// that none leaves a part of the payment out; the client id is the caller's.
CloseTabCall closeTabCall(QString tableId, QString userId, const PaymentResult &paid);

// Sends the close to the server: ApiRejected on a refusal, anything else on another failure.
QCoro::Task<> closeTabOnServer(TovuApi api, CloseTabCall call);

// One guest's share paid.
struct PayGuestCall
{
    QString tableId;
    qint64 guest = 0;
    QString clientUuid;
    boost::json::array payments;
    QString userId;
    qint64 rounding = 0;
    qint64 serviceCharge = 0; // within the payments
};

// Each throws ApiRejected on a refusal and anything else on another failure.
struct SettleCalls
{
    std::function<QCoro::Task<>(CloseTabCall call)> closeTab;
    // True when this payment closed the tab.
    std::function<QCoro::Task<bool>(PayGuestCall call)> payGuest;
    std::function<QCoro::Task<>(
        QString orderId, QString itemId, QString targetTableId, QString userId)>
        moveItem;
    // Pulls the source order into the target order (references as OfflineStore::orderRef).
    std::function<QCoro::Task<>(QString targetRef, QString sourceRef, QString userId)> merge;
};

// The calls on the server through `api`.
SettleCalls serverSettleCalls(TovuApi api);

} // namespace tovu
