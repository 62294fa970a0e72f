// The till's bottom bar: fitting the row to narrow screens with "More", the More grid running a
// hidden command, the pay button, and the held-orders sheet reopening the chosen order.

#include "till/till_panel_fixture.h"

using namespace tovu;
using namespace tovu::test;

namespace {

// A test calls start() first, because tapping, parking and showing all need the menu and the state
// it sets up. Whatever is parked or tapped before show() is already there when the bar first
// appears.
class BottomBar : public TillPanelFixture
{
protected:
    void start(std::string_view feed = TestMenu, RosterUser user = cashier())
    {
        holdMenu(feed);
        makeState(std::move(user));
    }
    // Parking takes the active order away, so the next tap starts a new one; calling this twice
    // leaves two held orders with one product each.
    void park(const char *product)
    {
        tap(product);
        state().park();
    }
};

const QString More = QStringLiteral("more");

} // namespace

// Checks the arithmetic alone, without widgets. On narrow screens one slot goes to the back button
// and payWidth to the pay button; the rest is divided by slot plus padding and rounded down. If
// the buttons do not all fit, one of those places is given to More.
TEST(BottomBarFit, NarrowScreensKeepAsManySlotsAsFitAfterBackAndPay)
{
    // From a width of 600 nothing is fitted: the sizes are 0 and all buttons are shown. For the
    // 479 case, (463 - 76 - 86) / 76 is 3.96, which makes three places: two buttons and More.
    struct Case
    {
        double screen;
        double scale;
        bool mayPay;
        double amount;
        int buttons;
        BarFit expected;
    };
    // Slot and padding: 68 + 16 from 480, 68 + 8 below, 60 + 8 below 380; pay capped at 140 (128).
    const Case cases[] = {
        {1280, 1.0, true, 120, 12, {false, 0, 0, 0, 12, false}},
        {600, 1.0, true, 120, 12, {false, 0, 0, 0, 12, false}},
        // (583 - 84 - 148) / 84 = 4.18: three buttons and More.
        {599, 1.0, true, 120, 12, {true, 68, 16, 148, 3, true}},
        // Without the pay right nothing is reserved: (583 - 84) / 84 = 5.9.
        {599, 1.0, false, 120, 12, {true, 68, 16, 0, 4, true}},
        // A short amount reserves its own width: 30 + 48 + 8.
        {479, 1.0, true, 30, 12, {true, 68, 8, 86, 2, true}},
        // (344 - 68 - 136) / 68 = 2.06: one button and More.
        {360, 1.0, true, 120, 12, {true, 60, 8, 136, 1, true}},
        // Everything fits: no More.
        {599, 1.0, false, 120, 5, {true, 68, 16, 0, 5, false}},
        // A larger text scale widens the slots: (583 - 118) / 118 = 3.9.
        {599, 1.5, false, 120, 12, {true, 102, 16, 0, 2, true}},
    };
    for (const Case &c : cases) {
        // The second argument is the width inside the bar, 16 less than the screen, which is where
        // the 583 in the 599 cases comes from.
        const BarFit f
            = fitBottomBar(c.screen, c.screen - 16, c.scale, c.mayPay, c.amount, c.buttons);
        const std::string at
            = "width " + std::to_string(int(c.screen)) + " buttons " + std::to_string(c.buttons);
        EXPECT_EQ(f.narrow, c.expected.narrow) << at;
        EXPECT_DOUBLE_EQ(f.slot, c.expected.slot) << at;
        EXPECT_DOUBLE_EQ(f.padding, c.expected.padding) << at;
        EXPECT_DOUBLE_EQ(f.payWidth, c.expected.payWidth) << at;
        EXPECT_EQ(f.shown, c.expected.shown) << at;
        EXPECT_EQ(f.more, c.expected.more) << at;
    }
}

TEST_F(BottomBar, TheRowAtThreeWidths)
{
    start();
    tap("tea");
    // The kitchen command belongs in this list only because tea was tapped; an empty order has no
    // such button.
    const QStringList all{QStringLiteral("orders"),
                          QStringLiteral("tables"),
                          QStringLiteral("held"),
                          QStringLiteral("priority"),
                          QStringLiteral("kitchen"),
                          QStringLiteral("prepayment"),
                          QStringLiteral("delivery"),
                          QStringLiteral("banquet"),
                          QStringLiteral("preCheck"),
                          QStringLiteral("print"),
                          QStringLiteral("tools")};
    struct Case
    {
        int width;
        QStringList shown;
        QStringList hidden;
    };
    // The narrow rows begin with "check", which the wide row lacks and the hidden list never
    // names. At 599 two commands stay in the row, so the hidden ones start at index 2, "held".
    const Case cases[] = {
        {1280, all, {}},
        {599,
         {QStringLiteral("check"), QStringLiteral("orders"), QStringLiteral("tables"), More},
         all.mid(2)},
        {360, {QStringLiteral("check"), More}, all},
    };
    show(1280);
    for (const Case &c : cases) {
        navigator()->resize(c.width, 800);
        QApplication::processEvents();
        // The fit depends on the new width, so the row is rebuilt after the resize has been
        // handled. The second round of events places the new buttons before their positions are
        // compared.
        barWidget->rebuild();
        QApplication::processEvents();
        EXPECT_EQ(barWidget->shownIds(), c.shown) << c.width;
        EXPECT_EQ(barWidget->hiddenIds(), c.hidden) << c.width;
        ASSERT_NE(barWidget->payButton(), nullptr);
        if (c.width < 600) {
            // These are the caps the fit puts on the pay button: 140, and 128 on screens below
            // 380.
            EXPECT_LE(barWidget->payButton()->width(), c.width < 380 ? 128 : 140);
            // Every slot of the row fits inside the bar.
            const QWidget *last = barWidget->rowButton(More);
            ASSERT_NE(last, nullptr);
            // More is the last slot, so its right edge, mapped into the bar's coordinates, must
            // not pass the left edge of the pay button.
            EXPECT_LE(last->mapTo(barWidget, QPoint(last->width(), 0)).x(),
                      barWidget->payButton()->x());
        }
    }
}

TEST_F(BottomBar, MoreCarriesTheHiddenBadgesAndHighlight)
{
    start();
    park("tea");
    park("juice");
    tap("bread");
    state().togglePriority();
    show(599);
    ASSERT_TRUE(barWidget->hiddenIds().contains(QStringLiteral("held")));
    BarButton *more = barWidget->rowButton(More);
    ASSERT_NE(more, nullptr);
    // The count of the two parked orders moves here because "held" is hidden at this width; the
    // selected look comes in the same way from the hidden priority command.
    EXPECT_EQ(more->badge(), 2);
    EXPECT_TRUE(more->isSelected());
}

TEST_F(BottomBar, AnEmptyOrderDisablesPayPrepaymentAndPreCheckAndHidesTheKitchen)
{
    start();
    show(1280);
    // The kitchen button is left out altogether, while prepayment and pre-check stay in the row
    // and are merely disabled.
    EXPECT_EQ(barWidget->rowButton(QStringLiteral("kitchen")), nullptr);
    for (const char *id : {"prepayment", "preCheck"}) {
        ASSERT_NE(barWidget->rowButton(QString::fromLatin1(id)), nullptr) << id;
        EXPECT_FALSE(barWidget->rowButton(QString::fromLatin1(id))->isButtonEnabled()) << id;
    }
    for (const char *id : {"orders", "held", "priority", "banquet", "print", "tools"})
        EXPECT_TRUE(barWidget->rowButton(QString::fromLatin1(id))->isButtonEnabled()) << id;
    ASSERT_NE(barWidget->payButton(), nullptr);
    EXPECT_FALSE(barWidget->payButton()->hasOnTap());
    EXPECT_EQ(barWidget->payButton()->amount(), QStringLiteral("0 UZS"));

    tap("tea");
    // The bar is not rebuilt by hand here: it has to follow the change of the order itself. The
    // pay button is fetched anew for each check instead of being kept across the tap.
    EXPECT_TRUE(barWidget->payButton()->hasOnTap());
    EXPECT_EQ(barWidget->payButton()->amount(), QStringLiteral("1 000 UZS"));
}

TEST_F(BottomBar, WithoutThePayRightThereIsNoPayButtonNorPrepayment)
{
    // A cashier with an empty set of rights. The order is not empty, so the missing buttons can
    // only come from the rights.
    start(TestMenu, cashier({}));
    tap("tea");
    show(1280);
    EXPECT_EQ(barWidget->payButton(), nullptr);
    EXPECT_EQ(barWidget->rowButton(QStringLiteral("prepayment")), nullptr);
    EXPECT_NE(barWidget->rowButton(QStringLiteral("preCheck")), nullptr);
}

TEST_F(BottomBar, TheMoreGridRunsTheHiddenCommandAfterClosing)
{
    start();
    tap("tea");
    show(360);
    ASSERT_FALSE(state().active().priority);
    click(barWidget->rowButton(More));
    ASSERT_TRUE(waitUntil([&] { return inModal<MoreGrid>() != nullptr; }));
    MoreGrid *grid = inModal<MoreGrid>();
    QStringList ids;
    for (MoreTile *t : grid->tiles())
        ids << t->command().id;
    // The grid keeps the order in which the bar hid the commands.
    EXPECT_EQ(ids, barWidget->hiddenIds());
    MoreTile *priority = inModal<MoreTile>(QStringLiteral("priority"));
    ASSERT_NE(priority, nullptr);
    click(priority);
    ASSERT_TRUE(waitUntil([&] { return state().active().priority; }));
    EXPECT_TRUE(waitUntil([&] { return navigator()->topModal() == nullptr; }));
}

TEST_F(BottomBar, TheMoreGridShowsDisabledCommandsAsDeadTiles)
{
    bool ran = false;
    // The first command has no action, and that alone makes its tile dead. The other two set a
    // flag, which shows that the grid itself never runs them.
    QList<BarCommand> commands{
        {QStringLiteral("a"), till_icons::bolt(), QStringLiteral("Pre-check"), {}},
        {QStringLiteral("b"),
         till_icons::bolt(),
         QStringLiteral("Предварительный расчёт"),
         [&] { ran = true; },
         3},
        {QStringLiteral("c"),
         till_icons::bolt(),
         QStringLiteral("Vorauszahlungsbeleg"),
         [&] {
             ran = true;
         }},
    };
    QList<QString> picked;
    MoreGrid grid(3, commands, [&](const BarCommand &c) { picked << c.id; });
    grid.resize(380, grid.heightForWidth(380));
    grid.show();
    QApplication::processEvents();
    // Of the 380 pixels 16 go to spacing, and 364 / 3 gives 121 1/3 for each of the three columns.
    EXPECT_NEAR(grid.tileWidth(), 121.0 + 1.0 / 3.0, 1e-9);
    const QList<MoreTile *> tiles = grid.tiles();
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_FALSE(tiles[0]->enabledTile());
    click(tiles[0]);
    EXPECT_TRUE(picked.isEmpty());
    click(tiles[1]);
    EXPECT_EQ(picked, QList<QString>{QStringLiteral("b")});
    EXPECT_FALSE(ran); // the grid hands the pick to its owner, which runs the action
    // Two words wrap onto two lines; one long word is shrunk onto one line.
    EXPECT_EQ(tiles[1]->captionLines().size(), 2);
    EXPECT_EQ(tiles[2]->captionLines(), QStringList{QStringLiteral("Vorauszahlungsbeleg")});
    EXPECT_LT(tiles[2]->captionPx(), 13.0);
    EXPECT_GE(tiles[0]->height(), 84);
}

TEST_F(BottomBar, TheHeldSheetListsHeldOrdersAndReopensTheChosenOne)
{
    MenuTable table;
    table.id = QStringLiteral("t-1");
    table.name = QStringLiteral("1");
    start();
    park("tea");
    tap("juice");
    tap("juice");
    state().activeOrder()->table = table;
    state().park();
    ASSERT_EQ(state().parked().size(), 2);
    // Kept before the sheet opens, because reopening takes the order out of the parked list and
    // its index no longer finds it.
    const QString second = state().parked()[1]->clientUuid;
    show(1280);

    click(barWidget->rowButton(QStringLiteral("held")));
    ASSERT_TRUE(waitUntil([&] { return inModal<ParkedSheet>() != nullptr; }));
    ParkedSheet *sheet = inModal<ParkedSheet>();
    // The table name follows the order number after a dot, and an order without a table shows just
    // the number. The count is of items, not lines: juice tapped twice gives 2.
    EXPECT_EQ(sheet->rowTexts(),
              (QStringList{QStringLiteral("Order 1 | 1 items | 1 000 UZS"),
                           QStringLiteral("Order 2 · 1 | 2 items | 3 000 UZS")}));
    sheet->openRow(1);
    ASSERT_TRUE(waitUntil([&] { return state().active().clientUuid == second; }));
    EXPECT_TRUE(waitUntil([&] { return navigator()->topModal() == nullptr; }));
    EXPECT_EQ(state().parked().size(), 1);
}

TEST_F(BottomBar, TheHeldSheetWithoutOrdersShowsOnlyItsEmptyText)
{
    bool opened = false;
    ParkedSheet sheet({}, QStringLiteral("UZS"), QStringLiteral("en"), [&](const TillOrderPtr &) {
        opened = true;
    });
    EXPECT_TRUE(sheet.showsEmptyText());
    EXPECT_TRUE(sheet.rowTexts().isEmpty());
    // There is no row 0 in an empty list, so the call must return without reaching the callback.
    sheet.openRow(0);
    EXPECT_FALSE(opened);
}
