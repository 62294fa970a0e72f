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
#include "api_device.h"
#include "api_transport.h"

#include "api_office.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <boost/json.hpp>

#include <chrono>
#include <optional>

namespace tovu {

class TovuApi : public OfficeCalls
{
public:
    explicit TovuApi(QString locationId);

    const QString &locationId() const { return m_locationId; }

    // ---- Device pairing, sign-in and the menu fetch. ----
    // Refusals come back as results with an error text; time-outs, connection failures and
    // malformed answers raise. `platform` is the platform name the screens pass ("macos").

    // Tries the current base, then the other regional base; a success there switches `apiBase`
    // to it and stores it.
    static QCoro::Task<PairResult> pairDevice(QString code, QString platform);
    // The same regional retry, but only without a location id (the first step).
    static QCoro::Task<DeviceSignInResult> signInDevice(QString identifier,
                                                        std::optional<QString> locationId,
                                                        QString password,
                                                        QString platform);
    // Chooses the base by the device's country first (not stored).
    static QCoro::Task<RegisterStartResult> registerStart(QString email,
                                                          QString organisationName,
                                                          QString ownerName,
                                                          QString password);
    static QCoro::Task<RegisterResult> registerVerify(QString email, QString oneTimeCode);
    // Replaces the device token (in memory and stored); a 410 clears it. Never fails.
    static QCoro::Task<void> refreshDeviceToken();
    QCoro::Task<VerifyPinResult> verifyPinOnly(QString pin) const;
    QCoro::Task<VerifyPinResult> verifyAdminLogin(QString identifier, QString password) const;
    // The staff of the till as decoded user objects.
    QCoro::Task<boost::json::array> fetchRoster() const;
    // A code with which another till pairs (with `targetLocationId`, for another location).
    QCoro::Task<PairingCode> pairingCode(std::optional<QString> targetLocationId,
                                         QString userId) const;
    // The menu feed, sent with the entity tag of the feed held. DeviceUnlinkedException on 410.
    QCoro::Task<MenuFetch> fetchMenuRaw(std::optional<QString> entityTag = std::nullopt) const;

    // ---- Till-side calls. Records the callers parse themselves come back as decoded JSON. ----
    // Amounts are minor units. `payments` is a list of {method, amount} objects.

    // Orders
    QCoro::Task<boost::json::array> fetchActiveOrders() const;
    QCoro::Task<boost::json::array> fetchUnpaidChecks() const;
    QCoro::Task<boost::json::array> fetchDeliveries() const;
    // The order in its server form; queued and replayed by the outbox.
    static QCoro::Task<boost::json::object> postOrder(boost::json::object order);
    // `orderId` may be a "client:<uuid>" reference.
    QCoro::Task<boost::json::object> setOrderStatus(QString orderId,
                                                    QString status,
                                                    std::optional<QString> userId = std::nullopt,
                                                    std::optional<QString> cancelReason
                                                    = std::nullopt,
                                                    std::optional<QString> clientUuid
                                                    = std::nullopt) const;
    QCoro::Task<boost::json::object> setItemsStatus(QString orderId,
                                                    QStringList itemIds,
                                                    QString status,
                                                    std::optional<QString> clientUuid
                                                    = std::nullopt) const;
    QCoro::Task<void> payOrder(QString orderId,
                               boost::json::array payments,
                               qint64 serviceCharge,
                               qint64 tip,
                               QString userId) const;
    QCoro::Task<boost::json::object> prepayOrder(QString orderId,
                                                 boost::json::array payments,
                                                 QString userId) const;
    QCoro::Task<void> fireCourse(QString orderId,
                                 QString userId,
                                 std::optional<qint64> course = std::nullopt) const;
    QCoro::Task<void> removeOrderItem(QString orderId, QString itemId, QString reason) const;
    QCoro::Task<boost::json::object> moveOrderItem(QString orderId,
                                                   QString itemId,
                                                   QString targetTableId,
                                                   QString userId) const;
    QCoro::Task<boost::json::object> setDeliveryStatus(QString orderId,
                                                       QString status,
                                                       QString userId,
                                                       std::optional<QString> courierId
                                                       = std::nullopt) const;
    QCoro::Task<boost::json::object> refund(QString orderId,
                                            qint64 amount,
                                            QString clientUuid,
                                            QString method,
                                            QString reason,
                                            QString userId) const;
    QCoro::Task<boost::json::object> receiptData(QString orderId, QString userId) const;

    // Tables
    // Read by the offline store as the table floor summary.
    QCoro::Task<boost::json::object> tablesSummaryRaw() const;
    QCoro::Task<boost::json::object> tableTab(QString tableId) const;
    QCoro::Task<boost::json::object> closeTab(QString tableId,
                                              boost::json::array payments,
                                              QString userId,
                                              std::optional<QString> clientUuid = std::nullopt,
                                              std::optional<QStringList> expectClientUuids
                                              = std::nullopt,
                                              std::optional<QStringList> expectOrderIds
                                              = std::nullopt,
                                              qint64 tip = 0,
                                              qint64 serviceCharge = 0,
                                              qint64 rounding = 0) const;
    // `rounding`: what the payments fall short of the due by rounding; `serviceCharge`: the part
    // of the payments that is the service charge on the guest's share; each sent only when above 0.
    QCoro::Task<boost::json::object> payTableGuest(QString tableId,
                                                   qint64 guest,
                                                   QString clientUuid,
                                                   boost::json::array payments,
                                                   QString userId,
                                                   qint64 rounding = 0,
                                                   qint64 serviceCharge = 0) const;

    // Shifts
    // The open shift, or none.
    QCoro::Task<std::optional<boost::json::object>> fetchOpenShift() const;
    QCoro::Task<boost::json::object> openShift(qint64 openingCash, QString openedById) const;
    QCoro::Task<boost::json::object> closeShift(QString shiftId,
                                                qint64 countedCash,
                                                QString closedById) const;
    QCoro::Task<boost::json::object> xReport(QString shiftId, QString userId) const;
    QCoro::Task<boost::json::array> shiftOrders(QString shiftId, QString userId) const;
    QCoro::Task<boost::json::array> shiftHistory(QString userId) const;
    // The cash operation object of the outbox.
    static QCoro::Task<void> postCashOp(QString shiftId, boost::json::object cashOp);
    QCoro::Task<boost::json::object> receiptCashierCandidates(QString shiftId,
                                                              QString userId) const;
    // The answer carries `receiptCashierName`.
    QCoro::Task<boost::json::object> setReceiptCashier(QString shiftId,
                                                       std::optional<QString> cashierId,
                                                       QString mode,
                                                       QString userId) const;

    // Staff. In the attendance calls `actorUserId` acts and `userId` is whose record it is.
    QCoro::Task<boost::json::object> personalSummary(QString userId,
                                                     QString period
                                                     = QStringLiteral("today")) const;
    QCoro::Task<boost::json::object> clockIn(QString userId) const;
    QCoro::Task<boost::json::object> clockOut(QString userId) const;
    QCoro::Task<boost::json::array> fetchAttendance(QString actorUserId, QString day) const;
    QCoro::Task<boost::json::object> addAttendance(QString actorUserId,
                                                   QDateTime clockedInAt,
                                                   std::optional<QDateTime> clockedOutAt,
                                                   QString userId) const;
    // `clockedOutAt`: not passed leaves it alone; a passed none clears it.
    QCoro::Task<boost::json::object> editAttendance(
        QString actorUserId,
        QString recordId,
        std::optional<QDateTime> clockedInAt = std::nullopt,
        std::optional<std::optional<QDateTime>> clockedOutAt = std::nullopt) const;
    QCoro::Task<void> deleteAttendance(QString actorUserId, QString recordId) const;

    // Reservations
    QCoro::Task<boost::json::array> fetchReservations() const;
    QCoro::Task<boost::json::array> fetchBanquets() const;
    QCoro::Task<boost::json::array> fetchHolds() const;
    QCoro::Task<boost::json::object> createReservation(boost::json::object fields) const;
    // The new hold's or banquet's id.
    QCoro::Task<QString> createHold(boost::json::object fields) const;
    QCoro::Task<QString> createBanquet(boost::json::object fields) const;
    QCoro::Task<boost::json::object> setReservationStatus(QString reservationId,
                                                          QString status) const;

    // Customers (the loyalty customer record, decoded JSON); `organizationId` is the menu feed's.
    QCoro::Task<std::optional<boost::json::object>> findCustomer(QString organizationId,
                                                                 QString phone) const;
    QCoro::Task<boost::json::object> createCustomer(QString name,
                                                    QString organizationId,
                                                    QString phone) const;

    // Stop list
    QCoro::Task<boost::json::object> addToStopList(QString productId, QString userId) const;
    QCoro::Task<void> removeFromStopList(QString productId, QString userId) const;

    // Help content (collections of articles) in a language.
    static QCoro::Task<boost::json::object> helpContent(QString language);

    // ---- Generic write: the outbox replays its queued operations through it. ----
    // POST ("PATCH" and "PUT" as named) of a JSON body: any 2xx, the answer object or an empty one.
    // Identifiers in a path built by the caller go through pathSegment.
    static QCoro::Task<boost::json::object> send(QString method,
                                                 QString path,
                                                 boost::json::object body);
    // One identifier or free text percent-encoded as one path segment (a "client:<uuid>" reference
    // included). std::invalid_argument for "." and "..".
    static QString pathSegment(const QString &value);

protected:
    // The request routines (with `send` above). Each takes a path that begins with "/api/" and may
    // carry a query, appended to `apiBase`.

    // GET: a 200 answer with a JSON object.
    static QCoro::Task<boost::json::object> getMap(QString path,
                                                   AnswerFamily family = AnswerFamily::Ordinary);
    // GET: a 200 answer with a list, or with an object holding the list under `key`.
    static QCoro::Task<boost::json::array> getList(QString path,
                                                   std::optional<QString> key = std::nullopt,
                                                   AnswerFamily family = AnswerFamily::Ordinary);
    // GET of a server-built file.
    static QCoro::Task<QByteArray> getBytes(QString path);
    // DELETE of an office record (parameters in the query): success is 200 only.
    static QCoro::Task<void> officeDelete(QString path);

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
