// The lock screen after too many wrong PINs: the server's wait is told with a countdown, readable
// on any cover, and its notice goes once the wait is over.

#include "api/api_test_fixture.h"

#include "i18n/device_l10n.h"
#include "login_screen.h"
#include "pixels.h"
#include "screen_host.h"

#include <QLabel>
#include <QPainter>
#include <QTest>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

class PinLockout : public ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        host = std::make_unique<ScreenHost>(
            ScreenHost::Options{.size = {1024, 720}, .language = QStringLiteral("en")});
        screen = new LoginScreen(server.locationId(), false);
        screen->state()->setClock([this] { return clock; });
        host->show(screen);
    }

    // Five wrong PINs in a row on the keypad: the fifth is refused with the server's wait.
    void typeFiveWrongPins()
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            for (int d : {9, 9, 9, 9})
                screen->state()->tap(d);
            ASSERT_TRUE(waitUntil([this] { return !screen->state()->busy(); }, 5s));
        }
        ASSERT_EQ(screen->state()->errorCode(), QStringLiteral("too-many-attempts"));
    }

    QString status() const
    {
        return screen->findChild<QLabel *>(QStringLiteral("pinStatus"))->text();
    }
    void tick()
    {
        screen->state()->tick();
        QApplication::processEvents();
    }

    FakePlugins plugins;
    std::unique_ptr<ScreenHost> host;
    LoginScreen *screen = nullptr;
    QDateTime clock = QDateTime::fromSecsSinceEpoch(1'700'000'000);
};

TEST_F(PinLockout, TheWaitCountsDownAndItsNoticeGoesWhenItIsOver)
{
    ASSERT_NO_FATAL_FAILURE(typeFiveWrongPins());
    const DeviceL &t = deviceL(QStringLiteral("en"));
    EXPECT_EQ(status(), t.tooManyWrongPins + QStringLiteral("\nTry again in 10:00"));

    clock = clock.addSecs(9 * 60 + 59);
    tick();
    EXPECT_EQ(status(), t.tooManyWrongPins + QStringLiteral("\nTry again in 0:01"));

    // Another try during the wait is refused again; the wait keeps its end.
    for (int d : {3, 3, 3, 3})
        screen->state()->tap(d);
    ASSERT_TRUE(waitUntil([this] { return !screen->state()->busy(); }, 5s));
    EXPECT_EQ(status(), t.tooManyWrongPins + QStringLiteral("\nTry again in 0:01"));

    clock = clock.addSecs(1);
    tick();
    EXPECT_FALSE(screen->state()->errorCode().has_value());
    EXPECT_EQ(status(), QString());
}

TEST_F(PinLockout, TheNoticeIsReadableOnARedCover)
{
    ASSERT_NO_FATAL_FAILURE(typeFiveWrongPins());
    auto *label = screen->findChild<QLabel *>(QStringLiteral("pinStatus"));
    ASSERT_NE(label, nullptr);
    // The label alone, over a red cover like the ones locations choose.
    const QColor cover(0xE0, 0x30, 0x20);
    QImage image(label->size(), QImage::Format_ARGB32);
    image.fill(cover);
    label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    image.save(artifactsDir() + QStringLiteral("/pin_lockout_status.png"));
    const int all = image.width() * image.height();
    // Mostly a dark plate, not the cover, with light text on it.
    EXPECT_LT(pixelsNear(image, cover.rgb(), 40), all / 10);
    EXPECT_GT(pixelsNear(image, qRgb(0x20, 0x08, 0x06), 40), all / 2);
    EXPECT_GT(pixelsNear(image, qRgb(0xFF, 0x8A, 0x80), 60), 30);
    // Nothing of the two lines is cut off.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
}

} // namespace
