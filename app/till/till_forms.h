#pragma once

// The till's small forms: the till's option picker, the customer search, the banquet and delivery
// forms. Each form keeps its rules in a plain state struct apart from its widgets; the dialogs only
// return their values. The blocks they are built from are the kit's: the flow layout, the text
// field, the date-time picker, the option picker, the short-text editor and the unsaved-changes
// guard (included here for the till's files that use them).

#include "api.h"
#include "api_menu.h"
#include "api_records.h"
#include "date_time_picker.h"
#include "flow_layout.h"
#include "form_text_field.h"
#include "format.h"
#include "kit_widgets.h"
#include "option_picker.h"
#include "order_model.h"
#include "text_editor.h"
#include "till_dialogs.h"
#include "till_state.h"
#include "unsaved_guard.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

namespace tovu {

class KitIconButton;
class OfficePickerField;

// ---- phone rule

// At least nine of the digits 0 to 9; every other character is ignored.
bool phoneValid(const QString &phone);
// The fixed start of a phone field and its example number.
QString phonePrefix();
QString phoneHint();

// ---- option picker

// The till's options by key.
QCoro::Task<std::optional<QString>> pickTillOption(QWidget *context,
                                                   QString title,
                                                   QList<TillOption> options);

// ---- customer search

struct CustomerSearchState
{
    QString phone = phonePrefix();
    QString name;
    bool busy = false;
    bool notFound = false;
    std::optional<LoyaltyCustomer> found;
    std::optional<QString> error;

    bool mayRun() const { return phoneValid(phone) && !busy; }
    // The registration form's snapshot for the unsaved-changes guard.
    QString guardSnapshot() const { return notFound ? name.trimmed() : QString(); }
};

// What a failed customer call means for the cashier.
enum class CustomerFailure { Offline, Refused };
CustomerFailure classifyCustomerFailure(const std::exception &failure);

class CustomerSearch final : public QWidget
{
    Q_OBJECT
public:
    CustomerSearch(TovuApi api, QString organizationId, QWidget *parent = nullptr);

    const CustomerSearchState &state() const { return m_state; }
    FormTextField *phoneField() const { return m_phone; }
    FormTextField *nameField() const { return m_name; }
    KitIconButton *searchButton() const { return m_search; }
    KitButton *addButton() const { return m_add; }
    KitButton *useButton() const { return m_use; }
    QWidget *errorRow() const { return m_errorRow; }
    QString errorText() const;
    QWidget *notFoundBox() const { return m_notFoundBox; }
    QWidget *foundCard() const { return m_card; }
    QString cardName() const;
    QString cardBonus() const;
    UnsavedGuard *guard() const { return m_guard; }

    QCoro::Task<void> search();
    QCoro::Task<void> create();

private:
    void rebuild();

    TovuApi m_api;
    QString m_organizationId;
    CustomerSearchState m_state;
    FormTextField *m_phone = nullptr;
    FormTextField *m_name = nullptr;
    KitIconButton *m_search = nullptr;
    QWidget *m_errorRow = nullptr;
    KitText *m_error = nullptr;
    QWidget *m_notFoundBox = nullptr;
    KitButton *m_add = nullptr;
    QWidget *m_card = nullptr;
    KitText *m_cardName = nullptr;
    KitText *m_cardBonus = nullptr;
    KitText *m_cardOrders = nullptr;
    KitButton *m_use = nullptr;
    UnsavedGuard *m_guard = nullptr;
};

QCoro::Task<std::optional<LoyaltyCustomer>> pickCustomer(QWidget *context,
                                                         TovuApi api,
                                                         QString organizationId);

// ---- banquet form

struct BanquetFormState
{
    QString customer;
    QString phone = phonePrefix();
    QString comment;
    std::optional<QDateTime> start;
    int guests = 1;
    std::optional<MenuTable> table;
    qint64 prepaid = 0;
    QString prepaidMethod;
    qint64 preorderTotal = 0;

    bool prepaymentTooLarge() const { return prepaid >= preorderTotal; }
    bool valid() const;
    BanquetForm result() const;
    QVariant snapshot() const;
    // Where the date picker starts: the start, else tomorrow at 19:00.
    QDateTime pickerStart(const QDateTime &now) const;
};

class BanquetFormView final : public QWidget
{
    Q_OBJECT
public:
    BanquetFormView(QString currency,
                    BanquetFormState state,
                    QList<MenuTable> tables,
                    QWidget *parent = nullptr);

    const BanquetFormState &state() const { return m_state; }
    FormTextField *customerField() const { return m_customer; }
    FormTextField *phoneField() const { return m_phone; }
    FormTextField *commentField() const { return m_comment; }
    OfficePickerField *startField() const { return m_start; }
    OfficePickerField *guestsField() const { return m_guests; }
    OfficePickerField *tableField() const { return m_table; }
    OfficePickerField *prepaymentField() const { return m_prepayment; }
    QList<Chip *> methodChips() const;
    QWidget *warning() const { return m_warning; }
    KitText *preorderLine() const { return m_preorder; }
    KitButton *saveButton() const { return m_save; }

    QCoro::Task<void> pickStart();
    QCoro::Task<void> pickGuests();
    QCoro::Task<void> pickTable();
    QCoro::Task<void> pickPrepayment();

private:
    void rebuild();
    void readFields();

    QString m_currency;
    BanquetFormState m_state;
    QList<MenuTable> m_tables;
    QStringList m_methods;
    FormTextField *m_customer = nullptr;
    FormTextField *m_phone = nullptr;
    FormTextField *m_comment = nullptr;
    KitText *m_preorder = nullptr;
    OfficePickerField *m_start = nullptr;
    OfficePickerField *m_guests = nullptr;
    OfficePickerField *m_table = nullptr;
    OfficePickerField *m_prepayment = nullptr;
    QWidget *m_methodBox = nullptr;
    FlowLayout *m_methodFlow = nullptr;
    QWidget *m_warning = nullptr;
    KitButton *m_save = nullptr;
};

QCoro::Task<std::optional<BanquetForm>> editBanquet(
    QWidget *context, QString currency, int guests, QList<MenuTable> tables, qint64 preorderTotal);

// ---- delivery form

struct DeliveryFormState
{
    QString name;
    QString phone = phonePrefix();
    QString address;
    std::optional<QDateTime> at;

    static DeliveryFormState from(const std::optional<DeliveryInfo> &current);
    bool valid() const;
    DeliveryInfo result() const;
    QVariant snapshot() const;
};

class DeliveryFormView final : public QWidget
{
    Q_OBJECT
public:
    explicit DeliveryFormView(DeliveryFormState state, QWidget *parent = nullptr);

    const DeliveryFormState &state() const { return m_state; }
    FormTextField *phoneField() const { return m_phone; }
    FormTextField *addressField() const { return m_address; }
    FormTextField *nameField() const { return m_name; }
    Chip *soonChip() const { return m_soon; }
    Chip *byTimeChip() const { return m_byTime; }
    KitButton *saveButton() const { return m_save; }

    QCoro::Task<void> pickTime();

private:
    void rebuild();

    DeliveryFormState m_state;
    FormTextField *m_phone = nullptr;
    FormTextField *m_address = nullptr;
    FormTextField *m_name = nullptr;
    FlowLayout *m_whenFlow = nullptr;
    Chip *m_soon = nullptr;
    Chip *m_byTime = nullptr;
    KitButton *m_save = nullptr;
};

QCoro::Task<std::optional<DeliveryInfo>> editDelivery(QWidget *context,
                                                      std::optional<DeliveryInfo> current);

} // namespace tovu
