/*
 * Turns a best-before date into text and back into a choice: a tappable field opens a calendar
 * dialog, and a chip puts the expiry reason into a note. The field keeps the date it was built
 * with; a pick or a clear goes only to the owner's callback, so a field showing the new date has
 * to be built by the owner. The picker runs as a coroutine that may outlast the field, so it
 * checks a guarded pointer after waiting. The chip keeps no state for being usable: it reads the
 * note's text again after each change.
 */
#include "expiry_date_field.h"

#include "i18n/stock_expiry_l10n.h"
#include "kit_icons.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "locale_scope.h"
#include "theme.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QLoggingCategory>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcExpiryField, "tovu.expiry_date_field")

namespace tovu {

QString expiryDayKey(const QDate &date)
{
    // Month and day are padded to two digits, so 7 March 2025 gives 2025-03-07.
    return QString::number(date.year()) + QLatin1Char('-')
           + QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')) + QLatin1Char('-')
           + QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString dayKeyShown(const QString &key)
{
    // Only the number of parts is checked, not that they are numbers. 2025-03-07 becomes
    // 07.03.2025, while a key with a leading minus splits into four parts and comes back as it is.
    const QStringList parts = key.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return key;
    return parts.at(2) + QLatin1Char('.') + parts.at(1) + QLatin1Char('.') + parts.at(0);
}

ExpiryPickerSpan expiryPickerSpan(std::optional<QDate> value, QDate today)
{
    // With today at 10 June 2025 the span runs from 1 January 2024 to 1 January 2035. A stored
    // date in 2040 then starts the picker on 1 January 2035, and an invalid one leaves it on
    // today.
    ExpiryPickerSpan span{QDate(today.year() - 1, 1, 1), QDate(today.year() + 10, 1, 1), today};
    if (value && value->isValid())
        span.initial = std::clamp(*value, span.first, span.last);
    return span;
}

QString noteWithReason(const QString &note, const QString &reason)
{
    // The trimmed note decides both cases, so a note of blanks counts as empty. Reason "Expired"
    // with note " box 4 " gives "Expired. box 4".
    const QString trimmed = note.trimmed();
    return trimmed.isEmpty() ? reason : reason + QStringLiteral(". ") + trimmed;
}

// An invalid date is stored as no value, so later code may format m_value after testing only that
// it is there.
ExpiryDateField::ExpiryDateField(std::optional<QDate> value,
                                 std::function<void(std::optional<QDate>)> onChanged,
                                 bool showLabel,
                                 QWidget *parent)
    : QWidget(parent)
    , m_value(value && value->isValid() ? value : std::nullopt)
    , m_onChanged(std::move(onChanged))
{
    const StockExpiryL &t = stockExpiryL(this);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    if (showLabel)
        l->addWidget(new KitText(t.bestBefore, 13, rgba(palette::OfficeSecondary)));
    auto *frame = new PressInk;
    frame->setObjectName(QStringLiteral("expiry-date-field"));
    frame->setBorderRadius(10);
    frame->setFill(withOpacity(rgba(palette::OfficeText), 0.06));
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(12, 8, 8, 8);
    row->addWidget(
        new KitText(
            shownText(), 15, m_value ? rgba(palette::OfficeText) : rgba(palette::OfficeSecondary)),
        1);
    if (m_value) {
        // Clearing reports an empty value and leaves m_value alone. The button exists only when
        // there is a date, so clearButton() is null for an empty field.
        auto *clear = new KitIconButton(icons::close(), 18, rgba(palette::OfficeSecondary), [this] {
            if (m_onChanged)
                m_onChanged(std::nullopt);
        });
        clear->setObjectName(QStringLiteral("expiry-clear"));
        clear->setToolTip(t.clear);
        row->addWidget(clear);
        m_clear = clear;
    } else {
        auto *icon = new KitIconButton(icons::calendar(), 20, rgba(palette::OfficeSecondary), {});
        row->addWidget(icon); // inert: a tap on it reaches the field
    }
    frame->setContent(content);
    frame->setOnTap([this] { openPicker(); });
    m_frame = frame;
    l->addWidget(frame);
}

QString ExpiryDateField::shownText() const
{
    return m_value ? dayKeyShown(expiryDayKey(*m_value)) : stockExpiryL(this).notSet;
}

void ExpiryDateField::openPicker()
{
    const ExpiryPickerSpan span = expiryPickerSpan(m_value, QDate::currentDate());
    // The language is read from the field and captured by value, because the builder runs later
    // and must not reach back into the field.
    const QString code = LocaleScope::codeOf(this);
    ModalBuilder builder = [span, code](QWidget *dialog) -> QWidget * {
        auto *calendar = new QCalendarWidget;
        calendar->setObjectName(QStringLiteral("expiry-calendar"));
        calendar->setLocale(QLocale(code));
        calendar->setDateRange(span.first, span.last);
        calendar->setSelectedDate(span.initial);
        QPointer<QWidget> d(dialog);
        // Qt sends activated for Enter or a double click and clicked for a single click, so both
        // are needed to serve keyboard and mouse. The guarded pointer covers a signal that comes
        // after the dialog is gone.
        QObject::connect(calendar, &QCalendarWidget::activated, calendar, [d](QDate date) {
            if (d)
                closeModalWith(d.data(), date);
        });
        QObject::connect(calendar, &QCalendarWidget::clicked, calendar, [d](QDate date) {
            if (d)
                closeModalWith(d.data(), date);
        });
        return calendar;
    };
    // The lambda captures nothing and takes its data as parameters, since those are copied into
    // the coroutine and live across the wait, while captures would die with the temporary lambda.
    [](QPointer<ExpiryDateField> self, ModalBuilder builder, QString title) -> QCoro::Task<void> {
        try {
            if (!self)
                co_return;
            const std::optional<QDate> date
                = co_await showOfficeDialog<QDate>(self.data(), builder, title, 420);
            // The field may have been destroyed while the dialog was open, so it is tested before
            // its callback is touched. No date means that nothing was picked, and the owner is not
            // called.
            if (self && date && self->m_onChanged)
                self->m_onChanged(*date);
        } catch (const std::exception &e) {
            qCWarning(lcExpiryField) << "date picker failed:" << e.what();
        }
    }(this, builder, stockExpiryL(this).bestBefore);
}

ExpiryReasonChip::ExpiryReasonChip(QLineEdit *note, QWidget *parent)
    : QWidget(parent)
    , m_note(note)
{
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    KitButton::Look look;
    look.fill = withOpacity(rgba(palette::OfficeText), 0.06);
    look.text = rgba(palette::OfficeText);
    look.fontPx = 13;
    look.minHeight = 32;
    look.radius = 8;
    m_button = new KitButton(stockExpiryL(this).pastExpiryDate, look, {});
    m_button->setObjectName(QStringLiteral("expiry-reason-chip"));
    l->addWidget(m_button, 0, Qt::AlignLeading);
    l->addStretch(1);
    // The typed text decides whether the chip can be used, so it is checked on each change.
    // Without a note field the chip stays disabled.
    if (m_note)
        connect(m_note, &QLineEdit::textChanged, this, &ExpiryReasonChip::refresh);
    refresh();
}

bool ExpiryReasonChip::isChipEnabled() const
{
    // A note that already starts with the reason disables the chip, which keeps a second press
    // from adding the reason twice.
    return m_note && !m_note->text().startsWith(stockExpiryL(this).pastExpiryDate);
}

void ExpiryReasonChip::press()
{
    // Setting the text fires textChanged, which runs refresh() and disables the chip without a
    // further call here.
    if (isChipEnabled())
        m_note->setText(noteWithReason(m_note->text(), stockExpiryL(this).pastExpiryDate));
}

void ExpiryReasonChip::refresh()
{
    if (isChipEnabled())
        m_button->setAction([this] { press(); });
    else
        m_button->setAction({});
}

} // namespace tovu
