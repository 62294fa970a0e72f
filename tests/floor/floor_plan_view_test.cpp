// The live plan view, offscreen: fitting, what is drawn and how, zoom and pan, taps through turned
// tables, bad sizes and kinds, the language of the tables' texts, and renders of a busy hall.

#include "floor/floor_fixture.h"

#include "floor_plan_view.h"
#include "floor_toast.h"
#include "i18n.h"
#include "test_support.h"
#include "tovu_toast.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

using namespace tovu;
using namespace tovu::test;

namespace {

// Drives a real FloorPlanView with items, live rows and synthetic input, then reads back its
// geometry, shapes and painted pixels. The fixture builds the host, the language and the view in
// that order and collects the ids of tapped tables. Table boxes are given before zoom and pan, so
// a test that clicks in a zoomed view maps them through the view's transformation first. The
// kept-picture tests at the end paint the same state by two routes and compare the images pixel by
// pixel.
class PlanView : public ::testing::Test
{
protected:
    // The language is set before the view exists, so its texts start in English on any machine.
    // The zero tap delay lets a click report its table at once; the test of the delay sets its
    // own.
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        language = std::make_unique<TestLanguageScope>(host.get(), QStringLiteral("en"));
        view = new FloorPlanView(host.get());
        view->setTapDelay(0);
        view->setOnTap([this](const MenuTable &t) { tapped.append(t.id); });
    }
    // The language scope was given the host, so it goes first. The view is the host's child and is
    // deleted with it, which is why it has no reset of its own.
    void TearDown() override
    {
        language.reset();
        host.reset();
    }
    // The 100..400 by 50..250 plan of two tables.
    void twoTables(QSize size = QSize(720, 800))
    {
        view->setItems(
            {floorTable({"a", 100, 50, 100, 100}), floorTable({"b", 300, 150, 100, 100})}, {});
        view->resize(size);
    }
    // The centre before zoom and pan; it is a position in the widget only while the transformation
    // is the identity.
    QPointF centreOf(int index) const { return view->tableBox(index).center(); }
    void click(QPointF at) { QTest::mouseClick(view, Qt::LeftButton, {}, at.toPoint()); }

    std::unique_ptr<QWidget> host;
    std::unique_ptr<TestLanguageScope> language;
    // Owned by the host through Qt's parent and child relation, so it must not be deleted here.
    FloorPlanView *view = nullptr;
    // Ids in the order of the taps, so a test can check both how many came and which was last.
    QStringList tapped;
};

} // namespace

TEST_F(PlanView, FitsThePlanIntoItsSpace)
{
    twoTables();
    // The tables' 100..400 by 50..250 grows by the margin of 30 on each side.
    EXPECT_EQ(view->bounds(), QRectF(QPointF(70, 20), QPointF(430, 280)));
    // The plan is 360 by 260 units in 720 by 800 pixels. Width allows 720 / 360 = 2 and height
    // about 3.08, and the smaller factor wins so that the whole plan fits.
    EXPECT_DOUBLE_EQ(view->scale(), 2);
    // At scale 2 the plan is 520 pixels high, which leaves (800 - 520) / 2 = 140 above and below.
    EXPECT_EQ(view->planBox(), QRectF(0, 140, 720, 520)); // centred vertically
    // A hall with tables but none placed draws the empty canvas.
    view->setItems({unplacedTable("c")}, {});
    EXPECT_EQ(view->bounds(), QRectF(0, 0, 1000, 700));
    EXPECT_TRUE(view->placedTables().isEmpty());
}

TEST_F(PlanView, PicturesAreNeitherDrawnNorCountedInTheBounds)
{
    // At 3000 by 3000 the picture would stretch the bounds far beyond the tables if it were
    // counted.
    const FloorObject picture = floorObject({"image", nullptr, nullptr, 0, 0, 3000, 3000});
    // The bar covers 100..120 by 50..250, inside the tables' extent, so the expected bounds are
    // those of the two tables alone.
    view->setItems({floorTable({"a", 100, 50, 100, 100}), floorTable({"b", 300, 150, 100, 100})},
                   {picture, floorObject({"rect", "#8B5E3C", "Bar", 100, 50, 20, 200})});
    view->resize(720, 800);
    EXPECT_EQ(view->bounds(), QRectF(QPointF(70, 20), QPointF(430, 280)));
    ASSERT_EQ(view->drawnObjects().size(), 1);
    EXPECT_EQ(view->drawnObjects().first().kind, QStringLiteral("rect"));
    // A picture on its own leaves nothing to measure, and the bounds fall back to the empty
    // canvas.
    view->setItems({}, {picture});
    EXPECT_EQ(view->bounds(), QRectF(0, 0, 1000, 700));
    EXPECT_TRUE(view->drawnObjects().isEmpty());
}

TEST_F(PlanView, ObjectsAreDrawnLayerByLayerAndTurnedTablesWidenTheBounds)
{
    const BusyHall hall = busyHall();
    view->setItems(hall.tables, hall.objects);
    QList<int> layers;
    for (const FloorObject &o : view->drawnObjects())
        layers.append(decorLayer(o));
    EXPECT_TRUE(std::is_sorted(layers.begin(), layers.end()));
    // The first and last layers show that the hall holds both zones and labels; without that
    // spread the sorted check could pass on a list of equal values.
    EXPECT_EQ(layers.first(), 1);
    EXPECT_EQ(layers.last(), 5);

    view->setItems({floorTable({"a", 100, 100, 100, 100, 45})}, {});
    // A square of side 100 turned by 45 degrees reaches half its diagonal, about 70.7, from the
    // centre at 150. With the margin the bounds run from about 49.3 to 250.7.
    const double half = 50 * std::sqrt(2.0);
    EXPECT_NEAR(view->bounds().left(), 150 - half - 30, 1e-9);
    EXPECT_NEAR(view->bounds().right(), 150 + half + 30, 1e-9);
}

TEST_F(PlanView, OnlyOthersAreDimmedAndBadgesShowOnFreeTablesOnly)
{
    const BusyHall hall = busyHall();
    view->setItems(hall.tables, hall.objects);
    view->setLive(hall.rows, hall.reservations);
    view->setUserId(hall.userId);
    view->resize(1000, 700);
    // Finds a table by id, as tableShape takes an index into placedTables. An unknown id is
    // reported as a failure and gives an empty shape, so the remaining checks still run.
    auto shapeOf = [&](const char *id) {
        for (int i = 0; i < view->placedTables().size(); ++i)
            if (view->placedTables()[i].id == QLatin1String(id))
                return view->tableShape(i);
        ADD_FAILURE() << id;
        return FloorTableShape();
    };
    // Both values are tried so that the table of another waiter is seen to follow the switch while
    // the rest stay undimmed either way.
    for (const bool dim : {false, true}) {
        view->setDimOthers(dim);
        EXPECT_EQ(shapeOf("others").dimmed, dim);
        for (const char *id : {"free", "booked", "mine", "ready", "late", "precheck"})
            EXPECT_FALSE(shapeOf(id).dimmed) << id;
    }
    EXPECT_EQ(shapeOf("others").state, TableState::others);
    EXPECT_EQ(shapeOf("ready").state, TableState::ready); // another waiter's, but ready
    EXPECT_NE(shapeOf("booked").reservation, nullptr);
    EXPECT_EQ(shapeOf("mine").reservation, nullptr); // booked, but busy
    EXPECT_EQ(shapeOf("free").reservation, nullptr);
}

TEST_F(PlanView, DoubleClickZoomsInAndBack)
{
    twoTables();
    host->show();
    const QPoint at(200, 300);
    // Zooming to 2.5 about (200, 300) needs a translation of (-300, -450), which lies within the
    // pan limits, so no clamping moves the point away from the pointer.
    QTest::mouseDClick(view, Qt::LeftButton, {}, at);
    EXPECT_DOUBLE_EQ(view->zoom(), 2.5);
    // The point under the pointer stays there.
    EXPECT_NEAR(view->transformation().map(QPointF(at)).x(), at.x(), 1e-9);
    EXPECT_NEAR(view->transformation().map(QPointF(at)).y(), at.y(), 1e-9);
    QTest::mouseDClick(view, Qt::LeftButton, {}, at);
    EXPECT_TRUE(view->transformation().isIdentity());
    // After a pinch to 1.4 a double click goes to 2.5 again.
    view->zoomBy(1.4, QPointF(360, 400));
    EXPECT_NEAR(view->zoom(), 1.4, 1e-9);
    // A double click goes back to the fit from its own zoom of 2.5, not from any enlarged view: at
    // 1.4 it zooms in further.
    QTest::mouseDClick(view, Qt::LeftButton, {}, at);
    EXPECT_DOUBLE_EQ(view->zoom(), 2.5);
    EXPECT_TRUE(tapped.isEmpty()) << "a double click is no tap";
}

TEST_F(PlanView, ZoomStaysBetweenOneAndSix)
{
    twoTables();
    view->zoomTo(8);
    EXPECT_DOUBLE_EQ(view->zoom(), 6);
    // A zoom this close to 1 snaps to the exact fit and drops the translation, so no sliver of an
    // offset remains after zooming out.
    view->zoomTo(1.0005, QPointF(10, 10));
    EXPECT_TRUE(view->transformation().isIdentity());
    view->zoomTo(3, QPointF(700, 790));
    // Zooming about a corner keeps the zoomed plan over the whole widget.
    EXPECT_LE(view->translation().x(), 0);
    // At zoom 3 the plan is 2160 pixels wide in a 720 pixel widget, so x may run from -1440 to 0.
    // Beyond either end an empty strip would show at a side.
    EXPECT_GE(view->translation().x(), 720 - 720 * 3);
    // Far more than the plan's size, to run into the limit at the top left and then at the bottom
    // right.
    view->panBy(QPointF(100000, 100000));
    EXPECT_EQ(view->translation(), QPointF(0, 0));
    view->panBy(QPointF(-100000, -100000));
    EXPECT_EQ(view->translation(), QPointF(720 - 720 * 3, 800 - 800 * 3));

    // The wheel and a trackpad pinch zoom about the pointer, within the same limits.
    view->zoomTo(1);
    // An angle delta of 120 is one notch of an ordinary wheel. Twenty of them are enough to reach
    // the upper limit from the fit, and the zoom must stop there.
    for (int i = 0; i < 20; ++i) {
        QWheelEvent wheel(QPointF(300, 300),
                          view->mapToGlobal(QPointF(300, 300)),
                          QPoint(),
                          QPoint(0, 120),
                          Qt::NoButton,
                          Qt::NoModifier,
                          Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(view, &wheel);
    }
    EXPECT_DOUBLE_EQ(view->zoom(), 6);
    // The gesture's value is a relative change: -0.5 multiplies the zoom by 1 - 0.5, which takes 6
    // to 3.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture,
                              QPointingDevice::primaryPointingDevice(),
                              2,
                              QPointF(300, 300),
                              QPointF(300, 300),
                              view->mapToGlobal(QPointF(300, 300)),
                              -0.5,
                              QPointF());
    QApplication::sendEvent(view, &pinch);
    EXPECT_DOUBLE_EQ(view->zoom(), 3);
}

TEST_F(PlanView, ZoomAndPanSurviveNewDataAndAnotherHall)
{
    twoTables();
    view->zoomTo(3, QPointF(100, 200));
    const QPointF moved = view->translation();
    // Live rows arrive while the user is looking at the plan, and the next call swaps the tables
    // for another hall's; neither may reset what the user zoomed to.
    view->setLive({{QStringLiteral("a"), summaryRow(R"({"tableId":"a"})")}}, {});
    view->setItems({floorTable({"c", 0, 0, 50, 50})}, {});
    EXPECT_DOUBLE_EQ(view->zoom(), 3);
    EXPECT_EQ(view->translation(), moved);
}

TEST_F(PlanView, TapsGoThroughATurnedTablesWholeBox)
{
    view->setItems(
        {floorTable({"turned", 100, 100, 100, 100, 45}), floorTable({"plain", 400, 100, 100, 100})},
        {});
    view->resize(800, 600);
    host->show();
    const QRectF box = view->tableBox(0);
    // The box is the unturned square of 100 units, so its width gives the scale that turns the
    // offsets below into pixels.
    const double k = box.width() / 100; // pixels per plan unit here
    const QPointF c = box.center();
    // The turned square's top corner lies 70.7 units above its centre, outside the unturned box.
    click(c - QPointF(0, 68 * k));
    EXPECT_EQ(tapped, QStringList{QStringLiteral("turned")});
    // The unturned box's corner is beside the turned table.
    click(c - QPointF(46 * k, 46 * k));
    EXPECT_EQ(tapped.size(), 1);
    // Zoomed in, taps still find the table under the pointer.
    view->zoomTo(2, c);
    click(c);
    EXPECT_EQ(tapped.size(), 2);
    // The other table has moved with the zoom, so its box is mapped to where it now appears.
    click(view->transformation().map(view->tableBox(1).center()));
    EXPECT_EQ(tapped.last(), QStringLiteral("plain"));
}

TEST_F(PlanView, APressShowsOnTheTableUntilReleaseAndADragIsNoTap)
{
    twoTables();
    host->show();
    QTest::mousePress(view, Qt::LeftButton, {}, centreOf(1).toPoint());
    EXPECT_EQ(view->pressedTableId(), QStringLiteral("b"));
    EXPECT_TRUE(view->tableShape(1).pressed);
    EXPECT_FALSE(view->tableShape(0).pressed);
    QTest::mouseRelease(view, Qt::LeftButton, {}, centreOf(1).toPoint());
    EXPECT_FALSE(view->pressedTableId().has_value());
    EXPECT_EQ(tapped, QStringList{QStringLiteral("b")});

    // At the fit there is no room to pan and the translation would stay at zero; zoom 2 lets the
    // drag of (40, 30) take full effect.
    view->zoomTo(2, QPointF(360, 400));
    const QPointF start = view->transformation().map(centreOf(0));
    const QPointF before = view->translation();
    QTest::mousePress(view, Qt::LeftButton, {}, start.toPoint());
    // A move event names no button of its own; the held left button goes into the buttons
    // argument, and that is what makes the move a drag.
    QMouseEvent move(QEvent::MouseMove,
                     start + QPointF(40, 30),
                     view->mapToGlobal(start + QPointF(40, 30)),
                     Qt::NoButton,
                     Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    // Once the drag begins the press mark is gone, before the button is released.
    EXPECT_FALSE(view->pressedTableId().has_value());
    QTest::mouseRelease(view, Qt::LeftButton, {}, (start + QPointF(40, 30)).toPoint());
    EXPECT_EQ(view->translation(), before + QPointF(40, 30));
    // Still the one tap from the first half of the test.
    EXPECT_EQ(tapped.size(), 1);
}

TEST_F(PlanView, TheSingleTapWaitsForASecond)
{
    twoTables();
    host->show();
    view->setTapDelay(150);
    click(centreOf(0));
    // Checked right after the click: the tap is held back while a second click could still turn it
    // into a double click.
    EXPECT_TRUE(tapped.isEmpty());
    // Five seconds is only the upper limit for a slow machine; the wait ends as soon as the tap
    // arrives.
    EXPECT_TRUE(waitUntil([&] { return !tapped.isEmpty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(tapped, QStringList{QStringLiteral("a")});
}

TEST_F(PlanView, ThePlanIsNeverMirrored)
{
    twoTables();
    const QRectF leftToRight = view->tableBox(0);
    host->setLayoutDirection(Qt::RightToLeft);
    language->set(QStringLiteral("ar"));
    // Resizing to the size it already has would change nothing, so the detour by one pixel has the
    // plan laid out again before its box is compared.
    view->resize(721, 800);
    view->resize(720, 800);
    EXPECT_EQ(view->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(view->tableBox(0), leftToRight);
}

TEST_F(PlanView, TheTablesTextsFollowTheLanguage)
{
    twoTables();
    host->show();
    EXPECT_EQ(view->tableShape(0).textLines().at(1).text, QStringLiteral("Seats: 4"));
    // No items are set again: the shape must build its texts from the language in force when it is
    // asked.
    language->set(QStringLiteral("ru"));
    EXPECT_EQ(view->tableShape(0).textLines().at(1).text, QStringLiteral("Мест: 4"));
}

TEST_F(PlanView, BadSizesKindsAndColoursDrawWithoutACrash)
{
    // Width, height and font size exceed the range of a 32-bit integer, about 2.1 billion, so a
    // narrowing conversion on the way to the painter would show up here.
    MenuTable huge = floorTable({"huge", 10, 10, 4'000'000'000LL, 3'000'000'000LL, 33});
    huge.fontSize = 9'000'000'000LL;
    // Negative sides together with two full turns backwards; the next table has no extent at all,
    // which puts a zero where a size might be divided by.
    MenuTable negative = floorTable({"neg", 10, 10, -50, -80, -720, true, -5});
    MenuTable flat = floorTable({"flat", 10, 10, 0, 0, 0, false, 99});
    flat.name = QString();
    const QList<FloorObject> objects = {
        floorObject({"spaceship", "#ZZZZZZ", "??", 10, 10, 100, 100}),
        floorObject({"half", "not a colour", "", 0, 0, 0, 0}),
        floorObject({"circle", "#55555C", nullptr, -100, -100, -10, 5}),
        floorObject({"rect", "#7DD3FC", nullptr, 0, 0, 1, 900000000}),
        floorObject({"rect", "#C9A27A", nullptr, 5, 5, 2, 2}),
        floorObject({"label", nullptr, "X", 0, 0, 5, 5, 123456789}),
    };
    // The third round has no tables, so the odd objects alone determine the bounds.
    for (const QList<MenuTable> &tables :
         {QList<MenuTable>{huge}, QList<MenuTable>{negative, flat}, QList<MenuTable>{}}) {
        view->setItems(tables, objects);
        // The fields have the wrong type or an extreme value: a total near the largest double, a
        // guest count as text and an opening time as a number. In the rounds without the table the
        // row matches nothing.
        view->setLive({{QStringLiteral("neg"),
                        summaryRow(R"({"total":1e308,"guestCount":"x","openedAt":12})")}},
                      {});
        view->resize(640, 480);
        // The two ends of the zoom range, where sizes in pixels are smallest and largest.
        for (const double zoom : {1.0, 6.0}) {
            view->zoomTo(zoom);
            QImage frame(640, 480, QImage::Format_ARGB32_Premultiplied);
            frame.fill(Qt::black);
            // Declared after the image, so the painter is destroyed first; a painter must not
            // outlive the image it paints on.
            QPainter p(&frame);
            view->paintPlan(p, frame.rect());
        }
    }
    // There is no value to compare: getting here without a crash is the result.
    SUCCEED();
}

TEST(FloorToast, ShowsOnTheGivenHostWithItsKindAndAction)
{
    QWidget window;
    window.resize(800, 600);
    ToastHost *host = ToastHost::install(&window);
    showFloorToast(host, QStringLiteral("Saved"));
    ASSERT_NE(host->current(), nullptr);
    EXPECT_EQ(host->current()->kind(), ToastKind::success);
    EXPECT_FALSE(host->current()->hasAction());
    bool acted = false;
    // A second message while the first is showing: current() must then be the new toast, with its
    // own kind, text and action.
    showFloorToast(host,
                   QStringLiteral("Failed"),
                   {.error = true, .actionLabel = QStringLiteral("Undo"), .onAction = [&] {
                        acted = true;
                    }});
    ASSERT_NE(host->current(), nullptr);
    EXPECT_EQ(host->current()->kind(), ToastKind::error);
    EXPECT_EQ(host->current()->message(), QStringLiteral("Failed"));
    ASSERT_TRUE(host->current()->hasAction());
    showFloorToast(nullptr, QStringLiteral("nowhere")); // no host, nothing shown
}

TEST(FloorToast, TheOfflineMarkFollowsTheLanguage)
{
    QWidget bar;
    TestLanguageScope language(&bar, QStringLiteral("en"));
    // Without a given text the mark uses its own wording, which changes with the language; the
    // mark made further down is given one and shows it as it is.
    auto *mark = new FloorOfflineMark(std::nullopt, &bar);
    EXPECT_EQ(mark->text(), QStringLiteral("Offline"));
    const int english = mark->sizeHint().width();
    language.set(QStringLiteral("ru"));
    EXPECT_EQ(mark->text(), QStringLiteral("Без связи"));
    // The width is compared as well, since a new text in a box measured for the old one would be
    // cut off or leave a gap.
    EXPECT_NE(mark->sizeHint().width(), english);
    auto *given = new FloorOfflineMark(QStringLiteral("Нет сети"), &bar);
    EXPECT_EQ(given->text(), QStringLiteral("Нет сети"));
    // The mark is given its hint for the current text before it is grabbed, as the grab covers the
    // widget's present size.
    mark->resize(mark->sizeHint());
    const QImage image = mark->grab().toImage();
    // Counts pixels close to the mark's colour instead of comparing a whole image, because the
    // edges of shapes and letters are blended differently from system to system.
    EXPECT_GT(colourPixels(image, 0xFFFFD60A, image.rect(), 40), 20);
}

namespace {

// The plan as the view paints it on screen (through its kept picture), and painted afresh
// through a painter moved by whole pixels, which paints every item straight.
QImage shownFrame(const FloorPlanView &view)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    view.paintPlan(p, image.rect());
    return image;
}

QImage freshFrame(const FloorPlanView &view)
{
    // Twice the view's width, so that the view can be painted into the right half and cut out from
    // there. The shift by a whole number of pixels changes the route of the painting but not where
    // lines fall between pixels.
    QImage image(view.width() * 2, view.height(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    p.translate(view.width(), 0);
    view.paintPlan(p, view.rect());
    // The painter is finished before the image is read.
    p.end();
    return image.copy(QRect(QPoint(view.width(), 0), view.size()));
}

} // namespace

// Every way the kept picture of the plan is brought up to date (a press, new live data, the clock
// passing a minute or going back, another language, pans by whole pixels and by fractions, a
// zoom) paints what painting everything afresh shows.
TEST(PlanViewKeptPicture, LaterPaintsMatchAFreshPaint)
{
    QWidget host;
    TestLanguageScope language(&host, QStringLiteral("ru"));
    auto *view = new FloorPlanView(&host);
    const BusyHall hall = busyHall();
    // The view's clock reads this variable through a reference, so a step moves time on by
    // changing it, with no call to the view.
    QDateTime now = hall.now;
    view->setItems(hall.tables, hall.objects);
    view->setLive(hall.rows, hall.reservations);
    view->setUserId(hall.userId);
    view->setCurrency(QStringLiteral("UZS"));
    view->setClock([&now] { return now; });
    view->resize(900, 560);
    view->zoomTo(1.5, QPointF(450, 280));
    // Worked out anew at each call, so a click meets the table under the zoom and pan of that
    // moment.
    auto centreOf = [&](int index) {
        return view->transformation().map(view->tableBox(index).center()).toPoint();
    };
    struct Step
    {
        const char *name;
        std::function<void()> change;
    };
    // The steps run in this order on one view and build on one another: the release ends the
    // press, the pan back undoes the pan before it, and the clock goes back from a minute later.
    // Moving or removing a step changes what the following ones test.
    const Step steps[] = {
        {"nothing",
         [] {
         }},
        {"a press",
         [&] {
             QTest::mousePress(view, Qt::LeftButton, {}, centreOf(2));
         }},
        {"a release",
         [&] {
             QTest::mouseRelease(view, Qt::LeftButton, {}, centreOf(2));
         }},
        {"new live data",
         [&] {
             // A copy, as the hall is shared by the later steps. Without its row the table "mine"
             // turns free, and the empty reservations take the badges away.
             auto rows = hall.rows;
             rows.remove(QStringLiteral("mine"));
             view->setLive(rows, {});
         }},
        {"a minute later",
         [&] {
             // 61 seconds pass into another minute whatever second the clock started at.
             now = now.addSecs(61);
         }},
        {"the clock going back",
         [&] {
             now = now.addSecs(-3600);
         }},
        {"another language",
         [&] {
             language.set(QStringLiteral("en"));
         }},
        {"a pan by whole pixels",
         [&] {
             view->panBy(QPointF(-37, -21));
         }},
        {"a pan back",
         [&] {
             view->panBy(QPointF(37, 21));
         }},
        {"a pan by a fraction",
         [&] {
             view->panBy(QPointF(-10.25, 3.5));
         }},
        {"a zoom",
         [&] {
             view->zoomTo(2.5, QPointF(300, 200));
         }},
        {"the same items again",
         [&] {
             view->setItems(hall.tables, hall.objects);
         }},
        {"dimmed others",
         [&] {
             view->setDimOthers(true);
         }},
    };
    // This paint makes the kept picture, so that even the first step tests an update and not a
    // first paint.
    shownFrame(*view);
    for (const Step &step : steps) {
        step.change();
        const QImage shown = shownFrame(*view);
        // Two blank frames would match perfectly; requiring more than 30 colours proves that the
        // hall was painted.
        EXPECT_GT(distinctColours(shown), 30) << step.name;
        // Gradients may round a level apart, and glyphs cut by the view's left or top edge a
        // little more, where the plan lies elsewhere on the device; a stale or misplaced piece
        // (a table's fill, a chair) differs in thousands of pixels.
        const QImage fresh = freshFrame(*view);
        int differing = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb a = shown.pixel(x, y);
                const QRgb b = fresh.pixel(x, y);
                // A pixel counts when its largest channel difference is above 2: a difference of 2
                // in red adds nothing, one of 3 adds 1.
                differing += std::max({std::abs(qRed(a) - qRed(b)),
                                       std::abs(qGreen(a) - qGreen(b)),
                                       std::abs(qBlue(a) - qBlue(b))})
                             > 2;
            }
        // The view has 900 * 560 = 504,000 pixels, so the limit of 300 is well under a thousandth
        // of them.
        EXPECT_LT(differing, 300) << step.name;
    }
}

// The first paint of a new look makes the kept picture at once, painted in bands of rows on
// several threads; it shows exactly what one thread painting the whole picture shows, at the
// fit, zoomed, and panned by a fraction of a pixel (items and texts cut at the bands' edges).
TEST(PlanViewKeptPicture, TheFirstPaintMakesThePictureInBandsAsInOnePiece)
{
    QWidget host;
    TestLanguageScope language(&host, QStringLiteral("ru"));
    const BusyHall hall = busyHall();
    struct Look
    {
        const char *name;
        double zoom;
        QPointF translation;
    };
    // The translations lie within the pan limits for their zoom: at 2.5 the x range is -1350 to 0
    // and the y range is -840 to 0.
    const Look looks[] = {
        {"the fit", 1, {}},
        {"zoomed", 2, {-300, -200}},
        {"panned by a fraction", 2.5, {-700.4, -333.7}},
    };
    // A new view's first paint with the shapes' kept pieces forgotten, in at most `bands` bands.
    auto firstPaint = [&](const Look &look, int bands, bool *kept = nullptr) {
        // A view of its own for each call, so no picture from an earlier call can be shown again.
        // It is destroyed at the end of the call and leaves the host's children by itself.
        FloorPlanView view(&host);
        view.setItems(hall.tables, hall.objects);
        view.setLive(hall.rows, hall.reservations);
        view.setUserId(hall.userId);
        // A fixed time keeps the minutes in the tables' texts equal in the two images that are
        // compared.
        view.setClock([&hall] { return hall.now; });
        view.resize(900, 560);
        view.setTransformation(look.zoom, look.translation);
        FloorPlanView::setMaxPaintBands(bands);
        // These pieces outlive a view; without dropping them the second call would reuse what the
        // first one painted and the comparison would prove less.
        dropShapeCaches();
        const QImage first = shownFrame(view);
        if (kept)
            *kept = view.hasKeptPicture() && shownFrame(view) == first;
        return first;
    };
    for (const Look &look : looks) {
        bool kept = false;
        const QImage banded = firstPaint(look, 4, &kept);
        EXPECT_TRUE(kept) << look.name;
        EXPECT_GT(distinctColours(banded), 30) << look.name;
        const QImage whole = firstPaint(look, 1);
        // No tolerance here, unlike the comparison with a fresh paint: both images have the plan
        // at the same place on the device, so a single differing pixel means a visible seam or a
        // cut item.
        int differing = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x)
                differing += whole.pixel(x, y) != banded.pixel(x, y);
        EXPECT_EQ(differing, 0) << look.name;
    }
    // The number of bands is a static setting that outlasts the views, and the last call left it
    // at 1; tests that run later would otherwise paint in one piece.
    FloorPlanView::setMaxPaintBands(4);
}
