// The three operation groups with their own answer handling (reports and schedule, sales invoices
// and buyers, transfers), side by side with the common write and list read, and their clients
// and time-outs.

#include "api/office_api_test_support.h"

#include <QElapsedTimer>

namespace tovu::test {

using boost::json::object;

namespace {

// Shared by the create and edit rows of the sales invoices, whose expected bodies repeat this
// text. The price 9000.5 has a fraction and the quantity 40 has none, so the rows pin how both
// kinds of number are written.
const char *const Lines = R"([{"productId":"p-samsa","quantity":40,"unitPrice":9000.5}])";

} // namespace

// Each row is read by position: operation name, family, the call, HTTP method, request target with
// its query, request body (null where the row names none), the server's answer, and the JSON the
// call must yield (null where the row names no value). An operation may have several rows, one for
// each variant of its arguments or of its answer.
std::vector<OfficeRow> groupRows()
{
    return {
        // Reports and schedule
        {"cashFlow",
         Fam::Reports,
         [](const TovuApi &a) {
             // The absent from and to leave no trace in the query: the target ends at period=week,
             // with no empty from= or to= behind it.
             return outcomeOf(
                 OfficeApi(a).cashFlow(U, qs("ru"), qs("week"), std::nullopt, std::nullopt));
         },
         "GET",
         "/api/pos/loc-1/cash-flow?userId=u-owner&locale=ru&period=week",
         nullptr,
         R"({"entries":[]})",
         R"({"entries":[]})"},
        {"cashFlow",
         Fam::Reports,
         [](const TovuApi &a) {
             // The counterpart of the row above: a date range without a period. The period key
             // disappears and the two dates go out as given, from first and to last.
             return outcomeOf(OfficeApi(a).cashFlow(
                 U, qs("ru"), std::nullopt, qs("2026-03-01"), qs("2026-03-07")));
         },
         "GET",
         "/api/pos/loc-1/cash-flow?userId=u-owner&locale=ru&from=2026-03-01&to=2026-03-07",
         nullptr,
         R"({"entries":[]})",
         R"({"entries":[]})"},
        {"reviewsReport",
         Fam::Reports,
         [](const TovuApi &a) {
             // A value with spaces is form-encoded, so "last 7 days" must arrive as last+7+days
             // and not with %20.
             return outcomeOf(
                 OfficeApi(a).reviewsReport(U, qs("last 7 days"), std::nullopt, std::nullopt));
         },
         "GET",
         "/api/pos/loc-1/reviews?userId=u-owner&period=last+7+days",
         nullptr,
         R"({"average":4.6})",
         R"({"average":4.6})"},
        {"officeDashboard",
         Fam::Reports,
         [](const TovuApi &a) {
             // Here period stands before locale, while cashFlow puts locale first. The expected
             // targets spell out the order of the keys as well as their values.
             return outcomeOf(OfficeApi(a).officeDashboard(U, qs("today"), qs("uz")));
         },
         "GET",
         "/api/pos/loc-1/dashboard?userId=u-owner&period=today&locale=uz",
         nullptr,
         R"({"revenue":1})",
         R"({"revenue":1})"},
        {"kitchenPlan",
         Fam::Reports,
         [](const TovuApi &a) {
             return outcomeOf(OfficeApi(a).kitchenPlan(U, qs("ru"), std::nullopt));
         },
         "GET",
         "/api/pos/loc-1/kitchen-plan?userId=u-owner&locale=ru",
         nullptr,
         R"({"date":"2026-03-07","items":[]})",
         R"({"date":"2026-03-07","items":[]})"},
        {"kitchenPlan",
         Fam::Reports,
         [](const TovuApi &a) {
             // The answer is empty and the result must still be an object, {}. The first
             // salesForecast row below shows the same for an answer of the wrong shape: the list
             // [1,2] also comes out as {}.
             return outcomeOf(OfficeApi(a).kitchenPlan(U, qs("ru"), qs("2026-03-08")));
         },
         "GET",
         "/api/pos/loc-1/kitchen-plan?userId=u-owner&locale=ru&date=2026-03-08",
         nullptr,
         "",
         "{}"},
        {"setKitchenPlanPortions",
         Fam::Reports,
         [](const TovuApi &a) {
             // The portions travel as a JSON number, 60 and not "60". The whole answer is the
             // result, without unwrapping a member.
             return outcomeOf(
                 OfficeApi(a).setKitchenPlanPortions(U, qs("2026-03-07"), qs("p-samsa"), 60));
         },
         "POST",
         "/api/pos/loc-1/kitchen-plan",
         R"({"userId":"u-owner","date":"2026-03-07","productId":"p-samsa","portions":60})",
         R"({"ok":true})",
         R"({"ok":true})"},
        {"clearKitchenPlanPortions",
         Fam::Reports,
         [](const TovuApi &a) {
             // A deletion carries its keys in the query and has no body, unlike the POST above
             // that sends the same date and product as JSON. The answer {"ok":true} is not handed
             // on, so the row names no value.
             return outcomeOf(
                 OfficeApi(a).clearKitchenPlanPortions(U, qs("2026-03-07"), qs("p-samsa")));
         },
         "DELETE",
         "/api/pos/loc-1/kitchen-plan?userId=u-owner&date=2026-03-07&productId=p-samsa",
         nullptr,
         R"({"ok":true})",
         nullptr},
        {"notificationsFeed",
         Fam::Reports,
         [](const TovuApi &a) { return outcomeOf(OfficeApi(a).notificationsFeed(U, qs("en"))); },
         "GET",
         "/api/pos/loc-1/notifications?userId=u-owner&locale=en",
         nullptr,
         R"({"items":[]})",
         R"({"items":[]})"},
        {"salesForecast",
         Fam::Reports,
         [](const TovuApi &a) { return outcomeOf(OfficeApi(a).salesForecast(U)); },
         "GET",
         "/api/pos/loc-1/sales-forecast?userId=u-owner",
         nullptr,
         "[1,2]",
         "{}"},
        // The '?' stands even when no value is present.
        {"salesForecast",
         Fam::Reports,
         [](const TovuApi &a) { return outcomeOf(OfficeApi(a).salesForecast(std::nullopt)); },
         "GET",
         "/api/pos/loc-1/sales-forecast?",
         nullptr,
         R"({"days":[]})",
         R"({"days":[]})"},
        {"schedule",
         Fam::Reports,
         [](const TovuApi &a) {
             // at5 takes wall-clock time five hours ahead of UTC, and requests carry UTC. Midnight
             // on 2 March therefore becomes 19:00 on 1 March, and the date in the target is a day
             // earlier than the one in the call. The colons are escaped as %3A, while hyphens and
             // the dot of the milliseconds stay as they are.
             return outcomeOf(OfficeApi(a).schedule(U, at5(2026, 3, 2, 0), at5(2026, 3, 9, 0)));
         },
         "GET",
         "/api/pos/loc-1/schedule?userId=u-owner&from=2026-03-01T19%3A00%3A00.000Z"
         "&to=2026-03-08T19%3A00%3A00.000Z",
         nullptr,
         R"({"shifts":[]})",
         R"({"shifts":[]})"},
        {"createScheduleShift",
         Fam::Reports,
         [](const TovuApi &a) {
             // An absent note is written into the body as an explicit null, whereas an absent
             // query value is left out altogether. The times shift by five hours as in the row
             // above: 09:00 becomes 04:00Z and 18:30 becomes 13:30Z. The answer keeps its "shift"
             // wrapper.
             return outcomeOf(OfficeApi(a).createScheduleShift(
                 U, qs("u-cashier"), at5(2026, 3, 2, 9), at5(2026, 3, 2, 18, 30), std::nullopt));
         },
         "POST",
         "/api/pos/loc-1/schedule",
         R"({"userId":"u-owner","staffId":"u-cashier","startAt":"2026-03-02T04:00:00.000Z",)"
         R"("endAt":"2026-03-02T13:30:00.000Z","note":null})",
         R"({"shift":{"id":"sh-1"}})",
         R"({"shift":{"id":"sh-1"}})"},
        {"updateScheduleShift",
         Fam::Reports,
         [](const TovuApi &a) {
             // The shift is named by id in the body, not in the path, so creation, change and
             // deletion share one path and differ by method. The Cyrillic note must arrive as the
             // same text.
             return outcomeOf(OfficeApi(a).updateScheduleShift(
                 U, qs("sh-1"), at5(2026, 3, 2, 10), at5(2026, 3, 2, 19), qs("Замена")));
         },
         "PATCH",
         "/api/pos/loc-1/schedule",
         R"({"userId":"u-owner","id":"sh-1","startAt":"2026-03-02T05:00:00.000Z",)"
         R"("endAt":"2026-03-02T14:00:00.000Z","note":"Замена"})",
         R"({"ok":true})",
         R"({"ok":true})"},
        {"deleteScheduleShift",
         Fam::Reports,
         [](const TovuApi &a) {
             // An empty answer counts as success for a deletion; there is no value to read from
             // it.
             return outcomeOf(OfficeApi(a).deleteScheduleShift(U, qs("sh-1")));
         },
         "DELETE",
         "/api/pos/loc-1/schedule?userId=u-owner&id=sh-1",
         nullptr,
         "",
         nullptr},

        // Sales invoices and buyers
        {"salesInvoices",
         Fam::SalesInvoices,
         [](const TovuApi &a) { return outcomeOf(SalesInvoicesApi(a).salesInvoices(U)); },
         "GET",
         "/api/pos/loc-1/sales-invoices?userId=u-owner",
         nullptr,
         R"({"invoices":[{"id":"si-1"}]})",
         R"([{"id":"si-1"}])"},
        {"salesInvoices",
         Fam::SalesInvoices,
         [](const TovuApi &a) { return outcomeOf(SalesInvoicesApi(a).salesInvoices(U)); },
         "GET",
         "/api/pos/loc-1/sales-invoices?userId=u-owner",
         nullptr,
         "",
         "[]"},
        {"salesInvoiceForm",
         Fam::SalesInvoices,
         [](const TovuApi &a) { return outcomeOf(SalesInvoicesApi(a).salesInvoiceForm(U)); },
         "GET",
         "/api/pos/loc-1/sales-invoices?userId=u-owner&view=form",
         nullptr,
         R"({"buyers":[],"products":[]})",
         R"({"buyers":[],"products":[]})"},
        {"salesInvoiceDetail",
         Fam::SalesInvoices,
         [](const TovuApi &a) {
             // The call takes the invoice id first and the user last, but the query starts with
             // userId. The result is the content of the "invoice" member, not the whole answer.
             return outcomeOf(SalesInvoicesApi(a).salesInvoiceDetail(qs("si-1"), U));
         },
         "GET",
         "/api/pos/loc-1/sales-invoices?userId=u-owner&id=si-1",
         nullptr,
         R"({"invoice":{"id":"si-1","number":1}})",
         R"({"id":"si-1","number":1})"},
        {"createSalesInvoice",
         Fam::SalesInvoices,
         [](const TovuApi &a) {
             // The creation answer is returned as it stands, with id and number at the top level,
             // while detail, edit and return unwrap an "invoice" member. The absent note is sent
             // as null.
             return outcomeOf(SalesInvoicesApi(a).createSalesInvoice(
                 qs("buy-1"), qs("2026-03-07"), arr(Lines), std::nullopt, U));
         },
         "POST",
         "/api/pos/loc-1/sales-invoices",
         R"({"userId":"u-owner","buyerId":"buy-1","date":"2026-03-07",)"
         R"("lines":[{"productId":"p-samsa","quantity":40,"unitPrice":9000.5}],"note":null})",
         R"({"id":"si-2","number":2})",
         R"({"id":"si-2","number":2})"},
        {"editSalesInvoice",
         Fam::SalesInvoices,
         [](const TovuApi &a) {
             // Edit, cancel and return all go to the same path with PATCH, and only the "action"
             // member tells them apart. In this body the note comes before the lines; in the
             // creation body it comes after them.
             return outcomeOf(SalesInvoicesApi(a).editSalesInvoice(
                 qs("si-2"), qs("buy-2"), qs("2026-03-08"), arr(Lines), qs("Срочно"), U));
         },
         "PATCH",
         "/api/pos/loc-1/sales-invoices",
         R"({"userId":"u-owner","id":"si-2","action":"edit","buyerId":"buy-2","date":"2026-03-08",)"
         R"("note":"Срочно","lines":[{"productId":"p-samsa","quantity":40,"unitPrice":9000.5}]})",
         R"({"invoice":{"id":"si-2"}})",
         R"({"id":"si-2"})"},
        {"cancelSalesInvoice",
         Fam::SalesInvoices,
         [](const TovuApi &a) {
             // Cancelling sends no more than the user, the id and the action. It yields no value,
             // so the empty answer is enough, unlike edit and return, which need an invoice in
             // theirs.
             return outcomeOf(SalesInvoicesApi(a).cancelSalesInvoice(qs("si-2"), U));
         },
         "PATCH",
         "/api/pos/loc-1/sales-invoices",
         R"({"userId":"u-owner","id":"si-2","action":"cancel"})",
         "",
         nullptr},
        {"returnSalesInvoice",
         Fam::SalesInvoices,
         [](const TovuApi &a) {
             // Return lines point at the invoice's own lines by their id, not at products, and a
             // returned quantity may be a fraction such as 2.5.
             return outcomeOf(SalesInvoicesApi(a).returnSalesInvoice(
                 qs("si-1"), arr(R"([{"id":"sil-1","returnedQuantity":2.5}])"), U));
         },
         "PATCH",
         "/api/pos/loc-1/sales-invoices",
         R"({"userId":"u-owner","id":"si-1","action":"return","lines":[{"id":"sil-1","returnedQuantity":2.5}]})",
         R"({"invoice":{"id":"si-1","status":"partially_returned"}})",
         R"({"id":"si-1","status":"partially_returned"})"},
        {"buyers",
         Fam::SalesInvoices,
         [](const TovuApi &a) { return outcomeOf(SalesInvoicesApi(a).buyers(U)); },
         "GET",
         "/api/pos/loc-1/buyers?userId=u-owner",
         nullptr,
         R"({"buyers":null})",
         "[]"},
        {"createBuyer",
         Fam::SalesInvoices,
         [](const TovuApi &a) {
             // The buyer's fields are merged into the top level of the body behind userId, not
             // nested under a key of their own. The answer holds the new buyer, yet the call
             // yields no value.
             return outcomeOf(
                 SalesInvoicesApi(a).createBuyer(obj(R"({"name":"ООО «Ромашка»"})"), U));
         },
         "POST",
         "/api/pos/loc-1/buyers",
         R"({"userId":"u-owner","name":"ООО «Ромашка»"})",
         R"({"buyer":{"id":"buy-3"}})",
         nullptr},
        {"updateBuyer",
         Fam::SalesInvoices,
         [](const TovuApi &a) {
             // Only the fields passed in are sent, here the phone alone, after userId and the id
             // of the buyer.
             return outcomeOf(
                 SalesInvoicesApi(a).updateBuyer(qs("buy-3"), obj(R"({"phone":"+998 90"})"), U));
         },
         "PATCH",
         "/api/pos/loc-1/buyers",
         R"({"userId":"u-owner","id":"buy-3","phone":"+998 90"})",
         "",
         nullptr},
        {"deleteBuyer",
         Fam::SalesInvoices,
         [](const TovuApi &a) {
             return outcomeOf(SalesInvoicesApi(a).deleteBuyer(qs("buy-3"), U));
         },
         "DELETE",
         "/api/pos/loc-1/buyers?userId=u-owner&id=buy-3",
         nullptr,
         R"({"ok":true})",
         nullptr},

        // Transfers
        {"transfers",
         Fam::Transfers,
         [](const TovuApi &a) { return outcomeOf(TransfersApi(a).transfers(U)); },
         "GET",
         "/api/pos/loc-1/transfers?userId=u-owner",
         nullptr,
         R"({"transfers":[]})",
         R"({"transfers":[]})"},
        {"transferItems",
         Fam::Transfers,
         [](const TovuApi &a) { return outcomeOf(TransfersApi(a).transferItems(U)); },
         "GET",
         "/api/pos/loc-1/transfers?userId=u-owner&view=form",
         nullptr,
         R"({"locations":[]})",
         "[]"},
        {"transferDetail",
         Fam::Transfers,
         [](const TovuApi &a) { return outcomeOf(TransfersApi(a).transferDetail(qs("tr-1"), U)); },
         "GET",
         "/api/pos/loc-1/transfers?userId=u-owner&id=tr-1",
         nullptr,
         R"({"transfer":{"id":"tr-1"}})",
         R"({"id":"tr-1"})"},
        {"sendTransfer",
         Fam::Transfers,
         [](const TovuApi &a) {
             // The note is trimmed at both ends before sending: "  Утро \n" becomes "Утро". The
             // arguments run lines, note, destination, but the body puts the destination before
             // the lines and the note last.
             return outcomeOf(
                 TransfersApi(a).sendTransfer(arr(R"([{"productId":"p-water","quantity":12}])"),
                                              qs("  Утро \n"),
                                              qs("loc-2"),
                                              U));
         },
         "POST",
         "/api/pos/loc-1/transfers",
         R"({"userId":"u-owner","toLocationId":"loc-2","lines":[{"productId":"p-water","quantity":12}],"note":"Утро"})",
         R"({"number":2})",
         R"({"number":2})"},
        {"sendTransfer",
         Fam::Transfers,
         [](const TovuApi &a) {
             // A note of blanks is empty once trimmed and is sent as null, not as an empty string.
             // An empty list of lines still goes out as [] and is not left out.
             return outcomeOf(TransfersApi(a).sendTransfer(arr("[]"), qs("   "), qs("loc-2"), U));
         },
         "POST",
         "/api/pos/loc-1/transfers",
         R"({"userId":"u-owner","toLocationId":"loc-2","lines":[],"note":null})",
         R"({"number":3})",
         R"({"number":3})"},
        {"receiveTransfer",
         Fam::Transfers,
         [](const TovuApi &a) {
             // An empty answer becomes {} here, because this write hands on its answer as an
             // object. Cancelling a sales invoice, by contrast, yields nothing at all.
             return outcomeOf(TransfersApi(a).receiveTransfer(
                 qs("tr-1"), arr(R"([{"id":"trl-1","receivedQuantity":22}])"), U));
         },
         "PATCH",
         "/api/pos/loc-1/transfers",
         R"({"userId":"u-owner","id":"tr-1","action":"receive","lines":[{"id":"trl-1","receivedQuantity":22}]})",
         "",
         "{}"},
        {"cancelTransfer",
         Fam::Transfers,
         [](const TovuApi &a) { return outcomeOf(TransfersApi(a).cancelTransfer(qs("tr-1"), U)); },
         "PATCH",
         "/api/pos/loc-1/transfers",
         R"({"userId":"u-owner","id":"tr-1","action":"cancel"})",
         R"({"ok":true})",
         R"({"ok":true})"},
    };
}

// Adds one TovuApi to the inherited set-up. The group clients are not members: each lambda builds
// a temporary one from the TovuApi it is given, so the tables can hold calls of all groups under
// one signature.
class GroupCalls : public OfficeWalk
{
protected:
    // The location is part of the path in the expected targets and in the prepared answers, so
    // changing it here means changing "/api/pos/loc-1/" throughout the tables.
    TovuApi api{QStringLiteral("loc-1")};
};

// The table carries the whole test: a further operation or a further variant of one needs a row in
// groupRows and no new code here.
TEST_F(GroupCalls, EveryCallSendsItsRequestAndMapsItsAnswer)
{
    walk(groupRows());
}

// One answer, four writes: the common write and the three groups' decoders, and the analyst.
TEST_F(GroupCalls, WriteDecodersSideBySide)
{
    struct Column
    {
        const char *name;
        // The path has no query, even for calls that send one, because it serves to register the
        // prepared answer and not to check the request.
        const char *path;
        // Each call takes the api as a parameter and captures nothing, which lets the table be
        // built without reference to the fixture.
        std::function<Outcome(const TovuApi &)> call;
    };
    const Column columns[] = {
        {"common write",
         "/api/pos/loc-1/settings",
         [](const TovuApi &a) {
             return outcomeOf(a.saveOrgSettings(obj("{}"), U));
         }},
        {"reports group",
         "/api/pos/loc-1/kitchen-plan",
         [](const TovuApi &a) {
             // The arguments are arbitrary in this table. Only the way the answer is decoded is
             // compared; the requests themselves are covered by groupRows.
             return outcomeOf(
                 OfficeApi(a).setKitchenPlanPortions(U, qs("2026-03-07"), qs("p-1"), 1));
         }},
        {"sales invoices",
         "/api/pos/loc-1/sales-invoices",
         [](const TovuApi &a) {
             return outcomeOf(SalesInvoicesApi(a).createSalesInvoice(
                 qs("buy-1"), qs("2026-03-07"), arr("[]"), std::nullopt, U));
         }},
        {"transfers",
         "/api/pos/loc-1/transfers",
         [](const TovuApi &a) {
             return outcomeOf(TransfersApi(a).sendTransfer(arr("[]"), {}, qs("loc-2"), U));
         }},
        {"analyst",
         "/api/pos/loc-1/ai",
         [](const TovuApi &a) {
             return outcomeOf(a.aiAsk(30, qs("ru"), std::nullopt, {}, U));
         }},
    };
    struct Case
    {
        const char *label;
        int status;
        const char *answer;
        // Entry i belongs to columns[i]. Adding or moving a column means doing the same in every
        // row, or the outcomes are checked against the wrong decoder.
        Expect expect[5];
    };
    // The four writes other than the analyst give {} for three different answers: an empty object,
    // a 204 without a body, and a list, whose elements are dropped.
    const Expect ok{Kind::Ok, "{}"};
    // A body that cannot be read as JSON outranks the status: the HTML page gives a format error
    // under 502 just as bad text does under 200. An empty body does not count as unreadable, as
    // the 204 and 302 rows show.
    const Expect fmt{Kind::Format};
    // The decoders differ mainly in which error text they choose. For
    // {"message":"m","error":"e","code":"c"} the common write reports "m" with code "c", the
    // reports group "m" without the code, invoices and transfers "e", and the analyst "e" with
    // "c". With a message alone the last three report no text, and a null message falls back to
    // the error. The analyst also rejects a success that has no text, keeping its 2xx status. A
    // 500 is a plain error for all five, but the common write names the full path and the others a
    // short name.
    const Case cases[] = {
        {"200 with an empty object", 200, "{}", {ok, ok, ok, ok, {Kind::Rejected, nullptr, 200}}},
        {"201 with an object",
         201,
         R"({"text":"t"})",
         {{Kind::Ok, R"({"text":"t"})"},
          {Kind::Ok, R"({"text":"t"})"},
          {Kind::Ok, R"({"text":"t"})"},
          {Kind::Ok, R"({"text":"t"})"},
          {Kind::Rejected, nullptr, 201}}},
        {"200 with the analyst's text",
         200,
         R"({"text":"Выручка растёт"})",
         {{Kind::Ok, R"({"text":"Выручка растёт"})"},
          {Kind::Ok, R"({"text":"Выручка растёт"})"},
          {Kind::Ok, R"({"text":"Выручка растёт"})"},
          {Kind::Ok, R"({"text":"Выручка растёт"})"},
          {Kind::Ok, R"("Выручка растёт")"}}},
        {"200 whose text is null",
         200,
         R"({"text":null})",
         {{Kind::Ok, R"({"text":null})"},
          {Kind::Ok, R"({"text":null})"},
          {Kind::Ok, R"({"text":null})"},
          {Kind::Ok, R"({"text":null})"},
          {Kind::Rejected, nullptr, 200}}},
        {"204 without a body", 204, "", {ok, ok, ok, ok, {Kind::Rejected, nullptr, 204}}},
        {"200 with a list", 200, "[1]", {ok, ok, ok, ok, {Kind::Rejected, nullptr, 200}}},
        {"400 with message, error and code",
         400,
         R"({"message":"m","error":"e","code":"c"})",
         {{Kind::Rejected, nullptr, 400, "m", "c"},
          {Kind::Rejected, nullptr, 400, "m"},
          {Kind::Rejected, nullptr, 400, "e"},
          {Kind::Rejected, nullptr, 400, "e"},
          {Kind::Rejected, nullptr, 400, "e", "c"}}},
        {"409 with message only",
         409,
         R"({"message":"m"})",
         {{Kind::Rejected, nullptr, 409, "m"},
          {Kind::Rejected, nullptr, 409, "m"},
          {Kind::Rejected, nullptr, 409},
          {Kind::Rejected, nullptr, 409},
          {Kind::Rejected, nullptr, 409}}},
        {"422 with message null and error",
         422,
         R"({"message":null,"error":"e"})",
         {{Kind::Rejected, nullptr, 422, "e"},
          {Kind::Rejected, nullptr, 422, "e"},
          {Kind::Rejected, nullptr, 422, "e"},
          {Kind::Rejected, nullptr, 422, "e"},
          {Kind::Rejected, nullptr, 422, "e"}}},
        {"an error that is not a text is written as text",
         400,
         R"({"error":{"field":"date"}})",
         {{Kind::Rejected, nullptr, 400, R"({"field":"date"})"},
          {Kind::Rejected, nullptr, 400, R"({"field":"date"})"},
          {Kind::Rejected, nullptr, 400, R"({"field":"date"})"},
          {Kind::Rejected, nullptr, 400, R"({"field":"date"})"},
          {Kind::Rejected, nullptr, 400, R"({"field":"date"})"}}},
        {"302 without a body",
         302,
         "",
         {{Kind::Rejected, nullptr, 302},
          {Kind::Rejected, nullptr, 302},
          {Kind::Rejected, nullptr, 302},
          {Kind::Rejected, nullptr, 302},
          {Kind::Rejected, nullptr, 302}}},
        {"500 with an error",
         500,
         R"({"error":"e"})",
         {{Kind::Plain, nullptr, 0, nullptr, nullptr, "/api/pos/loc-1/settings 500"},
          {Kind::Plain, nullptr, 0, nullptr, nullptr, "kitchen-plan 500"},
          {Kind::Plain, nullptr, 0, nullptr, nullptr, "sales-invoices 500"},
          {Kind::Plain, nullptr, 0, nullptr, nullptr, "transfers 500"},
          {Kind::Plain, nullptr, 0, nullptr, nullptr, "ai 500"}}},
        {"502 with an HTML page", 502, "<html>bad gateway</html>", {fmt, fmt, fmt, fmt, fmt}},
        {"200 that is not JSON", 200, "ok", {fmt, fmt, fmt, fmt, fmt}},
        {"200 that is not UTF-8", 200, "{\"a\":\"\xff\"}", {fmt, fmt, fmt, fmt, fmt}},
    };
    // Every answer is tried on every column, 15 answers by 5 decoders, so a failure shows whether
    // one decoder or all of them changed.
    for (const Case &c : cases)
        for (size_t i = 0; i < std::size(columns); ++i) {
            const Column &col = columns[i];
            // The answer is good for one call, so it is prepared again for each pair. The method
            // is fixed because all five columns write with POST; a column with another method
            // would need a field for it.
            answerOnce(qs("POST"), qs(col.path), c.status, bytes(c.answer));
            // The label joins both table entries, for instance "302 without a body / transfers",
            // which is the only way to tell the pairs apart in a failure.
            expectOutcome(col.call(api), c.expect[i], std::string(c.label) + " / " + col.name);
        }
}

// One answer, three list reads: the common list read and the two groups' lists.
TEST_F(GroupCalls, ListDecodersSideBySide)
{
    struct Column
    {
        const char *name;
        const char *path;
        std::function<Outcome(const TovuApi &)> call;
    };
    const Column columns[] = {
        {"common list read",
         "/api/pos/loc-1/suppliers",
         [](const TovuApi &a) {
             // Unlike the two calls below, this one goes through the api itself and not through a
             // group client, and its errors name the whole target including the query.
             return outcomeOf(a.suppliers(U));
         }},
        {"sales invoices",
         "/api/pos/loc-1/sales-invoices",
         [](const TovuApi &a) {
             return outcomeOf(SalesInvoicesApi(a).salesInvoices(U));
         }},
        {"transfer items",
         "/api/pos/loc-1/transfers",
         [](const TovuApi &a) {
             return outcomeOf(TransfersApi(a).transferItems(U));
         }},
    };
    struct Case
    {
        const char *label;
        int status;
        const char *answer;
        // Ordered like the columns above: the common read, then sales invoices, then transfer
        // items.
        Expect expect[3];
    };
    // For the two groups this is the result whenever there is no list to read: member missing or
    // null, a bare list, or no body at all. The common read agrees only on the missing and the
    // null member.
    const Expect empty{Kind::Ok, "[]"};
    // A member that is present but is a number, a text or an object is an error and is not read as
    // an empty list.
    const Expect type{Kind::Type};
    // One body holds all three lists under their own names with the ids a, b and c, so a decoder
    // that reads the wrong member is noticed. The common read also accepts a bare list, which the
    // groups turn into []. Without a body it fails, with a format error for 200 and a plain one
    // for 204, where the groups return []. At 404 it gives a plain error with the target and the
    // status, while the groups reject with the text of "error"; at 503 all three are plain.
    const Case cases[] = {
        {"200 with the lists",
         200,
         R"({"suppliers":[{"id":"a"}],"invoices":[{"id":"b"}],"items":[{"id":"c"}]})",
         {{Kind::Ok, R"([{"id":"a"}])"},
          {Kind::Ok, R"([{"id":"b"}])"},
          {Kind::Ok, R"([{"id":"c"}])"}}},
        {"200 with an object without the lists", 200, "{}", {empty, empty, empty}},
        {"200 with the lists null",
         200,
         R"({"suppliers":null,"invoices":null,"items":null})",
         {empty, empty, empty}},
        {"200 with a bare list",
         200,
         R"([{"id":"x"}])",
         {{Kind::Ok, R"([{"id":"x"}])"}, empty, empty}},
        {"200 with lists of the wrong kind",
         200,
         R"({"suppliers":1,"invoices":"x","items":{}})",
         {type, type, type}},
        {"200 without a body", 200, "", {{Kind::Format}, empty, empty}},
        {"204 without a body",
         204,
         "",
         {{Kind::Plain,
           nullptr,
           0,
           nullptr,
           nullptr,
           "/api/pos/loc-1/suppliers?userId=u-owner 204"},
          empty,
          empty}},
        {"404 with message and error",
         404,
         R"({"message":"m","error":"e"})",
         {{Kind::Plain,
           nullptr,
           0,
           nullptr,
           nullptr,
           "/api/pos/loc-1/suppliers?userId=u-owner 404"},
          {Kind::Rejected, nullptr, 404, "e"},
          {Kind::Rejected, nullptr, 404, "e"}}},
        {"503",
         503,
         "",
         {{Kind::Plain,
           nullptr,
           0,
           nullptr,
           nullptr,
           "/api/pos/loc-1/suppliers?userId=u-owner 503"},
          {Kind::Plain, nullptr, 0, nullptr, nullptr, "sales-invoices 503"},
          {Kind::Plain, nullptr, 0, nullptr, nullptr, "transfers 503"}}},
    };
    for (const Case &c : cases)
        for (size_t i = 0; i < std::size(columns); ++i) {
            const Column &col = columns[i];
            // All three columns read with GET, so the method is fixed here as POST is in the test
            // of the writes.
            answerOnce(qs("GET"), qs(col.path), c.status, bytes(c.answer));
            expectOutcome(col.call(api), c.expect[i], std::string(c.label) + " / " + col.name);
        }
}

// Results taken from a single member are stricter than lists. A missing or null list reads as [],
// but a missing, null or list-valued "invoice" or "transfer" is a type error, even though the
// server answered 200.
TEST_F(GroupCalls, MemberResultsOfTheGroupsMustBeObjects)
{
    const struct
    {
        const char *label;
        const char *method;
        const char *path;
        const char *answer;
        std::function<Outcome(const TovuApi &)> call;
    } cases[] = {
        {"invoice detail without invoice",
         "GET",
         "/api/pos/loc-1/sales-invoices",
         "{}",
         [](const TovuApi &a) {
             return outcomeOf(SalesInvoicesApi(a).salesInvoiceDetail(qs("si-1"), U));
         }},
        {"edit answered without invoice",
         "PATCH",
         "/api/pos/loc-1/sales-invoices",
         R"({"ok":true})",
         [](const TovuApi &a) {
             // For a write this means that the call can fail although the server has accepted the
             // change: {"ok":true} is a success elsewhere, but edit must return an invoice.
             return outcomeOf(SalesInvoicesApi(a).editSalesInvoice(
                 qs("si-1"), qs("b"), qs("2026-03-07"), arr("[]"), std::nullopt, U));
         }},
        {"return answered with a null invoice",
         "PATCH",
         "/api/pos/loc-1/sales-invoices",
         R"({"invoice":null})",
         [](const TovuApi &a) {
             return outcomeOf(SalesInvoicesApi(a).returnSalesInvoice(qs("si-1"), arr("[]"), U));
         }},
        {"transfer detail whose transfer is a list",
         "GET",
         "/api/pos/loc-1/transfers",
         R"({"transfer":[]})",
         [](const TovuApi &a) {
             return outcomeOf(TransfersApi(a).transferDetail(qs("tr-1"), U));
         }},
    };
    for (const auto &c : cases) {
        answerOnce(qs(c.method), qs(c.path), 200, bytes(c.answer));
        expectOutcome(c.call(api), {Kind::Type}, c.label);
    }
}

// A 426 raises the update-required flag only through the shared client.
TEST_F(GroupCalls, UpgradeAnswersRaiseTheFlagOnlyThroughTheSharedClient)
{
    const struct
    {
        const char *label;
        const char *method;
        const char *path;
        std::function<Outcome(const TovuApi &)> call;
        // Whether the flag is raised depends on the single call and follows neither the method nor
        // the group: deleting a buyer raises it and deleting a shift does not, creating a shift
        // raises it and changing one does not.
        bool raises;
    } cases[] = {
        {"schedule change",
         "PATCH",
         "/api/pos/loc-1/schedule",
         [](const TovuApi &a) {
             return outcomeOf(OfficeApi(a).updateScheduleShift(
                 U, qs("sh-1"), at5(2026, 3, 2, 9), at5(2026, 3, 2, 18), std::nullopt));
         },
         false},
        {"schedule deletion",
         "DELETE",
         "/api/pos/loc-1/schedule",
         [](const TovuApi &a) {
             return outcomeOf(OfficeApi(a).deleteScheduleShift(U, qs("sh-1")));
         },
         false},
        {"buyer creation",
         "POST",
         "/api/pos/loc-1/buyers",
         [](const TovuApi &a) { return outcomeOf(SalesInvoicesApi(a).createBuyer(obj("{}"), U)); },
         false},
        {"transfer cancel",
         "PATCH",
         "/api/pos/loc-1/transfers",
         [](const TovuApi &a) { return outcomeOf(TransfersApi(a).cancelTransfer(qs("tr-1"), U)); },
         false},
        {"cover upload",
         "POST",
         "/api/pos/loc-1/cover",
         [](const TovuApi &a) { return outcomeAsJson(a.uploadCover("x", qs("c.jpg"), U)); },
         false},
        {"schedule creation",
         "POST",
         "/api/pos/loc-1/schedule",
         [](const TovuApi &a) {
             return outcomeOf(OfficeApi(a).createScheduleShift(
                 U, qs("u-cook"), at5(2026, 3, 2, 9), at5(2026, 3, 2, 18), std::nullopt));
         },
         true},
        {"buyer deletion",
         "DELETE",
         "/api/pos/loc-1/buyers",
         [](const TovuApi &a) {
             return outcomeOf(SalesInvoicesApi(a).deleteBuyer(qs("buy-1"), U));
         },
         true},
        {"transfer list",
         "GET",
         "/api/pos/loc-1/transfers",
         [](const TovuApi &a) { return outcomeOf(TransfersApi(a).transfers(U)); },
         true},
        {"analyst",
         "POST",
         "/api/pos/loc-1/ai",
         [](const TovuApi &a) { return outcomeOf(a.aiAsk(7, qs("ru"), std::nullopt, {}, U)); },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The flag outlives a single call, so it is cleared before each case. Otherwise a case
        // that raised it would make a later case with raises false fail.
        UpdateRequired::resetForTesting();
        answerOnce(qs(c.method), qs(c.path), 426, R"({"error":"update"})");
        const Outcome o = c.call(api);
        // The caller gets the same rejection with status 426 in every case; the flag is the only
        // difference between the two kinds of call.
        EXPECT_EQ(o.kind, Kind::Rejected) << o.describe();
        EXPECT_EQ(o.status, 426);
        EXPECT_EQ(updateRequired().value(), c.raises);
    }
}

// The time-outs that differ from 6 s: each call is told apart from the 6 s calls by a delay
// between the two.
TEST_F(GroupCalls, TimeOutsOfTheGroupsUploadsAndTheAnalyst)
{
    const struct
    {
        const char *label;
        // The scale shortens the waiting: at 0.01 the analyst's 180 s shrink to 1.8 s. Longer
        // time-outs get a smaller scale, and the delay has to be chosen together with it.
        double scale; // of every time-out
        // For the 8 s calls at 0.25 the limits are 1500 ms for 6 s and 2000 ms for 8 s, so 1750
        // lies between. For 30 s at 0.02 they are 120 and 600, with 360 between. At 0.01 the
        // export's 400 is beyond even a scaled 30 s (300) and within its own 900, and the
        // analyst's 1300 is beyond the export's 900 and within its own 1800.
        int delayMs;  // of the answer: beyond 6 s scaled, within the call's own time-out
        const char *method;
        const char *path;
        std::function<Outcome(const TovuApi &)> call;
    } cases[] = {
        {"sales-invoice read, 8 s",
         0.25,
         1750,
         "GET",
         "/api/pos/loc-1/sales-invoices",
         [](const TovuApi &a) {
             return outcomeOf(SalesInvoicesApi(a).salesInvoices(U));
         }},
        {"sales-invoice write, 8 s",
         0.25,
         1750,
         "PATCH",
         "/api/pos/loc-1/sales-invoices",
         [](const TovuApi &a) {
             return outcomeOf(SalesInvoicesApi(a).cancelSalesInvoice(qs("si-1"), U));
         }},
        {"receipt logo upload, 30 s",
         0.02,
         360,
         "POST",
         "/api/pos/loc-1/receipt/logo",
         [](const TovuApi &a) {
             return outcomeOf(a.uploadReceiptLogo("x", qs("l.png"), U));
         }},
        {"floor image upload, 30 s",
         0.02,
         360,
         "POST",
         "/api/pos/loc-1/floor-image",
         [](const TovuApi &a) {
             return outcomeAsJson(a.uploadFloorImage("x", qs("f.png"), U));
         }},
        {"export, 90 s",
         0.01,
         400,
         "GET",
         "/api/pos/loc-1/reports/export",
         [](const TovuApi &a) {
             return outcomeOf(a.reportsXlsx(std::nullopt, std::nullopt, U));
         }},
        {"analyst, 180 s",
         0.01,
         1300,
         "POST",
         "/api/pos/loc-1/ai",
         [](const TovuApi &a) {
             return outcomeOf(a.aiAsk(7, qs("ru"), std::nullopt, {}, U));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The scale is set before the call and stays in force until it is set again, so each case
        // sets its own and the checks after the loop do the same.
        setApiTimeoutScale(c.scale);
        // One body serves all the calls. The analyst needs "text", or it would reject the 200, and
        // the invoice list finds no "invoices" and reads that as an empty list. The fault applies
        // once, so it cannot delay the next case.
        server.http().setFault(
            qs(c.method),
            qs(c.path),
            standin::Fault{.status = 200,
                           .delayMs = c.delayMs,
                           .body = QByteArray(R"({"text":"t","url":"u","image":"i"})"),
                           .times = 1});
        const Outcome o = c.call(api);
        EXPECT_EQ(o.kind, Kind::Ok) << o.describe();
    }
    // The same delays fail a call with the 6 s time-out.
    setApiTimeoutScale(0.25);
    // At 0.25 the 6 s limit is 1500 ms, so the 1750 ms that both 8 s calls survived is too long
    // for the supplier list.
    server.http().setFault(
        qs("GET"), qs("/api/pos/loc-1/suppliers"), standin::Fault{.delayMs = 1750, .times = 1});
    EXPECT_EQ(outcomeOf(api.suppliers(U)).kind, Kind::Timeout);
    setApiTimeoutScale(0.01);
    // At 0.01 a 6 s limit is only 60 ms, far below this delay. The scale set just above holds for
    // the remaining checks of the test.
    server.http().setFault(
        qs("POST"), qs("/api/pos/loc-1/cover"), standin::Fault{.delayMs = 360, .times = 1});
    EXPECT_EQ(outcomeAsJson(api.uploadCover("x", qs("c.jpg"), U)).kind, Kind::Timeout);
    // This is the delay the analyst passed at the same scale. The export's 90 s shrink to 900 ms,
    // so 1300 ms is too long for it, which sets the two long time-outs apart.
    server.http().setFault(qs("GET"),
                           qs("/api/pos/loc-1/reports/export"),
                           standin::Fault{.delayMs = 1300, .times = 1});
    EXPECT_EQ(outcomeOf(api.reportsXlsx(std::nullopt, std::nullopt, U)).kind, Kind::Timeout);
    // The analyst's own 180 s runs out too.
    server.http().setFault(
        qs("POST"), qs("/api/pos/loc-1/ai"), standin::Fault{.delayMs = 2200, .times = 1});
    // At 0.01 the 180 s become 1800 ms, and the answer comes after 2200. With the 1300 ms that
    // passed in the loop, the analyst's limit is bounded from both sides.
    EXPECT_EQ(outcomeOf(api.aiAsk(7, qs("ru"), std::nullopt, {}, U)).kind, Kind::Timeout);
}

} // namespace tovu::test
