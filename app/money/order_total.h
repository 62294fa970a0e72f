#pragma once

// What one order comes to and whether it is paid, written once for every screen that shows a
// stored order, a queued sale or a receipt (the shift's orders, the receipt journal, the queued
// cards, the refund's cap) and for the stand-in that answers them, so that they all agree.
//
// An order's record carries as `total` its lines less every discount, the bonus spent and the
// rounding written off; the service charge and the tip taken at the payment come beside it as
// `serviceCharge` and `tip`, and the payments taken add up to all three.

#include <QtGlobal>

#include <boost/json.hpp>

namespace tovu {

// amount + service charge + tip, saturated: what the guest is charged for the order, as the sales
// receipt's total due prints it.
qint64 orderTotal(qint64 amount, qint64 serviceCharge, qint64 tip);

struct OrderBalance
{
    qint64 total = 0; // orderTotal
    qint64 paid = 0;  // payments and prepayments taken
    qint64 due = 0;   // total − paid, saturated; 0 once paid up
    bool paidUp = false;
};

// The balance of `total` with `paid` taken: paid up when the order is marked paid, or when
// payments were taken (`hasPayments`, also of 0 on a total of 0) and they cover the total.
OrderBalance orderBalance(qint64 total, qint64 paid, bool hasPayments, bool markedPaid);

// The same read from a record: `total`, `serviceCharge` and `tip` (absent counts as 0, a fraction
// rounds half away from zero); paid is the sum of the `payments` and the `prepayments` amounts,
// or the `prepaid` number when the record lists no prepayments; marked paid by a `paidAt` or a
// `paid` of true.
qint64 orderTotal(const boost::json::object &record);
OrderBalance orderBalance(const boost::json::object &record);

} // namespace tovu
