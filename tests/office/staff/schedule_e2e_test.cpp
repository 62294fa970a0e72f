// The work schedule and the attendance through the real root view against the in-process
// stand-in: the manager's PIN, a night shift planned in an empty Monday cell through the time
// pickers, held as UTC instants and shown under Monday, changed and deleted; then an attendance
// entry added with its zoneless time, closed and deleted after the question.

#include "screen_checks.h"
#include "staff_flow.h"

#include "attendance_screen.h"
#include "day_keys.h"
#include "i18n/attendance_l10n.h"
#include "i18n/cabinet_l10n.h"
#include "i18n/general_l10n.h"
#include "i18n/schedule_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "schedule_screen.h"

#include <QLineEdit>
#include <QTimeEdit>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::object;

namespace {

class ScheduleFlow : public StaffFlow
{
protected:
    // The modal's button of that name, once it shows.
    KitButton *modalButton(const char *name)
    {
        // Looked up afresh on each poll, since the modal may open, or give way to the
        // confirmation, only after the call. When the time runs out, the last lookup is returned
        // as it stands.
        KitButton *button = nullptr;
        waitUntil(
            [&] {
                button = inModal<KitButton>(str(name));
                return button && button->isVisible();
            },
            10s);
        return button;
    }

    // Picks a time through the time picker opened by `field`.
    void pickTime(OfficePickerField *field, QTime time)
    {
        // The picker opens as a second modal above the shift dialog. The modal on top is
        // remembered so that a different one means the picker is open, and the same one again
        // means it has closed.
        QWidget *before = topModal();
        static_cast<QAbstractButton *>(field)->click();
        QTimeEdit *edit = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                edit = topModal() != before ? inModal<QTimeEdit>(str("formTime")) : nullptr;
                return edit != nullptr;
            },
            10s));
        edit->setTime(time);
        KitButton *done = nullptr;
        // The Done button is found by its label, taken from the texts that apply to the edit, so
        // the search does not depend on the language.
        for (KitButton *b : topModal()->findChildren<KitButton *>())
            if (b->label() == generalL(edit).done)
                done = b;
        ASSERT_NE(done, nullptr);
        done->click();
        ASSERT_TRUE(waitUntil([&] { return topModal() == before; }, 10s));
        // The closed picker alone is not enough; the field must also show the new time before the
        // next step relies on it.
        ASSERT_TRUE(waitUntil([&] { return field->value() == time.toString(str("HH:mm")); }, 10s));
    }

    // The column is always 0, the Monday. A shift of -1 is the area that adds a new shift, and 0
    // is the first chip in the cell.
    void tapCell(ScheduleScreen *screen, int row, int shift)
    {
        ScheduleGrid *grid = screen->grid();
        const QRect target = grid->targetRect(row, 0, shift);
        // A target scrolled out of the viewport would send the click to the wrong place, so this
        // stops the test first.
        ASSERT_TRUE(grid->viewport()->rect().contains(target.center()));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, target.center());
    }

    // The member's shift that starts on the Monday shown.
    const object *storedShift(const QString &userId)
    {
        const QDateTime dayStart = tashkentDayStart(monday);
        for (const auto &v : server.state().at("office").at("schedule").as_array()) {
            const object &shift = v.as_object();
            const QDateTime start = QDateTime::fromString(
                json::optionalString(shift, "startAt").value_or(QString()), Qt::ISODateWithMs);
            if (json::optionalString(shift, "userId") == userId && start >= dayStart
                && start < dayStart.addDays(1))
                return &shift;
        }
        return nullptr;
    }

    // Set by the test from the first day the screen shows. storedShift() needs it, so it must be
    // filled before the first call.
    QString monday;
};

} // namespace

TEST_F(ScheduleFlow, ANightShiftPlannedChangedAndDeletedThenAnAttendanceEntry)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    typePin(str("2222"));
    ASSERT_TRUE(waitUntil([this] { return landedAs(str("Aziz")); }, 20s))
        << pinStatus().toStdString();

    ASSERT_NO_FATAL_FAILURE(openTile(cabinetL(top()).tileWorkSchedule));
    // Until the tile has opened the screen, topAs gives null, and the grid exists only after the
    // load, so all three are polled together.
    ASSERT_TRUE(waitUntil(
        [&] {
            auto *s = topAs<ScheduleScreen>();
            return s && s->grid() && !s->state()->loading();
        },
        20s));
    ScheduleScreen *screen = topAs<ScheduleScreen>();
    settle();
    monday = screen->state()->days().first();
    const QList<schedule::Member> staff = screen->grid()->data().staff;
    int row = -1;
    // The grid addresses its cells by row number, so the member's id is turned into an index
    // first.
    for (int i = 0; i < staff.size(); ++i)
        if (staff.at(i).id == str("u-cook"))
            row = i;
    ASSERT_GE(row, 0);
    const QString cell = schedule::cellKey(str("u-cook"), monday);
    // The rest of the test takes the first shift in this cell as its own, which holds only if the
    // cell starts empty.
    ASSERT_FALSE(screen->state()->cells().contains(cell)) << "an empty Monday cell";

    // 22:00 to 06:00 through the pickers: the dialog tells that it ends the next day.
    ASSERT_NO_FATAL_FAILURE(tapCell(screen, row, -1));
    ShiftDialogView *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = inModal<ShiftDialogView>()) != nullptr; }, 10s));
    settle();
    // The end, 06:00, is earlier than the start, 22:00, and is therefore read as the next morning.
    // This is what brings up the note checked below.
    ASSERT_NO_FATAL_FAILURE(pickTime(dialog->startField(), QTime(22, 0)));
    ASSERT_NO_FATAL_FAILURE(pickTime(dialog->endField(), QTime(6, 0)));
    EXPECT_EQ(dialog->startField()->value(), str("22:00"));
    EXPECT_TRUE(dialog->nextDayNoteShown());
    modalButton("tovuDialogMain")->click();
    ASSERT_TRUE(waitUntil([&] { return storedShift(str("u-cook")) != nullptr; }, 20s));
    const object held = *storedShift(str("u-cook"));
    const QDateTime dayStart = tashkentDayStart(monday);
    // The end is counted from Monday's start as well: 30 hours is 06:00 on Tuesday. Tashkent is
    // five hours ahead of UTC, so the stored instants are 17:00 on Monday and 01:00 on Tuesday.
    EXPECT_EQ(held.at("startAt"),
              json::jstr(dayStart.addSecs(22 * 3600).toString(Qt::ISODateWithMs)));
    EXPECT_EQ(held.at("endAt"),
              json::jstr(dayStart.addSecs(30 * 3600).toString(Qt::ISODateWithMs)));
    // The server has the shift before the screen does. The next tap needs the chip, so the test
    // also waits for the reload.
    ASSERT_TRUE(waitUntil(
        [&] { return screen->state()->cells().contains(cell) && !screen->state()->loading(); },
        20s));
    EXPECT_EQ(schedule::chipText(screen->state()->cells().value(cell).first()),
              str("22:00\u201306:00"));
    settle();

    // Edit it: a note.
    ASSERT_NO_FATAL_FAILURE(tapCell(screen, row, 0));
    ASSERT_TRUE(waitUntil([&] { return (dialog = inModal<ShiftDialogView>()) != nullptr; }, 10s));
    settle();
    // A filled start time shows that the tap on the chip opened the stored shift and not an empty
    // form.
    EXPECT_EQ(dialog->startField()->value(), str("22:00"));
    QTest::keyClicks(dialog->noteField(), str("covering"));
    modalButton("tovuDialogMain")->click();
    ASSERT_TRUE(waitUntil(
        [&] {
            const object *s = storedShift(str("u-cook"));
            // The key is tested first because at() throws when a shift has no note.
            return s && s->contains("note") && s->at("note") == "covering";
        },
        20s));
    ASSERT_TRUE(waitUntil(
        [&] {
            return !screen->state()->loading() && screen->state()->cells().contains(cell)
                   && screen->state()->cells().value(cell).first().note == str("covering");
        },
        20s));
    settle();

    // Delete it after the question.
    ASSERT_NO_FATAL_FAILURE(tapCell(screen, row, 0));
    ASSERT_TRUE(waitUntil([&] { return inModal<ShiftDialogView>() != nullptr; }, 10s));
    settle();
    modalButton("tovuDialogDelete")->click();
    // Delete opens a confirmation, and modalButton waits for its button, so the two clicks can
    // follow each other.
    modalButton("tovuConfirmOk")->click();
    ASSERT_TRUE(waitUntil([&] { return storedShift(str("u-cook")) == nullptr; }, 20s));
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->cells().contains(cell); }, 20s));
    settle();

    // Back to the home, then the day's attendance.
    screen->findChild<OfficeFooterBar *>()->backButton()->click();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<CabinetScreen *>(top()) != nullptr; }, 10s));
    ASSERT_NO_FATAL_FAILURE(openTile(attendanceL(top()).editAttendance));
    AttendanceScreen *attendance = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            attendance = topAs<AttendanceScreen>();
            return attendance && attendance->state()->entries() && attendance->state()->canAdd();
        },
        20s));
    settle();
    const QString day = attendance->state()->dayKey();
    // The count is taken before the add. The day may already hold entries, so the checks compare
    // with this number and not with fixed ones.
    const qsizetype before = attendance->state()->entries()->size();
    attendance->addButton()->click();
    ASSERT_TRUE(waitUntil([&] { return inModal<AttendanceFormView>() != nullptr; }, 10s));
    settle();
    // The form is accepted as it opens, with its 09:00 start and no end, which is why the entry is
    // looked up by that time.
    modalButton("tovuDialogMain")->click();
    ASSERT_TRUE(waitUntil(
        [&] {
            return !attendance->state()->busy()
                   && attendance->state()->entries()->size() == before + 1;
        },
        20s));
    // Compared as text, so a stored time with a zone or a "Z" would not be found. It searches
    // again on each call, and null after the deletion is the result the last wait looks for.
    const auto heldEntry = [&]() -> const object * {
        for (const auto &kv : server.state().at("attendance").as_object())
            if (kv.value().as_object().at("clockedInAt") == json::jstr(day + str("T09:00:00.000")))
                return &kv.value().as_object();
        return nullptr;
    };
    ASSERT_NE(heldEntry(), nullptr) << "a zoneless local time";
    EXPECT_TRUE(heldEntry()->at("clockedOutAt").is_null());
    settle();

    // Close it now, then delete it after the question.
    const auto rowOfEntry = [&]() -> int {
        const QList<attendance::Entry> &shown = attendance->list()->entries();
        for (int i = 0; i < shown.size(); ++i)
            if (shown.at(i).in.time() == QTime(9, 0)
                && shown.at(i).id == json::qstr(heldEntry()->at("id").as_string()))
                return i;
        return -1;
    };
    ASSERT_NE(attendance->list(), nullptr);
    int entryRow = rowOfEntry();
    ASSERT_GE(entryRow, 0);
    const QRect closeArea = attendance->list()->closeRect(entryRow);
    ASSERT_FALSE(closeArea.isEmpty()) << "an open entry offers Close";
    QTest::mouseClick(attendance->list()->viewport(), Qt::LeftButton, {}, closeArea.center());
    ASSERT_TRUE(
        waitUntil([&] { return heldEntry() && heldEntry()->at("clockedOutAt").is_string(); }, 20s));
    // The closing time follows the same rule as the start: local time without the UTC mark.
    EXPECT_FALSE(heldEntry()->at("clockedOutAt").as_string().ends_with("Z"));
    ASSERT_TRUE(waitUntil([&] { return !attendance->state()->busy() && attendance->list(); }, 20s));
    settle();
    // The row is looked up again because the list was reloaded, and the old index may point to
    // another entry.
    entryRow = rowOfEntry();
    ASSERT_GE(entryRow, 0);
    EXPECT_TRUE(attendance->list()->closeRect(entryRow).isEmpty()) << "a closed entry has no Close";
    QTest::mouseClick(attendance->list()->viewport(),
                      Qt::LeftButton,
                      {},
                      attendance->list()->deleteRect(entryRow).center());
    modalButton("tovuConfirmOk")->click();
    ASSERT_TRUE(waitUntil([&] { return heldEntry() == nullptr; }, 20s));
    // The screen must drop the entry too, which brings the count back to where it was before the
    // add.
    ASSERT_TRUE(waitUntil([&] { return attendance->state()->entries()->size() == before; }, 20s));
    attendance->findChild<OfficeFooterBar *>()->backButton()->click();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<CabinetScreen *>(top()) != nullptr; }, 10s));
}
