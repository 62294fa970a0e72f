// The menu's pricing from the office to the till through the real root view against the
// in-process stand-in: the PIN of a manager with the pricing and promotions permissions, the office
// home's tile, Add, the editor, Save; the server's record, the list, and after a sync what the till
// makes of it: a discount preset in its picker, a combo at its bundle price, an all-day price
// list's price; and a save without the server, which queues nothing.

#include "startup/startup_fixture.h"

#include "i18n/cabinet_l10n.h"
#include "i18n/discounts_l10n.h"
#include "i18n/promotions_l10n.h"
#include "kit_widgets.h"
#include "menu_discounts_screen.h"
#include "menu_price_lists_screen.h"
#include "menu_pricing_products.h"
#include "menu_promotions_screen.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_render.h"
#include "order_model.h"
#include "till_state.h"
#include "tovu_toast.h"
#include "widget_taps.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::object;

namespace {

class MenuPricingFlow : public StartupFlow
{
protected:
    MenuDiscountsScreen *screen() const { return qobject_cast<MenuDiscountsScreen *>(top()); }
    OfficeFormPage *form() const
    {
        auto *page = qobject_cast<OfficeFormPage *>(top());
        return page && page->objectName() == QLatin1String("discountForm") ? page : nullptr;
    }
    QString toast() const
    {
        ToastHost *host = ToastHost::of(top());
        return host && host->current() ? host->current()->message() : QString();
    }
    const object *stored(const QString &name)
    {
        for (const auto &v : server.state().at("office").at("discount-presets").as_array())
            if (json::optionalString(v.as_object(), "name") == name)
                return &v.as_object();
        return nullptr;
    }
    bool loaded() const { return screen() && loadedList(screen()); }
    template<typename Screen>
    static bool loadedList(Screen *s)
    {
        return s->list()->phase() == OfficeListState::Phase::Loaded && !s->list()->working();
    }
    static QString show(const boost::json::value &v)
    {
        return QString::fromStdString(json::serialize(v));
    }

    void openDiscounts()
    {
        auto *home = qobject_cast<CabinetScreen *>(top());
        ASSERT_NE(home, nullptr);
        home->rebuild();
        const GroupTile *tile = nullptr;
        for (const TileGroup &g : home->shownGroups())
            for (const GroupTile &t : g.tiles)
                if (t.label == discountsL(home).discounts)
                    tile = &t;
        ASSERT_NE(tile, nullptr);
        tile->onTap();
        ASSERT_TRUE(waitUntil([this] { return screen() != nullptr; }, 20s));
    }

    void addPreset(const char *name, const char *amount)
    {
        BarButton *add = screen()->page()->createButton();
        ASSERT_TRUE(add);
        ASSERT_TRUE(waitUntil([add] { return add->isVisible() && add->isEnabled(); }, 20s));
        add->click();
        ASSERT_TRUE(waitUntil([this] { return form() != nullptr; }, 20s));
        settle();
        EXPECT_EQ(form()->deleteButton(), nullptr);
        form()
            ->findChild<QLineEdit *>(QStringLiteral("discountName"))
            ->insert(QString::fromUtf8(name));
        auto *segments = form()->findChild<OfficeSegments *>();
        ASSERT_NE(segments, nullptr);
        segments->segments().at(1)->click();
        ASSERT_TRUE(waitUntil(
            [this] { return discountFormState(form())->kind() == QStringLiteral("amount"); }, 5s));
        settle();
        QTest::keyClicks(form()->findChild<QLineEdit *>(QStringLiteral("discountValue")),
                         QString::fromUtf8(amount));
        ASSERT_TRUE(form()->saveButton()->isButtonEnabled());
        form()->saveButton()->click();
    }
};

} // namespace

TEST_F(MenuPricingFlow, ANewDiscountPresetReachesTheTillsPicker)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    typePin(QStringLiteral("6666"));
    ASSERT_TRUE(waitUntil([this] { return landedAs(QStringLiteral("Sevara")); }, 20s))
        << pinStatus().toStdString();
    ASSERT_NO_FATAL_FAILURE(openDiscounts());
    ASSERT_TRUE(waitUntil([this] { return loaded(); }, 20s));
    const qsizetype before = screen()->list()->rows().size();

    ASSERT_NO_FATAL_FAILURE(addPreset("Соседям", "5000"));
    ASSERT_TRUE(waitUntil([this] { return stored(QStringLiteral("Соседям")) != nullptr; }, 20s));
    const object preset = *stored(QStringLiteral("Соседям"));
    EXPECT_EQ(json::requiredString(preset, "kind"), QStringLiteral("amount"));
    EXPECT_EQ(json::requiredInt(preset, "value"), 500000);
    const QString id = json::requiredString(preset, "id");
    ASSERT_TRUE(
        waitUntil([&] { return loaded() && screen()->list()->rows().size() == before + 1; }, 20s));

    // The sync the screen started brings it to what the till's discount picker offers.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto &menu = OfflineStore::instance().menu();
            return menu
                   && std::any_of(menu->discountPresets.begin(),
                                  menu->discountPresets.end(),
                                  [&](const DiscountPreset &p) {
                                      return p.id == id && p.name == QStringLiteral("Соседям")
                                             && p.kind == QStringLiteral("amount")
                                             && p.value == 500000;
                                  });
        },
        20s));

    // Without the server a save says so, the list stays and nothing is queued.
    server.http().stop();
    const qsizetype shown = screen()->list()->rows().size();
    ASSERT_NO_FATAL_FAILURE(addPreset("Без связи", "100"));
    const DiscountsL &t = discountsL(top());
    ASSERT_TRUE(waitUntil([&] { return toast() == t.noConnection; }, 20s)) << toast().toStdString();
    EXPECT_EQ(screen()->list()->rows().size(), shown);
    EXPECT_TRUE(OfflineStore::instance().outbox().empty());
}

namespace {

// The promotions and price lists from the office to the till: the editor filled as a manager
// would, the stand-in's record, and after a store sync (these screens start none) the till's
// order priced through the feed.
class MenuPricingTillFlow : public MenuPricingFlow
{
protected:
    template<typename Screen>
    Screen *openTile(const QString &label)
    {
        auto *home = qobject_cast<CabinetScreen *>(top());
        if (!home)
            return nullptr;
        home->rebuild();
        for (const TileGroup &g : home->shownGroups())
            for (const GroupTile &t : g.tiles)
                if (t.label == label)
                    t.onTap();
        waitUntil([this] { return qobject_cast<Screen *>(top()) != nullptr; }, 20s);
        auto *screen = qobject_cast<Screen *>(top());
        if (screen)
            waitUntil(
                [screen] {
                    return screen->list()->phase() == OfficeListState::Phase::Loaded
                           && !screen->list()->working();
                },
                20s);
        return screen;
    }

    OfficeFormPage *openAdd(OfficeListPage *page, const char *editorName)
    {
        BarButton *add = page->createButton();
        if (!add || !waitUntil([add] { return add->isVisible() && add->isEnabled(); }, 20s))
            return nullptr;
        add->click();
        OfficeFormPage *editor = nullptr;
        waitUntil(
            [&] {
                editor = qobject_cast<OfficeFormPage *>(top());
                return editor && editor->objectName() == QLatin1String(editorName);
            },
            20s);
        settleWidgets();
        return editor;
    }

    // Picks the first option matching `query` in the open search picker.
    void pickFirst(const char *query)
    {
        OfficeSearchField *search = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                QWidget *modal = root->navigator()->topModal();
                search = modal ? modal->findChild<OfficeSearchField *>() : nullptr;
                return search && search->isVisible();
            },
            5s));
        search->insert(QString::fromUtf8(query));
        auto *list = root->navigator()->topModal()->findChild<QListView *>(str("picker-list"));
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(waitUntil([list] { return list->model()->rowCount() > 0; }, 5s));
        emit list->clicked(list->model()->index(0, 0));
        ASSERT_TRUE(waitUntil([this] { return !root->navigator()->topModal(); }, 5s));
    }

    const object *record(const char *collection, const QString &name)
    {
        for (const auto &v : server.state().at("office").at(collection).as_array())
            if (json::optionalString(v.as_object(), "name") == name)
                return &v.as_object();
        return nullptr;
    }

    // The till's order of these products as the cashier taps them, priced by the held feed.
    qint64 tillTotal(const QStringList &ids)
    {
        RosterUser cashier;
        cashier.id = str("u-cashier");
        cashier.name = str("Madina");
        TillScreenState till(TovuApi(server.locationId()), cashier);
        till.setShown(true);
        const Menu *menu = heldMenu();
        if (!menu)
            return -1;
        for (const QString &id : ids)
            for (const MenuProduct &p : menu->products)
                if (p.id == id)
                    QCoro::waitFor(till.tapProduct(p));
        return till.active().total();
    }

    void signInAsManager()
    {
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
        typePin(QStringLiteral("6666"));
        ASSERT_TRUE(waitUntil([this] { return landedAs(QStringLiteral("Sevara")); }, 20s))
            << pinStatus().toStdString();
        ASSERT_TRUE(waitUntil([] { return OfflineStore::instance().menu().has_value(); }, 20s));
    }
};

} // namespace

TEST_F(MenuPricingTillFlow, AComboReachesTheTillAtItsBundlePrice)
{
    ASSERT_NO_FATAL_FAILURE(signInAsManager());
    auto *screen = openTile<MenuPromotionsScreen>(cabinetL(top()).tilePromotions);
    ASSERT_NE(screen, nullptr);
    const qsizetype before = screen->list()->rows().size();
    // Tea and samsa, 19 000 alone.
    ASSERT_EQ(tillTotal({str("p-tea"), str("p-samsa")}), 1900000);

    OfficeFormPage *editor = openAdd(screen->page(), "promotionEditor");
    ASSERT_NE(editor, nullptr);
    PromotionEditorState *state = promotionEditorState(editor);
    EXPECT_EQ(state->kind(), str("gift"));
    editor->findChild<QLineEdit *>(str("promotionName"))->insert(str("Чай и самса"));
    auto *kinds = editor->findChild<OfficeSegments *>();
    ASSERT_NE(kinds, nullptr);
    kinds->segments().at(1)->click();
    ASSERT_TRUE(waitUntil(
        [&] {
            return editor->findChild<ProductChipsView *>() != nullptr
                   && state->kind() == str("combo");
        },
        5s));
    settleWidgets();
    auto *chips = editor->findChild<ProductChipsView *>();
    editor->findChild<OfficeSearchField *>(str("promotionChipsSearch"))->insert(str("Самса"));
    ASSERT_TRUE(waitUntil([&] { return chips->shownLabels() == QStringList{str("Самса")}; }, 5s))
        << chips->shownLabels().join(u'|').toStdString();
    settleWidgets();
    const QRect samsa = chips->chipRect(str("p-samsa"));
    ASSERT_FALSE(samsa.isEmpty());
    QTest::mouseClick(chips->viewport(), Qt::LeftButton, {}, samsa.center());
    auto *search = editor->findChild<OfficeSearchField *>(str("promotionChipsSearch"));
    search->clear();
    search->insert(str("Чай"));
    // The selected samsa stays among the chips.
    ASSERT_TRUE(waitUntil([&] { return chips->shownLabels().contains(str("Чай чёрный")); }, 5s));
    EXPECT_TRUE(chips->shownLabels().contains(str("Самса")));
    settleWidgets();
    QTest::mouseClick(
        chips->viewport(), Qt::LeftButton, {}, chips->chipRect(str("p-tea")).center());
    EXPECT_EQ(state->comboIds.ids(), (QStringList{str("p-samsa"), str("p-tea")}));
    QTest::keyClicks(editor->findChild<QLineEdit *>(str("promotionRewardPrice")), str("15000"));
    ASSERT_TRUE(editor->saveButton()->isButtonEnabled());
    editor->saveButton()->click();

    ASSERT_TRUE(
        waitUntil([&] { return record("promotions", str("Чай и самса")) != nullptr; }, 20s));
    const object combo = *record("promotions", str("Чай и самса"));
    EXPECT_EQ(json::requiredString(combo, "kind"), str("combo"));
    EXPECT_EQ(json::requiredInt(combo, "rewardPrice"), 1500000);
    EXPECT_EQ(json::stringsOrEmpty(combo, "comboProductIds"),
              (QStringList{str("p-samsa"), str("p-tea")}));
    ASSERT_TRUE(waitUntil(
        [&] { return loadedList(screen) && screen->list()->rows().size() == before + 1; }, 20s));

    QCoro::waitFor(OfflineStore::instance().sync());
    EXPECT_EQ(tillTotal({str("p-tea"), str("p-samsa")}), 1500000);

    // Without the server a save says so, the list stays and nothing is queued.
    server.http().stop();
    OfficeFormPage *offline = openAdd(screen->page(), "promotionEditor");
    ASSERT_NE(offline, nullptr);
    offline->findChild<QLineEdit *>(str("promotionName"))->insert(str("Без связи"));
    promotionEditorState(offline)->rewardProductId = str("p-tea");
    offline->refreshSave();
    ASSERT_TRUE(offline->saveButton()->isButtonEnabled());
    offline->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return toast() == promotionsL(top()).noConnection; }, 20s))
        << toast().toStdString();
    EXPECT_EQ(screen->list()->rows().size(), before + 1);
    EXPECT_TRUE(OfflineStore::instance().outbox().empty());
}

TEST_F(MenuPricingTillFlow, AnAllDayPriceListPricesItsProductAtTheTill)
{
    ASSERT_NO_FATAL_FAILURE(signInAsManager());
    auto *screen = openTile<MenuPriceListsScreen>(cabinetL(top()).tilePriceLists);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(tillTotal({str("p-water")}), 500000);

    OfficeFormPage *editor = openAdd(screen->page(), "priceListEditor");
    ASSERT_NE(editor, nullptr);
    PriceListEditorState *state = priceListEditorState(editor);
    editor->findChild<QLineEdit *>(str("priceListName"))->insert(str("Вода дешевле"));
    EXPECT_FALSE(editor->saveButton()->isButtonEnabled());
    editor->findChild<QPushButton *>(str("priceListAddRow"))->click();
    ASSERT_EQ(state->rows().size(), 1);
    settleWidgets();
    auto *rows = editor->findChild<PriceRowsView *>();
    ASSERT_NE(rows, nullptr);
    EXPECT_FALSE(editor->findChild<KitText *>(str("priceListIncomplete"))->isHidden());
    QTest::mouseClick(rows, Qt::LeftButton, {}, rows->productRect(0).center());
    ASSERT_NO_FATAL_FAILURE(pickFirst("Вода"));
    ASSERT_TRUE(waitUntil([&] { return rows->productText(0) == str("Вода 0,5"); }, 5s));
    QTest::mouseClick(rows, Qt::LeftButton, {}, rows->priceRect(0).center());
    ASSERT_NE(rows->priceEditor(), nullptr);
    QTest::keyClicks(rows->priceEditor(), str("4000"));
    EXPECT_EQ(rows->priceEditor()->text(), str("4 000"));
    EXPECT_TRUE(editor->findChild<KitText *>(str("priceListIncomplete"))->isHidden());
    ASSERT_TRUE(editor->saveButton()->isButtonEnabled());
    editor->saveButton()->click();

    ASSERT_TRUE(
        waitUntil([&] { return record("price-lists", str("Вода дешевле")) != nullptr; }, 20s));
    const object list = *record("price-lists", str("Вода дешевле"));
    EXPECT_EQ(show(list.at("locationId")), str("null"));
    EXPECT_EQ(show(list.at("startMinute")), str("null"));
    EXPECT_EQ(show(list.at("items")), str(R"([{"productId":"p-water","price":400000}])"));
    ASSERT_TRUE(waitUntil([&] { return loadedList(screen); }, 20s));

    QCoro::waitFor(OfflineStore::instance().sync());
    EXPECT_EQ(tillTotal({str("p-water")}), 400000);
}
