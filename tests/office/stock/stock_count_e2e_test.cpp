// Stock counts and expiring batches through the real root view against the in-process stand-in:
// the manager starts a count, counts two lines blind, leaves (the sheet saves first), resumes it
// from the list and completes it, and the server then holds the counted balances; and the
// croissant batch written off from the expiry list, with its toast, the sync and the reload.

#include "startup/startup_fixture.h"

#include "i18n/cabinet_l10n.h"
#include "i18n/inventory_l10n.h"
#include "i18n/stock_expiry_l10n.h"
#include "inventory_screen.h"
#include "kit_bar_button.h"
#include "kit_widgets.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "stock_count_detail_screen.h"
#include "stock_expiry_screen.h"
#include "tovu_toast.h"
#include "widget_taps.h"

#include <QLineEdit>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::object;

namespace {

// These are route patterns with the location left as a marker. The faults and the request counters
// below are given the pattern and not a path with a real id in it.
const QString CountsRoute = QStringLiteral("/api/pos/:locationId/stock-counts");
const QString ExpiryRoute = QStringLiteral("/api/pos/:locationId/stock/expiry");
const QString MenuRoute = QStringLiteral("/api/pos/:locationId/menu");

// The steps both flows share: signing in, opening a tile, looking into the top dialog, and reading
// the stock the server holds. They work on the real root view, so their order is that of a user's
// session.
class StockCountFlowBase : public StartupFlow
{
protected:
    // Read straight from the server's state and not through the program, so it shows what was
    // really stored. A product without a stock entry gives -1.
    double storedBalance(const char *productId)
    {
        for (const auto &v : server.state().at("officeState").at("stock").as_array())
            if (json::optionalString(v.as_object(), "productId") == str(productId))
                return v.as_object().at("quantity").to_number<double>();
        return -1;
    }

    // Call this, and the other helpers with ASSERT inside, through ASSERT_NO_FATAL_FAILURE: a
    // failed ASSERT leaves just the helper, and the test would otherwise carry on without a
    // signed-in manager.
    void signInAsManager()
    {
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
        typePin(str("2222"));
        ASSERT_TRUE(waitUntil([&] { return landedAs(str("Aziz")); }, 20s))
            << pinStatus().toStdString();
    }

    // Finds the tile by its label and runs its action directly, so its place on the home page does
    // not matter. The home page has to be on top.
    void openTile(const QString &label)
    {
        auto *home = qobject_cast<CabinetScreen *>(top());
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

    // Gives null while no dialog is open, which makes it usable inside a wait. Without a name it
    // finds the first child of the type.
    template<typename W>
    W *inModal(const QString &name = QString()) const
    {
        QWidget *layer = root->navigator()->topModal();
        return layer ? layer->findChild<W *>(name) : nullptr;
    }

    // An empty list counts as settled as well, because before the first count there are no rows to
    // load.
    bool listSettled(OfficeListState *list)
    {
        return list && !list->working()
               && (list->phase() == OfficeListState::Phase::Loaded
                   || list->phase() == OfficeListState::Phase::Empty);
    }
};

class StockCountFlow : public StockCountFlowBase
{
protected:
    // Both look at the top page anew on each call and give null when it is another screen. A
    // pointer kept across a change of page would be the wrong one.
    InventoryScreen *counts() const { return qobject_cast<InventoryScreen *>(top()); }
    StockCountDetailScreen *sheet() const { return qobject_cast<StockCountDetailScreen *>(top()); }

    void waitForSheet()
    {
        // The sheet can be on top before its record is there, so the wait also asks for a record
        // and for the end of the running request.
        ASSERT_TRUE(waitUntil(
            [&] { return sheet() && sheet()->state()->record() && !sheet()->state()->busy(); },
            20s));
        settleWidgets();
    }
    void waitForList()
    {
        ASSERT_TRUE(waitUntil([&] { return counts() && listSettled(counts()->list()); }, 20s));
        settleWidgets();
    }
};

class StockExpiryFlow : public StockCountFlowBase
{
protected:
    StockExpiryScreen *expiry() const { return qobject_cast<StockExpiryScreen *>(top()); }
};

} // namespace

TEST_F(StockCountFlow, ACountIsCountedBlindLeftResumedAndCompleted)
{
    ASSERT_NO_FATAL_FAILURE(signInAsManager());
    ASSERT_NO_FATAL_FAILURE(openTile(cabinetL(top()).tileInventory));
    ASSERT_NO_FATAL_FAILURE(waitForList());
    const InventoryL &t = inventoryL(counts());
    EXPECT_EQ(counts()->list()->phase(), OfficeListState::Phase::Empty);
    ASSERT_TRUE(counts()->startButton()->isVisible());
    EXPECT_EQ(counts()->startButton()->label(), t.startStockCount);

    counts()->startButton()->click();
    ASSERT_NO_FATAL_FAILURE(waitForSheet());
    EXPECT_FALSE(sheet()->showsBookColumn()) << "the count is blind";
    EXPECT_TRUE(sheet()->documentTexts().contains(t.bookQuantitiesHidden));
    ASSERT_NE(sheet()->entryField(str("p-water")), nullptr);
    EXPECT_EQ(sheet()->entryField(str("p-water"))->width(), 110);
    QTest::keyClicks(sheet()->entryField(str("p-water")), str("40"));
    // Typed with a group space, and stored as the number 2000, as the balance at the end shows.
    QTest::keyClicks(sheet()->entryField(str("p-honey")), str("2 000"));
    EXPECT_TRUE(sheet()->state()->dirty());
    EXPECT_TRUE(sheet()->lineNoteText(str("p-water")).isEmpty()) << "no book: no difference";

    // Back saves first, then the list shows the count in progress.
    tapWidget(sheet()->backButton());
    ASSERT_NO_FATAL_FAILURE(waitForList());
    ASSERT_EQ(counts()->list()->rows().size(), 1);
    const object row = counts()->list()->rows().first();
    EXPECT_TRUE(inventoryRowOpen(row));
    // Water and honey are the two counted lines. Nothing but Back was pressed after typing, so a
    // count of 2 here shows that leaving saved them.
    EXPECT_EQ(row.at("linesCounted").to_number<qint64>(), 2);
    // One button serves both cases: with an open count in the list it offers to resume that count
    // and not to start another.
    EXPECT_EQ(counts()->startButton()->label(), t.resumeStockCount);

    counts()->startButton()->click();
    ASSERT_NO_FATAL_FAILURE(waitForSheet());
    // The sheet was opened anew, so this text comes from the saved count and not from the field
    // typed in before.
    EXPECT_EQ(sheet()->entryField(str("p-water"))->text(), str("40"));
    tapWidget(sheet()->actionButton(stockcount::CountAction::Complete));
    QWidget *confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (confirm = inModal<QWidget>(str("tovuConfirmOk"))); }, 20s));
    tapWidget(confirm);
    ASSERT_TRUE(waitUntil(
        [&] {
            // Being closed is not enough: the wait also lasts until the sheet is idle, so that
            // what is read below is the finished state.
            return sheet() && sheet()->state()->record()
                   && !stockcount::isOpen(*sheet()->state()->record()) && !sheet()->state()->busy();
        },
        20s));
    settleWidgets();
    EXPECT_TRUE(sheet()->documentTexts().contains(t.completed));
    EXPECT_TRUE(sheet()->showsBookColumn()) << "a finished count shows the books";
    EXPECT_DOUBLE_EQ(storedBalance("p-water"), 40);
    EXPECT_DOUBLE_EQ(storedBalance("p-honey"), 2000);
    // The same balance as the program's own api reports it. Here the row is found by "id" and the
    // figure is "balance", whereas the server's state has "productId" and "quantity".
    const boost::json::array balances
        = test::await(TovuApi(server.locationId()).stockBalances(str("u-manager")));
    for (const auto &v : balances) {
        if (json::optionalString(v.as_object(), "id") == str("p-water")) {
            EXPECT_DOUBLE_EQ(v.as_object().at("balance").to_number<double>(), 40);
        }
    }

    tapWidget(sheet()->backButton());
    ASSERT_NO_FATAL_FAILURE(waitForList());
    EXPECT_FALSE(inventoryRowOpen(counts()->list()->rows().first()));
}

TEST_F(StockCountFlow, ARefusedStartOpensNothing)
{
    ASSERT_NO_FATAL_FAILURE(signInAsManager());
    ASSERT_NO_FATAL_FAILURE(openTile(cabinetL(top()).tileInventory));
    ASSERT_NO_FATAL_FAILURE(waitForList());
    // Refuses a single start with the server's own text, which is what the toast has to show.
    server.http().setFault(
        str("POST"),
        CountsRoute,
        standin::Fault{.status = 409, .body = QByteArray(R"({"error":"Нельзя"})"), .times = 1});
    // Kept to compare with the top page later: after a refusal it must still be the same widget.
    QWidget *screen = counts();
    counts()->startButton()->click();
    ToastHost *toasts = ToastHost::of(screen);
    ASSERT_NE(toasts, nullptr);
    ASSERT_TRUE(waitUntil(
        [&] { return toasts->current() && toasts->current()->message() == str("Нельзя"); }, 20s));
    EXPECT_EQ(top(), screen) << "nothing opened";
    EXPECT_TRUE(counts()->startButton()->isEnabled());
}

TEST_F(StockExpiryFlow, TheCroissantBatchIsWrittenOff)
{
    ASSERT_NO_FATAL_FAILURE(signInAsManager());
    ASSERT_NO_FATAL_FAILURE(openTile(stockExpiryL(top()).expiryDates));
    ASSERT_TRUE(waitUntil([&] { return expiry() && listSettled(expiry()->list()); }, 20s));
    settleWidgets();
    EXPECT_EQ(expiry()->state()->days(), 7);
    OfficeListView *rows = expiry()->page()->listView();
    int croissant = -1;
    for (int r = 0; r < rows->rowCount(); ++r)
        if (rows->cellText(r, 0) == str("Круассан"))
            croissant = r;
    ASSERT_GE(croissant, 0);
    // The test measures changes, so the figures are taken before the write-off. The read counters
    // already hold the requests made since the program started, and just their growth means
    // anything.
    const double before = storedBalance("p-croissant");
    const int expiryReads = server.http().countRequests(str("GET"), ExpiryRoute);
    const int menuReads = server.http().countRequests(str("GET"), MenuRoute);

    // The badge at the end of the row is what opens the write-off form.
    tapWidget(rows, rows->badgeRect(croissant).center());
    ExpiryWriteOffForm *form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = inModal<ExpiryWriteOffForm>()) != nullptr; }, 5s));
    settleWidgets();
    // The form opens already filled in, with a quantity of 12 and the reason. It is sent
    // unchanged, so the stock has to fall by exactly 12.
    EXPECT_EQ(form->quantityField()->text(), str("12"));
    EXPECT_EQ(form->noteField()->text(), stockExpiryL(form).pastExpiryDate);
    tapWidget(form->writeOffButton());

    ToastHost *toasts = ToastHost::of(expiry());
    ASSERT_NE(toasts, nullptr);
    ASSERT_TRUE(waitUntil(
        [&] {
            return toasts->current()
                   && toasts->current()->message() == stockExpiryL(expiry()).writtenOff;
        },
        20s));
    EXPECT_DOUBLE_EQ(storedBalance("p-croissant"), before - 12);
    // The reload of the list and the sync are waited for separately, so the test does not depend
    // on which of them comes first.
    ASSERT_TRUE(waitUntil(
        [&] {
            return server.http().countRequests(str("GET"), ExpiryRoute) > expiryReads
                   && listSettled(expiry()->list());
        },
        20s))
        << "the list loads again";
    ASSERT_TRUE(waitUntil(
        [&] { return server.http().countRequests(str("GET"), MenuRoute) > menuReads; }, 20s))
        << "a sync followed the write-off";
}
