#include "offline_api_calls.h"

#include "api_internal.h"
#include "api_json.h"

namespace tovu {

using namespace api_internal;

QCoro::Task<std::optional<qint64>> postOrderForReplay(boost::json::object order)
{
    const HttpAnswer answer
        = co_await shared(jsonCall("POST", QStringLiteral("/api/orders"), &order));
    if (answer.status >= 200 && answer.status < 300) {
        // Only the order's number is read from the answer; a page that is not JSON is not the
        // server's, though.
        if (answer.body.trimmed().isEmpty())
            co_return std::nullopt;
        const boost::json::value decoded = json::parse(answer.body);
        const boost::json::object *o = decoded.if_object();
        const boost::json::value *number = o ? o->if_contains("number") : nullptr;
        // A number of another form (a text, a fraction) is the server's to show, not one the
        // till can print in its place.
        if (number && number->is_int64() && number->get_int64() > 0)
            co_return number->get_int64();
        co_return std::nullopt;
    }
    if (answer.status >= 500)
        throw ApiFailure::wordAndStatus(QStringLiteral("orders"), answer.status);
    const auto decoded = decodeUnlessEmpty(answer.body);
    throw rejection(answer.status, decoded, ErrorText::MessageThenError, true);
}

QCoro::Task<> postCashOpForReplay(QString shiftId, boost::json::object operation)
{
    const QString path
        = QStringLiteral("/api/shifts/") + segment(shiftId) + QStringLiteral("/cash");
    const HttpAnswer answer = co_await shared(jsonCall("POST", path, &operation));
    if (answer.status >= 200 && answer.status < 300)
        co_return;
    if (answer.status >= 500)
        throw ApiFailure::wordAndStatus(QStringLiteral("cash"), answer.status);
    const auto decoded = decodeUnlessEmpty(answer.body);
    throw rejection(answer.status, decoded, ErrorText::MessageThenError, true);
}

} // namespace tovu
