/*
 * Converts the till's order into the forms that the receipt printer, the kitchen tickets and the
 * customer display take, and passes them on. Amounts come ready from the order and its lines;
 * nothing is added up here. A receipt takes two steps: buildCheck() makes the text lines, and
 * print() sends lines to the printer. Printing trouble is reported in return values: print() gives
 * the message of a PrinterException, and the kitchen's fire() gives a list of failures.
 */
#include "till_hooks.h"

#include "api_json.h"
#include "customer_display.h"
#include "i18n.h"
#include "i18n/general_l10n.h"
#include "kitchen_stations.h"
#include "printer.h"
#include "printer_settings.h"
#include "printer_words.h"
#include "rounding.h"
#include "sale_quantity.h"

#include <QLoggingCategory>

namespace tovu {

namespace {

Q_LOGGING_CATEGORY(lcTillHooks, "tovu.till.hooks")

QList<NamedSaving> namedSavings(const QList<AppliedSaving> &savings)
{
    QList<NamedSaving> out;
    for (const AppliedSaving &s : savings)
        out.append({s.name, s.saved});
    return out;
}

// The till's {method, amount} entries; an entry of another shape is left out of the paper.
QList<ReceiptPayment> receiptPayments(const boost::json::array &payments)
{
    QList<ReceiptPayment> out;
    for (const boost::json::value &v : payments) {
        const boost::json::object *o = v.if_object();
        if (!o)
            continue;
        const std::optional<QString> method = json::optionalString(*o, "method");
        const std::optional<qint64> amount = json::optionalInt(*o, "amount");
        // Both parts are required: an entry with a method but no amount is dropped whole, not
        // printed with an amount of zero.
        if (method && amount)
            out.append({*method, *amount});
    }
    return out;
}

} // namespace

// Calls the order's calculating methods and stores their results as plain fields, so the receipt
// code needs no TillOrder. Lines keep their order. The order's total, savings and discount are
// asked from the order itself, not summed from the lines, so a new kind of discount has to be
// reflected in TillOrder's methods to reach the paper.
ReceiptOrder receiptOrderOf(const TillOrder &order)
{
    ReceiptOrder r;
    r.clientUuid = order.clientUuid;
    r.name = order.name();
    r.createdAt = order.createdAt;
    for (const OrderLine &l : order.lines) {
        ReceiptLine line;
        line.product = l.product;
        line.variant = l.variant;
        line.modifiers = l.modifiers;
        // Only the fact that the line belongs to a mix is passed on; the mix id itself is not.
        line.mixHalf = l.mixId.has_value();
        line.qty = l.qty;
        line.weight = l.weight;
        line.guest = l.guest;
        line.note = l.note;
        line.discountPercent = l.discountPercent;
        line.promotionId = l.promotionId;
        line.promotionName = l.promotionName;
        line.promotionKind = l.promotionKind;
        line.unitPrice = l.unitPrice();
        line.baseUnitPrice = l.baseUnitPrice();
        line.total = l.total();
        line.promoSavings = l.promoSavings();
        line.discount = l.discount();
        r.lines.append(std::move(line));
    }
    r.guests = order.guests;
    r.table = order.table;
    r.prepaid = order.prepaid;
    r.discountAmount = order.discountAmount;
    r.discountPercent = order.discountPercent;
    r.total = order.total();
    r.fullSubtotal = order.fullSubtotal();
    r.promoSavings = order.promoSavings();
    r.discount = order.discount();
    r.appliedDiscounts = namedSavings(order.appliedDiscounts());
    r.appliedPromotions = namedSavings(order.appliedPromotions());
    return r;
}

// Resolves titles, modifier labels and unit names to `language` here, so the display receives
// finished text. The amounts stay as numbers.
DisplayOrder displayOrderOf(const TillOrder &order, const QString &language)
{
    const L &texts = generalL(language);
    DisplayOrder d;
    for (const OrderLine &l : order.lines) {
        DisplayOrderLine line;
        line.title = l.title(language);
        line.qty = l.qty;
        line.weight = l.weight;
        const QString unit = saleUnit(l.product.unit);
        // Tests whether a weight is present, not whether it is above zero. A line sold by the
        // piece leaves both texts at their defaults, while a weighed line is formatted in the sale
        // unit, the same one its label names.
        if (l.weight) {
            line.weightText = formatWeight(unit, *l.weight);
            line.unitLabel = unitLabel(unit, texts);
        }
        line.unitPrice = l.unitPrice();
        // The line carries two amounts that must not be swapped: total() goes here, and netTotal()
        // goes into the field of that name below.
        line.amountAtUnitPrice = l.total();
        for (const ModifierOption &m : l.modifiers)
            line.modifierLabels.append(m.label(language));
        line.promotionId = l.promotionId;
        line.promotionKind = l.promotionKind;
        line.promotionName = l.promotionName;
        line.discountPercent = l.discountPercent;
        line.promoSavings = l.promoSavings();
        line.netTotal = l.netTotal();
        d.lines.append(std::move(line));
    }
    d.prepaid = order.prepaid;
    d.subtotal = order.subtotal();
    d.discount = order.discount();
    d.promoSavings = order.promoSavings();
    d.fullSubtotal = order.fullSubtotal();
    d.total = order.total();
    return d;
}

// ---- receipts

QCoro::Task<ReceiptPrinterInfo> PrinterTillReceipts::loadPrinter()
{
    const PrinterSettings settings = co_await PrinterSettings::load();
    ReceiptPrinterInfo info;
    info.configured = settings.configured();
    // The width leaves as a plain int, the type that buildCheck() takes for its own width.
    info.width = int(settings.width);
    co_return info;
}

// Only produces the lines; nothing reaches the printer until they are given to print(). The
// amounts that belong to the payment and not to the order, such as change, tip and bonus used,
// travel in the extras, with the JSON payments turned into typed entries first.
QStringList PrinterTillReceipts::buildCheck(const QString &cashierName,
                                            const TillOrder &order,
                                            bool preCheck,
                                            int width,
                                            const ReceiptAmounts &amounts)
{
    ReceiptPrinter::CheckExtras extras;
    extras.bonusUsed = amounts.bonusUsed;
    extras.change = amounts.change;
    extras.payments = receiptPayments(amounts.payments);
    extras.rounding = amounts.rounding;
    extras.serviceCharge = amounts.serviceCharge;
    extras.tip = amounts.tip;
    return ReceiptPrinter::buildCheck(cashierName, receiptOrderOf(order), preCheck, width, extras);
}

// An empty result means that printLines() finished without an exception; a string is the error
// text. Only a PrinterException thrown while printing becomes text, and any other exception passes
// to whoever awaits the task.
QCoro::Task<std::optional<QString>> PrinterTillReceipts::print(QStringList lines)
{
    const PrinterSettings settings = co_await PrinterSettings::load();
    try {
        co_await ReceiptPrinter::printLines(settings, std::move(lines));
    } catch (const PrinterException &e) {
        // Copied into a QString because e.what() points into the exception, which is gone once the
        // handler ends.
        const QString message = QString::fromUtf8(e.what());
        co_return message;
    }
    co_return std::nullopt;
}

// ---- kitchen

QCoro::Task<QList<KitchenTicketFailure>> StationTillKitchen::fire(TillOrder order,
                                                                  QList<OrderLine> lines,
                                                                  QList<KitchenStationConfig> stations,
                                                                  QString cashierName,
                                                                  int paperWidth)
{
    // The tickets come from `lines`, not from order.lines, so a caller can send just a part of the
    // order; the order itself serves only the header. The arguments are taken by value because the
    // coroutine may go on after the caller's own variables are gone.
    QList<KitchenLine> tickets;
    for (const OrderLine &l : lines) {
        KitchenLine line
            = KitchenLine::fromOrderLine(l.product, l.variant, l.modifiers, l.qty, l.weight, l.note);
        tickets.append(std::move(line));
    }
    // Of the delivery, only whether there is one reaches the header, not its details.
    const KitchenTicketHeader header = KitchenTicketHeader::forOrder(order.table,
                                                                     order.delivery.has_value(),
                                                                     order.priority,
                                                                     cashierName);
    // Failures arrive as a list, so one station's trouble can be reported beside another's. An
    // empty list means that none was reported.
    const QList<KitchenPrintFailure> failures
        = co_await KitchenTickets::fire(header, std::move(tickets), std::move(stations), paperWidth);
    QList<KitchenTicketFailure> out;
    for (const KitchenPrintFailure &f : failures) {
        qCWarning(lcTillHooks) << "kitchen ticket not printed at" << f.station;
        out.append({f.station, f.duplicate, f.error});
    }
    co_return out;
}

// ---- customer display

void CustomerDisplayTillDisplay::showOrder(const TillOrder &order,
                                           const QString &currency,
                                           const std::optional<PaymentProgress> &progress,
                                           const QString &language)
{
    CustomerDisplay &display = CustomerDisplay::instance();
    // The display's own language setting wins over the till's: with "en" set there and "ru" on the
    // till, the dish titles, unit names, payment label and promotion words are all taken in "en".
    const QString guestLanguage = display.settings().language.value_or(language);
    // Stays empty when there is no progress, which tells the display that no payment is under way.
    std::optional<DisplayPaymentProgress> payment;
    if (progress) {
        DisplayPaymentProgress p;
        p.due = progress->charge;
        p.entered = progress->entered;
        // The method goes over twice: as the key, which is the same in every language, and as the
        // label in the guest's language.
        p.methodKey = progress->method;
        p.methodLabel = paymentMethodLabel(paymentWords(guestLanguage), progress->method);
        p.paid = progress->paid;
        p.remaining = progress->remaining;
        payment = p;
    }
    const L &texts = generalL(guestLanguage);
    DisplayWords words;
    words.gift = texts.gift;
    words.promo = texts.promo;
    // Rounding is asked for at each call and not remembered here, so the next order shown follows
    // the current setting.
    display.showOrder(displayOrderOf(order, guestLanguage),
                      currency,
                      payment,
                      language,
                      roundTotalsOn(),
                      words);
}

void CustomerDisplayTillDisplay::showThanks(qint64 change,
                                            const QString &currency,
                                            const QString &language)
{
    CustomerDisplay::instance().showThanks(change, currency, language);
}

void CustomerDisplayTillDisplay::showIdle()
{
    CustomerDisplay::instance().showIdle();
}

} // namespace tovu
