#pragma once

// The till state's neighbours as the running program has them: receipts on the device's receipt
// printer, kitchen tickets on the station printers, and the order on the customer display. The
// till screen hands these to its state; tests replace any of them with fakes.

#include "customer_display_model.h"
#include "office_routes.h"
#include "printer_receipt.h"
#include "till_state.h"

#include <QPointer>
#include <QWidget>

namespace tovu {

// The order as the receipt layout reads it.
ReceiptOrder receiptOrderOf(const TillOrder &order);
// The order as the customer display shows it, in the guest's language.
DisplayOrder displayOrderOf(const TillOrder &order, const QString &language);
// The payment dialog's progress as the customer display shows it, in the guest's language.
DisplayPaymentProgress displayProgressOf(const PaymentProgress &progress, const QString &language);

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

// The till's dialogs opened over `context` (the till screen). Each gives nothing once the screen
// has gone.
class WidgetTillDialogs final : public TillDialogs
{
public:
    explicit WidgetTillDialogs(QWidget *context);
    void setContext(QWidget *context) { m_context = context; }

    QCoro::Task<bool> confirm(QString title, QString message, QString confirmLabel) override;
    QCoro::Task<std::optional<ProductChoice>> productOptions(
        MenuProduct product,
        std::optional<ProductVariant> initialVariant,
        QList<ModifierOption> initialModifiers) override;
    QCoro::Task<std::optional<double>> weight(QString title,
                                              QString unit,
                                              qint64 unitPrice,
                                              std::optional<double> initial) override;
    QCoro::Task<std::optional<QString>> option(QString title, QList<TillOption> options) override;
    QCoro::Task<std::optional<qint64>> number(QString title,
                                              std::optional<qint64> initial,
                                              qint64 min,
                                              qint64 max) override;
    QCoro::Task<std::optional<QString>> text(QString title, QString initial, QString hint) override;
    QCoro::Task<std::optional<DiscountChoice>> discount(DiscountPickerSetup setup) override;
    QCoro::Task<std::optional<qint64>> bonus(QString currency, qint64 cap) override;
    QCoro::Task<std::optional<PaymentResult>> payment(
        QString currency,
        qint64 due,
        std::optional<SalesAggregator> aggregator,
        std::function<void(const PaymentProgress &)> onProgress) override;
    QCoro::Task<std::optional<boost::json::array>> prepayment(QString currency,
                                                              qint64 total) override;
    QCoro::Task<std::optional<BanquetForm>> banquet(QString currency,
                                                    int guests,
                                                    QList<MenuTable> tables,
                                                    qint64 total) override;
    QCoro::Task<std::optional<DeliveryInfo>> delivery(std::optional<DeliveryInfo> current) override;
    QCoro::Task<std::optional<LoyaltyCustomer>> customer(TovuApi api,
                                                         QString organizationId) override;
    QCoro::Task<std::optional<TablePick>> table(QString cashierId,
                                                std::optional<MenuTable> current) override;
    QCoro::Task<std::optional<RosterUser>> relock(QString locationId) override;
    QCoro::Task<> receiptPreview(
        QString title,
        QStringList lines,
        ReceiptPrinterInfo printer,
        std::function<QCoro::Task<std::optional<QString>>()> print) override;

private:
    QPointer<QWidget> m_context;
};

class TillScreen;

// The till screen of the running program: its dialogs, printers, customer display and personal
// shift, the order panel and bottom bar, and the messages of whoever works it.
TillScreen *makeTillScreen(TovuApi api, RosterUser user, TillScreenArgs args = {});
// Pushes the till over the navigator of `context` and completes when it has closed. Leaving with
// an order that would be lost asks first.
QCoro::Task<> openTillScreen(QWidget *context,
                             TovuApi api,
                             RosterUser user,
                             TillScreenArgs args = {});

class TablesScreen;

// The waiters' tables screen with the till's dialogs: option picker, number pad, confirmation,
// payment, busy overlay, and the till opened over it.
TablesScreen *makeTablesScreen(TovuApi api, RosterUser user, bool waiterMode);

// The office home's Orders button: without an open cash shift a user with `shift.manage` opens
// one on the spot (others are told to ask a manager); a personal shift not open starts first (the
// user taps Orders again afterwards); then the till, or the waiters' tables.
QCoro::Task<> openOrdersFromOffice(OfficeOrdersRequest request);

} // namespace tovu
