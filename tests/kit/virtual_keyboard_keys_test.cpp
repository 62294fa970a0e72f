// The key panels: letter layouts by field and language, shift and caps lock, the symbols page,
// the number and phone pads, the return key, repeating backspace.

#include "virtual_keyboard.h"

#include "kit/keyboard_fixture.h"

using namespace tovu;
using namespace std::chrono_literals;

namespace {

using KeysTest = test::KeyboardFixture;

QStringList split(const QString &s)
{
    QStringList out;
    for (QChar c : s)
        out << QString(c);
    return out;
}

TEST_F(KeysTest, RussianLettersByDefaultEnglishInLatinOnlyFields)
{
    focus(text);
    QList<QStringList> rows = host->panel()->letterRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0), split(QStringLiteral("йцукенгшщзхъ")));
    EXPECT_EQ(rows.at(2), split(QStringLiteral("ячсмитьбюё")));
    EXPECT_EQ(host->panel()->key(QStringLiteral("lang"))->accessibleName(), QStringLiteral("RU"));
    EXPECT_EQ(host->panel()->key(QStringLiteral("space"))->accessibleName(),
              QStringLiteral("пробел"));

    focus(email);
    rows = host->panel()->letterRows();
    EXPECT_EQ(rows.at(0), split(QStringLiteral("qwertyuiop")));
    EXPECT_EQ(rows.at(1), split(QStringLiteral("asdfghjkl")));
    EXPECT_EQ(host->panel()->key(QStringLiteral("lang"))->accessibleName(), QStringLiteral("EN"));
    // The step starts from the stored language: Russian → Uzbek, which stays in latin-only fields.
    press(QStringLiteral("lang"));
    EXPECT_EQ(host->panel()->key(QStringLiteral("lang"))->accessibleName(), QStringLiteral("UZ"));
    rows = host->panel()->letterRows();
    ASSERT_EQ(rows.at(1).size(), 10);
    EXPECT_EQ(rows.at(1).last(), QString(QChar(0x02BC)));
    EXPECT_EQ(
        rows.at(2).mid(7),
        (QStringList{QStringLiteral("o") + QChar(0x02BB), QStringLiteral("g") + QChar(0x02BB)}));
    // A two-character key goes in as one text.
    press(QStringLiteral("g") + QChar(0x02BB));
    EXPECT_EQ(email->text(), QStringLiteral("g") + QChar(0x02BB));
    press(QStringLiteral("lang"));
    EXPECT_EQ(host->panel()->key(QStringLiteral("lang"))->accessibleName(), QStringLiteral("EN"));
    press(QStringLiteral("lang"));
    // Back to Russian, shown as English in this field; the language survives a change of field.
    EXPECT_EQ(host->panel()->key(QStringLiteral("lang"))->accessibleName(), QStringLiteral("EN"));
    focus(text);
    EXPECT_EQ(host->panel()->key(QStringLiteral("lang"))->accessibleName(), QStringLiteral("RU"));
}

TEST_F(KeysTest, ShiftUpperCasesOneLetterCapsLockAll)
{
    qint64 now = 1'000'000;
    VirtualKeyboard::setClockForTests([&now] { return now; });
    VirtualKeyboard *kb = VirtualKeyboard::instance();
    focus(text);
    press(QStringLiteral("shift"));
    EXPECT_TRUE(kb->shift());
    EXPECT_EQ(host->panel()->letterRows().at(0).first(), QStringLiteral("Й"));
    press(QStringLiteral("д"));
    press(QStringLiteral("а"));
    EXPECT_EQ(text->text(), QStringLiteral("Да"));
    EXPECT_FALSE(kb->shift());

    // Twice within 350 ms: caps lock.
    now += 1'000'000;
    press(QStringLiteral("shift"));
    now += 349'000;
    press(QStringLiteral("shift"));
    EXPECT_TRUE(kb->capsLock());
    EXPECT_TRUE(kb->shift());
    press(QStringLiteral("н"));
    press(QStringLiteral("е"));
    press(QStringLiteral("т"));
    EXPECT_EQ(text->text(), QStringLiteral("ДаНЕТ"));
    // A tap while caps lock is on switches both off.
    now += 1'000'000;
    press(QStringLiteral("shift"));
    EXPECT_FALSE(kb->capsLock());
    EXPECT_FALSE(kb->shift());

    // A character between two quick taps makes the second a plain toggle.
    now += 1'000'000;
    press(QStringLiteral("shift"));
    press(QStringLiteral("х"));
    now += 100'000;
    press(QStringLiteral("shift"));
    EXPECT_FALSE(kb->capsLock());
    EXPECT_TRUE(kb->shift());
    // 350 ms exactly is not a double tap.
    press(QStringLiteral("х")); // ends the taps, and shift goes off with the letter
    now += 1'000'000;
    press(QStringLiteral("shift"));
    now += 350'000;
    press(QStringLiteral("shift"));
    EXPECT_FALSE(kb->capsLock());
    EXPECT_FALSE(kb->shift());
}

TEST_F(KeysTest, SymbolsPageHasNoShiftAndReturnsToTheSameLetters)
{
    VirtualKeyboard *kb = VirtualKeyboard::instance();
    focus(text);
    press(QStringLiteral("lang")); // Uzbek
    press(QStringLiteral("shift"));
    press(QStringLiteral("page"));
    EXPECT_TRUE(kb->symbols());
    EXPECT_EQ(host->panel()->key(QStringLiteral("shift")), nullptr);
    EXPECT_EQ(host->panel()->key(QStringLiteral("page"))->accessibleName(), QStringLiteral("ABC"));
    EXPECT_EQ(host->panel()->letterRows().at(0), split(QStringLiteral("1234567890")));
    EXPECT_EQ(host->panel()->letterRows().at(1), split(QStringLiteral("-/:;()$&@\"")));
    press(QStringLiteral("page"));
    EXPECT_FALSE(kb->symbols());
    EXPECT_TRUE(kb->shift());
    EXPECT_EQ(host->panel()->key(QStringLiteral("lang"))->accessibleName(), QStringLiteral("UZ"));
    EXPECT_EQ(host->panel()->key(QStringLiteral("page"))->accessibleName(), QStringLiteral("#+="));
    // Attaching a field returns to the letters.
    press(QStringLiteral("page"));
    focus(email);
    EXPECT_FALSE(kb->symbols());
}

TEST_F(KeysTest, PadsFollowTheFieldType)
{
    auto row4 = [this] {
        QStringList ids;
        for (const QString &id : host->panel()->keyIds())
            ids << id;
        return ids;
    };
    focus(number);
    ASSERT_TRUE(host->panel()->isNumberPad());
    EXPECT_EQ(host->panel()->key(QStringLiteral(".")), nullptr); // an empty place left of 0
    EXPECT_NE(host->panel()->key(QStringLiteral("0")), nullptr);
    EXPECT_EQ(host->panel()->letterRows().at(0), split(QStringLiteral("789")));
    focus(decimal);
    EXPECT_NE(host->panel()->key(QStringLiteral(".")), nullptr);
    press(QStringLiteral("1"));
    press(QStringLiteral("."));
    press(QStringLiteral("5"));
    EXPECT_EQ(decimal->text(), QStringLiteral("1.5"));
    focus(phone);
    EXPECT_EQ(host->panel()->letterRows().at(0), split(QStringLiteral("123")));
    EXPECT_NE(host->panel()->key(QStringLiteral("+")), nullptr);
    press(QStringLiteral("+"));
    press(QStringLiteral("9"));
    EXPECT_EQ(phone->text(), QStringLiteral("+9"));
    EXPECT_TRUE(row4().contains(QStringLiteral("hide")));
    // The pad's action key submits in every field.
    press(QStringLiteral("action"));
    EXPECT_FALSE(phone->hasFocus());
}

TEST_F(KeysTest, MultilineFieldGetsAReturnKeyAndTheActionOnlyHides)
{
    VirtualKeyboard *kb = VirtualKeyboard::instance();
    focus(multi);
    ASSERT_NE(host->panel()->key(QStringLiteral("return")), nullptr);
    press(QStringLiteral("д"));
    press(QStringLiteral("return"));
    press(QStringLiteral("а"));
    EXPECT_EQ(multi->toPlainText(), QStringLiteral("д\nа"));
    press(QStringLiteral("action"));
    EXPECT_FALSE(kb->visible());
    EXPECT_TRUE(multi->hasFocus());
    focus(text);
    EXPECT_EQ(host->panel()->key(QStringLiteral("return")), nullptr);
}

TEST_F(KeysTest, HeldBackspaceRepeatsAfterTheLongPressAndStopsOnRelease)
{
    setKeyRepeatTimings({.longPress = 60ms, .delay = 45ms, .interval = 6ms});
    focus(text);
    text->setText(QString(200, QLatin1Char('x')));
    QWidget *back = host->panel()->key(QStringLiteral("backspace"));
    ASSERT_NE(back, nullptr);
    QTest::mousePress(back, Qt::LeftButton);
    // A long press is no tap: nothing goes before the long-press time and the delay.
    QTest::qWait(40);
    EXPECT_EQ(text->text().size(), 200);
    ASSERT_TRUE(test::waitUntil([&] { return text->text().size() <= 195; }, 3s));
    QTest::mouseRelease(back, Qt::LeftButton);
    const qsizetype left = text->text().size();
    QTest::qWait(40);
    EXPECT_EQ(text->text().size(), left); // no further repeats, and the release is no tap
    // A short tap deletes exactly one.
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(text->text().size(), left - 1);
}

TEST_F(KeysTest, HideKeyHidesThePanel)
{
    focus(text);
    press(QStringLiteral("hide"));
    EXPECT_FALSE(VirtualKeyboard::instance()->visible());
    EXPECT_TRUE(text->hasFocus());
}

} // namespace
