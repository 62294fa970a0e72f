// Pictures of the floor editor in Russian and Arabic (build/test-artifacts): the wide frame with
// the side panel beside the canvas, the narrow one with it below, a turned table selected with
// its handles, and a selection band being drawn. Each shows the screen's texts whole, the grid
// and the painted plan; a built screen follows a change of language.

#include "api/api_test_fixture.h"
#include "api/office_api_test_support.h"
#include "floor/floor_fixture.h"
#include "floor/plan_pointer.h"
#include "floor_editor_render_support.h"
#include "office_render.h"
#include "pixels.h"
#include "screen_host.h"

#include "floor_editor_canvas.h"
#include "floor_editor_screen.h"
#include "i18n/floor_editor_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_widgets.h"

#include <QApplication>
#include <QDir>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// Draws the real screen in a host window, grabs the window as a picture and judges it by visible
// texts and by counts of pixels near a colour. open builds the host, pushes the screen, loads the
// sample plan and lets the layout settle; a test may then edit, select or drag before picture
// grabs. expectFrame finds the spots to look at from the live widgets, so nothing may change
// between the grab and that check. The last test takes no pictures and switches one built screen
// between languages.
const RenderLanguage Languages[] = {{"ru", Qt::LeftToRight}, {"ar", Qt::RightToLeft}};

constexpr QRgb GridFill = 0xFF1E1E21;
constexpr QRgb Accent = 0xFF0A84FF;

// The busy sample hall without its oversized picture.
void loadSampleHall(FloorEditorState *state)
{
    const BusyHall hall = busyHall();
    QList<FloorObject> objects;
    for (const FloorObject &o : hall.objects)
        if (o.kind != u"image")
            objects << o;
    // Loading is no edit, so the plan starts without the unsaved mark, which the narrow frame's
    // test counts on.
    state->load(hall.tables, objects);
}

class FloorEditorRender : public ApiFixture, public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    void TearDown() override
    {
        // The window and its screen go before the base fixture is torn down, since the screen was
        // built on that fixture's server.
        host.reset();
        ApiFixture::TearDown();
    }

    FloorEditorScreen *open(QSize size)
    {
        host.reset();
        host = std::make_unique<ScreenHost>(ScreenHost::Options{
            .size = size, .language = lang(), .direction = GetParam().direction});
        host->show(new QWidget);
        auto *screen = new FloorEditorScreen(TovuApi(server.locationId()), owner());
        host->navigator()->pushPage(screen);
        loadSampleHall(screen->state());
        // Callers read widths and positions right after this returns, so the layout has to be done
        // by then.
        settle();
        return screen;
    }
    static RosterUser owner()
    {
        RosterUser u;
        u.id = qs("u-owner");
        u.name = qs("Dilnoza");
        u.role = qs("owner");
        return u;
    }
    QString lang() const { return QString::fromLatin1(GetParam().code); }
    const FloorEditorL &t() const { return floorEditorL(lang()); }

    QImage picture(const char *name)
    {
        settle();
        const QImage image = savedPicture(host->window(), qs("floor_editor_"), name, lang());
        EXPECT_FALSE(image.isNull());
        return image;
    }
    bool showsWhole(const QString &text) const { return showsWholeIn(host->window(), text); }
    // The canvas's plan area in the picture.
    QRect planArea(FloorEditorCanvas *canvas) const
    {
        // The area is in the canvas's own coordinates while the picture shows the whole window,
        // hence the shift. Using the result as picture pixels takes one pixel per widget unit.
        const QRectF area = canvas->layout().area;
        return QRect(canvas->mapTo(host->window(), area.topLeft().toPoint()), area.size().toSize());
    }
    void expectFrame(const QImage &image, FloorEditorScreen *screen)
    {
        EXPECT_GT(distinctColours(image), 12) << "not blank";
        EXPECT_TRUE(showsWhole(t().title));
        EXPECT_TRUE(showsWhole(t().save));
        // The side panel explains the editor while nothing is selected.
        if (screen->state()->selection().isEmpty()) {
            EXPECT_TRUE(showsWhole(t().editorHint));
        } else {
            EXPECT_TRUE(showsWhole(t().seats));
        }
        const QRect area = planArea(screen->canvas());
        EXPECT_TRUE(image.rect().contains(area)) << "the plan is not cut off";
        // A quarter is enough, as tables, decor and grid lines take up part of the area.
        EXPECT_GT(pixelsNear(image, GridFill, 4, area), area.width() * area.height() / 4)
            << "the grid's floor shows";
        EXPECT_GT(ink(image, screen->canvas(), host->window()), 500)
            << "tables and labels are painted";
        // The first table's name lies inside its box, dark on its white top.
        FloorEditorCanvas *canvas = screen->canvas();
        const QRectF box = *screen->state()->boxOf(screen->state()->tables()[0].key);
        // The corners go from plan units to canvas pixels before 6 is taken off each side, so the
        // margin is the same at any scale and the box's edge is not counted as text. The shift
        // into the window's coordinates comes last.
        const QRect inside
            = QRectF(canvas->pixelOf(box.topLeft()), canvas->pixelOf(box.bottomRight()))
                  .adjusted(6, 6, -6, -6)
                  .toRect()
                  .translated(canvas->mapTo(host->window(), QPoint()));
        int dark = 0;
        // Counts the pixels with a grey level under 90 of 255; each true comparison adds 1.
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                dark += qGray(image.pixel(x, y)) < 90;
        EXPECT_GT(dark, 40) << "the table's name";
    }

    std::unique_ptr<ScreenHost> host;
};

} // namespace

TEST_P(FloorEditorRender, TheWideFrameKeepsTheSidePanelBesideTheCanvas)
{
    FloorEditorScreen *screen = open(QSize(1280, 800));
    EXPECT_TRUE(screen->sidePanelBeside());
    EXPECT_EQ(screen->sidePanel()->width(), FloorEditorScreen::SidePanelWidth);
    // A change shows the unsaved mark.
    screen->state()->change([](FloorDocument &doc) { *doc.tables[0].x += 20; });
    const QImage image = picture("wide");
    expectFrame(image, screen);
    EXPECT_TRUE(showsWhole(t().unsavedChanges));
    EXPECT_GT(pixelsNear(image, 0xFFFFD60A, 30, areaOf(screen->unsavedMark(), host->window())), 20);
}

TEST_P(FloorEditorRender, TheNarrowFramePutsTheSidePanelBelow)
{
    FloorEditorScreen *screen = open(QSize(720, 900));
    EXPECT_FALSE(screen->sidePanelBeside());
    EXPECT_EQ(screen->sidePanel()->height(), FloorEditorScreen::SidePanelHeight);
    // Both tops are measured from the screen, so the panel must start at or below the row where
    // the canvas ends.
    EXPECT_GE(screen->sidePanel()->mapTo(screen, QPoint()).y(),
              screen->canvas()->mapTo(screen, QPoint()).y() + screen->canvas()->height());
    const QImage image = picture("narrow");
    expectFrame(image, screen);
    EXPECT_FALSE(screen->unsavedMark()->isVisible());
}

TEST_P(FloorEditorRender, ATurnedTableCarriesItsHandles)
{
    FloorEditorScreen *screen = open(QSize(1280, 800));
    FloorEditorState *state = screen->state();
    EditorId turned = 0;
    for (const ETable &table : state->tables())
        if (table.rotation == 45)
            turned = table.key;
    // Key 0 stands for not found, so a sample plan without a table at 45 degrees stops the test
    // here instead of failing later on missing handles.
    ASSERT_NE(turned, 0u);
    state->setSel(turned);
    const QImage image = picture("rotated");
    expectFrame(image, screen);
    const std::optional<floor_editor::HandleSpots> spots = screen->canvas()->handles();
    ASSERT_TRUE(spots);
    const QPoint offset = screen->canvas()->mapTo(host->window(), QPoint());
    // A 22 × 22 square around a handle's centre, 484 pixels in all, moved into the window's
    // coordinates. The counts below are shares of it: 100 is about a fifth.
    const auto around = [&](QPointF c) {
        return QRect((c - QPointF(11, 11)).toPoint() + offset, QSize(22, 22));
    };
    EXPECT_GT(pixelsNear(image, Accent, 20, around(spots->resize)), 100) << "the resize handle";
    EXPECT_GT(pixelsNear(image, 0xFFFFFFFF, 20, around(spots->rotate)), 100) << "the rotate handle";
    EXPECT_GT(pixelsNear(image, Accent, 20, around(spots->rotate)), 30) << "its arrow and ring";
}

TEST_P(FloorEditorRender, ABandIsDrawnWhileItIsDragged)
{
    FloorEditorScreen *screen = open(QSize(1280, 800));
    FloorEditorCanvas *canvas = screen->canvas();
    const QPointF from = canvas->pixelOf(QPointF(20, 400));
    const QPointF to = canvas->pixelOf(QPointF(500, 690));
    pointerEvent(canvas, QEvent::MouseButtonPress, from);
    pointerEvent(canvas, QEvent::MouseMove, (from + to) / 2);
    pointerEvent(canvas, QEvent::MouseMove, to);
    ASSERT_TRUE(canvas->band());
    // The button is still down here; after the release there is no band to grab.
    const QImage image = picture("band");
    expectFrame(image, screen);
    // The band's tint over the grid floor, and its outline.
    const QPoint offset = canvas->mapTo(host->window(), QPoint());
    const QRect inside
        = QRectF(from, to).normalized().adjusted(4, 4, -4, -4).toRect().translated(offset);
    // The 4 pixels taken off each side keep the outline out. Without a tint, the floor's own
    // colour would fill far more than a tenth.
    EXPECT_LT(pixelsNear(image, GridFill, 3, inside), inside.width() * inside.height() / 10);
    // A strip 60 wide and 5 high, centred on the band's lower edge and starting 20 in from its
    // corner. The two rows above and below allow for rounding. Of its 300 pixels more than 40 must
    // be blue, which is less than one full row, so a line one pixel thick passes.
    const QRect edge(QPoint(int(from.x()) + 20, int(to.y())) + offset - QPoint(0, 2), QSize(60, 5));
    int outline = 0;
    for (int y = edge.top(); y <= edge.bottom(); ++y)
        for (int x = edge.left(); x <= edge.right(); ++x) {
            const QRgb px = image.pixel(x, y);
            outline += qBlue(px) > 150 && qRed(px) < 90;
        }
    EXPECT_GT(outline, 40);
    pointerEvent(canvas, QEvent::MouseButtonRelease, to);
    EXPECT_FALSE(canvas->band());
    EXPECT_FALSE(screen->state()->selection().isEmpty()) << "the wall and the label";
}

// The language code names each run. GoogleTest takes letters, digits and underscores there, so a
// code with a hyphen would have to be changed first.
INSTANTIATE_TEST_SUITE_P(Languages,
                         FloorEditorRender,
                         ::testing::ValuesIn(Languages),
                         [](const auto &info) { return std::string(info.param.code); });

TEST(FloorEditorLanguage, ABuiltScreenFollowsAChangeOfLanguage)
{
    FakePlugins plugins;
    ScreenHost host(ScreenHost::Options{.language = qs("en")});
    host.show(new QWidget);
    auto *screen = new FloorEditorScreen(TovuApi(qs("loc-1")), RosterUser{});
    host.navigator()->pushPage(screen);
    screen->state()->change([](FloorDocument &doc) { doc.halls << qs("B"); });
    settle();
    // Reads the widgets afresh on each call, so it also holds if a change of language replaces
    // them. Hidden ones are skipped, since their text does not show.
    const auto texts = [&] {
        QStringList out;
        for (KitText *k : screen->findChildren<KitText *>())
            if (k->isVisible())
                out << k->text();
        for (BarButton *b : screen->findChildren<BarButton *>())
            if (b->isVisible())
                out << b->label();
        return out;
    };
    const FloorEditorL &en = floorEditorL(qs("en"));
    EXPECT_TRUE(texts().contains(en.title));
    EXPECT_TRUE(texts().contains(en.unsavedChanges));
    for (const char *code : {"ru", "ar", "uz"}) {
        host.setLanguage(qs(code));
        settle();
        const FloorEditorL &t = floorEditorL(qs(code));
        const QStringList shown = texts();
        for (const QString &text : {t.title, t.unsavedChanges, t.save, t.back, t.editorHint})
            EXPECT_TRUE(shown.contains(text)) << code << ": " << text.toStdString();
        // Finding the new texts is not enough: an English one left behind in another widget would
        // show only here.
        for (const QString &text : {en.title, en.unsavedChanges, en.save, en.editorHint})
            EXPECT_FALSE(shown.contains(text)) << code << ": " << text.toStdString();
    }
}
