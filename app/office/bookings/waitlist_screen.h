#pragma once

// The walk-in waitlist: guests waiting for a free table, entered with a name, phone, party size
// and note, shown with how long each has waited, and marked seated, left or cancelled. The server
// keeps the list; the device keeps the last one, so it shows at once and without a connection.
// `WaitlistState` holds the list and the calls without widgets; the screen paints the cards.

#include "api.h"
#include "bookings_list_body.h"
#include "bookings_list_state.h"
#include "floor_waiter_debts.h"
#include "offline_store.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QWidget>

#include <boost/json.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>

class QLineEdit;

namespace tovu {

class BarButton;
class KitButton;
class KitIconButton;
class KitText;

// What the add form hands back: texts trimmed.
struct WaitlistEntryFields
{
    QString guestName;
    QString guestPhone;
    qint64 guests = 2;
    QString note;

    bool operator==(const WaitlistEntryFields &) const = default;
};

// The whole minutes from the entry's `createdAt` (local time) to `now`, cut toward zero; 0 when it
// is missing or unreadable. Long waits stay in minutes.
qint64 waitingMinutes(const boost::json::object &entry, const QDateTime &now);

// One entry as its card shows it: the name, "Waiting {n} min" in yellow, the party size with the
// phone and the note, and "Seat", "Left" and "Cancel".
WaiterDebtCard waitlistCard(const QObject *context,
                            const boost::json::object &entry,
                            const QDateTime &now);
// The statuses the card's three buttons set, in their order.
QStringList waitlistActions();

// The add form's content: name, phone, the party size with minus and plus, note and Add, inside
// the unsaved-changes guard over the trimmed values, whose base is the empty form of 2.
class WaitlistAddForm final : public QWidget
{
    Q_OBJECT
public:
    explicit WaitlistAddForm(std::optional<WaitlistEntryFields> typed = std::nullopt,
                             QWidget *parent = nullptr);

    WaitlistEntryFields fields() const;
    bool canAdd() const;
    qint64 guests() const { return m_guests; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *phoneField() const { return m_phone; }
    QLineEdit *noteField() const { return m_note; }
    KitIconButton *minusButton() const { return m_minus; }
    KitIconButton *plusButton() const { return m_plus; }
    KitButton *addButton() const { return m_add; }
    KitText *guestsText() const { return m_count; }

    void setGuests(qint64 guests);
    // Closes the modal with the values, while the name is not blank.
    void add();

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void retext();

    QList<KitText *> m_captions; // name, phone, guests, note
    QLineEdit *m_name = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_note = nullptr;
    KitIconButton *m_minus = nullptr;
    KitIconButton *m_plus = nullptr;
    KitText *m_count = nullptr;
    KitButton *m_add = nullptr;
    qint64 m_guests = 2;
};

// Opens the form, 420 px wide, titled "New entry": the values, or none when it was dismissed.
QCoro::Task<std::optional<WaitlistEntryFields>> openWaitlistForm(
    QWidget *context, std::optional<WaitlistEntryFields> typed);

class WaitlistState final : public BookingsListState
{
    Q_OBJECT
public:
    using Add = std::function<QCoro::Task<>(WaitlistEntryFields fields)>;
    using Form = std::function<QCoro::Task<std::optional<WaitlistEntryFields>>(
        std::optional<WaitlistEntryFields> typed)>;

    explicit WaitlistState(TovuApi api, QObject *parent = nullptr);

    // ---- Injection (the server's calls unless set)
    void setAdd(Add call) { m_add = std::move(call); }
    void setForm(Form form) { m_form = std::move(form); }

    static QString listName() { return QStringLiteral("waitlist"); }

    const std::optional<JsonList> &entries() const { return list(); }
    bool running(const QString &id) const { return m_running.contains(id); }

    // The entry's buttons take no taps meanwhile; the list changes only through the load after.
    QCoro::Task<> setStatus(QString id, QString status);
    // The form, then the new entry. A failed add opens the form again with what was typed.
    QCoro::Task<> add();

protected:
    QString noConnectionText() const override;

private:
    Add m_add;
    Form m_form;
    QSet<QString> m_running;
};

class WaitlistScreen final : public BookingsScreenFrame
{
    Q_OBJECT
public:
    explicit WaitlistScreen(TovuApi api);

    WaitlistState &state() const { return *m_state; }
    QWidget *refreshButton() const;
    BarButton *addButton() const { return m_addButton; }

protected:
    void retranslate() override;

private:
    void rebuild();

    WaitlistState *m_state;
    KitIconButton *m_refresh;
    BarButton *m_addButton;
};

} // namespace tovu
