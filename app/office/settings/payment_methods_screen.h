#pragma once

// The payment types of the location's tills: add, rename, hide or show, move and delete, each
// sent at once. The only pending edits are a name typed in the add row and an open rename; they
// are offered for saving on leaving. The type keyed `cash` cannot be deleted here. The state is
// kept apart from the widgets.

#include "api.h"
#include "api_records.h"

#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <optional>

namespace tovu {

struct PaymentMethodsL;
class UnsavedGuard;

namespace payment_methods {

// A type as the server sends it: `id` and `label` texts, `active` and `isBuiltIn` flags; raises
// for any other shape.
boost::json::object readMethod(const boost::json::value &value);
// The type under `method` of a write's answer; raises without one.
boost::json::object answeredMethod(const boost::json::object &answer);
bool isCash(const boost::json::object &method);
// The ids in order after the row at `index` swapped places with its neighbour (`by` −1: the one
// above, +1: the one below); none past either end.
std::optional<QStringList> movedOrder(const QList<boost::json::object> &list, int index, int by);
// From this width a row stands on one line.
constexpr int OneLineWidth = 480;

class PaymentMethodsState final : public QObject
{
    Q_OBJECT
public:
    PaymentMethodsState(TovuApi api, RosterUser user, QObject *parent = nullptr);

    const std::optional<QList<boost::json::object>> &list() const { return m_list; }
    const std::optional<QString> &error() const { return m_error; }
    bool noAccess() const { return m_noAccess; }
    bool busy() const { return m_busy; }
    bool adding() const { return m_adding; }
    const std::optional<QString> &renameTarget() const { return m_renameTarget; }
    const QString &newName() const { return m_newName; }
    const QString &renameText() const { return m_renameText; }

    void openAdd();
    void closeAdd(); // empties the field
    void setNewName(const QString &text) { m_newName = text; }
    // Opens the type's rename field filled with its label (closing any other).
    void openRename(const QString &id);
    void closeRename();
    void setRenameText(const QString &text) { m_renameText = text; }

    QCoro::Task<void> load();
    QCoro::Task<void> add();
    QCoro::Task<void> saveLabel();
    QCoro::Task<void> toggleActive(QString id);
    // `by` −1 moves the row up, +1 down; the new order shows at once.
    QCoro::Task<void> move(int index, int by);
    QCoro::Task<void> remove(QString id);

    // What leaving would lose: the trimmed new name while the add row is open (else empty), and
    // the trimmed rename while it differs from the type's label (else nothing).
    QVariant snapshot() const;
    // Adds, then renames, as the snapshot asks.
    QCoro::Task<void> saveOpenRows();

    void setTexts(const PaymentMethodsL *texts) { m_texts = texts; }

signals:
    void changed();
    // A write failed (for a toast).
    void failed(const QString &message);

private:
    const PaymentMethodsL &t() const;
    QString errorText(std::exception_ptr error) const;
    void replace(const boost::json::object &method);

    TovuApi m_api;
    RosterUser m_user;
    std::optional<QList<boost::json::object>> m_list;
    std::optional<QString> m_error;
    bool m_noAccess = false;
    bool m_busy = false;
    bool m_adding = false;
    std::optional<QString> m_renameTarget;
    QString m_newName;
    QString m_renameText;
    const PaymentMethodsL *m_texts = nullptr;
};

} // namespace payment_methods

class PaymentMethodsScreen final : public QWidget
{
    Q_OBJECT
public:
    PaymentMethodsScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);

    payment_methods::PaymentMethodsState *state() const { return m_state; }
    UnsavedGuard *guard() const { return m_guard; }
    // The rows as built, in the list's order; and whether they stand on one line.
    QList<QWidget *> rowWidgets() const;
    bool oneLineRows() const { return m_oneLine; }
    QLineEdit *addField() const { return m_addField; }
    QLineEdit *renameField() const { return m_renameField; }
    QWidget *addButton() const { return m_addButton; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    QWidget *makeBody();
    QWidget *makeRow(const boost::json::object &method, int index, int count);
    bool wantsOneLine() const;

    payment_methods::PaymentMethodsState *m_state;
    UnsavedGuard *m_guard = nullptr;
    QWidget *m_bar = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_footer = nullptr;
    QWidget *m_card = nullptr;
    QPointer<QLineEdit> m_addField;
    QPointer<QLineEdit> m_renameField;
    QPointer<QWidget> m_addButton;
    bool m_started = false;
    bool m_oneLine = true;
};

} // namespace tovu
