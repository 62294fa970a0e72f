#pragma once

// How the guest screens read their rows: the guest's heading, summary and bonus, an aggregator's
// fee as text and as typed, and a review's time, order number and stars. No widgets.

#include <QDateTime>
#include <QString>

#include <boost/json/object.hpp>

#include <optional>

namespace tovu {

struct CustomersL;

namespace guests {

// The name when it is there and not empty, else the phone.
QString heading(const boost::json::object &customer);
// The phone under the heading, only when the heading is the name.
std::optional<QString> phoneLine(const boost::json::object &customer);
// "No orders yet" without `lastOrderAt`; else "Orders: 3 · Spent: 1 200 UZS".
QString summary(const CustomersL &t, const boost::json::object &customer, const QString &currency);
// The bonus balance with the currency; empty at 0 and below.
QString bonus(const boost::json::object &customer, const QString &currency);

// A fee as text: a whole number without decimals (12.0 as 12), else its shortest form.
QString pct(double fee);
// The fee field's text as a number: "," read as ".", 0 when it does not read (empty, a lone
// point, two points).
double feeOf(const QString &typed);
// The fee field's first text: empty at 0 and below.
QString feeField(const boost::json::object &source);

// The time in UTC+5 as 07.03.25 14:05; empty when `createdAt` does not read.
QString reviewWhen(const boost::json::object &review);
// "№ " and the order number padded to three digits (absent: 000).
QString orderNo(const boost::json::object &review);
// How many of the five stars are filled.
int filledStars(const boost::json::object &review);

} // namespace guests
} // namespace tovu
