// The on-screen keyboard control and host: modes, the stored mode, focus tracking, typing into a
// field through its validator, the toggles, tap-outside, the floating toggle in dialogs.

#include "keyboard_toggle.h"
#include "kit_modal.h"
#include "navigator.h"
#include "virtual_keyboard.h"

#include "kit/keyboard_fixture.h"

#include <QIntValidator>
#include <QPointingDevice>
#include <QSignalSpy>

using namespace tovu;
using namespace std::chrono_literals;

namespace {

using KeyboardTest = test::KeyboardFixture;

TEST(KeyboardLoad, StoredModeIsReadByIndexAndOutOfRangeMeansAuto)
{
    // nullopt stands for a preference that was never written. 3 and -1 lie just past the two ends
    // of the valid indexes 0 to 2.
    const std::pair<std::optional<qint64>, KeyboardMode> cases[]
        = {{std::nullopt, KeyboardMode::Auto},
           {0, KeyboardMode::Auto},
           {1, KeyboardMode::Always},
           {2, KeyboardMode::Off},
           {3, KeyboardMode::Auto},
           {-1, KeyboardMode::Auto}};
    for (const auto &[stored, mode] : cases) {
        // A fresh set per row, so a value stored by the row before cannot leak into the one that
        // expects nothing stored.
        test::FakePlugins plugins;
        if (stored)
            plugins.preferences->setInt(QStringLiteral("tovu.keyboardMode"), *stored);
        // The control is a singleton; dropping it here makes instance() build one that has not
        // loaded a mode yet.
        VirtualKeyboard::resetForTests();
        VirtualKeyboard *kb = VirtualKeyboard::instance();
        QSignalSpy changed(kb, &VirtualKeyboard::changed);
        test::await(kb->load());
        EXPECT_EQ(kb->mode(), mode);
        EXPECT_EQ(kb->installed(), mode != KeyboardMode::Off);
        // One signal for every row, also where the loaded mode is the default, so listeners can
        // rely on hearing that loading is over.
        EXPECT_EQ(changed.count(), 1);
        // Dropped before the fake plugins of this row go out of scope, so the singleton does not
        // outlive them.
        VirtualKeyboard::resetForTests();
    }
}

TEST_F(KeyboardTest, SetModeStoresItsIndexAndOffHidesThePanel)
{
    VirtualKeyboard *kb = VirtualKeyboard::instance();
    focus(text);
    ASSERT_TRUE(kb->visible());
    // Awaited because setMode() is asynchronous; the stored index is read a few lines below.
    test::await(kb->setMode(KeyboardMode::Off));
    EXPECT_FALSE(kb->visible());
    EXPECT_FALSE(kb->installed());
    EXPECT_EQ(plugins.preferences->getInt(QStringLiteral("tovu.keyboardMode")), 2);
    EXPECT_FALSE(host->panel()->isVisible());
    // Off: the platform's own input is in charge, show() and the toggles do nothing.
    kb->show();
    EXPECT_FALSE(kb->visible());
    EXPECT_TRUE(textToggle->isHidden());
    focus(email);
    // While the mode is Off a focused field is not even attached, so there is no client.
    EXPECT_EQ(kb->client(), nullptr);
    test::await(kb->setMode(KeyboardMode::Always));
    EXPECT_EQ(plugins.preferences->getInt(QStringLiteral("tovu.keyboardMode")), 1);
    // The same mode again writes nothing.
    plugins.preferences->remove(QStringLiteral("tovu.keyboardMode"));
    // The key was removed just before, so any write by this call would bring it back and show up
    // in the next check.
    test::await(kb->setMode(KeyboardMode::Always));
    EXPECT_FALSE(plugins.preferences->contains(QStringLiteral("tovu.keyboardMode")));
}

TEST_F(KeyboardTest, FocusingAFieldAttachesItAndOpensThePanelBelowTheApp)
{
    VirtualKeyboard *kb = VirtualKeyboard::instance();
    // Taken while the panel is still hidden, as the full height to compare with.
    const int appHeight = host->appArea()->height();
    focus(text);
    EXPECT_EQ(kb->client(), text);
    EXPECT_TRUE(kb->visible());
    // The new split between panel and app area needs a pass of the event loop before the heights
    // can be read.
    QApplication::processEvents();
    EXPECT_TRUE(host->panel()->isVisible());
    EXPECT_EQ(host->panel()->height(), KeyboardPanel::Height);
    // The panel takes its height away from the app area and does not cover it.
    EXPECT_EQ(host->appArea()->height(), appHeight - KeyboardPanel::Height);
    // Leaving every field detaches and hides.
    text->clearFocus();
    EXPECT_EQ(kb->client(), nullptr);
    EXPECT_FALSE(kb->visible());
}

TEST_F(KeyboardTest, KeysTypeIntoTheFieldAsTheUserWould)
{
    focus(text);
    // QLineEdit emits textEdited for edits made as a user would and not for setText(), so the
    // count shows by which way the keys reach the field.
    QSignalSpy edited(text, &QLineEdit::textEdited);
    for (const char *k : {"п", "р", "и", "в", "е", "т"})
        press(QString::fromUtf8(k));
    press(QStringLiteral("space"));
    press(QStringLiteral("comma"));
    EXPECT_EQ(text->text(), QStringLiteral("привет ,"));
    // Six letters, a space and a comma: eight characters, one edit signal for each, with the caret
    // behind the last.
    EXPECT_EQ(text->cursorPosition(), 8);
    EXPECT_EQ(edited.count(), 8);
    press(QStringLiteral("backspace"));
    EXPECT_EQ(text->text(), QStringLiteral("привет "));
    // The caret is where the field has it.
    text->setCursorPosition(0);
    press(QStringLiteral("я"));
    EXPECT_EQ(text->text(), QStringLiteral("япривет "));
}

TEST_F(KeyboardTest, FieldValidatorRunsOnEveryKey)
{
    number->setValidator(new QIntValidator(0, 999, number));
    focus(number);
    ASSERT_TRUE(host->panel()->isNumberPad());
    for (const char *k : {"1", "2", "3", "4"})
        press(QString::fromLatin1(k));
    // With 0 to 999 allowed, "1234" is invalid, so the fourth key has to be refused and the text
    // left as it was.
    EXPECT_EQ(number->text(), QStringLiteral("123"));
    // The keyboard's own copy has to follow what the field accepted. Had it kept "1234", the next
    // backspace would start from the wrong text.
    EXPECT_EQ(VirtualKeyboard::instance()->value().text, QStringLiteral("123"));
    press(QStringLiteral("backspace"));
    EXPECT_EQ(number->text(), QStringLiteral("12"));
}

TEST_F(KeyboardTest, InsertAppendsWithoutSelectionAndReplacesASelectedRange)
{
    VirtualKeyboard *kb = VirtualKeyboard::instance();
    focus(text);
    text->setText(QStringLiteral("abc"));
    // A selection of -1, -1 means that no caret is known; the text then goes to the end, giving
    // "abcd".
    kb->setEditingState({QStringLiteral("abc"), -1, -1});
    kb->insertText(QStringLiteral("d"));
    EXPECT_EQ(text->text(), QStringLiteral("abcd"));
    // Start 1 and length 2 select "bc" in "abcd". The X replaces both, and the caret lands behind
    // it at 1 + 1 = 2.
    text->setSelection(1, 2);
    kb->insertText(QStringLiteral("X"));
    EXPECT_EQ(text->text(), QStringLiteral("aXd"));
    EXPECT_EQ(text->cursorPosition(), 2);
}

TEST_F(KeyboardTest, BackspaceTakesWholeCharactersAndSelectedRanges)
{
    VirtualKeyboard *kb = VirtualKeyboard::instance();
    focus(text);
    struct Case
    {
        QString text;
        // Positions count UTF-16 units, as QString does. Equal values mean a plain caret.
        int selStart, selEnd;
        QString after;
    };
    // Two units for one visible character, so "ok" plus this one has its end at 4. Removing a
    // single unit would leave half a pair behind.
    const QString thumbs = QString::fromUtf8("\xF0\x9F\x91\x8D"); // a surrogate pair
    // A letter and a combining accent, again two units that one backspace must take together.
    const QString accented = QStringLiteral("e") + QChar(0x0301);
    // Two emoji joined by a zero-width joiner: 2 + 1 + 2 = 5 units that show as one character.
    // Behind the "x" the caret is at 6, and one backspace has to go back to 1.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9");
    const Case cases[] = {
        {QStringLiteral("abc"), 0, 0, QStringLiteral("abc")}, // caret at 0: nothing
        {QStringLiteral("abc"), 3, 3, QStringLiteral("ab")},
        {QStringLiteral("abcdef"), 1, 4, QStringLiteral("aef")}, // the range only
        {QStringLiteral("ok") + thumbs, 4, 4, QStringLiteral("ok")},
        {QStringLiteral("caf") + accented, 5, 5, QStringLiteral("caf")},
        {QStringLiteral("x") + family,
         int(1 + family.size()),
         int(1 + family.size()),
         QStringLiteral("x")},
    };
    for (const Case &c : cases) {
        text->setText(c.text);
        if (c.selStart == c.selEnd)
            text->setCursorPosition(c.selStart);
        else
            text->setSelection(c.selStart, c.selEnd - c.selStart);
        kb->backspace();
        EXPECT_EQ(text->text(), c.after) << c.text.toStdString();
    }
}

TEST_F(KeyboardTest, AutoModeStopsOpeningAfterAPhysicalKeyUntilTheModeChanges)
{
    VirtualKeyboard *kb = VirtualKeyboard::instance();
    focus(text);
    ASSERT_TRUE(kb->visible());
    // Sent to the field directly and not through the panel, so it counts as a physical key: it
    // hides the panel and keeps it from opening by itself.
    QTest::keyClick(text, Qt::Key_A);
    EXPECT_TRUE(kb->physicalKeyboardUsed());
    EXPECT_FALSE(kb->visible());
    EXPECT_EQ(text->text(), QStringLiteral("a")); // the key still reached the field
    focus(email);
    EXPECT_FALSE(kb->visible());
    // Neither a new focus nor a click into the field may reopen the panel once a physical key has
    // been used.
    QTest::mouseClick(email, Qt::LeftButton);
    EXPECT_FALSE(kb->visible());
    // The toggles still open it.
    kb->toggle();
    EXPECT_TRUE(kb->visible());
    kb->toggle();
    // The detour over Always makes the return to Auto a real change, which is what clears the
    // physical-keyboard flag.
    test::await(kb->setMode(KeyboardMode::Always));
    test::await(kb->setMode(KeyboardMode::Auto));
    EXPECT_FALSE(kb->physicalKeyboardUsed());
    focus(text);
    EXPECT_TRUE(kb->visible());
    // Keys without a character do not count.
    QTest::keyClick(text, Qt::Key_Shift);
    QTest::keyClick(text, Qt::Key_Left);
    EXPECT_TRUE(kb->visible());
}

TEST_F(KeyboardTest, AlwaysModeIgnoresPhysicalKeys)
{
    VirtualKeyboard *kb = VirtualKeyboard::instance();
    test::await(kb->setMode(KeyboardMode::Always));
    focus(text);
    QTest::keyClick(text, Qt::Key_B);
    // Here the key must neither hide the panel nor set the flag.
    EXPECT_TRUE(kb->visible());
    EXPECT_FALSE(kb->physicalKeyboardUsed());
}

TEST_F(KeyboardTest, FieldWithoutKeyboardNeverOpensThePanel)
{
    VirtualKeyboard *kb = VirtualKeyboard::instance();
    focus(noKeyboard);
    // The field is attached like others; what differs is that the panel stays closed, even on an
    // explicit show().
    EXPECT_EQ(kb->client(), noKeyboard);
    EXPECT_FALSE(kb->visible());
    kb->show();
    EXPECT_FALSE(kb->visible());
}

TEST_F(KeyboardTest, AfterDetachThePanelStaysCharactersDoNothingAndActionHides)
{
    VirtualKeyboard *kb = VirtualKeyboard::instance();
    focus(text);
    text->setText(QStringLiteral("abc"));
    // Unlike losing the focus, which also hides the panel, a plain detach leaves it up with no
    // client. Keys then have no target and must do nothing.
    kb->detach(text);
    EXPECT_TRUE(kb->visible());
    press(QStringLiteral("ф"));
    EXPECT_EQ(text->text(), QStringLiteral("abc"));
    press(QStringLiteral("action"));
    EXPECT_FALSE(kb->visible());
}

TEST_F(KeyboardTest, ActionKeyMovesOnOrSubmits)
{
    VirtualKeyboard *kb = VirtualKeyboard::instance();
    setKeyboardInputAction(text, InputConfiguration::Action::Next);
    setKeyboardInputAction(email, InputConfiguration::Action::Search);
    focus(text);
    EXPECT_EQ(host->panel()->key(QStringLiteral("action"))->accessibleName(),
              QStringLiteral("Далее"));
    press(QStringLiteral("action"));
    EXPECT_FALSE(text->hasFocus());
    // Compared with Qt's own focus chain, so the check does not depend on the order in which the
    // fixture builds its fields.
    EXPECT_EQ(QApplication::focusWidget(), text->nextInFocusChain());

    // returnPressed stands for a submit as the application sees it. The action key must cause it
    // once and then give up the focus, which closes the panel.
    QSignalSpy submitted(email, &QLineEdit::returnPressed);
    focus(email);
    EXPECT_EQ(host->panel()->key(QStringLiteral("action"))->accessibleName(),
              QStringLiteral("Найти"));
    press(QStringLiteral("action"));
    EXPECT_EQ(submitted.count(), 1);
    EXPECT_FALSE(email->hasFocus());
    EXPECT_FALSE(kb->visible());
    // Typing by the panel is not a physical keyboard.
    EXPECT_FALSE(kb->physicalKeyboardUsed());
}

TEST_F(KeyboardTest, TogglesFollowTheKeyboard)
{
    VirtualKeyboard *kb = VirtualKeyboard::instance();
    EXPECT_EQ(barToggle->button(), nullptr); // no field, panel hidden
    EXPECT_FALSE(textToggle->isHidden());    // the text toggle shows without a field
    EXPECT_EQ(textToggle->label(), QStringLiteral("Экранная клавиатура"));
    focus(text);
    // The bar's button exists once a field is focused, and it also stays while the panel is
    // hidden: the pointer taken here is used again after the click that hides it.
    ASSERT_NE(barToggle->button(), nullptr);
    auto *bar = static_cast<BarButton *>(barToggle->button());
    EXPECT_EQ(bar->label(), QStringLiteral("Скрыть"));
    EXPECT_TRUE(bar->isSelected());
    EXPECT_EQ(textToggle->label(), QStringLiteral("Скрыть клавиатуру"));
    QTest::mouseClick(bar, Qt::LeftButton);
    EXPECT_FALSE(kb->visible());
    EXPECT_TRUE(text->hasFocus()); // pressing the toggle leaves the field focused
    EXPECT_EQ(bar->label(), QStringLiteral("Клавиатура"));
    EXPECT_FALSE(bar->isSelected());
    // Hidden by one toggle and opened by the other: both act on the same keyboard state.
    QTest::mouseClick(textToggle, Qt::LeftButton);
    EXPECT_TRUE(kb->visible());
    EXPECT_TRUE(text->hasFocus());
}

TEST_F(KeyboardTest, TouchOutsideKeepsTheFocusMouseClickRemovesIt)
{
    focus(text);
    ASSERT_TRUE(VirtualKeyboard::instance()->visible());
    QPointingDevice *finger = QTest::createTouchDevice();
    const QPoint empty = emptySpot();
    // The touch is delivered when the temporary sequence is destroyed at the end of the statement,
    // so press and release are two separate events.
    QTest::touchEvent(window.windowHandle(), finger).press(0, empty);
    QTest::touchEvent(window.windowHandle(), finger).release(0, empty);
    QApplication::processEvents();
    // A second round gives work queued by the first one a chance to run before the focus is
    // checked.
    QApplication::processEvents();
    EXPECT_TRUE(text->hasFocus());
    // A finger on a button that would take the focus leaves it in the field too.
    QTest::touchEvent(window.windowHandle(), finger).press(0, pushButtonCentre());
    QTest::touchEvent(window.windowHandle(), finger).release(0, pushButtonCentre());
    QApplication::processEvents();
    EXPECT_TRUE(text->hasFocus());
    // The button still got its click, so keeping the focus must not swallow the touch.
    EXPECT_EQ(pushClicks, 1);

    // The same spot as the finger used, so the kind of pointer is what makes the difference.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, empty);
    QApplication::processEvents();
    EXPECT_FALSE(text->hasFocus());
    EXPECT_FALSE(VirtualKeyboard::instance()->visible());
}

TEST_F(KeyboardTest, FloatingToggleShowsForAFieldInADialogOnly)
{
    VirtualKeyboard *kb = VirtualKeyboard::instance();
    focus(text);
    // Hidden by hand with a field focused, the state in which the floating toggle would show if
    // the field were in a dialog.
    kb->toggle(); // hidden by hand
    QApplication::processEvents();
    EXPECT_FALSE(host->floatingToggleShown());
    // The page's bar has a toggle of its own.
    auto *barToggle = new KeyboardToggleButton(false, page);
    page->layout()->addWidget(barToggle);
    QApplication::processEvents();
    ASSERT_NE(barToggle->button(), nullptr);

    // Becomes null when the field is deleted, so no dangling pointer remains after the dialog
    // closes.
    QPointer<QLineEdit> dialogField;
    bool done = false;
    auto open = [&]() -> QCoro::Task<> {
        co_await showCenteredModalAny(
            page,
            [&dialogField](QWidget *) {
                dialogField = new QLineEdit;
                return dialogField.data();
            },
            400);
        done = true;
    };
    // The coroutine starts at once and runs up to its first wait, so the field exists when the
    // call returns. The coroutine uses locals by reference, so the test must see it finish.
    open();
    ASSERT_TRUE(dialogField);
    focus(dialogField);
    kb->toggle(); // the panel opened with the focus; hide it again
    ASSERT_FALSE(kb->visible());
    QApplication::processEvents();
    ASSERT_TRUE(host->floatingToggleShown());
    const QRect toggle = host->floatingToggle()->geometry();
    const QRect area = host->appArea()->geometry();
    // Both values are inclusive QRect edges, so the margin of 8 needs no correction by one. At the
    // bottom the toggle sits flush with the app area.
    EXPECT_EQ(toggle.right(), area.right() - 8);
    EXPECT_EQ(toggle.bottom(), area.bottom());
    EXPECT_EQ(toggle.height(), 64);
    // One keyboard button on the screen: the bar's gives way under the dialog.
    EXPECT_EQ(barToggle->button(), nullptr);
    // The panel shown: no floating toggle, the bar's is back.
    kb->toggle();
    QApplication::processEvents();
    EXPECT_FALSE(host->floatingToggleShown());
    EXPECT_NE(barToggle->button(), nullptr);
    // Hidden again, so that in the next part the field's type alone can keep the floating toggle
    // away.
    kb->toggle();
    // A field without a keyboard in the dialog does not count.
    setKeyboardInputType(dialogField, InputConfiguration::Type::None);
    dialogField->clearFocus();
    // The field gives up the focus and takes it again so that it is attached anew with the changed
    // type.
    focus(dialogField);
    QApplication::processEvents();
    EXPECT_FALSE(host->floatingToggleShown());
    navigator->pop();
    // Waits for the coroutine to resume after the pop, because it still writes to done.
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
}

} // namespace
