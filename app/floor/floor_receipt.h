#pragma once

// The sales receipt of a table's payment taken on the tables screen: the tab's lines (one guest's
// when a guest paid their share) as a ReceiptOrder, laid out and printed by the same receipt
// printer as a sale paid at the till.

#include "api_menu.h"
#include "printer_receipt.h"

#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <boost/json.hpp>

#include <optional>

namespace tovu {

// What one payment of a tab settled.
struct TabPayment
{
    QString clientUuid;          // the payment's client id
    std::optional<qint64> guest; // the guest who paid their share; none: the whole bill
    qint64 amount = 0;           // the part of the tab it settled, before service charge and tip
    boost::json::array payments; // {method, amount} as taken
    qint64 serviceCharge = 0;
    qint64 tip = 0;
    qint64 rounding = 0;
    qint64 change = 0;
};

// The tab's items (of `payment.guest` alone when set; an item without a guest is guest 1's) as
// receipt lines with their names in the paper language, the products found in `menu` by their
// `productId`; the total is what the payment settled, the difference to the lines a discount.
ReceiptOrder tabReceiptOrder(const boost::json::object &tab,
                             const MenuTable &table,
                             const TabPayment &payment,
                             const Menu *menu,
                             const QString &language);

// Lays out the receipt of the payment at the receipt printer's width and prints it when a printer
// is set up. The printer's message when it failed, none otherwise.
QCoro::Task<std::optional<QString>> printTabReceipt(QString cashierName,
                                                    boost::json::object tab,
                                                    MenuTable table,
                                                    TabPayment payment);

} // namespace tovu
