// The navigation frame: typed route results, replace and remove-until, the may-pop hook, modal
// layers above pages.

#include "navigator.h"

#include "printers.h"
#include "test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QStackedWidget>

#include <qcorotimer.h>

#include <gtest/gtest.h>

#include <chrono>

using namespace tovu;
using namespace std::chrono_literals;

namespace {

using test::Pending;

// Tests recognise a page by its object name, so names must differ within a test. The widget is
// made without a parent.
QWidget *page(const QString &name)
{
    auto *w = new QWidget;
    w->setObjectName(name);
    return w;
}

// Each test starts with the root page in place, so pageCount() is 1 before the first push and 2
// after it.
class NavigatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        navigator = new Navigator;
        navigator->resize(800, 600);
        navigator->setRoot(page(QStringLiteral("root")));
        navigator->show();
    }
    void TearDown() override { delete navigator; }
    Navigator *navigator = nullptr;
};

TEST_F(NavigatorTest, PushedPageShowsAtOnceAndHandsBackItsTypedResult)
{
    // There are two levels of optional here: Pending's own value is set once the task has
    // finished, and the inner optional says whether the page handed back an int.
    Pending<std::optional<int>> result(navigator->push<int>(page(QStringLiteral("a"))));
    // Instant: no transition, the new page is current right away.
    EXPECT_EQ(navigator->stack()->currentWidget()->objectName(), QStringLiteral("a"));
    EXPECT_EQ(navigator->pageCount(), 2);
    EXPECT_TRUE(navigator->popWith(42));
    ASSERT_TRUE(result.wait());
    ASSERT_TRUE(result.value.has_value());
    EXPECT_EQ(*result.value, std::optional<int>(42));
    EXPECT_EQ(navigator->topPage()->objectName(), QStringLiteral("root"));
}

TEST_F(NavigatorTest, PopWithoutValueOrWithAnotherTypeGivesNothing)
{
    Pending<std::optional<QString>> plain(navigator->push<QString>(page(QStringLiteral("a"))));
    navigator->pop();
    ASSERT_TRUE(plain.wait());
    EXPECT_EQ(*plain.value, std::nullopt);

    Pending<std::optional<QString>> wrong(navigator->push<QString>(page(QStringLiteral("b"))));
    // The page closes, but 7 is an int and the push asked for a QString. The waiter gets nullopt,
    // as with a plain pop, and not a converted value.
    navigator->popWith(7);
    ASSERT_TRUE(wrong.wait());
    EXPECT_EQ(*wrong.value, std::nullopt);
}

TEST_F(NavigatorTest, FirstPageIsNeverPopped)
{
    EXPECT_FALSE(navigator->canPop());
    EXPECT_FALSE(navigator->pop());
    // The asking variant refuses as well: with only the root page there is nothing to go back to.
    EXPECT_FALSE(test::await(navigator->maybePop()));
    EXPECT_EQ(navigator->pageCount(), 1);
}

TEST_F(NavigatorTest, ReplaceCompletesTheOldPageAndKeepsTheStackDepth)
{
    Pending<std::optional<int>> first(navigator->push<int>(page(QStringLiteral("a"))));
    // The 5 belongs to the page being replaced and the new page has a waiter of its own. "a"
    // therefore ends with 5 while "b" stays open until the 9, and the depth stays at root plus
    // one.
    Pending<std::optional<int>> second(navigator->replace<int>(page(QStringLiteral("b")), 5));
    ASSERT_TRUE(first.wait());
    EXPECT_EQ(*first.value, std::optional<int>(5));
    EXPECT_EQ(navigator->pageCount(), 2);
    EXPECT_EQ(navigator->topPage()->objectName(), QStringLiteral("b"));
    navigator->popWith(9);
    ASSERT_TRUE(second.wait());
    EXPECT_EQ(*second.value, std::optional<int>(9));
}

TEST_F(NavigatorTest, RemoveUntilClosesEverythingAboveTheKeptRoute)
{
    Pending<std::optional<int>> a(navigator->push<int>(page(QStringLiteral("a"))));
    Pending<std::optional<int>> b(navigator->push<int>(page(QStringLiteral("b"))));
    Pending<std::optional<int>> c(navigator->push<int>(page(QStringLiteral("c"))));
    // The predicate names the route to keep, not the ones to close. From root, a, b, c it closes c
    // and b and stops at a.
    navigator->removeUntil([](QWidget *w) { return w->objectName() == QLatin1String("a"); });
    EXPECT_EQ(navigator->topPage()->objectName(), QStringLiteral("a"));
    ASSERT_TRUE(b.wait());
    ASSERT_TRUE(c.wait());
    EXPECT_EQ(*b.value, std::nullopt);
    // The kept route is still open, so its waiter must not be completed along with those above it.
    EXPECT_FALSE(a.done);
    // Nothing kept: the first page stays anyway.
    navigator->removeUntil([](QWidget *) { return false; });
    EXPECT_EQ(navigator->pageCount(), 1);
    ASSERT_TRUE(a.wait());
}

TEST_F(NavigatorTest, PushAndRemoveUntilReplacesEveryScreen)
{
    Pending<std::optional<int>> a(navigator->push<int>(page(QStringLiteral("a"))));
    // With a predicate that keeps nothing, removeUntil would leave the first page in place. Here
    // the new page takes over from the root as well, so the count is 1 and not 2.
    navigator->pushAndRemoveUntil(page(QStringLiteral("welcome")), [](QWidget *) { return false; });
    EXPECT_EQ(navigator->pageCount(), 1);
    EXPECT_EQ(navigator->topPage()->objectName(), QStringLiteral("welcome"));
    ASSERT_TRUE(a.wait());
}

TEST_F(NavigatorTest, MayPopHookDecidesTheBackAction)
{
    QWidget *form = page(QStringLiteral("form"));
    Pending<std::optional<int>> result(navigator->push<int>(form));
    bool allow = false;
    int asked = 0;
    // The hook reads `allow` only after its sleep, through a reference, so the test can change the
    // answer between two back actions without setting a new hook.
    navigator->setMayPop(form, [&]() -> QCoro::Task<bool> {
        ++asked;
        co_await QCoro::sleepFor(5ms); // the guard asks the user: it takes time
        co_return allow;
    });
    // A refused back action drops its value: the waiter stays pending and later receives the 2
    // from the second attempt, never this 1.
    EXPECT_FALSE(test::await(navigator->maybePop(1)));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(navigator->topPage(), form);
    EXPECT_FALSE(result.done);

    allow = true;
    EXPECT_TRUE(test::await(navigator->maybePop(2)));
    ASSERT_TRUE(result.wait());
    EXPECT_EQ(*result.value, std::optional<int>(2));

    // A plain pop does not ask.
    QWidget *other = page(QStringLiteral("other"));
    navigator->pushPage(other);
    // This hook would refuse, so a pop that succeeds with the counter still at 2 shows that it was
    // not consulted.
    navigator->setMayPop(other, [&]() -> QCoro::Task<bool> {
        ++asked;
        co_return false;
    });
    EXPECT_TRUE(navigator->pop());
    EXPECT_EQ(asked, 2);
}

TEST_F(NavigatorTest, BackActionIsDroppedWhenTheRouteChangedWhileAsking)
{
    QWidget *form = page(QStringLiteral("form"));
    navigator->pushPage(form);
    navigator->setMayPop(form, []() -> QCoro::Task<bool> {
        co_await QCoro::sleepFor(20ms);
        co_return true;
    });
    // The back action is started but not awaited: it is suspended in the hook's 20 ms sleep when
    // the next line covers the form.
    Pending<bool> back(navigator->maybePop());
    navigator->pushPage(page(QStringLiteral("covering")));
    ASSERT_TRUE(back.wait());
    // The hook answered yes, but for a form that is no longer on top. Popping now would close the
    // covering page instead, so nothing closes and root, form and covering remain.
    EXPECT_FALSE(*back.value);
    EXPECT_EQ(navigator->pageCount(), 3);
}

TEST_F(NavigatorTest, ModalsStandAbovePagesAndPopFirst)
{
    auto *layer = new QWidget;
    // A modal's result is a bare std::any, so the reader has to name the exact stored type. The
    // any_cast below throws if it is anything but QString.
    Pending<std::any> modal(navigator->openModal(layer));
    EXPECT_EQ(navigator->topModal(), layer);
    EXPECT_EQ(layer->geometry(), navigator->rect());
    // A page pushed now goes under the modal.
    navigator->pushPage(page(QStringLiteral("under")));
    // The top route is the modal even though the page was pushed later, and so the pop on the next
    // line closes the layer and leaves the page "under" in place.
    EXPECT_EQ(navigator->topRoute(), layer);
    EXPECT_TRUE(navigator->pop(std::any(QStringLiteral("picked"))));
    ASSERT_TRUE(modal.wait());
    EXPECT_EQ(std::any_cast<QString>(*modal.value), QStringLiteral("picked"));
    EXPECT_EQ(navigator->topPage()->objectName(), QStringLiteral("under"));
    EXPECT_EQ(navigator->modalCount(), 0);
}

TEST_F(NavigatorTest, NavigatorLookupWalksTheParents)
{
    QWidget *p = page(QStringLiteral("a"));
    auto *child = new QWidget(p);
    navigator->pushPage(p);
    EXPECT_EQ(Navigator::of(child), navigator);
    EXPECT_EQ(Navigator::rootOf(child), navigator);
    // No navigator among its parents: the lookup gives null and does not fall back to some
    // existing navigator.
    QWidget loose;
    EXPECT_EQ(Navigator::of(&loose), nullptr);
}

TEST_F(NavigatorTest, PageChangesDoNotHandTheFocusToTheNextField)
{
    // A widget gets the keyboard focus only in the active window, so without this the check after
    // setFocus() would fail.
    QApplication::setActiveWindow(navigator);
    auto *first = page(QStringLiteral("first"));
    auto *a = new QLineEdit(first);
    navigator->pushPage(first);
    a->setFocus();
    ASSERT_TRUE(a->hasFocus());
    auto *second = page(QStringLiteral("second"));
    auto *b = new QLineEdit(second);
    navigator->pushPage(second);
    QApplication::processEvents();
    // When a focused widget is hidden, Qt by default passes the focus to the next one in the tab
    // chain, which could be this field on the new page.
    EXPECT_FALSE(b->hasFocus());
    EXPECT_FALSE(a->hasFocus());
    b->setFocus();
    navigator->pop();
    QApplication::processEvents();
    // Coming back does not restore the focus the field had before it was covered; no widget has
    // it.
    EXPECT_FALSE(a->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

TEST(NavigatorLifetime, WaitersGetNothingWhenTheNavigatorGoes)
{
    auto *navigator = new Navigator;
    navigator->setRoot(page(QStringLiteral("root")));
    Pending<std::optional<int>> result(navigator->push<int>(page(QStringLiteral("a"))));
    delete navigator;
    // The result arrives although the navigator is already gone, so the waiter must not depend on
    // it when it resumes.
    ASSERT_TRUE(result.wait());
    EXPECT_EQ(*result.value, std::nullopt);
}

TEST(NavigatorLifetime, ARouteDeletedFromOutsideClosesWithNothing)
{
    Navigator navigator;
    navigator.setRoot(page(QStringLiteral("root")));
    QWidget *pushed = page(QStringLiteral("pushed"));
    Pending<std::optional<int>> pushedResult(navigator.push<int>(pushed));
    QWidget *layer = page(QStringLiteral("modal"));
    Pending<std::any> modalResult(navigator.openModal(layer));
    ASSERT_EQ(navigator.modalCount(), 1);

    // Each widget goes without a word to the navigator, as with a parent that takes it along.
    delete layer;
    // The count is right immediately after the delete, before the event loop has turned; only the
    // waiters' results need the wait further down.
    EXPECT_EQ(navigator.modalCount(), 0);
    delete pushed;
    EXPECT_EQ(navigator.pageCount(), 1);
    EXPECT_EQ(navigator.topPage()->objectName(), QStringLiteral("root"));
    ASSERT_TRUE(pushedResult.wait());
    EXPECT_EQ(*pushedResult.value, std::nullopt);
    ASSERT_TRUE(modalResult.wait());
    // The task has finished, but with an empty std::any, the modal's counterpart of nullopt.
    EXPECT_FALSE(modalResult.value->has_value());
}

TEST(NavigatorLifetime, AWaiterEndsAfterTheEventLoopStoppedWhenTheRoutesAreFinished)
{
    // As at the program's end: the window goes after the loop has stopped, and nothing turns it
    // again. The coroutine awaiting a modal must still end (or its frame is never freed).
    bool ended = false;
    auto *navigator = new Navigator;
    navigator->setRoot(page(QStringLiteral("root")));
    // The navigator and the flag are passed as parameters, which the coroutine frame keeps across
    // the suspension. Captures would live in the lambda object instead.
    const auto flow = [](Navigator *n, bool &ended) -> QCoro::Task<> {
        co_await n->openModal(page(QStringLiteral("modal")));
        ended = true;
    };
    // A QCoro task runs at once up to its first suspension, so the modal is already open when the
    // navigator is deleted.
    QCoro::Task<> task = flow(navigator, ended);
    delete navigator;
    EXPECT_FALSE(ended); // resumed from the event loop, never inside the navigator's end
    // Resumes the waiters of closed routes directly, without a turn of the event loop, so the
    // coroutine runs to its end within this call.
    finishClosedRoutes();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(task.isReady());
}

} // namespace
