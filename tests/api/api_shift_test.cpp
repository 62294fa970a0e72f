// The till-side calls for shifts and cash, staff time, reservations, customers, the stop list and
// help: what each sends, how each family maps its answers, and the stand-in end to end.

#include "api/api_test_fixture.h"

using namespace tovu;
using namespace tovu::test;
using boost::json::array;
using boost::json::object;
using tovu::standin::Fault;

namespace {

// Builds the body of one cash operation. The clientUuid is the part that marks a repeat: posting
// the same one twice must store one operation. The note and user are fixed, and Requests expects
// the members in this order.
object cashOp(const char *clientUuid, const char *type, qint64 amount)
{
    return object{{"clientUuid", clientUuid},
                  {"type", type},
                  {"amount", amount},
                  {"note", nullptr},
                  {"userId", "u-cashier"}};
}

// GoogleTest builds a new fixture object for each test, so each test gets its own api. Calls
// written as TovuApi::... are static and do not use this object, so they carry no location from
// it.
class ShiftCalls : public ApiFixture
{
protected:
    // The loc-1 in the expected queries and bodies below comes from here and not from the
    // arguments of the calls.
    TovuApi api{QStringLiteral("loc-1")};
};

} // namespace

TEST_F(ShiftCalls, Requests)
{
    // Built as local times, and the expected bodies carry the same clock time with no zone suffix,
    // so the expected text does not depend on the machine's zone.
    const QDateTime in(QDate(2026, 3, 7), QTime(9, 0), Qt::LocalTime);
    // The 5 milliseconds check the padding: they must be written as .005.
    const QDateTime out(QDate(2026, 3, 7), QTime(18, 30, 15, 5), Qt::LocalTime);
    // Each row gives a name, the method, the route pattern, the answer to serve, the call, and
    // then the expected target and body. A nullptr body belongs to a call that sends none. The
    // served answer has to suit what the call reads: a list for list calls, an id for holds and
    // banquets.
    const RequestCase cases[] = {
        {"open shift",
         "GET",
         "/api/shifts",
         "{}",
         [](const TovuApi &a) { return outcomeOf(a.fetchOpenShift()); },
         "/api/shifts?locationId=loc-1",
         nullptr},
        {"open a shift",
         "POST",
         "/api/shifts",
         R"({"id":"sh-1"})",
         [](const TovuApi &a) {
             // The call takes the cash first and the user second, while the body has them the
             // other way round after the location.
             return outcomeOf(a.openShift(50000, QStringLiteral("u-cashier")));
         },
         "/api/shifts",
         R"({"locationId":"loc-1","openedById":"u-cashier","openingCash":50000})"},
        {"close a shift",
         "PATCH",
         "/api/shifts",
         "{}",
         [](const TovuApi &a) {
             // Closing uses the same path as opening; the shift is named in the body, and no
             // location is sent.
             return outcomeOf(
                 a.closeShift(QStringLiteral("sh-1"), 70000, QStringLiteral("u-manager")));
         },
         "/api/shifts",
         R"({"shiftId":"sh-1","closedById":"u-manager","countedCash":70000})"},
        {"X report",
         "GET",
         "/api/shifts/:shiftId/xreport",
         "{}",
         [](const TovuApi &a) {
             // The shift goes into the path and the user who asks into the query.
             return outcomeOf(a.xReport(QStringLiteral("sh-1"), QStringLiteral("u-1")));
         },
         "/api/shifts/sh-1/xreport?userId=u-1",
         nullptr},
        {"shift orders",
         "GET",
         "/api/shifts/:shiftId/orders",
         "[]",
         [](const TovuApi &a) {
             // Built like the X report, but the answer is a list.
             return outcomeOf(a.shiftOrders(QStringLiteral("sh-1"), QStringLiteral("u-1")));
         },
         "/api/shifts/sh-1/orders?userId=u-1",
         nullptr},
        {"shift history",
         "GET",
         "/api/shifts/history",
         "[]",
         [](const TovuApi &a) { return outcomeOf(a.shiftHistory(QStringLiteral("u-1"))); },
         "/api/shifts/history?locationId=loc-1&userId=u-1",
         nullptr},
        {"cash operation",
         "POST",
         "/api/shifts/:shiftId/cash",
         "",
         [](const TovuApi &) {
             // The body is sent as the caller built it, and the served answer is empty because a
             // successful cash post does not read one.
             return outcomeOf(
                 TovuApi::postCashOp(QStringLiteral("sh-1"), cashOp("c-1", "deposit", 100)));
         },
         "/api/shifts/sh-1/cash",
         R"({"clientUuid":"c-1","type":"deposit","amount":100,"note":null,"userId":"u-cashier"})"},
        {"receipt cashier candidates",
         "GET",
         "/api/shifts/:shiftId/receipt-cashier",
         "{}",
         [](const TovuApi &a) {
             // Reading the candidates and choosing one share a path; only the method tells them
             // apart.
             return outcomeOf(
                 a.receiptCashierCandidates(QStringLiteral("sh-1"), QStringLiteral("u-1")));
         },
         "/api/shifts/sh-1/receipt-cashier?userId=u-1",
         nullptr},
        {"receipt cashier, none",
         "PATCH",
         "/api/shifts/:shiftId/receipt-cashier",
         "{}",
         [](const TovuApi &a) {
             // With no cashier chosen, cashierId is sent as an explicit null rather than left out.
             // The last argument is the acting user and comes first in the body.
             return outcomeOf(a.setReceiptCashier(QStringLiteral("sh-1"),
                                                  std::nullopt,
                                                  QStringLiteral("opener"),
                                                  QStringLiteral("u-1")));
         },
         "/api/shifts/sh-1/receipt-cashier",
         R"({"userId":"u-1","mode":"opener","cashierId":null})"},
        {"receipt cashier, a user",
         "PATCH",
         "/api/shifts/:shiftId/receipt-cashier",
         "{}",
         [](const TovuApi &a) {
             // Two users are involved: u-9 is the chosen cashier and goes to cashierId, u-1 makes
             // the change and goes to userId. Both are plain strings, so swapped arguments would
             // compile.
             return outcomeOf(a.setReceiptCashier(QStringLiteral("sh-1"),
                                                  QStringLiteral("u-9"),
                                                  QStringLiteral("user"),
                                                  QStringLiteral("u-1")));
         },
         "/api/shifts/sh-1/receipt-cashier",
         R"({"userId":"u-1","mode":"user","cashierId":"u-9"})"},
        {"personal summary",
         "GET",
         "/api/staff/summary",
         "{}",
         [](const TovuApi &a) { return outcomeOf(a.personalSummary(QStringLiteral("u-1"))); },
         "/api/staff/summary?userId=u-1&locationId=loc-1&period=today",
         nullptr},
        {"personal summary of a week",
         "GET",
         "/api/staff/summary",
         "{}",
         [](const TovuApi &a) {
             // The second argument replaces the period; the row above leaves it out and gets
             // today.
             return outcomeOf(a.personalSummary(QStringLiteral("u-1"), QStringLiteral("week")));
         },
         "/api/staff/summary?userId=u-1&locationId=loc-1&period=week",
         nullptr},
        {"clock in",
         "POST",
         "/api/staff/clock-in",
         "{}",
         [](const TovuApi &a) { return outcomeOf(a.clockIn(QStringLiteral("u-1"))); },
         "/api/staff/clock-in",
         R"({"userId":"u-1","locationId":"loc-1"})"},
        {"clock out",
         "POST",
         "/api/staff/clock-out",
         "{}",
         [](const TovuApi &a) { return outcomeOf(a.clockOut(QStringLiteral("u-1"))); },
         "/api/staff/clock-out",
         R"({"userId":"u-1"})"},
        {"attendance of a day",
         "GET",
         "/api/staff/attendance",
         "[]",
         [](const TovuApi &a) {
             // The acting user is the first argument but the last query parameter, under the name
             // actorUserId.
             return outcomeOf(
                 a.fetchAttendance(QStringLiteral("u-manager"), QStringLiteral("2026-03-07")));
         },
         "/api/staff/attendance?locationId=loc-1&day=2026-03-07&actorUserId=u-manager",
         nullptr},
        {"add attendance, still clocked in",
         "POST",
         "/api/staff/attendance",
         "{}",
         [in](const TovuApi &a) {
             // An empty clock-out leaves the key out of the body altogether; it is not sent as
             // null. Editing treats an empty clock-out differently, as the rows further down show.
             return outcomeOf(a.addAttendance(
                 QStringLiteral("u-manager"), in, std::nullopt, QStringLiteral("u-1")));
         },
         "/api/staff/attendance",
         R"({"actorUserId":"u-manager","userId":"u-1","locationId":"loc-1","clockedInAt":"2026-03-07T09:00:00.000"})"},
        {"add attendance",
         "POST",
         "/api/staff/attendance",
         "{}",
         [in, out](const TovuApi &a) {
             // Same call with a clock-out: the key is added after the clock-in. The person
             // concerned is the last argument, and the acting manager the first.
             return outcomeOf(
                 a.addAttendance(QStringLiteral("u-manager"), in, out, QStringLiteral("u-1")));
         },
         "/api/staff/attendance",
         R"({"actorUserId":"u-manager","userId":"u-1","locationId":"loc-1","clockedInAt":"2026-03-07T09:00:00.000","clockedOutAt":"2026-03-07T18:30:15.005"})"},
        {"edit attendance, clock-out not passed",
         "PATCH",
         "/api/staff/attendance",
         "{}",
         [in](const TovuApi &a) {
             // The clock-out argument is left off, so the body does not mention it. That is how an
             // edit changes the clock-in alone.
             return outcomeOf(
                 a.editAttendance(QStringLiteral("u-manager"), QStringLiteral("att-1"), in));
         },
         "/api/staff/attendance",
         R"({"actorUserId":"u-manager","id":"att-1","clockedInAt":"2026-03-07T09:00:00.000"})"},
        {"edit attendance, clock-out cleared",
         "PATCH",
         "/api/staff/attendance",
         "{}",
         [](const TovuApi &a) {
             // Clearing needs an empty optional that is spelled with its type: the clock-out is
             // then passed but empty, and null is sent. Leaving the argument off, as in the row
             // above, sends no key at all. The empty clock-in just before it also sends no key.
             return outcomeOf(a.editAttendance(QStringLiteral("u-manager"),
                                               QStringLiteral("att-1"),
                                               std::nullopt,
                                               std::optional<QDateTime>()));
         },
         "/api/staff/attendance",
         R"({"actorUserId":"u-manager","id":"att-1","clockedOutAt":null})"},
        {"edit attendance, clock-out set",
         "PATCH",
         "/api/staff/attendance",
         "{}",
         [out](const TovuApi &a) {
             // The third form of the clock-out: a time is passed and written. The clock-in is
             // empty and stays out of the body, so the three rows cover not passed, cleared and
             // set.
             return outcomeOf(a.editAttendance(QStringLiteral("u-manager"),
                                               QStringLiteral("att-1"),
                                               std::nullopt,
                                               std::optional<QDateTime>(out)));
         },
         "/api/staff/attendance",
         R"({"actorUserId":"u-manager","id":"att-1","clockedOutAt":"2026-03-07T18:30:15.005"})"},
        {"delete attendance",
         "DELETE",
         "/api/staff/attendance",
         "",
         [](const TovuApi &a) {
             // A delete has no body, so both the record and the acting user travel in the query.
             return outcomeOf(
                 a.deleteAttendance(QStringLiteral("u-manager"), QStringLiteral("att-1")));
         },
         "/api/staff/attendance?id=att-1&actorUserId=u-manager",
         nullptr},
        {"reservations",
         "GET",
         "/api/reservations",
         "[]",
         [](const TovuApi &a) { return outcomeOf(a.fetchReservations()); },
         "/api/reservations?locationId=loc-1",
         nullptr},
        {"banquets",
         "GET",
         "/api/reservations",
         "[]",
         [](const TovuApi &a) { return outcomeOf(a.fetchBanquets()); },
         "/api/reservations?locationId=loc-1&kind=banquet",
         nullptr},
        {"holds",
         "GET",
         "/api/reservations",
         "[]",
         [](const TovuApi &a) { return outcomeOf(a.fetchHolds()); },
         "/api/reservations?locationId=loc-1&kind=hold",
         nullptr},
        {"create a reservation, kind and location replaced in place",
         "POST",
         "/api/reservations",
         "{}",
         [](const TovuApi &a) {
             // The caller's kind "hold" and location "x" are overwritten, but each key keeps its
             // place: kind stays first and locationId last. A caller therefore cannot book at
             // another location or turn this call into a hold.
             return outcomeOf(a.createReservation(object{
                 {"kind", "hold"}, {"tableId", "t-main-1"}, {"guests", 4}, {"locationId", "x"}}));
         },
         "/api/reservations",
         R"({"kind":"table","tableId":"t-main-1","guests":4,"locationId":"loc-1"})"},
        {"create a hold",
         "POST",
         "/api/reservations",
         R"({"id":"res-7"})",
         [](const TovuApi &a) {
             // Here the caller gives neither key, so they are appended, the location before the
             // kind. The answer needs an id because the call returns just that.
             return outcomeOf(a.createHold(object{{"name", "Стол у окна"}}));
         },
         "/api/reservations",
         R"({"name":"Стол у окна","locationId":"loc-1","kind":"hold"})"},
        {"create a banquet",
         "POST",
         "/api/reservations",
         R"({"id":"res-8"})",
         [](const TovuApi &a) {
             // Same path as a hold; only the kind differs.
             return outcomeOf(a.createBanquet(object{{"guests", 30}}));
         },
         "/api/reservations",
         R"({"guests":30,"locationId":"loc-1","kind":"banquet"})"},
        {"reservation status",
         "PATCH",
         "/api/reservations/:id",
         "{}",
         [](const TovuApi &a) {
             // The booking is named in the path, and the body holds nothing but the new status.
             return outcomeOf(
                 a.setReservationStatus(QStringLiteral("res-1"), QStringLiteral("seated")));
         },
         "/api/reservations/res-1",
         R"({"status":"seated"})"},
        {"find a customer by a phone with a plus and blanks",
         "GET",
         "/api/customers",
         "",
         [](const TovuApi &a) {
             // In a query a bare plus stands for a blank. The phone's plus must therefore become
             // %2B, while its blanks become plus signs; unescaped, the number would arrive with a
             // blank in front. The empty answer is valid here and means that no customer was
             // found.
             return outcomeOf(
                 a.findCustomer(QStringLiteral("org-1"), QStringLiteral("+998 90 123")));
         },
         "/api/customers?phone=%2B998+90+123&organizationId=org-1",
         nullptr},
        {"create a customer without a name",
         "POST",
         "/api/customers",
         "{}",
         [](const TovuApi &a) {
             // A null name leaves the key out of the body rather than sending an empty text.
             return outcomeOf(
                 a.createCustomer(QString(), QStringLiteral("org-1"), QStringLiteral("+998901")));
         },
         "/api/customers",
         R"({"organizationId":"org-1","phone":"+998901"})"},
        {"create a customer",
         "POST",
         "/api/customers",
         "{}",
         [](const TovuApi &a) {
             // With a name, the key comes last, although the name is the first argument.
             return outcomeOf(a.createCustomer(
                 QStringLiteral("Ali"), QStringLiteral("org-1"), QStringLiteral("+998901")));
         },
         "/api/customers",
         R"({"organizationId":"org-1","phone":"+998901","name":"Ali"})"},
        {"stop list add",
         "POST",
         "/api/stop-list",
         "{}",
         [](const TovuApi &a) {
             // The call takes no reason, yet the key is sent as null.
             return outcomeOf(a.addToStopList(QStringLiteral("p-1"), QStringLiteral("u-1")));
         },
         "/api/stop-list",
         R"({"locationId":"loc-1","productId":"p-1","userId":"u-1","reason":null})"},
        {"stop list remove",
         "DELETE",
         "/api/stop-list",
         "",
         [](const TovuApi &a) {
             // Removing sends the same location, product and user as adding, but in the query, and
             // without the reason.
             return outcomeOf(a.removeFromStopList(QStringLiteral("p-1"), QStringLiteral("u-1")));
         },
         "/api/stop-list?locationId=loc-1&productId=p-1&userId=u-1",
         nullptr},
        {"help",
         "GET",
         "/api/help",
         "{}",
         [](const TovuApi &) { return outcomeOf(TovuApi::helpContent(QStringLiteral("uz"))); },
         "/api/help?locale=uz",
         nullptr},
    };
    // Runs the whole table against the fixture's api; rows that call static functions ignore the
    // object they are handed.
    checkRequests(api, cases);
}

TEST_F(ShiftCalls, OpenShiftIsReadStrictly)
{
    // A row gives a name, the status and body to serve, and the expected outcome. The outcome
    // lists the kind, the value as JSON, the status, the message, the code and the text of a plain
    // failure, with trailing members left off. An object without a usable id, or a list, means no
    // shift and is not an error. The 403 ends as plain text with the status, so the server's
    // message is not passed on.
    const FamilyCase cases[] = {
        {"empty object: no shift", 200, "{}", {Kind::Ok, "null"}},
        {"id null: no shift", 200, R"({"id":null,"openingCash":0})", {Kind::Ok, "null"}},
        {"a shift",
         200,
         R"({"id":"sh-1","openingCash":100})",
         {Kind::Ok, R"({"id":"sh-1","openingCash":100})"}},
        {"a list: no shift", 200, R"([{"id":"sh-1"}])", {Kind::Ok, "null"}},
        {"403 plain",
         403,
         R"({"message":"no"})",
         {Kind::Plain, nullptr, 0, nullptr, nullptr, "shift 403"}},
        {"200 empty", 200, "", {Kind::Format}},
    };
    // The last argument is the call under test, already turned into an outcome that can be
    // compared with the rows.
    RUN_FAMILY("GET", "/api/shifts", cases, outcomeOf(api.fetchOpenShift()));
}

TEST_F(ShiftCalls, OpeningAShiftRejectsEveryFailure)
{
    // Any readable answer other than a success with an object is a rejection that keeps its
    // status, even a 500 and even a 200 that holds a list. When both texts are present, error wins
    // over message. Only a body that is not JSON, or an empty one, becomes a format error,
    // whatever the status.
    const FamilyCase cases[] = {
        {"201 with the shift", 201, R"({"id":"sh-1"})", {Kind::Ok, R"({"id":"sh-1"})"}},
        {"200 with a list", 200, "[]", {Kind::Rejected, nullptr, 200}},
        {"400 takes error before message",
         400,
         R"({"message":"m","error":"Смена уже открыта","code":"c"})",
         {Kind::Rejected, nullptr, 400, "Смена уже открыта"}},
        {"409 message alone", 409, R"({"message":"m"})", {Kind::Rejected, nullptr, 409, "m"}},
        {"500 with text", 500, R"({"error":"db down"})", {Kind::Rejected, nullptr, 500, "db down"}},
        {"503 an object", 503, "{}", {Kind::Rejected, nullptr, 503}},
        {"502 HTML is malformed", 502, "<html/>", {Kind::Format}},
        {"201 empty is malformed", 201, "", {Kind::Format}},
    };
    // An opening cash of 0 is passed on purpose as a plain value; the outcome depends on the
    // served answer alone.
    RUN_FAMILY(
        "POST", "/api/shifts", cases, outcomeOf(api.openShift(0, QStringLiteral("u-cashier"))));
}

TEST_F(ShiftCalls, CashPost)
{
    // A success is judged by its status, so an empty or non-JSON body does no harm. In the 400s
    // message wins over error, the reverse of opening a shift, and an unreadable body still gives
    // a rejection, only without text. The code is kept, since a caller needs it to recognise
    // shift_not_synced. A 500 is a plain failure even though it carries a message.
    const FamilyCase cases[] = {
        {"204 without reading the answer", 204, "", {Kind::Ok}},
        {"201 not JSON is not read", 201, "created", {Kind::Ok}},
        {"409 shift not synced",
         409,
         R"({"error":"wait","code":"shift_not_synced"})",
         {Kind::Rejected, nullptr, 409, "wait", "shift_not_synced"}},
        {"400 message first",
         400,
         R"({"message":"m","error":"e"})",
         {Kind::Rejected, nullptr, 400, "m"}},
        {"400 not JSON", 400, "<html/>", {Kind::Rejected, nullptr, 400}},
        {"500", 500, R"({"message":"m"})", {Kind::Plain, nullptr, 0, nullptr, nullptr, "cash 500"}},
    };
    // The shift id fills the :shiftId placeholder of the route; the operation itself has no
    // influence on the expected outcomes.
    RUN_FAMILY(
        "POST",
        "/api/shifts/:shiftId/cash",
        cases,
        outcomeOf(TovuApi::postCashOp(QStringLiteral("sh-1"), cashOp("c-9", "withdrawal", 5))));
}

TEST_F(ShiftCalls, AttendanceReadAndDeletes)
{
    // A 200 must hold a list; an object in its place is a rejection with status 200, along with
    // its message if it has one. The code is dropped even when the server sends one. Text that is
    // not JSON matters only for a success: the 200 becomes a format error, while the 404 stays a
    // rejection.
    const FamilyCase read[] = {
        {"a list", 200, R"([{"id":"att-1"}])", {Kind::Ok, R"([{"id":"att-1"}])"}},
        {"200 without a list", 200, R"({"records":[]})", {Kind::Rejected, nullptr, 200}},
        {"200 an object with a message",
         200,
         R"({"message":"m","code":"c"})",
         {Kind::Rejected, nullptr, 200, "m"}},
        {"403 without code",
         403,
         R"({"message":"Нет доступа","code":"forbidden"})",
         {Kind::Rejected, nullptr, 403, "Нет доступа"}},
        {"404 not JSON", 404, "<html/>", {Kind::Rejected, nullptr, 404}},
        {"500", 500, "{}", {Kind::Plain, nullptr, 0, nullptr, nullptr, "attendance 500"}},
        {"200 not JSON", 200, "<html/>", {Kind::Format}},
    };
    // Uses the day from Requests, but the served body decides the result, so no attendance record
    // has to exist.
    RUN_FAMILY(
        "GET",
        "/api/staff/attendance",
        read,
        outcomeOf(api.fetchAttendance(QStringLiteral("u-manager"), QStringLiteral("2026-03-07"))));

    // Deleting reads no body on success. The 304 shows that a rejection is not limited to the
    // 400s. Message wins over error, error is used when it stands alone, and from the 502 on only
    // the status remains in the text.
    const FamilyCase deletes[] = {
        {"200", 200, "", {Kind::Ok}},
        {"304 is a refusal", 304, "", {Kind::Rejected, nullptr, 304}},
        {"404 message first",
         404,
         R"({"message":"m","error":"e","code":"c"})",
         {Kind::Rejected, nullptr, 404, "m"}},
        {"400 error alone", 400, R"({"error":"e"})", {Kind::Rejected, nullptr, 400, "e"}},
        {"502", 502, "<html/>", {Kind::Plain, nullptr, 0, nullptr, nullptr, "attendance 502"}},
    };
    // Shares the route with the read above and differs by method, so the two tables do not mix.
    RUN_FAMILY(
        "DELETE",
        "/api/staff/attendance",
        deletes,
        outcomeOf(api.deleteAttendance(QStringLiteral("u-manager"), QStringLiteral("att-1"))));
    // The same pattern as deleting attendance, with another prefix in the plain text: "stop-list
    // 500".
    const FamilyCase stopList[] = {
        {"204", 204, "", {Kind::Ok}},
        {"403 message first",
         403,
         R"({"message":"m","error":"e"})",
         {Kind::Rejected, nullptr, 403, "m"}},
        {"500", 500, "", {Kind::Plain, nullptr, 0, nullptr, nullptr, "stop-list 500"}},
    };
    RUN_FAMILY("DELETE",
               "/api/stop-list",
               stopList,
               outcomeOf(api.removeFromStopList(QStringLiteral("p-1"), QStringLiteral("u-1"))));
}

TEST_F(ShiftCalls, CustomersHoldsAndHelp)
{
    // An empty 200 is the normal answer for an unknown phone and gives no customer. A list is JSON
    // of the wrong type, so it is a type error, while HTML is a format error. A 404 is a plain
    // failure and does not mean that the customer is missing.
    const FamilyCase find[] = {
        {"200 empty: no customer", 200, "", {Kind::Ok, "null"}},
        {"a customer",
         200,
         R"({"id":"c1","phone":"+1"})",
         {Kind::Ok, R"({"id":"c1","phone":"+1"})"}},
        {"a list", 200, "[]", {Kind::Type}},
        {"404 plain",
         404,
         R"({"message":"m"})",
         {Kind::Plain, nullptr, 0, nullptr, nullptr, "customers 404"}},
        {"200 not JSON", 200, "<html/>", {Kind::Format}},
    };
    // The same phone is used for every row; whether a customer comes back depends on the served
    // body.
    RUN_FAMILY("GET",
               "/api/customers",
               find,
               outcomeOf(api.findCustomer(QStringLiteral("org-1"), QStringLiteral("+1"))));

    // Only 200 counts as success, so a 201 fails even though its body is a complete customer. The
    // status is judged before the body is read: HTML under a 400 gives a plain failure, not a
    // format error. An empty body, fine when searching, is a format error here.
    const FamilyCase create[] = {
        {"200 the customer", 200, R"({"id":"c1"})", {Kind::Ok, R"({"id":"c1"})"}},
        {"201 is a plain failure",
         201,
         R"({"id":"c1"})",
         {Kind::Plain, nullptr, 0, nullptr, nullptr, "customers 201"}},
        {"400 body not read",
         400,
         "<html/>",
         {Kind::Plain, nullptr, 0, nullptr, nullptr, "customers 400"}},
        {"200 empty", 200, "", {Kind::Format}},
    };
    RUN_FAMILY("POST",
               "/api/customers",
               create,
               outcomeOf(api.createCustomer(
                   QStringLiteral("A"), QStringLiteral("org-1"), QStringLiteral("+1"))));

    // The value is the id alone, hence the quoted text. It has to be a string: a missing id, the
    // number 7 and an empty 204 are all type errors. The empty answer is thus not a format error,
    // unlike in the other calls of this test.
    const FamilyCase hold[] = {
        {"an id", 201, R"({"id":"res-1"})", {Kind::Ok, R"("res-1")"}},
        {"no id", 201, R"({"ok":true})", {Kind::Type}},
        {"an id of another kind", 201, R"({"id":7})", {Kind::Type}},
        {"empty answer", 204, "", {Kind::Type}},
        {"refused",
         422,
         R"({"message":"Стол занят"})",
         {Kind::Rejected, nullptr, 422, "Стол занят"}},
    };
    // The content of the hold does not matter; only the answer is under test.
    RUN_FAMILY("POST",
               "/api/reservations",
               hold,
               outcomeOf(api.createHold(object{{"tableId", "t-main-1"}})));

    // Help has to be an object. Any other JSON is a type error, and an empty body is a format
    // error.
    const FamilyCase help[] = {
        {"an object", 200, R"({"collections":[]})", {Kind::Ok, R"({"collections":[]})"}},
        {"a list", 200, "[]", {Kind::Type}},
        {"404", 404, "{}", {Kind::Plain, nullptr, 0, nullptr, nullptr, "help 404"}},
        {"200 empty", 200, "", {Kind::Format}},
    };
    // A static call, so no location is involved.
    RUN_FAMILY("GET", "/api/help", help, outcomeOf(TovuApi::helpContent(QStringLiteral("ru"))));
}

// ---- Against the stand-in ----

TEST_F(ShiftCalls, AShiftWithCashOperationsFromOpeningToClose)
{
    EXPECT_EQ(test::await(api.fetchOpenShift()), std::nullopt);
    const object shift = test::await(api.openShift(1000000, QStringLiteral("u-cashier")));
    const QString shiftId = json::requiredString(shift, "id");
    EXPECT_EQ(json::requiredString(*test::await(api.fetchOpenShift()), "id"), shiftId);
    // One open shift is the limit: the second attempt is refused, and the first shift stays the
    // one in use.
    expectOutcome(outcomeOf(api.openShift(0, QStringLiteral("u-cashier"))),
                  {Kind::Rejected, nullptr, 409, "Смена уже открыта"},
                  "second shift");

    // A cash operation sent twice (the outbox replays it) is stored once.
    test::await(TovuApi::postCashOp(shiftId, cashOp("cash-1", "deposit", 200000)));
    test::await(TovuApi::postCashOp(shiftId, cashOp("cash-1", "deposit", 200000)));
    test::await(TovuApi::postCashOp(shiftId, cashOp("cash-2", "withdrawal", 50000)));
    // Three posts leave two entries, as cash-1 is recognised by its clientUuid.
    EXPECT_EQ(server.state().at("cashOps").as_object().size(), 2u);
    // A refused operation must leave no trace, which the expected cash further down confirms.
    expectOutcome(outcomeOf(TovuApi::postCashOp(shiftId, cashOp("cash-3", "loan", 1))),
                  {Kind::Rejected, nullptr, 400, "Неизвестный тип операции"},
                  "unknown type");
    expectOutcome(
        outcomeOf(TovuApi::postCashOp(QStringLiteral("off_5f0c"), cashOp("cash-4", "deposit", 1))),
        {Kind::Rejected, nullptr, 409, "Смена ещё не получена", "shift_not_synced"},
        "offline shift");

    // One cash sale tied to the shift. Quantity 1 at 1500000 equals both the total and the
    // payment, so the amounts agree and the whole sum counts as cash in the till.
    object sale{
        {"clientUuid", "cu-sale"},
        {"locationId", "loc-1"},
        {"shiftId", json::jstr(shiftId)},
        {"lines",
         array{object{{"productId", "p-espresso"}, {"quantity", 1}, {"unitPrice", 1500000}}}},
        {"total", 1500000},
        {"payments", array{object{{"method", "cash"}, {"amount", 1500000}}}}};
    test::await(TovuApi::postOrder(sale));

    const object x = test::await(api.xReport(shiftId, QStringLiteral("u-cashier")));
    // Opening cash, sale and deposit less the withdrawal: 1000000 + 1500000 + 200000 - 50000 =
    // 2650000. Had the repeated deposit counted twice, the sum would be 2850000.
    EXPECT_EQ(json::requiredInt(x, "expectedCash"), 1000000 + 1500000 + 200000 - 50000);
    // The sale posted above is the shift's only order; cash operations are not listed as orders.
    EXPECT_EQ(test::await(api.shiftOrders(shiftId, QStringLiteral("u-cashier"))).size(), 1u);

    const object candidates
        = test::await(api.receiptCashierCandidates(shiftId, QStringLiteral("u-cashier")));
    EXPECT_EQ(json::arrayOrEmpty(candidates, "candidates").size(), 4u); // staff who work the till
    const object chosen = test::await(api.setReceiptCashier(
        shiftId, std::nullopt, QStringLiteral("opener"), QStringLiteral("u-manager")));
    EXPECT_EQ(json::requiredString(chosen, "receiptCashierName"),
              QStringLiteral("Madina Yusupova"));

    // The counted cash is exactly the 2650000 worked out above, which is why the difference is 0.
    const object closed
        = test::await(api.closeShift(shiftId, 2650000, QStringLiteral("u-manager")));
    EXPECT_EQ(json::requiredString(closed, "status"), QStringLiteral("closed"));
    EXPECT_EQ(json::requiredInt(closed, "difference"), 0);
    // Closing moves the shift: it is no longer reported as open and appears in the history
    // instead.
    EXPECT_EQ(test::await(api.fetchOpenShift()), std::nullopt);
    EXPECT_EQ(test::await(api.shiftHistory(QStringLiteral("u-manager"))).size(), 1u);
    // Has to come after the closing. The clientUuid is new, so the refusal is due to the closed
    // shift and not to a repeat.
    expectOutcome(outcomeOf(TovuApi::postCashOp(shiftId, cashOp("cash-5", "deposit", 1))),
                  {Kind::Rejected, nullptr, 409, "Смена закрыта"},
                  "closed shift");
    // A report on an unknown shift is a 404, whereas the cash post to an unknown shift above was a
    // 409.
    expectOutcome(outcomeOf(api.xReport(QStringLiteral("sh-none"), QStringLiteral("u-manager"))),
                  {Kind::Rejected, nullptr, 404, "Смена не найдена"},
                  "unknown shift");
}

TEST_F(ShiftCalls, StaffTimeOnTheStandin)
{
    // The answer is kept because its clockedInAt is compared with the summary below.
    const object in = test::await(api.clockIn(QStringLiteral("u-waiter")));
    // A second clock-in without a clock-out in between is refused, so one person has at most one
    // open entry.
    expectOutcome(outcomeOf(api.clockIn(QStringLiteral("u-waiter"))),
                  {Kind::Rejected, nullptr, 409, "Смена уже начата"},
                  "twice");
    const object summary = test::await(api.personalSummary(QStringLiteral("u-waiter")));
    // The two JSON values must be equal, so the summary has to repeat the clock-in time in the
    // very same form.
    EXPECT_EQ(summary.at("openSince"), in.at("clockedInAt"));
    test::await(api.clockOut(QStringLiteral("u-waiter")));
    EXPECT_TRUE(
        test::await(api.personalSummary(QStringLiteral("u-waiter"), QStringLiteral("month")))
            .at("openSince")
            .is_null());

    // A fixed day, so that the query by day below can name it literally.
    const QDateTime start(QDate(2026, 3, 7), QTime(9, 0), Qt::LocalTime);
    const object added = test::await(api.addAttendance(
        QStringLiteral("u-manager"), start, std::nullopt, QStringLiteral("u-cook")));
    const QString id = json::requiredString(added, "id");
    // Sets only the clock-out: the empty clock-in argument leaves the stored one as it is. 9:00
    // plus 8 * 3600 seconds is 17:00.
    test::await(api.editAttendance(QStringLiteral("u-manager"),
                                   id,
                                   std::nullopt,
                                   std::optional<QDateTime>(start.addSecs(8 * 3600))));
    array day = test::await(
        api.fetchAttendance(QStringLiteral("u-manager"), QStringLiteral("2026-03-07")));
    // Stops the test here if the count is wrong, since the next line reads the first element.
    ASSERT_EQ(day.size(), 1u);
    EXPECT_EQ(json::requiredString(day.at(0).as_object(), "clockedOutAt"),
              QStringLiteral("2026-03-07T17:00:00.000"));
    // The typed empty optional clears the clock-out, so the entry counts as still open. Leaving
    // the argument off would have changed nothing.
    test::await(api.editAttendance(
        QStringLiteral("u-manager"), id, std::nullopt, std::optional<QDateTime>()));
    day = test::await(
        api.fetchAttendance(QStringLiteral("u-manager"), QStringLiteral("2026-03-07")));
    EXPECT_TRUE(day.at(0).as_object().at("clockedOutAt").is_null());

    // The entry belongs to u-cook, and yet that user is refused: access depends on who asks, not
    // on whose record it is.
    expectOutcome(
        outcomeOf(api.fetchAttendance(QStringLiteral("u-cook"), QStringLiteral("2026-03-07"))),
        {Kind::Rejected, nullptr, 403, "Нет доступа"},
        "a cook may not read attendance");
    test::await(api.deleteAttendance(QStringLiteral("u-manager"), id));
    // The second delete shows that the first one really removed the entry, and that a repeat is
    // reported as 404 rather than accepted silently.
    expectOutcome(outcomeOf(api.deleteAttendance(QStringLiteral("u-manager"), id)),
                  {Kind::Rejected, nullptr, 404, "Запись не найдена"},
                  "deleted twice");
}

TEST_F(ShiftCalls, BookingsCustomersStopListAndHelpOnTheStandin)
{
    // The whole answer is kept because the booking's id is needed later to seat it. Holds and
    // banquets return only their id.
    const object booked
        = test::await(api.createReservation(object{{"tableId", "t-main-2"},
                                                   {"startsAt", "2026-03-07T15:00:00.000Z"},
                                                   {"guests", 3},
                                                   {"guestName", "Лола"}}));
    const QString holdId = test::await(api.createHold(object{{"tableId", "t-main-4"}}));
    const QString banquetId = test::await(api.createBanquet(object{{"guests", 40}}));
    EXPECT_NE(holdId, banquetId);
    // Every booking of the location: the sample table booking and the new one, the sample
    // venue's two banquets, the new banquet and the hold.
    const boost::json::array every = test::await(api.fetchReservations());
    EXPECT_EQ(every.size(), 6u);
    // Collecting the kinds shows how the total is made up: 2 table bookings, 3 banquets and 1 hold
    // give the 6 above.
    QStringList kinds;
    for (const auto &b : every)
        kinds << json::requiredString(b.as_object(), "kind");
    EXPECT_EQ(kinds.count(QStringLiteral("table")), 2);
    EXPECT_EQ(kinds.count(QStringLiteral("banquet")), 3);
    EXPECT_EQ(kinds.count(QStringLiteral("hold")), 1);
    // The sample data has no hold, so the first one in the list must be the one created here.
    EXPECT_EQ(json::requiredString(test::await(api.fetchHolds()).at(0).as_object(), "id"), holdId);
    // The new banquet after the sample venue's two.
    const boost::json::array banquets = test::await(api.fetchBanquets());
    // Taking the last element of an empty array is undefined, so the test has to stop here if
    // nothing came back.
    ASSERT_FALSE(banquets.empty());
    EXPECT_EQ(json::requiredString(banquets.back().as_object(), "id"), banquetId);
    // The floor summary shows two of the six bookings: the table ones. The hold and the banquets
    // do not appear in it.
    EXPECT_EQ(json::arrayOrEmpty(test::await(api.tablesSummaryRaw()), "reservations").size(), 2u);
    // Seating the guests takes the booking out of the summary, so only the sample one is left. The
    // id check proves that the right one went.
    test::await(
        api.setReservationStatus(json::requiredString(booked, "id"), QStringLiteral("seated")));
    const boost::json::array left
        = json::arrayOrEmpty(test::await(api.tablesSummaryRaw()), "reservations");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(json::requiredString(left.at(0).as_object(), "id"), QStringLiteral("res-sample"));
    // An unknown status is refused with 422 even though the booking exists.
    expectOutcome(outcomeOf(api.setReservationStatus(holdId, QStringLiteral("gone"))),
                  {Kind::Rejected, nullptr, 422, "Неизвестный статус"},
                  "unknown status");

    // The phone travels with its plus sign and blanks intact.
    const auto found = test::await(
        api.findCustomer(QStringLiteral("org-1"), QStringLiteral("+998 90 123 45 67")));
    // Stops before the optional is dereferenced if the search found nothing.
    ASSERT_TRUE(found);
    EXPECT_EQ(json::requiredString(*found, "id"), QStringLiteral("cus-seed-1"));
    // An unknown number is an ordinary result without a value, not a failure.
    EXPECT_EQ(test::await(api.findCustomer(QStringLiteral("org-1"), QStringLiteral("+998 00 000"))),
              std::nullopt);
    const object created = test::await(
        api.createCustomer(QString(), QStringLiteral("org-1"), QStringLiteral("+998 93 555")));
    EXPECT_TRUE(created.at("name").is_null());
    EXPECT_EQ(test::await(api.findCustomer(QStringLiteral("org-1"), QStringLiteral("+998 93 555"))),
              created);

    test::await(api.addToStopList(QStringLiteral("p-espresso"), QStringLiteral("u-cook")));
    // Checked through the server's menu and not through the call's answer, as the menu is where
    // the stopped products are listed.
    EXPECT_EQ(json::arrayOrEmpty(server.menu(), "stopListProductIds").size(), 1u);
    expectOutcome(outcomeOf(api.addToStopList(QStringLiteral("p-none"), QStringLiteral("u-cook"))),
                  {Kind::Rejected, nullptr, 404, "Товар не найден"},
                  "unknown product");
    // Removing the product must leave the list empty, so the refused p-none cannot have been
    // stored either.
    test::await(api.removeFromStopList(QStringLiteral("p-espresso"), QStringLiteral("u-cook")));
    EXPECT_TRUE(json::arrayOrEmpty(server.menu(), "stopListProductIds").empty());

    // A language with its own content gets its own title.
    const object en = test::await(TovuApi::helpContent(QStringLiteral("en")));
    EXPECT_EQ(
        json::requiredString(json::arrayOrEmpty(en, "collections").at(0).as_object(), "title"),
        QStringLiteral("Getting started"));
    const object fallback = test::await(TovuApi::helpContent(QStringLiteral("vi")));
    EXPECT_EQ(json::requiredString(json::arrayOrEmpty(fallback, "collections").at(0).as_object(),
                                   "title"),
              QStringLiteral("Начало работы"));
}
