// The stock counts list, a count's sheet open and finished (600 and 599 px wide), the expiring
// batches and the write-off dialog, rendered in Russian and in Arabic against the in-process
// stand-in to PNG files under the test artifacts and checked for what a person must see; and a
// language switch on the built sheet and expiry list.

#include "api/api_test_fixture.h"

#include "i18n/inventory_l10n.h"
#include "i18n/stock_expiry_l10n.h"
#include "inventory_screen.h"
#include "kit_bar_button.h"
#include "kit_widgets.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "office_render.h"
#include "offline_store.h"
#include "pixels.h"
#include "screen_host.h"
#include "stock_count_detail_screen.h"
#include "stock_expiry_screen.h"
#include "stock_levels_screen.h"
#include "theme.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// Holds stock.manage and no other right. Saving and completing a count need it, while reopening a
// finished one also takes stock.count.reopen, so the finished sheet must offer this user no
// action.
RosterUser manager()
{
    RosterUser u;
    u.id = qs("u-manager");
    u.name = qs("Aziz");
    u.role = qs("manager");
    u.permissions << qs("stock.manage");
    return u;
}

// Each TEST_P below runs once per RenderLanguage in the instantiation at the end. The parameter
// gives both the texts and the layout direction, so no check may assume left-to-right order.
class StockCountRender : public ApiFixture, public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // Resets the OfflineStore instance, so that a test does not start with what an earlier one
        // left in it.
        OfflineStore::resetInstanceForTests();
    }

    TovuApi api() const { return TovuApi(server.locationId()); }

    // Lets the window settle, grabs it and saves the picture under the given name plus the
    // language code, so the runs for two languages do not overwrite each other. The saved image is
    // also returned, so the pixel checks look at the same picture a person can open afterwards.
    QImage shot(ScreenHost &host, const char *name)
    {
        settle();
        // QImage::save does not create directories, so the path has to exist before the save.
        QDir().mkpath(artifactsDir());
        const QImage image = host.window()->grab().toImage();
        EXPECT_TRUE(image.save(
            artifactsDir()
            + QStringLiteral("/stock_count_%1_%2.png").arg(qs(name), qs(GetParam().code))));
        return image;
    }

    // A count with water short by 2 and honey over by 100.
    QString countedCount()
    {
        // The count must be started first, as its id addresses the save. Only two products get a
        // quantity; the others stay uncounted, which the finished sheet's "not counted" check on
        // the coffee beans relies on. Short by 2 at 46 means 48 on the books; over by 100 at 2500
        // means 2400.
        const QString id = test::await(api().startStockCount(qs("u-manager")));
        test::await(api().saveStockCountLines(
            id,
            boost::json::parse(
                R"([{"productId":"p-water","countedQuantity":46},{"productId":"p-honey","countedQuantity":2500}])")
                .as_array(),
            qs("u-manager")));
        return id;
    }

    StockCountDetailScreen *openSheet(ScreenHost &host, const QString &id)
    {
        auto *sheet = new StockCountDetailScreen(api(), manager(), id);
        host.navigator()->pushPage(sheet);
        // Having a record is not enough: the sheet must also be idle, or a picture could be taken
        // while it is still working.
        EXPECT_TRUE(waitUntil([&] { return sheet->state()->record() && !sheet->state()->busy(); }));
        settle();
        return sheet;
    }

    // Every line's entry field and texts stand inside the window.
    static void expectInside(StockCountDetailScreen *sheet, QWidget *window, const char *label)
    {
        for (const QLineEdit *field : sheet->body()->findChildren<QLineEdit *>()) {
            // Hidden fields have no position worth checking, and the search field is not a line's
            // entry; it is told apart by its object name.
            if (!field->isVisibleTo(window) || field->objectName().contains(qs("Search")))
                continue;
            const QRect at = areaOf(field, window);
            // A row that begins below the window's bottom edge is out of the picture, so it is not
            // measured.
            if (at.top() > window->height())
                continue;
            // Both edges are checked because the Arabic layout is mirrored: a row too wide for the
            // window can stick out on the left there, and on the right in Russian.
            EXPECT_GE(at.left(), 0) << label;
            EXPECT_LE(at.right(), window->width()) << label;
        }
    }
};

} // namespace

TEST_P(StockCountRender, TheListAndASheetOpenAndFinished)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {600, 800}, .language = qs(lang.code), .direction = lang.direction});
    // An empty widget is the root page. The screens under test are pushed above it, so popping one
    // still leaves a page underneath.
    host.show(new QWidget);
    // Created before the list is opened, so the list's first load already has the one row expected
    // below.
    const QString id = countedCount();
    const InventoryL &t = inventoryL(host.window());

    auto *list = new InventoryScreen(api(), manager(), qs("Inventory"));
    host.navigator()->pushPage(list);
    // The list view can still be null or hidden just after the page is pushed, so its pointer is
    // tested before isVisible is called on it.
    ASSERT_TRUE(waitUntil([&] {
        return list->list()->phase() == OfficeListState::Phase::Loaded && !list->list()->working()
               && list->page()->listView() && list->page()->listView()->isVisible();
    }));
    const QImage listShot = shot(host, "list");
    OfficeListView *rows = list->page()->listView();
    EXPECT_EQ(rows->paintedRows(), 1);
    // Ink and colour are compared with lower bounds and not with a stored picture, so a change of
    // font or spacing passes while an area left blank fails.
    EXPECT_GT(ink(listShot, rows, host.window()), 300);
    EXPECT_GT(pixelsNear(listShot, palette::Yellow, 40, areaOf(rows, host.window())), 20)
        << "the In progress mark";
    // An open count exists, so the button offers to resume it instead of starting another.
    EXPECT_EQ(list->startButton()->label(), t.resumeStockCount);

    // Open, at 600 px and narrower.
    StockCountDetailScreen *sheet = openSheet(host, id);
    // One sheet is resized in place, not reopened, so the second pass also shows that a built
    // sheet follows a change of width.
    for (const int width : {600, 599}) {
        host.window()->resize(width, 800);
        settle();
        const QImage open = shot(host, width == 600 ? "open_600" : "open_599");
        EXPECT_FALSE(sheet->showsBookColumn());
        const QStringList texts = sheet->documentTexts();
        EXPECT_TRUE(texts.contains(t.bookQuantitiesHidden));
        EXPECT_TRUE(texts.contains(t.inProgress));
        EXPECT_GT(ink(open, sheet->body(), host.window()), 1500) << width;
        EXPECT_GT(ink(open, sheet->entryField(qs("p-water")), host.window()), 20) << "46 shows";
        expectInside(sheet, host.window(), "open");
    }
    // The open sheet is closed before the count is completed through the API. The array passed
    // there is empty, so the result rests on the quantities countedCount() has already saved, and
    // the sheet opened next loads the finished record.
    host.navigator()->pop();

    // Finished: the books, the differences and the value summary.
    test::await(api().completeStockCount(id, boost::json::array(), qs("u-manager")));
    sheet = openSheet(host, id);
    for (const int width : {600, 599}) {
        host.window()->resize(width, 800);
        settle();
        const QImage finished = shot(host, width == 600 ? "finished_600" : "finished_599");
        ASSERT_TRUE(sheet->showsBookColumn());
        const QStringList texts = sheet->documentTexts();
        EXPECT_TRUE(texts.contains(t.completed));
        EXPECT_TRUE(texts.contains(t.onTheBooks));
        // Shortage and surplus must stand in one and the same text, the shortage first; two
        // separate labels would not pass.
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString &s) {
            return s.startsWith(t.shortage) && s.contains(t.surplus);
        })) << texts.join(u'|').toStdString();
        EXPECT_TRUE(sheet->lineNoteText(qs("p-water")).startsWith(t.difference));
        EXPECT_EQ(sheet->lineNoteText(qs("p-coffee-beans")), t.notCounted);
        EXPECT_GT(pixelsNear(finished, palette::Red, 40, areaOf(sheet->body(), host.window())), 20)
            << "the shortage in red";
        EXPECT_GT(pixelsNear(finished, palette::Green, 40, areaOf(sheet->body(), host.window())),
                  20)
            << "the surplus and the badge in green";
        EXPECT_TRUE(sheet->shownActions().isEmpty()) << "no right to undo";
        expectInside(sheet, host.window(), "finished");
    }
}

TEST_P(StockCountRender, TheExpiringBatchesAndTheWriteOffDialog)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {900, 800}, .language = qs(lang.code), .direction = lang.direction});
    host.show(new QWidget);
    const StockExpiryL &t = stockExpiryL(host.window());
    auto *screen = new StockExpiryScreen(api(), manager(), t.expiryDates);
    host.navigator()->pushPage(screen);
    ASSERT_TRUE(waitUntil([&] {
        return screen->list()->phase() == OfficeListState::Phase::Loaded
               && !screen->list()->working() && screen->page()->listView()
               && screen->page()->listView()->isVisible();
    }));
    const QImage list = shot(host, "expiry");
    OfficeListView *rows = screen->page()->listView();
    EXPECT_EQ(rows->paintedRows(), 2) << "the croissants soon, the raisins past";
    EXPECT_GT(ink(list, rows, host.window()), 600);
    EXPECT_GT(pixelsNear(list, palette::Red, 40, areaOf(rows, host.window())), 40)
        << "expired, and the Write off buttons";
    auto *help = screen->page()->body()->findChild<KitText *>(qs("expiryHelp"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(), t.batchesHelp);
    EXPECT_GT(ink(list, help, host.window()), 200);

    boost::json::object croissant;
    // Finds the batch by product and not by position, so the row order does not matter. The object
    // stays empty if nothing matches, and the assertion after the loop stops the test before a
    // dialog is opened for it.
    for (const boost::json::object &row : screen->list()->rows())
        if (stockText(row, "productId") == qs("p-croissant"))
            croissant = row;
    ASSERT_FALSE(croissant.empty());
    // The result is kept but not waited for: the dialog is still open, and the lines below work
    // its form.
    auto dialog = openExpiryWriteOff(screen, croissant);
    ExpiryWriteOffForm *form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = host.inModal<ExpiryWriteOffForm>()) != nullptr; }));
    const QImage writeOff = shot(host, "writeoff");
    EXPECT_EQ(form->quantityField()->text(), qs("12"));
    EXPECT_GT(ink(writeOff, form->quantityField(), host.window()), 20);
    EXPECT_GT(ink(writeOff, form->noteField(), host.window()), 60);
    EXPECT_EQ(form->writeOffButton()->label(), t.writeOff);
    EXPECT_TRUE(form->writeOffButton()->isActionEnabled());
    // Does two jobs: a quantity of 0 must disable the button, and the edit makes the form differ
    // from its prefill, which is why the cancel below raises a question.
    form->quantityField()->setText(qs("0"));
    EXPECT_FALSE(form->writeOffButton()->isActionEnabled()) << "0 disables Write off";
    // Leaving a changed dialog asks first.
    qobject_cast<KitButton *>(form->cancelButton())->click();
    settle();
    // The write-off dialog and, on top of it, the question about leaving. The loop after this
    // closes both, the upper one first.
    EXPECT_EQ(host.navigator()->modalCount(), 2);
    while (host.navigator()->modalCount() > 0)
        host.navigator()->pop();
}

TEST_P(StockCountRender, ALanguageSwitchReachesTheBuiltSheetAndExpiryList)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {900, 800}, .language = qs(lang.code), .direction = lang.direction});
    host.show(new QWidget);
    const QString id = countedCount();
    // The expiry list is pushed first and the sheet over it, so the language changes while this
    // page is covered. It is checked only after the sheet is popped.
    auto *expiry = new StockExpiryScreen(api(), manager(), qs("Expiry"));
    host.navigator()->pushPage(expiry);
    ASSERT_TRUE(
        waitUntil([&] { return expiry->list()->phase() == OfficeListState::Phase::Loaded; }));
    StockCountDetailScreen *sheet = openSheet(host, id);
    const InventoryL &before = inventoryL(host.window());
    host.setLanguage(qs("en"));
    const InventoryL &after = inventoryL(host.window());
    // Shows that the first reference still holds the old language's text after the switch. If both
    // were the same, waiting for the old text to vanish and the new one to appear could never
    // succeed.
    ASSERT_NE(before.bookQuantitiesHidden, after.bookQuantitiesHidden);
    ASSERT_TRUE(waitUntil([&] {
        const QStringList texts = sheet->documentTexts();
        return texts.contains(after.bookQuantitiesHidden) && texts.contains(after.inProgress)
               && !texts.contains(before.bookQuantitiesHidden);
    })) << sheet->documentTexts().join(u'|').toStdString();
    EXPECT_EQ(sheet->actionButton(stockcount::CountAction::Complete)->label(), after.complete);
    host.navigator()->pop();
    // The help text is looked up again at each poll and tested for null, since a language switch
    // may replace the widget. The text for an empty list is read from the list's declaration, so
    // no empty list has to be shown.
    ASSERT_TRUE(waitUntil([&] {
        auto *help = expiry->page()->body()->findChild<KitText *>(qs("expiryHelp"));
        return help && help->text() == stockExpiryL(host.window()).batchesHelp
               && expiry->list()->declaration().emptyText
                      == stockExpiryL(host.window()).nothingExpires;
    }));
}

// One left-to-right and one right-to-left language. The code becomes the last part of each test's
// name, so it must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Languages,
                         StockCountRender,
                         ::testing::Values(RenderLanguage{"ru", Qt::LeftToRight},
                                           RenderLanguage{"ar", Qt::RightToLeft}),
                         [](const auto &info) { return std::string(info.param.code); });
