/*
 * Checks EAN-13 codes, splits weight labels into their parts and matches a product's barcode to a
 * label's number. parseWeightLabel() validates the whole code first, so its slicing can rely on 13
 * ASCII digits.
 */
#include "barcode.h"

namespace tovu {
namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool allDigits(QStringView s)
{
    for (const QChar c : s)
        if (!isAsciiDigit(c))
            return false;
    return !s.isEmpty();
}

} // namespace

int ean13CheckDigit(QStringView digits)
{
    int sum = 0;
    for (qsizetype i = 0; i < 12; ++i) {
        const QChar c = i < digits.size() ? digits[i] : QLatin1Char('0');
        const int d = isAsciiDigit(c) ? c.unicode() - '0' : 0;
        // Counting from 0, odd positions weigh three: 400638133393 gives 20 + 3 * 23 = 89, so the
        // check digit is 1.
        sum += (i % 2 == 0) ? d : 3 * d;
    }
    // The outer remainder turns 10 into 0 when the sum is a multiple of ten.
    return (10 - sum % 10) % 10;
}

bool isValidEan13(QStringView code)
{
    if (code.size() != 13 || !allDigits(code))
        return false;
    return code[12].unicode() - '0' == ean13CheckDigit(code);
}

std::optional<WeightLabel> parseWeightLabel(QStringView code)
{
    if (!isValidEan13(code))
        return std::nullopt;
    if (code[0] != QLatin1Char('2') || code[1] < QLatin1Char('2') || code[1] > QLatin1Char('9'))
        return std::nullopt;
    // 2212345012343 splits into prefix 22, number 12345, value 01234 (1234) and check digit 3.
    const qint64 grams = code.mid(7, 5).toLongLong();
    if (grams <= 0)
        return std::nullopt;
    return WeightLabel{grams, code.mid(2, 5).toString(), code.first(2).toString()};
}

double weightFromGrams(qint64 grams, QStringView unit)
{
    const QString u = unit.trimmed().toString().toLower();
    if (u == QLatin1String("kg") || u == QStringLiteral("кг") || u == QLatin1String("l")
        || u == QStringLiteral("л"))
        return double(grams) / 1000.0;
    return double(grams);
}

bool barcodeMatchesPlu(const std::optional<QString> &productBarcode,
                       QStringView plu,
                       QStringView prefix)
{
    if (!productBarcode)
        return false;
    const QStringView code = QStringView(*productBarcode).trimmed();
    if (code.isEmpty())
        return false;
    if (code == plu)
        return true;
    // The barcode may also be the label's first seven digits, such as 2212345.
    if (code.size() == prefix.size() + plu.size() && code.startsWith(prefix)
        && code.sliced(prefix.size()) == plu)
        return true;
    if (!allDigits(code) || !allDigits(plu))
        return false;
    // Leading zeros may be missing from the product's barcode, never added.
    if (code.size() > plu.size())
        return false;
    // Compared as numbers, so 123 matches 00123; digits too long for 64 bits fail the conversion
    // and do not match.
    bool okCode = false;
    bool okPlu = false;
    const qulonglong a = code.toULongLong(&okCode);
    const qulonglong b = plu.toULongLong(&okPlu);
    return okCode && okPlu && a == b;
}

} // namespace tovu
