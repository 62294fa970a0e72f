/*
 * Sends the tab's held course to the kitchen, order by order, and prints the tickets for it. The
 * free functions pick the unfired lines of a course out of the tab's JSON; fireNextCourse uses
 * them to choose the orders, then tries the server, the outbox, or first one and then the other.
 * printCourse picks the lines again from the order copies read before firing, so those copies must
 * be handed on unchanged. Both coroutines belong to the screen and check after suspending whether
 * it still exists before touching it.
 */
#include "floor_next_course.h"

#include "api_json.h"
#include "api_transport.h"
#include "floor_tables_screen.h"
#include "i18n.h"
#include "kitchen_stations.h"
#include "offline_store.h"
#include "printer.h"
#include "printer_settings.h"
#include "printer_words.h"

#include "i18n/floor_l10n.h"
#include "i18n/kitchen_stations_l10n.h"
#include "i18n/offline_ops_l10n.h"

#include <QLoggingCategory>
#include <QPointer>

Q_DECLARE_LOGGING_CATEGORY(lcTables)

namespace tovu {

// A line without a numeric course belongs to no course. A missing firedAt and a null one both mean
// unfired.
bool unfiredInCourse(const boost::json::object &item, qint64 course)
{
    const std::optional<double> c = json::finiteNumber(item.if_contains("course"));
    if (!c || *c != double(course))
        return false;
    const auto *fired = item.if_contains("firedAt");
    return !fired || fired->is_null();
}

QList<boost::json::object> courseLines(const boost::json::object &order, qint64 course)
{
    QList<boost::json::object> lines;
    const auto *items = order.if_contains("items");
    if (!items || !items->is_array())
        return lines;
    for (const auto &i : items->get_array())
        if (i.is_object() && unfiredInCourse(i.get_object(), course))
            lines.append(i.get_object());
    return lines;
}

// Orders come back whole and in the tab's order. One with no unfired line in this course is left
// out, so no call or outbox entry is made for it.
QList<boost::json::object> ordersToFire(const boost::json::object &tab, qint64 course)
{
    QList<boost::json::object> orders;
    const auto *list = tab.if_contains("orders");
    if (!list || !list->is_array())
        return orders;
    for (const auto &o : list->get_array())
        if (o.is_object() && !courseLines(o.get_object(), course).isEmpty())
            orders.append(o.get_object());
    return orders;
}

// ---- The flow of the tables screen

namespace {

// Why the server loop ended early: refused is an answer from the server (ApiRejected), failed is
// any other exception. Only failed may move the remaining orders to the outbox.
enum class FireStop { none, refused, failed };

} // namespace

QCoro::Task<> TablesState::fireNextCourse(MenuTable table)
{
    // The screen can be destroyed while a co_await is pending; this pointer then turns null, where
    // a plain this would dangle.
    QPointer<TablesState> self(this);
    const std::optional<Capabilities> caps = capabilities();
    const bool offlineOps = caps && caps->offlineOps;
    const std::optional<boost::json::object> got = co_await tab(table, offlineOps);
    if (!self || !self->shown() || !got)
        co_return;
    const std::optional<double> held = json::finiteNumber(got->if_contains("heldCourse"));
    if (!held) {
        self->toast(floorL(self.data()).allCoursesSent);
        co_return;
    }
    const qint64 course = qint64(*held);
    const QList<boost::json::object> orders = ordersToFire(*got, course);
    const QString userId = m_user.id;

    // Fired on the server one after the other; where one fails for want of an answer the rest
    // waits in the outbox.
    qsizetype queueFrom = -1;
    // Counts the successes and so is also the index of the first order not fired.
    qsizetype fired = 0;
    FireStop stop = FireStop::none;
    QString refusal;
    if (tabIsOffline(*got)) {
        queueFrom = 0;
    } else {
        for (const boost::json::object &order : orders) {
            const QString ref = OfflineStore::orderRef(order);
            try {
                co_await self->m_fireCourse(ref, userId, course);
            } catch (const ApiRejected &e) {
                stop = FireStop::refused;
                refusal = e.text();
            } catch (const std::exception &e) {
                qCInfo(lcTables) << "course not fired:" << e.what();
                stop = FireStop::failed;
            }
            if (!self)
                co_return;
            if (stop != FireStop::none)
                break;
            ++fired;
        }
    }
    // The order that failed is queued too. With three orders and no answer for the second, fired
    // is 1, so indexes 1 and 2 go to the outbox.
    if (stop == FireStop::failed && offlineOps)
        queueFrom = fired;
    // Reached on a refusal, or on a failure without offline operation. If the first order stopped,
    // done is empty and printCourse returns without printing.
    if (stop != FireStop::none && queueFrom < 0) {
        // The orders fired before the stop are cooking already: the kitchen gets their tickets.
        const QList<boost::json::object> done = orders.mid(0, fired);
        co_await self->printCourse(table, done, course);
        if (!self || !self->shown())
            co_return;
        self->toast(stop == FireStop::refused ? refusal : floorL(self.data()).noConnectionTryAgain,
                    true);
        co_return;
    }
    if (queueFrom >= 0) {
        // Uses only locals and the store, with no check of self between entries: once begun,
        // queueing runs through all remaining orders even if the screen goes away.
        for (qsizetype k = queueFrom; k < orders.size(); ++k) {
            FireCourseOp op;
            op.course = int(course);
            for (const boost::json::object &line : courseLines(orders[k], course))
                op.items.push_back(line);
            op.orderRef = OfflineStore::orderRef(orders[k]);
            op.tableId = table.id;
            op.userId = userId;
            co_await OfflineStore::instance().enqueueFireCourse(op);
        }
        if (!self)
            co_return;
        self->toast(fmt(offlineOpsL(self.data()).courseFiredOffline,
                        {{QStringLiteral("n"), QString::number(course)}}));
    } else {
        self->toast(fmt(floorL(self.data()).courseSentToKitchen,
                        {{QStringLiteral("n"), QString::number(course)}}));
        self->refresh();
    }
    // Prints for every order, whether fired on the server or queued, so the kitchen doesn't wait
    // for the outbox.
    co_await self->printCourse(table, orders, course);
}

QCoro::Task<> TablesState::printCourse(MenuTable table,
                                       QList<boost::json::object> orders,
                                       qint64 course)
{
    QPointer<TablesState> self(this);
    // Read only before the first co_await; stations and language are copies, so nothing later
    // depends on the menu staying as it was.
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    const QList<KitchenStationConfig> stations
        = menu ? menu->kitchenStations : QList<KitchenStationConfig>();
    if (stations.isEmpty())
        co_return;
    QList<KitchenLine> lines;
    for (const boost::json::object &order : orders)
        for (const boost::json::object &item : courseLines(order, course)) {
            // A line whose id is missing or not a string keeps the fireKey it has from
            // fromTabItem.
            KitchenLine line = KitchenLine::fromTabItem(item);
            // A course fired again from a tab not refreshed yet prints nothing twice.
            if (const auto *id = item.if_contains("id"); id && id->is_string())
                line.fireKey = KitchenPrintLedger::courseItemKey(
                    OfflineStore::orderRef(order), json::qstr(id->get_string()), course);
            lines.append(std::move(line));
        }
    if (lines.isEmpty())
        co_return;
    const QString language = menu->receiptSettings.language;
    KitchenTicketHeader header;
    header.tableName = table.name;
    header.extraLine = paperLabels(language).course + u' ' + QString::number(course);
    header.cashier = OfflineStore::instance().receiptCashierName(m_user);
    header.time = printNow();
    header.language = language;
    const PrinterSettings settings = co_await PrinterSettings::load();
    // A hidden screen doesn't stop the printing, only a destroyed one does; being hidden matters
    // below, where failures are shown.
    if (!self)
        co_return;
    const QList<KitchenPrintFailure> failures
        = co_await KitchenTickets::fire(header, lines, stations, int(settings.width));
    if (failures.isEmpty() || !self || !self->shown())
        co_return;
    const KitchenStationsL &t = kitchenStationsL(self.data());
    QStringList texts;
    // All failures share one toast, one text line each, since a course can fail at several
    // stations.
    for (const KitchenPrintFailure &f : failures)
        texts.append(fmt(f.duplicate ? t.duplicateNotPrinted : t.ticketNotPrinted,
                         {{QStringLiteral("station"), f.station}, {QStringLiteral("e"), f.error}}));
    self->toast(texts.join(QLatin1Char('\n')), true);
}

} // namespace tovu
