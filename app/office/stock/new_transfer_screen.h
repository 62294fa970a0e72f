#pragma once

// The new transfer: stock sent from this location to another one of the business. The form shows
// each item's balance here and refuses a quantity above it; the server books the transfer, numbers
// it and moves the stock out of this location.

#include "api.h"
#include "api_records.h"
#include "kit_widgets.h"
#include "office_form.h"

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

class KitText;
struct TransfersL;

struct TransferLine
{
    boost::json::object item;
    QString quantity; // as typed
};

class NewTransferState final : public QObject
{
    Q_OBJECT
public:
    enum class Problem { None, ChooseReceiver, AddLine, EnterQuantity, MoreThanOnHand };

    // The only location is chosen at once.
    NewTransferState(QString hereName,
                     QList<boost::json::object> locations,
                     QObject *parent = nullptr);

    const QString &hereName() const { return m_hereName; }
    const QList<boost::json::object> &locations() const { return m_locations; }
    const std::optional<QString> &receiver() const { return m_receiver; }
    void setReceiver(const QString &id);
    const QString &note() const { return m_note; }
    void setNote(const QString &note);

    // None while loading (and after a failed load).
    const std::optional<QList<boost::json::object>> &items() const { return m_items; }
    void setItems(QList<boost::json::object> items);
    const std::optional<QString> &loadError() const { return m_loadError; }
    void setLoadError(QString text);
    // The items not on a line yet, in the server's order.
    QList<boost::json::object> pickable() const;

    const QList<TransferLine> &lines() const { return m_lines; }
    // The line of the item, added at the end with an empty quantity when there is none; its index.
    int addItem(const boost::json::object &item);
    void removeLine(int index);
    void setQuantity(int index, const QString &text);
    // The quantity typed (0 when it gives no number) and the item's balance (0 when missing).
    double quantity(int index) const;
    double available(int index) const;
    bool overBalance(int index) const { return quantity(index) > available(index); }
    // The field's red border: above the balance, or once tried, not above 0.
    bool quantityFlagged(int index) const;

    // The first problem that keeps the transfer from being sent, and its text (the first line
    // above its balance named).
    Problem problem() const;
    QString problemText(const TransfersL &t) const;
    bool tried() const { return m_tried; }
    bool saving() const { return m_saving; }
    bool canSave() const { return m_items.has_value() && !m_saving; }

    // What the unsaved-changes guard compares: the receiver, the trimmed note and each line's
    // item and trimmed quantity.
    QVariant snapshot() const;
    // Each line's `productId` and `quantity`, in table order.
    boost::json::array linesBody() const;

    // Checks and sends; the answer when the transfer was booked. A refusal by the check sets
    // tried; a failed request is thrown after saving was cleared.
    using Sender = std::function<QCoro::Task<boost::json::object>(
        boost::json::array lines, QString note, QString toLocationId)>;
    QCoro::Task<std::optional<boost::json::object>> save(Sender send);

signals:
    // Lines came or went, or the items arrived: the rows are laid out again.
    void linesChanged();
    // A value changed: the marks and the problem follow.
    void edited();

private:
    QString m_hereName;
    QList<boost::json::object> m_locations;
    std::optional<QString> m_receiver;
    QString m_note;
    std::optional<QList<boost::json::object>> m_items;
    std::optional<QString> m_loadError;
    QList<TransferLine> m_lines;
    bool m_tried = false;
    bool m_saving = false;
};

class NewTransferBody final : public OfficeFormBody
{
    Q_OBJECT
public:
    NewTransferBody(TovuApi api,
                    RosterUser user,
                    QString hereName,
                    QList<boost::json::object> locations,
                    QWidget *parent = nullptr);

    NewTransferState *state() const { return m_state; }
    // The items, once; a late answer is dropped.
    QCoro::Task<void> loadItems();
    // Send, from the button or the unsaved-changes question.
    QCoro::Task<void> submit();
    void setSender(NewTransferState::Sender send) { m_send = std::move(send); }

    QLineEdit *quantityField(int line) const;
    QLineEdit *noteField() const { return m_note; }
    KitText *onHandText(int line) const;
    OfficeSearchPicker *itemPicker() const { return m_itemPicker; }
    OfficeSearchPicker *receiverPicker() const { return m_receiverPicker; }
    // The problem text (empty while none is shown) and the load error or "Loading…".
    QString problemShown() const;
    QString statusShown() const;
    // Adds an item as a pick would, and moves the focus into its quantity.
    void pick(const boost::json::object &item);

protected:
    void rebuild() override;

private:
    struct LineWidgets
    {
        QPointer<QLineEdit> quantity;
        QPointer<KitText> onHand;
    };
    void refreshMarks();
    QWidget *linesPanel();
    OfficeFormPage *page() const;

    TovuApi m_api;
    RosterUser m_user;
    NewTransferState *m_state;
    NewTransferState::Sender m_send;
    QPointer<QLineEdit> m_note;
    QPointer<KitText> m_problem;
    QPointer<KitText> m_status;
    QPointer<OfficeSearchPicker> m_itemPicker;
    QPointer<OfficeSearchPicker> m_receiverPicker;
    QList<LineWidgets> m_lineWidgets;
    std::optional<int> m_focusLine;
};

// The page ("New transfer", "Cancel", "Send").
OfficeFormPage *makeNewTransferPage(TovuApi api,
                                    RosterUser user,
                                    QString hereName,
                                    QList<boost::json::object> locations);
NewTransferBody *newTransferBody(OfficeFormPage *page);

// Pushes the page; true when a transfer was sent.
QCoro::Task<bool> openNewTransfer(QWidget *context,
                                  TovuApi api,
                                  RosterUser user,
                                  QString hereName,
                                  QList<boost::json::object> locations);

} // namespace tovu
