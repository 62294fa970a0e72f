// Rearranging and splitting a table's tab from the tables screen: one line moved to another table,
// another occupied table's orders merged in one by one, and the bill paid guest by guest until the
// tab is closed; each sent at once or queued when the server is out of reach.

#include "floor/settle_fixture.h"

#include "floor_table_moves.h"
#include "format.h"
#include "i18n.h"

#include "i18n/floor_l10n.h"
#include "i18n/offline_ops_l10n.h"

using namespace tovu;
using namespace tovu::test;

namespace {

// This right alone opens the move and merge dialogs but not the split, which asks for the one
// below. make builds the tables screen's state for a role holding exactly the rights it is given.
const QStringList MoveMerge{QStringLiteral("order.move_merge")};
const QStringList Pay{QStringLiteral("order.pay")};

// Line keys count across orders: "0" and "1" are the lines of o1, "2" is the soup. The second
// order has a clientUuid but no server id, and its line has neither an id nor a quantity, which
// the label and "not on server" checks rely on.
constexpr std::string_view ThreeLines = R"({"total":9000,"orders":[
  {"id":"o1","items":[{"id":"i1","name":"Плов","quantity":2.0},{"id":"i2","name":"Чай","quantity":0.5}]},
  {"clientUuid":"c2","items":[{"name":{"ru":"Суп","en":"Soup"}}]}]})";

QString with(const QString &pattern, const QList<std::pair<QString, QString>> &values)
{
    return fmt(pattern, values);
}

// Goes through the same localized pattern as the screen, so the expected text follows the state's
// language instead of a fixed one.
QString guestName(const TablesState &s, int n)
{
    return fmt(floorL(&s).guestNumber, {{QStringLiteral("n"), QString::number(n)}});
}

// Tests start with offline operations on. The case tables that vary this call holdVenue again with
// their own capabilities, where an empty string leaves offlineOps out.
class TableMoves : public SettleFixture
{
protected:
    void SetUp() override
    {
        SettleFixture::SetUp();
        holdVenue(R"("offlineOps":true)");
    }
};

// Rounding travels beside the amount, not inside it: cash(3400, 100) settles a share of 3500 with
// 3400 in cash.
PaymentResult cash(qint64 amount, qint64 rounding = 0)
{
    PaymentResult r;
    r.payments = boost::json::array{boost::json::object{{"method", "cash"}, {"amount", amount}}};
    r.rounding = rounding;
    return r;
}

} // namespace

// Runs both actions for each role. The right is checked before the tab is loaded, so a refused
// role costs no fetch and sees one error toast.
TEST_F(TableMoves, ARoleWithoutTheRightGetsNoDialog)
{
    struct Case
    {
        const char *name;
        QStringList permissions;
        bool asked;
    };
    // The last role lacks order.move_merge altogether: the right to edit after the pre-check is
    // enough for both actions.
    const QList<Case> cases{
        {"neither right", Pay, false},
        {"moves and merges", MoveMerge, true},
        {"edits after the pre-check", {QStringLiteral("order.edit_after_precheck")}, true},
    };
    giveTab("m1", ThreeLines);
    giveTab("m2", ThreeLines);
    for (const Case &c : cases) {
        for (int action = 0; action < 2; ++action) {
            TablesState &s = make(c.permissions);
            // Zeroed after make, so that the count below covers the action alone and not what
            // building the state may have fetched.
            fetches = 0;
            test::await(action == 0 ? s.moveItem(table("m1")) : s.mergeTable(table("m1")));
            EXPECT_EQ(!script->optionAsks.isEmpty(), c.asked) << c.name << " " << action;
            if (!c.asked) {
                EXPECT_EQ(fetches, 0) << c.name;
                // The whole list is compared, so a second toast fails the test too. This also
                // relies on make leaving an empty script for each pass.
                EXPECT_EQ(script->toasts,
                          (QList<std::pair<QString, bool>>{{floorL(&s).roleCannotMoveMerge, true}}))
                    << c.name;
            }
        }
    }
}

TEST_F(TableMoves, AMoveOffersEveryLineAndEveryOtherTable)
{
    giveTab("m1", ThreeLines);
    TablesState &s = make(MoveMerge);
    // Picks the first line, then dismisses the choice of table. Both dialogs are thus recorded
    // while nothing may be moved.
    script->options = {QStringLiteral("0"), std::nullopt};
    test::await(s.moveItem(table("m1")));
    ASSERT_EQ(script->optionAsks.size(), 2);
    EXPECT_EQ(script->optionAsks[0].first, floorL(&s).whichItemToMove);
    // A whole quantity drops its decimals (2.0 gives "2"), a fraction keeps them, and a missing
    // quantity counts as 1. The soup's name comes from the "ru" entry of its translations.
    EXPECT_EQ(script->optionLabels(0), strs({"2 x Плов", "0.5 x Чай", "1 x Суп"}));
    EXPECT_EQ(script->optionAsks[1].first, floorL(&s).moveToWhichTable);
    // The free table "9" too.
    EXPECT_EQ(script->optionLabels(1), strs({"7", "9"}));
    // Dismissing the second dialog is a silent cancel: no request goes out and no toast appears.
    EXPECT_TRUE(moves.isEmpty());
    EXPECT_TRUE(script->toasts.isEmpty());
}

// The request goes first, and the outcome decides the rest. No usable answer queues the move if
// the venue has offline operations, while a refusal is final and only reported. A tab marked
// offline skips the request and queues at once; a line whose order has no server id is neither
// sent nor queued.
TEST_F(TableMoves, ALineMovesOrIsQueued)
{
    struct Case
    {
        const char *name;
        const char *capabilities;
        bool offlineTab;
        const char *line;
        std::vector<Answer> answers;
        // Counts the attempts, not the successes: a request that timed out is still 1 here, even
        // when the move is then queued as well.
        int sent;
        bool queued;
        const char *say; // "moved", "queued", "refused", "no connection", "not on server"
    };
    const QList<Case> cases{
        {"online", R"("offlineOps":true)", false, "0", {}, 1, false, "moved"},
        {"timed out, queued",
         R"("offlineOps":true)",
         false,
         "0",
         {Answer::timedOut},
         1,
         true,
         "queued"},
        {"a server error, queued",
         R"("offlineOps":true)",
         false,
         "0",
         {Answer::serverError},
         1,
         true,
         "queued"},
        {"refused", R"("offlineOps":true)", false, "0", {Answer::refused}, 1, false, "refused"},
        {"timed out without offline operations",
         "",
         false,
         "0",
         {Answer::timedOut},
         1,
         false,
         "no connection"},
        {"an offline tab", R"("offlineOps":true)", true, "0", {}, 0, true, "queued"},
        {"a line the server has not seen",
         R"("offlineOps":true)",
         false,
         "2",
         {},
         0,
         false,
         "not on server"},
    };
    // The tabs and the recorded moves are cleared because they would otherwise carry over from the
    // case before. The queue must start empty as well, since its size is checked per case.
    for (const Case &c : cases) {
        holdVenue(c.capabilities);
        tabs.clear();
        moves.clear();
        boost::json::object tab = obj(ThreeLines);
        if (c.offlineTab)
            tab["offline"] = true;
        giveTab("m1", json::serialize(tab));
        answers = std::deque<Answer>(c.answers.begin(), c.answers.end());
        TablesState &s = make(MoveMerge);
        // The second key is an index into the other tables, "7" and "9", so "1" means table "9",
        // whose id is m3.
        script->options = {QString::fromUtf8(c.line), QStringLiteral("1")};
        test::await(s.moveItem(table("m1")));

        EXPECT_EQ(moves.size(), c.sent) << c.name;
        if (c.sent) {
            EXPECT_EQ(moves[0], QStringLiteral("o1/i1->m3")) << c.name;
        }
        const QList<boost::json::object> queuedMoves = queued("move_item");
        ASSERT_EQ(queuedMoves.size(), c.queued ? 1 : 0) << c.name;
        if (c.queued) {
            // A queued move holds the request to repeat (path and body) and, beside it, the tables
            // and the item, so the change can be described without asking the server.
            const boost::json::object &e = queuedMoves[0];
            EXPECT_EQ(e.at("_path"), "/api/orders/o1/items/i1/move") << c.name;
            EXPECT_EQ(e.at("tableId"), "m1") << c.name;
            EXPECT_EQ(e.at("toTableId"), "m3") << c.name;
            EXPECT_EQ(e.at("toTableName"), "9") << c.name;
            EXPECT_EQ(e.at("item").at("name"), "Плов") << c.name;
            EXPECT_EQ(e.at("body").at("targetTableId"), "m3") << c.name;
        }
        // Compares the whole queue with the move entries, so an operation of another kind queued
        // by mistake would be noticed.
        EXPECT_EQ(queuedCount(), size_t(queuedMoves.size())) << c.name;
        const QString say = QString::fromUtf8(c.say);
        const QList<std::pair<QString, QString>> names{
            {QStringLiteral("item"), QStringLiteral("Плов")},
            {QStringLiteral("table"), QStringLiteral("9")}};
        // The flag is false for a move that was made or queued and true when nothing was changed.
        // The last branch stands for "not on server".
        const std::pair<QString, bool> toast
            = say == QLatin1String("moved")
                  ? std::pair(with(floorL(&s).itemMovedToTable, names), false)
              : say == QLatin1String("queued")
                  ? std::pair(with(offlineOpsL(&s).itemMovedOffline, names), false)
              : say == QLatin1String("refused") ? std::pair(Refusal, true)
              : say == QLatin1String("no connection")
                  ? std::pair(floorL(&s).noConnectionTryAgain, true)
                  : std::pair(offlineOpsL(&s).lineNotOnServerYet, true);
        EXPECT_EQ(script->toasts, (QList<std::pair<QString, bool>>{toast})) << c.name;
    }
}

// The tab does have an order, but one without lines. The user gets a plain notice instead of a
// dialog with nothing to choose.
TEST_F(TableMoves, AnEmptyTabHasNothingToMove)
{
    giveTab("m1", R"({"total":0,"orders":[{"id":"o1","items":[]}]})");
    TablesState &s = make(MoveMerge);
    test::await(s.moveItem(table("m1")));
    EXPECT_TRUE(script->optionAsks.isEmpty());
    EXPECT_EQ(script->toasts,
              (QList<std::pair<QString, bool>>{{floorL(&s).tableHasNoItems, false}}));
}

// Table "5" is the one being merged into and "9" is free, which leaves "7" as the single option.
TEST_F(TableMoves, AMergeOffersOnlyOccupiedTables)
{
    TablesState &s = make(MoveMerge);
    test::await(s.mergeTable(table("m1")));
    ASSERT_EQ(script->optionAsks.size(), 1);
    EXPECT_EQ(
        script->optionAsks[0].first,
        with(floorL(&s).mergeWithWhichTable, {{QStringLiteral("table"), QStringLiteral("5")}}));
    EXPECT_EQ(script->optionLabels(0), strs({"7"}));

    // From the busy "7" the only other busy table is "5"; from a table alone on the floor none.
    OfflineStore::resetInstanceForTests();
    // Table "9" is on the menu but has no row among the occupied tables, so "5" has no partner and
    // the dialog is replaced by a notice.
    holdFloor(R"({"currency":"UZS","categories":[],"products":[],
        "tables":[{"id":"m1","name":"5"},{"id":"m3","name":"9"}]})",
              R"({"tables":[{"tableId":"m1","total":100}]})");
    TablesState &alone = make(MoveMerge);
    test::await(alone.mergeTable(table("m1")));
    EXPECT_TRUE(script->optionAsks.isEmpty());
    EXPECT_EQ(script->toasts,
              (QList<std::pair<QString, bool>>{{floorL(&alone).noOtherOccupiedTables, false}}));
}

// Every source order is its own request, sent in tab order into the last order of the receiving
// table, o2. When one gets no usable answer, that order and those after it are queued; the merges
// already done stay done and are not queued again.
TEST_F(TableMoves, SourcesMergeOneByOneIntoTheLastOrder)
{
    constexpr std::string_view Here = R"({"total":100,"orders":[{"id":"o1"},{"id":"o2"}]})";
    constexpr std::string_view There
        = R"({"total":200,"orders":[{"id":"o3","items":[{"id":"i3","name":"Чай"}]},{"clientUuid":"c4","items":[{"name":"Суп"}]}]})";
    struct Case
    {
        const char *name;
        const char *capabilities;
        bool offlineTab;
        std::vector<Answer> answers;
        std::vector<const char *> sent;
        // The sources left for the queue, in order. If the first of two times out, both are listed
        // though one was sent; if the second does, only client:c4 is.
        std::vector<const char *> queuedSources;
        const char *say; // "merged", "queued", "refused", "no connection"
    };
    // An order without a server id is named by its clientUuid with a "client:" prefix, so unlike a
    // single line it can still be merged.
    const std::vector<const char *> both{"o3->o2", "client:c4->o2"};
    const QList<Case> cases{
        {"online", R"("offlineOps":true)", false, {}, both, {}, "merged"},
        {"the second times out",
         R"("offlineOps":true)",
         false,
         {Answer::ok, Answer::timedOut},
         both,
         {"client:c4"},
         "queued"},
        {"the first times out",
         R"("offlineOps":true)",
         false,
         {Answer::timedOut},
         {"o3->o2"},
         {"o3", "client:c4"},
         "queued"},
        {"the second is refused",
         R"("offlineOps":true)",
         false,
         {Answer::ok, Answer::refused},
         both,
         {},
         "refused"},
        {"timed out without offline operations",
         "",
         false,
         {Answer::timedOut},
         {"o3->o2"},
         {},
         "no connection"},
        {"an offline tab", R"("offlineOps":true)", true, {}, {}, {"o3", "client:c4"}, "queued"},
    };
    for (const Case &c : cases) {
        holdVenue(c.capabilities);
        tabs.clear();
        merges.clear();
        giveTab("m1", Here);
        boost::json::object there = obj(There);
        // Marking the chosen table's tab offline is enough to queue all of its orders without a
        // request, even though the receiving tab is online.
        if (c.offlineTab)
            there["offline"] = true;
        giveTab("m2", json::serialize(there));
        answers = std::deque<Answer>(c.answers.begin(), c.answers.end());
        TablesState &s = make(MoveMerge);
        script->options = {QStringLiteral("0")};
        test::await(s.mergeTable(table("m1")));

        EXPECT_EQ(merges, strs(c.sent)) << c.name;
        const QList<boost::json::object> queuedMerges = queued("merge");
        ASSERT_EQ(queuedMerges.size(), qsizetype(c.queuedSources.size())) << c.name;
        for (qsizetype k = 0; k < queuedMerges.size(); ++k) {
            const boost::json::object &e = queuedMerges[k];
            EXPECT_EQ(e.at("sourceRef"), c.queuedSources[size_t(k)]) << c.name;
            EXPECT_EQ(e.at("orderRef"), "o2") << c.name;
            EXPECT_EQ(e.at("tableId"), "m1") << c.name;
            EXPECT_EQ(e.at("fromTableId"), "m2") << c.name;
            EXPECT_EQ(e.at("_path"), "/api/orders/o2/merge") << c.name;
        }
        if (!queuedMerges.isEmpty()) {
            // In each case that queues anything the last entry is client:c4, so finding the soup
            // there shows that an entry carries the items of its own source order.
            EXPECT_EQ(queuedMerges.last().at("items").as_array().at(0).at("name"), "Суп") << c.name;
        }
        const QString say = QString::fromUtf8(c.say);
        const QList<std::pair<QString, QString>> names{
            {QStringLiteral("source"), QStringLiteral("7")},
            {QStringLiteral("table"), QStringLiteral("5")}};
        const std::pair<QString, bool> toast
            = say == QLatin1String("merged")
                  ? std::pair(with(floorL(&s).tableMergedInto, names), false)
              : say == QLatin1String("queued")
                  ? std::pair(with(offlineOpsL(&s).tablesMergedOffline, names), false)
              : say == QLatin1String("refused") ? std::pair(Refusal, true)
                                                : std::pair(floorL(&s).noConnectionTryAgain, true);
        EXPECT_EQ(script->toasts, (QList<std::pair<QString, bool>>{toast})) << c.name;
    }
}

// Amounts are in hundredths, so 5000 reads as "50". A zero, a fraction below one half and an
// overpayment are all labelled as paid.
TEST_F(TableMoves, TheGuestListSaysWhoOwesWhat)
{
    giveTab("m1", R"({"total":9000,"orders":[{"id":"o1"}],"guests":[
        {"guest":1,"remaining":5000},{"guest":2,"remaining":0},{"guest":3,"remaining":0.4},
        {"guest":4,"remaining":-100}]})");
    TablesState &s = make(Pay);
    test::await(s.splitByGuest(table("m1")));
    ASSERT_EQ(script->optionAsks.size(), 1);
    EXPECT_EQ(script->optionAsks[0].first,
              with(floorL(&s).payByGuestTitle, {{QStringLiteral("table"), QStringLiteral("5")}}));
    const FloorL &t = floorL(&s);
    const auto paid = [&](int n) {
        return with(t.guestPaid, {{QStringLiteral("guest"), guestName(s, n)}});
    };
    EXPECT_EQ(script->optionLabels(0),
              (QStringList{with(t.guestOwes,
                                {{QStringLiteral("guest"), guestName(s, 1)},
                                 {QStringLiteral("amount"), QStringLiteral("50")},
                                 {QStringLiteral("currency"), QStringLiteral("UZS")}}),
                           paid(2),
                           paid(3),
                           paid(4)}));
    QList<bool> selected;
    for (const TillOption &o : script->optionAsks[0].second)
        selected << o.selected;
    // The mark is stricter than the label: guest 3, with 0.4 remaining, reads as paid but is not
    // selected, while 0 and -100 are.
    EXPECT_EQ(selected, (QList<bool>{false, true, false, true}));
}

TEST_F(TableMoves, TheGuestLoopShowsFreshAmountsAfterEachStep)
{
    // A guest who paid, a dismissed payment, then a paid share: the list comes back each time,
    // read anew.
    giveTab(
        "m1",
        R"({"total":9000,"orders":[{"id":"o1"}],"guests":[{"guest":1,"remaining":0},{"guest":2,"remaining":4000}]})");
    // The first fetch gets the 4000 tab and the second this one, which then serves the later
    // fetches too. A payment sheet asking for 4000 would mean that the list was not reloaded.
    giveTab(
        "m1",
        R"({"total":9000,"orders":[{"id":"o1"}],"guests":[{"guest":1,"remaining":0},{"guest":2,"remaining":3500}]})");
    TablesState &s = make(Pay);
    // Four passes: guest 1, who has paid and only causes a toast; guest 2 with the payment
    // dismissed; guest 2 paying; then the list dismissed, which ends the loop.
    script->options = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("1"), std::nullopt};
    script->payments = {std::nullopt, cash(3400, 100)};
    test::await(s.splitByGuest(table("m1")));
    EXPECT_EQ(script->optionAsks.size(), 4);
    EXPECT_EQ(fetches, 4);
    EXPECT_EQ(script->toastTexts().first(), floorL(&s).guestAlreadyPaid);
    // Both sheets ask for the full 3500. The dismissed one recorded nothing, and the rounding of
    // 100 is settled in the payment, not taken off the amount asked.
    EXPECT_EQ(script->paymentAsks,
              (QList<std::pair<QString, qint64>>{{QStringLiteral("UZS"), 3500},
                                                 {QStringLiteral("UZS"), 3500}}));
    EXPECT_EQ(script->paymentExtras, (QList<bool>{false, false})) << "no service charge or tip";
    ASSERT_EQ(guestPayments.size(), 1);
    EXPECT_EQ(guestPayments[0].guest, 2);
    EXPECT_EQ(guestPayments[0].rounding, 100);
    EXPECT_EQ(guestPayments[0].payments, cash(3400).payments);
    EXPECT_TRUE(isUuid(guestPayments[0].clientUuid));
    EXPECT_EQ(script->toastTexts().last(),
              with(floorL(&s).guestPaidShare,
                   {{QStringLiteral("table"), QStringLiteral("5")},
                    {QStringLiteral("guest"), guestName(s, 2)}}));
}

// Once nobody owes anything the loop ends by itself with one closing toast. With no server answer
// to go by, that is worked out from the tab: guest 1 owes 0 and guest 2 has just paid all 4000.
TEST_F(TableMoves, TheLastGuestClosesTheBill)
{
    constexpr std::string_view OneLeft
        = R"({"total":4000,"orders":[{"id":"o1","total":4000}],"guests":[{"guest":1,"remaining":0},{"guest":2,"remaining":4000}]})";
    struct Case
    {
        const char *name;
        bool offlineTab;
        std::vector<Answer> answers;
        bool queued;
        const char *say; // "closed", "closed offline", "refused", "online only"
    };
    // A malformed answer is treated like a timeout, because the payment may or may not have been
    // taken. A refusal is a clear answer, so nothing is queued.
    const QList<Case> cases{
        {"online", false, {}, false, "closed"},
        {"timed out, queued", false, {Answer::timedOut}, true, "closed offline"},
        {"a malformed answer, queued", false, {Answer::malformed}, true, "closed offline"},
        {"an offline tab", true, {}, true, "closed offline"},
        {"refused", false, {Answer::refused}, false, "refused"},
    };
    for (const Case &c : cases) {
        holdVenue(R"("offlineOps":true)");
        tabs.clear();
        guestPayments.clear();
        boost::json::object tab = obj(OneLeft);
        if (c.offlineTab)
            tab["offline"] = true;
        giveTab("m1", json::serialize(tab));
        answers = std::deque<Answer>(c.answers.begin(), c.answers.end());
        tableClosed = {true};
        TablesState &s = make(Pay);
        // A second pass would pick the first guest again: the loop must end before.
        script->options = {QStringLiteral("1"), QStringLiteral("0")};
        script->payments = {cash(4000)};
        test::await(s.splitByGuest(table("m1")));
        EXPECT_EQ(script->optionAsks.size(), 1) << c.name;
        EXPECT_EQ(guestPayments.size(), c.offlineTab ? 0 : 1) << c.name;
        const QList<boost::json::object> queuedPayments = queued("pay_guest");
        ASSERT_EQ(queuedPayments.size(), c.queued ? 1 : 0) << c.name;
        if (c.queued) {
            const boost::json::object &e = queuedPayments[0];
            EXPECT_EQ(e.at("amount"), 4000) << c.name;
            EXPECT_EQ(e.at("guest"), 2) << c.name;
            // The queued payment names the orders it was meant for, which ties it to this bill and
            // not to whatever is on the table later.
            EXPECT_EQ(e.at("body").at("expectOrderIds"), arr(R"(["o1"])")) << c.name;
            if (!c.offlineTab) {
                // The queued payment keeps the clientUuid of the attempt that got no usable
                // answer, so both can be recognised as one payment. An offline tab made no attempt
                // to compare with.
                EXPECT_EQ(json::qstr(e.at("clientUuid").as_string()), guestPayments[0].clientUuid)
                    << c.name;
            }
        }
        const QString say = QString::fromUtf8(c.say);
        const QString toast = say == QLatin1String("closed")
                                  ? with(floorL(&s).billClosedAllPaid,
                                         {{QStringLiteral("table"), QStringLiteral("5")}})
                              : say == QLatin1String("closed offline")
                                  ? with(offlineOpsL(&s).allGuestsPaidOffline,
                                         {{QStringLiteral("table"), QStringLiteral("5")}})
                                  : Refusal;
        EXPECT_EQ(script->toastTexts(), QStringList{toast}) << c.name;
    }
}

// The counterpart of the closing case: after guest 1 pays 5000, guest 2 still owes 4000, so the
// loop goes on and the toast names the guest instead of the closed bill.
TEST_F(TableMoves, OneGuestPaidOfflineLeavesTheOthersToPay)
{
    giveTab(
        "m1",
        R"({"total":9000,"offline":true,"orders":[{"id":"o1","total":9000}],"guests":[{"guest":1,"remaining":5000},{"guest":2,"remaining":4000}]})");
    TablesState &s = make(Pay);
    script->options = {QStringLiteral("0"), std::nullopt};
    script->payments = {cash(5000)};
    test::await(s.splitByGuest(table("m1")));
    EXPECT_EQ(script->optionAsks.size(), 2) << "the list again after the queued payment";
    EXPECT_EQ(queued("pay_guest").size(), 1);
    EXPECT_EQ(script->toastTexts(),
              QStringList{with(offlineOpsL(&s).guestPaidOffline,
                               {{QStringLiteral("table"), QStringLiteral("5")},
                                {QStringLiteral("guest"), guestName(s, 1)}})});
}

// The right is checked before anything is fetched. With the right, a tab that has orders but no
// guest list is answered like a table with no open tab.
TEST_F(TableMoves, SplittingNeedsTheRightAndGuests)
{
    giveTab("m1", R"({"total":9000,"orders":[{"id":"o1"}]})");
    TablesState &s = make(MoveMerge);
    test::await(s.splitByGuest(table("m1")));
    EXPECT_EQ(fetches, 0);
    EXPECT_EQ(script->toasts,
              (QList<std::pair<QString, bool>>{{floorL(&s).roleCannotTakePayments, true}}));
    TablesState &payer = make(Pay);
    test::await(payer.splitByGuest(table("m1")));
    EXPECT_EQ(script->toasts, (QList<std::pair<QString, bool>>{{floorL(&payer).noOpenTab, false}}));
}
