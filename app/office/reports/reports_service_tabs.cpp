// The Kitchen and Delivery tabs: each dish's average cooking time against its target, marked when
// it runs over; the period's deliveries with each courier's count and average times.

#include "reports_items.h"

#include "i18n.h"
#include "i18n/reports_l10n.h"

namespace tovu {

using boost::json::object;
namespace rj = reportJson;

namespace {

// A figure the report lacks prints as 0, so a caller that must tell absent from zero reads
// rj::number itself, as the target and the courier averages do.
QString numberOf(const object *o, std::string_view key)
{
    return rj::numberText(rj::number(o, key).value_or(0));
}

// Fills a text with one placeholder; the key has to match the placeholder's name in the translated
// text.
QString filled(const QString &text, const char *key, const QString &value)
{
    return fmt(text, {{QString::fromLatin1(key), value}});
}

} // namespace

ReportTab buildKitchenTab(const ReportContext &c)
{
    const ReportsL &t = c.t;
    const object *ext = c.extended();
    // The true flag keeps a report without the extended part apart from one that has it but lists
    // no dishes, which returns false with no items.
    if (!ext)
        return {true, {}};
    const auto dishes = rj::list(ext, "kitchen");
    if (dishes.empty())
        return {false, {}};
    QList<ReportItem> items;
    items << ReportItem::note(t.kitchenHelp);
    for (const object *dish : dishes) {
        const double average = rj::number(dish, "averageMinutes").value_or(0);
        QStringList sub{filled(t.pieces, "n", numberOf(dish, "count"))};
        const auto target = rj::number(dish, "norm");
        // The share over target is shown only beside a target, so a dish without a norm gets its
        // count alone and is never marked.
        if (target) {
            sub << filled(t.targetMinutes, "n", rj::numberText(*target));
            sub << filled(t.overTargetPercent, "percent", numberOf(dish, "overNormPercent"));
        }
        // The comparison is strict and uses the raw numbers: an average of 12.5 against a target
        // of 12 is red, 12 against 12 is not.
        items << ReportItem::row(rj::text(dish, "name"),
                                 filled(t.minutes, "n", rj::numberText(average)),
                                 sub.join(ReportDot),
                                 target && average > *target ? std::optional(ReportRed)
                                                             : std::nullopt);
    }
    return {false, std::move(items)};
}

ReportTab buildDeliveryTab(const ReportContext &c)
{
    const ReportsL &t = c.t;
    const object *ext = c.extended();
    if (!ext)
        return {true, {}};
    const object *delivery = rj::child(ext, "delivery");
    // The total alone decides whether there is anything to show; at zero or absent, the courier
    // list is not read.
    if (rj::number(delivery, "total").value_or(0) == 0)
        return {false, {}};
    QList<ReportItem> items;
    items << ReportItem::statsRow({{t.deliveries, numberOf(delivery, "total"), {}},
                                   {t.delivered, numberOf(delivery, "delivered"), {}},
                                   {t.inTransitNow, numberOf(delivery, "active"), {}}});
    items << ReportItem::section(t.byCourier);
    for (const object *courier : rj::list(delivery, "byCourier")) {
        QStringList sub;
        if (const double active = rj::number(courier, "active").value_or(0); active > 0)
            sub << filled(t.inTransitCount, "n", rj::numberText(active));
        // Unlike the active count, which is hidden at zero, an average is left out only when
        // absent, so a courier without a measured time does not appear to take 0 minutes.
        if (const auto dispatch = rj::number(courier, "averageDispatchMinutes"))
            sub << filled(t.packingDispatchMinutes, "n", rj::numberText(*dispatch));
        if (const auto transit = rj::number(courier, "averageTransitMinutes"))
            sub << filled(t.inTransitMinutes, "n", rj::numberText(*transit));
        items << ReportItem::row(rj::text(courier, "name"),
                                 filled(t.deliveredCount, "n", numberOf(courier, "delivered")),
                                 sub.join(ReportDot));
    }
    return {false, std::move(items)};
}

} // namespace tovu
