// The stock calls: balances, expiry lots, movements, production, stock counts, suppliers,
// purchase orders, the restocking forecast and goods returns.

#include "api/office_api_test_support.h"

namespace tovu::test {

namespace {
// Shared by the row that saves a count and the row that completes it, so the two expected bodies
// can differ only in what the operation itself adds.
const char *const CountLines = R"([{"productId":"p-water","counted":46}])";
} // namespace

// Builds the stock group's table for the walk. Several operations share one path and method here:
// movements and production both post to /stock, and the purchase order steps all patch
// /purchase-orders. The "action" in the body is then what tells them apart, so the body column
// matters as much as the path.
std::vector<OfficeRow> stockRows()
{
    return {
        {"stockBalances",
         Fam::ListRead,
         [](const TovuApi &a) { return outcomeOf(a.stockBalances(U)); },
         "GET",
         "/api/pos/loc-1/stock?userId=u-owner",
         nullptr,
         R"({"items":[{"productId":"p-water","quantity":48}]})",
         R"([{"productId":"p-water","quantity":48}])"},
        {"stockExpiry",
         Fam::ListRead,
         [](const TovuApi &a) { return outcomeOf(a.stockExpiry(7, U)); },
         "GET",
         "/api/pos/loc-1/stock/expiry?userId=u-owner&days=7",
         nullptr,
         R"({"lots":[{"id":"lot-1"}]})",
         R"([{"id":"lot-1"}])"},
        // The product id of the movement query is encoded, a blank as '+'; the period goes only
        // as a pair.
        {"stockMovements",
         Fam::ObjectRead,
         [](const TovuApi &a) {
             // A literal plus in the id must go as %2B, because '+' already stands for a blank: "p
             // coffee+1" becomes p+coffee%2B1. Both ends of the period are present, so both are
             // sent, moved from five hours ahead of UTC to UTC.
             return outcomeOf(
                 a.stockMovements(qs("p coffee+1"), at5(2026, 3, 1, 0), at5(2026, 3, 8, 0), U));
         },
         "GET",
         "/api/pos/loc-1/stock/movements?userId=u-owner&productId=p+coffee%2B1"
         "&from=2026-02-28T19%3A00%3A00.000Z&to=2026-03-07T19%3A00%3A00.000Z",
         nullptr,
         R"({"movements":[]})",
         R"({"movements":[]})"},
        {"stockMovements",
         Fam::ObjectRead,
         [](const TovuApi &a) {
             // Only the start is given here, so the query ends after the product id and the start
             // is not sent alone.
             return outcomeOf(a.stockMovements(qs("p-water"), at5(2026, 3, 1, 0), std::nullopt, U));
         },
         "GET",
         "/api/pos/loc-1/stock/movements?userId=u-owner&productId=p-water",
         nullptr,
         R"({"movements":[]})",
         R"({"movements":[]})"},
        {"postStockMovement",
         Fam::Write,
         [](const TovuApi &a) {
             // The optional arguments come last, in the order cost, note, expiry. The skipped note
             // leaves no key behind, so the body goes straight from costPerUnit to expiresAt. The
             // fractional quantity is sent as 2.5.
             return outcomeOf(a.postStockMovement(qs("p-coffee-beans"),
                                                  2.5,
                                                  qs("supply"),
                                                  U,
                                                  28000000,
                                                  std::nullopt,
                                                  qs("2026-09-01")));
         },
         "POST",
         "/api/pos/loc-1/stock",
         R"({"userId":"u-owner","action":"movement","productId":"p-coffee-beans","type":"supply",)"
         R"("quantity":2.5,"costPerUnit":28000000,"expiresAt":"2026-09-01"})",
         R"({"ok":true})",
         R"({"ok":true})"},
        {"postStockMovement",
         Fam::Write,
         [](const TovuApi &a) {
             // With no optional arguments the body ends at the quantity, and a whole quantity is
             // written as 3, without a fraction or exponent. The empty answer comes back as an
             // empty object.
             return outcomeOf(a.postStockMovement(qs("p-water"), 3, qs("writeoff"), U));
         },
         "POST",
         "/api/pos/loc-1/stock",
         R"({"userId":"u-owner","action":"movement","productId":"p-water","type":"writeoff","quantity":3})",
         "",
         "{}"},
        {"postStockMovement",
         Fam::Write,
         [](const TovuApi &a) {
             // The cost must be skipped explicitly to reach the note, and it is then absent from
             // the body, not null. This differs from createPayrollEntry, where an empty note is
             // sent as null.
             return outcomeOf(a.postStockMovement(
                 qs("p-water"), 2, qs("writeoff"), U, std::nullopt, qs("Истёк срок")));
         },
         "POST",
         "/api/pos/loc-1/stock",
         R"({"userId":"u-owner","action":"movement","productId":"p-water","type":"writeoff",)"
         R"("quantity":2,"note":"Истёк срок"})",
         "{}",
         "{}"},
        {"postProduction",
         Fam::Write,
         [](const TovuApi &a) { return outcomeOf(a.postProduction(qs("p-samsa"), 40, U)); },
         "POST",
         "/api/pos/loc-1/stock",
         R"({"userId":"u-owner","action":"production","productId":"p-samsa","quantity":40})",
         R"({"ok":true})",
         R"({"ok":true})"},

        // Stock counts
        {"stockCounts",
         Fam::ListRead,
         [](const TovuApi &a) { return outcomeOf(a.stockCounts(U)); },
         "GET",
         "/api/pos/loc-1/stock-counts?userId=u-owner",
         nullptr,
         R"({"stockCounts":[{"id":"sc-1"}]})",
         R"([{"id":"sc-1"}])"},
        {"stockCountDetail",
         Fam::ObjectRead,
         [](const TovuApi &a) { return outcomeOf(a.stockCountDetail(qs("sc-1"), U)); },
         "GET",
         "/api/pos/loc-1/stock-counts?id=sc-1&userId=u-owner",
         nullptr,
         R"({"stockCount":{"id":"sc-1","status":"open"}})",
         R"({"id":"sc-1","status":"open"})"},
        {"startStockCount",
         Fam::Write,
         [](const TovuApi &a) { return outcomeOf(a.startStockCount(U)); },
         "POST",
         "/api/pos/loc-1/stock-counts",
         R"({"userId":"u-owner"})",
         R"({"id":"sc-2"})",
         R"("sc-2")"},
        {"saveStockCountLines",
         Fam::Write,
         [](const TovuApi &a) {
             // Saving sends the lines without a "complete" key, so the request itself does not ask
             // for the count to be closed.
             return outcomeOf(a.saveStockCountLines(qs("sc-2"), arr(CountLines), U));
         },
         "PATCH",
         "/api/pos/loc-1/stock-counts",
         R"({"userId":"u-owner","id":"sc-2","lines":[{"productId":"p-water","counted":46}]})",
         R"({"ok":true})",
         R"({"ok":true})"},
        {"completeStockCount",
         Fam::Write,
         [](const TovuApi &a) {
             // The same method, path and lines as saving; the trailing "complete":true is the only
             // difference between the two requests. If it were lost, completing would send exactly
             // what saving sends.
             return outcomeOf(a.completeStockCount(qs("sc-2"), arr(CountLines), U));
         },
         "PATCH",
         "/api/pos/loc-1/stock-counts",
         R"({"userId":"u-owner","id":"sc-2","lines":[{"productId":"p-water","counted":46}],"complete":true})",
         R"({"ok":true})",
         R"({"ok":true})"},
        {"reopenStockCount",
         Fam::Write,
         [](const TovuApi &a) { return outcomeOf(a.reopenStockCount(qs("sc-2"), U)); },
         "PATCH",
         "/api/pos/loc-1/stock-counts",
         R"({"userId":"u-owner","id":"sc-2","action":"reopen"})",
         R"({"ok":true})",
         R"({"ok":true})"},
        {"cancelStockCount",
         Fam::Delete,
         [](const TovuApi &a) { return outcomeOf(a.cancelStockCount(qs("sc-2"), U)); },
         "DELETE",
         "/api/pos/loc-1/stock-counts?id=sc-2&userId=u-owner",
         nullptr,
         R"({"ok":true})",
         nullptr},

        // Suppliers and purchase orders
        {"suppliers",
         Fam::ListRead,
         [](const TovuApi &a) { return outcomeOf(a.suppliers(U)); },
         "GET",
         "/api/pos/loc-1/suppliers?userId=u-owner",
         nullptr,
         R"({"suppliers":[{"id":"sup-1"}]})",
         R"([{"id":"sup-1"}])"},
        {"createSupplier",
         Fam::Write,
         [](const TovuApi &a) {
             // The supplier follows the pattern of the other create calls: userId first, then the
             // fields, and the object inside "supplier" as the result.
             return outcomeOf(a.createSupplier(obj(R"({"name":"Мука-Опт"})"), U));
         },
         "POST",
         "/api/pos/loc-1/suppliers",
         R"({"userId":"u-owner","name":"Мука-Опт"})",
         R"({"supplier":{"id":"sup-3"}})",
         R"({"id":"sup-3"})"},
        // The one update whose id is an argument of its own: id, then userId, then the fields.
        {"updateSupplier",
         Fam::Write,
         [](const TovuApi &a) {
             // The body is compared as text, so sending userId first, as the other updates do,
             // would fail this row. The '+' and the blank in the phone stay as they are, because a
             // JSON body is not encoded like a query.
             return outcomeOf(a.updateSupplier(qs("sup-3"), obj(R"({"phone":"+998 71"})"), U));
         },
         "PATCH",
         "/api/pos/loc-1/suppliers",
         R"({"id":"sup-3","userId":"u-owner","phone":"+998 71"})",
         R"({"supplier":{"id":"sup-3","phone":"+998 71"}})",
         R"({"id":"sup-3","phone":"+998 71"})"},
        {"deleteSupplier",
         Fam::Delete,
         [](const TovuApi &a) { return outcomeOf(a.deleteSupplier(qs("sup-3"), U)); },
         "DELETE",
         "/api/pos/loc-1/suppliers?id=sup-3&userId=u-owner",
         nullptr,
         "",
         nullptr},
        {"purchaseOrders",
         Fam::ListRead,
         [](const TovuApi &a) { return outcomeOf(a.purchaseOrders(U)); },
         "GET",
         "/api/pos/loc-1/purchase-orders?userId=u-owner",
         nullptr,
         R"({"purchaseOrders":[]})",
         "[]"},
        {"purchaseOrderDetail",
         Fam::ObjectRead,
         [](const TovuApi &a) { return outcomeOf(a.purchaseOrderDetail(qs("po-1"), U)); },
         "GET",
         "/api/pos/loc-1/purchase-orders?id=po-1&userId=u-owner",
         nullptr,
         R"({"purchaseOrder":{"id":"po-1"}})",
         R"({"id":"po-1"})"},
        {"createPurchaseOrder",
         Fam::Write,
         [](const TovuApi &a) {
             // The result is the id text at the top of the answer, not the object in
             // "purchaseOrder". An empty list of lines is sent as [] and is not refused by the
             // call.
             return outcomeOf(
                 a.createPurchaseOrder(obj(R"({"supplierId":"sup-1","lines":[]})"), U));
         },
         "POST",
         "/api/pos/loc-1/purchase-orders",
         R"({"userId":"u-owner","supplierId":"sup-1","lines":[]})",
         R"({"id":"po-2","purchaseOrder":{}})",
         R"("po-2")"},
        {"markPurchaseOrderOrdered",
         Fam::Write,
         [](const TovuApi &a) { return outcomeOf(a.markPurchaseOrderOrdered(qs("po-2"), U)); },
         "PATCH",
         "/api/pos/loc-1/purchase-orders",
         R"({"userId":"u-owner","id":"po-2","action":"order"})",
         R"({"ok":true})",
         R"({"ok":true})"},
        {"updatePurchaseOrderInvoice",
         Fam::Write,
         [](const TovuApi &a) {
             // The invoice number and date go together under the "invoice" action. The date is a
             // text here and is sent unchanged.
             return outcomeOf(
                 a.updatePurchaseOrderInvoice(qs("po-2"), qs("INV-7"), qs("2026-03-07"), U));
         },
         "PATCH",
         "/api/pos/loc-1/purchase-orders",
         R"({"userId":"u-owner","id":"po-2","action":"invoice","invoiceNumber":"INV-7","invoiceDate":"2026-03-07"})",
         R"({"ok":true})",
         R"({"ok":true})"},
        {"receivePurchaseOrder",
         Fam::Write,
         [](const TovuApi &a) {
             // The empty invoice number must go as "" and not as null or a missing key, while the
             // payroll call turns its empty note into null. Do not merge the two ways of treating
             // empty texts. The fractions in the quantity and the unit cost, 4.5 and 280000.5,
             // must arrive unrounded.
             return outcomeOf(a.receivePurchaseOrder(
                 qs("po-2"),
                 arr(R"([{"productId":"p-coffee-beans","receivedQuantity":4.5,"unitCost":280000.5}])"),
                 qs(""),
                 qs("2026-03-07"),
                 U));
         },
         "PATCH",
         "/api/pos/loc-1/purchase-orders",
         R"({"userId":"u-owner","id":"po-2","action":"receive",)"
         R"("lines":[{"productId":"p-coffee-beans","receivedQuantity":4.5,"unitCost":280000.5}],)"
         R"("invoiceNumber":"","invoiceDate":"2026-03-07"})",
         R"({"ok":true})",
         R"({"ok":true})"},
        {"cancelPurchaseOrder",
         Fam::Write,
         [](const TovuApi &a) { return outcomeOf(a.cancelPurchaseOrder(qs("po-2"), U)); },
         "PATCH",
         "/api/pos/loc-1/purchase-orders",
         R"({"userId":"u-owner","id":"po-2","action":"cancel"})",
         R"({"ok":true})",
         R"({"ok":true})"},

        // Forecast and returns
        {"forecast",
         Fam::ObjectRead,
         [](const TovuApi &a) { return outcomeOf(a.forecast(U)); },
         "GET",
         "/api/pos/loc-1/forecast?userId=u-owner",
         nullptr,
         R"({"items":[]})",
         R"({"items":[]})"},
        // The returns screen builds the body whole; nothing is added.
        {"createReturn",
         Fam::Write,
         [](const TovuApi &a) {
             // This call takes no user argument: the userId is the one already in the object, here
             // u-cashier and not the owner used in the other rows. The clientUuid must also arrive
             // as given, so the call may not replace it with one of its own. The answer is
             // returned whole, with "ok" and "id".
             return outcomeOf(a.createReturn(obj(
                 R"({"userId":"u-cashier","shiftId":"sh-1","items":[{"productId":"p-water","name":"Вода","qty":1,"price":250000}],)"
                 R"("method":"cash","reason":"Брак","restock":false,"clientUuid":"5f0c2b1e-0000-4000-8000-000000000001"})")));
         },
         "POST",
         "/api/pos/loc-1/returns",
         R"({"userId":"u-cashier","shiftId":"sh-1","items":[{"productId":"p-water","name":"Вода","qty":1,"price":250000}],)"
         R"("method":"cash","reason":"Брак","restock":false,"clientUuid":"5f0c2b1e-0000-4000-8000-000000000001"})",
         R"({"ok":true,"id":"ret-1"})",
         R"({"ok":true,"id":"ret-1"})"},
    };
}

// The same arrangement as for the staff group: the shared walk plus an api object for calls made
// outside the table.
class StockCalls : public OfficeWalk
{
protected:
    // Bound to loc-1, because the cases below set up their answers under /api/pos/loc-1/.
    TovuApi api{QStringLiteral("loc-1")};
};

// The table test of the stock group, covering successful answers and the general error mapping.
// Answers of the wrong shape for a single operation are left to the test below.
TEST_F(StockCalls, EveryCallSendsItsRequestAndMapsItsAnswer)
{
    walk(stockRows());
}

// Covers answers with a good status whose content has the wrong shape: an id that is missing, a
// number or null, and a member that is missing or is not an object. Each must end as a type
// failure, not as an empty or converted value that a caller could take for a real id or record.
TEST_F(StockCalls, IdsThatMustBeTextsAndMemberReadsWithoutTheirMember)
{
    // Each case names its method and path without the query, the answer to give, and the call that
    // receives it. There is no column for the expected outcome because it is the same for all
    // cases.
    const struct
    {
        const char *label;
        const char *method;
        const char *path;
        int status;
        const char *answer;
        // The call is stored as a function so that cases with different operations and arguments
        // fit in one table. It takes the api object as an argument, so the lambdas need no
        // capture.
        std::function<Outcome(const TovuApi &)> call;
    } cases[] = {
        {"a started count without id",
         "POST",
         "/api/pos/loc-1/stock-counts",
         201,
         R"({"ok":true})",
         [](const TovuApi &a) {
             // The status is 201 and the outcome is still a type failure, not a rejection: the
             // status is accepted and the missing id is what fails.
             return outcomeOf(a.startStockCount(U));
         }},
        {"a started count whose id is a number",
         "POST",
         "/api/pos/loc-1/stock-counts",
         200,
         R"({"id":2})",
         [](const TovuApi &a) {
             // A numeric id is not turned into the text "2"; only a JSON string counts as an id.
             return outcomeOf(a.startStockCount(U));
         }},
        {"a new purchase order whose id is null",
         "POST",
         "/api/pos/loc-1/purchase-orders",
         200,
         R"({"id":null})",
         [](const TovuApi &a) {
             // A null id is treated like one of the wrong type and does not become an empty text.
             // The fields can be empty, since only the answer matters here.
             return outcomeOf(a.createPurchaseOrder(obj("{}"), U));
         }},
        {"a count detail without the count",
         "GET",
         "/api/pos/loc-1/stock-counts",
         200,
         R"({"ok":true})",
         [](const TovuApi &a) {
             // The answer is a valid object but lacks "stockCount". The call must fail and not
             // hand back the outer {"ok":true} as if it were the count.
             return outcomeOf(a.stockCountDetail(qs("sc-1"), U));
         }},
        {"an order detail whose order is a text",
         "GET",
         "/api/pos/loc-1/purchase-orders",
         200,
         R"({"purchaseOrder":"po-1"})",
         [](const TovuApi &a) {
             // The member is present but is a text where an object is needed, so its presence
             // alone does not satisfy the read.
             return outcomeOf(a.purchaseOrderDetail(qs("po-1"), U));
         }},
    };
    for (const auto &c : cases) {
        // The answer is set up just before its call and serves one request, which keeps the cases
        // independent although several use the same path.
        answerOnce(qs(c.method), qs(c.path), c.status, bytes(c.answer));
        // Only the kind is given: a type failure is expected without status, text or code. The
        // analyst call differs, as its malformed answers are expected as rejections that carry the
        // status.
        expectOutcome(c.call(api), {Kind::Type}, c.label);
    }
}

} // namespace tovu::test
