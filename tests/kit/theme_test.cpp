// The two looks: tile colour arithmetic, text colour on fills, the seed-based scheme, the press
// tint of themed buttons, the text-scale scope and the bar height.

#include "kit_chrome.h"
#include "kit_texts.h"
#include "theme.h"

#include "printers.h"
#include "test_support.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace tovu;

namespace {

// The WCAG contrast ratio of white text on c: white's luminance 1 plus 0.05, over the luminance of
// c plus 0.05. It runs from 1.05 / 1.05 = 1 on white to 1.05 / 0.05 = 21 on black, so a higher
// value reads better.
double contrastWithWhite(const QColor &c)
{
    const double l = relativeLuminance(c);
    return (1.0 + 0.05) / (l + 0.05);
}

struct TileCase
{
    // Both colours are 0xAARRGGBB, so the top byte of a row is alpha and takes part in the
    // comparison of the result.
    QRgb in;
    QRgb out;
    double ratio; // contrast of white on the result, before its channels are rounded to 8 bits
};

class TileFillTest : public ::testing::TestWithParam<TileCase>
{
};

TEST_P(TileFillTest, DarkensUntilWhiteTextReadsWell)
{
    const TileCase c = GetParam();
    const QColor result = tileFill(rgba(c.in));
    // Compared as whole ARGB words, so a drift of one unit in a channel or in alpha fails. The hex
    // stream makes the failing colour comparable with the table.
    EXPECT_EQ(result.rgba(), c.out) << std::hex << result.rgba();
    // The slack of 0.02 is needed because the table gives the ratio for unrounded channels while
    // this measures the rounded ones. The translucent row expects the same 5.04 as opaque white,
    // so the luminance has to come from red, green and blue alone.
    EXPECT_NEAR(contrastWithWhite(result), c.ratio, 0.02);
}

// The expected values fit a step that keeps 92 % of a channel. White: 255 × 0.92^10 = 110.8,
// rounded to 0x6F; nine steps would leave white text at about 4.39. Blue 0x84: 132 × 0.92^3 =
// 102.8, rounded to 0x67. The transparent part shrinks by the same factor: 1 − 0.498 × 0.92^10 =
// 0.784, which is alpha 0xC8. Rounding has to wait until the last step, or these values shift.
INSTANTIATE_TEST_SUITE_P(
    Examples,
    TileFillTest,
    ::testing::Values(TileCase{0xFF0F766E, 0xFF0F766E, 5.47}, // already dark enough
                      TileCase{0xFF0A84FF, 0xFF0867C7, 5.58}, // three steps
                      TileCase{0xFFFFFFFF, 0xFF6F6F6F, 5.04}, // ten steps
                      // alpha moves towards opaque in the same steps
                      TileCase{0x80FFFFFF, 0xC86F6F6F, 5.04}));

TEST(TileTextOn, DarkTextOnBrightFillsWhiteOtherwise)
{
    const QColor dark = rgba(0xFF1C1C1E);
    const QColor white = rgba(0xFFFFFFFF);
    const std::pair<QRgb, QColor> cases[] = {
        {0xFFEDEDF0, dark},
        {0xFFFFD60A, dark},
        {0xFF0071E3, white},
        {0xFFB3261E, white},
        {0x57787880, white}, // alpha is ignored
        {0xFFFFFFFF, dark},
        {0xFF000000, white},
    };
    for (const auto &[fill, expected] : cases)
        EXPECT_EQ(tileTextOn(rgba(fill)), expected) << std::hex << fill;
}

TEST(TileTextOn, LuminanceFollowsTheWcagFormula)
{
    // Three full channels must add up to exactly 1, so the channel weights have to sum to 1. White
    // and black fix the two ends of the range the contrast formula relies on.
    EXPECT_DOUBLE_EQ(relativeLuminance(QColor(255, 255, 255)), 1.0);
    EXPECT_DOUBLE_EQ(relativeLuminance(QColor(0, 0, 0)), 0.0);
    // Pure green carries 0.7152 of the weight.
    EXPECT_NEAR(relativeLuminance(QColor(0, 255, 0)), 0.7152, 1e-9);
    // Below the knee a channel is divided by 12.92: 10/255 = 0.0392 ≤ 0.03928.
    EXPECT_NEAR(relativeLuminance(QColor(10, 10, 10)), (10.0 / 255.0) / 12.92, 1e-12);
}

TEST(SeedScheme, DarkRolesTakeTheSeedHueAtTheirTones)
{
    const QColor seed = rgba(palette::AccentBlue);
    // The hue measured from the seed itself is the reference for the roles, so the test holds no
    // hue number that would go stale when the accent changes.
    const Hct s = hctOf(seed);
    const ColorScheme scheme = darkSchemeFromSeed(seed);
    struct Role
    {
        const char *name;
        QColor color;
        // HCT tone runs from 0 (black) to 100 (white). In this dark scheme the fills sit high and
        // the text on them low, for example primary 80 against onPrimary 20.
        double tone;
    };
    const Role roles[] = {{"primary", scheme.primary, 80},
                          {"onPrimary", scheme.onPrimary, 20},
                          {"primaryContainer", scheme.primaryContainer, 30},
                          {"secondary", scheme.secondary, 80},
                          {"surface", scheme.surface, 10},
                          {"onSurface", scheme.onSurface, 90},
                          {"outline", scheme.outline, 60}};
    for (const Role &r : roles) {
        const Hct h = hctOf(r.color);
        // Roles are stored as 8-bit colours, so the tone read back misses the requested one by a
        // rounding error, hence 0.6.
        EXPECT_NEAR(h.tone, r.tone, 0.6) << r.name;
        // The looser 3 degrees allow for the nearly grey roles, where one unit in a channel turns
        // the hue noticeably. The difference is a plain one and does not wrap: hues 359 and 1
        // would count as 358 apart, so the seed's hue must stay clear of 0.
        EXPECT_NEAR(h.hue, s.hue, 3.0) << r.name;
    }
    // The primary palette keeps the seed's strong chroma, the neutral ones almost none.
    EXPECT_GT(hctOf(scheme.primary).chroma, 30);
    EXPECT_LT(hctOf(scheme.surface).chroma, 6);
    // The till look replaces the generated surface.
    EXPECT_EQ(tovuTheme().scheme.surface, rgba(palette::TillSurface));
}

TEST(SeedScheme, HctRoundTrips)
{
    // The grey is the edge case: its chroma is close to 0, so the hue hardly matters and the tone
    // alone has to bring the colour back.
    for (QRgb c : {0xFF0A84FFu, 0xFF30D158u, 0xFFB3261Eu, 0xFF808080u}) {
        const Hct h = hctOf(rgba(c));
        const QColor back = hctColor(h.hue, h.chroma, h.tone);
        // A channel may be off by 2 after the trip through HCT and back to 8 bits. Alpha is not
        // part of HCT and is not compared.
        EXPECT_LE(std::abs(back.red() - qRed(c)), 2) << std::hex << c;
        EXPECT_LE(std::abs(back.green() - qGreen(c)), 2) << std::hex << c;
        EXPECT_LE(std::abs(back.blue() - qBlue(c)), 2) << std::hex << c;
    }
}

TEST(Looks, OfficeLookIsDerivedFromTheBase)
{
    const Theme office = officeLightTheme(tovuTheme());
    EXPECT_EQ(office.scheme.primary, rgba(0xFF0A84FF));
    EXPECT_EQ(office.scheme.secondary, rgba(0xFF03DAC6));
    EXPECT_EQ(office.scheme.surface, rgba(0xFF2C2C2E));
    EXPECT_EQ(office.divider, rgba(0xFF3A3A3C));
    EXPECT_EQ(office.icon, rgba(0xFFAEAEB2));
    EXPECT_EQ(office.input.radius, 10);
    EXPECT_EQ(office.input.minHeight, 52);
    // The expected value goes through withOpacity too, so this checks the base colour and the 6 %,
    // not how the opacity is rounded.
    EXPECT_EQ(office.input.fill, withOpacity(rgba(0xFFF2F2F7), 0.06));
    // The base's own font stays.
    EXPECT_EQ(office.font, tovuTheme().font);
}

// Pressing a themed button shows the 15 % white tint over its fill, and nothing else changes.
TEST(Looks, PressedButtonsShowTheWhiteTint)
{
    applyTheme(*qApp, tovuTheme());
    QWidget window;
    window.resize(300, 200);
    auto *layout = new QVBoxLayout(&window);
    // The label stays empty so that the pixel read at the centre is fill and not part of a letter.
    auto *filled = new QPushButton(QString(), &window);
    // Set before the window is shown: Qt matches style sheet rules on dynamic properties when it
    // polishes the widget, and a later change would need a repolish.
    filled->setProperty("tovuKind", QStringLiteral("filled"));
    filled->setFixedSize(200, 48);
    layout->addWidget(filled);
    window.show();
    QApplication::processEvents();

    const QPoint centre = filled->rect().center();
    const QColor rest = filled->grab().toImage().pixelColor(centre);
    // setDown() puts the button in its pressed state without a mouse and without emitting
    // clicked(). The next grab() paints it anew in that state.
    filled->setDown(true);
    const QColor pressed = filled->grab().toImage().pixelColor(centre);
    const QColor primary = tovuTheme().scheme.primary;
    EXPECT_LE(std::abs(rest.red() - primary.red()), 1);
    EXPECT_LE(std::abs(rest.blue() - primary.blue()), 1);
    const QColor expected = pressedFill(primary);
    EXPECT_LE(std::abs(pressed.red() - expected.red()), 1);
    EXPECT_LE(std::abs(pressed.green() - expected.green()), 1);
    EXPECT_LE(std::abs(pressed.blue() - expected.blue()), 1);
    // White at 15 % over black is 38/255.
    EXPECT_EQ(pressedFill(QColor(0, 0, 0)).red(), 38);
    // The style sheet belongs to the whole application, so it is cleared for the tests that
    // follow. The checks above are EXPECTs, which do not return early; a failing ASSERT there
    // would skip this line.
    qApp->setStyleSheet(QString());
}

TEST(TextScaleScope, WidgetsFindTheNearestScaleAndHearItsChanges)
{
    QWidget root;
    auto *inner = new QWidget(&root);
    auto *leaf = new QWidget(inner);
    QWidget outside;
    TextScale *scale = TextScale::install(&root, 1.5);
    // The scale is installed two levels above the leaf, so the lookup has to climb through a
    // parent that has none.
    EXPECT_EQ(TextScale::of(leaf), scale);
    // With no scale on the way up, of() still returns an object with factor 1, so callers need no
    // null check.
    EXPECT_DOUBLE_EQ(TextScale::of(&outside)->factor(), 1.0);
    // Comparing a ratio of two fonts cancels the conversion from kit size to points and leaves the
    // factor alone.
    EXPECT_NEAR(kitFont(leaf, 12).pointSizeF() / kitFont(&outside, 12).pointSizeF(), 1.5, 1e-6);

    int refreshed = 0;
    watchKitScope(leaf, [&] { ++refreshed; });
    root.show();
    QApplication::processEvents();
    // Showing may refresh the watcher more than once, so the later checks count from here instead
    // of from zero.
    const int afterShow = refreshed;
    EXPECT_GE(afterShow, 1);
    scale->setFactor(2.0);
    // No events are processed after setFactor(), so the watcher has to be called before it
    // returns, and exactly once.
    EXPECT_EQ(refreshed, afterShow + 1);
    // The language scope arrives after the leaf began to watch and must still be heard. Installing
    // it and setting the language add a single refresh together.
    test::TestLanguageScope language(&root);
    language.set(QStringLiteral("en"));
    EXPECT_EQ(refreshed, afterShow + 2);
}

TEST(BarHeight, GrowsWithLinesAndTextScaleButNeverBelow64)
{
    struct Case
    {
        double scale;
        int lines;
        double expected;
    };
    // The rows fit 39 + 13.2 × lines × scale with a floor of 64. Two lines at 1.5 give 39 + 39.6 =
    // 78.6; one line at 2.0 equals two at 1.0, 65.4; one line at 1.0 gives 52.2 and is raised to
    // 64.
    const Case cases[] = {{1.0, 1, 64.0},
                          {1.0, 2, 65.4},
                          {1.5, 2, 78.6},
                          {1.0, 0, 64.0},
                          {0.5, 2, 64.0},
                          {2.0, 1, 65.4}};
    for (const Case &c : cases) {
        QWidget root;
        TextScale::install(&root, c.scale);
        EXPECT_NEAR(barHeight(&root, c.lines), c.expected, 1e-9) << c.scale << " " << c.lines;
    }
}

TEST(OfficeSearchMatch, TrimmedCaseFoldedSubstringOfAnyPresentValue)
{
    struct Case
    {
        QString query;
        QVariantList values;
        bool match;
    };
    // A query that is blank after trimming matches even an empty list. Otherwise a single value
    // has to contain it, so an empty list or one of nulls fails. "42" is found inside 1042, so a
    // match need not start the value.
    const Case cases[] = {
        {QStringLiteral("  Капучино "), {QStringLiteral("большой капучино с корицей")}, true},
        {QStringLiteral("   "), {}, true},
        {QString(), {QStringLiteral("x")}, true},
        {QStringLiteral("чай"), {}, false},
        {QStringLiteral("чай"), {QVariant(), QVariant()}, false},
        {QStringLiteral("42"), {QVariant(), 1042}, true}, // numbers match by their text
        {QStringLiteral("ÉCLAIR"), {QStringLiteral("petit éclair")}, true},
        {QStringLiteral("tea"), {QStringLiteral("coffee"), QStringLiteral("Green TEA")}, true},
        {QStringLiteral("tea"), {QStringLiteral("coffee")}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(officeSearchMatch(c.query, c.values), c.match) << c.query.toStdString();
}

} // namespace
