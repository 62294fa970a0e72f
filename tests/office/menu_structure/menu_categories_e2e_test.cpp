// A category from the office to the till through the real root view against the in-process
// stand-in: the manager's PIN, the office home's Categories tile (the cached feed's rows shown
// before the server answers), Add, the editor, Save; the group dragged first and the till's group
// tabs after the sync; a subgroup moved by its arrow; a refused deletion; and a change without
// the server, which queues nothing.

#include "startup/startup_fixture.h"

#include "i18n/cabinet_l10n.h"
#include "i18n/menu_categories_l10n.h"
#include "menu_categories_screen.h"
#include "menu_categories_view.h"
#include "menu_category_editor.h"
#include "office_form.h"
#include "office_render.h"
#include "till_product_board.h"
#include "tovu_toast.h"

#include <QLineEdit>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::array;
using boost::json::object;

namespace {

void mouse(QWidget *w, QEvent::Type type, QPoint at)
{
    const QPointF local(at);
    const QPointF global(w->mapToGlobal(at));
    const Qt::MouseButtons buttons
        = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, local, global, Qt::LeftButton, buttons, {});
    QApplication::sendEvent(w, &e);
}

void tap(QWidget *w, QPoint at)
{
    mouse(w, QEvent::MouseButtonPress, at);
    mouse(w, QEvent::MouseButtonRelease, at);
}

class MenuCategoriesFlow : public StartupFlow
{
protected:
    MenuCategoriesScreen *screen() const { return qobject_cast<MenuCategoriesScreen *>(top()); }
    OfficeFormPage *editor() const
    {
        auto *page = qobject_cast<OfficeFormPage *>(top());
        return page && page->objectName() == QLatin1String("categoryDialog") ? page : nullptr;
    }
    CategoryTreeView *tree() const { return screen() ? screen()->tree() : nullptr; }

    QString toast() const
    {
        ToastHost *host = ToastHost::of(top());
        return host && host->current() ? host->current()->message() : QString();
    }

    array &officeCategories()
    {
        return server.state().at("office").as_object()["categories"].as_array();
    }

    QStringList officeOrder()
    {
        QStringList ids;
        for (const auto &v : officeCategories())
            ids << json::optionalString(v.as_object(), "id").value_or(QString());
        return ids;
    }

    std::optional<QString> storedId(const QString &name)
    {
        for (const auto &v : officeCategories())
            if (json::optionalString(v.as_object(), "name") == name)
                return json::optionalString(v.as_object(), "id");
        return std::nullopt;
    }

    int blockOf(const QString &name) const
    {
        for (int b = 0; tree() && b < tree()->blockCount(); ++b)
            if (tree()->groupName(b) == name)
                return b;
        return -1;
    }

    // The till's category tabs as its product board lists them from the store's feed.
    QStringList tillGroups() const
    {
        QStringList labels;
        const std::optional<Menu> &menu = OfflineStore::instance().menu();
        if (!menu)
            return labels;
        const BoardContent content = boardContent(
            *menu, std::nullopt, std::nullopt, std::nullopt, QString(), QStringLiteral("ru"));
        for (const BoardGroup &g : content.groups)
            if (g.kind == BoardGroup::Kind::category)
                labels << g.label;
        return labels;
    }

    QStringList idsOfTop() const
    {
        QStringList ids;
        for (const object &row : screen()->state()->topRows())
            ids << categoryRowId(row);
        return ids;
    }

    bool idle() const { return screen() && !screen()->state()->busy(); }

    void openCategories()
    {
        auto *home = qobject_cast<CabinetScreen *>(top());
        ASSERT_NE(home, nullptr);
        home->rebuild();
        const GroupTile *tile = nullptr;
        for (const TileGroup &g : home->shownGroups())
            for (const GroupTile &t : g.tiles)
                if (t.label == cabinetL(home).tileCategories)
                    tile = &t;
        ASSERT_NE(tile, nullptr);
        tile->onTap();
        ASSERT_TRUE(waitUntil([this] { return screen() != nullptr; }, 20s));
    }
};

} // namespace

TEST_F(MenuCategoriesFlow, ANewGroupDraggedFirstLeadsTheTillsTabs)
{
    // A second subgroup of the kitchen, for the arrows.
    officeCategories().push_back(object{
        {"id", "cat-soups"}, {"name", "Супы"}, {"parentId", "cat-food"}, {"color", nullptr}});
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    typePin(QStringLiteral("2222"));
    ASSERT_TRUE(waitUntil([this] { return landedAs(QStringLiteral("Aziz")); }, 20s))
        << pinStatus().toStdString();
    ASSERT_TRUE(OfflineStore::instance().menu().has_value());
    const qsizetype feedCategories = OfflineStore::instance().menu()->categories.size();

    // The cached feed's rows show while the server takes its time.
    server.http().setFault(QStringLiteral("GET"),
                           QStringLiteral("/api/pos/:locationId/categories"),
                           standin::Fault{.delayMs = 1500, .times = 1});
    ASSERT_NO_FATAL_FAILURE(openCategories());
    ASSERT_TRUE(waitUntil([this] { return tree() && tree()->isVisible(); }, 5s));
    EXPECT_TRUE(screen()->state()->busy());
    EXPECT_EQ(screen()->state()->rows()->size(), feedCategories);
    EXPECT_EQ(tree()->groupName(0), QStringLiteral("Горячие напитки"));
    ASSERT_TRUE(waitUntil([this] { return idle(); }, 20s));
    // The server's tree has the second kitchen subgroup.
    const int kitchen = blockOf(QStringLiteral("Кухня"));
    ASSERT_GE(kitchen, 0);
    ASSERT_EQ(tree()->childCount(kitchen), 2);

    // Add → "Desserts" → Save.
    screen()->addButton()->click();
    ASSERT_TRUE(waitUntil([this] { return editor() != nullptr; }, 20s));
    settle();
    EXPECT_FALSE(editor()->saveButton()->isButtonEnabled());
    editor()
        ->findChild<QLineEdit *>(QStringLiteral("categoryName"))
        ->insert(QStringLiteral("Desserts"));
    ASSERT_TRUE(editor()->saveButton()->isButtonEnabled());
    editor()->saveButton()->click();
    ASSERT_TRUE(
        waitUntil([this] { return storedId(QStringLiteral("Desserts")).has_value(); }, 20s));
    const QString desserts = *storedId(QStringLiteral("Desserts"));
    ASSERT_TRUE(
        waitUntil([this] { return idle() && blockOf(QStringLiteral("Desserts")) >= 0; }, 20s));

    // Dragged by its handle to the top: the new order goes to the server and on to the till.
    settle();
    const int from = blockOf(QStringLiteral("Desserts"));
    ASSERT_EQ(from, tree()->blockCount() - 1);
    const QPoint handle = tree()->handleRect(from).center();
    mouse(tree(), QEvent::MouseButtonPress, handle);
    mouse(tree(), QEvent::MouseMove, QPoint(handle.x(), 2));
    EXPECT_EQ(tree()->dropTarget(), 0);
    mouse(tree(), QEvent::MouseButtonRelease, QPoint(handle.x(), 2));
    // The new order shows at once, before the server answers.
    EXPECT_EQ(idsOfTop().value(0), desserts);
    ASSERT_TRUE(waitUntil([&] { return officeOrder().value(0) == desserts; }, 20s))
        << officeOrder().join(u' ').toStdString();
    ASSERT_TRUE(waitUntil([&] { return tillGroups().value(0) == QStringLiteral("Desserts"); }, 20s))
        << tillGroups().join(u',').toStdString();

    // The kitchen's first subgroup moved down by its arrow.
    ASSERT_TRUE(waitUntil([this] { return idle(); }, 20s));
    settle();
    const int food = blockOf(QStringLiteral("Кухня"));
    ASSERT_EQ(tree()->childName(food, 0), QStringLiteral("Салаты"));
    tap(tree(), tree()->downRect(food, 0).center());
    ASSERT_TRUE(waitUntil(
        [&] {
            return officeOrder().indexOf(QStringLiteral("cat-soups"))
                   < officeOrder().indexOf(QStringLiteral("cat-salads"));
        },
        20s));
    ASSERT_TRUE(waitUntil([this] { return idle(); }, 20s));
    EXPECT_EQ(tree()->childName(blockOf(QStringLiteral("Кухня")), 0), QStringLiteral("Супы"));

    // A deletion the server refuses: a product joined the category after the tree was loaded.
    server.state().at("office").as_object()["products"].as_array().push_back(
        object{{"id", "p-cake"},
               {"name", "Торт"},
               {"categoryId", json::jstr(desserts)},
               {"basePrice", 100}});
    settle();
    tap(tree(), tree()->groupRect(blockOf(QStringLiteral("Desserts"))).center());
    ASSERT_TRUE(waitUntil([this] { return editor() != nullptr; }, 20s));
    settle();
    ASSERT_NE(editor()->deleteButton(), nullptr);
    editor()->deleteButton()->click();
    ASSERT_TRUE(
        waitUntil([this] { return toast() == QStringLiteral("В категории есть товары"); }, 20s))
        << toast().toStdString();
    EXPECT_TRUE(storedId(QStringLiteral("Desserts")).has_value());
    ASSERT_TRUE(waitUntil([this] { return idle(); }, 20s));
    EXPECT_GE(blockOf(QStringLiteral("Desserts")), 0);

    // Without the server a change says so, the rows stay and nothing is queued.
    server.http().stop();
    const qsizetype rows = screen()->state()->rows()->size();
    const int kitchenNow = blockOf(QStringLiteral("Кухня"));
    tap(tree(), tree()->downRect(kitchenNow, 0).center());
    const MenuCategoriesL &t = menuCategoriesL(top());
    ASSERT_TRUE(waitUntil([&] { return toast() == t.noConnectionEditOnline; }, 20s))
        << toast().toStdString();
    EXPECT_EQ(screen()->state()->rows()->size(), rows);
    EXPECT_TRUE(OfflineStore::instance().outbox().empty());
}
