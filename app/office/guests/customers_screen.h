#pragma once

// The office list of the organisation's loyalty guests: phone, name, orders, money spent and
// bonus, searched by phone or name, kept on the device per staff member so that it shows at once;
// a guest is added by phone and name, and a listed one renamed, in a dialog.

#include "api.h"
#include "api_records.h"
#include "guest_dialog.h"

#include <QString>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;

namespace tovu {

class KitText;
class OfficeListPage;
class OfficeListState;
struct OfficeListDeclaration;

// What the guest form hands back: both trimmed.
struct CustomerFields
{
    QString phone;
    QString name;

    bool operator==(const CustomerFields &) const = default;
};

// The form: the phone (locked when it opened with one) and the name, Cancel and Save, inside the
// unsaved-changes guard whose base is `start`. `typed` puts back what was typed before.
class CustomerForm final : public GuestDialogForm
{
    Q_OBJECT
public:
    CustomerForm(CustomerFields start,
                 std::optional<CustomerFields> typed = std::nullopt,
                 QWidget *parent = nullptr);

    CustomerFields fields() const;
    bool canSave() const override;
    QLineEdit *phoneField() const { return m_phone; }
    QLineEdit *nameField() const { return m_name; }
    void save() override;

protected:
    QVariant snapshot() const override;
    void retext() override;

private:
    KitText *m_phoneCaption = nullptr;
    KitText *m_nameCaption = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_name = nullptr;
};

// Opens the form, 420 px wide, titled "Add guest" for a new guest and "Guest" for a listed one.
QCoro::Task<std::optional<CustomerFields>> openCustomerForm(QWidget *context,
                                                            CustomerFields start,
                                                            std::optional<CustomerFields> typed);

class CustomersScreen final : public QWidget
{
    Q_OBJECT
public:
    CustomersScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);

    // The device's list of one staff member.
    static QString listName(const QString &userId);

    OfficeListPage *page() const { return m_page; }
    OfficeListState *list() const;
    // The currency of the last answer, else of the menu feed.
    QString currency() const { return *m_currency; }

    // ---- Injection (the server's calls and the dialog unless set)
    using Fetch = std::function<QCoro::Task<boost::json::object>(TovuApi api)>;
    using Save = std::function<QCoro::Task<void>(CustomerFields fields)>;
    using Form = std::function<QCoro::Task<std::optional<CustomerFields>>(
        QWidget *context, CustomerFields start, std::optional<CustomerFields> typed)>;
    void setFetch(Fetch fetch) { m_calls->fetch = std::move(fetch); }
    void setSave(Save save) { m_calls->save = std::move(save); }
    void setForm(Form form) { m_calls->form = std::move(form); }

private:
    struct Calls
    {
        Fetch fetch;
        Save save;
        Form form;
    };
    // The form, then the save; a failed save toasts and opens the form again as typed.
    QCoro::Task<bool> edit(QWidget *context, std::optional<boost::json::object> row);

    std::shared_ptr<Calls> m_calls;
    std::shared_ptr<QString> m_currency;
    OfficeListPage *m_page = nullptr;
};

} // namespace tovu
