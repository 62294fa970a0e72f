/*
 * Counts order numbers per shift: take() gets its number from peek(), then stores the shift and
 * the next number, which giveBack() compares before it steps back by one.
 */
#include "order_counter.h"

#include "api_json.h"

#include <limits>

namespace tovu {

OrderCounter OrderCounter::fromJson(const boost::json::value &stored)
{
    OrderCounter c;
    const boost::json::object *o = stored.if_object();
    if (!o)
        return c;
    const std::optional<double> next = json::finiteNumber(o->if_contains("next"));
    // The range is checked before the casts, since converting an out-of-range double to an integer
    // is undefined. 7.0 is accepted; 2.5, 0 or a missing value leave m_next at 1.
    if (next && *next >= 1 && *next <= double(std::numeric_limits<int>::max())
        && *next == double(qint64(*next)))
        c.m_next = int(*next);
    if (const boost::json::value *shift = o->if_contains("shiftId"); shift && shift->is_string())
        c.m_shift = json::qstr(shift->get_string());
    return c;
}

boost::json::object OrderCounter::toJson() const
{
    boost::json::object o;
    o["shiftId"] = m_shift ? boost::json::value(json::jstr(*m_shift)) : boost::json::value(nullptr);
    o["next"] = m_next;
    return o;
}

int OrderCounter::peek(const std::optional<QString> &shift) const
{
    // After number 3 in shift A, shift B gets 1; after number 3 with no shift, it gets 4.
    if (m_shift && m_shift != shift)
        return 1; // that shift ended
    return m_next;
}

int OrderCounter::take(const std::optional<QString> &shift)
{
    const int n = peek(shift);
    m_shift = shift;
    // The last number is kept rather than wrapped round to numbers the shift already gave.
    m_next = n < std::numeric_limits<int>::max() ? n + 1 : n;
    return n;
}

bool OrderCounter::giveBack(int number, const std::optional<QString> &shift)
{
    if (m_shift != shift || number < 1 || m_next != number + 1)
        return false;
    m_next = number;
    return true;
}

} // namespace tovu
