/*
 * Builds the set of callbacks through which shift actions reach their screen, dialogs and printer.
 * The callbacks that need the screen share one guarded pointer to it, so the context may outlive
 * the screen. Number, text and option prompts go to the supplied dialogs first; without them the
 * number pad has a replacement, while the other two log a warning and answer as if cancelled.
 * Printer callbacks need no screen and load the settings anew on each call.
 */
#include "shift_action_context.h"

#include "kit_modal.h"
#include "printer.h"
#include "printer_settings.h"
#include "shift_report.h"
#include "till_dialogs.h"
#include "tovu_toast.h"

#include <QLoggingCategory>
#include <QWidget>

Q_DECLARE_LOGGING_CATEGORY(lcCashShift)

namespace tovu {

ShiftActionContext ShiftActionContext::forScreen(QWidget *screen,
                                                 std::shared_ptr<TillDialogs> dialogs)
{
    ShiftActionContext c;
    // Turns null when the widget is destroyed, where a raw pointer kept in the lambdas would
    // dangle.
    const QPointer<QWidget> guard(screen);
    c.screen = guard;
    // `hadScreen` tells a context made without a screen from one whose screen has been destroyed,
    // since the guard is null in both cases. The first counts as shown for good, the second as
    // gone. Being hidden makes no difference.
    c.shown = [guard, hadScreen = screen != nullptr] {
        return !hadScreen || !guard.isNull();
    };
    // Without a living screen the message is dropped silently.
    c.toast = [guard](const QString &text, bool error) {
        if (guard)
            showTovuToast(
                guard, text, ToastOptions{.kind = error ? ToastKind::error : ToastKind::success});
    };
    // Holding `dialogs` by shared pointer keeps them alive as long as this callback. Both branches
    // apply the same upper limit.
    c.number = [guard, dialogs](QString title, std::optional<qint64> initial, qint64 min) {
        if (dialogs)
            return dialogs->number(std::move(title), initial, min, MaxTypedAmount);
        return pickNumber(guard.data(), std::move(title), initial, min, MaxTypedAmount);
    };
    c.text = [dialogs](QString title, QString hint) -> QCoro::Task<std::optional<QString>> {
        if (dialogs)
            return dialogs->text(std::move(title), QString(), std::move(hint));
        // The inner coroutine captures nothing on purpose: the lambda object is gone once the
        // statement ends, and captures would go with it.
        return []() -> QCoro::Task<std::optional<QString>> {
            qCWarning(lcCashShift) << "no text editor given";
            co_return std::nullopt;
        }();
    };
    c.option = [dialogs](QString title,
                         QList<TillOption> options) -> QCoro::Task<std::optional<QString>> {
        if (dialogs)
            return dialogs->option(std::move(title), std::move(options));
        return []() -> QCoro::Task<std::optional<QString>> {
            qCWarning(lcCashShift) << "no option picker given";
            co_return std::nullopt;
        }();
    };
    // The question's fields are passed on in a different order from the struct: confirm label,
    // message, then title. All are strings, so the compiler wouldn't notice a swap.
    c.confirm = [guard](ShiftQuestion q) {
        ConfirmOptions options;
        options.cancelLabel = q.cancelLabel;
        options.danger = q.danger;
        return confirmAction(guard.data(), q.confirmLabel, q.message, q.title, options);
    };
    c.report = [guard](QString title, QStringList lines) {
        return showShiftReport(guard.data(), std::move(title), std::move(lines));
    };
    // `lines` is a by-value parameter and so stays alive in the coroutine's frame while the
    // settings load. A print failure passes through to the caller.
    c.print = [](QStringList lines) -> QCoro::Task<> {
        const PrinterSettings settings = co_await PrinterSettings::load();
        co_await ReceiptPrinter::printLines(settings, lines);
    };
    c.printer = []() -> QCoro::Task<ReceiptPrinterInfo> {
        const PrinterSettings settings = co_await PrinterSettings::load();
        co_return ReceiptPrinterInfo{settings.configured(), int(settings.width)};
    };
    c.openDrawer = []() -> QCoro::Task<> {
        const PrinterSettings settings = co_await PrinterSettings::load();
        co_await ReceiptPrinter::openDrawer(settings);
    };
    c.busy = [guard](std::function<QCoro::Task<boost::json::object>()> call) {
        return runWithBusy(guard.data(), std::move(call));
    };
    return c;
}

} // namespace tovu
