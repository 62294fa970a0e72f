#pragma once

// The new-booking form: its values apart from its widgets, and the full page over them, which
// closes with the values after Save.

#include "api_menu.h"
#include "office_form.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

namespace tovu {

class OfficeFormPage;

// What the booking form hands back: texts trimmed, the deposit in minor units (0 for none).
struct ReservationFields
{
    std::optional<QString> tableId; // none: any table
    QString guestName;
    QString guestPhone;
    qint64 guests = 2;
    QDateTime startsAt; // local time
    QString note;
    qint64 prepaid = 0;
    QString prepaidMethod = QStringLiteral("cash");

    bool operator==(const ReservationFields &) const = default;
};

// What the form offers: the feed's tables, its currency and its payment methods (key and label,
// without the waiter's own cash); all empty without a menu feed.
struct ReservationFormArgs
{
    QList<MenuTable> tables;
    QString currency;
    OfficeOptions methods;
    // The values it opens with; none: a fresh form.
    std::optional<ReservationFields> typed;
};
ReservationFormArgs reservationFormArgs(const Menu *menu, const QString &language);

// The form's values apart from its widgets.
class ReservationFormState final : public QObject
{
    Q_OBJECT
public:
    explicit ReservationFormState(ReservationFormArgs args, QObject *parent = nullptr);

    const ReservationFormArgs &args() const { return m_args; }
    // Opens fresh; the typed values of the arguments come back through restore.
    // Starts empty, 2 guests, any table, an hour from now (whole minutes), no deposit, cash.
    static ReservationFields fresh();

    // Puts back values typed before (a failed save).
    void restore(const ReservationFields &values);
    // The typed values as they stand (texts untrimmed).
    const ReservationFields &values() const { return m_values; }
    void setGuestName(const QString &text);
    void setGuestPhone(const QString &text);
    void setNote(const QString &text);
    void setTableId(std::optional<QString> id);
    void setGuests(qint64 guests);
    void setStartsAt(const QDateTime &at);
    void setPrepaid(qint64 minorUnits);
    void setPrepaidMethod(const QString &key);

    // The trimmed name is not empty.
    bool canSave() const;
    // The values with the texts trimmed: what Save hands back.
    ReservationFields fields() const;
    // The unsaved-changes snapshot: table, name, phone, guests, start, note, deposit, method.
    QVariant snapshot() const;

    // The options of the table picker: "Any table" (an empty id) and the tables in menu order.
    OfficeOptions tableOptions(const QString &anyTable) const;
    // "No deposit" below 1, else the amount and the currency.
    QString depositText(const QString &noDeposit) const;

signals:
    void changed();

private:
    ReservationFormArgs m_args;
    ReservationFields m_values;
};

// The page: "New booking", the fields in two columns, Cancel and Save. It closes with the
// trimmed values after Save.
OfficeFormPage *makeReservationForm(ReservationFormArgs args);
ReservationFormState *reservationFormState(OfficeFormPage *page);
// Pushes the form and waits for it: the values, or none when it was left.
QCoro::Task<std::optional<ReservationFields>> openReservationForm(QWidget *context,
                                                                  ReservationFormArgs args);

} // namespace tovu
