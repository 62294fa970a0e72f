#pragma once

// The location's wholesale buyers: a searchable list of the shops that goods are shipped to on
// sales invoices, and one dialog to add, edit or delete a buyer. The server keeps the directory;
// a buyer that still has invoices cannot be deleted (the server refuses it with `in_use`).

#include "api.h"
#include "api_records.h"
#include "directory_dialog.h"
#include "office_list_page.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace tovu {

class KitText;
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

// The fields of a stored buyer (missing ones empty).
BuyerFields buyerFieldsOf(const boost::json::object &buyer);
// The grey line of a row: the non-empty ones of address and phone joined by " · ".
QString buyerSubtitle(const boost::json::object &buyer);
// What the search looks in: name, phone, address and note (absent ones as null).
QVariantList buyerSearchValues(const boost::json::object &buyer);

enum class BuyerChange { Create, Update, Delete };

// The toast after a failed change: `in_use` on a delete says the buyer has invoices, a delete
// refused without a text "Couldn't save", another refusal its own text, anything else no
// connection.
QString buyerFailureText(std::exception_ptr failure, BuyerChange change, const SalesInvoicesL &t);

struct BuyerDialogResult
{
    bool remove = false;
    BuyerFields fields;
};

// The dialog's content: four fields, Cancel, Save and (for a stored buyer) Delete, inside the
// unsaved-changes guard over the trimmed texts.
class BuyerForm final : public QWidget
{
    Q_OBJECT
public:
    explicit BuyerForm(std::optional<boost::json::object> buyer, QWidget *parent = nullptr);

    BuyerFields fields() const;
    bool canSave() const;
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *phoneField() const { return m_phone; }
    QLineEdit *addressField() const { return m_address; }
    QPlainTextEdit *noteField() const { return m_note; }
    QWidget *saveButton() const;
    QWidget *cancelButton() const;
    QWidget *deleteButton() const;

    void save();
    QCoro::Task<void> askDelete();

private:
    void refreshSave();
    void retext();
    purchasing::DirectoryDialogHooks hooks();

    std::optional<boost::json::object> m_buyer;
    QList<KitText *> m_captions; // name, phone, address, note
    QLineEdit *m_name = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_address = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QWidget *m_buttons = nullptr;
};

// "New buyer" without a buyer, "Buyer" with one.
QCoro::Task<std::optional<BuyerDialogResult>> openBuyerDialog(
    QWidget *context, std::optional<boost::json::object> buyer);

class BuyersState final : public QObject
{
    Q_OBJECT
public:
    BuyersState(TovuApi api, RosterUser user, QString title, QObject *parent = nullptr);

    const QString &title() const { return m_title; }
    // No role passes without the permission, the owner's included.
    bool mayManage() const { return m_user.has(u"stock.manage"); }

    QCoro::Task<boost::json::array> load();
    // Sends a confirmed dialog's change; true when it went through. A failure shows its toast
    // over `context` and gives false.
    QCoro::Task<bool> apply(QWidget *context,
                            std::optional<boost::json::object> buyer,
                            BuyerDialogResult result);
    QCoro::Task<bool> openForm(QWidget *context, std::optional<boost::json::object> buyer);

    using Dialog = std::function<QCoro::Task<std::optional<BuyerDialogResult>>(
        QWidget *context, std::optional<boost::json::object> buyer)>;
    void setDialog(Dialog dialog) { m_dialog = std::move(dialog); }

private:
    TovuApi m_api;
    RosterUser m_user;
    QString m_title;
    Dialog m_dialog;
};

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
