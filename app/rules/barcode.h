#pragma once

// Judging scanned and printed codes: the EAN-13 check, and the in-store weight labels that a
// scale prints (prefix 22 to 29, a five-digit product number and five digits of weight).

#include <QString>
#include <QStringView>

#include <optional>

namespace tovu {

// The label's value (grams, or another unit's thousandths), its product number and its prefix.
struct WeightLabel
{
    qint64 grams = 0;
    QString plu;    // five digits, leading zeros kept
    QString prefix; // "22" .. "29"

    bool operator==(const WeightLabel &) const = default;
};

// Exactly 13 ASCII digits whose last one is the check digit of the first twelve.
bool isValidEan13(QStringView code);
// The GS1 check digit of the first twelve digits (0 to 9). Characters that are not digits count
// as 0, and a shorter text as if padded with zeros: the result is then meaningless but defined.
int ean13CheckDigit(QStringView digits);
std::optional<WeightLabel> parseWeightLabel(QStringView code);
// The sale quantity of a label's value: thousandths for kilograms and litres, else the value.
double weightFromGrams(qint64 grams, QStringView unit);
// Whether a product's own barcode names the label's product number.
bool barcodeMatchesPlu(const std::optional<QString> &productBarcode,
                       QStringView plu,
                       QStringView prefix);

} // namespace tovu
