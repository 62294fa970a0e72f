/*
 * Turns quantities and units into the text of printed slips. Weights are rounded to thousandths
 * through roundHalfAway before they are formatted, and the kind of unit decides how many decimals
 * show. The functions keep no state and can be called in any order.
 */
#include "printer_units.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace tovu::print {

QString saleUnit(const std::optional<QString> &unit)
{
    const QString u = unit.value_or(QString()).trimmed();
    if (u.isEmpty() || u == QLatin1String("pcs") || u == QStringLiteral("шт"))
        return QStringLiteral("kg");
    return u;
}

bool isBigWeightUnit(QStringView unit)
{
    const QString u = unit.trimmed().toString().toLower();
    return u == QLatin1String("kg") || u == QStringLiteral("кг") || u == QLatin1String("l")
           || u == QStringLiteral("л");
}

qint64 roundHalfAway(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double r = std::round(value);
    // 9.2e18 lies just below the qint64 limit of about 9.223e18; converting a double beyond that
    // limit would be undefined behaviour.
    if (r >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (r <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(r);
}

QString formatWeight(QStringView unit, double weight)
{
    // For "kg", 1.23456 becomes 1234.56, then 1235, then 1.235 and prints as "1,235"; for "g", 250
    // prints as "250" and 12.5 as "12,5".
    const double v = double(roundHalfAway(weight * 1000.0)) / 1000.0;
    QString text;
    if (isBigWeightUnit(unit))
        text = QString::number(v, 'f', 3);
    else if (v == std::round(v))
        text = QString::number(v, 'f', 0);
    else
        text = QString::number(v, 'f', QLocale::FloatingPointShortest);
    if (text == QLatin1String("-0") || text == QLatin1String("-0.000"))
        text.remove(0, 1);
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

QString unitLabelRu(const QString &unit)
{
    const QString u = unit.trimmed().toLower();
    if (u == QLatin1String("kg"))
        return QStringLiteral("кг");
    if (u == QLatin1String("g"))
        return QStringLiteral("г");
    if (u == QLatin1String("l"))
        return QStringLiteral("л");
    if (u == QLatin1String("ml"))
        return QStringLiteral("мл");
    if (u == QLatin1String("pcs"))
        return QStringLiteral("шт");
    // The lower-cased copy serves the comparison alone; an unknown unit keeps its case and blanks.
    return unit;
}

} // namespace tovu::print
