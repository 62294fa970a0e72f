/*
 * Runs the screen that lists a shift's active orders, deliveries and banquets and carries out what
 * the cashier does with them. Rows flow from OfflineStore through OrdersScreenState into the rules
 * of orders_rows.h, which give table rows and cards that the widgets draw; the state's `changed`
 * signal makes OrdersScreen build the tab in view anew. A tap goes the other way: it starts a
 * coroutine of the state, which may ask something through OrdersPrompts or TillDialogs, calls the
 * server and loads again. Dialogs answer with a short word such as "pay", so button words and the
 * branches that read them must agree. The state can be destroyed while a coroutine waits, so
 * members are used after an await only once a QPointer to it has been tested.
 */
#include "orders_screen.h"

#include "background_task.h"
#include "floor_settle.h"
#include "flow_layout.h"
#include "format.h"
#include "i18n.h"
#include "i18n/general_l10n.h"
#include "i18n/offline_ops_l10n.h"
#include "i18n/orders_l10n.h"
#include "i18n/till_money_l10n.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "locale_scope.h"
#include "money_json.h"
#include "money_rules.h"
#include "order_total.h"
#include "sale_quantity.h"
#include "sync_views.h"
#include "tap_sound.h"
#include "theme.h"
#include "till_hooks.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace tovu {

// Goes to runInBackground with the detached tasks, and takes the note left when the unpaid checks
// could not be fetched.
Q_LOGGING_CATEGORY(lcOrders, "tovu.orders")

using boost::json::array;
using boost::json::object;
using boost::json::value;

namespace {

// A JSON null counts as absent, so callers test one pointer instead of two cases.
const value *member(const object &o, std::string_view key)
{
    return ordersMember(o, key);
}

// A number under the key also gives the empty text, so an id read this way counts as missing
// unless the server sent it as text. numberText is the reader for fields such as "number" that may
// be either.
QString stringOf(const object &o, std::string_view key)
{
    return ordersText(o, key);
}

QString numberText(const object &o, std::string_view key)
{
    return ordersValueText(o, key);
}

// Fits a call that yields the server's reply to the Task<> that `run` expects. The reply is
// dropped, but an exception still passes through to the awaiting code, so `run` can report it.
QCoro::Task<> discard(QCoro::Task<object> task)
{
    co_await std::move(task);
}

// The same for a yes-or-no result; sendOut uses it to refresh the roster without waiting for the
// outcome.
QCoro::Task<> discardBool(QCoro::Task<bool> task)
{
    co_await std::move(task);
}

// Nobody awaits the task, so whatever it has to tell the cashier it must show itself, by a toast
// or through the state's flags.
void startDetached(QCoro::Task<> task)
{
    runInBackground(std::move(task), lcOrders(), "orders action");
}

// Gives a copy of the table rather than a pointer into the menu, so the caller may keep it across
// an await during which the store takes in another menu. An empty id, no menu and an unknown id
// all give none.
std::optional<MenuTable> menuTable(const QString &tableId)
{
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    if (tableId.isEmpty() || !menu)
        return std::nullopt;
    for (const MenuTable &t : menu->tables)
        if (t.id == tableId)
            return t;
    return std::nullopt;
}

// A plain function in the shape refreshList takes as its fetcher. The api comes by value, so the
// coroutine's own frame holds it while the request is under way.
QCoro::Task<array> fetchDeliveriesList(TovuApi api)
{
    co_return co_await api.fetchDeliveries();
}

QCoro::Task<array> fetchBanquetsList(TovuApi api)
{
    co_return co_await api.fetchBanquets();
}

QCoro::Task<array> fetchRosterList(TovuApi api)
{
    co_return co_await api.fetchRoster();
}

} // namespace

// ---- The state

OrdersScreenState::OrdersScreenState(TovuApi api,
                                     RosterUser user,
                                     std::shared_ptr<OrdersPrompts> prompts,
                                     std::shared_ptr<TillDialogs> dialogs,
                                     QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_prompts(std::move(prompts))
    , m_dialogs(std::move(dialogs))
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    // The store's changes are passed on as the state's own signal, so the screen listens to one
    // object both for new rows and for the state's flags such as loading.
    connect(&OfflineStore::instance(), &OfflineStore::changed, this, &OrdersScreenState::changed);
}

// None means "not known", which is different from an empty list: addStatusTail shows its
// empty-list notice for the latter alone, and the tab label leaves out the count for the former.
std::optional<JsonList> OrdersScreenState::orders() const
{
    const OfflineStore &store = OfflineStore::instance();
    JsonList list = store.activeOrders();
    // Without live orders an empty cache proves nothing: 0 cached rows and ordersLive false give
    // none, while 0 rows with ordersLive true give an empty list and the label " · 0". Cached rows
    // are shown in either case.
    if (store.ordersLive() || !list.empty())
        return list;
    return std::nullopt;
}

// The list's name must be the one load passes to refreshList, or this tab would read a cache that
// load does not fill. The same holds for "banquets" below.
std::optional<JsonList> OrdersScreenState::deliveries() const
{
    return OfflineStore::instance().cachedList(QStringLiteral("deliveries"));
}

std::optional<JsonList> OrdersScreenState::banquets() const
{
    return OfflineStore::instance().cachedList(QStringLiteral("banquets"));
}

// Worked out on each call from the state's place among the objects, so texts taken before and
// after an await can be in different languages if the cashier switched meanwhile.
QString OrdersScreenState::language() const
{
    return LocaleScope::codeOf(this);
}

const OrdersL &OrdersScreenState::texts() const
{
    return ordersL(language());
}

// The context borrows: `t` and `l` point to shared texts and `menu` points into the store's
// current menu. Build a new one for each use and do not keep it across an await, since the store
// may replace its menu in between.
OrdersRowContext OrdersScreenState::rowContext() const
{
    OrdersRowContext c;
    c.language = language();
    c.t = &ordersL(c.language);
    c.l = &generalL(c.language);
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    c.menu = menu ? &*menu : nullptr;
    c.now = now();
    return c;
}

// Takes the list instead of asking for it, so rebuild can use one result of orders() for both the
// label and the table. Seven orders add " · 7"; an unknown list leaves the bare label.
QString OrdersScreenState::ordersTabLabel(const std::optional<JsonList> &list) const
{
    const QString label = texts().ordersTab;
    return list ? label + QStringLiteral(" · ") + QString::number(list->size()) : label;
}

// The deliveries tab counts what is still open, the banquets tab its whole list. Five deliveries
// of which two are delivered give " · 3", and five banquets give " · 5".
QString OrdersScreenState::tabLabel(Tab tab) const
{
    const OrdersL &t = texts();
    const auto counted = [](const QString &label, std::optional<int> n) {
        return n ? label + QStringLiteral(" · ") + QString::number(*n) : label;
    };
    switch (tab) {
    case ordersTab:
        return ordersTabLabel(orders());
    case deliveriesTab: {
        const auto list = deliveries();
        return counted(t.deliveriesTab,
                       list ? std::optional<int>(openDeliveries(*list)) : std::nullopt);
    }
    case banquetsTab: {
        const auto list = banquets();
        return counted(t.banquetsTab, list ? std::optional<int>(int(list->size())) : std::nullopt);
    }
    }
    return QString();
}

// Without prompts the message is dropped, so the state also works with no one to show it.
void OrdersScreenState::toast(const QString &text, ToastKind kind)
{
    if (m_prompts)
        m_prompts->toast(text, kind);
}

// Rethrows the stored exception to sort it by type: a refusal by the server carries its own text,
// and anything else is shown as a missing connection. The pointer must not be null, as
// rethrow_exception has no defined result for that.
void OrdersScreenState::failureToast(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiRejected &e) {
        toast(e.text(), ToastKind::error);
    } catch (...) {
        toast(texts().noConnection, ToastKind::error);
    }
}

// Brings in the three cached lists, then the unpaid checks, and emits `changed` at the start and
// at the end so that the screen can show the loading state and the outcome. Failures are not
// thrown on: those of the lists end up in m_lastLoadFailed, while a failed fetch of the checks is
// noted in the log or dropped.
QCoro::Task<> OrdersScreenState::load()
{
    QPointer<OrdersScreenState> self(this);
    m_loading = true;
    emit changed();
    OfflineStore &store = OfflineStore::instance();
    // The flush runs on its own and is not awaited, so the end of load does not mean that it has
    // finished.
    startDetached(store.flush());
    // A QCoro task starts running when it is created, so making all three before the first await
    // lets the requests overlap. Each is then awaited in its own try block, so that one failure
    // does not keep the others from being awaited.
    QCoro::Task<> ordersRefresh = store.refreshOrders();
    QCoro::Task<bool> deliveriesRefresh
        = store.refreshList(QStringLiteral("deliveries"), &fetchDeliveriesList);
    QCoro::Task<bool> banquetsRefresh
        = store.refreshList(QStringLiteral("banquets"), &fetchBanquetsList);
    bool ok = true;
    try {
        co_await std::move(ordersRefresh);
    } catch (...) {
    }
    // refreshOrders yields no result and its exception is dropped above, so the store's flag is
    // what tells whether the orders count as fresh.
    ok = OfflineStore::instance().ordersLive();
    bool listsOk = true;
    try {
        listsOk = co_await std::move(deliveriesRefresh);
    } catch (...) {
        listsOk = false;
    }
    try {
        // The await stands to the left of &&. The other way round, a failed deliveries refresh
        // would short-circuit the expression and the banquets would not be awaited at all.
        listsOk = (co_await std::move(banquetsRefresh)) && listsOk;
    } catch (...) {
        listsOk = false;
    }
    // After the awaits above, only locals and the store were used, so nothing was lost if the
    // state has gone by now. Members come into play again below, which is why the test stands
    // here.
    if (!self)
        co_return;
    // A local copy of the api lives in this coroutine's frame, so the request does not depend on
    // the state's member while it is suspended.
    const TovuApi api = m_api;
    std::optional<array> fetched;
    try {
        fetched = co_await api.fetchUnpaidChecks();
    } catch (const std::exception &e) {
        qCInfo(lcOrders) << "unpaid checks not fetched:" << e.what();
    } catch (...) {
    }
    if (!self)
        co_return;
    // When the fetch failed, the checks from the last successful load stay as they are instead of
    // vanishing from the screen.
    if (fetched) {
        // Checks whose orders are still in the active list are left out, since those orders
        // already have a row. With a and b active, a check of [b, c] is dropped, a check of [c, d]
        // stays, and so does one without orderIds. This needs the orders refreshed first, hence
        // the checks come last.
        QSet<QString> active;
        if (const auto list = orders())
            for (const object &o : *list)
                active.insert(stringOf(o, "id"));
        JsonList checks;
        for (const value &v : *fetched) {
            if (!v.is_object())
                continue;
            const object &check = v.get_object();
            bool held = false;
            if (const value *ids = member(check, "orderIds"); ids && ids->is_array())
                for (const value &id : ids->get_array())
                    held = held
                           || (id.is_string()
                               && active.contains(QString::fromUtf8(
                                   id.get_string().data(), qsizetype(id.get_string().size()))));
            if (!held)
                checks.push_back(check);
        }
        m_unpaidChecks = std::move(checks);
    }
    // The fetch of unpaid checks has no part in this flag: if it alone fails, no connection notice
    // appears and the older checks remain.
    m_lastLoadFailed = !(ok && listsOk);
    m_loading = false;
    emit changed();
}

// The common path of the server actions: run under the busy context, report a failure by toast, or
// confirm success and load again. True means that the action itself succeeded, whatever the load
// then met. False also comes back when the state was destroyed during the action, though the
// action may have gone through.
QCoro::Task<bool> OrdersScreenState::run(std::function<QCoro::Task<>()> action,
                                         QString successText,
                                         bool money)
{
    QPointer<OrdersScreenState> self(this);
    std::exception_ptr failure;
    const QWidget *context = m_busyContext.data();
    try {
        // `action` is held in this coroutine's frame until the awaited task ends, so the ids and
        // payments its lambda captured stay alive for the whole call.
        co_await runWithBusy(context, action);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        failureToast(failure);
        co_return false;
    }
    // settle, payDelivery and payUnpaidCheck pass `money` as true to get the success sound along
    // with the toast.
    if (money)
        TapSound::instance()->success();
    toast(successText, ToastKind::success);
    co_await load();
    co_return true;
}

// More than a query: on refusal it tells the cashier why, so callers simply stop and must not show
// a message of their own. Ask it before opening a payment dialog.
bool OrdersScreenState::canPay()
{
    if (m_user.has(u"order.pay"))
        return true;
    toast(texts().roleCannotTakePayments, ToastKind::error);
    return false;
}

// A change of 0 or less gives the plain text; from 1 on the amount and the currency are filled
// into the longer one.
QString OrdersScreenState::paidToast(qint64 change) const
{
    const OrdersL &t = texts();
    if (change < 1)
        return t.paid;
    return fmt(t.paidWithChange,
               {{QStringLiteral("amount"), formatMoney(change)},
                {QStringLiteral("currency"), rowContext().currency()}});
}

// None means that no payment was made, because the dialog was dismissed or there are no dialogs,
// and the callers then stop without a message. A due of 0 still gives a result, so the order goes
// on to be closed on the server.
QCoro::Task<std::optional<PaymentResult>> OrdersScreenState::askPayment(qint64 due)
{
    // Nothing due needs no panel: the default method takes 0.
    if (due <= 0)
        co_return nothingDuePayment();
    if (!m_dialogs)
        co_return std::nullopt;
    // The arguments are named locals, so they live in this frame until the dialog answers, even if
    // the call takes them by reference.
    const QString currency = rowContext().currency();
    const std::optional<SalesAggregator> noAggregator;
    const std::function<void(const PaymentProgress &)> noProgress;
    std::optional<PaymentResult> result
        = co_await m_dialogs->payment(currency, due, noAggregator, noProgress);
    co_return result;
}

// Shows the order and follows the word its dialog was closed with. The words are those set by the
// buttons of orderDialogContent; "close", which has no branch here, and a dialog dismissed without
// a word both end it with nothing done.
QCoro::Task<> OrdersScreenState::openOrder(object order)
{
    QPointer<OrdersScreenState> self(this);
    if (!m_prompts)
        co_return;
    const std::optional<QString> word = co_await m_prompts->orderDialog(order);
    if (!self || !word)
        co_return;
    if (*word == QLatin1String("add")) {
        // The till needs the table as the menu describes it, not the id alone. The dialog offers
        // "add" for a table the menu has; should the menu have lost it since, the till opens
        // without a table.
        const std::optional<MenuTable> table = menuTable(stringOf(order, "tableId"));
        // The order may have changed in the till, so a load follows once openTill has returned. It
        // is started detached, and openOrder ends without waiting for it.
        co_await m_prompts->openTill(table);
        if (self)
            startDetached(load());
    } else if (*word == QLatin1String("course")) {
        // Read in a statement of its own: inside the call below, the order of evaluation between
        // this and std::move(order) would be open, and the object might already be empty. A
        // missing course counts as 0.
        const qint64 course
            = json::truncatedWhole(json::shownNumber(order, "heldCourse").value_or(0));
        co_await fireCourse(std::move(order), course);
    } else if (*word == QLatin1String("prepay")) {
        co_await prepay(std::move(order));
    } else if (*word == QLatin1String("pay")) {
        co_await settle(std::move(order));
    } else if (*word == QLatin1String("complete")) {
        co_await complete(std::move(order));
    }
}

// Hands an order out: checks the newest known row, queues the status "completed", takes the order
// off the local list and loads again. It does not go through `run`, so it handles failure, toast
// and reload itself.
QCoro::Task<> OrdersScreenState::complete(object order)
{
    QPointer<OrdersScreenState> self(this);
    const QString id = stringOf(order, "id");
    // An id in m_handingOut is already on its way, so a second request for the same order is
    // ignored. Every path that goes on with a living state after the insert below must remove the
    // id, or the order could not be handed out again.
    if (id.isEmpty() || m_handingOut.contains(id))
        co_return;
    // The row came with the dialog, which may have stood open while the store took in newer data.
    // Payment and status are therefore judged on the store's row, with the given one as a fallback
    // when the order is no longer listed.
    object current = order;
    for (const object &o : OfflineStore::instance().activeOrders())
        if (stringOf(o, "id") == id) {
            current = o;
            break;
        }
    const OrdersL &t = texts();
    // Payment is tested first, so an order that is both unpaid and not ready gets the message
    // about paying.
    if (!orderBalance(current).paidUp) {
        toast(t.notPaidPayFirst, ToastKind::error);
        co_return;
    }
    if (stringOf(current, "status") != QLatin1String("ready")) {
        toast(t.notReadyYet, ToastKind::error);
        co_return;
    }
    m_handingOut.insert(id);
    emit changed();
    const QString status = QStringLiteral("completed");
    const std::optional<QString> userId = m_user.id;
    std::exception_ptr failure;
    try {
        // The status goes through the store's queue rather than directly to the api, unlike the
        // other status changes on this screen.
        co_await OfflineStore::instance().enqueueOrderStatus(id, status, userId);
    } catch (...) {
        failure = std::current_exception();
    }
    // The id is released on failure so that the cashier can try again; the order itself has not
    // been taken off the list at this point.
    if (failure) {
        if (self) {
            failureToast(failure);
            m_handingOut.remove(id);
            emit changed();
        }
        co_return;
    }
    // Done before the state is tested: the store outlives the screen, and the queued order has to
    // leave its list even when the screen was closed meanwhile.
    OfflineStore::instance().removeOrder(id);
    if (!self)
        co_return;
    toast(fmt(texts().orderHandedOut, {{QStringLiteral("n"), numberText(order, "number")}}),
          ToastKind::success);
    co_await load();
    if (!self)
        co_return;
    // The mark stays until the load has ended, so an order that the refresh puts back on the list
    // for a moment cannot be handed out twice.
    m_handingOut.remove(id);
    emit changed();
}

// Takes the payment for an order. One without a table is paid alone by payOrder; one at a table
// closes the bill of the whole table, so the amount asked for covers the other unpaid orders there
// too.
QCoro::Task<> OrdersScreenState::settle(object order)
{
    QPointer<OrdersScreenState> self(this);
    if (!canPay())
        co_return;
    const QString id = stringOf(order, "id");
    const QString tableId = stringOf(order, "tableId");
    MoneySum due;
    // For a table, the dues of its orders that are not paid up are added together. With 30 000 and
    // 12 000 open and a third order paid, the cashier is asked for 42 000, whichever of the three
    // was tapped.
    if (tableId.isEmpty()) {
        due += orderDue(order);
    } else if (const auto list = orders()) {
        for (const object &o : *list)
            if (stringOf(o, "tableId") == tableId && !orderBalance(o).paidUp)
                due += orderDue(o);
    }
    const std::optional<PaymentResult> result = co_await askPayment(due.value());
    if (!self || !result)
        co_return;
    const QString text = paidToast(result->change);
    // What the action needs is copied into locals first. The [=] lambda then captures copies of
    // these and no `this`, so it stays valid if the state goes away while the request runs.
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    const array payments = result->payments;
    const qint64 service = result->serviceCharge;
    const qint64 tip = result->tip;
    std::function<QCoro::Task<>()> action;
    if (tableId.isEmpty()) {
        action = [=] {
            return api.payOrder(id, payments, service, tip, userId);
        };
    } else {
        // Without a client id: this screen closes a bill only online.
        const CloseTabCall close = closeTabCall(tableId, userId, *result);
        action = [api, close] {
            return closeTabOnServer(api, close);
        };
    }
    co_await run(action, text, true);
}

// Unlike askPayment there is no shortcut for a zero amount: the prepayment dialog opens with
// whatever orderDue gives. The order stays open afterwards, and its balance comes back with the
// reload in `run`.
QCoro::Task<> OrdersScreenState::prepay(object order)
{
    QPointer<OrdersScreenState> self(this);
    if (!canPay() || !m_dialogs)
        co_return;
    const QString currency = rowContext().currency();
    const qint64 remaining = orderDue(order);
    const std::optional<array> payments = co_await m_dialogs->prepayment(currency, remaining);
    if (!self || !payments)
        co_return;
    const TovuApi api = m_api;
    const QString id = stringOf(order, "id");
    const QString userId = m_user.id;
    const array chosen = *payments;
    std::function<QCoro::Task<>()> action = [=] {
        return discard(api.prepayOrder(id, chosen, userId));
    };
    co_await run(action, texts().prepaymentTaken);
}

// Sends the held course to the kitchen, online if possible. A refusal by the server is final,
// while another failure may lead to the offline queue. `run` would not do here, as it reports a
// failure before the queue could be tried.
QCoro::Task<> OrdersScreenState::fireCourse(object order, qint64 course)
{
    QPointer<OrdersScreenState> self(this);
    const TovuApi api = m_api;
    const QString id = stringOf(order, "id");
    const QString userId = m_user.id;
    std::exception_ptr failure;
    bool refused = false;
    // The online call names no course. The `course` argument matters for the queued operation and
    // its message alone.
    const std::optional<qint64> anyCourse;
    try {
        co_await api.fireCourse(id, userId, anyCourse);
    } catch (const ApiRejected &) {
        // A co_await is not allowed inside a catch block, so the handlers just record what
        // happened and the queueing is done after them.
        failure = std::current_exception();
        refused = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (!self)
            co_return;
        toast(texts().courseSent, ToastKind::success);
        co_await load();
        co_return;
    }
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    // Queueing is tried when the server gave no refusal and the menu feed allows offline
    // operations. Otherwise the first failure is what the cashier sees.
    if (!refused && menu && menu->capabilities.offlineOps) {
        FireCourseOp op;
        // The operation holds an int, so the wider number is clamped before the cast: -1 becomes 0
        // and 3 000 000 000 becomes 2 147 483 647 instead of wrapping round.
        op.course = int(std::clamp<qint64>(course, 0, std::numeric_limits<int>::max()));
        op.orderRef = id;
        op.tableId = stringOf(order, "tableId");
        op.userId = userId;
        std::exception_ptr queueFailure;
        try {
            co_await OfflineStore::instance().enqueueFireCourse(std::move(op));
        } catch (...) {
            queueFailure = std::current_exception();
        }
        if (!self)
            co_return;
        if (queueFailure) {
            failureToast(queueFailure);
            co_return;
        }
        // The message tells that the course was queued, not that the server has it. No load
        // follows here, unlike on the online path.
        toast(fmt(offlineOpsL(language()).courseFiredOffline,
                  {{QStringLiteral("n"), QString::number(course)}}),
              ToastKind::success);
        co_return;
    }
    if (self)
        failureToast(failure);
}

// Asks which courier takes the delivery and sets it to "on_the_way". Dismissing the list changes
// nothing, while picking "no courier" still sends the delivery out, without a courier.
QCoro::Task<> OrdersScreenState::sendOut(object delivery)
{
    QPointer<OrdersScreenState> self(this);
    OfflineStore &store = OfflineStore::instance();
    const QString roster = QStringLiteral("roster");
    std::optional<JsonList> cached = store.cachedList(roster);
    // With a cached roster the list opens at once and the refresh serves the next time. Without
    // one it is worth waiting for; if that fails as well, the cashier still gets the "no courier"
    // choice.
    if (!cached) {
        try {
            co_await store.refreshList(roster, &fetchRosterList);
        } catch (...) {
        }
        if (!self)
            co_return;
        // Read again from the store, as refreshList puts its result there instead of returning the
        // list.
        cached = OfflineStore::instance().cachedList(roster);
    } else {
        startDetached(discardBool(store.refreshList(roster, &fetchRosterList)));
    }
    if (!self || !m_dialogs)
        co_return;
    const OrdersL &t = texts();
    // Keys are positions in the list, so no id the server sends can pass for "no courier".
    QList<TillOption> options;
    options.append(TillOption{QStringLiteral("none"), t.noCourier});
    QStringList ids;
    // `ids` and `options` grow in step, with options one ahead because of the first entry. Three
    // couriers give the keys "none", "0", "1" and "2", and the key "1" leads to ids[1], the second
    // courier.
    for (const object &entry : cached.value_or(JsonList{})) {
        ids.append(stringOf(entry, "id"));
        options.append(TillOption{QString::number(ids.size() - 1), stringOf(entry, "name")});
    }
    const QString title = t.courier;
    const std::optional<QString> key = co_await m_dialogs->option(title, options);
    if (!self || !key)
        co_return;
    std::optional<QString> courier;
    // For "none" the courier stays unset, which setDeliveryStatus receives as an empty optional
    // and not as an empty id.
    if (*key != QLatin1String("none")) {
        bool ok = false;
        const int index = key->toInt(&ok);
        // A key that is not a number or lies outside the list ends the action, so ids.at is
        // reached with a valid index.
        if (!ok || index < 0 || index >= ids.size())
            co_return;
        courier = ids.at(index);
    }
    const TovuApi api = m_api;
    const QString id = stringOf(delivery, "id");
    const QString userId = m_user.id;
    std::function<QCoro::Task<>()> action = [=] {
        return discard(api.setDeliveryStatus(id, QStringLiteral("on_the_way"), userId, courier));
    };
    co_await run(action, texts().deliveryOnTheWay);
}

// Asks nothing beforehand. As there is no await before `run`, the members can be read without a
// QPointer test; `run` keeps one of its own.
QCoro::Task<> OrdersScreenState::markDelivered(object delivery)
{
    const TovuApi api = m_api;
    const QString id = stringOf(delivery, "id");
    const QString userId = m_user.id;
    std::function<QCoro::Task<>()> action = [=] {
        return discard(api.setDeliveryStatus(id, QStringLiteral("delivered"), userId));
    };
    co_await run(action, texts().deliveredToast);
}

// A delivery is paid with its own id through payOrder, the same call settle uses for an order
// without a table. Its tableId plays no part.
QCoro::Task<> OrdersScreenState::payDelivery(object delivery)
{
    QPointer<OrdersScreenState> self(this);
    if (!canPay())
        co_return;
    const std::optional<PaymentResult> result = co_await askPayment(orderDue(delivery));
    if (!self || !result)
        co_return;
    const TovuApi api = m_api;
    const QString id = stringOf(delivery, "id");
    const QString userId = m_user.id;
    const array payments = result->payments;
    const qint64 service = result->serviceCharge;
    const qint64 tip = result->tip;
    std::function<QCoro::Task<>()> action = [=] {
        return api.payOrder(id, payments, service, tip, userId);
    };
    co_await run(action, paidToast(result->change), true);
}

// Connects the buttons that the row rules named by key with the methods of the state. Each handler
// holds its own copy of the delivery and a QPointer, so it works on the row that was drawn and
// does nothing once the state is gone.
OrdersCard OrdersScreenState::deliveryCardFor(const object &delivery)
{
    OrdersCard card = deliveryCard(delivery, rowContext());
    QPointer<OrdersScreenState> self(this);
    for (OrdersAction &a : card.actions) {
        const QString key = a.key;
        a.onPressed = [self, key, delivery] {
            if (!self)
                return;
            if (key == QLatin1String("courier"))
                startDetached(self->sendOut(delivery));
            else if (key == QLatin1String("delivered"))
                startDetached(self->markDelivered(delivery));
            else if (key == QLatin1String("pay"))
                startDetached(self->payDelivery(delivery));
        };
    }
    return card;
}

namespace {

// Cancels the orders one after another and stops at the first failure, which is thrown on to
// `run`. With three ids and the second refused, `cancelled` is 1 and the third is not tried. The
// count is shared because the caller has to read it even when this task ended with an exception.
QCoro::Task<> cancelEach(TovuApi api,
                         QStringList orderIds,
                         QString reason,
                         QString userId,
                         std::shared_ptr<int> cancelled)
{
    const QString status = QStringLiteral("cancelled");
    for (const QString &id : orderIds) {
        const std::optional<QString> user = userId;
        const std::optional<QString> why = reason;
        co_await api.setOrderStatus(id, status, user, why);
        ++*cancelled;
    }
}

} // namespace

// The buttons work by the entry's position in the store's rejected list, so a card fits the list
// it was built from. After a change rebuild makes new cards with new positions; do not keep one
// across it.
OrdersCard OrdersScreenState::rejectedCardFor(int index, const object &entry)
{
    OrdersCard card = rejectedCard(entry, rowContext());
    QPointer<OrdersScreenState> self(this);
    for (OrdersAction &a : card.actions) {
        const bool retry = a.key == QLatin1String("retry");
        a.onPressed = [self, index, retry] {
            if (!self)
                return;
            if (retry)
                self->retryRejected(index);
            else
                self->dismissRejected(index);
        };
    }
    return card;
}

// The toast follows at once and says that the operation is queued, with no answer from the server
// awaited here.
void OrdersScreenState::retryRejected(int index)
{
    OfflineStore::instance().retryRejected(index);
    toast(tillMoneyL(language()).checkQueuedAgain, ToastKind::info);
}

void OrdersScreenState::dismissRejected(int index)
{
    OfflineStore::instance().dismissRejected(index);
}

OrdersCard OrdersScreenState::pendingCardFor(const object &entry) const
{
    return pendingCard(entry, rowContext());
}

// Keeps a copy of the banquet in each handler, as the delivery card does, because the store's list
// may have been replaced by the time a button is pressed.
OrdersCard OrdersScreenState::banquetCardFor(const object &banquet)
{
    OrdersCard card = banquetCard(banquet, rowContext());
    // From the office home there is no till to take the banquet: the button would only close.
    if (!m_fromTill)
        card.actions.removeIf([](const OrdersAction &a) { return a.key == QLatin1String("open"); });
    QPointer<OrdersScreenState> self(this);
    // Any key but "open" leads to the cancel question, so a further action added in banquetCard
    // would need a branch of its own here.
    for (OrdersAction &a : card.actions) {
        const QString key = a.key;
        a.onPressed = [self, key, banquet] {
            if (!self)
                return;
            if (key == QLatin1String("open"))
                self->openBanquet(banquet);
            else
                startDetached(self->cancelBanquet(banquet));
        };
    }
    return card;
}

// Hands the banquet to whoever opened the screen, as the result with which the screen closes.
// Nothing is sent to the server here.
void OrdersScreenState::openBanquet(const object &banquet)
{
    if (m_prompts)
        m_prompts->closeWithBanquet(banquet);
}

// Asks first and sends nothing without a clear yes. Without prompts the question cannot be asked,
// so the banquet stays.
QCoro::Task<> OrdersScreenState::cancelBanquet(object banquet)
{
    QPointer<OrdersScreenState> self(this);
    if (!m_prompts)
        co_return;
    // These texts serve the question alone. After the answer the success text is fetched anew, in
    // the language shown by then.
    const OrdersL &t = texts();
    const BanquetCancelQuestion question = banquetCancelQuestion(banquet, rowContext());
    const QString confirmLabel = t.cancelBanquetConfirm;
    const QString keep = t.keepBanquet;
    const bool yes
        = co_await m_prompts->confirm(question.title, question.message, confirmLabel, keep, true);
    if (!self || !yes)
        co_return;
    const TovuApi api = m_api;
    const QString id = stringOf(banquet, "id");
    std::function<QCoro::Task<>()> action = [=] {
        return discard(api.setReservationStatus(id, QStringLiteral("cancelled")));
    };
    co_await run(action, texts().banquetCancelled);
}

// The words are those of the buttons in checkDialogContent. "close" matches neither branch and,
// like a dismissed dialog, leaves the check as it is.
QCoro::Task<> OrdersScreenState::openUnpaidCheck(object check)
{
    QPointer<OrdersScreenState> self(this);
    if (!m_prompts)
        co_return;
    const std::optional<QString> word = co_await m_prompts->checkDialog(check);
    if (!self || !word)
        co_return;
    if (*word == QLatin1String("pay"))
        co_await payUnpaidCheck(std::move(check));
    else if (*word == QLatin1String("cancel"))
        co_await cancelUnpaidCheck(std::move(check));
}

// Takes the check's total as the amount due, with nothing deducted. A check with a table is paid
// by closing that table's bill, and one without goes through payOrder under the first of its
// orderIds.
QCoro::Task<> OrdersScreenState::payUnpaidCheck(object check)
{
    QPointer<OrdersScreenState> self(this);
    if (!canPay())
        co_return;
    const std::optional<PaymentResult> result
        = co_await askPayment(json::shownMoney(check, "total"));
    if (!self || !result)
        co_return;
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    const array payments = result->payments;
    const qint64 service = result->serviceCharge;
    const qint64 tip = result->tip;
    const QString tableId = stringOf(check, "tableId");
    QString firstOrder;
    // The conditions run from left to right and guard each other: front() may be called only on an
    // array known not to be empty, and get_string only on a text.
    if (const value *ids = member(check, "orderIds");
        ids && ids->is_array() && !ids->get_array().empty() && ids->get_array().front().is_string())
        firstOrder = QString::fromUtf8(ids->get_array().front().get_string().data(),
                                       qsizetype(ids->get_array().front().get_string().size()));
    std::function<QCoro::Task<>()> action;
    if (!tableId.isEmpty()) {
        const CloseTabCall close = closeTabCall(tableId, userId, *result);
        action = [api, close] {
            return closeTabOnServer(api, close);
        };
    } else {
        action = [=] {
            return api.payOrder(firstOrder, payments, service, tip, userId);
        };
    }
    co_await run(action, paidToast(result->change), true);
}

// Asks for confirmation, then cancels the check's orders one by one with a reason. `run` reports
// success when all went through; if it stopped partway, a reload follows here.
QCoro::Task<> OrdersScreenState::cancelUnpaidCheck(object check)
{
    QPointer<OrdersScreenState> self(this);
    if (!m_prompts)
        co_return;
    // The reason goes in the language the cashier saw when the cancellation began.
    const OrdersL &t = texts();
    const QString reason = t.unpaidCancelledByCashier;
    const QString success = t.orderCancelled;
    const QString title
        = t.cancelOrder + QStringLiteral(" № ") + numberText(check, "number") + QStringLiteral("?");
    const QString message = t.cancelUnpaidWarning;
    // Mind the names: `cancelDismiss` labels the button that goes ahead, and the general `cancel`
    // text labels the one that leaves the check alone.
    const QString confirmLabel = t.cancelDismiss;
    const QString dismiss = generalL(language()).cancel;
    const bool yes = co_await m_prompts->confirm(title, message, confirmLabel, dismiss, true);
    if (!self || !yes)
        co_return;
    // Entries that are not texts are skipped. With no usable id the loop in cancelEach has nothing
    // to do and counts as a success.
    QStringList ids;
    if (const value *list = member(check, "orderIds"); list && list->is_array())
        for (const value &id : list->get_array())
            if (id.is_string())
                ids.append(
                    QString::fromUtf8(id.get_string().data(), qsizetype(id.get_string().size())));
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    auto cancelled = std::make_shared<int>(0);
    std::function<QCoro::Task<>()> action = [=] {
        return cancelEach(api, ids, reason, userId, cancelled);
    };
    // `run` reloads after a success but not after a failure, so the screen would otherwise still
    // show orders that are already cancelled.
    const bool ok = co_await run(action, success);
    // Some orders of the check were cancelled before the failure: show the check as it now is.
    if (!ok && self && *cancelled > 0)
        co_await load();
}

} // namespace tovu

// ---- Views

namespace tovu {

namespace {

// Writes a colour for a style sheet with the alpha as a fraction. orders_color::Grey, 0xA6EBEBF5,
// gives "rgba(235,235,245,0.651)", since 166 / 255 is about 0.651. QString::number writes a dot
// whatever the language of the screen.
QString rgbaCss(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(c.alphaF(), 'f', 3));
}

// The one maker of text on this screen, so size, weight and colour are set in one way. The size is
// cut to whole pixels, and wrapping is on unless the caller turns it off for text that must stay
// on one line.
QLabel *textLabel(const QString &text,
                  double px,
                  const QColor &color,
                  int weight = QFont::Normal,
                  bool wrap = true,
                  QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(int(px));
    f.setWeight(QFont::Weight(weight));
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgbaCss(color)));
    label->setWordWrap(wrap);
    // Names and notes come from the server. Plain text shows a "<" or "&" in them as typed, where
    // the automatic format could take it for markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QColor grey()
{
    return QColor::fromRgba(orders_color::Grey);
}

// `danger` wins over `primary`: such a button is a red outline without a fill, 52 high. Otherwise
// primary ones are blue and 56 high, the rest grey and 52. The dialogs pass an empty `onTap` and
// set the action later, when the button exists.
KitButton *actionButton(const QString &label,
                        bool primary,
                        bool danger,
                        std::function<void()> onTap)
{
    KitButton::Look look;
    if (danger) {
        look.fill = Qt::transparent;
        look.text = QColor::fromRgba(orders_color::Red);
        look.outline = QColor::fromRgba(orders_color::Red);
        look.minHeight = 52;
    } else {
        look.fill = QColor::fromRgba(primary ? orders_color::Button : orders_color::PlainButton);
        look.text = Qt::white;
        look.minHeight = primary ? 56 : 52;
    }
    look.paddingH = 16;
    return new KitButton(label, look, std::move(onTap));
}

// An icon painted in one colour at a fixed size.
class IconView final : public QWidget
{
public:
    IconView(OrdersIcon icon, const QColor &color, int size, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_icon(icon)
        , m_color(color)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintOrdersIcon(p, m_icon, QRectF(rect()), m_color);
    }

private:
    OrdersIcon m_icon;
    QColor m_color;
};

// Icon and label in the tag's colour over a 14 % tint of the same colour, so a tag needs to carry
// just one colour.
class TagPill final : public QWidget
{
public:
    TagPill(const OrdersTag &tag, QWidget *parent)
        : QWidget(parent)
        , m_color(tag.color)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 10, 4);
        row->setSpacing(6);
        row->addWidget(new IconView(tag.icon, tag.color, 16), 0, Qt::AlignVCenter);
        m_label = textLabel(tag.label, 14, tag.color, QFont::DemiBold, true);
        row->addWidget(m_label);
        // Maximum keeps the pill from growing beyond the width of its text, so several of them can
        // sit side by side.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    QLabel *label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_color;
        fill.setAlphaF(0.14);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    QColor m_color;
    QLabel *m_label = nullptr;
};

QWidget *section(const QString &title)
{
    auto *label = textLabel(title, 15, grey(), QFont::Bold, true);
    label->setContentsMargins(0, 10, 0, 2);
    label->setObjectName(QStringLiteral("ordersSection"));
    return label;
}

// The icon keeps to the top while the text takes the remaining width and wraps, so a long notice
// runs down beside the icon.
QWidget *notice(OrdersIcon icon, const QColor &color, const QString &text)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("ordersNotice"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(4, 8, 4, 8);
    row->setSpacing(10);
    row->addWidget(new IconView(icon, color, 22), 0, Qt::AlignTop);
    row->addWidget(textLabel(text, 15, Qt::white), 1);
    return box;
}

QWidget *pillRow(const QList<OrdersTag> &tags)
{
    auto *box = new QWidget;
    auto *flow = new FlowLayout(6, box);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const OrdersTag &tag : tags)
        flow->addWidget(ordersTagPill(tag));
    return box;
}

} // namespace

// Draws on a grid of 24 × 24 units, scaled by the shorter side and centred in `rect`. A box of 40
// × 16 gives a scale of 16 / 24 and an origin at x = 20 − 8 = 12, so the icon stays square. The
// painter's state is saved and restored, because the orders table goes on drawing with the same
// painter.
void paintOrdersIcon(QPainter &p, OrdersIcon icon, const QRectF &rect, const QColor &color)
{
    p.save();
    const double s = std::min(rect.width(), rect.height()) / 24.0;
    p.translate(rect.center().x() - 12 * s, rect.center().y() - 12 * s);
    p.scale(s, s);
    icons::outline(p, color, 2.0);
    const auto circle = [&] {
        p.drawEllipse(QRectF(3, 3, 18, 18));
    };
    switch (icon) {
    // Paints nothing, but an IconView holding it still takes up its fixed size; UnpaidRow uses
    // that as empty space at its end.
    case OrdersIcon::none:
        break;
    case OrdersIcon::receipt:
        icons::receipt().paint(p, QRectF(0, 0, 24, 24), 24, color);
        break;
    case OrdersIcon::fire: {
        QPainterPath path;
        path.moveTo(12, 21);
        path.cubicTo(6, 21, 5, 15, 8, 11);
        path.cubicTo(9, 13, 10, 13, 11, 13);
        path.cubicTo(10, 9, 12, 5, 14, 3);
        path.cubicTo(15, 8, 19, 10, 19, 15);
        path.cubicTo(19, 19, 16, 21, 12, 21);
        p.drawPath(path);
        break;
    }
    case OrdersIcon::checkCircle:
        circle();
        p.drawPolyline(QPolygonF({QPointF(8, 12.5), QPointF(11, 15.5), QPointF(16.5, 9)}));
        break;
    case OrdersIcon::check:
        p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19.5, 7)}));
        break;
    case OrdersIcon::question:
        circle();
        // Angles count in sixteenths of a degree and a negative sweep runs clockwise. The arc
        // starts at the left, goes over the top and the right and ends at the bottom, (12, 13),
        // exactly where the stem of the question mark begins.
        p.drawArc(QRectF(9, 7, 6, 6), 180 * 16, -270 * 16);
        p.drawLine(QPointF(12, 13), QPointF(12, 14.5));
        p.drawPoint(QPointF(12, 17.5));
        break;
    case OrdersIcon::noMoney:
        p.drawRoundedRect(QRectF(3, 7, 18, 10), 2, 2);
        p.drawEllipse(QPointF(12, 12), 2, 2);
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    case OrdersIcon::clock:
    case OrdersIcon::alarm:
        circle();
        p.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14)}));
        if (icon == OrdersIcon::alarm) {
            p.drawLine(QPointF(3, 5), QPointF(6, 2.5));
            p.drawLine(QPointF(21, 5), QPointF(18, 2.5));
        }
        break;
    case OrdersIcon::priority:
        p.drawLine(QPointF(12, 4), QPointF(12, 14));
        p.drawPoint(QPointF(12, 19));
        break;
    case OrdersIcon::delivery:
        p.drawRect(QRectF(2, 7, 11, 9));
        p.drawPolyline(QPolygonF(
            {QPointF(13, 10), QPointF(18, 10), QPointF(21, 13), QPointF(21, 16), QPointF(13, 16)}));
        p.drawEllipse(QPointF(7, 18), 1.8, 1.8);
        p.drawEllipse(QPointF(17, 18), 1.8, 1.8);
        break;
    case OrdersIcon::hourglass:
        // One line that crosses itself: the top edge, a diagonal, the bottom edge, and the other
        // diagonal back to the start.
        p.drawPolyline(QPolygonF(
            {QPointF(6, 3), QPointF(18, 3), QPointF(6, 21), QPointF(18, 21), QPointF(6, 3)}));
        break;
    case OrdersIcon::error:
        circle();
        p.drawLine(QPointF(12, 7), QPointF(12, 13));
        p.drawPoint(QPointF(12, 16.5));
        break;
    case OrdersIcon::scheduleSend:
        p.drawPolyline(QPolygonF(
            {QPointF(3, 4), QPointF(20, 12), QPointF(3, 20), QPointF(5, 12), QPointF(3, 4)}));
        break;
    case OrdersIcon::info:
        circle();
        p.drawLine(QPointF(12, 11), QPointF(12, 17));
        p.drawPoint(QPointF(12, 7.5));
        break;
    case OrdersIcon::cloudOff: {
        QPainterPath path;
        path.moveTo(7, 18);
        path.cubicTo(2, 18, 2, 11, 7, 11);
        path.cubicTo(8, 6, 15, 5, 17, 10);
        path.cubicTo(22, 10, 22, 18, 17, 18);
        path.closeSubpath();
        p.drawPath(path);
        p.drawLine(QPointF(4, 3), QPointF(20, 21));
        break;
    }
    case OrdersIcon::group:
        p.drawEllipse(QPointF(9, 8), 3, 3);
        // The upper half of an ellipse makes the shoulders, as the sweep runs from 0 to 180
        // degrees; the smaller figure below is drawn the same way.
        p.drawArc(QRectF(3, 13, 12, 10), 0, 180 * 16);
        p.drawEllipse(QPointF(17, 9), 2.5, 2.5);
        p.drawArc(QRectF(14, 14, 8, 8), 0, 180 * 16);
        break;
    case OrdersIcon::calendar:
        icons::calendar().paint(p, QRectF(0, 0, 24, 24), 24, color);
        break;
    case OrdersIcon::till:
        p.drawRect(QRectF(4, 10, 16, 10));
        p.drawRect(QRectF(7, 4, 10, 6));
        p.drawLine(QPointF(8, 15), QPointF(16, 15));
        break;
    }
    p.restore();
}

QWidget *ordersTagPill(const OrdersTag &tag, QWidget *parent)
{
    auto *pill = new TagPill(tag, parent);
    pill->setObjectName(QStringLiteral("ordersPill"));
    return pill;
}

// ---- Cards

OrdersCardView::OrdersCardView(OrdersCard card, bool wideWindow, QWidget *parent)
    : QWidget(parent)
    , m_card(std::move(card))
{
    // Title, pills and detail stand on the leading side, amount and side lines on the trailing
    // side, and the buttons below. A part with no content gets no widget, so it leaves no gap from
    // the spacing.
    setObjectName(QStringLiteral("ordersCard"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 14);
    outer->setSpacing(12);
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    auto *left = new QVBoxLayout;
    left->setSpacing(6);
    left->addWidget(textLabel(m_card.title, 17, Qt::white, QFont::Bold));
    if (!m_card.tags.isEmpty())
        left->addWidget(pillRow(m_card.tags));
    if (!m_card.detail.isEmpty())
        left->addWidget(textLabel(m_card.detail, 15, grey()));
    left->addStretch();
    top->addLayout(left, 1);
    if (!m_card.amount.isEmpty() || !m_card.sideLines.isEmpty()) {
        auto *rightBox = new QWidget;
        // The cap leaves the title and the pills the rest of the card's width: at most 150 pixels
        // go to the amounts in a narrow window and 320 in a wide one.
        rightBox->setMaximumWidth(wideWindow ? 320 : 150);
        auto *right = new QVBoxLayout(rightBox);
        right->setContentsMargins(0, 0, 0, 0);
        right->setSpacing(2);
        const Qt::Alignment trailing = Qt::AlignTrailing | Qt::AlignVCenter;
        if (!m_card.amount.isEmpty()) {
            QLabel *amount = textLabel(m_card.amount, 18, Qt::white, QFont::Bold);
            amount->setAlignment(trailing);
            right->addWidget(amount);
        }
        for (const QString &line : m_card.sideLines) {
            QLabel *side = textLabel(line, 14, grey());
            side->setAlignment(trailing);
            right->addWidget(side);
        }
        right->addStretch();
        top->addWidget(rightBox, 0, Qt::AlignTop);
    }
    outer->addLayout(top);

    if (!m_card.actions.isEmpty()) {
        const OrdersActionSplit split = splitOrdersActions(m_card.actions);
        // Makes a button and also records it in m_buttons, so that list runs in the order of
        // drawing, the plain buttons first and the dangerous ones after them, whatever their order
        // in the card.
        const auto make = [this](const OrdersAction &a) {
            KitButton *b = actionButton(a.label, a.primary, a.danger, a.onPressed);
            m_buttons.append(b);
            return b;
        };
        auto *plain = new QWidget;
        auto *flow = new FlowLayout(8, plain);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const OrdersAction &a : split.plain)
            flow->addWidget(make(a));
        if (split.danger.isEmpty()) {
            outer->addWidget(plain);
        } else {
            // The layout is made without a parent, because the window's width decides below which
            // layout takes it; addLayout then hands over the ownership.
            auto *danger = new QHBoxLayout;
            danger->setSpacing(8);
            for (const OrdersAction &a : split.danger)
                danger->addWidget(make(a));
            // Side by side when the card has room, else the dangerous buttons below, at the end.
            auto *buttons
                = new QBoxLayout(wideWindow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
            buttons->setSpacing(wideWindow ? 24 : 16);
            // The stretch belongs to the plain group. Even when that group is empty it takes the
            // free width in a wide window, so the dangerous buttons still stand at the end.
            buttons->addWidget(plain, 1);
            if (wideWindow) {
                buttons->addLayout(danger);
            } else {
                auto *end = new QHBoxLayout;
                end->addStretch();
                end->addLayout(danger);
                buttons->addLayout(end);
            }
            outer->addLayout(buttons);
        }
    }
}

// The pen is centred on the outline, so the rectangle is drawn in by half the border on each side.
// With a border of 2 it shrinks by 1 pixel all round, and the whole stroke stays inside the
// widget.
void OrdersCardView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int border = ordersCardBorder(m_card.accent);
    p.setPen(QPen(m_card.accent, border));
    p.setBrush(QColor::fromRgba(orders_color::Panel));
    p.drawRoundedRect(
        QRectF(rect()).adjusted(border / 2.0, border / 2.0, -border / 2.0, -border / 2.0), 14, 14);
}

// ---- The orders table

namespace {
constexpr int HeaderHeight = 40;
constexpr int WideRowHeight = 56;
// Room for three lines of text: 6 above, then 22 + 2 + 22 + 2 + 22, makes 76 of the 80 pixels.
// Change it together with the line height in paintEvent.
constexpr int NarrowRowHeight = 80;
} // namespace

OrdersTableView::OrdersTableView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ordersTable"));
    // Narrow rows are taller than wide ones and the header falls away, so the height follows from
    // the width and the layout has to ask heightForWidth for it.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
}

// The number of rows sets the height, so the layout is told with updateGeometry; update alone
// would redraw the rows in the old space. Indexes given out by rowTapped refer to the rows set
// here.
void OrdersTableView::setRows(QList<OrderRow> rows, QStringList headers)
{
    m_rows = std::move(rows);
    m_headers = std::move(headers);
    updateGeometry();
    update();
}

// Takes the width as an argument, since heightForWidth also asks about widths the table does not
// have yet. The added 1 is the line under the header; below 720 there is no header at all.
int OrdersTableView::headerHeight(int w) const
{
    return w >= 720 ? HeaderHeight + 1 : 0;
}

int OrdersTableView::rowHeight() const
{
    return wide() ? WideRowHeight : NarrowRowHeight;
}

// The limit of 720 must match headerHeight and what wide() goes by, or the rows would not fit the
// height reported here. Three rows at 800 give 41 + 3 · 56 + 2 dividers + 2 for the frame = 213,
// and at 400 they give 240 + 2 + 2 = 244.
int OrdersTableView::heightForWidth(int w) const
{
    const int n = int(m_rows.size());
    const int row = w >= 720 ? WideRowHeight : NarrowRowHeight;
    return headerHeight(w) + n * row + std::max(0, n - 1) + 2;
}

QSize OrdersTableView::sizeHint() const
{
    // Before the first layout the width can be 0, so 800 stands in for it.
    return QSize(800, heightForWidth(width() > 0 ? width() : 800));
}

// The one place for a row's position, used for both drawing and taps, so the two cannot drift
// apart. In the wide form row 1 starts at 1 + 41 + 57 = 99, and the pixel above it, 98, holds the
// divider.
QRect OrdersTableView::rowRect(int index) const
{
    const int top = 1 + headerHeight(width()) + index * (rowHeight() + 1);
    return QRect(1, top, width() - 2, rowHeight());
}

// Goes by where the pointer is released. The header and the divider lines belong to no row, so a
// release there does nothing. The table touches none of its own data after the signal, as the
// receiver may replace the rows.
void OrdersTableView::mouseReleaseEvent(QMouseEvent *event)
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (rowRect(i).contains(event->position().toPoint())) {
            emit rowTapped(i);
            return;
        }
}

// Positions are worked out as if the text ran from left to right and are mirrored by `vis` and
// `align` at the moment of drawing. Hand the helpers unmirrored rectangles, or they would be
// turned twice. The full-width divider lines need no mirroring.
void OrdersTableView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Qt::LayoutDirection dir = layoutDirection();
    const QRect all = rect();
    // For a right-to-left language in a table 800 wide, a cell at x = 16 with a width of 64 moves
    // to 800 − 16 − 64 = 720.
    const auto vis = [&](QRect r) {
        return QStyle::visualRect(dir, all, r);
    };
    // Swaps left and right when needed and marks the result as absolute, so drawText does not
    // mirror it a second time.
    const auto align = [&](Qt::Alignment a) {
        return QStyle::visualAlignment(dir, a);
    };
    const Qt::Alignment lead = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment trail = Qt::AlignRight | Qt::AlignVCenter;

    p.setPen(QPen(QColor::fromRgba(orders_color::Neutral), 1));
    p.setBrush(QColor::fromRgba(orders_color::Panel));
    p.drawRoundedRect(QRectF(all).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    QFont base = font();
    base.setPixelSize(15);
    QFont bold = base;
    bold.setWeight(QFont::Bold);
    QFont small = base;
    small.setPixelSize(13);
    // DejaVu's digits are all one width, so the times line up without a font feature.
    const QFont &tab = base;
    const QColor divider = QColor::fromRgba(orders_color::Neutral);

    // Text too long for its cell ends in an ellipsis, measured with the same font it is drawn in;
    // without this it would be cut off at the edge of the cell.
    const auto text =
        [&](const QRect &r, const QString &s, const QFont &f, const QColor &c, Qt::Alignment a) {
            p.setFont(f);
            p.setPen(c);
            const QRect v = vis(r);
            p.drawText(v, int(align(a)), QFontMetrics(f).elidedText(s, Qt::ElideRight, v.width()));
        };
    const auto chevron = [&](const QRect &r) {
        const QRect v = vis(r);
        QPainterPath path;
        const QPointF c = v.center();
        // `vis` moves the chevron's box but does not turn what is drawn in it, so the sign makes
        // the arrow point the other way.
        const double d = dir == Qt::RightToLeft ? -1 : 1;
        path.moveTo(c.x() - 3 * d, c.y() - 6);
        path.lineTo(c.x() + 3 * d, c.y());
        path.lineTo(c.x() - 3 * d, c.y() + 6);
        p.setPen(QPen(grey(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    };
    // The icon takes 16 pixels and a gap of 6, so the label starts at 22. The narrow form counts
    // on the same 22 when it measures the status.
    const auto statusAt = [&](const QRect &r, const OrdersTag &tag) {
        const QRect iconBox(r.left(), r.center().y() - 8, 16, 16);
        paintOrdersIcon(p, tag.icon, QRectF(vis(iconBox)), tag.color);
        text(r.adjusted(22, 0, 0, 0), tag.label, base, tag.color, lead);
    };

    const bool isWide = wide();
    const int w = all.width();
    if (isWide) {
        // # 72, Table 130, Status 140, Time 110, Items the rest, Total 170, chevron 28.
        const int x0 = 16;
        const int fixed = 72 + 130 + 140 + 110 + 170 + 28;
        // The fixed columns take 650 pixels, and 16 and 8 are left free at the ends. At 800 the
        // items get 800 − 674 = 126 and the columns start at 16, 88, 218, 358, 468, 594 and 764.
        // At 720 there are still 46, just above the floor of 40.
        const int items = std::max(40, w - x0 - 8 - fixed);
        const QList<int> widths{72, 130, 140, 110, items, 170, 28};
        QList<int> xs;
        int x = x0;
        for (int cw : widths) {
            xs.append(x);
            x += cw;
        }
        const QRect headerRect(1, 1, w - 2, HeaderHeight);
        // The chevron column has no title, hence at most six; fewer headers leave columns untitled
        // instead of reading past the list. The total's title is set at the trailing side like the
        // figures under it.
        for (int c = 0; c < std::min<int>(6, int(m_headers.size())); ++c)
            text(QRect(xs[c], headerRect.top(), widths[c] - 8, HeaderHeight),
                 m_headers[c],
                 small,
                 grey(),
                 c == 5 ? trail : lead);
        p.fillRect(QRect(1, HeaderHeight + 1, w - 2, 1), divider);
        for (int i = 0; i < m_rows.size(); ++i) {
            const QRect r = rowRect(i);
            // Rows outside the area to be redrawn are skipped, so scrolling a long list does not
            // draw it in full each time.
            if (!r.intersects(event->rect()))
                continue;
            if (i > 0)
                p.fillRect(QRect(1, r.top() - 1, w - 2, 1), divider);
            const OrderRow &row = m_rows[i];
            if (row.accent.alpha() > 0)
                p.fillRect(vis(QRect(1, r.top(), 4, r.height())), row.accent);
            const auto cell = [&](int c) {
                return QRect(xs[c], r.top(), widths[c] - 8, r.height());
            };
            text(cell(0), row.number, bold, Qt::white, lead);
            text(cell(1), row.where, base, Qt::white, lead);
            statusAt(cell(2), row.status);
            text(cell(3), row.timing.text, tab, row.timing.color, lead);
            text(cell(4), row.items, base, grey(), lead);
            const QRect total = cell(5);
            text(QRect(total.left(), r.top() + 6, total.width(), 24),
                 row.total,
                 bold,
                 Qt::white,
                 trail);
            text(QRect(total.left(), r.top() + 28, total.width(), 20),
                 row.dueOrPaid,
                 small,
                 row.dueOrPaidColor,
                 trail);
            chevron(QRect(xs[6], r.top(), 28, r.height()));
        }
    } else {
        for (int i = 0; i < m_rows.size(); ++i) {
            const QRect r = rowRect(i);
            if (!r.intersects(event->rect()))
                continue;
            if (i > 0)
                p.fillRect(QRect(1, r.top() - 1, w - 2, 1), divider);
            const OrderRow &row = m_rows[i];
            if (row.accent.alpha() > 0)
                p.fillRect(vis(QRect(1, r.top(), 4, r.height())), row.accent);
            const int left = 14;
            // Leaves the last 36 pixels to the chevron, whose box begins at w − 32.
            const int right = w - 36;
            const int lineH = 22;
            const int y1 = r.top() + 6;
            const int numberW = QFontMetrics(bold).horizontalAdvance(row.number) + 10;
            // The total gets the width it needs, but at least 40 pixels are held back for the
            // place. With w = 360 and a number 50 wide the total may take up to 324 − 14 − 50 − 40
            // = 220, which leaves the place 32 after its gap of 8.
            const int totalW = std::min(right - left - numberW - 40,
                                        QFontMetrics(bold).horizontalAdvance(row.total) + 4);
            text(QRect(left, y1, numberW, lineH), row.number, bold, Qt::white, lead);
            text(QRect(left + numberW, y1, right - left - numberW - totalW - 8, lineH),
                 row.where,
                 base,
                 Qt::white,
                 lead);
            text(QRect(right - totalW, y1, totalW, lineH), row.total, bold, Qt::white, trail);
            const int y2 = y1 + lineH + 2;
            // The label starts 22 in, as in statusAt; the 4 spare pixels keep a label that just
            // fits from ending in an ellipsis.
            const int statusW = 22 + QFontMetrics(base).horizontalAdvance(row.status.label) + 4;
            statusAt(QRect(left, y2, statusW, lineH), row.status);
            text(QRect(left + statusW + 10, y2, right - left - statusW - 10, lineH),
                 row.timing.text,
                 tab,
                 row.timing.color,
                 lead);
            const int y3 = y2 + lineH + 2;
            // The sum due is measured first and the items get the rest, so a long list of dishes
            // is shortened before the money is.
            const int dueW = QFontMetrics(small).horizontalAdvance(row.dueOrPaid) + 4;
            text(QRect(left, y3, right - left - dueW - 8, lineH), row.items, base, grey(), lead);
            text(QRect(right - dueW, y3, dueW, lineH),
                 row.dueOrPaid,
                 small,
                 row.dueOrPaidColor,
                 trail);
            chevron(QRect(w - 32, r.top(), 28, r.height()));
        }
    }
}

// ---- The order dialog

QWidget *orderDialogContent(const object &order, const OrdersRowContext &c)
{
    // `c.t` must be set, as rowContext does; `c.menu` may be null. The content is built for the
    // state of the order at this moment, and each button closes the dialog with a word that
    // openOrder acts on.
    const OrdersL &t = *c.t;
    const OrderTiming timing = orderTiming(order, c.now);
    const std::optional<QDateTime> created = ordersTime(order, "createdAt");
    const OrderBalance balance = orderBalance(order);
    // This flag decides the payment pill, the lines with amounts, the hint and most of the
    // buttons. It comes from the same orderBalance that `complete` asks, so the dialog and the
    // action judge by one rule.
    const bool unpaid = !balance.paidUp;
    const bool heldCourse = member(order, "heldCourse") != nullptr;
    const qint64 total = balance.total;
    const qint64 prepaid = json::shownMoney(order, "prepaid");
    const QString tableId = stringOf(order, "tableId");
    // "add" is offered only for a table the menu has, since openOrder looks the table up there to
    // open the till on it.
    const bool tableFound = [&] {
        if (tableId.isEmpty() || !c.menu)
            return false;
        for (const MenuTable &table : c.menu->tables)
            if (table.id == tableId)
                return true;
        return false;
    }();
    const bool ready = stringOf(order, "status") == QLatin1String("ready");

    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("orderDialog"));
    auto *v = new QVBoxLayout(root);
    v->setContentsMargins(20, 8, 20, 20);
    v->setSpacing(12);

    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    QList<OrdersTag> tags{orderStatusTag(order, t), paymentTag(!unpaid, t)};
    if (timing.countdown)
        tags.append(
            {timing.overdue ? OrdersIcon::alarm : OrdersIcon::clock, timing.text, timing.color});
    // Only a JSON true counts; a number or a text under this key adds no pill.
    if (const value *priority = member(order, "priority");
        priority && priority->is_bool() && priority->get_bool())
        tags.append({OrdersIcon::priority, t.outOfTurn, QColor::fromRgba(orders_color::Yellow)});
    col->addWidget(pillRow(tags));
    if (created) {
        // Day, month, hour and minute are filled up to two digits, so 5 March at 9:04 reads "05.03
        // 09:04". The year is left out.
        const auto two = [](int n) {
            return QString::number(n).rightJustified(2, QLatin1Char('0'));
        };
        QString opened
            = fmt(t.openedAt,
                  {{QStringLiteral("time"),
                    two(created->date().day()) + QLatin1Char('.') + two(created->date().month())
                        + QLatin1Char(' ') + two(created->time().hour()) + QLatin1Char(':')
                        + two(created->time().minute())}});
        for (const char *key : {"waiterName", "customerName"})
            if (const QString who = ordersName(order, key, c.language); member(order, key))
                opened += QStringLiteral(" · ") + who;
        col->addWidget(textLabel(opened, 14, grey()));
    }
    if (const value *items = member(order, "items"); items && items->is_array())
        for (const value &entry : items->get_array()) {
            if (!entry.is_object())
                continue;
            const object &item = entry.get_object();
            col->addWidget(textLabel(orderItemText(item, c), 16, Qt::white));
            // Each modifier gets a line of its own under its item, marked with "+ "; entries that
            // are not objects are passed over.
            if (const value *mods = member(item, "modifiers"); mods && mods->is_array())
                for (const value &m : mods->get_array())
                    if (m.is_object())
                        col->addWidget(textLabel(
                            QStringLiteral("+ ") + ordersName(m.get_object(), "name", c.language),
                            14,
                            grey()));
            if (const QString note = stringOf(item, "note"); !note.isEmpty())
                col->addWidget(textLabel(note, 14, grey()));
        }
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setStyleSheet(
        QStringLiteral("background: %1;").arg(rgbaCss(QColor::fromRgba(orders_color::Neutral))));
    col->addWidget(line);
    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(textLabel(t.columnTotal, 17, Qt::white, QFont::Bold, false));
    totalRow->addStretch();
    QLabel *amount = textLabel(ordersMoney(total, c.currency()), 17, Qt::white, QFont::Bold, false);
    amount->setObjectName(QStringLiteral("orderTotal"));
    totalRow->addWidget(amount);
    col->addLayout(totalRow);
    const Qt::Alignment trailing = Qt::AlignTrailing | Qt::AlignVCenter;
    // The total above is the full sum, so the prepaid part is listed to explain a smaller due: a
    // total of 50 000 with 20 000 prepaid and nothing else paid leaves 30 000.
    if (unpaid && prepaid > 0) {
        QLabel *l = textLabel(
            fmt(t.prepaidAmount, {{QStringLiteral("amount"), formatMoney(prepaid)}}), 14, grey());
        l->setAlignment(trailing);
        col->addWidget(l);
    }
    if (unpaid) {
        QLabel *l
            = textLabel(fmt(t.dueAmount, {{QStringLiteral("amount"), formatMoney(balance.due)}}),
                        15,
                        QColor::fromRgba(orders_color::Yellow),
                        QFont::DemiBold);
        l->setAlignment(trailing);
        col->addWidget(l);
    }
    // Only the body scrolls. The hint and the buttons are added to the outer layout below, so a
    // long order does not push them out of sight.
    auto *scroll = new QScrollArea;
    scroll->setWidget(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->addWidget(scroll, 1);

    QString hint;
    // An unpaid order is told to pay first, even if the kitchen is done with it. A paid one gets
    // the note on refunds, with the wait for the kitchen before it while it is not ready.
    if (unpaid)
        hint = t.unpaidPayFirst;
    else if (!ready)
        hint = t.paidWaitForKitchen + QLatin1Char(' ') + t.refundWhere;
    else
        hint = t.refundWhere;
    QLabel *hintLabel = textLabel(hint, 14, grey());
    hintLabel->setObjectName(QStringLiteral("orderHint"));
    v->addWidget(hintLabel);
    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(10);
    // The action needs the button itself, since closeModalWith finds the dialog through it, so the
    // button is made with an empty action first. The word must be one openOrder knows, and it also
    // ends the object's name.
    const auto add = [&](const QString &label, const QString &word, bool primary) {
        KitButton *b = actionButton(label, primary, false, {});
        b->setObjectName(QStringLiteral("orderAction_") + word);
        QPointer<KitButton> guard(b);
        b->setAction([guard, word] {
            if (guard)
                closeModalWith(guard.data(), word);
        });
        buttons->addWidget(b);
    };
    // An unpaid order at a known table with a held course shows add, course, prepay, pay and
    // close. One that is paid and ready, with no held course, shows complete and close.
    if (unpaid && tableFound)
        add(t.addToOrder, QStringLiteral("add"), false);
    if (heldCourse)
        add(fmt(t.fireCourse, {{QStringLiteral("n"), numberText(order, "heldCourse")}}),
            QStringLiteral("course"),
            false);
    if (unpaid) {
        add(t.prepayment, QStringLiteral("prepay"), false);
        // The label follows what settle will do: for an order at a table it closes the bill of the
        // whole table, not just this order.
        add(tableId.isEmpty() ? t.pay : t.closeTableBill, QStringLiteral("pay"), true);
    }
    if (!unpaid && ready)
        add(tableId.isEmpty() ? t.handOutOrder : t.completeOrder, QStringLiteral("complete"), true);
    add(t.close, QStringLiteral("close"), false);
    v->addLayout(buttons);
    return root;
}

// ---- Unpaid checks

namespace {

// One tappable line for an unpaid check. It paints no background of its own, so the panel behind
// it shows through, and it holds what to do on a tap as a function given by the table.
class UnpaidRow final : public QWidget
{
public:
    UnpaidRow(const object &check, const OrdersRowContext &c, std::function<void()> onTap)
        : m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("unpaidRow"));
        setMinimumHeight(56);
        setCursor(Qt::PointingHandCursor);
        const OrdersL &t = *c.t;
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 12, 8);
        row->setSpacing(10);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(2);
        auto *first = new QHBoxLayout;
        first->addWidget(textLabel(
            QStringLiteral("№ ") + numberText(check, "number"), 16, Qt::white, QFont::Bold, false));
        QLabel *table = textLabel(checkTable(check, c), 16, Qt::white, QFont::Normal, false);
        table->setObjectName(QStringLiteral("unpaidTable"));
        first->addWidget(table, 1);
        first->addWidget(textLabel(ordersMoney(json::shownMoney(check, "total"), c.currency()),
                                   16,
                                   Qt::white,
                                   QFont::Bold,
                                   false));
        lines->addLayout(first);
        auto *second = new QHBoxLayout;
        second->setSpacing(6);
        second->addWidget(
            new IconView(OrdersIcon::noMoney, QColor::fromRgba(orders_color::Yellow), 16));
        QString status = t.unpaid;
        if (const auto opened = ordersTime(check, "openedAt"))
            status += QStringLiteral(" · ") + fmtDateTime(*opened);
        second->addWidget(
            textLabel(status, 14, QColor::fromRgba(orders_color::Yellow), QFont::Normal, false), 1);
        lines->addLayout(second);
        QLabel *items = textLabel(checkItemsLine(check, c), 14, grey(), QFont::Normal, false);
        items->setMinimumWidth(40);
        // A label that does not wrap would ask for the full width of its text and so widen the
        // row. Ignored lets the layout make it narrower, down to the 40 pixels set above.
        items->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        lines->addWidget(items);
        row->addLayout(lines, 1);
        row->addWidget(new IconView(OrdersIcon::none, grey(), 16));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // visualRect puts the 4 pixel bar at the right edge in right-to-left languages.
        p.fillRect(QStyle::visualRect(layoutDirection(), rect(), QRect(0, 0, 4, height())),
                   QColor::fromRgba(orders_color::Yellow));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the widget that was pressed, even when the pointer has left it,
        // so the position is tested: sliding off the row calls the tap off.
        if (rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

class UnpaidPanel final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(orders_color::Neutral), 1));
        p.setBrush(QColor::fromRgba(orders_color::Panel));
        // Drawn in by half a pixel, the 1 pixel frame covers whole pixels instead of being spread
        // over two.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

} // namespace

QWidget *unpaidTable(const std::vector<object> &checks,
                     const OrdersRowContext &c,
                     std::function<void(const object &)> open)
{
    auto *panel = new UnpaidPanel;
    panel->setObjectName(QStringLiteral("unpaidChecks"));
    auto *column = new QVBoxLayout(panel);
    // The margin of 1 keeps the rows and their yellow bars off the panel's frame.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    for (std::size_t i = 0; i < checks.size(); ++i) {
        if (i > 0) {
            auto *divider = new QWidget;
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background: %1;")
                                       .arg(rgbaCss(QColor::fromRgba(orders_color::Neutral))));
            column->addWidget(divider);
        }
        // Each row's handler holds its own copy of the check and of `open`, so the panel does not
        // depend on the `checks` vector after this function has returned.
        const object check = checks[i];
        column->addWidget(new UnpaidRow(check, c, [open, check] {
            if (open)
                open(check);
        }));
    }
    return panel;
}

// Like the order's dialog it ends in words, here "pay", "cancel" and "close" for openUnpaidCheck.
// `c.t` must be set here too.
QWidget *checkDialogContent(const object &check, const OrdersRowContext &c)
{
    const OrdersL &t = *c.t;
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("checkDialog"));
    auto *v = new QVBoxLayout(root);
    v->setContentsMargins(20, 8, 20, 20);
    v->setSpacing(10);
    // Both pills are fixed and not read from the check: the dialog is meant for checks that are
    // completed but not paid.
    v->addWidget(pillRow({paymentTag(false, t), {OrdersIcon::check, t.completed, grey()}}));
    if (const auto opened = ordersTime(check, "openedAt"))
        v->addWidget(textLabel(fmtDateTime(*opened), 14, grey()));
    v->addWidget(textLabel(t.unpaidHelp, 14, grey()));
    if (const value *items = member(check, "items"); items && items->is_array())
        for (const value &item : items->get_array())
            if (item.is_object())
                v->addWidget(textLabel(orderItemText(item.get_object(), c), 16, Qt::white));
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setStyleSheet(
        QStringLiteral("background: %1;").arg(rgbaCss(QColor::fromRgba(orders_color::Neutral))));
    v->addWidget(line);
    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(textLabel(t.columnTotal, 17, Qt::white, QFont::Bold, false));
    totalRow->addStretch();
    totalRow->addWidget(textLabel(ordersMoney(json::shownMoney(check, "total"), c.currency()),
                                  17,
                                  Qt::white,
                                  QFont::Bold,
                                  false));
    v->addLayout(totalRow);
    const auto add = [&](const QString &label, const QString &word, bool primary, bool danger) {
        KitButton *b = actionButton(label, primary, false, {});
        // Here danger turns just the text red and keeps the plain fill. Passing it on to
        // actionButton would give the outlined form the cards use, so false goes there instead.
        if (danger) {
            KitButton::Look look = b->look();
            look.text = QColor::fromRgba(orders_color::Red);
            b->setLook(look);
        }
        b->setObjectName(QStringLiteral("checkAction_") + word);
        QPointer<KitButton> guard(b);
        b->setAction([guard, word] {
            if (guard)
                closeModalWith(guard.data(), word);
        });
        v->addWidget(b);
    };
    add(t.pay, QStringLiteral("pay"), true, false);
    add(t.cancelOrder, QStringLiteral("cancel"), false, true);
    add(t.close, QStringLiteral("close"), false, false);
    return root;
}

// ---- The program's prompts

namespace {

// The prompts used when none are given, shown over the screen itself. The state shares ownership
// of this object, so it refers to the screen by a QPointer; with the screen gone each method ends
// with an empty answer or does nothing.
class WidgetOrdersPrompts final : public OrdersPrompts
{
public:
    explicit WidgetOrdersPrompts(OrdersScreen *screen)
        : m_screen(screen)
    {}

    QCoro::Task<std::optional<QString>> orderDialog(object order) override
    {
        std::optional<QString> word = co_await rowDialog(order, &orderDialogContent, &orderWhere);
        co_return word;
    }

    QCoro::Task<> openTill(std::optional<MenuTable> table) override
    {
        QPointer<OrdersScreen> screen = m_screen;
        if (!screen)
            co_return;
        TillScreenArgs args;
        args.table = std::move(table);
        // The api and the user are copied out of the state first, so the till does not depend on
        // this screen's members while it is open.
        const TovuApi api = screen->state().api();
        const RosterUser user = screen->state().user();
        co_await openTillScreen(screen, api, user, args);
    }

    QCoro::Task<bool> confirm(QString title,
                              QString message,
                              QString confirmLabel,
                              QString cancelLabel,
                              bool danger) override
    {
        QPointer<OrdersScreen> screen = m_screen;
        if (!screen)
            co_return false;
        ConfirmOptions options;
        options.cancelLabel = cancelLabel;
        options.danger = danger;
        // confirmAction takes its texts in another order than this method does: the button, the
        // message, then the title. All are QString, so a mix-up would still build.
        const bool yes = co_await confirmAction(screen, confirmLabel, message, title, options);
        co_return yes;
    }

    void toast(const QString &text, ToastKind kind) override
    {
        if (m_screen)
            showTovuToast(m_screen, text, ToastOptions{.kind = kind});
    }

    QCoro::Task<std::optional<QString>> checkDialog(object check) override
    {
        std::optional<QString> word = co_await rowDialog(check, &checkDialogContent, &checkTable);
        co_return word;
    }

    void closeWithBanquet(object banquet) override
    {
        if (!m_screen)
            return;
        // The route's result is a std::any that holds a JSON object by value; the code that opened
        // the screen has to ask for that very type. The footer closes the route without a result,
        // and so the two can be told apart.
        if (Navigator *navigator = Navigator::of(m_screen))
            navigator->closeRoute(m_screen, std::any(std::move(banquet)));
    }

private:
    using Content = QWidget *(*)(const object &, const OrdersRowContext &);
    using Place = QString (*)(const object &, const OrdersRowContext &);

    // A dialog of one row, 480 wide, titled "№ <number> · <place>" in the language shown; its
    // buttons close it with their word.
    QCoro::Task<std::optional<QString>> rowDialog(object row, Content content, Place place)
    {
        QPointer<OrdersScreen> screen = m_screen;
        if (!screen)
            co_return std::nullopt;
        // The builder and the title each ask for a new rowContext when they run, so they show the
        // language, menu and time of that moment. Both hold their own copy of the row and allow
        // for the screen having gone.
        ModalBuilder builder = [screen, row, content](QWidget *) -> QWidget * {
            if (!screen)
                return new QWidget;
            return content(row, screen->state().rowContext());
        };
        ModalOptions options;
        options.titleFor = [screen, row, place](const QWidget *) -> QString {
            if (!screen)
                return QString();
            return QStringLiteral("№ ") + numberText(row, "number") + QStringLiteral(" · ")
                   + place(row, screen->state().rowContext());
        };
        std::optional<QString> word
            = co_await showCenteredModal<QString>(screen, builder, 480, options);
        co_return word;
    }

    QPointer<OrdersScreen> m_screen;
};

} // namespace

// ---- The screen

OrdersScreen::OrdersScreen(TovuApi api,
                           RosterUser user,
                           int initialTab,
                           std::shared_ptr<OrdersPrompts> prompts,
                           std::shared_ptr<TillDialogs> dialogs,
                           QWidget *parent)
    : QWidget(parent)
    , m_tab(std::clamp(initialTab, 0, 2))
{
    // The order matters: the state comes before buildChrome, which reads its texts, and the chrome
    // before the first rebuild, which fills the tabs. The load starts last, when its `changed`
    // signals have someone to act on them.
    setObjectName(QStringLiteral("OrdersScreen"));
    if (!prompts)
        prompts = std::make_shared<WidgetOrdersPrompts>(this);
    if (!dialogs)
        dialogs = std::make_shared<WidgetTillDialogs>(this);
    m_state = new OrdersScreenState(
        std::move(api), std::move(user), std::move(prompts), std::move(dialogs), this);
    m_state->setBusyContext(this);
    buildChrome();
    connect(m_state, &OrdersScreenState::changed, this, &OrdersScreen::rebuild);
    m_repaint = new QTimer(this);
    // Times and countdowns move on without any new data, so the tab in view is rebuilt twice a
    // minute even when the store is quiet.
    m_repaint->setInterval(std::chrono::seconds(30));
    connect(m_repaint, &QTimer::timeout, this, &OrdersScreen::rebuild);
    m_repaint->start();
    rebuild();
    startTask(m_state->load());
}

OrdersScreen::~OrdersScreen() = default;

void OrdersScreen::setRepaintInterval(std::chrono::milliseconds interval)
{
    m_repaint->setInterval(interval);
    m_repaint->start();
}

void OrdersScreen::startTask(QCoro::Task<> task)
{
    startDetached(std::move(task));
}

// Makes the parts that stay for the life of the screen: bar, tabs, pages and footer. The tab
// buttons get no label and the pages no content here; rebuild supplies both.
void OrdersScreen::buildChrome()
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    QPointer<OrdersScreen> self(this);
    m_refresh = new SyncRefreshButton(m_state->texts().refresh, [self]() -> QCoro::Task<> {
        if (self)
            co_await self->state().load();
    });
    m_appBar = officeAppBar(m_state->texts().shiftOrders,
                            {new OfflineBadge(), m_refresh, officeLockAction(this)});
    v->addWidget(m_appBar);

    m_tabBar = new QWidget;
    m_tabBar->setObjectName(QStringLiteral("ordersTabs"));
    auto *tabs = new QHBoxLayout(m_tabBar);
    tabs->setContentsMargins(8, 0, 8, 0);
    tabs->setSpacing(0);
    for (int i = 0; i < 3; ++i) {
        KitButton::Look look;
        look.minHeight = 52;
        look.radius = 0;
        look.paddingH = 16;
        auto *tab = new KitButton(QString(), look, [self, i] {
            if (self)
                self->setCurrentTab(i);
        });
        tab->setObjectName(QStringLiteral("ordersTab%1").arg(i));
        m_tabButtons.append(tab);
        tabs->addWidget(tab, 1);
    }
    // This stretch is item 3 of the layout, after the three tabs. rebuild addresses it by that
    // number, so an item added before it would shift the meaning.
    tabs->addStretch(0);
    v->addWidget(m_tabBar);

    m_pages = new QStackedWidget;
    // Each tab has a scroll area of its own, so its content and its scroll position stay while
    // another tab is shown.
    for (int i = 0; i < 3; ++i) {
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QPalette page = scroll->viewport()->palette();
        page.setColor(QPalette::Window, QColor::fromRgba(palette::TillPage));
        scroll->viewport()->setPalette(page);
        scroll->viewport()->setAutoFillBackground(true);
        m_scrolls.append(scroll);
        m_pages->addWidget(scroll);
    }
    m_pages->setCurrentIndex(m_tab);
    v->addWidget(m_pages, 1);

    m_footer = officeFooterBar([self] {
        if (!self)
            return;
        if (Navigator *navigator = Navigator::of(self))
            navigator->closeRoute(self);
    });
    v->addWidget(m_footer);
}

// Covers only the texts outside the tabs. Tab labels and contents take theirs in rebuild, so both
// callers run that right after.
void OrdersScreen::refreshTexts()
{
    const OrdersL &t = m_state->texts();
    m_appBar->title()->setText(t.shiftOrders);
    m_refresh->setToolTip(t.refresh);
}

int OrdersScreen::currentTab() const
{
    return m_tab;
}

// A number outside the range goes to the nearest tab: 7 opens the third, −1 the first. The rebuild
// is needed because a hidden tab is empty or still shows what it held when last in view.
void OrdersScreen::setCurrentTab(int tab)
{
    m_tab = std::clamp(tab, 0, 2);
    m_pages->setCurrentIndex(m_tab);
    rebuild();
}

QStringList OrdersScreen::tabLabels() const
{
    QStringList labels;
    for (QAbstractButton *b : m_tabButtons)
        labels.append(static_cast<KitButton *>(b)->label());
    return labels;
}

// Null for a number outside the range and for a tab that has not been built yet, since `value`
// gives a null pointer instead of failing.
QWidget *OrdersScreen::tabContent(int tab) const
{
    return m_scrolls.value(tab) ? m_scrolls.value(tab)->widget() : nullptr;
}

// Null when the tab has not been built or lists no orders. The pointer is good until the next
// rebuild of that tab, which replaces the content.
OrdersTableView *OrdersScreen::ordersTable() const
{
    QWidget *content = tabContent(0);
    return content ? content->findChild<OrdersTableView *>() : nullptr;
}

// An empty list for a tab not built yet. As with the table, do not keep these pointers across a
// rebuild.
QList<OrdersCardView *> OrdersScreen::cards(int tab) const
{
    QWidget *content = tabContent(tab);
    return content ? content->findChildren<OrdersCardView *>() : QList<OrdersCardView *>();
}

void OrdersScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && m_state) {
        refreshTexts();
        rebuild();
    }
}

void OrdersScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(palette::TillPage));
}

void OrdersScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Made before it had a place in the window, the screen read its texts in the fallback
    // language: read them again in the window's.
    if (!m_shown) {
        m_shown = true;
        refreshTexts();
        rebuild();
    }
}

// Rebuilds only when the width crosses 600, since the cards choose their arrangement when they are
// made. From 650 to 900 the layouts just stretch, while from 610 to 590 the tab is built again.
void OrdersScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wideWindow = width() >= 600;
    if (wideWindow != m_wideWindow) {
        m_wideWindow = wideWindow;
        rebuild();
    }
}

// Three separate tests, so more than one can show. The spinner appears only while nothing is
// known, so a reload over existing rows stays calm; during a second try after a first failure,
// spinner and connection notice stand together. The empty notice needs a known list.
void OrdersScreen::addStatusTail(QVBoxLayout *column,
                                 bool known,
                                 bool empty,
                                 const QString &emptyText)
{
    const OrdersL &t = m_state->texts();
    if (m_state->loading() && !known) {
        auto *spinner = new KitSpinner(28, 3, grey());
        spinner->setObjectName(QStringLiteral("ordersSpinner"));
        column->addWidget(spinner, 0, Qt::AlignHCenter);
    }
    if (m_state->lastLoadFailed())
        column->addWidget(notice(OrdersIcon::cloudOff,
                                 QColor::fromRgba(orders_color::Yellow),
                                 t.noConnectionListsOnline));
    if (known && empty)
        column->addWidget(notice(OrdersIcon::info, grey(), emptyText));
}

namespace {

// The layout goes back through the reference argument, as the callers need it to add their parts;
// the page owns it.
QWidget *tabPage(QVBoxLayout *&column)
{
    auto *page = new QWidget;
    column = new QVBoxLayout(page);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    return page;
}

} // namespace

// Takes the list by value because its rows are moved into the table's tap handler in the end.
// Operations the server refused come first, then the queued ones, the active orders, and the
// unpaid checks.
QWidget *OrdersScreen::buildOrdersTab(std::optional<JsonList> list)
{
    QVBoxLayout *column = nullptr;
    QWidget *page = tabPage(column);
    const OrdersL &t = m_state->texts();
    // The outbox's rejected and queued operations come before the active orders.
    const OfflineStore &store = OfflineStore::instance();
    const JsonList rejected = store.rejected();
    if (!rejected.empty()) {
        column->addWidget(section(t.rejectedByServer));
        // The position counted here is what the card's buttons later pass to the store, so the
        // cards must follow the order of rejected().
        for (std::size_t i = 0; i < rejected.size(); ++i)
            column->addWidget(
                new OrdersCardView(m_state->rejectedCardFor(int(i), rejected[i]), m_wideWindow));
    }
    if (const int queued = store.pendingCount(); queued > 0) {
        column->addWidget(
            section(fmt(t.waitingToUpload, {{QStringLiteral("n"), QString::number(queued)}})));
        column->addWidget(notice(OrdersIcon::scheduleSend, grey(), t.salesUploadLater));
        for (const object &entry : store.pending())
            column->addWidget(new OrdersCardView(m_state->pendingCardFor(entry), m_wideWindow));
    }
    column->addWidget(section(t.activeOrders));
    // Both flags are worked out now, because the rows are moved out of `list` further down and
    // addStatusTail would then find it empty.
    const bool known = list.has_value();
    const bool empty = list && list->empty();
    if (list && !list->empty()) {
        // One context serves the whole table, so every row is timed against the same moment.
        const OrdersRowContext c = m_state->rowContext();
        QList<OrderRow> rows;
        rows.reserve(qsizetype(list->size()));
        for (const object &o : *list)
            rows.append(orderRow(o, c));
        auto *table = new OrdersTableView;
        table->setRows(std::move(rows),
                       {t.columnNumber,
                        t.columnTable,
                        t.columnStatus,
                        t.columnTime,
                        t.columnItems,
                        t.columnTotal});
        // Moved only after the rows have been made from the list. The shared copy belongs to this
        // table, so a tapped index opens the order that was drawn there, even if the store holds a
        // different list by then.
        auto orders = std::make_shared<JsonList>(std::move(*list));
        QPointer<OrdersScreen> self(this);
        connect(table, &OrdersTableView::rowTapped, this, [self, orders](int index) {
            if (self && index >= 0 && index < int(orders->size()))
                self->startTask(self->state().openOrder(orders->at(std::size_t(index))));
        });
        column->addWidget(table);
    }
    // The unpaid checks follow the active orders.
    if (!m_state->unpaidChecks().empty()) {
        column->addWidget(section(t.unpaidNotQueued));
        column->addWidget(
            notice(OrdersIcon::info, QColor::fromRgba(orders_color::Yellow), t.unpaidHelp));
        QPointer<OrdersScreen> self(this);
        column->addWidget(unpaidTable(
            m_state->unpaidChecks(), m_state->rowContext(), [self](const object &check) {
                if (self)
                    self->startTask(self->state().openUnpaidCheck(check));
            }));
    }
    addStatusTail(column, known, empty, t.noActiveOrders);
    column->addStretch();
    return page;
}

// Deliveries and banquets differ only in how a row becomes a card, so that step comes in as a
// pointer to a method of the state. An unknown list gives no cards and leaves the explanation to
// addStatusTail.
QWidget *OrdersScreen::buildCardsTab(
    const std::optional<JsonList> &list,
    OrdersCard (OrdersScreenState::*cardFor)(const boost::json::object &),
    const QString &emptyText)
{
    QVBoxLayout *column = nullptr;
    QWidget *page = tabPage(column);
    for (const object &row : list.value_or(JsonList{}))
        column->addWidget(new OrdersCardView((m_state->*cardFor)(row), m_wideWindow));
    addStatusTail(column, list.has_value(), list && list->empty(), emptyText);
    column->addStretch();
    return page;
}

QWidget *OrdersScreen::buildDeliveriesTab()
{
    return buildCardsTab(m_state->deliveries(),
                         &OrdersScreenState::deliveryCardFor,
                         m_state->texts().noOpenDeliveries);
}

QWidget *OrdersScreen::buildBanquetsTab()
{
    return buildCardsTab(
        m_state->banquets(), &OrdersScreenState::banquetCardFor, m_state->texts().noBanquets);
}

// Updates the labels and makes the content of the tab in view from scratch. It runs on every
// `changed`, on the timer, on a change of tab or language and when the width crosses the limit, so
// nothing outside may hold on to the widgets of a tab.
void OrdersScreen::rebuild()
{
    ++m_rebuilds;
    // The store's view of the orders is computed once a rebuild.
    std::optional<JsonList> orders = m_state->orders();
    for (int i = 0; i < m_tabButtons.size(); ++i) {
        auto *tab = static_cast<KitButton *>(m_tabButtons[i]);
        // The first label uses the list already at hand; tabLabel would ask the store for it
        // again.
        tab->setLabel(i == 0 ? m_state->ordersTabLabel(orders)
                             : m_state->tabLabel(OrdersScreenState::Tab(i)));
        KitButton::Look look = tab->look();
        look.text = i == m_tab ? QColor(Qt::white) : grey();
        look.fill = i == m_tab ? QColor::fromRgba(0x33FFFFFF) : QColor(Qt::transparent);
        tab->setLook(look);
    }
    if (QBoxLayout *tabs = qobject_cast<QBoxLayout *>(m_tabBar->layout())) {
        // Shared widths from 600 up, else the tabs at the leading edge.
        for (int i = 0; i < 3; ++i)
            tabs->setStretch(i, m_wideWindow ? 1 : 0);
        tabs->setStretch(3, m_wideWindow ? 0 : 1);
    }
    // Only the tab in view is built now; the others when they come into view.
    QScrollArea *scroll = m_scrolls[m_tab];
    // Read before setWidget, which deletes the old content along with its height. Put back
    // afterwards, the value keeps the cashier's place in the list; Qt limits it to the new range
    // if the content has become shorter.
    const int at = scroll->verticalScrollBar()->value();
    // The list is given away here, which is possible because the labels above were the last to
    // need it.
    QWidget *content = m_tab == 0   ? buildOrdersTab(std::move(orders))
                       : m_tab == 1 ? buildDeliveriesTab()
                                    : buildBanquetsTab();
    scroll->setWidget(content);
    scroll->verticalScrollBar()->setValue(at);
}

} // namespace tovu
