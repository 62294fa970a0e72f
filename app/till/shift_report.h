#pragma once

// The X and Z shift reports: the slip lines built from the report the server computes, the
// printed words in the paper languages, and the dialog that shows a report and prints it on
// demand.

#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <boost/json.hpp>

class QWidget;

namespace tovu {

// The printed words of the X and Z slips in one paper language.
struct ShiftReportWords
{
    QString z, x, opened, printed, cashier, revenue, checks, avg, tips, service, refunds,
        openingCash, cashSales, deposits, withdrawals, cashRefunds, expected, counted, surplus,
        shortage, currency;
};

// "ru", "uz" or "en"; any other code gives the Russian words.
const ShiftReportWords &shiftReportWords(QStringView language);

// A number of the report in minor units: missing, null or not a number counts as 0; a fraction
// is rounded half away from zero.
qint64 shiftReportNumber(const boost::json::object &report, std::string_view key);

// The slip of an X report (`zReport` false) or of a Z report, each line at most `width`
// characters, in the paper language and with the venue header of the print menu's receipt layout
// (printer.h). Never fails on missing or malformed fields.
QStringList shiftReportLines(const boost::json::object &report,
                             const QString &cashierName,
                             const QString &currency,
                             int width,
                             bool zReport);

// Shows the lines in a centred modal with a print button and completes when it is closed. The
// button prints to the device's receipt printer; a failure shows the printer's message as an
// error toast and the dialog stays open.
QCoro::Task<> showShiftReport(QWidget *context, QString title, QStringList lines);

} // namespace tovu
