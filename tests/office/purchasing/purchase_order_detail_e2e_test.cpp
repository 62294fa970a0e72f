// A delivery received against its order, through the real root view against the in-process
// stand-in: the manager's PIN, the office home's Purchase orders tile, the sample order sent to
// the supplier and received (the prefilled quantity and price, a best-before date, the invoice),
// the stand-in holding the order as received and the beans in stock with their lot, the document
// and the list following, the stock list showing the new balance; and a refused receipt whose
// text is toasted while the order stays as it was.

#include "startup/startup_fixture.h"

#include "expiry_date_field.h"
#include "format.h"
#include "i18n/cabinet_l10n.h"
#include "i18n/purchase_orders_l10n.h"
#include "kit_bar_button.h"
#include "kit_modal.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "purchase_order_detail_screen.h"
#include "purchase_orders_screen.h"
#include "stock_levels_screen.h"
#include "tovu_toast.h"
#include "widget_taps.h"

#include <QCalendarWidget>
#include <QLineEdit>

using namespace tovu;
using namespace tovu::purchasing;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::object;

namespace {

class PurchaseFlow : public StartupFlow
{
protected:
    // Gives null while a page of another type is on top, which lets the waits below poll it until
    // the expected screen arrives.
    template<typename W>
    W *topAs() const
    {
        return qobject_cast<W *>(top());
    }

    // Searches only the topmost modal layer. With the calendar open over the receiving dialog it
    // looks in the calendar's layer, and it gives null when no modal is open.
    template<typename W>
    W *inModal() const
    {
        QWidget *layer = root->navigator()->topModal();
        return layer ? layer->findChild<W *>() : nullptr;
    }

    const object &storedOrder()
    {
        for (const auto &v : server.state().at("office").at("purchase-orders").as_array())
            if (json::optionalString(v.as_object(), "id") == str("po-1"))
                return v.as_object();
        static const object none;
        return none;
    }

    double beans()
    {
        for (const auto &v : server.state().at("officeState").at("stock").as_array())
            if (json::optionalString(v.as_object(), "productId") == str("p-coffee-beans"))
                return v.as_object().at("quantity").to_number<double>();
        return -1;
    }

    // Counts the beans' lots that expire on exactly this day. Each comparison adds 0 or 1, so a
    // lot stored twice would give 2 and fail the caller's check for 1.
    qsizetype beanLots(const QString &day)
    {
        qsizetype n = 0;
        for (const auto &v : server.state().at("officeState").at("lots").as_array())
            n += json::optionalString(v.as_object(), "productId") == str("p-coffee-beans")
                 && json::optionalString(v.as_object(), "expiresAt") == day;
        return n;
    }

    // Rebuilds the home first, then finds the tile by its label in the current language and runs
    // its tap handler directly. The assertions leave only this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void openTile(const QString &label)
    {
        auto *home = topAs<CabinetScreen>();
        ASSERT_NE(home, nullptr);
        home->rebuild();
        const GroupTile *tile = nullptr;
        for (const TileGroup &g : home->shownGroups())
            for (const GroupTile &t : g.tiles)
                if (t.label == label)
                    tile = &t;
        ASSERT_NE(tile, nullptr) << label.toStdString();
        tile->onTap();
    }

    // The result of the wait is not checked here. If the list never comes to the top the pointer
    // is null and the caller's ASSERT_NE reports it. The phase must be Loaded with no work
    // running, so that rows can be read and tapped straight afterwards.
    PurchaseOrdersScreen *waitForList()
    {
        PurchaseOrdersScreen *list = nullptr;
        waitUntil(
            [&] {
                list = topAs<PurchaseOrdersScreen>();
                return list && list->list()->phase() == OfficeListState::Phase::Loaded
                       && !list->list()->working();
            },
            20s);
        settleWidgets();
        return list;
    }

    // Waits for the record to reach the given status, not just for the screen to appear. The same
    // call therefore serves after opening an order and after an action that changes it, when the
    // screen is already on top but may still hold the old record. The lines view is part of the
    // condition because the tests read it next.
    PurchaseOrderDetailScreen *waitForDetail(const char *status)
    {
        PurchaseOrderDetailScreen *detail = nullptr;
        waitUntil(
            [&] {
                detail = topAs<PurchaseOrderDetailScreen>();
                return detail && detail->state()->record() && !detail->state()->busy()
                       && json::optionalString(*detail->state()->record(), "status") == str(status)
                       && detail->linesView();
            },
            20s);
        settleWidgets();
        return detail;
    }

    static QStringList labels(const QList<BarButton *> &buttons)
    {
        QStringList out;
        for (const BarButton *b : buttons)
            out << b->label();
        return out;
    }

    // The dialog appears some time after the click, so it is polled for; null after five seconds
    // means that it did not open.
    ReceiveDialog *openReceive(PurchaseOrderDetailScreen *detail)
    {
        detail->actionButton(OrderAction::Receive)->click();
        ReceiveDialog *dialog = nullptr;
        waitUntil([&] { return (dialog = inModal<ReceiveDialog>()) != nullptr; }, 5s);
        settleWidgets();
        return dialog;
    }

    // Emits the calendar's own signal in place of a click on a day cell. It then waits for the
    // calendar to go, because the callers continue with the dialog underneath and inModal() sees
    // only the top layer.
    void pickBestBefore(ReceiveLineBlock *block, QDate day)
    {
        block->bestBeforeField()->openPicker();
        QCalendarWidget *calendar = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (calendar = inModal<QCalendarWidget>()) != nullptr; }));
        emit calendar->activated(day);
        ASSERT_TRUE(waitUntil([&] { return !inModal<QCalendarWidget>(); }));
        settleWidgets();
    }
};

} // namespace

TEST_F(PurchaseFlow, ADeliveryIsReceivedAgainstItsOrderAndTheStockRises)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    typePin(str("2222"));
    ASSERT_TRUE(waitUntil([&] { return landedAs(str("Aziz")); }, 20s)) << pinStatus().toStdString();
    // The balance is read before anything is received, and the later checks are relative to it, so
    // the sample stock may change without touching this test.
    const double before = beans();

    ASSERT_NO_FATAL_FAILURE(openTile(cabinetL(top()).tilePurchaseOrders));
    PurchaseOrdersScreen *list = waitForList();
    ASSERT_NE(list, nullptr);
    OfficeListView *rows = list->page()->listView();
    ASSERT_EQ(rows->rowCount(), 1);
    tapWidget(rows, rows->rowRect(0).center());

    // The draft: its three actions, no received column yet.
    PurchaseOrderDetailScreen *detail = waitForDetail("draft");
    ASSERT_NE(detail, nullptr);
    const PurchaseOrdersL &t = purchaseOrdersL(detail);
    // Receiving is already offered on a draft: sending the order first is possible but not
    // required. After sending, only the send action disappears.
    EXPECT_EQ(labels(detail->shownActions()),
              (QStringList{t.sendToSupplier, t.receiveDelivery, t.cancelOrder}));
    detail->actionButton(OrderAction::Send)->click();
    detail = waitForDetail("ordered");
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(labels(detail->shownActions()), (QStringList{t.receiveDelivery, t.cancelOrder}));
    EXPECT_TRUE(json::optionalString(storedOrder(), "orderedAt"));

    // A refused receipt: its text in a toast, the order and the stock as they were.
    server.http().setFault(str("PATCH"),
                           str("/api/pos/:locationId/purchase-orders"),
                           standin::Fault{.status = 409,
                                          .body = QByteArray(R"({"message":"Склад закрыт"})"),
                                          .times = 1});
    ReceiveDialog *dialog = openReceive(detail);
    ASSERT_NE(dialog, nullptr);
    dialog->save();
    // The dialog closes on a refusal too, so the toast is what tells the user. All parts are
    // awaited together because they need not happen in the same moment.
    ASSERT_TRUE(waitUntil([&] {
        const ToastHost *toasts = ToastHost::of(detail);
        return !detail->state()->busy() && !inModal<ReceiveDialog>() && toasts && toasts->current()
               && toasts->current()->message() == str("Склад закрыт");
    }));
    EXPECT_EQ(ToastHost::of(detail)->current()->kind(), ToastKind::error);
    EXPECT_EQ(json::optionalString(storedOrder(), "status"), str("ordered"));
    EXPECT_DOUBLE_EQ(beans(), before);

    // The receipt: 5 at 280 000 prefilled, a best-before date, the invoice A-15.
    dialog = openReceive(detail);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->lineBlocks().size(), 1);
    ReceiveLineBlock *line = dialog->lineBlocks().first();
    EXPECT_EQ(line->quantityField()->text(), str("5"));
    EXPECT_EQ(line->costField()->text(), str("280 000"));
    // Counted from today, so the date stays in the future whenever the test runs.
    const QDate bestBefore = QDate::currentDate().addMonths(6);
    ASSERT_NO_FATAL_FAILURE(pickBestBefore(line, bestBefore));
    dialog->invoiceFields()->numberField()->setText(str("A-15"));
    dialog->save();
    detail = waitForDetail("received");
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(json::optionalString(storedOrder(), "status"), str("received"));
    EXPECT_EQ(json::optionalString(storedOrder(), "invoiceNumber"), str("A-15"));
    // The five units left at their prefilled quantity raise the balance by exactly 5, and the date
    // picked above becomes one lot under its day key.
    EXPECT_DOUBLE_EQ(beans(), before + 5);
    EXPECT_EQ(beanLots(expiryDayKey(bestBefore)), 1);

    // The document: the received column, only "Edit invoice".
    QStringList heads;
    for (int c = 0; c < detail->linesModel()->columnCount(); ++c)
        heads << detail->linesModel()->column(c).label;
    EXPECT_TRUE(heads.contains(t.receivedColumn)) << heads.join(u',').toStdString();
    EXPECT_EQ(detail->linesView()->cellText(0, 2), str("5"));
    EXPECT_EQ(labels(detail->shownActions()), QStringList{t.editInvoice});

    // Back: the list shows the order as received.
    detail->leave();
    list = waitForList();
    ASSERT_NE(list, nullptr);
    // The badge is polled, not read once: a list that is Loaded does not say whether its rows were
    // read before or after the receipt.
    ASSERT_TRUE(waitUntil([&] {
        const auto &badge = list->page()->model()->badge(0);
        return badge && badge->text == t.receivedStatus;
    }));

    // Stock: the beans' row shows the new balance.
    root->navigator()->pop();
    ASSERT_TRUE(waitUntil([&] { return topAs<CabinetScreen>() != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(openTile(cabinetL(top()).tileStockLevels));
    StockLevelsScreen *stock = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            stock = topAs<StockLevelsScreen>();
            return stock && stock->list()->phase() == OfficeListState::Phase::Loaded
                   && !stock->list()->working();
        },
        20s));
    settleWidgets();
    OfficeListView *stockRows = stock->page()->listView();
    int beansRow = -1;
    // The row is looked up by the product's name, so the order of the stock list does not matter;
    // -1 remains if it is not there.
    for (int r = 0; r < stockRows->rowCount(); ++r)
        if (stockRows->cellText(r, 0) == str("Кофе в зёрнах"))
            beansRow = r;
    ASSERT_GE(beansRow, 0);
    EXPECT_EQ(stockRows->cellText(beansRow, 1), formatQty(before + 5) + str(" kg"));
}

// Leaving by the system back takes another way out than the page's own button, and the list must
// still learn that the order changed.
TEST_F(PurchaseFlow, TheSystemBackReturnsTheChangedFlagToo)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    typePin(str("2222"));
    ASSERT_TRUE(waitUntil([&] { return landedAs(str("Aziz")); }, 20s));
    ASSERT_NO_FATAL_FAILURE(openTile(cabinetL(top()).tilePurchaseOrders));
    PurchaseOrdersScreen *list = waitForList();
    ASSERT_NE(list, nullptr);
    // The starting count is taken once the list has loaded and before the order is opened.
    const int reads
        = server.http().countRequests(str("GET"), str("/api/pos/:locationId/purchase-orders"));
    tapWidget(list->page()->listView(), list->page()->listView()->rowRect(0).center());
    PurchaseOrderDetailScreen *detail = waitForDetail("draft");
    ASSERT_NE(detail, nullptr);
    detail->actionButton(OrderAction::Send)->click();
    ASSERT_NE(waitForDetail("ordered"), nullptr);
    // The system back, not the page's own button.
    QCoro::waitFor(root->navigator()->maybePop());
    // By now the pop has finished, since waitFor() runs the event loop until the task ends. The
    // list is the top page again, but its rows may still be the earlier ones.
    list = waitForList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        const auto &badge = list->page()->model()->badge(0);
        return badge && badge->text == purchaseOrdersL(list).ordered;
    })) << "the list loaded again";
    // A single further read is not enough: with a starting count of 1, at least 3 are needed. One
    // read made between opening the order and coming back can therefore not pass for the list's
    // reload.
    EXPECT_GT(server.http().countRequests(str("GET"), str("/api/pos/:locationId/purchase-orders")),
              reads + 1);
}
