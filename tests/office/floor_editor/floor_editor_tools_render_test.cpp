// Pictures of the floor editor's tool rows and side panels in Russian and Arabic
// (build/test-artifacts): the tool bar with the hall tabs and the empty panel with a table not on
// the plan, a table's panel, a decor object's panel and the group panel. Each shows its texts whole
// and is not blank; the rows and the panel follow a change of language on a built screen.

#include "api/api_test_fixture.h"
#include "api/office_api_test_support.h"
#include "floor/floor_fixture.h"
#include "floor_editor_render_support.h"
#include "office_render.h"
#include "pixels.h"
#include "screen_host.h"

#include "floor_editor_panels.h"
#include "floor_editor_screen.h"
#include "floor_editor_tools.h"
#include "i18n/floor_editor_l10n.h"
#include "kit_bar_button.h"
#include "kit_widgets.h"
#include "office_form.h"

#include <QDir>

using namespace tovu;
using namespace tovu::test;

namespace {

// Opens the whole editor screen in a 1280 × 800 window, puts it in a given state through
// FloorEditorState, and then judges the drawn picture and the widgets together. The parametrised
// tests run once in each of the two languages: open() loads one small plan, the test selects what
// it needs, and picture() takes the image that the text and ink checks read. Selection decides
// which content the side panel has, so a test must select before it takes its picture. The last
// test has its own host without a server and changes the language while the screen stays open.
const RenderLanguage Languages[] = {{"ru", Qt::LeftToRight}, {"ar", Qt::RightToLeft}};

class FloorEditorToolsRender : public ApiFixture,
                               public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    void TearDown() override
    {
        // The window goes first: the screen in it was built with an API for this fixture's server,
        // which the base class takes down next.
        host.reset();
        ApiFixture::TearDown();
    }
    FloorEditorScreen *open()
    {
        host = std::make_unique<ScreenHost>(ScreenHost::Options{
            .size = QSize(1280, 800), .language = lang(), .direction = GetParam().direction});
        // A blank page lies at the bottom, and the editor is pushed on top of it as a page of its
        // own.
        host->show(new QWidget);
        auto *screen = new FloorEditorScreen(TovuApi(server.locationId()), RosterUser{});
        host->navigator()->pushPage(screen);
        // A table without a place on the plan: the empty panel must list it by name, which is why
        // it gets a name found nowhere else here.
        MenuTable off = unplacedTable("t-off");
        off.name = qs("Terrace 9");
        // t-a and t-c have the same corner but stand in different halls, so they do not cover each
        // other. t-c is there to make hall B exist, which brings a second tab and the hall
        // drop-down.
        screen->state()->load(
            {floorTable({.id = "t-a", .x = 100, .y = 100, .w = 100, .h = 80}),
             floorTable({.id = "t-b", .x = 400, .y = 300, .w = 90, .h = 90, .round = true}),
             off,
             floorTable({.id = "t-c", .x = 100, .y = 100, .zone = "B"})},
            {floorObject({"rect", "#8B5E3C", "Bar", 600, 100, 260, 60})});
        // The empty name is the default hall, so t-a, t-b and the bar are on show and t-c is not.
        screen->state()->setCurrentHall(QString());
        settle();
        return screen;
    }
    QString lang() const { return QString::fromLatin1(GetParam().code); }
    // Expected texts come from the same language as the host's, so a test names a text once and it
    // holds for both runs.
    const FloorEditorL &t() const { return floorEditorL(lang()); }
    QImage picture(const char *name)
    {
        // Lets a selection made just before reach the panel and the canvas; without it the image
        // could show the previous state.
        settle();
        const QImage image = savedPicture(host->window(), qs("floor_tools_"), name, lang());
        return image;
    }
    bool showsWhole(const QString &text) const { return showsWholeIn(host->window(), text); }
    void expectPanel(const QImage &image, FloorEditorScreen *screen, const QStringList &texts)
    {
        // The limits are low on purpose of comparison with a blank area: they tell drawn from not
        // drawn and do not pin the exact look. The texts are looked for in the whole window, so
        // hall tabs count as well as the panel.
        EXPECT_GT(distinctColours(image), 12) << "not blank";
        EXPECT_GT(ink(image, screen->sidePanel(), host->window()), 300) << "the panel is drawn";
        for (const QString &text : texts)
            EXPECT_TRUE(showsWhole(text)) << text.toStdString();
    }
    EditorId tableKey(FloorEditorScreen *screen, const char *id) const
    {
        // The state's operations take editor keys, while the tests know the ids they loaded. A
        // table without an id matches nothing, and an unknown id gives 0.
        for (const ETable &table : screen->state()->tables())
            if (table.id == qs(id))
                return table.key;
        return 0;
    }

    std::unique_ptr<ScreenHost> host;
};

} // namespace

TEST_P(FloorEditorToolsRender, TheToolBarHallTabsAndEmptyPanel)
{
    FloorEditorScreen *screen = open();
    const QImage image = picture("empty");
    // Nothing has been selected since open(), and that is what gives the empty panel.
    EXPECT_EQ(screen->panel()->content(), qs("empty"));
    expectPanel(image,
                screen,
                {t().editorHint,
                 t().underlayHint,
                 t().notOnPlan,
                 t().tapToPlace,
                 qs("Terrace 9"),
                 t().defaultHall,
                 qs("B")});
    EXPECT_GT(ink(image, screen->toolBar(), host->window()), 500) << "the tools are drawn";
    EXPECT_GT(ink(image, screen->hallTabs(), host->window()), 200) << "the hall chips are drawn";
    // The first tools fit on the bar whole; the rest scroll sideways.
    for (const QString &text : {t().addTableTool, t().addRoundTableTool, t().addSeveralTool})
        EXPECT_TRUE(showsWhole(text)) << text.toStdString();
    EXPECT_TRUE(showsWhole(t().selectSeveral));
}

TEST_P(FloorEditorToolsRender, ATablesPanel)
{
    FloorEditorScreen *screen = open();
    screen->state()->setSel(tableKey(screen, "t-a"));
    const QImage image = picture("table");
    EXPECT_EQ(screen->panel()->content(), qs("table"));
    // Height is expected because t-a is not round; the panel of a round table leaves that control
    // out.
    expectPanel(image, screen, {t().seats, t().width, t().height, t().font, t().square, t().round});
    // Two halls: the hall drop-down shows.
    EXPECT_NE(screen->panel()->control(t().hallPicker), nullptr);
}

TEST_P(FloorEditorToolsRender, AnObjectsPanel)
{
    FloorEditorScreen *screen = open();
    // The bar is the one object open() loads, so the first is the bar.
    screen->state()->setSel(screen->state()->objects().first().key);
    const QImage image = picture("object");
    EXPECT_EQ(screen->panel()->content(), qs("object"));
    expectPanel(image,
                screen,
                {t().width,
                 t().height,
                 t().textHeading,
                 t().textAuto,
                 t().textHorizontal,
                 t().textVertical,
                 t().colour});
    // The bar's brown has its swatch ringed in blue.
    QWidget *swatch = screen->panel()->findChild<QWidget *>(qs("swatch_#8B5E3C"));
    ASSERT_NE(swatch, nullptr);
    // The ring is sought inside the swatch's own area, since the same blue elsewhere in the window
    // would prove nothing about this colour being the chosen one.
    EXPECT_GT(pixelsNear(image, 0xFF0071E3, 30, areaOf(swatch, host->window())), 30);
}

TEST_P(FloorEditorToolsRender, TheGroupPanel)
{
    FloorEditorScreen *screen = open();
    // toggle() adds to what is selected already, so two calls leave both tables selected and the
    // panel turns to the group.
    screen->state()->toggle(tableKey(screen, "t-a"));
    screen->state()->toggle(tableKey(screen, "t-b"));
    const QImage image = picture("group");
    EXPECT_EQ(screen->panel()->content(), qs("group"));
    expectPanel(image, screen, {t().alignHeading, t().copy});
    // Eight icon buttons named by their tooltips; with two items the distribute ones take no press.
    const QStringList spacing{t().distributeHorizontally, t().distributeVertically};
    for (const QString &text : {t().alignLeft,
                                t().alignCentre,
                                t().alignRight,
                                t().alignTop,
                                t().alignMiddle,
                                t().alignBottom,
                                spacing[0],
                                spacing[1]}) {
        // The cast gives null both for a missing control and for one of another kind, so the
        // assertion below covers the two before the pointer is used.
        auto *b = qobject_cast<KitIconButton *>(screen->panel()->control(text));
        ASSERT_NE(b, nullptr) << text.toStdString();
        EXPECT_EQ(b->toolTip(), text);
        EXPECT_TRUE(b->isVisible());
        // True for the six alignments and false for the two in spacing: two items have a single
        // gap between them, so there is nothing to even out.
        EXPECT_EQ(b->hasOnTap(), !spacing.contains(text)) << text.toStdString();
        // The enabled icons are drawn bright; the disabled ones dimmed.
        if (b->hasOnTap()) {
            EXPECT_GT(ink(image, b, host->window()), 20) << text.toStdString();
        }
    }
}

// The language code ends the test's name, so a failure reads as .../ru or .../ar.
INSTANTIATE_TEST_SUITE_P(Languages,
                         FloorEditorToolsRender,
                         ::testing::ValuesIn(Languages),
                         [](const auto &info) { return std::string(info.param.code); });

TEST(FloorEditorToolsLanguage, TheToolRowsAndPanelFollowAChangeOfLanguage)
{
    // Declared before the host, so it is destroyed after it and outlives the screen.
    FakePlugins plugins;
    ScreenHost host(ScreenHost::Options{.language = qs("en")});
    host.show(new QWidget);
    auto *screen = new FloorEditorScreen(TovuApi(qs("loc-1")), RosterUser{});
    host.navigator()->pushPage(screen);
    screen->state()->load({floorTable({.id = "a", .x = 20, .y = 20})}, {});
    // With the table selected, the side panel's own texts, such as the seats, are among those
    // compared.
    screen->state()->setSel(screen->state()->tables().first().key);
    settle();
    // Searches the screen afresh on each call, so widgets rebuilt by a language change are found
    // too. Plain texts count when visible; labels of buttons and chips count in any case.
    const auto texts = [&] {
        QStringList out;
        for (KitText *k : screen->findChildren<KitText *>())
            if (k->isVisible())
                out << k->text();
        for (BarButton *b : screen->findChildren<BarButton *>())
            out << b->label();
        for (KitButton *b : screen->findChildren<KitButton *>())
            out << b->label();
        for (OfficeFilterChip *c : screen->findChildren<OfficeFilterChip *>())
            out << c->label();
        return out;
    };
    const FloorEditorL &en = floorEditorL(qs("en"));
    // Shows that the English text is there to begin with; otherwise its absence later would mean
    // nothing.
    EXPECT_TRUE(texts().contains(en.wall));
    for (const char *code : {"ru", "ar", "uz"}) {
        host.setLanguage(qs(code));
        settle();
        const FloorEditorL &t = floorEditorL(qs(code));
        const QStringList shown = texts();
        for (const QString &text :
             {t.wall, t.barCounter, t.selectSeveral, t.seats, t.copy, t.defaultHall})
            EXPECT_TRUE(shown.contains(text)) << code << ": " << text.toStdString();
        // A label that kept its old text would pass the check above if a second widget had the new
        // one, so the English ones must be gone as well.
        for (const QString &text : {en.wall, en.barCounter, en.selectSeveral, en.seats})
            EXPECT_FALSE(shown.contains(text)) << code << ": " << text.toStdString();
    }
    // With one hall the table's panel has no hall drop-down and a round table no height.
    EXPECT_EQ(screen->panel()->control(floorEditorL(qs("uz")).hallPicker), nullptr);
    // The loop ended on Uzbek, so the controls are looked up by their Uzbek names. The table is
    // still selected, and its panel must drop the height when the shape changes.
    screen->state()->editTable(screen->state()->tables().first().key,
                               [](ETable &t) { setTableRound(t, true); });
    settle();
    EXPECT_EQ(screen->panel()->control(floorEditorL(qs("uz")).height), nullptr);
    EXPECT_NE(screen->panel()->control(floorEditorL(qs("uz")).width), nullptr);
}
