/*
 * Checks how amounts and quantities become text and how typed text becomes numbers again. Money is
 * held in minor units, a hundred to the whole unit, and passes through rounding, grouping by the
 * chosen separator and, for Arabic, direction marks around the result. The separator and the
 * language source are settings of the whole process, so the fixture resets both around its tests;
 * the grouping and decimal helpers get all they need as arguments and are tested without it. The
 * last test follows the separator from the stored preference to the formatted amount.
 */
#include "format.h"
#include "printers.h"
#include "test_support.h"
#include "text_isolation.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tovu;

namespace {

// The mark expected in front of the digits of an Arabic money field.
const QString Lrm = QString(QChar(LeftToRightMark));

// Every test starts from the process defaults and leaves them behind.
class Formatting : public ::testing::Test
{
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Runs before each test as well as after it, so a separator set by a test outside this fixture
    // does no harm. An empty language source means Russian.
    static void reset()
    {
        setGroupSeparator(QStringLiteral(" "));
        setFormattingLanguageSource({});
    }
    static void speak(const char *code)
    {
        // The source is called long after this function returns, so it holds its own copy of the
        // code.
        setFormattingLanguageSource([c = QString::fromLatin1(code)] { return c; });
    }
};

struct MoneyCase
{
    // Hundredths of the whole unit: 150 is 1.50, which is shown as 2.
    qint64 minorUnits;
    const char *separator;
    const char *expected;
};

TEST_F(Formatting, MoneyRoundsHalfAwayFromZeroToWholeUnits)
{
    // 123456789 is 1 234 567.89 and rounds up to 1 234 568. 99999 is 999.99, which gains a digit
    // on rounding, so the groups must be cut after the rounding. 9007199254740993 is 2^53 + 1, the
    // first whole number a double cannot hold.
    const MoneyCase cases[] = {
        {0, " ", "0"},
        {49, " ", "0"},
        {50, " ", "1"},
        {149, " ", "1"},
        {150, " ", "2"},
        {-50, " ", "-1"},
        {-49, " ", "0"}, // no sign on a zero
        {-150, " ", "-2"},
        {123456789, " ", "1 234 568"},
        {123456789, ",", "1,234,568"},
        {123456789, ".", "1.234.568"},
        {123456789, "'", "1'234'568"},
        {123456789, "", "1234568"},
        {-123456789, ",", "-1,234,568"},
        {99999, " ", "1 000"},
        {12345600, " ", "123 456"},
        // exact at the ends of the range, where a double would drop digits
        {std::numeric_limits<qint64>::max(), " ", "92 233 720 368 547 758"},
        {std::numeric_limits<qint64>::min(), " ", "-92 233 720 368 547 758"},
        {9007199254740993LL, " ", "90 071 992 547 410"},
    };
    for (const auto &c : cases) {
        setGroupSeparator(QString::fromLatin1(c.separator));
        EXPECT_EQ(formatMoney(c.minorUnits), QString::fromLatin1(c.expected))
            << c.minorUnits << " with '" << c.separator << "'";
    }
}

struct QtyCase
{
    double quantity;
    const char *separator;
    const char *expected;
};

TEST_F(Formatting, QuantitiesShowAtMostThreeDecimals)
{
    // Rounding to thousandths comes first, then trailing zeros are dropped and the whole part is
    // grouped. 0.1 + 0.2 is slightly above 0.3 as a double and still shows as 0.3; 999.9995
    // becomes 1000 and only then gets its separator.
    const QtyCase cases[] = {
        {2, " ", "2"},
        {2.5, " ", "2.5"},
        {10.25, " ", "10.25"},
        {100, " ", "100"},
        {0.1 + 0.2, " ", "0.3"},
        {-0.0004, " ", "0"}, // rounds to a zero without a sign
        {-0.0, " ", "0"},
        {-0.0005, " ", "-0.001"},
        {0.0005, " ", "0.001"},
        {1.0005, " ", "1.001"}, // halves read from the shortest form, not the double just below
        {2.0004, " ", "2"},
        {0.350, " ", "0.35"}, // a weight held to thousandths
        {1.2345, " ", "1.235"},
        {-2.5, " ", "-2.5"},
        {-25000, " ", "-25 000"},
        {-1, ",", "-1"},
        {0.9996, " ", "1"},
        {999.9995, " ", "1 000"},
        {1000, ".", "1 000"}, // never a dot between groups: it would read as the point
        {1000, ",", "1,000"},
        {1234.5, " ", "1 234.5"},
        {1234.5, "'", "1'234.5"},
        {1234567.125, "", "1234567.125"},
        {-1234567.8, ",", "-1,234,567.8"},
        {1e15, " ", "1 000 000 000 000 000"},
    };
    for (const auto &c : cases) {
        setGroupSeparator(QString::fromLatin1(c.separator));
        EXPECT_EQ(formatQty(c.quantity), QString::fromLatin1(c.expected))
            << c.quantity << " with '" << c.separator << "'";
    }
}

TEST_F(Formatting, ArabicSetsAmountsApartLeftToRightWithTheirSigns)
{
    speak("ar");
    EXPECT_TRUE(ltrMarkPrefix());
    // Builds the expected text: a left-to-right isolate, the text and the closing mark. It reads
    // UTF-8 because one sample holds the true minus sign, U+2212.
    const auto lri = [](const char *text) -> QString {
        return QChar(LeftToRightIsolate) + QString::fromUtf8(text) + QChar(PopDirectionalIsolate);
    };
    EXPECT_EQ(formatMoney(-150000), lri("-1 500"));
    EXPECT_EQ(formatMoney(0), lri("0"));
    EXPECT_EQ(formatQty(-2.5), lri("-2.5"));
    EXPECT_EQ(formatMoneyExact(12345), lri("123.45"));
    // In Arabic formatMoney has already wrapped the amount. The sign must end up inside that same
    // isolate, not in front of it, where the text around could move it to the other side.
    EXPECT_EQ(signedMoney(QChar(0x2212), formatMoney(150000)), lri("\u22121 500"));
    EXPECT_EQ(ltrIsolated(QStringLiteral("+998 90 1")), lri("+998 90 1"));
    // Names take the direction of their first strong letter, so a Russian name reads left to right
    // inside Arabic text. An empty text stays empty and gets no marks.
    EXPECT_EQ(isolated(QStringLiteral("Официант")),
              QChar(FirstStrongIsolate) + QStringLiteral("Официант")
                  + QChar(PopDirectionalIsolate));
    EXPECT_EQ(isolated(QString()), QString());
    // A field is a line of its own: the mark in front keeps its caret on the digits.
    EXPECT_EQ(formatMoneyInput(150000), Lrm + QStringLiteral("1 500"));
    // An empty field gets no mark either, so it really is empty.
    EXPECT_EQ(formatMoneyInput(0), QString());

    for (const char *code : {"ru", "en", "uz", "fr"}) {
        speak(code);
        EXPECT_FALSE(ltrMarkPrefix()) << code;
        EXPECT_EQ(formatMoney(-150000), QStringLiteral("-1 500")) << code;
        EXPECT_EQ(signedMoney(u'+', formatMoney(150000)), QStringLiteral("+1 500")) << code;
        EXPECT_EQ(isolated(QStringLiteral("Официант")), QStringLiteral("Официант")) << code;
    }
}

TEST_F(Formatting, LanguageDefaultsToRussianUntilASourceIsConnected)
{
    EXPECT_EQ(formattingLanguage(), QStringLiteral("ru"));
    QString current = QStringLiteral("ar");
    // Captured by reference, so each assignment to current below acts as a change of language.
    setFormattingLanguageSource([&current] { return current; });
    EXPECT_EQ(formattingLanguage(), QStringLiteral("ar"));
    current = QStringLiteral("en"); // read on every call: a language change shows at once
    EXPECT_FALSE(ltrMarkPrefix());
    // A source that gives an empty code counts as none, and the language falls back to Russian.
    current.clear();
    EXPECT_EQ(formattingLanguage(), QStringLiteral("ru"));
    setFormattingLanguageSource({});
    EXPECT_EQ(formattingLanguage(), QStringLiteral("ru"));
}

TEST_F(Formatting, ExactMoneyShowsCentsAsDecimals)
{
    // The amount is divided by 100 and shown with at most three decimals, without trailing zeros:
    // 12350 gives 123.5, and 0.04 gives 0.0004, which rounds to 0.
    const std::pair<double, const char *> cases[] = {
        {12345, "123.45"},
        {12300, "123"},
        {12350, "123.5"},
        {-5, "-0.05"},
        {1, "0.01"},
        {0.04, "0"},
        {123456789, "1 234 567.89"},
        {12345.5, "123.455"}, // a real amount keeps its third decimal
    };
    for (const auto &[m, expected] : cases)
        EXPECT_EQ(formatMoneyExact(m), QString::fromLatin1(expected)) << m;
}

TEST_F(Formatting, MoneyInputIsEmptyForZero)
{
    EXPECT_EQ(formatMoneyInput(0), QString());
    // Only an amount of exactly zero leaves the field empty. 49 rounds to zero but is still an
    // amount, so it shows a 0.
    EXPECT_EQ(formatMoneyInput(49), QStringLiteral("0"));
    EXPECT_EQ(formatMoneyInput(150000), QStringLiteral("1 500"));
    setGroupSeparator(QStringLiteral(","));
    EXPECT_EQ(formatMoneyInput(123456700), QStringLiteral("1,234,567"));
}

TEST_F(Formatting, ParseMoneyInputReadsWholeUnits)
{
    // The digits are read as whole units and multiplied by 100, so 12.50 becomes 1250 units, or
    // 125000. The largest number that fits is 92233720368547758; with a last digit of 9 the
    // product would pass the 64-bit limit, so that digit is dropped and 9223372036854775 units
    // remain.
    const std::pair<const char *, qint64> cases[] = {
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"1 500", 150000},
        {"1,234,567", 123456700},
        {"1.234.567", 123456700},
        {"1'234", 123400},
        {"0007", 700},
        {"12.50", 125000}, // whole-unit fields: every non-digit is dropped
        {"-25", 2500},
        {"999999999", 99999999900}, // the largest amount a till keypad takes (nine digits)
        {"92233720368547758", 9223372036854775800},
        // digits that would not fit are cut off, never wrapped around
        {"92233720368547759", 922337203685477500},
        {"999999999999999999999", 999999999999999900},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(parseMoneyInput(QString::fromUtf8(text)), expected) << text;
    // Digits of other scripts are not ASCII digits.
    EXPECT_EQ(parseMoneyInput(QStringLiteral("١٢٣")), 0);
    // Round trip through every separator.
    for (const char *sep : {" ", ",", ".", "'", ""}) {
        // The separator is set before both calls, and parsing must ignore whichever one formatting
        // put in. The amount is in whole units, as cents would be lost on the way.
        setGroupSeparator(QString::fromLatin1(sep));
        EXPECT_EQ(parseMoneyInput(formatMoneyInput(123456700)), 123456700) << sep;
    }
}

TEST_F(Formatting, ParseQtyInputReadsDecimalsWithPointOrComma)
{
    // White space is dropped and a single point or comma is the decimal sign, so 1,234.5 with both
    // is refused rather than guessed at. Refused text gives nullopt, which differs from a typed 0.
    // Words and hexadecimal forms that some number parsers accept are refused too.
    const std::pair<const char *, std::optional<double>> cases[] = {
        {" 1 234,50 ", 1234.5},
        {"1 234.5", 1234.5},
        {"0,350", 0.35}, // a weight typed with a decimal comma
        {"2", 2.0},
        {"-3.5", -3.5},
        {"+3.5", 3.5},
        {"12.", 12.0}, // what a decimal field shows while the user is still typing
        {".5", 0.5},
        {",5", 0.5},
        {"1e3", 1000.0},
        {"1,5E-1", 0.15},
        {"\t7\u00a08 ", 78.0}, // any white space anywhere
        {"1,234.5", std::nullopt},
        {"1.234.5", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"1e", std::nullopt},
        {"abc", std::nullopt},
        {"12kg", std::nullopt},
        {"0x10", std::nullopt},
        {"Infinity", std::nullopt},
        {"NaN", std::nullopt},
        {"inf", std::nullopt},
        {"1e400", std::nullopt}, // out of the double range
        {"--1", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(parseQtyInput(QString::fromUtf8(text)), expected) << text;
}

TEST(Grouping, CutsIntoThreesFromTheRight)
{
    // The first group takes what is left over, one to three digits, and no separator stands in
    // front of it: 123456 gives 123,456. The separator may be empty or longer than one character.
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"", " ", ""},
        {"1", " ", "1"},
        {"123", " ", "123"},
        {"1234", " ", "1 234"},
        {"1234567", " ", "1 234 567"},
        {"123456", ",", "123,456"},
        {"1234567", "", "1234567"},
        {"1234567", "--", "1--234--567"},
    };
    for (const auto &[digits, sep, expected] : cases)
        EXPECT_EQ(groupDigits(QString::fromLatin1(digits), QString::fromLatin1(sep)),
                  QString::fromLatin1(expected))
            << digits;
}

TEST(RoundedDecimal, RoundsTheShortestFormHalfAwayFromZero)
{
    // The double nearest to 2.675 lies slightly below it, so rounding the binary value would give
    // 2.67; rounding its shortest decimal form gives 2.68. The number of decimals is fixed, so
    // zeros are kept (10.00), large values are written without an exponent, and a result of zero
    // loses its minus sign.
    const std::tuple<double, int, const char *> cases[] = {
        {12.345, 2, "12.35"},
        {-12.345, 2, "-12.35"},
        {2.675, 2, "2.68"},
        {0.125, 2, "0.13"},
        {9.995, 2, "10.00"},
        {-0.004, 2, "0.00"},
        {0.5, 0, "1"},
        {-0.5, 0, "-1"},
        {1.5, 0, "2"},
        {2.5, 0, "3"},
        {1e20, 1, "100000000000000000000.0"},
        {5e-324, 3, "0.000"},
    };
    for (const auto &[value, decimals, expected] : cases)
        EXPECT_EQ(roundedDecimalText(value, decimals), QString::fromLatin1(expected))
            << value << " to " << decimals;
}

TEST_F(Formatting, SeparatorComesFromTheStoredWorkplaceChoice)
{
    // The choice "none" is a valid one whose text is empty, unlike nullopt, which means the name
    // is unknown. Names must match in case, and the separator character itself is not a name.
    const std::pair<const char *, std::optional<QString>> names[] = {
        {"space", QStringLiteral(" ")},
        {"comma", QStringLiteral(",")},
        {"dot", QStringLiteral(".")},
        {"apostrophe", QStringLiteral("'")},
        {"none", QString()},
        {"Comma", std::nullopt},
        {"", std::nullopt},
        {",", std::nullopt},
    };
    for (const auto &[name, text] : names)
        EXPECT_EQ(moneySeparatorText(QString::fromLatin1(name)), text) << name;

    // Without plug-ins nothing changes.
    loadGroupSeparatorFromPreferences();
    EXPECT_EQ(groupSeparator(), QStringLiteral(" "));

    // From here to the end of the test the preferences exist, so this must come after the check
    // without plug-ins.
    test::FakePlugins plugins;
    loadGroupSeparatorFromPreferences(); // nothing stored: the space stays
    EXPECT_EQ(formatMoney(123456789), QStringLiteral("1 234 568"));

    plugins.preferences->setString(QStringLiteral("tovu.moneySeparator"),
                                   QStringLiteral("apostrophe"));
    loadGroupSeparatorFromPreferences();
    EXPECT_EQ(formatMoney(123456789), QStringLiteral("1'234'568"));

    // A text that names no separator keeps the one in use.
    plugins.preferences->setString(QStringLiteral("tovu.moneySeparator"), QStringLiteral("tab"));
    // The apostrophe from the load before stays; an unknown name does not bring back the default
    // space.
    loadGroupSeparatorFromPreferences();
    EXPECT_EQ(groupSeparator(), QStringLiteral("'"));

    plugins.preferences->setString(QStringLiteral("tovu.moneySeparator"), QStringLiteral("none"));
    loadGroupSeparatorFromPreferences();
    EXPECT_EQ(formatMoney(123456789), QStringLiteral("1234568"));
}

} // namespace
