#pragma once

// The till's own order numbers: one counter per cash shift, kept on the device beside the shift,
// so that a restart goes on counting and two orders of one shift never share a number. Numbers
// taken while no shift is open go on into the shift that opens next (the order that opens it
// keeps its number); a shift that ended starts the next one at 1.

#include <QString>

#include <boost/json.hpp>

#include <optional>

namespace tovu {

class OrderCounter final
{
public:
    // The counter as stored; a value it cannot read starts again at 1.
    static OrderCounter fromJson(const boost::json::value &stored);
    // {"shiftId": text or null, "next": the next number}
    boost::json::object toJson() const;

    // The number the next order gets while `shift` is open (none: no shift is open).
    int peek(const std::optional<QString> &shift) const;
    int take(const std::optional<QString> &shift);
    // Takes back `number` when it was the last one taken in that same shift, so an order that
    // never left the till does not leave a gap.
    bool giveBack(int number, const std::optional<QString> &shift);
    // As a new device's: no shift, the next number 1.
    void reset()
    {
        m_shift.reset();
        m_next = 1;
    }

    bool operator==(const OrderCounter &) const = default;

private:
    std::optional<QString> m_shift; // the shift the last number was taken in
    int m_next = 1;
};

} // namespace tovu
