// The report and planning calls of OfficeApi. Each passes its arguments in the order of its row's
// members (api_office_ops.h), where the group's answer mapping and clients are given.

#include "office_api.h"

#include "api_office_ops.h"

namespace tovu {

using namespace office;
using boost::json::object;

// The list is positional: an absent value keeps its place, so the ones after it still meet their
// own members. With only a user and a period the list is user, absent, period, absent, absent;
// dropping the absent locale would put the period in the locale's place.
QCoro::Task<object> OfficeApi::cashFlow(std::optional<QString> userId,
                                        std::optional<QString> locale,
                                        std::optional<QString> period,
                                        std::optional<QString> from,
                                        std::optional<QString> to) const
{
    return asObject(call(locationId(), op("cashFlow"), {userId, locale, period, from, to}));
}

// Takes no locale, so the period comes straight after the user, one place earlier than in
// cashFlow.
QCoro::Task<object> OfficeApi::reviewsReport(std::optional<QString> userId,
                                             std::optional<QString> period,
                                             std::optional<QString> from,
                                             std::optional<QString> to) const
{
    return asObject(call(locationId(), op("reviewsReport"), {userId, period, from, to}));
}

// The period stands before the locale here, the reverse of cashFlow. Both have the same type, so
// the compiler does not notice a swap.
QCoro::Task<object> OfficeApi::officeDashboard(std::optional<QString> userId,
                                               std::optional<QString> period,
                                               std::optional<QString> locale) const
{
    return asObject(call(locationId(), op("officeDashboard"), {userId, period, locale}));
}

QCoro::Task<object> OfficeApi::kitchenPlan(std::optional<QString> userId,
                                           std::optional<QString> locale,
                                           std::optional<QString> date) const
{
    return asObject(call(locationId(), op("kitchenPlan"), {userId, locale, date}));
}

// The user, date and product are required here and go in as plain strings, unlike the optional
// ones of kitchenPlan. The portion count is passed on as a number, with no range applied in this
// method.
QCoro::Task<object> OfficeApi::setKitchenPlanPortions(QString userId,
                                                      QString date,
                                                      QString productId,
                                                      qint64 portions) const
{
    return asObject(
        call(locationId(), op("setKitchenPlanPortions"), {userId, date, productId, portions}));
}

// Names the override by the same user, date and product as setKitchenPlanPortions, without a
// count. The task carries no value, so a caller that needs the resulting plan reads it again with
// kitchenPlan.
QCoro::Task<void> OfficeApi::clearKitchenPlanPortions(QString userId,
                                                      QString date,
                                                      QString productId) const
{
    return asNothing(call(locationId(), op("clearKitchenPlanPortions"), {userId, date, productId}));
}

QCoro::Task<object> OfficeApi::notificationsFeed(std::optional<QString> userId,
                                                 std::optional<QString> locale) const
{
    return asObject(call(locationId(), op("notificationsFeed"), {userId, locale}));
}

QCoro::Task<object> OfficeApi::salesForecast(std::optional<QString> userId) const
{
    return asObject(call(locationId(), op("salesForecast"), {userId}));
}

// Either end of the range may be absent on its own, and it then keeps its place in the list. The
// two ends have the same type, so their order is all that tells them apart.
QCoro::Task<object> OfficeApi::schedule(std::optional<QString> userId,
                                        std::optional<QDateTime> from,
                                        std::optional<QDateTime> to) const
{
    return asObject(call(locationId(), op("schedule"), {userId, from, to}));
}

QCoro::Task<object> OfficeApi::createScheduleShift(QString userId,
                                                   QString staffId,
                                                   QDateTime startAt,
                                                   QDateTime endAt,
                                                   std::optional<QString> note) const
{
    // A bare optional would stand for a member that is left out; orNull makes the absent note an
    // explicit null, so the member is still sent.
    return asObject(call(
        locationId(), op("createScheduleShift"), {userId, staffId, startAt, endAt, orNull(note)}));
}

// The staff member is not among the arguments, so this call gives no way to move a shift to
// someone else. Both times are required, so a caller changing just the note passes the existing
// times again.
QCoro::Task<object> OfficeApi::updateScheduleShift(QString userId,
                                                   QString id,
                                                   QDateTime startAt,
                                                   QDateTime endAt,
                                                   std::optional<QString> note) const
{
    return asObject(
        call(locationId(), op("updateScheduleShift"), {userId, id, startAt, endAt, orNull(note)}));
}

// The user comes before the shift's id, whereas the delete rows that OfficeResource accepts have
// the id first. Both are strings, so a swap would compile.
QCoro::Task<void> OfficeApi::deleteScheduleShift(QString userId, QString id) const
{
    return asNothing(call(locationId(), op("deleteScheduleShift"), {userId, id}));
}

} // namespace tovu
