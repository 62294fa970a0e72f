#pragma once

// The offline store: the one application-wide object that keeps what the till needs to work
// without the server, for the location the device is paired with. It caches the server's data in
// memory and in the preference store, syncs it, and owns the outbox: every sale, cash operation,
// status change and pre-check is appended there, persisted, and replayed to the server in order.

#include "api.h"
#include "api_menu.h"
#include "api_records.h"
#include "offline_overlays.h"
#include "order_counter.h"
#include "outbox_journal.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <boost/json.hpp>

#include <chrono>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class QTimer;

namespace tovu {

class PreferenceStore;

using JsonList = std::vector<boost::json::object>;

namespace detail {

// One run of work whose result several callers wait for: the first caller starts it, later
// callers get the same run until it completes.
template<typename T>
class SharedRun
{
    struct State
    {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    static SharedRun start(QCoro::Task<T> task)
    {
        SharedRun run;
        run.m_state = std::make_shared<State>();
        drive(std::move(task), run.m_state);
        return run;
    }

    bool done() const { return m_state->done; }
    bool sameAs(const SharedRun &other) const { return m_state == other.m_state; }

    struct Awaiter
    {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        T await_resume()
        {
            if (state->error)
                std::rethrow_exception(state->error);
            return *state->value;
        }
    };
    Awaiter wait() const { return Awaiter{m_state}; }

private:
    static QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            state->value = co_await std::move(task);
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
        auto waiters = std::move(state->waiters);
        for (auto h : waiters)
            h.resume();
    }

    std::shared_ptr<State> m_state;
};

struct Done
{
};

// The outbox's entries, each with its JSON text, made once when the entry is added or changed:
// a whole copy of the queue is written from the texts, and its entries rarely change. Entries
// change only through these operations, which keep the texts.
//
// The preference copy keeps each entry as a row of its own, numbered in arrival order: the
// entries are always the rows first .. first + size - 1, as entries leave only at the head. The
// queue notes the rows added or replaced since the copy last took them.
class OutboxQueue final
{
public:
    OutboxQueue() = default;
    OutboxQueue(JsonList entries, qint64 firstRow);

    const JsonList &entries() const { return m_entries; }
    JsonList::const_iterator begin() const { return m_entries.begin(); }
    JsonList::const_iterator end() const { return m_entries.end(); }
    bool empty() const { return m_entries.empty(); }
    size_t size() const { return m_entries.size(); }
    const boost::json::object &front() const { return m_entries.front(); }

    void push_back(boost::json::object entry);
    void pop_front();
    void setFront(boost::json::object entry);
    // Appends the JSON array of the entries.
    void appendTo(std::string &out) const;

    qint64 firstRow() const { return m_firstRow; }
    qint64 endRow() const { return m_firstRow + qint64(m_entries.size()); }
    // The text of the entry in the row (one of firstRow .. endRow - 1).
    const std::string &rowText(qint64 row) const { return m_texts[size_t(row - m_firstRow)]; }
    // Rows added or replaced since `rowsTaken`; some may have left the queue since.
    const std::set<qint64> &changedRows() const { return m_changedRows; }
    void rowsTaken() { m_changedRows.clear(); }
    void rowChanged(qint64 row) { m_changedRows.insert(row); }

private:
    JsonList m_entries;
    std::deque<std::string> m_texts; // of m_entries, in step
    qint64 m_firstRow = 0;
    std::set<qint64> m_changedRows;
};

} // namespace detail

// What the store needs of the LAN hub: it hands over its outbox when the server cannot take it,
// asks for the hub's state when a fetch from the server failed, and stops the hub on `clear`.
class LanHubLink
{
public:
    virtual ~LanHubLink() = default;
    // A copy of the whole outbox; not waited for.
    virtual void pushPending(boost::json::array outbox) = 0;
    // Asks the hub for its state and applies it; true when a hub answered.
    virtual QCoro::Task<bool> tryLan() = 0;
    virtual void stop() = 0;
};

// The store's change-event listener. Started by `start`; runs the change callback at once and on
// every change event or polling tick.
class StoreLiveListener
{
public:
    virtual ~StoreLiveListener() = default;
    virtual void stop() = 0;
};

using StoreLiveListenerFactory
    = std::function<std::unique_ptr<StoreLiveListener>(const QString &locationId,
                                                       std::chrono::milliseconds fallbackPeriod,
                                                       std::function<QCoro::Task<>()> onChange)>;

// Parameters of the enqueue operations with many inputs.
struct CloseTabOp
{
    QString clientUuid;
    QString tableId;
    QString userId;
    boost::json::array payments;
    qint64 total = 0;
    qint64 tip = 0;
    qint64 serviceCharge = 0;
    QStringList expectOrderIds;
    QStringList expectClientUuids;
    // What the payments fall short of the due by rounding; stored only when above 0.
    qint64 rounding = 0;
};

struct CancelOrderOp
{
    QString orderRef;
    QString cancelReason;
    std::optional<QString> tableId;
    qint64 total = 0;
};

struct FireCourseOp
{
    int course = 0;
    boost::json::array items;
    QString orderRef;
    QString tableId;
    QString userId;
};

struct PayGuestOp
{
    qint64 amount = 0;
    QString clientUuid;
    QStringList expectClientUuids;
    QStringList expectOrderIds;
    int guest = 0;
    boost::json::array payments;
    QString tableId;
    QString userId;
    // The payment's rounding; sent only when above 0.
    qint64 rounding = 0;
    // The service charge on the share, within the payments; sent only when above 0.
    qint64 serviceCharge = 0;
};

struct MergeOp
{
    QString orderRef; // the target order
    QString fromTableId;
    boost::json::array items;
    QString sourceRef;
    QString tableId;
    QString userId;
};

struct MoveItemOp
{
    QString tableId;
    boost::json::object item; // carries the item's `id`
    QString orderRef;
    QString targetTableId;
    QString targetTableName;
    QString userId;
};

struct RefundOp
{
    qint64 amount = 0;
    QString clientUuid;
    QString method;
    qint64 number = 0;
    QString orderId;
    QString reason;
    QString userId;
};

// How the server took one replayed entry.
enum class ReplayOutcome {
    Delivered,
    Refused,   // ApiRejected: status, error text, code
    Failed,    // no answer, a time-out, 500 and above, an answer that cannot be decoded
    Malformed, // the entry lacks a key of its own that its request needs
};

struct ReplayResult
{
    ReplayOutcome outcome = ReplayOutcome::Failed;
    int status = 0;
    std::optional<QString> error;
    std::optional<QString> code;
    QString text;                      // the failure's text
    std::optional<qint64> orderNumber; // the number a delivered order got from the server
};

class OfflineStore final : public QObject
{
    Q_OBJECT
public:
    // The single store, made on first use.
    static OfflineStore &instance();
    // The single store when one was made, else nullptr (for teardown, which must not make one).
    static OfflineStore *existing() { return s_instance; }
    // Tests: drop the current store; the next instance() makes a fresh one.
    static void resetInstanceForTests();
    // Drops the key of the sign-in just made, which otherwise is kept for a few seconds.
    static void forgetRecentPinKey();
    // Tests: a store of its own beside the single one (two tills in one process), on the given
    // preferences, its journal stored under `journalName` instead of the location id.
    static std::unique_ptr<OfflineStore> createForTests(PreferenceStore *prefs,
                                                        QString journalName);

    ~OfflineStore() override;

    // ---- State that screens read (and never write) ----
    const std::optional<QString> &locationId() const { return m_locationId; }
    // The parsed menu feed; none until a feed has been loaded or fetched.
    const std::optional<Menu> &menu() const { return m_menu; }
    bool online() const { return m_online; }
    bool deviceUnlinked() const { return m_deviceUnlinked; }
    bool ordersLive() const { return m_ordersLive; }
    bool tablesLive() const { return m_tablesLive; }
    const std::optional<boost::json::object> &tablesRaw() const { return m_tablesRaw; }
    const TableFloorSummary &tableSummary() const { return m_tableSummary; }
    const std::optional<boost::json::object> &shift() const { return m_shift; }
    const JsonList &outbox() const { return m_outbox->entries(); }
    const std::optional<QDateTime> &syncedAt() const { return m_syncedAt; }
    // True while the sync timer runs.
    bool started() const;

    // ---- Start, clear, unlink ----
    // Loads the location's caches, starts the sync timer and the change listener; completes
    // without waiting for the first sync. Starting the location already started does nothing.
    QCoro::Task<> start(QString locationId);
    // Forgets the location's caches (its queues stay stored) and returns to not started.
    QCoro::Task<> clear();
    void markDeviceUnlinked();

    // ---- Sync and refresh ----
    // The running sync, or a new one: menu feed (with its entity tag), open shift, messages,
    // active orders, then the replay.
    QCoro::Task<> sync();
    // Waits for the running sync, then runs a fresh one.
    QCoro::Task<> syncNow();
    // Replay, then a fresh sync and both refreshes together.
    QCoro::Task<> refreshAll();
    QCoro::Task<> refreshOrders();
    QCoro::Task<> refreshTables();
    // Refreshes a named list with `call`, made on a client for the store's location. True when
    // the call succeeded with a list of objects (changed or not); false on a failure or when the
    // location changed meanwhile. Calls for a name while its fetch runs share that fetch.
    using ListCall = std::function<QCoro::Task<boost::json::array>(TovuApi api)>;
    QCoro::Task<bool> refreshList(QString name, ListCall call);
    // The named list from memory, else from its preference key; none when never stored.
    std::optional<JsonList> cachedList(const QString &name);
    // Applies `change` to a copy of the list (empty when none) and keeps the result.
    void patchList(const QString &name, const std::function<JsonList(JsonList)> &change);
    // Keeps a tab that a screen fetched itself as the list "tab.<tableId>", unless a fetch of
    // that tab runs.
    void rememberTab(const QString &tableId, boost::json::object tab);
    void removeOrder(const QString &orderId);
    // Stops (flag set) or releases a product in the loaded menu's stop list; memory only.
    void setStopped(const QString &productId, bool stopped);
    // Cached active orders in status "new" that came from elsewhere than a till.
    int newOrders() const;
    // Tests: replaces the messages step of the sync.
    void setMessagesSync(std::function<QCoro::Task<>()> step);

    // ---- Views with the queued operations applied (computed on every read, never stored) ----
    // The active orders as if the outbox had been delivered: status changes, cancellations,
    // course firings, merges and item moves.
    JsonList activeOrders() const;
    // The tables summary with queued new orders on their tables and the rows of tables touched
    // by moves, merges, cancellations, guest payments and bill closes rebuilt from their tabs.
    TableFloorSummary tables() const;
    // The client id of every outbox entry in queue order (also those the hub already holds).
    QStringList queuedIds() const;
    // The last tab kept for the table, or none.
    std::optional<boost::json::object> cachedTab(const QString &tableId) const;
    // The table's tab (the cached one unless `base` is given) with this till's queued operations
    // applied and `offline` set; none for a free table.
    std::optional<boost::json::object> offlineTab(const QString &tableId,
                                                  std::optional<boost::json::object> base
                                                  = std::nullopt) const;

    // ---- Staff messages ----
    // The user whose messages the cache holds. A different user empties the shown list and
    // fetches theirs (not waited for).
    QCoro::Task<> setMessagesUser(QString userId);
    const std::optional<QString> &messagesUser() const { return m_messagesUser; }
    // The staff messages and the release notes, newest first.
    JsonList messages() const;
    int unreadMessages() const;
    // Marks the messages read at once; staff messages' marks go to the server for `userId`, and
    // wait for the next sync when it cannot be reached. Release notes stay on the device.
    QCoro::Task<> markMessagesRead(QStringList ids, TovuApi api, QString userId);
    // The read marks of each user that still wait for the server.
    QHash<QString, QSet<QString>> pendingReads() const { return m_pendingReads; }
    // The release notes as messages, given the ids already read.
    using ReleaseNotes = std::function<JsonList(const QSet<QString> &seen)>;
    void setReleaseNotes(ReleaseNotes notes) { m_releaseNotes = std::move(notes); }

    // ---- Outbox entries ----
    // Appends the entry, persists the queues, notifies and starts a replay (not waited for).
    QCoro::Task<> enqueueOrder(boost::json::object entry);
    // The operation object (CashOperation::toJson) queued for the shift.
    QCoro::Task<> enqueueCashOp(QString shiftId, boost::json::object operation);
    QCoro::Task<> enqueueItemsStatus(QString orderId, QStringList itemIds, QString status);
    QCoro::Task<> enqueueOrderStatus(QString orderId,
                                     QString status,
                                     std::optional<QString> userId);
    QCoro::Task<> enqueuePrecheck(QString orderId);
    QCoro::Task<> enqueueCloseTab(CloseTabOp op);
    QCoro::Task<> enqueueCancelOrder(CancelOrderOp op);
    QCoro::Task<> enqueueFireCourse(FireCourseOp op);
    QCoro::Task<> enqueuePayGuest(PayGuestOp op);
    QCoro::Task<> enqueueMerge(MergeOp op);
    // Throws JsonTypeError when the item has no text `id`.
    QCoro::Task<> enqueueMoveItem(MoveItemOp op);
    QCoro::Task<> enqueueRefund(RefundOp op);

    // An order's reference: its `id` when that is a text, else "client:" and its `clientUuid`.
    static QString orderRef(const boost::json::object &order);
    // The money entries of the outbox, in order.
    JsonList pending() const;
    int pendingCount() const;
    static bool isMoney(const boost::json::object &entry);

    // ---- Replay ----
    // Delivers the outbox head first, one request at a time. Returns at once while a run is in
    // progress or when the outbox is empty.
    QCoro::Task<> flush();
    bool replaying() const { return m_flushing; }
    JsonList rejected() const { return m_rejected; }
    QStringList delivered() const { return m_delivered; }
    // False while neither copy of the queues (the journal, the preferences) could be written: the
    // entries are kept in memory and the write is retried until one copy takes them.
    bool savedOnDevice() const { return !m_unsaved; }
    void dismissRejected(int index);
    void retryRejected(int index);

    // ---- Offline shift and receipt cashier ----
    std::optional<QString> shiftId() const;
    std::optional<QDateTime> shiftOpenedAt() const;
    std::optional<QString> shiftManagerName() const;
    std::optional<QString> receiptCashierMode() const;
    // Opens the shift on the server and keeps it. Failures reach the caller (every failing answer
    // is a refusal).
    QCoro::Task<> openShift(QString userId, qint64 openingCash);
    // Opens the shift on the server or, when it cannot be reached and offline operations are
    // allowed, offline. True when it was opened offline. Refusals always reach the caller.
    QCoro::Task<bool> openShiftOrQueue(RosterUser user, qint64 openingCash);
    // Opens an offline shift (id "off_" + UUID) and queues its opening; returns the id.
    QCoro::Task<QString> openShiftOffline(RosterUser user, qint64 openingCash);
    QCoro::Task<> closeShiftOffline(QString shiftId, qint64 countedCash, QString closedById);
    QCoro::Task<> markShiftClosed();
    QCoro::Task<> setReceiptCashier(QString mode, QString name);
    // The shift's receipt cashier name when set, else the acting user's name.
    QString receiptCashierName(const RosterUser &user) const
    {
        return receiptCashierName(user.name);
    }
    QString receiptCashierName(const QString &userName) const;

    // ---- The till's order numbers ----
    // The number of the next order made on this till: counted per cash shift and kept beside
    // the shift, so that it goes on after a restart.
    int takeOrderNumber();
    // The number takeOrderNumber would give now.
    int nextOrderNumber() const;
    // Gives back a number taken for an order that never left the till, when no later one was
    // taken.
    void returnOrderNumber(int number);
    // The number the server gave the order of that client id, once its answer came in.
    std::optional<qint64> serverOrderNumber(const QString &clientUuid) const;
    // The same, waiting while the order is still on its way to a server that is reachable, up to
    // `limit`: a receipt printed right after the sale carries the server's number when it comes
    // in time. Without an answer (offline, a slow server) none.
    QCoro::Task<std::optional<qint64>> awaitServerOrderNumber(QString clientUuid,
                                                              std::chrono::milliseconds limit);

    // ---- Offline PIN cache ----
    // Keeps the user under the PIN's hash, replacing any entry of the same user.
    QCoro::Task<> rememberPin(QString pin, RosterUser user);
    QCoro::Task<> forgetPin(QString pin);
    // The user stored under the PIN's hash, or none. A cache that is not a JSON object fails.
    QCoro::Task<std::optional<RosterUser>> verifyPinOffline(QString pin);

    // ---- Injection points ----
    // The clock behind every time the store writes (local and UTC forms are derived from it).
    void setClock(std::function<QDateTime()> clock);
    QDateTime now() const;
    void setSyncInterval(std::chrono::milliseconds interval);
    // Not owned; null when no hub runs.
    void setLanHub(LanHubLink *hub) { m_lanHub = hub; }
    void setLiveListenerFactory(StoreLiveListenerFactory factory);
    // Tests: when off, `start` neither syncs at once nor starts the change listener (the
    // periodic sync timer still runs at its interval).
    void setAutomaticSync(bool enabled);

    // ---- Tills of one location (the LAN hub's side of the store) ----
    // The state that the main till serves: tables, orders, the queued client ids and the shift.
    boost::json::object lanState() const;
    // The main till's answer for one table: its overlaid tab with `found` true (no orders when
    // the queued operations freed the table), else `found` false and no orders; both with the
    // queued client ids.
    boost::json::object lanTab(const QString &tableId) const;
    // Adds the acceptable new entries that another till pushed to the outbox and starts a
    // replay. Returns, per refused entry, its index and the reason; entries already known are
    // dropped silently.
    std::vector<std::pair<int, QString>> acceptLanPending(const boost::json::array &entries);
    // Why an entry that another till pushed cannot be queued here, or none when it can.
    std::optional<QString> lanEntryRefusal(const boost::json::object &entry) const;
    // Takes a state answer from the hub into memory.
    void applyLanState(const boost::json::object &state);
    // A table's tab for a till that cannot reach the server: the hub's tab, else the cached
    // one, with this till's own queued operations (those the hub does not hold) applied; none
    // for a free table. A hub tab without orders replaces the cached one by an empty tab.
    QCoro::Task<std::optional<boost::json::object>> offlineTabAsync(QString tableId);
    const QSet<QString> &hubPending() const { return m_hubPending; }
    bool fromLan() const { return m_fromLan; }

signals:
    // Every change that a screen can see ends with this notification.
    void changed();
    // The queues could no longer be written (false) or are on disk again (true).
    void savedOnDeviceChanged(bool saved);

private:
    OfflineStore();

    void notifyListeners() { emit changed(); }
    QString key(const QString &name) const;
    PreferenceStore *preferences() const;
    static JsonList decodeList(const std::optional<QString> &text);
    static std::optional<boost::json::object> decodeMap(const std::optional<QString> &text);
    static boost::json::array toArray(const JsonList &list);

    // The outbox without the entries the LAN hub already holds.
    JsonList overlayEntries() const;
    ProductNameLookup productNames() const;
    std::optional<boost::json::object> overlaid(const QString &tableId,
                                                const JsonList &entries,
                                                std::optional<boost::json::object> base) const;
    std::vector<std::pair<QString, boost::json::object>> pendingTableRows(
        const JsonList &entries, const ProductNameLookup &names) const;
    bool heldByHub(const boost::json::object &entry) const;
    // A fetch of the cached orders or tables: the answer, else the hub's state, else not live.
    // True when the server's answer changed what the store shows.
    template<typename Answer, typename Take>
    QCoro::Task<bool> fetchCached(std::function<QCoro::Task<Answer>(TovuApi)> request,
                                  const char *what,
                                  bool OfflineStore::*live,
                                  Take take);
    QCoro::Task<> syncMessages();
    void persistMessages();
    void loadMessages(PreferenceStore *prefs);

    // How soon the journal must hold a change: before the call returns (what the cashier is told
    // is kept), or with the next synced write (the steps of a replay: a delivery lost with its
    // unsynced line is sent again, and the server takes a client id once).
    enum class Durability { Now, Grouped };
    // Makes the changes on the queues and writes them: appended to the journal, or both copies
    // whole when the journal cannot take them appended. With `Now` the preference copy is
    // written too; with `Grouped` it follows at the end of the run (or with a whole write).
    void change(std::vector<QueueChange> changes, Durability durability = Durability::Now);
    // Writes the journal whole, then what the preference copy lacks.
    void persistQueues();
    void loadQueues(PreferenceStore *prefs,
                    const std::optional<boost::json::object> &journal,
                    bool journalPresent);
    // Writes what the preference copy lacks as one grouped write: the rows added, replaced and
    // left since its last write, the lists when they changed, the generation. Whether it was kept.
    bool writePreferenceCopy(bool synced);
    // The key of an outbox row of the preference copy.
    QString rowKey(qint64 row) const;
    // The rows the preferences hold outside the range: left by a copy not trusted, or by a write
    // whose removals a kill cut short.
    std::set<qint64> rowsOutside(const PreferenceStore *prefs,
                                 std::pair<qint64, qint64> range) const;
    // After each write of the queues: whether one copy at least took it.
    void noteQueuesSaved(bool saved);
    // Puts the journal's grouped lines on the disk and writes a lagging preference copy.
    void catchUpPreferenceCopy();
    void setShift(std::optional<boost::json::object> shift);
    void loadOrderCounter(PreferenceStore *prefs);
    void persistOrderCounter();
    void setTables(std::optional<boost::json::object> raw);
    void resetState();
    void stopLive();
    // Queues an entry of a kind that carries its request, its path made of `overlay`'s members.
    QCoro::Task<> enqueueOp(QString kind,
                            boost::json::object body,
                            boost::json::object overlay,
                            std::optional<QString> clientUuid = std::nullopt);
    void startFlushDetached();
    // Sends the head as its kind requires; never throws.
    QCoro::Task<ReplayResult> sendHead(boost::json::object head);
    bool waitedTooLong(const boost::json::object &entry) const;
    void handOffToHub();
    bool syncRunning() const;
    void startSyncDetached();
    void startRefreshAfterDelivery();
    QCoro::Task<> doSync();
    QCoro::Task<detail::Done> doSyncRun();
    QCoro::Task<detail::Done> fetchOrders();
    QCoro::Task<detail::Done> fetchTables();
    QCoro::Task<bool> fetchList(QString name, ListCall call);
    QCoro::Task<bool> tryLan();
    void prefetchTabs();
    void runChangeCallback();
    void keepServerShift(std::optional<boost::json::object> serverShift);
    QString localStamp() const;
    QString utcStamp() const;

    // PIN cache
    QString pinSalt();
    boost::json::object readPins() const;

    static OfflineStore *s_instance;

    std::optional<QString> m_locationId;
    std::optional<Menu> m_menu;
    std::optional<QDateTime> m_syncedAt;
    bool m_online = true;
    bool m_deviceUnlinked = false;
    QTimer *m_syncTimer = nullptr;
    std::optional<boost::json::object> m_shift;
    OrderCounter m_orderCounter;
    QHash<QString, qint64> m_serverNumbers; // by client id, this run only
    std::shared_ptr<detail::OutboxQueue> m_outbox;
    JsonList m_rejected;
    QStringList m_delivered;
    bool m_flushing = false;
    JsonList m_messages;
    std::optional<QString> m_messagesUser;
    QHash<QString, QSet<QString>> m_pendingReads; // by user
    ReleaseNotes m_releaseNotes;
    QSet<QString> m_seenReleaseNotes;
    JsonList m_orders;
    QSet<QString> m_hubPending;
    bool m_fromLan = false;
    std::optional<boost::json::object> m_tablesRaw;
    TableFloorSummary m_tableSummary;
    bool m_tablesLive = false;
    std::unique_ptr<StoreLiveListener> m_live;
    bool m_ordersLive = false;
    PreferenceStore *m_prefs = nullptr;
    // Filled on reads too: a named list read from the preference store stays in memory.
    mutable std::map<QString, JsonList> m_lists;
    std::map<QString, detail::SharedRun<bool>> m_listFetches;
    std::optional<detail::SharedRun<detail::Done>> m_syncRun;
    std::optional<detail::SharedRun<detail::Done>> m_ordersRun;
    std::optional<detail::SharedRun<detail::Done>> m_tablesRun;
    std::function<QCoro::Task<>()> m_messagesSync;
    QHash<QString, QString> m_tabSignatures;

    // Both copies of the queues carry this number; the newer copy wins at start.
    qint64 m_generation = 0;
    // The preference copy misses changes that only the journal holds (a replay's steps).
    bool m_prefsBehind = false;
    // What the preference copy may hold as of its last write that was kept: rows of the queue's
    // numbering in [first, second), and rows found at start outside the queue. Every row of the
    // queue is written while `m_prefsAllRows`; the rejected and delivered lists while
    // `m_prefsListsBehind`. A write that was not kept leaves them all as they were.
    std::pair<qint64, qint64> m_prefsRows{0, 0};
    std::set<qint64> m_prefsStaleRows;
    bool m_prefsAllRows = true;
    bool m_prefsListsBehind = true;
    // The journal's lines not yet synced, and since when: a group is synced at 32 lines or
    // after a second.
    int m_unsyncedSteps = 0;
    QElapsedTimer m_unsyncedSince;
    size_t m_journalSize = 0; // the last whole journal's length, to size the next one at once
    // Neither copy took the last write; retried after a delay that grows to half a minute.
    bool m_unsaved = false;
    QTimer *m_saveRetryTimer = nullptr;
    std::chrono::milliseconds m_saveRetryDelay{0};

    std::function<QDateTime()> m_clock;
    std::chrono::milliseconds m_syncInterval{std::chrono::seconds(120)};
    LanHubLink *m_lanHub = nullptr;
    PreferenceStore *m_testPrefs = nullptr;
    std::optional<QString> m_journalName;
    QString journalKey(const QString &locationId) const
    {
        return m_journalName.value_or(locationId);
    }
    StoreLiveListenerFactory m_liveFactory;
    bool m_automaticSync = true;
};

} // namespace tovu
