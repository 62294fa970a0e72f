#include "format.h"
#include "money_input_formatter.h"
#include "printers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace tovu;

namespace {

const QString Lrm = QString(QChar(LeftToRightMark));

class MoneyFields : public ::testing::Test
{
protected:
    void TearDown() override
    {
        setGroupSeparator(QStringLiteral(" "));
        setFormattingLanguageSource({});
    }
    static EditingValue edit(const QString &typed, int caret = -1)
    {
        return EditingValue::collapsed(typed, caret < 0 ? int(typed.size()) : caret);
    }
};

struct MoneyEditCase
{
    const char *separator;
    const char *typed;
    int caret; // -1: at the end
    const char *shown;
    int shownCaret;
};

TEST_F(MoneyFields, EditsShowWholeUnitsGroupedWithTheCaretAfterTheSameDigit)
{
    const MoneyEditCase cases[] = {
        {" ", "0", -1, "0", 1},
        {" ", "05", -1, "5", 1},
        {" ", "1234", -1, "1 234", 5},
        {" ", "", 0, "", 0},
        {" ", "abc", -1, "", 0},
        {" ", "000", -1, "0", 1},
        {" ", "1 2934", 4, "12 934", 4}, // 9 typed after the 2 of 1 234
        {" ", "91 234", 1, "91 234", 1},
        {" ", "1 234", 0, "1 234", 0},
        {" ", "-1 500", -1, "1 500", 5},
        {",", "1234567", -1, "1,234,567", 9},
        {",", "1,2345", -1, "12,345", 6}, // the field's own commas group
        {",", "1,24", -1, "124", 3},      // deleting a digit of 1,234 keeps the other three
        {".", "1.2345", -1, "12.345", 6},
        {".", "1.24", -1, "124", 3},
        {"'", "12345", 2, "12'345", 2},
        {"", "12345", -1, "12345", 5},
        // A decimal part is not whole units: it is dropped, never read as more units.
        {" ", "12.50", -1, "12", 2},
        {" ", "12,50", -1, "12", 2},
        {" ", "1 234.5", -1, "1 234", 5},
        {" ", "12.", -1, "12", 2},
        {" ", "12.5 руб", -1, "12", 2},
        {" ", "15.5 234", 4, "15 234", 2}, // pasted inside: the digits after the paste stay
        {",", "12.50", -1, "12", 2},
        {".", "12,50", -1, "12", 2},
        // A mark before exactly three digits groups a pasted amount.
        {" ", "1,250", -1, "1 250", 5},
        {" ", "1.250,50", -1, "1 250", 5},
        {" ", "1,234,567.89", -1, "1 234 567", 9},
        // With the dot separator a dot always groups, as the field itself shows it.
        {".", "12.50", -1, "1.250", 5},
        // The largest amount that fits.
        {" ", "92233720368547758", -1, "92 233 720 368 547 758", 22},
    };
    for (const auto &c : cases) {
        setGroupSeparator(QString::fromLatin1(c.separator));
        const auto shown = MoneyInputFormatter::format(edit(QString::fromUtf8(c.typed), c.caret));
        ASSERT_TRUE(shown.has_value()) << c.typed;
        EXPECT_EQ(shown->text, QString::fromUtf8(c.shown))
            << c.typed << " with '" << c.separator << "'";
        EXPECT_EQ(shown->selectionStart, c.shownCaret) << c.typed;
        EXPECT_EQ(shown->selectionEnd, c.shownCaret) << c.typed;
    }
}

TEST_F(MoneyFields, AmountsPastTheLimitAreRefused)
{
    const MoneyInputFormatter formatter;
    const EditingValue before
        = EditingValue::collapsed(QStringLiteral("92 233 720 368 547 758"), 22);
    for (const char *typed : {"922337203685477580",
                              "92233720368547759",
                              "100000000000000000",
                              "99999999999999999999999"}) {
        EXPECT_FALSE(MoneyInputFormatter::format(edit(QString::fromLatin1(typed))).has_value())
            << typed;
        EXPECT_EQ(formatter.formatEditUpdate(before, edit(QString::fromLatin1(typed))).text,
                  before.text);
    }
    // Leading zeros do not count against the limit.
    EXPECT_TRUE(
        MoneyInputFormatter::format(edit(QStringLiteral("00092233720368547758"))).has_value());
}

TEST_F(MoneyFields, ArabicShowsTheMarkAndKeepsTheCaretOnDigits)
{
    setFormattingLanguageSource([] { return QStringLiteral("ar"); });
    const auto shown = MoneyInputFormatter::format(edit(QStringLiteral("1234")));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, Lrm + QStringLiteral("1 234"));
    EXPECT_EQ(shown->selectionEnd, 6);
    const auto again = MoneyInputFormatter::format(*shown); // a shown text is left as it is
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *shown);
    EXPECT_EQ(parseMoneyInput(shown->text), 123400);
}

// The field as screens use it: a QLineEdit whose validator is the formatter.
TEST_F(MoneyFields, LineEditFormatsTypingDeletingAndPasting)
{
    QLineEdit field;
    MoneyInputFormatter formatter;
    field.setValidator(&formatter);
    field.show();

    QTest::keyClick(&field, Qt::Key_0);
    EXPECT_EQ(field.text(), QStringLiteral("0"));
    QTest::keyClick(&field, Qt::Key_5);
    EXPECT_EQ(field.text(), QStringLiteral("5"));
    field.clear();

    QTest::keyClicks(&field, QStringLiteral("1234"));
    EXPECT_EQ(field.text(), QStringLiteral("1 234"));
    EXPECT_EQ(field.cursorPosition(), 5);

    // Caret after the 2, type 9: 12 934 with the caret after the 9.
    field.setCursorPosition(3);
    QTest::keyClick(&field, Qt::Key_9);
    EXPECT_EQ(field.text(), QStringLiteral("12 934"));
    EXPECT_EQ(field.cursorPosition(), 4);
    EXPECT_EQ(parseMoneyInput(field.text()), 1293400);

    // Backspace over a group space: the space comes back and the caret steps before it.
    field.setCursorPosition(3);
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), QStringLiteral("12 934"));
    EXPECT_EQ(field.cursorPosition(), 2);

    // Deleting from the end regroups what is left.
    field.setCursorPosition(field.text().size());
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), QStringLiteral("1 293"));
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), QStringLiteral("1"));
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), QString());
    EXPECT_EQ(parseMoneyInput(field.text()), 0);

    // Pasting an amount with cents gives its whole units.
    QGuiApplication::clipboard()->setText(QStringLiteral("12.50"));
    field.paste();
    if (field.text().isEmpty()) // a platform without a clipboard: the same edit path
        field.insert(QStringLiteral("12.50"));
    EXPECT_EQ(field.text(), QStringLiteral("12"));
    EXPECT_EQ(parseMoneyInput(field.text()), 1200);

    // An edit past the limit leaves the field as it was.
    field.setText(QStringLiteral("92233720368547758"));
    EXPECT_EQ(field.text(), QStringLiteral("92 233 720 368 547 758"));
    QTest::keyClick(&field, Qt::Key_1);
    EXPECT_EQ(field.text(), QStringLiteral("92 233 720 368 547 758"));

    // Filled by the screen, the text is kept and reads back.
    setGroupSeparator(QStringLiteral(","));
    field.setText(formatMoneyInput(123456700));
    EXPECT_EQ(field.text(), QStringLiteral("1,234,567"));
    QTest::keyClick(&field, Qt::Key_8);
    EXPECT_EQ(field.text(), QStringLiteral("12,345,678"));
    EXPECT_EQ(parseMoneyInput(field.text()), 1234567800);
}

} // namespace
