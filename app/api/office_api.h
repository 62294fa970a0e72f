#pragma once

// The office's report and planning calls: the cash-flow ledger, the guest-reviews report, the
// owner dashboard, the kitchen production plan with its portion overrides, the notifications
// feed, the sales forecast and the shift schedule.
//
// A read leaves out every parameter that is absent and writes the rest, in order, with their
// values encoded as URL query components. Every answer maps the same way: any 2xx gives the answer
// object (an empty one when there is none); below 500 ApiRejected with the answer's `message`,
// else its `error`, and no code; from 500 up ApiFailure "<path word> <status>" ("schedule 502").
// The change and deletion of a schedule shift are sent without the shared client (no version
// header, no bearer token, a 426 leaves the update flag down); everything else goes through it.

#include "api.h"

namespace tovu {

class OfficeApi final : public TovuApi
{
public:
    using TovuApi::TovuApi;
    explicit OfficeApi(const TovuApi &api)
        : TovuApi(api)
    {}

    // `period` is a preset period word; a custom range sends `from` and `to` (calendar day keys)
    // without `period`. `locale` is the language code.
    QCoro::Task<boost::json::object> cashFlow(std::optional<QString> userId,
                                              std::optional<QString> locale,
                                              std::optional<QString> period,
                                              std::optional<QString> from,
                                              std::optional<QString> to) const;
    QCoro::Task<boost::json::object> reviewsReport(std::optional<QString> userId,
                                                   std::optional<QString> period,
                                                   std::optional<QString> from,
                                                   std::optional<QString> to) const;
    QCoro::Task<boost::json::object> officeDashboard(std::optional<QString> userId,
                                                     std::optional<QString> period,
                                                     std::optional<QString> locale) const;
    // No `date` on the first read; afterwards the day the loaded plan named.
    QCoro::Task<boost::json::object> kitchenPlan(std::optional<QString> userId,
                                                 std::optional<QString> locale,
                                                 std::optional<QString> date) const;
    QCoro::Task<boost::json::object> setKitchenPlanPortions(QString userId,
                                                            QString date,
                                                            QString productId,
                                                            qint64 portions) const;
    QCoro::Task<void> clearKitchenPlanPortions(QString userId,
                                               QString date,
                                               QString productId) const;
    QCoro::Task<boost::json::object> notificationsFeed(std::optional<QString> userId,
                                                       std::optional<QString> locale) const;
    QCoro::Task<boost::json::object> salesForecast(std::optional<QString> userId) const;
    // The shifts between two instants, sent as UTC time stamps.
    QCoro::Task<boost::json::object> schedule(std::optional<QString> userId,
                                              std::optional<QDateTime> from,
                                              std::optional<QDateTime> to) const;
    // An absent note is sent as null.
    QCoro::Task<boost::json::object> createScheduleShift(QString userId,
                                                         QString staffId,
                                                         QDateTime startAt,
                                                         QDateTime endAt,
                                                         std::optional<QString> note) const;
    QCoro::Task<boost::json::object> updateScheduleShift(QString userId,
                                                         QString id,
                                                         QDateTime startAt,
                                                         QDateTime endAt,
                                                         std::optional<QString> note) const;
    QCoro::Task<void> deleteScheduleShift(QString userId, QString id) const;
};

} // namespace tovu
