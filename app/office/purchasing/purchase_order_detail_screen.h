#pragma once

// One purchase order as a document, with the changes its status allows: send it to the supplier,
// receive the delivery (what arrived, at what price, with best-before dates and the supplier's
// invoice), cancel it, and correct the invoice of a received order. The server keeps the order's
// states and books the receipt into stock; the page loads, formats and sends one request per
// action, then loads the order again.

#include "api.h"
#include "api_records.h"
#include "office_detail_page.h"
#include "office_list_page.h"

#include <QDate>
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

namespace tovu {

class BarButton;
class ExpiryDateField;
class KitText;
class OfficeListModel;
class OfficeListView;
class OfficePickerField;
struct PurchaseOrdersL;

namespace purchasing {

// ---- the document ----

// The quantity that money is counted on: `receivedQuantity` once there is one, else `quantity`,
// else 0.
double lineQty(const boost::json::object &line);
// `unitCost` when the line has one (whole currency units).
std::optional<double> lineUnitCost(const boost::json::object &line);
// A number to `places` decimals as the order's pages show it: whole values without a point, the
// whole part grouped in threes by a space (1234.5 → "1 234.5", 3.0 → "3").
QString shownTo(double value, int places);
// An amount of whole currency units as money: formatMoney of the amount × 100 rounded half away
// from zero.
QString moneyText(double wholeUnits);

// Which columns the lines need: "Received" once a line has a received quantity; "Price",
// "Amount" and the total once a line has a cost.
struct DocumentColumns
{
    bool received = false;
    bool costs = false;
};
DocumentColumns documentColumns(const QList<boost::json::object> &lines);
// The order's total, summed over the unrounded amounts and rounded once (money text); none when
// no line has a cost.
std::optional<QString> documentTotal(const QList<boost::json::object> &lines);
// The lines of the record (elements that are no object left out).
QList<boost::json::object> orderLines(const boost::json::object &record);
// The lines of the order block under the supplier's name: the order number, the author, the
// times of creation, sending and receipt, the supplier invoice and the note, each only when it
// has something to say.
QStringList orderBlockLines(const boost::json::object &record, const PurchaseOrdersL &t);
// The table's columns for these lines, labelled in the language of `context`.
QList<OfficeListColumn> documentTableColumns(const QObject *context,
                                             const QList<boost::json::object> &lines);

// ---- actions ----

enum class OrderAction { Send, Receive, Cancel, EditInvoice };
// The footer's actions, left to right: a draft is sent, received or cancelled, an ordered order
// received or cancelled, a received one has its invoice corrected; nothing else (a cancelled or
// unknown status, or no record) offers any, and nothing to a user without `suppliers.manage`
// (the page is reached from the stock movements too, which reports-only users may read).
QList<OrderAction> actionsFor(const std::optional<boost::json::object> &record,
                              const RosterUser &user);

// ---- the supplier invoice ----

struct InvoiceValues
{
    QString number;
    QDate date;
};
// The record's invoice number (empty when none) and date (read as a day, else `today`).
InvoiceValues invoiceValuesFor(const boost::json::object &record, QDate today);
// What the unsaved-changes guard compares: the trimmed number and the date.
QVariant invoiceSnapshot(const InvoiceValues &values);

// ---- receiving ----

struct ReceiveLine
{
    QString productId;
    QString name;
    QString unit;
    QString quantity; // as the field shows it
    QString cost;     // as the field shows it; empty: no price
    std::optional<QDate> bestBefore;
};
struct ReceiveValues
{
    InvoiceValues invoice;
    QList<ReceiveLine> lines;
};
// The working values of a receipt: each line's ordered quantity to 3 places, its cost to 4 (empty
// without one), no best-before date; the invoice as invoiceValuesFor.
ReceiveValues receiveValuesFor(const boost::json::object &record, QDate today);
// The save step: the body's lines in the record's order, or none when a line's quantity does not
// read or is below 0, or its price is typed but does not read or is below 0. A quantity of 0 is
// a line that did not arrive; an empty price sends no `unitCost`, an unset date no `expiresAt`.
std::optional<boost::json::array> receiptLines(const ReceiveValues &values);
QVariant receiveSnapshot(const ReceiveValues &values);

// ---- state ----

class PurchaseOrderDetailState final : public QObject
{
    Q_OBJECT
public:
    PurchaseOrderDetailState(TovuApi api, RosterUser user, QString id, QObject *parent = nullptr);

    const QString &id() const { return m_id; }
    // The last record loaded; kept while a reload runs and when it fails.
    const std::optional<boost::json::object> &record() const { return m_record; }
    // Set by a failed load (the body shows the error view); only a retry clears it.
    const std::optional<QString> &error() const { return m_error; }
    bool busy() const { return m_busy; }
    // An action succeeded during this visit: the page's result.
    bool hasChanged() const { return m_changed; }
    QList<OrderAction> actions() const { return actionsFor(m_record, m_user); }

    QCoro::Task<void> load();
    QCoro::Task<void> retry();

    // The questions the actions ask, given by the page (tests give their own answers).
    using Confirm = std::function<QCoro::Task<bool>()>;
    using AskInvoice = std::function<QCoro::Task<std::optional<InvoiceValues>>(InvoiceValues)>;
    using AskReceipt = std::function<QCoro::Task<std::optional<ReceiveValues>>(ReceiveValues)>;
    void setConfirmCancel(Confirm confirm) { m_confirmCancel = std::move(confirm); }
    void setAskInvoice(AskInvoice ask) { m_askInvoice = std::move(ask); }
    void setAskReceipt(AskReceipt ask) { m_askReceipt = std::move(ask); }
    // The day a missing invoice date starts at (today unless set).
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }

    QCoro::Task<void> markOrdered();
    QCoro::Task<void> cancel();
    QCoro::Task<void> editInvoice();
    QCoro::Task<void> receive();

    // The action frame: busy while the call and the reload that follows a success run; a failed
    // call is reported by failed() and leaves the record as it was.
    using Call = std::function<QCoro::Task<void>()>;
    QCoro::Task<void> runAction(Call call);

signals:
    void updated();
    // An action's call failed (for a toast).
    void failed(const QString &message);

private:
    QString errorText(std::exception_ptr error) const;
    bool actionOffered(OrderAction action) const;
    // One request of the order as the acting user, in the action frame.
    using Request = std::function<QCoro::Task<void>(
        const TovuApi &api, const QString &id, const QString &userId)>;
    QCoro::Task<void> send(Request request);

    TovuApi m_api;
    RosterUser m_user;
    QString m_id;
    std::optional<boost::json::object> m_record;
    std::optional<QString> m_error;
    bool m_busy = false;
    bool m_changed = false;
    quint64 m_loads = 0;
    Confirm m_confirmCancel;
    AskInvoice m_askInvoice;
    AskReceipt m_askReceipt;
    std::function<QDate()> m_today;
};

// ---- dialogs ----

// A part of a dialog whose pieces stand in one row from `breakpoint` px of width and are stacked
// below it; the layout is replaced from the event loop, never while it lays out.
class RowOrStack : public QWidget
{
public:
    explicit RowOrStack(int breakpoint, QWidget *parent = nullptr);
    bool isOneRow() const { return m_oneRow; }

protected:
    // Lays the pieces out anew for the width.
    virtual void arrange(bool oneRow) = 0;
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_breakpoint;
    bool m_oneRow = false;
    bool m_arranged = false;
};

// The invoice block of the dialogs: the number ("Supplier invoice No.", at most 64 characters)
// and the date picked from 2020 to 2100, in one row from 420 px of width, else stacked.
class InvoiceFields final : public RowOrStack
{
    Q_OBJECT
public:
    InvoiceFields(InvoiceValues values,
                  std::function<void(QDate)> onPicked,
                  QWidget *parent = nullptr);
    QLineEdit *numberField() const { return m_number; }
    OfficePickerField *dateField() const { return m_date; }
    void setDate(QDate date);
    // Opens the date picker; a picked date goes to onPicked.
    void pickDate();

protected:
    void arrange(bool oneRow) override;

private:
    QLineEdit *m_number = nullptr;
    OfficePickerField *m_date = nullptr;
    QWidget *m_numberBox = nullptr;
    QWidget *m_dateBox = nullptr;
    QDate m_value;
    std::function<void(QDate)> m_onPicked;
};

// "Edit invoice": the invoice block under the unsaved-changes guard; Save closes the dialog with
// the values.
class InvoiceDialog final : public QWidget
{
    Q_OBJECT
public:
    explicit InvoiceDialog(InvoiceValues values, QWidget *parent = nullptr);
    InvoiceValues values() const;
    InvoiceFields *fields() const { return m_fields; }
    QWidget *saveButton() const;
    void save();

private:
    InvoiceFields *m_fields = nullptr;
    QWidget *m_buttons = nullptr;
    QDate m_date;
};

// One line of the receiving dialog: the name, then the received quantity, the price and the
// best-before date, in one row from 460 px of width, else the two numbers side by side over the
// date.
class ReceiveLineBlock final : public RowOrStack
{
    Q_OBJECT
public:
    ReceiveLineBlock(const ReceiveLine &line,
                     std::function<void(std::optional<QDate>)> onDate,
                     QWidget *parent = nullptr);
    QLineEdit *quantityField() const { return m_quantity; }
    QLineEdit *costField() const { return m_cost; }
    ExpiryDateField *bestBeforeField() const { return m_bestBefore; }
    void setBestBefore(std::optional<QDate> date);

protected:
    void arrange(bool oneRow) override;

private:
    void placeDate();

    QLineEdit *m_quantity = nullptr;
    QLineEdit *m_cost = nullptr;
    ExpiryDateField *m_bestBefore = nullptr;
    QWidget *m_quantityBox = nullptr;
    QWidget *m_costBox = nullptr;
    QWidget *m_dateBox = nullptr;
    QWidget *m_dateSlot = nullptr;
    std::optional<QDate> m_date;
    std::function<void(std::optional<QDate>)> m_onDate;
};

// "Receive delivery": the invoice block, the hint, a block per line and the save step's message;
// Receive closes the dialog with the values when every line reads.
class ReceiveDialog final : public QWidget
{
    Q_OBJECT
public:
    explicit ReceiveDialog(ReceiveValues values, QWidget *parent = nullptr);
    ReceiveValues values() const;
    InvoiceFields *invoiceFields() const { return m_invoice; }
    const QList<ReceiveLineBlock *> &lineBlocks() const { return m_blocks; }
    // The save step's message; empty while none.
    QString errorText() const;
    QWidget *receiveButton() const;
    void save();

private:
    ReceiveValues m_values;
    InvoiceFields *m_invoice = nullptr;
    QList<ReceiveLineBlock *> m_blocks;
    KitText *m_error = nullptr;
    QWidget *m_buttons = nullptr;
};

QCoro::Task<std::optional<InvoiceValues>> openInvoiceDialog(QWidget *context, InvoiceValues values);
QCoro::Task<std::optional<ReceiveValues>> openReceiveDialog(QWidget *context, ReceiveValues values);

} // namespace purchasing

// ---- the page ----

class PurchaseOrderDetailScreen final : public OfficeDetailPage
{
    Q_OBJECT
public:
    PurchaseOrderDetailScreen(TovuApi api, RosterUser user, QString id, QWidget *parent = nullptr);

    purchasing::PurchaseOrderDetailState *state() const { return m_state; }
    // The document's lines (none while no document is shown).
    OfficeListView *linesView() const;
    OfficeListModel *linesModel() const { return m_model; }
    // The footer's buttons shown now, left to right.
    QList<BarButton *> shownActions() const;
    BarButton *actionButton(purchasing::OrderAction action) const;
    // Leaves with the changed flag (the back button, the system back, Escape alike).
    void leave();

protected:
    std::optional<QString> loadError() const override;
    bool hasDocument() const override;
    QWidget *makeDocument() override;
    void retry() override;
    void load() override;
    void relabel() override;
    bool changed() const override;

private:
    void refreshFooter();

    purchasing::PurchaseOrderDetailState *m_state;
    OfficeListModel *m_model = nullptr;
    QList<BarButton *> m_actions; // in the order of OrderAction
};

} // namespace tovu
