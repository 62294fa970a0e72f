#pragma once

// The organisation's locations: listed, created, renamed (name and address) and deleted, and a
// one-time code asked for per location to connect a new till to it. The code is a short-lived
// credential: it is only shown in its dialog and kept nowhere once that closes.

#include "api.h"
#include "api_records.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;

namespace tovu {

struct LocationsL;
class KitButton;
class OfficeListPage;
class OfficeListState;
class UnsavedGuard;

namespace locations {

// What the location dialog holds.
struct Draft
{
    QString name;
    QString address;

    // Save is offered while the trimmed name is filled.
    bool canSave() const;
    // The guard's view: the trimmed pair.
    QVariant snapshot() const;
    // name and address trimmed (an empty address as an empty text), with the id of an edited one.
    boost::json::object fields(const std::optional<QString> &id) const;
};
Draft draftOf(const std::optional<boost::json::object> &location);

// A code's expiry as the local hour and minute ("09:05"); empty without one.
QString expiryClock(const std::optional<QDateTime> &expiresAt);
// "Valid until 09:05, once."; none without an expiry.
std::optional<QString> validUntilLine(const LocationsL &t,
                                      const std::optional<QDateTime> &expiresAt);

// The dialog's body: the two fields with their captions, Cancel, Save and, for a stored location,
// Delete; all inside an unsaved-changes guard.
class LocationForm final : public QWidget
{
    Q_OBJECT
public:
    LocationForm(std::optional<boost::json::object> location,
                 std::function<void(LocationForm *)> onDelete,
                 QWidget *parent = nullptr);

    Draft draft() const;
    bool isNew() const { return !m_location; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *addressField() const { return m_address; }
    KitButton *saveButton() const;
    KitButton *cancelButton() const;
    KitButton *deleteButton() const;
    UnsavedGuard *guard() const { return m_guard; }
    // Closes the dialog with the draft while Save is offered.
    void save();

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void retext();

    std::optional<boost::json::object> m_location;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_address = nullptr;
    QWidget *m_nameCaption = nullptr;
    QWidget *m_addressCaption = nullptr;
    QWidget *m_buttons = nullptr;
    UnsavedGuard *m_guard = nullptr;
};

} // namespace locations

class LocationsScreen final : public QWidget
{
    Q_OBJECT
public:
    LocationsScreen(TovuApi api, RosterUser user, QString title, QWidget *parent = nullptr);

    OfficeListPage *page() const { return m_page; }
    OfficeListState *list() const;
    // A save, a delete or a code request runs.
    bool busy() const { return *m_busy; }
    // The open location dialog's body; none while it is closed.
    locations::LocationForm *form() const { return m_form; }
    // The open code dialog; none while it is closed.
    QWidget *codeDialog() const { return m_codeDialog; }

    // "Connect a till" of the row: a fresh code for its location, shown in a dialog.
    QCoro::Task<void> pairTill(boost::json::object location);

private:
    QCoro::Task<bool> edit(QWidget *context, std::optional<boost::json::object> location);
    QCoro::Task<void> remove(QPointer<locations::LocationForm> form,
                             boost::json::object location,
                             std::shared_ptr<bool> deleted);
    void setBusy(bool busy);
    QString errorText(std::exception_ptr error) const;

    TovuApi m_api;
    RosterUser m_user;
    std::shared_ptr<bool> m_busy;
    OfficeListPage *m_page = nullptr;
    QPointer<locations::LocationForm> m_form;
    QPointer<QWidget> m_codeDialog;
};

} // namespace tovu
