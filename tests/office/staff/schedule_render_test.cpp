// The work schedule's grid at phone and desktop width, the shift dialog with its next-day note,
// the day's attendance and both of its forms, built against the in-process stand-in in Russian
// and in Arabic, saved as PNG files under the test artifacts and checked for what a person must
// see; then a language switch on the built screens and a first load that fails.

#include "api/api_test_fixture.h"
#include "screen_checks.h"

#include "attendance_screen.h"
#include "day_keys.h"
#include "i18n/attendance_l10n.h"
#include "i18n/schedule_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "office_api.h"
#include "office_report_kit.h"
#include "schedule_screen.h"
#include "screen_host.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::object;

namespace {

// Read as UTF-8 so that the Cyrillic notes and the en dash in the expected times survive.
QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// The staff.manage permission is what this user brings to the screens. The same id is passed as
// the acting user when the tests store shifts and attendance directly.
RosterUser head()
{
    RosterUser u;
    u.id = qs("u-head");
    u.name = qs("Sevara");
    u.role = qs("manager");
    u.permissions << qs("staff.manage");
    return u;
}

// Accent-blue ink (an outlined button's label and frame) in the widget's area of the picture.
int blueIn(const QImage &image, const QWidget *w, const QWidget *window)
{
    // The widget's place is converted to the window's coordinates because the picture is of the
    // whole window. The loops clip it to the image, so a widget partly outside is counted only
    // where it can be seen.
    const QRect area(w->mapTo(window, QPoint()), w->size());
    int n = 0;
    for (int y = std::max(0, area.top()); y <= area.bottom() && y < image.height(); ++y)
        for (int x = std::max(0, area.left()); x <= area.right() && x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The accent colour 0A84FF has blue 255 and red 10 and counts. White has red 255, and
            // the grey AEAEB2 has red 174, so neither does.
            n += qBlue(p) > 180 && qRed(p) < 90;
        }
    return n;
}

// One run of the suite: the language code also ends the picture and test names, and the direction
// decides on which side the names column is looked for.
struct RenderLanguage
{
    const char *code;
    Qt::LayoutDirection direction;
};

class ScheduleRender : public ApiFixture, public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    QImage shot(ScreenHost &host, const QString &name)
    {
        // The condition never holds, so this simply lets the event loop run for 80 ms and pending
        // paints finish before the picture is taken.
        waitUntil([] { return false; }, 80ms);
        QDir().mkpath(artifactsDir());
        const QImage image = host.window()->grab().toImage();
        // The language is part of the name, as in schedule_grid_phone_ru.png, so the two runs do
        // not overwrite each other. EXPECT lets the checks go on if the file cannot be written.
        EXPECT_TRUE(image.save(
            artifactsDir() + QStringLiteral("/schedule_%1_%2.png").arg(name, qs(GetParam().code))));
        return image;
    }

    void plan(const char *userId, int day, int startHour, int hours, std::optional<QString> note)
    {
        const OfficeApi office(TovuApi(server.locationId()));
        const QDateTime start = tashkentDayStart(addDayKeys(monday, day)).addSecs(startHour * 3600);
        test::await(office.createScheduleShift(
            qs("u-head"), qs(userId), start, start.addSecs(hours * 3600), std::move(note)));
    }

    int rowOf(ScheduleScreen *screen, const char *userId)
    {
        const QList<schedule::Member> &staff = screen->grid()->data().staff;
        for (int i = 0; i < staff.size(); ++i)
            if (staff.at(i).id == qs(userId))
                return i;
        return -1;
    }

    // Worked out anew for each test from the current instant, so the planned shifts fall in the
    // week that the screen opens with.
    QString monday = schedule::mondayOfKey(schedule::todayKey(currentInstant()));
};

} // namespace

TEST_P(ScheduleRender, TheGridAndTheShiftDialogReadInTheirLanguage)
{
    const RenderLanguage lang = GetParam();
    const ScheduleL &t = scheduleL(qs(lang.code));
    plan("u-cook", 0, 22, 8, qs("Замена"));
    // Three shifts on Tuesday, 08:00 to 11:00, 12:00 to 15:00 and 16:00 to 19:00, stack three
    // chips in one cell and make the waiter's row the tall one.
    for (int i = 0; i < 3; ++i)
        plan("u-waiter", 1, 8 + 4 * i, 3, std::nullopt);
    for (const QSize size : {QSize(390, 844), QSize(1280, 800)}) {
        const bool phone = size.width() < 600;
        // Each size gets a host of its own, so the screen is built at that width and not resized
        // into it.
        ScreenHost host({.size = size,
                         .language = qs(lang.code),
                         .direction = lang.direction,
                         .formatsInItsLanguage = true});
        host.show(new QWidget);
        auto *screen = new ScheduleScreen(TovuApi(server.locationId()), head());
        host.navigator()->pushPage(screen);
        ASSERT_TRUE(waitUntil([&] { return screen->grid() && !screen->state()->loading(); }));
        settle();
        const QString name = phone ? qs("grid_phone") : qs("grid_desktop");
        // The picture is taken before the checks, because the ink counts below read its pixels
        // while the other checks ask the widgets.
        const QImage image = shot(host, name);
        ScheduleGrid *grid = screen->grid();
        EXPECT_EQ(grid->columns().name, phone ? 112 : 168);
        EXPECT_EQ(screen->rangeLabel(), schedule::rangeText(monday));
        const QStringList texts = shownTexts(screen);
        EXPECT_TRUE(texts.contains(t.workSchedule));
        EXPECT_TRUE(texts.contains(schedule::rangeText(monday)));
        EXPECT_EQ(static_cast<KitButton *>(screen->todayButton())->label(), t.today);
        EXPECT_GT(blueIn(image, screen->todayButton(), host.window()), 20) << "its label in blue";
        // Eight pixels are taken off the left and right of the window. A toolbar that did not wrap
        // on the phone would push the button past them.
        EXPECT_TRUE(host.window()
                        ->rect()
                        .adjusted(8, 0, -8, 0)
                        .contains(QRect(screen->todayButton()->mapTo(host.window(), QPoint()),
                                        screen->todayButton()->size())))
            << "the toolbar wraps inside its margins";
        EXPECT_TRUE(grid->isVisible());
        expectInside(screen, host.window());
        // targetRect answers in the viewport's coordinates. This rectangle gives the offset that
        // moves its results into the picture.
        const QRect gridArea(grid->viewport()->mapTo(host.window(), QPoint()),
                             grid->viewport()->size());
        EXPECT_TRUE(host.window()->rect().contains(gridArea));

        // The night shift's chip under Monday reads its times; the busy row is 130 px high.
        const int cook = rowOf(screen, "u-cook");
        const int waiter = rowOf(screen, "u-waiter");
        ASSERT_GE(cook, 0);
        ASSERT_GE(waiter, 0);
        const QString cell = schedule::cellKey(qs("u-cook"), monday);
        // Stops the test unless the cell holds exactly one shift, since the next lines read the
        // first one.
        ASSERT_EQ(grid->data().cells.value(cell).size(), 1);
        EXPECT_EQ(schedule::chipText(grid->data().cells.value(cell).first()),
                  qs("22:00\u201306:00"));
        const QRect chip = grid->targetRect(cook, 0, 0).translated(gridArea.topLeft());
        EXPECT_GT(inkIn(image, chip), 20) << "the chip's times are drawn";
        // The area for a new shift starts below the chips. With three of them it lies 3 * 30 - 2 =
        // 88 px under the top of the first chip.
        EXPECT_EQ(grid->targetRect(waiter, 1, -1).top() - grid->targetRect(waiter, 1, 0).top(),
                  3 * 30 - 2);
        // The header's weekday names and the names of the column that stays.
        const int nameX = lang.direction == Qt::RightToLeft
                              ? gridArea.right() - grid->columns().name
                              : gridArea.left();
        EXPECT_GT(inkIn(image, QRect(nameX, gridArea.top(), grid->columns().name, 48)), 20)
            << "the Staff title";
        // The header takes the top 48 px, so the names are looked for in the 100 px under it.
        EXPECT_GT(inkIn(image, QRect(nameX, gridArea.top() + 48, grid->columns().name, 100)), 40)
            << "member names";
        // Seven days do not fit beside the names at 390 px, so there must be something to scroll.
        // The phone pass ends here; the dialog and the language switch are checked at desktop size
        // only.
        if (phone) {
            EXPECT_GT(grid->horizontalScrollBar()->maximum(), 0) << "the days scroll sideways";
            continue;
        }

        // The shift dialog of the night shift, with its next-day note.
        const schedule::Member member = grid->data().staff.at(cook);
        // The dialog is opened through the screen's own call and not by a click; the end-to-end
        // test covers the taps.
        screen->edit(member, monday, grid->data().cells.value(cell).first());
        ShiftDialogView *dialog = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] { return (dialog = host.window()->findChild<ShiftDialogView *>()) != nullptr; }));
        settle();
        const QImage dialogShot = shot(host, qs("dialog"));
        EXPECT_TRUE(dialog->nextDayNoteShown());
        EXPECT_EQ(dialog->startField()->value(), qs("22:00"));
        EXPECT_EQ(dialog->endField()->value(), qs("06:00"));
        EXPECT_EQ(dialog->noteField()->text(), qs("Замена"));
        const QStringList dialogTexts = shownTexts(dialog);
        for (const QString &text : {t.start, t.end, t.note, t.endsNextDay})
            EXPECT_TRUE(dialogTexts.contains(text)) << text.toStdString();
        EXPECT_GT(ink(dialogShot, dialog->startField(), host.window()), 10);
        expectInside(dialog, host.window());
        // 23:00 is later than the 22:00 start, so the shift now ends on the same day and the note
        // has to go at once, without saving.
        dialog->setEnd(QTime(23, 0));
        EXPECT_FALSE(dialog->nextDayNoteShown());
        closeModal(dialog);
        ASSERT_TRUE(
            waitUntil([&] { return host.window()->findChild<ShiftDialogView *>() == nullptr; }));

        // A language switch on the built screen re-reads its texts.
        host.setLanguage(qs("en"));
        settle();
        EXPECT_TRUE(shownTexts(screen).contains(qs("Work schedule")));
        EXPECT_EQ(static_cast<KitButton *>(screen->todayButton())->label(), qs("Today"));
        // The grid is asked for again because the switch may have rebuilt it; the pointer taken
        // before it is not used any more.
        ASSERT_NE(screen->grid(), nullptr);
        EXPECT_EQ(screen->grid()->data().staffTitle, qs("Staff"));
        EXPECT_EQ(screen->grid()->data().weekdays.first(), qs("Mon"));
    }
}

TEST_P(ScheduleRender, AFailedFirstLoadIsTheErrorViewWithItsRetry)
{
    const RenderLanguage lang = GetParam();
    const ScheduleL &t = scheduleL(qs(lang.code));
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    host.show(new QWidget);
    // Set before the screen is built, so that its first load is the request that gets the 502. The
    // body holds no message, so the text for a lost connection is expected.
    answerOnce(qs("GET"), qs("/api/pos/:locationId/schedule"), 502, QByteArray("{}"));
    auto *screen = new ScheduleScreen(TovuApi(server.locationId()), head());
    host.navigator()->pushPage(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->state()->error().has_value(); }));
    settle();
    auto *error = screen->findChild<OfficeLoadError *>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message()->text(), t.noConnection);
    ASSERT_NE(error->retryButton(), nullptr);
    error->retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->grid() != nullptr; }));
}

TEST_P(ScheduleRender, TheDaysAttendanceAndItsFormsReadInTheirLanguage)
{
    const RenderLanguage lang = GetParam();
    const AttendanceL &t = attendanceL(qs(lang.code));
    const TovuApi api(server.locationId());
    // The local date is used because attendance is kept as wall-clock time without a zone.
    const QDate today = QDateTime::currentDateTime().date();
    // One closed and one open entry cover both kinds of row: 08:00 to 17:30 for the waiter, and
    // 22:00 without an end for the cook. Both are stored before the screen loads.
    test::await(api.addAttendance(qs("u-head"),
                                  attendance::wallClock(today, QTime(8, 0)),
                                  attendance::wallClock(today, QTime(17, 30)),
                                  qs("u-waiter")));
    test::await(api.addAttendance(
        qs("u-head"), attendance::wallClock(today, QTime(22, 0)), std::nullopt, qs("u-cook")));

    ScreenHost host({.size = {1280, 800},
                     .language = qs(lang.code),
                     .direction = lang.direction,
                     .formatsInItsLanguage = true});
    host.show(new QWidget);
    auto *screen = new AttendanceScreen(api, head());
    host.navigator()->pushPage(screen);
    ASSERT_TRUE(waitUntil([&] {
        return screen->list() && screen->list()->rowCount() == 2 && screen->state()->canAdd();
    }));
    settle();
    const QImage list = shot(host, qs("attendance"));
    EXPECT_EQ(screen->dayText(), attendance::dayLabel(today));
    EXPECT_TRUE(shownTexts(screen).contains(t.attendance));
    AttendanceList *rows = screen->list();
    QStringList lines;
    for (int i = 0; i < rows->rowCount(); ++i) {
        const attendance::Entry &e = rows->entries().at(i);
        lines << rows->timeText(i);
        // The colour tells the two apart: grey for a closed entry and blue for one that is still
        // open.
        EXPECT_EQ(AttendanceList::timeColor(e), e.out ? QColor(0xFFAEAEB2) : QColor(0xFF0A84FF));
        // An empty rectangle means that the row has no such button. Close depends on the missing
        // end, while Delete is there for both rows.
        EXPECT_EQ(rows->closeRect(i).isEmpty(), e.out.has_value()) << "Close only while open";
        EXPECT_FALSE(rows->deleteRect(i).isEmpty());
        const QRect area
            = rows->rowRect(i).translated(rows->viewport()->mapTo(host.window(), QPoint()));
        EXPECT_TRUE(host.window()->rect().contains(area));
        EXPECT_GT(inkIn(list, area), 60) << "the row's texts are drawn";
    }
    // The lines are gathered first and then searched, so the test does not depend on the order of
    // the rows.
    EXPECT_TRUE(lines.contains(qs("08:00 \u2013 17:30")));
    EXPECT_TRUE(lines.contains(qs("22:00 \u2013 ") + t.notClosedYet));
    EXPECT_TRUE(screen->addButton()->isButtonEnabled());
    expectInside(screen, host.window());

    // The edit form of the closed entry; clearing its clock-out.
    attendance::Entry closed;
    // Only the waiter's entry has an end, so this finds the one from 08:00 to 17:30, and opening
    // its end below is valid.
    for (const attendance::Entry &e : *screen->state()->entries())
        if (e.out)
            closed = e;
    screen->editEntry(closed);
    AttendanceFormView *form = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (form = host.window()->findChild<AttendanceFormView *>()) != nullptr; }));
    settle();
    const QImage edit = shot(host, qs("attendance_edit"));
    EXPECT_EQ(form->inField()->value(), attendance::dateTimeLabel(closed.in));
    EXPECT_EQ(form->outField()->value(), attendance::dateTimeLabel(*closed.out));
    EXPECT_TRUE(form->clearOutButton()->isVisible());
    for (const QString &text : {t.clockedIn, t.clockedOut})
        EXPECT_TRUE(shownTexts(form).contains(text)) << text.toStdString();
    EXPECT_GT(ink(edit, form->inField(), host.window()), 10);
    expectInside(form, host.window());
    // Clearing has to reach both the field's text and the result that would be saved. The form is
    // then closed without saving, so the stored entry keeps its end.
    static_cast<QAbstractButton *>(form->clearOutButton())->click();
    EXPECT_EQ(form->outField()->value(), t.notClosedYet);
    EXPECT_FALSE(form->result().out);
    closeModal(form);
    // The next search takes whichever form it finds first, so the old one must be gone before the
    // new one is opened.
    ASSERT_TRUE(
        waitUntil([&] { return host.window()->findChild<AttendanceFormView *>() == nullptr; }));

    // The new-entry form: the first member, 09:00 on the day, no clock-out.
    screen->addEntry();
    ASSERT_TRUE(waitUntil(
        [&] { return (form = host.window()->findChild<AttendanceFormView *>()) != nullptr; }));
    settle();
    const QImage fresh = shot(host, qs("attendance_new"));
    ASSERT_NE(form->employeeField(), nullptr);
    EXPECT_EQ(form->employeeField()->currentIndex(), 0);
    EXPECT_FALSE(form->userId().isEmpty());
    // The new entry starts at 09:00 on the day shown and not at the current time, which keeps the
    // expected text fixed.
    EXPECT_EQ(form->inField()->value(), attendance::dayLabel(today) + qs(" 09:00"));
    EXPECT_EQ(form->outField()->value(), t.notClosedYet);
    EXPECT_TRUE(shownTexts(form).contains(t.employee));
    EXPECT_GT(ink(fresh, form->employeeField(), host.window()), 10);
    expectInside(form, host.window());
    closeModal(form);
    ASSERT_TRUE(
        waitUntil([&] { return host.window()->findChild<AttendanceFormView *>() == nullptr; }));

    // A language switch on the built screen re-reads its texts.
    host.setLanguage(qs("en"));
    settle();
    EXPECT_TRUE(shownTexts(screen).contains(qs("Attendance")));
    // Asked for again after the switch, as the list may have been rebuilt. The times stay the
    // same, and the words for the open end must now be English.
    ASSERT_NE(screen->list(), nullptr);
    QStringList english;
    for (int i = 0; i < screen->list()->rowCount(); ++i)
        english << screen->list()->timeText(i);
    EXPECT_TRUE(english.contains(qs("22:00 \u2013 Not closed yet")));
}

// One language for each reading direction. The last argument ends the test names with the code,
// such as "ru", where GoogleTest would otherwise put a number; such names may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Languages,
                         ScheduleRender,
                         ::testing::Values(RenderLanguage{"ru", Qt::LeftToRight},
                                           RenderLanguage{"ar", Qt::RightToLeft}),
                         [](const auto &info) { return std::string(info.param.code); });
