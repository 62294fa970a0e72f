// The sales invoice page on widgets against the in-process stand-in: the document and its
// actions, return mode with its field over the painted lines, a refused return that keeps the
// typed values, an answer without the invoice, the print choice, the system back, a language
// switch on the built page, and pictures in Russian and Arabic (the document, return mode and
// the PDF's first page) under the test artifacts, checked for what a person must see.

#include "api/api_test_fixture.h"

#include "i18n/sales_invoices_l10n.h"
#include "keyboard_presence.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "office/sales_invoice_fixture.h"
#include "office_list_view.h"
#include "office_render.h"
#include "office_report_kit.h"
#include "printer.h"
#include "sales_invoice_detail_screen.h"
#include "sales_invoice_print.h"
#include "sales_invoices_api.h"
#include "screen_host.h"
#include "status_tag.h"
#include "tovu_toast.h"
#include "widget_taps.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPdfDocument>

using namespace tovu;
using namespace tovu::salesinvoices;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::object;

namespace {

// One pattern serves both uses below: the GET that loads an invoice and the PATCH that records a
// return. A fault is therefore told apart by its HTTP method, not by the route.
const QString InvoicesRoute = QStringLiteral("/api/pos/:locationId/sales-invoices");

// The expected texts hold Cyrillic and a middle dot, so the literals are decoded as UTF-8.
QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// An on-screen keyboard that is up or down as the test says.
class FakeKeyboard final : public KeyboardPresence::Keyboard
{
public:
    bool visible() const override { return up; }
    void hide() override { up = false; }
    void toggle() override { up = !up; }
    // The toggle is offered just while the keyboard is up, so one flag drives every answer of this
    // fake.
    bool toggleOffered() const override { return up; }
    // Tests write this directly. The fake tells nobody about the change, so each write needs a
    // notifyChanged() after it before the page can react.
    bool up = false;
};

// Keeps the order of the buttons, so comparing with a list checks the sequence as well as which
// actions are there.
QStringList labels(const QList<BarButton *> &buttons)
{
    QStringList out;
    for (const BarButton *b : buttons)
        out << b->label();
    return out;
}

class SalesInvoiceDetailScreens : public ApiFixture
{
protected:
    // Pushes the invoice page and returns once its first load has ended, with an invoice or with
    // an error, so tests of bad answers can use it too. Faults meant for that load must be set
    // before the call. The default id is the invoice the tests expect to carry number 1.
    SalesInvoiceDetailScreen *open(ScreenHost &host, const char *id = "si-1")
    {
        // A plain page lies underneath, so the invoice page has something to go back to when it
        // closes.
        host.show(new QWidget);
        auto *screen = new SalesInvoiceDetailScreen(
            TovuApi(server.locationId()), wholesaleManager(), qs(id));
        host.navigator()->pushPage(screen);
        // An EXPECT and not an ASSERT, because gtest's fatal assertions need a function returning
        // void. After a timeout the screen is still returned, and the caller's own checks fail
        // next.
        EXPECT_TRUE(waitUntil([&] {
            return (screen->state()->invoice() || screen->state()->error())
                   && !screen->state()->busy();
        }));
        settle();
        return screen;
    }

    // Gives an empty string when there is no toast host or no current toast, so it can be polled
    // inside waitUntil without null checks.
    QString toastText(ScreenHost &host)
    {
        ToastHost *toasts = host.toasts();
        return toasts && toasts->current() ? toasts->current()->message() : QString();
    }
};

// One page goes through the whole story, and the steps depend on each other: the 12 typed in
// return mode must survive the refused save, then leaving the mode, then entering it again.
TEST_F(SalesInvoiceDetailScreens, TheDocumentReturnModeAndARefusedReturn)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    SalesInvoiceDetailScreen *screen = open(host);
    const SalesInvoicesL &t = salesInvoicesL(qs("en"));
    EXPECT_EQ(screen->titleText(), qs("Invoice No. 1"));
    const QStringList texts = shownTexts(screen->body());
    for (const QString &shown : {qs("ООО «Бизнес Ланч»"),
                                 qs("05.03.2026 · Cafe Tovu, Chilanzar · Shipped by Aziz Rakhimov"),
                                 qs("ул. Навои, 5"),
                                 t.amountDue})
        EXPECT_TRUE(texts.contains(shown))
            << shown.toStdString() << " in " << texts.join(u'|').toStdString();
    EXPECT_EQ(screen->body()->findChild<QWidget *>(qs("siShippedTotal")), nullptr)
        << "nothing returned: only the amount due";
    EXPECT_NE(screen->body()->findChild<QWidget *>(qs("siAmountDue")), nullptr);
    // The list is compared whole, so an extra action, a missing one or a changed order fails here.
    EXPECT_EQ(labels(screen->shownActions()),
              (QStringList{t.print, t.recordReturn, t.edit, t.repeat, t.cancelInvoice}));
    auto *chip = screen->body()->findChild<StatusTag *>(qs("siStatus"));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->text(), t.posted);
    ASSERT_NE(screen->linesView(), nullptr);
    EXPECT_EQ(screen->linesView()->rowCount(), 1);
    // Column 2 is the returned quantity. The tests below use the same index for the cell and for
    // its rectangle.
    EXPECT_EQ(screen->linesView()->cellText(0, 2), QString()) << "nothing returned: empty cell";

    // Return mode: the field over the line's returned cell; a refused save keeps it all.
    screen->actionButton(DetailAction::RecordReturn)->click();
    // The editor may not exist right after the click, so the pointer is tested before its
    // visibility. The wait is fatal because the field is dereferenced below.
    ASSERT_TRUE(
        waitUntil([&] { return screen->returnEditor() && screen->returnEditor()->isVisible(); }));
    settle();
    // Return mode replaces the five document actions with the single save action.
    EXPECT_EQ(labels(screen->shownActions()), QStringList{t.saveReturn});
    EXPECT_TRUE(shownTexts(screen->body()).contains(t.returnHint));
    QLineEdit *field = screen->returnEditor();
    // The field's position is relative to its parent, while the cell's rectangle comes from the
    // view. The comparison holds only while both use the same origin.
    const QRect cell = screen->linesView()->cellRect(0, 2);
    EXPECT_TRUE(QRect(field->pos(), field->size()).intersects(cell)) << "over the returned cell";
    field->setText(qs("12"));
    // setText() emits textChanged but not textEdited, so the state has to pick up the value
    // without relying on textEdited.
    EXPECT_EQ(screen->state()->returnField(qs("sil-1")), qs("12"));
    EXPECT_EQ(screen->linesView()->cellText(0, 2), QString()) << "shown in the field, not under it";
    // Just one PATCH is refused. The 409 carries its reason in the error member of the JSON body.
    server.http().setFault(
        qs("PATCH"),
        InvoicesRoute,
        standin::Fault{.status = 409,
                       .body = QByteArray(R"({"error":"Возврат больше проданного"})"),
                       .times = 1});
    screen->actionButton(DetailAction::SaveReturn)->click();
    // The toast shows the server's own words, in Russian although the page is in English: the
    // message is passed on and not replaced by a text of the app.
    ASSERT_TRUE(waitUntil([&] { return toastText(host) == qs("Возврат больше проданного"); }));
    settle();
    EXPECT_TRUE(screen->state()->returnMode());
    ASSERT_NE(screen->returnEditor(), nullptr);
    EXPECT_EQ(screen->state()->returnField(qs("sil-1")), qs("12"));
    // Back leaves return mode only; entering again shows the typed value.
    screen->back();
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->returnMode(); }));
    settle();
    // The page's own back takes one step, out of return mode. The system back, tested further
    // down, closes the page even from that mode.
    EXPECT_EQ(host.navigator()->topPage(), screen);
    screen->actionButton(DetailAction::RecordReturn)->click();
    ASSERT_TRUE(
        waitUntil([&] { return screen->returnEditor() && screen->returnEditor()->isVisible(); }));
    EXPECT_EQ(screen->returnEditor()->text(), qs("12"));

    // While the on-screen keyboard is up, Save return is hidden; it comes back with it down.
    FakeKeyboard keyboard;
    // The presence object is shared, and the fake lives on this function's stack. The earlier
    // keyboard must be put back before the test returns, or a dangling pointer stays behind. For
    // that reason no fatal assertion may stand between here and the restore, since it would return
    // early.
    KeyboardPresence::Keyboard *before = KeyboardPresence::instance()->current();
    KeyboardPresence::instance()->setCurrent(&keyboard);
    keyboard.up = true;
    KeyboardPresence::instance()->notifyChanged();
    settle();
    EXPECT_TRUE(screen->shownActions().isEmpty());
    keyboard.up = false;
    KeyboardPresence::instance()->notifyChanged();
    settle();
    EXPECT_EQ(labels(screen->shownActions()), QStringList{t.saveReturn});
    KeyboardPresence::instance()->setCurrent(before);
    KeyboardPresence::instance()->notifyChanged();

    // A letter cannot be typed into the field.
    screen->returnEditor()->clear();
    // The field still held 12, hence the clear() first. Of the four characters the letter is
    // dropped, while the comma stays as the decimal separator.
    typeInto(screen->returnEditor(), qs("1a,5"));
    EXPECT_EQ(screen->returnEditor()->text(), qs("1,5"));
}

// Covers three kinds of returned quantity, zero, two and absent, and checks that moving the field
// between lines neither loses a typed value nor changes one it merely passed over.
TEST_F(SalesInvoiceDetailScreens, TheFieldMovesFromLineToLine)
{
    // A fault with status 200 works as a canned answer. It is set before open() because the page
    // loads on its own once pushed.
    server.http().setFault(
        qs("GET"),
        InvoicesRoute,
        standin::Fault{.status = 200,
                       .body = QByteArray(R"({"invoice":{"id":"si-9","number":9,"status":"posted",
            "date":"2026-03-05","buyer":{"name":"B"},"location":{"name":"L"},"total":3,
            "lines":[{"id":"a","name":"Tea","quantity":5,"unitPrice":1,"returnedQuantity":0},
                     {"id":"b","name":"Bun","quantity":5,"unitPrice":1,"returnedQuantity":2},
                     {"id":"c","name":"Jam","quantity":5,"unitPrice":1}]}})"),
                       .times = 1});
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    SalesInvoiceDetailScreen *screen = open(host, "si-9");
    ASSERT_TRUE(screen->state()->invoice());
    EXPECT_EQ(screen->linesView()->cellText(1, 2), qs("2"));
    EXPECT_EQ(screen->linesView()->cellText(2, 2), QString()) << "no returned quantity: empty";
    screen->actionButton(DetailAction::RecordReturn)->click();
    ASSERT_TRUE(
        waitUntil([&] { return screen->returnEditor() && screen->returnEditor()->isVisible(); }));
    settle();
    QLineEdit *field = screen->returnEditor();
    typeInto(field, qs("1"));
    // sendEvent() delivers the key press synchronously, so the checks that follow need no wait.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    // The pointer was taken before Enter, so this also shows that the same editor moves to the
    // next line and is filled anew: it held 1 for Tea and now shows the 2 already returned for
    // Bun.
    EXPECT_EQ(field->text(), qs("2")) << "the second line's value";
    EXPECT_EQ(screen->linesView()->cellText(0, 2), qs("1")) << "the first line's typed value";
    EXPECT_TRUE(QRect(field->pos(), field->size()).intersects(screen->linesView()->cellRect(1, 2)));
    // A tap on the third line puts the field there.
    tapWidget(screen->linesView(), screen->linesView()->rowRect(2).center());
    // Jam has no returned quantity, so the field starts empty there and not with a zero.
    EXPECT_EQ(field->text(), QString());
    EXPECT_TRUE(QRect(field->pos(), field->size()).intersects(screen->linesView()->cellRect(2, 2)));
    // Tea keeps the typed 1 after two moves, and Bun keeps its loaded 2 although the field stood
    // on it.
    EXPECT_EQ(screen->state()->returnField(qs("a")), qs("1"));
    EXPECT_EQ(screen->state()->returnField(qs("b")), qs("2"));
}

TEST_F(SalesInvoiceDetailScreens, BadAnswersThePrintChoiceAndTheSystemBack)
{
    // An answer without the invoice: the error view, no action, no crash; Try again loads.
    server.http().setFault(
        qs("GET"),
        InvoicesRoute,
        standin::Fault{.status = 200, .body = QByteArray(R"({"ok":true})"), .times = 1});
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    SalesInvoiceDetailScreen *screen = open(host);
    const SalesInvoicesL &t = salesInvoicesL(qs("en"));
    // The answer had status 200, so success of the request is not enough: without an invoice in
    // the body the load counts as failed.
    ASSERT_TRUE(screen->state()->error());
    EXPECT_TRUE(screen->shownActions().isEmpty());
    // With no invoice there is no number to show, so the title falls back to the section's name.
    EXPECT_EQ(screen->titleText(), t.wholesale);
    EXPECT_TRUE(shownTexts(screen->body()).contains(t.noConnection));
    // The error view is the body itself, not a child within it. The cast gives null for a body of
    // another type.
    auto *error = qobject_cast<OfficeLoadError *>(screen->body());
    ASSERT_NE(error, nullptr);
    ASSERT_NE(error->retryButton(), nullptr);
    tapWidget(error->retryButton());
    // The fault was good for one answer and the first load used it up, so the retry reaches the
    // normal reply.
    ASSERT_TRUE(waitUntil([&] { return screen->state()->invoice().has_value(); }));

    // Print: the 360 px dialog with A4 and the receipt printer; no printer set is told.
    settle();
    screen->actionButton(DetailAction::Print)->click();
    QWidget *choice = nullptr;
    // The assignment inside the condition is intended: each poll looks the button up again, and
    // the last result stays in choice for the tap below.
    ASSERT_TRUE(waitUntil([&] { return (choice = host.inModal<QWidget>(qs("siPrintReceipt"))); }));
    settle();
    EXPECT_NE(host.inModal<QWidget>(qs("siPrintA4")), nullptr);
    EXPECT_LE(host.navigator()->topModal()->findChild<OfficeDialogBody *>()->width(), 360);
    tapWidget(choice);
    ASSERT_TRUE(waitUntil([&] { return !toastText(host).isEmpty(); }));
    EXPECT_EQ(toastText(host), ReceiptPrinter::notConfiguredMessage());
    EXPECT_EQ(host.navigator()->topPage(), screen);

    // The system back closes the page, in return mode too.
    screen->actionButton(DetailAction::RecordReturn)->click();
    ASSERT_TRUE(waitUntil([&] { return screen->state()->returnMode(); }));
    // The page may be deleted once it is popped, so the raw pointer must not be used after this.
    // The QPointer turns null on deletion, and the wait below holds either way: the top page
    // differs from the closing page, and from null later.
    QPointer<SalesInvoiceDetailScreen> alive(screen);
    EXPECT_FALSE(test::await(host.navigator()->maybePop())) << "the page closes itself";
    ASSERT_TRUE(waitUntil([&] { return host.navigator()->topPage() != alive.data(); }));
}

TEST_F(SalesInvoiceDetailScreens, ALanguageSwitchReachesTheBuiltPage)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    SalesInvoiceDetailScreen *screen = open(host);
    const SalesInvoicesL &en = salesInvoicesL(qs("en"));
    const SalesInvoicesL &ru = salesInvoicesL(qs("ru"));
    host.setLanguage(qs("ru"));
    settle();
    // Reads the whole screen and not just its body, because the print and repeat labels belong to
    // the actions.
    const QStringList texts = shownTexts(screen);
    for (const QString &english : {en.amountDue, en.posted, en.item, en.print, en.repeat})
        EXPECT_FALSE(texts.contains(english)) << english.toStdString();
    EXPECT_TRUE(texts.contains(ru.amountDue)) << texts.join(u'|').toStdString();
    // The chip is looked up after the switch, so the check holds whether the page changes its
    // widgets in place or builds new ones.
    auto *chip = screen->body()->findChild<StatusTag *>(qs("siStatus"));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->text(), ru.posted);
    EXPECT_EQ(screen->titleText(), fmt(ru.invoiceNumber, {{qs("n"), qs("1")}}));
    EXPECT_EQ(labels(screen->shownActions()),
              (QStringList{ru.print, ru.recordReturn, ru.edit, ru.repeat, ru.cancelInvoice}));
}

// ---- pictures -----------------------------------------------------------------------------------

class SalesInvoiceDetailRender : public SalesInvoiceDetailScreens,
                                 public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    // Lets the page settle, saves a picture of the window and returns it for the pixel checks. For
    // example, the name document in Russian gives sales_invoice_document_ru.png. A failed save
    // marks the test as failed but still returns the image.
    QImage shot(ScreenHost &host, const char *name)
    {
        settle();
        QDir().mkpath(artifactsDir());
        const QImage image = host.window()->grab().toImage();
        EXPECT_TRUE(image.save(
            artifactsDir()
            + QStringLiteral("/sales_invoice_%1_%2.png").arg(qs(name), qs(GetParam().code))));
        return image;
    }

    // True only if the widget lies wholly within the window; one cut off by an edge fails.
    static bool inside(const QWidget *w, const QWidget *window)
    {
        return window->rect().contains(areaOf(w, window));
    }
};

// Runs once per language. The return is recorded through the API before the page opens, since the
// page reads the invoice when it loads. The same 4 is then expected in the painted cell and in the
// editor.
TEST_P(SalesInvoiceDetailRender, TheDocumentReturnModeAndThePdf)
{
    // A return first, so the returned column and totals show.
    test::await(SalesInvoicesApi(TovuApi(server.locationId()))
                    .returnSalesInvoice(
                        qs("si-1"),
                        boost::json::parse(R"([{"id":"sil-1","returnedQuantity":4}])").as_array(),
                        qs("u-head")));
    ScreenHost host(
        {.size = {1280, 800}, .language = qs(GetParam().code), .direction = GetParam().direction});
    SalesInvoiceDetailScreen *screen = open(host);
    const SalesInvoicesL &t = salesInvoicesL(screen);
    const QImage document = shot(host, "document");
    const QStringList texts = shownTexts(screen->body());
    // The counterpart of the first test: once something is returned, the shipped and returned
    // totals join the amount due.
    for (const QString &label : {t.shippedTotal, t.returnedTotal, t.amountDue})
        EXPECT_TRUE(texts.contains(label)) << label.toStdString();
    OfficeListView *view = screen->linesView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->paintedRows(), 1);
    EXPECT_EQ(view->cellText(0, 2), qs("4"));
    // The ink limits here are lower bounds and not exact counts, which leaves room for the
    // different letter shapes of the two scripts.
    EXPECT_GT(ink(document, view, host.window()), 150) << "the line is painted";
    for (const char *name : {"siHeading", "siTotals", "siAmountDue"}) {
        auto *w = screen->body()->findChild<QWidget *>(qs(name));
        ASSERT_NE(w, nullptr) << name;
        EXPECT_TRUE(inside(w, host.window())) << name;
        EXPECT_GT(ink(document, w, host.window()), 100) << name;
    }
    EXPECT_LE(screen->body()->findChild<QWidget *>(qs("siTotals"))->width(), 320);
    for (BarButton *b : screen->shownActions())
        EXPECT_TRUE(inside(b, host.window())) << b->label().toStdString();

    screen->actionButton(DetailAction::RecordReturn)->click();
    ASSERT_TRUE(
        waitUntil([&] { return screen->returnEditor() && screen->returnEditor()->isVisible(); }));
    const QImage returning = shot(host, "return_mode");
    // The field opens with the quantity already returned, so a new return is entered as an edit of
    // the 4 and not from an empty field.
    EXPECT_EQ(screen->returnEditor()->text(), qs("4"));
    EXPECT_TRUE(inside(screen->returnEditor(), host.window()));
    auto *hint = screen->body()->findChild<KitText *>(qs("siReturnHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_GT(ink(returning, hint, host.window()), 100);
    EXPECT_TRUE(inside(screen->actionButton(DetailAction::SaveReturn), host.window()));

    // The A4 document's first page, drawn by Qt PDF: something dark on white, in both halves.
    QByteArray bytes = buildSalesInvoicePdf(*screen->state()->invoice(), t);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument pdf;
    pdf.load(&buffer);
    ASSERT_EQ(pdf.status(), QPdfDocument::Status::Ready);
    // Twice the size of A4 in points, 595 by 842, so x = 595 is the middle of the page in the
    // checks below.
    const QImage page = pdf.render(0, QSize(1190, 1684));
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(page.save(artifactsDir()
                          + QStringLiteral("/sales_invoice_pdf_%1.png").arg(qs(GetParam().code))));
    // Counts dark samples, taking every second pixel both ways. QRect's right() and bottom() are
    // inclusive, hence the <= in the loops. For QRect(595, 0, 595, 400) x runs from 595 to 1189,
    // the last column of the page, which gives 298 by 200 samples.
    const auto dark = [&](const QRect &area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); y += 2)
            for (int x = area.left(); x <= area.right(); x += 2)
                n += qGray(page.pixel(x, y)) < 128;
        return n;
    };
    EXPECT_GT(dark(QRect(0, 0, 595, 400)), 200) << "the title and the seller";
    EXPECT_GT(dark(QRect(595, 0, 595, 400)), 200) << "the buyer";
    // This band spans both halves, so its limit is twice that of the half-width areas above.
    EXPECT_GT(dark(QRect(0, 400, 1190, 400)), 400) << "the table and the totals";
}

// The last argument names each case by its language code, so a failure reads as ru or ar and not
// as an index. gtest requires these names to be unique and free of characters such as spaces or
// dashes.
INSTANTIATE_TEST_SUITE_P(Languages,
                         SalesInvoiceDetailRender,
                         ::testing::Values(RenderLanguage{"ru", Qt::LeftToRight},
                                           RenderLanguage{"ar", Qt::RightToLeft}),
                         [](const auto &info) { return std::string(info.param.code); });

} // namespace
