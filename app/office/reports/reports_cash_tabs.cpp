// The Cash collection, Cash book and Timesheet tabs: what should be in each drawer now, every
// cash movement of each shift line by line with its counts, and the attendance records with
// their durations.

#include "reports_items.h"

#include "format.h"
#include "i18n.h"
#include "i18n/reports_l10n.h"
#include "text_isolation.h"

#include <cstdlib>

namespace tovu {

using boost::json::object;
namespace rj = reportJson;

namespace {

// Both names are references bound to the shared report strings, so nothing is copied and the text
// is read only when a row is built.
const QString &Dot = ReportDot;
const QString &Minus = ReportMinus;

// Holds for 0 to 99 only, which covers the hours, minutes, days and months passed in: 7 gives
// "07", 45 gives "45". From 100 on the first character would no longer be a digit.
QString twoDigits(int n)
{
    return QString(QChar(u'0' + n / 10)) + QChar(u'0' + n % 10);
}

// An invalid time gives an empty string, not "00:00". The closing row of a shift still open relies
// on this.
QString hm(const QDateTime &at)
{
    if (!at.isValid())
        return {};
    const QTime t = at.time();
    return twoDigits(t.hour()) + QLatin1Char(':') + twoDigits(t.minute());
}

QString dateTime(const QDateTime &at)
{
    return at.isValid() ? fmtDateTime(at) : QString();
}

// The time alone on the shift's first day, else with its day and month.
QString stamp(const QDateTime &at, const QDate &shiftDay)
{
    if (!at.isValid())
        return {};
    // An invalid shiftDay equals no valid date, so when the shift's opening is unknown every stamp
    // carries its day and month.
    if (at.date() == shiftDay)
        return hm(at);
    const QDate d = at.date();
    return twoDigits(d.day()) + QLatin1Char('.') + twoDigits(d.month()) + QLatin1Char(' ') + hm(at);
}

QString typeLabel(const ReportsL &t, const QString &type)
{
    if (type == QLatin1String("sales"))
        return t.cashSales;
    if (type == QLatin1String("deposit"))
        return t.cashIn;
    if (type == QLatin1String("withdrawal"))
        return t.cashOutCollection;
    if (type == QLatin1String("payroll"))
        return t.payrollPayout;
    if (type == QLatin1String("refund"))
        return t.refund;
    // A type not listed above is shown as its raw key, so the row still has a label.
    return type;
}

// The sign picks the wording and the amount goes in without it: -500 gives the shortage text with
// the money text of 500, 500 gives the surplus text.
QString diffLabel(const ReportContext &c, double difference)
{
    if (difference == 0)
        return c.t.balancedCashBook;
    const TextMap amount{{QStringLiteral("amount"), c.m(std::abs(difference))}};
    return fmt(difference > 0 ? c.t.surplusCashBook : c.t.shortageCashBook, amount);
}

// Tests the sign the same way as diffLabel, so the colour and the wording of a row agree. Change
// the two together.
QRgb diffColor(double difference)
{
    return difference == 0 ? ReportGrey : difference > 0 ? ReportOrange : ReportRed;
}

ReportItem ledgerLine(const ReportContext &c, const object *line, const QDate &shiftDay)
{
    const ReportsL &t = c.t;
    const QDateTime at = rj::instant(line, "at");
    const QDateTime from = rj::instant(line, "from");
    QString when = stamp(at, shiftDay);
    // The start is compared as hour and minute text, so 10:15:05 to 10:15:40 shows one time, while
    // 10:15 to 11:40 shows both, joined by an en dash.
    if (from.isValid() && hm(from) != hm(at))
        when = stamp(from, shiftDay) + QChar(0x2013) + when;

    const QString type = rj::text(line, "type");
    QStringList sub;
    if (!when.isEmpty())
        sub << when;
    // Only sales lines carry a payments count, and a missing count reads as 0. Each part added to
    // sub from here on has its counterpart in ledgerLineHasSub.
    if (type == QLatin1String("sales"))
        sub << fmt(t.paymentsCount,
                   {{QStringLiteral("n"), rj::numberText(rj::number(line, "count").value_or(0))}});
    if (rj::has(line, "by"))
        sub << rj::text(line, "by");
    if (rj::has(line, "orderNumber"))
        sub << fmt(t.checkNumberLower, {{QStringLiteral("n"), rj::text(line, "orderNumber")}});
    if (const QString note = rj::text(line, "note"); !note.isEmpty())
        sub << note;

    // An income above 0 decides the value. Otherwise the outcome is shown with the minus sign, 0
    // when it is absent: income 0 with outcome 300 shows 300 as money out.
    const double income = rj::number(line, "income").value_or(0);
    const QString value
        = income > 0 ? signedMoney(QLatin1Char('+'), c.m(income))
                     : signedMoney(Minus.front(), c.m(rj::number(line, "outcome").value_or(0)));
    const QString balance = t.balance + QStringLiteral(": ") + c.m(rj::number(line, "balance"));
    return ReportItem::ledgerRow(typeLabel(t, type), sub.join(Dot), value, balance);
}

// Whether ledgerLine gives the line a sub line, read without making it: its parts are never
// empty, but for the person's name; the stamps (the costly part) are read last.
bool ledgerLineHasSub(const object *line)
{
    // Must stay in step with the parts ledgerLine puts into its sub line: a part added there and
    // not here would let a row be announced without the sub line it later gets. The order matters
    // for cost only, as || stops at the first part found.
    return rj::text(line, "type") == QLatin1String("sales") || rj::has(line, "orderNumber")
           || !rj::text(line, "note").isEmpty()
           || (rj::has(line, "by") && !rj::text(line, "by").isEmpty())
           || rj::instant(line, "at").isValid() || rj::instant(line, "from").isValid();
}

// A count or a recount: its person, amount and difference.
void countRow(const ReportContext &c,
              QList<ReportItem> &items,
              const object *shift,
              const QString &label,
              const char *amount,
              const char *by,
              const char *difference)
{
    // Without an amount there is no row at all, so a shift that was never recounted shows no
    // recount.
    if (!rj::has(shift, amount))
        return;
    QString name = label;
    if (rj::has(shift, by))
        name += Dot + rj::text(shift, by);
    // A missing difference is not a difference of 0: missing leaves the text empty and sets no
    // colour, while 0 gives the balanced text in grey.
    const auto diff = rj::number(shift, difference);
    items << ReportItem::ledgerRow(name,
                                   diff ? diffLabel(c, *diff) : QString(),
                                   c.m(rj::number(shift, amount)),
                                   {},
                                   false,
                                   diff ? std::optional(diffColor(*diff)) : std::nullopt);
}

} // namespace

ReportTab buildCashTab(const ReportContext &c)
{
    const ReportsL &t = c.t;
    QList<ReportItem> items;
    for (const object *place : rj::list(&c.report, "cashCollection")) {
        const auto cash = rj::number(place, "cashInDrawer");
        QString sub;
        if (rj::has(place, "shiftId")) {
            // The separator travels with the name, so a place without a cashier name gets no stray
            // dot at the end.
            const QString cashier
                = rj::has(place, "cashierName") ? Dot + rj::text(place, "cashierName") : QString();
            sub = fmt(t.shiftSinceExpected,
                      {{QStringLiteral("since"), dateTime(rj::instant(place, "openedAt"))},
                       {QStringLiteral("cashier"), cashier}});
        }
        // The value depends on cashInDrawer alone: without it the closed mark stands in place of
        // the money, while a drawer holding 0 still shows its amount.
        items << ReportItem::row(
            rj::text(place, "locationName"), cash ? c.m(cash) : t.shiftClosedMark, sub);
    }
    return {false, std::move(items)};
}

ReportTab buildCashBookTab(const ReportContext &c)
{
    const ReportsL &t = c.t;
    const object *book = rj::child(&c.report, "cashBook");
    // A report without a cash book returns true in the first field. A book with no shifts returns
    // false and an empty list, so the two cases stay apart.
    if (!book)
        return {true, {}};
    const auto shifts = rj::list(book, "shifts");
    QList<ReportItem> items;
    if (!shifts.empty()) {
        const object *totals = rj::child(book, "totals");
        items << ReportItem::section(t.periodTotals);
        items << ReportItem::statsRow(
            {{t.cashInColumn, c.m(rj::number(totals, "income")), {}, {}},
             {t.cashOutColumn,
              signedMoney(Minus.front(), c.m(rj::number(totals, "outcome"))),
              {},
              {}},
             {t.net, c.m(rj::number(totals, "net")), {}, {}}});
    }
    // When this is set, ledgerLineHasSub is asked about each line; when it is not, the check is
    // skipped and true is passed. The row builder captures the line as a bare pointer, so the
    // report's JSON must outlive any use of it. It takes its context as a parameter and does not
    // capture this function's.
    const auto later = c.forLater();
    for (const object *shift : shifts) {
        const QDateTime opened = rj::instant(shift, "openedAt");
        const QDateTime closed = rj::instant(shift, "closedAt");
        // A shift with no valid closing time counts as still open, and its title ends with the
        // "now" text.
        QString title
            = fmt(t.shiftFromTo,
                  {{QStringLiteral("from"), dateTime(opened)},
                   {QStringLiteral("to"), closed.isValid() ? fmtDateTime(closed) : t.now}});
        if (rj::has(shift, "openedBy"))
            title += Dot + rj::text(shift, "openedBy");
        items << ReportItem::section(title);
        items << ReportItem::ledgerRow(
            t.openingBalance, hm(opened), c.m(rj::number(shift, "opening")), {});
        const QDate shiftDay = opened.isValid() ? opened.date() : QDate();
        // The balance is never empty: every line has its second value.
        for (const object *line : rj::list(shift, "lines"))
            items << c.rowLater(
                later,
                ReportItem::Kind::LedgerRow,
                !later || ledgerLineHasSub(line),
                true,
                [line, shiftDay](const ReportContext &c) { return ledgerLine(c, line, shiftDay); });
        items << ReportItem::ledgerRow(
            t.closingBalanceExpected, hm(closed), c.m(rj::number(shift, "closing")), {}, true);
        // The count and the recount read separate keys, so a shift ends with none, one or both of
        // these rows.
        countRow(c, items, shift, t.cashierCount, "counted", "closedBy", "discrepancy");
        countRow(
            c, items, shift, t.managerRecount, "recounted", "recountedBy", "recountDiscrepancy");
    }
    return {false, std::move(items)};
}

ReportTab buildTimesheetTab(const ReportContext &c)
{
    const ReportsL &t = c.t;
    QList<ReportItem> items;
    for (const object *record : rj::list(&c.report, "timesheet")) {
        const QDateTime in = rj::instant(record, "clockedInAt");
        const QDateTime out = rj::instant(record, "clockedOutAt");
        QString value;
        if (in.isValid()) {
            // A record with no clock-out is measured up to c.now. Both parts are cut down to whole
            // numbers: 27900 seconds give 7 hours and 465 % 60 = 45 minutes. Without a valid
            // clock-in the value stays empty.
            const qint64 seconds = in.secsTo(out.isValid() ? out : c.now);
            value = fmt(t.hoursMinutes,
                        {{QStringLiteral("h"), QString::number(seconds / 3600)},
                         {QStringLiteral("m"), QString::number(seconds / 60 % 60)}});
        }
        const QString sub
            = dateTime(in) + QStringLiteral(" - ") + (out.isValid() ? fmtDateTime(out) : t.onShift);
        items << ReportItem::row(rj::text(record, "userName"), value, sub);
    }
    return {false, std::move(items)};
}

} // namespace tovu
