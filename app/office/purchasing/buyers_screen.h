#pragma once

// The location's wholesale buyers: a searchable list of the shops that goods are shipped to on
// sales invoices, and one dialog to add, edit or delete a buyer. The server keeps the directory;
// a buyer that still has invoices cannot be deleted (the server refuses it with `in_use`).

#include "api.h"
#include "api_records.h"
#include "counterparty_directory.h"
#include "office_list_page.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <any>
#include <exception>
#include <functional>
#include <optional>

class QLineEdit;

namespace tovu {

struct SalesInvoicesL;

// The dialog's four texts, trimmed; all four are always sent, empty ones as empty strings.
struct BuyerFields
{
    QString name;
    QString phone;
    QString address;
    QString note;

    boost::json::object toJson() const;
    bool operator==(const BuyerFields &) const = default;
};

// The grey line of a row: the non-empty ones of address and phone joined by " · ".
QString buyerSubtitle(const boost::json::object &buyer);
// What the search looks in: name, phone, address and note (absent ones as null).
QVariantList buyerSearchValues(const boost::json::object &buyer);

using BuyerChange = purchasing::DirectoryChange;

// The toast after a failed change: `in_use` on a delete says the buyer has invoices, a delete
// refused without a text "Couldn't save", another refusal its own text, anything else no
// connection.
QString buyerFailureText(std::exception_ptr failure, BuyerChange change, const SalesInvoicesL &t);

using BuyerDialogResult = purchasing::DirectoryDialogResult<BuyerFields>;

// The buyer's dialog: shop name, phone, address and a note of two lines.
class BuyerForm final : public purchasing::DirectoryForm
{
    Q_OBJECT
public:
    explicit BuyerForm(std::optional<boost::json::object> buyer, QWidget *parent = nullptr);

    BuyerFields fields() const;
    QLineEdit *nameField() const { return lineField(0); }
    QLineEdit *phoneField() const { return lineField(1); }
    QLineEdit *addressField() const { return lineField(2); }

private:
    std::any result(bool remove) const override;
};

// "New buyer" without a buyer, "Buyer" with one.
QCoro::Task<std::optional<BuyerDialogResult>> openBuyerDialog(
    QWidget *context, std::optional<boost::json::object> buyer);

class BuyersState final : public purchasing::DirectoryState
{
    Q_OBJECT
public:
    BuyersState(TovuApi api, RosterUser user, QString title, QObject *parent = nullptr);

    QCoro::Task<bool> apply(QWidget *context,
                            std::optional<boost::json::object> buyer,
                            BuyerDialogResult result);
    QCoro::Task<bool> openForm(QWidget *context, std::optional<boost::json::object> buyer) override;

    using Dialog = std::function<QCoro::Task<std::optional<BuyerDialogResult>>(
        QWidget *context, std::optional<boost::json::object> buyer)>;
    void setDialog(Dialog dialog) { m_dialog = std::move(dialog); }

private:
    Dialog m_dialog;
};

// The name with the address and phone under it.
OfficeListDeclaration buyersDeclaration(BuyersState *state);

class BuyersScreen final : public QWidget
{
    Q_OBJECT
public:
    BuyersScreen(TovuApi api, RosterUser user, QString title, QWidget *parent = nullptr);

    BuyersState *state() const { return m_state; }
    OfficeListPage *page() const { return m_page; }
    OfficeListState *list() const { return m_page->state(); }

private:
    BuyersState *m_state;
    OfficeListPage *m_page;
};

} // namespace tovu
