// A quick menu from the office to the till through the real root view against the in-process
// stand-in: the manager's PIN, the office home's Quick menus tile, Add "Bar", two products tapped
// in, the tab moved up, and the till's tab after the sync; then without the server a toggle goes
// back with its toast and nothing is queued.

#include "menu_structure_flow.h"

#include "form_text_field.h"
#include "i18n/cabinet_l10n.h"
#include "i18n/menu_quick_menus_l10n.h"
#include "kit_widgets.h"
#include "menu_quick_menus_screen.h"
#include "office_form.h"
#include "office_render.h"
#include "text_editor.h"
#include "till_product_board.h"
#include "tovu_toast.h"

#include <QTest>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::array;
using boost::json::object;

namespace {

class MenuQuickMenusFlow : public MenuStructureFlow
{
protected:
    MenuQuickMenusScreen *screen() const { return qobject_cast<MenuQuickMenusScreen *>(top()); }
    bool idle() const
    {
        return screen() && screen()->state()->rows() && !screen()->state()->busy();
    }

    array &officeRows()
    {
        return server.state().at("office").as_object()["quick-menus"].as_array();
    }

    std::optional<object> stored(const QString &name)
    {
        for (const auto &v : officeRows())
            if (json::optionalString(v.as_object(), "name") == name)
                return v.as_object();
        return std::nullopt;
    }

    QStringList officeOrder()
    {
        QStringList ids;
        for (const auto &v : officeRows())
            ids << quickMenuId(v.as_object());
        return ids;
    }

    // The till's tabs and a quick menu's products as its board shows them from the store's feed.
    QStringList tillTabs() const
    {
        QStringList labels;
        if (const std::optional<Menu> &menu = OfflineStore::instance().menu())
            for (const BoardGroup &g : boardContent(*menu, {}, {}, {}, QString(), str("ru")).groups)
                if (g.kind == BoardGroup::Kind::quickMenu)
                    labels << g.label;
        return labels;
    }
    QStringList tillProducts(const QString &quickMenuId) const
    {
        QStringList ids;
        if (const std::optional<Menu> &menu = OfflineStore::instance().menu())
            for (int i : boardContent(*menu, {}, {}, quickMenuId, QString(), str("ru")).products)
                ids << menu->products.at(i).id;
        return ids;
    }

    // The shown chip view holding a product: the chosen ones or a category's offer.
    QuickMenuChipsView *chipsWith(const QString &id, bool chosen) const
    {
        for (QuickMenuChipsView *v : screen()->findChildren<QuickMenuChipsView *>())
            if (v->isVisible() && (v->objectName() == str("quickMenuChosen")) == chosen
                && !v->chipRect(id).isEmpty())
                return v;
        return nullptr;
    }
    void tapChip(const QString &id, bool chosen)
    {
        QuickMenuChipsView *v = chipsWith(id, chosen);
        ASSERT_NE(v, nullptr) << id.toStdString();
        QTest::mouseClick(v, Qt::LeftButton, {}, v->chipRect(id).center());
    }

    QWidget *rowPart(const QString &id, const char *part) const
    {
        auto *row = screen()->findChild<QWidget *>(str("quickMenu-") + id);
        return row ? row->findChild<QWidget *>(str(part)) : nullptr;
    }

    void openQuickMenus()
    {
        ASSERT_NO_FATAL_FAILURE(openTile(cabinetL(top()).tileQuickMenus));
        ASSERT_TRUE(waitUntil([this] { return idle(); }, 20s));
        settle();
    }
};

} // namespace

TEST_F(MenuQuickMenusFlow, ANewTabFilledAndMovedUpShowsOnTheTill)
{
    ASSERT_NO_FATAL_FAILURE(signInAsManager());
    ASSERT_NO_FATAL_FAILURE(openQuickMenus());
    const qsizetype before = screen()->state()->rows()->size();
    ASSERT_GE(before, 1);

    // Add → "Bar" → Save.
    screen()->addButton()->click();
    TextEditor *editor = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (editor = inModal<TextEditor>()) != nullptr; }, 20s));
    settle();
    editor->field()->setText(QStringLiteral("  Bar "));
    press(editor->saveButton());
    ASSERT_TRUE(waitUntil([this] { return stored(QStringLiteral("Bar")).has_value(); }, 20s));
    const QString bar = quickMenuId(*stored(QStringLiteral("Bar")));
    ASSERT_TRUE(
        waitUntil([&] { return idle() && screen()->state()->rows()->size() == before + 1; }, 20s));
    settle();

    // Opened; two products tapped in from their categories.
    press(rowPart(bar, "quickMenuName"));
    settle();
    ASSERT_EQ(screen()->state()->openId(), std::optional(bar));
    for (const char *product : {"p-latte", "p-plov"}) {
        ASSERT_NO_FATAL_FAILURE(tapChip(str(product), false));
        ASSERT_TRUE(waitUntil(
            [&] {
                return quickMenuProducts(*stored(QStringLiteral("Bar"))).contains(str(product));
            },
            20s))
            << product;
        settle();
    }
    EXPECT_EQ(quickMenuProducts(*stored(QStringLiteral("Bar"))),
              (QStringList{str("p-latte"), str("p-plov")}));
    // The chosen ones show as chips and are no longer offered.
    EXPECT_NE(chipsWith(str("p-plov"), true), nullptr);
    EXPECT_EQ(chipsWith(str("p-plov"), false), nullptr);

    // Moved up one place: the last tab becomes the one before last.
    ASSERT_TRUE(waitUntil([this] { return idle(); }, 20s));
    press(rowPart(bar, "quickMenuUp"));
    ASSERT_TRUE(waitUntil([&] { return officeOrder().indexOf(bar) == before - 1; }, 20s))
        << officeOrder().join(u' ').toStdString();

    // After the sync the till's tab is there, in its place, with both products in order.
    ASSERT_TRUE(waitUntil(
        [&] {
            return tillTabs().value(int(before) - 1) == QStringLiteral("Bar")
                   && tillProducts(bar) == QStringList{str("p-latte"), str("p-plov")};
        },
        20s))
        << tillTabs().join(u',').toStdString();

    // Without the server a toggle goes back with its toast; nothing is queued.
    ASSERT_TRUE(waitUntil([this] { return idle(); }, 20s));
    settle();
    server.http().stop();
    ASSERT_NO_FATAL_FAILURE(tapChip(str("p-plov"), true));
    const MenuQuickMenusL &t = menuQuickMenusL(top());
    ASSERT_TRUE(waitUntil([&] { return toast() == t.noConnection; }, 20s)) << toast().toStdString();
    ASSERT_TRUE(waitUntil(
        [&] {
            return screen()->state()->openRow()
                   && quickMenuProducts(*screen()->state()->openRow())
                          == QStringList{str("p-latte"), str("p-plov")};
        },
        5s));
    EXPECT_TRUE(OfflineStore::instance().outbox().empty());
}
