// The Shifts tab: one row per cash shift of the period with its times, its cash against the
// expected drawer and its acceptance and day-closing marks. A closed shift is a row the holder of
// `shift.accept` taps to accept it or to close its business day (the state's shiftActions).

#include "reports_items.h"

#include "api_json.h"
#include "day_keys.h"
#include "format.h"
#include "i18n.h"
#include "i18n/reports_l10n.h"

#include <cmath>

namespace tovu {

using boost::json::object;
namespace rj = reportJson;

namespace {

// Gives an empty list when the key is absent or not an array and skips entries that are not
// strings, so both callers can search the result without checks.
QStringList closedDays(const object &report)
{
    QStringList days;
    const auto it = report.find("closedDays");
    if (it == report.end() || !it->value().is_array())
        return days;
    for (const auto &d : it->value().get_array())
        if (d.is_string())
            days << json::qstr(d.get_string());
    return days;
}

} // namespace

// Fills the choices in steps and returns early: a shift without a readable opening time has no
// business day, and an open one gets its day but neither action.
ShiftChoices shiftChoices(const object &shift, const object &report)
{
    ShiftChoices out;
    const QDateTime opened = rj::instant(&shift, "openedAt");
    out.closed = rj::instant(&shift, "closedAt").isValid();
    if (!opened.isValid())
        return out;
    // The day comes from the opening time, so a shift that runs past midnight belongs to the day
    // it began. The key must have the same form as the closedDays entries, since they are compared
    // as strings.
    out.businessDay = tashkentDayKey(opened);
    if (!out.closed)
        return out;
    // The two choices are independent: an accepted shift can still have its day closed, and a
    // shift of a closed day can still be accepted.
    out.accept = !rj::has(&shift, "acceptedAt");
    out.closeDay = !closedDays(report).contains(out.businessDay);
    return out;
}

ReportTab buildShiftsTab(const ReportContext &c)
{
    const ReportsL &t = c.t;
    const QStringList closed = closedDays(c.report);
    QList<ReportItem> items;
    for (const object *shift : rj::list(&c.report, "shifts")) {
        const QDateTime opened = rj::instant(shift, "openedAt");
        const QDateTime closing = rj::instant(shift, "closedAt");
        const auto expected = rj::number(shift, "expectedCash");
        const auto inDrawer = rj::number(shift, "closingCash");
        const QString checks
            = fmt(t.checkCount,
                  {{QStringLiteral("n"), rj::numberText(rj::number(shift, "orders").value_or(0))}});

        const QString label = (opened.isValid() ? fmtDateTime(opened) : QString())
                              + QStringLiteral(" - ")
                              + (closing.isValid() ? fmtDateTime(closing) : t.openShiftMark);
        // The check count stands as the value unless both cash figures are present; a missing one
        // must not count as a zero drawer and show a false shortage.
        QString value = checks;
        std::optional<QRgb> color;
        if (expected && inDrawer) {
            // Rounding comes before the sign test, so small fractions balance: 999.6 in the drawer
            // against 1000 expected gives -0.4 and counts as balanced, while 999.5 gives -1 and
            // shows a shortage of 1.
            const double difference = std::round(*inDrawer - *expected); // halves away from zero
            if (difference < 0) {
                value = fmt(t.shortageAmount, {{QStringLiteral("amount"), c.m(-difference)}});
                color = ReportRed;
            } else if (difference > 0) {
                value = fmt(t.surplusAmount, {{QStringLiteral("amount"), c.m(difference)}});
                color = ReportOrange;
            } else {
                value = t.balancedShift;
            }
        }

        QStringList sub;
        if (rj::has(shift, "openedBy"))
            sub << rj::text(shift, "openedBy");
        sub << checks;
        if (inDrawer)
            sub << fmt(t.inDrawerAmount, {{QStringLiteral("amount"), c.m(inDrawer)}});
        if (rj::has(shift, "acceptedAt"))
            sub << fmt(t.acceptedBy, {{QStringLiteral("name"), rj::text(shift, "acceptedBy")}});
        if (opened.isValid() && closed.contains(tashkentDayKey(opened)))
            sub << t.dayClosedMark;

        std::function<void()> onTap;
        // Without a handler in the context, or while the shift is open, onTap stays empty and the
        // row has no action.
        if (closing.isValid() && c.shiftAction)
            onTap = c.shiftAction(*shift);
        items << ReportItem::row(label, value, sub.join(QStringLiteral(" · ")), color, onTap);
    }
    return {false, std::move(items)};
}

} // namespace tovu
