#include "number_input_formatter.h"

#include "format.h"

#include <QList>

namespace tovu {
namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// How a grouped field reads its edit: at most `decimals` digits after the point (-1: any number)
// and, when `tidyWhole`, no leading zeros and a "0" before a lone point.
struct GroupedRule
{
    int decimals;
    bool tidyWhole;
};

// Keeps digits and the first point ("," counts as one), groups the whole part in threes by a space
// and puts the caret after the same typed character it followed.
EditingValue formatGrouped(const EditingValue &newValue, GroupedRule rule)
{
    // Each kept character remembers where it was typed, so the caret can follow it.
    struct Kept
    {
        QChar c;
        int origin;
    };
    const QString &typed = newValue.text;
    QList<Kept> kept;
    for (int i = 0; i < typed.size(); ++i) {
        const QChar c = typed[i];
        if (c == QLatin1Char(',') || c == QLatin1Char('.'))
            kept.append({QLatin1Char('.'), i});
        else if (isAsciiDigit(c))
            kept.append({c, i});
    }

    QList<Kept> whole;
    QList<Kept> fraction;
    int pointOrigin = -1; // where the first point was typed; -1 without one
    for (const Kept &k : std::as_const(kept)) {
        if (pointOrigin < 0) {
            if (k.c == QLatin1Char('.'))
                pointOrigin = k.origin;
            else
                whole.append(k);
        } else if (k.c != QLatin1Char('.')
                   && (rule.decimals < 0 || fraction.size() < rule.decimals)) {
            fraction.append(k);
        }
    }
    const bool point = pointOrigin >= 0 && rule.decimals != 0;
    while (rule.tidyWhole && whole.size() > 1 && whole.first().c == QLatin1Char('0'))
        whole.removeFirst();
    // "." alone reads as "0.": the zero stands where the point was typed, so the caret goes after
    // the point and the next digit lands behind it.
    if (rule.tidyWhole && whole.isEmpty() && point)
        whole.append({QLatin1Char('0'), pointOrigin});

    QString digits;
    for (const Kept &k : std::as_const(whole))
        digits += k.c;
    QString shown = groupDigits(digits, u" ");
    // Positions in `shown` of the whole part's digits, then of the point and the fraction.
    QList<std::pair<int, int>> placed; // (origin, position in shown)
    const int n = int(whole.size());
    const int head = n % 3 == 0 ? 3 : n % 3;
    for (int i = 0; i < n; ++i)
        placed.append({whole[i].origin, i + (i < head ? 0 : 1 + (i - head) / 3)});
    if (point) {
        placed.append({pointOrigin, int(shown.size())});
        shown += QLatin1Char('.');
        for (const Kept &k : std::as_const(fraction)) {
            placed.append({k.origin, int(shown.size())});
            shown += k.c;
        }
    }

    const int caret = std::clamp(newValue.selectionEnd, 0, int(typed.size()));
    int at = 0;
    for (const auto &[origin, position] : std::as_const(placed))
        if (origin < caret)
            at = std::max(at, position + 1);
    return EditingValue::collapsed(shown, at);
}

} // namespace

QString formatMoneyExactInput(std::optional<double> minorUnits)
{
    if (!minorUnits || *minorUnits == 0)
        return QString();
    return formatGroupedDecimal(*minorUnits / 100.0, u" ");
}

std::optional<qint64> parseMoneyExactInput(QStringView text)
{
    const std::optional<double> value = parseQtyInput(text);
    if (!value)
        return std::nullopt;
    QString cents = roundedDecimalText(*value, 2);
    cents.remove(QLatin1Char('.'));
    bool ok = false;
    const qint64 minorUnits = cents.toLongLong(&ok);
    if (!ok)
        return std::nullopt; // beyond what a qint64 of minor units holds
    return minorUnits;
}

GroupedDecimalInputFormatter::GroupedDecimalInputFormatter(int decimals, QObject *parent)
    : QValidator(parent)
    , m_decimals(std::max(decimals, 0))
{}

EditingValue GroupedDecimalInputFormatter::formatEditUpdate(const EditingValue &,
                                                            const EditingValue &newValue) const
{
    return format(newValue, m_decimals);
}

EditingValue GroupedDecimalInputFormatter::format(const EditingValue &newValue, int decimals)
{
    return formatGrouped(newValue, {std::max(decimals, 0), true});
}

QValidator::State GroupedDecimalInputFormatter::validate(QString &input, int &pos) const
{
    const EditingValue shown = format(EditingValue::collapsed(input, pos), m_decimals);
    input = shown.text;
    pos = shown.selectionEnd;
    return Acceptable;
}

QString groupDecimalText(QStringView decimalText)
{
    const qsizetype point = decimalText.indexOf(QLatin1Char('.'));
    if (point < 0)
        return groupDigits(decimalText, u" ");
    return groupDigits(decimalText.first(point), u" ") + decimalText.sliced(point);
}

GroupedNumberFormatter::GroupedNumberFormatter(QObject *parent)
    : QValidator(parent)
{}

EditingValue GroupedNumberFormatter::formatEditUpdate(const EditingValue &,
                                                      const EditingValue &newValue) const
{
    return format(newValue);
}

EditingValue GroupedNumberFormatter::format(const EditingValue &newValue)
{
    return formatGrouped(newValue, {-1, false});
}

QValidator::State GroupedNumberFormatter::validate(QString &input, int &pos) const
{
    const EditingValue shown = format(EditingValue::collapsed(input, pos));
    input = shown.text;
    pos = shown.selectionEnd;
    return Acceptable;
}

} // namespace tovu
