#pragma once

// The printed words of slips in the paper language of the receipt layout ("ru", "uz", "en"; any
// other code prints Russian), and the names under which payment methods print.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace tovu {

struct Menu;

// Guest bills, table slips and kitchen tickets.
struct PaperWords
{
    QString guestBill, hall, table, opened, order, bill, guests, guest, cashier, waiter, product,
        qty, sum, subtotal, promo, gift, discount, bonus, bankPrepaid, service, rounding, toPay,
        printed, notFiscal, prepaid, due, delivery, takeaway, priority, course, rest;
};

// Sales receipts, and the receipt copy and layout preview of other screens.
struct ReceiptWords
{
    QString title, order, orderTime, hall, cashier, inn, table, product, qty, sum, vat, packageCode,
        ikpu, totalSum, totalVat, service, tip, rateVisit, discount, gift, promo, bonus, toPay,
        paid, rounding, payments, change, currency, fiscalTitle, terminal, time, receiptNo,
        fiscalSign, copy;
};

// Return slips.
struct ReturnWords
{
    QString title, total, method, reason, stock;
};

// Price labels.
struct LabelWords
{
    QString made, sellBy;
};

// The application's words for the built-in payment methods, as its general text record gives
// them in one language.
struct PaymentWords
{
    QString cash;
    QString card;
    QString prepayment;
};

const PaperWords &paperLabels(QStringView language);
const ReceiptWords &receiptLabels(QStringView language);
const ReturnWords &returnLabels(QStringView language);
const LabelWords &labelWords(QStringView language);
// The general record's payment words in a paper language; Russian for any other code.
const PaymentWords &paymentWords(QStringView language);
// The payment words of the screen in any of the interface's languages.
PaymentWords screenPaymentWords(const QString &language);

// The label of a payment-method key: an aggregator's label, a method's label as the office named
// it (its untouched stock name gives way to `words`), the built-in label, else the key itself.
// Reads the print menu (printer.h).
QString paymentMethodLabel(const PaymentWords &words, const QString &key);
// The menu's payment-method keys in the office's order; the four built-in keys without any.
// Without a menu given: the print menu's.
QStringList activePaymentMethodKeys(const Menu *menu);
QStringList activePaymentMethodKeys();
// "cash" when offered (or when nothing is), else the first key offered.
QString defaultPaymentMethodKey(const Menu *menu);
QString defaultPaymentMethodKey();

} // namespace tovu
