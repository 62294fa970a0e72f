// Cash from waiters: the list kept on the device shown at once and replaced by the server's, the
// error and its retry, the cards, an accepted debt leaving the list, a failed accept giving its
// button back, a language switch, and the screen in Russian and Arabic.

#include "floor/floor_fixture.h"

#include "api_transport.h"
#include "floor_waiter_debts.h"
#include "format.h"
#include "i18n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "office_render.h"
#include "office_report_kit.h"
#include "pixels.h"
#include "screen_host.h"
#include "tovu_toast.h"

#include "i18n/waiter_debts_l10n.h"

#include <QApplication>
#include <QTest>

#include <qcorotimer.h>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// The second debt has no tableName, which gives the dash in its place text, and an amount with
// half a unit in it. Amounts are in hundredths: 250050 is 2500.50 and is shown as 2501.
constexpr std::string_view TwoDebts = R"([
  {"id":"wd-1","waiterName":"Bekzod Aliev","tableName":"5","orderNumber":12,"amount":15400000},
  {"id":"wd-2","waiterName":"Dilnoza","orderNumber":14,"amount":250050}])";

// A test queues its answers, calls open(), waits for a body or a row count and only then acts on
// the screen. The lambdas installed by open() take their answers from the queues here and wait on
// the shared gate, so a test can stop a request halfway and look at the screen meanwhile.
class WaiterDebts : public FloorStoreFixture
{
protected:
    void SetUp() override
    {
        FloorStoreFixture::SetUp();
        setApiBase(closedLoopbackBase());
        // A floor without tables or products; its currency is the UZS that the expected card
        // amounts end in.
        holdFloor(R"({"currency":"UZS","categories":[],"products":[],"tables":[]})");
    }
    void TearDown() override
    {
        // The window goes before the base fixture is torn down, so destructors in it still run
        // against the state that fixture set up.
        host.reset();
        FloorStoreFixture::TearDown();
    }

    // The next fetch answers with the list (none: fails as a server out of reach) once `gate`
    // opens; the settle of a debt answers as `settleAnswers` says (none left: ok).
    WaiterDebtsScreen *open(const char *language = "en")
    {
        ScreenHost::Options options;
        options.language = QString::fromUtf8(language);
        options.direction = layoutDirectionFor(options.language);
        options.size = QSize(1000, 640);
        options.formatsInItsLanguage = true;
        host = std::make_unique<ScreenHost>(options);
        host->show(new QWidget);
        RosterUser user;
        user.id = QStringLiteral("u-owner");
        user.permissions = {QStringLiteral("order.pay")};
        screen = new WaiterDebtsScreen(TovuApi(Loc), user);
        // Both lambdas are in place before the page is pushed, because opening the page already
        // starts a fetch. They capture the fixture, so the screen must not call them after it is
        // gone.
        screen->state().setFetch([this](TovuApi, QString userId) {
            fetchedFor << userId;
            std::optional<boost::json::array> answer;
            // The answer is taken when the call is made, not when the gate opens, so the queue
            // follows the order of calls. An empty queue leaves nullopt, which fails like a queued
            // nullopt.
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            return fetchAnswer(answer, gate);
        });
        screen->state().setSettle([this](QString id, QString userId) {
            // Noted before the gate is waited for, so a second settle started while the first is
            // held would show up here too.
            settled << id + u'/' + userId;
            const bool ok = settleAnswers.empty() || settleAnswers.front();
            if (!settleAnswers.empty())
                settleAnswers.pop_front();
            return settleAnswer(ok, gate);
        });
        host->navigator()->pushPage(screen);
        QApplication::processEvents();
        return screen;
    }

    // A static coroutine with its arguments by value: the frame owns the answer and a share of the
    // gate, and does not depend on the lambda that called it.
    static QCoro::Task<boost::json::array> fetchAnswer(std::optional<boost::json::array> answer,
                                                       std::shared_ptr<bool> gate)
    {
        // Sleeping in short steps leaves the event loop running while the gate is shut. With the
        // gate open the loop is skipped and the answer is there without a wait.
        while (!*gate)
            co_await QCoro::sleepFor(5ms);
        if (!answer)
            throw ApiConnectionError(QStringLiteral("no answer"));
        co_return *answer;
    }
    static QCoro::Task<> settleAnswer(bool ok, std::shared_ptr<bool> gate)
    {
        // A refused settle ends in a timeout, while a refused fetch ends in a connection error;
        // the tests expect the same noConnection text for both.
        while (!*gate)
            co_await QCoro::sleepFor(5ms);
        if (!ok)
            throw ApiTimeout(QStringLiteral("settle"));
    }

    // Call before open(). The key ends in the id of the user that open() signs in, and the list is
    // written before the store is reset and started again, so the new instance finds it in the
    // preferences.
    void keep(std::string_view list)
    {
        prefs().setString(key(Loc, QStringLiteral("list.debts.u-owner")), QString::fromUtf8(list));
        OfflineStore::resetInstanceForTests();
        test::await(store().start(Loc));
    }
    QStringList toasts() const
    {
        QStringList out;
        for (const ToastWidget *t : host->window()->findChildren<ToastWidget *>())
            out << t->message();
        return out;
    }
    QStringList cardTexts() const
    {
        QStringList out;
        for (int i = 0; i < screen->rows()->rowCount(); ++i) {
            const WaiterDebtCard &c = screen->rows()->card(i);
            out << c.waiter + QStringLiteral(" | ") + c.place + QStringLiteral(" | ") + c.amount;
        }
        return out;
    }
    // A real click at the middle of the button, sent whether or not the button is enabled, which
    // lets a test show that a tap on a taken button does nothing.
    void tapAccept(int row)
    {
        QTest::mouseClick(
            screen->rows(), Qt::LeftButton, {}, screen->rows()->acceptRect(row).center());
    }

    std::unique_ptr<ScreenHost> host;
    // Null until open() has run; cardTexts() and tapAccept() use it unchecked.
    WaiterDebtsScreen *screen = nullptr;
    std::deque<std::optional<boost::json::array>> answers;
    std::deque<bool> settleAnswers;
    // Open by default, so answers come at once. A test that wants to see a state in between shuts
    // it before the action and opens it afterwards.
    std::shared_ptr<bool> gate = std::make_shared<bool>(true);
    // One user id for each fetch, so its size is also the number of fetches.
    QStringList fetchedFor;
    QStringList settled;
};

} // namespace

TEST_F(WaiterDebts, WithoutConnectionOrKeptListTheErrorAndItsRetry)
{
    answers = {std::nullopt, std::nullopt};
    open();
    ASSERT_TRUE(waitUntil([&] { return screen->shownBody() == QLatin1String("error"); }, 5s));
    auto *error = qobject_cast<OfficeLoadError *>(screen->errorView());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message()->text(), waiterDebtsL(screen).noConnection);
    EXPECT_EQ(fetchedFor, QStringList{QStringLiteral("u-owner")});

    // The retry shows the spinner while the next try runs, then the error again.
    *gate = false;
    QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    // The shut gate holds the spinner in place; otherwise the loading body could come and go
    // between two looks of waitUntil.
    ASSERT_TRUE(waitUntil([&] { return screen->shownBody() == QLatin1String("loading"); }, 5s));
    *gate = true;
    ASSERT_TRUE(waitUntil([&] { return screen->shownBody() == QLatin1String("error"); }, 5s));
    EXPECT_EQ(fetchedFor.size(), 2);
}

TEST_F(WaiterDebts, TheKeptListShowsAtOnceThenTheServersReplacesIt)
{
    keep(R"([{"id":"wd-9","waiterName":"Old","tableName":"3","orderNumber":2,"amount":100}])");
    answers = {arr(TwoDebts)};
    *gate = false;
    open();
    ASSERT_TRUE(waitUntil([&] { return screen->shownBody() == QLatin1String("list"); }, 5s));
    // The gate is still shut, so this card can only come from the kept list. Its amount of 100
    // hundredths reads as 1 UZS.
    EXPECT_EQ(cardTexts(), QStringList{QStringLiteral("Old | Table 3 · order #2 | 1 UZS")});
    *gate = true;
    // The body is "list" before and after the replacement, so the row count, one and then two, is
    // what tells them apart.
    ASSERT_TRUE(waitUntil([&] { return screen->rows()->rowCount() == 2; }, 5s));
    EXPECT_EQ(cardTexts(),
              (QStringList{QStringLiteral("Bekzod Aliev | Table 5 · order #12 | ")
                               + formatMoney(15400000) + QStringLiteral(" UZS"),
                           QStringLiteral("Dilnoza | Table - · order #14 | ") + formatMoney(250050)
                               + QStringLiteral(" UZS")}));
    EXPECT_EQ(formatMoney(250050), formatMoney(250100)) << "half a unit rounds up";
    // A refresh that fails keeps the list on screen, without an error.
    answers = {std::nullopt};
    QTest::mouseClick(screen->refreshButton(), Qt::LeftButton);
    // The count grows when the fetch is called, before its failure has reached the screen, hence
    // the settle() before the checks.
    ASSERT_TRUE(waitUntil([&] { return fetchedFor.size() == 2; }, 5s));
    settle();
    EXPECT_EQ(screen->shownBody(), QStringLiteral("list"));
    EXPECT_EQ(screen->rows()->rowCount(), 2);
}

TEST_F(WaiterDebts, AnAcceptedDebtLeavesTheListUntilNoneIsLeft)
{
    // One list for the opening and one for the reload after each of the two accepts.
    answers = {arr(TwoDebts),
               arr(R"([{"id":"wd-2","waiterName":"Dilnoza","orderNumber":14,"amount":250050}])"),
               arr("[]")};
    open();
    ASSERT_TRUE(waitUntil([&] { return screen->rows()->rowCount() == 2; }, 5s));
    *gate = false;
    tapAccept(0);
    ASSERT_TRUE(waitUntil([&] { return !screen->rows()->acceptEnabled(0); }, 5s));
    EXPECT_TRUE(screen->rows()->acceptEnabled(1)) << "only its own button is taken";
    tapAccept(0);
    *gate = true;
    ASSERT_TRUE(waitUntil([&] { return screen->rows()->rowCount() == 1; }, 5s));
    EXPECT_EQ(settled, QStringList{QStringLiteral("wd-1/u-owner")}) << "one tap while it ran";
    EXPECT_TRUE(
        toasts().contains(fmt(waiterDebtsL(screen).acceptedFrom,
                              {{QStringLiteral("waiter"), QStringLiteral("Bekzod Aliev")}})));
    // Row 0 is now wd-2. The button held for wd-1 was also at row 0, so the taken state must
    // belong to the debt and not to the position.
    EXPECT_TRUE(screen->rows()->acceptEnabled(0));

    tapAccept(0);
    ASSERT_TRUE(waitUntil([&] { return screen->shownBody() == QLatin1String("empty"); }, 5s));
    EXPECT_EQ(screen->emptyText()->text(), waiterDebtsL(screen).noPendingCash);
}

TEST_F(WaiterDebts, AFailedAcceptGivesTheButtonBack)
{
    answers = {arr(TwoDebts)};
    settleAnswers = {false};
    open();
    ASSERT_TRUE(waitUntil([&] { return screen->rows()->rowCount() == 2; }, 5s));
    tapAccept(1);
    // The toast is the sign that the failure has been dealt with; the button and the rows are
    // checked after it.
    ASSERT_TRUE(
        waitUntil([&] { return toasts().contains(waiterDebtsL(screen).noConnection); }, 5s));
    EXPECT_TRUE(screen->rows()->acceptEnabled(1));
    EXPECT_EQ(screen->rows()->rowCount(), 2);
    EXPECT_EQ(fetchedFor.size(), 1) << "no reload after a failure";
}

TEST_F(WaiterDebts, TheTextsFollowTheLanguage)
{
    answers = {arr(TwoDebts)};
    open("en");
    ASSERT_TRUE(waitUntil([&] { return screen->rows()->rowCount() == 2; }, 5s));
    host->setLanguage(QStringLiteral("ru"));
    settle();
    const WaiterDebtsL &ru = waiterDebtsL(QStringLiteral("ru"));
    EXPECT_EQ(screen->appBar()->title()->text(), ru.title);
    EXPECT_EQ(screen->refreshButton()->toolTip(), ru.refresh);
    // The place is text put together from a template and the debt's values, so it has to be made
    // again in Russian and not just relabelled.
    EXPECT_EQ(screen->rows()->card(0).place,
              fmt(ru.tableOrder,
                  {{QStringLiteral("table"), QStringLiteral("5")},
                   {QStringLiteral("number"), QStringLiteral("12")}}));
    EXPECT_FALSE(screen->rows()->card(0).place.contains(QStringLiteral("Table")));
}

TEST_F(WaiterDebts, AnOddRowShowsWhatItHasAndCannotBeAcceptedWithoutAnId)
{
    answers = {arr(R"([{"waiterName":7,"tableName":null,"amount":"a lot"},
                       {"id":"wd-3","waiterName":"Dilnoza","amount":1e300}])")};
    open();
    ASSERT_TRUE(waitUntil([&] { return screen->rows()->rowCount() == 2; }, 5s));
    // A number as the name is shown as text, a null table as a dash, an absent order number as
    // nothing after the #, and an amount that is text as zero.
    EXPECT_EQ(screen->rows()->card(0).waiter, QStringLiteral("7"));
    EXPECT_EQ(screen->rows()->card(0).place, QStringLiteral("Table - · order #"));
    EXPECT_EQ(screen->rows()->card(0).amount, formatMoney(0) + QStringLiteral(" UZS"));
    tapAccept(0);
    settle();
    EXPECT_TRUE(settled.isEmpty()) << "no id, nothing to settle";
    // 1e300 is far beyond any 64-bit integer; the test asks only that some text is shown.
    EXPECT_FALSE(screen->rows()->card(1).amount.isEmpty());
}

class WaiterDebtsRender : public WaiterDebts, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(WaiterDebtsRender, TheCardsAreThereToRead)
{
    answers = {arr(TwoDebts)};
    open(GetParam());
    ASSERT_TRUE(waitUntil([&] { return screen->rows()->rowCount() == 2; }, 5s));
    settle();
    // RGB32 pixels read with full alpha, which matches the 0xFF alpha of the colours looked for
    // below.
    const QImage image = host->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(image.save(artifactsDir() + QStringLiteral("/cash_from_waiters_")
                           + QString::fromUtf8(GetParam()) + QStringLiteral(".png")));
    WaiterDebtRowsView *rows = screen->rows();
    EXPECT_GT(ink(image, screen->appBar(), host->window()), 200) << "the title";
    for (int i = 0; i < rows->rowCount(); ++i) {
        // Row and button rectangles are in the view's coordinates, while the image is of the whole
        // window, so both are moved by the view's position in it.
        const QRect card = rows->rowRect(i).translated(rows->mapTo(host->window(), QPoint()));
        ASSERT_TRUE(image.rect().contains(card)) << "not clipped";
        EXPECT_GT(pixelsNear(image, 0xFFFFFFFF, 60, card), 150) << "the names and the amount";
        const QRect button = rows->acceptRect(i).translated(rows->mapTo(host->window(), QPoint()));
        // More than a third of the button must be near its blue: for 120 by 40 pixels that is over
        // 1600. The rest leaves room for the label and the corners.
        EXPECT_GT(pixelsNear(image, 0xFF0A84FF, 20, button), button.width() * button.height() / 3)
            << "the Accept button";
        EXPECT_GT(pixelsNear(image, 0xFFFFFFFF, 60, button), 20) << "its label";
    }
}

// One left-to-right and one right-to-left language, so the mirrored layout is measured as well.
INSTANTIATE_TEST_SUITE_P(Languages, WaiterDebtsRender, ::testing::Values("ru", "ar"));
