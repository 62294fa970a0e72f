// The update page over the update checker against the in-process stand-in: the card and the
// status line after a failing first check, after answers older, equal to and newer than the
// installed version, after a later failure, and when opened during a check; Check waits for a
// running check; the page rendered in Russian and Arabic, and a language switch.

#include "api/api_test_fixture.h"

#include "app_update.h"
#include "app_update_screen.h"
#include "i18n/app_update_l10n.h"
#include "kit_bar_button.h"
#include "kit_widgets.h"
#include "screen_host.h"
#include "theme.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using tovu::standin::Fault;

namespace {

const QString Get = QStringLiteral("GET");
const QString Manifest = QStringLiteral("/downloads/windows/latest.json");

QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// A manifest with both a version and a url. A check needs the url too: the status test sends one
// without it and expects a failure.
QByteArray manifest(const char *version)
{
    return QByteArray(R"({"version":")") + version + R"(","url":"http://127.0.0.1/s.exe"})";
}

// The update checker is one instance for the whole process, so its last result would leak from
// test to test. It is reset after the base fixture is set up and again before that fixture is
// taken down.
class AppUpdatePage : public ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        AppUpdateChecker::resetInstanceForTests();
    }
    void TearDown() override
    {
        AppUpdateChecker::resetInstanceForTests();
        ApiFixture::TearDown();
    }

    // Pushes a new update page over the host's current one. Opening it starts a check by itself
    // when none is running, so an answer meant for that check must be scripted before this call.
    AppUpdateScreen *open(ScreenHost &host)
    {
        auto *page = new AppUpdateScreen;
        host.navigator()->pushPage(page);
        return page;
    }

    // Also true before any check has started, so waits pair it with failed() or latestVersion()
    // unless a check is known to be running.
    static bool idle() { return !AppUpdateChecker::instance().checking(); }

    FakePlugins plugins;
};

} // namespace

TEST_F(AppUpdatePage, TheStatusFollowsEachCheckAndANewerVersionIsOffered)
{
    ScreenHost host({.language = qs("en")});
    host.show(new QWidget);
    const AppUpdateL &t = appUpdateL(qs("en"));

    // The first check, when the page opens, fails.
    answerOnce(Get, Manifest, 503, "");
    AppUpdateScreen *page = open(host);
    ASSERT_TRUE(waitUntil([&] { return AppUpdateChecker::instance().failed() && idle(); }));
    // The values are the installed version, the latest version and the time of the last successful
    // check. With no success yet, the last two show placeholders.
    EXPECT_EQ(page->values(), (QStringList{qs("1.2.3"), qs("…"), t.notCheckedYet}));
    EXPECT_EQ(page->statusLine()->text(), t.couldNotReachServer);
    EXPECT_EQ(page->statusLine()->color(), rgba(palette::Red));

    const struct
    {
        const char *latest;
        QString status;
    } cases[] = {
        {"1.2.2", t.onLatestVersion},
        {"1.2.3", t.onLatestVersion},
        {"1.2.3.7", t.onLatestVersion},
        {"1.3.0", qs("Version 1.3.0 is available")},
    };
    for (const auto &c : cases) {
        answerOnce(Get, Manifest, 200, manifest(c.latest));
        page->checkButton()->click();
        // Being idle is not enough, as the previous case left the checker idle too. Each case has
        // a version different from the one before, so a match proves that this answer was taken
        // in.
        ASSERT_TRUE(waitUntil([&] {
            return idle() && AppUpdateChecker::instance().latestVersion() == qs(c.latest);
        }));
        EXPECT_EQ(page->statusLine()->text(), c.status) << c.latest;
        EXPECT_EQ(page->statusLine()->color(), rgba(palette::Green)) << c.latest;
        EXPECT_EQ(page->values().at(1), qs(c.latest));
        // Only the shape is checked, two pairs of digits and a time such as "05.11 09:30", because
        // the value depends on the clock.
        EXPECT_TRUE(QRegularExpression(qs("^\\d\\d\\.\\d\\d \\d\\d:\\d\\d$"))
                        .match(page->values().at(2))
                        .hasMatch())
            << page->values().at(2).toStdString();
    }

    // A later failure keeps the last success on the card.
    const QStringList before = page->values();
    // The answer is a 200 but lacks the url, so the check fails, and the card must go on showing
    // 1.3.0 rather than 2.0.0.
    answerOnce(Get, Manifest, 200, R"({"version":"2.0.0"})");
    page->checkButton()->click();
    ASSERT_TRUE(waitUntil([&] { return idle() && AppUpdateChecker::instance().failed(); }));
    EXPECT_EQ(page->values(), before);
    EXPECT_EQ(page->statusLine()->text(), t.couldNotReachServer);
}

TEST_F(AppUpdatePage, OpenedDuringACheckItWaitsForItAndSendsNoSecondRequest)
{
    ScreenHost host({.language = qs("en")});
    host.show(new QWidget);
    // Holds the answer back for 400 ms so that the page opens while the check is still under way.
    server.http().setFault(Get, Manifest, Fault{.delayMs = 400, .times = 1});
    // Cleared before the check starts, so the count below covers that check and whatever the page
    // itself sends.
    server.http().clearRequests();
    AppUpdateChecker::instance().start();
    AppUpdateScreen *page = open(host);
    ASSERT_TRUE(waitUntil([&] { return page->isVisible(); }));
    // Lets 50 ms pass, well inside the 400 ms delay: time enough for the page to send a second
    // request if it were going to.
    waitUntil([] { return false; }, 50ms);
    EXPECT_EQ(page->statusLine()->text(), appUpdateL(qs("en")).checking);
    EXPECT_FALSE(page->checkButton()->isButtonEnabled());
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(server.http().requests().size(), 1);
    EXPECT_TRUE(page->checkButton()->isButtonEnabled());
    EXPECT_EQ(page->statusLine()->text(), appUpdateL(qs("en")).onLatestVersion);
}

// The parameter is a language code. WithParamInterface is mixed in because the fixture already
// derives from testing::Test, and TestWithParam would bring in a second copy of that base.
class AppUpdateRender : public AppUpdatePage, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(AppUpdateRender, ThePageReadsInItsLanguageAndFollowsASwitch)
{
    const QString code = qs(GetParam());
    ScreenHost host(
        {.language = code, .direction = code == u"ar" ? Qt::RightToLeft : Qt::LeftToRight});
    host.show(new QWidget);
    // Far above the installed version, so the status line has to name 9.0.0 whatever the language.
    answerOnce(Get, Manifest, 200, manifest("9.0.0"));
    AppUpdateScreen *page = open(host);
    ASSERT_TRUE(waitUntil([&] { return idle() && AppUpdateChecker::instance().latestVersion(); }));
    // Gives pending layout and painting 80 ms before the texts are collected and the window is
    // grabbed.
    waitUntil([] { return false; }, 80ms);
    const AppUpdateL &t = appUpdateL(code);
    QStringList shown;
    for (const KitText *k : page->findChildren<KitText *>())
        if (k->isVisible())
            shown << k->text();
    // autoUpdateWindowsOnly is expected on the page as well, yet its text must pass the loop
    // below, which allows no "Windows" in it.
    for (const QString &text : {t.title,
                                t.installedVersion,
                                t.latestVersion,
                                t.checked,
                                t.howItWorks,
                                t.autoUpdateWindowsOnly,
                                t.howItWorksText})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    // This build runs on Linux: nothing on the page speaks of another system.
    for (const QString &text : shown)
        EXPECT_FALSE(text.contains(qs("Windows"))) << text.toStdString();
    EXPECT_TRUE(page->statusLine()->text().contains(qs("9.0.0")));

    // QImage::save() does not create directories, so the folder has to exist first.
    QDir().mkpath(artifactsDir());
    const QImage image = host.window()->grab().toImage();
    EXPECT_TRUE(image.save(artifactsDir() + QStringLiteral("/app_update_%1.png").arg(code)));
    // The status line in green, and text on the card.
    const QRect status(page->statusLine()->mapTo(host.window(), QPoint()),
                       page->statusLine()->size());
    // Widget coordinates are used directly as image pixels here and below, which holds at a device
    // pixel ratio of 1.
    int green = 0;
    for (int y = status.top(); y <= status.bottom(); ++y)
        for (int x = status.left(); x <= status.right(); ++x) {
            const QRgb px = image.pixel(x, y);
            // Adds 1 for a pixel with strong green and weak red. White text fails on its red and
            // the dark page on its green, so only the coloured glyphs count.
            green += qGreen(px) > 110 && qRed(px) < 110;
        }
    EXPECT_GT(green, 40);
    // The texts stand out from the page: light ink on the dark office page.
    EXPECT_LT(qGray(image.pixel(host.window()->width() / 2, host.window()->height() - 120)), 60)
        << "the page is dark";
    // Each visible text needs more than 15 pixels with a grey value above 120. The page was just
    // sampled below 60, so plain background does not pass for ink. Empty labels draw nothing and
    // are skipped.
    for (const KitText *k : page->findChildren<KitText *>()) {
        if (!k->isVisible() || k->text().isEmpty())
            continue;
        const QRect area(k->mapTo(host.window(), QPoint()), k->size());
        int light = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                light += qGray(image.pixel(x, y)) > 120;
        EXPECT_GT(light, 15) << k->text().toStdString();
    }

    host.setLanguage(qs("en"));
    const AppUpdateL &en = appUpdateL(qs("en"));
    // Waits for the English heading to appear and the old one to go, so a page that shows both
    // does not pass. The two texts must differ, which is why "en" cannot be one of the suite's
    // parameters.
    ASSERT_TRUE(waitUntil([&] {
        QStringList now;
        for (const KitText *k : page->findChildren<KitText *>())
            if (k->isVisible())
                now << k->text();
        return now.contains(en.howItWorks) && !now.contains(t.howItWorks);
    }));
    EXPECT_EQ(page->checkButton()->label(), en.check);
}

// The code becomes the end of the test's name, where GoogleTest accepts only letters, digits and
// underscores; a code with a hyphen would need converting.
INSTANTIATE_TEST_SUITE_P(Languages,
                         AppUpdateRender,
                         ::testing::Values("ru", "ar"),
                         [](const auto &info) { return std::string(info.param); });
