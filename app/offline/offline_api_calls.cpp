#include "offline_api_calls.h"

#include "api_internal.h"
#include "api_json.h"

namespace tovu {

using namespace api_internal;

QCoro::Task<> postOrderForReplay(boost::json::object order)
{
    const HttpAnswer answer
        = co_await shared(jsonCall("POST", QStringLiteral("/api/orders"), &order));
    if (answer.status >= 200 && answer.status < 300) {
        // An answer the server sent with its 2xx is not needed; a page that is not JSON is
        // not the server's, though.
        if (!answer.body.trimmed().isEmpty())
            json::parse(answer.body);
        co_return;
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
