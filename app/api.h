#pragma once

// The client of the server API. `TovuApi` is bound to the location the device is paired with;
// every instance is cheap and holds no connection, so screens and the offline store make their
// own. Operations that do not concern one location are static.
//
// Every operation is a coroutine that takes its arguments by value and captures what it needs
// when it is called, so the instance may go away while the operation runs. Failures are thrown
// through co_await: ApiRejected (refused), ApiFailure and its time-out and connection kinds (try
// again later), JsonFormatError and JsonTypeError (malformed answer), DeviceUnlinkedException.

#include "api_base.h"
#include "api_transport.h"

#include <QByteArray>
#include <QString>

#include <boost/json.hpp>

#include <chrono>
#include <optional>

namespace tovu {

class TovuApi
{
public:
    explicit TovuApi(QString locationId);

    const QString &locationId() const { return m_locationId; }

protected:
    // The four request routines. Each takes a path that begins with "/api/" and may carry a query,
    // appended to `apiBase`.

    // GET: a 200 answer with a JSON object.
    static QCoro::Task<boost::json::object> getMap(QString path);
    // GET: a 200 answer with a list, or with an object holding the list under `key`.
    static QCoro::Task<boost::json::array> getList(QString path,
                                                   std::optional<QString> key = std::nullopt);
    // POST ("PATCH" and "PUT" as named) of a JSON body: any 2xx, the answer object or an empty one.
    static QCoro::Task<boost::json::object> send(QString method,
                                                 QString path,
                                                 boost::json::object body);
    // GET of a server-built file.
    static QCoro::Task<QByteArray> getBytes(QString path);

    // A multipart upload of one file with the text field `userId`, sent without the shared client.
    // `word` names the area in the failure message of a server error.
    static QCoro::Task<boost::json::object> upload(QString path,
                                                   QString userId,
                                                   QString fileName,
                                                   QByteArray content,
                                                   std::chrono::milliseconds timeout,
                                                   QString word);

private:
    QString m_locationId;
};

} // namespace tovu
