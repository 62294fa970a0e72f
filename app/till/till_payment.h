#pragma once

// The till's money dialogs: the payment (service charge, tips, rounded totals, split tender, quick
// cash and change), the prepayment, the order discount picker and the bonus question. Each keeps
// its arithmetic in a plain state struct apart from the widget, and returns its result as a task
// that gives nothing when the dialog is closed without finishing. No dialog records anything: the
// caller acts on the result.

#include "api_menu.h"
#include "money_rules.h"
#include "till_state.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <boost/json.hpp>

#include <functional>
#include <optional>

class QAbstractButton;

namespace tovu {

class Chip;
class KitButton;
class KitText;
class Keypad;

// One accepted payment.
struct TenderPayment
{
    QString method;
    qint64 amount = 0;
    bool operator==(const TenderPayment &) const = default;
};

// The payment panel's arithmetic. Amounts are minor units; the entry is whole currency units.
struct PaymentPanelState
{
    qint64 due = 0;
    double servicePercent = 0; // 0: no service charge offered
    bool roundingOn = false;
    QList<TenderPayment> payments;
    QString method;
    QString entry; // at most nine digits
    qint64 lastChange = 0;
    bool serviceOn = false;
    int tipPercent = 0;

    PaymentPanelState(qint64 due, double servicePercent, bool roundingOn, QString method);

    // The service charge, tip, rounding and amount to pay of the current choices.
    AmountToPay amounts() const;
    qint64 serviceCharge() const;
    qint64 tip() const;
    qint64 rounding() const;
    qint64 charge() const;
    qint64 paid() const;
    qint64 remaining() const;
    qint64 entered() const;
    qint64 shownChange() const;
    // Service charge and tips are fixed once a payment has been taken.
    bool extrasLocked() const { return !payments.isEmpty(); }
    // Whole currency units above what remains, for the cash buttons (none unless cash).
    QList<qint64> quickCash() const;
    bool canAccept() const;
    // The primary button's label: "Pay", or the partial label when less than remains is entered.
    bool partial() const { return entered() < remaining(); }

    void key(const QString &key);
    void setServiceOn(bool on);
    void setTipPercent(int percent);
    void chooseMethod(const QString &key) { method = key; }
    void setEntryUnits(qint64 units);

    enum class Accepted { Nothing, Stays, Closes };
    // Takes the entered amount; Closes once nothing remains (then `result` is the dialog's).
    Accepted accept();
    PaymentResult result() const;
    PaymentProgress progress() const;
};

// The deposit dialog's arithmetic. The total is already rounded where the location rounds.
struct PrepaymentPanelState
{
    qint64 total = 0;
    QString method;
    QString entry;

    qint64 amount() const;
    bool ok() const { return amount() > 0 && amount() < total; }
    bool full() const { return amount() >= total; }
    qint64 left() const;
    void key(const QString &key);
};

// The payment dialog's content.
class PaymentPanel final : public QWidget
{
    Q_OBJECT
public:
    struct Setup
    {
        qint64 due = 0;
        QString currency;
        double servicePercent = 0;
        bool tipsOffered = false;
        std::optional<SalesAggregator> aggregator;
        std::function<void(const PaymentProgress &)> onProgress;
        bool rounding = false;
        QString language = QStringLiteral("ru"); // of the texts
    };

    explicit PaymentPanel(Setup setup, QWidget *parent = nullptr);

    const PaymentPanelState &state() const { return m_state; }
    const QString &language() const { return m_setup.language; }
    Keypad *keypad() const { return m_keypad; }
    KitButton *primary() const { return m_primary; }
    // The chip of a method key, of a tip percent, the quick-cash button of an amount in whole
    // units (0: "No change") and the service switch; none when not shown.
    Chip *methodChip(const QString &key) const;
    Chip *tipChip(int percent) const;
    QAbstractButton *cashButton(qint64 units) const;
    QAbstractButton *serviceSwitch() const;
    // The label and amount of each left-column row, top to bottom.
    const QList<std::pair<QString, QString>> &rows() const { return m_rows; }
    QString amountCaption() const;
    QString amountText() const;
    bool twoColumns() const { return m_twoColumns; }

    // Taps, as the widgets run them.
    void key(const QString &key);
    void chooseMethod(const QString &key);
    void setTipPercent(int percent);
    void setServiceOn(bool on);
    void chooseCash(qint64 units);
    void accept();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void changed();
    void rebuild();
    void rebuildRows();
    void rebuildCash();
    void layOut(int width);
    // On a window too short for the sheet, the keys give up height (down to a floor) before the
    // sheet scrolls, so that the keypad's bottom row stays in view.
    void fitKeypad();
    void watchDiscard();
    QString methodLabel(const QString &key) const;

    Setup m_setup;
    PaymentPanelState m_state;
    bool m_discardGuard = false;
    bool m_twoColumns = false;
    QList<std::pair<QString, QString>> m_rows;
    QList<qint64> m_cashShown;
    QWidget *m_columns = nullptr;
    QWidget *m_right = nullptr;
    QWidget *m_rowsBox = nullptr;
    QWidget *m_cashBlock = nullptr;
    QAbstractButton *m_switch = nullptr;
    QList<Chip *> m_tipChips;
    QList<std::pair<QString, Chip *>> m_methodChips;
    KitText *m_amountCaption = nullptr;
    KitText *m_amountValue = nullptr;
    Keypad *m_keypad = nullptr;
    KitButton *m_primary = nullptr;
};

// The prepayment dialog's content.
class PrepaymentPanel final : public QWidget
{
    Q_OBJECT
public:
    PrepaymentPanel(qint64 total,
                    QString currency,
                    QString language = QStringLiteral("ru"),
                    QWidget *parent = nullptr);

    const PrepaymentPanelState &state() const { return m_state; }
    Keypad *keypad() const { return m_keypad; }
    KitButton *primary() const { return m_primary; }
    Chip *methodChip(const QString &key) const;
    QString headerText() const;
    QString amountText() const;
    // The "Remaining" line, none while nothing is entered; and whether it is red.
    std::optional<QString> leftText() const;
    bool leftIsWarning() const;

    void key(const QString &key);
    void chooseMethod(const QString &key);

private:
    void rebuild();

    PrepaymentPanelState m_state;
    QString m_currency;
    QString m_language;
    QWidget *m_chips = nullptr;
    KitText *m_header = nullptr;
    KitText *m_amount = nullptr;
    KitText *m_left = nullptr;
    Keypad *m_keypad = nullptr;
    KitButton *m_primary = nullptr;
};

// The order discount picker's content.
class DiscountPicker final : public QWidget
{
    Q_OBJECT
public:
    explicit DiscountPicker(DiscountPickerSetup setup,
                            QString language = QStringLiteral("ru"),
                            QWidget *parent = nullptr);

    const QSet<QString> &selectedIds() const { return m_selected; }
    QString search() const { return m_search; }
    // The search field (none with five presets or fewer) and the confirm button (none without
    // presets).
    QWidget *searchField() const { return m_searchField; }
    KitButton *confirmButton() const { return m_confirm; }
    // The preset chips shown now, in order, and the chip of a percent code.
    QList<Chip *> presetChips() const;
    Chip *presetChip(const QString &id) const;
    Chip *codeChip(int code) const;

    void togglePreset(const QString &id);
    void setSearch(const QString &text);
    void pickCode(int code);
    void confirm();

private:
    void rebuild();

    DiscountPickerSetup m_setup;
    QString m_language;
    QSet<QString> m_selected;
    QString m_search;
    QWidget *m_searchField = nullptr;
    QWidget *m_presetArea = nullptr;
    QWidget *m_codeArea = nullptr;
    KitButton *m_confirm = nullptr;
};

// The percent codes of the discount picker, in their order.
const QList<int> &discountCodes();

struct PaymentOptions
{
    std::optional<SalesAggregator> aggregator;
    bool extras = true; // service charge and tips may be offered
    std::function<void(const PaymentProgress &)> onProgress;
};

// Takes the payment of `due`; nothing when closed before everything was paid.
QCoro::Task<std::optional<PaymentResult>> takePayment(QWidget *context,
                                                      QString currency,
                                                      qint64 due,
                                                      PaymentOptions options = {});
// A deposit below the total: one {method, amount} entry.
QCoro::Task<std::optional<boost::json::array>> takePrepayment(QWidget *context,
                                                              QString currency,
                                                              qint64 total);
QCoro::Task<std::optional<DiscountChoice>> pickDiscount(
    QWidget *context,
    QString confirmLabel,
    QStringList chosenPresetIds,
    std::function<QString(int code)> codeLabel,
    std::function<bool(int code)> isCurrent,
    std::function<QString(const DiscountPreset &)> presetLabel,
    QList<DiscountPreset> presets,
    QString title);
QCoro::Task<std::optional<DiscountChoice>> pickDiscount(QWidget *context,
                                                        DiscountPickerSetup setup);
// The whole cap or 0.
QCoro::Task<std::optional<qint64>> pickBonusRedemption(QWidget *context,
                                                       QString currency,
                                                       qint64 maximum);

} // namespace tovu
