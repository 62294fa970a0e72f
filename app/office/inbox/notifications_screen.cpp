/*
 * Fetches the alerts digest through the office API and turns it into a page with the messenger's
 * status, alarming events and low stock. Small readers take texts, numbers and colours out of
 * loosely typed JSON and fall back when a key is missing or of another type. NotificationsState
 * holds the feed, the error and the busy mark; its load() changes them and emits changed(), on
 * which the screen's rebuild() drops its widgets and builds new ones from that state. The first
 * show starts the first load, refresh and retry start later ones, while a resize or a language
 * change only redraws what is already held.
 */
#include "notifications_screen.h"

#include "api_json.h"
#include "api_transport.h"
#include "day_keys.h"
#include "format.h"
#include "i18n.h"
#include "i18n/notifications_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "locale_scope.h"
#include "navigator.h"
#include "office_api.h"
#include "theme.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcAlerts, "tovu.alerts")

namespace tovu {

namespace {

QString str(const char *s)
{
    return QString::fromUtf8(s);
}

const QColor Muted = QColor::fromRgba(palette::OfficeSecondary);
const QColor TextColor = QColor::fromRgba(palette::OfficeText);

// Text for display: a string is taken as it is, another value goes through json::toText, and a
// missing key and null both give an empty string. Where absent must differ from empty, use
// stringAt or ask contains().
QString textAt(const boost::json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    if (!v || v->is_null())
        return {};
    return v->is_string() ? json::qstr(v->get_string()) : json::toText(*v);
}

// Unlike textAt, this keeps "no string here" apart from an empty string, so callers can put their
// own wording in place of a missing or null value.
std::optional<QString> stringAt(const boost::json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    if (v && v->is_string())
        return json::qstr(v->get_string());
    return std::nullopt;
}

// Only the JSON boolean true counts; the string "true", the number 1 and null are all false. A
// null object is accepted and gives false, which lets notificationsMessenger pass on a section it
// did not find.
bool exactlyTrue(const boost::json::object *o, std::string_view key)
{
    const auto *v = o ? o->if_contains(key) : nullptr;
    return v && v->is_bool() && v->get_bool();
}

// A missing or unusable number reads as 0, so an entry without a quantity is shown and coloured as
// if nothing were left.
double numberAt(const boost::json::object &o, std::string_view key)
{
    return json::finiteNumber(o.if_contains(key)).value_or(0);
}

} // namespace

// Keeps the feed's order; the rows, and the cut after LowStockRows, follow it.
QList<boost::json::object> notificationsList(const boost::json::object &feed, std::string_view key)
{
    QList<boost::json::object> out;
    const auto *v = feed.if_contains(key);
    if (v && v->is_array())
        for (const auto &item : v->get_array())
            if (item.is_object())
                out << item.get_object();
    return out;
}

QString notificationsWhen(const boost::json::object &event)
{
    const QString at = textAt(event, "at");
    // Two formats are tried, with milliseconds first and then plain ISO, and the text is given up
    // only when neither parses. As an example, "2024-03-05T20:30:00Z" is five hours later in
    // Tashkent and comes out as "06.03 01:30".
    QDateTime instant = QDateTime::fromString(at, Qt::ISODateWithMs);
    if (!instant.isValid())
        instant = QDateTime::fromString(at, Qt::ISODate);
    if (!instant.isValid())
        return {};
    return toTashkent(instant).toString(str("dd.MM HH:mm"));
}

QString notificationsAction(const boost::json::object &event)
{
    const QString label = textAt(event, "actionLabel");
    // The raw action stands in only when the key actionLabel is absent. A label that is present
    // but empty or null stays empty, which is why contains() is asked as well as isEmpty().
    return label.isEmpty() && !event.contains("actionLabel") ? textAt(event, "action") : label;
}

QString notificationsEmployee(const NotificationsL &t, const boost::json::object &event)
{
    // The fallback is for an absent, null or non-string name; an empty string from the server is
    // shown empty.
    return stringAt(event, "userName").value_or(t.system);
}

QString notificationsEventLocation(const NotificationsL &t, const boost::json::object &event)
{
    return stringAt(event, "locationName").value_or(t.allLocations);
}

QString notificationsStockText(const boost::json::object &entry, std::string_view key)
{
    // The blank is added even when the entry has no unit, and trimmed() takes it away again:
    // quantity 2 with unit "kg" gives "2 kg", quantity 3 without a unit gives "3".
    const QString text = formatQty(numberAt(entry, key)) + u' ' + textAt(entry, "unit");
    return text.trimmed();
}

QColor notificationsStockColor(const boost::json::object &entry)
{
    // Negative stock is red as well, since the test is for zero or less.
    return QColor::fromRgba(numberAt(entry, "quantity") <= 0 ? palette::Red : palette::Yellow);
}

MessengerState notificationsMessenger(const boost::json::object &feed)
{
    const auto *v = feed.if_contains("telegram");
    const boost::json::object *telegram = v && v->is_object() ? &v->get_object() : nullptr;
    // The connection is asked first: without it the "enabled" mark is not looked at, so a feed
    // with enabled true but connected missing still reports notConnected.
    if (!exactlyTrue(telegram, "connected"))
        return MessengerState::notConnected;
    return exactlyTrue(telegram, "enabled") ? MessengerState::on : MessengerState::switchedOff;
}

QString notificationsMessengerText(const NotificationsL &t, MessengerState state)
{
    switch (state) {
    case MessengerState::on:
        return t.alertsGoToTelegram;
    case MessengerState::switchedOff:
        return t.telegramAlertsOff;
    // This case leaves the switch and shares the return below it, so the function has a text to
    // return for a value outside the enum too.
    case MessengerState::notConnected:
        break;
    }
    return t.telegramNotConnected;
}

QString notificationsMoreText(const NotificationsL &t, int total)
{
    // With 30 rows shown, a total of 30 gives no line and a total of 42 gives n = 12. The total
    // must be the full length of the list, not the number of rows drawn.
    if (total <= LowStockRows)
        return {};
    return fmt(t.andMore, {{str("n"), QString::number(total - LowStockRows)}});
}

// ---- the state

NotificationsState::NotificationsState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
{}

// The same permission that load() demands: for a user without it a retry would end in the same
// refusal, so the error is shown without one.
bool NotificationsState::mayRetry() const
{
    return officeCan(m_user, u"settings.manage");
}

// The language is taken by value because the coroutine goes on after its caller has returned. A
// run ends by emitting changed() unless another load is under way or the object is destroyed while
// waiting.
QCoro::Task<> NotificationsState::load(QString language)
{
    const NotificationsL &t = notificationsL(this);
    // A user without the permission gets the error at once and no request is sent.
    if (!officeCan(m_user, u"settings.manage")) {
        m_error = t.roleCannotSeeAlerts;
        emit changed();
        co_return;
    }
    // One request at a time: a second call while the first is waiting returns without a signal,
    // and the first one's answer serves both.
    if (m_busy)
        co_return;
    // The object may be destroyed while the request is under way, for instance when the page
    // closes. After the co_await no member may be touched before this pointer has been checked.
    QPointer<NotificationsState> self(this);
    m_busy = true;
    // The old error goes but the old feed stays, so this first changed() shows either the loading
    // view or the last feed faded.
    m_error.reset();
    emit changed();
    std::optional<QString> error;
    try {
        boost::json::object feed = co_await OfficeApi(m_api).notificationsFeed(m_user.id, language);
        // The feed is replaced only on success; a failed load leaves the previous one in place,
        // and it reappears once a later load clears the error.
        if (self)
            m_feed = std::move(feed);
    } catch (const ApiRejected &e) {
        // A refusal says why; a server that fails is as far away as no server.
        error = e.status < 500 ? e.text() : t.noConnectionAlertsOnline;
    } catch (const std::exception &e) {
        // The technical reason goes to the log only; the user reads the general no-connection
        // text.
        qCInfo(lcAlerts) << "alerts not loaded:" << e.what();
        error = t.noConnectionAlertsOnline;
    }
    if (!self)
        co_return;
    // The outcome is gathered in a local first and stored here, after the check. Error and busy
    // are both set before the signal, because rebuild() reads them together.
    m_error = error;
    m_busy = false;
    emit changed();
}

// ---- the page

NotificationsScreen::NotificationsScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_state(new NotificationsState(std::move(api), std::move(user), this))
{
    setObjectName(str("notificationsScreen"));
    // Connected before anything can load, so no change of the state is missed. The rebuild() below
    // draws the loading view, as there is neither feed nor error yet.
    connect(m_state, &NotificationsState::changed, this, &NotificationsScreen::rebuild);
    rebuild();
}

void NotificationsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The mark is set before load(), so showing the page again, after a tab change for example,
    // does not fetch again.
    if (!m_loaded) {
        m_loaded = true;
        load();
    }
}

void NotificationsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const OfficeSize size = officeSizeOf(event->size().width());
    // Compared by size class, not by pixels: dragging the window edge rebuilds only when the width
    // crosses from one class into another. m_size starts as Desktop, so a first resize to that
    // class needs no rebuild.
    if (size != m_size) {
        m_size = size;
        rebuild();
    }
}

void NotificationsScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}

void NotificationsScreen::load()
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle, and its result arrives through changed().
    m_state->load(LocaleScope::codeOf(this));
}

void NotificationsScreen::rebuild()
{
    const NotificationsL &t = notificationsL(this);
    QWidget *body = nullptr;
    // An error wins over a feed that is still held, so after a failed refresh the message takes
    // the place of the old lists.
    if (m_state->error()) {
        // Left empty for those who may not retry; OfficeLoadError gets it either way.
        std::function<void()> retry;
        if (m_state->mayRetry())
            retry = [this] {
                load();
            };
        body = new OfficeLoadError(*m_state->error(), retry);
    } else if (!m_state->feed()) {
        body = officeLoading();
    } else {
        body = feedView(*m_state->feed());
        if (m_state->busy()) {
            // The effect belongs to the widget it is set on and goes with it at the next rebuild,
            // so nothing has to switch the fading off.
            auto *fade = new QGraphicsOpacityEffect(body);
            fade->setOpacity(0.5);
            body->setGraphicsEffect(fade);
        }
    }
    // A widget can have only one layout, so the old one must go before the new one is created on
    // this. Deleting a layout does not delete the widgets it arranged; they are removed separately
    // below.
    delete layout();
    // The new body has no parent yet and is therefore not among these children. The old ones are
    // deleted later because a refresh or retry button may be the sender of the signal that led
    // here.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->deleteLater();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    OfficeReportScaffold::Options options;
    options.onRefresh = [this] {
        load();
    };
    options.busy = m_state->busy();
    options.refreshTooltip = t.refresh;
    m_scaffold = new OfficeReportScaffold(t.alerts, body, options);
    outer->addWidget(m_scaffold);
}

QWidget *NotificationsScreen::feedView(const boost::json::object &feed)
{
    const NotificationsL &t = notificationsL(this);
    const bool multi = exactlyTrue(&feed, "multiLocation");
    const bool phone = m_size == OfficeSize::Phone;
    const QList<boost::json::object> events = notificationsList(feed, "events");
    const QList<boost::json::object> low = notificationsList(feed, "lowStock");

    auto *column = new QWidget;
    column->setObjectName(str("alertsFeed"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    auto *heading = new KitText(t.needsAttention, 17, TextColor);
    heading->setWeight(700);
    layout->addWidget(heading);

    const MessengerState messenger = notificationsMessenger(feed);
    auto *messengerLine = new QHBoxLayout;
    messengerLine->addWidget(new KitIconButton(
        messenger == MessengerState::on ? icons::checkCircleOutlined() : icons::warningRounded(),
        20,
        QColor::fromRgba(messenger == MessengerState::on ? palette::Green : palette::Yellow),
        {}));
    auto *messengerText = new KitText(notificationsMessengerText(t, messenger), 14, Muted);
    messengerText->setObjectName(str("alertsMessenger"));
    messengerText->setWrap(true);
    messengerLine->addWidget(messengerText, 1);
    layout->addLayout(messengerLine);

    // The all-clear panel needs both lists empty. When only one is, its section is still built and
    // says so with its own empty row.
    if (events.isEmpty() && low.isEmpty()) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(16, 16, 16, 16);
        line->addWidget(new KitIconButton(
            icons::checkCircleOutlined(), 22, QColor::fromRgba(palette::Green), {}));
        auto *clear = new KitText(t.nothingAlarming, 15, TextColor);
        clear->setObjectName(str("alertsAllClear"));
        clear->setWrap(true);
        line->addWidget(clear, 1);
        layout->addWidget(officeListPanel({row}));
        layout->addStretch();
    } else {
        // The count is the length of the whole list: 42 low ingredients show 42 here, above 30
        // rows.
        const auto sectionTitle = [](const QString &title, int count) {
            auto *w = new QWidget;
            auto *l = new QHBoxLayout(w);
            l->setContentsMargins(0, 0, 0, 0);
            auto *name = new KitText(title, 15, TextColor);
            name->setWeight(700);
            l->addWidget(name);
            l->addWidget(new KitText(QString::number(count), 15, Muted));
            l->addStretch();
            return w;
        };
        // Events.
        QList<QWidget *> eventRows;
        for (const boost::json::object &event : events) {
            TableRowOptions o;
            o.strong = true;
            const QString action = QString(QChar(0x26A0)) + u' ' + notificationsAction(event);
            // A phone row has one cell, with time, employee and location joined in the line under
            // it; wider sizes give each its own column.
            if (phone) {
                QStringList sub{notificationsWhen(event), notificationsEmployee(t, event)};
                if (multi)
                    sub << notificationsEventLocation(t, event);
                o.sub = sub.join(str(" · "));
                eventRows << officeTableRow({{action, 1}}, o);
            } else {
                QList<TableCell> cells{{notificationsWhen(event), 2},
                                       {action, 4},
                                       {notificationsEmployee(t, event), 3}};
                if (multi)
                    cells << TableCell{notificationsEventLocation(t, event), 3};
                // Colours are keyed by cell index: 0 is the time, 1 the action. The location is
                // appended last, so these indexes hold with and without it.
                o.colors = {{0, Muted}, {1, QColor::fromRgba(palette::Red)}};
                eventRows << officeTableRow(cells, o);
            }
        }
        if (eventRows.isEmpty())
            eventRows << new OfficeEmpty(t.noAlarmingEvents);
        QWidget *eventHeader = nullptr;
        if (!phone) {
            // The widths 2, 4, 3 and 3 must match those of the cells above, and the location must
            // depend on multi in both places, or headings and values drift apart.
            QList<TableColumn> columns{
                {t.columnWhen, 2}, {t.columnAction, 4}, {t.columnEmployee, 3}};
            if (multi)
                columns << TableColumn{t.columnLocation, 3};
            eventHeader = officeTableHeader(columns);
        }
        auto *eventsSection = new QWidget;
        eventsSection->setObjectName(str("alertsEvents"));
        auto *es = new QVBoxLayout(eventsSection);
        es->setContentsMargins(0, 0, 0, 0);
        es->addWidget(sectionTitle(t.alarmingEvents, int(events.size())));
        es->addWidget(officeListPanel(eventRows, eventHeader));
        es->addStretch();

        // Low stock.
        QList<QWidget *> stockRows;
        for (int i = 0; i < low.size() && i < LowStockRows; ++i) {
            const boost::json::object &entry = low[i];
            const QString name = textAt(entry, "name");
            const QString stock = notificationsStockText(entry, "quantity");
            const QString minimum = notificationsStockText(entry, "minQuantity");
            TableRowOptions o;
            if (phone) {
                QStringList sub;
                if (multi)
                    sub << textAt(entry, "locationName");
                sub << t.columnMinimum + str(": ") + minimum;
                o.sub = sub.join(str(" · "));
                o.colors = {{1, notificationsStockColor(entry)}};
                stockRows << officeTableRow({{name, 3}, {stock, 2, Qt::AlignTrailing}}, o);
            } else {
                QList<TableCell> cells{{name, 4}};
                if (multi)
                    cells << TableCell{textAt(entry, "locationName"), 3};
                // The stock cell's index depends on the location column: it is 1 without it and 2
                // with it, the minimum following at 2 or 3. Taking the size before the two cells
                // are added gives the right index in both cases.
                const int at = int(cells.size());
                cells << TableCell{stock, 2, Qt::AlignTrailing}
                      << TableCell{minimum, 2, Qt::AlignTrailing};
                o.colors = {{at, notificationsStockColor(entry)}, {at + 1, Muted}};
                // Index 1 is the location only when there is one; otherwise it is the stock cell,
                // whose red or yellow must not be overwritten.
                if (multi)
                    o.colors.insert(1, Muted);
                stockRows << officeTableRow(cells, o);
            }
        }
        if (stockRows.isEmpty())
            stockRows << new OfficeEmpty(t.allStockAboveMinimum);
        QWidget *stockHeader = nullptr;
        if (!phone) {
            QList<TableColumn> columns{{t.columnIngredient, 4}};
            if (multi)
                columns << TableColumn{t.columnLocation, 3};
            columns << TableColumn{t.columnInStock, 2, Qt::AlignTrailing}
                    << TableColumn{t.columnMinimum, 2, Qt::AlignTrailing};
            stockHeader = officeTableHeader(columns);
        }
        auto *stockSection = new QWidget;
        stockSection->setObjectName(str("alertsLowStock"));
        auto *ss = new QVBoxLayout(stockSection);
        ss->setContentsMargins(0, 0, 0, 0);
        ss->addWidget(sectionTitle(t.runningLowOnIngredients, int(low.size())));
        ss->addWidget(officeListPanel(stockRows, stockHeader));
        // Gets the full count, so that the hidden remainder is worked out from the list and not
        // from the rows.
        if (const QString more = notificationsMoreText(t, int(low.size())); !more.isEmpty()) {
            auto *moreText = new KitText(more, 13, Muted);
            moreText->setObjectName(str("alertsMore"));
            ss->addWidget(moreText);
        }
        ss->addStretch();
        auto *split
            = new OfficeSplit(m_size == OfficeSize::Desktop, eventsSection, stockSection, 3, 2);
        split->setObjectName(str("alertsSplit"));
        layout->addWidget(split);
        layout->addStretch();
    }
    auto *scroll = transparentScrollArea();
    scroll->setObjectName(str("alertsScroll"));
    // The scroll area takes ownership of the column here. The background must be switched off
    // after this call, not before it.
    scroll->setWidget(column);
    column->setAutoFillBackground(false); // the scroll area turns it on
    return scroll;
}

void NotificationsScreen::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor::fromRgba(palette::OfficeBar));
}

} // namespace tovu
