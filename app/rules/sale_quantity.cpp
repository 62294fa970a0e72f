/*
 * Chooses the unit of a weighed sale and turns quantities and weights into text. Weights go
 * through formatWeight, which rounds to thousandths and uses a decimal comma; plain quantities go
 * through shortestText, which keeps the value as it is and uses a point. qtyPrefix picks between
 * the two by whether a unit is given.
 */
#include "sale_quantity.h"

#include "i18n/general_l10n.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tovu {
namespace {

// Lowercasing covers Cyrillic too, so " КГ " and "кг" give the same key.
QString unitKey(QStringView unit)
{
    return unit.trimmed().toString().toLower();
}

// The shortest decimal text that reads back as the value, "." as the point.
QString shortestText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0)
        value = 0; // no "-0"
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    const QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // to_chars picks exponent form for very large or small values; spell those out.
    if (!text.contains(QLatin1Char('e')))
        return text;
    // Seventeen decimals are written and the trailing zeros cut: 1e-07 becomes "0.0000001".
    QString fixed = QString::number(value, 'f', 17);
    if (fixed.contains(QLatin1Char('.'))) {
        while (fixed.endsWith(QLatin1Char('0')))
            fixed.chop(1);
        if (fixed.endsWith(QLatin1Char('.')))
            fixed.chop(1);
    }
    return fixed;
}

} // namespace

QString saleUnit(const std::optional<QString> &unit)
{
    const QString trimmed = unit ? unit->trimmed() : QString();
    // No unit at all also ends here as "kg". unitKey is not used, so "PCS" is returned unchanged.
    if (trimmed.isEmpty() || trimmed == QLatin1String("pcs") || trimmed == QStringLiteral("шт"))
        return QStringLiteral("kg");
    return trimmed;
}

bool isBigWeightUnit(QStringView unit)
{
    const QString key = unitKey(unit);
    return key == QLatin1String("kg") || key == QStringLiteral("кг") || key == QLatin1String("l")
           || key == QStringLiteral("л");
}

int weightDecimals(QStringView unit)
{
    return isBigWeightUnit(unit) ? 3 : 0;
}

QString formatWeight(QStringView unit, double weight)
{
    // Infinity and NaN become 0. A tiny negative weight such as -0.0001 rounds to negative zero,
    // which the next step turns into plain 0 so that no "-0,000" is printed.
    double v = std::isfinite(weight) ? std::round(weight * 1000.0) / 1000.0 : 0.0;
    if (v == 0)
        v = 0;
    QString text;
    if (isBigWeightUnit(unit))
        text = QString::number(v, 'f', 3);
    else if (v == std::trunc(v) && std::fabs(v) < 1e15)
        text = QString::number(qint64(v));
    else
        text = shortestText(v);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString unitLabel(const QString &unit, const L &texts)
{
    const QString key = unitKey(unit);
    if (key == QLatin1String("kg") || key == QStringLiteral("кг"))
        return texts.unitKg;
    if (key == QLatin1String("g") || key == QStringLiteral("г"))
        return texts.unitG;
    if (key == QLatin1String("l") || key == QStringLiteral("л"))
        return texts.unitL;
    if (key == QLatin1String("ml") || key == QStringLiteral("мл"))
        return texts.unitMl;
    // The original text is returned, not the trimmed lowercase key, so an unknown unit keeps its
    // spelling.
    return unit;
}

QString unitLabelRu(const QString &unit)
{
    const QString key = unitKey(unit);
    if (key == QLatin1String("kg"))
        return QStringLiteral("кг");
    if (key == QLatin1String("g"))
        return QStringLiteral("г");
    if (key == QLatin1String("l"))
        return QStringLiteral("л");
    if (key == QLatin1String("ml"))
        return QStringLiteral("мл");
    if (key == QLatin1String("pcs"))
        return QStringLiteral("шт");
    return unit;
}

double jsonQty(std::optional<double> quantity)
{
    if (!quantity)
        return 1;
    const double rounded = std::round(*quantity);
    return rounded == *quantity ? rounded : *quantity;
}

QString qtyText(double quantity)
{
    return shortestText(quantity);
}

QString qtyPrefix(std::optional<double> quantity,
                  const std::optional<QString> &unit,
                  const L &texts)
{
    const double q = jsonQty(quantity);
    // Both forms end in a blank, so the item's text can follow directly. A missing quantity reads
    // as 1: "1× " without a unit, "1,000" and the label with kg.
    if (!unit)
        return qtyText(q) + QStringLiteral("× ");
    return formatWeight(*unit, q) + QLatin1Char(' ') + unitLabel(*unit, texts) + QLatin1Char(' ');
}

} // namespace tovu
