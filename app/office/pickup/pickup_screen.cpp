/*
 * Takes the counter's open orders from the offline store and shows them as preparing or ready, for
 * staff who hand them out by a tap and for guests on a full-window board. A change in the store
 * makes PickupState rebuild its order list, compare the ready ones with the previous pass to
 * decide on sound and call-out, and emit a signal from which PickupScreen redraws. Handing out and
 * its undo queue a status in the store and then ask for a refresh, so they never edit the list
 * themselves. Coroutines and callbacks can outlive the screen, so they check a QPointer or shown()
 * before touching it.
 */
#include "pickup_screen.h"

#include "api_json.h"
#include "background_task.h"
#include "floor_toast.h"
#include "format.h"
#include "i18n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_widgets.h"
#include "kitchen_stations.h"
#include "live_listener.h"
#include "navigator.h"
#include "platform_plugins.h"
#include "sync_views.h"
#include "theme.h"
#include "tool_icons.h"
#include "tovu_toast.h"

#include "i18n/floor_l10n.h"
#include "i18n/pickup_board_l10n.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

Q_LOGGING_CATEGORY(lcPickup, "tovu.pickup")

namespace tovu {

namespace {

using boost::json::object;

OfflineStore &store()
{
    return OfflineStore::instance();
}

// A missing key and a value that is not a string both give an empty string, so callers can compare
// the result without checking first.
QString textOf(const object &o, std::string_view key)
{
    const auto it = o.find(key);
    if (it == o.end() || !it->value().is_string())
        return {};
    return json::qstr(it->value().get_string());
}

// A missing table name and an explicit null both mean a counter order; an empty string does not.
bool isCounterOrder(const object &o)
{
    const auto it = o.find("tableName");
    return it == o.end() || it->value().is_null();
}

// Still at the counter: new, in progress or ready; a completed or cancelled order is shown nowhere.
bool isOpen(const object &o)
{
    const QString status = textOf(o, "status");
    return status == QLatin1String("new") || status == QLatin1String("in_progress")
           || status == QLatin1String("ready");
}

// Ready exactly when the kitchen display is done with it: its items' states decide, which a bump
// (or its undo) changes in the store at once, while the order's own status follows only with the
// server's next answer and is not set back by an undo. The status decides only for an order
// without anything the kitchen cooks.
bool isReady(const object &o)
{
    if (!isOpen(o))
        return false;
    return kitchenOrderDone(o).value_or(textOf(o, "status") == QLatin1String("ready"));
}

// The complement of isReady among open orders, so an open order stands in exactly one of the two
// columns and a closed one in neither.
bool isPreparing(const object &o)
{
    return isOpen(o) && !isReady(o);
}

// Points into the given object, so the result may be used only while that object lives unchanged.
// Null means the key is absent; a JSON null gives a valid pointer to a null value.
const boost::json::value *numberOf(const object &o)
{
    const auto it = o.find("number");
    return it == o.end() ? nullptr : &it->value();
}

constexpr QRgb Amber = 0xFFFFD60A;
constexpr QRgb Green = 0xFF30D158;

} // namespace

// ---- State -------------------------------------------------------------------------------------

PickupState::PickupState(TovuApi api,
                         RosterUser user,
                         std::shared_ptr<PickupPrompts> prompts,
                         QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_prompts(std::move(prompts))
    , m_flashTimer(new QTimer(this))
    , m_boardTick(new QTimer(this))
{
    // Ends the call-out: one timeout removes the large number and lets the board redraw.
    m_flashTimer->setSingleShot(true);
    connect(m_flashTimer, &QTimer::timeout, this, [this] {
        if (!shown())
            return;
        m_flash.reset();
        emit changed();
    });
    // Hiding old ready numbers depends on the clock, not on a store change, so the board needs a
    // regular signal to work out its entries again. setBoardMode runs this timer only while the
    // board shows.
    m_boardTick->setInterval(BoardTickSeconds * 1000);
    connect(m_boardTick, &QTimer::timeout, this, [this] {
        if (shown())
            emit changed();
    });
}

// The screen's destructor has usually called stop() already; running it twice does no harm, since
// the link is then cut and the listener gone.
PickupState::~PickupState()
{
    stop();
}

// Read from the store's menu at each call and not kept, so new settings count from the next use.
// Without a menu the defaults apply.
BoardInfo PickupState::board()
{
    const auto &menu = store().menu();
    return menu ? menu->board : BoardInfo{};
}

// Works once per object: stop() does not reset m_started, so a stopped state cannot be started
// again.
void PickupState::start()
{
    if (m_started)
        return;
    m_started = true;
    m_storeLink = connect(&store(), &OfflineStore::changed, this, &PickupState::apply);
    // The store may already hold orders and would not signal for them, so the first pass is run by
    // hand, after connecting so that no later change is missed.
    apply();
    if (m_liveListener) {
        QPointer<PickupState> self(this);
        // The listener only says that something changed. The refresh fetches the orders into the
        // store, and they reach this object through apply() like every other change.
        m_listener = makeLiveListener(m_api.locationId(), [self] {
            if (self)
                runInBackground(self->refresh(), lcPickup(), "pickup refresh");
        });
        m_listener->start();
    }
}

// Cuts the store link first so that no further pass can begin, then ends the listener, both timers
// and a sound that may still be playing.
void PickupState::stop()
{
    disconnect(m_storeLink);
    if (m_listener)
        m_listener->stop();
    m_listener.reset();
    m_flashTimer->stop();
    m_boardTick->stop();
    if (PlatformPlugins *plugins = PlatformPlugins::current())
        if (AudioPlayer *player = plugins->audio())
            player->stop();
}

// One pass over the store's active orders. The new ready ids are compared with m_seenReady from
// the pass before, so that set may be replaced only after the comparison.
void PickupState::apply()
{
    if (!shown())
        return;
    JsonList counter;
    QSet<QString> readyIds;
    for (const object &o : store().activeOrders()) {
        if (!isCounterOrder(o))
            continue;
        counter.push_back(o);
        if (isReady(o))
            readyIds.insert(textOf(o, "id"));
    }
    // The first pass is silent, because orders that were ready before the screen opened are no
    // news. Later, several orders turning ready in one pass give one chime and one call-out, for
    // the last in store order: with A seen and A, B, C ready now, it chimes once and calls C. An
    // order that left the ready set and returns counts as new again.
    if (!m_firstPass) {
        std::optional<object> last;
        for (const object &o : counter)
            if (isReady(o) && !m_seenReady.contains(textOf(o, "id")))
                last = o;
        if (last) {
            chime();
            // The chime sounds in both views, but the large number belongs to the guest board
            // only.
            if (m_boardMode)
                callOut(*last);
        }
    }
    m_firstPass = false;
    const QDateTime at = now();
    // Orders no longer ready lose their time, and the others keep the time at which this device
    // first saw them ready. One seen at 12:00 and again at 12:03 stays at 12:00; after an undone
    // bump it starts afresh. erase() returns the next iterator, which keeps the loop valid.
    for (auto it = m_readySince.begin(); it != m_readySince.end();)
        it = readyIds.contains(it.key()) ? std::next(it) : m_readySince.erase(it);
    for (const QString &id : readyIds)
        if (!m_readySince.contains(id))
            m_readySince.insert(id, at);
    m_seenReady = readyIds;
    m_orders = std::move(counter);
    m_live = store().ordersLive();
    // Orders kept in the store count as loaded even without a live answer. With neither, the state
    // is not loaded, and refresh() then leaves the offline mark hidden.
    m_loaded = m_live || !store().activeOrders().empty();
    emit changed();
}

void PickupState::chime()
{
    playBoardSound(board().settings);
}

// Stopping first lets a new sound replace one still playing. A built-in sound goes before an
// uploaded one, and settings with neither play nothing. A platform without an audio player is
// silent.
void playBoardSound(const BoardSettings &settings)
{
    PlatformPlugins *plugins = PlatformPlugins::current();
    AudioPlayer *player = plugins ? plugins->audio() : nullptr;
    if (!player)
        return;
    // Playback failures leave the screen silent, never broken.
    try {
        player->stop();
        if (const auto asset = settings.soundAsset())
            player->play(QStringLiteral(":/tovu/") + *asset);
        else if (const auto url = settings.customSoundUrl())
            player->playUrl(*url);
    } catch (const std::exception &e) {
        qCWarning(lcPickup) << "board sound failed:" << e.what();
    }
}

// Sets the number without signalling, because apply() emits changed() at the end of the same pass.
void PickupState::callOut(const object &order)
{
    const BoardSettings settings = board().settings;
    if (!settings.flash)
        return;
    // A second call-out replaces the first and gets its full time: with 8 seconds set and a new
    // order after 5, the new number stays until second 13 instead of vanishing at 8.
    m_flashTimer->stop();
    m_flash = settings.number(numberOf(order));
    m_flashTimer->start(settings.flashSeconds * 1000);
}

JsonList PickupState::preparing() const
{
    JsonList out;
    for (const object &o : m_orders)
        if (isPreparing(o))
            out.push_back(o);
    return out;
}

// Keeps the sequence of m_orders. The screen paints its tiles from this list and uses a tile's
// index to find the order again.
JsonList PickupState::ready() const
{
    JsonList out;
    for (const object &o : m_orders)
        if (isReady(o))
            out.push_back(o);
    return out;
}

// Empty for an order that was not ready on the last pass.
std::optional<QDateTime> PickupState::readySince(const QString &orderId) const
{
    const auto it = m_readySince.find(orderId);
    if (it == m_readySince.end())
        return std::nullopt;
    return *it;
}

// The numbers for the guest board. Only this list drops ready orders by age; the staff column
// keeps them until they are handed out.
QList<BoardNumber> PickupState::boardEntries() const
{
    const BoardSettings settings = board().settings;
    const QDateTime at = now();
    // With 10 minutes set and the time 12:30, the limit is 12:20: an order ready since 12:20 still
    // shows, one since 12:19 does not. Zero minutes turns hiding off.
    const QDateTime cutOff = at.addSecs(-qint64(settings.autoHideMinutes) * 60);
    QList<BoardNumber> out;
    for (const object &o : m_orders) {
        const QString id = textOf(o, "id");
        const boost::json::value *number = numberOf(o);
        const boost::json::value value = number ? *number : boost::json::value(nullptr);
        if (isPreparing(o)) {
            out.append(BoardNumber{id, value, false});
        } else if (isReady(o)) {
            // A ready order without a recorded time counts as ready just now, so it is shown
            // rather than hidden.
            const QDateTime since = m_readySince.value(id, at);
            if (settings.autoHideMinutes == 0 || since >= cutOff)
                out.append(BoardNumber{id, value, true});
        }
    }
    return out;
}

// Both timers stop and the call-out is cleared in either direction, so no number from an earlier
// stay on the board reappears. The signal makes the screen switch pages.
void PickupState::setBoardMode(bool on)
{
    m_boardTick->stop();
    m_flashTimer->stop();
    if (on)
        m_boardTick->start();
    m_boardMode = on;
    m_flash.reset();
    emit changed();
}

QCoro::Task<> PickupState::refresh()
{
    co_await store().refreshOrders();
}

// Rethrows to tell the kinds apart: a rejection shows its own text, while other failures keep the
// no-connection text, and standard exceptions are logged as well.
void PickupState::failed(const std::exception_ptr &error)
{
    if (!shown())
        return;
    QString text = floorL(formattingLanguage()).noConnectionTryAgain;
    try {
        std::rethrow_exception(error);
    } catch (const ApiRejected &e) {
        text = e.text();
    } catch (const std::exception &e) {
        qCWarning(lcPickup) << "hand-out failed:" << e.what();
    } catch (...) {
    }
    m_prompts->toast(text, true, {});
}

// Takes the order by value, because the coroutine can still run after the list it came from has
// been replaced. An order whose payment time is missing or null is refused with a toast, and
// nothing is queued.
QCoro::Task<> PickupState::handOut(object order)
{
    const FloorL &t = floorL(formattingLanguage());
    const QString n = board().settings.number(numberOf(order));
    const auto paid = order.find("paidAt");
    if (paid == order.end() || paid->value().is_null()) {
        m_prompts->toast(fmt(t.orderNotPaid, {{QStringLiteral("n"), n}}), true, {});
        co_return;
    }
    const QString orderId = textOf(order, "id");
    QPointer<PickupState> self(this);
    std::exception_ptr error;
    const QString completed = QStringLiteral("completed");
    const std::optional<QString> userId = m_user.id;
    try {
        co_await store().enqueueOrderStatus(orderId, completed, userId);
        // The screen may have closed during the wait. The status is queued by then, so only the
        // toast and the refresh are skipped.
        if (!self || !shown())
            co_return;
        m_prompts->toast(fmt(t.orderHandedOut, {{QStringLiteral("n"), n}}), false, [self, orderId] {
            if (self)
                runInBackground(self->undo(orderId), lcPickup(), "pickup undo");
        });
        co_await refresh();
    } catch (...) {
        error = std::current_exception();
    }
    // Handled after the try block so that one check covers a screen that closed before the failure
    // arrived.
    if (self && error)
        failed(error);
}

// Queues the status "ready" as a new change instead of withdrawing the earlier one. The refresh
// runs after a failure too, so the columns follow what the store then holds.
QCoro::Task<> PickupState::undo(QString orderId)
{
    QPointer<PickupState> self(this);
    std::exception_ptr error;
    const QString ready = QStringLiteral("ready");
    const std::optional<QString> userId = m_user.id;
    try {
        co_await store().enqueueOrderStatus(orderId, ready, userId);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error)
        failed(error);
    co_await refresh();
}

// ---- Column view -------------------------------------------------------------------------------

PickupColumnView::PickupColumnView(QString title,
                                   KitIcon icon,
                                   QString hint,
                                   QString empty,
                                   QColor color,
                                   bool stacked,
                                   QWidget *parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_icon(std::move(icon))
    , m_hint(std::move(hint))
    , m_empty(std::move(empty))
    , m_color(std::move(color))
    , m_stacked(stacked)
{
    setMinimumHeight(stacked ? 160 : 240);
}

// The index given to onTap is a position in these numbers, so the caller must keep its orders in
// the same sequence. An empty onTap makes the column display-only.
void PickupColumnView::setNumbers(QStringList numbers, std::function<void(int)> onTap)
{
    m_numbers = std::move(numbers);
    m_onTap = std::move(onTap);
    update();
}

namespace {
constexpr double HeaderHeight = 76;
}

QRectF PickupColumnView::headerIconRect() const
{
    // Centres the icon on the title's line, which starts at 10 and is 30 high, so a 24-pixel icon
    // sits at 13. Right-to-left layouts put it at the other edge.
    const double size = 24;
    const double x = layoutDirection() == Qt::RightToLeft ? width() - 16 - size : 16;
    return QRectF(x, 10 + (30 - size) / 2, size, size);
}

// Used for both painting and hit testing, so a tap meets exactly the tile that is drawn. At width
// 600 and not stacked, 576 remain inside the margins and three tiles of 180 fit; index 4 is then
// row 1, column 1, at x 204 and y 220. A tile gets narrower than 180 only when not even one fits.
QRectF PickupColumnView::tileRect(int index) const
{
    const double tileW = 180, tileH = m_stacked ? 80 : 120, gap = 12;
    const double inner = width() - 2 * gap;
    const int perRow = std::max(1, int((inner + gap) / (tileW + gap)));
    const double w = std::min(tileW, (inner - gap * (perRow - 1)) / perRow);
    const int row = index / perRow, col = index % perRow;
    double x = gap + col * (w + gap);
    if (layoutDirection() == Qt::RightToLeft)
        x = width() - x - w;
    return QRectF(x, HeaderHeight + gap + row * (tileH + gap), w, tileH);
}

void PickupColumnView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QColor tint = m_color;
    tint.setAlphaF(0.15);
    p.fillRect(QRectF(0, 0, width(), HeaderHeight), tint);
    QFont title = font();
    title.setPixelSize(20);
    title.setWeight(QFont::Bold);
    p.setFont(title);
    p.setPen(m_color);
    const Qt::Alignment side = rtl ? Qt::AlignRight : Qt::AlignLeft;
    // The icon is painted, not a font's glyph: not every platform font has an hourglass.
    const QRectF iconBox = headerIconRect();
    m_icon.paint(p, iconBox, iconBox.width(), m_color, rtl);
    // Comes to 48 with the 24-pixel icon. Left-to-right the text starts there; right-to-left it
    // starts at 16 and leaves the same 48 free on the right.
    const double titleInset = 16 + iconBox.width() + 8;
    p.drawText(QRectF(rtl ? 16 : titleInset, 10, width() - 16 - titleInset, 30),
               side | Qt::AlignVCenter,
               m_title);
    QFont small = font();
    small.setPixelSize(14);
    p.setFont(small);
    p.setPen(rgba(palette::TillSecondary));
    // The hint explains tapping a number, so it is left out while there is none to tap.
    if (!m_hint.isEmpty() && !m_numbers.isEmpty())
        p.drawText(QRectF(rtl ? 16 : titleInset, 42, width() - 16 - titleInset, 24),
                   side | Qt::AlignVCenter,
                   m_hint);
    if (m_numbers.isEmpty()) {
        QFont e = font();
        e.setPixelSize(16);
        p.setFont(e);
        p.setPen(rgba(palette::TillSecondary));
        p.drawText(QRectF(16, HeaderHeight, width() - 32, height() - HeaderHeight),
                   Qt::AlignCenter | Qt::TextWordWrap,
                   m_empty);
        return;
    }
    QFont figures = font();
    figures.setPixelSize(m_stacked ? 34 : 56);
    figures.setWeight(QFont::Black);
    p.setFont(figures);
    for (int i = 0; i < m_numbers.size(); ++i) {
        const QRectF r = tileRect(i);
        // Rows only go further down as the index grows, so once one tile starts below the edge the
        // rest do too.
        if (r.top() > height())
            break;
        QPainterPath path;
        // The 2-pixel border is drawn centred on the path, so moving the path in by 1 keeps it
        // within the tile.
        path.addRoundedRect(r.adjusted(1, 1, -1, -1), 16, 16);
        p.fillPath(path, rgba(palette::OfficeSurface));
        p.setPen(QPen(m_color, 2));
        p.drawPath(path);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, m_numbers[i]);
    }
}

// Acts on release of the left button. A release in a gap or on the header matches no tile and does
// nothing.
void PickupColumnView::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (!m_onTap || event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < m_numbers.size(); ++i)
        if (tileRect(i).contains(event->position())) {
            m_onTap(i);
            return;
        }
}

// ---- Screen ------------------------------------------------------------------------------------

namespace {

// Shows the state's messages as toasts on the screen. The undo button appears only when a callback
// comes with the message, and the QPointer turns a message after the screen's end into nothing.
class FloorPickupPrompts final : public PickupPrompts
{
public:
    explicit FloorPickupPrompts(PickupScreen *screen)
        : m_screen(screen)
    {}
    void toast(const QString &text, bool error, std::function<void()> undo) override
    {
        if (!m_screen)
            return;
        FloorToastOptions options;
        options.error = error;
        if (undo) {
            options.actionLabel = floorL(m_screen.data()).undo;
            options.onAction = std::move(undo);
        }
        showFloorToast(m_screen->toastHost(), text, options);
    }

private:
    QPointer<PickupScreen> m_screen;
};

} // namespace

PickupScreen::PickupScreen(TovuApi api,
                           RosterUser user,
                           std::shared_ptr<PickupPrompts> prompts,
                           QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PickupScreen"));
    // Prompts passed in by the caller take the place of the toasts.
    if (!prompts)
        prompts = std::make_shared<FloorPickupPrompts>(this);
    m_state = new PickupState(std::move(api), std::move(user), std::move(prompts), this);
    QPointer<PickupScreen> guard(this);
    m_state->setShown([guard] { return !guard.isNull(); });
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, rgba(palette::OfficeBar));
    setPalette(pal);
    m_stack = new QStackedLayout(this);
    m_staff = new QWidget;
    m_staffLayout = new QVBoxLayout(m_staff);
    m_staffLayout->setContentsMargins(0, 0, 0, 0);
    m_staffLayout->setSpacing(0);
    m_stack->addWidget(m_staff);
    m_boardPage = new QWidget;
    auto *boardGrid = new QGridLayout(m_boardPage);
    boardGrid->setContentsMargins(0, 0, 0, 0);
    m_board = new PickupBoardView;
    boardGrid->addWidget(m_board, 0, 0);
    // The exit button stands over the board's top corner, faint so the board stays clean.
    auto *exit = new KitIconButton(
        icons::close(), 28, Qt::white, [this] { m_state->setBoardMode(false); });
    exit->setObjectName(QStringLiteral("pickupExitBoard"));
    exit->setBoxSize(52);
    auto *faint = new QGraphicsOpacityEffect(exit);
    faint->setOpacity(0.35);
    exit->setGraphicsEffect(faint);
    // Shares grid cell 0,0 with the board and is added after it, so it lies on top. The wrapper
    // gives the button its distance from the edges.
    auto *corner = new QWidget;
    auto *cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(8, 8, 8, 8);
    cornerLayout->addWidget(exit);
    boardGrid->addWidget(corner, 0, 0, Qt::AlignTop | Qt::AlignRight);
    m_stack->addWidget(m_boardPage);
    m_toasts = ToastHost::install(this);
    // start() runs a pass at once and its signal reaches refresh() before rebuild() has made the
    // columns. The pages must therefore exist by now, and refresh() has to cope with missing
    // columns; rebuild() then fills them.
    connect(m_state, &PickupState::changed, this, &PickupScreen::refresh);
    m_state->start();
    rebuild();
}

// Stops the state while the screen's members still exist, so no store change can reach a
// half-destroyed screen.
PickupScreen::~PickupScreen()
{
    m_state->stop();
}

void PickupScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        rebuild(); // the window's language is known now
    }
}

void PickupScreen::changeEvent(QEvent *event)
{
    // Texts are read when the widgets are built, so a new language needs new widgets.
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}

void PickupScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rebuilds only when the width crosses 600: going from 640 to 590 does, from 590 to 500 does
    // not.
    if ((width() < 600) != m_stacked)
        rebuild();
}

bool PickupScreen::offlineMarkShown() const
{
    const auto *mark = m_staffContent ? m_staffContent->findChild<FloorOfflineMark *>() : nullptr;
    // isVisibleTo asks whether the mark would show if its parent did, so the answer holds even
    // when the window is not on screen.
    return mark && mark->isVisibleTo(m_staffContent);
}

void PickupScreen::rebuild()
{
    const FloorL &t = floorL(this);
    const PickupBoardL &b = pickupBoardL(this);
    m_stacked = width() < 600;
    // The old content is hidden at once, since deleteLater() keeps it until control returns to the
    // event loop and both would otherwise show together.
    if (m_staffContent) {
        m_staffContent->hide();
        m_staffContent->deleteLater();
    }
    auto *content = new QWidget;
    m_staffContent = content;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *mark = new FloorOfflineMark;
    auto *gap = new QWidget;
    gap->setFixedWidth(12);
    column->addWidget(
        officeAppBar(t.orderHandOut, {mark, officeLockAction(this, true), gap}, true));

    auto *body = new QWidget;
    // The casts give both branches of the conditional one common pointer type.
    QBoxLayout *columns = m_stacked ? static_cast<QBoxLayout *>(new QVBoxLayout(body))
                                    : static_cast<QBoxLayout *>(new QHBoxLayout(body));
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    m_preparing = new PickupColumnView(
        t.preparing, icons::hourglass(), QString(), t.nothingPreparing, rgba(Amber), m_stacked);
    m_preparing->setObjectName(QStringLiteral("pickupPreparing"));
    m_ready = new PickupColumnView(t.readyPleaseCollect,
                                   icons::checkCircleOutlined(),
                                   t.tapNumberToHandOut,
                                   t.noOrdersReady,
                                   rgba(Green),
                                   m_stacked);
    m_ready->setObjectName(QStringLiteral("pickupReady"));
    columns->addWidget(m_preparing, 1);
    columns->addWidget(m_stacked ? kitDivider(rgba(palette::OfficeBorder))
                                 : kitVerticalDivider(rgba(palette::OfficeBorder)));
    columns->addWidget(m_ready, 1);
    column->addWidget(body, 1);

    BarButton::Options boardOptions;
    boardOptions.onPressed = [this] {
        m_state->setBoardMode(true);
    };
    auto *boardButton = new BarButton(icons::television(), b.guestBoardMode, boardOptions);
    boardButton->setObjectName(QStringLiteral("pickupBoardMode"));
    FooterBarOptions footer;
    footer.backLabel = t.back;
    footer.trailing = {boardButton};
    column->addWidget(officeFooterBar(
        [this] {
            if (Navigator *nav = Navigator::of(this))
                nav->pop();
        },
        footer));
    m_staffLayout->addWidget(content);
    // The exit button sits on the board page, which is not rebuilt, so its tooltip is renewed
    // here.
    if (auto *exit = m_boardPage->findChild<KitIconButton *>(QStringLiteral("pickupExitBoard")))
        exit->setToolTip(b.exitBoard);
    refresh();
}

// Updates only the page in view. While the board shows, the staff columns stay as they were;
// leaving it emits changed(), which brings them up to date.
void PickupScreen::refresh()
{
    const BoardInfo board = PickupState::board();
    m_stack->setCurrentWidget(m_state->boardMode() ? m_boardPage : m_staff);
    if (m_state->boardMode()) {
        m_board->setBoard(board.settings,
                          board.logo,
                          board.brand,
                          m_state->boardEntries(),
                          m_state->flashNumber());
        return;
    }
    if (auto *mark = m_staffContent ? m_staffContent->findChild<FloorOfflineMark *>() : nullptr)
        mark->setVisible(m_state->loaded() && !m_state->live());
    // Uses the same number format as the board, so staff and guests read the same number for an
    // order.
    const auto numbers = [&](const JsonList &orders) {
        QStringList out;
        for (const object &o : orders)
            out.append(board.settings.number(numberOf(o)));
        return out;
    };
    if (m_preparing)
        m_preparing->setNumbers(numbers(m_state->preparing()), {});
    if (m_ready) {
        const JsonList ready = m_state->ready();
        QPointer<PickupScreen> self(this);
        // The callback holds its own copy of the list the tiles were made from, so the index finds
        // the order that was shown even if the state's list has changed since.
        m_ready->setNumbers(numbers(ready), [self, ready](int index) {
            if (self && index >= 0 && index < int(ready.size()))
                runInBackground(
                    self->m_state->handOut(ready[size_t(index)]), lcPickup(), "pickup hand-out");
        });
    }
}

// The columns paint their texts instead of using KitText children, so these are added by hand. As
// in painting, an empty column gives its empty text and a filled one its hint.
QStringList PickupScreen::shownTexts() const
{
    QStringList out;
    if (m_staffContent)
        for (const KitText *text : m_staffContent->findChildren<KitText *>())
            out.append(text->text());
    for (const PickupColumnView *c : {m_preparing.data(), m_ready.data()})
        if (c) {
            out.append(c->title());
            out.append(c->numbers().isEmpty() ? c->emptyText() : c->hint());
            out += c->numbers();
        }
    return out;
}

} // namespace tovu
