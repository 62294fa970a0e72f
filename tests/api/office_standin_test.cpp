// The stand-in's office routes through the real client: the generic collections in each update
// shape, the acting user, and the flows the office screens rely on (stock, counts, purchase
// orders, transfers, sales invoices, uploads, exports, the kitchen plan and the schedule).

#include "api/office_api_test_support.h"

#include "api_menu.h"

#include <QFile>

namespace tovu::test {

using boost::json::array;
using boost::json::object;

namespace {

// The tests work on the sample data through the client bound to loc-1, and look into
// `server.menu()` where an effect has to show in the till's own data. Several figures below, such
// as document numbers and list sizes, count the sample's records too.
class OfficeStandin : public ApiFixture
{
protected:
    TovuApi api{QStringLiteral("loc-1")};

    // Hands the task to `test::await` and returns its result, which lets calls be nested inside
    // expectations.
    template<typename T>
    T run(QCoro::Task<T> task)
    {
        return test::await(std::move(task));
    }

    // Keeps the order of the list, so comparing the result with a QStringList checks sequence as
    // well as membership.
    static QStringList ids(const array &list)
    {
        QStringList out;
        for (const auto &v : list)
            out << json::requiredString(v.as_object(), "id");
        return out;
    }

    // A copy: the lists are often temporaries.
    static std::optional<object> byId(const array &list, const char *id)
    {
        for (const auto &v : list)
            if (json::optionalString(v.as_object(), "id") == qs(id))
                return v.as_object();
        return std::nullopt;
    }

    // Asks the server anew on every call, so it gives the balance at that moment. It returns -1
    // for a product that is not in the list, which tells it apart from one with a balance of zero.
    double stockOf(const char *productId)
    {
        for (const auto &v : run(api.stockBalances(U)))
            if (json::optionalString(v.as_object(), "id") == qs(productId))
                return v.as_object().at("balance").to_number<double>();
        return -1;
    }
};

} // namespace

TEST_F(OfficeStandin, AGenericCollectionInEveryShape)
{
    // Create, update by id in the body, read, delete with id and user in the query.
    const object created = run(api.createSupplier(obj(R"({"name":"Сахар-Опт","phone":"1"})"), U));
    const QString id = json::requiredString(created, "id");
    EXPECT_EQ(json::requiredString(created, "name"), qs("Сахар-Опт"));
    // Only the phone is sent. The name must survive, which shows that an update merges the given
    // fields into the record instead of replacing it.
    const object updated = run(api.updateSupplier(id, obj(R"({"phone":"2"})"), U));
    EXPECT_EQ(json::requiredString(updated, "phone"), qs("2"));
    EXPECT_EQ(json::requiredString(updated, "name"), qs("Сахар-Опт"));
    EXPECT_TRUE(ids(run(api.suppliers(U))).contains(id));
    run(api.deleteSupplier(id, U));
    EXPECT_FALSE(ids(run(api.suppliers(U))).contains(id));
    // A second delete is answered with 404 and not taken as done, so a caller that repeats a
    // delete has to expect this rejection.
    expectOutcome(outcomeOf(api.deleteSupplier(id, U)),
                  {Kind::Rejected, nullptr, 404, "Запись не найдена"},
                  "deleting twice");

    // Save: one POST for new and edited records.
    const object scale = run(api.saveSizeScale(obj(R"({"name":"Порция"})"), U));
    const QString scaleId = json::requiredString(scale, "id");
    // The id in the object is what turns the same call from creating into editing.
    run(api.saveSizeScale(object{{"id", json::jstr(scaleId)}, {"name", "Большая порция"}}, U));
    // `byId` returns a copy, so the result stays valid after the temporary list is gone. The
    // converted id lives until the end of the statement, long enough for the search.
    const std::optional<object> saved = byId(run(api.sizeScales(U)), scaleId.toUtf8().constData());
    ASSERT_TRUE(saved);
    EXPECT_EQ(json::requiredString(*saved, "name"), qs("Большая порция"));
    // This save returns just the id as a string, so the new record has to be looked up in the
    // list.
    const QString priceList = run(api.savePriceList(obj(R"({"name":"Вечер"})"), U));
    EXPECT_TRUE(ids(run(api.priceLists(U))).contains(priceList));

    // Change of state: PATCH with id and action.
    const QString order
        = run(api.createPurchaseOrder(obj(R"({"supplierId":"sup-dairy","lines":[]})"), U));
    // The action gives no record to check here, so the new status is read from the order's detail.
    run(api.markPurchaseOrderOrdered(order, U));
    EXPECT_EQ(json::requiredString(run(api.purchaseOrderDetail(order, U)), "status"),
              qs("ordered"));

    // Reorder: `order` lists the ids.
    const object methods = run(api.reorderPaymentMethods({qs("transfer"), qs("cash")}, U));
    // Only two of the three methods are named in the request. They take the first and last places
    // in the order asked, and `card_terminal`, which was not named, comes out between them and is
    // not dropped.
    EXPECT_EQ(ids(json::requiredArray(methods, "methods")),
              QStringList({qs("transfer"), qs("card_terminal"), qs("cash")}));

    // Whole set: PUT replaces it.
    EXPECT_EQ(run(api.saveAssortment({qs("p-tea"), qs("p-unknown"), qs("p-plov")}, U)),
              QStringList({qs("p-tea"), qs("p-plov")}));
    // Reading the set again shows that the reduced list was stored and not merely returned.
    EXPECT_EQ(run(api.assortment(U)).assignedIds, QStringList({qs("p-tea"), qs("p-plov")}));
}

TEST_F(OfficeStandin, TheCatalogueAsTheTillKnowsIt)
{
    // The office list is compared with the till's menu, so the two must not drift apart in the
    // number of products.
    EXPECT_EQ(run(api.products(U)).size(), server.menu().at("products").as_array().size());
    for (const auto &p : run(api.products(U, qs("goods"))))
        EXPECT_EQ(json::requiredString(p.as_object(), "type"), qs("goods"));

    // Creating a category answers with the whole list, and the new one stands last. That is how
    // its id is found.
    const CategoriesResult tree
        = run(api.createCategory(qs("Десерты"), qs("#884400"), std::nullopt, U));
    const QString dessertId = json::requiredString(tree.categories.last(), "id");
    // The new category is put under the dessert one, which makes the dessert category undeletable
    // for the next check.
    const CategoriesResult sub = run(api.createCategory(qs("Торты"), std::nullopt, dessertId, U));
    EXPECT_EQ(sub.categories.size(), tree.categories.size() + 1);
    expectOutcome(outcomeAsJson(api.deleteCategory(dessertId, U)),
                  {Kind::Rejected, nullptr, 409, "В категории есть подкатегории"},
                  "a category with a subcategory");
    // This category holds products, a separate reason for refusal with a message of its own.
    expectOutcome(outcomeAsJson(api.deleteCategory(qs("cat-hot"), U)),
                  {Kind::Rejected, nullptr, 409, "В категории есть товары"},
                  "a category with products");

    // A new order of one level keeps the other categories where they were.
    const QString first = json::requiredString(tree.categories.first(), "id");
    const QString second = json::requiredString(tree.categories.at(1), "id");
    // The order names only two top-level ids, swapped, with a null parent for the top level. Those
    // two must come back exchanged at the front.
    const CategoriesResult reordered = run(api.updateCategories(
        object{{"order", array{json::jstr(second), json::jstr(first)}}, {"parentId", nullptr}}, U));
    EXPECT_EQ(json::requiredString(reordered.categories.at(0), "id"), second);
    EXPECT_EQ(json::requiredString(reordered.categories.at(1), "id"), first);

    const QString barcode = run(api.generateBarcode(qs("p-kompot"), U));
    EXPECT_EQ(barcode.size(), 13);
    int sum = 0;
    // EAN-13 weights the digits 1, 3, 1, 3 from the left, and the sum including the check digit
    // must be a multiple of 10. For 2000000000015 that is 2 + 3 × 1 + 5 = 10.
    for (int i = 0; i < 13; ++i)
        sum += barcode[i].digitValue() * (i % 2 ? 3 : 1);
    EXPECT_EQ(sum % 10, 0) << "EAN-13 check digit of " << barcode.toStdString();

    const array menus = run(api.createQuickMenu(qs("Ужин"), U));
    // The answer is the full list after the change: three menus with the new one, so two were
    // there before, and two are left after the deletion.
    EXPECT_EQ(menus.size(), 3u);
    const array left = run(api.deleteQuickMenu(qs("qm-lunch"), U));
    EXPECT_EQ(ids(left).size(), 2);
    EXPECT_FALSE(ids(left).contains(qs("qm-lunch")));
}

TEST_F(OfficeStandin, EveryCallButTheWaitlistNeedsAnActingUserWithOfficeAccess)
{
    // The same refusal takes different forms in the client. A refused list read is a plain failure
    // with path and status, while the refused writes below are rejections that carry the server's
    // message.
    expectOutcome(
        outcomeOf(api.suppliers(qs("u-nobody"))),
        {Kind::Plain, nullptr, 0, nullptr, nullptr, "/api/pos/loc-1/suppliers?userId=u-nobody 403"},
        "a list read by an unknown user");
    expectOutcome(outcomeOf(api.createExpense(obj(R"({"amount":1})"), qs("u-cashier"))),
                  {Kind::Rejected, nullptr, 403, "Нет доступа"},
                  "a write by a cashier");
    expectOutcome(outcomeOf(api.deleteExpense(qs("exp-1"), qs("u-waiter"))),
                  {Kind::Rejected, nullptr, 403, "Нет доступа"},
                  "a delete by a waiter");
    // The forecast is a read too, yet its failure arrives as a rejection with status and message.
    // The temporary client lives until the whole statement ends, and so outlasts the call.
    expectOutcome(outcomeOf(TovuApi(qs("loc-9")).forecast(U)),
                  {Kind::Rejected, nullptr, 404, "Точка не найдена"},
                  "another location");
    expectOutcome(outcomeAsJson(api.uploadCover("x", qs("c.jpg"), qs("u-cook"))),
                  {Kind::Rejected, nullptr, 403, "Нет доступа"},
                  "an upload by a cook");

    // The waitlist calls take no acting user, which is the exception the test's name speaks of.
    const object entry = run(api.addToWaitlist(qs("Камила"), std::nullopt, 2, std::nullopt));
    // The answer wraps the record in an `entry` member, so the id is taken from one level further
    // down.
    const QString id = json::requiredString(json::asObject(entry.at("entry"), "entry"), "id");
    const std::optional<object> waiting = byId(run(api.fetchWaitlist()), id.toUtf8().constData());
    ASSERT_TRUE(waiting);
    EXPECT_EQ(json::requiredString(*waiting, "status"), qs("waiting"));
    // Seating the guest answers with the changed entry, and that answer is the place to see the
    // status, since the list no longer shows the guest.
    const object seated = run(api.setWaitlistStatus(id, qs("seated")));
    EXPECT_EQ(json::requiredString(json::asObject(seated.at("entry"), "entry"), "status"),
              qs("seated"));
    EXPECT_FALSE(byId(run(api.fetchWaitlist()), id.toUtf8().constData()))
        << "only waiting guests are listed";
    // The status is checked against the known ones even for a guest who is no longer waiting.
    expectOutcome(outcomeOf(api.setWaitlistStatus(id, qs("gone"))),
                  {Kind::Rejected, nullptr, 400, "Неизвестный статус"},
                  "an unknown status");
}

TEST_F(OfficeStandin, StockMovementsCountsAndPurchaseOrders)
{
    // Taken before anything is booked, since the later balances in this test are expressed
    // relative to it.
    const double beans = stockOf("p-coffee-beans");
    run(api.postStockMovement(
        qs("p-coffee-beans"), 2.5, qs("supply"), U, 28000000, std::nullopt, qs("2026-09-01")));
    // The quantity is positive for a write-off as well, and the type decides the direction: 2.5 in
    // and 1 out make +1.5.
    run(api.postStockMovement(
        qs("p-coffee-beans"), 1, qs("writeoff"), U, std::nullopt, qs("Брак")));
    EXPECT_DOUBLE_EQ(stockOf("p-coffee-beans"), beans + 1.5);
    const object history
        = run(api.stockMovements(qs("p-coffee-beans"), std::nullopt, std::nullopt, U));
    // The whole ledger: the sample sale, then the two booked, each with the balance after it.
    const array &rows = json::requiredArray(history, "rows");
    // The size is asserted first, because the rows are then read by position.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(json::requiredString(rows.at(1).as_object(), "type"), qs("supply"));
    // Each row carries the running balance, so the last row's balance has to equal the closing
    // one.
    EXPECT_DOUBLE_EQ(rows.at(2).as_object().at("balance").to_number<double>(), beans + 1.5);
    EXPECT_DOUBLE_EQ(history.at("closing").to_number<double>(), beans + 1.5);
    // Today alone: the sale falls before it, into the opening balance.
    const QDateTime midnight(QDate::currentDate(), QTime(0, 0));
    // The day is added in local time before the conversion to UTC, so the period runs from one
    // local midnight to the next and not from one UTC midnight to the next.
    const object today = run(
        api.stockMovements(qs("p-coffee-beans"), midnight.toUTC(), midnight.addDays(1).toUTC(), U));
    EXPECT_EQ(json::requiredArray(today, "rows").size(), 2u);
    // The opening balance already includes the older sale, so it equals the balance read at the
    // start of the test. Opening plus the two movements gives the same closing figure as the whole
    // ledger.
    EXPECT_DOUBLE_EQ(today.at("opening").to_number<double>(), beans);
    EXPECT_DOUBLE_EQ(today.at("closing").to_number<double>(), beans + 1.5);
    expectOutcome(outcomeOf(api.postStockMovement(qs("p-water"), 1, qs("teleport"), U)),
                  {Kind::Rejected, nullptr, 400, "Неизвестный тип движения"},
                  "an unknown movement type");

    // One open count at a time; completing sets the counted balances.
    const QString count = run(api.startStockCount(U));
    // Starting again while a count is open returns the id of that count instead of an error or a
    // second count.
    EXPECT_EQ(run(api.startStockCount(U)), count);
    // Saving lines keeps the count open. The water counted here is sent only this once and must
    // still be applied when the count is completed.
    run(api.saveStockCountLines(
        count, arr(R"([{"productId":"p-water","countedQuantity":40}])"), U));
    // The count is blind while open: no line tells its book quantity.
    const object open = run(api.stockCountDetail(count, U));
    // A book quantity in an open count would tell the person counting what to find, so the key has
    // to be absent and not just null.
    for (const auto &l : json::requiredArray(open, "lines"))
        EXPECT_FALSE(l.as_object().contains("expectedQuantity"));
    // The first entry is copied out of the temporary list, so it can be read in the statements
    // that follow.
    const object summary = run(api.stockCounts(U)).at(0).as_object();
    // One line of six has been saved so far, which shows that a count lists the items still to be
    // counted as well.
    EXPECT_EQ(summary.at("linesCounted").to_number<qint64>(), 1);
    EXPECT_EQ(summary.at("linesTotal").to_number<qint64>(), 6);
    EXPECT_FALSE(json::requiredString(summary, "startedByName").isEmpty());
    // Completing may bring further lines of its own. Water from the earlier save and honey from
    // this call must both end at their counted values.
    run(api.completeStockCount(
        count, arr(R"([{"productId":"p-honey","countedQuantity":2000}])"), U));
    EXPECT_DOUBLE_EQ(stockOf("p-water"), 40);
    EXPECT_DOUBLE_EQ(stockOf("p-honey"), 2000);
    EXPECT_EQ(json::requiredString(run(api.stockCountDetail(count, U)), "status"), qs("completed"));
    expectOutcome(outcomeOf(api.cancelStockCount(count, U)),
                  {Kind::Rejected, nullptr, 409, "Завершённый пересчёт нельзя отменить"},
                  "cancelling a completed count");
    // A completed count has to be reopened before it can be cancelled, and that is why these two
    // calls stand in this order. A cancelled count then disappears from the list.
    run(api.reopenStockCount(count, U));
    run(api.cancelStockCount(count, U));
    EXPECT_TRUE(run(api.stockCounts(U)).empty());

    // Receiving a purchase order adds what arrived.
    const QString order = run(api.createPurchaseOrder(
        obj(R"({"supplierId":"sup-coffee","lines":[{"productId":"p-coffee-beans","quantity":5}]})"),
        U));
    // The invoice can be set while the order is still a draft, before anything has arrived.
    run(api.updatePurchaseOrderInvoice(order, qs("INV-7"), qs("2026-03-07"), U));
    // Four of the five ordered arrive, and the stock follows what was received. The order goes
    // straight from draft to received, without being marked as ordered first.
    run(api.receivePurchaseOrder(order,
                                 arr(R"([{"productId":"p-coffee-beans","receivedQuantity":4}])"),
                                 qs("INV-7"),
                                 qs("2026-03-07"),
                                 U));
    // The earlier +1.5 and the 4 received make +5.5. Beans were not among the counted lines, so
    // the stock count must have left their balance alone.
    EXPECT_DOUBLE_EQ(stockOf("p-coffee-beans"), beans + 5.5);
    const object received = run(api.purchaseOrderDetail(order, U));
    EXPECT_EQ(json::requiredString(received, "status"), qs("received"));
    EXPECT_EQ(json::requiredString(received, "invoiceNumber"), qs("INV-7"));
    // The message names the received state, so the user learns why a cancellation no longer works.
    expectOutcome(outcomeOf(api.cancelPurchaseOrder(order, U)),
                  {Kind::Rejected, nullptr, 409, "Заказ уже принят"},
                  "cancelling a received order");
    // The order has no lines either, but the answer is about the supplier, whose id must exist.
    expectOutcome(outcomeOf(api.createPurchaseOrder(obj(R"({"supplierId":"sup-none"})"), U)),
                  {Kind::Rejected, nullptr, 404, "Поставщик не найден"},
                  "an unknown supplier");

    const array soon = run(api.stockExpiry(7, U));
    // With a horizon of 7 days the first lot has to be included and the third left out, so one
    // check guards each side of the limit.
    EXPECT_TRUE(byId(soon, "lot-1"));
    EXPECT_FALSE(byId(soon, "lot-3"));
    EXPECT_FALSE(json::requiredArray(run(api.forecast(U)), "forecast").empty());
}

TEST_F(OfficeStandin, TheStockListAndItsMovementsAsTheStockScreensReadThem)
{
    // Each item in the list's keys, the expiry of a batch near its date, nothing else.
    const std::optional<object> water = byId(run(api.stockBalances(U)), "p-water");
    ASSERT_TRUE(water);
    QStringList keys;
    for (const auto &kv : *water)
        keys << QString::fromUtf8(kv.key().data(), qsizetype(kv.key().size()));
    // Water has no batch near its date, so the `expiry` key is missing from its record altogether.
    // The comparison covers the order of the keys too.
    EXPECT_EQ(keys.join(u' '), qs("id name unit balance minQuantity costPerUnit type"));
    // Here the key is present, as this item has a batch close to its date.
    EXPECT_EQ(json::requiredString(*byId(run(api.stockBalances(U)), "p-croissant"), "expiry"),
              qs("soon"));
    EXPECT_EQ(json::requiredString(*byId(run(api.stockBalances(U)), "p-syrup"), "type"),
              qs("prepared"));

    // A supply's cost makes the weighted cost: 48 at 250000 and 12 at 300000 give 60 at 260000.
    run(api.postStockMovement(qs("p-water"), 12, qs("supply"), U, 300000));
    const object supplied = *byId(run(api.stockBalances(U)), "p-water");
    EXPECT_DOUBLE_EQ(supplied.at("balance").to_number<double>(), 60);
    EXPECT_DOUBLE_EQ(supplied.at("costPerUnit").to_number<double>(), 260000);
    // An adjustment sets the counted balance, 0 included.
    run(api.postStockMovement(qs("p-water"), 7.5, qs("inventory_adjust"), U));
    EXPECT_DOUBLE_EQ(stockOf("p-water"), 7.5);
    // Zero is a valid counted result and has to be stored. The same zero is refused for a supply,
    // so the check on the quantity depends on the movement's type.
    run(api.postStockMovement(qs("p-water"), 0, qs("inventory_adjust"), U));
    EXPECT_DOUBLE_EQ(stockOf("p-water"), 0);
    expectOutcome(outcomeOf(api.postStockMovement(qs("p-water"), 0, qs("supply"), U)),
                  {Kind::Rejected, nullptr, 400, "Количество должно быть больше нуля"},
                  "a supply of nothing");
    // The transfer form reads the same list.
    const std::optional<object> item = byId(run(TransfersApi(api).transferItems(U)), "p-water");
    ASSERT_TRUE(item);
    // The item stays in the transfer list at a balance of zero, so a form that reads it has to
    // cope with items that have nothing to send.
    EXPECT_DOUBLE_EQ(item->at("balance").to_number<double>(), 0);
}

TEST_F(OfficeStandin, TransfersBetweenLocations)
{
    const TransfersApi transfers(api);
    // The starting balance is kept to check both the deduction and, at the end, its full reversal.
    const double water = stockOf("p-water");
    const object sent = run(transfers.sendTransfer(
        arr(R"([{"productId":"p-water","quantity":12}])"), qs("  на утро "), qs("loc-2"), U));
    // The number is 2 because the numbering goes on after the transfer already in the sample.
    EXPECT_EQ(json::requiredInt(sent, "number"), 2);
    // The stock leaves the sender when the transfer is sent, without waiting for the other
    // location to receive it.
    EXPECT_DOUBLE_EQ(stockOf("p-water"), water - 12);
    expectOutcome(outcomeOf(transfers.sendTransfer(
                      arr(R"([{"productId":"p-water","quantity":1000}])"), {}, qs("loc-2"), U)),
                  {Kind::Rejected, nullptr, 409, "Недостаточно остатка"},
                  "more than the stock");
    // There are no lines at all, yet the refusal is about the destination, so the location is
    // judged before the lines.
    expectOutcome(outcomeOf(transfers.sendTransfer(arr("[]"), {}, qs("loc-1"), U)),
                  {Kind::Rejected, nullptr, 400, "Нельзя переместить в ту же точку"},
                  "to the same location");

    // The incoming one: 24 sent, 22 arrived.
    const double croissants = stockOf("p-croissant");
    // Lines are received by the transfer line's id and not by product. The shortage is the
    // difference between sent and arrived: 24 - 22 = 2.
    const object received = run(
        transfers.receiveTransfer(qs("tr-1"), arr(R"([{"id":"trl-1","receivedQuantity":22}])"), U));
    EXPECT_DOUBLE_EQ(received.at("shortage").to_number<double>(), 2) << "one number";
    // The receiver books what arrived, so the two missing pieces enter nobody's stock here.
    EXPECT_DOUBLE_EQ(stockOf("p-croissant"), croissants + 22);
    // After receipt the goods are in the receiver's stock, so the transfer can no longer be undone
    // by cancelling.
    expectOutcome(outcomeOf(transfers.cancelTransfer(qs("tr-1"), U)),
                  {Kind::Rejected, nullptr, 409, "Перемещение уже закрыто"},
                  "cancelling a received transfer");
    EXPECT_FALSE(run(transfers.transferItems(U)).empty());
    EXPECT_EQ(json::requiredString(run(transfers.transferDetail(qs("tr-1"), U)), "status"),
              qs("received"));

    // Cancelling the sent one books the water back; only the sender may cancel.
    run(transfers.cancelTransfer(json::requiredString(sent, "id"), U));
    // The balance returns exactly to its start. That also shows that the refused transfer of 1000
    // had taken nothing.
    EXPECT_DOUBLE_EQ(stockOf("p-water"), water);
    // The detail resolves ids into what a screen shows: the destination's name and the unit of
    // each line.
    const object detail = run(transfers.transferDetail(json::requiredString(sent, "id"), U));
    EXPECT_EQ(json::requiredString(detail, "status"), qs("cancelled"));
    EXPECT_TRUE(detail.contains("cancelledAt"));
    EXPECT_EQ(json::requiredString(detail, "toName"), qs("Cafe Tovu, Yunusabad"));
    EXPECT_EQ(json::requiredString(detail.at("lines").at(0).as_object(), "unit"), qs("pcs"));
}

TEST_F(OfficeStandin, SalesInvoicesAndBuyers)
{
    const SalesInvoicesApi invoices(api);
    // Ten pieces at 9000 make 90000, the amount that the total, the shipped sum and the single
    // line must each repeat.
    const object created = run(invoices.createSalesInvoice(
        qs("buy-2"),
        qs("2026-03-07"),
        arr(R"([{"productId":"p-samsa","quantity":10,"unitPrice":9000}])"),
        std::nullopt,
        U));
    const QString id = json::requiredString(created, "id");
    // The sample already holds one sales invoice, so the new one gets number 2.
    EXPECT_EQ(json::requiredInt(created, "number"), 2);
    const object detail = run(invoices.salesInvoiceDetail(id, U));
    EXPECT_EQ(json::requiredInt(detail, "total"), 90000);
    // The page's keys: the buyer, the location, the seller, the currency and the amounts.
    EXPECT_EQ(json::requiredString(detail.at("buyer").as_object(), "name"), qs("ИП Каримов"));
    EXPECT_EQ(json::requiredString(detail.at("buyer").as_object(), "phone"),
              qs("+998 90 100 20 30"));
    EXPECT_EQ(json::requiredString(detail.at("location").as_object(), "name"),
              qs("Cafe Tovu, Chilanzar"));
    EXPECT_EQ(json::requiredString(detail, "organizationName"), qs("Tovu Café Group"));
    EXPECT_EQ(json::requiredString(detail, "currency"), qs("UZS"));
    EXPECT_FALSE(json::requiredString(detail, "createdByName").isEmpty());
    EXPECT_EQ(detail.at("shipped").to_number<double>(), 90000);
    EXPECT_EQ(detail.at("lines").at(0).at("amount").to_number<double>(), 90000);
    // Returns address the invoice line by its own id, which appears only in the detail, so the
    // detail has to be read first.
    const QString line
        = json::requiredString(json::requiredArray(detail, "lines")[0].as_object(), "id");

    const object returned = run(invoices.returnSalesInvoice(
        id, array{object{{"id", json::jstr(line)}, {"returnedQuantity", 2.5}}}, U));
    // A return keeps the invoice posted and counts what came back.
    EXPECT_EQ(json::requiredString(returned, "status"), qs("posted"));
    // 2.5 returned at 9000 each gives 22500, so a fractional quantity is accepted.
    EXPECT_EQ(returned.at("returned").to_number<double>(), 22500);
    EXPECT_EQ(returned.at("lineCount"), 1);
    // Each return sends the line's total returned so far, today's included.
    const object again = run(invoices.returnSalesInvoice(
        id, array{object{{"id", json::jstr(line)}, {"returnedQuantity", 4}}}, U));
    EXPECT_EQ(again.at("returned").to_number<double>(), 36000);
    // The shipped amount stays at what was sold, and the total is what remains after the return:
    // 90000 - 36000 = 54000.
    EXPECT_EQ(again.at("shipped").to_number<double>(), 90000);
    EXPECT_EQ(again.at("total").to_number<double>(), 54000);
    // The limit is the quantity sold: 10.5 is over the 10 on the line, even though the earlier
    // return was only 4.
    expectOutcome(outcomeOf(invoices.returnSalesInvoice(
                      id, array{object{{"id", json::jstr(line)}, {"returnedQuantity", 10.5}}}, U)),
                  {Kind::Rejected, nullptr, 409, "Возврат больше проданного"},
                  "returning more than sold");
    // Reading the invoice again shows that the refused return did not overwrite the recorded 4.
    EXPECT_EQ(run(invoices.salesInvoiceDetail(id, U)).at("returned").to_number<double>(), 36000);
    run(invoices.cancelSalesInvoice(id, U));
    // The empty list of lines plays no part in the answer: the cancelled state is what gets
    // reported.
    expectOutcome(outcomeOf(invoices.editSalesInvoice(
                      id, qs("buy-2"), qs("2026-03-08"), arr("[]"), std::nullopt, U)),
                  {Kind::Rejected, nullptr, 409, "Накладная отменена"},
                  "editing a cancelled invoice");

    run(invoices.createBuyer(obj(R"({"name":"ИП Юсупова","inn":"123"})"), U));
    const array buyers = run(invoices.buyers(U));
    // The id of the new buyer is taken from the list, where the latest record stands at the end.
    const QString buyer = json::requiredString(buyers.back().as_object(), "id");
    run(invoices.updateBuyer(buyer, obj(R"({"phone":"+998 90 1"})"), U));
    EXPECT_EQ(
        json::requiredString(*byId(run(invoices.buyers(U)), buyer.toUtf8().constData()), "phone"),
        qs("+998 90 1"));
    run(invoices.deleteBuyer(buyer, U));
    // A buyer who appears on invoices is kept. The message here is the code `in_use` and not a
    // sentence, so a screen has to supply its own wording.
    expectOutcome(outcomeOf(invoices.deleteBuyer(qs("buy-1"), U)),
                  {Kind::Rejected, nullptr, 409, "in_use"},
                  "a buyer with invoices");
    const array items = json::requiredArray(run(invoices.salesInvoiceForm(U)), "items");
    ASSERT_FALSE(items.empty());
    // Every item must carry the flag, whether it is true or false, so a reader of the form needs
    // no default for it.
    for (const auto &item : items)
        EXPECT_TRUE(item.as_object().contains("isStock"));
}

TEST_F(OfficeStandin, UploadsAndServerBuiltFiles)
{
    // A 2 x 3 PNG head is enough for the size.
    QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x02\0\0\0\x03\x08\x06\0\0\0", 29);
    // The explicit length of 29 is needed because the literal contains NUL bytes, at which a
    // constructor without a length would stop. It covers the 8-byte signature, the chunk length
    // and name (8) and the 13 bytes of header data.
    const FloorImageUpload plan = run(api.uploadFloorImage(png, qs("План зала.PNG"), U));
    // The upload was named with `.PNG` in capitals, and the stored name must end in lower case.
    EXPECT_TRUE(plan.image.endsWith(qs(".png")));
    // Width and height come from the header's two big-endian numbers, 2 and 3, as no pixel data is
    // sent at all.
    EXPECT_EQ(plan.width, 2);
    EXPECT_EQ(plan.height, 3);

    const std::optional<QString> cover = run(api.uploadCover(png, qs("cover.jpg"), U));
    ASSERT_TRUE(cover);
    // The returned path is also what the till's menu now holds, so the cover takes effect without
    // another call.
    EXPECT_EQ(json::requiredString(server.menu(), "loginCoverImage"), *cover);
    run(api.clearCover(U));
    // Clearing sets the member to null and keeps it in the menu, so readers find the key in either
    // case.
    EXPECT_TRUE(server.menu().at("loginCoverImage").is_null());
    EXPECT_TRUE(run(api.uploadProductImage(png, qs("a.webp"), U)));
    expectOutcome(outcomeOf(api.uploadReceiptLogo(QByteArray(), qs("empty.png"), U)),
                  {Kind::Rejected, nullptr, 400, "Файл не получен"},
                  "an empty file");

    // The reports' workbook is built for the asked period: a zip of its own.
    const QByteArray reportBook = run(api.reportsXlsx(at5(2026, 3, 1, 0), at5(2026, 3, 8, 0), U));
    // A zip archive starts with the letters PK, and an xlsx workbook is a zip.
    EXPECT_TRUE(reportBook.startsWith("PK"));
    // The accountant's workbook arrives whole (a zip: NUL bytes and all), and a sheet as CSV.
    const QByteArray book = run(
        api.accountantExport(qs("2026-03-01"), qs("2026-03-31"), qs("loc-1"), std::nullopt, U));
    EXPECT_TRUE(book.startsWith("PK"));
    // A NUL byte in the result shows that the download was treated as binary and not cut off like
    // a C string.
    EXPECT_TRUE(book.contains('\0'));
    // The two exports must differ, so that neither route can pass by answering with the other's
    // file.
    EXPECT_NE(book, reportBook);
    // Naming a sheet switches the answer from the workbook to the CSV of that sheet.
    const QByteArray expenses = run(
        api.accountantExport(qs("2026-03-01"), qs("2026-03-31"), qs("loc-1"), qs("expenses"), U));
    // Nothing may precede the header row, not even a byte order mark. Fields are split by
    // semicolons, which leaves the comma free as the decimal mark in 8000000,00, and rows end in
    // CR LF.
    EXPECT_TRUE(expenses.startsWith(QByteArray("Дата;Статья;Комментарий;Сумма\r\n")))
        << expenses.toStdString();
    EXPECT_TRUE(expenses.contains(QByteArray("2026-03-01;Аренда;Аренда за март;8000000,00\r\n")))
        << expenses.toStdString();
    expectOutcome(outcomeOf(api.accountantExport({}, {}, qs("loc-1"), std::nullopt, U)),
                  {Kind::Rejected, nullptr, 400, "Не указан период"},
                  "an export without a period");
}

TEST_F(OfficeStandin, KitchenPlanScheduleAndTheAnalyst)
{
    const OfficeApi office(api);
    // Without a date the plan is tomorrow's; an override holds for its own day only.
    const object plan = run(office.kitchenPlan(U, qs("ru"), std::nullopt));
    const QString today = json::requiredString(plan, "today");
    const QString day = json::requiredString(plan, "date");
    // The dates are parsed and moved by a calendar day, so the check also holds at the end of a
    // month or year. The server's own `today` is the base, which avoids depending on the clock of
    // the test.
    EXPECT_EQ(QDate::fromString(day, qs("yyyy-MM-dd")),
              QDate::fromString(today, qs("yyyy-MM-dd")).addDays(1));
    run(office.setKitchenPlanPortions(U, day, qs("p-samsa"), 75));
    // Fetches the plan anew for the given date and returns a copy of the samsa row. If the row is
    // missing, the result is an empty object, and the `at` calls on it throw instead of passing
    // quietly.
    auto samsaOn = [&](const QString &date) {
        const object answer = run(office.kitchenPlan(U, qs("ru"), date));
        for (const auto &g : json::requiredArray(answer, "groups"))
            for (const auto &r : json::requiredArray(g.as_object(), "rows"))
                if (json::requiredString(r.as_object(), "productId") == qs("p-samsa"))
                    return r.as_object();
        return object();
    };
    // The override stands next to the automatic figure and does not replace it, so 60 is still
    // known once the 75 is cleared.
    EXPECT_EQ(samsaOn(day).at("override"), 75);
    EXPECT_EQ(samsaOn(day).at("auto"), 60);
    EXPECT_TRUE(samsaOn(today).at("override").is_null()) << "another day keeps its own";
    run(office.clearKitchenPlanPortions(U, day, qs("p-samsa")));
    // Clearing brings back null, the same value as on a day that never had an override.
    EXPECT_TRUE(samsaOn(day).at("override").is_null());
    // The sample's closed weekday rests on no past days.
    QDate sunday = QDate::fromString(today, qs("yyyy-MM-dd"));
    // Qt counts Sunday as day 7. The search starts with today itself and takes six steps at most.
    while (sunday.dayOfWeek() != 7)
        sunday = sunday.addDays(1);
    const object closed = run(office.kitchenPlan(U, qs("ru"), sunday.toString(qs("yyyy-MM-dd"))));
    EXPECT_TRUE(json::requiredArray(closed, "basis").empty());
    // When tomorrow is a Sunday, its plan has no basis either. The condition keeps the result
    // independent of the weekday on which the test runs.
    if (QDate::fromString(day, qs("yyyy-MM-dd")).dayOfWeek() != 7) {
        EXPECT_FALSE(json::requiredArray(plan, "basis").empty());
    }

    const QDateTime start = at5(2030, 1, 7, 9);
    const object shift = run(
        office.createScheduleShift(U, qs("u-cook"), start, start.addSecs(8 * 3600), std::nullopt));
    const QString id = json::requiredString(shift, "id");
    // The update sends both times again, now 9 hours apart instead of 8, and adds a note.
    run(office.updateScheduleShift(U, id, start, start.addSecs(9 * 3600), qs("Замена")));
    const array week = json::requiredArray(
        run(office.schedule(U, start.addDays(-1), start.addDays(6))), "shifts");
    // Exactly one shift may be in the window. The assertion also guards the reads by index that
    // follow.
    ASSERT_EQ(ids(week), QStringList{id});
    // The shift starts at 9:00 in UTC+5 and lasts 9 hours, so it ends at 18:00 there, which is
    // 13:00 in UTC.
    EXPECT_EQ(json::requiredString(week[0].as_object(), "endAt"), qs("2030-01-07T13:00:00.000Z"));
    EXPECT_EQ(json::requiredString(week[0].as_object(), "note"), qs("Замена"));
    // Equal start and end are refused, so a shift must have a length above zero.
    expectOutcome(outcomeOf(office.updateScheduleShift(U, id, start, start, std::nullopt)),
                  {Kind::Rejected, nullptr, 400, "Смена должна заканчиваться позже начала"},
                  "a shift that ends when it starts");
    run(office.deleteScheduleShift(U, id));
    EXPECT_TRUE(
        json::requiredArray(run(office.schedule(U, start.addDays(-1), start.addDays(6))), "shifts")
            .empty());

    // Without a question there must still be some text. With one, the answer has to repeat it,
    // which shows that the question reached the server.
    EXPECT_FALSE(run(api.aiAsk(30, qs("ru"), std::nullopt, {}, U)).isEmpty());
    EXPECT_TRUE(
        run(api.aiAsk(30, qs("ru"), qs("Что с изюмом?"), {}, U)).contains(qs("Что с изюмом?")));
    EXPECT_EQ(
        json::requiredString(
            run(office.cashFlow(U, qs("ru"), qs("week"), std::nullopt, std::nullopt)), "period"),
        qs("week"));
}

TEST_F(OfficeStandin, StaffMessagesAndSetup)
{
    const object sent
        = run(api.sendOfficeMessage(qs("Собрание"), qs("В 9:00"), true, std::nullopt, U));
    const QString id = json::requiredString(sent, "id");
    const array feed = run(api.fetchMessages(qs("u-cashier")));
    ASSERT_TRUE(byId(feed, id.toUtf8().constData()));
    // The fallback of `boolOr` is chosen as the wrong answer in each of these checks: true where
    // false is expected and the reverse. A missing `read` member therefore fails the test.
    EXPECT_FALSE(json::boolOr(*byId(feed, id.toUtf8().constData()), "read", true));
    run(api.markMessagesRead({id}, qs("u-cashier")));
    EXPECT_TRUE(json::boolOr(
        *byId(run(api.fetchMessages(qs("u-cashier"))), id.toUtf8().constData()), "read", false));
    // The cashier has read the message, but the waiter's copy must stay unread, so the mark is
    // kept per person.
    EXPECT_FALSE(json::boolOr(
        *byId(run(api.fetchMessages(qs("u-waiter"))), id.toUtf8().constData()), "read", true));

    const object entry = run(api.createPayrollEntry(
        qs("u-cook"), qs("bonus"), 1000000, qs("2026-03"), std::nullopt, false, U));
    // An omitted note comes back as null and not as a missing key; `at` would throw if the key
    // were absent.
    EXPECT_TRUE(entry.at("note").is_null());
    const object payroll = run(api.payroll(qs("2026-03"), U));
    // One entry for this month was in the sample, and the new one makes two.
    EXPECT_EQ(json::requiredArray(payroll, "entries").size(), 2u);

    const object capabilities
        = run(api.saveLocationCapabilities(qs("loc-2"), obj(R"({"offlineOps":false})"), U));
    // The fallback is true, so only a `false` that was really stored passes.
    EXPECT_FALSE(json::boolOr(
        json::asObject(capabilities.at("capabilities"), "capabilities"), "offlineOps", true));
    // The client is bound to loc-1, and the location it works for cannot be removed from under it.
    expectOutcome(outcomeOf(api.deleteLocation(qs("loc-1"), U)),
                  {Kind::Rejected, nullptr, 409, "Нельзя удалить текущую точку"},
                  "deleting the paired location");

    run(api.addPaymentMethod(qs("Uzcard"), U));
    const array methods = run(api.paymentMethods(U));
    // The new method is last in the list, which is where its id is taken from.
    const QString added = json::requiredString(methods.back().as_object(), "id");
    // The name is left out, so this edit only switches the method off. It has to stay in the list
    // as inactive, or the lookup below would find nothing.
    run(api.editPaymentMethod(added, U, std::nullopt, false));
    EXPECT_FALSE(json::boolOr(
        *byId(run(api.paymentMethods(U)), added.toUtf8().constData()), "active", true));

    // No Windows printer is set on this station. The answer must still contain the field as an
    // empty string.
    KitchenStationConfig station;
    station.name = qs("Пицца");
    station.printerIp = qs("127.0.0.1");
    station.printerPort = 9104;
    const object saved = run(api.saveKitchenStation(station, std::nullopt, U));
    EXPECT_EQ(
        json::requiredString(json::asObject(saved.at("station"), "station"), "windowsPrinter"),
        QString());

    // The answer's token has to differ from the literal below, so a call that kept that token
    // would fail here.
    const object board = run(api.saveBoardSettings(std::nullopt, U, std::nullopt, true));
    EXPECT_NE(json::requiredString(board, "token"), qs("b7q2k9"));

    // One table is saved and another is removed in the same call. Exactly one is left in the
    // till's menu afterwards.
    run(api.saveFloor(
        arr(R"([{"id":"t-main-1","name":"1","seats":6}])"), {qs("t-main-2")}, arr("[]"), U));
    EXPECT_EQ(server.menu().at("tables").as_array().size(), 1u);

    // Settling works once, and the repeat is refused with 409, so the same debt cannot be closed
    // twice.
    run(api.settleWaiterDebt(qs("wd-1"), U));
    expectOutcome(outcomeOf(api.settleWaiterDebt(qs("wd-1"), U)),
                  {Kind::Rejected, nullptr, 409, "Долг уже погашен"},
                  "settling twice");
    const boost::json::object guests = run(api.fetchCustomers(U));
    EXPECT_FALSE(json::requiredArray(guests, "rows").empty());
    EXPECT_FALSE(json::requiredString(guests, "currency").isEmpty());
    // The accepted shift is reported inside an `accepted` member. The id is read within the same
    // statement because the answer is a temporary.
    EXPECT_EQ(json::requiredString(
                  run(api.acceptShift(qs("shift-old-1"), 980000000, U)).at("accepted").as_object(),
                  "shiftId"),
              qs("shift-old-1"));
}

} // namespace tovu::test
