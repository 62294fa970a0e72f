// Pictures of the setup screens in Russian and Arabic (build/test-artifacts): the audit log with
// an alarming row and its pager, the locations list, the code for a new till, and the payment
// types at 480 px and narrower. Each shows its texts in its language, unclipped, on a page that
// is not blank; a built screen follows a change of language.

#include "office_render.h"
#include "setup_fixture.h"
#include "widget_taps.h"

#include "audit_log_screen.h"
#include "i18n/audit_l10n.h"
#include "i18n/locations_l10n.h"
#include "i18n/payment_methods_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "locations_screen.h"
#include "office_list_page.h"
#include "payment_methods_screen.h"
#include "selectable_text.h"

#include <QDir>
#include <QListView>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// The three permissions the screens in these cases are opened with; the role stays the default
// "manager".
RosterUser everyKey()
{
    return test::headManager({qs("reports.view"), qs("locations.manage"), qs("settings.manage")});
}

// Each entry pairs a language with its layout direction, so every SetupRender case runs once left
// to right and once right to left.
const RenderLanguage Languages[] = {{"ru", Qt::LeftToRight}, {"ar", Qt::RightToLeft}};

// Each case starts with an empty 1280 by 800 window in the parameter's language and pushes its own
// screen into it. A case needing another size calls open() again, which drops the earlier window
// and all pointers into it.
class SetupRender : public ApiFixture, public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        open(QSize(1280, 800));
    }
    void TearDown() override
    {
        // The window and its screens go first, while the base fixture they were using is still up.
        host.reset();
        ApiFixture::TearDown();
    }

    void open(QSize size)
    {
        // Assigning the new host alone would build it before the old one is destroyed, leaving two
        // windows alive for a moment.
        host.reset();
        host = std::make_unique<ScreenHost>(ScreenHost::Options{.size = size,
                                                                .language = lang(),
                                                                .direction = GetParam().direction,
                                                                .formatsInItsLanguage = true});
        host->show(new QWidget);
    }

    QString lang() const { return QString::fromLatin1(GetParam().code); }

    // Settles, grabs the whole window and saves it under the name and language: "audit_log" in
    // Arabic becomes setup_audit_log_ar.png. The image is returned so that pixel checks look at
    // the same picture that was saved.
    QImage picture(const char *name)
    {
        settle();
        const QImage image = host->window()->grab().toImage();
        EXPECT_FALSE(image.isNull());
        image.save(
            QDir(artifactsDir()).filePath(qs("setup_") + qs(name) + u'_' + lang() + qs(".png")));
        return image;
    }

    // The test:: is needed: inside the class this member hides the free function of the same name.
    bool showsWhole(const QString &text) const { return test::showsWhole(host->window(), text); }

    std::unique_ptr<ScreenHost> host;
};

} // namespace

TEST_P(SetupRender, TheAuditLogShowsAnAlarmingRowAndItsPager)
{
    const AuditL &t = auditL(lang());
    auto *screen = new AuditLogScreen(TovuApi(server.locationId()), everyKey());
    host->navigator()->pushPage(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->pagerText() && !screen->state()->loading(); }));
    const QImage image = picture("audit_log");
    EXPECT_TRUE(showsWhole(t.auditLog));
    EXPECT_TRUE(showsWhole(t.next));
    EXPECT_TRUE(showsWhole(screen->pagerText()->text()));
    // Checked in the data first, so that a missing red below points to the painting and not to a
    // log without such a row.
    bool alarming = false;
    for (const audit::Row &r : screen->rows()->rows())
        alarming = alarming || r.alarming;
    EXPECT_TRUE(alarming);
    QListView *rows = screen->rowsView();
    ASSERT_NE(rows, nullptr);
    EXPECT_GT(ink(image, rows, host->window()), 2000) << "the rows are painted";
    // The red of an alarming row's title and icon.
    const QRect area = areaOf(rows, host->window()).intersected(image.rect());
    // Every second pixel is sampled both ways, about a quarter of the area, so more than 20 hits
    // stand for some 80 red pixels. A colour of 220, 50, 40 counts; 230, 150, 60 does not, its
    // green being too high. The area was cut to the image, which keeps pixelColor in range.
    int red = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 120 && c.blue() < 120;
        }
    EXPECT_GT(red, 20);
}

TEST_P(SetupRender, TheLocationsAndTheCodeForANewTill)
{
    const LocationsL &t = locationsL(lang());
    auto *screen = new LocationsScreen(TovuApi(server.locationId()), everyKey(), t.location);
    host->navigator()->pushPage(screen);
    ASSERT_TRUE(waitUntil([&] {
        return screen->list()->phase() == OfficeListState::Phase::Loaded && !screen->list()->busy();
    }));
    const QImage list = picture("locations");
    EXPECT_GT(ink(list, screen, host->window()), 1000);

    // Set before the code is asked for. A fixed code and time make the picture and the expected
    // texts the same on every run.
    answerOnce(qs("POST"),
               qs("/api/pos/:locationId/pairing-code"),
               200,
               bytes(R"({"code":"K7Q2M9","expiresAt":"2026-03-05T21:07:00"})"));
    screen->pairTill(screen->list()->rows().first());
    ASSERT_TRUE(waitUntil([&] { return screen->codeDialog() != nullptr; }));
    const QImage dialog = picture("pairing_code");
    auto *code = screen->codeDialog()->findChild<SelectableText *>(qs("pairingCode"));
    EXPECT_TRUE(showsWhole(qs("K7Q2M9")));
    EXPECT_GT(ink(dialog, code, host->window()), 400) << "the code in large type";
    EXPECT_TRUE(showsWhole(t.done));
    const auto until = screen->codeDialog()->findChild<KitText *>(qs("pairingValidUntil"));
    ASSERT_NE(until, nullptr);
    // The answer's time has no offset, so it is compared as local time: 21:07 on 5 March 2026, put
    // through the same line builder the texts belong to.
    EXPECT_EQ(until->text(),
              locations::validUntilLine(t, QDateTime(QDate(2026, 3, 5), QTime(21, 7))));
}

TEST_P(SetupRender, PaymentTypesAt480PixelsAndNarrower)
{
    const PaymentMethodsL &t = paymentMethodsL(lang());
    // Each width gets a fresh window and screen, and the width is added to the messages to tell
    // which pass failed.
    for (const int width : {480, 360}) {
        open(QSize(width, 760));
        auto *screen = new PaymentMethodsScreen(TovuApi(server.locationId()), everyKey());
        host->navigator()->pushPage(screen);
        ASSERT_TRUE(waitUntil([&] { return screen->rowWidgets().size() == 3; })) << width;
        // At both widths the rows must have left their one-line form.
        EXPECT_FALSE(screen->oneLineRows()) << width;
        const QImage image = picture(width == 480 ? "payment_types_480" : "payment_types_360");
        EXPECT_TRUE(showsWhole(t.paymentTypes)) << width;
        EXPECT_TRUE(showsWhole(t.hide)) << width;
        for (QWidget *row : screen->rowWidgets()) {
            EXPECT_GT(ink(image, row, host->window()), 150) << width;
            // Within the window: nothing cut at its edge.
            const QRect area = areaOf(row, host->window());
            // QRect::right() is left + width - 1, so a row filling a 480 px window from edge to
            // edge gives 0 and 479.
            EXPECT_GE(area.left(), 0) << width;
            EXPECT_LE(area.right(), width) << width;
        }
    }
}

// The language code becomes the end of the test's name, as in
// Languages/SetupRender.PaymentTypesAt480PixelsAndNarrower/ar.
INSTANTIATE_TEST_SUITE_P(Languages,
                         SetupRender,
                         ::testing::ValuesIn(Languages),
                         [](const auto &info) { return std::string(info.param.code); });

namespace {

// Kept apart from SetupRender because this case has no parameter, and GetParam() may only be used
// in a parameterized test.
class SetupLanguage : public ApiFixture
{
};

} // namespace

TEST_F(SetupLanguage, BuiltScreensReadTheirTextsAgainOnALanguageChange)
{
    // A local host is destroyed at the end of the case body, before the fixture's TearDown.
    ScreenHost host(ScreenHost::Options{.language = qs("en")});
    host.show(new QWidget);
    auto *log = new AuditLogScreen(TovuApi(server.locationId()), everyKey());
    host.navigator()->pushPage(log);
    ASSERT_TRUE(waitUntil([&] { return log->pagerText() && !log->state()->loading(); }));
    settle();
    // Gathers the titles afresh on each call. Only visible bars count, so a page covered by
    // another does not lend its title.
    const auto titles = [&] {
        QStringList out;
        for (OfficeAppBar *bar : host.window()->findChildren<OfficeAppBar *>())
            if (bar->isVisible())
                out << bar->title()->text();
        return out;
    };
    EXPECT_TRUE(titles().contains(qs("Audit log")));
    EXPECT_TRUE(log->pagerText()->text().startsWith(qs("Page 1 of")));
    // The screen is not pushed again: the same object has to show the new language.
    host.setLanguage(qs("ru"));
    settle();
    EXPECT_TRUE(titles().contains(auditL(qs("ru")).auditLog));
    // Asked for anew rather than kept from before the change, as a rebuilt screen may hold another
    // label.
    ASSERT_NE(log->pagerText(), nullptr);
    EXPECT_TRUE(log->pagerText()->text().startsWith(qs("Стр. 1 из")));
    EXPECT_EQ(log->backButton()->label(), auditL(qs("ru")).back);

    // Built while the window is in Russian, so the switch back to English tests the change in the
    // other direction on a second screen.
    auto *types = new PaymentMethodsScreen(TovuApi(server.locationId()), everyKey());
    host.navigator()->pushPage(types);
    ASSERT_TRUE(waitUntil([&] { return types->rowWidgets().size() == 3; }));
    host.setLanguage(qs("en"));
    settle();
    EXPECT_TRUE(titles().contains(qs("Payment types")));
    EXPECT_EQ(types->findChild<KitText *>(qs("paymentTypesHint"))->text(),
              paymentMethodsL(qs("en")).paymentTypesHelp);
}
