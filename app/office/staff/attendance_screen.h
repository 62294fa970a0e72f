#pragma once

// One day's attendance at the location and its corrections: add, edit, close now, delete. The day
// and the times are the device's own wall clock, sent without a zone; nothing here uses the
// business day. The state is kept apart from the widgets so that it is tested without them.

#include "api.h"
#include "api_records.h"

#include <QAbstractScrollArea>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QVariant>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>

class QComboBox;

namespace tovu {

struct AttendanceL;
class BarButton;
class OfficePickerField;
class KitText;

namespace attendance {

// 2025-01-06 and 06.01.2025 of the day's own fields.
QString dayKey(QDate day);
QString dayLabel(QDate day);
// A wall-clock time as the device shows it, in its LocalTime form (what the server is sent).
QDateTime wallClock(QDate date, QTime time);
// The instant or zoneless time of a record on the wall clock of `zone`.
std::optional<QDateTime> readTime(const QString &text, const QTimeZone &zone);
// "2025-01-06T09:00:00.000": the local date-time text, microseconds only when not zero.
QString localText(const QDateTime &wall);
// HH:MM.
QString timeLabel(const QDateTime &wall);
// DD.MM.YYYY HH:MM.
QString dateTimeLabel(const QDateTime &wall);

struct Entry
{
    QString id;
    QString userName;
    std::optional<QString> positionName;
    QDateTime in;
    std::optional<QDateTime> out; // none: still open
};
// The entries of an answer; one without a clock-in time is left out. A wrong shape raises.
QList<Entry> readEntries(const boost::json::array &answer, const QTimeZone &zone);
// "22:00 – 06:00", or the open text after the en dash.
QString timeLine(const QString &notClosedYet, const Entry &entry);
QString timeLine(const AttendanceL &t, const Entry &entry);

struct Member
{
    QString id;
    QString name;
};

// What a form closes with.
struct FormResult
{
    QDateTime in;
    std::optional<QDateTime> out;
    QString userId; // the new-entry form only
};

class AttendanceState final : public QObject
{
    Q_OBJECT
public:
    AttendanceState(TovuApi api,
                    RosterUser user,
                    QTimeZone zone = QTimeZone::systemTimeZone(),
                    QObject *parent = nullptr);

    QDate day() const { return m_day; }
    QString dayKey() const { return attendance::dayKey(m_day); }
    QString dayLabel() const { return attendance::dayLabel(m_day); }
    // The present moment on the device's wall clock.
    QDateTime now() const;
    const QTimeZone &zone() const { return m_zone; }
    const std::optional<QList<Entry>> &entries() const { return m_entries; }
    const std::optional<QList<Member>> &staff() const { return m_staff; }
    const std::optional<QString> &error() const { return m_error; }
    bool busy() const { return m_busy; }
    // Add is offered once the roster has arrived and nothing runs.
    bool canAdd() const { return m_staff.has_value() && !m_busy; }

    QCoro::Task<void> load();
    // The roster, once; a failure leaves Add off.
    QCoro::Task<void> loadStaff();
    // One calendar day on or back: the list goes until the new day's answer arrives.
    QCoro::Task<void> changeDay(int by);
    void setDay(QDate day) { m_day = day; }

    QCoro::Task<void> add(FormResult result);
    QCoro::Task<void> edit(Entry entry, FormResult result);
    QCoro::Task<void> close(Entry entry);
    // Asks first (setConfirm).
    QCoro::Task<void> remove(Entry entry);
    using Confirm = std::function<QCoro::Task<bool>()>;
    void setConfirm(Confirm confirm) { m_confirm = std::move(confirm); }
    void setTexts(const AttendanceL *texts) { m_texts = texts; }

signals:
    void changed();
    void toast(const QString &message, bool error);

private:
    const AttendanceL &t() const;
    // Runs one correction: busy while it runs, a toast for its end, a reload after success.
    QCoro::Task<void> correct(QCoro::Task<void> request, QString success);

    TovuApi m_api;
    RosterUser m_user;
    QTimeZone m_zone;
    QDate m_day;
    std::optional<QList<Entry>> m_entries;
    std::optional<QList<Member>> m_staff;
    std::optional<QString> m_error;
    bool m_busy = false;
    int m_generation = 0;
    Confirm m_confirm;
    const AttendanceL *m_texts = nullptr;
};

} // namespace attendance

// The day's entries as one painted list panel: name, position and the time line (blue while
// open, grey once closed), Close for an open entry and Delete for each. A day of many staff costs
// what the rows in sight cost.
class AttendanceList final : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit AttendanceList(QWidget *parent = nullptr);

    struct Texts
    {
        QString notClosedYet;
        QString close;
        QString remove;
    };
    void setEntries(QList<attendance::Entry> entries, Texts texts, bool busy);
    const QList<attendance::Entry> &entries() const { return m_entries; }
    qsizetype rowCount() const { return m_entries.size(); }
    // The viewport rectangles of a row, of its Close button (empty for a closed entry) and of its
    // Delete button.
    QRect rowRect(int row) const;
    QRect closeRect(int row) const;
    QRect deleteRect(int row) const;
    QString timeText(int row) const;
    static QColor timeColor(const attendance::Entry &entry);

    std::function<void(int row)> onEdit;
    std::function<void(int row)> onClose;
    std::function<void(int row)> onDelete;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void relayout();
    // The panel's left edge and width, no wider than the office page.
    QRect panel() const;
    QRect placed(QRect r) const;

    QList<attendance::Entry> m_entries;
    Texts m_texts;
    bool m_busy = false;
    QList<int> m_tops; // each row's top in the content, then the end
};

// The form of an entry's times, and of a new entry with its employee.
class AttendanceFormView final : public QWidget
{
    Q_OBJECT
public:
    // A new entry: the staff list and the day (clock-in 09:00 on it, no clock-out).
    AttendanceFormView(QList<attendance::Member> staff, QDate day, QWidget *parent = nullptr);
    // An entry's times.
    AttendanceFormView(const attendance::Entry &entry, QWidget *parent = nullptr);

    bool isNew() const { return m_new; }
    const QDateTime &in() const { return m_in; }
    const std::optional<QDateTime> &out() const { return m_out; }
    const QString &userId() const { return m_userId; }
    void setIn(QDateTime in);
    void setOut(std::optional<QDateTime> out);
    void setUserId(const QString &id);
    QVariant snapshot() const;
    attendance::FormResult result() const;
    bool valid() const { return !m_new || !m_userId.isEmpty(); }
    OfficePickerField *inField() const { return m_inField; }
    OfficePickerField *outField() const { return m_outField; }
    QWidget *clearOutButton() const { return m_clearOut; }
    QComboBox *employeeField() const { return m_employee; }

private:
    void build();
    void refresh();
    QCoro::Task<void> pick(bool in);

    bool m_new;
    QList<attendance::Member> m_staff;
    QDateTime m_in;
    std::optional<QDateTime> m_out;
    QString m_userId;
    OfficePickerField *m_inField = nullptr;
    OfficePickerField *m_outField = nullptr;
    QWidget *m_clearOut = nullptr;
    QComboBox *m_employee = nullptr;
};

// The office screen of a day's attendance.
class AttendanceScreen final : public QWidget
{
    Q_OBJECT
public:
    AttendanceScreen(TovuApi api,
                     RosterUser user,
                     QTimeZone zone = QTimeZone::systemTimeZone(),
                     QWidget *parent = nullptr);

    attendance::AttendanceState *state() const { return m_state; }
    QWidget *body() const { return m_body; }
    BarButton *addButton() const { return m_add; }
    QWidget *previousDayButton() const { return m_previous; }
    QWidget *nextDayButton() const { return m_next; }
    QString dayText() const;
    // The list of the day's entries; none while another view shows.
    AttendanceList *list() const { return m_list; }

    void addEntry();
    void editEntry(const attendance::Entry &entry);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();

    attendance::AttendanceState *m_state;
    QWidget *m_bar = nullptr;
    QWidget *m_body = nullptr;
    AttendanceList *m_list = nullptr;
    BarButton *m_add = nullptr;
    QWidget *m_previous = nullptr;
    QWidget *m_next = nullptr;
    KitText *m_day = nullptr;
    bool m_started = false;
};

} // namespace tovu
