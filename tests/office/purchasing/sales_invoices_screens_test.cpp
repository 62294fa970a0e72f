// The buyers, sales invoices and invoice form screens on widgets against the in-process stand-in:
// what the form shows for refused or malformed data and a refused write, the ship date's range, a
// language switch on the built list and form, and pictures in Russian and Arabic (wide, and the
// form below 840 px) under the test artifacts, checked for what a person must see.

#include "api/api_test_fixture.h"

#include "buyers_screen.h"
#include "i18n/general_l10n.h"
#include "i18n/sales_invoices_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "new_sales_invoice_screen.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "office_render.h"
#include "sales_invoice_detail_screen.h"
#include "sales_invoices_api.h"
#include "sales_invoices_screen.h"
#include "screen_host.h"
#include "tovu_toast.h"
#include "widget_taps.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::object;

namespace {

// One GET pattern covers several reads here: a fault on it hits the form data, and the request
// counter finds the reading of a single invoice under it as well.
const QString InvoicesRoute = QStringLiteral("/api/pos/:locationId/sales-invoices");

// Decodes UTF-8, which the Cyrillic literals in these tests depend on.
QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// Handed straight to the screens, so these tests need no sign-in. The id "u-head" is also the one
// passed when invoices are created or cancelled through the API.
RosterUser manager()
{
    RosterUser u;
    u.id = qs("u-head");
    u.name = qs("Sevara");
    u.role = qs("manager");
    u.permissions << qs("stock.manage");
    return u;
}

// The stand-in's seeded invoice as the detail page would hand it over.
object seededInvoice()
{
    // One line of 40 at 9000, so 360000 in all. The same object serves as an edit or as a repeat,
    // depending on the flag passed to openForm.
    return boost::json::parse(R"({"id":"si-1","number":1,"buyer":{"id":"buy-1"},
        "date":"2026-03-05","note":"Задний двор",
        "lines":[{"productId":"p-samsa","quantity":40,"unitPrice":9000}]})")
        .as_object();
}

// Collects the non-empty KitText descendants that would be visible if the root were shown, so a
// text inside a hidden part is left out. What is typed into input fields is not gathered.
QStringList shownTexts(const QWidget *root)
{
    QStringList out;
    for (const KitText *t : root->findChildren<KitText *>())
        if (t->isVisibleTo(root) && !t->text().isEmpty())
            out << t->text();
    return out;
}

class SalesInvoiceScreens : public ApiFixture
{
protected:
    TovuApi api() const { return TovuApi(server.locationId()); }

    template<typename Screen>
    Screen *openList(ScreenHost &host, Screen *screen)
    {
        // A plain page goes underneath first, so the screen is pushed on top of something and
        // going back has a page to return to.
        host.show(new QWidget);
        host.navigator()->pushPage(screen);
        // Loaded alone is not enough: the tests use the list view at once, so it must exist and no
        // work may be running. A timeout is recorded as a failure, but the screen is still
        // returned.
        EXPECT_TRUE(waitUntil([&] {
            return screen->list()->phase() == OfficeListState::Phase::Loaded
                   && screen->page()->listView() && !screen->list()->working();
        }));
        settleWidgets();
        return screen;
    }

    // The form pushed on a fresh host; waits for the form-data answer.
    NewSalesInvoiceScreen *openForm(ScreenHost &host, std::optional<object> invoice, bool edit)
    {
        host.show(new QWidget);
        OfficeFormPage *page = makeSalesInvoicePage(api(), manager(), std::move(invoice), edit);
        host.navigator()->pushPage(page);
        NewSalesInvoiceScreen *body = salesInvoiceBody(page);
        // Either outcome ends the wait, form data or a load error, so the tests of bad answers do
        // not have to run into the timeout.
        EXPECT_TRUE(waitUntil(
            [&] { return body->state()->hasFormData() || !body->state()->loadError().isEmpty(); }));
        settle();
        return body;
    }

    // Climbs the parents starting at the widget itself and gives null if no form page is among
    // them. The body must already sit in its page.
    static OfficeFormPage *pageOf(QWidget *body)
    {
        for (QWidget *w = body; w; w = w->parentWidget())
            if (auto *p = qobject_cast<OfficeFormPage *>(w))
                return p;
        return nullptr;
    }
};

} // namespace

// ---- bad input ----------------------------------------------------------------------------------

TEST_F(SalesInvoiceScreens, FormDataThatCannotBeUsedShowsItsTextAndKeepsShipOff)
{
    // Only the refusal brings a text of its own, which is shown as sent. An answer without items,
    // a 503 without a body and JSON cut off in the middle all end in the same general text.
    const struct
    {
        const char *label;
        standin::Fault fault;
        const char *text;
    } cases[] = {
        {"refused",
         {.status = 403, .body = QByteArray(R"({"error":"Склад закрыт"})")},
         "Склад закрыт"},
        {"no items", {.body = QByteArray(R"({"buyers":[]})")}, "No connection to the server"},
        {"a server error", {.status = 503}, "No connection to the server"},
        {"not JSON", {.body = QByteArray("{\"items\":[")}, "No connection to the server"},
    };
    for (const auto &c : cases) {
        // Set before the form opens, because the form reads its data on opening.
        server.http().setFault(qs("GET"), InvoicesRoute, c.fault);
        ScreenHost host({.size = {1280, 800}, .language = qs("en")});
        NewSalesInvoiceScreen *body = openForm(host, std::nullopt, false);
        EXPECT_EQ(body->state()->loadError(), qs(c.text)) << c.label;
        EXPECT_TRUE(body->loadErrorLabel()->isVisibleTo(body)) << c.label;
        EXPECT_EQ(body->loadErrorLabel()->text(), qs(c.text)) << c.label;
        EXPECT_FALSE(pageOf(body)->saveButton()->isButtonEnabled()) << c.label;
        EXPECT_EQ(body->itemPicker(), nullptr) << c.label << ": the add row keeps loading";
        EXPECT_TRUE(shownTexts(body).contains(qs("Loading…"))) << c.label;
        server.http().clearFaults();
    }
}

TEST_F(SalesInvoiceScreens, ARefusedShipShowsTheServersTextAndKeepsTheForm)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    // An invoice with edit off is a repeat: the form is filled from it but ships as a new invoice.
    // That makes it ready to send without typing anything.
    NewSalesInvoiceScreen *body = openForm(host, seededInvoice(), false);
    ASSERT_TRUE(body->state()->hasFormData());
    ASSERT_EQ(body->state()->lines().size(), 1);
    OfficeFormPage *page = pageOf(body);
    EXPECT_TRUE(page->saveButton()->isButtonEnabled());
    // The whole form as one value, compared after the refusal to show that nothing entered was
    // lost.
    const QVariant typed = body->state()->snapshot();
    // Applies to POST only and is set after opening, so the form data still loads normally.
    server.http().setFault(qs("POST"),
                           InvoicesRoute,
                           {.status = 409, .body = QByteArray(R"({"error":"Мало товара"})")});
    page->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        ToastHost *toasts = host.toasts();
        return toasts->current() && toasts->current()->message() == qs("Мало товара");
    }));
    // The toast may appear before the saving flag drops, and the button is checked only after
    // that.
    ASSERT_TRUE(waitUntil([&] { return !body->state()->saving(); }));
    EXPECT_EQ(host.navigator()->topPage(), page) << "the form stays";
    EXPECT_EQ(body->state()->snapshot(), typed) << "everything entered stays";
    EXPECT_TRUE(page->saveButton()->isButtonEnabled()) << "it can be sent again";
    // The seeded invoice is still the only one, so the refused one was not stored.
    EXPECT_EQ(server.state().at("office").at("sales-invoices").as_array().size(), 1u);
}

TEST_F(SalesInvoiceScreens, WithoutBuyersTheFormSaysWhereToAddOne)
{
    // The answer has items but no "buyers" key at all. That counts as having no buyers and the
    // form still opens, whereas missing items are a load error.
    server.http().setFault(
        qs("GET"),
        InvoicesRoute,
        {.body = QByteArray(R"({"items":[{"id":"p-samsa","name":"Samsa","price":9000}]})")});
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    NewSalesInvoiceScreen *body = openForm(host, std::nullopt, false);
    ASSERT_NE(body->noBuyersLabel(), nullptr);
    EXPECT_EQ(body->noBuyersLabel()->text(), qs("Add a buyer first in Buyers"));
    EXPECT_EQ(body->buyerPicker(), nullptr);
    // Called directly rather than through the button, so the form's own check is what answers. It
    // reports the missing buyer first although no item has been added either.
    test::await(body->submit());
    settle();
    EXPECT_EQ(body->problemLabel()->text(), qs("Pick a buyer"));
    EXPECT_TRUE(body->problemLabel()->isVisibleTo(body));
}

TEST_F(SalesInvoiceScreens, TheShipDateIsPickedWithinLastAndNextYear)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    NewSalesInvoiceScreen *body = openForm(host, seededInvoice(), true);
    QDate initial, first, last;
    // The stub picker below captures this by reference, so changing it later changes what the next
    // pick returns.
    std::optional<QDate> answer = QDate(2026, 2, 28);
    // Replaces the real dialog: it records the three dates it is given and answers at once, so the
    // awaited pick ends without anyone tapping.
    body->setDatePicker(
        [&](QWidget *, QDate i, QDate f, QDate l) -> QCoro::Task<std::optional<QDate>> {
            initial = i, first = f, last = l;
            co_return answer;
        });
    test::await(body->pickShipDate());
    // The range runs from 1 January of last year to 1 January of next year. In 2026 that is
    // 2025-01-01 to 2027-01-01, both taken from the current date so the test does not age.
    const int year = QDate::currentDate().year();
    EXPECT_EQ(first, QDate(year - 1, 1, 1));
    EXPECT_EQ(last, QDate(year + 1, 1, 1));
    // The stored day is clamped for the same reason. Run in 2028, the range starts at 2027-01-01,
    // and the picker would open there instead of on 2026-03-05.
    EXPECT_EQ(initial, std::clamp(QDate(2026, 3, 5), first, last)) << "starts at the stored day";
    // The state keeps the day as year-month-day while the field shows it as day.month.year.
    EXPECT_EQ(body->state()->dateKey(), qs("2026-02-28"));
    EXPECT_EQ(body->dateField()->value(), qs("28.02.2026"));
    answer = std::nullopt;
    test::await(body->pickShipDate());
    EXPECT_EQ(body->state()->dateKey(), qs("2026-02-28")) << "a dismissed picker changes nothing";
}

TEST_F(SalesInvoiceScreens, AnEditOrRepeatCountsAsChangedOnceItsDataArrived)
{
    // First the repeat, then the edit. Nothing is typed in either, so the guard is dirty from the
    // filled-in data alone.
    for (const bool edit : {false, true}) {
        ScreenHost host({.size = {1280, 800}, .language = qs("en")});
        NewSalesInvoiceScreen *body = openForm(host, seededInvoice(), edit);
        ASSERT_TRUE(body->state()->hasFormData());
        EXPECT_TRUE(pageOf(body)->guard()->isDirty()) << (edit ? "edit" : "repeat");
        pageOf(body)->back();
        // Going back does not leave at once: a modal opens over the form and the form remains the
        // top page.
        EXPECT_TRUE(waitUntil([&] { return host.navigator()->topModal() != nullptr; }))
            << "leaving asks about the changes";
        EXPECT_EQ(host.navigator()->topPage(), pageOf(body));
    }
    // The opposite case, without which a guard that is dirty from the start would pass the loop
    // above.
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    NewSalesInvoiceScreen *fresh = openForm(host, std::nullopt, false);
    EXPECT_FALSE(pageOf(fresh)->guard()->isDirty()) << "a new form left untouched";
}

TEST_F(SalesInvoiceScreens, AnItemPickedAgainFocusesItsLineAndProblemsMarkTheQuantity)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    NewSalesInvoiceScreen *body = openForm(host, std::nullopt, false);
    const QString samsa = qs("p-samsa");
    // Picks by product id and so skips the option list. The line's field is awaited because it is
    // not there immediately.
    body->pickItem(samsa);
    ASSERT_TRUE(waitUntil([&] { return body->quantityField(0) != nullptr; }));
    // Focus is moved away first; otherwise the quantity field might simply have kept it and the
    // second pick would prove nothing.
    body->commentField()->setFocus();
    body->pickItem(samsa);
    ASSERT_TRUE(waitUntil([&] { return body->quantityField(0)->hasFocus(); }));
    EXPECT_EQ(body->state()->lines().size(), 1);
    EXPECT_TRUE(body->quantityField(0)->styleSheet().isEmpty());
    // No buyer is chosen and the quantity is empty. The label names just the buyer, yet the
    // quantity is marked too, so the check does not stop at the first problem.
    test::await(body->submit());
    settle();
    EXPECT_EQ(body->problemLabel()->text(), qs("Pick a buyer"));
    EXPECT_TRUE(body->quantityField(0)->styleSheet().contains(qs("border"))) << "marked red";
    // Changing the text clears the mark right away, without another submit.
    body->quantityField(0)->setText(qs("2"));
    EXPECT_TRUE(body->quantityField(0)->styleSheet().isEmpty());
}

TEST_F(SalesInvoiceScreens, ARowOpensItsInvoiceAndBackWithoutAChangeDoesNotReload)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    auto *list = openList(host, new SalesInvoicesScreen(api(), manager(), qs("Wholesale")));
    // Read after the list has loaded, so its own reading is already in the count.
    const int reads = server.http().countRequests(qs("GET"), InvoicesRoute);
    OfficeListView *view = list->page()->listView();
    tapWidget(view, view->rowRect(0).center());
    SalesInvoiceDetailScreen *detail = nullptr;
    // The page alone is not enough, since its title needs the invoice that arrives later.
    ASSERT_TRUE(waitUntil([&] {
        detail = qobject_cast<SalesInvoiceDetailScreen *>(host.navigator()->topPage());
        return detail && detail->state()->invoice();
    }));
    EXPECT_EQ(detail->state()->id(), qs("si-1"));
    settle();
    EXPECT_EQ(detail->titleText(), qs("Invoice No. 1"));
    detail->findChild<OfficeFooterBar *>()->backButton()->click();
    ASSERT_TRUE(waitUntil([&] { return host.navigator()->topPage() == list; }));
    settle();
    // The invoice's own read only: the list is not read again.
    EXPECT_EQ(server.http().countRequests(qs("GET"), InvoicesRoute), reads + 1);
}

// ---- language -----------------------------------------------------------------------------------

TEST_F(SalesInvoiceScreens, ALanguageSwitchReachesTheBuiltListAndForm)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    auto *list = openList(host, new SalesInvoicesScreen(api(), manager(), qs("Wholesale")));
    const SalesInvoicesL &en = salesInvoicesL(qs("en"));
    const SalesInvoicesL &ru = salesInvoicesL(qs("ru"));
    // The badge text comes from the model, so this checks that the rows already built are
    // translated and not only the captions around them.
    EXPECT_EQ(list->page()->model()->badge(0)->text, en.posted);
    host.setLanguage(qs("ru"));
    settle();
    ASSERT_TRUE(waitUntil([&] { return list->page()->model()->badge(0)->text == ru.posted; }));
    EXPECT_EQ(list->page()->createButton()->label(), generalL(qs("ru")).add);

    // A second host starting in English, so the form is built in one language and then switched,
    // as the list was.
    ScreenHost formHost({.size = {1280, 800}, .language = qs("en")});
    NewSalesInvoiceScreen *body = openForm(formHost, seededInvoice(), true);
    OfficeFormPage *page = pageOf(body);
    EXPECT_EQ(page->saveButton()->label(), en.save);
    formHost.setLanguage(qs("ru"));
    settle();
    const QStringList texts = shownTexts(page);
    // The English texts must be gone as well as the Russian ones present; a caption left behind
    // next to its translation would otherwise go unnoticed.
    for (const QString &english : {en.buyer, en.shipDate, en.comment, en.amountDue, en.item})
        EXPECT_FALSE(texts.contains(english)) << english.toStdString();
    for (const QString &russian : {ru.buyer, ru.shipDate, ru.comment, ru.amountDue})
        EXPECT_TRUE(texts.contains(russian)) << russian.toStdString();
    // The number is put into the translated pattern, so the title is checked as a whole sentence
    // with its "1" in place.
    EXPECT_TRUE(texts.contains(fmt(ru.invoiceNumber, {{qs("n"), qs("1")}})));
    EXPECT_EQ(page->saveButton()->label(), ru.save);
}

// ---- pictures -----------------------------------------------------------------------------------

class SalesInvoiceRender : public SalesInvoiceScreens,
                           public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    // Grabs the whole window once it has settled and saves it by picture and language, for example
    // sales_invoices_buyers_ru.png. The image is returned for the ink checks even if saving
    // failed, which is recorded as a failure.
    QImage shot(ScreenHost &host, const char *name)
    {
        settle();
        QDir().mkpath(artifactsDir());
        const QImage image = host.window()->grab().toImage();
        EXPECT_TRUE(image.save(
            artifactsDir()
            + QStringLiteral("/sales_invoices_%1_%2.png").arg(qs(name), qs(GetParam().code))));
        return image;
    }

    // The widget's whole area, in window coordinates, must lie within the window, so one cut off
    // at an edge fails in either direction of writing.
    static bool inside(const QWidget *w, const QWidget *window)
    {
        return window->rect().contains(areaOf(w, window));
    }

    // Language and direction both come from the parameter, so a test states only the size it
    // needs.
    ScreenHost::Options options(QSize size = {1280, 800}) const
    {
        return {.size = size, .language = qs(GetParam().code), .direction = GetParam().direction};
    }
};

TEST_P(SalesInvoiceRender, TheBuyersListAndDialog)
{
    ScreenHost host(options());
    auto *screen = openList(host, new BuyersScreen(api(), manager(), qs("Buyers")));
    OfficeListView *view = screen->page()->listView();
    const QImage list = shot(host, "buyers");
    // The two seeded buyers.
    EXPECT_EQ(view->paintedRows(), 2);
    EXPECT_GT(ink(list, view, host.window()), 800) << "names and addresses are painted";
    // Address and phone are joined into one line with a dot between them.
    EXPECT_EQ(screen->page()->model()->subline(0), qs("ул. Навои, 5 · +998 71 150 20 30"));

    tapWidget(view, view->rowRect(0).center());
    BuyerForm *form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = host.inModal<BuyerForm>()) != nullptr; }));
    settle();
    const QImage dialog = shot(host, "buyer_dialog");
    const SalesInvoicesL &t = salesInvoicesL(form);
    // Read from the whole modal and not from the form, so a title placed outside the form is found
    // too.
    const QStringList texts = shownTexts(host.navigator()->topModal());
    for (const QString &caption : {t.shopName, t.phone, t.address, t.note, t.buyerTitle})
        EXPECT_TRUE(texts.contains(caption)) << caption.toStdString();
    // The delete button is expected because an existing buyer was opened. The null check comes
    // first, as the geometry check uses the widget.
    for (QWidget *w : {form->saveButton(), form->deleteButton(), form->cancelButton()}) {
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(inside(w, host.window()));
    }
    EXPECT_EQ(form->nameField()->text(), qs("ООО «Бизнес Ланч»"));
    EXPECT_EQ(screen->page()->createButton()->label(), generalL(form).add)
        << "Add in the screen's language";
    EXPECT_GT(ink(dialog, form, host.window()), 1000);
}

TEST_P(SalesInvoiceRender, TheInvoicesWithACancelledOne)
{
    // The data is prepared through the API before the screen exists, so its first load already
    // shows both invoices.
    const SalesInvoicesApi invoices(api());
    test::await(invoices.createSalesInvoice(qs("buy-2"),
                                            qs("2026-03-06"),
                                            boost::json::parse(R"([{"productId":"p-samsa",
                                                "quantity":5,"unitPrice":9000}])")
                                                .as_array(),
                                            std::nullopt,
                                            qs("u-head")));
    // Cancels the seeded invoice of 360000. What remains due is the new one, 5 at 9000, which
    // makes the 45000 expected below.
    test::await(invoices.cancelSalesInvoice(qs("si-1"), qs("u-head")));
    ScreenHost host(options());
    auto *screen = openList(host, new SalesInvoicesScreen(api(), manager(), qs("Wholesale")));
    OfficeListView *view = screen->page()->listView();
    const QImage image = shot(host, "list");
    // A cancelled invoice keeps its row and is only left out of the sum.
    EXPECT_EQ(view->paintedRows(), 2);
    EXPECT_GT(ink(image, view, host.window()), 1500) << "numbers, buyers, amounts and chips";
    auto *due = screen->page()->findChild<KitText *>(qs("salesInvoicesAmountDue"));
    ASSERT_NE(due, nullptr);
    // The total is shown with two rows even though only one of them counts towards it.
    EXPECT_TRUE(due->isVisibleTo(screen));
    EXPECT_TRUE(inside(due, host.window()));
    EXPECT_EQ(due->text(), salesinvoices::money(45000)) << "the cancelled one adds nothing";
    const SalesInvoicesL &t = salesInvoicesL(screen);
    OfficeListModel *model = screen->page()->model();
    // Each badge is compared with its own record, so the test does not depend on the order of the
    // rows.
    for (int r = 0; r < model->rowCount(); ++r) {
        const bool cancelled = salesinvoices::isCancelled(model->record(r));
        EXPECT_EQ(model->badge(r)->text, cancelled ? t.cancelled : t.posted) << r;
    }
}

TEST_P(SalesInvoiceRender, TheFormNewAndEditWideAndNarrow)
{
    // The third case is 820 px wide, below the 840 px limit, and uses an edit because its filled
    // line has the most to fit in.
    const struct
    {
        const char *name;
        bool edit;
        QSize size;
    } cases[] = {
        {"form_new", false, {1280, 800}},
        {"form_edit", true, {1280, 800}},
        {"form_edit_narrow", true, {820, 900}},
    };
    for (const auto &c : cases) {
        ScreenHost host(options(c.size));
        // The optional is spelled out because a JSON object and nullopt have no common type for
        // the conditional. The invoice and the edit flag go together here; a repeat is not
        // pictured.
        NewSalesInvoiceScreen *body = openForm(
            host, c.edit ? std::optional<object>(seededInvoice()) : std::nullopt, c.edit);
        ASSERT_TRUE(body->state()->hasFormData()) << c.name;
        const QImage image = shot(host, c.name);
        const SalesInvoicesL &t = salesInvoicesL(body);
        OfficeFormPage *page = pageOf(body);
        const QStringList texts = shownTexts(page);
        // The same captions are required at both widths, so the narrow layout may move them but
        // not drop them.
        for (const QString &label : {t.buyer, t.shipDate, t.comment, t.item, t.amountDue})
            EXPECT_TRUE(texts.contains(label)) << c.name << ": " << label.toStdString();
        EXPECT_TRUE(
            texts.contains(c.edit ? fmt(t.invoiceNumber, {{qs("n"), qs("1")}}) : t.newInvoice))
            << c.name;
        EXPECT_EQ(page->saveButton()->label(), c.edit ? t.save : t.ship) << c.name;
        EXPECT_TRUE(inside(page->saveButton(), host.window())) << c.name;
        EXPECT_TRUE(inside(body->itemPicker(), host.window())) << c.name;
        EXPECT_GT(ink(image, body, host.window()), 1500) << c.name;
        if (c.edit) {
            ASSERT_NE(body->quantityField(0), nullptr) << c.name;
            EXPECT_EQ(body->quantityField(0)->text(), qs("40")) << c.name;
            EXPECT_TRUE(inside(body->quantityField(0), host.window())) << c.name;
            EXPECT_TRUE(inside(body->priceField(0), host.window())) << c.name;
            // A field squeezed to almost nothing would still lie inside the window, so its width
            // is checked separately.
            EXPECT_GE(body->quantityField(0)->width(), 40) << c.name << ": not squeezed away";
            EXPECT_EQ(body->commentField()->text(), qs("Задний двор")) << c.name;
            EXPECT_FALSE(body->amountShown(0).isEmpty()) << c.name;
        }
    }
}

// One language for each writing direction. The code also becomes the last part of the test's name,
// which tells the two runs apart.
INSTANTIATE_TEST_SUITE_P(Languages,
                         SalesInvoiceRender,
                         ::testing::Values(RenderLanguage{"ru", Qt::LeftToRight},
                                           RenderLanguage{"ar", Qt::RightToLeft}),
                         [](const auto &info) { return std::string(info.param.code); });
