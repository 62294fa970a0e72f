// The order-ready board and the pickup screen as a person sees them: numbers cut at a column's
// foot but never dropped, the columns and the bottom bar by the settings, the call-out's restart
// rule, the staff view wide and stacked and the board in Russian and Arabic, and the texts after a
// language switch.

#include "offline/offline_fixture.h"

#include "pickup_board.h"
#include "pickup_screen.h"

#include "i18n.h"
#include "i18n/floor_l10n.h"
#include "pixels.h"
#include "remote_images.h"
#include "screen_host.h"

#include <QApplication>
#include <QPainter>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// The cooking numbers come first, then the ready ones, and both the ids and the figures keep the
// two groups apart: numbers(3, 2) gives 10, 11 and 12 not ready, then 200 and 201 ready. The
// figures stay distinct as long as fewer than 191 cooking numbers are asked for, since the cooking
// ones count up from 10 towards 200.
QList<BoardNumber> numbers(int cooking, int ready)
{
    QList<BoardNumber> out;
    for (int i = 0; i < cooking; ++i)
        out.append(BoardNumber{QStringLiteral("c%1").arg(i), std::int64_t(10 + i), false});
    for (int i = 0; i < ready; ++i)
        out.append(BoardNumber{QStringLiteral("r%1").arg(i), std::int64_t(200 + i), true});
    return out;
}

// Paints through paintBoard into an image of its own, so no window has to be shown. A QImage made
// from a size and a format starts with undefined pixels, so the tests that compare two renders
// rely on the board covering its whole area.
QImage render(PickupBoardView &view, QSize size, const QString &name)
{
    view.resize(size);
    QImage image(size, QImage::Format_ARGB32);
    QPainter p(&image);
    view.paintBoard(p, QSizeF(size));
    // The painter has to let go of the image before it is saved and returned.
    p.end();
    image.save(artifactsDir() + QStringLiteral("/") + name + QStringLiteral(".png"));
    return image;
}

// RemoteImages is shared by the whole process, so it is reset before each test; otherwise an image
// that failed in one test would still count as failed in the next. The view is a member and so
// already exists when SetUp runs.
class BoardView : public OfflineFixture
{
protected:
    void SetUp() override
    {
        OfflineFixture::SetUp();
        RemoteImages::resetInstanceForTests();
    }
    PickupBoardView view;
};

TEST_F(BoardView, MoreNumbersThanFitAreCutAtTheFootNotDropped)
{
    BoardSettings s;
    view.setBoard(s, std::nullopt, QStringLiteral("Cafe"), numbers(80, 80), std::nullopt);
    const BoardLayout &l = view.layout();
    // The preparing column is optional and is dereferenced below, so the test has to stop here if
    // it is missing.
    ASSERT_TRUE(l.cooking);
    EXPECT_EQ(l.cooking->capsules.size(), 80);
    EXPECT_EQ(l.ready.capsules.size(), 80);
    // The two bounds together rule out both a column that shows everything and one that shows
    // nothing; the count of capsules above stays at 80 either way.
    EXPECT_LT(l.ready.wholeShown(), 80);
    EXPECT_GT(l.ready.wholeShown(), 0);
    // The last capsule is laid out below the foot of its box, which shows that overflow is cut by
    // the box and not by shortening the list.
    EXPECT_GT(l.ready.capsules.last().bottom(), l.ready.box.bottom());
    EXPECT_EQ(l.ready.texts.first(), QStringLiteral("200"));
    // The ready column is the wider of the two: 125 parts to 100.
    EXPECT_NEAR(l.ready.box.width() / l.cooking->box.width(), 1.25, 0.01);
}

TEST_F(BoardView, WithoutThePreparingColumnTheReadyOneTakesTheWidth)
{
    BoardSettings s;
    s.showCooking = false;
    view.setBoard(s, std::nullopt, QString(), numbers(3, 2), std::nullopt);
    EXPECT_FALSE(view.layout().cooking);
    EXPECT_EQ(view.layout().ready.texts,
              QStringList({QStringLiteral("200"), QStringLiteral("201")}));
    // The 128 is twice 64, the left edge that the logo test expects for the brand when no logo is
    // shown.
    EXPECT_DOUBLE_EQ(view.layout().ready.box.width(), PickupBoardView::CanvasWidth - 128);
}

TEST_F(BoardView, ALogoOffTakesNoRoomAndOneThatFailsKeepsItsGap)
{
    BoardSettings s;
    s.showLogo = false;
    view.setBoard(s, QStringLiteral("/logo.png"), QStringLiteral("Cafe"), {}, std::nullopt);
    // With the logo off, the given path leaves no trace in the layout: the brand starts at the
    // bare margin.
    EXPECT_DOUBLE_EQ(view.layout().brandLeft, 64);
    s.showLogo = true;
    view.setBoard(s, QStringLiteral("/logo.png"), QStringLiteral("Cafe"), {}, std::nullopt);
    // The server is out of reach: the logo never loads, the gap after it stays.
    ASSERT_TRUE(test::waitUntil(
        [] {
            // The base the fixture set (another call of closedLoopbackBase names a new port).
            return RemoteImages::instance().failed(apiBase() + QStringLiteral("/logo.png"));
        },
        30s));
    // The same board is set again once the failure is known, so that the layout read below is
    // worked out with it.
    view.setBoard(s, QStringLiteral("/logo.png"), QStringLiteral("Cafe"), {}, std::nullopt);
    EXPECT_TRUE(view.layout().logo.isEmpty());
    // The failed logo has no width of its own, but the 28 after it remains: 64 + 28 = 92.
    EXPECT_DOUBLE_EQ(view.layout().brandLeft, 64 + 28);
    // A value that would name another host is never loaded.
    view.setBoard(s, QStringLiteral("@other.host/x"), QStringLiteral("Cafe"), {}, std::nullopt);
    EXPECT_FALSE(
        RemoteImages::instance().loading(closedLoopbackBase() + QStringLiteral("@other.host/x")));
}

TEST_F(BoardView, ATitleOverTwoLinesEndsWithAnEllipsis)
{
    BoardSettings s;
    s.readyTitle
        = QStringLiteral("Готово можно забирать у стойки выдачи заказов пожалуйста подходите");
    // With the preparing column on, the ready one gets 125 of 225 parts of the shared width, about
    // 56%, so the long title has less room than it would have alone.
    s.showCooking = true;
    view.setBoard(s, std::nullopt, QString(), {}, std::nullopt);
    const QStringList lines = view.layout().ready.titleLines;
    // The next check indexes the second line, so the count has to hold first.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
}

TEST_F(BoardView, TheSameNumberKeepsItsCallOutAndAnotherRestartsIt)
{
    qint64 ms = 0;
    // The lambda reads ms by reference, so assigning to ms moves the animation on at once and the
    // test never waits for real time.
    view.setAnimationClock([&] { return ms; });
    BoardSettings s;
    view.setBoard(s, std::nullopt, QString(), {}, QStringLiteral("035"));
    EXPECT_DOUBLE_EQ(view.callOutProgress(), 0);
    ms = 200;
    const double mid = view.callOutProgress();
    // The run is complete at 450 ms, so a linear climb would stand at 200 / 450, about 0.44. Being
    // past one half shows that the movement is faster at the start.
    EXPECT_GT(mid, 0.5);
    view.setBoard(s, std::nullopt, QString(), {}, QStringLiteral("035"));
    // The clock has not moved since mid was read, so any difference would mean that setting the
    // same number again had touched the start time.
    EXPECT_DOUBLE_EQ(view.callOutProgress(), mid);
    ms = 450;
    EXPECT_NEAR(view.callOutProgress(), 1.0, 1e-9);
    view.setBoard(s, std::nullopt, QString(), {}, QStringLiteral("036"));
    // The clock still reads 450, where the previous call-out was complete; a different number
    // takes this moment as its own start.
    EXPECT_DOUBLE_EQ(view.callOutProgress(), 0);
    view.setBoard(s, std::nullopt, QString(), {}, std::nullopt);
    // A board without a called number ends the call-out rather than keeping the last one.
    EXPECT_FALSE(view.flashNumber());
}

TEST_F(BoardView, TheBoardPaintedAtTelevisionAndPreviewSizes)
{
    // A fixed time makes the clock text predictable, including the leading zero of the hour.
    view.setClock([] { return QDateTime(QDate(2025, 3, 5), QTime(9, 7)); });
    BoardSettings s;
    s.showLogo = false;
    view.setBoard(s, std::nullopt, QStringLiteral("Cafe Tovu"), numbers(12, 9), std::nullopt);
    EXPECT_EQ(view.clockText(), QStringLiteral("09:07"));
    for (const QSize size : {QSize(1920, 1080), QSize(480, 270)}) {
        const QImage image
            = render(view, size, QStringLiteral("pickup_board_%1").arg(size.width()));
        // The pixel limits are set for 1920 by 1080 and shrink with the area. At 480 by 270 the
        // factor is 1/16, so the green limit falls from 60000 to 3750 and the amber one from 8000
        // to 500.
        const double area = size.width() * size.height() / (1920.0 * 1080.0);
        // The ready capsules' green, the preparing figures' amber, the bar's dark brand colour.
        EXPECT_GT(pixelsNear(image, 0xFF15803D, 10), 60000 * area) << size.width();
        EXPECT_GT(pixelsNear(image, 0xFFD97706, 10), 8000 * area) << size.width();
        EXPECT_GT(pixelsNear(image, 0xFF18181B, 6), 200000 * area) << size.width();
    }
    // The call-out starts at 10000 and is painted at 20000. Ten seconds is far beyond the 450 ms
    // it needs, so the image shows the settled capsule and not a frame of the movement. The called
    // 208 is the last of the nine ready numbers.
    view.setAnimationClock([] { return qint64(10000); });
    view.setBoard(
        s, std::nullopt, QStringLiteral("Cafe Tovu"), numbers(12, 9), QStringLiteral("208"));
    view.setAnimationClock([] { return qint64(20000); });
    const QImage callOut = render(view, QSize(1920, 1080), QStringLiteral("pickup_board_callout"));
    // The settled capsule of the called number covers the middle of the board.
    EXPECT_EQ(QColor(callOut.pixel(960, 620)).name(), QStringLiteral("#15803d"));
}

// After a change only the changed numbers are painted again: what shows must be what a board
// painted afresh shows, with nothing of the previous numbers left behind.
TEST_F(BoardView, AChangedBoardShowsWhatAFreshOneShows)
{
    // The view and the fresh one below get the same fixed time, since a minute passing between two
    // renders would make the images differ for a reason unrelated to the numbers.
    view.setClock([] { return QDateTime(QDate(2025, 3, 5), QTime(9, 7)); });
    BoardSettings s;
    s.showLogo = false;
    const QList<BoardNumber> before = numbers(12, 9);
    // From 10 to 21 cooking and 200 to 208 ready, the steps below turn 10 ready, take out 15 and
    // put 12 behind 208. The order matters, as each index refers to the list left by the step
    // before.
    QList<BoardNumber> moved = before;
    moved[0].ready = true;         // a number turns ready: both columns flow anew
    moved.removeAt(5);             // one is handed out from the middle
    moved.append(moved.takeAt(2)); // one goes to the end
    // The second case empties the preparing column and cuts the ready one from nine numbers to
    // two, so large painted areas have to be cleared.
    const QList<BoardNumber> emptied = numbers(0, 2);
    for (const QList<BoardNumber> &after : {moved, emptied}) {
        view.setBoard(s, std::nullopt, QStringLiteral("Cafe Tovu"), before, std::nullopt);
        // This render has to come between the two setBoard calls: it gives the view something
        // painted, without which there would be nothing to leave behind.
        const QImage shown
            = render(view, QSize(1920, 1080), QStringLiteral("pickup_board_before_change"));
        view.setBoard(s, std::nullopt, QStringLiteral("Cafe Tovu"), after, std::nullopt);
        const QImage changed
            = render(view, QSize(1920, 1080), QStringLiteral("pickup_board_changed"));

        PickupBoardView fresh;
        fresh.setClock([] { return QDateTime(QDate(2025, 3, 5), QTime(9, 7)); });
        fresh.setBoard(s, std::nullopt, QStringLiteral("Cafe Tovu"), after, std::nullopt);
        const QImage expected
            = render(fresh, QSize(1920, 1080), QStringLiteral("pickup_board_fresh"));
        // Guards the comparison below: if the change did not show at all, the two views could not
        // be told apart from a stale picture.
        EXPECT_NE(changed, shown) << after.size() << " numbers";
        EXPECT_EQ(changed, expected) << after.size() << " numbers";
    }
}

// The calls go in order: hold fills the stored menu and orders, open builds a screen over them,
// and grab takes its picture. The screen pointer is replaced by every open and is read only while
// the host that shows it is alive.
class PickupView : public OfflineFixture
{
protected:
    static inline const QString Loc = QStringLiteral("loc-1");

    // Both entries are written before the store starts, so that the store finds them when it loads
    // this location.
    void hold(std::string_view orders)
    {
        prefs().setString(key(Loc, QStringLiteral("menu")),
                          QStringLiteral(R"({"currency":"UZS","categories":[],"products":[],
                              "capabilities":{"kdsEnabled":true},
                              "board":{"brand":"Cafe Tovu","settings":{"showLogo":false}}})"));
        prefs().setString(key(Loc, QStringLiteral("activeOrders")), QString::fromUtf8(orders));
        test::await(store().start(Loc));
    }
    PickupScreen *open(const char *language, QSize size)
    {
        ScreenHost::Options options;
        options.language = QString::fromUtf8(language);
        options.size = size;
        // The direction follows from the language, so opening in Arabic also mirrors the layout.
        options.direction = layoutDirectionFor(options.language);
        host = std::make_unique<ScreenHost>(options);
        RosterUser user;
        user.id = QStringLiteral("u-cashier");
        screen = new PickupScreen(TovuApi(Loc), user);
        host->show(screen);
        QApplication::processEvents();
        return screen;
    }
    QImage grab(const QString &name) const
    {
        // Pending events are handled first, so that a change made just before, such as switching
        // to board mode, is laid out and in the picture.
        QApplication::processEvents();
        QImage image = host->window()->grab().toImage();
        image.save(artifactsDir() + QStringLiteral("/") + name + QStringLiteral(".png"));
        return image;
    }
    std::unique_ptr<ScreenHost> host;
    PickupScreen *screen = nullptr;
};

// Orders 5 and 12 belong to the preparing column, 35 and 36 to the ready one. Order 40 is ready
// too, but it has a table name and must stay off this screen.
constexpr std::string_view Counter = R"([
    {"id":"a","number":5,"status":"new"},{"id":"b","number":12,"status":"in_progress"},
    {"id":"c","number":35,"status":"ready","paidAt":"2025-03-05T06:00:00Z"},
    {"id":"d","number":36,"status":"ready"},{"id":"t","number":40,"status":"ready",
    "tableName":"Стол 1"}])";

TEST_F(PickupView, TheStaffViewWideAndStackedAndTheBoardInRussianAndArabic)
{
    hold(Counter);
    for (const char *language : {"ru", "ar"}) {
        const FloorL &t = floorL(QString::fromUtf8(language));
        for (const QSize size : {QSize(1280, 800), QSize(480, 860)}) {
            open(language, size);
            // The layout stacks below a width of 600: 480 is stacked, 1280 is not.
            EXPECT_EQ(screen->stacked(), size.width() < 600);
            const QImage image = grab(
                QStringLiteral("pickup_staff_%1_%2")
                    .arg(screen->stacked() ? QStringLiteral("stacked") : QStringLiteral("wide"),
                         QString::fromUtf8(language)));
            const QStringList texts = screen->shownTexts();
            for (const QString &text : {t.orderHandOut,
                                        t.preparing,
                                        t.readyPleaseCollect,
                                        t.tapNumberToHandOut,
                                        QStringLiteral("035")})
                EXPECT_TRUE(texts.contains(text)) << language << " " << text.toStdString();
            EXPECT_FALSE(texts.contains(QStringLiteral("040"))); // a table's order
            // The tiles' green and amber borders show.
            EXPECT_GT(pixelsNear(image, 0xFF30D158, 40), 300) << language;
            EXPECT_GT(pixelsNear(image, 0xFFFFD60A, 40), 300) << language;
            // The headers' painted hourglass and check mark show in their column's colour, before
            // the title (on its right in Arabic).
            for (const auto &[column, color] :
                 {std::pair{screen->preparingColumn(), QRgb(0xFFFFD60A)},
                  std::pair{screen->readyColumn(), QRgb(0xFF30D158)}}) {
                // The icon's rectangle is in the column's coordinates while the image shows the
                // whole window, so it is moved by the column's place in the window.
                const QRect icon = column->headerIconRect().toAlignedRect().translated(
                    column->mapTo(host->window(), QPoint(0, 0)));
                EXPECT_GT(pixelsNear(image, color, 40, icon), 40) << language;
                const bool rtl = QString::fromUtf8(language) == QLatin1String("ar");
                // One comparison serves both directions: the icon's centre must lie in the right
                // half in Arabic and must not in Russian.
                EXPECT_EQ(column->headerIconRect().center().x() > column->width() / 2.0, rtl);
            }
            // Index 1 is the second ready tile, which exists because two ready orders have no
            // table. The half pixel allows for fractional tile widths.
            const QRectF tile = screen->readyColumn()->tileRect(1);
            EXPECT_LE(tile.right(), screen->readyColumn()->width() + 0.5);
            host.reset();
        }
        open(language, QSize(1920, 1080));
        screen->state().setBoardMode(true);
        const QImage board
            = grab(QStringLiteral("pickup_board_mode_") + QString::fromUtf8(language));
        EXPECT_TRUE(screen->boardView()->isVisible());
        EXPECT_GT(pixelsNear(board, 0xFF15803D, 10), 20000) << language;
        auto *exit = screen->findChild<QWidget *>(QStringLiteral("pickupExitBoard"));
        ASSERT_NE(exit, nullptr);
        EXPECT_TRUE(exit->isVisible());
        host.reset();
    }
}

TEST_F(PickupView, TheStaffViewReadsItsTextsAgainWhenTheLanguageChanges)
{
    hold(Counter);
    open("ru", QSize(1280, 800));
    const FloorL &ru = floorL(QStringLiteral("ru"));
    // The Russian text has to be there at first, or its absence at the end would prove nothing.
    ASSERT_TRUE(screen->shownTexts().contains(ru.orderHandOut));
    host->setLanguage(QStringLiteral("en"));
    const QStringList texts = screen->shownTexts();
    // The English texts are written out here instead of being read from floorL, so the test also
    // pins their wording.
    EXPECT_TRUE(texts.contains(QStringLiteral("Order hand-out")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Ready, please collect")));
    for (const QString &text : {ru.orderHandOut, ru.preparing, ru.readyPleaseCollect})
        EXPECT_FALSE(texts.contains(text)) << text.toStdString();
}

} // namespace
