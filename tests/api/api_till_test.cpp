// The till-side calls for orders and tables: what each sends, how each family maps its answers,
// and the stand-in's orders and tables end to end.

#include "api/api_test_fixture.h"

using namespace tovu;
using namespace tovu::test;
using boost::json::array;
using boost::json::object;
using tovu::standin::Fault;

namespace {

const QString Get = QStringLiteral("GET");
const QString Post = QStringLiteral("POST");

array cash(qint64 amount)
{
    return array{object{{"method", "cash"}, {"amount", amount}}};
}

object saleOrder(const char *clientUuid, const char *tableId = nullptr, qint64 paid = 0)
{
    object order{{"clientUuid", clientUuid},
                 {"locationId", "loc-1"},
                 {"cashierId", "u-cashier"},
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
                 {"total", 5200000},
                 {"payments", paid ? cash(paid) : array()},
                 {"createdAt", "2026-03-07T09:00:00.000Z"}};
    if (tableId)
        order["tableId"] = tableId;
    return order;
}

class TillCalls : public ApiFixture
{
protected:
    TovuApi api{QStringLiteral("loc-1")};
};

} // namespace

// ---- What each call sends ----

TEST_F(TillCalls, OrderAndTableRequests)
{
    const RequestCase cases[] = {
        {"active orders",
         "GET",
         "/api/orders",
         "[]",
         [](const TovuApi &a) { return outcomeOf(a.fetchActiveOrders()); },
         "/api/orders?locationId=loc-1",
         nullptr},
        {"unpaid",
         "GET",
         "/api/orders/unpaid",
         "[]",
         [](const TovuApi &a) { return outcomeOf(a.fetchUnpaidChecks()); },
         "/api/orders/unpaid?locationId=loc-1",
         nullptr},
        {"deliveries",
         "GET",
         "/api/orders/deliveries",
         "[]",
         [](const TovuApi &a) { return outcomeOf(a.fetchDeliveries()); },
         "/api/orders/deliveries?locationId=loc-1",
         nullptr},
        {"order status, all members",
         "POST",
         "/api/orders/:orderId/status",
         "{}",
         [](const TovuApi &a) {
             return outcomeOf(a.setOrderStatus(QStringLiteral("ord-1"),
                                               QStringLiteral("cancelled"),
                                               QStringLiteral("u-1"),
                                               QStringLiteral("Гость ушёл"),
                                               QStringLiteral("cu-1")));
         },
         "/api/orders/ord-1/status",
         R"({"status":"cancelled","userId":"u-1","cancelReason":"Гость ушёл","clientUuid":"cu-1"})"},
        {"order status, a client reference",
         "POST",
         "/api/orders/:orderId/status",
         "{}",
         [](const TovuApi &a) {
             return outcomeOf(
                 a.setOrderStatus(QStringLiteral("client:5f0c-1"), QStringLiteral("ready")));
         },
         "/api/orders/client%3A5f0c-1/status",
         R"({"status":"ready"})"},
        {"items status",
         "POST",
         "/api/orders/:orderId/items/status",
         "{}",
         [](const TovuApi &a) {
             return outcomeOf(a.setItemsStatus(QStringLiteral("ord-1"),
                                               {QStringLiteral("it-1"), QStringLiteral("it-2")},
                                               QStringLiteral("ready"),
                                               QStringLiteral("cu-2")));
         },
         "/api/orders/ord-1/items/status",
         R"({"itemIds":["it-1","it-2"],"status":"ready","clientUuid":"cu-2"})"},
        {"pay without tip and service charge",
         "POST",
         "/api/orders/:orderId/pay",
         "",
         [](const TovuApi &a) {
             return outcomeOf(
                 a.payOrder(QStringLiteral("ord-1"), cash(100), 0, 0, QStringLiteral("u-1")));
         },
         "/api/orders/ord-1/pay",
         R"({"userId":"u-1","payments":[{"method":"cash","amount":100}]})"},
        {"pay with tip and service charge",
         "POST",
         "/api/orders/:orderId/pay",
         "",
         [](const TovuApi &a) {
             return outcomeOf(
                 a.payOrder(QStringLiteral("ord-1"), cash(100), 30, 20, QStringLiteral("u-1")));
         },
         "/api/orders/ord-1/pay",
         R"({"userId":"u-1","payments":[{"method":"cash","amount":100}],"tip":20,"serviceCharge":30})"},
        {"prepay",
         "POST",
         "/api/orders/:orderId/prepay",
         "{}",
         [](const TovuApi &a) {
             return outcomeOf(
                 a.prepayOrder(QStringLiteral("ord-1"), cash(500), QStringLiteral("u-1")));
         },
         "/api/orders/ord-1/prepay",
         R"({"userId":"u-1","payments":[{"method":"cash","amount":500}]})"},
        {"fire a course",
         "POST",
         "/api/orders/:orderId/fire-course",
         "",
         [](const TovuApi &a) {
             return outcomeOf(a.fireCourse(QStringLiteral("ord-1"), QStringLiteral("u-1"), 2));
         },
         "/api/orders/ord-1/fire-course",
         R"({"userId":"u-1","course":2})"},
        {"fire without a course",
         "POST",
         "/api/orders/:orderId/fire-course",
         "",
         [](const TovuApi &a) {
             return outcomeOf(a.fireCourse(QStringLiteral("ord-1"), QStringLiteral("u-1")));
         },
         "/api/orders/ord-1/fire-course",
         R"({"userId":"u-1","course":null})"},
        {"remove an item",
         "DELETE",
         "/api/orders/:orderId/items/:itemId",
         "",
         [](const TovuApi &a) {
             return outcomeOf(a.removeOrderItem(
                 QStringLiteral("ord-1"), QStringLiteral("it-1"), QStringLiteral("ошибка")));
         },
         "/api/orders/ord-1/items/it-1",
         R"({"reason":"ошибка"})"},
        {"move an item",
         "POST",
         "/api/orders/:orderId/items/:itemId/move",
         "{}",
         [](const TovuApi &a) {
             return outcomeOf(a.moveOrderItem(QStringLiteral("ord-1"),
                                              QStringLiteral("it-1"),
                                              QStringLiteral("t-main-2"),
                                              QStringLiteral("u-1")));
         },
         "/api/orders/ord-1/items/it-1/move",
         R"({"userId":"u-1","targetTableId":"t-main-2"})"},
        {"delivery on the way",
         "PATCH",
         "/api/orders/:orderId/delivery",
         "{}",
         [](const TovuApi &a) {
             return outcomeOf(a.setDeliveryStatus(QStringLiteral("ord-1"),
                                                  QStringLiteral("on_the_way"),
                                                  QStringLiteral("u-1"),
                                                  QStringLiteral("c-9")));
         },
         "/api/orders/ord-1/delivery",
         R"({"userId":"u-1","status":"on_the_way","courierId":"c-9"})"},
        {"delivered",
         "PATCH",
         "/api/orders/:orderId/delivery",
         "{}",
         [](const TovuApi &a) {
             return outcomeOf(a.setDeliveryStatus(
                 QStringLiteral("ord-1"), QStringLiteral("delivered"), QStringLiteral("u-1")));
         },
         "/api/orders/ord-1/delivery",
         R"({"userId":"u-1","status":"delivered"})"},
        {"refund",
         "POST",
         "/api/orders/:orderId/refund",
         "{}",
         [](const TovuApi &a) {
             return outcomeOf(a.refund(QStringLiteral("ord-1"),
                                       1500,
                                       QStringLiteral("cu-3"),
                                       QStringLiteral("cash"),
                                       QStringLiteral("брак"),
                                       QStringLiteral("u-1")));
         },
         "/api/orders/ord-1/refund",
         R"({"clientUuid":"cu-3","userId":"u-1","amount":1500,"method":"cash","reason":"брак"})"},
        {"receipt data",
         "GET",
         "/api/orders/:orderId/receipt-data",
         "{}",
         [](const TovuApi &a) {
             return outcomeOf(a.receiptData(QStringLiteral("ord-1"), QStringLiteral("u-1")));
         },
         "/api/orders/ord-1/receipt-data?userId=u-1",
         nullptr},
        {"tables summary",
         "GET",
         "/api/tables/summary",
         "{}",
         [](const TovuApi &a) { return outcomeOf(a.tablesSummaryRaw()); },
         "/api/tables/summary?locationId=loc-1",
         nullptr},
        {"table tab",
         "GET",
         "/api/tables/:tableId/tab",
         "{}",
         [](const TovuApi &a) { return outcomeOf(a.tableTab(QStringLiteral("t-main-1"))); },
         "/api/tables/t-main-1/tab",
         nullptr},
        {"close a tab without the optional members",
         "POST",
         "/api/tables/:tableId/close-tab",
         "{}",
         [](const TovuApi &a) {
             return outcomeOf(
                 a.closeTab(QStringLiteral("t-main-1"), cash(900), QStringLiteral("u-1")));
         },
         "/api/tables/t-main-1/close-tab",
         R"({"userId":"u-1","payments":[{"method":"cash","amount":900}]})"},
        {"close a tab with every member",
         "POST",
         "/api/tables/:tableId/close-tab",
         "{}",
         [](const TovuApi &a) {
             return outcomeOf(a.closeTab(QStringLiteral("t-main-1"),
                                         cash(900),
                                         QStringLiteral("u-1"),
                                         QStringLiteral("cu-4"),
                                         QStringList{QStringLiteral("cu-a")},
                                         QStringList{QStringLiteral("ord-1")},
                                         50,
                                         90));
         },
         "/api/tables/t-main-1/close-tab",
         R"({"clientUuid":"cu-4","userId":"u-1","payments":[{"method":"cash","amount":900}],"tip":50,"serviceCharge":90,"expectOrderIds":["ord-1"],"expectClientUuids":["cu-a"]})"},
        {"close a tab with empty expectations",
         "POST",
         "/api/tables/:tableId/close-tab",
         "{}",
         [](const TovuApi &a) {
             return outcomeOf(a.closeTab(QStringLiteral("t-main-1"),
                                         array(),
                                         QStringLiteral("u-1"),
                                         std::nullopt,
                                         QStringList(),
                                         QStringList()));
         },
         "/api/tables/t-main-1/close-tab",
         R"({"userId":"u-1","payments":[],"expectOrderIds":[],"expectClientUuids":[]})"},
        {"pay one guest",
         "POST",
         "/api/tables/:tableId/close-tab",
         "{}",
         [](const TovuApi &a) {
             return outcomeOf(a.payTableGuest(QStringLiteral("t-main-1"),
                                              2,
                                              QStringLiteral("cu-5"),
                                              cash(300),
                                              QStringLiteral("u-1")));
         },
         "/api/tables/t-main-1/close-tab",
         R"({"clientUuid":"cu-5","userId":"u-1","guest":2,"payments":[{"method":"cash","amount":300}]})"},
        {"close a tab with its rounding",
         "POST",
         "/api/tables/:tableId/close-tab",
         "{}",
         [](const TovuApi &a) {
             return outcomeOf(a.closeTab(QStringLiteral("t-main-1"),
                                         cash(900),
                                         QStringLiteral("u-1"),
                                         QStringLiteral("cu-6"),
                                         std::nullopt,
                                         std::nullopt,
                                         0,
                                         0,
                                         56));
         },
         "/api/tables/t-main-1/close-tab",
         R"({"clientUuid":"cu-6","userId":"u-1","payments":[{"method":"cash","amount":900}],"rounding":56})"},
        {"pay one guest with the payment's rounding",
         "POST",
         "/api/tables/:tableId/close-tab",
         "{}",
         [](const TovuApi &a) {
             return outcomeOf(a.payTableGuest(QStringLiteral("t-main-1"),
                                              2,
                                              QStringLiteral("cu-7"),
                                              cash(300),
                                              QStringLiteral("u-1"),
                                              44));
         },
         "/api/tables/t-main-1/close-tab",
         R"({"clientUuid":"cu-7","userId":"u-1","guest":2,"payments":[{"method":"cash","amount":300}],"rounding":44})"},
    };
    checkRequests(api, cases);
}

TEST_F(TillCalls, IdentifiersCannotChangeTheRoute)
{
    // An id holding a slash, a query or a fragment stays one path segment; one holding "&" stays
    // one query value.
    server.http().setFault(Post,
                           QStringLiteral("/api/orders/ord/../x?y=1#z/status"),
                           Fault{.status = 200, .body = QByteArray("{}")});
    const TovuApi odd(QStringLiteral("loc-1&locationId=loc-2"));
    test::await(odd.setOrderStatus(QStringLiteral("ord/../x?y=1#z"), QStringLiteral("ready")));
    EXPECT_EQ(lastRequest().rawPath, QByteArray("/api/orders/ord%2F..%2Fx%3Fy%3D1%23z/status"));
    EXPECT_EQ(outcomeOf(odd.fetchActiveOrders()).kind,
              Kind::Plain); // the stand-in knows no such location
    EXPECT_EQ(lastRequest().rawPath,
              QByteArray("/api/orders?locationId=loc-1%26locationId%3Dloc-2"));
    EXPECT_EQ(lastRequest().query.allQueryItemValues(QStringLiteral("locationId")).size(), 1);
    // A dot segment cannot be encoded away: refused before anything is sent.
    const int before = int(server.http().requests().size());
    EXPECT_EQ(outcomeOf(api.tableTab(QStringLiteral(".."))).kind, Kind::Other);
    EXPECT_EQ(int(server.http().requests().size()), before);
}

// ---- Families ----

TEST_F(TillCalls, StrictReadOfActiveOrdersAndUnpaidChecks)
{
    const FamilyCase active[] = {
        {"object with a null list", 200, R"({"orders":null})", {Kind::Ok, "[]"}},
        {"object without the list", 200, R"({"count":0})", {Kind::Ok, "[]"}},
        {"object with a list", 200, R"({"orders":[{"id":"o1"}]})", {Kind::Ok, R"([{"id":"o1"}])"}},
        {"bare list", 200, R"([{"id":"o1"}])", {Kind::Ok, R"([{"id":"o1"}])"}},
        {"a number", 200, "42", {Kind::Ok, "[]"}},
        {"orders of another kind", 200, R"({"orders":"many"})", {Kind::Type}},
        {"401 is a plain failure",
         401,
         R"({"message":"token"})",
         {Kind::Plain, nullptr, 0, nullptr, nullptr, "orders 401"}},
        {"201 is a plain failure",
         201,
         "[]",
         {Kind::Plain, nullptr, 0, nullptr, nullptr, "orders 201"}},
        {"503", 503, "<html/>", {Kind::Plain, nullptr, 0, nullptr, nullptr, "orders 503"}},
        {"200 empty", 200, "", {Kind::Format}},
        {"200 not JSON", 200, "<html/>", {Kind::Format}},
    };
    RUN_FAMILY("GET", "/api/orders", active, outcomeOf(api.fetchActiveOrders()));

    const FamilyCase unpaid[] = {
        {"an object", 200, R"({"orders":[{"id":"o1"}]})", {Kind::Ok, "[]"}},
        {"a list", 200, R"([{"id":"o1"}])", {Kind::Ok, R"([{"id":"o1"}])"}},
        {"404",
         404,
         R"({"message":"x"})",
         {Kind::Plain, nullptr, 0, nullptr, nullptr, "unpaid 404"}},
        {"200 empty", 200, "", {Kind::Format}},
    };
    RUN_FAMILY("GET", "/api/orders/unpaid", unpaid, outcomeOf(api.fetchUnpaidChecks()));
}

TEST_F(TillCalls, OrderPost)
{
    const FamilyCase cases[] = {
        {"201 with an object", 201, R"({"id":"ord-9"})", {Kind::Ok, R"({"id":"ord-9"})"}},
        {"200 with an object", 200, R"({"id":"ord-9"})", {Kind::Ok, R"({"id":"ord-9"})"}},
        // The server took the sale: an answer without an object is still a success.
        {"201 with a list", 201, "[]", {Kind::Ok, "{}"}},
        {"200 with true", 200, "true", {Kind::Ok, "{}"}},
        {"200 empty is malformed", 200, "", {Kind::Format}},
        {"204 empty is malformed", 204, "", {Kind::Format}},
        {"409 order not synced",
         409,
         R"({"error":"wait","code":"order_not_synced"})",
         {Kind::Rejected, nullptr, 409, "wait", "order_not_synced"}},
        {"422 message first",
         422,
         R"({"message":"Нет такого товара","error":"bad"})",
         {Kind::Rejected, nullptr, 422, "Нет такого товара"}},
        {"400 a list", 400, "[]", {Kind::Rejected, nullptr, 400}},
        {"502 with JSON",
         502,
         R"({"message":"gateway"})",
         {Kind::Plain, nullptr, 0, nullptr, nullptr, "orders 502"}},
        {"502 with an HTML page", 502, "<html>bad gateway</html>", {Kind::Format}},
        {"500 empty", 500, "", {Kind::Format}},
        {"200 not UTF-8", 200, "{\"id\":\"\xc3\x28\"}", {Kind::Format}},
    };
    RUN_FAMILY("POST", "/api/orders", cases, outcomeOf(TovuApi::postOrder(saleOrder("cu-x"))));
    EXPECT_EQ(lastRequest().body, json::toBytes(saleOrder("cu-x"))); // the whole order, as given
}

TEST_F(TillCalls, RejectingWritesOfPayingAndFiring)
{
    const FamilyCase cases[] = {
        {"200 empty", 200, "", {Kind::Ok}},
        {"204", 204, "", {Kind::Ok}},
        {"200 not JSON is not read", 200, "ok", {Kind::Ok}},
        {"503 with message",
         503,
         R"({"message":"Касса недоступна"})",
         {Kind::Rejected, nullptr, 503, "Касса недоступна"}},
        {"400 message before error, no code",
         400,
         R"({"message":"m","error":"e","code":"c"})",
         {Kind::Rejected, nullptr, 400, "m"}},
        {"409 error alone",
         409,
         R"({"error":"Уже оплачен"})",
         {Kind::Rejected, nullptr, 409, "Уже оплачен"}},
        {"500 an object without text", 500, "{}", {Kind::Rejected, nullptr, 500}},
        // An answer that cannot be read is still a refusal, without a text.
        {"500 empty", 500, "", {Kind::Rejected, nullptr, 500}},
        {"500 HTML", 500, "<html/>", {Kind::Rejected, nullptr, 500}},
        {"502 not UTF-8", 502, "{\"message\":\"\xc3\x28\"}", {Kind::Rejected, nullptr, 502}},
        {"500 a list", 500, "[1]", {Kind::Rejected, nullptr, 500}},
        {"400 empty", 400, "", {Kind::Rejected, nullptr, 400}},
    };
    RUN_FAMILY(
        "POST",
        "/api/orders/:orderId/pay",
        cases,
        outcomeOf(api.payOrder(QStringLiteral("ord-1"), cash(1), 0, 0, QStringLiteral("u-1"))));
    RUN_FAMILY("POST",
               "/api/orders/:orderId/fire-course",
               cases,
               outcomeOf(api.fireCourse(QStringLiteral("ord-1"), QStringLiteral("u-1"))));
}

TEST_F(TillCalls, TillDeleteOfAnOrderItem)
{
    const FamilyCase cases[] = {
        {"200", 200, "", {Kind::Ok}},
        {"204", 204, "", {Kind::Ok}},
        {"404 takes only error",
         404,
         R"({"message":"m","error":"Нет позиции","code":"c"})",
         {Kind::Rejected, nullptr, 404, "Нет позиции"}},
        {"400 message alone gives no text",
         400,
         R"({"message":"m"})",
         {Kind::Rejected, nullptr, 400}},
        {"409 not JSON", 409, "conflict", {Kind::Rejected, nullptr, 409}},
        {"304 is a refusal", 304, "", {Kind::Rejected, nullptr, 304}},
        {"500",
         500,
         R"({"error":"e"})",
         {Kind::Plain, nullptr, 0, nullptr, nullptr, "removeOrderItem 500"}},
    };
    RUN_FAMILY("DELETE",
               "/api/orders/:orderId/items/:itemId",
               cases,
               outcomeOf(api.removeOrderItem(
                   QStringLiteral("ord-1"), QStringLiteral("it-1"), QStringLiteral("r"))));
    EXPECT_EQ(ApiRejected(400).text(), QStringLiteral("Ошибка сервера (400)"));
}

// ---- Against the stand-in's orders and tables ----

TEST_F(TillCalls, AnOrderIsStoredOncePerClientUuid)
{
    const object first = test::await(TovuApi::postOrder(saleOrder("cu-once")));
    EXPECT_EQ(server.http().requests().last().route, QStringLiteral("/api/orders"));
    const QString id = json::requiredString(first, "id");
    const object again = test::await(TovuApi::postOrder(saleOrder("cu-once")));
    EXPECT_EQ(json::requiredString(again, "id"), id);
    EXPECT_TRUE(json::boolOr(again, "duplicate", false));
    EXPECT_EQ(json::asObject(server.state().at("orders"), "orders").size(), 1u);
    EXPECT_TRUE(server.state().at("orders").as_object().contains("cu-once"));

    const array active = test::await(api.fetchActiveOrders());
    ASSERT_EQ(active.size(), 1u);
    const auto &order = active.at(0).as_object();
    EXPECT_EQ(json::requiredString(order, "id"), id);
    EXPECT_EQ(json::arrayOrEmpty(order, "items").size(), 2u);

    // Refusals the outbox tells apart.
    object noUuid = saleOrder("x");
    noUuid.erase("clientUuid");
    expectOutcome(outcomeOf(TovuApi::postOrder(noUuid)),
                  {Kind::Rejected, nullptr, 400, "clientUuid is required"},
                  "no uuid");
    object offlineShift = saleOrder("cu-off");
    offlineShift["shiftId"] = "off_1234";
    expectOutcome(outcomeOf(TovuApi::postOrder(offlineShift)),
                  {Kind::Rejected, nullptr, 409, "Смена ещё не получена", "shift_not_synced"},
                  "offline shift");
}

TEST_F(TillCalls, StatusesPaymentsAndItemsOnTheStandin)
{
    const object posted = test::await(TovuApi::postOrder(saleOrder("cu-s1")));
    const QString id = json::requiredString(posted, "id");
    const auto &items = json::arrayOrEmpty(posted, "items");
    const QString item1 = json::requiredString(items.at(0).as_object(), "id");
    const QString item2 = json::requiredString(items.at(1).as_object(), "id");

    // Known by its client UUID before the till learnt the server's id.
    const object ready = test::await(api.setItemsStatus(
        QStringLiteral("client:cu-s1"), {item1, item2}, QStringLiteral("ready")));
    EXPECT_EQ(json::requiredString(ready, "status"), QStringLiteral("ready"));
    expectOutcome(
        outcomeOf(api.setOrderStatus(QStringLiteral("client:cu-unknown"), QStringLiteral("ready"))),
        {Kind::Rejected, nullptr, 409, "Заказ ещё не получен", "order_not_synced"},
        "unknown client ref");
    expectOutcome(
        outcomeOf(api.setItemsStatus(id, {QStringLiteral("it-none")}, QStringLiteral("ready"))),
        {Kind::Rejected, nullptr, 422, "Позиция не найдена"},
        "unknown item");

    // An unpaid check is an order the kitchen closed without the guests paying.
    EXPECT_TRUE(test::await(api.fetchUnpaidChecks()).empty());
    test::await(api.setOrderStatus(id, QStringLiteral("completed")));
    EXPECT_EQ(test::await(api.fetchUnpaidChecks()).size(), 1u);
    test::await(api.payOrder(id, cash(5200000), 0, 0, QStringLiteral("u-cashier")));
    EXPECT_TRUE(test::await(api.fetchUnpaidChecks()).empty());
    expectOutcome(outcomeOf(api.payOrder(id, cash(1), 0, 0, QStringLiteral("u-cashier"))),
                  {Kind::Rejected, nullptr, 409, "Заказ уже оплачен"},
                  "paid twice");

    const object refunded = test::await(api.refund(id,
                                                   1500000,
                                                   QStringLiteral("rf-1"),
                                                   QStringLiteral("cash"),
                                                   QStringLiteral("брак"),
                                                   QStringLiteral("u-manager")));
    EXPECT_TRUE(json::boolOr(refunded, "ok", false));
    expectOutcome(outcomeOf(api.refund(id,
                                       5000000,
                                       QStringLiteral("rf-2"),
                                       QStringLiteral("cash"),
                                       QStringLiteral("x"),
                                       QStringLiteral("u-manager"))),
                  {Kind::Rejected, nullptr, 400, "Сумма возврата больше оплаченной"},
                  "refund above paid");
    const object receipt = test::await(api.receiptData(id, QStringLiteral("u-cashier")));
    EXPECT_EQ(json::requiredString(receipt, "cashierName"), QStringLiteral("Madina Yusupova"));

    expectOutcome(
        outcomeOf(api.removeOrderItem(id, QStringLiteral("it-none"), QStringLiteral("r"))),
        {Kind::Rejected, nullptr, 404, "Позиция не найдена"},
        "remove unknown item");
    test::await(api.removeOrderItem(id, item2, QStringLiteral("ошибка")));
    EXPECT_EQ(
        json::arrayOrEmpty(server.state().at("orders").at("cu-s1").as_object(), "items").size(),
        1u);
}

// The size a line was sold in stays with it: the table's tab gives its variant back, so the
// pre-check names it, and the receipt data carry the size's name beside the dish.
TEST_F(TillCalls, ASoldSizeReachesTheTabAndTheReceipt)
{
    object order = saleOrder("cu-v1", "t-main-5", 5200000 + 300000);
    auto &lines = order["lines"].as_array();
    lines.at(1).as_object()["variantId"] = "v-m";
    lines.at(1).as_object()["unitPrice"] = 2500000;
    order["subtotal"] = 5500000;
    order["total"] = 5500000;
    test::await(TovuApi::postOrder(order));

    const object tab = test::await(api.tableTab(QStringLiteral("t-main-5")));
    const auto &orders = json::arrayOrEmpty(tab, "orders");
    ASSERT_EQ(orders.size(), 1u);
    const auto &items = json::arrayOrEmpty(orders.at(0).as_object(), "items");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(json::optionalString(items.at(0).as_object(), "variantId"), std::nullopt);
    EXPECT_EQ(json::optionalString(items.at(1).as_object(), "variantId"), QStringLiteral("v-m"));

    const QString id
        = json::requiredString(server.state().at("orders").at("cu-v1").as_object(), "id");
    const object receipt = test::await(api.receiptData(id, QStringLiteral("u-cashier")));
    const auto &printed = json::arrayOrEmpty(receipt, "items");
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_FALSE(printed.at(0).as_object().contains("variantName"));
    EXPECT_EQ(json::optionalString(printed.at(1).as_object(), "variantName"),
              QStringLiteral("Средний"));
}

TEST_F(TillCalls, ATableFromFirstOrderToClosedBill)
{
    object order = saleOrder("cu-t1", "t-main-3");
    order["waiterId"] = "u-waiter";
    test::await(TovuApi::postOrder(order));
    test::await(TovuApi::postOrder(saleOrder("cu-t2", "t-main-3")));

    const object summary = test::await(api.tablesSummaryRaw());
    const auto &rows = json::arrayOrEmpty(summary, "tables");
    ASSERT_EQ(rows.size(), 1u);
    const auto &row = rows.at(0).as_object();
    EXPECT_EQ(json::requiredString(row, "tableId"), QStringLiteral("t-main-3"));
    EXPECT_EQ(json::requiredInt(row, "total"), 10400000);
    EXPECT_EQ(json::requiredInt(row, "orderCount"), 2);
    EXPECT_EQ(json::requiredString(row, "waiterName"), QStringLiteral("Bekzod Aliev"));

    object tab = test::await(api.tableTab(QStringLiteral("t-main-3")));
    EXPECT_EQ(json::arrayOrEmpty(tab, "orders").size(), 2u);
    const auto &guests = json::arrayOrEmpty(tab, "guests");
    ASSERT_EQ(guests.size(), 2u);
    EXPECT_EQ(json::requiredInt(guests.at(0).as_object(), "owed"), 6000000);

    const object guestPaid = test::await(api.payTableGuest(QStringLiteral("t-main-3"),
                                                           1,
                                                           QStringLiteral("pg-1"),
                                                           cash(6000000),
                                                           QStringLiteral("u-waiter")));
    EXPECT_EQ(json::requiredInt(guestPaid, "remaining"), 4400000);
    tab = test::await(api.tableTab(QStringLiteral("t-main-3")));
    EXPECT_EQ(json::requiredInt(json::arrayOrEmpty(tab, "guests").at(0).as_object(), "remaining"),
              0);

    // A bill close that names an order the server has not received waits for it.
    expectOutcome(outcomeOf(api.closeTab(QStringLiteral("t-main-3"),
                                         cash(4400000),
                                         QStringLiteral("u-waiter"),
                                         QStringLiteral("ct-0"),
                                         QStringList{QStringLiteral("cu-later")})),
                  {Kind::Rejected, nullptr, 409, "Заказ ещё не получен", "order_not_synced"},
                  "expects a later order");
    const object closed = test::await(api.closeTab(QStringLiteral("t-main-3"),
                                                   cash(4400000),
                                                   QStringLiteral("u-waiter"),
                                                   QStringLiteral("ct-1"),
                                                   QStringList{QStringLiteral("cu-t1")}));
    EXPECT_EQ(json::arrayOrEmpty(closed, "closedOrderIds").size(), 2u);
    // Sent again, it is acknowledged the same way; the table stays free.
    EXPECT_EQ(test::await(api.closeTab(QStringLiteral("t-main-3"),
                                       cash(4400000),
                                       QStringLiteral("u-waiter"),
                                       QStringLiteral("ct-1"))),
              closed);
    EXPECT_TRUE(json::arrayOrEmpty(test::await(api.tablesSummaryRaw()), "tables").empty());
    // The bill is paid, not the cooking: the kitchen keeps both orders (coffee takes minutes)
    // until each is cooked, and a cooked one is done.
    const auto activeOnTable = [&] {
        array orders;
        for (const auto &o : test::await(api.fetchActiveOrders()))
            if (json::optionalString(o.as_object(), "tableId") == QStringLiteral("t-main-3"))
                orders.push_back(o);
        return orders;
    };
    const array cooking = activeOnTable();
    ASSERT_EQ(cooking.size(), 2u) << "the closed bill left the kitchen";
    const object &first = cooking.front().as_object();
    QStringList items;
    for (const auto &item : json::arrayOrEmpty(first, "items"))
        items << json::requiredString(item.as_object(), "id");
    test::await(
        api.setItemsStatus(json::requiredString(first, "id"), items, QStringLiteral("ready")));
    const array left = activeOnTable();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front(), cooking.back());
    expectOutcome(outcomeOf(api.closeTab(QStringLiteral("t-main-3"),
                                         cash(1),
                                         QStringLiteral("u-waiter"),
                                         QStringLiteral("ct-2"))),
                  {Kind::Rejected, nullptr, 409, "Стол уже свободен"},
                  "free table");
    expectOutcome(outcomeOf(api.tableTab(QStringLiteral("t-nowhere"))),
                  {Kind::Rejected, nullptr, 404, "Стол не найден"},
                  "no table");
}

TEST_F(TillCalls, MovingAnItemAndFiringACourse)
{
    object order = saleOrder("cu-m1", "t-main-1");
    order["lines"].as_array().at(1).as_object()["course"] = 2;
    const object posted = test::await(TovuApi::postOrder(order));
    const QString id = json::requiredString(posted, "id");
    const QString item
        = json::requiredString(json::arrayOrEmpty(posted, "items").at(0).as_object(), "id");

    test::await(api.fireCourse(id, QStringLiteral("u-waiter"), 2));
    const auto &stored = server.state().at("orders").at("cu-m1").at("items").as_array();
    EXPECT_FALSE(stored.at(0).as_object().contains("firedAt"));
    EXPECT_TRUE(stored.at(1).as_object().at("firedAt").is_string());
    expectOutcome(outcomeOf(api.fireCourse(id, QStringLiteral("u-waiter"), 2)),
                  {Kind::Rejected, nullptr, 409, "Нечего отправлять на кухню"},
                  "fired twice");

    const object moved = test::await(
        api.moveOrderItem(id, item, QStringLiteral("t-main-2"), QStringLiteral("u-waiter")));
    EXPECT_TRUE(moved.contains("orderId"));
    EXPECT_EQ(
        json::arrayOrEmpty(test::await(api.tableTab(QStringLiteral("t-main-2"))), "orders").size(),
        1u);
    EXPECT_EQ(
        json::arrayOrEmpty(
            json::arrayOrEmpty(test::await(api.tableTab(QStringLiteral("t-main-1"))), "orders")
                .at(0)
                .as_object(),
            "items")
            .size(),
        1u);
}
