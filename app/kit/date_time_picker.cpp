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

// ---- date and time pickers

QCoro::Task<std::optional<QDateTime>> pickDateTime(QWidget *context, QDateTime initial)
{
    QPointer<QWidget> ctx(context);
    const QDateTime now = QDateTime::currentDateTime();
    const QDate first = now.addSecs(-86400).date();
    const QDate last = now.addSecs(31536000).date();
    const QString code = LocaleScope::codeOf(context);
    const L &t = generalL(context);
    ModalBuilder dateBuilder = [initial, first, last, code](QWidget *dialog) -> QWidget * {
        auto *calendar = new QCalendarWidget;
        calendar->setObjectName(QStringLiteral("formCalendar"));
        calendar->setLocale(QLocale(code));
        calendar->setDateRange(first, last);
        calendar->setSelectedDate(initial.date());
        QPointer<QWidget> d(dialog);
        QObject::connect(calendar, &QCalendarWidget::clicked, calendar, [d](QDate date) {
            if (d)
                closeModalWith(d.data(), date);
        });
        QObject::connect(calendar, &QCalendarWidget::activated, calendar, [d](QDate date) {
            if (d)
                closeModalWith(d.data(), date);
        });
        return calendar;
    };
    ModalOptions dateOptions;
    dateOptions.showClose = true;
    dateOptions.maxHeightFactor = 0.9;
    const std::optional<QDate> date
        = co_await showCenteredModal<QDate>(context, std::move(dateBuilder), 420, dateOptions);
    if (!date || !ctx)
        co_return std::nullopt;
    const QTime startTime(initial.time().hour(), initial.time().minute());
    const QString doneLabel = t.done;
    ModalBuilder timeBuilder = [startTime, doneLabel](QWidget *) -> QWidget * {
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
        setPrimaryAction(done, [edit] { closeModalWith(edit, edit->time()); });
        return new OfficeDialogBody(content, done);
    };
    ModalOptions timeOptions;
    timeOptions.showClose = true;
    timeOptions.maxHeightFactor = 0.9;
    const std::optional<QTime> time
        = co_await showCenteredModal<QTime>(ctx.data(), std::move(timeBuilder), 360, timeOptions);
    if (!time)
        co_return std::nullopt;
    co_return QDateTime(*date, QTime(time->hour(), time->minute()));
}

} // namespace tovu
