/*
 * Turns a tap on a table into what follows from it: a free table leads through its booking or a
 * guest count to the till, a busy one through a menu to one of the action flows. The tap starts
 * loading the tab before the menu opens, and `tab()` takes that run up when the chosen action asks
 * for it. `sendOrQueue` decides between an action's request and the outbox. The screen object may
 * be destroyed while a coroutine here waits, so a flow that goes on with it afterwards tests a
 * QPointer first.
 */
#include "floor_table_actions.h"

#include "api_json.h"
#include "api_transport.h"
#include "floor_plan.h"
#include "floor_tables_screen.h"
#include "format.h"
#include "i18n.h"
#include "offline_store.h"

#include "i18n/floor_l10n.h"

#include <QLoggingCategory>
#include <QPointer>

Q_DECLARE_LOGGING_CATEGORY(lcTables)

namespace tovu {

namespace {

// Both directions of the key lookup read this one pairing, so they cannot drift apart.
struct ActionKey
{
    TableAction action;
    const char *key;
};

// A new action needs an entry here besides its cases in `tableActionLabel` and `runAction`.
// Without one its option carries an empty key, `tableActionOfKey` finds nothing for it and the tap
// ends without effect.
constexpr ActionKey Keys[] = {
    {TableAction::addToOrder, "addToOrder"},
    {TableAction::nextCourse, "nextCourse"},
    {TableAction::precheck, "precheck"},
    {TableAction::moveItem, "moveItem"},
    {TableAction::mergeTable, "mergeTable"},
    {TableAction::splitByGuest, "splitByGuest"},
    {TableAction::closeBill, "closeBill"},
    {TableAction::waiterCash, "waiterCash"},
};

// How a request failed, read outside the handler (a coroutine may not wait inside one).
struct Failure
{
    // Set for ApiRejected only. A refusal is final, while any other failure may still lead to the
    // outbox or to the offline tab.
    bool refused = false;
    QString text;
};

} // namespace

QString tableActionKey(TableAction action)
{
    for (const ActionKey &k : Keys)
        if (k.action == action)
            return QString::fromLatin1(k.key);
    return QString();
}

// The comparison is exact and case-sensitive: "precheck" gives its action, "Precheck" gives none.
std::optional<TableAction> tableActionOfKey(const QString &key)
{
    for (const ActionKey &k : Keys)
        if (key == QLatin1String(k.key))
            return k.action;
    return std::nullopt;
}

QString tableActionLabel(const QObject *context, TableAction action)
{
    const FloorL &t = floorL(context);
    switch (action) {
    case TableAction::addToOrder:
        return t.addToOrder;
    case TableAction::nextCourse:
        return t.sendNextCourse;
    case TableAction::precheck:
        return t.preCheck;
    case TableAction::moveItem:
        return t.moveItem;
    case TableAction::mergeTable:
        return t.mergeWithTable;
    case TableAction::splitByGuest:
        return t.splitByGuest;
    case TableAction::closeBill:
        return t.closeBill;
    case TableAction::waiterCash:
        return t.cashToMe;
    }
    // Reached only by a value outside the enumerators.
    return QString();
}

// For a user with `order.pay` and a requested bill the menu starts closeBill, addToOrder and ends
// with splitByGuest; without the request closeBill follows splitByGuest instead. Without
// `order.pay` the five actions from addToOrder to mergeTable remain, plus waiterCash where that is
// allowed.
QList<TableAction> tableActionMenu(const boost::json::object &row,
                                   const RosterUser &user,
                                   const std::optional<Capabilities> &capabilities)
{
    const bool canPay = user.has(u"order.pay");
    // Independent of `order.pay`: a user who may not take payments can still be offered the cash
    // to the waiter.
    const bool canWaiterCash
        = capabilities && capabilities->waiterCashEnabled && user.has(u"order.pay_to_waiter");
    // Any value but null counts as a request; the time itself is not read.
    const auto *bill = row.if_contains("billRequestedAt");
    const bool billFirst = canPay && bill && !bill->is_null();
    QList<TableAction> menu;
    if (billFirst)
        menu << TableAction::closeBill;
    menu << TableAction::addToOrder << TableAction::nextCourse << TableAction::precheck
         << TableAction::moveItem << TableAction::mergeTable;
    if (canPay)
        menu << TableAction::splitByGuest;
    // The counterpart of the first test, so that closeBill never stands in the menu twice.
    if (canPay && !billFirst)
        menu << TableAction::closeBill;
    if (canWaiterCash)
        menu << TableAction::waiterCash;
    return menu;
}

// A missing flag or one that is not a boolean counts as a tab from the server.
bool tabIsOffline(const boost::json::object &tab)
{
    const auto *offline = tab.if_contains("offline");
    return offline && offline->is_bool() && offline->get_bool();
}

// The parameters are taken by value because they must live in the coroutine's frame across the
// waits; the caller's objects may be gone by then. The outcome tells the caller which path was
// taken, since the toasts alone do not.
QCoro::Task<SendOutcome> sendOrQueue(TableActionContext context,
                                     bool offlineTab,
                                     SendOrQueueOp op,
                                     std::function<void()> refresh)
{
    // An empty text shows nothing, which lets a caller leave a text out and word its own toast
    // from the outcome.
    const auto say = [&context](const QString &text, bool error) {
        if (context.isShown() && context.toast && !text.isEmpty())
            context.toast(text, error);
    };
    // No request is tried here, and `mayQueue` is not asked either: such a tab queues whatever the
    // capability says.
    if (offlineTab) {
        co_await op.queue();
        say(op.queuedText, false);
        co_return SendOutcome::queued;
    }
    // The handlers only note the failure, because queuing needs a `co_await`, which C++ forbids
    // inside a handler.
    std::optional<Failure> failure;
    try {
        co_await op.send();
    } catch (const ApiRejected &e) {
        // This handler must stand before the one for std::exception, or a refusal could be taken
        // for a lost connection and be queued.
        failure = Failure{true, e.text()};
    } catch (const std::exception &e) {
        failure = Failure{false, QString::fromUtf8(e.what())};
    }
    if (!failure) {
        say(op.sentText, false);
        // The wait may have outlasted the screen, so the redraw is skipped once it is no longer
        // shown.
        if (refresh && context.isShown())
            refresh();
        co_return SendOutcome::sent;
    }
    if (failure->refused) {
        say(failure->text, true);
        co_return SendOutcome::refused;
    }
    // The request may have reached the server although its answer did not come back, so the queued
    // operation can repeat one that already took effect there.
    if (op.mayQueue) {
        qCInfo(lcTables) << "queued after a failed request:" << failure->text;
        co_await op.queue();
        say(op.queuedText, false);
        co_return SendOutcome::queued;
    }
    say(op.noConnectionText, true);
    co_return SendOutcome::failed;
}

// A text is returned as it is, a map is resolved by language, and a number such as 5 becomes "5".
QString tabName(const boost::json::value &value, QStringView language)
{
    if (value.is_null())
        return QString();
    if (value.is_string())
        return json::qstr(value.get_string());
    if (value.is_object())
        return LanguageMap::fromObject(value.get_object()).label(language);
    return json::qstr(boost::json::serialize(value));
}

// Sorts the orders into two lists, keeping their sequence within each. An order with an `id` of
// "a1" and a `clientUuid` goes into `orderIds` alone; one with neither is left out.
TabRounds tabRounds(const boost::json::object &tab)
{
    TabRounds rounds;
    const auto *orders = tab.if_contains("orders");
    if (!orders || !orders->is_array())
        return rounds;
    for (const auto &o : orders->get_array()) {
        if (!o.is_object())
            continue;
        const auto &order = o.get_object();
        const auto *id = order.if_contains("id");
        // The server id wins. An empty one counts as missing, so the client UUID is tried next.
        if (id && id->is_string() && !id->get_string().empty()) {
            rounds.orderIds << json::qstr(id->get_string());
            continue;
        }
        const auto *uuid = order.if_contains("clientUuid");
        if (uuid && uuid->is_string() && !uuid->get_string().empty())
            rounds.clientUuids << json::qstr(uuid->get_string());
    }
    return rounds;
}

// ---- The tap flow of the tables screen

QString TablesState::menuTitle(const MenuTable &table) const
{
    const boost::json::object *r = row(table.id);
    return table.name + QStringLiteral(" · ") + tableAmountText(r, currency());
}

QList<TableAction> TablesState::menuFor(const MenuTable &table) const
{
    const boost::json::object *r = row(table.id);
    // A table without a live row is free and has no menu.
    if (!r)
        return {};
    return tableActionMenu(*r, m_user, capabilities());
}

// Whether the table is busy is decided once, from its live row at the moment of the tap; a change
// during the dialogs does not switch the branch.
QCoro::Task<> TablesState::tapTable(MenuTable table)
{
    QPointer<TablesState> self(this);
    const boost::json::object *busy = row(table.id);
    if (!busy) {
        if (const auto it = m_reservations.constFind(table.id); it != m_reservations.cend()) {
            // Copied out of the container, because the bookings may be replaced while the dialog
            // is open and the iterator would then dangle.
            const TableReservation booking = *it;
            co_await seatOrWalkIn(table, booking);
            co_return;
        }
        const std::optional<int> guests = co_await pickGuests(table);
        if (!self || !self->shown() || !guests)
            co_return;
        const std::optional<TableReservation> none;
        co_await self->openTill(table, guests, none);
        co_return;
    }
    // Started before the menu opens, so that the request runs while the user is still choosing.
    prefetchTab(table);
    if (!m_context.option)
        co_return;
    QList<TillOption> options;
    // The menu is built from the row as it is now; the options carry keys, so the answer does not
    // depend on their position.
    for (TableAction a : menuFor(table))
        options.append(TillOption{tableActionKey(a), tableActionLabel(this, a), false, {}});
    const QString title = menuTitle(table);
    const std::optional<QString> chosen = co_await m_context.option(title, options);
    if (!self || !self->shown() || !chosen)
        co_return;
    const std::optional<TableAction> action = tableActionOfKey(*chosen);
    if (!action)
        co_return;
    co_await self->runAction(*action, table);
}

// Expects a busy table and checks no permission itself: the menu has left out what the user may
// not do.
QCoro::Task<> TablesState::runAction(TableAction action, MenuTable table)
{
    switch (action) {
    case TableAction::addToOrder: {
        // No guest count and no booking are handed over, since the table is already occupied.
        const std::optional<int> guests;
        const std::optional<TableReservation> none;
        co_await openTill(table, guests, none);
        co_return;
    }
    case TableAction::precheck:
        co_await preCheck(table);
        co_return;
    case TableAction::nextCourse:
        co_await fireNextCourse(table);
        co_return;
    case TableAction::closeBill:
        co_await settle(table);
        co_return;
    case TableAction::waiterCash:
        co_await settleWaiterCash(table);
        co_return;
    case TableAction::moveItem:
        co_await moveItem(table);
        co_return;
    case TableAction::mergeTable:
        co_await mergeTable(table);
        co_return;
    case TableAction::splitByGuest:
        co_await splitByGuest(table);
        co_return;
    }
}

// Returns none both for a dismissed pad and for a number out of range, so callers have one case to
// handle.
QCoro::Task<std::optional<int>> TablesState::pickGuests(MenuTable table)
{
    if (!m_context.number)
        co_return std::nullopt;
    const QString title = fmt(floorL(this).howManyGuests, {{QStringLiteral("table"), table.name}});
    // The pad starts at the table's seats, brought into its own range: 0 seats start at 1, 60
    // seats at 50.
    const std::optional<qint64> initial = std::clamp<qint64>(table.seats, 1, 50);
    const std::optional<qint64> n = co_await m_context.number(title, initial, 1, 50);
    // The range is tested again because the dialog is a replaceable function that need not keep to
    // it.
    if (!n || *n < 1 || *n > 50)
        co_return std::nullopt;
    co_return int(*n);
}

// Asks whether the booked guests have come. Only "arrived" marks the booking and passes it to the
// till; "walkIn" asks for a guest count and leaves the booking untouched.
QCoro::Task<> TablesState::seatOrWalkIn(MenuTable table, TableReservation booking)
{
    QPointer<TablesState> self(this);
    if (!m_context.option)
        co_return;
    const FloorL &t = floorL(this);
    const QString title
        = fmt(t.bookingSummary,
              {{QStringLiteral("guest"), booking.guestName},
               {QStringLiteral("guests"), QString::number(booking.guests)},
               {QStringLiteral("time"), booking.startsAt.toString(QStringLiteral("HH:mm"))}});
    const QList<TillOption> options{
        TillOption{QStringLiteral("arrived"), t.guestArrived, false, {}},
        TillOption{QStringLiteral("walkIn"), t.openWithoutBooking, false, {}},
    };
    const std::optional<QString> chosen = co_await m_context.option(title, options);
    if (!self || !self->shown() || !chosen)
        co_return;
    if (*chosen == QLatin1String("arrived")) {
        try {
            if (self->m_seatBooking)
                co_await self->m_seatBooking(booking.id);
        } catch (const std::exception &e) {
            // The guests are seated whatever the server says; the booking stays as it is there.
            qCInfo(lcTables) << "booking not marked seated:" << e.what();
        }
        if (!self || !self->shown())
            co_return;
        // The count comes from the booking without asking: 0 becomes 1, and 1200 becomes 999.
        const std::optional<int> guests = int(std::clamp<qint64>(booking.guests, 1, 999));
        const std::optional<TableReservation> reservation = booking;
        co_await self->openTill(table, guests, reservation);
        co_return;
    }
    if (*chosen == QLatin1String("walkIn")) {
        const std::optional<int> guests = co_await self->pickGuests(table);
        if (!self || !self->shown() || !guests)
            co_return;
        const std::optional<TableReservation> none;
        co_await self->openTill(table, guests, none);
    }
}

// Completes when the till has closed, so the refresh at the end picks up what was done there.
QCoro::Task<> TablesState::openTill(MenuTable table,
                                    std::optional<int> guests,
                                    std::optional<TableReservation> reservation)
{
    QPointer<TablesState> self(this);
    if (!m_context.openTill)
        co_return;
    TillScreenArgs args;
    args.table = table;
    args.guests = guests;
    // Without a booking these three fields keep their defaults.
    if (reservation) {
        args.banquetId = reservation->id;
        args.guestName = reservation->guestName;
        args.prepaid = reservation->prepaid;
    }
    co_await m_context.openTill(args);
    if (self)
        self->refresh();
}

// Needs no wait by the caller. A second tap on the same table replaces the earlier run with a
// newer one.
void TablesState::prefetchTab(const MenuTable &table)
{
    if (!m_tabFetch)
        return;
    // A failure is kept in the run and surfaces only when an action takes it up.
    m_prefetched.insert(
        table.id,
        Prefetch{now(), detail::SharedRun<boost::json::object>::start(m_tabFetch(table.id))});
}

// Tries the prefetched run, then a new request, then the offline tab if the caller allows it. None
// means that the flow should end: either the screen has gone or the failure has been shown
// already.
QCoro::Task<std::optional<boost::json::object>> TablesState::tab(MenuTable table, bool allowOffline)
{
    QPointer<TablesState> self(this);
    std::optional<Prefetch> prefetched;
    if (const auto it = m_prefetched.constFind(table.id); it != m_prefetched.cend()) {
        prefetched = *it;
        // Taken out whether or not it is still fresh, so that one run serves one action; a later
        // call, such as the next round of a split, fetches the tab anew.
        m_prefetched.remove(table.id);
    }
    // A run exactly as old as the limit is already too old. Its age counts from the tap, not from
    // the arrival of the answer.
    const bool fresh = prefetched && prefetched->at.msecsTo(now()) < PrefetchMaxAgeMs;
    std::optional<Failure> failure;
    std::optional<boost::json::object> fetched;
    try {
        if (fresh) {
            fetched = co_await prefetched->run.wait();
        } else if (m_tabFetch) {
            fetched = co_await m_tabFetch(table.id);
        } else {
            failure = Failure{false, QStringLiteral("no tab fetch")};
        }
    } catch (const ApiRejected &e) {
        failure = Failure{true, e.text()};
    } catch (const std::exception &e) {
        failure = Failure{false, QString::fromUtf8(e.what())};
    }
    if (!self || !self->shown())
        co_return std::nullopt;
    // From here on, an empty `fetched` means that `failure` is set, which the dereferences below
    // rely on.
    if (fetched) {
        // Only an answer from the server is remembered; the offline tab below is returned without
        // being stored again.
        OfflineStore::instance().rememberTab(table.id, *fetched);
        co_return fetched;
    }
    // After a refusal the offline tab is not tried, since the server did answer and its text is
    // what the user must see.
    if (allowOffline && !failure->refused && self->m_offlineTab) {
        std::optional<boost::json::object> offline;
        try {
            // An exception here is only logged; the flow then falls through to the toast about the
            // first failure.
            offline = co_await self->m_offlineTab(table.id);
        } catch (const std::exception &e) {
            qCInfo(lcTables) << "no offline tab:" << e.what();
        }
        if (!self || !self->shown())
            co_return std::nullopt;
        if (offline)
            co_return offline;
    }
    qCInfo(lcTables) << "tab not fetched:" << failure->text;
    self->toast(failure->refused ? failure->text : floorL(self.data()).noConnectionTryAgain, true);
    co_return std::nullopt;
}

} // namespace tovu
