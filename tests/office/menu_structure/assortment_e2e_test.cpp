// The location's assortment through the real root view against the in-process stand-in, with a
// menu limited to the location: Categories → Set up location assortment, a category unticked,
// "Unsaved: n", Save and the set the stand-in holds; leaving with changes asks and "Keep editing"
// keeps them; without the server a save keeps the count and nothing is queued.

#include "menu_structure_flow.h"

#include "assortment_screen.h"
#include "i18n/assortment_l10n.h"
#include "i18n/cabinet_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "menu_categories_screen.h"
#include "office_render.h"
#include "tovu_toast.h"
#include "widget_taps.h"

#include <QCheckBox>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::array;
using boost::json::object;

namespace {

class MenuAssortmentFlow : public MenuStructureFlow
{
protected:
    void SetUp() override
    {
        MenuStructureFlow::SetUp();
        // The menu is limited to the location: in the feed and on the location the writes read.
        server.menu()["capabilities"].as_object()["menuScoped"] = true;
        for (auto &l : server.state().at("office").as_object()["locations"].as_array())
            if (auto *caps = l.as_object().if_contains("capabilities"); caps && caps->is_object())
                caps->as_object()["menuScoped"] = true;
    }

    AssortmentScreen *screen() const { return qobject_cast<AssortmentScreen *>(top()); }

    QStringList held()
    {
        QStringList ids;
        for (const auto &v : server.state().at("officeState").at("assortment").as_array())
            ids << json::qstr(v.as_string());
        return ids;
    }

    QStringList productsOf(const char *category)
    {
        QStringList ids;
        for (const auto &p : server.state().at("office").at("products").as_array())
            if (json::optionalString(p.as_object(), "categoryId") == str(category))
                ids << json::optionalString(p.as_object(), "id").value_or(QString());
        return ids;
    }
};

} // namespace

TEST_F(MenuAssortmentFlow, AnUntickedCategoryIsSavedAndLeavingWithChangesAsks)
{
    ASSERT_NO_FATAL_FAILURE(signInAsManager());
    ASSERT_NO_FATAL_FAILURE(openTile(cabinetL(top()).tileCategories));
    KitButton *open = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (open = find<KitButton>("categoriesAssortment")) && open->isVisible(); },
        20s));
    press(open);
    ASSERT_TRUE(waitUntil([this] { return screen() && screen()->state()->result(); }, 20s));
    settle();
    const AssortmentL &t = assortmentL(top());
    const QStringList bakery = productsOf("cat-bakery");
    ASSERT_FALSE(bakery.isEmpty());
    const qsizetype all = held().size();

    // The bakery unticked: its products leave the set and count as unsaved.
    auto *box = screen()->findChild<QCheckBox *>(str("assortment-group-cat-bakery"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->checkState(), Qt::Checked);
    press(box);
    settle();
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
    EXPECT_TRUE(screen()->unsavedText()->isVisible());
    EXPECT_EQ(screen()->unsavedText()->text(),
              QString(t.unsavedCount).replace(str("{count}"), QString::number(bakery.size())));
    EXPECT_EQ(screen()->saveButton()->label(), t.save);
    press(screen()->saveButton());
    ASSERT_TRUE(waitUntil([&] { return screen()->state()->saved(); }, 20s));
    settle();
    EXPECT_EQ(held().size(), all - bakery.size());
    for (const QString &id : bakery)
        EXPECT_FALSE(held().contains(id)) << id.toStdString();
    EXPECT_EQ(screen()->saveButton()->label(), t.saved);
    EXPECT_FALSE(screen()->saveButton()->isActionEnabled());
    EXPECT_FALSE(screen()->unsavedText()->isVisible());

    // Ticked again and left: the question comes; "Keep editing" keeps the screen and the ticks.
    press(box);
    settle();
    EXPECT_EQ(screen()->state()->changes(), bakery.size());
    press(screen()->footer()->backButton());
    QWidget *keep = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (keep = inModal<QWidget>(str("tovuConfirmCancel"))); }, 20s));
    press(keep);
    ASSERT_TRUE(waitUntil([&] { return topModal() == nullptr; }, 20s));
    settle();
    ASSERT_NE(screen(), nullptr);
    EXPECT_EQ(screen()->state()->changes(), bakery.size());
    // The system's back asks as well.
    root->navigator()->back();
    ASSERT_TRUE(
        waitUntil([&] { return (keep = inModal<QWidget>(str("tovuConfirmCancel"))); }, 20s));
    press(keep);
    ASSERT_TRUE(waitUntil([&] { return topModal() == nullptr; }, 20s));
    ASSERT_NE(screen(), nullptr);

    // While a slow save runs the button says so, nothing else takes a tap (the unfolded bakery's
    // rows neither) and the screen stays; its failure keeps the ticks.
    press(find<PressInk>("assortment-expand-cat-bakery"));
    settle();
    const auto row = screen()->shownProduct(bakery.first());
    ASSERT_TRUE(row.has_value());
    server.http().setFault(
        str("PUT"),
        str("/api/pos/:locationId/assortment"),
        standin::Fault{.status = 503, .delayMs = 600, .body = QByteArray("{}"), .times = 1});
    press(screen()->saveButton());
    ASSERT_TRUE(waitUntil([&] { return screen()->state()->saving(); }, 5s));
    settle();
    EXPECT_EQ(screen()->saveButton()->label(), t.saving);
    EXPECT_FALSE(screen()->saveButton()->isActionEnabled());
    EXPECT_FALSE(screen()->footer()->backButton()->isEnabled());
    EXPECT_FALSE(box->isEnabled());
    const auto [rows, first] = *row;
    tapWidget(rows->viewport(), rows->viewport()->mapFrom(rows, rows->rowRect(first).center()));
    settle();
    EXPECT_TRUE(screen()->state()->isSelected(bakery.first()));
    root->navigator()->back();
    settle();
    EXPECT_EQ(topModal(), nullptr);
    ASSERT_NE(screen(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !screen()->state()->saving(); }, 20s));
    settle();
    EXPECT_EQ(screen()->saveButton()->label(), t.save);
    EXPECT_EQ(screen()->state()->changes(), bakery.size());

    // Without the server a save keeps the count, says so and queues nothing.
    server.http().stop();
    press(screen()->saveButton());
    ASSERT_TRUE(waitUntil([&] { return toast() == t.noConnection; }, 20s)) << toast().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !screen()->state()->saving(); }, 20s));
    EXPECT_EQ(screen()->state()->changes(), bakery.size());
    EXPECT_TRUE(screen()->state()->canSave());
    EXPECT_TRUE(OfflineStore::instance().outbox().empty());

    // "Leave without saving" closes it without a request. Back is enabled again once the
    // screen has shown the save's end, which may come a turn of the event loop after it.
    ASSERT_TRUE(waitUntil([&] { return screen()->footer()->backButton()->isEnabled(); }, 20s));
    press(screen()->footer()->backButton());
    QWidget *leave = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (leave = inModal<QWidget>(str("tovuConfirmOk"))); }, 20s));
    press(leave);
    ASSERT_TRUE(waitUntil([&] { return screen() == nullptr; }, 20s));
}
