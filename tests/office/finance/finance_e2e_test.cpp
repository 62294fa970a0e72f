// The finance screens through the real root view against the in-process stand-in: the head
// manager's PIN, an expense added and edited from the office home, the accountant's workbook and a
// sheet saved and read back, and a custom cash-flow range as the server receives it.

#include "startup/startup_fixture.h"

#include "accountant_export_screen.h"
#include "cabinet_screen.h"
#include "cash_flow_screen.h"
#include "expense_form.h"
#include "expenses_screen.h"
#include "format.h"
#include "i18n/accountant_export_l10n.h"
#include "i18n/cabinet_l10n.h"
#include "i18n/expenses_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "office_periods.h"
#include "routes_support.h"
#include "tovu_toast.h"
#include "widget_taps.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::object;

namespace {

class FinanceFlow : public StartupFlow
{
protected:
    // Empty both when there is no host and when no toast is showing, so a wait for a given text
    // just keeps polling.
    QString toast() const
    {
        ToastHost *host = ToastHost::of(top());
        return host && host->current() ? host->current()->message() : QString();
    }

    // Start, pairing and PIN have to run in this order. The last wait needs Sevara signed in and
    // prints the PIN screen's status if that does not happen.
    void openHomeAsHeadManager()
    {
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
        typePin(str("6666"));
        ASSERT_TRUE(waitUntil([this] { return landedAs(str("Sevara")); }, 20s))
            << pinStatus().toStdString();
    }

    // Needs the home on top. The groups are rebuilt before the search, and the tile's handler is
    // called directly, so the tile need not be scrolled into view. If two tiles shared a label,
    // the last would be taken.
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

    // Ends only once the home is on top again, which is what the next openTile() requires.
    void back()
    {
        settleWidgets();
        QWidget *page = top();
        OfficeFooterBar *shown = nullptr;
        // A page can hold more than one footer bar; the last one that is visible within the page
        // is tapped, not a hidden one.
        for (OfficeFooterBar *bar : page->findChildren<OfficeFooterBar *>())
            if (bar->isVisibleTo(page))
                shown = bar;
        ASSERT_NE(shown, nullptr) << page->metaObject()->className() << " "
                                  << page->findChildren<OfficeFooterBar *>().size();
        tapWidget(shown->backButton());
        ASSERT_TRUE(waitUntil([this] { return qobject_cast<CabinetScreen *>(top()) != nullptr; }));
    }

    const boost::json::array &storedExpenses()
    {
        return standin::support::area(server, "office").at("expenses").as_array();
    }

    // Compares the path without its query, so requests that differ only in parameters all match;
    // the query is read from rawPath. The result keeps the order of the server's log, so last() is
    // the newest.
    QList<standin::HttpRequest> requestsTo(const char *method, const char *path)
    {
        QList<standin::HttpRequest> out;
        for (const standin::HttpRequest &r : server.http().requests())
            if (r.method == str(method) && r.path == str(path))
                out << r;
        return out;
    }

    // Without the fixed path, the bare name leaves the lookup to PATH.
    static QString python()
    {
        return QFile::exists(str("/usr/bin/python3")) ? str("/usr/bin/python3") : str("python3");
    }
};

} // namespace

TEST_F(FinanceFlow, AnExpenseTheAccountantsFilesAndACustomCashFlowRange)
{
    ASSERT_NO_FATAL_FAILURE(openHomeAsHeadManager());
    // Expenses: Add Rent 1 500 for this location.
    ASSERT_NO_FATAL_FAILURE(openTile(cabinetL(top()).tileExpenses));
    ExpensesScreen *expenses = nullptr;
    // The phase alone is not enough: the list must also have finished working before the create
    // button is used.
    ASSERT_TRUE(waitUntil(
        [&] {
            expenses = qobject_cast<ExpensesScreen *>(top());
            return expenses && expenses->list()->phase() == OfficeListState::Phase::Loaded
                   && !expenses->list()->working();
        },
        20s));
    settleWidgets();
    tapWidget(expenses->page()->createButton());
    ExpenseForm *form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = inModal<ExpenseForm>()) != nullptr; }));
    // The first preset fills in the category, which the stored record below shows to be Rent.
    tapWidget(form->presetChips().first());
    QTest::keyClicks(form->amountField(), str("1500"));
    form->setAllLocations(false);
    settleWidgets();
    tapWidget(form->saveButton());
    ASSERT_TRUE(waitUntil(
        [&] {
            return storedExpenses().size() == 3 && expenses->list()->rows().size() == 3
                   && !expenses->list()->working();
        },
        20s));
    const object &stored = storedExpenses().back().as_object();
    EXPECT_EQ(stored.at("category"), "Rent");
    // Amounts are stored in hundredths: 1500 typed becomes 1500 * 100 = 150000.
    EXPECT_EQ(stored.at("amount"), 150000);
    EXPECT_EQ(stored.at("locationId"), "loc-1");
    settleWidgets();
    OfficeListView *view = expenses->page()->listView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->rowCount(), 3);
    EXPECT_EQ(view->cellText(2, 1), str("Rent"));
    // The total includes the new row: 920'150'000 less its 150'000 leaves 920'000'000 for the two
    // earlier expenses.
    EXPECT_TRUE(expenses->totalLine().contains(formatMoney(920'150'000)))
        << expenses->totalLine().toStdString();

    // Edit its note: the amount stays as stored.
    tapWidget(view, view->rowRect(2).center());
    ASSERT_TRUE(waitUntil([&] { return (form = inModal<ExpenseForm>()) != nullptr; }));
    // Only the note is touched. If the form scaled the loaded amount wrongly on its way back, the
    // check for 150000 after the save would catch it.
    form->noteField()->setText(str("For April"));
    tapWidget(form->saveButton());
    ASSERT_TRUE(waitUntil(
        [&] {
            return storedExpenses().back().as_object().at("note") == "For April"
                   && !expenses->list()->working();
        },
        20s));
    EXPECT_EQ(storedExpenses().back().as_object().at("amount"), 150000);
    ASSERT_NO_FATAL_FAILURE(back());

    // For the accountant: the workbook, then one sheet, saved where the picker says.
    ASSERT_NO_FATAL_FAILURE(openTile(cabinetL(top()).tileForAccountant));
    AccountantExportScreen *accountant = nullptr;
    // Opening the screen sends an export request by itself, before any button is tapped.
    ASSERT_TRUE(waitUntil(
        [&] {
            accountant = qobject_cast<AccountantExportScreen *>(top());
            return accountant && !requestsTo("GET", "/api/pos/loc-1/accountant-export").isEmpty();
        },
        20s));
    settleWidgets();
    const AccountantExportL &a = accountantExportL(str("en"));
    QTemporaryDir dir;
    const QString bookPath = dir.filePath(str("book.xlsx"));
    // The answer has to be queued before the tap, because the tap is what makes the screen ask the
    // picker for a path.
    plugins.filePicker->answers.push_back(bookPath);
    ASSERT_NE(accountant->downloadButton(), nullptr);
    tapWidget(accountant->downloadButton());
    ASSERT_TRUE(waitUntil([&] { return toast() == a.fileSaved; }, 20s)) << toast().toStdString();
    // Kept for the whole block: the suggested file name and the direct API call further down must
    // use the same period as the screen.
    const QString from = accountant->state()->from(), to = accountant->state()->to();
    EXPECT_EQ(plugins.filePicker->titles.last(),
              str("tovu-buhgalter-") + from + u'_' + to + str(".xlsx"));
    // A real spreadsheet reader opens the saved file, so a damaged workbook ends with a non-zero
    // exit code. With -c the first extra argument is sys.argv[1], here the path; the script prints
    // the number of sheets.
    QProcess reader;
    reader.start(python(),
                 {str("-c"),
                  str("import sys, openpyxl\n"
                      "book = openpyxl.load_workbook(sys.argv[1])\n"
                      "print(len(book.sheetnames))\n"),
                  bookPath});
    ASSERT_TRUE(reader.waitForFinished(30000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(), str("9"));

    // The toast can show while the state is still busy, so the next export waits for it to finish.
    ASSERT_TRUE(waitUntil([&] { return !accountant->state()->busy(); }));
    settleWidgets();
    const QString csvPath = dir.filePath(str("expenses.csv"));
    plugins.filePicker->answers.push_back(csvPath);
    KitButton *sheet = accountant->sheetButton(str("expenses"));
    ASSERT_NE(sheet, nullptr);
    // Taken before the tap: "not busy" is already true at that moment, and only a grown count
    // shows that the sheet was really requested.
    const int before = int(requestsTo("GET", "/api/pos/loc-1/accountant-export").size());
    tapWidget(sheet);
    ASSERT_TRUE(waitUntil(
        [&] {
            return !accountant->state()->busy()
                   && requestsTo("GET", "/api/pos/loc-1/accountant-export").size() > before;
        },
        20s));
    // Asks for the same sheet directly, with the same period, location and user. Equal bytes mean
    // the screen saved the server's answer unchanged.
    const QByteArray sent = test::await(
        TovuApi(str("loc-1"))
            .accountantExport(from, to, str("loc-1"), str("expenses"), str("u-head")));
    QFile csv(csvPath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll(), sent);

    // An unwritable place: our text, and the screen stays.
    plugins.filePicker->answers.push_back(dir.filePath(str("no/such/folder/out.xlsx")));
    tapWidget(accountant->downloadButton());
    ASSERT_TRUE(waitUntil([&] { return toast() == a.couldNotExport; }, 20s))
        << toast().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !accountant->state()->busy(); }));
    ASSERT_NO_FATAL_FAILURE(back());

    // Cash flow: a custom range, as the stand-in receives it.
    ASSERT_NO_FATAL_FAILURE(openTile(cabinetL(top()).tileCashFlow));
    CashFlowScreen *flow = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            flow = qobject_cast<CashFlowScreen *>(top());
            return flow && flow->state()->data() && !flow->state()->busy();
        },
        20s));
    settleWidgets();
    ASSERT_NE(flow->chips(), nullptr);
    // Chip 5 is the one that opens the range picker.
    QTest::mouseClick(flow->chips()->chip(5), Qt::LeftButton);
    OfficeRangePicker *picker = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (picker = root->findChild<OfficeRangePicker *>()) != nullptr; }));
    // Counted back from the picker's last date so both days can be picked whenever the test runs.
    // With a last date of the 20th the range is the 11th to the 18th.
    const QDate first = picker->lastDate().addDays(-9), last = picker->lastDate().addDays(-2);
    picker->pickDay(first);
    picker->pickDay(last);
    picker->accept();
    // Waiting for the custom period as well as for idle keeps the check below from reading the
    // request sent when the screen opened.
    ASSERT_TRUE(waitUntil(
        [&] { return flow->state()->period() == str("custom") && !flow->state()->busy(); }, 20s));
    const QList<standin::HttpRequest> asked = requestsTo("GET", "/api/pos/loc-1/cash-flow");
    ASSERT_FALSE(asked.isEmpty());
    // The whole raw path is compared, which fixes the order of the parameters and the date format
    // too.
    EXPECT_EQ(QString::fromUtf8(asked.last().rawPath),
              str("/api/pos/loc-1/cash-flow?userId=u-head&locale=en&from=")
                  + first.toString(str("yyyy-MM-dd")) + str("&to=")
                  + last.toString(str("yyyy-MM-dd")));
    ASSERT_NO_FATAL_FAILURE(back());
}
