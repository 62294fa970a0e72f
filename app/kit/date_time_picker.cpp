/*
 * Shows the pickers as centred modals and hands back the choice through coroutines. Each picker
 * gives a builder to showCenteredModal, and the built content ends the wait by passing its value
 * to closeModalWith; no value means the modal was dismissed. pickDateTime runs pickDate and then
 * pickTime, stopping as soon as one yields nothing.
 */
#include "date_time_picker.h"

#include "i18n/general_l10n.h"
#include "kit_modal.h"
#include "locale_scope.h"
#include "primary_button.h"

#include <QCalendarWidget>
#include <QPointer>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace tovu {

namespace {

ModalOptions pickerOptions()
{
    ModalOptions options;
    options.showClose = true;
    options.maxHeightFactor = 0.9;
    return options;
}

} // namespace

QCoro::Task<std::optional<QDate>> pickDate(QWidget *context, QDate initial, QDate first, QDate last)
{
    const QString code = LocaleScope::codeOf(context);
    // The builder captures copies, so it does not depend on this function's variables once it is
    // moved into showCenteredModal.
    ModalBuilder builder = [initial, first, last, code](QWidget *dialog) -> QWidget * {
        auto *calendar = new QCalendarWidget;
        calendar->setObjectName(QStringLiteral("formCalendar"));
        calendar->setLocale(QLocale(code));
        calendar->setDateRange(first, last);
        calendar->setSelectedDate(initial);
        // Becomes null when the dialog is destroyed, so a later signal from the calendar does
        // nothing.
        QPointer<QWidget> d(dialog);
        QObject::connect(calendar, &QCalendarWidget::clicked, calendar, [d](QDate date) {
            if (d)
                closeModalWith(d.data(), date);
        });
        // Enter or a double-click emits this signal, so keyboard users can choose a date too.
        QObject::connect(calendar, &QCalendarWidget::activated, calendar, [d](QDate date) {
            if (d)
                closeModalWith(d.data(), date);
        });
        return calendar;
    };
    const ModalOptions options = pickerOptions();
    co_return co_await showCenteredModal<QDate>(context, std::move(builder), 420, options);
}

QCoro::Task<std::optional<QTime>> pickTime(QWidget *context, QTime initial)
{
    const QTime startTime(initial.hour(), initial.minute());
    const QString doneLabel = generalL(context).done;
    ModalBuilder builder = [startTime, doneLabel](QWidget *) -> QWidget * {
        auto *content = new QWidget;
        auto *l = new QVBoxLayout(content);
        l->setContentsMargins(0, 0, 0, 0);
        auto *edit = new QTimeEdit(startTime);
        edit->setObjectName(QStringLiteral("formTime"));
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
        edit->setMinimumHeight(52);
        edit->setStyleSheet(QStringLiteral("font-size: 24pt;"));
        l->addWidget(edit);
        KitButton *done = primaryButton(doneLabel, {});
        // The edit stands in for the dialog, which this builder ignores. Its time is read at the
        // tap, not when the button is made.
        setPrimaryAction(done, [edit] { closeModalWith(edit, edit->time()); });
        return new OfficeDialogBody(content, done);
    };
    const ModalOptions options = pickerOptions();
    const std::optional<QTime> time
        = co_await showCenteredModal<QTime>(context, std::move(builder), 360, options);
    if (!time)
        co_return std::nullopt;
    // Rebuilt from hour and minute alone, so the result has zero seconds whatever the modal
    // returned.
    co_return QTime(time->hour(), time->minute());
}

QCoro::Task<std::optional<QDateTime>> pickDateTime(QWidget *context,
                                                   QDateTime initial,
                                                   int daysBack,
                                                   int daysAhead)
{
    // The widget can be destroyed while the coroutine is suspended, so after the first co_await it
    // is reached only through this pointer.
    QPointer<QWidget> ctx(context);
    const QDateTime now = QDateTime::currentDateTime();
    // Widening to qint64 before multiplying avoids int overflow beyond 24855 days. With 1 and 365
    // at noon on 15 June 2024, the range is 14 June 2024 to 15 June 2025.
    const QDate first = now.addSecs(-qint64(daysBack) * 86400).date();
    const QDate last = now.addSecs(qint64(daysAhead) * 86400).date();
    const QDate startDate = initial.date();
    const std::optional<QDate> date = co_await pickDate(context, startDate, first, last);
    // The form may have gone while the calendar was open.
    if (!date || !ctx)
        co_return std::nullopt;
    const QTime startTime = initial.time();
    const std::optional<QTime> time = co_await pickTime(ctx.data(), startTime);
    if (!time)
        co_return std::nullopt;
    co_return QDateTime(*date, *time);
}

} // namespace tovu
