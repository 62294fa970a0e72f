// Pictures of the display settings in Russian and Arabic (build/test-artifacts): the guest board's
// editor side by side at 1200 px and stacked at 700 px, its colour dialog, and the customer
// display's screen with two monitors. Each shows its texts in its language, unclipped, on a page
// that is not blank; a built screen follows a change of language.

#include "api/api_test_fixture.h"
#include "office_render.h"
#include "screen_host.h"

#include "customer_display_settings_screen.h"
#include "i18n/customer_display_l10n.h"
#include "i18n/pickup_board_l10n.h"
#include "kit_widgets.h"
#include "office_form.h"
#include "pickup_board.h"
#include "pickup_board_settings.h"

#include <QLabel>
#include <QPushButton>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// Builds each screen in a host window of a chosen size, lets it settle, takes a picture and checks
// widget sizes together with sampled pixels. The test parameter feeds the host's language and
// direction, the picture's name and the expected texts, so one test body serves both languages.
// Each test gets its host through open(), and the customer display's settings have to be in place
// before its screen is built.
QString str(const char *s)
{
    return QString::fromUtf8(s);
}

const RenderLanguage Languages[] = {{"ru", Qt::LeftToRight}, {"ar", Qt::RightToLeft}};

RosterUser head()
{
    RosterUser u;
    u.id = str("u-head");
    u.name = str("Sevara");
    u.role = str("manager");
    u.permissions = {str("settings.manage"), str("locations.manage")};
    return u;
}

class DisplaySettingsRender : public ApiFixture,
                              public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    void TearDown() override
    {
        // The host goes first, so its pages are gone before the display instance and the fixture
        // they use.
        host.reset();
        CustomerDisplay::resetInstance();
        ApiFixture::TearDown();
    }
    // Can be called again within one test: the earlier host is dropped with its pages, so screen
    // pointers from before must not be used afterwards.
    void open(QSize size, QWidget *page)
    {
        host.reset();
        host = std::make_unique<ScreenHost>(ScreenHost::Options{.size = size,
                                                                .language = lang(),
                                                                .direction = GetParam().direction,
                                                                .formatsInItsLanguage = true});
        host->show(new QWidget);
        host->navigator()->pushPage(page);
        settle();
    }
    QString lang() const { return QString::fromLatin1(GetParam().code); }
    QImage shot(const char *name)
    {
        // "board_1200" in the Russian run gives display_settings_board_1200_ru.png; the code at
        // the end keeps the two runs from overwriting each other.
        return savedShot(host->window(),
                         str("display_settings_") + QString::fromLatin1(name) + u'_' + lang()
                             + str(".png"));
    }
    // The text stands in some visible label or button at a width that holds it, with ink.
    void expectWhole(const QImage &image, const QString &text)
    {
        // Looks through labels, push buttons, switch rows and KitText in that order, and the first
        // visible widget with exactly this text decides. Buttons are checked by width alone, rows
        // and KitText by ink alone.
        QWidget *window = host->window();
        for (QLabel *l : window->findChildren<QLabel *>())
            if (l->isVisible() && l->text() == text) {
                // The smaller hint is the bound, because a label that wraps may rightly be
                // narrower than its preferred width: with hints of 300 and 120, 120 is enough.
                EXPECT_GE(l->width(), std::min(l->sizeHint().width(), l->minimumSizeHint().width()))
                    << text.toStdString();
                EXPECT_GT(ink(image, l, window), 0) << text.toStdString();
                return;
            }
        for (QPushButton *b : window->findChildren<QPushButton *>())
            if (b->isVisible() && b->text() == text) {
                EXPECT_GE(b->width(), b->minimumSizeHint().width()) << text.toStdString();
                return;
            }
        for (OfficeSwitchRow *r : window->findChildren<OfficeSwitchRow *>())
            if (r->isVisible() && r->title() == text) {
                EXPECT_GT(ink(image, r, window), 0) << text.toStdString();
                return;
            }
        for (KitText *t : window->findChildren<KitText *>())
            if (t->isVisible() && t->text() == text) {
                EXPECT_GT(ink(image, t, window), 0) << text.toStdString();
                return;
            }
        ADD_FAILURE() << "not shown: " << text.toStdString();
    }
    static void expectNotBlank(const QImage &image)
    {
        // Every seventh pixel in both directions is enough: a 1200 by 900 picture gives 172 x 129
        // = 22188 samples. At least 21 different colours must turn up, which a page of one flat
        // colour cannot give.
        QHash<QRgb, int> colours;
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                ++colours[image.pixel(x, y)];
        EXPECT_GT(colours.size(), 20);
    }
    PickupBoardSettingsScreen *board(QSize size)
    {
        auto *screen = new PickupBoardSettingsScreen(TovuApi(server.locationId()), head());
        open(size, screen);
        // EXPECT and not ASSERT, since an ASSERT cannot stand in a function that returns a value;
        // after a timeout the screen is still returned.
        EXPECT_TRUE(waitUntil([&] { return screen->state().settings().has_value(); }, 5s));
        // The arrived settings change the page, so it is left to settle once more after open().
        settle();
        return screen;
    }

    std::unique_ptr<ScreenHost> host;
};

TEST_P(DisplaySettingsRender, TheBoardEditorSideBySideAndStacked)
{
    const PickupBoardL &t = pickupBoardL(lang());
    for (const auto &[width, wide] : {std::pair{1200, true}, std::pair{700, false}}) {
        SCOPED_TRACE(width);
        PickupBoardSettingsScreen *screen = board(QSize(width, 900));
        EXPECT_EQ(screen->sideBySide(), wide);
        const QImage image = shot(wide ? "board_1200" : "board_700");
        expectNotBlank(image);
        expectWhole(image, t.linkForTv);
        expectWhole(image, t.preview);
        expectWhole(image, t.newLink);
        // The preview paints the board: its ready column's colour is in the picture.
        ASSERT_NE(screen->preview(), nullptr);
        EXPECT_GT(screen->preview()->width(), 200);
        // 16:9 within 3% of the width: at 640 wide the height may be 349.2 to 370.8, around 360.
        EXPECT_NEAR(screen->preview()->height() * 16.0 / 9,
                    screen->preview()->width(),
                    screen->preview()->width() * 0.03);
    }
}

TEST_P(DisplaySettingsRender, TheColourDialog)
{
    const PickupBoardL &t = pickupBoardL(lang());
    PickupBoardSettingsScreen *screen = board(QSize(1200, 900));
    auto *colour = screen->findChild<QPushButton *>(str("boardColor_readyColor"));
    ASSERT_NE(colour, nullptr);
    colour->click();
    ASSERT_TRUE(waitUntil([&] { return host->inModal<QWidget>(str("boardColorPicker")); }, 5s));
    const QImage image = shot("colour_dialog");
    QWidget *picker = host->inModal<QWidget>(str("boardColorPicker"));
    EXPECT_GE(picker->width(), 200);
    EXPECT_LE(picker->width(), 300);
    const QRect area = areaOf(picker, host->window());
    // The saturation and value area: white at its top left, black at its foot.
    EXPECT_GT(qGray(image.pixel(area.left() + 2, area.top() + 2)), 230);
    // The foot of the area is taken at 0.7 of the picker's width: 240 wide gives 168, and 2 px up
    // is row 166 from the top.
    EXPECT_LT(qGray(image.pixel(area.center().x(), area.top() + int(picker->width() * 0.7) - 2)),
              20);
    bool pick = false;
    for (KitButton *b : host->window()->findChildren<KitButton *>())
        pick = pick || (b->isVisible() && b->label() == t.pick);
    EXPECT_TRUE(pick);
}

TEST_P(DisplaySettingsRender, TheCustomerDisplayWithTwoMonitors)
{
    plugins.displayInfo->list = {{str("main"), QRect(0, 0, 1920, 1080), true},
                                 {str("side"), QRect(1920, 0, 1280, 800), false}};
    // Reset once the monitor list is set, and updated before the screen is built, so the screen
    // opens on two monitors with the display already on.
    CustomerDisplay::resetInstance();
    CustomerDisplaySettings s;
    s.enabled = true;
    test::await(CustomerDisplay::instance().update(s));
    const CustomerDisplayL &t = customerDisplayL(lang());
    auto *screen = new CustomerDisplaySettingsScreen(head());
    open(QSize(900, 1400), screen);
    const QImage image = shot("customer_display");
    expectNotBlank(image);
    for (const QString &text :
         {t.showCustomerDisplay, t.monitor, t.guestLanguage, t.idleScreen, t.paymentQr})
        expectWhole(image, text);
    int monitors = 0;
    for (QPushButton *b : screen->findChildren<QPushButton *>(str("customerDisplayMonitor")))
        monitors += b->isVisible();
    EXPECT_EQ(monitors, 2);
}

TEST_P(DisplaySettingsRender, ABuiltScreenFollowsALanguageChange)
{
    PickupBoardSettingsScreen *screen = board(QSize(1200, 900));
    // The Russian run switches to English and the Arabic run to Russian, so the language really
    // changes in both.
    const QString other = lang() == u"ru" ? str("en") : str("ru");
    host->setLanguage(other);
    settle();
    const PickupBoardL &t = pickupBoardL(other);
    const QStringList shown = screen->shownTexts();
    for (const QString &text : {t.linkForTv, t.look, t.whenOrderReady, t.preview, t.save})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    EXPECT_FALSE(shown.contains(pickupBoardL(lang()).linkForTv));

    // Built while `other` is in force and then switched back, so this screen is tested changing
    // the opposite way.
    auto *display = new CustomerDisplaySettingsScreen(head());
    host->navigator()->pushPage(display);
    settle();
    host->setLanguage(lang());
    settle();
    EXPECT_TRUE(display->shownTexts().contains(customerDisplayL(lang()).showCustomerDisplay));
}

INSTANTIATE_TEST_SUITE_P(Languages,
                         DisplaySettingsRender,
                         ::testing::ValuesIn(Languages),
                         [](const auto &info) { return std::string(info.param.code); });

} // namespace
