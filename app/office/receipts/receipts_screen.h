#pragma once

// The receipt journal: the paid receipts of the open cash shift (or of an earlier shift picked
// from the history), the copy of a receipt shown and printed, and refunds on it, sent at once or,
// when the server cannot be reached and the location allows it, queued in the outbox.
//
// The rows of a shift are the offline store's list "receipts.<shiftId>"; the copy of a receipt is
// the list "receipt.<orderId>". While a refund waits in the outbox its receipt's row stays lowered
// by it, also after a reload of server rows that do not know it yet, and never twice: a row
// lowered on the device names the refunds it was lowered by.

#include "api.h"
#include "api_records.h"
#include "money_rules.h"
#include "offline_store.h"
#include "shift_action_context.h"
#include "till_state.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <boost/json.hpp>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace tovu {

class ReceiptRowsView;
class TillDialogs;

// What the receipt copy's modal was closed with.
enum class CopyChoice { None, Print, Refund };

// The dialogs and toasts of the journal's flows; the screen gives widget ones, tests scripted
// ones. Every dialog gives none (or false) when it is closed without a choice.
class ReceiptsPrompts
{
public:
    virtual ~ReceiptsPrompts() = default;
    virtual void toast(const QString &text, bool error) = 0;
    virtual QCoro::Task<std::optional<qint64>> number(QString title,
                                                      qint64 initial,
                                                      qint64 min,
                                                      qint64 max)
        = 0;
    // The chosen option's key.
    virtual QCoro::Task<std::optional<QString>> option(QString title, QList<TillOption> options)
        = 0;
    // The text trimmed (possibly empty).
    virtual QCoro::Task<std::optional<QString>> text(QString title, QString hint) = 0;
    virtual QCoro::Task<bool> confirm(ShiftQuestion question) = 0;
    virtual QCoro::Task<CopyChoice> copy(QString title, QStringList lines, int width) = 0;
    // The shift history (none when it could not be fetched); gives the chosen shift's id.
    virtual QCoro::Task<std::optional<QString>> pickShift(std::optional<JsonList> history) = 0;
    // Keeps the screen busy (input held off, a spinner after a moment) while the guard lives, so
    // a slow server is seen to be waited for; none where nothing is shown.
    virtual std::shared_ptr<void> holdBusy() { return nullptr; }
};

// What a row's fiscal line shows.
enum class FiscalState { Sent, Pending, Failed, Other };
struct FiscalLine
{
    FiscalState state = FiscalState::Other;
    QString text;
};

// The number pad of a refund on a remainder: initial value and maximum in whole currency units.
struct RefundPad
{
    qint64 initial = 0;
    qint64 max = 0;
    // The amount refunded for the number typed: its minor units, at most the remainder.
    qint64 amountFor(qint64 typed) const { return std::min(multiplyMoney(typed, 100), remainder); }
    qint64 remainder = 0;
};

class ReceiptsState final : public QObject
{
    Q_OBJECT
public:
    enum class Error { ShiftNotOpen, NoConnection };

    ReceiptsState(TovuApi api,
                  RosterUser user,
                  std::shared_ptr<ReceiptsPrompts> prompts,
                  QObject *parent = nullptr);

    static QString rowsListName(const QString &shiftId);
    static QString copyListName(const QString &orderId);
    static FiscalLine fiscalLine(const QString &status, const QString &language);
    static RefundPad refundPad(qint64 remainder);
    // Whether a failed refund may go to the outbox: the menu feed's `offlineOps`.
    static bool canQueue();
    // The sum of the refunds of an order waiting in the outbox.
    static qint64 queuedRefunds(const QString &orderId);

    // Newest first, with the queued refunds taken off; none while nothing is loaded.
    const std::optional<JsonList> &rows() const { return m_rows; }
    // Grows each time rows() becomes another list; the same rows again leave it as it is.
    quint64 rowsRevision() const { return m_rowsRevision; }
    const std::optional<Error> &error() const { return m_error; }
    const std::optional<QString> &chosenShiftId() const { return m_chosenShiftId; }
    // The retry button stands under the error unless the open shift is shown and none is open.
    bool retryOffered() const;
    const RosterUser &user() const { return m_user; }

    QCoro::Task<> load();
    QCoro::Task<> pickOtherShift();
    // Back from a chosen shift to the open one: true when it did so, false when the screen
    // should close.
    bool back();
    // The copy flow of a journal row.
    QCoro::Task<> open(boost::json::object row);
    // The refund flow of a row on what is left of it.
    QCoro::Task<> refund(boost::json::object row, qint64 remainder);

    // Tests and the screen: whether the screen is still shown.
    void setShown(std::function<bool()> shown) { m_shown = std::move(shown); }

signals:
    void changed();

private:
    bool shown() const { return !m_shown || m_shown(); }
    std::optional<QString> shownShiftId() const;
    void showStored(const QString &name);

    TovuApi m_api;
    RosterUser m_user;
    std::shared_ptr<ReceiptsPrompts> m_prompts;
    std::function<bool()> m_shown;
    std::optional<JsonList> m_rows;
    quint64 m_rowsRevision = 0;
    std::optional<Error> m_error;
    std::optional<QString> m_chosenShiftId;
};

// The prompts over a screen: the till's dialogs, the kit's modals and toasts.
class WidgetReceiptsPrompts final : public ReceiptsPrompts
{
public:
    explicit WidgetReceiptsPrompts(QWidget *screen);

    void toast(const QString &text, bool error) override;
    QCoro::Task<std::optional<qint64>> number(QString title,
                                              qint64 initial,
                                              qint64 min,
                                              qint64 max) override;
    QCoro::Task<std::optional<QString>> option(QString title, QList<TillOption> options) override;
    QCoro::Task<std::optional<QString>> text(QString title, QString hint) override;
    QCoro::Task<bool> confirm(ShiftQuestion question) override;
    QCoro::Task<CopyChoice> copy(QString title, QStringList lines, int width) override;
    QCoro::Task<std::optional<QString>> pickShift(std::optional<JsonList> history) override;
    std::shared_ptr<void> holdBusy() override;

private:
    QPointer<QWidget> m_screen;
    std::shared_ptr<TillDialogs> m_dialogs;
};

class ReceiptsScreen final : public QWidget
{
    Q_OBJECT
public:
    ReceiptsScreen(TovuApi api,
                   RosterUser user,
                   std::shared_ptr<ReceiptsPrompts> prompts = {},
                   QWidget *parent = nullptr);

    ReceiptsState &state() { return *m_state; }
    // The texts of the body as shown, top to bottom (tests and readers).
    QStringList shownTexts() const;
    // The painted rows, while the list is shown.
    ReceiptRowsView *rowsView() const;

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // What the body is built from: a change of the state that leaves it as it is (the fetched
    // list the same as the kept one) builds nothing.
    struct Shown
    {
        std::optional<ReceiptsState::Error> error;
        bool hasRows = false;
        quint64 rowsRevision = 0;
        std::optional<QString> chosenShiftId;
        bool retryOffered = false;
        QString currency;

        bool operator==(const Shown &) const = default;
    };
    Shown shown() const;
    void rebuild();
    void start(QCoro::Task<> task, const char *what);
    void goBack();

    ReceiptsState *m_state;
    std::optional<Shown> m_built;
    bool m_loaded = false;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_content;
};

} // namespace tovu
