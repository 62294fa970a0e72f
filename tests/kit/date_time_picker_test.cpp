// The date step and the time step of the touch forms' pickers, each alone: where they open, what
// choosing gives and what dismissing gives.

#include "date_time_picker.h"

#include "i18n/general_l10n.h"
#include "kit_widgets.h"
#include "navigator.h"

#include "screen_host.h"
#include "test_support.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

using namespace tovu;

namespace {

using test::Pending;

// The ways a picker step can end. Close and Escape are both dismissals and must give the same
// empty result, so the tests run one loop over all three.
enum class Answer { Choose, Close, Escape };

// Holds a screen with an empty root widget, over which the pickers open as modals of the screen's
// navigator.
class PickerStep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        screen = std::make_unique<test::ScreenHost>(test::ScreenHost::Options{.size = {1000, 700}});
        root = new QWidget;
        screen->show(root);
    }
    // The screen goes before the fixture does. After this, root must not be used.
    void TearDown() override { screen.reset(); }

    Navigator *navigator() const { return screen->navigator(); }
    // Closes the top picker without a choice.
    void dismiss(Answer answer)
    {
        // The key is sent straight to the top modal, so a picker must already be open when this is
        // called.
        if (answer == Answer::Close)
            QTest::mouseClick(screen->inModal(QStringLiteral("tovuModalClose")), Qt::LeftButton);
        else
            QTest::keyClick(navigator()->topModal(), Qt::Key_Escape);
    }
    KitButton *doneButton() const
    {
        // Finds the button by its label in the current language, so the test holds in any
        // language. Gives null when no label matches, which callers must check before clicking.
        for (KitButton *b : navigator()->topModal()->findChildren<KitButton *>())
            if (b->label() == generalL(root).done)
                return b;
        return nullptr;
    }

    std::unique_ptr<test::ScreenHost> screen;
    QWidget *root = nullptr;
};

TEST_F(PickerStep, DateOpensAtTheInitialDateWithinTheRangeAndGivesTheChosenDay)
{
    const QDate first(2026, 1, 1);
    const QDate last(2027, 1, 1);
    const QDate initial(2026, 3, 5);
    const QDate chosen(2026, 3, 17);
    for (const Answer answer : {Answer::Choose, Answer::Close, Answer::Escape}) {
        // Each round opens a new picker and ends it in another way.
        Pending<std::optional<QDate>> picked(pickDate(root, initial, first, last));
        ASSERT_TRUE(test::waitUntil(
            [&] { return screen->inModal<QCalendarWidget>(QStringLiteral("formCalendar")); }));
        auto *calendar = screen->inModal<QCalendarWidget>(QStringLiteral("formCalendar"));
        EXPECT_EQ(calendar->selectedDate(), initial);
        EXPECT_EQ(calendar->minimumDate(), first);
        EXPECT_EQ(calendar->maximumDate(), last);
        // Emitting the calendar's own signal stands for a tap on 17 March, without having to work
        // out where that cell is drawn.
        if (answer == Answer::Choose)
            emit calendar->clicked(chosen);
        else
            dismiss(answer);
        ASSERT_TRUE(picked.wait()) << int(answer);
        // The value can be read only once wait() has succeeded. What it holds is itself optional:
        // a date for a choice, nullopt for a dismissal.
        EXPECT_EQ(*picked.value,
                  answer == Answer::Choose ? std::optional<QDate>(chosen) : std::nullopt)
            << int(answer);
        // A modal left open here would be found by the next round in place of its own.
        EXPECT_EQ(navigator()->modalCount(), 0);
    }
}

TEST_F(PickerStep, DateTakesTheKeyboardsChoice)
{
    Pending<std::optional<QDate>> picked(
        pickDate(root, QDate(2026, 3, 5), QDate(2026, 1, 1), QDate(2026, 12, 31)));
    ASSERT_TRUE(test::waitUntil(
        [&] { return screen->inModal<QCalendarWidget>(QStringLiteral("formCalendar")); }));
    auto *calendar = screen->inModal<QCalendarWidget>(QStringLiteral("formCalendar"));
    // This is the object name Qt gives the table inside QCalendarWidget. The table handles the
    // arrow keys, so focus and keys go there.
    auto *grid = calendar->findChild<QWidget *>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(grid, nullptr);
    grid->setFocus();
    // Right moves the selection from 5 to 6 March, and Return confirms it.
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(picked.wait());
    EXPECT_EQ(*picked.value, std::optional<QDate>(QDate(2026, 3, 6)));
}

TEST_F(PickerStep, TimeOpensAtTheInitialMinuteAndGivesWholeMinutes)
{
    for (const Answer answer : {Answer::Choose, Answer::Close, Answer::Escape}) {
        // The 42 seconds are dropped on opening: 09:07:42 shows as 09:07.
        Pending<std::optional<QTime>> picked(pickTime(root, QTime(9, 7, 42)));
        ASSERT_TRUE(test::waitUntil(
            [&] { return screen->inModal<QTimeEdit>(QStringLiteral("formTime")); }));
        auto *edit = screen->inModal<QTimeEdit>(QStringLiteral("formTime"));
        EXPECT_EQ(edit->time(), QTime(9, 7));
        EXPECT_EQ(edit->text(), QStringLiteral("09:07"));
        if (answer == Answer::Choose) {
            // Setting the time only changes the field. The picker gives its answer when the done
            // button is clicked.
            edit->setTime(QTime(18, 30));
            ASSERT_NE(doneButton(), nullptr);
            QTest::mouseClick(doneButton(), Qt::LeftButton);
        } else {
            dismiss(answer);
        }
        ASSERT_TRUE(picked.wait()) << int(answer);
        EXPECT_EQ(*picked.value,
                  answer == Answer::Choose ? std::optional<QTime>(QTime(18, 30)) : std::nullopt)
            << int(answer);
        EXPECT_EQ(navigator()->modalCount(), 0);
    }
}

} // namespace
