// One item's movement history against the in-process stand-in, rendered in Russian and in Arabic
// to PNG files under the test artifacts and checked for what a person must see: a ledger of a
// check, a purchase, a transfer, a count and a manual write-off, and a check's dialog with its
// dishes; a language switch on the built screen; and a chip tap, which loads its period over the
// faded previous ledger.

#include "api/api_test_fixture.h"
#include "api/office_api_test_support.h"

#include "i18n.h"
#include "i18n/stock_movements_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "office_periods.h"
#include "office_render.h"
#include "offline_store.h"
#include "screen_host.h"
#include "stock_movements_screen.h"
#include "transfers_api.h"
#include "widget_taps.h"

#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QPushButton>

#include <boost/json/parse.hpp>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

const QString MovementsRoute = QStringLiteral("/api/pos/:locationId/stock/movements");

RosterUser manager()
{
    RosterUser u;
    u.id = qs("u-manager");
    u.name = qs("Aziz");
    u.role = qs("manager");
    u.permissions << qs("reports.view") << qs("stock.manage") << qs("suppliers.manage");
    return u;
}

// A text is shown whole: visible, inside the window and as wide as its text needs.
void expectWhole(const KitText *text, const QWidget *window, const char *label)
{
    // A null text ends only this helper; the calling test carries on, so a caller that uses the
    // pointer afterwards is not protected by this check.
    ASSERT_NE(text, nullptr) << label;
    EXPECT_TRUE(text->isVisibleTo(window)) << label;
    // The text's area is taken in window coordinates, hence the comparison with a rectangle
    // starting at the origin. A text that runs past any edge fails, in either layout direction.
    EXPECT_TRUE(QRect(QPoint(), window->size()).contains(areaOf(text, window)))
        << label << ": " << text->text().toStdString();
    EXPECT_GE(text->width(), text->minimumSizeHint().width())
        << label << ": " << text->text().toStdString();
    // Wide enough is not sufficient on its own: a text that wraps at its current width also fails,
    // as these are meant to be single lines.
    EXPECT_LE(text->linesFor(text->width()).size(), 1) << label;
}

// Every test here runs once for each language, with its layout direction. SetUp books the same
// documents before each run, so the row counts and balances below are fixed numbers that depend on
// those bookings.
class StockMovementsRender : public ApiFixture, public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the client below takes its location from the
        // server.
        ApiFixture::SetUp();
        // The store is a shared instance, so it is reset to keep one test's contents from reaching
        // the next.
        OfflineStore::resetInstanceForTests();
        const TovuApi api(server.locationId());
        const QString u = qs("u-manager");
        test::await(api.receivePurchaseOrder(
            qs("po-1"),
            boost::json::parse(R"([{"productId":"p-coffee-beans","receivedQuantity":5}])")
                .as_array(),
            qs("A-15"),
            qs("2026-03-05"),
            u));
        test::await(TransfersApi(api).sendTransfer(
            boost::json::parse(R"([{"productId":"p-coffee-beans","quantity":2}])").as_array(),
            QString(),
            qs("loc-2"),
            u));
        const QString count = test::await(api.startStockCount(u));
        test::await(api.completeStockCount(
            count,
            boost::json::parse(R"([{"productId":"p-coffee-beans","countedQuantity":7}])")
                .as_array(),
            u));
        // Posted after the count on purpose. The count sets the stock to 7 kg and this takes 0.5
        // kg off, which gives the closing 6.5 kg checked below; posted earlier, it would be
        // absorbed by the count. The quantity is sent as a positive number and the write-off kind
        // makes it a decrease.
        test::await(api.postStockMovement(
            qs("p-coffee-beans"), 0.5, qs("writeoff"), u, std::nullopt, qs("Рассыпали")));
    }

    StockMovementsScreen *open(ScreenHost &host)
    {
        // An empty page goes underneath, so the ledger is pushed over another page instead of
        // being the only one.
        host.show(new QWidget);
        auto *screen = new StockMovementsScreen(
            TovuApi(server.locationId()), manager(), qs("p-coffee-beans"), qs("Кофе в зёрнах"));
        host.navigator()->pushPage(screen);
        // An expectation and not an assertion, because GoogleTest's fatal assertions work only in
        // functions returning void. After a timeout the screen is still returned and the test goes
        // on with a recorded failure.
        EXPECT_TRUE(waitUntil([&] {
            return screen->list()->phase() == OfficeListState::Phase::Loaded
                   && screen->page()->listView() && screen->page()->listView()->isVisible()
                   && !screen->list()->working();
        }));
        settleWidgets();
        return screen;
    }

    QImage shot(ScreenHost &host, const char *name)
    {
        // The condition is never true, so this is simply a wait of 80 ms that gives the window
        // time to paint before it is grabbed.
        waitUntil([] { return false; }, 80ms);
        QDir().mkpath(artifactsDir());
        const QImage image = host.window()->grab().toImage();
        // The language code is part of the name, so the two runs do not overwrite each other: the
        // ledger gives stock_movements_ledger_ru.png and stock_movements_ledger_ar.png.
        EXPECT_TRUE(image.save(
            artifactsDir()
            + QStringLiteral("/stock_movements_%1_%2.png").arg(qs(name), qs(GetParam().code))));
        return image;
    }

    static int rowOf(OfficeListView *view, const QString &title)
    {
        for (int r = 0; r < view->rowCount(); ++r)
            if (view->cellText(r, 0) == title)
                return r;
        return -1;
    }
};

} // namespace

TEST_P(StockMovementsRender, ALedgerOfSeveralKindsAndACheck)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    StockMovementsScreen *screen = open(host);
    const StockMovementsL &t = stockMovementsL(screen);
    OfficeListView *view = screen->page()->listView();
    // Four rows come from the bookings in SetUp and the fifth is the check from the sample data.
    // Another booking of this item there changes this number and the one in the chip test.
    ASSERT_EQ(view->rowCount(), 5);
    const QString check = fmt(t.checkNumber, {{qs("n"), qs("41")}});
    for (const QString &title : {check,
                                 fmt(t.purchaseNumber, {{qs("n"), qs("1")}}),
                                 // The sample transfer is the first.
                                 fmt(t.transferNumber, {{qs("n"), qs("2")}}),
                                 t.stockCount,
                                 t.writeOff})
        EXPECT_GE(rowOf(view, title), 0) << title.toStdString();
    const int writeOff = rowOf(view, t.writeOff);
    // The sign is the typographic minus, U+2212; an ordinary hyphen would not match.
    EXPECT_EQ(view->cellText(writeOff, 1), QString(QChar(0x2212)) + qs("0.5 kg"));

    const QImage ledger = shot(host, "ledger");
    // The cell texts are answered by the view even if nothing is drawn, so the painted pixels are
    // checked separately on the grabbed image.
    EXPECT_GT(ink(ledger, view, host.window()), 2000) << "the rows are painted";
    auto *bar = screen->findChild<OfficeAppBar *>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->title()->text(), t.stockMovement + qs(": Кофе в зёрнах"));
    expectWhole(bar->title(), host.window(), "title");
    auto *opening = screen->findChild<KitText *>(qs("movementOpening"));
    auto *closing = screen->findChild<KitText *>(qs("movementClosing"));
    expectWhole(opening, host.window(), "opening");
    expectWhole(closing, host.window(), "closing");
    // Only the end is compared, since the words before the amount differ by language. 7 kg counted
    // less 0.5 kg written off leaves 6.5 kg.
    EXPECT_TRUE(closing->text().endsWith(qs("6.5 kg"))) << closing->text().toStdString();
    EXPECT_GT(ink(ledger, closing, host.window()), 40);
    auto *chips = screen->findChild<OfficePeriodChipsBase *>(qs("movementPeriods"));
    ASSERT_NE(chips, nullptr);
    ASSERT_EQ(chips->chipCount(), 4);
    // Chips are addressed by position: 2 is the month and 3 is all time, so reordering them breaks
    // these tests.
    EXPECT_TRUE(chips->isChipSelected(2)) << "a month";
    EXPECT_EQ(chips->chip(3)->text(), t.allTime);

    // The check's dialog: its lines and its dishes.
    const int row = rowOf(view, check);
    tapWidget(view, view->rowRect(row).center());
    StockMovementDetails *details = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (details = host.inModal<StockMovementDetails>()) != nullptr; }));
    settleWidgets();
    const QImage dialog = shot(host, "check");
    EXPECT_GT(ink(dialog, details, host.window()), 1500);
    EXPECT_LE(details->width(), 460);
    QStringList texts;
    // Each text in the dialog must be shown whole, while the list after it names the ones that
    // must be present. An extra line is thus checked for fit even if it is not named.
    for (KitText *text : details->findChildren<KitText *>()) {
        texts << text->text();
        expectWhole(text, host.window(), "a dialog line");
    }
    for (const QString &want : {t.sale,
                                t.when,
                                t.costPerUnit,
                                t.amount,
                                t.postedBy,
                                t.dishesOnCheck,
                                t.usedThisItem,
                                qs("Капучино ×2"),
                                qs("Круассан ×1"),
                                qs("Дилноза")})
        EXPECT_TRUE(texts.contains(want)) << want.toStdString();
    // A line without a value must leave out its label too, not show an empty one.
    EXPECT_FALSE(texts.contains(t.note)) << "the sale has no note";
}

TEST_P(StockMovementsRender, ALanguageSwitchReachesTheBuiltLedger)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    StockMovementsScreen *screen = open(host);
    // Keeps referring to the first language's texts after the switch. The comparison below makes
    // sure the two languages differ in the row title, as otherwise the wait could succeed without
    // anything having changed.
    const StockMovementsL &before = stockMovementsL(screen);
    host.setLanguage(qs("en"));
    const StockMovementsL &after = stockMovementsL(screen);
    ASSERT_NE(before.stockCount, after.stockCount);
    auto *bar = screen->findChild<OfficeAppBar *>();
    auto *chips = screen->findChild<OfficePeriodChipsBase *>(qs("movementPeriods"));
    auto *opening = screen->findChild<KitText *>(qs("movementOpening"));
    OfficeListView *view = screen->page()->listView();
    // Title, chip, balance and rows are polled together, because they need not change at the same
    // moment. The balance is a template, so only its fixed part before the first brace is compared
    // and the amount does not matter.
    ASSERT_TRUE(waitUntil([&] {
        return bar->title()->text() == after.stockMovement + qs(": Кофе в зёрнах")
               && chips->chip(3)->text() == after.allTime
               && opening->text().startsWith(after.opening.left(after.opening.indexOf(u'{')))
               && rowOf(view, after.stockCount) >= 0;
    })) << bar->title()->text().toStdString()
        << " | " << opening->text().toStdString();
}

TEST_P(StockMovementsRender, AChipTapLoadsItsPeriodOverTheFadedLedger)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    StockMovementsScreen *screen = open(host);
    auto *chips = screen->findChild<OfficePeriodChipsBase *>(qs("movementPeriods"));
    ASSERT_NE(chips, nullptr);
    // A widget without an opacity effect counts as fully opaque, so the check for 1.0 passes
    // whether the effect is removed or set back.
    const auto opacity = [](const QWidget *w) {
        const auto *fade
            = w ? qobject_cast<const QGraphicsOpacityEffect *>(w->graphicsEffect()) : nullptr;
        return fade ? fade->opacity() : 1.0;
    };
    // The fade is on the container around the balances, not on the text itself, so the parent is
    // what must be measured.
    QWidget *balances = screen->findChild<KitText *>(qs("movementOpening"))->parentWidget();
    const int reads = server.http().countRequests(qs("GET"), MovementsRoute);
    // Set only after the ledger has loaded, so the delay falls on the read caused by the tap. The
    // 400 ms keep that read unfinished while the faded state is examined, and a single use leaves
    // the later reload at normal speed.
    server.http().setFault(qs("GET"), MovementsRoute, standin::Fault{.delayMs = 400, .times = 1});

    // All time: the previous rows stay, faded, until its answer arrives.
    tapWidget(chips->chip(3));
    ASSERT_TRUE(waitUntil([&] { return screen->list()->working(); }));
    // The period changes with the tap, before its rows arrive, so for a moment the state is
    // already on all time while the rows are still the month's.
    EXPECT_EQ(screen->state()->period(), movements::Period::all);
    EXPECT_DOUBLE_EQ(opacity(screen->page()->listView()), 0.5);
    EXPECT_DOUBLE_EQ(opacity(balances), 0.5);
    EXPECT_EQ(screen->page()->listView()->rowCount(), 5);
    ASSERT_TRUE(waitUntil([&] { return !screen->list()->working(); }));
    settleWidgets();
    EXPECT_DOUBLE_EQ(opacity(screen->page()->listView()), 1.0);
    EXPECT_TRUE(chips->isChipSelected(3));
    EXPECT_EQ(server.http().countRequests(qs("GET"), MovementsRoute), reads + 1);
    // Looks at the last request the server received, so no other request may follow the ledger's
    // read before this point. An absent parameter and an empty one both give an empty value here.
    const QString sent = server.http().requests().last().query.queryItemValue(qs("from"));
    EXPECT_TRUE(sent.isEmpty()) << "all time sends no bounds";

    // The selected chip again: loaded again.
    tapWidget(chips->chip(3));
    // The two taps account for one read each, hence two above the baseline. The count can rise
    // before the answer is in, so the list must also have stopped working.
    ASSERT_TRUE(waitUntil([&] {
        return server.http().countRequests(qs("GET"), MovementsRoute) == reads + 2
               && !screen->list()->working();
    }));
}

// The language code becomes the suffix of the test name, so a failure shows which language it
// belongs to. GoogleTest accepts only letters, digits and underscores there, which a code such as
// "pt-BR" would break.
INSTANTIATE_TEST_SUITE_P(Languages,
                         StockMovementsRender,
                         ::testing::Values(RenderLanguage{"ru", Qt::LeftToRight},
                                           RenderLanguage{"ar", Qt::RightToLeft}),
                         [](const auto &info) { return std::string(info.param.code); });
