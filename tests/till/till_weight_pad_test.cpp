// The weight pad: its typing in big and small units, and the pad driven to its results.

#include "till_weight_pad.h"

#include "format.h"
#include "i18n/general_l10n.h"
#include "till_dialogs.h"

#include "printers.h"
#include "till/till_dialogs_fixture.h"

#include <gtest/gtest.h>

using namespace tovu;
using tovu::test::Pending;

namespace {

// Turns a key sequence such as "1 , 2 5" into its four keys. Empty parts are skipped, so an empty
// string gives no keys at all, which the cases with an untouched initial weight rely on.
QStringList words(const char *spaced)
{
    return QString::fromUtf8(spaced).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

TEST(WeightPadState, TypesAWeightInItsUnit)
{
    // One typing sequence and the state expected after its last key. A missing value means an
    // empty entry, which differs from a typed zero; neither can be confirmed.
    struct Case
    {
        const char *name;
        const char *unit;
        std::optional<double> initial;
        const char *keys;
        const char *shown;
        std::optional<double> value;
        bool ok;
    };
    // The limits bind in different places. Surplus digits are dropped while typing: 1 2 , 3 4 5 6
    // stops at 12,345. The range is judged only by ok(): 99999,999 can be typed but not confirmed,
    // while 99999 can.
    const Case cases[] = {
        {"kilograms with a comma", "kg", std::nullopt, "1 , 2 5", "1,25", 1.25, true},
        {"initial weight kept until a key", "kg", 0.5, "", "0,500", 0.5, true},
        {"a first digit replaces the initial", "kg", 0.5, "7", "7", 7, true},
        {"a first backspace empties", "kg", 0.5, "⌫", "", std::nullopt, false},
        {"three decimals at most", "kg", std::nullopt, "1 2 , 3 4 5 6", "12,345", 12.345, true},
        {"five whole digits at most", "kg", std::nullopt, "1 2 3 4 5 6", "12345", 12345, true},
        {"the comma after five digits",
         "kg",
         std::nullopt,
         "1 2 3 4 5 6 , 9",
         "12345,9",
         12345.9,
         true},
        {"a comma first gets a zero", "kg", std::nullopt, ", 5", "0,5", 0.5, true},
        {"one comma only", "l", std::nullopt, "1 , , 5", "1,5", 1.5, true},
        {"grams are whole", "g", std::nullopt, "2 , 5 0", "250", 250, true},
        {"a lone zero gives way", "g", std::nullopt, "0 5", "5", 5, true},
        {"clear in grams", "g", std::nullopt, "2 5 C", "", std::nullopt, false},
        {"a fractional initial in grams", "g", 250.5, "", "250,5", 250.5, true},
        {"zero cannot be confirmed", "kg", std::nullopt, "0", "0", 0, false},
        {"zero with decimals", "kg", std::nullopt, "0 , 0 0 0", "0,000", 0, false},
        {"above 99999", "kg", std::nullopt, "9 9 9 9 9 , 9 9 9", "99999,999", 99999.999, false},
        {"exactly 99999", "ml", std::nullopt, "9 9 9 9 9", "99999", 99999, true},
    };
    for (const Case &c : cases) {
        // A fresh state for each case, since the first key after an initial weight acts
        // differently from later ones.
        WeightPadState state(QString::fromUtf8(c.unit), c.initial);
        for (const QString &k : words(c.keys))
            state.key(k);
        EXPECT_EQ(state.v, QString::fromUtf8(c.shown)) << c.name;
        // Compared exactly, with no tolerance, so the typed text must convert to the same double
        // as the literal.
        EXPECT_EQ(state.value(), c.value) << c.name;
        EXPECT_EQ(state.ok(), c.ok) << c.name;
    }
}

class WeightPadDialog : public test::TillDialogTest
{
protected:
    using Result = Pending<std::optional<double>>;
    // The caller keeps the returned object to wait for the result. The pad pointer is null if no
    // pad came up, so each test checks it first.
    std::unique_ptr<Result> open(std::optional<double> initial, const char *unit, qint64 price)
    {
        auto pending = std::make_unique<Result>(
            pickWeight(root, initial, QStringLiteral("Вес: Сыр"), QString::fromUtf8(unit), price));
        pad = inModal<WeightPad>();
        return pending;
    }
    const L &t = generalL(QStringLiteral("ru"));
    WeightPad *pad = nullptr;
};

TEST_F(WeightPadDialog, KilogramsWithACommaAndTheirPrice)
{
    auto result = open(std::nullopt, "kg", 1250000);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->keypad()->keys().at(9), QStringLiteral(","));
    // An empty entry reads as 0 but is not a weight, so Done stays disabled.
    EXPECT_EQ(pad->readout(), QStringLiteral("0 ") + t.unitKg);
    EXPECT_FALSE(pad->doneButton()->isActionEnabled());
    tapKeys(pad->keypad(), words("0 , 3 3 3"));
    EXPECT_EQ(pad->readout(), QStringLiteral("0,333 ") + t.unitKg);
    // 0.333 × 1250000 = 416250, the price being for one kilogram.
    EXPECT_EQ(pad->amount(), 416250);
    EXPECT_EQ(pad->amountLine(),
              QStringLiteral("× ") + formatMoney(1250000) + QStringLiteral(" = ")
                  + formatMoney(416250));
    // Five backspaces remove the five characters of 0,333 before the new weight is typed.
    tapKeys(pad->keypad(), words("⌫ ⌫ ⌫ ⌫ ⌫ 1 , 2 5"));
    ASSERT_TRUE(pad->doneButton()->isActionEnabled());
    QTest::mouseClick(pad->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(result->wait());
    // The outer value is the finished call's result, the inner one the weight, which is empty when
    // the pad was closed without confirming.
    EXPECT_EQ(*result->value, std::optional<double>(1.25));
}

TEST_F(WeightPadDialog, GramsHaveAClearKeyAndClosingGivesNothing)
{
    auto result = open(250.0, "g", 300);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->keypad()->keys().at(9), QStringLiteral("C"));
    EXPECT_EQ(pad->readout(), QStringLiteral("250 ") + t.unitG);
    // The price is for one gram here: 250 × 300 = 75000.
    EXPECT_EQ(pad->amount(), 75000);
    // The 5 replaces the initial 250 and C then clears it, leaving nothing to confirm.
    tapKeys(pad->keypad(), words("5 C"));
    EXPECT_FALSE(pad->doneButton()->isActionEnabled());
    QTest::keyClick(pad, Qt::Key_Escape);
    ASSERT_TRUE(result->wait());
    // Closing does not fall back to the initial 250.
    EXPECT_EQ(*result->value, std::nullopt);
}

} // namespace
