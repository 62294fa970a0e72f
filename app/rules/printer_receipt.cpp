// The documents the till prints for an order (sales receipt, guest bill), for a return and for a
// refund.

#include "printer_receipt.h"
#include "printer.h"
#include "printer_slip.h"
#include "printer_units.h"
#include "printer_words.h"

#include "api_base.h"
#include "api_json.h"
#include "line_amount.h"
#include "money_rules.h"

#include <algorithm>
#include <random>

namespace tovu {
namespace {

// Amounts in this code stay whole minor units until this call, so sums are exact integers and text
// is made only when a row is laid out.
QString money(qint64 minorUnits)
{
    return ReceiptPrinter::receiptMoney(minorUnits);
}

// Takes the saving as a positive amount. The minus is text put in front, so a caller must not
// negate the value first.
QString minusMoney(qint64 minorUnits)
{
    return QLatin1Char('-') + money(minorUnits);
}

// The words that item rows use, from either word table.
struct ItemWords
{
    QString gift;
    QString promo;
    QString discount;
};

// The receipt's own rows under an item.
struct ReceiptItemRows
{
    // Null on the guest bill, which makes itemBlock stop before the VAT and code rows. The table
    // is borrowed, not owned, so it must outlive the call.
    const ReceiptWords *words = nullptr;
    double vatPercent = 0;
    bool itemCodes = false;
};

// No venue name when the name is switched off and a logo prints in its place.
std::optional<QString> venueName(const ReceiptLayout &layout)
{
    const Menu *menu = printMenu();
    if (!menu)
        return std::nullopt;
    // The name gives way only to a logo that can print. Without one it stays on the paper even
    // when switched off, so the switch alone cannot strip the venue block of both.
    if (!layout.showName && printableLogo(layout))
        return std::nullopt;
    return menu->locationName;
}

// 0 stands for both no menu and no charge. paidCheck then leaves the percent out of its service
// label, though it still prints a charge that was taken.
double serviceChargePercent()
{
    const Menu *menu = printMenu();
    return menu ? menu->serviceChargePercent : 0;
}

QString lineQty(const ReceiptLine &line)
{
    // The weight decides, not the product's unit: once it is set, the portion count is not
    // printed.
    if (line.weight)
        return print::formatWeight(print::saleUnit(line.product.unit), *line.weight);
    return ReceiptPrinter::qty(double(line.qty));
}

void tableRow(Slip &slip,
              const std::optional<MenuTable> &table,
              const QString &hall,
              const QString &tableWord)
{
    if (!table)
        return;
    // A table without a zone leaves the left column empty, so its name keeps its place on the
    // right.
    const QString left = table->zone ? hall + QStringLiteral(": ") + *table->zone : QString();
    slip.pair(left, tableWord + QStringLiteral(": ") + table->name);
}

// Prints one order line followed by the indented rows that explain it. Title and paper language
// are separate because the guest bill asks for Russian titles whatever language the paper is in.
void itemBlock(Slip &slip,
               const ReceiptLine &line,
               const QString &titleLanguage,
               const QString &paperLanguage,
               const ItemWords &words,
               const ReceiptItemRows &receipt = {})
{
    const QString indent = QStringLiteral("  ");
    // The item row shows the amount at the base price, and the promotion row below takes the
    // saving off. Two portions with base price 2500000, charged at 2000000, have total 4000000 and
    // promoSavings 1000000, so this row prints 5000000 and the promotion row minus 1000000.
    // Printing the bare total here would make the saving seem to be deducted twice.
    slip.item(line.title(titleLanguage), lineQty(line), money(line.total + line.promoSavings));
    if (const auto detail = ReceiptPrinter::weightDetail(line, paperLanguage))
        slip.pair(indent + *detail, QString());
    for (const ModifierOption &m : line.modifiers)
        slip.pair(indent + QStringLiteral("+ ") + m.label(titleLanguage), QString());
    if (line.note && !line.note->isEmpty())
        slip.pair(indent + QStringLiteral("* ") + *line.note, QString());
    if (line.promotionId) {
        // Only the "gift" kind has a word of its own; another kind, or none, falls back to the
        // general promotion word.
        const QString &word
            = line.promotionKind == QLatin1String("gift") ? words.gift : words.promo;
        const qint64 saving = line.promoSavings;
        // A promotion that saved nothing is still named, with the amount column left empty instead
        // of a minus zero.
        slip.pair(indent + word + QStringLiteral(": ") + line.promotionName.value_or(QString()),
                  saving >= 1 ? minusMoney(saving) : QString());
    }
    if (line.discountPercent > 0)
        slip.pair(indent + words.discount + QLatin1Char(' ') + QString::number(line.discountPercent)
                      + QLatin1Char('%'),
                  minusMoney(line.discount));
    if (!receipt.words)
        return;
    if (receipt.vatPercent > 0)
        slip.pair(indent + receipt.words->vat + QLatin1Char(' ') + percentText(receipt.vatPercent)
                      + QLatin1Char('%'),
                  money(ReceiptPrinter::vatIncluded(line.total, receipt.vatPercent)));
    // A code row needs both the layout's switch and a non-empty code on the product, so products
    // without codes add no blank rows.
    if (receipt.itemCodes) {
        if (line.product.packageCode && !line.product.packageCode->isEmpty())
            slip.pair(indent + receipt.words->packageCode, *line.product.packageCode);
        if (line.product.ikpuCode && !line.product.ikpuCode->isEmpty())
            slip.pair(indent + receipt.words->ikpu, *line.product.ikpuCode);
    }
}

void promotionRows(Slip &slip, const ReceiptOrder &order, const QString &promo)
{
    for (const NamedSaving &p : order.appliedPromotions)
        slip.pair(promo + QStringLiteral(": ") + p.name, minusMoney(p.saved));
}

// Splits the order's whole discount into one row for each preset that saved something and one row
// for the remainder. The remainder keeps the printed rows adding up to order.discount when the
// presets do not cover it.
void discountRows(Slip &slip, const ReceiptOrder &order, const QString &discount)
{
    if (order.discount <= 0)
        return;
    qint64 listed = 0;
    bool presetRow = false;
    for (const NamedSaving &d : order.appliedDiscounts) {
        // A preset that saved nothing gets no row and does not set presetRow, so it cannot change
        // the label of the remainder below.
        if (d.saved <= 0)
            continue;
        slip.pair(discount + QStringLiteral(": ") + d.name, minusMoney(d.saved));
        listed += d.saved;
        presetRow = true;
    }
    // What the presets do not explain: the lines' own discounts and the order's exact amount or
    // percent.
    const qint64 rest = order.discount - listed;
    // Also covers presets that add up to more than the order's discount: the negative rest is not
    // printed.
    if (rest < 1)
        return;
    // The percent is named only when no preset row was printed, no exact amount was set and the
    // percent is at least 1. With a discount of 1500000 and a preset saving 1000000, the rest of
    // 500000 gets the plain label. With no preset, no exact amount and 10 percent, the whole
    // 1500000 is labelled with 10%.
    const bool plain = presetRow || order.discountAmount || order.discountPercent < 1;
    const QString label
        = plain ? QString(discount + QLatin1Char(':'))
                : QString(discount + QLatin1Char(' ') + QString::number(order.discountPercent)
                          + QStringLiteral("%:"));
    slip.pair(label, minusMoney(rest));
}

// The sales receipt's amount due in bold and the VAT it contains.
void dueRows(Slip &slip, const ReceiptWords &w, qint64 due, double vatPercent)
{
    slip.pair(w.toPay + QLatin1Char(':'), money(due), true);
    if (vatPercent > 0)
        slip.pair(w.totalVat + QLatin1Char(' ') + percentText(vatPercent) + QStringLiteral("%:"),
                  money(ReceiptPrinter::vatIncluded(due, vatPercent)));
}

void centredFooter(Slip &slip, const QString &footer)
{
    // Checked before the gap is added, so an empty footer does not leave blank space at the end of
    // the paper.
    const QStringList lines = ReceiptLayout::textLines(footer);
    if (lines.isEmpty())
        return;
    slip.gap();
    for (const QString &line : lines)
        slip.text(line, false, true);
}

std::mt19937 &footerRng()
{
    // Seeded once, on first use, and then kept for the life of the process, so successive receipts
    // draw from one sequence.
    static std::mt19937 rng{std::random_device{}()};
    return rng;
}

// Index of the phrase last chosen by footerFor, empty until the first choice. It is held in memory
// only, so a restart forgets it.
std::optional<qsizetype> &lastFooterIndex()
{
    static std::optional<qsizetype> last;
    return last;
}

} // namespace

// Keeps the order of the array. An entry that is not an object, or that lacks a readable method or
// amount, is skipped without stopping the rest.
QList<ReceiptPayment> receiptPayments(const boost::json::array &payments)
{
    QList<ReceiptPayment> out;
    for (const boost::json::value &v : payments) {
        const boost::json::object *o = v.if_object();
        if (!o)
            continue;
        const std::optional<QString> method = json::optionalString(*o, "method");
        const std::optional<qint64> amount = json::optionalInt(*o, "amount");
        if (method && amount)
            out.append({*method, *amount});
    }
    return out;
}

QString ReceiptLine::title(QStringView language) const
{
    // The parts join without further separators: a mixed half of product "Margarita" with variant
    // "30" reads "½ Margarita 30".
    QString t = mixHalf ? QStringLiteral("½ ") : QString();
    t += product.label(language);
    if (variant)
        t += QLatin1Char(' ') + variant->label(language);
    return t;
}

qint64 ReceiptPrinter::vatIncluded(qint64 amount, double percent)
{
    return includedVat(amount, percent);
}

// Gives the row under a weighed item, made of weight, unit, " x " and the charged unit price. It
// is empty for a line sold in portions, which tells itemBlock to leave the row out.
std::optional<QString> ReceiptPrinter::weightDetail(const ReceiptLine &line,
                                                    const QString &language)
{
    if (!line.weight)
        return std::nullopt;
    const QString unit = print::saleUnit(line.product.unit);
    // Only Russian paper has its own unit label; for other languages the sale unit's text is
    // printed as it is.
    const QString word = language == QLatin1String("ru") ? print::unitLabelRu(unit) : unit;
    return print::formatWeight(unit, *line.weight) + QLatin1Char(' ') + word + QStringLiteral(" x ")
           + money(line.unitPrice);
}

// Each call in random mode moves the remembered index on, so it should be called once per printed
// receipt. Random mode without phrases falls back to the fixed text, which also keeps the draw
// below from getting an empty range.
QString ReceiptPrinter::footerFor(const ReceiptLayout &layout)
{
    const qsizetype n = layout.footerPhrases.size();
    if (layout.footerMode != QLatin1String("random") || n == 0)
        return layout.footerText;
    qsizetype i = 0;
    if (n > 1) {
        // Both bounds are inclusive, hence n - 1. A repeated draw moves to the next phrase and
        // wraps at the end: with three phrases and 2 used last, drawing 2 again gives (2 + 1) % 3
        // = 0. With two phrases this makes them alternate strictly.
        i = std::uniform_int_distribution<qsizetype>(0, n - 1)(footerRng());
        // Never the same phrase on two receipts in a row.
        if (lastFooterIndex() == i)
            i = (i + 1) % n;
    }
    // Recorded for a single phrase too, so a list that grows later still avoids repeating it. An
    // index left from a longer list simply matches no draw.
    lastFooterIndex() = i;
    return layout.footerPhrases.at(i);
}

QStringList ReceiptPrinter::buildCheck(const QString &cashier,
                                       const ReceiptOrder &order,
                                       bool preCheck,
                                       int width)
{
    return buildCheck(cashier, order, preCheck, width, CheckExtras{});
}

QStringList ReceiptPrinter::buildCheck(const QString &cashier,
                                       const ReceiptOrder &order,
                                       bool preCheck,
                                       int width,
                                       const CheckExtras &extras)
{
    // Both kinds of paper enter here. The paid receipt takes its service charge, tip and rounding
    // from extras, while the guest bill below works them out because nothing has been paid yet.
    if (!preCheck)
        return paidCheck(cashier, order, width, extras);

    const ReceiptLayout &layout = printLayout();
    const QString &language = layout.language;
    const PaperWords &w = paperLabels(language);
    Slip slip(width, language);
    slip.venue(printableLogo(layout), venueName(layout));
    slip.title(w.guestBill);
    tableRow(slip, order.table, w.hall, w.table);
    slip.pair(w.opened + QStringLiteral(": ") + dateTime(order.createdAt), order.name);
    if (order.guests > 1)
        slip.text(w.guests + QStringLiteral(": ") + QString::number(order.guests));
    slip.text(w.cashier + QStringLiteral(": ") + cashier);
    slip.itemsHead(w.product, w.qty, w.sum);

    // Collects each guest number once and sorts them, so lines entered for guests 2, 1, 2 print
    // under guest 1 and then guest 2. Within a guest the lines keep their order.
    QList<qint64> guests;
    for (const ReceiptLine &line : order.lines)
        if (!guests.contains(line.guest))
            guests.push_back(line.guest);
    std::sort(guests.begin(), guests.end());
    const ItemWords itemWords{w.gift, w.promo, w.discount};
    for (const qint64 guest : std::as_const(guests)) {
        // The heading appears only when lines belong to at least two different guests. It depends
        // on the lines, not on order.guests, which is the head count printed above.
        if (guests.size() >= 2)
            slip.text(w.guest + QLatin1Char(' ') + QString::number(guest));
        for (const ReceiptLine &line : order.lines)
            if (line.guest == guest)
                itemBlock(slip, line, QStringLiteral("ru"), language, itemWords);
    }

    slip.rule();
    slip.pair(w.subtotal + QLatin1Char(':'), money(order.fullSubtotal));
    promotionRows(slip, order, w.promo);
    discountRows(slip, order, w.discount);
    // Bonus and deposit are printed after the discounts because order.total already has the
    // discounts taken off, while these two are subtracted from it below.
    if (extras.bonusUsed > 0)
        slip.pair(w.bonus + QLatin1Char(':'), minusMoney(extras.bonusUsed));
    const qint64 prepaid = depositFor(order.prepaid, order.total);
    if (prepaid > 0)
        slip.pair(w.bankPrepaid + QLatin1Char(':'), minusMoney(prepaid));
    // The bill takes the service charge and rounding the payment dialog will take; never a tip.
    const double s = serviceChargePercent();
    // With a total of 10000000, a bonus of 1000000 and a deposit of 2000000, the calculation
    // starts from 7000000. The percent is kept in a variable because the label below must name the
    // same rate that was charged.
    const AmountToPay toPay
        = amountToPay(order.total - extras.bonusUsed - prepaid, s, 0, roundTotalsOn(printMenu()));
    if (toPay.serviceCharge > 0)
        slip.pair(w.service + QLatin1Char(' ') + percentText(s) + QStringLiteral("%:"),
                  money(toPay.serviceCharge));
    // Rounding is a positive amount that lowers the sum, so it is shown with a minus.
    if (toPay.rounding > 0)
        slip.pair(w.rounding + QLatin1Char(':'), minusMoney(toPay.rounding));
    slip.guestBillFooter(money(toPay.charge));
    return slip.lines;
}

QStringList ReceiptPrinter::paidCheck(const QString &cashier,
                                      const ReceiptOrder &order,
                                      int width,
                                      const CheckExtras &extras)
{
    const ReceiptLayout &layout = printLayout();
    const QString &language = layout.language;
    const ReceiptWords &w = receiptLabels(language);
    const std::optional<QString> name = venueName(layout);
    const Menu *menu = printMenu();
    // Fetched apart from the name above, which is empty when a logo replaces it. The legal name
    // must still be compared with the real location name, or it would be printed beside a logo
    // even when the two are equal.
    const std::optional<QString> locationName = menu ? menu->locationName : std::nullopt;

    Slip slip(width, language);
    receiptVenue(slip, layout, name, locationName);
    slip.title(w.title);
    tableRow(slip, order.table, w.hall, w.table);
    slip.pair(w.orderTime + QStringLiteral(": ") + dateTime(printNow()), order.name);
    if (layout.showCashier)
        slip.text(w.cashier + QStringLiteral(": ") + cashier);
    slip.itemsHead(w.product, w.qty, w.sum);
    const ItemWords itemWords{w.gift, w.promo, w.discount};
    const ReceiptItemRows receiptRows{&w, layout.vatPercent, layout.showItemCodes};
    // Unlike the guest bill, the receipt lists lines in order without grouping by guest, and
    // titles follow the paper language.
    for (const ReceiptLine &line : order.lines)
        itemBlock(slip, line, language, language, itemWords, receiptRows);
    slip.rule();

    // The sum before reductions is shown only when something was taken off; otherwise it would
    // repeat the amount due.
    if (order.discount > 0 || extras.bonusUsed > 0 || order.promoSavings > 0) {
        slip.pair(w.totalSum + QLatin1Char(':'), money(order.fullSubtotal));
        promotionRows(slip, order, w.promo);
        discountRows(slip, order, w.discount);
        if (extras.bonusUsed > 0)
            slip.pair(w.bonus + QLatin1Char(':'), minusMoney(extras.bonusUsed));
    }
    if (extras.serviceCharge > 0) {
        // The percent comes from the current menu and serves only as a label. The amount is the
        // one handed in with the payment and is not recomputed from it.
        const double s = serviceChargePercent();
        const QString percent
            = s > 0 ? QString(QLatin1Char(' ') + percentText(s) + QLatin1Char('%')) : QString();
        slip.pair(w.service + percent + QLatin1Char(':'), money(extras.serviceCharge));
    }
    if (extras.tip > 0)
        slip.pair(w.tip + QLatin1Char(':'), money(extras.tip));
    if (extras.rounding > 0)
        slip.pair(w.rounding + QLatin1Char(':'), minusMoney(extras.rounding));
    // Discounts are not subtracted here because order.total already excludes them. A total of
    // 10000000 with service 1000000, tip 500000, bonus 2000000 and rounding 0 gives 9500000.
    const qint64 due
        = order.total + extras.serviceCharge + extras.tip - extras.bonusUsed - extras.rounding;
    dueRows(slip, w, due, layout.vatPercent);

    slip.rule();
    slip.text(w.payments + QLatin1Char(':'));
    const PaymentWords &payWords = paymentWords(language);
    for (const ReceiptPayment &p : extras.payments)
        slip.pair(QStringLiteral("  ") + paymentMethodLabel(payWords, p.method), money(p.amount));
    if (extras.change > 0)
        slip.detail(w.change, money(extras.change));
    if (layout.showReviewQr) {
        slip.gap();
        // The order's client UUID ends the address, so each receipt's code leads to its own order.
        slip.qr(apiBase() + QStringLiteral("/r/") + order.clientUuid);
        slip.text(w.rateVisit, false, true);
    }
    centredFooter(slip, footerFor(layout));
    return slip.lines;
}

namespace {

struct SampleItem
{
    // Points at a string literal, which lives as long as the program, so the item can be copied
    // freely.
    const char16_t *name;
    qint64 qty;
    qint64 unitPrice;
};

// The sample receipt's items in the paper language.
QList<SampleItem> sampleItems(QStringView language)
{
    if (language == u"uz")
        return {{u"Margarita pitsa", 1, 7300000},
                {u"Kapuchino", 2, 2500000},
                {u"Qora choy", 1, 600000}};
    if (language == u"en")
        return {{u"Margherita pizza", 1, 7300000},
                {u"Cappuccino", 2, 2500000},
                {u"Black tea", 1, 600000}};
    // Every language other than "uz" and "en" gets the Russian items.
    return {
        {u"Пицца Маргарита", 1, 7300000}, {u"Капучино", 2, 2500000}, {u"Чай чёрный", 1, 600000}};
}

} // namespace

// Lays out a sample from the layout passed in, not the one in force, so settings can be shown
// before they apply. It shares its venue, item, due and footer helpers with paidCheck, so a change
// to those shows in both.
QStringList ReceiptPrinter::previewLines(const ReceiptLayout &layout)
{
    constexpr int Width = 42;
    const QString sampleNumber = QStringLiteral("№ 57");
    const QString &language = layout.language;
    const ReceiptWords &w = receiptLabels(language);
    const Menu *menu = printMenu();
    const std::optional<QString> fed = menu ? menu->locationName : std::nullopt;
    const QString location = fed && !fed->isEmpty() ? *fed : QStringLiteral("Tovu");

    Slip slip(Width, language);
    // No location name to compare with: the sample shows the legal name whenever it is set.
    receiptVenue(slip, layout, layout.headerName(location), std::nullopt);
    slip.title(w.title);
    if (layout.showOrderNumber)
        slip.big(sampleNumber);
    // The number is printed once: large above this row when the layout asks for it, otherwise here
    // beside the time.
    slip.pair(w.orderTime + QStringLiteral(": ") + dateTime(printNow()),
              layout.showOrderNumber ? QString() : w.order + QLatin1Char(' ') + sampleNumber);
    if (layout.showCashier)
        slip.text(w.cashier + QStringLiteral(": ") + QStringLiteral("Демо"));
    slip.itemsHead(w.product, w.qty, w.sum);

    const ItemWords itemWords{w.gift, w.promo, w.discount};
    const ReceiptItemRows receiptRows{&w, layout.vatPercent, layout.showItemCodes};
    qint64 sum = 0;
    // Builds real receipt lines so that itemBlock lays them out as it does sold ones. Both codes
    // are filled in so that the item-code switch has a visible effect. The three samples add up to
    // 7300000 + 2 * 2500000 + 600000 = 12900000, which is both the amount due and the cash
    // payment.
    for (const SampleItem &sample : sampleItems(language)) {
        ReceiptLine line;
        line.product.name.entries.append({language, QString::fromUtf16(sample.name).toUpper()});
        line.product.packageCode = QStringLiteral("1372873");
        line.product.ikpuCode = QStringLiteral("10202001002000000");
        line.qty = sample.qty;
        line.unitPrice = line.baseUnitPrice = sample.unitPrice;
        line.total = sample.qty * sample.unitPrice;
        sum += line.total;
        itemBlock(slip, line, language, language, itemWords, receiptRows);
    }

    slip.rule();
    dueRows(slip, w, sum, layout.vatPercent);
    slip.rule();
    slip.text(w.payments + QLatin1Char(':'));
    slip.detail(paymentWords(language).cash, money(sum));
    // Takes the first phrase instead of calling footerFor, so a preview stays the same when
    // redrawn and does not disturb the choice for the next real receipt.
    const bool rotating
        = layout.footerMode == QLatin1String("random") && !layout.footerPhrases.isEmpty();
    centredFooter(slip, rotating ? layout.footerPhrases.first() : layout.footerText);
    return slip.lines;
}

void receiptVenue(Slip &slip,
                  const ReceiptLayout &layout,
                  const std::optional<QString> &name,
                  const std::optional<QString> &locationName)
{
    const ReceiptWords &w = receiptLabels(layout.language);
    QStringList header;
    // An empty optional differs from every string, so without a location name a non-empty legal
    // name is printed.
    if (!layout.legalName.isEmpty() && layout.legalName != locationName)
        header.push_back(layout.legalName);
    if (!layout.inn.isEmpty())
        header.push_back(w.inn + QLatin1Char(' ') + layout.inn);
    header += ReceiptLayout::textLines(layout.headerText);
    // An empty address becomes no value at all, so the venue block is not asked for a QR code of
    // nothing.
    const std::optional<QString> promoQr
        = layout.promoQrUrl.isEmpty() ? std::nullopt : std::optional<QString>(layout.promoQrUrl);
    slip.venue(
        printableLogo(layout), name, header, ReceiptLayout::textLines(layout.promoQrText), promoQr);
}

namespace {

// The head of the paper record of money given back, for goods or on a receipt: the venue, the
// return title, the time and the cashier.
void moneyBackHead(Slip &slip, const ReceiptLayout &layout, const QString &cashier)
{
    // Uses the short venue block: the legal name, tax id and promotion of a sales receipt are not
    // passed on.
    const ReceiptWords &w = receiptLabels(layout.language);
    slip.venue(printableLogo(layout), venueName(layout));
    slip.title(returnLabels(layout.language).title);
    slip.text(w.orderTime + QStringLiteral(": ") + ReceiptPrinter::dateTime(printNow()));
    if (layout.showCashier)
        slip.text(w.cashier + QStringLiteral(": ") + cashier);
}

// Its sums: what was given back, by which method, and why when a reason was given.
void moneyBackSums(Slip &slip,
                   const QString &language,
                   qint64 amount,
                   const QString &method,
                   const std::optional<QString> &reason)
{
    const ReturnWords &r = returnLabels(language);
    slip.rule();
    slip.pair(r.total + QLatin1Char(':'), money(amount), true);
    slip.pair(r.method + QLatin1Char(':'), paymentMethodLabel(paymentWords(language), method));
    // An empty reason counts as none, which avoids a label with nothing after it.
    if (reason && !reason->isEmpty())
        slip.text(r.reason + QStringLiteral(": ") + *reason);
}

} // namespace

QStringList ReceiptPrinter::buildReturnSlip(const QString &cashier,
                                            const QList<ReturnSlipLine> &lines,
                                            const QString &method,
                                            const std::optional<QString> &reason,
                                            bool restock,
                                            int width)
{
    const ReceiptLayout &layout = printLayout();
    const QString &language = layout.language;
    const ReceiptWords &w = receiptLabels(language);
    Slip slip(width, language);
    moneyBackHead(slip, layout, cashier);
    slip.itemsHead(w.product, w.qty, w.sum);
    qint64 sum = 0;
    for (const ReturnSlipLine &line : lines) {
        // The total adds up the same amounts the rows print, so the paper agrees with itself even
        // where a fractional quantity makes an amount inexact.
        const qint64 amount = lineAmount(line.price, line.qty);
        sum += amount;
        slip.item(line.name, qty(line.qty), money(amount));
    }
    moneyBackSums(slip, language, sum, method, reason);
    // Printed only when the goods go back to stock; the slip itself changes no stock.
    if (restock)
        slip.text(returnLabels(language).stock);
    return slip.lines;
}

QStringList refundSlipLines(const RefundSlip &refund, int width)
{
    const ReceiptLayout &layout = printLayout();
    Slip slip(width, layout.language);
    moneyBackHead(slip, layout, refund.cashier);
    // A refund lists no goods, so the receipt number is what ties this paper to the sale.
    slip.text(receiptLabels(layout.language).order + QStringLiteral(" № ") + refund.number);
    moneyBackSums(slip, layout.language, refund.amount, refund.method, refund.reason);
    return slip.lines;
}

} // namespace tovu
