// Renders a busy hall (every table state, a booking badge and every decor style) in Russian and
// in Arabic to build/test-artifacts, and checks what a person must see on it.

#include "floor/floor_fixture.h"

#include "floor_plan_view.h"
#include "i18n.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>

using namespace tovu;
using namespace tovu::test;

namespace {

// Feeds a fixed hall into a FloorPlanView, grabs it once as an image and counts pixels near
// expected colours inside areas worked out from the view's own geometry. Tables are located
// through shown and decor through objectArea, and both end in the view's transformation. Items,
// live rows, user and clock are set and events processed before the grab, because later checks
// read only that image. The parameter is the language, which also sets the layout direction.
class BusyHallRender : public ::testing::TestWithParam<const char *>
{
};

QRectF shown(const FloorPlanView &view, int index)
{
    return view.transformation().mapRect(
        rotatedBounds(view.tableBox(index), view.placedTables()[index].rotation));
}

} // namespace

TEST_P(BusyHallRender, EveryStateBadgeAndDecorStyleShows)
{
    const QString language = QString::fromUtf8(GetParam());
    QWidget host;
    host.setLayoutDirection(layoutDirectionFor(language));
    TestLanguageScope scope(&host, language);
    host.resize(1100, 640);
    auto *view = new FloorPlanView(&host);
    const BusyHall hall = busyHall();
    view->setItems(hall.tables, hall.objects);
    view->setLive(hall.rows, hall.reservations);
    view->setUserId(hall.userId);
    view->setCurrency(QStringLiteral("UZS"));
    // The clock is frozen at the hall's own time, so the late and booked looks don't depend on
    // when the test runs.
    view->setClock([now = hall.now] { return now; });
    view->resize(host.size());
    host.show();
    QApplication::processEvents();

    const QImage image = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString path
        = artifactsDir() + QStringLiteral("/floor_busy_hall_") + language + QStringLiteral(".png");
    // Saved before the pixel checks, so the picture is there to look at when one of them fails.
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    EXPECT_GT(distinctColours(image), 40);

    for (int i = 0; i < view->placedTables().size(); ++i) {
        const QString id = view->placedTables()[i].id;
        const QRectF box = shown(*view, i);
        const FloorTableShape shape = view->tableShape(i);
        // The table's fill and its ink (the texts) both show inside its box.
        const QRgb fill = shape.state == TableState::free ? 0xFFF0F0F2 : shape.fillColor().rgb();
        // A sixth of the area is enough because text and border share the box: one of 60 × 60
        // needs more than 600 matching pixels.
        EXPECT_GT(colourPixels(image, fill, box, 14), int(box.width() * box.height() / 6))
            << id.toStdString();
        const QRgb ink = tableColors(shape.state).ink.rgb();
        EXPECT_GT(colourPixels(image, ink, box, 40), 25) << id.toStdString() << " shows no text";
    }
    auto boxOf = [&](const char *id) {
        for (int i = 0; i < view->placedTables().size(); ++i)
            if (view->placedTables()[i].id == QLatin1String(id))
                return shown(*view, i);
        // An unknown id gives a null rectangle with no pixels to count, so the ids below must
        // exist in the hall.
        return QRectF();
    };
    EXPECT_GT(colourPixels(image, 0xFFFFD60A, boxOf("booked"), 20), 40) << "the booking badge";
    EXPECT_EQ(colourPixels(image, 0xFFFFD60A, boxOf("mine"), 20), 0) << "no badge on a busy table";
    EXPECT_GT(colourPixels(image, 0xFFFFD60A, boxOf("late"), 20), 20) << "the late icon";

    auto objectArea = [&](int index) {
        const FloorObject &o = view->drawnObjects()[index];
        // Plan units become pixels relative to the plan's bounds: with bounds starting at 100 and
        // scale 0.5, an object at x 300 starts 100 pixels into the plan box. The object's own
        // rotation is not applied.
        const QRectF r(view->planBox().left() + (o.x - view->bounds().left()) * view->scale(),
                       view->planBox().top() + (o.y - view->bounds().top()) * view->scale(),
                       o.width * view->scale(),
                       o.height * view->scale());
        return view->transformation().mapRect(r);
    };
    struct Look
    {
        DecorStyle style;
        QRgb colour;
    };
    const Look looks[] = {
        {DecorStyle::window, 0xFF7DD3FC},
        {DecorStyle::door, 0xFF6A6A74},
        {DecorStyle::plant, 0xFF38A169},
        {DecorStyle::bar, 0xFF855A37},
        {DecorStyle::wall, 0xFF7A7A84},
        {DecorStyle::column, 0xFF80808A},
        {DecorStyle::solid, 0xFF55555C},
        {DecorStyle::zone, 0xFFBD9EEE}, // the label, its colour lightened toward white
        {DecorStyle::label, 0xFFEBEBF5},
    };
    for (const Look &look : looks) {
        // Matches are summed over the objects of one style, so a style absent from the hall stays
        // at 0 and fails.
        int found = 0;
        for (int i = 0; i < view->drawnObjects().size(); ++i)
            if (decorStyleOf(view->drawnObjects()[i]) == look.style)
                found += colourPixels(image, look.colour, objectArea(i), 40);
        EXPECT_GT(found, 10) << "decor style " << int(look.style);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, BusyHallRender, ::testing::Values("ru", "ar"));
