// The settings page through the real root view against the in-process stand-in, as the manager
// with every permission (PIN 6666): Tips switched off and a service charge typed, saved, held by
// the stand-in, and after the sync the till's payment dialog offers no tips. Pictures of the page
// with one and with two locations and of the links card narrow and wide, in Russian and Arabic, go
// to the test artifacts; a language switch on the built page reads its texts again.

#include "startup/cafe_day.h"

#include "offline/offline_fixture.h"

#include "device_links_card.h"
#include "i18n/device_links_l10n.h"
#include "i18n/settings_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "link_row.h"
#include "office_form.h"
#include "office_render.h"
#include "qr_view.h"
#include "screen_host.h"
#include "settings_screen.h"
#include "theme.h"
#include "till_bottom_bar.h"
#include "till_payment.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using standin::Fault;

namespace {

QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class OrgSettingsFlow : public CafeDay
{
};

// Follows one change along its whole way: from the page to the server, from there by the sync into
// the stored menu, and from the menu into the payment dialog.
TEST_F(OrgSettingsFlow, TipsOffAndAServiceChargeReachTheStandInAndTheTill)
{
    // A fatal failure inside a helper ends only the helper. The macro passes it on and stops the
    // test here.
    ASSERT_NO_FATAL_FAILURE(firstStart("6666", "Sevara"));
    ASSERT_NO_FATAL_FAILURE(openTile(qs("Settings")));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<SettingsScreen *>(top()) != nullptr; }, 5s));
    auto *page = qobject_cast<SettingsScreen *>(top());
    // The tips switch belongs to the location, which is read after the organisation, so the page
    // is usable only when that part has arrived as well.
    ASSERT_TRUE(
        waitUntil([&] { return page->state()->locationLoaded() && !page->state()->busy(); }, 10s));
    settle();
    auto *tips = page->findChild<OfficeSwitchRow *>(qs("settingsSwitch-tipsEnabled"));
    ASSERT_NE(tips, nullptr);
    ASSERT_TRUE(tips->isOn()); // the sample offers tips
    press(tips);
    // The press is already in the page's state, before anything is saved.
    EXPECT_FALSE(page->state()->switchOn(qs("tipsEnabled")));
    auto *charge = page->findChild<QLineEdit *>(qs("settingsServiceCharge"));
    ASSERT_NE(charge, nullptr);
    // Typed with a comma; the server is expected to hold the number 12.5.
    charge->setText(qs("12,5"));
    BarButton *save = page->page()->saveButton();
    ASSERT_TRUE(save->isVisible());
    press(save);
    ASSERT_TRUE(waitUntil([&] { return page->state()->saved(); }, 10s));
    // Read right after the save, because the saved flag falls again by itself after a moment and
    // the label with it.
    EXPECT_EQ(save->label(), settingsL(page).saved);

    // Read back through a client of its own, so the check rests on what the server holds and not
    // on what the page believes.
    TovuApi api(server.locationId());
    const boost::json::object org = await(api.orgSettings(qs("u-owner")));
    // to_number accepts an integer as well as a floating value, so the check doesn't depend on how
    // the number was stored.
    EXPECT_EQ(org.at("serviceChargePercent").to_number<double>(), 12.5);
    const boost::json::object location
        = await(api.locationCapabilities(server.locationId(), qs("u-owner")));
    EXPECT_FALSE(location.at("tipsEnabled").as_bool());

    // Leaving after the save asks nothing.
    page->findChild<OfficeFooterBar *>()->backButton()->click();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<CabinetScreen *>(top()) != nullptr; }, 5s))
        << shownNow().toStdString();
    ASSERT_TRUE(waitUntil(
        [] {
            // The menu is tested before its capabilities are read, because the store may have
            // none.
            const auto &menu = OfflineStore::instance().menu();
            return menu && !menu->capabilities.tipsEnabled;
        },
        20s));

    // The till is opened only now: before the sync the stored menu would still say that tips are
    // offered.
    TillScreen *till = openTill();
    ASSERT_NE(till, nullptr);
    ASSERT_NO_FATAL_FAILURE(tapProduct(till, "p-espresso", "cat-hot"));
    auto *row = qobject_cast<TillBottomBarView *>(till->bottomBar());
    ASSERT_NE(row, nullptr);
    // The order must have settled after the product was tapped before the payment is opened.
    ASSERT_TRUE(waitUntil([till] { return !till->state().busy(); }, 20s));
    press(row->payButton());
    ASSERT_TRUE(waitUntil([&] { return inModal<PaymentPanel>() != nullptr; }, 20s));
    // Without a first chip the dialog offers no tip at all.
    EXPECT_EQ(inModal<PaymentPanel>()->tipChip(0), nullptr);
}

// ---- pictures

class OrgSettingsRender : public OfflineFixture,
                          public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    void SetUp() override
    {
        OfflineFixture::SetUp();
        // A zero would mean that the server isn't listening, and every later step needs it.
        ASSERT_NE(server.listen(), 0);
        // The clients below are built from a location id alone, so the address they call comes
        // from here. It has to be set before the first of them is made.
        setApiBase(server.baseUrl());
        // With automatic sync on, the store could send requests of its own while the pages are
        // being loaded and drawn.
        store().setAutomaticSync(false);
        owner.id = qs("u-owner");
        owner.name = qs("Owner");
        owner.role = qs("owner");
        owner.permissions = {qs("settings.manage")};
    }
    void TearDown() override
    {
        // The host goes first, so its pages are deleted while the store and the server still
        // exist. Left to the destructor, it would outlive the base fixture's TearDown.
        host.reset();
        OfflineFixture::TearDown();
    }

    QString code() const { return qs(GetParam().code); }

    // The default window is very tall, so that much of the page fits into one picture. A bare
    // widget is shown as the root, and the page under test is pushed on top of it.
    void openHost(QSize size = {900, 2200})
    {
        host = std::make_unique<ScreenHost>(ScreenHost::Options{
            .size = size, .language = code(), .direction = GetParam().direction});
        host->show(new QWidget);
    }

    // Waits for both parts of the settings. A picture taken earlier would show a page that is
    // still loading.
    SettingsScreen *openPage()
    {
        auto *page = new SettingsScreen(TovuApi(server.locationId()), owner, qs("Settings"));
        host->navigator()->pushPage(page);
        EXPECT_TRUE(waitUntil(
            [&] { return page->state()->locationLoaded() && !page->state()->busy(); }, 10s));
        settle();
        return page;
    }

    // The language is part of the file name, so the runs don't overwrite each other: "links_wide"
    // in Arabic becomes org_settings_links_wide_ar.png.
    QImage shot(const char *name)
    {
        return savedShot(host->window(),
                         QStringLiteral("org_settings_%1_%2.png").arg(qs(name), code()));
    }

    int contrast(const QImage &image, const QWidget *w) const
    {
        return test::contrastInk(image, w, host->window());
    }

    // A text a person must see: a visible widget showing it, inside the window, with ink.
    void expectText(const QImage &image, const QString &text, const char *where)
    {
        const QWidget *found = nullptr;
        for (QWidget *w : host->window()->findChildren<QWidget *>()) {
            if (!w->isVisible())
                continue;
            QString shown;
            if (auto *t = qobject_cast<KitText *>(w))
                shown = t->text();
            else if (auto *l = qobject_cast<QLabel *>(w))
                shown = l->text();
            else if (auto *s = qobject_cast<OfficeSwitchRow *>(w))
                shown = s->title();
            else if (auto *b = qobject_cast<QPushButton *>(w))
                shown = b->text();
            // A part of the shown text is enough, and the last visible match wins. The text must
            // not be empty, since an empty one is contained in every string and would match any
            // widget.
            if (shown.contains(text))
                found = w;
        }
        // Ends this helper only; the caller goes on with its next text.
        ASSERT_NE(found, nullptr) << where << ": " << text.toStdString();
        // Below the fold: scrolled into view, as a person would, and looked at again.
        QImage seen = image;
        // The search keeps a pointer to const, while ensureWidgetVisible asks for a mutable
        // widget.
        QWidget *w = const_cast<QWidget *>(found);
        // Climbs to the nearest scroll area and stops there; areas further out are left alone.
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(p)) {
                // Scrolled only when part of the widget lies outside the window. The picture is
                // then taken again, because the one passed in shows the old positions.
                if (!host->window()->rect().contains(areaOf(found, host->window()))) {
                    scroll->ensureWidgetVisible(w, 0, 40);
                    settle();
                    seen = host->window()->grab().toImage();
                }
                break;
            }
        // Measured after the scrolling, so that position and picture belong together.
        const QRect area = areaOf(found, host->window());
        EXPECT_TRUE(host->window()->rect().contains(area)) << where << ": " << text.toStdString();
        EXPECT_GT(contrast(seen, found), 10) << where << ": " << text.toStdString();
    }

    standin::StandinServer server;
    std::unique_ptr<ScreenHost> host;
    RosterUser owner;
};

TEST_P(OrgSettingsRender, PageWithTwoLocationsAndWithOne)
{
    struct Case
    {
        const char *name;
        bool one;
    };
    for (const Case &c : {Case{"two_locations", false}, Case{"one_location", true}}) {
        if (c.one)
            server.http().setFault(
                qs("GET"),
                qs("/api/pos/:locationId/locations"),
                Fault{.body = QByteArray(R"({"locations":[{"id":"loc-1","name":"Cafe Tovu"}]})"),
                      .times = 1});
        openHost();
        SettingsScreen *page = openPage();
        const QImage image = shot(c.name);
        const SettingsL &t = settingsL(page);
        // The location picker exists only when there is something to choose from.
        EXPECT_EQ(page->findChild<QComboBox *>(qs("settingsLocation")) != nullptr, !c.one)
            << c.name;
        // The expected texts come from the page's own language tables, so the same list serves
        // every language the suite runs in.
        for (const QString &text : {t.organization,
                                    t.loyaltyProgram,
                                    t.telegramAlerts,
                                    t.location,
                                    t.tips,
                                    t.fiscalization,
                                    deviceLinksL(page).title,
                                    deviceLinksL(page).tableQr})
            expectText(image, text, c.name);
        // The checks above may have scrolled the page already; this brings it to its end for the
        // second picture.
        if (auto *scroll = page->findChild<QScrollArea *>())
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        shot((std::string(c.name) + "_end").c_str());
        // The page stands at most 640 px wide.
        auto *body = page->findChild<QWidget *>(qs("settingsBody"));
        ASSERT_NE(body, nullptr);
        // The window is 900 px wide, so the first check shows that the limit holds, and the second
        // that the page hasn't collapsed.
        EXPECT_LE(body->width(), 640) << c.name;
        EXPECT_GT(body->width(), 400) << c.name;
        // The page and all pointers into it end here; the next case starts with a new host.
        host.reset();
    }
}

TEST_P(OrgSettingsRender, LinksCardNarrowAndWide)
{
    // One width on each side of the 420 px at which the card changes its layout.
    for (const int width : {360, 640}) {
        openHost({width, 640});
        // On the page's ground, in its card, as the settings page shows it.
        auto *frame = new KitBox(rgba(palette::OfficeBar));
        auto *l = new QVBoxLayout(frame);
        l->setContentsMargins(16, 16, 16, 16);
        auto *card = new DeviceLinksCard(qs("loc1"), qs("Cafe Tovu"));
        l->addWidget(new OfficeFormCard(qs("Screen links"), {card}));
        l->addStretch(1);
        host->navigator()->pushPage(frame);
        const QImage image = shot(width < 420 ? "links_narrow" : "links_wide");
        // The expectation uses the card's own width, not the window's. With 16 px of margin on
        // both sides, a 360 px window leaves the card at most 328, which is under 420.
        EXPECT_EQ(card->qrAbove(), card->width() < 420) << width;
        const DeviceLinksL &t = deviceLinksL(card);
        for (const QString &text : {t.intro, t.tillInBrowser, t.qrOrdering, t.tableQr, t.savePng})
            expectText(image, text, width < 420 ? "narrow" : "wide");
        // The link is made of the server's base address and the id given to the card: base, then
        // /order/, then loc1.
        expectText(image, server.baseUrl() + qs("/order/loc1"), "the ordering link");
        const QrView *qr = card->findChild<QrView *>();
        ASSERT_NE(qr, nullptr);
        // The bound is far above the one for texts, as a code fills its area with dark and light
        // modules.
        EXPECT_GT(contrast(image, qr), 1000) << width;
        host.reset();
    }
}

TEST_P(OrgSettingsRender, ALanguageSwitchReadsThePageAgain)
{
    openHost();
    SettingsScreen *page = openPage();
    auto *charge = page->findChild<QLineEdit *>(qs("settingsServiceCharge"));
    ASSERT_NE(charge, nullptr);
    // An unreadable number brings up the field's message, so the switch has to translate a message
    // that is already showing as well.
    charge->setText(qs("abc"));
    settle();
    host->setLanguage(qs("en"));
    settle();
    const QImage english = shot("english");
    // None of these runs starts in English, so the English texts can appear only if the page read
    // them again.
    for (const char *text : {"Organization", "Service charge, %", "Screen links", "Enter a number"})
        expectText(english, qs(text), "after the switch");
    EXPECT_EQ(page->page()->saveButton()->label(), qs("Save"));
    // What was typed stays through the rebuild.
    charge = page->findChild<QLineEdit *>(qs("settingsServiceCharge"));
    // The field is looked up again above because the rebuild may have replaced it; the pointer
    // from before the switch must not be used.
    ASSERT_NE(charge, nullptr);
    EXPECT_EQ(charge->text(), qs("abc"));
}

// One language for each direction of writing. The last argument names the runs by their code, "ru"
// and "ar".
INSTANTIATE_TEST_SUITE_P(Languages,
                         OrgSettingsRender,
                         ::testing::Values(RenderLanguage{"ru", Qt::LeftToRight},
                                           RenderLanguage{"ar", Qt::RightToLeft}),
                         [](const auto &info) { return std::string(info.param.code); });

} // namespace
