// A day in the café through the program's own windows, offscreen, against the in-process stand-in
// and the loopback printers, every printed document counted: the owner opens the shift and sells
// with the service charge, and the till, the receipt, Shift orders and Receipts & refunds show
// one total; a waiter seats a table, fires, adds a dish and fires it alone, prints the pre-check,
// splits by guest and pays, each payment with its receipt; a full refund online and one queued
// offline, each printed; today's report holds the day's sales.

#include "startup/cafe_day.h"

#include "floor/floor_fixture.h"

#include "form_text_field.h"
#include "format.h"
#include "i18n.h"
#include "kit_modal.h"
#include "loopback.h"
#include "orders_rows.h"
#include "orders_screen.h"
#include "receipt_copy.h"
#include "receipt_rows_view.h"
#include "receipts_screen.h"
#include "reports_screen.h"
#include "text_editor.h"
#include "till_dialogs.h"
#include "till_order_panel.h"

#include "i18n/cabinet_l10n.h"
#include "i18n/floor_l10n.h"
#include "i18n/general_l10n.h"
#include "i18n/orders_l10n.h"
#include "i18n/tools_l10n.h"

#include <QApplication>

using namespace tovu;
using namespace tovu::test;

namespace {

// Drives sales, table service, refunds and the daily report through the program's screens, then
// compares what the screens show with the orders held by the server and the documents the printers
// received. The fixture's helpers find a sale by its client uuid, translating it to the server's
// id where a list uses that one. Each step waits for the screen or document it depends on before
// the next input is sent. Document counts run from the start of a test, so later expectations
// build on earlier prints.
class CafeDaySales : public CafeDay
{
protected:
    // Shift orders from the till's bar: the row of the order, once the list has loaded.
    std::optional<OrderRow> shiftOrdersRow(TillScreen *till, const QString &clientUuid)
    {
        runBarCommand(till, "orders");
        EXPECT_TRUE(waitUntil([&] { return qobject_cast<OrdersScreen *>(top()) != nullptr; }, 20s))
            << "Shift orders opens";
        auto *orders = qobject_cast<OrdersScreen *>(top());
        // A fatal assertion cannot be used in a function that returns a value, so a failed opening
        // is recorded above and the function leaves here.
        if (!orders)
            return std::nullopt;
        // Read once, before the wait: if the order has not reached the server by now, only the
        // client uuid can match a row.
        const QString serverId
            = json::optionalString(serverOrder(clientUuid), "id").value_or(QString());
        std::optional<OrderRow> found;
        waitUntil(
            [&] {
                // Cleared on each poll, so a match from an earlier state of the list cannot stand
                // in for the present one.
                found.reset();
                if (orders->state().loading() || !orders->ordersTable())
                    return false;
                // A row may carry either id. The empty server id is left out of the comparison,
                // since it would match a row whose own id is empty.
                for (const OrderRow &row : orders->ordersTable()->rows())
                    if (row.id == clientUuid || (!serverId.isEmpty() && row.id == serverId))
                        found = row;
                return found.has_value();
            },
            20s);
        EXPECT_TRUE(found.has_value()) << "the sale is listed in Shift orders";
        // Copied while the orders screen is still on top; the screen is not touched after pop().
        paidText = orders->state().texts().paid;
        root->navigator()->pop();
        // The same till must come back, because the caller goes on using its pointer.
        EXPECT_TRUE(waitUntil([&] { return top() == till; }, 20s));
        return found;
    }

    // Receipts & refunds from the office home, its list loaded.
    ReceiptsScreen *openReceipts()
    {
        openTile(toolsL(top()).receiptsAndRefunds);
        EXPECT_TRUE(
            waitUntil([&] { return qobject_cast<ReceiptsScreen *>(top()) != nullptr; }, 20s))
            << "Receipts & refunds opens";
        auto *screen = qobject_cast<ReceiptsScreen *>(top());
        if (screen) {
            // Both the data and the view that shows it are needed: callers read the rows and click
            // in the view.
            EXPECT_TRUE(waitUntil(
                [&] { return screen->state().rows().has_value() && screen->rowsView(); }, 20s))
                << "its list loads";
        }
        return screen;
    }

    // The journal's row of the order (by the server's id), or -1.
    int receiptRow(ReceiptsScreen *screen, const QString &clientUuid)
    {
        const QString serverId
            = json::optionalString(serverOrder(clientUuid), "id").value_or(QString());
        if (!screen->state().rows())
            return -1;
        const JsonList &rows = *screen->state().rows();
        // The index returned counts entries in the loaded list. A row without an id never matches,
        // because an empty optional is not equal to any string.
        for (int i = 0; i < int(rows.size()); ++i)
            if (json::optionalString(rows[size_t(i)], "id") == serverId)
                return i;
        return -1;
    }

    // A full refund through the journal's own dialogs: the row, the copy's Refund (when the copy
    // is shown), the amount pad as offered, the first method, a reason and the question.
    void refundInFull(ReceiptsScreen *screen, const QString &clientUuid)
    {
        int row = -1;
        // The row is looked up again on each poll, as its index can shift when the list changes.
        // The view must already hold more rows than that index before its rectangle is used for
        // the click, which relies on the view keeping the list's order.
        ASSERT_TRUE(waitUntil(
            [&] {
                row = receiptRow(screen, clientUuid);
                return row >= 0 && screen->rowsView() && screen->rowsView()->isVisible()
                       && screen->rowsView()->rowCount() > row;
            },
            20s))
            << "the sale is in the journal";
        ReceiptRowsView *rows = screen->rowsView();
        QTest::mouseClick(rows, Qt::LeftButton, {}, rows->rowRect(row).center());
        QApplication::processEvents();
        // Either dialog may come first. Refund is pressed only if the copy is open; otherwise the
        // amount pad is already there.
        ASSERT_TRUE(waitUntil(
            [&] {
                return inModal<QWidget>(str("receiptCopyRefund")) != nullptr
                       || inModal<NumberPad>() != nullptr;
            },
            20s))
            << "the copy or the amount pad";
        if (QWidget *refund = inModal<QWidget>(str("receiptCopyRefund")))
            press(refund);
        ASSERT_TRUE(waitUntil([&] { return inModal<NumberPad>() != nullptr; }, 20s))
            << "the amount pad";
        // No digits are typed, so the refund is for the amount the pad offers. The callers then
        // compare that with what was charged.
        press(inModal<NumberPad>()->doneButton());
        ASSERT_FALSE(pick(QString()).isEmpty()) << "a refund method";
        ASSERT_TRUE(waitUntil([&] { return inModal<TextEditor>() != nullptr; }, 20s))
            << "the reason";
        TextEditor *reason = inModal<TextEditor>();
        QTest::keyClicks(reason->field(), str("Guest changed their mind"));
        press(reason->saveButton());
        ASSERT_NO_FATAL_FAILURE(confirm());
        // Waits for the last dialog to close, so the next action starts on the bare journal.
        ASSERT_TRUE(waitUntil([&] { return topModal() == nullptr; }, 20s));
    }

    // Adds up all refunds the server holds for the order, in the same minor units as the sale. A
    // refund delivered twice shows as double the amount, so comparing the sum with the charge also
    // catches duplicates.
    qint64 refundedOnServer(const QString &clientUuid)
    {
        // If the order has no id, this gives a JSON null, which matches no refund that names an
        // order.
        const boost::json::value id = serverOrder(clientUuid)["id"];
        qint64 sum = 0;
        for (const auto &kv : serverRefunds())
            if (kv.value().as_object().at("orderId") == id)
                sum += kv.value().as_object().at("amount").to_number<qint64>();
        return sum;
    }

    // The orders screen's own word for a paid order, set by shiftOrdersRow() and empty until then.
    QString paidText;
};

} // namespace

TEST_F(CafeDaySales, TheOwnersSaleWithTheServiceChargeAgreesOnEveryScreenAndPaper)
{
    ASSERT_NO_FATAL_FAILURE(firstStart("1111", "Dilnoza"));
    TillScreen *till = openTill();
    ASSERT_NE(till, nullptr) << "the owner opens the cash shift and the till";
    ASSERT_TRUE(OfflineStore::instance().shiftId().has_value());

    ASSERT_NO_FATAL_FAILURE(tapProduct(till, "p-plov", "cat-food"));
    ASSERT_NO_FATAL_FAILURE(tapProduct(till, "p-samsa", "cat-bakery"));
    ASSERT_NO_FATAL_FAILURE(tapProduct(till, "p-espresso", "cat-hot"));
    // 4500000 for the plov, 900000 for the samsa and 1500000 for the espresso. The order's total()
    // leaves out the service charge, which withService() adds for the comparisons below.
    ASSERT_EQ(till->state().active().total(), 6900000);
    const qint64 total = withService(6900000);
    const std::optional<TillSale> sale = payAtTill(till);
    ASSERT_TRUE(sale);
    EXPECT_EQ(sale->charged, total) << "the till takes the service charge";

    // One receipt, with the same total.
    ASSERT_TRUE(waitUntil([&] { return receipt.documents().size() >= 1; }, 20s)) << "a receipt";
    // A wait that is meant to run out: it gives a second document a full second to appear, so a
    // passing run always spends that second.
    EXPECT_FALSE(waitUntil([&] { return receipt.documents().size() > 1; }, 1s));
    EXPECT_EQ(documentsHolding(receipt, formatMoney(total)), 1)
        << printedDocuments(receipt).value(0).join(u'\n').toStdString();

    // The server took the whole charge.
    ASSERT_TRUE(waitUntil([&] { return serverOrder(sale->clientUuid).contains("payments"); }, 20s));
    qint64 taken = 0;
    // One copy of the order is kept for the loop. The payments key is sure to be there after the
    // wait above; at() would throw without it.
    const boost::json::object held = serverOrder(sale->clientUuid);
    for (const auto &p : held.at("payments").as_array())
        taken += receiptAmount(p.as_object(), "amount");
    EXPECT_EQ(taken, total);

    // Shift orders: paid, at the same total.
    const std::optional<OrderRow> listed = shiftOrdersRow(till, sale->clientUuid);
    ASSERT_TRUE(listed);
    // This column holds either the sum still due or the word for paid, so it is compared with the
    // word taken from the same screen.
    EXPECT_EQ(listed->dueOrPaid.toStdString(), paidText.toStdString()) << "a paid sale reads paid";
    EXPECT_TRUE(listed->total.contains(formatMoney(total))) << listed->total.toStdString();

    // Receipts & refunds: the same total.
    ASSERT_NO_FATAL_FAILURE(leaveTill(till));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<CabinetScreen *>(top()) != nullptr; }, 20s));
    ReceiptsScreen *receipts = openReceipts();
    ASSERT_NE(receipts, nullptr);
    // The list can load before it includes this sale, so its row is awaited separately.
    ASSERT_TRUE(waitUntil([&] { return receiptRow(receipts, sale->clientUuid) >= 0; }, 20s))
        << "the sale is in Receipts & refunds";
    // The amount is searched for in all the view's texts, which is enough because this test makes
    // a single sale.
    EXPECT_TRUE(receipts->rowsView()->texts().join(u'\n').contains(formatMoney(total)))
        << receipts->rowsView()->texts().join(u'|').toStdString();
}

// Over this test the hot printer goes from 0 to 2 documents, the plovs and then the samsa, and the
// receipt printer from 0 to 3, the pre-check and then one receipt per guest.
TEST_F(CafeDaySales, ATableIsFiredPreCheckedSplitByGuestAndPaidWithAReceiptEach)
{
    TablesScreen *tables = openTablesAsWaiter();
    ASSERT_NE(tables, nullptr);
    ASSERT_TRUE(waitUntil([] { return OfflineStore::instance().tablesLive(); }, 20s));
    const FloorL &t = floorL(str("en"));

    // Two guests at table 1, a plov each, sent to the kitchen.
    ASSERT_NO_FATAL_FAILURE(tapTable(tables, "t-main-1"));
    ASSERT_TRUE(waitUntil([&] { return inModal<NumberPad>() != nullptr; }, 20s)) << "guests";
    press(inModal<NumberPad>()->keypad()->keyButton(str("2")));
    press(inModal<NumberPad>()->doneButton());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<TillScreen *>(top()) != nullptr; }, 20s));
    auto *till = qobject_cast<TillScreen *>(top());
    ASSERT_TRUE(waitUntil([till] { return till->board() != nullptr; }, 20s));
    ASSERT_NO_FATAL_FAILURE(tapProduct(till, "p-plov", "cat-food"));
    auto *panel = qobject_cast<TillOrderPanel *>(till->orderPanel());
    ASSERT_NE(panel, nullptr);
    ToolButton *guest = nullptr;
    for (ToolButton *b : panel->toolButtons())
        if (b->label() == generalL(str("en")).guest)
            guest = b;
    ASSERT_NE(guest, nullptr) << "the Guest tool";
    press(guest);
    // The second plov must be tapped only after the switch to guest 2; otherwise it could land on
    // guest 1 and the shares checked later would be wrong.
    ASSERT_TRUE(waitUntil([till] { return till->state().guest() == 2; }, 5s));
    ASSERT_NO_FATAL_FAILURE(tapProduct(till, "p-plov", "cat-food"));
    ASSERT_NO_FATAL_FAILURE(runBarCommand(till, "kitchen"));
    ASSERT_TRUE(waitUntil([&] { return !hot.documents().isEmpty(); }, 20s)) << "a hot ticket";
    EXPECT_FALSE(waitUntil([&] { return hot.documents().size() > 1; }, 1s));
    EXPECT_EQ(documentsHolding(hot, str("Плов")), 1) << "one ticket with both plovs";
    ASSERT_NO_FATAL_FAILURE(backToTables(till, tables));
    // The table has to show as taken before it is tapped again: a free table asks for the number
    // of guests, a taken one offers its actions.
    ASSERT_TRUE(waitUntil([&] { return tables->state().rows().contains(str("t-main-1")); }, 20s));

    // Later a samsa is added to the order and sent: only the samsa is printed.
    ASSERT_NO_FATAL_FAILURE(tapTable(tables, "t-main-1"));
    ASSERT_FALSE(pick(t.addToOrder).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<TillScreen *>(top()) != nullptr; }, 20s));
    // Fetched anew, since the till opened this time need not be the same object as before.
    till = qobject_cast<TillScreen *>(top());
    ASSERT_TRUE(waitUntil([till] { return till->board() != nullptr; }, 20s));
    // Noted before the samsa is added, so the expected shares follow whichever guest the reopened
    // till has selected.
    const int samsaGuest = till->state().guest();
    ASSERT_NO_FATAL_FAILURE(tapProduct(till, "p-samsa", "cat-bakery"));
    ASSERT_NO_FATAL_FAILURE(runBarCommand(till, "kitchen"));
    ASSERT_TRUE(waitUntil([&] { return hot.documents().size() >= 2; }, 20s))
        << "the samsa's ticket";
    EXPECT_FALSE(waitUntil([&] { return hot.documents().size() > 2; }, 1s))
        << printedText(hot).toStdString();
    EXPECT_EQ(documentsHolding(hot, str("Самса")), 1) << printedText(hot).toStdString();
    EXPECT_EQ(documentsHolding(hot, str("Плов")), 1) << "the plovs are not printed again";
    ASSERT_NO_FATAL_FAILURE(backToTables(till, tables));

    // Each guest's share: a plov each, the samsa with the guest it was added for.
    const auto shareOf = [&](int n) {
        // If the samsa went to guest 1, the shares before service are 5400000 and 4500000, which
        // together make the 9900000 of the bill.
        return withService(4500000 + (n == samsaGuest ? 900000 : 0));
    };
    const qint64 bill = withService(9900000);

    // The pre-check: printed once, with the service charge the payment adds.
    ASSERT_NO_FATAL_FAILURE(tapTable(tables, "t-main-1"));
    ASSERT_FALSE(pick(t.preCheck).isEmpty());
    ASSERT_TRUE(
        waitUntil([&] { return inModal<QWidget>(str("tablePreviewPrint")) != nullptr; }, 20s));
    press(inModal<QWidget>(str("tablePreviewPrint")));
    ASSERT_TRUE(waitUntil([&] { return receipt.documents().size() == 1; }, 20s));
    const QStringList preCheck = printedDocuments(receipt).first();
    EXPECT_FALSE(linesHolding(preCheck, formatMoney(bill)).isEmpty())
        << "the pre-check's total is " << formatMoney(bill).toStdString() << ":\n"
        << preCheck.join(u'\n').toStdString();
    // The preview must be gone before the table is tapped again.
    ASSERT_TRUE(waitUntil([&] { return topModal() == nullptr; }, 20s));

    // Split by guest: each guest's share with its service charge, each payment receipted.
    const auto guestName = [&](int n) {
        return fmt(t.guestNumber, {{str("n"), QString::number(n)}});
    };
    ASSERT_NO_FATAL_FAILURE(tapTable(tables, "t-main-1"));
    ASSERT_FALSE(pick(t.splitByGuest).isEmpty());
    // The table is tapped once for both guests: after the first payment the list of shares has to
    // come back by itself for the second.
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        // pick() gives back the text of the chosen entry, which also carries the amount owed.
        const QString owes = pick(guestName(n) + str(":"));
        ASSERT_FALSE(owes.isEmpty());
        const qint64 share = shareOf(n);
        EXPECT_TRUE(owes.contains(formatMoney(share))) << owes.toStdString();
        const qint64 paid = payExactlyInCash();
        EXPECT_EQ(paid, share) << "the guest's share with the service charge";
        // Document 0 is the pre-check, so guest 1's receipt is document 1 and guest 2's is
        // document 2. After guest n pays, at least 1 + n documents are expected.
        EXPECT_TRUE(waitUntil([&] { return receipt.documents().size() >= 1 + n; }, 20s))
            << "guest " << n << "'s receipt";
        // value() gives an empty list for a missing document, so the check fails without reading
        // out of range.
        EXPECT_FALSE(linesHolding(printedDocuments(receipt).value(n), formatMoney(share)).isEmpty())
            << printedDocuments(receipt).value(n).join(u'\n').toStdString();
    }
    ASSERT_TRUE(waitUntil([&] { return !tables->state().rows().contains(str("t-main-1")); }, 20s))
        << "the table is free once both have paid";
    EXPECT_FALSE(waitUntil([&] { return receipt.documents().size() > 3; }, 1s));
    EXPECT_EQ(receipt.documents().size(), 3) << "a pre-check and two receipts";
    // The count is still the one reached before the pre-check.
    EXPECT_EQ(hot.documents().size(), 2) << "paying prints no ticket again";
}

TEST_F(CafeDaySales, AFullRefundOnlineAndOneQueuedOfflineAreEachPrintedWithTheServiceCharge)
{
    ASSERT_NO_FATAL_FAILURE(firstStart("2222", "Aziz"));
    TillScreen *till = openTill();
    ASSERT_NE(till, nullptr);
    ASSERT_NO_FATAL_FAILURE(tapProduct(till, "p-plov", "cat-food"));
    const std::optional<TillSale> first = payAtTill(till);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->charged, withService(4500000));
    ASSERT_NO_FATAL_FAILURE(tapProduct(till, "p-samsa", "cat-bakery"));
    const std::optional<TillSale> second = payAtTill(till);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->charged, withService(900000));
    ASSERT_TRUE(waitUntil([&] { return receipt.documents().size() == 2; }, 20s));
    // Both orders must be on the server, because the journal is searched by the server's id. The
    // outbox must be empty too, so that the refund queued later is the only entry waiting.
    ASSERT_TRUE(waitUntil(
        [&] { return serverOrders().size() == 2 && OfflineStore::instance().outbox().empty(); },
        20s));
    ASSERT_NO_FATAL_FAILURE(leaveTill(till));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<CabinetScreen *>(top()) != nullptr; }, 20s));

    ReceiptsScreen *receipts = openReceipts();
    ASSERT_NE(receipts, nullptr);

    // Online: the whole 49 500 is offered and refunded, and the refund is printed.
    ASSERT_NO_FATAL_FAILURE(refundInFull(receipts, first->clientUuid));
    ASSERT_TRUE(waitUntil([&] { return refundedOnServer(first->clientUuid) > 0; }, 20s))
        << "the server has the refund";
    EXPECT_EQ(refundedOnServer(first->clientUuid), first->charged)
        << "the whole receipt, service charge included";
    EXPECT_TRUE(waitUntil([&] { return receipt.documents().size() == 3; }, 20s))
        << "a refund document is printed";
    // The other sale is for a different amount, so only this sale's own two documents count.
    EXPECT_EQ(documentsHolding(receipt, formatMoney(first->charged)), 2)
        << "the sale's receipt and its refund";

    // The server out of reach: the refund is queued, printed, and delivered once when back.
    const QString base = server.baseUrl();
    // From here requests go to a loopback address where nothing listens. The real base was kept
    // above so it can be restored.
    setApiBase(closedLoopbackBase());
    ASSERT_NO_FATAL_FAILURE(refundInFull(receipts, second->clientUuid));
    EXPECT_TRUE(waitUntil([&] { return queuedOf("refund") == 1; }, 20s)) << "the refund waits";
    // The server is still out of reach at this point, so the print cannot depend on the refund
    // being delivered.
    EXPECT_TRUE(waitUntil([&] { return receipt.documents().size() == 4; }, 20s))
        << "the offline refund is printed too";
    // Lets any replay against the closed address finish before the real one is restored and
    // flush() is called.
    ASSERT_TRUE(waitUntil([] { return !OfflineStore::instance().replaying(); }, 20s));
    setApiBase(base);
    await(OfflineStore::instance().flush());
    ASSERT_TRUE(waitUntil([] { return OfflineStore::instance().outbox().empty(); }, 20s));
    // Equality shows the queued refund arrived exactly once; a second delivery would double the
    // sum.
    EXPECT_EQ(refundedOnServer(second->clientUuid), second->charged);
}

TEST_F(CafeDaySales, TodaysReportHoldsTheDaysSales)
{
    ASSERT_NO_FATAL_FAILURE(firstStart("3333", "Madina"));
    TillScreen *till = openTill();
    ASSERT_NE(till, nullptr);
    ASSERT_NO_FATAL_FAILURE(tapProduct(till, "p-plov", "cat-food"));
    const std::optional<TillSale> first = payAtTill(till);
    ASSERT_TRUE(first);
    ASSERT_NO_FATAL_FAILURE(tapProduct(till, "p-espresso", "cat-hot"));
    ASSERT_NO_FATAL_FAILURE(tapProduct(till, "p-samsa", "cat-bakery"));
    const std::optional<TillSale> second = payAtTill(till);
    ASSERT_TRUE(second);
    // Both sales have to leave the outbox first, or the report could be opened before the server
    // knows of them.
    ASSERT_TRUE(waitUntil(
        [&] { return serverOrders().size() == 2 && OfflineStore::instance().outbox().empty(); },
        20s));
    ASSERT_NO_FATAL_FAILURE(leaveTill(till));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<CabinetScreen *>(top()) != nullptr; }, 20s));
    // One user makes the sales and another reads the report, so it has to cover more than the
    // reader's own work.
    ASSERT_NO_FATAL_FAILURE(lock());

    ASSERT_NO_FATAL_FAILURE(signIn("2222", "Aziz"));
    ASSERT_NO_FATAL_FAILURE(openTile(cabinetL(top()).tileReports));
    ReportsScreen *reports = nullptr;
    // The pointer is set inside the poll and used after it. A report that is present but still
    // loading or busy does not count yet.
    ASSERT_TRUE(waitUntil(
        [&] {
            reports = qobject_cast<ReportsScreen *>(top());
            return reports && reports->state()->report() && !reports->state()->loading()
                   && !reports->state()->busy();
        },
        20s))
        << "today's report";
    // A reference into the screen's state, so it is good only while that screen stays open and its
    // report is not replaced.
    const boost::json::object &report = *reports->state()->report();
    ASSERT_TRUE(report.contains("sales")) << boost::json::serialize(report);
    const boost::json::object &sales = report.at("sales").as_object();
    // Revenue is what was sold; the service charge is a line of its own beside it.
    EXPECT_EQ(receiptAmount(sales, "revenue"), first->base + second->base)
        << boost::json::serialize(sales);
    // A missing count reads as -1 and fails.
    EXPECT_EQ(json::optionalInt(sales, "orderCount").value_or(-1), 2)
        << boost::json::serialize(sales);
}
