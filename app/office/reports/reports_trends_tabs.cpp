// The Trends and Categories tabs: when the period's revenue came in, by hour, by day of the week
// and by day, each section's bars scaled to its own highest revenue; and revenue, food cost and
// margin per menu category, each a group that opens onto its products.

#include "reports_items.h"

#include "i18n.h"
#include "i18n/reports_l10n.h"
#include "text_isolation.h"

#include <cmath>

namespace tovu {

using boost::json::object;
namespace rj = reportJson;

namespace {

const QString &Dot = ReportDot;

// Food costs above this share of revenue are marked.
constexpr double HighFoodCost = 45;

// Hours are not padded or wrapped: 9 gives "9:00", and for a peak hour of 23 the range in the
// statistics row ends at "24:00".
QString hourText(qint64 hour)
{
    return QString::number(hour) + QStringLiteral(":00");
}

// "05.03" of "2025-03-05"; a date of another form as it comes.
QString dayAndMonth(const QString &date)
{
    // Only the length and the two dashes are checked. "2025-03-05T10:00" passes too and gives
    // "05.03", since just the characters at 8 to 9 and 5 to 6 are taken.
    if (date.size() < 10 || date.at(4) != u'-' || date.at(7) != u'-')
        return date;
    return date.mid(8, 2) + QLatin1Char('.') + date.mid(5, 2);
}

// Appends one bar for each bucket, in the order given, and nothing for an empty list. The scale is
// taken from this list alone, so bars of two sections cannot be compared by length.
void addBars(const ReportContext &c,
             QList<ReportItem> &items,
             const std::vector<const object *> &buckets,
             const std::function<QString(const object *)> &label)
{
    const ReportFill checks(c.t.checkCount, QStringLiteral("n"));
    const double largest = maxOf(buckets);
    for (const object *b : buckets) {
        // Kept as an optional: the bar's length falls back to 0, while c.m gets the value as it
        // was read, absent or not.
        const auto revenue = rj::number(b, "revenue");
        items << ReportItem::bar(label(b),
                                 revenue.value_or(0),
                                 largest,
                                 c.m(revenue),
                                 checks(rj::numberText(rj::number(b, "orders").value_or(0))));
    }
}

} // namespace

// The search starts at 0, so absent or negative revenues never set the scale: -5, 12 and an absent
// one give 12, and an empty list gives 0.
double maxOf(const std::vector<const object *> &buckets)
{
    double largest = 0;
    for (const object *b : buckets)
        if (const double revenue = rj::number(b, "revenue").value_or(0); revenue > largest)
            largest = revenue;
    return largest;
}

// Without extended data the tab comes back with its first member true and no items. With the data
// but no hour to show, that member is false and the list is empty. The bucket pointers lead into
// the report's own JSON and are used only during this call.
ReportTab buildTrendsTab(const ReportContext &c)
{
    const ReportsL &t = c.t;
    const object *ext = c.extended();
    if (!ext)
        return {true, {}};
    std::vector<const object *> hours;
    // Hours without orders are left out, so the bars can jump from 11:00 to 14:00. The weekday and
    // day lists below are taken whole.
    for (const object *h : rj::list(ext, "byHour"))
        if (rj::number(h, "orders").value_or(0) > 0)
            hours.push_back(h);
    // The hours alone decide whether the tab has content: without one that has orders, the weekday
    // and day sections are not built either.
    if (hours.empty())
        return {false, {}};

    // The first of the highest stays the peak.
    const object *peak = hours.front();
    // The strict comparison settles ties: of the revenues 40, 90 and 90 the second entry is the
    // peak.
    for (const object *h : hours)
        if (rj::number(h, "revenue").value_or(0) > rj::number(peak, "revenue").value_or(0))
            peak = h;
    // An absent hour counts as 0. The clamp comes before the rounding because llround gives no
    // defined result for a number outside the range of its type.
    const auto hourOf = [](const object *h) {
        return std::llround(std::clamp(rj::number(h, "hour").value_or(0), -1e6, 1e6));
    };
    const qint64 peakHour = hourOf(peak);
    QList<ReportItem> items;
    // The range is isolated as left-to-right so that its two ends keep their order inside
    // right-to-left text: hour 13 reads "13:00–14:00".
    items << ReportItem::statsRow(
        {{t.peakHour, ltrIsolated(hourText(peakHour) + QChar(0x2013) + hourText(peakHour + 1)), {}},
         {t.peakHourRevenue, c.m(rj::number(peak, "revenue")), {}}});

    items << ReportItem::section(t.byHour);
    // Here the hour is padded to two digits, 9 as "09:00", so that the labels of the bars are
    // equally long.
    addBars(c, items, hours, [&](const object *h) {
        return QStringLiteral("%1:00").arg(hourOf(h), 2, 10, QLatin1Char('0'));
    });

    items << ReportItem::section(t.byDayOfWeek);
    addBars(
        c, items, rj::list(ext, "byWeekday"), [](const object *d) { return rj::text(d, "label"); });

    // With a single day its bar would be measured only against itself, so the section needs at
    // least two.
    if (const auto days = rj::list(ext, "byDay"); days.size() > 1) {
        items << ReportItem::section(t.byDay);
        addBars(c, items, days, [](const object *d) { return dayAndMonth(rj::text(d, "date")); });
    }
    return {false, std::move(items)};
}

// The items form one flat list: each group is followed directly by its products, which are tied to
// it by inGroup and by their place.
ReportTab buildCategoriesTab(const ReportContext &c)
{
    const ReportsL &t = c.t;
    const object *ext = c.extended();
    if (!ext)
        return {true, {}};
    const auto categories = rj::list(ext, "categories");
    if (categories.empty())
        return {false, {}};

    struct ProductTexts
    {
        ReportFill cost, foodCost;
    };
    // The product rows are made after this function has returned, so the prepared texts are held
    // by a shared pointer. Each row's closure then copies the pointer and not the texts.
    const auto texts = std::make_shared<const ProductTexts>(ProductTexts{
        {t.costAmount, QStringLiteral("amount")}, {t.foodCostPercent, QStringLiteral("percent")}});
    // Takes the context as a parameter instead of capturing the outer one, which is only a
    // reference. The mark needs more than 45: a food cost of exactly 45 stays plain, and an absent
    // one counts as 0.
    const auto product = [texts](const ReportContext &c, const object *p) {
        const double foodCost = rj::number(p, "foodCost").value_or(0);
        const QString sub = reportSoldQty(c, p) + Dot + texts->cost(c.m(rj::number(p, "cost")))
                            + Dot + texts->foodCost(rj::numberText(foodCost));
        return ReportItem::row(rj::text(p, "name"),
                               c.m(rj::number(p, "revenue")),
                               sub,
                               foodCost > HighFoodCost ? std::optional(ReportRed) : std::nullopt);
    };

    const auto later = c.forLater();
    QList<ReportItem> items;
    items << ReportItem::note(t.productsHelp);
    for (const object *cat : categories) {
        const double foodCost = rj::number(cat, "foodCost").value_or(0);
        const auto number = [&](std::string_view key) {
            return rj::numberText(rj::number(cat, key).value_or(0));
        };
        const QString subtitle
            = QStringList{fmt(t.percentOfRevenue, {{QStringLiteral("percent"), number("share")}}),
                          fmt(t.pieces, {{QStringLiteral("n"), number("quantity")}}),
                          fmt(t.foodCostPercent, {{QStringLiteral("percent"), number("foodCost")}}),
                          fmt(t.marginAmount,
                              {{QStringLiteral("amount"), c.m(rj::number(cat, "margin"))}})}
                  .join(Dot);
        items << ReportItem::group(rj::text(cat, "name"),
                                   subtitle,
                                   c.m(rj::number(cat, "revenue")),
                                   foodCost > HighFoodCost ? std::optional(ReportRed)
                                                           : std::nullopt);
        // Every product row has its sub line (the sold quantity at least).
        for (const object *p : rj::list(cat, "products")) {
            // The closure keeps p as a bare pointer into the report's JSON, so that JSON must stay
            // alive and in place until the row is made. inGroup is set twice because the row made
            // later is a new item that does not inherit it from this one.
            ReportItem row = c.rowLater(
                later, ReportItem::Kind::Row, true, false, [product, p](const ReportContext &c) {
                    ReportItem made = product(c, p);
                    made.inGroup = true;
                    return made;
                });
            row.inGroup = true;
            items << std::move(row);
        }
    }
    return {false, std::move(items)};
}

} // namespace tovu
