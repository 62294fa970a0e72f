#pragma once

// One wholesale sales invoice as a document, with what its status allows: print it (A4 or the
// receipt printer), record a return, edit it, repeat it as a new invoice, cancel it. The server
// keeps the invoice, its stock movements and every amount; the page shows its answers and sends
// one request per action.

#include "api.h"
#include "api_records.h"
#include "office_detail_page.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>

class QLineEdit;

namespace tovu {

class BarButton;
class KitText;
class OfficeListModel;
class OfficeListView;

namespace salesinvoices {

enum class DetailAction { SaveReturn, Print, RecordReturn, Edit, Repeat, Cancel };
// The footer's actions, left to right: in return mode only saving it; a posted invoice prints,
// takes a return, is edited, repeated or cancelled; any other status prints and repeats; nothing
// before an invoice is loaded.
QList<DetailAction> detailActions(const std::optional<boost::json::object> &invoice,
                                  bool returnMode);

// A return field's starting text: the quantity returned so far as a plain decimal (three places
// at most, no grouping, a point, no mark), empty when nothing came back.
QString returnFieldText(double returnedQuantity);
// A typed return: blanks removed, a comma read as a point; empty or unreadable counts as 0.
double readReturnField(const QString &typed);

enum class PrintChoice { A4, ReceiptPrinter };

// ---- state ----

class SalesInvoiceDetailState final : public QObject
{
    Q_OBJECT
public:
    SalesInvoiceDetailState(TovuApi api, RosterUser user, QString id, QObject *parent = nullptr);

    const TovuApi &api() const { return m_api; }
    const RosterUser &user() const { return m_user; }
    const QString &id() const { return m_id; }
    // The record last shown; kept while a reload runs and when it fails.
    const std::optional<boost::json::object> &invoice() const { return m_invoice; }
    const std::optional<QString> &error() const { return m_error; }
    bool busy() const { return m_busy; }
    // Something was saved from this page: its result when it closes.
    bool hasChanged() const { return m_changed; }
    bool returnMode() const { return m_returnMode; }
    QList<DetailAction> actions() const { return detailActions(m_invoice, m_returnMode); }
    // The invoice's lines (elements that are no object left out).
    QList<boost::json::object> lines() const;

    // The return fields by line id; they outlive a return mode and are refilled by every record
    // shown.
    QString returnField(const QString &lineId) const { return m_fields.value(lineId); }
    void setReturnField(const QString &lineId, const QString &text);

    QCoro::Task<void> load();
    QCoro::Task<void> retry();
    // Shows a record: every line's field refilled from it, return mode ended.
    void show(boost::json::object invoice);

    void enterReturnMode();
    // The footer's back: true when the page is to close (return mode only ends otherwise).
    bool back();

    // The questions and pages the actions open, given by the page (tests give their own).
    using Confirm = std::function<QCoro::Task<bool>()>;
    using OpenForm = std::function<QCoro::Task<bool>(boost::json::object invoice, bool edit)>;
    using ChoosePrint = std::function<QCoro::Task<std::optional<PrintChoice>>()>;
    using Print = std::function<QCoro::Task<void>(PrintChoice, boost::json::object invoice)>;
    void setConfirmCancel(Confirm confirm) { m_confirmCancel = std::move(confirm); }
    void setOpenForm(OpenForm open) { m_openForm = std::move(open); }
    void setChoosePrint(ChoosePrint choose) { m_choosePrint = std::move(choose); }
    void setPrint(Print print) { m_print = std::move(print); }

    QCoro::Task<void> saveReturn();
    QCoro::Task<void> cancel();
    QCoro::Task<void> edit();
    QCoro::Task<void> repeat();
    QCoro::Task<void> print();

signals:
    void updated();
    void toast(const QString &text, bool error);
    // The page is to close with this result.
    void closeRequested(bool result);

private:
    QString errorText(std::exception_ptr error) const;
    bool offered(DetailAction action) const;

    TovuApi m_api;
    RosterUser m_user;
    QString m_id;
    std::optional<boost::json::object> m_invoice;
    std::optional<QString> m_error;
    bool m_busy = false;
    bool m_changed = false;
    bool m_returnMode = false;
    QHash<QString, QString> m_fields;
    quint64 m_loads = 0;
    Confirm m_confirmCancel;
    OpenForm m_openForm;
    ChoosePrint m_choosePrint;
    Print m_print;
};

} // namespace salesinvoices

// ---- the page ----

class SalesInvoiceDetailScreen final : public OfficeDetailPage
{
    Q_OBJECT
public:
    SalesInvoiceDetailScreen(TovuApi api, RosterUser user, QString id, QWidget *parent = nullptr);

    salesinvoices::SalesInvoiceDetailState *state() const { return m_state; }
    QString titleText() const;
    OfficeListView *linesView() const { return m_view; }
    // The footer's buttons shown now, left to right.
    QList<BarButton *> shownActions() const;
    BarButton *actionButton(salesinvoices::DetailAction action) const;
    // The return field's editor, placed over the line's returned cell (return mode only).
    QLineEdit *editReturn(int line);
    QLineEdit *returnEditor() const { return m_editor; }
    // The footer's back.
    void back() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    std::optional<QString> loadError() const override;
    bool hasDocument() const override;
    QWidget *makeDocument() override;
    void retry() override;
    void load() override;
    void relabel() override;
    bool changed() const override;
    void aboutToRebuild() override;
    void rebuilt() override;

private:
    void refreshFooter();
    void placeEditor();

    salesinvoices::SalesInvoiceDetailState *m_state;
    OfficeListView *m_view = nullptr;
    OfficeListModel *m_model = nullptr;
    QLineEdit *m_editor = nullptr;
    int m_editLine = -1;
    QString m_editLineId;
    QList<BarButton *> m_actions; // in the order of DetailAction
};

} // namespace tovu
