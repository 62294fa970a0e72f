// The painted shapes' rules: chairs per side and around, text sizes, label quarter turns, the
// wall's hidden word, the booking badge, the grid and the window's posts.

#include "floor_shapes.h"

#include "api_json.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <numbers>

using namespace tovu;

namespace {

// Checks the floor's painting rules mostly as plain numbers: each test fills a shape or calls a
// free function and compares the returned places, sizes, texts or colours, with no widget
// involved. Only two checks paint, into a QImage, to tell a flat fill from a gradient and to see
// whether grid lines appear. Chair layouts are reduced to a count per side through sidesOf, so the
// tables of cases stay readable, while exact places and angles have tests of their own.
constexpr double Pi = std::numbers::pi;

struct Sides
{
    int top = 0, bottom = 0, left = 0, right = 0;
    // Lets EXPECT_EQ compare two layouts as a whole; the stream operator below prints them when
    // they differ.
    bool operator==(const Sides &) const = default;
};

// Which side of the box each chair sits on, by where its point lies.
Sides sidesOf(const QList<ChairSpot> &chairs, const QSizeF &box)
{
    // The y tests come first, so a point beyond a corner would count as top or bottom. A point
    // inside the box or on its edge counts nowhere, and the four counts then add up to less than
    // the number of chairs.
    Sides s;
    for (const ChairSpot &c : chairs) {
        if (c.point.y() < 0)
            ++s.top;
        else if (c.point.y() > box.height())
            ++s.bottom;
        else if (c.point.x() < 0)
            ++s.left;
        else if (c.point.x() > box.width())
            ++s.right;
    }
    return s;
}

std::ostream &operator<<(std::ostream &os, const Sides &s)
{
    return os << "top " << s.top << " bottom " << s.bottom << " left " << s.left << " right "
              << s.right;
}

} // namespace

TEST(FloorChairs, RectangularTablesBySeatCount)
{
    struct Case
    {
        qint64 seats;
        QSizeF box;
        Sides expected;
    };
    const QSizeF box(100, 80);
    // Up to the seats given here, a longer box changes the split: 4 seats on 100 × 80 go one to a
    // side, but on 160 × 80 they go two and two along the long sides. An odd chair goes to the
    // first long side, as with 3 seats, or to an end, as with 5.
    const Case cases[] = {
        {4, box, {1, 1, 1, 1}},
        {6, box, {3, 3, 0, 0}},
        {5, box, {2, 2, 0, 1}},
        {8, box, {3, 3, 1, 1}},
        {3, box, {2, 1, 0, 0}},
        {1, box, {1, 0, 0, 0}},
        {16, box, {7, 7, 1, 1}},
        {4, QSizeF(160, 80), {2, 2, 0, 0}},
        // A vertical table: the first long side is the right one, the first end the bottom.
        {5, QSizeF(80, 100), {0, 1, 2, 2}},
    };
    for (const Case &c : cases) {
        // The size is checked apart from the sides, so a chair that lands inside the box shows up
        // as a wrong side count and not as a missing chair.
        const QList<ChairSpot> chairs = chairSpots(c.seats, false, c.box, 1);
        EXPECT_EQ(chairs.size(), c.seats)
            << c.seats << " at " << c.box.width() << 'x' << c.box.height();
        EXPECT_EQ(sidesOf(chairs, c.box), c.expected)
            << c.seats << " at " << c.box.width() << 'x' << c.box.height();
    }
}

TEST(FloorChairs, PlacementAnglesAndWidths)
{
    // Three on top of a 100-wide table: at the middles of thirds, facing up, 0.7 × 100 / 3 wide.
    const QList<ChairSpot> chairs = chairSpots(6, false, QSizeF(100, 80), 1);
    // An assert and not an expect, because the lines below index the list and would read past its
    // end if it were shorter.
    ASSERT_EQ(chairs.size(), 6);
    EXPECT_NEAR(chairs[0].point.x(), 100.0 / 6, 1e-9);
    // The box's centre is at y 40, so the chair's point lies 48.5 above it, at -8.5: half the
    // height, then 3, then 5.5.
    EXPECT_NEAR(chairs[0].point.y(), 40 - (40 + 3 + 5.5), 1e-9);
    EXPECT_DOUBLE_EQ(chairs[0].angle, 0);
    EXPECT_NEAR(chairs[0].width, 0.7 * 100 / 3, 1e-9);
    // Index 3 is the first chair of the bottom side, after the three on top, and it faces the
    // opposite way.
    EXPECT_DOUBLE_EQ(chairs[3].angle, Pi);
    // One per side is capped at the widest chair.
    EXPECT_DOUBLE_EQ(chairSpots(4, false, QSizeF(100, 80), 2)[0].width, 52);
}

TEST(FloorChairs, RoundTablesSeatClockwiseFromTheTopAndStopAtSixteen)
{
    const QList<ChairSpot> four = chairSpots(4, true, QSizeF(90, 90), 1);
    ASSERT_EQ(four.size(), 4);
    // Half of 90 plus the same 3 and 5.5 as at a rectangular table gives 53.5, so the first
    // chair's point is at (45, -8.5).
    const double r = 45 + 3 + 5.5;
    const QPointF expected[] = {{45, 45 - r}, {45 + r, 45}, {45, 45 + r}, {45 - r, 45}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(four[i].point.x(), expected[i].x(), 1e-9) << i;
        EXPECT_NEAR(four[i].point.y(), expected[i].y(), 1e-9) << i;
        EXPECT_NEAR(four[i].angle, i * Pi / 2, 1e-9) << i;
    }
    // Zero or negative seats give an empty list rather than an error.
    for (const qint64 seats : {0LL, -3LL})
        EXPECT_TRUE(chairSpots(seats, true, QSizeF(90, 90), 1).isEmpty()) << seats;
    // The limit of 16 holds for both shapes: 20 seats still give 16 chairs.
    EXPECT_EQ(chairSpots(20, true, QSizeF(90, 90), 1).size(), 16);
    EXPECT_EQ(chairSpots(20, false, QSizeF(90, 90), 1).size(), 16);
}

TEST(FloorTableShapes, FontAndIconSizes)
{
    FloorTableShape shape;
    shape.table.fontSize = 30;
    shape.scale = 0.5;
    EXPECT_DOUBLE_EQ(shape.fontSize(), 15);
    EXPECT_DOUBLE_EQ(shape.textLines().first().px, 15);
    shape.table.fontSize.reset();
    // With no size of its own the table falls back to 22, and the icon is 0.7 of that, 15.4. At
    // scale 0.25 the same ratio would give 3.85, so the 12 expected below is the icon's lower
    // limit.
    shape.scale = 1;
    EXPECT_DOUBLE_EQ(shape.fontSize(), 22);
    EXPECT_NEAR(shape.stateIconSize(), 15.4, 1e-9);
    shape.scale = 0.25;
    EXPECT_DOUBLE_EQ(shape.stateIconSize(), 12);
}

TEST(FloorTableShapes, TextsOfAFreeAndABusyTable)
{
    FloorTableShape shape;
    shape.table.name = QStringLiteral("T4");
    shape.table.seats = 6;
    shape.language = QStringLiteral("en");
    QStringList texts;
    for (const ShapeTextLine &l : shape.textLines())
        texts << l.text;
    EXPECT_EQ(texts, (QStringList{QStringLiteral("T4"), QStringLiteral("Seats: 6")}));

    const boost::json::object row
        = json::parse(
              R"({"total":4500049.6,"guestCount":3,"openedAt":"2026-03-01T10:00:00Z","waiterName":"Aziz"})")
              .as_object();
    // The shape keeps a pointer to the row, so the JSON object must outlive each call that reads
    // it.
    shape.row = &row;
    shape.state = TableState::mine;
    shape.currency = QStringLiteral("UZS");
    // 42 minutes and 59 seconds after opening reads as 42 min: started minutes are cut off, not
    // rounded up.
    shape.now = QDateTime::fromString(QStringLiteral("2026-03-01T10:42:59Z"), Qt::ISODate);
    texts.clear();
    for (const ShapeTextLine &l : shape.textLines())
        texts << l.text;
    EXPECT_EQ(
        texts,
        (QStringList{QStringLiteral("T4"),
                     QStringLiteral("45 001 UZS"), // 4 500 050 minor units, rounded to whole units
                     QStringLiteral("Guests: 3 · 42 min"),
                     QStringLiteral("Aziz")}));

    // What cannot be read is left out, never fatal.
    const boost::json::object odd
        = json::parse(R"({"total":"lots","guestCount":null,"openedAt":"yesterday"})").as_object();
    // The total and the guests line keep their places as empty strings, while the waiter's line is
    // gone because this row has no waiterName. Code that finds a line by its position depends on
    // this difference.
    shape.row = &odd;
    texts.clear();
    for (const ShapeTextLine &l : shape.textLines())
        texts << l.text;
    EXPECT_EQ(texts, (QStringList{QStringLiteral("T4"), QString(), QString()}));
}

TEST(FloorTableShapes, PressedAndSelectedLooks)
{
    FloorTableShape shape;
    shape.pressed = true;
    const QColor pressed = shape.fillColor();
    // White at 0x26 (38 of 255) over the fill: red goes from 244 to 244 + 11 × 38 / 255, about
    // 245.6, which rounds to 246.
    EXPECT_EQ(pressed.red(), qRound(0xF4 + (255 - 0xF4) * 0x26 / 255.0));
    EXPECT_EQ(pressed.blue(), qRound(0xF6 + (255 - 0xF6) * 0x26 / 255.0));
    for (const TableState state : {TableState::free, TableState::others, TableState::precheck}) {
        shape.state = state;
        // The selection's colour and width win over each of these states; pressed is still set
        // from above and doesn't change them.
        shape.selected = true;
        EXPECT_EQ(shape.borderColor(), QColor::fromRgba(0xFF0A84FF));
        EXPECT_DOUBLE_EQ(shape.borderWidth(), 3);
    }
    // A pressed free table paints the flat lightened fill, not the gradient.
    QImage img(120, 120, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    FloorTableShape free;
    free.pressed = true;
    free.table.seats = 0;
    {
        QPainter p(&img);
        free.paint(p, QRectF(10, 10, 100, 100));
    }
    // Both samples lie in one column, 10 pixels inside the top and bottom edges, so a gradient
    // running down the table would make them differ.
    EXPECT_EQ(img.pixelColor(30, 20).rgb(), img.pixelColor(30, 100).rgb());
}

TEST(FloorBadges, TextAndColour)
{
    TableReservation r;
    r.startsAt = QDateTime(QDate(2026, 3, 1), QTime(19, 5));
    r.kind = QStringLiteral("hold");
    EXPECT_EQ(reservationBadgeText(r), QStringLiteral("R 19:05"));
    r.kind = QStringLiteral("banquet");
    EXPECT_EQ(reservationBadgeText(r), QStringLiteral("B 19:05"));
    const QColor red = QColor::fromRgba(0xFFFF453A);
    const QColor yellow = QColor::fromRgba(0xFFFFD60A);
    // One minute past the start turns the badge red and one minute before it is still yellow; the
    // exact start is left untested.
    EXPECT_EQ(reservationBadgeColor(r, r.startsAt.addSecs(60)), red);
    EXPECT_EQ(reservationBadgeColor(r, r.startsAt.addSecs(-60)), yellow);
    // The text never gets smaller than 11 pixels.
    EXPECT_GE(reservationBadgeSize(r, 0.1).height(), 11);
}

TEST(FloorDecorShapes, LabelQuarterTurns)
{
    struct Case
    {
        qint64 w, h, rotation;
        std::optional<qint64> textRotation;
        int turns;
    };
    // The expected turns fit one rule: take textRotation, or 270 degrees for a tall box and 0 for
    // a wide one, then add a half turn if the text would end upside down with the object's
    // rotation. For 90 on an object turned 120 the sum is 210, so 1 turn becomes 3. A sum of
    // exactly 90 or 270 is left alone, and 45, not being a quarter, gives 0.
    const Case cases[] = {
        {40, 200, 0, std::nullopt, 3},
        {40, 200, 180, std::nullopt, 3},
        {200, 40, 0, std::nullopt, 0},
        {200, 40, 180, std::nullopt, 2},
        {200, 40, 0, 90, 1},
        {200, 40, 120, 90, 3},
        {200, 40, -90, std::nullopt, 0},
        {200, 40, 0, 45, 0},
    };
    for (const Case &c : cases) {
        FloorObjectShape shape;
        shape.object.kind = QStringLiteral("label");
        shape.object.width = c.w;
        shape.object.height = c.h;
        shape.object.rotation = c.rotation;
        shape.object.textRotation = c.textRotation;
        EXPECT_EQ(shape.labelQuarterTurns(), c.turns)
            << c.w << 'x' << c.h << " turned " << c.rotation;
    }
}

TEST(FloorDecorShapes, WhichLabelsShow)
{
    struct Case
    {
        const char *kind;
        const char *color;
        const char *label;
        qint64 w, h;
        bool shown;
    };
    // The wall's word is compared whole, trimmed and without regard to case, so "Kitchen wall"
    // still shows. For window, door and plant the colour and shape decide, and their labels stay
    // hidden whatever they say.
    const Case cases[] = {
        {"rect", "#55555C", "  wall ", 300, 12, false},
        {"rect", "#55555C", "СТЕНА", 300, 12, false},
        {"rect", "#55555C", "Devor", 300, 12, false},
        {"rect", "#55555C", "Kitchen wall", 300, 12, true},
        {"rect", "#7DD3FC", "Window", 300, 12, false},
        {"rect", "#C9A27A", "Door", 80, 12, false},
        {"circle", "#2F855A", "Fern", 40, 40, false},
        {"rect", "#8B5E3C", "Bar", 60, 300, true},
        {"rect", "#6D28D9", "VIP", 200, 100, true},
        {"rect", "#6D28D9", "", 200, 100, false},
        {"label", nullptr, "Terrace", 200, 40, true},
    };
    for (const Case &c : cases) {
        FloorObjectShape shape;
        shape.object.kind = QString::fromUtf8(c.kind);
        if (c.color)
            shape.object.color = QString::fromUtf8(c.color);
        shape.object.label = QString::fromUtf8(c.label);
        shape.object.width = c.w;
        shape.object.height = c.h;
        EXPECT_EQ(shape.showsLabel(), c.shown) << c.label;
    }
}

TEST(FloorDecorShapes, GridAndWindowPosts)
{
    EXPECT_FALSE(planGridStep(0.14).has_value());
    ASSERT_TRUE(planGridStep(0.15).has_value());
    // 0.15 is the first scale tested that has a grid, and its step of 6 pixels stands for 40 plan
    // units.
    EXPECT_DOUBLE_EQ(*planGridStep(0.15), 6);
    // The post is a sixth of the longer side with a limit of 4 at this scale: 160 / 6 would be
    // 26.7 and is cut to 4, while 20 / 6 stays 3.33 whichever way the window runs.
    EXPECT_DOUBLE_EQ(windowPostLength(QSizeF(160, 12), 1), 4);
    EXPECT_NEAR(windowPostLength(QSizeF(20, 12), 1), 20.0 / 6, 1e-9);
    EXPECT_NEAR(windowPostLength(QSizeF(12, 20), 1), 20.0 / 6, 1e-9);

    // The grid shows as lines of its own colour at 0.15 and not at 0.14.
    auto gridPixels = [](double scale) {
        QImage img(400, 300, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::black);
        QPainter p(&img);
        paintPlanFloor(p, QRectF(0, 0, 400, 300), scale);
        // The painter is ended before the pixels are read, so its drawing is complete in the
        // image.
        p.end();
        int n = 0;
        // One row is scanned for exact matches. At a 6-pixel step, 400 pixels have room for about
        // 66 upright lines, well over the 20 asked for.
        for (int x = 0; x < 400; ++x)
            n += img.pixel(x, 150) == QColor::fromRgba(0xFF29292F).rgb();
        return n;
    };
    EXPECT_EQ(gridPixels(0.14), 0);
    EXPECT_GT(gridPixels(0.15), 20);
}
