/*
 * Turns the JSON record of a sale into the text lines of a receipt copy. receiptCopyLines settles
 * the layout first, because it supplies the language and the switches for optional rows, and then
 * fills one Slip from top to bottom, so the order of the calls is the order on the paper. Small
 * readers stand between the record and the slip: they look a member up, check its kind and hand
 * back nothing, or 0 for money, when it does not fit. Amounts stay whole minor units until money()
 * turns them into text.
 */
#include "receipt_copy.h"

#include "printer.h"
#include "printer_receipt.h"
#include "printer_slip.h"
#include "printer_units.h"
#include "printer_words.h"

#include "api_json.h"
#include "api_records.h"
#include "line_amount.h"
#include "money_rules.h"
#include "order_total.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <cmath>
#include <optional>

Q_LOGGING_CATEGORY(lcReceiptCopy, "tovu.receipts.copy")

namespace tovu {
namespace {

using boost::json::object;
using boost::json::value;

// JSON null counts as absent, and the other readers inherit that from here. The pointer refers
// into `o`, so it holds only while that object lives unchanged.
const value *member(const object &o, std::string_view key)
{
    const auto it = o.find(key);
    if (it == o.end() || it->value().is_null())
        return nullptr;
    return &it->value();
}

std::optional<double> number(const object &o, std::string_view key)
{
    return json::finiteNumber(member(o, key));
}

// Strict about the kind: a number gives none here, whereas receiptText would print it.
std::optional<QString> text(const object &o, std::string_view key)
{
    const value *v = member(o, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return json::qstr(v->get_string());
}

// Entries that are not objects are skipped one by one, so a damaged entry costs its own row and
// not the whole list. The entries are copied out; a missing member gives an empty list.
QList<object> objects(const object &o, std::string_view key)
{
    QList<object> out;
    const value *v = member(o, key);
    if (!v || !v->is_array())
        return out;
    for (const value &entry : v->get_array())
        if (entry.is_object())
            out.append(entry.get_object());
    return out;
}

QString money(qint64 minorUnits)
{
    return ReceiptPrinter::receiptMoney(minorUnits);
}

// An exception while reading the record's settings is caught here and logged, so unreadable
// settings change the look of the copy but do not stop it.
ReceiptLayout layoutOf(const object &data)
{
    if (const value *settings = member(data, "settings"); settings && settings->is_object()) {
        try {
            return ReceiptLayout::fromJson(settings->get_object());
        } catch (const std::exception &e) {
            qCWarning(lcReceiptCopy)
                << "receipt settings unreadable, the device's used:" << e.what();
        }
    }
    return printLayout();
}

std::optional<QDateTime> saleTime(const object &data)
{
    const std::optional<QString> at = text(data, "createdAt");
    if (!at)
        return std::nullopt;
    // The form with milliseconds is tried first, then the plain one. The conversion at the end
    // honours the offset in the text: 10:00 stored as UTC prints as 15:00 on a till at UTC+5.
    QDateTime t = QDateTime::fromString(*at, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(*at, Qt::ISODate);
    if (!t.isValid())
        return std::nullopt;
    return t.toLocalTime();
}

// The sum of the row is worked out anew from unit price and quantity, not read from the record. A
// missing quantity counts as 1, while a missing or implausible price counts as 0, so the row is
// still printed.
void itemRows(Slip &slip, const object &item, const ReceiptLayout &layout, const ReceiptWords &w)
{
    const QString indent = QStringLiteral("  ");
    const double qty = number(item, "quantity").value_or(1);
    const qint64 unitPrice = receiptAmount(item, "unitPrice");
    const qint64 amount = lineAmount(unitPrice, qty);
    QString name = text(item, "name").value_or(QString());
    if (const auto variant = text(item, "variantName"))
        name += QLatin1Char(' ') + *variant;
    const std::optional<QString> weightUnit = text(item, "weightUnit");
    const QString qtyText = weightUnit ? print::formatWeight(print::saleUnit(weightUnit), qty)
                                       : ReceiptPrinter::qty(qty);
    slip.item(name, qtyText, money(amount));
    // weightDetail takes a ReceiptLine, so one is filled with just the unit, the weight and the
    // price; without a detail from it the row is left out.
    if (weightUnit) {
        ReceiptLine line;
        line.product.unit = *weightUnit;
        line.weight = qty;
        line.unitPrice = unitPrice;
        if (const auto detail = ReceiptPrinter::weightDetail(line, layout.language))
            slip.pair(indent + *detail, QString());
    }
    // Modifiers are listed by name with an empty right column; they do not change the amount
    // computed above.
    for (const object &modifier : objects(item, "modifiers"))
        slip.pair(indent + QStringLiteral("+ ") + text(modifier, "name").value_or(QString()),
                  QString());
    // This tax share comes from the item's own amount, before discount, service charge and tip, so
    // the item rows need not add up to the VAT row under the total.
    if (layout.vatPercent > 0)
        slip.pair(indent + w.vat + QLatin1Char(' ') + percentText(layout.vatPercent)
                      + QLatin1Char('%'),
                  money(ReceiptPrinter::vatIncluded(amount, layout.vatPercent)));
    if (layout.showItemCodes) {
        if (const auto code = receiptText(item, "packageCode"))
            slip.pair(indent + w.packageCode, *code);
        if (const auto code = receiptText(item, "ikpuCode"))
            slip.pair(indent + w.ikpu, *code);
    }
}

} // namespace

std::optional<QString> receiptText(const boost::json::object &record, std::string_view key)
{
    const value *v = member(record, key);
    if (!v)
        return std::nullopt;
    if (v->is_string())
        return json::qstr(v->get_string());
    // Integers have branches of their own so that long numbers keep every digit; the double branch
    // below holds 15 significant digits, which prints 0.1 as "0.1" and not with its binary tail.
    if (v->is_int64())
        return QString::number(v->get_int64());
    if (v->is_uint64())
        return QString::number(v->get_uint64());
    if (v->is_double())
        return QString::number(v->get_double(), 'g', 15);
    if (v->is_bool())
        return v->get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    return std::nullopt;
}

qint64 receiptAmount(const boost::json::object &record, std::string_view key)
{
    const std::optional<double> v = number(record, key);
    // The range is checked while the value is still a double, so a huge number does not reach the
    // conversion to an integer.
    if (!v || std::abs(*v) > double(MaxPlausibleMoney))
        return 0;
    return print::roundHalfAway(*v);
}

QString serviceChargeWord(QStringView language)
{
    if (language == u"uz")
        return QStringLiteral("Xizmat haqi");
    if (language == u"en")
        return QStringLiteral("Service charge");
    return QStringLiteral("Обслуживание");
}

QStringList receiptCopyLines(const boost::json::object &data, int width)
{
    const ReceiptLayout layout = layoutOf(data);
    const QString &language = layout.language;
    const ReceiptWords &w = receiptLabels(language);
    const std::optional<QString> locationName = text(data, "locationName");
    const std::optional<QString> orderNumber = receiptText(data, "orderNumber");
    const QString numberText = orderNumber.value_or(QString());
    const std::optional<QDateTime> at = saleTime(data);

    // 1. The venue.
    Slip slip(width, language);
    receiptVenue(slip, layout, layout.headerName(locationName), locationName);

    // 2.–5. Title, the copy mark, the number, the time and the cashier.
    slip.title(w.title);
    slip.text(w.copy, false, true);
    if (layout.showOrderNumber)
        slip.big(QStringLiteral("№ ") + numberText);
    const QString timeText
        = at ? w.orderTime + QStringLiteral(": ") + ReceiptPrinter::dateTime(*at) : QString();
    // The number appears once: large on its own row when the layout shows it, otherwise to the
    // right of the time. Without a readable time the left side stays empty.
    slip.pair(timeText,
              layout.showOrderNumber ? QString() : w.order + QStringLiteral(" № ") + numberText);
    if (layout.showCashier)
        if (const auto cashier = text(data, "cashierName"))
            slip.text(w.cashier + QStringLiteral(": ") + *cashier);

    // 6.–8. The items.
    slip.itemsHead(w.product, w.qty, w.sum);
    for (const object &item : objects(data, "items"))
        itemRows(slip, item, layout, w);
    slip.rule();

    // 9.–11. The sums.
    const qint64 subtotal = receiptAmount(data, "subtotal");
    const qint64 discount = receiptAmount(data, "discount");
    const qint64 rounding = receiptAmount(data, "rounding");
    const qint64 service = receiptAmount(data, "serviceCharge");
    const qint64 tip = receiptAmount(data, "tip");
    const qint64 total = receiptAmount(data, "total");
    // The record's discount includes the rounding, so it is taken out to avoid showing it twice:
    // discount 1250 with rounding 50 gives rows for 1200 and 50, and discount 50 with rounding 50
    // leaves only the rounding row.
    const qint64 shownDiscount = subtractMoney(discount, rounding);
    // The subtotal is printed only when at least one adjustment follows it; otherwise the amount
    // to pay stands alone. Zero and negative adjustments get no row.
    if (shownDiscount > 0 || rounding > 0 || service > 0 || tip > 0) {
        slip.pair(w.totalSum + QLatin1Char(':'), money(subtotal));
        if (shownDiscount > 0)
            slip.pair(w.discount + QLatin1Char(':'), QLatin1Char('-') + money(shownDiscount));
        if (rounding > 0)
            slip.pair(w.rounding + QLatin1Char(':'), QLatin1Char('-') + money(rounding));
        if (service > 0)
            slip.pair(serviceChargeWord(language) + QLatin1Char(':'),
                      QLatin1Char('+') + money(service));
        if (tip > 0)
            slip.pair(w.tip + QLatin1Char(':'), QLatin1Char('+') + money(tip));
    }
    // The service charge and the tip are separate from the record's total, so the amount to pay is
    // formed from all three. The VAT row below uses this result, not the stored total.
    const qint64 due = orderTotal(total, service, tip);
    slip.pair(w.toPay + QLatin1Char(':'), money(due), true);
    if (layout.vatPercent > 0)
        slip.pair(w.totalVat + QLatin1Char(' ') + percentText(layout.vatPercent)
                      + QStringLiteral("%:"),
                  money(ReceiptPrinter::vatIncluded(due, layout.vatPercent)));

    // 12.–13. The payments, named in Russian whatever the paper language.
    slip.rule();
    slip.text(w.payments + QLatin1Char(':'));
    const PaymentWords &russian = paymentWords(u"ru");
    for (const object &payment : objects(data, "payments")) {
        // A label stored with the payment wins over the method's name. A payment with neither
        // still gets a row, named by whatever paymentMethodLabel gives for an empty method.
        const std::optional<QString> label = receiptText(payment, "label");
        const QString name
            = label ? *label
                    : paymentMethodLabel(russian, text(payment, "method").value_or(QString()));
        slip.pair(QStringLiteral("  ") + name, money(receiptAmount(payment, "amount")));
    }

    // 14. The fiscal block, only with both the sign and the QR link.
    const std::optional<QString> fiscalSign = receiptText(data, "fiscalSign");
    const std::optional<QString> fiscalQr = receiptText(data, "fiscalQrUrl");
    // When either one is absent the terminal and receipt number are dropped as well. Both are read
    // with receiptText, so a sign stored as a JSON number counts too.
    if (fiscalSign && fiscalQr) {
        slip.rule();
        slip.text(w.fiscalTitle, false, true);
        if (const auto terminal = receiptText(data, "fiscalTerminal"))
            slip.pair(w.terminal, *terminal);
        if (at)
            slip.pair(w.time, at->toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
        if (const auto receiptNo = receiptText(data, "fiscalReceiptNo"))
            slip.pair(w.receiptNo, *receiptNo);
        slip.pair(w.fiscalSign, *fiscalSign);
        slip.qr(*fiscalQr);
    }

    // 15. The footer, each line centred; nothing at all without one.
    const QStringList footer = ReceiptLayout::textLines(layout.footerText);
    // The gap belongs to the footer, so it is added only once there is a line to print.
    if (!footer.isEmpty()) {
        slip.gap();
        for (const QString &line : footer)
            slip.text(line, false, true);
    }
    return slip.lines;
}

} // namespace tovu
