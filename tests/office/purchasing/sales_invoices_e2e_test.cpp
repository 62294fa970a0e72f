// Wholesale through the real root view against the in-process stand-in: the manager's PIN, the
// office home's Buyers tile (a shop added), then Wholesale → Add: that shop, an item, quantity 10,
// Ship; the toast names the new invoice, the list shows it with the amount due and the stand-in
// holds it once.

#include "startup/startup_fixture.h"

#include "buyers_screen.h"
#include "i18n/sales_invoices_l10n.h"
#include "kit_widgets.h"
#include "new_sales_invoice_screen.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "sales_invoices_screen.h"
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

const QString InvoicesRoute = QStringLiteral("/api/pos/:locationId/sales-invoices");

// Sends a press and a release per character straight to the widget, so its own key handling runs
// as it would for a person and focus is not required. The key code is 0 and only the text carries
// the character. Nothing is cleared first, so text already in the field stays.
void typeInto(QWidget *field, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
    }
}

class SalesInvoicesFlow : public StartupFlow
{
protected:
    // Looks in the topmost modal only, and among its descendants. The result is null both when no
    // modal is open and when the open one holds no such widget, so the same call serves to wait
    // for a dialog to open and to close. The default name matches a widget of any name.
    template<typename W>
    W *inModal(const QString &name = {}) const
    {
        QWidget *layer = root->navigator()->topModal();
        return layer ? layer->findChild<W *>(name) : nullptr;
    }

    // An ASSERT here leaves only this function, so the calls inside it and the call in the test
    // are wrapped in ASSERT_NO_FATAL_FAILURE to stop the whole test. The PIN comes last because it
    // is typed only after the program runs and the venue is paired.
    void signIn()
    {
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
        typePin(str("2222"));
        ASSERT_TRUE(waitUntil([&] { return landedAs(str("Aziz")); }, 20s))
            << pinStatus().toStdString();
    }

    // Taps the home's tile of that label and waits for its list.
    template<typename Screen>
    Screen *openTile(QString SalesInvoicesL::*label)
    {
        // The home has to be the top page already; from any other page the result is null and
        // nothing is tapped.
        auto *home = qobject_cast<CabinetScreen *>(top());
        if (!home)
            return nullptr;
        // Comes before the search because the tile found below is kept as a pointer into the
        // groups, which a later rebuild could replace.
        home->rebuild();
        const GroupTile *tile = nullptr;
        // The label is read through the member pointer in the home's current language, so callers
        // name a tile without fixing its text.
        for (const TileGroup &g : home->shownGroups())
            for (const GroupTile &t : g.tiles)
                if (t.label == salesInvoicesL(home).*label)
                    tile = &t;
        if (!tile)
            return nullptr;
        tile->onTap();
        Screen *screen = nullptr;
        // The top page is looked up again on each poll, as the tap may bring the screen up later.
        // A loaded list that is still working does not count as ready.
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

    // Opens the picker and takes its option of that label.
    bool pickOption(QWidget *picker, const QString &label)
    {
        tapWidget(picker);
        QListView *options = nullptr;
        if (!waitUntil([&] { return (options = inModal<QListView>()) != nullptr; }, 5s)) {
            ADD_FAILURE() << "the picker did not open";
            return false;
        }
        settleWidgets();
        // The label must equal the option's whole text; a prefix is not enough.
        for (int r = 0; r < options->model()->rowCount(); ++r) {
            const QModelIndex i = options->model()->index(r, 0);
            if (options->model()->data(i).toString() == label) {
                // The view's signal is emitted directly, so an option scrolled out of sight can be
                // taken too. The pick counts as done once the list has left the top modal.
                emit options->clicked(i);
                return waitUntil([&] { return inModal<QListView>() == nullptr; }, 5s);
            }
        }
        QStringList offered;
        for (int r = 0; r < options->model()->rowCount(); ++r)
            offered << options->model()->data(options->model()->index(r, 0)).toString();
        ADD_FAILURE() << "not offered: " << label.toStdString() << " among "
                      << offered.join(QStringLiteral(" | ")).toStdString();
        return false;
    }

    boost::json::array &stored(const char *path)
    {
        return server.state().at("office").at(path).as_array();
    }
};

} // namespace

TEST_F(SalesInvoicesFlow, ABuyerIsAddedAndAnInvoiceToItIsShippedOnce)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    auto *buyers = openTile<BuyersScreen>(&SalesInvoicesL::buyers);
    ASSERT_NE(buyers, nullptr);
    // Counted before the change, so the later check holds whatever number of buyers was seeded.
    const qsizetype buyersBefore = stored("buyers").size();
    buyers->page()->createButton()->click();
    BuyerForm *form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = inModal<BuyerForm>()) != nullptr; }, 5s));
    settleWidgets();
    // The spaces around the name are deliberate: the list row and the stored invoice are both
    // expected to hold "Corner shop" without them.
    typeInto(form->nameField(), str("  Corner shop "));
    typeInto(form->addressField(), str("Chilonzor 9"));
    tapWidget(form->saveButton());
    // Three things must hold together: the dialog is gone, the list has stopped working and a row
    // carries the new name. The list view may be null in between, which the loop condition allows
    // for.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (inModal<BuyerForm>() || buyers->list()->working())
                return false;
            OfficeListView *rows = buyers->page()->listView();
            for (int r = 0; rows && r < rows->rowCount(); ++r)
                if (rows->cellText(r, 0) == str("Corner shop"))
                    return true;
            return false;
        },
        20s));
    // Has to stop the test on failure, since back() is the new buyer only if exactly one was
    // added.
    ASSERT_EQ(stored("buyers").size(), buyersBefore + 1);
    EXPECT_EQ(stored("buyers").back().at("address"), "Chilonzor 9");

    // Back to the home, then the invoices.
    buyers->page()->findChild<OfficeFooterBar *>()->backButton()->click();
    // openTile needs the home on top, so the return is awaited before the next tile.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<CabinetScreen *>(top()) != nullptr; }, 5s));
    auto *invoices = openTile<SalesInvoicesScreen>(&SalesInvoicesL::wholesale);
    ASSERT_NE(invoices, nullptr);
    ASSERT_EQ(invoices->list()->rows().size(), 1);
    EXPECT_FALSE(salesinvoices::shownAmountDue(*invoices->list())) << "one invoice: no total";
    const qsizetype invoicesBefore = stored("sales-invoices").size();
    invoices->page()->createButton()->click();
    NewSalesInvoiceScreen *body = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Until the form is the top page the cast gives null, hence the check on body. The
            // item picker is awaited as well because it is missing until the form data has
            // arrived.
            body = salesInvoiceBody(qobject_cast<OfficeFormPage *>(top()));
            return body && body->state()->hasFormData() && body->itemPicker();
        },
        20s));
    settleWidgets();
    auto *page = qobject_cast<OfficeFormPage *>(top());
    EXPECT_EQ(page->saveButton()->label(), str("Ship"));

    ASSERT_TRUE(pickOption(body->buyerPicker(), str("Corner shop")));
    ASSERT_TRUE(waitUntil([&] { return body->state()->buyerId().has_value(); }, 5s));
    const QString samsa = body->state()->items().isEmpty()
                              ? QString()
                              : json::qstr(body->state()->items().first().at("name").as_string());
    QString itemLabel;
    // Matched by prefix, so the option's label may hold more than the item's name. pickOption then
    // gets the full label.
    for (const auto &[value, label] : body->state()->itemOptions())
        if (label.startsWith(samsa))
            itemLabel = label;
    ASSERT_TRUE(pickOption(body->itemPicker(), itemLabel));
    ASSERT_TRUE(waitUntil([&] { return body->quantityField(0) != nullptr; }, 5s));
    settleWidgets();
    typeInto(body->quantityField(0), str("10"));
    // The state holds the quantity right after the keys, without the field losing focus.
    EXPECT_EQ(body->state()->lines().at(0).quantity, str("10"));

    // The counter is cumulative, so it is read just before the click and compared with one more
    // afterwards.
    const int posts = server.http().countRequests(str("POST"), InvoicesRoute);
    page->saveButton()->click();
    // Reached through the list screen, which is the page left on top once the form has closed.
    ToastHost *toasts = ToastHost::of(invoices);
    ASSERT_NE(toasts, nullptr);
    ASSERT_TRUE(waitUntil(
        [&] {
            return toasts->current() && toasts->current()->message() == str("Invoice No. 2 posted");
        },
        20s));
    ASSERT_TRUE(waitUntil(
        [&] {
            return qobject_cast<SalesInvoicesScreen *>(top()) && !invoices->list()->working()
                   && invoices->list()->rows().size() == 2;
        },
        20s))
        << "the list loads again";
    settleWidgets();
    // Together with the stored count this shows that one click made one request and one invoice.
    EXPECT_EQ(server.http().countRequests(str("POST"), InvoicesRoute), posts + 1);
    ASSERT_EQ(stored("sales-invoices").size(), invoicesBefore + 1);
    const object &invoice = stored("sales-invoices").back().as_object();
    EXPECT_EQ(invoice.at("buyerName"), "Corner shop");
    EXPECT_EQ(invoice.at("status"), "posted");
    EXPECT_EQ(invoice.at("lines").as_array().size(), 1u);
    EXPECT_EQ(invoice.at("lines").at(0).at("quantity").to_number<double>(), 10);
    const std::optional<double> due = salesinvoices::shownAmountDue(*invoices->list());
    ASSERT_TRUE(due);
    EXPECT_DOUBLE_EQ(*due, 360000 + invoice.at("total").to_number<double>());
    auto *dueText = invoices->page()->findChild<KitText *>(str("salesInvoicesAmountDue"));
    ASSERT_NE(dueText, nullptr);
    EXPECT_TRUE(dueText->isVisibleTo(invoices));
    EXPECT_EQ(dueText->text(), salesinvoices::money(*due));
}
