// One wholesale invoice through the real root view against the in-process stand-in: the
// manager's PIN, Wholesale, the sample invoice; a return of 10 saved and shown on the list's row;
// the invoice printed as A4 (the print plug-in gets one PDF) and on a receipt printer on loopback
// (the slip's title and amount); then cancelled and struck through. Without a printer set, its
// message is the toast.

#include "startup/startup_fixture.h"

#include "escpos_text.h"
#include "fake_printer.h"
#include "format.h"
#include "i18n/sales_invoices_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "office/sales_invoice_fixture.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "printer.h"
#include "sales_invoice_detail_screen.h"
#include "sales_invoices_screen.h"
#include "tovu_toast.h"
#include "widget_taps.h"

#include <QLineEdit>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using salesinvoices::DetailAction;

namespace {

// Steps shared by the two flows, to be called in order: signIn(), openWholesale(), openFirstRow(),
// then printTo(). Each one waits for its page and its data and lets the widgets settle, because
// taps go to real positions on the screen. The two that return a page give null when it isn't
// there, since a gtest ASSERT cannot be used in a function that returns a value; the tests check
// the pointer instead.
class SalesInvoicePrintFlow : public StartupFlow
{
protected:
    // A fatal failure inside a helper returns from that helper alone, so each step is wrapped to
    // stop the sign-in at the step that broke.
    void signIn()
    {
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
        typePin(str("2222"));
        ASSERT_TRUE(waitUntil([&] { return landedAs(str("Aziz")); }, 20s))
            << pinStatus().toStdString();
    }

    // Finds the tile by its label in the home page's language and runs its tap handler directly,
    // so the test doesn't depend on where the tile stands or whether it is scrolled into view.
    SalesInvoicesScreen *openWholesale()
    {
        auto *home = qobject_cast<CabinetScreen *>(top());
        if (!home)
            return nullptr;
        // Builds the tiles again before they are searched; a tile pointer taken earlier must not
        // be kept across this call.
        home->rebuild();
        const GroupTile *tile = nullptr;
        for (const TileGroup &g : home->shownGroups())
            for (const GroupTile &t : g.tiles)
                if (t.label == salesInvoicesL(home).wholesale)
                    tile = &t;
        if (!tile)
            return nullptr;
        tile->onTap();
        SalesInvoicesScreen *screen = nullptr;
        // Being on top isn't enough, as the rows arrive later: the list must be loaded and idle
        // before a row can be tapped. The pointer is set again at each poll, so it is null while
        // another page is on top.
        waitUntil(
            [&] {
                screen = qobject_cast<SalesInvoicesScreen *>(top());
                return screen && screen->list()->phase() == OfficeListState::Phase::Loaded
                       && !screen->list()->working();
            },
            20s);
        settleWidgets();
        return screen;
    }

    // Taps the middle of the first row and waits for the invoice itself, because the action
    // buttons depend on its status.
    SalesInvoiceDetailScreen *openFirstRow(SalesInvoicesScreen *list)
    {
        OfficeListView *view = list->page()->listView();
        tapWidget(view, view->rowRect(0).center());
        SalesInvoiceDetailScreen *detail = nullptr;
        waitUntil(
            [&] {
                detail = qobject_cast<SalesInvoiceDetailScreen *>(top());
                return detail && detail->state()->invoice() && !detail->state()->busy();
            },
            20s);
        settleWidgets();
        return detail;
    }

    // Gives an empty string both without a toast host and without a current toast, so it can be
    // polled while pages change.
    QString toastText() const
    {
        ToastHost *toasts = ToastHost::of(top());
        return toasts && toasts->current() ? toasts->current()->message() : QString();
    }

    // Print, then the choice of that name in the dialog.
    void printTo(SalesInvoiceDetailScreen *detail, const char *choice)
    {
        // The dialog opens after the tap, so its row is looked up by object name until it appears.
        // The wait keeps the pointer it found.
        tapWidget(detail->actionButton(DetailAction::Print));
        QWidget *row = nullptr;
        ASSERT_TRUE(
            waitUntil([&] { return (row = inModal<QWidget>(str(choice))) != nullptr; }, 5s));
        settleWidgets();
        tapWidget(row);
        // Waits for the dialog to close, not for the printing, which goes on afterwards; callers
        // wait for the document or the toast themselves.
        ASSERT_TRUE(waitUntil([&] { return topModal() == nullptr; }, 5s));
    }
};

} // namespace

TEST_F(SalesInvoicePrintFlow, AReturnPrintsOnBothFormsThenTheInvoiceIsCancelled)
{
    // The host and port are stored before signIn() starts the program, and the port comes from the
    // listening fake printer, so no fixed port is needed.
    test::FakeTcpPrinter printer;
    plugins.preferences->setString(str("tovu.printer.host"), str("127.0.0.1"));
    plugins.preferences->setInt(str("tovu.printer.port"), printer.listen());
    ASSERT_NO_FATAL_FAILURE(signIn());
    SalesInvoicesScreen *list = openWholesale();
    ASSERT_NE(list, nullptr);
    SalesInvoiceDetailScreen *detail = openFirstRow(list);
    ASSERT_NE(detail, nullptr);
    const SalesInvoicesL &t = salesInvoicesL(detail);

    // Record return: 10 of the 40 samsa.
    tapWidget(detail->actionButton(DetailAction::RecordReturn));
    ASSERT_TRUE(waitUntil(
        [&] { return detail->returnEditor() && detail->returnEditor()->isVisible(); }, 5s));
    settleWidgets();
    // Typing inserts at the cursor, so a prefilled value is selected first and replaced.
    detail->returnEditor()->selectAll();
    typeInto(detail->returnEditor(), str("10"));
    tapWidget(detail->actionButton(DetailAction::SaveReturn));
    // The toast marks the server's answer; return mode is waited for on its own before the stored
    // data is read.
    ASSERT_TRUE(waitUntil([&] { return toastText() == t.returnSaved; }, 20s))
        << toastText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !detail->state()->returnMode(); }, 5s));
    const auto &stored = server.state().at("office").at("sales-invoices").at(0);
    EXPECT_EQ(stored.at("lines").at(0).at("returnedQuantity").to_number<double>(), 10);
    settleWidgets();
    EXPECT_EQ(detail->linesView()->cellText(0, 2), formatQty(10));

    // Back: the list loads again and the row tells what came back.
    detail->findChild<OfficeFooterBar *>()->backButton()->click();
    // The same list object must be on top again and idle. An empty list gives an empty record from
    // value(0), and contains() is asked before at(), which would throw on a missing field.
    ASSERT_TRUE(waitUntil(
        [&] {
            return top() == list && !list->list()->working()
                   && list->list()->rows().value(0).contains("returned")
                   && list->list()->rows().value(0).at("returned").to_number<double>() > 0;
        },
        20s));
    settleWidgets();
    // The 10 pieces returned come to 90000, so 9000 each. The 30 that were kept make 270000, the
    // amount looked for on the slip below.
    const QString note = list->page()->model()->note(0, 1);
    EXPECT_TRUE(note.contains(t.returnedTotal + QLatin1Char(' ') + salesinvoices::money(90000)))
        << note.toStdString();

    // Open it again; A4 goes to the print plug-in as one PDF named after the invoice.
    detail = openFirstRow(list);
    // Going back closed the earlier page, so the pointer has to be taken anew.
    ASSERT_NE(detail, nullptr);
    ASSERT_NO_FATAL_FAILURE(printTo(detail, "siPrintA4"));
    ASSERT_TRUE(waitUntil([&] { return plugins.printing->documents.size() == 1; }, 20s));
    EXPECT_TRUE(plugins.printing->documents.first().startsWith("%PDF"));
    EXPECT_EQ(plugins.printing->jobNames.first(), t.invoice + str(" 1"));

    // The receipt printer gets the slip.
    ASSERT_NO_FATAL_FAILURE(printTo(detail, "siPrintReceipt"));
    ASSERT_TRUE(waitUntil([&] { return printer.documents().size() == 1; }, 20s));
    // The printer receives control codes as well as text, so the bytes are turned into plain lines
    // before the search.
    const QString slip = standin::escposToText(printer.documents().first()).join(u'\n');
    EXPECT_TRUE(slip.contains(fmt(t.invoiceNumber, {{str("n"), str("1")}}))) << slip.toStdString();
    EXPECT_TRUE(slip.contains(salesinvoices::money(270000))) << slip.toStdString();
    // The toast of the saved return may still be showing, so it is accepted; a failed print would
    // have put its own message there.
    EXPECT_TRUE(toastText().isEmpty() || toastText() == t.returnSaved);

    // Cancel: asked, then the list shows the amount struck through.
    tapWidget(detail->actionButton(DetailAction::Cancel));
    QWidget *confirm = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (confirm = inModal<QWidget>(str("tovuConfirmOk"))) != nullptr; }, 5s));
    settleWidgets();
    tapWidget(confirm);
    ASSERT_TRUE(waitUntil(
        [&] {
            // A successful cancel closes the page by itself, so detail must not be used after this
            // wait.
            return top() == list && !list->list()->working()
                   && salesinvoices::isCancelled(list->list()->rows().value(0));
        },
        20s));
    EXPECT_EQ(stored.at("status"), "cancelled");
    OfficeListModel *model = list->page()->model();
    const auto &struck = model->column(2).struck;
    // The column's rule may be unset, and calling an empty function would throw, so it is checked
    // before it is asked about the record.
    ASSERT_TRUE(struck);
    EXPECT_TRUE(struck(model->record(0))) << "the amount is struck through";
}

TEST_F(SalesInvoicePrintFlow, WithoutAPrinterItsMessageIsTheToast)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    SalesInvoicesScreen *list = openWholesale();
    ASSERT_NE(list, nullptr);
    SalesInvoiceDetailScreen *detail = openFirstRow(list);
    ASSERT_NE(detail, nullptr);
    ASSERT_NO_FATAL_FAILURE(printTo(detail, "siPrintReceipt"));
    // Nothing was saved in this flow, so the first toast to appear is the one from printing.
    ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }, 20s));
    EXPECT_EQ(toastText(), ReceiptPrinter::notConfiguredMessage());
    EXPECT_EQ(top(), detail) << "printing leaves the page as it was";
}
