#pragma once

// Cash-shift actions of the till: open the cash shift, cash in and cash out, the X report, close
// the shift with its Z report (online, or queued while offline), the drawer kick and whose name
// prints as cashier on receipts. Each is a free routine that any screen runs with its own context
// and the signed-in staff member: a permission gate, where needed an open-shift gate, its
// dialogs, one server call or outbox entry, and a toast. The shift itself lives in the offline
// store; callers refresh through their on-done callback or by listening to the store.
//
// Every action catches its own failures, so it may be started without being awaited.

#include "api.h"
#include "api_records.h"
#include "shift_action_context.h"
#include "till_state.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <boost/json.hpp>

#include <functional>
#include <optional>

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

QCoro::Task<> openShiftAction(ShiftActionContext context,
                              std::function<void()> onDone,
                              RosterUser user);
// `deposit` true is cash in, false cash out.
QCoro::Task<> cashOpAction(ShiftActionContext context, bool deposit, RosterUser user);
QCoro::Task<> xReportAction(ShiftActionContext context, TovuApi api, RosterUser user);
QCoro::Task<> closeShiftAction(ShiftActionContext context,
                               TovuApi api,
                               std::function<void()> onDone,
                               RosterUser user);
QCoro::Task<> openDrawerAction(ShiftActionContext context, RosterUser user);
QCoro::Task<> receiptCashierAction(ShiftActionContext context, TovuApi api, RosterUser user);

// One choice of the receipt-cashier picker.
struct ReceiptCashierChoice
{
    QString group;
    std::optional<QString> id; // none for the two mode choices
    QString label;
    QString mode; // "current", "opener" or "user"
    bool selected = false;
};

// The picker's choices from the server's candidates, in the order they are offered.
QList<ReceiptCashierChoice> receiptCashierChoices(const boost::json::object &candidates,
                                                  const std::optional<QString> &openerName,
                                                  const QString &currentMode,
                                                  const QString &currentName,
                                                  QStringView language);

} // namespace tovu
