/*
 * Turns literals written in tests into Qt and JSON values; obj and arr throw when the text holds
 * another kind of JSON.
 */
#include "api/office_api_test_support.h"

namespace tovu::test {

QString qs(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

boost::json::object obj(const char *json)
{
    return json::parse(json).as_object();
}

boost::json::array arr(const char *json)
{
    return json::parse(json).as_array();
}

// An instant at the business offset (UTC+5).
QDateTime at5(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::OffsetFromUTC, 5 * 3600);
}

} // namespace tovu::test
