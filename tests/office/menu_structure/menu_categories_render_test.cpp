// The category tree with subgroups and a "not at this location" badge, the editor of a subgroup
// with its inheritance hint, and the custom colour dialog, rendered in Russian and in Arabic
// against the in-process stand-in to PNG files under the test artifacts and checked for what a
// person must see; and a language switch on the built tree and editor.

#include "api/api_test_fixture.h"

#include "i18n/general_l10n.h"
#include "i18n/menu_categories_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "menu_categories_screen.h"
#include "menu_categories_view.h"
#include "menu_category_editor.h"
#include "menu_editor.h"
#include "office_form.h"
#include "office_render.h"
#include "offline_store.h"
#include "pixels.h"
#include "screen_host.h"
#include "theme.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QLineEdit>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::array;
using boost::json::object;

namespace {

QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// The id is repeated as a literal in openEditor() and in the photo test, so a change here has to
// be made there too.
RosterUser manager()
{
    RosterUser u;
    u.id = qs("u-manager");
    u.name = qs("Aziz");
    u.role = qs("manager");
    u.permissions << qs("menu.manage");
    return u;
}

// The two TEST_P tests run once per language; the photo test uses the same fixture through TEST_F
// and has no parameter. shot() calls GetParam(), which GoogleTest aborts on outside a
// parameterised test, so the photo test must not call it.
class MenuCategoriesRender : public ApiFixture, public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        OfflineStore::resetInstanceForTests();
        // A scoped menu where the bakery sells nothing here, and two subgroups under hot drinks.
        server.menu()["capabilities"].as_object()["menuScoped"] = true;
        // The list gets the id of each product outside cat-bakery. The bakery keeps its products
        // but has none at this location, which is the condition for its badge.
        array assigned;
        for (const auto &p : server.state().at("office").at("products").as_array())
            if (json::optionalString(p.as_object(), "categoryId") != qs("cat-bakery"))
                assigned.push_back(p.as_object().at("id"));
        server.state().at("officeState").as_object()["assortment"] = assigned;
        // A reference into the server's own array, so the rows pushed and the cooking time set
        // below land in the data it answers with.
        array &rows = server.state().at("office").as_object()["categories"].as_array();
        // Coffee is pushed before tea, and the tests count on that order: child 0 is coffee and
        // child 1 is tea.
        rows.push_back(object{{"id", "cat-coffee"}, {"name", "Кофе"}, {"parentId", "cat-hot"}});
        rows.push_back(object{{"id", "cat-tea"}, {"name", "Чай"}, {"parentId", "cat-hot"}});
        // The loop starts after both pushes, so its iterators are not invalidated by the array
        // growing. The 20 minutes set here are what the test looks for in the subline of block 2.
        for (auto &r : rows)
            if (json::optionalString(r.as_object(), "id") == qs("cat-food"))
                r.as_object()["cookTimeMinutes"] = 20;
    }

    // Takes the picture that the pixel checks measure and also saves it. The language code is part
    // of the file name, so the Russian and the Arabic run do not overwrite each other's files.
    QImage shot(ScreenHost &host, const char *name)
    {
        // The condition is never true, so this is a plain wait of 80 ms in which pending events
        // and repaints can be handled before the window is grabbed.
        waitUntil([] { return false; }, 80ms);
        QDir().mkpath(artifactsDir());
        const QImage image = host.window()->grab().toImage();
        // EXPECT is used because GoogleTest's ASSERT macros need a function returning void. A
        // failed save is reported and the image is still returned for the checks.
        EXPECT_TRUE(image.save(
            artifactsDir()
            + QStringLiteral("/menu_categories_%1_%2.png").arg(qs(name), qs(GetParam().code))));
        return image;
    }

    // Returns a copy of the row as the server holds it now, so call it again after each change. An
    // unknown id gives an empty object, on which at() throws.
    object storedCategory(const char *id)
    {
        for (const auto &v : server.state().at("office").at("categories").as_array())
            if (json::optionalString(v.as_object(), "id") == qs(id))
                return v.as_object();
        return {};
    }

    // Pushes the screen and waits until its rows are there, no request runs and the tree is
    // visible. On a timeout it still returns the screen, so callers assert tree() before they use
    // it.
    MenuCategoriesScreen *openTree(ScreenHost &host)
    {
        auto *screen = new MenuCategoriesScreen(TovuApi(server.locationId()), manager());
        host.navigator()->pushPage(screen);
        EXPECT_TRUE(waitUntil([&] {
            return screen->state()->rows() && !screen->state()->busy() && screen->tree()
                   && screen->tree()->isVisible();
        }));
        settle();
        return screen;
    }

    // Builds the editor's arguments from the screen's state and pushes the page itself instead of
    // going through the state's edit(). Nothing here waits for the editor's result, so the tree
    // does not change when the page is popped.
    OfficeFormPage *openEditor(ScreenHost &host, MenuCategoriesScreen *screen, const char *id)
    {
        // Holds a copy of the row, so it stays valid when the screen replaces its rows. If the id
        // is not found it stays empty, and the page would open as for a new category after the
        // failure is reported.
        std::optional<object> row;
        for (const object &r : *screen->state()->rows())
            if (categoryRowId(r) == qs(id))
                row = r;
        EXPECT_TRUE(row.has_value());
        CategoryDialogArgs args{TovuApi(server.locationId()), qs("u-manager")};
        args.title = screen->state()->editorTitle(row, std::nullopt);
        args.parentOptions = screen->state()->parentOptions(row);
        args.row = row;
        OfficeFormPage *page = makeCategoryDialog(std::move(args));
        host.navigator()->pushPage(page);
        EXPECT_TRUE(waitUntil([&] { return page->isVisible(); }));
        settle();
        return page;
    }
};

} // namespace

TEST_P(MenuCategoriesRender, TheTreeTheSubgroupEditorAndTheColourDialogShowWhatTheySay)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    host.show(new QWidget);
    MenuCategoriesScreen *screen = openTree(host);
    ASSERT_TRUE(screen->tree());
    CategoryTreeView *tree = screen->tree();
    const MenuCategoriesL &t = menuCategoriesL(host.window());

    // Five groups in the server's order; hot drinks with two subgroups; the bakery's badge.
    ASSERT_EQ(tree->blockCount(), 5);
    // Names are data from the server and stay Russian in the Arabic run as well, while fixed texts
    // are compared with the table t of the language under test.
    EXPECT_EQ(tree->groupName(0), qs("Горячие напитки"));
    EXPECT_EQ(tree->childCount(0), 2);
    EXPECT_EQ(tree->childName(0, 1), qs("Чай"));
    EXPECT_FALSE(tree->upEnabled(0, 0));
    EXPECT_TRUE(tree->downEnabled(0, 0));
    EXPECT_FALSE(tree->downEnabled(0, 1));
    // The block is found by its badge and not by a fixed index. If no block has one, the value
    // stays -1, and the ASSERT stops the test before it is used as an index.
    int bakery = -1;
    for (int b = 0; b < tree->blockCount(); ++b)
        if (tree->groupBadge(b))
            bakery = b;
    ASSERT_GE(bakery, 0);
    EXPECT_EQ(tree->groupName(bakery), qs("Выпечка"));
    // replace() changes its string in place, so the shared constant text is copied first.
    EXPECT_TRUE(
        tree->groupSubline(2).contains(QString(t.cookingMinutes).replace(qs("{n}"), qs("20"))));
    EXPECT_TRUE(screen->findChild<KitButton *>(qs("categoriesAssortment"))->isVisible());
    EXPECT_TRUE(screen->addButton()->isVisible());

    const QImage treeShot = shot(host, "tree");
    // The pixel numbers are lower limits: more paint than expected passes, and a blank or missing
    // part fails.
    EXPECT_GT(ink(treeShot, tree, host.window()), 1500);
    // The group rows' stripes in their colours, the badge's yellow, the search field's text.
    EXPECT_GT(pixelsNear(treeShot, 0xFF27AE60, 30, areaOf(tree, host.window())), 40);
    EXPECT_GT(pixelsNear(treeShot, 0xFFC0392B, 30, areaOf(tree, host.window())), 40);
    // groupRect() is in the tree's coordinates, so it is moved into the window's before the two
    // areas are intersected. Yellow anywhere outside the bakery's block does not count.
    EXPECT_GT(pixelsNear(treeShot,
                         tovu::palette::Yellow,
                         60,
                         areaOf(tree, host.window())
                             .intersected(tree->groupRect(bakery).translated(
                                 tree->mapTo(host.window(), QPoint())))),
              30);
    EXPECT_GT(ink(treeShot, screen->searchField(), host.window()), 20);
    // Nothing cut off at the window's end: the tree lies inside the window's width.
    const QRect shown = areaOf(tree, host.window());
    EXPECT_GE(shown.left(), 0);
    EXPECT_LE(shown.right(), host.window()->width());

    // The subgroup editor: its parent chosen, the inheritance hint with the group's name.
    OfficeFormPage *editor = openEditor(host, screen, "cat-salads");
    CategoryDialogState *state = categoryDialogState(editor);
    ASSERT_NE(state, nullptr);
    auto *hint = editor->findChild<KitText *>(qs("categoryInheritHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), QString(t.subgroupInheritsColour).replace(qs("{parent}"), qs("Кухня")));
    auto *swatches = editor->findChild<QWidget *>(qs("categorySwatches"));
    ASSERT_NE(swatches, nullptr);
    // Seven preset swatches, the choice of no colour and the custom colour make nine buttons.
    EXPECT_EQ(swatches->findChildren<QAbstractButton *>().size(), 9);
    EXPECT_EQ(editor->deleteButton(), nullptr); // two products
    EXPECT_NE(editor->findChild<KitText *>(qs("categoryProductsHint")), nullptr);
    auto *photo = editor->findChild<MenuPhotoTile *>();
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->size(), QSize(56, 56));
    const QImage editorShot = shot(host, "subgroup_editor");
    EXPECT_GT(ink(editorShot, hint, host.window()), 60);
    EXPECT_GT(ink(editorShot, editor->findChild<QLineEdit *>(qs("categoryName")), host.window()),
              20);
    EXPECT_GT(pixelsNear(editorShot, 0xFFC2185B, 20, areaOf(swatches, host.window())), 100);
    // The tile has 56 x 56 = 3136 pixels, so 400 asks for about an eighth of it in the grey, which
    // leaves room for whatever is drawn on top.
    EXPECT_GT(pixelsNear(editorShot, 0xFF3A3A3C, 8, areaOf(photo, host.window())), 400);

    // The custom colour dialog over it.
    bool closed = false;
    std::optional<QColor> picked;
    // The lambda object is a temporary that is gone while the coroutine still waits for the
    // dialog, so captures would dangle. Everything is passed as a parameter, which the coroutine's
    // frame keeps. QCoro starts the task at once and lets it run on after the returned Task is
    // dropped.
    [](QWidget *context, bool &closed, std::optional<QColor> &picked) -> QCoro::Task<> {
        const QColor start(0xC2, 0x18, 0x5B);
        picked = co_await pickCategoryColor(context, start);
        closed = true;
    }(editor, closed, picked);
    CategoryColorPicker *picker = nullptr;
    // The dialog may not exist on the first polls, so the lookup is repeated inside the condition
    // and picker keeps the last result for the lines below.
    ASSERT_TRUE(waitUntil([&] {
        picker = host.inModal<CategoryColorPicker>(qs("categoryColorPicker"));
        return picker && picker->isVisible();
    }));
    settle();
    EXPECT_EQ(picker->hexField()->text(), qs("#C2185B"));
    EXPECT_GE(picker->width(), 200);
    EXPECT_LE(picker->width(), 300);
    const QImage dialogShot = shot(host, "colour_dialog");
    const QRect area = areaOf(picker, host.window());
    // The area's hue and the hue slider's red, the white and black corners.
    EXPECT_GT(pixelsNear(dialogShot, 0xFFFF0000, 40, area), 50);
    EXPECT_GT(pixelsNear(dialogShot, 0xFF000000, 12, area), 200);
    EXPECT_GT(ink(dialogShot, picker->hexField(), host.window()), 20);
    // The field is shown whole, not cut by the dialog.
    EXPECT_EQ(picker->hexField()->visibleRegion().boundingRect(), picker->hexField()->rect());
    // Picking pure red and selecting it.
    picker->pickHue(picker->hueRect().left());
    picker->pickArea(picker->areaRect().topRight());
    EXPECT_EQ(picker->hexField()->text(), qs("#FF0000"));
    auto *select = host.inModal<QAbstractButton>(qs("tovuDialogMain"));
    ASSERT_NE(select, nullptr);
    select->click();
    // The coroutine sets picked before closed, so once closed is true the picked colour can be
    // read.
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(categoryColorText(*picked), qs("#FF0000"));
}

TEST_P(MenuCategoriesRender, ALanguageSwitchReachesTheBuiltTreeAndEditor)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    host.show(new QWidget);
    MenuCategoriesScreen *screen = openTree(host);
    ASSERT_TRUE(screen->tree());
    const MenuCategoriesL &before = menuCategoriesL(host.window());
    // Kept from before the switch, since the tree's wait below ends when the first group's line
    // differs from it.
    const QString subline = screen->tree()->groupSubline(0);
    OfficeFormPage *editor = openEditor(host, screen, "cat-hot");

    // The switch happens with the editor lying over the tree, so both are already built and one of
    // them is covered at that moment.
    host.setLanguage(qs("en"));
    const MenuCategoriesL &after = menuCategoriesL(host.window());
    // If the two languages shared this text, the wait below could not succeed, as it needs the new
    // text present and the old one gone.
    ASSERT_NE(before.tillStripeColour, after.tillStripeColour);
    ASSERT_TRUE(waitUntil([&] {
        QStringList texts;
        // Hidden texts are skipped, so a label that is not shown cannot satisfy or spoil the
        // check.
        for (const KitText *k : editor->findChildren<KitText *>())
            if (k->isVisible())
                texts << k->text();
        return texts.contains(after.tillStripeColour) && !texts.contains(before.tillStripeColour)
               && !texts.contains(before.name);
    }));
    EXPECT_EQ(editor->saveButton()->label(), after.save);
    host.navigator()->pop();

    // The tree's counts and the footer read English.
    ASSERT_TRUE(
        waitUntil([&] { return screen->tree() && screen->tree()->groupSubline(0) != subline; }));
    EXPECT_TRUE(screen->tree()->groupSubline(0).contains(after.subgroupsMany));
    EXPECT_EQ(screen->addButton()->label(), after.add);
    EXPECT_EQ(screen->helpText(), after.howItWorksHelp + after.ownAssortmentNote);
    EXPECT_EQ(screen->searchField()->placeholderText(), generalL(host.window()).search);
}

// Runs once, in English. The refusals come first, while the tile is still empty, so a photo that
// appears or a counted change after one of them is an error.
TEST_F(MenuCategoriesRender, ThePhotoGoesUpAndAwayAtOnceAndFailuresShowUnderIt)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    host.show(new QWidget);
    // The picture a manager picks: a file of the test's own, not a render.
    const QString file = QDir(testRoot()).filePath(qs("category_photo.png"));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(file));
    int changes = 0;
    CategoryDialogArgs args{TovuApi(server.locationId()), qs("u-manager")};
    args.title = qs("Category");
    // The row is written by hand and has no photo, but its id must exist on the server, because
    // storedCategory() reads the same row back after the upload.
    args.row
        = object{{"id", "cat-shop"}, {"name", "Развес"}, {"image", nullptr}, {"productCount", 3}};
    args.photoChanged = [&] {
        ++changes;
    };
    OfficeFormPage *page = makeCategoryDialog(std::move(args));
    host.navigator()->pushPage(page);
    ASSERT_TRUE(waitUntil([&] { return page->isVisible(); }));
    settle();
    auto *tile = page->findChild<MenuPhotoTile *>();
    ASSERT_NE(tile, nullptr);
    const MenuCategoriesL &t = menuCategoriesL(qs("en"));
    // Looks the text up on each call, as it may not exist before the first failure. A missing and
    // a hidden text both read as empty.
    auto error = [&] {
        auto *e = page->findChild<KitText *>(qs("categoryPhotoError"));
        return e && e->isVisible() ? e->text() : QString();
    };
    const QString upload = qs("/api/pos/:locationId/categories/:id/image");

    // A refusal shows the server's text; any other failure the editor's own; nothing changes.
    struct Case
    {
        int status;
        const char *body;
        QString shown;
    };
    const Case failures[]
        = {{400, R"({"error":"Файл слишком большой"})", qs("Файл слишком большой")},
           {500, "{}", t.couldNotUploadPhoto}};
    for (const Case &c : failures) {
        server.http().setFault(
            qs("POST"),
            upload,
            standin::Fault{.status = c.status, .body = QByteArray(c.body), .times = 1});
        plugins.filePicker->answers.push_back(file);
        await(tile->pick());
        settle();
        EXPECT_EQ(error(), c.shown);
        EXPECT_FALSE(tile->image().has_value());
        EXPECT_EQ(changes, 0);
    }
    // A cancelled picker does nothing.
    plugins.filePicker->answers.push_back(std::nullopt);
    await(tile->pick());
    EXPECT_EQ(changes, 0);

    // An upload is stored on the server at once and reported; Replace and Remove show.
    plugins.filePicker->answers.push_back(file);
    await(tile->pick());
    settle();
    ASSERT_TRUE(tile->image().has_value());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(error().isEmpty());
    // The tile, the dialog's state and the server's row must hold the same image although the
    // editor was not saved: the photo does not wait for Save.
    EXPECT_EQ(categoryDialogState(page)->image, tile->image());
    EXPECT_EQ(json::optionalString(storedCategory("cat-shop"), "image"), tile->image());
    auto *replace = page->findChild<KitButton *>(qs("categoryPhotoUpload"));
    ASSERT_NE(replace, nullptr);
    EXPECT_EQ(replace->label(), t.replace);
    auto *remove = page->findChild<KitButton *>(qs("categoryPhotoRemove"));
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->isVisible());

    // A failed removal keeps the photo; a removal goes to the server at once.
    server.http().setFault(
        qs("DELETE"), upload, standin::Fault{.status = 503, .body = QByteArray("{}"), .times = 1});
    await(tile->remove());
    settle();
    EXPECT_EQ(error(), t.couldNotRemovePhoto);
    EXPECT_TRUE(tile->image().has_value());
    await(tile->remove());
    settle();
    EXPECT_FALSE(tile->image().has_value());
    // One for the upload and one for the removal that succeeded; the refused removal in between
    // added nothing.
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(storedCategory("cat-shop").at("image").is_null());
}

// The language code becomes the suffix of each test's name, so it must be made of letters, digits
// or underscores and be different for each entry.
INSTANTIATE_TEST_SUITE_P(Languages,
                         MenuCategoriesRender,
                         ::testing::Values(RenderLanguage{"ru", Qt::LeftToRight},
                                           RenderLanguage{"ar", Qt::RightToLeft}),
                         [](const auto &info) { return std::string(info.param.code); });
