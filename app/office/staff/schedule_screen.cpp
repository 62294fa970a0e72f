/*
 * Shows one week of staff shifts as a grid of people by days and lets the user add, change or
 * delete a shift. ScheduleState holds the data and talks to the server, and its changed signal
 * makes ScheduleScreen build a new body. A tap in ScheduleGrid becomes a Hit, which the screen
 * turns into a dialog; the dialog's ShiftResult goes to ScheduleState::apply, which writes it and
 * loads the week again. Days and times are counted in Tashkent time, and day keys tie shifts to
 * columns. The coroutines hold QPointers because their owners may be gone when an answer arrives.
 */
#include "schedule_screen.h"

#include "api_json.h"
#include "api_office.h"
#include "date_time_picker.h"
#include "day_keys.h"
#include "flow_layout.h"
#include "i18n/schedule_l10n.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "office_api.h"
#include "office_list_page.h"
#include "office_report_kit.h"
#include "painted_rows.h"
#include "staff_records.h"
#include "theme.h"
#include "tovu_toast.h"
#include "unsaved_guard.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace tovu::schedule {

namespace {

using staff_records::text;

// Stands in until setTexts has been called, so that t() can return a reference at any moment.
const ScheduleL &english()
{
    return scheduleL(QStringLiteral("en"));
}

// Geometry shared by relayout, targetRect and paintEvent. A chip of 26 plus a gap of 4 gives the
// step of 30; rowHeight repeats that step as a literal, so the two must change together.
constexpr int HeaderHeight = 48;
constexpr int ChipTop = 8;
constexpr int ChipStep = 30;
constexpr int ChipHeight = 26;

// Gives nullopt for a missing key, a value that is not a string and a text that does not parse, so
// callers have one case to handle instead of three.
std::optional<QDateTime> instantOf(const boost::json::object &o, std::string_view key)
{
    const auto it = o.find(key);
    if (it == o.end() || !it->value().is_string())
        return std::nullopt;
    const QDateTime t
        = QDateTime::fromString(json::qstr(it->value().get_string()), Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

} // namespace

QString mondayOfKey(const QString &dayKey)
{
    // Weekdays count from Monday as 1, so a Monday moves by 0, a Wednesday (3) by -2 and a Sunday
    // (7) by -6.
    return addDayKeys(dayKey, 1 - weekdayOfKey(dayKey));
}

QString todayKey(const QDateTime &now)
{
    // The day changes at midnight in Tashkent, not in UTC or on the device: at 19:30 UTC it is
    // already 00:30 of the next day there.
    return tashkentDayKey(now);
}

QStringList weekDays(const QString &weekStart)
{
    // The position in this list is the column number in the grid, with Monday at 0.
    QStringList days;
    for (int i = 0; i < 7; ++i)
        days << addDayKeys(weekStart, i);
    return days;
}

Range weekRange(const QString &weekStart)
{
    // The upper bound is the start of the following Monday, so the whole of Sunday lies inside the
    // range.
    return Range{tashkentDayStart(weekStart), tashkentDayStart(addDayKeys(weekStart, 7))};
}

QString rangeText(const QString &weekStart)
{
    // The year shown is Sunday's. A week from 29 December 2025 to 4 January 2026 therefore ends in
    // 2026, and its first date carries no year.
    const QString sunday = addDayKeys(weekStart, 6);
    return ddmm(weekStart) + QStringLiteral(" \u2013 ") + ddmm(sunday) + QLatin1Char('.')
           + sunday.left(4);
}

// Turns the server's answer into plain records, so that nothing later in the flow reads JSON.
Week readWeek(const boost::json::object &answer)
{
    Week week;
    for (const boost::json::object &m : json::objectsOrEmpty(answer, "staff"))
        week.staff << Member{text(m, "id"), text(m, "name")};
    for (const boost::json::object &s : json::objectsOrEmpty(answer, "shifts")) {
        const std::optional<QDateTime> start = instantOf(s, "startAt");
        // Without a start there is no day to put the shift under, so it is left out. A missing or
        // unreadable end is kept as nullopt, and the chip then shows dashes for it.
        if (!start)
            continue;
        Shift shift;
        shift.id = text(s, "id");
        shift.userId = text(s, "userId");
        shift.startAt = *start;
        shift.endAt = instantOf(s, "endAt");
        if (const auto note = s.find("note"); note != s.end() && note->value().is_string())
            shift.note = json::qstr(note->value().get_string());
        // The day comes from the start alone: a shift from 22:00 to 06:00 appears once, under the
        // day it begins.
        shift.dayKey = tashkentDayKey(*start);
        week.shifts << std::move(shift);
    }
    return week;
}

// Both the map built by byUserDay and the lookups in rowHeight, cellShifts and the tap handler go
// through this key, so its form can change here alone.
QString cellKey(const QString &userId, const QString &dayKey)
{
    return userId + QLatin1Char(':') + dayKey;
}

ShiftsByCell byUserDay(const QList<Shift> &shifts)
{
    ShiftsByCell cells;
    // Appending keeps the order of the incoming list. That order is also the chip order, and
    // Hit::shift is an index into it.
    for (const Shift &s : shifts)
        cells[cellKey(s.userId, s.dayKey)] << s;
    return cells;
}

// The fullest day decides the height of the person's whole row.
int rowHeight(const ShiftsByCell &cells, const QString &userId, const QStringList &days)
{
    qsizetype most = 0;
    for (const QString &day : days) {
        const auto it = cells.constFind(cellKey(userId, day));
        if (it != cells.constEnd())
            most = std::max(most, it->size());
    }
    // With n chips the small plus ends at 8 + 30n - 2 + 24 = 30n + 30, and the row adds 10 below
    // it. Two shifts give 100, with chips at 8 and 38 and the plus from 66 to 90. A row without
    // shifts is 52.
    return most == 0 ? 52 : 40 + 30 * int(most);
}

// Expects the width of the screen, not of the grid: the 32 taken off is the 16 on each side that
// rebuild puts around the grid.
Columns columnWidths(int availableWidth)
{
    const bool phone = officeSizeOf(availableWidth) == OfficeSize::Phone;
    const int name = phone ? 112 : 168;
    // At 1400 wide outside the phone layout a day gets (1400 - 32 - 168) / 7 = 171. At 360 on a
    // phone the result would be 30, so the minimum of 92 applies and the grid scrolls sideways.
    const int day = std::clamp((availableWidth - 32 - name) / 7, phone ? 92 : 104, 220);
    return Columns{name, day};
}

QString hhmm(QTime time)
{
    // Pads both parts to two digits, so 9:05 becomes "09:05".
    return QStringLiteral("%1:%2")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

QTime businessTime(const QDateTime &instant)
{
    // Stored instants carry their own offset; 04:00 UTC reads as 09:00 here.
    return toTashkent(instant).time();
}

QString chipText(const Shift &shift)
{
    // A shift without an end instant shows its start alone.
    return hhmm(businessTime(shift.startAt)) + QChar(0x2013)
           + (shift.endAt ? hhmm(businessTime(*shift.endAt)) : QStringLiteral("--:--"));
}

QTime timeOfDay(const std::optional<QDateTime> &instant, QTime fallback)
{
    // A new shift has no instants and a stored one may lack its end; the fallback then fills the
    // dialog's field.
    if (!instant || !instant->isValid())
        return fallback;
    const QTime t = businessTime(*instant);
    // Seconds are dropped because the dialog and shiftWrite work in whole minutes.
    return QTime(t.hour(), t.minute());
}

bool endsNextDay(QTime start, QTime end)
{
    // Equal times count as the next day, just as in shiftWrite, so the dialog's note agrees with
    // what is sent.
    return start.hour() * 60 + start.minute() >= end.hour() * 60 + end.minute();
}

// Turns the two clock times of the dialog into instants, both counted from the start of the
// shift's own day.
ShiftWrite shiftWrite(const QString &dayKey, const ShiftResult &result)
{
    const QDateTime dayStart = tashkentDayStart(dayKey);
    const QDateTime start
        = dayStart.addSecs(qint64(result.start.hour() * 60 + result.start.minute()) * 60);
    QDateTime end = dayStart.addSecs(qint64(result.end.hour() * 60 + result.end.minute()) * 60);
    // An end at or before the start belongs to the next day: 18:00 to 02:00 becomes 8 hours, and
    // 09:00 to 09:00 becomes a full 24.
    if (end <= start)
        end = end.addSecs(24 * 3600);
    // A note of nothing but spaces is sent as no note at all.
    const QString note = result.note.trimmed();
    return ShiftWrite{start, end, note.isEmpty() ? std::nullopt : std::optional<QString>(note)};
}

// ---- the state ----

ScheduleState::ScheduleState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_weekStart(mondayOfKey(todayKey(currentInstant())))
{}

QString ScheduleState::today() const
{
    return todayKey(currentInstant());
}

const ScheduleL &ScheduleState::t() const
{
    // Before the first show the screen has not passed its texts yet, so messages fall back to
    // English.
    return m_texts ? *m_texts : english();
}

// Fetches the week in m_weekStart. Several loads may be under way at once; the generation number
// lets only the latest one store its answer.
QCoro::Task<void> ScheduleState::load()
{
    QPointer<ScheduleState> self(this);
    // Without the permission no request is made, and noAccess tells rebuild to leave out the retry
    // button.
    if (!officeCan(m_user, u"staff.manage")) {
        ++m_generation; // an answer still on its way is no longer wanted
        m_noAccess = true;
        m_error = t().noStaffAccess;
        m_loading = false;
        emit changed();
        co_return;
    }
    m_noAccess = false;
    // Each load keeps its own number. If the user moves on twice, the first two answers find a
    // higher m_generation and are dropped, whatever order they arrive in.
    const int generation = ++m_generation;
    m_loading = true;
    m_error.reset();
    emit changed();
    // What the request and the error message need is copied to locals, so this object is not
    // touched after the wait until self has been checked.
    const OfficeApi api(m_api);
    const Range range = weekRange(m_weekStart);
    const QString userId = m_user.id;
    const QString noConnection = t().noConnection;
    std::optional<Week> week;
    std::exception_ptr failure;
    try {
        auto request = api.schedule(userId, range.from, range.to);
        const boost::json::object answer = co_await std::move(request);
        week = readWeek(answer);
    } catch (...) {
        // Kept for later instead of being reported here, so that the failure of an overtaken load
        // is dropped just like its answer.
        failure = std::current_exception();
    }
    // A week change or a later load has overtaken this answer.
    if (!self || generation != m_generation)
        co_return;
    if (week) {
        m_staff = std::move(week->staff);
        m_shifts = std::move(week->shifts);
        // The cells are derived from m_shifts, so both must be replaced together.
        m_cells = byUserDay(m_shifts);
    } else {
        const QString message = officeErrorText(failure, noConnection);
        // Before the first successful load there is nothing to show, so the error takes the page.
        // Later the held data stays and the message goes out through failed, which the screen
        // shows as a toast.
        if (!m_staff)
            m_error = message;
        else
            emit failed(message);
    }
    m_loading = false;
    emit changed();
}

QCoro::Task<void> ScheduleState::goWeek(QString weekStart)
{
    // The week changes at once, before any answer: two quick taps on next move 14 days, and the
    // later load wins.
    m_weekStart = std::move(weekStart);
    co_await load();
}

QCoro::Task<void> ScheduleState::previousWeek()
{
    return goWeek(addDayKeys(m_weekStart, -7));
}

QCoro::Task<void> ScheduleState::nextWeek()
{
    return goWeek(addDayKeys(m_weekStart, 7));
}

QCoro::Task<void> ScheduleState::thisWeek()
{
    return goWeek(mondayOfKey(today()));
}

// Writes the outcome of the dialog and then reads the week again. The held shifts are not edited
// in place, so the grid shows what the server stored.
QCoro::Task<void> ScheduleState::apply(Member member,
                                       QString dayKey,
                                       std::optional<Shift> shift,
                                       ShiftResult result)
{
    // Removing a shift that was never stored has nothing to delete. The check also guards the use
    // of shift->id below.
    if (result.remove && !shift)
        co_return;
    QPointer<ScheduleState> self(this);
    m_loading = true;
    emit changed();
    const OfficeApi api(m_api);
    const QString userId = m_user.id;
    const QString noConnection = t().noConnection;
    std::exception_ptr failure;
    try {
        if (result.remove) {
            auto request = api.deleteScheduleShift(userId, shift->id);
            co_await std::move(request);
        } else {
            // The dialog gives clock times only; dayKey supplies the date, so an edited shift
            // stays on the day it was opened from.
            const ShiftWrite w = shiftWrite(dayKey, result);
            if (shift) {
                auto request
                    = api.updateScheduleShift(userId, shift->id, w.startAt, w.endAt, w.note);
                co_await std::move(request);
            } else {
                auto request
                    = api.createScheduleShift(userId, member.id, w.startAt, w.endAt, w.note);
                co_await std::move(request);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        emit failed(officeErrorText(failure, noConnection));
        // No load follows a failed write, so the busy state has to be ended here. After a
        // successful one, load ends it.
        m_loading = false;
        emit changed();
        co_return;
    }
    co_await load();
}

} // namespace tovu::schedule

namespace tovu {

using namespace schedule;

namespace {

// cellShifts returns a reference, so an empty cell needs a list that outlives the call.
const QList<Shift> &noShifts()
{
    static const QList<Shift> none;
    return none;
}

// The text in at most two lines of `width`, the second cut with an ellipsis.
QString twoLines(const QFontMetrics &fm, const QString &text, int width)
{
    if (fm.horizontalAdvance(text) <= width)
        return text;
    // Remembers the last word end that still fits. For "Maria Anna Lopez", if "Maria Anna" fits
    // and the whole does not, cut is 10 and "Lopez" goes to the second line.
    int cut = 0;
    for (int i = 1; i <= text.size(); ++i) {
        if (fm.horizontalAdvance(text.left(i)) > width)
            break;
        if (i == text.size() || text.at(i).isSpace())
            cut = i;
    }
    // The first word alone is too wide, so there is no place to break; one shortened line is used.
    if (cut == 0)
        return fm.elidedText(text, Qt::ElideRight, width);
    return text.left(cut) + QLatin1Char('\n')
           + fm.elidedText(text.mid(cut).trimmed(), Qt::ElideRight, width);
}

} // namespace

// ---- the grid ----

ScheduleGrid::ScheduleGrid(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("scheduleGrid"));
    setFrameShape(QFrame::NoFrame);
    // paintEvent draws a rounded panel, so the viewport must not fill the corners outside it.
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Thin scroll bars in the office's dark look.
    setStyleSheet(QStringLiteral(
        "QScrollBar{background:transparent;border:none;margin:0;}"
        "QScrollBar:horizontal{height:8px;}QScrollBar:vertical{width:8px;}"
        "QScrollBar::handle{background:#636366;border-radius:4px;min-width:24px;min-height:24px;}"
        "QScrollBar::add-line,QScrollBar::sub-line{width:0;height:0;}"
        "QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}"));
    horizontalScrollBar()->setSingleStep(24);
    verticalScrollBar()->setSingleStep(24);
}

void ScheduleGrid::setData(Data data)
{
    m_data = std::move(data);
    relayout();
}

void ScheduleGrid::setColumns(Columns columns)
{
    m_columns = columns;
    relayout();
}

int ScheduleGrid::contentWidth() const
{
    return m_columns.name + 7 * m_columns.day;
}

int ScheduleGrid::contentHeight() const
{
    return m_rowTops.isEmpty() ? HeaderHeight : m_rowTops.last();
}

// Computes the row positions and scroll ranges from the data, the columns and the viewport size;
// it has to run after a change to any of them.
void ScheduleGrid::relayout()
{
    m_rowTops.clear();
    m_rowTops.reserve(m_data.staff.size() + 1);
    int y = HeaderHeight;
    for (const Member &m : m_data.staff) {
        y += 1; // the divider
        // Holds one top per person and, last, the bottom of the content. Two rows of 52 and 70
        // give 49, 102 and 172: the header takes 48 and each divider 1. The extra entry lets row +
        // 1 be read for the last row too.
        m_rowTops << y;
        y += rowHeight(m_data.cells, m.id, m_data.days);
    }
    m_rowTops << y;
    // Never below 0, so content smaller than the viewport cannot be scrolled.
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth() - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setRange(0, std::max(0, contentHeight() - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    viewport()->update();
}

void ScheduleGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

QRect ScheduleGrid::placed(QRect r) const
{
    return painted_rows::placed(viewport(), r);
}

QPoint ScheduleGrid::unplaced(QPoint p) const
{
    // Mirrors a point in right-to-left layouts, so hitAt can reckon from the left. In a viewport
    // 400 wide, x 0 becomes 399.
    if (!isRightToLeft())
        return p;
    return QPoint(viewport()->width() - 1 - p.x(), p.y());
}

const QList<Shift> &ScheduleGrid::cellShifts(int row, int day) const
{
    // paintEvent asks for day columns up to 6 whatever the length of the day list, so indexes out
    // of range yield an empty list.
    if (row < 0 || row >= m_data.staff.size() || day < 0 || day >= m_data.days.size())
        return noShifts();
    const auto it = m_data.cells.constFind(cellKey(m_data.staff.at(row).id, m_data.days.at(day)));
    return it == m_data.cells.constEnd() ? noShifts() : *it;
}

// The single source of tap areas, used for both painting and hit tests. A shift of 0 or more means
// that chip, -1 the place for adding. The result is in viewport coordinates, already scrolled and
// placed.
QRect ScheduleGrid::targetRect(int row, int day, int shift) const
{
    // The last entry of m_rowTops is the bottom edge, not a row, hence row + 1.
    if (row < 0 || row + 1 >= m_rowTops.size() || day < 0 || day > 6)
        return {};
    const int x = m_columns.name + day * m_columns.day - horizontalScrollBar()->value();
    const int top = m_rowTops.at(row) - verticalScrollBar()->value();
    const int height = m_rowTops.at(row + 1) - m_rowTops.at(row);
    const qsizetype count = cellShifts(row, day).size();
    if (shift >= 0)
        return placed(
            QRect(x + 6, top + ChipTop + shift * ChipStep, m_columns.day - 12, ChipHeight));
    // In an empty cell the whole cell adds a shift; once there are chips, only the 24 pixel square
    // below the last one does.
    if (count == 0)
        return placed(QRect(x, top, m_columns.day, height));
    return placed(
        QRect(x + (m_columns.day - 24) / 2, top + ChipTop + int(count) * ChipStep - 2, 24, 24));
}

std::optional<ScheduleGrid::Hit> ScheduleGrid::hitAt(QPoint viewportPoint) const
{
    const QPoint p = unplaced(viewportPoint);
    // The name column does not scroll sideways and covers the days beneath it, so a tap there must
    // not reach a hidden cell.
    if (p.x() < m_columns.name)
        return std::nullopt;
    const int x = p.x() - m_columns.name + horizontalScrollBar()->value();
    const int y = p.y() + verticalScrollBar()->value();
    const int day = x / m_columns.day;
    if (day < 0 || day > 6 || m_rowTops.size() < 2)
        return std::nullopt;
    // Finds the first top below the point; the row is the one before it. With tops 49, 102 and
    // 172, y 60 gives row 0, y 20 in the header gives -1, and y 180 gives 2, one past the last
    // row.
    const auto it = std::upper_bound(m_rowTops.begin(), m_rowTops.end(), y);
    const int row = int(it - m_rowTops.begin()) - 1;
    if (row < 0 || row >= m_data.staff.size())
        return std::nullopt;
    const qsizetype count = cellShifts(row, day).size();
    // targetRect returns rectangles already placed for the layout direction, so they are tested
    // with the original point and not with p.
    for (int i = 0; i < count; ++i)
        if (targetRect(row, day, i).contains(viewportPoint))
            return Hit{row, day, i};
    if (targetRect(row, day, -1).contains(viewportPoint))
        return Hit{row, day, -1};
    return std::nullopt;
}

// The tap counts on release, and onTap comes last because its handler may open a dialog.
void ScheduleGrid::mouseReleaseEvent(QMouseEvent *event)
{
    QAbstractScrollArea::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !onTap)
        return;
    // Mouse events of the viewport arrive in its own coordinates.
    if (const auto hit = hitAt(event->position().toPoint()))
        onTap(*hit);
}

bool ScheduleGrid::viewportEvent(QEvent *event)
{
    // A chip shows its note and the small plus its hint. An empty cell, or a chip without a note,
    // gives an empty text.
    const auto tipAt = [this](QPoint point) {
        const auto hit = hitAt(point);
        if (hit && hit->shift >= 0)
            return cellShifts(hit->row, hit->day).at(hit->shift).note.value_or(QString());
        if (hit && !cellShifts(hit->row, hit->day).isEmpty())
            return m_data.anotherShift;
        return QString();
    };
    return painted_rows::showTip(event, viewport(), tipAt)
           || QAbstractScrollArea::viewportEvent(event);
}

// Paints the scrolling day columns first and the fixed name column after them. Only rows and days
// that reach into the viewport are visited.
void ScheduleGrid::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const QRect area = viewport()->rect();
    QPainterPath panel;
    panel.addRoundedRect(QRectF(area), 12, 12);
    p.fillPath(panel, QColor(rgba(palette::OfficeSurface)));
    // Cuts everything that follows to the rounded corners, so no cell paints over them.
    p.setClipPath(panel);

    const QColor ink(rgba(palette::OfficeText));
    const QColor grey(rgba(palette::OfficeSecondary));
    const QColor accent(rgba(palette::AccentBlue));
    const QColor divider(255, 255, 255, 26);
    const int sx = horizontalScrollBar()->value();
    const int sy = verticalScrollBar()->value();
    const int name = m_columns.name;
    const int dayW = m_columns.day;
    const Qt::Alignment leading = painted_rows::startEdge(viewport());
    QColor tint = accent;
    tint.setAlpha(56);
    // The plus icons are drawn once per paint, not once per cell.
    const QPixmap plus = officeIcons::add().pixmap(22, grey, devicePixelRatioF());
    const QPixmap smallPlus = officeIcons::add().pixmap(18, grey, devicePixelRatioF());

    QFont base = font();
    base.setPixelSize(14);
    QFont small = base;
    small.setPixelSize(12);
    QFont bold = base;
    bold.setWeight(QFont::DemiBold);

    // The visible rows.
    const int firstRow = std::max<int>(
        0, int(std::upper_bound(m_rowTops.begin(), m_rowTops.end(), sy) - m_rowTops.begin()) - 1);
    const int bottom = sy + area.height();

    // The day columns, under the name column.
    const int firstDay = std::max(0, sx / std::max(1, dayW));
    const int lastDay = std::min(6, (sx + area.width() - name) / std::max(1, dayW));
    p.save();
    // Intersecting keeps the rounded clip and also holds half-scrolled cells out of the name
    // column; restore then removes only this second clip.
    p.setClipRect(placed(QRect(name, 0, area.width() - name, area.height())), Qt::IntersectClip);
    for (int d = firstDay; d <= lastDay && d < m_data.days.size(); ++d) {
        const int x = name + d * dayW - sx;
        const QString &key = m_data.days.at(d);
        const int wd = weekdayOfKey(key);
        const QString dayName
            = wd >= 1 && wd <= m_data.weekdays.size() ? m_data.weekdays.at(wd - 1) : QString();
        p.setFont(bold);
        p.setPen(key == m_data.today ? accent : ink);
        // Subtracting sy makes the header scroll away with the rows, which is why hitAt counts it
        // as part of the content.
        p.drawText(placed(QRect(x, 4 - sy, dayW, 22)), Qt::AlignCenter, dayName);
        p.setFont(small);
        p.setPen(grey);
        p.drawText(placed(QRect(x, 24 - sy, dayW, 20)), Qt::AlignCenter, ddmm(key));
    }
    // Each row's divider is the pixel above its top, so the row counts as visible from top - 1.
    for (int r = firstRow; r + 1 < m_rowTops.size() && m_rowTops.at(r) - 1 < bottom; ++r) {
        const int top = m_rowTops.at(r) - sy;
        p.fillRect(placed(QRect(name, top - 1, area.width(), 1)), divider);
        for (int d = firstDay; d <= lastDay; ++d) {
            const QList<Shift> &shifts = cellShifts(r, d);
            if (shifts.isEmpty()) {
                const QRect cell = targetRect(r, d, -1);
                p.drawPixmap(QRect(cell.center() - QPoint(11, 11), QSize(22, 22)), plus);
                continue;
            }
            p.setFont(small);
            for (int i = 0; i < shifts.size(); ++i) {
                const QRect chip = targetRect(r, d, i);
                p.setPen(Qt::NoPen);
                p.setBrush(tint);
                p.drawRoundedRect(chip, 6, 6);
                p.setPen(ink);
                p.drawText(chip, Qt::AlignCenter, chipText(shifts.at(i)));
            }
            const QRect more = targetRect(r, d, -1);
            p.drawPixmap(QRect(more.center() - QPoint(9, 9), QSize(18, 18)), smallPlus);
        }
    }
    p.restore();

    // The name column stays.
    p.fillRect(placed(QRect(0, 0, name, area.height())), QColor(rgba(palette::OfficeSurface)));
    p.setFont(base);
    p.setPen(grey);
    p.drawText(placed(QRect(12, 0 - sy, name - 16, HeaderHeight)), leading, m_data.staffTitle);
    const QFontMetrics fm(base);
    for (int r = firstRow; r + 1 < m_rowTops.size() && m_rowTops.at(r) - 1 < bottom; ++r) {
        const int top = m_rowTops.at(r) - sy;
        const int height = m_rowTops.at(r + 1) - m_rowTops.at(r);
        p.fillRect(placed(QRect(0, top - 1, name, 1)), divider);
        p.setPen(ink);
        // The box is limited to 52 pixels, so in a tall row the name stays beside the first chips.
        p.drawText(placed(QRect(12, top, name - 16, std::min(height, 52))),
                   leading,
                   twoLines(fm, m_data.staff.at(r).name, name - 16));
    }
}

// ---- the shift dialog ----

ShiftDialogView::ShiftDialogView(const std::optional<Shift> &shift, QWidget *parent)
    : QWidget(parent)
    , m_start(
          timeOfDay(shift ? std::optional<QDateTime>(shift->startAt) : std::nullopt, QTime(9, 0)))
    , m_end(timeOfDay(shift ? shift->endAt : std::nullopt, QTime(18, 0)))
{
    setObjectName(QStringLiteral("shiftDialog"));
    // The texts are looked up through the dialog when there is one, since this view is not yet
    // part of it.
    const ScheduleL &t = scheduleL(parent ? static_cast<const QObject *>(parent) : this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *times = new QHBoxLayout;
    times->setSpacing(12);
    QPointer<ShiftDialogView> self(this);
    const auto field = [&](const QString &label, bool start) {
        auto *column = new QVBoxLayout;
        column->setSpacing(4);
        column->addWidget(new KitText(label, 13, rgba(palette::OfficeSecondary)));
        auto *picker = new OfficePickerField(
            hhmm(start ? m_start : m_end), officeIcons::timeOfDay(), [self, start] {
                if (self)
                    self->pick(start);
            });
        picker->setObjectName(start ? QStringLiteral("shift-start") : QStringLiteral("shift-end"));
        column->addWidget(picker);
        times->addLayout(column, 1);
        return picker;
    };
    m_startField = field(t.start, true);
    m_endField = field(t.end, false);
    layout->addLayout(times);
    m_nextDay = new KitText(t.endsNextDay, 13, rgba(palette::OfficeSecondary));
    m_nextDay->setObjectName(QStringLiteral("shiftNextDay"));
    m_nextDay->setWrap(true);
    layout->addWidget(m_nextDay);
    layout->addWidget(new KitText(t.note, 13, rgba(palette::OfficeSecondary)));
    m_note = new QLineEdit(shift ? shift->note.value_or(QString()) : QString());
    m_note->setObjectName(QStringLiteral("shiftNote"));
    m_note->setPlaceholderText(t.noteHint);
    QPointer<QLineEdit> note(m_note);
    clearFieldSuffix(m_note, [note] {
        if (note)
            note->clear();
    });
    layout->addWidget(m_note);
    // Must come after both fields and the next-day note exist, since it writes to them. It also
    // decides whether the note is visible at first.
    refresh();
}

void ShiftDialogView::setStart(QTime time)
{
    m_start = QTime(time.hour(), time.minute());
    refresh();
}

void ShiftDialogView::setEnd(QTime time)
{
    m_end = QTime(time.hour(), time.minute());
    refresh();
}

QString ShiftDialogView::note() const
{
    return m_note->text();
}

QVariant ShiftDialogView::snapshot() const
{
    // What UnsavedGuard is given as the form's content. The note is trimmed as in shiftWrite, so
    // added spaces at its ends leave the snapshot unchanged.
    return QVariantList{hhmm(m_start), hhmm(m_end), m_note->text().trimmed()};
}

ShiftResult ShiftDialogView::result() const
{
    // The note is passed on as typed; shiftWrite trims it.
    return ShiftResult{m_start, m_end, m_note->text(), false};
}

bool ShiftDialogView::nextDayNoteShown() const
{
    // Asks for the label's own flag: isVisible would also be false while the dialog itself is not
    // on screen.
    return !m_nextDay->isHidden();
}

void ShiftDialogView::refresh()
{
    m_startField->setValue(hhmm(m_start));
    m_endField->setValue(hhmm(m_end));
    // Runs after each change of either time, so the note follows the rule that shiftWrite applies
    // to the end.
    m_nextDay->setVisible(endsNextDay(m_start, m_end));
}

QCoro::Task<void> ShiftDialogView::pick(bool start)
{
    QPointer<ShiftDialogView> self(this);
    auto request = pickTime(this, start ? m_start : m_end);
    const std::optional<QTime> picked = co_await std::move(request);
    // The dialog may have closed while the picker was open, and a picker left without a choice
    // returns nothing; both leave the times as they were.
    if (!self || !picked)
        co_return;
    if (start)
        self->setStart(*picked);
    else
        self->setEnd(*picked);
}

namespace {

// Asks first and then closes the dialog with a result marked for removal. It takes the QPointer by
// value because the view may vanish while the question is open.
QCoro::Task<void> askDelete(QPointer<ShiftDialogView> view)
{
    if (!view)
        co_return;
    const ScheduleL &t = scheduleL(view.data());
    ConfirmOptions options;
    options.cancelLabel = t.cancel;
    options.danger = true;
    auto question = confirmAction(
        view.data(), t.deleteButton, t.removedFromSchedule, t.deleteShiftQuestion, options);
    const bool yes = co_await std::move(question);
    if (!yes || !view)
        co_return;
    // With remove set, apply uses only the id of the shift, so the times here just fill the
    // record.
    closeModalWith(view.data(), ShiftResult{view->start(), view->end(), QString(), true});
}

// Builds the form, its buttons and the guard around them. Save, Delete and the guard's save each
// close the dialog with a ShiftResult; nothing is written from here.
QWidget *shiftDialogContent(QWidget *dialog, const std::optional<Shift> &shift)
{
    const ScheduleL &t = scheduleL(dialog);
    auto *view = new ShiftDialogView(shift, dialog);
    // The dialog served as parent only for looking up texts; the view is detached before it goes
    // into the body.
    view->setParent(nullptr);
    QPointer<ShiftDialogView> self(view);
    OfficeDialogButtonsOptions options;
    options.onCancel = [self] {
        if (self)
            requestModalBack(self.data());
    };
    // Delete is offered only for a stored shift, in line with apply, which ignores a removal
    // without one.
    if (shift) {
        options.deleteLabel = t.deleteButton;
        options.onDelete = [self] {
            askDelete(self);
        };
    }
    QWidget *buttons = officeDialogButtons(
        dialog,
        t.cancel,
        [self] {
            if (self)
                closeModalWith(self.data(), self->result());
        },
        t.save,
        options);
    auto *body = new OfficeDialogBody(view, buttons);
    // The guard's save closes the dialog with the same result as the Save button, so both ways out
    // write the same thing.
    return new UnsavedGuard(
        UnsavedGuard::Scope::Modal,
        [self] { return self ? self->snapshot() : QVariant(); },
        UnsavedGuard::always([self]() -> QCoro::Task<void> {
            if (self)
                closeModalWith(self.data(), self->result());
            co_return;
        }),
        body);
}

// Carries one edit from dialog to server. The arguments are taken by value because the grid they
// came from may be rebuilt while the dialog is open.
QCoro::Task<void> runEdit(QPointer<ScheduleScreen> screen,
                          Member member,
                          QString dayKey,
                          std::optional<Shift> shift)
{
    if (!screen)
        co_return;
    // A function rather than a fixed text, so the weekday name comes from the texts of the widget
    // it is shown in.
    const ModalTitle title = [member, dayKey](const QWidget *context) -> QString {
        const ScheduleL &t = scheduleL(context);
        const int wd = weekdayOfKey(dayKey);
        const QString dayName
            = wd >= 1 && wd <= t.weekdays.size() ? t.weekdays.at(wd - 1) : QString();
        return member.name + QStringLiteral(" \u00B7 ") + dayName + QLatin1Char(' ') + ddmm(dayKey);
    };
    ModalBuilder builder = [shift](QWidget *dialog) {
        return shiftDialogContent(dialog, shift);
    };
    auto dialog = showOfficeDialog<ShiftResult>(screen.data(), std::move(builder), title, 480);
    const std::optional<ShiftResult> result = co_await std::move(dialog);
    // No result means the dialog was closed without saving or deleting, so nothing is sent.
    if (!screen || !result)
        co_return;
    auto apply = screen->state()->apply(member, dayKey, shift, *result);
    co_await std::move(apply);
}

} // namespace

// ---- the screen ----

ScheduleScreen::ScheduleScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_state(new ScheduleState(std::move(api), std::move(user), this))
{
    setObjectName(QStringLiteral("scheduleScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Connected before anything is loaded; the first load waits for showEvent.
    connect(m_state, &ScheduleState::changed, this, &ScheduleScreen::rebuild);
    connect(m_state, &ScheduleState::failed, this, [this](const QString &message) {
        showTovuToast(this, message, ToastOptions{.kind = ToastKind::error});
    });
}

void ScheduleScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shows after the first one neither rebuild nor load again; refreshing is left to the user.
    if (m_started)
        return;
    m_started = true;
    // Set before load, so its error messages are already in the screen's language.
    m_state->setTexts(&scheduleL(this));
    rebuild();
    m_state->load();
}

void ScheduleScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && m_started) {
        m_state->setTexts(&scheduleL(this));
        // The title and the refresh tooltip are the scaffold's own: it is made again.
        if (m_scaffold) {
            m_scaffold->hide();
            m_scaffold->deleteLater();
            m_scaffold = nullptr;
            // The grid sits inside the scaffold and goes with it, so rebuild must not take its
            // scroll position; the new grid starts unscrolled.
            m_grid = nullptr;
        }
        rebuild();
    }
    QWidget::changeEvent(event);
}

void ScheduleScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateColumns();
}

void ScheduleScreen::updateColumns()
{
    // There is no grid while the page shows loading, an error or an empty staff list; rebuild
    // sizes a new one itself.
    if (m_grid)
        m_grid->setColumns(columnWidths(width()));
}

QString ScheduleScreen::rangeLabel() const
{
    // The label exists only together with the toolbar, so the loading and error pages give an
    // empty text.
    return m_range ? m_range->text() : QString();
}

void ScheduleScreen::edit(const Member &member, const QString &dayKey, std::optional<Shift> shift)
{
    // Starts the edit and returns at once; runEdit keeps its own copies and watches the screen
    // through the QPointer.
    runEdit(QPointer<ScheduleScreen>(this), member, dayKey, std::move(shift));
}

// Builds a new body for the present state each time ScheduleState reports a change. An error comes
// first, then loading, then the toolbar with the grid or the empty notice.
void ScheduleScreen::rebuild()
{
    const ScheduleL &t = scheduleL(this);
    // The old grid is about to be replaced, so its scroll position is read first and put back at
    // the end.
    int sx = 0, sy = 0;
    if (m_grid) {
        sx = m_grid->horizontalScrollBar()->value();
        sy = m_grid->verticalScrollBar()->value();
    }
    // These widgets belong to the old body, and the error and loading pages make no new ones, so
    // the pointers are cleared before branching.
    m_grid = nullptr;
    m_previous = m_next = m_today = nullptr;
    m_range = nullptr;
    QPointer<ScheduleScreen> self(this);
    QWidget *body = nullptr;
    if (m_state->error()) {
        // Left empty when access is missing, since asking again would not change the answer.
        std::function<void()> retry;
        if (!m_state->noAccess())
            retry = [self] {
                if (self)
                    self->m_state->load();
            };
        body = new OfficeLoadError(*m_state->error(), std::move(retry));
    } else if (!m_state->staff()) {
        body = officeLoading();
    } else {
        body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // The flow wraps inside the toolbar's margins (it lays out from its own edges).
        auto *toolbar = new QWidget;
        toolbar->setObjectName(QStringLiteral("scheduleToolbar"));
        auto *edges = new QHBoxLayout(toolbar);
        edges->setContentsMargins(16, 8, 16, 0);
        auto *row = new QWidget;
        edges->addWidget(row);
        auto *flow = new FlowLayout(8, row);
        auto *previous
            = new KitIconButton(icons::chevronLeft(), 24, rgba(palette::OfficeText), [self] {
                  if (self)
                      self->m_state->previousWeek();
              });
        previous->setToolTip(t.previousWeek);
        m_range = new KitText(rangeText(m_state->weekStart()), 16, rgba(palette::OfficeText));
        m_range->setObjectName(QStringLiteral("scheduleRange"));
        m_range->setWeight(QFont::DemiBold);
        m_range->setFixedHeight(36);
        m_range->setAlignment(Qt::AlignCenter);
        auto *next
            = new KitIconButton(icons::chevronRight(), 24, rgba(palette::OfficeText), [self] {
                  if (self)
                      self->m_state->nextWeek();
              });
        next->setToolTip(t.nextWeek);
        KitButton::Look outlined;
        outlined.text = rgba(palette::AccentBlue);
        outlined.outline = rgba(palette::AccentBlue);
        outlined.minHeight = 36;
        outlined.fontPx = 14;
        outlined.paddingH = 14;
        auto *today = new KitButton(t.today, outlined, [self] {
            if (self)
                self->m_state->thisWeek();
        });
        today->setObjectName(QStringLiteral("scheduleToday"));
        flow->addWidget(previous);
        flow->addWidget(m_range);
        flow->addWidget(next);
        flow->addWidget(today);
        m_previous = previous;
        m_next = next;
        m_today = today;
        column->addWidget(toolbar);
        // The toolbar stays above the empty notice, so the user can still change weeks.
        if (m_state->staff()->isEmpty()) {
            column->addWidget(new OfficeEmpty(t.noStaffAtLocation), 1);
        } else {
            auto *holder = new QWidget;
            auto *margins = new QVBoxLayout(holder);
            margins->setContentsMargins(16, 8, 16, 16);
            m_grid = new ScheduleGrid;
            m_grid->setColumns(columnWidths(width()));
            m_grid->setData(ScheduleGrid::Data{*m_state->staff(),
                                               m_state->cells(),
                                               m_state->days(),
                                               m_state->today(),
                                               t.staff,
                                               t.weekdays,
                                               t.anotherShift});
            m_grid->onTap = [self](const ScheduleGrid::Hit &hit) {
                if (!self || !self->m_grid)
                    return;
                const ScheduleGrid::Data &data = self->m_grid->data();
                // The hit was made on this same grid, so its row and chip number match this data.
                // Copies are passed on because the next rebuild replaces the grid.
                const Member member = data.staff.at(hit.row);
                const QString day = data.days.at(hit.day);
                std::optional<Shift> shift;
                if (hit.shift >= 0)
                    shift = data.cells.value(cellKey(member.id, day)).at(hit.shift);
                self->edit(member, day, shift);
            };
            // During a reload the held shifts stay in view, dimmed, instead of giving way to the
            // loading page.
            if (m_state->loading()) {
                auto *fade = new QGraphicsOpacityEffect(m_grid);
                fade->setOpacity(0.6);
                m_grid->setGraphicsEffect(fade);
            }
            margins->addWidget(m_grid);
            column->addWidget(holder, 1);
        }
    }
    m_body = body;
    // The scaffold is kept between rebuilds and only its body changes; changeEvent drops it when
    // the title needs another language.
    if (!m_scaffold) {
        OfficeReportScaffold::Options options;
        options.onRefresh = [self] {
            if (self)
                self->m_state->load();
        };
        options.refreshTooltip = t.refresh;
        m_scaffold = new OfficeReportScaffold(t.workSchedule, body, options);
        layout()->addWidget(m_scaffold);
    } else {
        m_scaffold->setBody(body);
    }
    m_scaffold->setBusy(m_state->loading());
    if (m_grid) {
        // A scroll bar limits a value to its range, so this has to follow setColumns and setData,
        // which set that range.
        m_grid->horizontalScrollBar()->setValue(sx);
        m_grid->verticalScrollBar()->setValue(sy);
    }
}

} // namespace tovu
