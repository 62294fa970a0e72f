// The lock screen as a person sees it: a PIN dot fills for each digit typed, from the start of
// the reading direction, the gear and backspace keys show their drawn icons, and the clock's
// digits keep one width, so the time does not jump as it changes; the keys and the gear stand on
// light discs.

#include "api/api_test_fixture.h"

#include "login_screen.h"
#include "pixels.h"
#include "screen_host.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>

using namespace tovu;
using namespace tovu::test;

namespace {

QImage shot(QWidget *widget)
{
    // Over a dark cover, as on the lock screen.
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(QColor(0x20, 0x20, 0x28));
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

int whiteIn(const QImage &image, QRect area)
{
    return pixelsNear(image, qRgb(0xFF, 0xFF, 0xFF), 30, area);
}

class LockKeypad : public ApiFixture, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        host = std::make_unique<ScreenHost>(
            ScreenHost::Options{.size = {1024, 720},
                                .language = QString::fromLatin1(GetParam()),
                                .direction = rightToLeft() ? Qt::RightToLeft : Qt::LeftToRight});
        screen = new LoginScreen(server.locationId(), false);
        host->show(screen);
    }
    bool rightToLeft() const { return QLatin1String(GetParam()) == QLatin1String("ar"); }

    FakePlugins plugins;
    std::unique_ptr<ScreenHost> host;
    LoginScreen *screen = nullptr;
};

TEST_P(LockKeypad, DotsFillFromTheReadingStartAsDigitsAreTyped)
{
    auto *dots = screen->findChild<QWidget *>(QStringLiteral("pinDots"));
    ASSERT_NE(dots, nullptr);
    const QRect left(0, 0, dots->width() / 2, dots->height());
    const QRect right(dots->width() / 2, 0, dots->width() - dots->width() / 2, dots->height());

    // Four rings alike on either side before a digit is typed.
    const QImage empty = shot(dots);
    EXPECT_GT(whiteIn(empty, left), 40);
    EXPECT_NEAR(whiteIn(empty, left), whiteIn(empty, right), whiteIn(empty, left) / 5);

    screen->state()->tap(1);
    screen->state()->tap(2);
    QApplication::processEvents();
    const QImage two = shot(dots);
    // Two filled dots on the start side hold far more white than the two rings on the other.
    const int start = whiteIn(two, rightToLeft() ? right : left);
    const int end = whiteIn(two, rightToLeft() ? left : right);
    EXPECT_GT(start, 2 * end);
    EXPECT_NEAR(end, whiteIn(empty, rightToLeft() ? left : right), end / 5 + 1);

    screen->state()->backspace();
    screen->state()->backspace();
    QApplication::processEvents();
    EXPECT_EQ(shot(dots), empty);
}

TEST_P(LockKeypad, GearAndBackspaceShowTheirIcons)
{
    for (const char *name : {"deviceMenuButton", "keyBackspace"}) {
        auto *key = screen->findChild<QPushButton *>(QString::fromLatin1(name));
        ASSERT_NE(key, nullptr) << name;
        const QImage image = shot(key);
        const QRect middle(
            key->width() / 4, key->height() / 4, key->width() / 2, key->height() / 2);
        EXPECT_GT(whiteIn(image, middle), 20) << name;
    }
}

TEST_P(LockKeypad, KeysAndGearStandOnLightDiscs)
{
    for (const char *name : {"deviceMenuButton", "key5", "key0", "keyBackspace"}) {
        auto *key = screen->findChild<QPushButton *>(QString::fromLatin1(name));
        ASSERT_NE(key, nullptr) << name;
        const QImage image = shot(key);
        // Inside the disc near its top edge, clear of the symbol, against the corner outside it.
        const int inside = qGray(image.pixel(key->width() / 2, 4));
        const int outside = qGray(image.pixel(1, 1));
        EXPECT_GT(inside - outside, 15) << name;
        EXPECT_LT(inside, 160) << name << ": the disc is translucent";
    }
}

TEST_P(LockKeypad, ClockDigitsAreOfOneWidth)
{
    auto *clock = screen->findChild<QLabel *>(QStringLiteral("clock"));
    ASSERT_NE(clock, nullptr);
    const QFontMetrics metrics(clock->font());
    const int width = metrics.horizontalAdvance(QLatin1Char('0'));
    EXPECT_GT(width, 40); // the very large digits
    for (char digit = '1'; digit <= '9'; ++digit)
        EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char(digit)), width) << digit;
}

INSTANTIATE_TEST_SUITE_P(Directions, LockKeypad, ::testing::Values("en", "ar"));

} // namespace
