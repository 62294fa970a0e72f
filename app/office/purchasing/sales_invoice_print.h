#pragma once

// The two printed forms of a wholesale sales invoice, made from the record as the invoice page
// holds it: an A4 document handed to the system print dialog, and a slip for the receipt printer.
// The document's line amounts are the server's; the slip counts them from quantity and price.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <boost/json/object.hpp>
#include <qcorotask.h>

namespace tovu {

struct SalesInvoicesL;

namespace salesinvoices {

// Money of the document: the money text, a space and the invoice's `currency`, trimmed, so an
// absent currency leaves no trailing space.
QString documentMoney(double wholeUnits, const boost::json::object &invoice);
// The seller: the location's name, after "organisation, " when the organisation is named and is
// not the location itself.
QString sellerLine(const boost::json::object &invoice);
// True when some line has a `returnedQuantity` above 0: the returned column and totals show.
bool anyLineReturned(const boost::json::object &invoice);

// The A4 document (595 × 842 pt, margins 40) as PDF bytes. Throws when the fonts cannot be loaded
// or the document cannot be written.
QByteArray buildSalesInvoicePdf(const boost::json::object &invoice, const SalesInvoicesL &t);
// Builds the document and hands it to the print dialog as "Invoice {number}". Failures reach the
// caller unchanged.
QCoro::Task<void> printSalesInvoice(boost::json::object invoice, const SalesInvoicesL &t);

// The slip as lines of `width` characters with the printer's inline markup.
QStringList buildSalesInvoiceSlip(const boost::json::object &invoice,
                                  const SalesInvoicesL &t,
                                  int width);
// Prints the slip on the device's receipt printer at its paper width; a printer that is not set
// or does not answer throws PrinterException.
QCoro::Task<void> printSalesInvoiceSlip(boost::json::object invoice, const SalesInvoicesL &t);

} // namespace salesinvoices

} // namespace tovu
