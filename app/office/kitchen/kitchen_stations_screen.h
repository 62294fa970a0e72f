#pragma once

// The location's kitchen stations, as ticket routing reads them: the menu feed's list in the
// server's order, each with its printer and its duplicate, backup and combined ticket; the form to
// add, edit or delete one, and moves up and down. Every change goes to the server at once and the
// list follows the next feed; one change runs at a time. Online only: nothing is queued.

#include "api.h"
#include "api_menu.h"
#include "api_records.h"
#include "kitchen_station_form.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

namespace tovu {

class BarButton;
class ContentSlot;
struct KitchenStationsL;

// The ids in their new order with the station at `index` moved by `delta` (−1 up, +1 down).
QStringList stationMoveOrder(const QList<KitchenStationConfig> &stations, int index, int delta);

// A row's move buttons: shown from two stations on, the ends' outward buttons off, all off while
// a change runs.
struct StationMoveButtons
{
    bool shown = false;
    bool up = false;
    bool down = false;

    bool operator==(const StationMoveButtons &) const = default;
};
StationMoveButtons stationMoveButtons(qsizetype count, qsizetype index, bool busy);

// "Duplicate: …", "Backup: …" and "Combined ticket" where they apply, joined by " · " between
// two blanks each side; empty when none does.
QString stationBadges(const KitchenStationsL &t, const KitchenStationConfig &station);
// The operating-system printer, else the address and port, else "Till printer".
QString stationPrinterText(const KitchenStationsL &t, const KitchenStationConfig &station);

class KitchenStationsState final : public QObject
{
    Q_OBJECT
public:
    KitchenStationsState(TovuApi api, RosterUser user, QObject *parent = nullptr);

    const TovuApi &api() const { return m_api; }
    const RosterUser &user() const { return m_user; }
    // The permission itself is needed: the role alone gives no pass.
    bool allowed() const;
    // The cached feed's stations; none without a feed.
    QList<KitchenStationConfig> stations() const;
    bool busy() const { return m_busy; }
    void setLanguage(const QString &code) { m_language = code; }

    // Sends the new order and syncs; nothing while a change runs.
    QCoro::Task<void> move(int index, int delta);
    // Sends what the form closed with for `station` (none: a new one), then syncs. False when the
    // request or the sync failed (the toast is told by failed()).
    QCoro::Task<bool> apply(std::optional<KitchenStationConfig> station, StationResult result);

signals:
    void changed();
    void failed(const QString &message);

private:
    // Waits for a request and the sync after it under the busy flag.
    QCoro::Task<bool> run(QCoro::Task<void> request);

    TovuApi m_api;
    RosterUser m_user;
    QString m_language = QStringLiteral("ru");
    bool m_busy = false;
};

class KitchenStationsScreen final : public QWidget
{
    Q_OBJECT
public:
    KitchenStationsScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);

    KitchenStationsState *state() const { return m_state; }
    BarButton *addButton() const { return m_add; }
    // Opens the form for the station (none: a new one) and sends what it closes with; a failed
    // save opens the form again with what was typed.
    QCoro::Task<void> open(std::optional<KitchenStationConfig> station);

protected:
    void changeEvent(QEvent *event) override;
    // Made before it joins its page's language scope: built again when first shown.
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void scheduleRebuild();
    QWidget *stationRow(const QList<KitchenStationConfig> &stations, int index);

    KitchenStationsState *m_state;
    ContentSlot *m_barSlot = nullptr;
    ContentSlot *m_bodySlot = nullptr;
    ContentSlot *m_footerSlot = nullptr;
    BarButton *m_add = nullptr;
    bool m_rebuildPending = false;
    QString m_builtLanguage;
};

} // namespace tovu
