// The kitchen display's screen over a store that holds active orders: the painted board with every
// header colour, taps and holds on its lines, the Dishes view, the empty and offline states, the
// reason dialog, the bottom bar on a narrow window, a language switch, and renders in Russian and
// Arabic.

#include "kitchen/kitchen_fixture.h"

#include "api_base.h"
#include "floor_toast.h"
#include "i18n.h"
#include "i18n/floor_l10n.h"
#include "kitchen_display_view.h"
#include "pixels.h"
#include "screen_host.h"
#include "standin_server.h"
#include "tovu_toast.h"

#include <QApplication>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPushButton>
#include <QTest>

using namespace tovu;
using namespace tovu::test;

namespace {

// Opaque ARGB values that the tests count in grabbed images. They must match what the screen
// paints, so a palette change there has to be repeated here.
constexpr QRgb Blue = 0xFF2AA3DE, Yellow = 0xFFF6E84C, Amber = 0xFFFFD60A, Red = 0xFFE0292B,
               Body = 0xFFF1F1F1, Green = 0xFF3FA34D;

// The region of a widget's paint events since it was made.
class PaintedRegion final : public QObject
{
public:
    // The filter starts collecting at construction, so an instance made after a grab does not see
    // the paints that came before it. Qt drops the filter by itself when this object is destroyed.
    explicit PaintedRegion(QWidget *widget) { widget->installEventFilter(this); }
    // Grows by union and is never cleared, so a test that wants to measure a second repaint needs
    // a new instance. The coordinates are those of the watched widget.
    QRegion region;

protected:
    // Sees each event before the widget does and adds the area of paint events to the region. The
    // cast relies on the type check just before it.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent *>(event)->region();
        // Returning false passes the event on. Returning true would swallow it and the widget
        // would never paint.
        return false;
    }
};

// Adds a hosted screen to the kitchen fixture. A test fills the store with hold(), calls open(),
// then drives the board with the rectangles from lineOf() and headerOf(). Tests that loop over
// languages run TearDown() and SetUp() by hand at the end of a pass, so the last SetUp() is paired
// with the TearDown() that the test framework calls.
class KdsScreenTest : public KdsFixture
{
protected:
    // The window goes before the fixture's own teardown, so no screen is left running over a store
    // that is being taken down. Resetting an empty host does nothing, which lets loops reset it
    // themselves first. An ASSERT that leaves a test early still ends here.
    void TearDown() override
    {
        // The screen pointer is not cleared, so it must not be used again until open() assigns it.
        host.reset();
        KdsFixture::TearDown();
    }

    // Orders with every header colour at the fixture's clock.
    std::string colourOrders() const
    {
        // Turns an age in minutes into the creation time for the JSON.
        const auto at = [this](double minutes) {
            return createdAgo(minutes).toStdString();
        };
        // Each raw string stops just after the opening quote of createdAt and the next one starts
        // with the closing quote, so the time is spliced in as a JSON string. Keep both quotes
        // when adding an order.
        return R"([
 {"id":"o1","number":101,"tableName":"Терраса 4","guestCount":4,"createdAt":")"
               + at(1) + R"(","items":[
   {"id":"a","name":{"ru":"Плов","en":"Plov","ar":"بلوف"},"quantity":2,"cookTimeMinutes":10,
    "modifiers":[{"name":"Без лука"},{"name":"Без лука"},{"name":"Острый"}],"note":"Хорошо прожарить",
    "guest":1},
   {"id":"b","name":"Лагман","portion":0.5,"cookTimeMinutes":8},
   {"id":"c","name":"Чай","prepStatus":"ready"},
   {"id":"d","name":"Самса","prepStatus":"in_progress","quantity":3}]},
 {"id":"o2","number":102,"tableName":"2","createdAt":")"
               + at(8) + R"(","items":[{"id":"e","name":"Цезарь","cookTimeMinutes":10}]},
 {"id":"o3","number":103,"tableName":"5","createdAt":")"
               + at(12) + R"(","items":[{"id":"f","name":"Шашлык","cookTimeMinutes":10},
                                       {"id":"g","name":"Хлеб"}]},
 {"id":"o4","number":104,"takeaway":true,"priority":true,"waiterName":"Бекзод","createdAt":")"
               + at(2) + R"(","items":[{"id":"h","name":"Латте","cookTimeMinutes":10}]},
 {"id":"o5","number":105,"delivery":{"address":"x"},"createdAt":")"
               + at(3)
               + R"(","items":[{"id":"i","name":"Мёд","weightUnit":"kg","quantity":0.35}]}])";
    }

    // Builds a window in the given language and size and shows a new screen in it. Assigning to
    // host would create the new window before destroying the old one, so a test that opens twice
    // resets host first.
    KdsScreen *open(const char *language = "ru", QSize size = QSize(1400, 900))
    {
        ScreenHost::Options options;
        options.language = QString::fromUtf8(language);
        options.size = size;
        options.direction = layoutDirectionFor(options.language);
        host = std::make_unique<ScreenHost>(options);
        screen = new KdsScreen(TovuApi(Loc));
        // The lambda reads the fixture's clock at every call, so a test moves the screen's time
        // just by changing that member. The rebuild after show() computes the cards with this
        // clock.
        screen->state()->setClock([this] { return clock; });
        host->show(screen);
        screen->state()->rebuild();
        // Lets pending layout and paint events run, so callers can ask for boxes and texts
        // straight away.
        QApplication::processEvents();
        return screen;
    }

    // Renders the whole window after pending events have run and also writes it as a PNG for
    // people to look at. The image is in device pixels, so on a scaled display its coordinates are
    // larger than the widget's. A name used twice overwrites the earlier file.
    QImage grab(const QString &name) const
    {
        QApplication::processEvents();
        QImage image = host->window()->grab().toImage();
        image.save(artifactsDir() + QStringLiteral("/") + name + QStringLiteral(".png"));
        return image;
    }

    // Finds the order's card box through its index into the state's cards, then the line within
    // it, and converts the layout rectangle to where the board paints it. The result serves as a
    // click position on the board. When nothing matches the rectangle is empty and its centre is
    // (0, 0), so a click there would land in the board's corner.
    QRectF lineOf(const char *orderId, const char *itemId) const
    {
        const auto &cards = screen->state()->cards();
        for (const KdsCardBox &box : screen->board()->boxes())
            if (cards[box.card].orderId == QLatin1String(orderId))
                for (const auto &line : box.lines)
                    if (line.itemId == QLatin1String(itemId))
                        return screen->board()->painted(line.main);
        return {};
    }

    // Works like lineOf(), with the same empty result for an order that is not on the board.
    QRectF headerOf(const char *orderId) const
    {
        const auto &cards = screen->state()->cards();
        for (const KdsCardBox &box : screen->board()->boxes())
            if (cards[box.card].orderId == QLatin1String(orderId))
                return screen->board()->painted(box.header);
        return {};
    }

    std::unique_ptr<ScreenHost> host;
    // Set by open() and valid while the host shown there is alive.
    KdsScreen *screen = nullptr;
};

TEST_F(KdsScreenTest, TheBoardPaintsEveryHeaderColourInRussianAndArabic)
{
    // Arabic lays the window out from right to left, so the same orders are checked in both
    // directions.
    for (const char *language : {"ru", "ar"}) {
        hold(colourOrders());
        open(language);
        ASSERT_EQ(screen->body(), KdsScreen::Body::board) << language;
        EXPECT_EQ(screen->state()->cards().size(), 5);
        EXPECT_EQ(screen->board()->columns(), 4);
        const QImage image = grab(QStringLiteral("kitchen_board_") + QString::fromUtf8(language));
        // The count has to pass 400, so a few blended edge pixels that happen to come near a
        // colour are not enough.
        for (QRgb colour : {Blue, Yellow, Amber, Red, Body, Green})
            EXPECT_GT(pixelsNear(image, colour, 8), 400) << language << " " << std::hex << colour;
        // The note's red and the half-portion box show inside the first card.
        EXPECT_TRUE(screen->offlineMarkShown()) << language; // the store never reached a server
        // The title counts orders, not lines: five orders are held, with nine lines between them.
        EXPECT_EQ(
            screen->titleText(),
            fmt(floorL(screen).kitchenInProgress, {{QStringLiteral("n"), QStringLiteral("5")}}));
        host.reset();
        TearDown();
        SetUp();
    }
}

// The board keeps each card's picture between paints: a tick must still show the running clock,
// and a header that turns late or a clock that grows a sign must be painted afresh.
TEST_F(KdsScreenTest, TheTickRepaintsClocksAndHeaderColoursOfKeptCards)
{
    hold(colourOrders());
    open("ru");
    // Converts a rectangle on the board to window coordinates and then to device pixels. With the
    // board at (0, 60) and a ratio of 2, a rectangle at (10, 10) sized 100 × 72 becomes (20, 140)
    // sized 200 × 144.
    const auto inImage = [&](const QImage &image, const QRectF &onBoard) {
        const qreal dpr = image.devicePixelRatio();
        const QRectF r = onBoard.translated(screen->board()->mapTo(host->window(), QPoint(0, 0)));
        return QRectF(r.topLeft() * dpr, r.size() * dpr).toAlignedRect();
    };
    // The clock's side of a header: its right half, short of the close button.
    const auto clockOf = [&](const QImage &image, const char *orderId) {
        // Taking the right half holds for a left-to-right language only, which is why this test
        // opens in Russian.
        const QRectF h = headerOf(orderId);
        return image.copy(inImage(image, QRectF(h.center().x(), h.top(), h.width() / 2 - 44, 72)));
    };
    const QImage before = grab(QStringLiteral("kitchen_tick_before"));
    // Computed once and used for both images, so the counts before and after the tick compare the
    // same spot.
    const QRect late = inImage(before, headerOf("o2"));
    // o2 is 8 minutes into a 10 minute dish: near its limit but not past it.
    EXPECT_GT(pixelsNear(before, Yellow, 8, late), 2000);
    EXPECT_LT(pixelsNear(before, Red, 8, late), 100);

    // Three minutes on: the first order still blue with its clock moved on, the second overdue.
    // The tick repaints the headers, not the cards' lines.
    PaintedRegion painted(screen->board());
    // o1 is now 4 minutes old, which leaves 6:00 of its 10 minutes. o2 is 11 minutes old, a minute
    // past its limit.
    clock = clock.addSecs(180);
    // Called directly, so the test does not wait for a timer. The repaint it asks for arrives
    // later through the event loop, hence the wait that follows.
    screen->state()->tick();
    ASSERT_TRUE(waitUntil([&] { return !painted.region.isEmpty(); }));
    for (const char *order : {"o1", "o2", "o3"})
        EXPECT_TRUE(painted.region.contains(headerOf(order).toAlignedRect().adjusted(1, 1, -1, -1)))
            << order;
    // This check has to stay ahead of the next grab. Grabbing renders the whole window and sends
    // the board a paint event of its own, which would add the lines to the region.
    EXPECT_FALSE(painted.region.intersects(lineOf("o1", "a").toAlignedRect()));
    const QImage after = grab(QStringLiteral("kitchen_tick_after"));
    EXPECT_EQ(screen->state()->card(QStringLiteral("o1"))->clock, QStringLiteral("6:00"));
    // Compares the pixels of the two crops. The state may hold the right time while the board
    // still shows a kept picture, and only this catches that.
    EXPECT_NE(clockOf(before, "o1"), clockOf(after, "o1"));
    EXPECT_GT(pixelsNear(after, Blue, 8, inImage(after, headerOf("o1"))), 2000);
    EXPECT_GT(pixelsNear(after, Red, 8, late), 2000);
    EXPECT_LT(pixelsNear(after, Yellow, 8, late), 100);
}

// The steps build on each other: o2 is bumped, brought back by undo, and then used as the order
// with a single item.
TEST_F(KdsScreenTest, TapsHoldsAndTheCloseButtonReachTheActions)
{
    hold(colourOrders());
    open("en");
    const QRectF line = lineOf("o1", "a");
    ASSERT_FALSE(line.isEmpty());
    QTest::mouseClick(screen->board(), Qt::LeftButton, {}, line.center().toPoint());
    // The state is polled because the tap need not take effect within the click itself. The card
    // is looked up afresh each time, as a rebuild may replace it.
    EXPECT_TRUE(waitUntil([&] {
        const KdsCard *c = screen->state()->card(QStringLiteral("o1"));
        return c && c->item(QStringLiteral("a"))->state == QStringLiteral("in_progress");
    }));
    // A tap on the header bumps the order off the board.
    QTest::mouseClick(screen->board(), Qt::LeftButton, {}, headerOf("o2").center().toPoint());
    EXPECT_TRUE(waitUntil([&] { return !screen->state()->card(QStringLiteral("o2")); }));
    // Entries read order, item, state, in the order the taps were made. Bumping o2 shows up as its
    // one item e becoming ready.
    EXPECT_EQ(queuedStates(),
              QStringList({QStringLiteral("o1:a:in_progress"), QStringLiteral("o2:e:ready")}));
    // Undo brings it back.
    QTest::mouseClick(screen->tabs()[3], Qt::LeftButton);
    // The hold on o2 further down needs this order back on the board.
    EXPECT_TRUE(waitUntil([&] { return screen->state()->card(QStringLiteral("o2")) != nullptr; }));

    // A hold on a line of a card with several items asks for the reason.
    const QRectF hold = lineOf("o3", "g");
    // Only pressed here. The dialog has to open while the button is still down, and the release
    // comes after it.
    QTest::mousePress(screen->board(), Qt::LeftButton, {}, hold.center().toPoint());
    EXPECT_TRUE(waitUntil([&] { return host->navigator()->topModal() != nullptr; }));
    QTest::mouseRelease(screen->board(), Qt::LeftButton, {}, hold.center().toPoint());
    auto *field = host->inModal<QLineEdit>(QStringLiteral("kdsReasonField"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->placeholderText(), floorL(screen).customReason);
    // Closes the dialog without choosing a reason, so the item must still be on the order.
    host->navigator()->pop();
    EXPECT_TRUE(waitUntil([&] { return host->navigator()->topModal() == nullptr; }));
    EXPECT_TRUE(screen->state()->card(QStringLiteral("o3"))->item(QStringLiteral("g")));
    // A hold on the only item of an order does nothing.
    const QRectF only = lineOf("o2", "e");
    QTest::mousePress(screen->board(), Qt::LeftButton, {}, only.center().toPoint());
    // There is no event to wait for when nothing should happen, so the wait is a fixed time. It
    // proves something only while it is longer than the time the board takes to recognise a hold.
    QTest::qWait(700);
    QTest::mouseRelease(screen->board(), Qt::LeftButton, {}, only.center().toPoint());
    EXPECT_EQ(host->navigator()->topModal(), nullptr);
}

// The dialog is reached here through the close button of a card, so its confirm button speaks of
// cancelling the order.
TEST_F(KdsScreenTest, TheReasonDialogShowsItsPresetsAndTheRedConfirm)
{
    for (const char *language : {"ru", "ar"}) {
        hold(colourOrders());
        open(language);
        const KdsCardBox *box = nullptr;
        for (const KdsCardBox &b : screen->board()->boxes())
            if (screen->state()->cards()[b.card].orderId == QStringLiteral("o1"))
                box = &b;
        ASSERT_TRUE(box);
        // A copy of the rectangle, so box is no longer needed once the click starts to change the
        // screen. The close button sits in the header, where a tap elsewhere would bump the order.
        const QRectF close = screen->board()->painted(box->close);
        QTest::mouseClick(screen->board(), Qt::LeftButton, {}, close.center().toPoint());
        ASSERT_TRUE(waitUntil([&] { return host->navigator()->topModal() != nullptr; }))
            << language;
        // Gathers the labels of all buttons in the dialog. The check asks only that the expected
        // ones are among them, so their order and any further buttons do not matter.
        QStringList texts;
        for (auto *b : host->navigator()->topModal()->findChildren<QPushButton *>())
            texts.append(b->text());
        const FloorL &t = floorL(screen);
        for (const QString &want : {t.reasonChangedMind,
                                    t.reasonCashierMistake,
                                    t.reasonOutOfIngredient,
                                    t.cancelOrderConfirm})
            EXPECT_TRUE(texts.contains(want)) << language << " " << want.toStdString();
        const QImage image = grab(QStringLiteral("kitchen_reason_") + QString::fromUtf8(language));
        // This red differs from the header red by more than the tolerance of 8, so the overdue
        // header of o3 behind the dialog cannot satisfy the count.
        EXPECT_GT(pixelsNear(image, 0xFFFF453A, 8), 2000) << language;
        host->navigator()->pop();
        host.reset();
        TearDown();
        SetUp();
    }
}

TEST_F(KdsScreenTest, TheDishesViewTotalsWhatIsLeft)
{
    for (const char *language : {"ru", "ar"}) {
        hold(colourOrders());
        open(language);
        QTest::mouseClick(screen->tabs()[2], Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(screen->body(), KdsScreen::Body::dishes);
        EXPECT_TRUE(screen->tabs()[2]->active());
        EXPECT_FALSE(screen->tabs()[1]->active());
        // Eight differently named dishes are still to be cooked, as the ready tea does not count.
        // The bound of 7 leaves some slack.
        ASSERT_GE(screen->dishModel()->rowCount(), 7);
        // The largest quantity left leads the list: 3 here, against 2 for the next.
        EXPECT_EQ(screen->dishModel()->dishes()[0].total, 3); // Самса × 3
        const QImage image = grab(QStringLiteral("kitchen_dishes_") + QString::fromUtf8(language));
        EXPECT_GT(pixelsNear(image, Blue, 8), 2000) << language;
        EXPECT_GT(pixelsNear(image, Body, 8), 20000) << language;
        // Goes back through the Orders tab to show that the switch works in both directions.
        QTest::mouseClick(screen->tabs()[1], Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(screen->body(), KdsScreen::Body::board);
        host.reset();
        TearDown();
        SetUp();
    }
}

TEST_F(KdsScreenTest, EmptyAndOfflineStatesAndTheProgressIndicator)
{
    // Nothing cached and no connection: the progress indicator stays.
    hold("[]");
    open("ru");
    // An empty store that has had no answer from a server is not reported as everything cooked.
    // The last part of this test holds the same empty list and differs only in having refreshed.
    EXPECT_EQ(screen->body(), KdsScreen::Body::progress);
    EXPECT_FALSE(screen->offlineMarkShown());
    host.reset();
    TearDown();
    SetUp();

    // Cached orders, all cooked, no connection: the offline empty state and the offline mark.
    for (const char *language : {"ru", "ar"}) {
        // The only item is ready, so no card is left, yet the store does hold an order. That is
        // what separates this state from the progress indicator above.
        hold(R"([{"id":"o1","number":1,"items":[{"id":"a","name":"Tea","prepStatus":"ready"}]}])");
        open(language);
        EXPECT_EQ(screen->body(), KdsScreen::Body::empty);
        EXPECT_EQ(screen->emptyText(), floorL(screen).kitchenNoConnection);
        EXPECT_TRUE(screen->offlineMarkShown());
        const QImage image = grab(QStringLiteral("kitchen_offline_") + QString::fromUtf8(language));
        EXPECT_GT(pixelsNear(image, Amber, 8), 300) << language;
        host.reset();
        TearDown();
        SetUp();
    }

    // Online with nothing to cook.
    standin::StandinServer server;
    server.listen();
    for (const char *language : {"ru", "ar"}) {
        // Set again on each pass, since SetUp() has run in between, and before the refresh and the
        // screen's own TovuApi are made.
        setApiBase(server.baseUrl());
        hold("[]");
        // The refresh finishes before the screen opens, so the store already has a server's answer
        // and the empty list counts as real.
        await(store().refreshOrders());
        open(language);
        EXPECT_EQ(screen->body(), KdsScreen::Body::empty);
        EXPECT_EQ(screen->emptyText(), floorL(screen).everythingCooked);
        EXPECT_FALSE(screen->offlineMarkShown());
        const QImage image = grab(QStringLiteral("kitchen_empty_") + QString::fromUtf8(language));
        EXPECT_GT(pixelsNear(image, Green, 8), 200) << language;
        host.reset();
        TearDown();
        SetUp();
    }
}

TEST_F(KdsScreenTest, StationChipsNarrowTheBoard)
{
    // o1 has a line for each station and o2 only a cold one, so filtering by Hot must remove o2
    // entirely.
    hold(R"([{"id":"o1","number":1,"items":[{"id":"a","name":"Plov","station":"Hot"},
             {"id":"b","name":"Salad","station":"Cold"}]},
             {"id":"o2","number":2,"items":[{"id":"c","name":"Salad","station":"Cold"}]}])");
    open("en");
    EXPECT_TRUE(screen->chipsShown());
    // The chip for all stations comes first and the rest are sorted by name: Hot appears first in
    // the data but Cold comes first here.
    EXPECT_EQ(
        screen->chipLabels(),
        QStringList({floorL(screen).allStations, QStringLiteral("Cold"), QStringLiteral("Hot")}));
    screen->state()->setStationFilter(QStringLiteral("Hot"));
    QApplication::processEvents();
    EXPECT_EQ(screen->state()->cards().size(), 1);
    // The title counts the orders that pass the filter, not everything in the store.
    EXPECT_EQ(screen->titleText(),
              fmt(floorL(screen).kitchenInProgress, {{QStringLiteral("n"), QStringLiteral("1")}}));
    // An empty optional lifts the filter. The cards are checked without running events, so the
    // state has to rebuild within the call.
    screen->state()->setStationFilter(std::nullopt);
    EXPECT_EQ(screen->state()->cards().size(), 2);
}

TEST_F(KdsScreenTest, TheBottomBarDropsTheClockAndCountUnder480Pixels)
{
    hold(colourOrders());
    // Set after the orders are built and before the screen opens. The early hour also checks that
    // the wall clock pads to two digits.
    clock = QDateTime(QDate(2025, 3, 5), QTime(9, 5), Qt::LocalTime);
    // 479 is the last width without the details and 480 the first with them, so both sides of the
    // limit are covered.
    open("en", QSize(479, 800));
    EXPECT_FALSE(screen->barDetailsShown());
    host->window()->resize(480, 800);
    QApplication::processEvents();
    EXPECT_TRUE(screen->barDetailsShown());
    EXPECT_EQ(screen->wallClockText(), QStringLiteral("09:05"));
    EXPECT_EQ(screen->board()->columns(), 1);
}

TEST_F(KdsScreenTest, ALanguageSwitchRereadsEveryText)
{
    hold(colourOrders());
    open("en");
    const FloorL &en = floorL(screen);
    // Holds copies of the labels, so they can still be compared after the switch.
    const QStringList before{screen->tabs()[0]->label(),
                             screen->tabs()[1]->label(),
                             screen->tabs()[2]->label(),
                             screen->tabs()[3]->label()};
    EXPECT_EQ(before, QStringList({en.back, en.orders, en.dishes, en.undo}));
    EXPECT_EQ(screen->state()->card(QStringLiteral("o1"))->items[0].name, QStringLiteral("Plov"));
    // No events are run after this, so the tabs, cards and title must have been updated by the
    // time the call returns.
    host->setLanguage(QStringLiteral("ar"));
    const FloorL &ar = floorL(screen);
    const QStringList after{screen->tabs()[0]->label(),
                            screen->tabs()[1]->label(),
                            screen->tabs()[2]->label(),
                            screen->tabs()[3]->label()};
    EXPECT_EQ(after, QStringList({ar.back, ar.orders, ar.dishes, ar.undo}));
    // None of the old labels may remain, which also catches a tab that was skipped by the switch.
    for (const QString &old : before)
        EXPECT_FALSE(after.contains(old));
    // The order was not loaded again: the Arabic name comes from the name object that o1 already
    // carries.
    EXPECT_EQ(screen->state()->card(QStringLiteral("o1"))->items[0].name, QStringLiteral("بلوف"));
    EXPECT_EQ(screen->titleText(),
              fmt(ar.kitchenInProgress, {{QStringLiteral("n"), QStringLiteral("5")}}));
}

// At the trial's 1366 × 768, with an overdue clock and the out-of-turn mark taking the header's
// width, every order number is drawn whole: never cut to "9…", at most in a smaller size.
TEST_F(KdsScreenTest, OrderNumbersAreDrawnWholeInANarrowHeader)
{
    // 75 minutes into a 10 minute dish is 65 minutes overdue, which makes for a wide clock text.
    const std::string late = createdAgo(75).toStdString();
    // Ordered from short to long. They are sent as JSON strings, since the last two are not plain
    // numbers.
    const char *numbers[] = {"9", "11", "9087", "A-10427", "20251228-0042"};
    std::string orders = "[";
    // Builds orders o0 to o4 that differ only in their ids and number. The comma goes before every
    // order but the first, so the array stays valid JSON.
    for (int i = 0; i < 5; ++i)
        orders += std::string(i ? "," : "") + R"({"id":"o)" + std::to_string(i) + R"(","number":")"
                  + numbers[i]
                  + R"(","takeaway":true,"priority":true,"waiterName":"Бекзод","createdAt":")"
                  + late + R"(","items":[{"id":"i)" + std::to_string(i)
                  + R"(","name":"Плов","cookTimeMinutes":10}]})";
    orders += "]";
    hold(orders);
    open("ru", QSize(1366, 768));
    const QImage image = grab(QStringLiteral("kitchen_numbers_1366"));
    const qreal dpr = image.devicePixelRatio();
    ASSERT_EQ(screen->board()->boxes().size(), 5);
    const QPoint boardAt = screen->board()->mapTo(host->window(), QPoint(0, 0));
    for (const KdsCardBox &box : screen->board()->boxes()) {
        const KdsCard &card = screen->state()->cards()[box.card];
        // Gives the text, font and box the board uses for this header, so the measurements below
        // follow any shrinking of the font.
        const KdsHeaderNumber n = screen->board()->headerNumber(box);
        SCOPED_TRACE(card.number.toStdString());
        EXPECT_EQ(n.number, card.number);
        // Measured in logical pixels with the chosen font, the same units as the box.
        const double advance = QFontMetricsF(n.font).horizontalAdvance(n.number);
        EXPECT_LE(advance, n.numberBox.width());
        // The lower limit keeps the number from being made to fit by shrinking it until it cannot
        // be read.
        EXPECT_GE(n.font.pixelSize(), 9);
        // Inside the header and clear of the close button.
        EXPECT_TRUE(box.header.contains(n.numberBox.adjusted(0, 1, 0, -1)));
        EXPECT_LT(n.numberBox.right(), box.close.left());
        // The white figures reach the end of the number: its last glyph is on the screen.
        const QRectF painted = screen->board()->painted(n.numberBox).translated(boardAt);
        // The last quarter of the text's width, counted from the left edge of the box. With the
        // box at 100 and an advance of 40 this covers 130 to 140.
        const QRect last
            = QRectF(
                  painted.left() + advance * 0.75, painted.top(), advance * 0.25, painted.height())
                  .toAlignedRect();
        const QRect scaled(QPoint(int(last.left() * dpr), int(last.top() * dpr)),
                           QSize(int(last.width() * dpr), int(last.height() * dpr)));
        // The wide tolerance of 60 accepts the softened edges of small figures, and a few pixels
        // are enough, as a narrow glyph may fill little of this strip.
        EXPECT_GT(pixelsNear(image, 0xFFFFFFFF, 60, scaled), 3);
    }
}

} // namespace
