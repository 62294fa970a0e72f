#pragma once

// The location's directory of suppliers: a searchable list with name, phone and note, and one
// dialog to add, edit or delete a supplier. The server keeps the directory; the screen lists it,
// checks the form and sends one request per change. Only a supplier without purchase orders can be
// deleted (the server refuses the others with `in_use`).

#include "api.h"
#include "api_records.h"
#include "counterparty_directory.h"
#include "office_list_page.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

class QLineEdit;

#include <any>
#include <exception>
#include <functional>
#include <optional>

namespace tovu {

struct SuppliersL;

// The dialog's three texts, trimmed.
struct SupplierFields
{
    QString name;
    QString phone;
    QString note;

    boost::json::object toJson() const;
    bool operator==(const SupplierFields &) const = default;
};

using SupplierChange = purchasing::DirectoryChange;

// The toast after a failed change: `in_use` on a delete names the orders, a delete refused
// without a text "Couldn't save", another refusal its own text, anything else no connection.
QString supplierFailureText(std::exception_ptr failure, SupplierChange change, const SuppliersL &t);

using SupplierDialogResult = purchasing::DirectoryDialogResult<SupplierFields>;

// The supplier's dialog: name, phone and a note of three lines.
class SupplierForm final : public purchasing::DirectoryForm
{
    Q_OBJECT
public:
    SupplierForm(std::optional<boost::json::object> supplier, QWidget *parent = nullptr);

    SupplierFields fields() const;
    QLineEdit *nameField() const { return lineField(0); }
    QLineEdit *phoneField() const { return lineField(1); }

private:
    std::any result(bool remove) const override;
};

// Opens the dialog over `context`: "New supplier" without a supplier, "Supplier" with one.
QCoro::Task<std::optional<SupplierDialogResult>> openSupplierDialog(
    QWidget *context, std::optional<boost::json::object> supplier);

class SuppliersState final : public purchasing::DirectoryState
{
    Q_OBJECT
public:
    SuppliersState(TovuApi api, RosterUser user, QString title, QObject *parent = nullptr);

    QCoro::Task<bool> apply(QWidget *context,
                            std::optional<boost::json::object> supplier,
                            SupplierDialogResult result);
    QCoro::Task<bool> openForm(QWidget *context,
                               std::optional<boost::json::object> supplier) override;

    // What opens the dialog (tests answer it by hand).
    using Dialog = std::function<QCoro::Task<std::optional<SupplierDialogResult>>(
        QWidget *context, std::optional<boost::json::object> supplier)>;
    void setDialog(Dialog dialog) { m_dialog = std::move(dialog); }

private:
    Dialog m_dialog;
};

// The name, the phone at the right in grey, the note under the name.
OfficeListDeclaration suppliersDeclaration(SuppliersState *state);

class SuppliersScreen final : public QWidget
{
    Q_OBJECT
public:
    SuppliersScreen(TovuApi api, RosterUser user, QString title, QWidget *parent = nullptr);

    SuppliersState *state() const { return m_state; }
    OfficeListPage *page() const { return m_page; }
    OfficeListState *list() const { return m_page->state(); }

private:
    SuppliersState *m_state;
    OfficeListPage *m_page;
};

} // namespace tovu
