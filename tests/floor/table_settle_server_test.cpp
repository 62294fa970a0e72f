// The settling flows' own calls against the in-process stand-in: the merge sent as the till sends
// it (no client id), a guest's share with its rounding counted as paid until the last one closes
// the tab, and a bill closed with its rounding.

#include "api/api_test_fixture.h"

#include "api_transport.h"
#include "floor_settle.h"

using namespace tovu;
using namespace tovu::test;
using boost::json::array;
using boost::json::object;

namespace {

using standin::HttpRequest;

QString str(const char *s)
{
    return QString::fromUtf8(s);
}

// One cash payment, in hundredths like the prices: 30 000 is written 3000000.
array cash(qint64 amount)
{
    return array{object{{"method", "cash"}, {"amount", amount}}};
}

// Two guests: 30 000 for the first, 22 000 for the second.
object tableOrder(const char *clientUuid, const char *tableId)
{
    // The guest number on each line is what splits the bill: 2 × 1500000 for guest 1 and 1 ×
    // 2200000 for guest 2, together the 5200000 of the total. Keep the lines and the totals in
    // step, as the tests below count on these shares.
    return object{{"clientUuid", clientUuid},
                  {"locationId", "loc-1"},
                  {"tableId", tableId},
                  {"waiterId", "u-waiter"},
                  {"guestCount", 2},
                  {"lines",
                   array{object{{"productId", "p-espresso"},
                                {"quantity", 2},
                                {"unitPrice", 1500000},
                                {"guest", 1}},
                         object{{"productId", "p-cappuccino"},
                                {"quantity", 1},
                                {"unitPrice", 2200000},
                                {"guest", 2}}}},
                  {"subtotal", 5200000},
                  {"total", 5200000}};
}

// Drives the settling calls through the real API client to a server in the same process, then
// checks both what the server stored and the requests it received.
class SettleOnTheStandin : public ApiFixture
{
protected:
    // Places the two-guest order and returns the id the server gave it. That id is what a merge
    // takes, while `stored` looks orders up by client id.
    QString post(const char *clientUuid, const char *tableId)
    {
        return json::requiredString(
            test::await(TovuApi::postOrder(tableOrder(clientUuid, tableId))), "id");
    }
    // Refers straight into the server's state, and throws if no order has this client id. Read it
    // afresh after each call rather than keeping it, since a call may change the orders.
    object &stored(const char *clientUuid)
    {
        return server.state().at("orders").at(clientUuid).as_object();
    }

    // Must stay above `calls`, which is built from it: members are initialised in the order they
    // are declared.
    TovuApi api{QStringLiteral("loc-1")};
    SettleCalls calls = serverSettleCalls(api);
};

} // namespace

TEST_F(SettleOnTheStandin, AMergeAsTheTillSendsIt)
{
    const QString target = post("cu-a", "t-main-1");
    const QString source = post("cu-b", "t-main-2");
    test::await(calls.merge(target, source, QStringLiteral("u-waiter")));
    // Two lines from each order make four.
    EXPECT_EQ(stored("cu-a").at("items").as_array().size(), 4u);
    // The source order stays in the store, marked as cancelled, rather than being removed.
    EXPECT_EQ(stored("cu-b").at("status"), "cancelled");
    // Taken before the merge is repeated, while the last request is still the first merge.
    const HttpRequest sent = server.http().requests().last();
    EXPECT_EQ(sent.path, str("/api/orders/") + target + str("/merge"));
    // Sent again, the cancelled source is refused: nothing is merged twice.
    expectOutcome(outcomeOf(calls.merge(target, source, QStringLiteral("u-waiter"))),
                  {Kind::Rejected, nullptr, 409, "Заказ отменён"},
                  "merged twice");
    EXPECT_EQ(stored("cu-a").at("items").as_array().size(), 4u);
}

TEST_F(SettleOnTheStandin, GuestsPayTheirSharesWithTheirRoundingUntilTheTabCloses)
{
    post("cu-g", "t-main-3");
    // Guest 1 owes 3000000: 2999900 in cash plus 100 of rounding covers it exactly.
    PayGuestCall first{.tableId = str("t-main-3"),
                       .guest = 1,
                       .clientUuid = str("pg-1"),
                       .payments = cash(2999900),
                       .userId = str("u-waiter"),
                       .rounding = 100};
    EXPECT_FALSE(test::await(calls.payGuest(first))) << "the second guest still owes";
    const object tab = test::await(api.tableTab(str("t-main-3")));
    EXPECT_EQ(json::arrayOrEmpty(tab, "guests").at(0).at("remaining"), 0)
        << "the rounding counts as paid";
    // This share is paid in full, 2200000, so no rounding is given.
    PayGuestCall second{.tableId = str("t-main-3"),
                        .guest = 2,
                        .clientUuid = str("pg-2"),
                        .payments = cash(2200000),
                        .userId = str("u-waiter")};
    EXPECT_TRUE(test::await(calls.payGuest(second))) << "the last share closes the tab";
    // This table had the one open order in the test, so once it closes the summary lists no tables
    // at all.
    EXPECT_TRUE(json::arrayOrEmpty(test::await(api.tablesSummaryRaw()), "tables").empty());
}

TEST_F(SettleOnTheStandin, ABillClosesWithItsRounding)
{
    post("cu-r", "t-main-4");
    // 5199944 in cash and 56 of rounding add up to the 5200000 of the bill.
    CloseTabCall close{.tableId = str("t-main-4"),
                       .payments = cash(5199944),
                       .userId = str("u-waiter"),
                       .clientUuid = str("ct-r"),
                       .rounding = 56};
    test::await(calls.closeTab(close));
    EXPECT_EQ(stored("cu-r").at("rounding"), 56);
    // The payment is stored as taken; the rounding is kept beside it and not added to the amount.
    EXPECT_EQ(json::serialize(stored("cu-r").at("payments")), json::serialize(cash(5199944)));
    // The exact text is compared, so the order of the keys counts. A tip or service charge that
    // was not set is left out of the body, and so is the table id.
    EXPECT_EQ(
        server.http().requests().last().body,
        QByteArray(
            R"({"clientUuid":"ct-r","userId":"u-waiter","payments":[{"method":"cash","amount":5199944}],"rounding":56})"));
    // A refusal comes through as such.
    const CloseTabCall again{.tableId = str("t-main-4"),
                             .payments = cash(1),
                             .userId = str("u-waiter"),
                             .clientUuid = str("ct-other")};
    // A new client id makes this a separate close and not a repeat of ct-r.
    expectOutcome(outcomeOf(calls.closeTab(again)),
                  {Kind::Rejected, nullptr, 409, "Стол уже свободен"},
                  "a free table");
}
