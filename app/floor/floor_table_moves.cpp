/*
 * Carries out moving an item, merging two tables and paying guest by guest. A flow loads the tab
 * through `tab()`, turns its JSON into lists of choices, lets the user pick by index and then
 * sends the change or puts it into the outbox. Moving and paying go through `sendOrQueue`; merging
 * keeps its own loop, because it is a series of requests that may stop halfway. What a request or
 * a queued operation needs is copied beforehand, since the screen may be destroyed during a wait,
 * and a QPointer is tested before the screen is used again.
 */
#include "floor_table_moves.h"

#include "api_json.h"
#include "background_task.h"
#include "floor_tables_screen.h"
#include "format.h"
#include "i18n.h"
#include "money_json.h"
#include "money_rules.h"
#include "offline_store.h"
#include "uuid.h"

#include "i18n/floor_l10n.h"
#include "i18n/offline_ops_l10n.h"

#include <QLoggingCategory>
#include <QPointer>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcTables)

namespace tovu {

namespace {

// A server id: a text that is not empty.
QString idText(const boost::json::object &o)
{
    // A missing id and one that is not a text both come out empty, which the callers read as "not
    // known to the server".
    const auto *v = o.if_contains("id");
    return v && v->is_string() ? json::qstr(v->get_string()) : QString();
}

// Keeps the sequence of the tab, on which `mergeTable` relies when it takes the last order as its
// target. Entries that are not objects are dropped.
QList<boost::json::object> tabOrders(const boost::json::object &tab)
{
    QList<boost::json::object> out;
    const auto *orders = tab.if_contains("orders");
    if (orders && orders->is_array())
        for (const auto &o : orders->get_array())
            if (o.is_object())
                out.append(o.get_object());
    return out;
}

boost::json::array orderLines(const boost::json::object &order)
{
    const auto *items = order.if_contains("items");
    return items && items->is_array() ? items->get_array() : boost::json::array();
}

// Either permission is enough, for moving an item as well as for merging.
bool mayRearrange(const RosterUser &user)
{
    return user.has(u"order.move_merge") || user.has(u"order.edit_after_precheck");
}

} // namespace

// Flattens the orders into one list whose positions become the option keys, so a picked index
// leads straight back to the line and its order. Lines without ids are listed too; `moveItem`
// turns them down after the choice.
QList<TabLineChoice> tabLineChoices(const boost::json::object &tab, QStringView language)
{
    QList<TabLineChoice> out;
    for (const boost::json::object &order : tabOrders(tab)) {
        const QString orderId = idText(order);
        for (const auto &i : orderLines(order)) {
            if (!i.is_object())
                continue;
            const boost::json::object &line = i.get_object();
            TabLineChoice c;
            // The whole line is kept, because a queued move stores it along with the ids.
            c.line = line;
            c.itemId = idText(line);
            c.name
                = tabName(line.contains("name") ? line.at("name") : boost::json::value(), language);
            c.orderId = orderId;
            // A missing quantity or one that is not a finite number counts as 1.
            c.quantity = json::finiteNumber(line.if_contains("quantity")).value_or(1);
            out.append(c);
        }
    }
    return out;
}

QString tabLineLabel(const TabLineChoice &choice)
{
    return formatQty(choice.quantity) + QStringLiteral(" x ") + choice.name;
}

// No `guests` array gives an empty list, which `payOneGuest` reports as a table without an open
// tab.
QList<TabGuest> tabGuests(const boost::json::object &tab)
{
    QList<TabGuest> out;
    const auto *guests = tab.if_contains("guests");
    if (!guests || !guests->is_array())
        return out;
    for (const auto &g : guests->get_array()) {
        if (!g.is_object())
            continue;
        const boost::json::object &o = g.get_object();
        TabGuest guest;
        guest.guest = json::shownMoney(o, "guest");
        guest.remaining = json::shownMoney(o, "remaining");
        // Judged by the raw number rather than by the converted amount above. A missing
        // `remaining` counts as 0 and thus as settled.
        guest.settled = json::finiteNumber(o.if_contains("remaining")).value_or(0) <= 0;
        out.append(guest);
    }
    return out;
}

// The amount shown includes the guest's service charge, as the payment dialog will ask it: with
// 1000 remaining and a charge of 100 the label says 1100. The label depends on `remaining`, while
// the option's flag follows `settled`.
QList<TillOption> guestOptions(const QObject *context,
                               const QList<TabGuest> &guests,
                               const QString &currency,
                               double servicePercent)
{
    const FloorL &t = floorL(context);
    QList<TillOption> out;
    for (qsizetype k = 0; k < guests.size(); ++k) {
        const TabGuest &g = guests[k];
        const QString guest = fmt(t.guestNumber, {{QStringLiteral("n"), QString::number(g.guest)}});
        const QString label
            = g.remaining < 1
                  ? fmt(t.guestPaid, {{QStringLiteral("guest"), guest}})
                  : fmt(t.guestOwes,
                        {{QStringLiteral("guest"), guest},
                         {QStringLiteral("amount"),
                          formatMoney(
                              addMoney(g.remaining, serviceCharge(g.remaining, servicePercent)))},
                         {QStringLiteral("currency"), currency}});
        // The key is the position in the list, not the guest's number, as `pickIndex` expects.
        out.append(TillOption{QString::number(k), label, g.settled, {}});
    }
    return out;
}

// ---- The flows of the tables screen

namespace {

// A coroutine of its own that takes the operation by value: the operation then lives in this frame
// and does not depend on the lambda that started it.
QCoro::Task<> queueMove(MoveItemOp op)
{
    co_await OfflineStore::instance().enqueueMoveItem(std::move(op));
}

// Takes the operation by value for the same reason as `queueMove`.
QCoro::Task<> queuePayGuest(PayGuestOp op)
{
    co_await OfflineStore::instance().enqueuePayGuest(std::move(op));
}

// Keys are positions because labels may repeat, for instance two equal lines of a tab. Three
// labels get the keys "0", "1" and "2", and `pickIndex` turns "2" back into the third entry.
QList<TillOption> indexOptions(const QStringList &labels)
{
    QList<TillOption> options;
    for (qsizetype k = 0; k < labels.size(); ++k)
        options.append(TillOption{QString::number(k), labels[k], false, {}});
    return options;
}

QStringList tableNames(const QList<MenuTable> &tables)
{
    QStringList names;
    for (const MenuTable &t : tables)
        names << t.name;
    return names;
}

// The index of the option chosen (the options' keys are their indices); none when dismissed or
// when the screen has gone meanwhile.
QCoro::Task<std::optional<qsizetype>> pickIndex(TableActionContext context,
                                                QString title,
                                                QList<TillOption> options)
{
    if (!context.option)
        co_return std::nullopt;
    const qsizetype count = options.size();
    const std::optional<QString> picked = co_await context.option(title, options);
    // The screen is tested here, so callers need only test their own QPointer before using it.
    if (!picked || !context.isShown())
        co_return std::nullopt;
    bool ok = false;
    const qsizetype at = picked->toLongLong(&ok);
    // A key that is no number or lies outside the list counts as dismissed, so callers may index
    // their list without a further check.
    if (!ok || at < 0 || at >= count)
        co_return std::nullopt;
    co_return at;
}

// The guest's payment; whether it closed the tab is kept for the toast.
QCoro::Task<> payGuestSend(std::function<QCoro::Task<bool>(PayGuestCall)> pay,
                           PayGuestCall call,
                           std::shared_ptr<bool> closed)
{
    *closed = co_await pay(std::move(call));
}

} // namespace

// Asks for the line, then for the target table, and sends or queues the move. The permission is
// tested before anything is loaded.
QCoro::Task<> TablesState::moveItem(MenuTable table)
{
    QPointer<TablesState> self(this);
    if (!mayRearrange(m_user)) {
        toast(floorL(this).roleCannotMoveMerge, true);
        co_return;
    }
    const std::optional<Capabilities> caps = capabilities();
    // Without capabilities the switch counts as off: no offline tab is accepted and a failed
    // request is not queued.
    const bool offlineOps = caps && caps->offlineOps;
    const std::optional<boost::json::object> got = co_await tab(table, offlineOps);
    if (!self || !self->shown() || !got)
        co_return;
    const FloorL &t = floorL(self.data());
    const QList<TabLineChoice> lines = tabLineChoices(*got, self->nameLanguage());
    if (lines.isEmpty()) {
        self->toast(t.tableHasNoItems);
        co_return;
    }
    QStringList lineLabels;
    for (const TabLineChoice &c : lines)
        lineLabels << tabLineLabel(c);
    // A copy, so that the dialogs and `sendOrQueue` do not depend on the screen object staying
    // alive.
    const TableActionContext context = self->m_context;
    const std::optional<qsizetype> lineAt
        = co_await pickIndex(context, t.whichItemToMove, indexOptions(lineLabels));
    if (!self || !lineAt)
        co_return;
    // Copied, as the request and the queued operation both need it after further waits.
    const TabLineChoice line = lines[*lineAt];
    const FloorL &words = floorL(self.data());
    // A line of an order the server does not know yet has no server id to move either.
    if (line.itemId.isEmpty() || line.orderId.isEmpty()) {
        self->toast(offlineOpsL(self.data()).lineNotOnServerYet, true);
        co_return;
    }
    QList<MenuTable> targets;
    // Free tables are offered too, unlike in `mergeTable`; only the table itself is left out.
    for (const MenuTable &m : self->menuTables())
        if (m.id != table.id)
            targets.append(m);
    if (targets.isEmpty()) {
        self->toast(words.noOtherTables, true);
        co_return;
    }
    const std::optional<qsizetype> tableAt
        = co_await pickIndex(context, words.moveToWhichTable, indexOptions(tableNames(targets)));
    if (!self || !tableAt)
        co_return;
    const MenuTable target = targets[*tableAt];

    const FloorL &texts = floorL(self.data());
    const QString userId = self->m_user.id;
    SendOrQueueOp op;
    op.mayQueue = offlineOps;
    op.sentText
        = fmt(texts.itemMovedToTable,
              {{QStringLiteral("item"), line.name}, {QStringLiteral("table"), target.name}});
    op.queuedText
        = fmt(offlineOpsL(self.data()).itemMovedOffline,
              {{QStringLiteral("item"), line.name}, {QStringLiteral("table"), target.name}});
    op.noConnectionText = texts.noConnectionTryAgain;
    // The call is copied out of the screen, so that sending does not reach through `self`.
    const auto move = self->m_settleCalls.moveItem;
    // Captures by value, since it runs inside `sendOrQueue`, after this function has handed over
    // control.
    op.send = [move, line, target, userId] {
        return move(line.orderId, line.itemId, target.id, userId);
    };
    // Prepared before the request is tried, so that a failure can be queued without reading the
    // screen again. It describes the same move, with the target's name and the full line in
    // addition.
    MoveItemOp queued;
    queued.tableId = table.id;
    queued.item = line.line;
    queued.orderRef = line.orderId;
    queued.targetTableId = target.id;
    queued.targetTableName = target.name;
    queued.userId = userId;
    op.queue = [queued] {
        return queueMove(queued);
    };
    // Holds the QPointer instead of `this`, because it runs after the request has been waited for.
    const std::function<void()> refresh = [self] {
        if (self)
            self->refresh();
    };
    co_await sendOrQueue(context, tabIsOffline(*got), std::move(op), refresh);
}

// Brings the orders of another busy table into the last order of the tapped one. The orders of the
// other table are merged one at a time, so the merge can be partly done when it stops.
QCoro::Task<> TablesState::mergeTable(MenuTable table)
{
    QPointer<TablesState> self(this);
    if (!mayRearrange(m_user)) {
        toast(floorL(this).roleCannotMoveMerge, true);
        co_return;
    }
    const FloorL &t = floorL(this);
    QList<MenuTable> candidates;
    // Only tables with a live row qualify: a free table has nothing to merge.
    for (const MenuTable &m : menuTables())
        if (m.id != table.id && m_rows.contains(m.id))
            candidates.append(m);
    if (candidates.isEmpty()) {
        toast(t.noOtherOccupiedTables);
        co_return;
    }
    const QString title = fmt(t.mergeWithWhichTable, {{QStringLiteral("table"), table.name}});
    const std::optional<qsizetype> at
        = co_await pickIndex(m_context, title, indexOptions(tableNames(candidates)));
    if (!self || !at)
        co_return;
    const MenuTable from = candidates[*at];

    const std::optional<Capabilities> caps = self->capabilities();
    const bool offlineOps = caps && caps->offlineOps;
    // Both tabs are needed before anything is sent, and failing to get either ends the flow with
    // nothing changed.
    const std::optional<boost::json::object> here = co_await self->tab(table, offlineOps);
    if (!self || !self->shown() || !here)
        co_return;
    const std::optional<boost::json::object> there = co_await self->tab(from, offlineOps);
    if (!self || !self->shown() || !there)
        co_return;
    const QList<boost::json::object> targets = tabOrders(*here);
    const QList<boost::json::object> sources = tabOrders(*there);
    // Ends without a toast: there is either no order to merge into or none to merge.
    if (targets.isEmpty() || sources.isEmpty())
        co_return;
    // Every source goes into this one order, whichever of the table's orders it might match better
    // by age or content.
    const QString targetRef = OfflineStore::orderRef(targets.last());
    const QString userId = self->m_user.id;

    // Merged on the server one source after the other; where one fails for want of an answer the
    // rest waits in the outbox. The sources merged before a refusal stay merged.
    qsizetype queueFrom = -1;
    // Kept apart from `failed`, because a refusal ends the merge while a failure may send the rest
    // to the outbox.
    std::optional<QString> refusal;
    bool failed = false;
    if (tabIsOffline(*here) || tabIsOffline(*there)) {
        // One offline tab is enough to queue the whole merge; no request is tried, and the
        // capability is not asked again.
        queueFrom = 0;
    } else {
        // Copied so that the loop can run on after the screen has gone; a merge once begun is not
        // left halfway because of that.
        const auto merge = self->m_settleCalls.merge;
        for (qsizetype k = 0; k < sources.size(); ++k) {
            const QString sourceRef = OfflineStore::orderRef(sources[k]);
            try {
                co_await merge(targetRef, sourceRef, userId);
            } catch (const ApiRejected &e) {
                refusal = e.text();
            } catch (const std::exception &e) {
                qCInfo(lcTables) << "order not merged:" << e.what();
                failed = true;
            }
            if (refusal || failed) {
                // With three sources and no answer for the second, `k` is 1: the first is already
                // merged, and the second and third are queued. Without the capability `queueFrom`
                // stays -1 and nothing is queued.
                if (failed && offlineOps)
                    queueFrom = k;
                break;
            }
        }
    }
    // Tests only that the object still exists, as the merge may finish after the user has looked
    // elsewhere.
    const auto say = [self](const QString &text, bool error) {
        if (self)
            self->toast(text, error);
    };
    const QList<std::pair<QString, QString>> names{{QStringLiteral("source"), from.name},
                                                   {QStringLiteral("table"), table.name}};
    // Sources after the refused one are neither sent nor queued.
    if (refusal) {
        say(*refusal, true);
        co_return;
    }
    if (queueFrom >= 0) {
        // Touches only local copies, so the remaining operations reach the outbox even if the
        // screen is destroyed between two of them.
        for (qsizetype k = queueFrom; k < sources.size(); ++k) {
            MergeOp op;
            op.orderRef = targetRef;
            op.fromTableId = from.id;
            // The operation carries the source's lines as they were when the tab was read.
            op.items = orderLines(sources[k]);
            op.sourceRef = OfflineStore::orderRef(sources[k]);
            op.tableId = table.id;
            op.userId = userId;
            co_await OfflineStore::instance().enqueueMerge(std::move(op));
        }
        if (self)
            say(fmt(offlineOpsL(self.data()).tablesMergedOffline, names), false);
        co_return;
    }
    if (!self)
        co_return;
    // Reached only without the capability, since a failure under it has been queued above.
    if (failed) {
        say(floorL(self.data()).noConnectionTryAgain, true);
        co_return;
    }
    say(fmt(floorL(self.data()).tableMergedInto, names), false);
    if (self->shown())
        self->refresh();
}

// Repeats `payOneGuest` until it says to stop, so that several guests can pay in a row without
// reopening the menu.
QCoro::Task<> TablesState::splitByGuest(MenuTable table)
{
    QPointer<TablesState> self(this);
    if (!m_user.has(u"order.pay")) {
        toast(floorL(this).roleCannotTakePayments, true);
        co_return;
    }
    // Read once, so the same rule holds for all guests of this run.
    const std::optional<Capabilities> caps = capabilities();
    const bool offlineOps = caps && caps->offlineOps;
    // The QPointer is tested before each round, because the previous one may have ended with the
    // screen gone.
    while (self && self->shown()) {
        const bool again = co_await self->payOneGuest(table, offlineOps);
        if (!again)
            break;
    }
}

// One round: load the tab, choose a guest, take the payment, send or queue it. True asks for
// another round, also after a dismissed payment; false ends the split, as a dismissed guest list
// does.
QCoro::Task<bool> TablesState::payOneGuest(MenuTable table, bool offlineOps)
{
    QPointer<TablesState> self(this);
    // Loaded anew in each round, so that the shares reflect the payments made before. The first
    // round may still use the run started by the tap.
    const std::optional<boost::json::object> got = co_await tab(table, offlineOps);
    if (!self || !self->shown() || !got)
        co_return false;
    const FloorL &t = floorL(self.data());
    const QList<TabGuest> guests = tabGuests(*got);
    if (guests.isEmpty()) {
        self->toast(t.noOpenTab);
        co_return false;
    }
    // Tested before the guest list opens, as a choice would lead nowhere without a payment dialog.
    if (!self->m_context.payment)
        co_return false;
    const QString currency = self->currency();
    const QString title = fmt(t.payByGuestTitle, {{QStringLiteral("table"), table.name}});
    const std::optional<qsizetype> at
        = co_await pickIndex(self->m_context,
                             title,
                             guestOptions(self.data(), guests, currency, self->servicePercent()));
    if (!self || !at)
        co_return false;
    const TabGuest guest = guests[*at];
    // An option may still be chosen for a guest who owes nothing, so it is caught here; the list
    // then opens again.
    if (guest.remaining <= 0) {
        self->toast(floorL(self.data()).guestAlreadyPaid);
        co_return true;
    }
    // A guest's share carries the service charge that the whole bill's payment adds, so that
    // the guests together pay what the pre-check asks; never a tip.
    const qint64 charge = serviceCharge(guest.remaining, self->servicePercent());
    // With 1000 remaining and a charge of 100 the dialog asks for 1100. The last argument keeps it
    // from offering the service charge a second time.
    const std::optional<PaymentResult> paid
        = co_await self->m_context.payment(currency, addMoney(guest.remaining, charge), false);
    if (!self || !self->shown())
        co_return false;
    if (!paid)
        co_return true;

    PayGuestCall call;
    call.tableId = table.id;
    call.guest = guest.guest;
    // Made once and shared by the request, the queued operation and the receipt, so that all three
    // name the same payment even when a request failed after it had reached the server.
    call.clientUuid = newUuid();
    call.payments = paid->payments;
    call.userId = self->m_user.id;
    call.rounding = paid->rounding;
    call.serviceCharge = charge;

    // Taken from the same tab as the guest's share, so the queued payment names the orders that
    // the amount was reckoned from.
    const TabRounds rounds = tabRounds(*got);
    PayGuestOp queued;
    // The share without the service charge, which travels in its own field: 1000 here and 100
    // there, not 1100.
    queued.amount = guest.remaining;
    queued.clientUuid = call.clientUuid;
    queued.expectClientUuids = rounds.clientUuids;
    queued.expectOrderIds = rounds.orderIds;
    queued.guest = int(guest.guest);
    queued.payments = call.payments;
    queued.tableId = table.id;
    queued.userId = call.userId;
    queued.rounding = call.rounding;
    queued.serviceCharge = call.serviceCharge;

    // Shared, because `payGuestSend` writes the answer while this function reads it afterwards;
    // `op` itself is copied on the way.
    const auto closed = std::make_shared<bool>(false);
    const auto pay = self->m_settleCalls.payGuest;
    // The texts for sent and queued stay empty on purpose of the toasts below, which depend on
    // whether the tab is now closed.
    SendOrQueueOp op;
    op.mayQueue = offlineOps;
    op.noConnectionText = floorL(self.data()).billOnlyOnline;
    op.send = [pay, call, closed] {
        return payGuestSend(pay, call, closed);
    };
    op.queue = [queued] {
        return queuePayGuest(queued);
    };
    const TableActionContext context = self->m_context;
    // No refresh is passed; the branch for a sent payment does it after its own toast.
    const SendOutcome outcome = co_await sendOrQueue(context, tabIsOffline(*got), op, {});
    // Needs the object but not a visible screen: a payment that was taken gets its receipt even if
    // the user has moved on.
    if (self && (outcome == SendOutcome::sent || outcome == SendOutcome::queued)) {
        TabPayment payment;
        payment.clientUuid = call.clientUuid;
        payment.guest = guest.guest;
        payment.amount = guest.remaining;
        payment.payments = paid->payments;
        payment.serviceCharge = charge;
        payment.rounding = paid->rounding;
        payment.change = paid->change;
        // Printed aside, so that the next guest need not wait for the printer.
        runInBackground(
            self->printReceipt(table, *got, std::move(payment)), lcTables(), "guest receipt");
    }
    if (!self || !self->shown())
        co_return false;
    const FloorL &words = floorL(self.data());
    const QString guestName
        = fmt(words.guestNumber, {{QStringLiteral("n"), QString::number(guest.guest)}});
    const QList<std::pair<QString, QString>> names{{QStringLiteral("table"), table.name},
                                                   {QStringLiteral("guest"), guestName}};
    switch (outcome) {
    case SendOutcome::sent:
        // `closed` holds the server's answer and means something only here, after a successful
        // request.
        self->toast(fmt(*closed ? words.billClosedAllPaid : words.guestPaidShare, names));
        self->refresh();
        // A closed bill has no further guests to pay, so the split ends.
        co_return !*closed;
    case SendOutcome::queued: {
        // What is left of the tab once the queued payments are applied decides.
        const bool left = OfflineStore::instance().offlineTab(table.id).has_value();
        const OfflineOpsL &offline = offlineOpsL(self.data());
        self->toast(fmt(left ? offline.guestPaidOffline : offline.allGuestsPaidOffline, names));
        // While something is left the next guest can pay; otherwise the split ends as it does for
        // a closed bill.
        co_return left;
    }
    case SendOutcome::refused:
    case SendOutcome::failed:
        // `sendOrQueue` has already shown the reason, so the split just ends.
        co_return false;
    }
    co_return false;
}

} // namespace tovu
