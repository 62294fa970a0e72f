// The Sales tab: the headline figures (with the change against the previous period when the
// server sends its overview), then payment methods, sales channels, employees and promotions.

#include "reports_items.h"

#include "api_json.h"
#include "i18n.h"
#include "i18n/general_l10n.h"
#include "i18n/reports_l10n.h"
#include "printer_words.h"

#include <QByteArrayView>
#include <QHash>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace tovu {

using boost::json::object;
namespace rj = reportJson;

namespace {

const QString &Dot = ReportDot;

QString joined(const QStringList &parts)
{
    return parts.join(Dot);
}

// A name as the lookup compares it: a text's own UTF-8 bytes (equal bytes, equal texts), else
// the UTF-8 of the text reportJson::text() gives, kept in `scratch`.
std::string_view nameKey(const object *o, std::string &scratch)
{
    if (const auto *v = o ? o->if_contains("name") : nullptr; v && v->is_string())
        return v->get_string();
    scratch = rj::text(o, "name").toStdString();
    return scratch;
}

// What the employees' rows share: the extended entries, looked up by name, and the prepared
// texts of the sub line.
struct EmployeeRows
{
    std::vector<const object *> extended;
    // The names of the entries read so far, each at its first entry: the lookup reads on only as
    // far as the name asked for, so the rows in sight cost a few entries, not the whole list
    // (both lists come in the same order), and every entry is read once at most.
    mutable QHash<QByteArrayView, const object *> byName;
    mutable std::deque<std::string> keys; // the names that are no texts, as read
    mutable size_t read = 0;
    ReportFill checks, average, guests, discounts, tips, commission;

    const object *extraOf(const object *employee) const
    {
        std::string scratch;
        const std::string_view wanted = nameKey(employee, scratch);
        const QByteArrayView name(wanted.data(), qsizetype(wanted.size()));
        if (const auto it = byName.constFind(name); it != byName.constEnd())
            return it.value();
        while (read < extended.size()) {
            const object *x = extended[read++];
            std::string own;
            std::string_view key = nameKey(x, own);
            if (key.data() == own.data())
                key = keys.emplace_back(std::move(own));
            const QByteArrayView entry(key.data(), qsizetype(key.size()));
            if (byName.contains(entry))
                continue; // the first entry of a name wins
            byName.insert(entry, x);
            if (entry == name)
                return x;
        }
        return nullptr;
    }
};

ReportItem employeeRow(const ReportContext &c, const EmployeeRows &r, const object *e)
{
    QString name = rj::text(e, "name");
    QString sub = r.checks(rj::numberText(rj::number(e, "orders").value_or(0)));
    if (const object *x = r.extraOf(e)) {
        sub += Dot + r.average(c.m(rj::number(x, "averageCheck")));
        sub += Dot + r.guests(rj::numberText(rj::number(x, "guests").value_or(0)));
        if (const double d = rj::number(x, "discounts").value_or(0); d > 0)
            sub += Dot + r.discounts(c.m(d));
    }
    if (const double amount = rj::number(e, "tips").value_or(0); amount > 0)
        sub += Dot + r.tips(c.m(amount));
    if (const double fee = rj::number(e, "commission").value_or(0); fee > 0)
        sub += Dot + r.commission(c.m(fee));
    return ReportItem::row(std::move(name), c.m(rj::number(e, "revenue")), std::move(sub));
}

} // namespace

ReportTab buildSalesTab(const ReportContext &c)
{
    const ReportsL &t = c.t;
    const object *sales = rj::child(&c.report, "sales");
    const object *ext = c.extended();
    const object *overview = rj::child(ext, "overview");
    const object *current = rj::child(overview, "current");
    const object *previous = rj::child(overview, "previous");
    QList<ReportItem> items;

    // Headline
    if (!current) {
        items << ReportItem::statsRow({
            {t.revenue, c.m(rj::number(sales, "revenue")), {}},
            {t.checks, rj::numberText(rj::number(sales, "orderCount").value_or(0)), {}},
            {t.averageCheck, c.m(rj::number(sales, "averageCheck")), {}},
        });
    } else {
        const auto delta = [&](std::string_view key) -> std::optional<ReportDelta> {
            if (!previous)
                return std::nullopt;
            return reportDelta(rj::number(current, key), rj::number(previous, key), t);
        };
        const auto count = [&](std::string_view key) {
            return rj::numberText(rj::number(current, key).value_or(0));
        };
        items << ReportItem::statsRow({
            {t.revenue, c.m(rj::number(current, "revenue")), delta("revenue")},
            {t.checks, count("orders"), delta("orders")},
            {t.averageCheck, c.m(rj::number(current, "averageCheck")), delta("averageCheck")},
            {t.guests, count("guests"), delta("guests")},
            {t.revenuePerGuest, c.m(rj::number(current, "perGuest")), delta("perGuest")},
            {t.discounts, c.m(rj::number(current, "discounts")), {}},
        });
        if (previous)
            items << ReportItem::note(
                fmt(t.arrowsCompared,
                    {{QStringLiteral("revenue"), c.m(rj::number(previous, "revenue"))},
                     {QStringLiteral("orders"),
                      rj::numberText(rj::number(previous, "orders").value_or(0))}}),
                QMargins(4, 8, 4, 0));
    }

    // Payment methods
    const auto payments = rj::list(sales, "byPaymentMethod");
    if (!payments.empty()) {
        items << ReportItem::section(t.byPaymentMethod);
        const PaymentWords words{c.general.cash, c.general.card, c.general.prepayment};
        for (const object *p : payments)
            items << ReportItem::row(paymentMethodLabel(words, rj::text(p, "method")),
                                     c.m(rj::number(p, "amount")));
    }

    // Sales channels: only those that sold anything, and only when there is something to tell
    // apart (two of them, or a fee).
    std::vector<const object *> channels;
    bool anyFee = false;
    for (const object *ch : rj::list(sales, "byChannel")) {
        if (rj::number(ch, "gross").value_or(0) <= 0)
            continue;
        channels.push_back(ch);
        anyFee = anyFee || rj::number(ch, "commissionPercent").value_or(0) > 0;
    }
    if (channels.size() >= 2 || anyFee) {
        items << ReportItem::section(t.bySalesChannel);
        for (const object *ch : channels) {
            const auto label = ch->find("label");
            const QString name = label != ch->end() && label->value().is_string()
                                     ? json::qstr(label->value().get_string())
                                     : c.channelLabel(rj::text(ch, "channel"));
            QStringList sub;
            if (const auto orders = rj::number(ch, "orders"))
                sub << fmt(t.checkCount, {{QStringLiteral("n"), rj::numberText(*orders)}});
            const double percent = rj::number(ch, "commissionPercent").value_or(0);
            if (percent > 0) {
                const double gross = rj::number(ch, "gross").value_or(0);
                const double fee = rj::number(ch, "commission")
                                       .value_or(gross - rj::number(ch, "net").value_or(0));
                sub << fmt(t.grossAndCommission,
                           {{QStringLiteral("gross"), c.m(gross)},
                            {QStringLiteral("percent"), rj::numberText(percent)},
                            {QStringLiteral("fee"), c.m(fee)}});
            }
            items << ReportItem::row(name, c.m(rj::number(ch, "net")), joined(sub));
        }
    }

    // Employees, with the extended figures of the first extended entry of the same name. A long
    // list makes each row's texts when it first comes into sight.
    const auto employees = rj::list(sales, "byEmployee");
    if (!employees.empty()) {
        auto rows = std::make_shared<EmployeeRows>(
            EmployeeRows{rj::list(ext, "employees"),
                         {},
                         {},
                         0,
                         {t.checkCount, QStringLiteral("n")},
                         {t.averageCheckAmount, QStringLiteral("amount")},
                         {t.guestCount, QStringLiteral("n")},
                         {t.discountsAmount, QStringLiteral("amount")},
                         {t.tipsAmount, QStringLiteral("amount")},
                         {t.commissionAmount, QStringLiteral("amount")}});
        const auto later = c.forLater(rows);
        items.reserve(items.size() + qsizetype(employees.size()) + 8);
        items << ReportItem::section(t.byEmployee);
        // The check count is never empty: every row has its sub line. The maker holds a plain
        // pointer: the later context keeps the rows' tables (here, the local `rows`).
        const EmployeeRows *shared = rows.get();
        for (const object *e : employees)
            items << c.rowLater(
                later, ReportItem::Kind::Row, true, false, [shared, e](const ReportContext &c) {
                    return employeeRow(c, *shared, e);
                });
    }

    // Promotions
    const auto promotions = rj::list(sales, "promotions");
    if (!promotions.empty()) {
        items << ReportItem::section(t.promotions);
        for (const object *p : promotions)
            items << ReportItem::row(
                rj::text(p, "name"),
                c.m(rj::number(p, "revenue")),
                fmt(t.pieces,
                    {{QStringLiteral("n"),
                      rj::numberText(rj::number(p, "quantity").value_or(0))}}));
    }
    return {false, std::move(items)};
}

} // namespace tovu
