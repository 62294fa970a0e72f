#pragma once

// Wholesale selling: sales invoices (list, the data for a new one, detail, create, edit, cancel,
// partial return) and the wholesale buyers.
//
// Every request has a time-out of 8 s. Every answer maps the same way: any 2xx gives the answer
// object (an empty one when there is none); below 500 ApiRejected with the answer's `error` only
// (its `message` and code are not read); from 500 up ApiFailure "sales-invoices <status>" or
// "buyers <status>". The reads and the buyer deletion go through the shared client; every create,
// edit, cancel and return is sent without it (no version header, no bearer token, a 426 leaves
// the update flag down).

#include "api.h"

namespace tovu {

class SalesInvoicesApi final : public TovuApi
{
public:
    using TovuApi::TovuApi;
    explicit SalesInvoicesApi(const TovuApi &api)
        : TovuApi(api)
    {}

    QCoro::Task<boost::json::array> salesInvoices(QString userId) const;
    // What the new-invoice screen offers.
    QCoro::Task<boost::json::object> salesInvoiceForm(QString userId) const;
    QCoro::Task<boost::json::object> salesInvoiceDetail(QString id, QString userId) const;
    // `date` is a day key; each line has `productId`, `quantity` and `unitPrice` (whole currency
    // units). The answer carries the new invoice's `number`.
    QCoro::Task<boost::json::object> createSalesInvoice(QString buyerId,
                                                        QString date,
                                                        boost::json::array lines,
                                                        std::optional<QString> note,
                                                        QString userId) const;
    QCoro::Task<boost::json::object> editSalesInvoice(QString id,
                                                      QString buyerId,
                                                      QString date,
                                                      boost::json::array lines,
                                                      std::optional<QString> note,
                                                      QString userId) const;
    QCoro::Task<void> cancelSalesInvoice(QString id, QString userId) const;
    // Each returned line has the invoice line's `id` and `returnedQuantity`.
    QCoro::Task<boost::json::object> returnSalesInvoice(QString id,
                                                        boost::json::array lines,
                                                        QString userId) const;

    QCoro::Task<boost::json::array> buyers(QString userId) const;
    QCoro::Task<void> createBuyer(boost::json::object fields, QString userId) const;
    QCoro::Task<void> updateBuyer(QString id, boost::json::object fields, QString userId) const;
    QCoro::Task<void> deleteBuyer(QString id, QString userId) const;
};

} // namespace tovu
