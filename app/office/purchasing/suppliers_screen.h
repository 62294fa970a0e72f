#pragma once

// The location's directory of suppliers: a searchable list with name, phone and note, and one
// dialog to add, edit or delete a supplier. The server keeps the directory; the screen lists it,
// checks the form and sends one request per change. Only a supplier without purchase orders can be
// deleted (the server refuses the others with `in_use`).

#include "api.h"
#include "api_records.h"
#include "directory_dialog.h"
#include "office_list_page.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

class QLineEdit;
class QPlainTextEdit;

#include <exception>
#include <functional>
#include <optional>

namespace tovu {

class KitText;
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

// The fields of a stored supplier (missing ones empty).
SupplierFields supplierFieldsOf(const boost::json::object &supplier);

enum class SupplierChange { Create, Update, Delete };

// The toast after a failed change: `in_use` on a delete names the orders, a delete refused
// without a text "Couldn't save", another refusal its own text, anything else no connection.
QString supplierFailureText(std::exception_ptr failure, SupplierChange change, const SuppliersL &t);

// How the dialog closed as confirmed.
struct SupplierDialogResult
{
    bool remove = false; // the supplier is to be deleted
    SupplierFields fields;
};

// The dialog's content: the three fields, Cancel, Save and (for a stored supplier) Delete, inside
// the unsaved-changes guard over the trimmed texts.
class SupplierForm final : public QWidget
{
    Q_OBJECT
public:
    SupplierForm(std::optional<boost::json::object> supplier, QWidget *parent = nullptr);

    SupplierFields fields() const;
    // The name, trimmed, is not empty.
    bool canSave() const;
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *phoneField() const { return m_phone; }
    QPlainTextEdit *noteField() const { return m_note; }
    QWidget *saveButton() const;
    QWidget *cancelButton() const;
    QWidget *deleteButton() const;

    void save();
    // Asks with the stored name first.
    QCoro::Task<void> askDelete();

private:
    void refreshSave();
    // The captions, buttons and the dialog's title in the scope's language.
    void retext();
    purchasing::DirectoryDialogHooks hooks();

    std::optional<boost::json::object> m_supplier;
    QList<KitText *> m_captions; // name, phone, note
    QLineEdit *m_name = nullptr;
    QLineEdit *m_phone = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QWidget *m_buttons = nullptr;
};

// Opens the dialog over `context`: "New supplier" without a supplier, "Supplier" with one.
QCoro::Task<std::optional<SupplierDialogResult>> openSupplierDialog(
    QWidget *context, std::optional<boost::json::object> supplier);

class SuppliersState final : public QObject
{
    Q_OBJECT
public:
    SuppliersState(TovuApi api, RosterUser user, QString title, QObject *parent = nullptr);

    const QString &title() const { return m_title; }
    // No role passes without the permission, the owner's included.
    bool mayManage() const { return m_user.has(u"suppliers.manage"); }

    QCoro::Task<boost::json::array> load();
    // Sends a confirmed dialog's change; true when it went through (the list then reloads).
    // A failure shows its toast over `context` and gives false.
    QCoro::Task<bool> apply(QWidget *context,
                            std::optional<boost::json::object> supplier,
                            SupplierDialogResult result);
    // The dialog and then the change; true when something changed.
    QCoro::Task<bool> openForm(QWidget *context, std::optional<boost::json::object> supplier);

    // What opens the dialog (tests answer it by hand).
    using Dialog = std::function<QCoro::Task<std::optional<SupplierDialogResult>>(
        QWidget *context, std::optional<boost::json::object> supplier)>;
    void setDialog(Dialog dialog) { m_dialog = std::move(dialog); }

private:
    TovuApi m_api;
    RosterUser m_user;
    QString m_title;
    Dialog m_dialog;
};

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
