// The floor plan's pure routines: halls, bounds with rotation, colour texts, decor styles and
// layers, table states and colours.

#include "floor_plan.h"

#include "floor/floor_fixture.h"

#include "api_json.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tovu;

namespace {

// Checks the plan's free functions with literal inputs and no widget, so a failure here points at
// the rules themselves and not at painting or events. The small builders make a table or an object
// that differs in its zone alone, which is what the hall tests read. The larger rule sets are
// tables of cases run in a loop, with the case's name, step or row in the failure message.
// Rectangles and turned points are compared within a small tolerance, colours and styles exactly.
MenuTable table(const char *zone)
{
    return test::unplacedTable("t", zone);
}

// The position and the 100 by 100 size are fillers: the hall tests depend on the zone alone, and a
// null zone stands for an object that names no hall.
FloorObject object(const char *zone)
{
    return test::floorObject({"rect", nullptr, nullptr, 0, 0, 100, 100, 0, zone});
}

const QString Main = QStringLiteral("Main");
const QString Terrace = QStringLiteral("Terrace");

// Rotation goes through sines and cosines, so the edges come out a rounding error away from whole
// numbers; an exact comparison would fail on correct results.
void expectRect(const QRectF &actual, const QRectF &expected, const char *what)
{
    EXPECT_NEAR(actual.left(), expected.left(), 1e-9) << what;
    EXPECT_NEAR(actual.top(), expected.top(), 1e-9) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9) << what;
}

} // namespace

TEST(FloorHalls, KeysFollowFirstAppearanceTablesBeforeObjects)
{
    // The tables give Main and then the default hall, whose key is the empty string; the second
    // Main adds nothing. Of the objects, Terrace comes last and the one without a zone adds no
    // key, as the default hall is already listed.
    EXPECT_EQ(hallKeys({table("Main"), table(nullptr), table("Main")},
                       {object("Terrace"), object(nullptr)}),
              (QStringList{Main, QString(), Terrace}));
    EXPECT_TRUE(hallKeys({}, {}).isEmpty());
}

TEST(FloorHalls, AnObjectWithoutZoneShowsInTheDefaultAndTheFirstHall)
{
    // Main comes first and the default hall second, so the two places where a loose object may
    // show are different halls here.
    const QStringList halls{Main, QString()};
    const FloorObject loose = object(nullptr);
    EXPECT_TRUE(objectInHall(loose, Main, halls));
    EXPECT_TRUE(objectInHall(loose, QString(), halls));
    // Terrace is neither the first hall nor the default one, so the fallback does not reach it.
    EXPECT_FALSE(objectInHall(loose, Terrace, halls));
    const FloorObject terrace = object("Terrace");
    EXPECT_TRUE(objectInHall(terrace, Terrace, halls));
    EXPECT_FALSE(objectInHall(terrace, Main, halls));
    EXPECT_FALSE(objectInHall(terrace, QString(), halls));
    // Without halls the fallback is the default hall alone.
    EXPECT_TRUE(objectInHall(loose, QString(), {}));
    // Tables have no fallback.
    EXPECT_FALSE(tableInHall(table(nullptr), Main));
    EXPECT_TRUE(tableInHall(table(nullptr), QString()));
}

TEST(FloorBounds, PlanBoundsExamples)
{
    struct Case
    {
        const char *name;
        QList<QRectF> rects;
        QRectF expected;
    };
    // The expected rectangles are the union of the inputs widened by 30 on each side, with left
    // and top held at 0. Near the origin, 10 - 30 would be -20 and becomes 0, while the right edge
    // is 110 + 30 = 140. Right and bottom have no such limit: 2000 + 30 gives 2030. An empty list
    // gives the 1000 by 700 canvas.
    const Case cases[] = {
        {"near the origin",
         {QRectF(QPointF(10, 20), QPointF(110, 120))},
         QRectF(QPointF(0, 0), QPointF(140, 150))},
        {"further in",
         {QRectF(QPointF(500, 400), QPointF(600, 450))},
         QRectF(QPointF(470, 370), QPointF(630, 480))},
        {"nothing", {}, QRectF(0, 0, 1000, 700)},
        {"two, beyond the canvas",
         {QRectF(100, 50, 10, 10), QRectF(1900, 900, 100, 100)},
         QRectF(QPointF(70, 20), QPointF(2030, 1030))},
    };
    for (const Case &c : cases)
        expectRect(planBounds(c.rects), c.expected, c.name);
}

TEST(FloorBounds, RotatedBoundsKeepTheCentre)
{
    const QRectF bar(0, 0, 100, 20); // centred at (50, 10)
    // Without a turn the rectangle must come back exactly, with no rounding from trigonometry.
    EXPECT_EQ(rotatedBounds(bar, 0), bar);
    // Width and height swap about the centre (50, 10): left is 50 - 10 = 40 and top is 10 - 50 =
    // -40. The top may be negative, as the limit at 0 belongs to planBounds.
    expectRect(rotatedBounds(bar, 90), QRectF(40, -40, 20, 100), "90 degrees");
    // At 45 degrees both sides of the box become (100 + 20) * cos 45°, about 84.85, so the bounds
    // are a square around the same centre.
    const double side = 120 * std::cos(M_PI / 4);
    EXPECT_NEAR(side, 84.85, 0.01);
    expectRect(
        rotatedBounds(bar, 45), QRectF(50 - side / 2, 10 - side / 2, side, side), "45 degrees");
    expectRect(rotatedBounds(bar, -90), QRectF(40, -40, 20, 100), "-90 degrees");
}

TEST(FloorBounds, RotatedOnPlanTurnsAboutTheCentre)
{
    const QRectF box(10, 10, 100, 20);
    // No rotation gives the identity itself, not a pair of translations that cancel out.
    EXPECT_TRUE(rotatedOnPlan(0, box).isIdentity());
    const QTransform t = rotatedOnPlan(90, box);
    const QPointF centre = t.map(box.center());
    EXPECT_NEAR(centre.x(), box.center().x(), 1e-9);
    EXPECT_NEAR(centre.y(), box.center().y(), 1e-9);
    // Clockwise on screen: the right end goes down.
    const QPointF right = t.map(QPointF(box.right(), box.center().y()));
    // The right end starts at (110, 20), 50 to the right of the centre (60, 20), and lands at (60,
    // 70). Larger y is lower on the screen, so this is a clockwise turn.
    EXPECT_NEAR(right.x(), box.center().x(), 1e-9);
    EXPECT_NEAR(right.y(), box.center().y() + 50, 1e-9);
}

TEST(FloorColors, ParseHexTakesOnlyHashAndSixDigits)
{
    const QColor blue = QColor::fromRgba(0xFF0B5CAD);
    EXPECT_EQ(parseHex(QStringLiteral("#0b5cad")), blue);
    EXPECT_EQ(parseHex(QStringLiteral("#0B5CAD")), blue);
    EXPECT_EQ(parseHex(QStringLiteral("#0B5CAD"))->alpha(), 255);
    // One text for each way to miss the form: no hash, five digits, seven digits, a space before
    // or after, a trailing newline, a letter outside A to F, nothing, and the hash alone. The
    // newline case catches a pattern whose end anchor also matches just before a final line break.
    for (const char *refused :
         {"0B5CAD", "#0B5CA", "#0B5CAD0", " #0B5CAD", "#0B5CAD ", "#0B5CAD\n", "#0G5CAD", "", "#"})
        EXPECT_FALSE(parseHex(QString::fromUtf8(refused)).has_value()) << '"' << refused << '"';
    EXPECT_FALSE(parseHex(std::nullopt).has_value());
}

TEST(FloorDecor, EachStepOfTheStyleRule)
{
    // The step number only labels failures. A null colour or label leaves the object's field
    // unset, which differs from an empty text.
    struct Case
    {
        int step;
        const char *kind;
        const char *color; // null: none
        const char *label; // null: none
        qint64 w, h;
        DecorStyle expected;
        int layer;
    };
    // Several rows sit on either side of a limit. A plain circle is a column at 80 wide and solid
    // at 81; a 12 by 36 rect is a wall, its length three times its thickness, and 12 by 35 is not.
    // The grey #55555C counts like no colour, in either letter case, and an empty label like no
    // label. The order matters too: a 300 by 12 rect in another colour is a zone before its wall
    // shape is considered.
    const Case cases[] = {
        {1, "image", "#2F855A", nullptr, 100, 100, DecorStyle::image, 0},
        {2, "label", "#7DD3FC", "Hall", 100, 40, DecorStyle::label, 5},
        {3, "circle", "#2f855a", nullptr, 40, 40, DecorStyle::plant, 2},
        {4, "circle", "#6D28D9", nullptr, 40, 40, DecorStyle::zone, 1},
        {5, "circle", nullptr, nullptr, 80, 80, DecorStyle::column, 2},
        {5, "circle", "#55555c", "", 40, 40, DecorStyle::column, 2},
        {6, "circle", nullptr, nullptr, 81, 40, DecorStyle::solid, 2},
        {6, "circle", nullptr, "Pillar", 40, 40, DecorStyle::solid, 2},
        {7, "half", "#6D28D9", nullptr, 100, 50, DecorStyle::zone, 1},
        {8, "half", nullptr, nullptr, 100, 50, DecorStyle::solid, 2},
        {8, "half", "#55555C", nullptr, 100, 50, DecorStyle::solid, 2},
        {9, "rect", "#7dd3fc", nullptr, 300, 300, DecorStyle::window, 4},
        {10, "rect", "#C9A27A", nullptr, 80, 10, DecorStyle::door, 4},
        {11, "rect", "#8b5e3c", nullptr, 60, 300, DecorStyle::bar, 2},
        {12, "rect", "#123456", nullptr, 300, 12, DecorStyle::zone, 1},
        {12, "rect", "not a colour", nullptr, 300, 12, DecorStyle::zone, 1},
        {13, "rect", "#55555c", nullptr, 300, 12, DecorStyle::wall, 3},
        {13, "rect", nullptr, nullptr, 12, 36, DecorStyle::wall, 3},
        {14, "rect", "#55555c", nullptr, 300, 120, DecorStyle::solid, 2},
        {14, "rect", nullptr, nullptr, 12, 35, DecorStyle::solid, 2},
        {14, "sofa", nullptr, nullptr, 100, 100, DecorStyle::solid, 2},
        // Colours are compared after upper-casing, untrimmed.
        {12, "rect", " #7DD3FC", nullptr, 300, 300, DecorStyle::zone, 1},
    };
    for (const Case &c : cases) {
        FloorObject o;
        o.kind = QString::fromUtf8(c.kind);
        if (c.color)
            o.color = QString::fromUtf8(c.color);
        if (c.label)
            o.label = QString::fromUtf8(c.label);
        o.width = c.w;
        o.height = c.h;
        EXPECT_EQ(decorStyleOf(o), c.expected)
            << "step " << c.step << ' ' << c.kind << ' ' << (c.color ? c.color : "-") << ' ' << c.w
            << 'x' << c.h;
        EXPECT_EQ(decorLayer(o), c.layer) << "step " << c.step;
    }
}

TEST(FloorTables, StatePrecedence)
{
    // The lambda returns the object by value, so it outlives the temporary that the parser
    // returned.
    auto row = [](const char *text) {
        return json::parse(text).as_object();
    };
    const QString me = QStringLiteral("u-me");
    struct Case
    {
        const char *row; // null: no row
        TableState expected;
    };
    // Rows combine several signals to show which one wins: a requested bill beats late, and late
    // or ready beats another waiter's id. A null billRequestedAt counts as not requested. A
    // missing or null waiterId makes the table mine, while an id of the wrong type, 7, cannot
    // match the user and gives others.
    const Case cases[] = {
        {nullptr, TableState::free},
        {R"({"billRequestedAt":"2026-01-01T10:00:00Z","prepState":"late","waiterId":"u-other"})",
         TableState::precheck},
        {R"({"billRequestedAt":null,"prepState":"late","waiterId":"u-other"})", TableState::late},
        {R"({"prepState":"ready","waiterId":"u-other"})", TableState::ready},
        {R"({"prepState":"normal","waiterId":"u-me"})", TableState::mine},
        {R"({"prepState":"normal","waiterId":"u-other"})", TableState::others},
        {R"({"waiterId":null})", TableState::mine},
        {R"({})", TableState::mine},
        {R"({"waiterId":7})", TableState::others},
    };
    for (const Case &c : cases) {
        // The optional keeps the parsed row alive during the call, which takes a pointer; a null
        // pointer means that the table has no row at all.
        std::optional<boost::json::object> r;
        if (c.row)
            r = row(c.row);
        EXPECT_EQ(tableStateOf(r ? &*r : nullptr, me), c.expected) << (c.row ? c.row : "no row");
    }
}

TEST(FloorTables, ColoursByState)
{
    // Mine, others, ready and late share these colours, so a change to this one value is a change
    // to four states.
    const TableColors busy{QColor::fromRgba(0xFF3B9BFF), QColor::fromRgba(0xFF0B5CAD), Qt::white};
    struct Case
    {
        TableState state;
        TableColors colors;
    };
    const Case cases[] = {
        {TableState::free,
         {QColor::fromRgba(0xFFBDBDC4),
          QColor::fromRgba(0xFFF4F4F6),
          QColor::fromRgba(0xFF1C1C1E)}},
        {TableState::mine, busy},
        {TableState::others, busy},
        {TableState::ready, busy},
        {TableState::late, busy},
        {TableState::precheck,
         {QColor::fromRgba(0xFFFF6B60), QColor::fromRgba(0xFFB3261E), Qt::white}},
    };
    for (const Case &c : cases) {
        const TableColors got = tableColors(c.state);
        EXPECT_EQ(got.border, c.colors.border) << int(c.state);
        EXPECT_EQ(got.fill, c.colors.fill) << int(c.state);
        EXPECT_EQ(got.ink, c.colors.ink) << int(c.state);
    }
}
