// The purchase order detail (a draft and a received order), the receiving dialog wide and narrow,
// the invoice dialog and the restocking forecast, rendered in Russian and in Arabic against the
// in-process stand-in to PNG files under the test artifacts and checked for what a person must
// see; and a language switch on the built screens.

#include "api/api_test_fixture.h"

#include "expiry_date_field.h"
#include "forecast_screen.h"
#include "i18n.h"
#include "i18n/forecast_l10n.h"
#include "i18n/purchase_orders_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "office_render.h"
#include "pixels.h"
#include "purchase_order_detail_screen.h"
#include "screen_host.h"
#include "status_tag.h"
#include "theme.h"
#include "widget_taps.h"

#include <QCalendarWidget>
#include <QDir>
#include <QImage>
#include <QLineEdit>

using namespace tovu;
using namespace tovu::purchasing;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// The literals hold UTF-8, and the language codes and names used in file names go through here as
// well.
QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// One user for all the screens here. The forecast needs "stock.manage" to load at all.
RosterUser manager()
{
    RosterUser u;
    u.id = qs("u-head");
    u.name = qs("Sevara");
    u.role = qs("manager");
    u.permissions << qs("suppliers.manage") << qs("stock.manage");
    return u;
}

// Hidden and empty texts are left out, so a text found in this list is one that is shown inside
// `w`.
QStringList visibleTexts(const QWidget *w)
{
    QStringList texts;
    for (const KitText *k : w->findChildren<KitText *>())
        if (k->isVisibleTo(w) && !k->text().isEmpty())
            texts << k->text();
    return texts;
}

// Every visible text of `w` lies inside the window: nothing cut at the edges.
void expectInside(const QWidget *w, const QWidget *window)
{
    // Text positions are mapped to the window before the comparison, so each must lie wholly
    // within its bounds. This catches a line pushed past an edge by a longer translation or by the
    // right-to-left layout; text shortened inside its own widget is not noticed.
    const QRect frame = window->rect();
    for (const KitText *k : w->findChildren<KitText *>())
        if (k->isVisibleTo(window) && !k->text().isEmpty()) {
            const QRect at = areaOf(k, window);
            EXPECT_TRUE(frame.contains(at)) << k->text().toStdString();
        }
}

// Each test runs once per language given at the end of the file, with that language's layout
// direction.
class PurchaseOrderRender : public ApiFixture, public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    // Saves a picture of the whole window and returns it for the pixel checks. The name joins the
    // step and the language, as in purchase_order_draft_ru.png, so a step name used twice in one
    // language overwrites the earlier picture.
    QImage shot(ScreenHost &host, const char *name)
    {
        settle();
        // The condition never holds, so this simply runs the event loop for 80 ms and lets late
        // repaints land before the picture is taken.
        waitUntil([] { return false; }, 80ms);
        QDir().mkpath(artifactsDir());
        const QImage image = host.window()->grab().toImage();
        EXPECT_TRUE(image.save(
            artifactsDir()
            + QStringLiteral("/purchase_order_%1_%2.png").arg(qs(name), qs(GetParam().code))));
        return image;
    }

    // Language and direction are passed separately, and both come from the test parameter.
    ScreenHost::Options options(QSize size = {1280, 800}) const
    {
        return {.size = size, .language = qs(GetParam().code), .direction = GetParam().direction};
    }

    PurchaseOrderDetailScreen *openOrder(ScreenHost &host, const char *status)
    {
        host.show(new QWidget);
        auto *screen
            = new PurchaseOrderDetailScreen(TovuApi(server.locationId()), manager(), qs("po-1"));
        host.navigator()->pushPage(screen);
        EXPECT_TRUE(waitUntil([&] {
            return screen->state()->record() && !screen->state()->busy() && screen->linesView()
                   && json::optionalString(*screen->state()->record(), "status") == qs(status);
        }));
        settle();
        return screen;
    }

    void receiveByApi()
    {
        TovuApi api(server.locationId());
        const boost::json::array lines
            = boost::json::parse(
                  R"([{"productId":"p-coffee-beans","receivedQuantity":4.5,"unitCost":285000.5,"expiresAt":"2027-01-31"}])")
                  .as_array();
        test::await(api.receivePurchaseOrder(
            qs("po-1"), lines, qs("A-15"), qs("2026-03-05"), qs("u-head")));
    }
};

TEST_P(PurchaseOrderRender, ADraftAndAReceivedOrder)
{
    {
        // The inner scope closes the draft's window before the order is received below.
        ScreenHost host(options());
        PurchaseOrderDetailScreen *screen = openOrder(host, "draft");
        const PurchaseOrdersL &t = purchaseOrdersL(screen);
        const QImage draft = shot(host, "draft");
        const QStringList texts = visibleTexts(screen);
        EXPECT_TRUE(texts.contains(qs("Coffee Roasters UZ"))) << texts.join(u'|').toStdString();
        auto *badge = screen->body()->findChild<StatusTag *>();
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->text(), t.draft);
        EXPECT_TRUE(texts.contains(fmt(t.orderNumber, {{qs("number"), qs("1")}})));
        // The pixel counts in this file are lower bounds, not exact figures. They prove that
        // something was really painted there, which the model's data alone cannot show, and leave
        // room for differences in font rendering.
        EXPECT_GT(ink(draft, screen->linesView(), host.window()), 150) << "the painted line";
        EXPECT_EQ(screen->shownActions().size(), 3);
        // Send in the footer's ink, Receive in blue, Cancel in red.
        const QList<BarButton *> actions = screen->shownActions();
        EXPECT_GT(ink(draft, actions.at(0), host.window()), 40);
        EXPECT_GT(pixelsNear(draft, palette::AccentBlue, 40, areaOf(actions.at(1), host.window())),
                  40);
        EXPECT_GT(pixelsNear(draft, palette::Red, 40, areaOf(actions.at(2), host.window())), 40);
        // The draft's badge amber on the page.
        EXPECT_GT(pixelsNear(draft, palette::Yellow, 40, areaOf(screen->body(), host.window())),
                  20);
        expectInside(screen->body(), host.window());
    }
    receiveByApi();
    ScreenHost host(options());
    PurchaseOrderDetailScreen *screen = openOrder(host, "received");
    const PurchaseOrdersL &t = purchaseOrdersL(screen);
    const QImage received = shot(host, "received");
    QStringList heads;
    for (int c = 0; c < screen->linesModel()->columnCount(); ++c)
        heads << screen->linesModel()->column(c).label;
    // The received column stands third, between the ordered quantity and the price, so cells 2 and
    // 3 below are the received quantity and its unit price.
    EXPECT_EQ(heads, (QStringList{t.ingredient, t.quantity, t.receivedColumn, t.price, t.amount}));
    EXPECT_EQ(screen->linesView()->cellText(0, 2), qs("4.5"));
    EXPECT_EQ(screen->linesView()->cellText(0, 3), qs("285 000.5"));
    const QStringList texts = visibleTexts(screen);
    EXPECT_TRUE(texts.contains(t.total));
    // The total follows the received figures: 4.5 × 285000.5 = 1282502.25, where the ordered ones
    // would give 5 × 280000 = 1400000.
    EXPECT_TRUE(texts.contains(moneyText(4.5 * 285000.5)));
    // The invoice date was sent as 2026-03-05 and must be shown day first.
    EXPECT_TRUE(
        texts.contains(t.supplierInvoice + qs(": ")
                       + fmt(t.invoiceNumberAndDate,
                             {{qs("number"), qs("A-15")}, {qs("date"), qs("05.03.2026")}})));
    EXPECT_EQ(screen->shownActions().size(), 1);
    // The green of the received column and of the badge.
    EXPECT_GT(pixelsNear(received, palette::Green, 40, areaOf(screen->body(), host.window())), 30);
    EXPECT_GT(ink(received, screen->linesView(), host.window()), 300);
    expectInside(screen->body(), host.window());
}

TEST_P(PurchaseOrderRender, TheReceivingDialogWideAndNarrowAndTheInvoiceDialog)
{
    // The same dialog at two window widths: at 1280 the line's fields fit in one row, at 420 they
    // must break.
    for (const auto &[width, name, oneRow] :
         {std::tuple{1280, "receive_wide", true}, std::tuple{420, "receive_narrow", false}}) {
        ScreenHost host(options(QSize(width, 800)));
        PurchaseOrderDetailScreen *screen = openOrder(host, "draft");
        screen->actionButton(OrderAction::Receive)->click();
        ReceiveDialog *dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = host.inModal<ReceiveDialog>()) != nullptr; }));
        settle();
        ASSERT_EQ(dialog->lineBlocks().size(), 1);
        ReceiveLineBlock *line = dialog->lineBlocks().first();
        // The line chooses its arrangement once it has been laid out, so the choice is awaited
        // before anything is measured.
        ASSERT_TRUE(waitUntil([&] { return line->isOneRow() == oneRow; })) << name;
        // The bound works out to 608: 560 for the content and 24 on each side.
        EXPECT_LE(dialog->width(), 560 + 2 * 24) << "at most 560 wide";
        const QImage image = shot(host, name);
        const PurchaseOrdersL &t = purchaseOrdersL(dialog);
        const QStringList texts = visibleTexts(dialog);
        EXPECT_TRUE(texts.contains(t.checkAgainstInvoice)) << name;
        EXPECT_TRUE(texts.contains(t.supplierInvoiceNumber)) << name;
        EXPECT_TRUE(texts.contains(fmt(t.pricePerUnit, {{qs("unit"), qs("kg")}}))) << name;
        EXPECT_EQ(line->quantityField()->text(), qs("5"));
        EXPECT_EQ(line->costField()->text(), qs("280 000"));
        EXPECT_GT(ink(image, line, host.window()), 300) << name;
        // Wide: the three fields side by side; narrow: the date under the two numbers.
        const QRect quantity = areaOf(line->quantityField(), host.window());
        // Both areas are in window coordinates, so they can be compared directly. Side by side
        // allows up to 20 pixels between the centres, as the fields need not be equally high;
        // stacked requires the date to start below the quantity's bottom edge.
        const QRect date = areaOf(line->bestBeforeField(), host.window());
        if (oneRow)
            EXPECT_LT(std::abs(quantity.center().y() - date.center().y()), 20) << name;
        else
            EXPECT_GT(date.top(), quantity.bottom()) << name;
        expectInside(dialog, host.window());
        if (oneRow) {
            // A best-before date chosen and cleared again sends no expiresAt.
            line->bestBeforeField()->openPicker();
            QCalendarWidget *calendar = nullptr;
            ASSERT_TRUE(
                waitUntil([&] { return (calendar = host.inModal<QCalendarWidget>()) != nullptr; }));
            const QDate day = QDate::currentDate().addDays(30);
            emit calendar->activated(day);
            // The calendar has closed once the receiving dialog is found in the top layer again;
            // only then can its values be read.
            ASSERT_TRUE(waitUntil([&] { return host.inModal<ReceiveDialog>() == dialog; }));
            settle();
            EXPECT_EQ(dialog->values().lines.at(0).bestBefore, day);
            // Checks the lines as they would be sent, besides the dialog's own values: a cleared
            // date must leave the key out, not send it as null or empty.
            EXPECT_TRUE(json::toText(*receiptLines(dialog->values())).contains(qs("expiresAt")));
            ASSERT_TRUE(line->bestBeforeField()->clearButton());
            tapWidget(line->bestBeforeField()->clearButton());
            settle();
            EXPECT_FALSE(dialog->values().lines.at(0).bestBefore);
            EXPECT_FALSE(json::toText(*receiptLines(dialog->values())).contains(qs("expiresAt")));
        }
        // Empty quantity: the step's message in red.
        line->quantityField()->clear();
        // An empty quantity is refused within the dialog, which stays open and shows the reason. A
        // line that did not arrive has to be entered as 0.
        dialog->save();
        settle();
        EXPECT_EQ(dialog->errorText(), t.enterQuantityOrZero);
        if (oneRow) {
            const QImage error = shot(host, "receive_error");
            EXPECT_GT(pixelsNear(error, palette::Red, 40, areaOf(dialog, host.window())), 30);
        }
    }

    // Possible only because the loop above never completed a receipt: each save was stopped by the
    // empty quantity, so the order is still a draft.
    receiveByApi();
    ScreenHost host(options(QSize(1280, 800)));
    PurchaseOrderDetailScreen *screen = openOrder(host, "received");
    screen->actionButton(OrderAction::EditInvoice)->click();
    InvoiceDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = host.inModal<InvoiceDialog>()) != nullptr; }));
    settle();
    // The number and date fields must also come to stand in one row, which is awaited like the
    // line above.
    ASSERT_TRUE(waitUntil([&] { return dialog->fields()->isOneRow(); }));
    const QImage image = shot(host, "invoice");
    // The fields open with what receiveByApi() stored, the date again turned from 2026-03-05 into
    // its shown form.
    EXPECT_EQ(dialog->fields()->numberField()->text(), qs("A-15"));
    EXPECT_EQ(dialog->fields()->dateField()->value(), qs("05.03.2026"));
    EXPECT_EQ(dialog->fields()->numberField()->maxLength(), 64);
    EXPECT_GT(ink(image, dialog, host.window()), 400);
    EXPECT_LE(dialog->width(), 520);
    expectInside(dialog, host.window());
}

TEST_P(PurchaseOrderRender, TheForecast)
{
    ScreenHost host(options());
    host.show(new QWidget);
    auto *screen = new ForecastScreen(TovuApi(server.locationId()), manager(), qs("Restock"));
    host.navigator()->pushPage(screen);
    // The view's visibility is part of the condition because the checks below count painted rows
    // and pixels.
    ASSERT_TRUE(waitUntil([&] {
        return screen->list()->phase() == OfficeListState::Phase::Loaded
               && !screen->list()->working() && screen->page()->listView()->isVisible();
    }));
    const QImage image = shot(host, "forecast");
    OfficeListView *view = screen->page()->listView();
    EXPECT_GE(view->paintedRows(), 4);
    EXPECT_GT(ink(image, view, host.window()), 800);
    // Raisins run out in under three days: their line is red.
    EXPECT_GT(pixelsNear(image, palette::Red, 40, areaOf(view, host.window())), 20);
    const ForecastL &t = forecastL(screen);
    EXPECT_EQ(screen->explanation(), forecastExplanation(t, ForecastSpan{30, 14}));
    EXPECT_TRUE(screen->totalLine().startsWith(t.total));
    expectInside(screen, host.window());
}

// Switches between the parameter's language and English several times, with the same screens kept
// open. Each step waits for the new texts, and the first two also for the old ones to go, so a
// part that was built once and never updated is caught.
TEST_P(PurchaseOrderRender, ALanguageSwitchReachesTheBuiltScreens)
{
    ScreenHost host(options());
    PurchaseOrderDetailScreen *screen = openOrder(host, "draft");
    const PurchaseOrdersL &before = purchaseOrdersL(screen);
    host.setLanguage(qs("en"));
    const PurchaseOrdersL &after = purchaseOrdersL(screen);
    // Guards the checks that follow: if both languages had the same texts, waiting for the new
    // ones would prove nothing.
    ASSERT_NE(before.sendToSupplier, after.sendToSupplier);
    ASSERT_TRUE(waitUntil([&] {
        const QStringList texts = visibleTexts(screen);
        const auto *badge = screen->body()->findChild<StatusTag *>();
        return texts.contains(after.purchaseOrder) && !texts.contains(before.purchaseOrder) && badge
               && badge->text() == after.draft;
    })) << visibleTexts(screen).join(u'|').toStdString();
    EXPECT_EQ(screen->actionButton(OrderAction::Send)->label(), after.sendToSupplier);
    // The table's headings come from the model and not from text widgets, so visibleTexts() does
    // not cover them and they are checked separately.
    EXPECT_EQ(screen->linesModel()->column(0).label, after.ingredient);

    // An open receiving dialog follows too: its title, captions, hint and buttons.
    screen->actionButton(OrderAction::Receive)->click();
    ReceiveDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = host.inModal<ReceiveDialog>()) != nullptr; }));
    settle();
    // The dialog was opened in English, so the first switch goes back to the test's language, and
    // the next one returns to English.
    host.setLanguage(qs(GetParam().code));
    const PurchaseOrdersL &shownIn = purchaseOrdersL(dialog);
    // Collects the texts of the whole modal layer anew on each poll, so the title is found even if
    // it lies outside the dialog widget itself.
    const auto modalTexts = [&] {
        return visibleTexts(host.navigator()->topModal());
    };
    ASSERT_TRUE(waitUntil([&] {
        return modalTexts().contains(shownIn.checkAgainstInvoice)
               && modalTexts().contains(shownIn.receiveDeliveryTitle);
    })) << modalTexts().join(u'|').toStdString();
    host.setLanguage(qs("en"));
    ASSERT_TRUE(waitUntil([&] {
        const QStringList texts = modalTexts();
        return texts.contains(after.checkAgainstInvoice)
               && texts.contains(after.receiveDeliveryTitle)
               && texts.contains(after.supplierInvoiceNumber) && texts.contains(after.invoiceDate)
               && texts.contains(after.receivedColumn + qs(", kg"))
               && qobject_cast<KitButton *>(dialog->receiveButton())->label() == after.receive
               && !texts.contains(shownIn.checkAgainstInvoice);
    })) << modalTexts().join(u'|').toStdString();
    // Closes the receiving dialog, so that the forecast is pushed with no modal above it.
    host.navigator()->pop();
    settle();

    auto *forecast = new ForecastScreen(TovuApi(server.locationId()), manager(), qs("Restock"));
    host.navigator()->pushPage(forecast);
    ASSERT_TRUE(waitUntil([&] {
        return forecast->list()->phase() == OfficeListState::Phase::Loaded
               && !forecast->list()->working();
    }));
    host.setLanguage(qs(GetParam().code));
    const ForecastL &local = forecastL(forecast);
    ASSERT_TRUE(waitUntil([&] {
        return forecast->explanation() == forecastExplanation(local, ForecastSpan{})
               && forecast->list()->declaration().columns.first().label == local.item;
    }));
    host.setLanguage(qs("en"));
    const ForecastL &english = forecastL(forecast);
    ASSERT_TRUE(waitUntil([&] {
        // The first row's note is built from the row's numbers and a translated pattern. Finding
        // the English "d left" shows that the rows already loaded were worded anew too.
        return forecast->explanation() == forecastExplanation(english, ForecastSpan{})
               && forecast->list()->declaration().columns.first().label == english.item
               && forecast->page()->model()->note(0, 0).contains(qs("d left"));
    })) << forecast->page()->model()->note(0, 0).toStdString();
}

// The language code becomes the end of the test's name, as in TheForecast/ru. GoogleTest accepts
// only letters, digits and underscores there and wants each name once, so a code with a hyphen
// would need converting. Arabic is the right-to-left case.
INSTANTIATE_TEST_SUITE_P(Languages,
                         PurchaseOrderRender,
                         ::testing::Values(RenderLanguage{"ru", Qt::LeftToRight},
                                           RenderLanguage{"ar", Qt::RightToLeft}),
                         [](const auto &info) { return std::string(info.param.code); });

} // namespace
