#pragma once

// The till state's neighbours as the running program has them: receipts on the device's receipt
// printer, kitchen tickets on the station printers, and the order on the customer display. The
// till screen hands these to its state; tests replace any of them with fakes.

#include "customer_display_model.h"
#include "printer_receipt.h"
#include "till_screen.h"

namespace tovu {

// The order as the receipt layout reads it.
ReceiptOrder receiptOrderOf(const TillOrder &order);
// The order as the customer display shows it, in the guest's language.
DisplayOrder displayOrderOf(const TillOrder &order, const QString &language);

class PrinterTillReceipts final : public TillReceipts
{
public:
    QCoro::Task<ReceiptPrinterInfo> loadPrinter() override;
    QStringList buildCheck(const QString &cashierName,
                           const TillOrder &order,
                           bool preCheck,
                           int width,
                           const ReceiptAmounts &amounts) override;
    QCoro::Task<std::optional<QString>> print(QStringList lines) override;
};

class StationTillKitchen final : public TillKitchen
{
public:
    QCoro::Task<QList<KitchenTicketFailure>> fire(TillOrder order,
                                                  QList<OrderLine> lines,
                                                  QList<KitchenStationConfig> stations,
                                                  QString cashierName,
                                                  int paperWidth) override;
};

class CustomerDisplayTillDisplay final : public TillDisplay
{
public:
    void showOrder(const TillOrder &order,
                   const QString &currency,
                   const std::optional<PaymentProgress> &progress,
                   const QString &language) override;
    void showThanks(qint64 change, const QString &currency, const QString &language) override;
    void showIdle() override;
};

} // namespace tovu
