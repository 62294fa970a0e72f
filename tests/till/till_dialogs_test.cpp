// The till dialogs' building blocks: the keypad, chips, the primary button and the number pad.

#include "till_dialogs.h"

#include "format.h"
#include "i18n/general_l10n.h"
#include "kit_widgets.h"
#include "tap_sound.h"

#include "printers.h"
#include "till/till_dialogs_fixture.h"

#include <gtest/gtest.h>

using namespace tovu;
using tovu::test::Pending;

namespace {

// The erase key is known by this one character, the same one that the pad tests type as "⌫".
const QString Back = QStringLiteral("\u232B");

// Keys written as one text, a space between them.
QStringList keys(const char *spaced)
{
    // The text is decoded as UTF-8 so that "⌫" stays one key, and empty parts are skipped so that
    // a doubled space makes no empty key.
    return QString::fromUtf8(spaced).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// One row: the state starts from initial, takes the keys in order, and is then compared with value
// and confirmable. An empty value means nothing is entered, which differs from 0.
struct PadCase
{
    const char *name;
    std::optional<qint64> initial;
    QStringList keys;
    qint64 min;
    qint64 max;
    std::optional<qint64> value;
    bool confirmable;
};

TEST(NumberPadState, TypingFollowsTheFirstKeyAndDigitRules)
{
    // Nine digits is the length limit. A tenth key leaves 999999999 as it is, so the value stays
    // confirmable instead of growing past the maximum.
    const QStringList nineNines = keys("9 9 9 9 9 9 9 9 9");
    const PadCase cases[] = {
        {"initial kept until a key", 5, {}, 1, 50, 5, true},
        {"first digit replaces the initial", 5, keys("7"), 1, 50, 7, true},
        {"first backspace empties", 5, keys("⌫"), 1, 50, std::nullopt, false},
        {"nothing typed", std::nullopt, {}, 0, 999999999, std::nullopt, false},
        {"zero is a value", std::nullopt, keys("0"), 0, 999999999, 0, true},
        {"above the maximum", std::nullopt, keys("1 5 0"), 0, 100, 150, false},
        {"a lone zero is replaced", std::nullopt, keys("0 3"), 0, 999999999, 3, true},
        {"clear at any time", std::nullopt, keys("4 2 C"), 0, 999999999, std::nullopt, false},
        {"nine nines", std::nullopt, nineNines, 0, 999999999, 999999999, true},
        {"a tenth digit is ignored",
         std::nullopt,
         nineNines + keys("1"),
         0,
         999999999,
         999999999,
         true},
        {"initial below the minimum", 0, {}, 1, 50, 0, false},
    };
    for (const PadCase &c : cases) {
        // Each row needs a new state, because the first key acts differently from later ones: with
        // 5 preset, "7" gives 7, not 57.
        NumberPadState state(c.initial);
        for (const QString &key : c.keys)
            state.key(key);
        EXPECT_EQ(state.value(), c.value) << c.name;
        // The bounds are given only to ok(), so they never alter what was typed: 150 against a
        // maximum of 100 stays 150 and just cannot be confirmed.
        EXPECT_EQ(state.ok(c.min, c.max), c.confirmable) << c.name;
    }
}

class NumberPadDialog : public test::TillDialogTest
{
};

TEST_F(NumberPadDialog, DoneReturnsTheValueAndEscapeGivesNothing)
{
    // The call returns while the dialog is still open. Pending holds the coming answer, so the
    // test can work the pad first and wait afterwards.
    Pending<std::optional<qint64>> kept(pickNumber(root, QStringLiteral("Количество"), 5, 1, 50));
    auto *pad = inModal<NumberPad>();
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->shownValue(), QStringLiteral("5"));
    ASSERT_TRUE(pad->doneButton()->isActionEnabled());
    QTest::mouseClick(pad->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(kept.wait());
    EXPECT_EQ(*kept.value, std::optional<qint64>(5));

    Pending<std::optional<qint64>> typed(pickNumber(root, QStringLiteral("Гости")));
    pad = inModal<NumberPad>();
    ASSERT_NE(pad, nullptr);
    // With no initial value the pad shows "0" although nothing is entered, which is why Done is
    // disabled here.
    EXPECT_EQ(pad->shownValue(), QStringLiteral("0"));
    EXPECT_FALSE(pad->doneButton()->isActionEnabled());
    tapKeys(pad->keypad(), keys("1 2 0 0"));
    // The value is 1200, but formatMoney is given a hundred times that, 120000, to produce the
    // text on the pad.
    EXPECT_EQ(pad->shownValue(), formatMoney(120000));
    QTest::mouseClick(pad->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(typed.wait());
    EXPECT_EQ(*typed.value, std::optional<qint64>(1200));

    Pending<std::optional<qint64>> dropped(pickNumber(root, QStringLiteral("Гости"), 3));
    pad = inModal<NumberPad>();
    ASSERT_NE(pad, nullptr);
    tapKeys(pad->keypad(), keys("9"));
    QTest::keyClick(pad, Qt::Key_Escape);
    ASSERT_TRUE(dropped.wait());
    // Escape drops both the typed 9 and the preset 3; the caller gets no value rather than the old
    // one.
    EXPECT_EQ(*dropped.value, std::nullopt);
}

// The opening-cash question is longer than one line of the 360 px pad: it wraps, it is not cut.
TEST_F(NumberPadDialog, ALongTitleIsShownWholeOnAWideAndANarrowScreen)
{
    struct Case
    {
        const char *language;
        QSize window;
    };
    const Case cases[] = {{"ru", {1366, 768}}, {"ru", {400, 700}}, {"fr", {400, 700}}};
    for (const Case &c : cases) {
        const QString language = QString::fromLatin1(c.language);
        SCOPED_TRACE(c.language + std::string(" ") + std::to_string(c.window.width()));
        screen = std::make_unique<test::ScreenHost>(
            test::ScreenHost::Options{.size = c.window, .language = language});
        // The navigator and root must be renewed along with the screen, or the dialog would be
        // opened against the previous one.
        navigator = screen->navigator();
        root = new QWidget;
        screen->show(root);
        const QString title = generalL(language).openShiftCashInTill;
        Pending<std::optional<qint64>> asked(pickNumber(root, title, 0));
        // Pending layout events are handled first, since the checks below read the title's actual
        // width and height.
        QApplication::processEvents();
        auto *shown = inModal<KitText>(QStringLiteral("tovuModalTitle"));
        ASSERT_NE(shown, nullptr);
        const QStringList lines = shown->linesFor(shown->width());
        // Joining the wrapped lines must give back the exact title, so a dropped word or an
        // ellipsis fails here. The height check after it catches lines that are laid out but do
        // not fit.
        EXPECT_EQ(lines.join(QLatin1Char(' ')), title);
        EXPECT_GE(shown->height(), shown->heightForWidth(shown->width()));
        // The dialog is closed and its answer awaited before the next round replaces the screen.
        QTest::keyClick(navigator->topModal(), Qt::Key_Escape);
        ASSERT_TRUE(asked.wait());
    }
}

TEST_F(NumberPadDialog, AValueOutsideTheBoundsCannotBeConfirmed)
{
    Pending<std::optional<qint64>> picked(pickNumber(root, QStringLiteral("Процент"), 7, 0, 100));
    auto *pad = inModal<NumberPad>();
    ASSERT_NE(pad, nullptr);
    // The 1 replaces the preset 7, then 15 becomes 150, which is above the maximum of 100.
    tapKeys(pad->keypad(), keys("1 5 0"));
    EXPECT_FALSE(pad->doneButton()->isActionEnabled());
    QTest::mouseClick(pad->doneButton(), Qt::LeftButton);
    // Handling events gives a wrongly accepted click the chance to deliver its answer before done
    // is checked.
    QApplication::processEvents();
    EXPECT_FALSE(picked.done);
    // This is not the first key, so it removes one digit, 150 to 15, instead of emptying the
    // value.
    tapKeys(pad->keypad(), keys("⌫"));
    ASSERT_TRUE(pad->doneButton()->isActionEnabled());
    QTest::mouseClick(pad->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(picked.wait());
    EXPECT_EQ(*picked.value, std::optional<qint64>(15));
}

TEST(TillDialogBlocks, KeypadClicksBeforeTheHandlerUnlessSoundsAreOff)
{
    test::FakePlugins plugins;
    TapSound::resetInstance();
    QStringList seen;
    int playedWhenHandled = -1;
    Keypad pad(
        [&](const QString &key) {
            seen << key;
            // The count is taken inside the handler: 1 proves that the click had sounded by then,
            // while a count taken afterwards could not show the order. The initial -1 means the
            // handler never ran.
            playedWhenHandled = int(plugins.audio->played.size());
        },
        Keypad::digitKeys());
    pad.resize(360, 300);
    QTest::mouseClick(pad.keyButton(QStringLiteral("7")), Qt::LeftButton);
    EXPECT_EQ(seen, QStringList{QStringLiteral("7")});
    EXPECT_EQ(playedWhenHandled, 1);

    TapSound::instance()->setEnabled(false);
    plugins.audio->played.clear();
    QTest::mouseClick(pad.keyButton(Back), Qt::LeftButton);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("7"), Back}));
    EXPECT_TRUE(plugins.audio->played.isEmpty());
    // The sound was switched off above, and the reset keeps that setting from reaching later
    // tests.
    TapSound::resetInstance();
}

TEST(TillDialogBlocks, ChipWrapsALongLabelAndAButtonWithoutActionIsInert)
{
    test::FakePlugins plugins;
    Chip shortChip(QStringLiteral("Сыр"), std::nullopt, false, {});
    Chip longChip(
        QStringLiteral("Двойная порция выдержанного сыра пармезан"), std::nullopt, false, {});
    EXPECT_EQ(shortChip.heightForWidth(120), 52);
    // At the same width of 120 the long label needs more height than the 52 of the short one, so
    // it wraps.
    EXPECT_GT(longChip.heightForWidth(120), shortChip.heightForWidth(120));
    EXPECT_GE(shortChip.sizeHint().width(), 96);

    int tapped = 0;
    Chip chip(QStringLiteral("Большой"), QStringLiteral("+50"), true, [&] { ++tapped; });
    chip.resize(140, 60);
    QTest::mouseClick(&chip, Qt::LeftButton);
    EXPECT_EQ(tapped, 1);

    int pressed = 0;
    KitButton *button = primaryButton(QStringLiteral("Готово"), {});
    button->resize(300, 60);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(pressed, 0);
    EXPECT_FALSE(button->isActionEnabled());
    // The button starts with an empty action and is disabled; giving it one later is enough to
    // make the next click count.
    setPrimaryAction(button, [&] { ++pressed; });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
    // The button was made without a parent, so the test deletes it. EXPECT checks do not leave the
    // test early, so this line is reached even when one fails.
    delete button;
}

} // namespace

namespace {

// The dialog's content is made inside the window, so it reads the window's language.
TEST_F(NumberPadDialog, ReadsTheLanguageOfTheWindowItOpensIn)
{
    // The scope has to exist before pickNumber builds the dialog. The title comes from the caller,
    // so only the Done label shows which language was read.
    test::TestLanguageScope language(navigator, QStringLiteral("en"));
    Pending<std::optional<qint64>> picked(pickNumber(root, QStringLiteral("Guests"), 2));
    auto *pad = inModal<NumberPad>();
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->doneButton()->label(), QStringLiteral("Done"));
    QTest::keyClick(pad, Qt::Key_Escape);
    ASSERT_TRUE(picked.wait());
}

} // namespace
