#include "format.h"
#include "number_input_formatter.h"
#include "printers.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace tovu;

namespace tovu {
inline void PrintTo(const EditingValue &v, std::ostream *os)
{
    *os << '"' << v.text.toStdString() << "\" [" << v.selectionStart << ',' << v.selectionEnd
        << ']';
}
} // namespace tovu

namespace {

class DecimalFields : public ::testing::Test
{
protected:
    void TearDown() override
    {
        setGroupSeparator(QStringLiteral(" "));
        setFormattingLanguageSource({});
    }
};

struct EditCase
{
    int decimals;
    const char *typed;
    int caret; // -1: at the end
    const char *shown;
    int shownCaret;
};

TEST_F(DecimalFields, EditsAreReformatted)
{
    const EditCase cases[] = {
        {2, "1234,567", -1, "1 234.56", 8},
        {2, "007", -1, "7", 1},
        {2, ".5", -1, "0.5", 3},
        {2, "1.2.3", -1, "1.23", 4},
        {2, "-5", -1, "5", 1},
        {2, "12.", -1, "12.", 3}, // a point typed last stays, so decimals can follow
        {2, ".", -1, "0.", 2},
        {2, ",", -1, "0.", 2},
        {2, "", 0, "", 0},
        {2, "abc", -1, "", 0},
        {2, "1 2 3 4", -1, "1 234", 5},
        {2, "00.50", -1, "0.50", 4},
        {0, "12.5", -1, "12", 2},
        {0, "1234,9", -1, "1 234", 5},
        {3, "0,350", -1, "0.350", 5},
        {3, "1234.5678", -1, "1 234.567", 9},
        {3, "12 34567", -1, "1 234 567", 9},
        // the caret stays after the same character
        {2, "1234", 1, "1 234", 1},
        {2, "1234", 2, "1 234", 3},
        {2, "12345", 0, "12 345", 0},
        {2, "1 2345", 4, "12 345", 4},
        {2, "12a34", 3, "1 234", 3},
    };
    for (const auto &c : cases) {
        const GroupedDecimalInputFormatter formatter(c.decimals);
        const QString typed = QString::fromLatin1(c.typed);
        const int caret = c.caret < 0 ? int(typed.size()) : c.caret;
        const EditingValue shown
            = formatter.formatEditUpdate(EditingValue::collapsed(QStringLiteral("junk"), 2),
                                         EditingValue::collapsed(typed, caret));
        EXPECT_EQ(shown, EditingValue::collapsed(QString::fromLatin1(c.shown), c.shownCaret))
            << c.typed << " with " << c.decimals << " decimals";
    }
}

TEST_F(DecimalFields, WorkplaceSeparatorAndLanguageDoNotChangeTheField)
{
    setGroupSeparator(QStringLiteral(","));
    setFormattingLanguageSource([] { return QStringLiteral("ar"); });
    const GroupedDecimalInputFormatter formatter(2);
    EXPECT_EQ(formatter.formatEditUpdate({}, EditingValue::collapsed(QStringLiteral("1234,5"), 6)),
              EditingValue::collapsed(QStringLiteral("1 234.5"), 7));
    EXPECT_EQ(formatMoneyExactInput(123450), QStringLiteral("1 234.5"));
}

TEST_F(DecimalFields, ExactMoneyInputRoundTrips)
{
    const std::pair<std::optional<double>, const char *> shown[] = {
        {std::nullopt, ""},
        {0, ""},
        {0.0, ""},
        {-0.0, ""},
        {123450, "1 234.5"},
        {12345, "123.45"},
        {100, "1"},
        {5, "0.05"},
        {123456789012, "1 234 567 890.12"},
        {12345.6, "123.456"},
    };
    for (const auto &[m, text] : shown)
        EXPECT_EQ(formatMoneyExactInput(m), QString::fromLatin1(text)) << text;

    setGroupSeparator(QStringLiteral(","));
    EXPECT_EQ(formatMoneyExactInput(123450), QStringLiteral("1 234.5"));
    EXPECT_EQ(parseMoneyExactInput(formatMoneyExactInput(123450)), 123450);
    for (const qint64 m : {1LL, 99LL, 100LL, 12345LL, 123456789012LL, -250LL})
        EXPECT_EQ(parseMoneyExactInput(formatMoneyExactInput(double(m))), m) << m;

    const std::pair<const char *, std::optional<qint64>> parsed[] = {
        {"12.345", 1235},
        {"-12.345", -1235},
        {"2.675", 268},
        {"0,5", 50},
        {"1 234,56", 123456},
        {"12.", 1200},
        {"", std::nullopt},
        {"x", std::nullopt},
        {"1,234.5", std::nullopt},
        {"1e300", std::nullopt}, // no qint64 holds it
        {"12345678901.23", 1234567890123LL},
        {"92233720368547758.08", std::nullopt}, // past what a qint64 of minor units holds
    };
    for (const auto &[text, expected] : parsed)
        EXPECT_EQ(parseMoneyExactInput(QString::fromLatin1(text)), expected) << text;
}

// The field as screens use it: a QLineEdit whose validator is the formatter.
TEST_F(DecimalFields, LineEditReformatsTypingAndPaste)
{
    QLineEdit field;
    GroupedDecimalInputFormatter formatter(2);
    field.setValidator(&formatter);
    field.show();

    QTest::keyClicks(&field, QStringLiteral("1234,567"));
    EXPECT_EQ(field.text(), QStringLiteral("1 234.56"));
    EXPECT_EQ(field.cursorPosition(), 8);

    // Inserting before the point keeps the caret after the inserted digit.
    field.setCursorPosition(1);
    QTest::keyClick(&field, Qt::Key_9);
    EXPECT_EQ(field.text(), QStringLiteral("19 234.56"));
    EXPECT_EQ(field.cursorPosition(), 2);

    // A point typed first becomes "0." with the caret behind the point, so the next digit is a
    // decimal: ".5" typed key by key is 0.5, not 5.
    field.clear();
    QTest::keyClicks(&field, QStringLiteral(".5"));
    EXPECT_EQ(field.text(), QStringLiteral("0.5"));
    EXPECT_EQ(parseQtyInput(field.text()), 0.5);
    field.clear();
    QTest::keyClicks(&field, QStringLiteral(",25"));
    EXPECT_EQ(field.text(), QStringLiteral("0.25"));

    field.clear();
    field.insert(QStringLiteral("-0007.5x"));
    EXPECT_EQ(field.text(), QStringLiteral("7.5"));

    // Text filled by the screen stays as it is and reads back unchanged.
    field.setText(formatMoneyExactInput(123450));
    EXPECT_EQ(field.text(), QStringLiteral("1 234.5"));
    EXPECT_EQ(parseMoneyExactInput(field.text()), 123450);

    QLineEdit quantity;
    GroupedDecimalInputFormatter threeDecimals(3);
    quantity.setValidator(&threeDecimals);
    QTest::keyClicks(&quantity, QStringLiteral("0,3505"));
    EXPECT_EQ(quantity.text(), QStringLiteral("0.350"));
    EXPECT_EQ(parseQtyInput(quantity.text()), 0.35);
}

// The purchase-order fields: any number of decimals, leading zeros and a lone point as typed.
TEST_F(DecimalFields, GroupedNumbersKeepWhatWasTyped)
{
    const EditCase cases[] = {
        {-1, "1234,5", -1, "1 234.5", 7},
        {-1, "1234.5.6", -1, "1 234.56", 8}, // a second point is ignored
        {-1, "12a3b4", -1, "1 234", 5},      // letters are dropped
        {-1, "1 234 567,0001", -1, "1 234 567.0001", 14},
        {-1, ".5", -1, ".5", 2},
        {-1, ".", -1, ".", 1},
        {-1, "007", -1, "007", 3},
        {-1, "", 0, "", 0},
        {-1, "abc", 2, "", 0},
        {-1, "-5", -1, "5", 1},
        // the caret stays after the same digit while blanks come and go
        {-1, "1234", 1, "1 234", 1},
        {-1, "1234", 2, "1 234", 3},
        {-1, "12345", 0, "12 345", 0},
        {-1, "1 2345", 4, "12 345", 4}, // a digit inserted after "1 23"
        {-1, "12 34", 3, "1 234", 3},   // a digit removed from "12 345"
        {-1, "1.2.3", 4, "1.23", 3},    // after a point that was ignored: still after the "2"
        {-1, "1a234", 2, "1 234", 1},   // after a dropped letter: still after the "1"
        {-1, "1234", 99, "1 234", 5},   // a caret past the end is clamped
    };
    for (const auto &c : cases) {
        const GroupedNumberFormatter formatter;
        const QString typed = QString::fromLatin1(c.typed);
        const int caret = c.caret < 0 ? int(typed.size()) : c.caret;
        const EditingValue shown
            = formatter.formatEditUpdate(EditingValue::collapsed(QStringLiteral("junk"), 2),
                                         EditingValue::collapsed(typed, caret));
        EXPECT_EQ(shown, EditingValue::collapsed(QString::fromLatin1(c.shown), c.shownCaret))
            << c.typed << " caret " << c.caret;
    }

    QLineEdit field;
    GroupedNumberFormatter formatter;
    field.setValidator(&formatter);
    QTest::keyClicks(&field, QStringLiteral("1234,5,6"));
    EXPECT_EQ(field.text(), QStringLiteral("1 234.56"));
    field.setCursorPosition(1);
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), QStringLiteral("234.56"));
    EXPECT_EQ(field.cursorPosition(), 0);
    EXPECT_EQ(groupDecimalText(u"1234567.5"), QStringLiteral("1 234 567.5"));
    EXPECT_EQ(groupDecimalText(u"123"), QStringLiteral("123"));
}

} // namespace
