// The stock list wide and narrow, an item's actions, the supply form and a stock document,
// rendered in Russian and in Arabic against the in-process stand-in to PNG files under the test
// artifacts and checked for what a person must see; and a language switch on the built screens.

#include "api/api_test_fixture.h"

#include "expiry_date_field.h"

#include "format.h"
#include "i18n/stock_levels_l10n.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "offline_store.h"
#include "pixels.h"
#include "screen_host.h"
#include "stock_document_screen.h"
#include "stock_item_actions.h"
#include "stock_levels_screen.h"
#include "stock_tiles.h"
#include "widget_taps.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTest>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// The source text is UTF-8, and the item names compared below are Cyrillic, so the conversion has
// to be explicit.
QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// The permissions decide what is rendered: the five tiles expected among an item's actions are
// those of a user who may also read reports.
RosterUser manager()
{
    RosterUser u;
    u.id = qs("u-head");
    u.name = qs("Sevara");
    u.role = qs("manager");
    u.permissions << qs("stock.manage") << qs("reports.view");
    return u;
}

struct RenderLanguage
{
    const char *code;
    Qt::LayoutDirection direction;
};

// WithParamInterface adds the language to a fixture that already has a base of its own, so each
// TEST_P below runs once for every entry of the list at the end.
class StockRender : public ApiFixture, public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // The offline store is a single shared instance. Without the reset, what one test saved
        // could show up in the lists of the next.
        OfflineStore::resetInstanceForTests();
    }

    // Saves the window as a picture for a person to look at and returns the same picture for the
    // pixel checks, so both judge one rendering.
    QImage shot(ScreenHost &host, const char *name)
    {
        // The condition is never true, so this simply lets events run for 80 ms and gives pending
        // layout and painting time to finish before the picture is taken.
        waitUntil([] { return false; }, 80ms);
        // QImage::save does not create directories, so the folder has to exist first.
        QDir().mkpath(artifactsDir());
        const QImage image = host.window()->grab().toImage();
        EXPECT_TRUE(
            image.save(artifactsDir()
                       + QStringLiteral("/stock_%1_%2.png").arg(qs(name), qs(GetParam().code))));
        return image;
    }

    // Light ink (text) in the widget's area of the picture.
    static int ink(const QImage &image, const QWidget *w, const QWidget *window)
    {
        // The widget's place in the window is used directly as image coordinates, which match as
        // long as the picture has one pixel per widget unit.
        const QRect area(w->mapTo(window, QPoint()), w->size());
        // Counts the pixels whose gray value is above 140 of 255. The tests compare the count with
        // a low floor, which shows that text was painted without tying them to fonts or exact
        // shapes.
        int n = 0;
        // QRect::bottom() is the last row inside the rectangle, hence the <=. The second condition
        // stops at the picture's edge when the widget reaches beyond it.
        for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y)
            for (int x = area.left(); x <= area.right() && x < image.width(); ++x)
                n += qGray(image.pixel(x, y)) > 140;
        return n;
    }

    static QRect areaOf(const QWidget *w, const QWidget *window)
    {
        return QRect(w->mapTo(window, QPoint()), w->size());
    }

    // Puts the stock list on top of a blank first page and returns once it can be used.
    StockLevelsScreen *openList(ScreenHost &host)
    {
        host.show(new QWidget);
        auto *screen = new StockLevelsScreen(TovuApi(server.locationId()), manager(), qs("Stock"));
        host.navigator()->pushPage(screen);
        // Loaded alone is not enough, since a list that is still working ignores taps. The wait is
        // an EXPECT because the ASSERT macros need a function that returns nothing.
        EXPECT_TRUE(waitUntil([&] {
            return screen->list()->phase() == OfficeListState::Phase::Loaded
                   && screen->page()->listView()->isVisible() && !screen->list()->working();
        }));
        settleWidgets();
        return screen;
    }
};

} // namespace

TEST_P(StockRender, TheListWideAndNarrowWithItsMarksAndTotal)
{
    const RenderLanguage lang = GetParam();
    // Raisins are low, croissants have a batch expiring soon.
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    StockLevelsScreen *screen = openList(host);
    OfficeListView *view = screen->page()->listView();
    ASSERT_FALSE(screen->isNarrow());
    EXPECT_EQ(view->cellText(0, 2).isEmpty(), false) << "the cost column";
    // The text is kept to be compared again after the window has narrowed: the total must not
    // depend on the layout. U+202A opens the left-to-right run around the amount and U+202C closes
    // it, so the digit groups keep their order in an Arabic line.
    const QString total = screen->totalLine();
    // The amount in its own left-to-right run, whatever the line's direction.
    EXPECT_TRUE(total.contains(QChar(0x202A) + formatMoney(stockTotalValue(screen->list()->rows()))
                               + QChar(0x202C)))
        << total.toStdString();
    const QImage wide = shot(host, "list_wide");
    EXPECT_GT(view->paintedRows(), 4);
    EXPECT_GT(ink(wide, view, host.window()), 800);
    // The low mark's yellow and the "expiring soon" tag are painted.
    EXPECT_GT(pixelsNear(wide, palette::Yellow, 40, areaOf(view, host.window())), 30);
    // The row is found by its shown name, so the test does not depend on the list's sorting; -1
    // stays when the name is missing and stops the test before it is used as an index.
    int raisins = -1;
    for (int r = 0; r < view->rowCount(); ++r)
        if (view->cellText(r, 0) == qs("Изюм"))
            raisins = r;
    ASSERT_GE(raisins, 0);
    EXPECT_FALSE(view->chipRects(raisins).isEmpty()) << "the low mark";

    // Narrow: three columns, the cost under the balance.
    host.window()->resize(599, 800);
    ASSERT_TRUE(waitUntil([&] { return screen->isNarrow(); }));
    settleWidgets();
    ASSERT_TRUE(waitUntil([&] { return screen->page()->listView()->isVisible(); }));
    // The view is asked for again and the earlier pointer dropped, since a change of layout may
    // put a different view in place.
    view = screen->page()->listView();
    EXPECT_EQ(screen->list()->declaration().columns.size(), 3);
    const QImage narrow = shot(host, "list_narrow");
    EXPECT_GT(ink(narrow, view, host.window()), 600);
    // The point one past the view's right edge may be at most the window's width of 599, otherwise
    // the last column would be cut off.
    EXPECT_LE(view->mapTo(host.window(), QPoint(view->width(), 0)).x(), 599) << "not clipped";
    EXPECT_EQ(screen->totalLine(), total);
}

TEST_P(StockRender, TheActionsTheSupplyFormAndADocument)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    StockLevelsScreen *screen = openList(host);
    const StockLevelsL &t = stockLevelsL(host.window());
    // The row is copied out of the list, so it stays valid through the reload that follows. An
    // unknown id gives an empty object, which the next check catches.
    const boost::json::object syrup = [&] {
        for (const boost::json::object &row : screen->list()->rows())
            if (stockText(row, "id") == qs("p-syrup"))
                return row;
        return boost::json::object();
    }();
    ASSERT_FALSE(syrup.empty());

    // While the list loads again its rows take no taps; once loaded, a tap opens the actions.
    OfficeListView *view = screen->page()->listView();
    {
        // The task starts at once and the list is busy when the call returns, which is the moment
        // the tap below has to fall into.
        QCoro::Task<void> reloading = screen->list()->reload();
        ASSERT_TRUE(screen->list()->working());
        tapWidget(view, view->rowRect(0).center());
        settleWidgets();
        // The tap was delivered to the first row, yet no dialog may open, because the row could be
        // replaced by the answer on its way.
        EXPECT_EQ(host.navigator()->modalCount(), 0);
        ASSERT_TRUE(waitUntil([&] { return !screen->list()->working(); }));
    }
    settleWidgets();
    tapWidget(screen->page()->listView(), screen->page()->listView()->rowRect(0).center());
    ASSERT_TRUE(waitUntil([&] { return host.inModal<StockActionsView>() != nullptr; }));
    host.navigator()->pop();
    // The list has to be idle again before the next dialog is opened on this screen.
    ASSERT_TRUE(waitUntil([&] { return !screen->list()->working(); }));

    // The actions of a prepared item for a user who reads reports: five tiles.
    ModalBuilder actionsBuilder = [syrup](QWidget *dialog) -> QWidget * {
        // The builder holds its own copy of the row, so it does not matter when the dialog calls
        // it.
        return stockActionsBody(syrup, manager(), dialog);
    };
    // The task is kept and not awaited: it stands for the open dialog, and waiting for it here
    // would block before anything could be checked.
    auto actionsTask = showOfficeDialog<int>(screen, actionsBuilder, stockText(syrup, "name"), 460);
    StockActionsView *actions = nullptr;
    // The pointer is set inside the condition, because the body appears only after the dialog has
    // been built.
    ASSERT_TRUE(waitUntil([&] { return (actions = host.inModal<StockActionsView>()) != nullptr; }));
    settleWidgets();
    ASSERT_EQ(actions->tiles().size(), 5);
    const QImage actionsShot = shot(host, "actions");
    for (StockActionTile *tile : actions->tiles()) {
        EXPECT_FALSE(tile->label().isEmpty());
        EXPECT_GT(ink(actionsShot, tile, host.window()), 120) << tile->label().toStdString();
    }
    EXPECT_EQ(actions->tiles().first()->label(), t.supply);
    // The balance line and the tiles stand inside the card, off its edges.
    const QRect card
        = areaOf(host.navigator()->topModal()->findChild<OfficeDialogBody *>(), host.window());
    // The balance line and the last tile are checked against the card's rectangle, with at least
    // 12 pixels free on the left and on the right. This holds in both directions of writing, as
    // the rectangles are in window coordinates.
    for (QWidget *w :
         {static_cast<QWidget *>(actions->findChild<KitText *>(qs("stockActionsBalance"))),
          static_cast<QWidget *>(actions->tiles().last())}) {
        const QRect at = areaOf(w, host.window());
        EXPECT_GE(at.left(), card.left() + 12);
        EXPECT_LE(at.right(), card.right() - 12);
    }
    host.navigator()->pop();

    // The supply form with a cost, a date and a note.
    auto formTask = openStockForm(
        screen, StockFormSetup{StockFormKind::Movement, qs("supply"), qs("l")}, t.supply);
    StockForm *form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = host.inModal<StockForm>()) != nullptr; }));
    settleWidgets();
    // Typed keys pass through the field's own input handling, which setText would bypass.
    QTest::keyClicks(form->quantityField(), qs("12"));
    QTest::keyClicks(form->costField(), qs("1234,5"));
    // The comma is taken as the decimal separator and the thousands are grouped while typing, so
    // "1234,5" becomes "1 234.5".
    EXPECT_EQ(form->costField()->text(), qs("1 234.5"));
    form->setExpiry(QDate(2026, 3, 5));
    form->noteField()->setText(qs("Поставка"));
    settleWidgets();
    const QImage formShot = shot(host, "supply_form");
    EXPECT_GT(ink(formShot, form->quantityField(), host.window()), 20);
    EXPECT_GT(ink(formShot, form->costField(), host.window()), 40);
    EXPECT_GT(ink(formShot, form->expiryField(), host.window()), 40);
    EXPECT_TRUE(form->canSave());
    // canSave() speaks for the form's logic, and the blue area shows that the button is painted as
    // enabled too.
    EXPECT_GT(
        pixelsNear(formShot, palette::ActionBlue, 30, areaOf(form->saveButton(), host.window())),
        200)
        << "Save is enabled";
    // Leaving a changed form asks first: the question stands over the form, which stays.
    QPointer<StockForm> kept(form);
    qobject_cast<KitButton *>(form->cancelButton())->click();
    settleWidgets();
    // The form and the question above it make two. If Cancel had closed the form first, only one
    // would be left and the QPointer would be null once the form was deleted.
    EXPECT_EQ(host.navigator()->modalCount(), 2);
    EXPECT_TRUE(kept) << "the unsaved-changes question holds it";
    // Both dialogs are taken down, so the document page below is not covered by them.
    while (host.navigator()->modalCount() > 0)
        host.navigator()->pop();

    // A document of three lines, one with a best-before date.
    OfficeFormPage *page = makeStockDocumentPage(
        TovuApi(server.locationId()), manager(), screen->list()->rows(), std::make_shared<bool>());
    host.navigator()->pushPage(page);
    ASSERT_TRUE(waitUntil([&] { return page->isVisible(); }));
    StockDocumentBody *body = stockDocumentBody(page);
    // The document is filled through its state and not by taps; what is checked is how the page
    // shows it.
    body->state()->setType(qs("supply"));
    StockDocumentLine line;
    line.productId = qs("p-water");
    line.name = qs("Вода 0,5");
    line.unit = qs("pcs");
    line.quantity = 24;
    line.expiresAt = qs("2026-03-05");
    body->state()->addLine(line);
    line.productId = qs("p-honey");
    line.name = qs("Мёд");
    line.unit = qs("g");
    line.quantity = 1500.5;
    // The same line object is used for both additions, so the date has to be cleared, or the honey
    // would carry the water's best-before date.
    line.expiresAt.reset();
    body->state()->addLine(line);
    settleWidgets();
    // A line reads as name, date, then quantity with its unit, and the stored date 2026-03-05 is
    // shown as 05.03.2026.
    EXPECT_EQ(body->shownLines().first(), qs("Вода 0,5 · 05.03.2026 · 24 pcs"));
    const QImage documentShot = shot(host, "document");
    EXPECT_GT(ink(documentShot, body, host.window()), 800);
    // At a width of 1280 the type tiles stand side by side.
    EXPECT_FALSE(body->tilesStacked());
    for (StockTypeTile *tile : body->typeTiles())
        EXPECT_FALSE(tile->isEnabled()) << "the type stays while lines remain";
    EXPECT_TRUE(page->saveButton()->isButtonEnabled());
    EXPECT_EQ(page->saveButton()->label(), t.postDocument);
}

TEST_P(StockRender, ALanguageSwitchReachesTheBuiltListAndDocument)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    StockLevelsScreen *screen = openList(host);
    // The page is built now but shown only after the first switch, so it also covers a page made
    // in one language and opened in another.
    OfficeFormPage *page = makeStockDocumentPage(
        TovuApi(server.locationId()), manager(), screen->list()->rows(), std::make_shared<bool>());
    // The reference is still used after the switch, so each language must have a record of its
    // own; if one record were rewritten in place, the inequality below would fail.
    const StockLevelsL &before = stockLevelsL(host.window());
    const QString totalBefore = screen->totalLine();
    host.setLanguage(qs("en"));
    const StockLevelsL &after = stockLevelsL(host.window());
    ASSERT_NE(before.newDocument, after.newDocument);
    // The switch reaches the columns and the total through events, hence the wait. Only the first
    // five characters of the total are compared, since the amount is set into the rest of the
    // text.
    ASSERT_TRUE(waitUntil([&] {
        return screen->list()->declaration().columns.first().label == after.item
               && screen->totalLine().startsWith(after.totalStockValue.left(5))
               && screen->totalLine() != totalBefore;
    })) << screen->totalLine().toStdString();
    auto *button = qobject_cast<BarButton *>(screen->newDocumentButton());
    EXPECT_EQ(button->label(), after.newDocument);

    host.navigator()->pushPage(page);
    ASSERT_TRUE(waitUntil([&] { return page->isVisible(); }));
    settleWidgets();
    // The page was first shown in English, so it is taken to the other language and back while it
    // is on the screen. The last switch has to win.
    host.setLanguage(qs(lang.code));
    host.setLanguage(qs("en"));
    // The new texts must be there and the old document type gone; a page that added fresh labels
    // beside the old ones would not pass. Hidden labels are left out of the comparison.
    ASSERT_TRUE(waitUntil([&] {
        QStringList texts;
        for (const KitText *k : page->findChildren<KitText *>())
            if (k->isVisible())
                texts << k->text();
        return texts.contains(after.documentType) && !texts.contains(before.documentType)
               && texts.contains(after.addAtLeastOneLine) && texts.contains(after.newDocument);
    }));
    EXPECT_EQ(page->saveButton()->label(), after.postDocument);
}

// The language code becomes the end of each test's name, which tells at a glance which direction
// failed; such names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Languages,
                         StockRender,
                         ::testing::Values(RenderLanguage{"ru", Qt::LeftToRight},
                                           RenderLanguage{"ar", Qt::RightToLeft}),
                         [](const auto &info) { return std::string(info.param.code); });
