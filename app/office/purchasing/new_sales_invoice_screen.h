#pragma once

// The wholesale sales invoice form: a buyer, the ship date, a comment and lines of items with a
// quantity and a unit price in whole currency units. It writes a new invoice, repeats one (its
// buyer and lines) or edits one (also its date and comment); the server posts it on creation.

#include "api.h"
#include "api_records.h"
#include "office_form.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace tovu {

class KitText;
class OfficePickerField;
struct SalesInvoicesL;

namespace salesinvoices {

// A typed quantity: trimmed, every blank removed, "," read as "."; none when it does not read.
std::optional<double> readQuantity(QStringView text);
// A typed price: the whole number its digits form; 0 without digits.
double readPrice(QStringView text);
// A quantity as its field shows it: at most three decimals, trailing zeros dropped, a point, no
// grouping.
QString quantityText(double quantity);
// A price as its field shows it (whole units, grouped); empty when it is not above 0.
QString priceText(double wholeUnits);
// The device's local date as YYYY-MM-DD.
QString todayKey();

} // namespace salesinvoices

struct SalesInvoiceLine
{
    boost::json::object item;
    QString quantity; // as typed
    QString price;    // as typed
    // A line prefilled from an invoice: its stored unit price and the text it was shown as; while
    // the field still holds that text the stored price is sent, not its whole-unit display.
    std::optional<double> storedPrice;
    QString storedPriceText;
};

// What a save sends: the buyer, the day key, the lines and the trimmed comment (none when empty).
struct SalesInvoiceRequest
{
    QString buyerId;
    QString date;
    boost::json::array lines;
    std::optional<QString> note;
};

class SalesInvoiceFormState final : public QObject
{
    Q_OBJECT
public:
    enum class Mode { New, Repeat, Edit };
    enum class Problem { None, PickBuyer, AddLine, EnterQuantity };

    // No invoice: a new one; with one: a repeat, or an edit when `edit` is set. `today` is the
    // day key the date starts at.
    SalesInvoiceFormState(std::optional<boost::json::object> invoice,
                          bool edit,
                          QString today,
                          QObject *parent = nullptr);

    Mode mode() const { return m_mode; }
    const std::optional<boost::json::object> &invoice() const { return m_invoice; }
    // "Invoice No. {n}" for an edit, "New invoice" otherwise.
    QString title(const SalesInvoicesL &t) const;

    // The form data arrived: kept, and the invoice's values put in (lines of items no longer
    // offered dropped). False when the answer or the invoice is malformed; the prefill stops
    // where it was and the load error is set to `noConnection`.
    bool setFormData(const boost::json::object &data, const QString &noConnection);
    void setLoadError(const QString &text);
    const QString &loadError() const { return m_loadError; }
    bool hasFormData() const { return m_items.has_value(); }
    const QList<boost::json::object> &items() const;
    const QList<boost::json::object> &buyers() const { return m_buyers; }

    const std::optional<QString> &buyerId() const { return m_buyerId; }
    void setBuyerId(const QString &id);
    const QString &dateKey() const { return m_dateKey; }
    void setDateKey(const QString &key);
    const QString &comment() const { return m_comment; }
    void setComment(const QString &text);

    const QList<SalesInvoiceLine> &lines() const { return m_lines; }
    // The line of the item, added at the end with the item's price when there is none yet; its
    // index, or -1 for an item the form data does not offer.
    int addItem(const QString &itemId);
    void removeLine(int index);
    void setQuantity(int index, const QString &text);
    void setPrice(int index, const QString &text);
    double unitPrice(int index) const;
    double amount(int index) const;
    double total() const;

    // The items without a line, those that are not stock first; each as its id and its label
    // ("name · price").
    OfficeOptions itemOptions() const;
    OfficeOptions buyerOptions() const;

    Problem problem() const;
    static QString problemText(Problem problem, const SalesInvoicesL &t);
    bool showProblems() const { return m_showProblems; }
    // The line's quantity is drawn in red (once problems are shown).
    bool quantityFlagged(int index) const;
    bool saving() const { return m_saving; }
    bool canSave() const { return hasFormData() && !m_saving; }

    // What the unsaved-changes guard compares: buyer, date, comment, then per line its item,
    // quantity and price, trimmed.
    QVariant snapshot() const;
    SalesInvoiceRequest request() const;

    // Checks and sends; the answer on success, none when the check refused (problems are shown
    // from then on). A failed request is thrown after saving was cleared.
    using Sender = std::function<QCoro::Task<boost::json::object>(SalesInvoiceRequest request)>;
    QCoro::Task<std::optional<boost::json::object>> save(Sender send);

signals:
    // Lines came or went, or the form data arrived: the rows are laid out again.
    void linesChanged();
    // A value changed: amounts, the total, the problem and the marks follow.
    void edited();

private:
    void appendLine(const boost::json::object &item,
                    QString quantity,
                    std::optional<double> storedPrice);

    Mode m_mode;
    std::optional<boost::json::object> m_invoice;
    std::optional<QList<boost::json::object>> m_items;
    QList<boost::json::object> m_buyers;
    QString m_loadError;
    std::optional<QString> m_buyerId;
    QString m_dateKey;
    QString m_comment;
    QList<SalesInvoiceLine> m_lines;
    bool m_showProblems = false;
    bool m_saving = false;
};

// The form's body on its office form page.
class NewSalesInvoiceScreen final : public QWidget
{
    Q_OBJECT
public:
    NewSalesInvoiceScreen(TovuApi api,
                          RosterUser user,
                          std::optional<boost::json::object> invoice,
                          bool edit,
                          QWidget *parent = nullptr);

    SalesInvoiceFormState *state() const { return m_state; }
    // Save, from the button or the unsaved-changes question.
    QCoro::Task<void> submit();
    // Adds the item as the picker would and moves the focus to its line.
    void pickItem(const QString &itemId);
    // The ship date's picker (tests answer it by hand).
    using DatePicker = std::function<QCoro::Task<std::optional<QDate>>(
        QWidget *context, QDate initial, QDate first, QDate last)>;
    void setDatePicker(DatePicker picker) { m_pickDate = std::move(picker); }
    QCoro::Task<void> pickShipDate();

    KitText *loadErrorLabel() const { return m_loadError; }
    KitText *problemLabel() const { return m_problem; }
    KitText *noBuyersLabel() const { return m_noBuyers; }
    QWidget *buyerPicker() const;
    QWidget *itemPicker() const;
    OfficePickerField *dateField() const { return m_date; }
    QLineEdit *commentField() const { return m_commentField; }
    QLineEdit *quantityField(int line) const;
    QLineEdit *priceField(int line) const;
    QString amountShown(int line) const;
    QString totalShown() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct LineWidgets
    {
        QPointer<QLineEdit> quantity;
        QPointer<QLineEdit> price;
        QPointer<KitText> amount;
    };

    QCoro::Task<void> loadForm();
    void rebuildLines();
    void rebuildBuyer();
    void refreshValues();
    void retext();
    QWidget *lineRow(int index);
    OfficeFormPage *page() const;

    TovuApi m_api;
    RosterUser m_user;
    SalesInvoiceFormState *m_state;
    DatePicker m_pickDate;
    QVBoxLayout *m_layout = nullptr;
    KitText *m_loadError = nullptr;
    QList<OfficeField *> m_fields; // buyer, ship date, comment
    QWidget *m_buyerSlot = nullptr;
    KitText *m_noBuyers = nullptr;
    OfficePickerField *m_date = nullptr;
    QLineEdit *m_commentField = nullptr;
    QWidget *m_panel = nullptr;
    QPointer<QWidget> m_itemPicker;
    KitText *m_totalLabel = nullptr;
    KitText *m_totalValue = nullptr;
    KitText *m_problem = nullptr;
    QList<LineWidgets> m_lineWidgets;
    bool m_shownOnce = false;
};

// The page: "New invoice" and "Ship", or "Invoice No. {n}" and "Save" for an edit.
OfficeFormPage *makeSalesInvoicePage(TovuApi api,
                                     RosterUser user,
                                     std::optional<boost::json::object> invoice,
                                     bool edit);
NewSalesInvoiceScreen *salesInvoiceBody(OfficeFormPage *page);

// Pushes the page; true when the invoice was saved.
QCoro::Task<bool> openSalesInvoiceForm(QWidget *context,
                                       TovuApi api,
                                       RosterUser user,
                                       std::optional<boost::json::object> invoice,
                                       bool edit);

} // namespace tovu
