#pragma once

// What the sales receipt, the guest bill and the return slip are laid out from. The till fills a
// ReceiptOrder from its order: the fields it holds and the amounts its order model computes, so
// that printing never computes a price or a discount of its own.

#include "api_menu.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include <boost/json.hpp>

namespace tovu {

struct ReceiptLine
{
    MenuProduct product; // name, unit, package and IKPU codes
    std::optional<ProductVariant> variant;
    QList<ModifierOption> modifiers; // in choice order
    bool mixHalf = false;            // one half of a mixed item
    qint64 qty = 1;                  // portions
    std::optional<double> weight;    // set on a weighed line, in the sale unit
    qint64 guest = 1;
    std::optional<QString> note;
    qint64 discountPercent = 0;
    std::optional<QString> promotionId;
    std::optional<QString> promotionName;
    std::optional<QString> promotionKind; // "gift", "combo", "suggest"

    // Minor units, as the order line gives them.
    qint64 unitPrice = 0;     // the charged unit price
    qint64 baseUnitPrice = 0; // list price with variant and modifiers
    qint64 total = 0;         // the amount at the charged price
    qint64 promoSavings = 0;  // amount at the base price minus total; 0 without a promotion
    qint64 discount = 0;      // the line's own discount

    // "½ " on a mixed half, the product's name, then a blank and the variant's name.
    QString title(QStringView language) const;
};

struct NamedSaving
{
    QString name;
    qint64 saved = 0;
};

struct ReceiptOrder
{
    QString clientUuid;
    QString name;        // "Заказ 12", or "Банкет: " and the guest name
    QDateTime createdAt; // local time the order was started
    QList<ReceiptLine> lines;
    qint64 guests = 1;
    std::optional<MenuTable> table;
    qint64 prepaid = 0;
    std::optional<qint64> discountAmount; // an exact order discount
    qint64 discountPercent = 0;

    // Minor units, as the order gives them.
    qint64 total = 0;        // lines' totals minus the whole discount
    qint64 fullSubtotal = 0; // the order at base prices
    qint64 promoSavings = 0;
    qint64 discount = 0;                  // the whole discount, the lines' own included
    QList<NamedSaving> appliedDiscounts;  // one per chosen preset, in order
    QList<NamedSaving> appliedPromotions; // one per promotion with a saving
};

struct ReceiptPayment
{
    QString method; // payment-method key
    qint64 amount = 0;
};

// The {method, amount} entries of a payment as the receipt lists them; an entry of another shape
// is left out of the paper.
QList<ReceiptPayment> receiptPayments(const boost::json::array &payments);

struct ReturnSlipLine
{
    QString name;     // in the paper language
    qint64 price = 0; // minor units
    double qty = 1;
};

// What a refund on a paid receipt gives back, for its paper record.
struct RefundSlip
{
    QString cashier;   // the receipt-cashier name of the person refunding
    QString number;    // the receipt's (order's) number as the journal shows it
    qint64 amount = 0; // minor units given back
    QString method;    // payment-method key of the refund
    std::optional<QString> reason;
};

// The refund's paper record for a printer of `width` characters, laid out as a return slip: the
// venue, the return title, the time and the cashier, the receipt it refunds, the amount given
// back, its method and the reason when one was given. Reads the layout in force and the clock.
QStringList refundSlipLines(const RefundSlip &refund, int width);

class Slip;

// The venue block of a sales receipt and of its copy: the logo, the venue's name, the legal name
// when it differs from the location's name, the tax id, the header text, and the promotion QR
// with its lines.
void receiptVenue(Slip &slip,
                  const ReceiptLayout &layout,
                  const std::optional<QString> &name,
                  const std::optional<QString> &locationName);

} // namespace tovu
