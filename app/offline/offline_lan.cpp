// The offline store's side of the LAN hub: the state and tabs the main till serves, the entries
// it takes from other tills, and what a till applies of the main till's answers.

#include "offline_store.h"

#include "api_json.h"
#include "lan_hub_control.h"
#include "offline_overlays.h"
#include "outbox_kinds.h"
#include "platform_plugins.h"

#include <QPointer>
#include <QSet>

namespace tovu {

// Serves and applies the snapshots that tills exchange over the LAN. The serving side builds the
// state and single tabs from what the store holds, plus the ids still waiting in the outbox.
// Entries from another till are checked, freed of duplicates and put into this same outbox, whose
// replay is then started. The applying side overwrites tables, orders and shift, and keeps the
// hub's waiting ids in m_hubPending, which a whole state replaces and a tab answer only adds to.
boost::json::object OfflineStore::lanState() const
{
    boost::json::array rows;
    for (const auto &row : tables().tables)
        rows.push_back(row);
    boost::json::array reservations;
    if (m_tablesRaw)
        if (const auto *r = m_tablesRaw->if_contains("reservations"); r && r->is_array())
            reservations = r->get_array();
    boost::json::object tables;
    tables["tables"] = std::move(rows);
    tables["reservations"] = std::move(reservations);
    boost::json::object state;
    state["tables"] = std::move(tables);
    state["orders"] = toArray(activeOrders());
    state["pendingClientUuids"] = outbox::textArray(queuedIds());
    // A missing shift is written as null, not left out: applyLanState takes null as no open shift
    // and clears its own, while an absent member leaves the receiving till's shift as it was.
    if (m_shift)
        state["shift"] = *m_shift;
    else
        state["shift"] = nullptr;
    return state;
}

boost::json::object OfflineStore::lanTab(const QString &tableId) const
{
    // A table whose queued operations freed it is known, with no orders; a table this till has
    // never seen is not, and the asking till then keeps its own tab.
    std::optional<boost::json::object> tab = offlineTab(tableId);
    // For a table with neither an offline nor a cached tab the answer is an empty orders array and
    // found false, which offlineTabAsync on the asking till reads as the sign to use its own tab.
    const bool found = tab || cachedTab(tableId);
    boost::json::object answer = tab.value_or(boost::json::object{});
    if (!answer.contains("orders") || !answer["orders"].is_array())
        answer["orders"] = boost::json::array();
    answer["found"] = found;
    answer["pendingClientUuids"] = outbox::textArray(queuedIds());
    return answer;
}

std::optional<QString> OfflineStore::lanEntryRefusal(const boost::json::object &entry) const
{
    // This check must come first: the code below uses the kind's row and the carried body without
    // testing them, and acceptLanPending reads the clientUuid of an entry that passed without
    // checking that it exists.
    if (auto problem = outbox::peerProblem(entry))
        return problem;
    // The order itself, or the body of a request it carries, names this location or none.
    const outbox::KindRow *row = outbox::rowOf(entry);
    const boost::json::object *located = &entry;
    if (row->carried)
        located = &entry.at("body").get_object();
    else if (row->call != outbox::Call::Order)
        return std::nullopt;
    // Absent or null passes. A locationId that is not text is refused, and so is any named
    // location while this till has none itself.
    if (const auto *loc = located->if_contains("locationId"); loc && !loc->is_null()) {
        if (!loc->is_string() || !m_locationId || json::qstr(loc->get_string()) != *m_locationId)
            return QStringLiteral("locationId: not this location");
    }
    return std::nullopt;
}

// Gives the refused entries as pairs of their index in the given array and the reason. An entry
// already known here is skipped without being reported. With entries [A, 5, A] and A new, the
// first A is queued, the second is skipped, and the result is the single pair (1, "not an
// object").
std::vector<std::pair<int, QString>> OfflineStore::acceptLanPending(
    const boost::json::array &entries)
{
    std::vector<std::pair<int, QString>> refused;
    QSet<QString> known;
    // An id counts as known whether its entry is queued, rejected or delivered here, so an entry
    // that another till sends again is not queued twice.
    for (const auto &e : *m_outbox)
        if (const auto uuid = overlay::text(e, "clientUuid"))
            known.insert(*uuid);
    for (const auto &e : m_rejected)
        if (const auto uuid = overlay::text(e, "clientUuid"))
            known.insert(*uuid);
    for (const QString &id : std::as_const(m_delivered))
        known.insert(id);
    JsonList accepted;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].is_object()) {
            refused.emplace_back(int(i), QStringLiteral("not an object"));
            continue;
        }
        const boost::json::object &entry = entries[i].get_object();
        if (const std::optional<QString> why = lanEntryRefusal(entry)) {
            refused.emplace_back(int(i), *why);
            continue;
        }
        const QString uuid = *overlay::text(entry, "clientUuid");
        if (known.contains(uuid))
            continue;
        known.insert(uuid);
        accepted.push_back(entry);
    }
    if (!accepted.empty()) {
        std::vector<QueueChange> added;
        for (auto &e : accepted)
            added.push_back(QueueChange{.kind = QueueChange::Kind::Added, .entry = std::move(e)});
        change(std::move(added));
        notifyListeners();
        startFlushDetached();
    }
    return refused;
}

void OfflineStore::applyLanState(const boost::json::object &state)
{
    if (const auto *t = state.if_contains("tables"); t && t->is_object())
        setTables(t->get_object());
    if (const auto *o = state.if_contains("orders"); o && o->is_array()) {
        JsonList orders;
        for (const auto &e : o->get_array())
            if (e.is_object())
                orders.push_back(e.get_object());
        m_orders = std::move(orders);
    }
    m_hubPending.clear();
    if (const auto *p = state.if_contains("pendingClientUuids"); p && p->is_array())
        for (const auto &e : p->get_array())
            if (e.is_string())
                m_hubPending.insert(json::qstr(e.get_string()));
    if (const auto *s = state.if_contains("shift"); s && (s->is_object() || s->is_null())) {
        // This till's own offline shift stays while its opening is still queued here: the hub
        // cannot know it yet.
        bool ownShiftQueued = false;
        // openShiftOffline gives the shift's id to its queue entry as clientUuid, which is how the
        // two are matched here.
        if (m_shift) {
            const std::optional<QString> id = overlay::text(*m_shift, "id");
            for (const auto &e : *m_outbox)
                if (id && overlay::text(e, "_kind") == QStringLiteral("open_shift")
                    && overlay::text(e, "clientUuid") == id)
                    ownShiftQueued = true;
        }
        // Comparing as JSON text, with "null" for no shift, keeps setShift from running when a
        // state only repeats the shift already held.
        const QString incoming = json::toText(*s);
        const QString current
            = m_shift ? json::toText(boost::json::value(*m_shift)) : QStringLiteral("null");
        if (!ownShiftQueued && incoming != current)
            setShift(s->is_object() ? std::optional<boost::json::object>(s->get_object())
                                    : std::nullopt);
    }
    m_fromLan = true;
    m_tablesLive = true;
    m_ordersLive = true;
    notifyListeners();
}

QCoro::Task<std::optional<boost::json::object>> OfflineStore::offlineTabAsync(QString tableId)
{
    QPointer<OfflineStore> self(this);
    std::optional<boost::json::object> answer;
    // The cast gives null for no hub and for a hub of another type; the answer then stays empty
    // and the tab known here is used.
    if (auto *hub = dynamic_cast<LanHubControl *>(m_lanHub))
        answer = co_await hub->fetchTab(tableId);
    if (!self)
        co_return std::nullopt;
    if (!answer)
        co_return offlineTab(tableId);
    if (const auto *p = answer->if_contains("pendingClientUuids"); p && p->is_array())
        for (const auto &e : p->get_array())
            if (e.is_string())
                m_hubPending.insert(json::qstr(e.get_string()));
    answer->erase("pendingClientUuids");
    // A hub without a tab for the table says so; this till's own cached tab then stands.
    const auto *found = answer->if_contains("found");
    if (found && found->is_bool() && !found->get_bool())
        co_return offlineTab(tableId);
    answer->erase("found");
    const QString name = QStringLiteral("tab.") + tableId;
    if (overlay::list(*answer, "orders").empty()) {
        // The hub's table is free: the tab kept here is out of date.
        m_lists.erase(name);
        // The stored copy goes together with the one in memory, otherwise the outdated tab could
        // be read back later.
        if (m_prefs && m_locationId)
            m_prefs->remove(key(QStringLiteral("list.") + name));
        boost::json::object empty{{"orders", boost::json::array()}};
        co_return offlineTab(tableId, std::move(empty));
    }
    rememberTab(tableId, *answer);
    m_lists[name] = JsonList{*answer};
    co_return offlineTab(tableId, std::move(*answer));
}

} // namespace tovu
