#pragma once

// Sale quantities: in which unit a weighed product is sold, the amount of a weighed line, and the
// texts of quantities and weights. Pure routines; money is qint64 minor units, a weight is a
// decimal number in the product's sale unit, held to thousandths of it.

#include "line_amount.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace tovu {

struct L;

// The unit a weighed product is sold in: the trimmed unit, except that the empty text, "pcs" and
// "шт" (compared after trimming only) give "kg".
QString saleUnit(const std::optional<QString> &unit);
// kg, кг, l and л in any letter case, blanks around them ignored.
bool isBigWeightUnit(QStringView unit);
// The decimals a weight may have in that unit: 3 for a big unit, else 0.
int weightDecimals(QStringView unit);

// The weight rounded to thousandths, with a decimal comma: three decimals in a big unit (0,350),
// else a whole number when whole (250) and otherwise the decimals it needs (250,5).
QString formatWeight(QStringView unit, double weight);
// The short label of kg, g, l and ml (Latin or Cyrillic, any case) in the record's language; any
// other unit exactly as passed.
QString unitLabel(const QString &unit, const L &texts);
// The Russian label of the Latin units kg, g, l, ml and pcs for printed slips; any other unit,
// the Cyrillic ones included, exactly as passed.
QString unitLabelRu(const QString &unit);

// A quantity read from JSON: none gives 1, a whole number its integer value, any other number
// itself.
double jsonQty(std::optional<double> quantity);
// The shortest text of a quantity with "." as the point: 2, 1.5, 0.25.
QString qtyText(double quantity);
// The quantity in front of an item's text: "2× " without a unit, "0,350 kg " with one.
QString qtyPrefix(std::optional<double> quantity,
                  const std::optional<QString> &unit,
                  const L &texts);

} // namespace tovu
