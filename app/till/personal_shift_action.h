#pragma once

// The staff member's personal (clock-in) shift: the clock-in / clock-out action with its
// confirmation, and the routine that reads when the personal shift opened.

#include "api.h"
#include "api_records.h"
#include "shift_action_context.h"
#include "till_state.h"

#include <QDateTime>
#include <QString>

#include <qcorotask.h>

#include <boost/json.hpp>

#include <functional>
#include <optional>

namespace tovu {

// "{h} h {m} min" of whole minutes, in the interface language.
QString workedText(qint64 minutes, const QString &language);
// The minutes of the open personal shift in a summary: `openMinutes`, else `minutes`, each
// truncated to a whole number; 0 with neither.
qint64 openShiftMinutes(const boost::json::object &summary);

// When the staff member's personal shift opened, in local time; none when none is open. A failed
// request or an `openSince` that is not a valid time fails the call.
QCoro::Task<std::optional<QDateTime>> fetchPersonalOpenSince(TovuApi api, RosterUser user);

// Clocks the staff member in or out after a confirmation. No permission is needed. The on-done
// callback runs after a successful clock-in or clock-out, whether or not the screen is shown.
QCoro::Task<> personalShiftAction(ShiftActionContext context,
                                  TovuApi api,
                                  std::function<void()> onDone,
                                  RosterUser user);

// The till's personal-shift hook, served by the routines above.
class PersonalShiftHook final : public TillPersonalShift
{
public:
    explicit PersonalShiftHook(ShiftActionContext context)
        : m_context(std::move(context))
    {}
    // The screen is made after its hooks: it hands its own context over once it exists.
    void setContext(ShiftActionContext context) { m_context = std::move(context); }
    QCoro::Task<std::optional<QDateTime>> openSince(TovuApi api, RosterUser user) override;
    QCoro::Task<> clockAction(TovuApi api, RosterUser user) override;

private:
    ShiftActionContext m_context;
};

} // namespace tovu
