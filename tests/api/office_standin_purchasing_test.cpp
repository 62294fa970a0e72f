// The stand-in's purchasing routes through the real client: a purchase order sent, received into
// stock (balance, weighted cost from the whole-unit price, a lot of the best-before day, the
// movements as purchase documents) and its invoice corrected; a refused receipt that changes
// nothing; and the restocking forecast in the keys the forecast screen reads.

#include "api/office_api_test_support.h"

namespace tovu::test {

using boost::json::array;
using boost::json::object;

namespace {

class PurchasingStandin : public ApiFixture
{
protected:
    TovuApi api{QStringLiteral("loc-1")};

    // Takes over the task and gives back its result, so a test body can read as plain sequential
    // calls.
    template<typename T>
    T run(QCoro::Task<T> task)
    {
        return test::await(std::move(task));
    }

    // This is a reference to the live state and not a snapshot: what a later request books is
    // visible through it.
    object &officeState() { return server.state().at("officeState").as_object(); }

    // Finds a stock record by product and returns a reference into the live array. Figures needed
    // for a later comparison have to be copied out before the next booking.
    const object &stored(const char *productId)
    {
        for (const auto &v : officeState().at("stock").as_array())
            if (json::optionalString(v.as_object(), "productId") == qs(productId))
                return v.as_object();
        // An unknown product marks the test as failed but still yields a valid reference to an
        // empty object. `numberOf` then reads -1 from it.
        ADD_FAILURE() << productId;
        static const object none;
        return none;
    }

    // Accepts integers and doubles alike, since JSON may hold 5 or 5.0. An absent key gives -1, so
    // a missing figure does not pass for a zero balance.
    double numberOf(const object &o, const char *key)
    {
        return o.contains(key) ? o.at(key).to_number<double>() : -1;
    }

    // Counts the lots that match both product and day. Each comparison adds 0 or 1, so a receipt
    // booked twice would show as 2.
    qsizetype lotsOf(const char *productId, const char *day)
    {
        qsizetype n = 0;
        for (const auto &v : officeState().at("lots").as_array())
            n += json::optionalString(v.as_object(), "productId") == qs(productId)
                 && json::optionalString(v.as_object(), "expiresAt") == qs(day);
        return n;
    }
};

} // namespace

TEST_F(PurchasingStandin, AnOrderIsSentReceivedIntoStockAndItsInvoiceCorrected)
{
    // The sample order: 5 kg of coffee beans at 280 000 from the roaster.
    const object &beans = stored("p-coffee-beans");
    // Quantity and cost are copied as numbers here because `beans` refers to state that the
    // receipt is about to change.
    const double before = numberOf(beans, "quantity");
    const double costBefore = numberOf(beans, "costPerUnit");
    // The size before the receipt makes the later check relative, so it does not depend on how
    // many movements the sample data holds.
    const qsizetype movementsBefore = officeState().at("movements").as_array().size();

    run(api.markPurchaseOrderOrdered(qs("po-1"), U));
    object order = run(api.purchaseOrderDetail(qs("po-1"), U));
    EXPECT_EQ(json::requiredString(order, "status"), qs("ordered"));
    EXPECT_TRUE(json::optionalString(order, "orderedAt")) << "sending stamps the order";
    // The repeated call must be turned down with 409, so the order cannot be sent and stamped a
    // second time.
    expectOutcome(outcomeOf(api.markPurchaseOrderOrdered(qs("po-1"), U)),
                  {Kind::Rejected, nullptr, 409, "Заказ уже отправлен или закрыт"},
                  "sending twice");

    // The invoice number goes out with spaces around it and is expected back as "A-15", so it is
    // trimmed on the way. The price of 300000 is in whole units.
    run(api.receivePurchaseOrder(
        qs("po-1"),
        arr(R"([{"productId":"p-coffee-beans","receivedQuantity":5,"unitCost":300000,)"
            R"("expiresAt":"2027-01-31"}])"),
        qs(" A-15 "),
        qs("2026-03-05"),
        U));
    const object &after = stored("p-coffee-beans");
    // The receipt adds to the balance. The cost is the average weighted by quantity: 5 in stock at
    // 28000000 and 5 received at 30000000 would give 29000000. The tolerance of 0.5 leaves room
    // for rounding to a whole minor unit.
    EXPECT_DOUBLE_EQ(numberOf(after, "quantity"), before + 5);
    // The price is in whole units; the stock's cost in minor units, weighted over both balances.
    EXPECT_NEAR(
        numberOf(after, "costPerUnit"), (before * costBefore + 5 * 30000000.0) / (before + 5), 0.5);
    EXPECT_EQ(lotsOf("p-coffee-beans", "2027-01-31"), 1);
    const array &movements = officeState().at("movements").as_array();
    // The size is asserted before `back()`, which must not be called on an empty array. The cast
    // gives both sides of the comparison the same unsigned type.
    ASSERT_EQ(movements.size(), size_t(movementsBefore + 1));
    const object &movement = movements.back().as_object();
    EXPECT_EQ(json::requiredString(movement, "type"), qs("supply"));
    // Comparing the serialized text checks the keys, their order and the number types in one go,
    // and would also reveal an extra member.
    EXPECT_EQ(json::toText(movement.at("doc")),
              qs(R"({"kind":"purchase","id":"po-1","number":1})"));

    order = run(api.purchaseOrderDetail(qs("po-1"), U));
    EXPECT_EQ(json::requiredString(order, "status"), qs("received"));
    EXPECT_TRUE(json::optionalString(order, "receivedAt"));
    EXPECT_EQ(json::requiredString(order, "invoiceNumber"), qs("A-15"));
    EXPECT_EQ(json::requiredString(order, "invoiceDate"), qs("2026-03-05"));
    // The order's line keeps the price as it was sent, 300000 in whole units, while the stock
    // record holds the same price as 30000000 minor units.
    const object &line = json::requiredArray(order, "lines").at(0).as_object();
    EXPECT_EQ(json::toText(line.at("receivedQuantity")), qs("5"));
    EXPECT_EQ(json::toText(line.at("unitCost")), qs("300000"));
    EXPECT_EQ(json::requiredString(line, "expiresAt"), qs("2027-01-31"));

    // The invoice of a received order can be corrected; a second receipt cannot.
    run(api.updatePurchaseOrderInvoice(qs("po-1"), qs("A-16"), qs("2026-03-06"), U));
    order = run(api.purchaseOrderDetail(qs("po-1"), U));
    EXPECT_EQ(json::requiredString(order, "invoiceNumber"), qs("A-16"));
    // Correcting the invoice must leave the status alone, so the order stays closed for the second
    // receipt tried next.
    EXPECT_EQ(json::requiredString(order, "status"), qs("received"));
    // The line itself is valid, so the refusal comes from the order's state. The balance must then
    // be `before + 5` and not `before + 6`.
    expectOutcome(outcomeOf(api.receivePurchaseOrder(
                      qs("po-1"),
                      arr(R"([{"productId":"p-coffee-beans","receivedQuantity":1}])"),
                      QString(),
                      qs("2026-03-06"),
                      U)),
                  {Kind::Rejected, nullptr, 409, "Заказ уже закрыт"},
                  "receiving twice");
    EXPECT_DOUBLE_EQ(numberOf(stored("p-coffee-beans"), "quantity"), before + 5);
}

TEST_F(PurchasingStandin, ARefusedReceiptBooksNothing)
{
    // The order has two lines, so that a receipt can hold a good line followed by a bad one.
    const QString order = run(api.createPurchaseOrder(
        obj(R"({"supplierId":"sup-coffee","lines":[{"productId":"p-water","quantity":10},)"
            R"({"productId":"p-honey","quantity":500}]})"),
        U));
    // Water is the good first line in each case. If lines were booked while being checked, this
    // balance would rise by 10 before the refusal.
    const double water = numberOf(stored("p-water"), "quantity");
    // The cases are a missing quantity, a negative quantity, a negative price, a product that is
    // not on the order and a date that cannot be read.
    struct Case
    {
        const char *lines;
        const char *error;
    };
    // The first line is fine each time: nothing of it may be booked when a later one fails.
    const Case cases[] = {
        {R"([{"productId":"p-water","receivedQuantity":10},{"productId":"p-honey"}])",
         "Неверное количество"},
        {R"([{"productId":"p-water","receivedQuantity":10},)"
         R"({"productId":"p-honey","receivedQuantity":-1}])",
         "Неверное количество"},
        {R"([{"productId":"p-water","receivedQuantity":10},)"
         R"({"productId":"p-honey","receivedQuantity":1,"unitCost":-5}])",
         "Неверная цена"},
        {R"([{"productId":"p-water","receivedQuantity":10},)"
         R"({"productId":"p-raisins","receivedQuantity":1}])",
         "Позиции нет в заказе"},
        {R"([{"productId":"p-water","receivedQuantity":10},)"
         R"({"productId":"p-honey","receivedQuantity":1,"expiresAt":"soon"}])",
         "Неверный срок годности"},
    };
    // All cases reuse one order. That works only while a refused receipt leaves it open: had one
    // case closed it, the next would get 409 instead of the expected 400.
    for (const Case &c : cases) {
        expectOutcome(outcomeOf(api.receivePurchaseOrder(
                          order, arr(c.lines), QString(), qs("2026-03-05"), U)),
                      {Kind::Rejected, nullptr, 400, c.error},
                      c.lines);
        EXPECT_DOUBLE_EQ(numberOf(stored("p-water"), "quantity"), water) << c.lines;
    }
    const object kept = run(api.purchaseOrderDetail(order, U));
    // The order must still be a draft, and its first line, the valid one, must carry no received
    // quantity either. This covers the order's own record next to the stock.
    EXPECT_EQ(json::requiredString(kept, "status"), qs("draft"));
    EXPECT_FALSE(json::requiredArray(kept, "lines").at(0).as_object().contains("receivedQuantity"));

    // A line that did not arrive (0) books nothing but is kept on the order.
    run(api.receivePurchaseOrder(
        order,
        arr(R"([{"productId":"p-water","receivedQuantity":0},{"productId":"p-honey","receivedQuantity":500}])"),
        QString(),
        qs("2026-03-05"),
        U));
    EXPECT_DOUBLE_EQ(numberOf(stored("p-water"), "quantity"), water);
    const object received = run(api.purchaseOrderDetail(order, U));
    // The zero has to be stored as a number, so that "nothing arrived" can be told from a line
    // that was not received yet, which has no such member.
    EXPECT_EQ(json::toText(
                  json::requiredArray(received, "lines").at(0).as_object().at("receivedQuantity")),
              qs("0"));

    // A cancelled order takes no more actions.
    const QString other = run(api.createPurchaseOrder(
        obj(R"({"supplierId":"sup-coffee","lines":[{"productId":"p-water","quantity":1}]})"), U));
    // Cancelling closes an order more firmly than receiving does: a received order still takes an
    // invoice correction, a cancelled one refuses that as well.
    run(api.cancelPurchaseOrder(other, U));
    expectOutcome(outcomeOf(api.cancelPurchaseOrder(other, U)),
                  {Kind::Rejected, nullptr, 409, "Заказ уже отменён"},
                  "cancelling twice");
    expectOutcome(outcomeOf(api.updatePurchaseOrderInvoice(other, qs("X"), qs("2026-03-05"), U)),
                  {Kind::Rejected, nullptr, 409, "Заказ отменён"},
                  "the invoice of a cancelled order");
}

TEST_F(PurchasingStandin, TheForecastAnswersInTheKeysTheScreenReads)
{
    const object answer = run(api.forecast(U));
    EXPECT_EQ(json::requiredInt(answer, "observedDays"), 30);
    EXPECT_EQ(json::requiredInt(answer, "coverDays"), 14);
    const array &rows = json::requiredArray(answer, "forecast");
    // Optionals, because a product may rightly have no row: honey is expected to be absent while
    // the other two must be there. Each holds a copy of its row.
    std::optional<object> raisins, syrup, honey;
    for (const auto &v : rows) {
        const object &row = v.as_object();
        const QString id = json::requiredString(row, "productId");
        if (id == qs("p-raisins"))
            raisins = row;
        if (id == qs("p-syrup"))
            syrup = row;
        if (id == qs("p-honey"))
            honey = row;
    }
    // Raisins: 1.2 kg at 0.45 a day lasts 2.67 days; 14 days of cover need 6.3 kg.
    ASSERT_TRUE(raisins);
    // The keys are joined in the order the object holds them, so an added, missing or moved key
    // fails the comparison. A key is a view without a terminating NUL, hence the explicit size.
    QStringList keys;
    for (const auto &kv : *raisins)
        keys << QString::fromUtf8(kv.key().data(), qsizetype(kv.key().size()));
    EXPECT_EQ(keys.join(u' '),
              qs("productId name unit daysLeft dailyUse suggestedPurchase estimatedCost "
                 "semiFinished"));
    EXPECT_NEAR(numberOf(*raisins, "daysLeft"), 1.2 / 0.45, 1e-9);
    // The need of 14 × 0.45 = 6.3 kg less the 1.2 kg in stock leaves 5.1 kg to buy.
    EXPECT_NEAR(numberOf(*raisins, "suggestedPurchase"), 5.1, 1e-9);
    // The cost matches the 5.1 kg at 6000000 per kg: 5.1 × 6000000 = 30600000.
    EXPECT_EQ(json::requiredInt(*raisins, "estimatedCost"), 30600000);
    EXPECT_FALSE(raisins->at("semiFinished").as_bool());
    ASSERT_TRUE(syrup);
    EXPECT_TRUE(syrup->at("semiFinished").as_bool()) << "a prepared item is made, not bought";
    // The cover asked for is 14 days and honey lasts 20, so it gets no row at all instead of a row
    // suggesting zero.
    EXPECT_FALSE(honey) << "20 days of honey in stock: nothing to buy";
}

} // namespace tovu::test
