/*
 * Runs the automatic promotion pass over small hand-made orders and compares the resulting lines
 * with what the menu should give. The pass rewrites the order in place: plain lines are grouped
 * into combo sets at shared-out prices, sets that no longer hold are released, and gift lines are
 * added or dropped by the order's sum. Many tests therefore edit the order and run the pass again,
 * since it has to settle on the same lines however often it is called. The suggestion tests at the
 * end need no order: they check which offers a cart shows and what lines a tap adds.
 */
#include "promotions.h"

#include "printers.h"
#include "till/till_fixture.h"

#include <gtest/gtest.h>

using namespace tovu;
using namespace tovu::test;

namespace {

// What a line is, in a form that compares and prints well: "A×2@300 combo-id".
std::string describe(const OrderLine &l)
{
    // The price shown is the one the line is sold at, so a combo share such as 215 appears in
    // place of the base 300. Guest, note, course and weight are left out, and tests that depend on
    // those check other fields or the line count.
    std::string s = l.product.id.toStdString() + "x" + std::to_string(l.qty) + "@"
                    + std::to_string(l.unitPrice());
    if (l.promotionId)
        s += " " + l.promotionId->toStdString();
    return s;
}

// Keeps the order of the lines, so a comparison also fails when the pass puts a line in another
// position.
std::vector<std::string> describe(const TillOrder &order)
{
    std::vector<std::string> out;
    for (const OrderLine &l : order.lines)
        out.push_back(describe(l));
    return out;
}

using Lines = std::vector<std::string>;

// Each test gets a fresh fixture with its own order and menu. The base prices of A and B, 300 and
// 400, add up to 700, which is the sum the combo shares and savings below are worked out from.
class Promotions : public ::testing::Test
{
protected:
    MenuProduct a = product("A", 300);
    MenuProduct b = product("B", 400);
    MenuProduct c = product("C", 5000);
    MenuProduct reward = product("R", 700);
    QList<MenuProduct> products{a, b, c, reward};

    TillOrder order{1};

    // Works on the fixture's own order, so a second call in one test starts from the lines the
    // first call left. A test that needs another product in the menu must append it to products
    // before calling this.
    void pass(const QList<MenuPromotion> &promotions)
    {
        applyAutoPromotions(order, promotions, products);
    }
};

} // namespace

// The shares of one set must add up to the combo price exactly, otherwise the order total would
// drift from the price on the menu. Rounding down loses a little, and the first entry takes what
// is missing.
TEST(ComboShares, SplitByBasePriceWithTheRemainderOnTheFirstEntry)
{
    const QList<MenuProduct> menu{
        product("A", 300), product("B", 400), product("Z", 0), product("Y", 0)};
    // Returns a pointer into menu, or null for an id the menu lacks. The case with Q relies on
    // that null: one unknown product gives an empty list, not shares for the products that were
    // found.
    const auto lookup = [&](const QString &id) -> const MenuProduct * {
        for (const MenuProduct &p : menu) {
            if (p.id == id)
                return &p;
        }
        return nullptr;
    };
    const struct
    {
        MenuPromotion promo;
        // One share for each entry in the combo, repeats included, so A, A, B at 1000 gives three
        // numbers. A combo without a price still gets its entries, each with share 0, which keeps
        // it apart from the empty list of an unknown product.
        QList<qint64> shares;
    } cases[] = {
        {combo("ab", {"A", "B"}, 500),
         {215, 285}}, // 214 + 285 = 499: the first takes the remainder
        {combo("aab", {"A", "A", "B"}, 1000), {300, 300, 400}},
        {combo("free", {"Z", "Y"}, 500), {250, 250}}, // base prices 0: even split
        {combo("odd", {"Z", "Y"}, 501), {251, 250}},
        {combo("no price", {"A", "B"}, std::nullopt), {0, 0}},
        {combo("unknown", {"A", "Q"}, 500), {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(comboShares(c.promo, lookup), c.shares) << c.promo.id.toStdString();
}

TEST_F(Promotions, ComboOfRepeatedProductReplacesThePlainLines)
{
    order.lines = {line(a, {.qty = 2}), line(b)};
    pass({combo("aab", {"A", "A", "B"}, 1000)});
    EXPECT_EQ(describe(order), (Lines{"Ax2@300 aab", "Bx1@400 aab"}));
    EXPECT_EQ(order.subtotal(), 1000);
    // The combo costs 1000 and the base prices are 300 + 300 + 400 = 1000, so the lines are marked
    // with the combo although nothing is saved.
    EXPECT_EQ(order.promoSavings(), 0);
}

TEST_F(Promotions, ComboTakesWholeSetsNewestPlainLinesFirst)
{
    order.lines = {line(a, {.qty = 2}), line(b, {.qty = 2}), line(a)};
    pass({combo("ab", {"A", "B"}, 500)});
    // T = 2: the newest A line is used up first, the older one keeps 1.
    EXPECT_EQ(describe(order), (Lines{"Ax1@300", "Ax2@215 ab", "Bx2@285 ab"}));
    // Savings are counted per set against base prices: two sets save 2 × 200 = 400. The A left
    // plain adds nothing.
    EXPECT_EQ(order.appliedPromotions(),
              (QList<AppliedSaving>{{QStringLiteral("Combo ab"), 2 * (700 - 500)}}));

    // Another pass changes nothing.
    pass({combo("ab", {"A", "B"}, 500)});
    EXPECT_EQ(describe(order), (Lines{"Ax1@300", "Ax2@215 ab", "Bx2@285 ab"}));

    // A third B completes another set from the plain A.
    order.lines.append(line(b));
    // One plain A and one plain B now make a third set. Its items join the combo lines already
    // there, so the order ends with two lines of 3 and no second pair.
    pass({combo("ab", {"A", "B"}, 500)});
    EXPECT_EQ(describe(order), (Lines{"Ax3@215 ab", "Bx3@285 ab"}));
}

TEST_F(Promotions, RemovingOneComboLineReleasesTheRestOfTheSet)
{
    order.lines = {line(a), line(b)};
    pass({combo("ab", {"A", "B"}, 500)});
    ASSERT_EQ(describe(order), (Lines{"Ax1@215 ab", "Bx1@285 ab"}));
    order.lines.removeAt(1);
    // Without B no set is complete, so the remaining A loses both the combo id and its share of
    // 215 and costs 300 again.
    pass({combo("ab", {"A", "B"}, 500)});
    EXPECT_EQ(describe(order), (Lines{"Ax1@300"}));
}

TEST_F(Promotions, ComboLineAtAnOldPriceGoesBackToPlain)
{
    // Made when the combo cost 600; the menu now says 500.
    order.lines = {line(a, {.priceOverride = 257, .promotionId = QStringLiteral("ab")}),
                   line(b, {.priceOverride = 343, .promotionId = QStringLiteral("ab")})};
    // The old shares, 257 + 343 = 600, no longer match the menu price of 500. The items are free
    // to form a set again, so the same pass ends with them at 215 and 285.
    pass({combo("ab", {"A", "B"}, 500)});
    EXPECT_EQ(describe(order), (Lines{"Ax1@215 ab", "Bx1@285 ab"}));
}

TEST_F(Promotions, ComboNamingAProductOutsideTheMenuOrSoldByWeightIsSkipped)
{
    order.lines = {line(a, {.priceOverride = 100, .promotionId = QStringLiteral("gone")}), line(b)};
    pass({combo("gone", {"A", "Q"}, 500)});
    // A combo with an unknown product is passed over whole: the line that already carries its id
    // keeps both the id and the price of 100, and is not released to plain.
    EXPECT_EQ(describe(order), (Lines{"Ax1@100 gone", "Bx1@400"}));

    // The weighed product has to be in the menu list, so that the combo is skipped for being sold
    // by weight and not for naming an unknown id.
    products.append(weighed("W", 1000));
    order.lines = {line(a), line(products.last(), {.weight = 1.0})};
    pass({combo("aw", {"A", "W"}, 500)});
    EXPECT_EQ(order.lines.size(), 2);
    EXPECT_FALSE(order.lines[0].promotionId.has_value());
}

TEST_F(Promotions, OnlyPlainLinesFormSets)
{
    // A guest, a note, a course or a discount each keeps a line out of sets, because merging it
    // into a combo line would lose that detail. All three A lines have one of these, so no set can
    // form.
    order.lines = {line(a, {.guest = 2}),
                   line(a, {.note = QStringLiteral("hot")}),
                   line(b, {.course = 1}),
                   line(a, {.discountPercent = 5}),
                   line(b, {.priceOverride = 390})};
    pass({combo("ab", {"A", "B"}, 500)});
    // Only the last B (an override does not stop a line being plain) is plain, and no plain A.
    EXPECT_EQ(order.lines.size(), 5);
    for (const OrderLine &l : order.lines)
        EXPECT_FALSE(l.promotionId.has_value());
}

// A split combo line stands in its slot twice; the pass must not count only the first one and
// top it up from nothing.
TEST_F(Promotions, SplitComboLineInventsNoItems)
{
    order.lines = {line(a, {.qty = 2}), line(b, {.qty = 2})};
    pass({combo("ab", {"A", "B"}, 500)});
    ASSERT_EQ(describe(order), (Lines{"Ax2@215 ab", "Bx2@285 ab"}));
    OrderLine half = order.lines[0];
    // The two halves must be separate lines, so the copy needs an id of its own before it goes
    // into the order.
    half.id = newUuid();
    half.qty = 1;
    order.lines[0].qty = 1;
    half.guest = 2; // moved to another guest after the split
    order.lines.insert(1, half);

    pass({combo("ab", {"A", "B"}, 500)});
    // The slot for A holds 1 + 1 = 2 items, which matches the two B, so both halves stay and
    // nothing is added. The count of 4 confirms that no item appeared or vanished.
    EXPECT_EQ(describe(order), (Lines{"Ax1@215 ab", "Ax1@215 ab", "Bx2@285 ab"}));
    EXPECT_EQ(order.count(), 4);

    // One B less: one set less, the newest A of the slot goes back to plain.
    order.lines[2].qty = 1;
    pass({combo("ab", {"A", "B"}, 500)});
    EXPECT_EQ(describe(order), (Lines{"Ax1@215 ab", "Bx1@285 ab", "Ax1@300"}));
    EXPECT_EQ(order.count(), 3);
}

TEST_F(Promotions, GiftAtTheMinimumAndHintsOnTheWay)
{
    // No reward price is set, so the gift costs 0. The minimum of 10000 puts the start of the
    // hints at 5000.
    const MenuPromotion g = gift("g", "R", 10000, std::nullopt);
    const struct
    {
        qint64 base;
        bool given;
        std::optional<qint64> hint;
    } cases[] = {
        {9000, false, 1000},
        {5000, false, 5000}, // exactly half-way
        {4999, false, std::nullopt},
        {10000, true, std::nullopt},
    };
    for (const auto &cs : cases) {
        SCOPED_TRACE(cs.base);
        // A new order for each case, so a gift line from the case before cannot affect the next
        // one.
        order = TillOrder(1);
        order.lines = {line(product("X", cs.base))};
        pass({g});
        EXPECT_EQ(order.lines.size(), cs.given ? 2 : 1);
        if (cs.given) {
            EXPECT_EQ(describe(order.lines[1]), "Rx1@0 g"); // no reward price: free
        }
        // Hints are asked for after the pass. At 10000 the gift is already in the order, so there
        // is nothing left to hint at.
        const QList<GiftHint> hints = giftHints(order, {g});
        ASSERT_EQ(hints.size(), cs.hint ? 1 : 0);
        if (cs.hint) {
            EXPECT_EQ(hints[0].missing, *cs.hint);
        }
    }
}

TEST_F(Promotions, GiftCountsEarlierRoundsAndComesOncePerTable)
{
    const MenuPromotion g = gift("g", "R", 10000, 100);
    order.lines = {line(product("X", 4000))};
    // This round has only 4000; with the 6000 of earlier rounds it reaches exactly 10000, and
    // reaching the minimum is enough.
    order.priorRoundsTotal = 6000;
    pass({g});
    EXPECT_EQ(describe(order), (Lines{"Xx1@4000", "Rx1@100 g"}));

    // Used in an earlier round of the table: neither given nor hinted again.
    for (qint64 base : {20000, 6000}) {
        // 20000 would earn the gift and 6000, being past half-way, would earn a hint; the id among
        // the earlier rounds' promotions stops both.
        order = TillOrder(2);
        order.lines = {line(product("X", base))};
        order.priorPromotionIds = {QStringLiteral("g")};
        pass({g});
        EXPECT_EQ(order.lines.size(), 1) << base;
        EXPECT_TRUE(giftHints(order, {g}).isEmpty()) << base;
    }
}

TEST_F(Promotions, DeclinedGiftStaysAwayUntilItsLineIsBack)
{
    const MenuPromotion g = gift("g", "R", 1000);
    order.lines = {line(c)};
    pass({g});
    ASSERT_EQ(order.lines.size(), 2);
    // A copy, taken before the line is removed, so that the same line can be put back further
    // down.
    const OrderLine giftLine = order.lines[1];

    order.lines.removeAt(1);
    order.declinedGifts.insert(QStringLiteral("g"));
    order.lines[0].qty = 5;
    pass({g});
    EXPECT_EQ(describe(order), (Lines{"Cx5@5000"}));

    order.lines.append(giftLine); // an undo puts it back
    pass({g});
    EXPECT_EQ(describe(order), (Lines{"Cx5@5000", "Rx1@0 g"}));
    // The returned line itself cancels the refusal: the pass clears the mark, and the gift follows
    // the ordinary rules again.
    EXPECT_FALSE(order.declinedGifts.contains(QStringLiteral("g")));
}

TEST_F(Promotions, GiftLinesDoNotCountTowardGiftsAndStayOne)
{
    const MenuPromotion g = gift("g", "R", 1000);
    order.lines = {line(c),
                   line(reward,
                        {.qty = 3,
                         .priceOverride = 0,
                         .promotionId = QStringLiteral("g"),
                         .promotionKind = QStringLiteral("gift")}),
                   line(reward,
                        {.priceOverride = 0,
                         .promotionId = QStringLiteral("g"),
                         .promotionKind = QStringLiteral("gift")})};
    // Two gift lines with 3 + 1 items shrink to a single line of one item.
    pass({g});
    EXPECT_EQ(describe(order), (Lines{"Cx1@5000", "Rx1@0 g"}));

    // Below the minimum once the rest goes: the gift goes too.
    order.lines[0] = line(product("cheap", 100));
    pass({g});
    EXPECT_EQ(describe(order), (Lines{"cheapx1@100"}));
}

TEST_F(Promotions, GiftOfAWeighedProductIsNeverGiven)
{
    products.append(weighed("W", 1000));
    const MenuPromotion g = gift("g", "W", std::nullopt);
    order.lines = {line(c),
                   line(products.last(),
                        {.weight = 0.5, .priceOverride = 0, .promotionId = QStringLiteral("g")})};
    // A gift line of a weighed product that is already in the order is taken out as well.
    pass({g});
    EXPECT_EQ(describe(order), (Lines{"Cx1@5000"}));
}

TEST_F(Promotions, CombosRunBeforeGiftsInSortOrder)
{
    // The combo brings the order below the gift's minimum.
    const MenuPromotion ab = combo("ab", {"A", "B"}, 100, 5);
    const MenuPromotion g = gift("g", "R", 600);
    order.lines = {line(a), line(b)};
    // The gift comes first in the list on purpose. Before the combo the order is worth 700, above
    // the minimum of 600; after it only 100, so a gift here would mean that gifts had been worked
    // out too early.
    pass({g, ab});
    EXPECT_EQ(describe(order), (Lines{"Ax1@43 ab", "Bx1@57 ab"}));
}

TEST(Suggestions, ChipsForTriggersUntilTheRewardIsInTheCart)
{
    const MenuPromotion withTrigger = suggest("s2", "R", {"plov"}, std::nullopt, 1);
    const MenuPromotion anyCart = suggest("s1", "T", {}, 500, 1);
    const MenuPromotion first = suggest("s3", "U", {}, 0, 0);
    MenuPromotion noReward = suggest("s4", "V", {});
    noReward.rewardProductId.reset();
    const MenuPromotion notSuggest = gift("g", "R", 0);
    const QList<MenuPromotion> all{withTrigger, anyCart, first, noReward, notSuggest};

    EXPECT_TRUE(visiblePromotions(all, {}, 0).isEmpty());
    const QStringList cart
        = cartProductIds({{QStringLiteral("plov"), 2}, {QStringLiteral("tea"), 1}});
    EXPECT_EQ(cart,
              (QStringList{QStringLiteral("plov"), QStringLiteral("plov"), QStringLiteral("tea")}));
    QStringList ids;
    for (const MenuPromotion &p : visiblePromotions(all, cart, 0))
        ids.append(p.id);
    // The lowest sort number comes first. s1 and s2 share number 1 and come out by id, although s2
    // stands first in the list. The offer without a reward and the gift are left out.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("s3"), QStringLiteral("s1"), QStringLiteral("s2")}));

    EXPECT_FALSE(isPromotionVisible(withTrigger, {QStringLiteral("tea")}, 0));
    // The trigger is present, but the reward is in the cart already, so the offer disappears.
    EXPECT_FALSE(isPromotionVisible(withTrigger, {QStringLiteral("plov"), QStringLiteral("R")}, 0));
}

TEST(Suggestions, LinesOfATapUseTheRewardPriceElseTheLookedUpPrice)
{
    const auto lookup = [](const QString &id) {
        return id == QLatin1String("R") ? 777 : 0;
    };
    EXPECT_EQ(promotionLines(suggest("s", "R", {}, 500), lookup),
              (QList<PromotionLine>{{QStringLiteral("R"), 500}}));
    EXPECT_EQ(promotionLines(suggest("s", "R", {}), lookup),
              (QList<PromotionLine>{{QStringLiteral("R"), 777}}));
    MenuPromotion none = suggest("s", "R", {});
    none.rewardProductId.reset();
    EXPECT_TRUE(promotionLines(none, lookup).isEmpty());
}

TEST_F(Promotions, SuggestLinesAreLeftAlone)
{
    const MenuPromotion s = suggest("s", "R", {"C"}, 100);
    order.lines = {line(c),
                   line(reward,
                        {.qty = 2,
                         .priceOverride = 100,
                         .promotionId = QStringLiteral("s"),
                         .promotionKind = QStringLiteral("suggest")})};
    // The gift has the same product as its reward and a minimum far out of reach. The suggested
    // line must not be taken for that gift and dropped, nor cut down to one item.
    pass({s, gift("g", "R", 100000)});
    EXPECT_EQ(describe(order), (Lines{"Cx1@5000", "Rx2@100 s"}));
}
