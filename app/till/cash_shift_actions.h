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
#include "till_state.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <boost/json.hpp>

#include <functional>
#include <memory>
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

// A yes/no question of an action.
struct ShiftQuestion
{
    QString title;
    QString message;
    QString confirmLabel;
    QString cancelLabel;
    bool danger = false;
};

// What an action needs of the screen that runs it. `forScreen` fills every member from the
// screen (its modals, toasts and busy overlay) and the till's dialogs; tests and other callers
// replace single members.
struct ShiftActionContext
{
    QPointer<QWidget> screen; // may be null
    // Whether the calling screen is still shown; after every wait an action goes on only then.
    std::function<bool()> shown;
    std::function<void(const QString &text, bool error)> toast;
    // A whole amount from `min` up to 999 999 999; none when cancelled.
    std::function<QCoro::Task<std::optional<qint64>>(QString title, qint64 min)> number;
    // The trimmed text; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString title, QString hint)> text;
    // The key of the chosen option; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString title, QList<TillOption> options)>
        option;
    std::function<QCoro::Task<bool>(ShiftQuestion question)> confirm;
    // Shows a report slip until closed; its print button prints it.
    std::function<QCoro::Task<>(QString title, QStringList lines)> report;
    // Prints slip lines on the device's receipt printer; throws PrinterException.
    std::function<QCoro::Task<>(QStringList lines)> print;
    // Whether a receipt printer is set up, and its width in characters.
    std::function<QCoro::Task<ReceiptPrinterInfo>()> printer;
    // Sends the drawer kick; throws PrinterException.
    std::function<QCoro::Task<>()> openDrawer;
    // Runs the server call under the busy overlay.
    std::function<QCoro::Task<boost::json::object>(
        std::function<QCoro::Task<boost::json::object>()>)>
        busy;

    // Dialogs without `dialogs` are the kit's own where one exists (number pad, confirmation);
    // the text editor and the option picker need `dialogs`.
    static ShiftActionContext forScreen(QWidget *screen, std::shared_ptr<TillDialogs> dialogs = {});
};

// The number pad's largest amount: nine digits of whole currency units.
inline constexpr qint64 MaxTypedAmount = 999999999;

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
