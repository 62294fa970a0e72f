/*
 * Checks the arithmetic of business days, which are text keys such as 2024-03-10 and start at
 * 19:00 UTC on the calendar date before. Instants are mostly written in UTC, turned into keys and
 * back into day starts, and compared under several device time zones, since the results must not
 * depend on the device. The zone and the clock source belong to the whole process, so a scoped
 * object restores the first and the test that replaces the second removes it again. The rest
 * covers office amounts, which are rounded before they are formatted, and report periods, which do
 * follow the device's zone.
 */
#include "day_keys.h"
#include "format.h"
#include "printers.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

using namespace tovu;

// googletest looks for PrintTo in the namespace of the printed type, so this one has to stand in
// Qt's. Failed comparisons then show a readable date and time.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QDateTime &d, std::ostream *os)
{
    *os << d.toString(Qt::ISODateWithMs).toStdString();
}
QT_END_NAMESPACE

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Runs the device in another time zone for the length of a test.
class DeviceZone
{
public:
    // The old value is read in the initialisers, before the body overwrites it. tzset() makes the
    // C library take up the new TZ.
    explicit DeviceZone(const char *zone)
        : m_previous(qgetenv("TZ"))
        , m_hadPrevious(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    // Objects of this class must end in the reverse order of their creation, as scopes do, or an
    // older zone would be put back too early.
    ~DeviceZone()
    {
        if (m_hadPrevious)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_previous;
    // Tells a TZ that was set but empty from one that was not set, as qgetenv gives an empty array
    // for both.
    bool m_hadPrevious;
};

// The zones run from UTC-11 (Pago Pago) to UTC+14 (Kiritimati), so the device's local date can lie
// on either side of the UTC date.
const char *const Zones[] = {"UTC",
                             "America/New_York",
                             "Asia/Tokyo",
                             "Asia/Tashkent",
                             "Pacific/Kiritimati",
                             "Pacific/Pago_Pago"};

TEST(DayKeys, TheBusinessDayTurnsAtNineteenUtcWhateverTheDeviceZone)
{
    for (const char *zone : Zones) {
        DeviceZone device(zone);
        // 18:59:59 UTC is 23:59:59 at UTC+5, the last second of 9 March. One second later it is
        // midnight, and the key becomes 10 March.
        const QDateTime lastSecond = utc(2024, 3, 9, 18, 59, 59);
        EXPECT_EQ(tashkentDayKey(lastSecond), QStringLiteral("2024-03-09")) << zone;
        EXPECT_EQ(tashkentDayKey(lastSecond.addSecs(1)), QStringLiteral("2024-03-10")) << zone;
        // The same instants held in the device's local time give the same keys.
        EXPECT_EQ(tashkentDayKey(lastSecond.toLocalTime()), QStringLiteral("2024-03-09")) << zone;
        EXPECT_EQ(tashkentDayKey(lastSecond.addSecs(1).toLocalTime()), QStringLiteral("2024-03-10"))
            << zone;
        EXPECT_EQ(tashkentDayStart(QStringLiteral("2024-03-10")), utc(2024, 3, 9, 19, 0)) << zone;
    }
}

TEST(DayKeys, TodayFollowsTheInjectedClock)
{
    QDateTime now = utc(2023, 12, 31, 18, 59, 59);
    // The source captures now by reference, so changing the variable moves the clock.
    setCurrentInstantSource([&now] { return now; });
    EXPECT_EQ(tashkentDayKey(currentInstant()), QStringLiteral("2023-12-31"));
    now = now.addSecs(1);
    EXPECT_EQ(tashkentDayKey(currentInstant()), QStringLiteral("2024-01-01"));
    // An empty source brings back the system clock. It also drops the reference to now before that
    // variable ends. The check below allows five seconds between the two readings.
    setCurrentInstantSource({});
    const QDateTime system = currentInstant();
    EXPECT_LE(std::abs(system.secsTo(QDateTime::currentDateTimeUtc())), 5);
}

TEST(DayKeys, DayStartRoundTripsAndTheWallClockReadsAtUtcPlusFive)
{
    const QString keys[] = {QStringLiteral("2024-03-10"),
                            QStringLiteral("2024-01-01"),
                            QStringLiteral("2024-02-29"),
                            QStringLiteral("1999-12-31")};
    for (const QString &key : keys) {
        const QDateTime start = tashkentDayStart(key);
        EXPECT_EQ(start.timeSpec(), Qt::UTC);
        EXPECT_EQ(tashkentDayKey(start), key);
        // A day covers its start up to, but not including, the start 24 hours later: one second
        // before the start still belongs to the previous key, and the last second belongs to this
        // one.
        EXPECT_EQ(tashkentDayKey(start.addSecs(-1)), addDayKeys(key, -1));
        EXPECT_EQ(tashkentDayKey(start.addSecs(24 * 3600 - 1)), key);
    }
    // 19:30 UTC plus five hours is 00:30 on the next date. QDateTime compares instants, not the
    // displayed date and time, so the value still equals the UTC one.
    const QDateTime wall = toTashkent(utc(2024, 3, 9, 19, 30));
    EXPECT_EQ(wall.date(), QDate(2024, 3, 10));
    EXPECT_EQ(wall.time(), QTime(0, 30));
    EXPECT_EQ(wall, utc(2024, 3, 9, 19, 30)); // still the same instant
    // A schedule week runs from the start of its first key to the start of the key 7 days on.
    EXPECT_EQ(tashkentDayStart(QStringLiteral("2024-01-01"))
                  .secsTo(tashkentDayStart(addDayKeys(QStringLiteral("2024-01-01"), 7))),
              7 * 24 * 3600);
}

TEST(DayKeys, ArithmeticWorksOnCalendarDates)
{
    // Adding zero days brings a key into its normal form: 2024-3-5 gains its zeros and month 13
    // becomes January of the next year. The long steps cross the leap day differently: 366 days
    // from 2024-03-09 end one day past the same date, as 29 February is already behind, while 365
    // days back from 2024-03-31 include it and stop at 2023-04-01.
    const std::tuple<const char *, int, const char *> cases[] = {
        {"2024-02-28", 1, "2024-02-29"},
        {"2024-03-01", -1, "2024-02-29"},
        {"2023-03-01", -1, "2023-02-28"},
        {"2023-12-31", 1, "2024-01-01"},
        {"2024-01-01", -1, "2023-12-31"},
        {"2024-3-5", 0, "2024-03-05"},
        {"2024-03-09", 366, "2025-03-10"},
        {"2024-03-31", -365, "2023-04-01"},
        {"2024-10-27", 1, "2024-10-28"}, // daylight-saving days elsewhere change nothing
        {"2024-02-30", 0, "2024-03-01"}, // an overflowing day carries into the next month
        {"2024-13-01", 0, "2025-01-01"},
        {"2024-03-00", 0, "2024-02-29"},
        {"999-01-01", 0, "999-01-01"}, // the year is not padded
    };
    // Berlin's 27 October 2024 has 25 hours. Adding 24 hours to its local midnight would stay on
    // the same date.
    for (const char *zone : {"UTC", "Europe/Berlin"}) {
        DeviceZone device(zone);
        for (const auto &[key, days, expected] : cases)
            EXPECT_EQ(addDayKeys(QString::fromLatin1(key), days), QString::fromLatin1(expected))
                << key << " + " << days << " in " << zone;
    }
}

TEST(DayKeys, WeekdaysRunFromMondayToSunday)
{
    const std::pair<const char *, int> cases[] = {
        {"2024-01-01", 1},
        {"2024-01-03", 3},
        {"2024-01-06", 6},
        {"2024-01-07", 7},
        {"2024-02-29", 4},
        {"2000-01-01", 6},
    };
    for (const auto &[key, weekday] : cases)
        EXPECT_EQ(weekdayOfKey(QString::fromLatin1(key)), weekday) << key;
    // Adding 1 minus the weekday gives the Monday of a key's week: for Sunday that is 1 - 7 = -6
    // days, from 7 January back to 1 January.
    const QString sunday = QStringLiteral("2024-01-07");
    EXPECT_EQ(addDayKeys(sunday, 1 - weekdayOfKey(sunday)), QStringLiteral("2024-01-01"));
}

TEST(DayKeys, ShortDateForms)
{
    EXPECT_EQ(ddmm(QStringLiteral("2024-03-05")), QStringLiteral("05.03"));
    EXPECT_EQ(ddmm(QStringLiteral("2024-12-31")), QStringLiteral("31.12"));
    // Unlike addDayKeys, which accepts 2024-3-5, ddmm throws for an unpadded key, and for an empty
    // one.
    EXPECT_THROW(ddmm(QStringLiteral("2024-3-5")), std::out_of_range);
    EXPECT_THROW(ddmm(QString()), std::out_of_range);
    EXPECT_EQ(ddmmyyyy(QDate(2024, 3, 5)), QStringLiteral("05.03.2024"));
    EXPECT_EQ(ddmmyyyy(QDateTime(QDate(2024, 11, 25), QTime(23, 59), Qt::UTC)),
              QStringLiteral("25.11.2024"));
    EXPECT_EQ(ddmmyyyy(QDate(999, 1, 2)), QStringLiteral("02.01.999"));
}

TEST(DayKeys, PickedDatesKeepTheirOwnCalendarDay)
{
    // New York is at UTC-5 on this date, so 23:30 on 5 March is 04:30 UTC on the 6th and 09:30 in
    // Tashkent. A picked date must keep the 5th, while the business day is already the 6th.
    DeviceZone device("America/New_York");
    const QDateTime lateEvening(QDate(2024, 3, 5), QTime(23, 30), Qt::LocalTime);
    EXPECT_EQ(calendarDayKey(lateEvening), QStringLiteral("2024-03-05"));
    EXPECT_EQ(tashkentDayKey(lateEvening), QStringLiteral("2024-03-06"));
    EXPECT_EQ(calendarDayKey(QDate(2024, 3, 5)), QStringLiteral("2024-03-05"));
}

TEST(DayKeys, MalformedKeysAreFormatErrors)
{
    // A key needs exactly three parts of ASCII digits, with no sign or space, and a year that
    // fits. Numbers that are merely out of range, such as month 13, are carried over instead of
    // refused.
    for (const char *key : {"",
                            "2024",
                            "2024-03",
                            "2024-03-05-01",
                            "2024-0a-05",
                            "2024--05",
                            "x-03-05",
                            "2024-03-05 ",
                            "+2024-03-05",
                            "2024-03-٠٥",
                            "99999999999-01-01"}) {
        const QString k = QString::fromUtf8(key);
        EXPECT_THROW(addDayKeys(k, 1), DayKeyFormatError) << key;
        EXPECT_THROW(weekdayOfKey(k), DayKeyFormatError) << key;
        EXPECT_THROW(tashkentDayStart(k), DayKeyFormatError) << key;
    }
}

TEST(OfficeMoney, RoundsTheAmountAndAddsTheCurrency)
{
    setGroupSeparator(QStringLiteral(" "));
    EXPECT_EQ(officeMoney(12345.5, QString()), formatMoney(12346));
    EXPECT_EQ(officeMoney(12345.5, QStringLiteral("UZS")),
              formatMoney(12346) + QStringLiteral(" UZS"));
    // Rounding happens twice, first to whole minor units and then to whole units. So 49.5 becomes
    // 50 and then 1, although 0.495 rounded once would give 0.
    EXPECT_EQ(officeMoney(-150.5), QStringLiteral("-2"));
    EXPECT_EQ(officeMoney(49.5), QStringLiteral("1"));
    EXPECT_EQ(officeMoney(qint64(123456789), QStringLiteral("сум")),
              QStringLiteral("1 234 568 сум"));
    EXPECT_EQ(officeMoney(150000), QStringLiteral("1 500"));
    // Values that do not fit a 64-bit integer, whose limit is about 9.22e18, are refused, as are
    // NaN and the infinities.
    for (const double bad : {std::nan(""),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             1e19,
                             -1e19})
        EXPECT_THROW(officeMoney(bad, QStringLiteral("UZS")), std::invalid_argument) << bad;
}

// Report periods start at the device's local midnight, not at the business day's start.
TEST(ReportPeriods, StartAtTheDevicesLocalMidnight)
{
    struct Case
    {
        const char *zone;
        QDateTime now;
        QDateTime midnight;
    };
    // In the Tashkent case 20:00 UTC is already 01:00 on 10 March, so the midnight before it is
    // 19:00 UTC on the 9th. In the first New York case 03:00 UTC is still 22:00 on 9 March, whose
    // midnight was at 05:00 UTC.
    const Case cases[] = {
        {"UTC", utc(2024, 3, 9, 23, 59), utc(2024, 3, 9, 0, 0)},
        {"Asia/Tashkent", utc(2024, 3, 9, 20, 0), utc(2024, 3, 9, 19, 0)},
        {"America/New_York", utc(2024, 3, 10, 3, 0), utc(2024, 3, 9, 5, 0)},
        // the day the clocks go forward at 02:00: midnight still exists
        {"America/New_York", utc(2024, 3, 10, 16, 0), utc(2024, 3, 10, 5, 0)},
        // a zone whose clocks skipped midnight itself: the day starts at 01:00
        {"America/Sao_Paulo", utc(2018, 11, 4, 15, 0), utc(2018, 11, 4, 3, 0)},
    };
    for (const auto &c : cases) {
        // The zone must be in force while localMidnight runs. The expected values are UTC
        // instants, so the change of zone does not move them.
        DeviceZone device(c.zone);
        const QDateTime midnight = localMidnight(c.now);
        EXPECT_EQ(midnight, c.midnight)
            << c.zone << " at " << c.now.toString(Qt::ISODate).toStdString();
        EXPECT_TRUE(midnight.isValid());
    }

    // "7 days" covers today and the six days before it, in exact days of 24 hours.
    DeviceZone device("Asia/Tashkent");
    const QDateTime d0 = localMidnight(utc(2024, 3, 9, 20, 0));
    EXPECT_EQ(d0.addSecs(-6 * 86400), utc(2024, 3, 3, 19, 0));
    EXPECT_EQ(d0.addSecs(86400), utc(2024, 3, 10, 19, 0));
}

} // namespace
