// Price labels: one label per copy, a cut between two, in the receipt layout's paper language.

#include "printer.h"
#include "printer_slip.h"
#include "printer_words.h"

#include "api_records.h"

namespace tovu {

QStringList ReceiptPrinter::buildLabels(const LabelInputs &in)
{
    const LabelWords &words = labelWords(printLayout().language);
    // One moment for every label of the print.
    const QDateTime now = printNow();
    const QString made = words.made + QStringLiteral(": ") + dateTime(now);
    std::optional<QString> sellBy;
    if (in.sellByDays && *in.sellByDays > 0)
        sellBy = words.sellBy + QStringLiteral(": ")
                 + now.addSecs(qint64(*in.sellByDays) * 24 * 3600).toString(u"dd.MM.yyyy");
    const QString price
        = QString(receiptMoney(in.price) + QLatin1Char(' ') + in.currency).trimmed();

    Slip slip(in.width);
    for (int copy = 0; copy < in.copies; ++copy) {
        if (copy > 0)
            slip.lines.push_back(cutLine());
        slip.title(in.name);
        slip.big(price);
        if (in.barcode && !in.barcode->isEmpty())
            slip.lines.push_back(barcodeLine(*in.barcode));
        slip.text(made);
        if (sellBy)
            slip.text(*sellBy, true);
    }
    return slip.lines;
}

} // namespace tovu
