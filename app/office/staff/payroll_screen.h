#pragma once

// The month's payroll of the location's staff: the figures the server computes per employee, read
// as whole numbers, a Total over the rows shown, and the month switcher that never passes the
// current month. The state is kept apart from the widgets so that it is tested without them.

#include "api.h"
#include "api_records.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>
#include <string_view>

namespace tovu {

struct PayrollL;

namespace payroll {

// The month key (2025-03) of `nowUtc` at the business offset of UTC+5.
QString currentPayrollMonth(const QDateTime &nowUtc = QDateTime::currentDateTimeUtc());
// The key `n` months after `month` (before it for n < 0), carried across years.
QString shiftPayrollMonth(const QString &month, int n);
// Whether the month after `month` may be chosen: only months before the current one.
bool canGoForward(const QString &month, const QString &current);
// "March 2025".
QString monthLabel(const PayrollL &t, const QString &month);
// The kind's label; any other kind shows itself.
QString kindLabel(const PayrollL &t, const QString &kind);

// A figure as a whole number: absent, null or not a number reads 0; halves away from zero.
qint64 figure(const boost::json::object &record, std::string_view key);
// Pay by the timesheet plus the sales commission.
qint64 accrued(const boost::json::object &row);
// "2 h 5 min" of the row's rounded minutes.
QString hoursText(const PayrollL &t, const boost::json::object &row);

// The amounts one table line shows.
struct Figures
{
    qint64 accrued = 0;
    qint64 bonuses = 0;
    qint64 fines = 0;
    qint64 payouts = 0;
    qint64 advances = 0;
    qint64 balance = 0;
};
Figures figuresOf(const boost::json::object &row);
// Adds `f` into `sum`, amount by amount.
void addFigures(Figures &sum, const Figures &f);
Figures totalOf(const QList<boost::json::object> &rows);

enum class Layout { Wide, Narrow };
// Wide from 760 px.
Layout layoutFor(int width);
// The column labels, "Employee" first.
QStringList columnLabels(const PayrollL &t, Layout layout);
// The amount cells after the employee's: Accrued and To pay always, the others empty at 0; the
// narrow Paid is payouts plus advances. The currency follows in the wide layout only.
QStringList amountCells(const Figures &f, Layout layout, const QString &currency);
// To pay is shown in red.
bool negative(const Figures &f);

// The rows whose name holds the search text (all for a blank one), in their order.
QList<boost::json::object> matchingRows(const QList<boost::json::object> &rows,
                                        const QString &search);
// The month's entries of one employee, in the answer's order.
QList<boost::json::object> entriesOf(const QList<boost::json::object> &entries,
                                     const QString &userId);

// The payroll answer as the screens read it; a malformed one raises.
struct Payroll
{
    QList<boost::json::object> rows;
    QList<boost::json::object> entries;
};
Payroll readPayroll(const boost::json::object &answer);

class PayrollState final : public QObject
{
    Q_OBJECT
public:
    PayrollState(TovuApi api, RosterUser user, QObject *parent = nullptr);

    const QString &month() const { return m_month; }
    const std::optional<Payroll> &payroll() const { return m_payroll; }
    const std::optional<QString> &error() const { return m_error; }
    // The missing right: the error view offers no retry.
    bool noAccess() const { return m_noAccess; }
    const QString &search() const { return m_search; }
    void setSearch(const QString &text);
    QList<boost::json::object> shownRows() const;
    bool canGoForward() const;
    // The month changes and the table goes until its answer arrives.
    QCoro::Task<void> changeMonth(int by);
    QCoro::Task<void> load();
    // The texts of the error view for the language of `context` (tests give none: English).
    void setTexts(const PayrollL *texts) { m_texts = texts; }

    const TovuApi &api() const { return m_api; }
    const RosterUser &user() const { return m_user; }

signals:
    void changed();

private:
    const PayrollL &t() const;

    TovuApi m_api;
    RosterUser m_user;
    QString m_month;
    std::optional<Payroll> m_payroll;
    std::optional<QString> m_error;
    bool m_noAccess = false;
    QString m_search;
    const PayrollL *m_texts = nullptr;
};

// ---- one employee's detail ----

// The grey line of an entry: its local day.month hour:minute, "from till", the note and the
// author, the parts that exist.
QString entryDetail(const PayrollL &t, const boost::json::object &entry);
// The amount with the currency; a fine carries U+2212 before it.
QString entryAmount(const boost::json::object &entry, const QString &currency);
bool entryIsFine(const boost::json::object &entry);

// What the entry form holds.
struct EntryValues
{
    QString kind = QStringLiteral("payout");
    QString amount;
    QString comment;
    bool fromTill = false;
};
struct EntryResult
{
    QString kind;
    qint64 amount = 0; // minor units
    QString note;      // trimmed, possibly empty
    bool fromCash = false;
};
// Payouts and advances may be paid from the till; the switch shows for them only.
bool tillAllowed(const QString &kind);
// None while the amount is not above 0 (Save stays off).
std::optional<EntryResult> entryResult(const EntryValues &values);

class PayrollDetailState final : public QObject
{
    Q_OBJECT
public:
    PayrollDetailState(TovuApi api,
                       RosterUser user,
                       QString month,
                       boost::json::object row,
                       QList<boost::json::object> entries,
                       QObject *parent = nullptr);

    const QString &month() const { return m_month; }
    const boost::json::object &row() const { return m_row; }
    const QList<boost::json::object> &entries() const { return m_entries; }
    bool busy() const { return m_busy; }
    // An entry was added or deleted: the answer on every way out.
    bool hasChanged() const { return m_changed; }

    QCoro::Task<void> add(EntryResult entry);
    // Asks first (setConfirm); does nothing while busy.
    QCoro::Task<void> remove(boost::json::object entry);
    using Confirm = std::function<QCoro::Task<bool>()>;
    void setConfirm(Confirm confirm) { m_confirm = std::move(confirm); }
    void setTexts(const PayrollL *texts) { m_texts = texts; }

signals:
    void changed();
    // An add, a delete or its reload failed (for a toast).
    void failed(const QString &message);

private:
    const PayrollL &t() const;
    QCoro::Task<void> reload();

    TovuApi m_api;
    RosterUser m_user;
    QString m_month;
    boost::json::object m_row;
    QList<boost::json::object> m_entries;
    bool m_busy = false;
    bool m_changed = false;
    Confirm m_confirm;
    const PayrollL *m_texts = nullptr;
};

} // namespace payroll
} // namespace tovu

#include <QWidget>

namespace tovu {

class OfficeListBody;
class OfficeListFilter;
class OfficeListModel;
class OfficeListView;

namespace payroll {
// The cached menu feed's currency; empty when none is cached.
QString feedCurrency();
// formatMoney with a space and the currency after it, when there is one.
QString moneyText(qint64 minorUnits, const QString &currency);
// A holder whose one widget is replaced when what it shows changes (the old one is deleted).
QWidget *contentSlot();
void replaceContent(QWidget *slot, QWidget *content);
// The frame of the staff office screens on the dark office look: an app-bar slot, a body slot
// and `footer` under them.
struct ScreenSlots
{
    QWidget *bar;
    QWidget *body;
};
ScreenSlots frameScreen(QWidget *screen, const QString &name, QWidget *footer);
} // namespace payroll

// The office screen of the month's payroll. Opens an employee's detail for a tapped line and
// loads again when the detail reports a change.
class PayrollScreen final : public QWidget
{
    Q_OBJECT
public:
    PayrollScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);

    payroll::PayrollState *state() const { return m_state; }
    QWidget *body() const { return m_body; }
    // The painted lines of the table shown and its Total under them; none without a table.
    OfficeListView *tableView() const { return m_tableView; }
    OfficeListView *totalView() const { return m_totalView; }
    // The lines of every row of the month, in the answer's order.
    OfficeListModel *tableModel() const { return m_lines; }
    QWidget *previousMonthButton() const { return m_previous; }
    QWidget *nextMonthButton() const { return m_next; }
    void openRow(const boost::json::object &row);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void rebuildTable();
    // A keystroke filters the painted lines and sums them again, without building anew.
    void applySearch();
    void refreshTotal();
    QWidget *makeTable();

    payroll::PayrollState *m_state;
    QWidget *m_bar = nullptr;
    QWidget *m_body = nullptr;
    // The lines of the month's rows (by their index) and the one line of their Total.
    OfficeListModel *m_lines;
    OfficeListFilter *m_shown;
    OfficeListModel *m_totalLine;
    OfficeListFilter *m_totalShown;
    QList<payroll::Figures> m_figures;
    OfficeListView *m_tableView = nullptr;
    OfficeListView *m_totalView = nullptr;
    QWidget *m_tableHolder = nullptr;
    QWidget *m_previous = nullptr;
    QWidget *m_next = nullptr;
    bool m_started = false;
    payroll::Layout m_layout = payroll::Layout::Wide;
};

} // namespace tovu
