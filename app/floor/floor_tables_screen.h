#pragma once

// The waiters' tables screen: every table of the menu feed with its live state, as the floor plan
// of one hall (with the hall rail, or a grid of tiles for a hall without a plan), all open tables
// by waiter, or one waiter's open orders. A tap on a table seats guests on a free one and opens the
// till, or offers the actions of a busy one. `TablesState` holds the data, the choices and the tap
// flow without widgets; its dialogs come through a `TableActionContext`.

#include "api.h"
#include "api_menu.h"
#include "api_records.h"
#include "floor_plan.h"
#include "floor_receipt.h"
#include "floor_settle.h"
#include "floor_table_actions.h"
#include "floor_waiter_views.h"
#include "offline_store.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <boost/json.hpp>

#include <functional>
#include <optional>

class QHBoxLayout;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tovu {

class BarButton;
class FloorOfflineMark;
class FloorPlanView;
class KitText;
class OfficeAppBar;
class OfficeFooterBar;
class ToastHost;

enum class TablesMode { plan, all, byWaiter };

// A tile's state, in the order it is tested.
enum class TileState { billRequested, late, warn, ready, free, offline, cooking };
TileState tileStateOf(const boost::json::object *row, bool live);
QColor tileStateColor(TileState state);
QString tileStateText(const QObject *context, TileState state);

// The owner, or a user whose access types hold "till" (an empty list counts as "till").
bool opensTill(const RosterUser &user);

// One hall as the plan view shows it.
struct TablesHall
{
    QString key;
    QList<MenuTable> tables; // in menu order
    QList<FloorObject> objects;
    bool hasPlan = false;     // a table of the hall has both coordinates
    QList<MenuTable> offPlan; // with a plan: the tables without coordinates
};

struct HallCount
{
    QString key;
    int busy = 0;
    int total = 0;
};

class TablesState final : public QObject
{
    Q_OBJECT
public:
    using TabFetch = std::function<QCoro::Task<boost::json::object>(QString tableId)>;
    using OfflineTabFetch
        = std::function<QCoro::Task<std::optional<boost::json::object>>(QString tableId)>;
    using SeatBooking = std::function<QCoro::Task<>(QString reservationId)>;
    using FireCourse
        = std::function<QCoro::Task<>(QString orderRef, QString userId, qint64 course)>;

    // A prefetched tab older than this is fetched again.
    static constexpr qint64 PrefetchMaxAgeMs = 30000;

    TablesState(TovuApi api, RosterUser user, bool waiterMode, QObject *parent = nullptr);

    // ---- Injection (the program's defaults unless set)
    void setContext(TableActionContext context) { m_context = std::move(context); }
    const TableActionContext &context() const { return m_context; }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    QDateTime now() const;
    void setTabFetch(TabFetch fetch) { m_tabFetch = std::move(fetch); }
    void setOfflineTabFetch(OfflineTabFetch fetch) { m_offlineTab = std::move(fetch); }
    void setSeatBooking(SeatBooking seat) { m_seatBooking = std::move(seat); }
    void setFireCourse(FireCourse fire) { m_fireCourse = std::move(fire); }
    void setSettleCalls(SettleCalls calls) { m_settleCalls = std::move(calls); }

    // Listens to the store, reads the floor and starts a summary refresh (not waited for).
    void start();

    const TovuApi &api() const { return m_api; }
    const RosterUser &user() const { return m_user; }
    bool waiterMode() const { return m_waiterMode; }

    // ---- The floor as last read
    const QStringList &rowOrder() const { return m_order; }
    const QHash<QString, boost::json::object> &rows() const { return m_rows; }
    const QHash<QString, TableReservation> &reservations() const { return m_reservations; }
    const boost::json::object *row(const QString &tableId) const;
    bool live() const;
    bool loaded() const;
    QString currency() const;
    QList<MenuTable> menuTables() const;
    QList<FloorObject> menuObjects() const;
    std::optional<Capabilities> capabilities() const;
    // The first table of the menu feed with the id.
    std::optional<MenuTable> tableById(const QString &id) const;
    bool opensTill() const { return tovu::opensTill(m_user); }

    // ---- Choices (each change notifies)
    TablesMode mode() const { return m_mode.value_or(TablesMode::plan); }
    void setMode(TablesMode mode);
    // The selected hall: the chosen one while it exists, else the first, else "".
    QStringList halls() const;
    QString hall() const;
    void chooseHall(const QString &hall);
    QList<HallCount> hallCounts() const;
    TablesHall hallContent() const;
    // The waiter of the by-waiter view: the chosen one while listed, else the first (the user).
    QList<TablesWaiter> waiters() const;
    QString waiterId(const QList<TablesWaiter> &waiters) const;
    void chooseWaiter(const QString &waiterId);
    // Opens the by-waiter view on the waiter (a tap on a panel of the all-tables view).
    void openWaiter(const QString &waiterId);
    // An empty own cell: back to the plan to pick a free table.
    void newOrder() { setMode(TablesMode::plan); }
    WaiterViewsInput waiterInput() const;

    // ---- The tap flow
    QCoro::Task<> tapTable(MenuTable table);
    // The table's tab, or none after a failure already shown.
    QCoro::Task<std::optional<boost::json::object>> tab(MenuTable table, bool allowOffline);
    void prefetchTab(const MenuTable &table);
    bool hasPrefetch(const QString &tableId) const { return m_prefetched.contains(tableId); }
    QCoro::Task<> openTill(MenuTable table,
                           std::optional<int> guests,
                           std::optional<TableReservation> reservation);
    QCoro::Task<std::optional<int>> pickGuests(MenuTable table);
    QCoro::Task<> seatOrWalkIn(MenuTable table, TableReservation booking);
    // The menu's title: the table's name, " · " and the row's total with the currency.
    QString menuTitle(const MenuTable &table) const;
    QList<TableAction> menuFor(const MenuTable &table) const;
    // Runs the chosen action's flow.
    QCoro::Task<> runAction(TableAction action, MenuTable table);
    // The guest bill from the tab: the bill marked requested through the outbox, the preview and
    // its print.
    QCoro::Task<> preCheck(MenuTable table);
    // The next held course fired order by order, the rest queued when the server is out of reach,
    // and its kitchen tickets printed.
    QCoro::Task<> fireNextCourse(MenuTable table);
    // The whole bill paid in the payment dialog and closed, or queued when the server is out of
    // reach and the location closes bills offline.
    QCoro::Task<> settle(MenuTable table);
    // The due taken in cash by the waiter, without a receipt, and the bill closed.
    QCoro::Task<> settleWaiterCash(MenuTable table);
    // The location closes bills offline (no menu feed: it does not).
    bool canQueueClose() const;
    // One line of the tab to another table.
    QCoro::Task<> moveItem(MenuTable table);
    // Every order of another occupied table into this table's tab, one order after the other.
    QCoro::Task<> mergeTable(MenuTable table);
    // One guest's share after another until the tab is closed.
    QCoro::Task<> splitByGuest(MenuTable table);
    // The quick check: the till without a table, then a summary refresh.
    QCoro::Task<> openQuickCheck();
    void toast(const QString &text, bool error = false) const;
    void refresh();
    // The language that tab names are shown in: the receipt layout's, "ru" without a feed.
    QString nameLanguage() const;
    // The menu's service charge in percent, 0 without a menu feed.
    double servicePercent() const;
    QString name(const boost::json::value &value) const { return tabName(value, nameLanguage()); }

signals:
    void changed();

private:
    void readFloor();
    QCoro::Task<> printCourse(MenuTable table, QList<boost::json::object> orders, qint64 course);
    bool shown() const { return m_context.isShown(); }
    // The close sent (under the busy overlay when `busy`), else queued with `total`.
    QCoro::Task<SendOutcome> closeOrQueue(MenuTable table,
                                          boost::json::object tab,
                                          CloseTabCall call,
                                          qint64 total,
                                          bool busy,
                                          QString sentText,
                                          QString queuedText);
    // A pass of the split: true to show the guests again.
    QCoro::Task<bool> payOneGuest(MenuTable table, bool offlineOps);
    // The receipt of a payment that went through or was queued, as a sale's at the till; a
    // printer's failure is said in a toast while the screen is shown.
    QCoro::Task<> printReceipt(MenuTable table, boost::json::object tab, TabPayment payment);

    TovuApi m_api;
    RosterUser m_user;
    bool m_waiterMode = false;
    TableActionContext m_context;
    std::function<QDateTime()> m_clock;
    TabFetch m_tabFetch;
    OfflineTabFetch m_offlineTab;
    SeatBooking m_seatBooking;
    FireCourse m_fireCourse;
    SettleCalls m_settleCalls;

    QStringList m_order;
    QHash<QString, boost::json::object> m_rows;
    QHash<QString, TableReservation> m_reservations;
    std::optional<TablesMode> m_mode;
    std::optional<QString> m_waiterId;
    std::optional<QString> m_hall;
    struct Prefetch
    {
        QDateTime at;
        detail::SharedRun<boost::json::object> run;
    };
    QHash<QString, Prefetch> m_prefetched;
};

// The tiles of a hall without a plan: one painted widget, tiles at most 156 × 122 px (times the
// text scale).
class TableTileGrid final : public QWidget
{
    Q_OBJECT
public:
    static constexpr double MaxWidth = 156;
    static constexpr double Height = 122;
    static constexpr double Gap = 10;

    struct Tile
    {
        MenuTable table;
        std::optional<boost::json::object> row;
        std::optional<TableReservation> reservation;
    };

    explicit TableTileGrid(QWidget *parent = nullptr);
    void setTiles(QList<Tile> tiles, bool live, QString currency, QDateTime now);
    const QList<Tile> &tiles() const { return m_tiles; }
    std::function<void(const MenuTable &)> onTap;

    int columns() const;
    QRectF tileRect(int index) const;
    // The texts of a tile from top to bottom (name, detail, waiter, amount, state).
    QStringList tileTexts(int index) const;
    TileState tileState(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    double scale() const;
    int columnsFor(int width) const;
    std::optional<int> indexAt(const QPointF &point) const;

    QList<Tile> m_tiles;
    bool m_live = false;
    QString m_currency;
    QDateTime m_now;
    std::optional<int> m_pressed;
};

// Builds the program's dialogs for a tables screen (set by the till's hooks); none: the screen
// keeps its toasts only.
using TablesContextFactory = std::function<TableActionContext(QWidget *screen)>;

class TablesScreen final : public QWidget
{
    Q_OBJECT
public:
    TablesScreen(TovuApi api,
                 RosterUser user,
                 bool waiterMode,
                 TablesContextFactory makeContext = {},
                 QWidget *parent = nullptr);

    TablesState &state() const { return *m_state; }
    ToastHost *toastHost() const { return m_toasts; }
    OfficeAppBar *appBar() const { return m_appBar; }
    OfficeFooterBar *footer() const { return m_footer; }
    FloorOfflineMark *offlineMark() const { return m_offline; }
    BarButton *viewButton(TablesMode mode) const;
    BarButton *quickCheckButton() const { return m_quick; }
    FloorPlanView *planView() const { return m_plan; }
    TableTileGrid *tileGrid() const { return m_tiles; }
    WaiterTablesView *allTablesView() const { return m_all; }
    WaiterOrdersView *byWaiterView() const { return m_byWaiter; }
    QScrollArea *offPlanStrip() const { return m_offPlan; }
    QList<QWidget *> offPlanChips() const { return m_offPlanChips; }
    QList<QWidget *> hallButtons() const { return m_hallButtons; }
    KitText *emptyText() const { return m_empty; }
    QString title() const;
    // What the body shows now: "empty", "plan", "tiles", "hallEmpty", "all" or "byWaiter".
    QString shownBody() const { return m_shown; }
    int railWidth() const;

    // Back: pops, or as the first route hands the device to the PIN screen.
    void back();

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void rebuildRail(const QList<HallCount> &counts, const QString &hall);
    void rebuildOffPlan(const QList<MenuTable> &tables);
    void retranslate();
    void tap(const MenuTable &table);

    TablesState *m_state;
    ToastHost *m_toasts = nullptr;
    OfficeAppBar *m_appBar = nullptr;
    FloorOfflineMark *m_offline = nullptr;
    OfficeFooterBar *m_footer = nullptr;
    BarButton *m_planButton = nullptr;
    BarButton *m_allButton = nullptr;
    BarButton *m_waitersButton = nullptr;
    BarButton *m_quick = nullptr;
    QStackedWidget *m_body = nullptr;
    KitText *m_empty = nullptr;
    QWidget *m_planPage = nullptr;
    QScrollArea *m_rail = nullptr;
    QVBoxLayout *m_railLayout = nullptr;
    QList<QWidget *> m_hallButtons;
    QVBoxLayout *m_hallBody = nullptr;
    FloorPlanView *m_plan = nullptr;
    QScrollArea *m_offPlan = nullptr;
    QHBoxLayout *m_offPlanLayout = nullptr;
    QList<QWidget *> m_offPlanChips;
    QScrollArea *m_tilesArea = nullptr;
    TableTileGrid *m_tiles = nullptr;
    KitText *m_hallEmpty = nullptr;
    QScrollArea *m_allArea = nullptr;
    WaiterTablesView *m_all = nullptr;
    QScrollArea *m_byWaiterArea = nullptr;
    WaiterOrdersView *m_byWaiter = nullptr;
    QList<MenuTable> m_planTables;
    QList<FloorObject> m_planObjects;
    QString m_shown;
    QString m_railKey; // what the rail shows, so that an unchanged rail is kept
    QString m_offPlanKey;
    bool m_leaving = false;
};

} // namespace tovu
