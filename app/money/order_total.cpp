/*
 * Works out what an order comes to and what is still owed, from plain numbers or from a JSON
 * record. The record forms only gather the members, leniently, and pass them to the numeric forms,
 * so the rule for being paid up stands in one place. Payments and prepayments are collected
 * separately, then added together.
 */
#include "order_total.h"

#include "money_json.h"
#include "money_rules.h"

namespace tovu {
namespace {

// The amounts of a list of payments, and whether it holds any; none for a member that is no list.
struct Payments
{
    MoneySum sum;
    bool any = false;
    bool listed = false;
};

void addPayments(Payments &out, const boost::json::object &record, std::string_view key)
{
    const boost::json::value *list = record.if_contains(key);
    if (!list || !list->is_array())
        return;
    // Set for an empty list too: with `prepayments` of [] a `prepaid` of 500 is ignored and 0
    // counts.
    out.listed = true;
    for (const boost::json::value &p : list->get_array()) {
        if (!p.is_object())
            continue;
        // An object without an amount adds 0 but still counts as a payment.
        out.any = true;
        out.sum += json::shownMoney(p.get_object(), "amount");
    }
}

bool present(const boost::json::object &record, std::string_view key)
{
    const boost::json::value *v = record.if_contains(key);
    return v && !v->is_null();
}

} // namespace

qint64 orderTotal(qint64 amount, qint64 serviceCharge, qint64 tip)
{
    MoneySum sum;
    sum += amount;
    sum += serviceCharge;
    sum += tip;
    return sum.value();
}

OrderBalance orderBalance(qint64 total, qint64 paid, bool hasPayments, bool markedPaid)
{
    OrderBalance out;
    out.total = total;
    out.paid = paid;
    // Without hasPayments, an order with a total of 0 and nothing taken would count as paid.
    out.paidUp = markedPaid || (hasPayments && paid >= total);
    // A total of 1150 with 800 paid leaves 350.
    out.due = out.paidUp ? 0 : subtractMoney(total, paid);
    return out;
}

qint64 orderTotal(const boost::json::object &record)
{
    return orderTotal(json::shownMoney(record, "total"),
                      json::shownMoney(record, "serviceCharge"),
                      json::shownMoney(record, "tip"));
}

OrderBalance orderBalance(const boost::json::object &record)
{
    Payments payments;
    addPayments(payments, record, "payments");
    Payments prepayments;
    addPayments(prepayments, record, "prepayments");
    MoneySum paid;
    paid += payments.sum.value();
    paid += prepayments.listed ? prepayments.sum.value() : json::shownMoney(record, "prepaid");
    const boost::json::value *flag = record.if_contains("paid");
    // Any `paidAt` other than null marks the order, but `paid` must be a boolean: a number 1 does
    // not.
    const bool marked = present(record, "paidAt") || (flag && flag->is_bool() && flag->get_bool());
    return orderBalance(orderTotal(record), paid.value(), payments.any || prepayments.any, marked);
}

} // namespace tovu
