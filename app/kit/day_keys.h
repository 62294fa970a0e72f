#pragma once

// Business days are keyed at a fixed offset of five hours east of UTC, whatever zone the till runs
// in and with no daylight-saving change: a day key is the unpadded year, two-digit month and
// two-digit day joined by "-" (2024-03-05). Report periods, on the other hand, start at the
// device's local midnight. The routines keep no state.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>
#include <stdexcept>

namespace tovu {

// A day key whose parts are not whole numbers.
class DayKeyFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int BusinessOffsetSeconds = 18'000;

// The present moment. Screens read it here so that tests can set the clock.
QDateTime currentInstant();
// An empty source restores the system clock.
void setCurrentInstantSource(std::function<QDateTime()> source);

// The same instant seen at UTC+5: its date() and time() read as the business wall clock.
QDateTime toTashkent(const QDateTime &instant);
// The key of the business day that holds the instant.
QString tashkentDayKey(const QDateTime &instant);
// The key of the value's own calendar date, with no zone conversion (dates chosen in pickers).
QString calendarDayKey(const QDateTime &value);
QString calendarDayKey(QDate date);
// The instant at which the business day begins: the key's date at 00:00 UTC less 5 hours (UTC).
QDateTime tashkentDayStart(const QString &dayKey);
// The key `days` days later (earlier when negative), counted on calendar dates.
QString addDayKeys(const QString &dayKey, int days);
// 1 for Monday through 7 for Sunday.
int weekdayOfKey(const QString &dayKey);

// "05.03" for 2024-03-05, cut from the key by position. std::out_of_range on a text shorter than
// ten characters.
QString ddmm(const QString &dayKey);
// "05.03.2024" from the value's own fields.
QString ddmmyyyy(const QDateTime &value);
QString ddmmyyyy(QDate date);

// The money text of the office reports: the amount (minor units) rounded half away from zero and
// shown by formatMoney, then a space and the currency when there is one. std::invalid_argument for
// an amount that is not finite or does not fit a qint64.
QString officeMoney(double minorUnits, const QString &currency = {});
QString officeMoney(qint64 minorUnits, const QString &currency = {});
inline QString officeMoney(int minorUnits, const QString &currency = {})
{
    return officeMoney(qint64(minorUnits), currency);
}

// The device's local midnight at the start of the instant's local date; where the clock skips
// midnight, the first moment of that date. Report periods are counted from it.
QDateTime localMidnight(const QDateTime &instant);

} // namespace tovu
