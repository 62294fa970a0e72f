// Editing lines and the order on the till: removal with undo, MIX halves, splitting, quantities,
// comments and courses, guest tabs and the order discount.

#include "till/till_state_fixture.h"

#include "i18n/general_l10n.h"
#include "promotions.h"

using namespace tovu;
using namespace tovu::test;

namespace {

// Every test starts with the menu already held and a cashier who may take payment and give
// discounts, so each one begins on an empty order. A test queues answers in the scripted dialogs,
// calls the state the way the screen would, then reads the order, the selection and the collected
// toasts. The answers must be queued before the call that asks for them, and they are used up in
// order. Undo is reached through the action of a removal toast, which a test keeps and fires
// later. Tests that need another menu clear the store and hold a new feed under the same state.
class TillEdit : public TillFixture
{
protected:
    void SetUp() override
    {
        TillFixture::SetUp();
        holdMenu();
        // Without order.discount the discount calls stop at an error toast and never reach a
        // dialog, so the discount tests here depend on this permission.
        makeState(cashier({QStringLiteral("order.pay"), QStringLiteral("order.discount")}));
    }
    // Selecting works as a toggle: naming the line that is already selected deselects it. A tapped
    // line becomes selected, so pass the index of another line. The index is not checked and must
    // exist.
    void select(int index) { state().selectLine(state().active().lines[index].id); }
};

} // namespace

// Three different products make the place visible: juice leaves index 1, tea and bread close up,
// and undo has to put it between them again instead of at the end.
TEST_F(TillEdit, UndoOfADeletePutsTheLineBackWhereItWas)
{
    tap("tea");
    tap("juice");
    tap("bread");
    select(1);
    state().deleteLine();
    EXPECT_EQ(lineIds(), (QStringList{QStringLiteral("teax1"), QStringLiteral("breadx1")}));
    EXPECT_FALSE(state().selectedId().has_value());
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].text, QStringLiteral("Removed: Juice"));
    EXPECT_FALSE(toasts[0].error);
    EXPECT_EQ(toasts[0].actionLabel, QStringLiteral("Undo"));

    // Undo also selects what it restored, although the deletion had left nothing selected.
    toasts[0].onAction();
    EXPECT_EQ(lineIds(),
              (QStringList{
                  QStringLiteral("teax1"), QStringLiteral("juicex1"), QStringLiteral("breadx1")}));
    EXPECT_EQ(state().selected()->product.id, QStringLiteral("juice"));
    toasts[0].onAction(); // a second undo puts nothing back twice
    EXPECT_EQ(state().active().lines.size(), 3);
}

// Clearing the order is one removal with one toast, so a single undo brings back all three lines.
TEST_F(TillEdit, UndoOfSeveralLinesRestoresTheirOrder)
{
    tap("tea");
    tap("juice");
    tap("bread");
    state().clearOrder();
    EXPECT_TRUE(state().active().isEmpty());
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].text, QStringLiteral("Removed: 3 items"));
    // Latte has variants and asks for a choice first. No choice is queued, which counts as a
    // dismissed dialog, and the order stays empty.
    tap("latte"); // dismissed: nothing added meanwhile
    toasts[0].onAction();
    EXPECT_EQ(lineIds(),
              (QStringList{
                  QStringLiteral("teax1"), QStringLiteral("juicex1"), QStringLiteral("breadx1")}));
    EXPECT_EQ(state().selected()->product.id, QStringLiteral("tea")); // the one that stood highest
}

// The undo belongs to the order its line came from. Once that order is parked, the tea must turn
// up neither in the new active order nor in the parked one, which keeps just the juice.
TEST_F(TillEdit, UndoAfterTheOrderLeftTheTillDoesNothing)
{
    tap("tea");
    tap("juice");
    select(0);
    state().deleteLine();
    state().park();
    ASSERT_EQ(state().parked().size(), 1);
    // The removal toast was the first one, so first() finds it even if parking adds another.
    toasts.first().onAction();
    EXPECT_TRUE(state().active().isEmpty());
    EXPECT_EQ(state().parked()[0]->lines.size(), 1);
}

// A MIX is two lines that share a mixId, each with portion 0.5. Changing or deleting either line
// has to act on both, or half a product would be left on the order.
TEST_F(TillEdit, MixHalvesCostTheDearerHalfAndMoveTogether)
{
    // The first answer picks the first half and the second answer the second half, so the order of
    // the queue decides which line comes first.
    dialogs->options.push_back(QStringLiteral("bread"));
    dialogs->options.push_back(QStringLiteral("samsa"));
    test::await(state().mix());
    // The second picker lists only the first half's category, under its name.
    ASSERT_EQ(dialogs->offered.size(), 2);
    for (const TillOption &o : dialogs->offered[1])
        EXPECT_EQ(o.group, QStringLiteral("Food")) << o.key.toStdString();
    QStringList firstList;
    for (const TillOption &o : dialogs->offered[0])
        firstList.append(o.key);
    EXPECT_TRUE(firstList.contains(QStringLiteral("tea")));
    EXPECT_FALSE(firstList.contains(QStringLiteral("latte")));  // has variants
    EXPECT_FALSE(firstList.contains(QStringLiteral("cheese"))); // sold by weight
    // Prices are held in minor units and shown in whole ones: tea at 100000 reads 1 000.
    EXPECT_EQ(dialogs->offered[0][0].label, QStringLiteral("Tea · 1 000"));

    ASSERT_EQ(state().active().lines.size(), 2);
    const OrderLine &a = state().active().lines[0];
    const OrderLine &b = state().active().lines[1];
    EXPECT_EQ(a.unitPrice(), 225050); // 450100 split: 225050 and 225050
    EXPECT_EQ(b.unitPrice(), 225050);
    EXPECT_EQ(a.mixId, b.mixId);
    EXPECT_EQ(a.portion, 0.5);
    EXPECT_EQ(a.title(u"en"), QStringLiteral("½ Bread"));
    EXPECT_EQ(state().selectedId(), a.id);

    // The first half is the selected line, yet both quantities go from 1 to 2.
    test::await(state().inc());
    EXPECT_EQ(state().active().lines[0].qty, 2);
    EXPECT_EQ(state().active().lines[1].qty, 2);

    // Both halves now have quantity 2, so the refusal comes from the line being part of a MIX and
    // not from having too few portions.
    state().split();
    EXPECT_EQ(toasts.last().text,
              QStringLiteral("A MIX only splits as a whole. Delete it and build it again"));

    // Deleting through the second half takes the first one along, and the toast names the first
    // half whichever line was selected.
    select(1);
    state().deleteLine();
    EXPECT_TRUE(state().active().isEmpty());
    EXPECT_EQ(toasts.last().text, QStringLiteral("Removed: ½ Bread"));
}

// The dearer price, 4501, does not divide evenly: the first half gets 2250 and the second the
// remaining 2251, so the two still add up to 4501. Rounding both the same way would lose or add a
// unit.
TEST_F(TillEdit, MixOfAnOddPriceGivesTheExtraMinorUnitToTheSecondHalf)
{
    const std::string feed = menuWith(R"({"products":[
        {"id":"a","categoryId":"c-food","name":{"en":"A"},"basePrice":4501},
        {"id":"b","categoryId":"c-food","name":{"en":"B"},"basePrice":300}]})");
    test::await(store().clear());
    holdMenu(feed);
    // The cheaper product is picked first here, which shows that the dearer price counts wherever
    // it stands in the pair.
    dialogs->options.push_back(QStringLiteral("b"));
    dialogs->options.push_back(QStringLiteral("a"));
    test::await(state().mix());
    ASSERT_EQ(state().active().lines.size(), 2);
    EXPECT_EQ(state().active().lines[0].unitPrice(), 2250);
    EXPECT_EQ(state().active().lines[1].unitPrice(), 2251);
}

// Three portions become a line of 2 and a new line of 1 directly below it, above the juice. The
// new line keeps the price override and the promotion, because a portion split off must not change
// in price, but it has its own id and takes the selection.
TEST_F(TillEdit, SplitTakesOnePortionOff)
{
    OrderLineOptions combo;
    combo.qty = 3;
    combo.priceOverride = 80000;
    combo.promotionId = QStringLiteral("p-1");
    combo.promotionKind = QStringLiteral("suggest");
    // The line is added directly because a plain tap carries no promotion or price override.
    state().add(OrderLine(product("tea"), combo));
    tap("juice");
    select(0);
    state().split();
    ASSERT_EQ(state().active().lines.size(), 3);
    const OrderLine &kept = state().active().lines[0];
    const OrderLine &one = state().active().lines[1];
    EXPECT_EQ(kept.qty, 2);
    EXPECT_EQ(one.qty, 1);
    EXPECT_EQ(one.product.id, QStringLiteral("tea"));
    EXPECT_EQ(one.priceOverride, 80000);
    EXPECT_EQ(one.promotionId, QStringLiteral("p-1"));
    EXPECT_NE(one.id, kept.id);
    EXPECT_EQ(state().selectedId(), one.id);

    // The selection is now on the portion just split off, whose quantity is 1.
    state().split(); // a line of one
    dialogs->weights.push_back(0.2);
    tap("cheese");
    state().split();                                  // a weighed line
    state().selectLine(state().selectedId().value()); // deselect
    // With nothing selected the answer is the same text as for a line of one portion.
    state().split();
    EXPECT_EQ(toastTexts(),
              (QStringList{QStringLiteral("Only a line with more than one portion can be split"),
                           QStringLiteral("A weighed line can't be split: weigh it separately"),
                           QStringLiteral("Only a line with more than one portion can be split")}));
}

TEST_F(TillEdit, QuantityPlusMinusAndPad)
{
    tap("tea");
    test::await(state().inc());
    test::await(state().inc());
    EXPECT_EQ(state().active().lines[0].qty, 3);
    // The pad opens with the current quantity, 3, and accepts 1 to 999, so zero can't be typed and
    // a line is removed by other means.
    dialogs->numbers.push_back(7);
    test::await(state().setQty());
    EXPECT_EQ(state().active().lines[0].qty, 7);
    EXPECT_EQ(dialogs->numberRanges.last(), (std::array<qint64, 3>{3, 1, 999}));
    dialogs->numbers.push_back(1);
    test::await(state().setQty());
    // Minus on a quantity of 1 doesn't leave a line with zero: it takes the same path as a
    // deletion, toast included.
    test::await(state().dec()); // the last portion: removed with undo
    EXPECT_TRUE(state().active().isEmpty());
    EXPECT_EQ(toasts.last().text, QStringLiteral("Removed: Tea"));
}

// One queue of options serves both levels: the first answer picks the entry of the line menu, the
// next one answers the picker which that entry opens.
TEST_F(TillEdit, CommentAndCourseFromTheLineMenu)
{
    tap("tea");
    dialogs->options.push_back(QStringLiteral("comment"));
    dialogs->texts.push_back(QStringLiteral("  very hot "));
    test::await(state().lineMenu());
    EXPECT_EQ(state().active().lines[0].note, QStringLiteral("very hot"));
    EXPECT_EQ(dialogs->asked.last(),
              QStringLiteral("text: Comment on item |  | No onion, well done…"));

    dialogs->options.push_back(QStringLiteral("comment"));
    // The text is trimmed before it is stored. Blank text leaves nothing, and that clears the
    // comment instead of storing an empty one.
    dialogs->texts.push_back(QStringLiteral("   "));
    test::await(state().lineMenu());
    EXPECT_FALSE(state().active().lines[0].note.has_value());

    dialogs->options.push_back(QStringLiteral("course"));
    dialogs->options.push_back(QStringLiteral("3"));
    test::await(state().lineMenu());
    EXPECT_EQ(state().active().lines[0].course, 3);
    // This is the list as it was offered, before the answer took effect, so "Right away" is still
    // marked although the line is already on course 3.
    const QList<TillOption> courses = dialogs->offered.last();
    ASSERT_EQ(courses.size(), 5);
    EXPECT_EQ(courses[0].label, QStringLiteral("Right away"));
    EXPECT_EQ(courses[2].label, QStringLiteral("Course 2"));
    EXPECT_TRUE(courses[0].selected);

    dialogs->options.push_back(QStringLiteral("course"));
    // Key 0 stands for "Right away" and is stored as no course at all, not as course 0.
    dialogs->options.push_back(QStringLiteral("0"));
    test::await(state().lineMenu());
    EXPECT_FALSE(state().active().lines[0].course.has_value());
    EXPECT_TRUE(dialogs->offered.last()[3].selected); // course 3 was marked
}

// A new size or other modifiers make a new line with a new id, put at the old index 1 and
// selected. Anything that remembers the old id no longer finds the line.
TEST_F(TillEdit, ChangingSizeAndModifiersReplacesTheLineInPlace)
{
    tap("tea");
    // The choice has to be queued before the tap, since a product with variants is not added
    // without one.
    dialogs->choices.push_back(ProductChoice{product("latte").variants[0], {}});
    tap("latte");
    tap("juice");
    select(1);
    const QString oldId = state().active().lines[1].id;
    dialogs->options.push_back(QStringLiteral("options"));
    dialogs->choices.push_back(
        ProductChoice{product("latte").variants[1], product("latte").modifierGroups[0].modifiers});
    test::await(state().lineMenu());
    // The dialog opened with what the line had, the small variant and no modifiers, and not with
    // the product's defaults.
    EXPECT_EQ(dialogs->asked.last(), QStringLiteral("options: latte variant v-s modifiers 0"));
    ASSERT_EQ(state().active().lines.size(), 3);
    const OrderLine &now = state().active().lines[1];
    EXPECT_NE(now.id, oldId);
    EXPECT_EQ(now.variant->id, QStringLiteral("v-l"));
    EXPECT_EQ(now.unitPrice(), 280000);
    EXPECT_EQ(state().selectedId(), now.id);
}

// A tab added for a guest becomes the selected one, and new lines go to the selected guest. The
// order starts with one tab, so two additions give three.
TEST_F(TillEdit, GuestTabs)
{
    state().addGuest();
    state().addGuest();
    EXPECT_EQ(state().active().guestTabs, 3);
    EXPECT_EQ(state().guest(), 3);
    tap("tea"); // guest 3
    state().chooseGuest(1);
    tap("juice");

    state().removeGuest(3);
    EXPECT_EQ(
        toasts.last().text,
        QStringLiteral("Guest 3 still has items. Move them to another guest via ⋯, then remove"));
    EXPECT_EQ(state().active().guestTabs, 3);

    state().chooseGuest(3);
    // Guest 2 has no lines and may go. The guests above move down by one to keep the numbers
    // without a gap: the tea goes from 3 to 2, and so does the selected tab, while guest 1 is
    // untouched.
    state().removeGuest(2);
    EXPECT_EQ(state().active().guestTabs, 2);
    EXPECT_EQ(state().guest(), 2);
    EXPECT_EQ(state().active().lines[0].guest, 2); // guest 3's tea
    EXPECT_EQ(state().active().lines[1].guest, 1);

    // Moving a line to another guest through its menu.
    select(0);
    dialogs->options.push_back(QStringLiteral("guest"));
    dialogs->options.push_back(QStringLiteral("1"));
    test::await(state().lineMenu());
    EXPECT_EQ(state().active().lines[0].guest, 1);
    const QList<TillOption> guests = dialogs->offered.last();
    ASSERT_EQ(guests.size(), 2);
    EXPECT_EQ(guests[1].label, QStringLiteral("Guest 2"));
    // Guest 2 is marked because the list was offered before the tea moved to guest 1.
    EXPECT_TRUE(guests[1].selected);

    dialogs->numbers.push_back(4);
    test::await(state().setGuestCount());
    EXPECT_EQ(state().active().guests, 4);
    EXPECT_EQ(state().active().guestTabs, 2); // independent of the tabs
}

// The picker answers with a code: 0 is no discount, -1 a custom percentage, -2 an exact amount,
// and a positive code is the percentage itself.
TEST_F(TillEdit, OrderDiscountForms)
{
    OrderLineOptions o;
    o.listPrice = 12345;
    state().add(OrderLine(product("bread"), o));
    dialogs->discounts.push_back(DiscountChoice{{}, -2});
    dialogs->numbers.push_back(50);
    test::await(state().orderDiscount());
    // The amount is typed in whole units and can't exceed the order: 12345 minor units allow at
    // most 123. The typed 50 is then stored as 5000 minor units.
    EXPECT_EQ(dialogs->numberRanges.last(), (std::array<qint64, 3>{0, 0, 123}));
    EXPECT_EQ(state().active().discountAmount, 5000);
    EXPECT_EQ(state().active().discount(), 5000);

    // The picker marks the exact amount while it is in force, and labels the codes.
    dialogs->discounts.push_back(std::nullopt);
    test::await(state().orderDiscount());
    ASSERT_TRUE(dialogs->discountSetup.has_value());
    const DiscountPickerSetup &setup = *dialogs->discountSetup;
    EXPECT_EQ(setup.title, QStringLiteral("Discount on the order"));
    EXPECT_EQ(setup.confirmLabel, QStringLiteral("Done"));
    EXPECT_TRUE(setup.isCurrent(-2));
    EXPECT_FALSE(setup.isCurrent(0));
    EXPECT_EQ(setup.codeLabel(0), QStringLiteral("No discount"));
    EXPECT_EQ(setup.codeLabel(-1), QStringLiteral("Custom…"));
    EXPECT_EQ(setup.codeLabel(15), QStringLiteral("15%"));
    EXPECT_EQ(setup.presets.size(), 1);
    EXPECT_EQ(setup.presetLabel(setup.presets[0]), QStringLiteral("20%"));
    EXPECT_EQ(setup.presetLabel(
                  DiscountPreset{QStringLiteral("x"), {}, QStringLiteral("amount"), 500000}),
              QStringLiteral("5 000"));

    // Choosing a preset drops the exact amount; the two don't add up.
    dialogs->discounts.push_back(DiscountChoice{heldMenu()->discountPresets, 0});
    test::await(state().orderDiscount());
    EXPECT_FALSE(state().active().discountAmount.has_value());
    EXPECT_EQ(state().active().discountPresets.size(), 1);
    EXPECT_EQ(state().active().discount(), 2500); // 20 % of 123.45 units is 24.69: 25 units
}

// The permission is checked before anything is asked, for the order and for a single line alike.
TEST_F(TillEdit, DiscountsNeedThePermission)
{
    makeState(cashier({QStringLiteral("order.pay")}));
    tap("tea");
    test::await(state().orderDiscount());
    test::await(state().lineDiscount(state().active().lines[0].id));
    EXPECT_EQ(toastTexts(),
              (QStringList{QStringLiteral("error: Your role can’t apply a discount"),
                           QStringLiteral("error: Your role can’t apply a discount")}));
    EXPECT_TRUE(dialogs->asked.isEmpty());
}

// Tea alone costs 100000 and brings the gift, so the threshold includes its own value. Deleting
// the gift notes its promotion as declined; otherwise the next change would add the bread again.
TEST_F(TillEdit, DeletedGiftStaysAwayUntilUndone)
{
    const std::string feed = menuWith(R"({"promotions":[{"id":"g","name":"Bread free","kind":"gift",
        "minSubtotal":100000,"rewardProductId":"bread","rewardPrice":0}]})");
    test::await(store().clear());
    holdMenu(feed);
    tap("tea");
    ASSERT_EQ(lineIds(), (QStringList{QStringLiteral("teax1"), QStringLiteral("breadx1")}));
    select(1);
    state().deleteLine();
    tap("tea");
    EXPECT_EQ(lineIds(), QStringList{QStringLiteral("teax2")});
    EXPECT_TRUE(state().active().declinedGifts.contains(QStringLiteral("g")));
    // Undo restores the line and also withdraws the refusal. With the refusal still in place the
    // promotion would remain declined.
    toasts.first().onAction();
    EXPECT_EQ(lineIds(), (QStringList{QStringLiteral("teax2"), QStringLiteral("breadx1")}));
    EXPECT_FALSE(state().active().declinedGifts.contains(QStringLiteral("g")));
}

// A second guest tab and course 1 are selected first, so that a reward which wrongly took over the
// selection would show up in the checks.
TEST_F(TillEdit, SuggestionChipAddsItsRewardForTheWholeTable)
{
    const std::string feed
        = menuWith(R"({"promotions":[{"id":"s","name":"With tea","kind":"suggest",
        "triggerProductIds":["tea"],"rewardProductId":"bread","rewardPrice":20000}]})");
    test::await(store().clear());
    holdMenu(feed);
    state().addGuest();
    dialogs->options.push_back(QStringLiteral("1"));
    test::await(state().pickCourse());
    tap("tea");
    const MenuPromotion chip = heldMenu()->promotions[0];
    state().applyPromotion(chip);
    state().applyPromotion(chip); // a second tap merges into the same line
    ASSERT_EQ(lineIds(), (QStringList{QStringLiteral("teax1"), QStringLiteral("breadx2")}));
    const OrderLine &reward = state().active().lines[1];
    EXPECT_EQ(reward.unitPrice(), 20000);
    EXPECT_EQ(reward.promotionKind, QStringLiteral("suggest"));
    EXPECT_EQ(reward.guest, 1);              // not the selected guest tab
    EXPECT_FALSE(reward.course.has_value()); // not the selected course
    EXPECT_EQ(state().selectedId(), reward.id);
    QList<std::pair<QString, qint64>> cart;
    for (const OrderLine &l : state().active().lines)
        cart.append({l.product.id, l.qty});
    // With the reward in the cart the suggestion is no longer shown.
    EXPECT_TRUE(visiblePromotions(heldMenu()->promotions, cartProductIds(cart), 0).isEmpty());

    // Clearing a product removes all of its lines at once.
    state().clearProduct(QStringLiteral("bread"));
    EXPECT_EQ(lineIds(), QStringList{QStringLiteral("teax1")});
}
