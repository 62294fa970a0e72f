#pragma once

// What the tables screen's table actions share: the dialogs they open as replaceable functions
// (the program hands in the till's dialogs, tests script them), the action menu of a busy table,
// the one rule by which an action sends its request or queues its operation, and the readings of
// a table's tab (item names, the split of its orders into expected ids).

#include "api_menu.h"
#include "api_records.h"
#include "till_state.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <boost/json.hpp>

#include <functional>
#include <optional>

namespace tovu {

// A yes/no question of a table action.
struct TableQuestion
{
    QString title;
    QString message;
    QString confirmLabel;
    QString cancelLabel;
    bool danger = false;
};

// A slip shown before it prints: its lines at the paper width and a print button whose label says
// whether a printer is set up (it is pressed in both cases). `print` throws PrinterException; its
// text is shown and the preview stays open.
struct TablePreview
{
    QString title;
    QStringList lines;
    int width = 48;
    bool printerConfigured = false;
    std::function<QCoro::Task<>()> print;
};

// Every member may be empty: a missing dialog counts as dismissed, a missing toast shows nothing.
struct TableActionContext
{
    // Whether the screen is still shown; after every wait a flow goes on only then.
    std::function<bool()> shown;
    std::function<void(const QString &text, bool error)> toast;
    // The key of the chosen option; none when dismissed.
    std::function<QCoro::Task<std::optional<QString>>(QString title, QList<TillOption> options)>
        option;
    // A whole number from `min` to `max`, the pad starting at `initial`; none when dismissed.
    std::function<QCoro::Task<std::optional<qint64>>(
        QString title, std::optional<qint64> initial, qint64 min, qint64 max)>
        number;
    std::function<QCoro::Task<bool>(TableQuestion question)> confirm;
    // Takes a payment of `due`; `extras` offers the service charge and tips. None when dismissed.
    std::function<QCoro::Task<std::optional<PaymentResult>>(
        QString currency, qint64 due, bool extras)>
        payment;
    // Runs a server call under the busy overlay.
    std::function<QCoro::Task<boost::json::object>(
        std::function<QCoro::Task<boost::json::object>()>)>
        busy;
    // Shows the slip until closed.
    std::function<QCoro::Task<>(TablePreview preview)> preview;
    // Opens the till over the screen and completes once it has closed.
    std::function<QCoro::Task<>(TillScreenArgs args)> openTill;

    bool isShown() const { return !shown || shown(); }
};

// The actions of a busy table, in the order of its menu.
enum class TableAction {
    addToOrder,
    nextCourse,
    precheck,
    moveItem,
    mergeTable,
    splitByGuest,
    closeBill,
    waiterCash,
};

// The key the menu's option carries, and back; none for a key of no action.
QString tableActionKey(TableAction action);
std::optional<TableAction> tableActionOfKey(const QString &key);
// The label of the action in the language of `context`.
QString tableActionLabel(const QObject *context, TableAction action);

// The menu of a busy table for the user: "Close bill" first when the user may take payments and
// the bill was requested; then the actions in order, the payments only with `order.pay`, the cash
// to the waiter only when the location allows it and the user has `order.pay_to_waiter`. No
// capabilities (no menu feed) counts as every switch off.
QList<TableAction> tableActionMenu(const boost::json::object &row,
                                   const RosterUser &user,
                                   const std::optional<Capabilities> &capabilities);

// What an action's request and its queued operation are, and what it says.
struct SendOrQueueOp
{
    // Sends the request; throws ApiRejected on a refusal, anything else on another failure.
    std::function<QCoro::Task<>()> send;
    // Appends the operation to the outbox.
    std::function<QCoro::Task<>()> queue;
    // The capability that lets a failed request be queued.
    bool mayQueue = false;
    QString sentText;
    QString queuedText;
    // Shown when the request failed and may not be queued.
    QString noConnectionText;
};

enum class SendOutcome { sent, queued, refused, failed };

// The one rule of every action that changes a tab: a tab built offline queues at once; otherwise
// the request is sent; a refusal shows its text and is never queued; any other failure is queued
// under the capability, else the no-connection text is shown. `refresh` runs after a success only
// (the store's notification redraws after queuing). Toasts go through the context while the
// screen is shown.
QCoro::Task<SendOutcome> sendOrQueue(TableActionContext context,
                                     bool offlineTab,
                                     SendOrQueueOp op,
                                     std::function<void()> refresh);

// True on a tab built without the server.
bool tabIsOffline(const boost::json::object &tab);

// The display text of a tab item's or modifier's name: a map gives the text in `language`, else
// in "ru", else its first; another value its text form (null: empty).
QString tabName(const boost::json::value &value, QStringView language);

// The server ids of the tab's orders that have one, and the client UUIDs of those without.
struct TabRounds
{
    QStringList orderIds;
    QStringList clientUuids;
};
TabRounds tabRounds(const boost::json::object &tab);

} // namespace tovu
