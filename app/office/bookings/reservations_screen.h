#pragma once

// The location's bookings: every booking the server lists, a pending one marked seated, no-show or
// cancelled from its card, and a new table booking through a full-page form. The list is kept on
// the device, so the last known one shows at once and without a connection.
// `ReservationsState` holds the list and the calls without widgets; the screen paints the cards.

#include "api.h"
#include "api_menu.h"
#include "api_records.h"
#include "bookings_list_body.h"
#include "bookings_list_state.h"
#include "floor_waiter_debts.h"
#include "offline_store.h"
#include "reservation_form.h"

#include <QObject>
#include <QString>
#include <QWidget>

#include <boost/json.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>

namespace tovu {

// The status a booking counts as: `booked` when it has none.
QString reservationStatus(const boost::json::object &booking);
// The statuses the card's three buttons set, in their order.
QStringList reservationActions();

// One booking as its card shows it: the guest's name, the local start at the end, the detail line
// and, only while booked, "Guest arrived", "No-show" and "Cancel".
WaiterDebtCard reservationCard(const QObject *context,
                               const boost::json::object &booking,
                               const QString &currency);

// The body of a new booking, keys in the server's order: the deposit, its method and the user
// only with a deposit above 0.
boost::json::object reservationBody(const ReservationFields &fields, const QString &userId);

class ReservationsState final : public BookingsListState
{
    Q_OBJECT
public:
    using Create = std::function<QCoro::Task<>(boost::json::object body)>;
    using Form = std::function<QCoro::Task<std::optional<ReservationFields>>(ReservationFormArgs)>;

    ReservationsState(TovuApi api, RosterUser user, QObject *parent = nullptr);

    // ---- Injection (the server's calls unless set)
    void setCreate(Create call) { m_create = std::move(call); }
    void setForm(Form form) { m_form = std::move(form); }
    // The form's inputs at each opening (the cached menu feed's unless set).
    void setFormArgs(std::function<ReservationFormArgs()> args) { m_formArgs = std::move(args); }

    // The name the list is kept under on the device.
    static QString listName() { return QStringLiteral("reservations"); }

    const std::optional<JsonList> &bookings() const { return list(); }
    // The last load failed and there is no list to show.
    bool noConnection() const { return error().has_value(); }
    bool busy() const { return m_busy; }

    // Sends the change; a failure shows its toast; the list is loaded again either way.
    QCoro::Task<> setStatus(QString id, QString status);
    // The form, then the new booking. A failed save opens the form again with what was typed.
    QCoro::Task<> add();

protected:
    QString noConnectionText() const override;

private:
    TovuApi m_api;
    RosterUser m_user;
    Create m_create;
    Form m_form;
    std::function<ReservationFormArgs()> m_formArgs;
    bool m_busy = false;
};

class ReservationsScreen final : public BookingsScreenFrame
{
    Q_OBJECT
public:
    ReservationsScreen(TovuApi api, RosterUser user);

    ReservationsState &state() const { return *m_state; }
    BarButton *addButton() const { return m_add; }

protected:
    void retranslate() override;

private:
    void rebuild();

    ReservationsState *m_state;
    BarButton *m_add;
};

} // namespace tovu
