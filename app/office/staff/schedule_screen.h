#pragma once

// The weekly plan of shifts of the location's staff. Every day and time is a business day or a
// wall-clock time at UTC+5, whatever zone the device runs in. The week's arithmetic, the grid's
// measures and the shift writes are pure; the state is kept apart from the widgets so that it is
// tested without them.

#include "api.h"
#include "api_records.h"

#include <QAbstractScrollArea>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>

class QLineEdit;

namespace tovu {

struct ScheduleL;
class KitText;
class OfficePickerField;
class OfficeReportScaffold;

namespace schedule {

// The Monday of the key's week: a Sunday goes back six days, a Monday stays.
QString mondayOfKey(const QString &dayKey);
// The business day of the instant.
QString todayKey(const QDateTime &now);
// The seven keys of the week from its Monday.
QStringList weekDays(const QString &weekStart);
// Monday 00:00 to the next Monday 00:00 at UTC+5, as UTC instants.
struct Range
{
    QDateTime from;
    QDateTime to;
};
Range weekRange(const QString &weekStart);
// "06.01 – 12.01.2025": the year is the Sunday's.
QString rangeText(const QString &weekStart);

struct Member
{
    QString id;
    QString name;
};
struct Shift
{
    QString id;
    QString userId;
    QDateTime startAt;
    std::optional<QDateTime> endAt; // none when the server sent no instant
    std::optional<QString> note;
    QString dayKey; // the business day it starts on
};
struct Week
{
    QList<Member> staff;
    QList<Shift> shifts;
};
// The answer as the grid reads it: shifts without an instant in `startAt` are left out. A list of
// the wrong shape raises.
Week readWeek(const boost::json::object &answer);

using ShiftsByCell = QHash<QString, QList<Shift>>;
QString cellKey(const QString &userId, const QString &dayKey);
// A member's shifts per day, in the answer's order.
ShiftsByCell byUserDay(const QList<Shift> &shifts);
// 52 px without shifts in the week, else 40 + 30 px per shift of the fullest day.
int rowHeight(const ShiftsByCell &cells, const QString &userId, const QStringList &days);

struct Columns
{
    int name = 0;
    int day = 0;
};
// The name column and each day column for the available width.
Columns columnWidths(int availableWidth);

QString hhmm(QTime time);
// The wall-clock time at UTC+5.
QTime businessTime(const QDateTime &instant);
// "22:00–06:00".
QString chipText(const Shift &shift);
// The time of day of an instant at UTC+5, or `fallback` without one.
QTime timeOfDay(const std::optional<QDateTime> &instant, QTime fallback);
// The end at or before the start: the shift ends the next day.
bool endsNextDay(QTime start, QTime end);

// What the shift dialog closes with.
struct ShiftResult
{
    QTime start;
    QTime end;
    QString note;
    bool remove = false;
};
// The instants and note a dialog's result writes for a day's cell: the start on that business
// day, the end moved on 24 hours when it is not after the start, a blank note as none.
struct ShiftWrite
{
    QDateTime startAt;
    QDateTime endAt;
    std::optional<QString> note;
};
ShiftWrite shiftWrite(const QString &dayKey, const ShiftResult &result);

class ScheduleState final : public QObject
{
    Q_OBJECT
public:
    ScheduleState(TovuApi api, RosterUser user, QObject *parent = nullptr);

    const QString &weekStart() const { return m_weekStart; }
    QString today() const;
    QStringList days() const { return weekDays(m_weekStart); }
    const std::optional<QList<Member>> &staff() const { return m_staff; }
    const QList<Shift> &shifts() const { return m_shifts; }
    const ShiftsByCell &cells() const { return m_cells; }
    const std::optional<QString> &error() const { return m_error; }
    bool noAccess() const { return m_noAccess; }
    bool loading() const { return m_loading; }

    QCoro::Task<void> load();
    // The headers show the new week at once; its shifts follow with the answer.
    QCoro::Task<void> goWeek(QString weekStart);
    QCoro::Task<void> previousWeek();
    QCoro::Task<void> nextWeek();
    QCoro::Task<void> thisWeek();
    // Carries out a dialog's result for a member's day (and shift, when one was tapped).
    QCoro::Task<void> apply(Member member,
                            QString dayKey,
                            std::optional<Shift> shift,
                            ShiftResult result);
    void setTexts(const ScheduleL *texts) { m_texts = texts; }

signals:
    void changed();
    // A later load or a write failed (for a toast).
    void failed(const QString &message);

private:
    const ScheduleL &t() const;

    TovuApi m_api;
    RosterUser m_user;
    QString m_weekStart;
    std::optional<QList<Member>> m_staff;
    QList<Shift> m_shifts;
    ShiftsByCell m_cells;
    std::optional<QString> m_error;
    bool m_noAccess = false;
    bool m_loading = false;
    int m_generation = 0;
    const ScheduleL *m_texts = nullptr;
};

} // namespace schedule

// The grid: the name column stays while the seven day columns scroll sideways; the rows are
// painted, so a week of many staff costs one pass over the visible rows.
class ScheduleGrid final : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit ScheduleGrid(QWidget *parent = nullptr);

    struct Data
    {
        QList<schedule::Member> staff;
        schedule::ShiftsByCell cells;
        QStringList days;
        QString today;
        QString staffTitle;
        QStringList weekdays;
        QString anotherShift;
    };
    void setData(Data data);
    void setColumns(schedule::Columns columns);
    const schedule::Columns &columns() const { return m_columns; }
    const Data &data() const { return m_data; }
    int contentWidth() const;
    int contentHeight() const;

    // What a point of the viewport holds: a member's row, a day, and a shift's index in the cell
    // or -1 for a plus.
    struct Hit
    {
        int row = -1;
        int day = -1;
        int shift = -1;
    };
    std::optional<Hit> hitAt(QPoint viewportPoint) const;
    // The viewport rectangle of a chip (shift >= 0) or of the plus of a cell.
    QRect targetRect(int row, int day, int shift) const;
    std::function<void(const Hit &)> onTap;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void relayout();
    // A rectangle laid out left to right, placed for the widget's direction.
    QRect placed(QRect r) const;
    QPoint unplaced(QPoint p) const;
    const QList<schedule::Shift> &cellShifts(int row, int day) const;

    Data m_data;
    schedule::Columns m_columns{168, 104};
    QList<int> m_rowTops; // y of each row's top (after its divider), then the end
};

// The office screen "Work schedule".
class ScheduleScreen final : public QWidget
{
    Q_OBJECT
public:
    ScheduleScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);

    schedule::ScheduleState *state() const { return m_state; }
    ScheduleGrid *grid() const { return m_grid; }
    QWidget *body() const { return m_body; }
    QWidget *previousButton() const { return m_previous; }
    QWidget *nextButton() const { return m_next; }
    QWidget *todayButton() const { return m_today; }
    QString rangeLabel() const;
    // Opens the shift dialog for a member's day (and a shift) and carries out what it closes with.
    void edit(const schedule::Member &member,
              const QString &dayKey,
              std::optional<schedule::Shift> shift);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void updateColumns();

    schedule::ScheduleState *m_state;
    OfficeReportScaffold *m_scaffold = nullptr;
    QWidget *m_body = nullptr;
    ScheduleGrid *m_grid = nullptr;
    QWidget *m_previous = nullptr;
    QWidget *m_next = nullptr;
    QWidget *m_today = nullptr;
    KitText *m_range = nullptr;
    bool m_started = false;
};

// The shift dialog's content: start and end, the next-day note, the note; Save, Cancel and, for
// an existing shift, Delete.
class ShiftDialogView final : public QWidget
{
    Q_OBJECT
public:
    ShiftDialogView(const std::optional<schedule::Shift> &shift, QWidget *parent = nullptr);

    QTime start() const { return m_start; }
    QTime end() const { return m_end; }
    void setStart(QTime time);
    void setEnd(QTime time);
    QString note() const;
    QVariant snapshot() const;
    schedule::ShiftResult result() const;
    bool nextDayNoteShown() const;
    QLineEdit *noteField() const { return m_note; }
    OfficePickerField *startField() const { return m_startField; }
    OfficePickerField *endField() const { return m_endField; }

private:
    QCoro::Task<void> pick(bool start);
    void refresh();

    QTime m_start;
    QTime m_end;
    OfficePickerField *m_startField = nullptr;
    OfficePickerField *m_endField = nullptr;
    KitText *m_nextDay = nullptr;
    QLineEdit *m_note = nullptr;
};

} // namespace tovu
