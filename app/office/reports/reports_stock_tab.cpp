// The Stock tab: the value of stock on hand, purchases by supplier, write-offs by reason, each
// stocktake with its differences, and every item's movement from its opening to its closing
// balance. An item's row opens its movement ledger for the screen's period.

#include "reports_items.h"

#include "format.h"
#include "i18n.h"
#include "i18n/reports_l10n.h"
#include "text_isolation.h"

namespace tovu {

using boost::json::object;
namespace rj = reportJson;

namespace {

const QString &Dot = ReportDot;

// A quantity with its unit: the units the record names follow the language, any other code shows
// as it comes.
QString quantity(const ReportsL &t, std::optional<double> number, const QString &unit)
{
    // The code itself is the fallback label, so a unit outside the three below is still shown.
    QString label = unit;
    if (unit == QLatin1String("g"))
        label = t.grams;
    else if (unit == QLatin1String("ml"))
        label = t.millilitres;
    else if (unit == QLatin1String("pcs"))
        label = t.piecesUnit;
    // A negative figure with the real minus, kept on the left of its digits.
    const double value = number.value_or(0);
    // The sign is split from the digits: -2.5 is formatted as 2.5 and signedMoney then puts the
    // minus in front. Callers therefore must not add a minus of their own.
    const QString figure
        = value < 0 ? signedMoney(ReportMinus.front(), formatQty(-value)) : formatQty(value);
    return label.isEmpty() ? figure : figure + QLatin1Char(' ') + label;
}

// Entries without the key add nothing, and an empty list gives 0.
double sumOf(const std::vector<const object *> &entries, std::string_view key)
{
    double sum = 0;
    for (const object *e : entries)
        sum += rj::number(e, key).value_or(0);
    return sum;
}

// Pairs a key of a ledger item with the text that describes it. The text is a pointer to a member,
// so one constant table serves each language: the record is chosen only when a row is made.
struct Movement
{
    const char *key;
    QString ReportsL::*text;
};
// The order here is the order of the parts in a row's second line.
constexpr Movement Movements[] = {{"supply", &ReportsL::receivedQty},
                                  {"production", &ReportsL::producedQty},
                                  {"sales", &ReportsL::salesQty},
                                  {"returns", &ReportsL::returnedFromCancellationsQty},
                                  {"consumed", &ReportsL::usedInProductionQty},
                                  {"writeoff", &ReportsL::writtenOffQty},
                                  {"adjust", &ReportsL::stocktakeQty},
                                  {"other", &ReportsL::otherQty}};

// Builds the full row of one item. The second line starts with the opening balance, even at zero,
// and adds only the movements that are not zero, so an item with just sales shows two parts. A
// closing balance below zero turns the row red.
ReportItem ledgerItem(const ReportContext &c, const object *item, std::function<void()> onTap)
{
    const ReportsL &t = c.t;
    const QString unit = rj::text(item, "unit");
    const auto q = [&](std::string_view key) {
        return quantity(t, rj::number(item, key), unit);
    };
    QString sub = fmt(t.openingQty, {{QStringLiteral("q"), q("opening")}});
    for (const Movement &m : Movements)
        if (rj::number(item, m.key).value_or(0) != 0)
            sub += Dot + fmt(t.*m.text, {{QStringLiteral("q"), q(m.key)}});
    const bool negative = rj::number(item, "closing").value_or(0) < 0;
    return ReportItem::row(rj::text(item, "name"),
                           q("closing") + Dot + c.m(rj::number(item, "closingValue")),
                           sub,
                           negative ? std::optional(ReportRed) : std::nullopt,
                           std::move(onTap));
}

} // namespace

ReportTab buildStockTab(const ReportContext &c)
{
    const ReportsL &t = c.t;
    const object *ext = c.extended();
    if (!ext)
        return {true, {}};
    const object *stock = rj::child(ext, "stock");
    // Here the extended part exists but has no stock in it, so the result is an empty tab and not
    // the flagged one above.
    if (!stock)
        return {false, {}};
    const auto ledger = rj::list(stock, "ledger");
    const auto purchases = rj::list(stock, "purchases");
    const auto writeoffs = rj::list(stock, "writeoffs");
    QList<ReportItem> items;
    items.reserve(qsizetype(ledger.size()) + 16);
    // The three totals are summed from the same lists the sections below print, so they agree with
    // the rows. They appear even when the lists are empty.
    items << ReportItem::statsRow({{t.stockOnHand, c.m(sumOf(ledger, "closingValue")), {}},
                                   {t.purchased, c.m(sumOf(purchases, "amount")), {}},
                                   {t.writtenOff, c.m(sumOf(writeoffs, "cost")), {}}});

    if (!purchases.empty()) {
        items << ReportItem::section(t.purchasesBySupplier);
        for (const object *p : purchases)
            items << ReportItem::row(
                rj::text(p, "supplier"),
                c.m(rj::number(p, "amount")),
                fmt(t.invoiceCount,
                    {{QStringLiteral("n"),
                      rj::numberText(rj::number(p, "documents").value_or(0))}}));
    }

    if (!writeoffs.empty()) {
        items << ReportItem::section(t.writeOffsByReason);
        for (const object *w : writeoffs)
            items << ReportItem::row(
                rj::text(w, "reason"),
                c.m(rj::number(w, "cost")),
                fmt(t.timesCount,
                    {{QStringLiteral("n"), rj::numberText(rj::number(w, "count").value_or(0))}}),
                ReportRed);
    }

    // Each stocktake gets its own section: a summary row first, then one row for each counted
    // item.
    for (const object *count : rj::list(stock, "inventories")) {
        items << ReportItem::section(fmt(t.stocktakeBy,
                                         {{QStringLiteral("date"), rj::dateTimeText(count, "at")},
                                          {QStringLiteral("by"), rj::text(count, "by")}}));
        // The shortage is expected as a negative amount that carries its own sign, so only the
        // surplus is given a plus below; a shortage of zero leaves the row uncoloured.
        const double shortage = rj::number(count, "shortage").value_or(0);
        items << ReportItem::row(
            t.shortageSurplus,
            c.m(shortage) + QStringLiteral(" / ")
                + signedMoney(QLatin1Char('+'), c.m(rj::number(count, "surplus"))),
            {},
            shortage < 0 ? std::optional(ReportRed) : std::nullopt);
        for (const object *line : rj::list(count, "lines")) {
            const QString unit = rj::text(line, "unit");
            const double diff = rj::number(line, "diff").value_or(0);
            const QString sub
                = fmt(t.bookAndCounted,
                      {{QStringLiteral("expected"),
                        quantity(t, rj::number(line, "expected"), unit)},
                       {QStringLiteral("counted"), quantity(t, rj::number(line, "counted"), unit)}})
                  + Dot + c.m(rj::number(line, "value"));
            // The sign stays on the left of the figure in a right-to-left line.
            const QString counted = quantity(t, diff, unit);
            // quantity already puts the minus on a negative difference, so only the plus is added
            // here. A difference of 3 shows a plus in green, -3 a minus in red, and 0 has no sign
            // and is green.
            items << ReportItem::row(rj::text(line, "name"),
                                     diff > 0 ? signedMoney(QLatin1Char('+'), counted) : counted,
                                     sub,
                                     diff < 0 ? ReportRed : ReportGreen);
        }
    }

    if (!ledger.empty()) {
        items << ReportItem::section(t.movementForPeriod);
        // One context made for use after this call is handed to the ledger rows, which are built
        // later than the rest of the tab.
        const auto later = c.forLater();
        for (const object *item : ledger) {
            // The tap is known up front: the view lays out its chevron before the row is made.
            std::function<void()> onTap;
            // A row can be tapped only if the context has a stock action and the item has an id
            // that is not empty, since the movement ledger is opened by that id.
            if (c.stockAction && rj::has(item, "id")) {
                if (const QString id = rj::text(item, "id"); !id.isEmpty())
                    onTap = c.stockAction(id, rj::text(item, "name"));
            }
            // The lambda holds a bare pointer into the report, so the report has to stay alive as
            // long as rows may still be made. Its own c hides the outer one on purpose of use: the
            // row is built from the context passed in at that time, not from this call's
            // reference.
            ReportItem row = c.rowLater(
                later, ReportItem::Kind::Row, true, false, [item, onTap](const ReportContext &c) {
                    return ledgerItem(c, item, onTap);
                });
            // The lambda has already copied onTap, so moving it here leaves the later row's action
            // intact; the move has to stay after the capture.
            row.onTap = std::move(onTap);
            items << std::move(row);
        }
    }
    return {false, std::move(items)};
}

} // namespace tovu
