// The calls of SalesInvoicesApi. Each passes its arguments in the order of its row's members
// (api_office_ops.h), where the group's answer mapping, clients and time-out are given.

#include "sales_invoices_api.h"

#include "api_office_ops.h"

namespace tovu {

using namespace office;
using boost::json::array;
using boost::json::object;

// The one-element list holds the user; the location is handed over separately, as the first
// argument of the call.
QCoro::Task<array> SalesInvoicesApi::salesInvoices(QString userId) const
{
    return asList(call(locationId(), op("salesInvoices"), {userId}));
}

QCoro::Task<object> SalesInvoicesApi::salesInvoiceForm(QString userId) const
{
    return asObject(call(locationId(), op("salesInvoiceForm"), {userId}));
}

// The method takes the invoice first, the row takes the user first. Both are QString, so a swapped
// pair would still compile.
QCoro::Task<object> SalesInvoicesApi::salesInvoiceDetail(QString id, QString userId) const
{
    return asObject(call(locationId(), op("salesInvoiceDetail"), {userId, id}));
}

// The lines come before the note here, while editSalesInvoice sends the note before the lines.
// Copying one argument list to the other would put both in the wrong place. An absent note still
// takes its position, through orNull, so the list keeps its five elements.
QCoro::Task<object> SalesInvoicesApi::createSalesInvoice(
    QString buyerId, QString date, array lines, std::optional<QString> note, QString userId) const
{
    return asObject(
        call(locationId(), op("createSalesInvoice"), {userId, buyerId, date, lines, orNull(note)}));
}

// Six elements, with the invoice directly after the user and the lines last. An absent note is
// passed through orNull rather than left out, since leaving it out would move the lines into its
// position.
QCoro::Task<object> SalesInvoicesApi::editSalesInvoice(QString id,
                                                       QString buyerId,
                                                       QString date,
                                                       array lines,
                                                       std::optional<QString> note,
                                                       QString userId) const
{
    return asObject(call(
        locationId(), op("editSalesInvoice"), {userId, id, buyerId, date, orNull(note), lines}));
}

QCoro::Task<void> SalesInvoicesApi::cancelSalesInvoice(QString id, QString userId) const
{
    return asNothing(call(locationId(), op("cancelSalesInvoice"), {userId, id}));
}

QCoro::Task<object> SalesInvoicesApi::returnSalesInvoice(QString id,
                                                         array lines,
                                                         QString userId) const
{
    return asObject(call(locationId(), op("returnSalesInvoice"), {userId, id, lines}));
}

QCoro::Task<array> SalesInvoicesApi::buyers(QString userId) const
{
    return asList(call(locationId(), op("buyers"), {userId}));
}

// The buyer's values go in wrapped by Arg::fields, unlike the line arrays of the invoice calls,
// which are plain elements.
QCoro::Task<void> SalesInvoicesApi::createBuyer(object fields, QString userId) const
{
    return asNothing(call(locationId(), op("createBuyer"), {userId, Arg::fields(fields)}));
}

// The buyer's id stands between the user and the wrapped fields.
QCoro::Task<void> SalesInvoicesApi::updateBuyer(QString id, object fields, QString userId) const
{
    return asNothing(call(locationId(), op("updateBuyer"), {userId, id, Arg::fields(fields)}));
}

QCoro::Task<void> SalesInvoicesApi::deleteBuyer(QString id, QString userId) const
{
    return asNothing(call(locationId(), op("deleteBuyer"), {userId, id}));
}

} // namespace tovu
