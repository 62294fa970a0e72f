// The dashboard at desktop and phone width, the forecast with a chosen day and the analyst's chat
// with answers and an error box, rendered in Russian and in Arabic over the stand-in's sample to
// PNG files under the test artifacts, and checked for what a person must see: the texts drawn
// inside the window. A language switch on a built dashboard reads its texts again.

#include "offline/offline_fixture.h"

#include "ai_assistant_screen.h"
#include "dashboard_screen.h"
#include "dashboard_table.h"
#include "form_text_field.h"
#include "i18n/ai_assistant_l10n.h"
#include "i18n/dashboard_l10n.h"
#include "i18n/sales_forecast_l10n.h"
#include "kit_widgets.h"
#include "office_render.h"
#include "sales_forecast_screen.h"
#include "screen_host.h"
#include "selectable_text.h"
#include "standin_server.h"

#include <QDir>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// Several literals here are Cyrillic, so their bytes must be read as UTF-8; as Latin-1 each byte
// would become a character of its own.
QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

class DashboardRender : public OfflineFixture, public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    void SetUp() override
    {
        OfflineFixture::SetUp();
        // A fatal failure here makes googletest skip the test's body, though TearDown still runs;
        // with no host made yet, its reset does nothing.
        ASSERT_NE(server.listen(), 0);
        // The address is asked for only once the server listens.
        setApiBase(server.baseUrl());
        store().setAutomaticSync(false);
        owner.id = qs("u-owner");
        owner.name = qs("Owner");
        owner.role = qs("owner");
    }
    void TearDown() override
    {
        // The window and its screens go first, while the server and what the base fixture set up
        // are still there for them.
        host.reset();
        OfflineFixture::TearDown();
    }

    QString code() const { return qs(GetParam().code); }

    // Opens a window of the given size in the test's language and direction, with an empty page at
    // the bottom for the screens to be pushed on. The assignment builds the new window before it
    // drops an old one, so a test that opens several resets host in between.
    void openHost(QSize size)
    {
        host = std::make_unique<ScreenHost>(ScreenHost::Options{
            .size = size, .language = code(), .direction = GetParam().direction});
        host->show(new QWidget);
    }

    template<typename S>
    S *push(S *page)
    {
        host->navigator()->pushPage(page);
        settle();
        return page;
    }

    // Saves a picture of the window and returns it for the ink checks. The name carries the
    // language, as in dashboard_phone_ar.png, so the runs don't overwrite each other's files. A
    // failed save fails the test but still returns the image.
    QImage shot(const char *name)
    {
        settle();
        // The condition never holds, so this is a plain pause of 80 ms for late painting; the
        // result is of no use.
        waitUntil([] { return false; }, 80ms);
        QDir().mkpath(artifactsDir());
        const QImage image = host->window()->grab().toImage();
        const QString path
            = artifactsDir() + QStringLiteral("/dashboard_%1_%2.png").arg(qs(name), code());
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        return image;
    }

    // A text a person must see: drawn, whole, inside the window, standing out from its ground.
    void expectText(const QImage &image, const QString &text, const char *where)
    {
        // A part of a widget's text is enough to match. Among several visible KitText matches the
        // last one is taken, and a SelectableText counts only when no KitText matched.
        const QWidget *found = nullptr;
        for (const KitText *t : host->window()->findChildren<KitText *>())
            if (t->isVisible() && t->text().contains(text))
                found = t;
        for (const SelectableText *t : host->window()->findChildren<SelectableText *>())
            if (!found && t->isVisible() && t->text().contains(text))
                found = t;
        // This leaves only expectText; the calling test goes on with its next check.
        ASSERT_NE(found, nullptr) << where << ": " << text.toStdString();
        const QRect area = areaOf(found, host->window());
        EXPECT_TRUE(host->window()->rect().contains(area)) << where << ": " << text.toStdString();
        // A text may be narrower than its hint, but not squeezed away: with a hint of 25 it needs
        // all 25 pixels, with a hint of 200 it needs 40.
        EXPECT_GE(found->width(), std::min(found->sizeHint().width(), 40)) << where << ": clipped";
        // The image must be of the window as it stands now: the text's place is measured on the
        // live widgets but its ink is counted in the image.
        EXPECT_GT(contrastInk(image, found, host->window()), 10)
            << where << ": " << text.toStdString();
    }

    standin::StandinServer server;
    // Declared after the server, so it is destroyed before it even without the reset in TearDown.
    std::unique_ptr<ScreenHost> host;
    RosterUser owner;
};

TEST_P(DashboardRender, DashboardAtDesktopAndPhoneWidthAndALanguageSwitch)
{
    for (const QSize size : {QSize(1280, 900), QSize(480, 900)}) {
        openHost(size);
        auto *dashboard = push(new DashboardScreen(TovuApi(server.locationId()), owner));
        ASSERT_TRUE(waitUntil(
            [&] { return dashboard->state()->figures() && !dashboard->state()->loading(); }, 5s));
        // This only tells the loop's two widths apart; the screen's own choice is checked by
        // sizeClass below.
        const bool phone = size.width() < 600;
        const QImage image = shot(phone ? "phone" : "desktop");
        EXPECT_EQ(dashboard->sizeClass(), phone ? OfficeSize::Phone : OfficeSize::Desktop);
        const DashboardL &t = dashboardL(dashboard);
        expectText(image, t.dashboard, "title");
        expectText(image, dashboardChartTitle(t, *dashboard->state()->figures()), "chart title");
        expectText(image, t.paymentMethods, "payments card");
        if (!phone) {
            expectText(image, t.topProducts, "products card");
            // The products' rows are painted: the first one holds the sample's best seller.
            DashboardTableRows *products = nullptr;
            // The page may hold several such tables, so the right one is known by its content. The
            // row count is tested first, since an empty table has no row 0 to read.
            for (auto *rows : dashboard->findChildren<DashboardTableRows *>())
                if (rows->rowCount() && rows->rows()[0].contains(qs("Плов")))
                    products = rows;
            ASSERT_NE(products, nullptr);
            EXPECT_GT(contrastInk(image, products, host->window()), 100);
            // cellRect is in the table's own coordinates, so its corner is mapped to the window
            // before the two are compared.
            EXPECT_TRUE(host->window()->rect().contains(
                QRect(products->mapTo(host->window(), products->cellRect(0, 1).topLeft()),
                      products->cellRect(0, 1).size())));
        }
        int tiles = 0;
        for (auto *tile : dashboard->findChildren<OfficeKpiTile *>()) {
            ++tiles;
            EXPECT_TRUE(host->window()->rect().contains(areaOf(tile, host->window())));
            EXPECT_GT(contrastInk(image, tile, host->window()), 30);
        }
        // Without the count, the loop above would pass on a page with no tiles.
        EXPECT_EQ(tiles, 5);
        if (!phone) {
            // The payment methods' shares are painted by one widget: names, amounts and bars.
            auto *payments = dashboard->findChild<QWidget *>(qs("dashboardPayments"));
            ASSERT_NE(payments, nullptr);
            auto *shares = payments->findChild<OfficeShareList *>();
            ASSERT_NE(shares, nullptr);
            EXPECT_TRUE(host->window()->rect().contains(areaOf(shares, host->window())));
            EXPECT_GT(contrastInk(image, shares, host->window()), 100);
        }

        // At the end of the page: the stock running low, its lines painted by one widget.
        auto *scroll = dashboard->findChild<QScrollArea *>(qs("dashboardScroll"));
        ASSERT_NE(scroll, nullptr);
        // The window's rectangle is what the checks measure against, so the stock lines have to be
        // scrolled into it first.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        const QImage end = shot(phone ? "phone_end" : "desktop_end");
        auto *stock = dashboard->findChild<DashboardStockLines *>();
        ASSERT_NE(stock, nullptr);
        EXPECT_EQ(stock->lines().size(), DashboardLowStockLines);
        EXPECT_TRUE(host->window()->rect().contains(areaOf(stock, host->window())));
        // More than 14 pixels for each line, so a list squashed to a strip fails even if it lies
        // inside the window.
        EXPECT_GT(stock->height(), DashboardLowStockLines * 14);
        // Measured in the picture taken after scrolling; in the first one this place shows other
        // content.
        EXPECT_GT(contrastInk(end, stock, host->window()), 100);
        // Back to the top, or the title looked for in English below would lie outside the window.
        scroll->verticalScrollBar()->setValue(0);

        if (!phone) {
            host->setLanguage(qs("en"));
            settle();
            // Grabbed directly, not through shot(), whose file name would still carry the language
            // of the run. The texts are literals because t was taken before the switch.
            const QImage english = host->window()->grab().toImage();
            expectText(english, qs("Dashboard"), "title in English");
            expectText(english, qs("Payment methods"), "card in English");
        }
        // The next size gets a new window and a new screen, and the old ones are gone before it
        // opens.
        host.reset();
    }
}

TEST_P(DashboardRender, ButtonsFollowTheUsersKeys)
{
    RosterUser viewer;
    viewer.id = qs("u-manager"); // the stand-in knows the manager's office keys
    viewer.role = qs("manager");
    viewer.permissions = {qs("reports.view")};
    // The same user without the permission, so any difference between the two screens comes from
    // the permissions alone.
    RosterUser stranger = viewer;
    stranger.permissions = {};
    openHost({1280, 900});
    auto *viewing = push(new DashboardScreen(TovuApi(server.locationId()), viewer));
    ASSERT_TRUE(waitUntil([&] { return viewing->state()->figures().has_value(); }, 5s));
    settle();
    EXPECT_NE(viewing->findChild<QWidget *>(qs("dashboardAllReports")), nullptr);
    // The low stock card is there for this user, but without the button that leads on to all
    // stock.
    EXPECT_EQ(viewing->findChild<QWidget *>(qs("dashboardAllStock")), nullptr);
    EXPECT_NE(viewing->findChild<QWidget *>(qs("dashboardLowStock")), nullptr);

    auto *denied = push(new DashboardScreen(TovuApi(server.locationId()), stranger));
    ASSERT_TRUE(waitUntil([&] { return denied->state()->error().has_value(); }, 5s));
    settle();
    const QImage image = shot("denied");
    expectText(image, dashboardL(denied).noReportsAccess, "no access");
    // Searched inside the denied screen only; the viewer's screen was pushed earlier in the same
    // window and has this button.
    EXPECT_EQ(denied->findChild<QWidget *>(qs("dashboardAllReports")), nullptr);
    auto *error = denied->findChild<OfficeLoadError *>();
    ASSERT_NE(error, nullptr);
    // Where access is refused, the error view offers no retry.
    EXPECT_EQ(error->retryButton(), nullptr);
}

TEST_P(DashboardRender, ForecastWithAChosenDay)
{
    // Taller than the other windows, as every text checked below must lie inside it without
    // scrolling.
    openHost({1280, 1300});
    auto *forecast = push(new SalesForecastScreen(TovuApi(server.locationId()), owner));
    ASSERT_TRUE(waitUntil(
        [&] { return forecast->state()->figures() && !forecast->state()->loading(); }, 5s));
    // A reference into the state that is still read after choose() and the picture, so it relies
    // on choosing a day leaving the loaded figures in place.
    const ForecastFigures &f = *forecast->state()->figures();
    // Must stop the test when it fails, because days[4] is read next.
    ASSERT_EQ(f.days.size(), 7);
    forecast->state()->choose(f.days[4].day);
    const QImage image = shot("forecast");
    const SalesForecastL &t = salesForecastL(forecast);
    EXPECT_EQ(forecast->state()->chosenIndex(), 4);
    expectText(image, t.salesForecast, "title");
    expectText(image, t.expectedRevenueNextWeek, "revenue card");
    const QString chosen = forecastDayLabel(t, f, f.days[4]);
    // The day's label is put into the card's title, so the text is found only if the card follows
    // the chosen day and not the first one.
    expectText(image, fmt(t.loadByHour, {{qs("day"), chosen}}), "hourly card of the chosen day");
    expectText(image, t.total, "total row");
    expectText(image, t.today, "today's row");
}

TEST_P(DashboardRender, ChatWithAnswersAndAnErrorBox)
{
    openHost({1280, 900});
    auto *chat = push(new AiAssistantScreen(TovuApi(server.locationId()), owner));
    const QString lang = code();
    chat->state()->analyze(lang);
    ASSERT_TRUE(waitUntil([&] { return !chat->state()->busy(); }, 5s));
    // The result is asserted because a question that was not taken would leave the chat idle, and
    // the wait below would pass at once.
    ASSERT_TRUE(chat->state()->ask(qs("Какие часы самые загруженные?"), lang));
    ASSERT_TRUE(waitUntil([&] { return !chat->state()->busy(); }, 5s));
    // Set only after two turns have been answered, and for one request, so it hits the next
    // question alone.
    server.http().setFault(qs("POST"),
                           qs("/api/pos/:locationId/ai"),
                           standin::Fault{.status = 422,
                                          .body = QByteArray(R"({"error": "x", "code": "no_key"})"),
                                          .times = 1});
    ASSERT_TRUE(chat->state()->ask(qs("Ещё"), lang));
    ASSERT_TRUE(waitUntil([&] { return !chat->state()->busy(); }, 5s));
    const QImage image = shot("chat");
    const AiAssistantL &t = aiAssistantL(chat);
    expectText(image, t.aiAssistant, "title");
    expectText(image, fmt(t.analyzeSalesQuestion, {{qs("n"), qs("30")}}), "the analysis asked");
    expectText(image, qs("Какие часы самые загруженные?"), "the question");
    expectText(image, t.notSetUp, "error title");
    expectText(image, t.noApiKey, "error detail");
    // The analysis and the first question make two bubbles each; the refused question leaves none
    // behind.
    EXPECT_EQ(chat->bubbles().size(), 4);
    // Every suggestion whole and inside the window.
    const QList<KitButton *> chips = chat->findChildren<KitButton *>(qs("aiSuggestion"));
    // Compared with the table's own list, so a missing suggestion fails here and doesn't just
    // shorten the loop.
    EXPECT_EQ(chips.size(), t.sampleQuestions.size());
    for (KitButton *chip : chips) {
        EXPECT_TRUE(host->window()->rect().contains(areaOf(chip, host->window())));
        EXPECT_GE(chip->width(), chip->sizeHint().width());
    }
}

// The code ends the test's name, as in Languages/DashboardRender.ForecastWithAChosenDay/ar.
// Googletest takes only letters, digits and underscores there, so a code with a hyphen would need
// changing first.
INSTANTIATE_TEST_SUITE_P(Languages,
                         DashboardRender,
                         ::testing::Values(RenderLanguage{"ru", Qt::LeftToRight},
                                           RenderLanguage{"ar", Qt::RightToLeft}),
                         [](const auto &info) { return std::string(info.param.code); });

} // namespace
