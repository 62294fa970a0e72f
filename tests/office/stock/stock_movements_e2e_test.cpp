// One item's movement history through the real root view against the in-process stand-in: the
// manager's PIN, Stock, the coffee beans' actions, Stock movement; the sample order received, a
// transfer sent and a count completed each show as a row that opens its document, and back
// leaves the ledger as it was; a check opens its dialog. Reached with reports alone, the
// documents open without their actions.

#include "startup/startup_fixture.h"

#include "i18n/cabinet_l10n.h"
#include "i18n/stock_movements_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "office_routes.h"
#include "purchase_order_detail_screen.h"
#include "stock_count_detail_screen.h"
#include "stock_item_actions.h"
#include "stock_levels_screen.h"
#include "stock_movements_screen.h"
#include "stock_tiles.h"
#include "transfer_detail_screen.h"
#include "transfers_api.h"
#include "widget_taps.h"

#include <boost/json/parse.hpp>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::object;

namespace {

// The booking bodies below spell this same id out inside their JSON text, so a changed item has to
// be changed in both places.
const QString Beans = QStringLiteral("p-coffee-beans");
// Kept as the route pattern with :locationId unfilled, since countRequests is handed exactly this
// text to tell how often the ledger was read.
const QString MovementsRoute = QStringLiteral("/api/pos/:locationId/stock/movements");

// A test signs in, books the documents and only then reaches the ledger, through openFromStock or
// through the office route. Booking comes first because the ledger is expected to be read once and
// not again. The helpers assert inside themselves, which ends only the helper, so calls to them
// are wrapped in ASSERT_NO_FATAL_FAILURE to stop the test as well.
class StockMovementsFlow : public StartupFlow
{
protected:
    template<typename W>
    W *topAs() const
    {
        // Gives null while a page of another type is on top, which is what lets the waits below
        // poll it during a page change.
        return qobject_cast<W *>(top());
    }
    StockMovementsScreen *ledger() const { return topAs<StockMovementsScreen>(); }
    // Goes through ledger() without a null check, so it may be called only while the ledger is the
    // top page.
    OfficeListView *rows() const { return ledger()->page()->listView(); }

    RosterUser aziz() const
    {
        RosterUser u;
        u.id = str("u-manager");
        u.name = str("Aziz Rakhimov");
        u.role = str("manager");
        for (const char *p : {"reports.view", "stock.manage", "suppliers.manage"})
            u.permissions << str(p);
        return u;
    }
    TovuApi api() const { return TovuApi(server.locationId()); }

    void signIn()
    {
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
        typePin(str("2222"));
        ASSERT_TRUE(waitUntil([&] { return landedAs(str("Aziz Rakhimov")); }, 20s))
            << pinStatus().toStdString();
    }

    // The sample order received, 2 kg sent to the other location, and a count of 7 kg.
    void bookDocuments()
    {
        // Each request is awaited before the next is sent, so the three documents are posted in a
        // fixed order: 5 kg in, 2 kg out, then the count.
        await(api().receivePurchaseOrder(
            str("po-1"),
            boost::json::parse(R"([{"productId":"p-coffee-beans","receivedQuantity":5}])")
                .as_array(),
            str("A-15"),
            str("2026-03-05"),
            str("u-manager")));
        await(TransfersApi(api()).sendTransfer(
            boost::json::parse(R"([{"productId":"p-coffee-beans","quantity":2}])").as_array(),
            QString(),
            str("loc-2"),
            str("u-manager")));
        // Completing a count needs the id that starting it returns.
        const QString count = await(api().startStockCount(str("u-manager")));
        await(api().completeStockCount(
            count,
            boost::json::parse(R"([{"productId":"p-coffee-beans","countedQuantity":7}])")
                .as_array(),
            str("u-manager")));
    }

    // Home → Stock → the beans → Stock movement.
    void openFromStock()
    {
        auto *home = topAs<CabinetScreen>();
        ASSERT_NE(home, nullptr);
        home->rebuild();
        const GroupTile *stock = nullptr;
        // The tile is recognised by its label in the language home is shown in, so this search
        // does not depend on the interface language. The item further down is matched by a literal
        // name, because that name is data.
        for (const TileGroup &g : home->shownGroups())
            for (const GroupTile &t : g.tiles)
                if (t.label == cabinetL(home).tileStockLevels)
                    stock = &t;
        ASSERT_NE(stock, nullptr);
        stock->onTap();
        StockLevelsScreen *levels = nullptr;
        // The pointer is fetched anew on each poll, as the levels page appears only some time
        // after the tap. Loaded alone is not enough: a list can be loaded and still working on a
        // newer read.
        ASSERT_TRUE(waitUntil(
            [&] {
                levels = topAs<StockLevelsScreen>();
                return levels && levels->list()->phase() == OfficeListState::Phase::Loaded
                       && !levels->list()->working();
            },
            20s));
        settleWidgets();
        OfficeListView *list = levels->page()->listView();
        // Stays -1 when no row carries the name, and the assertion below stops before a tap is
        // aimed at a row that does not exist.
        int row = -1;
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->cellText(r, 0) == str("Кофе в зёрнах"))
                row = r;
        ASSERT_GE(row, 0);
        tapWidget(list, list->rowRect(row).center());
        StockActionsView *actions = nullptr;
        ASSERT_TRUE(
            waitUntil([&] { return (actions = inModal<StockActionsView>()) != nullptr; }, 5s));
        // The position in actions() is used as the position in tiles(), so both lists must keep
        // the same order. A missing History action gives -1 and fails on the next line.
        const int history = int(actions->actions().indexOf(StockAction::History));
        ASSERT_GE(history, 0);
        actions->tiles().at(history)->click();
        ASSERT_NO_FATAL_FAILURE(waitForLedger());
    }

    void waitForLedger()
    {
        // The order of the conditions matters: ledger() must be known to be non-null before the
        // list and rows() are reached through it.
        ASSERT_TRUE(waitUntil(
            [&] {
                return ledger() && ledger()->list()->phase() == OfficeListState::Phase::Loaded
                       && !ledger()->list()->working() && rows();
            },
            20s));
        settleWidgets();
    }

    int rowTitled(const QString &title) const
    {
        for (int r = 0; r < rows()->rowCount(); ++r)
            if (rows()->cellText(r, 0) == title)
                return r;
        return -1;
    }
    // Finds the row by the kind in the record's document, which no translation can change. The
    // index comes from the data list but is used on the view, so the view must show one row for
    // each record in the same order. The first match wins, and -1 means none.
    int rowOfKind(const char *kind) const
    {
        const QList<object> &list = ledger()->list()->rows();
        for (int r = 0; r < list.size(); ++r)
            if (movements::valueText(movements::docOf(list.at(r)), "kind") == str(kind))
                return r;
        return -1;
    }
    // A snapshot of title and quantity per row, such as a purchase title followed by "|+5 kg".
    // Comparing two snapshots reveals a changed, missing or reordered row.
    QStringList shownTitles() const
    {
        QStringList out;
        for (int r = 0; r < rows()->rowCount(); ++r)
            out << rows()->cellText(r, 0) + u'|' + rows()->cellText(r, 1);
        return out;
    }

    // Taps the row, waits for W on top, then goes back to the ledger.
    template<typename W>
    W *openRow(int row)
    {
        // The opened page is left on top, and the caller returns with back(). On a timeout the
        // result is null, so callers assert on it before using the page.
        tapWidget(rows(), rows()->rowRect(row).center());
        W *page = nullptr;
        waitUntil([&] { return (page = topAs<W>()) != nullptr; }, 20s);
        return page;
    }
    void back()
    {
        // The pop is awaited before the ledger is looked for, so the closing page is not still
        // being handled when the next row is tapped.
        await(root->navigator()->maybePop());
        ASSERT_TRUE(waitUntil([&] { return ledger() != nullptr; }, 20s));
        settleWidgets();
    }
};

} // namespace

TEST_F(StockMovementsFlow, EachRowOpensItsDocumentAndBackKeepsTheLedger)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(bookDocuments());
    ASSERT_NO_FATAL_FAILURE(openFromStock());
    const StockMovementsL &t = stockMovementsL(ledger());
    // Opened from Stock without explicit bounds, the ledger starts on the month preset.
    EXPECT_EQ(ledger()->state()->period(), movements::Period::month);
    const int purchase = rowTitled(fmt(t.purchaseNumber, {{str("n"), str("1")}}));
    ASSERT_GE(purchase, 0) << shownTitles().join(u'\n').toStdString();
    EXPECT_EQ(rows()->cellText(purchase, 1), str("+5 kg"));
    const QStringList before = shownTitles();
    // Taken after the first load, so the opening read is already counted and the comparison near
    // the end allows no further one.
    const int reads = server.http().countRequests(str("GET"), MovementsRoute);

    // The order, then back: the same ledger, not loaded again.
    auto *order = openRow<PurchaseOrderDetailScreen>(purchase);
    ASSERT_NE(order, nullptr);
    // The page is on top before its record has arrived, so the actions are read only once the
    // record is there.
    ASSERT_TRUE(waitUntil([&] { return order->state()->record().has_value(); }, 20s));
    EXPECT_EQ(order->state()->actions(),
              QList<purchasing::OrderAction>{purchasing::OrderAction::EditInvoice})
        << "Aziz manages the suppliers";
    ASSERT_NO_FATAL_FAILURE(back());
    EXPECT_EQ(shownTitles(), before);

    // The transfer and the count.
    const int transfer = rowOfKind("transfer");
    ASSERT_GE(transfer, 0);
    auto *sent = openRow<TransferDetailScreen>(transfer);
    ASSERT_NE(sent, nullptr);
    ASSERT_TRUE(waitUntil([&] { return sent->state()->transfer().has_value(); }, 20s));
    // The transfer has been sent and nothing in this test receives it, so cancelling is the action
    // on offer.
    EXPECT_EQ(sent->state()->action(), transfers::TransferAction::Cancel);
    ASSERT_NO_FATAL_FAILURE(back());
    const int count = rowOfKind("count");
    ASSERT_GE(count, 0);
    EXPECT_EQ(rows()->cellText(count, 0), t.stockCount);
    auto *sheet = openRow<StockCountDetailScreen>(count);
    ASSERT_NE(sheet, nullptr);
    ASSERT_NO_FATAL_FAILURE(back());
    EXPECT_EQ(shownTitles(), before);

    // The sample check: its dialog with the dishes, and no page.
    const int check = rowOfKind("order");
    ASSERT_GE(check, 0);
    tapWidget(rows(), rows()->rowRect(check).center());
    StockMovementDetails *details = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (details = inModal<StockMovementDetails>()) != nullptr; }, 5s));
    settleWidgets();
    QStringList texts;
    for (KitText *text : details->findChildren<KitText *>())
        texts << text->text();
    EXPECT_TRUE(texts.contains(t.dishesOnCheck)) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(str("Капучино ×2")));
    EXPECT_TRUE(texts.contains(t.usedThisItem));
    tapWidget(details->findChild<QWidget *>(str("movementDetailsClose")));
    ASSERT_TRUE(waitUntil([&] { return !topModal(); }, 5s));
    EXPECT_TRUE(ledger() != nullptr);
    // Covers everything since the baseline: three documents opened and closed, and one dialog.
    EXPECT_EQ(server.http().countRequests(str("GET"), MovementsRoute), reads)
        << "no document and no dialog loads the ledger again";
    EXPECT_EQ(shownTitles(), before);

    // Back: the stock list again.
    tapWidget(ledger()->findChild<QWidget *>(str("tovuFooterBack")));
    ASSERT_TRUE(waitUntil([&] { return topAs<StockLevelsScreen>() != nullptr; }, 20s));
}

// The manager stays signed in to the program; only the user handed to the route is narrowed. The
// missing actions therefore show that the documents take their rights from the user the ledger was
// opened with.
TEST_F(StockMovementsFlow, ReachedWithReportsAloneTheDocumentsOnlyRead)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(bookDocuments());
    // As the reports open it: a reader's ledger over an explicit period.
    RosterUser reader = aziz();
    reader.permissions = QStringList{str("reports.view")};
    // Midnight at the start of tomorrow, so documents booked during the test fall inside the
    // period. Run on 10 March, the period goes from 4 March 00:00 to 11 March 00:00.
    const QDateTime end(QDate::currentDate().addDays(1), QTime(0, 0));
    ASSERT_TRUE(officeRoutes().stockMovements);
    // The result is kept and awaited at the very end, after the ledger has been closed; awaiting
    // it here would hold up the steps that work on the open page.
    auto opened = officeRoutes().stockMovements(
        top(), api(), reader, Beans, str("Кофе в зёрнах"), end.addDays(-7), end);
    ASSERT_NO_FATAL_FAILURE(waitForLedger());
    // Explicit bounds match no preset, so no period is reported.
    EXPECT_EQ(ledger()->state()->period(), std::nullopt);
    const StockMovementsL &t = stockMovementsL(ledger());

    const int purchase = rowTitled(fmt(t.purchaseNumber, {{str("n"), str("1")}}));
    ASSERT_GE(purchase, 0);
    auto *order = openRow<PurchaseOrderDetailScreen>(purchase);
    ASSERT_NE(order, nullptr);
    ASSERT_TRUE(waitUntil([&] { return order->state()->record().has_value(); }, 20s));
    settleWidgets();
    // Checked twice on purpose: the state must allow nothing, and the page must show nothing. The
    // widgets are settled first so that late buttons would be noticed.
    EXPECT_TRUE(order->state()->actions().isEmpty());
    EXPECT_TRUE(order->shownActions().isEmpty());
    ASSERT_NO_FATAL_FAILURE(back());

    auto *sent = openRow<TransferDetailScreen>(rowOfKind("transfer"));
    ASSERT_NE(sent, nullptr);
    ASSERT_TRUE(waitUntil([&] { return sent->state()->transfer().has_value(); }, 20s));
    settleWidgets();
    EXPECT_EQ(sent->state()->action(), transfers::TransferAction::None);
    ASSERT_NO_FATAL_FAILURE(back());

    auto *sheet = openRow<StockCountDetailScreen>(rowOfKind("count"));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitUntil([&] { return sheet->state()->record().has_value(); }, 20s));
    settleWidgets();
    EXPECT_TRUE(sheet->shownActions().isEmpty());
    ASSERT_NO_FATAL_FAILURE(back());
    tapWidget(ledger()->findChild<QWidget *>(str("tovuFooterBack")));
    // The route opened the ledger over whatever page was on top, so it is enough that the ledger
    // is gone.
    ASSERT_TRUE(waitUntil([&] { return ledger() == nullptr; }, 20s));
    await(std::move(opened));
}
