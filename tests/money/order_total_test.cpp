// An order's total and paid state from its record: the service charge and the tip on top of the
// amount, payments and prepayments against that total, and the marks of a paid order.

#include "order_total.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tovu;

namespace {

TEST(OrderTotal, TheServiceChargeAndTheTipCountAndPaymentsAreWeighedAgainstThem)
{
    const struct
    {
        const char *record;
        qint64 total;
        qint64 paid;
        qint64 due;
        bool paidUp;
    } cases[] = {
        // A till sale paid in cash, with and without a service charge and a tip.
        {R"({"total":2000000,"payments":[{"method":"cash","amount":2000000}]})",
         2000000,
         2000000,
         0,
         true},
        {R"({"total":3900000,"serviceCharge":390000,
             "payments":[{"method":"cash","amount":4290000}]})",
         4290000,
         4290000,
         0,
         true},
        {R"({"total":3000000,"serviceCharge":300000,"tip":150000,
             "payments":[{"method":"cash","amount":3000000},{"method":"card","amount":450000}]})",
         3450000,
         3450000,
         0,
         true},
        // The service charge left unpaid is still due.
        {R"({"total":3900000,"serviceCharge":390000,
             "payments":[{"method":"cash","amount":3900000}]})",
         4290000,
         3900000,
         390000,
         false},
        // Cash handed over beyond the total covers it.
        {R"({"total":1500000,"payments":[{"method":"cash","amount":2000000}]})",
         1500000,
         2000000,
         0,
         true},
        // Open orders: nothing paid, a prepayment by its list or by its sum alone.
        {R"({"total":1250000,"payments":[]})", 1250000, 0, 1250000, false},
        {R"({"total":1250000,"prepaid":250000})", 1250000, 250000, 1000000, false},
        {R"({"total":1250000,"prepaid":999,"prepayments":[{"method":"card","amount":250000}]})",
         1250000,
         250000,
         1000000,
         false},
        {R"({"total":1250000,"prepayments":[{"method":"card","amount":1250000}]})",
         1250000,
         1250000,
         0,
         true},
        // Marked paid by the server whatever its payments say.
        {R"({"total":1250000,"paidAt":"2026-01-01T10:00:00Z"})", 1250000, 0, 0, true},
        {R"({"total":1250000,"paid":true})", 1250000, 0, 0, true},
        {R"({"total":1250000,"paidAt":null,"paid":false})", 1250000, 0, 1250000, false},
        // Nothing to pay: paid up once a payment of nothing was taken, not before.
        {R"({"total":0,"payments":[{"method":"cash","amount":0}]})", 0, 0, 0, true},
        {R"({"total":0})", 0, 0, 0, false},
        // Members of another kind count as absent; fractions round half away from zero.
        {R"({"total":"1000","serviceCharge":null,"payments":{"amount":5}})", 0, 0, 0, false},
        {R"({"total":1000.5,"serviceCharge":99.5})", 1101, 0, 1101, false},
        // Sums saturate instead of wrapping round.
        {R"({"total":9223372036854775807,"serviceCharge":100})",
         std::numeric_limits<qint64>::max(),
         0,
         std::numeric_limits<qint64>::max(),
         false},
    };
    for (const auto &c : cases) {
        const boost::json::object record = boost::json::parse(c.record).as_object();
        const OrderBalance b = orderBalance(record);
        EXPECT_EQ(orderTotal(record), c.total) << c.record;
        EXPECT_EQ(b.total, c.total) << c.record;
        EXPECT_EQ(b.paid, c.paid) << c.record;
        EXPECT_EQ(b.due, c.due) << c.record;
        EXPECT_EQ(b.paidUp, c.paidUp) << c.record;
    }
}

} // namespace
