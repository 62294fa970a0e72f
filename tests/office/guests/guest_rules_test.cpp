// How the guest screens read their rows: a guest's heading, summary and bonus; an aggregator's fee
// as shown and as typed; a review's time in any zone, its order number and its stars.

#include "api_json.h"
#include "guest_rules.h"

#include "i18n/customers_l10n.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <ctime>

using namespace tovu;

namespace {

// Checks the plain functions that turn a guest's, an aggregator's or a review's JSON row into the
// text and numbers on screen, with no window or server involved. Each test runs a table of rows
// against expected results, and most tables include missing, empty or out-of-range values. The
// time test changes the process's time zone and must put it back before it ends.
boost::json::object obj(const char *text)
{
    return json::parse(text).as_object();
}

// The wording is fixed to English so that the expected summaries do not depend on the machine's
// language.
const CustomersL &en()
{
    return customersL(QStringLiteral("en"));
}

// The phone gets its own line only when a name takes the heading; an empty name counts as none.
// The summary goes by lastOrderAt and not by the count, so a row with totalOrders 4 but no last
// order reads as no orders yet.
TEST(GuestRules, AGuestIsHeadedByItsNameElseItsPhoneAndSumsUpItsOrders)
{
    struct Case
    {
        const char *row;
        const char *heading;
        std::optional<QString> phone;
        const char *summary;
        const char *bonus;
    };
    // Amounts are stored in hundredths: 120000 is shown as 1 200 and 99.6 rounds to 1. A bonus of
    // zero or below gives no text. A missing order count leaves a gap, and a count sent as the
    // string 7 is still shown.
    const Case cases[] = {
        {R"({"phone":"+998901","name":"Ann","lastOrderAt":"2025-03-01","totalOrders":3,
             "totalSpent":120000,"bonusBalance":1500})",
         "Ann",
         QStringLiteral("+998901"),
         "Orders: 3 · Spent: 1 200 UZS",
         "15 UZS"},
        {R"({"phone":"+998902","totalOrders":4,"bonusBalance":0})",
         "+998902",
         std::nullopt,
         "No orders yet",
         ""},
        {R"({"phone":"+998903","name":"","lastOrderAt":"x","bonusBalance":-200})",
         "+998903",
         std::nullopt,
         "Orders:  · Spent: 0 UZS",
         ""},
        {R"({"phone":"+998904","name":"Bo","lastOrderAt":"x","totalOrders":"7",
             "totalSpent":99.6})",
         "Bo",
         QStringLiteral("+998904"),
         "Orders: 7 · Spent: 1 UZS",
         ""},
    };
    for (const Case &c : cases) {
        const boost::json::object row = obj(c.row);
        EXPECT_EQ(guests::heading(row), QString::fromUtf8(c.heading)) << c.row;
        EXPECT_EQ(guests::phoneLine(row), c.phone) << c.row;
        EXPECT_EQ(guests::summary(en(), row, QStringLiteral("UZS")), QString::fromUtf8(c.summary))
            << c.row;
        EXPECT_EQ(guests::bonus(row, QStringLiteral("UZS")), QString::fromUtf8(c.bonus)) << c.row;
    }
}

TEST(GuestRules, AFeeIsWrittenShortAndReadAsTyped)
{
    // A comma works as the decimal point and outer spaces are ignored. Text that is no number,
    // such as a lone point or 1.2.3, reads as 0 and not as an error.
    const std::pair<const char *, double> typed[]
        = {{"12,5", 12.5}, {"12.5", 12.5}, {"", 0}, {".", 0}, {"1.2.3", 0}, {"7", 7}, {" 3 ", 3}};
    for (const auto &[text, value] : typed)
        EXPECT_DOUBLE_EQ(guests::feeOf(QString::fromUtf8(text)), value) << text;
    const std::pair<double, const char *> shown[]
        = {{7.0, "7"}, {12.5, "12.5"}, {0, "0"}, {0.1, "0.1"}};
    for (const auto &[value, text] : shown)
        EXPECT_EQ(guests::pct(value), QString::fromUtf8(text)) << value;
    // The edit field is left empty for a fee that is zero, negative or missing, whereas pct above
    // writes a zero as 0.
    const std::pair<const char *, const char *> field[]
        = {{R"({"commissionPercent":7.0})", "7"},
           {R"({"commissionPercent":0})", ""},
           {R"({"commissionPercent":-2})", ""},
           {R"({})", ""},
           {R"({"commissionPercent":12.5})", "12.5"}};
    for (const auto &[row, text] : field)
        EXPECT_EQ(guests::feeField(obj(row)), QString::fromUtf8(text)) << row;
}

TEST(GuestRules, AReviewsOrderNumberAndStars)
{
    // Padded with zeros to three digits, never cut: 7 becomes 007 and 1234 stays whole. A missing
    // number is written as 000.
    const std::pair<const char *, const char *> numbers[] = {{R"({"orderNumber":7})", "№ 007"},
                                                             {R"({"orderNumber":1234})", "№ 1234"},
                                                             {R"({})", "№ 000"}};
    for (const auto &[row, text] : numbers)
        EXPECT_EQ(guests::orderNo(obj(row)), QString::fromUtf8(text)) << row;
    // Ratings are held between 0 and 5, so 7 fills five stars and -1 fills none, the same as no
    // rating.
    const std::pair<const char *, int> stars[] = {{R"({"rating":0})", 0},
                                                  {R"({"rating":3})", 3},
                                                  {R"({"rating":7})", 5},
                                                  {R"({})", 0},
                                                  {R"({"rating":-1})", 0}};
    for (const auto &[row, filled] : stars)
        EXPECT_EQ(guests::filledStars(obj(row)), filled) << row;
}

// The shown time is five hours ahead of UTC, 09:05 becoming 14:05, whatever zone the process runs
// in. Both spellings of the stamp, with and without milliseconds, must give the same text.
TEST(GuestRules, AReviewsTimeIsTheSameWallClockInEveryZone)
{
    // Saved because the environment belongs to the whole process and later tests would inherit the
    // last zone. The checks in the loop are EXPECT, which carries on after a failure, so the
    // restoring lines are still reached.
    const QByteArray was = qgetenv("TZ");
    for (const char *zone : {"UTC", "America/New_York", "Asia/Tokyo"}) {
        qputenv("TZ", zone);
        // Makes the C library read TZ again; setting the variable alone may leave the former zone
        // in use.
        tzset();
        EXPECT_EQ(guests::reviewWhen(obj(R"({"createdAt":"2025-03-07T09:05:00Z"})")),
                  QStringLiteral("07.03.25 14:05"))
            << zone;
        EXPECT_EQ(guests::reviewWhen(obj(R"({"createdAt":"2025-03-07T09:05:00.000Z"})")),
                  QStringLiteral("07.03.25 14:05"))
            << zone;
    }
    if (was.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", was);
    tzset();
    // A stamp that cannot be read, is missing or is null gives an empty text instead of a made-up
    // date.
    for (const char *row : {R"({"createdAt":"soon"})", R"({})", R"({"createdAt":null})"})
        EXPECT_EQ(guests::reviewWhen(obj(row)), QString()) << row;
}

} // namespace
