/*
 * Reads one month's payroll answer into rows and entries, turns them into figures and texts, and
 * shows them as a searchable table with a Total line. PayrollState holds the month, the search and
 * the loaded answer; its changed signal makes PayrollScreen rebuild itself from that state. A
 * tapped row opens the detail screen with that employee's entries, and the month loads again if
 * the detail reports a change. PayrollDetailState adds and deletes entries, then reloads the
 * figures. The coroutines copy what they need before a request and check that their object still
 * exists after it.
 */
#include "payroll_screen.h"

#include "api_json.h"
#include "api_office.h"
#include "api_transport.h"
#include "format.h"
#include "i18n.h"
#include "i18n/general_l10n.h"
#include "i18n/payroll_l10n.h"
#include "kit_chrome.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "staff_records.h"
#include "stock_value.h"

#include "kit_widgets.h"
#include "locale_scope.h"
#include "navigator.h"
#include "office_report_kit.h"
#include "offline_store.h"
#include "payroll_detail_screen.h"
#include "theme.h"

#include <QDate>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace tovu::payroll {

namespace {

using staff_records::text;

// Stands in for the texts until setTexts has been given a set, so that t() can be called on a
// state no screen has shown yet.
const PayrollL &english()
{
    return payrollL(QStringLiteral("en"));
}

QString optionalMoney(qint64 minorUnits, const QString &currency);

} // namespace

// An empty currency drops the separating space as well, leaving the bare amount.
QString moneyText(qint64 minorUnits, const QString &currency)
{
    const QString amount = formatMoney(minorUnits);
    return currency.isEmpty() ? amount : amount + QLatin1Char(' ') + currency;
}

namespace {

// Zero becomes an empty cell, so that the table shows bonuses, fines and payments just where there
// are some.
QString optionalMoney(qint64 minorUnits, const QString &currency)
{
    return minorUnits == 0 ? QString() : moneyText(minorUnits, currency);
}

} // namespace

QString currentPayrollMonth(const QDateTime &nowUtc)
{
    // The month turns over at midnight five hours ahead of UTC, whatever zone the machine is set
    // to. 2024-01-31 20:30 UTC becomes 2024-02-01T01:30, and its first seven characters give
    // 2024-02.
    return nowUtc.toUTC().addSecs(5 * 3600).toString(Qt::ISODate).left(7);
}

QString shiftPayrollMonth(const QString &month, int n)
{
    const int year = month.mid(0, 4).toInt();
    const int m = month.mid(5, 2).toInt();
    // Counting from 1 January lets QDate carry over the year: 2024-01 with n = -1 adds -1 months
    // and gives 2023-12. The first day exists in every month, so the date is not clamped on the
    // way.
    const QDate first = QDate(year, 1, 1).addMonths(m - 1 + n);
    return QStringLiteral("%1-%2")
        .arg(first.year(), 4, 10, QLatin1Char('0'))
        .arg(first.month(), 2, 10, QLatin1Char('0'));
}

bool canGoForward(const QString &month, const QString &current)
{
    // Comparing the strings orders the months because the year comes first and both parts are
    // padded with zeros: 2023-12 is less than 2024-01. The current month itself answers false and
    // is thus the last one reachable by stepping forward.
    return month < current;
}

QString monthLabel(const PayrollL &t, const QString &month)
{
    const int m = month.mid(5, 2).toInt();
    // The list of names counts from 0 and months from 1. A month outside the list gets an empty
    // name instead of an index out of range, and the label then holds just the year.
    const QString name = m >= 1 && m <= t.monthNames.size() ? t.monthNames.at(m - 1) : QString();
    return name + QLatin1Char(' ') + month.left(4);
}

QString kindLabel(const PayrollL &t, const QString &kind)
{
    static const std::pair<const char *, QString PayrollL::*> labels[] = {
        {"payout", &PayrollL::payout},
        {"advance", &PayrollL::advance},
        {"bonus", &PayrollL::bonus},
        {"fine", &PayrollL::fine},
    };
    for (const auto &[key, field] : labels)
        if (kind == QLatin1String(key))
            return t.*field;
    // A kind the table does not list is shown by its raw key, so the entry still says something
    // about itself.
    return kind;
}

qint64 figure(const boost::json::object &record, std::string_view key)
{
    const auto it = record.find(key);
    // A missing key is passed on as a null pointer. Where no finite number comes back the figure
    // is 0, so callers can add figures up without checking for absent ones.
    const auto n = json::finiteNumber(it == record.end() ? nullptr : &it->value());
    return n ? roundMinorUnits(*n) : 0;
}

qint64 accrued(const boost::json::object &row)
{
    // Wage and commission are rounded to whole minor units one by one and then added, so the sum
    // agrees with the two figures read separately.
    return figure(row, "wage") + figure(row, "commission");
}

QString hoursText(const PayrollL &t, const boost::json::object &row)
{
    // 135 minutes give 2 hours and 15 minutes; the hours are not wrapped at 24.
    const qint64 minutes = figure(row, "minutes");
    return fmt(t.hoursMinutes,
               {{QStringLiteral("h"), QString::number(minutes / 60)},
                {QStringLiteral("m"), QString::number(minutes % 60)}});
}

Figures figuresOf(const boost::json::object &row)
{
    // The values are matched to the fields by position, so this order has to follow the
    // declaration of Figures. The balance is taken from the row as sent and is not worked out from
    // the other five.
    return Figures{accrued(row),
                   figure(row, "bonuses"),
                   figure(row, "fines"),
                   figure(row, "payouts"),
                   figure(row, "advances"),
                   figure(row, "balance")};
}

void addFigures(Figures &sum, const Figures &f)
{
    sum.accrued += f.accrued;
    sum.bonuses += f.bonuses;
    sum.fines += f.fines;
    sum.payouts += f.payouts;
    sum.advances += f.advances;
    // Balances are summed with their sign, so somebody below zero lowers the total: 2000 and -500
    // make 1500.
    sum.balance += f.balance;
}

Figures totalOf(const QList<boost::json::object> &rows)
{
    Figures sum;
    for (const boost::json::object &row : rows)
        addFigures(sum, figuresOf(row));
    return sum;
}

Layout layoutFor(int width)
{
    // The limit itself counts as wide: 760 is Wide and 759 is Narrow.
    return width >= 760 ? Layout::Wide : Layout::Narrow;
}

QStringList columnLabels(const PayrollL &t, Layout layout)
{
    // The number and order of labels must match amountCells, which returns one cell fewer because
    // the employee column is filled separately: 4 labels to 3 cells when narrow, 7 to 6 when wide.
    // To pay has to stay last, since lineColumns colours the last column.
    if (layout == Layout::Narrow)
        return {t.employee, t.accrued, t.paid, t.toPay};
    return {t.employee, t.accrued, t.bonuses, t.fines, t.paid, t.advances, t.toPay};
}

QStringList amountCells(const Figures &f, Layout layout, const QString &currency)
{
    // The narrow table folds payouts and advances into one Paid cell, so 30000 and 20000 show as
    // 50000 minor units. It leaves out the currency, and bonuses and fines have no column of their
    // own, though the balance is still shown as sent.
    if (layout == Layout::Narrow)
        return {formatMoney(f.accrued),
                optionalMoney(f.payouts + f.advances, {}),
                formatMoney(f.balance)};
    return {moneyText(f.accrued, currency),
            optionalMoney(f.bonuses, currency),
            optionalMoney(f.fines, currency),
            optionalMoney(f.payouts, currency),
            optionalMoney(f.advances, currency),
            moneyText(f.balance, currency)};
}

bool negative(const Figures &f)
{
    return f.balance < 0;
}

QList<boost::json::object> matchingRows(const QList<boost::json::object> &rows,
                                        const QString &search)
{
    QList<boost::json::object> out;
    for (const boost::json::object &row : rows) {
        // A row without a name matches only the blank search.
        const auto name = row.find("name");
        QVariantList values;
        if (name != row.end() && name->value().is_string())
            values << json::qstr(name->value().get_string());
        if (officeSearchMatch(search, values))
            out << row;
    }
    return out;
}

QList<boost::json::object> entriesOf(const QList<boost::json::object> &entries,
                                     const QString &userId)
{
    QList<boost::json::object> out;
    for (const boost::json::object &entry : entries)
        if (text(entry, "userId") == userId)
            out << entry;
    return out;
}

Payroll readPayroll(const boost::json::object &answer)
{
    return Payroll{json::objectsOrEmpty(answer, "rows"), json::objectsOrEmpty(answer, "entries")};
}

// ---- the month's table ----

PayrollState::PayrollState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_month(currentPayrollMonth())
{}

const PayrollL &PayrollState::t() const
{
    return m_texts ? *m_texts : english();
}

void PayrollState::setSearch(const QString &text)
{
    // The changed signal makes a connected screen rebuild completely. PayrollScreen therefore
    // blocks it while the user types and updates the table by itself.
    m_search = text;
    emit changed();
}

QList<boost::json::object> PayrollState::shownRows() const
{
    return m_payroll ? matchingRows(m_payroll->rows, m_search) : QList<boost::json::object>();
}

bool PayrollState::canGoForward() const
{
    return payroll::canGoForward(m_month, currentPayrollMonth());
}

QCoro::Task<void> PayrollState::changeMonth(int by)
{
    // The month moves and the old answer is dropped before the signal, so that listeners show the
    // loading state and not the previous month's figures under the new name. The step is not
    // limited here; the screen disables its next button at the current month.
    m_month = shiftPayrollMonth(m_month, by);
    m_payroll.reset();
    emit changed();
    co_await load();
}

QCoro::Task<void> PayrollState::load()
{
    // The role alone does not let anyone see the pay of others.
    if (!m_user.has(u"payroll.manage")) {
        // This flag tells the screen to show the error without a retry, as asking again with the
        // same user would end here too. No request is sent.
        m_noAccess = true;
        m_error = t().noPayrollAccess;
        emit changed();
        co_return;
    }
    // An earlier error is cleared before the request, so a retry leaves the error view at once.
    // The loaded payroll is kept, and a reload of the same month goes on showing the old table
    // until the answer comes.
    m_noAccess = false;
    m_error.reset();
    emit changed();
    QPointer<PayrollState> self(this);
    // This copy is what the answer is checked against: if the user steps from 2024-03 to 2024-02
    // while waiting, the March answer no longer matches m_month. The other copies keep the request
    // and the error text independent of this object, which may be destroyed meanwhile.
    const QString month = m_month;
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    const QString noConnection = t().noConnection;
    std::optional<Payroll> loaded;
    std::exception_ptr failure;
    try {
        auto request = api.payroll(month, userId);
        const boost::json::object answer = co_await std::move(request);
        loaded = readPayroll(answer);
    } catch (...) {
        // The exception is kept for later, so that a failure passes the same check as an answer:
        // an error for a month already left is dropped too.
        failure = std::current_exception();
    }
    // An answer for a month no longer chosen is dropped: the table belongs to the month shown.
    if (!self || self->m_month != month)
        co_return;
    if (loaded)
        m_payroll = std::move(loaded);
    else
        m_error = officeErrorText(failure, noConnection);
    emit changed();
}

// ---- one employee's detail ----

QString entryDetail(const PayrollL &t, const boost::json::object &entry)
{
    // Parts that are missing are left out together with their separator. An entry made on 5 March
    // at 14:20 with an author but no note reads "05.03 14:20 · " and then the name. The time is
    // shown in the machine's own zone.
    QStringList parts;
    const QDateTime at = QDateTime::fromString(text(entry, "createdAt"), Qt::ISODate);
    if (at.isValid())
        parts << at.toLocalTime().toString(QStringLiteral("dd.MM HH:mm"));
    // Only the value true counts as paid from the till.
    if (const auto cash = entry.find("fromCash"); cash != entry.end() && cash->value() == true)
        parts << t.fromTill;
    if (const QString note = text(entry, "note"); !note.isEmpty())
        parts << note;
    if (const QString by = text(entry, "createdByName"); !by.isEmpty())
        parts << by;
    return parts.join(QStringLiteral(" · "));
}

bool entryIsFine(const boost::json::object &entry)
{
    return text(entry, "kind") == QLatin1String("fine");
}

QString entryAmount(const boost::json::object &entry, const QString &currency)
{
    const QString amount = moneyText(figure(entry, "amount"), currency);
    // Fines alone get the minus sign, the typographic U+2212 and not a hyphen. Payouts and
    // advances stay unsigned, although they are payments to the employee.
    return entryIsFine(entry) ? QChar(0x2212) + amount : amount;
}

bool tillAllowed(const QString &kind)
{
    return kind == QLatin1String("payout") || kind == QLatin1String("advance");
}

std::optional<EntryResult> entryResult(const EntryValues &values)
{
    // Zero and negative amounts give no result, so the form has nothing to hand on.
    const qint64 amount = parseMoneyInput(values.amount);
    if (amount <= 0)
        return std::nullopt;
    // The till switch may still be on from a payout when the user changes the kind to bonus or
    // fine. Checking the kind again here makes fromCash false for those.
    return EntryResult{
        values.kind, amount, values.comment.trimmed(), tillAllowed(values.kind) && values.fromTill};
}

PayrollDetailState::PayrollDetailState(TovuApi api,
                                       RosterUser user,
                                       QString month,
                                       boost::json::object row,
                                       QList<boost::json::object> entries,
                                       QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_month(std::move(month))
    , m_row(std::move(row))
    , m_entries(std::move(entries))
{}

const PayrollL &PayrollDetailState::t() const
{
    return m_texts ? *m_texts : english();
}

namespace {

// The toast of a failed add or delete: the operation's own text for 409.
QString failureText(std::exception_ptr error, const QString &conflict, const QString &noConnection)
{
    // Rethrowing is the way to look inside an exception_ptr. A 409 takes the caller's text: no
    // open shift for an add, shift already closed for a delete. A rejection with another status,
    // like any other exception, falls through to the general error text below.
    try {
        std::rethrow_exception(error);
    } catch (const ApiRejected &rejected) {
        if (rejected.status == 409)
            return conflict;
    } catch (...) {
    }
    return officeErrorText(error, noConnection);
}

} // namespace

QCoro::Task<void> PayrollDetailState::add(EntryResult entry)
{
    // A second tap while a request is running is ignored. The flag is set before the first
    // suspension, so two adds cannot both get past this check.
    if (m_busy)
        co_return;
    QPointer<PayrollDetailState> self(this);
    m_busy = true;
    emit changed();
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    const QString employee = text(m_row, "userId");
    const PayrollL &texts = t();
    const QString month = m_month;
    std::optional<QString> note;
    // An empty comment is sent as no note at all, not as an empty string.
    if (!entry.note.isEmpty())
        note = entry.note;
    std::exception_ptr failure;
    std::optional<boost::json::object> answered;
    try {
        auto request = api.createPayrollEntry(
            employee, entry.kind, entry.amount, month, note, entry.fromCash, userId);
        boost::json::object answer = co_await std::move(request);
        answered = std::move(answer);
    } catch (...) {
        failure = std::current_exception();
    }
    // The user may have left the screen during the request. From here on members are touched, so
    // the object has to be checked after each wait.
    if (!self)
        co_return;
    if (failure) {
        emit failed(failureText(failure, texts.noOpenShift, texts.noConnection));
    } else {
        // Set before the reload, so the month's table learns of the new entry even when the reload
        // fails.
        m_changed = true;
        // The stored entry is listed even if the reload fails, so that nobody pays it twice.
        if (answered->contains("id"))
            m_entries << *answered;
        emit changed();
        // The busy flag stays up until the fresh figures are in. reload() reports request failures
        // through the failed signal and does not throw them, so the lines that clear the flag are
        // still reached.
        co_await reload();
        if (!self)
            co_return;
    }
    m_busy = false;
    emit changed();
}

QCoro::Task<void> PayrollDetailState::remove(boost::json::object entry)
{
    if (m_busy)
        co_return;
    QPointer<PayrollDetailState> self(this);
    if (m_confirm) {
        // The callable is copied into this coroutine's frame, because a lambda that is itself a
        // coroutine reads its captures through the callable while it is suspended.
        const Confirm confirm = m_confirm;
        const bool yes = co_await confirm();
        // The busy flag is not yet set while the question is open, so another add or delete may
        // have started in the meantime. That is why it is tested a second time.
        if (!self || !yes || m_busy)
            co_return;
    }
    m_busy = true;
    emit changed();
    const TovuApi api = m_api;
    const QString id = text(entry, "id");
    const PayrollL &texts = t();
    const QString actor = m_user.id;
    std::exception_ptr failure;
    try {
        auto request = api.deletePayrollEntry(id, actor);
        co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        emit failed(failureText(failure, texts.shiftAlreadyClosed, texts.noConnection));
    } else {
        m_changed = true;
        // The entry leaves the list at once by its id, without waiting for the reload, so a failed
        // reload does not bring back a deleted line.
        m_entries.removeIf([&id](const boost::json::object &e) { return text(e, "id") == id; });
        emit changed();
        co_await reload();
        if (!self)
            co_return;
    }
    m_busy = false;
    emit changed();
}

QCoro::Task<void> PayrollDetailState::reload()
{
    // Called by add and remove with the busy flag set. On failure the row and the entries stay as
    // the caller left them, including its own addition or removal.
    QPointer<PayrollDetailState> self(this);
    const TovuApi api = m_api;
    const QString userId = text(m_row, "userId");
    const QString noConnection = t().noConnection;
    const QString month = m_month;
    const QString actor = m_user.id;
    try {
        auto request = api.payroll(month, actor);
        const boost::json::object loaded = co_await std::move(request);
        const Payroll answer = readPayroll(loaded);
        if (!self)
            co_return;
        // If the answer has no row for this employee, the previous figures stay. The entries are
        // replaced in either case, and an empty list then means there are none.
        for (const boost::json::object &row : answer.rows)
            if (text(row, "userId") == userId) {
                m_row = row;
                break;
            }
        m_entries = entriesOf(answer.entries, userId);
        emit changed();
    } catch (...) {
        if (self)
            emit failed(officeErrorText(std::current_exception(), noConnection));
    }
}

void replaceContent(QWidget *slot, QWidget *content)
{
    auto *layout = slot->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Deletion is put off to the event loop because the old content may be what started this
        // call: a month button calls changeMonth, which emits changed and rebuilds the screen
        // while the button's own handler is still running. The layout item does not own the
        // widget, so it is deleted separately.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    layout->addWidget(content);
}

QWidget *contentSlot()
{
    // The slot needs its layout from the start, since replaceContent uses it without a check.
    auto *slot = new QWidget;
    auto *layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    return slot;
}

ScreenSlots frameScreen(QWidget *screen, const QString &name, QWidget *footer)
{
    screen->setObjectName(name);
    // A QWidget subclass does not paint a style sheet background without this attribute. The
    // selector below uses the object name, so the colour stays on the screen itself and is not
    // inherited by the widgets in it.
    screen->setAttribute(Qt::WA_StyledBackground, true);
    screen->setStyleSheet(QStringLiteral("QWidget#%1{background:#1C1C1E;}").arg(name));
    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const ScreenSlots frame{contentSlot(), contentSlot()};
    layout->addWidget(frame.bar);
    layout->addWidget(frame.body, 1);
    layout->addWidget(footer);
    return frame;
}

QString feedCurrency()
{
    const auto &menu = OfflineStore::instance().menu();
    // Without a stored menu the currency is empty, and moneyText then shows amounts without one.
    return menu ? menu->currency : QString();
}

} // namespace tovu::payroll

namespace tovu {

namespace {

using payroll::Layout;

KitText *cellText(const QString &text, double px, QColor color, int weight, Qt::Alignment align)
{
    auto *cell = new KitText(text, px, color);
    cell->setWeight(weight);
    cell->setMaxLines(1);
    cell->setAlignment(align | Qt::AlignVCenter);
    return cell;
}

// A painted line's record: the name, the hours under it and the amount cells, read once when
// the table is built so that painting and searching read no figures again.
boost::json::object lineRecord(const QString &name,
                               const QString &hours,
                               const payroll::Figures &f,
                               Layout layout,
                               const QString &currency)
{
    boost::json::object line;
    // An empty name is left out, which gives the line no search key. The cells are finished texts
    // for one layout and language, so a change of either needs new lines.
    if (!name.isEmpty())
        line["name"] = json::jstr(name);
    line["hours"] = json::jstr(hours);
    boost::json::array cells;
    for (const QString &cell : payroll::amountCells(f, layout, currency))
        cells.push_back(json::jstr(cell));
    line["cells"] = std::move(cells);
    line["red"] = payroll::negative(f);
    return line;
}

QString lineCell(const boost::json::object &line, int i)
{
    const auto *cells = line.if_contains("cells");
    // A cell past the end reads as empty, so a line with too few cells leaves blanks. The index
    // must not be negative.
    if (!cells || !cells->is_array() || i >= int(cells->as_array().size()))
        return {};
    const auto &cell = cells->as_array().at(size_t(i));
    return cell.is_string() ? json::qstr(cell.get_string()) : QString();
}

// The table's columns: the employee with the hours in grey under the name, then the amounts,
// To pay in red below zero.
QList<OfficeListColumn> lineColumns(const QStringList &labels)
{
    QList<OfficeListColumn> columns;
    OfficeListColumn who{labels.value(0), 4, Qt::AlignLeading};
    who.value = [](const boost::json::object &line) {
        return staff_records::text(line, "name");
    };
    who.note = [](const boost::json::object &line) {
        return staff_records::text(line, "hours");
    };
    columns << who;
    for (int i = 1; i < labels.size(); ++i) {
        OfficeListColumn amount{labels.at(i), 3, Qt::AlignTrailing};
        // Label 0 is the employee, so label i shows cell i - 1: in the wide table label 6, To pay,
        // reads cell 5, the balance. The index is captured by value because the loop variable is
        // gone when the cell is painted.
        amount.value = [i](const boost::json::object &line) {
            return lineCell(line, i - 1);
        };
        if (i == labels.size() - 1)
            amount.ink = [](const boost::json::object &line) -> std::optional<QColor> {
                const auto *red = line.if_contains("red");
                if (red && red->is_bool() && red->get_bool())
                    return QColor(rgba(palette::Red));
                return std::nullopt;
            };
        columns << amount;
    }
    return columns;
}

QVariantList lineSearchKey(const boost::json::object &line)
{
    // A row without a name matches only the blank search.
    const QString name = staff_records::text(line, "name");
    return name.isEmpty() ? QVariantList{} : QVariantList{name};
}

} // namespace

// The employees and the Total line have separate models, so that the search which filters the
// first cannot hide the second. Nothing is loaded here; the first showEvent does that.
PayrollScreen::PayrollScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_state(new payroll::PayrollState(std::move(api), std::move(user), this))
    , m_lines(new OfficeListModel({}, lineSearchKey, this))
    , m_shown(new OfficeListFilter(m_lines, this))
    , m_totalLine(new OfficeListModel({}, {}, this))
    , m_totalShown(new OfficeListFilter(m_totalLine, this))
{
    QPointer<PayrollScreen> self(this);
    const payroll::ScreenSlots frame
        = payroll::frameScreen(this, QStringLiteral("payrollScreen"), officeFooterBar([self] {
                                   if (Navigator *nav = self ? Navigator::of(self) : nullptr)
                                       nav->closeRoute(self);
                               }));
    m_bar = frame.bar;
    m_body = frame.body;
    connect(m_state, &payroll::PayrollState::changed, this, &PayrollScreen::rebuild);
}

void PayrollScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    // Showing the screen again, for example on coming back from a detail, does not load the month
    // a second time. The texts are set before load(), since load() may store an error text
    // straight away.
    m_started = true;
    m_state->setTexts(&payrollL(this));
    rebuild();
    m_state->load();
}

void PayrollScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && m_started) {
        m_state->setTexts(&payrollL(this));
        rebuild();
    }
    QWidget::changeEvent(event);
}

void PayrollScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Cells differ between the two layouts, so the table is rebuilt when the width crosses the
    // limit and left alone while it is dragged within one layout.
    if (m_started && payroll::layoutFor(width()) != m_layout)
        rebuildTable();
}

void PayrollScreen::openRow(const boost::json::object &row)
{
    Navigator *nav = Navigator::of(this);
    if (!nav || !m_state->payroll())
        return;
    auto *detail = new PayrollDetailScreen(
        m_state->api(),
        m_state->user(),
        m_state->month(),
        row,
        payroll::entriesOf(m_state->payroll()->entries, staff_records::text(row, "userId")));
    QPointer<PayrollScreen> self(this);
    // The coroutine takes its values as parameters, not captures: the lambda object dies at the
    // end of this statement, while parameters are copied into the coroutine frame and last through
    // the wait.
    [](QPointer<PayrollScreen> self, Navigator *nav, QWidget *detail) -> QCoro::Task<void> {
        // A route closed without an answer counts as unchanged, and no request is made.
        const std::optional<bool> changed = co_await nav->push<bool>(detail);
        if (self && changed.value_or(false))
            co_await self->m_state->load();
    }(self, nav, detail);
}

void PayrollScreen::rebuild()
{
    const PayrollL &t = payrollL(this);
    payroll::replaceContent(m_bar, officeAppBar(t.payroll, {officeLockAction(this)}));
    // The old views are about to be replaced, and these pointers also tell the other methods what
    // is on screen. A null m_tableHolder makes rebuildTable return at once during loading or an
    // error.
    m_tableView = m_totalView = nullptr;
    m_tableHolder = nullptr;
    m_previous = m_next = nullptr;
    QPointer<PayrollScreen> self(this);
    QWidget *body = nullptr;
    // The error is tested first because a failed reload leaves the earlier payroll in place, and
    // the table would otherwise hide the message.
    if (m_state->error()) {
        std::function<void()> retry;
        if (!m_state->noAccess())
            retry = [self] {
                if (self)
                    self->m_state->load();
            };
        body = new OfficeLoadError(*m_state->error(), std::move(retry));
    } else if (!m_state->payroll()) {
        body = officeLoading();
    } else {
        // The month switcher.
        auto *switcher = new QWidget;
        auto *months = new QHBoxLayout(switcher);
        months->addStretch(1);
        auto *previous
            = new KitIconButton(icons::chevronLeft(), 24, rgba(palette::OfficeText), [self] {
                  if (self)
                      self->m_state->changeMonth(-1);
              });
        previous->setToolTip(
            payroll::monthLabel(t, payroll::shiftPayrollMonth(m_state->month(), -1)));
        auto *label = cellText(payroll::monthLabel(t, m_state->month()),
                               16,
                               rgba(palette::OfficeText),
                               QFont::Bold,
                               Qt::AlignHCenter);
        label->setFixedWidth(200);
        auto *next
            = new KitIconButton(icons::chevronRight(), 24, rgba(palette::OfficeText), [self] {
                  if (self)
                      self->m_state->changeMonth(1);
              });
        next->setEnabled(m_state->canGoForward());
        months->addWidget(previous);
        months->addWidget(label);
        months->addWidget(next);
        months->addStretch(1);
        m_previous = previous;
        m_next = next;

        m_tableHolder = payroll::contentSlot();
        QList<QWidget *> rows{switcher, m_tableHolder};
        body = officeListBody(rows,
                              ListBodyOptions{.onSearch =
                                                  [self](const QString &text) {
                                                      if (self) {
                                                          // Only the table follows the search.
                                                          self->m_state->blockSignals(true);
                                                          // With its signal let through, setSearch would run
                                                          // rebuild() and replace the very field the user is
                                                          // typing in, so the signals are blocked around it.
                                                          self->m_state->setSearch(text);
                                                          self->m_state->blockSignals(false);
                                                          self->applySearch();
                                                      }
                                                  },
                                              .wide = true});
        // The body and its search field are new after a rebuild, so the text is put back from the
        // state; a search thus survives a change of month or language.
        if (auto *search = static_cast<OfficeListBody *>(body)->searchField())
            search->setText(m_state->search());
    }
    payroll::replaceContent(m_body, body);
    if (m_tableHolder)
        rebuildTable();
}

void PayrollScreen::rebuildTable()
{
    if (!m_tableHolder || !m_state->payroll())
        return;
    m_layout = payroll::layoutFor(width());
    const PayrollL &t = payrollL(this);
    const QList<boost::json::object> &rows = m_state->payroll()->rows;
    const QString currency = payroll::feedCurrency();
    const QList<OfficeListColumn> columns = lineColumns(payroll::columnLabels(t, m_layout));
    // The figures and the lines are filled in step with the payroll rows, so one index means the
    // same employee in the three lists. refreshTotal and the tap handler rely on that.
    m_figures.clear();
    m_figures.reserve(rows.size());
    QList<boost::json::object> lines;
    lines.reserve(rows.size());
    for (const boost::json::object &row : rows) {
        m_figures << payroll::figuresOf(row);
        lines << lineRecord(staff_records::text(row, "name"),
                            payroll::hoursText(t, row),
                            m_figures.last(),
                            m_layout,
                            currency);
    }
    m_lines->setColumns(columns);
    m_lines->setRows(lines);
    m_totalLine->setColumns(columns);
    // The query is applied after the new rows are in, so that the row count below tells whether
    // something matches. The lines hold the whole staff, which lets a later search widen again
    // without reading the payroll anew.
    m_shown->setQuery(m_state->search());
    m_tableView = m_totalView = nullptr;
    QWidget *content = nullptr;
    // A month without staff and a search without matches get different messages. Both leave
    // m_tableView null, which makes the next applySearch build the table again.
    if (rows.isEmpty()) {
        content = new OfficeEmpty(t.noStaff);
    } else if (m_shown->rowCount() == 0) {
        content = new OfficeEmpty(generalL(this).nothingFound);
    } else {
        content = new QWidget;
        auto *v = new QVBoxLayout(content);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(makeTable());
        auto *note = new KitText(t.payrollFormula, 12, rgba(palette::OfficeSecondary));
        note->setWrap(true);
        v->addWidget(note);
        refreshTotal();
    }
    payroll::replaceContent(m_tableHolder, content);
}

void PayrollScreen::applySearch()
{
    // The table stands and still shows lines: only the filter and the Total follow.
    if (m_tableView) {
        m_shown->setQuery(m_state->search());
        if (m_shown->rowCount() > 0) {
            refreshTotal();
            return;
        }
    }
    // Reached when the new search matches nothing, or when no table stands because the previous
    // one matched nothing. Deleting a letter after "nothing found" therefore brings the table
    // back.
    rebuildTable();
}

void PayrollScreen::refreshTotal()
{
    payroll::Figures sum;
    for (int i = 0; i < m_shown->rowCount(); ++i) {
        // Positions in the filtered list are not positions in m_figures. If rows 1 and 3 match,
        // the filtered positions 0 and 1 have to be mapped back to 1 and 3 to add the right
        // employees.
        const int row = m_shown->mapToSource(m_shown->index(i, 0)).row();
        payroll::addFigures(sum, m_figures.at(row));
    }
    m_totalLine->setRows(
        {lineRecord(payrollL(this).total, {}, sum, m_layout, payroll::feedCurrency())});
}

QWidget *PayrollScreen::makeTable()
{
    const QStringList labels = payroll::columnLabels(payrollL(this), m_layout);
    QList<TableColumn> columns;
    // The widths 4 and 3 and the alignments repeat those in lineColumns; they must be changed
    // together, or the header no longer stands over its columns.
    for (int i = 0; i < labels.size(); ++i)
        columns << TableColumn{
            labels.at(i), i == 0 ? 4 : 3, i == 0 ? Qt::AlignLeading : Qt::AlignTrailing};
    OfficeListView::Options options;
    QPointer<PayrollScreen> self(this);
    options.onTap = [self](int row) {
        // The row is used as an index into the loaded payroll, so it must be the source row and
        // not the place in the filtered list. The payroll is looked up at the time of the tap, as
        // it may have been dropped or replaced since the table was built.
        if (self && self->m_state->payroll() && row < self->m_state->payroll()->rows.size())
            self->openRow(self->m_state->payroll()->rows.at(row));
    };
    m_tableView = new OfficeListView(m_lines, m_shown, std::move(options));
    m_tableView->setAccessibleName(payrollL(this).payroll);
    // The Total is a second list with the same columns, placed under the first in one panel, so
    // that its amounts line up with those above.
    m_totalView = new OfficeListView(m_totalLine, m_totalShown, {});
    m_totalView->setAccessibleName(payrollL(this).total);
    return officeListPanel({m_tableView, m_totalView}, officeTableHeader(columns));
}

} // namespace tovu
