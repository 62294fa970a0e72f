// The money rules with their worked examples: percentages of money, the service charge and tips,
// rounded totals, change, deposits, the bonus cap, shares of a deduction and percent labels.

#include "money_rules.h"

#include "printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace tovu;

namespace {

TEST(PercentOfMoney, IsExactAndGivesWholeUnitsRoundedHalfAwayFromZero)
{
    const struct
    {
        qint64 amount;
        double percent;
        qint64 expected;
    } cases[] = {
        {12345, 10, 1200},   // 12.345 units → 12
        {12345, 5, 600},     // 6.1725 → 6
        {12345, 12.5, 1500}, // 15.43125 → 15
        {10000, 12.5, 1300}, // 12.5 → 13
        {5000, 1, 100},      // exactly half a unit rounds up
        {4999, 1, 0},
        {1500, 10, 200},
        {2500, 10, 300},
        {10000, 100, 10000},
        // Decimal percents are taken as written, not as their nearest binary fraction.
        {50000, 2.3, 1200},  // 11.5 → 12, where a double product gives 11.4999…
        {350000, 0.7, 2500}, // 24.5 → 25
        {150000, 0.3, 500},  // 4.5 → 5
        {50000, 0.1, 100},   // 0.5 → 1
        {-5000, 1, -100},    // symmetric around zero
        {-12345, 10, -1200},
        {-2500, 10, -300},
        {0, 50, 0},
        {1234567, 0, 0},
        // The product is exact even where it no longer fits 64 bits.
        {900'000'000'000'000, 15, 135'000'000'000'000},
        {900'000'000'000'000'000LL, 50, 450'000'000'000'000'000LL},
    };
    for (const auto &c : cases)
        EXPECT_EQ(percentOfMoney(c.amount, c.percent), c.expected)
            << c.amount << " at " << c.percent << "%";
    EXPECT_EQ(percentOfMoney(12345, std::nan("")), 0);
    EXPECT_EQ(percentOfMoney(12345, std::numeric_limits<double>::infinity()), 0);
    // Beyond the 64-bit range the amount saturates instead of wrapping.
    EXPECT_EQ(percentOfMoney(std::numeric_limits<qint64>::max(), 1e6),
              std::numeric_limits<qint64>::max());
}

TEST(CheckedMoney, SumsDifferencesAndProductsSaturateInsteadOfWrapping)
{
    constexpr qint64 Max = std::numeric_limits<qint64>::max();
    constexpr qint64 Min = std::numeric_limits<qint64>::min();
    const struct
    {
        qint64 a, b;
        qint64 sum, difference, product;
    } cases[] = {
        {12000, 350, 12350, 11650, 4'200'000},
        {-12000, 3, -11997, -12003, -36000},
        {Max, 100, Max, Max - 100, Max},
        {Max, -100, Max - 100, Max, Min},
        {qint64(1) << 62, 2, (qint64(1) << 62) + 2, (qint64(1) << 62) - 2, Max},
        {5'000'000'000'000'000'000, 3, 5'000'000'000'000'000'003, 4'999'999'999'999'999'997, Max},
        {Min, 1, Min + 1, Min, Min},
        {Min, -1, Min, Min + 1, Max},
        {Min, Min, Min, 0, Max},
        {Max, Max, Max, 0, Max},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + ", " + std::to_string(c.b));
        EXPECT_EQ(addMoney(c.a, c.b), c.sum);
        EXPECT_EQ(subtractMoney(c.a, c.b), c.difference);
        EXPECT_EQ(multiplyMoney(c.a, c.b), c.product);
    }

    // A running sum stays exact on the way and saturates only when read.
    MoneySum sum;
    sum += Max;
    sum += Max;
    EXPECT_EQ(sum.value(), Max);
    sum -= Max;
    sum -= 7;
    EXPECT_EQ(sum.value(), Max - 7);
    sum -= Max;
    sum -= Max;
    EXPECT_EQ(sum.value(), Min);

    EXPECT_TRUE(plausibleMoney(MaxPlausibleMoney));
    EXPECT_TRUE(plausibleMoney(-MaxPlausibleMoney));
    EXPECT_FALSE(plausibleMoney(MaxPlausibleMoney + 1));
    EXPECT_FALSE(plausibleMoney(-MaxPlausibleMoney - 1));
}

TEST(AmountToPay, ServiceChargeAndTipOnTheDueAloneThenRounding)
{
    const struct
    {
        qint64 due;
        double service;
        double tip;
        bool round;
        AmountToPay expected; // service charge, tip, rounding, charge
    } cases[] = {
        {12345, 10, 0, false, {1200, 0, 0, 13545}},
        {12345, 0, 5, false, {0, 600, 0, 12945}},
        // Neither is taken on the other: 10 % and 10 % of 1000.00 are 100.00 each.
        {100000, 10, 10, false, {10000, 10000, 0, 120000}},
        {1234567, 0, 0, true, {0, 0, 67, 1234500}},
        {12345, 12.5, 5, true, {1500, 600, 45, 14400}},
        {99, 0, 0, true, {0, 0, 99, 0}},
        {0, 10, 10, true, {0, 0, 0, 0}},
        // Nothing due takes no charge at all, whatever the percents.
        {-5000, 10, 10, true, {0, 0, 0, -5000}},
        // A due at the end of the range: the charge saturates instead of wrapping.
        {std::numeric_limits<qint64>::max(),
         10,
         10,
         false,
         {922'337'203'685'477'600, 922'337'203'685'477'600, 0, std::numeric_limits<qint64>::max()}},
        {std::numeric_limits<qint64>::max(),
         0,
         0,
         true,
         {0, 0, 7, std::numeric_limits<qint64>::max() - 7}},
    };
    for (const auto &c : cases) {
        const AmountToPay got = amountToPay(c.due, c.service, c.tip, c.round);
        SCOPED_TRACE(c.due);
        EXPECT_EQ(got.serviceCharge, c.expected.serviceCharge);
        EXPECT_EQ(got.tip, c.expected.tip);
        EXPECT_EQ(got.rounding, c.expected.rounding);
        EXPECT_EQ(got.charge, c.expected.charge);
    }
    EXPECT_EQ(serviceCharge(12345, 0), 0);
    EXPECT_EQ(serviceCharge(12345, -10), 0);
}

TEST(Rounding, DownToWholeUnitsAndWhatItWritesOff)
{
    const struct
    {
        qint64 amount;
        qint64 down;
        qint64 writtenOff;
    } cases[] = {
        {12345, 12300, 45},
        {12300, 12300, 0},
        {99, 0, 99},
        {1, 0, 1},
        {0, 0, 0},
        {-50, -50, 0},
        {-12345, -12345, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(roundDown(c.amount), c.down) << c.amount;
        EXPECT_EQ(roundingFor(c.amount), c.writtenOff) << c.amount;
    }
}

TEST(ChangeFor, OnlyCashEnteredBeyondWhatRemains)
{
    EXPECT_EQ(changeFor(u"cash", 50000, 42000), 8000);
    EXPECT_EQ(changeFor(u"cash", 42000, 42000), 0);
    EXPECT_EQ(changeFor(u"cash", 30000, 42000), 0);
    EXPECT_EQ(changeFor(u"card_terminal", 50000, 42000), 0);
    EXPECT_EQ(changeFor(u"Cash", 50000, 42000), 0); // keys are compared exactly
}

TEST(DepositAndBonusCap, FollowTheTotalTheBalanceAndTheShare)
{
    EXPECT_EQ(depositFor(5000, 12345), 5000);
    EXPECT_EQ(depositFor(900000, 100000), 100000);
    EXPECT_EQ(depositFor(-100, 100000), 0);
    EXPECT_EQ(depositFor(5000, -100), 0);

    const struct
    {
        qint64 balance;
        qint64 base;
        double percent;
        qint64 cap;
    } cases[] = {
        {5000, 7000, 50, 3500},
        {2000, 7000, 50, 2000},
        {5000, 6000, 50, 3000},         // a deposit of 1000 on 7000
        {1'000'000, 350000, 0.7, 2450}, // exact: a double product gives 2449
        {1'000'000, 10001, 50, 5000},   // 5000.5 truncated
        {1'000'000, -7000, 50, 0},
        {-10, 7000, 50, 0},
        {1'000'000, 7000, std::nan(""), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bonusCap(c.balance, c.base, c.percent), c.cap)
            << c.balance << " on " << c.base << " at " << c.percent << "%";
}

TEST(ProportionalShare, IsExactAndRoundsDown)
{
    EXPECT_EQ(proportionalShare(100, 1000, 3000), 33);
    EXPECT_EQ(proportionalShare(100, 2000, 3000), 66);
    EXPECT_EQ(proportionalShare(100, -1000, 3000), -34); // down, not toward zero
    EXPECT_EQ(proportionalShare(100, 1000, 0), 0);
    EXPECT_EQ(proportionalShare(900'000'000'000'000'000LL, 2, 3), 600'000'000'000'000'000LL);
}

TEST(IncludedVat, IsExactAndRoundsHalvesAwayFromZero)
{
    const struct
    {
        qint64 amount;
        double percent;
        qint64 vat;
    } cases[] = {
        {1000000, 12, 107143},
        {11200, 12, 1200},
        {64, 2.4, 2}, // exactly 1.5; computed in floating point it came out as 1
        {-64, 2.4, -2},
        {942, 0.48, 5},
        {300'000'000'000'000'001LL, 12, 32'142'857'142'857'143LL},
        {1000, 0, 0},
        {1000, -5, 0},
        {1000, std::nan(""), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(includedVat(c.amount, c.percent), c.vat) << c.amount << " at " << c.percent;
}

TEST(PercentText, KeepsDecimalsOnlyWhenThereAreAny)
{
    EXPECT_EQ(percentText(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(percentText(10.0), QStringLiteral("10"));
    EXPECT_EQ(percentText(7.25), QStringLiteral("7.25"));
    EXPECT_EQ(percentText(2.3), QStringLiteral("2.3"));
    EXPECT_EQ(percentText(0.0), QStringLiteral("0"));
    EXPECT_EQ(percentText(-0.0), QStringLiteral("0"));
}

} // namespace
