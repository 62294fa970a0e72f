// Bar buttons (colours, click sound, caption fitting, badge, slot width) and the edge-fading
// scroller.

#include "kit_bar_button.h"
#include "kit_icons.h"
#include "theme.h"

#include "printers.h"
#include "test_support.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

using namespace tovu;

namespace {

// A top-level window of a given width holding one widget.
struct Window
{
    // The window is only sized here and stays hidden, so a test can add its widget to the layout
    // first and call show() afterwards.
    explicit Window(int width, int height = 120)
    {
        top.resize(width, height);
        layout = new QHBoxLayout(&top);
        // With the style's default margins a widget would get less than the window's width, and
        // checks that count on the full width would shift.
        layout->setContentsMargins(0, 0, 0, 0);
    }
    void show()
    {
        top.show();
        // Delivers the pending layout and show events, so that sizes read by the test right after
        // this call are settled.
        QApplication::processEvents();
    }
    QWidget top;
    // Owned by top, as are the widgets added to it, so a test creates them with new and leaves
    // their deletion to this struct.
    QHBoxLayout *layout;
};

// Collects click sounds, and in one test the button's action too, in a single list, so that both
// their number and their order can be compared.
class BarButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kitHooks().clickSound = [this] {
            events << QStringLiteral("click");
        };
    }
    // The hook captures this and is stored outside the fixture, so it has to be cleared before the
    // fixture is destroyed.
    void TearDown() override { kitHooks().clickSound = nullptr; }
    QStringList events;
};

// The options carry no onPressed, and that alone makes the button disabled, in the normal and in
// the light look.
TEST_F(BarButtonTest, DisabledButtonShowsDisabledColoursPlaysNothingAndShowsNoTint)
{
    for (bool light : {false, true}) {
        Window w(800);
        BarButton::Options options;
        options.light = light;
        auto *button = new BarButton(icons::receipt(), QStringLiteral("Чек"), options);
        w.layout->addWidget(button);
        w.show();
        const QColor expected = light ? rgba(0xFFAEAEB2) : rgba(0x61EBEBF5);
        EXPECT_EQ(button->iconColor(), expected);
        EXPECT_EQ(button->captionColor(), expected);
        // Press and release are sent apart so that the pressed state can be read while the button
        // is held.
        QTest::mousePress(button, Qt::LeftButton);
        EXPECT_FALSE(button->isPressed());
        QTest::mouseRelease(button, Qt::LeftButton);
        EXPECT_TRUE(events.isEmpty());
    }
}

TEST_F(BarButtonTest, EnabledButtonClicksBeforeItsActionAndTakesItsColours)
{
    Window w(800);
    BarButton::Options options;
    options.onPressed = [this] {
        events << QStringLiteral("action");
    };
    auto *button = new BarButton(icons::receipt(), QStringLiteral("Чек"), options);
    w.layout->addWidget(button);
    w.show();
    EXPECT_EQ(button->iconColor(), rgba(0xFFFFFFFF));
    EXPECT_EQ(button->captionColor(), rgba(0xA6EBEBF5));
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_TRUE(button->isPressed());
    QTest::mouseRelease(button, Qt::LeftButton);
    // Comparing the whole list checks that the sound comes before the action and that one press
    // and release gives exactly one of each.
    EXPECT_EQ(events, (QStringList{QStringLiteral("click"), QStringLiteral("action")}));

    button->setLight(true);
    EXPECT_EQ(button->iconColor(), rgba(0xFFF2F2F7));
    EXPECT_EQ(button->captionColor(), rgba(0xFFAEAEB2));
    // An explicit colour replaces the icon and the caption colour alike, and it wins over the
    // light look set just before.
    button->setColor(rgba(0xFF30D158));
    EXPECT_EQ(button->iconColor(), rgba(0xFF30D158));
    EXPECT_EQ(button->captionColor(), rgba(0xFF30D158));

    // Losing the action while held drops the tint at once.
    QTest::mousePress(button, Qt::LeftButton);
    // No release has been sent yet, so the pressed state can only end through the loss of the
    // action.
    button->setOnPressed(nullptr);
    EXPECT_FALSE(button->isPressed());
}

TEST_F(BarButtonTest, CaptionFitsItsWidestWordWithoutBreakingIt)
{
    Window w(800);
    BarButton::Options options;
    options.onPressed = [] {
    };
    auto *button = new BarButton(icons::inventory(), QString(), options);
    w.layout->addWidget(button);
    w.show();
    // The expected font sizes below are worked out from 92, so the test stops here if the slot has
    // another width.
    ASSERT_DOUBLE_EQ(button->slotWidth(), 92.0);
    const QFontMetricsF fm(kitFont(button, 12, QFont::DemiBold, 0.2));

    // One long word: a smaller size that keeps it whole on one line, never below 10 px.
    const QString longWord = QStringLiteral("Инвентаризация");
    button->setLabel(longWord);
    // Captions are drawn in upper case, so the word is measured that way; the mixed-case form
    // would give too small a width.
    const double wide = fm.horizontalAdvance(longWord.toUpper());
    ASSERT_GT(wide, 92.0);
    // The 12 px size is scaled by slot over word width, then reduced by 5 %, with 10 as the floor.
    // A word 100 px wide gives 12 * 0.92 * 0.95 = 10.49; one of 110 px gives 9.53, which is raised
    // to 10.
    EXPECT_NEAR(button->captionFontSize(), std::max(10.0, 12.0 * 92.0 / wide * 0.95), 1e-9);
    EXPECT_LT(button->captionFontSize(), 12.0);
    EXPECT_EQ(button->captionLines(), QStringList{longWord.toUpper()});

    // The floor is reached once a word is wider than 12 * 92 * 0.95 / 10 = 104.88 px at the 12 px
    // size.
    button->setLabel(QStringLiteral("Переинвентаризационный"));
    EXPECT_DOUBLE_EQ(button->captionFontSize(), 10.0);

    // Two short words that do not fit side by side wrap at 12 px.
    const QString twoWords = QStringLiteral("Закрыть смену");
    // Makes sure the pair is too wide for one line; otherwise the wrap would not be exercised. The
    // size stays at 12 because it depends on the widest word, not on the whole caption.
    ASSERT_GT(fm.horizontalAdvance(twoWords.toUpper()), 92.0);
    button->setLabel(twoWords);
    EXPECT_DOUBLE_EQ(button->captionFontSize(), 12.0);
    EXPECT_EQ(button->captionLines(),
              (QStringList{QStringLiteral("ЗАКРЫТЬ"), QStringLiteral("СМЕНУ")}));

    // More than two lines: the second line ends in an ellipsis.
    button->setLabel(QStringLiteral("Отчёт по сменам кассиров за день"));
    const QStringList lines = button->captionLines();
    ASSERT_EQ(lines.size(), 2);
    // The ellipsis is followed by U+200E, the left-to-right mark, so a check for the ellipsis
    // alone at the end would fail.
    EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral("…\u200E"))) << lines.at(1).toStdString();
}

TEST_F(BarButtonTest, BadgeShowsPositiveCountsInFull)
{
    BarButton button(icons::receipt(), QStringLiteral("Заказы"), {});
    const std::pair<std::optional<int>, QString> cases[] = {{std::nullopt, QString()},
                                                            {0, QString()},
                                                            {-3, QString()},
                                                            {12, QStringLiteral("12")},
                                                            {1234, QStringLiteral("1234")}};
    // One button goes through all the cases, so each setBadge has to replace the text left by the
    // one before. A missing, zero or negative count gives an empty text.
    for (const auto &[badge, text] : cases) {
        button.setBadge(badge);
        EXPECT_EQ(button.badgeText(), text);
    }
}

// From 480 px up the slot is 92 with margins of 8, below that 88 with margins of 4. The text scale
// multiplies the slot but not the margins: 92 * 1.5 = 138. A fixed width replaces the window's
// choice and is still scaled: 60 * 2 = 120.
TEST_F(BarButtonTest, SlotWidthFollowsWindowWidthAndTextScale)
{
    struct Case
    {
        int window;
        double scale;
        std::optional<double> fixed;
        double slot;
        double margin;
    };
    const Case cases[] = {{480, 1.0, {}, 92, 8},
                          {479, 1.0, {}, 88, 4},
                          {800, 1.5, {}, 138, 8},
                          {400, 1.5, {}, 132, 4},
                          {800, 1.0, 120.0, 120, 8},
                          {800, 2.0, 60.0, 120, 8}};
    for (const Case &c : cases) {
        Window w(c.window);
        TextScale::install(&w.top, c.scale);
        BarButton::Options options;
        options.width = c.fixed;
        auto *button = new BarButton(icons::receipt(), QStringLiteral("Чек"), options);
        w.layout->addWidget(button);
        w.show();
        EXPECT_DOUBLE_EQ(button->slotWidth(), c.slot) << c.window << " " << c.scale;
        EXPECT_DOUBLE_EQ(button->sideMargin(), c.margin) << c.window;
        // The hint covers the slot and both margins, rounded up: 92 + 2 * 8 = 108 at 480 px, 88 +
        // 2 * 4 = 96 at 479 px.
        EXPECT_EQ(button->sizeHint().width(), int(std::ceil(c.slot + 2 * c.margin)));
    }
}

// --- EdgeFadeScroll -------------------------------------------------------------------------

QList<QWidget *> blocks(int count, int width = 100)
{
    QList<QWidget *> out;
    for (int i = 0; i < count; ++i) {
        auto *b = new QWidget;
        // A fixed size keeps the layout from squeezing the blocks into the view, which would leave
        // nothing to scroll.
        b->setFixedSize(width, 40);
        out << b;
    }
    return out;
}

TEST(EdgeFadeScroll, NoFadeWhenEverythingFits)
{
    for (bool reverse : {false, true}) {
        Window w(600, 40);
        auto *scroll = new EdgeFadeScroll(blocks(3), rgba(0xFF232326), reverse);
        w.layout->addWidget(scroll);
        w.show();
        ASSERT_TRUE(test::waitUntil([&] { return scroll->maxOffset() == 0; }));
        QApplication::processEvents();
        EXPECT_FALSE(scroll->leftFadeShown());
        EXPECT_FALSE(scroll->rightFadeShown());
    }
}

// A side fades when content is hidden beyond it, with some tolerance: half a pixel from an end
// still counts as being there, 2 px does not. Reversed, offset 0 is the right end, so the left
// side fades first.
TEST(EdgeFadeScroll, FadesMarkTheSidesWithHiddenContent)
{
    struct Case
    {
        bool reverse;
        Qt::LayoutDirection direction;
        double offset; // from the origin; negative: from the largest offset
        bool left, right;
    };
    const Case cases[] = {
        {false, Qt::LeftToRight, 0, false, true},
        {false, Qt::LeftToRight, 2, true, true},
        {false, Qt::LeftToRight, 0.5, false, true},
        {false, Qt::LeftToRight, -0.5, true, false},
        {true, Qt::LeftToRight, 0, true, false},
        {true, Qt::LeftToRight, 2, true, true},
        {true, Qt::LeftToRight, -0.5, false, true},
        // Right to left: the same rule by offset and side.
        {false, Qt::RightToLeft, 0, false, true},
        {false, Qt::RightToLeft, 2, true, true},
        {true, Qt::RightToLeft, 0, true, false},
    };
    for (const Case &c : cases) {
        Window w(200, 40);
        w.top.setLayoutDirection(c.direction);
        auto *scroll = new EdgeFadeScroll(blocks(5), rgba(0xFF232326), c.reverse);
        w.layout->addWidget(scroll);
        w.show();
        // A range above 100 keeps offset 2 well away from the far end, so both sides really have
        // hidden content there.
        ASSERT_TRUE(test::waitUntil([&] { return scroll->maxOffset() > 100; }));
        QApplication::processEvents();
        const double at = c.offset < 0 ? scroll->maxOffset() + c.offset : c.offset;
        scroll->setOffset(at);
        EXPECT_EQ(scroll->leftFadeShown(), c.left)
            << "reverse " << c.reverse << " rtl " << (c.direction == Qt::RightToLeft) << " at "
            << at;
        EXPECT_EQ(scroll->rightFadeShown(), c.right)
            << "reverse " << c.reverse << " rtl " << (c.direction == Qt::RightToLeft) << " at "
            << at;
    }
}

TEST(EdgeFadeScroll, ReversedScrollerStartsAtItsEndAndStaysThere)
{
    Window w(200, 40);
    auto *scroll = new EdgeFadeScroll(blocks(5), rgba(0xFF232326), true);
    w.layout->addWidget(scroll);
    w.show();
    ASSERT_TRUE(test::waitUntil([&] { return scroll->maxOffset() > 100; }));
    EXPECT_DOUBLE_EQ(scroll->offset(), 0.0);
    // The last block is the one in view: it touches the right edge.
    QWidget *last = scroll->items().last();
    // The point at x = width() lies one past the block's last pixel, hence the comparison with the
    // scroller's width and not width minus one.
    const QPoint lastRight = last->mapTo(scroll, QPoint(last->width(), 0));
    EXPECT_EQ(lastRight.x(), scroll->width());
    // A resize keeps the end in view.
    w.top.resize(260, 40);
    // The wider view shortens the scroll range by 60 px. The offset counts from the end, so it has
    // to stay 0 for the last block to remain in view.
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(scroll->offset(), 0.0);
}

} // namespace
