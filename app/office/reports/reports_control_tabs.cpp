// The Discounts and Cancellations & refunds tabs: the period's discounts by employee and check by
// check, with the large ones marked; cancelled orders, items deleted from orders (marked when the
// kitchen already had them) and refunds.

#include "reports_items.h"

#include "i18n.h"
#include "i18n/general_l10n.h"
#include "i18n/reports_l10n.h"
#include "printer_words.h"
#include "text_isolation.h"

namespace tovu {

using boost::json::object;
namespace rj = reportJson;

namespace {

// The string is shared, and signedMoney is given only its first character, so it must not be
// empty.
const QString &Minus = ReportMinus;

// Discounts of this share of the subtotal or more are marked.
constexpr double LargeDiscountPercent = 20;

// The parts that are there, joined by the dot: a member the server left out leaves no gap.
QString joined(const QStringList &parts)
{
    QStringList present;
    for (const QString &part : parts)
        if (!part.isEmpty())
            present << part;
    // When no part is present the result is an empty string, which ReportItem takes to mean that
    // the row has no second line.
    return present.join(ReportDot);
}

// The number is read as text, so a number sent as a string or as a JSON number both work; a
// missing one fills the placeholder with nothing.
QString numbered(const QString &text, const object *o)
{
    return fmt(text, {{QStringLiteral("n"), rj::text(o, "number")}});
}

// Only an absent or null reason gets the substitute text. A reason sent as an empty string stays
// empty, and joined then drops it.
QString reasonOf(const ReportContext &c, const object *o)
{
    return rj::has(o, "reason") ? rj::text(o, "reason") : c.t.noReasonGiven;
}

QString count(size_t n)
{
    return QString::number(n);
}

} // namespace

// The first field of the result is true only when the report has no extended object. A period
// without discounted checks gives false and an empty list, so the caller can tell the two cases
// apart.
ReportTab buildDiscountsTab(const ReportContext &c)
{
    const ReportsL &t = c.t;
    const object *ext = c.extended();
    if (!ext)
        return {true, {}};
    // If this member is absent the pointer is null. The readers used below take a null object, so
    // no further test is needed.
    const object *discounts = rj::child(ext, "discounts");
    const auto checks = rj::list(discounts, "checks");
    if (checks.empty())
        return {false, {}};
    QList<ReportItem> items;
    // The total is the server's own figure and is not summed from the checks, while the count is
    // the length of the list read here.
    items << ReportItem::statsRow({{t.totalDiscounts, c.m(rj::number(discounts, "total")), {}},
                                   {t.checksWithDiscount, count(checks.size()), {}}});
    items << ReportItem::section(t.whoGaveDiscounts);
    for (const object *e : rj::list(discounts, "byEmployee"))
        items << ReportItem::row(rj::text(e, "name"), c.m(rj::number(e, "discounts")));
    items << ReportItem::section(t.discountedChecks);
    for (const object *check : checks) {
        // Kept optional: a check without a percentage shows none and is not marked, instead of
        // reading as 0%. The limit itself is marked, so 20 turns red and 19.9 does not.
        const auto percent = rj::number(check, "percent");
        items << ReportItem::row(
            joined({numbered(t.checkNumber, check), rj::text(check, "employee")}),
            signedMoney(Minus.front(), c.m(rj::number(check, "discount"))),
            joined({rj::dateTimeText(check, "at"),
                    fmt(t.subtotalAmount,
                        {{QStringLiteral("amount"), c.m(rj::number(check, "subtotal"))}}),
                    percent ? rj::numberText(*percent) + QLatin1Char('%') : QString()}),
            percent && *percent >= LargeDiscountPercent ? std::optional(ReportRed) : std::nullopt);
    }
    return {false, std::move(items)};
}

// Works like the discounts tab, but is empty only when all three lists are. Totals without any
// list entry do not bring the tiles up.
ReportTab buildLossesTab(const ReportContext &c)
{
    const ReportsL &t = c.t;
    const object *ext = c.extended();
    if (!ext)
        return {true, {}};
    const object *losses = rj::child(ext, "losses");
    const auto cancellations = rj::list(losses, "cancellations");
    const auto deletions = rj::list(losses, "deletions");
    const auto refunds = rj::list(losses, "refunds");
    if (cancellations.empty() && deletions.empty() && refunds.empty())
        return {false, {}};

    QList<ReportItem> items;
    items << ReportItem::statsRow(
        {{t.ordersCancelled,
          count(cancellations.size()) + ReportDot + c.m(rj::number(losses, "cancelledTotal")),
          {}},
         {t.itemsDeleted, count(deletions.size()), {}},
         {t.refunds,
          count(refunds.size()) + ReportDot + c.m(rj::number(losses, "refundedTotal")),
          {}}});

    if (!cancellations.empty()) {
        items << ReportItem::section(t.cancelledOrders);
        for (const object *o : cancellations)
            items << ReportItem::row(joined({numbered(t.orderNumber, o), rj::text(o, "by")}),
                                     c.m(rj::number(o, "total")),
                                     joined({rj::dateTimeText(o, "at"), reasonOf(c, o)}));
    }

    if (!deletions.empty()) {
        items << ReportItem::section(t.deletedItems);
        for (const object *d : deletions) {
            // A counted item reads like "Tea × 2"; without a quantity it reads "× 0". A unit made
            // of spaces alone counts as no unit.
            const QString product = rj::text(d, "product");
            // A weighed item shows its weight and unit, a counted one its pieces.
            const QString name
                = rj::string(d, "weightUnit").trimmed().isEmpty()
                      ? QString(product + QStringLiteral(" \u00D7")
                                + rj::numberText(rj::number(d, "quantity").value_or(0)))
                      : QString(product + QLatin1Char(' ') + reportSoldQty(c, d));
            // Tested before formatting because c.m turns a missing sum into zero. The dash keeps
            // an unknown amount apart from a real zero.
            const auto amount = rj::number(d, "amount");
            // Needs a JSON true; a missing member or a string leaves the row unmarked and without
            // the kitchen remark.
            const bool afterKitchen = rj::isTrue(d, "afterKitchen");
            items << ReportItem::row(
                name,
                amount ? c.m(amount) : QStringLiteral("-"),
                joined({rj::dateTimeText(d, "at"),
                        rj::has(d, "number") ? numbered(t.orderNumberLower, d) : QString(),
                        rj::text(d, "by"),
                        afterKitchen ? t.afterSentToKitchen : QString(),
                        reasonOf(c, d)}),
                afterKitchen ? std::optional(ReportRed) : std::nullopt);
        }
    }

    if (!refunds.empty()) {
        items << ReportItem::section(t.refunds);
        // Built once, since the words are the same for every refund in the loop.
        const PaymentWords words{c.general.cash, c.general.card, c.general.prepayment};
        for (const object *r : refunds) {
            // An empty method is kept away from paymentMethodLabel and left out of the line. The
            // reason is read directly, so unlike the rows above a refund without one gets no
            // substitute text.
            const QString method = rj::text(r, "method");
            items << ReportItem::row(
                joined({rj::has(r, "number") ? numbered(t.checkNumber, r) : t.noCheck,
                        rj::text(r, "by")}),
                signedMoney(Minus.front(), c.m(rj::number(r, "amount"))),
                joined({rj::dateTimeText(r, "at"),
                        method.isEmpty() ? QString() : paymentMethodLabel(words, method),
                        rj::text(r, "reason")}));
        }
    }
    return {false, std::move(items)};
}

} // namespace tovu
