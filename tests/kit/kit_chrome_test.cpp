// Office page chrome: footer bar and the on-screen keyboard, list body breakpoint, list panel
// dividers and its rounded clip, lock action, search field, table header.

#include "kit_chrome.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "theme.h"
#include "virtual_keyboard.h"

#include "printers.h"
#include "test_support.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPainterPath>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tovu;

namespace {

// Each test starts with a fresh keyboard and sets only the hooks it needs; both are put back
// afterwards because they outlive the fixture.
class ChromeTest : public ::testing::Test
{
protected:
    // The test main made the keyboard fresh (every test seam is reset before each test).
    void TearDown() override
    {
        VirtualKeyboard::resetForTests();
        // Some hooks capture local variables of a test by reference, so none may stay installed
        // once that test has returned.
        kitHooks() = {};
    }
    // As a member it is destroyed after TearDown has run, so it still exists while the keyboard is
    // being reset.
    test::FakePlugins plugins;
};

TEST_F(ChromeTest, FooterBarHoldsOnlyTheToggleWhileTheKeyboardIsUp)
{
    // Loading is awaited once, before the first toggle; both passes of the loop then work with the
    // same keyboard instance.
    test::await(VirtualKeyboard::instance()->load());
    for (bool keep : {false, true}) {
        QWidget window;
        window.resize(900, 100);
        auto *column = new QVBoxLayout(&window);
        FooterBarOptions options;
        options.leading = {new BarButton(icons::receipt(), QStringLiteral("Чек"), {})};
        auto *trailing = new BarButton(icons::settings(), QStringLiteral("Сохранить"), {});
        options.trailing = {trailing};
        // Decides whether the trailing button stays while the keyboard is up; the back and leading
        // buttons go in either case.
        options.keepTrailingWhileTyping = keep;
        OfficeFooterBar *bar = officeFooterBar([] {}, options);
        column->addWidget(bar);
        window.show();
        QApplication::processEvents();
        EXPECT_TRUE(bar->backShown());
        EXPECT_TRUE(bar->leadingShown());
        EXPECT_TRUE(bar->trailingShown());
        EXPECT_EQ(bar->backButton()->label(), QStringLiteral("Назад"));
        // No field attached and the panel hidden: the toggle shows nothing.
        EXPECT_EQ(bar->keyboardToggle()->button(), nullptr);

        VirtualKeyboard::instance()->toggle();
        // Read straight after toggle() with no event processing between, so the bar has to react
        // within the call itself.
        EXPECT_FALSE(bar->backShown());
        EXPECT_FALSE(bar->leadingShown());
        EXPECT_EQ(bar->trailingShown(), keep);
        ASSERT_NE(bar->keyboardToggle()->button(), nullptr);
        // The cast is unchecked and relies on the toggle building a BarButton; the assertion above
        // keeps a null pointer from being dereferenced.
        EXPECT_EQ(static_cast<BarButton *>(bar->keyboardToggle()->button())->label(),
                  QStringLiteral("Скрыть"));

        // Besides checking that the buttons return, this hides the keyboard again, which the next
        // pass of the loop expects at its start.
        VirtualKeyboard::instance()->toggle();
        EXPECT_TRUE(bar->backShown());
        EXPECT_TRUE(bar->leadingShown());
        EXPECT_TRUE(bar->trailingShown());
    }
}

TEST_F(ChromeTest, FooterBarTakesTheTwoLineBarHeightAndTheBackLabel)
{
    QWidget window;
    // The scale is in place before the bar is built and added, so the bar's height is worked out
    // with it.
    TextScale::install(&window, 1.5);
    auto *column = new QVBoxLayout(&window);
    FooterBarOptions options;
    options.backLabel = QStringLiteral("К столам");
    OfficeFooterBar *bar = officeFooterBar([] {}, options);
    column->addWidget(bar);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(bar->height(), int(std::ceil(78.6)) + 1); // the bar and its 1 px top line
    EXPECT_EQ(bar->backButton()->label(), QStringLiteral("К столам"));
    test::TestLanguageScope language(&window);
    language.set(QStringLiteral("en"));
    // Built without options, so its back label comes from the current language and not from a
    // fixed text as in the first bar.
    OfficeFooterBar *english = officeFooterBar([] {});
    column->addWidget(english);
    QApplication::processEvents();
    EXPECT_EQ(english->backButton()->label(), QStringLiteral("Back"));
    language.set(QStringLiteral("ru"));
    // The same bar changes its label when the language changes, and does so before any event is
    // processed.
    EXPECT_EQ(english->backButton()->label(), QStringLiteral("Назад"));
}

TEST_F(ChromeTest, ListBodySwitchesSearchAndFilterAt600Px)
{
    for (const auto &[width, oneRow] : {std::pair{600, true}, std::pair{599, false}}) {
        QWidget window;
        window.resize(width, 400);
        auto *column = new QVBoxLayout(&window);
        // The body must get exactly the window's width; default margins would take some of it and
        // move the breakpoint away from 600.
        column->setContentsMargins(0, 0, 0, 0);
        ListBodyOptions options;
        QString searched;
        options.onSearch = [&searched](const QString &q) {
            searched = q;
        };
        options.filter = new QLabel(QStringLiteral("filter"));
        OfficeListBody *body = officeListBody({new QLabel(QStringLiteral("row"))}, options);
        column->addWidget(body);
        window.show();
        QApplication::processEvents();
        EXPECT_EQ(body->topInOneRow(), oneRow) << width;
        const QRect search = body->searchField()->geometry();
        const QRect filter = body->filter()->geometry();
        if (oneRow) {
            EXPECT_EQ(filter.width(), 240);
            EXPECT_EQ(search.top(), filter.top());
            // QRect::right() is the last pixel inside, so the gap needs the extra minus one: a
            // field ending at 99 and a filter starting at 112 are 112 - 99 - 1 = 12 px apart.
            EXPECT_EQ(filter.left() - search.right() - 1, 12);
        } else {
            // Stacked, the same counting applies to bottom(): 8 px lie between the two, and the
            // filter takes the search field's full width instead of 240.
            EXPECT_EQ(filter.top() - search.bottom() - 1, 8);
            EXPECT_EQ(filter.width(), search.width());
        }
        QTest::keyClicks(body->searchField(), QStringLiteral("tea"));
        EXPECT_EQ(searched, QStringLiteral("tea"));
        // Clearing has to reach onSearch as an empty query, or the caller would keep filtering by
        // the old text. QString() equals any empty string, null or not.
        body->searchField()->clearAction()->trigger();
        EXPECT_EQ(searched, QString());
        EXPECT_EQ(body->searchField()->placeholderText(), QStringLiteral("Поиск"));
    }
}

TEST_F(ChromeTest, ListBodyWithoutMatchesSaysSo)
{
    // A row is handed over as well, yet noMatches wins: the text appears and no list is built.
    ListBodyOptions options;
    options.noMatches = true;
    OfficeListBody *body = officeListBody({new QLabel(QStringLiteral("row"))}, options);
    ASSERT_NE(body->emptyText(), nullptr);
    EXPECT_EQ(body->emptyText()->text(), QStringLiteral("Ничего не найдено"));
    EXPECT_EQ(body->emptyText()->color(), rgba(0xFFAEAEB2));
    EXPECT_EQ(body->list(), nullptr);
    // The body was never put in a window or layout, so the test deletes it itself.
    delete body;
}

// A divider stands between two neighbours and the header counts as one: a header with two rows
// makes three items and 2 dividers. A header or a row alone has no neighbour, so it gets none.
TEST_F(ChromeTest, ListPanelDividesNeighboursIncludingTheHeader)
{
    const struct
    {
        bool header;
        int rows;
        int dividers;
    } cases[] = {{true, 2, 2}, {false, 2, 1}, {false, 0, 0}, {true, 0, 0}, {false, 1, 0}};
    for (const auto &c : cases) {
        QList<QWidget *> rows;
        for (int i = 0; i < c.rows; ++i)
            rows << new QLabel(QString::number(i));
        OfficeListPanel *panel
            = officeListPanel(rows, c.header ? new QLabel(QStringLiteral("h")) : nullptr);
        EXPECT_EQ(panel->dividerCount(), c.dividers) << c.header << " " << c.rows;
        delete panel;
    }
}

// The card the rows are clipped to is the rounded outline at every height, a list of hundreds of
// rows included: no corner pixel shows, no pixel of the straight sides is cut.
TEST_F(ChromeTest, ListPanelClipsItsRowsToTheRoundedCard)
{
    // The corner radius is 10, so heights around 20 leave little or no straight side between the
    // corners. The list also covers an empty size, a card narrower than two radii and a very tall
    // one.
    const QSize sizes[] = {{0, 0},
                           {300, 1},
                           {300, 15},
                           {300, 20},
                           {300, 22},
                           {300, 23},
                           {300, 24},
                           {300, 25},
                           {968, 71},
                           {968, 640},
                           {968, 36005},
                           {17, 500}};
    for (const QSize &size : sizes) {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(QPointF(0, 0), size), 10, 10);
        // The reference region comes from the whole outline turned into an integer polygon, and
        // the mask has to match it pixel for pixel.
        const QRegion expected(outline.toFillPolygon().toPolygon());
        const QRegion mask = officeListPanelMask(size);
        // xored() keeps the pixels found in just one of the two regions, so an empty result means
        // they are identical.
        EXPECT_TRUE(mask.xored(expected).isEmpty()) << size.width() << "x" << size.height();
    }
    OfficeListPanel panel({new QLabel(QStringLiteral("row"))}, nullptr);
    panel.resize(400, 3000);
    panel.show();
    // The corner pixels are outside the mask. For 400 x 3000 the last pixel is (399, 2999), and
    // the mid-side points below must be kept.
    EXPECT_FALSE(panel.mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(panel.mask().contains(QPoint(399, 2999)));
    EXPECT_TRUE(panel.mask().contains(QPoint(0, 1500)));
    EXPECT_TRUE(panel.mask().contains(QPoint(399, 1500)));
    EXPECT_TRUE(panel.mask().contains(QPoint(200, 0)));
    EXPECT_TRUE(panel.mask().contains(QPoint(200, 2999)));
}

TEST_F(ChromeTest, LockActionIsEmptyWithoutAStoredLocation)
{
    QWidget page;
    // No hook is set at this point. The result is a named widget of zero size instead of null, so
    // a caller can place it without a check.
    QWidget *none = officeLockAction(&page);
    EXPECT_EQ(none->size(), QSize(0, 0));
    EXPECT_EQ(none->objectName(), QStringLiteral("tovuLockActionEmpty"));
    delete none;
    // A hook that is set but returns no location has to lead to the same empty widget as no hook
    // at all.
    kitHooks().storedLocationId = [] {
        return std::nullopt;
    };
    QWidget *stillNone = officeLockAction(&page);
    EXPECT_EQ(stillNone->objectName(), QStringLiteral("tovuLockActionEmpty"));
    delete stillNone;
}

TEST_F(ChromeTest, LockActionPushesTheLockScreenAndReturnsToThePage)
{
    QString lockedFor;
    kitHooks().storedLocationId = [] {
        return std::optional<QString>(QStringLiteral("loc-7"));
    };
    kitHooks().makeLockScreen = [&lockedFor](const QString &id) -> QWidget * {
        lockedFor = id;
        auto *w = new QWidget;
        w->setObjectName(QStringLiteral("lockScreen"));
        return w;
    };
    Navigator navigator;
    navigator.resize(800, 600);
    auto *page = new QWidget;
    navigator.setRoot(page);
    // The empty variant is not a KitIconButton, so the cast gives null for it and the assertion
    // below stops the test.
    auto *lock = qobject_cast<KitIconButton *>(officeLockAction(page, true));
    ASSERT_NE(lock, nullptr);
    // Done before the navigator is shown: a child added to a visible parent stays hidden until it
    // is shown itself and could not be clicked as a user would.
    lock->setParent(page);
    EXPECT_EQ(lock->toolTip(), QStringLiteral("Заблокировать"));
    EXPECT_EQ(lock->color(), rgba(0xFFAEAEB2));
    navigator.show();
    QTest::mouseClick(lock, Qt::LeftButton);
    EXPECT_EQ(lockedFor, QStringLiteral("loc-7"));
    // The lock screen is pushed on top of the page, which stays in the stack beneath it; that is
    // what lets the pop below return to it.
    ASSERT_EQ(navigator.pageCount(), 2);
    EXPECT_EQ(navigator.topPage()->objectName(), QStringLiteral("lockScreen"));
    // The lock screen hands back whoever unlocked; the page is shown again.
    navigator.pop(QStringLiteral("user-1"));
    EXPECT_EQ(navigator.topPage(), page);
    // The lock flow that awaited the route goes on from the event loop and ends.
    QApplication::processEvents();
}

TEST_F(ChromeTest, TableHeaderSharesTheWidthByFlex)
{
    QWidget window;
    // The header keeps 16 px free on each side, so 300 px are left for the columns. With flex 2
    // and 1 a share is 300 / 3 = 100, giving 200 and 100.
    window.resize(16 + 300 + 16, 60);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    QWidget *header = officeTableHeader({{QStringLiteral("Название"), 2, Qt::AlignLeading},
                                         {QStringLiteral("Сумма"), 1, Qt::AlignTrailing}});
    column->addWidget(header);
    window.show();
    QApplication::processEvents();
    // The checks by index rely on the labels being found in the order of the columns.
    const auto labels = header->findChildren<KitText *>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels.at(0)->width(), 200);
    EXPECT_EQ(labels.at(1)->width(), 100);
    EXPECT_EQ(labels.at(0)->color(), rgba(0xFFAEAEB2));
}

TEST_F(ChromeTest, PickerFieldRunsItsCallbackOnATap)
{
    int taps = 0;
    OfficePickerField field(QStringLiteral("12.05.2025"), icons::calendar(), [&taps] { ++taps; });
    field.resize(300, 52);
    field.show();
    EXPECT_GE(field.sizeHint().height(), 52);
    QTest::mouseClick(&field, Qt::LeftButton);
    // Exactly one call for a full click, so the callback does not run on both press and release.
    EXPECT_EQ(taps, 1);
}

} // namespace
