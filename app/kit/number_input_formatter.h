#pragma once

// Decimal fields: costs and rates with two decimals, quantities with three. The field's text is
// always grouped with a single space and uses "." as the point, whatever the workplace separator
// and the language, so what is shown can be read back unchanged.

#include <QString>
#include <QStringView>
#include <QValidator>

#include <optional>

namespace tovu {

// A field's text and selection. The caret is the end of the selection.
struct EditingValue
{
    QString text;
    int selectionStart = 0;
    int selectionEnd = 0;

    static EditingValue collapsed(QString text, int caret)
    {
        return {std::move(text), caret, caret};
    }
    bool operator==(const EditingValue &) const = default;
};

// Money in minor units as a decimal field shows it: the empty text for none and for 0, otherwise
// the amount in currency units with at most three decimals, grouped with a space
// (123450 → "1 234.5").
QString formatMoneyExactInput(std::optional<double> minorUnits);
// parseQtyInput of the text in currency units, times 100, rounded half away from zero
// ("12.345" → 1235). nullopt when the text is no number or the amount does not fit a qint64.
std::optional<qint64> parseMoneyExactInput(QStringView text);

// Reformats a decimal field on every edit: keeps digits and one point ("," counts as a point), at
// most `decimals` digits after it, no leading zeros, groups of three joined by a space.
// Attached to a QLineEdit with setValidator: the line edit passes every typed, pasted or inserted
// edit through validate(), which rewrites the text and the cursor.
class GroupedDecimalInputFormatter final : public QValidator
{
    Q_OBJECT
public:
    explicit GroupedDecimalInputFormatter(int decimals, QObject *parent = nullptr);

    int decimals() const { return m_decimals; }

    // What the field shows after an edit that produced `newValue`. The old value is not consulted.
    EditingValue formatEditUpdate(const EditingValue &oldValue, const EditingValue &newValue) const;
    static EditingValue format(const EditingValue &newValue, int decimals);

    State validate(QString &input, int &pos) const override;

private:
    int m_decimals;
};

// The part of a decimal text before its first point grouped in threes by a space, then the point
// and what follows it unchanged ("1234567.5" → "1 234 567.5").
QString groupDecimalText(QStringView decimalText);

// Reformats a quantity or price field of a purchase order, a delivery or a transfer on every edit:
// keeps digits and the first point ("," counts as a point) and groups the whole part in threes by a
// space. Unlike GroupedDecimalInputFormatter it keeps any number of decimals and leaves leading
// zeros and a lone point as typed. The caret stays after the character it followed.
class GroupedNumberFormatter final : public QValidator
{
    Q_OBJECT
public:
    explicit GroupedNumberFormatter(QObject *parent = nullptr);

    // What the field shows after an edit that produced `newValue`. The old value is not consulted.
    EditingValue formatEditUpdate(const EditingValue &oldValue, const EditingValue &newValue) const;
    static EditingValue format(const EditingValue &newValue);

    State validate(QString &input, int &pos) const override;
};

} // namespace tovu
