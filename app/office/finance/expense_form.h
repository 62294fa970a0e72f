#pragma once

// One expense in the office dialog: category (free text, or one of six preset words of the
// current language), amount in whole units, date, whether it applies to the whole organisation
// or to this location, and a note. The field map it answers is what the server stores.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <optional>

class QLineEdit;

namespace tovu {

class KitText;
class OfficeFilterChip;
class OfficePickerField;

// The amount in minor units (absent or not a number: 0, rounded to an integer).
qint64 expenseAmount(const boost::json::object &expense);
// `incurredAt` in local time; none when absent or unreadable.
std::optional<QDateTime> expenseIncurredAt(const boost::json::object &expense);
// DD.MM.YYYY of `incurredAt`, empty without one.
QString expenseDateText(const boost::json::object &expense);
// Whether the expense belongs to the whole organisation (`locationId` absent or null).
bool expenseForWholeOrganization(const boost::json::object &expense);
// A local date-time as the server takes it: no zone designator.
QString expenseLocalIso(const QDateTime &local);

// Picked dates run from here to the last day offered.
QDate expenseFirstDate();
QDate expenseLastDate();

struct ExpenseDialogResult
{
    boost::json::object fields; // empty for a delete
    bool remove = false;
};

class ExpenseForm final : public QWidget
{
    Q_OBJECT
public:
    ExpenseForm(std::optional<boost::json::object> expense,
                QString locationId,
                QWidget *parent = nullptr);

    // category, amount, note, locationId, incurredAt, in this order.
    boost::json::object fields() const;
    bool canSave() const;
    void save();
    QCoro::Task<void> askDelete();
    QCoro::Task<void> pickDay();
    void setDate(const QDateTime &local);
    void setAllLocations(bool all);
    bool allLocations() const { return m_allLocations; }
    QDateTime date() const { return m_date; }

    QLineEdit *categoryField() const { return m_category; }
    QLineEdit *amountField() const { return m_amount; }
    QLineEdit *noteField() const { return m_note; }
    OfficePickerField *dateField() const { return m_dateField; }
    QList<OfficeFilterChip *> presetChips() const { return m_presets; }
    QWidget *saveButton() const;
    QWidget *cancelButton() const;
    QWidget *deleteButton() const;

private:
    void refreshSave();
    void retext();
    void rebuildSegments();

    std::optional<boost::json::object> m_expense;
    QString m_locationId;
    // The amount field's text as the dialog opened: while it still holds it, the stored amount is
    // sent as it is (whole units would round hundredths away).
    QString m_startAmountText;
    qint64 m_startAmount = 0;
    QDateTime m_date;
    bool m_allLocations = true;
    QLineEdit *m_category = nullptr;
    QLineEdit *m_amount = nullptr;
    QLineEdit *m_note = nullptr;
    OfficePickerField *m_dateField = nullptr;
    QWidget *m_segments = nullptr;
    QList<OfficeFilterChip *> m_presets;
    QList<KitText *> m_captions;
    QWidget *m_buttons = nullptr;
};

// The dialog, titled "New expense" or "Expense"; none when it was dismissed.
QCoro::Task<std::optional<ExpenseDialogResult>> openExpenseDialog(
    QWidget *context, std::optional<boost::json::object> expense, QString locationId);

} // namespace tovu
