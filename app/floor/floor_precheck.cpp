/*
 * Turns a table's open tab into the lines of a guest bill and offers them in a preview. The flow
 * fetches the tab, queues a bill request for each order in it, loads the printer settings, and
 * only then lays out the lines for that printer's width. It prints nothing itself: the preview
 * receives a callback that does. The layout works from its arguments alone and reads the tab's
 * JSON leniently, so a missing or wrongly typed field drops its line or takes a default instead of
 * stopping the bill.
 */
#include "floor_precheck.h"

#include "api_json.h"
#include "background_task.h"
#include "floor_plan.h"
#include "floor_tables_screen.h"
#include "i18n.h"
#include "line_amount.h"
#include "money_rules.h"
#include "offline_store.h"
#include "printer.h"
#include "printer_settings.h"
#include "printer_slip.h"
#include "printer_words.h"
#include "sale_quantity.h"

#include "i18n/floor_l10n.h"

#include <QLoggingCategory>
#include <QPointer>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcTables)

namespace tovu {

namespace {

// An amount of money read leniently: a finite number rounded to a minor unit, else 0.
qint64 moneyOf(const boost::json::object &o, std::string_view key)
{
    const std::optional<double> v = json::finiteNumber(o.if_contains(key));
    // The size is tested before the conversion to an integer, so an implausible amount of either
    // sign becomes 0 and never reaches llround, which rounds halves away from zero: 1250.5 gives
    // 1251.
    if (!v || std::abs(*v) > double(MaxPlausibleMoney))
        return 0;
    return qint64(std::llround(*v));
}

std::optional<QString> textOf(const boost::json::object &o, std::string_view key)
{
    return rowText(o, key);
}

// The pointer leads into `o` itself, so it holds only while that object lives unchanged. Null
// stands for both a missing key and a value of another type.
const boost::json::array *arrayOf(const boost::json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    return v && v->is_array() ? &v->get_array() : nullptr;
}

QString countText(double n)
{
    return ReceiptPrinter::qty(n);
}

} // namespace

// `language` picks the printed labels, while the names of dishes and modifiers follow
// `layout.language`; the caller below passes the same language for both.
QStringList tabBillLines(const boost::json::object &tab,
                         const MenuTable &table,
                         const ReceiptLayout &layout,
                         int width,
                         const QString &language,
                         bool roundTotals,
                         double servicePercent)
{
    const PaperWords &w = paperLabels(language);
    const QString colon = QStringLiteral(": ");
    Slip slip(width, language);
    slip.venue(layout.hasLogo(), layout.headerName(textOf(tab, "locationName")));
    slip.title(w.guestBill);
    const QString hall
        = table.zone && !table.zone->isEmpty() ? w.hall + colon + *table.zone : QString();
    slip.pair(hall, w.table + colon + table.name);
    const std::optional<QDateTime> opened = tableOpenedAt(&tab);
    const std::optional<QString> visit = textOf(tab, "visitNumber");
    // Either half may be blank: a tab without an opening time still shows its bill number, and the
    // other way round.
    slip.pair(opened ? w.opened + colon + ReceiptPrinter::dateTime(opened->toLocalTime())
                     : QString(),
              visit ? w.bill + QStringLiteral(" № ") + *visit : QString());
    if (const std::optional<double> guests = json::finiteNumber(tab.if_contains("guestCount")))
        slip.text(w.guests + colon + countText(*guests));
    QStringList waiters;
    if (const boost::json::array *served = arrayOf(tab, "servedBy"))
        for (const auto &name : *served)
            if (name.is_string() && !name.get_string().empty())
                waiters << json::qstr(name.get_string());
    if (!waiters.isEmpty())
        slip.text(w.waiter + colon + waiters.join(QStringLiteral(", ")));
    slip.itemsHead(w.product, w.qty, w.sum);
    if (const boost::json::array *orders = arrayOf(tab, "orders")) {
        // The orders run on under one heading, so the same dish ordered in two rounds stays as two
        // lines. An entry that is not an object is skipped without losing the rest.
        for (const auto &o : *orders) {
            if (!o.is_object())
                continue;
            const boost::json::array *items = arrayOf(o.get_object(), "items");
            if (!items)
                continue;
            for (const auto &i : *items) {
                if (!i.is_object())
                    continue;
                const boost::json::object &item = i.get_object();
                // A missing or unreadable quantity counts as 1, so the item is still charged.
                const double q = json::finiteNumber(item.if_contains("quantity")).value_or(1);
                const QString unit = saleUnit(textOf(item, "unit"));
                const bool weighed = json::boolOr(item, "soldByWeight", false);
                const qint64 price = moneyOf(item, "unitPrice");
                const QString name
                    = tabName(item.contains("name") ? item.at("name") : boost::json::value(),
                              layout.language);
                slip.item(name,
                          weighed ? formatWeight(unit, q) : countText(q),
                          ReceiptPrinter::receiptMoney(lineAmount(price, q)));
                // A weighed item gets a second line with its weight, unit and unit price, since
                // its first line shows only the weight and the sum.
                if (weighed) {
                    const QString label
                        = language == QLatin1String("ru") ? unitLabelRu(unit) : unit;
                    slip.pair(QStringLiteral("  ") + formatWeight(unit, q) + u' ' + label
                                  + QStringLiteral(" x ") + ReceiptPrinter::receiptMoney(price),
                              QString());
                }
                // Modifiers are listed by name alone; the sum above comes from the unit price and
                // quantity only.
                if (const boost::json::array *mods = arrayOf(item, "modifiers"))
                    for (const auto &m : *mods)
                        if (m.is_object())
                            slip.pair(QStringLiteral("  + ")
                                          + tabName(m.get_object().contains("name")
                                                        ? m.get_object().at("name")
                                                        : boost::json::value(),
                                                    layout.language),
                                      QString());
            }
        }
    }
    slip.rule();
    const qint64 total = moneyOf(tab, "total");
    const qint64 discount = moneyOf(tab, "discount");
    const qint64 prepaid = moneyOf(tab, "prepaid");
    // The tab's total already has the discount taken off, so it is added back here: a total of
    // 9000 with a discount of 1000 shows a subtotal of 10000.
    slip.pair(w.subtotal + u':', ReceiptPrinter::receiptMoney(addMoney(total, discount)));
    if (discount > 0)
        slip.pair(w.discount + u':', u'-' + ReceiptPrinter::receiptMoney(discount));
    // What the payment of the bill will take: the service charge on what is still due, never a
    // tip, and the rounding of the whole.
    const AmountToPay toPay
        = amountToPay(subtractMoney(total, prepaid), servicePercent, 0, roundTotals);
    if (toPay.serviceCharge > 0)
        slip.pair(w.service + u' ' + percentText(servicePercent) + QStringLiteral("%:"),
                  ReceiptPrinter::receiptMoney(toPay.serviceCharge));
    if (toPay.rounding > 0)
        slip.pair(w.rounding + u':', u'-' + ReceiptPrinter::receiptMoney(toPay.rounding));
    // The prepaid part stays inside this total, although the charge was worked out without it.
    // With a total of 9000, 3000 prepaid, a service charge of 600 and no rounding, the bill shows
    // 9600, and the footer then lists the 3000 and what is left to pay.
    const qint64 billTotal = subtractMoney(addMoney(total, toPay.serviceCharge), toPay.rounding);
    QList<std::pair<QString, QString>> after;
    if (prepaid > 0) {
        after.append({w.prepaid + u':', ReceiptPrinter::receiptMoney(prepaid)});
        after.append({w.due + u':', ReceiptPrinter::receiptMoney(toPay.charge)});
    }
    slip.guestBillFooter(ReceiptPrinter::receiptMoney(billTotal), after);
    return slip.lines;
}

// ---- The flow of the tables screen

QCoro::Task<> TablesState::preCheck(MenuTable table)
{
    // The screen may be destroyed while the coroutine is suspended, so after each wait `self` is
    // checked before any member is used. `table` is taken by value for the same reason.
    QPointer<TablesState> self(this);
    const std::optional<boost::json::object> got = co_await tab(table, true);
    if (!self || !self->shown() || !got)
        co_return;
    // Only a notice: an offline tab goes on to the request and the preview like any other.
    if (tabIsOffline(*got))
        self->toast(floorL(self.data()).offlinePreCheck);
    // The bill is requested on every till through the outbox, online or not; not waited for.
    for (const QString &orderId : tabRounds(*got).orderIds)
        runInBackground(
            OfflineStore::instance().enqueuePrecheck(orderId), lcTables(), "pre-check record");
    // The requests are queued before this wait, so they stand even if the screen is closed while
    // the settings load.
    const PrinterSettings settings = co_await PrinterSettings::load();
    if (!self || !self->shown() || !self->m_context.preview)
        co_return;
    // These references into the store are last used before the next co_await; keep it so, as the
    // menu could change during a suspension.
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    const ReceiptLayout &layout = menu ? menu->receiptSettings : ReceiptLayout::defaultLayout();
    const QStringList lines = tabBillLines(*got,
                                           table,
                                           layout,
                                           int(settings.width),
                                           layout.language,
                                           roundTotalsOn(menu ? &*menu : nullptr),
                                           self->servicePercent());
    const QString title
        = fmt(floorL(self.data()).preCheckTitle, {{QStringLiteral("table"), table.name}});
    // Captures copies, so it prints the very lines previewed, with the settings they were laid out
    // for, without needing the screen.
    const std::function<QCoro::Task<>()> print = [settings, lines] {
        return ReceiptPrinter::printLines(settings, lines);
    };
    const TablePreview preview{title, lines, int(settings.width), settings.configured(), print};
    co_await self->m_context.preview(preview);
}

} // namespace tovu
