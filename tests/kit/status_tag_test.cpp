// The status tag: its tint, its text in the colour of the higher contrast on the tint, an icon
// before the text, and the text kept as given when the language changes.

#include "status_tag.h"

#include "kit_icons.h"
#include "theme.h"

#include "pixels.h"
#include "test_support.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

using namespace tovu;

namespace {

struct TagCase
{
    const char *name;
    QRgb tint;
    const char *text;
    bool icon;
    QRgb foreground;
};

int pixelsNear(const QImage &image, QRgb color, const QRect &area)
{
    return test::pixelsNear(image, color, 40, area);
}

class StatusTagLook : public ::testing::TestWithParam<TagCase>
{
};

TEST_P(StatusTagLook, PaintsTheTintAndReadableText)
{
    const TagCase &c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    StatusTag tag(text, rgba(c.tint), c.icon ? icons::warningRounded() : KitIcon());
    tag.resize(tag.sizeHint());
    EXPECT_EQ(tag.foreground(), rgba(c.foreground));

    const QImage shot = tag.grab().toImage().convertToFormat(QImage::Format_RGB32);
    shot.save(test::artifactsDir()
              + QStringLiteral("/status_tag_%1.png").arg(QLatin1String(c.name)));
    const QSize size = tag.size();
    // The tint fills the tag inside its rounded corners.
    EXPECT_EQ(shot.pixel(size.width() / 2, 1), rgba(c.tint).rgb());
    EXPECT_EQ(shot.pixel(3, size.height() / 2), rgba(c.tint).rgb());
    EXPECT_EQ(shot.pixel(size.width() - 4, size.height() / 2), rgba(c.tint).rgb());

    // The text stands in the foreground colour, all of it inside the tag: the last quarter holds
    // text as well, and the edges are bare tint.
    const QRect inner = shot.rect().adjusted(2, 2, -3, -3);
    const QRect lastQuarter(size.width() * 3 / 4, 0, size.width() / 4 - 4, size.height());
    EXPECT_GT(pixelsNear(shot, c.foreground, inner), 20);
    EXPECT_GT(pixelsNear(shot, c.foreground, lastQuarter), 3);
    const QRect leftEdge(0, 6, 3, size.height() - 12);
    EXPECT_EQ(pixelsNear(shot, c.foreground, leftEdge), 0);
    EXPECT_EQ(pixelsNear(shot, c.foreground, leftEdge.translated(size.width() - 3, 0)), 0);

    // The whole text at the asked size: more room draws no more of it.
    StatusTag roomy(text, rgba(c.tint), c.icon ? icons::warningRounded() : KitIcon());
    roomy.resize(size + QSize(60, 0));
    const QImage roomyShot = roomy.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(pixelsNear(roomyShot, c.foreground, roomyShot.rect()),
              pixelsNear(shot, c.foreground, shot.rect()));

    // With an icon the first glyphs start later: the icon takes the front.
    StatusTag plain(text, rgba(c.tint));
    EXPECT_EQ(tag.sizeHint().width() - plain.sizeHint().width(), c.icon ? 18 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Tints,
    StatusTagLook,
    ::testing::Values(TagCase{"darkRed", palette::DarkRed, "Нет в наличии", true, palette::White},
                      TagCase{"red", palette::Red, "Нет в наличии", false, palette::DarkText},
                      TagCase{"blue", palette::ActionBlue, "Черновик", false, palette::White},
                      TagCase{"yellow", palette::Yellow, "Черновик", true, palette::DarkText},
                      TagCase{"green", palette::Green, "В продаже", true, palette::DarkText}),
    [](const ::testing::TestParamInfo<TagCase> &info) { return std::string(info.param.name); });

TEST(StatusTag, KeepsTheGivenTextAcrossALanguageChange)
{
    QWidget host;
    test::TestLanguageScope scope(&host);
    auto *tag = new StatusTag(QStringLiteral("Нет в наличии"), rgba(palette::Red), {}, &host);
    host.show();
    const int width = tag->sizeHint().width();
    scope.set(QStringLiteral("en"));
    EXPECT_EQ(tag->text(), QStringLiteral("Нет в наличии"));
    EXPECT_EQ(tag->sizeHint().width(), width);

    tag->setText(QStringLiteral("Out of stock"));
    EXPECT_EQ(tag->text(), QStringLiteral("Out of stock"));
    EXPECT_EQ(tag->accessibleName(), QStringLiteral("Out of stock"));
}

} // namespace
