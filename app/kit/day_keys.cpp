/*
 * Converts between instants, dates and day keys through two helpers: keyOf writes a key, and
 * dateOfKey reads one or throws DayKeyFormatError. The business-day functions apply the fixed
 * offset, while the calendar ones take a date as it stands. The only shared state is the
 * replaceable clock behind currentInstant. Display texts for dates and money are built here too.
 */
#include "day_keys.h"

#include "test_seams.h"

#include "format.h"

#include <QStringList>

#include <cmath>
#include <utility>

namespace tovu {
namespace {

std::function<QDateTime()> g_instantSource;

QString twoDigits(int n)
{
    return n > 9 ? QString::number(n) : QLatin1Char('0') + QString::number(n);
}

QString keyOf(QDate date)
{
    return QString::number(date.year()) + QLatin1Char('-') + twoDigits(date.month())
           + QLatin1Char('-') + twoDigits(date.day());
}

int keyPart(const QString &part, const QString &dayKey)
{
    // Nine digits at most keep the value within an int, so toInt cannot overflow. Signs, spaces
    // and non-ASCII digits are refused.
    bool digitsOnly = !part.isEmpty() && part.size() <= 9;
    for (const QChar c : part)
        digitsOnly = digitsOnly && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!digitsOnly)
        throw DayKeyFormatError("not a day key: " + dayKey.toStdString());
    return part.toInt();
}

// The key's date; a month or day out of its range carries into the next months and years (and
// a zero borrows from the earlier ones), as date arithmetic on keys relies on.
QDate dateOfKey(const QString &dayKey)
{
    const QStringList parts = dayKey.split(QLatin1Char('-'));
    if (parts.size() != 3)
        throw DayKeyFormatError("not a day key: " + dayKey.toStdString());
    const int year = keyPart(parts[0], dayKey);
    const int month = keyPart(parts[1], dayKey);
    const int day = keyPart(parts[2], dayKey);
    // Counting from 1 January gives the carry: 2024-14-01 becomes 2025-02-01, and 2024-03-00
    // becomes 2024-02-29. Year 0 is not a valid QDate, so it ends in the throw below.
    const QDate date = QDate(year, 1, 1).addMonths(month - 1).addDays(qint64(day) - 1);
    if (!date.isValid())
        throw DayKeyFormatError("not a day key: " + dayKey.toStdString());
    return date;
}

} // namespace

QDateTime currentInstant()
{
    return g_instantSource ? g_instantSource() : QDateTime::currentDateTimeUtc();
}

void setCurrentInstantSource(std::function<QDateTime()> source)
{
    g_instantSource = std::move(source);
}

namespace {
// Must stay below g_instantSource: within one source file, statics are constructed in order, so
// the source exists before this object does.
const TestSeam instantSeam("current instant source", [] { setCurrentInstantSource({}); });
} // namespace

QDateTime toTashkent(const QDateTime &instant)
{
    return instant.toOffsetFromUtc(BusinessOffsetSeconds);
}

// 20:30 UTC on 4 March 2024 is 01:30 on the 5th at the offset, so the key is 2024-03-05.
QString tashkentDayKey(const QDateTime &instant)
{
    return keyOf(toTashkent(instant).date());
}

QString calendarDayKey(const QDateTime &value)
{
    return keyOf(value.date());
}

QString calendarDayKey(QDate date)
{
    return keyOf(date);
}

// For 2024-03-05 this gives 19:00 UTC on 4 March.
QDateTime tashkentDayStart(const QString &dayKey)
{
    return QDateTime(dateOfKey(dayKey), QTime(0, 0), Qt::UTC).addSecs(-BusinessOffsetSeconds);
}

QString addDayKeys(const QString &dayKey, int days)
{
    return keyOf(dateOfKey(dayKey).addDays(days));
}

int weekdayOfKey(const QString &dayKey)
{
    return dateOfKey(dayKey).dayOfWeek();
}

QString ddmm(const QString &dayKey)
{
    // Only the length is checked; the positions below assume a four-digit year and two-digit month
    // and day.
    if (dayKey.size() < 10)
        throw std::out_of_range("day key too short: " + dayKey.toStdString());
    return dayKey.mid(8, 2) + QLatin1Char('.') + dayKey.mid(5, 2);
}

QString ddmmyyyy(QDate date)
{
    return twoDigits(date.day()) + QLatin1Char('.') + twoDigits(date.month()) + QLatin1Char('.')
           + QString::number(date.year());
}

QString ddmmyyyy(const QDateTime &value)
{
    return ddmmyyyy(value.date());
}

QString officeMoney(double minorUnits, const QString &currency)
{
    if (!std::isfinite(minorUnits))
        throw std::invalid_argument("officeMoney: amount is not a finite number");
    const double rounded = std::round(minorUnits); // halves away from zero
    // The limit is 2^63, which a double holds exactly. It is one more than the largest qint64,
    // hence >=, while -2^63 itself fits, hence the strict <. Converting a value outside this range
    // would be undefined.
    if (rounded >= 9223372036854775808.0 || rounded < -9223372036854775808.0)
        throw std::invalid_argument("officeMoney: amount out of range");
    return officeMoney(qint64(rounded), currency);
}

QString officeMoney(qint64 minorUnits, const QString &currency)
{
    const QString text = formatMoney(minorUnits);
    return currency.isEmpty() ? text : text + QLatin1Char(' ') + currency;
}

QDateTime localMidnight(const QDateTime &instant)
{
    const QDate date = instant.toLocalTime().date();
    // A zone that springs forward at midnight has no 00:00 that day: take the first minute it has.
    for (int minute = 0; minute < 24 * 60; ++minute) {
        const QDateTime start(date, QTime(0, 0).addSecs(minute * 60), Qt::LocalTime);
        if (start.isValid())
            return start;
    }
    // Reached when no minute of the date is valid, as for an invalid instant; the result is then
    // invalid too.
    return QDateTime(date, QTime(0, 0), Qt::LocalTime);
}

} // namespace tovu
