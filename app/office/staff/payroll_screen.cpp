#include "payroll_screen.h"

#include "api_json.h"
#include "api_office.h"
#include "api_transport.h"
#include "format.h"
#include "i18n.h"
#include "i18n/payroll_l10n.h"
#include "kit_chrome.h"
#include "office_list_page.h"
#include "staff_records.h"
#include "stock_value.h"

#include <QDate>
#include <QPointer>

#include <cmath>

namespace tovu::payroll {

namespace {

using staff_records::text;

const PayrollL &english()
{
    return payrollL(QStringLiteral("en"));
}

// Money with the currency after it, when there is one.
QString money(qint64 minorUnits, const QString &currency)
{
    const QString amount = formatMoney(minorUnits);
    return currency.isEmpty() ? amount : amount + QLatin1Char(' ') + currency;
}

QString optionalMoney(qint64 minorUnits, const QString &currency)
{
    return minorUnits == 0 ? QString() : money(minorUnits, currency);
}

} // namespace

QString currentPayrollMonth(const QDateTime &nowUtc)
{
    return nowUtc.toUTC().addSecs(5 * 3600).toString(Qt::ISODate).left(7);
}

QString shiftPayrollMonth(const QString &month, int n)
{
    const int year = month.mid(0, 4).toInt();
    const int m = month.mid(5, 2).toInt();
    const QDate first = QDate(year, 1, 1).addMonths(m - 1 + n);
    return QStringLiteral("%1-%2")
        .arg(first.year(), 4, 10, QLatin1Char('0'))
        .arg(first.month(), 2, 10, QLatin1Char('0'));
}

bool canGoForward(const QString &month, const QString &current)
{
    return month < current;
}

QString monthLabel(const PayrollL &t, const QString &month)
{
    const int m = month.mid(5, 2).toInt();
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
    return kind;
}

qint64 figure(const boost::json::object &record, std::string_view key)
{
    const auto it = record.find(key);
    const auto n = json::finiteNumber(it == record.end() ? nullptr : &it->value());
    return n ? roundMinorUnits(*n) : 0;
}

qint64 accrued(const boost::json::object &row)
{
    return figure(row, "wage") + figure(row, "commission");
}

QString hoursText(const PayrollL &t, const boost::json::object &row)
{
    const qint64 minutes = figure(row, "minutes");
    return fmt(t.hoursMinutes,
               {{QStringLiteral("h"), QString::number(minutes / 60)},
                {QStringLiteral("m"), QString::number(minutes % 60)}});
}

Figures figuresOf(const boost::json::object &row)
{
    return Figures{accrued(row),
                   figure(row, "bonuses"),
                   figure(row, "fines"),
                   figure(row, "payouts"),
                   figure(row, "advances"),
                   figure(row, "balance")};
}

Figures totalOf(const QList<boost::json::object> &rows)
{
    Figures sum;
    for (const boost::json::object &row : rows) {
        const Figures f = figuresOf(row);
        sum.accrued += f.accrued;
        sum.bonuses += f.bonuses;
        sum.fines += f.fines;
        sum.payouts += f.payouts;
        sum.advances += f.advances;
        sum.balance += f.balance;
    }
    return sum;
}

Layout layoutFor(int width)
{
    return width >= 760 ? Layout::Wide : Layout::Narrow;
}

QStringList columnLabels(const PayrollL &t, Layout layout)
{
    if (layout == Layout::Narrow)
        return {t.employee, t.accrued, t.paid, t.toPay};
    return {t.employee, t.accrued, t.bonuses, t.fines, t.paid, t.advances, t.toPay};
}

QStringList amountCells(const Figures &f, Layout layout, const QString &currency)
{
    if (layout == Layout::Narrow)
        return {formatMoney(f.accrued),
                optionalMoney(f.payouts + f.advances, {}),
                formatMoney(f.balance)};
    return {money(f.accrued, currency),
            optionalMoney(f.bonuses, currency),
            optionalMoney(f.fines, currency),
            optionalMoney(f.payouts, currency),
            optionalMoney(f.advances, currency),
            money(f.balance, currency)};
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
    m_month = shiftPayrollMonth(m_month, by);
    m_payroll.reset();
    emit changed();
    co_await load();
}

QCoro::Task<void> PayrollState::load()
{
    // The role alone does not let anyone see the pay of others.
    if (!m_user.has(u"payroll.manage")) {
        m_noAccess = true;
        m_error = t().noPayrollAccess;
        emit changed();
        co_return;
    }
    m_noAccess = false;
    m_error.reset();
    emit changed();
    QPointer<PayrollState> self(this);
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
    const QString amount = money(figure(entry, "amount"), currency);
    return entryIsFine(entry) ? QChar(0x2212) + amount : amount;
}

bool tillAllowed(const QString &kind)
{
    return kind == QLatin1String("payout") || kind == QLatin1String("advance");
}

std::optional<EntryResult> entryResult(const EntryValues &values)
{
    const qint64 amount = parseMoneyInput(values.amount);
    if (amount <= 0)
        return std::nullopt;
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
    if (!self)
        co_return;
    if (failure) {
        emit failed(failureText(failure, texts.noOpenShift, texts.noConnection));
    } else {
        m_changed = true;
        // The stored entry is listed even if the reload fails, so that nobody pays it twice.
        if (answered->contains("id"))
            m_entries << *answered;
        emit changed();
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
        const Confirm confirm = m_confirm;
        const bool yes = co_await confirm();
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

} // namespace tovu::payroll
