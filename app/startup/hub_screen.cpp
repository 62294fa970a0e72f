/*
 * Builds the hub of till tools as three groups of tiles and turns each press into a route, a
 * placeholder page or the closing of the hub. Data flows one way: inputs() gathers the user, the
 * personal shift, the cash shift and the capabilities, hubGroups() turns them into tiles, and
 * rebuild() swaps a fresh grid in for the old one. A change of the offline store, of the hub's
 * state or of the language leads back to rebuild(), so no tile is updated in place. The personal
 * shift's opening time is the one value fetched asynchronously, and the hub is drawn without it
 * until the answer arrives.
 */
#include "hub_screen.h"

#include "test_seams.h"

#include "i18n/attendance_l10n.h"
#include "i18n/customer_display_l10n.h"
#include "i18n/tools_l10n.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "offline_store.h"
#include "pending_screen_page.h"
#include "sync_views.h"
#include "tool_icons.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcHub, "tovu.start.hub")

namespace tovu {

namespace {

HubScreenSource &sourceSlot()
{
    // Built on the first call, so code that runs during static initialisation of another source
    // file still finds it constructed.
    static HubScreenSource source;
    return source;
}

// Resetting means storing an empty source, after which loadPersonalStatus() falls back to the
// route table's question.
const TestSeam hubSourceSeam("tools hub source", [] { setHubScreenSource({}); });

// A time that is present but invalid counts as not open, so the tile then offers to open the
// shift.
bool personalOpen(const HubInputs &in)
{
    return in.personalSince && in.personalSince->isValid();
}

// "Cash from waiters" stands where the office home offers it.
bool offersWaiterCash(const HubInputs &in)
{
    const OfficeRoute *route = officeRoute(OfficeTile::cashFromWaiters);
    // A route without a gate hides the tile here, rather than offering it to everyone.
    if (!route || !route->gate)
        return false;
    const OfficeHomeInputs home{
        .user = in.user, .capabilities = in.capabilities, .shiftOpen = in.shift.id.has_value()};
    return route->gate(home);
}

} // namespace

void setHubScreenSource(HubScreenSource source)
{
    sourceSlot() = std::move(source);
}

// Only the personal-shift and cash-shift tiles read `in`; the other labels depend on the language
// alone. A tile not listed gets an empty text, so a tile added to the hub needs its case here too.
QString hubTileLabel(const QObject *context, OfficeTile tile, const HubInputs &in)
{
    const ToolsL &t = toolsL(context);
    const AttendanceL &a = attendanceL(context);
    switch (tile) {
    case OfficeTile::personalShift:
        return personalOpen(in) ? a.closePersonalShift : a.openPersonalShift;
    case OfficeTile::myPage:
        return a.myPage;
    case OfficeTile::cashIn:
        return t.cashIn;
    case OfficeTile::cashOut:
        return t.cashOut;
    case OfficeTile::xReport:
        return t.xReport;
    case OfficeTile::shiftToggle:
        // The tile follows the shift id alone, also while its opening time is unreadable.
        return in.shift.id ? t.closeShift : t.openShift;
    case OfficeTile::openDrawer:
        return t.openCashDrawer;
    case OfficeTile::cashFromWaiters:
        return t.cashFromWaiters;
    case OfficeTile::receiptsAndRefunds:
        return t.receiptsAndRefunds;
    case OfficeTile::stopList:
        return t.stopList;
    case OfficeTile::receiptPrinter:
        return t.receiptPrinter;
    case OfficeTile::customerDisplay:
        return customerDisplayL(context).settingsTitle;
    default:
        return QString();
    }
}

QList<TileGroup> hubGroups(const QObject *context,
                           const HubInputs &in,
                           const std::function<void(OfficeTile)> &onTile,
                           const std::function<void()> &onSwitchUser)
{
    const ToolsL &t = toolsL(context);
    // This helper borrows the arguments of hubGroups() and must not outlive the call. The press
    // handler inside it copies `onTile` and `which` instead, because it is kept in the returned
    // groups and runs much later.
    const auto tile = [&](OfficeTile which, KitIcon icon) {
        return GroupTile{std::move(icon), hubTileLabel(context, which, in), [onTile, which] {
                             if (onTile)
                                 onTile(which);
                         }};
    };

    TileGroup personal{.icon = icons::badge(),
                       .title = in.user.name,
                       .color = QColor(0xAF, 0x52, 0xDE),
                       .tiles = {tile(OfficeTile::personalShift, icons::clock()),
                                 tile(OfficeTile::myPage, icons::person())},
                       .subtitle = officePersonalStatus(context, in.personalSince),
                       .centerSubtitle = true,
                       .id = QStringLiteral("personal")};

    TileGroup cash{.icon = icons::pointOfSale(),
                   .title = t.cashRegister,
                   .color = QColor(0x1C, 0xB4, 0x8D),
                   .tiles = {tile(OfficeTile::cashIn, icons::banknotes()),
                             tile(OfficeTile::cashOut, icons::moneyOff()),
                             tile(OfficeTile::xReport, icons::chart()),
                             tile(OfficeTile::shiftToggle, icons::clockLock()),
                             GroupTile{icons::swapArrows(),
                                       t.switchUser,
                                       [onSwitchUser] {
                                           if (onSwitchUser)
                                               onSwitchUser();
                                       }},
                             tile(OfficeTile::openDrawer, icons::tray())},
                   .subtitle = officeCashRegisterStatus(context, in.shift),
                   .wide = true,
                   .id = QStringLiteral("cashRegister")};
    // Appended after the six fixed tiles, so it comes seventh and the others keep their places
    // whether or not it is offered.
    if (offersWaiterCash(in))
        cash.tiles.append(tile(OfficeTile::cashFromWaiters, icons::givingHand()));

    TileGroup service{.icon = icons::tools(),
                      .title = t.service,
                      .color = QColor(0x2E, 0x8B, 0x57),
                      .tiles = {tile(OfficeTile::receiptsAndRefunds, icons::receipt()),
                                tile(OfficeTile::stopList, icons::blocked()),
                                tile(OfficeTile::receiptPrinter, icons::printer()),
                                tile(OfficeTile::customerDisplay, icons::television())},
                      .id = QStringLiteral("service")};
    return {personal, cash, service};
}

// ---- state

HubScreenState::HubScreenState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
{}

QCoro::Task<> HubScreenState::loadPersonalStatus()
{
    // The hub may be closed while the answer is awaited, and this state goes with it as its child.
    // The guard is checked after the wait, before any member is touched.
    QPointer<HubScreenState> self(this);
    try {
        // A copy: it outlives a new source set meanwhile.
        const std::function<QCoro::Task<std::optional<QDateTime>>(TovuApi, RosterUser)> fetch
            = sourceSlot().personalOpenSince ? sourceSlot().personalOpenSince
                                             : officeRoutes().personalOpenSince;
        // With no question to ask, the known value stays and no change is signalled.
        if (!fetch)
            co_return;
        // The user and the API are copied into the coroutine, so the request does not lean on
        // members that may be gone before it ends.
        const TovuApi api = m_api;
        const RosterUser user = m_user;
        const std::optional<QDateTime> since = co_await fetch(api, user);
        if (!self)
            co_return;
        // An empty answer is stored as well: after a personal shift is closed, a reload clears the
        // time and the tile goes back to offering to open one.
        m_personalSince = since;
        emit changed();
    } catch (const std::exception &e) {
        // The header keeps what it showed; the personal-shift action reports its own failures.
        qCDebug(lcHub) << "personal status not loaded:" << e.what();
    } catch (...) {
        // The constructor and the reload callback drop the returned task, so nobody would receive
        // an exception; it ends here in the log. Neither handler touches a member, since the state
        // may no longer exist.
        qCDebug(lcHub) << "personal status not loaded";
    }
}

// ---- screen

HubScreen::HubScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_state(new HubScreenState(std::move(api), std::move(user), this))
{
    setObjectName(QStringLiteral("hubScreen"));
    // A subclass of QWidget does not paint a style sheet's background without this attribute. The
    // selector in the style sheet matches the object name set above, so the two must change
    // together.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#hubScreen{background:#1C1C1E;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *badge = new OfflineBadge(true);
    badge->setObjectName(QStringLiteral("hubOfflineBadge"));
    m_refresh = new SyncRefreshButton(toolsL(this).refresh);
    m_refresh->setObjectName(QStringLiteral("hubRefresh"));
    auto *gap = new QWidget;
    gap->setFixedWidth(12);
    m_bar = officeAppBar(
        toolsL(this).tools, {badge, m_refresh, officeLockAction(this, true), gap}, true);
    layout->addWidget(m_bar);

    // A holder of its own lets rebuild() empty its whole layout without touching the app bar or
    // the footer.
    m_gridHolder = new QWidget;
    auto *holder = new QVBoxLayout(m_gridHolder);
    holder->setContentsMargins(12, 12, 12, 0);
    layout->addWidget(m_gridHolder, 1);

    QPointer<HubScreen> self(this);
    layout->addWidget(officeFooterBar(
        [self] {
            // Back closes without an answer, unlike switchUser(), which hands one over.
            Navigator *navigator = self ? Navigator::of(self) : nullptr;
            if (navigator)
                navigator->maybeCloseRoute(self);
        },
        FooterBarOptions{.light = true}));

    connect(&OfflineStore::instance(), &OfflineStore::changed, this, &HubScreen::rebuild);
    connect(m_state, &HubScreenState::changed, this, &HubScreen::rebuild);
    // The grid is built before the status is requested, so the hub has content while the request
    // runs. The request comes last because its `changed` signal leads to rebuild(), which needs
    // the holder and the connection above.
    rebuild();
    m_state->loadPersonalStatus();
}

HubScreen::~HubScreen() = default;

HubInputs HubScreen::inputs() const
{
    HubInputs in{.user = m_state->user(), .personalSince = m_state->personalSince()};
    in.shift = officeStoreCashShift(in.user);
    // Until the store holds a menu the capabilities stay empty, which differs from a set of
    // capabilities that are all off.
    if (const std::optional<Menu> &menu = OfflineStore::instance().menu())
        in.capabilities = menu->capabilities;
    return in;
}

void HubScreen::rebuild()
{
    QPointer<HubScreen> self(this);
    m_groups = hubGroups(
        this,
        inputs(),
        [self](OfficeTile tile) {
            if (self)
                self->openTile(tile);
        },
        [self] {
            if (self)
                self->switchUser();
        });
    // The cast relies on the constructor having given the holder a QVBoxLayout.
    auto *holder = static_cast<QVBoxLayout *>(m_gridHolder->layout());
    while (QLayoutItem *item = holder->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden at once so that the old grid does not show beside the new one, but deleted
            // later: a rebuild can start from a press on one of its own tiles, whose handler must
            // still return through it.
            w->hide();
            w->deleteLater();
        }
        // takeAt() passes ownership of the layout item to the caller, and deleting the item does
        // not delete its widget.
        delete item;
    }
    m_grid = new TileColumnGrid(m_groups, true, int(m_groups.size()));
    m_grid->setObjectName(QStringLiteral("hubGrid"));
    holder->addWidget(m_grid, 1);
    // A widget added to a shown layout appears only after a queued show: until then the next
    // frame would paint an empty hub.
    if (m_gridHolder->isVisible()) {
        holder->activate();
        m_grid->show();
    }
}

void HubScreen::switchUser()
{
    // The answer travels as a std::any, so whoever awaits this route has to unpack the same type
    // that tillToolsSwitchCashier() returns.
    if (Navigator *navigator = Navigator::of(this))
        navigator->closeRoute(this, std::any(tillToolsSwitchCashier()));
}

void HubScreen::openTile(OfficeTile tile)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    const OfficeRoute *route = officeRoute(tile);
    if (!route || !route->open) {
        // A screen that has not landed: a page naming it, titled as the tile in the language of
        // the moment.
        const HubInputs in = inputs();
        // The inputs are copied, the language is not: a page opened as "close shift" keeps that
        // wording if the shift ends meanwhile, yet follows a language change.
        PendingScreenPage::Title title = [tile, in](const QWidget *context) {
            return hubTileLabel(context, tile, in);
        };
        navigator->pushPage(
            new PendingScreenPage(std::move(title), route ? route->screen : QString()));
        return;
    }
    QPointer<HubScreen> self(this);
    // The cash-register actions need no callback: the store's notification rebuilds the hub.
    const std::function<void()> reload = [] {
    };
    // An action may finish after the hub has closed, so the callback checks the guard before
    // asking for the personal status again.
    const std::function<void()> reloadPersonal = [self] {
        if (self)
            self->state().loadPersonalStatus();
    };
    route->open(OfficeTileRequest{.home = this,
                                  .api = m_state->api(),
                                  .user = m_state->user(),
                                  .label = hubTileLabel(this, tile, inputs()),
                                  .reload = reload,
                                  .reloadPersonal = reloadPersonal});
}

// Covers only the texts that outlive a rebuild. The tiles get theirs from rebuild(), so both
// callers run the two together.
void HubScreen::retranslate()
{
    const ToolsL &t = toolsL(this);
    m_bar->title()->setText(t.tools);
    m_refresh->setToolTip(t.refresh);
}

void HubScreen::showEvent(QShowEvent *event)
{
    // Built again once it stands in its window: the texts read the window's language.
    if (!m_shownOnce) {
        // Set before the work, so later shows, such as returning from a page above, do not build
        // the grid again.
        m_shownOnce = true;
        retranslate();
        rebuild();
    }
    QWidget::showEvent(event);
}

void HubScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        rebuild();
    }
}

} // namespace tovu
