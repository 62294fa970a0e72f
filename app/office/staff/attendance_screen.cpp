/*
 * Shows the clock-in and clock-out entries of one day and lets the user step between days and add,
 * edit, close or delete an entry. AttendanceState holds the day, the entries and the staff list
 * and makes the server calls; whenever it emits changed, AttendanceScreen builds its body anew
 * from that state. Corrections share one path that marks the state busy, waits for the server,
 * shows a toast and loads the day again. The forms run in dialogs and hand back a FormResult,
 * while AttendanceList paints its rows itself and reports clicks by row number. Times are kept as
 * plain wall-clock figures, so the zone matters only where an instant is read or the current time
 * is taken.
 */
#include "attendance_screen.h"

#include "api_json.h"
#include "api_office.h"
#include "date_time_picker.h"
#include "day_keys.h"
#include "i18n/attendance_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "office_list_page.h"
#include "office_report_kit.h"
#include "painted_rows.h"
#include "payroll_screen.h"
#include "staff_records.h"
#include "theme.h"
#include "tovu_toast.h"
#include "unsaved_guard.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace tovu::attendance {

namespace {

using staff_records::text;

// Stands in for the page's texts until setTexts() has been called, so t() has something to return
// from the start.
const AttendanceL &english()
{
    return attendanceL(QStringLiteral("en"));
}

} // namespace

QString dayKey(QDate day)
{
    return calendarDayKey(day);
}

QString dayLabel(QDate day)
{
    return ddmmyyyy(day);
}

// Keeps the figures and drops the zone they came from: 09:00 seen in any zone is held as 09:00
// local time, which the labels then print unchanged.
QDateTime wallClock(QDate date, QTime time)
{
    return QDateTime(date, time, Qt::LocalTime);
}

// None when the text is empty or no ISO date and time. readEntries() relies on this twice: to skip
// an entry without a clock-in and to leave one without a clock-out open.
std::optional<QDateTime> readTime(const QString &text, const QTimeZone &zone)
{
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    // A zoneless text is already the wall clock; an instant is seen in the device's zone.
    if (parsed.timeSpec() == Qt::LocalTime)
        return parsed;
    // With a zone three hours ahead of UTC, 22:30Z on 1 May becomes 01:30 on 2 May, so the date
    // may move as well as the time.
    const QDateTime seen = parsed.toTimeZone(zone);
    return wallClock(seen.date(), seen.time());
}

QString localText(const QDateTime &wall)
{
    // The clock keeps milliseconds: microseconds are never other than zero.
    return wall.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

QString timeLabel(const QDateTime &wall)
{
    return wall.toString(QStringLiteral("HH:mm"));
}

QString dateTimeLabel(const QDateTime &wall)
{
    return ddmmyyyy(wall.date()) + QLatin1Char(' ') + timeLabel(wall);
}

// Keeps the order of the answer. An entry whose clock-in cannot be read is left out; one whose
// clock-out cannot be read counts as still open.
QList<Entry> readEntries(const boost::json::array &answer, const QTimeZone &zone)
{
    QList<Entry> out;
    for (const boost::json::object &o :
         json::records(answer, "attendance", [](const boost::json::object &o) { return o; })) {
        const std::optional<QDateTime> in = readTime(text(o, "clockedInAt"), zone);
        if (!in)
            continue;
        Entry e;
        e.id = text(o, "id");
        e.userName = text(o, "userName");
        // A missing or null position leaves positionName unset, which also makes the painted row
        // one line shorter.
        if (const auto p = o.find("positionName"); p != o.end() && p->value().is_string())
            e.positionName = json::qstr(p->value().get_string());
        e.in = *in;
        e.out = readTime(text(o, "clockedOutAt"), zone);
        out << std::move(e);
    }
    return out;
}

// Gives "09:00 – 17:30", or the passed text in place of the second time while the entry is open.
// Dates are not shown, so a night shift reads "22:00 – 02:00".
QString timeLine(const QString &notClosedYet, const Entry &entry)
{
    return timeLabel(entry.in) + QStringLiteral(" \u2013 ")
           + (entry.out ? timeLabel(*entry.out) : notClosedYet);
}

QString timeLine(const AttendanceL &t, const Entry &entry)
{
    return timeLine(t.notClosedYet, entry);
}

// ---- the state ----

AttendanceState::AttendanceState(TovuApi api, RosterUser user, QTimeZone zone, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_zone(std::move(zone))
    , m_day(now().date())
{}

// The wall clock in m_zone, not necessarily the device's own. The constructor takes the first day
// from here, so m_zone has to be initialised before m_day.
QDateTime AttendanceState::now() const
{
    const QDateTime seen = currentInstant().toTimeZone(m_zone);
    return wallClock(seen.date(), seen.time());
}

const AttendanceL &AttendanceState::t() const
{
    return m_texts ? *m_texts : english();
}

// Fetches the entries of the current day. Entries already held stay in place while it waits, so a
// reload does not blank the list; changeDay() clears them itself beforehand.
QCoro::Task<void> AttendanceState::load()
{
    QPointer<AttendanceState> self(this);
    // Two quick day steps may start loads 5 and 6. When the answer to 5 arrives, m_generation is
    // already 6 and the answer is dropped, in whatever order the two come back.
    const int generation = ++m_generation;
    m_error.reset();
    emit changed();
    const TovuApi api = m_api;
    const QString actor = m_user.id;
    const QString day = dayKey();
    const QString noConnection = t().noConnectionOnlineOnly;
    // readEntries() runs before the check that the object still exists, so the zone it uses must
    // be a copy held by the coroutine, not the member.
    const QTimeZone zone = m_zone;
    std::optional<QList<Entry>> entries;
    std::exception_ptr failure;
    try {
        auto request = api.fetchAttendance(actor, day);
        const boost::json::array answer = co_await std::move(request);
        entries = readEntries(answer, zone);
    } catch (...) {
        // Kept for later instead of being shown here: the object may be gone or a newer load may
        // be running, and that has to be checked before m_error is touched.
        failure = std::current_exception();
    }
    // A day change has overtaken this answer.
    if (!self || generation != m_generation)
        co_return;
    // A failure leaves m_entries as it was and only sets the error. The screen looks at the error
    // first, so old rows are not shown beside it.
    if (entries)
        m_entries = std::move(entries);
    else
        m_error = officeErrorText(failure, noConnection);
    emit changed();
}

// Fills the list that the new-entry form offers. On failure m_staff keeps its former value and no
// signal is sent.
QCoro::Task<void> AttendanceState::loadStaff()
{
    QPointer<AttendanceState> self(this);
    const TovuApi api = m_api;
    const QString actor = m_user.id;
    std::optional<QList<Member>> staff;
    try {
        auto request = api.staffRoster(actor);
        const boost::json::object answer = co_await std::move(request);
        // An answer without the key leaves the staff unset, which is not the same as an empty
        // list: runAdd() checks for both.
        if (answer.contains("staff")) {
            QList<Member> members;
            for (const boost::json::object &m : json::objectsOrEmpty(answer, "staff"))
                members << Member{text(m, "id"), text(m, "name")};
            staff = std::move(members);
        }
    } catch (...) {
        // Without the roster Add stays off; nothing else depends on it.
    }
    if (!self || !staff)
        co_return;
    m_staff = std::move(staff);
    emit changed();
}

QCoro::Task<void> AttendanceState::changeDay(int by)
{
    // Calendar days: a step lands on the next date whatever the clock does that night.
    m_day = m_day.addDays(by);
    // Without this the former day's rows would stand under the new date until the answer came;
    // unset entries make the screen show the loading view.
    m_entries.reset();
    co_await load();
}

// The common path of add, edit, close and remove. QCoro tasks start when they are created, so the
// request is already under way here, and callers must test m_busy before they create it.
QCoro::Task<void> AttendanceState::correct(QCoro::Task<void> request, QString success)
{
    QPointer<AttendanceState> self(this);
    m_busy = true;
    emit changed();
    const QString noConnection = t().noConnectionOnlineOnly;
    std::exception_ptr failure;
    try {
        co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // The entries are not loaded again after a failure, so the rows stay as they were.
        emit toast(officeErrorText(failure, noConnection), true);
    } else {
        // Success is reported before the reload, so that if the reload fails the page shows a load
        // error and the correction is not reported as failed.
        emit toast(success, false);
        // m_busy stays set until the reload ends, so the list takes no clicks on rows that may be
        // out of date.
        auto reload = load();
        co_await std::move(reload);
        if (!self)
            co_return;
    }
    m_busy = false;
    emit changed();
}

namespace {

// Turns a task that carries the server's answer into one without a result, the form correct()
// takes. The answer can be dropped because correct() loads the day again.
QCoro::Task<void> discard(QCoro::Task<boost::json::object> request)
{
    co_await std::move(request);
}

} // namespace

QCoro::Task<void> AttendanceState::add(FormResult result)
{
    if (m_busy)
        co_return;
    auto request = discard(m_api.addAttendance(m_user.id, result.in, result.out, result.userId));
    co_await correct(std::move(request), t().entryAdded);
}

QCoro::Task<void> AttendanceState::edit(Entry entry, FormResult result)
{
    if (m_busy)
        co_return;
    // The clock-out is wrapped twice on purpose: the outer optional is set even when result.out is
    // none, so a cleared clock-out is still passed on as a value.
    auto request = discard(m_api.editAttendance(
        m_user.id, entry.id, result.in, std::optional<std::optional<QDateTime>>(result.out)));
    co_await correct(std::move(request), t().saved);
}

// Ends an open entry at the current time in m_zone. The clock-in is passed as none, since only the
// clock-out is being set.
QCoro::Task<void> AttendanceState::close(Entry entry)
{
    if (m_busy)
        co_return;
    auto request = discard(m_api.editAttendance(
        m_user.id, entry.id, std::nullopt, std::optional<std::optional<QDateTime>>(now())));
    co_await correct(std::move(request), t().saved);
}

// Asks first when a confirm function is set; without one the entry is deleted straight away.
QCoro::Task<void> AttendanceState::remove(Entry entry)
{
    if (m_busy)
        co_return;
    QPointer<AttendanceState> self(this);
    if (m_confirm) {
        // The copy keeps the function and what it captured alive while the question is open, even
        // if the state is destroyed meanwhile.
        const Confirm confirm = m_confirm;
        auto question = confirm();
        const bool yes = co_await std::move(question);
        // m_busy is tested a second time because another correction may have begun while the
        // question was open.
        if (!self || !yes || m_busy)
            co_return;
    }
    auto request = m_api.deleteAttendance(m_user.id, entry.id);
    co_await correct(std::move(request), t().entryDeleted);
}

} // namespace tovu::attendance

namespace tovu {

using namespace attendance;

// ---- the forms ----

AttendanceFormView::AttendanceFormView(QList<Member> staff, QDate day, QWidget *parent)
    : QWidget(parent)
    , m_new(true)
    , m_staff(std::move(staff))
    , m_in(wallClock(day, QTime(9, 0)))
    , m_userId(m_staff.isEmpty() ? QString() : m_staff.first().id)
{
    // The new form starts at 09:00 on the given day with the first member chosen; an empty staff
    // list leaves the user id empty.
    build();
}

AttendanceFormView::AttendanceFormView(const Entry &entry, QWidget *parent)
    : QWidget(parent)
    , m_new(false)
    , m_in(entry.in)
    , m_out(entry.out)
{
    // The user id is left empty here: an existing entry keeps its employee, and
    // AttendanceState::edit() does not read that part of the result.
    build();
}

void AttendanceFormView::build()
{
    setObjectName(m_new ? QStringLiteral("attendanceNewForm") : QStringLiteral("attendanceForm"));
    const AttendanceL &t = attendanceL(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The callbacks hold this guarded pointer, so one that runs after the form is gone does
    // nothing.
    QPointer<AttendanceFormView> self(this);
    const auto label = [&](const QString &text) {
        layout->addWidget(new KitText(text, 13, rgba(palette::OfficeSecondary)));
    };
    if (m_new) {
        label(t.employee);
        m_employee = new QComboBox;
        m_employee->setObjectName(QStringLiteral("attendanceEmployee"));
        for (const Member &m : m_staff)
            m_employee->addItem(m.name, m.id);
        m_employee->setCurrentIndex(m_employee->findData(m_userId));
        // activated is sent only for a choice made by the user, so the setCurrentIndex() call in
        // setUserId() does not come back here.
        connect(m_employee, &QComboBox::activated, this, [this](int index) {
            setUserId(m_employee->itemData(index).toString());
        });
        layout->addWidget(m_employee);
    }
    label(t.clockedIn);
    m_inField = new OfficePickerField(QString(), icons::calendar(), [self] {
        if (self)
            self->pick(true);
    });
    m_inField->setObjectName(QStringLiteral("attendanceIn"));
    layout->addWidget(m_inField);
    label(t.clockedOut);
    auto *outRow = new QHBoxLayout;
    outRow->setSpacing(6);
    m_outField = new OfficePickerField(QString(), icons::calendar(), [self] {
        if (self)
            self->pick(false);
    });
    m_outField->setObjectName(QStringLiteral("attendanceOut"));
    outRow->addWidget(m_outField, 1);
    // Only the edit form can take a clock-out away again. refresh() and setUserId() therefore test
    // the widgets that just one of the two forms has.
    if (!m_new) {
        m_clearOut = new KitIconButton(icons::close(), 20, rgba(palette::OfficeSecondary), [self] {
            if (self)
                self->setOut(std::nullopt);
        });
        m_clearOut->setObjectName(QStringLiteral("attendanceClearOut"));
        outRow->addWidget(m_clearOut);
    }
    layout->addLayout(outRow);
    // The picker fields were created with empty text; their values appear only through this call.
    refresh();
}

// Has to run after each change of m_in or m_out, as the fields hold only formatted text. The clear
// button is shown only while there is a clock-out to clear.
void AttendanceFormView::refresh()
{
    const AttendanceL &t = attendanceL(this);
    m_inField->setValue(dateTimeLabel(m_in));
    m_outField->setValue(m_out ? dateTimeLabel(*m_out) : t.notClosedYet);
    if (m_clearOut)
        m_clearOut->setVisible(m_out.has_value());
}

void AttendanceFormView::setIn(QDateTime in)
{
    m_in = std::move(in);
    refresh();
}

void AttendanceFormView::setOut(std::optional<QDateTime> out)
{
    m_out = std::move(out);
    refresh();
}

// An id that is not in the list makes findData() return -1, which leaves the box with nothing
// selected, though m_userId still takes the id.
void AttendanceFormView::setUserId(const QString &id)
{
    m_userId = id;
    if (m_employee)
        m_employee->setCurrentIndex(m_employee->findData(id));
}

// The values UnsavedGuard watches: user id, clock-in and clock-out for a new entry, the two times
// alone for an existing one. An open clock-out is a null QVariant, so it differs from any time.
QVariant AttendanceFormView::snapshot() const
{
    QVariantList values;
    if (m_new)
        values << m_userId;
    values << localText(m_in) << (m_out ? QVariant(localText(*m_out)) : QVariant());
    return values;
}

FormResult AttendanceFormView::result() const
{
    return FormResult{m_in, m_out, m_userId};
}

// Picks the clock-in when the argument is true, otherwise the clock-out. Leaving the picker
// without a choice changes nothing.
QCoro::Task<void> AttendanceFormView::pick(bool in)
{
    QPointer<AttendanceFormView> self(this);
    // The new-entry form starts an empty clock-out from the clock-in, the edit form from now.
    QDateTime initial = in ? m_in : m_out.value_or(m_new ? m_in : QDateTime::currentDateTime());
    auto request = pickDateTime(this, initial, 365, 1);
    const std::optional<QDateTime> picked = co_await std::move(request);
    if (!self || !picked)
        co_return;
    // Only the picked date and time figures are taken over, in the same wall-clock form as the
    // values read from the server.
    const QDateTime wall = wallClock(picked->date(), picked->time());
    if (in)
        self->setIn(wall);
    else
        self->setOut(wall);
}

namespace {

// The content both dialogs share: the form, its buttons and the guard around them. Saving by
// button or through the guard closes the dialog with result(), which is what runAdd() and
// runEdit() are waiting for.
QWidget *formContent(QWidget *dialog, AttendanceFormView *view)
{
    const AttendanceL &t = attendanceL(dialog);
    QPointer<AttendanceFormView> self(view);
    OfficeDialogButtonsOptions options;
    options.onCancel = [self] {
        if (self)
            requestModalBack(self.data());
    };
    // Stays an empty function when the form is not valid at the time the dialog is built. The
    // guard asks valid() anew when it wants to save.
    std::function<void()> save;
    if (view->valid())
        save = [self] {
            if (self)
                closeModalWith(self.data(), self->result());
        };
    QWidget *buttons = officeDialogButtons(dialog, t.cancel, save, t.save, options);
    auto *body = new OfficeDialogBody(view, buttons);
    return new UnsavedGuard(
        UnsavedGuard::Scope::Modal,
        [self] { return self ? self->snapshot() : QVariant(); },
        [self]() -> FormSave {
            if (!self || !self->valid())
                return nullptr;
            return [self]() -> QCoro::Task<void> {
                if (self)
                    closeModalWith(self.data(), self->result());
                // Nothing is awaited here; this statement is what makes the lambda a coroutine
                // that returns a task.
                co_return;
            };
        },
        body);
}

// Opens the new-entry dialog and passes its result to the state. Does nothing while the staff list
// is unset or a correction is running.
QCoro::Task<void> runAdd(QPointer<AttendanceScreen> screen)
{
    if (!screen || !screen->state()->staff() || screen->state()->busy())
        co_return;
    // An empty roster offers nobody to add.
    if (screen->state()->staff()->isEmpty())
        co_return;
    // The staff and the day are copied, so the form keeps what it was opened with even if the
    // state changes before the builder runs.
    const QList<Member> staff = *screen->state()->staff();
    const QDate day = screen->state()->day();
    ModalBuilder builder = [staff, day](QWidget *dialog) -> QWidget * {
        return formContent(dialog, new AttendanceFormView(staff, day, dialog));
    };
    // Given as a function so that the title is read from the texts of the widget it is asked for;
    // runEdit() can pass a plain name, which needs no translation.
    const ModalTitle title = [](const QWidget *context) -> QString {
        return attendanceL(context).addEntry;
    };
    auto dialog = showOfficeDialog<FormResult>(screen.data(), std::move(builder), title);
    const std::optional<FormResult> result = co_await std::move(dialog);
    if (!screen || !result)
        co_return;
    auto add = screen->state()->add(*result);
    co_await std::move(add);
}

// Takes the entry by value, because the list may be rebuilt while the dialog is open. The result
// then still goes to the entry that was clicked, by its id.
QCoro::Task<void> runEdit(QPointer<AttendanceScreen> screen, Entry entry)
{
    if (!screen || screen->state()->busy())
        co_return;
    ModalBuilder builder = [entry](QWidget *dialog) -> QWidget * {
        return formContent(dialog, new AttendanceFormView(entry, dialog));
    };
    auto dialog = showOfficeDialog<FormResult>(screen.data(), std::move(builder), entry.userName);
    const std::optional<FormResult> result = co_await std::move(dialog);
    if (!screen || !result)
        co_return;
    auto edit = screen->state()->edit(entry, *result);
    co_await std::move(edit);
}

} // namespace

// ---- the list ----

namespace {

constexpr int PanelMax = 960;
constexpr int ButtonSize = 40;

// 80 with a position line and 62 without. The parts must match the padding and line heights used
// in paintEvent(), or text and rows drift apart.
int rowHeightOf(const Entry &e)
{
    return 12 + 20 + (e.positionName ? 18 : 0) + 18 + 12;
}

} // namespace

AttendanceList::AttendanceList(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("attendanceList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
}

void AttendanceList::setEntries(QList<Entry> entries, Texts texts, bool busy)
{
    m_entries = std::move(entries);
    m_texts = std::move(texts);
    m_busy = busy;
    relayout();
}

// m_tops holds one value more than there are rows, the last being the bottom edge, so a row's
// height is the difference to the next value. A row with a position followed by one without gives
// 8, 88, 150.
void AttendanceList::relayout()
{
    m_tops.clear();
    m_tops.reserve(m_entries.size() + 1);
    int y = 8;
    for (const Entry &e : m_entries) {
        m_tops << y;
        y += rowHeightOf(e);
    }
    m_tops << y;
    // Leaves 16 pixels below the last row: with a bottom edge of 150 and a viewport 100 high the
    // range ends at 66. Content that fits gives 0.
    verticalScrollBar()->setRange(0, std::max(0, y + 16 - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    viewport()->update();
}

void AttendanceList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// Centred, with at least 16 pixels on either side until the width limit applies: a viewport of 400
// gives 368 at x 16, one of 1200 gives 960 at x 120. The height is 0 because callers use only x
// and width.
QRect AttendanceList::panel() const
{
    const int width = std::min(PanelMax, viewport()->width() - 32);
    return QRect((viewport()->width() - width) / 2, 0, width, 0);
}

// Row, button and text rectangles all pass through here, so that painting and hit testing agree on
// where things are.
QRect AttendanceList::placed(QRect r) const
{
    return painted_rows::placed(viewport(), r);
}

// In viewport coordinates, with the scroll position taken off. A row out of range gives an empty
// rectangle, which contains no point.
QRect AttendanceList::rowRect(int row) const
{
    if (row < 0 || row + 1 >= m_tops.size())
        return {};
    const QRect p = panel();
    return placed(QRect(p.x(),
                        m_tops.at(row) - verticalScrollBar()->value(),
                        p.width(),
                        m_tops.at(row + 1) - m_tops.at(row)));
}

// Centred in the row's height: in a row of 80 the button starts 20 below the top.
QRect AttendanceList::deleteRect(int row) const
{
    if (row < 0 || row + 1 >= m_tops.size())
        return {};
    const QRect p = panel();
    const int top = m_tops.at(row) - verticalScrollBar()->value();
    const int h = m_tops.at(row + 1) - m_tops.at(row);
    return placed(
        QRect(p.right() - 8 - ButtonSize, top + (h - ButtonSize) / 2, ButtonSize, ButtonSize));
}

// Sits directly beside the delete button. It is empty for an entry that already has a clock-out,
// so the click and tooltip tests need no check of their own.
QRect AttendanceList::closeRect(int row) const
{
    if (row < 0 || row >= m_entries.size() || m_entries.at(row).out)
        return {};
    const QRect p = panel();
    const int top = m_tops.at(row) - verticalScrollBar()->value();
    const int h = m_tops.at(row + 1) - m_tops.at(row);
    return placed(
        QRect(p.right() - 8 - 2 * ButtonSize, top + (h - ButtonSize) / 2, ButtonSize, ButtonSize));
}

// Does not check the row; the caller must pass one that exists.
QString AttendanceList::timeText(int row) const
{
    return timeLine(m_texts.notClosedYet, m_entries.at(row));
}

QColor AttendanceList::timeColor(const Entry &entry)
{
    return entry.out ? QColor(rgba(palette::OfficeSecondary)) : QColor(rgba(palette::AccentBlue));
}

void AttendanceList::mouseReleaseEvent(QMouseEvent *event)
{
    QAbstractScrollArea::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || m_busy)
        return;
    const QPoint p = event->position().toPoint();
    for (int row = 0; row < m_entries.size(); ++row) {
        if (!rowRect(row).contains(p))
            continue;
        // The buttons lie inside the row, so they are tested before the row itself counts as a
        // click to edit.
        if (deleteRect(row).contains(p)) {
            if (onDelete)
                onDelete(row);
        } else if (closeRect(row).contains(p)) {
            if (onClose)
                onClose(row);
        } else if (onEdit) {
            onEdit(row);
        }
        // Leaves the loop at once, since a callback can lead to a rebuild that replaces this list
        // and its rows.
        return;
    }
}

// The buttons are painted and are no widgets of their own, so their tooltips are found from the
// same rectangles that clicks use.
bool AttendanceList::viewportEvent(QEvent *event)
{
    const auto tipAt = [this](QPoint point) {
        for (int row = 0; row < m_entries.size(); ++row) {
            if (deleteRect(row).contains(point))
                return m_texts.remove;
            if (closeRect(row).contains(point))
                return m_texts.close;
        }
        return QString();
    };
    return painted_rows::showTip(event, viewport(), tipAt)
           || QAbstractScrollArea::viewportEvent(event);
}

void AttendanceList::paintEvent(QPaintEvent *)
{
    if (m_entries.isEmpty())
        return;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const int sy = verticalScrollBar()->value();
    // One rounded panel behind all rows, from the first top to the bottom edge; the rows draw only
    // their separators and content on it.
    const QRect whole = placed(
        QRect(panel().x(), m_tops.first() - sy, panel().width(), m_tops.last() - m_tops.first()));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(rgba(palette::OfficeSurface)));
    p.drawRoundedRect(whole, 12, 12);

    QFont name = font();
    name.setPixelSize(15);
    name.setWeight(QFont::Bold);
    QFont small = font();
    small.setPixelSize(13);
    const QColor ink(rgba(palette::OfficeText));
    const QColor grey(rgba(palette::OfficeSecondary));
    const qreal dpr = devicePixelRatioF();
    const QPixmap check
        = icons::checkCircleOutlined().pixmap(22, QColor(rgba(palette::AccentBlue)), dpr);
    const QPixmap bin = officeIcons::deleteOutline().pixmap(22, QColor(rgba(palette::Red)), dpr);
    const int height = viewport()->height();
    // The last row that starts at or above the scroll position. With tops 8, 88, 150 and a scroll
    // of 100 this is row 1; with a scroll of 0 it is -1, which the loop raises to 0.
    const auto first = std::upper_bound(m_tops.begin(), m_tops.end(), sy) - m_tops.begin() - 1;
    for (int row = int(std::max<qsizetype>(0, first)); row < m_entries.size(); ++row) {
        const QRect r = rowRect(row);
        if (r.top() > height)
            break;
        const Entry &e = m_entries.at(row);
        if (row > 0)
            p.fillRect(QRect(r.left() + 16, r.top(), r.width() - 16, 1), QColor(255, 255, 255, 26));
        // Room for both buttons is taken off even when only one is drawn, so the text is cut at
        // the same width in open and closed rows: a row of 368 leaves 248.
        const int textWidth = r.width() - 32 - 2 * ButtonSize - 8;
        int y = r.top() + 12;
        const auto line = [&](const QString &text, const QFont &font, const QColor &color, int h) {
            p.setFont(font);
            p.setPen(color);
            // Measured from panel() and not from r, because r has already been through placed()
            // and must not be mapped twice.
            const QRect box = placed(QRect(panel().x() + 16, y, textWidth, h));
            p.drawText(box,
                       painted_rows::startEdge(viewport()),
                       QFontMetrics(font).elidedText(text, Qt::ElideRight, textWidth));
            y += h;
        };
        line(e.userName, name, ink, 20);
        if (e.positionName)
            line(*e.positionName, small, grey, 18);
        line(timeText(row), small, timeColor(e), 18);
        if (!e.out) {
            const QRect c = closeRect(row);
            p.drawPixmap(QRect(c.center() - QPoint(11, 11), QSize(22, 22)), check);
        }
        const QRect d = deleteRect(row);
        p.drawPixmap(QRect(d.center() - QPoint(11, 11), QSize(22, 22)), bin);
    }
}

// ---- the screen ----

AttendanceScreen::AttendanceScreen(TovuApi api, RosterUser user, QTimeZone zone, QWidget *parent)
    : QWidget(parent)
    , m_state(new AttendanceState(std::move(api), std::move(user), std::move(zone), this))
{
    QPointer<AttendanceScreen> self(this);
    m_add = new BarButton(officeIcons::add(), attendanceL(this).add, BarButton::Options{});
    m_add->setObjectName(QStringLiteral("attendanceAdd"));
    FooterBarOptions footer;
    footer.trailing = {m_add};
    const payroll::ScreenSlots frame
        = payroll::frameScreen(this,
                               QStringLiteral("attendanceScreen"),
                               officeFooterBar(
                                   [self] {
                                       if (Navigator *nav = self ? Navigator::of(self) : nullptr)
                                           nav->closeRoute(self);
                                   },
                                   footer));
    m_bar = frame.bar;
    m_body = frame.body;
    // Lets the state ask before deleting without knowing about dialogs. If the screen is gone the
    // answer is no.
    m_state->setConfirm([self]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        const AttendanceL &t = attendanceL(self.data());
        ConfirmOptions options;
        options.cancelLabel = t.cancel;
        options.danger = true;
        auto question = confirmAction(
            self.data(), t.deleteButton, t.entryRemovedForGood, t.deleteEntryQuestion, options);
        co_return co_await std::move(question);
    });
    connect(m_state, &AttendanceState::changed, this, &AttendanceScreen::rebuild);
    connect(m_state, &AttendanceState::toast, this, [this](const QString &message, bool error) {
        showTovuToast(
            this, message, ToastOptions{.kind = error ? ToastKind::error : ToastKind::success});
    });
}

// Loading starts at the first show and not again when the screen is hidden and shown later.
void AttendanceScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // Must come before load(), which takes its no-connection text from the state before it starts
    // to wait.
    m_state->setTexts(&attendanceL(this));
    rebuild();
    // The tasks are not awaited: they run on their own, side by side, and report back through
    // changed.
    m_state->load();
    m_state->loadStaff();
}

void AttendanceScreen::changeEvent(QEvent *event)
{
    // Before the first show there is nothing to translate, since showEvent() sets the texts and
    // builds the page.
    if (event->type() == QEvent::LanguageChange && m_started) {
        m_state->setTexts(&attendanceL(this));
        rebuild();
    }
    QWidget::changeEvent(event);
}

QString AttendanceScreen::dayText() const
{
    return m_day ? m_day->text() : QString();
}

void AttendanceScreen::addEntry()
{
    runAdd(QPointer<AttendanceScreen>(this));
}

void AttendanceScreen::editEntry(const Entry &entry)
{
    runEdit(QPointer<AttendanceScreen>(this), entry);
}

// Builds the whole page anew from the state and replaces the old one, so m_day, m_list and the
// arrow buttons point to new widgets after each change.
void AttendanceScreen::rebuild()
{
    const AttendanceL &t = attendanceL(this);
    QPointer<AttendanceScreen> self(this);
    payroll::replaceContent(m_bar, officeAppBar(t.attendance, {officeLockAction(this)}));
    m_add->setLabel(t.add);
    if (m_state->canAdd())
        m_add->setOnPressed([self] {
            if (self)
                self->addEntry();
        });
    else
        m_add->setOnPressed({});
    // Cleared first because only one of the four bodies below has a list; the row callbacks test
    // it before they use it.
    m_list = nullptr;

    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *dayBar = new QWidget;
    dayBar->setObjectName(QStringLiteral("attendanceDayBar"));
    auto *days = new QHBoxLayout(dayBar);
    days->setContentsMargins(16, 8, 16, 8);
    auto *previous = new KitIconButton(icons::chevronLeft(), 24, rgba(palette::OfficeText), [self] {
        if (self)
            self->m_state->changeDay(-1);
    });
    previous->setToolTip(t.previousDay);
    m_day = new KitText(m_state->dayLabel(), 16, rgba(palette::OfficeText));
    m_day->setObjectName(QStringLiteral("attendanceDay"));
    m_day->setWeight(QFont::Bold);
    m_day->setAlignment(Qt::AlignCenter);
    auto *next = new KitIconButton(icons::chevronRight(), 24, rgba(palette::OfficeText), [self] {
        if (self)
            self->m_state->changeDay(1);
    });
    next->setToolTip(t.nextDay);
    days->addWidget(previous);
    days->addWidget(m_day, 1);
    days->addWidget(next);
    m_previous = previous;
    m_next = next;
    column->addWidget(dayBar);

    QWidget *body = nullptr;
    // The error is tested first because entries from an earlier load may still be held. After it,
    // unset entries mean loading and an empty list means a day without attendance.
    if (m_state->error()) {
        body = new OfficeLoadError(*m_state->error(), [self] {
            if (self)
                self->m_state->load();
        });
    } else if (!m_state->entries()) {
        body = officeLoading();
    } else if (m_state->entries()->isEmpty()) {
        body = new OfficeEmpty(t.noAttendanceForDay);
    } else {
        m_list = new AttendanceList;
        m_list->setEntries(*m_state->entries(),
                           AttendanceList::Texts{t.notClosedYet, t.close, t.deleteButton},
                           m_state->busy());
        // Returns a copy of the entry, so what follows does not depend on the list, which a
        // rebuild may replace. None when the list is gone or the row is out of range.
        const auto entryAt = [self](int row) -> std::optional<Entry> {
            if (!self || !self->m_list || row < 0 || row >= self->m_list->rowCount())
                return std::nullopt;
            return self->m_list->entries().at(row);
        };
        m_list->onEdit = [self, entryAt](int row) {
            if (const auto entry = entryAt(row))
                self->editEntry(*entry);
        };
        m_list->onClose = [self, entryAt](int row) {
            if (const auto entry = entryAt(row))
                self->m_state->close(*entry);
        };
        m_list->onDelete = [self, entryAt](int row) {
            if (const auto entry = entryAt(row))
                self->m_state->remove(*entry);
        };
        body = m_list;
    }
    column->addWidget(body, 1);
    payroll::replaceContent(m_body, page);
}

} // namespace tovu
