// The kitchen display's state over a store that holds active orders: header colours and clocks,
// which orders and items get a card, the station filter, the tap cycle, bump and undo through the
// outbox, the reason, cancel and remove against the in-process stand-in, the board's columns and
// the Dishes totals.

#include "kitchen/kitchen_fixture.h"

#include "api_base.h"
#include "i18n/floor_l10n.h"
#include "i18n/offline_ops_l10n.h"
#include "standin_server.h"

#include <QColor>

using namespace tovu;
using namespace tovu::test;

namespace {

QString hex(const QColor &c)
{
    return c.name().toUpper();
}

// A std::string compares directly with the tables' C strings, and a failed expectation prints it
// as readable text.
std::string text(const QString &s)
{
    return s.toStdString();
}

// Expected prompts and toasts are taken from the string table, so the tests check which message is
// shown and not its wording.
const FloorL &ruFloor()
{
    return floorL(nullptr);
}

class KdsStateTest : public KdsFixture
{
};

// ---- Header and clock

TEST_F(KdsStateTest, HeaderColourAndClockFollowThePlannedTimeAndThePercents)
{
    // One order per row. The default warning comes at 75 % of the plan and overdue at 100 %, so a
    // 10 minute dish turns yellow at 7.5 and red at 10.
    struct Row
    {
        const char *name;
        // Split at commas, one item for each value. They are pasted in as raw JSON, so "\"12\""
        // arrives as a string and gives no plan.
        const char *cookTimes; // the items' cookTimeMinutes, JSON values
        // Without a value no createdAt is written, which leaves room for extra to supply an
        // unreadable one.
        std::optional<double> minutesAgo;
        // Starts with a comma because it is pasted in behind another member.
        const char *extra; // more order members
        const char *fill;
        const char *ink;
        // Counts down to the overdue limit, not to the plan: with 150 % of 20 minutes the limit is
        // 30, so after 9.9 minutes 20.1 are left, shown as 20:06. Without a plan it counts up.
        const char *clock;
    };
    // In the row with several cook times, 10.7 is cut to 10, so 7.5 minutes is already the
    // warning; 75 % of 10.7 would be about 8.03 and the card would still be blue. Priority
    // replaces the blue and yellow fills but keeps the ink of the band, and it gives way to the
    // overdue red.
    const Row rows[] = {
        {"no cook time, just made", "null", 0.0, "", "#2AA3DE", "#FFFFFF", "0:00"},
        {"no cook time counts up", "null", 12 + 34 / 60.0, "", "#2AA3DE", "#FFFFFF", "12:34"},
        {"no cook time, an hour", "null", 60.0, "", "#2AA3DE", "#FFFFFF", "1 ч"},
        {"no cook time, 90 min", "null", 90.0, "", "#2AA3DE", "#FFFFFF", "2 ч"},
        {"a text cook time counts as none", "\"12\"", 3.0, "", "#2AA3DE", "#FFFFFF", "3:00"},
        {"10 min before the warning", "10", 7.49, "", "#2AA3DE", "#FFFFFF", "2:31"},
        {"10 min default warning", "10", 7.5, "", "#F6E84C", "#111111", "2:30"},
        {"10 min overdue", "10", 10.0, "", "#E0292B", "#FFFFFF", "0:00"},
        {"10 min, a second late", "10", 10 + 1 / 60.0, "", "#E0292B", "#FFFFFF", "−0:01"},
        {"10 min, a minute late", "10", 11.0, "", "#E0292B", "#FFFFFF", "−1:00"},
        {"largest cook time, truncated", "4.9, 10.7, null", 7.5, "", "#F6E84C", "#111111", "2:30"},
        {"50/150 before 10 min",
         "20",
         9.9,
         R"(,"warningThresholdPercent":50,"overdueThresholdPercent":150)",
         "#2AA3DE",
         "#FFFFFF",
         "20:06"},
        {"50/150 warns at 10 min",
         "20",
         10.0,
         R"(,"warningThresholdPercent":50,"overdueThresholdPercent":150)",
         "#F6E84C",
         "#111111",
         "20:00"},
        {"50/150 overdue at 30 min",
         "20",
         30.0,
         R"(,"warningThresholdPercent":50,"overdueThresholdPercent":150)",
         "#E0292B",
         "#FFFFFF",
         "0:00"},
        {"priority before the band",
         "10",
         1.0,
         R"(,"priority":true)",
         "#FFD60A",
         "#FFFFFF",
         "9:00"},
        {"priority inside the band",
         "10",
         8.0,
         R"(,"priority":true)",
         "#FFD60A",
         "#111111",
         "2:00"},
        {"priority overdue", "10", 10.5, R"(,"priority":true)", "#E0292B", "#FFFFFF", "−0:30"},
        {"no createdAt", "10", std::nullopt, "", "#2AA3DE", "#FFFFFF", "10:00"},
        {"an unreadable createdAt",
         "10",
         std::nullopt,
         R"(,"createdAt":"yesterday")",
         "#2AA3DE",
         "#FFFFFF",
         "10:00"},
    };
    for (const Row &row : rows) {
        QString items;
        int n = 0;
        for (const QString &cook : QString::fromUtf8(row.cookTimes).split(QLatin1Char(','))) {
            // Chained arg() calls fill the lowest marker still left, so their order matters; %2
            // stands twice and both places get the index.
            items += QStringLiteral(R"(%1{"id":"i%2","name":"Dish %2","cookTimeMinutes":%3})")
                         .arg(n ? QStringLiteral(",") : QString())
                         .arg(n)
                         .arg(cook.trimmed());
            ++n;
        }
        const QString created
            = row.minutesAgo
                  ? QStringLiteral(R"(,"createdAt":"%1")").arg(createdAgo(*row.minutesAgo))
                  : QString();
        // The first two parts are empty or begin with a comma, so the number stays valid JSON
        // either way. The three-argument arg() replaces in one pass and does not look for markers
        // inside the inserted text.
        const QString orders = QStringLiteral(R"([{"id":"o1","number":7%1%2,"items":[%3]}])")
                                   .arg(created, QString::fromUtf8(row.extra), items);
        // The display goes before the store it reads from; the store is then set up again so that
        // no order of an earlier row is left.
        state.reset();
        OfflineFixture::TearDown();
        OfflineFixture::SetUp();
        hold(orders.toStdString());
        const KdsCard *card = display().card(QStringLiteral("o1"));
        // Has to be an ASSERT, since the pointer is used right below.
        ASSERT_TRUE(card) << row.name;
        const KdsHeaderLook look = kdsHeaderLook(card->timing, card->priority);
        EXPECT_EQ(text(hex(look.fill)), row.fill) << row.name;
        EXPECT_EQ(text(hex(look.ink)), row.ink) << row.name;
        // The minus of a late clock is the sign U+2212, not a hyphen.
        EXPECT_EQ(text(card->clock), row.clock) << row.name;
    }
}

// Seconds are rounded before the form is chosen: 3599.5 becomes 3600 and shows as hours, while
// 3599.4 stays 59:59. Hours are rounded too, so 5399 s gives 1 and 5400 s, exactly 1.5 hours,
// gives 2. Halves move away from zero on the negative side as well: -0.5 s shows one second late.
TEST(KdsClock, SecondsRoundHalfAwayFromZeroAndHoursFromAnHour)
{
    const struct
    {
        double seconds;
        const char *text;
    } rows[] = {{0, "0:00"},
                {245, "4:05"},
                {3599.4, "59:59"},
                {3599.5, "1 h"},
                {5399, "1 h"},
                {5400, "2 h"},
                {-30, "−0:30"},
                {-0.5, "−0:01"},
                {-3599.4, "−59:59"},
                {-5400, "−2 h"}};
    for (const auto &row : rows)
        EXPECT_EQ(text(kdsClockText(row.seconds / 60, QStringLiteral("{n} h"))), row.text)
            << row.seconds;
}

// ---- Cards and items

constexpr std::string_view MixedOrders = R"([
 {"id":"o1","number":12,"tableName":"T4","guestCount":3,"waiterName":"Bekzod","items":[
   {"id":"a","name":{"ru":"Плов","en":"Plov"},"station":"Hot","quantity":2,"cookTimeMinutes":15,
    "modifiers":[{"name":"Extra meat"},{"name":{"ru":"Без лука","en":"No onion"}},{"name":"Extra meat"}],
    "note":"well done","guest":2},
   {"id":"b","name":"Caesar","station":"Cold","prepStatus":"served","cookTimeMinutes":30},
   {"id":"c","name":"Water","type":"goods"},
   {"id":"d","name":"Sauce","type":"prepared"},
   {"id":"e","name":"Lagman","portion":0.5,"prepStatus":"in_progress"}]},
 {"id":"o2","number":"15","takeaway":true,"items":[
   {"id":"f","name":"Samsa","station":"Hot","prepStatus":"ready"},
   {"id":"g","name":"Honey","weightUnit":"kg","quantity":0.35,"station":"Cold"}]},
 {"id":"o3","number":16,"delivery":{"address":"x"},"items":[
   {"id":"h","name":"Tea","prepStatus":"ready"},{"id":"i","name":"Latte","prepStatus":"served"}]},
 {"id":"o4","number":17,"items":[{"id":"j","name":"Water","type":"goods"}]},
 {"id":"o5","number":18},
 {"id":"o6","number":19,"items":"none"}])";

// An order keeps its card while at least one shown item is neither ready nor served. o2 stays
// because of the honey although its samsa is ready; o3 has only ready and served items and goes.
TEST_F(KdsStateTest, CardsShowOrdersWithSomethingToCookAndTheirShownItems)
{
    hold(MixedOrders);
    KdsState &kds = display();
    QStringList ids;
    for (const KdsCard &c : kds.cards())
        ids.append(c.orderId);
    // Done orders, goods-only orders, orders without items or with unreadable items get no card.
    EXPECT_EQ(ids, QStringList({QStringLiteral("o1"), QStringLiteral("o2")}));

    const KdsCard &o1 = kds.cards()[0];
    EXPECT_EQ(o1.number, QStringLiteral("12"));
    EXPECT_EQ(o1.guests, 3);
    EXPECT_EQ(o1.place, KdsPlace::table);
    EXPECT_EQ(o1.tableName, QStringLiteral("T4"));
    EXPECT_EQ(o1.waiter, QStringLiteral("Bekzod"));
    EXPECT_TRUE(o1.removable);
    ASSERT_EQ(o1.items.size(), 3); // goods and prepared are never shown
    const KdsItem &plov = o1.items[0];
    // A name may be plain text or a map of languages; from the map the Russian text is taken here.
    EXPECT_EQ(plov.name, QStringLiteral("Плов"));
    // An item without prepStatus counts as new.
    EXPECT_EQ(plov.state, QStringLiteral("new"));
    EXPECT_EQ(plov.qtyText, QStringLiteral("2"));
    // Equal modifiers merge into one line with a count, in order of first appearance: three sent,
    // two lines shown.
    ASSERT_EQ(plov.mods.size(), 2);
    EXPECT_EQ(plov.mods[0].count, 2);
    EXPECT_EQ(plov.mods[0].name, QStringLiteral("Extra meat"));
    EXPECT_EQ(plov.mods[1].count, 1);
    EXPECT_EQ(plov.mods[1].name, QStringLiteral("Без лука"));
    EXPECT_EQ(plov.note, QStringLiteral("well done"));
    EXPECT_EQ(plov.guest, QStringLiteral("2"));
    EXPECT_TRUE(o1.items[1].done());   // served stays on the card
    EXPECT_FALSE(o1.items[1].ready()); // and is not struck through
    EXPECT_TRUE(o1.items[2].half);
    // Served items count toward the plan: 30 min.
    EXPECT_EQ(o1.plannedMinutes(), 30);

    const KdsCard &o2 = kds.cards()[1];
    // Sent as a JSON string, unlike the number of o1; both forms are accepted.
    EXPECT_EQ(o2.number, QStringLiteral("15"));
    EXPECT_EQ(o2.place, KdsPlace::takeaway);
    // A missing guest count reads as one guest, and a missing table name as a dash.
    EXPECT_EQ(o2.guests, 1);
    EXPECT_EQ(o2.tableName, QStringLiteral("-"));
    EXPECT_TRUE(o2.items[0].ready());
    // Goods sold by weight show three decimals with a decimal comma, so 0.35 kg becomes 0,350.
    EXPECT_EQ(o2.items[1].qtyText, QStringLiteral("0,350"));

    // Each name once and sorted: Cold comes first although Hot is met first in the orders.
    EXPECT_EQ(kds.stations(), QStringList({QStringLiteral("Cold"), QStringLiteral("Hot")}));
}

TEST_F(KdsStateTest, AChosenStationNarrowsItemsPlanAndCards)
{
    hold(MixedOrders);
    KdsState &kds = display();
    kds.setStationFilter(QStringLiteral("Hot"));
    ASSERT_EQ(kds.cards().size(), 1); // o2's hot item is ready: the order leaves the board
    const KdsCard &o1 = kds.cards()[0];
    QStringList items;
    for (const KdsItem &i : o1.items)
        items.append(i.id);
    // Other stations' items leave; items without a station stay.
    EXPECT_EQ(items, QStringList({QStringLiteral("a"), QStringLiteral("e")}));
    // The 30 minutes came from the Caesar of the Cold station; with it filtered out, the 15 of the
    // plov are the largest.
    EXPECT_EQ(o1.plannedMinutes(), 15);
    EXPECT_EQ(kds.stations().size(), 2); // chips come from every item before the filter
    // Clearing the filter brings o2 back, because its honey from the Cold station is still to be
    // cooked.
    kds.setStationFilter(std::nullopt);
    EXPECT_EQ(kds.cards().size(), 2);
}

// ---- Tap, bump and undo

constexpr std::string_view CycleOrders = R"([
 {"id":"o1","number":1,"items":[
   {"id":"a","name":"Plov"},{"id":"b","name":"Tea","prepStatus":"in_progress"},
   {"id":"c","name":"Samsa","prepStatus":"ready"},{"id":"s","name":"Latte","prepStatus":"served"}]},
 {"id":"o2","number":2,"items":[{"id":"x","name":"Soup"}]}])";

TEST_F(KdsStateTest, ATapAdvancesTheItemAndQueuesItsState)
{
    hold(CycleOrders);
    KdsState &kds = display();
    // Looks the card up on each call, since a tap changes what the display holds. A missing card
    // or item gives an empty string, so the comparison fails without a null being followed.
    const auto stateOf = [&](const char *item) {
        const KdsCard *c = kds.card(QStringLiteral("o1"));
        const KdsItem *i = c ? c->item(QString::fromLatin1(item)) : nullptr;
        return i ? i->state : QString();
    };
    const QString o1 = QStringLiteral("o1");
    await(kds.tapItem(o1, QStringLiteral("a")));
    EXPECT_EQ(stateOf("a"), QStringLiteral("in_progress"));
    await(kds.tapItem(o1, QStringLiteral("a")));
    EXPECT_EQ(stateOf("a"), QStringLiteral("ready"));
    await(kds.tapItem(o1, QStringLiteral("a")));
    EXPECT_EQ(stateOf("a"), QStringLiteral("new"));
    // A served item goes back to in_progress, not to new like a ready one.
    await(kds.tapItem(o1, QStringLiteral("s")));
    EXPECT_EQ(stateOf("s"), QStringLiteral("in_progress"));
    // Each entry reads order:items:state. Every tap queues its own record, even the third one that
    // returns the dish to where it began.
    EXPECT_EQ(queuedStates(),
              QStringList({QStringLiteral("o1:a:in_progress"),
                           QStringLiteral("o1:a:ready"),
                           QStringLiteral("o1:a:new"),
                           QStringLiteral("o1:s:in_progress")}));
    // The store's view holds every change: the display keeps no feedback of its own.
    EXPECT_EQ(kds.undoStack().size(), 4);
    // Once the tap has been awaited, the item is no longer marked as on its way.
    EXPECT_FALSE(kds.isPending(QStringLiteral("a")));
}

// Only the new and in_progress items take part in a bump. Items c and s are already done, so the
// record names a and b, and the undo leaves the others alone.
TEST_F(KdsStateTest, ABumpReadiesTheRestAndUndoQueuesOneRecordPerPreviousState)
{
    hold(CycleOrders);
    KdsState &kds = display();
    await(kds.bump(QStringLiteral("o1")));
    EXPECT_FALSE(kds.card(QStringLiteral("o1"))); // nothing left to cook: the card leaves
    ASSERT_EQ(kds.undoStack().size(), 1);
    EXPECT_EQ(queuedStates(), QStringList({QStringLiteral("o1:a,b:ready")}));

    // One undo entry holds the whole bump. The two items had different states before, so two
    // records are needed to restore them.
    await(kds.undo());
    const KdsCard *back = kds.card(QStringLiteral("o1"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->item(QStringLiteral("a"))->state, QStringLiteral("new"));
    EXPECT_EQ(back->item(QStringLiteral("b"))->state, QStringLiteral("in_progress"));
    EXPECT_EQ(back->item(QStringLiteral("c"))->state, QStringLiteral("ready"));
    EXPECT_EQ(queuedStates(),
              QStringList({QStringLiteral("o1:a,b:ready"),
                           QStringLiteral("o1:a:new"),
                           QStringLiteral("o1:b:in_progress")}));
    // An undo takes its entry off the stack and adds none, so it cannot itself be undone.
    EXPECT_TRUE(kds.undoStack().isEmpty());
}

TEST_F(KdsStateTest, ThirtyOneChangesKeepThirtyUndosThenNothingToUndo)
{
    hold(CycleOrders);
    KdsState &kds = display();
    // Undo on an empty stack changes nothing and only shows a toast.
    await(kds.undo());
    ASSERT_EQ(prompts.toasts, QStringList({ruFloor().nothingToUndo}));
    EXPECT_FALSE(prompts.errors.back()); // the success kind
    // One tap more than the stack holds, so the entry of the first tap is pushed out.
    for (int i = 0; i < 31; ++i)
        await(kds.tapItem(QStringLiteral("o1"), QStringLiteral("a")));
    EXPECT_EQ(kds.undoStack().size(), KdsState::UndoLimit);
    // 31 taps from new: new → in_progress → ready → new ..., the 31st gives in_progress.
    ASSERT_TRUE(kds.card(QStringLiteral("o1")));
    EXPECT_EQ(kds.card(QStringLiteral("o1"))->item(QStringLiteral("a"))->state,
              QStringLiteral("in_progress"));
    // The first 30 calls restore a state; the last finds the stack empty and shows the second
    // toast.
    for (int i = 0; i < 31; ++i)
        await(kds.undo());
    // 30 restorations: back to the state before the second tap, never before the first.
    ASSERT_TRUE(kds.card(QStringLiteral("o1")));
    // The lost entry was the step from new to in_progress, so undoing ends at in_progress and
    // never reaches new.
    EXPECT_EQ(kds.card(QStringLiteral("o1"))->item(QStringLiteral("a"))->state,
              QStringLiteral("in_progress"));
    EXPECT_EQ(prompts.toasts.size(), 2);
    EXPECT_EQ(prompts.toasts.back(), ruFloor().nothingToUndo);
    // 31 taps and 30 undos with one record each; the two calls with nothing to undo queue nothing.
    EXPECT_EQ(queuedStates().size(), 61);
}

// The chosen text is trimmed first and then tested, so a reason of spaces alone is replaced by the
// fallback the caller passes in.
TEST(KdsReason, TrimmedOrNoReasonGiven)
{
    const QString none = QStringLiteral("No reason given");
    const struct
    {
        const char *chosen;
        const char *sent;
    } rows[] = {{"  Out of ingredient ", "Out of ingredient"},
                {"", "No reason given"},
                {"   ", "No reason given"},
                {"Cashier mistake", "Cashier mistake"}};
    for (const auto &row : rows)
        EXPECT_EQ(text(kdsConfirmedReason(QString::fromUtf8(row.chosen), none)), row.sent);
}

// ---- Cancel and remove against the stand-in

class KdsServerTest : public KdsFixture
{
protected:
    // Orders are keyed by client id, such as cu-1, while the display and the request paths use the
    // inner id, such as o1. The first order has two items and the second one, which the removal
    // test relies on.
    void SetUp() override
    {
        KdsFixture::SetUp();
        server.listen();
        setApiBase(server.baseUrl());
        boost::json::object &orders = server.state()["orders"].emplace_object();
        orders["cu-1"] = json::parse(R"({"id":"o1","number":21,"status":"new","tableId":"t-1",
            "total":120000,"items":[{"id":"a","name":"Plov"},{"id":"b","name":"Tea"}]})");
        orders["cu-2"] = json::parse(R"({"id":"o2","number":22,"status":"new",
            "items":[{"id":"c","name":"Soup"}]})");
    }
    void start(std::string_view feed)
    {
        hold("[]", feed);
        await(store().refreshOrders());
        display();
    }
    // Takes the client id, not the order id. at() throws for an unknown key, so a wrong id ends
    // the test with an exception.
    const boost::json::object &serverOrder(const char *clientUuid)
    {
        return server.state().at("orders").at(clientUuid).as_object();
    }

    // Lives as long as the test. A test that sets up the store again keeps this server along with
    // the orders changed on it.
    standin::StandinServer server;
};

TEST_F(KdsServerTest, ACancelThatGoesThroughSendsTheReasonAndHidesTheOrder)
{
    start(PlainFeed);
    prompts.answers = {QStringLiteral("Out of ingredient")};
    await(state->cancelOrder(QStringLiteral("o1")));
    ASSERT_EQ(prompts.titles.size(), 1);
    // The question carries the order number, not its id.
    EXPECT_EQ(prompts.titles[0], ruFloor().cancelOrderTitle + QStringLiteral(" №21?"));
    EXPECT_EQ(prompts.subtitles[0], ruFloor().stockWillBeRestored);
    EXPECT_EQ(json::optionalString(serverOrder("cu-1"), "status"), QStringLiteral("cancelled"));
    EXPECT_EQ(json::optionalString(serverOrder("cu-1"), "cancelReason"),
              QStringLiteral("Out of ingredient"));
    EXPECT_FALSE(state->card(QStringLiteral("o1")));
    // A cancellation the server accepts is silent; the vanished card is the only feedback.
    EXPECT_TRUE(prompts.toasts.isEmpty());
}

TEST_F(KdsServerTest, ACancelClosedWithoutConfirmingChangesNothing)
{
    start(PlainFeed);
    // No value stands for a dialog closed without confirming, which differs from an empty reason.
    prompts.answers = {std::nullopt};
    await(state->cancelOrder(QStringLiteral("o1")));
    EXPECT_EQ(server.http().countRequests(QStringLiteral("POST"),
                                          QStringLiteral("/api/orders/:orderId/status")),
              0);
    EXPECT_TRUE(state->card(QStringLiteral("o1")));
}

TEST_F(KdsServerTest, ARefusedOrFailedCancelTellsWhyAndTheOrderComesBack)
{
    // The fault is what the server answers to the cancel request. queued tells whether the
    // cancellation is then kept in the outbox, which decides both the toast and whether the card
    // stays hidden.
    struct Row
    {
        const char *name;
        std::string_view feed;
        standin::Fault fault;
        bool queued;
        QString toast;
    };
    standin::Fault refused;
    refused.status = 403;
    // On a refusal the cook sees the server's own message, so the toast has to equal this text.
    refused.body = QByteArray(R"({"message":"Заказ уже оплачен"})");
    refused.times = 1;
    standin::Fault broken;
    broken.status = 500;
    // One failure only: in the queued row the replay has to get through on a later attempt.
    broken.times = 1;
    // The same 500 is used twice; only the feed differs, and it decides between giving up and
    // queueing. The queued row has to stay last, because it leaves the order cancelled on the
    // server the rows share.
    const Row rows[] = {
        {"refused", PlainFeed, refused, false, QStringLiteral("Заказ уже оплачен")},
        {"500 without offline operations",
         PlainFeed,
         broken,
         false,
         ruFloor().noConnectionTryAgain},
        {"500 with offline operations",
         OfflineOpsFeed,
         broken,
         true,
         offlineOpsL(nullptr).orderCancelledOffline},
    };
    for (const Row &row : rows) {
        state.reset();
        OfflineFixture::TearDown();
        OfflineFixture::SetUp();
        setApiBase(server.baseUrl());
        // Toasts and answers of the previous row would otherwise count in this one.
        prompts = {};
        server.http().clearFaults();
        start(row.feed);
        // Only the status request fails. Fetching orders still works, which is how the refresh can
        // bring the card back.
        server.http().setFault(
            QStringLiteral("POST"), QStringLiteral("/api/orders/:orderId/status"), row.fault);
        prompts.answers = {QStringLiteral("  Cashier mistake ")};
        await(state->cancelOrder(QStringLiteral("o1")));
        EXPECT_EQ(prompts.toasts, QStringList({row.toast})) << row.name;
        // All three toasts are of the error kind, even the one for a queued cancellation. value(0)
        // yields false if no toast came, where plain indexing would be out of range.
        EXPECT_TRUE(prompts.errors.value(0)) << row.name;
        // A queued cancellation reaches the server by the outbox's replay.
        if (row.queued)
            EXPECT_TRUE(waitUntil([&] {
                // Read anew on each poll, since the replay changes the server's order while the
                // test waits.
                return json::optionalString(serverOrder("cu-1"), "status")
                       == QStringLiteral("cancelled");
            })) << row.name;
        else
            EXPECT_EQ(json::optionalString(serverOrder("cu-1"), "status"), QStringLiteral("new"))
                << row.name;
        // A queued cancellation keeps the order hidden; otherwise the refresh brings it back.
        EXPECT_EQ(bool(state->card(QStringLiteral("o1"))), !row.queued) << row.name;
        server.http().clearFaults();
    }
}

TEST_F(KdsServerTest, RemovalIsOfferedOnlyWithTwoItemsOrMoreAndRefusalsBringTheItemBack)
{
    start(PlainFeed);
    // The only item of an order: nothing is asked, nothing is sent.
    await(state->removeItem(QStringLiteral("o2"), QStringLiteral("c")));
    EXPECT_TRUE(prompts.titles.isEmpty());

    standin::Fault refused;
    refused.status = 403;
    // The text sits under "error" here and under "message" in the cancel test; the display shows
    // either one.
    refused.body = QByteArray(R"({"error":"Позиция уже готовится"})");
    refused.times = 1;
    server.http().setFault(
        QStringLiteral("DELETE"), QStringLiteral("/api/orders/:orderId/items/:itemId"), refused);
    prompts.answers = {QStringLiteral("Customer changed their mind")};
    await(state->removeItem(QStringLiteral("o1"), QStringLiteral("b")));
    EXPECT_EQ(prompts.titles, QStringList({ruFloor().removeItemQuestion}));
    // The dialog names the dish, so the cook can see which line is about to go.
    EXPECT_EQ(prompts.subtitles, QStringList({QStringLiteral("Tea")}));
    EXPECT_EQ(prompts.toasts, QStringList({QStringLiteral("Позиция уже готовится")}));
    EXPECT_TRUE(state->card(QStringLiteral("o1"))->item(QStringLiteral("b")));

    standin::Fault broken;
    broken.status = 500;
    broken.times = 1;
    server.http().setFault(
        QStringLiteral("DELETE"), QStringLiteral("/api/orders/:orderId/items/:itemId"), broken);
    prompts.answers = {QStringLiteral("x")};
    await(state->removeItem(QStringLiteral("o1"), QStringLiteral("b")));
    // A server failure gets the general connection text, and the item returns just as after a
    // refusal.
    EXPECT_EQ(prompts.toasts.back(), ruFloor().noConnectionTryAgain);
    EXPECT_TRUE(state->card(QStringLiteral("o1"))->item(QStringLiteral("b")));

    // The single 500 is used up, so this third attempt reaches the server.
    prompts.answers = {QStringLiteral("x")};
    await(state->removeItem(QStringLiteral("o1"), QStringLiteral("b")));
    // Still the two toasts of the failed attempts: a removal that succeeds adds none.
    EXPECT_EQ(prompts.toasts.size(), 2);
    EXPECT_FALSE(state->card(QStringLiteral("o1"))->item(QStringLiteral("b")));
    EXPECT_EQ(serverOrder("cu-1").at("items").as_array().size(), 1u);
}

// ---- Board and dishes

TEST(KdsBoardLayout, ColumnsFollowTheWidth)
{
    // The expected values agree with (width − 8) / 300 rounded down, but at least 1: 2600 gives
    // 8.64 and so 8 columns, while 250 gives about 0.8 and still gets one.
    EXPECT_EQ(kdsColumns(250), 1);
    EXPECT_EQ(kdsColumns(1000), 3);
    EXPECT_EQ(kdsColumns(2600), 8);
    EXPECT_EQ(kdsColumns(307), 1);
    EXPECT_EQ(kdsColumns(308), 1);
    EXPECT_EQ(kdsColumns(608), 2);
}

TEST(KdsBoardLayout, CardsGoToTheLowestColumnLeftmostFirst)
{
    // The result holds one column index per card, in card order. The first three cards fill the
    // empty columns from the left; the fourth goes to column 2, whose height of 124 is the
    // smallest.
    EXPECT_EQ(kdsPlaceCards({168, 300, 124, 212}, 3), QList<int>({0, 1, 2, 2}));
    // After two cards both columns are 100 high, and the tie goes to the left one.
    EXPECT_EQ(kdsPlaceCards({100, 100, 100}, 2), QList<int>({0, 1, 0}));
    // The estimate of a card: its header and 44 px per row.
    KdsCard card;
    KdsItem a;
    a.mods = {KdsModLine{2, QStringLiteral("Extra")}, KdsModLine{1, QStringLiteral("No onion")}};
    a.note = QStringLiteral("hot");
    a.guest = QStringLiteral("1"); // guest lines are not counted
    KdsItem b;
    card.items = {a, b};
    // Item a takes four rows: its name, two modifier lines and the note. Item b takes one. A
    // modifier with count 2 is still a single row.
    EXPECT_EQ(card.rows(), 5);
    // Five rows of 44 make 220, which leaves 80 for the header.
    EXPECT_EQ(card.estimate(), 300);
}

// Ready and served items are left out, and equal dishes are added up across orders. A half portion
// is a dish of its own, marked with ½, and does not add to the full one.
TEST_F(KdsStateTest, DishesTotalWhatIsLeftToCook)
{
    hold(R"([
     {"id":"o1","number":12,"items":[
       {"id":"a","name":"Plov","quantity":2},{"id":"b","name":"Plov"},
       {"id":"c","name":"Plov","portion":0.5},{"id":"d","name":"Plov","prepStatus":"ready"},
       {"id":"e","name":"Honey","weightUnit":"kg","quantity":0.35},
       {"id":"f","name":"Tea","quantity":2.7}]},
     {"id":"o2","number":15,"items":[{"id":"g","name":"Plov"},{"id":"h","name":"Tea","prepStatus":"served"}]}])");
    const QList<KdsDish> dishes = display().dishes();
    ASSERT_EQ(dishes.size(), 4);
    EXPECT_EQ(dishes[0].key, QStringLiteral("Plov"));
    // 2 and 1 from the first order and 1 from the second; the half and the ready plov are not in
    // it.
    EXPECT_EQ(dishes[0].total, 4);
    // Order 12 has two full plov lines but is listed once.
    EXPECT_EQ(dishes[0].numbersText(), QStringLiteral("№12  №15"));
    // Collected by key because only the first place in the list is checked; the order of the rest
    // is left open.
    QHash<QString, qint64> totals;
    for (const KdsDish &d : dishes)
        totals[d.key] = d.total;
    EXPECT_EQ(totals.value(QStringLiteral("½ Plov")), 1);
    // Something sold by weight counts as one piece, whatever it weighs.
    EXPECT_EQ(totals.value(QStringLiteral("Honey")), 1);
    // The quantity 2.7 is cut to 2, not rounded to 3, and the served tea of the second order adds
    // nothing.
    EXPECT_EQ(totals.value(QStringLiteral("Tea")), 2);
}

// The limit belongs to the wide form: 480 shows the details, 479 does not.
TEST(KdsBottomBar, DetailsOnlyFrom480Pixels)
{
    EXPECT_FALSE(kdsBarShowsDetails(479));
    EXPECT_TRUE(kdsBarShowsDetails(480));
}

} // namespace
