#pragma once

// Quantity texts of printed slips: the unit a weighed product is sold in, weights with a decimal
// comma, and the Russian unit words. The till's order model uses the same rules.

#include <QString>
#include <QStringView>

#include <optional>

namespace tovu::print {

// Trimmed; the empty unit, "pcs" and "шт" give "kg".
QString saleUnit(const std::optional<QString> &unit);
// kg, кг, l, л, in any case.
bool isBigWeightUnit(QStringView unit);
// Rounded to thousandths: three decimals for a big unit, else as short as it goes; "," as point.
QString formatWeight(QStringView unit, double weight);
// кг, г, л, мл, шт for kg, g, l, ml, pcs; any other unit as passed.
QString unitLabelRu(const QString &unit);
// Half away from zero to a whole number, saturating; 0 for a value that is not finite.
qint64 roundHalfAway(double value);

} // namespace tovu::print
