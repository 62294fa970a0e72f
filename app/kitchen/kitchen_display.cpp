/*
 * Turns the offline store's active orders into kitchen cards and sends the cook's changes back.
 * Each store change runs rebuild, which copies the orders, lays the not yet confirmed local
 * changes over them, makes the cards and lets tick fill in their clocks. Actions work the other
 * way round: they record the local change, rebuild so that it shows at once, and only then await
 * the store or the server. A local state stays on top until the store shows it or a later answered
 * fetch has finished. The actions are coroutines, so this object may be gone when they resume, and
 * rebuild invalidates pointers into the cards.
 */
#include "kitchen_display.h"

#include "api_json.h"
#include "api_transport.h"
#include "i18n.h"
#include "i18n/floor_l10n.h"
#include "i18n/offline_ops_l10n.h"
#include "kitchen_stations.h"
#include "live_listener.h"
#include "offline_store.h"
#include "sale_quantity.h"
#include "uuid.h"

#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcKds, "tovu.kitchen")

namespace tovu {

namespace {

using boost::json::object;
using boost::json::value;

// Treats an explicit JSON null like a missing key, so callers test for one case only.
const value *member(const object &o, std::string_view key)
{
    const value *v = o.if_contains(key);
    return v && !v->is_null() ? v : nullptr;
}

QString textOf(const object &o, std::string_view key)
{
    const value *v = member(o, key);
    return v && v->is_string() ? json::qstr(v->get_string()) : QString();
}

// A value's text as the display shows it: a text as it stands, a whole number without decimals.
QString shownText(const value &v)
{
    if (v.is_string())
        return json::qstr(v.get_string());
    if (const auto n = json::finiteNumber(&v))
        return qtyText(*n);
    if (v.is_bool())
        return v.get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

// Accepts times with or without milliseconds. A missing or unreadable time gives no value, and
// kdsTiming then counts zero minutes elapsed.
std::optional<QDateTime> parseTime(const object &o, std::string_view key)
{
    const QString text = textOf(o, key);
    if (text.isEmpty())
        return std::nullopt;
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

const boost::json::array *itemsOf(const object &order)
{
    const value *v = member(order, "items");
    return v && v->is_array() ? &v->get_array() : nullptr;
}

// Half-way values (x.5 s) count as halves despite the binary fraction behind them.
qint64 roundedSeconds(double minutes)
{
    // For example, 0.025 min is 1.5 s and gives 2, and -0.025 min gives -2. A product that lands
    // at 1.4999999 also gives 2, where llround alone would give 1.
    const double s = minutes * 60.0;
    const double whole = std::trunc(s);
    const double frac = std::abs(s - whole);
    if (std::abs(frac - 0.5) < 1e-6)
        return qint64(whole + (s < 0 ? -1 : 1));
    return qint64(std::llround(s));
}

} // namespace

// ---- States

// The pickup board reads the same rules (kitchen_stations.h): both show an order ready alike.
QString kdsItemState(const object &item)
{
    return kitchenItemState(item);
}

// The states form a cycle, so tapping a ready item makes it new again. A state outside the cycle
// goes to in progress.
QString kdsNextState(const QString &state)
{
    if (state == QLatin1String(kds_state::New))
        return QString::fromLatin1(kds_state::InProgress);
    if (state == QLatin1String(kds_state::InProgress))
        return QString::fromLatin1(kds_state::Ready);
    if (state == QLatin1String(kds_state::Ready))
        return QString::fromLatin1(kds_state::New);
    return QString::fromLatin1(kds_state::InProgress);
}

bool kdsDone(const QString &state)
{
    return kitchenStateDone(state);
}

// ---- Timing

KdsTiming kdsTiming(qint64 plannedMinutes,
                    const std::optional<QDateTime> &createdAt,
                    const QDateTime &now,
                    std::optional<double> warningPercent,
                    std::optional<double> overduePercent)
{
    // With 20 planned minutes and no thresholds given, the warning starts at 15 and overdue at 20.
    // At 16 elapsed minutes the clock shows 4 left; at 23 it shows -3. With nothing planned,
    // neither flag is set and the clock counts up from the order's creation.
    KdsTiming t;
    t.planned = double(plannedMinutes);
    t.elapsed = createdAt ? double(createdAt->msecsTo(now)) / 60000.0 : 0.0;
    t.warnAt = t.planned * warningPercent.value_or(75) / 100.0;
    t.overdueAt = t.planned * overduePercent.value_or(100) / 100.0;
    t.overdue = t.planned > 0 && t.elapsed >= t.overdueAt;
    // Excluding overdue makes the two flags exclusive, which the header colours rely on.
    t.warning = t.planned > 0 && !t.overdue && t.elapsed >= t.warnAt;
    t.clockMinutes = t.planned > 0 ? t.overdueAt - t.elapsed : t.elapsed;
    return t;
}

// Below one hour the text is minutes and seconds: 4.5 gives 4:30, and -3 gives 3:00 behind a minus
// sign. From one hour on, only whole hours are shown.
QString kdsClockText(double minutes, const QString &hoursText)
{
    const qint64 s = roundedSeconds(minutes);
    const QString sign = s < 0 ? QString(QChar(0x2212)) : QString();
    const qint64 a = s < 0 ? -s : s;
    // The limit is tested on rounded seconds, so 59.999 minutes becomes 3600 s and shows as one
    // hour, not as 60:00.
    if (a < 3600)
        return sign + QString::number(a / 60) + QLatin1Char(':')
               + QStringLiteral("%1").arg(a % 60, 2, 10, QLatin1Char('0'));
    // 5400 s gives 7200 / 3600 = 2 hours, while 5399 s still gives 1.
    const qint64 hours = (a + 1800) / 3600; // halves away from zero
    return sign + fmt(hoursText, {{QStringLiteral("n"), QString::number(hours)}});
}

KdsHeaderLook kdsHeaderLook(const KdsTiming &timing, bool priority)
{
    // The order of the tests is the ranking: overdue hides priority, and priority hides the
    // warning fill.
    KdsHeaderLook look;
    if (timing.overdue)
        look.fill = QColor(0xE0, 0x29, 0x2B);
    else if (priority)
        look.fill = QColor(0xFF, 0xD6, 0x0A);
    else if (timing.warning)
        look.fill = QColor(0xF6, 0xE8, 0x4C);
    else
        look.fill = QColor(0x2A, 0xA3, 0xDE);
    look.ink = timing.warning ? QColor(0x11, 0x11, 0x11) : QColor(Qt::white);
    return look;
}

// ---- Cards

qint64 KdsCard::plannedMinutes() const
{
    // The longest item sets the card's time, not the sum: items of 5, 12 and 8 minutes give 12.
    qint64 planned = 0;
    for (const KdsItem &i : items)
        planned = std::max(planned, i.cookMinutes);
    return planned;
}

int KdsCard::rows() const
{
    // An item with two modifier lines and a note takes four rows.
    int rows = 0;
    for (const KdsItem &i : items)
        rows += 1 + int(i.mods.size()) + (i.note.isEmpty() ? 0 : 1);
    return rows;
}

// The pointer leads into this card's list, so it must not be kept across a rebuild or an await.
const KdsItem *KdsCard::item(const QString &id) const
{
    for (const KdsItem &i : items)
        if (i.id == id)
            return &i;
    return nullptr;
}

int kdsColumns(double width)
{
    // A width of 1208 gives (1208 - 8) / 300 = 4 columns. Narrow widths still give one, and wide
    // ones stop at eight.
    const qint64 n = qint64(std::floor((width - 8) / 300));
    return int(std::clamp<qint64>(n, 1, 8));
}

QList<int> kdsPlaceCards(const QList<int> &estimates, int columns)
{
    // At least one column is kept, because min_element on an empty list would return an end
    // iterator that is then dereferenced.
    QList<qint64> heights(std::max(columns, 1), 0);
    QList<int> placed;
    placed.reserve(estimates.size());
    for (int estimate : estimates) {
        // Each card goes to the column with the least height so far, the leftmost on a tie.
        // Estimates 3, 1, 1, 2 in two columns are placed in 0, 1, 1, 1.
        const auto lowest = std::min_element(heights.begin(), heights.end());
        placed.append(int(lowest - heights.begin()));
        *lowest += estimate;
    }
    return placed;
}

QString KdsDish::numbersText() const
{
    QStringList parts;
    parts.reserve(numbers.size());
    for (const QString &n : numbers)
        parts.append(QStringLiteral("№") + n);
    return parts.join(QStringLiteral("  "));
}

QList<KdsDish> kdsDishes(const QList<KdsCard> &cards)
{
    QList<KdsDish> dishes;
    // Maps a dish name to its position in the list. Positions stay valid as the list grows, unlike
    // references into it, but not after the sort below.
    QHash<QString, qsizetype> at;
    for (const KdsCard &card : cards)
        for (const KdsItem &item : card.items) {
            if (item.done())
                continue;
            // Half portions get their own row, so they are not added to the total of the full
            // dish.
            const QString key = item.half ? QStringLiteral("½ ") + item.name : item.name;
            auto it = at.find(key);
            if (it == at.end()) {
                it = at.insert(key, dishes.size());
                dishes.append(KdsDish{key, 0, {}});
            }
            KdsDish &dish = dishes[*it];
            dish.total += item.count;
            // An order is named once per dish, even when several of its lines hold that dish.
            if (!dish.numbers.contains(card.number))
                dish.numbers.append(card.number);
        }
    // The stable sort keeps dishes with equal totals in order of first appearance, so ties do not
    // swap places between rebuilds of the same cards.
    std::stable_sort(dishes.begin(), dishes.end(), [](const KdsDish &a, const KdsDish &b) {
        return a.total > b.total;
    });
    return dishes;
}

// A blank choice, spaces included, becomes the given default text.
QString kdsConfirmedReason(const QString &chosen, const QString &noReasonText)
{
    const QString trimmed = chosen.trimmed();
    return trimmed.isEmpty() ? noReasonText : trimmed;
}

// ---- The state

KdsState::KdsState(TovuApi api, const QObject *context, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_context(context)
{}

KdsState::~KdsState()
{
    close();
}

QDateTime KdsState::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

OfflineStore &KdsState::store() const
{
    return OfflineStore::instance();
}

void KdsState::open()
{
    if (m_open)
        return;
    m_open = true;
    // The link is kept so that close can cut exactly this connection.
    m_storeLink = connect(&store(), &OfflineStore::changed, this, &KdsState::rebuild);
    if (!m_ticker) {
        m_ticker = new QTimer(this);
        m_ticker->setInterval(1000);
        connect(m_ticker, &QTimer::timeout, this, &KdsState::tick);
    }
    m_ticker->start();
    // Shows what the store already holds before the live listener brings any news.
    rebuild();
    // The callback holds a guarded pointer and checks m_open, so a late event neither touches a
    // destroyed state nor fetches for a closed one.
    QPointer<KdsState> self(this);
    m_live = makeLiveListener(
        m_api.locationId(),
        [self] {
            if (self && self->m_open)
                self->fire(self->refresh());
        },
        m_fallback);
    m_live->start();
}

void KdsState::close()
{
    if (!m_open)
        return;
    m_open = false;
    // Actions that were suspended at an await read this flag when they resume, and then show no
    // more toasts.
    m_closed = true;
    disconnect(m_storeLink);
    if (m_live)
        m_live->stop();
    m_live.reset();
    if (m_ticker)
        m_ticker->stop();
}

void KdsState::fire(QCoro::Task<> task)
{
    // The task is passed as a parameter because parameters move into the coroutine's frame. A
    // capture would live in the temporary lambda, which is gone once the statement ends. Nobody
    // awaits the result, so failures are logged here.
    [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            qCWarning(lcKds) << "kitchen display action failed:" << e.what();
        } catch (...) {
            qCWarning(lcKds) << "kitchen display action failed";
        }
    }(std::move(task));
}

void KdsState::toast(const QString &text, bool error)
{
    // Without prompts the message is dropped.
    if (m_prompts)
        m_prompts->toast(text, error);
}

bool KdsState::loaded() const
{
    // Orders already at hand count as loaded even while the store is not live.
    return store().ordersLive() || !m_orders.empty();
}

bool KdsState::live() const
{
    return store().ordersLive();
}

void KdsState::setStationFilter(std::optional<QString> station)
{
    // No value means all stations; makeCard applies the filter, hence the rebuild.
    m_stationFilter = std::move(station);
    rebuild();
}

void KdsState::setShowDishes(bool on)
{
    if (m_showDishes == on)
        return;
    m_showDishes = on;
    emit changed();
}

KdsCard KdsState::makeCard(const object &order) const
{
    KdsCard card;
    card.orderId = textOf(order, "id");
    if (const value *n = member(order, "number"))
        card.number = shownText(*n);
    if (const auto g = json::finiteNumber(member(order, "guestCount")))
        card.guests = qint64(*g);
    // Delivery is tested first and wins over takeaway; its mere presence as a non-null member is
    // enough.
    if (member(order, "delivery"))
        card.place = KdsPlace::delivery;
    else if (const value *t = member(order, "takeaway"); t && t->is_bool() && t->get_bool())
        card.place = KdsPlace::takeaway;
    card.tableName = textOf(order, "tableName");
    if (card.tableName.isEmpty())
        card.tableName = QStringLiteral("-");
    if (const QString id = textOf(order, "tableId"); !id.isEmpty())
        card.tableId = id;
    card.waiter = textOf(order, "waiterName");
    if (const value *p = member(order, "priority"))
        card.priority = p->is_bool() && p->get_bool();
    card.total = qint64(std::llround(json::finiteNumber(member(order, "total")).value_or(0)));
    card.createdAt = parseTime(order, "createdAt");
    card.warningPercent = json::finiteNumber(member(order, "warningThresholdPercent"));
    card.overduePercent = json::finiteNumber(member(order, "overdueThresholdPercent"));

    const auto shownIt = m_shown.constFind(card.orderId);
    const auto removedIt = m_removed.constFind(card.orderId);
    const boost::json::array *items = itemsOf(order);
    // Counts the items not removed locally, before the visibility and station filters. An order
    // with one item here and one at another station therefore still counts two and stays
    // removable.
    qsizetype present = 0;
    if (items)
        for (const value &v : *items) {
            if (!v.is_object())
                continue;
            const object &i = v.get_object();
            const QString id = textOf(i, "id");
            if (removedIt != m_removed.cend() && removedIt->contains(id))
                continue;
            ++present;
            if (!kitchenItemShown(i))
                continue;
            const QString station = textOf(i, "station");
            // Items without a station pass every filter, so that they are not lost from view on a
            // filtered display.
            if (m_stationFilter && !station.isEmpty() && station != *m_stationFilter)
                continue;
            KdsItem item;
            item.id = id;
            item.name = floorName(m_context, member(i, "name") ? *member(i, "name") : value());
            item.state = kdsItemState(i);
            // A local state that is not settled yet overrides the one in the store, or a tapped
            // item would jump back until the store caught up.
            if (shownIt != m_shown.cend())
                if (const auto s = shownIt->constFind(id); s != shownIt->cend())
                    item.state = s->state;
            item.half = json::finiteNumber(member(i, "portion")).value_or(1) < 1;
            const auto quantity = json::finiteNumber(member(i, "quantity"));
            const QString unit = textOf(i, "weightUnit");
            item.weighed = member(i, "weightUnit") != nullptr;
            item.qtyText = item.weighed ? formatWeight(unit, quantity.value_or(0))
                                        : qtyText(jsonQty(quantity));
            // A weighed item counts as one piece whatever its weight. Otherwise the fraction is
            // cut off, so 2.7 counts 2, and a missing quantity counts 1.
            item.count = item.weighed ? 1 : qint64(std::trunc(quantity.value_or(1)));
            if (const auto cook = json::finiteNumber(member(i, "cookTimeMinutes")))
                item.cookMinutes = std::max<qint64>(0, qint64(std::trunc(*cook)));
            if (const value *mods = member(i, "modifiers"); mods && mods->is_array())
                for (const value &m : mods->get_array()) {
                    if (!m.is_object())
                        continue;
                    const value *name = member(m.get_object(), "name");
                    const QString text = name ? floorName(m_context, *name) : QString();
                    // Modifiers with the same shown name are merged into one line with a count, in
                    // order of first appearance.
                    const auto same
                        = std::find_if(item.mods.begin(),
                                       item.mods.end(),
                                       [&](const KdsModLine &l) { return l.name == text; });
                    if (same != item.mods.end())
                        ++same->count;
                    else
                        item.mods.append(KdsModLine{1, text});
                }
            // A note of blanks only becomes empty so that rows() gives it no line; other notes
            // keep their own spacing.
            item.note = textOf(i, "note").trimmed().isEmpty() ? QString() : textOf(i, "note");
            if (const value *g = member(i, "guest"))
                item.guest = shownText(*g);
            item.pending = m_pending.contains(id);
            card.items.append(std::move(item));
        }
    // The last remaining item cannot be removed on its own; removeItem refuses it through this
    // flag.
    card.removable = present > 1;
    return card;
}

void KdsState::rebuild()
{
    m_orders = store().activeOrders();
    // Must follow the copy above, since it compares local states with the fresh orders, and
    // precede makeCard, which reads what is left of them.
    dropSettled();
    QSet<QString> stations;
    for (const object &order : m_orders)
        if (const boost::json::array *items = itemsOf(order))
            for (const value &v : *items)
                if (v.is_object())
                    if (const QString s = textOf(v.get_object(), "station"); !s.isEmpty())
                        stations.insert(s);
    // Stations are gathered from all orders regardless of the current filter, so the other choices
    // stay available. The set has no fixed order, hence the sort.
    m_stations = QStringList(stations.begin(), stations.end());
    std::sort(m_stations.begin(), m_stations.end());

    m_cards.clear();
    for (const object &order : m_orders) {
        KdsCard card = makeCard(order);
        // An order whose visible items are all done, or which has none under the filter, gets no
        // card.
        const bool cooking = std::any_of(
            card.items.begin(), card.items.end(), [](const KdsItem &i) { return !i.done(); });
        if (cooking)
            m_cards.append(std::move(card));
    }
    // Runs before the signal, so listeners find the timing and clock of the new cards filled in.
    tick();
    emit changed();
}

void KdsState::tick()
{
    // One reading of the time serves all cards, so their clocks step together.
    const QDateTime at = now();
    const QString hours = floorL(m_context).hoursShort;
    for (KdsCard &card : m_cards) {
        card.timing = kdsTiming(
            card.plannedMinutes(), card.createdAt, at, card.warningPercent, card.overduePercent);
        card.clock = kdsClockText(card.timing.clockMinutes, hours);
    }
    emit ticked();
}

// The pointer is valid until the next rebuild. Null also for an active order that has no card at
// the moment.
const KdsCard *KdsState::card(const QString &orderId) const
{
    for (const KdsCard &c : m_cards)
        if (c.orderId == orderId)
            return &c;
    return nullptr;
}

// Searches the raw orders, so it also finds those without a card, whose local states still have to
// be settled.
const object *KdsState::findOrder(const QString &orderId) const
{
    for (const object &o : m_orders)
        if (textOf(o, "id") == orderId)
            return &o;
    return nullptr;
}

// ---- Actions

void KdsState::showStates(const QString &orderId,
                          const QList<std::pair<QString, QString>> &states,
                          QHash<QString, quint64> &seqs)
{
    // Each call gives an item a new sequence number and replaces its earlier entry. The numbers go
    // back through seqs, so the caller can later settle just the entries it made.
    auto &shown = m_shown[orderId];
    for (const auto &[id, state] : states) {
        shown[id] = Shown{state, ++m_seq};
        seqs[id] = m_seq;
    }
}

// The change is queued: the store's view holds it from now on, and after delivery once its next
// fetch has run. Entries of later changes of the same items keep their own.
void KdsState::settle(const QString &orderId, const QHash<QString, quint64> &seqs)
{
    auto it = m_shown.find(orderId);
    if (it == m_shown.end())
        return;
    // If a tap made entry 5 and an undo has since made entry 6, settling the tap finds another
    // number and leaves the undo alone. The count of fetches begun is stored because one already
    // under way may carry an answer from before this change.
    for (auto s = seqs.cbegin(); s != seqs.cend(); ++s)
        if (const auto e = it->find(s.key()); e != it->end() && e->seq == s.value())
            e->queuedAt = m_refreshesBegun;
}

void KdsState::dropSettled()
{
    for (auto o = m_shown.begin(); o != m_shown.end();) {
        const object *order = findOrder(o.key());
        for (auto e = o->begin(); e != o->end();) {
            bool shown = false;
            if (order)
                if (const boost::json::array *items = itemsOf(*order))
                    for (const value &v : *items)
                        if (v.is_object() && textOf(v.get_object(), "id") == e.key()) {
                            shown = kdsItemState(v.get_object()) == e->state;
                            break;
                        }
            // An entry queued when fetch 3 was the latest begun goes once the store shows its
            // state or fetch 4 or later has finished; fetch 3 itself is not enough. An entry not
            // queued yet stays, even if the states agree.
            const bool settled = e->queuedAt && (shown || m_refreshesDone > *e->queuedAt);
            e = settled ? o->erase(e) : std::next(e);
        }
        o = o->isEmpty() ? m_shown.erase(o) : std::next(o);
    }
}

QCoro::Task<> KdsState::tapItem(QString orderId, QString itemId)
{
    // A second tap is ignored while the first is being queued, or a double tap would move the item
    // two states on.
    if (m_pending.contains(itemId))
        co_return;
    const KdsCard *c = card(orderId);
    const KdsItem *item = c ? c->item(itemId) : nullptr;
    if (!item)
        co_return;
    const QString next = kdsNextState(item->state);
    QStringList ids{itemId};
    co_await advance(orderId, ids, next);
}

QCoro::Task<> KdsState::bump(QString orderId)
{
    const KdsCard *c = card(orderId);
    if (!c)
        co_return;
    // Only the unfinished items on the card are moved, so items hidden by the station filter keep
    // their state.
    QStringList ids;
    for (const KdsItem &i : c->items)
        if (!i.done())
            ids.append(i.id);
    const QString ready = QString::fromLatin1(kds_state::Ready);
    co_await advance(orderId, ids, ready);
}

QCoro::Task<> KdsState::advance(QString orderId, QStringList itemIds, QString state)
{
    if (itemIds.isEmpty())
        co_return;
    const KdsCard *c = card(orderId);
    UndoRecord record{orderId, {}};
    QList<std::pair<QString, QString>> next;
    for (const QString &id : itemIds) {
        const KdsItem *item = c ? c->item(id) : nullptr;
        // The previous states must be read before the rebuild below, which replaces the card
        // behind c.
        record.previous.append({id, item ? item->state : QString::fromLatin1(kds_state::New)});
        next.append({id, state});
    }
    m_undo.append(record);
    // The oldest steps are dropped once the limit is passed.
    while (m_undo.size() > UndoLimit)
        m_undo.removeFirst();
    QHash<QString, quint64> seqs;
    // The new states and pending marks are set before the rebuild, so the display follows the tap
    // without waiting for the queue.
    showStates(orderId, next, seqs);
    for (const QString &id : itemIds)
        m_pending.insert(id);
    rebuild();

    QPointer<KdsState> self(this);
    try {
        co_await store().enqueueItemsStatus(orderId, itemIds, state);
    } catch (const std::exception &e) {
        qCWarning(lcKds) << "item state not queued:" << e.what();
    }
    // The object may have been destroyed during the await; from here members are touched only if
    // it still lives.
    if (!self)
        co_return;
    for (const QString &id : itemIds)
        m_pending.remove(id);
    // Also runs when queuing failed. The shown state then gives way to the store's after the next
    // answered fetch instead of staying for good.
    settle(orderId, seqs);
    rebuild();
}

QCoro::Task<> KdsState::undo()
{
    if (m_undo.isEmpty()) {
        toast(floorL(m_context).nothingToUndo, false);
        co_return;
    }
    // Taken off the list before the first await, so a second undo meanwhile goes on to the step
    // before.
    const UndoRecord record = m_undo.takeLast();
    // Groups by previous state, in order of first appearance.
    QList<std::pair<QString, QStringList>> groups;
    // One queue entry carries a single status, so items that were new, in progress and new again
    // need two entries.
    for (const auto &[id, state] : record.previous) {
        auto g = std::find_if(
            groups.begin(), groups.end(), [&](const auto &p) { return p.first == state; });
        if (g == groups.end())
            groups.append({state, QStringList{id}});
        else
            g->second.append(id);
    }
    QHash<QString, quint64> seqs;
    showStates(record.orderId, record.previous, seqs);
    rebuild();

    QPointer<KdsState> self(this);
    // The groups are queued one after another, and a failure in one is logged without holding up
    // the rest.
    for (const auto &[state, ids] : groups) {
        boost::json::array idList;
        for (const QString &id : ids)
            idList.push_back(json::jstr(id));
        object entry{{"_kind", "items_status"},
                     {"clientUuid", json::jstr(newUuid())},
                     {"orderId", json::jstr(record.orderId)},
                     {"itemIds", std::move(idList)},
                     {"status", json::jstr(state)}};
        try {
            co_await store().enqueueOrder(std::move(entry));
        } catch (const std::exception &e) {
            qCWarning(lcKds) << "undo not queued:" << e.what();
        }
        if (!self)
            co_return;
    }
    settle(record.orderId, seqs);
    rebuild();
}

QCoro::Task<> KdsState::cancelOrder(QString orderId)
{
    const KdsCard *c = card(orderId);
    if (!c || !m_prompts)
        co_return;
    // Copied now, because the card may be replaced by a rebuild while the prompt is open.
    const QString number = c->number;
    const std::optional<QString> tableId = c->tableId;
    const qint64 total = c->total;
    QPointer<KdsState> self(this);
    const FloorL &t = floorL(m_context);
    const QString title = t.cancelOrderTitle + QStringLiteral(" №") + number + QLatin1Char('?');
    std::optional<QString> reason
        = co_await m_prompts->pickReason(t.cancelOrderConfirm, t.stockWillBeRestored, title);
    // No reason means the prompt was dismissed, so nothing has been changed yet.
    if (!self || m_closed || !reason)
        co_return;
    // The order leaves the display before the server answers; the refresh at the end fetches the
    // orders again, whatever the outcome.
    store().removeOrder(orderId);
    std::optional<QString> refusal;
    bool failed = false;
    try {
        const QString cancelled = QStringLiteral("cancelled");
        co_await m_api.setOrderStatus(orderId, cancelled, std::nullopt, *reason);
    } catch (const ApiRejected &e) {
        refusal = e.text();
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    // A rejection is the server's decision, so its text is shown and nothing is queued. Any other
    // failure is treated as a lost connection, and the cancellation is queued if the menu's
    // capabilities allow offline operations.
    if (refusal) {
        if (!m_closed)
            toast(*refusal);
    } else if (failed) {
        const auto &menu = store().menu();
        bool queued = false;
        if (menu && menu->capabilities.offlineOps) {
            CancelOrderOp op{orderId, *reason, tableId, total};
            try {
                co_await store().enqueueCancelOrder(std::move(op));
                queued = true;
            } catch (const std::exception &e) {
                qCWarning(lcKds) << "cancellation not queued:" << e.what();
            }
            if (!self)
                co_return;
        }
        if (!m_closed)
            toast(queued ? offlineOpsL(m_context).orderCancelledOffline
                         : floorL(m_context).noConnectionTryAgain);
    }
    if (!self)
        co_return;
    co_await refresh();
}

QCoro::Task<> KdsState::removeItem(QString orderId, QString itemId)
{
    const KdsCard *c = card(orderId);
    const KdsItem *item = c ? c->item(itemId) : nullptr;
    if (!item || !c->removable || !m_prompts)
        co_return;
    const QString name = item->name;
    QPointer<KdsState> self(this);
    const FloorL &t = floorL(m_context);
    std::optional<QString> reason
        = co_await m_prompts->pickReason(t.remove, name, t.removeItemQuestion);
    if (!self || m_closed || !reason)
        co_return;
    // Hides the item at once: makeCard skips it and leaves it out of the count behind the
    // removable flag.
    m_removed[orderId].insert(itemId);
    rebuild();
    QString failure;
    try {
        co_await m_api.removeOrderItem(orderId, itemId, *reason);
    } catch (const ApiRejected &e) {
        failure = e.text();
    } catch (...) {
        failure = floorL(m_context).noConnectionTryAgain;
    }
    if (self && !m_closed && !failure.isEmpty())
        toast(failure);
    if (!self)
        co_return;
    // The fetch comes before the mark is lifted; the other way round, the item could reappear from
    // the store's old copy. If the removal failed, the item returns once the mark is gone.
    co_await refresh();
    if (!self)
        co_return;
    // Looked up again, because the map may have changed during the awaits.
    if (auto it = m_removed.find(orderId); it != m_removed.end()) {
        it->remove(itemId);
        if (it->isEmpty())
            m_removed.erase(it);
    }
    rebuild();
}

QCoro::Task<> KdsState::refresh()
{
    QPointer<KdsState> self(this);
    // Numbers the fetches in starting order. Two may overlap and finish out of order, so the
    // highest finished number is kept: if 5 ends before 4, it stays 5.
    const quint64 run = ++m_refreshesBegun;
    co_await store().refreshOrders();
    if (!self)
        co_return;
    // Only a fetch that the server answered knows what became of the queued changes.
    if (store().ordersLive())
        m_refreshesDone = std::max(m_refreshesDone, run);
    // Runs without an answer from the server too, so the cards follow whatever the store holds
    // now.
    rebuild();
}

} // namespace tovu
