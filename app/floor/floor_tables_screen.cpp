/*
 * Shows the tables of the halls as a plan, as tiles or grouped by waiter, and keeps those views in
 * step with the offline store. A state object copies the rows, their order and the bookings out of
 * the store when it changes, and works out halls, counts and waiters from them and the stored
 * menu. Its changed signal makes the screen rebuild the visible page; taps and footer buttons go
 * back to the state, which updates its choice and signals again. Network and navigation work runs
 * in background coroutines, so the screen sets the context and connects its listener before it
 * starts the state.
 */
#include "floor_tables_screen.h"

#include "api_json.h"
#include "background_task.h"
#include "floor_plan_view.h"
#include "floor_shapes.h"
#include "floor_toast.h"
#include "format.h"
#include "i18n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "office_routes.h"
#include "sync_views.h"
#include "text_direction.h"
#include "theme.h"
#include "tovu_toast.h"

#include "i18n/floor_l10n.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcTables, "tovu.floor.tables")

namespace tovu {

namespace {

// Written as 0xAARRGGBB: the leading FF is full opacity, so 0xFF0071E3 is red 00, green 71, blue
// E3.
const QColor Chosen = QColor::fromRgba(0xFF0071E3);
const QColor Plain = QColor::fromRgba(0xFF3A3A3C);
const QColor Background = QColor::fromRgba(0xFF1C1C1E);
const QColor Grey = QColor::fromRgba(0xFF8E8E93);
const QColor TileFill = QColor::fromRgba(0xFF2C2C2E);

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// Wraps content in a frameless scroll area that moves along one axis: down by default, across when
// sideways is true. The area takes ownership of content, so callers keep plain pointers to it and
// delete neither.
QScrollArea *scroller(QWidget *content, const char *name, bool sideways = false)
{
    auto *area = new QScrollArea;
    area->setObjectName(str(name));
    area->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which lets the tile grid choose its column count
    // from the space it really has instead of from its size hint.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(sideways ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(sideways ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    area->setWidget(content);
    // Has to come after setWidget, because QScrollArea turns the widget's background filling on
    // when it takes it. With both fills off, the screen's dark background shows through.
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return area;
}

// ---- Icons of the footer and the tile states (the toolkit's usual subjects, drawn here)

KitIcon mapIcon()
{
    // The outline is one closed zigzag; the two lines after it are the folds. They start and end
    // on corners of the outline, (9, 3.5) to (9, 18) and (15, 6) to (15, 20.5), so moving a corner
    // means moving its fold too.
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 1.9);
        QPainterPath path;
        path.moveTo(3, 6);
        path.lineTo(9, 3.5);
        path.lineTo(15, 6);
        path.lineTo(21, 3.5);
        path.lineTo(21, 18);
        path.lineTo(15, 20.5);
        path.lineTo(9, 18);
        path.lineTo(3, 20.5);
        path.closeSubpath();
        p.drawPath(path);
        p.drawLine(QPointF(9, 3.5), QPointF(9, 18));
        p.drawLine(QPointF(15, 6), QPointF(15, 20.5));
    });
}

KitIcon tableIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 1.9);
        p.drawLine(QPointF(3, 8), QPointF(21, 8));
        p.drawLine(QPointF(6, 8), QPointF(5, 20));
        p.drawLine(QPointF(18, 8), QPointF(19, 20));
        p.drawLine(QPointF(5.5, 13), QPointF(18.5, 13));
    });
}

KitIcon badgeIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 1.9);
        p.drawRoundedRect(QRectF(3.5, 6, 17, 14), 2, 2);
        p.drawRect(QRectF(10, 3.5, 4, 4));
        p.drawEllipse(QPointF(9, 12), 2, 2);
        p.drawLine(QPointF(6, 17), QPointF(12, 17));
        p.drawLine(QPointF(14, 11), QPointF(18, 11));
        p.drawLine(QPointF(14, 14), QPointF(18, 14));
    });
}

KitIcon boltIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 1.9);
        QPainterPath path;
        path.moveTo(13.5, 2.5);
        path.lineTo(5, 13.5);
        path.lineTo(11.5, 13.5);
        path.lineTo(10.5, 21.5);
        path.lineTo(19, 10.5);
        path.lineTo(12.5, 10.5);
        path.closeSubpath();
        p.drawPath(path);
    });
}

KitIcon alarmIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 1.9);
        p.drawEllipse(QPointF(12, 13), 7.5, 7.5);
        p.drawLine(QPointF(12, 9), QPointF(12, 13));
        p.drawLine(QPointF(12, 13), QPointF(15, 15));
        p.drawLine(QPointF(3, 6), QPointF(6, 3.5));
        p.drawLine(QPointF(21, 6), QPointF(18, 3.5));
    });
}

KitIcon seatIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 1.9);
        p.drawLine(QPointF(7, 3.5), QPointF(7, 13));
        p.drawLine(QPointF(7, 13), QPointF(17, 13));
        p.drawLine(QPointF(7, 13), QPointF(7, 20.5));
        p.drawLine(QPointF(17, 13), QPointF(17, 20.5));
        p.drawLine(QPointF(7, 9), QPointF(16, 9));
    });
}

KitIcon cutleryIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 1.9);
        p.drawLine(QPointF(7, 3), QPointF(7, 21));
        p.drawLine(QPointF(4.5, 3), QPointF(4.5, 8));
        p.drawLine(QPointF(9.5, 3), QPointF(9.5, 8));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at 180 and spanning 180 draws the lower half of the ellipse, from (4.5, 8)
        // round to (9.5, 8), which joins the lower ends of the two outer tines.
        p.drawArc(QRectF(4.5, 5, 5, 6), 180 * 16, 180 * 16);
        QPainterPath knife;
        knife.moveTo(17, 21);
        knife.lineTo(17, 3);
        knife.cubicTo(20, 5, 20, 11, 17, 13);
        p.drawPath(knife);
    });
}

// Pairs with tileStateColor and tileStateText. The switch has no default, so a compiler that warns
// about unhandled enum values points here when a state is added; until then such a state gets an
// empty icon.
KitIcon tileIcon(TileState state)
{
    switch (state) {
    case TileState::billRequested:
        return icons::receipt();
    case TileState::late:
        return alarmIcon();
    case TileState::warn:
        return icons::hourglass();
    case TileState::ready:
        return icons::checkCircleOutlined();
    case TileState::free:
        return seatIcon();
    case TileState::offline:
        return floor_icons::cloudOff();
    case TileState::cooking:
        return cutleryIcon();
    }
    return {};
}

// Builds one button of the hall rail. It is a snapshot: label, count and selection are fixed here,
// and rebuildRail replaces the button when one of them changes. The same three values are also
// stored as dynamic properties, so they can be read without looking into the nested texts.
QWidget *hallButton(const QString &label,
                    const QString &count,
                    bool selected,
                    std::function<void()> onTap)
{
    auto *chip = new PressInk;
    chip->setObjectName(str("tablesHallButton"));
    chip->setBorderRadius(10);
    chip->setFill(selected ? Chosen : Plain);
    chip->setMinimumHeight(64);
    auto *name = new KitText(label, 16, Qt::white);
    name->setWeight(QFont::Bold);
    name->setWrap(true);
    name->setMaxLines(4);
    name->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    auto *counter = new KitText(count, 13, QColor(255, 255, 255, 0xCC));
    counter->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(12, 10, 12, 10);
    l->setSpacing(2);
    l->addWidget(name);
    l->addWidget(counter);
    chip->setContent(box);
    chip->setOnTap(std::move(onTap));
    chip->setProperty("hallLabel", label);
    chip->setProperty("hallCount", count);
    chip->setProperty("hallSelected", selected);
    return chip;
}

// Gives an empty string where rowText finds no value, so callers can compare the result directly
// without testing for a missing key first.
QString textOf(const boost::json::object &o, std::string_view key)
{
    return rowText(o, key).value_or(QString());
}

} // namespace

// ---- Tile states

TileState tileStateOf(const boost::json::object *row, bool live)
{
    // No row means nobody is at the table, but that can be claimed only while the summary is live;
    // otherwise the state is offline. A table that does have a row keeps the state from that row
    // even when the summary is not live.
    if (!row)
        return live ? TileState::free : TileState::offline;
    // The bill request is tested before the kitchen state and so wins over it: a row with
    // billRequestedAt set and prepState "late" gives billRequested. A key that is present but null
    // counts as no request.
    if (const auto *bill = row->if_contains("billRequestedAt"); bill && !bill->is_null())
        return TileState::billRequested;
    const QString prep = textOf(*row, "prepState");
    if (prep == QLatin1String("late"))
        return TileState::late;
    if (prep == QLatin1String("warn"))
        return TileState::warn;
    if (prep == QLatin1String("ready"))
        return TileState::ready;
    // The fallback for a busy table: a missing prepState, or a value not listed above, is shown as
    // cooking.
    return TileState::cooking;
}

// Some states share a colour: billRequested and warn are both yellow, free and offline both grey.
// The icon and the text tell them apart, so colour alone must not be used to recognise a state.
QColor tileStateColor(TileState state)
{
    switch (state) {
    case TileState::billRequested:
    case TileState::warn:
        return QColor::fromRgba(0xFFFFD60A);
    case TileState::late:
        return QColor::fromRgba(0xFFFF453A);
    case TileState::ready:
        return QColor::fromRgba(0xFF30D158);
    case TileState::free:
    case TileState::offline:
        return Grey;
    case TileState::cooking:
        return QColor::fromRgba(0xFF0A84FF);
    }
    return Grey;
}

QString tileStateText(const QObject *context, TileState state)
{
    const FloorL &t = floorL(context);
    switch (state) {
    case TileState::billRequested:
        return t.billRequested;
    case TileState::late:
        return t.kitchenLate;
    case TileState::warn:
        return t.almostDue;
    case TileState::ready:
        return t.allReady;
    case TileState::free:
        return t.free;
    case TileState::offline:
        return t.offline;
    case TileState::cooking:
        return t.cooking;
    }
    return QString();
}

// An empty access list means no restriction, not no access. An owner passes whatever the list
// holds; another user whose list is non-empty needs "till" in it, so a list holding just "waiter"
// gives false.
bool opensTill(const RosterUser &user)
{
    if (user.role == QLatin1String("owner"))
        return true;
    return user.accessTypes.isEmpty() || user.accessTypes.contains(QLatin1String("till"));
}

// ---- State

namespace {

// This and the next three coroutines take their arguments by value, so the copies live in the
// coroutine frame until the call has finished. References could dangle as soon as the caller
// returns at the first suspension.
QCoro::Task<boost::json::object> fetchTab(TovuApi api, QString tableId)
{
    co_return co_await api.tableTab(std::move(tableId));
}

QCoro::Task<std::optional<boost::json::object>> storeOfflineTab(QString tableId)
{
    co_return co_await OfflineStore::instance().offlineTabAsync(std::move(tableId));
}

QCoro::Task<> fireOnServer(TovuApi api, QString orderRef, QString userId, qint64 course)
{
    co_await api.fireCourse(std::move(orderRef), std::move(userId), course);
}

QCoro::Task<> markSeated(TovuApi api, QString reservationId)
{
    co_await api.setReservationStatus(std::move(reservationId), QStringLiteral("seated"));
}

} // namespace

// Fills the replaceable calls (tab fetch, offline tab, seating, course firing, settling) with
// their real versions. Nothing is read or sent yet; that begins with start().
TablesState::TablesState(TovuApi api, RosterUser user, bool waiterMode, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_waiterMode(waiterMode)
{
    // Copied from m_api because the parameter has already been moved from. The lambdas capture
    // this copy rather than the state, so a call under way does not depend on the state still
    // existing. They are plain functions that pass the client on by value; were they coroutines
    // themselves, their captures would live in the closure and not in the frame.
    const TovuApi client = m_api;
    m_tabFetch = [client](QString tableId) {
        return fetchTab(client, std::move(tableId));
    };
    m_offlineTab = [](QString tableId) {
        return storeOfflineTab(std::move(tableId));
    };
    m_seatBooking = [client](QString reservationId) {
        return markSeated(client, std::move(reservationId));
    };
    m_fireCourse = [client](QString orderRef, QString userId, qint64 course) {
        return fireOnServer(client, std::move(orderRef), std::move(userId), course);
    };
    m_settleCalls = serverSettleCalls(client);
}

// Uses the replacement clock if one is set, otherwise the system's local time.
QDateTime TablesState::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

// Call once, after listeners have connected to changed(): the first signal is sent from here, with
// whatever the store already holds. A second call would add a second connection, and each store
// change would then be handled twice.
void TablesState::start()
{
    OfflineStore &store = OfflineStore::instance();
    connect(&store, &OfflineStore::changed, this, [this] {
        readFloor();
        emit changed();
    });
    readFloor();
    emit changed();
    // Not waited for. Newer rows reach this object through the store's changed signal, which runs
    // readFloor again.
    runInBackground(store.refreshTables(), lcTables(), "table summary refresh");
}

// Replaces order, rows and reservations together from a single reading, so they belong to the same
// summary. Pointers handed out by row() are invalid afterwards.
void TablesState::readFloor()
{
    FloorLive live = readFloorLive(OfflineStore::instance().tables());
    m_order = std::move(live.order);
    m_rows = std::move(live.rows);
    m_reservations = std::move(live.reservations);
}

// Returns null for a table without a row, which the rest of the code takes as not busy. The
// pointer goes into m_rows and is good until the next readFloor, so code that waits or keeps the
// row must copy it, as the tiles do.
const boost::json::object *TablesState::row(const QString &tableId) const
{
    const auto it = m_rows.constFind(tableId);
    return it == m_rows.cend() ? nullptr : &*it;
}

bool TablesState::live() const
{
    return OfflineStore::instance().tablesLive();
}

// Tells whether the store holds a table summary, however old. Together with live() this separates
// "nothing read yet" from "read, but out of date"; the screen's offline mark is for the second
// case.
bool TablesState::loaded() const
{
    return OfflineStore::instance().tablesRaw().has_value();
}

QString TablesState::currency() const
{
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    return menu ? menu->currency : QString();
}

QList<MenuTable> TablesState::menuTables() const
{
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    return menu ? menu->tables : QList<MenuTable>();
}

QList<FloorObject> TablesState::menuObjects() const
{
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    return menu ? menu->floorObjects : QList<FloorObject>();
}

std::optional<Capabilities> TablesState::capabilities() const
{
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    if (!menu)
        return std::nullopt;
    return menu->capabilities;
}

// Gives back a copy, so the result stays usable when the store replaces its menu. With duplicate
// ids the first table wins, the same choice waiterInput makes.
std::optional<MenuTable> TablesState::tableById(const QString &id) const
{
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    if (!menu)
        return std::nullopt;
    for (const MenuTable &t : menu->tables)
        if (t.id == id)
            return t;
    return std::nullopt;
}

// Before a menu has been stored there is no receipt language to take, and Russian stands in.
QString TablesState::nameLanguage() const
{
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    return menu ? menu->receiptSettings.language : QStringLiteral("ru");
}

double TablesState::servicePercent() const
{
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    return menu ? menu->serviceChargePercent : 0;
}

// Signals even when the mode is the one already set; the screen then simply rebuilds the same
// page.
void TablesState::setMode(TablesMode mode)
{
    m_mode = mode;
    emit changed();
}

QStringList TablesState::halls() const
{
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    return menu ? hallKeys(menu->tables, menu->floorObjects) : QStringList();
}

// The chosen hall counts while the menu still has it; otherwise the first hall is used. m_hall
// itself is not cleared, so the choice returns if the hall does. It is optional because an empty
// string is a usable hall key (the rail labels it with a general word) and so cannot mean "none
// chosen".
QString TablesState::hall() const
{
    const QStringList keys = halls();
    if (m_hall && keys.contains(*m_hall))
        return *m_hall;
    return keys.isEmpty() ? QString() : keys.first();
}

void TablesState::chooseHall(const QString &hall)
{
    m_hall = hall;
    emit changed();
}

// Counts in the order of halls(), which becomes the order of the rail. A table is busy when it has
// a row, whatever its state: 8 tables of which 3 have rows give total 8 and busy 3, shown as 3/8.
QList<HallCount> TablesState::hallCounts() const
{
    QList<HallCount> counts;
    const QList<MenuTable> tables = menuTables();
    for (const QString &key : halls()) {
        HallCount c{key, 0, 0};
        for (const MenuTable &t : tables) {
            if (!tableInHall(t, key))
                continue;
            ++c.total;
            if (m_rows.contains(t.id))
                ++c.busy;
        }
        counts.append(c);
    }
    return counts;
}

// Gathers what the plan page needs for one hall from one look at the menu. The key is picked by
// the same rule as in hall(). Without a menu everything stays empty and hasPlan keeps its default.
TablesHall TablesState::hallContent() const
{
    TablesHall h;
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    if (!menu)
        return h;
    const QStringList keys = hallKeys(menu->tables, menu->floorObjects);
    h.key
        = m_hall && keys.contains(*m_hall) ? *m_hall : (keys.isEmpty() ? QString() : keys.first());
    for (const MenuTable &t : menu->tables)
        if (tableInHall(t, h.key))
            h.tables.append(t);
    for (const FloorObject &o : menu->floorObjects)
        if (objectInHall(o, h.key, keys))
            h.objects.append(o);
    // One placed table is enough for a plan. With 4 of 5 tables placed, the fifth goes to offPlan;
    // with none placed, offPlan stays empty because the tiles then show the whole hall.
    h.hasPlan = std::any_of(h.tables.cbegin(), h.tables.cend(), &isPlaced);
    if (h.hasPlan)
        for (const MenuTable &t : h.tables)
            if (!isPlaced(t))
                h.offPlan.append(t);
    return h;
}

QList<TablesWaiter> TablesState::waiters() const
{
    return tablesWaiters(m_user, m_order, m_rows);
}

// Checks the remembered choice against the given list, since a waiter can drop out of it when the
// rows change. The fallback is the first waiter, and for an empty list the signed-in user. The
// caller passes the list in so that selection and list come from the same moment.
QString TablesState::waiterId(const QList<TablesWaiter> &waiters) const
{
    if (m_waiterId)
        for (const TablesWaiter &w : waiters)
            if (w.id == *m_waiterId)
                return w.id;
    return waiters.isEmpty() ? m_user.id : waiters.first().id;
}

void TablesState::chooseWaiter(const QString &waiterId)
{
    m_waiterId = waiterId;
    emit changed();
}

// Sets the waiter and the mode before one signal, so the screen goes straight to that waiter's
// page. chooseWaiter, by contrast, leaves the mode alone.
void TablesState::openWaiter(const QString &waiterId)
{
    m_waiterId = waiterId;
    m_mode = TablesMode::byWaiter;
    emit changed();
}

WaiterViewsInput TablesState::waiterInput() const
{
    WaiterViewsInput in;
    in.waiters = waiters();
    in.userId = m_user.id;
    in.selectedId = waiterId(in.waiters);
    in.currency = currency();
    // The first table with a given id is kept; inserting without the check would let a later
    // duplicate replace it.
    for (const MenuTable &t : menuTables())
        if (!in.tables.contains(t.id))
            in.tables.insert(t.id, t);
    return in;
}

// Drops the message when shown() is false or no toast function was supplied, so actions that
// finish late can call it without checking first.
void TablesState::toast(const QString &text, bool error) const
{
    if (shown() && m_context.toast)
        m_context.toast(text, error);
}

void TablesState::refresh()
{
    runInBackground(OfflineStore::instance().refreshTables(), lcTables(), "table summary refresh");
}

// Opens the till with default arguments and refreshes the table summary once the user is back, as
// the check made there may have changed it. Without an openTill function it goes directly to the
// refresh.
QCoro::Task<> TablesState::openQuickCheck()
{
    // The state can be destroyed while the till is open. Its members may be touched after the
    // co_await only through this pointer, which becomes null in that case.
    QPointer<TablesState> self(this);
    if (m_context.openTill) {
        const TillScreenArgs args;
        co_await m_context.openTill(args);
    }
    if (self)
        self->refresh();
}

// ---- Tiles

TableTileGrid::TableTileGrid(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(str("tablesTileGrid"));
    // A resizable QScrollArea looks at this flag in the size policy to decide whether to ask
    // heightForWidth. Without it the wrapped rows would not determine how far the area scrolls.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Replaces the content as a whole. A press in progress is dropped because its index may now stand
// for another table; the release that follows then does nothing. updateGeometry is needed as a new
// number of tiles can change the height.
void TableTileGrid::setTiles(QList<Tile> tiles, bool live, QString currency, QDateTime now)
{
    m_tiles = std::move(tiles);
    m_live = live;
    m_currency = std::move(currency);
    m_now = std::move(now);
    m_pressed.reset();
    updateGeometry();
    update();
}

// The text scale that applies to this widget, or 1.0 if there is none. Tile width, height and
// fonts all use it, so enlarged text gets a larger tile.
double TableTileGrid::scale() const
{
    const TextScale *s = TextScale::of(this);
    return s ? s->factor() : 1.0;
}

// The fewest columns that keep a tile within the maximum width. The gap is added on both sides of
// the division because n tiles have n - 1 gaps: a width of exactly n full tiles gives n, and one
// pixel more gives n + 1 narrower ones. The lower limit of 1 protects the divisions by the column
// count.
int TableTileGrid::columnsFor(int width) const
{
    const double maxWidth = MaxWidth * scale();
    return std::max(1, int(std::ceil((width + Gap) / (maxWidth + Gap))));
}

int TableTileGrid::columns() const
{
    return columnsFor(width());
}

// Computes a tile's place from its index on demand; painting and hit testing both use it, so what
// is drawn and what can be tapped agree.
QRectF TableTileGrid::tileRect(int index) const
{
    const int n = columns();
    const double w = std::min(MaxWidth * scale(), (width() - (n - 1) * Gap) / n);
    const double h = Height * scale();
    const int row = index / n;
    const int column = index % n;
    double x = column * (w + Gap);
    // Mirrors the column for right-to-left layouts: in a widget 400 wide, a first tile of 190
    // starts at x = 210 instead of 0.
    if (layoutDirection() == Qt::RightToLeft)
        x = width() - x - w;
    return QRectF(x, row * (h + Gap), w, h);
}

int TableTileGrid::heightForWidth(int width) const
{
    // Without this, zero rows would give minus one gap, a negative height.
    if (m_tiles.isEmpty())
        return 0;
    const int n = columnsFor(width);
    // Division rounded up: 7 tiles in 3 columns are (7 + 2) / 3 = 3 rows, with 2 gaps between
    // them. The column count comes from the width asked about, not from the current one, because
    // layouts try widths before applying them.
    const int rows = int((m_tiles.size() + n - 1) / n);
    return int(std::ceil(rows * Height * scale() + (rows - 1) * Gap));
}

QSize TableTileGrid::sizeHint() const
{
    const int w = std::max(width(), int(MaxWidth));
    return QSize(w, heightForWidth(w));
}

TileState TableTileGrid::tileState(int index) const
{
    const Tile &tile = m_tiles.at(index);
    return tileStateOf(tile.row ? &*tile.row : nullptr, m_live);
}

// The tile's texts from top to bottom, with the state last. A free table has 3 (name, seats,
// state). A busy one has 4 (name, detail, amount, state), or 5 when the row names a waiter, who
// then stands at index 2. paintEvent relies on these positions, so a change of order or number
// must be made there as well.
QStringList TableTileGrid::tileTexts(int index) const
{
    const Tile &tile = m_tiles.at(index);
    const FloorL &t = floorL(this);
    QStringList texts{tile.table.name};
    if (!tile.row) {
        texts << fmt(t.seatsCount, {{QStringLiteral("n"), QString::number(tile.table.seats)}});
    } else {
        texts << tableBusyDetail(t, &*tile.row, m_now);
        if (const auto *w = tile.row->if_contains("waiterName"); w && w->is_string())
            texts << json::qstr(w->get_string());
        texts << tableAmountText(&*tile.row, m_currency);
    }
    texts << tileStateText(this, tileState(index));
    return texts;
}

void TableTileGrid::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Makes the leading alignment below resolve to the right edge in right-to-left layouts. It
    // affects text only; the icon and its text box are mirrored by hand with rtl.
    p.setLayoutDirection(layoutDirection());
    const QRect exposed = event->rect();
    const double s = scale();
    QFont nameFont = font();
    nameFont.setPixelSize(int(std::lround(18 * s)));
    nameFont.setWeight(QFont::Bold);
    QFont small = font();
    small.setPixelSize(int(std::lround(12 * s)));
    QFont amount = font();
    amount.setPixelSize(int(std::lround(15 * s)));
    amount.setWeight(QFont::Bold);
    const QFontMetricsF nm(nameFont), sm(small), am(amount);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const Qt::Alignment lead = Qt::AlignLeading | Qt::AlignVCenter;
    for (int i = 0; i < m_tiles.size(); ++i) {
        const QRectF r = tileRect(i);
        // Skips tiles outside the exposed strip, which spares the text measuring for tiles
        // scrolled out of sight.
        if (r.top() > exposed.bottom() || r.bottom() < exposed.top())
            continue;
        const Tile &tile = m_tiles[i];
        const TileState state = tileState(i);
        const QColor color = tileStateColor(state);
        const bool busy = tile.row.has_value();
        QColor fill = busy ? QColor::fromRgba(0xFF3A3A3C) : TileFill;
        // An empty m_pressed compares unequal to each index, so nothing is lightened when no tile
        // is held.
        if (m_pressed == i)
            fill = fill.lighter(125);
        p.setPen(QPen(busy ? color : QColor::fromRgba(0xFF48484A), busy ? 2.5 : 1));
        p.setBrush(fill);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 10, 10);
        const QRectF in = r.adjusted(10, 8, -10, -8);
        double y = in.top();
        // A booking's badge stands in the top-left corner, the texts below it.
        if (!busy && tile.reservation) {
            paintReservationBadge(p, r.topLeft() + QPointF(6, 6), *tile.reservation, 1, m_now);
            y += reservationBadgeSize(*tile.reservation, 1).height();
        }
        const QStringList texts = tileTexts(i);
        p.setPen(Qt::white);
        p.setFont(nameFont);
        p.drawText(QRectF(in.left(), y, in.width(), nm.height()),
                   lead,
                   elideText(nm, texts[0], in.width(), layoutDirection()));
        y += nm.height() + 2;
        p.setFont(small);
        p.setPen(QColor::fromRgba(0xFFC7C7CC));
        p.drawText(QRectF(in.left(), y, in.width(), sm.height()),
                   lead,
                   elideText(sm, texts[1], in.width(), layoutDirection()));
        y += sm.height();
        // Five texts mean a waiter is present, so texts[2] is the name. With four, texts[2] is the
        // amount, which is drawn further down instead.
        if (busy && texts.size() == 5) {
            p.drawText(QRectF(in.left(), y, in.width(), sm.height()),
                       lead,
                       elideText(sm, texts[2], in.width(), layoutDirection()));
        }
        // From the bottom: the state line, above it the amount.
        const double stateHeight = sm.height() + 2;
        // Placed from the bottom edge, so the state and the amount line up across a row of tiles,
        // however far a booking's badge pushes the texts at the top down.
        const QRectF stateLine(in.left(), in.bottom() - stateHeight, in.width(), stateHeight);
        const double iconSize = 14 * s;
        const QRectF iconBox(rtl ? stateLine.right() - iconSize : stateLine.left(),
                             stateLine.center().y() - iconSize / 2,
                             iconSize,
                             iconSize);
        tileIcon(state).paint(p, iconBox, iconSize, color, rtl);
        p.setPen(color);
        // Leaves room for the icon and a 5 pixel gap on the leading side: 14 + 5 = 19 pixels at
        // scale 1, cut from the left, or from the right when rtl.
        const QRectF stateText
            = stateLine.adjusted(rtl ? 0 : iconSize + 5, 0, rtl ? -(iconSize + 5) : 0, 0);
        p.drawText(
            stateText, lead, elideText(sm, texts.last(), stateText.width(), layoutDirection()));
        if (busy) {
            p.setFont(amount);
            p.setPen(Qt::white);
            // The amount is second from the end for busy tiles, with or without a waiter, so
            // counting from the end works for both lengths.
            const QString money = texts[texts.size() - 2];
            p.drawText(QRectF(in.left(), stateLine.top() - am.height(), in.width(), am.height()),
                       lead,
                       elideText(am, money, in.width(), layoutDirection()));
        }
    }
}

// Points in the gaps between tiles belong to no tile and give nothing.
std::optional<int> TableTileGrid::indexAt(const QPointF &point) const
{
    for (int i = 0; i < m_tiles.size(); ++i)
        if (tileRect(i).contains(point))
            return i;
    return std::nullopt;
}

// Another mouse button clears the press instead of starting one, which also cancels a left press
// that is still held.
void TableTileGrid::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton ? indexAt(event->position()) : std::nullopt;
    update();
}

// A tap counts when press and release fall on the same tile; sliding off before letting go cancels
// it. The press is cleared first, so the tile is no longer highlighted or held by the time onTap
// runs.
void TableTileGrid::mouseReleaseEvent(QMouseEvent *event)
{
    const std::optional<int> pressed = std::exchange(m_pressed, std::nullopt);
    update();
    if (!pressed || indexAt(event->position()) != pressed)
        return;
    if (onTap)
        onTap(m_tiles[*pressed].table);
}

// The texts are looked up while painting, so a repaint is enough to bring in the new language or
// direction.
void TableTileGrid::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        update();
    QWidget::changeEvent(event);
}

// ---- Screen

TablesScreen::TablesScreen(TovuApi api,
                           RosterUser user,
                           bool waiterMode,
                           TablesContextFactory makeContext,
                           QWidget *parent)
    : QWidget(parent)
    , m_state(new TablesState(std::move(api), std::move(user), waiterMode, this))
{
    setObjectName(str("tablesScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Background);
    setPalette(pal);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_offline = new FloorOfflineMark;
    m_offline->setObjectName(str("tablesOfflineMark"));
    auto *badge = new OfflineBadge(false);
    auto *refresh = new SyncRefreshButton(floorL(this).refresh);
    refresh->setObjectName(str("tablesRefresh"));
    auto *gap = new QWidget;
    gap->setFixedWidth(12);
    m_appBar = officeAppBar(title(), {m_offline, badge, refresh, officeLockAction(this), gap});
    root->addWidget(m_appBar);

    // One page per view plus the "no tables" text. rebuild() decides which page is current.
    m_body = new QStackedWidget;
    m_empty = new KitText(QString(), 16, Grey);
    m_empty->setObjectName(str("tablesEmptyText"));
    m_empty->setWrap(true);
    m_empty->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_empty);

    // The plan: the hall rail beside the hall's body.
    m_planPage = new QWidget;
    auto *row = new QHBoxLayout(m_planPage);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *railContent = new QWidget;
    m_railLayout = new QVBoxLayout(railContent);
    m_railLayout->setContentsMargins(10, 10, 10, 10);
    m_railLayout->setSpacing(8);
    // Keeps the hall buttons at the top. rebuildRail inserts the buttons before this stretch and
    // leaves it in place.
    m_railLayout->addStretch();
    m_rail = scroller(railContent, "tablesHallRail");
    row->addWidget(m_rail);
    row->addWidget(kitVerticalDivider(QColor(0x38, 0x38, 0x3A)));
    auto *hallBox = new QWidget;
    m_hallBody = new QVBoxLayout(hallBox);
    m_hallBody->setContentsMargins(12, 12, 12, 12);
    m_hallBody->setSpacing(10);
    m_plan = new FloorPlanView;
    m_plan->setOnTap([this](const MenuTable &table) { tap(table); });
    // The plan, the tile area and the empty text each have stretch 1, but rebuild() shows one of
    // the three at a time, so that one gets the full height. The strip of unplaced tables has a
    // fixed height and appears only beside a plan.
    m_hallBody->addWidget(m_plan, 1);
    auto *stripContent = new QWidget;
    m_offPlanLayout = new QHBoxLayout(stripContent);
    m_offPlanLayout->setContentsMargins(0, 0, 0, 0);
    m_offPlanLayout->setSpacing(8);
    m_offPlan = scroller(stripContent, "tablesOffPlanStrip", true);
    m_offPlan->setFixedHeight(56);
    m_hallBody->addWidget(m_offPlan);
    m_tiles = new TableTileGrid;
    m_tiles->onTap = [this](const MenuTable &table) {
        tap(table);
    };
    m_tilesArea = scroller(m_tiles, "tablesTilesArea");
    m_hallBody->addWidget(m_tilesArea, 1);
    m_hallEmpty = new KitText(QString(), 16, Grey);
    m_hallEmpty->setObjectName(str("tablesHallEmpty"));
    m_hallEmpty->setWrap(true);
    m_hallEmpty->setAlignment(Qt::AlignCenter);
    m_hallBody->addWidget(m_hallEmpty, 1);
    row->addWidget(hallBox, 1);
    m_body->addWidget(m_planPage);

    m_all = new WaiterTablesView;
    // Choosing a waiter here also switches to the waiter page, while the same tap on that page
    // below only changes the selection.
    m_all->onWaiter = [this](const QString &id) {
        m_state->openWaiter(id);
    };
    m_all->onTable = [this](const MenuTable &table) {
        tap(table);
    };
    m_all->onNewOrder = [this] {
        m_state->newOrder();
    };
    m_allArea = scroller(m_all, "tablesAllArea");
    m_body->addWidget(m_allArea);
    m_byWaiter = new WaiterOrdersView;
    m_byWaiter->onWaiter = [this](const QString &id) {
        m_state->chooseWaiter(id);
    };
    m_byWaiter->onTable = [this](const MenuTable &table) {
        tap(table);
    };
    m_byWaiterArea = scroller(m_byWaiter, "tablesByWaiterArea");
    m_body->addWidget(m_byWaiterArea);
    root->addWidget(m_body, 1);

    const FloorL &t = floorL(this);
    m_planButton = new BarButton(mapIcon(), t.floorPlan, {.onPressed = [this] {
                                     m_state->setMode(TablesMode::plan);
                                 }});
    m_planButton->setObjectName(str("tablesPlanButton"));
    m_allButton = new BarButton(tableIcon(), t.allTables, {.onPressed = [this] {
                                    m_state->setMode(TablesMode::all);
                                }});
    m_allButton->setObjectName(str("tablesAllButton"));
    m_waitersButton = new BarButton(badgeIcon(), t.waiters, {.onPressed = [this] {
                                        m_state->setMode(TablesMode::byWaiter);
                                    }});
    m_waitersButton->setObjectName(str("tablesWaitersButton"));
    m_quick
        = new BarButton(boltIcon(), t.quickCheck, {.onPressed = [this] {
                            runInBackground(m_state->openQuickCheck(), lcTables(), "quick check");
                        }});
    m_quick->setObjectName(str("tablesQuickCheck"));
    FooterBarOptions footer; // the bar's own "Back", in the language of its scope
    // One holder: the bar shows or hides its trailing views as a whole, the screen its buttons.
    auto *buttons = new QWidget;
    buttons->setObjectName(str("tablesFooterButtons"));
    auto *buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(0);
    for (BarButton *b : {m_planButton, m_allButton, m_waitersButton, m_quick})
        buttonRow->addWidget(b);
    footer.trailing = {buttons};
    m_footer = officeFooterBar([this] { back(); }, footer);
    root->addWidget(m_footer);

    m_toasts = ToastHost::install(this);
    // The factory gets the screen after its widgets have been built, but before the state has
    // started. Whatever it puts into shown and toast is replaced below; its other functions are
    // kept.
    TableActionContext context = makeContext ? makeContext(this) : TableActionContext{};
    // Actions can still be running when the screen is gone. They hold these functions, so the
    // functions hold a guarded pointer that turns null, and shown() then answers false.
    const QPointer<TablesScreen> guard(this);
    context.shown = [guard] {
        return !guard.isNull();
    };
    context.toast = [guard](const QString &text, bool error) {
        if (guard)
            showFloorToast(guard->m_toasts, text, FloorToastOptions{.error = error});
    };
    m_state->setContext(std::move(context));

    // Connected before start(), whose immediate signal draws the first content; in the other order
    // the page would stay blank until the next change.
    connect(m_state, &TablesState::changed, this, &TablesScreen::rebuild);
    m_state->start();
}

QString TablesScreen::title() const
{
    const FloorL &t = floorL(this);
    if (m_state->waiterMode())
        return fmt(t.waiterTitle, {{QStringLiteral("name"), m_state->user().name}});
    return t.tables;
}

BarButton *TablesScreen::viewButton(TablesMode mode) const
{
    switch (mode) {
    case TablesMode::plan:
        return m_planButton;
    case TablesMode::all:
        return m_allButton;
    case TablesMode::byWaiter:
        return m_waitersButton;
    }
    return nullptr;
}

// Measured on the whole window rather than on this widget, so the rail follows the size of the
// device's window.
int TablesScreen::railWidth() const
{
    const QWidget *w = window();
    return hallRailWidth(w ? w->width() : width());
}

// The one entry for table taps from the plan, the strip, the tiles and both waiter views, so they
// behave alike.
void TablesScreen::tap(const MenuTable &table)
{
    runInBackground(m_state->tapTable(table), lcTables(), "table tap");
}

void TablesScreen::back()
{
    // Leaving takes effect once: m_leaving is set just before the navigator is called, and a
    // second press of the button while the screen is closing is ignored. It stays false on the
    // paths where nothing was done.
    if (m_leaving)
        return;
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    if (navigator->canPop() && navigator->topRoute() == this) {
        m_leaving = true;
        navigator->closeRoute(this);
        return;
    }
    // The first route: nothing of the user's lies below, so the device goes to the PIN screen.
    if (officeRoutes().signIn) {
        m_leaving = true;
        navigator->setRoot(officeRoutes().signIn(m_state->api().locationId()));
    }
}

// Runs on each rebuild of the plan page but replaces the buttons only when something visible on
// them differs, so an unrelated store change does not take a button away under the user's finger.
void TablesScreen::rebuildRail(const QList<HallCount> &counts, const QString &hall)
{
    const FloorL &t = floorL(this);
    QStringList keyParts{hall, t.hall};
    for (const HallCount &c : counts)
        keyParts << c.key << QString::number(c.busy) << QString::number(c.total);
    // The joined texts act as a fingerprint of the rail. The separator keeps neighbouring values
    // apart: without it, busy 1 of 23 and busy 12 of 3 would both read "123".
    const QString key = keyParts.join(QChar(0x1F));
    if (key == m_railKey)
        return;
    m_railKey = key;
    for (QWidget *button : std::as_const(m_hallButtons)) {
        // The tap that chose a hall comes from one of these buttons, and the rebuild runs inside
        // its callback. deleteLater lets that callback finish; hide() removes the old button from
        // view in the meantime.
        button->hide();
        button->deleteLater();
    }
    m_hallButtons.clear();
    for (const HallCount &c : counts) {
        // Copied for the callback, as counts belongs to the caller and is gone by the time the
        // button is tapped.
        const QString hallKey = c.key;
        QWidget *button = hallButton(hallKey.isEmpty() ? t.hall : hallKey,
                                     QString::number(c.busy) + u'/' + QString::number(c.total),
                                     hallKey == hall,
                                     [this, hallKey] { m_state->chooseHall(hallKey); });
        // The index equals the number of buttons already added, which puts the new one after them
        // and before the closing stretch.
        m_railLayout->insertWidget(int(m_hallButtons.size()), button);
        m_hallButtons.append(button);
    }
}

// Works like rebuildRail, with the ids and names of the tables as the fingerprint. Here the layout
// is emptied completely, so the label and the stretch are put back along with the chips.
void TablesScreen::rebuildOffPlan(const QList<MenuTable> &tables)
{
    const FloorL &t = floorL(this);
    QStringList keyParts{t.notOnPlan};
    for (const MenuTable &table : tables)
        keyParts << table.id << table.name;
    const QString key = keyParts.join(QChar(0x1F));
    if (key == m_offPlanKey)
        return;
    m_offPlanKey = key;
    // takeAt hands over the layout item but not its widget, so the two are freed separately: the
    // item at once, the widget later because the tap may have come from it. The stretch is an item
    // without a widget.
    while (QLayoutItem *item = m_offPlanLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_offPlanChips.clear();
    auto *label = new KitText(t.notOnPlan + u':', 14, Grey);
    label->setObjectName(str("tablesNotOnPlan"));
    m_offPlanLayout->addWidget(label);
    for (const MenuTable &table : tables) {
        auto *chip = new PressInk;
        chip->setObjectName(str("tablesOffPlanChip"));
        chip->setBorderRadius(8);
        chip->setFill(Plain);
        chip->setMinimumSize(72, 44);
        auto *text = new KitText(table.name, 15, Qt::white);
        text->setWeight(QFont::Bold);
        text->setAlignment(Qt::AlignCenter);
        auto *box = new QWidget;
        auto *l = new QHBoxLayout(box);
        l->setContentsMargins(14, 6, 14, 6);
        l->addWidget(text);
        chip->setContent(box);
        chip->setProperty("tableName", table.name);
        chip->setOnTap([this, table] { tap(table); });
        m_offPlanLayout->addWidget(chip);
        m_offPlanChips.append(chip);
    }
    m_offPlanLayout->addStretch();
}

// Brings the screen in line with the state. It runs for each changed() and on a language change,
// and must stay repeatable without side effects on the user's zoom, pan or press where the data is
// the same. m_shown records which content was chosen.
void TablesScreen::rebuild()
{
    const FloorL &t = floorL(this);
    const TablesState &s = *m_state;
    // Shown for a summary that exists but is out of date, not while none has been read yet.
    m_offline->setVisible(s.loaded() && !s.live());
    const QList<MenuTable> tables = s.menuTables();
    const bool any = !tables.isEmpty();
    for (BarButton *b : {m_planButton, m_allButton, m_waitersButton}) {
        b->setVisible(any);
    }
    m_planButton->setSelected(s.mode() == TablesMode::plan);
    m_allButton->setSelected(s.mode() == TablesMode::all);
    m_waitersButton->setSelected(s.mode() == TablesMode::byWaiter);
    m_quick->setVisible(s.opensTill());

    // Without tables there is nothing to switch between, so the view buttons are hidden too. The
    // mode itself is kept and applies again once the menu has tables.
    if (!any) {
        m_empty->setText(t.noTablesSetUp);
        m_body->setCurrentWidget(m_empty);
        m_shown = str("empty");
        return;
    }
    switch (s.mode()) {
    case TablesMode::plan: {
        m_body->setCurrentWidget(m_planPage);
        // The four settings of visibility below follow from this one value: a plan (with the strip
        // if tables are left over), tiles for a hall without placed tables, or the empty text for
        // a hall without tables.
        const TablesHall hall = s.hallContent();
        rebuildRail(s.hallCounts(), hall.key);
        m_rail->setFixedWidth(railWidth());
        m_plan->setVisible(hall.hasPlan);
        m_offPlan->setVisible(hall.hasPlan && !hall.offPlan.isEmpty());
        m_tilesArea->setVisible(!hall.hasPlan && !hall.tables.isEmpty());
        m_hallEmpty->setVisible(hall.tables.isEmpty());
        if (hall.hasPlan) {
            // The view keeps its zoom and pan; unchanged items are not handed over again.
            if (hall.tables != m_planTables || hall.objects != m_planObjects) {
                m_planTables = hall.tables;
                m_planObjects = hall.objects;
                m_plan->setItems(hall.tables, hall.objects);
            }
            // Rows and reservations are handed over on each rebuild, unlike the items above, since
            // they are what changes while the plan stays the same.
            m_plan->setLive(s.rows(), s.reservations());
            m_plan->setUserId(s.user().id);
            m_plan->setCurrency(s.currency());
            m_plan->setDimOthers(s.waiterMode());
            rebuildOffPlan(hall.offPlan);
            m_shown = str("plan");
        } else if (!hall.tables.isEmpty()) {
            QList<TableTileGrid::Tile> tiles;
            for (const MenuTable &table : hall.tables) {
                TableTileGrid::Tile tile{table, std::nullopt, std::nullopt};
                // A row wins over a booking: the reservation is looked up only for a table that is
                // not busy, so a tile carries at most one of the two. The row is copied because
                // the pointer does not survive the next reading of the floor.
                if (const boost::json::object *r = s.row(table.id))
                    tile.row = *r;
                else if (const auto it = s.reservations().constFind(table.id);
                         it != s.reservations().cend())
                    tile.reservation = *it;
                tiles.append(std::move(tile));
            }
            // The tiles keep this moment as their "now", so texts that depend on the time move on
            // with the next rebuild, not with a repaint.
            m_tiles->setTiles(std::move(tiles), s.live(), s.currency(), s.now());
            m_shown = str("tiles");
        } else {
            m_hallEmpty->setText(t.noTablesSetUp);
            m_shown = str("hallEmpty");
        }
        break;
    }
    case TablesMode::all:
        // The waiter pages get their input only while their mode is active. That is enough, as
        // switching the mode signals changed() and fills the page before it comes into view.
        m_all->setInput(s.waiterInput());
        m_body->setCurrentWidget(m_allArea);
        m_shown = str("all");
        break;
    case TablesMode::byWaiter:
        m_byWaiter->setInput(s.waiterInput());
        m_body->setCurrentWidget(m_byWaiterArea);
        m_shown = str("byWaiter");
        break;
    }
}

// Sets the texts that rebuild() does not touch, then rebuilds for the rest. It uses the app bar,
// the footer and the buttons without testing them, so it must not run before the constructor has
// made them.
void TablesScreen::retranslate()
{
    const FloorL &t = floorL(this);
    m_appBar->title()->setText(title());
    m_planButton->setLabel(t.floorPlan);
    m_allButton->setLabel(t.allTables);
    m_waitersButton->setLabel(t.waiters);
    m_quick->setLabel(t.quickCheck);
    if (BarButton *back = m_footer->backButton())
        back->setLabel(t.back);
    if (auto *refresh = m_appBar->findChild<SyncRefreshButton *>(str("tablesRefresh")))
        refresh->setToolTip(t.refresh);
    // A stored key matching the new one would make the rail and the strip keep their old widgets.
    // Cleared keys force both to be built again in the new language when the plan page is next
    // drawn.
    m_railKey.clear();
    m_offPlanKey.clear();
    rebuild();
}

bool TablesScreen::event(QEvent *event)
{
    // Made before the navigator takes it: its texts come from the language scope it lands in.
    if (event->type() == QEvent::ParentChange)
        retranslate();
    return QWidget::event(event);
}

void TablesScreen::changeEvent(QEvent *event)
{
    // Reacts to the language alone; the tile grid handles a change of layout direction itself.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void TablesScreen::resizeEvent(QResizeEvent *event)
{
    // The rail's width depends on the window, so it is set again here as well as in rebuild(); a
    // resize by itself does not signal changed().
    QWidget::resizeEvent(event);
    m_rail->setFixedWidth(railWidth());
}

} // namespace tovu
