// The till state itself: its start, layout rules, bottom bar, the change rule, the cashier switch
// and the question before leaving.

#include "till/till_state_fixture.h"

using namespace tovu;
using namespace tovu::test;

namespace {

// The layout tests call static functions over tables of cases and need no fixture. The others
// start with a held menu but create the state themselves, since the user and the opening arguments
// differ from test to test. They then tap products, unlock as another cashier or let the store
// signal a change, and check the active order, the held orders and what reached the guest display.
// Creating a state again within a test replaces the previous one. The personal shift is read
// asynchronously, so those tests wait for the result.
class TillState : public TillFixture
{
protected:
    void SetUp() override
    {
        TillFixture::SetUp();
        holdMenu();
    }
};

MenuTable table1()
{
    MenuTable t;
    t.id = QStringLiteral("t-1");
    t.name = QStringLiteral("1");
    return t;
}

} // namespace

// The panel takes 0.32 of the width, kept between 360 and 480: 1200 gives 384, 1500 gives 480, and
// 2560 would give 819.2 but stops at 480. On a wide till the toast starts 16 to the right of the
// panel's width, so 384 becomes 400. The narrow layout ends just below 900.
TEST(TillLayout, WidthsAndMargins)
{
    const struct
    {
        double width;
        bool wide;
        double panel;
        QMarginsF toast;
    } cases[] = {
        {899, false, 360, QMarginsF(12, 0, 12, 12)},
        {900, true, 360, QMarginsF(376, 0, 16, 12)}, // 0.32 × 900 = 288, raised to 360
        {1200, true, 384, QMarginsF(400, 0, 16, 12)},
        {1500, true, 480, QMarginsF(496, 0, 16, 12)},
        {2560, true, 480, QMarginsF(496, 0, 16, 12)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TillScreenState::wideTill(c.width), c.wide) << c.width;
        EXPECT_DOUBLE_EQ(TillScreenState::orderPanelWidth(c.width), c.panel) << c.width;
        EXPECT_EQ(TillScreenState::toastMargins(c.width), c.toast) << c.width;
        // Above a bottom bar of 64 px.
        EXPECT_EQ(TillScreenState::toastMargins(c.width, 64).bottom(), 76) << c.width;
    }
}

// The hash is optional. Six digits are taken as opaque, eight carry the alpha first, and anything
// else falls back to one fixed colour. The last case has the right length but a minus sign, which
// a signed number parser would accept.
TEST(TillLayout, CategoryColours)
{
    const struct
    {
        const char *text;
        QRgb argb;
    } cases[] = {
        {"#00AA00", 0xFF00AA00},
        {"00aa00", 0xFF00AA00},
        {"#8000AA00", 0x8000AA00},
        {"zz", 0xFF0F766E},
        {"", 0xFF0F766E},
        {"#-12345", 0xFF0F766E},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TillScreenState::colorFromHex(QString::fromLatin1(c.text)).rgba(), c.argb)
            << c.text;
}

// The deposit decides whether the order stays tied to the booking. Without one, the booking id and
// the guest's name are dropped even though the arguments carry them.
TEST_F(TillState, OpenedFromASeatedBookingWithoutDepositTakesTableAndGuestsOnly)
{
    TillScreenArgs args;
    args.table = table1();
    args.guests = 4;
    args.banquetId = QStringLiteral("b-1");
    args.guestName = QStringLiteral("Ali");
    makeState(cashier(), args);
    EXPECT_EQ(state().active().table->id, QStringLiteral("t-1"));
    EXPECT_EQ(state().active().guests, 4);
    EXPECT_FALSE(state().active().banquetId.has_value());
    EXPECT_FALSE(state().active().guestName.has_value());
    EXPECT_EQ(state().active().prepaid, 0);

    args.prepaid = 500000;
    // The same arguments with a deposit keep all three values. The order number is 1 again because
    // this is a new state.
    makeState(cashier(), args);
    EXPECT_EQ(state().active().banquetId, QStringLiteral("b-1"));
    EXPECT_EQ(state().active().guestName, QStringLiteral("Ali"));
    EXPECT_EQ(state().active().prepaid, 500000);
    EXPECT_EQ(state().active().number, 1);
}

TEST_F(TillState, EveryChangeRunsThePromotionsAndPublishesTheOrder)
{
    const std::string feed = menuWith(R"({"promotions":[{"id":"g","name":"Bread free","kind":"gift",
        "minSubtotal":100000,"rewardProductId":"bread","rewardPrice":0}]})");
    test::await(store().clear());
    holdMenu(feed);
    personalShift->since = QDateTime::currentDateTime();
    makeState();
    state().start();
    // The shift has been read before the counts are taken, so the start is not still under way
    // during the checks.
    ASSERT_TRUE(test::waitUntil([&] { return state().personalShiftOpen() == true; }));
    const int before = state().revision();
    QSignalSpy changed(&state(), &TillScreenState::changed);
    tap("tea");
    EXPECT_EQ(lineIds(), (QStringList{QStringLiteral("teax1"), QStringLiteral("breadx1")}));
    // One tap adds two lines, the tea and its gift, but counts as a single change: the promotions
    // run before the order is announced, so listeners and the guest display never see the tea
    // without its bread.
    EXPECT_EQ(state().revision(), before + 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(display->orders.last().lines, 2);

    // A notification of the store re-runs the pass and republishes.
    const int published = int(display->orders.size());
    emit store().changed();
    EXPECT_EQ(state().revision(), before + 2);
    EXPECT_EQ(display->orders.size(), published + 1);

    // Not shown: nothing is published.
    state().setShown(false);
    emit store().changed();
    EXPECT_EQ(display->orders.size(), published + 1);
}

// The bar is a snapshot and has to be asked for again after each change. An empty order offers the
// past check, an order with lines offers sending and paying instead. Permission to pay is a
// separate flag and holds even while there is nothing to pay.
TEST_F(TillState, BottomBarFollowsTheOrderAndTheCapabilities)
{
    makeState();
    std::optional<TillBottomBar> bar = state().bottomBar(false);
    ASSERT_TRUE(bar.has_value());
    EXPECT_TRUE(bar->check);
    EXPECT_FALSE(bar->sendToKitchen);
    EXPECT_FALSE(bar->pay);
    EXPECT_TRUE(bar->mayPay);
    EXPECT_TRUE(bar->tables);
    EXPECT_TRUE(bar->delivery); // own delivery is on unless the feed says otherwise
    EXPECT_FALSE(bar->exitGoesBackOne);

    tap("tea");
    bar = state().bottomBar(true);
    EXPECT_FALSE(bar->check);
    EXPECT_TRUE(bar->sendToKitchen);
    EXPECT_TRUE(bar->prepayment);
    EXPECT_TRUE(bar->preCheck);
    EXPECT_TRUE(bar->pay);
    EXPECT_EQ(bar->amountDue, 100000);
    EXPECT_EQ(bar->itemCount, 1);

    // Paying before preparation, or neither tables nor a kitchen display: no sending.
    test::await(store().clear());
    // The tea stays on the order while the menu changes, so the differences below come from the
    // capabilities alone.
    holdMenu(menuWith(R"({"capabilities":{"tableService":true,"payBeforePreparation":true}})"));
    EXPECT_FALSE(state().bottomBar(true)->sendToKitchen);
    test::await(store().clear());
    holdMenu(menuWith(R"({"capabilities":{"ownDeliveryEnabled":false}})"));
    EXPECT_FALSE(state().bottomBar(true)->sendToKitchen);
    EXPECT_FALSE(state().bottomBar(true)->delivery);
    EXPECT_FALSE(state().bottomBar(true)->tables);
    DeliveryInfo d;
    d.address = QStringLiteral("Navoi 5");
    dialogs->deliveries.push_back(d);
    // Own delivery is switched off in this feed, yet an order that already has a delivery keeps
    // the button, so it can still be opened.
    test::await(state().delivery());
    EXPECT_TRUE(state().bottomBar(true)->sendToKitchen); // a delivery may go to the kitchen
    EXPECT_TRUE(state().bottomBar(true)->delivery);
    EXPECT_TRUE(state().bottomBar(true)->hasDelivery);

    test::await(store().clear());
    EXPECT_FALSE(state().bottomBar(true).has_value()); // no menu, no bar
}

// The deposit of 150000 exceeds one tea at 100000, and the amount due stops at 0 instead of going
// negative. With two teas, 200000 - 150000 leaves 50000.
TEST_F(TillState, AmountDueLeavesOutTheDepositAtMostTheTotal)
{
    TillScreenArgs args;
    args.banquetId = QStringLiteral("b-1");
    args.guestName = QStringLiteral("Ali");
    args.prepaid = 150000;
    makeState(cashier(), args);
    tap("tea");
    EXPECT_EQ(state().amountDue(), 0);
    tap("tea");
    EXPECT_EQ(state().amountDue(), 50000);
}

TEST_F(TillState, AnotherCashierUnlockingHoldsTheOrderOnThisScreen)
{
    makeState();
    tap("tea");
    // The uuid is copied because the active order is replaced later in the test.
    const QString first = state().active().clientUuid;

    // The same cashier keeps the order.
    dialogs->users.push_back(cashier());
    test::await(state().lock());
    EXPECT_EQ(state().active().clientUuid, first);

    // The spy is created after the first unlock, so the count covers the waiter's alone.
    QSignalSpy user(&state(), &TillScreenState::activeUserChanged);
    dialogs->users.push_back(cashier({}, QStringLiteral("u-waiter")));
    test::await(state().lock());
    ASSERT_EQ(state().parked().size(), 1);
    EXPECT_EQ(state().parked()[0]->clientUuid, first);
    // No hold id means the order is kept on this screen only, which matters when leaving it.
    EXPECT_FALSE(state().parked()[0]->holdId.has_value());
    EXPECT_EQ(state().active().number, 2);
    EXPECT_TRUE(state().active().isEmpty());
    EXPECT_EQ(state().user().id, QStringLiteral("u-waiter"));
    EXPECT_EQ(user.count(), 1);
    EXPECT_EQ(dialogs->asked.last(), QStringLiteral("relock: loc-1"));

    // An empty order is replaced without being held.
    dialogs->users.push_back(cashier());
    test::await(state().lock());
    EXPECT_EQ(state().parked().size(), 1);
    // The number moves on to 3 although the replaced order was empty and was not held.
    EXPECT_EQ(state().active().number, 3);

    // Dismissed: nothing changes.
    test::await(state().lock());
    EXPECT_EQ(state().user().id, QStringLiteral("u-cashier"));
}

// The reading has three values: open, closed and unknown. Comparing the optional with true or
// false fails while it is unknown, so each wait ends on a real answer and not on the gap before
// it.
TEST_F(TillState, PersonalShiftReadAtStartAndForTheNextCashier)
{
    personalShift->since = QDateTime::currentDateTime();
    makeState();
    state().start();
    ASSERT_TRUE(test::waitUntil([&] { return state().personalShiftOpen() == true; }));

    // The next cashier's shift is read afresh: the first one's says nothing about it.
    personalShift->since.reset();
    state().unlocked(cashier({}, QStringLiteral("u-other")));
    ASSERT_TRUE(test::waitUntil([&] { return state().personalShiftOpen() == false; }));

    // A shift that cannot be read leaves it unknown and never blocks.
    personalShift->failRead = true;
    state().unlocked(cashier({}, QStringLiteral("u-third")));
    // The third read belongs to the third cashier, after one at the start and one for the second.
    // Its failure leaves the value unset, and the check for an open shift then lets the cashier go
    // on.
    test::waitUntil([&] { return personalShift->reads >= 3; });
    EXPECT_FALSE(state().personalShiftOpen().has_value());
    EXPECT_TRUE(test::await(state().ensurePersonalShift()));
}

// An order counts as at risk while it has lines on screen or is held without a hold id. An empty
// order asks nothing.
TEST_F(TillState, LeavingAsksWhileSomethingWouldBeLost)
{
    makeState();
    EXPECT_FALSE(state().leaveQuestion().has_value());
    tap("tea");
    ASSERT_TRUE(state().leaveQuestion().has_value());
    EXPECT_TRUE(state().leaveQuestion()->activeHasLines);

    dialogs->users.push_back(cashier({}, QStringLiteral("u-waiter")));
    test::await(state().lock()); // held on this screen only
    ASSERT_TRUE(state().leaveQuestion().has_value());
    EXPECT_FALSE(state().leaveQuestion()->activeHasLines);
    EXPECT_EQ(state().leaveQuestion()->heldOnThisTillOnly, 1);

    // With a hold id the order survives leaving the screen, so the question goes away.
    state().parked()[0]->holdId = QStringLiteral("h-1"); // now on the server
    EXPECT_FALSE(state().leaveQuestion().has_value());
}

// A tab and a category exclude each other, and choosing either one clears the subcategory. A
// subcategory left over from another category would filter the board wrongly.
TEST_F(TillState, BoardSelections)
{
    makeState();
    EXPECT_EQ(state().tab(), QStringLiteral("__popular__"));
    state().chooseCategory(QStringLiteral("c-food"));
    EXPECT_EQ(state().categoryId(), QStringLiteral("c-food"));
    EXPECT_FALSE(state().tab().has_value());
    state().chooseSubcategory(QStringLiteral("c-sub"));
    state().chooseTab(QStringLiteral("qm-1"));
    EXPECT_EQ(state().tab(), QStringLiteral("qm-1"));
    EXPECT_FALSE(state().subcategoryId().has_value());
    state().chooseCategory(QStringLiteral("c-drinks"));
    EXPECT_FALSE(state().subcategoryId().has_value());
}

TEST_F(TillState, ClosingTheScreenShowsTheIdleDisplay)
{
    makeState();
    state().firstShown();
    // The first showing publishes the order even though it is still empty.
    EXPECT_EQ(display->orders.size(), 1);
    // Replacing the state destroys the first one, and that is what switches the guest display to
    // idle.
    makeState(); // the first state goes
    EXPECT_EQ(display->idle, 1);
}
