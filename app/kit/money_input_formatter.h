#pragma once

// Money fields typed in whole currency units (prices, discounts, expenses, payroll entries...). The
// field shows the amount as formatMoneyField does and is read back with parseMoneyInput.

#include "number_input_formatter.h"

#include <QValidator>

#include <optional>

namespace tovu {

// Reformats a whole-unit money field on every edit: only the digits count, leading zeros go, the
// rest is grouped with the workplace separator (with U+200E in front while the language is
// Arabic), and the caret stays after the same digit.
//
// A decimal part is not whole units: the first "." or "," that is not the workplace separator and
// does not start a group of exactly three digits is dropped together with the digits right after
// it, so a pasted "12.50" gives 12, not 1 250. An edit that would take the amount past
// MaxWholeMoneyUnits is refused and the field keeps its text.
//
// Attached to a QLineEdit with setValidator: the line edit passes every typed, pasted or inserted
// edit through validate().
class MoneyInputFormatter final : public QValidator
{
    Q_OBJECT
public:
    explicit MoneyInputFormatter(QObject *parent = nullptr);

    // What the field shows after an edit that produced `newValue`: `oldValue` only when the edit is
    // refused.
    EditingValue formatEditUpdate(const EditingValue &oldValue, const EditingValue &newValue) const;
    // nullopt when the edit is refused.
    static std::optional<EditingValue> format(const EditingValue &newValue);

    State validate(QString &input, int &pos) const override;
};

} // namespace tovu
