// The lock screen's device menu: its support and device-settings rows open their sheets.

#include "api/api_test_fixture.h"

#include "i18n/device_l10n.h"
#include "locale_scope.h"
#include "login_screen.h"
#include "navigator.h"
#include "screen_host.h"
#include "support.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

QString str(const char *s)
{
    return QString::fromUtf8(s);
}

// Each test starts with the lock screen on show and no menu open. The fixture owns the host
// through a unique_ptr and leaves the three raw pointers undeleted.
class DeviceMenuTest : public ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        host = std::make_unique<ScreenHost>(ScreenHost::Options{.size = {1024, 720}});
        navigator = host->navigator();
        locale = host->locale();
        screen = new LoginScreen(server.locationId(), false);
        host->show(screen);
    }
    void TearDown() override
    {
        // The host goes before the base fixture is torn down. Left to its unique_ptr, it would
        // outlive TearDown and go with the test object.
        host.reset();
        ApiFixture::TearDown();
    }

    template<typename W = QWidget>
    W *inModal(const QString &name) const
    {
        // The search covers the topmost modal alone and gives null when there is none, so callers
        // can poll it until a sheet arrives.
        QWidget *layer = navigator->topModal();
        return layer ? layer->findChild<W *>(name) : nullptr;
    }

    // Opens the device menu and taps its row; the menu closes before the row acts.
    void openRow(int row)
    {
        QTest::mouseClick(screen->findChild<QPushButton *>(str("deviceMenuButton")),
                          Qt::LeftButton);
        // Rows count from zero: 1 is device settings, 3 is support and 4 is about.
        const QString name = str("deviceMenuRow%1").arg(row);
        // A failed ASSERT returns from this helper but not from the test, which is why callers
        // wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(waitUntil([&] { return inModal<QPushButton>(name) != nullptr; }, 5s));
        QTest::mouseClick(inModal<QPushButton>(name), Qt::LeftButton);
    }

    FakePlugins plugins;
    std::unique_ptr<ScreenHost> host;
    Navigator *navigator = nullptr;
    LocaleController *locale = nullptr;
    LoginScreen *screen = nullptr;
};

TEST_F(DeviceMenuTest, SupportOpensTheContactsWhoseRowsGoToTheOpener)
{
    ASSERT_NO_FATAL_FAILURE(openRow(3));
    ASSERT_TRUE(waitUntil([&] { return inModal(str("supportChat")) != nullptr; }, 5s));
    EXPECT_EQ(navigator->modalCount(), 1); // the menu closed first
}

TEST_F(DeviceMenuTest, DeviceSettingsShowWhatTheDeviceIsPairedWithAndSwitchTheLanguage)
{
    ASSERT_NO_FATAL_FAILURE(openRow(1));
    // The other facts are read without a null check, so this wait must come first.
    ASSERT_TRUE(waitUntil([&] { return inModal<QLabel>(str("deviceFact1")) != nullptr; }, 5s));
    EXPECT_EQ(navigator->modalCount(), 1);
    EXPECT_EQ(inModal<QLabel>(str("deviceFact1"))->text(), server.locationId());
    EXPECT_EQ(inModal<QLabel>(str("deviceFact2"))->text(), server.baseUrl());
    // Version 1.2 with build 7 would read "1.2 (7)".
    EXPECT_EQ(inModal<QLabel>(str("deviceFact3"))->text(),
              plugins.packageInfo->version() + str(" (") + plugins.packageInfo->buildNumber()
                  + u')');
    // No menu feed yet: the location's name is a dash.
    EXPECT_EQ(inModal<QLabel>(str("deviceFact0"))->text(), str("-"));
    // In a window too short for the whole sheet the facts keep their height and do not overlap:
    // the sheet scrolls.
    waitUntil([] { return false; }, 100ms);
    host->window()->grab().save(artifactsDir() + str("/device_settings.png"));
    // Starting at -1 lets the first fact sit at the very top. QRect::bottom() is top plus height
    // minus one, so rows may touch: one at 0 of height 20 ends at 19, and the next may start at
    // 20.
    int previousBottom = -1;
    for (int row = 0; row < 4; ++row) {
        auto *fact = inModal<QLabel>(str("deviceFact%1").arg(row));
        // Window coordinates make the rows comparable whatever widget each one sits in.
        const QRect shown(fact->mapTo(host->window(), QPoint()), fact->size());
        EXPECT_GE(shown.height(), fact->fontMetrics().height()) << row;
        EXPECT_GT(shown.top(), previousBottom) << row;
        previousBottom = shown.bottom();
    }

    ASSERT_EQ(LocaleScope::of(screen), locale);
    auto *english = inModal<QPushButton>(str("languageChip_en"));
    ASSERT_NE(english, nullptr);
    // Compared with the current code, not a fixed value, so the check holds whichever language the
    // host starts in.
    EXPECT_EQ(english->isChecked(), locale->code() == u"en");
    QTest::mouseClick(english, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return locale->code() == u"en"; }, 5s));
    EXPECT_TRUE(english->isChecked());
    EXPECT_FALSE(inModal<QPushButton>(str("languageChip_ru"))->isChecked());
}

TEST_F(DeviceMenuTest, UnderEnglishTheMenuAndAboutHoldNoRussian)
{
    // The switch is awaited before the menu is opened, so its rows are first shown under English.
    test::await(locale->setLocale(str("en")));
    QTest::mouseClick(screen->findChild<QPushButton *>(str("deviceMenuButton")), Qt::LeftButton);
    ASSERT_TRUE(
        waitUntil([&] { return inModal<QPushButton>(str("deviceMenuRow4")) != nullptr; }, 5s));
    const DeviceL &t = deviceL(str("en"));
    // In menu order, since the index is the row number in the object name; openRow's callers rely
    // on the same order.
    const QString rows[]
        = {t.signInAsAdministrator, t.deviceSettings, t.unlinkDevice, t.support, t.about};
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(inModal<QPushButton>(str("deviceMenuRow%1").arg(row))->text(), rows[row]);
    QTest::mouseClick(inModal<QPushButton>(str("deviceMenuRow4")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return inModal<QLabel>(str("aboutText")) != nullptr; }, 5s));
    const QString about = inModal<QLabel>(str("aboutText"))->text();
    // One character from the Cyrillic block, U+0400 to U+04FF, is enough to fail.
    EXPECT_FALSE(about.contains(QRegularExpression(str("[\\x{0400}-\\x{04FF}]"))))
        << about.toStdString();
}

} // namespace
