// Adding products to the till's order: taps with options, weights and missing ingredients, the
// stop list, the search field and the keyboard-wedge scanner with in-store weight labels.

#include "till/till_state_fixture.h"

using namespace tovu;
using namespace tovu::test;

namespace {

class TillAdd : public TillFixture
{
protected:
    void SetUp() override
    {
        TillFixture::SetUp();
        holdMenu();
        makeState(cashier({QStringLiteral("order.pay"), QStringLiteral("order.discount")}));
    }
};

} // namespace

TEST_F(TillAdd, TapOptionsWeightThenLineDiscount)
{
    const QStringList clicks = plugins.audio->played;
    dialogs->choices.push_back(
        ProductChoice{product("latte").variants[1], product("latte").modifierGroups[0].modifiers});
    tap("latte");
    ASSERT_EQ(state().active().lines.size(), 1);
    const OrderLine &latte = state().active().lines[0];
    EXPECT_EQ(latte.unitPrice(), 200000 + 50000 + 30000);
    EXPECT_EQ(latte.title(u"en"), QStringLiteral("Latte Large"));
    EXPECT_EQ(state().selectedId(), latte.id);

    dialogs->weights.push_back(0.35);
    tap("cheese");
    ASSERT_EQ(state().active().lines.size(), 2);
    const OrderLine &cheese = state().active().lines[1];
    EXPECT_EQ(cheese.weight, 0.35);
    EXPECT_EQ(cheese.total(), 2800000);
    EXPECT_EQ(dialogs->asked,
              (QStringList{QStringLiteral("options: latte modifiers 0"),
                           QStringLiteral("weight: Weight: Cheese | kg | 8000000 | none")}));
    EXPECT_EQ(plugins.audio->played.size(), clicks.size() + 2); // a click per tap

    // The selected cheese line gets 10 % through its line menu.
    dialogs->options.push_back(QStringLiteral("discount"));
    dialogs->options.push_back(QStringLiteral("10"));
    test::await(state().lineMenu());
    EXPECT_EQ(state().active().lines[1].discountPercent, 10);
    EXPECT_EQ(state().active().total(), 280000 + 2800000 - 280000);
    // The line menu offered no options entry for a product without choices.
    QStringList keys;
    for (const TillOption &o : dialogs->offered[0])
        keys.append(o.key);
    EXPECT_EQ(keys,
              (QStringList{QStringLiteral("comment"),
                           QStringLiteral("course"),
                           QStringLiteral("discount"),
                           QStringLiteral("delete")}));
    // The customer display followed every change.
    ASSERT_FALSE(display->orders.isEmpty());
    EXPECT_EQ(display->orders.last().total, state().active().total());
    EXPECT_EQ(display->orders.last().currency, QStringLiteral("UZS"));
}

TEST_F(TillAdd, CancelledDialogsAddNothing)
{
    tap("latte");  // options dismissed
    tap("cheese"); // weight pad dismissed
    dialogs->weights.push_back(0.0);
    tap("cheese"); // nothing weighed
    EXPECT_TRUE(state().active().isEmpty());
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(TillAdd, EqualTapsMergeOtherGuestsAndCoursesDoNot)
{
    tap("tea");
    tap("tea");
    EXPECT_EQ(lineIds(), (QStringList{QStringLiteral("teax2")}));
    state().addGuest();
    tap("tea");
    dialogs->options.push_back(QStringLiteral("2"));
    test::await(state().pickCourse());
    tap("tea");
    tap("tea");
    EXPECT_EQ(
        lineIds(),
        (QStringList{QStringLiteral("teax2"), QStringLiteral("teax1"), QStringLiteral("teax2")}));
    EXPECT_EQ(state().active().lines[2].guest, 2);
    EXPECT_EQ(state().active().lines[2].course, 2);
    EXPECT_EQ(state().productCount(QStringLiteral("tea")), 5);
}

TEST_F(TillAdd, StopListedProductIsRefused)
{
    tap("soup");
    EXPECT_TRUE(state().active().isEmpty());
    EXPECT_EQ(toastTexts(),
              QStringList{QStringLiteral("error: \"Soup\" is stop-listed, out of stock")});
    EXPECT_TRUE(dialogs->asked.isEmpty());
}

TEST_F(TillAdd, ShortIngredientAskedFirstAndNotedOnTheLine)
{
    dialogs->confirms.push_back(false);
    tap("plov");
    EXPECT_TRUE(state().active().isEmpty());
    ASSERT_EQ(dialogs->asked.size(), 1);
    EXPECT_EQ(dialogs->asked[0],
              QStringLiteral("confirm: Short an ingredient | Short of: carrot, onion. Ring it up "
                             "anyway, without it, same price? | Ring up without it"));

    dialogs->confirms.push_back(true);
    tap("plov");
    ASSERT_EQ(state().active().lines.size(), 1);
    const OrderLine &plov = state().active().lines[0];
    EXPECT_EQ(plov.note, QStringLiteral("Without: carrot, onion"));
    EXPECT_EQ(plov.excludedComponentIds,
              (QStringList{QStringLiteral("ing-carrot"), QStringLiteral("ing-onion")}));
    EXPECT_EQ(plov.unitPrice(), 450000);

    // A line made without the note never merges into it.
    OrderLineOptions plain;
    state().add(OrderLine(product("plov"), plain));
    EXPECT_EQ(lineIds(), (QStringList{QStringLiteral("plovx1"), QStringLiteral("plovx1")}));
}

TEST_F(TillAdd, ClosedPersonalShiftStartsTheCheckInsteadOfAdding)
{
    personalShift->since.reset();
    personalShift->actionOpens = false;
    state().start();
    ASSERT_TRUE(test::waitUntil([&] { return state().personalShiftOpen() == false; }));
    tap("tea");
    ASSERT_TRUE(test::waitUntil([&] { return personalShift->actions == 1; }));
    EXPECT_TRUE(state().active().isEmpty());

    // Once the cashier has clocked in, a tap adds.
    personalShift->actionOpens = true;
    tap("tea");
    ASSERT_TRUE(test::waitUntil([&] { return state().personalShiftOpen() == true; }));
    EXPECT_TRUE(state().active().isEmpty()); // that tap only ran the check
    tap("tea");
    EXPECT_EQ(lineIds(), QStringList{QStringLiteral("teax1")});
}

TEST_F(TillAdd, ScannerKeysInABurstRingUpTheProduct)
{
    EXPECT_TRUE(scan(QStringLiteral("4780000000017"), 20));
    ASSERT_TRUE(test::waitUntil([&] { return !state().active().isEmpty(); }));
    EXPECT_EQ(lineIds(), QStringList{QStringLiteral("teax1")});

    // Typed 100 ms apart, every gap clears the buffer: no scan.
    EXPECT_FALSE(scan(QStringLiteral("4780000000017"), 100));
    // Five characters are no code; six are one (here an unknown one).
    EXPECT_FALSE(scan(QStringLiteral("12345")));
    EXPECT_TRUE(scan(QStringLiteral("123456")));
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("error: No product with barcode 123456")});
    EXPECT_EQ(lineIds(), QStringList{QStringLiteral("teax1")});
}

TEST_F(TillAdd, ScannerLeavesKeysAloneWhereTheyBelongElsewhere)
{
    const QString code = QStringLiteral("4780000000017");
    const auto feed = [&](bool current, bool inField, bool repeat) {
        for (QChar c : code) {
            keyClock += 10000;
            const QKeyEvent e(
                QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c), repeat);
            EXPECT_FALSE(state().onHardwareKey(e, current, inField));
        }
        keyClock += 10000;
        return state().onHardwareKey(
            keyPress(QStringLiteral("\r"), Qt::Key_Enter), current, inField);
    };
    EXPECT_FALSE(feed(false, false, false)); // another page is on top
    EXPECT_FALSE(feed(true, true, false));   // a text field has the focus
    EXPECT_FALSE(feed(true, false, true));   // key repeats
    const QKeyEvent release(
        QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_FALSE(state().onHardwareKey(release, true, false));
    test::waitUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_TRUE(state().active().isEmpty());
}

TEST_F(TillAdd, WeightLabelsBecomeWeighedLines)
{
    const struct
    {
        const char *label;
        const char *product;
        double weight;
    } cases[] = {
        {"2200042003504", "cheese", 0.35}, // product barcode equals the PLU, sold in kg
        {"2200043003503", "honey", 350},   // barcode is prefix + PLU, sold in g
        {"2300044003509", "nuts", 0.35},   // "44" reads as the PLU's number; pieces sell in kg
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<ScanResult> r = state().resolveScan(QString::fromLatin1(c.label));
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->product.id, QString::fromLatin1(c.product));
        EXPECT_EQ(r->weight, c.weight);
    }
    EXPECT_FALSE(
        state().resolveScan(QStringLiteral("2200042003505")).has_value()); // bad check digit
    EXPECT_FALSE(state().resolveScan(QStringLiteral("2200099003502")).has_value()); // unknown PLU
    EXPECT_FALSE(state().resolveScan(QStringLiteral("2900042000007")).has_value()); // weight 0

    EXPECT_TRUE(scan(QStringLiteral("2200042003504")));
    ASSERT_TRUE(test::waitUntil([&] { return !state().active().isEmpty(); }));
    EXPECT_EQ(state().active().lines[0].weight, 0.35);
    EXPECT_EQ(state().active().lines[0].total(), 2800000);
    EXPECT_TRUE(dialogs->asked.isEmpty()); // no weight pad

    // The product's own barcode of a weighed product asks for the weight.
    const std::optional<ScanResult> exact = state().resolveScan(QStringLiteral("00042"));
    ASSERT_TRUE(exact.has_value());
    EXPECT_FALSE(exact->weight.has_value());
}

TEST_F(TillAdd, SearchFieldTakesAKnownCodeAndKeepsOtherText)
{
    state().onQuery(QStringLiteral(" chee"));
    EXPECT_EQ(state().query(), QStringLiteral(" chee"));
    state().onQuery(QStringLiteral("478000000001"));
    EXPECT_EQ(state().query(), QStringLiteral("478000000001"));
    EXPECT_TRUE(state().active().isEmpty());
    state().onQuery(QStringLiteral("4780000000017 "));
    EXPECT_EQ(state().query(), QString());
    ASSERT_TRUE(test::waitUntil([&] { return !state().active().isEmpty(); }));
    EXPECT_EQ(lineIds(), QStringList{QStringLiteral("teax1")});
}

TEST_F(TillAdd, ReweighingReplacesTheWeight)
{
    dialogs->weights.push_back(0.35);
    tap("cheese");
    dialogs->weights.push_back(0.5);
    test::await(state().inc()); // on a weighed line plus and minus re-weigh
    EXPECT_EQ(state().active().lines[0].weight, 0.5);
    EXPECT_EQ(dialogs->asked.last(),
              QStringLiteral("weight: Weight: Cheese | kg | 8000000 | 0.35"));
    test::await(state().dec()); // dismissed: unchanged
    EXPECT_EQ(state().active().lines[0].weight, 0.5);
    EXPECT_EQ(state().active().lines[0].qty, 1);
}
