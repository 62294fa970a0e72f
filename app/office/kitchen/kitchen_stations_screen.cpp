/*
 * Lists the kitchen stations from the cached menu feed and sends moves, saves and deletes to the
 * server. The state never edits the list itself: run() awaits the request and then a store sync,
 * and the store's changed() passes through the state to rebuild the rows. A tap on a row or on the
 * add button goes to open(), which repeats the form and apply() while a save fails. The busy flag
 * joins both halves: move() and apply() turn a second change away, and rebuild() leaves the rows,
 * arrows and add button without handlers.
 */
#include "kitchen_stations_screen.h"

#include "api_office.h"
#include "content_slot.h"
#include "i18n.h"
#include "i18n/kitchen_stations_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_widgets.h"
#include "locale_scope.h"
#include "navigator.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_report_kit.h"
#include "offline_store.h"
#include "theme.h"
#include "tovu_toast.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcStations, "tovu.office.stations")

namespace tovu {

namespace {

KitIcon arrowIcon(bool up)
{
    // The down arrow is the up arrow mirrored about y = 12: the tip at 7 becomes 17, the base at
    // 13 becomes 11 and the shaft's end at 19 becomes 5.
    return KitIcon([up](QPainter &p, const QColor &c) {
        icons::outline(p, c, 2);
        const double tip = up ? 7 : 17;
        const double base = up ? 13 : 11;
        p.drawPolyline(QPolygonF({{6.5, base}, {12, tip}, {17.5, base}}));
        p.drawLine(QPointF(12, tip), QPointF(12, up ? 19 : 5));
    });
}

// The answers are not read.
QCoro::Task<void> answered(QCoro::Task<boost::json::object> request)
{
    // Awaiting drops the JSON but lets an exception through, so a failed request still reaches the
    // catch in run(), which takes a Task<void>.
    co_await std::move(request);
}

} // namespace

QStringList stationMoveOrder(const QList<KitchenStationConfig> &stations, int index, int delta)
{
    QStringList ids;
    for (const KitchenStationConfig &s : stations)
        ids << s.id;
    // takeAt() needs a valid index, so a bad one gives the ids back in their present order.
    if (index < 0 || index >= ids.size())
        return ids;
    const QString moved = ids.takeAt(index);
    // takeAt() has already shortened the list, so size() here means the end. Of a, b, c, moving
    // index 1 by +1 leaves a, c and inserts b at 2: a, c, b. Moving index 0 by -1 clamps to 0 and
    // keeps the order.
    ids.insert(std::clamp<qsizetype>(index + delta, 0, ids.size()), moved);
    return ids;
}

StationMoveButtons stationMoveButtons(qsizetype count, qsizetype index, bool busy)
{
    if (count < 2)
        return {};
    // Of three stations, index 0 can go down, index 1 both ways and index 2 up. Busy turns both
    // off but leaves them shown, so the rows keep their layout during a change.
    return {true, !busy && index > 0, !busy && index < count - 1};
}

QString stationBadges(const KitchenStationsL &t, const KitchenStationConfig &station)
{
    QStringList parts;
    // An address may be absent or present but empty; both count as no duplicate printer, and the
    // backup below is read the same way.
    if (station.duplicatePrinterIp && !station.duplicatePrinterIp->isEmpty())
        parts << fmt(t.duplicateIp, {{QStringLiteral("ip"), *station.duplicatePrinterIp}});
    if (station.backupPrinterIp && !station.backupPrinterIp->isEmpty())
        parts << fmt(t.backupIp, {{QStringLiteral("ip"), *station.backupPrinterIp}});
    if (station.combinedTicket)
        parts << t.combinedTicketBadge;
    return parts.join(QStringLiteral("  \u00B7  "));
}

QString stationPrinterText(const KitchenStationsL &t, const KitchenStationConfig &station)
{
    if (station.windowsPrinter && !station.windowsPrinter->isEmpty())
        return *station.windowsPrinter;
    // Trimming serves the test only: an address of blanks counts as none, while a real one is
    // shown as stored. Host "grill" with port 9100 reads "grill:9100".
    if (!station.printerIp.trimmed().isEmpty())
        return station.printerIp + u':' + QString::number(station.printerPort);
    return t.tillPrinter;
}

// ---- state

KitchenStationsState::KitchenStationsState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
{
    // stations() reads the store at the time of the call, so passing this signal on is enough for
    // the list to follow a new feed.
    connect(
        &OfflineStore::instance(), &OfflineStore::changed, this, &KitchenStationsState::changed);
}

bool KitchenStationsState::allowed() const
{
    return m_user.has(u"settings.manage");
}

QList<KitchenStationConfig> KitchenStationsState::stations() const
{
    // The caller gets its own list by value, so it stays whole while rows are built from it, even
    // if the store takes a new menu.
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    return menu ? menu->kitchenStations : QList<KitchenStationConfig>();
}

QCoro::Task<bool> KitchenStationsState::run(QCoro::Task<void> request)
{
    // The state can be deleted while a request or sync is awaited. After a wait only locals and
    // `self` may be used, and `self` only once it is tested.
    QPointer<KitchenStationsState> self(this);
    // Raised before the first wait in here, so a tap that arrives during the wait finds it set.
    // The callers test it; run() does not.
    m_busy = true;
    emit changed();
    // A failure is worded in the language in force when the change began, even if setLanguage() is
    // called during the wait.
    const QString language = m_language;
    std::exception_ptr failure;
    try {
        co_await std::move(request);
        // Without a store the sync is skipped, and the request alone decides the outcome.
        if (OfflineStore *store = OfflineStore::existing())
            co_await store->syncNow();
    } catch (...) {
        // Kept rather than handled on the spot, so success and failure share the one path below
        // that lowers the busy flag.
        failure = std::current_exception();
    }
    if (!self)
        co_return !failure;
    // Lowered before either signal goes out, so a slot that reads busy() sees the change as over.
    self->m_busy = false;
    if (failure)
        emit self->failed(officeErrorText(failure, kitchenStationsL(language).noConnection));
    emit self->changed();
    co_return !failure;
}

QCoro::Task<void> KitchenStationsState::move(int index, int delta)
{
    if (m_busy)
        co_return;
    // The order comes from the feed as it stands at the tap, and the ids of all stations are sent,
    // not just the moved one.
    const QStringList order = stationMoveOrder(stations(), index, delta);
    co_await run(answered(m_api.reorderKitchenStations(order, m_user.id)));
}

QCoro::Task<bool> KitchenStationsState::apply(std::optional<KitchenStationConfig> station,
                                              StationResult result)
{
    if (m_busy)
        co_return false;
    // A delete is looked at before the config, so a result that carries both removes the station.
    // Without a station there is nothing to delete, and true tells open() not to show the form
    // again.
    if (result.remove) {
        if (!station)
            co_return true;
        co_return co_await run(m_api.deleteKitchenStation(station->id, m_user.id));
    }
    if (!result.config)
        co_return true;
    // The id tells an edit from a new station: an empty one goes along when there was no station
    // to start from.
    const std::optional<QString> id = station ? std::optional<QString>(station->id) : std::nullopt;
    co_return co_await run(answered(m_api.saveKitchenStation(*result.config, id, m_user.id)));
}

// ---- screen

KitchenStationsScreen::KitchenStationsScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_state(new KitchenStationsState(std::move(api), std::move(user), this))
{
    setObjectName(QStringLiteral("kitchenStationsScreen"));
    // A QWidget subclass paints its stylesheet background only with this attribute. The object
    // name in the selector keeps the colour off the child widgets.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#kitchenStationsScreen{background:#1C1C1E;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_barSlot = new ContentSlot;
    m_bodySlot = new ContentSlot;
    m_footerSlot = new ContentSlot;
    layout->addWidget(m_barSlot);
    layout->addWidget(m_bodySlot, 1);
    layout->addWidget(m_footerSlot);
    connect(m_state, &KitchenStationsState::changed, this, &KitchenStationsScreen::scheduleRebuild);
    connect(m_state, &KitchenStationsState::failed, this, [this](const QString &message) {
        ToastOptions o;
        o.kind = ToastKind::error;
        showTovuToast(this, message, o);
    });
    rebuild();
}

void KitchenStationsScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        scheduleRebuild();
    QWidget::changeEvent(event);
}

void KitchenStationsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Skips a second build when the language found on showing is the one the constructor already
    // built with.
    if (m_builtLanguage != LocaleScope::codeOf(this))
        rebuild();
}

void KitchenStationsScreen::scheduleRebuild()
{
    // run() emits changed() while an arrow's tap handler is still on the stack, and rebuild()
    // replaces that arrow, so the work waits for the event loop. The flag folds several signals
    // into one rebuild.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so a change signalled during the rebuild schedules another one instead of
        // being lost.
        m_rebuildPending = false;
        rebuild();
    });
}

QWidget *KitchenStationsScreen::stationRow(const QList<KitchenStationConfig> &stations, int index)
{
    const KitchenStationsL &t = kitchenStationsL(this);
    const KitchenStationConfig &station = stations.at(index);
    const bool busy = m_state->busy();
    QPointer<KitchenStationsScreen> self(this);

    auto *row = new PressInk;
    row->setObjectName(QStringLiteral("stationRow-") + station.id);
    // `station` refers into the caller's list, which is gone by the time of a tap; the capture
    // holds a copy of its own.
    if (!busy)
        row->setOnTap([self, station] {
            if (self)
                self->open(station);
        });
    auto *h = new QHBoxLayout;
    h->setContentsMargins(8, 10, 16, 10);
    h->setSpacing(12);
    const StationMoveButtons moves = stationMoveButtons(stations.size(), index, busy);
    if (moves.shown) {
        for (const bool up : {true, false}) {
            // An arrow that cannot move its row keeps its place, with an empty handler and the
            // disabled colour.
            const bool enabled = up ? moves.up : moves.down;
            std::function<void()> onTap;
            if (enabled)
                onTap = [self, index, up] {
                    if (self)
                        self->m_state->move(index, up ? -1 : 1);
                };
            auto *button = new KitIconButton(arrowIcon(up),
                                             20,
                                             enabled ? rgba(palette::OfficeText)
                                                     : rgba(palette::TillDisabled),
                                             std::move(onTap));
            button->setObjectName(up ? QStringLiteral("stationUp") : QStringLiteral("stationDown"));
            h->addWidget(button);
        }
    } else {
        // A lone station has no arrows, so a small gap stands in for them before the name.
        h->addSpacing(8);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new KitText(station.name, 15, rgba(palette::OfficeText));
    name->setObjectName(QStringLiteral("stationName"));
    name->setWeight(QFont::Medium);
    texts->addWidget(name);
    const QString badges = stationBadges(t, station);
    if (!badges.isEmpty()) {
        auto *line = new KitText(badges, 12, rgba(palette::OfficeSecondary));
        line->setObjectName(QStringLiteral("stationBadges"));
        line->setWrap(true);
        texts->addWidget(line);
    }
    // The stretch gives the spare width to the name and badges, which keeps the printer text and
    // the chevron at the far edge.
    h->addLayout(texts, 1);
    auto *printer = new KitText(stationPrinterText(t, station), 14, rgba(palette::OfficeSecondary));
    printer->setObjectName(QStringLiteral("stationPrinter"));
    h->addWidget(printer);
    h->addWidget(new KitIconButton(icons::chevronRight(), 20, rgba(palette::OfficeSecondary), {}));
    auto *content = new QWidget;
    content->setLayout(h);
    row->setContent(content);
    return row;
}

void KitchenStationsScreen::rebuild()
{
    const KitchenStationsL &t = kitchenStationsL(this);
    // Kept for showEvent() to compare with. The state gets the same code, so run() words its
    // failures in the language on screen.
    m_builtLanguage = LocaleScope::codeOf(this);
    m_state->setLanguage(m_builtLanguage);
    const bool allowed = m_state->allowed();
    auto *gap = new QWidget;
    gap->setFixedWidth(12);
    m_barSlot->setContent(officeAppBar(t.stations, {officeLockAction(this, true), gap}, true));

    QWidget *body = nullptr;
    if (!allowed) {
        auto *none = new OfficeEmpty(t.noSettingsAccess);
        none->setObjectName(QStringLiteral("stationsNoAccess"));
        body = none;
    } else {
        const QList<KitchenStationConfig> stations = m_state->stations();
        auto *hint = new KitText(t.stationsHelp, 13, rgba(palette::OfficeSecondary));
        hint->setObjectName(QStringLiteral("stationsHint"));
        hint->setWrap(true);
        auto *hintBox = new QWidget;
        auto *hl = new QVBoxLayout(hintBox);
        hl->setContentsMargins(16, 16, 16, 12);
        hl->addWidget(hint);
        QList<QWidget *> rows{hintBox};
        if (stations.isEmpty()) {
            auto *empty = new KitText(t.noStationsYet, 15, rgba(palette::OfficeSecondary));
            empty->setObjectName(QStringLiteral("stationsEmpty"));
            empty->setWrap(true);
            empty->setAlignment(Qt::AlignHCenter);
            auto *box = new QWidget;
            auto *bl = new QVBoxLayout(box);
            bl->setContentsMargins(16, 40, 16, 16);
            bl->addWidget(empty);
            rows << box;
        } else {
            QList<QWidget *> stationRows;
            // The index is the position in this same list, which is what the arrows' tests for the
            // first and last row rely on.
            for (int i = 0; i < stations.size(); ++i)
                stationRows << stationRow(stations, i);
            auto *panelBox = new QWidget;
            auto *pl = new QVBoxLayout(panelBox);
            pl->setContentsMargins(16, 0, 16, 16);
            pl->addWidget(officeListPanel(stationRows));
            rows << panelBox;
        }
        body = officeListBody(rows);
    }
    m_bodySlot->setContent(body);

    QPointer<KitchenStationsScreen> self(this);
    FooterBarOptions footer;
    footer.light = true;
    // The footer that held the old button is about to be replaced, so its pointer is dropped
    // first. Without access it stays null, and addButton() returns that.
    m_add = nullptr;
    if (allowed) {
        BarButton::Options o;
        o.light = true;
        o.color = rgba(palette::AccentBlue);
        if (!m_state->busy())
            o.onPressed = [self] {
                if (self)
                    self->open(std::nullopt);
            };
        m_add = new BarButton(officeIcons::add(), t.add, o);
        m_add->setObjectName(QStringLiteral("stationsAdd"));
        footer.trailing << m_add;
    }
    m_footerSlot->setContent(officeFooterBar(
        [self] {
            if (Navigator *nav = self ? Navigator::of(self) : nullptr)
                nav->closeRoute(self);
        },
        footer));
}

QCoro::Task<void> KitchenStationsScreen::open(std::optional<KitchenStationConfig> station)
{
    // The tap handlers drop the task they get from here, so an exception would reach nobody; it is
    // caught and logged instead.
    try {
        QPointer<KitchenStationsScreen> self(this);
        std::optional<StationFormValues> typed;
        // The first pass has nothing typed and starts from the station; a further pass follows a
        // save that did not go through. `self` is tested before m_state because the screen may
        // have gone during the wait.
        while (self && !m_state->busy()) {
            QPointer<Navigator> navigator = Navigator::of(this);
            if (!navigator)
                co_return;
            std::optional<StationResult> result
                = co_await navigator->push<StationResult>(makeStationForm(this, station, typed));
            // No result means the form closed without a Save or a Delete, so there is nothing to
            // send.
            if (!result || !self)
                co_return;
            // Only a failed save goes round again. A failed delete ends here, with the message
            // from failed() as its one trace.
            const bool sent = co_await m_state->apply(station, *result);
            // A failed save opens the form again with what was typed, so nothing typed is lost.
            if (sent || result->remove || !self)
                co_return;
            typed = result->typed;
        }
    } catch (const std::exception &e) {
        qCWarning(lcStations) << "station form failed:" << e.what();
    } catch (...) {
        qCWarning(lcStations) << "station form failed";
    }
}

} // namespace tovu
