// The language switcher: painted flags, the menu with the current language marked, choosing.

#include "kit_texts.h"
#include "language_switcher.h"
#include "theme.h"

#include "printers.h"
#include "test_support.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace tovu;

namespace {

QImage flagImage(const QString &code, int w = 240, int h = 160)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    paintFlag(p, QRectF(0, 0, w, h), code);
    return img;
}

class LanguageSwitcherTest : public ::testing::Test
{
protected:
};

TEST_F(LanguageSwitcherTest, FlagsArePaintedFromTheirColours)
{
    struct Sample
    {
        const char *code;
        QPoint at;
        QRgb color;
    };
    const Sample samples[] = {
        {"fr", {40, 80}, 0xFF002395},
        {"fr", {120, 80}, 0xFFFFFFFF},
        {"fr", {200, 80}, 0xFFED2939},
        {"ru", {120, 20}, 0xFFFFFFFF},
        {"ru", {120, 80}, 0xFF0039A6},
        {"ru", {120, 140}, 0xFFD52B1E},
        // 5 : 1 : 4 : 1 : 5 bands of 160 px: 50, 10, 40, 10, 50.
        {"uz", {120, 25}, 0xFF0099B5},
        {"uz", {120, 55}, 0xFFCE1126},
        {"uz", {120, 80}, 0xFFFFFFFF},
        {"uz", {120, 105}, 0xFFCE1126},
        {"uz", {120, 135}, 0xFF1EB53A},
        {"ar", {10, 10}, 0xFF006C35},
        {"ar", {120, 80}, 0xFF006C35},
        {"ar", {230, 150}, 0xFF006C35},
        {"tr", {10, 10}, 0xFFE30A17},
        {"tr", {120, 80}, 0xFFFFFFFF},
        {"vi", {120, 80}, 0xFFFFFF00},
        {"vi", {10, 80}, 0xFFDA251D},
        {"pt", {5, 5}, 0xFF009C3B},
        {"pt", {120, 80}, 0xFF002776},
        {"pt", {40, 80}, 0xFFFFDF00},
        {"id", {120, 40}, 0xFFCE1126},
        {"id", {120, 120}, 0xFFFFFFFF},
        {"es", {120, 20}, 0xFFAA151B},
        {"es", {120, 80}, 0xFFF1BF00},
        {"en", {10, 40}, 0xFF00247D},
        {"en", {120, 80}, 0xFFCF142B},
        {"de", {10, 40}, 0xFF00247D}, // unknown codes get the British flag
    };
    for (const Sample &s : samples) {
        const QImage img = flagImage(QString::fromLatin1(s.code));
        EXPECT_EQ(img.pixel(s.at), s.color) << s.code << " at " << s.at.x() << "," << s.at.y()
                                            << " got " << std::hex << img.pixel(s.at);
    }
}

TEST_F(LanguageSwitcherTest, MenuListsTheTenLanguagesAndMarksTheCurrentOne)
{
    for (const QString &code : {QStringLiteral("fr"), QStringLiteral("ar")}) {
        QWidget host;
        test::TestLanguageScope language(&host, code);
        auto *switcher = new LanguageSwitcher(&host);
        host.show();
        EXPECT_EQ(switcher->currentCode(), code);
        QTest::mouseClick(switcher, Qt::LeftButton);
        LanguageMenu *menu = switcher->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->isVisible());
        EXPECT_EQ(menu->codes(),
                  (QStringList{QStringLiteral("ru"),
                               QStringLiteral("uz"),
                               QStringLiteral("en"),
                               QStringLiteral("es"),
                               QStringLiteral("pt"),
                               QStringLiteral("tr"),
                               QStringLiteral("ar"),
                               QStringLiteral("id"),
                               QStringLiteral("vi"),
                               QStringLiteral("fr")}));
        EXPECT_EQ(menu->markedCode(), code);
        for (const QString &c : menu->codes())
            EXPECT_EQ(menu->entry(c)->property("current").toBool(), c == code) << c.toStdString();
        EXPECT_EQ(menu->findChildren<QWidget *>(QStringLiteral("tovuLanguageCheck")).size(), 1);
        EXPECT_EQ(menu->width(), 224 + 8);
        menu->close();
    }
}

TEST_F(LanguageSwitcherTest, ChoosingTheCurrentLanguageChangesNothing)
{
    int changes = 0;
    QWidget host;
    test::TestLanguageScope language(&host);
    auto *listener = new QWidget(&host);
    kit_texts::onLocaleChange(listener, [&changes] { ++changes; });
    auto *switcherWidget = new LanguageSwitcher(&host);
    LanguageSwitcher &switcher = *switcherWidget;
    host.show();
    switcher.openMenu();
    QPointer<LanguageMenu> menu = switcher.menu();
    QTest::mouseClick(menu->entry(QStringLiteral("ru")), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return menu.isNull(); }));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(kit_texts::localeCode(&switcher), QStringLiteral("ru"));

    switcher.openMenu();
    menu = switcher.menu();
    QTest::mouseClick(menu->entry(QStringLiteral("uz")), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return menu.isNull(); }));
    EXPECT_TRUE(test::waitUntil([&] { return changes == 1; }));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(switcher.currentCode(), QStringLiteral("uz"));
}

} // namespace
