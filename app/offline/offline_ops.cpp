// The outbox side of the offline store: building and queuing entries, the offline shift, the
// rejected list.

#include "offline_store.h"

#include "api.h"
#include "api_json.h"
#include "offline_api_calls.h"
#include "outbox_kinds.h"
#include "platform_plugins.h"
#include "uuid.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>

#include <stdexcept>

// Turns staff actions into outbox entries and replays them to the server from the head of the
// queue. The enqueue methods build an entry and end in enqueueOrder, which records it, tells the
// listeners and starts flush without waiting for it. flush sends the head through sendHead and
// perform; the outcome decides whether the entry leaves the queue and the loop goes on, or stays
// and ends the run, with later entries waiting behind it. m_flushing allows one run at a time. An
// offline shift is opened and closed through the same queue.
Q_DECLARE_LOGGING_CATEGORY(lcOfflineStore)

namespace tovu {

namespace {

std::optional<QString> textMember(const boost::json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    if (!v || !v->is_string())
        return std::nullopt;
    return json::qstr(v->get_string());
}

} // namespace

// Gives the id when it is text, else a reference built from the client's id: clientUuid a1 gives
// client:a1, a number 7 gives client:7, and an order with neither gives the bare client: prefix.
QString OfflineStore::orderRef(const boost::json::object &order)
{
    if (const auto id = textMember(order, "id"))
        return *id;
    const auto *uuid = order.if_contains("clientUuid");
    QString text;
    if (uuid && uuid->is_string())
        text = json::qstr(uuid->get_string());
    else if (uuid && !uuid->is_null())
        text = json::toText(*uuid);
    return QStringLiteral("client:") + text;
}

bool OfflineStore::isMoney(const boost::json::object &entry)
{
    // An entry of no known kind is counted: what cannot be read is shown, not hidden.
    const outbox::KindRow *row = outbox::rowOf(entry);
    return !row || row->money;
}

JsonList OfflineStore::pending() const
{
    JsonList out;
    for (const auto &e : *m_outbox)
        if (isMoney(e))
            out.push_back(e);
    return out;
}

int OfflineStore::pendingCount() const
{
    int n = 0;
    for (const auto &e : *m_outbox)
        n += isMoney(e) ? 1 : 0;
    return n;
}

// Starts a replay nobody waits for, so the failures that flush rethrows have to end here, in the
// log. The store is passed as a parameter and not captured: the lambda object is gone after this
// statement while the coroutine may still be running.
void OfflineStore::startFlushDetached()
{
    [](QPointer<OfflineStore> store) -> QCoro::Task<> {
        try {
            if (store)
                co_await store->flush();
        } catch (const std::exception &e) {
            qCWarning(lcOfflineStore) << "replay ended with a failure:" << e.what();
        } catch (...) {
            qCWarning(lcOfflineStore) << "replay ended with a failure";
        }
    }(QPointer<OfflineStore>(this));
}

QCoro::Task<> OfflineStore::enqueueOrder(boost::json::object entry)
{
    change({QueueChange{.kind = QueueChange::Kind::Added, .entry = std::move(entry)}});
    notifyListeners();
    startFlushDetached();
    co_return;
}

QCoro::Task<> OfflineStore::enqueueOp(QString kind,
                                      boost::json::object body,
                                      boost::json::object overlay,
                                      std::optional<QString> clientUuid)
{
    // One id serves both the request body and the entry, so the server and the queue name the
    // operation alike. A caller's id is used when given.
    const QString uuid = clientUuid.value_or(newUuid());
    body["clientUuid"] = json::jstr(uuid);
    // The bytes need a named variable, since the string_view passed below only points into them.
    const QByteArray name = kind.toLatin1();
    boost::json::object entry = outbox::carriedEntry(
        std::string_view(name.constData()), uuid, std::move(body), std::move(overlay), utcStamp());
    co_await enqueueOrder(std::move(entry));
}

QCoro::Task<> OfflineStore::enqueueCashOp(QString shiftId, boost::json::object operation)
{
    operation["_kind"] = "cash";
    operation["_shiftId"] = json::jstr(shiftId);
    co_await enqueueOrder(std::move(operation));
}

QCoro::Task<> OfflineStore::enqueueItemsStatus(QString orderId, QStringList itemIds, QString status)
{
    boost::json::object entry;
    entry["_kind"] = "items_status";
    entry["clientUuid"] = json::jstr(newUuid());
    entry["orderId"] = json::jstr(orderId);
    entry["itemIds"] = outbox::textArray(itemIds);
    entry["status"] = json::jstr(status);
    co_await enqueueOrder(std::move(entry));
}

QCoro::Task<> OfflineStore::enqueueOrderStatus(QString orderId,
                                               QString status,
                                               std::optional<QString> userId)
{
    boost::json::object entry;
    entry["_kind"] = "order_status";
    entry["clientUuid"] = json::jstr(newUuid());
    entry["orderId"] = json::jstr(orderId);
    entry["status"] = json::jstr(status);
    if (userId)
        entry["userId"] = json::jstr(*userId);
    else
        entry["userId"] = nullptr;
    co_await enqueueOrder(std::move(entry));
}

QCoro::Task<> OfflineStore::enqueuePrecheck(QString orderId)
{
    boost::json::object entry;
    entry["_kind"] = "precheck";
    entry["clientUuid"] = json::jstr(newUuid());
    entry["orderId"] = json::jstr(orderId);
    co_await enqueueOrder(std::move(entry));
}

QCoro::Task<> OfflineStore::enqueueCloseTab(CloseTabOp op)
{
    boost::json::object entry;
    entry["_kind"] = "close_tab";
    entry["clientUuid"] = json::jstr(op.clientUuid);
    entry["tableId"] = json::jstr(op.tableId);
    entry["userId"] = json::jstr(op.userId);
    entry["payments"] = std::move(op.payments);
    entry["total"] = op.total;
    entry["tip"] = op.tip;
    entry["serviceCharge"] = op.serviceCharge;
    entry["expectOrderIds"] = outbox::textArray(op.expectOrderIds);
    entry["expectClientUuids"] = outbox::textArray(op.expectClientUuids);
    if (op.rounding > 0)
        entry["rounding"] = op.rounding;
    entry["createdAt"] = json::jstr(utcStamp());
    co_await enqueueOrder(std::move(entry));
}

QCoro::Task<> OfflineStore::enqueueCancelOrder(CancelOrderOp op)
{
    boost::json::object body;
    body["status"] = "cancelled";
    body["cancelReason"] = json::jstr(op.cancelReason);
    boost::json::object overlay;
    overlay["orderRef"] = json::jstr(op.orderRef);
    if (op.tableId)
        overlay["tableId"] = json::jstr(*op.tableId);
    overlay["total"] = op.total;
    co_await enqueueOp(QStringLiteral("cancel_order"), std::move(body), std::move(overlay));
}

QCoro::Task<> OfflineStore::enqueueFireCourse(FireCourseOp op)
{
    boost::json::object body;
    body["userId"] = json::jstr(op.userId);
    body["course"] = op.course;
    // One firing time for every item of the call.
    const boost::json::string firedAt = json::jstr(utcStamp());
    boost::json::array items;
    for (const auto &item : op.items) {
        boost::json::value copy = item;
        if (copy.is_object())
            copy.get_object()["firedAt"] = firedAt;
        items.push_back(std::move(copy));
    }
    // The stamped items go into the overlay only; the request body carries the user, the course
    // and the id that enqueueOp adds.
    boost::json::object overlay;
    overlay["tableId"] = json::jstr(op.tableId);
    overlay["orderRef"] = json::jstr(op.orderRef);
    overlay["course"] = op.course;
    overlay["items"] = std::move(items);
    co_await enqueueOp(QStringLiteral("fire_course"), std::move(body), std::move(overlay));
}

QCoro::Task<> OfflineStore::enqueuePayGuest(PayGuestOp op)
{
    boost::json::object body;
    body["userId"] = json::jstr(op.userId);
    body["guest"] = op.guest;
    // Copied here and moved into the overlay further down. The order matters, as op.payments
    // cannot be relied on after the move.
    body["payments"] = op.payments;
    if (op.rounding > 0)
        body["rounding"] = op.rounding;
    if (op.serviceCharge > 0)
        body["serviceCharge"] = op.serviceCharge;
    body["expectOrderIds"] = outbox::textArray(op.expectOrderIds);
    body["expectClientUuids"] = outbox::textArray(op.expectClientUuids);
    boost::json::object overlay;
    overlay["tableId"] = json::jstr(op.tableId);
    overlay["guest"] = op.guest;
    overlay["amount"] = op.amount;
    overlay["payments"] = std::move(op.payments);
    overlay["total"] = op.amount;
    co_await enqueueOp(
        QStringLiteral("pay_guest"), std::move(body), std::move(overlay), op.clientUuid);
}

QCoro::Task<> OfflineStore::enqueueMerge(MergeOp op)
{
    boost::json::object body;
    body["userId"] = json::jstr(op.userId);
    body["sourceOrderId"] = json::jstr(op.sourceRef);
    boost::json::object overlay;
    overlay["tableId"] = json::jstr(op.tableId);
    overlay["fromTableId"] = json::jstr(op.fromTableId);
    overlay["orderRef"] = json::jstr(op.orderRef);
    overlay["sourceRef"] = json::jstr(op.sourceRef);
    overlay["items"] = std::move(op.items);
    co_await enqueueOp(QStringLiteral("merge"), std::move(body), std::move(overlay));
}

QCoro::Task<> OfflineStore::enqueueMoveItem(MoveItemOp op)
{
    const QString itemId = json::requiredString(op.item, "id");
    // The order that the move creates gets its id here, and the same id goes into the request and
    // the overlay, so both name the same new order. It is separate from the operation's own
    // clientUuid, which enqueueOp makes.
    const QString newOrderClientUuid = newUuid();
    boost::json::object body;
    body["userId"] = json::jstr(op.userId);
    body["targetTableId"] = json::jstr(op.targetTableId);
    body["newOrderClientUuid"] = json::jstr(newOrderClientUuid);
    boost::json::object overlay;
    overlay["tableId"] = json::jstr(op.tableId);
    overlay["toTableId"] = json::jstr(op.targetTableId);
    overlay["toTableName"] = json::jstr(op.targetTableName);
    overlay["orderId"] = json::jstr(op.orderRef);
    overlay["itemId"] = json::jstr(itemId);
    overlay["item"] = std::move(op.item);
    overlay["newOrderClientUuid"] = json::jstr(newOrderClientUuid);
    co_await enqueueOp(QStringLiteral("move_item"), std::move(body), std::move(overlay));
}

QCoro::Task<> OfflineStore::enqueueRefund(RefundOp op)
{
    boost::json::object body;
    body["userId"] = json::jstr(op.userId);
    body["amount"] = op.amount;
    body["method"] = json::jstr(op.method);
    if (op.reason.isEmpty())
        body["reason"] = nullptr;
    else
        body["reason"] = json::jstr(op.reason);
    boost::json::object overlay;
    overlay["orderId"] = json::jstr(op.orderId);
    overlay["number"] = op.number;
    overlay["total"] = op.amount;
    overlay["method"] = json::jstr(op.method);
    co_await enqueueOp(
        QStringLiteral("refund"), std::move(body), std::move(overlay), op.clientUuid);
}

// ---- Replay ----

namespace {

constexpr qint64 WaitLimitSeconds = 30 * 60;

// Under HTTP these are unauthorized, request time-out, upgrade required and too many requests.
// They say nothing against the entry itself, so it stays at the head unchanged and the run ends.
bool isStopStatus(int status)
{
    return status == 401 || status == 408 || status == 426 || status == 429;
}

// Refusals with these codes are treated as passing: flush holds the entry back for a limited time
// before it takes the refusal as final.
bool isWaitCode(const std::optional<QString> &code)
{
    return code
           && (*code == QLatin1String("order_not_synced")
               || *code == QLatin1String("shift_not_synced")
               || *code == QLatin1String("op_in_progress"));
}

bool isDroppedOnRefusal(const boost::json::object &entry)
{
    const outbox::KindRow *row = outbox::rowOf(entry);
    return row && row->droppedOnRefusal;
}

} // namespace

// Tells whether wait answers have held the entry back for more than 30 minutes. With the limit at
// 1800 seconds, an age of 1800 still waits and 1801 does not. A missing or unreadable stamp counts
// as not waited too long, and so does one that lies in the future.
bool OfflineStore::waitedTooLong(const boost::json::object &entry) const
{
    const auto since = textMember(entry, "_waitSince");
    if (!since)
        return false;
    const QDateTime at = QDateTime::fromString(*since, Qt::ISODateWithMs);
    if (!at.isValid())
        return false;
    return at.secsTo(now()) > WaitLimitSeconds;
}

// Gives the hub the whole queue, not just the head. Nothing is removed here, so this till goes on
// trying too; acceptLanPending on the receiving side skips ids it already knows.
void OfflineStore::handOffToHub()
{
    if (m_lanHub)
        m_lanHub->pushPending(toArray(m_outbox->entries()));
}

// Runs until the queue is empty or an outcome ends it. A call made during a run returns at once:
// the loop looks at the queue anew each round, so an entry added meanwhile is sent by the present
// run if that gets so far. An exception is kept until the closing steps are done and then passed
// on.
QCoro::Task<> OfflineStore::flush()
{
    if (m_flushing || m_outbox->empty())
        co_return;
    QPointer<OfflineStore> self(this);
    m_flushing = true;
    int deliveries = 0;
    std::exception_ptr failure;
    try {
        while (!m_outbox->empty()) {
            // The shared pointer keeps this queue alive during the wait, so its address cannot be
            // reused and the comparison afterwards is reliable. The head is a copy, because the
            // queue may change while the request is under way.
            const std::shared_ptr<detail::OutboxQueue> list = m_outbox;
            const boost::json::object head = list->front();
            const ReplayResult result = co_await sendHead(head);
            if (!self)
                co_return;
            const bool sameList = m_outbox == list;

            if (result.outcome == ReplayOutcome::Delivered) {
                // m_outbox now points at another queue, so the result must not be applied to it:
                // its head need not be the entry that was sent.
                if (!sameList)
                    break;
                // The number goes in before the entry leaves the outbox: awaitServerOrderNumber
                // stops waiting once the entry is gone, and must then find the number.
                const auto uuid = textMember(head, "clientUuid");
                if (uuid && result.orderNumber)
                    m_serverNumbers.insert(*uuid, *result.orderNumber);
                change({QueueChange{.kind = QueueChange::Kind::Delivered,
                                    .id = uuid.value_or(QString())}},
                       Durability::Grouped);
                m_online = true;
                ++deliveries;
                continue;
            }
            if (result.outcome == ReplayOutcome::Malformed) {
                if (!sameList)
                    break;
                boost::json::object rejected = head;
                rejected["_error"] = json::jstr(QStringLiteral("malformed: ") + result.text);
                rejected["_rejectedAt"] = json::jstr(localStamp());
                change({QueueChange{.kind = QueueChange::Kind::Rejected,
                                    .entry = std::move(rejected)}},
                       Durability::Grouped);
                continue;
            }
            if (result.outcome == ReplayOutcome::Failed) {
                // The server may have taken the entry although its answer was lost. The entry
                // stays at the head unchanged, so the next run repeats it with the same
                // clientUuid.
                qCInfo(lcOfflineStore) << "replay waits, no usable answer:" << result.text;
                m_online = false;
                handOffToHub();
                break;
            }
            // Refused by the server.
            if (!sameList)
                break;
            // The order of the tests from here on matters: stop statuses, wait codes, kinds
            // dropped on refusal, then rejection. A 409 with shift_not_synced waits at first; once
            // it has waited over 30 minutes it falls through and is dropped or rejected like other
            // refusals.
            if (isStopStatus(result.status)) {
                handOffToHub();
                break;
            }
            if (isWaitCode(result.code) && !waitedTooLong(head)) {
                // The stamp is set at the first such answer only. Setting it anew on later runs
                // would start the 30 minutes again, and the entry could block the queue without
                // end.
                if (!head.contains("_waitSince")) {
                    boost::json::object waiting = head;
                    waiting["_waitSince"] = json::jstr(localStamp());
                    change({QueueChange{.kind = QueueChange::Kind::HeadSet,
                                        .entry = std::move(waiting)}},
                           Durability::Grouped);
                }
                handOffToHub();
                break;
            }
            if (isDroppedOnRefusal(head)) {
                change({QueueChange{.kind = QueueChange::Kind::Dropped}}, Durability::Grouped);
                continue;
            }
            boost::json::object rejected = head;
            rejected["_error"] = json::jstr(result.error.value_or(QStringLiteral("Ошибка сервера (")
                                                                  + QString::number(result.status)
                                                                  + QLatin1Char(')')));
            rejected["_rejectedAt"] = json::jstr(localStamp());
            change({QueueChange{.kind = QueueChange::Kind::Rejected, .entry = std::move(rejected)}},
                   Durability::Grouped);
            // A conflict suggests that the data held here is behind the server's, so a sync is
            // started unless one is running.
            if (result.status == 409 && !syncRunning())
                startSyncDetached();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared after a failure too, and before the rethrow below, otherwise no later flush would
    // get past its guard.
    m_flushing = false;
    try {
        // The run's changes were made with Durability::Grouped, so the copy is brought up to date
        // here once. If the run had already failed, that first failure is the one reported.
        catchUpPreferenceCopy();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    notifyListeners();
    if (deliveries > 0) {
        // The preference copy was written anew at the end of the run: its old versions need not
        // stay in the log.
        try {
            preferences()->compact();
        } catch (const std::exception &e) {
            qCWarning(lcOfflineStore) << "preferences not compacted:" << e.what();
        }
        startRefreshAfterDelivery();
    }
    if (failure)
        std::rethrow_exception(failure);
}

namespace {

// Sends the request; gives the server's number of a posted order when its answer carries one.
QCoro::Task<std::optional<qint64>> perform(outbox::Request r, QString locationId)
{
    // Only a posted order can give a number; the other calls end in an empty result, which
    // sendHead still counts as delivered. Refusals and failures are not caught here but leave as
    // exceptions for sendHead to sort.
    switch (r.call) {
    case outbox::Call::Order:
        co_return co_await postOrderForReplay(std::move(r.body));
    case outbox::Call::Cash:
        co_await postCashOpForReplay(std::move(r.shiftId), std::move(r.body));
        break;
    case outbox::Call::CloseTab: {
        const TovuApi api(locationId);
        co_await api.closeTab(r.tableId,
                              r.payments,
                              r.userId,
                              r.clientUuid,
                              r.expectClientUuids,
                              r.expectOrderIds,
                              r.tip,
                              r.serviceCharge,
                              r.rounding);
        break;
    }
    case outbox::Call::Request:
        co_await TovuApi::send(r.method, r.path, std::move(r.body));
        break;
    }
    co_return std::nullopt;
}

} // namespace

// Turns the exceptions of a send into an outcome for flush. Two try blocks keep a bad entry apart
// from a bad connection: a failure while the request is built is Malformed and goes to the
// rejected list, while one during sending is Failed and the entry is tried again.
QCoro::Task<ReplayResult> OfflineStore::sendHead(boost::json::object head)
{
    outbox::Request request;
    try {
        request = outbox::requestFor(head);
    } catch (const std::exception &e) {
        co_return ReplayResult{.outcome = ReplayOutcome::Malformed,
                               .text = QString::fromUtf8(e.what())};
    }
    ReplayResult result;
    try {
        result.orderNumber = co_await perform(std::move(request), m_locationId.value_or(QString()));
        result.outcome = ReplayOutcome::Delivered;
    } catch (const ApiRejected &rejected) {
        result = ReplayResult{.outcome = ReplayOutcome::Refused,
                              .status = rejected.status,
                              .error = rejected.error,
                              .code = rejected.code,
                              .text = rejected.text()};
    } catch (const std::exception &e) {
        // No answer, a time-out, a server failure, or an answer that is not the server's.
        result
            = ReplayResult{.outcome = ReplayOutcome::Failed, .text = QString::fromUtf8(e.what())};
    }
    co_return result;
}

void OfflineStore::startRefreshAfterDelivery()
{
    runChangeCallback();
}

// ---- Rejected list ----

void OfflineStore::dismissRejected(int index)
{
    if (index < 0 || size_t(index) >= m_rejected.size())
        return;
    change({QueueChange{.kind = QueueChange::Kind::Dismissed, .index = size_t(index)}});
    notifyListeners();
}

void OfflineStore::retryRejected(int index)
{
    if (index < 0 || size_t(index) >= m_rejected.size())
        return;
    // Copied before the change below removes it from the list. The error members go but the
    // clientUuid stays, so the server can recognise an order it has already taken.
    boost::json::object entry = m_rejected[size_t(index)];
    entry.erase("_error");
    entry.erase("_rejectedAt");
    change({QueueChange{.kind = QueueChange::Kind::Dismissed, .index = size_t(index)},
            QueueChange{.kind = QueueChange::Kind::Added, .entry = std::move(entry)}});
    notifyListeners();
    startFlushDetached();
}

// ---- Offline shift ----

QCoro::Task<> OfflineStore::openShift(QString userId, qint64 openingCash)
{
    if (!m_locationId)
        co_return;
    QPointer<OfflineStore> self(this);
    const QString location = *m_locationId;
    const TovuApi api(location);
    const boost::json::object answer = co_await api.openShift(openingCash, userId);
    if (!self || m_locationId != location)
        co_return;
    boost::json::object shift;
    // Only these members are kept, and only when the answer has them; the rest of the answer is
    // left out.
    for (const char *member :
         {"id", "openedAt", "openedByName", "receiptCashierMode", "receiptCashierName"})
        if (const auto *v = answer.if_contains(member))
            shift[member] = *v;
    setShift(std::move(shift));
    notifyListeners();
}

// Gives false when openShift ended without an exception and true when the opening was queued. A
// refusal is passed on, because the server has answered and queuing would only repeat the request.
// Other failures lead to the queue, provided the menu's capabilities allow offline operations;
// else the failure goes to the caller.
QCoro::Task<bool> OfflineStore::openShiftOrQueue(RosterUser user, qint64 openingCash)
{
    QPointer<OfflineStore> self(this);
    std::exception_ptr failure;
    try {
        co_await openShift(user.id, openingCash);
        co_return false;
    } catch (const ApiRejected &) {
        throw;
    } catch (...) {
        // Kept for use after the handler, as co_await is not allowed inside a catch block.
        failure = std::current_exception();
    }
    if (!self || !m_menu || !m_menu->capabilities.offlineOps)
        std::rethrow_exception(failure);
    co_await openShiftOffline(std::move(user), openingCash);
    co_return true;
}

QCoro::Task<QString> OfflineStore::openShiftOffline(RosterUser user, qint64 openingCash)
{
    // One id is the shift's id, the request body's id and the entry's clientUuid. applyLanState
    // relies on this to see that the opening is still queued and to keep the local shift.
    const QString id = QStringLiteral("off_") + newUuid();
    const QString openedAt = utcStamp();
    boost::json::object shift;
    shift["id"] = json::jstr(id);
    shift["openedAt"] = json::jstr(openedAt);
    shift["openedByName"] = json::jstr(user.name);
    shift["offline"] = true;
    setShift(std::move(shift));

    boost::json::object body;
    body["id"] = json::jstr(id);
    body["locationId"] = json::jstr(m_locationId.value_or(QString()));
    body["openedById"] = json::jstr(user.id);
    body["openingCash"] = openingCash;
    body["openedAt"] = json::jstr(openedAt);
    boost::json::object members;
    members["total"] = openingCash;
    boost::json::object entry
        = outbox::carriedEntry("open_shift", id, std::move(body), std::move(members), openedAt);
    co_await enqueueOrder(std::move(entry));
    co_return id;
}

QCoro::Task<> OfflineStore::closeShiftOffline(QString shiftId,
                                              qint64 countedCash,
                                              QString closedById)
{
    QPointer<OfflineStore> self(this);
    const QString uuid = newUuid();
    const QString closedAt = utcStamp();
    boost::json::object body;
    body["clientUuid"] = json::jstr(uuid);
    body["shiftId"] = json::jstr(shiftId);
    body["closedById"] = json::jstr(closedById);
    body["countedCash"] = countedCash;
    body["closedAt"] = json::jstr(closedAt);
    boost::json::object members;
    members["total"] = countedCash;
    boost::json::object entry
        = outbox::carriedEntry("close_shift", uuid, std::move(body), std::move(members), closedAt);
    // The closing is queued first, and only then is the shift marked closed. The store may be
    // destroyed during the wait, hence the check before its member is called.
    co_await enqueueOrder(std::move(entry));
    if (self)
        co_await markShiftClosed();
}

} // namespace tovu
