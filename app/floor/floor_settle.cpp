/*
 * Takes a table's bill to its close, either straight at the server or through the offline outbox.
 * A flow loads the tab, works out the amount, asks for the payment or the waiter's confirmation,
 * builds one close with a fresh client id and hands it to a shared step that sends or queues it.
 * The server calls sit behind replaceable functions, and the free coroutines take their arguments
 * by value so that they own them across their waits. The screen may go away during a wait, so the
 * flows hold a guarded pointer and check it before touching the screen again.
 */
#include "floor_settle.h"

#include "api_json.h"
#include "api_menu.h"
#include "background_task.h"
#include "floor_tables_screen.h"
#include "format.h"
#include "i18n.h"
#include "money_json.h"
#include "money_rules.h"
#include "offline_store.h"
#include "tap_sound.h"
#include "uuid.h"

#include "i18n/floor_l10n.h"
#include "i18n/general_l10n.h"
#include "i18n/offline_ops_l10n.h"

#include <QLoggingCategory>
#include <QPointer>

Q_DECLARE_LOGGING_CATEGORY(lcTables)

namespace tovu {

// A total of 50000 with 20000 prepaid gives 30000; with 60000 prepaid it gives -10000. A caller
// that needs an amount to collect has to clamp it, as waiterCashAmount does.
qint64 tabDue(const boost::json::object &tab)
{
    return subtractMoney(json::shownMoney(tab, "total"), json::shownMoney(tab, "prepaid"));
}

qint64 waiterCashAmount(const boost::json::object &tab, bool roundTotals)
{
    // Clamped before rounding, so that roundDown is not handed a negative due from a tab paid
    // ahead in full.
    const qint64 due = std::max<qint64>(0, tabDue(tab));
    return roundTotals ? roundDown(due) : due;
}

// Leaves `clientUuid` empty: a caller that may queue the close must set it before sending, as
// settle does. The change is not carried over, since it is no part of the close.
CloseTabCall closeTabCall(QString tableId, QString userId, const PaymentResult &paid)
{
    CloseTabCall call;
    call.tableId = std::move(tableId);
    call.payments = paid.payments;
    call.userId = std::move(userId);
    call.tip = paid.tip;
    call.serviceCharge = paid.serviceCharge;
    call.rounding = paid.rounding;
    return call;
}

QCoro::Task<> closeTabOnServer(TovuApi api, CloseTabCall call)
{
    const std::optional<QString> uuid
        = call.clientUuid.isEmpty() ? std::nullopt : std::optional<QString>(call.clientUuid);
    // Passed for both the expected order ids and the expected client ids: a direct close names no
    // orders, while queueClose records the ones the payment was taken on.
    const std::optional<QStringList> noExpectations;
    co_await api.closeTab(call.tableId,
                          call.payments,
                          call.userId,
                          uuid,
                          noExpectations,
                          noExpectations,
                          call.tip,
                          call.serviceCharge,
                          call.rounding);
}

namespace {

QCoro::Task<bool> payGuestOnServer(TovuApi api, PayGuestCall call)
{
    const boost::json::object answer = co_await api.payTableGuest(call.tableId,
                                                                  call.guest,
                                                                  call.clientUuid,
                                                                  call.payments,
                                                                  call.userId,
                                                                  call.rounding,
                                                                  call.serviceCharge);
    // An answer without `tableClosed` counts as a tab that is still open.
    co_return json::boolOr(answer, "tableClosed", false);
}

QCoro::Task<> moveOnServer(
    TovuApi api, QString orderId, QString itemId, QString targetTableId, QString userId)
{
    co_await api.moveOrderItem(
        std::move(orderId), std::move(itemId), std::move(targetTableId), std::move(userId));
}

// The merge has no call of its own: the till sends it as it would queue it.
QCoro::Task<> mergeOnServer(QString targetRef, QString sourceRef, QString userId)
{
    // The target goes into the path and the source into the body; swapping them would merge the
    // orders the other way round.
    const QString path = QStringLiteral("/api/orders/") + TovuApi::pathSegment(targetRef)
                         + QStringLiteral("/merge");
    boost::json::object body;
    body["userId"] = json::jstr(userId);
    body["sourceOrderId"] = json::jstr(sourceRef);
    co_await TovuApi::send(QStringLiteral("POST"), path, std::move(body));
}

// Gives the close the result type the busy overlay expects; the empty object carries nothing.
QCoro::Task<boost::json::object> closeForBusy(std::function<QCoro::Task<>(CloseTabCall)> close,
                                              CloseTabCall call)
{
    co_await close(std::move(call));
    co_return boost::json::object();
}

// The close under the busy overlay, and the success sound once it went through.
QCoro::Task<> closeUnderBusy(TableActionContext context,
                             std::function<QCoro::Task<>(CloseTabCall)> close,
                             CloseTabCall call)
{
    if (context.busy) {
        // The lambda is not a coroutine itself: it calls one that takes copies, so the running
        // close does not depend on the lambda's captures staying alive.
        const std::function<QCoro::Task<boost::json::object>()> run = [close, call] {
            return closeForBusy(close, call);
        };
        co_await context.busy(run);
    } else {
        co_await close(call);
    }
    // A close that throws out of the wait above does not get here, so a failed one makes no
    // success sound.
    TapSound::instance()->success();
}

// The close into the outbox, with the tab's orders it was taken on. The payment was taken, so it
// is queued also when the screen has gone meanwhile.
QCoro::Task<> queueClose(QString tableId, boost::json::object tab, CloseTabCall call, qint64 total)
{
    const TabRounds rounds = tabRounds(tab);
    CloseTabOp op;
    // The same id as the direct attempt's, so both ways of sending stand for one close.
    op.clientUuid = call.clientUuid;
    op.tableId = tableId;
    op.userId = call.userId;
    op.payments = call.payments;
    // The amount the caller settled on: the full due for a panel payment, the possibly rounded
    // cash for a waiter's.
    op.total = total;
    op.tip = call.tip;
    op.serviceCharge = call.serviceCharge;
    op.expectOrderIds = rounds.orderIds;
    op.expectClientUuids = rounds.clientUuids;
    op.rounding = call.rounding;
    co_await OfflineStore::instance().enqueueCloseTab(std::move(op));
}

} // namespace

// The lambdas hold their own copy of `api`, so the returned calls can outlive the argument. The
// merge captures nothing because it is sent through a static function.
SettleCalls serverSettleCalls(TovuApi api)
{
    SettleCalls calls;
    calls.closeTab = [api](CloseTabCall call) {
        return closeTabOnServer(api, std::move(call));
    };
    calls.payGuest = [api](PayGuestCall call) {
        return payGuestOnServer(api, std::move(call));
    };
    calls.moveItem = [api](QString orderId, QString itemId, QString target, QString userId) {
        return moveOnServer(
            api, std::move(orderId), std::move(itemId), std::move(target), std::move(userId));
    };
    calls.merge = [](QString targetRef, QString sourceRef, QString userId) {
        return mergeOnServer(std::move(targetRef), std::move(sourceRef), std::move(userId));
    };
    return calls;
}

// ---- The flows of the tables screen

bool TablesState::canQueueClose() const
{
    const std::optional<Capabilities> caps = capabilities();
    // Capabilities that are not known count as no support, so nothing is queued then.
    return caps && caps->offlineCloseTab;
}

QCoro::Task<> TablesState::settle(MenuTable table)
{
    // Becomes null when the screen is destroyed; after a wait, `this` must not be used before this
    // pointer has been checked.
    QPointer<TablesState> self(this);
    if (!m_user.has(u"order.pay")) {
        toast(floorL(this).roleCannotTakePayments, true);
        co_return;
    }
    const bool mayQueue = canQueueClose();
    const std::optional<boost::json::object> got = co_await tab(table, mayQueue);
    // A missing tab or an unset payment panel ends the flow quietly, before any money is taken.
    if (!self || !self->shown() || !got || !self->m_context.payment)
        co_return;
    const qint64 due = tabDue(*got);
    const QString currency = self->currency();
    const std::optional<PaymentResult> paid = co_await self->m_context.payment(currency, due, true);
    if (!self || !self->shown() || !paid)
        co_return;

    // One client id for the close, whether it goes through now or from the outbox.
    CloseTabCall call = closeTabCall(table.id, self->m_user.id, *paid);
    call.clientUuid = newUuid();

    // The texts are built before the next wait, while the screen is known to exist, and are handed
    // on as finished strings.
    const FloorL &t = floorL(self.data());
    const QString sent = paid->change > 0
                             ? fmt(t.tablePaidChange,
                                   {{QStringLiteral("table"), table.name},
                                    {QStringLiteral("change"), formatMoney(paid->change)},
                                    {QStringLiteral("currency"), currency}})
                             : fmt(t.tablePaid, {{QStringLiteral("table"), table.name}});
    const QString queued = fmt(t.billClosedSendsLater, {{QStringLiteral("table"), table.name}});
    const SendOutcome outcome
        = co_await self->closeOrQueue(table, *got, call, due, true, sent, queued);
    // Any other outcome means that the close neither went through nor waits in the outbox, so no
    // receipt may print.
    if (outcome != SendOutcome::sent && outcome != SendOutcome::queued)
        co_return;
    // The payment stands: its receipt prints as a sale's at the till does, without holding up the
    // screen.
    TabPayment payment;
    payment.clientUuid = call.clientUuid;
    // The due alone: service charge, tip, rounding and change are passed beside it, and the
    // receipt works out its discount from this amount.
    payment.amount = due;
    payment.payments = paid->payments;
    payment.serviceCharge = paid->serviceCharge;
    payment.tip = paid->tip;
    payment.rounding = paid->rounding;
    payment.change = paid->change;
    // The close was awaited just above, so the screen may be gone by now; printing starts from it
    // and is left out then.
    if (self)
        runInBackground(
            self->printReceipt(table, *got, std::move(payment)), lcTables(), "table receipt");
}

QCoro::Task<> TablesState::printReceipt(MenuTable table,
                                        boost::json::object tab,
                                        TabPayment payment)
{
    QPointer<TablesState> self(this);
    // Read before the first wait, while `m_user` can still be reached without a check.
    const QString cashierName = OfflineStore::instance().receiptCashierName(m_user.name);
    const std::optional<QString> failure = co_await printTabReceipt(
        cashierName, std::move(tab), std::move(table), std::move(payment));
    // The printer's message is shown only while the screen is; the payment stands either way.
    if (failure && self && self->shown())
        self->toast(
            fmt(generalL(self.data()).receiptDidNotPrint, {{QStringLiteral("e"), *failure}}), true);
}

QCoro::Task<> TablesState::settleWaiterCash(MenuTable table)
{
    QPointer<TablesState> self(this);
    const bool mayQueue = canQueueClose();
    const std::optional<boost::json::object> got = co_await tab(table, mayQueue);
    if (!self || !self->shown() || !got || !self->m_context.confirm)
        co_return;
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    // The same figure is asked of the waiter, sent as the payment and queued as the total, so the
    // three cannot differ.
    const qint64 amount = waiterCashAmount(*got, roundTotalsOn(menu ? &*menu : nullptr));
    const FloorL &t = floorL(self.data());
    TableQuestion question;
    question.title
        = fmt(t.acceptCashQuestion,
              {{QStringLiteral("amount"), formatMoney(amount) + u' ' + self->currency()}});
    question.message = t.noReceiptPrintsNow;
    question.confirmLabel = t.cashAccepted;
    question.cancelLabel = t.cancel;
    const bool confirmed = co_await self->m_context.confirm(question);
    if (!self || !self->shown() || !confirmed)
        co_return;

    // Built by hand, as no payment panel was involved: one `waiter_cash` payment, with tip and
    // service charge left at 0.
    CloseTabCall call;
    call.tableId = table.id;
    call.payments
        = boost::json::array{boost::json::object{{"method", "waiter_cash"}, {"amount", amount}}};
    call.userId = self->m_user.id;
    call.clientUuid = newUuid();
    // The minor units the waiter was not asked for are rounding, as on a till's sale.
    call.rounding = std::max<qint64>(0, subtractMoney(std::max<qint64>(0, tabDue(*got)), amount));

    const QString sent = fmt(t.tableCashAccepted, {{QStringLiteral("table"), table.name}});
    const QString queued = fmt(offlineOpsL(self.data()).paidToWaiterOffline,
                               {{QStringLiteral("table"), table.name}});
    // No receipt: the waiter hands the cash over at the till later.
    co_await self->closeOrQueue(table, *got, call, amount, false, sent, queued);
}

// The shared last step of both flows: it packs the direct send, the queueing and the texts into
// one operation and leaves the choice between them to sendOrQueue. With `busy` the send runs under
// the overlay and ends with the success sound; without it, it is the bare close.
QCoro::Task<SendOutcome> TablesState::closeOrQueue(MenuTable table,
                                                   boost::json::object tab,
                                                   CloseTabCall call,
                                                   qint64 total,
                                                   bool busy,
                                                   QString sentText,
                                                   QString queuedText)
{
    QPointer<TablesState> self(this);
    SendOrQueueOp op;
    // Asked again here, since the capabilities may have changed while the payment or the question
    // was open.
    op.mayQueue = canQueueClose();
    op.sentText = std::move(sentText);
    op.queuedText = std::move(queuedText);
    op.noConnectionText = floorL(this).billOnlyOnline;
    // Copied out of the screen, so that the send and queue lambdas never reach through `this` and
    // still work once the screen has gone.
    const TableActionContext context = m_context;
    const std::function<QCoro::Task<>(CloseTabCall)> close = m_settleCalls.closeTab;
    if (busy)
        op.send = [context, close, call] {
            return closeUnderBusy(context, close, call);
        };
    else
        op.send = [close, call] {
            return close(call);
        };
    // Holds the tab as it was when the payment was taken, so orders added later are not among the
    // expected ones.
    op.queue = [table, tab, call, total] {
        return queueClose(table.id, tab, call, total);
    };
    // The one callback that needs the screen; it goes through the guarded pointer and does nothing
    // once the screen is destroyed.
    const std::function<void()> refresh = [self] {
        if (self)
            self->refresh();
    };
    co_return co_await sendOrQueue(context, tabIsOffline(tab), std::move(op), refresh);
}

} // namespace tovu
