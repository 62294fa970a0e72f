/*
 * Turns a table's tab and one payment of it into a printed sales receipt. The tab's JSON is walked
 * order by order and item by item into receipt lines, and the lines' sum set against the settled
 * amount gives the discount. Printing goes ahead only with a configured printer: the order is
 * built in the layout's language, laid out by the shared receipt code and sent, and a printer
 * failure comes back as a message.
 */
#include "floor_receipt.h"

#include "api_json.h"
#include "floor_plan.h"
#include "floor_table_actions.h"
#include "line_amount.h"
#include "money_json.h"
#include "money_rules.h"
#include "offline_store.h"
#include "printer.h"
#include "printer_settings.h"
#include "printer_words.h"

#include <cmath>

namespace tovu {

namespace {

// Null stands for no menu, an item without a `productId` or an id the menu lacks. The pointer
// leads into `menu`, so the caller copies the product out of it.
const MenuProduct *productOf(const Menu *menu, const boost::json::object &item)
{
    const std::optional<QString> id = json::optionalString(item, "productId");
    if (!menu || !id)
        return nullptr;
    for (const MenuProduct &p : menu->products)
        if (p.id == *id)
            return &p;
    return nullptr;
}

// The guest an item belongs to: its `guest` as a whole number, guest 1 without one.
qint64 guestOf(const boost::json::object &item)
{
    const std::optional<double> g = json::finiteNumber(item.if_contains("guest"));
    // The fraction is cut and anything below 1 falls back: 2.7 gives guest 2, 0 gives guest 1.
    return g && *g >= 1 ? qint64(*g) : 1;
}

} // namespace

ReceiptOrder tabReceiptOrder(const boost::json::object &tab,
                             const MenuTable &table,
                             const TabPayment &payment,
                             const Menu *menu,
                             const QString &language)
{
    ReceiptOrder r;
    r.clientUuid = payment.clientUuid;
    if (const std::optional<QString> visit = rowText(tab, "visitNumber"))
        r.name = receiptLabels(language).order + u' ' + *visit;
    // The receipt carries the time the table was opened, not the time of payment; without one the
    // date stays invalid.
    r.createdAt = tableOpenedAt(&tab).value_or(QDateTime()).toLocalTime();
    r.table = table;
    if (const std::optional<double> guests = json::finiteNumber(tab.if_contains("guestCount")))
        r.guests = std::max<qint64>(1, qint64(*guests));
    MoneySum lines;
    const auto *orders = tab.if_contains("orders");
    if (orders && orders->is_array()) {
        for (const auto &o : orders->get_array()) {
            const auto *items = o.is_object() ? o.get_object().if_contains("items") : nullptr;
            if (!items || !items->is_array())
                continue;
            for (const auto &i : items->get_array()) {
                if (!i.is_object())
                    continue;
                const boost::json::object &item = i.get_object();
                // Skipped before the sum, so that for one guest's share the subtotal holds that
                // guest's items alone.
                if (payment.guest && guestOf(item) != *payment.guest)
                    continue;
                ReceiptLine line;
                if (const MenuProduct *product = productOf(menu, item))
                    line.product = *product;
                // The name the tab gives wins: it is the one the order was taken with.
                const QString name = tabName(
                    item.contains("name") ? item.at("name") : boost::json::value(), language);
                line.product.name.entries = {{language, name}};
                const double q = json::finiteNumber(item.if_contains("quantity")).value_or(1);
                // A fractional quantity counts as a weight even without the flag: 1.5 goes to
                // `weight`, 2 to `qty`, and 2 with `soldByWeight` to `weight`. The line's total is
                // worked out from `q` either way.
                if (json::boolOr(item, "soldByWeight", false) || q != std::floor(q))
                    line.weight = q;
                else
                    line.qty = qint64(q);
                line.guest = guestOf(item);
                line.unitPrice = json::shownMoney(item, "unitPrice");
                line.baseUnitPrice = line.unitPrice;
                line.total = lineAmount(line.unitPrice, q);
                lines += line.total;
                r.lines.append(std::move(line));
            }
        }
    }
    r.fullSubtotal = lines.value();
    r.total = payment.amount;
    // Lines of 50000 with 45000 settled give a discount of 5000; a payment above the lines' sum
    // gives 0, not a negative discount.
    r.discount = std::max<qint64>(0, subtractMoney(r.fullSubtotal, r.total));
    if (r.discount > 0)
        r.discountAmount = r.discount;
    return r;
}

QCoro::Task<std::optional<QString>> printTabReceipt(QString cashierName,
                                                    boost::json::object tab,
                                                    MenuTable table,
                                                    TabPayment payment)
{
    const PrinterSettings settings = co_await PrinterSettings::load();
    // No printer gives the same empty answer as a printed receipt, so the caller reports neither.
    if (!settings.configured())
        co_return std::nullopt;
    // A reference into the store: nothing is awaited between here and the finished lines, so the
    // menu cannot be replaced by another task of this thread while it is read.
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    const ReceiptLayout &layout = menu ? menu->receiptSettings : ReceiptLayout::defaultLayout();
    const ReceiptOrder order
        = tabReceiptOrder(tab, table, payment, menu ? &*menu : nullptr, layout.language);
    ReceiptPrinter::CheckExtras extras;
    extras.change = payment.change;
    extras.payments = receiptPayments(payment.payments);
    extras.rounding = payment.rounding;
    extras.serviceCharge = payment.serviceCharge;
    extras.tip = payment.tip;
    const QStringList lines
        = ReceiptPrinter::buildCheck(cashierName, order, false, int(settings.width), extras);
    try {
        // Only a PrinterException becomes a message; other exceptions pass on to whoever awaits
        // this task.
        co_await ReceiptPrinter::printLines(settings, lines);
    } catch (const PrinterException &e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

} // namespace tovu
