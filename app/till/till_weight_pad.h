#pragma once

// The weight pad: the keypad on which the cashier types the weight (or volume) of a product sold
// by weight, showing what that weight costs at the unit price.

#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

namespace tovu {

class KitButton;
class KitText;
class Keypad;

// The pad's typing, with a decimal comma. A big unit (kg, l) takes up to five whole digits and
// three decimals; any other unit a whole number of up to five digits.
struct WeightPadState
{
    int decimals = 0;
    QString v;
    bool firstKey = true;

    WeightPadState(const QString &unit, std::optional<double> initial);
    // The typed weight rounded to thousandths; none while empty or unreadable.
    std::optional<double> value() const;
    bool ok() const;
    void key(const QString &key);
};

class WeightPad final : public QWidget
{
    Q_OBJECT
public:
    WeightPad(QString unit,
              qint64 unitPrice,
              std::optional<double> initial,
              QString language = QStringLiteral("ru"),
              QWidget *parent = nullptr);

    const WeightPadState &state() const { return m_state; }
    Keypad *keypad() const { return m_keypad; }
    KitButton *doneButton() const { return m_done; }
    QString readout() const;
    QString amountLine() const;
    // The amount the typed weight costs, in minor units.
    qint64 amount() const;

    void key(const QString &key);

private:
    void rebuild();

    QString m_unit;
    QString m_language;
    qint64 m_unitPrice;
    WeightPadState m_state;
    KitText *m_readout = nullptr;
    KitText *m_amount = nullptr;
    Keypad *m_keypad = nullptr;
    KitButton *m_done = nullptr;
};

// Asks for a weight in `unit` (already the sale unit); none when closed without confirming.
QCoro::Task<std::optional<double>> pickWeight(
    QWidget *context, std::optional<double> initial, QString title, QString unit, qint64 unitPrice);

} // namespace tovu
