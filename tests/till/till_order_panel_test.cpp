// The till's order panel: what a line row shows, the totals block, and the panel's controls acting
// on the till state (selection, the line action bar, guest headers, tools, channels).

#include "till/till_panel_fixture.h"

#include "format.h"
#include "i18n/general_l10n.h"
#include "kit_widgets.h"
#include "order_model.h"

#include <QRegularExpression>
#include <QScrollBar>

using namespace tovu;
using namespace tovu::test;

namespace {

// Drives the order panel over a till state built from a held menu feed. A test calls start()
// first, because products are looked up in that menu and the state is made there, then show() when
// it needs widgets on screen; after that it taps or edits the state and reads the panel back. The
// tests that compare the results of lineRowModel() and totalsRows() skip show(), as those
// functions work on plain lines and orders without any widget.
class OrderPanel : public TillPanelFixture
{
protected:
    void SetUp() override { TillPanelFixture::SetUp(); }
    // The menu is held before the state is made. Whatever the order should have from the outset,
    // such as a table, guests or a deposit, has to be in args here, since the state is built from
    // them.
    void start(std::string_view feed = TestMenu, TillScreenArgs args = {})
    {
        holdMenu(feed);
        makeState(cashier(), std::move(args));
    }
    // Makes a loose line that no order holds yet, so a test can set its fields before use. With
    // default options it is one piece at the menu price, such as the tea at 1 000.
    OrderLine line(const char *id, OrderLineOptions o = {}) const
    {
        return OrderLine(product(id), std::move(o));
    }
    // The line rows' ids of the panel, guest headers as "guest N".
    QStringList items() const
    {
        QStringList out;
        // An item is either a line or a guest header. A header has no row, so the check has to
        // come before the title is read.
        for (const OrderLinesView::Item &i : panelWidget->linesView()->items())
            out << (i.row ? i.row->title : QStringLiteral("guest %1").arg(i.guest));
        return out;
    }
    // The flags come in bar order, which the tests rely on: plus is at index 0 and delete at index
    // 5.
    QList<bool> actionsEnabled() const
    {
        QList<bool> out;
        for (LineAction *a : panelWidget->lineActions())
            out << a->hasAction();
        return out;
    }
    // The texts of the panel's text widgets in sight.
    QStringList visibleTexts() const
    {
        QStringList out;
        // isVisible() is false while the window or a parent is hidden, so this finds nothing until
        // show() has run.
        for (KitText *t : panelWidget->findChildren<KitText *>())
            if (t->isVisible())
                out << t->text();
        return out;
    }
    // Searches by the label as shown, so the answer depends on the language and on the order: once
    // a table is set, its tool is found under the table's name. Null means there is no such tool,
    // which some tests expect and others must rule out before using the pointer.
    ToolButton *tool(const QString &label) const
    {
        for (ToolButton *b : panelWidget->toolButtons()) {
            if (b->label() == label)
                return b;
        }
        return nullptr;
    }
};

// QList equality compares the length too, so a bar with five or seven buttons fails against these
// six flags, whatever their state.
const QList<bool> AllOn{true, true, true, true, true, true};
const QList<bool> AllOff{false, false, false, false, false, false};

} // namespace

TEST_F(OrderPanel, LineRowsShowQuantityWeightModifiersDiscountAndPromotionMarks)
{
    start();
    const MenuProduct &latte = product("latte");
    OrderLineOptions withMods;
    // Takes the whole first modifier group. The details text then has to join the modifier and the
    // quoted note with a comma, while a note alone stands without one.
    withMods.modifiers = latte.modifierGroups[0].modifiers;
    withMods.note = QStringLiteral("no sugar");
    withMods.qty = 2;
    OrderLineOptions noteOnly;
    noteOnly.note = QStringLiteral("hot");
    OrderLineOptions weighed;
    // A weighed line shows no piece count. Its weight text carries the sum instead: 0.35 kg at 80
    // 000 gives 28 000, the same amount as in the price column.
    weighed.weight = 0.35;
    OrderLineOptions discounted;
    // Ten per cent off the tea takes 1 000 to 900. The old price stays in fullPrice, and the
    // course adds a mark of its own without touching the sum.
    discounted.discountPercent = 10;
    discounted.course = 2;
    OrderLineOptions gift;
    // An override of zero is a real price, not a missing one: the row shows 0 next to the full
    // price of 500. There is no discount mark, because the saving comes from the promotion.
    gift.priceOverride = 0;
    gift.promotionId = QStringLiteral("p-gift");
    gift.promotionKind = QStringLiteral("gift");
    gift.promotionName = QStringLiteral("Free bread");
    OrderLineOptions combo;
    combo.promotionId = QStringLiteral("p-combo");
    combo.promotionKind = QStringLiteral("combo");
    combo.promotionName = QStringLiteral("Lunch");
    // The list price, 100000 in hundredths, equals the tea's own 1 000. Nothing is saved on this
    // line, so the row carries the promotion's name but no full price beside the price.
    combo.listPrice = 100000;

    struct Case
    {
        const char *name;
        OrderLine line;
        LineRowModel expected;
    };
    // The parameter type lets the cases name just the fields they set. The others keep their
    // defaults and are still compared, so a mark that turns up where it does not belong fails the
    // case.
    auto row = [](LineRowModel m) {
        return m;
    };
    const Case cases[] = {
        {"modifiers and note",
         line("latte", withMods),
         row({.qty = QStringLiteral("2"),
              .title = QStringLiteral("Latte"),
              .details = QStringLiteral("Oat, «no sugar»"),
              .price = QStringLiteral("4 600")})},
        {"a note alone",
         line("tea", noteOnly),
         row({.qty = QStringLiteral("1"),
              .title = QStringLiteral("Tea"),
              .details = QStringLiteral("«hot»"),
              .price = QStringLiteral("1 000")})},
        {"weighed by the kilogram",
         line("cheese", weighed),
         row({.weighed = true,
              .title = QStringLiteral("Cheese"),
              .weightText = QStringLiteral("0,350 kg × 80 000 = 28 000"),
              .price = QStringLiteral("28 000")})},
        {"line discount and course",
         line("tea", discounted),
         row({.qty = QStringLiteral("1"),
              .title = QStringLiteral("Tea"),
              .discountMark = QStringLiteral("−10%"),
              .course = QStringLiteral("Course 2"),
              .price = QStringLiteral("900"),
              .fullPrice = QStringLiteral("1 000")})},
        {"gift given free",
         line("bread", gift),
         row({.qty = QStringLiteral("1"),
              .title = QStringLiteral("Bread"),
              .promo = QStringLiteral("Gift · Free bread"),
              .gift = true,
              .price = QStringLiteral("0"),
              .fullPrice = QStringLiteral("500")})},
        {"promotion line at full price",
         line("tea", combo),
         row({.qty = QStringLiteral("1"),
              .title = QStringLiteral("Tea"),
              .promo = QStringLiteral("Promo · Lunch"),
              .price = QStringLiteral("1 000")})},
    };
    for (const Case &c : cases) {
        LineRowModel got = lineRowModel(c.line, QStringLiteral("en"));
        // The expected rows are written without an id, so the line's own id is cleared before the
        // whole models are compared.
        got.id.clear();
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(OrderPanel, APriceRuleHintShowsOnlyOnLinesNotMadeByAPromotion)
{
    start();
    OrderLine ruled = line("tea");
    MenuPriceRule rule;
    rule.id = QStringLiteral("r-happy");
    rule.name = QStringLiteral("Happy hour");
    ruled.priceRule = rule;
    EXPECT_EQ(lineRowModel(ruled, QStringLiteral("en")).priceRule,
              QStringLiteral("Price: Happy hour"));
    // The rule stays on the line and just the promotion id is added, so the hint can disappear for
    // no other reason.
    ruled.promotionId = QStringLiteral("p-combo");
    EXPECT_EQ(lineRowModel(ruled, QStringLiteral("en")).priceRule, QString());
}

TEST_F(OrderPanel, TotalsFollowPromotionsDiscountsAndTheDeposit)
{
    start();
    using K = TotalsRow::Kind;
    // Builds an order of a tea at 1 000 and a juice at 1 500, so the cases start from 2 500. The
    // callback changes the order before the rows are computed, and the rows are returned by value,
    // so the order may go out of scope.
    auto order = [&](auto setUp) {
        TillOrder o(1);
        o.lines.append(line("tea"));
        o.lines.append(line("juice"));
        setUp(o);
        return totalsRows(o, QStringLiteral("UZS"), QStringLiteral("en"));
    };
    struct Case
    {
        const char *name;
        QList<TotalsRow> got;
        QList<TotalsRow> expected;
    };
    // Amounts are kept in hundredths, so the deposit of 900000 is 9 000. Its row is cut to the 2
    // 500 the order costs, while the total row still shows 2 500 and not what is left to pay. The
    // subtotal row appears when something is taken off, as in 2 500 − 250 = 2 250, and is absent
    // when the discount is 0.
    const Case cases[] = {
        {"empty order",
         totalsRows(TillOrder(1), QStringLiteral("UZS"), QStringLiteral("en")),
         {{K::Discount, QStringLiteral("Discount"), QStringLiteral("0")},
          {K::Total, QStringLiteral("Total"), QStringLiteral("0 UZS")}}},
        {"10 % discount",
         order([](TillOrder &o) { o.discountPercent = 10; }),
         {{K::Discount, QStringLiteral("Discount 10%"), QStringLiteral("−250")},
          {K::Plain, QStringLiteral("Subtotal"), QStringLiteral("2 500")},
          {K::Total, QStringLiteral("Total"), QStringLiteral("2 250 UZS")}}},
        {"a named discount that saves nothing falls back",
         order([](TillOrder &o) { o.discountName = QStringLiteral("Staff"); }),
         {{K::Discount, QStringLiteral("Discount"), QStringLiteral("0")},
          {K::Total, QStringLiteral("Total"), QStringLiteral("2 500 UZS")}}},
        {"presets list one row each",
         order([](TillOrder &o) {
             // Twenty per cent of 2 500 is 500. A preset's row is labelled with its name alone,
             // unlike the order's own percentage, which becomes part of the label.
             o.discountPresets
                 = {{QStringLiteral("d"), QStringLiteral("Staff"), QStringLiteral("percent"), 20}};
         }),
         {{K::Discount, QStringLiteral("Staff"), QStringLiteral("−500")},
          {K::Plain, QStringLiteral("Subtotal"), QStringLiteral("2 500")},
          {K::Total, QStringLiteral("Total"), QStringLiteral("2 000 UZS")}}},
        {"a deposit above the total shows the total",
         order([](TillOrder &o) { o.prepaid = 900000; }),
         {{K::Discount, QStringLiteral("Discount"), QStringLiteral("0")},
          {K::Deposit, QStringLiteral("Deposit paid"), QStringLiteral("−2 500")},
          {K::Total, QStringLiteral("Total"), QStringLiteral("2 500 UZS")}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;

    // A promotion saving lists the full subtotal and the promotion in front of the discount.
    TillOrder promo(1);
    OrderLineOptions combo;
    combo.promotionId = QStringLiteral("p-combo");
    combo.promotionName = QStringLiteral("Lunch");
    // The override of 600 against the menu's 1 000 gives the promotion row of −400. The subtotal
    // counts the line at its menu price, so the rows add up: 1 000 − 400 = 600. The discount row
    // stays, at 0, though the order has no discount.
    combo.priceOverride = 60000;
    promo.lines.append(line("tea", combo));
    EXPECT_EQ(totalsRows(promo, QStringLiteral("UZS"), QStringLiteral("en")),
              (QList<TotalsRow>{{K::Plain, QStringLiteral("Subtotal"), QStringLiteral("1 000")},
                                {K::Promo, QStringLiteral("Promo: Lunch"), QStringLiteral("−400")},
                                {K::Discount, QStringLiteral("Discount"), QStringLiteral("0")},
                                {K::Total, QStringLiteral("Total"), QStringLiteral("600 UZS")}}));
}

// A tap that changes only the sums keeps the totals' widgets and sets the new amounts on them;
// a row that comes or goes builds them again.
TEST_F(OrderPanel, ATapSetsTheNewSumsOnTheTotalsItHas)
{
    start();
    show();
    const auto shown = [this] {
        return visibleTexts();
    };
    // The discount is in place before the first line, so the subtotal row exists from the first
    // tea on and the second tea changes nothing but amounts. One tea gives −100, two give −200.
    state().activeOrder()->discountPercent = 10;
    state().add(line("tea"));
    ASSERT_TRUE(shown().contains(QStringLiteral("−100")));
    // The widgets are compared by address and order. Totals built anew would put other pointers in
    // the list, even if they showed the right text.
    const QList<KitText *> before = panelWidget->findChildren<KitText *>();
    state().add(line("tea"));
    EXPECT_EQ(panelWidget->findChildren<KitText *>(), before);
    EXPECT_TRUE(shown().contains(QStringLiteral("−200")));
    EXPECT_TRUE(shown().contains(QStringLiteral("2 000"))); // the subtotal
    EXPECT_FALSE(shown().contains(QStringLiteral("−100")));

    // Without the discount the subtotal row goes.
    state().activeOrder()->discountPercent = 0;
    // Writing the field on the order does not tell the panel anything; refresh() makes it read the
    // order again. Above, the add that followed the write did this.
    state().refresh();
    EXPECT_FALSE(shown().contains(QStringLiteral("Subtotal")));
    // The list is searched for whole texts, so "Discount 10%" would not match. This checks that
    // the row stayed and also that its label lost the percentage.
    EXPECT_TRUE(shown().contains(QStringLiteral("Discount")));
}

TEST_F(OrderPanel, AnEmptyOrderDisablesHoldClearAndEveryLineAction)
{
    start();
    show();
    EXPECT_TRUE(panelWidget->showsEmptyText());
    EXPECT_FALSE(panelWidget->hasClearButton());
    ASSERT_NE(tool(QStringLiteral("Hold")), nullptr);
    // The tool stays in its place on an empty order and merely has nothing to call, so the row of
    // tools does not shift when the first product is added.
    EXPECT_FALSE(tool(QStringLiteral("Hold"))->hasOnTap());
    EXPECT_EQ(actionsEnabled(), AllOff);

    tap("tea");
    EXPECT_FALSE(panelWidget->showsEmptyText());
    EXPECT_TRUE(panelWidget->hasClearButton());
    EXPECT_TRUE(tool(QStringLiteral("Hold"))->hasOnTap());
    // Adding selects the new line, so the bar works on it.
    EXPECT_EQ(actionsEnabled(), AllOn);
}

TEST_F(OrderPanel, TappingRowsSelectsAndTheActionBarWorksOnTheSelectedLine)
{
    start();
    show();
    tap("tea");
    tap("juice");
    // selectLine() works as a switch: given the id that is already selected, it clears the
    // selection. Reading the optional is valid because the tap on juice has just selected that
    // line.
    state().selectLine(*state().selectedId()); // clear the selection the add made
    ASSERT_FALSE(state().selectedId());
    EXPECT_EQ(actionsEnabled(), AllOff);

    clickLine(0);
    ASSERT_EQ(state().selectedId(), state().active().lines[0].id);
    EXPECT_TRUE(panelWidget->linesView()->items()[0].selected);
    EXPECT_EQ(actionsEnabled(), AllOn);

    click(panelWidget->lineActions()[0]); // plus
    // The new quantity is waited for, as it need not be in the state when the click returns. The
    // row is read after that, so it is compared with the finished change.
    ASSERT_TRUE(waitUntil([&] { return state().active().lines[0].qty == 2; }));
    EXPECT_EQ(panelWidget->linesView()->items()[0].row->qty, QStringLiteral("2"));
    // The second line must keep its quantity, or the button would have acted on more than the
    // selection.
    EXPECT_EQ(state().active().lines[1].qty, 1);

    // Tapping the selected row again clears the selection.
    clickLine(0);
    EXPECT_FALSE(state().selectedId());
    EXPECT_EQ(actionsEnabled(), AllOff);

    clickLine(1);
    click(panelWidget->lineActions()[5]); // delete
    // What remains is the tea with the quantity of 2 it got above. The selection went with the
    // deleted juice, so the bar is off again and does not move on to the tea.
    EXPECT_EQ(lineIds(), QStringList{QStringLiteral("teax2")});
    EXPECT_EQ(actionsEnabled(), AllOff);
}

TEST_F(OrderPanel, ATapMeasuresOnlyTheRowsThatChangedAndANewLineIsScrolledIntoView)
{
    start();
    // The window is low on purpose, so that six rows do not fit. The check of the content height
    // below guards this: if the list did not scroll, the test of the scroll position would prove
    // nothing.
    show(1280, 520);
    for (const char *id : {"tea", "juice", "bread", "samsa", "plov", "cert"})
        tap(id);
    // Pending layout and scrolling have to finish before positions are read.
    QApplication::processEvents();
    OrderLinesView *v = panelWidget->linesView();
    ASSERT_GT(v->contentHeight(), v->viewport()->height()); // the list scrolls
    // The rectangle is in the coordinates of the viewport, so a top below zero or a bottom past
    // the viewport's height means that the newest row is partly out of sight.
    const QRect last = v->itemRect(int(v->items().size()) - 1);
    EXPECT_GE(last.top(), 0);
    EXPECT_LE(last.bottom(), v->viewport()->height())
        << v->verticalScrollBar()->value() << " of " << v->verticalScrollBar()->maximum();
    // The adds left the list scrolled to its end. Going back to the top brings the third row into
    // reach of the click.
    v->verticalScrollBar()->setValue(0);
    clickLine(2);
    // A selection changes how a row looks but not its height, so no row is measured again. The
    // plus after it changes one line, and one row is measured.
    EXPECT_EQ(panelWidget->linesView()->lastMeasured(), 0);
    click(panelWidget->lineActions()[0]);
    ASSERT_TRUE(waitUntil([&] { return state().active().lines[2].qty == 2; }));
    EXPECT_EQ(panelWidget->linesView()->lastMeasured(), 1);
}

// A rebuild keeps the rows of unchanged lines; a changed line, and every row after a change of
// the money format, shows what it is now.
TEST_F(OrderPanel, RowsFollowTheirLinesAndTheMoneyFormat)
{
    start();
    show();
    const auto rows = [&] {
        QStringList out;
        for (const OrderLinesView::Item &i : panelWidget->linesView()->items())
            if (i.row)
                out << i.row->qty + u' ' + i.row->title + u' ' + i.row->price;
        return out;
    };
    tap("tea");
    tap("juice");
    EXPECT_EQ(rows(),
              (QStringList{QStringLiteral("1 Tea 1 000"), QStringLiteral("1 Juice 1 500")}));
    // The second tap on tea joins the line that is there, so the list keeps two rows and the price
    // doubles to 2 000. The juice row must come through unchanged.
    tap("tea");
    EXPECT_EQ(rows(),
              (QStringList{QStringLiteral("2 Tea 2 000"), QStringLiteral("1 Juice 1 500")}));
    // The plus works on the selected line, so the juice is selected by its id first.
    state().selectLine(state().active().lines[1].id);
    click(panelWidget->lineActions()[0]); // +1
    ASSERT_TRUE(waitUntil([&] { return state().active().lines[1].qty == 2; }));
    EXPECT_EQ(rows(),
              (QStringList{QStringLiteral("2 Tea 2 000"), QStringLiteral("2 Juice 3 000")}));
    // The separator is set through a free function and outlives the panel, so the destructor puts
    // it back for later tests, however this one ends.
    const struct Restore
    {
        ~Restore() { setGroupSeparator(QStringLiteral(" ")); }
    } restore;
    setGroupSeparator(QStringLiteral(","));
    // No line has changed here, so the state has no reason to update the panel, and rows kept by
    // line alone would go on showing 2 000. The explicit rebuild has to notice the new format.
    panelWidget->rebuild();
    EXPECT_EQ(rows(),
              (QStringList{QStringLiteral("2 Tea 2,000"), QStringLiteral("2 Juice 3,000")}));
    setGroupSeparator(QStringLiteral(" "));
    panelWidget->rebuild();
    EXPECT_EQ(rows(),
              (QStringList{QStringLiteral("2 Tea 2 000"), QStringLiteral("2 Juice 3 000")}));
}

TEST_F(OrderPanel, GuestHeadersMarkTheActiveGuestAndRemoveAnEmptyOne)
{
    start();
    show();
    tap("tea");
    state().addGuest();
    ASSERT_EQ(state().active().guestTabs, 2);
    EXPECT_EQ(
        items(),
        (QStringList{QStringLiteral("guest 1"), QStringLiteral("Tea"), QStringLiteral("guest 2")}));
    // The reference is used up to the next click and no further; after that the items are fetched
    // again, as the click may change the list.
    const auto &list = panelWidget->linesView()->items();
    // Guest 1 has the tea, so its header offers no removal. Guest 2 has no lines yet and does.
    EXPECT_FALSE(list[0].removable);
    EXPECT_EQ(list[2].guestLines, 0);
    EXPECT_TRUE(list[2].removable);
    // Compared with the state and not with a fixed guest, so the check holds whichever guest is
    // active after the add. The click below then makes guest 1 active explicitly.
    EXPECT_EQ(list[2].activeGuest, state().guest() == 2);

    click(panelWidget->linesView()->viewport(), panelWidget->linesView()->itemRect(0).center());
    EXPECT_EQ(state().guest(), 1);
    EXPECT_TRUE(panelWidget->linesView()->items()[0].activeGuest);

    // An empty rectangle would mean that the header has no remove mark, and the click would then
    // land on some other spot.
    const QRect x = panelWidget->linesView()->removeRect(2);
    ASSERT_FALSE(x.isEmpty());
    click(panelWidget->linesView()->viewport(), x.center());
    EXPECT_EQ(state().active().guestTabs, 1);
    // With one guest left the remaining header goes too, as a single guest needs no heading.
    EXPECT_EQ(items(), QStringList{QStringLiteral("Tea")});
}

TEST_F(OrderPanel, TableToolAndHeaderFollowTheOrdersTable)
{
    MenuTable table;
    table.id = QStringLiteral("t-2");
    table.name = QStringLiteral("2");
    TillScreenArgs args;
    args.table = table;
    args.guests = 3;
    start(TestMenu, args);
    show();
    // With a table set, the tool is labelled with the table's name, so it is looked up as "2".
    ToolButton *t = tool(QStringLiteral("2"));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->active());
    // value() gives an empty string for an index past the end, so a header that is too short fails
    // a comparison and does not stop the run.
    const QStringList header = panelWidget->headerTexts();
    EXPECT_EQ(header.value(0), QStringLiteral("Order 1"));
    EXPECT_EQ(header.value(2), QStringLiteral("Madina"));
    EXPECT_TRUE(header.contains(QStringLiteral("2")));
    EXPECT_TRUE(header.contains(QStringLiteral("3")));
}

TEST_F(OrderPanel, AMenuWithoutTablesHasNoTableToolAndNoChannelsWithoutAggregators)
{
    // Both lists are emptied in one menu. The table tool depends on the first and the chips on the
    // second; without aggregators even the direct channel gets no chip.
    start(menuWith(R"({"tables": [], "aggregators": []})"));
    show();
    EXPECT_EQ(tool(QStringLiteral("Table")), nullptr);
    EXPECT_TRUE(panelWidget->channelChips().isEmpty());
}

TEST_F(OrderPanel, ChannelChipsMarkTheOrdersChannel)
{
    start();
    show();
    // The star is the mark of the chip in use. An order starts on the direct channel.
    EXPECT_EQ(panelWidget->channelChips(),
              (QStringList{QStringLiteral("*Direct"), QStringLiteral("Uzum Tezkor")}));
    state().setChannel(QStringLiteral("uzum"));
    EXPECT_EQ(panelWidget->channelChips(),
              (QStringList{QStringLiteral("Direct"), QStringLiteral("*Uzum Tezkor")}));
    // A channel key the menu does not know marks no chip, and the panel does not fall back to
    // showing the order as direct.
    state().setChannel(QStringLiteral("gone"));
    EXPECT_EQ(panelWidget->channelChips(),
              (QStringList{QStringLiteral("Direct"), QStringLiteral("Uzum Tezkor")}));
}

TEST_F(OrderPanel, HeaderShowsPriorityDeliveryAndTheBanquetName)
{
    TillScreenArgs args;
    args.banquetId = QStringLiteral("b-1");
    args.guestName = QStringLiteral("Aziz");
    // A deposit of 5 000 on an order without lines: its row is capped at the total of zero, which
    // is why it reads −0 at the end of this test.
    args.prepaid = 500000;
    start(TestMenu, args);
    show();
    state().togglePriority();
    const QStringList header = panelWidget->headerTexts();
    EXPECT_EQ(header.value(0), QStringLiteral("Banquet: Aziz"));
    EXPECT_TRUE(header.contains(QStringLiteral("OUT OF TURN")));
    // A delivery without a time shows only its address; with one, " · " and the time.
    DeliveryInfo delivery;
    delivery.address = QStringLiteral("Navoi 12");
    state().activeOrder()->delivery = delivery;
    state().refresh();
    EXPECT_EQ(panelWidget->headerTexts().last(), QStringLiteral("Navoi 12"));
    delivery.at = QDateTime(QDate(2025, 3, 5), QTime(14, 30));
    // The order is given the changed delivery again and refreshed, since editing the local
    // variable alone would leave the order as it was. Just the hour and minute show, not the date.
    state().activeOrder()->delivery = delivery;
    state().refresh();
    EXPECT_EQ(panelWidget->headerTexts().last(), QStringLiteral("Navoi 12 · 14:30"));
    // No lines: the deposit shows at most the total.
    EXPECT_TRUE(panelWidget->totals().contains(
        TotalsRow{TotalsRow::Kind::Deposit, QStringLiteral("Deposit paid"), QStringLiteral("−0")}));
}

TEST_F(OrderPanel, ALanguageSwitchRereadsTheEmptyTextAndTheTools)
{
    // The string is shared with the source, so changing it switches the language at the next read.
    // The lambda's own share keeps it alive even if an assertion ends the test before the source
    // is reset.
    auto language = std::make_shared<QString>(QStringLiteral("ru"));
    setFormattingLanguageSource([language] { return *language; });
    start();
    show();
    const auto texts = [this] {
        QStringList out = visibleTexts();
        // The tool labels are added separately, because visibleTexts() looks at KitText widgets.
        for (ToolButton *b : panelWidget->toolButtons())
            out << b->label();
        return out;
    };
    const QStringList russian = texts();
    ASSERT_TRUE(russian.contains(generalL(QStringLiteral("ru")).checkEmpty));
    for (const char *code : {"en", "ar"}) {
        *language = QString::fromLatin1(code);
        // What the scope sends the widgets below it when its language changes.
        QEvent change(QEvent::LanguageChange);
        QApplication::sendEvent(window(), &change);
        const QStringList now = texts();
        EXPECT_TRUE(now.contains(generalL(*language).checkEmpty)) << code;
        for (const QString &text : russian) {
            // Numbers and names in Latin letters may be the same in each language, so just the
            // texts with Cyrillic letters have to be gone. One that is still there belongs to a
            // widget that did not read its text again.
            if (text.contains(QRegularExpression(QStringLiteral("[А-я]")))) {
                EXPECT_FALSE(now.contains(text)) << code << ": " << text.toStdString();
            }
        }
    }
    setFormattingLanguageSource({});
}

TEST_F(OrderPanel, EveryToolLabelShowsWholeOnTheTillsOfTheCommonScreens)
{
    // The six tools of a venue with tables and loyalty, in the languages with the longest labels,
    // at the order panel of a 1366 and a 1024 px wide till.
    start();
    show();
    for (const char *code : {"ru", "en", "fr", "vi", "uz"}) {
        // The pointer is captured by value and points to a string literal, so the source stays
        // valid after the loop variable has moved on.
        setFormattingLanguageSource([code] { return QString::fromLatin1(code); });
        QEvent change(QEvent::LanguageChange);
        QApplication::sendEvent(window(), &change);
        for (const int screen : {1366, 1024}) {
            SCOPED_TRACE(std::string(code) + " at " + std::to_string(screen));
            // Just the panel is given the width it would have on such a screen; the window itself
            // keeps its size.
            panelWidget->setFixedWidth(int(TillScreenState::orderPanelWidth(screen)));
            QCoreApplication::processEvents();
            // Fixing the count keeps the loop below from passing on an empty or shortened row of
            // tools.
            ASSERT_EQ(panelWidget->toolButtons().size(), 6);
            for (ToolButton *b : panelWidget->toolButtons()) {
                const ToolButton::LabelLayout shown = b->labelLayout();
                // Joining the lines with spaces gives the label back if it was broken at its
                // spaces and nothing was cut. A break inside a word or an ellipsis makes the texts
                // differ. The size limit then rules out a label that fits merely because it became
                // tiny.
                EXPECT_EQ(shown.lines.join(QLatin1Char(' ')), b->label())
                    << b->label().toStdString() << " in " << b->width() << " px";
                EXPECT_GE(shown.pixelSize, 9.5);
            }
            if (screen == 1024) {
                QWidget *row = panelWidget->toolButtons().first()->parentWidget();
                const QImage image = row->grab().toImage();
                image.save(test::artifactsDir()
                           + QStringLiteral("/till_tools_%1_1024.png").arg(QLatin1String(code)));
                // Every button is painted: its light label pixels are there.
                for (ToolButton *b : panelWidget->toolButtons()) {
                    const QImage button = b->grab().toImage();
                    int light = 0;
                    // Counting starts 30 pixels down, so light pixels above that cannot make up
                    // for a missing label. A pixel counts as light above a grey of 180 out of 255.
                    for (int y = 30; y < button.height(); ++y)
                        for (int x = 0; x < button.width(); ++x)
                            light += qGray(button.pixel(x, y)) > 180 ? 1 : 0;
                    EXPECT_GT(light, 20) << b->label().toStdString();
                }
            }
        }
    }
    setFormattingLanguageSource({});
}
