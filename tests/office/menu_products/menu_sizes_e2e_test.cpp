// Sizes from the office to the till through the real root view against the in-process stand-in:
// the manager's PIN, the Size scales tile, a new scale with three sizes; Dishes, a dish linked to
// the scale with two sizes ticked and priced, Save; the server's records, the till's options
// dialog after the store's sync; and a save without the server, which queues nothing.

#include "startup/startup_fixture.h"

#include "format.h"
#include "i18n/cabinet_l10n.h"
#include "i18n/products_l10n.h"
#include "i18n/size_scales_l10n.h"
#include "kit_widgets.h"
#include "menu_products_screen.h"
#include "menu_size_scales_screen.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "till_product_options.h"
#include "tovu_toast.h"
#include "widget_taps.h"

#include <QCheckBox>
#include <QComboBox>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::object;

namespace {

// Walks the program as a person would, from PIN to till, always working on whatever screen is on
// top of the navigator. The helpers look widgets up afresh instead of keeping them, because the
// pages rebuild their fields while the test runs. Helpers that contain ASSERT_ return void and end
// only themselves on failure, so the test wraps them in ASSERT_NO_FATAL_FAILURE to stop there too.
// Results are read from two places: the server's state for what was saved, and OfflineStore for
// what reached the till.
class MenuSizesFlow : public StartupFlow
{
protected:
    // Null while another kind of screen is on top, so the waits also use it to ask whether a
    // screen has been reached.
    template<typename Screen>
    Screen *screen() const
    {
        return qobject_cast<Screen *>(top());
    }
    // The scale form and the dish dialog are both OfficeFormPage, so the object name tells them
    // apart.
    OfficeFormPage *form(const char *name) const
    {
        auto *page = qobject_cast<OfficeFormPage *>(top());
        return page && page->objectName() == QLatin1String(name) ? page : nullptr;
    }
    // An empty list when the named form is not on top: value(0) then gives null, while at(i) needs
    // the count to have been checked first.
    template<typename W>
    QList<W *> inForm(const char *page, const char *name) const
    {
        OfficeFormPage *f = form(page);
        return f ? f->findChildren<W *>(str(name)) : QList<W *>();
    }

    // Empty when there is no host or no toast, so it can be polled before the toast appears.
    QString toast() const
    {
        ToastHost *host = ToastHost::of(top());
        return host && host->current() ? host->current()->message() : QString();
    }

    // Points into the server's own JSON, first match or null. Use the result at once or copy from
    // it; a later change of the state can leave the pointer stale.
    const object *stored(const char *collection, const QString &key, const QString &value)
    {
        for (const auto &v : server.state().at("office").at(collection).as_array())
            if (json::optionalString(v.as_object(), key.toUtf8().constData()) == value)
                return &v.as_object();
        return nullptr;
    }

    // Taps the office home's tile with this label and waits for its list to load.
    template<typename Screen>
    void openTile(const QString &label)
    {
        auto *home = qobject_cast<CabinetScreen *>(top());
        ASSERT_NE(home, nullptr);
        home->rebuild();
        const GroupTile *tile = nullptr;
        for (const TileGroup &g : home->shownGroups())
            for (const GroupTile &t : g.tiles)
                if (t.label == label)
                    tile = &t;
        ASSERT_NE(tile, nullptr) << label.toStdString();
        tile->onTap();
        // A loaded phase is not enough: the list must also have stopped working before the next
        // step touches it.
        ASSERT_TRUE(waitUntil(
            [this] {
                return screen<Screen>()
                       && screen<Screen>()->list()->phase() == OfficeListState::Phase::Loaded
                       && !screen<Screen>()->list()->working();
            },
            20s));
    }

    void addScale()
    {
        BarButton *add = screen<MenuSizeScalesScreen>()->page()->createButton();
        ASSERT_TRUE(add);
        ASSERT_TRUE(waitUntil([add] { return add->isVisible() && add->isEnabled(); }, 20s));
        add->click();
        ASSERT_TRUE(waitUntil([this] { return form("scaleForm") != nullptr; }, 20s));
        settleWidgets();
        QTest::keyClicks(inForm<QLineEdit>("scaleForm", "scaleName").value(0), str("Volume"));
        const char *sizes[] = {"230 ml", "300 ml", "400 ml"};
        // The form opens with one size field already there, so the add button is pressed only from
        // the second size on: two presses for three sizes.
        for (int i = 0; i < 3; ++i) {
            if (i > 0) {
                inForm<QPushButton>("scaleForm", "scaleAddSize").value(0)->click();
                // Waits for the new field before at(i) reads it; after the first press i is 1 and
                // two fields are expected.
                ASSERT_TRUE(waitUntil(
                    [&] {
                        settleWidgets();
                        return inForm<QLineEdit>("scaleForm", "scaleSize").size() == i + 1;
                    },
                    5s));
            }
            QTest::keyClicks(inForm<QLineEdit>("scaleForm", "scaleSize").at(i), str(sizes[i]));
        }
        ASSERT_TRUE(form("scaleForm")->saveButton()->isButtonEnabled());
        // Returns right after the click. The caller waits for the record and the list.
        form("scaleForm")->saveButton()->click();
    }

    void openDish(const QString &name)
    {
        OfficeListView *rows = screen<MenuProductsScreen>()->page()->listView();
        int shown = -1;
        for (int r = 0; r < rows->rowCount(); ++r)
            if (rows->cellText(r, 0) == name)
                shown = r;
        ASSERT_GE(shown, 0);
        // The tap goes to the list view itself, at the centre of the row's rectangle.
        tapWidget(rows, rows->rowRect(shown).center());
        ASSERT_TRUE(waitUntil([this] { return form("productDialog") != nullptr; }, 20s));
        settleWidgets();
    }

    // Ticks one size of the linked scale and waits for the section to show its row.
    void tickSize(const QString &name, int rows)
    {
        QCheckBox *box = nullptr;
        for (QCheckBox *b : inForm<QCheckBox>("productDialog", "sizeTick"))
            if (b->text() == name)
                box = b;
        ASSERT_NE(box, nullptr) << name.toStdString();
        // A click toggles, so the same call also unticks a size. The rows argument is the total of
        // price fields expected afterwards, not the number added.
        box->click();
        ASSERT_TRUE(waitUntil(
            [&] {
                settleWidgets();
                return inForm<QLineEdit>("productDialog", "sizePrice").size() == rows;
            },
            5s));
    }

    // The row counts the price fields now shown, not the sizes of the scale. The field is cleared
    // first because key clicks add to the text already in it.
    void typePrice(int row, const char *price)
    {
        QLineEdit *field = inForm<QLineEdit>("productDialog", "sizePrice").at(row);
        field->clear();
        QTest::keyClicks(field, str(price));
    }
};

} // namespace

TEST_F(MenuSizesFlow, AScaleMadeInTheOfficePricesADishsSizesOnTheTill)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    typePin(str("2222"));
    ASSERT_TRUE(waitUntil([this] { return landedAs(str("Aziz")); }, 20s))
        << pinStatus().toStdString();
    // The label comes from the strings of the screen on top, so the tile is found whatever
    // language the office is in.
    ASSERT_NO_FATAL_FAILURE(openTile<MenuSizeScalesScreen>(sizeScalesL(top()).sizeScales));
    ASSERT_NO_FATAL_FAILURE(addScale());

    ASSERT_TRUE(waitUntil(
        [&] {
            // The server has the record before the list shows it, so both are awaited. Two rows
            // are the new scale and one that was there before.
            return stored("size-scales", str("name"), str("Volume")) != nullptr
                   && screen<MenuSizeScalesScreen>()
                   && screen<MenuSizeScalesScreen>()->list()->rows().size() == 2
                   && !screen<MenuSizeScalesScreen>()->list()->working();
        },
        20s));
    const SizeScale scale = SizeScale::fromJson(*stored("size-scales", str("name"), str("Volume")));
    ASSERT_EQ(scale.sizeNames(), str("230 ml, 300 ml, 400 ml"));
    // The form was given names alone, yet the variants and the till's chips are matched by size id
    // below. Without this check two missing ids would compare as equal.
    for (const SizeScaleSize &size : scale.sizes)
        ASSERT_TRUE(size.id && !size.id->isEmpty());
    OfficeListView *scales = screen<MenuSizeScalesScreen>()->page()->listView();
    EXPECT_EQ(scales->cellText(1, 0), str("Volume"));

    root->navigator()->pop();
    ASSERT_TRUE(waitUntil([this] { return qobject_cast<CabinetScreen *>(top()) != nullptr; }, 5s));
    ASSERT_NO_FATAL_FAILURE(openTile<MenuProductsScreen>(cabinetL(top()).tileDishes));
    ASSERT_NO_FATAL_FAILURE(openDish(str("Плов")));
    auto *combo = inForm<QComboBox>("productDialog", "sizesScale").value(0);
    ASSERT_NE(combo, nullptr);
    const int volume = combo->findData(scale.id);
    ASSERT_GE(volume, 0);
    combo->setCurrentIndex(volume);
    // Changing the index from code does not emit activated in Qt, which is kept for a choice by
    // the user, so the signal is sent by hand.
    emit combo->activated(volume);
    ASSERT_TRUE(waitUntil(
        [&] {
            settleWidgets();
            return inForm<QCheckBox>("productDialog", "sizeTick").size() == 3;
        },
        5s));
    ASSERT_NO_FATAL_FAILURE(tickSize(str("300 ml"), 1));
    ASSERT_NO_FATAL_FAILURE(tickSize(str("400 ml"), 2));
    typePrice(0, "40000");
    typePrice(1, "52000");
    // What was typed stays in its rows while another size comes and goes.
    ASSERT_NO_FATAL_FAILURE(tickSize(str("230 ml"), 3));
    ASSERT_NO_FATAL_FAILURE(tickSize(str("230 ml"), 2));
    // Fetched after the last toggle, since the section may have built new fields. The digits typed
    // as 40000 read back grouped, as 40 000.
    const QList<QLineEdit *> prices = inForm<QLineEdit>("productDialog", "sizePrice");
    EXPECT_EQ(prices.at(0)->text(), str("40 000"));
    EXPECT_EQ(prices.at(1)->text(), str("52 000"));
    form("productDialog")->saveButton()->click();

    // Gives a copy of the array, empty while the dish is not found, so it can be polled. The
    // references v300 and v400 below point into the local copy, not into the server's state.
    const auto variantsStored = [&] {
        const object *plov = stored("products", str("id"), str("p-plov"));
        return plov ? json::arrayOrEmpty(*plov, "variants") : boost::json::array();
    };
    ASSERT_TRUE(waitUntil([&] { return variantsStored().size() == 2; }, 20s));
    const boost::json::array variants = variantsStored();
    const object &v300 = variants[0].as_object(), &v400 = variants[1].as_object();
    EXPECT_EQ(json::optionalString(v300, "sizeId"), scale.sizes.at(1).id);
    EXPECT_EQ(json::optionalString(v400, "sizeId"), scale.sizes.at(2).id);
    // Deltas are in hundredths, measured from the dish's base price. Both lines agree on a base of
    // 45 000: 40 000 is 5 000 below it, giving -500000, and 52 000 is 7 000 above it, giving
    // 700000.
    EXPECT_EQ(json::requiredInt(v300, "priceDelta"), -500000);
    EXPECT_EQ(json::requiredInt(v400, "priceDelta"), 700000);
    // No multiplier was typed. 300 ml counts as 1, and 400 / 300 = 1.333 is kept to two decimals
    // as 1.33. Comparing the serialized text avoids comparing floating-point numbers.
    EXPECT_EQ(json::serialize(v300.at("recipeMultiplier")), "1");
    EXPECT_EQ(json::serialize(v400.at("recipeMultiplier")), "1.33");
    EXPECT_EQ(json::optionalString(*stored("products", str("id"), str("p-plov")), "sizeScaleId"),
              scale.id);

    // The sync the list started brings both sizes, priced, into the till's options dialog.
    std::optional<MenuProduct> plov;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto &menu = OfflineStore::instance().menu();
            if (!menu)
                return false;
            // The dish counts only once it has both variants, so a menu from before the save is
            // not taken. It is copied because a later sync may replace the menu.
            for (const MenuProduct &p : menu->products)
                if (p.id == str("p-plov") && p.variants.size() == 2)
                    plov = p;
            return plov.has_value();
        },
        20s));
    ASSERT_TRUE(waitUntil([this] { return screen<MenuProductsScreen>() != nullptr; }, 5s));
    // The pick finishes only when the dialog closes, so it is held here while the chips are read
    // and awaited after the pop below.
    Pending<std::optional<ProductChoice>> picked(pickProductOptions(top(), *plov));
    ASSERT_TRUE(waitUntil([this] { return inModal<ProductOptionsView>() != nullptr; }, 5s));
    auto *options = inModal<ProductOptionsView>();
    const struct
    {
        const SizeScaleSize &size;
        qint64 delta;
    } offered[] = {{scale.sizes.at(1), -500000}, {scale.sizes.at(2), 700000}};
    for (const auto &o : offered) {
        Chip *chip = options->variantChip(*o.size.id);
        ASSERT_NE(chip, nullptr) << o.size.name.toStdString();
        EXPECT_EQ(chip->label(), o.size.name);
        EXPECT_EQ(chip->subtitle(), priceDeltaText(o.delta));
    }
    root->navigator()->pop();
    ASSERT_TRUE(picked.wait());

    // Without the server a save says so and nothing is queued.
    server.http().stop();
    ASSERT_NO_FATAL_FAILURE(openDish(str("Плов")));
    // The dish opens with the two sizes saved before, so ticking 230 ml makes three rows.
    ASSERT_NO_FATAL_FAILURE(tickSize(str("230 ml"), 3));
    form("productDialog")->saveButton()->click();
    // The toast shows that the save has already failed. An empty outbox checked any earlier would
    // prove nothing.
    ASSERT_TRUE(waitUntil([&] { return toast() == productsL(top()).noConnection; }, 20s))
        << toast().toStdString();
    EXPECT_TRUE(OfflineStore::instance().outbox().empty());
}
