// A discount preset from the office to the till through the real root view against the
// in-process stand-in: the PIN of a manager with the promotions permission, the office home's
// Discounts tile, Add, the form, Save; the server's record, the list, and the preset in the menu
// feed the till's discount picker offers after the sync; and a save without the server, which
// queues nothing.

#include "startup/startup_fixture.h"

#include "i18n/cabinet_l10n.h"
#include "i18n/discounts_l10n.h"
#include "menu_discounts_screen.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_render.h"
#include "tovu_toast.h"

#include <QLineEdit>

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
    bool loaded() const
    {
        return screen() && screen()->list()->phase() == OfficeListState::Phase::Loaded
               && !screen()->list()->working();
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
