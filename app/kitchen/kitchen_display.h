#pragma once

// The kitchen display's state: one card per active order that still has something to cook, its
// items with their preparation states, and a clock that counts down to the order's overdue moment.
// Cooks advance items, bump whole orders, take changes back, cancel orders and remove items; item
// states travel through the offline store's outbox. No widgets here: the screen reads the cards
// and sends its intents, and hands in the reason dialog and the toasts.

#include "api.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <boost/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace tovu {

class LiveListener;
class OfflineStore;

// ---- Preparation states

namespace kds_state {
inline constexpr auto New = "new";
inline constexpr auto InProgress = "in_progress";
inline constexpr auto Ready = "ready";
inline constexpr auto Served = "served";
} // namespace kds_state

// The item's `prepStatus`; "new" when absent or not a text.
QString kdsItemState(const boost::json::object &item);
// What a tap makes of a state: new → in_progress → ready → new; any other → in_progress.
QString kdsNextState(const QString &state);
bool kdsDone(const QString &state); // ready or served

// ---- Timing

struct KdsTiming
{
    double planned = 0; // whole minutes
    double elapsed = 0; // fractional minutes
    double warnAt = 0;
    double overdueAt = 0;
    bool overdue = false;
    bool warning = false;
    double clockMinutes = 0; // counts down to overdueAt with a plan, else up from the start
};

// The card's timing at `now`: `createdAt` none (absent or unreadable) counts as no time elapsed;
// percents default to 75 and 100.
KdsTiming kdsTiming(qint64 plannedMinutes,
                    const std::optional<QDateTime> &createdAt,
                    const QDateTime &now,
                    std::optional<double> warningPercent,
                    std::optional<double> overduePercent);

// m:ss under an hour, else `hoursText` ("{n} h") with the hours rounded; a U+2212 minus when
// negative. Seconds are rounded half away from zero.
QString kdsClockText(double minutes, const QString &hoursText);

struct KdsHeaderLook
{
    QColor fill;
    QColor ink; // text and icons
};
KdsHeaderLook kdsHeaderLook(const KdsTiming &timing, bool priority);

// ---- Cards

struct KdsModLine
{
    int count = 0;
    QString name;
};

enum class KdsPlace { table, takeaway, delivery };

struct KdsItem
{
    QString id;
    QString name;
    QString state;
    bool half = false; // portion below 1
    QString qtyText;
    QList<KdsModLine> mods;
    QString note;  // empty: no note line
    QString guest; // empty: no guest line; else the guest number as text
    qint64 cookMinutes = 0;
    bool weighed = false;
    qint64 count = 1; // the quantity as a whole number (1 for a weighed line)
    bool pending = false;

    bool ready() const { return state == QLatin1String(kds_state::Ready); }
    bool done() const { return kdsDone(state); }
};

struct KdsCard
{
    QString orderId;
    QString number;
    qint64 guests = 1;
    KdsPlace place = KdsPlace::table;
    QString tableName; // "-" when absent
    std::optional<QString> tableId;
    QString waiter; // empty: none
    bool priority = false;
    qint64 total = 0;
    std::optional<QDateTime> createdAt;
    std::optional<double> warningPercent;
    std::optional<double> overduePercent;
    bool removable = false; // the order holds more than one item, hidden ones included
    QList<KdsItem> items;   // the shown items
    KdsTiming timing;       // as of the last tick
    QString clock;

    qint64 plannedMinutes() const;
    // Rows of the board's height estimate: per item its main line, modifier lines and note.
    int rows() const;
    int estimate() const { return 80 + 44 * rows(); }
    const KdsItem *item(const QString &id) const;
};

// ---- Board and dishes

// clamp((width − 8) div 300, 1, 8)
int kdsColumns(double width);
// The column of each card, by smallest estimate, leftmost among equal ones.
QList<int> kdsPlaceCards(const QList<int> &estimates, int columns);
// The wall clock and the card count show from this bar width up.
inline constexpr double KdsBarDetailsFrom = 480;
inline bool kdsBarShowsDetails(double width)
{
    return width >= KdsBarDetailsFrom;
}

struct KdsDish
{
    QString key; // "½ " for half portions, then the name
    qint64 total = 0;
    QStringList numbers; // distinct, in order of first appearance
    QString numbersText() const;
};
// What is left to cook, largest totals first.
QList<KdsDish> kdsDishes(const QList<KdsCard> &cards);

// What a confirmed reason dialog hands back: the chosen reason trimmed, else `noReasonText`.
QString kdsConfirmedReason(const QString &chosen, const QString &noReasonText);

// ---- The state

// What the state asks of its screen.
class KdsPrompts
{
public:
    virtual ~KdsPrompts() = default;
    // The reason for a cancellation or a removal; none when closed without confirming.
    virtual QCoro::Task<std::optional<QString>> pickReason(QString confirmLabel,
                                                           QString subtitle,
                                                           QString title)
        = 0;
    virtual void toast(const QString &text, bool error) = 0;
};

class KdsState final : public QObject
{
    Q_OBJECT
public:
    static constexpr int UndoLimit = 30;

    struct UndoRecord
    {
        QString orderId;
        QList<std::pair<QString, QString>> previous; // item id, its state before the change
    };

    // `context` gives the language of names and texts (none: Russian).
    KdsState(TovuApi api, const QObject *context, QObject *parent = nullptr);
    ~KdsState() override;

    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    QDateTime now() const;
    void setPrompts(KdsPrompts *prompts) { m_prompts = prompts; }
    // Tests: the fallback period of the display's own change listener.
    void setFallbackPeriod(std::chrono::milliseconds period) { m_fallback = period; }

    // Listens to the store, starts the change listener (which refreshes at once) and the ticker.
    void open();
    // Stops all three; nothing runs afterwards.
    void close();
    bool isOpen() const { return m_open; }

    const TovuApi &api() const { return m_api; }
    // Reads the store again (with this display's immediate changes) and recomputes every card.
    void rebuild();
    // Recomputes the timing, colours and clocks of the cards (every second).
    void tick();

    const QList<KdsCard> &cards() const { return m_cards; }
    const KdsCard *card(const QString &orderId) const;
    QStringList stations() const { return m_stations; }
    const std::optional<QString> &stationFilter() const { return m_stationFilter; }
    void setStationFilter(std::optional<QString> station);
    bool showDishes() const { return m_showDishes; }
    void setShowDishes(bool on);
    bool loaded() const;
    bool live() const;
    QList<KdsDish> dishes() const { return kdsDishes(m_cards); }
    const QList<UndoRecord> &undoStack() const { return m_undo; }
    bool isPending(const QString &itemId) const { return m_pending.contains(itemId); }

    // The actions; each completes when its change is queued or its request and refresh ran.
    QCoro::Task<> tapItem(QString orderId, QString itemId);
    QCoro::Task<> bump(QString orderId);
    QCoro::Task<> advance(QString orderId, QStringList itemIds, QString state);
    QCoro::Task<> undo();
    QCoro::Task<> cancelOrder(QString orderId);
    QCoro::Task<> removeItem(QString orderId, QString itemId);
    QCoro::Task<> refresh();

signals:
    // The cards changed (store, filter, an immediate change).
    void changed();
    // The clocks moved.
    void ticked();

private:
    struct Shown
    {
        QString state;
        quint64 seq = 0;
        // Once queued: the refreshes begun by then. The store shows a delivered record only after
        // its next fetch, so the entry stays until the store shows the state or a later fetch ends.
        std::optional<quint64> queuedAt;
    };

    OfflineStore &store() const;
    void toast(const QString &text, bool error = true);
    KdsCard makeCard(const boost::json::object &order) const;
    void showStates(const QString &orderId,
                    const QList<std::pair<QString, QString>> &states,
                    QHash<QString, quint64> &seqs);
    void settle(const QString &orderId, const QHash<QString, quint64> &seqs);
    void dropSettled();
    const boost::json::object *findOrder(const QString &orderId) const;
    void fire(QCoro::Task<> task);

    TovuApi m_api;
    QPointer<const QObject> m_context;
    std::function<QDateTime()> m_clock;
    KdsPrompts *m_prompts = nullptr;
    std::chrono::milliseconds m_fallback{5000};
    bool m_open = false;
    bool m_closed = false; // closed after it was open: late answers show nothing
    QMetaObject::Connection m_storeLink;
    std::unique_ptr<LiveListener> m_live;
    QTimer *m_ticker = nullptr;

    std::vector<boost::json::object> m_orders; // the store's view as last read
    // Immediate feedback until the store's view holds the change: states by order and item, and
    // removed items until the refresh after their request.
    QHash<QString, QHash<QString, Shown>> m_shown;
    QHash<QString, QSet<QString>> m_removed;
    quint64 m_seq = 0;
    quint64 m_refreshesBegun = 0;
    quint64 m_refreshesDone = 0; // the newest refresh that has ended
    QSet<QString> m_pending;
    QList<UndoRecord> m_undo;
    std::optional<QString> m_stationFilter;
    bool m_showDishes = false;
    QList<KdsCard> m_cards;
    QStringList m_stations;
};

} // namespace tovu
