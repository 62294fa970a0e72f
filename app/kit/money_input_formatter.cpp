/*
 * Reduces what is typed or pasted into an amount field to a whole number, shows it grouped and
 * keeps the caret behind the same digit. format() does all the work; formatEditUpdate() and
 * validate() lead into it and differ in how they refuse an amount: the first returns the old
 * value, the second answers Invalid.
 */
#include "money_input_formatter.h"

#include "format.h"
#include "text_isolation.h"

namespace tovu {
namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A "." or "," that starts exactly three digits is a thousands mark of a pasted amount (1,250).
bool startsThousandsGroup(const QString &text, qsizetype at)
{
    qsizetype i = at + 1;
    // Stops after three digits, so the test below can see whether a fourth follows: "1,250"
    // passes, "1,2500" and "1,25" do not.
    while (i < text.size() && i - at <= 3 && isAsciiDigit(text[i]))
        ++i;
    return i - at - 1 == 3 && (i == text.size() || !isAsciiDigit(text[i]));
}

// The range of the first decimal part (its mark and the digits right after it), or an empty range.
std::pair<qsizetype, qsizetype> decimalPart(const QString &text)
{
    const QString separator = groupSeparator();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('.') && c != QLatin1Char(','))
            continue;
        if (separator.size() == 1 && separator[0] == c)
            continue; // the field's own grouping
        if (startsThousandsGroup(text, i))
            continue;
        // Where "." is not the grouping mark, "12.50" gives {2, 5}. A bare mark counts too: "12."
        // gives {2, 3}.
        qsizetype end = i + 1;
        while (end < text.size() && isAsciiDigit(text[end]))
            ++end;
        return {i, end};
    }
    return {0, 0};
}

} // namespace

MoneyInputFormatter::MoneyInputFormatter(QObject *parent)
    : QValidator(parent)
{}

EditingValue MoneyInputFormatter::formatEditUpdate(const EditingValue &oldValue,
                                                   const EditingValue &newValue) const
{
    return format(newValue).value_or(oldValue);
}

std::optional<EditingValue> MoneyInputFormatter::format(const EditingValue &newValue)
{
    QString text = newValue.text;
    int caret = std::clamp(newValue.selectionEnd, 0, int(text.size()));
    const auto [cutFrom, cutTo] = decimalPart(text);
    if (cutTo > cutFrom) {
        text.remove(cutFrom, cutTo - cutFrom);
        if (caret > cutTo)
            caret -= int(cutTo - cutFrom);
        else if (caret > cutFrom)
            caret = int(cutFrom);
    }

    QString digits;
    for (const QChar c : std::as_const(text))
        if (isAsciiDigit(c))
            digits += c;
    // Text without digits clears the field and is not an error.
    if (digits.isEmpty())
        return EditingValue{};
    qsizetype zeros = 0;
    // The last digit is always kept: "007" becomes "7" and "000" becomes "0".
    while (zeros + 1 < digits.size() && digits[zeros] == QLatin1Char('0'))
        ++zeros;
    digits.remove(0, zeros);

    bool ok = false;
    const qint64 units = digits.toLongLong(&ok);
    // `ok` is false when the digits overflow 64 bits. The limit is tested before the
    // multiplication by 100.
    if (!ok || units > MaxWholeMoneyUnits)
        return std::nullopt;
    const QString shown = formatMoneyField(units * 100);

    // The caret is carried over by counting digits, since the separators move. With "1250" and the
    // caret after "12", the count is 2; in "1 250" the second digit ends at position 3.
    int count = 0;
    for (int i = 0; i < caret; ++i)
        if (isAsciiDigit(text[i]))
            ++count;
    // Dropped leading zeros were counted as well: "007" with the caret at the end counts 3, but
    // one digit is left.
    count = std::min(count, int(digits.size()));
    int at = 0;
    if (count > 0) {
        int seen = 0;
        at = int(shown.size());
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (isAsciiDigit(shown[i]) && ++seen == count) {
                at = int(i + 1);
                break;
            }
        }
    }
    return EditingValue::collapsed(shown, at);
}

// Rewrites the text and caret in place and never answers Intermediate; an empty field is
// Acceptable.
QValidator::State MoneyInputFormatter::validate(QString &input, int &pos) const
{
    const std::optional<EditingValue> shown = format(EditingValue::collapsed(input, pos));
    if (!shown)
        return Invalid; // the line edit keeps its previous text
    input = shown->text;
    pos = shown->selectionEnd;
    return Acceptable;
}

} // namespace tovu
