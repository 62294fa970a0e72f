// The till-side calls of TovuApi: orders, tables, shifts, staff, reservations, customers, the stop
// list and help. Nothing here is cached, retried or queued; that is the offline store's work.
//
// Every identifier and free text that goes into a path or a query is percent-encoded, so no value
// can name another route or add a parameter. Each operation builds its path before its first
// co_await, so the instance may go away while the request runs.

#include "api.h"

#include "api_internal.h"
#include "api_json.h"

namespace tovu {

using namespace api_internal;
using boost::json::array;
using boost::json::object;
using boost::json::value;

namespace {

QString str(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// An empty list becomes an empty JSON array, not null, so a caller that wants the key left out
// must not call this at all.
array textList(const QStringList &list)
{
    array out;
    for (const QString &s : list)
        out.emplace_back(json::jstr(s));
    return out;
}

// The rejecting write of paying and firing: any status below 300 succeeds without reading the
// answer; every other status, 500 and above included, is a refusal with the answer's text, and
// an answer that is empty or cannot be read is a refusal without one: never a failure to queue.
QCoro::Task<void> rejectingWrite(QString path, object body)
{
    // `path` and `body` are taken by value and so live in the coroutine's frame; that keeps the
    // pointer to `body` valid while the request is suspended. Taking them by reference would leave
    // it dangling once the caller's temporaries are gone.
    const HttpAnswer answer = co_await shared(jsonCall("POST", path, &body));
    if (answer.status < 300)
        co_return;
    throw rejection(
        answer.status, decodeLeniently(answer.body), ErrorText::MessageThenError, false);
}

// The till delete family: success from `successFrom` to 299; a refusal below 500 takes its text as
// `which` says (an answer that cannot be decoded gives none); a server error is "<word> <status>".
QCoro::Task<void> tillDelete(
    QString path, std::optional<object> body, QString word, int successFrom, ErrorText which)
{
    // Without a body a null pointer is passed instead of an empty object. `body` lives in this
    // coroutine's frame, so the pointer holds until the answer arrives.
    const HttpAnswer answer = co_await shared(jsonCall("DELETE", path, body ? &*body : nullptr));
    // The lower bound differs by caller: removing an order item passes 200, so a status below that
    // is a refusal, while the attendance and stop-list deletes pass 0 and take anything below 300
    // as success.
    if (answer.status >= successFrom && answer.status < 300)
        co_return;
    // For the word "stop-list", a 404 throws a rejection carrying the server's text, and a 503
    // throws the failure "stop-list 503" without reading the body.
    if (answer.status < 500)
        throw rejection(answer.status, decodeLeniently(answer.body), which, false);
    throw ApiFailure::wordAndStatus(word, answer.status);
}

// A list read from a strict read's answer: a bare list, or the object's `member` list (absent or
// null: empty); anything else is an empty list.
array listFromAnswer(const value &answer, std::optional<std::string_view> member)
{
    // With the member "orders", both [a, b] and {"orders": [a, b]} give the two entries. Without a
    // member name an object gives an empty list, whatever it holds.
    if (answer.is_array())
        return answer.get_array();
    if (member && answer.is_object())
        return json::arrayOrEmpty(answer.get_object(), *member);
    return array();
}

// Narrows a creation to the new record's id. Errors of the request itself pass through the
// co_await unchanged; an accepted answer that lacks a string "id" throws from requiredString
// instead.
QCoro::Task<QString> createdId(QCoro::Task<object> creation)
{
    const object answer = co_await std::move(creation);
    co_return json::requiredString(answer, "id");
}

} // namespace

// ---- Orders ----

QCoro::Task<array> TovuApi::fetchActiveOrders() const
{
    // A QCoro task starts running when it is called, so m_locationId is read and encoded here
    // before the first suspension. After the co_await no member is touched, and a new line there
    // must keep to that.
    const QString path = str("/api/orders?locationId=") + queryValue(m_locationId);
    const HttpAnswer answer = co_await strictGet(path, str("orders"));
    co_return listFromAnswer(decodeAlways(answer.body), "orders");
}

QCoro::Task<array> TovuApi::fetchUnpaidChecks() const
{
    const QString path = str("/api/orders/unpaid?locationId=") + queryValue(m_locationId);
    const HttpAnswer answer = co_await strictGet(path, str("unpaid"));
    // No member name is given, so this route has to answer with a bare list; an object reads as no
    // unpaid checks.
    co_return listFromAnswer(decodeAlways(answer.body), std::nullopt);
}

QCoro::Task<array> TovuApi::fetchDeliveries() const
{
    co_return co_await getList(str("/api/orders/deliveries?locationId=")
                               + queryValue(m_locationId));
}

QCoro::Task<object> TovuApi::postOrder(object order)
{
    // `order` is a by-value parameter kept in the coroutine's frame, so its address stays good
    // until the answer is in.
    const HttpAnswer answer = co_await shared(jsonCall("POST", str("/api/orders"), &order));
    // Decoded whatever the status: an answer that is not JSON is malformed, never a refusal.
    const value decoded = decodeAlways(answer.body);
    // A success here is 200 to 299 exactly. The empty object returned for an answer such as null
    // or a list tells the caller that the sale was accepted but no details came back.
    if (answer.status >= 200 && answer.status < 300) {
        // The server took the sale; an answer without an object must not turn that into a refusal.
        if (decoded.is_object())
            co_return decoded.get_object();
        co_return object();
    }
    // A 409 becomes a rejection with the server's text, while a 503 with a JSON body becomes the
    // failure "orders 503". Because decoding comes first, a 503 with an HTML page fails in
    // decodeAlways and does not reach this point.
    if (answer.status < 500)
        throw rejection(answer.status, decoded, ErrorText::MessageThenError, true);
    throw ApiFailure::wordAndStatus(str("orders"), answer.status);
}

QCoro::Task<object> TovuApi::setOrderStatus(QString orderId,
                                            QString status,
                                            std::optional<QString> userId,
                                            std::optional<QString> cancelReason,
                                            std::optional<QString> clientUuid) const
{
    const QString path = str("/api/orders/") + segment(orderId) + str("/status");
    // The optional fields are added only when given, so the server sees a missing key, never a
    // null, for a user, reason or uuid that the caller left out.
    object body{{"status", json::jstr(status)}};
    if (userId)
        body["userId"] = json::jstr(*userId);
    if (cancelReason)
        body["cancelReason"] = json::jstr(*cancelReason);
    if (clientUuid)
        body["clientUuid"] = json::jstr(*clientUuid);
    co_return co_await send(str("POST"), path, std::move(body));
}

QCoro::Task<object> TovuApi::setItemsStatus(QString orderId,
                                            QStringList itemIds,
                                            QString status,
                                            std::optional<QString> clientUuid) const
{
    const QString path = str("/api/orders/") + segment(orderId) + str("/items/status");
    // One status applies to all the listed items in a single request. The list is sent as it
    // stands: duplicates are not removed, and an empty list goes out as an empty array.
    object body{{"itemIds", textList(itemIds)}, {"status", json::jstr(status)}};
    if (clientUuid)
        body["clientUuid"] = json::jstr(*clientUuid);
    co_return co_await send(str("POST"), path, std::move(body));
}

QCoro::Task<void> TovuApi::payOrder(
    QString orderId, array payments, qint64 serviceCharge, qint64 tip, QString userId) const
{
    const QString path = str("/api/orders/") + segment(orderId) + str("/pay");
    object body{{"userId", json::jstr(userId)}, {"payments", std::move(payments)}};
    // Zero and negative amounts leave the key out, so a tip of 0 sends no "tip" at all. The
    // service charge below follows the same rule.
    if (tip > 0)
        body["tip"] = tip;
    if (serviceCharge > 0)
        body["serviceCharge"] = serviceCharge;
    // Goes through rejectingWrite, not send(): a 500 on a payment reaches the caller as a refusal,
    // and the body of a successful answer is dropped.
    co_await rejectingWrite(path, std::move(body));
}

QCoro::Task<object> TovuApi::prepayOrder(QString orderId, array payments, QString userId) const
{
    const QString path = str("/api/orders/") + segment(orderId) + str("/prepay");
    object body{{"userId", json::jstr(userId)}, {"payments", std::move(payments)}};
    // Unlike payOrder, a prepayment uses the general send() and hands the server's answer back to
    // the caller.
    co_return co_await send(str("POST"), path, std::move(body));
}

QCoro::Task<void> TovuApi::fireCourse(QString orderId,
                                      QString userId,
                                      std::optional<qint64> course) const
{
    const QString path = str("/api/orders/") + segment(orderId) + str("/fire-course");
    object body{{"userId", json::jstr(userId)}};
    // "course" is present in every request: a number when one is given, an explicit null when not.
    // Both branches are wrapped in value because the conditional operator needs one common type.
    body["course"] = course ? value(*course) : value(nullptr);
    co_await rejectingWrite(path, std::move(body));
}

QCoro::Task<void> TovuApi::removeOrderItem(QString orderId, QString itemId, QString reason) const
{
    const QString path = str("/api/orders/") + segment(orderId) + str("/items/") + segment(itemId);
    object body{{"reason", json::jstr(reason)}};
    // The reason travels in the body of the DELETE request. ErrorOnly sets this call apart from
    // the other deletes, which ask for MessageThenError.
    co_await tillDelete(path, std::move(body), str("removeOrderItem"), 200, ErrorText::ErrorOnly);
}

QCoro::Task<object> TovuApi::moveOrderItem(QString orderId,
                                           QString itemId,
                                           QString targetTableId,
                                           QString userId) const
{
    const QString path
        = str("/api/orders/") + segment(orderId) + str("/items/") + segment(itemId) + str("/move");
    // The source order and item are named in the path and the destination table in the body; only
    // the ids in the path need segment().
    object body{{"userId", json::jstr(userId)}, {"targetTableId", json::jstr(targetTableId)}};
    co_return co_await send(str("POST"), path, std::move(body));
}

QCoro::Task<object> TovuApi::setDeliveryStatus(QString orderId,
                                               QString status,
                                               QString userId,
                                               std::optional<QString> courierId) const
{
    const QString path = str("/api/orders/") + segment(orderId) + str("/delivery");
    object body{{"userId", json::jstr(userId)}, {"status", json::jstr(status)}};
    // Left out when no courier is given, so a plain status change carries no "courierId" key, not
    // even a null one.
    if (courierId)
        body["courierId"] = json::jstr(*courierId);
    co_return co_await send(str("PATCH"), path, std::move(body));
}

QCoro::Task<object> TovuApi::refund(QString orderId,
                                    qint64 amount,
                                    QString clientUuid,
                                    QString method,
                                    QString reason,
                                    QString userId) const
{
    const QString path = str("/api/orders/") + segment(orderId) + str("/refund");
    // "reason" starts as null and is replaced below only by a text that is not empty, so the key
    // is present in every refund. The amount is sent as given, with no check of its sign or size
    // here.
    object body{{"clientUuid", json::jstr(clientUuid)},
                {"userId", json::jstr(userId)},
                {"amount", amount},
                {"method", json::jstr(method)},
                {"reason", nullptr}};
    // No reason typed is no reason at all, never an empty one.
    if (!reason.isEmpty())
        body["reason"] = json::jstr(reason);
    co_return co_await send(str("POST"), path, std::move(body));
}

QCoro::Task<object> TovuApi::receiptData(QString orderId, QString userId) const
{
    co_return co_await getMap(str("/api/orders/") + segment(orderId) + str("/receipt-data?userId=")
                              + queryValue(userId));
}

// ---- Tables ----

QCoro::Task<object> TovuApi::tablesSummaryRaw() const
{
    co_return co_await getMap(str("/api/tables/summary?locationId=") + queryValue(m_locationId));
}

QCoro::Task<object> TovuApi::tableTab(QString tableId) const
{
    co_return co_await getMap(str("/api/tables/") + segment(tableId) + str("/tab"));
}

QCoro::Task<object> TovuApi::closeTab(QString tableId,
                                      array payments,
                                      QString userId,
                                      std::optional<QString> clientUuid,
                                      std::optional<QStringList> expectClientUuids,
                                      std::optional<QStringList> expectOrderIds,
                                      qint64 tip,
                                      qint64 serviceCharge,
                                      qint64 rounding) const
{
    const QString path = str("/api/tables/") + segment(tableId) + str("/close-tab");
    object body;
    if (clientUuid)
        body["clientUuid"] = json::jstr(*clientUuid);
    body["userId"] = json::jstr(userId);
    body["payments"] = std::move(payments);
    // Tip, service charge and rounding are sent only above zero; a negative rounding is dropped in
    // the same way as a zero one.
    if (tip > 0)
        body["tip"] = tip;
    if (serviceCharge > 0)
        body["serviceCharge"] = serviceCharge;
    if (rounding > 0)
        body["rounding"] = rounding;
    // Absent and empty differ for both expectation lists: std::nullopt leaves the key out, while
    // an empty list is sent as []. Merging the two cases would change what the request says.
    if (expectOrderIds)
        body["expectOrderIds"] = textList(*expectOrderIds);
    if (expectClientUuids)
        body["expectClientUuids"] = textList(*expectClientUuids);
    co_return co_await send(str("POST"), path, std::move(body));
}

QCoro::Task<object> TovuApi::payTableGuest(QString tableId,
                                           qint64 guest,
                                           QString clientUuid,
                                           array payments,
                                           QString userId,
                                           qint64 rounding,
                                           qint64 serviceCharge) const
{
    // The same route as closeTab; the "guest" number in the body is what sets a single guest's
    // payment apart. Here clientUuid is required, and there is no tip parameter.
    const QString path = str("/api/tables/") + segment(tableId) + str("/close-tab");
    object body{{"clientUuid", json::jstr(clientUuid)},
                {"userId", json::jstr(userId)},
                {"guest", guest},
                {"payments", std::move(payments)}};
    if (rounding > 0)
        body["rounding"] = rounding;
    if (serviceCharge > 0)
        body["serviceCharge"] = serviceCharge;
    co_return co_await send(str("POST"), path, std::move(body));
}

// ---- Shifts ----

QCoro::Task<std::optional<object>> TovuApi::fetchOpenShift() const
{
    const QString path = str("/api/shifts?locationId=") + queryValue(m_locationId);
    const HttpAnswer answer = co_await strictGet(path, str("shift"));
    const value decoded = decodeAlways(answer.body);
    // An open shift is an object with an "id" that is not null. A JSON null, a list, {} or {"id":
    // null} all mean that no shift is open, and none of them raises an error.
    if (decoded.is_object()) {
        // A reference into `decoded`, which lives in the coroutine's frame; the co_return below
        // copies the object out before the frame goes.
        const auto &shift = decoded.get_object();
        const auto it = shift.find("id");
        if (it != shift.end() && !it->value().is_null())
            co_return shift;
    }
    co_return std::nullopt;
}

QCoro::Task<object> TovuApi::openShift(qint64 openingCash, QString openedById) const
{
    // The location id is copied into the body before the request starts, so the suspended call
    // does not depend on the instance.
    object body{{"locationId", json::jstr(m_locationId)},
                {"openedById", json::jstr(openedById)},
                {"openingCash", openingCash}};
    const HttpAnswer answer = co_await shared(jsonCall("POST", str("/api/shifts"), &body));
    const value decoded = decodeAlways(answer.body);
    // Success needs both a 2xx status and an object. Everything else that decodes is a rejection,
    // a 500 included, and so is a 200 holding a list; unlike postOrder, no status here turns into
    // a "<word> <status>" failure.
    if (answer.status >= 200 && answer.status < 300 && decoded.is_object())
        co_return decoded.get_object();
    throw rejection(answer.status, decoded, ErrorText::ErrorThenMessage, false);
}

QCoro::Task<object> TovuApi::closeShift(QString shiftId,
                                        qint64 countedCash,
                                        QString closedById) const
{
    // The shift is named in the body and not in the path: opening and closing share /api/shifts
    // and differ by method, POST against PATCH.
    object body{{"shiftId", json::jstr(shiftId)},
                {"closedById", json::jstr(closedById)},
                {"countedCash", countedCash}};
    co_return co_await send(str("PATCH"), str("/api/shifts"), std::move(body));
}

QCoro::Task<object> TovuApi::xReport(QString shiftId, QString userId) const
{
    co_return co_await getMap(str("/api/shifts/") + segment(shiftId) + str("/xreport?userId=")
                              + queryValue(userId));
}

QCoro::Task<array> TovuApi::shiftOrders(QString shiftId, QString userId) const
{
    // The office's receipts of a shift: a busy day's are many.
    co_return co_await getList(str("/api/shifts/") + segment(shiftId) + str("/orders?userId=")
                                   + queryValue(userId),
                               std::nullopt,
                               AnswerFamily::OfficeRead);
}

QCoro::Task<array> TovuApi::shiftHistory(QString userId) const
{
    // Location and user both go into the query, and the path is complete before getList is
    // awaited. OfficeRead puts this read in the same answer family as shiftOrders.
    co_return co_await getList(str("/api/shifts/history?locationId=") + queryValue(m_locationId)
                                   + str("&userId=") + queryValue(userId),
                               std::nullopt,
                               AnswerFamily::OfficeRead);
}

QCoro::Task<void> TovuApi::postCashOp(QString shiftId, object cashOp)
{
    const QString path = str("/api/shifts/") + segment(shiftId) + str("/cash");
    // `cashOp` is held in the coroutine's frame, so the pointer outlives the suspension.
    const HttpAnswer answer = co_await shared(jsonCall("POST", path, &cashOp));
    if (answer.status >= 200 && answer.status < 300)
        co_return; // the answer is not read
    // The body is decoded only for a refusal, and leniently, so a 400 with unreadable text is
    // still a rejection. A 502 with an HTML page stays the failure "cash 502", where postOrder
    // would report a malformed answer.
    if (answer.status < 500)
        throw rejection(
            answer.status, decodeLeniently(answer.body), ErrorText::MessageThenError, true);
    throw ApiFailure::wordAndStatus(str("cash"), answer.status);
}

QCoro::Task<object> TovuApi::receiptCashierCandidates(QString shiftId, QString userId) const
{
    co_return co_await getMap(str("/api/shifts/") + segment(shiftId)
                              + str("/receipt-cashier?userId=") + queryValue(userId));
}

QCoro::Task<object> TovuApi::setReceiptCashier(QString shiftId,
                                               std::optional<QString> cashierId,
                                               QString mode,
                                               QString userId) const
{
    const QString path = str("/api/shifts/") + segment(shiftId) + str("/receipt-cashier");
    object body{{"userId", json::jstr(userId)}, {"mode", json::jstr(mode)}};
    // Without a cashier the key is sent as an explicit null and not left out, so the request
    // states the absence itself.
    body["cashierId"] = cashierId ? value(json::jstr(*cashierId)) : value(nullptr);
    co_return co_await send(str("PATCH"), path, std::move(body));
}

// ---- Staff ----

QCoro::Task<object> TovuApi::personalSummary(QString userId, QString period) const
{
    co_return co_await getMap(str("/api/staff/summary?userId=") + queryValue(userId)
                              + str("&locationId=") + queryValue(m_locationId) + str("&period=")
                              + queryValue(period));
}

QCoro::Task<object> TovuApi::clockIn(QString userId) const
{
    // Clocking in names the location as well as the person; clocking out below sends the user
    // alone.
    object body{{"userId", json::jstr(userId)}, {"locationId", json::jstr(m_locationId)}};
    co_return co_await send(str("POST"), str("/api/staff/clock-in"), std::move(body));
}

QCoro::Task<object> TovuApi::clockOut(QString userId) const
{
    object body{{"userId", json::jstr(userId)}};
    co_return co_await send(str("POST"), str("/api/staff/clock-out"), std::move(body));
}

QCoro::Task<array> TovuApi::fetchAttendance(QString actorUserId, QString day) const
{
    const QString path = str("/api/staff/attendance?locationId=") + queryValue(m_locationId)
                         + str("&day=") + queryValue(day) + str("&actorUserId=")
                         + queryValue(actorUserId);
    const HttpAnswer answer = co_await sharedGet(path);
    // Only 200 counts as success: a 204 falls through to the rejection below, because it is under
    // 500.
    if (answer.status == 200) {
        const value decoded = decodeAlways(answer.body);
        if (decoded.is_array())
            co_return decoded.get_array();
        // A 200 whose JSON is not a list is thrown as a rejection with status 200, so code that
        // catches rejections must not assume a status of 400 or more.
        throw rejection(200, decoded, ErrorText::MessageThenError, false);
    }
    if (answer.status < 500)
        throw rejection(
            answer.status, decodeLeniently(answer.body), ErrorText::MessageThenError, false);
    throw ApiFailure::wordAndStatus(str("attendance"), answer.status);
}

QCoro::Task<object> TovuApi::addAttendance(QString actorUserId,
                                           QDateTime clockedInAt,
                                           std::optional<QDateTime> clockedOutAt,
                                           QString userId) const
{
    object body{{"actorUserId", json::jstr(actorUserId)},
                {"userId", json::jstr(userId)},
                {"locationId", json::jstr(m_locationId)},
                {"clockedInAt", json::jstr(wireTime(clockedInAt))}};
    // A record without a clock-out time goes out without the key; editAttendance, by contrast, can
    // send an explicit null.
    if (clockedOutAt)
        body["clockedOutAt"] = json::jstr(wireTime(*clockedOutAt));
    co_return co_await send(str("POST"), str("/api/staff/attendance"), std::move(body));
}

QCoro::Task<object> TovuApi::editAttendance(
    QString actorUserId,
    QString recordId,
    std::optional<QDateTime> clockedInAt,
    std::optional<std::optional<QDateTime>> clockedOutAt) const
{
    object body{{"actorUserId", json::jstr(actorUserId)}, {"id", json::jstr(recordId)}};
    if (clockedInAt)
        body["clockedInAt"] = json::jstr(wireTime(*clockedInAt));
    // The nested optional has three states. An empty outer one leaves "clockedOutAt" out of the
    // request, an outer one holding an empty inner one sends null, and a full one sends the time.
    // Testing only the inner value would lose the difference between leaving the field alone and
    // sending null.
    if (clockedOutAt)
        body["clockedOutAt"]
            = *clockedOutAt ? value(json::jstr(wireTime(**clockedOutAt))) : value(nullptr);
    co_return co_await send(str("PATCH"), str("/api/staff/attendance"), std::move(body));
}

QCoro::Task<void> TovuApi::deleteAttendance(QString actorUserId, QString recordId) const
{
    // The record and the acting user travel in the query and no body is sent. The 0 makes any
    // status below 300 a success.
    co_await tillDelete(str("/api/staff/attendance?id=") + queryValue(recordId)
                            + str("&actorUserId=") + queryValue(actorUserId),
                        std::nullopt,
                        str("attendance"),
                        0,
                        ErrorText::MessageThenError);
}

// ---- Reservations ----

namespace {

// Sets both keys by assignment, so a "locationId" or "kind" already in `fields` is overwritten and
// the caller cannot choose another. The object is taken by value and moved in by its callers,
// which leaves their own parameter spent.
object withKind(object fields, const QString &locationId, const char *kind)
{
    fields["locationId"] = json::jstr(locationId);
    fields["kind"] = kind;
    return fields;
}

} // namespace

QCoro::Task<array> TovuApi::fetchReservations() const
{
    // The three list reads share this route; this one sends no "kind", while the banquet and hold
    // reads below add theirs to the query.
    co_return co_await getList(str("/api/reservations?locationId=") + queryValue(m_locationId),
                               str("reservations"));
}

QCoro::Task<array> TovuApi::fetchBanquets() const
{
    co_return co_await getList(str("/api/reservations?locationId=") + queryValue(m_locationId)
                                   + str("&kind=banquet"),
                               str("reservations"));
}

QCoro::Task<array> TovuApi::fetchHolds() const
{
    co_return co_await getList(str("/api/reservations?locationId=") + queryValue(m_locationId)
                                   + str("&kind=hold"),
                               str("reservations"));
}

QCoro::Task<object> TovuApi::createReservation(object fields) const
{
    // Returns the server's whole answer, where createHold and createBanquet return just the id.
    object body = withKind(std::move(fields), m_locationId, "table");
    co_return co_await send(str("POST"), str("/api/reservations"), std::move(body));
}

QCoro::Task<QString> TovuApi::createHold(object fields) const
{
    object body = withKind(std::move(fields), m_locationId, "hold");
    // The task from send() is moved straight into createdId, which awaits it. The body was moved
    // into send() as an argument, so nothing here refers to a local of this function.
    co_return co_await createdId(send(str("POST"), str("/api/reservations"), std::move(body)));
}

QCoro::Task<QString> TovuApi::createBanquet(object fields) const
{
    object body = withKind(std::move(fields), m_locationId, "banquet");
    co_return co_await createdId(send(str("POST"), str("/api/reservations"), std::move(body)));
}

QCoro::Task<object> TovuApi::setReservationStatus(QString reservationId, QString status) const
{
    const QString path = str("/api/reservations/") + segment(reservationId);
    // Status is the single field sent, so the other details of the reservation are not part of
    // this request.
    object body{{"status", json::jstr(status)}};
    co_return co_await send(str("PATCH"), path, std::move(body));
}

// ---- Customers ----

QCoro::Task<std::optional<object>> TovuApi::findCustomer(QString organizationId,
                                                         QString phone) const
{
    const QString path = str("/api/customers?phone=") + queryComponent(phone)
                         + str("&organizationId=") + queryValue(organizationId);
    const HttpAnswer answer = co_await strictGet(path, str("customers"));
    // An empty answer means that no customer was found. The test must come before decoding, since
    // zero bytes are not valid JSON and would otherwise surface as a malformed answer.
    if (answer.body.isEmpty())
        co_return std::nullopt;
    co_return json::asObject(decodeAlways(answer.body), "customer");
}

QCoro::Task<object> TovuApi::createCustomer(QString name,
                                            QString organizationId,
                                            QString phone) const
{
    object body{{"organizationId", json::jstr(organizationId)}, {"phone", json::jstr(phone)}};
    // An empty name is left out of the request altogether, not sent as "" or null.
    if (!name.isEmpty())
        body["name"] = json::jstr(name);
    const HttpAnswer answer = co_await shared(jsonCall("POST", str("/api/customers"), &body));
    // Stricter than the other creations: a 201 is a failure too. The answer's text is not read, so
    // a 409 is thrown as "customers 409" and not as a rejection with a message.
    if (answer.status != 200)
        throw ApiFailure::wordAndStatus(str("customers"), answer.status);
    co_return json::asObject(decodeAlways(answer.body), "customer");
}

// ---- Stop list ----

QCoro::Task<object> TovuApi::addToStopList(QString productId, QString userId) const
{
    // "reason" is a fixed null here, since the method takes no reason from its caller.
    object body{{"locationId", json::jstr(m_locationId)},
                {"productId", json::jstr(productId)},
                {"userId", json::jstr(userId)},
                {"reason", nullptr}};
    co_return co_await send(str("POST"), str("/api/stop-list"), std::move(body));
}

QCoro::Task<void> TovuApi::removeFromStopList(QString productId, QString userId) const
{
    // The three ids go into the query because the DELETE carries no body. As with
    // deleteAttendance, any status below 300 is a success.
    co_await tillDelete(str("/api/stop-list?locationId=") + queryValue(m_locationId)
                            + str("&productId=") + queryValue(productId) + str("&userId=")
                            + queryValue(userId),
                        std::nullopt,
                        str("stop-list"),
                        0,
                        ErrorText::MessageThenError);
}

// ---- Help ----

QCoro::Task<object> TovuApi::helpContent(QString language)
{
    // The language is sent under the query name "locale", and the whole path is built before the
    // wait. An answer that is not a JSON object raises an error and does not pass as empty help.
    const HttpAnswer answer
        = co_await strictGet(str("/api/help?locale=") + queryValue(language), str("help"));
    co_return json::asObject(decodeAlways(answer.body), "help");
}

} // namespace tovu
