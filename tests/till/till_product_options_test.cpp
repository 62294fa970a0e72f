// The product options dialog: preselection, the tap rule of modifier groups, validity, the unit
// price, the dialog's results, and renders in Russian and Arabic.

#include "till_product_options.h"

#include "format.h"
#include "i18n.h"
#include "i18n/general_l10n.h"
#include "locale_scope.h"
#include "offline_store.h"
#include "text_direction.h"
#include "text_isolation.h"

#include "printers.h"
#include "screen_host.h"
#include "till/till_dialogs_fixture.h"

#include <gtest/gtest.h>

using namespace tovu;
using tovu::test::Pending;
using namespace Qt::StringLiterals;

namespace {

// The Arabic entry is added only when a text is given, so a map without one has no "ar" entry at
// all instead of an empty one.
LanguageMap names(const char *ru, const char *ar = nullptr)
{
    LanguageMap m;
    m.entries.append({QStringLiteral("ru"), QString::fromUtf8(ru)});
    if (ar)
        m.entries.append({QStringLiteral("ar"), QString::fromUtf8(ar)});
    return m;
}

// The label falls back to the id, so the rule tests can write option("A", 0) while the dialog
// tests pass real words. The id is read as Latin-1 and the labels as UTF-8, so an id has to stay
// plain ASCII to serve as its own label.
ModifierOption option(const char *id,
                      qint64 delta,
                      const char *ru = nullptr,
                      const char *ar = nullptr)
{
    return ModifierOption{QString::fromLatin1(id), names(ru ? ru : id, ar), delta};
}

// The minimum comes before the maximum, both as qint64, so swapped arguments would compile
// unnoticed. A maximum of 0 or less means no upper limit.
ModifierGroup group(const char *id,
                    qint64 min,
                    qint64 max,
                    QList<ModifierOption> options,
                    const char *ru = nullptr,
                    const char *ar = nullptr)
{
    return ModifierGroup{QString::fromLatin1(id), names(ru ? ru : id, ar), min, max, options};
}

// The default base of 30000 is what the expected button prices below are worked out from. A
// variant's amount is a difference added to it, not a price of its own: 30000 with the large
// variant's 5000 gives 35000.
MenuProduct product(QList<ProductVariant> variants,
                    QList<ModifierGroup> groups,
                    qint64 base = 30000)
{
    MenuProduct p;
    p.id = QStringLiteral("p1");
    p.name = names("Пицца Маргарита", "بيتزا مارغريتا");
    p.basePrice = base;
    p.variants = std::move(variants);
    p.modifierGroups = std::move(groups);
    return p;
}

// Keeps the order of the list, so comparing the result checks the order of the modifiers as well
// as which ones are there.
QStringList ids(const QList<ModifierOption> &mods)
{
    QStringList out;
    for (const ModifierOption &m : mods)
        out << m.id;
    return out;
}

// Shared by several tests and const: one that needs another maximum changes a copy.
const ModifierGroup abc = group("g", 0, 0, {option("A", 0), option("B", 0), option("C", 0)});

TEST(ProductOptionsRules, PreselectionKeepsOnlyTheProductsOwnChoices)
{
    const ProductVariant small{QStringLiteral("s"), names("Малая"), 0};
    const ProductVariant large{QStringLiteral("l"), names("Большая"), 5000};
    const ProductOptionsState first(product({small, large}, {abc}));
    // An assertion that stops the test, because the next line reads through the optional.
    ASSERT_TRUE(first.variant.has_value());
    EXPECT_EQ(first.variant->id, u"s");
    EXPECT_TRUE(first.mods().isEmpty());

    // The earlier choices arrive as C, gone, A. The id the product does not offer is dropped, and
    // the other two come out in menu order, A before C.
    const ProductOptionsState changing(product({small, large}, {abc}),
                                       large,
                                       {option("C", 0), option("gone", 900), option("A", 0)});
    EXPECT_EQ(changing.variant->id, u"l");
    EXPECT_EQ(ids(changing.mods()), (QStringList{u"A"_s, u"C"_s}));
    // One entry for the one group, although two options in it are chosen.
    EXPECT_EQ(changing.picked.size(), 1);

    // Without variants nothing is preselected and the variant stays empty.
    EXPECT_EQ(ProductOptionsState(product({}, {abc})).variant, std::nullopt);
}

TEST(ProductOptionsRules, TapsFollowTheGroupsMaximum)
{
    const struct
    {
        const char *name;
        qint64 max;
        QStringList taps;
        QStringList chosen; // in menu order
    } cases[] = {
        {"radio moves the choice", 1, {u"A"_s, u"B"_s}, {u"B"_s}},
        {"radio can be cleared", 1, {u"A"_s, u"A"_s}, {}},
        {"full group ignores more", 2, {u"C"_s, u"A"_s, u"B"_s}, {u"A"_s, u"C"_s}},
        {"untap in a full group", 2, {u"C"_s, u"A"_s, u"C"_s, u"B"_s}, {u"A"_s, u"B"_s}},
        {"no maximum", 0, {u"C"_s, u"B"_s, u"A"_s}, {u"A"_s, u"B"_s, u"C"_s}},
        {"negative maximum", -1, {u"B"_s, u"A"_s}, {u"A"_s, u"B"_s}},
    };
    // Traced for "untap in a full group", maximum 2: C and A fill both places, the second C frees
    // one, and B takes it, leaving A and B. Had B come before the second C, it would have been
    // ignored.
    for (const auto &c : cases) {
        // The changed copy goes both into the product and into each toggle, so the two agree on
        // the maximum.
        ModifierGroup g = abc;
        g.maxSelect = c.max;
        ProductOptionsState s(product({}, {g}));
        for (const QString &tap : c.taps)
            for (const ModifierOption &o : g.modifiers)
                if (o.id == tap)
                    s.toggle(g, o);
        EXPECT_EQ(ids(s.mods()), c.chosen) << c.name;
    }
}

TEST(ProductOptionsRules, ValidityPriceDeltasAndHeaders)
{
    // With a minimum and a maximum of 1 the group needs exactly one choice: none yet is invalid, x
    // makes it valid and adds 2000 to the 30000 passed in.
    const ModifierGroup required = group("r", 1, 1, {option("x", 2000), option("y", -500)});
    ProductOptionsState s(product({}, {required}));
    EXPECT_FALSE(s.valid());
    s.toggle(required, required.modifiers.at(0));
    EXPECT_TRUE(s.valid());
    EXPECT_EQ(s.price(30000), 32000);
    s.toggle(required, required.modifiers.at(0));
    EXPECT_FALSE(s.valid()); // clearing below the minimum is allowed, but cannot be confirmed

    // More required than offered: never valid.
    const ModifierGroup impossible = group("i", 3, 0, {option("x", 0), option("y", 0)});
    // A maximum of 0 lets both options be chosen, yet two is still under the minimum of 3.
    ProductOptionsState never(product({}, {impossible}));
    for (const ModifierOption &o : impossible.modifiers)
        never.toggle(impossible, o);
    EXPECT_FALSE(never.valid());

    // Negative deltas stop at 0.
    const ProductVariant cheap{QStringLiteral("v"), names("Мини"), -20000};
    const ModifierGroup discount = group("d", 0, 0, {option("m", -15000)});
    // The only variant is preselected, so its -20000 counts without a tap. With the discount the
    // sum is 30000 - 20000 - 15000 = -5000, which is held at 0.
    ProductOptionsState below(product({cheap}, {discount}));
    below.toggle(discount, discount.modifiers.at(0));
    EXPECT_EQ(below.price(30000), 0);

    // A zero difference gives no text at all, not "+0", and so the chip has no subtitle.
    EXPECT_EQ(priceDeltaText(0), std::nullopt);
    EXPECT_EQ(priceDeltaText(5000), u"+" + formatMoney(5000));
    // The minus is the character U+2212, not a hyphen, and is put before the formatted positive
    // amount.
    EXPECT_EQ(priceDeltaText(-150000), QStringLiteral("\u2212") + formatMoney(150000));
    // In Arabic the sign stands inside the amount's isolation, in front of the digits.
    setFormattingLanguageSource([] { return u"ar"_s; });
    // The text is kept in a variable so that the language source can be put back before the
    // assertion, which would leave the test on failure with Arabic still set for later ones.
    const std::optional<QString> arabic = priceDeltaText(-150000);
    setFormattingLanguageSource({});
    ASSERT_TRUE(arabic.has_value());
    EXPECT_TRUE(arabic->startsWith(QChar(LeftToRightIsolate) + QStringLiteral("\u2212")));

    const L &t = generalL(QStringLiteral("ru"));
    const QString upTo3 = QString(t.upToN).replace(u"{n}"_s, u"3"_s);
    // The required mark depends on a minimum above 0, and the limit is named only from 2 up: a
    // maximum of 1 or of 0 adds nothing to the header.
    const struct
    {
        qint64 min, max;
        QString header;
    } headers[] = {
        {0, 1, u"Соус"_s},
        {1, 1, u"Соус · "_s + t.required},
        {0, 3, u"Соус · "_s + upTo3},
        {1, 3, u"Соус · "_s + t.required + u" · "_s + upTo3},
        {0, 0, u"Соус"_s},
    };
    for (const auto &h : headers)
        EXPECT_EQ(modifierGroupHeader(group("s", h.min, h.max, {}, "Соус"), u"ru"_s, t), h.header)
            << h.min << "/" << h.max;
}

class ProductOptionsDialog : public test::TillDialogTest
{
protected:
    void SetUp() override
    {
        // The store is one shared instance, so a menu left in it by an earlier test could change
        // the prices here. Starting from a fresh one keeps the confirm button at the base price
        // plus the differences.
        OfflineStore::resetInstanceForTests();
        test::TillDialogTest::SetUp();
    }
};

TEST_F(ProductOptionsDialog, AVariantAloneIsConfirmableAtOnce)
{
    const ProductVariant small{QStringLiteral("s"), names("Малая"), 0};
    const ProductVariant large{QStringLiteral("l"), names("Большая"), 5000};
    // The dialog stays open while the test clicks, and Pending keeps its result for later. That
    // result is itself an optional, so one step through picked.value gives the dialog's answer and
    // a second gives the choice.
    Pending<std::optional<ProductChoice>> picked(
        pickProductOptions(root, product({small, large}, {})));
    auto *view = inModal<ProductOptionsView>();
    ASSERT_NE(view, nullptr);
    const L &t = generalL(QStringLiteral("ru"));
    // No menu in the store: the base price.
    EXPECT_EQ(view->confirmButton()->label(),
              QString(t.addWithPrice).replace(u"{price}"_s, formatMoney(30000)));
    QTest::mouseClick(view->variantChip(u"l"_s), Qt::LeftButton);
    EXPECT_TRUE(view->variantChip(u"l"_s)->isSelected());
    EXPECT_EQ(view->confirmButton()->label(),
              QString(t.addWithPrice).replace(u"{price}"_s, formatMoney(35000)));
    QTest::mouseClick(view->variantChip(u"l"_s), Qt::LeftButton); // stays chosen
    // Unlike a modifier group with a maximum of 1, where a second tap clears the choice, a variant
    // can only be replaced by another.
    EXPECT_TRUE(view->variantChip(u"l"_s)->isSelected());
    QTest::mouseClick(view->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(picked.wait());
    ASSERT_TRUE(picked.value->has_value());
    EXPECT_EQ((*picked.value)->variant->id, u"l");
    EXPECT_TRUE((*picked.value)->modifiers.isEmpty());
}

TEST_F(ProductOptionsDialog, ARequiredGroupBlocksUntilChosenAndEscapeGivesNothing)
{
    const ModifierGroup sauce
        = group("sauce", 1, 1, {option("k", 0, "Кетчуп"), option("m", 1000, "Майонез")}, "Соус");
    const ModifierGroup extras = group(
        "extra", 0, 3, {option("a", 500), option("b", 500), option("c", 500), option("d", 500)});
    Pending<std::optional<ProductChoice>> picked(
        pickProductOptions(root, product({}, {sauce, extras})));
    auto *view = inModal<ProductOptionsView>();
    ASSERT_NE(view, nullptr);
    const L &t = generalL(QStringLiteral("ru"));
    // Nothing is chosen in the sauce group yet, so the button is disabled and its label asks for
    // the choice instead of showing a price.
    EXPECT_FALSE(view->confirmButton()->isActionEnabled());
    EXPECT_EQ(view->confirmButton()->label(), t.pickRequiredOption);
    EXPECT_EQ(view->optionChip(u"sauce"_s, u"m"_s)->subtitle(), u"+" + formatMoney(1000));
    EXPECT_EQ(view->optionChip(u"sauce"_s, u"k"_s)->subtitle(), std::nullopt);

    QTest::mouseClick(view->optionChip(u"sauce"_s, u"m"_s), Qt::LeftButton);
    ASSERT_TRUE(view->confirmButton()->isActionEnabled());
    // The taps d, a and b fill the three places, so c comes too late. All four cost the same, so
    // the price shows only that three were counted; the check on c shows which one was left out.
    for (const char *id : {"d", "a", "b", "c"})
        QTest::mouseClick(view->optionChip(u"extra"_s, QString::fromLatin1(id)), Qt::LeftButton);
    EXPECT_FALSE(view->optionChip(u"extra"_s, u"c"_s)->isSelected()); // the fourth is refused
    EXPECT_EQ(view->confirmButton()->label(),
              QString(t.addWithPrice).replace(u"{price}"_s, formatMoney(30000 + 1000 + 1500)));
    QTest::mouseClick(view->optionChip(u"sauce"_s, u"m"_s), Qt::LeftButton); // cleared
    EXPECT_FALSE(view->confirmButton()->isActionEnabled());
    // A click on the disabled button must not close the dialog: if it did, the result would hold a
    // choice and the last check would fail.
    QTest::mouseClick(view->confirmButton(), Qt::LeftButton);
    QTest::keyClick(view, Qt::Key_Escape);
    ASSERT_TRUE(picked.wait());
    EXPECT_EQ(*picked.value, std::nullopt);
}

TEST_F(ProductOptionsDialog, AChangedLineComesBackInMenuOrder)
{
    const ModifierGroup toppings
        = group("t", 0, 0, {option("A", 100), option("B", 200), option("C", 300)});
    // Opens as for a line already in the order: C is preselected, while "old", which the product
    // does not offer, must not come back in the result.
    Pending<std::optional<ProductChoice>> picked(pickProductOptions(
        root, product({}, {toppings}), std::nullopt, {option("C", 300), option("old", 1)}));
    auto *view = inModal<ProductOptionsView>();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->optionChip(u"t"_s, u"C"_s)->isSelected());
    QTest::mouseClick(view->optionChip(u"t"_s, u"A"_s), Qt::LeftButton);
    QTest::mouseClick(view->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(picked.wait());
    ASSERT_TRUE(picked.value->has_value());
    // A was tapped after C was already chosen, yet it comes first, as in the menu.
    EXPECT_EQ(ids((*picked.value)->modifiers), (QStringList{u"A"_s, u"C"_s}));
}

// Renders for a reviewer: a size, a required group and a limited group, in Russian and Arabic.
TEST(ProductOptionsRender, RussianAndArabic)
{
    test::FakePlugins plugins;
    // This test does not use the fixture above, so it resets the store itself.
    OfflineStore::resetInstanceForTests();
    for (const QString &code : {u"ru"_s, u"ar"_s}) {
        test::ScreenHost screen({.size = {900, 760}, .language = code});
        LocaleController *locale = screen.locale();
        followTextDirection(screen.window(), locale);
        // The source reads the locale through a pointer taken from this pass's screen, so it must
        // not stay set once that screen is gone.
        setFormattingLanguageSource([locale] { return locale->code(); });
        Navigator *navigator = screen.navigator();
        auto *root = new QWidget;
        screen.show(root);

        const ProductVariant small{u"s"_s, names("Малая 25 см", "صغيرة ٢٥ سم"), 0};
        const ProductVariant large{u"l"_s, names("Большая 35 см", "كبيرة ٣٥ سم"), 2500000};
        const ModifierGroup sauce = group(
            "sauce",
            1,
            1,
            {option("k", 0, "Кетчуп", "كاتشب"), option("m", 300000, "Сырный соус", "صلصة الجبن")},
            "Соус",
            "الصلصة");
        // The negative difference puts a minus sign into both pictures, which shows its place
        // beside the digits in right-to-left text too.
        const ModifierGroup extras
            = group("extra",
                    0,
                    3,
                    {option("a", 500000, "Двойная порция моцареллы", "موتزاريلا مضاعفة"),
                     option("b", 400000, "Халапеньо", "هالابينو"),
                     option("c", -200000, "Без лука", "بدون بصل")},
                    "Добавки",
                    "إضافات");
        Pending<std::optional<ProductChoice>> picked(
            pickProductOptions(root,
                               product({small, large}, {sauce, extras}, 8900000),
                               large,
                               {option("m", 0), option("a", 0), option("c", 0)}));
        QApplication::processEvents();
        auto *view = navigator->topModal()->findChild<ProductOptionsView *>();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->layoutDirection(), code == u"ar" ? Qt::RightToLeft : Qt::LeftToRight);
        // Let the card take its final height (it re-places itself on the next pass).
        test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
        const QString path = test::artifactsDir() + u"/till_product_options_"_s + code + u".png"_s;
        ASSERT_TRUE(screen.window()->grab().save(path)) << path.toStdString();
        QTest::keyClick(view, Qt::Key_Escape);
        // The outcome is stored first so that the language source is cleared before the assertion
        // can leave the test.
        const bool closed = picked.wait();
        setFormattingLanguageSource({});
        ASSERT_TRUE(closed);
    }
}

} // namespace
