/*
 * Builds the office home: tiles in groups, chosen by what the user may open, the cached menu's
 * capabilities and the cash shift, under a header and a search field and above a footer. A store
 * change, a typed query, a new language, another user or an answer about the personal shift leads
 * to rebuild(), which plans, labels and filters the groups and puts a new grid in place of the
 * old. The personal shift is read from elsewhere and kept as a value plus a read state, because
 * "not open" and "not known" differ. Longer actions are coroutines that test a guard after
 * waiting, since the home may be gone.
 */
#include "cabinet_screen.h"

#include "test_seams.h"

#include "format.h"
#include "i18n.h"
#include "i18n/attendance_l10n.h"
#include "i18n/cabinet_l10n.h"
#include "i18n/general_l10n.h"
#include "i18n/messages_l10n.h"
#include "i18n/tools_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "language_switcher.h"
#include "messages_envelope.h"
#include "navigator.h"
#include "offline_store.h"
#include "platform_plugins.h"
#include "support.h"
#include "sync_views.h"
#include "theme.h"
#include "tovu_toast.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QResizeEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcCabinet, "tovu.cabinet")

namespace tovu {

namespace {

// Latin-1, so it suits plain ASCII names and style sheets; text with other characters goes through
// QStringLiteral instead.
QString str(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// A static inside a function is made on first use, so it exists even when a static initialiser of
// another unit asks for it. An empty source means the defaults: its readers test each function
// before calling it.
OfficeHomeSource &sourceSlot()
{
    static OfficeHomeSource source;
    return source;
}

// Room between the header's buttons only where the window is wide enough for it.
constexpr int WideHeader = 600;

struct GroupLook
{
    QColor color;
    KitIcon icon;
};

// The switch has no default, so a compiler can warn when a new group lacks a look; the return
// after it serves values outside the enum.
GroupLook groupLook(OfficeGroup g)
{
    switch (g) {
    case OfficeGroup::personal:
        return {QColor(0xAF, 0x52, 0xDE), icons::person()};
    case OfficeGroup::guests:
        return {QColor(0x3F, 0x6E, 0x9E), icons::person()};
    case OfficeGroup::services:
        return {QColor(0x5E, 0x5C, 0xE6), icons::settings()};
    case OfficeGroup::menu:
        return {QColor(0x0F, 0x76, 0x6E), icons::receipt()};
    case OfficeGroup::stock:
        return {QColor(0x02, 0x84, 0xC7), icons::inventory()};
    case OfficeGroup::staff:
        return {QColor(0x85, 0x72, 0xB8), icons::person()};
    case OfficeGroup::account:
        return {QColor(0x47, 0x55, 0x69), icons::settings()};
    case OfficeGroup::finances:
        return {QColor(0xA2, 0x84, 0x5E), icons::chart()};
    case OfficeGroup::cashRegister:
        return {QColor(0x1C, 0xB4, 0x8D), icons::receipt()};
    }
    return {};
}

// The icon on the tiles, which may differ from the one at the group's head: services have the
// settings icon there and a chart here. Groups not named, such as guests and staff, get the
// person.
KitIcon tileIcon(OfficeGroup g)
{
    switch (g) {
    case OfficeGroup::services:
    case OfficeGroup::finances:
        return icons::chart();
    case OfficeGroup::stock:
        return icons::inventory();
    case OfficeGroup::account:
        return icons::settings();
    case OfficeGroup::menu:
    case OfficeGroup::cashRegister:
        return icons::receipt();
    default:
        return icons::person();
    }
}

} // namespace

// The till wins over the waiter's tables and needs no menu feed. A waiter needs a cached feed with
// either table service and at least one table, or waiter mode. So table service with no tables and
// no waiter mode gives none, and adding waiter mode gives waiterTables.
OfficeOrdersDestination officeOrdersDestination(const OfficeHomeInputs &in, bool menuHasTables)
{
    using D = OfficeOrdersDestination;
    if (officeOpens(in.user, u"till"))
        return D::till;
    // No menu feed cached: every capability off.
    const Capabilities caps = in.capabilities.value_or(Capabilities{});
    const bool cached = in.capabilities.has_value();
    const bool waiter = officeOpens(in.user, u"waiter");
    if (waiter && cached && caps.tableService && menuHasTables)
        return D::waiterTables;
    if (waiter && cached && caps.waiterMode)
        return D::waiterTables;
    return D::none;
}

// Walks the enum by number, so its order is the order on screen, and a group added before personal
// or after cashRegister is skipped until the bounds change. Tiles follow the route table's order.
// A route without a gate is open to everyone, and a group left with no tile is dropped.
QList<OfficeGroupPlan> officeHomePlan(const OfficeHomeInputs &in)
{
    QList<OfficeGroupPlan> plan;
    const QList<OfficeRoute> &routes = officeRoutes().tiles;
    for (int g = int(OfficeGroup::personal); g <= int(OfficeGroup::cashRegister); ++g) {
        OfficeGroupPlan p{OfficeGroup(g), {}};
        for (const OfficeRoute &route : routes)
            if (route.group == p.group && (!route.gate || route.gate(in)))
                p.tiles.append(route.tile);
        if (!p.tiles.isEmpty())
            plan.append(p);
    }
    return plan;
}

// The empty text when the tile has no route; openTile() hands the result to the placeholder page.
QString officeTileTarget(OfficeTile tile)
{
    const OfficeRoute *route = officeRoute(tile);
    return route ? route->screen : QString();
}

OfficeCashShift officeStoreCashShift(const RosterUser &user)
{
    const OfflineStore &store = OfflineStore::instance();
    return {.id = store.shiftId(),
            .openedAt = store.shiftOpenedAt(),
            .managerName = store.shiftManagerName(),
            .receiptCashierName = store.receiptCashierName(user)};
}

// An empty `since` alone cannot tell a closed shift from one not read yet or not readable, so the
// read state is looked at first. Before the first answer the line stays empty instead of claiming
// that the shift is closed.
QString officePersonalStatus(const QObject *context,
                             const std::optional<QDateTime> &since,
                             PersonalShiftRead read)
{
    const AttendanceL &t = attendanceL(context);
    if (read == PersonalShiftRead::notYet)
        return QString();
    if (read == PersonalShiftRead::failed)
        return t.noConnectionOnlineOnly;
    if (!since || !since->isValid())
        return t.personalShiftNotOpen;
    return fmt(t.onShiftSince, {{QStringLiteral("time"), fmtDateTime(*since)}});
}

// Without an id and a valid opening time the shift counts as not open. Otherwise there are two or
// three lines: the opening time, the manager when one is named, and the cashier.
QString officeCashRegisterStatus(const QObject *context, const OfficeCashShift &shift)
{
    const ToolsL &t = toolsL(context);
    if (!shift.id || !shift.openedAt || !shift.openedAt->isValid())
        return t.shiftIsNotOpen;
    QStringList lines{
        fmt(t.shiftOpenSince, {{QStringLiteral("time"), fmtDateTime(*shift.openedAt)}})};
    if (shift.managerName && !shift.managerName->isEmpty())
        lines << fmt(t.managerName, {{QStringLiteral("name"), *shift.managerName}});
    lines << fmt(t.cashierName, {{QStringLiteral("name"), shift.receiptCashierName}});
    return lines.join(QLatin1Char('\n'));
}

// With 3 unread the label ends in " · 3"; zero or a negative count leaves it bare.
QString officeMessagesLabel(const QObject *context, int unread)
{
    const QString label = messagesL(context).messages;
    return unread >= 1 ? label + QStringLiteral(" · ") + QString::number(unread) : label;
}

// A group whose title matches stays whole, even with tiles that do not match. Otherwise a copy
// keeps its icon, colour and subtitle but just the matching tiles, and a group with none is left
// out. A blank query returns the input as it is.
QList<TileGroup> filterOfficeGroups(const QList<TileGroup> &groups, const QString &query)
{
    if (query.trimmed().isEmpty())
        return groups;
    QList<TileGroup> out;
    for (const TileGroup &g : groups) {
        if (officeSearchMatch(query, {g.title})) {
            out.append(g);
            continue;
        }
        TileGroup narrowed = g;
        narrowed.tiles.clear();
        for (const GroupTile &t : g.tiles)
            if (officeSearchMatch(query, {t.label}))
                narrowed.tiles.append(t);
        if (!narrowed.tiles.isEmpty())
            out.append(narrowed);
    }
    return out;
}

// Replaces the whole source at once and redraws nothing: a home already open sees the new
// functions when it next reads them.
void setOfficeHomeSource(OfficeHomeSource source)
{
    sourceSlot() = std::move(source);
}

namespace {
// The callback puts an empty source back, which returns the home to the store and the route table.
const TestSeam officeHomeSeam("office home source", [] { setOfficeHomeSource({}); });
} // namespace

// ---- the home

CabinetScreen::CabinetScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
{
    setObjectName(str("cabinetScreen"));
    // A plain QWidget subclass paints no style sheet background without this attribute. The
    // selector below names the object, so the colour does not spread to the child widgets.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(str("QWidget#cabinetScreen{background:#1C1C1E;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const CabinetL &t = cabinetL(this);
    const QColor iconColor = rgba(palette::OfficeSecondary);
    QPointer<CabinetScreen> self(this);
    auto *refreshIcon = new KitIconButton(icons::refresh(), 24, iconColor, [self] {
        if (self)
            self->refresh();
    });
    refreshIcon->setObjectName(str("cabinetRefreshIcon"));
    auto *refreshRing = new QWidget;
    auto *ringLayout = new QVBoxLayout(refreshRing);
    ringLayout->setContentsMargins(0, 0, 0, 0);
    ringLayout->addWidget(new KitSpinner(18, 2, iconColor), 0, Qt::AlignCenter);
    // Page 0 is the icon and page 1 the spinner; refresh() switches them by these numbers, so the
    // order of adding matters. The fixed size, taken from the icon, keeps the header from shifting
    // when the spinner shows.
    m_refreshButton = new QStackedWidget;
    m_refreshButton->setObjectName(str("cabinetRefresh"));
    m_refreshButton->addWidget(refreshIcon);
    m_refreshButton->addWidget(refreshRing);
    m_refreshButton->setFixedSize(refreshIcon->sizeHint());
    auto *support = new KitIconButton(icons::infoOutlined(), 24, iconColor, {});
    support->setObjectName(str("cabinetSupport"));
    m_support = support;
    support->setOnTap([self] {
        if (self)
            showSupportModal(self, true);
    });
    auto *lockButton = new KitIconButton(icons::lockOutlined(), 24, iconColor, {});
    lockButton->setObjectName(str("cabinetLock"));
    m_lock = lockButton;
    lockButton->setOnTap([self] {
        if (self)
            self->lock();
    });
    const auto gap = [](int width) {
        auto *g = new QWidget;
        g->setFixedWidth(width);
        return g;
    };
    auto *chip = new ShiftStatusChip(true);
    chip->setObjectName(str("cabinetShiftChip"));
    auto *badge = new OfflineBadge(true);
    badge->setObjectName(str("cabinetOfflineBadge"));
    m_envelope = new MessagesEnvelopeButton(m_api, m_user, true, false);
    QList<QWidget *> actions{chip, badge, gap(4), new LanguageSwitcher};
    // These four gaps are remembered so that placeHeaderGaps() can close them in a narrow window;
    // the ones of 4 and 12 at the ends are not, and keep their width.
    for (QWidget *item : QList<QWidget *>{m_envelope, m_refreshButton, support, lockButton}) {
        m_headerGaps << gap(12);
        actions << m_headerGaps.last() << item;
    }
    actions << gap(12);
    layout->addWidget(officeAppBar(QString(), actions, true));

    m_body = new QVBoxLayout;
    m_body->setContentsMargins(12, 12, 12, 0);
    auto *search = new OfficeSearchField(
        [self](const QString &text) {
            if (self)
                self->setQuery(text);
        },
        QString(),
        false);
    search->setObjectName(str("cabinetSearch"));
    m_body->addWidget(search);
    // Holds a fixed place in the page for what rebuild() replaces: the grid or the "nothing found"
    // text.
    m_gridHolder = new QWidget;
    auto *holderLayout = new QVBoxLayout(m_gridHolder);
    holderLayout->setContentsMargins(0, 8, 0, 0);
    m_body->addWidget(m_gridHolder, 1);
    layout->addLayout(m_body, 1);

    m_close = new BarButton(icons::close(), t.close, BarButton::Options{.light = true});
    m_close->setObjectName(str("cabinetClose"));
    // The keyboard's quit keys ask the same question as the Close button.
    auto *quitKeys = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    // Only while the home is the page shown: a hidden widget's shortcut does not fire.
    quitKeys->setContext(Qt::WindowShortcut);
    // The permission is asked at the key press, not when the shortcut is made, so after a lock it
    // is the new user's that counts.
    connect(quitKeys, &QShortcut::activated, this, [self] {
        if (self && self->mayClose())
            self->confirmClose();
    });
    m_orders = new BarButton(icons::receipt(), t.orders, BarButton::Options{.light = true});
    m_orders->setObjectName(str("cabinetOrders"));
    m_footer = officeFooterBar(
        [] {}, FooterBarOptions{.leading = {m_orders}, .trailing = {m_close}, .light = true});
    layout->addWidget(m_footer);

    // The store outlives the home; with `this` as the receiver, Qt drops the connection when the
    // home is destroyed.
    connect(&OfflineStore::instance(), &OfflineStore::changed, this, &CabinetScreen::rebuild);
    // From here on the order counts: these calls use the header, footer and holder made above, and
    // the personal status may be answered without a wait and then rebuild at once.
    placeHeaderGaps();
    retranslate();
    rebuild();
    loadPersonalStatus();
    announceMessagesUser();
}

CabinetScreen::~CabinetScreen() = default;

// With no source and no cached menu the capabilities stay unset, which is not the same as a feed
// with everything off: officeOrdersDestination() tests for it. The shift counts as open as soon as
// it has an id.
OfficeHomeInputs CabinetScreen::inputs() const
{
    OfficeHomeInputs in{.user = m_user};
    const OfficeHomeSource &source = sourceSlot();
    if (source.capabilities) {
        in.capabilities = source.capabilities();
    } else if (const std::optional<Menu> &menu = OfflineStore::instance().menu()) {
        in.capabilities = menu->capabilities;
    }
    in.shiftOpen = cashShift().id.has_value();
    return in;
}

OfficeCashShift CabinetScreen::cashShift() const
{
    const OfficeHomeSource &source = sourceSlot();
    return source.cashShift ? source.cashShift(m_user) : officeStoreCashShift(m_user);
}

QList<TileGroup> CabinetScreen::buildGroups()
{
    const OfficeHomeInputs in = inputs();
    const CabinetL &c = cabinetL(this);
    const ToolsL &tools = toolsL(this);
    const OfficeHomeSource &source = sourceSlot();
    const int unread = source.unreadMessages ? source.unreadMessages()
                                             : OfflineStore::instance().unreadMessages();
    // personalOpen() is unset until the shift has been read, so a label can tell "not known" from
    // "closed".
    const OfficeTileLabelInputs labelInputs{.context = this,
                                            .personalOpen = personalOpen(),
                                            .shiftOpen = in.shiftOpen,
                                            .unreadMessages = unread};
    const auto label = [&](OfficeTile tile) -> QString {
        const OfficeRoute *route = officeRoute(tile);
        return route && route->label ? route->label(labelInputs) : QString();
    };
    // The personal group bears the user's own name, so a change of user at the lock screen also
    // changes this title.
    const auto title = [&](OfficeGroup g) -> QString {
        switch (g) {
        case OfficeGroup::personal:
            return m_user.name;
        case OfficeGroup::guests:
            return c.groupGuests;
        case OfficeGroup::services:
            return c.groupServices;
        case OfficeGroup::menu:
            return c.groupMenu;
        case OfficeGroup::stock:
            return c.groupStock;
        case OfficeGroup::staff:
            return c.groupStaff;
        case OfficeGroup::account:
            return c.groupAccount;
        case OfficeGroup::finances:
            return c.groupFinances;
        case OfficeGroup::cashRegister:
            return tools.cashRegister;
        }
        return {};
    };

    QList<TileGroup> groups;
    QPointer<CabinetScreen> self(this);
    for (const OfficeGroupPlan &p : officeHomePlan(in)) {
        const GroupLook look = groupLook(p.group);
        TileGroup g{.icon = look.icon, .title = title(p.group), .color = look.color};
        for (OfficeTile tile : p.tiles) {
            const QString text = label(tile);
            // The text is captured as drawn, so the page opened by the tap is given the very words
            // the user tapped, even if the label changes meanwhile.
            g.tiles.append(GroupTile{tileIcon(p.group), text, [self, tile, text] {
                                         if (self)
                                             self->openTile(tile, text);
                                     }});
        }
        // Two groups carry live status: the personal one from the last answer about the shift, the
        // cash register from the shift at this moment, across the full width.
        if (p.group == OfficeGroup::personal) {
            g.id = str("personal");
            g.centerSubtitle = true;
            g.subtitle = officePersonalStatus(this, m_personalSince, m_personalRead);
        } else if (p.group == OfficeGroup::cashRegister) {
            g.wide = true;
            g.subtitle = officeCashRegisterStatus(this, cashShift());
        }
        groups.append(g);
    }
    return groups;
}

void CabinetScreen::setQuery(const QString &query)
{
    m_query = query;
    rebuild();
}

// A child of a hidden window reports itself as not visible, whatever its own setting. So the null
// answer is given only while the home is shown and the button is not; for a hidden home the button
// comes back in any case.
QAbstractButton *CabinetScreen::ordersButton() const
{
    return m_orders->isVisible() || !isVisible() ? m_orders : nullptr;
}

// The one place where the footer's actions and the grid are brought up to date. It works from the
// current user, store and query and takes no arguments, so callers change the state first and then
// call it.
void CabinetScreen::rebuild()
{
    // The Orders button follows the user, the cached feed and its capabilities.
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    // tapOrders() puts the same question with the same inputs, so the button shows when a tap
    // would find somewhere to go.
    const bool hasDestination = officeOrdersDestination(inputs(), menu && !menu->tables.isEmpty())
                                != OfficeOrdersDestination::none;
    QPointer<CabinetScreen> self(this);
    m_orders->setOnPressed(hasDestination ? std::function<void()>([self] {
        if (self)
            self->tapOrders();
    })
                                          : std::function<void()>());
    m_orders->setVisible(hasDestination);
    // Ending the program is the current user's own permission, not the owner's role.
    std::function<void()> onClose;
    if (mayClose())
        onClose = [self] {
            if (self)
                self->confirmClose();
        };
    m_close->setOnPressed(std::move(onClose));

    // A rebuild for the same search (a store notification, a reload after a page closed) keeps
    // the user where they scrolled to: a tap a moment later must land on the tile it aimed at.
    const int scrolled = m_grid && m_builtQuery == m_query ? m_grid->scrollOffset() : 0;
    // Stored after the comparison above: with another query the offset is 0 and the new results
    // start at the top.
    m_builtQuery = m_query;
    const QList<TileGroup> all = buildGroups();
    m_shown = filterOfficeGroups(all, m_query);
    auto *holderLayout = static_cast<QVBoxLayout *>(m_gridHolder->layout());
    // takeAt() hands over the layout item but not the widget in it, so each is disposed of
    // separately. The widget is hidden at once, to keep it from painting beside its successor, and
    // deleted later, because the rebuild may have been started by one of its own tiles.
    while (QLayoutItem *item = holderLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The old grid is about to go, and the branch below may make no new one; the next rebuild then
    // finds null and takes the offset as 0.
    m_grid = nullptr;
    if (m_shown.isEmpty()) {
        auto *none = new QLabel(generalL(this).nothingFound);
        none->setObjectName(str("cabinetNothingFound"));
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(str("color:#8E8E93;font-size:15px;"));
        holderLayout->addWidget(none, 1);
        showNow(none);
        return;
    }
    // The column limit counts the groups before the search, so columns keep their width.
    m_grid = new TileColumnGrid(m_shown, true, int(all.size()));
    m_grid->setObjectName(str("cabinetGrid"));
    holderLayout->addWidget(m_grid, 1);
    showNow(m_grid);
    // Comes after showNow(), which lays out a visible home first, so that the offset meets a grid
    // that has its size.
    if (scrolled > 0)
        m_grid->setScrollOffset(scrolled);
}

void CabinetScreen::showNow(QWidget *content)
{
    // A widget added to a shown layout appears only after a queued show: until then the next
    // frame (a late answer, a language switch, a store notification) paints an empty home.
    if (!m_gridHolder->isVisible())
        return;
    // Gives the new content its place and size before it is shown, so the first frame does not
    // paint it at a default size. In a hidden holder none of this is needed: the content appears
    // together with its parent.
    m_gridHolder->layout()->activate();
    content->show();
}

// A tile whose route has an open function runs it with callbacks for reading the home again. One
// without, or with no route at all, gets a placeholder page instead. Outside a navigator a tap
// does nothing.
void CabinetScreen::openTile(OfficeTile tile, const QString &label)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    const OfficeRoute *route = officeRoute(tile);
    if (!route || !route->open) {
        // The page names its tile in the language of the moment, as the tile does.
        PendingScreenPage::Title title = [label](const QWidget *) {
            return label;
        };
        if (route && route->label) {
            const OfficeTileLabelInputs in{.personalOpen = m_personalSince.has_value(),
                                           .shiftOpen = inputs().shiftOpen};
            // The label function and its inputs are copied, so the title does not depend on the
            // home still being there. Each call fills in the asking page as context, which makes
            // the title follow that page's language.
            title = [labelOf = route->label, in](const QWidget *context) {
                OfficeTileLabelInputs here = in;
                here.context = context;
                return labelOf(here);
            };
        }
        navigator->pushPage(new PendingScreenPage(std::move(title), officeTileTarget(tile)));
        return;
    }
    QPointer<CabinetScreen> self(this);
    // After a cash-register action the group's status line and tiles are read again.
    const std::function<void()> reload = [self] {
        if (self)
            self->rebuild();
    };
    // Separate from the plain redraw because it asks for the shift again; the answer then redraws
    // the home by itself.
    const std::function<void()> reloadPersonal = [self] {
        if (self)
            self->loadPersonalStatus();
    };
    route->open(OfficeTileRequest{.home = this,
                                  .api = m_api,
                                  .user = m_user,
                                  .label = label,
                                  .reload = reload,
                                  .reloadPersonal = reloadPersonal});
}

// Puts the lock screen on top and waits for the user it returns. When it closes without one, or
// the home has gone in the meantime, nothing is changed.
QCoro::Task<> CabinetScreen::lock()
{
    QPointer<CabinetScreen> self(this);
    try {
        Navigator *navigator = Navigator::of(this);
        if (!navigator)
            co_return;
        const auto &makeLockScreen = officeRoutes().lockScreen;
        if (!makeLockScreen)
            co_return;
        QWidget *lockScreen = makeLockScreen(m_api.locationId());
        const std::optional<RosterUser> user = co_await navigator->push<RosterUser>(lockScreen);
        if (!self || !user)
            co_return;
        // What was known of the previous user's personal shift is not this user's.
        if (user->id != m_user.id) {
            m_personalSince.reset();
            m_personalRead = PersonalShiftRead::notYet;
        }
        // The new user is set first because everything below reads it: the tiles, the messages and
        // the shift query. When the same person returns, the known shift stays on screen until the
        // new answer comes.
        m_user = *user;
        m_envelope->setUser(m_user);
        rebuild();
        announceMessagesUser();
        loadPersonalStatus();
    } catch (const std::exception &e) {
        qCWarning(lcCabinet) << "lock failed:" << e.what();
    } catch (...) {
        qCWarning(lcCabinet) << "lock failed";
    }
}

// The flag is set before the first wait, so a second call during a sync returns at once and one
// ring stands for one sync.
QCoro::Task<> CabinetScreen::refresh()
{
    if (m_refreshing)
        co_return;
    QPointer<CabinetScreen> self(this);
    m_refreshing = true;
    m_refreshButton->setCurrentIndex(1);
    m_refreshButton->setEnabled(false);
    try {
        co_await OfflineStore::instance().sync();
    } catch (...) {
        // The store reports its own failures; the ring stops either way.
    }
    if (!self)
        co_return;
    m_refreshing = false;
    m_refreshButton->setCurrentIndex(0);
    m_refreshButton->setEnabled(true);
    // Runs after a failed sync too, so the home shows whatever the store now holds.
    rebuild();
}

// Remembers whom it asks about, since the lock screen can bring another user during the wait.
// Success sets both value and read state; failure goes through personalReadFailed().
QCoro::Task<> CabinetScreen::loadPersonalStatus()
{
    const OfficeHomeSource &source = sourceSlot();
    QPointer<CabinetScreen> self(this);
    const QString userId = m_user.id;
    try {
        // A copy: it outlives a new source set meanwhile.
        const std::function<QCoro::Task<std::optional<QDateTime>>(TovuApi, RosterUser)> fetch
            = source.personalOpenSince ? source.personalOpenSince
                                       : officeRoutes().personalOpenSince;
        // With nobody to ask, the state stays at notYet and the status line stays empty.
        if (!fetch)
            co_return;
        const std::optional<QDateTime> since = co_await fetch(m_api, m_user);
        // An answer about a user who has meanwhile been replaced by a lock is dropped.
        if (!self || m_user.id != userId)
            co_return;
        // An empty answer is an answer too: together with the read state it means that the shift
        // is closed, so the two are set without a wait between them.
        m_personalSince = since;
        m_personalRead = PersonalShiftRead::read;
        rebuild();
    } catch (const std::exception &e) {
        qCDebug(lcCabinet) << "personal status not loaded:" << e.what();
        if (self)
            personalReadFailed(userId);
    } catch (...) {
        qCDebug(lcCabinet) << "personal status not loaded";
        if (self)
            personalReadFailed(userId);
    }
}

// Example: the shift was read as open at 9:00 and a second read fails at 10:00; the home goes on
// showing it as open since its start. A failure about a user who has been replaced is ignored.
void CabinetScreen::personalReadFailed(const QString &userId)
{
    // What was read before stands; never read, the shift shows as not known.
    if (m_user.id != userId || m_personalRead == PersonalShiftRead::read)
        return;
    m_personalRead = PersonalShiftRead::failed;
    rebuild();
}

// Three answers: unset while not read or not readable, false for a closed shift, true for an open
// one. Callers must not take unset for closed.
std::optional<bool> CabinetScreen::personalOpen() const
{
    if (m_personalRead != PersonalShiftRead::read)
        return std::nullopt;
    return m_personalSince.has_value();
}

namespace {

// The store's messages now belong to this user; a failure leaves the cache as it was.
QCoro::Task<> storeMessagesUser(QString userId)
{
    try {
        // Touches nothing of the screen, and the id is the coroutine's own copy, so this can
        // finish after the home has been closed.
        co_await OfflineStore::instance().setMessagesUser(std::move(userId));
    } catch (const std::exception &e) {
        qCWarning(lcCabinet) << "messages user not set:" << e.what();
    } catch (...) {
        qCWarning(lcCabinet) << "messages user not set";
    }
}

} // namespace

// Called when the home is made and after each unlock. A source with its own function takes the
// store's place here; neither way is waited for.
void CabinetScreen::announceMessagesUser()
{
    if (const auto &setUser = sourceSlot().setMessagesUser)
        setUser(m_user.id);
    else
        storeMessagesUser(m_user.id);
}

// At a width of 599 the gaps close to 0, at 600 they are 12.
void CabinetScreen::placeHeaderGaps()
{
    const int room = width() >= WideHeader ? 12 : 0;
    for (QWidget *g : std::as_const(m_headerGaps))
        g->setFixedWidth(room);
}

void CabinetScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_envelope->setHideWhenNone(envelopeHidesWhenNone(event->size().width()));
    // Gaps move only when the width crosses the limit: 610 to 590 does, 700 to 650 does not. The
    // envelope above has a rule of its own and is asked at every resize.
    if ((event->oldSize().width() >= WideHeader) != (event->size().width() >= WideHeader))
        placeHeaderGaps();
}

// Queues that cannot be saved come first, whatever their count, because closing then loses them.
// Saved ones are mentioned only when something waits: 3 unsent adds a paragraph with that number,
// 0 leaves the bare warning.
QString officeCloseQuestion(const QObject *context, int unsent, bool savedOnDevice)
{
    const CabinetL &t = cabinetL(context);
    if (!savedOnDevice)
        return t.closeProgramWarning + QStringLiteral("\n\n") + t.closeProgramNotSaved;
    if (unsent <= 0)
        return t.closeProgramWarning;
    return t.closeProgramWarning + QStringLiteral("\n\n")
           + fmt(t.closeProgramUnsent, {{QStringLiteral("count"), QString::number(unsent)}});
}

// The Close button and the quit keys both lead here, and the flag keeps a second question from
// opening over the first.
QCoro::Task<> CabinetScreen::confirmClose()
{
    if (m_closeAsked)
        co_return;
    QPointer<CabinetScreen> self(this);
    m_closeAsked = true;
    try {
        const CabinetL &t = cabinetL(this);
        // The count tells what is still to be sent while it is on disk; when the queues cannot be
        // written the question says that closing loses them.
        const OfflineStore &store = OfflineStore::instance();
        // Count and saved state are read once, when the question opens; the text does not follow a
        // sync that runs while it stands.
        const QString message
            = officeCloseQuestion(this, int(store.outbox().size()), store.savedOnDevice());
        const bool yes
            = co_await confirmAction(this,
                                     t.closeProgram,
                                     message,
                                     t.closeProgramTitle,
                                     ConfirmOptions{.cancelLabel = t.stay, .light = true});
        if (self)
            m_closeAsked = false;
        if (yes)
            endProgram();
    } catch (...) {
        // Without this a failed dialog would leave the flag set, and the program could not be
        // asked to close again from here.
        if (self)
            m_closeAsked = false;
    }
}

// Covers the widgets that last as long as the home. Tiles and group titles get their language when
// they are built, so callers follow this with rebuild().
void CabinetScreen::retranslate()
{
    const CabinetL &t = cabinetL(this);
    m_refreshButton->setToolTip(t.refresh);
    m_support->setToolTip(t.support);
    m_lock->setToolTip(t.lock);
    m_close->setLabel(t.close);
    m_orders->setLabel(t.orders);
}

void CabinetScreen::endProgram()
{
    // The same way out as the window's own close button: the main window closes and the
    // application's event loop ends with exit code 0.
    if (PlatformPlugins *plugins = PlatformPlugins::current())
        if (WindowControl *window = plugins->windowControl()) {
            window->close();
            return;
        }
    // Reached when the platform offers no window control: the event loop is ended directly.
    QCoreApplication::exit(0);
}

void CabinetScreen::showEvent(QShowEvent *event)
{
    // Made before it stood in its window, the home read the fallback language: once shown, it
    // reads the window's (a language chosen on the lock screen's sheet is already set then).
    if (!m_shownOnce) {
        // Once is enough: later changes of language arrive as LanguageChange events.
        m_shownOnce = true;
        retranslate();
        rebuild();
    }
    QWidget::showEvent(event);
}

void CabinetScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        rebuild();
    }
}

// Works out the destination afresh, since the menu or the shift may have changed since the button
// was drawn, and stops when there is none or no orders handler is registered.
QCoro::Task<> CabinetScreen::tapOrders()
{
    QPointer<CabinetScreen> self(this);
    try {
        const std::optional<Menu> &menu = OfflineStore::instance().menu();
        const OfficeOrdersDestination destination
            = officeOrdersDestination(inputs(), menu && !menu->tables.isEmpty());
        const auto &orders = officeRoutes().orders;
        if (destination == OfficeOrdersDestination::none || !orders)
            co_return;
        // The gate needs to know the personal shift: a read still under way is waited for.
        if (m_personalRead == PersonalShiftRead::notYet) {
            // Starts a read of its own and waits for it. A failed read does not stop the tap: the
            // request then carries an unset personalOpen, and the handler has to deal with that.
            co_await loadPersonalStatus();
            if (!self)
                co_return;
        }
        const std::function<void()> reloadPersonal = [self] {
            if (self)
                self->loadPersonalStatus();
        };
        // Named locals: a temporary built inside co_await is destroyed twice by this compiler.
        const OfficeOrdersRequest request{.home = this,
                                          .api = m_api,
                                          .user = m_user,
                                          .destination = destination,
                                          .personalOpen = personalOpen(),
                                          .reloadPersonal = reloadPersonal};
        co_await orders(request);
    } catch (const std::exception &e) {
        qCWarning(lcCabinet) << "orders failed:" << e.what();
    } catch (...) {
        qCWarning(lcCabinet) << "orders failed";
    }
}

} // namespace tovu
