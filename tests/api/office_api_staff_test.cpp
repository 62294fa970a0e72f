// The staff, messages, finance and reports calls, with the file exports and the sales analyst.

#include "api/office_api_test_support.h"

namespace tovu::test {

namespace {
// A two-turn conversation, one user turn and one assistant turn, handed to both aiAsk rows. Only
// the row that also asks a question expects these turns in its request body, so the pair shows
// when the history is sent and when it is dropped.
const char *const History
    = R"([{"role":"user","content":"Итоги недели"},{"role":"assistant","content":"Рост 8 %"}])";
} // namespace

// Builds the table that OfficeWalk::walk runs for this group. The operation names also feed the
// check that each operation has a row, where they are gathered into a set, so an operation may
// have several rows for its different argument shapes. A name that the operation table does not
// know fails that check.
std::vector<OfficeRow> staffFinanceRows()
{
    // A row reads in this order: operation, family, call, method, raw path with its query,
    // expected request body, the server's answer, and the expected result as JSON text. A null
    // body means the request must carry none, and a null result is compared as JSON null. The
    // family decides which extra answers walk tries and what they must turn into.
    return {
        // Staff, positions and payroll
        {"staffRoster",
         Fam::ObjectRead,
         [](const TovuApi &a) { return outcomeOf(a.staffRoster(U)); },
         "GET",
         "/api/pos/loc-1/staff?userId=u-owner",
         nullptr,
         R"({"staff":[]})",
         R"({"staff":[]})"},
        {"createStaff",
         Fam::Write,
         [](const TovuApi &a) {
             // The call puts userId in front of the fields it was given. The walk compares bodies
             // as text, so this key order is part of what is checked. The result is the object
             // inside "staff", not the whole answer.
             return outcomeOf(a.createStaff(obj(R"({"name":"Нодира","pin":"7777"})"), U));
         },
         "POST",
         "/api/pos/loc-1/staff",
         R"({"userId":"u-owner","name":"Нодира","pin":"7777"})",
         R"({"staff":{"id":"u-7"}})",
         R"({"id":"u-7"})"},
        {"updateStaff",
         Fam::Write,
         [](const TovuApi &a) {
             // The id travels inside the fields and ends up in the body, so the path has no id,
             // unlike the delete calls, which put it in the query.
             return outcomeOf(a.updateStaff(obj(R"({"id":"u-7","active":false})"), U));
         },
         "PATCH",
         "/api/pos/loc-1/staff",
         R"({"userId":"u-owner","id":"u-7","active":false})",
         R"({"staff":{"id":"u-7","active":false}})",
         R"({"id":"u-7","active":false})"},
        {"positionsData",
         Fam::ObjectRead,
         [](const TovuApi &a) { return outcomeOf(a.positionsData(U)); },
         "GET",
         "/api/pos/loc-1/positions?userId=u-owner",
         nullptr,
         R"({"positions":[]})",
         R"({"positions":[]})"},
        {"createPosition",
         Fam::Write,
         [](const TovuApi &a) {
             // Here the wrapper to be removed is "position": the answer
             // {"position":{"id":"pos-9"}} must come back as {"id":"pos-9"}.
             return outcomeOf(a.createPosition(obj(R"({"name":"Бариста"})"), U));
         },
         "POST",
         "/api/pos/loc-1/positions",
         R"({"userId":"u-owner","name":"Бариста"})",
         R"({"position":{"id":"pos-9"}})",
         R"({"id":"pos-9"})"},
        {"updatePosition",
         Fam::Write,
         [](const TovuApi &a) {
             // Nested values such as the permissions array must pass through unchanged, and only
             // the fields given are sent: the name is absent from this body.
             return outcomeOf(
                 a.updatePosition(obj(R"({"id":"pos-9","permissions":["order.pay"]})"), U));
         },
         "PATCH",
         "/api/pos/loc-1/positions",
         R"({"userId":"u-owner","id":"pos-9","permissions":["order.pay"]})",
         R"({"position":{"id":"pos-9"}})",
         R"({"id":"pos-9"})"},
        {"deletePosition",
         Fam::Delete,
         [](const TovuApi &a) { return outcomeOf(a.deletePosition(qs("pos-9"), U)); },
         "DELETE",
         "/api/pos/loc-1/positions?id=pos-9&userId=u-owner",
         nullptr,
         "",
         nullptr},
        {"payroll",
         Fam::ObjectRead,
         [](const TovuApi &a) { return outcomeOf(a.payroll(qs("2026-03"), U)); },
         "GET",
         "/api/pos/loc-1/payroll?userId=u-owner&month=2026-03",
         nullptr,
         R"({"rows":[],"entries":[]})",
         R"({"rows":[],"entries":[]})"},
        // An empty note goes as null.
        {"createPayrollEntry",
         Fam::Write,
         [](const TovuApi &a) {
             // The false flag is written out as well, so this body has the same set of keys as one
             // with a note and a true flag.
             return outcomeOf(a.createPayrollEntry(
                 qs("u-cashier"), qs("bonus"), 50000000, qs("2026-03"), qs(""), false, U));
         },
         "POST",
         "/api/pos/loc-1/payroll",
         R"({"userId":"u-owner","employeeId":"u-cashier","kind":"bonus","amount":50000000,)"
         R"("periodMonth":"2026-03","note":null,"fromCash":false})",
         R"({"entry":{"id":"pay-2"}})",
         R"({"id":"pay-2"})"},
        {"createPayrollEntry",
         Fam::Write,
         [](const TovuApi &a) {
             // The counterpart with a real note and a true flag: the note text replaces the null
             // and the key order stays the same.
             return outcomeOf(a.createPayrollEntry(
                 qs("u-cook"), qs("advance"), 10000000, qs("2026-03"), qs("Аванс"), true, U));
         },
         "POST",
         "/api/pos/loc-1/payroll",
         R"({"userId":"u-owner","employeeId":"u-cook","kind":"advance","amount":10000000,)"
         R"("periodMonth":"2026-03","note":"Аванс","fromCash":true})",
         R"({"entry":{"id":"pay-3"}})",
         R"({"id":"pay-3"})"},
        {"deletePayrollEntry",
         Fam::Delete,
         [](const TovuApi &a) { return outcomeOf(a.deletePayrollEntry(qs("pay-3"), U)); },
         "DELETE",
         "/api/pos/loc-1/payroll?id=pay-3&userId=u-owner",
         nullptr,
         "",
         nullptr},

        // Messages
        {"officeMessages",
         Fam::ObjectRead,
         [](const TovuApi &a) { return outcomeOf(a.officeMessages(U)); },
         "GET",
         "/api/pos/loc-1/messages/office?userId=u-owner",
         nullptr,
         R"({"messages":[]})",
         R"({"messages":[]})"},
        {"sendOfficeMessage",
         Fam::Write,
         [](const TovuApi &a) {
             // A message without a location sends locationId as null and does not leave the key
             // out. The answer has no wrapper to remove, so it comes back whole.
             return outcomeOf(
                 a.sendOfficeMessage(qs("Собрание"), qs("Завтра в 9:00"), true, std::nullopt, U));
         },
         "POST",
         "/api/pos/loc-1/messages/office",
         R"({"userId":"u-owner","title":"Собрание","body":"Завтра в 9:00","important":true,"locationId":null})",
         R"({"ok":true})",
         R"({"ok":true})"},
        {"sendOfficeMessage",
         Fam::Write,
         [](const TovuApi &a) {
             // The location in the body is the one given, loc-2, while the path keeps loc-1 from
             // the api object. The empty answer shows that a write answered with 200 and no body
             // yields an empty object, not an error.
             return outcomeOf(a.sendOfficeMessage(qs("Смена"), qs("—"), false, qs("loc-2"), U));
         },
         "POST",
         "/api/pos/loc-1/messages/office",
         R"({"userId":"u-owner","title":"Смена","body":"—","important":false,"locationId":"loc-2"})",
         "",
         "{}"},
        {"deleteOfficeMessage",
         Fam::Delete,
         [](const TovuApi &a) { return outcomeOf(a.deleteOfficeMessage(qs("msg-1"), U)); },
         "DELETE",
         "/api/pos/loc-1/messages/office?id=msg-1&userId=u-owner",
         nullptr,
         "",
         nullptr},
        {"fetchMessages",
         Fam::ListRead,
         [](const TovuApi &a) { return outcomeOf(a.fetchMessages(U)); },
         "GET",
         "/api/pos/loc-1/messages?userId=u-owner",
         nullptr,
         R"({"messages":[{"id":"msg-1"}]})",
         R"([{"id":"msg-1"}])"},
        {"fetchMessages",
         Fam::ListRead,
         [](const TovuApi &a) { return outcomeOf(a.fetchMessages()); },
         "GET",
         "/api/pos/loc-1/messages",
         nullptr,
         R"({"messages":[]})",
         "[]"},
        {"markMessagesRead",
         Fam::Write,
         [](const TovuApi &a) {
             // The ids go as one JSON array in the order given, so two messages take a single
             // request.
             return outcomeOf(a.markMessagesRead({qs("msg-1"), qs("msg-2")}, U));
         },
         "POST",
         "/api/pos/loc-1/messages/read",
         R"({"userId":"u-owner","ids":["msg-1","msg-2"]})",
         R"({"ok":true})",
         R"({"ok":true})"},

        // Expenses, accountant export, audit log
        {"expenses",
         Fam::ListRead,
         [](const TovuApi &a) { return outcomeOf(a.expenses(U)); },
         "GET",
         "/api/pos/loc-1/expenses?userId=u-owner",
         nullptr,
         R"({"expenses":[{"id":"exp-1"}]})",
         R"([{"id":"exp-1"}])"},
        {"createExpense",
         Fam::Write,
         [](const TovuApi &a) {
             // The date is a text inside the fields and is sent as it stands. It gets no
             // conversion to UTC, unlike the periods given as date-times in the audit log and
             // report rows.
             return outcomeOf(a.createExpense(
                 obj(R"({"category":"rent","amount":800000000,"date":"2026-03-01T10:00:00"})"), U));
         },
         "POST",
         "/api/pos/loc-1/expenses",
         R"({"userId":"u-owner","category":"rent","amount":800000000,"date":"2026-03-01T10:00:00"})",
         R"({"expense":{"id":"exp-3"}})",
         R"({"id":"exp-3"})"},
        {"updateExpense",
         Fam::Write,
         [](const TovuApi &a) {
             // A partial change: only id and amount are sent, and the object inside "expense" is
             // the result.
             return outcomeOf(a.updateExpense(obj(R"({"id":"exp-3","amount":1})"), U));
         },
         "PATCH",
         "/api/pos/loc-1/expenses",
         R"({"userId":"u-owner","id":"exp-3","amount":1})",
         R"({"expense":{"id":"exp-3","amount":1}})",
         R"({"id":"exp-3","amount":1})"},
        {"deleteExpense",
         Fam::Delete,
         [](const TovuApi &a) { return outcomeOf(a.deleteExpense(qs("exp-3"), U)); },
         "DELETE",
         "/api/pos/loc-1/expenses?id=exp-3&userId=u-owner",
         nullptr,
         "",
         nullptr},
        {"accountantExportMeta",
         Fam::ObjectRead,
         [](const TovuApi &a) { return outcomeOf(a.accountantExportMeta(U)); },
         "GET",
         "/api/pos/loc-1/accountant-export?userId=u-owner&meta=1",
         nullptr,
         R"({"sheets":["sales"]})",
         R"({"sheets":["sales"]})"},
        {"accountantExport",
         Fam::Bytes,
         [](const TovuApi &a) {
             // Without a sheet the query ends at the location, and neither format nor sheet is
             // sent. The answer is a file body, so the result is the bytes themselves, shown here
             // as a JSON text.
             return outcomeOf(a.accountantExport(
                 qs("2026-03-01"), qs("2026-03-31"), qs("loc-1"), std::nullopt, U));
         },
         "GET",
         "/api/pos/loc-1/"
         "accountant-export?userId=u-owner&from=2026-03-01&to=2026-03-31&location=loc-1",
         nullptr,
         "PK workbook",
         R"("PK workbook")"},
        {"accountantExport",
         Fam::Bytes,
         [](const TovuApi &a) {
             // Naming a sheet adds format=csv and then the sheet. The dates are passed on as
             // written, here with dots, and the blanks in the location become '+'.
             return outcomeOf(a.accountantExport(
                 qs("01.03.2026"), qs("31.03.2026"), qs("all locations"), qs("sales"), U));
         },
         "GET",
         "/api/pos/loc-1/accountant-export?userId=u-owner&from=01.03.2026&to=31.03.2026"
         "&location=all+locations&format=csv&sheet=sales",
         nullptr,
         "day;sum",
         R"("day;sum")"},
        {"auditLog",
         Fam::ObjectRead,
         [](const TovuApi &a) {
             // The start has no end beside it, so it is left out and only the page is sent.
             return outcomeOf(a.auditLog(at5(2026, 3, 1, 0), std::nullopt, 2, U));
         },
         "GET",
         "/api/pos/loc-1/audit-log?userId=u-owner&page=2",
         nullptr,
         R"({"entries":[]})",
         R"({"entries":[]})"},
        {"auditLog",
         Fam::ObjectRead,
         [](const TovuApi &a) {
             // With both ends given the period follows the page. The times are five hours ahead of
             // UTC, so midnight on 1 March becomes 19:00 on 28 February, and the colons are
             // encoded as %3A.
             return outcomeOf(a.auditLog(at5(2026, 3, 1, 0), at5(2026, 3, 2, 0), 1, U));
         },
         "GET",
         "/api/pos/loc-1/audit-log?userId=u-owner&page=1&from=2026-02-28T19%3A00%3A00.000Z"
         "&to=2026-03-01T19%3A00%3A00.000Z",
         nullptr,
         R"({"entries":[]})",
         R"({"entries":[]})"},

        // Reports, shifts, sales analyst, customers
        {"reports",
         Fam::ObjectRead,
         [](const TovuApi &a) { return outcomeOf(a.reports(std::nullopt, std::nullopt, U)); },
         "GET",
         "/api/pos/loc-1/reports?userId=u-owner",
         nullptr,
         R"({"revenue":1845000000})",
         R"({"revenue":1845000000})"},
        {"reports",
         Fam::ObjectRead,
         [](const TovuApi &a) {
             // Both ends are shifted to UTC: midnight on 8 March goes out as 19:00 on 7 March. The
             // row above leaves both out and expects no period in the query.
             return outcomeOf(a.reports(at5(2026, 3, 1, 0), at5(2026, 3, 8, 0), U));
         },
         "GET",
         "/api/pos/loc-1/reports?userId=u-owner&from=2026-02-28T19%3A00%3A00.000Z"
         "&to=2026-03-07T19%3A00%3A00.000Z",
         nullptr,
         R"({"revenue":1})",
         R"({"revenue":1})"},
        {"reportsXlsx",
         Fam::Bytes,
         [](const TovuApi &a) {
             // The export takes the same period, encoded in the same way as for the report itself,
             // but its answer is returned as bytes and is not parsed as JSON.
             return outcomeOf(a.reportsXlsx(at5(2026, 3, 1, 0), at5(2026, 3, 8, 0), U));
         },
         "GET",
         "/api/pos/loc-1/reports/export?userId=u-owner&from=2026-02-28T19%3A00%3A00.000Z"
         "&to=2026-03-07T19%3A00%3A00.000Z",
         nullptr,
         "PK",
         R"("PK")"},
        {"reportsXlsx",
         Fam::Bytes,
         [](const TovuApi &a) {
             // An end without a start is dropped too, so half a period has the same request as no
             // period.
             return outcomeOf(a.reportsXlsx(std::nullopt, at5(2026, 3, 8, 0), U));
         },
         "GET",
         "/api/pos/loc-1/reports/export?userId=u-owner",
         nullptr,
         "PK",
         R"("PK")"},
        {"reportsXlsx",
         Fam::Bytes,
         [](const TovuApi &a) {
             // The locale is an optional last argument. When it is given it is added to the query;
             // the two rows above leave it out and expect no locale there.
             return outcomeOf(a.reportsXlsx(std::nullopt, std::nullopt, U, QStringLiteral("en")));
         },
         "GET",
         "/api/pos/loc-1/reports/export?userId=u-owner&locale=en",
         nullptr,
         "PK",
         R"("PK")"},
        {"closeDay",
         Fam::Write,
         [](const TovuApi &a) { return outcomeOf(a.closeDay(qs("2026-03-06"), U)); },
         "POST",
         "/api/pos/loc-1/shift-acceptance",
         R"({"userId":"u-owner","action":"close_day","businessDate":"2026-03-06"})",
         R"({"ok":true})",
         R"({"ok":true})"},
        {"acceptShift",
         Fam::Write,
         [](const TovuApi &a) { return outcomeOf(a.acceptShift(qs("shift-1"), 980000000, U)); },
         "POST",
         "/api/pos/loc-1/shift-acceptance",
         R"({"userId":"u-owner","action":"accept","shiftId":"shift-1","recountedCash":980000000})",
         R"({"ok":true})",
         R"({"ok":true})"},
        // The opening summary carries no history, even when one is passed.
        {"aiAsk",
         Fam::Analyst,
         [](const TovuApi &a) {
             // The missing question is what makes this the opening summary: the body stops at the
             // locale, with neither a question nor a history key.
             return outcomeOf(a.aiAsk(30, qs("ru"), std::nullopt, arr(History), U));
         },
         "POST",
         "/api/pos/loc-1/ai",
         R"({"userId":"u-owner","periodDays":30,"locale":"ru"})",
         R"({"text":"Итоги: рост 8 %"})",
         R"("Итоги: рост 8 %")"},
        {"aiAsk",
         Fam::Analyst,
         [](const TovuApi &a) {
             // With a question the body gains the question and then the history, in that order.
             // The result is the bare text from "text", not the answer object.
             return outcomeOf(a.aiAsk(7, qs("uz"), qs("Что продаётся лучше?"), arr(History), U));
         },
         "POST",
         "/api/pos/loc-1/ai",
         R"({"userId":"u-owner","periodDays":7,"locale":"uz","question":"Что продаётся лучше?",)"
         R"("history":[{"role":"user","content":"Итоги недели"},{"role":"assistant","content":"Рост 8 %"}]})",
         R"({"text":"Капучино"})",
         R"("Капучино")"},
        {"fetchCustomers",
         Fam::ObjectRead,
         [](const TovuApi &a) { return outcomeOf(a.fetchCustomers(U)); },
         "GET",
         "/api/pos/loc-1/customers?userId=u-owner&query=",
         nullptr,
         R"({"customers":[]})",
         R"({"customers":[]})"},
    };
}

// Adds an api object to the shared walk fixture for the tests that make their calls directly.
// Google Test builds a new fixture for each test, so the tests of this class do not share this
// object.
class StaffFinanceCalls : public OfficeWalk
{
protected:
    // Its location must match the /api/pos/loc-1/ paths for which the tests set up answers. The
    // table rows do not use it, because walk passes them an api object of its own.
    TovuApi api{QStringLiteral("loc-1")};
};

// The table test of this group: request, result and error mapping for each row.
TEST_F(StaffFinanceCalls, EveryCallSendsItsRequestAndMapsItsAnswer)
{
    walk(staffFinanceRows());
}

// Server-built files come back byte for byte, NUL bytes and bytes that are not UTF-8 included.
TEST_F(StaffFinanceCalls, ExportsArriveByteExact)
{
    // The length is passed explicitly because the literal holds NUL bytes. Taken as a plain C
    // string it would end after five bytes, at the first NUL, instead of ten.
    QByteArray fixture("PK\x03\x04\x14\0\0\0\x08\0", 10);
    // Appends each possible byte value once, so a conversion that alters any single value shows up
    // in the comparison.
    for (int i = 0; i < 256; ++i)
        fixture += char(i);
    // Ends with a line break, a NUL and two bytes that are not valid UTF-8, to catch trimming,
    // newline changes or a detour through text. The whole body is 10 + 256 + 5 = 271 bytes.
    fixture += QByteArray("\r\n\0\xff\xfe", 5);
    // The fault replaces the server's own answer with the raw body. The path is given without its
    // query, and times = 1 limits it to one request, so the later calls to this path get the
    // answers set up for them.
    server.http().setFault(qs("GET"),
                           qs("/api/pos/loc-1/reports/export"),
                           standin::Fault{.status = 200, .body = fixture, .times = 1});
    // Compares the byte arrays directly, since the fixture cannot be written as the JSON text that
    // expectOutcome is given elsewhere.
    EXPECT_EQ(test::await(api.reportsXlsx(std::nullopt, std::nullopt, U)), fixture);
    server.http().setFault(qs("GET"),
                           qs("/api/pos/loc-1/accountant-export"),
                           standin::Fault{.status = 200, .body = fixture, .times = 1});
    // The range texts "a" and "b" are no dates, yet the file still arrives: the call does not
    // check the form of what it passes on.
    EXPECT_EQ(test::await(api.accountantExport(qs("a"), qs("b"), qs("loc-1"), std::nullopt, U)),
              fixture);

    // A refusal of a file read is read leniently: a body that is not JSON gives no text.
    answerOnce(qs("GET"), qs("/api/pos/loc-1/reports/export"), 403, "<html>denied</html>");
    // The status 403 is kept, while text and code stay unset, so the HTML is never passed on as a
    // message.
    expectOutcome(outcomeOf(api.reportsXlsx(std::nullopt, std::nullopt, U)),
                  {Kind::Rejected, nullptr, 403},
                  "refusal that is not JSON");
    answerOnce(qs("GET"), qs("/api/pos/loc-1/reports/export"), 200, "");
    // A success without a body is a valid file of zero bytes. Write calls differ here: they turn
    // an empty body into an empty object.
    expectOutcome(outcomeOf(api.reportsXlsx(std::nullopt, std::nullopt, U)),
                  {Kind::Ok, R"("")"},
                  "an empty file");
}

// A 200 is not enough for aiAsk: the answer must hold a "text" member that is a JSON string.
// Otherwise the call is rejected with the status it received.
TEST_F(StaffFinanceCalls, TheAnalystNeedsATextAnswer)
{
    // The expected outcome lists kind, result, status, error text and code. The number case also
    // carries an "error", which must surface as the text even though the status is 200. In the 429
    // case "error" wins over "message", so the text is "limit" and not "m". An empty string still
    // counts as an answer.
    const struct
    {
        const char *label;
        int status;
        const char *answer;
        Expect expect;
    } cases[] = {
        {"text null", 200, R"({"text":null})", {Kind::Rejected, nullptr, 200}},
        {"text a number", 200, R"({"text":5,"error":"e"})", {Kind::Rejected, nullptr, 200, "e"}},
        {"no body", 200, "", {Kind::Rejected, nullptr, 200}},
        {"refused with a code",
         429,
         R"({"message":"m","error":"limit","code":"ai_limit"})",
         {Kind::Rejected, nullptr, 429, "limit", "ai_limit"}},
        {"an empty text is a text", 200, R"({"text":""})", {Kind::Ok, R"("")"}},
    };
    for (const auto &c : cases) {
        // Each pass sets up one answer and makes one call, so a case cannot pick up the answer
        // meant for its neighbour.
        answerOnce(qs("POST"), qs("/api/pos/loc-1/ai"), c.status, bytes(c.answer));
        // A question with an empty history is enough here, because only the mapping of the answer
        // is under test.
        expectOutcome(outcomeOf(api.aiAsk(30, qs("ru"), qs("?"), {}, U)), c.expect, c.label);
    }
}

} // namespace tovu::test
