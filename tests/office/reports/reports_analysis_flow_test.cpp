// The analysis tabs through the real root view against the in-process stand-in: the manager's
// PIN, Reports, "7 days", a stock item tapped on the Stock tab opening its movement ledger for
// the period's bounds (none for all time) and Back; the Categories groups opened and closed by a
// tap and printed with every product.

#include "office/pdf_text.h"
#include "office/reports_flow.h"

#include "day_keys.h"
#include "i18n/reports_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "office_periods.h"
#include "office_routes.h"
#include "reports_screen.h"
#include "stock_movements_screen.h"
#include "widget_taps.h"

#include <QScrollBar>
#include <QTabBar>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// One call of the ledger opener as the route table received it. The values are copies, so a test
// can compare them after the ledger has closed. Both bounds are empty when the call was made for
// all time.
struct Opened
{
    QString id;
    QString name;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
};

// Puts a recording wrapper around the process-wide route table's ledger opener. `original` and
// `opened` are shared by the wrapper, which fills them on a tap, and by the tests, which read them
// after Back.
class ReportsAnalysisFlow : public ReportsFlowBase
{
protected:
    // The wrapper in the route table captures `this`, so it has to be taken out before the fixture
    // dies; a later test's tap would otherwise write into a destroyed object. Without a call of
    // watchTheLedgerOpener `original` is empty and the table is left alone.
    void TearDown() override
    {
        if (original) {
            // The current table is copied and only its ledger entry changed, so that the other
            // routes stay as they are.
            OfficeRouteTable table = officeRoutes();
            table.stockMovements = original;
            setOfficeRoutes(std::move(table));
        }
        ReportsFlowBase::TearDown();
    }

    // The route table's ledger opener, watched on its way through.
    void watchTheLedgerOpener()
    {
        OfficeRouteTable table = officeRoutes();
        // Kept before the entry is replaced, since the wrapper forwards to this copy; read from
        // the table later, it would be the wrapper calling itself.
        original = table.stockMovements;
        ASSERT_TRUE(original);
        table.stockMovements = [this](QWidget *from,
                                      TovuApi api,
                                      RosterUser user,
                                      QString id,
                                      QString name,
                                      std::optional<QDateTime> start,
                                      std::optional<QDateTime> end) -> QCoro::Task<> {
            // Recorded before the await, so the entry is there once the ledger shows, even while
            // the original opener is still running.
            opened.push_back({id, name, start, end});
            co_await original(from, api, user, id, name, start, end);
        };
        setOfficeRoutes(std::move(table));
    }

    // Waits for the new period and for settled() together: settled() may still hold from before
    // the click, and the period alone does not show that loading has ended. A failed assertion
    // leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void choose(int chip, ReportPeriod period)
    {
        QTest::mouseClick(screen()->periodChips()->chip(chip), Qt::LeftButton);
        ASSERT_TRUE(
            waitUntil([&] { return settled() && screen()->state()->period() == period; }, 20s));
    }

    // Gives null when no list appears within 5 seconds; the result of the wait is not checked
    // here, so each caller asserts the pointer before using it.
    ReportsListView *showTab(int tab)
    {
        screen()->tabBar()->setCurrentIndex(tab);
        waitUntil([this] { return screen()->listView() != nullptr; }, 5s);
        settleWidgets();
        return screen()->listView();
    }

    // The last item whose (made) label is `label` (a stock item's movement comes after its
    // stocktake line); -1 when none.
    static int find(ReportsListView *list, const QString &label)
    {
        // Starts at -1 for an empty list, which skips the loop and gives the same -1 as a label
        // that is not there.
        for (int i = int(list->items().size()) - 1; i >= 0; --i)
            if (list->items().at(i).made().label == label)
                return i;
        return -1;
    }

    // Scrolls the item into sight and taps it.
    static void tapItem(ReportsListView *list, int index)
    {
        const QRect r = list->itemRect(index);
        list->verticalScrollBar()->setValue(r.top());
        // Read back because a scroll bar clamps its value to its maximum. With an item at 900 and
        // a maximum of 700 the list scrolls to 700, and the item is tapped around 200 in the
        // viewport rather than at its top edge.
        const int scroll = list->verticalScrollBar()->value();
        tapWidget(list->viewport(), r.translated(0, -scroll).center());
    }

    // A round trip that starts and ends on the reports and adds one entry to `opened`. The
    // expected id is fixed, so it works only for the label of the item `p-honey`.
    void openTheLedgerOf(const QString &label)
    {
        ReportsListView *list = showTab(reportTab::stock);
        ASSERT_TRUE(list);
        const int row = find(list, label);
        ASSERT_GE(row, 0) << label.toStdString();
        // Checked before the tap, so that a row without an action fails here at once rather than
        // as a 10-second wait for a ledger.
        ASSERT_TRUE(list->items().at(row).onTap);
        tapItem(list, row);
        // The cast gives null for a screen of another class, so the wait ends only when the ledger
        // itself is on top.
        ASSERT_TRUE(waitUntil([this] { return qobject_cast<StockMovementsScreen *>(top()); }, 10s));
        auto *ledger = qobject_cast<StockMovementsScreen *>(top());
        EXPECT_EQ(ledger->state()->itemId(), str("p-honey"));
        EXPECT_EQ(ledger->state()->itemName(), label);
        auto *footer = ledger->findChild<OfficeFooterBar *>();
        ASSERT_TRUE(footer && footer->backButton());
        footer->backButton()->click();
        ASSERT_TRUE(waitUntil([this] { return screen() != nullptr; }, 10s));
    }

    // Empty until watchTheLedgerOpener has run, which is also how TearDown knows whether there is
    // anything to put back.
    std::function<QCoro::Task<>(QWidget *,
                                TovuApi,
                                RosterUser,
                                QString,
                                QString,
                                std::optional<QDateTime>,
                                std::optional<QDateTime>)>
        original;
    std::vector<Opened> opened;
};

TEST_F(ReportsAnalysisFlow, AStockItemOpensItsLedgerForThePeriodAndAllTimeGivesNoBounds)
{
    ASSERT_NO_FATAL_FAILURE(openReports());
    ASSERT_NO_FATAL_FAILURE(watchTheLedgerOpener());
    const QString honey = str("Мёд");

    ASSERT_NO_FATAL_FAILURE(choose(2, ReportPeriod::week));
    ASSERT_NO_FATAL_FAILURE(openTheLedgerOf(honey));
    ASSERT_EQ(opened.size(), 1u);
    const QDateTime today = localMidnight(currentInstant());
    EXPECT_EQ(opened[0].id, str("p-honey"));
    EXPECT_EQ(opened[0].name, honey);
    // The week is today with the six days before it, and its end is the midnight after today. On 5
    // March the bounds are 27 February 00:00 and 6 March 00:00.
    EXPECT_EQ(opened[0].start, today.addDays(-6));
    EXPECT_EQ(opened[0].end, today.addDays(1));
    // Back on the reports, on the tab it left.
    EXPECT_EQ(screen()->currentTab(), reportTab::stock);

    ASSERT_NO_FATAL_FAILURE(choose(5, ReportPeriod::all));
    ASSERT_NO_FATAL_FAILURE(openTheLedgerOf(honey));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_FALSE(opened[1].start);
    EXPECT_FALSE(opened[1].end);

    // The item without an id is no way into a ledger.
    ReportsListView *list = showTab(reportTab::stock);
    ASSERT_TRUE(list);
    const int ice = find(list, str("Лёд"));
    ASSERT_GE(ice, 0);
    EXPECT_FALSE(list->items().at(ice).onTap);
    // Tapped all the same: the reports must still be there and the count must stay at 2, the two
    // honey ledgers.
    tapItem(list, ice);
    settleWidgets();
    EXPECT_TRUE(screen());
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(ReportsAnalysisFlow, CategoriesOpenAndCloseByATapAndPrintEveryProduct)
{
    ASSERT_NO_FATAL_FAILURE(openReports());
    ASSERT_NO_FATAL_FAILURE(choose(2, ReportPeriod::week));
    ReportsListView *list = showTab(reportTab::categories);
    ASSERT_TRUE(list);
    const int hot = find(list, str("Горячее"));
    const int plov = find(list, str("Плов"));
    ASSERT_GE(hot, 0);
    // A category and its products are neighbours in one flat list of items.
    ASSERT_EQ(plov, hot + 1);
    EXPECT_FALSE(list->isOpen(hot));
    // The products of a closed group stay in the list with an empty rectangle, so the indexes
    // found here hold through opening and closing.
    EXPECT_TRUE(list->itemRect(plov).isEmpty());
    const int closedHeight = list->contentHeight();

    tapItem(list, hot);
    EXPECT_TRUE(list->isOpen(hot));
    EXPECT_FALSE(list->itemRect(plov).isEmpty());
    EXPECT_GT(list->contentHeight(), closedHeight);
    // Its rows follow it in the one panel.
    EXPECT_EQ(list->itemRect(plov).top(), list->itemRect(hot).bottom() + 2);

    tapItem(list, hot);
    EXPECT_FALSE(list->isOpen(hot));
    EXPECT_TRUE(list->itemRect(plov).isEmpty());
    EXPECT_EQ(list->contentHeight(), closedHeight);

    // The print, with every group closed, lists every product under its category.
    screen()->printButton()->click();
    ASSERT_TRUE(
        waitUntil([this] { return plugins.printing->documents.size() == 1 && settled(); }, 20s));
    const ReportsL &t = reportsL(str("en"));
    EXPECT_EQ(plugins.printing->jobNames.first(), t.reports + str(": ") + t.categories);
    const QString text = pdfText(plugins.printing->documents.first());
    qsizetype at = -1;
    for (const char *name :
         {"Горячее", "Плов", "Лагман", "Выпечка", "Сыркчаю", "Напитки", "Капучино", "Чай"}) {
        // Each name is searched for after the one before it, so the loop checks the order as well
        // as the presence. A missing name gives -1, which is never greater than `at`.
        const qsizetype found = text.indexOf(str(name), at + 1);
        EXPECT_GT(found, at) << name << " " << text.left(400).toStdString();
        // A miss leaves the position where it was, so the remaining names are still looked for
        // after the last one found.
        at = std::max(at, found);
    }
}

} // namespace
