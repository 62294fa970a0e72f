// The till screen's view: the wide and narrow layouts at their widths, the parts plugged in by
// factories, the body without a menu, the app bar's lock and personal-shift chip.

#include "till/till_board_fixture.h"
#include "till_screen.h"

#include "kit_modal.h"
#include "navigator.h"
#include "tovu_toast.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

using namespace tovu;
using namespace tovu::test;

namespace {

// Runs a real TillScreen in a bare window with fake hooks and with stub widgets for the order
// panel and the bottom bar. The stub factories record each call, so a test can tell from
// panelsBuilt and bars when the screen rebuilt its parts and for which layout.
class TillScreenView : public BoardFixture
{
protected:
    // Call it before screen() or resizeTo(), which dereference the pointer set here. With withMenu
    // false no menu is put in place, and the screen comes up without its parts.
    TillScreen &showScreen(QSize size, bool withMenu = true)
    {
        if (withMenu)
            holdMenu();
        TillViewFactories views;
        views.orderPanel = [this](TillScreenState &s, QWidget *parent) {
            panelsBuilt.append(&s);
            auto *w = new QWidget(parent);
            w->setObjectName(QStringLiteral("panel"));
            return w;
        };
        views.bottomBar = [this](TillScreenState &s, QWidget *parent) {
            // Records what the state offers for the current layout. The screen is looked up from
            // the parent because the factory is handed only the state; with no screen found the
            // layout counts as narrow.
            bars.append(
                s.bottomBar(TillScreen::of(parent) ? TillScreen::of(parent)->wide() : false));
            auto *w = new QWidget(parent);
            w->setFixedHeight(64);
            return w;
        };
        TillHooks hooks;
        hooks.dialogs = dialogs;
        hooks.display = display;
        hooks.kitchen = kitchen;
        hooks.receipts = receipts;
        hooks.personalShift = personalShift;
        window = std::make_unique<QWidget>();
        language = std::make_unique<TestLanguageScope>(window.get(), QStringLiteral("en"));
        window->resize(size);
        m_screen = new TillScreen(TovuApi(Loc), cashier(), {}, hooks, views, window.get());
        m_screen->resize(size);
        window->show();
        QApplication::processEvents();
        return *m_screen;
    }
    TillScreen &screen() { return *m_screen; }
    // The window has no layout to pass its size on, so the screen is resized by hand along with
    // it.
    void resizeTo(int width)
    {
        window->resize(width, 700);
        m_screen->resize(width, 700);
        QApplication::processEvents();
    }

    // Neither list is cleared within a test, so the sizes add up over every rebuild.
    QList<TillScreenState *> panelsBuilt;
    QList<std::optional<TillBottomBar>> bars;

private:
    // Not owned here: the window is the screen's parent and deletes it.
    TillScreen *m_screen = nullptr;
};

} // namespace

TEST_F(TillScreenView, WideAndNarrowAtTheirWidths)
{
    personalShift->since = QDateTime::currentDateTime();
    showScreen({900, 700});
    ASSERT_TRUE(screen().wide());
    ASSERT_NE(screen().orderPanel(), nullptr);
    EXPECT_EQ(panelsBuilt, QList<TillScreenState *>{&screen().state()});
    EXPECT_EQ(screen().orderPanel()->width(), 360); // 0.32 × 900 = 288, raised to 360
    EXPECT_EQ(screen().board()->x(), 361);          // after the 1-px divider
    // What is left of the width: 900 - 360 - 1 = 539.
    EXPECT_EQ(screen().board()->width(), 539);
    ASSERT_EQ(bars.size(), 1);
    ASSERT_TRUE(bars.last());
    // The wide layout already shows the order beside the board, so its bar offers no check.
    EXPECT_FALSE(bars.last()->check);
    // The bar ends at the bottom edge of the 700-px screen.
    EXPECT_EQ(screen().bottomBar()->y() + screen().bottomBar()->height(), 700);

    // 899: the board alone, the check reached from the bar.
    resizeTo(899);
    EXPECT_FALSE(screen().wide());
    EXPECT_EQ(screen().orderPanel(), nullptr);
    EXPECT_EQ(screen().board()->x(), 0);
    EXPECT_EQ(screen().board()->width(), 899);
    // Crossing the 900-px limit builds the bar anew, once for each crossing.
    ASSERT_EQ(bars.size(), 2);
    EXPECT_TRUE(bars.last()->check);

    resizeTo(1500);
    EXPECT_TRUE(screen().wide());
    // 0.32 × 1500 = 480, above the minimum of 360, so the share is used as it is.
    EXPECT_EQ(screen().orderPanel()->width(), 480);
    EXPECT_EQ(bars.size(), 3);
    // A change of the order does not rebuild the parts: they follow the state themselves.
    test::await(screen().state().tapProduct(product("tea")));
    ASSERT_EQ(screen().state().active().lines.size(), 1);
    EXPECT_EQ(bars.size(), 3);
    // Two panels for three bars: the narrow layout at 899 built a bar but no panel.
    EXPECT_EQ(panelsBuilt.size(), 2);
}

TEST_F(TillScreenView, WideLayoutMirrorsInArabic)
{
    showScreen({1200, 700});
    window->setLayoutDirection(Qt::RightToLeft);
    QApplication::processEvents();
    // 0.32 × 1200 = 384, and right to left the panel sits at the right edge, so it starts at 816
    // and the board at 0.
    EXPECT_EQ(screen().orderPanel()->x(), 1200 - 384);
    EXPECT_EQ(screen().board()->x(), 0);
}

TEST_F(TillScreenView, WithoutAMenuThenWithOne)
{
    // A location whose menu never loaded.
    test::await(store().start(QStringLiteral("loc-new")));
    showScreen({1000, 700}, false);
    EXPECT_EQ(screen().board(), nullptr);
    EXPECT_EQ(screen().orderPanel(), nullptr);
    EXPECT_EQ(screen().bottomBar(), nullptr);
    // The start's sync cannot reach the server: the spinner gives way to the text.
    ASSERT_TRUE(waitUntil([&] { return !store().online(); }));
    QApplication::processEvents();
    EXPECT_EQ(screen().noMenuText(),
              QStringLiteral("No connection to the server, and the menu hasn’t loaded on this "
                             "device yet"));

    // The menu arrives while the screen is already up; the screen must build its parts by itself
    // and drop the text.
    holdMenu();
    ASSERT_TRUE(waitUntil([&] { return screen().board() != nullptr; }));
    EXPECT_NE(screen().orderPanel(), nullptr);
    EXPECT_NE(screen().bottomBar(), nullptr);
    EXPECT_TRUE(screen().noMenuText().isEmpty());
}

TEST_F(TillScreenView, LockSwitchesTheCashier)
{
    personalShift->since = QDateTime::currentDateTime();
    showScreen({1000, 700});
    test::await(screen().state().tapProduct(product("tea")));
    ASSERT_EQ(screen().state().active().lines.size(), 1);
    RosterUser other = cashier({}, QStringLiteral("u-other"));
    other.name = QStringLiteral("Aziz");
    // Queued before the click, as the answer the fake dialogs give when the lock asks who takes
    // over.
    dialogs->users.push_back(other);
    QTest::mouseClick(static_cast<QAbstractButton *>(screen().lockButton()), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen().state().user().id == QLatin1String("u-other"); }));
    EXPECT_EQ(dialogs->asked.filter(QStringLiteral("relock")).size(), 1);
    // The tea order is parked, not lost or handed over: the new cashier starts with an empty
    // check.
    EXPECT_EQ(screen().state().parked().size(), 1);
    EXPECT_TRUE(screen().state().active().lines.isEmpty());
    EXPECT_EQ(screen().findChild<QLabel *>(QStringLiteral("tillTitle"))->text(),
              QStringLiteral("Aziz"));
    // The preferences must follow the switch too, or per-user settings would still be those of the
    // first cashier.
    EXPECT_EQ(WorkplacePrefs::instance()->activeUserId(),
              std::optional<QString>(QStringLiteral("u-other")));
}

TEST_F(TillScreenView, PersonalShiftChip)
{
    showScreen({1000, 700});
    // Not open: the chip shows, and a tap runs the clock-in.
    ASSERT_TRUE(waitUntil([&] { return screen().state().personalShiftOpen() == false; }));
    // Lets the chip catch up with the state, which has only just learned that the shift is not
    // open.
    QApplication::processEvents();
    ASSERT_TRUE(screen().personalShiftChip()->isVisible());
    QTest::mouseClick(static_cast<QAbstractButton *>(screen().personalShiftChip()), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen().state().personalShiftOpen() == true; }));
    EXPECT_EQ(personalShift->actions, 1);
    EXPECT_FALSE(screen().personalShiftChip()->isVisible());
}

TEST_F(TillScreenView, ScannerTypingAddsTheProduct)
{
    personalShift->since = QDateTime::currentDateTime();
    showScreen({1000, 700});
    // The keys go where the keyboard's go: to the focus widget (an app bar button here).
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
    // Thirteen digits and a Return, as a scanner sends them; the Return ends the code, and the
    // product is looked up by it.
    QTest::keyClicks(target, QStringLiteral("4780000000017"));
    QTest::keyClick(target, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return screen().state().active().lines.size() == 1; }));
    EXPECT_EQ(screen().state().active().lines.first().product.id, QStringLiteral("tea"));

    // Typed into the board's search field, the keys are the field's, not the scanner's.
    TillHeadingBar *heading = screen().board()->heading();
    heading->openSearch();
    // Keys typed before the field has the focus would not test the case meant here.
    ASSERT_TRUE(waitUntil([&] { return heading->field()->hasFocus(); }));
    QTest::keyClicks(heading->field(), QStringLiteral("juice"));
    QTest::keyClick(heading->field(), Qt::Key_Return);
    EXPECT_EQ(screen().state().query(), QStringLiteral("juice"));
    // Still the one tea line from the scan: the Return in the field added nothing.
    EXPECT_EQ(screen().state().active().lines.size(), 1);
}

// Builds its own window instead of calling showScreen(), because the screen has to sit in a
// Navigator that can hold the check's modal. The local screen hides the fixture's accessor, whose
// pointer stays null in this test.
TEST_F(TillScreenView, CheckModalHoldsTheOrderPanel)
{
    holdMenu();
    TillViewFactories views;
    views.orderPanel = [this](TillScreenState &s, QWidget *parent) {
        panelsBuilt.append(&s);
        auto *w = new QWidget(parent);
        w->setObjectName(QStringLiteral("panel"));
        return w;
    };
    window = std::make_unique<QWidget>();
    language = std::make_unique<TestLanguageScope>(window.get(), QStringLiteral("en"));
    window->resize(600, 900);
    auto *navigator = new Navigator(window.get());
    navigator->resize(600, 900);
    auto *screen = new TillScreen(TovuApi(Loc), cashier(), {}, {}, views);
    navigator->setRoot(screen);
    window->show();
    QApplication::processEvents();
    // 600 px is below the 900-px limit, so no panel exists until the check is opened.
    ASSERT_FALSE(screen->wide());
    ASSERT_TRUE(panelsBuilt.isEmpty());

    bool closed = false;
    // The lambda captures nothing and takes parameters instead: captures would die with the
    // temporary lambda while the coroutine is still suspended. The flag is passed by reference, so
    // closed has to outlive the wait.
    [](TillScreen *s, bool &done) -> QCoro::Task<> {
        co_await s->openCheck();
        done = true;
    }(screen, closed);
    QApplication::processEvents();
    ASSERT_EQ(panelsBuilt, QList<TillScreenState *>{&screen->state()});
    QWidget *panel = nullptr;
    for (QWidget *w : navigator->findChildren<QWidget *>(QStringLiteral("panel")))
        panel = w;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->height(), 640);
    // openCheck() finishes only when the modal closes, so the flag must still be false with the
    // panel up.
    EXPECT_FALSE(closed);
    ASSERT_TRUE(closeModal(panel));
    ASSERT_TRUE(waitUntil([&] { return closed; }));

    // The screen going while its check is open takes the panel (which reads its state) along.
    closed = false;
    [](TillScreen *s, bool &done) -> QCoro::Task<> {
        co_await s->openCheck();
        done = true;
    }(screen, closed);
    QApplication::processEvents();
    // Opening the check again builds a second panel; the first one is not reused.
    ASSERT_EQ(panelsBuilt.size(), 2);
    QPointer<QWidget> second = navigator->findChildren<QWidget *>(QStringLiteral("panel")).last();
    // The pointer is checked right after the delete, with no events run between, so the panel has
    // to go together with the screen and not by a deferred deletion. The waiting coroutine must
    // still finish; it does not touch the screen after its co_await.
    delete screen;
    EXPECT_TRUE(second.isNull());
    EXPECT_TRUE(waitUntil([&] { return closed; }));
}

TEST_F(TillScreenView, AToastFloatsAboveTheBottomBar)
{
    TillScreen &till = showScreen({1366, 700});
    ToastHost *host = ToastHost::install(window.get());
    ASSERT_NE(host, nullptr);
    // One width for each layout: 1366 is wide, 800 narrow.
    for (const int width : {1366, 800}) {
        SCOPED_TRACE(width);
        resizeTo(width);
        emit till.state().toastRequested(TillToast{.text = QStringLiteral("Paid")});
        QApplication::processEvents();
        ASSERT_NE(host->current(), nullptr);
        const QRect toast = host->current()->geometry();
        // The bar's position is mapped to the window because its own geometry is relative to its
        // parent.
        const QRect bar(till.bottomBar()->mapTo(window.get(), QPoint(0, 0)),
                        till.bottomBar()->size());
        EXPECT_FALSE(toast.intersects(bar)) << toast.bottom() << " vs bar top " << bar.top();
        // A null rectangle intersects nothing, so without this check a toast that was never laid
        // out would pass the one above.
        EXPECT_GT(toast.height(), 0);
        EXPECT_TRUE(window->rect().contains(toast));
    }
}
