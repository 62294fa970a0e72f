// The transfer screens against the in-process stand-in: the list, a new transfer with a line above
// the balance, the accept dialog and the received document rendered in Russian and in Arabic to
// PNG files under the test artifacts and checked for what a person must see; a language switch
// on the built screens; and on the new transfer the focus after a pick, the quantity input rule,
// a refused send and items that cannot be loaded.

#include "api/api_test_fixture.h"

#include "format.h"
#include "i18n/transfers_l10n.h"
#include "kit_bar_button.h"
#include "kit_widgets.h"
#include "new_transfer_screen.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "offline_store.h"
#include "pixels.h"
#include "screen_host.h"
#include "status_tag.h"
#include "theme.h"
#include "tovu_toast.h"
#include "transfer_detail_screen.h"
#include "transfers_screen.h"
#include "widget_taps.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::object;

namespace {

// Decodes UTF-8, so literals may hold Cyrillic text and escapes such as the arrow and the numero
// sign.
QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// The user behind each screen opened here. The stock.manage permission is granted explicitly,
// because the role alone does not open the transfers.
RosterUser manager()
{
    RosterUser u;
    u.id = qs("u-head");
    u.name = qs("Sevara");
    u.role = qs("manager");
    u.permissions << qs("stock.manage");
    return u;
}

// The route as a pattern, with its placeholder left unfilled. Faults are set for a method on this
// pattern, so one GET fault can hit whichever transfers request comes next.
const QString TransfersRoute = QStringLiteral("/api/pos/:locationId/transfers");

// The code picks the interface language and ends up in the picture names; the direction decides
// which edge of a row counts as the leading one.
struct RenderLanguage
{
    const char *code;
    Qt::LayoutDirection direction;
};

// Light ink (text) in the widget's area of the picture.
int ink(const QImage &image, const QWidget *w, const QWidget *window)
{
    // The area is in window coordinates while image.pixel() counts picture pixels, so the two line
    // up at a device pixel ratio of 1.
    const QRect area(w->mapTo(window, QPoint()), w->size());
    // Counts the pixels whose gray level is above 140 of 255: white text on a dark ground adds one
    // per pixel, a gray of 100 adds nothing.
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside the area, hence <=. The
    // picture's own size cuts off whatever hangs over its lower or right edge.
    for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y)
        for (int x = area.left(); x <= area.right() && x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) > 140;
    return n;
}

// The window must be an ancestor of the widget, as QWidget::mapTo requires.
QRect areaOf(const QWidget *w, const QWidget *window)
{
    return QRect(w->mapTo(window, QPoint()), w->size());
}

// Looks the chip up afresh on each call, so a chip rebuilt after a reload or a language switch is
// found too. With no chip the text is empty, which a polling condition can compare without a null
// check.
QString chipOf(const TransferDetailScreen *screen)
{
    const auto *chip = screen->body()->findChild<StatusTag *>(QStringLiteral("transferStatusChip"));
    return chip ? chip->text() : QString();
}

// The whole rectangle has to fit: a widget that ends exactly at the window's edge passes, one that
// sticks out by a pixel does not.
bool inside(const QWidget *w, const QWidget *window)
{
    return QRect(QPoint(), window->size()).contains(areaOf(w, window));
}

// Each opener pushes a screen and returns it only after waiting for its content. The waits use
// EXPECT because ASSERT cannot be used in a function that returns a value, so a timeout is
// recorded and the test goes on.
class TransfersPages : public ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // The tests of one process share this instance, so it is reset before each of them.
        OfflineStore::resetInstanceForTests();
    }

    TransfersScreen *openList(ScreenHost &host)
    {
        // A blank root goes under the pushed page. Each opener starts this way, so one test can
        // open several screens in turn on the same host.
        host.show(new QWidget);
        auto *screen
            = new TransfersScreen(TovuApi(server.locationId()), manager(), qs("Transfers"));
        host.navigator()->pushPage(screen);
        // The Loaded phase alone is not enough: the view must also be on screen and no work may be
        // running, or the rows, badges and pixels could be read halfway.
        EXPECT_TRUE(waitUntil([&] {
            return screen->list()->phase() == OfficeListState::Phase::Loaded
                   && screen->page()->listView()->isVisible() && !screen->list()->working();
        }));
        settleWidgets();
        return screen;
    }

    TransferDetailScreen *openDetail(ScreenHost &host, const char *id = "tr-1")
    {
        host.show(new QWidget);
        auto *screen = new TransferDetailScreen(TovuApi(server.locationId()), manager(), qs(id));
        host.navigator()->pushPage(screen);
        // The lines view is null until the document has been built, so the pointer is tested
        // before its visibility.
        EXPECT_TRUE(
            waitUntil([&] { return screen->linesView() && screen->linesView()->isVisible(); }));
        settleWidgets();
        return screen;
    }

    NewTransferBody *openForm(ScreenHost &host)
    {
        host.show(new QWidget);
        // Exactly one other location is offered, which makes the form choose it as the receiver by
        // itself.
        OfficeFormPage *page
            = makeNewTransferPage(TovuApi(server.locationId()),
                                  manager(),
                                  qs("Cafe Tovu"),
                                  {object{{"id", "loc-2"}, {"name", "Yunusabad"}}});
        host.navigator()->pushPage(page);
        NewTransferBody *body = newTransferBody(page);
        // Either outcome ends the wait, items or a load error, so the same opener also serves the
        // test where loading fails.
        EXPECT_TRUE(waitUntil([&] {
            return page->isVisible()
                   && (body->state()->items().has_value() || body->state()->loadError());
        }));
        settleWidgets();
        return body;
    }

    static std::optional<object> item(NewTransferBody *body, const char *id)
    {
        // value_or() returns a list by value, which the loop keeps alive while it runs. Items that
        // are not loaded count as an empty list, so the lookup ends in nullopt.
        for (const object &i : body->state()->items().value_or(QList<object>{}))
            if (transfers::textAt(i, "id") == qs(id))
                return i;
        return std::nullopt;
    }
};

class TransfersRender : public TransfersPages, public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    QImage shot(ScreenHost &host, const char *name)
    {
        // The condition never holds, so this is a fixed pause of 80 ms before the grab, and its
        // result is ignored on purpose.
        waitUntil([] { return false; }, 80ms);
        // QImage::save does not create directories, so the path must exist first; mkpath also
        // succeeds when it already does.
        QDir().mkpath(artifactsDir());
        const QImage image = host.window()->grab().toImage();
        EXPECT_TRUE(image.save(
            artifactsDir()
            + QStringLiteral("/transfers_%1_%2.png").arg(qs(name), qs(GetParam().code))));
        return image;
    }
};

} // namespace

TEST_P(TransfersRender, TheListAndANewTransferWithALineAboveTheBalance)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    TransfersScreen *screen = openList(host);
    const TransfersL &t = transfersL(screen);
    OfficeListView *view = screen->page()->listView();
    ASSERT_EQ(view->rowCount(), 1);
    EXPECT_EQ(view->cellText(0, 0), qs("\u21161"));
    // The same arrow character is expected in both languages: the text itself is not mirrored for
    // Arabic.
    EXPECT_TRUE(view->cellText(0, 1).contains(qs(" \u2192 ")));
    EXPECT_EQ(screen->page()->model()->badge(0)->text, t.awaitingAcceptance);
    const QImage list = shot(host, "list");
    // The ink limits are low floors. They catch text that is missing or painted in the
    // background's colour, not small changes of font or spacing.
    EXPECT_GT(ink(list, view, host.window()), 300);
    // The waiting row's yellow bar along its leading edge.
    const QRect row(view->mapTo(host.window(), view->rowRect(0).topLeft()),
                    view->rowRect(0).size());
    // right() is the last column inside the row, so starting at right() - 3 with a width of 4
    // covers exactly the last four columns: 96 to 99 in a row that spans 0 to 99.
    const QRect bar = lang.direction == Qt::RightToLeft
                          ? QRect(row.right() - 3, row.top(), 4, row.height())
                          : QRect(row.left(), row.top(), 4, row.height());
    // The strip holds four pixels per pixel of height, so more than half of it must be near
    // yellow: over 100 of 200 in a row 50 high.
    EXPECT_GT(pixelsNear(list, palette::Yellow, 40, bar), row.height() * 2);
    EXPECT_TRUE(screen->page()->createButton()->isVisible());

    // Water: 48 on hand, 55 typed.
    NewTransferBody *body = openForm(host);
    const std::optional<object> water = item(body, "p-water");
    ASSERT_TRUE(water);
    body->pick(*water);
    // The field is not taken for granted right after the pick; it is polled until the new line has
    // one.
    ASSERT_TRUE(waitUntil([&] { return body->quantityField(0) != nullptr; }));
    QTest::keyClicks(body->quantityField(0), qs("55"));
    settleWidgets();
    // 55 is more than the 48 on hand. The colour is checked here as a property and further down as
    // red pixels, since a correct property does not prove that the text can be seen.
    EXPECT_EQ(body->onHandText(0)->color(), rgba(palette::Red));
    EXPECT_EQ(body->receiverPicker()->shownText(), qs("Yunusabad")) << "the only location";
    const QImage form = shot(host, "new");
    EXPECT_TRUE(inside(body->quantityField(0), host.window())) << "not clipped";
    EXPECT_GT(ink(form, body->quantityField(0), host.window()), 15);
    EXPECT_GT(pixelsNear(form, palette::Red, 60, areaOf(body->onHandText(0), host.window())), 10);
    EXPECT_GT(ink(form, body->itemPicker(), host.window()), 40);
}

TEST_P(TransfersRender, TheAcceptDialogAndTheReceivedDocument)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    TransferDetailScreen *screen = openDetail(host);
    const TransfersL &t = transfersL(screen);
    ASSERT_TRUE(screen->acceptButton()->isVisible());
    EXPECT_EQ(screen->title()->text(), fmt(t.transferNumber, {{qs("n"), qs("1")}}));
    tapWidget(screen->acceptButton());
    AcceptTransferDialog *dialog = nullptr;
    // The assignment inside the condition keeps the pointer for the steps that follow once the
    // dialog has appeared.
    ASSERT_TRUE(
        waitUntil([&] { return (dialog = host.inModal<AcceptTransferDialog>()) != nullptr; }));
    settleWidgets();
    const QImage dialogShot = shot(host, "accept");
    ASSERT_EQ(dialog->fields().size(), 1);
    // The field starts out with the quantity that was sent, so accepting in full needs no typing.
    EXPECT_EQ(dialog->fields().first()->text(), qs("24"));
    EXPECT_TRUE(inside(dialog->fields().first(), host.window()));
    EXPECT_GT(ink(dialogShot, dialog->fields().first(), host.window()), 15);
    EXPECT_GT(ink(dialogShot, dialog, host.window()), 600);

    // An emptied field: the message, nothing sent; 20 goes.
    dialog->fields().first()->clear();
    dialog->save();
    EXPECT_EQ(dialog->errorText(), t.enterQuantityOrZero);
    // The refused save left the dialog open and the field empty, so the keys give 20 and not 2420.
    QTest::keyClicks(dialog->fields().first(), qs("20"));
    tapWidget(dialog->acceptButton());
    // The transfer is dereferenced last, after busy() and linesModel() have shown that the
    // reloaded document is there.
    ASSERT_TRUE(waitUntil([&] {
        return !screen->state()->busy() && screen->linesModel()
               && transfers::textAt(*screen->state()->transfer(), "status") == qs("received");
    }));
    settleWidgets();
    // The toast may still cover the page: wait for it to go before the picture.
    waitUntil([&] { return !host.toasts()->current(); }, 6s);
    const QImage received = shot(host, "received");
    OfficeListView *lines = screen->linesView();
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->cellText(0, 2), qs("20 pcs"));
    EXPECT_GT(ink(received, lines, host.window()), 150);
    EXPECT_GT(pixelsNear(received, palette::Red, 60, areaOf(lines, host.window())), 20)
        << "the short line's received figure";
    EXPECT_EQ(chipOf(screen), t.receivedStatus);
}

TEST_P(TransfersRender, ALanguageSwitchReachesTheBuiltListAndDocument)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    TransfersScreen *list = openList(host);
    const TransfersL &before = transfersL(list);
    host.setLanguage(qs("en"));
    const TransfersL &after = transfersL(list);
    // Without different texts the wait below could pass on the old badge and prove nothing.
    ASSERT_NE(before.awaitingAcceptance, after.awaitingAcceptance);
    ASSERT_TRUE(waitUntil([&] {
        return list->page()->model()->badge(0)
               && list->page()->model()->badge(0)->text == after.awaitingAcceptance;
    }));

    TransferDetailScreen *detail = openDetail(host);
    // The document was opened in English. Switching to the tested language and straight back gives
    // it two changes in a row, of which only the last may remain visible.
    host.setLanguage(qs(lang.code));
    host.setLanguage(qs("en"));
    ASSERT_TRUE(waitUntil([&] {
        return chipOf(detail) == after.awaitingAcceptance
               && detail->documentTexts().contains(after.item);
    }));
    EXPECT_EQ(detail->title()->text(), fmt(after.transferNumber, {{qs("n"), qs("1")}}));
    EXPECT_EQ(detail->acceptButton()->label(), after.accept);
}

// The last argument names the runs by language code, so they end in /ru and /ar instead of an
// index.
INSTANTIATE_TEST_SUITE_P(Languages,
                         TransfersRender,
                         ::testing::Values(RenderLanguage{"ru", Qt::LeftToRight},
                                           RenderLanguage{"ar", Qt::RightToLeft}),
                         [](const auto &info) { return std::string(info.param.code); });

TEST_F(TransfersPages, NewTransferFocusInputRuleAndBadAnswers)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    NewTransferBody *body = openForm(host);
    auto *page = qobject_cast<OfficeFormPage *>(host.navigator()->topPage());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->guard()->isDirty()) << "a preset receiver is no change";
    body->pick(*item(body, "p-water"));
    // Picking an item must also move the focus into its quantity field, so that the amount can be
    // typed without a click.
    ASSERT_TRUE(waitUntil([&] {
        return body->quantityField(0) && QApplication::focusWidget() == body->quantityField(0);
    }));
    // Key by key, as typed, without a key code.
    for (const QChar c : qs("1234,5")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(body->quantityField(0), &press);
    }
    // The typed comma becomes a decimal point and the thousands are grouped in the shown text,
    // while the state holds the plain number 1234.5.
    EXPECT_EQ(body->quantityField(0)->text(), qs("1 234.5"));
    EXPECT_DOUBLE_EQ(body->state()->quantity(0), 1234.5);

    // A refused send: its text, the form kept.
    body->quantityField(0)->clear();
    QTest::keyClicks(body->quantityField(0), qs("5"));
    // The fault answers a single POST. Its text comes from the server, and the toast must show it
    // as it is, not a general message.
    server.http().setFault(qs("POST"),
                           TransfersRoute,
                           standin::Fault{.status = 409,
                                          .body = QByteArray(R"({"error":"Недостаточно остатка"})"),
                                          .times = 1});
    tapWidget(page->saveButton());
    ASSERT_TRUE(waitUntil([&] {
        return host.toasts()->current()
               && host.toasts()->current()->message() == qs("Недостаточно остатка");
    }));
    // A refused send must leave the same page on top; closing it would lose what was entered.
    EXPECT_EQ(host.navigator()->topPage(), page);
    EXPECT_EQ(body->quantityField(0)->text(), qs("5"));
    EXPECT_TRUE(page->saveButton()->isButtonEnabled());

    // Items that cannot be loaded: the message instead of the picker, Send disabled.
    server.http().setFault(qs("GET"),
                           TransfersRoute,
                           standin::Fault{.status = 503, .body = QByteArray("{}"), .times = 1});
    // The form gets its items from the same transfers route, so the GET fault above makes this
    // load fail.
    NewTransferBody *failing = openForm(host);
    EXPECT_EQ(failing->statusShown(), transfersL(failing).noConnection);
    EXPECT_EQ(failing->itemPicker(), nullptr);
    // Read again from the navigator, because the second form is now on top and page still points
    // to the first.
    auto *failingPage = qobject_cast<OfficeFormPage *>(host.navigator()->topPage());
    EXPECT_FALSE(failingPage->saveButton()->isButtonEnabled());
}
