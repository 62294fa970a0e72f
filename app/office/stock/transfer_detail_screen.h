#pragma once

// One transfer as a document, with the action its side may take while it is in transit: the
// receiving location accepts it with the quantities that arrived, the sending location cancels
// it. The server books both; the page sends one request per action, then loads the transfer again.

#include "api.h"
#include "api_records.h"
#include "office_detail_page.h"
#include "office_list_view.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <string_view>

class QLineEdit;

namespace tovu {

class BarButton;
class KitText;
struct TransfersL;

namespace transfers {

enum class TransferAction { None, Cancel, Accept };
// Only a transfer exactly `sent`: its sender cancels, its receiver accepts; nobody else acts.
TransferAction actionFor(const std::optional<boost::json::object> &transfer, const QString &here);

// A quantity as the quantity field writes it: rounded to three decimals, trailing zeros and point
// dropped, the whole part grouped in threes by a space (1234.5 → "1 234.5").
QString qtyInputText(double quantity);
// The lines of the record (elements that are no object left out).
QList<boost::json::object> transferLines(const boost::json::object &transfer);
// The small grey lines under the header: sent, by whom, received, by whom, cancelled, by whom;
// each only when it has something to say.
QStringList headerLines(const boost::json::object &transfer, const TransfersL &t);
// Each line's sent quantity as its field starts.
QStringList acceptPrefill(const boost::json::object &transfer);
// The received lines for the fields' texts in the transfer's order; none when a text gives no
// number or one below 0 (0 is a line that did not arrive).
std::optional<boost::json::array> receivedLines(const boost::json::object &transfer,
                                                const QStringList &texts);
// A line's name: a text as it is, any other value as its JSON text.
QString lineName(const boost::json::object &line);
// The number under `key` written by formatQty, a blank and the line's unit; empty without one.
QString lineQty(const boost::json::object &line, std::string_view key);
// The toast after an acceptance: the shortage the server answered, else "Transfer accepted".
QString acceptedText(const boost::json::object &answer, const TransfersL &t);

} // namespace transfers

class TransferDetailState final : public QObject
{
    Q_OBJECT
public:
    TransferDetailState(TovuApi api, RosterUser user, QString id, QObject *parent = nullptr);

    const QString &id() const { return m_id; }
    const QString &here() const { return m_api.locationId(); }
    // The last transfer loaded; kept while a reload runs and when it fails.
    const std::optional<boost::json::object> &transfer() const { return m_transfer; }
    const std::optional<QString> &error() const { return m_error; }
    bool busy() const { return m_busy; }
    // An acceptance or a cancellation succeeded during this visit: the page's result.
    bool hasChanged() const { return m_changed; }
    // None without `stock.manage`: the page is reached from the stock movements too, which
    // reports-only users may read.
    transfers::TransferAction action() const
    {
        if (!m_user.has(u"stock.manage"))
            return transfers::TransferAction::None;
        return transfers::actionFor(m_transfer, m_api.locationId());
    }

    QCoro::Task<void> load();
    QCoro::Task<void> retry();

    // The questions the actions ask, given by the page (tests give their own answers).
    using Confirm = std::function<QCoro::Task<bool>()>;
    using AskReceived = std::function<QCoro::Task<std::optional<QStringList>>(QStringList)>;
    void setConfirmCancel(Confirm confirm) { m_confirmCancel = std::move(confirm); }
    void setAskReceived(AskReceived ask) { m_askReceived = std::move(ask); }

    QCoro::Task<void> accept();
    QCoro::Task<void> cancel();

signals:
    void updated();
    void failed(const QString &message);
    void succeeded(const QString &message);

private:
    // Busy while the call and the reload after a success run; the call gives the toast's text
    // (empty: none).
    using Call = std::function<QCoro::Task<QString>()>;
    QCoro::Task<void> runAction(Call call);

    TovuApi m_api;
    RosterUser m_user;
    QString m_id;
    std::optional<boost::json::object> m_transfer;
    std::optional<QString> m_error;
    bool m_busy = false;
    bool m_changed = false;
    quint64 m_loads = 0;
    Confirm m_confirmCancel;
    AskReceived m_askReceived;
};

// "Accept transfer": the hint, a field per line prefilled with the sent quantity, and the
// message; Accept closes the dialog with the fields' texts when every one reads.
class AcceptTransferDialog final : public QWidget
{
    Q_OBJECT
public:
    AcceptTransferDialog(boost::json::object transfer,
                         QStringList texts,
                         QWidget *parent = nullptr);
    QStringList texts() const;
    const QList<QLineEdit *> &fields() const { return m_fields; }
    // The message; empty while none.
    QString errorText() const;
    QWidget *acceptButton() const;
    void save();

private:
    boost::json::object m_transfer;
    QList<QLineEdit *> m_fields;
    KitText *m_error = nullptr;
    QWidget *m_buttons = nullptr;
};

QCoro::Task<std::optional<QStringList>> openAcceptTransferDialog(QWidget *context,
                                                                 boost::json::object transfer,
                                                                 QStringList texts);

class TransferDetailScreen final : public OfficeDetailPage
{
    Q_OBJECT
public:
    TransferDetailScreen(TovuApi api, RosterUser user, QString id, QWidget *parent = nullptr);

    TransferDetailState *state() const { return m_state; }
    KitText *title() const { return titleLabel(); }
    BarButton *acceptButton() const { return m_accept; }
    BarButton *cancelButton() const { return m_cancel; }
    // The document's lines (none while no document is shown).
    OfficeListView *linesView() const;
    OfficeListModel *linesModel() const { return m_model.data(); }
    // Leaves with the changed flag (the back button, the system back, Escape alike).
    void leave();

protected:
    std::optional<QString> loadError() const override;
    bool hasDocument() const override;
    QWidget *makeDocument() override;
    void retry() override;
    void load() override;
    void relabel() override;
    bool changed() const override;

private:
    void refreshFooter();

    TransferDetailState *m_state;
    BarButton *m_accept = nullptr;
    BarButton *m_cancel = nullptr;
    QPointer<OfficeListModel> m_model;
};

// Pushes the page; true when the transfer was accepted or cancelled there.
QCoro::Task<bool> openTransferDetail(QWidget *context, TovuApi api, RosterUser user, QString id);

} // namespace tovu
