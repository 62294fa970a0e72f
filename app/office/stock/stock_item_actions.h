#pragma once

// One stock item's operations: the actions dialog (supply, write-off, balance adjustment, a
// production for a prepared item, the movement history for those who read reports), the forms of
// a movement, a production and a document line, and the requests they make.

#include "api_records.h"
#include "unsaved_guard.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>

class QLineEdit;

namespace tovu {

class ExpiryDateField;
class ExpiryReasonChip;
class StockActionTile;
class StockLevelsState;
class KitText;

enum class StockAction { Supply, WriteOff, Adjust, Production, History };

// The movement type the server knows an action by ("supply", "writeoff", "inventory_adjust");
// empty for the others.
QString stockMovementType(StockAction action);
// The actions offered for an item, in their order: supply, write-off and adjustment always, a
// production for a `prepared` item, the history with `reports.view` (no role passes without it).
QList<StockAction> stockActionsFor(const boost::json::object &item, const RosterUser &user);

// What a form is for.
enum class StockFormKind {
    Movement,     // a single movement of the action's type, with a note
    Production,   // a quantity to make
    DocumentLine, // a line of a stock document: no note, a positive quantity for every type
};

struct StockFormSetup
{
    StockFormKind kind = StockFormKind::Movement;
    QString type; // the movement type ("supply", "writeoff", "inventory_adjust")
    QString unit; // the item's unit (named in a document line's quantity label)
};

// What was typed and chosen.
struct StockFormInput
{
    QString quantity;
    QString cost;
    QString note;
    std::optional<QDate> expiry;
};

// The request a form's input makes; none while it cannot be saved.
struct StockMovementRequest
{
    double quantity = 0;
    std::optional<qint64> costPerUnit; // minor units
    std::optional<QString> note;
    std::optional<QString> expiresAt; // a day key
};

// Save is allowed while the quantity reads as a number above 0 (0 too for a single adjustment),
// and a cost, when typed, reads as money.
bool stockFormCanSave(const StockFormSetup &setup, const StockFormInput &input);
std::optional<StockMovementRequest> stockMovementRequest(const StockFormSetup &setup,
                                                         const StockFormInput &input);
// The unsaved-changes snapshot: the trimmed texts and the date.
QVariant stockFormSnapshot(const StockFormInput &input);

// The actions dialog's content: the balance and one tile per action; a tap closes the dialog with
// the action (as an int).
class StockActionsView final : public QWidget
{
    Q_OBJECT
public:
    StockActionsView(const boost::json::object &item,
                     const RosterUser &user,
                     QWidget *parent = nullptr);
    const QList<StockActionTile *> &tiles() const { return m_tiles; }
    QList<StockAction> actions() const { return m_actions; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void retext();

    boost::json::object m_item;
    QList<StockAction> m_actions;
    QList<StockActionTile *> m_tiles;
    KitText *m_balance = nullptr;
};

// The actions dialog's content with the dialog's margins around it.
QWidget *stockActionsBody(const boost::json::object &item, const RosterUser &user, QWidget *dialog);

// A movement, production or document-line form in an office dialog, under the unsaved-changes
// guard; Save closes the dialog with the input.
class StockForm final : public QWidget
{
    Q_OBJECT
public:
    explicit StockForm(StockFormSetup setup, QWidget *parent = nullptr);

    StockFormInput input() const;
    bool canSave() const { return stockFormCanSave(m_setup, input()); }
    QLineEdit *quantityField() const { return m_quantity; }
    QLineEdit *costField() const { return m_cost; }
    QLineEdit *noteField() const { return m_note; }
    ExpiryDateField *expiryField() const { return m_expiry; }
    ExpiryReasonChip *reasonChip() const { return m_reason; }
    // Save and Cancel.
    QWidget *saveButton() const;
    QWidget *cancelButton() const;
    void setExpiry(std::optional<QDate> date);
    // Save, when allowed: closes the dialog with the input.
    void save();

private:
    void refreshSave();
    void placeExpiry();

    StockFormSetup m_setup;
    QLineEdit *m_quantity = nullptr;
    QLineEdit *m_cost = nullptr;
    QLineEdit *m_note = nullptr;
    ExpiryDateField *m_expiry = nullptr;
    QWidget *m_expirySlot = nullptr;
    ExpiryReasonChip *m_reason = nullptr;
    QWidget *m_buttons = nullptr;
    std::optional<QDate> m_date;
};

// A decimal field of a stock form: grouped, at most `decimals` decimals, the number keyboard and a
// clear button.
QLineEdit *stockNumberField(int decimals, const char *name);
// A grey caption over a stock form's field.
KitText *stockFieldCaption(const QString &text);

// A stock dialog's frame, laid into `form` around its content: Cancel, which the unsaved-changes
// guard over `snapshot` asks about, and the main button running `main` (offered as the guard's
// save while `canSave` holds). Gives the buttons' area.
QWidget *frameStockDialog(QWidget *form,
                          QWidget *content,
                          const QString &cancelLabel,
                          const QString &mainLabel,
                          std::function<void()> main,
                          FormSnapshot snapshot,
                          std::function<bool()> canSave);

// The form in its dialog (420 px) titled `title`; the input when saved.
QCoro::Task<std::optional<StockFormInput>> openStockForm(QWidget *context,
                                                         StockFormSetup setup,
                                                         QString title);

// The actions dialog of one item and what the chosen action does; a failed post is thrown.
QCoro::Task<void> openStockActions(QWidget *context,
                                   QPointer<StockLevelsState> state,
                                   boost::json::object item);

} // namespace tovu
