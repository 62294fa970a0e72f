/*
 * Clocks a staff member in or out and reads when their personal shift opened. The action first
 * asks the server for the summary, and its `openSince` decides which of the two calls is offered.
 * It then asks for confirmation, sends the call, shows a toast and runs the callback. The screen
 * is checked again after each of the first two waits, since it can go away while the coroutine is
 * suspended. The hook methods at the end pass their own context into these routines, so the till
 * reaches the same code.
 */
#include "personal_shift_action.h"

#include "api_json.h"
#include "format.h"
#include "i18n.h"
#include "offline_store.h"
#include "printer.h"

#include "i18n/attendance_l10n.h"

#include <QLoggingCategory>

#include <cmath>

Q_LOGGING_CATEGORY(lcPersonalShift, "tovu.shift.personal")

namespace tovu {

namespace {

// The failure's text for the user: the server's refusal, else the action's own text.
QString failureText(std::exception_ptr failure, const AttendanceL &t)
{
    // Rethrowing is the way to find the type behind an `exception_ptr`. A refusal carries the
    // server's own wording; other failures fall through to the general text at the end, so the
    // user gets a message in each case.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiRejected &e) {
        return e.text();
    } catch (const std::exception &e) {
        qCInfo(lcPersonalShift) << "personal shift call failed:" << e.what();
    } catch (...) {
    }
    return t.noConnectionOnlineOnly;
}

// Reads a number whichever way the JSON parser stored it, and gives none for a missing key, a null
// or another type, so the caller can fall back to a second key. A fraction is cut towards zero:
// 59.9 gives 59.
std::optional<qint64> wholeNumber(const boost::json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    if (!v)
        return std::nullopt;
    if (v->is_int64())
        return v->get_int64();
    // Capped at 2^62, because a larger unsigned value might not fit the signed result.
    if (v->is_uint64())
        return qint64(std::min<quint64>(v->get_uint64(), quint64(1) << 62));
    // The finite and size checks come before the cast, as casting a double outside the range of
    // `qint64` is undefined behaviour.
    if (v->is_double() && std::isfinite(v->get_double()) && std::fabs(v->get_double()) < 1e15)
        return qint64(std::trunc(v->get_double()));
    return std::nullopt;
}

// Takes the time from the offline store's clock instead of asking the system directly, then
// converts it to local time for display.
QString nowText()
{
    return ReceiptPrinter::dateTime(OfflineStore::instance().now().toLocalTime());
}

} // namespace

// Division gives the hours and the remainder the minutes: 135 gives 2 and 15, and 45 gives 0 and
// 45.
QString workedText(qint64 minutes, const QString &language)
{
    return fmt(attendanceL(language).hoursMinutes,
               {{QStringLiteral("h"), QString::number(minutes / 60)},
                {QStringLiteral("m"), QString::number(minutes % 60)}});
}

qint64 openShiftMinutes(const boost::json::object &summary)
{
    // A present `openMinutes` of 0 is used as it is; `minutes` is read only when the first key
    // holds no usable number.
    if (const auto m = wholeNumber(summary, "openMinutes"))
        return *m;
    return wholeNumber(summary, "minutes").value_or(0);
}

QCoro::Task<std::optional<QDateTime>> fetchPersonalOpenSince(TovuApi api, RosterUser user)
{
    const boost::json::object summary = co_await api.personalSummary(user.id);
    const auto *v = summary.if_contains("openSince");
    // An absent or null `openSince` is the normal sign of no open shift. A wrong type or an
    // unreadable time throws instead, so a malformed answer isn't taken for a closed shift.
    if (!v || v->is_null())
        co_return std::nullopt;
    if (!v->is_string())
        throw JsonTypeError("personal summary: openSince is not a text");
    const QDateTime since = QDateTime::fromString(json::qstr(v->get_string()), Qt::ISODateWithMs);
    if (!since.isValid())
        throw JsonTypeError("personal summary: openSince is not a time");
    co_return since.toLocalTime();
}

// Handles its own failures and lets none out to the caller, who learns of success only through
// `onDone`. The parameters are taken by value, so they live in the coroutine's frame across the
// waits.
QCoro::Task<> personalShiftAction(ShiftActionContext c,
                                  TovuApi api,
                                  std::function<void()> onDone,
                                  RosterUser user)
{
    try {
        const AttendanceL &t = attendanceL(formattingLanguage());
        boost::json::object summary;
        try {
            summary = co_await api.personalSummary(user.id);
        } catch (...) {
            c.toastIfShown(failureText(std::current_exception(), t), true);
            co_return;
        }
        if (!c.isShown())
            co_return;
        const auto *since = summary.if_contains("openSince");
        // Any value but null counts as open here; the time itself isn't parsed, since the question
        // shows the minutes worked and not the start.
        const bool open = since && !since->is_null();
        ShiftQuestion question;
        question.cancelLabel = t.cancel;
        if (!open) {
            question.title = t.openPersonalShift;
            question.message = t.personalShiftNotOpen;
            question.confirmLabel = t.open;
        } else {
            question.title = t.closePersonalShift;
            question.message = fmt(t.workedCloseQuestion,
                                   {{QStringLiteral("hours"),
                                     workedText(openShiftMinutes(summary), formattingLanguage())}});
            question.confirmLabel = t.closeShift;
            question.danger = true;
        }
        QCoro::Task<bool> ask = c.confirm(question);
        const bool confirmed = co_await std::move(ask);
        // A screen that went away during the question stops the action even after a yes, so
        // nothing is sent to the server.
        if (!confirmed || !c.isShown())
            co_return;
        // `open` still holds the answer read before the question, so the call sent matches the
        // question the user confirmed.
        try {
            if (open)
                co_await api.clockOut(user.id);
            else
                co_await api.clockIn(user.id);
        } catch (...) {
            c.toastIfShown(failureText(std::current_exception(), t), true);
            co_return;
        }
        // From here on the server has accepted the change. The toast depends on the screen, but
        // the callback doesn't, so whoever started the action can still refresh.
        c.toastIfShown(
            fmt(open ? t.shiftClosedAt : t.shiftOpenedAt, {{QStringLiteral("time"), nowText()}}));
        if (onDone)
            onDone();
    } catch (const std::exception &e) {
        // Reached by failures outside the two server calls, such as one thrown by the confirmation
        // or by `onDone`. These are logged without a toast.
        qCWarning(lcPersonalShift) << "personal shift action failed:" << e.what();
    } catch (...) {
        qCWarning(lcPersonalShift) << "personal shift action failed";
    }
}

QCoro::Task<std::optional<QDateTime>> PersonalShiftHook::openSince(TovuApi api, RosterUser user)
{
    QCoro::Task<std::optional<QDateTime>> read = fetchPersonalOpenSince(api, user);
    co_return co_await std::move(read);
}

// Passes a copy of the context, so a later `setContext` doesn't affect an action already running.
// The empty callback means the caller must read the shift again to see the result.
QCoro::Task<> PersonalShiftHook::clockAction(TovuApi api, RosterUser user)
{
    QCoro::Task<> run = personalShiftAction(m_context, api, {}, user);
    co_await std::move(run);
}

} // namespace tovu
