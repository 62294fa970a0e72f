#pragma once

// The till's tools: the staff member's own shift and page, the cash register's actions on the
// open cash shift, and the service screens a cashier needs at the till. The till pushes it from
// its Tools button; it closes with Back (no answer) or with "switch-cashier", on which the till
// locks for another staff member.

#include "api.h"
#include "api_menu.h"
#include "api_records.h"
#include "cabinet_screen.h"
#include "column_grid.h"
#include "office_routes.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

namespace tovu {

class OfficeAppBar;
class SyncRefreshButton;

// Where the hub asks since when the personal shift is open; left empty, the route table's
// question (tests hand in answers and failures).
struct HubScreenSource
{
    std::function<QCoro::Task<std::optional<QDateTime>>(TovuApi api, RosterUser user)>
        personalOpenSince;
};
void setHubScreenSource(HubScreenSource source);

// What one build of the hub reads.
struct HubInputs
{
    RosterUser user;
    // When the personal shift opened; none while it is not open or not known yet.
    std::optional<QDateTime> personalSince;
    OfficeCashShift shift;
    std::optional<Capabilities> capabilities;
};

// The hub's three groups. A tile of a screen or action of the route table calls `onTile` with
// it; "Switch user" calls `onSwitchUser`. No tile is shown locked: the actions and screens check
// the permissions when they run; only "Cash from waiters" stands where the office home would
// offer it.
QList<TileGroup> hubGroups(const QObject *context,
                           const HubInputs &in,
                           const std::function<void(OfficeTile)> &onTile,
                           const std::function<void()> &onSwitchUser);
// A tile's label in the language of `context`.
QString hubTileLabel(const QObject *context, OfficeTile tile, const HubInputs &in);

// The hub's one value: since when the staff member's personal shift is open.
class HubScreenState final : public QObject
{
    Q_OBJECT
public:
    HubScreenState(TovuApi api, RosterUser user, QObject *parent = nullptr);

    const TovuApi &api() const { return m_api; }
    const RosterUser &user() const { return m_user; }
    const std::optional<QDateTime> &personalSince() const { return m_personalSince; }

    // Asks since when the personal shift is open; a failure keeps what was known.
    QCoro::Task<> loadPersonalStatus();

signals:
    void changed();

private:
    TovuApi m_api;
    RosterUser m_user;
    std::optional<QDateTime> m_personalSince;
};

class HubScreen final : public QWidget
{
    Q_OBJECT
public:
    HubScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);
    ~HubScreen() override;

    HubScreenState &state() const { return *m_state; }
    const QList<TileGroup> &shownGroups() const { return m_groups; }
    TileColumnGrid *grid() const { return m_grid; }
    HubInputs inputs() const;

    void rebuild();
    // Closes the hub with "switch-cashier".
    void switchUser();
    void openTile(OfficeTile tile);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void retranslate();

    HubScreenState *m_state;
    QList<TileGroup> m_groups;
    OfficeAppBar *m_bar = nullptr;
    SyncRefreshButton *m_refresh = nullptr;
    QWidget *m_gridHolder = nullptr;
    QPointer<TileColumnGrid> m_grid;
    bool m_shownOnce = false;
};

} // namespace tovu
