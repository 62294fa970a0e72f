// The language switcher: painted flags, the menu with the current language marked, choosing.

#include "kit_texts.h"
#include "kit_widgets.h"
#include "language_switcher.h"
#include "text_direction.h"
#include "theme.h"

#include "printers.h"
#include "test_support.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace tovu;

namespace {

// Checks painted flags by single pixels, the language menu by its entries, and the cutting of long
// texts by where the ellipsis lands. Flags are painted into an image that starts transparent, so
// an unpainted spot cannot match one of the opaque sample colours. The menu tests open a
// LanguageSwitcher inside a host widget whose language is set by a scope object, then read the
// menu or click an entry. A clicked menu goes away later, in the event loop, so the tests wait for
// its pointer to become null before going on.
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
    // Points are given for a flag of 240 by 160 px. The French stripes are 80 px wide, so x of 40,
    // 120 and 200 hits the middle of each. Colours are compared exactly, so a point has to stay
    // clear of edges, where smoothing may blend two colours.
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
    // French is the last entry and Arabic the seventh, so a mark stuck on the first entry would be
    // noticed.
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
        // Comparing lists checks the order as well as the content, so moving a language in the
        // menu fails here too.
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
        // Goes over all entries, so it also catches a second entry that is wrongly marked as
        // current.
        for (const QString &c : menu->codes())
            EXPECT_EQ(menu->entry(c)->property("current").toBool(), c == code) << c.toStdString();
        // The check mark is counted by object name across the whole menu: exactly one may exist,
        // whatever the entries' properties say.
        EXPECT_EQ(menu->findChildren<QWidget *>(QStringLiteral("tovuLanguageCheck")).size(), 1);
        // At least the 224 px card, and wide enough that no name is cut ("Bahasa Indonesia").
        EXPECT_GE(menu->width(), 224 + 8);
        for (const LanguageEntry &lang : interfaceLanguages()) {
            auto *name = menu->entry(lang.code)->findChild<KitText *>();
            ASSERT_NE(name, nullptr) << lang.code.toStdString();
            // A name that wraps would give two lines and a cut one would give a different text, so
            // equality with the single full name rules out both.
            EXPECT_EQ(name->linesFor(name->width()), QStringList{lang.name});
        }
        menu->close();
    }
}

// Where a cut text's ellipsis lands when the line is drawn in `direction`: true on the left.
bool ellipsisOnTheLeft(const QString &line, const QFont &font, Qt::LayoutDirection direction)
{
    QTextLayout layout(line, font);
    // The base direction decides where each run of the line is placed, so it has to be set before
    // the layout is made.
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine l = layout.createLine();
    layout.endLayout();
    const int at = int(line.indexOf(QChar(0x2026)));
    const double x = (l.cursorToX(at) + l.cursorToX(at + 1)) / 2.0;
    return x < l.naturalTextWidth() / 2.0;
}

// A text cut for want of room ends in an ellipsis on the side where the text itself ends,
// whatever the row's direction.
TEST_F(LanguageSwitcherTest, AnEllipsisSitsAtTheEndOfTheTextInEitherDirection)
{
    struct Case
    {
        const char *name;
        QString text;
        Qt::LayoutDirection row;
        bool left;
    };
    // Arabic ends on the left and Latin on the right in both kinds of row. Digits have no strong
    // direction of their own, so in the last case the row decides and the end is on the left.
    const Case cases[] = {
        {"Arabic in a right-to-left row",
         QStringLiteral("فتح الوردية: النقد في الصندوق"),
         Qt::RightToLeft,
         true},
        {"Arabic in a left-to-right row",
         QStringLiteral("فتح الوردية: النقد في الصندوق"),
         Qt::LeftToRight,
         true},
        {"Latin in a right-to-left row",
         QStringLiteral("Bahasa Indonesia"),
         Qt::RightToLeft,
         false},
        {"Latin in a left-to-right row",
         QStringLiteral("Bahasa Indonesia"),
         Qt::LeftToRight,
         false},
        {"digits follow the row", QStringLiteral("1234567890123"), Qt::RightToLeft, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        // The label takes its direction from the host, which is how the row's direction reaches
        // it.
        host.setLayoutDirection(c.row);
        auto *text = new KitText(c.text, 16, Qt::black, &host);
        // Narrow enough that none of the samples fits, and low enough for a single line, so the
        // text has to be cut rather than wrapped.
        text->resize(60, 24);
        const QStringList lines = text->linesFor(text->width());
        ASSERT_EQ(lines.size(), 1);
        ASSERT_TRUE(lines.first().contains(QChar(0x2026)));
        // The start is kept (joiners and direction marks aside).
        QString kept = lines.first().section(QChar(0x2026), 0, 0);
        // Format characters are not part of the sample texts, so one left in the kept piece would
        // make startsWith fail.
        kept.removeIf([](QChar ch) { return ch.category() == QChar::Other_Format; });
        EXPECT_TRUE(c.text.startsWith(kept)) << kept.toStdString();
        EXPECT_EQ(ellipsisOnTheLeft(lines.first(), text->textFont(), c.row), c.left);
        // Whole where it fits.
        EXPECT_EQ(elideText(QFontMetricsF(text->textFont()), c.text, 2000, c.row), c.text);
    }
}

// The first half chooses the language already in use and expects no notification. The second half
// chooses another one and expects exactly one, which also proves that the listener works and that
// the earlier zero means something.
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
    // Held in a QPointer because the menu is destroyed after a choice; the pointer becoming null
    // is the sign that it has closed.
    QPointer<LanguageMenu> menu = switcher.menu();
    QTest::mouseClick(menu->entry(QStringLiteral("ru")), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return menu.isNull(); }));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(kit_texts::localeCode(&switcher), QStringLiteral("ru"));

    switcher.openMenu();
    // The switcher is asked again, as the menu from the first half no longer exists.
    menu = switcher.menu();
    QTest::mouseClick(menu->entry(QStringLiteral("uz")), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return menu.isNull(); }));
    // The notification is waited for separately, since it may come after the menu is gone. The
    // check that follows reports the actual number if the wait times out.
    EXPECT_TRUE(test::waitUntil([&] { return changes == 1; }));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(switcher.currentCode(), QStringLiteral("uz"));
}

} // namespace
