#pragma once

// The best-before date of stock: the field in which it is picked and cleared, its day key for the
// server, and the chip that puts the expiry reason in front of a write-off note.

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace tovu {

class KitButton;

// YYYY-MM-DD from the date's own calendar fields (the year without padding).
QString expiryDayKey(const QDate &date);
// A day key as day.month.year; a key that is not three parts is shown unchanged.
QString dayKeyShown(const QString &key);
// The span the picker offers: 1 January of last year to 1 January ten years on, and the date it
// starts on (`value` kept within the span, else today).
struct ExpiryPickerSpan
{
    QDate first;
    QDate last;
    QDate initial;
};
ExpiryPickerSpan expiryPickerSpan(std::optional<QDate> value, QDate today);
// The note with the expiry reason in front ("reason" alone for an empty note).
QString noteWithReason(const QString &note, const QString &reason);

class ExpiryDateField final : public QWidget
{
    Q_OBJECT
public:
    ExpiryDateField(std::optional<QDate> value,
                    std::function<void(std::optional<QDate>)> onChanged,
                    bool showLabel,
                    QWidget *parent = nullptr);
    QString shownText() const;
    QWidget *clearButton() const { return m_clear; }
    QWidget *frame() const { return m_frame; }
    // Opens the date picker; a picked date goes to onChanged.
    void openPicker();

private:
    std::optional<QDate> m_value;
    std::function<void(std::optional<QDate>)> m_onChanged;
    QWidget *m_frame = nullptr;
    QWidget *m_clear = nullptr;
};

class ExpiryReasonChip final : public QWidget
{
    Q_OBJECT
public:
    explicit ExpiryReasonChip(QLineEdit *note, QWidget *parent = nullptr);
    bool isChipEnabled() const;
    void press();

private:
    void refresh();
    QPointer<QLineEdit> m_note;
    KitButton *m_button = nullptr;
};

} // namespace tovu
