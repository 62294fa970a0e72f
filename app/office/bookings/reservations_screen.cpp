/*
 * Shows the location's table bookings as cards and turns taps on them into calls to the server.
 * Free functions translate between JSON and what is shown or sent: a booking into a card, the
 * form's fields into a request body. The state runs the calls as coroutines and announces changes
 * through `changed`, on which the screen rebuilds its cards and its add button. As a wait can
 * outlast the screen, `add()` checks after it that the state still lives and is shown.
 */
#include "reservations_screen.h"

#include "api_json.h"
#include "background_task.h"
#include "bookings_list_body.h"
#include "floor_plan.h"
#include "floor_toast.h"
#include "format.h"
#include "i18n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "locale_scope.h"
#include "money_json.h"
#include "navigator.h"
#include "office_list_page.h"
#include "office_report_kit.h"
#include "order_model.h"
#include "theme.h"
#include "tovu_toast.h"

#include "i18n/reservations_l10n.h"

#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

namespace tovu {

namespace {

// The api comes by value, here and in the two calls below: a coroutine keeps its parameters in its
// own frame, so the copy lasts until the request is done.
QCoro::Task<boost::json::array> fetchFromServer(TovuApi api)
{
    co_return co_await api.fetchReservations();
}

QCoro::Task<> statusOnServer(TovuApi api, QString id, QString status)
{
    co_await api.setReservationStatus(std::move(id), std::move(status));
}

QCoro::Task<> createOnServer(TovuApi api, boost::json::object body)
{
    co_await api.createReservation(std::move(body));
}

} // namespace

QString reservationStatus(const boost::json::object &booking)
{
    return rowText(booking, "status").value_or(QStringLiteral("booked"));
}

QStringList reservationActions()
{
    // A button's position on the card picks the status here, so this order is tied to
    // `card.buttons` in `reservationCard()`: button 1, no-show, sends `no_show`. Change the two
    // together.
    return {QStringLiteral("seated"), QStringLiteral("no_show"), QStringLiteral("cancelled")};
}

WaiterDebtCard reservationCard(const QObject *context,
                               const boost::json::object &booking,
                               const QString &currency)
{
    const ReservationsL &t = reservationsL(context);
    WaiterDebtCard card;
    card.id = bookingText(booking, "id");
    card.waiter = bookingText(booking, "guestName");
    if (const std::optional<QString> at = rowText(booking, "startsAt")) {
        const QDateTime start = QDateTime::fromString(*at, Qt::ISODateWithMs);
        if (start.isValid())
            card.amount = fmtDateTime(start.toLocalTime());
    }
    QStringList detail;
    const auto guests = booking.find("guests");
    // An absent key goes in as null. Without a finite number the card counts one guest.
    const std::optional<double> count
        = json::finiteNumber(guests == booking.end() ? nullptr : &guests->value());
    detail << QString::number(count ? json::truncatedWhole(*count) : 1);
    const QString table = bookingText(booking, "tableName");
    detail << (table.isEmpty() ? t.anyTable : table);
    const QString kind = bookingText(booking, "kind");
    if (kind == QLatin1String("banquet"))
        detail << t.banquet;
    else if (kind == QLatin1String("hold"))
        detail << t.held;
    // A deposit of 0 gets no mention. Trimming takes off the space left at the end when the
    // currency is empty, as it is until a menu is at hand.
    if (const qint64 prepaid = json::shownMoney(booking, "prepaid"); prepaid > 0)
        detail << fmt(t.depositPaid,
                      {{QStringLiteral("amount"),
                        QString(formatMoney(prepaid) + u' ' + currency).trimmed()}});
    for (const char *key : {"guestPhone", "note"})
        if (const QString text = bookingText(booking, key); !text.isEmpty())
            detail << text;
    card.place = detail.join(QStringLiteral(" · "));
    // A booking without a status counts as booked and gets the buttons too; a seated or cancelled
    // one gets none.
    if (reservationStatus(booking) == QLatin1String("booked"))
        card.buttons = {{t.guestArrived, rgba(palette::AccentBlue), false},
                        {t.noShow, rgba(palette::OfficeText), true},
                        {t.cancel, rgba(palette::Red), true}};
    return card;
}

boost::json::object reservationBody(const ReservationFields &fields, const QString &userId)
{
    boost::json::object body;
    body["tableId"] = fields.tableId ? boost::json::value(json::jstr(*fields.tableId))
                                     : boost::json::value(nullptr);
    body["guestName"] = json::jstr(fields.guestName);
    body["guestPhone"] = json::jstr(fields.guestPhone);
    body["guests"] = fields.guests;
    body["startsAt"] = json::jstr(utcIsoText(fields.startsAt));
    body["note"] = fields.note.isEmpty() ? boost::json::value(nullptr)
                                         : boost::json::value(json::jstr(fields.note));
    // With `prepaid` at 0 the body holds six keys, from `tableId` to `note`; a deposit makes it
    // nine.
    if (fields.prepaid > 0) {
        body["prepaid"] = fields.prepaid;
        body["prepaidMethod"] = json::jstr(fields.prepaidMethod);
        body["userId"] = json::jstr(userId);
    }
    return body;
}

// ---- State

ReservationsState::ReservationsState(TovuApi api, RosterUser user, QObject *parent)
    : BookingsListState(listName(), &fetchFromServer, false, parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
{
    // The lambdas hold a copy of the api and not `this`, so a call under way doesn't depend on the
    // state. They are plain functions that pass the copy on to a coroutine, so their captures
    // needn't outlive the start of the call.
    const TovuApi client = m_api;
    setSetStatus([client](QString id, QString status) {
        return statusOnServer(client, std::move(id), std::move(status));
    });
    m_create = [client](boost::json::object body) {
        return createOnServer(client, std::move(body));
    };
}

QString ReservationsState::noConnectionText() const
{
    return reservationsL(this).noConnection;
}

QCoro::Task<> ReservationsState::setStatus(QString id, QString status)
{
    co_await sendStatus(std::move(id), std::move(status));
}

// One round of the loop is one opening of the form. A dismissed form, a closed screen or a
// successful save ends it; a failed save goes round again with `typed` filled. `m_busy` goes up
// only after the form has returned, and covers the save and the reload.
QCoro::Task<> ReservationsState::add()
{
    QPointer<ReservationsState> self(this);
    if (m_busy)
        co_return;
    std::optional<ReservationFields> typed;
    for (;;) {
        ReservationFormArgs args;
        if (self->m_formArgs) {
            args = self->m_formArgs();
        } else {
            const std::optional<Menu> &menu = OfflineStore::instance().menu();
            args = reservationFormArgs(menu ? &*menu : nullptr, LocaleScope::codeOf(self.data()));
        }
        args.typed = typed;
        // Held in a local, because the wait below can outlast the member: the state may be deleted
        // or given another form while this one is open.
        const Form form = self->m_form;
        if (!form)
            co_return;
        const std::optional<ReservationFields> fields = co_await form(std::move(args));
        if (!self || !fields || !self->shown())
            co_return;
        self->m_busy = true;
        emit self->changed();
        const Create create = self->m_create;
        std::exception_ptr failure;
        try {
            co_await create(reservationBody(*fields, self->m_user.id));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || !self->shown())
            co_return;
        if (!failure) {
            // Still busy during the reload, so the add button gets its handler back only when the
            // load has ended.
            co_await self->load();
            if (self && self->shown()) {
                self->m_busy = false;
                emit self->changed();
            }
            co_return;
        }
        self->failed(failure, "booking not saved");
        self->m_busy = false;
        emit self->changed();
        // The form comes back with what was typed, so that nothing has to be typed again.
        typed = fields;
    }
}

// ---- The screen

namespace {

BarButton *footerAddButton(KitIcon icon, const char *name)
{
    BarButton::Options add;
    add.light = true;
    add.color = rgba(palette::AccentBlue);
    auto *button = new BarButton(std::move(icon), QString(), add);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

// The button is made inside the base's argument list, before any member exists, so `m_add` is
// found afterwards by its object name. The name given to `footerAddButton()` and the one looked up
// must stay the same.
ReservationsScreen::ReservationsScreen(TovuApi api, RosterUser user)
    : BookingsScreenFrame(
        QStringLiteral("reservations"), {}, footerAddButton(officeIcons::add(), "reservationsAdd"))
    , m_state(new ReservationsState(std::move(api), std::move(user), this))
    , m_add(findChild<BarButton *>(QStringLiteral("reservationsAdd")))
{
    setObjectName(QStringLiteral("ReservationsScreen"));
    const QPointer<ReservationsScreen> guard(this);
    // Shown means here that the screen object exists, not that it is on top.
    m_state->setShown([guard] { return !guard.isNull(); });
    m_state->setToast([guard](const QString &text) {
        if (guard)
            showFloorToast(guard->toasts(), text, FloorToastOptions{.error = true});
    });
    m_state->setForm([guard](ReservationFormArgs args) {
        return openReservationForm(guard.data(), std::move(args));
    });
    // `row` indexes the state's list and `button` the actions, so the cards must stand in list
    // order. Out-of-range numbers, a missing list or an empty id end it without a call.
    rows()->onButton = [this](int row, int button) {
        const std::optional<JsonList> &bookings = m_state->bookings();
        const QStringList actions = reservationActions();
        if (!bookings || row < 0 || size_t(row) >= bookings->size() || button < 0
            || button >= actions.size())
            return;
        const QString id = rowText(bookings->at(size_t(row)), "id").value_or(QString());
        if (id.isEmpty())
            return;
        start(m_state->setStatus(id, actions.at(button)), "booking status");
    };
    connect(m_state, &ReservationsState::changed, this, &ReservationsScreen::rebuild);
    built(m_state);
}

void ReservationsScreen::rebuild()
{
    const ReservationsL &t = reservationsL(this);
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    const QString currency = menu ? menu->currency : QString();
    // `currency` is captured by reference, so this callback is good only while `rebuild()` runs.
    showList(t.noConnection, t.noBookings, [this, &currency](const boost::json::object &booking) {
        return reservationCard(this, booking, currency);
    });
    // An empty handler keeps a press from starting another booking while one is being saved.
    if (m_state->busy())
        m_add->setOnPressed({});
    else
        m_add->setOnPressed([this] { start(m_state->add(), "new booking"); });
}

void ReservationsScreen::retranslate()
{
    const ReservationsL &t = reservationsL(this);
    appBar()->title()->setText(t.title);
    footer()->setBackLabel(t.back);
    m_add->setLabel(t.add);
    rebuild();
}

} // namespace tovu
