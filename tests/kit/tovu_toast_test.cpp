// Toasts (kinds, life, replacement, size and place) and the busy overlay.

#include "navigator.h"
#include "theme.h"
#include "tovu_toast.h"

#include "printers.h"
#include "test_support.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <qcorotimer.h>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tovu;
using namespace std::chrono_literals;

namespace {

class ToastTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 5 s become 50 ms: the life of a toast without waiting seconds.
        setToastTimeScale(0.01);
        // The hook is global and captures this fixture, so it has to be cleared in TearDown()
        // before the fixture is destroyed; a later error toast would otherwise count into a dead
        // object.
        kitHooks().errorSound = [this] {
            ++errorSounds;
        };
        // Wider than the 720 at which toasts take their fixed width; the size test resizes the
        // area itself.
        area.resize(1000, 600);
        host = ToastHost::install(&area);
        area.show();
    }
    void TearDown() override
    {
        // The time scale and the hooks are global state. Without this reset, tests in the same
        // process would inherit the shortened times.
        setToastTimeScale(1.0);
        kitHooks() = {};
    }
    QWidget area;
    ToastHost *host = nullptr;
    int errorSounds = 0;
};

TEST_F(ToastTest, KindsDecideColourAndTime)
{
    struct Case
    {
        ToastKind kind;
        QRgb accent, background;
        // The nominal time: displayTime() reports it unscaled, so 5000 ms is expected here
        // although the toast really lives 50 ms.
        std::chrono::milliseconds time;
    };
    const Case cases[] = {{ToastKind::success, 0xFF30D158, 0xFF3A3A3C, 5000ms},
                          {ToastKind::info, 0xFF0A84FF, 0xFF3A3A3C, 5000ms},
                          {ToastKind::warning, 0xFFFFD60A, 0xFF3A3A3C, 6000ms},
                          {ToastKind::error, 0xFFFF453A, 0xFF4A1F1D, 7000ms}};
    for (const Case &c : cases) {
        const ToastHandle h = showTovuToastOn(host, QStringLiteral("Сохранено"), {.kind = c.kind});
        // An ASSERT, because the lines below dereference the widget. They run before the event
        // loop can end the short life of the toast.
        ASSERT_NE(h.widget(), nullptr);
        EXPECT_EQ(h.widget()->accentColor(), rgba(c.accent));
        EXPECT_EQ(h.widget()->backgroundColor(), rgba(c.background));
        EXPECT_EQ(h.widget()->displayTime(), c.time);
    }
    // One sound for four toasts: of these kinds, the error alone calls the hook.
    EXPECT_EQ(errorSounds, 1);
    // The default kind is success.
    const auto def = showTovuToast(&area, QStringLiteral("Готово"));
    ASSERT_TRUE(def.has_value());
    EXPECT_EQ(def->widget()->kind(), ToastKind::success);
}

TEST_F(ToastTest, ToastLivesItsDisplayTimeAndGoes)
{
    const ToastHandle h = showTovuToastOn(host, QStringLiteral("Оплачено"));
    EXPECT_TRUE(h.isShown());
    EXPECT_TRUE(h.widget()->isVisible());
    EXPECT_EQ(host->current(), h.widget());
    // The toast leaves in two stages: first it no longer counts as shown, later its widget is gone
    // and the handle returns null. A handle may therefore outlive its toast, but its widget has to
    // be checked before use.
    ASSERT_TRUE(test::waitUntil([&] { return !h.isShown(); }, 2s));
    ASSERT_TRUE(test::waitUntil([&] { return h.widget() == nullptr; }, 2s));
}

TEST_F(ToastTest, NewToastReplacesTheShownOneAtOnce)
{
    const ToastHandle first
        = showTovuToastOn(host, QStringLiteral("Первый"), {.kind = ToastKind::info});
    const ToastHandle second
        = showTovuToastOn(host, QStringLiteral("Второй"), {.kind = ToastKind::warning});
    // No events run between the two calls, so the replacement has to happen inside the second one.
    EXPECT_FALSE(first.isShown());
    EXPECT_TRUE(second.isShown());
    EXPECT_EQ(host->current(), second.widget());
    // The second one keeps its own time: still there after a first toast would have gone.
    QTest::qWait(20);
    // A warning lives 6000 ms × 0.01 = 60 ms here, so after the 20 ms wait it must still be up.
    EXPECT_TRUE(second.isShown());
    ASSERT_TRUE(test::waitUntil([&] { return !second.isShown(); }, 2s));
}

TEST_F(ToastTest, ErrorToastWithActionStaysLongerAndRunsItsAction)
{
    int actions = 0;
    const ToastHandle h = showTovuToastOn(host,
                                          QStringLiteral("Нет связи"),
                                          {.kind = ToastKind::error,
                                           .actionLabel = QStringLiteral("Повторить"),
                                           .onAction = [&actions] {
                                               ++actions;
                                           }});
    // The action lengthens the life: a plain error toast has 7000 ms, this one 8000 ms.
    EXPECT_EQ(h.widget()->displayTime(), 8000ms);
    EXPECT_EQ(h.widget()->backgroundColor(), rgba(0xFF4A1F1D));
    EXPECT_EQ(errorSounds, 1);
    ASSERT_NE(h.widget()->actionButton(), nullptr);
    QTest::mouseClick(h.widget()->actionButton(), Qt::LeftButton);
    EXPECT_EQ(actions, 1);
    // The click both runs the action and takes the toast down; the test does not wait for the
    // display time to end.
    EXPECT_FALSE(h.isShown());
}

TEST_F(ToastTest, SizeAndPlaceFollowTheWindowWidthUnlessAMarginIsGiven)
{
    struct Case
    {
        int width;
        std::optional<QMargins> margin;
        int toastWidth, left, bottomGap;
    };
    // From 720 up without a margin the toast is 560 wide and centred: (720 − 560) / 2 = 80. One
    // pixel less and it fills the width with 12 on either side: 719 − 24 = 695. A given margin
    // wins at any width: 1200 − 30 − 50 = 1120, starting at 30.
    const Case cases[] = {{720, std::nullopt, 560, 80, 10},
                          {719, std::nullopt, 719 - 24, 12, 12},
                          {1200, QMargins(30, 0, 50, 40), 1200 - 80, 30, 40},
                          {500, QMargins(8, 0, 8, 8), 500 - 16, 8, 8}};
    for (const Case &c : cases) {
        // Resized before the toast is shown: its geometry is read right after the call with no
        // events in between, so it must be placed by then.
        area.resize(c.width, 600);
        const ToastHandle h
            = showTovuToastOn(host, QStringLiteral("Сохранено"), {.margin = c.margin});
        const QRect r = h.widget()->geometry();
        EXPECT_EQ(r.width(), c.toastWidth) << c.width;
        EXPECT_EQ(r.left(), c.left) << c.width;
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1: a gap of 10 in
        // a height of 600 means bottom() is 589.
        EXPECT_EQ(600 - r.bottom() - 1, c.bottomGap) << c.width;
        EXPECT_EQ(h.widget()->fixedWidthFor(c.width).has_value(), !c.margin && c.width >= 720);
    }
}

TEST_F(ToastTest, NoHostMeansNoToastAndNoSound)
{
    QWidget loose;
    // The result is an empty optional, not a handle without a widget. The error kind is chosen on
    // purpose, since the sound must stay off when no toast appears.
    EXPECT_FALSE(showTovuToast(&loose, QStringLiteral("Ошибка"), {.kind = ToastKind::error}));
    EXPECT_EQ(errorSounds, 0);
    // The navigator carries a host for every screen.
    Navigator navigator;
    auto *page = new QWidget;
    navigator.setRoot(page);
    EXPECT_TRUE(showTovuToast(page, QStringLiteral("Сохранено")).has_value());
}

// --- busy overlay ---------------------------------------------------------------------------

class BusyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        navigator.resize(600, 400);
        page = new QWidget;
        auto *l = new QVBoxLayout(page);
        button = new QPushButton(QStringLiteral("Оплатить"), page);
        l->addWidget(button);
        // The counter tells whether a click got through to the button, which is how the tests
        // below observe blocking.
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        navigator.setRoot(page);
        // The window has to be shown and laid out before a test clicks: windowHandle() and the
        // button's position are needed for that.
        navigator.show();
        QApplication::processEvents();
    }
    // The delay is global and some tests change it, so it goes back to 400 ms after each of them.
    void TearDown() override { setBusyVeilDelay(400ms); }

    QWidget *layer() const
    {
        // Null means that no overlay is up. With nested overlays this returns just one of them, so
        // the nesting test counts with findChildren().
        return navigator.findChild<QWidget *>(QStringLiteral("tovuBusyLayer"));
    }
    void clickButtonThroughTheWindow()
    {
        // The click is sent to the window at the button's position and not to the button itself.
        // Sent to the button, it would bypass a layer lying on top and the blocking would go
        // untested.
        const QPoint at = button->mapTo(&navigator, button->rect().center());
        QTest::mouseClick(navigator.windowHandle(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }

    Navigator navigator;
    QWidget *page = nullptr;
    QPushButton *button = nullptr;
    int clicks = 0;
};

struct Outcome
{
    // Stays empty when the action throws; error is filled instead. done is set last in both cases,
    // so a test that has seen it can read the other two.
    std::optional<int> value;
    QString error;
    bool done = false;
};

// Runs until its first suspension before returning to the caller, which is why tests can look for
// the layer right after the call. It keeps writing to out after that, so the Outcome must live
// until done is true.
QCoro::Task<> runBusy(const QWidget *context,
                      std::chrono::milliseconds takes,
                      bool fail,
                      Outcome &out)
{
    try {
        // A coroutine lambda reads its captures from the closure, not from its own frame, so the
        // closure has to stay alive while the body sleeps.
        out.value = co_await runWithBusy(context, [takes, fail]() -> QCoro::Task<int> {
            co_await QCoro::sleepFor(takes);
            // Thrown after the sleep, so the failure has to travel back through a suspended
            // coroutine and not straight out of the call.
            if (fail)
                throw std::runtime_error("server said no");
            co_return 7;
        });
    } catch (const std::runtime_error &e) {
        out.error = QString::fromUtf8(e.what());
    }
    out.done = true;
}

TEST_F(BusyTest, ShortActionBlocksPointerInputWithoutAVeil)
{
    // Far longer than the 300 ms action, so the veil cannot appear and the blocking has to come
    // from the bare layer.
    setBusyVeilDelay(10s);
    clickButtonThroughTheWindow();
    ASSERT_EQ(clicks, 1); // the click path works when nothing runs
    Outcome out;
    runBusy(page, 300ms, false, out);
    ASSERT_NE(layer(), nullptr);
    EXPECT_FALSE(layer()->property("veiled").toBool());
    clickButtonThroughTheWindow();
    EXPECT_EQ(clicks, 1);
    ASSERT_TRUE(test::waitUntil([&] { return out.done; }));
    EXPECT_EQ(out.value, std::optional<int>(7));
    // One round of events is allowed for the layer's removal once the action has ended.
    QApplication::processEvents();
    EXPECT_EQ(layer(), nullptr);
    clickButtonThroughTheWindow();
    EXPECT_EQ(clicks, 2);
}

TEST_F(BusyTest, LongActionShowsTheVeilAndHandsItsFailureBack)
{
    setBusyVeilDelay(20ms);
    Outcome out;
    runBusy(page, 300ms, true, out);
    // The veil is due after 20 ms and the action ends after 300 ms, which leaves room to see the
    // veil while out.done is still false.
    ASSERT_TRUE(test::waitUntil([&] { return layer() && layer()->property("veiled").toBool(); }));
    EXPECT_FALSE(out.done);
    ASSERT_TRUE(test::waitUntil([&] { return out.done; }));
    EXPECT_EQ(out.error, QStringLiteral("server said no"));
    EXPECT_FALSE(out.value.has_value());
    QApplication::processEvents();
    EXPECT_EQ(layer(), nullptr);
}

TEST_F(BusyTest, WithoutAnOverlayTheActionRunsUnguarded)
{
    QWidget loose;
    Outcome out;
    runBusy(&loose, 1ms, false, out);
    // Checked while the action still sleeps, since no events have run since the call; after its
    // end a missing layer would prove nothing.
    EXPECT_EQ(loose.findChild<QWidget *>(QStringLiteral("tovuBusyLayer")), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return out.done; }));
    EXPECT_EQ(out.value, std::optional<int>(7));
}

TEST_F(BusyTest, OverlaysNest)
{
    setBusyVeilDelay(10s);
    Outcome outer, inner;
    runBusy(page, 200ms, false, outer);
    runBusy(page, 50ms, false, inner);
    // Two calls give two layers. The inner action ends first, after 50 ms, and must take down its
    // own layer and leave the other up.
    EXPECT_EQ(navigator.findChildren<QWidget *>(QStringLiteral("tovuBusyLayer")).size(), 2);
    ASSERT_TRUE(test::waitUntil([&] { return inner.done; }));
    QApplication::processEvents();
    EXPECT_EQ(navigator.findChildren<QWidget *>(QStringLiteral("tovuBusyLayer")).size(), 1);
    // Both coroutines write to locals of this test, so it must not return before the outer one is
    // done.
    ASSERT_TRUE(test::waitUntil([&] { return outer.done; }));
}

} // namespace
