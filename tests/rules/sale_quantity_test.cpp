/*
 * Checks how a quantity and its unit become money and text: the amount of a sale line, the unit it
 * is sold in, and how weights, labels, JSON quantities and line prefixes are written. The
 * functions are called directly with plain values, so the tests share no state and can run in any
 * order. Where many inputs follow one rule they sit in a table or list walked by a loop, and the
 * failure message prints the inputs of the row that broke.
 */
#include "sale_quantity.h"

#include "i18n/general_l10n.h"
#include "printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tovu;

// The quantity counts in thousandths. For 1999 x 0.333 that is 1999 * 333 = 665667 thousandths, or
// 665.667, which rounds to 666. An exact half moves away from zero, so a changed sign on price or
// quantity mirrors the result instead of shifting it by one.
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
        {12000, 0.35, 4200},
        {1999, 0.333, 666},    // 665.667
        {3, 0.5, 2},           // 1.5 exactly: half away from zero
        {1999, 1.5, 2999},     // 2998.5 rounds up
        {-1999, 1.5, -2999},   // and a negative half away from zero
        {-12000, 0.35, -4200}, // a negative price mirrors the positive result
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

// A quantity that is not a finite number gives 0, and an amount outside qint64 stops at the end
// with its sign: 2^62 * 3 is about 1.38e19, above the maximum of about 9.22e18. The rows with a
// quantity of 1 demand exactness at both ends; Max itself has no exact double, so arithmetic done
// in doubles could not return it.
TEST(LineAmount, NeverFailsIsExactAndSaturatesAtTheEndsOfTheRange)
{
    constexpr qint64 Max = std::numeric_limits<qint64>::max();
    constexpr qint64 Min = std::numeric_limits<qint64>::min();
    const struct
    {
        qint64 price;
        double quantity;
        qint64 amount;
    } cases[] = {
        {1000, std::nan(""), 0},
        {1000, std::numeric_limits<double>::infinity(), 0},
        {0, 1e300, 0},
        {Max, 1e6, Max},
        {Max, -1e6, Min},
        {Min, 1e6, Min},
        {qint64(1) << 62, 3, Max},
        // Amounts that fit come out exact, however large the product on the way.
        {5'000'000'000'000'000, 1000, 5'000'000'000'000'000'000},
        {-5'000'000'000'000'000, 1000, -5'000'000'000'000'000'000},
        {Max, 1, Max},
        {Min, 1, Min},
        {1, 1e16, 10'000'000'000'000'000},
        {1000, 1e15, 1'000'000'000'000'000'000},
        {1000, 1e17, Max},
        {1, 1e20, Max},
        {-1, 1e20, Min},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lineAmount(c.price, c.quantity), c.amount) << c.price << " x " << c.quantity;
}

// The unit is trimmed before it is compared and returned trimmed, so " шт " matches and " g "
// comes back as "g".
TEST(SaleUnit, PiecesAndNothingAreSoldInKilograms)
{
    const struct
    {
        std::optional<QString> unit;
        QString sold;
    } cases[] = {
        {std::nullopt, QStringLiteral("kg")},
        {QString(), QStringLiteral("kg")},
        {QStringLiteral("   "), QStringLiteral("kg")},
        {QStringLiteral("pcs"), QStringLiteral("kg")},
        {QStringLiteral(" шт "), QStringLiteral("kg")},
        {QStringLiteral("PCS"), QStringLiteral("PCS")}, // compared as it is, not lower-cased
        {QStringLiteral(" g "), QStringLiteral("g")},
        {QStringLiteral("кг"), QStringLiteral("кг")},
        {QStringLiteral("box"), QStringLiteral("box")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(saleUnit(c.unit), c.sold)
            << c.unit.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(SaleUnit, BigUnitsWeighWithThreeDecimals)
{
    // Case and surrounding spaces don't matter here, in Latin or Cyrillic, unlike in saleUnit,
    // where "PCS" is not "pcs". Litres count as big units too.
    for (const char *big : {"kg", "KG", " кг", "КГ", "l", "Л"}) {
        EXPECT_TRUE(isBigWeightUnit(QString::fromUtf8(big))) << big;
        EXPECT_EQ(weightDecimals(QString::fromUtf8(big)), 3) << big;
    }
    for (const char *small : {"g", "мл", "pcs", "", "box"}) {
        EXPECT_FALSE(isBigWeightUnit(QString::fromUtf8(small))) << small;
        EXPECT_EQ(weightDecimals(QString::fromUtf8(small)), 0) << small;
    }
}

// A big unit pads to three decimals, so 0.35 gives "0,350". Other units drop trailing zeros but
// stop at three decimals: 33.3333 becomes "33,333". The separator is a comma in both.
TEST(FormatWeight, ThreeDecimalsInBigUnitsElseWhatTheWeightNeeds)
{
    const struct
    {
        const char *unit;
        double weight;
        const char *text;
    } cases[] = {
        {"kg", 1, "1,000"},
        {"kg", 0.35, "0,350"},
        {"kg", 2.0004, "2,000"},
        {"л", 0.5, "0,500"},
        {"g", 250, "250"},
        {"g", 0.25, "0,25"},
        {"g", 250.5, "250,5"},
        {"ml", 33.3333, "33,333"},
        {"box", 3, "3"},
        {"kg", 0, "0,000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatWeight(QString::fromUtf8(c.unit), c.weight), QString::fromUtf8(c.text))
            << c.unit << " " << c.weight;
}

TEST(UnitLabel, LocalisedShortLabelsAndRussianSlipLabels)
{
    const L &en = generalL(QStringLiteral("en"));
    const L &ru = generalL(QStringLiteral("ru"));
    // Compared with the fields of L, so the English wording can change without breaking these
    // lines.
    EXPECT_EQ(unitLabel(QStringLiteral("kg"), en), en.unitKg);
    EXPECT_EQ(unitLabel(QStringLiteral("КГ"), en), en.unitKg); // lower-casing applies to Cyrillic
    EXPECT_EQ(unitLabel(QStringLiteral(" G "), en), en.unitG);
    EXPECT_EQ(unitLabel(QStringLiteral("л"), en), en.unitL);
    EXPECT_EQ(unitLabel(QStringLiteral("ml"), ru), QStringLiteral("мл"));
    EXPECT_EQ(unitLabel(QStringLiteral(" box "), en), QStringLiteral(" box ")); // exactly as passed

    EXPECT_EQ(unitLabelRu(QStringLiteral("kg")), QStringLiteral("кг"));
    EXPECT_EQ(unitLabelRu(QStringLiteral(" ML ")), QStringLiteral("мл"));
    EXPECT_EQ(unitLabelRu(QStringLiteral("pcs")), QStringLiteral("шт"));
    EXPECT_EQ(unitLabelRu(QStringLiteral("кг")), QStringLiteral("кг"));
    EXPECT_EQ(unitLabelRu(QStringLiteral("КГ")), QStringLiteral("КГ")); // only Latin units map
}

// A missing quantity means 1. Integers matter for the text: 2.0 has to read "2", and a fraction
// keeps a dot here, not the comma of formatWeight.
TEST(JsonQty, WholeNumbersBecomeIntegers)
{
    EXPECT_EQ(jsonQty(std::nullopt), 1);
    EXPECT_EQ(jsonQty(3.0), 3);
    EXPECT_EQ(jsonQty(0.25), 0.25);
    EXPECT_EQ(qtyText(jsonQty(2.0)), QStringLiteral("2"));
    EXPECT_EQ(qtyText(jsonQty(1.5)), QStringLiteral("1.5"));
}

// Without a unit the number is a count, written with a dot and "×"; with one it is a weight in the
// format of formatWeight, followed by the unit's label. Both forms end in a space, ready for a
// name to follow.
TEST(QtyPrefix, CountOrWeightWithUnit)
{
    const L &en = generalL(QStringLiteral("en"));
    EXPECT_EQ(qtyPrefix(2.0, std::nullopt, en), QStringLiteral("2× "));
    EXPECT_EQ(qtyPrefix(1.5, std::nullopt, en), QStringLiteral("1.5× "));
    EXPECT_EQ(qtyPrefix(std::nullopt, std::nullopt, en), QStringLiteral("1× "));
    EXPECT_EQ(qtyPrefix(0.35, QStringLiteral("kg"), en),
              QStringLiteral("0,350 ") + en.unitKg + u' ');
    EXPECT_EQ(qtyPrefix(250.0, QStringLiteral("g"), en), QStringLiteral("250 ") + en.unitG + u' ');
}
