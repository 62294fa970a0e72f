// Settling tables through the real root view, offscreen, against the in-process stand-in whose
// sample waiter may take cash: a busy table's bill closed in cash once; the server out of reach,
// the close queued, the table free on the plan and the close delivered once with the same client
// id; a bill split by two guests; "Cash to me", then the manager at the same till accepting the
// cash on "Cash from waiters".

#include "startup/tables_flow.h"

#include "chip.h"
#include "floor_plan_view.h"
#include "floor_tables_screen.h"
#include "floor_waiter_debts.h"
#include "format.h"
#include "i18n.h"
#include "kit_widgets.h"
#include "loopback.h"
#include "money_rules.h"
#include "option_picker.h"
#include "till_payment.h"

#include "i18n/floor_l10n.h"
#include "i18n/tools_l10n.h"

using namespace tovu;
using namespace tovu::test;

namespace {

class SettleFlow : public WaiterTablesFlow
{
protected:
    void SetUp() override
    {
        WaiterTablesFlow::SetUp();
        // The stand-in's staff list, which its PIN check reads.
        for (boost::json::value &v : server.state().at("office").at("staff").as_array()) {
            boost::json::object &member = v.as_object();
            if (member.at("id") == "u-waiter")
                member["permissions"].as_array().emplace_back("order.pay_to_waiter");
        }
    }

    // An order on the table from another till: a plov for each of the guests.
    void order(const char *tableId, int guests = 1)
    {
        boost::json::array lines;
        for (int g = 1; g <= guests; ++g)
            lines.push_back(boost::json::object{
                {"productId", "p-plov"}, {"quantity", 1}, {"unitPrice", 4500000}, {"guest", g}});
        boost::json::object body{{"clientUuid", json::jstr(str(tableId) + str("-order"))},
                                 {"locationId", json::jstr(server.locationId())},
                                 {"tableId", tableId},
                                 {"waiterId", "u-waiter"},
                                 {"guestCount", guests},
                                 {"lines", std::move(lines)},
                                 {"total", 4500000 * guests},
                                 {"source", "pos"}};
        await(TovuApi::postOrder(body));
        await(OfflineStore::instance().refreshTables());
    }

    // The option of the picker on top with the label.
    void pick(const QString &label)
    {
        Chip *chosen = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                chosen = nullptr;
                if (OptionPicker *picker = inModal<OptionPicker>())
                    for (Chip *chip : picker->chips())
                        if (chip->label() == label)
                            chosen = chip;
                return chosen != nullptr;
            },
            20s))
            << label.toStdString();
        press(chosen);
    }

    // The payment dialog paid with the exact amount in cash.
    void payExactly()
    {
        ASSERT_TRUE(waitUntil([&] { return inModal<PaymentPanel>() != nullptr; }, 20s));
        PaymentPanel *panel = inModal<PaymentPanel>();
        panel->chooseMethod(str("cash"));
        QApplication::processEvents();
        if (QAbstractButton *exact = panel->cashButton(0))
            press(exact);
        press(panel->primary());
        ASSERT_TRUE(waitUntil([&] { return inModal<PaymentPanel>() == nullptr; }, 20s));
    }

    int closesOf(const char *tableId)
    {
        return server.http().countRequests(Post,
                                           str("/api/tables/") + str(tableId) + str("/close-tab"));
    }
    bool busy(TablesScreen *tables, const char *tableId) const
    {
        return tables->state().rows().contains(str(tableId));
    }
    boost::json::object closedTabs()
    {
        const auto it = server.state().find("closedTabs");
        return it == server.state().end() ? boost::json::object() : it->value().as_object();
    }
    const boost::json::array &debts()
    {
        return server.state().at("office").at("waiter-debts").as_array();
    }
};

} // namespace

TEST_F(SettleFlow, BillsCloseOnlineOfflineByGuestAndInTheWaitersHand)
{
    TablesScreen *tables = openTablesAsWaiter();
    ASSERT_NE(tables, nullptr);
    ASSERT_TRUE(waitUntil([] { return OfflineStore::instance().tablesLive(); }, 20s));
    const FloorL &t = floorL(tables);

    // Online: the bill of table 1 paid in cash and closed once.
    ASSERT_NO_FATAL_FAILURE(order("t-main-1"));
    ASSERT_TRUE(waitUntil([&] { return busy(tables, "t-main-1"); }, 20s));
    ASSERT_NO_FATAL_FAILURE(tapTable(tables, "t-main-1"));
    ASSERT_NO_FATAL_FAILURE(pick(t.closeBill));
    ASSERT_NO_FATAL_FAILURE(payExactly());
    ASSERT_TRUE(waitUntil([&] { return closesOf("t-main-1") == 1; }, 20s));
    ASSERT_TRUE(waitUntil([&] { return !busy(tables, "t-main-1"); }, 20s));
    EXPECT_EQ(closesOf("t-main-1"), 1);

    // The server out of reach: the close of table 2 is queued and the table reads free at once.
    ASSERT_NO_FATAL_FAILURE(order("t-main-2"));
    ASSERT_TRUE(waitUntil([&] { return busy(tables, "t-main-2"); }, 20s));
    const MenuTable two = *tables->state().tableById(str("t-main-2"));
    ASSERT_TRUE(await(tables->state().tab(two, false)).has_value()) << "a copy for offline";
    const QString base = server.baseUrl();
    setApiBase(closedLoopbackBase());
    ASSERT_NO_FATAL_FAILURE(tapTable(tables, "t-main-2"));
    ASSERT_NO_FATAL_FAILURE(pick(t.closeBill));
    ASSERT_NO_FATAL_FAILURE(payExactly());
    ASSERT_TRUE(waitUntil([] { return OfflineStore::instance().outbox().size() == 1; }, 20s));
    const boost::json::object queued = OfflineStore::instance().outbox().front();
    EXPECT_EQ(queued.at("_kind"), "close_tab");
    EXPECT_TRUE(waitUntil([&] { return !busy(tables, "t-main-2"); }, 20s)) << "free on the plan";
    EXPECT_EQ(closesOf("t-main-2"), 0);
    ASSERT_TRUE(waitUntil([] { return !OfflineStore::instance().replaying(); }, 20s));
    setApiBase(base);
    await(OfflineStore::instance().flush());
    ASSERT_TRUE(waitUntil([] { return OfflineStore::instance().outbox().empty(); }, 20s));
    await(OfflineStore::instance().flush());
    EXPECT_EQ(closesOf("t-main-2"), 1) << "delivered once";
    EXPECT_TRUE(closedTabs().contains(std::string(queued.at("clientUuid").as_string())))
        << "with the client id it was queued with";

    // Two guests, each paying their share; the second closes the bill.
    ASSERT_NO_FATAL_FAILURE(order("t-main-3", 2));
    ASSERT_TRUE(waitUntil([&] { return busy(tables, "t-main-3"); }, 20s));
    ASSERT_NO_FATAL_FAILURE(tapTable(tables, "t-main-3"));
    ASSERT_NO_FATAL_FAILURE(pick(t.splitByGuest));
    const QString currency = tables->state().currency();
    // Each share with the service charge the whole bill's payment adds.
    const qint64 share
        = addMoney(4500000, serviceCharge(4500000, tables->state().servicePercent()));
    ASSERT_GT(share, 4500000) << "the sample venue charges for service";
    const auto owes = [&](int n) {
        return fmt(t.guestOwes,
                   {{str("guest"), fmt(t.guestNumber, {{str("n"), QString::number(n)}})},
                    {str("amount"), formatMoney(share)},
                    {str("currency"), currency}});
    };
    ASSERT_NO_FATAL_FAILURE(pick(owes(1)));
    ASSERT_NO_FATAL_FAILURE(payExactly());
    ASSERT_NO_FATAL_FAILURE(pick(owes(2)));
    ASSERT_NO_FATAL_FAILURE(payExactly());
    ASSERT_TRUE(waitUntil([&] { return closesOf("t-main-3") == 2; }, 20s));
    ASSERT_TRUE(waitUntil([&] { return !busy(tables, "t-main-3"); }, 20s));
    EXPECT_EQ(topModal(), nullptr) << "the loop ended with the bill";

    // Cash to me on table 4: the waiter now owes the till.
    const size_t debtsBefore = debts().size();
    ASSERT_NO_FATAL_FAILURE(order("t-main-4"));
    ASSERT_TRUE(waitUntil([&] { return busy(tables, "t-main-4"); }, 20s));
    ASSERT_NO_FATAL_FAILURE(tapTable(tables, "t-main-4"));
    ASSERT_NO_FATAL_FAILURE(pick(t.cashToMe));
    ASSERT_TRUE(waitUntil([&] { return inModal<QWidget>(str("tovuConfirmOk")) != nullptr; }, 20s));
    press(inModal<QWidget>(str("tovuConfirmOk")));
    ASSERT_TRUE(waitUntil([&] { return debts().size() == debtsBefore + 1; }, 20s));
    const boost::json::object debt = debts().back().as_object();
    EXPECT_EQ(debt.at("amount"), 4500000);
    EXPECT_EQ(debt.at("waiterName"), "Bekzod Aliev");
    EXPECT_EQ(debt.at("tableName"), "4");

    // The manager at the same till: back to the office home, lock, the manager's PIN, Cash from
    // waiters, Accept.
    tables->back();
    ASSERT_TRUE(waitUntil([&] { return topIs("cabinetScreen"); }, 20s));
    press(find<QWidget>("cabinetLock"));
    typePin(str("2222"));
    ASSERT_TRUE(waitUntil([this] { return landedAs(str("Aziz")); }, 20s))
        << pinStatus().toStdString();
    auto *home = find<CabinetScreen>("cabinetScreen");
    ASSERT_NE(home, nullptr);
    const QString label = toolsL(home).cashFromWaiters;
    const GroupTile *tile = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            tile = nullptr;
            for (const TileGroup &g : home->shownGroups())
                for (const GroupTile &gt : g.tiles)
                    if (gt.label == label)
                        tile = &gt;
            return tile != nullptr;
        },
        20s));
    tile->onTap();
    ASSERT_TRUE(waitUntil([&] { return topIs("WaiterDebtsScreen"); }, 20s));
    auto *screen = qobject_cast<WaiterDebtsScreen *>(top());
    ASSERT_NE(screen, nullptr);
    WaiterDebtRowsView *rows = screen->rows();
    int row = -1;
    ASSERT_TRUE(waitUntil(
        [&] {
            row = -1;
            for (int i = 0; i < rows->rowCount(); ++i)
                if (rows->card(i).id == json::qstr(debt.at("id").as_string()))
                    row = i;
            return row >= 0 && rows->isVisible();
        },
        20s));
    QTest::mouseClick(rows, Qt::LeftButton, {}, rows->acceptRect(row).center());
    ASSERT_TRUE(
        waitUntil([&] { return json::boolOr(debts().back().as_object(), "settled", false); }, 20s));
    ASSERT_TRUE(waitUntil(
        [&] {
            for (int i = 0; i < rows->rowCount(); ++i)
                if (rows->card(i).id == json::qstr(debt.at("id").as_string()))
                    return false;
            return true;
        },
        20s))
        << "it leaves the list";
}
