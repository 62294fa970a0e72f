// The reports screen on a window against the in-process stand-in: the Sales tab and the error
// view rendered in Russian and in Arabic to PNG files under the test artifacts and checked for
// what a person must see; a language switch on the built screen; the footer without the
// permission; a row tapped through the painted list.

#include "api/api_test_fixture.h"

#include "format.h"
#include "i18n/general_l10n.h"
#include "i18n/reports_l10n.h"
#include "kit_bar_button.h"
#include "kit_widgets.h"
#include "office_report_kit.h"
#include "offline_store.h"
#include "pixels.h"
#include "reports_screen.h"
#include "screen_host.h"
#include "text_isolation.h"
#include "theme.h"

#include <QDir>
#include <QImage>
#include <QTabBar>
#include <QTest>

namespace tovu::test {
namespace {

using namespace std::chrono_literals;
using standin::Fault;

QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// The condition can never hold, so each round waits its full 20 ms while the window works.
// Deferred deletes are sent by hand because a test body runs no event loop of its own that would
// deliver them. Three rounds let work that was posted during one round finish in the next.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        waitUntil([] { return false; }, 20ms);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The role is the same for every user made here; the tests differ in the permissions alone, so
// what the screen shows or hides follows from those.
RosterUser user(QStringList permissions)
{
    RosterUser u;
    u.id = qs("u-manager");
    u.role = qs("manager");
    u.permissions = std::move(permissions);
    return u;
}

struct RenderLanguage
{
    const char *code;
    Qt::LayoutDirection direction;
};

// Runs each test once per language. The parameter sets the window's texts and direction, the
// formatting language and the name of the picture.
class ReportsScreenTest : public ApiFixture, public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // The store is a single instance for the process, so it is reset before each test to keep
        // one test's leftovers out of the next.
        OfflineStore::resetInstanceForTests();
        // The root view gives the formatting the screen's language (Arabic money is marked LTR).
        const QString code = qs(GetParam().code);
        // The code is captured by value, since the source is called long after SetUp has returned.
        setFormattingLanguageSource([code] { return code; });
    }
    void TearDown() override
    {
        // The source is global; left in place it would go on giving this test's language to the
        // tests that follow.
        setFormattingLanguageSource({});
        ApiFixture::TearDown();
    }

    // The screen on the last seven days, which hold the sample's sales and shifts.
    ReportsScreen *open(ScreenHost &host, QStringList permissions = {qs("reports.view")})
    {
        auto *screen = new ReportsScreen(TovuApi(qs("loc-1")), user(std::move(permissions)));
        host.show(screen);
        // Waits for the first load to end before another period is chosen, so the two do not
        // overlap. A failed load ends the wait as well, which is why the callers check for
        // themselves what they got.
        waitUntil([&] { return !screen->state()->loading(); }, 10s);
        test::await(screen->state()->choose(ReportPeriod::week));
        return screen;
    }

    // The end of loading is not enough by itself, as a failed load ends too; there must also be a
    // report.
    static bool loaded(ReportsScreen *s) { return s->state()->report() && !s->state()->loading(); }

    // Each panel row in sight drawn with its panel and its texts; how many there are.
    static int rowsDrawn(const QImage &image,
                         ReportsListView *list,
                         const QPoint &origin,
                         const char *name)
    {
        // The number of rows is returned for the caller to compare with a minimum. Without that a
        // list with no rows in sight would pass, as nothing in the loop would have been checked.
        int rows = 0;
        for (int i = 0; i < list->items().size(); ++i) {
            const QRect r = list->itemRect(i).translated(origin);
            if (!list->items().at(i).isPanelRow() || r.isEmpty()
                || r.bottom() > list->viewport()->height())
                continue;
            ++rows;
            // The panel must fill more than ten pixel lines' worth of the row's width, so a 600
            // wide row needs over 6000 pixels near the surface colour. The text is thin and needs
            // a wider colour tolerance and a much smaller count.
            EXPECT_GT(pixelsNear(image, palette::OfficeSurface, 6, r), r.width() * 10)
                << name << " row " << i;
            EXPECT_GT(pixelsNear(image, palette::OfficeText, 60, r), 30) << name << " " << i;
        }
        return rows;
    }

    // The box on the window of the last item labelled `label`; empty when there is none.
    static QRect boxOf(ReportsListView *list, const QPoint &origin, const QString &label)
    {
        // Compares the made item, because a row can fill in its texts late and its stored label
        // may not be there yet. Searching from the end settles which box is meant when a label
        // occurs twice.
        for (int i = int(list->items().size()) - 1; i >= 0; --i)
            if (list->items().at(i).made().label == label)
                return list->itemRect(i).translated(origin);
        return {};
    }

    // Takes the whole window, so rectangles mapped to the window can be used on the picture as
    // they are. The language is part of the file name, which keeps the second run from overwriting
    // the first. A failed save is reported but does not end the test.
    QImage shot(ScreenHost &host, const QString &name)
    {
        settle();
        const QImage image = host.window()->grab().toImage();
        EXPECT_TRUE(image.save(
            artifactsDir() + QStringLiteral("/reports_%1_%2.png").arg(name, qs(GetParam().code))));
        return image;
    }
};

TEST_P(ReportsScreenTest, SalesShowsSixTilesAndItsRows)
{
    ScreenHost host({.size = {1100, 760},
                     .language = qs(GetParam().code),
                     .direction = GetParam().direction,
                     .formatsInItsLanguage = true});
    ReportsScreen *screen = open(host);
    ASSERT_TRUE(waitUntil([&] { return loaded(screen); }, 10s));
    settle();
    ReportsListView *list = screen->listView();
    ASSERT_TRUE(list);
    const ReportItem &headline = list->items().first();
    ASSERT_EQ(headline.kind, ReportItem::Kind::Stats);
    ASSERT_EQ(headline.stats.size(), 6);

    const QImage image = shot(host, qs("sales"));
    // Item boxes are relative to the list's viewport while the picture is of the window; this
    // offset turns the one into the other.
    const QPoint origin = list->viewport()->mapTo(host.window(), QPoint());
    // Every tile is drawn with its label and figure inside it.
    const QRect tiles = list->itemRect(0).translated(origin);
    // Works out where the tiles must lie with the same layout function and gap, from the width the
    // headline really got, so the check holds for any number of tiles on a line.
    const StatsLayout layout = statsLayout(tiles.width(), 6);
    // Rounds up to whole lines: six tiles at four on a line make (6 + 3) / 4 = 2 lines, and at
    // eight (6 + 7) / 8 = 1. The height left after the gaps between lines is then shared equally.
    const int lines = (6 + layout.perLine - 1) / layout.perLine;
    const int tileHeight = (tiles.height() - (lines - 1) * StatsGap) / lines;
    for (int i = 0; i < 6; ++i) {
        const int line = i / layout.perLine;
        const int col = i % layout.perLine;
        QRect tile(tiles.left() + col * (layout.tileWidth + StatsGap),
                   tiles.top() + line * (tileHeight + StatsGap),
                   layout.tileWidth,
                   tileHeight);
        // In a right-to-left window the first tile stands at the right edge. The distance from the
        // left becomes the same distance from the right: a second tile that would start 177 pixels
        // in ends 177 pixels before the right edge.
        if (GetParam().direction == Qt::RightToLeft)
            tile.moveRight(tiles.right() - (tile.left() - tiles.left()));
        EXPECT_GT(pixelsNear(image, palette::OfficeSurface, 6, tile), tile.width() * 20) << i;
        EXPECT_GT(pixelsNear(image, palette::OfficeText, 60, tile), 40) << "tile " << i;
    }
    // Rows below the tiles: their panel and their texts.
    int firstRow = -1;
    // The first panel row is searched for, since a note and headings may stand between the tiles
    // and the rows and have no panel.
    for (int i = 0; i < list->items().size(); ++i)
        if (list->items().at(i).isPanelRow()) {
            firstRow = i;
            break;
        }
    ASSERT_GE(firstRow, 0);
    const QRect row = list->itemRect(firstRow).translated(origin);
    EXPECT_GT(pixelsNear(image, palette::OfficeText, 60, row), 40);
    // More than four painted items means the list got past the headline and into what lies below
    // it.
    EXPECT_GT(list->paintedItems(), 4);
    EXPECT_TRUE(screen->printButton() && screen->printButton()->isButtonEnabled());
    EXPECT_TRUE(screen->excelButton() && screen->excelButton()->isButtonEnabled());
    EXPECT_EQ(screen->tabBar()->count(), ReportTabCount);
}

TEST_P(ReportsScreenTest, TheErrorViewSaysWhatFailedAndOffersARetry)
{
    // The fault has to be in place before the screen is shown, because showing it starts the first
    // load.
    server.http().setFault(qs("GET"), qs("/api/pos/loc-1/reports"), Fault{.status = 500});
    ScreenHost host(
        {.size = {900, 640}, .language = qs(GetParam().code), .direction = GetParam().direction});
    ReportsScreen *screen = open(host);
    ASSERT_TRUE(waitUntil([&] { return screen->errorView() != nullptr; }, 10s));
    const QImage image = shot(host, qs("error"));
    OfficeLoadError *error = screen->errorView();
    // An answer of 500 from the server gets the same message as a missing connection, and it must
    // come from the table of the window's language.
    EXPECT_EQ(error->message()->text(), reportsL(qs(GetParam().code)).noConnectionReportsOnline);
    ASSERT_TRUE(error->retryButton());
    EXPECT_TRUE(error->retryButton()->isVisible());
    EXPECT_EQ(error->retryButton()->label(), generalL(qs(GetParam().code)).tryAgain);
    const QRect text(error->message()->mapTo(host.window(), QPoint()), error->message()->size());
    // The two counts are added so that the message passes in either of the text colours; what
    // matters is that it can be seen on the window.
    EXPECT_GT(pixelsNear(image, palette::OfficeText, 80, text)
                  + pixelsNear(image, palette::OfficeSecondary, 40, text),
              60);
    EXPECT_FALSE(screen->printButton()); // no report shown: no Print or Excel

    // The server must answer again before the click, or the retry would meet the same fault. A
    // report and a list afterwards show that the button really loads and that the error view gives
    // way.
    server.http().clearFaults();
    QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return loaded(screen) && screen->listView(); }, 10s));
}

TEST_P(ReportsScreenTest, TheMoneyAndCashTabsShowTheirRows)
{
    ScreenHost host({.size = {1000, 720},
                     .language = qs(GetParam().code),
                     .direction = GetParam().direction,
                     .formatsInItsLanguage = true});
    // An open shift of the till beside the sample's closed ones.
    test::await(TovuApi(qs("loc-1")).openShift(0, qs("u-cashier")));
    // The shift was opened and awaited before this point, so the report the screen loads already
    // holds it. The user has the right to accept shifts beside the one to view reports.
    ReportsScreen *screen = open(host, {qs("reports.view"), qs("shift.accept")});
    ASSERT_TRUE(waitUntil([&] { return loaded(screen); }, 10s));
    const struct
    {
        int tab;
        const char *name;
    } tabs[] = {{reportTab::products, "products"},
                {reportTab::pnl, "pnl"},
                {reportTab::shifts, "shifts"},
                {reportTab::cashBook, "cash_book"}};
    for (const auto &tab : tabs) {
        screen->setCurrentTab(tab.tab);
        settle();
        // The list is asked for again after each switch and not kept from the tab before, whose
        // view may be gone once settle() has delivered the deletes.
        ReportsListView *list = screen->listView();
        ASSERT_TRUE(list) << tab.name;
        const QImage image = shot(host, qs(tab.name));
        const QPoint origin = list->viewport()->mapTo(host.window(), QPoint());
        EXPECT_GE(rowsDrawn(image, list, origin, tab.name), 3) << tab.name;
        if (tab.tab == reportTab::products) {
            // In Arabic the amounts stand apart, left to right, inside their right-to-left lines.
            const ReportItem &first = list->items().first().made();
            // Comparing with the direction checks both ways at once: the marks must be there in
            // Arabic and must be missing in Russian.
            const bool rtl = GetParam().direction == Qt::RightToLeft;
            const QChar lri(LeftToRightIsolate);
            const QChar pdi(PopDirectionalIsolate);
            EXPECT_EQ(first.value.startsWith(lri), rtl) << first.value.toStdString();
            EXPECT_EQ(first.sub.contains(lri), rtl) << first.sub.toStdString();
            // Each isolate needs its closing mark, or its direction would run on over the rest of
            // the line. In Russian both counts are 0.
            EXPECT_EQ(first.sub.count(lri), first.sub.count(pdi)) << first.sub.toStdString();
        }
        if (tab.tab == reportTab::pnl) {
            // The net profit in green, in its tile and its row.
            EXPECT_GT(pixelsNear(image, ReportGreen, 40, list->itemRect(0).translated(origin)), 20);
            // The net profit is the last row of the tab, so its box is taken from the end of the
            // list.
            const QRect net = list->itemRect(int(list->items().size()) - 1).translated(origin);
            EXPECT_GT(pixelsNear(image, ReportGreen, 40, net), 20);
        }
        if (tab.tab == reportTab::shifts) {
            // A closed shift can be acted on; the open one cannot.
            EXPECT_TRUE(list->items().first().onTap);
            // The open shift stands last in the list, after the closed ones. A row without a tap
            // function does nothing when it is touched.
            EXPECT_FALSE(list->items().last().onTap);
            // The shortage of the first shift in red.
            EXPECT_GT(pixelsNear(image, ReportRed, 40, list->itemRect(0).translated(origin)), 20);
        }
    }
}

TEST_P(ReportsScreenTest, TheAnalysisTabsDrawTheirBarsGroupsAndMarks)
{
    ScreenHost host({.size = {1000, 760},
                     .language = qs(GetParam().code),
                     .direction = GetParam().direction,
                     .formatsInItsLanguage = true});
    ReportsScreen *screen = open(host);
    // The red rows below are named in Russian for both languages: they are names from the sample's
    // data, which the screen does not translate.
    ASSERT_TRUE(waitUntil([&] { return loaded(screen); }, 10s));
    // The row of each tab that must show in red, when one must.
    const struct
    {
        int tab;
        const char *name;
        const char *red;
    } tabs[] = {{reportTab::trends, "trends", nullptr},
                {reportTab::categories, "categories", "Выпечка"},
                {reportTab::discounts, "discounts", nullptr},
                {reportTab::losses, "losses", nullptr},
                {reportTab::stock, "stock", "Порча"},
                {reportTab::kitchen, "kitchen", "Плов"},
                {reportTab::delivery, "delivery", nullptr}};
    for (const auto &tab : tabs) {
        screen->setCurrentTab(tab.tab);
        settle();
        ReportsListView *list = screen->listView();
        ASSERT_TRUE(list) << tab.name;
        if (tab.tab == reportTab::categories) {
            // The first group open: its products show beneath it.
            ASSERT_EQ(list->items().at(1).kind, ReportItem::Kind::Group);
            // Item 0 is the opening note, so the first group has index 1. It is opened before the
            // picture is taken, and boxes are looked up by label afterwards because the products
            // now shown move the items below them.
            list->setOpen(1, true);
        }
        const QImage image = shot(host, qs(tab.name));
        const QPoint origin = list->viewport()->mapTo(host.window(), QPoint());
        EXPECT_GE(rowsDrawn(image, list, origin, tab.name), 2) << tab.name;
        // Every tab opens with its figures or its note in sight.
        const QRect head = list->itemRect(0).translated(origin);
        EXPECT_GT(pixelsNear(image, palette::OfficeText, 60, head)
                      + pixelsNear(image, palette::OfficeSecondary, 40, head),
                  40)
            << tab.name;
        // An empty box would make the colour check meaningless, so the row must be found and have
        // a size first.
        if (tab.red) {
            const QRect r = boxOf(list, origin, qs(tab.red));
            ASSERT_FALSE(r.isEmpty()) << tab.name;
            EXPECT_GT(pixelsNear(image, ReportRed, 40, r), 20) << tab.name;
        }
        if (tab.tab == reportTab::trends) {
            // In Arabic the peak's hours stand apart, left to right, in their order.
            const QString peakHours = list->items().first().stats.first().value;
            EXPECT_EQ(peakHours.startsWith(QChar(LeftToRightIsolate)),
                      GetParam().direction == Qt::RightToLeft)
                << peakHours.toStdString();
            // The peak's bar is filled across its track; an hour's bar no fuller than its share.
            const QRect peak = boxOf(list, origin, qs("12:00"));
            const QRect evening = boxOf(list, origin, qs("18:00"));
            // The peak's bar must give more than four pixel lines' worth of its row in blue: over
            // 2400 pixels for a row 600 wide. The evening hour is measured against that count, not
            // a fixed one, and must stay below half of it.
            const int full = pixelsNear(image, palette::AccentBlue, 30, peak);
            EXPECT_GT(full, peak.width() * 4) << "the peak";
            EXPECT_LT(pixelsNear(image, palette::AccentBlue, 30, evening), full / 2);
        }
        if (tab.tab == reportTab::categories) {
            const QRect plov = boxOf(list, origin, qs("Плов"));
            EXPECT_FALSE(plov.isEmpty());
            EXPECT_GT(pixelsNear(image, ReportRed, 40, plov), 20) << "a product over 45 %";
            // Its group was left closed, so a lookup by name has to come back without a box.
            EXPECT_TRUE(boxOf(list, origin, qs("Капучино")).isEmpty()) << "a closed group's row";
        }
        if (tab.tab == reportTab::discounts || tab.tab == reportTab::losses) {
            // The large discount and the deletion after the kitchen.
            bool marked = false;
            // Looks for red rows by the item's own colour and checks that each is painted so. The
            // flag makes the test fail when no row is marked, since the loop would then have
            // checked nothing.
            for (int i = 0; i < list->items().size(); ++i) {
                const ReportItem &item = list->items().at(i).made();
                if (item.color == ReportRed) {
                    marked = true;
                    const QRect r = list->itemRect(i).translated(origin);
                    EXPECT_GT(pixelsNear(image, ReportRed, 40, r), 20) << tab.name;
                }
            }
            EXPECT_TRUE(marked) << tab.name;
        }
    }
}

// The language code becomes the end of each test's name, the same ending its pictures carry.
INSTANTIATE_TEST_SUITE_P(Languages,
                         ReportsScreenTest,
                         ::testing::Values(RenderLanguage{"ru", Qt::LeftToRight},
                                           RenderLanguage{"ar", Qt::RightToLeft}),
                         [](const auto &info) { return std::string(info.param.code); });

// For the tests that choose their language themselves, in the window and partly in midcourse. It
// sets no formatting language, which would otherwise stay fixed through a switch.
class ReportsScreenPlain : public ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        OfflineStore::resetInstanceForTests();
    }
};

TEST_F(ReportsScreenPlain, ALanguageSwitchRereadsEveryText)
{
    ScreenHost host({.size = {1100, 760}, .language = qs("ru")});
    auto *screen = new ReportsScreen(TovuApi(qs("loc-1")), user({qs("reports.view")}));
    host.show(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->state()->report() && screen->listView(); }, 10s));
    // The first load shows another period; the week is needed because the sample has no sales
    // today, as the end of this test relies on.
    test::await(screen->state()->choose(ReportPeriod::week)); // the sample's sales
    const ReportsL &ru = reportsL(qs("ru"));
    const ReportsL &en = reportsL(qs("en"));
    EXPECT_EQ(screen->tabBar()->tabText(0), ru.sales);
    // The switch reaches a screen that is already built and loaded, so every text has to be read
    // anew on the same object.
    host.setLanguage(qs("en"));
    settle();
    QStringList tabs;
    // A tab bar takes a single & as the mark of a shortcut key, so a title holds it doubled. It is
    // made single again before the comparison with the plain titles.
    for (int i = 0; i < screen->tabBar()->count(); ++i)
        tabs << screen->tabBar()->tabText(i).replace(qs("&&"), qs("&"));
    EXPECT_EQ(tabs, reportTabTitles(en));
    EXPECT_EQ(screen->printButton()->label(), en.print);
    ASSERT_TRUE(screen->listView());
    QStringList shown;
    for (const ReportItem &i : screen->listView()->items()) {
        shown << i.label << i.sub;
        for (const ReportStat &s : i.stats)
            shown << s.label;
    }
    // The new heading is looked for first; without it an empty list would satisfy the checks that
    // the Russian texts are gone.
    EXPECT_TRUE(shown.contains(en.byPaymentMethod));
    for (const QString &old : {ru.byPaymentMethod, ru.revenue, ru.byEmployee})
        EXPECT_FALSE(shown.contains(old)) << old.toStdString();

    // The week's trends in the new language, and a day without data says so in it.
    screen->setCurrentTab(reportTab::trends);
    settle();
    ASSERT_TRUE(screen->listView());
    QStringList trends;
    for (const ReportItem &i : screen->listView()->items()) {
        trends << i.label;
        for (const ReportStat &s : i.stats)
            trends << s.label;
    }
    EXPECT_TRUE(trends.contains(en.byHour));
    EXPECT_TRUE(trends.contains(en.peakHour));
    EXPECT_FALSE(trends.contains(ru.byHour));
    // Today has no data, so a message takes the place of the list, and it must be in the language
    // switched to and not the one the screen was built in.
    test::await(screen->state()->choose(ReportPeriod::today));
    settle();
    ASSERT_TRUE(screen->messageView());
    EXPECT_EQ(qobject_cast<KitText *>(screen->messageView())->text(), en.noDataForPeriod);
}

TEST_F(ReportsScreenPlain, AnOpenAnalysisTabRereadsItsTextsInTheNewLanguage)
{
    ScreenHost host({.size = {1100, 760}, .language = qs("ru")});
    auto *screen = new ReportsScreen(TovuApi(qs("loc-1")), user({qs("reports.view")}));
    host.show(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->state()->report() && screen->listView(); }, 10s));
    test::await(screen->state()->choose(ReportPeriod::week));
    const ReportsL &ru = reportsL(qs("ru"));
    const ReportsL &en = reportsL(qs("en"));
    const struct
    {
        int tab;
        // A pointer to a field of the text table, so one entry of the list gives both the Russian
        // text and its English counterpart.
        QString ReportsL::*heading; // a section title, or the opening note
    } tabs[] = {{reportTab::categories, &ReportsL::productsHelp},
                {reportTab::losses, &ReportsL::deletedItems},
                {reportTab::stock, &ReportsL::movementForPeriod},
                {reportTab::kitchen, &ReportsL::kitchenHelp},
                {reportTab::delivery, &ReportsL::byCourier}};
    for (const auto &tab : tabs) {
        // The pass before ended in English, so each one starts by going back to Russian; the
        // switch under test then happens with the tab already open.
        host.setLanguage(qs("ru"));
        screen->setCurrentTab(tab.tab);
        settle();
        ASSERT_TRUE(screen->listView()) << tab.tab;
        // Asks the screen for its list at every call, as a language switch may have replaced it,
        // and makes each row so that late texts are read too.
        const auto labels = [&] {
            QStringList out;
            for (const ReportItem &i : screen->listView()->items())
                out << i.made().label;
            return out;
        };
        EXPECT_TRUE(labels().contains(ru.*tab.heading)) << tab.tab;
        host.setLanguage(qs("en"));
        settle();
        ASSERT_TRUE(screen->listView()) << tab.tab;
        EXPECT_TRUE(labels().contains(en.*tab.heading)) << tab.tab;
        EXPECT_FALSE(labels().contains(ru.*tab.heading)) << tab.tab;
    }
    // The units of the stock follow the language too.
    bool grams = false;
    // The window is still in English from the last pass. The unit is searched with a blank before
    // it, as it stands after an amount, so the same letters inside a word do not count.
    screen->setCurrentTab(reportTab::stock);
    settle();
    for (const ReportItem &i : screen->listView()->items())
        grams = grams || i.made().value.contains(qs(" ") + en.grams);
    EXPECT_TRUE(grams);
}

// The user is a manager but lacks the right to view reports. A retry could not help, so the error
// view has no button, and with no report there is nothing to print or export.
TEST_F(ReportsScreenPlain, WithoutThePermissionThereIsNoRetryNoFooterButtonAndNoRequest)
{
    ScreenHost host({.size = {900, 640}, .language = qs("en")});
    auto *screen = new ReportsScreen(TovuApi(qs("loc-1")), user({qs("staff.manage")}));
    host.show(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->errorView() != nullptr; }, 10s));
    EXPECT_EQ(screen->errorView()->message()->text(), reportsL(qs("en")).noReportsAccess);
    EXPECT_FALSE(screen->errorView()->retryButton());
    EXPECT_FALSE(screen->printButton());
    EXPECT_FALSE(screen->excelButton());
    // The screen must check the permission before it asks the server; a refusal that came back
    // from the server would leave a request counted here.
    EXPECT_EQ(server.http().countRequests(qs("GET"), qs("/api/pos/loc-1/reports")), 0);
}

} // namespace
} // namespace tovu::test
