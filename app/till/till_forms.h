#pragma once

// The till's small forms and the blocks they share: the option picker, the short-text editor, the
// date-time text, the customer search, the banquet and delivery forms. Each form keeps its rules
// in a plain state struct apart from its widgets; the dialogs only return their values.

#include "api.h"
#include "api_menu.h"
#include "api_records.h"
#include "format.h"
#include "kit_widgets.h"
#include "office_form.h"
#include "order_model.h"
#include "till_dialogs.h"
#include "till_state.h"

#include <QDateTime>
#include <QLayout>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace tovu {

class KitIconButton;
class OfficePickerField;

// ---- date-time text and phone rule

// At least nine of the digits 0 to 9; every other character is ignored.
bool phoneValid(const QString &phone);
// The fixed start of a phone field and its example number.
QString phonePrefix();
QString phoneHint();

// ---- form blocks

// Lays its items out in rows, wrapping at the width, with one gap between items and rows.
class FlowLayout final : public QLayout
{
public:
    explicit FlowLayout(int gap = 8, QWidget *parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;
    QList<QLayoutItem *> m_items;
    int m_gap;
};

// A filled text field of one line or more, with the clear button at its end while it holds text.
class FormTextField final : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        int maxLines = 1;
        bool phone = false;
        QString objectName;
    };
    FormTextField(QString hint, Options options, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    // The editing widget: a QLineEdit for one line, else a QPlainTextEdit.
    QWidget *editor() const;
    void focusEditor();

signals:
    void textChanged();

private:
    void edited();
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_multi = nullptr;
    KitIconButton *m_clear = nullptr;
};

// Drops every cached size of the layouts at and below `root` and asks its parent to lay it out
// again. A dialog built before its card is shown has measured its rows with nothing in them.
void refreshLayouts(QWidget *root);
// Runs refreshLayouts once, when `root` is first shown.
void refreshLayoutsOnFirstShow(QWidget *root);

// A field caption: 15 pt, semi-bold, dimmed.
KitText *formCaption(const QString &text);

// Refuses the back action of the modal it stands in while its snapshot differs from the one taken
// when it was made, and asks first. Unlike the office guard, whether "save" is offered is asked
// each time: `saveAction` gives none while the form cannot be saved.
class FormGuard final : public QWidget
{
    Q_OBJECT
public:
    using SaveAction = std::function<std::function<QCoro::Task<void>()>()>;
    FormGuard(FormSnapshot snapshot,
              SaveAction saveAction,
              QWidget *child,
              QWidget *parent = nullptr);
    bool isDirty() const;
    void rebaseNow();
    QCoro::Task<bool> mayLeave();

protected:
    void showEvent(QShowEvent *event) override;

private:
    FormSnapshot m_snapshot;
    SaveAction m_saveAction;
    QVariant m_base;
    bool m_asking = false;
};

// The date picker (from yesterday to a year ahead), then the time picker; the local date-time at
// whole minutes, or none when either is dismissed.
QCoro::Task<std::optional<QDateTime>> pickDateTime(QWidget *context, QDateTime initial);

// ---- option picker

struct OptionSection
{
    std::optional<QString> heading;
    QList<int> indices; // into the options, in list order
};
// Sections in the order their heading first occurs; the options without a heading form one too.
QList<OptionSection> optionSections(const QList<std::optional<QString>> &headings);

struct OptionEntry
{
    QString label;
    std::optional<QString> heading;
    bool selected = false;
};

// The picker's content: one chip per option under its heading; a tap closes with its index.
class OptionPicker final : public QWidget
{
    Q_OBJECT
public:
    explicit OptionPicker(QList<OptionEntry> entries, QWidget *parent = nullptr);
    QList<Chip *> chips() const { return m_chips; }

private:
    QList<Chip *> m_chips;
};

// The index of the chosen entry, or none.
QCoro::Task<std::optional<int>> pickOptionIndex(QWidget *context,
                                                QString title,
                                                QList<OptionEntry> entries);

template<typename T>
QCoro::Task<std::optional<T>> pickOption(QWidget *context,
                                         std::function<QString(const T &)> label,
                                         QList<T> options,
                                         QString title,
                                         std::function<std::optional<QString>(const T &)> group
                                         = {},
                                         std::function<bool(const T &)> isSelected = {})
{
    QList<OptionEntry> entries;
    for (const T &option : options) {
        OptionEntry entry;
        entry.label = label(option);
        if (group)
            entry.heading = group(option);
        entry.selected = isSelected && isSelected(option);
        entries.append(std::move(entry));
    }
    const std::optional<int> index
        = co_await pickOptionIndex(context, std::move(title), std::move(entries));
    if (!index || *index < 0 || *index >= options.size())
        co_return std::nullopt;
    co_return options.at(*index);
}

// The till's options by key.
QCoro::Task<std::optional<QString>> pickTillOption(QWidget *context,
                                                   QString title,
                                                   QList<TillOption> options);

// ---- text editor

class TextEditor final : public QWidget
{
    Q_OBJECT
public:
    TextEditor(QString hint, QString initial, QWidget *parent = nullptr);
    FormTextField *field() const { return m_field; }
    KitButton *saveButton() const { return m_save; }
    FormGuard *guard() const { return m_guard; }

private:
    FormTextField *m_field = nullptr;
    KitButton *m_save = nullptr;
    FormGuard *m_guard = nullptr;
};

// The trimmed text (possibly empty), or none when closed without saving.
QCoro::Task<std::optional<QString>> editText(QWidget *context,
                                             QString title,
                                             QString hint = {},
                                             QString initial = {});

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
    FormGuard *guard() const { return m_guard; }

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
    FormGuard *m_guard = nullptr;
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
