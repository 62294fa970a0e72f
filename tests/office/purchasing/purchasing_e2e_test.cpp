// Purchasing through the real root view against the in-process stand-in: the manager's PIN, the
// office home's Suppliers tile (a supplier added with blanks around its name, the one with an
// order refused on delete), then Purchase orders → Add: a supplier, an item found by typing, a
// quantity, Save; the stand-in holds the order with that line once and the list shows it.

#include "startup/startup_fixture.h"

#include "i18n/cabinet_l10n.h"
#include "kit_widgets.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "purchase_order_form.h"
#include "purchase_orders_screen.h"
#include "suppliers_screen.h"
#include "tovu_toast.h"
#include "widget_taps.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::object;

namespace {

const QString OrdersRoute = QStringLiteral("/api/pos/:locationId/purchase-orders");

// Sends one press and release per character straight to the field. The key code is 0 and the
// character travels as the event's text, so Cyrillic needs no keyboard layout.
void typeInto(QWidget *field, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
    }
}

class PurchasingFlow : public StartupFlow
{
protected:
    // Looks in the topmost modal only and gives null if none is open or it has no such child, so
    // the same call serves to wait for a dialog and to see that it has closed.
    template<typename W>
    W *inModal(const QString &name = {}) const
    {
        QWidget *layer = root->navigator()->topModal();
        return layer ? layer->findChild<W *>(name) : nullptr;
    }

    // A failed ASSERT only leaves this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop their own test as well.
    void signIn()
    {
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
        typePin(str("2222"));
        ASSERT_TRUE(waitUntil([&] { return landedAs(str("Aziz")); }, 20s))
            << pinStatus().toStdString();
    }

    // Taps the home's tile and waits for its list.
    template<typename Screen>
    Screen *openTile(QString CabinetL::*label)
    {
        auto *home = qobject_cast<CabinetScreen *>(top());
        if (!home)
            return nullptr;
        home->rebuild();
        const GroupTile *tile = nullptr;
        // The label is a pointer to a member of CabinetL, read from the record for the home's
        // language, so the tile is found whatever language is shown.
        for (const TileGroup &g : home->shownGroups())
            for (const GroupTile &t : g.tiles)
                if (t.label == cabinetL(home).*label)
                    tile = &t;
        if (!tile)
            return nullptr;
        tile->onTap();
        Screen *screen = nullptr;
        // The cast is repeated on each poll because the new screen appears later. If another
        // screen is still on top after the time limit, the result is null, which the tests assert
        // on.
        waitUntil(
            [&] {
                screen = qobject_cast<Screen *>(top());
                return screen && screen->list()->phase() == OfficeListState::Phase::Loaded
                       && !screen->list()->working();
            },
            20s);
        settleWidgets();
        return screen;
    }

    // Compares the first column only. A page without a list view gives -1, just like a title that
    // is not there.
    static int shownRow(OfficeListPage *page, const QString &title)
    {
        OfficeListView *rows = page->listView();
        for (int r = 0; rows && r < rows->rowCount(); ++r)
            if (rows->cellText(r, 0) == title)
                return r;
        return -1;
    }

    boost::json::array &stored(const char *path)
    {
        return server.state().at("office").at(path).as_array();
    }
};

} // namespace

TEST_F(PurchasingFlow, ASupplierIsAddedTrimmedAndOneWithAnOrderIsKept)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    auto *screen = openTile<SuppliersScreen>(&CabinetL::tileSuppliers);
    ASSERT_NE(screen, nullptr);
    const qsizetype before = stored("suppliers").size();
    screen->page()->createButton()->click();
    SupplierForm *form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = inModal<SupplierForm>()) != nullptr; }, 5s));
    settleWidgets();
    typeInto(form->nameField(), str("   Хлебный дом  "));
    typeInto(form->phoneField(), str("+998 90 000 00 01"));
    tapWidget(form->saveButton());
    // Waits for all three: the form closed, the list idle and the row present under the trimmed
    // name. The stored data is read only after that.
    ASSERT_TRUE(waitUntil(
        [&] {
            return !inModal<SupplierForm>() && !screen->list()->working()
                   && shownRow(screen->page(), str("Хлебный дом")) >= 0;
        },
        20s));
    ASSERT_EQ(stored("suppliers").size(), before + 1);
    EXPECT_EQ(stored("suppliers").back().at("name"), "Хлебный дом");

    // "Coffee Roasters UZ" has an order: the delete is refused and the supplier stays.
    const int row = shownRow(screen->page(), str("Coffee Roasters UZ"));
    // A row of -1 has no rectangle to tap, so the test stops here.
    ASSERT_GE(row, 0);
    OfficeListView *rows = screen->page()->listView();
    tapWidget(rows, rows->rowRect(row).center());
    ASSERT_TRUE(waitUntil([&] { return (form = inModal<SupplierForm>()) != nullptr; }, 5s));
    settleWidgets();
    tapWidget(form->deleteButton());
    QWidget *confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (confirm = inModal<QWidget>(str("tovuConfirmOk"))); }, 5s));
    tapWidget(confirm);
    ToastHost *toasts = ToastHost::of(screen);
    ASSERT_NE(toasts, nullptr);
    ASSERT_TRUE(waitUntil(
        [&] {
            return toasts->current()
                   && toasts->current()->message()
                          == str("This supplier has purchase orders and can't be deleted");
        },
        20s));
    // The toast may appear while the list is still working, so the row is looked up only once it
    // is idle.
    ASSERT_TRUE(waitUntil([&] { return !screen->list()->working(); }, 5s));
    // Still one more than at the start: the supplier added above, with none removed.
    EXPECT_EQ(stored("suppliers").size(), before + 1);
    EXPECT_GE(shownRow(screen->page(), str("Coffee Roasters UZ")), 0);
}

TEST_F(PurchasingFlow, ANewOrderReachesTheServerOnceAndIsListed)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    auto *screen = openTile<PurchaseOrdersScreen>(&CabinetL::tilePurchaseOrders);
    ASSERT_NE(screen, nullptr);
    // The single order at the start is what makes the 2 rows expected at the end meaningful.
    ASSERT_EQ(screen->list()->rows().size(), 1);
    const qsizetype before = stored("purchase-orders").size();
    screen->page()->createButton()->click();
    PurchaseOrderFormBody *form = nullptr;
    // The form counts as ready once its items are there, since the search below has nothing to
    // suggest before that.
    ASSERT_TRUE(waitUntil(
        [&] {
            form = purchaseOrderBody(qobject_cast<OfficeFormPage *>(top()));
            return form && form->state()->items().has_value();
        },
        20s));
    settleWidgets();
    EXPECT_FALSE(form->state()->supplierId()) << "two suppliers: none chosen";

    // The supplier through its picker.
    auto *picker = form->findChild<OfficeSearchPicker *>();
    ASSERT_NE(picker, nullptr);
    tapWidget(picker);
    QListView *options = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (options = inModal<QListView>()) != nullptr; }, 5s));
    settleWidgets();
    const QModelIndex dairy = options->model()->index(0, 0);
    ASSERT_EQ(options->model()->data(dairy).toString(), str("Молочный двор"));
    // The signal is emitted directly in place of a tap; the text check before it makes sure that
    // the first option is the supplier meant.
    emit options->clicked(dairy);
    ASSERT_TRUE(waitUntil([&] { return form->state()->supplierId() == str("sup-dairy"); }, 5s));

    // "коф" finds the coffee beans; a pick makes the line with its cost as the price.
    form->searchField()->setFocus();
    typeInto(form->searchField(), str("коф"));
    ASSERT_GE(form->suggestionModel()->rowCount(), 1);
    // visualRect() is in viewport coordinates, so the tap goes to the viewport and not to the list
    // itself.
    tapWidget(form->suggestionList()->viewport(),
              form->suggestionList()->visualRect(form->suggestionModel()->index(0)).center());
    ASSERT_EQ(form->state()->lines().size(), 1);
    settleWidgets();
    EXPECT_EQ(form->priceField(0)->text(), str("280 000"));
    typeInto(form->quantityField(0), str("3"));
    // 3 × 280 000, the typed quantity times the price filled in by the pick.
    EXPECT_EQ(form->totalShown(), str("840 000"));

    auto *page = qobject_cast<OfficeFormPage *>(top());
    // Taken before Save, so a higher count later proves that the list was read again and not
    // merely left as it was.
    const int reads = server.http().countRequests(Get, OrdersRoute);
    page->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<PurchaseOrdersScreen *>(top()); }, 20s));
    ASSERT_EQ(stored("purchase-orders").size(), before + 1);
    const object &order = stored("purchase-orders").back().as_object();
    EXPECT_EQ(order.at("supplierId"), "sup-dairy");
    EXPECT_EQ(order.at("createdBy"), "u-manager");
    const auto &lines = order.at("lines").as_array();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.at(0).at("productId"), "p-coffee-beans");
    // Converted to double, as JSON may hold the number as an integer or a floating value and both
    // should match.
    EXPECT_EQ(lines.at(0).at("quantity").to_number<double>(), 3);
    EXPECT_EQ(lines.at(0).at("unitCost").to_number<double>(), 280000);
    ASSERT_TRUE(waitUntil(
        [&] {
            return server.http().countRequests(Get, OrdersRoute) > reads
                   && !screen->list()->working() && screen->list()->rows().size() == 2;
        },
        20s))
        << "the list loads again";
    settleWidgets();
    EXPECT_GE(shownRow(screen->page(), str("Молочный двор")), 0);
}
