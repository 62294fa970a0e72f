// The Products, ABC analysis and P&L tabs: what sold with its revenue, cost and margin; the same
// products grouped by the menu-engineering class the server gives them; the period's profit and
// loss.

#include "reports_items.h"

#include "format.h"
#include "i18n.h"
#include "i18n/general_l10n.h"
#include "i18n/reports_l10n.h"
#include "sale_quantity.h"
#include "text_isolation.h"

#include <array>
#include <iterator>
#include <string_view>

namespace tovu {

using boost::json::object;
namespace rj = reportJson;

namespace {

const QString &Dot = ReportDot;
const QString &Minus = ReportMinus;

// Returns an empty string when the server sent no margin percentage, and callers test for that so
// that no separator is left hanging. A margin of 0 is still shown, because the optional is tested
// and not the number.
QString marginPart(const ReportContext &c, const object *product)
{
    const auto percent = rj::number(product, "marginPercent");
    return percent ? fmt(c.t.marginPercent, {{QStringLiteral("percent"), rj::numberText(*percent)}})
                   : QString();
}

} // namespace

// The unit decides the wording: a product with no weightUnit, or one made of blanks only, is
// counted in pieces; otherwise the quantity goes through formatWeight() and gets the translated
// unit label after a space.
QString reportSoldQty(const ReportContext &c, const object *product)
{
    const double quantity = jsonQty(rj::number(product, "quantity"));
    const QString unit = rj::string(product, "weightUnit").trimmed();
    if (unit.isEmpty())
        return fmt(c.t.pieces, {{QStringLiteral("n"), rj::numberText(quantity)}});
    return formatWeight(unit, quantity) + QLatin1Char(' ') + unitLabel(unit, c.general);
}

namespace {

ReportItem productRow(const ReportContext &c, const object *p)
{
    QStringList sub{reportSoldQty(c, p),
                    fmt(c.t.costAmount, {{QStringLiteral("amount"), c.m(rj::number(p, "cost"))}})};
    if (const QString margin = marginPart(c, p); !margin.isEmpty())
        sub << margin;
    return ReportItem::row(rj::text(p, "name"), c.m(rj::number(p, "revenue")), sub.join(Dot));
}

ReportItem abcRow(const ReportContext &c, const object *p)
{
    QString sub = fmt(c.t.pieces,
                      {{QStringLiteral("n"), rj::numberText(jsonQty(rj::number(p, "quantity")))}});
    if (const QString margin = marginPart(c, p); !margin.isEmpty())
        sub += Dot + margin;
    return ReportItem::row(rj::text(p, "name"), c.m(rj::number(p, "margin")), sub);
}

} // namespace

// Rows are handed over as makers, run when a row is needed. Each maker keeps a bare pointer into
// the report's JSON, so that JSON must outlive the rows, and it takes its context as a parameter:
// the outer `c` is only a reference and may be gone by then.
ReportTab buildProductsTab(const ReportContext &c)
{
    const auto later = c.forLater();
    const auto products = rj::list(&c.report, "products");
    QList<ReportItem> items;
    items.reserve(qsizetype(products.size()));
    // The sold quantity is never empty: every row has its sub line.
    for (const object *p : products)
        items << c.rowLater(later, ReportItem::Kind::Row, true, false, [p](const ReportContext &c) {
            return productRow(c, p);
        });
    // The false is needsUpdate: with no products the screen then shows its no-data text and not
    // the request to update the server.
    return {false, std::move(items)};
}

ReportTab buildAbcTab(const ReportContext &c)
{
    // `advice` points to a member of the texts and not to a text, so one static table serves every
    // language: `c.t` picks the language when the tab is built.
    struct Class
    {
        const char *key;
        QString ReportsL::*advice;
    };
    static const Class classes[] = {{"star", &ReportsL::abcClassA},
                                    {"plowhorse", &ReportsL::abcLowMargin},
                                    {"puzzle", &ReportsL::abcFewSales},
                                    {"dog", &ReportsL::abcRemove}};
    const auto products = rj::list(&c.report, "products");
    // One pass sorts the products into their classes; other classes are left out.
    std::array<std::vector<const object *>, std::size(classes)> byClass;
    for (const object *p : products) {
        const auto it = p->find("class");
        if (it == p->end() || !it->value().is_string())
            continue;
        const std::string_view key = it->value().get_string();
        for (size_t k = 0; k < std::size(classes); ++k)
            if (key == classes[k].key) {
                byClass[k].push_back(p);
                break;
            }
    }
    const auto later = c.forLater();
    QList<ReportItem> items;
    // An upper bound: each product gives at most one row and each class a heading and a note, so
    // 50 products reserve 50 + 2 * 4 = 58 places.
    items.reserve(qsizetype(products.size() + 2 * std::size(classes)));
    for (size_t n = 0; n < std::size(classes); ++n) {
        const Class &k = classes[n];
        const std::vector<const object *> &members = byClass[n];
        if (members.empty())
            continue;
        // The heading comes from the server by way of the first product of the class; without a
        // label the key itself, such as "dog", stands in. The empty-class test above is what makes
        // front() allowed.
        QString heading = rj::text(members.front(), "classLabel");
        if (heading.isEmpty())
            heading = QString::fromLatin1(k.key);
        items << ReportItem::section(heading + Dot + QString::number(members.size()));
        items << ReportItem::note(c.t.*k.advice, QMargins(4, 0, 4, 6));
        // The count of pieces is never empty: every row has its sub line.
        for (const object *p : members)
            items << c.rowLater(
                later, ReportItem::Kind::Row, true, false, [p](const ReportContext &c) {
                    return abcRow(c, p);
                });
    }
    return {false, std::move(items)};
}

ReportTab buildPnlTab(const ReportContext &c)
{
    const ReportsL &t = c.t;
    const object *pnl = rj::child(&c.report, "pnl");
    // A missing net profit counts as 0, and 0 is shown in green: only a loss turns the figure red,
    // both in the headline and in the last row.
    const double net = rj::number(pnl, "netProfit").value_or(0);
    const QRgb netColor = net >= 0 ? ReportGreen : ReportRed;
    QList<ReportItem> items;
    items << ReportItem::statsRow({{t.revenue, c.m(rj::number(pnl, "revenue")), {}},
                                   {t.grossProfit, c.m(rj::number(pnl, "grossProfit")), {}},
                                   {t.netProfit, c.m(net), {}, netColor}});
    items << ReportItem::section(t.breakdown);
    items << ReportItem::row(t.revenue, c.m(rj::number(pnl, "revenue")));
    items << ReportItem::row(t.costOfGoods,
                             signedMoney(Minus.front(), c.m(rj::number(pnl, "cogs"))));
    const auto grossMargin = rj::number(pnl, "grossMarginPercent");
    items << ReportItem::row(
        t.grossProfit,
        c.m(rj::number(pnl, "grossProfit")),
        grossMargin
            ? fmt(t.marginPercent, {{QStringLiteral("percent"), rj::numberText(*grossMargin)}})
            : QString());
    items << ReportItem::row(t.expenses,
                             signedMoney(Minus.front(), c.m(rj::number(pnl, "expenses"))));
    // A missing, zero or negative service charge adds no row.
    if (const double service = rj::number(pnl, "serviceCharge").value_or(0); service > 0)
        items << ReportItem::row(t.serviceCharge, signedMoney(QLatin1Char('+'), c.m(service)));
    items << ReportItem::row(t.netProfit, c.m(net), {}, netColor);
    return {false, std::move(items)};
}

} // namespace tovu
