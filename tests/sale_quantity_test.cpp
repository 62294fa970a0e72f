/*
 * Checks lineAmount, which multiplies a whole-number price by a fractional quantity and gives a
 * whole amount: a table pins the rounding, and a second test covers quantities that are not finite
 * and products too large for qint64.
 */
#include "sale_quantity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tovu;

TEST(LineAmount, RoundsQuantityAndAmountHalfAwayFromZero)
{
    const struct
    {
        qint64 price;
        double quantity;
        qint64 amount;
    } cases[] = {
        {1000, 1, 1000},
        {1000, 0.5, 500},
        {1999, 1.5, 2999},   // 2998.5 rounds up
        {-1999, 1.5, -2999}, // and a negative half away from zero
        {1999, -1.5, -2999},
        {1, 0.4, 0},
        {1, 0.5, 1},
        {12345, 2.345, 28949}, // 28949.025
        {1000, 0.0004, 0},     // below half a thousandth: no quantity
        {1000, 0.0006, 1},     // one thousandth
        {0, 3, 0},
        {500, 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lineAmount(c.price, c.quantity), c.amount) << c.price << " x " << c.quantity;
}

TEST(LineAmount, NeverFails)
{
    EXPECT_EQ(lineAmount(1000, std::nan("")), 0);
    EXPECT_EQ(lineAmount(1000, std::numeric_limits<double>::infinity()), 0);
    // The largest price times a million does not fit in qint64; a product that wrapped round to
    // the other sign would fail here.
    EXPECT_GT(lineAmount(std::numeric_limits<qint64>::max(), 1e6), 0);
    EXPECT_LT(lineAmount(std::numeric_limits<qint64>::max(), -1e6), 0);
}
